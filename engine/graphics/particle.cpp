/*
 * Runs a fixed pool of particles held in the owner's state block, with five tweens steering it.
 * Setup copies the parameters, starts the tweens and spawns the first particles; each update
 * advances the tweens, then moves every particle through waiting, alive and rebirth or idle.
 * Drawing changes no particle: it works out the place, frame and opacity from the age and hands a
 * finished call to a callback. Two callbacks pass that call on to the compositor or the device,
 * adding a mask when one applies. The state must outlive the emitter, which only points to it.
 */
#include "engine/graphics/particle.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/base/random.h"
#include "engine/graphics/g2d.h"
#include "engine/graphics/g3d.h"

namespace {

// rand % n of the shared generator; a zero divisor (from a tween or a damaged save) gives 0.
int32_t rmod(int32_t n)
{
    // The number is drawn before the divisor is looked at, so a zero divisor still advances the
    // shared generator. The remainder takes its sign from the number drawn, not from n: 7 % -5 is
    // 2.
    const int32_t r = rnd_next();
    return n == 0 ? 0 : r % n;
}

// Truncation toward zero that stays defined for NaN and values beyond int.
int32_t to_int(float v)
{
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2^31; the next one up would no longer fit the cast.
    if (v >= 2147483520.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return int32_t(v);
}

int32_t count_of(CPARTICLE* e)
{
    // The value is not clamped. Callers compare it with an index below PARTICLE_MAX, so a negative
    // count means no particles and a large one means the whole pool.
    return tween_value_int(e->holders[PARTICLE_COUNT]);
}

// Gives the particle a fresh path, delay, sway phase and sheet cell, for the first birth and for
// each rebirth. Tweens are read here, so a later change of the spread reaches a particle only when
// it is next born.
void spawn(CPARTICLE* e, PARTICLE* p)
{
    const PARTICLE_STATE* s = e->state;
    const int32_t x = s->spawn_x + rmod(s->spawn_spread_x);
    // With the target above the spawn point the random y offsets change sign, so that they follow
    // the direction of travel. For spawn_y 400, target_y 100 and a remainder of 30 the start is
    // 370; with the target below it would be 430.
    const bool upward = s->target_y < s->spawn_y;
    int32_t y = s->spawn_y + (upward ? -rmod(s->spawn_spread_y) : rmod(s->spawn_spread_y));
    // Shifts the start by up to half a cell either way: with cell_h 32 a remainder of 20 gives +4.
    y += rmod(s->cell_h) - s->cell_h / 2;
    int32_t tx, ty;
    if (s->spread_flag) {
        const int32_t spread = tween_value_int(e->holders[PARTICLE_SPREAD]);
        int32_t r = rmod(spread);
        // The remainder does not carry the sign of the spread, so it is applied here: spread -40
        // with remainder 15 moves the target 15 to the left.
        if (spread < 0) r = -r;
        tx = x + r;
        ty = s->target_y + (s->target_spread_y ? rmod(s->target_spread_y) : 0);
    } else {
        // Without a horizontal target spread target_x is ignored and the particle keeps its spawn
        // column.
        tx = s->target_spread_x ? s->target_x + rmod(s->target_spread_x) : x;
        ty = s->target_y;
        if (s->target_spread_y) ty += upward ? -rmod(s->target_spread_y) : rmod(s->target_spread_y);
    }
    // A random wait below the lifetime staggers the births, so particles spawned together do not
    // move as one block.
    p->delay = float(rmod(tween_value_int(e->holders[PARTICLE_LIFETIME])));
    p->age = 0.0f;
    p->phase = float(rnd_next() % 360);
    const int32_t z = rnd_next() & 4095;
    // The target depth lies 512 below to 511 above the start depth and may leave 0-4095; drawing
    // skips the particle while it is outside.
    const int32_t tz = z + (rnd_next() & 1023) - 512;
    // One number picks both column and row: 5 with 4 columns and 2 rows gives column 1, row 1. A
    // zero count selects cell 0 instead of dividing by zero.
    const int32_t w = rnd_next();
    p->column = int16_t(s->columns ? w % s->columns : 0);
    p->row = int16_t(s->rows ? w % s->rows : 0);
    p->row_timer = 0.0f;
    p->state = PARTICLE_WAITING;
    p->x = int16_t(x);
    p->y = int16_t(y);
    p->z = int16_t(z);
    p->dx = int16_t(tx - x);
    p->dy = int16_t(ty - y);
    p->dz = int16_t(tz - z);
}

// Ages an alive particle; true when its life has ended.
bool age(const PARTICLE_STATE* s, PARTICLE* p, float delta, float speed, float lifetime)
{
    p->row_timer += delta;
    // The frame timer runs on plain delta, untouched by the speed tween, and must exceed
    // frame_time: with frame_time 3 and delta 1 the row changes on the fourth update. The surplus
    // is dropped, so one update steps at most one row.
    if (to_int(p->row_timer) > s->frame_time) {
        p->row_timer = 0.0f;
        p->row = int16_t(p->row + 1 >= s->rows ? 0 : p->row + 1);
    }
    // Speed scales ageing and thereby the travel: at speed 2, delta 1 and lifetime 60 the life
    // ends on the 31st update, when the age is 62.
    p->age += speed * delta;
    return p->age > lifetime;
}

// The renderer a particle draw goes to and the mask distance of the sheet.
template <typename R>
struct DRAW_CONTEXT {
    R* renderer;
    int32_t mask;
};

bool maskable(int32_t kind)
{
    // particle_draw sets the clip flag on every call, so it has to be masked off before the kinds
    // can match.
    switch (kind & ~G2D_CLIP_FLAG) {
    case G2D_KIND_BLEND: case G2D_KIND_BLEND_ADD: case G2D_KIND_BLEND_SUB: case G2D_KIND_BLEND_MULTIPLY:
    case G2D_KIND_BLEND_SCREEN: return true;
    default: return false;
    }
}

void draw_g2d(void* context, const PARTICLE_DRAW* c)
{
    auto* ctx = static_cast<DRAW_CONTEXT<CG2D>*>(context);
    int32_t p10 = c->p10;
    if (ctx->mask && maskable(c->kind) && g2d_find_image(ctx->renderer, c->source + ctx->mask)) {
        // The origin depends on the particle's place and cell, so it is set again before each
        // masked draw. For x = 100 and sx = 64 it is 36, which pairs sheet column 64 with mask
        // column 100.
        g2d_set_mask_offset(ctx->renderer, c->source, c->x - c->sx, c->y - c->sy);
        p10 = ctx->mask;
    }
    g2d_draw(ctx->renderer, c->target, c->source, c->dx, c->dy, c->sx, c->sy, c->w, c->h, c->kind, c->p7, c->p8,
             c->p9, p10, c->p11);
}

void draw_g3d(void* context, const PARTICLE_DRAW* c)
{
    auto* ctx = static_cast<DRAW_CONTEXT<CG3D_IF>*>(context);
    int32_t p10 = c->p10, mw = 0, mh = 0;
    // The size query both tells whether the mask exists and supplies the divisors below, so zero
    // sizes are refused.
    if (ctx->mask && maskable(c->kind) && ctx->renderer->get_image_size(c->source + ctx->mask, &mw, &mh) == 0 &&
        mw > 0 && mh > 0) {
        // The device takes the mask origin in fractions of the mask picture.
        ctx->renderer->set_sprite_mask_offset(c->source, float(c->x - c->sx) / float(mw),
                                              float(c->y - c->sy) / float(mh));
        p10 = ctx->mask;
    }
    ctx->renderer->draw_image(c->target, c->source, c->dx, c->dy, c->sx, c->sy, c->w, c->h, c->kind, c->p7, c->p8,
                              c->p9, p10, c->p11);
}

}  // namespace

int particle_create(CPARTICLE** holder, PARTICLE_STATE* state)
{
    *holder = nullptr;
    CPARTICLE* e = new (std::nothrow) CPARTICLE{};
    if (!e) return 1;
    e->state = state;
    // Clearing comes before binding, because a later clear would wipe the tweens just bound.
    particle_clear(state);
    for (int i = 0; i < PARTICLE_TWEENS; ++i) tween_bind(&e->holders[i], &state->tweens[i]);
    e->sway_direction = 1;
    *holder = e;
    return 0;
}

void particle_free(CPARTICLE** holder)
{
    if (!*holder) return;
    // The state is reached through the emitter, so it is cleared before the delete. Its memory
    // stays with the owner.
    particle_clear((*holder)->state);
    delete *holder;
    *holder = nullptr;
}

void particle_set(CPARTICLE* e, int32_t target, int32_t image, int32_t effect,
                  const int32_t params[PARTICLE_PARAMS], const int32_t tween_ends[PARTICLE_TWEENS])
{
    PARTICLE_STATE* s = e->state;
    // Fills the 15 consecutive fields from cell_w to fade_mode in one copy, 60 bytes ending where
    // tweens begins. The order of params must therefore match the order of these fields.
    std::memcpy(&s->cell_w, params, PARTICLE_PARAMS * sizeof(int32_t));
    // The tweens must be started before the spawning below, which reads count, spread and lifetime
    // from them.
    for (int i = 0; i < PARTICLE_TWEENS; ++i) tween_start(e->holders[i], tween_ends[i], tween_ends[i], 0, 0, 0);
    s->target_id = target;
    s->image_id = image;
    s->effect = effect;
    s->draw_cell_w = int16_t(s->cell_w);
    s->draw_cell_h = int16_t(s->cell_h);
    const int32_t count = count_of(e);
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        if (i < count)
            spawn(e, &s->particles[i]);
        else
            s->particles[i].state = PARTICLE_IDLE;
    }
}

