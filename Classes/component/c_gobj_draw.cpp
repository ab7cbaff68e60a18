// Drawing of the graphic objects in priority order with the emitters and effect tracks between them, the
// screen planes, the scroll planes, the fit of an object to the window, the pixel hit test and the fill.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "platform/clock.h"

namespace {

// Draws the 64 drawn objects from low to high priority and slips the particle emitters and effect
// tracks in between them by their own priorities. A pass gathers scroll, drag and plane camera
// once, then works out each object's target, viewport, camera, transform and position before its
// sprite is drawn. The fit functions do not draw: they store offsets and a scale in the object,
// which the next pass adds. The plane tweens are advanced separately and only read while drawing.
// All state lives in the current save record, which is looked up again on each entry instead of
// being held between calls.
GOBJ_STATE st() { return gobj_state_of(savegame_get_record()); }

// The five values of a camera record: zoom x and y in percent, rotation in degrees, centre x and y.
constexpr float kDefaultCamera[5] = {100, 100, 0, 0, 0};

// Shared by the draws of one pass. The target, base offsets and plane camera stay fixed, while the
// drag and scroll fields are rewritten for each object according to its flags.
struct DRAW_CTX {
    int target;
    int base_x, base_y;
    int drag_x, drag_y;
    int scroll_x, scroll_y;
    float plane[5];  // the current plane's camera record
};

void draw_object(const GOBJ_STATE& s, int n, const DRAW_CTX& c)
{
    GRAPHIC_OBJECT* o = &s.objects[n];
    if (o->source == -1 || o->show == 0) return;
    // An object bound to the screen plane is drawn through the plane's camera, which places it (on either
    // renderer), so the design area's offsets are left out.
    const bool on_plane = (o->flags & GOBJ_PLANE_BOUND) != 0;
    float camera[5];
    std::memcpy(camera, on_plane ? c.plane : kDefaultCamera, sizeof camera);
    // camera[4] is the centre y, already relative to the middle of the window, so the centring
    // offset can be added directly. Without a plane the camera is left at its default.
    if (on_plane && o->fit_centring) {
        int cx = 0, cy = 0;
        layout_get_centring_offset2(&cx, &cy);
        camera[4] += float(cy);
    }
    const int base_x = on_plane ? 0 : c.base_x, base_y = on_plane ? 0 : c.base_y;
    int target;
    int ox = 0, oy = 0;
    // An object with its own destination is drawn into another object's texture. The window and
    // drag offsets mean nothing there, so ox and oy stay 0, but the scroll offset is still added
    // below.
    if (o->draw_into == -1) {
        target = c.target == -1 ? GX_SLOT_SCREEN : c.target;
        ox = base_x + c.drag_x;
        oy = base_y + c.drag_y;
    } else {
        target = o->draw_into + GX_SLOT_OBJECT_FIRST;
    }
    int32_t win_w = 0, win_h = 0;
    layout_get_window_size(&win_w, &win_h);
    if (o->effect & GOBJ_EFFECT_CLIP) {
        int32_t cx = gobj_far_held(tween_value_int(&o->props[GOBJ_CLIP_X]));
        int32_t cy = gobj_far_held(tween_value_int(&o->props[GOBJ_CLIP_Y]));
        int32_t cw = gobj_far_held(tween_value_int(&o->props[GOBJ_CLIP_W]));
        int32_t ch = gobj_far_held(tween_value_int(&o->props[GOBJ_CLIP_H]));
        // A clip width or height of -1 stands for the whole window in that direction.
        if (cw == -1) cw = win_w;
        if (ch == -1) ch = win_h;
        // An empty clip size, or an active fit, lifts the clip and opens the whole window.
        if ((cw == 0 && ch == 0) || o->fit_active) {
            gx_set_viewport(0, 0, win_w, win_h);
        } else if (cx < 0 || cy < 0) {
            int dx = 0, dy = 0;
            layout_get_centring_offset(&dx, &dy);
            gx_set_viewport(cx + dx, cy + dy, cw, ch);
        } else {
            // The rectangle is moved by the pass's own base offsets, not the local ones that are
            // zeroed for a plane, and then cut to the screen. With cx = 10 and base_x = 100 it
            // starts at 110. A non-zero result from the cut gives an empty viewport.
            int32_t sw = 0, sh = 0;
            gx_screen_size(&sw, &sh);
            gx_set_viewport(0, 0, sw, sh);
            int32_t dx = cx + c.base_x, dy = cy + c.base_y, sx = 0, sy = 0;
            if (gx_clip_blit(&dx, &dy, &sx, &sy, &cw, &ch) != 0) {
                gx_set_viewport(0, 0, 0, 0);
            } else {
                if (on_plane) {
                    int mx = 0, my = 0;
                    layout_get_centring_offset(&mx, &my);
                    dx += mx, dy += my;
                }
                gx_set_viewport(dx, dy, cw, ch);
            }
        }
    } else {
        gx_set_viewport(0, 0, win_w, win_h);
    }
    gx_camera_setup2(camera);
    int tex = GX_SLOT_OBJECT_FIRST + o->source;
    // Zoom is held in percent and multiplied by the fit scale, where 0 means no scaling. Zoom 150
    // with a fit of 120 gives 1.5 * 1.2 = 1.8.
    float zx = tween_value(&o->props[GOBJ_ZOOM_X]) / 100.0f, zy = tween_value(&o->props[GOBJ_ZOOM_Y]) / 100.0f;
    if (o->fit_scale) {
        zx *= o->fit_scale / 100.0f;
        zy *= o->fit_scale / 100.0f;
    }
    gx_set_center(tex, o->centre_x, o->centre_y);
    gx_set_scale(tex, zx, zy, 1.0f);
    gx_set_rotation(tex, 0, 0, tween_value(&o->props[GOBJ_ROTATION]));
    // The sum is made in 64 bits, because a tween value near the end of the int range would
    // overflow when scroll and offsets are added before it is held.
    int x = gobj_far_held(int64_t(tween_value_int(&o->props[GOBJ_X])) + c.scroll_x + ox);
    int y = gobj_far_held(int64_t(tween_value_int(&o->props[GOBJ_Y])) + c.scroll_y + oy);
    layout_apply_alignment(&x, &y, reinterpret_cast<const ALIGN_CODE*>(o->align));
    x += o->fit_x;
    y += o->fit_y;
    int p7 = tween_value_int(&o->props[GOBJ_P7]);
    // The frame objects follow the player's frame opacity. P7 is shifted to a scale where -255
    // becomes 0, scaled, and shifted back: P7 = 0 at 40 percent gives 255 * 40 / 100 - 255 = -153,
    // while -255 stays -255.
    if (n == cfg_get_options()->frame_objects[0] || n == cfg_get_options()->frame_objects[1]) {
        if (const USER_SETTINGS* u = syssave_get_settings2())
            p7 = int(std::clamp<int64_t>((int64_t(p7) + 255) * u->frame_opacity / 100 - 255, INT32_MIN, INT32_MAX));
    }
    int p8 = tween_value_int(&o->props[GOBJ_P8]), p9 = tween_value_int(&o->props[GOBJ_P9]);
    int p10 = tween_value_int(&o->props[GOBJ_P10]);
    int kind = o->effect & 0xff;
    // The mask lies over the target: the pixel drawn at (x + j, y + i) reads the mask there.
    if (p10 != 0 && (kind == 40 || kind == 41 || kind == 42 || kind == 56 || kind == 57))
        gx_set_mask_place(tex, p10, x - o->src_x, y - o->src_y);
    gx_draw_sprite(target, tex, x, y, o->src_x, o->src_y, o->src_w, o->src_h, o->effect, p7, p8, p9, p10, 0.0f,
                   tween_value_int(&o->props[GOBJ_P11]));
    // The attached picture is drawn second, so it lies over the object and moves with it. Its
    // number is used directly as a texture slot, unlike source, which counts from the first object
    // slot.
    if (o->attached != -1) {
        int32_t aw = 0, ah = 0;
        gx_texture_size(o->attached, &aw, &ah);
        float sc = o->attached_scale / 100.0f;
        gx_set_scale(o->attached, sc, sc, 1.0f);
        gx_draw_sprite(target, o->attached, x + o->attached_x, y + o->attached_y, 0, 0, aw, ah, o->effect,
                       tween_value_int(&o->props[GOBJ_P7]), p8, p9, p10, 0.0f, -32000);
    }
}

}  // namespace

