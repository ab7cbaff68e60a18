#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Classes/game_layer.h"
#include "Classes/component/application.h"
#include "Classes/component/game_input.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/config.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_handlers.h"
#include "Classes/script/message_window.h"
#include "engine/base/block.h"
#include "engine/base/sound_manager.h"
#include "engine/base/work_buffer.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/engine/base/sound_fixtures.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/support/test_support.h"

namespace {

// ASCII bitmap font of 6 x 6 cells, advances 5.
std::vector<uint8_t> square_font()
{
    std::vector<uint8_t> cell(36, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) cell[y * 6 + x] = 255;
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    std::vector<uint8_t> block(blk_compress_bound(cell.size()));
    const int n = blk_compress(&codec, block.data(), block.size(), cell.data(), cell.size(), 6);
    const uint32_t count = 95, data_len = (uint32_t)n, offs_at = 32 + data_len, met_at = offs_at + count * 8;
    std::vector<uint8_t> f(met_at + count * 8, 0);
    std::memcpy(f.data(), "ZEM\0", 4);
    const uint32_t head[] = {FONT_FILE_VERSION, 1, data_len, offs_at};
    std::memcpy(&f[4], head, sizeof head);
    const uint16_t cells[] = {6, 6, (uint16_t)count, 0};
    std::memcpy(&f[20], cells, sizeof cells);
    std::memcpy(&f[28], &met_at, 4);
    std::memcpy(&f[32], block.data(), data_len);
    for (uint32_t g = 0; g < count; ++g) {
        std::memcpy(&f[offs_at + g * 8 + 4], &data_len, 4);
        const int16_t adv = 5;
        std::memcpy(&f[met_at + g * 8], &adv, 2);
    }
    return f;
}

struct MsgWin : testing::Test {
    VmFixture m;

    void SetUp() override
    {
        syssave_reset();
        savegame_reset();
        *msg_show_hooks() = MSG_SHOW_HOOKS{};
        *msgwin_links() = MSGWIN_LINKS{};
        msgwin_config_defaults(msgwin_config());
        workbuf_alloc(workbuf_a(), 2048);
        gxfont_clear();
        ASSERT_EQ(gxfont_cache_create(), 0);
        auto f = square_font();
        ASSERT_EQ(font_load_memory(gxfont_cache_get(0), 8, f.data(), (uint32_t)f.size()), 0);
        style_bind(reinterpret_cast<TEXT_STYLE*>(savegame_get_record()->text_styles));
        style_get(0)->face = 6;
        register_game_instructions(m.vm.get());
        vm_set_default_script(m.vm.get(), "script.dat");
        ASSERT_EQ(msgwin_startup(m.vm.get()), 0);
        msgwin_reset_state();
    }
    void TearDown() override
    {
        msgwin_shutdown();
        style_bind(nullptr);
        gxfont_cache_destroy();
    }

    // A thread of the script archive (entry `index`) in slot `slot`.
    void load(int slot, const std::string& src, int index = 0, bool focus = true)
    {
        m.load(slot, src, 2, focus);
        vm_set_thread_name(m.vm.get(), slot, "script.dat", index);
    }
    bool paused(int slot) { return (m.t(slot).st.flags & VM_FLAG_PAUSED) != 0; }
    // Frames of the game screen's order: window update, then the machine's step.
    void frame() { msgwin_update(-1, 1.0f); m.step(); }
    void click() { msg_on_click(msgwin_engine(), 0, 0); }
    std::string segment(int i) { return msgwin_record()->state.segments[i].text; }

