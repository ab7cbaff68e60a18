/*
 * Exercises JPEG saving and decoding through the image front end, in memory, from files and into
 * padded buffers. Streams come from the front end's own encoder or from the JPEG library. They are
 * decoded and compared with the source pixels within a tolerance, or exactly with a decode made by
 * calling the library directly. Tests that hold a CIMAGE take it through img_init, img_open, the
 * decode calls and img_close in that order. Cut, altered and oversized streams are decoded too,
 * and a failed file write has to leave the target as it was.
 */
#include "engine/graphics/image.h"
#include "tests/engine/graphics/image_test_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace imgtest;

namespace {

// Red rises with x and green with y while blue stays 0x40, so swapped channels or axes show. The
// ramp ends short of 255: at width 40 the last column gives 39 * 255 / 40 = 248.
std::vector<uint32_t> gradient(int w, int h)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = 0xFF000000u | uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | 0x40;
    return px;
}

// A fatal assertion returns from this helper only, so the calling test carries on after a
// mismatch. The size check comes first because the loop indexes got by the length of want.
void expect_near_pixels(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got, int tolerance)
{
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i)
        for (int ch = 0; ch < 4; ++ch)
            ASSERT_NEAR(channel(got[i], ch), channel(want[i], ch), tolerance) << "pixel " << i << " channel " << ch;
}

}  // namespace

TEST(JpegCodec, RgbRoundTripAndWrittenSizes)
{
    std::vector<uint32_t> px = gradient(40, 24);
    std::string a = save_jpeg_mem(px, 40, 24, 1, 95);
    ASSERT_FALSE(a.empty());
    Decoded d = decode_mem(a);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.info.format, IMG_FORMAT_JPEG);
    EXPECT_STREQ(d.info.format_name, "JPEG");
    EXPECT_STREQ(d.info.coding, "JPEG");
    EXPECT_STREQ(d.info.color_desc, "8:8:8 YCbCr (24 bit)");
    EXPECT_EQ(d.info.bits, 24);
    expect_near_pixels(px, d.px, 12);

    // A second, different picture reports its own size.
    std::string b = save_jpeg_mem(std::vector<uint32_t>(16, 0xFF808080u), 4, 4, 1, 50);
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a.size(), b.size());
    EXPECT_EQ(decode_mem(b).result, 0);

    // Noise at full quality: a stream larger than the encoder's first output block.
    std::vector<uint32_t> noise(256 * 256);
    uint32_t seed = 1;
    // Shifting out the low 8 bits drops the generator's weakest bits and leaves 24 bits of colour.
    // The fixed seed gives the same noise on each run.
    for (uint32_t& v : noise) v = 0xFF000000u | ((seed = seed * 1103515245u + 12345u) >> 8);
    std::string big = save_jpeg_mem(noise, 256, 256, 1, 100);
    EXPECT_GT(big.size(), 65536u);
    Decoded n = decode_mem(big);
    ASSERT_EQ(n.result, 0);
    EXPECT_EQ(n.info.width, 256);
}

TEST(JpegCodec, GreyAndCmykModes)
{
    // Grey: pure green becomes (151 * 255) >> 8 = 150.
    std::string grey = save_jpeg_mem(std::vector<uint32_t>(64, 0xFF00FF00u), 8, 8, 0, 100);
    Decoded g = decode_mem(grey);
    ASSERT_EQ(g.result, 0);
    EXPECT_STREQ(g.info.color_desc, "Gray (256 colors)");
    for (uint32_t v : g.px) {
        EXPECT_NEAR(int(v & 0xFF), 150, 1);
        EXPECT_EQ(v >> 24, 255u);
    }

    // CMYK: the colours come back.
    std::vector<uint32_t> px;
    // Each colour fills 64 pixels, a band of 8 x 8. The four bands stack to the 8 x 32 picture,
    // and no block of a full-resolution component mixes two colours.
    for (uint32_t c : {0xFFFF0000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF2080C0u}) px.insert(px.end(), 64, c);
    std::string cmyk = save_jpeg_mem(px, 8, 32, 2, 100);
    Decoded c = decode_mem(cmyk);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(c.info.color_model, IMG_MODEL_CMYK);
    EXPECT_EQ(c.info.bits, 32);
    expect_near_pixels(px, c.px, 6);

    // The same picture with mode 3 instead of 2: a refused mode must yield no stream.
    EXPECT_TRUE(save_jpeg_mem(px, 8, 32, 3).empty());
}

