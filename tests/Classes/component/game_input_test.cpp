// Game input: bindings, tests, latches, device mode, navigation, geometry and drags, driven by a
// scripted input file and a fake clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "engine/base/mode_manager.h"
#include "platform/clock.h"
#include "engine/graphics/view_fit.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tests/support/test_support.h"

namespace {

// Script times and the argument of frame() both count in milliseconds from this clock value.
constexpr uint32_t kStart = 50000;

// Writes an int at a byte offset into a table. The caller must keep offset + 4 within the table.
void put_int(void* table, int offset, int32_t v) { std::memcpy((uint8_t*)table + offset, &v, 4); }

std::vector<int> g_events;
int record_event(int mode)
{
    g_events.push_back(mode);
    return 0;
}
void noop() {}

// Drives the input code without a device: start() loads a script and frame(t) moves the fake clock
// to t and lets the input code take up what the script has due by then. Settings and hooks are put
// in place before start(), and nothing advances between two frame() calls, so several queries can
// look at the same frame.
class GameInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tables are global to the process, so values from an earlier test are wiped before
        // this one sets its own.
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
        cfg_data()->system.pad_switch = 1;
        cfg_data()->system.right_button_mode = 2;
        USER_SETTINGS* u = syssave_get_settings2();
        u->pad_buttons[0] = 11;  // cancel: B
        u->pad_buttons[1] = 10;  // decide: A
        layout_set_sizes(1920, 1080, 1280, 720);
        modes = mode_manager_init(32);
        mode_register(modes, 2, noop, noop, noop);
        mode_register_event(modes, 2, record_event);
        mode_change_now(modes, 2);
        // The list is emptied after the mode change, so it holds only what the test itself causes.
        g_events.clear();
        hooks.modes = modes;
        game_input_set_hooks(&hooks);
        clock_fake_install(kStart, 0);
    }
    void TearDown() override
    {
        game_input_term();
        // The hooks point at the mode manager, so they are taken away before it is deleted.
        game_input_set_hooks(nullptr);
        platform::input_script_stop();
        clock_fake_remove();
        mode_manager_term(modes);
        mode_manager_delete(modes);
        // The global list refers to a vector local to the test, so it must not keep those entries
        // for the next one.
        hit_set_entries(hit_list_global(), nullptr, 0);
    }
    void start(const char* script)
    {
        // The clock returns to the start before the script is set, so a second start() in one test
        // begins at script time 0 again.
        clock_fake_set(kStart);
        ASSERT_EQ(platform::input_script_set_text(script), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
    }
    void frame(uint32_t t, int item = -1)
    {
        clock_fake_set(kStart + t);
        game_input_frame_update(item);
    }
    // Closes a frame and must come after the queries of that frame. Only the latch test needs it.
    void end_frame(int item = -1) { game_input_pad_update(item); }
    CMODE_MANAGER* modes = nullptr;
    GAME_INPUT_HOOKS hooks{};
};

