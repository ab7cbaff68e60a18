#pragma once
// The game's input vocabulary over the devices: bindings of the 34 keys and the mouse to eight logical
// actions with repeat timings, decide/cancel/menu/page/direction tests, the device mode (1 mouse and
// keyboard, 2 pad), keyboard and pad navigation over the hit list, the full-screen toggle key, the idle
// timer, drag slots, and the geometry that centres design-sized screens in the logical screen.
#include <cstdint>
#include <vector>

#include "Classes/component/config_tables.h"
#include "engine/base/hit_area.h"
#include "engine/base/input.h"

struct CMODE_MANAGER;

// Logical actions.
constexpr int ACTION_DECIDE = 1, ACTION_CANCEL = 2, ACTION_PAGE_NEXT = 3, ACTION_PAGE_PREV = 4, ACTION_UP = 5,
              ACTION_DOWN = 6, ACTION_LEFT = 7, ACTION_RIGHT = 8;
constexpr int GAME_KEY_COUNT = 34;
constexpr int DEVICE_MODE_NONE = 0, DEVICE_MODE_MOUSE = 1, DEVICE_MODE_PAD = 2;
// Special neighbour and selection values.
constexpr int NAV_LEAVE_A = 1000, NAV_LEAVE_B = 1001, NAV_LAST = 1002;

// DirectInput key number of each logical key 0-33.
extern const uint8_t GAME_KEY_SCAN_CODES[GAME_KEY_COUNT];

// What this layer asks of the screens and the shell. Any of them may be null (then nothing happens / 0).
struct GAME_INPUT_HOOKS {
    CMODE_MANAGER* modes;                                   // current mode, device events
    int (*sysmenu_is_enabled)();
    void (*sysmenu_click)(int item, CHIT_AREA_LIST* list, int by_key);
    void (*pointer_fade_retarget)();
    int (*switch_window_mode)(int mode);                    // 0 on success
    void (*options_refresh)();
    int (*is_settled_choice)(int item);                     // an in-text choice whose state is 1
    int (*layout_variant)(int mode);                        // music room and scene list variant (0-1)
};
void game_input_set_hooks(const GAME_INPUT_HOOKS* hooks);
const GAME_INPUT_HOOKS* game_input_get_hooks();

// ---- geometry ----

void layout_init_from_config();
// Sets the sizes directly (tests and tools).
void layout_set_sizes(int logical_w, int logical_h, int design_w, int design_h);
void layout_get_window_size(int* w, int* h);
void layout_get_window_size2(int* w, int* h);
void layout_get_design_size(int* w, int* h);
void layout_get_centring_offset(int* x, int* y);
void layout_get_centring_offset2(int* x, int* y);
void layout_get_negative_centring(int* x, int* y);
void layout_zero4(int* a, int* b, int* c, int* d);
void layout_apply_alignment(int* x, int* y, const ALIGN_CODE* code);
void layout_place_item(int hit_index, const ALIGN_CODE* code);
void layout_set_viewport(int mode);
void pointer_to_design(int wx, int wy, int* x, int* y);
void pointer_get_pos(int* x, int* y, int mode);
void pointer_set_pos(int x, int y, int mode);

// ---- devices and tests ----

void game_input_clear();
// Creates the devices for the window. 0, or 1 with the exit text set (message 11).
int game_input_init(platform::WINDOW* window);
void game_input_term();
// Hands the display's letterbox offset and scale to the hit list (at start-up and after mode changes).
void game_input_update_transform();
CINPUT* game_input_devices();
CINPUT_XINPUT* game_input_pads();  // null without pads
// Rebinds the keys, actions and default repeat timings.
void game_input_bind_defaults();
void game_input_repeat_fast();

int game_input_frame_update(int v);
void game_input_pad_update(int v);
void game_input_frame_reset();

