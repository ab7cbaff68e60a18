/*
 * Builds small archive images byte by byte and checks how the archive reader opens, loads and
 * expands them. The helpers assemble header, blocks and entry table. The tests then open an image
 * from memory or a temporary file, load a half-open range of entries, query or expand those
 * entries, and free the range. Opening and loading return 0 for success and 1 for failure, while
 * expanding returns the byte count or -1. Damaged inputs come from patching single fields of a
 * good image, so each failure has one known cause.
 */
#include "engine/base/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/block.h"
#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes in the machine's byte order and does not grow the vector, so at + 4 must already lie
// within b.
void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

struct Item {
    Bytes bytes;
    // Goes into the table entry only. A block carries its own kind in its header, so a test can
    // make the two disagree.
    int32_t method;
};

// An archive in the stored layout: 32-byte header, the entries back to back, then the table.
Bytes make_archive(const std::vector<Item>& items, int32_t count_field = INT32_MIN)
{
    Bytes a(32, 0);
    std::memcpy(a.data(), "ZEMARC\0\0", 8);
    std::vector<ARCHIVE_ENTRY> table;
    for (const Item& it : items) {
        // The offset is the image size before the bytes are appended, so the first entry starts at
        // 32 and each later one where the previous ended.
        table.push_back({uint32_t(a.size()), uint32_t(it.bytes.size()), it.method, 0});
        a.insert(a.end(), it.bytes.begin(), it.bytes.end());
    }
    // Must run before the table is appended, since the current size is then exactly the table's
    // offset.
    put32(a, 8, uint32_t(a.size()));
    // INT32_MIN stands for "use the real count"; any other value, including -1, is written as
    // given.
    put32(a, 12, count_field == INT32_MIN ? uint32_t(items.size()) : uint32_t(count_field));
    const auto* t = reinterpret_cast<const uint8_t*>(table.data());
    a.insert(a.end(), t, t + table.size() * sizeof(ARCHIVE_ENTRY));
    return a;
}

Bytes block(int32_t kind, const Bytes& data, uint32_t expanded)
{
    Bytes b(16, 0);
    std::memcpy(b.data(), "ZEM", 4);
    put32(b, 4, uint32_t(kind));
    // The claimed size is not compared with data, which lets tests build headers that promise too
    // much.
    put32(b, 8, expanded);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes text(size_t n, char seed)
{
    Bytes out(n);
    // The pattern repeats every 23 bytes, so long texts compress well, and different seeds give
    // different contents.
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(seed + i % 23);
    return out;
}

Bytes deflated(const Bytes& src)
{
    BLOCK_CODEC c;
    blk_stream_init(&c);
    Bytes out(blk_compress_bound(src.size()));
    // The buffer starts at the worst-case bound and is cut to the size blk_compress returns, so no
    // slack reaches the archive.
    out.resize(blk_compress(&c, out.data(), out.size(), src.data(), src.size(), 8));
    return out;
}

std::u16string wpath(const std::string& native)
{
    std::u16string w;
    EXPECT_TRUE(fs_engine_path(native, &w));
    return w;
}

// Loads entry k on its own and expands (or copies) it as the engine's readers do.
Bytes read_entry(CARCHIVE* a, int k)
{
    // A single '!' marks failure. It cannot be mistaken for a good result here because the
    // expected contents are all longer than one byte.
    if (arc_load_range(a, k, k + 1, 0) != 0) return Bytes{'!'};
    Bytes out;
    int method = arc_entry_info(a, k);
    if (method == ARC_METHOD_RAW) {
        const uint8_t* p = arc_entry_data(a, k);
        out.assign(p, p + arc_entry_size(a, k));
    } else {
        // The expanded size is read from the loaded block, so the range must be loaded first. A
        // result of any other length counts as failure.
        out.resize(arc_loaded_int8(a, k));
        int n = arc_extract(a, k, out.data(), out.size(), method);
        if (n != int(out.size())) out = Bytes{'!'};
    }
    arc_free_range(a);
    return out;
}

// Entries of every kind: raw, stored, deflate, LZSS with an overlapping reference and a reference into
// the unwritten ring.
struct Fixture {
    Bytes raw = text(40, 'a');
    Bytes stored_src = text(30, 'k');
    Bytes deflate_src = text(5000, 'A');
    // The four-byte reference starts with only two bytes written, so it goes on to read the "xy"
    // it has just copied. The three zeros come from the unwritten ring.
    Bytes lzss_out = {'x', 'y', 'x', 'y', 'x', 'y', 0, 0, 0};
    std::vector<Item> items;
    Fixture()
    {
        items.push_back({raw, ARC_METHOD_RAW});
        items.push_back({block(0, stored_src, uint32_t(stored_src.size())), 0});
        items.push_back({deflated(deflate_src), 8});
        // ring 4078 'x', 4079 'y'; ref 4078 len 4; ref 0 (never written) len 3
        items.push_back({block(1, {0x03, 'x', 'y', 0xEE, 0xF1, 0x00, 0x00}, 9), ARC_METHOD_LZSS});
    }
    std::vector<Bytes> expected() const { return {raw, stored_src, deflate_src, lzss_out}; }
};

}  // namespace

