// Scene list: which scenes can be picked, categories and pages, the replay request and the replay itself in
// the game screen with the way back to the list, and damaged tables.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/instruction_frame.h"
#include "engine/base/mode_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kStart = 500000;
constexpr int kHome = 20;  // stands in for the screen that opened the list
constexpr int kFlagBase = 1536;
uint32_t g_now = 0;

SCENE_CONFIG* scene_table(int variant = 0) { return cfg_get_scene(variant); }

void put_item(int variant, int item, int x, int y, int w, int h)
{
    HIT_AREA& e = scene_table(variant)->items[item];
    e.x = x, e.y = y, e.w = w, e.h = h;
}

// Scene i of the whole list: thumbnail i, id 10 + i, the given script entry, style 0, number i + 1.
void put_scene(int variant, int i, int entry)
{
    scene_table(variant)->scenes[i] = SCENE_RECORD{i, 10 + i, entry, 0, i + 1};
}

void unlock(int i) { syssave_flag_set(kFlagBase + 10 + i, 1); }

// Two scenes a page at (50 + 120 p, 100); tabs at (10 + 60 c, 10); page buttons at (10 + 60 p, 40).
void layout_variant(int variant, const std::vector<int>& counts)
{
    SCENE_CONFIG* t = scene_table(variant);
    t->category_style = 1;
    t->page_style = 1;
    t->flag_base = kFlagBase;
    t->background = t->complete_picture = t->frame_picture = t->last_frame_picture = -1;
    t->selection_picture = t->first_caption = t->music.values[0] = -1;
    for (SCENE_STYLE_SET& set : t->style_sets) set = SCENE_STYLE_SET{-1, -1, -1};
    t->per_page = 2;
    for (size_t c = 0; c < counts.size(); ++c) t->category_size[c] = counts[c];
    for (int c = 0; c < 16; ++c) put_item(variant, 10 + c, 10 + 60 * c, 10, 50, 20);
    for (int p = 0; p < 8; ++p) put_item(variant, 26 + p, 10 + 60 * p, 40, 50, 20);
    for (int p = 0; p < 4; ++p) put_item(variant, 34 + p, 50 + 120 * p, 100, 100, 80);
    put_item(variant, 71, 600, 440, 30, 30);
}

std::string click(int x, int y)
{
    return "+100 move " + std::to_string(x) + " " + std::to_string(y) + "\n+40 button left down\n+40 button left up\n";
}
std::string click_thumb(int p) { return click(60 + 120 * p, 120); }

