#include "Classes/component/c_savedata_header.h"

#include <cstring>

void save_header_set(SAVE_HEADER* h, int32_t kind, int32_t version)
{
    std::memcpy(h->magic, "ZEM", 4);
    h->kind = kind;
    h->constant150 = 150;
    h->version = version;
}

int save_header_matches(const SAVE_HEADER* h, int32_t kind, int32_t version)
{
    return std::memcmp(h->magic, "ZEM", 4) == 0 && h->kind == kind && h->constant150 == 150 && h->version == version
               ? 1
               : 0;
}

uint32_t save_checksum(const uint8_t* record, size_t from, size_t to, size_t field)
{
    uint32_t sum = 0;
    for (size_t i = from; i < to; ++i) {
        if (i >= field && i < field + 4) continue;
        sum += record[i];
    }
    return ~sum;
}

#include <mutex>
#include <new>

#include "engine/base/file.h"
#include "engine/base/work_buffer.h"

static std::mutex g_write_lock;

int save_file_write(const char16_t* path, const void* record, size_t record_size, size_t total_size,
                    const SYSTEMTIME* time)
{
    if (!path || record_size > total_size || total_size > 0x7FFFFFFF) return 1;
    std::lock_guard<std::mutex> serial(g_write_lock);
    CWORK_BUFFER* a = workbuf_a();
    bool borrowed = workbuf_size_bytes(a) >= int64_t(total_size);
    uint8_t* image = nullptr;
    if (borrowed) {
        workbuf_lock(a);
        image = workbuf_data(a);
        if (!image || workbuf_size_bytes(a) < int64_t(total_size)) {
            workbuf_unlock(a);
            borrowed = false;
        }
    }
    if (!borrowed) {
        image = new (std::nothrow) uint8_t[total_size];
        if (!image) return 1;
    }
    std::memcpy(image, record, record_size);
    std::memset(image + record_size, 0, total_size - record_size);
    int r = file_write_replace(path, 1, image, uint32_t(total_size));
    if (borrowed) {
        workbuf_unlock(a);
    } else {
        delete[] image;
    }
    if (r == 0 && time) {
        CFILE f;
        file_construct(&f, path, 1);
        if (file_open(&f, GENERIC_WRITE) == 0) {
            file_set_time(&f, time);
            file_close(&f);
        }
    }
    return r;
}

int save_file_read(const char16_t* path, void* dest, size_t record_size, size_t total_size, SYSTEMTIME* time_out)
{
    if (time_out) *time_out = SYSTEMTIME{};
    CFILE f;
    file_construct(&f, path, 1);
    if (!path || file_open(&f, GENERIC_READ) != 0) return 1;
    uint32_t got = 0;
    int r = 1;
    if (file_size(&f) == total_size && file_read_at(&f, dest, 0, uint32_t(record_size), &got, 1) == 0 &&
        got == record_size)
        r = 0;
    if (r == 0 && time_out) file_get_time(&f, time_out);
    file_close(&f);
    return r;
}
