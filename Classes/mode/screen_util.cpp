// Helpers shared by the menu screens.
#include "Classes/mode/screen_util.h"

#include <cstring>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/screen_kit.h"
#include "engine/base/archive.h"
#include "engine/base/mode_manager.h"
#include "engine/base/str.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"

namespace {

// Draws and measures text, dims the screen, loads pictures and fonts, and runs loader jobs and
// per-frame input for the menu screens. Text goes either to a bitmap font or to a GDI font, and
// the GDI path is bracketed by text_begin and text_end; font indexes outside 0 to 2 become 0. A
// loading screen calls screen_start_job once, then screen_job_step each frame for as long as it
// returns 2. Items must be installed on the shared hit list before the input frame or the look
// drawing can find them.
int font_index(int font) { return font < 0 || font > 2 ? 0 : font; }

int bitmap_font(int font)
{
    // An entry of -1 means the font has no bitmap version, which sends the text to GDI.
    const SYSTEM_CONFIG* s = cfg_get_system();
    return s && s->font_entry[font_index(font)] != -1;
}

}  // namespace

namespace {

// GDI font slot that holds a system font at another size while a text is drawn or measured with it.
constexpr int SIZED_FONT_SLOT = 4;

// Selects the GDI font of system font f (or a copy of it at `points`) into the shared drawing context;
// returns its slot for text_end.
int text_begin(int f, int points, GDI_DC** dc)
{
    const SYSTEM_CONFIG* s = cfg_get_system();
    int slot = f;
    // A sized copy is made only for a positive size that differs from the configured one;
    // otherwise the font's own slot serves.
    if (s && points > 0 && points != s->font_points[f]) {
        *dc = gxfont_dc_acquire(-1, 1);
        // The configured name may fill all 64 bytes without a terminator, so the copy has room for
        // one more.
        char face[65];
        std::memcpy(face, s->font_face[f], 64);
        face[64] = 0;
        // If the sized font cannot be created, the slot stays at f and the text appears at its
        // configured size.
        if (gxfont_gdi_create(SIZED_FONT_SLOT, *dc, face, points, 400, 0, 0) == 0) slot = SIZED_FONT_SLOT;
    }
    *dc = gxfont_dc_acquire(slot, 1);
    return slot;
}

void text_end(int slot)
{
    gxfont_dc_release(slot, 1);
    // The copy is deleted only after the context is released, since a GDI font must not be deleted
    // while it is selected.
    if (slot == SIZED_FONT_SLOT) gxfont_gdi_delete(SIZED_FONT_SLOT);
}

}  // namespace

void screen_draw_text(int slot, int x, int y, int font, const char* text, int flags, const uint8_t* rgb,
                      const uint8_t* edge, int points)
{
    if (!text || !gx_texture_exists(slot)) return;
    const int f = font_index(font);
    // Without colours the text is white with a black edge.
    const int r = rgb ? rgb[0] : 255, g = rgb ? rgb[1] : 255, b = rgb ? rgb[2] : 255;
    const int er = edge ? edge[0] : 0, eg = edge ? edge[1] : 0, eb = edge ? edge[2] : 0;
    if (bitmap_font(f)) {
        gxfont_draw_text(0, slot, x, y, 1, nullptr, text, flags, r, g, b, er, eg, eb, f, 0, 0, 0, 0);
    } else {
        GDI_DC* dc = nullptr;
        const int gdi = text_begin(f, points, &dc);
        gxfont_draw_text(0, slot, x, y, 1, dc, text, flags, r, g, b, er, eg, eb, -1, 0, 0, 0, 0);
        text_end(gdi);
    }
}

