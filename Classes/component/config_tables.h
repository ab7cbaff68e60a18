#pragma once
// The layouts of the screens' configuration tables (tables 5-21 of the config archive) and of the records
// they share with table 0: items (HIT_AREA), the items' alignment codes, picture variants by window size
// (RES_ENTRY), the message dialog's layout and the help caption.
//
// Every record is stored little-endian exactly as declared here, its size and the offsets of its fields
// pinned below; the data tool writes and prints them by these names (tools/datatool/config_layout.cpp).
// Fields named reserved_N (N their offset) are bytes no screen reads.
#include <cstddef>
#include <cstdint>

#include "Classes/component/c_savedata_system.h"
#include "engine/base/hit_area.h"
#include "engine/graphics/view_fit.h"

// How an item moves when the logical screen is larger than the design area (layout_apply_alignment).
struct ALIGN_CODE {
    uint8_t h_mode, h_percent, v_mode, v_percent;
};
static_assert(sizeof(ALIGN_CODE) == 4);

// A list for cfg_pick_random: a count, then up to four values ("music.dat" entries).
struct CFG_PICK_LIST {
    int32_t count;
    int32_t values[4];
};
static_assert(sizeof(CFG_PICK_LIST) == 20);

// The help caption of table 0 (60 bytes at 4004).
struct HELP_SETTINGS {
    int32_t x, y, w, h;      // w is also the slide distance
    ALIGN_CODE align;
    int32_t on;              // 0: no caption at all; else the caption background (slot 34) is drawn
    int32_t text_x, text_y;  // text offset inside the caption
    int32_t line_spacing;
    int32_t font;            // index into the configured fonts; a font without an id draws through GDI
    int32_t flags;           // edge style of the text
    uint8_t text_rgb[4];
    uint8_t edge_rgb[4];
    int32_t slide;           // slides in from the left over 12 units
    int32_t fade;            // fades in over 8 units
};
static_assert(sizeof(HELP_SETTINGS) == 60 && offsetof(HELP_SETTINGS, align) == 16);
static_assert(offsetof(HELP_SETTINGS, on) == 20 && offsetof(HELP_SETTINGS, font) == 36);
static_assert(offsetof(HELP_SETTINGS, text_rgb) == 44 && offsetof(HELP_SETTINGS, slide) == 52);

// The message dialog's layout: table 0 at 2276 for every dialog, the title table at 10084 for the language
// dialog.
struct DIALOG_LAYOUT {
    HIT_AREA buttons[4];              // filled at opening from the fields below
    int32_t neighbour_navigation;     // 0 previous/next by direction, else the buttons' neighbour tables
    int32_t window_picture;           // ui entry of the window (the language dialog's slot 601)
    int32_t button_picture;           // ui entry of the buttons (the language dialog's slot 602; in table 0
                                      // the entry the boot loads in place of interface entry 25, -1 keeps 25)
    int32_t window_x, window_y;       // either -1: the window picture centred in the window
    int32_t text_x[4], text_y[4];     // by line count 1, 2, 3, 4 or more
    int32_t font_size[4], line_height[4];
    int32_t centre_lines;             // 1: each line centred in the line texture
    int32_t font;                     // index into the configured fonts
    int32_t text_flags;
    uint8_t text_rgb[4];
    uint8_t edge_rgb[4];
    int32_t button_x[4], button_y[4]; // relative to the window position, or the design centre when that is -1
    HIT_SOURCE_RECT button_looks[4][3];  // normal, hover and selected looks in the button picture
};
static_assert(sizeof(DIALOG_LAYOUT) == 856 && offsetof(DIALOG_LAYOUT, neighbour_navigation) == 624);
static_assert(offsetof(DIALOG_LAYOUT, window_picture) == 628 && offsetof(DIALOG_LAYOUT, button_picture) == 632);
static_assert(offsetof(DIALOG_LAYOUT, window_x) == 636 && offsetof(DIALOG_LAYOUT, text_x) == 644);
static_assert(offsetof(DIALOG_LAYOUT, text_y) == 660 && offsetof(DIALOG_LAYOUT, font_size) == 676);
static_assert(offsetof(DIALOG_LAYOUT, line_height) == 692 && offsetof(DIALOG_LAYOUT, centre_lines) == 708);
static_assert(offsetof(DIALOG_LAYOUT, font) == 712 && offsetof(DIALOG_LAYOUT, text_flags) == 716);
static_assert(offsetof(DIALOG_LAYOUT, text_rgb) == 720 && offsetof(DIALOG_LAYOUT, edge_rgb) == 724);
static_assert(offsetof(DIALOG_LAYOUT, button_x) == 728 && offsetof(DIALOG_LAYOUT, button_y) == 744);
static_assert(offsetof(DIALOG_LAYOUT, button_looks) == 760);

// ---- table 5: title ----
struct TITLE_MOTION {
    int32_t direction;  // 0 none, 1 up, 2 down, 3 left, 4 right
    int32_t alpha;      // fades with the motion
    int32_t distance;   // pixels
    int32_t duration;
    int32_t start;      // fade-in: 0 with the screen fade, 1 after it; fade-out: 0 at the leave, else none
};
struct TITLE_ITEM_MOTION {
    TITLE_MOTION fade_in, fade_out;
};
static_assert(sizeof(TITLE_ITEM_MOTION) == 40);

struct TITLE_CONFIG {
    int32_t script_title;           // the title runs script entry 4
    int32_t shares_background;      // with the extras and backup screens
    int32_t continue_fade_out;      // fade-out duration after the continue kind
    int32_t new_game_fade_out;      // after the new-game kind
    int32_t continue_wait_sound;    // wait until the continue decide sound has ended
    int32_t new_game_wait_sound;
    TITLE_ITEM_MOTION motion[24];   // item k's fade in and out
    HIT_AREA items[2][25];          // by variant: 0-7 decorations, 8-23 the 16 buttons, 24 background switch
    ALIGN_CODE align[2][25];
    int32_t nav_neighbours;         // keys and pad follow the items' neighbour tables
    int32_t effect_set;             // effect archive entry, -1 none
    int32_t effect_x, effect_y;
    int32_t background;             // for every window size, -1 by the window size
    int32_t button_picture;         // slot 605, -1 entry 27
    int32_t decoration_picture;     // slot 604, -1 none
    int32_t variant_flag;           // system flag that selects variant 1, -1 none
    int32_t alternative_flag[8];    // background alternative k: its unlocking system flag
    int32_t alternative_picture[8]; // and its picture
    int32_t alternatives_used;
    int32_t help_on;
    int32_t help_x, help_y;
    RES_ENTRY background_variants[8];
    CFG_PICK_LIST music;            // one entry chosen once and kept
    int32_t call_count;             // title call voices, played on channel 8
    int32_t call_voices[8];
    int32_t hover_sound;
    int32_t decide_voice_count[16]; // per button
    int32_t decide_voices[16][8];
    int32_t alpha_hit_test[16];     // button i is hit-tested against the alpha of slot 605
    int32_t disabled_look[16];      // button i is drawn in its disabled look while disabled
    int32_t button_kind[16];
    int32_t button_parameter[16];
    DIALOG_LAYOUT language_dialog;  // its buttons[2] having a size offers the third language
    uint8_t reserved_10940[8];
    int32_t notice_on;              // one-time notice
    int32_t notice_version;
    char notice_lines[3][128];
    int32_t opt_in_flag;            // system flag of the opt-in notice, -1 none
    int32_t items_placed[2];        // by variant
    int32_t alternative_seen[8];
};
static_assert(sizeof(TITLE_CONFIG) == 11384);
static_assert(offsetof(TITLE_CONFIG, continue_fade_out) == 8 && offsetof(TITLE_CONFIG, new_game_wait_sound) == 20);
static_assert(offsetof(TITLE_CONFIG, motion) == 24 && offsetof(TITLE_CONFIG, items) == 984);
static_assert(offsetof(TITLE_CONFIG, align) == 8784 && offsetof(TITLE_CONFIG, nav_neighbours) == 8984);
static_assert(offsetof(TITLE_CONFIG, effect_set) == 8988 && offsetof(TITLE_CONFIG, background) == 9000);
static_assert(offsetof(TITLE_CONFIG, variant_flag) == 9012 && offsetof(TITLE_CONFIG, alternative_flag) == 9016);
static_assert(offsetof(TITLE_CONFIG, alternative_picture) == 9048 && offsetof(TITLE_CONFIG, alternatives_used) == 9080);
static_assert(offsetof(TITLE_CONFIG, help_on) == 9084 && offsetof(TITLE_CONFIG, background_variants) == 9096);
static_assert(offsetof(TITLE_CONFIG, music) == 9192 && offsetof(TITLE_CONFIG, call_count) == 9212);
static_assert(offsetof(TITLE_CONFIG, hover_sound) == 9248 && offsetof(TITLE_CONFIG, decide_voice_count) == 9252);
static_assert(offsetof(TITLE_CONFIG, decide_voices) == 9316 && offsetof(TITLE_CONFIG, alpha_hit_test) == 9828);
static_assert(offsetof(TITLE_CONFIG, disabled_look) == 9892 && offsetof(TITLE_CONFIG, button_kind) == 9956);
static_assert(offsetof(TITLE_CONFIG, button_parameter) == 10020 && offsetof(TITLE_CONFIG, language_dialog) == 10084);
static_assert(offsetof(TITLE_CONFIG, notice_on) == 10948 && offsetof(TITLE_CONFIG, notice_lines) == 10956);
static_assert(offsetof(TITLE_CONFIG, opt_in_flag) == 11340 && offsetof(TITLE_CONFIG, items_placed) == 11344);
static_assert(offsetof(TITLE_CONFIG, alternative_seen) == 11352);

