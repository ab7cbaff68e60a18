#include "engine/base/movie_player.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/support/movie_fixture.h"

// A 1080p movie of 30 pictures a second played through the player as the game's frames do it: the clock
// moves one picture's time, the update takes the due picture from the decoding worker, and the picture is
// drawn into the presenter's 1920x1080 canvas. The movie keeps up when a frame's work stays below one
// picture's time (33.3 ms): the counter frames_per_second must stay above 30 ("keeps_up" is then 1).

namespace {

constexpr int kFps = 30, kFrames = 60;

const std::string& movie_path()
{
    static const std::string path = [] {
        char dir[] = "/tmp/zem-bench-movie-XXXXXX";
        std::string p = mkdtemp(dir) ? std::string(dir) + "/clip.nut" : std::string();
        testsupport::MovieFixture m;
        m.width = 1920;
        m.height = 1080;
        m.fps = kFps;
        m.frames = kFrames;
        m.audio_rate = 44100;
        m.audio_channels = 2;
        m.mpeg4 = true;
        if (p.empty() || !testsupport::write_movie_fixture(p, m)) p.clear();
        return p;
    }();
    return path;
}

void BM_Movie1080p30(benchmark::State& state)
{
    if (movie_path().empty()) {
        state.SkipWithError("the 1080p movie could not be made");
        return;
    }
    const std::u16string path = fs_utf8_to_utf16(movie_path());
    std::vector<uint32_t> canvas(size_t(1920) * 1080, 0xFF000000u);
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        uint32_t now = 1000;
        clock_fake_install(now, 0);
        CMOVIE_PLAYER p;
        movie_construct(&p, 0);
        const auto t0 = std::chrono::steady_clock::now();
        if (movie_open(&p, nullptr, path.c_str()) != 0) {
            state.SkipWithError("the movie does not open");
            movie_destruct(&p);
            clock_fake_remove();
            return;
        }
        movie_set_window_pos(&p, 0, 0, 1920, 1080);
        movie_play_pause(&p, 0);
        for (int i = 0; i < kFrames; ++i) {
            now += 1000 / kFps + (i % 3 == 0 ? 1 : 0);  // 33.3 ms a picture
            clock_fake_set(now);
            if (movie_update(&p) == 0) break;
            movie_draw(&p, canvas.data(), 1920, 1080, 1920);
            ++frames;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        movie_destruct(&p);
        clock_fake_remove();
    }
    const double fps = seconds > 0 ? double(frames) / seconds : 0.0;
    state.counters["frames_per_second"] = fps;
    state.counters["keeps_up"] = fps >= kFps ? 1 : 0;
}
BENCHMARK(BM_Movie1080p30)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