TEST(Archive, ReadsEveryEntryKindFromFileAndMemory)
{
    Fixture fx;
    Bytes image = make_archive(fx.items);
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::write_file(dir.file("pack.dat"), image.data(), image.size()));

    CARCHIVE file_arc, mem_arc;
    arc_construct(&file_arc);
    arc_construct(&mem_arc);
    std::u16string path = wpath(dir.file("pack.dat"));
    ASSERT_EQ(arc_open(&file_arc, path.c_str()), 0);
    ASSERT_EQ(arc_open_memory(&mem_arc, image.data(), uint32_t(image.size())), 0);
    for (CARCHIVE* a : {&file_arc, &mem_arc}) {
        ASSERT_EQ(arc_entry_count(a), 4);
        std::vector<Bytes> want = fx.expected();
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(read_entry(a, k), want[k]);
            EXPECT_EQ(arc_entry_info(a, k), fx.items[k].method);
        }
    }
    EXPECT_EQ(arc_is_named(&file_arc, path.c_str()), 1);
    EXPECT_EQ(arc_is_named(&file_arc, u"other.dat"), 0);
    // An archive opened from memory has no name, so even an empty string must not match it.
    EXPECT_EQ(arc_is_named(&mem_arc, u""), 0);
    arc_close(&file_arc);
    EXPECT_EQ(arc_is_named(&file_arc, path.c_str()), 0);
    arc_destruct(&mem_arc);
}

TEST(Archive, RunIsOneBufferAddressedByDataOffsets)
{
    std::vector<Item> items;
    for (int i = 0; i < 7; ++i) items.push_back({text(10 + i * 3, char('a' + i)), ARC_METHOD_RAW});
    Bytes image = make_archive(items);
    CARCHIVE a;
    arc_construct(&a);
    ASSERT_EQ(arc_open_memory(&a, image.data(), uint32_t(image.size())), 0);
    ASSERT_EQ(arc_load_range(&a, 3, 6, 0), 0);
    const uint8_t* p3 = arc_entry_data(&a, 3);
    const uint8_t* p5 = arc_entry_data(&a, 5);
    ASSERT_NE(p3, nullptr);
    // Sizes run 10, 13, 16, 19, 22, so entry 3 starts at 71 and entry 5 at 112. The pointers must
    // therefore be 41 bytes apart.
    EXPECT_EQ(p5 - p3, std::ptrdiff_t(arc_entry_offset(&a, 5) - arc_entry_offset(&a, 3)));
    EXPECT_EQ(Bytes(p5, p5 + arc_entry_size(&a, 5)), items[5].bytes);
    // Entries 2 and 6 sit just outside the half-open range 3 to 6, which checks both edges.
    EXPECT_EQ(arc_entry_data(&a, 2), nullptr);
    EXPECT_EQ(arc_entry_data(&a, 6), nullptr);
    // A new run replaces the old one.
    ASSERT_EQ(arc_load_range(&a, 0, 1, 0), 0);
    EXPECT_EQ(arc_entry_data(&a, 3), nullptr);
    arc_free_range(&a);
    EXPECT_EQ(arc_entry_data(&a, 0), nullptr);
}

TEST(Archive, CountMinusOneMeansNoEntriesAndNoTable)
{
    Bytes image = make_archive({}, -1);
    put32(image, 8, 0xFFFFFFF0u);  // the table offset is not used
    CARCHIVE a;
    arc_construct(&a);
    ASSERT_EQ(arc_open_memory(&a, image.data(), uint32_t(image.size())), 0);
    EXPECT_EQ(arc_entry_count(&a), 0);
    EXPECT_EQ(arc_load_range(&a, 0, 1, 0), 1);
    EXPECT_EQ(arc_entry_info(&a, 0), ARC_METHOD_NONE);
}