    int call(VM_HANDLER h, std::initializer_list<int32_t> args, std::vector<int32_t>* out = nullptr)
    {
        SCRIPT_THREAD& t = m.t(0);
        t.st.depth = 0;
        for (int32_t v : args) t.st.stack[t.st.depth++] = v;
        int r = h(m.vm.get(), &t);
        if (out) out->assign(t.st.stack, t.st.stack + t.st.depth);
        return r;
    }
};

const char* const kTwoPages =
    "game 75, \"Mika\"\n"
    ".byte 63\n.slot \"Hello there.@I@P\"\n"
    ".byte 63\n.slot \"Second page.@I@P\"\n"
    "mov r1, 7\n"
    "end: wait 100000\njmp end\n";

TEST_F(MsgWin, PagesPauseTheThreadUntilTheWindowEndsThem)
{
    load(0, kTwoPages);
    m.step();
    EXPECT_TRUE(paused(0));
    EXPECT_EQ(segment(0), "Hello there.");
    EXPECT_EQ(msgwin_record()->name.shown, 1);
    EXPECT_STREQ(msgwin_record()->name.name, "Mika");
    // The page shows, waits for a click, ends, and the script runs on to the next page.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(paused(0));
    EXPECT_TRUE(msg_is_waiting(msgwin_engine()));
    click();
    frame();
    EXPECT_EQ(segment(0), "Second page.");
    EXPECT_TRUE(paused(0));
    frame();
    click();
    frame();
    frame();
    EXPECT_EQ(m.r(0, 1), 7);

    // The log holds the name and both texts; the read-text table has both texts.
    BACKLOG_LOG* log = msgwin_backlog();
    ASSERT_EQ(backlog_entry_count(log), 3);
    EXPECT_EQ(backlog_entry(log, 0)->kind, 1);
    EXPECT_EQ(backlog_entry(log, 1)->kind, 0);
    EXPECT_EQ(backlog_entry(log, 2)->kind, 0);
    int32_t found = 0;
    readtext_find(msgwin_read_table(), 0, backlog_entry(log, 1)->string, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(msgwin_engine()->text_read, 0);
}

TEST_F(MsgWin, SameTextTwiceIsMarkedReadAndSkipPassesItWhenLimitedToReadText)
{
    msgwin_config()->skip_read_only = 1;
    msgwin_config()->log_enabled = 0;
    load(0, "again: .byte 63\n.slot \"Once more.@I@P\"\njmp again\n");
    m.step();
    EXPECT_EQ(msgwin_engine()->text_read, 0);
    EXPECT_EQ(msgwin_engine()->skip_permitted, 0);
    frame();
    click();
    frame();
    frame();
    EXPECT_EQ(msgwin_engine()->text_read, 1);
    EXPECT_EQ(msgwin_engine()->skip_permitted, 1);
}

TEST_F(MsgWin, NoWaitMarkLeavesTheThreadRunning)
{
    load(0, ".byte 63\n.slot \"Go on.@N@P\"\nmov r2, 5\nend: wait 100000\njmp end\n");
    m.step();
    EXPECT_FALSE(paused(0));
    EXPECT_EQ(m.r(0, 2), 5);
}

TEST_F(MsgWin, MessageOfANonFocusThreadResumesThatThread)
{
    load(0, "end: wait 100000\njmp end\n", 0, true);
    load(1, ".byte 63\n.slot \"Side.@I@P\"\nmov r3, 9\nend: wait 100000\njmp end\n", 1, false);
    m.step();
    EXPECT_TRUE(paused(1));
    frame();
    click();
    frame();
    frame();
    EXPECT_FALSE(paused(1));
    EXPECT_EQ(m.r(1, 3), 9);
}

TEST_F(MsgWin, RevealAtOnceRequestAppliesToTheNextTextOnly)
{
    msgwin_set_vm(m.vm.get());
    load(0, "game 83, 4096, 0, 0\n"
            ".byte 63\n.slot \"First.@I@P\"\n"
            ".byte 63\n.slot \"Second.@I@P\"\n"
            "end: wait 100000\njmp end\n");
    // Slow text so that only a reveal-at-once request shows the page in the same frame.
    msgwin_record()->state.flags &= ~MSGF_INSTANT;
    msgwin_record()->state.base_interval = 100;
    m.step();
    EXPECT_TRUE(msg_is_waiting(msgwin_engine()));
    EXPECT_EQ(backlog_entry_count(msgwin_backlog()), 0);  // not logged
    click();
    frame();
    frame();
    EXPECT_EQ(segment(0), "Second.");
    EXPECT_FALSE(msg_is_waiting(msgwin_engine()));
    EXPECT_EQ(backlog_entry_count(msgwin_backlog()), 1);
}

// The floating handle's speed factor multiplies the reveal: several times the characters in the same frames.
TEST_F(MsgWin, HandleSpeedFactorSpeedsTheReveal)
{
    int shown[2] = {0, 0};
    for (int fast : {0, 1}) {
        vm_kill_all(m.vm.get());
        msgwin_engine_reset();
        msgwin_links()->reveal_factor = fast ? +[] { return 8.0f; } : nullptr;
        load(0, ".byte 63\n.slot \"A page with quite a few characters to show.@I@P\"\nend: wait 100000\njmp end\n");
        m.step();
        msg_set_speed(msgwin_engine(), 4, 0);
        for (int i = 0; i < 6; ++i) frame();
        shown[fast] = msg_revealed_chars(msgwin_engine(), 0);
    }
    EXPECT_GT(shown[0], 0);
    EXPECT_GE(shown[1], 3 * shown[0]);
}

TEST_F(MsgWin, ChoiceTimeOutClosesChoicesWithMinusOne)
{
    load(0, "game 82, 60\n"
            ".byte 63\n.slot \"Yes@S@I@P\"\n"
            "end: wait 100000\njmp end\n");
    m.step();
    ASSERT_TRUE(msgwin_record()->state.flags & MSGF_CHOICES);
    vm_set_register(m.vm.get(), 0, 15, 3);
    for (int i = 0; i < 59; ++i) msgwin_update(-1, 1.0f);
    EXPECT_EQ(m.r(0, 15), 3);
    msgwin_update(-1, 1.0f);
    EXPECT_EQ(m.r(0, 15), -1);
}

TEST_F(MsgWin, HandlerResultsAndTableBounds)
{
    struct Case {
        VM_HANDLER h;
        std::vector<int32_t> args;
        int result;
    } cases[] = {
        {op_msg_auto_skip, {0, 1}, 1},     {op_msg_auto_skip, {0, 0}, 0},
        {op_msg_info, {5, 0}, 1},          {op_msg_info, {2, 16}, 1},
        {op_msg_area_get, {0, 7}, 1},      {op_msg_area_get, {4, 0}, 1},
        {op_msg_text_event, {32, 1, 0, 0, 0}, 1}, {op_msg_param_slot, {16, 1}, 1},
        {op_msg_style_color, {0, 10, 1, 2, 3}, 1}, {op_msg_style_font, {8, 6, 8, 400}, 1},
        {op_msg_mode, {6, 0, 0}, 1},       {op_msg_area_bind, {16, 0, 0, 0, 0, 0, 0}, 1},
        {op_msg_option_bits, {2, 0, 0}, 1}, {op_msg_macro, {8, 0}, 1},
    };
    load(0, ".string \"x\"\nend: wait 100000\njmp end\n");
    for (const Case& c : cases) {
        SCRIPT_THREAD& t = m.t(0);
        t.st.depth = 0;
        for (int32_t v : c.args) t.st.stack[t.st.depth++] = v;
        EXPECT_EQ(c.h(m.vm.get(), &t), c.result) << c.args[0];
    }
}

TEST_F(MsgWin, AutoAndSkipSwitches)
{
    load(0, "end: wait 100000\njmp end\n");
    call(op_msg_auto_skip, {2, 1});
    EXPECT_TRUE(msgwin_skip_on());
    call(op_msg_auto_skip, {1, 1});
    EXPECT_TRUE(msgwin_auto_on());
    EXPECT_FALSE(msgwin_skip_on());
    call(op_msg_auto_skip, {2, 1});
    call(op_msg_auto_skip, {1, 0});  // auto off only
    EXPECT_TRUE(msgwin_skip_on());
    call(op_msg_skip_lock, {1});
    EXPECT_FALSE(msgwin_skip_on());
    std::vector<int32_t> out;
    call(op_msg_area, {2, 5, 10, 20, 30, 40, 6, 7});
    call(op_msg_area_get, {2, 4}, &out);
    EXPECT_EQ(out, std::vector<int32_t>{40});
}

TEST_F(MsgWin, LogJumpRestoresTheSnapshotAndNothingWithoutOne)
{
    load(0, ".byte 63\n.slot \"Remember.@P\"\nend: wait 100000\njmp end\n");
    savegame_var_set(5, 42);
    m.step();
    ASSERT_EQ(backlog_entry_count(msgwin_backlog()), 1);
    BACKLOG_ENTRY entry = *backlog_entry(msgwin_backlog(), 0);
    auto record = std::make_unique<CSAVEDATA_GAME>();
    EXPECT_EQ(msgwin_log_jump(&entry, record.get()), 1);
    EXPECT_EQ(record->values[5], 42);
    // The snapshot resumes at the message instruction.
    SCRIPT_STATE state;
    std::memcpy(&state, record->script_state, sizeof state);
    EXPECT_EQ(state.threads[0].pc, 0);

    BACKLOG_ENTRY other = entry;
    other.string = 99;
    std::memset(record.get(), 0, sizeof *record);
    EXPECT_EQ(msgwin_log_jump(&other, record.get()), 0);
    EXPECT_EQ(record->values[5], 0);
}

TEST_F(MsgWin, RubyBoxesSitCentredAboveTheirSegment)
{
    load(0, "game 79, 0, \"ab\"\n"
            ".byte 63\n.slot \"Kanji@R00@Wrest.@I@P\"\nend: wait 100000\njmp end\n");
    m.step();
    EXPECT_STREQ(msgwin_ruby_text(0), "ab");
    EXPECT_EQ(msgwin_ruby_text(1), nullptr);
    const MSG_BOX box = msgwin_record()->state.segments[0].box;
    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(msgwin_ruby_box(0, &x, &y, &w, &h), 0);
    EXPECT_GT(w, 4);
    EXPECT_EQ(x, box.x + (box.w - w) / 2);
    EXPECT_EQ(y + h, box.y);
    EXPECT_EQ(msgwin_ruby_box(1, &x, &y, &w, &h), 1);
    EXPECT_EQ(msgwin_ruby_box(32, &x, &y, &w, &h), 1);

    // The ruby shift moves every box.
    call(op_msg_ruby_shift, {3, -2});
    msgwin_draw_text();
    int32_t x2 = 0, y2 = 0;
    ASSERT_EQ(msgwin_ruby_box(0, &x2, &y2, &w, &h), 0);
    EXPECT_EQ(x2, x + 3);
    EXPECT_EQ(y2, y - 2);
}

// Automatic line breaks (opcode 223) break each line of the text where it passes the width; a line that an
// "@L" ends starts the next line's measure afresh.
TEST_F(MsgWin, AutomaticBreaksMeasureEachLineOnItsOwn)
{
    int32_t six = 0, h = 0;
    ASSERT_EQ(style_draw_text(MSGWIN_STYLE_TEXT, MSGWIN_SLOT_TEXT, "abcdef", &six, &h, 0, 1), 0);
    msgwin_record()->wrap_on = 1;
    msgwin_record()->wrap_width = six;
    char out[256];
    EXPECT_EQ(msgwin_prepare_ruby("abcdef@Lghijkl@P", out, sizeof out), 0);  // no break needed
    ASSERT_EQ(msgwin_prepare_ruby("abcdefgh@Lijklmnop@P", out, sizeof out), 1);
    EXPECT_STREQ(out, "abcdef@-@Lgh@Lijklmn@-@Lop@P");
}

// A reset fills slow-character slots 0-3 from configuration texts 0-3 with factors 7, 15, 15, 15, whether or
// not a text is given; the other slots are empty.
TEST_F(MsgWin, ResetGivesTheFirstFourSlowCharacterSlotsTheirFactors)
{
    std::memset(cfg_data()->text.text[0], 0, sizeof cfg_data()->text.text[0] * 4);
    std::strcpy(cfg_data()->text.text[1][0], "!");
    msgwin_reset_state();
    const MESSAGE_STATE& s = msgwin_record()->state;
    EXPECT_EQ(s.slow_factors[0], 7);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(s.slow_factors[i], 15) << i;
    EXPECT_EQ(s.slow_factors[4], -1);
    EXPECT_STREQ(s.slow_chars[1], "!");
    EXPECT_STREQ(s.slow_chars[2], "");
    cfg_data()->text.text[1][0][0] = 0;
}

TEST_F(MsgWin, AnchoredAndOverriddenChoiceRectangles)
{
    static std::vector<std::vector<int>> rects;
    rects.clear();
    msgwin_links()->hit_set_rect = [](int e, int x, int y, int w, int h) { rects.push_back({e, x, y, w, h}); };
    msg_show_hooks()->object_size = [](int, int32_t* w, int32_t* h) { *w = 30, *h = 10; };
    // Anchor 0 at (100, 50) with a centring offset; the second choice has a rectangle of its own.
    load(0, "game 69, 0, 5, 6, 100, 50, 40000, 4\n"
            ".byte 63\n.slot \"Pick@B00@S@WOther@S@I@P\"\nend: wait 100000\njmp end\n");
    const int16_t own[4] = {1, 2, 3, 4};
    std::memcpy(savegame_get_record()->hotspots + 60 + 4, own, sizeof own);
    m.step();
    const MSG_ANCHOR& a = msgwin_record()->state.anchors[0];
    EXPECT_EQ(a.text_x, 100);
    EXPECT_EQ(a.text_y, 54);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (std::vector<int>{0, 100, 50, 30, 10}));
    EXPECT_EQ(rects[1], (std::vector<int>{1, 1, 2, 3, 4}));
}

TEST_F(MsgWin, JoinedChoicePiecesShareTheirNumber)
{
    load(0, ".byte 63\n.slot \"Go@-@Lnorth@S@WStay@S@I@P\"\nend: wait 100000\njmp end\n");
    m.step();
    ASSERT_EQ(msgwin_record()->state.choice_count, 3);
    const int numbers[] = {0, 0, 1}, joined[] = {1, 0, 0};
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(msgwin_choice_number(n), numbers[n]) << n;
        EXPECT_EQ(msgwin_choice_is_joined(n), joined[n]) << n;
    }
    msgwin_choice_select(2);
    EXPECT_EQ(m.r(0, 15), 1);
    msgwin_choice_select(70);  // not a choice entry: nothing
    EXPECT_EQ(m.r(0, 15), 1);
}