void particle_set_tween(CPARTICLE* e, int index, int from, int to, int duration, int curve)
{
    if (index < 0 || index >= PARTICLE_TWEENS) return;
    tween_start(e->holders[index], from, to, duration, curve, 0);
}

void particle_update(CPARTICLE* e, float delta)
{
    // Advancing the tweens first makes count, speed and lifetime below the values of this update.
    for (TWEEN* h : e->holders) tween_advance(h, delta, 0);
    PARTICLE_STATE* s = e->state;
    const int32_t count = count_of(e);
    const float speed = tween_value(e->holders[PARTICLE_SPEED]);
    const float lifetime = tween_value(e->holders[PARTICLE_LIFETIME]);
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        PARTICLE* p = &s->particles[i];
        if (i < count) {
            if (p->state == PARTICLE_WAITING) {
                p->age += delta;
                if (p->age > p->delay) {
                    // The same field measures the wait and the life, so it restarts at 0 and the
                    // travel begins at the spawn point.
                    p->age = 0.0f;
                    p->state = PARTICLE_ALIVE;
                }
            } else if (p->state == PARTICLE_ALIVE) {
                if (age(s, p, delta, speed, lifetime)) spawn(e, p);
            } else {
                spawn(e, p);  // idle, or a state a damaged save left behind
            }
        } else if (p->state == PARTICLE_ALIVE) {
            // When the count drops, surplus particles that are alive finish their way, while
            // waiting ones go idle at once.
            if (age(s, p, delta, speed, lifetime)) p->state = PARTICLE_IDLE;
        } else {
            p->state = PARTICLE_IDLE;
        }
    }
}

