#pragma once
// Pausable millisecond stopwatches over a caller-owned array of slots, with two independent pause
// groups: a slot paused by both groups runs again only when both have resumed.
#include <cstddef>
#include <cstdint>

struct TIMER_SLOT {
    int32_t accumulated;  // elapsed time carried over the pauses (the initial value at start)
    uint32_t start;       // clock of the current running stretch
    uint8_t active;
    uint8_t skip_next_pause;
    uint8_t paused_a;
    uint8_t paused_b;
};
static_assert(sizeof(TIMER_SLOT) == 12);
static_assert(offsetof(TIMER_SLOT, active) == 8 && offsetof(TIMER_SLOT, paused_b) == 11);

struct CTIMER_SET {
    TIMER_SLOT* slots;
    int count;
};

enum TimerPauseKind : int { TIMER_PAUSE_A = 0, TIMER_RESUME_A = 1, TIMER_PAUSE_B = 2, TIMER_RESUME_B = 3 };

void timer_set_construct(CTIMER_SET* set, TIMER_SLOT* slots, int count);
void timer_start(CTIMER_SET* set, int slot, int32_t initial_ms);
void timer_stop(CTIMER_SET* set, int slot);
void timer_stop_all(CTIMER_SET* set);
// The slot ignores the next pause-group call, whatever its kind.
void timer_skip_once(CTIMER_SET* set, int slot);
void timer_set_pause(CTIMER_SET* set, int kind);
// Milliseconds; 0 for a slot number outside the set.
int32_t timer_elapsed(const CTIMER_SET* set, int slot);
