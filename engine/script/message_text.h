#pragma once
// Message text engine: "@" markup into segments, measuring and layout, character-by-character reveal
// with waits, and the queries the message window, the game screen and the message log use.
// All records here are stored whole in save files: fixed-width, little-endian.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/str.h"
#include "platform/glyph_source.h"

struct CFONT_RENDER;

constexpr int MSG_MAX_SEGMENTS = 32;
constexpr int MSG_SEGMENT_TEXT = 128;  // 127 bytes and a NUL
constexpr int MSG_MAX_CHARS = 128;
constexpr int MSG_ANCHORS = 16;
constexpr int MSG_RUBY_TEXTS = 16;
constexpr int MSG_SLOW_CHARS = 32;
constexpr int MSG_FADE_HIDDEN = -25500;

// Message flags.
enum : uint32_t {
    MSGF_ADVANCE = 0x1,
    MSGF_WAITING = 0x2,
    MSGF_CHOICES = 0x4,
    MSGF_WAIT_BEGUN = 0x8,
    MSGF_INSTANT = 0x10,
    MSGF_SKIP = 0x20,
    MSGF_MODE2_CHOICE = 0x40,
    MSGF_AUTO = 0x80,
    MSGF_CHOICES_OFFERED = 0x100,
    MSGF_SLOW_CHAR = 0x200,
    MSGF_STOP_MARK = 0x400,
    MSGF_HOLD_MARK = 0x800,
    MSGF_PAGE_SET = 0x1000,
    MSGF_NO_CLICK = 0x2000,
    MSGF_PAGE_WAIT = 0x4000,
    MSGF_UPDATED = 0x8000,
    MSGF_CHOICES_CLOSED = 0x10000,
    MSGF_ERASE = 0x20000,
    MSGF_NO_PICK_SOUND = 0x40000,
    MSGF_VOICE_PENDING = 0x80000,
    MSGF_JOINED_CHOICE = 0x100000,
    MSGF_CONTINUES = 0x200000,
};

// String and int variables inserted by "@Vs", "@Vi" and "@Vc".
struct MESSAGE_VARS {
    char strings[8][128];
    int32_t ints[16];
};
static_assert(sizeof(MESSAGE_VARS) == 1088);

// A string variable set by the script is markup when it is inserted; one the player typed (name entry,
// text fields) is plain text. The typed mark is the slot's last byte, behind the terminator, so the
// variables block keeps its size and stays in the saves and the log as before; typed text keeps at most
// MSG_VAR_TYPED_MAX bytes.
constexpr int MSG_VAR_TYPED_MAX = 126;
// Stores typed text (cut without splitting a double-byte character) and marks it; n outside 0-7 does nothing.
void msg_var_set_typed(MESSAGE_VARS* vars, int n, const char* text);
int msg_var_is_typed(const MESSAGE_VARS* vars, int n);

struct MSG_BOX {
    int16_t x, y, w, h;
};

struct MESSAGE_SEGMENT {
    char text[MSG_SEGMENT_TEXT];
    int32_t length;
    int32_t seg_flags;      // 1 "@M", 2 "@-"
    uint32_t event_mask;    // "@A" bits
    int16_t erase_mark;     // "@El"
    int16_t hold_mark;      // "@F"
    int32_t stop_mark;      // "@I"
    int32_t click_wait;     // 0, 1 "@K", 2 "@k"
    int32_t no_wait;        // "@N"
    int32_t display_mode;   // 0, 1 "@S", 2 "@T", 11 "@s", 12 "@t"
    int32_t speed_factor;   // -1 none
    int32_t anchor;         // "@B", -1 none
    int32_t text_color;     // "@Ct"
    int32_t shadow_color;   // "@Cs"
    int32_t ruby;           // "@R", -1 none
    int32_t page_end;       // "@P"
    int16_t widths[MSG_MAX_CHARS];
    int16_t heights[MSG_MAX_CHARS];
    int32_t line;
    MSG_BOX box;
    MSG_BOX box2;
    int32_t char_count;
    int16_t xpos[MSG_MAX_CHARS];  // right edge of each character from the box x
    int16_t fade[MSG_MAX_CHARS];  // -25500 hidden .. 0 shown
    uint8_t reserved[8];
};
static_assert(sizeof(MESSAGE_SEGMENT) == 1240);
static_assert(offsetof(MESSAGE_SEGMENT, widths) == 184 && offsetof(MESSAGE_SEGMENT, line) == 696);
static_assert(offsetof(MESSAGE_SEGMENT, char_count) == 716 && offsetof(MESSAGE_SEGMENT, fade) == 976);

