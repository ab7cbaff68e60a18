// AVX2 row kernels, chosen at run time only on processors that have AVX2. This file is compiled for AVX2
// as a whole; it defines nothing with outside linkage except the accessor at the end.
#include <cstdint>

#include <immintrin.h>

#include "engine/graphics/g2d_simd.h"

// Everything up to the accessor is compiled for AVX2 (GCC's target pragma, clang's attribute region).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

struct VAvx2 {
    using T = __m256i;
    static constexpr int N = 8;
    static T load(const uint32_t* p) { return _mm256_loadu_si256((const __m256i*)p); }
    static void store(uint32_t* p, T v) { _mm256_storeu_si256((__m256i*)p, v); }
    static T zero() { return _mm256_setzero_si256(); }
    static T set16(int16_t v) { return _mm256_set1_epi16(v); }
    static T set32(int32_t v) { return _mm256_set1_epi32(v); }
    static T set16x4(uint16_t b, uint16_t g, uint16_t r, uint16_t a)
    {
        return _mm256_set1_epi64x((long long)((uint64_t)b | (uint64_t)g << 16 | (uint64_t)r << 32 | (uint64_t)a << 48));
    }
    // Unpack and pack both work within 128-bit lanes, so their pairing keeps the pixel order.
    static T lo8(T a) { return _mm256_unpacklo_epi8(a, zero()); }
    static T hi8(T a) { return _mm256_unpackhi_epi8(a, zero()); }
    static T pack(T a, T b) { return _mm256_packus_epi16(a, b); }
    static T add(T a, T b) { return _mm256_add_epi16(a, b); }
    static T sub(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T mullo(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T mulhi(T a, T b) { return _mm256_mulhi_epi16(a, b); }
    static T mulhu(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    static T min(T a, T b) { return _mm256_min_epi16(a, b); }
    static T max(T a, T b) { return _mm256_max_epi16(a, b); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    template <int n> static T sll(T a) { return _mm256_slli_epi16(a, n); }
    template <int n> static T srl(T a) { return _mm256_srli_epi16(a, n); }
    static T bcast_alpha(T a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF); }
    static T set8(int8_t v) { return _mm256_set1_epi8(v); }
    static T adds8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T subs8(T a, T b) { return _mm256_subs_epu8(a, b); }
    static T xor_(T a, T b) { return _mm256_xor_si256(a, b); }
    static T lo8h(T a) { return _mm256_unpacklo_epi8(zero(), a); }
    static T hi8h(T a) { return _mm256_unpackhi_epi8(zero(), a); }
    // One byte shuffle puts the alpha byte (3, 7, 11 or 15 of each 128-bit lane) into the low (A) or
    // high (A << 8) byte of every 16-bit lane of its pixel, zero in the other byte.
    static T alpha_lo(T a, int h)
    {
        const char x = -128;
        const char p0 = h ? 11 : 3, p1 = h ? 15 : 7;
        return _mm256_shuffle_epi8(a, _mm256_setr_epi8(p0, x, p0, x, p0, x, p0, x, p1, x, p1, x, p1, x, p1, x, p0, x, p0,
                                                       x, p0, x, p0, x, p1, x, p1, x, p1, x, p1, x));
    }
    static T alpha_hi(T a, int h)
    {
        const char x = -128;
        const char p0 = h ? 11 : 3, p1 = h ? 15 : 7;
        return _mm256_shuffle_epi8(a, _mm256_setr_epi8(x, p0, x, p0, x, p0, x, p0, x, p1, x, p1, x, p1, x, p1, x, p0, x,
                                                       p0, x, p0, x, p0, x, p1, x, p1, x, p1, x, p1));
    }
};

}  // namespace

#include "engine/graphics/g2d_simd_impl.h"

namespace {

// Two pixels per step. Each pixel's four neighbours [p00 p10 | p01 p11] sit in one 128-bit lane, bytes
// interleaved pairwise, so one multiply-add forms the horizontal lerps p00 (16 - fx) + p10 fx of both rows;
// those times (16 - fy) and fy, summed, are the four-bit-weight formula exactly (sums stay below 65536).
void bilinear_row_256(uint32_t* d, const uint32_t* r0, const uint32_t* r1, uint64_t ex, int32_t c0, int32_t c1,
                      uint32_t fy)
{
    __m128i wx[16];
    for (int fx = 0; fx < 16; ++fx)
        wx[fx] = _mm_set1_epi16((short)((fx << 8) | (16 - fx)));
    const __m256i wy = _mm256_setr_epi16(16 - fy, 16 - fy, 16 - fy, 16 - fy, fy, fy, fy, fy, 16 - fy, 16 - fy,
                                         16 - fy, 16 - fy, fy, fy, fy, fy);
    const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3,
                                           7, 8, 12, 9, 13, 10, 14, 11, 15);
    auto quad = [&](uint64_t x) {
        uint64_t xi = x >> 12;
        return _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(r0 + xi)), _mm_loadl_epi64((const __m128i*)(r1 + xi)));
    };
    uint64_t x = (uint64_t)c0 * ex;
    int32_t c = c0;
    for (; c + 2 <= c1; c += 2, x += 2 * ex) {
        uint64_t xb = x + ex;
        __m256i px = _mm256_inserti128_si256(_mm256_castsi128_si256(quad(x)), quad(xb), 1);
        __m256i w = _mm256_inserti128_si256(_mm256_castsi128_si256(wx[(x >> 8) & 15]), wx[(xb >> 8) & 15], 1);
        __m256i h = _mm256_mullo_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(px, pairs), w), wy);
        h = _mm256_srli_epi16(_mm256_add_epi16(h, _mm256_srli_si256(h, 8)), 8);
        h = _mm256_packus_epi16(h, h);
        d[c - c0] = (uint32_t)_mm256_extract_epi32(h, 0);
        d[c + 1 - c0] = (uint32_t)_mm256_extract_epi32(h, 4);
    }
    if (c < c1)
        g2d_kernels_scalar.bilinear_row(d + (c - c0), r0, r1, ex, c, c1, fy);
}

const G2D_KERNELS* avx2_set() { return &k_set<VAvx2, bilinear_row_256>; }

}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const G2D_KERNELS* g2d_kernels_avx2() { return avx2_set(); }
