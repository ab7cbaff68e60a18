// Keyboard, mouse, joystick and pad fronts driven by scripted device states and a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/input.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"

namespace {

// Base of the fake clock. Script times count from the start of the script, so frame(304) puts the
// clock at 100304, and code that mixed up the two scales would show here.
constexpr uint32_t kStart = 100000;

class InputTest : public ::testing::Test {
protected:
    // Call this before creating devices: it builds the input object they attach to. An ASSERT that
    // fails in here leaves only this helper, and the test body still goes on.
    void start(const char* script, platform::WINDOW* window = nullptr)
    {
        // The clock goes in before the script, so that script time 0 falls on kStart, which
        // frame() relies on.
        clock_fake_install(kStart, 0);
        ASSERT_EQ(platform::input_script_set_text(script), 0);
        input_construct(&in, 0);
        ASSERT_EQ(input_init(&in, window), 0);
    }
    void TearDown() override
    {
        // Some tests have already destructed this object, so a second destruct must be accepted.
        input_destruct(&in);
        platform::input_script_stop();
        clock_fake_remove();
    }
    // One frame at script time t (ms since the script started).
    void frame(uint32_t t, int value = 0)
    {
        // The clock moves before the poll, because the poll takes in the script events that are
        // due by then.
        clock_fake_set(kStart + t);
        input_poll(&in, value);
    }
    void keyboard()
    {
        ASSERT_EQ(input_create_device(&in, 0, INPUT_KEYBOARD, 0), 0);
        input_set_button_count(&in, 0, 2);
        input_map_button(&in, 0, 0, 28);  // Enter
        input_map_button(&in, 0, 1, 57);  // Space
        // Only button 0 gets logical code 1. The input_any_ calls search by code, not by button,
        // so Space stays out of their answers.
        input_set_button_code(&in, 0, 0, 1);
        input_set_repeat(&in, 0, 0, 300, 33);
    }
    CINPUT in{};
};

// Frames come every 16 ms. The delay of 300 is first exceeded at 304 (288 is too early). The next
// repeat needs more than 304 + 33 = 337, so 336 misses and 352 fires. The key goes up at 1000,
// between the frames at 992 and 1008.
TEST_F(InputTest, KeyRepeatTiming)
{
    start("0 key RETURN down\n1000 key RETURN up\n");
    keyboard();
    std::vector<uint32_t> pressed, repeats, released;
    for (uint32_t t = 0; t <= 1100; t += 16) {
        frame(t);
        if (input_is_pressed(&in, 0, 0)) pressed.push_back(t);
        if (input_is_repeat(&in, 0, 0)) repeats.push_back(t);
        if (input_is_released(&in, 0, 0)) released.push_back(t);
        if (t > 0 && t < 1000) {
            EXPECT_TRUE(input_is_held(&in, 0, 0)) << t;
        }
    }
    EXPECT_EQ(pressed, std::vector<uint32_t>{0});
    ASSERT_GE(repeats.size(), 3u);
    // The press, then the first frame more than 300 ms later, then every frame more than 33 ms after that.
    EXPECT_EQ(repeats[0], 0u);
    EXPECT_EQ(repeats[1], 304u);
    EXPECT_EQ(repeats[2], 352u);
    EXPECT_EQ(released, std::vector<uint32_t>{1008});
    EXPECT_TRUE(input_any_pressed(&in, 1) == 0);
}

TEST_F(InputTest, LogicalCodesAndCountLimit)
{
    start("0 key RETURN down\n0 key SPACE down\n");
    keyboard();
    frame(0);
    EXPECT_EQ(input_any_pressed(&in, 1), 1);
    EXPECT_EQ(input_any_repeat(&in, 1), 1);
    EXPECT_EQ(input_any_pressed(&in, 2), 0);
    // A button beyond the count is never looked at.
    input_set_button_count(&in, 0, 1);
    input_set_button_code(&in, 0, 1, 2);
    // The fresh up and down would give button 1 a new press edge if it were still looked at. A key
    // that merely stayed down would report no press either way and prove nothing.
    platform::input_script_set_text("0 key SPACE up\n10 key SPACE down\n");
    frame(20);
    EXPECT_EQ(input_is_pressed(&in, 0, 1), 0);
    EXPECT_EQ(input_any_pressed(&in, 2), 0);
}

TEST_F(InputTest, OutOfRangeSourcesAndButtonsAreIgnored)
{
    start("0 key RETURN down\n");
    keyboard();
    input_set_button_count(&in, 0, 1000);  // clamped to 64
    // Odd buttons get source -5, even ones 258 to 318. Both kinds lie outside the 256 key codes
    // and must read as not held.
    for (int b = 2; b < 64; ++b) input_map_button(&in, 0, b, b % 2 ? -5 : 256 + b);
    // Valid buttons are 0 to 63, so 64 is the first index past the end. This call and the next two
    // must leave button 0 working.
    input_map_button(&in, 0, 64, 28);
    input_set_button_code(&in, 0, -1, 1);
    input_set_repeat(&in, 0, 99, 1, 1);
    frame(0);
    EXPECT_EQ(input_is_pressed(&in, 0, 0), 1);
    for (int b = 2; b < 64; ++b) EXPECT_EQ(input_is_held(&in, 0, b), 0) << b;
    EXPECT_EQ(input_is_pressed(&in, 0, 64), 0);
    EXPECT_EQ(input_is_pressed(&in, 0, -1), 0);
    EXPECT_EQ(input_is_pressed(&in, 7, 0), 0);
}

// Both edges lie before the first poll at 16. The press is reported there and the release is put
// off to the next poll, so a tap shorter than a frame isn't lost.
TEST_F(InputTest, PressAndReleaseInOneFrameAreBothSeen)
{
    start("0 key RETURN down\n5 key RETURN up\n");
    keyboard();
    frame(16);
    EXPECT_EQ(input_is_pressed(&in, 0, 0), 1);
    frame(32);
    EXPECT_EQ(input_is_released(&in, 0, 0), 1);
    frame(48);
    EXPECT_EQ(input_any_activity(&in, 0), 0);
}

// The script has no key up event, so the new press at 200 can come only from the held state having
// been dropped at 100.
TEST_F(InputTest, LostDeviceDropsWhatItHeldWithoutARelease)
{
    start("0 key RETURN down\n100 focus off\n200 focus on\n");
    keyboard();
    frame(0);
    frame(50);
    EXPECT_EQ(input_is_held(&in, 0, 0), 1);
    frame(100);
    EXPECT_EQ(input_any_activity(&in, 0), 0);  // no release
    frame(150);
    EXPECT_EQ(input_any_activity(&in, 0), 0);
    frame(200);  // the device answers again with the key still down: a new press
    EXPECT_EQ(input_is_pressed(&in, 0, 0), 1);
}

// A button held over a hit area when the window loses the focus makes no click, neither then nor when the
// focus comes back after it was let go.
TEST_F(InputTest, LosingTheFocusWhileHoldingMakesNoClick)
{
    start("0 button left down\n100 focus off\n150 button left up\n200 focus on\n");
    ASSERT_EQ(input_create_device(&in, 1, INPUT_MOUSE, 0), 0);
    for (uint32_t t = 0; t <= 250; t += 50) {
        // Entry 2 is passed and latched in every frame, so a release, if one were reported, would
        // meet the condition for a click.
        frame(t, 2);
        EXPECT_EQ(input_is_released(&in, 1, 6), 0) << t;
        EXPECT_EQ(input_is_clicked(&in, 1, 6), 0) << t;
        input_latch_all(&in, 2);
    }
}

TEST_F(InputTest, MouseMotionWheelAndButtons)
{
    start("0 move 100 100\n"
          "20 move 120 100\n"   // right
          "40 move 120 90\n"    // up
          "60 wheel 1\n"
          "80 wheel -2\n"
          "100 button left down\n"
          "120 button left up\n");
    ASSERT_EQ(input_create_device(&in, 1, INPUT_MOUSE, 0), 0);
    struct Row {
        uint32_t t;
        int pressed_button;  // -1 none
    };
    // Virtual mouse buttons: 3 is motion right, 0 motion up, 4 and 5 the wheel in its two
    // directions, 6 the left button.
    const Row rows[] = {{20, 3}, {40, 0}, {60, 4}, {80, 5}, {100, 6}};
    frame(0);
    // A second frame without motion lets the effect of the first move to (100, 100) die away
    // before the rows are checked.
    frame(10);
    for (const Row& r : rows) {
        frame(r.t);
        EXPECT_EQ(input_is_pressed(&in, 1, r.pressed_button), 1) << r.t;
        frame(r.t + 10);  // nothing moves: the direction is released
        // Motion and wheel last one frame, but the left button stays down until 120, so at 110
        // button 6 has no release yet.
        EXPECT_EQ(input_is_released(&in, 1, r.pressed_button), r.pressed_button == 6 ? 0 : 1) << r.t;
    }
    int x, y;
    input_get_mouse_pos(&in, &x, &y, 0);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 90);
    frame(120);
    EXPECT_EQ(input_is_released(&in, 1, 6), 1);
}

