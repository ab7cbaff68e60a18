// Operations not written yet: they draw nothing.
#include "engine/graphics/g2d_ops.h"

// Empty bodies still give each declared operation a definition, so code that calls one or takes
// its address links. Arguments are ignored and the destination pixels stay as they were.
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
