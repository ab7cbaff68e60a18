/*
 * A tween stores its start, its delta and the elapsed time; advancing changes the elapsed time,
 * and querying the value applies the curve. The query also stores the eased fraction, so progress
 * readers see the state of the latest query, not of the latest advance. Sequences feed their keys
 * one after another into their own tween and use the frame clock set by binding. Records and key
 * arrays are referenced by pointer and must outlive their use.
 */
#include "engine/base/tween.h"

#include <climits>
#include <cmath>

namespace {

constexpr float kDegToRad = 0.017453292f;

// Elapsed 1 of duration 1 puts the fraction at 1, the end of the curve, without dividing by zero.
// Assigning the flags also lifts a pause. The stored progress changes at the next value query.
void finish_at_once(TWEEN* t)
{
    t->duration = 1;
    t->elapsed = 1.0f;
    t->flags = TWEEN_FINISHED;
}

}  // namespace

int tween_round(float v)
{
    if (std::isnan(v)) return 0;
    // The limits are tested first because converting an out-of-range float to int is undefined. As
    // a float this literal is 2147483648, the first value that does not fit.
    if (v >= 2147483647.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f);
}

void tween_bind(TWEEN** holder, TWEEN* record)
{
    *holder = record;
    record->clock = TWEEN_CLOCK_FRAME;
}

void tween_set_clock(TWEEN* t, uint8_t clock) { t->clock = clock; }

void tween_start_f(TWEEN* t, float from, float to, int duration, int curve, uint32_t start_time)
{
    t->start = from;
    t->delta = to - from;
    if (duration == 0) {
        finish_at_once(t);
        return;
    }
    t->duration = duration;
    t->start_time = start_time;
    t->curve = static_cast<uint8_t>(curve);
    t->elapsed = 0.0f;
    t->progress = 0.0f;
    // Starting clears both finished and paused. The clock kind is left as tween_bind or
    // tween_set_clock chose it.
    t->flags = 0;
}

void tween_start(TWEEN* t, int from, int to, int duration, int curve, uint32_t start_time)
{
    // With delta 0 and the linear curve, the value is exactly the target; the from argument has no
    // effect.
    if (duration == 0) {
        t->start = static_cast<float>(to);
        t->delta = 0.0f;
        t->curve = 0;
        t->start_time = 0;
        finish_at_once(t);
        return;
    }
    tween_start_f(t, static_cast<float>(from), static_cast<float>(to), duration, curve, start_time);
}

void tween_retarget(TWEEN* t, int to, int duration, int curve, uint32_t start_time)
{
    if (duration == 0) {
        tween_start(t, to, to, 0, curve, start_time);
        return;
    }
    // The current value is computed before the start overwrites the record, so the motion goes on
    // without a jump: halfway through a linear 0 to 100, the new start is 50.
    tween_start_f(t, tween_value(t), static_cast<float>(to), duration, curve, start_time);
}

int tween_advance(TWEEN* t, float frame_delta, uint32_t now)
{
    if (t->flags & TWEEN_FINISHED) return 0;
    if (t->flags & TWEEN_PAUSED) return 1;
    if (t->clock == TWEEN_CLOCK_WALL) {
        // Unsigned subtraction survives a wrap of the millisecond clock. This branch ignores
        // frame_delta, and the frame branch ignores now.
        uint32_t d = now - t->start_time;
        if (static_cast<int64_t>(d) >= t->duration) {
            t->elapsed = static_cast<float>(t->duration);
            t->flags = TWEEN_FINISHED;
        } else {
            t->elapsed = static_cast<float>(d);
        }
    } else {
        t->elapsed += frame_delta;
        // Truncating keeps the tween from ending early: 9.9 of 10 frames counts as 9, where plain
        // rounding would give 10. The overshoot is then cut so that the curve ends at its end
        // point.
        if (tween_round(std::trunc(t->elapsed)) >= t->duration) {
            t->elapsed = static_cast<float>(t->duration);
            t->flags = TWEEN_FINISHED;
        }
    }
    return 1;
}

float tween_value(TWEEN* t)
{
    // A zeroed record that was never started has duration 0 and would divide by zero below.
    if (t->duration == 0) {
        t->progress = 0.0f;
        return t->start + t->delta;
    }
    const float d = static_cast<float>(t->duration);
    const float x = t->elapsed / d;
    float p;
    // At x = 0.5 the curves after linear give about 0.71, 0.29, 0.75, 0.5 and 0.5. With start 10
    // and delta 20, quad out therefore yields 25.
    switch (t->curve) {
    case TWEEN_LINEAR:
        t->progress = x;
        return t->elapsed * t->delta / d + t->start;
    case TWEEN_SINE_OUT: p = std::sin(x * 90.0f * kDegToRad); break;
    case TWEEN_SINE_IN: p = std::sin((x * 90.0f + 270.0f) * kDegToRad) + 1.0f; break;
    case TWEEN_QUAD_OUT: p = 2.0f * x - x * x; break;
    case TWEEN_SMOOTH: p = 3.0f * x * x - 2.0f * x * x * x; break;
    case TWEEN_SMOOTHER: {
        const float x3 = x * x * x;
        p = 6.0f * x3 * x * x - 15.0f * x3 * x + 10.0f * x3;
        break;
    }
    default:
        t->progress = 0.0f;
        return 0.0f;
    }
    t->progress = p;
    return t->start + p * t->delta;
}