// Each step draws one object and then the emitters and tracks that belong below the next object.
// The drawn flags keep an emitter or track from appearing twice in a pass.
void gobj_draw_all(int mask, int target, int x, int y)
{
    GOBJ_STATE s = st();
    DRAW_CTX c{target, x, y, 0, 0, 0, 0, {}};
    gobj_plane_values(c.plane);
    int32_t win_w = 0, win_h = 0;
    layout_get_window_size(&win_w, &win_h);
    // The plane centre is stored in design coordinates and becomes a distance from the middle of
    // the window. A centre of 640 in a window 1600 wide gives 640 - 800 = -160.
    c.plane[3] -= float(win_w / 2);
    c.plane[4] -= float(win_h / 2);
    int drag_x = 0, drag_y = 0;
    drag_get_offsets(1, &drag_x, &drag_y, 0);  // the hotspot scroll area that the script drags
    int order[GOBJ_DRAWN];
    gobj_sort_by_priority(order);
    int sel = *s.scroll_selection;
    int sx = 0, sy = 0;
    // Any other selection means no scroll offset, and also keeps the index inside the two scroll
    // planes.
    if (sel == 0 || sel == 1) {
        sx = tween_value_int(&s.scroll[sel][0]);
        sy = tween_value_int(&s.scroll[sel][1]);
    }
    bool emitter_drawn[4] = {}, effect_drawn[4] = {};
    const USER_SETTINGS* u = syssave_get_settings2();
    bool hide_area_pictures = u && u->options307[0] == 0;
    int32_t lw = cfg_get_system()->logical_w, lh = cfg_get_system()->logical_h;
    int effect_target = target;
    for (int i = 0; i < GOBJ_DRAWN; ++i) {
        int m = order[i];
        GRAPHIC_OBJECT* o = &s.objects[m];
        // A hidden text-area picture also skips the emitters and effects of its position, except at the last
        // position, where they would otherwise not be drawn at all.
        const bool in_layer = (mask & o->flags) != 0;
        const bool hidden = in_layer && hide_area_pictures && gobj_is_text_area_picture(m);
        if (hidden && i + 1 < GOBJ_DRAWN) continue;
        if (in_layer && !hidden) {
            c.scroll_x = (o->flags & GOBJ_LAYER2) ? 0 : sx;
            c.scroll_y = (o->flags & GOBJ_LAYER2) ? 0 : sy;
            c.drag_x = (o->flags & GOBJ_DRAG) ? drag_x : 0;
            c.drag_y = (o->flags & GOBJ_DRAG) ? drag_y : 0;
            draw_object(s, m, c);
        }
        // The object may have left its clip rectangle as the viewport, which would cut the
        // emitters and tracks drawn next.
        gx_set_viewport(x, y, lw, lh);
        // Upper limit for this step. If the next object has priority 20, an emitter at 15 is drawn
        // now and one at 20 waits until that object is drawn. After the last object, or before one
        // with priority -1, the limit is 9999.
        int next = 9999;
        if (i + 1 < GOBJ_DRAWN && s.objects[order[i + 1]].priority != -1) next = s.objects[order[i + 1]].priority;
        GOBJ_LINKS* links = gobj_links();
        for (int e = 0; e < 4; ++e) {
            if (emitter_drawn[e] || s.emitter_type[e] < 1 || s.emitter_type[e] > 4) continue;
            if (s.emitter_priority[e] >= next) continue;
            emitter_drawn[e] = true;
            if (!links->particle_draw) continue;
            gx_camera_setup2(kDefaultCamera);  // emitters and effect tracks belong to no plane
            int level = 255, fifth = 0;
            // The emitter's texture slot is turned back into an object number, so that the
            // object's properties can fade its particles: P7 = -55 gives level 200. A slot outside
            // the objects keeps the full level of 255.
            int obj = links->particle_image ? links->particle_image(e) - GX_SLOT_OBJECT_FIRST : -1;
            if (obj >= 0 && obj < GOBJ_COUNT) {
                level = tween_value_int(&s.objects[obj].props[GOBJ_P7]) + 255;
                fifth = tween_value_int(&s.objects[obj].props[GOBJ_P10]);
            }
            links->particle_draw(e, target, level, fifth);
        }
        for (int e = 0; e < 4; ++e) {
            const EFFECT_RECORD& r = s.effects[e];
            if (effect_drawn[e] || r.entry == -1 || r.priority >= next) continue;
            effect_drawn[e] = true;
            // Effect tracks receive 0 where the pass has -1 for the screen. The emitters get the
            // target unchanged, which is why this is a separate variable.
            if (effect_target == -1) effect_target = 0;
            gx_camera_setup2(kDefaultCamera);
            if (links->effect_draw) links->effect_draw(effect_target, 0, r.track);
        }
    }
    // Leaves no plane camera or clip behind for whatever is drawn after the objects.
    gx_camera_setup2(kDefaultCamera);
    layout_set_viewport(0);
}

