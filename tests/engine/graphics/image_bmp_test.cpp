/*
 * Checks the BMP reader and writer by comparing decoded pixels, sizes and descriptions with known
 * values. Pictures come from a folder of reference files, where the machine has it, or are put
 * together byte by byte in the tests, and are decoded from memory, from disk or both. The writer
 * is tested by decoding what it saved and by measuring the output. Decoded pixels are 32-bit
 * values with alpha in the top byte and blue in the lowest, top row first, whatever the order in
 * the file.
 */
#include "engine/graphics/image.h"
#include "engine/graphics/image_bmp.h"
#include "tests/engine/graphics/image_test_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace imgtest;

namespace {

std::string suite(const std::string& name)
{
    return testsupport::testdata_dir() + "/bmpsuite/" + name;
}

// Expected pixels: u32 width, u32 height, then B, G, R, A per pixel, top row first.
void expect_matches_suite(const std::string& name, const Decoded& d)
{
    std::string ref = testsupport::read_file(suite(name + ".rgba"));
    // The two size fields are copied out next, so the reference must hold at least those 8 bytes.
    ASSERT_GE(ref.size(), 8u) << name;
    uint32_t w, h;
    std::memcpy(&w, ref.data(), 4);
    std::memcpy(&h, ref.data() + 4, 4);
    ASSERT_EQ(d.result, 0) << name;
    ASSERT_EQ(uint32_t(d.info.width), w) << name;
    ASSERT_EQ(uint32_t(d.info.height), h) << name;
    // A 2 x 2 reference has to be 8 + 16 = 24 bytes. The exact check keeps the pixel loop inside
    // the data, since the loop trusts w and h.
    ASSERT_EQ(ref.size(), 8 + size_t(w) * h * 4) << name;
    size_t mismatches = 0, first = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        uint32_t want;
        // Bytes in B, G, R, A order read as a little-endian number give 0xAARRGGBB, the layout of
        // the decoded pixels, so whole values can be compared.
        std::memcpy(&want, ref.data() + 8 + i * 4, 4);
        // The counter is increased only for a differing pixel, and the index is kept only while
        // the count was still 0. A bad picture thus gives one message with its first wrong pixel,
        // not one per pixel.
        if (d.px[i] != want && mismatches++ == 0) first = i;
    }
    EXPECT_EQ(mismatches, 0u) << name << ": first at pixel " << first;
}

}  // namespace

TEST(BmpSuite, DecodesEveryReferencePictureFromMemoryAndFile)
{
    REQUIRE_TESTDATA("bmpsuite");
    int checked = 0;
    for (const auto& e : std::filesystem::directory_iterator(testsupport::testdata_dir() + "/bmpsuite")) {
        // The reference files drive the loop: a picture without an .rgba beside it is passed over
        // here.
        if (e.path().extension() != ".rgba") continue;
        std::string name = e.path().stem().string();
        expect_matches_suite(name, decode_mem(testsupport::read_file(suite(name + ".bmp"))));
        expect_matches_suite(name, decode_file(suite(name + ".bmp")));
        ++checked;
    }
    // Guards against a folder without references, where the loop would check nothing and the test
    // would still pass.
    EXPECT_GT(checked, 0);
}

TEST(BmpSuite, RefusesBadFilesAndSurvivesOddOnes)
{
    REQUIRE_TESTDATA("bmpsuite");
    for (const auto& e : std::filesystem::directory_iterator(testsupport::testdata_dir() + "/bmpsuite")) {
        std::string file = e.path().filename().string();
        // rfind with position 0 can match only at the start of the name, so this is a prefix test.
        if (file.rfind("bad_", 0) == 0) {
            EXPECT_NE(decode_mem(testsupport::read_file(e.path().string())).result, 0) << file;
            EXPECT_NE(decode_file(e.path().string()).result, 0) << file;
        } else if (file.rfind("odd_", 0) == 0) {
            // The results are dropped on purpose: an odd file may decode or fail, as long as the
            // call returns.
            decode_mem(testsupport::read_file(e.path().string()));
            decode_file(e.path().string());
        }
    }
}

