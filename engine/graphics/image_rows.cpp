// Row conversions of the picture codecs: three-byte to four-byte pixels, four-byte copies with the red and
// blue bytes exchanged, alpha bytes into pixels. The scalar loops are the reference; the SSSE3 and AVX2 forms
// give the same bytes sixteen pixels at a time and leave the tail to the scalar loops.
#include "engine/graphics/image.h"

#include <cstring>

#include <immintrin.h>

namespace {

// Green and alpha stay in place while bytes 0 and 2 trade places: 0xFF112233 becomes 0xFF332211.
// Applying it twice gives the first value back.
inline uint32_t swap_rb(uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16); }

void bgr_scalar(uint32_t* out, const uint8_t* s, int n, int swap)
{
    for (int x = 0; x < n; ++x, s += 3) {
        // The first source byte lands in the lowest byte and alpha is forced to 255: bytes 10 20
        // 30 (hex) give 0xFF302010, or 0xFF102030 with swap. Each pixel writes four bytes for
        // three read, so out and s must not start at the same address, or unread source would be
        // overwritten.
        const uint32_t v = s[0] | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | 0xFF000000u;
        out[x] = swap ? swap_rb(v) : v;
    }
}

void copy32_scalar(uint32_t* out, const uint8_t* s, int n, int swap)
{
    for (int x = 0; x < n; ++x) {
        uint32_t v;
        // Going through memcpy lets the source lie at any byte address. The pixel is read whole
        // before it is stored, so converting a row in place works here.
        std::memcpy(&v, s + 4 * x, 4);
        out[x] = swap ? swap_rb(v) : v;
    }
}

void alpha_scalar(uint32_t* px, const uint8_t* a, int n)
{
    for (int x = 0; x < n; ++x) px[x] = (px[x] & 0x00FFFFFFu) | (uint32_t(a[x]) << 24);
}

__attribute__((target("ssse3"))) void bgr_ssse3(uint32_t* out, const uint8_t* s, int n, int swap)
{
    // An index of -1 makes the shuffle write a zero byte, which leaves the alpha byte free for the
    // OR with 0xFF below.
    const __m128i order = swap ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                               : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    int x = 0;
    // A round needs sixteen whole pixels, so the three loads read exactly 48 bytes and never pass
    // the end of the row. With n = 35 two rounds run and the scalar loop gets the last 3 pixels.
    for (; x + 16 <= n; x += 16) {
        // 48 source bytes: pixels 0-3 start at byte 0, 4-7 at 12, 8-11 at 24, 12-15 at 36.
        const uint8_t* p = s + 3 * x;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        __m128i* o = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(o, _mm_or_si128(_mm_shuffle_epi8(a, order), alpha));
        // The shuffle uses only the low 12 bytes of its input, so each group of four pixels is
        // first moved down to byte 0. Here bytes 12-27 are cut from a and b; the next line cuts
        // 24-39 from b and c, and the last shifts c down by 4 to reach 36-47.
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), order), alpha));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), order), alpha));
        _mm_storeu_si128(o + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), order), alpha));
    }
    bgr_scalar(out + x, s + 3 * x, n - x, swap);
}

__attribute__((target("ssse3"))) void copy32_ssse3(uint32_t* out, const uint8_t* s, int n, int swap)
{
    if (!swap) {
        // An in-place call without swap has nothing to do, and memcpy must not be given
        // overlapping ranges.
        if (reinterpret_cast<const uint8_t*>(out) != s) std::memcpy(out, s, size_t(n) * 4);
        return;
    }
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi8(v, order));
    }
    copy32_scalar(out + x, s + 4 * x, n - x, swap);
}

// SSE2 is part of every x86-64 processor.
void alpha_sse2(uint32_t* px, const uint8_t* a, int n)
{
    const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00FFFFFF);
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i lo = _mm_unpacklo_epi8(zero, v), hi = _mm_unpackhi_epi8(zero, v);  // alpha << 8
        // Interleaving with zero twice moves each alpha byte to the top of its pixel: 0x80 becomes
        // 0x8000, then 0x80000000. The parts come out in pixel order, 0-3, 4-7, 8-11 and 12-15.
        const __m128i parts[4] = {_mm_unpacklo_epi16(zero, lo), _mm_unpackhi_epi16(zero, lo),
                                  _mm_unpacklo_epi16(zero, hi), _mm_unpackhi_epi16(zero, hi)};  // alpha << 24
        for (int k = 0; k < 4; ++k) {
            __m128i* p = reinterpret_cast<__m128i*>(px + x + 4 * k);
            _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), colour), parts[k]));
        }
    }
    alpha_scalar(px + x, a + x, n - x);
}

// Eight pixels a vector: the alpha bytes widened to 32 bits and shifted into place.
__attribute__((target("avx2"))) void alpha_avx2(uint32_t* px, const uint8_t* a, int n)
{
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m256i lo = _mm256_slli_epi32(_mm256_cvtepu8_epi32(v), 24);
        // The widening reads only the low eight bytes, so alphas 8-15 are shifted down first.
        const __m256i hi = _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(v, 8)), 24);
        __m256i* p = reinterpret_cast<__m256i*>(px + x);
        _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(p), colour), lo));
        _mm256_storeu_si256(p + 1, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(p + 1), colour), hi));
    }
    alpha_scalar(px + x, a + x, n - x);
}

// The processor is asked once and the answer kept. The ssse3 and avx2 functions may run only after
// their check has said yes, since the instructions fault on a processor without them.
bool has_ssse3()
{
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}

bool has_avx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

}  // namespace

void img_row_bgr_to_bgra(uint32_t* out, const uint8_t* bgr, int n, int swap)
{
    if (has_ssse3()) bgr_ssse3(out, bgr, n, swap);
    else bgr_scalar(out, bgr, n, swap);
}

void img_row_copy32(uint32_t* out, const uint8_t* bgra, int n, int swap)
{
    if (has_ssse3()) copy32_ssse3(out, bgra, n, swap);
    else copy32_scalar(out, bgra, n, swap);
}

void img_row_set_alpha(uint32_t* px, const uint8_t* alpha, int n)
{
    if (has_avx2()) alpha_avx2(px, alpha, n);
    else alpha_sse2(px, alpha, n);
}