struct MSG_TEXT_EVENT {
    int32_t kind;  // 1 call, 2 sound effect, 3 voice
    int32_t address;
    int32_t a, b;
};

struct MSG_ANCHOR {
    int32_t object;
    int32_t hover_object;
    int16_t text_x, text_y;
    int16_t neg_offset_x, neg_offset_y;
    int32_t pic_w, pic_h;
};
static_assert(sizeof(MSG_ANCHOR) == 24);

struct MSG_ICON_ANIM_REC {
    int32_t frame;
    float timer;
    int16_t cell_w, cell_h;
    int32_t frames;
    float frame_time;
};
static_assert(sizeof(MSG_ICON_ANIM_REC) == 20);

struct MSG_WAIT_ICON {
    int16_t words[12];
    MSG_ICON_ANIM_REC anim;
};
static_assert(sizeof(MSG_WAIT_ICON) == 44);

struct MESSAGE_STATE {
    uint32_t flags;
    int32_t current;
    int32_t current_char;
    int32_t byte_pos;
    float interval;
    int32_t base_interval;
    float step_timer;
    int32_t chars_per_step;
    int32_t logged;
    float page_wait_timer;
    float page_wait_time;
    MESSAGE_SEGMENT segments[MSG_MAX_SEGMENTS];
    int32_t segment_count;
    int32_t choice_count;
    MSG_TEXT_EVENT events[32];
    uint8_t opacity;
    uint8_t reserved1[3];
    MSG_ANCHOR anchors[MSG_ANCHORS];
    MSG_WAIT_ICON icon;
    int32_t origin_x, origin_y;
    int32_t ruby_offset_x, ruby_offset_y;
    char ruby[MSG_RUBY_TEXTS][32];
    int32_t speed_override;
    int32_t option_text;
    int32_t option_choice;
    int32_t prev_option_text;
    int32_t prev_option_choice;
    uint8_t reserved2[12];
    char slow_chars[MSG_SLOW_CHARS][4];
    int32_t slow_factors[MSG_SLOW_CHARS];
};
static_assert(sizeof(MESSAGE_STATE) == 41492);
static_assert(offsetof(MESSAGE_STATE, segments) == 44 && offsetof(MESSAGE_STATE, segment_count) == 39724);
static_assert(offsetof(MESSAGE_STATE, events) == 39732 && offsetof(MESSAGE_STATE, opacity) == 40244);
static_assert(offsetof(MESSAGE_STATE, anchors) == 40248 && offsetof(MESSAGE_STATE, icon) == 40632);
static_assert(offsetof(MESSAGE_STATE, origin_x) == 40676 && offsetof(MESSAGE_STATE, ruby) == 40692);
static_assert(offsetof(MESSAGE_STATE, speed_override) == 41204 && offsetof(MESSAGE_STATE, slow_chars) == 41236);
static_assert(offsetof(MESSAGE_STATE, slow_factors) == 41364);

// Indent-character table entry (from the game configuration).
struct MESSAGE_INDENT_CHAR {
    uint8_t bytes[4];  // 1 or 2 character bytes
    int32_t kind;      // 1 single-byte, 2 double-byte
    int32_t value;     // indent in pixels
};
static_assert(sizeof(MESSAGE_INDENT_CHAR) == 12);

struct CMESSAGE_TEXT {
    const CCODE_PAGE* codepage;  // the code-page switch (null: lead bytes recognised)
    MESSAGE_STATE* state;
    uint32_t pending_events;
    int32_t skip_permitted;
    int32_t text_read;
    const MESSAGE_INDENT_CHAR* indent_table;
    int32_t indent_count;
    float auto_timer;
    int32_t auto_delay;
};

