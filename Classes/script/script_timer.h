#pragma once
// The 16 script timers: pausable millisecond stopwatches over timer slots that live in the game save
// record. Timer 15 is the play clock.
#include <cstdint>

#include "engine/base/timer_set.h"

void script_timer_startup(TIMER_SLOT* slots, int count);
void script_timer_shutdown();
// Stops the timers and forgets their slots, as a fresh program has none.
void script_timer_reset_state();
CTIMER_SET* script_timers();  // null before start-up
// 0 pause group A, 1 resume A, 2 pause group B, 3 resume B; kinds 2 and 3 leave timer 15 alone once.
void script_timer_pause(int kind);
// Makes any wait on timer i end: its elapsed time becomes 0xFFFFFF ms.
void script_timer_expire(int i);
void script_timer_sys_start();
int32_t script_timer_sys_value();