// ---- table 6: game screen, system menu, floating handle, message window, music banner, message log ----
// The message window's wait icons: a strip of frames.
struct ICON_STRIP {
    int16_t cell_w, cell_h;
    int32_t frames;      // 0 or less: one picture
    int32_t frame_time;  // 0 or less: the default pace
};
static_assert(sizeof(ICON_STRIP) == 12);

// The message log's layout (at 28348 of the game table).
struct MSGLOG_LAYOUT {
    int32_t own_colours;           // 0: rows use the colours below; else each entry's own
    int32_t names_scroll;          // name rows take part in scrolling and height
    int32_t separator;             // slot 41 under text rows
    int32_t title_button, quit_button;
    int32_t voice_form;            // 0 the whole row, 1 an icon
    int32_t jump_buttons;
    int32_t entries_shown;         // 0 none, 1 all but a trailing unfinished message, 2 all
    int32_t window_x, window_y;    // log window picture (slot 40), from the centring offset
    int32_t margin_top, margin_bottom, margin_left, margin_right;
    int32_t bar_x, bar_y;          // scroll bar picture (slot 42) from the track item
    int32_t voice_icon_x, voice_icon_y, voice_icon_w, voice_icon_h;
    int32_t voice_icon_sx[2];      // normal, hover (slot 51)
    int32_t voice_icon_sy[2];
    int32_t jump_icon_x, jump_icon_y, jump_icon_w, jump_icon_h;
    int32_t jump_icon_sx[2];
    int32_t jump_icon_sy[2];
    int32_t row_x[3];              // by row kind: 0 text, 1 name, 2 name in brackets
    int32_t row_y[3];              // also added to the height of text rows
    int32_t text_row_extra;        // extra height of text rows
    int32_t font;
    int32_t text_flags;
    uint8_t text_rgb[4];
    uint8_t edge_rgb[4];
    int32_t layout_width, line_pitch;  // given to the message engine
    int32_t ruby_width;            // 0: no ruby preparation
    int32_t after_picture_indent;
    int32_t picture_gap;
    int32_t min_row_height;
    int32_t no_slide;
    int32_t window_w, window_h;    // taken from slot 40 when the log opens
};
static_assert(sizeof(MSGLOG_LAYOUT) == 208 && offsetof(MSGLOG_LAYOUT, voice_icon_x) == 64);
static_assert(offsetof(MSGLOG_LAYOUT, jump_icon_x) == 96 && offsetof(MSGLOG_LAYOUT, row_x) == 128);
static_assert(offsetof(MSGLOG_LAYOUT, text_row_extra) == 152 && offsetof(MSGLOG_LAYOUT, text_rgb) == 164);
static_assert(offsetof(MSGLOG_LAYOUT, layout_width) == 172 && offsetof(MSGLOG_LAYOUT, ruby_width) == 180);
static_assert(offsetof(MSGLOG_LAYOUT, no_slide) == 196 && offsetof(MSGLOG_LAYOUT, window_w) == 200);

struct GAME_CONFIG {
    uint8_t reserved_0[8];
    HIT_AREA handle;                // the floating handle's item
    HIT_AREA menu_items[31];        // system menu: 0 menu button, 1 options button, 2 opener, 3-10 decorations,
                                    // 11-26 the configurable buttons, 27 the bar, 28 options entry, 29-30 the
                                    // auto and skip indicators' places
    ALIGN_CODE menu_align[31];
    HIT_AREA log_items[79];         // message log
    HIT_AREA items[65];             // in-text choices and hotspots; 64 (kept disabled) is also the one-item
                                    // array that covers the screen while the window is hidden or a movie plays
    int32_t nav_neighbours;         // keys and pad follow the items' neighbour tables
    int32_t duck_channels[4];       // channels paused while a voice of their category plays, -1 none
    int32_t continue_icon_picture;  // ui entry (slot 30), -1 none
    ICON_STRIP page_icon;           // the message window's wait icons
    ICON_STRIP continue_icon_strip;
    int32_t help_on;
    int32_t help_x, help_y;
    int32_t advance_sound;          // on a text advance and when a hidden-by-script window goes (-1 none)
    int32_t menu_open_sound;
    int32_t menu_close_sound;       // a button closes the menu
    int32_t hide_sound;             // the player hides the window
    int32_t unhide_sound;
    int32_t options_sound;          // options opened from the menu
    int32_t voice_channel_base;     // voice channel i = base + 10 + i, -1 none
    uint8_t reserved_27676[16];
    int32_t voices_follow_window;   // voice channels pause while the window is hidden or the log is open
    int32_t banner_count;           // music title banners (at most 128)
    int16_t banner_music[128];
    int16_t banner_picture[128];    // graphic entry, -1 none
    int32_t banner_x, banner_y;
    int32_t movie_flag_base;        // system flag of script movie 0, -1 none
    int32_t two_state_choices;
    int32_t continue_icon;          // more segments follow: the continue icon at its offset
    int32_t continue_icon_x, continue_icon_y;
    int32_t text_slot_w, text_slot_h;  // -1 defaults
    int32_t ruby_slot_w, ruby_slot_h;
    uint8_t reserved_28256[28];
    int32_t menu_frame_picture;     // ui entry of the options' system-menu frame
    int32_t uses_options_items;     // menu items 1 and 28; 2 also changes the right-button keys
    int32_t bar_picture;            // for every window size, -1 by the window size
    int32_t menu_buttons_picture;   // ui entry loaded in place of interface entry 6, -1 keeps 6
    int32_t menu_button_while_closed;  // item 0 only enabled while the menu is closed
    int32_t menu_style;             // 0 bar from the top, 1 bottom, 2 right, 3 always open, 4 and up none
    int32_t uses_opener;            // menu item 2; 2 also changes the right-button keys
    int32_t script_runs_in_menu;    // the script keeps running while the bar is open
    int32_t disabled_look;          // 0: disabled buttons use their third look
    int32_t mask_hover;             // button hover tests the alpha of slot 37
    int32_t close_after_toggle;     // after an auto or skip toggle
    int32_t menu_darkens;           // layer 4 while the menu opens, is open and closes
    int32_t auto_indicator;         // 0 none, 1 shown, 2 blinking
    int32_t auto_indicator_picture; // slot 28
    int32_t skip_indicator;
    int32_t skip_indicator_picture; // slot 29
    MSGLOG_LAYOUT log;
    char screenshot_prefix[128];
    int32_t mark_picture;           // ui entry blended over screenshots (slot 13), -1 none
    int32_t mark_x, mark_y;
    int32_t handle_placed;
    int32_t menu_placed;
    int32_t log_placed;
};
static_assert(sizeof(GAME_CONFIG) == 28708);
static_assert(offsetof(GAME_CONFIG, handle) == 8 && offsetof(GAME_CONFIG, menu_items) == 164);
static_assert(offsetof(GAME_CONFIG, menu_align) == 5000 && offsetof(GAME_CONFIG, log_items) == 5124);
static_assert(offsetof(GAME_CONFIG, items) == 17448 && offsetof(GAME_CONFIG, nav_neighbours) == 27588);
static_assert(offsetof(GAME_CONFIG, duck_channels) == 27592 && offsetof(GAME_CONFIG, continue_icon_picture) == 27608);
static_assert(offsetof(GAME_CONFIG, page_icon) == 27612 && offsetof(GAME_CONFIG, continue_icon_strip) == 27624);
static_assert(offsetof(GAME_CONFIG, help_on) == 27636 && offsetof(GAME_CONFIG, advance_sound) == 27648);
static_assert(offsetof(GAME_CONFIG, menu_open_sound) == 27652 && offsetof(GAME_CONFIG, options_sound) == 27668);
static_assert(offsetof(GAME_CONFIG, voice_channel_base) == 27672 &&
              offsetof(GAME_CONFIG, voices_follow_window) == 27692);
