// Message dialog: lines, buttons by layout type, answers by click and keys, busy boxes and the pad walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/message_dialog.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/Classes/save_test_config.h"

namespace {

// Clock value at the start of a test; t and the times in the input scripts are milliseconds
// counted from here.
constexpr uint32_t kStart = 200000;

DIALOG_LAYOUT* layout() { return &cfg_get_system_rw()->message_dialog; }

// Layout button c at (x, y) relative to the centred window, 100 x 40.
void put_button(DIALOG_LAYOUT* l, int c, int x, int y)
{
    l->button_x[c] = x;
    l->button_y[c] = y;
    for (HIT_SOURCE_RECT& look : l->button_looks[c]) look = {0, int16_t(40 * c), 100, 40};
}

struct MessageDialog : testing::Test {
    // Keeps growing across run_to calls, so their argument is a point in time and not a duration:
    // run_to(800) followed by run_to(1200) adds about 400 ms.
    uint32_t t = 0;
    void SetUp() override
    {
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
        for (int& s : cfg_get_system_rw()->system_sounds) s = -1;
        cfg_get_system_rw()->right_button_mode = 2;
        syssave_reset();
        layout_set_sizes(640, 480, 640, 480);
        DIALOG_LAYOUT* l = layout();
        l->window_x = l->window_y = -1;
        // Offsets from the centre are -200, -90, 20 and 130. With buttons 100 wide that leaves
        // gaps of 10, so a click can never fall on two of them.
        for (int c = 0; c < 4; ++c) put_button(l, c, -200 + 110 * c, 50);
        clock_fake_install(kStart, 0);
        // The layout test chooses other languages, so each test starts again from -1.
        dlg_set_language(-1);
    }
    void TearDown() override
    {
        dlg_end();
        game_input_term();
        platform::input_script_stop();
        clock_fake_remove();
    }
    void input(const char* script)
    {
        // The script is set before game input starts. A failed ASSERT leaves only this helper, not
        // the test that called it.
        ASSERT_EQ(platform::input_script_set_text(script), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
    }
    // Frames of 16 ms until `until` or until the dialog is answered.
    void run_to(uint32_t until)
    {
        // Phase 1 is an open dialog and 2 an answered one, so an answer ends the loop early. The
        // clock moves before dlg_update, which then sees the new time. The last frame may pass the
        // limit: run_to(1000) from 0 ends at 1008.
        while (t < until && dlg_get_phase() == 1) {
            t += 16;
            clock_fake_set(kStart + t);
            dlg_update(1.0f);
            dlg_draw();
        }
    }
};

TEST_F(MessageDialog, EmptyTextsAreSkippedAndLongTextsCutWithoutSplittingACharacter)
{
    dlg_open("A", "", "B", nullptr, 0, -1, 7, 0);
    EXPECT_EQ(dlg_line_count(), 2);
    EXPECT_STREQ(dlg_line(1), "B");
    EXPECT_EQ(dlg_get_id(), 7);
    EXPECT_EQ(dlg_get_phase(), 1);

    // 63 single bytes, then a double-byte character that would end past byte 64.
    std::string longer(63, 'a');
    // The character would take bytes 64 and 65. Keeping its first byte alone would leave a broken
    // character, so the line ends after 63.
    longer += "\x82\xa0tail";
    dlg_open(longer.c_str(), nullptr, nullptr, nullptr, 1, -1, 0, 0);
    EXPECT_EQ(std::string(dlg_line(0)), std::string(63, 'a'));

    // With keep_empty the empty second text becomes a single space, while the null texts between
    // it and the last are still skipped. That gives three lines: "x", " " and "last".
    DLG_REQUEST r{};
    r.texts[0] = "x";
    r.texts[1] = "";
    r.texts[19] = "last";
    r.keep_empty = 1;
    r.type = 1;
    r.scale = 100;
    dlg_prepare(&r, layout());
    EXPECT_EQ(dlg_line_count(), 3);
    EXPECT_STREQ(dlg_line(1), " ");
    dlg_end();
    EXPECT_EQ(dlg_get_phase(), 0);
    EXPECT_EQ(dlg_get_id(), 0);
}

TEST_F(MessageDialog, ButtonsOfEachLayoutTypeAfterTheFadeIn)
{
    struct Row {
        int type, language;
        int enabled[4];
    };
    const Row rows[] = {
        {0, 0, {1, 1, 0, 0}}, {1, 0, {1, 0, 0, 0}}, {2, 0, {1, 1, 1, 0}}, {3, 0, {1, 0, 1, 0}},
        {6, 0, {0, 0, 0, 0}},
        // Language dialogs: the current language cannot be chosen; the close button always can.
        {4, 0, {0, 1, 0, 1}}, {4, 1, {1, 0, 0, 1}}, {5, 2, {1, 1, 0, 1}}, {5, 1, {1, 0, 1, 1}},
    };
    input("");
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " language " << r.language);
        dlg_set_language(r.language);
        if (r.type == 4 || r.type == 5) {
            // The third language's button has a size: three languages.
            HIT_SOURCE_RECT& third = cfg_data()->title.language_dialog.button_looks[2][0];
            // Types 4 and 5 go through the same dlg_open_alt call; this size decides whether two
            // or three languages are offered.
            third.w = third.h = r.type == 5 ? 1 : 0;
            dlg_open_alt(-1, 3, DLG_SLOT_WINDOW, DLG_SLOT_BUTTONS);
        } else {
            dlg_open("q", nullptr, nullptr, nullptr, r.type, -1, 1, 0);
        }
        for (int b = 0; b < 4; ++b) EXPECT_EQ(dlg_button_enabled(b), 0);  // nothing during the fade-in
        // Fourteen frames, counted from the current t because time runs on from row to row.
        run_to(t + 16 * 14);
        EXPECT_EQ(dlg_get_state(), 1);
        for (int b = 0; b < 4; ++b) EXPECT_EQ(dlg_button_enabled(b), r.enabled[b]) << "button " << b;
    }
}

