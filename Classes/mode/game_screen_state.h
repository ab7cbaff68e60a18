#pragma once
// The game screen's state: one record shared by its files (game_screen*.cpp, script_mode_change.cpp).
#include <cstdint>

#include "Classes/component/c_gobj.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/script/message_window.h"
#include "engine/base/tween.h"

// The scene a label jump interrupts: planes, the objects' records and the name plate, put back when the
// label's script has returned.
struct GAME_SAVED_SCENE {
    int valid;
    int32_t plane_word;
    TWEEN planes[GOBJ_PLANES][GOBJ_PLANE_VALUES];
    TWEEN scroll[2][2];
    int32_t scroll_selection;
    int32_t fill[4], fill_previous[4];
    GRAPHIC_OBJECT_BANK objects[GOBJ_COUNT];
    MSGWIN_NAME_PLATE name;
};

// The input's latches between frames.
struct GAME_SCREEN_INPUT {
    int click_consumed;
    int held_latch;
    int swipe;
    int drag_click_void;  // a drag of the scroll area ran this frame: no click
    int deferred = -1;    // action stored while an instruction's load runs, -1 none
    int loading;          // this frame's load state
    // Swipe tracking of the left button: press time and where it began (window pixels).
    int press_active;
    uint32_t press_time;
    int press_x, press_y;
};

struct GAME_SCREEN_STATE {
    SCREEN screen;          // the steps of its frame
    int start_kind;         // what the next Init loads: 0-6 (see game_on_script_end)
    int auto_advance;       // pages advance in auto mode until input reaches the screen
    int loaded;             // a save was just loaded: its state is applied instead of loading a script entry
    int next_mode;          // the switch at the end of the fade-out, -1 none
    int label;              // script label of a pending label jump, -1 none
    int load_kind;          // re-initialisation at the end of the fade-out: 1 quick load, 2 log jump
    int jump_entry;         // log entry of a pending log jump, -1 none
    int skip_fade;
    int pushed;             // a screen was pushed by the script during this frame's step
    int interrupt;          // the next step runs with the interrupt flag (a dismissed hidden window)
    int picture_form;       // the player hid the window in picture form
    int from_extras;        // the run was started from the extras menu
    int phase_before_dialog;  // the phase the game goes back to when its dialog has been answered
    int call_argument;      // what the next screen pushed by the script reads
    int loading;            // this frame's background loads hold the script
    TWEEN_SEQUENCE fade[3];  // the screen fade, the player advanced with the layers, the indicators' blink
    GAME_SAVED_SCENE scene;
    GAME_SCREEN_INPUT in;
};

extern GAME_SCREEN_STATE g_game;
