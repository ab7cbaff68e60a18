// Text entry fields over the text input component.
#include "Classes/mode/text_field.h"

#include <algorithm>
#include <cstring>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/state_record.h"
#include "Classes/component/text_input.h"
#include "Classes/mode/screen_util.h"
#include "engine/base/str.h"
#include "engine/graphics/g2d.h"

namespace {

// A new text texture is at least this large, so redraws while typing reuse it until a text
// measures wider than 1024 or taller than 128.
constexpr int kMinTextureW = 1024, kMinTextureH = 128;
constexpr int kDrawKind = G2D_KIND_BLEND | G2D_CLIP_FLAG;

// The two text entry fields and which one has the focus.
struct TEXT_FIELD_STATE {
    TEXT_FIELD fields[TEXTFIELD_COUNT];
    int current = 0;
};
TEXT_FIELD_STATE g;

bool valid(int i) { return i >= 0 && i < TEXTFIELD_COUNT; }

// A configuration font without a bitmap entry draws through the shared drawing context.
bool is_gdi(int font)
{
    // Indices from 3 up already name a bitmap font slot, so the configuration is consulted for 0
    // to 2 alone; a missing configuration counts as a bitmap font.
    if (font < 0 || font > 2) return false;
    const SYSTEM_CONFIG* s = cfg_get_system();
    return s && s->font_entry[font] == -1;
}

// Draws (or only measures) a text with a field's font; the pen position gives the size.
void font_text(int font, int slot, const char* text, int measure_only, int flags)
{
    if (is_gdi(font)) {
        // The context is held just for this call and must be released with the same font and
        // argument. The font index goes to the context here, and the draw call gets -1 in its
        // place.
        GDI_DC* dc = gxfont_dc_acquire(font, 1);
        gxfont_draw_text(0, slot, 0, 0, 0, dc, text, flags, 255, 255, 255, 0, 0, 0, -1, 0, 0, 0, measure_only);
        gxfont_dc_release(font, 1);
    } else {
        gxfont_draw_text(0, slot, 0, 0, 0, nullptr, text, flags, 255, 255, 255, 0, 0, 0, font, 0, 0, 0,
                         measure_only);
    }
}

void text_size(int font, const char* text, int flags, int32_t* w, int32_t* h)
{
    font_text(font, 0, text, 1, flags);
    gxfont_pen_position(w, h);
}

// Pulls the text from the one shared component, so it must run for the field that has the focus;
// for the other field it would overwrite that field's edited text.
void render_field(int i)
{
    TEXT_FIELD* f = &g.fields[i];
    CTEXT_INPUT* in = textinput_global();
    if (in && in->text) screen_copy_text(f->edited, sizeof f->edited, in->text, (size_t)in->length);
    char shown[TEXTFIELD_TEXT_BYTES];
    int type = 0, maximum = 0, style = 0;
    if (in) textinput_get_type_info(in, &type, &maximum, &style);
    textfield_display_text(f->edited, style, maximum, shown);
    // The shortened text is measured before drawing, because the texture must be large enough
    // first.
    int32_t w = 0, h = 0;
    text_size(f->font, shown, f->flags, &w, &h);
    const int slot = textfield_text_slot(i);
    int32_t tw = 0, th = 0;
    // A texture that is missing, unreadable or too small in either direction is replaced. A text
    // 1100 wide and 30 high outgrows 1024 x 128 and gets 1100 x 128; shorter texts later keep that
    // one.
    if (!gx_texture_exists(slot) || gx_texture_size(slot, &tw, &th) != 0 || tw < w || th < h) {
        // On failure edited is already updated, but width, drawn and the caret position keep their
        // earlier values.
        if (gx_create_texture(slot, std::max(w, kMinTextureW), std::max(h, kMinTextureH), 0) != 0) return;
    }
    // Drawing without keep clears the texture to transparent first, so no earlier text stays behind.
    font_text(f->font, slot, shown, 0, f->flags);
    int32_t pen_x = 0, pen_y = 0;
    gxfont_pen_position(&pen_x, &pen_y);
    f->width = pen_x;
    // The pen's end position becomes the caret offset that textfield_draw reads back from the
    // component.
    if (in) textinput_set_position(in, f->width, 0);
    f->drawn = 1;
}

}  // namespace

void textfield_display_text(const char* text, int style, int maximum, char* out)
{
    out[0] = 0;
    if (!text) return;
    const size_t len = std::strlen(text);
    // A negative style, or one equal to maximum, means no shortening.
    if (style == maximum || style < 0 || len <= (size_t)style) {
        screen_copy_text(out, TEXTFIELD_TEXT_BYTES, text, len);
        return;
    }
    // The tail starts at a character boundary: a lead byte is never cut from its trail byte.
    size_t start = 0;
    while (start < len && len - start > (size_t)style) start += str_is_lead_byte((uint8_t)text[start]) && text[start + 1] ? 2 : 1;
    // The dots come on top of the limit: with style 10 and maximum 20, "abcdefghijkl" loses two
    // letters and shows as "...cdefghijkl", 13 bytes. Six two-byte characters with style 9 keep
    // four, 8 bytes, since a ninth byte would split one.
    std::strcpy(out, "...");
    screen_copy_text(out + 3, TEXTFIELD_TEXT_BYTES - 3, text + start, len - start);
}

