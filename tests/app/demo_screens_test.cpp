// The demo through the shell with the save and load screen and the message log: saving from the game keeps the
// running game, loading the save brings its page back, the log opens over the game and closes again.
// ThreadSanitizer: the save and load jobs run on the worker while the frames go on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Classes/component/application.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "app/shell.h"
#include "engine/base/mode_manager.h"
#include "engine/script/message_text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tests/app/demo_shell_fixture.h"
#include "tests/support/demo_text.h"

using namespace platform;

namespace {

struct DemoScreens : DemoShell {
    // The scenario's first pages, as the language the demo starts in shows them.
    static std::string first_page() { return testsupport::demo_head(testsupport::kDemoLanguage, "Good morn"); }
    static std::string second_page() { return testsupport::demo_head(testsupport::kDemoLanguage, "I am Aki."); }
    static std::string third_page() { return testsupport::demo_head(testsupport::kDemoLanguage, "A soft wi"); }
    static std::string page()
    {
        const MESSAGE_STATE& s = msgwin_record()->state;
        return s.segment_count > 0 ? std::string(s.segments[0].text).substr(0, 9) : std::string();
    }
    static bool page_finished()
    {
        CMESSAGE_TEXT* m = msgwin_engine();
        return m && msg_is_paged(m) && msg_test_flags(m, MSGF_WAITING);
    }
    void input(const std::string& text) { ASSERT_EQ(platform::input_script_set_text(text.c_str()), 0); }
    // Opens the save and load screen by the game action bound to the Page Up key, and waits for its input.
    void open_saveload(int action)
    {
        syssave_get_settings2()->action_codes[0] = (uint8_t)action;
        input("50 key PRIOR down\n+50 key PRIOR up\n");
        run_until([&] { return mode() == MODE_SAVELOAD && phase() == 2; });
        ASSERT_EQ(mode(), MODE_SAVELOAD);
        ASSERT_EQ(phase(), 2);
    }
};

TEST_F(DemoScreens, SaveKeepsTheGameAndLoadBringsItsPageBack)
{
    ASSERT_NO_FATAL_FAILURE(start_from_title());
    run_until([&] { return mode() == MODE_GAME && page() == first_page(); });
    ASSERT_EQ(page(), first_page());
    input("100 move 480 400\n+50 button left down\n+50 button left up\n+400 button left down\n+50 button left up\n");
    run_until([] { return page() == second_page(); }, 600);
    ASSERT_EQ(page(), second_page());

    // Saving waits for the page to be shown whole. Then save into the first slot (position 0 at 160, 90 of the
    // demo layout); the screen then returns to the game. With thumbnails on, the save keeps the scene's picture.
    run_until([] { return page_finished(); }, 600);
    cfg_get_saveload()->thumbnails = 1;
    cfg_get_saveload()->capture_w = 160;
    cfg_get_saveload()->capture_h = 90;
    open_saveload(1);
    EXPECT_EQ(saveload_get_mode(), SAVELOAD_FORM_SAVE);
    click_at(200, 120);
    run_until([&] { return mode() == MODE_GAME; }, 600);
    ASSERT_EQ(mode(), MODE_GAME);
    auto check = std::make_unique<CSAVEDATA_GAME>();
    EXPECT_EQ(savegame_read_validate(0, check.get(), 0, nullptr), 0);
    ASSERT_GT(check->thumbnail_size, 54);
    EXPECT_EQ(check->thumbnail[0], 'B');
    EXPECT_EQ(check->thumbnail[1], 'M');
    int32_t bits = 0, offset = 0;
    std::memcpy(&offset, check->thumbnail + 10, 4);
    std::memcpy(&bits, check->thumbnail + 28, 2);
    EXPECT_EQ(bits, 24);
    // Not a black picture: the scene was captured.
    bool lit = false;
    for (int32_t i = offset; i < check->thumbnail_size && !lit; ++i) lit = check->thumbnail[i] != 0;
    EXPECT_TRUE(lit);
    run_until([] { return false; }, 30);
    EXPECT_EQ(page(), second_page());  // the game went on where it was

    // On to the next page (the rest of this one, which holds until its voice has ended, then the next), then
    // load the save.
    for (int i = 0; i < 8 && page() != third_page(); ++i) {
        input("100 button left down\n+50 button left up\n");
        run_until([] { return page() == third_page(); }, 400);
    }
    ASSERT_EQ(page(), third_page());
    open_saveload(2);
    EXPECT_EQ(saveload_get_mode(), SAVELOAD_FORM_LOAD);
    EXPECT_EQ(saveload_position_has_data(0), 1);
    click_at(200, 120);
    run_until([&] { return mode() == MODE_GAME; }, 600);
    ASSERT_EQ(mode(), MODE_GAME);
    run_until([] { return page() == second_page(); }, 300);
    EXPECT_EQ(page(), second_page());
}

TEST_F(DemoScreens, LogOpensOverTheGameAndClosesBackToIt)
{
    ASSERT_NO_FATAL_FAILURE(start_from_title());
    run_until([&] { return mode() == MODE_GAME && page() == first_page(); });
    input("100 move 480 400\n+50 button left down\n+50 button left up\n+400 button left down\n+50 button left up\n");
    run_until([] { return page() == second_page(); }, 600);
    ASSERT_EQ(page(), second_page());
    int handled = 0;
    game_do_action(6, 0, &handled, 0);
    ASSERT_EQ(mode(), MODE_MSGLOG);
    run_until([&] { return phase() == 1; }, 100);
    input("100 key ESCAPE down\n+50 key ESCAPE up\n");
    run_until([&] { return mode() == MODE_GAME; }, 200);
    EXPECT_EQ(mode(), MODE_GAME);
    EXPECT_EQ(page(), second_page());
}

// The title's language button opens its dialog; a language chosen there restarts the game through the boot
// screen into the title of that language, which shows the notice of the change in the new language's words
// (from its configuration archive). Saves belong to the language they were made in: a Japanese save is not
// offered in English or Spanish and is there again when the game is back in Japanese.
}  // namespace