TEST_F(GameInputTest, BindingsTable)
{
    struct Row {
        const char* event;
        std::function<int()> test;
        int expected;
    };
    // The argument of the decide and cancel queries says whether the pad counts: with 0, pad A and
    // pad B are ignored, while Escape and the right button still cancel. Directions with argument
    // 1 are the digits of a numeric keypad (8 up, 2 down, 4 left, 6 right); with 0 they are -1 and
    // 1.
    const Row rows[] = {
        {"key RETURN down", [] { return game_input_decide_pressed(); }, 1},
        {"key NUMPADENTER down", [] { return game_input_decide_pressed(); }, 1},
        {"button left down", [] { return game_input_decide_pressed(); }, 1},
        {"pad 0 a down", [] { return game_input_decide_pressed(); }, 1},
        {"pad 0 a down", [] { return game_input_decide_pressed(0); }, 0},
        {"key ESCAPE down", [] { return game_input_cancel_pressed(0); }, 1},
        {"button right down", [] { return game_input_cancel_pressed(0); }, 1},
        {"pad 0 b down", [] { return game_input_cancel_pressed(0); }, 0},
        {"pad 0 b down", [] { return game_input_cancel_pressed(1); }, 1},
        {"key TAB down", [] { return game_input_menu_pressed(); }, 1},
        {"pad 0 start down", [] { return game_input_menu_pressed(); }, 1},
        {"key NEXT down", [] { return game_input_page_key(0); }, 1},
        {"key PRIOR down", [] { return game_input_page_key(0); }, -1},
        {"wheel -1", [] { return game_input_page_key(0); }, 1},
        {"wheel 1", [] { return game_input_page_key(0); }, -1},
        {"key UP down", [] { return game_input_direction(1); }, 8},
        {"key NUMPAD4 down", [] { return game_input_direction(1); }, 4},
        {"key DOWN down", [] { return game_input_direction(1); }, 2},
        {"pad 0 right down", [] { return game_input_direction(1); }, 6},
        {"key LEFT down", [] { return game_input_direction(0); }, -1},
        {"key NUMPAD6 down", [] { return game_input_direction(0); }, 1},
        {"key RMENU down", [] { return game_input_alt_down(); }, 1},
        {"key RSHIFT down", [] { return game_input_shift_down(); }, 1},
        {"pad 0 x down", [] { return game_input_pad_action(); }, 1},
        {"pad 0 b down", [] { return game_input_pad_action(); }, 5},
        {"pad 0 lshoulder down", [] { return game_input_pad_action(); }, 3},
        {"pad 0 down down", [] { return game_input_pad_updown(); }, 1},
    };
    for (const Row& r : rows) {
        std::string script = std::string("0 ") + r.event + "\n";
        start(script.c_str());
        frame(0);
        EXPECT_EQ(r.test(), r.expected) << r.event;
        // Input ends after each row, so a button held in one row is not still down in the next.
        // TearDown calls this again after the last row, so a repeated call must do no harm.
        game_input_term();
    }
}

TEST_F(GameInputTest, RightButtonCancelsOnlyInModeTwo)
{
    cfg_data()->system.right_button_mode = 1;
    start("0 button right down\n");
    frame(0);
    EXPECT_EQ(game_input_cancel_pressed(1), 0);
    // The press itself is still seen. Mode 1 only stops it from counting as a cancel.
    EXPECT_EQ(game_input_mouse_right_test(), 1);
}

TEST_F(GameInputTest, PageKeyHeldReportsOnceOnReleaseThroughEachLatch)
{
    start("0 key NEXT down\n100 key NEXT up\n");
    std::vector<int> l1, l2;
    for (uint32_t t = 0; t <= 200; t += 20) {
        // Both latches are read in the same frame, so reading the first must not use up the
        // release for the second.
        frame(t);
        l1.push_back(game_input_page_latch1());
        l2.push_back(game_input_page_latch2());
        end_frame();
    }
    std::vector<int> expected(11, 0);
    // The frames are 20 ms apart and the key goes up at 100, so index 100 / 20 = 5 reports it. The
    // frames while the key is held give 0.
    expected[5] = 1;  // the frame of the release
    EXPECT_EQ(l1, expected);
    EXPECT_EQ(l2, expected);
}

TEST_F(GameInputTest, DeviceModeFollowsTheLastUsedDevice)
{
    start("0 pad 0 a down\n20 pad 0 a up\n100 move 10 10\n200 key SPACE down\n");
    EXPECT_EQ(game_input_device_mode(), DEVICE_MODE_NONE);
    frame(0);
    EXPECT_EQ(game_input_device_mode(), DEVICE_MODE_PAD);
    frame(40);  // the pad's release still counts as pad input; then nothing: unchanged
    frame(60);
    EXPECT_EQ(game_input_device_mode(), DEVICE_MODE_PAD);
    frame(100);
    EXPECT_EQ(game_input_device_mode(), DEVICE_MODE_MOUSE);
    frame(200);
    // Two events in all: the pad's second frame and the frame without input repeat nothing, and
    // the SPACE key at 200 adds no third one.
    EXPECT_EQ(g_events, (std::vector<int>{2, 1}));
}