int32_t particle_get_image(const CPARTICLE* e)
{
    return e ? e->state->image_id : -1;
}

void particle_clear(PARTICLE_STATE* state)
{
    std::memset(state, 0, sizeof *state);
}

void particle_draw(CPARTICLE* e, int32_t target, int32_t offset_x, int32_t offset_y, int32_t alpha,
                   PARTICLE_DRAW_FN fn, void* context)
{
    PARTICLE_STATE* s = e->state;
    e->target = target == -1 ? s->target_id : target;
    e->sway_direction = tween_value(e->holders[PARTICLE_SPREAD]) < 0.0f ? -1 : 1;
    e->sway_amount = tween_value_int(e->holders[PARTICLE_SWAY]);
    const float lifetime = tween_value(e->holders[PARTICLE_LIFETIME]);
    if (!(lifetime > 0.0f)) return;  // no life to measure a particle's way by
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE* p = &s->particles[i];
        if (p->state != PARTICLE_ALIVE) continue;
        // Updates rebirth a particle once its age passes the lifetime; only a damaged save gets further.
        float c = p->age / lifetime;
        // Written so that NaN fails the test as well as a negative age.
        if (!(c >= 0.0f)) continue;
        if (c > 1.0f) c = 1.0f;
        const int32_t z = p->z + to_int(float(p->dz) * c);
        if (z < 0 || z > 4095) continue;
        // The sum is kept in 64 bits so that sway and offset cannot overflow before the range
        // check below.
        int64_t x = p->x + to_int(float(p->dx) * c);
        const int32_t y = p->y + to_int(float(p->dy) * c);
        // The sway angle is the height plus the phase in degrees, not the time, so a particle that
        // keeps its y keeps its sway. An angle of 0 with amount 10 gives +10, or -10 when the
        // spread is negative.
        if (e->sway_amount)
            x += int64_t(to_int(std::cos((float(y) + p->phase) * 0.017453292f) * float(e->sway_amount))) *
                 e->sway_direction;
        x += offset_x;
        if (x < INT_MIN || x > INT_MAX) continue;
        // level runs from 0 (no fade) to -255. Mode 1 at half the life gives -127; mode 2 stays 0
        // up to 80 % of the life, is about half way at 90 % and reaches -255 at its end.
        int32_t level = 0;
        if (s->fade_mode == 1)
            level = to_int(c * -255.0f);
        else if (s->fade_mode == 2 && c >= 0.8f)
            level = to_int((c - 0.8f) * 5.0000005f * -255.0f);
        PARTICLE_DRAW call;
        call.x = int32_t(x - offset_x);
        call.y = y;
        call.target = e->target;
        call.source = s->image_id;
        call.dx = int32_t(x);
        call.dy = offset_y + y;
        call.sx = p->column * s->draw_cell_w;
        call.sy = p->row * s->draw_cell_h;
        call.w = s->draw_cell_w;
        call.h = s->draw_cell_h;
        call.kind = s->effect | G2D_CLIP_FLAG;
        // The lower of the caller's alpha and the fade wins; they are not multiplied. With level
        // -127 the limit is 128, so alpha 200 gives p7 = -127 and alpha 100 gives -155.
        const int32_t limit = level + 255;
        call.p7 = (alpha < limit ? alpha : limit) - 255;
        call.p8 = call.p9 = call.p10 = 0;
        call.p11 = G2D_P_NONE;
        fn(context, &call);
    }
}

void particle_draw_g2d(CPARTICLE* e, int32_t target, int32_t offset_x, int32_t offset_y, int32_t alpha,
                       int32_t mask, CG2D* g)
{
    DRAW_CONTEXT<CG2D> ctx{g, mask};
    // The context lives on this stack frame, which is enough because the callback runs only inside
    // this call.
    if (e && g) particle_draw(e, target, offset_x, offset_y, alpha, draw_g2d, &ctx);
}

void particle_draw_g3d(CPARTICLE* e, int32_t target, int32_t offset_x, int32_t offset_y, int32_t alpha,
                       int32_t mask, CG3D_IF* d)
{
    DRAW_CONTEXT<CG3D_IF> ctx{d, mask};
    if (e && d) particle_draw(e, target, offset_x, offset_y, alpha, draw_g3d, &ctx);
}
