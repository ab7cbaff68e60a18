#include "Classes/mode/screen_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Classes/component/c_gx.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"

namespace {

uint32_t g_now = 0;
float g_delta = 1.0f;
uint32_t now_ms() { return g_now; }
float frame_delta() { return g_delta; }

// A software renderer over a 160 x 90 screen; the screen kit's clock and delta are the test's.
struct ScreenKit : ::testing::Test {
    std::vector<HIT_AREA> items = std::vector<HIT_AREA>(4);

    void SetUp() override
    {
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
        cfg_get_game()->mark_picture = -1;
        cfg_get_system_rw()->wait_indicator[4] = -1;
        game_input_clear();  // no input device used yet, whatever a test before left
        gx_reset_pointers();
        ASSERT_EQ(gx_init(nullptr, 0, 160, 90, 32, 1.0f, 1.0f, nullptr, 4), 0);
        layout_set_sizes(160, 90, 160, 90);
        *screen_links() = SCREEN_LINKS{};
        screen_links()->now_ms = now_ms;
        screen_links()->frame_delta = frame_delta;
        g_now = 0;
        g_delta = 1.0f;
        std::memset(items.data(), 0, items.size() * sizeof(HIT_AREA));
        items[1].rect_a = HIT_RECT{40, 20, 8, 4};
        hit_set_entries(hit_list_global(), items.data(), (int)items.size());
    }
    void TearDown() override
    {
        hit_set_entries(hit_list_global(), nullptr, 0);
        *screen_links() = SCREEN_LINKS{};
        gx_shutdown();
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    }
    static uint32_t pixel(int x, int y) { return g2d_get_pixels(gx_g2d(), GX_SLOT_SCREEN)[size_t(y) * 160 + x]; }
    static void clear() { gx_fill_rgb(GX_SLOT_SCREEN, 0, 0, 0); }
    // A picture of w x h whose column block c (of width cell) has blue 20 × (c + 1); blue() reads c + 1 back.
    static void strip(int slot, int w, int h, int cell)
    {
        ASSERT_EQ(gx_create_texture(slot, w, h, 0), 0);
        uint32_t* px = g2d_get_pixels(gx_g2d(), slot);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[y * w + x] = 0xFF000000u | uint32_t(20 * (x / cell + 1));
    }
    static int blue(int x, int y) { return (int(pixel(x, y) & 0xFF) + 10) / 20; }
};

TEST_F(ScreenKit, NumbersTakeTheirCellsByPlacement)
{
    strip(700, 20, 2, 2);  // digits 0-9, 2 pixels wide: digit d has blue d + 1
    struct Case {
        int value, placement, drawn;
        int cells[3];  // blue of cells 0-2 (0 = nothing drawn)
    } cases[] = {
        {7, 0, 1, {8, 0, 0}},   {42, 0, 2, {5, 3, 0}},   {42, 2, 2, {0, 5, 3}},
        {5, 2, 1, {0, 0, 6}},   {100, 0, 3, {2, 1, 1}},  {100, 7, 3, {2, 1, 1}},
        {42, 1, 0, {0, 0, 0}},  {101, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        clear();
        EXPECT_EQ(ui_draw_number_at(0, 700, -1, 10, 10, c.placement, c.value), c.drawn) << c.value;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(blue(10 + 2 * i, 10), c.cells[i]) << c.value << " cell " << i;
    }
    // By item: the item's first picture rectangle plus the offset; the sign follows the cells.
    strip(701, 2, 2, 2);
    clear();
    EXPECT_EQ(ui_draw_number(0, 700, 701, 1, 0, 3, 1, 2), 1);
    EXPECT_EQ(blue(41, 22), 4);
    EXPECT_EQ(blue(43, 22), 1);
    EXPECT_EQ(ui_draw_number(0, 700, -1, 9, 0, 3, 0, 0), 0);  // no such item
}

TEST_F(ScreenKit, PartsAndSliderLooks)
{
    strip(702, 16, 4, 4);  // four looks of 4 x 4
    clear();
    ui_draw_part(0, 702, 1, 8, 0, 4, 4, 0);
    EXPECT_EQ(blue(40, 20), 3);
    clear();
    ui_draw_part(0, 702, 1, 8, 0, 0, 4, 0);  // empty source: nothing
    EXPECT_EQ(blue(40, 20), 0);

    items[2].rect_a = HIT_RECT{10, 50, 4, 4};  // track
    items[3].rect_a = HIT_RECT{20, 50, 4, 4};  // knob
    const UI_ITEM_PICTURE pics[4] = {{}, {}, {{0, 0, 4, 4}, {0, 0, 4, 4}}, {{4, 0, 4, 4}, {12, 0, 4, 4}}};
    CSLIDER slider{};
    for (int hovered : {-1, 3}) {
        clear();
        ui_draw_button(0, 702, pics, hovered, &slider, 2, 3, 0);
        EXPECT_EQ(blue(10, 50), 1);
        EXPECT_EQ(blue(20, 50), hovered == 3 ? 4 : 2) << hovered;
    }
}

TEST_F(ScreenKit, PointerFadeHidesPointerItemsForThePad)
{
    POINTER_FADE* h = pointer_fade_global();
    pointer_fade_reset(h);  // mouse and keyboard: shown
    EXPECT_EQ(pointer_fade_alpha(h, 0), 0);
    EXPECT_EQ(pointer_fade_alpha(h, -128), -128);
    strip(703, 8, 4, 8);
    clear();
    pointer_fade_draw_item(h, 0, 703, 1, 0);
    EXPECT_EQ(blue(40, 20), 1);
    pointer_fade_draw_item_part(h, 0, 703, 1, 0, 10, 0);
    EXPECT_EQ(blue(40, 30), 1);

    // Faded out (the pad): alpha -255 and nothing drawn; moving back to 100 takes 15 units.
    tween_start(&h->value, 0, 0, 0, 0, 0);
    EXPECT_EQ(pointer_fade_alpha(h, 0), -255);
    clear();
    pointer_fade_draw_item(h, 0, 703, 1, 0);
    EXPECT_EQ(blue(40, 20), 0);
    pointer_fade_retarget(h);
    pointer_fade_update(h, 7.0f);
    const int mid = pointer_fade_alpha(h, 0);
    EXPECT_GT(mid, -255);
    EXPECT_LT(mid, 0);
    pointer_fade_update(h, 8.0f);
    EXPECT_EQ(pointer_fade_alpha(h, 0), 0);
}

TEST_F(ScreenKit, WaitIndicatorWaitsForItsDelayThenBlinksOrSteps)
{
    int32_t* wi = cfg_get_system_rw()->wait_indicator;
    wi[0] = 1;  // one frame: the whole picture blinks
    wi[2] = 100;
    wi[3] = 40;
    strip(SLOT_WAIT_STRIP, 4, 8, 4);
    wait_icon_init();
    wait_icon_start(1000);
    g_now = 999;
    wait_icon_update();
    clear();
    wait_icon_draw();
    EXPECT_EQ(blue(100, 40), 0);  // a job that ends within the delay never shows it
    g_now = 1000;
    wait_icon_update();
    clear();
    wait_icon_draw();
    EXPECT_EQ(blue(100, 40), 1);
    for (int i = 0; i < 59; ++i) wait_icon_update();
    EXPECT_EQ(wait_icon_state()->blink_state, 1);
    EXPECT_EQ(tween_value_int(const_cast<TWEEN*>(&wait_icon_state()->blink)), -255);

    // A strip of 4 frames steps one frame every 3 units and wraps.
    wi[0] = 4;
    wi[1] = 3;
    wait_icon_start(0);
    for (int i = 0; i < 3 * 5; ++i) wait_icon_update();
    EXPECT_EQ(wait_icon_state()->frame, 1);
    clear();
    wait_icon_draw();
    EXPECT_EQ(blue(100, 40), 1);
    EXPECT_EQ(blue(100, 42), 0);  // one frame of 2 rows

    // A frame count of 0 counts as 1; a count beyond the picture's rows still draws.
    wi[0] = 0;
    wait_icon_start(0);
    wait_icon_update();
    wi[0] = 50;
    wait_icon_start(0);
    wait_icon_update();
    wait_icon_draw();
}

TEST_F(ScreenKit, HelpCaptionShowsOnceSlidesAndHides)
{
    help_init();
    EXPECT_EQ(help_state()->allocated, 0);  // no screen asks for a caption
    help_show(1, "text", 0);
    EXPECT_EQ(help_state()->shown, 0);

    cfg_get_game()->help_on = 1;
    HELP_SETTINGS* c = &cfg_get_system_rw()->help_caption;
    c->w = 60;
    c->h = 16;
    c->text_x = 4;
    c->slide = 1;
    c->fade = 1;
    c->font = -1;
    help_init();
    ASSERT_EQ(help_state()->allocated, 1);
    int32_t w = 0, h = 0;
    gx_texture_size(SLOT_HELP_TEXT, &w, &h);
    EXPECT_EQ(w, 56);
    EXPECT_EQ(h, 16);

    help_reset(5, 6);
    help_show(3, "first", 1);
    EXPECT_EQ(help_state()->shown, 1);
    EXPECT_EQ(help_state()->motion, 1);
    help_update(6.0f);
    const float elapsed = help_state()->slide.elapsed;
    help_show(3, "first", 1);  // the same text again: nothing restarts
    EXPECT_EQ(help_state()->slide.elapsed, elapsed);
    help_update(6.0f);
    EXPECT_EQ(help_state()->motion, 0);
    EXPECT_EQ(tween_value_int(const_cast<TWEEN*>(&help_state()->slide)), 0);

    help_hide();
    EXPECT_EQ(help_state()->motion, 2);
    EXPECT_EQ(help_state()->id, -1);
    for (int i = 0; i < 12; ++i) help_update(1.0f);
    EXPECT_EQ(help_state()->shown, 0);
    help_hide();  // hiding a hidden caption does nothing
    EXPECT_EQ(help_state()->motion, 0);
}

}  // namespace
