// Gallery viewer: one entry's opened variations full screen, the fade or zoom between the page and the
// picture, scrolling of pictures larger than the window, the control panel, composed pictures, animated
// entries and movie entries.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/gallery_internal.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "engine/base/archive.h"
#include "engine/graphics/g2d.h"
#include "engine/graphics/image.h"

namespace {

constexpr int ANIM_MAX = int(sizeof(CG_CONFIG::animations) / sizeof(CG_ANIMATION));
constexpr int COMPOSE_PICTURE = 699, COMPOSE_BASE = 698;  // off-screen images of the facade's compositor

CG_STATE& g = cg_state();

CHIT_AREA_LIST* list() { return hit_list_global(); }

// True for a view reached by stepping. step_back covers the return to variation 0, which the
// number alone would take for a fresh opening from the page. It picks cross-fade over zoom.
bool stepping() { return g.variation != 0 || g.step_back; }
bool fading() { return screen_mode_phase() == CG_PHASE_VIEW_OPEN || screen_mode_phase() == CG_PHASE_VIEW_CLOSE; }
int fade_value() { return tween_holder_value(&g.seq[3].holder); }

// ---- picture job ----

// Decodes a "graphic" entry into an image of the facade's compositor. 0, 1 when it cannot.
int load_compositor_image(CARCHIVE* a, int id, int entry)
{
    CG2D* c = gx_g2d();
    // Just the one entry is read, as the half-open range entry to entry + 1.
    if (!c || !a || entry < 0 || entry >= arc_entry_count(a) || arc_load_range(a, entry, entry + 1, 0) != 0) return 1;
    gx_load_archive_image(id, entry, a, 0, GX_LOAD_G2D);
    // Success is judged by whether the compositor now holds the image, since the load call's own
    // result is not used.
    return g2d_find_image(c, id) ? 0 : 1;
}

// The picture drawn onto its base picture at (x, y), handed to the slot: composed as a graphic object of the
// same picture is, so that the gallery shows what the game showed.
int compose(int picture, const RANGE_A_RECORD* r, int slot)
{
    // The record starts with three 16-bit signed values: base picture at byte 0, x at 2, y at 4.
    // They are copied out bytewise, so the data needs no alignment.
    int16_t base, x, y;
    std::memcpy(&base, r->data + 0, 2);
    std::memcpy(&x, r->data + 2, 2);
    std::memcpy(&y, r->data + 4, 2);
    CARCHIVE* a = archive_get(ARCHIVE_KIND_GRAPHIC);
    load_compositor_image(a, COMPOSE_PICTURE, picture);
    load_compositor_image(a, COMPOSE_BASE, base);
    return gx_compose_into(COMPOSE_BASE, COMPOSE_PICTURE, x, y, slot);
}

int picture_job(void*)
{
    // A picture with a range A record is composed onto its base; any other is loaded straight into
    // the slot. Failure of either makes the job return 1, on which cg_viewer_picture_done quits
    // the screen.
    const int p = g.job_picture;
    if (const RANGE_A_RECORD* r = cfg_find_range_a(p)) {
        if (compose(p, r, g.job_slot)) return 1;
    } else if (screen_load_picture(ARCHIVE_KIND_GRAPHIC, g.job_slot, p)) {
        return 1;
    }
    // The overlay's result is not passed on: if it fails to load, the view still opens, and
    // draw_picture tests for the texture before using it.
    if (g.job_overlay != -1) screen_load_picture(ARCHIVE_KIND_GRAPHIC, CG_SLOT_OVERLAY, g.job_overlay);
    return 0;
}

int frame_job(void*) { return screen_load_picture(ARCHIVE_KIND_GRAPHIC, g.job_slot, g.job_picture); }

// ---- animation ----

bool anim_record(int i, CG_ANIMATION* out)
{
    // The configured count is limited to the array's real size, so a wrong count cannot read past
    // the table.
    const int n = std::clamp(cg_table()->animation_count, 0, ANIM_MAX);
    if (i < 0 || i >= n) return false;
    *out = cg_table()->animations[i];
    return true;
}

// Index of the first animation that starts at this picture, or -1. Ranges that end before they
// start are passed over.
int anim_find(int picture)
{
    CG_ANIMATION r;
    for (int i = 0; anim_record(i, &r); ++i)
        if (r.first == picture && r.last >= r.first) return i;
    return -1;
}

// Milliseconds per frame, rounded up: 1000 / 24 is 41.7, so 42. Any rate not listed runs at 17 ms,
// about 60 frames a second.
int anim_interval(int fps)
{
    switch (fps) {
    case 15: return 67;
    case 24: return 42;
    case 30: return 34;
    default: return 17;
    }
}

void anim_clear()
{
    // With -1 here cg_viewer_animate does nothing, and a shown frame of 0 makes cg_viewer_draw
    // fall back to the view slot's picture.
    g.anim_record = -1;
    g.anim_job = 0;
    g.anim_frame = g.anim_frame_shown = g.anim_held = 0;
    g.anim_shown = 0;
    gx_free_texture(CG_SLOT_FRAME);
    gx_free_texture(CG_SLOT_FRAME + 1);
}

// ---- controls ----

int earlier_open(int from)
{
    // Unopened variations are skipped, so the button stays usable when an opened one lies further
    // back.
    for (int v = from - 1; v >= 0; --v)
        if (cg_picture_open(g.view_entry, v)) return 1;
    return 0;
}

int later_open(int from)
{
    for (int v = from + 1; v < CG_MAX_VARIATIONS; ++v)
        if (cg_picture_open(g.view_entry, v)) return 1;
    return 0;
}

void show_controls()
{
    CHIT_AREA_LIST* l = list();
    g.controls_shown = 1;
    hit_set_enabled(l, CG_ITEM_PREV, earlier_open(g.variation));
    hit_set_enabled(l, CG_ITEM_NEXT, later_open(g.variation));
    hit_set_enabled(l, CG_ITEM_HIDE, 1);
    hit_set_enabled(l, CG_ITEM_CLOSE, 1);
    // The picture item is off while the panel is up and on while it is hidden, so a click on the
    // picture brings the panel back.
    hit_set_enabled(l, CG_ITEM_PICTURE, 0);
}

void hide_controls()
{
    CHIT_AREA_LIST* l = list();
    g.controls_shown = 0;
    // Relies on the ids from CG_ITEM_PREV to CG_ITEM_CLOSE being consecutive.
    for (int i = CG_ITEM_PREV; i <= CG_ITEM_CLOSE; ++i) hit_set_enabled(l, i, 0);
    hit_set_enabled(l, CG_ITEM_PICTURE, 1);
}

void start_view_fade(int key, int duration)
{
    // Key 0 runs the view value from 0 to 100 for opening, key 1 from 100 to 0 for closing. The
    // keys are kept in g, so the pointer handed to the sequence stays valid after this returns.
    g.view_keys[0] = {0, 100, std::max(duration, 0), 0};
    g.view_keys[1] = {100, 0, std::max(duration, 0), 0};
    tween_seq_start(&g.seq[3], &g.view_keys[key], 1, TWEEN_SEQ_STOP);
}

// Moves to the next opened variation in direction d; closes the viewer when there is none.
void step(int d)
{
    // Set before cg_viewer_open, which reads it to decide on the overlay; cg_viewer_close clears
    // it again.
    g.step_back = d == -1;
    for (int v = g.variation + d; v >= 0 && v < CG_MAX_VARIATIONS; v += d) {
        // A negative picture number ends the search, while a variation that is merely unopened is
        // skipped.
        if (cg_picture_number(g.view_entry, v) < 0) break;
        if (cg_picture_open(g.view_entry, v)) {
            sysse_play3();
            cg_viewer_open(g.view_position, v);
            return;
        }
    }
    sysse_play2();
    cg_viewer_close();
}

// ---- drawing ----

struct PLACE {
    int32_t x, y, sx, sy, w, h;  // on screen, source offset, shown size
    int32_t pw, ph;              // picture size
};

// Centred when it fits, else the pointer picks the part shown.
bool place(int slot, PLACE* p)
{
    if (gx_texture_size(slot, &p->pw, &p->ph) != 0 || p->pw <= 0 || p->ph <= 0) return false;
    int ww, wh;
    screen_window_size(&ww, &wh);
    int mx = 0, my = 0;
    pointer_get_pos(&mx, &my, 1);
    auto axis = [](int size, int window, int pointer, int32_t* pos, int32_t* src, int32_t* shown) {
        if (size > window) {
            // The pointer at the last pixel shows the picture's far end.
            const int at = std::clamp(pointer, 0, window - 1);
            *src = window > 1 ? int32_t(int64_t(size - window) * at / (window - 1)) : 0;
            *pos = 0;
            *shown = window;
        } else {
            *src = 0;
            *pos = (window - size) / 2;
            *shown = size;
        }
    };
    axis(p->pw, ww, mx, &p->x, &p->sx, &p->w);
    axis(p->ph, wh, my, &p->y, &p->sy, &p->h);
    return true;
}

void draw_at(int slot, const PLACE& p, int alpha)
{
    // Alpha here runs from 0, fully shown, down to -255, invisible, where the draw is skipped.
    if (alpha <= -255) return;
    gx_draw_sprite(0, slot, p.x, p.y, p.sx, p.sy, p.w, p.h, G2D_KIND_BLEND | G2D_CLIP_FLAG, alpha, 0, 0, 0, 0.0f,
                   G2D_P_NONE);
}

void draw_picture(int current, int previous, int v)
{
    PLACE p;
    if (!place(current, &p)) return;
    int ww, wh;
    screen_window_size(&ww, &wh);
    const bool fades = fading();
    // The fill is needed only where the picture leaves part of the window bare. Its value goes
    // from 256 at v = 0 through 128 at v = 50 to 0, and stays 0 during a step so that the
    // background does not blink.
    if (p.pw < ww || p.ph < wh) {
        if (!g.fill_set) {
            const uint8_t* fill = cg_table()->fill_rgb;
            fx_layer4_set_colour(fill[0], fill[1], fill[2], 255);
            g.fill_set = 1;
        }
        fx_layer4_draw(GX_SLOT_SCREEN, fades && !stepping() ? std::clamp(256 - v * 256 / 100, 0, 256) : 0);
    }
    gx_set_viewport(0, 0, ww, wh);
    const bool overlay = gx_texture_exists(CG_SLOT_OVERLAY) != 0;
    if (fades && stepping()) {
        // Cross-fade: the previous picture stays until halfway, the new one is full from halfway.
        PLACE q;
        // At v = 75 the old picture has (50 - 75) * 510 / 100 = -127; at v = 25 the new one has
        // 127 - 255 = -128.
        if (place(previous, &q)) draw_at(previous, q, v > 50 ? std::clamp((50 - v) * 510 / 100, -255, 0) : 0);
        draw_at(current, p, v <= 50 ? v * 510 / 100 - 255 : 0);
    } else if (fades && !overlay) {
        // Zoom from the thumbnail to the picture's place.
        HIT_RECT t;
        hit_get_rect_a(list(), CG_ITEM_THUMB + g.view_position, &t);
        // Each value moves from the thumbnail's rectangle at v = 0 to the picture's place at v =
        // 100. With a thumbnail 160 wide and a picture 800 wide, v = 50 gives 160 + 320 = 480.
        const int x = t.x + v * p.x / 100 - v * t.x / 100;
        const int y = t.y + v * p.y / 100 - v * t.y / 100;
        const int w = t.w + v * (p.w - t.w) / 100;
        const int h = t.h + v * (p.h - t.h) / 100;
        if (w > 0 && h > 0)
            gx_draw_sprite(0, current, x, y, p.sx, p.sy, p.w, p.h, G2D_KIND_STRETCH_ALPHA | G2D_CLIP_FLAG, w, h, 0,
                           0x10, 0.0f, G2D_P_NONE);
        // Puts the slot's scale back to 1 after the stretched draw, as the same slot is drawn
        // unscaled once the zoom ends.
        gx_set_scale(current, 1.0f, 1.0f, 1.0f);
    } else if (fades) {
        // With an overlay there is no zoom: picture and overlay fade together at the same alpha,
        // -153 at v = 40.
        draw_at(current, p, v * 255 / 100 - 255);
    } else {
        draw_at(current, p, 0);
    }
    if (overlay) {
        PLACE o;
        if (place(CG_SLOT_OVERLAY, &o)) draw_at(CG_SLOT_OVERLAY, o, fades && !stepping() ? v * 255 / 100 - 255 : 0);
    }
}

void draw_controls(int hovered)
{
    if (!cg_table()->viewer_controls || !g.controls_shown) return;
    const HIT_AREA* panel = hit_entry(list(), CG_ITEM_PANEL);
    if (!panel) return;
    const int px = panel->rect_a.x, py = panel->rect_a.y;
    // The panel's picture is its item's normal look.
    const HIT_SOURCE_RECT& look = cg_table()->items[CG_ITEM_PANEL].looks[0];
    screen_draw_part(CG_SLOT_BUTTONS, px, py, look.x, look.y, look.w, look.h, 0);
    if (cg_table()->variation_digits != -1) {
        int32_t sw = 0, sh = 0;
        gx_texture_size(CG_SLOT_VAR_DIGITS, &sw, &sh);
        // The strip holds ten digits side by side. Variation 11 is shown as 12, cut from columns 1
        // and 2; variation 0 appears as 01.
        const int w = sw / 10, n = (g.variation + 1) % 100;
        const int x = px + cg_table()->variation_x, y = py + cg_table()->variation_y;
        screen_draw_part(CG_SLOT_VAR_DIGITS, x, y, (n / 10) * w, 0, w, sh, 0);
        screen_draw_part(CG_SLOT_VAR_DIGITS, x + w, y, (n % 10) * w, 0, w, sh, 0);
    }
    CHIT_AREA_LIST* l = list();
    for (int i = CG_ITEM_PREV; i <= CG_ITEM_CLOSE; ++i)
        screen_draw_item_look(CG_SLOT_BUTTONS, i, !hit_is_enabled(l, i) ? 2 : hovered == i ? 1 : 0, 0);
}

}  // namespace