TEST(BmpCodec, TruncatedFilesFailOrStayInsideTheirBytes)
{
    REQUIRE_TESTDATA("bmpsuite");
    for (const char* name : {"pal1.bmp", "pal4rle.bmp", "pal8rle.bmp", "rgb16-565.bmp", "rgb24.bmp", "rgb32bfdef.bmp"}) {
        std::string full = testsupport::read_file(suite(name));
        // Every length below 120 is tried, as that is where the headers lie; after that, steps of
        // 97 keep the run short. The full length itself is never used.
        for (size_t n = 0; n < full.size(); n += (n < 120 ? 1 : 97)) {
            // An exact-size heap copy lets the sanitizer see any read past the end.
            std::string cut = full.substr(0, n);
            Decoded d = decode_mem(cut);
            // A shortened run-length stream may still count as a picture, so those files only have
            // to get through the decoder; the others must report a failure.
            if (std::string(name).find("rle") == std::string::npos) {
                EXPECT_NE(d.result, 0) << name << " cut to " << n;
            }
        }
    }
}

TEST(BmpCodec, TopDownTwinDecodesLikeBottomUpAndSaysVFlip)
{
    // 2 x 2, 24 bits: rows padded to 8 bytes.
    std::string top = std::string("\x01\x02\x03\x04\x05\x06\0\0", 8), bottom = std::string("\x07\x08\x09\x0A\x0B\x0C\0\0", 8);
    // A positive height stores the bottom row first and a negative one the top row, so the two
    // files hold the same picture with their rows in opposite order.
    Decoded up = decode_mem(make_bmp(2, 2, 24, 0, "", bottom + top));
    Decoded down = decode_mem(make_bmp(2, -2, 24, 0, "", top + bottom));
    ASSERT_EQ(up.result, 0);
    ASSERT_EQ(down.result, 0);
    EXPECT_EQ(up.px, down.px);
    // The stored bytes 01 02 03 are blue, green and red; the alpha, which 24 bits do not hold,
    // comes out as 255.
    EXPECT_EQ(up.px[0], 0xFF030201u);
    EXPECT_EQ(up.px[3], 0xFF0C0B0Au);
    EXPECT_STREQ(down.info.orientation, "V-Flip");
    EXPECT_STREQ(up.info.orientation, "");
    EXPECT_STREQ(up.info.color_desc, "8:8:8 RGB (24 bit)");
    EXPECT_EQ(up.info.pixel_format, 5);
}

TEST(BmpCodec, FourBitOddWidthAndRle8Delta)
{
    std::string pal;
    // Entry i holds blue i, green 2i and red 3i, so a decoded colour tells its index: entry 5 is
    // 05 0A 0F, which reads as 0xFF0F0A05.
    for (int i = 0; i < 16; ++i) pal += std::string{char(i), char(i * 2), char(i * 3), 0};
    // 3 pixels: indices 1, 2 from the first byte, 3 from the high nibble of the second.
    Decoded d = decode_mem(make_bmp(3, 1, 4, 0, pal, std::string("\x12\x3F\0\0", 4)));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.px[0], 0xFF030201u);
    EXPECT_EQ(d.px[1], 0xFF060402u);
    // Three pixels need a byte and a half. The low nibble of the second byte, F, belongs to no
    // pixel and must not show up.
    EXPECT_EQ(d.px[2], 0xFF090603u);

    // 8 x 2 RLE8: run of 2 x index 5, delta (5, 1), run of 1 x index 7, end of picture.
    std::string pal8 = pal + std::string(240 * 4, '\0');
    // After the run the position is x 2 in the first stored row; the delta moves it 5 right and 1
    // row on, to x 7 in the second. The explicit length keeps the zero bytes, which would
    // otherwise end the string.
    std::string rle = std::string("\x02\x05\x00\x02\x05\x01\x01\x07\x00\x01", 10);
    Decoded r = decode_mem(make_bmp(8, 2, 8, 1, pal8, rle));
    ASSERT_EQ(r.result, 0);
    EXPECT_STREQ(r.info.coding, "Run-Length Encoded");
    // Bottom-up: the first stored row is the last picture row.
    const uint32_t idx0 = 0xFF000000u, idx5 = 0xFF0F0A05u, idx7 = 0xFF150E07u;
    EXPECT_EQ(r.px[8 + 0], idx5);
    EXPECT_EQ(r.px[8 + 1], idx5);
    // Pixels that the delta jumps over, or that no run reaches, take index 0.
    for (int x = 2; x < 8; ++x) EXPECT_EQ(r.px[8 + x], idx0) << x;
    for (int x = 0; x < 7; ++x) EXPECT_EQ(r.px[x], idx0) << x;
    EXPECT_EQ(r.px[7], idx7);
}