// A first component of -1 means that no fill is set, and the texture is left untouched.
void gobj_apply_fill_color(int texture)
{
    GOBJ_STATE s = st();
    if (s.fill[0] == -1) return;
    gx_set_color(texture, s.fill[0], s.fill[1], s.fill[2], s.fill[3]);
}

// Returns 2 when there is no object or source or the point is outside the texture, otherwise the
// answer of the texture's hit test. The point is taken relative to X and Y: design x 130 on an
// object at 100 tests column 30.
int gobj_pixel_hit(int n, int px, int py, int mode)
{
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    if (!o || o->source == -1) return 2;
    int dx = 0, dy = 0;
    pointer_to_design(px, py, &dx, &dy);
    dx = gobj_far_held(int64_t(dx) - tween_value_int(&o->props[GOBJ_X]));
    dy = gobj_far_held(int64_t(dy) - tween_value_int(&o->props[GOBJ_Y]));
    int32_t w = 0, h = 0;
    int tex = GX_SLOT_OBJECT_FIRST + o->source;
    gx_texture_size(tex, &w, &h);
    if (dx < 0 || dy < 0 || dx >= w || dy >= h) return 2;
    return gx_hit_test(tex, dx, dy, mode & 0xff, 0);
}

int gobj_is_text_area_picture(int n)
{
    GOBJ_STATE s = st();
    for (int a = 0; a < 4; ++a)
        if (s.text_areas[a * 5] == n) return 1;
    return 0;
}

