// Options screen, text preview: a message engine of its own reveals the two preview texts in turn at the
// player's text speed, one laid-out segment per texture 500-531, the configured segment in the chosen font
// colour.
#include <algorithm>
#include <cstring>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/options_internal.h"
#include "Classes/mode/options_settings.h"
#include "Classes/mode/screen_util.h"
#include "Classes/script/message_window.h"
#include "engine/script/message_text.h"

namespace options_detail {

// The engine and the state it is bound to live in one heap object, so they are created and freed
// together. The state holds the laid-out segments that render() and preview_draw() read.
struct PREVIEW {
    CMESSAGE_TEXT engine;
    MESSAGE_STATE state;
    int32_t text;  // 0 or 1
    int32_t made;
};

namespace {

constexpr int TEXT_BYTES = 128;
// Both end slots count: 531 - 500 + 1 = 32 segments at most.
constexpr int PREVIEW_SEGMENTS = SLOT_PREVIEW_LAST - SLOT_PREVIEW + 1;

// Returns a reference to the shared pointer, so preview_create() and preview_free() can assign
// through it.
PREVIEW*& preview() { return state().preview; }

// The font and colours the preview is drawn with: the game's text style once a script has defined it,
// else (on the way from the title, before any game set it) the configuration's first text font in white.
struct PREVIEW_FONT {
    int slot;     // font slot
    int bitmap;   // a bitmap font of the cache, else a GDI font
    int32_t flags, char_spacing, line_spacing;
    uint8_t rgb[3], edge[3];
};

PREVIEW_FONT preview_font()
{
    const TEXT_STYLE* s = style_get(MSGWIN_STYLE_TEXT);
    // A style counts as defined only with a face of 0 or more and a nonzero fourth byte in its
    // first colour. Its colours are stored in reverse order, hence the indices 2, 1, 0 below.
    if (s && s->face >= 0 && s->colors[0][3] != 0)
        return {MSGWIN_STYLE_TEXT + 8, s->face > 5, s->flags, s->spacing1, s->spacing2,
                {s->colors[0][2], s->colors[0][1], s->colors[0][0]}, {s->colors[1][2], s->colors[1][1], s->colors[1][0]}};
    const SYSTEM_CONFIG* c = cfg_get_system();
    // Without a configuration this falls to the GDI branch with font slot 0.
    return {0, c && c->font_entry[0] != -1, 0, 0, 0, {255, 255, 255}, {0, 0, 0}};
}

// A bitmap font is named by its slot and needs no device context. A GDI font passes the acquired
// context and -1 as the slot, and the context must be released afterwards.
void draw_text(int slot, const char* text, const PREVIEW_FONT& f, const uint8_t rgb[3], const uint8_t edge[3])
{
    if (f.bitmap) {
        gxfont_draw_text(0, slot, 0, 0, 0, nullptr, text, f.flags, rgb[0], rgb[1], rgb[2], edge[0], edge[1], edge[2],
                         f.slot, f.char_spacing, f.line_spacing, 0, 0);
    } else {
        GDI_DC* dc = gxfont_dc_acquire(f.slot, 1);
        gxfont_draw_text(0, slot, 0, 0, 0, dc, text, f.flags, rgb[0], rgb[1], rgb[2], edge[0], edge[1], edge[2], -1,
                         f.char_spacing, f.line_spacing, 0, 0);
        gxfont_dc_release(f.slot, 1);
    }
}

// Draws the laid-out segments into their textures.
void render()
{
    const PREVIEW_FONT f = preview_font();
    const int count = std::min<int>(preview()->state.segment_count, PREVIEW_SEGMENTS);
    const int choice = options_get_font_colour_choice();
    // All 32 slots are emptied first, otherwise a shorter text would leave textures of the longer
    // one behind.
    for (int i = 0; i < PREVIEW_SEGMENTS; ++i) gx_free_texture(SLOT_PREVIEW + i);
    for (int i = 0; i < count && i >= 0; ++i) {
        const MESSAGE_SEGMENT& seg = preview()->state.segments[i];
        const int slot = SLOT_PREVIEW + i;
        // An empty box still gets a texture of at least 1x1.
        gx_create_texture(slot, std::max<int>(seg.box.w, 1), std::max<int>(seg.box.h, 1), 0);
        gx_set_color(slot, 0, 0, 0, 0);
        if (seg.length <= 0) continue;
        uint8_t rgb[3], edge[3];
        std::memcpy(rgb, f.rgb, 3);
        std::memcpy(edge, f.edge, 3);
        // Only one segment of one text shows the chosen colour; a negative choice leaves it in the
        // normal colours.
        if (choice >= 0 && preview()->text == opt()->preview_text && i == opt()->preview_segment) {
            // Bytes 0-2 of an entry are the text colour and bytes 4-6 the edge colour.
            const uint8_t* c = opt()->font_colours[choice];
            std::memcpy(rgb, c, 3);
            std::memcpy(edge, c + 4, 3);
        }
        draw_text(slot, seg.text, f, rgb, edge);
    }
}

// Needs an existing preview and an index of 0 or 1. Layout uses the same preview_font() as
// render(), so the measured positions match the drawn glyphs.
void set_text(int index)
{
    preview()->text = index;
    char text[TEXT_BYTES + 1];
    std::memcpy(text, opt()->preview_texts[index], TEXT_BYTES);
    // The table field is copied at its full 128 bytes, so the extra byte guarantees a terminator.
    text[TEXT_BYTES] = 0;
    CMESSAGE_TEXT* m = &preview()->engine;
    msg_reset(m);
    const PREVIEW_FONT f = preview_font();
    int r;
    if (f.bitmap) {
        r = msg_set_text(m, text, nullptr, nullptr, gxfont_cache_get(0), f.slot, f.char_spacing, f.line_spacing);
    } else {
        GDI_DC* dc = gxfont_dc_acquire(f.slot, 1);
        r = msg_set_text(m, text, nullptr, gxfont_glyphs(dc), nullptr, -1, f.char_spacing, f.line_spacing);
        gxfont_dc_release(f.slot, 1);
    }
    if (r != 0) preview()->state.segment_count = 0;  // bad markup shows nothing
    msg_set_flags(m, MSGF_AUTO, 1);
    // Applies the current speed and, through render(), builds the textures for the new layout.
    preview_retime();
}

}  // namespace

void preview_create()
{
    preview_free();
    // If allocation fails the pointer stays null, and the other preview entry points then do
    // nothing.
    preview() = new (std::nothrow) PREVIEW{};
    if (!preview()) return;
    msg_bind(&preview()->engine, codepage_engine(), &preview()->state);
    set_text(0);
}

// Also works with no preview, since deleting null is harmless; the null left behind marks the
// preview as absent.
void preview_free()
{
    for (int i = 0; i < PREVIEW_SEGMENTS; ++i) gx_free_texture(SLOT_PREVIEW + i);
    delete preview();
    preview() = nullptr;
}

// Speed, auto wait and colours follow the settings.
void preview_retime()
{
    if (!preview()) return;
    const APP_SETTINGS* a = syssave_get_settings1();
    const USER_SETTINGS* u = syssave_get_settings2();
    CMESSAGE_TEXT* m = &preview()->engine;
    msg_set_speed(m, msg_speed_index(std::clamp(a->text_speed, 0, 100)), a->text_setting2 != 0);
    msg_set_auto_delay(m, opt()->auto_parameter, std::clamp<int>(u->options4[0], 0, 100));
    // Redrawing here makes a changed font colour visible without restarting the text.
    render();
}

void preview_update(float delta)
{
    if (!preview()) return;
    uint32_t events[2] = {0, 0};
    const int r = msg_update(&preview()->engine, delta, 0, events, nullptr);
    // Either result ends the current text; 1 - text then alternates 0, 1, 0.
    if (r == 0 || r == 2) {
        msg_clear(&preview()->engine);
        set_text(1 - preview()->text);
    }
}

void preview_draw()
{
    if (!preview()) return;
    int cx, cy;
    layout_get_centring_offset(&cx, &cy);
    const int x0 = cx + opt()->preview_x, y0 = cy + opt()->preview_y;
    const MESSAGE_STATE& st = preview()->state;
    const int count = std::min<int>(st.segment_count, PREVIEW_SEGMENTS);
    // Segments after the one being revealed are not drawn yet.
    for (int i = 0; i < count && i <= st.current; ++i) {
        const MESSAGE_SEGMENT& seg = st.segments[i];
        const int shown = msg_revealed_chars(&preview()->engine, i);
        if (shown <= 0 || seg.char_count <= 0) continue;
        // Index of the last revealed character, kept inside the segment and the array: with 7
        // shown but only 5 in the segment, last is 4.
        const int last = std::min<int>(std::min(shown, seg.char_count), MSG_MAX_CHARS) - 1;
        // The reveal is a crop: the texture already holds the whole segment, and only its left
        // part up to this character's position is drawn, never wider than the box.
        const int w = std::clamp<int>(seg.xpos[last], 0, seg.box.w);
        // The last revealed character's fade value serves for the whole visible strip.
        screen_draw_part(SLOT_PREVIEW + i, x0 + seg.box.x, y0 + seg.box.y, 0, 0, w, seg.box.h, seg.fade[last] / 100);
    }
}

// Gives -1 while no preview exists.
int preview_text_index() { return preview() ? preview()->text : -1; }

}  // namespace options_detail

int options_preview_text_index() { return options_detail::preview_text_index(); }
