// ThreadSanitizer: the alpha plane is decoded by several threads.
#include "engine/base/block.h"
#include "engine/graphics/image.h"
#include "engine/graphics/image_jab.h"
#include "tests/engine/graphics/image_test_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace imgtest;

namespace {

// Compresses the plane at level 9 into a buffer of the codec's bound size, then trims it to the
// returned count. A negative return gives an empty string instead of leftover buffer bytes.
std::string block_of(const std::vector<uint8_t>& plane)
{
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    std::string out(blk_compress_bound(plane.size()), '\0');
    int n = blk_compress(&codec, out.data(), out.size(), plane.data(), plane.size(), 9);
    out.resize(n < 0 ? 0 : size_t(n));
    return out;
}

// Lays out a JAB by hand: a 64-byte header, the JPEG, then the alpha block. Width and height sit
// at 8 and 12, the two stream lengths at 32 and 36, and bytes 16 to 31 and 40 to 63 stay zero.
// Nothing is checked against the streams, so tests can pair a header with contents that disagree.
std::string make_jab(int w, int h, const std::string& jpeg, const std::string& alpha)
{
    std::string f(64, '\0');
    // The explicit length keeps the zero byte. Three characters replacing four would leave a
    // 63-byte header, and the JPEG would start one byte early.
    f.replace(0, 4, std::string("JAB\0", 4));
    put32(f, 4, JAB_VERSION);
    put32(f, 8, uint32_t(w));
    put32(f, 12, uint32_t(h));
    put32(f, 32, uint32_t(jpeg.size()));
    put32(f, 36, uint32_t(alpha.size()));
    return f + jpeg + alpha;
}

// Values wrap modulo 256: index 36 gives 252 and index 37 gives 3. In a plane 640 wide,
// neighbouring rows differ by 640 * 7 mod 256 = 128, so a shift by one row is noticed.
std::vector<uint8_t> ramp_alpha(int w, int h)
{
    std::vector<uint8_t> a(size_t(w) * h);
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i * 7);
    return a;
}

// Writes a JPEG and a bitmap of the given depth to files and builds a JAB from them.
struct Built {
    int result = 1;
    std::string jab;
    std::vector<uint32_t> alpha_px;
};

Built build(const testsupport::TempDir& dir, int jw, int jh, int bw, int bh, int bits)
{
    Built b;
    std::string jpg = save_jpeg_mem(std::vector<uint32_t>(size_t(jw) * jh, 0xFF204080u), jw, jh, 1, 95);
    testsupport::write_file(dir.file("c.jpg"), jpg);
    b.alpha_px.resize(size_t(bw) * bh);
    // The alpha wraps modulo 256, so pixel 24 gets 264 - 256 = 8. The colour 0x123456 differs from
    // the JPEG's 0x204080, which shows which source the decoded colour came from.
    for (size_t i = 0; i < b.alpha_px.size(); ++i) b.alpha_px[i] = uint32_t(i * 11 % 256) << 24 | 0x123456;
    std::u16string bmp_path = u16(dir.file("a.bmp")), jab_path = u16(dir.file("sub/out.jab"));
    CIMAGE_SAVE_PARAM p;
    img_save_param_init(&p, bmp_path.c_str(), bits, nullptr);
    img_save(b.alpha_px.data(), bw, bh, &p);

    std::u16string c = u16(dir.file("c.jpg"));
    // Zeroed first because the loops below copy the path characters without a terminator.
    CIMAGE_SAVE_PARAM j{};
    for (size_t i = 0; i < c.size(); ++i) j.jab_color_src[i] = c[i];
    for (size_t i = 0; i < bmp_path.size(); ++i) j.jab_alpha_src[i] = bmp_path[i];
    for (size_t i = 0; i < jab_path.size(); ++i) j.path[i] = jab_path[i];
    j.save_format = IMG_FORMAT_JAB;
    // Through the record copy, as callers that pass their own record do.
    CIMAGE_SAVE_PARAM q;
    img_save_param_init(&q, jab_path.c_str(), 32, &j);
    // No pixels are passed: for this format the input comes from the two source paths in the
    // record.
    b.result = img_save(nullptr, 0, 0, &q);
    b.jab = testsupport::read_file(dir.file("sub/out.jab"));
    return b;
}

}  // namespace

