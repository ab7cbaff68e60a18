// Plays the built demo through the shell on the fixed frame clock with scripted input: from the first page to
// the end through each branch of the scenario, by clicks; and the first pages by the keys and the pad, with
// auto and skip mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/demo_play_fixture.h"

namespace {

std::vector<std::string> path(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Clicks alone take the scenario from its first page to its end through each choice and each destination of
// the map (the screens it calls answered by clicks too), and the game then returns to the title.
TEST_F(DemoPlay, ClicksReachTheEndThroughEveryBranch)
{
    struct Row {
        const char* name;
        int choice, destination;
        std::vector<std::string> pages;
    } rows[] = {
        {"walk, park", 0, 0, path({kOpening, kWalk, kTogether, kPark, kEveningWalk})},
        {"story, station", 1, 1, path({kOpening, kStory, kTogether, kStation, kEveningStory})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        restart();
        ASSERT_NO_FATAL_FAILURE(start());
        play(40000, click_at(480, 300), r.choice, r.destination);
        EXPECT_EQ(pages, r.pages);
        EXPECT_EQ(mode(), MODE_TITLE);
        EXPECT_EQ(game_get_start_kind(), 5);
    }
}

// Enter, the keypad's Enter and the pad's A button turn the pages too.
TEST_F(DemoPlay, EnterKeyAndPadDecideTurnThePages)
{
    const struct {
        const char* name;
        std::string press;
    } rows[] = {
        {"enter", "0 key RETURN down\n+32 key RETURN up\n"},
        {"numpad enter", "0 key NUMPADENTER down\n+32 key NUMPADENTER up\n"},
        {"pad", "0 pad 0 connect\n+32 pad 0 a down\n+32 pad 0 a up\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        restart();
        ASSERT_NO_FATAL_FAILURE(start());
        play(6000, r.press);
        ASSERT_GE(pages.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(pages.begin(), pages.begin() + 6),
                  std::vector<std::string>(kOpening.begin(), kOpening.begin() + 6));
    }
}

// Space held runs auto mode and either Ctrl held runs skip mode; the pad's left shoulder button switches auto
// mode on and off. Each turns pages without a click.
TEST_F(DemoPlay, AutoAndSkipByKeysAndPad)
{
    const struct {
        const char* name;
        std::string input;
        bool auto_ran, skip_ran;
        size_t pages_at_least;
    } rows[] = {
        {"space", "200 key SPACE down\n+6000 key SPACE up\n", true, false, 2},
        {"ctrl", "200 key RCONTROL down\n+20000 key RCONTROL up\n", false, true, 3},
        {"pad", "0 pad 0 connect\n200 pad 0 lshoulder down\n+50 pad 0 lshoulder up\n+6000 pad 0 lshoulder down\n"
                "+50 pad 0 lshoulder up\n",
         true, false, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        restart();
        ASSERT_NO_FATAL_FAILURE(start());
        input(r.input);
        play(1500, "");
        EXPECT_EQ(!auto_changes.empty(), r.auto_ran);
        EXPECT_EQ(!skip_changes.empty(), r.skip_ran);
        EXPECT_GE(pages.size(), r.pages_at_least);
        for (size_t i = 0; i < pages.size() && i < kOpening.size(); ++i) EXPECT_EQ(pages[i], kOpening[i]);
    }
}

}  // namespace