TEST_F(GameInputTest, MenuActionsFromThePad)
{
    // While this int is 0 the menu action is -1, as the last check of the test shows, so it has to
    // be set before the rows run.
    put_int(cfg_get_game(), 27588, 1);
    struct Row {
        const char* button;
        int expected;
    };
    const Row rows[] = {{"start", 12}, {"lshoulder", 10}, {"rshoulder", 11}, {"x", 4}, {"y", 7},
                        {"lthumb", 14}, {"rthumb", 15},  {"left", 2},       {"right", 3}, {"up", -1}};
    for (const Row& r : rows) {
        start((std::string("0 pad 0 ") + r.button + " down\n").c_str());
        frame(0);
        EXPECT_EQ(game_input_menu_action(), r.expected) << r.button;
        game_input_term();
    }
    start("0 stick 0 right 32767 0\n");
    frame(0);
    EXPECT_EQ(game_input_menu_action(), 19);
    // A pending leave selection comes before the stick, which is still held over: the answer is 1
    // and not 19. The query also uses the selection up, so it is reported once.
    hit_set_selection(hit_list_global(), NAV_LEAVE_B);
    EXPECT_EQ(game_input_menu_action(), 1);
    EXPECT_EQ(hit_get_selection(hit_list_global()), -1);
    put_int(cfg_get_game(), 27588, 0);
    EXPECT_EQ(game_input_menu_action(), -1);
}

HIT_AREA item(int x, int group = 0)
{
    HIT_AREA a{};
    a.x = x;
    a.y = 0;
    a.w = 10;
    a.h = 10;
    a.enabled = 1;
    a.group = group;
    // Zero would name entry 0 as a neighbour in each direction. -1 means there is none.
    for (int& n : a.neighbour) n = -1;
    return a;
}

TEST_F(GameInputTest, NeighbourNavigation)
{
    put_int(cfg_get_game(), 27588, 1);
    std::vector<HIT_AREA> items = {item(0), item(100), item(200), item(300), item(400)};
    // Right from 0: 1 and 2 are disabled and point at each other (a cycle without the start).
    items[0].neighbour[HIT_NEIGHBOUR_RIGHT] = 1;
    items[1].neighbour[HIT_NEIGHBOUR_RIGHT] = 2;
    items[2].neighbour[HIT_NEIGHBOUR_RIGHT] = 1;
    // With both disabled, the walk from 0 goes 1, 2, 1 and so on without ever coming back to 0.
    // Checking only for a return to the start would not end it.
    items[1].enabled = items[2].enabled = 0;
    // Down from 0: disabled 3 passes on to 4.
    items[0].neighbour[HIT_NEIGHBOUR_DOWN] = 3;
    items[3].neighbour[HIT_NEIGHBOUR_DOWN] = 4;
    items[3].enabled = 0;
    items[0].neighbour[HIT_NEIGHBOUR_UP] = NAV_LEAVE_A;
    hit_set_entries(hit_list_global(), items.data(), (int)items.size());
    start("0 key RIGHT down\n20 key RIGHT up\n40 key DOWN down\n60 key DOWN up\n80 key UP down\n");
    frame(0);
    // The pointer is put at a place no entry has, so a move by the navigation would show.
    platform::pointer_set(-1, -1);
    game_input_navigate(0);  // ends, nothing moves
    int x, y;
    platform::pointer_get(&x, &y);
    EXPECT_EQ(x, -1);
    // This frame delivers the release of the key before, so that the next press stands alone. The
    // frame at 60 does the same.
    frame(20);
    frame(40);
    game_input_navigate(0);
    platform::pointer_get(&x, &y);
    EXPECT_EQ(x, 405);  // the centre of entry 4
    frame(60);
    frame(80);
    game_input_navigate(0);
    // A neighbour value that is a leave code and not an index goes into the list's selection, for
    // the menu action to pick up later.
    EXPECT_EQ(hit_get_selection(hit_list_global()), NAV_LEAVE_A);
}

TEST_F(GameInputTest, PlainNavigationStepsThroughTheGroup)
{
    std::vector<HIT_AREA> items = {item(0), item(100), item(200, 1), item(300)};
    hit_set_entries(hit_list_global(), items.data(), (int)items.size());
    start("0 key DOWN down\n");
    frame(0);
    // Starts from entry 1. Entry 2 belongs to group 1 and is passed over, so the pointer lands on
    // entry 3 at 300 + 10 / 2 = 305.
    game_input_navigate(1);
    int x, y;
    platform::pointer_get(&x, &y);
    EXPECT_EQ(x, 305);
}