static_assert(offsetof(GAME_CONFIG, banner_count) == 27696 && offsetof(GAME_CONFIG, banner_music) == 27700);
static_assert(offsetof(GAME_CONFIG, banner_picture) == 27956 && offsetof(GAME_CONFIG, banner_x) == 28212);
static_assert(offsetof(GAME_CONFIG, movie_flag_base) == 28220 && offsetof(GAME_CONFIG, two_state_choices) == 28224);
static_assert(offsetof(GAME_CONFIG, continue_icon) == 28228 && offsetof(GAME_CONFIG, text_slot_w) == 28240);
static_assert(offsetof(GAME_CONFIG, ruby_slot_w) == 28248 && offsetof(GAME_CONFIG, menu_frame_picture) == 28284);
static_assert(offsetof(GAME_CONFIG, uses_options_items) == 28288 && offsetof(GAME_CONFIG, bar_picture) == 28292);
static_assert(offsetof(GAME_CONFIG, menu_buttons_picture) == 28296 && offsetof(GAME_CONFIG, menu_style) == 28304);
static_assert(offsetof(GAME_CONFIG, uses_opener) == 28308 && offsetof(GAME_CONFIG, script_runs_in_menu) == 28312);
static_assert(offsetof(GAME_CONFIG, disabled_look) == 28316 && offsetof(GAME_CONFIG, menu_darkens) == 28328);
static_assert(offsetof(GAME_CONFIG, auto_indicator) == 28332 && offsetof(GAME_CONFIG, skip_indicator_picture) == 28344);
static_assert(offsetof(GAME_CONFIG, log) == 28348 && offsetof(GAME_CONFIG, screenshot_prefix) == 28556);
static_assert(offsetof(GAME_CONFIG, mark_picture) == 28684 && offsetof(GAME_CONFIG, mark_x) == 28688);
static_assert(offsetof(GAME_CONFIG, handle_placed) == 28696 && offsetof(GAME_CONFIG, menu_placed) == 28700);
static_assert(offsetof(GAME_CONFIG, log_placed) == 28704);

// ---- table 7: save and load ----
struct SAVELOAD_CONFIG {
    int32_t present;                // saving available (with saving_allowed)
    int32_t slots_per_page;         // 1-16
    int32_t reserved_8;
    int32_t page_count;
    int32_t reserved_16;
    int32_t thumbnails;
    int32_t page_style;             // 1 page tabs, 2 drag paging
    int32_t number_display;         // 0 none, 1 digits, 2 rendered text
    int32_t line_display[2];        // summary lines 0 and 1: 0 never, 1 in the slot, 2 in the detail area
    int32_t line2_hidden;
    int32_t line3_display;          // 0 detail area only, 3 slot only, other values both
    int32_t detail_area;            // 0 none; 2 also selects the hovered slot
    int32_t form_buttons;           // 2 shows (disabled) the save button in a load form opened from the title
    int32_t reserved_56;
    int32_t slot_dragging;
    int32_t reserved_64;
    int32_t quit_button;
    int32_t title_button;
    int32_t save_any_time;          // saving allowed at any time (the game screen)
    int32_t replay_saving;          // saving and loading refused during a scene replay
    int32_t saving_allowed;         // second switch of saving (with present)
    int32_t reserved_88;
    int32_t load_fade_out;
    int32_t load_wait_sound;        // after a load, wait until the load sound has ended
    HIT_AREA items[81];             // 0-15 decorations, 16-35 page tabs, 56-71 slots, 72-80 buttons
    ALIGN_CODE align[81];
    int32_t nav_neighbours;
    int32_t background[2];          // save and load form at the design size, -1 entries 28 and 29
    int32_t over_caller;            // draw over the caller's picture
    int32_t reserved_13076[2];
    int32_t disabled_opacity;       // 0-255
    int32_t thumb_x, thumb_y;       // in the slot
    int32_t thumb_w, thumb_h;       // display size
    int32_t number_x, number_y;
    int32_t number_w, number_h;     // slot-number text texture
    int32_t number_scale;           // percent
    int32_t summary_bytes;          // message-summary line width, -1 no message summary
    int32_t font;
    int32_t text_flags;
    int32_t summary_x, summary_y;
    int32_t line_w, line_h;         // summary line texture
    int32_t line_x[4], line_y[4];
    int32_t line_scale[4];          // percent
    uint8_t line_rgb[2][2][4];      // lines 0-1 and lines 2-3 (and the slot number): text and second colour
    int32_t detail_thumb_x, detail_thumb_y;
    int32_t detail_line_x[4], detail_line_y[4];
    int32_t capture_w, capture_h;   // both 0: the display size
    int32_t help_on;
    int32_t help_x, help_y;
    int32_t frame_style;
    int32_t no_slide;
    RES_ENTRY background_variants[2][8];  // save and load form
    int32_t reserved_13476;
    int32_t keeps_game_sound;       // the game's channels keep playing under this screen
    int32_t load_sound;             // sound entry, -1 system sound 1
    int32_t greeting_count;         // load-form greetings (0-8)
    int32_t greetings[8];
    int32_t reserved_slot;          // 1-based, 0 none
    int32_t reserved_mark_x, reserved_mark_y;
    int32_t reserved_mark_rect[4];  // in slot 705
    int32_t newest_mark;
    int32_t newest_mark_x, newest_mark_y;
    int32_t newest_mark_rect[4];
    int32_t fixed_picture;          // slot 602, -1 none
    int32_t items_placed;
};
static_assert(sizeof(SAVELOAD_CONFIG) == 13588);
static_assert(offsetof(SAVELOAD_CONFIG, page_count) == 12 && offsetof(SAVELOAD_CONFIG, line_display) == 32);
static_assert(offsetof(SAVELOAD_CONFIG, form_buttons) == 52 && offsetof(SAVELOAD_CONFIG, slot_dragging) == 60);
static_assert(offsetof(SAVELOAD_CONFIG, quit_button) == 68 && offsetof(SAVELOAD_CONFIG, saving_allowed) == 84);
static_assert(offsetof(SAVELOAD_CONFIG, load_fade_out) == 92 && offsetof(SAVELOAD_CONFIG, items) == 100);
static_assert(offsetof(SAVELOAD_CONFIG, align) == 12736 && offsetof(SAVELOAD_CONFIG, nav_neighbours) == 13060);
static_assert(offsetof(SAVELOAD_CONFIG, background) == 13064 && offsetof(SAVELOAD_CONFIG, over_caller) == 13072);
static_assert(offsetof(SAVELOAD_CONFIG, disabled_opacity) == 13084 && offsetof(SAVELOAD_CONFIG, number_x) == 13104);
static_assert(offsetof(SAVELOAD_CONFIG, summary_bytes) == 13124 && offsetof(SAVELOAD_CONFIG, summary_x) == 13136);
static_assert(offsetof(SAVELOAD_CONFIG, line_x) == 13152 && offsetof(SAVELOAD_CONFIG, line_scale) == 13184);
static_assert(offsetof(SAVELOAD_CONFIG, line_rgb) == 13200 && offsetof(SAVELOAD_CONFIG, detail_thumb_x) == 13216);
static_assert(offsetof(SAVELOAD_CONFIG, detail_line_x) == 13224 && offsetof(SAVELOAD_CONFIG, capture_w) == 13256);
static_assert(offsetof(SAVELOAD_CONFIG, help_on) == 13264 && offsetof(SAVELOAD_CONFIG, frame_style) == 13276);
static_assert(offsetof(SAVELOAD_CONFIG, background_variants) == 13284 &&
              offsetof(SAVELOAD_CONFIG, keeps_game_sound) == 13480);
