// The scripted input source and the key table.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tests/support/test_support.h"

namespace {

TEST(InputScript, BadLinesAreRefusedWithTheirNumber)
{
    struct Row {
        const char* text;
        // 0 when the whole text is accepted, else the number of the refused line, counted from 1.
        int line;
    };
    // Blank lines and comments are accepted. Words left over after a complete event, as in "quit
    // now", make the line invalid instead of being ignored.
    const Row rows[] = {
        {"0 key RETURN down\n", 0},
        {"# comment only\n\n  \n", 0},
        {"0 key RETURN down\n10 key NOSUCHKEY down\n", 2},
        {"0 key 300 down\n", 1},
        {"x key RETURN down\n", 1},
        {"-5 key RETURN down\n", 1},
        {"0 key RETURN sideways\n", 1},
        {"0 button left down extra\n", 1},
        {"0 pad 4 a down\n", 1},
        {"0 pad 0 z down\n", 1},
        {"0 stick 0 middle 1 1\n", 1},
        {"0 joy 0 axis z 5\n", 1},
        {"0 wheel\n", 1},
        {"0 explode\n", 1},
        {"0 quit now\n", 1},
        {"0 text\n", 1},
    };
    for (const Row& r : rows) EXPECT_EQ(platform::input_script_set_text(r.text), r.line) << r.text;
    platform::input_script_stop();
    // A file that cannot be read gives -1, which no line number can equal.
    EXPECT_EQ(platform::input_script_load("/nonexistent/input.txt"), -1);
}

// A time with "+" counts from the event before it, so the three events fall at 100, 100 and 150.
// Press and release of SPACE are due together but are spread over two updates; otherwise a reader
// that polls once per update would never see the key down.
TEST(InputScript, RelativeTimesAndOneChangePerKeyAndFrame)
{
    // The clock stands at 1000 when the script is opened, and script times count from there: 100
    // is due at 1100 and 150 at 1150.
    clock_fake_install(1000, 0);
    ASSERT_EQ(platform::input_script_set_text("100 key SPACE down\n+0 key SPACE up\n+50 key A down\n"), 0);
    ASSERT_EQ(platform::input_open(nullptr), 0);
    uint8_t keys[256];
    platform::input_update();
    ASSERT_EQ(platform::input_keyboard_read(keys), 0);
    // The state array is indexed by key number: SPACE is 57, or 0x39. A held key reads 0x80.
    EXPECT_EQ(keys[0x39], 0);
    clock_fake_set(1100);
    platform::input_update();
    platform::input_keyboard_read(keys);
    EXPECT_EQ(keys[0x39], 0x80);  // the release waits for the next update
    // One millisecond is enough, because the release waits for another update and not for a span
    // of time.
    clock_fake_set(1101);
    platform::input_update();
    platform::input_keyboard_read(keys);
    EXPECT_EQ(keys[0x39], 0);
    // The press of A is still to come, so the script is not done although SPACE has been released.
    EXPECT_EQ(platform::input_script_done(), 0);
    clock_fake_set(1150);
    platform::input_update();
    platform::input_keyboard_read(keys);
    EXPECT_EQ(keys[0x1E], 0x80);
    EXPECT_EQ(platform::input_script_done(), 1);
    platform::input_close();
    platform::input_script_stop();
    clock_fake_remove();
}

TEST(InputScript, FileNamedByTheEnvironment)
{
    testsupport::TempDir dir;
    std::string path = dir.file("input.txt");
    ASSERT_TRUE(testsupport::write_file(path, std::string("0 pad 1 a down\n")));
    // The variable is read by input_open, so it must be set before that call and is removed right
    // after it, to keep later opens from loading this file.
    setenv("ZEM_INPUT_SCRIPT", path.c_str(), 1);
    ASSERT_EQ(platform::input_open(nullptr), 0);
    unsetenv("ZEM_INPUT_SCRIPT");
    platform::input_update();
    platform::PAD_READ p;
    EXPECT_EQ(platform::input_pad_read(0, &p), 1);  // never named: not connected
    ASSERT_EQ(platform::input_pad_read(1, &p), 0);
    EXPECT_EQ(p.buttons, platform::PAD_A);
    platform::input_close();
    platform::input_script_stop();
}

// A quit event closes the window as its close box does: a close request reaches the window procedure.
TEST(InputScript, QuitClosesTheWindowLikeItsCloseBox)
{
    // The window procedure is a lambda without captures, so that it can be passed as a plain
    // function; the counter therefore has to be static. It is set to zero separately because the
    // initialiser runs only once per process, even if the test is repeated.
    static int closes;
    closes = 0;
    platform::WINDOW* w = platform::window_create(u"quit", 0, 0, 64, 48, [](platform::WINDOW* win, uint32_t m, uintptr_t a, intptr_t b) -> intptr_t {
        if (m == platform::WM_CLOSE) ++closes;
        return platform::def_window_proc(win, m, a, b);
    });
    ASSERT_NE(w, nullptr);
    clock_fake_install(0, 0);
    ASSERT_EQ(platform::input_script_set_text("10 quit\n"), 0);
    ASSERT_EQ(platform::input_open(w), 0);
    platform::input_update();
    // Peek comes first in the loop, so msg_get is called only when a message is waiting and the
    // loop ends on an empty queue.
    platform::MSG m;
    while (platform::msg_peek(&m) && platform::msg_get(&m)) platform::msg_dispatch(&m);
    EXPECT_EQ(closes, 0);
    // An event is due at its exact time, not only after it: "10 quit" fires when the clock reads
    // 10.
    clock_fake_set(10);
    platform::input_update();
    while (platform::msg_peek(&m) && platform::msg_get(&m)) platform::msg_dispatch(&m);
    EXPECT_EQ(closes, 1);
    platform::input_close();
    platform::input_script_stop();
    clock_fake_remove();
}

// Typed text reaches the window as character messages, in order and one UTF-16 unit each; a scripted
// Enter or Backspace press types its control character as a real key does, other keys type nothing.
TEST(InputScript, TextAndControlKeysTypeCharacters)
{
    static std::u16string typed;
    typed.clear();
    platform::WINDOW* w = platform::window_create(u"text", 0, 0, 64, 48, [](platform::WINDOW* win, uint32_t m, uintptr_t a, intptr_t b) -> intptr_t {
        // The first message argument carries a single UTF-16 unit, so appending each one rebuilds
        // the text.
        if (m == platform::WM_CHAR) typed += char16_t(a);
        return platform::def_window_proc(win, m, a, b);
    });
    ASSERT_NE(w, nullptr);
    clock_fake_install(0, 0);
    ASSERT_EQ(platform::input_script_set_text("10 text A wish  é\n+10 key BACK down\n+10 key A down\n+10 key RETURN down\n"), 0);
    ASSERT_EQ(platform::input_open(w), 0);
    platform::MSG m;
    // The events fall at 10, 20, 30 and 40, and each turn of the loop after the first reaches one
    // of them. Messages are dispatched after every update, so the order in typed is the order of
    // the script.
    for (uint32_t t = 0; t <= 40; t += 10) {
        clock_fake_set(t);
        platform::input_update();
        while (platform::msg_peek(&m) && platform::msg_get(&m)) platform::msg_dispatch(&m);
    }
    // The press of A came between Backspace and Enter, yet nothing stands between \b and \r.
    EXPECT_EQ(typed, std::u16string(u"A wish \u00e9\b\r"));
    platform::input_close();
    platform::input_script_stop();
    platform::window_destroy(w);
    clock_fake_remove();
}

// These numbers also index the keyboard state and can be written in scripts, so changing one
// changes what a saved setting or script means.
TEST(InputKeys, TableMatchesTheConfigurationNumbers)
{
    struct Row {
        SDL_Scancode scancode;
        int key;
        const char* name;
    };
    const Row rows[] = {
        {SDL_SCANCODE_UP, 200, "UP"},         {SDL_SCANCODE_DOWN, 208, "DOWN"},
        {SDL_SCANCODE_LEFT, 203, "LEFT"},     {SDL_SCANCODE_RIGHT, 205, "RIGHT"},
        {SDL_SCANCODE_KP_8, 72, "NUMPAD8"},   {SDL_SCANCODE_KP_2, 80, "NUMPAD2"},
        {SDL_SCANCODE_KP_4, 75, "NUMPAD4"},   {SDL_SCANCODE_KP_6, 77, "NUMPAD6"},
        {SDL_SCANCODE_RETURN, 28, "RETURN"},  {SDL_SCANCODE_KP_ENTER, 156, "NUMPADENTER"},
        {SDL_SCANCODE_ESCAPE, 1, "ESCAPE"},   {SDL_SCANCODE_TAB, 15, "TAB"},
        {SDL_SCANCODE_SPACE, 57, "SPACE"},    {SDL_SCANCODE_BACKSPACE, 14, "BACK"},
        {SDL_SCANCODE_PAGEUP, 201, "PRIOR"},  {SDL_SCANCODE_PAGEDOWN, 209, "NEXT"},
        {SDL_SCANCODE_LCTRL, 29, "LCONTROL"}, {SDL_SCANCODE_RCTRL, 157, "RCONTROL"},
        {SDL_SCANCODE_LALT, 56, "LMENU"},     {SDL_SCANCODE_RALT, 184, "RMENU"},
        {SDL_SCANCODE_F2, 60, "F2"},          {SDL_SCANCODE_F9, 67, "F9"},
        {SDL_SCANCODE_F11, 87, "F11"},        {SDL_SCANCODE_F12, 88, "F12"},
        {SDL_SCANCODE_GRAVE, 41, "GRAVE"},    {SDL_SCANCODE_PAUSE, 197, "PAUSE"},
        {SDL_SCANCODE_LSHIFT, 42, "LSHIFT"},  {SDL_SCANCODE_RSHIFT, 54, "RSHIFT"},
    };
    for (const Row& r : rows) {
        // The three lookups must agree on every row. Two scancodes sharing one number would break
        // the way back, which is why RETURN (28) and NUMPADENTER (156) are kept apart.
        EXPECT_EQ(platform::input_key_from_scancode(r.scancode), r.key) << r.name;
        EXPECT_EQ(platform::input_scancode_from_key(r.key), (int)r.scancode) << r.name;
        EXPECT_EQ(platform::input_key_from_name(r.name), r.key) << r.name;
    }
    // Names match without regard to case, and a key can have a second name: this is the key listed
    // above as NEXT.
    EXPECT_EQ(platform::input_key_from_name("pgdn"), 209);
    // 0 means that there is no such key.
    EXPECT_EQ(platform::input_key_from_scancode(SDL_SCANCODE_UNKNOWN), 0);
}

}  // namespace
