#pragma once
// What every screen shares: the mode ids, the texture slots the screens share, the services the screens
// reach (mode manager, worker 0, frame delta, window size), the wait indicator, the pointer fade, the help
// caption and the number, part and slider drawing helpers.
#include <cstdint>

#include "Classes/component/config_tables.h"
#include "engine/base/hit_area.h"
#include "engine/base/tween.h"

struct CMODE_MANAGER;
struct CWORKER_THREAD;

enum MODE_ID : int {
    MODE_BOOT = 0,
    MODE_TITLE = 1,
    MODE_GAME = 2,
    MODE_SAVELOAD = 3,
    MODE_OPTIONS = 4,
    MODE_GALLERY = 5,
    MODE_MUSIC = 6,
    MODE_SCENE = 7,
    MODE_EXTRAS = 9,
    MODE_MSGLOG = 10,
    MODE_NAME_ENTRY = 12,
    MODE_CHAPTER = 13,
    MODE_MAP = 14,
    MODE_MANUAL = 15,
    MODE_BACKUP = 17,
    MODE_STATUS = 18,
};

// Texture slots the screens share (the facade's numbering).
enum SCREEN_SLOT : int {
    SLOT_WAIT_PICTURE = 6,
    SLOT_HIDDEN_WINDOW_PICTURE = 11,  // shown while the message window is hidden in picture form
    SLOT_MUSIC_BANNER = 12,
    SLOT_TEXT_FIELD_FIRST = 14,       // 14 + 2i and 15 + 2i: text entry field i
    SLOT_HELP_TEXT = 21,
    SLOT_AUTO_INDICATOR = 28,
    SLOT_SKIP_INDICATOR = 29,
    SLOT_WAIT_STRIP = 31,             // interface entry 0
    SLOT_UI_ENTRY1 = 32,
    SLOT_MENU_BAR = 33,
    SLOT_SYSTEM_FIRST = 34,           // 34-56: interface entries 3-25
    SLOT_CAPTION_BACK = 34,
    SLOT_FLOATING_HANDLE = 36,
    SLOT_MENU_MASK = 37,
    SLOT_SYSTEM_LAST = 56,
    SLOT_DIALOG_FIRST = 550,          // 550-569: message dialog lines
    SLOT_DIALOG_LAST = 569,
    SLOT_SCREEN_FIRST = 600,          // the current screen's own pictures; 600 its background
    SLOT_CAPTURE = 998,
};

struct SCREEN_LINKS {
    CMODE_MANAGER* modes;
    CWORKER_THREAD* worker0;
    float (*frame_delta)();
    void (*window_size)(int* w, int* h);
    uint32_t (*now_ms)();  // timeGetTime
    int (*idle_after_resume)();  // 1 once the window has been active for 500 ms
};
SCREEN_LINKS* screen_links();

int screen_mode_phase();
void screen_set_phase(int phase);
// 1 when the mode has a registered screen (its actions do nothing while it has none).
int screen_registered(int mode);
void screen_quit(int code);
float screen_delta();
void screen_window_size(int* w, int* h);
uint32_t screen_now_ms();
// Whether the screens take input: not in the first 500 ms after the player returns to the window (1 unbound).
int screen_idle_after_resume();
// Phase 0 of a screen: polls its loader job on worker 0. 2 still running (the wait indicator moves on),
// 1 failed (quit code 1 is set), 0 done or no worker.
int screen_poll_loader();

// ---- wait indicator ----
struct WAIT_ICON {
    int32_t delay_ms;
    uint32_t start, now;
    int32_t blink_state;
    int32_t frame;
    float accumulator;  // frame units
    TWEEN picture;      // alpha of the wait picture (slot 6)
    TWEEN blink;        // alpha of the blinking strip
};
void wait_icon_init();
void wait_icon_start(int delay_ms);
void wait_icon_update();
void wait_icon_draw();
const WAIT_ICON* wait_icon_state();

// ---- pointer fade: 100 while the mouse and keyboard are in use, 0 while the pad is ----
struct POINTER_FADE {
    TWEEN value;
};
POINTER_FADE* pointer_fade_global();
void pointer_fade_reset(POINTER_FADE* h);
void pointer_fade_update(POINTER_FADE* h, float delta);
void pointer_fade_retarget(POINTER_FADE* h);
// The alpha level a pointer-only item of alpha level `alpha` gets: value × (alpha + 255) / 100 − 255.
int pointer_fade_alpha(POINTER_FADE* h, int alpha);
void pointer_fade_draw_item(POINTER_FADE* h, int target, int slot, int item, int alpha);
void pointer_fade_draw_item_part(POINTER_FADE* h, int target, int slot, int item, int alpha, int dy, int flags);

// ---- help caption ----
struct HELP_CAPTION {
    int32_t allocated;  // slot 21 exists
    int32_t shown;
    int32_t id, sub_id;  // -1 none
    int32_t x, y;        // placed position
    TWEEN slide, fade;
    int32_t motion;      // 0 still, 1 showing, 2 hiding
    int32_t watched;     // 0 slide, 1 fade: the tween whose end finishes the motion
};
const HELP_CAPTION* help_state();
void help_init();
int help_any_enabled();
int help_active();
const HELP_SETTINGS* help_settings();
void help_reset(int x, int y);
void help_start_show(int id, int sub_id);
// Shows a text (code-page text of the message table) unless the same id and sub-id are shown already.
void help_show(int id, const char* text, int sub_id);
// Shows the non-empty columns 0-3 of a message-table row as lines.
void help_show_lines(int id, int row, int sub_id);
void help_hide();
void help_hide_now();
void help_update(float delta);
void help_draw();

// ---- drawing helpers (alpha blend at depth -32000) ----
// Draws a value 0-100 with a ten-digit strip at the item's first picture rectangle plus (dx, dy);
// placement 0 or 2. Returns the digits drawn.
int ui_draw_number(int target, int digit_slot, int sign_slot, int item, int placement, int value, int dx, int dy);
int ui_draw_number_at(int target, int digit_slot, int sign_slot, int x, int y, int placement, int value);
void ui_draw_part(int target, int slot, int item, int16_t sx, int16_t sy, int16_t w, int16_t h, int alpha);
// Per-item pictures of a layout: a normal and a hover source rectangle.
struct UI_ITEM_PICTURE {
    HIT_SOURCE_RECT normal, hover;
};
static_assert(sizeof(UI_ITEM_PICTURE) == 16);
// A horizontal slider: the track in its normal look, the knob in its hover look while hovered or dragged.
void ui_draw_button(int target, int slot, const UI_ITEM_PICTURE* pictures, int hovered, const CSLIDER* slider,
                    int track, int knob, int alpha);