void cg_anim_stop()
{
    // The job must end first, because it loads into a frame slot that anim_clear frees.
    if (g.anim_job) cg_wait_job();
    anim_clear();
}

void cg_viewer_open(int position, int variation)
{
    cg_update_page_buttons();
    const int entry = cg_page_first_entry() + position;
    g.view_position = position;
    g.view_entry = entry;
    g.variation = variation;
    // Only the hidden view slot is freed. The shown one must survive, as it becomes the previous
    // picture of a cross-fade.
    gx_free_texture(CG_SLOT_VIEW + 1 - g.shown);
    // The overlay belongs to variation 0 opened from the page only; any other view shows none.
    gx_free_texture(CG_SLOT_OVERLAY);
    cg_anim_stop();
    g.controls_shown = 1;
    // Written only after cg_anim_stop, because a frame job still running reads the same job
    // fields.
    g.job_picture = cg_picture_number(entry, variation);
    g.job_overlay = variation == 0 && !g.step_back ? cg_table()->overlay[entry] : -1;
    g.job_slot = CG_SLOT_VIEW + 1 - g.shown;
    screen_set_phase(CG_PHASE_PICTURE);
    wait_icon_start(1000);
    cg_start_job(picture_job);
}

void cg_viewer_picture_done(int result)
{
    if (result != 0) {
        screen_quit(1);
        return;
    }
    // The slot just filled becomes the shown one, and the old picture moves to the other side for
    // draw_picture.
    g.shown = 1 - g.shown;
    start_view_fade(0, stepping() ? cg_table()->step_fade : 15);
    screen_set_phase(CG_PHASE_VIEW_OPEN);
}