TEST_F(InputTest, WheelOutsideTheWindowIsIgnored)
{
    ASSERT_EQ(platform::video_init(), 0);
    platform::WINDOW* w = platform::window_create(u"input", 0, 0, 320, 240, platform::def_window_proc);
    ASSERT_NE(w, nullptr);
    // The window's edges count as inside.
    start("0 move 320 240\n10 wheel 1\n30 move 321 100\n40 wheel 1\n", w);
    ASSERT_EQ(input_create_device(&in, 1, INPUT_MOUSE, 0), 0);
    frame(0);
    frame(10);
    EXPECT_EQ(input_is_pressed(&in, 1, 4), 1);
    // This frame lets go of the first wheel press, and the one at 30 moves the pointer out, so a
    // press at 40 could come only from the second turn.
    frame(20);
    frame(30);
    frame(40);
    EXPECT_EQ(input_is_pressed(&in, 1, 4), 0);
    // One notch is 120. The second turn, at x 321, left the value of the first unchanged.
    EXPECT_EQ(input_mouse_wheel(&in), 120);
    // The input object was given this window, so it goes first.
    input_destruct(&in);
    platform::window_destroy(w);
}

// The entry under the pointer goes in with the poll, and input_latch_all stores it after the
// frame's checks. A release counts as a click when its entry matches the latched one: 5 against 2
// fails, 2 against 2 passes.
TEST_F(InputTest, ClickNeedsPressAndReleaseOverTheSameEntry)
{
    start("0 button left down\n50 button left up\n100 button left down\n150 button left up\n");
    ASSERT_EQ(input_create_device(&in, 1, INPUT_MOUSE, 0), 0);
    // Pressed over entry 2, released over entry 5: no click.
    frame(0, 2);
    input_latch_all(&in, 2);
    frame(50, 5);
    EXPECT_EQ(input_is_clicked(&in, 1, 6), 0);
    input_latch_all(&in, 5);
    // Pressed and released over entry 2: a click.
    frame(100, 2);
    input_latch_all(&in, 2);
    frame(150, 2);
    EXPECT_EQ(input_is_clicked(&in, 1, 6), 1);
    input_reset(&in);
    int x, y;
    input_get_mouse_pos(&in, &x, &y, 0);
    EXPECT_EQ(x, -32000);
}

