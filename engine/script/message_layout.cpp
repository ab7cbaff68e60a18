// Measuring every character of a message and placing the segments' boxes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/graphics/font_render.h"
#include "engine/script/message_text.h"

// Fills widths, heights and char_count for each segment, which msg_layout needs before it can
// place the boxes. Slot -1 measures with the glyph source, any other slot with the font; a missing
// source or a failed measurement counts as size 0, so the character keeps its place in the arrays.
void msg_measure(CMESSAGE_TEXT* m, CGLYPH_SOURCE* glyphs, const CFONT_RENDER* font, int style_slot)
{
    MESSAGE_STATE* s = m->state;
    for (int32_t i = 0; i < s->segment_count; ++i) {
        MESSAGE_SEGMENT* g = &s->segments[i];
        int32_t k = 0;
        // p counts bytes and k characters, so a two-byte character moves p by 2 but fills one
        // entry; characters beyond MSG_MAX_CHARS are not measured.
        for (int32_t p = 0; p < g->length && k < MSG_MAX_CHARS;) {
            const char* ch = g->text + p;
            int bytes = msg_char_bytes(m, ch);
            int32_t w = 0, h = 0;
            if (style_slot == -1) {
                if (!glyphs || glyphs->text_extent((const uint8_t*)ch, bytes, &w, &h)) w = h = 0;
            } else {
                int32_t xo, yo;
                if (!font || font_get_glyph_metrics(font, style_slot, (const uint8_t*)ch, bytes, &w, &h, &xo, &yo))
                    w = h = 0;
            }
            g->widths[k] = (int16_t)w;
            g->heights[k] = (int16_t)h;
            ++k;
            p += bytes;
        }
        g->char_count = k;
    }
}

// Compares the byte length first, then the bytes. Without a match it returns 0 and leaves *value
// untouched, so callers can preset it.
int msg_char_table_lookup(const CMESSAGE_TEXT* m, const char* ch, int32_t* value)
{
    if (!m->indent_table || !ch || !ch[0]) return 0;
    int bytes = msg_char_bytes(m, ch);
    for (int32_t i = 0; i < m->indent_count; ++i) {
        const MESSAGE_INDENT_CHAR* e = &m->indent_table[i];
        if (e->kind != bytes) continue;
        if (std::memcmp(e->bytes, ch, (size_t)bytes) == 0) {
            if (value) *value = e->value;
            return 1;
        }
    }
    return 0;
}

void msg_set_char_table(CMESSAGE_TEXT* m, const MESSAGE_INDENT_CHAR* table, int32_t count)
{
    // The table is kept by pointer, so it must outlive its use here.
    m->indent_table = table;
    m->indent_count = table ? count : 0;
}

