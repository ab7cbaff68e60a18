#pragma once
// Frame timer: measures the real frame rate once a second and gives every animation the frame delta,
// the length of the last frame in frames of the target rate, capped and scaled by the game speed.
#include <cstdint>

struct CFRAME_TIMER {
    int frames;              // frames counted in the current measurement
    uint32_t start;          // measurement start (clock milliseconds)
    float target_rate;       // frames per second
    float delta;             // last measured delta
    float max_delta;         // target rate / minimum rate
    float speed;             // game speed factor
    int no_skip;             // while set the delta is 1.0 x speed
};

void frame_timer_init(CFRAME_TIMER* ft, float target_rate, float min_rate);
void frame_timer_term(CFRAME_TIMER* ft);
// Once per frame; 1 when a new measurement was taken.
int frame_timer_tick(CFRAME_TIMER* ft);
float frame_timer_delta(const CFRAME_TIMER* ft);
void frame_timer_reset(CFRAME_TIMER* ft, float delta);
void frame_timer_set_no_skip(CFRAME_TIMER* ft, int flag);
void frame_timer_set_speed(CFRAME_TIMER* ft, float factor);