void cg_viewer_opened()
{
    hit_set_all_enabled(list(), 0);
    if (cg_table()->viewer_controls) show_controls();
    else hit_set_enabled(list(), CG_ITEM_PICTURE, 1);
    // The variation's own picture serves as frame 0, so the animation is looked up by it and the
    // first load is for frame 1.
    g.anim_record = anim_find(cg_picture_number(g.view_entry, g.variation));
    g.anim_time = screen_now_ms();
    g.anim_frame = g.anim_frame_shown = g.anim_held = 0;
    screen_set_phase(CG_PHASE_VIEW);
}

void cg_viewer_close()
{
    cg_anim_stop();
    cg_update_page_buttons();
    hit_set_enabled(list(), CG_ITEM_PICTURE, 0);
    // Both are cleared before the fade so that stepping() is false and the picture returns to the
    // page rather than cross-fading.
    g.variation = 0;
    g.step_back = 0;
    start_view_fade(1, 15);
    screen_set_phase(CG_PHASE_VIEW_CLOSE);
}

void cg_viewer_input(int item)
{
    game_input_navigate(item);
    if (game_input_decide_pressed(1) && item >= 0) {
        switch (item) {
        case CG_ITEM_PREV: step(-1); return;
        case CG_ITEM_NEXT: step(1); return;
        case CG_ITEM_HIDE:
            sysse_play3();
            hide_controls();
            return;
        case CG_ITEM_CLOSE:
            sysse_play2();
            cg_viewer_close();
            return;
        case CG_ITEM_PICTURE:
            if (cg_table()->viewer_controls) {
                sysse_play3();
                show_controls();
            } else {
                // Without a panel, clicks walk through the opened variations, and the click after
                // the last closes the viewer.
                step(1);
            }
            return;
        default: break;
        }
    }
    if (game_input_cancel_pressed(1)) {
        sysse_play2();
        cg_viewer_close();
        return;
    }
    // The hover sound plays once, when the item changes, and not for the picture itself.
    if (item >= 0 && item != g.screen.hovered && item != CG_ITEM_PICTURE) sysse_play4();
}

