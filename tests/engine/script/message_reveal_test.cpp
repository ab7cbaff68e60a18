#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/script/message_test_support.h"

namespace {

struct Frame {
    int result;
    uint32_t events;
    uint32_t revealed;
    int32_t advanced;
};

Frame step(MsgFixture& f, int hold = 0)
{
    uint32_t ev[2] = {99, 99};
    int32_t adv = -1;
    int r = msg_update(&f.m, 1.0f, hold, ev, &adv);
    return Frame{r, ev[0], ev[1], adv};
}

// Frames (1-based) in which a character was revealed, over n updates.
std::vector<int> reveal_frames(MsgFixture& f, int n)
{
    std::vector<int> out;
    for (int i = 1; i <= n; ++i)
        if (step(f).revealed) out.push_back(i);
    return out;
}

TEST(MessageReveal, SpeedsAndSlowCharacters)
{
    MsgFixture two;
    msg_set_speed(&two.m, 2, 0);
    ASSERT_EQ(two.set("abcd@K@P"), 0);
    EXPECT_EQ(reveal_frames(two, 6), (std::vector<int>{1, 3, 5}));

    MsgFixture one;
    msg_set_speed(&one.m, 1, 0);
    ASSERT_EQ(one.set("abcd@K@P"), 0);
    EXPECT_EQ(reveal_frames(one, 4), (std::vector<int>{1, 2, 3}));

    MsgFixture instant;
    msg_set_speed(&instant.m, 0, 0);
    ASSERT_EQ(instant.set("ab@Wcd@K@P"), 0);
    EXPECT_EQ(step(instant).result, 2);  // the whole page at once; a click wait keeps it
    EXPECT_EQ(instant.state->current, 1);
    EXPECT_EQ(instant.state->current_char, 1);

    MsgFixture slow;
    msg_set_speed(&slow.m, 2, 0);
    std::strcpy(slow.state->slow_chars[4], "x");
    slow.state->slow_factors[4] = 10;
    ASSERT_EQ(slow.set("xyz@K@P"), 0);
    EXPECT_EQ(reveal_frames(slow, 22), (std::vector<int>{1, 21}));

    const int32_t percents[][2] = {{100, 0}, {79, 1}, {60, 1}, {20, 3}, {0, 4}, {250, 0}, {-40, 4}};
    for (auto& p : percents) EXPECT_EQ(msg_speed_index(p[0]), p[1]) << p[0];
}

TEST(MessageReveal, EventsFireOnceWhenTheirSegmentIsShown)
{
    MsgFixture f;
    msg_set_speed(&f.m, 1, 0);
    ASSERT_EQ(f.set("ab@A05@Wcd@K@P"), 0);
    std::vector<int> fired;
    for (int i = 1; i <= 8; ++i)
        if (step(f).events & (1u << 5)) fired.push_back(i);
    EXPECT_EQ(fired, std::vector<int>{2});
}

TEST(MessageReveal, ClickRevealKeepsTheEvents)
{
    // Segments that a click or skip mode shows at once still report their "@A" events, once.
    MsgFixture f;
    msg_set_speed(&f.m, 2, 0);
    ASSERT_EQ(f.set("ab@A03@Wcd@A04@I@Wef@A06@P"), 0);
    EXPECT_EQ(msg_on_click(&f.m, 0, 0), 0);
    Frame fr = step(f);
    EXPECT_EQ(fr.events, (1u << 3) | (1u << 4));
    EXPECT_EQ(step(f).events, 0u);

    MsgFixture s;
    msg_set_speed(&s.m, 2, 0);
    s.m.skip_permitted = 1;
    s.state->flags |= MSGF_SKIP;
    ASSERT_EQ(s.set("ab@A01@Wcd@A02@P"), 0);
    EXPECT_EQ(step(s).events, (1u << 1) | (1u << 2));
}

TEST(MessageReveal, ClickShowsToTheStopMarkThenAdvances)
{
    MsgFixture f;
    msg_set_speed(&f.m, 2, 0);
    ASSERT_EQ(f.set("ab@I@Wcd@Wef@K@P"), 0);
    step(f);
    msg_on_click(&f.m, 0, 0);
    EXPECT_EQ(f.state->current, 0);
    EXPECT_TRUE(f.state->flags & MSGF_WAITING);
    EXPECT_EQ(msg_is_waiting(&f.m), 1);
    Frame fr = step(f);
    EXPECT_EQ(fr.result, 1);
    EXPECT_EQ(fr.advanced, 0);
    msg_on_click(&f.m, 0, 0);
    fr = step(f);
    EXPECT_EQ(fr.advanced, 1);
    EXPECT_EQ(f.state->current, 1);
    // The next click finds no stop mark: the page is shown and the message ends on its click wait.
    msg_on_click(&f.m, 0, 0);
    EXPECT_EQ(step(f).result, 2);
    EXPECT_TRUE(f.state->flags & MSGF_CONTINUES);
}

TEST(MessageReveal, PageWaitEndsTheMessage)
{
    MsgFixture f;
    msg_set_speed(&f.m, 1, 0);
    ASSERT_EQ(f.set("ab@P"), 0);
    EXPECT_EQ(step(f).result, 1);  // b shown
    EXPECT_EQ(step(f).result, 1);  // past the end: page wait begins
    Frame end = step(f);
    EXPECT_EQ(end.result, 0);
    EXPECT_EQ(f.state->segment_count, 0);
    EXPECT_FALSE(f.state->flags & MSGF_PAGE_SET);

    MsgFixture w;
    msg_set_speed(&w.m, 1, 0);
    msg_set_auto_wait(&w.m, 10);
    ASSERT_EQ(w.set("ab@P"), 0);
    int frames = 0;
    while (step(w).result == 1 && frames < 50) ++frames;
    EXPECT_EQ(frames, 11);
}

TEST(MessageReveal, AutoModeWaitsItsDelayAndForTheVoice)
{
    for (int hold : {0, 1}) {
        MsgFixture f;
        msg_set_speed(&f.m, 1, 0);
        msg_set_auto_delay(&f.m, 30, 0);
        f.state->flags |= MSGF_AUTO;
        ASSERT_EQ(f.set("ab@I@Wcd@K@P"), 0);
        step(f);
        step(f);  // stop mark reached: the wait begins
        ASSERT_TRUE(f.state->flags & MSGF_WAITING);
        int advanced_at = 0;
        for (int i = 1; i <= 40 && !advanced_at; ++i)
            if (step(f, hold).advanced) advanced_at = i;
        EXPECT_EQ(advanced_at, hold ? 0 : 30) << hold;
    }
    MsgFixture d;
    msg_set_auto_delay(&d.m, 100, 90);
    EXPECT_EQ(d.m.auto_delay, 10);
    msg_set_auto_delay(&d.m, 10, 90);
    EXPECT_EQ(d.m.auto_delay, 5);
}

TEST(MessageReveal, ClicksOnChoices)
{
    MsgFixture f;
    msg_set_speed(&f.m, 0, 0);
    ASSERT_EQ(f.set("yes@S@Wno@S@P"), 0);
    msg_on_click(&f.m, 0, 0);
    ASSERT_TRUE(f.state->flags & MSGF_WAITING);
    EXPECT_EQ(msg_has_mode1_pending(&f.m), 1);
    EXPECT_EQ(msg_on_click(&f.m, 0, 0), 0);  // a click on the text does not close "@S" choices
    EXPECT_EQ(msg_on_click(&f.m, 1, 1), 0);  // restricted
    EXPECT_EQ(msg_on_click(&f.m, 0, 1), 1);
    EXPECT_TRUE(f.state->flags & MSGF_CHOICES_CLOSED);

    MsgFixture t;
    msg_set_speed(&t.m, 0, 0);
    ASSERT_EQ(t.set("ok@T@P"), 0);
    msg_on_click(&t.m, 0, 0);
    EXPECT_EQ(msg_on_click(&t.m, 0, 0), 1);  // "@T" choices close on a click on the text
}

TEST(MessageReveal, QueriesAndSavedStateChecks)
{
    MsgFixture f;
    msg_set_speed(&f.m, 1, 0);
    ASSERT_EQ(f.set("ab@Lcdef@K@Wg@Lh@N@P"), 0);
    EXPECT_EQ(msg_line_count(&f.m, 1), 3);
    EXPECT_EQ(msg_line_count(&f.m, 0), 2);
    EXPECT_EQ(msg_max_segment_chars(&f.m), 4);
    EXPECT_EQ(msg_has_nowait_mark(&f.m), 1);
    EXPECT_EQ(msg_has_waits_ahead(&f.m, 0), 0);
    EXPECT_EQ(msg_has_waits_ahead(&f.m, 1), 1);
    EXPECT_EQ(msg_revealed_chars(&f.m, 0), 1);
    EXPECT_EQ(msg_revealed_chars(&f.m, 1), 4);
    char prefix[8];
    int32_t bytes = 0;
    f.state->segments[1].fade[2] = -100;
    EXPECT_EQ(msg_get_shown_prefix(&f.m, 1, prefix, sizeof prefix, &bytes), 2);
    EXPECT_STREQ(prefix, "cd");

    EXPECT_EQ(msg_validate_state(f.state.get()), 0);
    MESSAGE_STATE bad = *f.state;
    bad.segment_count = 40;
    EXPECT_EQ(msg_validate_state(&bad), 1);
    bad = *f.state;
    bad.segments[0].anchor = 16;
    EXPECT_EQ(msg_validate_state(&bad), 1);
    bad = *f.state;
    bad.segments[1].length = 99;
    EXPECT_EQ(msg_validate_state(&bad), 1);
    bad = *f.state;
    bad.speed_override = 9;
    EXPECT_EQ(msg_validate_state(&bad), 1);
    // An empty page keeps its current segment at 0 or where the last page ended, inside the segment array;
    // anything else is refused.
    for (int32_t current : {-262144, -1, MSG_MAX_SEGMENTS}) {
        bad = *f.state;
        bad.segment_count = 0;
        bad.current = current;
        EXPECT_EQ(msg_validate_state(&bad), 1) << current;
    }
    for (int32_t current : {0, 5, MSG_MAX_SEGMENTS - 1}) {
        bad = *f.state;
        bad.segment_count = 0;
        bad.current = current;
        EXPECT_EQ(msg_validate_state(&bad), 0) << current;
    }
}

TEST(MessageReveal, WaitIconHelpers)
{
    MSG_WAIT_ICON icon{};
    MSG_ICON_ANIM_REC second{};
    MSG_ICON_ANIM a;
    msg_icon_bind(&a, &icon, &second);
    msg_icon_set(&a, 16, 10, 5, 2.0f, 8, 0, 0, 1.0f);
    for (int i = 0; i < 6; ++i) msg_icon_update(&a, 1.0f);
    EXPECT_EQ(icon.anim.frame, 3);
    int32_t x, y, w, h;
    msg_icon_cell(&a, 0, 20, &x, &y, &w, &h);  // two cells per column
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 10);
    msg_icon_cell(&a, 1, 20, &x, &y, &w, &h);  // zero cell height: no division
    EXPECT_EQ(x, 0);
    EXPECT_EQ(second.frame, 0);

