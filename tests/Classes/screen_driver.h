#pragma once
// Runs the screens frame by frame for tests: frames of 16 ms on the fake clock, with scripted pointer and
// key input.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/base/mode_manager.h"
#include "platform/clock.h"
#include "platform/input.h"

struct SCREEN_DRIVER {
    CMODE_MANAGER* modes = nullptr;
    uint32_t clock_start = 0;      // the fake clock at t = 0
    uint32_t* now = nullptr;       // the screens' millisecond clock, kept at t
    uint32_t t = 0;
    std::function<void()> after_frame;  // checks of each frame, or a short sleep while a worker job runs

    void frame()
    {
        t += 16;
        if (now) *now = t;
        clock_fake_set(clock_start + t);
        mode_manager_run(modes);
        if (after_frame) after_frame();
    }
    // Frames until the condition holds; false after 20 s of frames or once the program quits.
    bool run_until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1250 && !mode_manager_quit_code(modes); ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    void play(const std::string& input) { EXPECT_EQ(platform::input_script_set_text(input.c_str()), 0); }
    // A left click at (x, y), 20 ms from now.
    void click(int x, int y)
    {
        play("20 move " + std::to_string(x) + " " + std::to_string(y) + "\n+40 button left down\n+40 button left up\n");
    }
};
