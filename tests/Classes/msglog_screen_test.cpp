// Message log screen: which entries are shown, the newest page, scrolling with names kept with their text,
// unreadable entries, jump links, and closing by cancel, by a jump click and by the wheel at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/msglog_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "engine/base/archive.h"
#include "engine/base/mode_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kStart = 300000;
constexpr int kHome = 20;  // a stand-in for the game screen under the log
uint32_t g_now = 0;
int g_replay = 0;

MSGLOG_LAYOUT* log_layout() { return &cfg_get_game()->log; }

struct MessageLog : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    CARCHIVE scripts;
    uint32_t t = 0;

    void SetUp() override
    {
        std::u16string folder;
        fs_engine_path(dir.path() + "/", &folder);
        ASSERT_EQ(app_set_module_folder(folder.c_str()), 0);
        std::filesystem::create_directories(dir.path() + "/base");
        game_layer_configure(dir.path() + "/save");
        cfg_get_game()->voice_channel_base = -1;
        // The window is the whole design area, the list has no margins, every row is 100 high: four rows
        // fit on a page.
        log_layout()->entries_shown = 2;
        log_layout()->min_row_height = 100;
        log_layout()->jump_buttons = 1;
        log_layout()->jump_icon_x = 500, log_layout()->jump_icon_y = 10;
        log_layout()->jump_icon_w = 20, log_layout()->jump_icon_h = 20;
        workbuf_alloc(workbuf_a(), 2048);
        std::vector<std::string> strings;
        std::string src;
        for (int i = 0; i < 12; ++i) src += ".byte 63\n.slot \"Line " + std::to_string(i) + ".@P\"\n";
        src += "ret\n";
        auto image = assemble(src);
        testsupport::write_file(dir.path() + "/base/script.dat",
                                testsupport::raw_archive({std::string(image.begin(), image.end())}));
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart);
        mode_register(modes, kHome, [] {}, [] {}, [] {});
        app_game_init();
        std::u16string path;
        fs_engine_path(dir.path() + "/base/script.dat", &path);
        arc_construct(&scripts);
        ASSERT_EQ(arc_open(&scripts, path.c_str()), 0);
        ASSERT_EQ(arc_load_range(&scripts, 0, arc_entry_count(&scripts), 0), 0);
        vm_set_source(app_script_vm(), &scripts);
        vm_set_default_script(app_script_vm(), "script.dat");
        backlog_clear(msgwin_backlog());
        backlog_set_enabled(msgwin_backlog(), 1);
        msgwin_record()->state.segment_count = 0;
        g_replay = 0;
        msglog_set_replay_test([] { return g_replay; });
    }
    void TearDown() override
    {
        msglog_set_replay_test(nullptr);
        if (app_script_vm()) vm_set_source(app_script_vm(), nullptr);
        arc_free_range(&scripts);
        arc_close(&scripts);
        game_layer_stop(modes, &worker);
    }
    // Text entries; kinds[i] 1 makes entry i a name.
    void fill(const std::string& kinds)
    {
        for (size_t i = 0; i < kinds.size(); ++i)
            backlog_add_text(msgwin_backlog(), kinds[i] == 'n' ? 1 : 0, 0, (int32_t)i, nullptr, nullptr, nullptr);
    }
    void open(const char* input)
    {
        ASSERT_EQ(platform::input_script_set_text(input), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        mode_change_now(modes, kHome);
        MsgLog_Open();
    }
    void run_to(uint32_t until)
    {
        while (t < until && mode_manager_current(modes) == MODE_MSGLOG) {
            t += 16;
            g_now = t;
            clock_fake_set(kStart + t);
            mode_manager_run(modes);
        }
    }
};

