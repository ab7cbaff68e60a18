// The demo's options screen played by the built program: settings chosen on the screen are in
// "system.sav" when it is left and are what the program shows after a restart (full screen included,
// headless), and the sound page's volume and switch change the level of the sound the program mixes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/demo/game_run.h"
#include "tests/support/test_support.h"

namespace {

// "system.sav" of the demo in a documents folder.
std::string system_save(const std::string& docs) { return docs + "/My Games/ZEM ADV demo/savedata/system.sav"; }

int32_t int_at(const std::string& b, size_t at)
{
    int32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Offsets in the file: the options' last page, the program settings and the player's settings.
constexpr size_t kLastPage = 156, kApp = 1444, kUser = 788184;

std::string write_input(const testsupport::TempDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.file(name);
    EXPECT_TRUE(testsupport::write_file(path, text));
    return path;
}

// Options on the title, 1.5 s for the screen to fade in.
const char* const kOpenFromTitle = "2000 move 480 436\n+100 button left down\n+50 button left up\n+1500 move 700 470\n";

TEST(DemoOptions, SettingsChosenOnTheScreenAreKeptAfterARestart)
{
    testsupport::TempDir docs, inputs;
    // Text speed dragged from 50 to 80; on the sound page the music switched off; on the display page full
    // screen. The window then takes the desktop's 1024 x 768 with the 960 x 540 picture in its middle:
    // Back (840, 500) is at (872, 614) of the window.
    const std::string change = write_input(inputs, "change.txt",
                                           std::string(kOpenFromTitle) +
                                               "+100 move 500 120\n+100 button left down\n+100 move 613 120\n"
                                               "+100 button left up\n"
                                               "+300 key NEXT down\n+50 key NEXT up\n"
                                               "+500 move 336 166\n+100 button left down\n+50 button left up\n"
                                               "+300 key NEXT down\n+50 key NEXT up\n"
                                               "+500 move 520 120\n+100 button left down\n+50 button left up\n"
                                               "+500 move 872 614\n+100 button left down\n+50 button left up\n"
                                               "+3000 quit\n");
    const GameRun a = run_game(change, docs.path());
    ASSERT_EQ(a.status, 0) << a.err;
    std::string sav = testsupport::read_file(system_save(docs.path()));
    ASSERT_EQ(sav.size(), 1048576u);
    EXPECT_EQ(int_at(sav, kApp + 0), 80);                 // text speed
    EXPECT_EQ(uint8_t(sav[kApp + 296]), 1);               // full screen
    EXPECT_EQ(int_at(sav, kUser + 8), 0);                 // music off
    EXPECT_EQ(int_at(sav, kUser + 12), 1);                // effects still on
    EXPECT_EQ(int_at(sav, kLastPage), 2);                 // the display page was the last one shown

    // The second start opens full screen at once (the title's Options button is at (512, 550) of the
    // window), and the options open on the page last shown, with full screen chosen.
    const std::string look = write_input(inputs, "look.txt",
                                         "2000 move 512 550\n+100 button left down\n+50 button left up\n"
                                         "+1500 move 10 10\n+3000 quit\n");
    const GameRun b = run_game(look, docs.path());
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.err.find("fullscreen"), std::string::npos) << b.err;
    ASSERT_EQ(b.frame.w, 960);
    EXPECT_EQ(b.frame.at(579, 36), 0x8e6920u);   // the Display tab is the current one
    EXPECT_EQ(b.frame.at(520, 110), 0x8d681eu);  // Full screen chosen
    EXPECT_EQ(b.frame.at(320, 110), 0x1a224du);  // Window not
    sav = testsupport::read_file(system_save(docs.path()));
    EXPECT_EQ(int_at(sav, kApp + 0), 80);
    EXPECT_EQ(int_at(sav, kUser + 8), 0);
}

// Root mean square of the last second of a captured WAVE file (16-bit stereo at 44100 Hz).
double last_second_rms(const std::string& wav)
{
    const std::string w = testsupport::read_file(wav);
    if (w.size() < 44 + 44100 * 4) return -1.0;
    const size_t count = 44100 * 2, from = w.size() - count * 2;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        int16_t s;
        std::memcpy(&s, w.data() + from + 2 * i, 2);
        sum += double(s) * double(s);
    }
    return std::sqrt(sum / double(count));
}

TEST(DemoOptions, SoundPageChangesTheLevelOfTheMix)
{
    // The title's music goes on under the options screen; on the sound page the first row is all sound.
    struct Case {
        const char* what;
        const char* input;  // after the sound page is shown
        double most;        // of the untouched level
    };
    const Case cases[] = {
        {"all sound dragged from 100 to 10", "+100 move 672 120\n+100 button left down\n+100 move 424 120\n"
                                             "+100 button left up\n",
         0.5},
        {"all sound switched off", "+100 move 336 120\n+100 button left down\n+50 button left up\n", 0.001},
    };
    auto level = [](const std::string& extra) {
        testsupport::TempDir docs, inputs;
        const std::string input = write_input(inputs, "in.txt",
                                              std::string(kOpenFromTitle) + "+100 key NEXT down\n+50 key NEXT up\n" +
                                                  extra + "+3000 quit\n");
        const std::string wav = inputs.file("mix.wav");
        const GameRun r = run_game(input, docs.path(), "ZEM_AUDIO_CAPTURE='" + wav + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        return last_second_rms(wav);
    };
    const double untouched = level("");
    ASSERT_GT(untouched, 100.0);  // the music plays
    for (const Case& c : cases) EXPECT_LE(level(c.input), untouched * c.most) << c.what;
}

}  // namespace
