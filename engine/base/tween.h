#pragma once
// Tweens: a value moving from a start to an end over a duration along one of six curves, advanced by
// the frame delta (frame clock) or by milliseconds (wall clock). Tweens are reached through a holder,
// a TWEEN* that a record may point at a tween living elsewhere. A key sequence plays a list of keys
// over its own tween.
#include <cstddef>
#include <cstdint>

// Stored byte for byte inside save records.
struct TWEEN {
    float start;          // start value
    float delta;          // end value - start value
    int32_t duration;     // frames (frame clock) or milliseconds (wall clock)
    uint32_t start_time;  // milliseconds, wall clock
    uint8_t curve;        // 0-5
    uint8_t clock;        // TWEEN_CLOCK_*
    uint16_t flags;       // TWEEN_FINISHED, TWEEN_PAUSED
    float elapsed;        // in the duration's unit
    float progress;       // eased fraction computed by the last value query
};
static_assert(sizeof(TWEEN) == 28);
static_assert(offsetof(TWEEN, duration) == 8 && offsetof(TWEEN, start_time) == 12);
static_assert(offsetof(TWEEN, curve) == 16 && offsetof(TWEEN, clock) == 17 && offsetof(TWEEN, flags) == 18);
static_assert(offsetof(TWEEN, elapsed) == 20 && offsetof(TWEEN, progress) == 24);

constexpr uint8_t TWEEN_CLOCK_FRAME = 0;
constexpr uint8_t TWEEN_CLOCK_WALL = 1;
constexpr uint16_t TWEEN_FINISHED = 1;
constexpr uint16_t TWEEN_PAUSED = 2;

enum TweenCurve : int {
    TWEEN_LINEAR = 0,
    TWEEN_SINE_OUT = 1,     // fast start, slow end
    TWEEN_SINE_IN = 2,      // slow start, fast end
    TWEEN_QUAD_OUT = 3,     // fast start, slow end
    TWEEN_SMOOTH = 4,       // slow start and end
    TWEEN_SMOOTHER = 5,     // slow start and end, smoother
};

struct TWEEN_KEY {
    int32_t from;
    int32_t to;
    int32_t duration;  // frames; 0 takes the end value at once
    int32_t curve;
};
static_assert(sizeof(TWEEN_KEY) == 16);

enum TweenSeqEnd : int { TWEEN_SEQ_STOP = 0, TWEEN_SEQ_LOOP = 1, TWEEN_SEQ_HOLD = 2 };

struct TWEEN_SEQUENCE {
    TWEEN* holder;  // first field, so the tween operations apply to the sequence through it
    TWEEN tween;
    const TWEEN_KEY* keys;  // null = not playing
    int count;
    int last;     // key that was current at the last advance; -1 after start
    int current;
    int end_mode;
};

void tween_bind(TWEEN** holder, TWEEN* record);
void tween_set_clock(TWEEN* t, uint8_t clock);
void tween_start(TWEEN* t, int from, int to, int duration, int curve, uint32_t start_time);
void tween_start_f(TWEEN* t, float from, float to, int duration, int curve, uint32_t start_time);
void tween_retarget(TWEEN* t, int to, int duration, int curve, uint32_t start_time);
// 0 when the tween was already finished before the call, else 1 (also on the call that finishes it).
int tween_advance(TWEEN* t, float frame_delta, uint32_t now);
float tween_value(TWEEN* t);
int tween_value_int(TWEEN* t);
int tween_end_value(const TWEEN* t);
float tween_progress(const TWEEN* t);
void tween_seek(TWEEN* t, float fraction);
int tween_pause(TWEEN* t, int flag);
void tween_finish(TWEEN* t);

// Rounds half away from zero; NaN gives 0 and values beyond int are clamped.
int tween_round(float v);

void tween_seq_construct(TWEEN_SEQUENCE* s);
void tween_seq_start(TWEEN_SEQUENCE* s, const TWEEN_KEY* keys, int count, int end_mode);
// 1 when the sequence ended (end mode stop) during this call, else 0.
int tween_seq_advance(TWEEN_SEQUENCE* s, float frame_delta);
int tween_seq_playing(const TWEEN_SEQUENCE* s);
void tween_seq_stop(TWEEN_SEQUENCE* s);
void tween_seq_clear(TWEEN_SEQUENCE* s);

int tween_holder_value(TWEEN* const* holder);
float tween_holder_progress(TWEEN* const* holder);
float tween_holder_rest(TWEEN* const* holder);
void tween_holder_seek(TWEEN* const* holder, float fraction);