int game_input_pad_button(int b);
int game_input_decide_pressed(int with_pad = 1);
int game_input_decide_held();
int game_input_any_decide();
int game_input_cancel_pressed(int with_pad);
int game_input_menu_pressed();
int game_input_alt_down();
int game_input_shift_down();
int game_input_key_pressed(int key);
int game_input_key_held(int key);
int game_input_key_released(int key);
int game_input_mouse_left_test();
int game_input_mouse_left_up();
int game_input_mouse_right_test();
int game_input_mouse_left_release();
int game_input_mouse_left_released();  // released this frame
int pointer_button_down();
int game_input_page_key(int with_repeat);
int game_input_page_dir();
int game_input_page_latch1();
int game_input_page_latch2();
int game_input_page_latch1_peek();
int game_input_page_latch2_peek();
int game_input_direction(int numeric);
int game_input_pad_action();
int game_input_pad_updown();
int game_input_menu_action();
int game_input_mouse_usable();
int game_input_mouse_word();
int game_input_analog_trigger();
int app_query_platform_flag();
int game_input_idle_state();
int game_input_device_mode();
int game_input_nav_enabled();

int game_input_select_item(CHIT_AREA_LIST* list, int i);
int game_input_select_first(CHIT_AREA_LIST* list);
void game_input_navigate(int current);
// The entry that holds the keyboard and pad focus: the hovered one, else the one the keys or the pad moved to
// last while the pointer still rests on it, even when it has become disabled since (a choice that is now the
// chosen one). Screens draw it focused, and the next move by keys or pad starts from it. -1 when none.
int game_input_focus(int hovered);
void game_input_fullscreen_toggle();

// ---- cursor files ----

// One picture of a cursor: BGRA pixels, size and hot spot.
struct CURSOR_PICTURE {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
};
// A decoded cursor file: one picture for a .cur file; for an animated .ani file (RIFF "ACON": "anih",
// optional "rate" and "seq " chunks, "icon" frames in a "fram" list) its frames, the frame of each step
// and each step's duration in ms (the file counts 1/60 s).
struct CURSOR_FILE {
    std::vector<CURSOR_PICTURE> frames;
    std::vector<int32_t> sequence;
    std::vector<uint32_t> step_ms;
};
// Decodes a .cur or .ani file held in memory; 0, or 1 when the bytes are no usable cursor.
int game_cursor_read(const uint8_t* file, size_t size, CURSOR_FILE* out);
// Decodes a .cur file: BGRA pixels (free with free()), size and hot spot. 0, or 1 when it is no cursor.
int game_cursor_decode(const char16_t* path, uint32_t** pixels, int* w, int* h, int* hot_x, int* hot_y);
// The custom cursor's decoder: the system cursors of a .cur or .ani file; 0, or 1 on failure.
int game_cursor_from_file(const char16_t* path, CURSOR_FRAMES* out);

// ---- drag slots ----

struct DRAG_AREA {
    int32_t enabled;
    int32_t offset_x, offset_y;
    int32_t spare;
    int16_t width, height;
};
static_assert(sizeof(DRAG_AREA) == 20);

struct DRAG_SLOT {
    int32_t dragging;
    int32_t start_x, start_y;  // -32000 none
    uint32_t press_time;
    int32_t long_press;
    DRAG_AREA* area;
    int32_t clamp_mode;  // 0 symmetric limits, 1 content clamp
};

constexpr int DRAG_SLOTS = 2;

void drag_slot_reset(int s);
void drag_slot_bind(int s, DRAG_AREA* area, int clamp_mode);
void drag_area_init(DRAG_AREA* area);
int drag_track(int s, int hit_index, int x, int y, int reset_offsets);
void drag_apply(int s, int x, int y);
int drag_get_offsets(int s, int* x, int* y, int raw);
int drag_is_active(int s);
int drag_get_long_press(int s);
void drag_set_long_press(int s, int v);
int clamp_symmetric(const DRAG_AREA* area, int v);
