// ThreadSanitizer: the cache is filled from the loader threads.
#include "Classes/component/c_image_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/component/c_gx.h"
#include "Classes/component/config.h"
#include "engine/base/archive.h"
#include "engine/base/block.h"
#include "tests/Classes/component/gobj_fixture.h"

namespace {

constexpr int64_t MB = int64_t(1) << 20;

// Allocated with malloc to match the std::free in put(). The bytes stay unset, since these tests
// look at keys and sizes and never decode a buffer.
uint8_t* block(int64_t size) { return static_cast<uint8_t*>(std::malloc(size_t(size))); }

// A cache of its own, cleared after each test.
struct ImageCache : testing::Test {
    IMAGE_DATA_CACHE c;
    void SetUp() override { imgcache_construct(&c); }
    void TearDown() override { imgcache_destroy(&c); }
    // Puts a buffer of `size` bytes under `key`; a refused buffer is freed here, as the caller must.
    int put(int32_t key, int64_t size, const char16_t* archive = u"graphic.dat")
    {
        // On 1 the buffer belongs to the cache and must not be freed here; on 0 it is still the
        // caller's.
        uint8_t* b = block(size);
        const int stored = imgcache_put(&c, key, archive, b, size);
        if (!stored) std::free(b);
        return stored;
    }
    // Looking an entry up doesn't count as a use; only imgcache_touch raises use_count, so has()
    // can be called freely without changing what is evicted next.
    bool has(int32_t key, const char16_t* archive = u"graphic.dat") { return imgcache_find(&c, key, archive) != nullptr; }
};

}  // namespace

TEST_F(ImageCache, KeepsEntriesBelowTheLargestSizeAndEvictsTheLeastUsedOlderOnes)
{
    // Eight entries, a budget of 10 MB, and pictures below 4 MB.
    ASSERT_EQ(imgcache_init(&c, 8, 10 * MB, 4 * MB), 0);
    EXPECT_EQ(imgcache_init(&c, 8, 10 * MB, 4 * MB), 1);  // a table exists already
    EXPECT_EQ(put(1, 4 * MB), 0);                          // must be below the largest size
    // Making room obeys the same limit as storing: exactly 4 MB is refused even with the cache
    // empty.
    EXPECT_EQ(imgcache_make_room(&c, 4 * MB), 0);
    ASSERT_EQ(put(1, 3 * MB), 1);
    ASSERT_EQ(put(2, 3 * MB), 1);
    ASSERT_EQ(put(3, 3 * MB), 1);
    // Storing sets the count to 1 and this touch makes it 2, which protects entry 1 in the
    // evictions below.
    imgcache_touch(imgcache_find(&c, 1, u"graphic.dat"));
    EXPECT_EQ(imgcache_find(&c, 1, u"graphic.dat")->use_count, 2);

    // Room for another 3 MB: entry 2 goes (use 1, older than 3); entry 1 was used more.
    ASSERT_EQ(put(4, 3 * MB), 1);
    EXPECT_TRUE(has(1));
    EXPECT_FALSE(has(2));
    EXPECT_TRUE(has(3));
    EXPECT_TRUE(has(4));
    EXPECT_EQ(c.in_use, 9 * MB);
    // Again 9 + 3 MB would pass 10. Entries 3 and 4 both have use 1, and 3 is the older, so it
    // goes.
    ASSERT_EQ(put(5, 3 * MB), 1);
    EXPECT_FALSE(has(3));
    // The result is 0 while entries 1, 4 and 5 are stored, so don't take it for the number of
    // stored pictures.
    EXPECT_EQ(imgcache_get_count(&c), 0);

    imgcache_flush(&c);
    EXPECT_FALSE(has(1));
    EXPECT_EQ(c.in_use, 0);
    EXPECT_EQ(c.capacity, 8);  // the table stays
    // Flushing drops the pictures and keeps the table; clearing drops the table too, and nothing
    // can be stored until imgcache_init runs again.
    imgcache_clear(&c);
    EXPECT_EQ(c.entries, nullptr);
    EXPECT_EQ(put(1, 1), 0);  // no table: nothing is stored
}

