/*
 * Averages the frame time over a little more than a second and turns it into a delta in target
 * frames. After init the delta is 0 until the first measurement ends, unless frame_timer_reset
 * supplies one.
 */
#include "engine/base/frame_timer.h"

#include <limits>

#include "platform/clock.h"

void frame_timer_init(CFRAME_TIMER* ft, float target_rate, float min_rate)
{
    // The platform clock already counts whole milliseconds; there is no timer resolution to request.
    ft->frames = 0;
    ft->start = clock_ms();
    ft->target_rate = target_rate;
    ft->delta = 0.0f;
    // Without a minimum rate the delta is in effect uncapped.
    ft->max_delta = min_rate > 0.0f ? target_rate / min_rate : std::numeric_limits<float>::max();
    ft->speed = 1.0f;
    ft->no_skip = 0;
}

void frame_timer_term(CFRAME_TIMER*) {}

int frame_timer_tick(CFRAME_TIMER* ft)
{
    ft->frames++;
    const uint32_t now = clock_ms();
    // Unsigned subtraction stays right when the millisecond clock wraps.
    const uint32_t elapsed = now - ft->start;
    if (elapsed <= 1000) return 0;
    // At target 60, 30 frames in 1001 ms give 2.002.
    float d = static_cast<float>(elapsed) * ft->target_rate / 1000.0f / static_cast<float>(ft->frames);
    ft->delta = d > ft->max_delta ? ft->max_delta : d;
    ft->start = now;
    ft->frames = 0;
    return 1;
}

float frame_timer_delta(const CFRAME_TIMER* ft) { return ft->no_skip ? 1.0f * ft->speed : ft->delta * ft->speed; }

void frame_timer_reset(CFRAME_TIMER* ft, float delta)
{
    ft->frames = 0;
    ft->start = clock_ms();
    ft->delta = delta;
}

void frame_timer_set_no_skip(CFRAME_TIMER* ft, int flag) { ft->no_skip = flag; }

void frame_timer_set_speed(CFRAME_TIMER* ft, float factor) { ft->speed = factor; }
