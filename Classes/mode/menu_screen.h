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
    void (*update)(float delta);          // every frame once loaded (phases 1 and up), before drawing
    void (*switching)(int target);        // the fade-out has ended: just before the switch request
    int keep_previous;                    // handed to the switch request at the end of the fade-out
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
// The frame's drawing after gx_begin_frame: loading shows the kept background (or black) and the wait
// indicator; fading draws the screen at the fade level (its alpha with a shared background, else under the
// black layer); input adds the help caption; plain draws the screen alone. The dialog comes last.
enum { MENU_DRAW_LOADING = 0, MENU_DRAW_FADING = 1, MENU_DRAW_INPUT = 2, MENU_DRAW_PLAIN = 3 };
void menu_screen_draw(MENU_SCREEN* s, int look);
// Starts the leave towards target: system sound `sound` (1 decide, 2 back, 0 none), music fade when the
// target does not keep it, fade-out.
void menu_screen_leave(MENU_SCREEN* s, int target, int sound = 1);
// The same without the sound, fading out in the given phase (screens whose fade-out is not phase 3).
void menu_screen_leave_to(MENU_SCREEN* s, int target, int fade_phase);
// The end of loading: the screen's start step, its music, the shared-background flag, fade-in, phase 1.
void menu_screen_start(MENU_SCREEN* s);
// 1 when the screen's music keeps playing into the other mode's screen.
int menu_screen_music_kept(const MENU_SCREEN* s, int other_mode);
// The music entry that a screen built otherwise plays (-1 none), for the same-entry rule.
void menu_screen_set_music_of(int mode, int (*music)());
