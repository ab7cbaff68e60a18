/*
 * Elapsed time is a stored sum plus the clock distance since the current stretch began, so running
 * slots need no periodic update. Pausing folds the stretch into the sum, and resuming begins a new
 * stretch. Slot numbers are checked before use, and calls with a bad one do nothing.
 */
#include "engine/base/timer_set.h"

#include "platform/clock.h"

static TIMER_SLOT* slot_at(const CTIMER_SET* set, int slot)
{
    return slot >= 0 && slot < set->count ? &set->slots[slot] : nullptr;
}

void timer_set_construct(CTIMER_SET* set, TIMER_SLOT* slots, int count)
{
    set->slots = slots;
    set->count = slots && count > 0 ? count : 0;
    for (int i = 0; i < set->count; ++i) slots[i].active = 0;
}

void timer_start(CTIMER_SET* set, int slot, int32_t initial_ms)
{
    TIMER_SLOT* s = slot_at(set, slot);
    if (!s) return;
    s->accumulated = initial_ms;
    s->start = clock_ms();
    s->active = 1;
    // Starting also drops a pending skip, so timer_skip_once must come after timer_start. Pauses
    // already in force are forgotten too.
    s->skip_next_pause = 0;
    s->paused_a = 0;
    s->paused_b = 0;
}

void timer_stop(CTIMER_SET* set, int slot)
{
    if (TIMER_SLOT* s = slot_at(set, slot)) s->active = 0;
}

void timer_stop_all(CTIMER_SET* set)
{
    for (int i = 0; i < set->count; ++i) set->slots[i].active = 0;
}

void timer_skip_once(CTIMER_SET* set, int slot)
{
    if (TIMER_SLOT* s = slot_at(set, slot)) s->skip_next_pause = 1;
}

void timer_set_pause(CTIMER_SET* set, int kind)
{
    if (kind < TIMER_PAUSE_A || kind > TIMER_RESUME_B) return;
    const uint32_t now = clock_ms();
    const bool group_b = kind >= TIMER_PAUSE_B;
    const bool pause = kind == TIMER_PAUSE_A || kind == TIMER_PAUSE_B;
    for (int i = 0; i < set->count; ++i) {
        TIMER_SLOT* s = &set->slots[i];
        // The skip is used up before the active test, so a call that finds the slot inactive
        // consumes it as well.
        if (s->skip_next_pause) {
            s->skip_next_pause = 0;
            continue;
        }
        if (!s->active) continue;
        uint8_t& mine = group_b ? s->paused_b : s->paused_a;
        const uint8_t other = group_b ? s->paused_a : s->paused_b;
        if (pause) {
            if (mine) continue;
            // The first pause banks the stretch: started at 1000 with 0, pause A at 1500 stores
            // 500, and pause B at 1700 adds nothing. Unsigned arithmetic keeps the difference
            // right when the clock wraps.
            if (!other) s->accumulated = static_cast<int32_t>(static_cast<uint32_t>(s->accumulated) + (now - s->start));
            mine = 1;
        } else {
            if (!mine) continue;
            mine = 0;
            // The stretch restarts when the last pause lifts, which leaves the paused time out of
            // the sum.
            if (!other) s->start = now;
        }
    }
}

int32_t timer_elapsed(const CTIMER_SET* set, int slot)
{
    const TIMER_SLOT* s = slot_at(set, slot);
    if (!s) return 0;
    if (s->paused_a || s->paused_b) return s->accumulated;
    return static_cast<int32_t>(static_cast<uint32_t>(s->accumulated) + (clock_ms() - s->start));
}
