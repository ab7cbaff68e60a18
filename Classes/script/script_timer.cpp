/*
 * Keeps one timer set over slots the caller supplies, gated by a started flag. Start-up binds the
 * slots and sets the flag; before it and after shutdown, the pause, expire and start calls do
 * nothing and the getters give null or 0.
 */
#include "Classes/script/script_timer.h"

#include "Classes/component/state_record.h"

namespace {

// The script timers, whose slots live in the game record.
struct TIMER_STATE {
    CTIMER_SET timers;
    int started;
};
TIMER_STATE g;

}  // namespace

void script_timer_startup(TIMER_SLOT* slots, int count)
{
    timer_set_construct(&g.timers, slots, count);
    g.started = 1;
}

void script_timer_shutdown()
{
    if (g.started) timer_stop_all(&g.timers);
    g.started = 0;
}

void script_timer_reset_state()
{
    script_timer_shutdown();
    state_record_reset(&g);
}

CTIMER_SET* script_timers() { return g.started ? &g.timers : nullptr; }

void script_timer_pause(int kind)
{
    if (!g.started) return;
    // The skip has to be set before the pause call that it exempts timer 15 from.
    if ((kind == 2 || kind == 3) && g.timers.count > 15) timer_skip_once(&g.timers, 15);
    timer_set_pause(&g.timers, kind);
}

void script_timer_expire(int i)
{
    if (g.started && i >= 0 && i < g.timers.count) g.timers.slots[i].accumulated = 0xFFFFFF;
}

void script_timer_sys_start()
{
    if (g.started && g.timers.count > 15) timer_start(&g.timers, 15, 0);
}

int32_t script_timer_sys_value() { return g.started ? timer_elapsed(&g.timers, 15) : 0; }
