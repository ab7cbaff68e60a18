#pragma once
// Vector row kernels, written once over a traits type V (SSE2: 4 pixels, AVX2: 8 pixels per step).
// Included by one source file per instruction set; everything here has internal linkage.
// The identities that keep the results equal to the table forms of the scalar kernels:
//   b + floor((x - b) r / 256) = (b (256 - r) + x r) >> 8         b, x, r 0..255
//   floor(k * a / 256) = mulhi_epu16(k, a << 8)                   k 0..512, a 0..255
//   floor(x / 255)     = mulhi_epu16(x, 0x8081) >> 7              x 0..65535
#include "engine/graphics/g2d_simd.h"

namespace {

template <class V>
typename V::T div255(typename V::T x)
{
    return V::template srl<7>(V::mulhu(x, V::set16((int16_t)0x8081)));
}

template <class V>
void blend(uint32_t* d, const uint32_t* s, int32_t n, int32_t level, int32_t amode)
{
    // D.c = S.c + floor((D.c - S.c) r / 256) = (S.c (256 - r) + D.c r) >> 8 with r = 255 - CLAMP(S.A + level),
    // the clamp done by saturating byte arithmetic.
    using T = typename V::T;
    const T lv = V::set8((int8_t)(level < 0 ? -level : level)), ones = V::set32(-1), c256 = V::set16(256),
            cmask = V::set32(0x00FFFFFF), amask = V::set32((int32_t)0xFF000000u);
    const bool up = level >= 0;
    int32_t j = 0;
    for (; j + V::N <= n; j += V::N) {
        T sv = V::load(s + j), dv = V::load(d + j);
        T r = V::xor_(up ? V::adds8(sv, lv) : V::subs8(sv, lv), ones);
        T r0 = V::alpha_lo(r, 0), r1 = V::alpha_lo(r, 1);
        T lo = V::template srl<8>(V::add(V::mullo(V::lo8(sv), V::sub(c256, r0)), V::mullo(V::lo8(dv), r0)));
        T hi = V::template srl<8>(V::add(V::mullo(V::hi8(sv), V::sub(c256, r1)), V::mullo(V::hi8(dv), r1)));
        T c = V::and_(V::pack(lo, hi), cmask);
        if (amode == 1)
            c = V::or_(c, V::and_(dv, amask));
        else if (amode != 0)
            c = V::or_(c, V::and_(V::or_(dv, sv), amask));
        V::store(d + j, c);
    }
    g2d_kernels_scalar.blend(d + j, s + j, n - j, level, amode);
}

template <class V>
void blend_level(uint32_t* d, const uint32_t* s, int32_t n, int32_t pr, int32_t pg, int32_t pb, int32_t alpha)
{
    // D.c = S.c + floor((D.c - S.c) P / 256) = (S.c (256 - P) + D.c P) >> 8, P per channel (the alpha lane
    // takes the R level and is cleared afterwards when the alpha byte is not blended).
    using T = typename V::T;
    const T w = V::set16x4((uint16_t)pb, (uint16_t)pg, (uint16_t)pr, (uint16_t)pr);
    const T iw = V::sub(V::set16(256), w);
    const T keep = V::set32(alpha ? -1 : 0x00FFFFFF);
    int32_t j = 0;
    for (; j + V::N <= n; j += V::N) {
        T sv = V::load(s + j), dv = V::load(d + j);
        T lo = V::template srl<8>(V::add(V::mullo(V::lo8(sv), iw), V::mullo(V::lo8(dv), w)));
        T hi = V::template srl<8>(V::add(V::mullo(V::hi8(sv), iw), V::mullo(V::hi8(dv), w)));
        V::store(d + j, V::and_(V::pack(lo, hi), keep));
    }
    g2d_kernels_scalar.blend_level(d + j, s + j, n - j, pr, pg, pb, alpha);
}

template <class V>
void blend_add(uint32_t* d, const uint32_t* s, int32_t n, int32_t kr, int32_t kg, int32_t kb)
{
    // e = floor(k A / 256) = mulhu(k, A << 8); floor(e S.c / 256) = mulhu(e, S.c << 8); then a saturating
    // byte add (a product above 255 packs to 255). The alpha lane has k = 0 and adds nothing.
    using T = typename V::T;
    const T k = V::set16x4((uint16_t)kb, (uint16_t)kg, (uint16_t)kr, 0);
    int32_t j = 0;
    if (kr == 256 && kg == 256 && kb == 256) {
        // Strength 0 everywhere: e = A, one product per channel; the alpha lane's product is masked off.
        const T cmask = V::set32(0x00FFFFFF);
        for (; j + V::N <= n; j += V::N) {
            T sv = V::load(s + j), dv = V::load(d + j);
            T lo = V::mulhu(V::alpha_lo(sv, 0), V::lo8h(sv));
            T hi = V::mulhu(V::alpha_lo(sv, 1), V::hi8h(sv));
            V::store(d + j, V::adds8(dv, V::and_(V::pack(lo, hi), cmask)));
        }
    }
    for (; j + V::N <= n; j += V::N) {
        T sv = V::load(s + j), dv = V::load(d + j);
        T lo = V::mulhu(V::mulhu(k, V::alpha_hi(sv, 0)), V::lo8h(sv));
        T hi = V::mulhu(V::mulhu(k, V::alpha_hi(sv, 1)), V::hi8h(sv));
        V::store(d + j, V::adds8(dv, V::pack(lo, hi)));
    }
    g2d_kernels_scalar.blend_add(d + j, s + j, n - j, kr, kg, kb);
}

// r = 255 - CLAMP(S.A + level) in the alpha byte of every pixel (other bytes are don't-care).
template <class V>
typename V::T inverse_alpha(typename V::T sv, typename V::T lv, bool up)
{
    return V::xor_(up ? V::adds8(sv, lv) : V::subs8(sv, lv), V::set32(-1));
}

template <class V>
void blend_multiply(uint32_t* d, const uint32_t* s, int32_t n, int32_t level)
{
    // S' = S + floor((255 - S) r / 256), then floor(S' D / 255).
    using T = typename V::T;
    const T lv = V::set8((int8_t)(level < 0 ? -level : level)), ones = V::set32(-1), cmask = V::set32(0x00FFFFFF),
            amask = V::set32((int32_t)0xFF000000u);
    const bool up = level >= 0;
    auto half = [&](T s16, T is16, T d16, T r16) {
        T s2 = V::add(s16, V::template srl<8>(V::mullo(is16, r16)));
        return div255<V>(V::mullo(s2, d16));
    };
    int32_t j = 0;
    for (; j + V::N <= n; j += V::N) {
        T sv = V::load(s + j), dv = V::load(d + j);
        T r = inverse_alpha<V>(sv, lv, up), is = V::xor_(sv, ones);
        T lo = half(V::lo8(sv), V::lo8(is), V::lo8(dv), V::alpha_lo(r, 0));
        T hi = half(V::hi8(sv), V::hi8(is), V::hi8(dv), V::alpha_lo(r, 1));
        V::store(d + j, V::or_(V::and_(V::pack(lo, hi), cmask), V::and_(dv, amask)));
    }
    g2d_kernels_scalar.blend_multiply(d + j, s + j, n - j, level);
}

template <class V>
void blend_screen(uint32_t* d, const uint32_t* s, int32_t n, int32_t level)
{
    // S' = S + floor(-S r / 256) = floor(S (a + 1) / 256) with a = CLAMP(S.A + level) = mulhu(S << 8, a + 1);
    // the result 255 - floor((255 - S')(255 - D) / 255) is formed with inverted bytes.
    using T = typename V::T;
    const T lv = V::set8((int8_t)(level < 0 ? -level : level)), ones = V::set32(-1), c255 = V::set16(255),
            c1 = V::set16(1), cmask = V::set32(0x00FFFFFF), amask = V::set32((int32_t)0xFF000000u);
    const bool up = level >= 0;
    auto half = [&](T sh16, T id16, T a16) {
        T is2 = V::sub(c255, V::mulhu(sh16, V::add(a16, c1)));
        return div255<V>(V::mullo(is2, id16));
    };
    int32_t j = 0;
    for (; j + V::N <= n; j += V::N) {
        T sv = V::load(s + j), dv = V::load(d + j);
        T a = up ? V::adds8(sv, lv) : V::subs8(sv, lv), id = V::xor_(dv, ones);
        T lo = half(V::lo8h(sv), V::lo8(id), V::alpha_lo(a, 0));
        T hi = half(V::hi8h(sv), V::hi8(id), V::alpha_lo(a, 1));
        V::store(d + j, V::or_(V::and_(V::xor_(V::pack(lo, hi), ones), cmask), V::and_(dv, amask)));
    }
    g2d_kernels_scalar.blend_screen(d + j, s + j, n - j, level);
}

template <class V, auto Bilinear>
const G2D_KERNELS k_set = {blend<V>, blend_level<V>, blend_add<V>, blend_multiply<V>, blend_screen<V>, Bilinear};

}  // namespace
