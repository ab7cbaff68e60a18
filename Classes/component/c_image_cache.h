#pragma once
// The image-data cache: expanded archive entries of pictures kept in memory within a byte budget, so that a
// picture loaded again needs no expansion. An entry is found by its archive file and entry number. Eviction
// takes the least used entry, the older one on equal use; an entry used 512 times stays until a flush.
// One lock guards the cache: the picture loaders run on worker threads while the main thread may flush it.
#include <cstdint>

struct CARCHIVE;

constexpr int32_t IMGCACHE_MAX_USE = 512;
constexpr int IMGCACHE_PATH_CHARS = 260;

struct IMAGE_CACHE_ENTRY {
    int32_t key;        // archive entry number; -1 when free
    int32_t use_count;  // 1 at insertion, at most 512
    int64_t insertion;  // order of insertion
    uint8_t* data;      // the expanded entry (std::malloc), owned by the cache; null when free
    int64_t size;       // bytes
    char16_t archive[IMGCACHE_PATH_CHARS];  // the archive file the entry came from
};

struct IMAGE_DATA_CACHE {
    IMAGE_CACHE_ENTRY* entries;
    int32_t capacity;
    int64_t budget;    // bytes
    int64_t in_use;    // bytes
    int64_t largest;   // only entries smaller than this are kept
    int64_t next_insertion;
    int32_t reserved;  // always 0
};

// The one cache of the program.
IMAGE_DATA_CACHE* gx_image_cache();

// Held across a lookup and the use of the entry's data; every operation below also takes it (recursive).
void imgcache_lock();
void imgcache_unlock();

void imgcache_construct(IMAGE_DATA_CACHE* c);
void imgcache_destroy(IMAGE_DATA_CACHE* c);
// Only when no table exists. 0 on success; 1 when nothing was made (bad sizes, no memory, a table exists).
int imgcache_init(IMAGE_DATA_CACHE* c, int32_t capacity, int64_t budget_bytes, int64_t largest_bytes);
// The entry holding data for (archive path, key); null when none. A null archive matches an empty path.
IMAGE_CACHE_ENTRY* imgcache_find(IMAGE_DATA_CACHE* c, int32_t key, const char16_t* archive);
void imgcache_touch(IMAGE_CACHE_ENTRY* e);
// 1 when `size` bytes can be kept (evicting what it takes), 0 otherwise.
int imgcache_make_room(IMAGE_DATA_CACHE* c, int64_t size);
// 1: the cache took the buffer (it must come from std::malloc) and frees it later. 0: nothing stored; the
// buffer stays with the caller.
int imgcache_put(IMAGE_DATA_CACHE* c, int32_t key, const char16_t* archive, uint8_t* buffer, int64_t size);
int imgcache_evict_one(IMAGE_DATA_CACHE* c);
IMAGE_CACHE_ENTRY* imgcache_free_slot(IMAGE_DATA_CACHE* c);
void imgcache_store(IMAGE_DATA_CACHE* c, IMAGE_CACHE_ENTRY* e, int32_t key, const char16_t* archive, uint8_t* buffer,
                    int64_t size);
void imgcache_free_entry(IMAGE_DATA_CACHE* c, IMAGE_CACHE_ENTRY* e);
// Frees every entry's data; the table stays.
void imgcache_flush(IMAGE_DATA_CACHE* c);
// Frees the data and the table.
void imgcache_clear(IMAGE_DATA_CACHE* c);
int32_t imgcache_get_count(const IMAGE_DATA_CACHE* c);

// ---- the cache of the graphics facade ----
// Sizes the program's cache from the configuration for `free_mb` of free memory, or switches it off (the
// configuration's cache switch becomes 0). 0 when the cache is on.
int imgcache_setup_from_config(int free_mb);
// 1 while the configuration's cache switch is on.
int imgcache_enabled();
// Empties the program's cache when it is on (return to the title).
void imgcache_flush_if_enabled();
// Clears the program's cache and switches it off for the rest of the run.
void imgcache_disable();
// Decodes entry `entry` of an archive whose range the caller has loaded into the slot (as texture, compositor
// image or both, a GX_LOAD_* mode), taking the expanded data from the cache when it holds it and keeping
// newly expanded data there. Without the cache this is gx_load_archive_image. 0 on success, 1 on failure
// (a compositor-only load reports 0, as gx_load_archive_image does).
int imgcache_load_archive_image(int32_t slot, int32_t entry, CARCHIVE* archive, int32_t mode);
