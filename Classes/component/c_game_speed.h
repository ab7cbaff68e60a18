#pragma once
// Game speed (time scale): a tween in the game save record whose value is the speed in percent; the
// frame timer's speed scale follows it.
struct CFRAME_TIMER;

void speed_init(CFRAME_TIMER* frame_timer);
void speed_start(int from, int to, int duration, int curve);
// Advances the speed by the frame delta (or by the given step time) and hands it to the frame timer.
void speed_advance();
void speed_advance(float delta);
float speed_current();
void speed_reset();
float speed_factor_get();
