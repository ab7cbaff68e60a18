#pragma once
// CTEXT_INPUT: the program's single-line text entry. It takes the characters of WM_CHAR, filters them by a
// field type, keeps the typed text up to a maximum length, handles Backspace, Enter and Escape, recalls
// committed lines with the arrow keys, parses a committed line into comma-separated cells and runs three
// small animations (show or hide, bounce, caret blink) whose values the drawing code reads.
#include <cstdint>

#include "engine/base/key_list.h"
#include "engine/base/text_table.h"
#include "engine/base/tween.h"

// Field types (character filters).
constexpr int TEXTINPUT_TYPE_FREE = 0;     // letters, digits, " *+,-/_"; Enter commits the line
constexpr int TEXTINPUT_TYPE_ADDRESS = 1;  // letters, digits, "-_", "." and "@" not after a "."
constexpr int TEXTINPUT_TYPE_UPPER = 2;    // letters as upper case, digits
constexpr int TEXTINPUT_TYPE_LOWER = 3;    // letters as lower case, digits
constexpr int TEXTINPUT_TYPE_DIGITS = 4;
constexpr int TEXTINPUT_TYPE_BYTES = 5;    // every byte: double-byte text of the system code page

// States.
constexpr int TEXTINPUT_TYPING = 0, TEXTINPUT_DONE = 1, TEXTINPUT_CANCELLED = 2;

struct CTEXT_INPUT {
    int32_t type;
    int32_t active;
    int32_t state;
    char* text;             // capacity + 1 bytes, always terminated
    int32_t capacity;
    int32_t max_len;        // at most the capacity
    int32_t length;
    int32_t pending_lead;   // type 5: a lead byte was appended, its trail byte is next
    int32_t style;          // handed to the drawing code
    CTEXT_TABLE parser;     // cells of the last committed line
    int32_t committed;
    CKEY_LIST log;          // copies of committed lines
    CKEY_LIST history;
    CKEY_LIST extra;
    int32_t x, y;
    int32_t history_cursor;
    TWEEN_SEQUENCE anim[3];  // 0 show/hide, 1 bounce, 2 caret blink
};

// What the text entry fields (mode 1 or 2) do around a typed character. Either may be null.
struct TEXTINPUT_FIELD_HOOKS {
    void (*current_font)();  // selects the current field's font before the key is handled
    void (*render)();        // redraws the current field after its text changed
};
void textinput_set_field_hooks(const TEXTINPUT_FIELD_HOOKS* hooks);

// The global field: cleared before start-up, created at its end (separator ',', capacity 64), destroyed at
// shut-down.
void textinput_clear();
int textinput_create();
void textinput_destroy();
CTEXT_INPUT* textinput_global();  // null when none exists

void textinput_construct(CTEXT_INPUT* f);
// 0, 1 when memory ran out. Initial text may be null.
int textinput_init(CTEXT_INPUT* f, char separator, int capacity, const char* initial);
void textinput_release(CTEXT_INPUT* f);

// Mode word: 0 no field, 1 or 2 a text entry field takes the characters.
void textinput_set_mode(int v);
int textinput_get_mode();
// Mode 0 and the global field back to type 0, maximum 64, style 64.
void textinput_reset();
// Releases the global field and puts the component's state back as a fresh program has it (the field hooks
// stay).
void textinput_reset_state();
void textinput_configure(CTEXT_INPUT* f, int type, int maximum, int style);

// WM_CHAR: the character as the window gives it (a UTF-16 unit); type 5 fields get its code-page bytes.
void textinput_on_char(uint32_t c);
// One character or byte: 1 when the visible text changed.
int textinput_key(CTEXT_INPUT* f, int c);
// 0 accepted (the case may have been changed), 1 rejected.
int textinput_filter_char(const CTEXT_INPUT* f, int* c);
void textinput_backspace(CTEXT_INPUT* f);
void textinput_commit(CTEXT_INPUT* f);
// Switches the field on or off (keep: an inactive field keeps its text); the new active flag.
int textinput_toggle(CTEXT_INPUT* f, int keep);
int textinput_history_prev(CTEXT_INPUT* f);
int textinput_history_next(CTEXT_INPUT* f);

// The text is cut to the maximum length without splitting a double-byte character; the new length.
int textinput_set_text(CTEXT_INPUT* f, const char* text);
// out: at least capacity + 1 bytes.
void textinput_copy_text(const CTEXT_INPUT* f, char* out);
void textinput_set_position(CTEXT_INPUT* f, int x, int y);
void textinput_get_position(const CTEXT_INPUT* f, int* x, int* y);
void textinput_set_state(CTEXT_INPUT* f, int s);
int textinput_is_active(const CTEXT_INPUT* f);
void textinput_get_type_info(const CTEXT_INPUT* f, int* type, int* maximum, int* style);

// Advances the three animations; the state.
int textinput_animate(CTEXT_INPUT* f, float delta);
// 0 with the show/hide value (0 when idle and the field is active), 1 when there is none.
int textinput_anim0_value(const CTEXT_INPUT* f, int* v);
int textinput_anim1_value(const CTEXT_INPUT* f);
int textinput_anim2_value(const CTEXT_INPUT* f);
// which 0: key 0 shows, key 1 hides; which 1 and 2 start their loops.
void textinput_anim_start(CTEXT_INPUT* f, int which, int key);