// One common bit with the mask is enough, but the show word must be equal to the given value, not
// just non-zero. All 66 objects count, including the two that are not drawn.
int gobj_any_shown_in_layer(int mask, int32_t show)
{
    GOBJ_STATE s = st();
    for (int n = 0; n < GOBJ_COUNT; ++n)
        if ((mask & s.objects[n].flags) && s.objects[n].show == show) return 1;
    return 0;
}

// Clears the old fit first, so repeated calls do not add up. Mode 1 sets fixed alignment bytes,
// mode 2 covers the window, and mode 3 copies another object's fit. Mode 0 means mode 2, except
// for a dragged object, which gets no offsets or scale. Returns 1 for a missing object or an
// unknown mode.
int gobj_fit(int n, int texture_base, int bank, GOBJ_FIT* record, int mode, int value)
{
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    if (!o) return 1;
    (void)record;
    o->fit_x = o->fit_y = o->fit_scale = 0;
    o->fit_centring = 0;
    o->fit_extra = 0;
    o->fit_active = 1;
    int32_t lw = cfg_get_system()->logical_w, lh = cfg_get_system()->logical_h;
    if (mode == 0) {
        if (o->flags & GOBJ_DRAG) return 0;
        mode = 2;
    }
    if (mode == 1) {
        o->align[0] = 0;
        o->align[1] = 0;
        o->align[2] = 8;
        o->align[3] = 100;
        if (value) o->fit_centring = 1;
        return 0;
    }
    if (mode == 2) {
        int32_t w = 0, h = 0, ww = 0, wh = 0;
        gx_texture_size(texture_base + n, &w, &h);
        layout_get_window_size(&ww, &wh);
        // A vanished texture has no size to fit.
        if (w <= 0 || h <= 0) return 0;
        // Both percentages are rounded up and the larger one wins, so no gap is left at an edge. A
        // 1280x720 texture in a 1920x1200 window gives 150 and 167; 167 is used and makes the
        // height 1202.
        if (w < ww || h < wh) {
            int sx = int((int64_t(ww) * 100 + w - 1) / w), sy = int((int64_t(wh) * 100 + h - 1) / h);
            o->fit_scale = int16_t(sx > sy ? sx : sy);
        }
        // Centres the texture on the design area: 1400 wide over 1280 gives -60. A plane-bound
        // object is placed by its camera and gets no offset.
        if (!(o->flags & GOBJ_PLANE_BOUND)) {
            if (w != lw) o->fit_x = int16_t(-(w - lw) / 2);
            if (h != lh) o->fit_y = int16_t(-(h - lh) / 2);
        }
        return 0;
    }
    if (mode == 3) {
        // The other object's fit is copied as it stands now, so that object has to be fitted
        // first. Both are taken from the same bank.
        GRAPHIC_OBJECT* f = gobj_object(value, bank);
        if (!f) return 1;
        o->fit_x = f->fit_x;
        o->fit_y = f->fit_y;
        o->fit_scale = f->fit_scale;
        o->fit_active = f->fit_active;
        o->fit_centring = f->fit_centring;
        o->fit_extra = f->fit_extra;
        return 0;
    }
    return 1;
}

