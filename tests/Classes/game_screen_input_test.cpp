// Game screen input: the text click reveals then advances, auto and skip keys and actions, quick save,
// and actions deferred during a load, driven by scripted input and a fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_movie.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "Classes/script/message_window.h"
#include "engine/base/mode_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/movie_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kStart = 100000;
uint32_t g_now = 0;

struct GameScreenInput : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    uint32_t t = 0;

    void SetUp() override
    {
        std::u16string folder;
        fs_engine_path(dir.path() + "/", &folder);
        ASSERT_EQ(app_set_module_folder(folder.c_str()), 0);
        save_test_config(dir.path());
        cfg_data()->system.right_button_mode = 2;
        for (int i = 0; i < 3; ++i) cfg_data()->system.font_entry[i] = -1;
        workbuf_alloc(workbuf_a(), 2048);
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart);
    }
    void TearDown() override
    {
        game_input_set_hooks(nullptr);
        game_layer_stop(modes, &worker);
    }
    // A fresh set-up for the next row of a table.
    void restart()
    {
        TearDown();
        SetUp();
        t = 0;
    }
    // Starts the game screen on a script of two long pages (or `pages`, and `more` short ones after them)
    // with the scripted input.
    void start(const char* input, int more = 0, const char* pages = nullptr)
    {
        ASSERT_EQ(platform::input_script_set_text(input), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        screens_test_wire(modes);
        app_game_init();
        savegame_reset();
        CSCRIPT_VM* vm = app_script_vm();
        ASSERT_NE(vm, nullptr);
        game_set_start_kind(0);
        mode_change_now(modes, MODE_GAME);
        sysmenu_set_enabled(1);  // the script's menu instruction: auto, skip and the actions can be used
        std::string text = pages ? pages : ".byte 63\n.slot \"One two three.@P\"\n.byte 63\n.slot \"Two three.@P\"\n";
        for (int i = 0; i < more; ++i) text += ".byte 63\n.slot \"More.@P\"\n";
        auto image = assemble((text + "ret\n").c_str());
        screens_test_run_scenario(vm, image);
    }
    // Runs frames of 16 ms until the time reaches until (ms since the input started).
    void run_to(uint32_t until)
    {
        while (t < until && mode_manager_current(modes) == MODE_GAME) {
            t += 16;
            g_now = t;
            clock_fake_set(kStart + t);
            mode_manager_run(modes);
            // The slowest reveal, so a page takes many frames.
            if (msg_test_flags(msgwin_engine(), MSGF_INSTANT)) msg_set_speed(msgwin_engine(), 4, 0);
        }
    }
    static std::string page()
    {
        const MESSAGE_STATE& s = msgwin_record()->state;
        return s.segment_count > 0 ? std::string(s.segments[0].text).substr(0, 3) : std::string();
    }
    static bool page_whole()
    {
        CMESSAGE_TEXT* m = msgwin_engine();
        return msg_revealed_chars(m, 0) == msg_get_segment_length(m, 0);
    }
};

TEST_F(GameScreenInput, ClickOrBoundPageKeyRevealsTheUnfinishedPage)
{
    struct Row {
        const char* input;
        uint8_t page_down_action;
        bool revealed;
    };
    const Row rows[] = {
        {"200 button left down\n+40 button left up\n", 0, true},
        {"200 key NEXT down\n+40 key NEXT up\n", 21, true},  // page down bound to the text advance
        {"200 key NEXT down\n+40 key NEXT up\n", 0, false},
        {"", 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.input);
        restart();
        start(r.input);
        syssave_get_settings2()->action_codes[1] = r.page_down_action;
        run_to(150);
        ASSERT_EQ(page(), "One");
        ASSERT_FALSE(page_whole());
        run_to(208);  // the frame of the press: the revealed page may already hand over to the next
        const bool progressed = page() == "Two" || (page() == "One" && page_whole());
        EXPECT_EQ(progressed, r.revealed);
    }
}

TEST_F(GameScreenInput, SpaceAndCtrlRunAutoAndSkipWhileHeld)
{
    start("100 key SPACE down\n300 key LCONTROL down\n500 key LCONTROL up\n600 key SPACE up\n");
    run_to(200);
    EXPECT_TRUE(msgwin_auto_on());
    // Ctrl while auto runs turns auto off and skip on; releasing it ends skip.
    run_to(304);
    EXPECT_FALSE(msgwin_auto_on());
    EXPECT_TRUE(msgwin_skip_on());
    run_to(550);
    EXPECT_FALSE(msgwin_skip_on());
}