// Axis values are thousandths of the travel: 400 stays quiet, 600 presses virtual button 3.
TEST_F(InputTest, JoystickDeadZoneAndButtonTargets)
{
    start("0 joy 0 axis x 400\n"
          "20 joy 0 axis x 600\n"
          "40 joy 0 axis x 0\n"
          "40 joy 0 button 1 down\n"
          "60 joy 0 button 2 down\n");
    ASSERT_EQ(input_create_device(&in, 2, INPUT_JOYSTICK, 0), 0);
    EXPECT_EQ(input_create_device(&in, 3, INPUT_JOYSTICK, 1), 1);  // only one joystick
    // For a joystick the last argument is the virtual button to set, not a source as with keys.
    // Slots 0 to 3 precede the hardware buttons, so hardware button n sits at slot n + 4.
    input_map_button(&in, 2, 5, 10);  // hardware button 1 -> virtual 10
    input_map_button(&in, 2, 6, 99);  // hardware button 2 -> out of range, ignored
    frame(0);
    EXPECT_EQ(input_any_activity(&in, 2), 0);  // 40 % of the travel is inside the dead zone
    frame(20);
    EXPECT_EQ(input_is_pressed(&in, 2, 3), 1);
    // Two events share time 40, so one poll must report the release of the direction and the press
    // of button 10.
    frame(40);
    EXPECT_EQ(input_is_released(&in, 2, 3), 1);
    EXPECT_EQ(input_is_pressed(&in, 2, 10), 1);
    frame(60);
    EXPECT_EQ(input_is_held(&in, 2, 10), 1);
    EXPECT_EQ(input_is_pressed(&in, 2, 99), 0);
}

// Mode -1 makes init and device creation return 1, and queries answer 0 although the script holds
// a key down.
TEST_F(InputTest, OtherModesAnswerNothing)
{
    start("0 key RETURN down\n");
    CINPUT other;
    input_construct(&other, -1);
    EXPECT_EQ(input_init(&other, nullptr), 1);
    EXPECT_EQ(input_create_device(&other, 0, INPUT_KEYBOARD, 0), 1);
    input_poll(&other, 0);
    EXPECT_EQ(input_is_pressed(&other, 0, 0), 0);
    EXPECT_EQ(input_any_pressed(&other, 1), 0);
    input_destruct(&other);
}