TEST_F(MessageDialog, ClickAndCancelAnswer)
{
    // Window 640 x 480, design centre (320, 240): button 0 at (120, 290), button 1 at (230, 290).
    struct Row {
        const char* script;
        int type, answer;
    };
    // The point (150, 300) lies in button 0, which spans x 120 to 220, and (260, 300) in button 1,
    // from 230 to 330. The last two rows never move the pointer, so their answer 1 comes from
    // cancelling.
    const Row rows[] = {
        {"300 move 150 300\n320 button left down\n360 button left up\n", 0, 0},
        {"300 move 260 300\n320 button left down\n360 button left up\n", 0, 1},
        {"300 key ESCAPE down\n340 key ESCAPE up\n", 0, 1},
        {"300 button right down\n340 button right up\n", 2, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        TearDown();
        SetUp();
        // SetUp puts the clock back to kStart but leaves t alone. With the old t the first frame
        // would jump ahead past scripted events.
        t = 0;
        input(r.script);
        dlg_open("q", nullptr, nullptr, nullptr, r.type, -2, 4, 0);
        run_to(1000);
        ASSERT_EQ(dlg_get_phase(), 2);
        EXPECT_EQ(dlg_get_answer(), r.answer);
        EXPECT_EQ(dlg_get_id(), 4);
    }
}

TEST_F(MessageDialog, BusyBoxIgnoresInputUntilClosedFromOutside)
{
    input("300 key ESCAPE down\n340 key ESCAPE up\n400 key RETURN down\n440 key RETURN up\n"
          "500 move 150 300\n520 button left down\n560 button left up\n");
    dlg_open("Please wait", nullptr, nullptr, nullptr, 6, -1, 9, 1);
    // Runs beyond the last scripted event at 560 ms, so cancel, confirm and a click where button 0
    // would be have all been offered.
    run_to(800);
    EXPECT_EQ(dlg_get_phase(), 1);
    EXPECT_EQ(dlg_get_state(), 1);
    // A type-1 notice ignores cancel too.
    dlg_close();
    run_to(1200);
    EXPECT_EQ(dlg_get_phase(), 2);
}

TEST_F(MessageDialog, NeighbourWalkThroughDisabledButtonsEnds)
{
    DIALOG_LAYOUT* l = layout();
    l->neighbour_navigation = 1;
    // Right of 0 is 2, right of 2 is 3 and right of 3 is 2 again: both disabled in a type-0 dialog.
    const int right[4] = {2, -1, 3, 2};
    for (int b = 0; b < 4; ++b) {
        // Direction 3 is right; the other directions lead nowhere. From button 0 the walk goes to
        // 2, 3 and 2 again without meeting an enabled button, so it has to give up and leave the
        // hover on 0.
        for (int d = 0; d < 4; ++d) l->buttons[b].neighbour[d] = d == 3 ? right[b] : -1;
    }
    // The pointer first hovers button 0, which gives the key press a button to start from.
    input("300 move 150 300\n340 key RIGHT down\n380 key RIGHT up\n");
    dlg_open("q", nullptr, nullptr, nullptr, 0, -1, 0, 0);
    run_to(600);
    EXPECT_EQ(dlg_get_phase(), 1);
    EXPECT_EQ(dlg_hovered(), 0);
}

}  // namespace
