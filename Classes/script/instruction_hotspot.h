#pragma once
// Hotspots: the script's 64 clickable regions of the game screen (rectangles or graphic objects) with
// actions for activation, entering and leaving, kept in the game save. Hotspot i is entry i of the game
// screen's hit list; entries below the message window's choice count belong to its choices. Also the
// cursor, hotspot scroll area and window-state instructions.
#include <cstddef>
#include <cstdint>

#include "Classes/script/instruction_handlers.h"

struct DRAG_AREA;
struct CSCRIPT_VM;

constexpr int HOTSPOT_COUNT = 64;

// Action of one event: 0 none, 1 jump, 2 call, 3 spawn.
struct HOT_ACTION {
    uint8_t kind;
    uint8_t thread_id;   // spawn: extra byte of the request
    int16_t entry;       // spawn: id of the new thread
    int32_t value;       // jump and call: address; spawn: script index
    uint8_t priority;    // spawn
    uint8_t bound;       // 1: acts on `thread`, 0: on the focus thread
    uint8_t thread;
    uint8_t unused;
};
static_assert(sizeof(HOT_ACTION) == 12);
static_assert(offsetof(HOT_ACTION, entry) == 2 && offsetof(HOT_ACTION, value) == 4 &&
              offsetof(HOT_ACTION, priority) == 8);

constexpr uint8_t HOT_TYPE_RECT = 1;
constexpr uint8_t HOT_TYPE_OBJECT = 2;
constexpr uint8_t HOT_DETACHED = 1;
constexpr uint8_t HOT_ENTER_ONCE = 2;
constexpr uint8_t HOT_CANCEL = 4;
constexpr int HOT_EVENT_ACTIVATE = 0, HOT_EVENT_ENTER = 1, HOT_EVENT_LEAVE = 2;

struct HOTSPOT {
    int32_t state;  // 0 usable, 1 disabled, 2 used by the message window's choices
    int16_t x, y, width, height;
    int32_t object;
    int32_t pixel_test;
    uint8_t type;
    uint8_t options;
    int16_t sound;
    HOT_ACTION actions[3];
};
static_assert(sizeof(HOTSPOT) == 60);
static_assert(offsetof(HOTSPOT, object) == 12 && offsetof(HOTSPOT, type) == 20 && offsetof(HOTSPOT, sound) == 22 &&
              offsetof(HOTSPOT, actions) == 24);

GAME_HANDLER(op_hot_state);
GAME_HANDLER(op_hot_define);
GAME_HANDLER(op_hot_on);
GAME_HANDLER(op_hot_on_event);
GAME_HANDLER(op_hot_current);
GAME_HANDLER(op_hot_sound);
GAME_HANDLER(op_cursor_load);
GAME_HANDLER(op_cursor_reset);
GAME_HANDLER(op_hot_scroll_area);
GAME_HANDLER(op_ui_state);
GAME_HANDLER(op_sys_frame_flag);

// The record of hotspot i (0-63) in the game save; null outside.
HOTSPOT* hot_get(int i);
// The hotspot scroll area of the game save.
DRAG_AREA* hot_scroll_area();

// Services of the game screen; unbound entries fall back as noted.
struct HOTSPOT_LINKS {
    void (*set_window_state)(int store_only, int state);  // unbound: nothing
    int (*message_input_allowed)();                       // unbound: the game record's window-state word is 0
    CSCRIPT_VM* (*machine)();                             // unbound: the game's script machine
};
HOTSPOT_LINKS* hotspot_links();

// Game-screen operations.
int hot_hit_test(int x, int y, int hover);
void hot_register_rect(int i, int dx, int dy);
void hot_register_all(int dx, int dy);
void hot_update_rects();
void hot_update_hover(int hover);
void hot_activate(int i);
int hot_activate_cancel();
int hot_any_enabled();
int hot_bound_to(int object);
void hot_reset_hover();
// Fires event `event` of hotspot i: resets or sets the last entered hotspot, plays the enter sound and
// posts the action to the machine (the game's script machine).
void hot_fire(int i, int event);