void cg_viewer_animate()
{
    CG_ANIMATION r;
    if (g.anim_record < 0 || !anim_record(g.anim_record, &r)) return;
    const uint32_t now = screen_now_ms();
    if (g.anim_job) {
        const int result = cg_poll_job();
        // 2 means the load is still running. The frame on display stays until it is done.
        if (result == 2) return;
        g.anim_job = 0;
        if (result != 0) {
            anim_clear();
            return;
        }
        // Frames alternate between two slots, so the one on display is never the one being loaded.
        // The time restarts here, giving the new frame its full interval.
        g.anim_shown = 1 - g.anim_shown;
        g.anim_frame_shown = g.anim_frame;
        g.anim_time = now;
        return;
    }
    if (g.anim_held) return;
    // Unsigned subtraction stays right when the millisecond counter wraps.
    if (now - g.anim_time < uint32_t(anim_interval(r.fps))) return;
    g.anim_time = now;
    ++g.anim_frame;
    // For pictures 100 to 103, frames 1 to 3 load 101 to 103 and frame 4 is past the end. A loop
    // then goes back to frame 0, already in the view slot, without loading; otherwise the last
    // frame is held.
    if (g.anim_frame > r.last - r.first) {
        if (r.loop) {
            g.anim_frame = g.anim_frame_shown = 0;
        } else {
            g.anim_frame = r.last - r.first;
            g.anim_held = 1;
        }
        return;
    }
    g.job_picture = r.first + g.anim_frame;
    g.job_slot = CG_SLOT_FRAME + 1 - g.anim_shown;
    g.anim_job = 1;
    wait_icon_start(1000);
    cg_start_job(frame_job);
}

