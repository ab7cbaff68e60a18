#pragma once
// The built demo run through the shell with injected frames: the demo data copied from base/ into a
// temporary folder, a fake clock, the window's messages pumped before each frame, and the boot screen
// started; the boot and the opening lead to the title, whose start button begins the scenario.
#include <gtest/gtest.h>

#include <cstdint>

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
    // Clicks the title's start button (at 480, 328 of the demo layout) and runs frames until the game runs.
    void start_from_title()
    {
        ASSERT_NO_FATAL_FAILURE(to_title());
        ASSERT_TRUE(testsupport::shell_start_game(&now));
    }
};