TEST(JpegCodec, DecodesLibraryMadeCmykAndProgressiveGrey)
{
    std::vector<uint8_t> samples;
    // These samples are inverted, 255 meaning no ink. The second one, 0, is full magenta, so green
    // decodes to 0 while red and blue stay at 255.
    for (int i = 0; i < 64; ++i) samples.insert(samples.end(), {255, 0, 255, 255});
    Decoded c = decode_mem(raw_jpeg(8, 8, 4, JCS_CMYK, samples));
    ASSERT_EQ(c.result, 0);
    EXPECT_STREQ(c.info.color_desc, "8:8:8:8 CMYK (32 bit)");
    EXPECT_NEAR(channel(c.px[0], 2), 255, 2);
    EXPECT_NEAR(channel(c.px[0], 1), 0, 2);
    EXPECT_NEAR(channel(c.px[0], 0), 255, 2);

    std::vector<uint8_t> ramp(32 * 16);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i % 32 * 8);
    Decoded p = decode_mem(raw_jpeg(32, 16, 1, JCS_GRAYSCALE, ramp, true));
    ASSERT_EQ(p.result, 0);
    EXPECT_STREQ(p.info.coding, "Progressive JPEG");
    EXPECT_STREQ(p.info.color_desc, "Gray (256 colors)");
    EXPECT_EQ(p.info.pixel_format, 0);
    for (size_t i = 0; i < p.px.size(); ++i) {
        uint32_t v = p.px[i];
        EXPECT_EQ(v >> 24, 255u);
        EXPECT_EQ(channel(v, 0), channel(v, 1));
        EXPECT_EQ(channel(v, 1), channel(v, 2));
        ASSERT_NEAR(channel(v, 0), ramp[i], 4) << i;
    }
}

TEST(JpegCodec, PaddedDecodeSwapsAndZeroFills)
{
    std::string blue = save_jpeg_mem(std::vector<uint32_t>(6, 0xFF0000FFu), 3, 2, 1, 100);
    CIMAGE img;
    img_init(&img, 0);
    ASSERT_EQ(img_open(&img, nullptr, blue.data(), 0, blue.size()), 0);
    // Pitch 3 equals the width and pads only the two extra rows; pitch 5 pads columns as well.
    // Both decodes use one open image, so the first must leave it reusable.
    for (int pitch : {3, 5}) {
        std::vector<uint32_t> out(size_t(pitch) * 4, 0xDEADBEEFu);
        ASSERT_EQ(img_decode_padded(&img, out.data(), pitch, 4, 1), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < pitch; ++x) {
                uint32_t v = out[size_t(y) * pitch + x];
                if (y < 2 && x < 3) {
                    EXPECT_GE(channel(v, 2), 250) << pitch;  // blue now in byte 2
                    EXPECT_LE(channel(v, 0), 5) << pitch;
                } else {
                    EXPECT_EQ(v, 0u) << pitch << " " << x << "," << y;
                }
            }
    }
    // Two columns cannot hold a picture 3 wide, and the call has to refuse rather than crop.
    std::vector<uint32_t> small(4);
    EXPECT_NE(img_decode_padded(&img, small.data(), 2, 2, 0), 0);
    img_close(&img);
}