void cg_viewer_draw(int hovered)
{
    const int base = CG_SLOT_VIEW + g.shown;
    int current = base, previous = CG_SLOT_VIEW + 1 - g.shown;
    if (g.anim_record >= 0 && g.anim_frame_shown > 0) {
        current = CG_SLOT_FRAME + g.anim_shown;
        previous = g.anim_frame_shown == 1 ? base : CG_SLOT_FRAME + 1 - g.anim_shown;
    }
    draw_picture(current, previous, fading() ? fade_value() : 100);
    draw_controls(hovered);
}

// ---- movies ----

void cg_movie_start()
{
    char name[65];
    std::memcpy(name, cg_table()->movies[std::clamp(g.movie_entry, 0, CG_MAX_ENTRIES - 1)], 64);
    // The name may fill all 64 bytes with no terminator, so one is added.
    name[64] = 0;
    // A movie that does not start goes straight back to the page; input areas and sound channel 0
    // are left alone until it has started.
    if (game_movie_play(name, -1, 1, 15, 0) != 0) {
        cg_fade_in_after_movie();
        return;
    }
    hit_set_all_enabled(list(), 0);
    sound_stop_channel(0);
    screen_set_phase(CG_PHASE_MOVIE);
}

void cg_movie_update(int input_allowed)
{
    // A movie that ended by itself and one the player stopped leave by the same path.
    bool stop = !game_movie_state();
    if (!stop && input_allowed && game_input_decide_pressed(1)) {
        sysse_play2();
        stop = true;
    }
    if (!stop) return;
    game_movie_stop();
    cg_fade_in_after_movie();
}
