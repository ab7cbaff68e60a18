#include "engine/base/work_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

void workbuf_construct(CWORK_BUFFER* buf)
{
    buf->raw = nullptr;
    buf->data = nullptr;
    buf->size_kb = 0;
    buf->busy.store(0);
}

uint8_t* workbuf_alloc(CWORK_BUFFER* buf, int size_kb)
{
    workbuf_free(buf);
    if (size_kb <= 0) return nullptr;
    size_t bytes = (size_t)size_kb * 1024u + 64u;
    buf->raw = std::malloc(bytes);
    if (!buf->raw) return nullptr;
    uintptr_t p = ((uintptr_t)buf->raw + 63u) & ~(uintptr_t)63u;
    buf->data = (uint8_t*)p;
    buf->size_kb = size_kb;
    return buf->data;
}

void workbuf_free(CWORK_BUFFER* buf)
{
    std::free(buf->raw);
    buf->raw = nullptr;
    buf->data = nullptr;
    buf->size_kb = 0;
}

uint8_t* workbuf_data(CWORK_BUFFER* buf) { return buf->data; }
int workbuf_size_kb(const CWORK_BUFFER* buf) { return buf->size_kb; }
int64_t workbuf_size_bytes(const CWORK_BUFFER* buf) { return (int64_t)buf->size_kb * 1024; }

uint8_t* workbuf_tail(CWORK_BUFFER* buf, int n)
{
    if (!buf->data || n < 0 || (int64_t)n > workbuf_size_bytes(buf)) return nullptr;
    return buf->data + (size_t)workbuf_size_bytes(buf) - (size_t)n;
}

void workbuf_lock(CWORK_BUFFER* buf)
{
    for (;;) {
        int expected = 0;
        if (buf->busy.compare_exchange_strong(expected, 1)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

namespace {

// Gives the whole pages inside the buffer back to the system; they read as zeros when touched again.
void release_pages(CWORK_BUFFER* buf)
{
    if (!buf->data) return;
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t from = ((uintptr_t)buf->data + page - 1) & ~(page - 1);
    const uintptr_t to = ((uintptr_t)buf->data + (uintptr_t)workbuf_size_bytes(buf)) & ~(page - 1);
    if (to > from) madvise((void*)from, to - from, MADV_DONTNEED);
}

}  // namespace

void workbuf_unlock(CWORK_BUFFER* buf)
{
    // What a borrower left in the buffer is scratch: its pages go back to the system before the next one
    // borrows it, so that one large extraction (a font, a picture) does not stay resident for the run.
    if (buf->busy.load() == 1) release_pages(buf);
    buf->busy.store(0);
}

static CWORK_BUFFER* make_static()
{
    static CWORK_BUFFER bufs[2];
    workbuf_construct(&bufs[0]);
    workbuf_construct(&bufs[1]);
    return bufs;
}

static CWORK_BUFFER* statics()
{
    static CWORK_BUFFER* bufs = make_static();
    return bufs;
}

CWORK_BUFFER* workbuf_a() { return &statics()[0]; }
CWORK_BUFFER* workbuf_b() { return &statics()[1]; }
