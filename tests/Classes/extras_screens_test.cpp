// Extras menu, chapter select and manual: entries that unlock, where each choice leads, paging, leaving,
// and damaged tables that must not take the screens down.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/extras_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/Classes/save_test_config.h"
#include "tests/Classes/screens_fixture.h"

namespace {

constexpr uint32_t kStart = 500000;
uint32_t g_now = 0;
int g_entered[32];

// Stand-ins for the screens the menus lead to: each counts its inits.
template <int M>
void stand_in_init() { ++g_entered[M]; }
void nothing() {}

void put_item(uint8_t* table, int items_offset, int item, int x, int y, int w, int h)
{
    uint8_t* rec = table + items_offset + 156 * item;
    const int32_t r[4] = {x, y, w, h};
    std::memcpy(rec, r, sizeof r);
}

std::string click_at(int x, int y)
{
    return "100 move " + std::to_string(x) + " " + std::to_string(y) + "\n+40 button left down\n+40 button left up\n";
}

struct MenuScreens : testing::Test {
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    uint32_t t = 0;

    void SetUp() override
    {
        save_test_config("/tmp");
        for (int i = 0; i < 3; ++i) cfg_data()->system.font_entry[i] = -1;
        for (int& s : cfg_data()->system.system_sounds) s = -1;
        cfg_data()->system.wait_indicator[4] = -1;
        layout_set_sizes(640, 480, 640, 480);
        gx_reset_pointers();
        ASSERT_EQ(gx_init(nullptr, 0, 640, 480, 32, 1.0f, 1.0f, nullptr, 4), 0);
        syssave_reset();
        savegame_reset();
        syssave_runtime_word_set(0);
        std::memset(g_entered, 0, sizeof g_entered);
        screens_test_start(&modes, &worker, [] { return g_now; });
        screens_test_register(modes);
        mode_register(modes, MODE_TITLE, stand_in_init<MODE_TITLE>, nothing, nothing);
        mode_register(modes, MODE_GAME, stand_in_init<MODE_GAME>, nothing, nothing);
        mode_register(modes, MODE_SCENE, stand_in_init<MODE_SCENE>, nothing, nothing);
        mode_register(modes, 20, stand_in_init<20>, nothing, nothing);
        clock_fake_install(kStart, 0);
    }
    void TearDown() override
    {
        game_input_term();
        platform::input_script_stop();
        clock_fake_remove();
        screens_test_stop(modes, &worker);
        gx_shutdown();
        syssave_runtime_word_set(0);
    }
    int current() { return mode_manager_current(modes); }
    int phase() { return mode_get_phase(modes); }
    void frame()
    {
        t += 16;
        g_now = t;
        clock_fake_set(kStart + t);
        mode_manager_run(modes);
        if (phase() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Frames while `mode` is shown, until `until` ms.
    void run_to(int mode, uint32_t until)
    {
        while (t < until && current() == mode && !modes->quit_flag) frame();
    }
    // Frames until the screen is in phase `wanted` (the loads run on the worker thread).
    bool settle(int mode, int wanted)
    {
        for (int i = 0; i < 3000 && phase() != wanted && current() == mode && !modes->quit_flag; ++i) frame();
        return current() == mode && phase() == wanted;
    }
    void enter(int mode)
    {
        game_input_term();
        ASSERT_EQ(platform::input_script_set_text(""), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        mode_change_now(modes, mode);
        ASSERT_EQ(current(), mode);
    }
    // Plays the input (times from now) and runs `ms` of frames.
    void play(int mode, const std::string& input, uint32_t ms = 1000)
    {
        ASSERT_EQ(platform::input_script_set_text(input.c_str()), 0);
        run_to(mode, t + ms);
    }
};

// ---- extras menu ----

uint8_t* extras() { return cfg_get_extras()->bytes; }
void extras_entry(int i, int code, int argument)
{
    cfg_put_int(extras(), 4136 + 4 * i, code);
    cfg_put_int(extras(), 4200 + 4 * i, argument);
}

struct ExtrasMenu : MenuScreens {
    void SetUp() override
    {
        MenuScreens::SetUp();
        cfg_put_int(extras(), 4012, -1);
        cfg_put_int(extras(), 4016, -1);
        cfg_put_int(extras(), 4128, -1);
        for (int i = 0; i < 16; ++i) put_item(extras(), 8, 8 + i, 20 + 40 * i, 100, 30, 30);
        put_item(extras(), 8, 24, 600, 440, 30, 30);
        mode_change_now(modes, MODE_TITLE);
    }
    void open()
    {
        enter(MODE_EXTRAS);
        ASSERT_TRUE(settle(MODE_EXTRAS, 2));
    }
    static int entry_x(int i) { return 35 + 40 * i; }
};

TEST_F(ExtrasMenu, LockedEntriesAreNotSelectable)
{
    syssave_flag_set(832 + 0, 1);
    syssave_flag_set(832 + 2, 1);
    for (int i = 0; i < 3; ++i) extras_entry(i, 20, 0);
    open();
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 8), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 9), 0);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 10), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 24), 1);
    play(MODE_EXTRAS, click_at(entry_x(1), 110));
    EXPECT_EQ(current(), MODE_EXTRAS);
    EXPECT_EQ(g_entered[20], 0);
    play(MODE_EXTRAS, click_at(entry_x(2), 110));
    EXPECT_EQ(current(), 20);
    EXPECT_EQ(g_entered[20], 1);
}