TEST(JpegCodec, ReadsFromAFileAtAnOffset)
{
    testsupport::TempDir dir;
    std::vector<uint32_t> px = gradient(16, 8);
    std::string jpg = save_jpeg_mem(px, 16, 8, 1, 90);
    ASSERT_TRUE(testsupport::write_file(dir.file("pack.bin"), std::string(100, 'x') + jpg + std::string(50, 'y')));
    Decoded d = decode_file(dir.file("pack.bin"), 100);
    ASSERT_EQ(d.result, 0);
    expect_near_pixels(px, d.px, 24);
    // One byte early, the data starts with an x instead of the JPEG start marker.
    EXPECT_NE(decode_file(dir.file("pack.bin"), 99).result, 0);
    EXPECT_NE(decode_file(dir.file("missing.jpg")).result, 0);
}

TEST(JpegCodec, TruncatedAndCorruptStreamsFailWithoutHarm)
{
    std::string jpg = save_jpeg_mem(gradient(48, 32), 48, 32, 1, 80);
    ASSERT_FALSE(jpg.empty());
    // Steps of 7 cover the first 700 bytes closely, steps of 61 the rest. The bound drops at least
    // three bytes, so each cut loses something before the two-byte end marker.
    for (size_t n = 0; n + 2 < jpg.size(); n += (n < 700 ? 7 : 61)) {
        std::string cut = jpg.substr(0, n);
        EXPECT_NE(decode_mem(cut).result, 0) << "cut to " << n;
    }
    // Flipped bytes anywhere: either a failure or a complete picture, never a crash.
    for (size_t at = 2; at < jpg.size(); at += 13) {
        std::string bad = jpg;
        bad[at] = char(bad[at] ^ 0x5A);
        Decoded d = decode_mem(bad);
        if (d.result == 0) {
            EXPECT_EQ(d.px.size(), size_t(d.info.width) * d.info.height);
        }
    }
    // A header announcing a picture far above the limits.
    std::string huge = jpg;
    // In the frame header the two marker bytes are followed by a two-byte length and one byte of
    // precision. Height is therefore at offset 5 and width at 7, high byte first; both become
    // 0x7FFF = 32767.
    size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = char(0x7F), huge[sof + 6] = char(0xFF), huge[sof + 7] = char(0x7F), huge[sof + 8] = char(0xFF);
    EXPECT_NE(decode_mem(huge).result, 0);
}

namespace {

// The library's own decode with its default output (grey, RGB or CMYK samples), converted pixel by pixel:
// the pixels the front end must give.
std::vector<uint32_t> reference_decode(const std::string& bytes, int* w, int* h)
{
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, so only streams known to be sound
    // may be passed in. It has to be set before jpeg_create_decompress, which can already report
    // errors.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    *w = int(c.output_width), *h = int(c.output_height);
    // jpeg_start_decompress fills in the output size and component count, so the row buffer is
    // sized only after it.
    const int comp = c.output_components;
    std::vector<uint8_t> row(size_t(*w) * comp);
    std::vector<uint32_t> px;
    while (c.output_scanline < c.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&c, &r, 1);
        for (int x = 0; x < *w; ++x) {
            const uint8_t* s = row.data() + size_t(x) * comp;
            if (comp == 1) {
                px.push_back(s[0] * 0x010101u | 0xFF000000u);
            } else if (comp == 3) {
                px.push_back(s[2] | (s[1] << 8) | (uint32_t(s[0]) << 16) | 0xFF000000u);
            } else {
                uint32_t k = s[3];
                // Rounding matters because the results are compared exactly: with s = 128 and k =
                // 200 this gives 200 - 25400 / 255 = 101, while 128 * 200 / 255 would give 100.
                uint32_t r8 = k - (255 - s[0]) * k / 255, g8 = k - (255 - s[1]) * k / 255, b8 = k - (255 - s[2]) * k / 255;
                px.push_back(b8 | (g8 << 8) | (r8 << 16) | 0xFF000000u);
            }
        }
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return px;
}

std::vector<uint8_t> noise_samples(size_t n, uint32_t seed)
{
    std::vector<uint8_t> s(n);
    for (uint8_t& v : s) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 20);
    return s;
}

}  // namespace