struct SceneList : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    uint32_t t = 0;

    std::string save_dir() const { return dir.path() + "/save"; }

    void SetUp() override
    {
        fs::create_directories(save_dir());
        fs::create_directories(dir.path() + "/base");
        std::u16string folder;
        fs_engine_path(dir.path() + "/", &folder);
        ASSERT_EQ(app_set_module_folder(folder.c_str()), 0);
        game_layer_configure(save_dir(), {.right_button_cancel = false});
        // Category 0: scenes 0-2 (two pages); category 1: scenes 3-4; category 2 is empty, so category 3
        // does not count.
        layout_variant(0, {3, 2, 0, 5});
        put_scene(0, 0, 1);
        put_scene(0, 1, -1);  // no replay
        put_scene(0, 2, 1);
        put_scene(0, 3, 2);
        put_scene(0, 4, 2);
        workbuf_alloc(workbuf_a(), 4096);
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart);
        mode_register(modes, kHome, [] {}, [] {}, [] {});
        scene_reset();
    }
    void TearDown() override { game_layer_stop(modes, &worker); }
    void open(const std::string& input = "")
    {
        ASSERT_EQ(platform::input_script_set_text(input.c_str()), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        mode_change_now(modes, kHome);
        mode_change_now(modes, MODE_SCENE);
        ASSERT_EQ(mode_manager_current(modes), MODE_SCENE);
    }
    void frame()
    {
        t += 16;
        g_now = t;
        clock_fake_set(kStart + t);
        mode_manager_run(modes);
        if (mode_get_phase(modes) == SCENE_PHASE_LOAD || mode_get_phase(modes) == SCENE_PHASE_PAGE)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Frames until the list takes input (its jobs run on the worker thread).
    void settle()
    {
        auto ready = [&] { return mode_manager_current(modes) == MODE_SCENE && mode_get_phase(modes) == SCENE_PHASE_INPUT; };
        for (int i = 0; i < 3000 && !ready(); ++i) frame();
        ASSERT_EQ(mode_manager_current(modes), MODE_SCENE);
        ASSERT_EQ(mode_get_phase(modes), SCENE_PHASE_INPUT);
    }
    void play(const std::string& input)
    {
        ASSERT_EQ(platform::input_script_set_text(input.c_str()), 0);
    }
    // Frames until `done` or the limit.
    template <class F>
    void run_until(F done, int limit = 2000)
    {
        for (int i = 0; i < limit && !done() && !mode_manager_quit_code(modes); ++i) frame();
    }
    int enabled(int item) { return hit_is_enabled(hit_list_global(), item); }
    // A game from a script archive: entry 0 the story, entries 1 and 2 the scenes' replays.
    void load_scripts(const std::vector<std::string>& sources)
    {
        ASSERT_NO_FATAL_FAILURE(screens_test_load_scripts(dir.path() + "/base", sources));
    }
};

TEST_F(SceneList, OnlyUnlockedScenesWithAReplayCanBePicked)
{
    unlock(1);
    unlock(2);
    open();
    settle();
    EXPECT_EQ(scene_category_count(), 2);  // the empty category ends the list
    EXPECT_EQ(scene_current_category(), 0);
    EXPECT_EQ(scene_page_count(), 2);
    EXPECT_EQ(enabled(34), 0);  // scene 0: locked
    EXPECT_EQ(enabled(35), 0);  // scene 1: unlocked but without a replay
    EXPECT_EQ(enabled(10), 0);  // the current category's tab
    EXPECT_EQ(enabled(11), 1);
    EXPECT_EQ(enabled(13), 0);  // category 3 lies beyond the empty one
    EXPECT_EQ(enabled(26), 0);  // the current page
    EXPECT_EQ(enabled(27), 1);
    EXPECT_EQ(enabled(71), 1);

    // Clicking the locked thumbnail does nothing; the second page shows scene 2, which can be picked.
    play(click_thumb(0) + click(95, 50));
    run_until([&] { return scene_current_page() == 1 && mode_get_phase(modes) == SCENE_PHASE_INPUT; });
    ASSERT_EQ(scene_current_page(), 1);
    SCENE_REPLAY_REQUEST r;
    scene_get_replay_request(&r);
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(enabled(34), 1);
    EXPECT_EQ(enabled(35), 0);  // no scene at this position
}

TEST_F(SceneList, CategoryChoiceOnOpening)
{
    unlock(3);
    // Another variant than last time, without variable 2035: the first category with an unlocked scene.
    open();
    settle();
    EXPECT_EQ(scene_current_category(), 1);
    TearDown();

    // Variable 2035 wins whatever was shown; outside the categories in use it is ignored.
    for (int v : {0, 7}) {
        SetUp();
        unlock(3);
        savegame_var_set(2035, v);
        open();
        settle();
        EXPECT_EQ(scene_current_category(), v == 0 ? 0 : 1) << "2035 = " << v;
        TearDown();
    }
    SetUp();
}

TEST_F(SceneList, TabSwitchesTheCategory)
{
    unlock(0);
    unlock(3);
    savegame_var_set(2035, 0);
    open();
    settle();
    play(click(75, 20));  // tab of category 1
    run_until([&] { return scene_current_category() == 1 && mode_get_phase(modes) == SCENE_PHASE_INPUT; });
    EXPECT_EQ(scene_current_category(), 1);
    EXPECT_EQ(scene_current_page(), 0);
    EXPECT_EQ(enabled(34), 1);  // scene 3
    EXPECT_EQ(enabled(35), 0);  // scene 4 is locked
    EXPECT_EQ(scene_page_count(), 1);
}

// Tab style 2: a drag wider than 15 % of the window moves one category, leftwards to the next one; a short
// drag does nothing.
TEST_F(SceneList, DragMovesBetweenCategories)
{
    scene_table()->category_style = 2;
    unlock(0);
    unlock(3);
    savegame_var_set(2035, 0);
    open();
    settle();
    struct Drag {
        int from_x, to_x, category;
    } drags[] = {{400, 350, 0}, {400, 200, 1}, {400, 200, 1}, {200, 400, 0}};
    for (const Drag& d : drags) {
        play("+50 move " + std::to_string(d.from_x) + " 300\n+40 button left down\n+40 move " +
             std::to_string((d.from_x + d.to_x) / 2) + " 300\n+40 move " + std::to_string(d.to_x) +
             " 300\n+40 button left up\n");
        for (int i = 0; i < 20; ++i) frame();
        run_until([&] { return mode_get_phase(modes) == SCENE_PHASE_INPUT; });
        EXPECT_EQ(scene_current_category(), d.category) << d.from_x << " -> " << d.to_x;
    }
}

TEST_F(SceneList, BackReturnsToTheScreenThatOpenedIt)
{
    open();
    settle();
    play(click(610, 450));
    run_until([&] { return mode_manager_current(modes) != MODE_SCENE; });
    EXPECT_EQ(mode_manager_current(modes), kHome);
}

// An action button to the other variant is offered only there and opens the list again in that variant.
TEST_F(SceneList, ActionButtonOpensTheOtherVariant)
{
    layout_variant(1, {1});
    put_scene(1, 0, 1);
    for (int v : {0, 1}) {
        SCENE_CONFIG* t = scene_table(v);
        t->action_present[0] = 1;
        t->action_target[0] = MODE_SCENE;
        t->action_argument[0] = 1;
        put_item(v, 66, 300, 440, 60, 30);
    }
    open();
    settle();
    EXPECT_EQ(enabled(66), 1);
    play(click(320, 450));
    run_until([&] { return scene_get_variant() == 1 && mode_get_phase(modes) == SCENE_PHASE_INPUT; });
    ASSERT_EQ(scene_get_variant(), 1);
    EXPECT_EQ(mode_manager_current(modes), MODE_SCENE);
    EXPECT_EQ(scene_category_count(), 1);
    EXPECT_EQ(enabled(66), 0);  // it would open this very variant
}

// The script's unlock pushes the list over the game on the unlocked scene's category; back pops it. During a
// replay the unlock does not open the list.
TEST_F(SceneList, ScriptUnlockPushesTheListAndBackPopsIt)
{
    unlock(0);
    unlock(4);
    ASSERT_EQ(platform::input_script_set_text(""), 0);
    ASSERT_EQ(game_input_init(nullptr), 0);
    mode_change_now(modes, kHome);
    int (*open_list)(int) = game_instruction_links()->open_scene_list;
    ASSERT_NE(open_list, nullptr);
    scene_set_replay_request(0, 1, MODE_SCENE);
    EXPECT_EQ(open_list(14), 0);
    EXPECT_EQ(mode_manager_current(modes), kHome);
    scene_set_replay_request(-1, 0, 0);

    EXPECT_EQ(open_list(14), 2);
    settle();
    EXPECT_EQ(scene_current_category(), 1);
    play(click(610, 450));
    run_until([&] { return mode_manager_current(modes) != MODE_SCENE; });
    EXPECT_EQ(mode_manager_current(modes), kHome);
    EXPECT_EQ(modes->depth, 0);
}

// A replay: the pick leaves a request, the game screen runs the scene's script entry, and its end brings the
// list back on the same category, whose back button still leads to the original caller. The player's game
// saves are not touched.
TEST_F(SceneList, PickedSceneReplaysInTheGameAndComesBack)
{
    // Scene 3's replay marks game variable 100.
    ASSERT_NO_FATAL_FAILURE(load_scripts({"ret\n", "ret\n", "game 103, 100, 100, 7\nret\n"}));
    game_set_start_kind(5);
    std::strcpy(savegame_get_record()->summary[0], "Player");
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 0, nullptr), 0);
    ASSERT_EQ(syssave_write(), 0);
    const std::string save = testsupport::read_file(save_dir() + "/game_001.sav");
    cfg_get_system_rw()->auto_save = 1;

    unlock(3);
    open();
    settle();
    ASSERT_EQ(scene_current_category(), 1);
    play(click_thumb(0));
    int var_during = -1, request_var = -2, running = 0;
    run_until([&] {
        if (mode_manager_current(modes) == MODE_GAME && var_during != 7) {
            var_during = savegame_var_get(100);
            request_var = savegame_var_get(2039);
            running = game_instruction_links()->scene_replay_running(-1);
        }
        return mode_manager_current(modes) == MODE_SCENE && var_during == 7;
    });
    EXPECT_EQ(var_during, 7);
    EXPECT_EQ(request_var, 3);
    EXPECT_EQ(running, 1);

    settle();
    EXPECT_EQ(scene_current_category(), 1);
    SCENE_REPLAY_REQUEST r;
    scene_get_replay_request(&r);
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(savegame_var_get(100), 0);  // the replay's game data are gone
    EXPECT_EQ(testsupport::read_file(save_dir() + "/game_001.sav"), save);
    for (const auto& e : fs::directory_iterator(save_dir()))
        EXPECT_TRUE(e.path().filename() == "game_001.sav" || e.path().filename() == "system.sav") << e.path();

    play(click(610, 450));
    run_until([&] { return mode_manager_current(modes) != MODE_SCENE; });
    EXPECT_EQ(mode_manager_current(modes), kHome);
}