TEST_F(GameInputTest, AlignmentTable)
{
    struct Row {
        ALIGN_CODE code;
        int lw, lh, dx, dy;
    };
    // A code is a horizontal mode and percentage, then the vertical pair. The shift is that
    // percentage of half the difference between the screen and 1280 x 720. For 1920 that half is
    // 320, so mode 1 at 50 gives -160 and mode 2 at 100 gives 320. Modes 1 to 4 are tried on a
    // larger screen and 5, 6 and 8 on a smaller one, where mode 1 finds no spare room and gives 0.
    // Mode 9 moves nothing.
    const Row rows[] = {
        {{1, 50, 0, 0}, 1920, 1080, -160, 0}, {{2, 100, 0, 0}, 1920, 1080, 320, 0},
        {{0, 0, 4, 100}, 1920, 1080, 0, 180}, {{0, 0, 3, 50}, 1920, 1080, 0, -90},
        {{1, 50, 0, 0}, 1024, 720, 0, 0},     {{5, 100, 0, 0}, 1024, 720, 128, 0},
        {{6, 100, 8, 100}, 1024, 600, -128, -60}, {{9, 100, 9, 100}, 1920, 1080, 0, 0},
    };
    for (const Row& r : rows) {
        layout_set_sizes(r.lw, r.lh, 1280, 720);
        int x = 0, y = 0;
        layout_apply_alignment(&x, &y, &r.code);
        EXPECT_EQ(x, r.dx) << int(r.code.h_mode) << " " << r.lw;
        EXPECT_EQ(y, r.dy) << int(r.code.v_mode) << " " << r.lh;
    }
}

TEST_F(GameInputTest, PlaceItemCentresAndAligns)
{
    std::vector<HIT_AREA> items = {item(10)};
    items[0].y = 20;
    hit_set_entries(hit_list_global(), items.data(), 1);
    ALIGN_CODE code{2, 50, 0, 0};
    layout_place_item(0, &code);
    EXPECT_EQ(items[0].rect_b.x, 10);
    // The item first moves with the centred design area, by (1920 - 1280) / 2 = 320, and then by
    // the alignment, 50 percent of 320 = 160. rect_b keeps the place before the move and rect_a
    // the one after it.
    EXPECT_EQ(items[0].x, 10 + 320 + 160);
    EXPECT_EQ(items[0].y, 20 + 180);
    EXPECT_EQ(items[0].rect_a.x, items[0].x);
    layout_place_item(5, &code);  // outside the list: nothing
}

TEST_F(GameInputTest, LongPressAndDragRelease)
{
    start("0 move 100 100\n20 button left down\n600 move 150 130\n700 button left up\n");
    DRAG_AREA area{};
    // Must run before drag_track. The tracking calls name slot 0 and never receive the area, yet
    // its offsets are expected to be filled in at the end.
    drag_area_init(&area);
    EXPECT_EQ(area.width, 288);
    frame(0);
    frame(20);
    EXPECT_EQ(drag_track(0, -1, 100, 100, 1), 1);
    std::vector<int> codes;
    // Index i of the codes is the frame at 40 + 20 * i, and the button goes down at 20. Index 24
    // is therefore time 520, which is 500 ms after the press.
    for (uint32_t t = 40; t <= 700; t += 20) {
        frame(t);
        int x, y;
        platform::pointer_get(&x, &y);
        codes.push_back(drag_track(0, -1, x, y, 1));
    }
    EXPECT_EQ(codes.front(), 2);
    EXPECT_EQ(codes[23], 2);  // 480 ms after the press: still short
    EXPECT_EQ(codes[24], 3);  // 500 ms: a long press
    EXPECT_EQ(codes.back(), 4);
    // The offset is the way from the press to the release: 150 - 100 and 130 - 100.
    EXPECT_EQ(area.offset_x, 50);
    EXPECT_EQ(area.offset_y, 30);
    EXPECT_EQ(drag_is_active(0), 0);
    // The long-press mark outlives the drag, so a caller can still ask for it after the release.
    EXPECT_EQ(drag_get_long_press(0), 1);
}

