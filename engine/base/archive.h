#pragma once
// Pack archive: one file (or memory image) holding an entry table and the entries one after another.
// Entries are addressed by number. A reader loads a run of consecutive entries into memory with one
// read, then uses a raw entry in place or expands a block entry into its own buffer.
//
// Archives are outside data: the header, the table and every run are checked against the bytes the
// archive has. Several threads may read the same archive: each thread has its own loaded run, so one
// thread's load never frees another thread's data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct CFILE;

struct ARCHIVE_HEADER {
    uint8_t unused0[8];
    uint32_t index_offset;  // file offset of the entry table
    int32_t count;          // -1: no entries
    uint8_t unused1[16];
};
static_assert(sizeof(ARCHIVE_HEADER) == 32);
static_assert(offsetof(ARCHIVE_HEADER, index_offset) == 8 && offsetof(ARCHIVE_HEADER, count) == 12);

struct ARCHIVE_ENTRY {
    uint32_t offset;  // file offset of the entry's bytes
    uint32_t size;    // stored size (a block's header included)
    int32_t method;   // ARC_METHOD_RAW, 0-9 stored or deflate block, ARC_METHOD_LZSS
    uint32_t reserved;
};
static_assert(sizeof(ARCHIVE_ENTRY) == 16);
static_assert(offsetof(ARCHIVE_ENTRY, size) == 4 && offsetof(ARCHIVE_ENTRY, method) == 8);

constexpr int32_t ARC_METHOD_RAW = -1;
constexpr int32_t ARC_METHOD_LZSS = 10;
// arc_entry_info of an entry number outside the table: no block that can be expanded.
constexpr int32_t ARC_METHOD_NONE = -2;

// One thread's loaded run of entries.
struct ARC_RANGE {
    std::thread::id owner;
    std::unique_ptr<uint8_t[]> buffer;  // null for a memory image: the run is read in place
    const uint8_t* data = nullptr;
    uint32_t base = 0;  // data offset of the run's first entry
    uint32_t size = 0;
    int first = -1;
    int end = -1;
};

struct CARCHIVE {
    CFILE* file = nullptr;           // open for reading, null while closed or for a memory image
    const uint8_t* image = nullptr;  // memory image (owned by the caller)
    uint32_t total_size = 0;         // bytes of the file or image
    std::unique_ptr<ARCHIVE_ENTRY[]> index;
    int count = 0;
    char16_t path[260] = {};
    int opened = 0;
    std::mutex read_lock;   // one file read at a time (the file position is shared)
    std::mutex range_lock;  // around the list of runs
    std::vector<ARC_RANGE> ranges;

    CARCHIVE() = default;
    CARCHIVE(const CARCHIVE&) = delete;
    CARCHIVE& operator=(const CARCHIVE&) = delete;
    ~CARCHIVE();
};

void arc_construct(CARCHIVE* a);
// 0; 1 when the file cannot be opened or its header or table does not fit the file (closed then).
int arc_open(CARCHIVE* a, const char16_t* path);
// The same over a memory image that the caller keeps alive until the archive is closed.
int arc_open_memory(CARCHIVE* a, const void* image, uint32_t size);
// Loads entries [first, end) of the table with one read as the calling thread's run, replacing its
// previous run. 0; 1 when the numbers are outside the table, the run does not lie inside the file,
// or the read fails or comes up short (no run is loaded then).
int arc_load_range(CARCHIVE* a, int first, int end, int flags);
// The entry's bytes in the calling thread's run; null when the entry is not in it.
const uint8_t* arc_entry_data(CARCHIVE* a, int entry);
// Expanded size from the loaded block's header: the buffer size arc_extract needs. 0 when the entry
// is not loaded, shorter than a block header, or names more bytes than its data can expand to.
uint32_t arc_loaded_int8(CARCHIVE* a, int entry);
uint32_t arc_entry_offset(const CARCHIVE* a, int entry);
uint32_t arc_entry_size(const CARCHIVE* a, int entry);
int arc_entry_info(const CARCHIVE* a, int entry);
int arc_entry_count(const CARCHIVE* a);
// Expands the loaded block of the entry into `dest` (capacity bytes): methods 0-9 as stored or
// deflate, 10 LZSS. Result: bytes written, -1 when the block is not loaded, is corrupt or does not
// fit; any other method writes nothing and gives 0.
int arc_extract(CARCHIVE* a, int entry, void* dest, size_t capacity, int method);
// Frees the calling thread's run.
void arc_free_range(CARCHIVE* a);
int arc_is_named(const CARCHIVE* a, const char16_t* path);
void arc_close(CARCHIVE* a);
void arc_destruct(CARCHIVE* a);