TEST_F(GameScreenInput, ToggledAutoAndSkipAreClearedByAClickAdvance)
{
    start("1000 button left down\n+40 button left up\n");
    run_to(100);
    syssave_get_settings2()->options4[1] = 1;  // a click stops auto
    for (int code : {4, 5}) {
        int handled = -1;
        EXPECT_EQ(game_do_action(code, 1, &handled), 1);
        EXPECT_EQ(handled, 0);
        EXPECT_EQ(game_click_consumed(), 1);
    }
    EXPECT_TRUE(msgwin_skip_on());
    EXPECT_FALSE(msgwin_auto_on());  // skip turned auto off
    EXPECT_EQ(game_do_action(4, 0, nullptr), 1);
    EXPECT_TRUE(msgwin_auto_on());
    run_to(1100);
    EXPECT_FALSE(msgwin_auto_on());
    EXPECT_FALSE(msgwin_skip_on());
}

TEST_F(GameScreenInput, ConsumedClickDoesNotAdvance)
{
    start("200 button left down\n+40 button left up\n");
    run_to(100);
    game_do_action(4, 1, nullptr);  // auto on, the next click is swallowed
    game_do_action(4, 1, nullptr);  // and off again
    ASSERT_EQ(game_click_consumed(), 1);
    run_to(260);
    EXPECT_EQ(game_click_consumed(), 0);
    EXPECT_FALSE(page_whole());
}

TEST_F(GameScreenInput, QuickSaveNeedsAFinishedPageAndHonoursTheConfirmationBit)
{
    start("");
    run_to(100);
    int handled = 0;
    EXPECT_EQ(game_do_action(10, 0, &handled), 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(savegame_quick_exists(), 0);  // the page is still being shown
    msg_set_flags(msgwin_engine(), MSGF_WAITING, 1);  // the page is finished
    syssave_get_settings2()->confirm_bits = 1 << 3;
    game_do_action(10, 0, &handled);
    EXPECT_EQ(savegame_quick_exists(), 0);  // no confirmation dialog: nothing saved unconfirmed
    static int dialog_id = -1;
    app_game_links()->open_dialog = [](const char*, const char*, const char*, const char*, int, int, int id, int) {
        dialog_id = id;
    };
    game_do_action(10, 0, &handled);
    app_game_links()->open_dialog = nullptr;
    EXPECT_EQ(dialog_id, 2);  // the quick-save question; the answer is the game screen's
    EXPECT_EQ(screen_mode_phase(), 7);
    EXPECT_EQ(savegame_quick_exists(), 0);
    screen_set_phase(0);
    syssave_get_settings2()->confirm_bits = 0;
    game_do_action(10, 0, &handled);
    EXPECT_EQ(savegame_quick_exists(), 1);
}

TEST_F(GameScreenInput, ActionsAskedDuringALoadAreDeferredNotLost)
{
    start("");
    run_to(100);
    EXPECT_EQ(game_take_deferred_action(), -1);
    for (int code : {1, 10, 100}) {
        EXPECT_EQ(game_do_action(code, 0, nullptr, 1), 1);
        EXPECT_EQ(game_take_deferred_action(), code);
    }
    game_do_action(4, 0, nullptr, 1);  // auto is not deferred
    EXPECT_EQ(game_take_deferred_action(), -1);
    EXPECT_TRUE(msgwin_auto_on());
    EXPECT_EQ(game_do_action(21, 0, nullptr), 0);
}

// The menu's shortcut keys and pad actions pick buttons by their codes and remembered states.
TEST_F(GameScreenInput, ShortcutKeysAndPadActionsPickMenuButtons)
{
    struct Row {
        const char* input;
        int button;  // -1: the item stays as it was
        int pad;
    };
    const Row rows[] = {
        {"200 key F3 down\n", 0, 0},                         // save
        {"200 key F5 down\n", 2, 0},                         // options
        {"200 key F6 down\n", -1, 0},                        // never mapped
        {"200 key F7 down\n", 7, 0},                         // quick save, shown and enabled
        {"200 key F8 down\n", -1, 0},                        // quick load shown disabled: not by key
        {"200 key F9 down\n", 9, 0},                         // hide the window, whatever its state
        {"100 key LSHIFT down\n200 key F3 down\n", -1, 0},  // Shift leaves the keys alone
        {"0 pad 0 connect\n200 pad 0 lshoulder down\n", 3, 1},  // pad action 3: auto
        {"0 pad 0 connect\n200 pad 0 y down\n", 5, 1},          // pad action 2: the log
        {"0 pad 0 connect\n200 pad 0 x down\n", -1, 1},         // pad action 1: voice, no such button
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.input);
        restart();
        cfg_data()->system.pad_switch = r.pad;
        start(r.input);
        sysmenu_set_button(7, 10, 0, 0);
        sysmenu_set_button_state(7, 1, 1);
        sysmenu_set_button(8, 11, 0, 0);
        sysmenu_set_button_state(8, 2, 1);
        sysmenu_set_button(9, 8, 0, 0);
        sysmenu_set_button_state(9, 2, 1);
        run_to(208);  // the frame of the press
        int by_key = 0;
        EXPECT_EQ(sysmenu_input(65, -1, &by_key), r.button < 0 ? -1 : 65 + 11 + r.button);
        EXPECT_EQ(by_key, r.button >= 0 ? 1 : 0);
        sysmenu_set_enabled(0);
        EXPECT_EQ(sysmenu_input(65, -1, &by_key), -1);  // a disabled menu maps nothing
    }
}

