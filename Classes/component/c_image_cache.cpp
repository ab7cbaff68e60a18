/*
 * Holds expanded archive entries in a fixed table, charged by size against a byte budget. A load
 * looks for the archive path and entry number, and a hit decodes straight from the kept buffer. A
 * miss makes room, expands the entry, decodes it and then hands the buffer to the table, which
 * frees it on eviction, flush or clear. The table must be set up before it can hold anything, and
 * loads bypass it while it is off.
 */
#include "Classes/component/c_image_cache.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "Classes/component/c_gx.h"
#include "Classes/component/config.h"
#include "engine/base/archive.h"

namespace {

IMAGE_DATA_CACHE g_cache = {nullptr, 0, 0, 0, 0, 0, 0};
// Recursive because the operations nest: a put makes room, which evicts, which frees an entry, and
// each step locks again.
std::recursive_mutex g_lock;

using Guard = std::lock_guard<std::recursive_mutex>;

// Cuts the path at 259 characters and always terminates it; null is stored as an empty path.
void set_path(char16_t* out, const char16_t* in)
{
    int i = 0;
    if (in)
        for (; i < IMGCACHE_PATH_CHARS - 1 && in[i]; ++i) out[i] = in[i];
    out[i] = 0;
}

bool same_path(const char16_t* stored, const char16_t* in)
{
    if (!in) in = u"";
    int i = 0;
    for (; i < IMGCACHE_PATH_CHARS - 1; ++i) {
        if (stored[i] != in[i]) return false;
        if (!in[i]) return true;
    }
    // Reached when all 259 kept characters agree, so the stored path may be a cut one; only an
    // input that ends here too is equal.
    return in[i] == 0;  // a longer path than the cache keeps never matches
}

// Only resets the fields. The data must be freed or handed on beforehand, or its pointer is lost.
void clear_entry(IMAGE_CACHE_ENTRY* e)
{
    e->key = -1;
    e->use_count = 0;
    e->insertion = 0;
    e->data = nullptr;
    e->size = 0;
    e->archive[0] = 0;
}

}  // namespace

IMAGE_DATA_CACHE* gx_image_cache() { return &g_cache; }

void imgcache_lock() { g_lock.lock(); }
void imgcache_unlock() { g_lock.unlock(); }

void imgcache_construct(IMAGE_DATA_CACHE* c)
{
    Guard lock(g_lock);
    *c = IMAGE_DATA_CACHE{nullptr, 0, 0, 0, 0, 0, 0};
}

void imgcache_destroy(IMAGE_DATA_CACHE* c) { imgcache_clear(c); }

int imgcache_init(IMAGE_DATA_CACHE* c, int32_t capacity, int64_t budget_bytes, int64_t largest_bytes)
{
    Guard lock(g_lock);
    // An existing table is refused rather than replaced, so a new size needs a clear first.
    if (c->entries || capacity <= 0 || budget_bytes <= 0 || largest_bytes <= 0) return 1;
    c->entries = new (std::nothrow) IMAGE_CACHE_ENTRY[size_t(capacity)];
    if (!c->entries) return 1;
    for (int32_t i = 0; i < capacity; ++i) clear_entry(&c->entries[i]);
    c->capacity = capacity;
    c->budget = budget_bytes;
    c->largest = largest_bytes;
    c->in_use = 0;
    c->next_insertion = 0;
    c->reserved = 0;
    return 0;
}

IMAGE_CACHE_ENTRY* imgcache_find(IMAGE_DATA_CACHE* c, int32_t key, const char16_t* archive)
{
    Guard lock(g_lock);
    for (int32_t i = 0; i < c->capacity; ++i) {
        IMAGE_CACHE_ENTRY* e = &c->entries[i];
        // The data test comes first because free entries stay in the table with a null pointer.
        if (e->data && e->key == key && same_path(e->archive, archive)) return e;
    }
    return nullptr;
}

void imgcache_touch(IMAGE_CACHE_ENTRY* e)
{
    Guard lock(g_lock);
    // The count stops at the cap, which is also what exempts an entry from eviction.
    if (e && e->use_count < IMGCACHE_MAX_USE) ++e->use_count;
}

int imgcache_evict_one(IMAGE_DATA_CACHE* c)
{
    Guard lock(g_lock);
    // The bound starts at the cap with insertion 0, so entries at the cap are never candidates.
    int32_t best_count = IMGCACHE_MAX_USE;
    int64_t best_insertion = 0;
    IMAGE_CACHE_ENTRY* chosen = nullptr;
    for (int32_t i = 0; i < c->capacity; ++i) {
        IMAGE_CACHE_ENTRY* e = &c->entries[i];
        if (!e->data) continue;
        // Lowest use count wins, then lowest insertion number. Counts 3, 1, 1 with insertions 0,
        // 5, 2 pick the third entry.
        if (e->use_count < best_count || (e->use_count == best_count && e->insertion < best_insertion)) {
            best_count = e->use_count;
            best_insertion = e->insertion;
            chosen = e;
        }
    }
    if (!chosen) return 0;
    imgcache_free_entry(c, chosen);
    return 1;
}

int imgcache_make_room(IMAGE_DATA_CACHE* c, int64_t size)
{
    Guard lock(g_lock);
    // The size limit is strict: an entry exactly as large as the limit is refused, and nothing is
    // evicted for it.
    if (!c->entries || size <= 0 || size >= c->largest) return 0;
    // With budget 100, 90 in use and size 20, entries go until at most 80 remain. If only entries
    // at the cap are left it fails, and those already evicted stay gone.
    while (c->in_use + size > c->budget)
        if (!imgcache_evict_one(c)) return 0;
    return 1;
}