TEST(JabFormat, BuildsFromJpegAndThirtyTwoBitAlpha)
{
    testsupport::TempDir dir;
    Built b = build(dir, 9, 5, 9, 5, 32);
    ASSERT_EQ(b.result, 0);
    // substr throws when its start lies past the end, so a short result has to stop the test here.
    ASSERT_GT(b.jab.size(), 64u);
    EXPECT_EQ(b.jab.substr(0, 4), std::string("JAB\0", 4));
    EXPECT_EQ(b.jab.substr(16, 16), std::string(16, '\0'));
    EXPECT_EQ(b.jab.substr(40, 24), std::string(24, '\0'));
    EXPECT_EQ(uint8_t(b.jab[8]), 9);
    EXPECT_EQ(uint8_t(b.jab[12]), 5);

    Decoded d = decode_mem(b.jab);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.info.format, IMG_FORMAT_JAB);
    EXPECT_STREQ(d.info.format_name, "JPEG and BMP");
    EXPECT_STREQ(d.info.ext_filter, "*.jab");
    EXPECT_EQ(d.info.has_alpha, 1);
    for (size_t i = 0; i < d.px.size(); ++i) {
        EXPECT_EQ(d.px[i] >> 24, b.alpha_px[i] >> 24) << i;  // row for row, top row first
        // Blue is 128 in the JPEG and 86 in the bitmap; a tolerance of 6 allows for JPEG loss but
        // not for the wrong source.
        EXPECT_NEAR(channel(d.px[i], 0), 0x80, 6);
    }
    Decoded f = decode_file(dir.file("sub/out.jab"));
    ASSERT_EQ(f.result, 0);
    EXPECT_EQ(f.px, d.px);
}

TEST(JabFormat, TwentyFourBitAlphaIsOpaqueAndMismatchesAreRefused)
{
    testsupport::TempDir dir;
    // The source pixels carry varied alpha, but a 24-bit bitmap has no room for it.
    Built b = build(dir, 4, 3, 4, 3, 24);
    ASSERT_EQ(b.result, 0);
    Decoded d = decode_mem(b.jab);
    ASSERT_EQ(d.result, 0);
    for (uint32_t v : d.px) EXPECT_EQ(v >> 24, 255u);

    // A colour stream and an alpha bitmap of different sizes make no JAB.
    EXPECT_NE(build(dir, 4, 3, 5, 3, 32).result, 0);
    CIMAGE_SAVE_PARAM p{};
    p.save_format = IMG_FORMAT_JAB;
    p.path[0] = u'x';
    EXPECT_NE(img_save(nullptr, 0, 0, &p), 0);  // no sources
}

TEST(JabFormat, ShortAlphaBlockDecodesOpaque)
{
    std::string jpg = save_jpeg_mem(std::vector<uint32_t>(12, 0xFF000000u), 4, 3, 1);
    std::vector<uint8_t> plane = ramp_alpha(4, 3);
    std::string good = make_jab(4, 3, jpg, block_of(plane));
    Decoded d = decode_mem(good);
    ASSERT_EQ(d.result, 0);
    for (size_t i = 0; i < d.px.size(); ++i) EXPECT_EQ(d.px[i] >> 24, plane[i]);

    // One byte short of and one byte past the 12 that a 4 x 3 picture needs. If such a plane were
    // used anyway, its fill would show as alpha 16.
    for (size_t n : {size_t(11), size_t(13)}) {
        std::vector<uint8_t> other(n, 0x10);
        Decoded s = decode_mem(make_jab(4, 3, jpg, block_of(other)));
        ASSERT_EQ(s.result, 0);
        for (uint32_t v : s.px) EXPECT_EQ(v >> 24, 255u) << n;
    }
    // Padded decode with an alpha plane and with a broken one.
    const std::string variants[2] = {good, make_jab(4, 3, jpg, "junk")};
    for (int k = 0; k < 2; ++k) {
        const std::string& bytes = variants[k];
        CIMAGE img;
        img_init(&img, 0);
        ASSERT_EQ(img_open(&img, nullptr, bytes.data(), 0, bytes.size()), 0);
        std::vector<uint32_t> out(6 * 5, 0xDEADBEEFu);
        ASSERT_EQ(img_decode_padded(&img, out.data(), 6, 5, 1), 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                uint32_t v = out[size_t(y) * 6 + x];
                if (x >= 4 || y >= 3) {
                    EXPECT_EQ(v, 0u);
                } else {
                    // The plane is packed 4 to a row while the buffer holds 6: column 1 of row 2
                    // is out[13] but plane[9], alpha 63.
                    EXPECT_EQ(v >> 24, k == 0 ? plane[size_t(y) * 4 + x] : 255u);
                }
            }
        img_close(&img);
    }
}

