// The built demo's first pages through the shell: without input the first page stays, and every spoken line
// plays its voice.
// ThreadSanitizer: the voices and the music stream on their own threads while the frames go on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/demo_play_fixture.h"

namespace {

TEST_F(DemoPlay, WithoutInputTheFirstPageStays)
{
    ASSERT_NO_FATAL_FAILURE(start());
    play(600, "");
    EXPECT_EQ(pages, std::vector<std::string>{kOpening[0]});
    EXPECT_EQ(mode(), MODE_GAME);
}

// Every spoken line has its voice: while the page shows, the first voice channel (engine channel 10) plays
// that line's entry of voice.dat (the n-th spoken line of the scenario is entry n); a line without a
// speaker has none.
TEST_F(DemoPlay, EachSpokenLinePlaysItsVoice)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct Heard {
        std::string page;
        bool spoken;
        int entry;
    };
    std::vector<Heard> heard;
    const std::string advance = click_at(480, 300);
    for (int i = 0; i < 8000 && testsupport::shell_in_story(mode()) && heard.size() < 8; ++i) {
        frame();
        const MESSAGE_STATE& s = msgwin_record()->state;
        if ((s.flags & MSGF_PAGE_SET) && s.segment_count > 0) {
            const std::string head = std::string(s.segments[0].text).substr(0, 9);
            if (heard.empty() || heard.back().page != head) heard.push_back({head, msgwin_record()->name.shown != 0, -1});
            if (sound_get_state(10) == 2) heard.back().entry = sound_get_entry(10);
        }
        if (!platform::input_script_done()) continue;
        if (mode() != MODE_GAME) {
            const std::string answer = testsupport::shell_story_answer(0);
            if (!answer.empty()) input(answer);
        } else if (waiting()) {
            input(advance);
        }
    }
    ASSERT_EQ(heard.size(), 8u);
    int spoken = 0;
    for (const Heard& h : heard) {
        SCOPED_TRACE(h.page);
        if (h.spoken) {
            EXPECT_EQ(h.entry, spoken++);
        } else {
            EXPECT_EQ(h.entry, -1);
        }
    }
    EXPECT_EQ(spoken, 6);
}

}  // namespace