// ---- pads ----

class PadTest : public InputTest {
protected:
    void pad_frame(uint32_t t)
    {
        // The pads are a separate object that input_poll isn't given, so they need a poll of their
        // own after the clock has moved.
        frame(t);
        xinput_poll_pad(&pads, 0, -1);
    }
    void SetUp() override
    {
        xinput_construct(&pads);
        xinput_init(&pads);
    }
    CINPUT_XINPUT pads{};
};

// The stick is fully up throughout. Setting the flag makes button 0 appear as a new press, since
// the frame before had it up.
TEST_F(PadTest, StickButtonsOnlyWithTheFlag)
{
    start("0 stick 0 left 0 32767\n");
    pad_frame(0);
    EXPECT_EQ(xinput_is_pressed(&pads, 0, 0), 0);
    xinput_set_stick_buttons(&pads, 1);
    pad_frame(16);
    EXPECT_EQ(xinput_is_pressed(&pads, 0, 0), 1);
}

TEST_F(PadTest, StickConditionsTable)
{
    struct Row {
        const char* stick;
        int x, y, button;
    };
    // Left stick directions are buttons 0 to 3, right stick ones 14 to 17, in the order up, down,
    // left, right. The threshold lies between 24000 and 30000: the last row is deflected but
    // presses nothing.
    const Row rows[] = {{"left", 0, 30000, 0},  {"left", 0, -30000, 1}, {"left", -30000, 0, 2},
                        {"left", 30000, 0, 3},  {"right", 0, 30000, 14}, {"right", 0, -30000, 15},
                        {"right", -30000, 0, 16}, {"right", 30000, 0, 17}, {"left", 24000, 0, -1}};
    for (const Row& r : rows) {
        std::string script = "0 stick 0 " + std::string(r.stick) + " " + std::to_string(r.x) + " " +
                             std::to_string(r.y) + "\n";
        start(script.c_str());
        // A new pad object for each row keeps a button held in one row from hiding a press in the
        // next.
        xinput_construct(&pads);
        xinput_init(&pads);
        xinput_set_stick_buttons(&pads, 1);
        pad_frame(0);
        for (int b = 0; b < XINPUT_BUTTONS; ++b)
            EXPECT_EQ(xinput_is_pressed(&pads, 0, b), b == r.button ? 1 : 0) << r.stick << r.x << r.y << b;
        input_destruct(&in);
    }
}

// 6553 is about 20 % of 32767 and 10922 about 33 %. One axis outside the dead zone is enough to
// keep both, and the values come through unscaled.
TEST_F(PadTest, DeadZoneKeepsBothAxesOrNeither)
{
    start("0 stick 0 left 6553 6553\n20 stick 0 left 10922 6553\n");
    pad_frame(0);
    EXPECT_EQ(pads.state[0].lx, 0);
    EXPECT_EQ(pads.state[0].ly, 0);
    pad_frame(20);
    EXPECT_EQ(pads.state[0].lx, 10922);
    EXPECT_EQ(pads.state[0].ly, 6553);
}

TEST_F(PadTest, RepeatAndDisconnect)
{
    start("0 pad 0 a down\n500 pad 0 disconnect\n");
    xinput_set_repeat(&pads, 0, 10, 300, 33);
    std::vector<uint32_t> repeats;
    for (uint32_t t = 0; t < 400; t += 16) {
        pad_frame(t);
        if (xinput_is_repeat(&pads, 0, 10)) repeats.push_back(t);
    }
    ASSERT_GE(repeats.size(), 3u);
    EXPECT_EQ(repeats[0], 0u);
    EXPECT_EQ(repeats[1], 304u);
    EXPECT_EQ(repeats[2], 352u);  // at least 33 ms after the last
    pad_frame(400);
    EXPECT_EQ(xinput_is_held(&pads, 0, 10), 1);
    pad_frame(500);  // the cable is pulled: nothing is reported, not even a release
    EXPECT_EQ(pads.records[0].released, 0u);
    EXPECT_EQ(xinput_is_held(&pads, 0, 10), 0);
    // A second frame after the disconnect shows that the release isn't merely delayed.
    pad_frame(516);
    EXPECT_EQ(xinput_any_activity(&pads, 0), 0);
}

}  // namespace