TEST_F(ImageCache, EntriesAtTheUseCapStayAndAFullTableRefuses)
{
    ASSERT_EQ(imgcache_init(&c, 2, 10 * MB, 8 * MB), 0);
    ASSERT_EQ(put(1, 4 * MB), 1);
    ASSERT_EQ(put(2, 4 * MB), 1);
    // More touches than the cap, so the count must stop at IMGCACHE_MAX_USE instead of growing on.
    for (int i = 0; i < 600; ++i) imgcache_touch(imgcache_find(&c, 1, u"graphic.dat"));
    EXPECT_EQ(imgcache_find(&c, 1, u"graphic.dat")->use_count, IMGCACHE_MAX_USE);

    // 8 + 4 MB would pass the 10 MB budget, so one entry has to go, and an entry at the cap is
    // never chosen.
    ASSERT_EQ(put(3, 4 * MB), 1);  // entry 2 makes room; entry 1 is pinned
    EXPECT_TRUE(has(1));
    EXPECT_FALSE(has(2));
    for (int i = 0; i < 600; ++i) imgcache_touch(imgcache_find(&c, 3, u"graphic.dat"));
    // 8 of the 10 MB are in use, so 1 MB is within the budget; both table entries are taken, and
    // that is enough to refuse it.
    EXPECT_EQ(put(4, 1 * MB), 0);  // every entry pinned and no room left
    EXPECT_EQ(imgcache_evict_one(&c), 0);
    // A flush ignores the cap and removes the pinned entries as well.
    imgcache_flush(&c);
    EXPECT_EQ(put(4, 1 * MB), 1);
    EXPECT_EQ(put(5, 1 * MB), 1);
    // Entries 4 and 5 have use 1 and could be evicted, but eviction makes room for bytes, not for
    // a table entry.
    EXPECT_EQ(put(6, 1 * MB), 0);  // room, but no free entry
}

TEST_F(ImageCache, TheSameEntryNumberOfAnotherArchiveIsAnotherPicture)
{
    ASSERT_EQ(imgcache_init(&c, 4, 10 * MB, 8 * MB), 0);
    ASSERT_EQ(put(7, 16, u"base\\graphic.dat"), 1);
    EXPECT_TRUE(has(7, u"base\\graphic.dat"));
    EXPECT_FALSE(has(7, u"base\\extra.dat"));
    EXPECT_FALSE(has(7, nullptr));
    // The second put must add an entry beside the first, not replace it: the key is the number
    // together with the archive path.
    ASSERT_EQ(put(7, 16, u"base\\extra.dat"), 1);
    EXPECT_NE(imgcache_find(&c, 7, u"base\\graphic.dat"), imgcache_find(&c, 7, u"base\\extra.dat"));
    // A negative entry number is refused.
    EXPECT_EQ(put(-1, 16), 0);
}

TEST(ImageCacheSetup, BudgetByFreeMemoryOrSwitchedOff)
{
    // The free memory picks one of the three budgets: 100 MB takes the first, 600 the second, 4000
    // the third. The largest picture is then held against the budget picked: with 600 MB free that
    // is 32, so a largest size of 40 switches the cache off although the third budget, 64, would
    // hold it.
    struct Case {
        int32_t entries, budgets[3], largest;
        int free_mb;
        int on;
        int64_t budget_mb;
    } cases[] = {
        {16, {16, 32, 64}, 8, 100, 1, 16},  {16, {16, 32, 64}, 8, 600, 1, 32},
        {16, {16, 32, 64}, 8, 4000, 1, 64}, {16, {0, 32, 64}, 8, 100, 0, 0},   // zero budget
        {16, {16, 32, 64}, 40, 600, 0, 0},  {0, {16, 32, 64}, 8, 100, 0, 0},   // largest above it; off
        {-3, {16, 32, 64}, 8, 100, 0, 0},
    };
    for (const Case& k : cases) {
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
        SYSTEM_CONFIG* s = cfg_get_system_rw();
        s->image_cache = k.entries;
        std::memcpy(s->cache_budget, k.budgets, sizeof k.budgets);
        s->cache_max_image = k.largest;
        EXPECT_EQ(imgcache_setup_from_config(k.free_mb), k.on ? 0 : 1) << k.free_mb;
        EXPECT_EQ(imgcache_enabled(), k.on);
        if (k.on) {
            EXPECT_EQ(gx_image_cache()->budget, k.budget_mb * MB);
            EXPECT_EQ(gx_image_cache()->largest, int64_t(k.largest) * MB);
        } else {
            // A refused setup also writes 0 back to the config, so the config itself says that the
            // cache is off.
            EXPECT_EQ(s->image_cache, 0);
        }
        // The cases share the facade's cache, so each one switches it off before the next sets it
        // up. The call is made after a refused setup too and must cope with that.
        imgcache_disable();
        EXPECT_EQ(s->image_cache, 0);
    }
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
}

