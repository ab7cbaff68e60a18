#pragma once
// The game's shell driven in-process without a display, on the demo data copied beside a module folder: the
// start-up up to the boot screen, one frame at a time on the fake clock with the window's messages pumped,
// the way to the title and into the game, and the close. Shared by the demo tests and the demo benchmark;
// no test framework here.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Classes/mode/name_entry_screen.h"
#include "Classes/mode/screen_kit.h"
#include "app/shell.h"
#include "engine/base/mode_manager.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/window.h"

namespace testsupport {

// Headless environment of a run whose documents and runtime folders are `dir`, which also becomes the module
// folder: the demo data folder base/ is copied there from the build folder. 0 on success.
inline int shell_prepare(const std::string& dir, const std::string& build_dir)
{
    setenv("LC_ALL", "C", 1);
    setenv("ZEM_MSGBOX", "stderr", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    unsetenv("ZEM_INPUT_SCRIPT");
    fs_set_module_dir(dir.c_str());
    return std::system(("cp -r '" + build_dir + "/app/base' '" + dir + "/'").c_str()) == 0 ? 0 : 1;
}

// Start-up with the fake clock at `now`, up to the boot screen. 0 on success.
inline int shell_start(uint32_t now)
{
    clock_fake_install(now, 0);
    std::memset(app_state(), 0, sizeof(APP_STATE));
    if (app_startup_pre_window() || app_create_window(0) || app_startup_post_window()) return 1;
    mode_change_now(app_state()->modes, MODE_BOOT);
    app_state()->main_loop_running = 1;
    return 0;
}

inline void shell_pump()
{
    platform::MSG m;
    while (platform::msg_peek(&m)) {
        if (!platform::msg_get(&m)) break;
        platform::msg_dispatch(&m);
    }
}

inline int shell_mode() { return app_state()->modes ? mode_manager_current(app_state()->modes) : -1; }

// One frame, then the fake clock moves on by 16 ms.
inline void shell_frame(uint32_t* now)
{
    shell_pump();
    if (!app_state()->modes) return;
    app_frame();
    *now += 16;
    clock_fake_set(*now);
}

// Frames until the title takes input; the boot's and the title's load jobs run in real time meanwhile. True
// when it does.
inline bool shell_to_title(uint32_t* now)
{
    const auto ready = [] { return shell_mode() == MODE_TITLE && mode_get_phase(app_state()->modes) == 4; };
    for (int i = 0; i < 6000 && !ready() && app_state()->modes; ++i) {
        shell_frame(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ready();
}

// Clicks the title's start button (at 480, 328 of the demo layout) and runs frames until the game runs.
inline bool shell_start_game(uint32_t* now)
{
    if (platform::input_script_set_text("0 move 480 328\n+100 button left down\n+40 button left up\n")) return false;
    for (int i = 0; i < 600 && shell_mode() == MODE_TITLE; ++i) shell_frame(now);
    return shell_mode() == MODE_GAME;
}

// The game screen and the screens the demo's scenario calls over it while the story runs (name entry and
// text entry field, chapter select, map, status).
inline bool shell_in_story(int mode)
{
    return mode == MODE_GAME || mode == MODE_NAME_ENTRY || mode == MODE_CHAPTER || mode == MODE_MAP ||
           mode == MODE_STATUS;
}

// Scripted input that answers the screen the scenario called, once it takes input: the name "Aki" from the
// grid and OK; OK for the wish the text box holds; chapter 1 (the story goes on); destination 0 (the park)
// or 1 (the station) on the map; Close on the status. Empty while no such screen waits for input.
inline std::string shell_story_answer(int destination)
{
    const auto click = [](int x, int y) {
        return "+32 move " + std::to_string(x) + " " + std::to_string(y) + "\n+32 button left down\n+32 button left up\n";
    };
    const int mode = shell_mode(), phase = app_state()->modes ? mode_get_phase(app_state()->modes) : -1;
    if (mode == MODE_NAME_ENTRY && phase == 2)
        return (name_entry_kind() == NAME_KIND_GRID ? click(143, 209) + click(603, 301) + click(511, 301) : "") + click(840, 400);
    if (mode == MODE_CHAPTER && phase == 3) return click(240, 152);
    if (mode == MODE_MAP && phase == 2) return destination == 0 ? click(220, 285) : click(760, 255);
    if (mode == MODE_STATUS && phase == 2) return click(680, 432);
    return "";
}

// The window closed as its close box does, and the fakes taken away.
inline void shell_stop()
{
    if (app_state()->window) {
        platform::msg_send(app_state()->window, platform::WM_CLOSE, 0, 0);
        shell_pump();
    }
    platform::input_script_stop();
    clock_fake_remove();
    fs_set_module_dir(nullptr);
}

}  // namespace testsupport
