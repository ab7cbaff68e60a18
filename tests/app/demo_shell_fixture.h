#pragma once
// The built demo run through the shell with injected frames: the demo data copied from base/ into a
// temporary folder, a fake clock, the window's messages pumped before each frame, and the boot screen
// started.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Classes/mode/screen_kit.h"
#include "app/shell.h"
#include "engine/base/mode_manager.h"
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
};
