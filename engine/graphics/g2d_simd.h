#pragma once
// Row kernels of the hot operations. The scalar set is the reference (table look-ups); the SSE2 and AVX2
// sets compute the same integers with 16-bit lane arithmetic and hand their tails to the scalar set.
#include <cstdint>

struct G2D_KERNELS {
    // Kind 40 without mask: level = P7 (already limited to -255..255), amode = P8.
    void (*blend)(uint32_t* d, const uint32_t* s, int32_t n, int32_t level, int32_t amode);
    // Kind 1: levels 0..256 for R, G, B; alpha non-zero blends the alpha byte by the R level, else clears it.
    void (*blend_level)(uint32_t* d, const uint32_t* s, int32_t n, int32_t pr, int32_t pg, int32_t pb, int32_t alpha);
    // Kind 41 without mask: strengths k = P + 256 (0..512) for R, G, B.
    void (*blend_add)(uint32_t* d, const uint32_t* s, int32_t n, int32_t kr, int32_t kg, int32_t kb);
    // Kinds 56 and 57 without mask.
    void (*blend_multiply)(uint32_t* d, const uint32_t* s, int32_t n, int32_t level);
    void (*blend_screen)(uint32_t* d, const uint32_t* s, int32_t n, int32_t level);
    // Kind 50 inner pixels of one row: destination columns c0..c1-1 written to d[0..c1-c0-1], source
    // position x = c * ex (12-bit fractions); r0 and r1 are the source rows y >> 12 and the one below
    // (already offset by sx), fy the 4-bit vertical weight.
    void (*bilinear_row)(uint32_t* d, const uint32_t* r0, const uint32_t* r1, uint64_t ex, int32_t c0,
                         int32_t c1, uint32_t fy);
};

extern const G2D_KERNELS g2d_kernels_scalar;
const G2D_KERNELS* g2d_kernels_sse2();
const G2D_KERNELS* g2d_kernels_avx2();
// The set of the current vector path.
const G2D_KERNELS* g2d_kernels();