TEST_F(GameInputTest, FullScreenToggle)
{
    int calls = 0, wanted = -1;
    static int* p_calls;
    static int* p_wanted;
    // The lambda captures nothing, so it reaches the two locals through static pointers. They are
    // set anew on each run, because the locals live on the stack.
    p_calls = &calls;
    p_wanted = &wanted;
    hooks.switch_window_mode = [](int m) {
        ++*p_calls;
        *p_wanted = m;
        return 0;
    };
    game_input_set_hooks(&hooks);
    put_int(cfg_get_options(), 32, 1);  // switching forbidden
    start("0 key LMENU down\n0 key RETURN down\n");
    frame(0);
    game_input_fullscreen_toggle();
    EXPECT_EQ(calls, 0);
    // No new frame is needed: both keys still count as pressed in the frame at 0, so the second
    // call differs from the first only in the options.
    put_int(cfg_get_options(), 32, 0);
    put_int(cfg_get_options(), 36, 1);
    game_input_fullscreen_toggle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(wanted, 2);
}

TEST_F(GameInputTest, IdleTimer)
{
    cfg_data()->system.idle_timer = 1;
    cfg_data()->system.idle_seconds = 2;
    start("3000 key RETURN down\n");
    frame(0);
    EXPECT_EQ(game_input_idle_state(), 1);
    frame(2000);
    EXPECT_EQ(game_input_idle_state(), 1);
    // The limit of 2 s has to be exceeded: at 2000 the state is still 1, and one millisecond later
    // it is 2. Input at 3000 gives 0.
    frame(2001);
    EXPECT_EQ(game_input_idle_state(), 2);
    frame(3000);
    EXPECT_EQ(game_input_idle_state(), 0);
}

}  // namespace

