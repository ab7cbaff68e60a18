// Map screen: entering by fade or zoom, picking a destination (the value the script reads), hidden
// destinations, leaving through the system menu to the save, load or options screen, marker animation,
// damaged map numbers and counts, and how the game screen comes back under an open map.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/map_screen.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "engine/base/mode_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/Classes/screen_driver.h"

namespace {

constexpr uint32_t kStart = 600000;
constexpr int kFlagBase = 100, kVarBase = 200, kMap = 1;
uint32_t g_now = 0;
int g_game_inits = 0;
int g_saveload_form = -1;
int g_opened = -1;

MAP_CONFIG* map_table() { return cfg_get_map(); }

// Destination j of the test map at (100 + 150 j, 200), 100 x 80.
int dest_x(int j) { return 150 + 150 * j; }

void put_map(int index, int count)
{
    MAP_DEFINITION d{};
    d.picture = -1;
    d.music = -1;
    d.count = count;
    for (int j = 0; j < MAP_DESTINATIONS; ++j) {
        d.destinations[j] = MAP_DESTINATION{-1, int16_t(100 + 150 * j), 200, 100, 80, -1, {}, 0.0f, 0.0f};
    }
    map_table()->maps[index] = d;
}

void put_marker(int kind, int picture, int frames, int frame_time)
{
    map_table()->markers[kind] = MAP_MARKER_KIND{picture, -1, frames, frame_time};
}

struct MapScreen : testing::Test, SCREEN_DRIVER {
    CWORKER_THREAD worker;
    std::set<int> phases;  // of the map, seen at the ends of frames

