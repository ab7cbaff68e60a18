#pragma once
// The game layer's wiring: the one place that fills every service record (`*_LINKS`, `*_HOOKS`) of the
// components and screens, each with what another part gives.
#include <cstdint>

struct CMODE_MANAGER;
struct CWORKER_THREAD;
struct CFRAME_TIMER;

// What the shell gives the game layer; any entry may be null.
struct GAME_LAYER_SHELL {
    CMODE_MANAGER* modes;
    CWORKER_THREAD* worker0;    // the screens' loader jobs
    CFRAME_TIMER* frame_timer;
    float (*frame_delta)();
    void (*window_size)(int* w, int* h);
    uint32_t (*now_ms)();
    int (*idle_after_resume)();
    int (*apply_pending_window_mode)();  // 0 ok, -1 the player declined to continue windowed
    void (*set_caption)(const char* text);
    void (*refit_borderless)();
    int (*switch_window_mode)(int mode);  // 0 on success
    void (*show_window)(int show);        // hides (0) and shows (1) the main window around a program the script runs
    void (*refresh_display)();            // draws the window again once it is shown
};

// Fills every record once at start-up, after the screens are registered. The shell's own loop counts as
// running from here on.
void game_layer_wire(const GAME_LAYER_SHELL* shell);

// The whole game layer's state in one call: every component's state record and every service record back as
// a fresh program has them (empty until game_layer_wire runs again). Components that hold a live resource
// (the script machine, the renderer, a movie, worker threads, open archives) keep it: their own term calls
// release it.
void game_layer_reset_state();
