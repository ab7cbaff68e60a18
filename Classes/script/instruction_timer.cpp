// Timer instructions over the 16 script timers. Rates are frames per second; unit 0 means frames.
// Conversions run in 64 bits and refuse results beyond an int.
#include <cstdint>

#include "Classes/script/instruction_handlers.h"
#include "Classes/script/script_timer.h"
#include "engine/script/script_vm.h"

namespace {

bool timer_ok(int32_t t) { return script_timers() && t >= 0 && t < 16; }

int64_t elapsed_in_unit(int32_t t, int32_t unit, int32_t rate)
{
    int64_t ms = timer_elapsed(script_timers(), t);
    return unit == 0 ? ms * rate / 1000 : ms;
}

}  // namespace

GAME_HANDLER(op_timer_set)
{
    POP(4);
    int32_t t = a[0], v = a[1], unit = a[2], rate = a[3];
    if (!timer_ok(t)) return 1;
    if (v == -1) {
        timer_stop(script_timers(), t);
        return 0;
    }
    int64_t start = v;
    if (unit == 0) {
        if (rate <= 0) return 1;
        start = int64_t(v) * 1000 / rate;
        if (start > INT32_MAX || start < INT32_MIN) return 1;
    }
    timer_start(script_timers(), t, int32_t(start));
    return 0;
}

GAME_HANDLER(op_timer_wait)
{
    POP(4);
    int32_t t = a[0], target = a[1];
    if (!timer_ok(t)) return 1;
    // Target -1 waits until the timer is expired; that mark is in ms whatever the unit, so an expired timer
    // also ends a wait counted in frames.
    int64_t current = target == -1 ? timer_elapsed(script_timers(), t) : elapsed_in_unit(t, a[2], a[3]);
    int64_t goal = target == -1 ? 0xFFFFFE : target;
    // Not there yet: run this instruction again next step (its four pushes and the exec).
    if (current < goal) vm_move_pc(vm, thread, -27);
    return 2;
}

GAME_HANDLER(op_timer_get)
{
    POP(3);
    if (!timer_ok(a[0])) return 1;
    int64_t v = elapsed_in_unit(a[0], a[1], a[2]);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    int32_t r = int32_t(v);
    return vm_push_results(vm, thread, &r, 1) != 0 ? 1 : 0;
}
