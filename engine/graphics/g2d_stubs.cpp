// Operations not written yet: they draw nothing.
#include "engine/graphics/g2d_ops.h"

G2D_OP_DECL(g2d_op_gamma) {}
G2D_OP_DECL(g2d_op_contrast) {}
G2D_OP_DECL(g2d_op_edge_detect) {}
G2D_OP_DECL(g2d_op_median_level) {}
G2D_OP_DECL(g2d_op_channel_offset) {}
G2D_OP_DECL(g2d_op_blur3x3) {}
G2D_OP_DECL(g2d_op_gamma_blend) {}
G2D_OP_DECL(g2d_op_grayscale) {}
G2D_OP_DECL(g2d_op_hsl) {}
G2D_OP_DECL(g2d_op_invert) {}
G2D_OP_DECL(g2d_op_noise) {}
G2D_OP_DECL(g2d_op_posterize) {}
G2D_OP_DECL(g2d_op_red_key) {}
G2D_OP_DECL(g2d_op_colourise) {}
G2D_OP_DECL(g2d_op_smooth) {}
G2D_OP_DECL(g2d_op_tone_curve) {}
G2D_OP_DECL(g2d_op_blur_rescale) {}
G2D_OP_DECL(g2d_op_fold) {}
G2D_OP_DECL(g2d_op_displace) {}
G2D_OP_DECL(g2d_op_lens) {}
G2D_OP_DECL(g2d_op_flip) {}
G2D_OP_DECL(g2d_op_mosaic) {}
G2D_OP_DECL(g2d_op_polar) {}
G2D_OP_DECL(g2d_op_wave) {}
G2D_OP_DECL(g2d_op_rotate) {}
G2D_OP_DECL(g2d_op_rotate90) {}
G2D_OP_DECL(g2d_op_stretch) {}
G2D_OP_DECL(g2d_op_wave_alpha) {}
G2D_OP_DECL(g2d_op_rotate_alpha) {}
G2D_OP_DECL(g2d_op_stretch_alpha) {}
G2D_OP_DECL(g2d_scale_bilinear) {}
G2D_OP_DECL(g2d_scale_radial) {}
G2D_OP_DECL(g2d_scale_sinc_a) {}
G2D_OP_DECL(g2d_scale_sinc_b) {}
void rgb_to_hsl(uint32_t, uint16_t*, uint16_t*, uint16_t*) {}
void hsl_to_rgb(int32_t, int32_t, int32_t, uint32_t*) {}
int32_t hsl_hue_component(float, float, int32_t) { return 0; }