static_assert(offsetof(SAVELOAD_CONFIG, load_sound) == 13484 && offsetof(SAVELOAD_CONFIG, greetings) == 13492);
static_assert(offsetof(SAVELOAD_CONFIG, reserved_slot) == 13524 &&
              offsetof(SAVELOAD_CONFIG, reserved_mark_rect) == 13536);
static_assert(offsetof(SAVELOAD_CONFIG, newest_mark) == 13552 && offsetof(SAVELOAD_CONFIG, newest_mark_rect) == 13564);
static_assert(offsetof(SAVELOAD_CONFIG, fixed_picture) == 13580 && offsetof(SAVELOAD_CONFIG, items_placed) == 13584);

// ---- table 8: options ----
struct OPTIONS_CONFIG {
    int32_t present;
    int32_t master_row;             // sound rows present: 0 all sound, 1 music, 3 voices, 4 movies (row 2,
    int32_t music_row;              // the sound effects, always is)
    int32_t voice_row;              // also items 164-168; 2 also the voice page's character switches
    int32_t movie_row;              // also: movies take the movie volume category
    int32_t volume_numbers;
    int32_t sound_switches;
    int32_t test_buttons;
    int32_t window_mode_fixed;
    int32_t no_full_screen;
    int32_t no_background_running;
    int32_t defaults_button, quit_button, title_button;
    int32_t first_visit_picture;    // ui entry, -1 none
    APP_SETTINGS default_app;       // factory settings
    USER_SETTINGS default_user;     // its handle_x and handle_y are the handle placement's reference point
    int32_t text_page, sound_page, voice_page, display_page;  // special page numbers
    int32_t reserved_1344;
    int32_t system_page, confirm_page, key_page;
    uint8_t reserved_1360[32];
    int32_t page_count;             // 1-16
    int32_t sub_page[16];
    int32_t lit_tab[16];            // tab shown lit on sub-page p
    HIT_AREA items[549];
    ALIGN_CODE align[548];
    int32_t reserved_89360;
    int32_t nav_neighbours;
    int32_t background;             // at the design size, -1 entry 40
    int32_t ui46_replacement, ui49_replacement;  // -1 keeps them
    int32_t over_caller;
    int32_t display_slider;         // also switches the scaled level on; 2 shows its number
    int32_t help_on;
    int32_t help_x, help_y;
    RES_ENTRY background_variants[8];
    int32_t banner_choice;          // items 209-213 present
    int32_t title_music_aside;      // a music test opened from the title fades the title's music out
    int32_t keeps_game_sound;       // the game's channels keep playing under this screen and the manual
    int32_t row_tests[5];           // test entries of the sound rows 0-4
    int32_t voice_tests[32];        // by character
    int32_t open_sound_count;       // played when the screen has faded in (0-8)
    int32_t open_sounds[8];
    uint8_t reserved_89692[2084];
    int32_t character_picture[32];
    int32_t character_flag_base;    // character k is offered when this system flag + k is set
    int32_t character_count;
    int32_t select_buttons;
    int32_t voice_slider_rows;      // 1: one row for the selected character
    int32_t voice_numbers;
    int32_t voice_test_buttons;
    int32_t character_decoration;   // voice page decoration replaced by the character picture, -1 none
    int32_t character_toggle[32];   // item 279 offered for character k
    int32_t mute_value_number;      // game value compared with mute_value before a character's voice
    int32_t mute_value;
    int32_t voice_marks_character;  // a character's voice sets character_flag_base + character
    int32_t speed_widget;           // 1 slider, 2 buttons
    int32_t second_speed_slider;    // items 344/345 present
    int32_t choice_widgets[2];      // items 162/163, 164/165: 0 none, 1 choice, 2 toggle
    int32_t window_option_choices;  // the message window's option (items 166-168): 0 none, 1 two, 2 three
    int32_t click_stops_auto;       // items 169/170 present
    int32_t font_colour_widget;     // 1 toggle, 2 choice of 28
    int32_t choice_option_widgets[2];  // the two options read at a choice (items 200/201, 202/203)
    int32_t preview;
    int32_t speed_numbers[2];
    int32_t auto_parameter;         // second parameter given to the message engines with the second speed
    uint8_t font_colours[28][8];    // text colour bytes 0-2, second colour bytes 4-6
    int32_t preview_x, preview_y;   // from the centring offset
    char preview_texts[2][128];
    int32_t preview_text;           // the preview text and the laid-out segment that the font colour
    int32_t preview_segment;        // applies to
    int32_t system_sliders[2];      // window and handle opacity sliders present
    int32_t system_items[5];        // items 285, 286-290, 291/292, 293/294, 295/296 present
    int32_t script_option_widget;   // the option offered to scripts (items 297/298)
    int32_t reserved_92652;
    int32_t decoration_opacity;     // system page decoration (74 + value) drawn at the window opacity
    int32_t decoration_pictures;    // shown only while the text-area pictures are on
    int32_t decoration_handle;      // drawn as the floating handle preview
    int32_t system_numbers[2];
    int32_t frame_objects[2];       // graphic objects drawn at the message window's opacity
    int32_t interface_pictures[2];  // ui entry of interface picture variant v (slot 11)
    int32_t confirm_widgets[9];     // 1 on/off pair, 2 toggle
    int32_t key_icons[16];          // game action code, -1 none
    int32_t second_picture;         // ui entry, -1 none
    int32_t handle_limits[4];       // placement limits up, down, left, right
    int32_t items_placed;
};
static_assert(sizeof(OPTIONS_CONFIG) == 92816);
static_assert(offsetof(OPTIONS_CONFIG, volume_numbers) == 20 && offsetof(OPTIONS_CONFIG, window_mode_fixed) == 32);
static_assert(offsetof(OPTIONS_CONFIG, defaults_button) == 44 && offsetof(OPTIONS_CONFIG, first_visit_picture) == 56);
static_assert(offsetof(OPTIONS_CONFIG, default_app) == 60 && offsetof(OPTIONS_CONFIG, default_user) == 360);
static_assert(offsetof(OPTIONS_CONFIG, text_page) == 1328 && offsetof(OPTIONS_CONFIG, system_page) == 1348);
static_assert(offsetof(OPTIONS_CONFIG, key_page) == 1356 && offsetof(OPTIONS_CONFIG, page_count) == 1392);
static_assert(offsetof(OPTIONS_CONFIG, sub_page) == 1396 && offsetof(OPTIONS_CONFIG, lit_tab) == 1460);
static_assert(offsetof(OPTIONS_CONFIG, items) == 1524 && offsetof(OPTIONS_CONFIG, align) == 87168);
static_assert(offsetof(OPTIONS_CONFIG, nav_neighbours) == 89364 && offsetof(OPTIONS_CONFIG, background) == 89368);
static_assert(offsetof(OPTIONS_CONFIG, over_caller) == 89380 && offsetof(OPTIONS_CONFIG, help_on) == 89388);
static_assert(offsetof(OPTIONS_CONFIG, background_variants) == 89400 &&
              offsetof(OPTIONS_CONFIG, banner_choice) == 89496);