// Chooses the font exactly as screen_draw_text does, so the width matches what is drawn later with
// the same font and size.
int screen_measure_text(int font, const char* text, int points)
{
    if (!text) return 0;
    const int f = font_index(font);
    int32_t w = 0, h = 0;
    if (bitmap_font(f)) {
        gxfont_draw_text(0, 0, 0, 0, 1, nullptr, text, 0, 0, 0, 0, 0, 0, 0, f, 0, 0, 0, 1);
    } else {
        GDI_DC* dc = nullptr;
        const int gdi = text_begin(f, points, &dc);
        gxfont_draw_text(0, 0, 0, 0, 1, dc, text, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 1);
        text_end(gdi);
    }
    // The width is where the pen stopped after the call above, so no other text may be drawn in
    // between.
    gxfont_pen_position(&w, &h);
    return w;
}

// The level becomes the alpha of a black sprite: 0 gives 0, full black; 128 gives -128 * 255 / 256
// = -127, about half; levels from 256 up draw nothing.
void screen_dim(int level)
{
    if (level >= 256) return;
    if (level < 0) level = 0;
    int ww, wh;
    screen_window_size(&ww, &wh);
    int32_t w = 0, h = 0;
    // The black texture is kept between calls and made again only when it is missing, unreadable
    // or smaller than the window.
    if (!gx_texture_exists(GX_SLOT_BLACK) || gx_texture_size(GX_SLOT_BLACK, &w, &h) != 0 || w < ww || h < wh) {
        if (gx_create_texture(GX_SLOT_BLACK, ww, wh, 0) != 0) return;
        gx_set_color(GX_SLOT_BLACK, 0, 0, 0, 255);
    }
    // Blend black over the screen: level 256 keeps it, 0 is black.
    gx_draw_sprite(0, GX_SLOT_BLACK, 0, 0, 0, 0, ww, wh, G2D_KIND_BLEND | G2D_CLIP_FLAG, -level * 255 / 256, 0, 0, 0,
                   0.0f, G2D_P_NONE);
}

void screen_draw_slot(int slot, int x, int y, int alpha)
{
    int32_t w = 0, h = 0;
    if (!gx_texture_exists(slot) || gx_texture_size(slot, &w, &h) != 0) return;
    screen_draw_part(slot, x, y, 0, 0, w, h, alpha);
}

void screen_draw_part(int slot, int x, int y, int sx, int sy, int w, int h, int alpha)
{
    if (w <= 0 || h <= 0 || alpha <= -255 || !gx_texture_exists(slot)) return;
    gx_draw_sprite(0, slot, x, y, sx, sy, w, h, G2D_KIND_BLEND | G2D_CLIP_FLAG, alpha, 0, 0, 0, 0.0f, G2D_P_NONE);
}