TEST(BmpCodec, RleRunsAndDeltasStayInsideThePicture)
{
    std::string pal8(256 * 4, '\0');
    // A literal run of 255 bytes in a 4-pixel picture, a delta far outside, a run longer than the row.
    std::string rle = std::string("\x00\xFF", 2) + std::string(256, '\x01') + std::string("\x00\x02\xFF\xFF\xFF\x02\x00\x01", 8);
    Decoded r = decode_mem(make_bmp(4, 2, 8, 1, pal8, rle));
    // Overrunning data is cut off and does not count as a failure: the decode still returns 0.
    EXPECT_EQ(r.result, 0);
    // Four-bit pixels are packed two to a byte, so a literal run of 0xFE pixels takes 127 bytes,
    // far more than the 9 pixels of the picture.
    std::string rle4 = std::string("\x00\xFE", 2) + std::string(127, '\x11') + std::string("\x00\x02\xFF\xFF\x00\x01", 6);
    Decoded r4 = decode_mem(make_bmp(3, 3, 4, 2, std::string(16 * 4, '\0'), rle4));
    EXPECT_EQ(r4.result, 0);
}

TEST(BmpCodec, SixteenBitLayouts)
{
    // BI_RGB 5:5:5: bit 15 gives the alpha.
    Decoded clear = decode_mem(make_bmp(2, 1, 16, 0, "", std::string("\x1F\x00\x1F\x80", 4)));
    ASSERT_EQ(clear.result, 0);
    // 0x001F is full blue with bit 15 clear and 0x801F is the same with it set. The 5-bit value 31
    // widens to 255, not to 248.
    EXPECT_EQ(clear.px[0], 0x000000FFu);
    EXPECT_EQ(clear.px[1], 0xFF0000FFu);

    // Bit fields 5:6:5 with three masks after the header: opaque.
    std::string masks565(12, '\0');
    // The masks are stored in the order red, green, blue. The pixels 0x07E0 and 0xF800 then each
    // fill a single mask and decode to pure green and pure red.
    put32(masks565, 0, 0xF800), put32(masks565, 4, 0x07E0), put32(masks565, 8, 0x001F);
    Decoded m = decode_mem(make_bmp(2, 1, 16, 3, masks565, std::string("\xE0\x07\x00\xF8", 4)));
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(m.px[0], 0xFF00FF00u);
    EXPECT_EQ(m.px[1], 0xFFFF0000u);
    EXPECT_EQ(m.info.pixel_format, 2);

    // Three 5:5:5 masks directly before the pixels: the first pixel is not taken as an alpha mask.
    std::string masks555(12, '\0');
    put32(masks555, 0, 0x7C00), put32(masks555, 4, 0x03E0), put32(masks555, 8, 0x001F);
    Decoded n = decode_mem(make_bmp(2, 1, 16, 3, masks555, std::string("\xFF\xFF\xFF\xFF", 4)));
    ASSERT_EQ(n.result, 0);
    EXPECT_EQ(n.info.pixel_format, 0);
    EXPECT_EQ(n.info.has_alpha, 0);
}

