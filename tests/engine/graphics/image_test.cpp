/*
 * Checks the parts of the image front end that do not belong to one codec: filling save records,
 * refusing bad requests, padded decoding, row conversions and the picture size cap. Decodes are
 * compared with a second route to the same pixels, either a packed decode rearranged by the test
 * or a formula applied pixel by pixel. Buffers are often prefilled with a marker value, so a
 * missing or stray write becomes visible. Bitmaps come from the test data directory or are put
 * together in memory.
 */
#include "engine/graphics/image.h"
#include "tests/engine/graphics/image_test_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imgtest;

TEST(ImageFrontEnd, SaveParamInit)
{
    CIMAGE_SAVE_PARAM p;
    // Without a record to copy, a depth of 16 is refused, 24 selects pixel format 5 and 32 selects
    // 6. The later call with a record passes 16 and succeeds, with the pixel format taken from the
    // record.
    EXPECT_EQ(img_save_param_init(&p, u"a\\b.bmp", 16, nullptr), 1);
    ASSERT_EQ(img_save_param_init(&p, u"a\\b.bmp", 24, nullptr), 0);
    EXPECT_EQ(p.save_format, IMG_FORMAT_BMP);
    EXPECT_EQ(p.pixel_format, 5);
    EXPECT_EQ(std::u16string(p.path), u"a\\b.bmp");
    ASSERT_EQ(img_save_param_init(&p, nullptr, 32, nullptr), 0);
    EXPECT_EQ(p.pixel_format, 6);

    CIMAGE_SAVE_PARAM from{};
    uint8_t buf[4];
    from.mem_target = buf;
    from.mem_capacity = 4;
    from.save_format = IMG_FORMAT_JPEG;
    from.pixel_format = 2;
    from.mem_flag = 1;
    from.quality = 77;
    from.exif_src[0] = u'e';
    // A result of saving rather than a setting, so the copy must start at 0 instead of taking over
    // 99.
    from.written_size = 99;
    ASSERT_EQ(img_save_param_init(&p, u"t.jpg", 16, &from), 0);
    EXPECT_EQ(p.mem_target, buf);
    EXPECT_EQ(p.mem_capacity, 4u);
    EXPECT_EQ(p.save_format, IMG_FORMAT_JPEG);
    EXPECT_EQ(p.pixel_format, 2);
    EXPECT_EQ(p.mem_flag, 1);
    EXPECT_EQ(p.quality, 77);
    EXPECT_EQ(std::u16string(p.exif_src), u"e");
    EXPECT_EQ(p.written_size, 0);
}

TEST(ImageFrontEnd, SaveRefusesMissingTargetsAndUnknownFormats)
{
    const uint32_t px[1] = {0};
    CIMAGE_SAVE_PARAM p;
    img_save_param_init(&p, nullptr, 24, nullptr);
    EXPECT_EQ(img_save(px, 1, 1, &p), 1);  // no path, no memory flag
    img_save_param_init(&p, u"x.bmp", 24, nullptr);
    // A path is given this time, which leaves the format as the reason to refuse.
    p.save_format = 2;
    EXPECT_EQ(img_save(px, 1, 1, &p), 1);
}

TEST(ImageFrontEnd, NothingOpen)
{
    CIMAGE img;
    img_init(&img, 1);
    EXPECT_EQ(img_get_info(&img), nullptr);
    EXPECT_EQ(img_pixel_count(&img), 0);
    uint32_t out[4] = {};
    EXPECT_EQ(img_decode(&img, out), 1);
    EXPECT_EQ(img_decode_padded(&img, out, 2, 2, 0), 1);
    EXPECT_EQ(img_open(&img, nullptr, "not a picture at all, nothing here......................", 0, 56), 1);
    // A failed open must leave no codec behind, and img_close is still called on the object
    // afterwards.
    EXPECT_EQ(img.format, IMG_FORMAT_NONE);
    EXPECT_EQ(img.bmp, nullptr);
    EXPECT_EQ(img.jpeg, nullptr);
    EXPECT_EQ(img.jab, nullptr);
    img_close(&img);
}

TEST(ImageFrontEnd, PaddedDecodeMatchesPackedForEveryPath)
{
    // 24-bit bottom-up (the codec's own padded path), 8-bit (the fallback) and 32-bit top-down (fallback).
    for (const char* name : {"rgb24.bmp", "pal8.bmp", "pal8topdown.bmp", "rgb32.bmp"}) {
        std::string bytes = testsupport::read_file(testsupport::testdata_dir() + "/bmpsuite/" + name);
        CIMAGE img;
        img_init(&img, 0);
        ASSERT_EQ(img_open(&img, nullptr, bytes.data(), 0, bytes.size()), 0) << name;
        // Three extra columns and two extra rows, prefilled with 0xDEADBEEF, show whether the
        // padding is really written as zero.
        const int w = img.info.width, h = img.info.height, pitch = w + 3, rows = h + 2;
        std::vector<uint32_t> packed(size_t(w) * h), padded(size_t(pitch) * rows, 0xDEADBEEFu);
        ASSERT_EQ(img_decode(&img, packed.data()), 0);
        ASSERT_EQ(img_decode_padded(&img, padded.data(), pitch, rows, 1), 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < pitch; ++x) {
                uint32_t got = padded[size_t(y) * pitch + x];
                uint32_t want = 0;
                if (x < w && y < h) {
                    uint32_t v = packed[size_t(y) * w + x];
                    // Only the padded decode exchanges red and blue, so the packed pixel is
                    // exchanged here before the comparison.
                    want = (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16);
                }
                ASSERT_EQ(got, want) << name << " at " << x << "," << y;
            }
        img_close(&img);
    }
}

