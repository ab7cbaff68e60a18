/*
 * Checks single tweens, then key sequences that run a list of tweens through one holder. A tween
 * is started with its end points, duration and curve, moved by tween_advance or tween_seek, and
 * read back as a float or a rounded integer. On the frame clock an advance adds the frames it is
 * given; on the wall clock it uses the millisecond time passed in and the time given at the start.
 * Sequences take one key after another and differ by mode in what follows the last key.
 */
#include "engine/base/tween.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A zeroed record matters because a start leaves some fields as they were, the clock among them.
TWEEN fresh()
{
    TWEEN t{};
    return t;
}

}  // namespace

TEST(Tween, LinearFrameClockReachesItsEndAndReportsIt)
{
    TWEEN t = fresh();
    tween_start(&t, 0, 100, 10, TWEEN_LINEAR, 0);
    const int expected[] = {25, 50, 75, 100};
    for (int i = 0; i < 4; ++i) {
        // Four steps of 2.5 frames fill the duration of 10. The step that reaches the end still
        // returns 1, so a caller sees the final value as a change; only the next call returns 0.
        EXPECT_EQ(tween_advance(&t, 2.5f, 0), 1);
        EXPECT_EQ(tween_value_int(&t), expected[i]);
    }
    EXPECT_TRUE(t.flags & TWEEN_FINISHED);
    EXPECT_EQ(tween_advance(&t, 2.5f, 0), 0);
    EXPECT_EQ(tween_value_int(&t), 100);
}

TEST(Tween, FrameClockFinishesOnTruncatedElapsed)
{
    TWEEN t = fresh();
    tween_start(&t, 0, 10, 10, TWEEN_LINEAR, 0);
    // The elapsed time is cut to whole frames before it is compared with the duration: 9.99 counts
    // as 9 and the tween goes on, and the extra 0.01 makes it 10.
    tween_advance(&t, 9.99f, 0);
    EXPECT_EQ(t.flags, 0);
    tween_advance(&t, 0.01f, 0);
    EXPECT_EQ(t.flags, TWEEN_FINISHED);
    EXPECT_EQ(t.elapsed, 10.0f);
}

