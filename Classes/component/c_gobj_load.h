#pragma once
// Putting pictures into graphic objects: loads on the main thread or, with the configuration's
// loader-thread switch and an attached worker, on that worker into the load bank; commit, cancel and the
// reload of every texture after a saved game was loaded.
#include <cstdint>

struct CWORKER_THREAD;
struct CMODE_MANAGER;

// Load states.
enum { GOBJ_LOAD_IDLE = 0, GOBJ_LOAD_WAIT = 1, GOBJ_LOAD_RUN_ON = 2, GOBJ_LOAD_WHILE_ANIMATING = 3 };

// The worker that background loads use (worker 1 of the shell) and the mode manager that a failed
// background load asks to quit. Without a worker every load runs on the main thread.
void gobj_attach_loader(CWORKER_THREAD* worker, CMODE_MANAGER* modes);

// 1 when a file name from a script or a save may be joined under the data folder: not empty, shorter than
// the record's field, no folder separators, drive marks or "..".
int gobj_file_name_ok(const char* file);

int gobj_load_image(int scroll_selection, int n, const char* file, int image, int extra1, int extra2, int option);
int gobj_apply_image(int scroll_selection, int n, const char* file, int image, int extra1, int keep, int option);
int gobj_load_job(void* arg);
// Every frame of the game and title screens; returns the load state.
int gobj_poll_load();
int gobj_load_busy();
int gobj_load_pending();  // 1 while a background job has not been applied yet
void gobj_load_clear_pending();
// No load job, worker, mode manager or hotspot query: the loader as a fresh program has it.
void gobj_loader_reset_state();
int gobj_loader_thread_on();
// The loader worker (null without one) and the mode manager that failed background loads ask to quit.
CWORKER_THREAD* gobj_loader_worker();
CMODE_MANAGER* gobj_loader_modes();
// Starts a picture load the way the picture-load instruction does. Result: 0 done, 1 failed, 2 loading and
// the script runs on, 4 loading and the step ends, 3 a load is still pending (run the instruction again).
int gobj_load_picture(int n, const char* file, int image, int extra1, int extra2, int32_t option_word);
void gobj_commit(int n);
void gobj_cancel(int n);
int gobj_reload(int n);
void gobj_reload_all();
void gobj_reload_unbound();
int gobj_reload_bank(int n);
int gobj_draw_part(int n, int texture, int i, int flag);
// Hotspot binding asked by the unbound reload (-1 = not bound); null means no object is bound.
void gobj_set_hotspot_query(int (*bound_to)(int n));