namespace {

// The boxes hold 16-bit positions: origins, indents and spacings from a script or a save beyond that range
// are held at its ends, which keeps the sums of a layout inside int.
int32_t held16(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Start of the lines after the first. With origin_x 100 and a table value of 24 for the message's
// first character, the first line starts at 100 and the later ones at 124.
int32_t line_start_x(const CMESSAGE_TEXT* m)
{
    const MESSAGE_STATE* s = m->state;
    int32_t indent = 0;
    if (s->segment_count > 0 && msg_char_table_lookup(m, s->segments[0].text, &indent))
        return held16(int64_t(s->origin_x) + indent);
    return held16(s->origin_x);
}

// Places the boxes. measure = 1 also computes widths, edges and fades from the character sizes; 0 reuses
// the box sizes already stored.
void place(CMESSAGE_TEXT* m, int measure, int32_t char_spacing, int32_t line_spacing)
{
    char_spacing = held16(char_spacing);
    line_spacing = held16(line_spacing);
    MESSAGE_STATE* s = m->state;
    const int32_t ox = held16(s->origin_x), oy = held16(s->origin_y);
    const int32_t start = line_start_x(m);
    // Two cursors run side by side: x, y for ordinary segments and bx, by for anchored ones, so
    // the width of an anchored segment does not push ordinary text along.
    int32_t x = ox, y = oy, bx = ox, by = oy;
    for (int32_t i = 0; i < s->segment_count; ++i) {
        MESSAGE_SEGMENT* g = &s->segments[i];
        const bool anchored = g->anchor >= 0;
        // An anchored box keeps the position msg_set_text took from the anchor table; only box2
        // follows the cursor.
        if (!anchored) {
            g->box.x = (int16_t)x;
            g->box.y = (int16_t)y;
        }
        g->box2.x = (int16_t)(anchored ? bx : x);
        g->box2.y = (int16_t)(anchored ? by : y);
        int32_t width = g->box.w, height = g->box.h;
        if (measure) {
            width = 0;
            height = 0;
            for (int32_t k = 0; k < g->char_count; ++k) {
                width += g->widths[k] + char_spacing;
                // xpos holds right edges: widths 10 and 12 with spacing 2 give 12 and 26.
                g->xpos[k] = (int16_t)width;
                if (g->heights[k] > height) height = g->heights[k];
            }
            height += 4;
            // Segments before the current one keep their fades.
            if (i >= s->current) {
                int32_t opt = g->display_mode ? s->option_choice : s->option_text;
                int16_t f = (opt & 1) ? (int16_t)MSG_FADE_HIDDEN : (int16_t)0;
                for (int32_t k = 0; k < MSG_MAX_CHARS; ++k) g->fade[k] = f;
            }
        }
        bool ends_line = true;
        if (i + 1 < s->segment_count) {
            if (s->segments[i + 1].line == g->line) {
                ends_line = false;
                if (!anchored) x += width;
                else bx += width;
            } else {
                // Both cursors return to the indent, but only the one this segment used moves
                // down.
                x = bx = start;
                if (!anchored) y += line_spacing + height;
                else by += line_spacing + height;
            }
        }
        // The cursors have already moved on, so the 4 extra pixels widen only this box and its
        // last character. A relayout skips this because the stored width includes them.
        if (measure && ends_line && g->char_count > 0) {
            g->xpos[g->char_count - 1] = (int16_t)(g->xpos[g->char_count - 1] + 4);
            width += 4;
        }
        g->box.w = g->box2.w = (int16_t)width;
        g->box.h = g->box2.h = (int16_t)height;
    }
}

}  // namespace

void msg_layout(CMESSAGE_TEXT* m, int32_t char_spacing, int32_t line_spacing)
{
    place(m, 1, char_spacing, line_spacing);
}

// Character spacing is passed as 0 because it is read only when measuring.
void msg_relayout(CMESSAGE_TEXT* m, int32_t line_spacing) { place(m, 0, 0, line_spacing); }

static const MESSAGE_SEGMENT* seg_at(const CMESSAGE_TEXT* m, int seg)
{
    if (seg < 0 || seg >= m->state->segment_count || seg >= MSG_MAX_SEGMENTS) return nullptr;
    return &m->state->segments[seg];
}

void msg_get_segment_box(const CMESSAGE_TEXT* m, int seg, int32_t* x, int32_t* y, int32_t* w, int32_t* h)
{
    const MESSAGE_SEGMENT* g = seg_at(m, seg);
    MSG_BOX b = g ? g->box : MSG_BOX{0, 0, 0, 0};
    *x = b.x;
    *y = b.y;
    *w = b.w;
    *h = b.h;
}

void msg_get_segment_box2(const CMESSAGE_TEXT* m, int seg, int32_t out[4])
{
    const MESSAGE_SEGMENT* g = seg_at(m, seg);
    MSG_BOX b = g ? g->box2 : MSG_BOX{0, 0, 0, 0};
    out[0] = b.x;
    out[1] = b.y;
    // The width is rounded up to even before the 4 is added: 37 gives 42.
    out[2] = ((b.w + 1) & ~1) + 4;
    out[3] = b.h + 4;
}

void msg_get_char_rect(const CMESSAGE_TEXT* m, int seg, int k, MSG_RECT* rect, int32_t* alpha, int use_box2)
{
    const MESSAGE_SEGMENT* g = seg_at(m, seg);
    if (!g || k < 0 || k >= MSG_MAX_CHARS) {
        if (rect) *rect = MSG_RECT{0, 0, 0, 0};
        if (alpha) *alpha = -255;
        return;
    }
    const MSG_BOX& b = use_box2 ? g->box2 : g->box;
    int32_t prev = k > 0 ? g->xpos[k - 1] : 0;
    if (rect) *rect = MSG_RECT{b.x + prev, b.y, g->xpos[k] - prev, b.h};
    // Fades are in hundredths: fade 0 with opacity 128 gives 255 * 128 / 255 - 255 = -127, and
    // with opacity 255 it gives 0.
    if (alpha) *alpha = (g->fade[k] / 100 + 255) * (m->state->opacity & 255) / 255 - 255;
}