// --- markup and segments ---
// Sets a message: escapes, variables, segments, flags, then measure and layout. The text is not modified.
// glyphs measures with style slot -1, font with any other slot. 0, or 1 for malformed markup or a text
// beyond the segment limits.
int msg_set_text(CMESSAGE_TEXT* m, const char* text, const MESSAGE_VARS* vars, CGLYPH_SOURCE* glyphs,
                 const CFONT_RENDER* font, int style_slot, int32_t char_spacing, int32_t line_spacing);
// Escape and variable steps: out gets the expanded text, literal[i] = 1 for bytes that are text whatever
// they look like (escaped characters and inserted variables). 0, or 1 for a bad variable reference.
int msg_expand_vars(const CMESSAGE_TEXT* m, const MESSAGE_VARS* vars, const char* text, std::vector<char>* out,
                    std::vector<uint8_t>* literal);
// Cuts an expanded text into segments starting at segs[0]; at most capacity of them. 0 or 1.
int msg_build_segments(const CMESSAGE_TEXT* m, const char* text, const uint8_t* literal, int32_t length,
                       MESSAGE_SEGMENT* segs, int32_t capacity, int32_t* count);
// Byte length of the character at p (1 or 2) under the engine's code-page switch.
int msg_char_bytes(const CMESSAGE_TEXT* m, const char* p);

// Word wrap helpers. find_breaks returns the plain text's length, copy_tags the output length.
int32_t msg_find_breaks(const CCODE_PAGE* codepage, char* plain, int32_t plain_size, const char* text, int32_t* positions,
                        int32_t* count, int32_t capacity);
int32_t msg_copy_tags(const CCODE_PAGE* codepage, char* out, int32_t out_size, const char* text, const int32_t* positions,
                      int32_t count, const char* separator);
// The same two on the engine's code-page switch.
int32_t msg_split_lines(char* plain, int32_t plain_size, const char* text, int32_t* positions, int32_t* count,
                        int32_t capacity);
int32_t msg_join_lines(char* out, int32_t out_size, const char* text, const int32_t* positions, int32_t count,
                       const char* separator);

// --- measuring and layout ---
void msg_measure(CMESSAGE_TEXT* m, CGLYPH_SOURCE* glyphs, const CFONT_RENDER* font, int style_slot);
void msg_layout(CMESSAGE_TEXT* m, int32_t char_spacing, int32_t line_spacing);
void msg_relayout(CMESSAGE_TEXT* m, int32_t line_spacing);
int msg_char_table_lookup(const CMESSAGE_TEXT* m, const char* ch, int32_t* value);
void msg_set_char_table(CMESSAGE_TEXT* m, const MESSAGE_INDENT_CHAR* table, int32_t count);
void msg_get_segment_box(const CMESSAGE_TEXT* m, int seg, int32_t* x, int32_t* y, int32_t* w, int32_t* h);
void msg_get_segment_box2(const CMESSAGE_TEXT* m, int seg, int32_t out[4]);
struct MSG_RECT {
    int32_t x, y, w, h;
};
void msg_get_char_rect(const CMESSAGE_TEXT* m, int seg, int k, MSG_RECT* rect, int32_t* alpha, int use_box2);

// --- reveal, waits and queries ---
void msg_bind(CMESSAGE_TEXT* m, const CCODE_PAGE* codepage, MESSAGE_STATE* state);
void msg_reset(CMESSAGE_TEXT* m);
void msg_set_speed(CMESSAGE_TEXT* m, int speed_index, int32_t skip_read_only);
void msg_set_auto_delay(CMESSAGE_TEXT* m, int32_t base_frames, int32_t percent);
void msg_set_auto_wait(CMESSAGE_TEXT* m, int32_t frames);
int msg_speed_index(int32_t percent);
int32_t msg_speed_percent(int cls);
void msg_set_alpha(CMESSAGE_TEXT* m, int32_t opacity);
uint32_t msg_set_flags(CMESSAGE_TEXT* m, uint32_t bits, int on);
int msg_test_flags(const CMESSAGE_TEXT* m, uint32_t bits);
void msg_set_option(CMESSAGE_TEXT* m, int32_t read);
int32_t msg_get_option(const CMESSAGE_TEXT* m);
void msg_set_state_word(CMESSAGE_TEXT* m, int32_t v);
int32_t msg_get_state_word(const CMESSAGE_TEXT* m);
void msg_clear(CMESSAGE_TEXT* m);

