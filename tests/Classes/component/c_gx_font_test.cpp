#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Classes/component/c_gx_font.h"
#include "engine/graphics/g2d.h"
#include "tests/support/bitmap_font_fixture.h"

namespace {

// ASCII bitmap font of 6 x 6 cells, every glyph a solid 4 x 4 square, advances 5 (index 1: 3).
std::vector<uint8_t> square_font()
{
    return testsupport::stored_bitmap_font(
        6, 6, 1, 95, [](int, int x, int y) { return (uint8_t)(x < 4 && y < 4 ? 255 : 0); },
        [](int g) { return g == 1 ? 3 : 5; });
}

class GxFont : public ::testing::Test {
protected:
    std::unique_ptr<CG2D> g = std::make_unique<CG2D>();
    void SetUp() override
    {
        gxfont_clear();
        gxfont_gdi_clear();
        ASSERT_EQ(gxfont_cache_create(), 0);
        g2d_init(g.get(), 64, 64, 32);
        ASSERT_EQ(g2d_create_image(g.get(), 600, 64, 32, 1), 0);
        gxfont_use_g2d(g.get());
        auto f = square_font();
        ASSERT_EQ(font_load_memory(gxfont_cache_get(0), 11, f.data(), (uint32_t)f.size()), 0);
    }
    void TearDown() override
    {
        gxfont_use_g2d(nullptr);
        gxfont_gdi_destroy_all();
        gxfont_cache_destroy();
        g2d_free_all(g.get());
    }
};

TEST_F(GxFont, RenderFlagsAndColours)
{
    TEXT_STYLE* s = style_get(2);
    s->face = 0;
    EXPECT_EQ(style_set_render(2, 3, 1), 4100);
    EXPECT_EQ(style_set_render(2, 1, 0), 1);
    EXPECT_EQ(style_set_render(2, -1, -1), 4100);
    style_set_color(2, 4, 10, 20, 30);
    int r, gg, b;
    style_get_color(2, 4, &r, &gg, &b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(gg, 20);
    EXPECT_EQ(b, 30);
    EXPECT_EQ(s->colors[4][0], 30);
    EXPECT_EQ(s->colors[4][3], 255);
    EXPECT_EQ(style_set_render(9, 1, 0), 0);  // outside the eight styles
}

TEST_F(GxFont, MeasuresBitmapText)
{
    EXPECT_EQ(gxfont_measure(nullptr, "AB", 11, 2), 12);
    EXPECT_EQ(gxfont_measure(nullptr, "A", 11, 2), 5);
    EXPECT_EQ(gxfont_measure(nullptr, "", 11, 2), 0);
    EXPECT_EQ(gxfont_measure(nullptr, "A\xB1Z", 11, 0), 5);  // stops at the first character without metrics
}

TEST_F(GxFont, EffectsWidenTheReportedSize)
{
    TEXT_STYLE* s = style_get(3);
    s->face = 6;
    s->size = 5;
    std::memset(s->colors[0], 0xFF, 4);
    int32_t w0, h0, w, h;
    ASSERT_EQ(style_draw_text(3, 600, "AA", &w0, &h0, 0, 0), 0);
    EXPECT_EQ(w0, 10);
    EXPECT_EQ(g2d_get_pixels(g.get(), 600)[0], 0xFFFFFFFFu);
    // Effect width added to the text pass, which a border (by half its extent) and the heavy shadow (by one)
    // draw further right and down.
    const int32_t extra[][2] = {{1, 1}, {2, 3}, {3, 5}};
    for (auto& e : extra) {
        style_set_render(3, e[0], 0);
        ASSERT_EQ(style_draw_text(3, 600, "AA", &w, &h, 0, 0), 0);
        EXPECT_EQ(w, w0 + e[1]) << e[0];
        EXPECT_EQ(h, h0 + e[1]) << e[0];
        // The text stays visible over its effect.
        const uint32_t* px = g2d_get_pixels(g.get(), 600);
        int opaque_white = 0;
        for (int i = 0; i < 64 * 32; ++i) opaque_white += px[i] == 0xFFFFFFFFu;
        EXPECT_GT(opaque_white, 8) << e[0];
    }
    EXPECT_EQ(style_draw_text(5, 600, "A", &w, &h, 0, 0), 1);  // undefined style
}

TEST_F(GxFont, RedefiningTheSameBitmapStyleKeepsItsFont)
{
    TEXT_STYLE* s = style_get(3);
    s->face = 6;
    s->size = 5;
    // No font archive is open here: only a define that skips the reload succeeds.
    EXPECT_EQ(style_define(3, 6, 5, 400), 0);
    EXPECT_EQ(gxfont_slot_height(0, 11), 6);
    EXPECT_EQ(style_define(3, 6, 7, 400), 1);
}

TEST_F(GxFont, SystemFontStyleDrawsThroughFreeType)
{
    ASSERT_EQ(style_define(0, 0, 12, 400), 0);
    int32_t w, h;
    ASSERT_EQ(style_draw_text(0, 600, "Ab", &w, &h, 0, 0), 0);
    EXPECT_EQ(w, 16);  // 12 points at 96 dpi: 16-pixel characters, half-width letters
    EXPECT_GE(h, 16);
    const uint32_t* px = g2d_get_pixels(g.get(), 600);
    int inked = 0;
    for (int i = 0; i < 64 * 32; ++i) inked += (px[i] >> 24) != 0;
    EXPECT_GT(inked, 10);
    GDI_DC* dc = gxfont_dc_acquire(8, 1);
    EXPECT_EQ(gxfont_measure(dc, "Ab", -1, 0), 16);
    gxfont_dc_release(8, 1);
}

}  // namespace