TEST(BmpCodec, ThirtyTwoBitAlphaAndAlphaOnlyDecode)
{
    std::string bytes = make_bmp(2, 1, 32, 0, "", std::string("\x01\x02\x03\x00\x04\x05\x06\x80", 8));
    Decoded d = decode_mem(bytes);
    ASSERT_EQ(d.result, 0);
    // A stored alpha of 0 stays 0, even in a plain 32-bit file without masks.
    EXPECT_EQ(d.px[0], 0x00030201u);
    EXPECT_EQ(d.px[1], 0x80060504u);

    CIMAGE_INFO info{};
    CIMAGE_BMP bmp;
    // The codec is used directly here: init ties it to the info block, open reads the headers,
    // decode writes the pixels, and free comes last. A failing ASSERT on the open leaves before
    // the free.
    bmp_init(&bmp, &info, 0);
    ASSERT_EQ(bmp_open(&bmp, nullptr, bytes.data(), 0, bytes.size()), 0);
    // Starting from 9 makes the first expected value, 0, prove something: the decoder must have
    // written it. In this mode each pixel takes one byte.
    uint8_t alpha[2] = {9, 9};
    EXPECT_EQ(bmp_decode(&bmp, alpha, 1), 0);
    EXPECT_EQ(alpha[0], 0);
    EXPECT_EQ(alpha[1], 0x80);
    bmp_free(&bmp);
}

namespace {

// An icon or cursor directory with `count` entries, the first saying width x height, then a 40-byte header.
std::string make_icon(int type, int count, int width, int height, int bits)
{
    // The header follows the last directory entry directly, at 6 + 16 * count. Only the first
    // entry gets a size, and the entries' own offset fields stay 0.
    std::string f(6 + 16 * count + 40, '\0');
    put16(f, 2, uint32_t(type));
    put16(f, 4, uint32_t(count));
    // The directory has one byte for each side, so 256 can only be written as 0.
    f[6] = char(width), f[7] = char(height);
    size_t h = 6 + 16 * size_t(count);
    put32(f, h, 40);
    put32(f, h + 4, uint32_t(width));
    // The header of an icon counts the colour rows and the mask rows together, hence twice the
    // height.
    put32(f, h + 8, uint32_t(height * 2));
    put16(f, h + 12, 1);
    put16(f, h + 14, uint32_t(bits));
    return f;
}

}  // namespace

TEST(BmpCodec, IconsAndCursors)
{
    std::string ico = make_icon(1, 2, 2, 2, 32) + std::string("\x01\x02\x03\x40\x04\x05\x06\x50\x07\x08\x09\x60\x0A\x0B\x0C\x70", 16);
    Decoded d = decode_mem(ico);
    ASSERT_EQ(d.result, 0);
    EXPECT_STREQ(d.info.format_name, "Icon (BMP)");
    EXPECT_STREQ(d.info.ext_filter, "*.ico");
    EXPECT_EQ(d.info.icon_count, 2);
    EXPECT_EQ(d.px[0], 0x60090807u);  // bottom-up rows
    EXPECT_EQ(d.px[3], 0x50060504u);

    // One 8-bit pixel still takes a whole 4-byte row, which follows the 256 palette entries.
    std::string cur = make_icon(2, 1, 1, 1, 8) + std::string(256 * 4, '\0') + std::string(4, '\0');
    cur[6 + 16 + 40 + 0] = 9;  // palette entry 0: blue 9
    Decoded c = decode_mem(cur);
    ASSERT_EQ(c.result, 0);
    EXPECT_STREQ(c.info.format_name, "Cursor (BMP)");
    // Pixel index 0 picks the changed entry. It comes out opaque although the entry's fourth byte
    // is 0.
    EXPECT_EQ(c.px[0], 0xFF000009u);

    // Width 0 means 256 pixels: refused.
    EXPECT_NE(decode_mem(make_icon(1, 1, 0, 16, 32) + std::string(16 * 32 * 4, '\0')).result, 0);
    // A directory count far beyond the data.
    std::string big = make_icon(1, 1, 1, 1, 32) + std::string(4, '\0');
    // 60000 entries of 16 bytes would put the picture 960006 bytes into a buffer of 66, so the
    // count has to be held against the data size before it is used.
    put16(big, 4, 60000);
    EXPECT_NE(decode_mem(big).result, 0);
}

