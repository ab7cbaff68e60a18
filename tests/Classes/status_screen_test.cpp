// Status screen: the lines it shows from the game variables, leaving back to the game by the way it came,
// drawing over the game without the fade layer, and damaged tables.
#include "Classes/mode/status_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "engine/base/mode_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/g2d.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "tests/Classes/save_test_config.h"
#include "tests/Classes/screens_fixture.h"
#include "tests/Classes/text_screen_fixture.h"
#include "tests/support/bitmap_font_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kStart = 600000;
constexpr int kHome = 20;  // a stand-in for the game screen under a called status screen
constexpr int kBase = 100;
uint32_t g_now = 0;
int g_game_inits = 0;

STATUS_CONFIG* st() { return cfg_get_status(); }

// Text record k: kind, flags 0, white text.
void put_record(int k, int kind)
{
    STATUS_TEXT& r = st()->texts[k];
    r = STATUS_TEXT{};
    r.kind = uint8_t(kind);
    r.text_rgb[0] = r.text_rgb[1] = r.text_rgb[2] = 255;
}

struct Status : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    uint32_t t = 0;

    void SetUp() override
    {
        text_screen_test_start(dir.path(), 160, 120,
                               {testsupport::stored_bitmap_font(8, 8, 0x1, 95, [](int, int, int) { return 255; })});
        for (int k = 0; k < STATUS_TEXTS; ++k) st()->texts[k].disabled = 0xFF;
        st()->variable_base = kBase;
        st()->music.count = 1;   // a music list of one entry: none
        st()->music.values[0] = -1;
        for (int i = 0; i < 8; ++i) st()->background_variants[i].value = -1;
        HIT_AREA* items = st()->items;
        items[STATUS_ITEM_CLOSE] = HIT_AREA{};
        items[STATUS_ITEM_CLOSE].x = items[STATUS_ITEM_CLOSE].rect_a.x = 120;
        items[STATUS_ITEM_CLOSE].w = items[STATUS_ITEM_CLOSE].rect_a.w = 30;
        items[STATUS_ITEM_CLOSE].h = items[STATUS_ITEM_CLOSE].rect_a.h = 20;
        // The fade layer is white, so a fade through it shows.
        std::memset(cfg_data()->system.fade_rgba, 255, 4);
        workbuf_alloc(workbuf_a(), 2048);
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart, true);
        mode_register(modes, kHome, [] {}, [] {}, [] {});
        mode_register(modes, MODE_GAME, [] { ++g_game_inits; }, [] {}, [] {});
        g_game_inits = 0;
        app_game_init();
    }
    void TearDown() override { game_layer_stop(modes, &worker); }
    void frame() { text_screen_test_frame(modes, &t, &g_now, kStart); }
    // Runs while the status screen is shown and its phase is `phase`.
    void run_while_phase(int phase)
    {
        for (int i = 0; i < 5000 && mode_manager_current(modes) == MODE_STATUS && mode_get_phase(modes) == phase &&
                        !mode_manager_quit_code(modes);
             ++i)
            frame();
    }
    // Called by the script over the home mode.
    void call()
    {
        mode_change_now(modes, kHome);
        ASSERT_EQ(game_script_mode_change(MODE_STATUS, 0), 2);
        ASSERT_EQ(mode_manager_current(modes), MODE_STATUS);
    }
    uint32_t pixel(int x, int y) { return g2d_get_pixels(gx_g2d(), GX_SLOT_SCREEN)[size_t(y) * 160 + x] & 0xffffff; }
};

TEST_F(Status, LinesShowTheGameVariables)
{
    cfg_put_text(663 + 2, 1, "Brave");  // configuration text number 9
    struct Line {
        int kind;      // -1 unused record
        int32_t value;  // of game variable base + k
        const char* shown;
    };
    savegame_var_set(7, 42);
    const Line lines[] = {
        {0, 9, "Brave"},
        {1, 7, "42"},
        {0, 500, ""},   // a text number without text
        {-1, 9, ""},    // an unused record
        {1, 5000, ""},  // no such variable
        {1, -3, ""},
        {2, 9, ""},     // an unknown kind
    };
    for (int k = 0; k < (int)std::size(lines); ++k) {
        if (lines[k].kind >= 0) put_record(k, lines[k].kind);
        savegame_var_set(kBase + k, lines[k].value);
    }
    HIT_AREA* first = &st()->items[STATUS_ITEM_TEXT];
    first->x = 10;  // the first placement puts the picture rectangle there
    first->y = 50;
    call();
    run_while_phase(0);
    ASSERT_EQ(mode_manager_quit_code(modes), 0);
    run_while_phase(1);
    frame();
    EXPECT_EQ(pixel(12, 52), 0xffffffu);  // the first line, drawn in white at its item
    EXPECT_EQ(pixel(12, 70), 0u);
    char text[128];
    for (int k = 0; k < (int)std::size(lines); ++k) {
        EXPECT_STREQ(status_item_text(k, text, sizeof text), lines[k].shown) << "record " << k;
        EXPECT_EQ(gx_texture_exists(601 + k), lines[k].shown[0] ? 1 : 0) << "record " << k;
    }
    // Records past the last game variable show nothing.
    st()->variable_base = 2047;
    put_record(1, 1);
    EXPECT_STREQ(status_item_text(1, text, sizeof text), "");
}

TEST_F(Status, LeavesBackTheWayItCame)
{
    // Called by the script: cancel goes back to the caller where it stopped.
    call();
    run_while_phase(0);
    run_while_phase(1);
    ASSERT_EQ(mode_get_phase(modes), 2);
    ASSERT_EQ(platform::input_script_set_text("+50 key ESCAPE down\n+50 key ESCAPE up\n"), 0);
    for (int i = 0; i < 100 && mode_manager_current(modes) == MODE_STATUS; ++i) frame();
    EXPECT_EQ(mode_manager_current(modes), kHome);
    EXPECT_EQ(g_game_inits, 0);
    // Switched to from the game's menu: the close button asks for the game screen again.
    mode_change_now(modes, MODE_STATUS);
    run_while_phase(0);
    run_while_phase(1);
    ASSERT_EQ(platform::input_script_set_text("+50 move 130 10\n+50 button left down\n+50 button left up\n"), 0);
    for (int i = 0; i < 100 && mode_manager_current(modes) == MODE_STATUS; ++i) frame();
    EXPECT_EQ(mode_manager_current(modes), MODE_GAME);
    EXPECT_EQ(g_game_inits, 1);
}

TEST_F(Status, OverTheGameTheFadeLayerIsNeverDrawn)
{
    for (int over : {0, 1}) {
        st()->over_game = over;
        call();
        run_while_phase(0);
        ASSERT_EQ(mode_get_phase(modes), 1);
        EXPECT_EQ(syssave_pair_flag_get(), over);
        frame();
        // The own background fades in through the white layer; over the game the scene stays as it is.
        EXPECT_EQ(pixel(10, 100) != 0, over == 0) << "over the game " << over;
        mode_return(modes);
    }
}

TEST_F(Status, DamagedTableOrMissingFontDoesNotCrash)
{
    st()->music.count = 1 << 30;  // music list count
    st()->variable_base = -1000;
    put_record(0, 1);
    call();
    run_while_phase(0);
    EXPECT_EQ(mode_manager_quit_code(modes), 0);
    EXPECT_EQ(mode_get_phase(modes), 1);
    mode_return(modes);
    st()->font = 3;  // no such font entry
    call();
    run_while_phase(0);
    EXPECT_EQ(mode_manager_quit_code(modes), 1);
}

}  // namespace
