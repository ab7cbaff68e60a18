#pragma once
// What every screen shares: the mode ids, the services the screens reach (mode manager, worker 0, frame
// delta, window size), the wait indicator, the pointer fade value and the number drawing helper.
#include <cstdint>

struct CMODE_MANAGER;
struct CWORKER_THREAD;

enum MODE_ID : int {
    MODE_BOOT = 0,
    MODE_TITLE = 1,
    MODE_GAME = 2,
};

struct SCREEN_LINKS {
    CMODE_MANAGER* modes;
    CWORKER_THREAD* worker0;
    float (*frame_delta)();
    void (*window_size)(int* w, int* h);
    uint32_t (*now_ms)();  // timeGetTime
};
SCREEN_LINKS* screen_links();

int screen_mode_phase();
void screen_set_phase(int phase);
void screen_quit(int code);
float screen_delta();
void screen_window_size(int* w, int* h);
uint32_t screen_now_ms();

// Wait indicator.
struct WAIT_ICON {
    int32_t delay_ms;
    uint32_t start, now;
    int32_t blink_state;
    int32_t frame;
    float accumulator;
    float blink;  // alpha level -255..0
};
void wait_icon_init();
void wait_icon_start(int delay_ms);
void wait_icon_update();
void wait_icon_draw();
const WAIT_ICON* wait_icon_state();

// Pointer fade: value 0-100; the alpha a fully shown item of `alpha` gets.
int pointer_fade_alpha(int value, int alpha);

// Draws a value 0-100 with a ten-digit strip at (x, y); placement 0 or 2. Returns the cells drawn.
int ui_draw_number_at(int target, int digit_slot, int sign_slot, int x, int y, int placement, int value);
