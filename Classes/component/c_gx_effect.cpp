// Particle emitter slots and the sprite-animation effect layer of the graphics facade.
#include "Classes/component/c_gx_effect.h"

#include <mutex>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gx.h"
#include "engine/base/archive.h"
#include "engine/base/work_buffer.h"

namespace {

// Runs two drawing layers: a small table of particle emitters, and sprite-animation sets whose
// pictures sit in the effect texture slots. gx_effect_load parses a set from the effect archive
// and loads its pictures, gx_effect_start and gx_effect_update drive its tracks, and
// gx_effect_draw turns their current keys into sprite draws. The sets and their placement are
// shared between threads, so the methods here use them under g_effect_lock, while archive reading
// stays outside it. The emitter table has no lock and holds null until gx_particles_create fills
// it.
CPARTICLE* g_emitters[GX_EMITTERS] = {};

// The effect set is parsed by worker jobs while the main thread advances and draws it.
std::mutex g_effect_lock;
// Where the set is placed: added to every key's position when it is drawn (the title places its set).
int32_t g_place_x = 0, g_place_y = 0;

// Accepts any index and answers null for one out of range, so callers need a single null test.
CPARTICLE* emitter(int i)
{
    return i >= 0 && i < GX_EMITTERS ? g_emitters[i] : nullptr;
}

// Parses the loaded entry of the effect archive into the set slot. Compressed entries are expanded into work
// buffer A, which must hold the whole expanded set.
int parse_entry(CARCHIVE* a, int entry, int slot)
{
    // The caller keeps the range loaded until this returns, because a raw entry is parsed straight
    // from the archive's memory. g_effect_lock is taken for the parse alone, so drawing does not
    // wait for an extraction.
    const int method = arc_entry_info(a, entry);
    if (method == ARC_METHOD_RAW) {
        const uint8_t* data = arc_entry_data(a, entry);
        if (!data) return 1;
        std::lock_guard<std::mutex> hold(g_effect_lock);
        return spriteanim_load(&g_sprite_anim_set, slot, data, arc_entry_size(a, entry));
    }
    CWORK_BUFFER* wb = workbuf_a();
    workbuf_lock(wb);
    uint8_t* buf = workbuf_data(wb);
    const int64_t capacity = workbuf_size_bytes(wb);
    // Stays 1 when there is no buffer, the expanded set would not fit or the extraction yields
    // nothing.
    int result = 1;
    if (buf && int64_t(arc_loaded_int8(a, entry)) <= capacity) {
        const int n = arc_extract(a, entry, buf, size_t(capacity), method);
        if (n > 0) {
            std::lock_guard<std::mutex> hold(g_effect_lock);
            result = spriteanim_load(&g_sprite_anim_set, slot, buf, size_t(n));
        }
    }
    workbuf_unlock(wb);
    return result;
}

// 0 and any number outside 1-4 give the plain blend.
int blend_kind(int32_t blend)
{
    switch (blend) {
    case 1: return G2D_KIND_BLEND_ADD;
    case 2: return G2D_KIND_BLEND_SUB;
    case 3: return G2D_KIND_BLEND_MULTIPLY;
    case 4: return G2D_KIND_BLEND_SCREEN;
    default: return G2D_KIND_BLEND;
    }
}

// The caller holds g_effect_lock and has checked that the set slot exists, since s is used without
// a null test.
void draw_track(int32_t target, int slot, int track)
{
    const SPRITEANIM_SLOT* s = spriteanim_get(&g_sprite_anim_set, slot);
    const int state = spriteanim_track_state(&g_sprite_anim_set, slot, track);
    if (state == SPRITEANIM_IDLE) return;
    for (int l = 0; l < s->tracks[track].list_count; ++l) {
        const SPRITEANIM_KEY* k = spriteanim_get_key(&g_sprite_anim_set, slot, track, l);
        // A key naming a picture outside the set's list draws nothing.
        if (!k || k->image < 0 || k->image >= s->image_count) continue;
        const int32_t tex = GX_SLOT_EFFECT_FIRST + k->image;
        // Scale and rotation belong to the texture slot, not to the draw, so they are set before
        // each one: two keys may name the same picture with different values.
        gx_set_scale(tex, k->scale_x, k->scale_y, 1.0f);
        gx_set_rotation(tex, 0.0f, 0.0f, k->rotation);
        int32_t w = 0, h = 0;
        if (gx_texture_size(tex, &w, &h)) continue;
        // A key's position is the middle of its picture: placement 100, key x 20 and width 64 put
        // the left edge at 100 + 20 - 32 = 88. Opacity goes in as the distance from full: alpha
        // 255 gives 0, alpha 128 gives -127.
        gx_draw_sprite(target, tex, g_place_x + k->x - w / 2, g_place_y + k->y - h / 2, 0, 0, w, h, blend_kind(k->blend),
                       k->alpha - 255, 0, 0, 0, 0.0f, G2D_P_NONE);
    }
}

}  // namespace