// A picture large enough that its alpha plane expands beside the colour decode: every row gets its own
// alpha, and a plane that does not expand leaves the picture opaque, as with small pictures.
TEST(JabFormat, LargePictureGetsEveryRowsAlpha)
{
    const int w = 640, h = 480;
    std::string jpg = save_jpeg_mem(std::vector<uint32_t>(size_t(w) * h, 0xFF204080u), w, h, 1, 90);
    std::vector<uint8_t> plane = ramp_alpha(w, h);
    Decoded d = decode_mem(make_jab(w, h, jpg, block_of(plane)));
    ASSERT_EQ(d.result, 0);
    std::vector<uint8_t> got(d.px.size());
    for (size_t i = 0; i < d.px.size(); ++i) got[i] = uint8_t(d.px[i] >> 24);
    EXPECT_EQ(got, plane);

    // A valid block, but it expands to 100 bytes where 307200 are needed.
    Decoded o = decode_mem(make_jab(w, h, jpg, block_of(std::vector<uint8_t>(100, 1))));
    ASSERT_EQ(o.result, 0);
    for (size_t i = 0; i < o.px.size(); ++i) got[i] = uint8_t(o.px[i] >> 24);
    EXPECT_EQ(got, std::vector<uint8_t>(got.size(), 255));
}

TEST(JabFormat, RefusesBadHeadersLengthsAndStreams)
{
    std::string jpg = save_jpeg_mem(std::vector<uint32_t>(12, 0xFF000000u), 4, 3, 1);
    std::string alpha = block_of(ramp_alpha(4, 3));
    std::string good = make_jab(4, 3, jpg, alpha);
    // The unmodified file has to decode, so that a refusal below can be put down to the one thing
    // changed.
    ASSERT_EQ(decode_mem(good).result, 0);

    std::string word16 = good;
    word16[16] = 1;
    std::string version = good;
    version[6] = 2;
    std::string long_jpeg = good;
    put32(long_jpeg, 32, uint32_t(jpg.size() + alpha.size() + 1));
    std::string long_alpha = good;
    // Adding the 64-byte header to this length already passes the largest signed 32-bit value, so
    // a signed sum would overflow.
    put32(long_alpha, 36, 0x7FFFFFF0u);
    std::string wrong_size = make_jab(8, 3, jpg, alpha);  // header says 8 x 3, stream is 4 x 3
    std::string zero_size = make_jab(0, 3, jpg, alpha);
    // Keeps the original length, so the header stays consistent and the stream itself has to be
    // refused.
    std::string bad_stream = make_jab(4, 3, std::string(jpg.size(), 'z'), alpha);
    for (const std::string& bad : {word16, version, long_jpeg, long_alpha, wrong_size, zero_size, bad_stream})
        EXPECT_NE(decode_mem(bad).result, 0);
    for (size_t n = 0; n < good.size(); n += 5) EXPECT_NE(decode_mem(good.substr(0, n)).result, 0) << n;
}