// The pad steps over choices of the page that the script settled (their record's state 1); entries past the
// page's choices are hotspots, never settled choices.
TEST_F(MsgWin, SettledChoicesAreTheChoiceEntriesInStateOne)
{
    load(0, ".byte 63\n.slot \"Go@S@WStay@S@WLeave@S@I@P\"\nend: wait 100000\njmp end\n");
    m.step();
    ASSERT_EQ(msgwin_choice_count(), 3);
    const int32_t settled = 1;
    for (int i : {1, 3}) std::memcpy(savegame_get_record()->hotspots + 60 * i, &settled, 4);
    game_layer_wire(nullptr);
    const GAME_INPUT_HOOKS* h = game_input_get_hooks();
    ASSERT_TRUE(h && h->is_settled_choice);
    const int expected[] = {0, 0, 1, 0, 0};  // items -1 .. 3
    for (int item = -1; item < 4; ++item) EXPECT_EQ(h->is_settled_choice(item), expected[item + 1]) << item;
}

TEST_F(MsgWin, SummaryLinesAndShownText)
{
    load(0, ".byte 63\n.slot \"Hello there@Lab\x82\xa0" "cd@I@P\"\nend: wait 100000\njmp end\n");
    m.step();
    struct Case { int32_t bytes; const char* line0; const char* line1; } cases[] = {
        {-1, "Hello there", "ab\x82\xa0" "cd"},
        {3, "Hel", "ab"},  // a double-byte character is never cut
        {4, "Hell", "ab\x82\xa0"},
    };
    MSGWIN_SUMMARY sum;
    for (const Case& c : cases) {
        msgwin_config()->summary_bytes = c.bytes;
        msgwin_copy_text(&sum, nullptr);
        EXPECT_STREQ(sum.lines[0], c.line0) << c.bytes;
        EXPECT_STREQ(sum.lines[1], c.line1) << c.bytes;
    }
    const std::string long_text(120, 'x');
    msgwin_copy_text(&sum, long_text.c_str());
    EXPECT_EQ(std::strlen(sum.lines[0]), 79u);

    // Saves take the summary only when configured; the shown characters go into the game record.
    msgwin_config()->summary_bytes = -1;
    msgwin_save_summary();
    EXPECT_STREQ(msgwin_summary()->lines[0], "");
    msgwin_config()->save_summary = 1;
    msgwin_save_summary();
    EXPECT_STREQ(msgwin_summary()->lines[0], "Hello there");
    msgwin_config()->summary_shown_text = 1;
    msg_reveal_page(msgwin_engine());
    msgwin_save_summary();
    EXPECT_STREQ(reinterpret_cast<const char*>(savegame_get_record()->chapter_text), "Hello thereab\x82\xa0" "cd");
}

