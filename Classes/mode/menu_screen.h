#pragma once
// The common menu screen: the init, per-frame and exit steps every menu screen shares. Phases: 0 loading
// (the screen's loader job on worker 0, the wait indicator), 1 fading in, 2 input, 3 fading out, then the
// switch request; phases above 3 belong to the screen. The screen gives its layout and callbacks; the
// background music runs on across a switch when the screen on the other side names the same entry, and
// two screens that share their background keep slot 600 on screen through the switch.
#include <cstdint>

#include "Classes/component/game_input.h"
#include "engine/base/hit_area.h"
#include "engine/base/tween.h"
#include "engine/base/worker_thread.h"

struct MENU_SCREEN {
    int mode;  // the screen's own mode id
    // Layout (from the screen's configuration table).
    HIT_AREA* items;
    int item_count;
    const ALIGN_CODE* align;  // one code per item, or null
    int32_t* placed;          // items-placed word: items are placed once per run
    int help_x, help_y;
    int music;                // "music.dat" entry, -1 none
    const TWEEN_KEY* fade_keys[2];  // 0 fades in, 1 fades out (values 0 black .. 256 shown)
    int fade_key_count[2];
    // Callbacks; any may be null.
    WorkerJobFn load;
    void* load_arg;
    int (*after_load)();                  // 0 ok; anything else ends the program with quit code 1
    void (*start)();                      // enables items and the like once loaded
    void (*input)(int item);              // phase 2: the item chosen this frame (-1 none)
    void (*help)(int item);
    void (*draw)(int hovered, int alpha);  // the screen at an alpha level (0 opaque)
    void (*draw_dialog)();
    int (*keeps_music)(int other_mode);   // extra screens that keep this screen's music running
    // State.
    TWEEN_SEQUENCE fade;
    int target;   // mode to switch to when the fade-out ends
    int hovered;
};

// The black layer drawn while a screen fades without a shared background (strength 0 black .. 256 clear).
void menu_screen_set_black_layer(void (*draw)(int strength));
// Whether the window has been active long enough for input (default: always).
void menu_screen_set_input_ready(int (*ready)());

void menu_screen_init(MENU_SCREEN* s);
void menu_screen_main(MENU_SCREEN* s);
void menu_screen_exit(MENU_SCREEN* s);
// Starts the leave towards target: system sound `sound` (1 decide, 2 back, 0 none), music fade when the
// target does not keep it, fade-out.
void menu_screen_leave(MENU_SCREEN* s, int target, int sound = 1);
// 1 when the screen's music keeps playing into the other mode's screen.
int menu_screen_music_kept(const MENU_SCREEN* s, int other_mode);
// The music entry that a screen built otherwise plays (-1 none), for the same-entry rule.
void menu_screen_set_music_of(int mode, int (*music)());