// events[0] = text-event bits that fired, events[1] = 1 when a character was revealed.
int msg_update(CMESSAGE_TEXT* m, float delta, int hold, uint32_t events[2], int32_t* page_advanced);
int msg_on_click(CMESSAGE_TEXT* m, int restricted, int on_choice);
// Shows the rest of the page; returns the event bits of the segments it completed.
uint32_t msg_reveal_page(CMESSAGE_TEXT* m);

const MESSAGE_SEGMENT* msg_get_segment(const CMESSAGE_TEXT* m, int i);
int32_t msg_segment_count(const CMESSAGE_TEXT* m);
int32_t msg_current_segment_count(const CMESSAGE_TEXT* m);
const MESSAGE_SEGMENT* msg_find_mode_segment(const CMESSAGE_TEXT* m, int n);
int32_t msg_get_segment_color(const CMESSAGE_TEXT* m, int i, int which);
int msg_get_segment_text(const CMESSAGE_TEXT* m, int i, const char** text, int32_t* length, int32_t* line);
int32_t msg_get_segment_length(const CMESSAGE_TEXT* m, int i);
int32_t msg_revealed_chars(const CMESSAGE_TEXT* m, int i);
int32_t msg_get_shown_prefix(const CMESSAGE_TEXT* m, int i, char* out, int32_t out_size, int32_t* bytes);
int32_t msg_max_segment_chars(const CMESSAGE_TEXT* m);
int32_t msg_line_count(const CMESSAGE_TEXT* m, int all);
int32_t msg_first_plain_segment(const CMESSAGE_TEXT* m);
int32_t msg_count_mode1_segments(const CMESSAGE_TEXT* m);
int msg_has_mode1_pending(const CMESSAGE_TEXT* m);
int32_t msg_get_page_value(const CMESSAGE_TEXT* m);
int msg_is_paged(const CMESSAGE_TEXT* m);
int msg_is_waiting(const CMESSAGE_TEXT* m);
int msg_has_more_segments(const CMESSAGE_TEXT* m);
int msg_has_waits_ahead(const CMESSAGE_TEXT* m, int with_kind1);
int msg_has_nowait_mark(const CMESSAGE_TEXT* m);
int32_t msg_mode_segment_index(const CMESSAGE_TEXT* m, int n);
int32_t msg_get_segment_mode(const CMESSAGE_TEXT* m, int i, int32_t* is_choice, int32_t* is_joined);
// Checks a state restored from a save: counts, indexes and texts within their arrays. 0 valid, 1 not.
int msg_validate_state(const MESSAGE_STATE* s);

// Wait-icon helpers.
struct MSG_ICON_ANIM {
    MSG_WAIT_ICON* icon;
    MSG_ICON_ANIM_REC* second;
};
void msg_icon_bind(MSG_ICON_ANIM* a, MSG_WAIT_ICON* icon, MSG_ICON_ANIM_REC* second);
void msg_icon_init(MSG_ICON_ANIM* a);
void msg_icon_set(MSG_ICON_ANIM* a, int16_t cw, int16_t ch, int32_t frames, float frame_time, int16_t cw2,
                  int16_t ch2, int32_t frames2, float frame_time2);
void msg_icon_update(MSG_ICON_ANIM* a, float delta);
void msg_icon_rewind(MSG_ICON_ANIM* a);
int16_t msg_icon_get(const MSG_ICON_ANIM* a, int word);
void msg_icon_cell(const MSG_ICON_ANIM* a, int second, int32_t sheet_h, int32_t* x, int32_t* y, int32_t* w,
                   int32_t* h);
void msg_table_position(const int16_t* record, int index, int32_t base_x, int32_t base_y, int32_t* x, int32_t* y);
void msg_triple_init(int16_t* record, int16_t value);
void msg_triple_push(int16_t* record, int index, int16_t a, int16_t b, int16_t c);
struct MSG_KEY {
    uint8_t c;
    uint8_t a;
    uint16_t b;
};
static_assert(sizeof(MSG_KEY) == 4);
void msg_key_init(MSG_KEY* key, uint8_t a, uint16_t b, uint8_t c);
int msg_key_matches(const MSG_KEY* key, int32_t value);
