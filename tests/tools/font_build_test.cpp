#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/graphics/font_render.h"
#include "platform/codepage.h"
#include "platform/fonts/ft_glyph_source.h"
#include "tests/support/test_support.h"

namespace {

const char* kGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

int datatool(const std::string& args)
{
    std::string cmd = testsupport::binary_dir() + "/tools/datatool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

TEST(FontBuild, BitmapFontDrawsTheTrueTypeGlyphs)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::write_file(dir.file("chars.txt"), std::string("ABあ")));
    ASSERT_EQ(datatool(std::string("font build ") + kGothic + " 16 " + dir.file("f.fnt") + " --chars " +
                       dir.file("chars.txt")),
              0);
    const std::string bytes = testsupport::read_file(dir.file("f.fnt"));
    CFONT_RENDER f;
    ASSERT_EQ(font_init(&f, 64), 0);
    ASSERT_EQ(font_load_memory(&f, 0, (const uint8_t*)bytes.data(), (uint32_t)bytes.size()), 0);
    const std::string kana = platform::utf8_to_acp("あ");
    EXPECT_EQ(font_can_draw(&f, 0, (const uint8_t*)("AB" + kana).c_str()), 1);
    EXPECT_EQ(font_can_draw(&f, 0, (const uint8_t*)"\xB1"), 0);  // half-width kana were not asked for

    // The glyph's pixels are the TrueType glyph's coverage at the font's baseline.
    auto src = platform::glyph_source_open_file(kGothic, 0, -16, 400, 0);
    ASSERT_NE(src, nullptr);
    GLYPH_TEXT_METRICS tm{};
    src->text_metrics(&tm);
    const int32_t baseline = tm.ascent + tm.descent > 16 ? 16 - tm.descent : tm.ascent;
    for (uint32_t code : {(uint32_t)'A', (uint32_t)((uint8_t)kana[0] << 8 | (uint8_t)kana[1])}) {
        GLYPH_METRICS gm{};
        std::vector<uint8_t> grey(src->glyph_gray(code, &gm, nullptr, 0));
        ASSERT_FALSE(grey.empty());
        src->glyph_gray(code, &gm, grey.data(), (uint32_t)grey.size());
        std::vector<uint32_t> px(32 * 32, 0);
        font_set_target(&f, px.data(), 32, 32);
        font_select_slot(&f, nullptr, 0);
        FONT_PARAM p{};
        p.text_color = 0xFFFFFF;
        uint8_t text[3] = {(uint8_t)(code > 0xFF ? code >> 8 : code), (uint8_t)(code > 0xFF ? code : 0), 0};
        int32_t w, h;
        font_draw_text(&f, 0, 0, text, &p, &w, &h);
        EXPECT_EQ(w, gm.cell_inc_x);
        const uint32_t stride = (gm.black_box_x + 3) & ~3u;
        int checked = 0;
        for (uint32_t r = 0; r < gm.black_box_y; ++r) {
            for (uint32_t c = 0; c < gm.black_box_x; ++c) {
                const int32_t x = gm.origin_x + (int32_t)c, y = baseline - gm.origin_y + (int32_t)r;
                if (x < 0 || y < 0 || x >= 16 || y >= 16) continue;
                const uint32_t v = grey[r * stride + c];
                const uint32_t want = v >= 64 ? 255 : v * 4;
                EXPECT_EQ(px[y * 32 + x] >> 24, want) << code << " at " << x << "," << y;
                checked += want != 0;
            }
        }
        EXPECT_GT(checked, 10);
    }
    font_free_all(&f);
}

TEST(FontBuild, BadArgumentsFail)
{
    testsupport::TempDir dir;
    EXPECT_NE(datatool("font build"), 0);
    EXPECT_NE(datatool("font build /nonexistent.ttf 16 " + dir.file("x.fnt")), 0);
    EXPECT_NE(datatool(std::string("font build ") + kGothic + " 0 " + dir.file("x.fnt")), 0);
    EXPECT_NE(datatool(std::string("font build ") + kGothic + " 16 " + dir.file("x.fnt") + " --chars /nonexistent"), 0);
}

