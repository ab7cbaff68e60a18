// The built game program played headless on the fixed frame clock with scripted input, across runs that
// share one documents folder: a game saved through the save screen is found again after the program was
// closed and started anew, with its thumbnail and summary on the load screen, and loading it brings its page
// back. And the sound the program mixes: the title's music plays and passes its loop point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/demo/game_run.h"
#include "tests/support/test_support.h"

namespace {

int channel_difference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int s = 0; s < 24; s += 8) most = std::max(most, std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)));
    return most;
}

// One run of the program on the fixed clock with the given input, in the documents folder `docs`.
GameRun run(const testsupport::TempDir& docs, const std::string& input, const std::string& env = "")
{
    testsupport::TempDir work;
    testsupport::write_file(work.file("input.txt"), input);
    return run_game(work.file("input.txt"), docs.path(), env);
}

std::string click(int x, int y, int after_ms)
{
    return "+" + std::to_string(after_ms) + " move " + std::to_string(x) + " " + std::to_string(y) +
           "\n+50 button left down\n+50 button left up\n";
}

// Start on the title, then the second page read to its end (its two parts).
const std::string kToSecondPage = "2000 move 480 328\n+100 button left down\n+50 button left up\n" +
                                  click(480, 300, 4000) + click(480, 300, 1500) + click(480, 300, 1500) +
                                  click(480, 300, 2500);

TEST(DemoSession, ASaveIsFoundAfterARestartWithItsPictureAndSummaryAndLoadsItsPage)
{
    testsupport::TempDir docs, reference_docs;
    // The page as it shows before it is saved.
    const GameRun page = run(reference_docs, kToSecondPage + "+3000 quit\n");
    ASSERT_EQ(page.status, 0) << page.err;
    ASSERT_GT(page.frame.w, 0);

    // Save it into the first slot through the save screen (F3, a click on the slot), then close the program.
    const GameRun saved = run(docs, kToSecondPage + "+500 key F3 down\n+50 key F3 up\n" + click(200, 150, 2000) +
                                    "+3000 quit\n");
    ASSERT_EQ(saved.status, 0) << saved.err;

    // Start again: the title's Load button opens the load screen.
    const std::string to_load = "2000 move 480 380\n+100 button left down\n+50 button left up\n";
    const GameRun listed = run(docs, to_load + "+3000 quit\n");
    ASSERT_EQ(listed.status, 0) << listed.err;
    const Frame& f = listed.frame;
    ASSERT_GT(f.w, 0);
    // The first slot shows a thumbnail of the page (not the empty-slot picture of the others) ...
    const uint32_t empty = f.at(540, 150);
    EXPECT_GT(channel_difference(f.at(140, 150), empty), 30);
    EXPECT_LE(channel_difference(f.at(140, 150), page.frame.at(480, 240)), 48);
    // ... and its summary: the page's text in white, where an empty slot shows nothing.
    int bright = 0, bright_empty = 0;
    for (int y = 96; y < 150; ++y)
        for (int x = 240; x < 460; ++x) {
            bright += f.at(x, y) >= 0xe0e0e0 && (f.at(x, y) & 0xff) >= 0xe0;
            bright_empty += f.at(x + 440, y) >= 0xe0e0e0 && (f.at(x + 440, y) & 0xff) >= 0xe0;
        }
    EXPECT_GT(bright, 100);
    EXPECT_LT(bright_empty, bright / 4);

    // Loading it shows the saved page again: the same text in the message window.
    const GameRun loaded = run(docs, to_load + click(200, 150, 2000) + "+4000 quit\n");
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    ASSERT_GT(loaded.frame.w, 0);
    int differ = 0;
    for (int y = 392; y < 450; ++y)
        for (int x = 70; x < 700; ++x) differ += channel_difference(loaded.frame.at(x, y), page.frame.at(x, y)) > 24;
    EXPECT_LT(differ, 200) << "the message window does not show the saved page";
}

// The 16-bit stereo samples of a WAVE file written by ZEM_AUDIO_CAPTURE, left and right mixed to one.
std::vector<int> mono_samples(const std::string& wav)
{
    std::vector<int> out;
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0) return out;
    for (size_t p = 44; p + 4 <= wav.size(); p += 4)
        out.push_back((int16_t(uint8_t(wav[p]) | uint8_t(wav[p + 1]) << 8) +
                       int16_t(uint8_t(wav[p + 2]) | uint8_t(wav[p + 3]) << 8)) / 2);
    return out;
}

double rms(const std::vector<int>& s, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

// The title's music plays from the title's start: its introduction once, then the part between its loop
// marks (2 s and 10 s into the track) again and again, without a gap at the loop point.
TEST(DemoSession, TitleMusicPlaysAndPassesItsLoopPoint)
{
    testsupport::TempDir docs, work;
    const std::string wav = work.file("title.wav");
    const GameRun r = run(docs, "1000 move 480 520\n+18000 quit\n", "ZEM_AUDIO_CAPTURE='" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int> s = mono_samples(testsupport::read_file(wav));
    ASSERT_GT(s.size(), size_t(44100 * 15));
    size_t start = 0;
    while (start < s.size() && std::abs(s[start]) < 64) ++start;
    ASSERT_LT(start + size_t(44100 * 12), s.size()) << "the music starts too late or not at all";
    const size_t second = 44100;
    // Not silent: the introduction, the loop's first part and the time around the loop point all sound.
    EXPECT_GT(rms(s, start, 2 * second), 300.0);
    EXPECT_GT(rms(s, start + 2 * second, second), 300.0);
    EXPECT_GT(rms(s, start + 9 * second + second / 2, second), 300.0);
    // After the loop end (10 s) the music is the loop's start (2 s) again.
    double diff = 0, level = 0;
    for (size_t i = 0; i < second / 2; ++i) {
        diff += std::abs(s[start + 10 * second + 2000 + i] - s[start + 2 * second + 2000 + i]);
        level += std::abs(s[start + 2 * second + 2000 + i]);
    }
    EXPECT_LT(diff, level / 10) << "the part after the loop point is not the loop's start";
}

}  // namespace