// ---- particle emitters ----

int gx_particles_create(PARTICLE_STATE* states, int32_t count)
{
    // Comes before the null test, so a call with null states still drops the old emitters.
    gx_particles_free();
    if (!states) return 0;
    // States past the fourth are ignored. When one emitter fails, those made before it stay until
    // gx_particles_free.
    for (int i = 0; i < count && i < GX_EMITTERS; ++i) {
        if (particle_create(&g_emitters[i], &states[i])) return 1;
    }
    return 0;
}

void gx_particles_free()
{
    for (CPARTICLE*& e : g_emitters) particle_free(&e);
}

CPARTICLE* gx_particle_emitter(int i)
{
    return emitter(i);
}

int gx_particle_update(int i, float elapsed)
{
    CPARTICLE* e = emitter(i);
    if (!e) return 1;
    particle_update(e, elapsed);
    return 0;
}

void gx_particle_draw(int i, int32_t target, int32_t offset_x, int32_t offset_y, int32_t limit, int32_t e)
{
    CPARTICLE* p = emitter(i);
    if (!p) return;
    // Without a drawing device the software renderer is running, and the compositor draws.
    if (CG3D_IF* d = gx_g3d()) particle_draw_g3d(p, target, offset_x, offset_y, limit, e, d);
    else particle_draw_g2d(p, target, offset_x, offset_y, limit, e, gx_g2d());
}

int32_t gx_particle_image(int i)
{
    CPARTICLE* e = emitter(i);
    return e ? particle_get_image(e) : -1;
}

void gx_particle_start(int i, int32_t target, int32_t image, int32_t effect, const int32_t params[PARTICLE_PARAMS],
                       const int32_t tweens[PARTICLE_TWEENS])
{
    if (CPARTICLE* e = emitter(i)) particle_set(e, target, image, effect, params, tweens);
}

void gx_particle_tween(int i, int index, int from, int to, int duration, int curve)
{
    if (CPARTICLE* e = emitter(i)) particle_set_tween(e, index, from, to, duration, curve);
}

void gx_particle_clear(int i)
{
    if (CPARTICLE* e = emitter(i)) particle_clear(e->state);
}

// ---- effect layer ----

CSPRITE_ANIM* gx_effect_engine()
{
    return &g_sprite_anim_set;
}

