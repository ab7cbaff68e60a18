// Frame time of a demo page on each renderer: the built demo played by the shell without a display up to
// the scenario's first page, then one frame per iteration (the page's objects and message window drawn,
// the frame presented). Argument 0 is the software compositor, 1 the drawing device.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "Classes/component/config.h"
#include "Classes/mode/screen_kit.h"
#include "app/shell.h"
#include "engine/base/mode_manager.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/window.h"

namespace {

struct DemoRun {
    std::filesystem::path dir;
    uint32_t now = 50000;
    bool ok = false;

    explicit DemoRun(int renderer)
    {
        char tmpl[] = "/tmp/zem-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        setenv("LC_ALL", "C", 1);
        setenv("ZEM_MSGBOX", "stderr", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("ZEM_RENDERER", renderer ? "1" : "0", 1);
        unsetenv("ZEM_INPUT_SCRIPT");
        std::error_code ec;
        std::filesystem::copy(std::string(BENCH_BINARY_DIR) + "/app/base", dir / "base",
                              std::filesystem::copy_options::recursive, ec);
        if (ec) return;
        fs_set_module_dir(dir.c_str());
        clock_fake_install(now, 0);
        std::memset(app_state(), 0, sizeof(APP_STATE));
        if (app_startup_pre_window() || app_create_window(0) || app_startup_post_window()) return;
        mode_change_now(app_state()->modes, MODE_BOOT);
        app_state()->main_loop_running = 1;
        // The boot's and the title's load jobs run in real time.
        for (int i = 0; i < 6000 && !(mode() == MODE_TITLE && mode_get_phase(app_state()->modes) == 4); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (platform::input_script_set_text("0 move 480 328\n+100 button left down\n+40 button left up\n")) return;
        for (int i = 0; i < 600 && mode() == MODE_TITLE; ++i) frame();
        // The page is shown and its text revealed.
        for (int i = 0; i < 300 && mode() == MODE_GAME; ++i) frame();
        ok = mode() == MODE_GAME && cfg_get_renderer_kind() == renderer;
    }
    ~DemoRun()
    {
        if (app_state()->window) {
            platform::msg_send(app_state()->window, platform::WM_CLOSE, 0, 0);
            pump();
        }
        platform::input_script_stop();
        clock_fake_remove();
        fs_set_module_dir(nullptr);
        unsetenv("ZEM_RENDERER");
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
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

void BM_demo_page_frame(benchmark::State& state)
{
    DemoRun run(int(state.range(0)));
    if (!run.ok) {
        state.SkipWithError(state.range(0) ? "the drawing device does not run here" : "the demo did not start");
        return;
    }
    for (auto _ : state) run.frame();
}
BENCHMARK(BM_demo_page_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