TEST(ImageFrontEnd, CorruptHeadersNeverReachOutsideTheData)
{
    // Every byte of the headers of a few pictures set to a handful of hostile values, decoded from an
    // exact-size heap copy: either a failure or a whole picture.
    std::vector<std::string> pictures;
    for (const char* name : {"pal4rle.bmp", "pal8rle.bmp", "rgb16-565.bmp", "pal1.bmp"})
        pictures.push_back(testsupport::read_file(testsupport::testdata_dir() + "/bmpsuite/" + name));
    std::string ico(6 + 16 + 40 + 64, '\0');
    ico[2] = 1, ico[4] = 1, ico[6] = 4, ico[7] = 4, ico[22] = 40, ico[26] = 1, ico[28] = 32;
    pictures.push_back(ico);
    for (const std::string& pic : pictures) {
        // With a 14-byte file header and a 40-byte info header, 80 bytes reach 26 bytes into what
        // follows. Each attempt alters a fresh copy, so one byte at a time is wrong.
        for (size_t at = 0; at < 80 && at < pic.size(); ++at) {
            // In the top byte of a little-endian field, 0x80 and 0xFF turn a signed size negative,
            // while 0x00 can clear a size or a count.
            for (uint8_t v : {0x00, 0x80, 0xFF}) {
                std::string bad = pic;
                bad[at] = char(v);
                Decoded d = decode_mem(bad);
                if (d.result == 0) {
                    ASSERT_EQ(d.px.size(), size_t(d.info.width) * d.info.height);
                }
            }
        }
    }
}

// The codecs' row conversions against the pixel formulas, at widths that leave every tail length.
TEST(ImageFrontEnd, RowConversionsGiveThePixelFormulas)
{
    uint32_t seed = 99;
    auto next = [&] { return uint8_t((seed = seed * 1664525u + 1013904223u) >> 24); };
    auto swapped = [](uint32_t v, int swap) { return swap ? (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16) : v; };
    for (int n = 0; n <= 40; ++n) {
        // Four bytes per pixel serve the 32-bit copy; the checks of the 24-bit conversion use the
        // first 3n bytes and those of the alpha call the first n. The spare byte keeps the vector
        // non-empty at width 0.
        std::vector<uint8_t> src(size_t(n) * 4 + 1);
        for (uint8_t& b : src) b = next();
        for (int swap = 0; swap <= 1; ++swap) {
            // The spare last element catches a store past n. At n = 0 it is the sole element and
            // must stay unchanged.
            std::vector<uint32_t> out(size_t(n) + 1, 0xDEADBEEFu);
            img_row_bgr_to_bgra(out.data(), src.data(), n, swap);
            for (int x = 0; x < n; ++x) {
                const uint8_t* s = src.data() + 3 * x;
                ASSERT_EQ(out[size_t(x)], swapped(s[0] | (s[1] << 8) | (uint32_t(s[2]) << 16) | 0xFF000000u, swap)) << n;
            }
            EXPECT_EQ(out[size_t(n)], 0xDEADBEEFu);
            img_row_copy32(out.data(), src.data(), n, swap);
            for (int x = 0; x < n; ++x) {
                uint32_t v;
                std::memcpy(&v, src.data() + 4 * x, 4);
                ASSERT_EQ(out[size_t(x)], swapped(v, swap)) << n;
            }
            EXPECT_EQ(out[size_t(n)], 0xDEADBEEFu);
        }
        std::vector<uint32_t> px(size_t(n) + 1, 0x12345678u);
        img_row_set_alpha(px.data(), src.data(), n);
        // Only the top byte changes: alpha 0xAB turns 0x12345678 into 0xAB345678.
        for (int x = 0; x < n; ++x) ASSERT_EQ(px[size_t(x)], 0x00345678u | (uint32_t(src[size_t(x)]) << 24)) << n;
        EXPECT_EQ(px[size_t(n)], 0x12345678u);
    }
}

TEST(ImageFrontEnd, PictureSizeCapAdmitsLargeGamePicturesOnly)
{
    // 8-bit run-length headers with a 256-entry palette and only an end-of-picture code: opening reads the
    // header, so the size check decides.
    const std::string palette(1024, '\0'), rows("\x00\x01", 2);
    // The cap admits 16384 * 16384 = 268435456 pixels; one more column or row adds 16384 and is
    // refused. 32767 * 32767 = 1073676289 still fits a signed 32-bit value, so that refusal does
    // not rest on overflow.
    struct Case {
        int w, h, result;
    } cases[] = {{8193, 8192, 0},     // above the former cap
                 {16384, 16384, 0},   // the cap itself
                 {16385, 16384, 1},   // just over it
                 {16384, 16385, 1},
                 {32767, 32767, 1}};
    for (const Case& c : cases) {
        CIMAGE img;
        img_init(&img, 0);
        const std::string bmp = make_bmp(c.w, c.h, 8, 1, palette, rows);
        EXPECT_EQ(img_open(&img, nullptr, bmp.data(), 0, bmp.size()), c.result) << c.w << "x" << c.h;
        // A refused open must also report a count of 0, not the size read from the header.
        EXPECT_EQ(img_pixel_count(&img), c.result == 0 ? int64_t(c.w) * c.h : 0);
        img_close(&img);
    }
}