int textfield_create(int i, int font, int flags)
{
    if (!valid(i)) return 1;
    TEXT_FIELD* f = &g.fields[i];
    std::memset(f, 0, sizeof *f);
    f->font = font;
    f->flags = flags;
    const int slot = textfield_caret_slot(i);
    int32_t w = 0, h = 0;
    text_size(font, "_", 0, &w, &h);
    // The lower bound of 1 keeps a zero measurement from requesting an empty texture. If creation
    // fails, the record is already cleared and holds the new font and flags.
    if (gx_create_texture(slot, std::max(w, 1), std::max(h, 1), 0) != 0) return 1;
    font_text(font, slot, "_", 0, 0);
    return 0;
}

// The focus index is left alone, so a freed field can still be the current one, with a zeroed
// record.
void textfield_free(int i)
{
    if (!valid(i)) return;
    gx_free_texture(textfield_text_slot(i));
    gx_free_texture(textfield_caret_slot(i));
    std::memset(&g.fields[i], 0, sizeof g.fields[i]);
}

void textfield_reset_state() { state_record_reset(&g); }

TEXT_FIELD* textfield_get(int i)
{
    if (i == -1) i = g.current;
    return valid(i) ? &g.fields[i] : nullptr;
}

int textfield_current_index() { return g.current; }

void textfield_set_current(int i)
{
    // Ignoring an index out of range matters because other functions use g.current without
    // checking it.
    if (valid(i)) g.current = i;
}

int textfield_current_font() { return gxfont_size(g.fields[g.current].font); }

void textfield_commit(int i)
{
    if (valid(i)) std::memcpy(g.fields[i].current, g.fields[i].edited, TEXTFIELD_TEXT_BYTES);
}

void textfield_revert(int i)
{
    if (valid(i)) std::memcpy(g.fields[i].edited, g.fields[i].current, TEXTFIELD_TEXT_BYTES);
}

int textfield_changed(int i)
{
    // The comparison ends at the terminator, so leftover bytes behind it don't count as a change.
    return valid(i) && std::strncmp(g.fields[i].edited, g.fields[i].current, TEXTFIELD_TEXT_BYTES) != 0 ? 1 : 0;
}

void textfield_take_committed()
{
    TEXT_FIELD* f = &g.fields[g.current];
    // Only the record changes: the texture keeps its old picture, and the next render replaces
    // edited with the component's text if it has one.
    std::memcpy(f->edited, f->committed, TEXTFIELD_TEXT_BYTES);
}

void textfield_commit_ime()
{
    if (CTEXT_INPUT* in = textinput_global()) {
        // Rendering must come before the copy below, since it brings the component's text into
        // edited and so into committed.
        if (textinput_toggle(in, 1)) textfield_render();
    }
    TEXT_FIELD* f = &g.fields[g.current];
    std::memcpy(f->committed, f->edited, TEXTFIELD_TEXT_BYTES);
}

int textfield_keys()
{
    CTEXT_INPUT* in = textinput_global();
    if (!in || !textinput_is_active(in)) return 0;
    int recalled = 0;
    // If keys for both directions are pressed at once, the previous line wins. The result is 1 for
    // an active component even when no key was pressed.
    if (game_input_key_pressed(4) || game_input_key_pressed(0)) recalled = textinput_history_prev(in);
    else if (game_input_key_pressed(5) || game_input_key_pressed(1)) recalled = textinput_history_next(in);
    if (recalled) textfield_render();
    return 1;
}

void textfield_render() { render_field(g.current); }

void textfield_draw(int i, int layer, int x, int y, int alpha)
{
    if (!valid(i)) return;
    const TEXT_FIELD* f = &g.fields[i];
    CTEXT_INPUT* in = textinput_global();
    int shown = 0;
    // A missing component counts as idle, so the code past the later idle check can use it without
    // a null test.
    const bool idle = !in || textinput_anim0_value(in, &shown) != 0;
    if (idle && !f->drawn) return;
    int32_t w = 0, h = 0;
    const int slot = textfield_text_slot(i);
    if (gx_texture_exists(slot) && gx_texture_size(slot, &w, &h) == 0)
        gx_draw_sprite(layer, slot, x, y, 0, 0, w, h, kDrawKind, alpha, 0, 0, 0, 0.0f, G2D_P_NONE);
    // The caret appears only on the current field and only while the component isn't idle.
    if (idle || i != g.current) return;
    // The offset is relative to the field: a text 60 wide drawn at x = 100 puts the caret at 160.
    // Its alpha comes from the component, not from the alpha argument.
    int cx = 0, cy = 0;
    textinput_get_position(in, &cx, &cy);
    const int caret = textfield_caret_slot(i);
    if (gx_texture_exists(caret) && gx_texture_size(caret, &w, &h) == 0)
        gx_draw_sprite(layer, caret, x + cx, y + cy, 0, 0, w, h, kDrawKind, textinput_anim2_value(in), 0, 0, 0, 0.0f,
                       G2D_P_NONE);
}
