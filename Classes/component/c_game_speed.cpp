/*
 * Drives the time scale from a percent tween in the save record: starting or advancing the tween
 * passes the new scale to the timer given to speed_init, and without a timer only the tween moves.
 */
#include "Classes/component/c_game_speed.h"

#include "Classes/component/c_savedata_game.h"
#include "engine/base/frame_timer.h"
#include "platform/clock.h"

static CFRAME_TIMER* g_frame_timer;

static TWEEN* speed_tween() { return &savegame_get_record()->speed; }

static void apply_speed()
{
    if (g_frame_timer) frame_timer_set_speed(g_frame_timer, speed_current());
}

void speed_init(CFRAME_TIMER* frame_timer)
{
    g_frame_timer = frame_timer;
    tween_set_clock(speed_tween(), TWEEN_CLOCK_FRAME);
}

void speed_start(int from, int to, int duration, int curve)
{
    tween_start(speed_tween(), from, to, duration, curve, clock_ms());
    apply_speed();
}

void speed_advance(float delta)
{
    tween_advance(speed_tween(), delta, clock_ms());
    apply_speed();
}

// Without a timer one step counts as 1.0.
void speed_advance() { speed_advance(g_frame_timer ? frame_timer_delta(g_frame_timer) : 1.0f); }

// Percent to scale: 50 gives 0.5, multiplied by the factor, which is 1.0.
float speed_current() { return tween_value(speed_tween()) * 0.01f * speed_factor_get(); }

void speed_reset()
{
    tween_start(speed_tween(), 100, 100, 0, 0, clock_ms());
    if (g_frame_timer) frame_timer_set_speed(g_frame_timer, 1.0f);
}

float speed_factor_get() { return 1.0f; }
