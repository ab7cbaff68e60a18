// Frame time of a demo page on each renderer: the built demo played by the shell without a display up to
// the scenario's first page, then one frame per iteration (the page's objects and message window drawn,
// the frame presented). Argument 0 is the software compositor, 1 the drawing device.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/component/config.h"
#include "tests/support/shell_driver.h"

namespace {

struct DemoRun {
    std::string dir;
    uint32_t now = 50000;
    bool ok = false;

    explicit DemoRun(int renderer)
    {
        char tmpl[] = "/tmp/zem-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        setenv("ZEM_RENDERER", renderer ? "1" : "0", 1);
        if (testsupport::shell_prepare(dir, BENCH_BINARY_DIR) || testsupport::shell_start(now)) return;
        if (!testsupport::shell_to_title(&now) || !testsupport::shell_start_game(&now)) return;
        // The page is shown and its text revealed.
        for (int i = 0; i < 300 && testsupport::shell_mode() == MODE_GAME; ++i) testsupport::shell_frame(&now);
        ok = testsupport::shell_mode() == MODE_GAME && cfg_get_renderer_kind() == renderer;
    }
    ~DemoRun()
    {
        testsupport::shell_stop();
        unsetenv("ZEM_RENDERER");
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

void BM_demo_page_frame(benchmark::State& state)
{
    DemoRun run(int(state.range(0)));
    if (!run.ok) {
        state.SkipWithError(state.range(0) ? "the drawing device does not run here" : "the demo did not start");
        return;
    }
    for (auto _ : state) testsupport::shell_frame(&run.now);
}
// The drawing device's work is partly done by the driver's own threads: the CPU time counted is the
// whole process's.
BENCHMARK(BM_demo_page_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();

}  // namespace