TEST_F(ExtrasMenu, EachActionLeadsWhereItSays)
{
    struct Case {
        int code, argument;
        int mode;  // where the menu ends up
        int var, value;  // a game variable the action sets (-1 none)
    } cases[] = {
        {2, 7, MODE_GAME, 2038, 7},     // play from a point of the story
        {7, 1, MODE_SCENE, -1, 0},      // the scene list
        {20, 0, 20, -1, 0},             // any other screen by its number
        {31, 1, MODE_EXTRAS, -1, 0},    // the notice only for argument 0
        {11, 0, MODE_EXTRAS, -1, 0},    // a screen that is not there
        {9, 0, MODE_EXTRAS, -1, 0},     // itself
        {-3, 0, MODE_EXTRAS, -1, 0},
        {104, 500, MODE_EXTRAS, -1, 0},  // a link past the link table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TearDown();
        SetUp();
        syssave_flag_set(832 + 3, 1);
        extras_entry(3, c.code, c.argument);
        open();
        play(MODE_EXTRAS, click_at(entry_x(3), 110));
        EXPECT_EQ(current(), c.mode);
        if (c.mode == MODE_EXTRAS) EXPECT_EQ(phase(), 2);
        if (c.var >= 0) EXPECT_EQ(savegame_var_get(c.var), c.value);
    }
}

TEST_F(ExtrasMenu, ManualIsOpenedAsFromTheExtras)
{
    syssave_flag_set(832, 1);
    extras_entry(0, 15, 0);
    mode_register(modes, MODE_MANUAL, stand_in_init<MODE_MANUAL>, nothing, nothing);
    open();
    play(MODE_EXTRAS, click_at(entry_x(0), 110), 600);
    EXPECT_EQ(current(), MODE_MANUAL);
    EXPECT_EQ(savegame_var_get(2040), 998);
}

TEST_F(ExtrasMenu, CancelAndBackReturnToTheTitle)
{
    for (const std::string& input : {std::string("100 key ESCAPE down\n+40 key ESCAPE up\n"), click_at(615, 455)}) {
        TearDown();
        SetUp();
        open();
        play(MODE_EXTRAS, input);
        EXPECT_EQ(current(), MODE_TITLE);
        EXPECT_EQ(g_entered[MODE_TITLE], 2);  // the set-up's title and the return
    }
}

TEST_F(ExtrasMenu, SharedBackgroundStaysFromTheTitleAndBack)
{
    cfg_put_int(cfg_data()->title.bytes, 4, 1);
    cfg_put_int(extras(), 4, 1);
    ASSERT_EQ(gx_create_texture(600, 8, 8, 0), 0);  // the title's background, left loaded for the next screen
    syssave_runtime_word_set(1);
    open();
    EXPECT_EQ(syssave_pair_flag_get(), 1);  // the fades change only the buttons
    EXPECT_TRUE(gx_texture_exists(600));
    play(MODE_EXTRAS, "100 key ESCAPE down\n+40 key ESCAPE up\n");
    EXPECT_EQ(current(), MODE_TITLE);
    EXPECT_TRUE(gx_texture_exists(600));
    EXPECT_EQ(syssave_runtime_word_get(), 1);

    // Without the title's switch the background goes with the menu.
    cfg_put_int(cfg_data()->title.bytes, 4, 0);
    open();
    play(MODE_EXTRAS, "100 key ESCAPE down\n+40 key ESCAPE up\n");
    EXPECT_FALSE(gx_texture_exists(600));
    EXPECT_EQ(syssave_runtime_word_get(), 0);
}

TEST_F(ExtrasMenu, DamagedTableDoesNotTakeTheMenuDown)
{
    for (int i = 0; i < 16; ++i) {
        syssave_flag_set(832 + i, 1);
        extras_entry(i, 0x7fffffff - i, -0x7fffffff);
    }
    cfg_put_int(extras(), 4012, 0x40000000);  // no such pictures
    cfg_put_int(extras(), 4016, -77);
    cfg_put_int(extras(), 4020, 1);
    for (int v = 0; v < 8; ++v) {
        cfg_put_int(extras(), 4032 + 12 * v, 0);
        cfg_put_int(extras(), 4032 + 12 * v + 4, -1);
        cfg_put_int(extras(), 4032 + 12 * v + 8, 99999);
    }
    std::memset(extras() + 3908, 0xff, 100);  // alignment codes
    open();
    std::string input;
    for (int i = 0; i < 16; ++i) input += click_at(entry_x(i), 110);
    play(MODE_EXTRAS, input, 6000);
    EXPECT_EQ(current(), MODE_EXTRAS);
    EXPECT_FALSE(modes->quit_flag);
}

}  // namespace