int tween_value_int(TWEEN* t) { return tween_round(tween_value(t)); }

int tween_end_value(const TWEEN* t) { return tween_round(t->start + t->delta); }

float tween_progress(const TWEEN* t) { return t->progress; }

// The raw fraction stands as progress until the next value query replaces it with the eased one.
// Flags stay as they are, so a finished tween does not run again, and on the wall clock the next
// unfinished advance recomputes elapsed from the start time.
void tween_seek(TWEEN* t, float fraction)
{
    t->progress = fraction;
    t->elapsed = static_cast<float>(t->duration) * fraction;
}

int tween_pause(TWEEN* t, int flag)
{
    if (flag) t->flags |= TWEEN_PAUSED;
    else t->flags &= static_cast<uint16_t>(~TWEEN_PAUSED);
    return t->flags;
}

void tween_finish(TWEEN* t) { finish_at_once(t); }

// --- key sequences ---

void tween_seq_construct(TWEEN_SEQUENCE* s)
{
    s->tween = TWEEN{};
    // The holder points into the same structure, so a plain copy of a sequence would still drive
    // the original's tween.
    tween_bind(&s->holder, &s->tween);
    s->keys = nullptr;
    s->count = 0;
    s->last = -1;
    s->current = 0;
    s->end_mode = TWEEN_SEQ_STOP;
}

static void start_key(TWEEN_SEQUENCE* s)
{
    const TWEEN_KEY& k = s->keys[s->current];
    tween_start(s->holder, k.from, k.to, k.duration, k.curve, 0);
}

// Moves past the current key after it has ended, taking keys of duration 0 at once. Returns 1 when
// the sequence stopped at its end (end mode stop).
static int next_key(TWEEN_SEQUENCE* s, bool at_start)
{
    // Counts the zero-duration keys passed in this call; it limits wrapping, so a loop made of
    // such keys cannot spin forever.
    int taken = 0;
    for (;;) {
        // At the start the current key has already been loaded by tween_seq_start, so it is
        // examined before moving on.
        if (!at_start) {
            s->current++;
            if (s->current >= s->count) {
                if (s->end_mode == TWEEN_SEQ_LOOP && taken < s->count) {
                    s->current = 0;
                } else if (s->end_mode == TWEEN_SEQ_HOLD || s->end_mode == TWEEN_SEQ_LOOP) {
                    // Hold; a loop whose keys all have duration 0 holds its last value as well.
                    s->current = s->count;
                    // The keys pointer stays set, so tween_seq_playing still reports 1, while
                    // advancing does nothing because current equals count.
                    return 0;
                } else {
                    s->current = s->count;
                    s->keys = nullptr;
                    return 1;
                }
            }
            start_key(s);
        }
        at_start = false;
        if (s->keys[s->current].duration != 0) return 0;
        ++taken;
    }
}

void tween_seq_start(TWEEN_SEQUENCE* s, const TWEEN_KEY* keys, int count, int end_mode)
{
    s->keys = count > 0 ? keys : nullptr;
    s->count = count > 0 ? count : 0;
    s->end_mode = end_mode;
    s->current = 0;
    s->last = -1;
    if (!s->keys) return;
    start_key(s);
    // Keys of duration 0 at the start are taken at once; when they run to the end the sequence stops,
    // whatever its end mode.
    int saved_mode = s->end_mode;
    s->end_mode = TWEEN_SEQ_STOP;
    // The result is dropped: a sequence that ends here is noticed through tween_seq_playing, not
    // through tween_seq_advance.
    next_key(s, true);
    s->end_mode = saved_mode;
}

int tween_seq_advance(TWEEN_SEQUENCE* s, float frame_delta)
{
    if (!s->keys || s->current >= s->count) return 0;
    s->last = s->current;
    // The finishing call also returns 1, so the end value stands until the next call. With a frame
    // delta of 1, a key of duration 2 is replaced on the third call, whose delta is not added to
    // the new key. A paused tween holds the sequence here too.
    if (tween_advance(s->holder, frame_delta, 0) == 1) return 0;
    return next_key(s, false);
}

int tween_seq_playing(const TWEEN_SEQUENCE* s) { return s->keys ? 1 : 0; }

void tween_seq_stop(TWEEN_SEQUENCE* s) { s->keys = nullptr; }

void tween_seq_clear(TWEEN_SEQUENCE* s) { s->keys = nullptr; }

int tween_holder_value(TWEEN* const* holder) { return tween_value_int(*holder); }

float tween_holder_progress(TWEEN* const* holder) { return tween_progress(*holder); }

// Depends on the progress left by the last value query, so query the value first to get the
// current remainder.
float tween_holder_rest(TWEEN* const* holder) { return 1.0f - tween_progress(*holder); }

void tween_holder_seek(TWEEN* const* holder, float fraction) { tween_seek(*holder, fraction); }
