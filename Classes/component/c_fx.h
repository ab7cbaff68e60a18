#pragma once
// Whole-screen effects of the game layer. Each effect is a picture in a fixed texture slot blended over, or
// applied to, the frame with one of the shared effect kinds:
//   filter (slot 2)  an afterimage: the previous frame blended back with a per-channel strength;
//   fade (slot 3)    a colour laid over the frame by a percentage that a tween moves;
//   layer 4 / 8      the screens' transition colour and an opaque black layer;
//   tint (slot 1)    any effect kind run over the whole frame with four animated parameters.
// Everything goes through the graphics facade, so each renderer draws the effects its own way.
#include <cstdint>

// Offsets in the game record of the saved effect state.
constexpr int FX_RECORD_FILTER_KIND = 203572;
constexpr int FX_RECORD_FILTER_STRENGTH = 203576;
constexpr int FX_RECORD_TINT_KIND = 203604;   // effect word of op 142
constexpr int FX_RECORD_TINT_TWEENS = 203608;  // four TWEEN records

// ---- filter (slot 2) ----
void fx_filter_init();
void fx_filter_set(int32_t kind, int32_t strength);
void fx_filter_draw(int32_t target, int keep);
void fx_filter_save();
void fx_filter_restore();
void fx_filter_create();
int32_t fx_filter_kind();
int32_t fx_filter_strength();

// ---- fade (slot 3) ----
void fx_fade_init();
void fx_fade_start(int32_t from, int32_t to, int32_t duration, int32_t curve);
void fx_fade_reset();
void fx_fade_advance(float elapsed);
void fx_fade_set_colour(int32_t r, int32_t g, int32_t b);
void fx_fade_draw(int32_t target);
void fx_fade_create();
int fx_fade_value();
// The remembered fade colour as A << 24 | R << 16 | G << 8 | B.
uint32_t fx_fade_colour();

// ---- screen-transition colour (slots 4 and 8) ----
void fx_layers_create();
void fx_layer4_set_colour(int32_t r, int32_t g, int32_t b, int32_t a);
// Level 256 leaves the target unchanged, 0 shows the colour.
void fx_layer4_draw(int32_t target, int32_t level);

// ---- tint (slot 1) ----
void fx_tint_init();
// which: -2 tweens 0-2, -1 all four, 0-3 that one. 1 (nothing started) for any other value.
int fx_tint_start(int32_t which, int32_t from, int32_t to, int32_t duration, int32_t curve);
void fx_tint_reset();
void fx_tint_advance(float elapsed);
int fx_tint_value(int32_t i);
void fx_tint_draw(int32_t target);
void fx_tint_create();
