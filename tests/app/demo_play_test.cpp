// Plays the built demo through the shell with injected frames: the demo data from base/, a fake clock, and
// scripted input (the source that ZEM_INPUT_SCRIPT feeds) started once the title's start button began the game. The scenario's
// pages must be reached in order by clicks, by keys and by the pad, and the game must end as the scenario
// says (its run ends and the title is asked for).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "app/shell.h"
#include "engine/base/mode_manager.h"
#include "engine/script/message_text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tests/app/demo_shell_fixture.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

const std::vector<std::string> kDemoPages = {"Good morn", "Text can ", "A page wi", "That is a"};

struct DemoPlay : DemoShell {
    std::vector<std::string> pages;
    std::vector<uint32_t> page_times;  // when each page first showed, since the input started
    // Auto and skip as seen after each frame of the script (time since the input started).
    std::vector<std::pair<uint32_t, int>> auto_changes, skip_changes;

    // Boots (the load jobs run on their own thread, so real time passes too) to the title and starts the game
    // from it.
    void boot()
    {
        ASSERT_NO_FATAL_FAILURE(start_from_title());
        // The scenario first loads its background on the loader worker, in real time while the clock here is
        // fake: input starts once the first page shows, so the times below do not depend on that load.
        for (int i = 0; i < 3000 && !first_page_shown() && mode() == MODE_GAME; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(first_page_shown());
    }
    static bool first_page_shown()
    {
        const MESSAGE_STATE& s = msgwin_record()->state;
        return (s.flags & MSGF_PAGE_SET) && s.segment_count > 0;
    }
    // Starts the input script and runs frames until it is done and `after_ms` more have passed, or the game
    // screen has ended.
    void play(const std::string& input, uint32_t after_ms)
    {
        ASSERT_EQ(platform::input_script_set_text(input.c_str()), 0);
        const uint32_t t0 = now;
        int last_auto = 0, last_skip = 0;
        uint32_t done_at = 0;
        for (int i = 0; i < 20000 && mode() == MODE_GAME; ++i) {
            frame();
            const MESSAGE_STATE& s = msgwin_record()->state;
            if ((s.flags & MSGF_PAGE_SET) && s.segment_count > 0) {
                const std::string head = std::string(s.segments[0].text).substr(0, 9);
                if (pages.empty() || pages.back() != head) {
                    pages.push_back(head);
                    page_times.push_back(now - t0);
                }
            }
            if (msgwin_auto_on() != last_auto) auto_changes.push_back({now - t0, last_auto = msgwin_auto_on()});
            if (msgwin_skip_on() != last_skip) skip_changes.push_back({now - t0, last_skip = msgwin_skip_on()});
            if (!done_at && platform::input_script_done()) done_at = now;
            if (done_at && now - done_at > after_ms) break;
        }
    }
    // The run ended as the scenario says: the scenario's run and the run after it are over and the title
    // screen is back.
    void expect_scenario_ended()
    {
        EXPECT_EQ(game_get_start_kind(), 5);
        EXPECT_EQ(mode(), MODE_TITLE);
    }
};

// `count` presses of an event pair ("button left" / "key RETURN" / "pad 0 a"), `gap` ms apart.
std::string presses(const std::string& what, int count, int gap)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += "+" + std::to_string(gap) + " " + what + " down\n+50 " + what + " up\n";
    return s;
}

TEST_F(DemoPlay, WithoutInputTheFirstPageStays)
{
    boot();
    play("2000 move 480 400\n", 3000);
    EXPECT_EQ(pages, std::vector<std::string>{kDemoPages[0]});
    EXPECT_EQ(mode(), MODE_GAME);
}

TEST_F(DemoPlay, ClicksAloneReachTheLastPageAndEndTheGame)
{
    boot();
    // Two clicks a page at most: the first one shows a page that still reveals, the next one advances.
    play("100 move 480 400\n" + presses("button left", 12, 400), 500);
    EXPECT_EQ(pages, kDemoPages);
    expect_scenario_ended();
}

TEST_F(DemoPlay, EnterKeyAndPadDecideReachTheLastPageToo)
{
    struct Row {
        const char* name;
        std::string input;
    } rows[] = {
        {"enter", presses("key RETURN", 12, 400)},
        {"numpad enter", presses("key NUMPADENTER", 12, 400)},
        {"pad", "0 pad 0 connect\n" + presses("pad 0 a", 12, 400)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        pages.clear();
        SetUp();
        boot();
        play(r.input, 500);
        EXPECT_EQ(pages, kDemoPages);
        expect_scenario_ended();
    }
}

// Auto and skip changes by time since the input started: each expected change must happen within 100 ms
// after its input (the skip off that ends a skipped run comes from the game screen's restart, not input).
TEST_F(DemoPlay, AutoAndSkipByKeysAndPad)
{
    using Changes = std::vector<std::pair<uint32_t, int>>;
    struct Row {
        const char* name;
        std::string input;
        Changes autos, skips;
    } rows[] = {
        // Space runs auto while held; Enter finishes the pages left after the release.
        {"space", "500 key SPACE down\n3500 key SPACE up\n" + presses("key RETURN", 10, 400), {{500, 1}, {3500, 0}}, {}},
        // Either Ctrl runs skip while held: the scenario runs to its end.
        {"ctrl", "500 key RCONTROL down\n6000 key RCONTROL up\n", {}, {{500, 1}}},
        // Auto on and off with the pad's left shoulder, then skip with the right one, through the menu.
        {"pad",
         "0 pad 0 connect\n500 pad 0 lshoulder down\n+50 pad 0 lshoulder up\n"
         "1500 pad 0 lshoulder down\n+50 pad 0 lshoulder up\n2000 pad 0 rshoulder down\n+50 pad 0 rshoulder up\n",
         {{500, 1}, {1500, 0}},
         {{2000, 1}}},
    };
    auto near = [](const Changes& got, const Changes& want) {
        if (got.size() < want.size()) return false;
        for (size_t i = 0; i < want.size(); ++i)
            if (got[i].second != want[i].second || got[i].first < want[i].first || got[i].first > want[i].first + 100)
                return false;
        return true;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        pages.clear();
        page_times.clear();
        auto_changes.clear();
        skip_changes.clear();
        SetUp();
        boot();
        play(r.input, 6000);
        EXPECT_TRUE(near(auto_changes, r.autos)) << (auto_changes.empty() ? 0 : auto_changes[0].first);
        EXPECT_TRUE(near(skip_changes, r.skips)) << (skip_changes.empty() ? 0 : skip_changes[0].first);
        EXPECT_EQ(pages, kDemoPages);
        expect_scenario_ended();
        // While Space was held, auto mode turned pages without any click.
        if (std::string(r.name) == "space") {
            EXPECT_LT(page_times.at(1), 3500u);
        }
    }
}

}  // namespace
