#pragma once
// The game program's shell: process entry, single instance, "/i" information box, start-up before and
// after the main window, the window procedure, the message loop with one frame per idle pass, pause and
// resume on activation, display-mode switches and the ordered shut-down.
#include <cstdint>

#include "platform/window.h"

struct CFRAME_TIMER;
struct CMODE_MANAGER;
struct CWORKER_THREAD;

// Shell state (static, owned by the shell).
struct APP_STATE {
    platform::WINDOW* window;
    int logical_w, logical_h;
    float scale_x, scale_y;        // logical size -> window client size
    int offset_x, offset_y;        // letterbox offset of the picture in the window
    int saved_x, saved_y;          // window position to restore (INT32_MIN: let the platform choose)
    int main_loop_running;
    int frames_running;
    int window_active;
    uint32_t activation_time;
    int mode_switching;
    CFRAME_TIMER* frame_timer;
    CWORKER_THREAD* worker[2];
    CMODE_MANAGER* modes;
    uint64_t frame_count;
};

APP_STATE* app_state();

// Process entry: the arguments after the program name are UTF-8 (only "/i" means something).
int app_winmain(int argc, char** argv, int show);
// The whole life of the program. Exit code 0 after a normal end, 1 when start-up failed, a second
// instance was refused or a screen ended the program with a failure code.
int app_main(int argc, const char16_t* const* args, int show);

int app_startup_pre_window();
int app_create_window(int show);
int app_startup_post_window();
// One frame: 1 when the device check ended the program, else 0.
int app_frame();
// The end of a frame under the fixed clock: the clock moves on and the mixer mixes exactly that time.
void app_fixed_frame_end();
intptr_t app_wnd_proc(platform::WINDOW* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void app_on_activate();
// The title's part of an activation (also when the game runs on behind other windows).
void app_on_activate_title();
void app_on_deactivate();
int app_on_close_request();
void app_on_char(uint32_t ch);
// Releases everything that exists; safe in any state of the start-up.
void app_shutdown();

int app_switch_window_mode(int mode);
int app_set_screen_mode(int mode);
void app_update_cursor_scale();
// The window changed size (a mode change or the window manager): letterbox, back buffer and pointer
// mapping follow the new client area.
void app_on_resize();
int app_check_device_lost();
int app_check_dx_runtime();
void app_load_window_pos();
// At shut-down: back to windowed from full screen, else the window position into "system.sav".
void app_save_window_pos();
void app_store_window_pos();
// The small window icon named by the configuration (a file of the data folder): 0, 1 when none was set.
int app_load_window_icon();
// The display mode the player saved, applied by the boot: 0 done, -1 the player declined to go on windowed.
int app_apply_pending_window_mode();
// 1 when a window at (left, top, right, bottom) may be remembered: its centre lies on the virtual screen
// horizontally and vertically and its top-left corner is not beyond the virtual screen's far edges.
int app_window_pos_storable(const platform::RECT& window, const platform::RECT& virtual_screen);
int app_set_caption(const char16_t* caption);
void app_apply_display();
int app_is_idle_after_resume();
int app_suspend_save_check();
int app_free_memory_mb();