// Rows written by the library straight into the picture give exactly the pixels of a plain decode
// converted pixel by pixel, packed and into a wider buffer, with and without the R/B exchange.
TEST(JpegCodec, DirectRowsMatchAPlainDecode)
{
    // Neither side is a multiple of 8: 37 leaves 5 columns and 23 leaves 7 rows in the last
    // blocks.
    std::vector<uint32_t> noise(37 * 23);
    uint32_t seed = 7;
    for (uint32_t& v : noise) v = 0xFF000000u | ((seed = seed * 1103515245u + 12345u) >> 8);
    const std::string streams[] = {
        save_jpeg_mem(noise, 37, 23, 1, 90),                                     // YCbCr 4:2:0, partial blocks
        save_jpeg_mem(noise, 37, 23, 0, 90),                                     // grey
        save_jpeg_mem(noise, 37, 23, 2, 90),                                     // CMYK
        raw_jpeg(19, 9, 3, JCS_RGB, noise_samples(19 * 9 * 3, 3), true, 85),    // progressive YCbCr
        raw_jpeg(16, 8, 4, JCS_CMYK, noise_samples(16 * 8 * 4, 5), false, 70),  // library-made CMYK
    };
    for (size_t k = 0; k < std::size(streams); ++k) {
        int w = 0, h = 0;
        std::vector<uint32_t> want = reference_decode(streams[k], &w, &h);
        Decoded d = decode_mem(streams[k]);
        ASSERT_EQ(d.result, 0) << k;
        // No tolerance here: both sides decode the same stream, so JPEG loss is the same in each
        // and a difference points to the conversion or the decode settings.
        ASSERT_EQ(d.px, want) << k;

        CIMAGE img;
        img_init(&img, 0);
        ASSERT_EQ(img_open(&img, nullptr, streams[k].data(), 0, streams[k].size()), 0);
        const int pitch = w + 5, rows = h + 1;
        std::vector<uint32_t> padded(size_t(pitch) * rows, 0xDEADBEEFu);
        ASSERT_EQ(img_decode_padded(&img, padded.data(), pitch, rows, 1), 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < pitch; ++x) {
                uint32_t expect = 0;
                if (x < w && y < h) {
                    uint32_t v = want[size_t(y) * w + x];
                    // Alpha and green stay in place while bytes 0 and 2 trade places: 0xFF204080
                    // becomes 0xFF804020.
                    expect = (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16);
                }
                ASSERT_EQ(padded[size_t(y) * pitch + x], expect) << k << " at " << x << "," << y;
            }
        img_close(&img);
    }
}

// A file target is written whole or not at all: on a full disk the old file keeps its bytes and a new name
// gets no file (no empty picture is left behind).
TEST(JpegCodec, AWriteThatFailsLeavesTheOldFileOrNone)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::write_file(dir.file("old.jpg"), "old picture"));
    const std::vector<uint32_t> px = gradient(64, 48);
    auto save = [&](const std::string& path) {
        const std::u16string wide(path.begin(), path.end());
        CIMAGE_SAVE_PARAM p;
        img_save_param_init(&p, wide.c_str(), 24, nullptr);
        p.save_format = IMG_FORMAT_JPEG;
        p.pixel_format = 1;
        p.quality = 100;
        return img_save(px.data(), 64, 48, &p);
    };
    {
        // The limit lasts until the end of this block and must be gone before the final save. 64
        // bytes is less than a JPEG's headers and tables need, so both saves run into it.
        testsupport::FileSizeLimit full(64);
        EXPECT_EQ(save(dir.file("old.jpg")), 1);
        EXPECT_EQ(save(dir.file("new.jpg")), 1);
    }
    EXPECT_EQ(testsupport::read_file(dir.file("old.jpg")), "old picture");
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.jpg")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.jpg.tmp")));
    // With the limit lifted the same call succeeds, so the failures above came from the limit and
    // left nothing that blocks a retry.
    ASSERT_EQ(save(dir.file("new.jpg")), 0);
    EXPECT_EQ(decode_file(dir.file("new.jpg")).result, 0);
}