TEST(BmpCodec, WritesEveryPixelFormat)
{
    const uint32_t px[6] = {0xFF0000FFu, 0x01FF0000u, 0x8000FF00u, 0x00FFFFFFu, 0xFF000000u, 0x40102030u};
    struct Case {
        int format;
        int bits;
        // The pixels start after 14 + 40 bytes of headers; an offset of 70 adds 16 bytes, the
        // space of four 32-bit masks.
        uint32_t offset;
    } cases[] = {{0, 16, 54}, {1, 16, 70}, {2, 16, 70}, {3, 16, 70}, {4, 16, 70}, {5, 24, 54}, {6, 32, 54}};
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(1024);
        CIMAGE_SAVE_PARAM p;
        img_save_param_init(&p, nullptr, 32, nullptr);
        p.pixel_format = c.format;
        p.mem_flag = 1;
        p.mem_target = buf.data();
        p.mem_capacity = uint32_t(buf.size());
        ASSERT_EQ(img_save(px, 3, 2, &p), 0) << c.format;
        std::string file(reinterpret_cast<char*>(buf.data()), size_t(p.written_size));
        // Rows are padded to 4 bytes: three pixels of 24 bits take 9 bytes and are stored in 12,
        // those of 16 bits take 6 and are stored in 8.
        uint32_t stride = (3 * uint32_t(c.bits) / 8 + 3) & ~3u;
        EXPECT_EQ(file.size(), c.offset + stride * 2) << c.format;
        Decoded d = decode_mem(file);
        ASSERT_EQ(d.result, 0) << c.format;
        EXPECT_EQ(d.info.bits, c.bits);
        // Format 6 is the only one that has to come back exactly, alpha included.
        if (c.format == 6) {
            EXPECT_EQ(d.px, std::vector<uint32_t>(px, px + 6));
        } else {
            for (int i = 0; i < 6; ++i) {
                uint32_t want = px[i], got = d.px[i];
                // Only the three colour channels are compared. A tolerance of 17 is one step of a
                // channel kept in four bits (255 / 15), wide enough for the formats with fewer
                // bits.
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(int((got >> (8 * ch)) & 0xFF), int((want >> (8 * ch)) & 0xFF), 17) << c.format << " px " << i;
            }
        }
        if (c.format == 1) {
            // A = 1 sets bit 15: the second pixel of the top row, stored in the last row.
            uint16_t v = uint16_t(uint8_t(file[70 + 8 + 2]) | (uint8_t(file[70 + 8 + 3]) << 8));
            EXPECT_TRUE(v & 0x8000);
            // One bit of alpha can only say nothing or full: the source alpha 1 comes back as 255
            // and the source alpha 0 as 0.
            EXPECT_EQ(d.px[1] >> 24, 255u);
            EXPECT_EQ(d.px[3] >> 24, 0u);
        }
    }
}