TEST_F(MsgWin, AfterLoadRedrawsAValidMessageAndDropsADamagedOne)
{
    load(0, "game 75, \"Mika\"\n.byte 63\n.slot \"Saved.@I@P\"\nend: wait 100000\njmp end\n");
    m.step();
    msgwin_after_load();
    EXPECT_EQ(segment(0), "Saved.");
    EXPECT_TRUE(msgwin_record()->state.flags & MSGF_PAGE_SET);
    EXPECT_EQ(msgwin_record()->name.shown, 1);

    msgwin_record()->state.segment_count = 99;
    msgwin_record()->name.object = 1000;
    msgwin_after_load();
    EXPECT_EQ(msgwin_record()->state.segment_count, 0);
    EXPECT_FALSE(msgwin_record()->state.flags & MSGF_PAGE_SET);
    EXPECT_EQ(msgwin_record()->name.object, -1);
    msgwin_update(-1, 1.0f);
    msgwin_draw(0, 0, 0, -1, 0);
}

TEST_F(MsgWin, NamePlateBindsToItsObjectAndLetsGoWhenHidden)
{
    gobj_init();
    load(0, ".string \"\"\ngame 76, 3, 10, 20, 0, -1, -1\ngame 75, \"Mika\"\nend: wait 100000\njmp end\n");
    m.step();
    const GRAPHIC_OBJECT* o = gobj_object(3, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->attached, MSGWIN_SLOT_NAME);
    EXPECT_EQ(o->attached_x, 10);
    EXPECT_EQ(o->attached_y, 20);
    ASSERT_STREQ(vm_script_string(m.vm.get(), &m.t(0), 0), "");
    EXPECT_EQ(call(op_msg_name, {0}), 0);
    EXPECT_EQ(o->attached, -1);
    EXPECT_EQ(msgwin_record()->name.shown, 0);
}