namespace {

// Writes the low byte first whatever the byte order of the machine, as the cursor and RIFF formats
// require.
void le16(std::string& s, int v)
{
    s.push_back(char(v & 255));
    s.push_back(char((v >> 8) & 255));
}
void le32(std::string& s, uint32_t v)
{
    le16(s, int(v & 0xFFFF));
    le16(s, int(v >> 16));
}

// A 2 x 2 24-bit cursor with its hot spot at (1, 0) and the top-left pixel masked out.
std::string tiny_cursor()
{
    std::string s;
    le16(s, 0);
    le16(s, 2);
    le16(s, 1);
    // The explicit length keeps the zero bytes, which would otherwise end the string early.
    s += std::string("\x02\x02\x00\x00", 4);
    le16(s, 1);
    le16(s, 0);
    // The picture's size is the 40-byte bitmap header, two colour rows of 8 bytes and two mask
    // rows of 4. It starts at 22, behind the 6-byte file header and one 16-byte directory entry.
    le32(s, 40 + 16 + 8);
    le32(s, 22);
    le32(s, 40);
    le32(s, 2);
    // The height in the bitmap header counts the picture and its mask together, so a cursor of 2
    // rows says 4.
    le32(s, 4);
    le16(s, 1);
    le16(s, 24);
    for (int i = 0; i < 6; ++i) le32(s, 0);
    // Rows are stored from the bottom up and padded to four bytes: two pixels of three bytes make
    // 6, filled to 8.
    s += std::string("\x01\x02\x03\x04\x05\x06\x00\x00", 8);  // bottom row
    s += std::string("\x07\x08\x09\x0a\x0b\x0c\x00\x00", 8);  // top row
    s += std::string("\x00\x00\x00\x00", 4);                  // mask, bottom row
    // The highest bit of a mask byte belongs to the leftmost pixel, so 80 hides the top-left one.
    s += std::string("\x80\x00\x00\x00", 4);                  // mask, top row
    return s;
}

TEST(GameCursor, DecodesPictureMaskAndHotSpot)
{
    testsupport::TempDir dir;
    std::string path = dir.file("arrow.cur");
    ASSERT_TRUE(testsupport::write_file(path, tiny_cursor()));
    // Widens byte by byte, which is right only for a path in plain ASCII.
    std::u16string wide(path.begin(), path.end());
    uint32_t* px = nullptr;
    int w, h, hx, hy;
    ASSERT_EQ(game_cursor_decode(wide.c_str(), &px, &w, &h, &hx, &hy), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(hx, 1);
    EXPECT_EQ(hy, 0);
    // The bytes 07 08 09 are blue, green and red, which gives 090807, and the mask bit turns alpha
    // to 0. The top row comes first in the decoded pixels, although it is last in the file.
    EXPECT_EQ(px[0], 0x00090807u);
    EXPECT_EQ(px[1], 0xFF0C0B0Au);
    EXPECT_EQ(px[2], 0xFF030201u);
    std::free(px);
    // A cut file and a plain bitmap are no cursors.
    std::string cut = tiny_cursor().substr(0, 30);
    ASSERT_TRUE(testsupport::write_file(path, cut));
    EXPECT_EQ(game_cursor_decode(wide.c_str(), &px, &w, &h, &hx, &hy), 1);
    // px still held the freed address, so a failed decode must set it to null itself.
    EXPECT_EQ(px, nullptr);
    CMOUSE_CURSOR c;
    cursor_construct(&c);
    cursor_set_file_decoder(game_cursor_from_file);
    EXPECT_EQ(cursor_load_file(&c, nullptr, wide.c_str()), 1);
    EXPECT_EQ(cursor_on_setcursor(&c), 0);
    // The decoder is set for the whole process, so it is removed again for the tests that follow.
    cursor_set_file_decoder(nullptr);
}

std::string riff_chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    // The size counts the body alone. The pad byte after an odd body is left out of it, but a
    // reader has to skip it.
    le32(s, uint32_t(body.size()));
    s += body;
    if (body.size() & 1) s.push_back('\0');
    return s;
}

// An animated cursor of two 2 x 2 frames (the tiny cursor and a recoloured copy); seq and rate optional.
std::string tiny_ani(const std::vector<uint32_t>& seq, const std::vector<uint32_t>& rate, uint32_t frames = 2,
                     uint32_t flags = 3)
{
    std::string other = tiny_cursor();
    // Offset 62 is 22 + 40, the first byte behind the file and bitmap headers, so the copy stays a
    // valid cursor and differs in one pixel.
    other[62] = char(0x55);  // a colour byte of the bottom row
    std::string head;
    // Nine 32-bit values make the 36 bytes that the first one announces. Without a sequence the
    // step count equals the frame count. The 10 is the rate used when there is no rate chunk, and
    // in the flags bit 0 stands for icon frames and bit 1 for a sequence.
    for (uint32_t v : {36u, frames, uint32_t(seq.empty() ? frames : seq.size()), 0u, 0u, 0u, 0u, 10u, flags}) le32(head, v);
    auto list = [](const std::vector<uint32_t>& v) {
        std::string b;
        for (uint32_t x : v) le32(b, x);
        return b;
    };
    std::string body = "ACON" + riff_chunk("anih", head);
    if (!rate.empty()) body += riff_chunk("rate", list(rate));
    if (!seq.empty()) body += riff_chunk("seq ", list(seq));
    body += riff_chunk("LIST", "fram" + riff_chunk("icon", tiny_cursor()) + riff_chunk("icon", other));
    return riff_chunk("RIFF", body);
}

TEST(GameCursor, AnimatedCursorFramesSequenceAndRates)
{
    const std::string ani = tiny_ani({0, 1, 0}, {6, 12, 3});
    CURSOR_FILE f;
    ASSERT_EQ(game_cursor_read(reinterpret_cast<const uint8_t*>(ani.data()), ani.size(), &f), 0);
    ASSERT_EQ(f.frames.size(), 2u);
    EXPECT_EQ(f.frames[0].hot_x, 1);
    EXPECT_NE(f.frames[0].pixels, f.frames[1].pixels);
    EXPECT_EQ(f.sequence, std::vector<int32_t>({0, 1, 0}));
    EXPECT_EQ(f.step_ms, std::vector<uint32_t>({100, 200, 50}));  // 1/60 s each
    // Without seq and rate: each frame once, at the header's rate.
    const std::string plain = tiny_ani({}, {}, 2, 1);
    ASSERT_EQ(game_cursor_read(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), &f), 0);
    EXPECT_EQ(f.sequence, std::vector<int32_t>({0, 1}));
    // The header's rate of 10 sixtieths is 166.67 ms, and the fraction is dropped.
    EXPECT_EQ(f.step_ms, std::vector<uint32_t>({166, 166}));
    // Damaged files: a step naming a frame that is not there, more frames than pictures, raw bitmap frames,
    // and every cut of a good file.
    for (const std::string& bad : {tiny_ani({0, 2}, {}), tiny_ani({}, {}, 3, 1), tiny_ani({}, {}, 2, 0)})
        EXPECT_EQ(game_cursor_read(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), &f), 1);
    // Tries each proper prefix, starting with no bytes at all. f is reused, so a failed read must
    // also leave no frames behind in it.
    for (size_t n = 0; n < ani.size(); ++n) {
        const std::vector<uint8_t> cut(ani.begin(), ani.begin() + long(n));
        EXPECT_EQ(game_cursor_read(cut.data(), cut.size(), &f), 1) << n;
        EXPECT_TRUE(f.frames.empty());
    }
}

