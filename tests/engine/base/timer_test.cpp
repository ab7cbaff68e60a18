// ThreadSanitizer: timers are read and paused from several threads.
#include <gtest/gtest.h>

#include "engine/base/frame_timer.h"
#include "engine/base/timer_set.h"
#include "platform/clock.h"

namespace {

// The clock starts at 5000 ms for each test and moves only through at() and pass(), so elapsed
// times are exact. TearDown removes the fake so it does not outlive the test.
class FakeClock : public ::testing::Test {
protected:
    void SetUp() override { clock_fake_install(now, 0); }
    void TearDown() override { clock_fake_remove(); }
    void at(uint32_t ms) { clock_fake_set(now = ms); }
    // The sum is unsigned 32-bit, so stepping past 0xFFFFFFFF wraps to small values, as the wrap
    // test needs.
    void pass(uint32_t ms) { at(now + ms); }
    uint32_t now = 5000;
};

class TimerSet : public FakeClock {
protected:
    void SetUp() override
    {
        FakeClock::SetUp();
        // The slots are filled with nonzero values first, so a zero seen later proves that
        // timer_set_construct cleared them.
        for (auto& s : slots) s = TIMER_SLOT{7, 7, 1, 1, 1, 1};
        timer_set_construct(&set, slots, 3);
    }
    TIMER_SLOT slots[3];
    CTIMER_SET set;
};

class FrameTimer : public FakeClock {};

}  // namespace

TEST_F(TimerSet, RunsFromItsInitialValueAcrossTheClockWrap)
{
    EXPECT_EQ(slots[2].active, 0);
    at(0xFFFFFF00u);
    timer_start(&set, 0, 250);
    // 0xFFFFFF00 + 0x200 wraps to 0x100. The unsigned difference is still 512 ms, which with the
    // initial 250 gives 762.
    pass(0x200);
    EXPECT_EQ(timer_elapsed(&set, 0), 250 + 0x200);
    EXPECT_EQ(timer_elapsed(&set, 9), 0);
}

TEST_F(TimerSet, TwoPauseGroupsFreezeTimeExactlyOnce)
{
    // The slot runs for 100 ms, is held by A, by both groups and then by B alone for 50 ms each,
    // and runs again for 30 ms: 130 in all.
    timer_start(&set, 0, 0);
    pass(100);
    timer_set_pause(&set, TIMER_PAUSE_A);
    pass(50);
    timer_set_pause(&set, TIMER_PAUSE_B);
    timer_set_pause(&set, TIMER_PAUSE_A);  // already paused by A: nothing
    pass(50);
    timer_set_pause(&set, TIMER_RESUME_A);
    pass(50);
    EXPECT_EQ(timer_elapsed(&set, 0), 100);  // still frozen by B
    timer_set_pause(&set, TIMER_RESUME_B);
    pass(30);
    EXPECT_EQ(timer_elapsed(&set, 0), 130);
    timer_set_pause(&set, TIMER_RESUME_B);  // not paused by B: nothing
    EXPECT_EQ(timer_elapsed(&set, 0), 130);
}

TEST_F(TimerSet, SkipOnceLeavesOutExactlyOneCallOfAnyKind)
{
    timer_start(&set, 0, 0);
    timer_start(&set, 1, 0);
    // Slot 1 ignores the next pause call, here group B, and runs on to 20 while slot 0 freezes at
    // 10. The skip is then used up, so the pause by A freezes slot 1.
    timer_skip_once(&set, 1);
    pass(10);
    timer_set_pause(&set, TIMER_PAUSE_B);
    pass(10);
    EXPECT_EQ(timer_elapsed(&set, 0), 10);
    EXPECT_EQ(timer_elapsed(&set, 1), 20);
    timer_set_pause(&set, TIMER_PAUSE_A);
    pass(10);
    EXPECT_EQ(timer_elapsed(&set, 1), 20);
}

TEST_F(TimerSet, StoppedSlotsAreLeftByPauses)
{
    timer_start(&set, 0, 0);
    timer_start(&set, 1, 0);
    timer_stop(&set, 1);
    timer_set_pause(&set, TIMER_PAUSE_A);
    EXPECT_EQ(slots[0].paused_a, 1);
    EXPECT_EQ(slots[1].paused_a, 0);
    timer_stop_all(&set);
    EXPECT_EQ(slots[0].active, 0);
}

TEST_F(FrameTimer, MeasuresOnceASecondAndCapsTheDelta)
{
    CFRAME_TIMER ft;
    frame_timer_init(&ft, 60.0f, 30.0f);
    EXPECT_EQ(frame_timer_delta(&ft), 0.0f);
    // 60 frames over 1001 ms: only the last tick measures.
    for (int i = 1; i <= 60; ++i) {
        // Integer division puts tick 59 at 984 ms and tick 60 at 1001 ms, the first one past the
        // 1000 ms limit.
        at(5000 + i * 1001 / 60);
        EXPECT_EQ(frame_timer_tick(&ft), i == 60 ? 1 : 0);
    }
    EXPECT_NEAR(frame_timer_delta(&ft), 1.001f, 1e-5f);
    // 60 frames over 2500 ms: 2.5 is capped to 2.0.
    for (int i = 0; i < 59; ++i) frame_timer_tick(&ft);
    pass(2500);
    EXPECT_EQ(frame_timer_tick(&ft), 1);
    EXPECT_EQ(frame_timer_delta(&ft), 2.0f);
    // Exactly 1000 ms is not yet a measurement.
    pass(1000);
    EXPECT_EQ(frame_timer_tick(&ft), 0);
    frame_timer_term(&ft);
}

TEST_F(FrameTimer, SpeedNoSkipAndReset)
{
    CFRAME_TIMER ft;
    frame_timer_init(&ft, 60.0f, 30.0f);
    frame_timer_set_speed(&ft, 2.0f);
    frame_timer_set_no_skip(&ft, 1);
    EXPECT_EQ(frame_timer_delta(&ft), 2.0f);
    frame_timer_set_no_skip(&ft, 0);
    EXPECT_EQ(frame_timer_delta(&ft), 0.0f);

    pass(1200);
    frame_timer_tick(&ft);
    EXPECT_GT(frame_timer_delta(&ft), 0.0f);
    frame_timer_reset(&ft, 0.0f);
    // 900 ms stays under the limit, so the tick measures nothing and the delta keeps the 0.0 given
    // to the reset.
    pass(900);
    EXPECT_EQ(frame_timer_tick(&ft), 0);
    EXPECT_EQ(frame_timer_delta(&ft), 0.0f);
    frame_timer_reset(&ft, 1.0f);
    EXPECT_EQ(frame_timer_delta(&ft), 2.0f);
}