static_assert(offsetof(OPTIONS_CONFIG, keeps_game_sound) == 89504 && offsetof(OPTIONS_CONFIG, row_tests) == 89508);
static_assert(offsetof(OPTIONS_CONFIG, voice_tests) == 89528 && offsetof(OPTIONS_CONFIG, open_sound_count) == 89656);
static_assert(offsetof(OPTIONS_CONFIG, character_picture) == 91776 &&
              offsetof(OPTIONS_CONFIG, character_flag_base) == 91904);
static_assert(offsetof(OPTIONS_CONFIG, voice_slider_rows) == 91916 &&
              offsetof(OPTIONS_CONFIG, character_decoration) == 91928);
static_assert(offsetof(OPTIONS_CONFIG, character_toggle) == 91932 &&
              offsetof(OPTIONS_CONFIG, mute_value_number) == 92060);
static_assert(offsetof(OPTIONS_CONFIG, speed_widget) == 92072 &&
              offsetof(OPTIONS_CONFIG, window_option_choices) == 92088);
static_assert(offsetof(OPTIONS_CONFIG, font_colour_widget) == 92096 && offsetof(OPTIONS_CONFIG, preview) == 92108);
static_assert(offsetof(OPTIONS_CONFIG, auto_parameter) == 92120 && offsetof(OPTIONS_CONFIG, font_colours) == 92124);
static_assert(offsetof(OPTIONS_CONFIG, preview_x) == 92348 && offsetof(OPTIONS_CONFIG, preview_texts) == 92356);
static_assert(offsetof(OPTIONS_CONFIG, movie_row) == 16 && offsetof(OPTIONS_CONFIG, preview_text) == 92612);
static_assert(offsetof(OPTIONS_CONFIG, system_sliders) == 92620 && offsetof(OPTIONS_CONFIG, system_items) == 92628);
static_assert(offsetof(OPTIONS_CONFIG, script_option_widget) == 92648 &&
              offsetof(OPTIONS_CONFIG, decoration_opacity) == 92656);
static_assert(offsetof(OPTIONS_CONFIG, system_numbers) == 92668 && offsetof(OPTIONS_CONFIG, frame_objects) == 92676);
static_assert(offsetof(OPTIONS_CONFIG, interface_pictures) == 92684 &&
              offsetof(OPTIONS_CONFIG, confirm_widgets) == 92692);
static_assert(offsetof(OPTIONS_CONFIG, key_icons) == 92728 && offsetof(OPTIONS_CONFIG, second_picture) == 92792);
static_assert(offsetof(OPTIONS_CONFIG, handle_limits) == 92796 && offsetof(OPTIONS_CONFIG, items_placed) == 92812);

// ---- table 9: picture gallery ----
struct CG_ANIMATION {
    int32_t first, last;  // picture numbers of the first and last frame (first is also the key)
    int32_t loop;         // else hold on the last frame
    int32_t fps;          // 15, 24 or 30; other values run at the fastest rate
};
static_assert(sizeof(CG_ANIMATION) == 16);

struct CG_CONFIG {
    int32_t present;                // the unlock operations do nothing when 0
    int32_t group_style;            // 1 tabs, 2 drag and page keys
    int32_t page_style;             // 1 page buttons, 3 and 4 scrolling by rows, 5 previous/next, 6 first to last
    int32_t completion;             // 1 over all pictures, 2 over the current group
    int32_t thumb_numbers;          // per-thumbnail opened/total numbers
    int32_t viewer_controls;
    int32_t jump_present[5];        // jump buttons 50-54
    int32_t auto_unlock;            // pictures open when the script shows them
    int32_t jump_target[5];
    int32_t jump_parameter[5];      // variant for the music room and the scene list
    int32_t back_to_title;
    HIT_AREA items[75];             // 1-16 tabs, 17-20 page controls, 25-44 thumbnails, 45-49 viewer
                                    // controls (45's normal look is the panel), 50-54 jumps, 55-70 group
                                    // decorations (user_word[0] their group, -1 every group), 71-72 page
                                    // numbers, 73 back, 74 the viewer picture
    ALIGN_CODE align[74];
    int32_t reserved_12088;
    int32_t nav_neighbours;
    int32_t background;             // at the design size, -1 entry 52
    int32_t reserved_12100;
    int32_t step_fade;              // viewer fade when stepping variations
    uint8_t fill_rgb[4];            // viewer fill colour
    int32_t frame_picture;          // thumbnail frame, -1 none
    int32_t frame_x, frame_y;
    int32_t first_thumbnail;        // ui entry of entry 0's thumbnail
    int32_t hover_frame_picture;    // -1 none
    int32_t hover_frame_x, hover_frame_y;
    int32_t background_mode;        // 0 slot 650, 1 one per group, 2 one per page
    int32_t first_background;
    int32_t page_digits;            // -1 none
    int32_t completion_align;
    int32_t opened_x, total_x, opened_y, total_y;  // per-thumbnail numbers
    int32_t variation_digits;       // -1 none
    int32_t variation_x, variation_y;  // in the panel
    int32_t per_page;               // 1-20
    int32_t per_row;                // scroll styles
    int32_t group_size[16];         // entries per group
    uint8_t reserved_12256[512];
    int32_t overlay[512];           // graphic entry over variation 0, -1 none
    int16_t pictures[512][64];      // picture numbers of the variations, ending at -1
    char movies[512][64];           // a movie entry's file name
    int32_t animation_count;
    CG_ANIMATION animations[512];
    int32_t scroll_controls;        // shown even when the group fits one screen
    int32_t help_on;
    int32_t help_x, help_y;
    RES_ENTRY background_variants[8];
    CFG_PICK_LIST music;            // -1 first: no music; one chosen once per run
    int32_t voice_count;            // played when the thumbnails appear (0-8)
    int32_t voices[8];
    int32_t items_placed;
    int32_t entry_count;
    uint8_t variation_count[512];
    int32_t rows_per_screen;        // written at init
    int32_t group_pictures[16];     // pictures per group (completion of a group)
};
static_assert(sizeof(CG_CONFIG) == 122072);
static_assert(offsetof(CG_CONFIG, jump_present) == 24 && offsetof(CG_CONFIG, auto_unlock) == 44);
static_assert(offsetof(CG_CONFIG, jump_target) == 48 && offsetof(CG_CONFIG, jump_parameter) == 68);
static_assert(offsetof(CG_CONFIG, back_to_title) == 88 && offsetof(CG_CONFIG, items) == 92);
static_assert(offsetof(CG_CONFIG, align) == 11792 && offsetof(CG_CONFIG, nav_neighbours) == 12092);
static_assert(offsetof(CG_CONFIG, background) == 12096 && offsetof(CG_CONFIG, step_fade) == 12104);
static_assert(offsetof(CG_CONFIG, fill_rgb) == 12108 && offsetof(CG_CONFIG, frame_picture) == 12112);
static_assert(offsetof(CG_CONFIG, first_thumbnail) == 12124 && offsetof(CG_CONFIG, hover_frame_picture) == 12128);
static_assert(offsetof(CG_CONFIG, background_mode) == 12140 && offsetof(CG_CONFIG, page_digits) == 12148);
static_assert(offsetof(CG_CONFIG, completion_align) == 12152 && offsetof(CG_CONFIG, opened_x) == 12156);
static_assert(offsetof(CG_CONFIG, variation_digits) == 12172 && offsetof(CG_CONFIG, per_page) == 12184);
static_assert(offsetof(CG_CONFIG, group_size) == 12192 && offsetof(CG_CONFIG, overlay) == 12768);
static_assert(offsetof(CG_CONFIG, pictures) == 14816 && offsetof(CG_CONFIG, movies) == 80352);
static_assert(offsetof(CG_CONFIG, animation_count) == 113120 && offsetof(CG_CONFIG, animations) == 113124);
static_assert(offsetof(CG_CONFIG, scroll_controls) == 121316 && offsetof(CG_CONFIG, help_on) == 121320);
static_assert(offsetof(CG_CONFIG, background_variants) == 121332 && offsetof(CG_CONFIG, music) == 121428);
static_assert(offsetof(CG_CONFIG, voice_count) == 121448 && offsetof(CG_CONFIG, items_placed) == 121484);
static_assert(offsetof(CG_CONFIG, entry_count) == 121488 && offsetof(CG_CONFIG, variation_count) == 121492);
static_assert(offsetof(CG_CONFIG, rows_per_screen) == 122004 && offsetof(CG_CONFIG, group_pictures) == 122008);

