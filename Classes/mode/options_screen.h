#pragma once
// The options screen (mode 4): up to 16 pages of widgets that edit the player's settings of the system save
// in place (text speed and preview, sound switches, volumes and tests, character voices, window mode,
// opacities and the floating handle, confirmations, pad key assignment). The settings are written to
// "system.sav" when the screen is left and something changed. It opens full screen (from the title or the
// game) or in the system-menu form over the running game.
#include <cstdint>

constexpr int OPTIONS_ITEMS = 549;
constexpr int OPTIONS_PAGES = 16;
constexpr int OPTIONS_CHARACTERS = 32;

// Hit items.
enum : int {
    OPT_ITEM_COMMON_DECOR = 134,  // 134-139
    OPT_ITEM_FRAME = 140,
    OPT_ITEM_TAB = 141,           // 141-156
    OPT_ITEM_SPEED = 157,         // 157-161 text speed buttons
    OPT_ITEM_APP4 = 162,          // 162/163
    OPT_ITEM_APP8 = 164,          // 164/165
    OPT_ITEM_APP298 = 166,        // 166-168
    OPT_ITEM_CLICK_STOPS_AUTO = 169,  // 169 on, 170 off
    OPT_ITEM_COLOUR = 171,        // 171-198
    OPT_ITEM_COLOUR_MARK = 199,
    OPT_ITEM_APP299 = 200,        // 200/201
    OPT_ITEM_USER7 = 202,         // 202/203
    OPT_ITEM_SWITCH = 204,        // 204-208 sound rows 0-4
    OPT_ITEM_BANNER = 209,        // 209-213
    OPT_ITEM_VOICE = 214,         // 214 + 2k switch, 215 + 2k select
    OPT_ITEM_TOGGLE_OFF_LOOK = 278,
    OPT_ITEM_CHAR_TOGGLE = 279,
    OPT_ITEM_WINDOW_MODE = 280,   // 280-282
    OPT_ITEM_BACKGROUND = 283,    // 283 off, 284 on
    OPT_ITEM_PLACE_HANDLE = 285,
    OPT_ITEM_HANDLE_HIDE = 286,   // 286-290
    OPT_ITEM_USER307 = 291,       // 291/292
    OPT_ITEM_USER308 = 293,
    OPT_ITEM_USER309 = 295,
    OPT_ITEM_USER310 = 297,
    OPT_ITEM_CONFIRM = 299,       // 299 + 2b on, 300 + 2b off
    OPT_ITEM_KEY_ICON = 317,      // 317-332
    OPT_ITEM_KEY_TARGET = 333,    // 333-338
    OPT_ITEM_SPEED_TRACK = 340, OPT_ITEM_SPEED_KNOB = 341,
    OPT_ITEM_SPEED2_TRACK = 344, OPT_ITEM_SPEED2_KNOB = 345,
    OPT_ITEM_SOUND_ROW = 348,     // 348 + 5i track, 349 + 5i knob, 350 + 5i number, 351 + 5i test
    OPT_ITEM_VOICE_ROW = 373,     // 373 + 5k track, 374 + 5k knob, 375 + 5k number, 376 + 5k test
    OPT_ITEM_DISPLAY_TRACK = 533, OPT_ITEM_DISPLAY_KNOB = 534,
    OPT_ITEM_WINDOW_TRACK = 537, OPT_ITEM_WINDOW_KNOB = 538,
    OPT_ITEM_HANDLE_TRACK = 541, OPT_ITEM_HANDLE_KNOB = 542,
    OPT_ITEM_DEFAULTS = 544,
    OPT_ITEM_QUIT = 545,
    OPT_ITEM_TITLE = 546,
    OPT_ITEM_CLOSE = 547,
    OPT_ITEM_OK = 548,
};

// Page kinds (which special page a page number is).
enum : int {
    OPT_PAGE_PLAIN = -1,
    OPT_PAGE_TEXT = 0,
    OPT_PAGE_SOUND,
    OPT_PAGE_VOICE,
    OPT_PAGE_DISPLAY,
    OPT_PAGE_SYSTEM,
    OPT_PAGE_CONFIRM,
    OPT_PAGE_KEYS,
};

void Options_Init();
void Options_Main();
void Options_Exit();
int Options_InputDeviceChanged(int arg);

// Asked before switching to mode 4: the page + 1 (0 = the last used page) and the system-menu form.
void options_set_start_page(int page_plus_one);
void options_set_system_menu_flag(int on);
int options_get_system_menu_flag();
// 1 when the mode being switched to is 4 and the screen draws over the caller's picture.
int options_uses_title_background();
// The full-screen key switched the window mode: the widgets follow while the screen takes input.
void options_refresh_on_input();
void options_quit_program();
// Flips sound switch item 204-208 as a click on it does.
void options_toggle_sound_switch(int item);
// Test sounds: kind 0 music (channel 7), 1 sound effect (8), 2 voice (9); index -1 and 0-3 the sound rows
// 0-4, 4 + k character k. A test that plays already stops.
void options_play_test_sound(int kind, int index);
// Enables the widgets of the current page and form.
void options_update_buttons();

// What the screen holds (the drawing and tests).
int options_current_page();
int options_page_count();
int options_page_kind(int page);
int options_selected_character();
int options_test_index(int kind);  // -2 none
int options_hovered_item();
// The help text row for a hovered item (-1 none).
int options_help_row(int item);
// The look index (0-3) that choice or toggle item `item` is drawn with, hovered or not.
int options_widget_look(int item, int hovered);
// Numbers of the sliders: the settings value a slider knob item shows (-1 for no slider knob).
int options_slider_value(int knob);
// The preview: segments laid out and the one being revealed (tests).
int options_preview_text_index();
