#include "Classes/component/c_fx.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/mode/screens.h"
#include "engine/base/tween.h"
#include "platform/clock.h"
#include "tests/Classes/component/gobj_fixture.h"

namespace {

constexpr uint32_t GREEN = 0xFF00FF00u;

// The effects over a software renderer of 160 x 90 whose screen is green.
struct ScreenEffects : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::gobj_world_start());
        clock_fake_install(1000, 0);
        fx_filter_init();
        fx_fade_init();
        fx_tint_init();
        fx_fade_reset();
        fx_tint_reset();
        gx_set_color(GX_SLOT_SCREEN, 0, 255, 0, 255);
    }
    void TearDown() override
    {
        clock_fake_remove();
        testsupport::gobj_world_stop();
    }
    static uint32_t pixel(int slot, int x = 10, int y = 10)
    {
        int32_t w = 0, h = 0;
        if (gx_texture_size(slot, &w, &h) != 0 || x >= w || y >= h) return 0;
        return g2d_get_pixels(gx_g2d(), slot)[size_t(y) * w + x];
    }
    static int channel(uint32_t px, int shift) { return int(px >> shift & 0xff); }
    static void set_tint_kind(int32_t kind)
    {
        std::memcpy(reinterpret_cast<uint8_t*>(savegame_get_record()) + FX_RECORD_TINT_KIND, &kind, 4);
    }
};

}  // namespace

TEST_F(ScreenEffects, FadeLaysItsColourOverTheFrameByPercent)
{
    fx_fade_set_colour(255, 0, 0);
    EXPECT_EQ(fx_fade_colour(), 0xFFFF0000u);
    fx_fade_draw(GX_SLOT_SCREEN);  // value 0: nothing
    EXPECT_EQ(pixel(GX_SLOT_SCREEN) & 0xFFFFFF, GREEN & 0xFFFFFF);

    fx_fade_start(100, 100, 0, 0);
    fx_fade_draw(GX_SLOT_SCREEN);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN) & 0xFFFFFF, 0xFF0000u);

    // Half way: half of each colour. At 1 the level is 254 of 256: barely any red.
    gx_set_color(GX_SLOT_SCREEN, 0, 255, 0, 255);
    fx_fade_start(0, 100, 10, 0);
    fx_fade_advance(5.0f);
    EXPECT_EQ(fx_fade_value(), 50);
    fx_fade_draw(GX_SLOT_SCREEN);
    EXPECT_NEAR(channel(pixel(GX_SLOT_SCREEN), 16), 128, 1);
    EXPECT_NEAR(channel(pixel(GX_SLOT_SCREEN), 8), 128, 1);
    gx_set_color(GX_SLOT_SCREEN, 0, 255, 0, 255);
    fx_fade_start(1, 1, 0, 0);
    fx_fade_draw(GX_SLOT_SCREEN);
    EXPECT_LE(channel(pixel(GX_SLOT_SCREEN), 16), 2);
    EXPECT_GE(channel(pixel(GX_SLOT_SCREEN), 8), 252);

    // The reset stops the fade and forgets the colour.
    fx_fade_reset();
    EXPECT_EQ(fx_fade_value(), 0);
    EXPECT_EQ(fx_fade_colour(), 0xFF000000u);
}

TEST_F(ScreenEffects, FadeSlotMadeByTheDrawStartsInTheRememberedColour)
{
    gx_free_texture(GX_SLOT_FADE);
    fx_fade_init();
    fx_fade_start(100, 100, 0, 0);
    fx_fade_draw(GX_SLOT_SCREEN);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN) & 0xFFFFFF, 0u);  // black, not whatever the new picture held
}

TEST_F(ScreenEffects, TintStartsTheChosenTweensAndRunsItsKindOverTheFrame)
{
    EXPECT_EQ(fx_tint_start(3, 7, 7, 0, 0), 0);
    EXPECT_EQ(fx_tint_start(4, 50, 50, 0, 0), 1);
    EXPECT_EQ(fx_tint_start(-3, 50, 50, 0, 0), 1);
    EXPECT_EQ(fx_tint_start(-2, 50, 50, 0, 0), 0);
    EXPECT_EQ(fx_tint_value(0), 50);
    EXPECT_EQ(fx_tint_value(2), 50);
    EXPECT_EQ(fx_tint_value(3), 7);  // -2 leaves the fourth as it was
    EXPECT_EQ(fx_tint_value(9), 0);

    // Without a kind (the clip bit alone does not count) nothing advances or draws.
    set_tint_kind(0x20000000);
    fx_tint_start(0, 0, 100, 10, 0);
    fx_tint_advance(5.0f);
    EXPECT_EQ(fx_tint_value(0), 0);
    fx_tint_draw(GX_SLOT_SCREEN);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN), GREEN);

    set_tint_kind(28);  // invert
    fx_tint_advance(5.0f);
    EXPECT_EQ(fx_tint_value(0), 50);
    fx_tint_draw(GX_SLOT_SCREEN);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN) & 0xFFFFFF, 0xFF00FFu);

    fx_tint_reset();
    EXPECT_EQ(fx_tint_value(3), 0);
    fx_tint_draw(GX_SLOT_SCREEN);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN) & 0xFFFFFF, 0xFF00FFu);
}