TEST_F(GameScreenInput, BarMenuOpensOnlyWithAShownButtonAndSlidesOpenAndClosed)
{
    cfg_get_game()->menu_style = 0;  // a bar from the top
    start("");
    run_to(100);
    for (int j = 0; j < SYSMENU_BUTTONS; ++j) sysmenu_set_button_state(j, 0, 1);
    EXPECT_EQ(sysmenu_click(-1, hit_list_global(), 0), 0);
    EXPECT_EQ(sysmenu_get_state(), SYSMENU_CLOSED);
    sysmenu_set_button_state(4, 1, 1);
    EXPECT_EQ(sysmenu_click(-1, hit_list_global(), 0), 1);
    EXPECT_EQ(sysmenu_get_state(), SYSMENU_OPENING);
    int opened = 0;
    sysmenu_update(0, 0, 6.0f, &opened);
    EXPECT_EQ(opened, 0);
    EXPECT_NEAR(sysmenu_slide_progress(), 0.7071f, 0.001f);  // opening eases out: sin 45 degrees half way
    sysmenu_update(0, 0, 6.0f, &opened);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(sysmenu_get_state(), SYSMENU_OPEN);
    EXPECT_TRUE(hit_is_enabled(sysmenu_list(), 11 + 4));
    EXPECT_FALSE(hit_is_enabled(sysmenu_list(), 11));
    EXPECT_EQ(sysmenu_blocks_input(), 1);
    sysmenu_begin_close(-1);
    EXPECT_EQ(sysmenu_get_state(), SYSMENU_CLOSING);
    EXPECT_FALSE(hit_is_enabled(sysmenu_list(), 11 + 4));
    sysmenu_update(0, 0, 6.0f, &opened);
    EXPECT_NEAR(sysmenu_slide_progress(), 0.5f, 0.001f);  // closing is linear
    sysmenu_update(0, 0, 6.0f, &opened);
    EXPECT_EQ(sysmenu_get_state(), SYSMENU_CLOSED);
    // The script's instruction disables the menu: a click does nothing then.
    sysmenu_op_menu(0);
    EXPECT_EQ(sysmenu_click(-1, hit_list_global(), 0), 0);
}

// A cancel (Esc, the right button as cancel, the pad's cancel) closes an open bar even where no button
// closes it; with the bar closed it runs the cancel action the script stored (here 1: hide the window).
TEST_F(GameScreenInput, CancelClosesTheOpenBarAndRunsTheStoredActionWhenClosed)
{
    const char* const inputs[] = {"400 key ESCAPE down\n", "400 button right down\n", "0 pad 0 connect\n400 pad 0 b down\n"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        for (int open : {1, 0}) {
            restart();
            cfg_data()->system.pad_switch = 1;
            cfg_get_game()->menu_style = 0;
            start(input);
            syssave_get_settings2()->pad_buttons[0] = 11;  // cancel: B
            syssave_get_settings2()->pad_buttons[1] = 10;
            const int32_t hide = 1;
            std::memcpy(savegame_get_record()->zero8708, &hide, 4);
            run_to(100);
            if (open) {
                SysMenu_Open(0);
                run_to(300);
                ASSERT_EQ(sysmenu_get_state(), SYSMENU_OPEN);
            }
            run_to(420);
            EXPECT_EQ(sysmenu_get_state(), open ? SYSMENU_CLOSING : SYSMENU_CLOSED);
            EXPECT_EQ(screen_mode_phase(), open ? 0 : 3);
        }
    }
}

