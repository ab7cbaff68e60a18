/*
 * Keeps one line of typed text in a heap buffer and runs the keys, history and animations around
 * it. A window character goes to the global field through textinput_on_char, which turns it into
 * one or more calls of textinput_key; there the control keys are taken out first, the rest is
 * filtered by field type and appended. Enter on a free field commits the line to the log, the
 * history and the parser, while on types 1 to 5 Enter and Escape end the entry and leave a state
 * for textinput_animate to report. A field must be constructed before it is initialised, and it
 * takes keys only while toggled on.
 */
#include "Classes/component/text_input.h"

#include <cstdlib>
#include <cstring>

#include "Classes/component/state_record.h"
#include "engine/base/str.h"

namespace {

// The global text input field and the text entry mode.
struct TEXTINPUT_STATE {
    CTEXT_INPUT field;
    bool exists = false;
    int mode = 0;
};
TEXTINPUT_STATE g;
// Kept outside g, so resetting the state record leaves the hooks in place.
TEXTINPUT_FIELD_HOOKS g_hooks = {};

// textinput_reset asks for a maximum of 64, and textinput_configure ignores a maximum above the
// capacity, so a smaller value here would leave the old limit standing.
constexpr int kGlobalCapacity = 64;

// Indexed by the key argument of textinput_anim_start: 0 runs from -100 to 0, 1 runs back.
const TWEEN_KEY kShowHide[2] = {{-100, 0, 15, TWEEN_SINE_OUT}, {0, -100, 15, TWEEN_SINE_IN}};
const TWEEN_KEY kBounce[3] = {{0, -32, 180, TWEEN_LINEAR}, {-32, 0, 180, TWEEN_LINEAR}, {0, 0, 60, TWEEN_LINEAR}};
const TWEEN_KEY kBlink[3] = {{0, -255, 15, TWEEN_LINEAR}, {-255, 0, 15, TWEEN_LINEAR}, {0, 0, 15, TWEEN_LINEAR}};

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Writes the terminator along with the length, so the two cannot drift apart. n may equal the
// capacity, because the buffer has one byte more.
void set_length(CTEXT_INPUT* f, int n)
{
    f->length = n;
    f->text[n] = 0;
}

// Start of the last character: double-byte characters are walked from the front, so a trail byte that is
// also a lead-byte value is never taken for the start of a character. A lead byte cut off at the end counts
// as a character of its own.
int last_char_start(const CTEXT_INPUT* f, bool double_byte)
{
    // For a single byte followed by a lead and a trail byte, i goes 0, 1, 3 and the result is 1,
    // so Backspace drops both bytes of the pair. Empty text gives 0.
    int i = 0, last = 0;
    while (i < f->length) {
        last = i;
        i += double_byte && codepage_is_lead_byte(codepage_engine(), (uint8_t)f->text[i]) && i + 1 < f->length ? 2 : 1;
    }
    return last;
}

void stop_animations(CTEXT_INPUT* f)
{
    for (TWEEN_SEQUENCE& s : f->anim) tween_seq_clear(&s);
}

// Reached only from an active field, so the toggle always switches off; keep is 1 so that the text
// can still be read afterwards. The animations are stopped after the toggle because the toggle
// starts the hide animation, which must not play here. The result 0 tells textinput_on_char that
// there is nothing to render.
int finish(CTEXT_INPUT* f, int state)
{
    textinput_toggle(f, 1);
    f->state = state;
    stop_animations(f);
    return 0;
}

void append_copy(CKEY_LIST* list, const char* text, int len)
{
    char* copy = list_data_dup_a(text, (size_t)len);
    // A copy the list did not take is freed here, since nothing else holds it.
    if (copy && list_append(list, copy) != 0) list_data_free(copy);
}

const char* history_line(const CTEXT_INPUT* f, int i) { return static_cast<const char*>(list_find(&f->history, i)); }

int recall(CTEXT_INPUT* f, int step)
{
    if (f->type != TEXTINPUT_TYPE_FREE) return 0;
    const int count = list_count(&f->history);
    for (int i = f->history_cursor + step; i >= 0 && i < count; i += step) {
        const char* line = history_line(f, i);
        if (!line || line[0] == '[') continue;
        f->history_cursor = i;
        textinput_set_text(f, line);
        return 1;
    }
    return 0;
}

}  // namespace

