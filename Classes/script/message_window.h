#pragma once
// The message window: the game layer around the message text engine. It owns the engine and its state
// (kept in the game save record), renders the laid-out segments into texture slots with the text styles,
// draws them with their per-character fade, offers in-text choices as hit entries, runs the per-frame
// update that reveals text and resumes the script at the end of a message, keeps auto and skip mode, the
// name plate and the log-jump snapshots.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/script/message_stores.h"
#include "engine/script/message_text.h"

struct CSCRIPT_VM;
struct CSAVEDATA_GAME;

// Texture slots of the window.
constexpr int MSGWIN_SLOT_TEXT = 100;        // 100-131 text of segment i (a choice's highlighted form)
constexpr int MSGWIN_SLOT_CHOICE_PLAIN = 132;  // 132-163 plain form of choice segments
constexpr int MSGWIN_SLOT_RUBY = 200;        // 200-231 ruby text of segment i
constexpr int MSGWIN_SLOT_NAME = 299;
constexpr int MSGWIN_SLOT_CONTINUE_ICON = 30;
constexpr int MSGWIN_SLOT_PAGE_ICON = 39;

// Text styles the window uses (font slots 8-11 are styles 0-3).
constexpr int MSGWIN_STYLE_TEXT = 0;
constexpr int MSGWIN_STYLE_CHOICE = 1;
constexpr int MSGWIN_STYLE_NAME = 2;
constexpr int MSGWIN_STYLE_RUBY = 3;

struct TEXT_AREA {
    int32_t a;
    int16_t x, y, w, h;
    int32_t b, c;
};
static_assert(sizeof(TEXT_AREA) == 20);

struct MSGWIN_NAME_PLATE {
    char name[128];
    int32_t object;  // graphic object the plate is bound to, -1 none
    int32_t shown;
    int32_t tex_w, tex_h;
    int32_t x, y, mode;
    int32_t after_script, hide_script;  // -1 none
    int32_t width_limit;
    int32_t plate_x, plate_y, scale;    // placement of the last shown name
};

// The window's block of the game save record: 8 bytes, MESSAGE_STATE, the window's own settings, and the four
// text areas in the block's last 80 bytes, where the graphic objects read their pictures.
struct MSGWIN_RECORD_HEAD {
    int32_t reserved[2];
    MESSAGE_STATE state;
    MSGWIN_NAME_PLATE name;
    int32_t wrap_on, wrap_width;
    int32_t text_scale;
    int32_t skip_lock;
    int32_t callback_id, callback_script;
    int32_t click_area_on, click_area_object;
    int32_t alpha;
    int32_t owner_thread;  // thread that showed the current message (-1 none)
    MSG_KEY voice_keys[3];
    int32_t indent_count;
    MESSAGE_INDENT_CHAR indents[2];
};
constexpr size_t MSGWIN_RECORD_SIZE = 83184;
constexpr size_t MSGWIN_AREAS_OFFSET = MSGWIN_RECORD_SIZE - 4 * sizeof(TEXT_AREA);
struct MSGWIN_RECORD : MSGWIN_RECORD_HEAD {
    uint8_t unused[MSGWIN_AREAS_OFFSET - sizeof(MSGWIN_RECORD_HEAD)];
    TEXT_AREA areas[4];
};
static_assert(sizeof(MSGWIN_RECORD) == MSGWIN_RECORD_SIZE);

// Settings of the window from the game configuration (defaults when the table leaves them -1).
struct MSGWIN_CONFIG {
    int32_t log_enabled;        // message log entries for shown texts
    int32_t read_marks;         // read-text table
    int32_t log_jump;           // 0 never, 1 always, 2 only while skip is off
    int32_t two_state_choices;
    int32_t voice_base;         // first voice channel - 10, -1 none
    int32_t text_w, text_h;     // text slot size (-1 defaults: window width, 64)
    int32_t ruby_w, ruby_h;     // ruby slot size (-1 defaults: half the window width, 32)
    int32_t window_x, window_y; // position of the text origin in the window
    int32_t skip_read_only;     // the player's setting: skip only read text
    int32_t auto_base;          // auto delay base in frames
    int32_t auto_percent;       // the player's auto speed
    int32_t choice_stops_auto;  // picking a choice turns auto and skip off
    int32_t icon_cell_w, icon_cell_h, icon_frames;  // the page icon's strip (slot 39)
    float icon_frame_time;
    int32_t icon2_cell_w, icon2_cell_h, icon2_frames;  // the continue icon's strip (slot 30)
    float icon2_frame_time;
    int32_t auto_ignores_voice; // the player's setting: auto mode does not wait for the voice
    int32_t duck_channels[4];   // script channels (engine channel - 10) paused while a voice of their category plays
    int32_t summary_bytes;      // bytes per summary line (-1 default: 48)
    int32_t summary_shown_text; // the summary is the shown characters of every segment
    int32_t save_summary;       // saves take the current text as their summary
    int32_t continue_icon;      // a continue icon (slot 30) is drawn while more segments follow
    int32_t continue_icon_x, continue_icon_y;
};

// Services the window reaches; each entry is optional.
struct MSGWIN_LINKS {
    void (*hit_set_rect)(int entry, int x, int y, int w, int h);
    void (*hit_enable)(int entry, int on);
    void (*blink_restart)();
    int (*blink_value)();
    int (*accepts_input)();
    void (*window_size)(int* w, int* h);
    float (*reveal_factor)();  // the floating handle's text speed (1.0 = normal)
};