// A drag over the scene scrolls the script's hotspot scroll area: its spots move with it and the drag clicks
// nothing; a click where a spot now lies activates it.
TEST_F(GameScreenInput, DragScrollsTheHotspotAreaAndItsSpots)
{
    cfg_get_game()->menu_style = 0;
    layout_set_sizes(640, 480, 640, 480);
    start("100 move 400 200\n200 button left down\n300 move 200 200\n400 button left up\n"
          "600 move 530 130\n700 button left down\n+40 button left up\n",
          0,
          "game 203, 0, 1, 1280, 480\n"         // a scroll area twice the screen's width
          "game 92, 5, 1, 700, 100, 60, 60\n"   // spot 5 beyond the right edge
          "game 93, 5, 0, 1, spot\n"            // its click jumps to `spot`
          "idle: wait 1\njmp idle\n"
          "spot: .byte 63\n.slot \"Spot.@I@P\"\n");
    run_to(500);
    int dx = 0, dy = 0;
    drag_get_offsets(1, &dx, &dy, 0);
    EXPECT_EQ(dx, -200);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(hit_entry(hit_list_global(), 5)->x, 500);
    EXPECT_EQ(page(), "");
    run_to(760);
    EXPECT_EQ(page(), "Spo");
}

// A menu button of code 16 plays its sound and jumps to the script label of its second parameter, through the
// fade-out of a label jump.
TEST_F(GameScreenInput, LabelButtonJumpsToItsScriptLabel)
{
    cfg_get_game()->menu_style = 3;  // always open
    HIT_AREA* e = &cfg_get_game()->menu_items[11];
    e->x = e->y = 20;
    e->w = e->h = 40;
    start("100 move 30 30\n200 button left down\n+40 button left up\n");
    sysmenu_set_button(0, 16, 0, 7);
    sysmenu_set_button_state(0, 1, 1);
    sysmenu_refresh_buttons();
    run_to(208);
    EXPECT_EQ(game_get_label(), 7);
    EXPECT_EQ(screen_mode_phase(), 6);
}

TEST_F(GameScreenInput, MenuNavigationThroughALoopOfDisabledButtonsEnds)
{
    cfg_get_game()->nav_neighbours = 1;  // navigation by neighbours
    cfg_get_game()->menu_style = 3;  // always open
    auto right_of = [](int item, int right) {
        HIT_AREA* e = &cfg_get_game()->menu_items[item];
        e->neighbour[0] = e->neighbour[1] = e->neighbour[2] = -1;
        e->neighbour[3] = right;
        e->w = e->h = 10;
    };
    right_of(11, 12);
    right_of(12, 13);
    right_of(13, 12);  // a loop that does not pass the start
    start("200 key RIGHT down\n");
    for (int j = 0; j < SYSMENU_BUTTONS; ++j) sysmenu_set_button_state(j, j == 0 ? 1 : 2, 1);
    run_to(208);
    EXPECT_EQ(sysmenu_navigate(11, hit_list_global()), 0);
}

// The handle: a tap reveals the page; dragged up it runs auto, further up skip, back down auto again, and
// letting go ends auto.
TEST_F(GameScreenInput, FloatingHandleTapAndUpwardDrag)
{
    // Thresholds of 100 pixels with a dead zone of 10, a 40-pixel handle at (100, 300).
    auto configure = [] {
        SYSTEM_CONFIG& s = cfg_data()->system;
        s.handle_up = s.handle_down = s.handle_left = s.handle_right = 100;
        s.handle_dead_zone = 10;
        HIT_AREA* item = &cfg_get_game()->handle;
        item->w = item->h = 40;
        syssave_get_settings2()->handle_x = 100;
        syssave_get_settings2()->handle_y = 300;
        syssave_get_settings2()->options4[1] = 1;  // a tap may stop auto
    };
    configure();
    start("100 move 120 320\n200 button left down\n+40 button left up\n");
    run_to(208);
    EXPECT_FALSE(page_whole());  // the handle took the press
    run_to(260);
    EXPECT_TRUE(page_whole() || page() == "Two");  // the tap on release

    restart();
    configure();
    start("100 move 120 320\n200 button left down\n300 move 120 270\n400 move 120 170\n500 move 120 270\n"
          "600 button left up\n",
          200);  // enough pages that skip mode does not reach the end
    struct Step {
        uint32_t at;
        bool autos, skips;
    } steps[] = {{316, true, false}, {416, false, true}, {516, true, false}, {650, false, false}};
    for (const Step& s : steps) {
        run_to(s.at);
        EXPECT_EQ(msgwin_auto_on() != 0, s.autos) << s.at;
        EXPECT_EQ(msgwin_skip_on() != 0, s.skips) << s.at;
    }
}