int gx_effect_load(int slot, int entry)
{
    if (slot < 0 || slot >= SPRITEANIM_SLOTS) return 1;
    CARCHIVE* fx = archive_get(ARCHIVE_KIND_EFFECT);
    if (!fx || entry < 0 || entry >= arc_entry_count(fx)) return 1;
    if (arc_load_range(fx, entry, entry + 1, 0)) return 1;
    const int result = parse_entry(fx, entry, slot);
    // Freed before the result is looked at, so a failed parse releases the range too.
    arc_free_range(fx);
    if (result) return 1;

    int32_t images[SPRITEANIM_IMAGES];
    int count = 0;
    {
        // The picture list is copied under the lock and the slow reading below uses the copy, so
        // the main thread can go on drawing.
        std::lock_guard<std::mutex> hold(g_effect_lock);
        const SPRITEANIM_SLOT* s = spriteanim_get(&g_sprite_anim_set, slot);
        count = s->image_count;
        for (int i = 0; i < count; ++i) images[i] = s->images[i];
    }
    CARCHIVE* graphic = archive_get(ARCHIVE_KIND_GRAPHIC);
    for (int i = 0; i < count && graphic; ++i) {
        // A picture that cannot be read leaves its slot empty; the keys that name it draw nothing.
        const int e = images[i];
        if (e < 0 || e >= arc_entry_count(graphic) || arc_load_range(graphic, e, e + 1, 0)) continue;
        // The texture slot follows the picture's index, not the set slot: picture 3 of any set
        // goes to slot 403, so sets loaded together share these slots.
        gx_load_archive_image(GX_SLOT_EFFECT_FIRST + i, e, graphic, 0, GX_LOAD_TEXTURE);
        arc_free_range(graphic);
    }
    return 0;
}

void gx_effect_update(float elapsed)
{
    std::lock_guard<std::mutex> hold(g_effect_lock);
    spriteanim_update(&g_sprite_anim_set, elapsed);
}

void gx_effect_draw(int32_t target, int slot, int track)
{
    std::lock_guard<std::mutex> hold(g_effect_lock);
    const SPRITEANIM_SLOT* s = spriteanim_get(&g_sprite_anim_set, slot);
    if (!s) return;
    // Track numbers outside the set are ignored; -1 draws its tracks in ascending order.
    if (track != -1) {
        if (track >= 0 && track < s->track_count) draw_track(target, slot, track);
        return;
    }
    for (int t = 0; t < s->track_count; ++t) draw_track(target, slot, t);
}

void gx_effect_start(int slot, int track, int value)
{
    std::lock_guard<std::mutex> hold(g_effect_lock);
    const SPRITEANIM_SLOT* s = spriteanim_get(&g_sprite_anim_set, slot);
    if (!s) return;
    if (track != -1) {
        spriteanim_start(&g_sprite_anim_set, slot, track, value);
        return;
    }
    for (int t = 0; t < s->track_count; ++t) spriteanim_start(&g_sprite_anim_set, slot, t, value);
}

void gx_effect_center(int slot)
{
    int count = 0;
    {
        std::lock_guard<std::mutex> hold(g_effect_lock);
        const SPRITEANIM_SLOT* s = spriteanim_get(&g_sprite_anim_set, slot);
        count = s ? s->image_count : 0;
    }
    for (int i = 0; i < count; ++i) {
        // Both start at 0 so that a failed size query does not leave a random centre. A width of
        // 101 gives centre 50.
        int32_t w = 0, h = 0;
        gx_texture_size(GX_SLOT_EFFECT_FIRST + i, &w, &h);
        gx_set_center(GX_SLOT_EFFECT_FIRST + i, w / 2, h / 2);
    }
}

void gx_effect_place(int32_t x, int32_t y)
{
    std::lock_guard<std::mutex> hold(g_effect_lock);
    g_place_x = x;
    g_place_y = y;
}

void gx_effect_placement(int32_t* x, int32_t* y)
{
    // One lock covers both values, so x and y come from the same gx_effect_place call.
    std::lock_guard<std::mutex> hold(g_effect_lock);
    *x = g_place_x;
    *y = g_place_y;
}

void gx_effect_clear()
{
    // Done before taking the lock. A draw that comes in between finds no size for these pictures
    // and skips their keys.
    for (int i = 0; i < GX_EFFECT_SLOTS; ++i) gx_free_texture(GX_SLOT_EFFECT_FIRST + i);
    std::lock_guard<std::mutex> hold(g_effect_lock);
    g_place_x = g_place_y = 0;
    spriteanim_clear_all(&g_sprite_anim_set);
}