namespace {

std::string deflated(const std::string& data)
{
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    // Starts at the worst-case size and is then cut to the length blk_compress returns; otherwise
    // the unused tail would become part of the entry.
    std::string out(blk_compress_bound(data.size()), '\0');
    out.resize(size_t(blk_compress(&codec, out.data(), out.size(), data.data(), data.size(), 6)));
    return out;
}

// A pack archive of (bytes, method) entries.
std::string archive(const std::vector<std::pair<std::string, int32_t>>& entries)
{
    std::string arc(32, '\0'), table;
    for (const auto& e : entries) {
        // The offset counts from the start of the archive, header included: after a first entry of
        // 50 bytes at 32, the second lies at 82.
        uint32_t rec[4] = {uint32_t(arc.size()), uint32_t(e.first.size()), uint32_t(e.second), 0};
        table.append(reinterpret_cast<char*>(rec), 16);
        arc += e.first;
    }
    uint32_t index = uint32_t(arc.size()), count = uint32_t(entries.size());
    std::memcpy(&arc[8], &index, 4);
    std::memcpy(&arc[12], &count, 4);
    return arc + table;
}

// Loads pictures through the facade's own cache, from an archive with one entry for each outcome:
// 0 compressed, 1 raw, 2 a truncated block, 3 compressed text that is no picture.
struct CachedLoads : testing::Test {
    CARCHIVE a;
    // A member and not a local of SetUp, so that the memory the archive was opened on lives until
    // TearDown has closed it.
    std::string bytes;
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::gobj_world_start());  // also starts the facade's cache from the config
        SYSTEM_CONFIG* s = cfg_get_system_rw();
        s->image_cache = 4;
        // All three budgets are equal, so the free memory passed to the setup doesn't matter.
        s->cache_budget[0] = s->cache_budget[1] = s->cache_budget[2] = 8;
        s->cache_max_image = 2;
        ASSERT_EQ(imgcache_setup_from_config(100), 0);
        std::string pic = testsupport::bmp32(6, 4, 0xFF112233u);
        std::string broken = deflated(pic);
        broken.resize(20);
        bytes = archive({{deflated(pic), 2}, {pic, -1}, {broken, 2}, {deflated("not a picture at all"), 2}});
        arc_construct(&a);
        ASSERT_EQ(arc_open_memory(&a, bytes.data(), uint32_t(bytes.size())), 0);
    }
    void TearDown() override
    {
        arc_close(&a);
        testsupport::gobj_world_stop();  // shuts the facade down, which clears the cache
    }
    // Gives -1 when the archive can't load the entry, apart from the 1 of a failed picture, so a
    // test that expects 1 can't pass on an archive error.
    int load(int slot, int entry)
    {
        if (arc_load_range(&a, entry, entry + 1, 0) != 0) return -1;
        const int r = imgcache_load_archive_image(slot, entry, &a);
        // The loaded range is given back after each call, so a picture kept in the cache must not
        // depend on it.
        arc_free_range(&a);
        return r;
    }
    uint32_t pixel(int slot, int x, int y)
    {
        int32_t w = 0, h = 0;
        // A missing slot or a point outside the picture gives 0, which fails the comparison
        // instead of reading past the pixels.
        if (gx_texture_size(slot, &w, &h) != 0 || x >= w || y >= h) return 0;
        return g2d_get_pixels(gx_g2d(), slot)[size_t(y) * w + x];
    }
};

}  // namespace

TEST_F(CachedLoads, ExpandedEntriesAreKeptAndDecodedFromTheCache)
{
    ASSERT_EQ(load(700, 0), 0);
    IMAGE_CACHE_ENTRY* e = imgcache_find(gx_image_cache(), 0, a.path);
    ASSERT_NE(e, nullptr);
    // The load that fills the cache counts as the first use.
    EXPECT_EQ(e->use_count, 1);
    ASSERT_EQ(load(701, 0), 0);
    // The second load goes to another slot, yet the same entry's count rises to 2: the picture
    // came from the cache.
    EXPECT_EQ(e->use_count, 2);
    EXPECT_EQ(pixel(701, 5, 3), 0xFF112233u);

    // Raw entries are read in place and not kept.
    ASSERT_EQ(load(702, 1), 0);
    EXPECT_EQ(pixel(702, 0, 0), 0xFF112233u);
    EXPECT_EQ(imgcache_find(gx_image_cache(), 1, a.path), nullptr);

    // The return to the title empties it.
    imgcache_flush_if_enabled();
    EXPECT_EQ(imgcache_find(gx_image_cache(), 0, a.path), nullptr);
    // Flushing empties the cache without switching it off, so later loads can fill it again.
    EXPECT_TRUE(imgcache_enabled());
}

TEST_F(CachedLoads, DamagedEntriesFailAndAreNotKept)
{
    EXPECT_EQ(load(703, 2), 1);  // truncated block
    EXPECT_EQ(load(704, 3), 1);  // expands, but is no picture
    EXPECT_FALSE(gx_texture_exists(703));
    EXPECT_FALSE(gx_texture_exists(704));
    // Entry 3 expands before decoding fails, so its buffer must be dropped and not counted.
    EXPECT_EQ(gx_image_cache()->in_use, 0);
    // Called directly, since load() would stop at the archive: its table has four entries, 0 to 3.
    EXPECT_EQ(imgcache_load_archive_image(705, 9, &a), 1);  // outside the table
    EXPECT_EQ(imgcache_load_archive_image(705, 0, nullptr), 1);
    EXPECT_EQ(load(700, 0), 0);  // the cache still works
}
