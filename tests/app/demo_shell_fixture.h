#pragma once
// The built demo run through the shell with injected frames: the demo data copied from base/ into a
// temporary folder, a fake clock, the window's messages pumped before each frame, and the boot screen
// started; the boot and the opening lead to the title, whose start button begins the scenario.
#include <gtest/gtest.h>

#include <chrono>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/c_gx.h"
#include "Classes/mode/screen_kit.h"
#include "app/shell.h"
#include "engine/base/mode_manager.h"
#include "engine/graphics/g2d.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tests/support/test_support.h"

struct DemoShell : ::testing::Test {
    static constexpr uint32_t kStart = 50000;
    testsupport::TempDir dir;
    uint32_t now = kStart;

    void SetUp() override
    {
        setenv("LC_ALL", "C", 1);
        setenv("ZEM_MSGBOX", "stderr", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("XDG_DOCUMENTS_DIR", dir.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        unsetenv("ZEM_INPUT_SCRIPT");
        fs_set_module_dir(dir.path().c_str());
        ASSERT_EQ(system(("cp -r '" + testsupport::binary_dir() + "/app/base' '" + dir.path() + "/'").c_str()), 0);
        clock_fake_install(kStart, 0);
        std::memset(app_state(), 0, sizeof(APP_STATE));
        ASSERT_EQ(app_startup_pre_window(), 0);
        ASSERT_EQ(app_create_window(0), 0);
        ASSERT_EQ(app_startup_post_window(), 0);
        mode_change_now(app_state()->modes, MODE_BOOT);
        app_state()->main_loop_running = 1;
    }
    void TearDown() override
    {
        if (app_state()->window) {
            platform::msg_send(app_state()->window, platform::WM_CLOSE, 0, 0);
            pump();
        }
        platform::input_script_stop();
        clock_fake_remove();
        fs_set_module_dir(nullptr);
    }
    static void pump()
    {
        platform::MSG m;
        while (platform::msg_peek(&m)) {
            if (!platform::msg_get(&m)) break;
            platform::msg_dispatch(&m);
        }
    }
    int mode() const { return app_state()->modes ? mode_manager_current(app_state()->modes) : -1; }
    void frame()
    {
        pump();
        if (!app_state()->modes) return;
        app_frame();
        now += 16;
        clock_fake_set(now);
    }
    // Frames until the title takes input; the boot's and the title's load jobs run in real time meanwhile.
    void to_title()
    {
        for (int i = 0; i < 6000 && !(mode() == MODE_TITLE && mode_get_phase(app_state()->modes) == 4) &&
                        app_state()->modes;
             ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(mode(), MODE_TITLE);
        ASSERT_EQ(mode_get_phase(app_state()->modes), 4);
    }
    int phase() const { return app_state()->modes ? mode_get_phase(app_state()->modes) : -1; }
    // Frames until the condition holds (at most n); worker jobs run in real time meanwhile.
    template <class F>
    void run_until(F done, int n = 3000)
    {
        for (int i = 0; i < n && !done() && app_state()->modes; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    // Plays scripted input (the format of ZEM_INPUT_SCRIPT) to its end.
    void play_input(const std::string& text)
    {
        ASSERT_EQ(platform::input_script_set_text(text.c_str()), 0);
        run_until([] { return platform::input_script_done() != 0; }, 2000);
    }
    // A click at a point of the design area (the demo's window is the design size).
    void click_at(int x, int y)
    {
        play_input("50 move " + std::to_string(x) + " " + std::to_string(y) + "\n+50 button left down\n+50 button left up\n");
    }
    // Presses of keys or pad buttons one after another ("key DOWN", "pad 0 a"), the pointer first moved to
    // a spot off every item, so that nothing is selected when the first press comes.
    void press(const std::vector<std::string>& what)
    {
        off_item = !off_item;
        std::string s = off_item ? "0 move 5 5\n" : "0 move 6 5\n";
        for (const std::string& w : what) s += "+150 " + w + " down\n+50 " + w + " up\n";
        play_input(s);
    }
    bool off_item = false;
    // Frames until the screen in mode m is in the given phase.
    void wait_for(int m, int wanted_phase, int n = 3000)
    {
        run_until([&] { return mode() == m && phase() == wanted_phase; }, n);
        ASSERT_EQ(mode(), m);
        ASSERT_EQ(phase(), wanted_phase);
    }
    // A pixel of the frame just drawn, 0xRRGGBB.
    static uint32_t screen_pixel(int x, int y)
    {
        int32_t w = 0, h = 0;
        g2d_get_image_size(gx_g2d(), GX_SLOT_SCREEN, &w, &h);
        const uint32_t* px = g2d_get_pixels(gx_g2d(), GX_SLOT_SCREEN);
        return px && x >= 0 && y >= 0 && x < w && y < h ? px[size_t(y) * size_t(w) + size_t(x)] & 0xffffff : 0xdeadbeef;
    }
    // Each channel of a within `tolerance` of b's.
    static bool near_rgb(uint32_t a, uint32_t b, int tolerance = 3)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > tolerance) return false;
        return true;
    }
    // Clicks the title's start button (at 480, 328 of the demo layout) and runs frames until the game runs.
    void start_from_title()
    {
        ASSERT_NO_FATAL_FAILURE(to_title());
        ASSERT_EQ(platform::input_script_set_text("0 move 480 328\n+100 button left down\n+40 button left up\n"), 0);
        for (int i = 0; i < 600 && mode() == MODE_TITLE; ++i) frame();
        ASSERT_EQ(mode(), MODE_GAME);
    }
};
