/*
 * Opens a pack archive over a file or a caller's memory image, checks its table and serves entry
 * bytes from runs loaded per thread. After opening, arc_load_range brings a run into memory;
 * arc_entry_data, arc_loaded_int8 and arc_extract look only at the calling thread's run, so the
 * load must come first. One mutex serialises file reads and another guards the list of runs. The
 * table and count are read without a lock, so opening and closing must not overlap other calls.
 */
#include "engine/base/archive.h"

#include <cstring>
#include <new>

#include "engine/base/block.h"
#include "engine/base/file.h"
#include "engine/base/str.h"

namespace {

// Reads `n` bytes at `offset` of the archive; 1 when they are not all there.
int read_exact(CARCHIVE* a, void* dst, uint32_t offset, uint32_t n)
{
    // The sum is 64-bit because offset 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 in 32 bits
    // and pass.
    if (uint64_t(offset) + n > a->total_size) return 1;
    if (n == 0) return 0;
    if (a->image) {
        std::memcpy(dst, a->image + offset, n);
        return 0;
    }
    std::lock_guard<std::mutex> g(a->read_lock);
    uint32_t got = 0;
    if (file_read_at(a->file, dst, offset, n, &got, 1) != 0 || got != n) return 1;
    return 0;
}

// Reads and checks the header and the entry table of a freshly opened file or image.
int read_index(CARCHIVE* a)
{
    ARCHIVE_HEADER h;
    if (read_exact(a, &h, 0, sizeof h)) return 1;
    if (h.count == -1) h.count = 0;
    if (h.count < 0) return 1;
    if (h.count > 0) {
        const uint64_t table = uint64_t(h.count) * sizeof(ARCHIVE_ENTRY);
        // Checked before allocating, so a huge count cannot ask for gigabytes; it also keeps
        // `table` within 32 bits for the cast below.
        if (uint64_t(h.index_offset) + table > a->total_size) return 1;
        a->index.reset(new (std::nothrow) ARCHIVE_ENTRY[h.count]);
        if (!a->index || read_exact(a, a->index.get(), h.index_offset, uint32_t(table))) return 1;
    }
    a->count = h.count;
    return 0;
}

// The caller must hold range_lock, and use the result only under it: the pointer goes into the
// vector, which other threads may grow.
ARC_RANGE* find_range(CARCHIVE* a)
{
    const auto me = std::this_thread::get_id();
    for (ARC_RANGE& r : a->ranges)
        if (r.owner == me) return &r;
    return nullptr;
}

// Takes range_lock itself, so it must not be called with that lock held. Stopping at the first
// match suffices, as arc_load_range drops the old run before adding one.
void drop_range(CARCHIVE* a)
{
    std::lock_guard<std::mutex> g(a->range_lock);
    const auto me = std::this_thread::get_id();
    for (size_t i = 0; i < a->ranges.size(); ++i) {
        if (a->ranges[i].owner == me) {
            a->ranges.erase(a->ranges.begin() + i);
            return;
        }
    }
}

bool valid_entry(const CARCHIVE* a, int entry) { return a->opened && entry >= 0 && entry < a->count; }

}  // namespace

CARCHIVE::~CARCHIVE() { arc_close(this); }

void arc_construct(CARCHIVE* a)
{
    arc_close(a);
}

int arc_open(CARCHIVE* a, const char16_t* path)
{
    arc_close(a);
    if (!path || str_len_w(path) >= int(sizeof a->path / sizeof a->path[0])) return 1;
    auto* f = new (std::nothrow) CFILE;
    if (!f) return 1;
    file_construct(f, path, 1);
    if (file_open(f, GENERIC_READ) != 0) {
        delete f;
        return 1;
    }
    // The archive owns the file from here: read_index reads through it, and arc_close frees it on
    // failure.
    a->file = f;
    a->total_size = file_size(f);
    if (read_index(a)) {
        arc_close(a);
        return 1;
    }
    str_copy_w(a->path, path);
    a->opened = 1;
    return 0;
}

int arc_open_memory(CARCHIVE* a, const void* image, uint32_t size)
{
    arc_close(a);
    if (!image) return 1;
    a->image = static_cast<const uint8_t*>(image);
    a->total_size = size;
    if (read_index(a)) {
        arc_close(a);
        return 1;
    }
    a->opened = 1;
    return 0;
}

