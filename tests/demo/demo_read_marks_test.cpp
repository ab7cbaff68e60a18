// The demo game played through the program's own start-up, frames and shut-down: every page of the scenario
// from the boot to the return to the title, then a second start on the same save folder, which finds every
// page marked read.
#include <gtest/gtest.h>

#include <vector>

#include "tests/demo/demo_boot_fixture.h"

namespace {

TEST_F(DemoBoot, BootsPlaysEveryPageAndMarksThemRead)
{
    const std::vector<Page> want = scenario_pages();
    ASSERT_GE(want.size(), 3u);

    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    ASSERT_TRUE(start_game());
    EXPECT_EQ(game_get_start_kind(), 5);
    const std::vector<Seen> first = play();
    EXPECT_EQ(current(), MODE_TITLE);
    EXPECT_EQ(msgwin_read_table()->count, (int32_t)first.size());
    stop();
    EXPECT_EQ(app_state()->modes, nullptr);

    // The pages played are pages of the source in their order (the branches not taken are left out), from
    // the first page to the last.
    ASSERT_GE(first.size(), 20u);
    EXPECT_EQ(first.front().page, want.front());
    EXPECT_EQ(first.back().page, want.back());
    std::vector<size_t> at;
    for (const Seen& s : first) {
        size_t from = at.empty() ? 0 : at.back() + 1;
        while (from < want.size() && !(want[from] == s.page)) ++from;
        ASSERT_LT(from, want.size()) << "not a later page of the source: " << s.page;
        at.push_back(from);
    }
    for (size_t i = 0; i < first.size(); ++i) {
        const Seen& s = first[i];
        SCOPED_TRACE(s.page.text);
        // The player's text speed reveals the page over several frames.
        EXPECT_GT(s.total, 1);
        EXPECT_LT(s.first_revealed, s.total);
        // A page with a stop mark waits for the click with every character shown.
        EXPECT_EQ(s.whole_when_waiting, want[at[i]].stop ? 1 : -1);
        EXPECT_EQ(s.read, 0);
        // Each page adds its text to the message log.
        if (i > 0) {
            EXPECT_GT(s.log_entries, first[i - 1].log_entries);
        } else {
            EXPECT_GE(s.log_entries, 1);
        }
    }

    // A second start on the same save folder: the system save kept the read marks.
    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    ASSERT_TRUE(start_game());
    const std::vector<Seen> second = play();
    stop();
    ASSERT_EQ(second.size(), first.size());
    for (const Seen& s : second) EXPECT_EQ(s.read, 1) << s.page.text;
}

}  // namespace