IMAGE_CACHE_ENTRY* imgcache_free_slot(IMAGE_DATA_CACHE* c)
{
    Guard lock(g_lock);
    for (int32_t i = 0; i < c->capacity; ++i)
        if (!c->entries[i].data) return &c->entries[i];
    return nullptr;
}

// The entry must be free: old data would be overwritten without being released, and its bytes
// would stay counted.
void imgcache_store(IMAGE_DATA_CACHE* c, IMAGE_CACHE_ENTRY* e, int32_t key, const char16_t* archive, uint8_t* buffer,
                    int64_t size)
{
    Guard lock(g_lock);
    e->key = key;
    set_path(e->archive, archive);
    e->data = buffer;
    e->size = size;
    e->use_count = 1;
    e->insertion = c->next_insertion++;
    c->in_use += size;
}

int imgcache_put(IMAGE_DATA_CACHE* c, int32_t key, const char16_t* archive, uint8_t* buffer, int64_t size)
{
    Guard lock(g_lock);
    if (!buffer || key < 0 || !imgcache_make_room(c, size)) return 0;
    IMAGE_CACHE_ENTRY* e = imgcache_free_slot(c);
    // The byte budget can have room while every table entry is occupied; nothing is evicted for
    // that case, and the caller keeps the buffer.
    if (!e) return 0;
    imgcache_store(c, e, key, archive, buffer, size);
    return 1;
}

void imgcache_free_entry(IMAGE_DATA_CACHE* c, IMAGE_CACHE_ENTRY* e)
{
    Guard lock(g_lock);
    if (!e) return;
    if (e->data) {
        std::free(e->data);
        // Subtracted only for an entry with data, so freeing an empty one leaves the total right.
        c->in_use -= e->size;
    }
    clear_entry(e);
}

// Every pointer obtained from a find is dead afterwards, whatever its use count. Without a table
// the capacity is 0 and the loop does nothing.
void imgcache_flush(IMAGE_DATA_CACHE* c)
{
    Guard lock(g_lock);
    for (int32_t i = 0; i < c->capacity; ++i) {
        std::free(c->entries[i].data);
        clear_entry(&c->entries[i]);
    }
    c->in_use = 0;
    c->next_insertion = 0;
}

void imgcache_clear(IMAGE_DATA_CACHE* c)
{
    Guard lock(g_lock);
    imgcache_flush(c);
    delete[] c->entries;
    c->entries = nullptr;
    c->capacity = 0;
    c->budget = 0;
    c->largest = 0;
}

int32_t imgcache_get_count(const IMAGE_DATA_CACHE* c) { return c->reserved; }

// ---- the facade's cache ----

int imgcache_setup_from_config(int free_mb)
{
    SYSTEM_CONFIG* s = cfg_get_system_rw();
    // The configuration value is both the switch and the number of table entries; 0 means off.
    if (!s || s->image_cache == 0) return 1;
    // Free memory picks one of three budgets: 700 MB takes the middle one.
    const int32_t budget = free_mb < 512 ? s->cache_budget[0] : free_mb < 1024 ? s->cache_budget[1] : s->cache_budget[2];
    const int32_t largest = s->cache_max_image;
    // A zero budget or one below the largest image switches the cache off for the run.
    if (s->image_cache < 0 || budget <= 0 || largest <= 0 || largest > budget ||
        imgcache_init(&g_cache, s->image_cache, int64_t(budget) << 20, int64_t(largest) << 20) != 0) {
        s->image_cache = 0;
        return 1;
    }
    return 0;
}

int imgcache_enabled()
{
    // The switch alone is not enough; the table must exist as well.
    const SYSTEM_CONFIG* s = cfg_get_system();
    return s && s->image_cache != 0 && g_cache.entries ? 1 : 0;
}

void imgcache_flush_if_enabled()
{
    if (imgcache_enabled()) imgcache_flush(&g_cache);
}

void imgcache_disable()
{
    imgcache_clear(&g_cache);
    if (SYSTEM_CONFIG* s = cfg_get_system_rw()) s->image_cache = 0;
}

int imgcache_load_archive_image(int32_t slot, int32_t entry, CARCHIVE* archive, int32_t mode)
{
    if (!archive) return 1;
    if (!imgcache_enabled()) return gx_load_archive_image(slot, entry, archive, 0, mode);
    // Held to the end, so no other thread's flush can free the data while it is being decoded.
    Guard lock(g_lock);
    if (IMAGE_CACHE_ENTRY* e = imgcache_find(&g_cache, entry, archive->path)) {
        imgcache_touch(e);
        return gx_load_memory_image(slot, e->data, uint32_t(e->size), mode);
    }
    // Raw entries are read in place; only expanded blocks are worth keeping.
    const int method = arc_entry_info(archive, entry);
    const uint32_t need = arc_loaded_int8(archive, entry);
    if (method == ARC_METHOD_RAW || need == 0 || !imgcache_make_room(&g_cache, need))
        return gx_load_archive_image(slot, entry, archive, 0, mode);
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size_t(need) + 8));
    if (!buffer) {
        // Memory is short: the cache gives its memory back and stays off for the rest of the run.
        imgcache_disable();
        return gx_load_archive_image(slot, entry, archive, 0, mode);
    }
    // The entry is later charged with the n bytes really produced, while room was made for the
    // announced size.
    const int n = arc_extract(archive, entry, buffer, size_t(need) + 8, method);
    int result = 1;
    if (n > 0) result = gx_load_memory_image(slot, buffer, uint32_t(n), mode);
    // Only data that decoded is kept.
    if (result != 0 || imgcache_put(&g_cache, entry, archive->path, buffer, n) == 0) std::free(buffer);
    return result;
}