TEST_F(ScreenEffects, FilterBlendsThePreviousFrameBack)
{
    fx_filter_set(1, 128);  // keeps the green frame
    EXPECT_EQ(pixel(GX_SLOT_FILTER), pixel(GX_SLOT_SCREEN));
    gx_set_color(GX_SLOT_SCREEN, 255, 0, 0, 255);
    fx_filter_draw(GX_SLOT_SCREEN, 1);
    const uint32_t mixed = pixel(GX_SLOT_SCREEN);
    EXPECT_NEAR(channel(mixed, 16), 128, 1);
    EXPECT_NEAR(channel(mixed, 8), 128, 1);
    EXPECT_EQ(pixel(GX_SLOT_FILTER) & 0xFFFFFF, mixed & 0xFFFFFF);  // the next frame blends against this

    // Saved aside and off, then back.
    fx_filter_save();
    EXPECT_EQ(fx_filter_kind(), 0);
    EXPECT_EQ(fx_filter_strength(), -1);
    gx_set_color(GX_SLOT_SCREEN, 0, 0, 255, 255);
    fx_filter_draw(GX_SLOT_SCREEN, 1);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN), 0xFF0000FFu);
    fx_filter_restore();
    EXPECT_EQ(fx_filter_kind(), 1);
    EXPECT_EQ(fx_filter_strength(), 128);

    // Switched on by a loaded game without its slot: the first frame blends against itself.
    gx_free_texture(GX_SLOT_FILTER);
    fx_filter_init();
    fx_filter_draw(GX_SLOT_SCREEN, 0);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(ScreenEffects, TransitionLayers)
{
    fx_layers_create();
    EXPECT_EQ(pixel(GX_SLOT_BLACK), 0xFF000000u);
    fx_layer4_set_colour(0, 0, 255, 255);
    fx_layer4_draw(GX_SLOT_SCREEN, 256);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN) & 0xFFFFFF, GREEN & 0xFFFFFF);
    fx_layer4_draw(GX_SLOT_SCREEN, 0);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN) & 0xFFFFFF, 0x0000FFu);

    // Without a renderer nothing is drawn and nothing breaks.
    gx_shutdown();
    fx_layer4_draw(GX_SLOT_SCREEN, 0);
    fx_fade_set_colour(1, 2, 3);
    fx_fade_start(100, 100, 0, 0);
    fx_fade_draw(GX_SLOT_SCREEN);
    set_tint_kind(28);
    fx_tint_draw(GX_SLOT_SCREEN);
    fx_filter_set(1, 10);
    fx_filter_draw(GX_SLOT_SCREEN, 1);
}

TEST_F(ScreenEffects, GameLayerSetsUpTheSwitchedLayersAndTheGameScreenDrawsThem)
{
    SYSTEM_CONFIG* s = cfg_get_system_rw();
    s->effect_layer[0] = 1;  // filter
    s->effect_layer[1] = 0;  // fade: made when first needed
    s->effect_layer[2] = 1;  // tint
    for (int slot : {GX_SLOT_TINT, GX_SLOT_FILTER, GX_SLOT_FADE, GX_SLOT_TRANSITION, GX_SLOT_BLACK}) gx_free_texture(slot);
    app_game_init();
    int32_t w = 0, h = 0;
    ASSERT_EQ(gx_texture_size(GX_SLOT_RENDER_TARGET, &w, &h), 0);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 90);
    EXPECT_TRUE(gx_texture_exists(GX_SLOT_FILTER));
    EXPECT_TRUE(gx_texture_exists(GX_SLOT_TINT));
    EXPECT_FALSE(gx_texture_exists(GX_SLOT_FADE));
    EXPECT_EQ(pixel(GX_SLOT_BLACK), 0xFF000000u);
    EXPECT_TRUE(gx_texture_exists(GX_SLOT_TRANSITION));

    // The game screen lays the fade over its frame.
    fx_fade_set_colour(0, 0, 255);
    fx_fade_start(100, 100, 0, 0);
    game_draw_frame(1.0f, -1);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN) & 0xFFFFFF, 0x0000FFu);

    // The return to the title takes the fade and the tone away.
    app_game_links()->main_loop_running = 1;
    set_tint_kind(28);
    app_reset_to_title();
    EXPECT_EQ(fx_fade_value(), 0);
    EXPECT_EQ(fx_tint_value(0), 0);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(savegame_get_record()) + FX_RECORD_TINT_KIND), 0);
    app_game_links()->main_loop_running = 0;
    app_game_term();
}