TEST_F(MessageLog, EntriesShownBySetting)
{
    struct Row {
        int setting;
        const char* kinds;
        int message_on_screen;
        int continued_tail;  // entries at the end carrying the "more follows" mark
        int count;
    };
    const Row rows[] = {
        {0, "tttt", 0, 0, 0},
        {2, "tttt", 1, 0, 4},
        {1, "tttt", 0, 0, 4},
        {1, "tttt", 1, 0, 3},  // the unfinished message on screen is not shown
        {1, "tttt", 0, 2, 2},  // trailing continuations are dropped
        {2, "ttn", 0, 0, 2},   // a trailing name is not counted
        {2, "n", 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.setting << " " << r.kinds);
        backlog_clear(msgwin_backlog());
        fill(r.kinds);
        const int n = (int)std::strlen(r.kinds);
        for (int i = n - r.continued_tail; i < n; ++i) backlog_entry(msgwin_backlog(), i)->flags |= 0x10;
        msgwin_record()->state.segment_count = r.message_on_screen;
        log_layout()->entries_shown = r.setting;
        EXPECT_EQ(msglog_entry_count(), r.count);
    }
}

TEST_F(MessageLog, OpensOnTheNewestPageAndScrollsWithNamesKeptWithTheirText)
{
    fill("tntntntntt");
    open("");
    ASSERT_EQ(mode_manager_current(modes), MODE_MSGLOG);
    // From the newest: 100 + 100 + 24 + 100 + 24 + 100 + 24 = 472 of 480, so entries 3-9 fit.
    EXPECT_EQ(msglog_more_pages(), 1);
    EXPECT_EQ(msglog_max_top(), 3);
    EXPECT_EQ(msglog_top(), 3);
    ASSERT_EQ(msglog_row_count(), 7);
    EXPECT_EQ(msglog_row_entry(0), 3);
    EXPECT_EQ(msglog_scroll(1), 1);  // already at the end
    // Every position reached by scrolling starts with a name or a text that has no name above it.
    for (int step = 0; step < 8; ++step) {
        msglog_scroll(-1);
        const int top = msglog_top();
        EXPECT_FALSE(top > 0 && backlog_entry(msgwin_backlog(), top - 1)->kind == 1) << "top " << top;
    }
    EXPECT_EQ(msglog_top(), 0);
    msglog_scroll_to_percent(100);
    EXPECT_EQ(msglog_top(), 3);
    msglog_scroll_to_percent(-50);
    EXPECT_EQ(msglog_top(), 0);
}

TEST_F(MessageLog, UnreadableEntryIsLeftOutAndTheLogKept)
{
    fill("tt");
    backlog_add_text(msgwin_backlog(), 0, 0, 999, nullptr, nullptr, nullptr);  // no such string
    backlog_add_text(msgwin_backlog(), 0, 7, 0, nullptr, nullptr, nullptr);    // no such script
    fill("t");
    open("");
    ASSERT_EQ(mode_manager_current(modes), MODE_MSGLOG);
    EXPECT_EQ(backlog_entry_count(msgwin_backlog()), 5);
    ASSERT_EQ(msglog_row_count(), 3);
    EXPECT_EQ(msglog_row_entry(2), 4);
    MSGLOG_ENTRY_TEXT text;
    EXPECT_EQ(msglog_entry_text(2, &text), 1);
    ASSERT_EQ(msglog_entry_text(1, &text), 0);
    EXPECT_STREQ(text.text, "Line 1.@P");
}

TEST_F(MessageLog, JumpLinksNeedASnapshotAndNoReplay)
{
    fill("ttt");
    const char snapshot[] = "state";
    ASSERT_EQ(msgwin_snapshot_store(0, 1, snapshot, sizeof snapshot), 0);
    open("");
    ASSERT_EQ(msglog_row_count(), 3);
    EXPECT_EQ(msglog_row_can_jump(0), 0);
    EXPECT_EQ(msglog_row_can_jump(1), 1);
    g_replay = 1;
    EXPECT_EQ(msglog_row_can_jump(1), 0);
    g_replay = 0;
    backlog_entry(msgwin_backlog(), 0)->flags |= 0x10;  // entry 1 continues entry 0
    EXPECT_EQ(msglog_row_can_jump(1), 0);
}