// The window over the sound layer: voice channels 10-12 (base 0), a data folder whose "voice.dat" has a
// sound in entry 0 and damaged bytes in entry 1, and "sound.dat" with one sound.
struct MsgWinVoice : MsgWin {
    testsupport::TempDir dir;
    int32_t saved_sound_mode = 0;

    void SetUp() override
    {
        MsgWin::SetUp();
        saved_sound_mode = cfg_get_system()->sound_mode;
        cfg_get_system_rw()->sound_mode = SOUND_MODE_DSOUND;
        clock_fake_install(1000, 0);
        platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
        ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(dir.path() + "/").c_str()), 0);
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        const std::string blip = soundfix::wave(1, 44100, std::vector<int16_t>(44100, 3000));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/voice.dat",
                                            testsupport::raw_archive({blip, "RIFF\x10\0\0\0WAVEjunk"})));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/sound.dat",
                                            testsupport::raw_archive(std::vector<std::string>(8, blip))));
        APP_SETTINGS* app = syssave_get_settings1();
        app->all_sound = 1;
        app->master_volume = 100;
        USER_SETTINGS* u = syssave_get_settings2();
        for (int k = 0; k < 36; ++k) u->sound_switch[k] = 1, u->volume[k] = 100;
        ASSERT_EQ(sound_init(), 0);
        msgwin_config()->voice_base = 0;
    }
    void TearDown() override
    {
        sound_term();
        archive_close_all();
        cfg_get_system_rw()->sound_mode = saved_sound_mode;
        msgwin_config_defaults(msgwin_config());
        platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
        clock_fake_remove();
        MsgWin::TearDown();
    }
    // A page that plays voice (channel, entry) through text event 0 once it is shown, in auto mode.
    void voice_page(int channel, int entry)
    {
        vm_kill_all(m.vm.get());
        msgwin_engine_reset();
        msgwin_config()->auto_base = 10;
        msgwin_config()->auto_percent = 0;
        load(0, "game 68, 0, 3, 0, " + std::to_string(channel) + ", " + std::to_string(entry) +
                    "\n.byte 63\n.slot \"Hello.@A00@I@P\"\nmov r1, 7\nend: wait 100000\njmp end\n");
        msgwin_set_auto(1);
        m.step();
    }
};

TEST_F(MsgWinVoice, AutoModeWaitsForTheVoiceWhichEndsWithTheMessage)
{
    voice_page(0, 0);
    frame();
    ASSERT_EQ(sound_get_state(10), SOUND_STATE_PLAYING);
    EXPECT_EQ(msgwin_voice_playing(-1), 1);
    EXPECT_NE(msgwin_voice_of_text(), nullptr);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_TRUE(paused(0));  // held while the voice plays

    // The player pauses the voices (window hidden), then resumes them.
    msgwin_voices_pause();
    EXPECT_EQ(sound_get_state(10), SOUND_STATE_PAUSED);
    EXPECT_EQ(msgwin_voice_playing(-1), 0);
    msgwin_voices_resume();
    EXPECT_EQ(sound_get_state(10), SOUND_STATE_PLAYING);

    sound_stop(10);  // the voice has ended
    for (int i = 0; i < 15; ++i) frame();
    EXPECT_EQ(m.r(0, 1), 7);
    EXPECT_EQ(sound_get_state(10), SOUND_STATE_FREE);  // stopped and unloaded with the message
    EXPECT_EQ(msgwin_voice_of_text(), nullptr);
}