int arc_load_range(CARCHIVE* a, int first, int end, int /*flags*/)
{
    // The old run goes even if the request is then refused, which ends pointers into its buffer.
    drop_range(a);
    if (!valid_entry(a, first) || end <= first || end > a->count) return 1;
    const ARCHIVE_ENTRY* e = a->index.get();
    const uint64_t base = e[first].offset;
    // Entries at 100 (50 bytes) and 150 (30 bytes) give base 100, span_end 180 and a run of 80
    // bytes.
    const uint64_t span_end = uint64_t(e[end - 1].offset) + e[end - 1].size;
    if (span_end < base || span_end > a->total_size) return 1;
    // Every entry of the run must lie inside the bytes read, or its data pointer would not.
    for (int k = first; k < end; ++k) {
        if (e[k].offset < base || uint64_t(e[k].offset) + e[k].size > span_end) return 1;
    }

    ARC_RANGE r;
    r.owner = std::this_thread::get_id();
    r.base = uint32_t(base);
    r.size = uint32_t(span_end - base);
    r.first = first;
    r.end = end;
    if (a->image) {
        r.data = a->image + base;
    } else {
        r.buffer.reset(new (std::nothrow) uint8_t[r.size ? r.size : 1]);
        if (!r.buffer || read_exact(a, r.buffer.get(), r.base, r.size)) return 1;
        r.data = r.buffer.get();
    }
    // Locked only now, so a slow read does not hold up other threads' lookups. If the vector
    // grows, the buffers themselves stay put and other threads' data pointers remain valid.
    std::lock_guard<std::mutex> g(a->range_lock);
    a->ranges.push_back(std::move(r));
    return 0;
}

const uint8_t* arc_entry_data(CARCHIVE* a, int entry)
{
    std::lock_guard<std::mutex> g(a->range_lock);
    const ARC_RANGE* r = find_range(a);
    if (!r || entry < r->first || entry >= r->end) return nullptr;
    // With base 100, an entry at offset 150 starts at data + 50.
    return r->data + (a->index[entry].offset - r->base);
}

uint32_t arc_loaded_int8(CARCHIVE* a, int entry)
{
    const uint8_t* p = arc_entry_data(a, entry);
    BLOCK_HEADER h;
    if (!p || blk_read_header(p, a->index[entry].size, &h)) return 0;
    // Ten data bytes of a deflate block may claim at most 10320; a larger claim gives 0, so it
    // never sizes a buffer.
    return h.expanded_size <= blk_expansion_limit(&h, a->index[entry].size) ? h.expanded_size : 0;
}

uint32_t arc_entry_offset(const CARCHIVE* a, int entry) { return valid_entry(a, entry) ? a->index[entry].offset : 0; }

uint32_t arc_entry_size(const CARCHIVE* a, int entry) { return valid_entry(a, entry) ? a->index[entry].size : 0; }

int arc_entry_info(const CARCHIVE* a, int entry)
{
    return valid_entry(a, entry) ? a->index[entry].method : ARC_METHOD_NONE;
}

int arc_entry_count(const CARCHIVE* a) { return a->opened ? a->count : 0; }

int arc_extract(CARCHIVE* a, int entry, void* dest, size_t capacity, int method)
{
    const uint8_t* p = arc_entry_data(a, entry);
    if (!p) return -1;
    const uint32_t stored = a->index[entry].size;
    // The number only selects the decoder; blk_inflate tells stored from deflate by the block's
    // own header.
    if (method >= 0 && method <= 9) {
        BLOCK_CODEC codec;
        blk_stream_init(&codec);
        return blk_inflate(&codec, dest, capacity, p, stored);
    }
    if (method == ARC_METHOD_LZSS) return blk_lzss_decode(dest, capacity, p, stored);
    return 0;
}

void arc_free_range(CARCHIVE* a) { drop_range(a); }

int arc_is_named(const CARCHIVE* a, const char16_t* path)
{
    return a->opened && a->file && path && str_cmp_w(a->path, path) == 0 ? 1 : 0;
}

// Also works on a closed or half-opened archive, which the opening functions and the destructor
// rely on. It drops every thread's run.
void arc_close(CARCHIVE* a)
{
    {
        std::lock_guard<std::mutex> g(a->range_lock);
        a->ranges.clear();
    }
    a->index.reset();
    a->count = 0;
    if (a->file) {
        file_close(a->file);
        delete a->file;
        a->file = nullptr;
    }
    a->image = nullptr;
    a->total_size = 0;
    a->path[0] = 0;
    a->opened = 0;
}

void arc_destruct(CARCHIVE* a) { arc_close(a); }
