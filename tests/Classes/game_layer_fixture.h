#pragma once
// A fresh game layer for a test, in the order the screen fixtures need it:
//   game_layer_configure  fresh state, the configuration the screen tests share, the layout (and renderer)
//                         (game_layer_fresh alone for the tests of a component: fresh state and saving on);
//   ... the fixture's own tables ...
//   game_layer_start      fresh system and game records, the mode manager with the screens, worker 0, the
//                         fake clock (and the game's input);
//   ... the fixture's own stand-in modes ...
//   game_layer_stop       in TearDown.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/game_layer.h"
#include "Classes/mode/message_dialog.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/Classes/save_test_config.h"
#include "tests/Classes/screens_fixture.h"

struct GAME_LAYER_SETUP {
    int w = 640, h = 480;          // the screen: layout sizes, and the renderer's size
    bool screen_defaults = true;   // no fonts or system sounds
    bool right_button_cancel = true;
    bool renderer = false;         // the software renderer at w x h
};

// The game layer's state as a fresh program has it, with zeroed tables and saving on into `save_folder` (a
// Linux path; none for an empty one).
inline void game_layer_fresh(const std::string& save_folder)
{
    game_layer_reset_state();
    if (!save_folder.empty()) save_test_config(save_folder);
}

// A fresh game layer as game_layer_fresh gives it, with the screen defaults, the right button as cancel, the
// layout and, when asked, the software renderer.
inline void game_layer_configure(const std::string& save_folder, const GAME_LAYER_SETUP& s = {})
{
    game_layer_fresh(save_folder);
    if (s.screen_defaults) {
        for (int i = 0; i < 3; ++i) cfg_data()->system.font_entry[i] = -1;
        for (int& sound : cfg_data()->system.system_sounds) sound = -1;
    }
    if (s.right_button_cancel) cfg_data()->system.right_button_mode = 2;
    layout_set_sizes(s.w, s.h, s.w, s.h);
    if (s.renderer) {
        gx_reset_pointers();
        ASSERT_EQ(gx_init(nullptr, 0, s.w, s.h, 32, 1.0f, 1.0f, nullptr, 4), 0);
    }
}

// Fresh system and game records over the configured tables, a mode manager of 32 slots with the screens
// registered, worker 0, the screens' clock `now_ms` and the fake clock at `clock_start`; with `input` the
// game's input too, reading an empty input script.
inline void game_layer_start(CMODE_MANAGER** modes, CWORKER_THREAD* worker, uint32_t (*now_ms)(),
                             uint32_t clock_start, bool input = false)
{
    syssave_reset();
    savegame_reset();
    screens_test_start(modes, worker, now_ms);
    screens_test_register(*modes);
    clock_fake_install(clock_start, 0);
    if (input) {
        ASSERT_EQ(platform::input_script_set_text(""), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
    }
}

// Ends what game_layer_configure and game_layer_start began: an open dialog, the input, the fake clock, the
// screens, worker 0, the game, the archives, the font cache and the renderer.
inline void game_layer_stop(CMODE_MANAGER* modes, CWORKER_THREAD* worker)
{
    dlg_end();
    game_input_term();
    platform::input_script_stop();
    clock_fake_remove();
    screens_test_stop(modes, worker);
    gxfont_cache_destroy();
    gx_shutdown();
}
