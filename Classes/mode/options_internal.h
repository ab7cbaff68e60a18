#pragma once
// State of the options screen shared by its input half (options_screen.cpp), its presentation half
// (options_draw.cpp) and its text preview (options_preview.cpp).
#include <cstdint>

#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config_tables.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/options_screen.h"
#include "engine/base/hit_area.h"
#include "engine/base/tween.h"

namespace options_detail {

// Texture slots.
constexpr int SLOT_TITLE_BACKGROUND = 600, SLOT_FIRST_VISIT = 601, SLOT_SECOND = 602, SLOT_FRAME = 603,
              SLOT_CHARACTER = 604, SLOT_BACKGROUND = 606, SLOT_TEST = 607, SLOT_TEST_HI = 608,
              SLOT_TEST_PLAYING = 609, SLOT_TEST_PLAYING_HI = 610, SLOT_DIGITS = 611, SLOT_WIDGETS = 612,
              SLOT_TABS = 613, SLOT_SLIDERS = 614, SLOT_PARTS = 615, SLOT_CLOSE = 616, SLOT_CLOSE_HI = 617,
              SLOT_PREVIEW = 500, SLOT_PREVIEW_LAST = 531;

constexpr int PHASE_LOAD = 0, PHASE_PICTURE_IN = 1, PHASE_PICTURE = 2, PHASE_PICTURE_OUT = 3, PHASE_FADE_IN = 4,
              PHASE_INPUT = 5, PHASE_PLACE = 6, PHASE_LEAVE = 7, PHASE_DIALOG = 8;

// Sliders.
enum : int {
    SL_SPEED = 0,
    SL_SPEED2,
    SL_SOUND,      // 5 rows
    SL_DISPLAY = SL_SOUND + 5,
    SL_WINDOW,
    SL_HANDLE,
    SL_VOICE,      // 32 rows
    SL_COUNT = SL_VOICE + OPTIONS_CHARACTERS,
};

struct PREVIEW;  // the text preview's engine and text (options_preview.cpp)

struct OPTIONS_STATE {
    SCREEN screen;
    int32_t page;
    int32_t start_request;
    int32_t system_menu;
    int32_t previous;      // the mode that opened the screen
    int32_t target;        // where the leave goes
    int32_t selected;      // character of the voice page
    int32_t test[3];       // test index per kind (music, sound effect, voice), -2 none
    int32_t set_aside;     // 0 nothing, 1 the title's music paused, 2 the game's channels paused
    int32_t pending_window_mode;
    int32_t window_mode_before;
    int32_t focus_before_mode;  // the item that held the focus when the window mode was asked for, -1 none
    int32_t window_w, window_h;
    int32_t dragged_icon;  // key icon carried, -1 none
    int32_t drag_x, drag_y;  // pointer at the pick-up (logical)
    uint32_t drag_time;
    int32_t first_visit_due;  // the first-visit picture is owed to this system save
    int32_t first_visit, second_picture, frame_picture;
    int32_t hovered;
    int32_t dialog_return_phase;
    int32_t from_title;
    int32_t game_under;    // the game is drawn under the screen
    int32_t preview_on;
    int32_t variant_at_start;  // interface picture variant (byte 308) when the screen opened
    APP_SETTINGS snap1;
    USER_SETTINGS snap2;
    TWEEN fade;            // 0 black .. 256 shown
    TWEEN slide;           // 0..100, the system-menu form's frame
    CSLIDER sliders[SL_COUNT];
    int32_t slider_track[SL_COUNT];
    int32_t slider_knob[SL_COUNT];
    PREVIEW* preview;      // null while the page shows no preview
};

OPTIONS_STATE& state();

OPTIONS_CONFIG* opt();  // the options table
CHIT_AREA_LIST* list();
int page_kind_of(int page);
int page_count();
int character_count();
int voice_rows();
int sound_row_present(int row);
int is_sub_page(int page);
int lit_tab(int page);
int widget_kind(int32_t value);  // a table's widget kind 0-2 (anything else counts as 0)
int slider_present(int s);
int slider_value(int s);
int test_playing(int kind, int index);
int mode_exists(int mode);

// Presentation.
void draw_screen(float delta);  // after gx_begin_frame: the game under the screen, the page, the phase's extras
void update_help(int item);

// Preview.
void preview_create();
void preview_free();
void preview_retime();
void preview_update(float delta);
void preview_draw();

}  // namespace options_detail
