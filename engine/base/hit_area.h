#pragma once
// CHIT_AREA_LIST: the clickable rectangles of the current screen (the screen owns the HIT_AREA array), the
// hovered entry, the window-to-logical transform of the letterbox, and keyboard/pad navigation that moves
// the pointer onto the chosen entry. CSLIDER: a slider made of a track entry and a knob entry.
// CMOUSE_CURSOR: the custom cursor and the cursor's visibility. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/input.h"

struct HIT_RECT {
    int32_t x, y, w, h;
};

struct HIT_SOURCE_RECT {
    int16_t x, y, w, h;
};

constexpr int HIT_NEIGHBOUR_UP = 0, HIT_NEIGHBOUR_DOWN = 1, HIT_NEIGHBOUR_LEFT = 2, HIT_NEIGHBOUR_RIGHT = 3;

// One entry as the screens' configuration tables store it (156 bytes, little-endian).
struct HIT_AREA {
    int32_t x, y, w, h;        // logical pixels
    int32_t enabled;           // disabled entries are never hovered, hit or navigated to
    int32_t state;             // kept for the screen
    int32_t skip;              // nonzero: left out of navigation
    int32_t group;             // navigation group key
    int32_t warp_mode;         // 0 centre + warp offset, 1 origin + warp offset
    int32_t warp_x, warp_y;
    int32_t cursor_flag;       // 0: the hover cursor over this entry; nonzero: the normal cursor
    uint32_t user_data[2];     // a pointer in memory (hit_set_user_data); the stored 8 bytes mean nothing
    int32_t link_id;           // 0 none; entries of one group with the same id are partners
    int32_t visible;
    HIT_RECT rect_a;           // first picture rectangle: where the entry is drawn
    int32_t reserved80;
    HIT_SOURCE_RECT looks[4];  // source rectangles: normal, hover, third look, third look hovered
    HIT_RECT rect_b;           // second picture rectangle: the design-coordinate rectangle
    int32_t neighbour[4];      // up, down, left, right: entry index, -1 none, 1000/1001 leave, 1002 last
    int16_t user_word[2];
    int32_t reserved152;
};
static_assert(sizeof(HIT_AREA) == 156);
static_assert(offsetof(HIT_AREA, enabled) == 16 && offsetof(HIT_AREA, group) == 28);
static_assert(offsetof(HIT_AREA, cursor_flag) == 44 && offsetof(HIT_AREA, user_data) == 48);
static_assert(offsetof(HIT_AREA, link_id) == 56 && offsetof(HIT_AREA, visible) == 60);
static_assert(offsetof(HIT_AREA, rect_a) == 64 && offsetof(HIT_AREA, looks) == 84);
static_assert(offsetof(HIT_AREA, rect_b) == 116 && offsetof(HIT_AREA, neighbour) == 132);
static_assert(offsetof(HIT_AREA, user_word) == 148);

struct CHIT_AREA_LIST {
    HIT_AREA* entries;
    int32_t count;
    int32_t previous, last, current;  // hovered indices, -1 none
    int32_t mouse_x, mouse_y;         // last mouse position, window coordinates
    platform::WINDOW* window;
    platform::CURSOR* const* normal_cursor;  // null: the list never sets the cursor
    platform::CURSOR* const* hover_cursor;
    int32_t selection;
    int32_t mode_word;
};

// The game's one list.
CHIT_AREA_LIST* hit_list_global();

void hit_init(CHIT_AREA_LIST* l, platform::WINDOW* window, platform::CURSOR* const* normal,
              platform::CURSOR* const* hover);
// The global letterbox transform.
void hit_set_offset(int x, int y);
void hit_set_scale(float x, float y);
void hit_window_to_logical(int wx, int wy, int* lx, int* ly);
void hit_logical_to_window(int lx, int ly, int* wx, int* wy);

void hit_set_entries(CHIT_AREA_LIST* l, HIT_AREA* entries, int count);
void hit_reset_hover(CHIT_AREA_LIST* l);
int hit_update_hover(CHIT_AREA_LIST* l, int mouse_x, int mouse_y);
int hit_test_entry(const CHIT_AREA_LIST* l, int index, int wx, int wy);
int hit_is_new_in_range(const CHIT_AREA_LIST* l, int index, int low, int high);
void hit_get_mouse_logical(const CHIT_AREA_LIST* l, int* x, int* y);

int hit_get_previous(const CHIT_AREA_LIST* l);
int hit_get_last(const CHIT_AREA_LIST* l);
int hit_get_current(const CHIT_AREA_LIST* l);
int hit_get_count(const CHIT_AREA_LIST* l);
int hit_get_selection(const CHIT_AREA_LIST* l);
int hit_get_mode_word(const CHIT_AREA_LIST* l);
void hit_set_current(CHIT_AREA_LIST* l, int v);
void hit_set_selection(CHIT_AREA_LIST* l, int v);
void hit_set_mode_word(CHIT_AREA_LIST* l, int v);