// A Western font: the letters from 0xA0 up are the single-byte range 0xA0-0xFF (not the half-width
// katakana that share their codes in Shift-JIS), drawn from the TrueType glyphs of those letters, one byte a
// character.
TEST(FontBuild, WesternCodePageTakesTheUpperSingleByteRange)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::write_file(dir.file("chars.txt"), std::string("\xC2\xBFQu\xC3\xA9 a\xC3\xB1o?\n")));
    ASSERT_EQ(datatool(std::string("font build ") + kGothic + " 32 " + dir.file("f.fnt") + " --chars " +
                       dir.file("chars.txt") + " --codepage 1252"),
              0);
    const std::string bytes = testsupport::read_file(dir.file("f.fnt"));
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ(uint8_t(bytes[8]), 0x41);  // ranges 0 and 6
    CFONT_RENDER f;
    ASSERT_EQ(font_init(&f, 64), 0);
    ASSERT_EQ(font_load_memory(&f, 0, (const uint8_t*)bytes.data(), (uint32_t)bytes.size()), 0);
    // "ñ" (0xF1) is drawn like the TrueType "ñ": the same ink as the "n" below its tilde, and more.
    std::vector<uint32_t> px(64 * 32, 0);
    FONT_PARAM p{};
    p.text_color = 0xFFFFFF;
    int32_t w = 0, h = 0;
    font_set_target(&f, px.data(), 64, 32);
    font_select_slot(&f, nullptr, 0);
    font_draw_text(&f, 0, 0, (const uint8_t*)"n", &p, &w, &h);
    font_draw_text(&f, 32, 0, (const uint8_t*)"\xF1", &p, &w, &h);
    int n_ink = 0, tilde_ink = 0, shared = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool a = px[y * 64 + x] >> 24 > 128, b = px[y * 64 + 32 + x] >> 24 > 128;
            n_ink += a;
            tilde_ink += b && !a;
            shared += a && b;
        }
    EXPECT_GT(n_ink, 10);
    EXPECT_GT(shared * 10, n_ink * 8);
    EXPECT_GT(tilde_ink, 10);
    EXPECT_EQ(w, 32 + 16);  // its advance: a half-width cell (the IPA face's Latin letters)
    font_free_all(&f);
}

// With --latin the single-byte letters come from the second face, here the proportional one, with its
// advances: an "i" narrower than a "W"; the double-byte characters keep the first face's cells.
TEST(FontBuild, LatinLettersFromTheProportionalFace)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::write_file(dir.file("chars.txt"), std::string("iW\xE3\x81\x82")));  // "iWあ"
    for (const char* latin : {"", " --latin /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"}) {
        SCOPED_TRACE(latin);
        ASSERT_EQ(datatool(std::string("font build ") + kGothic + " 24 " + dir.file("f.fnt") + " --chars " +
                           dir.file("chars.txt") + latin),
                  0);
        const std::string bytes = testsupport::read_file(dir.file("f.fnt"));
        CFONT_RENDER f;
        ASSERT_EQ(font_init(&f, 64), 0);
        ASSERT_EQ(font_load_memory(&f, 0, (const uint8_t*)bytes.data(), (uint32_t)bytes.size()), 0);
        int32_t i_w = 0, w_w = 0, kana_w = 0, h = 0, x = 0, y = 0;
        const std::string kana = platform::utf8_to_acp("\xE3\x81\x82");
        ASSERT_EQ(font_get_glyph_metrics(&f, 0, (const uint8_t*)"i", 1, &i_w, &h, &x, &y), 0);
        ASSERT_EQ(font_get_glyph_metrics(&f, 0, (const uint8_t*)"W", 1, &w_w, &h, &x, &y), 0);
        ASSERT_EQ(font_get_glyph_metrics(&f, 0, (const uint8_t*)kana.data(), 2, &kana_w, &h, &x, &y), 0);
        if (*latin) EXPECT_LT(i_w * 2, w_w);
        else EXPECT_EQ(i_w, w_w);  // the fixed-pitch face: every letter half a cell
        EXPECT_EQ(kana_w, 24);
        font_free_all(&f);
    }
}

}  // namespace