void textinput_set_field_hooks(const TEXTINPUT_FIELD_HOOKS* hooks) { g_hooks = hooks ? *hooks : TEXTINPUT_FIELD_HOOKS{}; }

// ---- the global field ----

void textinput_clear() { g.exists = false; }

int textinput_create()
{
    if (g.exists) return 0;
    // textinput_init releases the field first, so its pointer and lists have to be valid before
    // that call.
    textinput_construct(&g.field);
    if (textinput_init(&g.field, ',', kGlobalCapacity, nullptr) != 0) {
        textinput_release(&g.field);
        return 1;
    }
    g.exists = true;
    return 0;
}

void textinput_destroy()
{
    if (!g.exists) return;
    textinput_release(&g.field);
    g.exists = false;
    g.mode = 0;
}

void textinput_reset_state()
{
    // The text buffer is a plain pointer that the record reset would zero without freeing, so the
    // field is released first.
    textinput_destroy();
    state_record_reset(&g);
}

CTEXT_INPUT* textinput_global() { return g.exists ? &g.field : nullptr; }

// ---- construction ----

void textinput_construct(CTEXT_INPUT* f)
{
    // The null text pointer makes the first textinput_release harmless to the buffer, as free
    // accepts null.
    std::memset(static_cast<void*>(f), 0, sizeof *f);
    table_construct(&f->parser, codepage_engine(), ',', 0);
    list_construct(&f->log);
    list_construct(&f->history);
    list_construct(&f->extra);
    for (TWEEN_SEQUENCE& s : f->anim) tween_seq_construct(&s);
}

int textinput_init(CTEXT_INPUT* f, char separator, int capacity, const char* initial)
{
    textinput_release(f);
    if (capacity < 0) capacity = 0;
    // The extra byte holds the terminator, and the zeroed memory is already an empty string. A
    // capacity of 0 gives a valid field that accepts no characters.
    f->text = static_cast<char*>(std::calloc((size_t)capacity + 1, 1));
    if (!f->text) return 1;
    f->capacity = f->max_len = capacity;
    f->length = 0;
    // The release above destructed the parser, so it is built again, now with the caller's
    // separator.
    table_construct(&f->parser, codepage_engine(), separator, 0);
    f->active = 0;
    f->state = TEXTINPUT_TYPING;
    stop_animations(f);
    if (initial) textinput_set_text(f, initial);
    return 0;
}

void textinput_release(CTEXT_INPUT* f)
{
    std::free(f->text);
    f->text = nullptr;
    f->capacity = f->max_len = f->length = 0;
    f->pending_lead = 0;
    table_destruct(&f->parser);
    list_clear(&f->log);
    list_clear(&f->history);
    list_clear(&f->extra);
}

// ---- mode ----

void textinput_set_mode(int v) { g.mode = v; }
int textinput_get_mode() { return g.mode; }

void textinput_reset()
{
    g.mode = 0;
    if (g.exists) textinput_configure(&g.field, TEXTINPUT_TYPE_FREE, 64, 64);
}

void textinput_configure(CTEXT_INPUT* f, int type, int maximum, int style)
{
    f->type = type;
    // A maximum outside 0 to the capacity keeps the old limit: with capacity 64, 20 is taken and
    // 100 is ignored. Text already longer than a new limit is not cut; further characters are
    // refused until it is short enough.
    if (maximum >= 0 && maximum <= f->capacity) f->max_len = maximum;
    f->style = style;
}

// ---- keys ----

void textinput_on_char(uint32_t c)
{
    CTEXT_INPUT* f = textinput_global();
    if (!f) return;
    const bool field = g.mode == 1 || g.mode == 2;
    if (field && g_hooks.current_font) g_hooks.current_font();
    int changed = 0;
    if (f->type == TEXTINPUT_TYPE_BYTES && c >= 0xA0 && c <= 0xFF && codepage_engine()->value == 1) {
        // Single-byte text (language 2): the Latin letters arrive as their one byte.
        changed = textinput_key(f, (int)c);
    } else if (f->type == TEXTINPUT_TYPE_BYTES && c >= 0x80 && c <= 0xFFFF) {
        // A character beyond ASCII arrives as its bytes in the system code page.
        const char16_t wide[2] = {(char16_t)c, 0};
        // Zero-filled, so the loop below stops after the converted bytes.
        char bytes[8] = {};
        str_wide_to_ansi(bytes, wide, (int)sizeof bytes);
        for (int i = 0; i < (int)sizeof bytes && bytes[i]; ++i) changed |= textinput_key(f, (uint8_t)bytes[i]);
    } else {
        changed = textinput_key(f, (int)c);
    }
    if (changed && field && g_hooks.render) g_hooks.render();
}

