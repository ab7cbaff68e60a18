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
#include "tests/Classes/save_test_config.h"
#include "tests/Classes/screens_fixture.h"
#include "tests/engine/script/vm_fixture.h"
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
        syssave_reset();
        savegame_reset();
        screens_test_start(&modes, &worker, [] { return g_now; });
        screens_test_register(modes);
        clock_fake_install(kStart, 0);
    }
    void TearDown() override
    {
        game_input_term();
        platform::input_script_stop();
        clock_fake_remove();
        screens_test_stop(modes, &worker);
    }
    // Starts the game screen on a script of two long pages with the scripted input.
    void start(const char* input)
    {
        ASSERT_EQ(platform::input_script_set_text(input), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        app_game_init();
        savegame_reset();
        CSCRIPT_VM* vm = app_script_vm();
        ASSERT_NE(vm, nullptr);
        game_set_start_kind(0);
        mode_change_now(modes, MODE_GAME);
        sysmenu_set_enabled(1);  // the script's menu instruction: auto, skip and the actions can be used
        auto image = assemble(
            ".byte 63\n.slot \"One two three.@P\"\n"
            ".byte 63\n.slot \"Two three.@P\"\n"
            "ret\n");
        SCRIPT_THREAD* th = &vm->threads[0];
        vm_thread_reset(vm, th);
        ASSERT_EQ(vm_image_from_bytes(th, image.data(), image.size()), 0);
        vm_set_thread_name(vm, 0, "script.dat", 0);
        vm_set_default_script(vm, "script.dat");
        vm_set_focus_thread(vm, 0);
        th->st.priority = 2;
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
        TearDown();
        SetUp();
        t = 0;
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

}  // namespace