TEST_F(MessageLog, LeavesByCancelJumpClickAndWheelAtTheEnd)
{
    struct Row {
        const char* input;
        uint8_t wheel_down_action;
        int reason;
    };
    // Row 1 of the page lies at y 100: its jump icon at (500, 110).
    const Row rows[] = {
        {"400 key ESCAPE down\n+40 key ESCAPE up\n", 0, MSGLOG_CLOSE},
        {"400 move 505 115\n+40 button left down\n+40 button left up\n", 0, MSGLOG_JUMP},
        {"400 wheel -1\n", 6, MSGLOG_CLOSE},
        {"400 wheel -1\n", 0, -1},  // the wheel at the end does nothing when not bound to the log
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.input);
        TearDown();
        SetUp();
        t = 0;
        fill("ttt");
        const char snapshot[] = "state";
        ASSERT_EQ(msgwin_snapshot_store(0, 1, snapshot, sizeof snapshot), 0);
        syssave_get_settings2()->action_codes[1] = r.wheel_down_action;
        open(r.input);
        ASSERT_EQ(mode_manager_current(modes), MODE_MSGLOG);
        run_to(2000);
        if (r.reason < 0) {
            EXPECT_EQ(mode_manager_current(modes), MODE_MSGLOG);
            continue;
        }
        EXPECT_EQ(mode_manager_current(modes), kHome);
        EXPECT_EQ(msglog_was_open(), 1);
        EXPECT_EQ(msglog_get_leave_reason(), r.reason);
        if (r.reason == MSGLOG_JUMP) {
            EXPECT_EQ(msglog_get_jump_entry(), 1);
        }
    }
}

// The list lies inside the log window less its margins: from the window's x plus the left margin, as wide as
// the window less both margins (a voice row's button covers it). Item 76 is the title button and 77 the quit
// button, each there by its switch.
TEST_F(MessageLog, ListLiesInsideTheMarginsAndTheButtonsAreTitleThenQuit)
{
    struct Row {
        int item, reason;
    };
    for (const Row& r : {Row{76, MSGLOG_TITLE}, Row{77, MSGLOG_QUIT}}) {
        SCOPED_TRACE(r.item);
        TearDown();
        SetUp();
        t = 0;
        MSGLOG_LAYOUT* l = log_layout();
        l->window_x = 32, l->window_y = 36, l->window_w = 400, l->window_h = 300;
        l->margin_left = 48, l->margin_right = 52, l->margin_top = 40, l->margin_bottom = 44;
        l->voice_form = 0;
        l->jump_buttons = 0;
        l->title_button = l->quit_button = 1;
        cfg_get_game()->voice_channel_base = 0;
        for (int i = 76; i <= 77; ++i) {
            HIT_AREA& e = cfg_get_game()->log_items[i];
            e.x = 460 + 60 * (i - 76), e.y = 400, e.w = e.h = 40;
        }
        const uint8_t voice[12] = {0, 7, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255};  // a voice, key 0
        backlog_add_text(msgwin_backlog(), 0, 0, 0, voice, nullptr, nullptr);
        const std::string click = "400 move " + std::to_string(480 + 60 * (r.item - 76)) +
                                  " 420\n+40 button left down\n+40 button left up\n";
        open(click.c_str());
        run_to(300);  // opened
        ASSERT_EQ(mode_manager_current(modes), MODE_MSGLOG);
        ASSERT_EQ(msglog_row_has_voice(0), 1);
        const HIT_AREA* v = hit_entry(hit_list_global(), 11);
        EXPECT_EQ(v->x, 32 + 48);
        EXPECT_EQ(v->y, 36 + 40);
        EXPECT_EQ(v->w, 400 - 52 - 48);
        EXPECT_EQ(hit_is_enabled(hit_list_global(), 76), 1);
        EXPECT_EQ(hit_is_enabled(hit_list_global(), 77), 1);
        run_to(2000);
        EXPECT_EQ(mode_manager_current(modes), kHome);
        EXPECT_EQ(msglog_get_leave_reason(), r.reason);
    }
}

}  // namespace
