#pragma once
// The built demo run through the shell with injected frames: the demo data copied from base/ into a
// temporary folder, a fake clock, the window's messages pumped before each frame, and the boot screen
// started; the boot and the opening lead to the title, whose start button begins the scenario.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/c_gx.h"
#include "engine/graphics/g2d.h"
#include "platform/input.h"
#include "tests/support/shell_driver.h"
#include "tests/support/test_support.h"

struct DemoShell : ::testing::Test {
    static constexpr uint32_t kStart = 50000;
    testsupport::TempDir dir;
    uint32_t now = kStart;

    void SetUp() override
    {
        ASSERT_EQ(testsupport::shell_prepare(dir.path(), testsupport::binary_dir()), 0);
        ASSERT_EQ(testsupport::shell_start(kStart), 0);
    }
    void TearDown() override { testsupport::shell_stop(); }
    static void pump() { testsupport::shell_pump(); }
    int mode() const { return testsupport::shell_mode(); }
    void frame() { testsupport::shell_frame(&now); }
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
    // Frames until the title takes input; the boot's and the title's load jobs run in real time meanwhile.
    void to_title()
    {
        testsupport::shell_to_title(&now);
        ASSERT_EQ(mode(), MODE_TITLE);
        ASSERT_EQ(mode_get_phase(app_state()->modes), 4);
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
    // a spot off every item (the game's top edge opens its menu), so that nothing is selected when the
    // first press comes.
    void press(const std::vector<std::string>& what)
    {
        off_item = !off_item;
        std::string s = off_item ? "0 move 5 200\n" : "0 move 6 200\n";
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
        ASSERT_TRUE(testsupport::shell_start_game(&now));
    }
};