int textinput_key(CTEXT_INPUT* f, int c)
{
    // The flag thus lasts only from a commit to the next key, even if that key is refused.
    f->committed = 0;
    if (!f->active || !f->text) return 0;
    switch (c) {
    case 8:
        textinput_backspace(f);
        return 1;
    case 13:
        if (f->type == TEXTINPUT_TYPE_FREE) {
            textinput_commit(f);
            return 1;
        }
        return f->type >= 1 && f->type <= 5 ? finish(f, TEXTINPUT_DONE) : 0;
    case 27:
        return f->type >= 1 && f->type <= 5 ? finish(f, TEXTINPUT_CANCELLED) : 0;
    default: break;
    }
    // The control keys are handled above because type 5 accepts every value from 1 to 255 and
    // would otherwise store 8, 13 and 27 as text. The filter may rewrite c, so the store below
    // must come after it.
    if (textinput_filter_char(f, &c) != 0) return 0;
    const bool bytes = f->type == TEXTINPUT_TYPE_BYTES;
    if (f->length < f->max_len) {
        f->text[f->length] = (char)c;
        set_length(f, f->length + 1);
        if (!bytes) return 1;
        // Tested before the lead-byte check, since a trail byte can have a lead-byte value and
        // would otherwise open a new character.
        if (f->pending_lead) {  // the trail byte completes the character
            f->pending_lead = 0;
            return 1;
        }
        // Returns 0 so that half a character is not drawn; its trail byte reports the change.
        if (codepage_is_lead_byte(codepage_engine(), (uint8_t)c)) {
            f->pending_lead = 1;
            return 0;
        }
        return 1;
    }
    // With a maximum of 5 and a length of 4, the lead byte is stored and makes the length 5; the
    // trail byte then finds no room, and the length goes back to 4.
    if (f->pending_lead) {
        // The trail byte does not fit: the lone lead byte goes again.
        set_length(f, f->length - 1);
        f->pending_lead = 0;
        return 1;
    }
    return 0;
}

int textinput_filter_char(const CTEXT_INPUT* f, int* c)
{
    const int ch = *c;
    switch (f->type) {
    case TEXTINPUT_TYPE_FREE:
        // The test for a nonzero ch is needed because strchr also finds the terminator, which
        // would let 0 through.
        return is_letter(ch) || is_digit(ch) || (ch && std::strchr(" *+,-/_", ch)) ? 0 : 1;
    case TEXTINPUT_TYPE_ADDRESS:
        if (is_letter(ch) || is_digit(ch) || ch == '-' || ch == '_') return 0;
        // After "a." both characters are refused, while after "a@" a "." is accepted.
        if (ch == '.' || ch == '@') return f->length > 0 && f->text[f->length - 1] == '.' ? 1 : 0;
        return 1;
    case TEXTINPUT_TYPE_UPPER:
    case TEXTINPUT_TYPE_LOWER:
        if (is_digit(ch)) return 0;
        if (!is_letter(ch)) return 1;
        if (f->type == TEXTINPUT_TYPE_UPPER && ch >= 'a' && ch <= 'z') *c = ch - 'a' + 'A';
        if (f->type == TEXTINPUT_TYPE_LOWER && ch >= 'A' && ch <= 'Z') *c = ch - 'A' + 'a';
        return 0;
    case TEXTINPUT_TYPE_DIGITS: return is_digit(ch) ? 0 : 1;
    case TEXTINPUT_TYPE_BYTES: return ch >= 1 && ch <= 0xFF ? 0 : 1;
    default: return 1;
    }
}

void textinput_backspace(CTEXT_INPUT* f)
{
    if (!f->text || f->length <= 0) return;
    set_length(f, last_char_start(f, f->type == TEXTINPUT_TYPE_BYTES));
    // A lead byte still waiting for its trail byte is the last character and has just been
    // removed.
    f->pending_lead = 0;
}