TEST_F(MsgWinVoice, MissingOrDamagedVoiceFilePlaysNothingAndTheTextGoesOn)
{
    struct Case { const char* what; int entry; bool remove; } cases[] = {
        {"damaged entry", 1, false}, {"entry outside the archive", 9, false}, {"no voice archive", 0, true}};
    // A channel below the script's channels is refused: system channel 5 stays free.
    voice_page(-5, 0);
    for (int i = 0; i < 15; ++i) frame();
    EXPECT_EQ(sound_get_state(5), SOUND_STATE_FREE);
    EXPECT_EQ(m.r(0, 1), 7);
    for (const Case& c : cases) {
        if (c.remove) std::remove((dir.path() + "/base/voice.dat").c_str());
        voice_page(0, c.entry);
        for (int i = 0; i < 15; ++i) frame();
        EXPECT_EQ(sound_get_state(10), SOUND_STATE_FREE) << c.what;
        EXPECT_EQ(msgwin_voice_of_text(), nullptr) << c.what;
        EXPECT_EQ(m.r(0, 1), 7) << c.what;
    }
}

TEST_F(MsgWinVoice, PendingVoiceStartsFromItsKeyAndFailedLoadsAreSkipped)
{
    MSGWIN_RECORD* r = msgwin_record();
    ASSERT_EQ(sound_play_entry(11, "voice.dat", 0, 0, 100, 2, 0), 0);  // loaded, not started
    ASSERT_NE(sound_play_entry(12, "voice.dat", 1, 0, 100, 2, 0), 0);  // damaged: nothing loaded
    msg_key_init(&r->voice_keys[1], 7, 0, 3);
    msg_key_init(&r->voice_keys[2], 7, 1, 3);
    syssave_get_settings2()->volume[2] = 40;
    load(0, ".byte 63\n.slot \"Hi.@I@P\"\nend: wait 100000\njmp end\n");
    m.step();
    msgwin_voice_pending(1);
    msgwin_update(-1, 1.0f);
    EXPECT_EQ(sound_get_state(11), SOUND_STATE_PLAYING);
    EXPECT_EQ(sound_get_volume(11), 40);
    EXPECT_EQ(sound_get_state(12), SOUND_STATE_FREE);
    EXPECT_FALSE(r->state.flags & MSGF_VOICE_PENDING);
}

TEST_F(MsgWinVoice, DuckedChannelsPauseWhileAVoiceOfTheirCategoryPlays)
{
    msgwin_config()->duck_channels[0] = 5;  // engine channel 15
    msgwin_config()->duck_channels[1] = 6;  // engine channel 16, another category
    ASSERT_EQ(sound_play_entry(15, "sound.dat", 0, 0, 100, 2, 0), 0);
    ASSERT_EQ(sound_play_entry(16, "sound.dat", 0, 0, 100, 0, 0), 0);
    ASSERT_EQ(sound_play_entry(10, "voice.dat", 0, 0, 100, 2, 0), 0);
    for (int ch : {15, 16, 10}) sound_start(ch, 1, -1, -1, SOUND_REASON_NONE);

    msgwin_duck_all();
    EXPECT_EQ(sound_get_state(15), SOUND_STATE_PAUSED);
    EXPECT_EQ(sound_get_manager()->channels[15]->pause_reason, 2);
    EXPECT_EQ(sound_get_state(16), SOUND_STATE_PLAYING);
    msgwin_duck_release();  // the voice still plays
    EXPECT_EQ(sound_get_state(15), SOUND_STATE_PAUSED);

    msgwin_voice_stop_all();
    msgwin_duck_release();
    EXPECT_EQ(sound_get_state(15), SOUND_STATE_PLAYING);

    // Without voice channels every voice operation does nothing.
    msgwin_config()->voice_base = -1;
    sound_start(10, 1, -1, -1, SOUND_REASON_NONE);
    ASSERT_EQ(sound_play_entry(10, "voice.dat", 0, 0, 100, 2, 0), 0);
    sound_start(10, 1, -1, -1, SOUND_REASON_NONE);
    msgwin_duck_all();
    msgwin_voice_stop_all();
    EXPECT_EQ(sound_get_state(15), SOUND_STATE_PLAYING);
    EXPECT_EQ(sound_get_state(10), SOUND_STATE_PLAYING);
    EXPECT_EQ(msgwin_voice_playing(-1), 0);
    msgwin_config()->voice_base = 14;  // would reach past the last channel
    EXPECT_EQ(msgwin_voice_channel(0), -1);
}

