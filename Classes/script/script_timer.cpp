#include "Classes/script/script_timer.h"

static CTIMER_SET g_timers;
static int g_started;

void script_timer_startup(TIMER_SLOT* slots, int count)
{
    timer_set_construct(&g_timers, slots, count);
    g_started = 1;
}

void script_timer_shutdown()
{
    if (g_started) timer_stop_all(&g_timers);
    g_started = 0;
}

CTIMER_SET* script_timers() { return g_started ? &g_timers : nullptr; }

void script_timer_pause(int kind)
{
    if (!g_started) return;
    if ((kind == 2 || kind == 3) && g_timers.count > 15) timer_skip_once(&g_timers, 15);
    timer_set_pause(&g_timers, kind);
}

void script_timer_expire(int i)
{
    if (g_started && i >= 0 && i < g_timers.count) g_timers.slots[i].accumulated = 0xFFFFFF;
}

void script_timer_sys_start()
{
    if (g_started && g_timers.count > 15) timer_start(&g_timers, 15, 0);
}

int32_t script_timer_sys_value() { return g_started ? timer_elapsed(&g_timers, 15) : 0; }
