#pragma once
// The compositor's pixel operations (one per effect kind) and the helpers they share.
#include <climits>

#include "engine/graphics/g2d.h"

#define G2D_OP_DECL(name) void name(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM* p)

// Blend, mask and fill.
G2D_OP_DECL(g2d_op_copy);
G2D_OP_DECL(g2d_op_blend_level);
G2D_OP_DECL(g2d_op_average);
G2D_OP_DECL(g2d_op_add_level);
G2D_OP_DECL(g2d_op_add);
G2D_OP_DECL(g2d_op_sub_level);
G2D_OP_DECL(g2d_op_sub);
G2D_OP_DECL(g2d_op_threshold);
G2D_OP_DECL(g2d_op_convert_depth);
G2D_OP_DECL(g2d_op_channel_copy);
G2D_OP_DECL(g2d_op_colour_key);
G2D_OP_DECL(g2d_op_fill_rect);
G2D_OP_DECL(g2d_op_frame);
G2D_OP_DECL(g2d_op_blend);
G2D_OP_DECL(g2d_op_blend_add);
G2D_OP_DECL(g2d_op_blend_sub);
G2D_OP_DECL(g2d_op_alpha_level_copy);
G2D_OP_DECL(g2d_op_composite);
G2D_OP_DECL(g2d_op_blend_inverse);
G2D_OP_DECL(g2d_op_interlace);
G2D_OP_DECL(g2d_op_tint);
G2D_OP_DECL(g2d_op_blend_multiply);
G2D_OP_DECL(g2d_op_blend_screen);

// Colour and filter.
G2D_OP_DECL(g2d_op_gamma);
G2D_OP_DECL(g2d_op_contrast);
G2D_OP_DECL(g2d_op_edge_detect);
G2D_OP_DECL(g2d_op_median_level);
G2D_OP_DECL(g2d_op_channel_offset);
G2D_OP_DECL(g2d_op_blur3x3);
G2D_OP_DECL(g2d_op_gamma_blend);
G2D_OP_DECL(g2d_op_grayscale);
G2D_OP_DECL(g2d_op_hsl);
G2D_OP_DECL(g2d_op_invert);
G2D_OP_DECL(g2d_op_noise);
G2D_OP_DECL(g2d_op_posterize);
G2D_OP_DECL(g2d_op_red_key);
G2D_OP_DECL(g2d_op_colourise);
G2D_OP_DECL(g2d_op_smooth);
G2D_OP_DECL(g2d_op_tone_curve);

// Geometry and scalers.
G2D_OP_DECL(g2d_op_blur_rescale);
G2D_OP_DECL(g2d_op_fold);
G2D_OP_DECL(g2d_op_displace);
G2D_OP_DECL(g2d_op_lens);
G2D_OP_DECL(g2d_op_flip);
G2D_OP_DECL(g2d_op_mosaic);
G2D_OP_DECL(g2d_op_polar);
G2D_OP_DECL(g2d_op_wave);
G2D_OP_DECL(g2d_op_rotate);
G2D_OP_DECL(g2d_op_rotate90);
G2D_OP_DECL(g2d_op_stretch);
G2D_OP_DECL(g2d_op_wave_alpha);
G2D_OP_DECL(g2d_op_rotate_alpha);
G2D_OP_DECL(g2d_op_stretch_alpha);
G2D_OP_DECL(g2d_scale_bilinear);
G2D_OP_DECL(g2d_scale_radial);
G2D_OP_DECL(g2d_scale_sinc_a);
G2D_OP_DECL(g2d_scale_sinc_b);

// HSL conversions of the colour operations.
void rgb_to_hsl(uint32_t pixel, uint16_t* hue, uint16_t* saturation, uint16_t* lightness);
void hsl_to_rgb(int32_t hue, int32_t saturation, int32_t lightness, uint32_t* pixel);
int32_t hsl_hue_component(float m1, float m2, int32_t hue);

// Vector paths: 0 scalar only, 1 SSE2, 2 AVX2. Every path gives the same pixels; the default is the best
// the processor has. Tests and benchmarks switch it.
enum { G2D_SIMD_SCALAR = 0, G2D_SIMD_SSE2 = 1, G2D_SIMD_AVX2 = 2 };
int g2d_simd_best();
int g2d_simd_level();
void g2d_set_simd_level(int level);  // limited to what the processor has

// Limits a rectangle operation to both images: the destination rectangle (dx, dy, w, h) and the source
// rectangle (sx, sy, w, h) are cut together so that both lie inside their images (src may be null: only
// the destination counts). Calls that stay inside are unchanged. Returns false when nothing is left.
bool g2d_fit(const G2D_IMAGE_RECORD* dst, const G2D_IMAGE_RECORD* src, G2D_DRAW_PARAM* p);

// Pixel bytes.
inline uint32_t px_b(uint32_t p) { return p & 255; }
inline uint32_t px_g(uint32_t p) { return (p >> 8) & 255; }
inline uint32_t px_r(uint32_t p) { return (p >> 16) & 255; }
inline uint32_t px_a(uint32_t p) { return p >> 24; }
inline uint32_t px_make(uint32_t b, uint32_t gr, uint32_t r, uint32_t a) { return b | (gr << 8) | (r << 16) | (a << 24); }

// A 64-bit value limited to the int32 range.
inline int32_t g2d_sat32(int64_t v) { return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : (int32_t)v); }
// A float limited to 0..255 (NaN gives 0) and truncated.
inline uint32_t g2d_f2b(float v) { return !(v > 0.0f) ? 0 : (v >= 255.0f ? 255 : (uint32_t)v); }

// The id `delta` after id (ids wrap around like the int32 they are).
inline int32_t g2d_id_add(int32_t id, int32_t delta) { return (int32_t)((uint32_t)id + (uint32_t)delta); }

inline int32_t clamp_i(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// An opacity level added to an alpha before CLAMP.
inline int32_t g2d_level(int32_t v) { return clamp_i(v, -255, 255); }
// A level that selects a row of T.
inline int32_t g2d_row(int32_t v) { return clamp_i(v, 0, 256); }
// A strength that enters as (P + 256).
inline int32_t g2d_strength(int32_t v) { return clamp_i(v, -256, 256); }

inline uint32_t* g2d_px(const G2D_IMAGE_RECORD* r, int32_t x, int32_t y)
{
    return r->pixels + (int64_t)y * r->width + x;
}

// Runs another kind on the same images with a copied parameter block.
void g2d_sub_draw(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, int32_t dx, int32_t dy, int32_t sx,
                  int32_t sy, int32_t w, int32_t h, int32_t kind, int32_t p7 = 0, int32_t p8 = 0, int32_t p9 = 0,
                  int32_t p10 = 0, int32_t p11 = 0);