TEST(Archive, BadHeadersAndTablesFailToOpen)
{
    Fixture fx;
    const Bytes good = make_archive(fx.items);
    struct Case {
        const char* what;
        Bytes image;
    };
    Bytes negative = good, past_end = good, huge = good;
    // Only -1 is accepted as an empty archive; other negative counts must be refused.
    put32(negative, 12, uint32_t(-5));
    put32(past_end, 8, uint32_t(good.size() - 63));  // table of 64 bytes one byte past the end
    // At 16 bytes an entry this table would need about 32 GB, a size that does not fit in 32 bits.
    put32(huge, 12, 0x7FFFFFFF);
    const Case cases[] = {
        {"shorter than the header", Bytes(good.begin(), good.begin() + 31)},
        {"table cut short", Bytes(good.begin(), good.end() - 1)},
        {"negative count", negative},
        {"table past the end", past_end},
        {"count far beyond the file", huge},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CARCHIVE a;
        arc_construct(&a);
        EXPECT_EQ(arc_open_memory(&a, c.image.data(), uint32_t(c.image.size())), 1);
        EXPECT_EQ(a.opened, 0);
        ASSERT_TRUE(testsupport::write_file(dir.file("bad.dat"), c.image.data(), c.image.size()));
        // The same object is used again after the failed memory open, so a failure must leave it
        // fit for another attempt.
        EXPECT_EQ(arc_open(&a, wpath(dir.file("bad.dat")).c_str()), 1);
        EXPECT_EQ(arc_entry_count(&a), 0);
        EXPECT_EQ(arc_load_range(&a, 0, 1, 0), 1);
    }
    CARCHIVE a;
    arc_construct(&a);
    EXPECT_EQ(arc_open(&a, wpath(dir.file("missing.dat")).c_str()), 1);
}

TEST(Archive, BadEntriesFailToLoadOrExpand)
{
    Fixture fx;
    Bytes image = make_archive(fx.items);
    const size_t table = image.size() - 4 * sizeof(ARCHIVE_ENTRY);
    // Gives the image position of a 32-bit table field: 0 is the offset, 1 the size, 2 the method.
    auto entry_field = [&](int k, int field) { return table + k * 16 + field * 4; };
    // Entry 0 points past the end of the file; entry 1 lies before entry 0 (run 0..2 not in order).
    Bytes past_end = image, out_of_order = image, huge_size = image;
    put32(past_end, entry_field(0, 0), uint32_t(image.size() - 10));
    // A run is addressed relative to its first entry, so entry 1 at 20 would fall 12 bytes before
    // entry 0 at 32.
    put32(out_of_order, entry_field(1, 0), 20);
    // Entry 2 starts at 118, and 118 + 0xFFFFFFF0 wraps to 102 in 32 bits, which looks inside the
    // file. The range check must not be fooled by that.
    put32(huge_size, entry_field(2, 1), 0xFFFFFFF0u);

    CARCHIVE a;
    arc_construct(&a);
    ASSERT_EQ(arc_open_memory(&a, past_end.data(), uint32_t(past_end.size())), 0);
    EXPECT_EQ(arc_load_range(&a, 0, 1, 0), 1);
    EXPECT_EQ(arc_entry_data(&a, 0), nullptr);
    ASSERT_EQ(arc_open_memory(&a, out_of_order.data(), uint32_t(out_of_order.size())), 0);
    EXPECT_EQ(arc_load_range(&a, 0, 2, 0), 1);
    ASSERT_EQ(arc_open_memory(&a, huge_size.data(), uint32_t(huge_size.size())), 0);
    EXPECT_EQ(arc_load_range(&a, 2, 3, 0), 1);
    EXPECT_EQ(arc_load_range(&a, 3, 2, 0), 1);
    EXPECT_EQ(arc_load_range(&a, -1, 1, 0), 1);
    EXPECT_EQ(arc_load_range(&a, 3, 5, 0), 1);

    // A truncated deflate block and a destination too small fail; other methods write nothing.
    Bytes cut = fx.items[2].bytes;
    cut.resize(cut.size() / 2);
    // The cut block keeps its header and so still claims 5000 bytes. The second entry holds LZSS
    // data under method 77, which no decoder handles.
    Bytes short_block = make_archive({{cut, 8}, {fx.items[3].bytes, 77}});
    ASSERT_EQ(arc_open_memory(&a, short_block.data(), uint32_t(short_block.size())), 0);
    ASSERT_EQ(arc_load_range(&a, 0, 2, 0), 0);
    Bytes out(arc_loaded_int8(&a, 0), 0xEE);
    EXPECT_EQ(out.size(), fx.deflate_src.size());
    EXPECT_EQ(arc_extract(&a, 0, out.data(), out.size(), 8), -1);
    // The method argument picks the decoder, not the table's 77. The block expands to 9 bytes, one
    // more than the 8 offered.
    EXPECT_EQ(arc_extract(&a, 1, out.data(), 8, ARC_METHOD_LZSS), -1);
    // Refilled so that an unchanged first byte proves the next call wrote nothing, whatever the
    // failed calls left behind.
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(arc_extract(&a, 1, out.data(), out.size(), 77), 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(arc_extract(&a, 1, out.data(), out.size(), arc_entry_info(&a, 1)), 0);

    // An entry too short for a block header has no expanded size.
    Bytes tiny = make_archive({{Bytes{1, 2, 3}, 0}});
    ASSERT_EQ(arc_open_memory(&a, tiny.data(), uint32_t(tiny.size())), 0);
    // Loading succeeds because the entry lies within the file; its contents are only judged when
    // the size is asked for or the data expanded.
    ASSERT_EQ(arc_load_range(&a, 0, 1, 0), 0);
    EXPECT_EQ(arc_loaded_int8(&a, 0), 0u);
    EXPECT_EQ(arc_extract(&a, 0, out.data(), out.size(), 0), -1);
}

TEST(Archive, ThreadsKeepTheirOwnRuns)
{
    std::vector<Item> items;
    for (int i = 0; i < 16; ++i) items.push_back({deflated(text(3000 + i * 100, char('A' + i))), 8});
    Bytes image = make_archive(items);
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::write_file(dir.file("pack.dat"), image.data(), image.size()));
    CARCHIVE a;
    arc_construct(&a);
    ASSERT_EQ(arc_open(&a, wpath(dir.file("pack.dat")).c_str()), 0);

    // All threads share one archive object. If they also shared the loaded run, one thread's load
    // could replace another's between its load and its expand, and the contents would differ.
    auto reader = [&](int start, int* bad) {
        for (int round = 0; round < 200; ++round) {
            int k = (start + round) % 16;
            if (read_entry(&a, k) != text(3000 + k * 100, char('A' + k))) ++*bad;
        }
    };
    // One counter per thread avoids a data race; they are summed only after both joins.
    int bad[3] = {};
    std::thread t1(reader, 0, &bad[0]), t2(reader, 5, &bad[1]);
    reader(11, &bad[2]);
    t1.join();
    t2.join();
    EXPECT_EQ(bad[0] + bad[1] + bad[2], 0);
}

