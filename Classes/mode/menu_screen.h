#pragma once
// The screen skeleton and the common menu screen built on the same idea.
//
// A screen is three things: its configuration table (the cfg_get_* record it reads its layout from), its
// state (one `g` record in its file) and its steps (a SCREEN record). The mode manager calls the screen's
// Init, Main and Exit; they hand the SCREEN record to screen_enter, screen_frame and screen_leave. Phases
// are the screen's own named values; the SCREEN_PHASE table says which steps run in each.
//
// A frame runs, in this order:
//   1. the frame's delta moves the pointer fade on (not on a bare screen), then the begin step runs;
//   2. the current phase's poll step (loader jobs, an open dialog); SCREEN_FRAME_DONE ends the frame there;
//   3. the devices: hover and the pad, and in the input phase, once the window may take input, the help and
//      input steps (the read_input step, by default help first); a phase that reads the devices itself (a
//      dialog's) skips this (the phase the frame began in, or with input_after_poll the one the poll left);
//   4. the update step (the screen's own tweens, every phase);
//   5. the advance step of the phase the frame is now in (or, with advance_start_phase, the one it began in)
//      (fades; a fade-out that ends switches the mode and returns SCREEN_FRAME_DONE, which ends the frame
//      before drawing);
//   6. gx_begin_frame, the draw step, gx_reset_viewport.
// The shell presents what the draw step drew once the mode's frame has returned (docs/architecture.md).
#include <cstdint>

#include "Classes/component/config_tables.h"
#include "Classes/component/game_input.h"
#include "engine/base/hit_area.h"
#include "engine/base/tween.h"
#include "engine/base/worker_thread.h"

enum { SCREEN_FRAME_GO_ON = 0, SCREEN_FRAME_DONE = 1 };
// The value of a SCREEN_PHASE entry whose steps run in every phase that the table does not name.
constexpr int SCREEN_OTHER_PHASES = -0x7fffffff - 1;

struct SCREEN;
struct SCREEN_PHASE {
    int value;                               // the phase's number (the screen's named constant)
    int (*poll)(SCREEN* s, float delta);     // before input, or null
    int (*advance)(SCREEN* s, float delta);  // after input and update, or null
    int own_input;                           // 1: the phase reads the devices itself (no hover, no input step)
};

struct SCREEN {
    int mode;  // the screen's own mode id
    // From the configuration table: the items and where the help caption stands.
    HIT_AREA* items;
    const ALIGN_CODE* align;
    int item_count;
    int32_t* placed;  // items-placed word: items are placed once per run
    int help_x, help_y;
    // Steps; any may be null.
    const SCREEN_PHASE* phases;
    int phase_count;
    int load_phase;     // the phase screen_enter starts in, with the load job running on worker 0
    int input_phase;    // the phase in which the help and input steps run
    int (*load)(void*);
    void (*enter)(SCREEN* s);  // the screen's own state, after the items and the shared helpers are reset
    void (*help)(int item);
    void (*input)(int item);
    int (*read_input)(SCREEN* s);  // reads the devices and returns what `hovered` keeps; null: screen_read_input
    void (*update)(SCREEN* s, float delta);
    void (*draw)(SCREEN* s, float delta, int phase);
    void (*leave)(SCREEN* s);
    TWEEN_SEQUENCE* fade;  // the screen's fade in and out, for screen_advance_fade_out
    int target;            // where screen_advance_fade_out switches when the script did not call the screen
    void* owner;           // the record that holds this one, for steps that several screens share
    // Kept by the skeleton.
    int hovered;  // what read_input kept the last frame that read the devices
    // 1: the phase the poll step left decides whether the devices are read (a dialog or job that ends in its
    // poll hands the devices back that same frame); 0: the phase the frame began in decides.
    int input_after_poll;
    // First every frame, after the pointer fade and before the poll (a watch over the whole screen), or null;
    // SCREEN_FRAME_DONE ends the frame there.
    int (*begin)(SCREEN* s, float delta);
    // 1: the advance step is the one of the phase the frame began in, so a phase that the poll or the input
    // entered takes its first step in the next frame; 0: the phase the frame is now in.
    int advance_start_phase;
    // 1: a screen that runs before the configuration is read (the boot screen): screen_enter installs its
    // items, resets the input and runs the enter step, which sets the phase and starts the wait indicator
    // itself; no help caption, and the frame leaves the pointer fade alone.
    int bare;
};

