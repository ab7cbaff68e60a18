// Font layer: bitmap-font cache, GDI-style font slots, the shared drawing context and the text styles.
#include "Classes/component/c_gx_font.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "engine/base/str.h"
#include "engine/base/work_buffer.h"
#include "engine/graphics/g2d.h"
#include "platform/codepage.h"
#include "platform/fonts/ft_glyph_source.h"

namespace {

// Keeps the fonts and renders text into textures. Bitmap fonts live in one glyph cache, scalable
// ones in a table of slots selected into one shared drawing context, and each text style uses the
// font slot eight above its own number. style_define sets up a style's font, style_draw_text
// chooses between cache and context, and gxfont_draw_text draws through the texture access table
// and leaves the text's size in the pen. The cache must be created and the access table set before
// text can be drawn. Users of the context go through gxfont_dc_acquire and gxfont_dc_release in
// pairs.
CFONT_RENDER g_cache;
bool g_cache_made = false;
CGDI_FONT g_gdi[GXFONT_SLOTS];
TEXT_STYLE g_own_styles[TEXT_STYLES];
// Points at the built-in styles or at the array given to style_bind. That array is not copied, so
// it must hold TEXT_STYLES entries and outlive its use.
TEXT_STYLE* g_styles = g_own_styles;
int32_t g_pen_x = 0, g_pen_y = 0;
GXFONT_TEXTURE_ACCESS g_access{};

// Shared drawing context.
std::mutex g_dc_lock;
GDI_DC g_dc;
// Both flags are guarded by g_dc_lock. Modes 1 and 2 set held, mode 2 alone sets exclusive. Held
// is a flag and not a count, so one mode 1 release clears it.
bool g_dc_held = false;
bool g_dc_exclusive = false;

struct FaceDef {
    const char16_t* face;
    int pitch_family;
};
// Indexed by face numbers 0-4. gxfont_setup handles 5, the configured face, and 6 and up, the
// bitmap fonts.
const FaceDef FACES[5] = {
    {u"ＭＳ ゴシック", 49}, {u"ＭＳ 明朝", 17}, {u"ＭＳ Ｐゴシック", 50}, {u"ＭＳ Ｐ明朝", 18}, {u"メイリオ", 50},
};

bool valid_slot(int slot) { return slot >= 0 && slot < GXFONT_SLOTS; }

TEXT_STYLE* style_at(int style) { return style >= 0 && style < TEXT_STYLES ? &g_styles[style] : nullptr; }

int create_wide(int slot, GDI_DC* dc, const char16_t* face, int points, int weight, int italic, int pf)
{
    if (!valid_slot(slot)) return 1;
    gdifont_delete(&g_gdi[slot]);
    return gdifont_create(&g_gdi[slot], dc, face, points, weight, italic, pf, 0, SHIFTJIS_CHARSET) ? 1 : 0;
}

// The pitch is counted in pixels and equals the image width.
int g2d_lock(void* user, int slot, uint32_t** pixels, int32_t* pitch, int32_t* rows)
{
    CG2D* g = static_cast<CG2D*>(user);
    int32_t w = 0, h = 0;
    uint32_t* px = g2d_get_pixels(g, slot);
    if (!px || g2d_get_image_size(g, slot, &w, &h)) return 1;
    *pixels = px;
    *pitch = w;
    *rows = h;
    return 0;
}

void g2d_unlock(void*, int) {}

void g2d_fill_slot(void* user, int slot, uint32_t argb)
{
    // Splits the packed colour: 0x00FF8040 gives red 255, green 128, blue 64 and alpha 0.
    g2d_fill(static_cast<CG2D*>(user), slot, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
}

}  // namespace

void gxfont_set_texture_access(const GXFONT_TEXTURE_ACCESS* access)
{
    g_access = access ? *access : GXFONT_TEXTURE_ACCESS{};
}

void gxfont_use_g2d(CG2D* g)
{
    // A local is enough because the table is copied by value. A null g empties the table;
    // gxfont_draw_text can then still measure but draws nothing.
    GXFONT_TEXTURE_ACCESS a{g, g2d_lock, g2d_unlock, g2d_fill_slot};
    gxfont_set_texture_access(g ? &a : nullptr);
}

void gxfont_clear()
{
    g_pen_x = g_pen_y = 0;
    g_styles = g_own_styles;
    std::memset(g_own_styles, 0, sizeof g_own_styles);
    // Zero is a real face number, so an undefined style needs -1.
    for (TEXT_STYLE& s : g_own_styles) s.face = -1;
}

int gxfont_cache_create()
{
    // A second call frees the old cache first, so its fonts have to be loaded again.
    if (g_cache_made) font_free_all(&g_cache);
    g_cache_made = font_init(&g_cache, 512) == 0;
    return g_cache_made ? 0 : 1;
}

void gxfont_cache_destroy()
{
    if (g_cache_made) font_free_all(&g_cache);
    g_cache_made = false;
}

CFONT_RENDER* gxfont_cache_get(int) { return g_cache_made ? &g_cache : nullptr; }

int gxfont_load_file(int, int slot, const char16_t* archive_path, int32_t entry, uint8_t* work, uint32_t work_size)
{
    if (!g_cache_made || !valid_slot(slot)) return 1;
    CARCHIVE* a = archive_path ? archive_find_by_path(archive_path) : nullptr;
    return font_load(&g_cache, slot, archive_path, entry, a, work, work_size);
}

void gxfont_unload(int, int slot)
{
    if (g_cache_made) font_free(&g_cache, slot);
}

int32_t gxfont_slot_height(int, int slot) { return g_cache_made ? font_slot_cell_width(&g_cache, slot) : -1; }
int32_t gxfont_slot_word(int) { return g_cache_made ? font_get_wrap_result(&g_cache) : 0; }

void gxfont_set_slot_metrics(int, int32_t word_wrap, int32_t wrap_width)
{
    if (g_cache_made) font_set_wrap(&g_cache, word_wrap, wrap_width);
}

void gxfont_gdi_clear()
{
    for (CGDI_FONT& f : g_gdi) gdifont_construct(&f, nullptr, 1);
}

int gxfont_gdi_create(int slot, GDI_DC* dc, const char* face_ansi, int points, int weight, int italic,
                      int pitch_and_family)
{
    char16_t face[STR_MAX_PATH] = {};
    // A failed conversion returns before the slot's old font is deleted.
    if (face_ansi && face_ansi[0] && !str_ansi_to_wide(face, face_ansi, GDI_FACE_CHARS)) return 1;
    return create_wide(slot, dc, face, points, weight, italic, pitch_and_family);
}

void gxfont_gdi_delete(int slot)
{
    if (valid_slot(slot)) gdifont_delete(&g_gdi[slot]);
}

void gxfont_gdi_destroy_all()
{
    for (int i = 0; i < GXFONT_SLOTS; ++i) gxfont_gdi_delete(i);
}

void gxfont_dc_init()
{
    gxfont_dc_acquire(-1, 1);
    gxfont_dc_release(-1, 1);
}

GDI_DC* gxfont_dc_acquire(int slot, int mode)
{
    // Mode 2 waits for sole use, dropping the lock between tries so that the holder can release. A
    // thread that already holds the context in mode 1 or 2 must not ask for it, or it waits for
    // itself.
    if (mode == 2) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(g_dc_lock);
                if (!g_dc_held) {
                    g_dc_held = true;
                    g_dc_exclusive = true;
                    return &g_dc;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::lock_guard<std::mutex> lock(g_dc_lock);
    // During a sole hold other callers get the context without a font being selected, which leaves
    // the holder's selection alone.
    if (g_dc_exclusive) return &g_dc;
    if (mode == 1 && !g_dc_held) g_dc_held = true;
    if (valid_slot(slot) && g_gdi[slot].font) gdifont_select(&g_gdi[slot], &g_dc);
    return &g_dc;
}

void gxfont_dc_release(int slot, int mode)
{
    std::lock_guard<std::mutex> lock(g_dc_lock);
    if (mode == 2) {
        g_dc_exclusive = false;
        g_dc_held = false;
        g_dc.selected = nullptr;
        return;
    }
    // Mirrors the early return in gxfont_dc_acquire: a mode 0 or 1 release must not end a sole
    // hold.
    if (g_dc_exclusive) return;
    if (valid_slot(slot) && g_gdi[slot].font) gdifont_unselect(&g_gdi[slot], &g_dc);
    if (mode == 1) g_dc_held = false;
}

CGLYPH_SOURCE* gxfont_glyphs(GDI_DC* dc)
{
    // Every thread keeps its own faces: the boot job measures on the shared context while the main
    // thread draws, and a FreeType face must not be used by two threads at once.
    thread_local std::map<std::u16string, std::unique_ptr<CGLYPH_SOURCE>> faces;
    GDI_LOGFONT fallback{};
    fallback.height = -16;
    fallback.weight = 400;
    const GDI_LOGFONT* lf = dc && dc->selected ? static_cast<const GDI_LOGFONT*>(dc->selected) : &fallback;
    std::u16string key(lf->face_name, std::char_traits<char16_t>::length(lf->face_name));
    key += u'|';
    // Height, weight and italic take one character each, so a height of -16 becomes 0xFFF0. Fonts
    // that differ in one of them get separate faces.
    key += std::u16string(1, (char16_t)(lf->height & 0xFFFF)) + (char16_t)(lf->weight & 0xFFFF) + (char16_t)lf->italic;
    auto it = faces.find(key);
    if (it != faces.end()) return it->second.get();
    char face[GDI_FACE_CHARS * 2 + 1] = {};
    platform::acp_from_wide(lf->face_name, -1, face, sizeof face);
    std::unique_ptr<CGLYPH_SOURCE> src = platform::glyph_source_open(face, lf->height ? lf->height : -16,
                                                                     lf->weight, lf->italic);
    CGLYPH_SOURCE* p = src.get();
    // A failed open is not stored, so the next call tries again. The map owns the face and erases
    // nothing, so the pointer stays good as long as this thread lives.
    if (p) faces.emplace(key, std::move(src));
    return p;
}

int32_t gxfont_size(int i)
{
    if (i >= 0 && i <= 2) return cfg_get_system()->font_id[i];
    return i;
}

int32_t gxfont_measure(GDI_DC* dc, const char* text, int32_t font_id, int32_t spacing)
{
    if (!text || !text[0]) return 0;
    // Font -1 measures with the font selected in the context; other ids are slots of the bitmap
    // cache.
    if (font_id == -1) {
        CGLYPH_SOURCE* g = gxfont_glyphs(dc);
        int32_t cx = 0, cy = 0;
        if (!g || g->text_extent((const uint8_t*)text, (int32_t)std::strlen(text), &cx, &cy)) return 0;
        return cx;
    }
    if (!g_cache_made) return 0;
    int32_t w = 0;
    bool first = true;
    for (const uint8_t* p = (const uint8_t*)text; *p;) {
        // A lead byte right before the terminator counts as one byte, so the walk cannot step over
        // the end.
        int n = (codepage_is_lead_byte(codepage_engine(), p[0]) && p[1]) ? 2 : 1;
        int32_t adv = 0;
        if (font_get_glyph_metrics(&g_cache, font_id, p, n, &adv, nullptr, nullptr, nullptr)) break;
        // Spacing goes between characters, not before the first: three advances of 10 with spacing
        // 2 give 10 + 12 + 12 = 34.
        w += adv + (first ? 0 : spacing);
        first = false;
        p += n;
    }
    return w;
}

int gxfont_setup(int slot, int face, int32_t size, int32_t weight, int skip_bitmap)
{
    if (!valid_slot(slot)) return 1;
    gdifont_delete(&g_gdi[slot]);
    if (face >= 6) {
        // The caller says that the cache slot already holds this font.
        if (skip_bitmap) return 0;
        CARCHIVE* a = archive_get(ARCHIVE_KIND_FONT);
        if (!a || !g_cache_made) return 1;
        CWORK_BUFFER* buf = workbuf_a();
        workbuf_lock(buf);
        int64_t bytes = workbuf_size_bytes(buf);
        // For a bitmap face, size is the entry number in the font archive. The work buffer stays
        // locked for the whole load, and its size is capped to fit the 32-bit argument.
        int r = font_load(&g_cache, slot, nullptr, size, a, workbuf_data(buf),
                          (uint32_t)(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes));
        workbuf_unlock(buf);
        return r ? 1 : 0;
    }
    if (face < 0) return 1;
    const SYSTEM_CONFIG* sys = cfg_get_system();
    if (face == 5) {
        gxfont_gdi_create(slot, &g_dc, sys->gdi_face, size, weight, 0, sys->gdi_weight ? 50 : 49);
    } else {
        create_wide(slot, &g_dc, FACES[face].face, size, weight, 0, FACES[face].pitch_family);
    }
    return 0;
}

int gxfont_load_system()
{
    const SYSTEM_CONFIG* sys = cfg_get_system();
    // Sole use for the whole run, so no other thread changes the selected font while the slots are
    // replaced. Leaving the loop early still reaches the release below.
    GDI_DC* dc = gxfont_dc_acquire(-1, 2);
    char16_t path[STR_MAX_PATH] = {};
    const int have_path = archive_make_path(ARCHIVE_KIND_FONT, archive_language_suffix(syssave_get_language()), path) == 0;
    int result = 0;
    for (int i = 0; i < 3; ++i) {
        if (sys->font_entry[i] == -1) {
            // The configured name may fill all 64 bytes, so a 65th holds the terminator.
            char face[65];
            std::memcpy(face, sys->font_face[i], 64);
            face[64] = 0;
            // A failed font is reported even when a later one succeeds.
            if (gxfont_gdi_create(i, dc, face, sys->font_points[i], 400, 0, 0)) result = 1;
            continue;
        }
        CWORK_BUFFER* buf = workbuf_a();
        workbuf_lock(buf);
        int64_t bytes = workbuf_size_bytes(buf);
        int r = have_path ? gxfont_load_file(0, i, path, sys->font_entry[i], workbuf_data(buf),
                                             (uint32_t)(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes))
                          : 1;
        workbuf_unlock(buf);
        // Unlike a failed GDI font, a failed bitmap font ends the loop.
        if (r) {
            if (have_path) app_set_exit_data_file(path);
            result = 1;
            break;
        }
    }
    gxfont_dc_release(-1, 2);
    return result;
}

void gxfont_draw_text(int, int texture, int32_t x, int32_t y, int keep, GDI_DC* dc, const char* text, int32_t flags,
                      int r, int g, int b, int er, int eg, int eb, int font_slot, int32_t spacing1,
                      int32_t spacing2, int32_t wrap, int measure_only)
{
    // Cleared first, so a call that returns early reports a size of 0 x 0.
    g_pen_x = g_pen_y = 0;
    if (!g_cache_made || !text) return;
    FONT_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.measure_only = measure_only ? 1 : 0;
    p.text_color = (uint32_t)(r & 255) << 16 | (uint32_t)(g & 255) << 8 | (uint32_t)(b & 255);
    p.deco_color = (uint32_t)(er & 255) << 16 | (uint32_t)(eg & 255) << 8 | (uint32_t)(eb & 255);
    int32_t effect = 0;
    // The first set bit of 1, 2 and 4 wins, and its value is also the width and height of the
    // decoration.
    if (flags & 1) {
        p.flags = 1;
        effect = 1;
    } else if (flags & 2) {
        p.flags = 2;
        effect = 2;
    } else if (flags & 4) {
        p.flags = 4;
        effect = 4;
    }
    p.deco_w = p.deco_h = effect;
    // Used to clear the texture. Its alpha is masked off there, so the background has this colour
    // with alpha 0.
    const uint32_t fill = (flags & 6) ? p.deco_color : p.text_color;
    // The kept flag turns word wrap on for good; the wrap value is the wrap width.
    if (flags & 4096) g_cache.word_wrap = 1;
    font_set_wrap(&g_cache, g_cache.word_wrap, wrap);
    p.char_spacing = spacing1;
    p.line_spacing = spacing2;
    font_select_slot(&g_cache, gxfont_glyphs(dc), font_slot >= 0 ? font_slot : -1);
    int32_t w = 0, h = 0;
    if (measure_only) {
        font_draw_text(&g_cache, x, y, (const uint8_t*)text, &p, &w, &h);
        g_pen_x = w;
        g_pen_y = h;
    } else if (g_access.lock) {
        if (!keep && g_access.fill) g_access.fill(g_access.user, texture, fill & 0xFFFFFF);
        uint32_t* px = nullptr;
        int32_t pitch = 0, rows = 0;
        if (g_access.lock(g_access.user, texture, &px, &pitch, &rows) == 0) {
            font_set_target(&g_cache, px, pitch, rows);
            font_draw_text(&g_cache, x, y, (const uint8_t*)text, &p, &w, &h);
            // The pixels are borrowed until the unlock, so the cache has to let go of them first.
            font_set_target(&g_cache, nullptr, 0, -1);
            if (g_access.unlock) g_access.unlock(g_access.user, texture);
            g_pen_x = w;
            g_pen_y = h;
        }
    }
    // Deselects the bitmap slot so that it does not carry over into later use of the cache.
    if (font_slot >= 0) font_select_slot(&g_cache, gxfont_glyphs(dc), -1);
    // Adds room for the decoration: 100 x 24 with bit 2 becomes 102 x 26.
    g_pen_x += effect;
    g_pen_y += effect;
}

void gxfont_pen_position(int32_t* x, int32_t* y)
{
    if (x) *x = g_pen_x;
    if (y) *y = g_pen_y;
}

// ---- text styles ----

void style_bind(TEXT_STYLE* eight) { g_styles = eight ? eight : g_own_styles; }
TEXT_STYLE* style_get(int style) { return style_at(style); }

int style_define(int style, int face, int32_t size, int32_t weight)
{
    TEXT_STYLE* s = style_at(style);
    if (!s) return 1;
    // Compared before the fields are overwritten. It lets gxfont_setup keep a face 6 font that is
    // already in the cache.
    const bool same_bitmap = s->face == 6 && face == 6 && s->size == size;
    s->flags = s->prev_flags = 0;
    std::memset(s->colors, 0, sizeof s->colors);
    // Colour entries 0 and 8 start as opaque white, the others as zero.
    std::memset(s->colors[0], 0xFF, 4);
    std::memset(s->colors[8], 0xFF, 4);
    s->spacing1 = s->spacing2 = 0;
    s->face = face;
    s->size = size;
    s->weight = weight;
    return gxfont_setup(style + 8, face, size, weight, same_bitmap ? 1 : 0);
}

void style_get_color(int style, int entry, int* r, int* g, int* b)
{
    TEXT_STYLE* s = style_at(style);
    if (!s || entry < 0 || entry > 9) {
        *r = *g = *b = 0;
        return;
    }
    *b = s->colors[entry][0];
    *g = s->colors[entry][1];
    *r = s->colors[entry][2];
}

void style_set_color(int style, int entry, int r, int g, int b)
{
    TEXT_STYLE* s = style_at(style);
    if (!s || entry < 0 || entry > 9) return;
    // Stored blue first, which is why readers take red, green and blue from indexes 2, 1 and 0.
    s->colors[entry][0] = (uint8_t)b;
    s->colors[entry][1] = (uint8_t)g;
    s->colors[entry][2] = (uint8_t)r;
    s->colors[entry][3] = 255;
}

int32_t style_set_render(int style, int kind, int extra)
{
    TEXT_STYLE* s = style_at(style);
    if (!s) return 0;
    // The pair -1, -1 goes back to the flags before the last change. One step is remembered, so
    // repeating it gives the same flags.
    if (kind == -1 && extra == -1) {
        s->flags = s->prev_flags;
        return s->flags;
    }
    s->prev_flags = s->flags;
    // Kinds 1, 2 and 3 become bits 1, 2 and 4, and extra adds the word-wrap bit: kind 3 with extra
    // gives 4 + 4096 = 4100.
    s->flags = (kind == 1 ? 1 : kind == 2 ? 2 : kind == 3 ? 4 : 0) | (extra ? 4096 : 0);
    return s->flags;
}

// Gives the font in the form gxfont_measure takes: the context with -1, or null with a bitmap id.
// Mode 0 selects the font without marking the context as held.
void style_font_handle(int font, GDI_DC** dc, int32_t* id)
{
    const int32_t fid = font >= 0 && font <= 2 ? cfg_get_system()->font_id[font] : -1;
    if (fid == -1) {
        *dc = gxfont_dc_acquire(font, 0);
        *id = -1;
    } else {
        *dc = nullptr;
        *id = fid;
    }
}

void style_rebuild_fonts()
{
    // The skip argument is 0 so that bitmap fonts are read again too. Undefined styles are passed
    // over.
    for (int i = 0; i < TEXT_STYLES; ++i)
        if (g_styles[i].face >= 0) gxfont_setup(8 + i, g_styles[i].face, g_styles[i].size, g_styles[i].weight, 0);
}

int style_draw_text(int style, int texture, const char* text, int32_t* w, int32_t* h, int32_t wrap, int measure_only)
{
    TEXT_STYLE* s = style_at(style);
    if (!s || s->face < 0) return 1;
    const uint8_t* c0 = s->colors[0];
    const uint8_t* c1 = s->colors[1];
    // A bitmap style names its cache slot and needs no context. A scalable one is selected into
    // the context under a mode 1 hold, and slot -1 makes gxfont_draw_text take the glyphs from
    // there.
    if (s->face > 5) {
        gxfont_draw_text(0, texture, 0, 0, 0, nullptr, text, s->flags, c0[2], c0[1], c0[0], c1[2], c1[1], c1[0],
                         style + 8, s->spacing1, s->spacing2, wrap, measure_only);
    } else {
        GDI_DC* dc = gxfont_dc_acquire(style + 8, 1);
        gxfont_draw_text(0, texture, 0, 0, 0, dc, text, s->flags, c0[2], c0[1], c0[0], c1[2], c1[1], c1[0], -1,
                         s->spacing1, s->spacing2, wrap, measure_only);
        gxfont_dc_release(style + 8, 1);
    }
    // The next draw overwrites the pen, so the size is read at once.
    gxfont_pen_position(w, h);
    return 0;
}

// Works on the bound styles and leaves colours, spacing and loaded fonts as they are. Face -1 is
// what makes style_draw_text refuse a style.
void style_reset_all()
{
    for (int i = 0; i < TEXT_STYLES; ++i) {
        TEXT_STYLE& s = g_styles[i];
        s.face = -1;
        s.size = s.weight = s.flags = 0;
    }
}