// ---- tables 10 and 11: music room (two variants) ----
struct MUSIC_CONFIG {
    int32_t present;                // music_unlock_by_key does nothing when 0
    int32_t page_style;             // 1 tabs, 2 drag paging, 3 and 4 scrolling by rows
    int32_t volume;                 // 0 none, 1 slider, 2 slider and number
    int32_t play_stops;             // 0: play/pause pauses and resumes; else it stops
    int32_t random_button;
    int32_t repeat_button;          // 1 off, all, one; 2 off, one
    int32_t mute_button;
    int32_t now_playing_view;
    int32_t jump_present[5];        // jump buttons 50-54
    int32_t simple_mode;            // a click plays a track looping or stops it
    int32_t auto_unlock;            // the music instruction marks the tracks it plays heard
    int32_t jump_target[5];
    int32_t jump_parameter[5];      // variant
    int32_t back_to_title;
    int32_t track_flag_base;        // system flag of track 0
    HIT_AREA items[72];             // 0-7 tabs or scroll controls, 8-39 rows, 40-49 transport, 50-54 jumps,
                                    // 55-63 hint decorations (user_word[0]: when shown), 64 back, 66-68
                                    // volume, 71 the now-playing view's off area (the whole screen)
    ALIGN_CODE align[71];
    int32_t reserved_11624;
    int32_t nav_neighbours;
    int32_t background;             // at the design size, -1 entry 63 (variant 1: 72)
    int32_t first_list_picture;     // ui entry of track 0's list row
    int32_t row_look;               // 3, 4 looks of the hovered row, else the row pulses
    int32_t rows_per_page;          // at most 32
    int32_t track_count;
    int32_t tracks[128];            // "music.dat" entry, -2 hidden
    int32_t row_mark_picture;       // -1 none
    int32_t row_mark_x, row_mark_y;
    int32_t highlight_picture;      // -1 none
    int32_t transport_always;       // shown even when no track is open
    int32_t scroll_controls;        // shown even when the list fits
    int32_t help_on;
    int32_t help_x, help_y;
    int32_t no_slide;
    RES_ENTRY background_variants[8];
    int32_t voice_count;            // played when the screen has faded in (0-8)
    int32_t voices[8];
    int32_t first_track_picture;    // -1 none; track t uses this + t × pictures_per_track onwards
    int32_t pictures_per_track;
    int32_t second_picture_base;    // -1 none: entry + t into slot 610
    int32_t items_placed;
    int32_t page_count;
};
static_assert(sizeof(MUSIC_CONFIG) == 12356);
static_assert(offsetof(MUSIC_CONFIG, jump_present) == 32 && offsetof(MUSIC_CONFIG, simple_mode) == 52);
static_assert(offsetof(MUSIC_CONFIG, auto_unlock) == 56 && offsetof(MUSIC_CONFIG, jump_target) == 60);
static_assert(offsetof(MUSIC_CONFIG, jump_parameter) == 80 && offsetof(MUSIC_CONFIG, back_to_title) == 100);
static_assert(offsetof(MUSIC_CONFIG, track_flag_base) == 104 && offsetof(MUSIC_CONFIG, items) == 108);
static_assert(offsetof(MUSIC_CONFIG, align) == 11340 && offsetof(MUSIC_CONFIG, nav_neighbours) == 11628);
static_assert(offsetof(MUSIC_CONFIG, background) == 11632 && offsetof(MUSIC_CONFIG, row_look) == 11640);
static_assert(offsetof(MUSIC_CONFIG, track_count) == 11648 && offsetof(MUSIC_CONFIG, tracks) == 11652);
static_assert(offsetof(MUSIC_CONFIG, row_mark_picture) == 12164 && offsetof(MUSIC_CONFIG, highlight_picture) == 12176);
static_assert(offsetof(MUSIC_CONFIG, help_on) == 12188 && offsetof(MUSIC_CONFIG, no_slide) == 12200);
static_assert(offsetof(MUSIC_CONFIG, background_variants) == 12204 && offsetof(MUSIC_CONFIG, voice_count) == 12300);
static_assert(offsetof(MUSIC_CONFIG, first_track_picture) == 12336 && offsetof(MUSIC_CONFIG, items_placed) == 12348);
static_assert(offsetof(MUSIC_CONFIG, page_count) == 12352);

// ---- tables 12 and 13: scene list (two variants) ----
struct SCENE_STYLE_SET {
    int32_t label, digits, locked;  // ui entries
};
struct SCENE_RECORD {
    int32_t thumbnail;              // added to first_thumbnail
    int32_t flag;                   // unlock flag offset, also the scene's id
    int32_t entry;                  // script entry of its replay, -1 none
    int32_t style;                  // style set 0-7
    int32_t number;                 // display number (two digits)
};
static_assert(sizeof(SCENE_STYLE_SET) == 12 && sizeof(SCENE_RECORD) == 20);
struct SCENE_TITLE_RANGE {
    int32_t low, high;              // scene indexes
};

struct SCENE_CONFIG {
    int32_t present;
    int32_t category_style;         // 1 tabs, 2 tabs and drag paging between categories
    int32_t unlocked_tabs_only;
    int32_t page_style;             // 1 page buttons, 5 previous/next
    int32_t progress;               // 1-2 percent of all / of the category, 3-4 seen/total, 0 none
    int32_t action_present[5];      // buttons 66-70
    int32_t action_target[5];
    int32_t action_argument[5];     // for target 7: the variant
    int32_t cancel_to_title;
    int32_t flag_base;              // system flag base of the scenes' unlock flags
    HIT_AREA items[72];             // 0 progress, 1 complete mark, 2-9 decorations, 10-25 tabs, 26-33 page
                                    // buttons, 34-65 thumbnails, 66-70 actions, 71 back
    ALIGN_CODE align[72];
    int32_t nav_neighbours;
    int32_t background;             // -1 the variant's default
    int32_t number_style;
    int32_t complete_picture;       // -1 none
    int32_t frame_picture;          // -1 none
    int32_t last_frame_picture;     // the scene last opened by the script, -1 none
    int32_t frame_x, frame_y;
    int32_t first_thumbnail;
    int32_t thumb_style;            // 0-1 hover fades, 2 hover shows the other half, 3 also the locked state
    int32_t halves_side_by_side;
    SCENE_STYLE_SET style_sets[8];
    int32_t selection_picture;      // -1 none
    int32_t first_caption;          // -1 none
    int32_t caption_x, caption_y;
    int32_t background_mode;        // 0 fixed, 1 per category, 2 per page
    int32_t first_background;
    int32_t per_page;               // 1-32
    int32_t category_size[16];      // scenes per category
    SCENE_RECORD scenes[512];
    int32_t help_on;
    int32_t help_x, help_y;
    int32_t title_range_count;
    SCENE_TITLE_RANGE title_ranges[8];
    char titles[8][2][64];          // per range: the replay's title and its second line
    RES_ENTRY background_variants[8];
    CFG_PICK_LIST music;            // first value -2: keep whatever plays
    int32_t voice_count;            // entry voices
    int32_t voices[8];
    int32_t items_placed;
    int32_t reserved_23340;
};
static_assert(sizeof(SCENE_CONFIG) == 23344);
static_assert(offsetof(SCENE_CONFIG, progress) == 16 && offsetof(SCENE_CONFIG, action_present) == 20);
static_assert(offsetof(SCENE_CONFIG, action_target) == 40 && offsetof(SCENE_CONFIG, action_argument) == 60);
static_assert(offsetof(SCENE_CONFIG, cancel_to_title) == 80 && offsetof(SCENE_CONFIG, items) == 88);
static_assert(offsetof(SCENE_CONFIG, align) == 11320 && offsetof(SCENE_CONFIG, nav_neighbours) == 11608);
static_assert(offsetof(SCENE_CONFIG, background) == 11612 && offsetof(SCENE_CONFIG, frame_x) == 11632);
static_assert(offsetof(SCENE_CONFIG, first_thumbnail) == 11640 && offsetof(SCENE_CONFIG, style_sets) == 11652);
static_assert(offsetof(SCENE_CONFIG, selection_picture) == 11748 && offsetof(SCENE_CONFIG, caption_x) == 11756);
static_assert(offsetof(SCENE_CONFIG, background_mode) == 11764 && offsetof(SCENE_CONFIG, per_page) == 11772);
static_assert(offsetof(SCENE_CONFIG, category_size) == 11776 && offsetof(SCENE_CONFIG, scenes) == 11840);
static_assert(offsetof(SCENE_CONFIG, help_on) == 22080 && offsetof(SCENE_CONFIG, title_range_count) == 22092);
static_assert(offsetof(SCENE_CONFIG, title_ranges) == 22096 && offsetof(SCENE_CONFIG, titles) == 22160);
static_assert(offsetof(SCENE_CONFIG, background_variants) == 23184 && offsetof(SCENE_CONFIG, music) == 23280);
static_assert(offsetof(SCENE_CONFIG, voice_count) == 23300 && offsetof(SCENE_CONFIG, items_placed) == 23336);

