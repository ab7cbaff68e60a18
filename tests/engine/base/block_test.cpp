/*
 * Builds small blocks in memory, a 16-byte header followed by data, and runs them through the
 * compressor, both expanders, the checksum and the XOR scrambler. Most sources are generated from
 * a length, and noise also from a seed, so each run sees the same bytes. A round trip goes from a
 * generator through the compressor into a block, then through the inflater into a buffer sized by
 * the test. Damaged or hand-written blocks go straight to an expander, where success is the
 * expanded byte count and failure is -1. A codec object has to be set up with blk_stream_init
 * before it is used.
 */
#include "engine/base/block.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The expanded size is written as given and never compared with the data, so a test can build a
// header that lies: 20 with 19 data bytes makes a stored block that must fail. Zeroing the header
// first keeps any field not set here from carrying stack garbage.
Bytes make_block(int32_t kind, uint32_t expanded, const Bytes& data)
{
    Bytes b(16);
    BLOCK_HEADER h{};
    std::memcpy(h.magic, "ZEM", 4);
    h.kind = kind;
    h.expanded_size = expanded;
    std::memcpy(b.data(), &h, 16);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Repeats a 45-byte phrase but shifts every byte by 0, 1 or 2, changing the shift each 997 bytes.
// The result compresses well without being one endless repeat. Byte 997, for example, takes
// phrase[7], 'c', plus 1 and becomes 'd'.
Bytes text_bytes(size_t n)
{
    const std::string phrase = "the quick brown fox jumps over the lazy dog; ";
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(phrase[i % phrase.size()] + (i / 997) % 3);
    return out;
}

// Keeps the low eight bits of each generator value. The standard fixes the mt19937 sequence for a
// given seed, so a failure can be reproduced from the length and seed alone.
Bytes noise_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Gives the compressor the full bound as room, then cuts the buffer to the returned length. EXPECT
// is used because gtest's ASSERT macros cannot return from a function with a result.
Bytes compress(const Bytes& src, int level)
{
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    Bytes dest(blk_compress_bound(src.size()));
    int n = blk_compress(&codec, dest.data(), dest.size(), src.data(), src.size(), level);
    EXPECT_GE(n, 16);
    // A negative result turned into size_t would ask for a huge buffer, so a failed compression
    // yields an empty block instead.
    dest.resize(n < 0 ? 0 : n);
    return dest;
}

// The size of the output buffer is the capacity passed on, so the caller must size it before the
// call. A fresh codec per call keeps one block's stream state out of the next.
int inflate_into(Bytes& out, const Bytes& block)
{
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    return blk_inflate(&codec, out.data(), out.size(), block.data(), block.size());
}

int32_t kind_of(const Bytes& block)
{
    BLOCK_HEADER h;
    EXPECT_EQ(blk_read_header(block.data(), block.size(), &h), 0);
    return h.kind;
}

}  // namespace

TEST(Block, DeflateRoundTripAcrossSeveralSteps)
{
    // 98427 bytes: three full runs of 32768 and a tail of 123, so the end of the source does not
    // fall on a 32 KB edge.
    Bytes src = text_bytes(0x8000 * 3 + 123);
    Bytes block = compress(src, 6);
    EXPECT_EQ(kind_of(block), BLOCK_KIND_DEFLATE);
    EXPECT_LT(block.size(), src.size());
    EXPECT_EQ(std::memcmp(block.data(), "ZEM", 4), 0);

    Bytes out(src.size());
    EXPECT_EQ(inflate_into(out, block), static_cast<int>(src.size()));
    EXPECT_EQ(out, src);
}

// Levels above 8 are treated as 8. The whole blocks are compared, so header and stream must match
// byte for byte.
TEST(Block, LevelNineIsLevelEight)
{
    Bytes src = text_bytes(50000);
    EXPECT_EQ(compress(src, 9), compress(src, 8));
    EXPECT_EQ(compress(src, 12), compress(src, 8));
}