void screen_copy_text(char* dst, size_t dst_size, const char* src, size_t max_bytes)
{
    if (!dst || dst_size == 0) return;
    dst[0] = 0;
    if (!src) return;
    // One byte of dst is held back for the terminator.
    size_t limit = dst_size - 1 < max_bytes ? dst_size - 1 : max_bytes;
    size_t n = 0;
    while (n < limit && src[n]) {
        const uint8_t c = (uint8_t)src[n];
        if (str_is_lead_byte(c)) {
            // A double-byte character is taken whole or not at all. With dst_size 4 the limit is
            // 3, so of two such characters only the first is copied, 2 bytes. The limit is tested
            // before the second byte is read, which keeps the read inside max_bytes for text
            // without a terminator.
            if (n + 1 >= limit || !src[n + 1]) break;
            n += 2;
        } else {
            n += 1;
        }
    }
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

int screen_load_picture(int archive_kind, int slot, int entry)
{
    CARCHIVE* a = archive_get(archive_kind);
    if (!a || entry < 0 || entry >= arc_entry_count(a)) return 1;
    // The range ends before its second number, so only this one entry is loaded.
    if (arc_load_range(a, entry, entry + 1, 0) != 0) return 1;
    return gx_load_archive_image(slot, entry, a, 0, GX_LOAD_TEXTURE) != 0 || !gx_texture_exists(slot);
}

void screen_install_items(HIT_AREA* items, const ALIGN_CODE* align, int count, int32_t* placed)
{
    // The items go on the list first, because layout_place_item is given only an index.
    hit_set_entries(hit_list_global(), items, count);
    if (!placed || *placed != 0) return;  // no word: the screen places its items itself
    for (int i = 0; i < count; ++i) layout_place_item(i, align ? &align[i] : nullptr);
    *placed = 1;
}

int screen_start_job(int (*job)(void*))
{
    CWORKER_THREAD* w = screen_links()->worker0;
    // Without a worker the job runs to its end inside this call, so a failure is reported here and
    // screen_poll_job then returns 0.
    if (!w) return job(nullptr) == 0 ? 0 : 1;
    return thread_start_job(w, job, nullptr) == 0 ? 0 : 1;
}

int screen_poll_job()
{
    CWORKER_THREAD* w = screen_links()->worker0;
    return w ? thread_poll_job(w) : 0;
}

int screen_input_frame(int input_phase, void (*help)(int item), void (*input)(int item))
{
    int mx = 0, my = 0;
    pointer_get_pos(&mx, &my, 1);
    // The input module gets the hovered item and may answer with another; its answer is what the
    // handlers, the pad and the caller use.
    const int item = game_input_frame_update(hit_update_hover(hit_list_global(), mx, my));
    // Hover and pad updates run even while input is held back; only the fullscreen toggle and the
    // two handlers wait.
    if (screen_idle_after_resume()) {
        game_input_fullscreen_toggle();
        // The phase is checked once for both handlers, and help runs before input.
        if (screen_mode_phase() == input_phase) {
            if (help) help(item);
            if (input) input(item);
        }
    }
    game_input_pad_update(item);
    return item;
}

void screen_draw_item_look(int slot, int item, int look, int alpha)
{
    const HIT_AREA* e = hit_entry(hit_list_global(), item);
    if (!e || look < 0 || look > 3) return;
    const HIT_SOURCE_RECT& r = e->looks[look];
    screen_draw_part(slot, e->rect_a.x, e->rect_a.y, r.x, r.y, r.w, r.h, alpha);
}

void screen_open_link(int index)
{
    const SYSTEM_CONFIG* s = cfg_get_system();
    constexpr int links = int(sizeof s->link_text / sizeof s->link_text[0]);
    if (!s || index < 0 || index >= links) return;
    // One byte more than the table field, so that a link filling the whole field still gets its
    // terminator.
    char path[sizeof s->link_text[0] + 1];
    screen_copy_text(path, sizeof path, s->link_text[index], sizeof s->link_text[0]);
    app_open_path(path);
}

int screen_job_step()
{
    const int r = screen_poll_job();
    if (r == 2) wait_icon_update();
    else if (r != 0) screen_quit(1);
    return r;
}

void screen_fade_colour_from_config()
{
    const uint8_t* c = cfg_get_system()->fade_rgba;
    fx_layer4_set_colour(c[0], c[1], c[2], c[3]);
}

int screen_load_bitmap_font(int slot, int entry)
{
    char16_t path[STR_MAX_PATH] = {};
    if (entry < 0 || archive_make_path(ARCHIVE_KIND_FONT, archive_language_suffix(syssave_get_language()), path) != 0)
        return 1;
    CWORK_BUFFER* buf = workbuf_a();
    // The shared work buffer stays locked from the size query until the font is loaded, and both
    // outcomes of the load pass through the unlock.
    workbuf_lock(buf);
    const int64_t bytes = workbuf_size_bytes(buf);
    // The 64-bit size is brought into 0 to 0x7FFFFFFF before the cast to 32 bits, so a larger
    // buffer is reported as that maximum instead of wrapping to a small number.
    const int r = gxfont_load_file(0, slot, path, entry, workbuf_data(buf),
                                   (uint32_t)(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes < 0 ? 0 : bytes));
    workbuf_unlock(buf);
    return r ? 1 : 0;
}
