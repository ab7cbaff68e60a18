#pragma once
// Shared set-up of the screens for tests: a mode manager of 32 slots, worker 0 and the screen links, with the
// screens registered and the game layer's main loop marked running.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/game_layer.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"
#include "engine/script/script_vm.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/test_support.h"

inline void screens_test_start(CMODE_MANAGER** modes, CWORKER_THREAD* worker, uint32_t (*now_ms)())
{
    *modes = mode_manager_init(32);
    thread_construct(worker);
    ASSERT_EQ(thread_create(worker, 0), 0);
    *screen_links() = SCREEN_LINKS{};
    screen_links()->modes = *modes;
    screen_links()->worker0 = worker;
    screen_links()->now_ms = now_ms;
}

// The game layer's real wiring, with the shell's part taken from what the fixture set up: its mode
// manager, and the worker, clock and frame timer it gave.
inline void screens_test_wire(CMODE_MANAGER* modes)
{
    const SCREEN_LINKS sl = *screen_links();
    const GAME_LAYER_SHELL shell = {.modes = modes,
                                    .worker0 = sl.worker0,
                                    .frame_timer = app_game_links()->frame_timer,
                                    .frame_delta = sl.frame_delta,
                                    .window_size = sl.window_size,
                                    .now_ms = sl.now_ms,
                                    .idle_after_resume = sl.idle_after_resume};
    game_layer_wire(&shell);
}

inline void screens_test_register(CMODE_MANAGER* modes)
{
    screens_register(modes);
    screens_test_wire(modes);
    app_game_links()->main_loop_running = 1;
    msgwin_config_defaults(msgwin_config());
}

inline void screens_test_stop(CMODE_MANAGER* modes, CWORKER_THREAD* worker)
{
    thread_destruct(worker);
    mode_manager_term(modes);
    mode_manager_delete(modes);
    game_input_set_hooks(nullptr);  // the wiring handed the input the manager just deleted
    app_game_term();
    archive_close_all();
}

// Puts an assembled scenario into thread 0 as "script.dat", the focus thread at priority 2.
inline void screens_test_run_scenario(CSCRIPT_VM* vm, const std::vector<uint8_t>& image)
{
    SCRIPT_THREAD* th = &vm->threads[0];
    vm_thread_reset(vm, th);
    ASSERT_EQ(vm_image_from_bytes(th, image.data(), image.size()), 0);
    vm_set_thread_name(vm, 0, "script.dat", 0);
    vm_set_default_script(vm, "script.dat");
    vm_set_focus_thread(vm, 0);
    th->st.priority = 2;
}

// A new game over a script archive assembled from `sources` (entry i from sources[i]), written as
// "script.dat" into base_dir (the data folder of the module folder the test set).
inline void screens_test_load_scripts(const std::string& base_dir, const std::vector<std::string>& sources)
{
    std::vector<std::string> images;
    for (const std::string& src : sources) {
        const std::vector<uint8_t> image = assemble(src);
        images.emplace_back(image.begin(), image.end());
    }
    ASSERT_TRUE(testsupport::write_file(base_dir + "/script.dat", testsupport::raw_archive(images)));
    ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_SCRIPT, 0), 0);
    app_game_init();
    ASSERT_EQ(script_load_all(), 0);
    app_new_game();
}

// The message dialog's buttons in the system layout: button c at (-200 + 110 c, 50) from the window centre,
// 100 x 40 (in a 640 x 480 window button 0 covers (120-220, 290-330)).
inline void screens_test_dialog_buttons()
{
    DIALOG_LAYOUT& l = cfg_get_system_rw()->message_dialog;
    l.window_x = l.window_y = -1;
    for (int c = 0; c < 4; ++c) {
        l.button_x[c] = -200 + 110 * c;
        l.button_y[c] = 50;
        for (HIT_SOURCE_RECT& look : l.button_looks[c]) look = {0, int16_t(40 * c), 100, 40};
    }
}