TEST_F(MsgWinVoice, PickedChoicePlaysItsSoundUnlessTheTextSaysNot)
{
    const int16_t sound = 7;  // "sound.dat" entry 7 on channel 6
    std::memcpy(savegame_get_record()->hotspots + 60 + 22, &sound, 2);
    struct Case { const char* text; int plays; } cases[] = {{"A@S@WB@S@I@P", 1}, {"A@S@WB@S@M@I@P", 0}};
    for (const Case& c : cases) {
        sound_stop_channel(6);
        vm_kill_all(m.vm.get());
        msgwin_engine_reset();
        load(0, std::string(".byte 63\n.slot \"") + c.text + "\"\nend: wait 100000\njmp end\n");
        m.step();
        msgwin_choice_select(1);
        EXPECT_EQ(m.r(0, 15), 1) << c.text;
        EXPECT_EQ(sound_is_playing_entry(6, 7), c.plays) << c.text;
    }
    // A sound of -1 (0xFFFF) is no sound.
    const int16_t none = -1;
    std::memcpy(savegame_get_record()->hotspots + 22, &none, 2);
    sound_stop_channel(6);
    vm_kill_all(m.vm.get());
    msgwin_engine_reset();
    load(0, ".byte 63\n.slot \"A@S@WB@S@I@P\"\nend: wait 100000\njmp end\n");
    m.step();
    msgwin_choice_select(0);
    EXPECT_EQ(m.r(0, 15), 0);
    EXPECT_EQ(sound_get_state(6), SOUND_STATE_FREE);
}

}  // namespace

namespace {

// The window over a software renderer with graphic objects, and the voice set-up. Its mouths are strips of
// four frames (8 x 32, frames stacked) synced to the message.
struct MsgWinScene : MsgWinVoice {
    uint32_t t = 0;
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::gobj_world_start());
        MsgWinVoice::SetUp();
        gobj_attach_vm(m.vm.get());
    }
    void TearDown() override
    {
        gobj_attach_vm(nullptr);
        MsgWinVoice::TearDown();
        testsupport::gobj_world_stop();
    }
    // Object n as a looping strip: timed (a frame every 32 ms) or driven by r0 of the thread with id `driver`.
    void mouth(int n, int driver)
    {
        ASSERT_EQ(gx_create_texture(300 + n, 8, 32, 0), 0);
        ASSERT_EQ(gobj_set_object(0, n, 1, 0, "graphic.dat", 0, 0, 0, 0), 0);
        GRAPHIC_OBJECT* o = gobj_object(n, 0);
        o->frame_count = 4;
        o->message_sync = 1;
        o->driving_thread = int16_t(driver);
        GOBJ_STATE s = gobj_state_of(savegame_get_record());
        s.anim_frame_time[n] = driver == -1 ? 32 : 0;
        s.anim_reference[n] = int32_t(clock_ms());
        s.loop[n] = 1;
    }
    // The game screen's order: window update, the machine's step, then the objects.
    void frame()
    {
        t += 16;
        clock_fake_set(1000 + t);
        MsgWin::frame();
        gobj_update_all(1.0f, 3);
    }
    bool running(int n) { return gobj_object(n, 0)->anim_state == 1 || gobj_object(n, 0)->anim_state == 2; }
};

// A mouth moves while its text appears, and stops on its first frame while the page waits in silence.
TEST_F(MsgWinScene, MouthMovesWhileTheTextAppearsAndClosesWhileThePageWaits)
{
    for (int driven : {0, 1}) {
        SCOPED_TRACE(driven);
        vm_kill_all(m.vm.get());
        msgwin_engine_reset();
        gobj_free_all();
        load(0, ".byte 63\n.slot \"A page with quite a few characters to show.@I@P\"\nend: wait 100000\njmp end\n");
        if (driven) {
            m.load(1, "l: add_mod r0, 1, 4\nwait 1\njmp l\n");
            m.t(1).st.id = 7;
        }
        mouth(0, driven ? 7 : -1);
        m.step();
        msg_set_speed(msgwin_engine(), 4, 0);  // the slowest reveal
        EXPECT_TRUE(running(0));
        int frames_seen = 0, last_y = -1, revealing = 0;
        while (!msg_is_waiting(msgwin_engine()) && revealing < 400) {
            frame();
            ++revealing;
            if (!msg_is_waiting(msgwin_engine())) {
                EXPECT_TRUE(running(0));
            }
            if (gobj_object(0, 0)->src_y != last_y) {
                ++frames_seen;
                last_y = gobj_object(0, 0)->src_y;
            }
        }
        ASSERT_TRUE(msg_is_waiting(msgwin_engine()));
        EXPECT_GT(frames_seen, 3);
        // The page waits: the mouth runs on to its first frame and stays there.
        for (int i = 0; i < 20; ++i) frame();
        EXPECT_FALSE(running(0));
        EXPECT_EQ(gobj_object(0, 0)->src_y, 0);
        if (driven) {
            EXPECT_TRUE(paused(1));
        }
        for (int i = 0; i < 20; ++i) frame();
        EXPECT_EQ(gobj_object(0, 0)->src_y, 0);
        vm_kill_thread(m.vm.get(), 1);
    }
}

// While the voice of the page still plays, its mouth keeps moving after the text is shown.
TEST_F(MsgWinScene, MouthKeepsMovingWhileTheVoicePlays)
{
    mouth(0, -1);
    voice_page(0, 0);
    msgwin_set_auto(0);
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_TRUE(msg_is_waiting(msgwin_engine()));
    ASSERT_TRUE(msgwin_voice_playing(-1));
    EXPECT_TRUE(running(0));
}