// ---- table 14: extras menu ----
struct EXTRAS_CONFIG {
    int32_t present;
    int32_t shares_background;      // with the title and backup screens
    HIT_AREA items[25];             // 0-7 decorations, 8-23 entries, 24 back
    ALIGN_CODE align[25];
    int32_t nav_neighbours;
    int32_t background;             // -1 entry 101
    int32_t button_picture;         // -1 entry 102
    int32_t help_on;
    int32_t help_x, help_y;
    RES_ENTRY background_variants[8];
    int32_t music;                  // -1 none
    int32_t reserved_4132;
    int32_t action[16];             // of entries 8-23
    int32_t argument[16];
    int32_t items_placed;
};
static_assert(sizeof(EXTRAS_CONFIG) == 4268 && offsetof(EXTRAS_CONFIG, items) == 8);
static_assert(offsetof(EXTRAS_CONFIG, align) == 3908 && offsetof(EXTRAS_CONFIG, nav_neighbours) == 4008);
static_assert(offsetof(EXTRAS_CONFIG, background) == 4012 && offsetof(EXTRAS_CONFIG, help_on) == 4020);
static_assert(offsetof(EXTRAS_CONFIG, background_variants) == 4032 && offsetof(EXTRAS_CONFIG, music) == 4128);
static_assert(offsetof(EXTRAS_CONFIG, action) == 4136 && offsetof(EXTRAS_CONFIG, argument) == 4200);
static_assert(offsetof(EXTRAS_CONFIG, items_placed) == 4264);

// ---- table 15: name entry ----
struct NAMEENTRY_CONFIG {
    int32_t present;
    int32_t reset_button;           // item 96
    HIT_AREA items[119];            // 0 the name line, 1-90 cells, 91-93 tabs, 94-96 buttons, 97-108 number
                                    // pad, 109-110 text boxes, 111-118 decorations
    ALIGN_CODE align[119];
    int32_t decoration_kind[8];     // entry kind shown by decorations 111-118, 99 every kind
    char grid[3][90][3];            // three pages of 90 cells: a two-byte character and a NUL
    uint8_t reserved_19890[2];
    uint8_t cell_rgb[4];
    uint8_t hover_rgb[4];
    int32_t cursor_x[2];            // grid kinds, number kind
    int32_t cursor_y[2];
    int32_t box_x[2], box_y[2];     // text boxes 0 and 1
    int32_t box_flags;
    int32_t help_on;
    int32_t help_x, help_y;
    RES_ENTRY background_variants[8];
    int32_t music;                  // -1 none
    int32_t confirm_sound;
    int32_t items_placed;
};
static_assert(sizeof(NAMEENTRY_CONFIG) == 20056 && offsetof(NAMEENTRY_CONFIG, items) == 8);
static_assert(offsetof(NAMEENTRY_CONFIG, align) == 18572 && offsetof(NAMEENTRY_CONFIG, decoration_kind) == 19048);
static_assert(offsetof(NAMEENTRY_CONFIG, grid) == 19080 && offsetof(NAMEENTRY_CONFIG, cell_rgb) == 19892);
static_assert(offsetof(NAMEENTRY_CONFIG, hover_rgb) == 19896 && offsetof(NAMEENTRY_CONFIG, cursor_x) == 19900);
static_assert(offsetof(NAMEENTRY_CONFIG, cursor_y) == 19908 && offsetof(NAMEENTRY_CONFIG, box_x) == 19916);
static_assert(offsetof(NAMEENTRY_CONFIG, box_y) == 19924 && offsetof(NAMEENTRY_CONFIG, box_flags) == 19932);
static_assert(offsetof(NAMEENTRY_CONFIG, help_on) == 19936 && offsetof(NAMEENTRY_CONFIG, background_variants) == 19948);
static_assert(offsetof(NAMEENTRY_CONFIG, music) == 20044 && offsetof(NAMEENTRY_CONFIG, items_placed) == 20052);

// ---- table 16: chapter select ----
struct CHAPTER_ENTRY {
    int32_t kind;                   // 0 none, 1 chapter, 6 link
    int32_t locked_style;           // non-zero: drawn locked; 2: hover shown only on the hovered entry
    int32_t hover_fade;
    int32_t page;                   // -1 every page
    int32_t argument;               // link: index into the system configuration's link table
    int32_t unused;
    int32_t confirmation;           // -1 none, else text row confirmation + 589
};
static_assert(sizeof(CHAPTER_ENTRY) == 28);

struct CHAPTER_CONFIG {
    int32_t present;
    int32_t page_style;             // 1 page buttons, 5 previous/next, 2 keys only
    int32_t back_button;            // 1: item 48, and cancel leaves
    HIT_AREA items[49];             // 0-15 page buttons, 16-47 entries, 48 back
    ALIGN_CODE align[49];
    int32_t nav_neighbours;
    int32_t entry_picture;          // -1 entry 114
    int32_t page_picture_a[16];     // -1 none
    int32_t page_picture_b[16];
    int32_t help_on;
    int32_t help_x, help_y;
    RES_ENTRY background_variants[8];
    int32_t page_music[16];         // -1 none
    int32_t choice_sound;           // channel 6
    CHAPTER_ENTRY entries[32];
    int32_t reserved_9060;
    int32_t items_placed;
};
static_assert(sizeof(CHAPTER_CONFIG) == 9068 && offsetof(CHAPTER_CONFIG, items) == 12);
static_assert(offsetof(CHAPTER_CONFIG, align) == 7656 && offsetof(CHAPTER_CONFIG, nav_neighbours) == 7852);
static_assert(offsetof(CHAPTER_CONFIG, entry_picture) == 7856 && offsetof(CHAPTER_CONFIG, page_picture_a) == 7860);
static_assert(offsetof(CHAPTER_CONFIG, page_picture_b) == 7924 && offsetof(CHAPTER_CONFIG, help_on) == 7988);
static_assert(offsetof(CHAPTER_CONFIG, background_variants) == 8000 && offsetof(CHAPTER_CONFIG, page_music) == 8096);
static_assert(offsetof(CHAPTER_CONFIG, choice_sound) == 8160 && offsetof(CHAPTER_CONFIG, entries) == 8164);
static_assert(offsetof(CHAPTER_CONFIG, items_placed) == 9064);

// ---- table 17: map ----
struct MAP_DESTINATION {
    int16_t style;                  // picture style: two pictures (normal, hovered) per style
    int16_t x, y, w, h;
    int16_t name_style;             // three name pictures per style; also the name placement
    uint8_t unused[4];
    float frame;                    // current marker frame (run time)
    float timer;                    // marker frame timer (run time)
};
static_assert(sizeof(MAP_DESTINATION) == 24);

