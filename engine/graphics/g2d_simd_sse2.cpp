// SSE2 row kernels (every x86-64 processor has SSE2).
#include <emmintrin.h>

#include <cstdint>

namespace {

// Supplies the 128-bit operations that the shared row templates use as V. N has to match the four
// pixels moved by load and store, because the loops step by it.
struct VSse2 {
    using T = __m128i;
    static constexpr int N = 4;
    static T load(const uint32_t* p) { return _mm_loadu_si128((const __m128i*)p); }
    static void store(uint32_t* p, T v) { _mm_storeu_si128((__m128i*)p, v); }
    static T zero() { return _mm_setzero_si128(); }
    static T set16(int16_t v) { return _mm_set1_epi16(v); }
    static T set32(int32_t v) { return _mm_set1_epi32(v); }
    static T set16x4(uint16_t b, uint16_t g, uint16_t r, uint16_t a)
    {
        // Blue goes into the lowest 16 bits, so the lanes line up with the B, G, R, A order that
        // lo8 and hi8 produce.
        return _mm_set1_epi64x((long long)((uint64_t)b | (uint64_t)g << 16 | (uint64_t)r << 32 | (uint64_t)a << 48));
    }
    static T lo8(T a) { return _mm_unpacklo_epi8(a, zero()); }
    static T hi8(T a) { return _mm_unpackhi_epi8(a, zero()); }
    // Lanes are read as signed and clamped to 0..255, so a product of 300 from blend_add becomes
    // 255.
    static T pack(T a, T b) { return _mm_packus_epi16(a, b); }
    static T add(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub(T a, T b) { return _mm_sub_epi16(a, b); }
    static T mullo(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T mulhi(T a, T b) { return _mm_mulhi_epi16(a, b); }
    static T mulhu(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T min(T a, T b) { return _mm_min_epi16(a, b); }
    static T max(T a, T b) { return _mm_max_epi16(a, b); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    template <int n> static T sll(T a) { return _mm_slli_epi16(a, n); }
    // The shift must be logical: weighted sums reach 255 * 256 = 65280, which an arithmetic shift
    // would treat as negative.
    template <int n> static T srl(T a) { return _mm_srli_epi16(a, n); }
    static T bcast_alpha(T a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
    static T set8(int8_t v) { return _mm_set1_epi8(v); }
    static T adds8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T subs8(T a, T b) { return _mm_subs_epu8(a, b); }
    static T xor_(T a, T b) { return _mm_xor_si128(a, b); }
    // Bytes widened to 16-bit lanes as value << 8.
    static T lo8h(T a) { return _mm_unpacklo_epi8(zero(), a); }
    static T hi8h(T a) { return _mm_unpackhi_epi8(zero(), a); }
    // The alpha byte of each pixel of half h in every 16-bit lane of that pixel, as A or as A << 8.
    static T alpha_lo(T a, int h) { return bcast_alpha(h ? hi8(a) : lo8(a)); }
    static T alpha_hi(T a, int h) { return bcast_alpha(h ? hi8h(a) : lo8h(a)); }
};

}  // namespace

#include "engine/graphics/g2d_simd_impl.h"

namespace {

// One pixel per 128-bit step: [p00 p10] and [p01 p11] widened to 16 bits, weighted, halves summed.
void bilinear_row_128(uint32_t* d, const uint32_t* r0, const uint32_t* r1, uint64_t ex, int32_t c0, int32_t c1,
                      uint32_t fy)
{
    // The four weights for each fx add up to 256, so a weighted sum fits 16 unsigned bits. With fx
    // = 4 and fy = 8 they are 96, 32, 96 and 32.
    __m128i wt[16], wb[16];
    for (int fx = 0; fx < 16; ++fx) {
        short a = (short)((16 - fx) * (16 - fy)), b = (short)(fx * (16 - fy));
        short c = (short)((16 - fx) * fy), e = (short)(fx * fy);
        wt[fx] = _mm_set_epi16(b, b, b, b, a, a, a, a);
        wb[fx] = _mm_set_epi16(e, e, e, e, c, c, c, c);
    }
    const __m128i z = _mm_setzero_si128();
    uint64_t x = (uint64_t)c0 * ex;
    for (int32_t c = c0; c < c1; ++c, x += ex) {
        // The top four of the twelve fraction bits pick the weight: x = 0x1A80 gives column 1 and
        // fx = 10.
        uint32_t fx = (uint32_t)(x >> 8) & 15;
        uint64_t xi = x >> 12;
        // Eight bytes are read from each row, so column xi + 1 must be readable in both.
        __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(r0 + xi)), z);
        __m128i bot = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(r1 + xi)), z);
        __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, wt[fx]), _mm_mullo_epi16(bot, wb[fx]));
        // Moving the right pixel's lanes down adds them to the left pixel's; the shift then
        // divides by the weight total, 256.
        sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), 8);
        d[c - c0] = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    }
}

}  // namespace

const G2D_KERNELS* g2d_kernels_sse2() { return &k_set<VSse2, bilinear_row_128>; }