MSGWIN_LINKS* msgwin_links();
MSGWIN_CONFIG* msgwin_config();
void msgwin_config_defaults(MSGWIN_CONFIG* c);
// Takes the values the game configuration holds into the window's settings.
void msgwin_config_load();

// Life cycle.
int msgwin_startup(CSCRIPT_VM* vm);
void msgwin_engine_clear();
void msgwin_reset_state();
void msgwin_shutdown();
// Shuts the window down and puts its component state back as a fresh program has it (settings from the
// current game table, no engine, snapshots, icons, timeout, sizes or summary).
void msgwin_reset_window();
CMESSAGE_TEXT* msgwin_engine();
MSGWIN_RECORD* msgwin_record();
BACKLOG_LOG* msgwin_backlog();
READ_TEXT_TABLE* msgwin_read_table();
MESSAGE_VARS* msgwin_vars();
void msgwin_set_vm(CSCRIPT_VM* vm);
// The text with its message variables expanded and its escapes resolved, as a message shows it; the text
// as it is when there is no engine yet or a variable reference is bad.
std::string msgwin_expand_vars(const char* text);

// Per frame.
void msgwin_update(int hovered, float delta);
void msgwin_draw(int target, int ox, int oy, int hovered, int first_choice);

// Text.
void msgwin_draw_text();
void msgwin_clear();
void msgwin_engine_reset();
// Wraps the text for the width (opcode 223); 1 when out holds a wrapped copy.
int msgwin_prepare_ruby(const char* text, char* out, int32_t out_size);
void msgwin_layout_reset(MESSAGE_STATE* s);
// A save's summary of the shown text: two lines.
struct MSGWIN_SUMMARY {
    char lines[2][80];
};
MSGWIN_SUMMARY* msgwin_summary();
// With a text: that text; else the current message's lines (or, when configured, its shown characters into
// the game record's summary text).
void msgwin_copy_text(MSGWIN_SUMMARY* out, const char* text);
void msgwin_save_summary();

// Choices.
int msgwin_choices_prepare();
void msgwin_choice_hover(int entry);
void msgwin_choice_select(int entry);
// The number a choice piece reports (pieces joined with "@-" share the number of their choice).
int msgwin_choice_number(int n);
int msgwin_choice_is_joined(int n);
int msgwin_choice_entry_number(int entry);
int msgwin_choice_count();

// Modes.
int msgwin_auto_on();
int msgwin_skip_on();
void msgwin_toggle_auto();
void msgwin_toggle_skip();
void msgwin_set_auto(int on);
void msgwin_set_skip(int on);
void msgwin_option_bits(int word, int bit0, int bit1);
void msgwin_slow_char_set(int slot, const char* text, int32_t factor);

// Voices (no voice channels are configured while the base is -1: every operation is a no-op).
// Engine channel of voice channel i (0-2), -1 when the game has none.
int msgwin_voice_channel(int i);
const MSG_KEY* msgwin_voice_of_text();
int msgwin_voice_playing(int category);
void msgwin_voice_start();
void msgwin_voices_pause();
void msgwin_voices_resume();
void msgwin_voice_stop_all();
void msgwin_voice_pending(int on);
void msgwin_duck_for_voice(int category);
void msgwin_duck_all();
void msgwin_duck_release();

// Ruby boxes of the current message (relative to the window): measured from the ruby texts of opcode 79.
void msgwin_measure_ruby();
int msgwin_ruby_box(int i, int32_t* x, int32_t* y, int32_t* w, int32_t* h);  // 0, or 1 when segment i has none
const char* msgwin_ruby_text(int i);  // null when segment i has no ruby

// Name plate.
int msgwin_draw_name();
void msgwin_hide_name();
// Binds the plate's texture to its graphic object at the plate's placement.
void msgwin_bind_name_plate();
void msgwin_name_reset();

// After a load: fonts rebuilt, the restored message and name plate drawn again (a damaged message state is
// dropped), snapshots cleared.
void msgwin_after_load();
// Checks the window's block of a loaded save: the message state, the thread that showed the message, the
// indent table's count and the name plate's text. Null when it can be used, else the reason.
const char* msgwin_validate_record(const MSGWIN_RECORD* record);

// Message log and snapshots.
void msgwin_log_option(int on);
void msgwin_snapshots_clear();
int msgwin_snapshot_store(int16_t script, int32_t string, const void* data, int32_t length);
const uint8_t* msgwin_snapshot_find(const BACKLOG_ENTRY* entry, int32_t* length);
// Fills record from the snapshot of the log entry; 1 on success, 0 when there is none or it is damaged.
int msgwin_log_jump(const BACKLOG_ENTRY* entry, CSAVEDATA_GAME* record);

// Choice time-out in milliseconds from now (0 = none), measured on the update's frame clock.
void msg_choice_timeout_set(uint32_t ms);

// Services the message instructions reach; each entry is optional.
struct MSG_SHOW_HOOKS {
    BACKLOG_ENTRY* (*log_jump_entry)();  // the entry being shown again after a jump back from the log
    int (*accepts_input)();              // the game screen accepts message input
    void (*object_size)(int object, int32_t* w, int32_t* h);
    int (*object_picture)(int object, int32_t* picture, int32_t* w, int32_t* h);  // 0 when it has one
    void (*bind_name_plate)(int object);
    void (*apply_speed)();               // re-apply the player's speed settings
    void (*text_shown)();                // after each shown text (the menu's log and voice buttons)
};
MSG_SHOW_HOOKS* msg_show_hooks();
int msg_reveal_at_once_pending();