// Repeats the stored fit requests, for example with a new window size. For an object with a
// picture in the load bank, the bank's record is fitted instead of the shown one.
void gobj_refit_all()
{
    for (int n = 0; n < GOBJ_DRAWN; ++n) {
        int bank = gobj_in_load_bank(n) ? 1 : 0;
        GOBJ_FIT* f = gobj_fit_data(n, bank);
        if (!f || !f->set) continue;
        gobj_fit(n, bank ? GX_SLOT_LOAD_BANK_FIRST : GX_SLOT_OBJECT_FIRST, bank, f, f->mode, f->value);
    }
}

// Start and end values are equal, so each plane rests at 100 percent zoom, no rotation and the
// middle of the design area. Clearing the plane word selects plane 0 and also lifts the freeze.
void gobj_planes_reset()
{
    GOBJ_STATE s = st();
    int32_t lw = cfg_get_system()->logical_w, lh = cfg_get_system()->logical_h;
    const int start[5] = {100, 100, 0, lw / 2, lh / 2};
    for (int p = 0; p < GOBJ_PLANES; ++p)
        for (int v = 0; v < GOBJ_PLANE_VALUES; ++v) {
            tween_set_clock(&s.planes[p][v], TWEEN_CLOCK_FRAME);
            tween_start(&s.planes[p][v], start[v], start[v], 0, 0, 0);
        }
    *s.plane_word = 0;
}

// Sets only the clocks of the plane and scroll tweens. Unlike the reset, it starts no tween and
// leaves the plane word alone.
void gobj_planes_bind()
{
    GOBJ_STATE s = st();
    for (int p = 0; p < GOBJ_PLANES; ++p)
        for (int v = 0; v < GOBJ_PLANE_VALUES; ++v) tween_set_clock(&s.planes[p][v], TWEEN_CLOCK_FRAME);
    for (int p = 0; p < 2; ++p)
        for (int v = 0; v < 2; ++v) tween_set_clock(&s.scroll[p][v], TWEEN_CLOCK_FRAME);
}

// The freeze holds all four planes, not just the selected one. One clock reading serves every
// tween, so they stay in step.
void gobj_planes_update(float delta)
{
    if (gobj_planes_frozen()) return;
    GOBJ_STATE s = st();
    uint32_t now = clock_ms();
    for (int p = 0; p < GOBJ_PLANES; ++p)
        for (int v = 0; v < GOBJ_PLANE_VALUES; ++v) tween_advance(&s.planes[p][v], delta, now);
}

// The plane word packs two things: the top bit is the freeze and the rest is the plane number.
// 0x80000002 is plane 2, frozen.
int gobj_plane_index() { return *st().plane_word & 0x7fffffff; }
int gobj_planes_frozen() { return (uint32_t(*st().plane_word) >> 31) != 0; }

void gobj_plane_values(float record[5])
{
    GOBJ_STATE s = st();
    int p = gobj_plane_index();
    // The number comes from the save record, so one outside the four planes falls back to plane 0
    // instead of reading past the array.
    if (p < 0 || p >= GOBJ_PLANES) p = 0;
    for (int v = 0; v < GOBJ_PLANE_VALUES; ++v) record[v] = tween_value(&s.planes[p][v]);
}
