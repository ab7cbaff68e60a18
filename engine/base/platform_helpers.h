#pragma once
// Small platform helpers for the shell, the configuration, the fonts and the updater: screen DPI,
// starting a program, the desktop size, the user-interface language test, opening an address or a
// document, the graphics-runtime check and the single-instance lock.
#include <cstdint>

struct CDPI_SCALE {
    int32_t measured = 0;
    int32_t dpi_x = 96;
    int32_t dpi_y = 96;
};
// DPI / 96 from the user's scaling setting (platform/desktop); the first call of either asks once for the
// object (96 stays when nothing answers).
float dpi_scale_x(CDPI_SCALE* s);
float dpi_scale_y(CDPI_SCALE* s);
// The largest of the scale steps 2, 1.5, 1.25 and 1 not above the scale at which a window of the logical
// size fits the desktop (the scale itself when the desktop size is unknown).
float dpi_fit_desktop(float scale, int logical_w, int logical_h, int desktop_w, int desktop_h);

// Starts a program of the data folder with the arguments (split like a command line, never through a
// shell) in the program's own folder; the current folder of this program does not change. With wait
// the call blocks until the program ends. exit_code receives the exit code, or 259 when the program
// was not waited for and still runs. 1 when the program lies outside the data folder or cannot start.
int proc_run(const char16_t* program, const char16_t* args, int wait, uint32_t* exit_code);

// Desktop size; the result is the height.
int desktop_size(int* width, int* height);

// 1 when the user-interface language is Japanese: the first entry of LANGUAGE, or the message locale
// (LC_ALL, LC_MESSAGES, LANG: the first one set) when LANGUAGE is empty or the locale is plain C.
int ui_language_is_japanese();

// Opens a web address (http, https) or a mail address (mailto), in any letter case, or an existing file
// under the data folder or under the "manual" folder beside the program (a relative name starts at the
// program's folder) with the desktop's opener. 1 for anything else or when nothing could be started.
int shell_open(void* window, const char16_t* target);

// The graphics runtime needs no separate installation here: always 0 (present).
int d3dx9_present();

// Single instance: holder of the lock handle.
struct MUTEX_HOLDER {
    intptr_t handle = -1;
};
// 1 when this process is the only instance under the name, else 0. The holder keeps the handle in
// every case; release it with mutex_close.
int mutex_acquire_single(MUTEX_HOLDER* holder, const char16_t* name);
void mutex_close(MUTEX_HOLDER* holder);