// Opened from the game, the list's back button resumes the running game; once a replay has replaced that
// game, it leads to the title instead.
TEST_F(SceneList, FromTheGameBackResumesItUntilAReplayReplacesIt)
{
    ASSERT_NO_FATAL_FAILURE(load_scripts({".byte 63\n.slot \"Story.@P\"\nret\n", "ret\n", "ret\n"}));
    mode_register(modes, MODE_TITLE, [] {}, [] {}, [] {});
    unlock(3);
    ASSERT_EQ(platform::input_script_set_text(""), 0);
    ASSERT_EQ(game_input_init(nullptr), 0);
    game_set_start_kind(0);
    mode_change_now(modes, MODE_GAME);
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_EQ(mode_manager_current(modes), MODE_GAME);

    mode_change_now(modes, MODE_SCENE);
    settle();
    play(click(610, 450));
    run_until([&] { return mode_manager_current(modes) != MODE_SCENE; });
    ASSERT_EQ(mode_manager_current(modes), MODE_GAME);
    EXPECT_EQ(mode_get_phase(modes), 5);  // resumed: fading in, not started afresh

    mode_change_now(modes, MODE_SCENE);
    settle();
    play(click_thumb(0));
    run_until([&] { return mode_manager_current(modes) == MODE_GAME; });
    run_until([&] { return mode_manager_current(modes) == MODE_SCENE; });
    settle();
    play(click(610, 450));
    run_until([&] { return mode_manager_current(modes) != MODE_SCENE; });
    EXPECT_EQ(mode_manager_current(modes), MODE_TITLE);
}