TEST(Block, IncompressibleAndEmptySourcesAreStored)
{
    // Noise does not shrink under deflate and an empty source has nothing to gain, so the block
    // holds the source unchanged and costs exactly the 16 header bytes: 70000 becomes 70016.
    for (size_t n : {size_t(0), size_t(10), size_t(70000)}) {
        Bytes src = noise_bytes(n, 7);
        Bytes block = compress(src, 8);
        ASSERT_EQ(block.size(), 16 + n);
        EXPECT_EQ(kind_of(block), BLOCK_KIND_STORED);
        Bytes out(n);
        EXPECT_EQ(inflate_into(out, block), static_cast<int>(n));
        EXPECT_EQ(out, src);
    }
}

TEST(Block, CompressRefusesTooSmallDestination)
{
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    Bytes src = text_bytes(1000);
    // One byte below the bound is already refused, although 1000 bytes of repeating text would
    // compress into far less. The room is judged by the worst case and not by the actual result.
    Bytes dest(blk_compress_bound(src.size()) - 1);
    EXPECT_EQ(blk_compress(&codec, dest.data(), dest.size(), src.data(), src.size(), 8), -1);
}

TEST(Block, InflateFailsOnBadBlocks)
{
    Bytes src = text_bytes(100000);
    Bytes good = compress(src, 8);
    // The 64 spare bytes keep lack of room from being the cause of failure: even the claim of
    // 100010 bytes fits into 100064. The one case about room passes its own capacity of 99999.
    Bytes out(src.size() + 64, 0xEE);

    struct Case {
        const char* what;
        Bytes block;
        size_t capacity;
    };
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes corrupt = good;
    // Starting at 40 leaves the block header and the first 24 stream bytes intact, so the damage
    // is met inside the compressed data and not in a header check.
    for (size_t i = 40; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5A;
    Bytes bigger_claim = good;
    uint32_t claim = src.size() + 10;
    // The expanded size lies at offset 8 of the header. The two claims are 100010 and 99990 for a
    // stream that yields 100000, so a mismatch in either direction has to fail.
    std::memcpy(&bigger_claim[8], &claim, 4);
    Bytes smaller_claim = good;
    claim = src.size() - 10;
    std::memcpy(&smaller_claim[8], &claim, 4);
    Case cases[] = {
        {"truncated stream", truncated, out.size()},
        {"corrupt stream", corrupt, out.size()},
        {"header claims more than the stream holds", bigger_claim, out.size()},
        {"header claims less than the stream holds", smaller_claim, out.size()},
        {"destination smaller than the expanded size", good, src.size() - 1},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 15), out.size()},
        {"stored block claiming more than it holds", make_block(0, 20, Bytes(19, 1)), out.size()},
        {"empty deflate stream", make_block(2, 5, {}), out.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BLOCK_CODEC codec;
        blk_stream_init(&codec);
        EXPECT_EQ(blk_inflate(&codec, out.data(), c.capacity, c.block.data(), c.block.size()), -1);
    }
}

TEST(Block, Adler32MatchesZlibAcrossRunLengths)
{
    // Lengths around the vector width and the longest run whose sums fit 32 bits; all-0xFF bytes are the
    // sums' worst case.
    const size_t lengths[] = {0, 1, 31, 32, 33, 5535, 5536, 5537, 5552, 5553, 11072, 100003};
    // A fill of -1 selects noise. The start values cover the empty checksum 1, both 16-bit halves
    // at 65520, the largest remainder modulo 65521, and 26515 as an ordinary value. Starting from
    // high sums leaves the least room before an overflow.
    for (size_t n : lengths)
        for (int fill : {-1, 0xFF})
            for (uint32_t start : {1u, 0xFFF0FFF0u, 0x12345678u % 65521u}) {
                // The extra byte keeps data() from being null when n is 0. zlib answers a null
                // buffer with 1 whatever the start value, which would spoil the comparison for the
                // other starts.
                Bytes b = fill < 0 ? noise_bytes(n + 1, unsigned(n)) : Bytes(n + 1, uint8_t(fill));
                SCOPED_TRACE(testing::Message() << n << " bytes, fill " << fill << ", start " << start);
                EXPECT_EQ(blk_adler32(start, b.data(), n), uint32_t(adler32_z(start, b.data(), n)));
            }
}