TEST(BmpCodec, WritingFailures)
{
    const uint32_t px[4] = {};
    CIMAGE_SAVE_PARAM p;
    img_save_param_init(&p, nullptr, 32, nullptr);
    p.mem_flag = 1;
    std::vector<uint8_t> buf(64);
    p.mem_target = buf.data();
    p.mem_capacity = 64;
    EXPECT_NE(img_save(px, 2, 2, &p), 0);  // 54 + 16 bytes do not fit 64
    // 54 + 16 = 70 is the exact size of the file, so a capacity with no byte to spare must be
    // accepted.
    p.mem_capacity = 70 + 0;
    buf.resize(70);
    // Resizing may move the buffer, so the target pointer has to be taken again.
    p.mem_target = buf.data();
    EXPECT_EQ(img_save(px, 2, 2, &p), 0);
    // One past the highest format written above. The same parameters have just saved successfully,
    // so the format alone causes the refusal.
    p.pixel_format = 7;
    EXPECT_NE(img_save(px, 2, 2, &p), 0);
}

TEST(BmpCodec, WritesFilesCreatingFolders)
{
    testsupport::TempDir dir;
    const uint32_t px[2] = {0xFF112233u, 0x80445566u};
    std::u16string path = u16(dir.file("sub/deeper/out.bmp"));
    CIMAGE_SAVE_PARAM p;
    ASSERT_EQ(img_save_param_init(&p, path.c_str(), 32, nullptr), 0);
    ASSERT_EQ(img_save(px, 2, 1, &p), 0);
    Decoded d = decode_file(dir.file("sub/deeper/out.bmp"));
    ASSERT_EQ(d.result, 0);
    // The parameters are left at their defaults, and the alpha of 0x80 survives the round trip.
    EXPECT_EQ(d.px, std::vector<uint32_t>(px, px + 2));
    // Saving a smaller picture over it leaves no stale tail.
    ASSERT_EQ(img_save(px, 1, 1, &p), 0);
    // 54 + 4 bytes for one pixel; the two-pixel file that was there before had 62.
    EXPECT_EQ(testsupport::read_file(dir.file("sub/deeper/out.bmp")).size(), 58u);
}

// A picture of many rows and an odd width is written in pieces of whole rows, 24-bit rows four pixels at a
// time: every pixel and the rows' padding come out as written one by one.
TEST(BmpCodec, LargePicturesWriteEveryRow)
{
    testsupport::TempDir dir;
    // 1001 leaves one pixel over after groups of four, and its 3003 bytes per 24-bit row need one
    // byte of padding, so both row endings are exercised.
    const int w = 1001, h = 300;
    std::vector<uint32_t> px(size_t(w) * h);
    uint32_t seed = 7;
    // The unsigned arithmetic wraps, giving a fixed sequence with no visible pattern, so a shifted
    // or repeated row cannot pass unnoticed.
    for (uint32_t& v : px) v = seed = seed * 1664525u + 1013904223u;
    for (int format : {5, 6}) {
        SCOPED_TRACE(format);
        std::u16string path = u16(dir.file("big.bmp"));
        CIMAGE_SAVE_PARAM p;
        ASSERT_EQ(img_save_param_init(&p, path.c_str(), 32, nullptr), 0);
        p.pixel_format = format;
        ASSERT_EQ(img_save(px.data(), w, h, &p), 0);
        const std::string file = testsupport::read_file(dir.file("big.bmp"));
        const size_t stride = format == 5 ? (size_t(w) * 3 + 3) & ~size_t(3) : size_t(w) * 4;
        ASSERT_EQ(file.size(), 54 + stride * h);
        // Looks at the padding of the first stored row, which here is the single byte at 3003.
        for (size_t k = size_t(w) * 3; format == 5 && k < stride; ++k) EXPECT_EQ(file[54 + k], 0) << "padding";
        Decoded d = decode_file(dir.file("big.bmp"));
        ASSERT_EQ(d.result, 0);
        // A 24-bit file stores no alpha, so the top byte is left out of the comparison for format
        // 5 only.
        const uint32_t mask = format == 5 ? 0x00FFFFFFu : 0xFFFFFFFFu;
        // ASSERT ends the test at the first wrong pixel; with 300300 of them, going on could flood
        // the output.
        for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(d.px[i] & mask, px[i] & mask) << i;
    }
}