    void SetUp() override
    {
        game_layer_configure("", {.renderer = true});
        cfg_get_saveload()->thumb_w = 64;  // thumbnail size
        cfg_get_saveload()->thumb_h = 36;
        MAP_CONFIG* m = map_table();
        m->flag_base = kFlagBase;
        m->variable_base = kVarBase;
        m->first_destination_picture = m->first_name_picture = m->date_digits = -1;
        m->hover_sound = m->choice_sound = -1;
        for (int k = 0; k < 16; ++k) put_marker(k, -1, 0, 0);
        put_map(kMap, 3);
        cfg_get_game()->menu_style = 3;  // the system menu: buttons always shown
        cfg_get_saveload()->present = 1;  // the save and load screen and the options exist
        cfg_get_options()->present = 1;
        workbuf_alloc(workbuf_a(), 4096);
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart, true);
        g_game_inits = 0;
        g_saveload_form = -1;
        g_opened = -1;
        mode_register(modes, MODE_GAME, [] { ++g_game_inits; }, [] {}, [] {});
        mode_register(modes, MODE_SAVELOAD, [] { g_saveload_form = saveload_get_mode(), g_opened = MODE_SAVELOAD; }, [] {}, [] {});
        mode_register(modes, MODE_OPTIONS, [] { g_opened = MODE_OPTIONS; }, [] {}, [] {});
        clock_start = kStart;
        now = &g_now;
        t = 0;
        after_frame = [this] {
            if (mode_manager_current(modes) != MODE_MAP) return;
            phases.insert(mode_get_phase(modes));
            // The load job runs on the worker thread.
            if (mode_get_phase(modes) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    void TearDown() override { game_layer_stop(modes, &worker); }
    // The game pushes the map as the script's mode change does.
    void open(int entry)
    {
        savegame_var_set(MAP_VAR_MAP, kMap);
        savegame_var_set(MAP_VAR_DESTINATION, entry);
        savegame_flag_set(kFlagBase + 0, 1);
        savegame_flag_set(kFlagBase + 2, 1);
        mode_change_now(modes, MODE_GAME);
        game_prepare_called_mode(MODE_MAP);
        ASSERT_EQ(mode_call(modes, MODE_MAP), 0);
    }
    bool on_map_input() { return mode_manager_current(modes) == MODE_MAP && mode_get_phase(modes) == 2; }
};

TEST_F(MapScreen, PickingADestinationZoomsInAndHandsItToTheScript)
{
    struct Row {
        int entry, entry_phase;
    };
    for (const Row r : {Row{-1, 4}, Row{1, 1}}) {
        SCOPED_TRACE(r.entry);
        phases.clear();
        open(r.entry);
        EXPECT_EQ(savegame_get_record()->map_word, MODE_MAP);
        ASSERT_TRUE(run_until([&] { return on_map_input(); }));
        EXPECT_TRUE(phases.count(r.entry_phase));
        EXPECT_FALSE(phases.count(r.entry_phase == 4 ? 1 : 4));
        EXPECT_EQ(map_loaded_index(), kMap);
        // Destination 1's flag is clear: it is neither shown nor clickable.
        EXPECT_EQ(map_destination_shown(0), 1);
        EXPECT_EQ(map_destination_shown(1), 0);
        EXPECT_EQ(hit_is_enabled(hit_list_global(), MAP_ITEM_DESTINATION + 1), 0);
        click(dest_x(1), 240);
        run_until([&] { return platform::input_script_done() != 0; });
        for (int i = 0; i < 10; ++i) frame();
        ASSERT_TRUE(on_map_input());

        click(dest_x(2), 240);
        ASSERT_TRUE(run_until([&] { return mode_manager_current(modes) != MODE_MAP; }));
        EXPECT_TRUE(phases.count(3));
        EXPECT_EQ(mode_manager_current(modes), MODE_GAME);
        EXPECT_EQ(mode_manager_caller(modes), -1);
        EXPECT_EQ(savegame_var_get(MAP_VAR_DESTINATION), 2);
        EXPECT_EQ(map_chosen_destination(), 2);
        EXPECT_EQ(savegame_get_record()->map_word, -1);
        EXPECT_EQ(hit_list_global()->count, 65);  // the game's items are back
    }
}

TEST_F(MapScreen, MenuButtonsLeaveThroughTheGameToTheirScreen)
{
    struct Row {
        const char* key;
        int screen, form;
    };
    sysmenu_reset_buttons();  // buttons 0-2: save, load, options
    sysmenu_set_enabled(1);
    for (const Row r : {Row{"F3", MODE_SAVELOAD, SAVELOAD_FORM_SAVE}, Row{"F4", MODE_SAVELOAD, SAVELOAD_FORM_LOAD},
                        Row{"F5", MODE_OPTIONS, -1}}) {
        SCOPED_TRACE(r.key);
        g_opened = g_saveload_form = -1;
        open(-1);
        ASSERT_TRUE(run_until([&] { return on_map_input(); }));
        play(std::string("20 key ") + r.key + " down\n+40 key " + r.key + " up\n");
        ASSERT_TRUE(run_until([&] { return mode_manager_current(modes) != MODE_MAP; }));
        EXPECT_EQ(mode_manager_current(modes), r.screen);
        EXPECT_EQ(g_opened, r.screen);
        EXPECT_EQ(g_saveload_form, r.form);
        EXPECT_EQ(mode_manager_previous(modes), MODE_GAME);
        EXPECT_EQ(mode_manager_caller(modes), -1);
        EXPECT_EQ(savegame_var_get(MAP_VAR_DESTINATION), -1);
        EXPECT_EQ(map_chosen_destination(), -1);
        EXPECT_EQ(savegame_get_record()->map_word, MODE_MAP);  // the game comes back under the map
        if (r.form == SAVELOAD_FORM_SAVE) {
            // The save's thumbnail is the map page at the save list's size.
            int32_t w = 0, h = 0;
            EXPECT_EQ(gx_texture_size(GX_SLOT_THUMBNAIL, &w, &h), 0);
            EXPECT_EQ(w, 64);
            EXPECT_EQ(h, 36);
        }
    }
}

TEST_F(MapScreen, MarkersAnimateByTheirVariableAndBadKindsShowNone)
{
    put_marker(0, 5, 3, 2);  // three frames of two units
    put_marker(1, 5, 0, 2);  // no frames: never animates
    savegame_var_set(kVarBase + 0, 0);
    savegame_var_set(kVarBase + 1, 1);
    savegame_var_set(kVarBase + 2, 99);  // outside the 16 kinds
    savegame_flag_set(kFlagBase + 1, 1);
    open(-1);
    ASSERT_TRUE(run_until([&] { return on_map_input(); }));
    std::set<int> frames;
    for (int i = 0; i < 12; ++i) {
        frame();
        frames.insert(int(map_marker_frame(0)));
    }
    EXPECT_EQ(frames, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(map_marker_frame(1), 0.0f);
    EXPECT_EQ(map_marker_frame(2), 0.0f);
    savegame_var_set(kVarBase + 0, -1);  // the script hides the marker
    const float held = map_marker_frame(0);
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_EQ(map_marker_frame(0), held);
}

TEST_F(MapScreen, DamagedMapNumbersAndCounts)
{
    // A map number outside the 64 maps ends the load like any failed load.
    for (int bad : {-1, 64, 100000}) {
        SCOPED_TRACE(bad);
        TearDown();
        SetUp();
        savegame_var_set(MAP_VAR_MAP, bad);
        mode_change_now(modes, MODE_GAME);
        ASSERT_EQ(mode_call(modes, MODE_MAP), 0);
        run_until([&] { return false; });
        EXPECT_EQ(mode_manager_quit_code(modes), 1);
    }
    // A destination count above 16 shows 16 at most.
    TearDown();
    SetUp();
    put_map(kMap, 1000);
    for (int j = 0; j < 16; ++j) savegame_flag_set(kFlagBase + j, 1);
    open(-1);
    ASSERT_TRUE(run_until([&] { return on_map_input(); }));
    EXPECT_EQ(map_destination_shown(15), 1);
    EXPECT_EQ(map_destination_shown(16), 0);
}

// The game screen entered again after a screen the map opened: with the map open underneath it takes
// input at once (the script reopens the map); otherwise it fades back in.
TEST(GameScreenUnderMap, BackFromAMenuScreen)
{
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    syssave_reset();
    savegame_reset();
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    screens_test_start(&modes, &worker, [] { return g_now; });
    screens_test_register(modes);
    mode_register(modes, MODE_SAVELOAD, [] {}, [] {}, [] {});
    mode_register(modes, MODE_OPTIONS, [] {}, [] {}, [] {});
    mode_register(modes, MODE_MAP, [] {}, [] {}, [] {});
    struct Row {
        int previous, map_word, phase;
    };
    for (const Row r : {Row{MODE_SAVELOAD, MODE_MAP, 0}, Row{MODE_SAVELOAD, -1, 5}, Row{MODE_OPTIONS, MODE_MAP, 0},
                        Row{MODE_OPTIONS, -1, 5}, Row{MODE_MAP, -1, 0}}) {
        SCOPED_TRACE(testing::Message() << r.previous << " " << r.map_word);
        savegame_get_record()->map_word = r.map_word;
        mode_change_now(modes, r.previous);
        mode_change_now(modes, MODE_GAME);
        EXPECT_EQ(mode_get_phase(modes), r.phase);
    }
    screens_test_stop(modes, &worker);
}

}  // namespace
