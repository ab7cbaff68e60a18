// The demo's options screen through the shell: the text speed chosen on the screen is the speed at which
// the game reveals its pages (set from the title, then changed in the game through F5), a first-visit
// picture whose OK item has no area still closes with a click, and the pad steps a slider.
#include <gtest/gtest.h>

#include <string>

#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/mode/options_screen.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/script/message_text.h"
#include "platform/input.h"
#include "tests/Classes/save_test_config.h"
#include "tests/app/demo_shell_fixture.h"
#include "tests/support/demo_text.h"

namespace {

struct DemoOptions : DemoShell {
    void input(const std::string& text)
    {
        ASSERT_EQ(platform::input_script_set_text(text.c_str()), 0);
        run_until([] { return platform::input_script_done() != 0; }, 400);
    }
    void click(int x, int y)
    {
        input("50 move " + std::to_string(x) + " " + std::to_string(y) + "\n+50 button left down\n+50 button left up\n");
    }
    // Drags the knob of a slider along its row.
    void drag(int from_x, int to_x, int y)
    {
        const std::string row = " " + std::to_string(y) + "\n";
        input("50 move " + std::to_string(from_x) + row + "+50 button left down\n+50 move " +
              std::to_string((from_x + to_x) / 2) + row + "+50 move " + std::to_string(to_x) + row +
              "+50 button left up\n");
    }
    void wait_options_input()
    {
        run_until([&] { return mode() == MODE_OPTIONS && phase() == 5; });
        ASSERT_EQ(mode(), MODE_OPTIONS);
        ASSERT_EQ(phase(), 5);
    }
    static const MESSAGE_SEGMENT& first_segment() { return msgwin_record()->state.segments[0]; }
    static std::string page() { return std::string(first_segment().text).substr(0, 9); }
    static bool page_finished()
    {
        CMESSAGE_TEXT* m = msgwin_engine();
        return m && msg_is_paged(m) && msg_test_flags(m, MSGF_WAITING);
    }
};

// The text speed knob runs from x 300 to 700 on the demo's text page (its centre at 312 for 0, 500 for 50,
// 688 for 100); Back is at (840, 500).
TEST_F(DemoOptions, TextSpeedChosenOnTheScreenIsTheGamesRevealSpeed)
{
    ASSERT_NO_FATAL_FAILURE(to_title());
    click(480, 436);
    ASSERT_NO_FATAL_FAILURE(wait_options_input());
    drag(500, 300, 120);  // the slowest
    EXPECT_EQ(syssave_get_settings1()->text_speed, 0);
    click(840, 500);
    run_until([&] { return mode() == MODE_TITLE && phase() == 4; });
    ASSERT_NO_FATAL_FAILURE(start_from_title());
    const std::string first = testsupport::demo_head(testsupport::kDemoLanguage, "Good morn");
    const std::string second = testsupport::demo_head(testsupport::kDemoLanguage, "I am Aki.");
    run_until([&] { return page() == first; });
    ASSERT_EQ(page(), first);
    for (int i = 0; i < 60; ++i) frame();
    // One character in 8 frames: the page is far from shown after one second.
    EXPECT_FALSE(page_finished());
    EXPECT_LT(msg_revealed_chars(msgwin_engine(), 0), 12);
    EXPECT_GT(first_segment().char_count, 20);

    // F5 opens the options over the game; the fastest speed shows the next page at once.
    input("50 key F5 down\n+50 key F5 up\n");
    ASSERT_NO_FATAL_FAILURE(wait_options_input());
    drag(312, 700, 120);
    EXPECT_EQ(syssave_get_settings1()->text_speed, 100);
    click(840, 500);
    run_until([&] { return mode() == MODE_GAME && page_finished(); }, 600);
    ASSERT_TRUE(page_finished());
    EXPECT_EQ(page(), first);  // the game goes on where it was
    input("50 move 480 400\n+50 button left down\n+50 button left up\n");
    run_until([&] { return page() == second; }, 600);
    ASSERT_EQ(page(), second);
    for (int i = 0; i < 3 && !page_finished(); ++i) frame();
    EXPECT_TRUE(page_finished());
}

TEST_F(DemoOptions, FirstVisitPictureWithoutAnOkAreaClosesWithAClick)
{
    // The demo's background as a first-visit picture; its OK item (548) has no area in the demo's table.
    cfg_get_options()->first_visit_picture = 131;
    ASSERT_NO_FATAL_FAILURE(to_title());
    click(480, 436);
    run_until([&] { return mode() == MODE_OPTIONS && phase() == 2; });
    ASSERT_EQ(phase(), 2);
    click(100, 300);
    run_until([&] { return phase() == 5; }, 200);
    EXPECT_EQ(phase(), 5);
    EXPECT_EQ(syssave_get_record()->reserved64[4] & 2, 2);  // shown once for this system save
}

}  // namespace

// The pad steps the text speed slider: down to the page's tab and on to the speed knob, then right and
// left move the speed by 5 a press.
TEST_F(DemoOptions, PadStepsTheTextSpeedSlider)
{
    ASSERT_NO_FATAL_FAILURE(to_title());
    click(480, 436);
    ASSERT_NO_FATAL_FAILURE(wait_options_input());
    ASSERT_EQ(syssave_get_settings1()->text_speed, 50);
    press({"pad 0 down", "pad 0 down", "pad 0 right", "pad 0 right"});
    EXPECT_EQ(hit_get_current(hit_list_global()), OPT_ITEM_SPEED_KNOB);
    EXPECT_EQ(syssave_get_settings1()->text_speed, 60);
    press({"pad 0 down", "pad 0 down", "pad 0 left", "pad 0 left", "pad 0 left", "pad 0 left"});
    EXPECT_EQ(syssave_get_settings1()->text_speed, 40);
}
