#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_handlers.h"
#include "Classes/script/message_window.h"
#include "engine/base/block.h"
#include "engine/base/work_buffer.h"
#include "tests/engine/script/vm_fixture.h"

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

}  // namespace