// The window's switches come from the game configuration: two-state choices, the slots' sizes, the icons'
// strips, the continue icon and the ducked channels.
TEST_F(MsgWinScene, GameConfigurationSwitchesReachTheWindow)
{
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        GAME_CONFIG* g = cfg_get_game();
        *g = GAME_CONFIG{};
        g->voice_channel_base = -1;
        g->two_state_choices = on;
        g->text_slot_w = on ? 120 : -1;
        g->text_slot_h = on ? 20 : -1;
        g->ruby_slot_w = on ? 50 : 0;
        g->ruby_slot_h = on ? 10 : 0;
        g->continue_icon = on;
        g->continue_icon_x = 3;
        g->continue_icon_y = -2;
        g->page_icon = ICON_STRIP{16, 12, on ? 4 : 0, 6};
        g->continue_icon_strip = ICON_STRIP{24, 0, 8, 0};
        for (int i = 0; i < 4; ++i) g->duck_channels[i] = i == 0 && on ? 5 : -1;
        msgwin_config_load();
        msgwin_reset_state();
        int32_t w = 0, h = 0;
        ASSERT_EQ(gx_texture_size(MSGWIN_SLOT_TEXT, &w, &h), 0);
        EXPECT_EQ(w, on ? 120 : 640);  // the window width by default
        EXPECT_EQ(h, on ? 20 : 64);
        ASSERT_EQ(gx_texture_size(MSGWIN_SLOT_RUBY + 31, &w, &h), 0);
        EXPECT_EQ(w, on ? 50 : 320);
        EXPECT_EQ(h, on ? 10 : 32);
        EXPECT_EQ(gx_texture_exists(MSGWIN_SLOT_CHOICE_PLAIN) != 0, on == 1);
        const MESSAGE_STATE& s = msgwin_record()->state;
        EXPECT_EQ(s.icon.anim.cell_w, 16);
        EXPECT_EQ(s.icon.anim.frames, on ? 4 : 1);
        EXPECT_FLOAT_EQ(s.icon.anim.frame_time, 6.0f);
        const MSGWIN_CONFIG* c = msgwin_config();
        EXPECT_EQ(c->icon2_cell_w, 24);
        EXPECT_EQ(c->icon2_frames, 8);
        EXPECT_EQ(c->continue_icon, on);
        EXPECT_EQ(c->continue_icon_y, -2);
        EXPECT_EQ(c->duck_channels[0], on ? 5 : -1);
    }
    msgwin_config_defaults(msgwin_config());
}

}  // namespace

namespace {

// The window over the drawing device (skipped where no OpenGL context can be made).
struct MsgWinDevice : MsgWin {
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::gobj_world_start(1));
        gx_use_for_text();
        MsgWin::SetUp();
    }
    void TearDown() override
    {
        MsgWin::TearDown();
        gxfont_set_texture_access(nullptr);
        testsupport::gobj_world_stop();
    }
};

struct InkBox {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // inclusive; x1 < 0 when nothing is inked
};

// The shown page drawn over a black screen; the box of the pixels the text lit.
InkBox draw_page()
{
    gx_set_color(GX_SLOT_SCREEN, 128, 128, 128, 255);
    msgwin_draw(GX_SLOT_SCREEN, 0, 0, -1, 0);
    InkBox b;
    int32_t w = 0, h = 0, pitch = 0;
    if (const uint32_t* px = gx_frame_lock(&w, &h, &pitch)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((px[size_t(y) * pitch + x] & 0xFFFFFF) != 0x808080) {
                    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
                    b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
                }
    }
    gx_frame_unlock();
    return b;
}

}  // namespace

// The script's text scale (opcode 220) draws each character of the message scaled about its own centre on
// the device. The square font inks the top-left 4 x 4 of each 5 x 10 character box, the three boxes at
// x = 40, 45, 50 and y = 30: scaled about each box's centre (2, 5) the ink of the text spans x from
// 40 + 2 - 2s to 50 + 2 + 2s and y from 35 - 5s to 35 - s. Scaled about the whole text it would widen by
// s times its width; about the top-left it would not rise.
TEST_F(MsgWinDevice, TextScaleGrowsEachCharacterAboutItsCentre)
{
    if (cfg_get_renderer_kind() != 1) GTEST_SKIP() << "no OpenGL context";
    msgwin_config()->window_x = 40;
    msgwin_config()->window_y = 30;
    load(0, ".byte 63\n.slot \"HHH@I@P\"\nend: wait 100000\njmp end\n");
    m.step();
    for (int i = 0; i < 60 && !msg_is_waiting(msgwin_engine()); ++i) frame();
    ASSERT_TRUE(msg_is_waiting(msgwin_engine()));
    const struct {
        int32_t percent;
        InkBox want;  // inclusive pixel box
    } cases[] = {
        {100, {40, 30, 53, 33}},
        {0, {40, 30, 53, 33}},  // 0 means no scale, as 100 does
        {200, {38, 25, 55, 32}},
        {50, {41, 32, 52, 34}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        call(op_msg_text_scale, {c.percent, 0, 0});
        const InkBox b = draw_page();
        ASSERT_GE(b.x1, 0) << "no text drawn";
        EXPECT_NEAR(b.x0, c.want.x0, 1);
        EXPECT_NEAR(b.y0, c.want.y0, 1);
        EXPECT_NEAR(b.x1, c.want.x1, 1);
        EXPECT_NEAR(b.y1, c.want.y1, 1);
    }
}