struct MAP_DEFINITION {
    int32_t picture;                // graphic archive entry
    int32_t music;                  // "music.dat" entry, -1 none
    int32_t count;                  // destinations, 0-16
    MAP_DESTINATION destinations[16];
};
static_assert(sizeof(MAP_DEFINITION) == 396);

struct MAP_MARKER_KIND {
    int32_t picture;                // -1 none
    int32_t hovered;                // -1: the same picture
    int32_t frames;                 // rows of the picture
    int32_t frame_time;
};
static_assert(sizeof(MAP_MARKER_KIND) == 16);

struct MAP_NAME_PLACEMENT {
    int16_t marker_x, name_a_x, name_b_x;
    int16_t marker_y, name_a_y, name_b_y;
    int16_t names_shown;
    int16_t unused;
};
static_assert(sizeof(MAP_NAME_PLACEMENT) == 16);

struct MAP_CONFIG {
    int32_t present;
    int32_t flag_base;              // destination i is shown while game flag base + i is set
    int32_t variable_base;          // game variable base + i: the marker kind of destination i
    HIT_AREA items[19];             // 0 title picture, 1-2 date numbers, 3-18 destinations
    ALIGN_CODE align[19];
    int32_t first_destination_picture;  // two per style: normal and hovered
    int32_t first_name_picture;     // three per name style
    int32_t date_digits;            // -1 no date
    MAP_MARKER_KIND markers[16];
    int32_t hover_zoom;
    int32_t help_on;
    int32_t help_x, help_y;
    int32_t hover_sound;
    int32_t choice_sound;
    MAP_NAME_PLACEMENT names[32];
    MAP_DEFINITION maps[64];
    int32_t items_placed;
};
static_assert(sizeof(MAP_CONFIG) == 29204 && offsetof(MAP_CONFIG, items) == 12);
static_assert(offsetof(MAP_CONFIG, align) == 2976 && offsetof(MAP_CONFIG, first_destination_picture) == 3052);
static_assert(offsetof(MAP_CONFIG, date_digits) == 3060 && offsetof(MAP_CONFIG, markers) == 3064);
static_assert(offsetof(MAP_CONFIG, hover_zoom) == 3320 && offsetof(MAP_CONFIG, help_on) == 3324);
static_assert(offsetof(MAP_CONFIG, hover_sound) == 3336 && offsetof(MAP_CONFIG, names) == 3344);
static_assert(offsetof(MAP_CONFIG, maps) == 3856 && offsetof(MAP_CONFIG, items_placed) == 29200);

// ---- table 18: manual ----
struct MANUAL_CONFIG {
    int32_t present;
    int32_t page_style;             // 1 page buttons, 5 previous/next, 2 keys only
    int32_t close_on_last_page;     // unless opened from the title or the extras
    HIT_AREA items[25];             // 0-7 page buttons, 8-23 decorations (user_word: page, -1 every page;
                                    // layer, 0 below the buttons, 1 above), 24 close
    ALIGN_CODE align[25];
    int32_t nav_neighbours;
    int32_t button_fades[8];        // page button j fades with the hover sequence
    uint8_t reserved_4048[68];
    int32_t over_opener;            // drawn over the screen it was opened from
    int32_t pages[8];               // for the logical window size
    int32_t help_on;
    int32_t help_x, help_y;
    RES_ENTRY page_variants[8][8];  // by page
    int32_t reserved_4932;
    int32_t page_count;             // 1-8
    int32_t items_placed;
};
static_assert(sizeof(MANUAL_CONFIG) == 4944 && offsetof(MANUAL_CONFIG, items) == 12);
static_assert(offsetof(MANUAL_CONFIG, align) == 3912 && offsetof(MANUAL_CONFIG, nav_neighbours) == 4012);
static_assert(offsetof(MANUAL_CONFIG, button_fades) == 4016 && offsetof(MANUAL_CONFIG, over_opener) == 4116);
static_assert(offsetof(MANUAL_CONFIG, pages) == 4120 && offsetof(MANUAL_CONFIG, help_on) == 4152);
static_assert(offsetof(MANUAL_CONFIG, page_variants) == 4164 && offsetof(MANUAL_CONFIG, page_count) == 4936);
static_assert(offsetof(MANUAL_CONFIG, items_placed) == 4940);

// ---- table 19: the mode-16 screen's table, which no screen of this program reads ----
struct MODE16_CONFIG {
    uint8_t reserved_0[2820];
};
static_assert(sizeof(MODE16_CONFIG) == 2820);

// ---- table 20: save backup ----
struct BACKUP_CONFIG {
    int32_t present;
    int32_t shares_background;      // with the title and extras screens
    HIT_AREA items[11];             // 0-7 decorations, 8 back up, 9 restore, 10 back
    ALIGN_CODE align[11];
    int32_t reserved_1768;
    int32_t background;             // -1 entry 122
    int32_t decoration_picture;     // -1 entry 124
    int32_t button_picture;         // -1 entry 123
    int32_t help_on;
    int32_t help_x, help_y;
    RES_ENTRY background_variants[8];
    int32_t info_font;              // index into the configured fonts
    uint8_t reserved_1896[12];
    int32_t info_anchor;            // item whose position anchors the information text
    int32_t info_x, info_y;
    int32_t music;                  // -1 none
    int32_t items_placed;
};
static_assert(sizeof(BACKUP_CONFIG) == 1928 && offsetof(BACKUP_CONFIG, items) == 8);
static_assert(offsetof(BACKUP_CONFIG, align) == 1724 && offsetof(BACKUP_CONFIG, background) == 1772);
static_assert(offsetof(BACKUP_CONFIG, button_picture) == 1780 && offsetof(BACKUP_CONFIG, help_on) == 1784);
static_assert(offsetof(BACKUP_CONFIG, background_variants) == 1796 && offsetof(BACKUP_CONFIG, info_font) == 1892);
static_assert(offsetof(BACKUP_CONFIG, info_anchor) == 1908 && offsetof(BACKUP_CONFIG, music) == 1920);
static_assert(offsetof(BACKUP_CONFIG, items_placed) == 1924);

// ---- table 21: status ----
struct STATUS_TEXT {
    uint8_t disabled;               // 0xFF: the record is not used
    uint8_t kind;                   // 0 a configuration text number, 1 the number of a variable shown with %d
    uint8_t reserved_2[2];
    int32_t flags;                  // drawing attributes handed to gxfont_draw_text
    uint8_t text_rgb[4];
    uint8_t edge_rgb[4];
};
static_assert(sizeof(STATUS_TEXT) == 16);

struct STATUS_CONFIG {
    int32_t present;
    int32_t variable_base;          // text item k reads game variable base + k
    int32_t over_game;              // draw over the game screen instead of the own background
    HIT_AREA items[97];             // 0-31 decorations, 32 close, 33-96 text items
    ALIGN_CODE align[97];
    int32_t reserved_15532;
    int32_t font;                   // bitmap font entry of the font archive
    STATUS_TEXT texts[64];
    int32_t reserved_16564;
    int32_t help_on;
    int32_t help_x, help_y;
    RES_ENTRY background_variants[8];
    CFG_PICK_LIST music;            // first value -1 none, -2 keep whatever plays
    int32_t items_placed;
};
static_assert(sizeof(STATUS_CONFIG) == 16700 && offsetof(STATUS_CONFIG, items) == 12);
static_assert(offsetof(STATUS_CONFIG, align) == 15144 && offsetof(STATUS_CONFIG, font) == 15536);
static_assert(offsetof(STATUS_CONFIG, texts) == 15540 && offsetof(STATUS_CONFIG, help_on) == 16568);
static_assert(offsetof(STATUS_CONFIG, background_variants) == 16580 && offsetof(STATUS_CONFIG, music) == 16676);
static_assert(offsetof(STATUS_CONFIG, items_placed) == 16696);