// Entry accessors; an index outside 0..count-1 reads 0 (or an empty rectangle) and writes nothing.
void hit_get_rect(const CHIT_AREA_LIST* l, int index, HIT_RECT* out);
void hit_set_rect(CHIT_AREA_LIST* l, int index, const HIT_RECT* r);
void hit_get_rect_a(const CHIT_AREA_LIST* l, int index, HIT_RECT* out);
void hit_set_rect_a(CHIT_AREA_LIST* l, int index, const HIT_RECT* r);
void hit_get_rect_b(const CHIT_AREA_LIST* l, int index, HIT_RECT* out);
void hit_set_rect_b(CHIT_AREA_LIST* l, int index, const HIT_RECT* r);
int hit_is_enabled(const CHIT_AREA_LIST* l, int index);
void hit_set_enabled(CHIT_AREA_LIST* l, int index, int v);
void hit_set_all_enabled(CHIT_AREA_LIST* l, int v);
int hit_get_entry_state(const CHIT_AREA_LIST* l, int index);
void hit_set_entry_state(CHIT_AREA_LIST* l, int index, int v);
void hit_set_all_entry_state(CHIT_AREA_LIST* l, int v);
void hit_set_entry_enabled_state(CHIT_AREA_LIST* l, int index, int v);
int hit_get_group_key(const CHIT_AREA_LIST* l, int index);
void* hit_get_user_data(const CHIT_AREA_LIST* l, int index);
void hit_set_user_data(CHIT_AREA_LIST* l, int index, void* data);
// The entry record itself, null outside.
HIT_AREA* hit_entry(const CHIT_AREA_LIST* l, int index);

void hit_warp_to_entry(const CHIT_AREA_LIST* l, int index);
void hit_warp_to_point(const CHIT_AREA_LIST* l, int lx, int ly);
int hit_navigate_next(const CHIT_AREA_LIST* l, int group, int current, int visibility);
int hit_navigate_next_from(const CHIT_AREA_LIST* l, int group, int start, int warp);
int hit_navigate_prev(const CHIT_AREA_LIST* l, int group, int start, int warp);
int hit_find_paired(const CHIT_AREA_LIST* l, int index);

// ---- slider ----

struct CSLIDER {
    CHIT_AREA_LIST* list;
    int32_t track, knob;
    int32_t orientation;  // 0 horizontal, 1 vertical
    int32_t dragging;
    int32_t grab_x, grab_y;
};

void slider_construct(CSLIDER* s);
int slider_init(CSLIDER* s, CHIT_AREA_LIST* list, int track, int knob, int orientation, int value);
void slider_set_drag(CSLIDER* s, int flag);
void slider_update_drag(CSLIDER* s, int* percent);
int slider_knob_x(const CSLIDER* s);
int slider_knob_y(const CSLIDER* s);
int slider_get_value(const CSLIDER* s);
float slider_get_value_f(const CSLIDER* s);
int slider_mouse_percent(const CSLIDER* s);
void slider_set_value_x(CSLIDER* s, int value);
void slider_set_value_y(CSLIDER* s, int value);

// ---- cursor ----

// A loaded custom cursor: its pictures as system cursors and, for an animated cursor, the order in which
// they show and how long each step lasts.
struct CURSOR_FRAMES {
    std::vector<platform::CURSOR*> frames;
    std::vector<int32_t> sequence;   // frame index of each step
    std::vector<uint32_t> step_ms;   // duration of each step (at least 1 ms)
};

struct CMOUSE_CURSOR {
    int32_t shown;
    platform::CURSOR* custom;      // the picture shown now
    CURSOR_FRAMES* animation;      // owned; null for a still cursor
    uint32_t animation_start;      // clock_ms when the animation began
    int32_t step;                  // the step shown now
};

// Turns a cursor file (.cur, or an animated .ani) into system cursors: 0 with at least one frame and a
// valid sequence, 1 when the file cannot be used. Installed by the layer that has the picture codecs.
using CURSOR_FILE_DECODER = int (*)(const char16_t* path, CURSOR_FRAMES* out);

CMOUSE_CURSOR* cursor_global();
void cursor_set_file_decoder(CURSOR_FILE_DECODER decoder);
void cursor_construct(CMOUSE_CURSOR* c);
int cursor_load_file(CMOUSE_CURSOR* c, void* module, const char16_t* path);
int cursor_load_resource(CMOUSE_CURSOR* c, void* module, const char16_t* name);
int cursor_on_setcursor(CMOUSE_CURSOR* c);
// Once per frame: an animated cursor shows the picture of the step that the time since it was loaded
// falls in (the sequence repeats).
void cursor_animate(CMOUSE_CURSOR* c, uint32_t now_ms);
int cursor_show(CMOUSE_CURSOR* c, int flag);
void cursor_drop_custom(CMOUSE_CURSOR* c);
void cursor_shutdown(CMOUSE_CURSOR* c);