TEST(GameCursor, AnimatedCursorStepsWithTheFrameClockAndBuiltInCursorExists)
{
    ASSERT_EQ(platform::video_init(), 0);
    testsupport::TempDir dir;
    const std::string path = dir.file("busy.ani");
    ASSERT_TRUE(testsupport::write_file(path, tiny_ani({0, 1, 0}, {6, 12, 3})));
    const std::u16string wide(path.begin(), path.end());
    // The animation counts its time from the load, so the clock is fixed at 1000 before the file
    // is read.
    clock_fake_install(1000, 0);
    CMOUSE_CURSOR c;
    cursor_construct(&c);
    cursor_set_file_decoder(game_cursor_from_file);
    ASSERT_EQ(cursor_load_file(&c, nullptr, wide.c_str()), 0);
    ASSERT_NE(c.animation, nullptr);
    // The pointers are copied, since c.animation becomes null once the built-in cursor is loaded.
    const std::vector<platform::CURSOR*> frames = c.animation->frames;
    struct {
        uint32_t at;
        int frame;
    } steps[] = {{1000, 0}, {1099, 0}, {1100, 1}, {1299, 1}, {1300, 0}, {1350, 0}, {1450, 1}};  // repeats after 350 ms
    for (const auto& s : steps) {
        cursor_animate(&c, s.at);
        EXPECT_EQ(c.custom, frames[size_t(s.frame)]) << s.at;
    }
    EXPECT_EQ(cursor_on_setcursor(&c), 1);
    // Opcode 89 with an empty name asks for the built-in cursor 107; it replaces the animation.
    EXPECT_EQ(cursor_load_resource(&c, nullptr, u"107"), 0);
    EXPECT_EQ(c.animation, nullptr);
    EXPECT_NE(c.custom, nullptr);
    EXPECT_EQ(cursor_load_resource(&c, nullptr, u"108"), 1);
    cursor_drop_custom(&c);
    EXPECT_EQ(c.custom, nullptr);
    cursor_set_file_decoder(nullptr);
    clock_fake_remove();
}

}  // namespace

TEST(LayoutFromConfig, FitsTheDesignSizeIntoTheLogicalScreen)
{
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    SYSTEM_CONFIG* s = cfg_get_system_rw();
    // The width is the tighter side: 1920 / 1280 = 1.5 against 1200 / 720 = 1.67. At 1.5 the
    // screen is 1200 / 1.5 = 800 design rows high, which leaves (800 - 720) / 2 = 40 above and
    // below.
    s->logical_w = 1920, s->logical_h = 1200, s->design_w = 1280, s->design_h = 720;
    layout_init_from_config();
    EXPECT_FLOAT_EQ(g_view_fit.scale, 1.5f);
    EXPECT_EQ(g_view_fit.virtual_h, 800);
    EXPECT_EQ(g_view_fit.margin_y, 40);
    s->design_w = 0;  // a broken table leaves the identity fit
    layout_init_from_config();
    EXPECT_FLOAT_EQ(g_view_fit.scale, 1.0f);
    EXPECT_EQ(g_view_fit.margin_y, 0);
    // The tables and the layout are global, so both go back to zero for the tests that run after
    // this one.
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    layout_set_sizes(0, 0, 0, 0);
}
