#pragma once
// The facade's particle emitter slots and its sprite-animation effect layer (pictures in slots 400-466).
#include <cstdint>

#include "engine/graphics/particle.h"
#include "engine/graphics/sprite_anim.h"

constexpr int GX_EMITTERS = 4;
// An effect set names up to 67 pictures: slots 400-466.
constexpr int GX_EFFECT_SLOTS = SPRITEANIM_IMAGES;

// ---- particle emitters (called by gx_init and gx_shutdown) ----
// One emitter over each of the `count` states (at most four); 0, or 1 when out of memory.
int gx_particles_create(PARTICLE_STATE* states, int32_t count);
void gx_particles_free();
CPARTICLE* gx_particle_emitter(int i);

// 0; 1 without an emitter in slot i.
int gx_particle_update(int i, float elapsed);
// Draws emitter i into the target (-1: its own) at the offsets, its opacity limited to `limit` (0-255), on
// the running renderer. e is the mask distance of the emitter's picture (particle_draw_g2d).
void gx_particle_draw(int i, int32_t target, int32_t offset_x, int32_t offset_y, int32_t limit, int32_t e);
// The emitter's picture slot; -1 without an emitter.
int32_t gx_particle_image(int i);
void gx_particle_start(int i, int32_t target, int32_t image, int32_t effect, const int32_t params[PARTICLE_PARAMS],
                       const int32_t tweens[PARTICLE_TWEENS]);
void gx_particle_tween(int i, int index, int from, int to, int duration, int curve);
void gx_particle_clear(int i);

// ---- effect layer ----
CSPRITE_ANIM* gx_effect_engine();
// Parses entry `entry` of the effect archive into the set slot and loads its pictures from the graphic
// archive into slots 400 + i. 0; 1 when the entry cannot be read or is not a valid set. May run on a worker.
int gx_effect_load(int slot, int entry);
void gx_effect_update(float elapsed);
// Draws the current keys of one track of the set slot (every track for -1).
void gx_effect_draw(int32_t target, int slot, int track);
void gx_effect_start(int slot, int track, int value);
// Centres every picture of the set slot on itself.
void gx_effect_center(int slot);
// Places the sets: (x, y) is added to every key's position when it is drawn; 0, 0 until then.
void gx_effect_place(int32_t x, int32_t y);
void gx_effect_placement(int32_t* x, int32_t* y);
// Frees the set pictures, empties every set slot and places the sets at 0, 0 again.
void gx_effect_clear();