// Right-button layout 4: a page key acts through its latch once released; a swipe of the held left button
// advances the text.
TEST_F(GameScreenInput, LayoutFourLatchesAndSwipe)
{
    cfg_data()->system.right_button_mode = 4;
    start("200 key NEXT down\n400 key NEXT up\n", 200);
    syssave_get_settings2()->action_codes[320 - 316] = 5;  // page latch 1 down: skip
    run_to(384);
    EXPECT_FALSE(msgwin_skip_on());  // held: nothing yet
    run_to(400);
    EXPECT_TRUE(msgwin_skip_on());

    for (int moved : {0, 1}) {
        SCOPED_TRACE(moved);
        restart();
        cfg_data()->system.right_button_mode = 4;
        cfg_data()->system.swipe = 1;
        cfg_data()->system.swipe_distance = 10;  // a tenth of the window width
        layout_set_sizes(960, 540, 960, 540);
        // Pages that wait for a click at their end.
        start(moved ? "100 move 100 100\n200 button left down\n600 move 300 100\n900 button left up\n"
                    : "100 move 100 100\n200 button left down\n900 button left up\n",
              0, ".byte 63\n.slot \"One.@I@P\"\n.byte 63\n.slot \"Two.@I@P\"\n");
        run_to(300);
        ASSERT_EQ(page(), "One");
        ASSERT_TRUE(page_whole());  // the press showed the page; holding on does not advance it
        run_to(800);
        EXPECT_EQ(page() == "Two", moved == 1);
        EXPECT_EQ(game_click_consumed(), 0);
    }
}

// The window the player hid comes back with the page key that is bound to hiding it, or Space; the other
// page key does nothing.
TEST_F(GameScreenInput, HiddenWindowComesBackWithItsOwnKey)
{
    struct Row {
        const char* input;
        int up_action, down_action;  // bytes 316 and 317
        bool back;
    } rows[] = {
        {"200 key PRIOR down\n", 8, 0, true},
        {"200 key PRIOR down\n", 0, 8, false},
        {"200 key NEXT down\n", 0, 8, true},
        {"200 key SPACE down\n", 0, 0, true},
        {"200 key A down\n", 8, 8, false},
    };
    static int shown = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.input);
        restart();
        start(r.input);
        game_links()->fade_in_done = [] { ++shown; };
        syssave_get_settings2()->action_codes[0] = (uint8_t)r.up_action;
        syssave_get_settings2()->action_codes[1] = (uint8_t)r.down_action;
        run_to(192);
        screen_set_phase(3);
        shown = 0;
        run_to(208);  // the frame of the press (nothing is chosen, so the frame itself shows nothing)
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(game_unhide_check(), r.back ? 1 : 0);
        EXPECT_EQ(shown, r.back ? 1 : 0);
        game_links()->fade_in_done = nullptr;
    }
}

// A movie seen for the first time plays to its end whatever the player presses, and the game takes input
// again once it has ended; a movie seen before ends at a click.
TEST_F(GameScreenInput, FirstTimeMovieCannotBeSkippedASeenOneCan)
{
    struct Row {
        const char* what;
        bool seen;
    } rows[] = {{"first time", false}, {"seen before", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        testsupport::MovieFixture m;  // 5 pictures at 10 a second: half a second
        m.audio_rate = 0;
        std::filesystem::create_directories(dir.path() + "/base");
        ASSERT_TRUE(testsupport::write_movie_fixture(dir.path() + "/base/op.nut", m));
        game_movie_clear();
        game_movie_create();
        cfg_get_game()->movie_flag_base = 100;  // movie flags from system flag 100
        syssave_flag_set(100, r.seen ? 1 : 0);
        HIT_AREA* screen = &cfg_get_game()->items[64];
        *screen = HIT_AREA{};
        screen->w = screen->rect_a.w = 4000;
        screen->h = screen->rect_a.h = 4000;
        start("200 button left down\n+40 button left up\n", 0,
              "game 159, \"op.nut\", 0, 0\n.byte 63\n.slot \"After.@P\"\n");
        run_to(150);
        ASSERT_EQ(screen_mode_phase(), 4);
        ASSERT_EQ(game_movie_is_playing(), 1);
        EXPECT_EQ(app_input_allowed(), r.seen ? 1 : 0);
        run_to(300);  // past the click
        EXPECT_EQ(game_movie_is_playing(), r.seen ? 0 : 1);
        EXPECT_EQ(screen_mode_phase(), r.seen ? 0 : 4);
        run_to(800);  // past the movie's end
        EXPECT_EQ(game_movie_is_playing(), 0);
        EXPECT_EQ(screen_mode_phase(), 0);
        EXPECT_EQ(app_input_allowed(), 1);
        EXPECT_EQ(page(), "Aft");
        EXPECT_EQ(syssave_flag_get(100), 1);
        game_movie_destroy();
    }
}

}  // namespace
