// The run-time switches of headless play, on the demo's title tour: the fixed frame clock (the sound mixed
// is exactly the frames' time; a bad value is refused), the renderer choice falling back to the software
// renderer where no OpenGL context can be made, and the frames dumped along a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/demo/game_run.h"
#include "tests/support/test_support.h"

namespace {

// Under the fixed clock the mixer mixes exactly the time of the frames played: the captured sound of the
// title tour is as long as its frames, to the sample. The frames dumped along the way are every 100th, the
// last of them the last frame when the run ends on a multiple of 100.
TEST(Switches, SoundCaptureAndFrameDumpsCoverExactlyTheFramesPlayed)
{
    testsupport::TempDir dir;
    const std::string wav = dir.file("mix.wav");
    const GameRun r = play_tour("title", "ZEM_FRAME_STATS=1 ZEM_AUDIO_CAPTURE='" + wav + "'", 100);
    ASSERT_EQ(r.status, 0) << r.err;
    unsigned long long frames = 0;
    unsigned ms = 0;
    const size_t at = r.err.find("frames: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "frames: %llu in %u ms", &frames, &ms), 2) << r.err;
    EXPECT_GT(frames, 300u);  // the tour's 5 s
    EXPECT_EQ(ms, frames * kFrameMs);
    std::vector<int> hundreds;
    for (unsigned long long n = 100; n <= frames; n += 100) hundreds.push_back(int(n));
    EXPECT_EQ(r.numbers, hundreds);
    for (const Frame& f : r.frames) EXPECT_EQ(f.w * f.h, r.frame.w * r.frame.h);
    if (frames % 100 == 0 && !r.frames.empty()) {
        EXPECT_TRUE(r.frames.back() == r.frame);
    }

    const std::string w = testsupport::read_file(wav);
    ASSERT_GE(w.size(), 44u);
    auto u32 = [&](size_t p) { return uint32_t(uint8_t(w[p])) | uint32_t(uint8_t(w[p + 1])) << 8 |
                                      uint32_t(uint8_t(w[p + 2])) << 16 | uint32_t(uint8_t(w[p + 3])) << 24; };
    EXPECT_EQ(w.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(w.compare(36, 4, "data"), 0);
    EXPECT_EQ(u32(24), 44100u);            // rate
    EXPECT_EQ(u32(32) & 0xFFFF, 4u);       // 16-bit stereo frames
    const uint64_t samples = uint64_t(ms) * 44100 / 1000;
    EXPECT_EQ(u32(40), samples * 4);
    EXPECT_EQ(w.size(), 44 + samples * 4);
    EXPECT_EQ(u32(4), 36 + samples * 4);
}

// A video driver that cannot make an OpenGL context: renderer 1 says so once and the game runs on the
// software renderer, ending the tour on the same frame.
TEST(Switches, NoOpenGlRunsTheSoftwareRenderer)
{
    GameRun soft, fallback;
    std::thread other([&] { soft = play_tour("title", "ZEM_RENDERER=0"); });
    fallback = play_tour("title", "ZEM_RENDERER=1 SDL_VIDEODRIVER=dummy ZEM_FRAME_STATS=1");
    other.join();
    ASSERT_EQ(fallback.status, 0) << fallback.err;
    const std::string line = "drawing device unavailable, using the software renderer\n";
    const size_t at = fallback.err.find(line);
    ASSERT_NE(at, std::string::npos) << fallback.err;
    EXPECT_EQ(fallback.err.find(line, at + 1), std::string::npos) << "said more than once";
    EXPECT_NE(fallback.err.find("renderer: software"), std::string::npos) << fallback.err;
    EXPECT_TRUE(fallback.frame == soft.frame);
}

// A value that is not a frame time is refused with a message and the run keeps the real clock; a frame period
// that is not a positive number is refused too.
TEST(Switches, BadValuesAreRefusedWithAMessage)
{
    const GameRun r = play_tour("title", "ZEM_FIXED_FRAME_MS=abc ZEM_FRAME_DUMP_EVERY=0");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("ZEM_FIXED_FRAME_MS: abc: not a number of milliseconds from 1 to 1000; ignored"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("ZEM_FRAME_DUMP_EVERY: 0: not a number of frames; ignored"), std::string::npos) << r.err;
}

}  // namespace