    int16_t rec[12];
    msg_triple_init(rec, 2);
    msg_triple_push(rec, 1, 1, 5, 6);
    int32_t px, py;
    msg_table_position(rec, 1, 100, 200, &px, &py);
    EXPECT_EQ(px, 5);
    EXPECT_EQ(py, 6);
    msg_triple_push(rec, 1, -1, -1, -1);
    msg_table_position(rec, 1, 100, 200, &px, &py);
    EXPECT_EQ(px, 100);
    EXPECT_EQ(py, 200);

    MSG_KEY k;
    msg_key_init(&k, 3, 7, 0);
    EXPECT_EQ(msg_key_matches(&k, 3), 1);
    msg_key_init(&k, 3, 0xFFFF, 0);
    EXPECT_EQ(msg_key_matches(&k, 3), 0);
}

}  // namespace

// Every character is laid out and revealed once, whatever its code page: Shift-JIS double-byte characters, a
// word under ruby in a piece of its own, and the Western code page's accented letters and inverted marks, one
// byte each there (in Shift-JIS 0xED would start a double-byte character and swallow the letter after it).
// Each text reveals in the same frames as a plain text of the same shape.
TEST(MessageReveal, EveryCharacterCountsOnceInEachCodePage)
{
    const struct {
        const char* what;
        int western;
        const char* text;
        const char* twin;  // the same shape in plain ASCII
        std::vector<int> counts;
    } cases[] = {
        {"Japanese with ruby", 0, "\x82\xA0\x82\xA2@W\x89\xD4\x95\xD9@R00@W\x82\xF0@K@P", "ab@Wcd@We@K@P", {2, 2, 1}},
        {"Spanish", 1, "\xA1" "D\xED" "a! \xBF" "Qu\xE9?@K@P", "abcdefghijk@K@P", {11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MsgFixture f, twin;
        f.cp.value = c.western;
        msg_set_speed(&f.m, 1, 0);
        msg_set_speed(&twin.m, 1, 0);
        ASSERT_EQ(f.set(c.text), 0);
        ASSERT_EQ(twin.set(c.twin), 0);
        ASSERT_GE(f.state->segment_count, int(c.counts.size()));
        for (size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(f.seg(int(i)).char_count, c.counts[i]) << "piece " << i;
        EXPECT_EQ(reveal_frames(f, 20), reveal_frames(twin, 20));
    }
}