TEST(Block, InflateDecidesHeaderAndChecksumAsZlibDoes)
{
    // The zlib stream inside a block: header bytes 16-17, the Adler-32 trailer in the last four bytes.
    Bytes src = text_bytes(70000);
    Bytes good = compress(src, 8);
    // Each change works on its own copy, so damage from one case cannot reach the next and the
    // sound block stays usable.
    auto variant = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // A stream made with a 512-byte window says so in its header and is as sound as any other.
    Bytes small_window(16);
    {
        z_stream zs{};
        EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 9, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // deflateBound gives enough room for the whole stream in a single Z_FINISH call, which is
        // why the call below may be expected to return Z_STREAM_END at once.
        Bytes packed(deflateBound(&zs, src.size()));
        zs.next_in = src.data();
        zs.avail_in = uInt(src.size());
        zs.next_out = packed.data();
        zs.avail_out = uInt(packed.size());
        EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        packed.resize(zs.total_out);
        deflateEnd(&zs);
        small_window = make_block(2, uint32_t(src.size()), packed);
    }
    struct Case {
        const char* what;
        Bytes block;
        bool sound;
    };
    // The first two stream bytes, read as a big-endian number, must be a multiple of 31. The
    // dictionary, window and method cases recompute the second byte to keep that true, so each is
    // refused for its own reason. For 0x88, 34816 % 31 is 3, the second byte becomes 28, and 34844
    // is 31 * 1124.
    const Case cases[] = {
        {"sound stream", good, true},
        {"a smaller window", small_window, true},
        {"bytes after the trailer", variant([](Bytes& b) { b.insert(b.end(), {1, 2, 3}); }), true},
        {"checksum damaged", variant([](Bytes& b) { b.back() ^= 1; }), false},
        {"checksum cut short", variant([](Bytes& b) { b.pop_back(); }), false},
        {"no checksum", variant([](Bytes& b) { b.resize(b.size() - 4); }), false},
        {"header check bits wrong", variant([](Bytes& b) { b[17] ^= 1; }), false},
        {"preset dictionary asked for", variant([](Bytes& b) { b[17] = uint8_t((b[17] | 0x20) - ((b[16] * 256 + (b[17] | 0x20)) % 31)); }), false},
        {"window above 32 KB", variant([](Bytes& b) { b[16] = 0x88, b[17] = uint8_t(31 - (0x88 * 256) % 31); }), false},
        {"not deflate", variant([](Bytes& b) { b[16] = 0x77, b[17] = uint8_t(31 - (0x77 * 256) % 31); }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(src.size());
        EXPECT_EQ(inflate_into(out, c.block), c.sound ? int(src.size()) : -1);
        if (c.sound) {
            EXPECT_EQ(out, src);
        }
        // zlib's own reader gives the same answer.
        uLongf size = uLongf(src.size());
        // zlib knows nothing of the block header, so reading starts 16 bytes in. This call reuses
        // the output buffer and must stay after the comparison with the source, or it would hide a
        // wrong result from the block inflater.
        const int z = uncompress(out.data(), &size, c.block.data() + 16, uLong(c.block.size() - 16));
        EXPECT_EQ(z == Z_OK && size == src.size(), c.sound);
    }
}

TEST(Block, InflateResynchronisesAfterCorruptionAtAFullFlushPoint)
{
    // Two halves separated by a full flush; the first half's data is destroyed. The decoder skips to
    // the flush point and goes on, so the output is short and the block fails rather than reporting
    // the missing bytes as success.
    Bytes src = text_bytes(4000);
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 6), Z_OK);
    Bytes packed(8000);
    zs.next_out = packed.data();
    zs.avail_out = packed.size();
    zs.next_in = src.data();
    // Offering just the first 2000 bytes puts the flush point exactly between the halves. A full
    // flush also drops the match history, so the second half can be decoded without the first.
    zs.avail_in = 2000;
    ASSERT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    zs.next_in = src.data() + 2000;
    zs.avail_in = 2000;
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    // Bytes 0 and 1 are the zlib header and stay valid; the next 18 are overwritten. The failure
    // then comes from the data and not from a refused header.
    for (size_t i = 2; i < 20; ++i) packed[i] = 0xFF;

    Bytes block = make_block(2, src.size(), packed);
    Bytes out(src.size());
    EXPECT_EQ(inflate_into(out, block), -1);
}

