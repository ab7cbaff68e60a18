#pragma once
// Particle emitter: up to 256 small pictures cut from one sheet. Each particle waits a random delay, then
// travels in a straight line from a random spawn point to a random target point over a lifetime, may sway
// sideways, steps through the sheet's rows as frames and fades, and is born again when its life ends. The
// count, speed, lifetime, spread and sway are tweens. The state lives with the owner (the game save).
#include <cstddef>
#include <cstdint>

#include "engine/base/tween.h"

struct CG2D;
class CG3D_IF;

constexpr int PARTICLE_MAX = 256;
constexpr int PARTICLE_PARAMS = 15;
constexpr int PARTICLE_TWEENS = 5;

enum PARTICLE_TWEEN : int { PARTICLE_COUNT = 0, PARTICLE_SPEED = 1, PARTICLE_LIFETIME = 2, PARTICLE_SPREAD = 3, PARTICLE_SWAY = 4 };
enum PARTICLE_LIFE : int32_t { PARTICLE_IDLE = 0, PARTICLE_WAITING = 1, PARTICLE_ALIVE = 2 };

struct PARTICLE {
    int32_t state;
    int16_t x, y, z;     // start point; z is a depth 0-4095
    int16_t dx, dy, dz;  // displacement to the target
    float delay;
    float age;
    float phase;         // degrees 0-359
    int16_t column;
    int16_t row;
    float row_timer;
};
static_assert(sizeof(PARTICLE) == 36);
static_assert(offsetof(PARTICLE, delay) == 16 && offsetof(PARTICLE, column) == 28);

struct PARTICLE_STATE {
    int32_t cell_w, cell_h;
    int32_t columns, rows;
    int32_t frame_time;         // frame-delta units per row step
    int32_t spread_flag;        // nonzero: target x = spawn x + a random offset of the spread tween
    int32_t spawn_x, spawn_y;
    int32_t spawn_spread_x, spawn_spread_y;
    int32_t target_x, target_y;
    int32_t target_spread_x, target_spread_y;
    int32_t fade_mode;          // 0 none, 1 linear, 2 over the last 20 % of the life
    TWEEN tweens[PARTICLE_TWEENS];
    int32_t target_id;          // texture drawn into by default
    int32_t image_id;           // the sheet
    int16_t draw_cell_w, draw_cell_h;
    int32_t effect;             // effect kind of the particles
    PARTICLE particles[PARTICLE_MAX];
};
static_assert(sizeof(PARTICLE_STATE) == 9432);
static_assert(offsetof(PARTICLE_STATE, tweens) == 60 && offsetof(PARTICLE_STATE, target_id) == 200);
static_assert(offsetof(PARTICLE_STATE, effect) == 212 && offsetof(PARTICLE_STATE, particles) == 216);

struct CPARTICLE {
    PARTICLE_STATE* state;
    TWEEN* holders[PARTICLE_TWEENS];
    int32_t target;
    int32_t sway_direction;  // -1 or 1
    int32_t sway_amount;
};

// One draw call of a particle (compositor argument order), with the particle's place for mask origins.
struct PARTICLE_DRAW {
    int32_t target, source;
    int32_t dx, dy, sx, sy, w, h;
    int32_t kind;  // effect word with the clip flag
    int32_t p7, p8, p9, p10, p11;
    int32_t x, y;  // the particle's place without the draw offsets
};
using PARTICLE_DRAW_FN = void (*)(void* context, const PARTICLE_DRAW* call);

// Allocates an emitter over the state (which is cleared). 0; 1 when out of memory.
int particle_create(CPARTICLE** holder, PARTICLE_STATE* state);
// Clears the state and frees the emitter; the holder becomes null.
void particle_free(CPARTICLE** holder);
// Configures the emitter: the 15 parameters, every tween at its end value, target, sheet and effect, and
// spawns particles 0 to count - 1.
void particle_set(CPARTICLE* e, int32_t target, int32_t image, int32_t effect,
                  const int32_t params[PARTICLE_PARAMS], const int32_t tween_ends[PARTICLE_TWEENS]);
void particle_set_tween(CPARTICLE* e, int index, int from, int to, int duration, int curve);
void particle_update(CPARTICLE* e, float delta);
int32_t particle_get_image(const CPARTICLE* e);
void particle_clear(PARTICLE_STATE* state);
// Hands every drawable particle to fn. target -1 = the state's target; alpha limits the opacity (0-255).
void particle_draw(CPARTICLE* e, int32_t target, int32_t offset_x, int32_t offset_y, int32_t alpha,
                   PARTICLE_DRAW_FN fn, void* context);
// Draws through the compositor or the drawing device. With the blend kinds (40, 41, 42, 56, 57) a nonzero
// mask m names the mask picture sheet + m: when it exists every particle is drawn through it, the mask laid
// over the target so that a particle at (x, y) reads the mask from (x, y).
void particle_draw_g2d(CPARTICLE* e, int32_t target, int32_t offset_x, int32_t offset_y, int32_t alpha,
                       int32_t mask, CG2D* g);
void particle_draw_g3d(CPARTICLE* e, int32_t target, int32_t offset_x, int32_t offset_y, int32_t alpha,
                       int32_t mask, CG3D_IF* d);