TEST_F(SceneList, ReplayTitleTextsAndRequestQueries)
{
    SCENE_CONFIG* t = scene_table(0);
    t->title_range_count = 1;
    t->title_ranges[0] = SCENE_TITLE_RANGE{2, 4};
    std::strcpy(t->titles[0][0], "Night");
    std::strcpy(t->titles[0][1], "Second line");
    cfg_put_text(479, 0, "Replay");
    cfg_put_text(480, 0, "Default");

    EXPECT_EQ(scene_is_replay_running(-1), 0);
    scene_set_replay_request(3, 2, MODE_SCENE);
    EXPECT_EQ(savegame_var_get(2039), 3);
    EXPECT_EQ(scene_is_replay_running(-1), 1);
    EXPECT_EQ(scene_is_replay_running(0), 1);
    EXPECT_EQ(scene_is_replay_running(1), 0);
    EXPECT_STREQ(scene_replay_text(0), "Night");
    EXPECT_STREQ(scene_replay_text(1), "Second line");
    scene_set_replay_request(5, 2, MODE_SCENE);  // outside every range
    EXPECT_STREQ(scene_replay_text(0), "Replay");
    EXPECT_STREQ(scene_replay_text(1), "Default");
    scene_set_replay_request(-1, 2, MODE_SCENE);
    EXPECT_EQ(savegame_var_get(2039), -1);
    EXPECT_EQ(scene_is_replay_running(-1), 0);

    // The script's unlock remembers the scene's category for the next open.
    unlock(4);
    unlock(0);
    scene_set_reopen_scene(14);
    open();
    settle();
    EXPECT_EQ(scene_current_category(), 1);
}

// Damaged tables: counts beyond the scene records, a page size beyond the thumbnails, style sets, title
// ranges and voices outside their tables, an unlock base outside the flags.
TEST_F(SceneList, DamagedTablesDoNotCrash)
{
    SCENE_CONFIG* t = scene_table(0);
    for (int c = 0; c < 16; ++c) t->category_size[c] = 400;
    t->per_page = 1000;
    for (int i = 0; i < 512; ++i) {
        put_scene(0, i, 1);
        t->scenes[i].style = 99;
        t->scenes[i].number = -5;
    }
    t->title_range_count = 1000;
    t->voice_count = 1000;
    t->music.count = 1 << 30;
    t->progress = 3;
    t->flag_base = INT32_MAX;
    t->frame_x = t->frame_y = t->first_thumbnail = INT32_MAX;
    t->first_caption = t->caption_x = t->caption_y = INT32_MAX;
    unlock(0);
    savegame_var_set(2035, 1 << 30);
    scene_set_replay_request(511, 1, MODE_SCENE);
    EXPECT_STREQ(scene_replay_text(0), "");
    scene_set_replay_request(-1, 0, 0);
    open();
    settle();
    EXPECT_EQ(scene_category_count(), 2);  // 400 + 112 fill the 512 records
    EXPECT_EQ(scene_page_count(), 13);     // 32 a page
    EXPECT_EQ(enabled(34), 0);             // the flag number lies outside the flags
    play(click_thumb(0) + "+100 key NEXT down\n+40 key NEXT up\n");
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(mode_manager_current(modes), MODE_SCENE);
}

}  // namespace