// Takes the items and the help caption's place from a screen's configuration table.
template <class TABLE>
void screen_take_layout(SCREEN* s, TABLE* table)
{
    s->items = table->items;
    s->align = table->align;
    s->placed = &table->items_placed;
    s->help_x = table->help_x;
    s->help_y = table->help_y;
}
// Installs the items, resets the input, help and pointer fade, runs the enter step, then starts the load job
// in the load phase (a job that cannot start ends the program with quit code 1).
void screen_enter(SCREEN* s);
void screen_frame(SCREEN* s);
void screen_leave(SCREEN* s);
// Steps the screens share.
// Reads the devices with help before input and keeps the chosen item (the pointer's or the pad's) as hovered.
int screen_read_input(SCREEN* s);
// Reads them with input before help and keeps the item under the pointer as hovered.
int screen_read_input_pointer(SCREEN* s);
// A loading phase's poll: the wait indicator moves while worker 0's job runs; a failed job ends the program
// and the frame; a finished one runs `done`, which returns 0, or anything else to end them the same way.
int screen_poll_load(int (*done)());
// Advances a fade: 1 once it has ended.
int screen_fade_ended(TWEEN_SEQUENCE* fade, float delta);
// The input phase's advance: the help caption moves.
int screen_advance_help(SCREEN* s, float delta);
// A dialog phase's poll: the open dialog moves; once it is answered it is closed, the screen goes back to
// `return_phase` and 1 comes back with the dialog's id and answer (else 0).
int screen_dialog_answered(float delta, int return_phase, int* id, int* answer);
// A screen that ends: back into the game screen when the script called it, else a switch to `target`.
void screen_return(int mode, int target);
// The fade-out phase's advance: once the screen's fade has ended the screen returns (screen_return to its
// target) and the frame ends.
int screen_advance_fade_out(SCREEN* s, float delta);

// ---- the common menu screen ----
// Its frame runs on the skeleton with steps of its own that call the callbacks below. Phases: 0 loading (the
// screen's loader job on worker 0, the wait indicator), 1 fading in, 2 input, 3 fading out, then the switch
// request; phases above 3 belong to the screen. The screen gives its layout and callbacks; the background
// music runs on across a switch when the screen on the other side names the same entry, and two screens
// that share their background keep slot 600 on screen through the switch. A screen whose phases are not the
// menu's (the backup screen's jobs and dialogs) sets its own table and steps in `frame` after
// menu_screen_init and keeps the menu's loading, music, fade, drawing looks and exit.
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
    int hovered;  // the item under the pointer, as the input callback sees it
    SCREEN frame;  // the skeleton that runs menu_screen_main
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

// ---- screens called over the game (added with the message log) ----
// The game screen's help caption and wait indicator run on under a screen that the script calls over it, so
// entering such a screen leaves them alone: it installs the items (placed once; a null `align` places them
// without alignment codes), resets the input and the pointer fade, runs the enter step and sets the load
// phase. It starts no load job.
void screen_enter_over_game(SCREEN* s);

// ---- the held frame: a frame whose step keeps the phase its input was read in ----
// The game screen's input can change the phase (the player hides the window, a fade-out starts, a dialog
// opens) while the rest of the frame still belongs to the phase the input was read in, and it moves no
// pointer fade. Its frame runs, in this order:
//   1. the poll step of the phase the frame begins in; SCREEN_FRAME_DONE ends the frame;
//   2. with the phase the poll left (a dialog answered there goes back to its phase): the devices through
//      read_input, unless that phase reads them itself (then nothing is hovered);
//   3. the update step;
//   4. the advance step of that same phase: SCREEN_FRAME_DONE ends the frame before drawing;
//      SCREEN_FRAME_AGAIN runs the frame again from step 1 (a phase that starts at once, as the call of a
//      script label at the end of a fade-out);
//   5. gx_begin_frame, the draw step, gx_reset_viewport.
enum { SCREEN_FRAME_AGAIN = 2 };
void screen_frame_held(SCREEN* s);