TEST(Tween, CurvesGiveTheirProgress)
{
    struct Case {
        int curve;
        float t;
        float p;
    };
    // The constant 0.785398163 is a quarter of pi, half of the quarter wave that curves 1 and 2
    // follow. Curve 5 at 0.25 agrees with t*t*t*(t*(6t-15)+10) = 0.015625 * 6.625.
    const Case cases[] = {
        {0, 0.5f, 0.5f},
        {1, 0.5f, std::sin(0.785398163f)},
        {2, 0.5f, 1.0f - std::cos(0.785398163f)},
        {3, 0.5f, 0.75f},
        {4, 0.5f, 0.5f},
        {5, 0.25f, 0.103515625f},
        {1, 1.0f, 1.0f},
        {5, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        TWEEN t = fresh();
        tween_start(&t, 100, 300, 1000, c.curve, 0);
        tween_seek(&t, c.t);
        float v = tween_value(&t);
        EXPECT_NEAR(tween_progress(&t), c.p, 1e-6f);
        // The value is start plus delta times progress: curve 3 at one half gives 100 + 200 * 0.75
        // = 250.
        EXPECT_NEAR(v, 100.0f + 200.0f * c.p, 1e-3f);
    }
    TWEEN bad = fresh();
    // An unknown curve number yields progress 0 and also value 0, not the start value 100.
    tween_start(&bad, 100, 300, 10, 6, 0);
    tween_seek(&bad, 0.5f);
    EXPECT_EQ(tween_value(&bad), 0.0f);
    EXPECT_EQ(tween_progress(&bad), 0.0f);
}

TEST(Tween, RoundsHalfAwayFromZero)
{
    EXPECT_EQ(tween_round(-2.5f), -3);
    EXPECT_EQ(tween_round(2.5f), 3);
    EXPECT_EQ(tween_round(2.49f), 2);
    // NaN becomes 0 and a value too large for an int is held at INT32_MAX, since a plain cast of
    // either would be undefined.
    EXPECT_EQ(tween_round(NAN), 0);
    EXPECT_EQ(tween_round(1e20f), INT32_MAX);
    TWEEN t = fresh();
    tween_start_f(&t, -2.5f, 0.5f, 0, 0, 0);
    EXPECT_EQ(tween_end_value(&t), 1);
}

TEST(Tween, PausedTweenDoesNotMove)
{
    TWEEN t = fresh();
    tween_start(&t, 0, 10, 10, TWEEN_LINEAR, 0);
    EXPECT_EQ(tween_pause(&t, 1), TWEEN_PAUSED);
    // A paused tween still returns 1, as it is not finished, but the 5 frames are dropped and are
    // not made up after the pause ends.
    EXPECT_EQ(tween_advance(&t, 5.0f, 0), 1);
    EXPECT_EQ(t.elapsed, 0.0f);
    EXPECT_EQ(tween_pause(&t, 0), 0);
    tween_advance(&t, 5.0f, 0);
    EXPECT_EQ(tween_value_int(&t), 5);
}

TEST(Tween, WallClockUsesUnsignedMilliseconds)
{
    TWEEN t = fresh();
    tween_set_clock(&t, TWEEN_CLOCK_WALL);
    tween_start(&t, 0, 100, 100, TWEEN_LINEAR, 0xFFFFFFF0u);
    // 0x20 - 0xFFFFFFF0 is 0x30 in unsigned arithmetic. The frame argument of 0 has no part in it.
    EXPECT_EQ(tween_advance(&t, 0.0f, 0x20u), 1);  // 48 ms across the wrap
    EXPECT_EQ(tween_value_int(&t), 48);
    EXPECT_EQ(tween_advance(&t, 0.0f, 0x54u), 1);  // 100 ms: finished on this call
    EXPECT_EQ(t.flags, TWEEN_FINISHED);
    EXPECT_EQ(tween_value_int(&t), 100);
    EXPECT_EQ(t.clock, TWEEN_CLOCK_WALL);  // a start keeps the clock
}

TEST(Tween, ZeroDurationStartsFinishAtTheEndValue)
{
    TWEEN a = fresh(), b = fresh();
    // Curve 4 is planted to show which start overwrites it. With duration 0 the integer start
    // collapses to the end value, with delta 0, curve 0 and duration 1, whereas tween_start_f
    // keeps start 5 and delta 35 and leaves the old curve in place. Both read 40.
    a.curve = 4;
    tween_start(&a, 5, 40, 0, 3, 77);
    EXPECT_EQ(a.flags, TWEEN_FINISHED);
    EXPECT_EQ(a.start, 40.0f);
    EXPECT_EQ(a.delta, 0.0f);
    EXPECT_EQ(a.curve, 0);
    EXPECT_EQ(a.duration, 1);
    EXPECT_EQ(tween_value_int(&a), 40);

    b.curve = 4;
    tween_start_f(&b, 5.0f, 40.0f, 0, 3, 77);
    EXPECT_EQ(b.start, 5.0f);
    EXPECT_EQ(b.delta, 35.0f);
    EXPECT_EQ(b.curve, 4);
    EXPECT_EQ(tween_value_int(&b), 40);
    EXPECT_EQ(tween_advance(&b, 1.0f, 0), 0);
}

TEST(Tween, RetargetStartsFromTheCurrentValue)
{
    TWEEN t = fresh();
    tween_start(&t, 0, 100, 10, TWEEN_LINEAR, 0);
    tween_advance(&t, 4.0f, 0);
    // After 4 of 10 frames the value is 40, which becomes the new start with delta 0 - 40. Ten of
    // the 20 new frames then give 20. A retarget with duration 0 jumps to its target and is
    // finished at once.
    tween_retarget(&t, 0, 20, TWEEN_LINEAR, 0);
    EXPECT_EQ(t.start, 40.0f);
    EXPECT_EQ(t.delta, -40.0f);
    EXPECT_EQ(t.elapsed, 0.0f);
    tween_advance(&t, 10.0f, 0);
    EXPECT_EQ(tween_value_int(&t), 20);
    tween_retarget(&t, 7, 0, TWEEN_LINEAR, 0);
    EXPECT_EQ(tween_value_int(&t), 7);
    EXPECT_EQ(t.flags, TWEEN_FINISHED);
}

TEST(Tween, FinishAndHolderHelpers)
{
    TWEEN record = fresh();
    // The wall clock is set first so that the bind can be seen to put the record back on the frame
    // clock.
    record.clock = TWEEN_CLOCK_WALL;
    TWEEN* holder = nullptr;
    tween_bind(&holder, &record);
    EXPECT_EQ(record.clock, TWEEN_CLOCK_FRAME);
    tween_start(holder, 0, 200, 8, TWEEN_LINEAR, 0);
    tween_holder_seek(&holder, 0.25f);
    EXPECT_EQ(tween_holder_value(&holder), 50);
    EXPECT_FLOAT_EQ(tween_holder_progress(&holder), 0.25f);
    EXPECT_FLOAT_EQ(tween_holder_rest(&holder), 0.75f);
    // Finishing a paused tween must also clear the pause bit, which is why the flags are compared
    // for equality.
    tween_pause(holder, 1);
    tween_finish(holder);
    EXPECT_EQ(record.flags, TWEEN_FINISHED);
    EXPECT_EQ(record.duration, 1);
    EXPECT_EQ(tween_value_int(holder), 200);
}

// --- sequences ---

namespace {

// Advances by one frame until the sequence stops or `frames` have passed; returns the values seen.
std::vector<int> play(TWEEN_SEQUENCE* s, int frames, int* ended_at = nullptr)
{
    // Values are read after each advance, so entry 0 is the state after one frame. The loop runs
    // for all the frames even once an end is reported, and ended_at is written only on such a
    // report, so callers preset it.
    std::vector<int> values;
    for (int f = 0; f < frames; ++f) {
        int ended = tween_seq_advance(s, 1.0f);
        values.push_back(tween_holder_value(&s->holder));
        if (ended && ended_at) *ended_at = f;
    }
    return values;
}

}  // namespace

TEST(TweenSequence, StopModeEndsTheFrameAfterTheLastKey)
{
    // A key holds start value, end value, duration and curve, in that order.
    static const TWEEN_KEY keys[] = {{0, 2, 2, 0}, {10, 12, 2, 0}};
    TWEEN_SEQUENCE s;
    tween_seq_construct(&s);
    EXPECT_EQ(tween_seq_playing(&s), 0);
    tween_seq_start(&s, keys, 2, TWEEN_SEQ_STOP);
    EXPECT_EQ(tween_seq_playing(&s), 1);
    EXPECT_EQ(s.last, -1);
    int ended_at = -1;
    std::vector<int> v = play(&s, 6, &ended_at);
    // Key 0 ends in frame 1 and key 1 starts in frame 2; key 1 ends in frame 4, the sequence in frame 5.
    EXPECT_EQ(v, (std::vector<int>{1, 2, 10, 11, 12, 12}));
    EXPECT_EQ(ended_at, 5);
    EXPECT_EQ(tween_seq_playing(&s), 0);
    // The current index equals the key count once the last key is done.
    EXPECT_EQ(s.current, 2);
}

TEST(TweenSequence, ZeroDurationKeysAreTakenAtOnce)
{
    static const TWEEN_KEY keys[] = {{0, 5, 0, 0}, {0, 9, 0, 0}, {20, 30, 10, 0}};
    TWEEN_SEQUENCE s;
    tween_seq_construct(&s);
    tween_seq_start(&s, keys, 3, TWEEN_SEQ_STOP);
    // The start itself passes both zero-duration keys, so key 2 is current and shows its start
    // value 20 before any frame has run.
    EXPECT_EQ(s.current, 2);
    EXPECT_EQ(tween_holder_value(&s.holder), 20);
    tween_seq_advance(&s, 5.0f);
    EXPECT_EQ(tween_holder_value(&s.holder), 25);

    static const TWEEN_KEY only_zero[] = {{0, 5, 0, 0}, {0, 9, 0, 0}};
    // A list of only zero-duration keys ends inside the start in all three modes, looping
    // included, since no key would ever take up a frame. The last key's end value 9 remains.
    for (int mode : {0, 1, 2}) {
        tween_seq_start(&s, only_zero, 2, mode);
        EXPECT_EQ(tween_seq_playing(&s), 0);
        EXPECT_EQ(tween_holder_value(&s.holder), 9);
    }
}

TEST(TweenSequence, LoopAndHoldModes)
{
    static const TWEEN_KEY keys[] = {{0, 1, 1, 0}, {7, 7, 0, 0}, {4, 6, 2, 0}};
    TWEEN_SEQUENCE s;
    tween_seq_construct(&s);
    tween_seq_start(&s, keys, 3, TWEEN_SEQ_LOOP);
    std::vector<int> v = play(&s, 8);
    // The zero-duration middle key is passed over in the frame after key 0 ends.
    EXPECT_EQ(v, (std::vector<int>{1, 4, 5, 6, 0, 1, 4, 5}));
    EXPECT_EQ(tween_seq_playing(&s), 1);

    tween_seq_start(&s, keys, 3, TWEEN_SEQ_HOLD);
    v = play(&s, 7);
    // Holding repeats the last value 6 and still counts as playing, with the index past the last
    // key, until tween_seq_stop ends it.
    EXPECT_EQ(v, (std::vector<int>{1, 4, 5, 6, 6, 6, 6}));
    EXPECT_EQ(tween_seq_playing(&s), 1);
    EXPECT_EQ(s.current, 3);

    tween_seq_stop(&s);
    EXPECT_EQ(tween_seq_playing(&s), 0);
    EXPECT_EQ(tween_holder_value(&s.holder), 6);
}

TEST(TweenSequence, LoopWhoseRestIsZeroDurationEndsInHold)
{
    static const TWEEN_KEY keys[] = {{0, 3, 1, 0}};
    static const TWEEN_KEY zero_tail[] = {{0, 3, 1, 0}, {8, 8, 0, 0}};
    TWEEN_SEQUENCE s;
    tween_seq_construct(&s);
    tween_seq_start(&s, keys, 1, TWEEN_SEQ_LOOP);
    // The single key takes one frame to reach 3, and the wrap takes the next frame to show its
    // start value 0.
    EXPECT_EQ(play(&s, 4), (std::vector<int>{3, 0, 3, 0}));
    tween_seq_start(&s, zero_tail, 2, TWEEN_SEQ_LOOP);
    // The tail key is passed over in the same frame as the wrap, so its value 8 does not appear
    // and the rhythm matches the list without it.
    EXPECT_EQ(play(&s, 4), (std::vector<int>{3, 0, 3, 0}));
}