TEST(Archive, BlockHeadersNamingMoreThanTheirDataCanHoldHaveNoExpandedSize)
{
    // 1 MB of zeros deflates near the format's limit of 1032 to 1 and keeps its size.
    const Bytes zeros(1 << 20, 0);
    const Bytes packed = deflated(zeros);
    Bytes inflated_claim = packed;
    // The 16-byte block header is left out, since only the compressed data counts towards the
    // limit.
    const uint32_t deflate_limit = uint32_t((packed.size() - 16) * 1032);
    put32(inflated_claim, 8, deflate_limit + 1);
    // A two-byte reference yields at most 18 bytes, hence 9 per input byte. For 17 bytes the
    // largest accepted claim is 153; these zeros would really expand to less, so only the claim is
    // tested.
    const Bytes lzss_data(17, 0);
    const struct {
        const char* what;
        Bytes block;
        int32_t method;
        uint32_t expected;
    } cases[] = {
        {"deflate near its limit", packed, 8, uint32_t(zeros.size())},
        {"deflate beyond its limit", inflated_claim, 8, 0},
        {"stored, its own size", block(0, text(10, 's'), 10), 0, 10},
        {"stored, one more", block(0, text(10, 's'), 11), 0, 0},
        {"LZSS, 9 per byte", block(1, lzss_data, 17 * 9), ARC_METHOD_LZSS, 17 * 9},
        {"LZSS, beyond", block(1, lzss_data, 17 * 9 + 1), ARC_METHOD_LZSS, 0},
        {"4 GB from a header", block(2, text(20, 'x'), 0xFFFFFFF0u), 8, 0},
    };
    for (const auto& c : cases) {
        Bytes image = make_archive({{c.block, c.method}});
        CARCHIVE a;
        arc_construct(&a);
        ASSERT_EQ(arc_open_memory(&a, image.data(), uint32_t(image.size())), 0) << c.what;
        ASSERT_EQ(arc_load_range(&a, 0, 1, 0), 0) << c.what;
        EXPECT_EQ(arc_loaded_int8(&a, 0), c.expected) << c.what;
        if (c.expected == 0) {
            uint8_t one = 0;
            // Expanding must refuse the same blocks whose size reads as 0, so a caller who skips
            // the size check still gets an error.
            EXPECT_EQ(arc_extract(&a, 0, &one, 1, c.method), -1) << c.what;
        }
        arc_close(&a);
    }
    const Bytes image = make_archive({{packed, 8}});
    CARCHIVE a;
    arc_construct(&a);
    ASSERT_EQ(arc_open_memory(&a, image.data(), uint32_t(image.size())), 0);
    // Shows that the limit does not turn away real data: a block close to it still expands in
    // full.
    EXPECT_EQ(read_entry(&a, 0), zeros);
}