TEST(Block, LzssLiteralsReferencesAndRing)
{
    struct Case {
        const char* what;
        Bytes data;
        Bytes expected;
    };
    // Flag bits are used from the lowest up: 1 is a literal, 0 a two-byte reference. Position is
    // the first byte plus the second's high nibble as bits 8 to 11; length is the low nibble plus
    // 3. So 0xEE, 0xF3 means position 0xFEE, which is 4078, and length 6.
    Case cases[] = {
        {"flag 0xFF and eight literals", {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
        // "ab" at ring 4078, 4079; a reference to 4078 of length 6 overlaps the bytes it writes.
        {"overlapping reference", {0x03, 'a', 'b', 0xEE, 0xF3}, {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}},
        // Position 0 was never written: the ring's zeros come out.
        {"reference into the unwritten ring", {0x01, 'x', 0x00, 0x01}, {'x', 0, 0, 0, 0}},
        // Expanded size reached in the middle of a reference: the rest is not written.
        {"stops at the expanded size", {0x01, 'q', 0xEE, 0xFF}, {'q', 'q', 'q'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes block = make_block(1, c.expected.size(), c.data);
        // Four spare bytes let the decoder run past the expanded size if it ignored the header. In
        // the last case the reference has length 18 but two bytes are still wanted, and the 0xEE
        // after them must survive.
        Bytes out(c.expected.size() + 4, 0xEE);
        ASSERT_EQ(blk_lzss_decode(out.data(), out.size(), block.data(), block.size()),
                  static_cast<int>(c.expected.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.expected.size()), c.expected);
        EXPECT_EQ(out[c.expected.size()], 0xEE);
    }
}

TEST(Block, LzssFailsWhenStreamEndsEarlyOrDoesNotFit)
{
    struct Case {
        const char* what;
        Bytes block;
        size_t capacity;
    };
    // In the first case the eight literals are used up, and the second flag byte promises a ninth
    // that is not there. In the second, the clear bit after 'a' calls for a two-byte reference
    // with one byte left. Input running out before the expanded size is reached is a failure, not
    // a short result.
    Case cases[] = {
        {"ends after a flag byte", make_block(1, 10, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF}), 16},
        {"ends after b1", make_block(1, 4, {0x01, 'a', 0x00}), 16},
        {"ends after the flag byte alone", make_block(1, 2, {0xFF}), 16},
        {"ends before the expanded size", make_block(1, 9, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}), 16},
        {"does not fit the destination", make_block(1, 8, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}), 7},
        {"stored block claiming more than it holds", make_block(0, 5, {1, 2, 3, 4}), 16},
        {"shorter than a header", Bytes(10, 0), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(16);
        EXPECT_EQ(blk_lzss_decode(out.data(), c.capacity, c.block.data(), c.block.size()), -1);
    }
}

TEST(Block, StoredBlocksCopyThroughEitherExpander)
{
    // Five data bytes under a claim of four: the surplus is ignored and 5 is not copied. A claim
    // above the data held is refused by both expanders.
    Bytes block = make_block(0, 4, {9, 8, 7, 6, 5});
    Bytes a(4), b(4);
    EXPECT_EQ(inflate_into(a, block), 4);
    EXPECT_EQ(blk_lzss_decode(b.data(), b.size(), block.data(), block.size()), 4);
    EXPECT_EQ(a, (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(b, a);
}

TEST(Block, XorScrambleUsesLittleEndianBytesAndIsItsOwnInverse)
{
    // Zero bytes show the key itself: 0x04030201 comes out lowest byte first, and after four bytes
    // it starts again. Lengths 6 and 11 are no multiples of four, so the tail is covered as well.
    Bytes buf(6, 0);
    blk_xor_scramble(buf.data(), buf.size(), 0x04030201u);
    EXPECT_EQ(buf, (Bytes{1, 2, 3, 4, 1, 2}));
    Bytes data = noise_bytes(11, 3), copy = data;
    blk_xor_scramble(data.data(), data.size(), 0xDEADBEEFu);
    // Without this check a function that does nothing would also pass the round trip below.
    EXPECT_NE(data, copy);
    blk_xor_scramble(data.data(), data.size(), 0xDEADBEEFu);
    EXPECT_EQ(data, copy);
}
