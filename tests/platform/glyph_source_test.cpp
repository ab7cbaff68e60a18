/*
 * Checks that Windows face names lead to the IPA fonts and that a source opened for such a face
 * gives fixed-pitch extents and grey bitmaps. Opening and measuring take code page bytes, so the
 * tests convert their UTF-8 literals with utf8_to_acp first. The exact widths hold only where the
 * IPA fonts are installed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/codepage.h"
#include "platform/fonts/ft_glyph_source.h"

namespace {

TEST(GlyphSource, WindowsFaceNamesMapToTheIpaFonts)
{
    EXPECT_EQ(platform::font_family_for_face("ＭＳ ゴシック"), "IPAGothic");
    EXPECT_EQ(platform::font_family_for_face("ＭＳ Ｐ明朝"), "IPAPMincho");
    EXPECT_EQ(platform::font_family_for_face("メイリオ"), "IPAPGothic");
    EXPECT_EQ(platform::font_family_for_face("Some Face"), "Some Face");
    int32_t index = -1;
    std::string path = platform::font_find_file("IPAPGothic", 400, 0, &index);
    EXPECT_NE(path.find("ipagp"), std::string::npos) << path;
}

TEST(GlyphSource, MetricsExtentsAndGreyGlyphs)
{
    const std::string face = platform::utf8_to_acp("ＭＳ ゴシック");
    // A negative height asks for the em size, as in a Windows LOGFONT: a kana is exactly 24 wide,
    // while the line height may be larger.
    auto src = platform::glyph_source_open(face.c_str(), -24, 400, 0);
    ASSERT_NE(src, nullptr);
    GLYPH_TEXT_METRICS tm{};
    ASSERT_EQ(src->text_metrics(&tm), 0);
    EXPECT_GE(tm.height, 24);
    EXPECT_GT(tm.ascent, tm.descent);

    // A fixed-pitch face: a half-width letter is half a full-width kana.
    const std::string a = "A", kana = platform::utf8_to_acp("あ");
    ASSERT_EQ(kana.size(), 2u);
    int32_t wa = 0, wk = 0, h = 0;
    src->text_extent((const uint8_t*)a.data(), 1, &wa, &h);
    src->text_extent((const uint8_t*)kana.data(), 2, &wk, &h);
    EXPECT_EQ(wk, 24);
    EXPECT_EQ(wa, 12);
    int32_t both = 0;
    const std::string ak = a + kana;
    // The length counts bytes, not characters: one for the letter and two for the kana, 12 + 24 =
    // 36 pixels.
    src->text_extent((const uint8_t*)ak.data(), 3, &both, &h);
    EXPECT_EQ(both, 36);

    GLYPH_METRICS gm{};
    // Lead byte high, trail byte low. The casts stop bytes above 0x7F from being sign-extended
    // over the other half.
    const uint32_t code = (uint8_t)kana[0] << 8 | (uint8_t)kana[1];
    // Without a buffer the call only reports the size needed; the second call fills a buffer of
    // that size.
    uint32_t size = src->glyph_gray(code, &gm, nullptr, 0);
    ASSERT_NE(size, GLYPH_ERROR);
    ASSERT_GT(size, 0u);
    // Rows are padded to 4 bytes, so a box 21 wide takes 24 bytes a row.
    EXPECT_EQ(size, ((gm.black_box_x + 3) & ~3u) * gm.black_box_y);
    EXPECT_EQ(gm.cell_inc_x, 24);
    std::vector<uint8_t> buf(size);
    ASSERT_EQ(src->glyph_gray(code, &gm, buf.data(), size), size);
    int full = 0, over = 0;
    for (uint8_t v : buf) {
        // Grey levels run from 0 to 64, not 255, with 64 as full coverage.
        full += v == 64;
        over += v > 64;
    }
    EXPECT_GT(full, 0);
    EXPECT_EQ(over, 0);

    // A space has no pixels but still advances.
    GLYPH_METRICS sp{};
    EXPECT_EQ(src->glyph_gray(' ', &sp, nullptr, 0), 0u);
    EXPECT_EQ(sp.cell_inc_x, 12);

    auto bold = platform::glyph_source_open(face.c_str(), -24, 700, 0);
    ASSERT_NE(bold, nullptr);
    GLYPH_METRICS bm{};
    std::vector<uint8_t> bbuf(4096);
    uint32_t bsize = bold->glyph_gray(code, &bm, bbuf.data(), (uint32_t)bbuf.size());
    int bold_ink = 0, ink = 0;
    // Coverage is summed rather than pixels counted, so darker edges count as heavier too.
    for (uint32_t i = 0; i < bsize; ++i) bold_ink += bbuf[i];
    for (uint8_t v : buf) ink += v;
    EXPECT_GT(bold_ink, ink);
}

TEST(GlyphSource, MissingFilesFail)
{
    EXPECT_EQ(platform::glyph_source_open_file("/nonexistent/font.ttf", 0, -16, 400, 0), nullptr);
}

}  // namespace
