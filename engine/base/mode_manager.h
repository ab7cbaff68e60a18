#pragma once
// Mode manager: the screen state machine. Every screen is a mode (a slot with init, main and exit
// callbacks); the manager runs the current mode's main once per frame, switches on request at the
// end of the frame or at once, lets a mode call another over itself and return to it, keeps one
// phase number per mode and carries the quit request that ends the program.
#include <vector>

using ModeFn = void (*)();
using ModeEventFn = int (*)(int);

constexpr int MODE_CALL_STACK = 4;

struct CMODE_MANAGER {
    int slots = 0;
    std::vector<ModeFn> init, main, exit;
    std::vector<ModeEventFn> event;
    std::vector<int> phase;
    int quit_flag = 0;
    int quit_code = 0;
    int running = 1;
    int previous = -1;
    int current = -1;
    int requested = -1;
    int keep_previous = 0;
    int depth = 0;
    int stack[MODE_CALL_STACK] = {};
    int caller = -1;
    int prev_phase = -1;
};

CMODE_MANAGER* mode_manager_init(int slots);
// Shut-down: every mode on the call stack gets its exit, the top one first, then the base mode; each
// exit still finds its mode's phase.
void mode_manager_term(CMODE_MANAGER* m);
// Frees a manager made by mode_manager_init (after mode_manager_term).
void mode_manager_delete(CMODE_MANAGER* m);

void mode_register(CMODE_MANAGER* m, int mode, ModeFn init, ModeFn main, ModeFn exit);
void mode_register_event(CMODE_MANAGER* m, int mode, ModeEventFn event);
// One frame. Returns 1 when a main callback asked to quit during this frame.
int mode_manager_run(CMODE_MANAGER* m);
void mode_request(CMODE_MANAGER* m, int mode, int keep_previous);
void mode_change_now(CMODE_MANAGER* m, int mode);
// 0, or 1 when the call stack is full or the mode is outside the slots (nothing happens then).
int mode_call(CMODE_MANAGER* m, int mode);
// Does nothing when no call is stacked.
void mode_return(CMODE_MANAGER* m);
void mode_manager_quit(CMODE_MANAGER* m, int code);
// The current mode's event callback's result; 0 when it has none.
int mode_manager_event(CMODE_MANAGER* m, int arg);
// Phase of the current mode; -1 (and no change) while no mode is current.
int mode_set_phase(CMODE_MANAGER* m, int phase);
int mode_get_phase(const CMODE_MANAGER* m);
int mode_manager_prev_phase(const CMODE_MANAGER* m);
int mode_manager_current(const CMODE_MANAGER* m);
int mode_manager_previous(const CMODE_MANAGER* m);
void mode_manager_set_previous(CMODE_MANAGER* m, int mode);
int mode_manager_requested(const CMODE_MANAGER* m);
int mode_manager_caller(const CMODE_MANAGER* m);
int mode_manager_quit_code(const CMODE_MANAGER* m);
int mode_manager_running(const CMODE_MANAGER* m);