void textinput_commit(CTEXT_INPUT* f)
{
    if (!f->text) return;
    append_copy(&f->log, f->text, f->length);
    append_copy(&f->history, f->text, f->length);
    const size_t n = (size_t)f->length;
    char* line = static_cast<char*>(std::malloc(n + 3));
    // Three extra bytes hold CR, LF and the terminator: "a,b" takes 6 bytes and is parsed as 5. If
    // memory runs out, the parser keeps its previous cells and the commit still goes through.
    if (line) {
        std::memcpy(line, f->text, n);
        std::memcpy(line + n, "\r\n", 3);
        table_parse(&f->parser, line, (uint32_t)(n + 2), 0, TABLE_TRIM);
        std::free(line);
    }
    set_length(f, 0);
    f->pending_lead = 0;
    f->committed = 1;
}

int textinput_toggle(CTEXT_INPUT* f, int keep)
{
    if (f->active) {
        f->active = 0;
        if (!keep && f->text) {
            set_length(f, 0);
            f->pending_lead = 0;
        }
        f->committed = 0;
        textinput_anim_start(f, 0, 1);
    } else {
        f->active = 1;
        // One past the newest line, so the first step back recalls that line.
        f->history_cursor = list_count(&f->history);
        textinput_anim_start(f, 0, 0);
        textinput_anim_start(f, 1, 0);
        textinput_anim_start(f, 2, 0);
    }
    return f->active;
}

int textinput_history_prev(CTEXT_INPUT* f) { return recall(f, -1); }
int textinput_history_next(CTEXT_INPUT* f) { return recall(f, 1); }

// ---- text and position ----

int textinput_set_text(CTEXT_INPUT* f, const char* text)
{
    if (!f->text) return 0;
    int cut = 0;
    str_copy_dbcs_safe(f->text, text ? text : "", f->max_len, &cut);
    // Measured again because the copy may have been cut short.
    f->length = (int32_t)std::strlen(f->text);
    f->pending_lead = 0;
    return f->length;
}

void textinput_copy_text(const CTEXT_INPUT* f, char* out)
{
    if (f->text)
        std::memcpy(out, f->text, (size_t)f->length + 1);
    else
        out[0] = 0;
}

void textinput_set_position(CTEXT_INPUT* f, int x, int y)
{
    f->x = x;
    f->y = y;
}

void textinput_get_position(const CTEXT_INPUT* f, int* x, int* y)
{
    *x = f->x;
    *y = f->y;
}

// Toggling and typing do not bring back TEXTINPUT_TYPING, so a field that ended as done or
// cancelled keeps reporting that until the state is set here or the field is initialised again.
void textinput_set_state(CTEXT_INPUT* f, int s) { f->state = s; }
int textinput_is_active(const CTEXT_INPUT* f) { return f->active; }

void textinput_get_type_info(const CTEXT_INPUT* f, int* type, int* maximum, int* style)
{
    *type = f->type;
    *maximum = f->max_len;
    *style = f->style;
}

// ---- animations ----

int textinput_animate(CTEXT_INPUT* f, float delta)
{
    for (TWEEN_SEQUENCE& s : f->anim) tween_seq_advance(&s, delta);
    return f->state;
}

int textinput_anim0_value(const CTEXT_INPUT* f, int* v)
{
    // The playing animation is asked first, so a field just switched off still gives values while
    // it hides. Once that ends the result is 1 and v is left untouched.
    if (tween_seq_playing(&f->anim[0])) {
        *v = tween_holder_value(&f->anim[0].holder);
        return 0;
    }
    if (f->active) {
        *v = 0;
        return 0;
    }
    return 1;
}

int textinput_anim1_value(const CTEXT_INPUT* f)
{
    return tween_seq_playing(&f->anim[1]) ? tween_holder_value(&f->anim[1].holder) : 0;
}

int textinput_anim2_value(const CTEXT_INPUT* f)
{
    return tween_seq_playing(&f->anim[2]) ? tween_holder_value(&f->anim[2].holder) : 0;
}

void textinput_anim_start(CTEXT_INPUT* f, int which, int key)
{
    switch (which) {
    case 0:
        // Any other key is ignored, as it would index past the two entries.
        if (key == 0 || key == 1) tween_seq_start(&f->anim[0], &kShowHide[key], 1, TWEEN_SEQ_STOP);
        break;
    case 1: tween_seq_start(&f->anim[1], kBounce, 3, TWEEN_SEQ_LOOP); break;
    case 2: tween_seq_start(&f->anim[2], kBlink, 3, TWEEN_SEQ_LOOP); break;
    default: break;
    }
}
