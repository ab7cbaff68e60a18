// Copy, fill, add, subtract and alpha-blend operations, the mask, the channel utilities and the composed
// transitions (frame, composite, interlace).
#include <algorithm>
#include <cstring>

#include "engine/graphics/g2d_bands.h"
#include "engine/graphics/g2d_ops.h"
#include "engine/graphics/g2d_simd.h"

namespace {

// Short name for the blend table: floor(d * r / 256). The table has rows 0..256 and no range
// check, so r must lie in 0..256 and d in -255..255. Floor rounds negative differences away from
// zero: T(127, -100) is -50.
inline int32_t T(int32_t r, int32_t d) { return g2d_t(r, d); }

// x toward base b by r.
inline uint32_t toward(uint32_t b, int32_t r, uint32_t x) { return uint32_t((int32_t)b + T(r, (int32_t)x - (int32_t)b)); }

// True when the pixels of the two pictures share no memory, so rows may be drawn in any order.
bool apart(const G2D_IMAGE_RECORD* a, const G2D_IMAGE_RECORD* b)
{
    // The ends are one past the last pixel, and the product is 64-bit so a large picture cannot
    // overflow it. The test takes whole pictures, not the drawn rectangles, so two separate areas
    // of one picture still count as overlapping.
    const uint32_t *a0 = a->pixels, *a1 = a0 + (int64_t)a->width * a->height;
    const uint32_t *b0 = b->pixels, *b1 = b0 + (int64_t)b->width * b->height;
    return a1 <= b0 || b1 <= a0;
}

// Visits each row of a fitted rectangle: f(d, s, w). Each row reads its own source row and destination
// row only, so a large draw between separate pictures is split into bands across threads.
template <class F>
void rows(G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM& p, F f)
{
    // A local struct cannot capture, so the rectangle and the functor travel as pointers to this
    // stack frame. That holds because g2d_bands returns after the last row is done. Several
    // threads may call the same f at once, so f must not change anything it shares between rows.
    struct Band {
        G2D_IMAGE_RECORD *dst, *src;
        const G2D_DRAW_PARAM* p;
        F* f;
        static void run(void* ctx, int32_t first, int32_t count)
        {
            const Band* b = static_cast<const Band*>(ctx);
            for (int32_t i = first; i < first + count; ++i)
                (*b->f)(g2d_px(b->dst, b->p->dx, b->p->dy + i), g2d_px(b->src, b->p->sx, b->p->sy + i), b->p->w);
        }
    } band{dst, src, &p, &f};
    // Overlapping pictures run top to bottom on this thread, since a row could otherwise read what
    // another thread has just written.
    if (apart(dst, src))
        g2d_bands(p.h, (int64_t)p.w * p.h, Band::run, &band);
    else
        Band::run(&band, 0, p.h);
}

// --- scalar row kernels (the reference arithmetic) ---

void blend_level_row(uint32_t* d, const uint32_t* s, int32_t n, int32_t pr, int32_t pg, int32_t pb, int32_t alpha);

// The row kernels of a blend: the vector set, or the scalar one when the picture is drawn onto itself
// (the scalar rows read each source pixel just before writing its destination pixel; a vector reads
// several ahead).
const G2D_KERNELS* row_kernels(const G2D_IMAGE_RECORD* dst, const G2D_IMAGE_RECORD* src);

// r is the share of the destination that stays: 255 less the source alpha shifted by level. Alpha
// 128, level 0 gives r = 127, so source 200 over destination 100 becomes 200 + floor(-100 * 127 /
// 256) = 150. level must lie in -255..255 to keep alpha + level inside the clamp table.
void blend_row(uint32_t* d, const uint32_t* s, int32_t n, int32_t level, int32_t amode)
{
    for (int32_t j = 0; j < n; ++j) {
        uint32_t sp = s[j], dp = d[j];
        int32_t r = 255 - g2d_clamp((int32_t)px_a(sp) + level);
        uint32_t c = px_make(toward(px_b(sp), r, px_b(dp)), toward(px_g(sp), r, px_g(dp)),
                             toward(px_r(sp), r, px_r(dp)), 0);
        // Mode 0 clears the destination alpha, mode 1 keeps it, and any other mode ORs in the bits
        // of the source alpha. The colour was made with alpha 0 so that the OR can place it.
        if (amode == 0)
            d[j] = c;
        else if (amode == 1)
            d[j] = c | (dp & 0xFF000000u);
        else
            d[j] = c | ((dp | sp) & 0xFF000000u);
    }
}

// The weights are the destination's share: 0 gives the source, 256 leaves the destination as it
// is. Alpha has no weight of its own and follows the red one, or is cleared when the alpha
// argument is 0.
void blend_level_row(uint32_t* d, const uint32_t* s, int32_t n, int32_t pr, int32_t pg, int32_t pb, int32_t alpha)
{
    for (int32_t j = 0; j < n; ++j) {
        uint32_t sp = s[j], dp = d[j];
        uint32_t a = alpha ? toward(px_a(sp), pr, px_a(dp)) : 0;
        d[j] = px_make(toward(px_b(sp), pb, px_b(dp)), toward(px_g(sp), pg, px_g(dp)), toward(px_r(sp), pr, px_r(dp)), a);
    }
}

// The sum must stay within 0..767, the range of the saturation table. A strength of 512 with alpha
// and source 255 gives e = 510, then 508, plus 255 = 763.
inline uint32_t add_channel(uint32_t e, uint32_t sc, uint32_t dc) { return g2d_sat((int32_t)((e * sc) >> 8) + (int32_t)dc); }

void blend_add_row(uint32_t* d, const uint32_t* s, int32_t n, int32_t kr, int32_t kg, int32_t kb)
{
    for (int32_t j = 0; j < n; ++j) {
        uint32_t sp = s[j], dp = d[j], a = px_a(sp);
        // Source alpha scales each strength first, and add_channel then scales the colour,
        // truncating both times: strength 256, alpha 255 and source 200 add 199. The destination
        // alpha is kept.
        uint32_t er = (uint32_t)kr * a >> 8, eg = (uint32_t)kg * a >> 8, eb = (uint32_t)kb * a >> 8;
        d[j] = px_make(add_channel(eb, px_b(sp), px_b(dp)), add_channel(eg, px_g(sp), px_g(dp)),
                       add_channel(er, px_r(sp), px_r(dp)), px_a(dp));
    }
}

// Transparency fades the source toward white, which a multiply leaves unchanged. Source 100 with
// alpha 128, level 0 has r = 127 and becomes 100 + 76 = 176. Over destination 200 that gives 176 *
// 200 / 255 = 138.
inline uint32_t multiply_pixel(uint32_t sp, uint32_t dp, int32_t level)
{
    int32_t r = 255 - g2d_clamp((int32_t)px_a(sp) + level);
    auto ch = [r](uint32_t sc, uint32_t dc) {
        uint32_t s2 = (uint32_t)((int32_t)sc + T(r, 255 - (int32_t)sc));
        return s2 * dc / 255;
    };
    return px_make(ch(px_b(sp), px_b(dp)), ch(px_g(sp), px_g(dp)), ch(px_r(sp), px_r(dp)), px_a(dp));
}

// The counterpart of multiply_pixel: transparency fades the source toward black, the neutral
// colour of a screen. Source 100 with r = 127 becomes 50, and over destination 200 the result is
// 255 - 205 * 55 / 255 = 211.
inline uint32_t screen_pixel(uint32_t sp, uint32_t dp, int32_t level)
{
    int32_t r = 255 - g2d_clamp((int32_t)px_a(sp) + level);
    auto ch = [r](uint32_t sc, uint32_t dc) {
        uint32_t s2 = (uint32_t)((int32_t)sc + T(r, -(int32_t)sc));
        return 255 - (255 - s2) * (255 - dc) / 255;
    };
    return px_make(ch(px_b(sp), px_b(dp)), ch(px_g(sp), px_g(dp)), ch(px_r(sp), px_r(dp)), px_a(dp));
}

void multiply_row(uint32_t* d, const uint32_t* s, int32_t n, int32_t level)
{
    for (int32_t j = 0; j < n; ++j)
        d[j] = multiply_pixel(s[j], d[j], level);
}

void screen_row(uint32_t* d, const uint32_t* s, int32_t n, int32_t level)
{
    for (int32_t j = 0; j < n; ++j)
        d[j] = screen_pixel(s[j], d[j], level);
}

void bilinear_row(uint32_t* d, const uint32_t* r0, const uint32_t* r1, uint64_t ex, int32_t c0, int32_t c1,
                  uint32_t fy)
{
    // Positions have 12 fraction bits, and starting from c0 * ex makes a span drawn in pieces
    // sample the same places as one drawn whole. d points at the pixel of column c0, not at the
    // start of the row.
    uint64_t x = (uint64_t)c0 * ex;
    for (int32_t c = c0; c < c1; ++c, x += ex) {
        // The top four fraction bits give the weight in sixteenths. With ex = 6144 (a step of
        // 1.5), column 1 has xi = 1 and fx = 8, halfway between source pixels 1 and 2.
        uint32_t fx = (uint32_t)(x >> 8) & 15;
        uint64_t xi = x >> 12;
        // The four weights add up to 256, so a channel cannot pass 255 after the shift and spill
        // into its neighbour; fy must be within 0..16.
        uint32_t w00 = (16 - fx) * (16 - fy), w10 = fx * (16 - fy), w01 = (16 - fx) * fy, w11 = fx * fy;
        // Both rows are read at xi + 1 even when fx is 0, so the caller must keep one more
        // readable pixel after the last position.
        uint32_t p00 = r0[xi], p10 = r0[xi + 1], p01 = r1[xi], p11 = r1[xi + 1];
        uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
            uint32_t v = (((p00 >> sh) & 255) * w00 + ((p10 >> sh) & 255) * w10 + ((p01 >> sh) & 255) * w01 +
                          ((p11 >> sh) & 255) * w11) >> 8;
            out |= v << sh;
        }
        d[c - c0] = out;
    }
}

// --- mask ---

// The mask of a masked blend: the image source id + P10, read at the mask origin + source position.
struct Mask {
    const G2D_IMAGE_RECORD* img;
    int32_t ox, oy;
    bool on(int32_t sx, int32_t sy) const
    {
        // 64-bit sums, so a large mask origin cannot wrap back into the picture. A position
        // outside the mask counts as off, and inside it the low (blue) byte decides: nonzero
        // draws.
        int64_t x = (int64_t)sx + ox, y = (int64_t)sy + oy;
        return x >= 0 && y >= 0 && x < img->width && y < img->height &&
               (*g2d_px(img, (int32_t)x, (int32_t)y) & 255) != 0;
    }
};

// Runs a masked blend: pixel(sp, dp) -> new dp for each drawn pixel, then resets the mask origin.
template <class F>
void masked(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM& p, F pixel)
{
    // With no mask image under that id, nothing is drawn, but the origin is still reset below.
    const G2D_IMAGE_RECORD* m = g2d_find_image(g, g2d_id_add(src->id, p.p10));
    if (m && m->pixels) {
        // p is the fitted rectangle, so when the left or top is cut off, the mask position moves
        // along with the source position.
        Mask mask{m, g->mask_x, g->mask_y};
        for (int32_t i = 0; i < p.h; ++i) {
            uint32_t* d = g2d_px(dst, p.dx, p.dy + i);
            const uint32_t* s = g2d_px(src, p.sx, p.sy + i);
            for (int32_t j = 0; j < p.w; ++j)
                if (mask.on(p.sx + j, p.sy + i))
                    d[j] = pixel(s[j], d[j]);
        }
    }
    // The origin serves one draw; a caller sets it again before each masked blend.
    g2d_set_mask_offset(g, 0, 0, 0);
}

}  // namespace

// The order must follow the members of G2D_KERNELS. multiply_row and screen_row have the same
// signature, so swapping them would still compile.
const G2D_KERNELS g2d_kernels_scalar = {blend_row, blend_level_row, blend_add_row, multiply_row, screen_row, bilinear_row};

namespace {

const G2D_KERNELS* row_kernels(const G2D_IMAGE_RECORD* dst, const G2D_IMAGE_RECORD* src)
{
    // Compares the records themselves: one image drawn onto itself gets the scalar rows.
    return dst == src ? &g2d_kernels_scalar : g2d_kernels();
}

}  // namespace

// --- copy and fill ---

G2D_OP_DECL(g2d_op_copy)
{
    if (!dst || !src)
        return;
    // The parameter block is const and shared with the caller, so the fitted rectangle goes into a
    // copy.
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // When the rectangle spans the full width of both pictures its rows are contiguous, so one
    // block copy does it. The same image is excluded because memcpy does not allow overlap.
    if (dst->width == q.w && src->width == q.w && dst != src) {
        std::memcpy(g2d_px(dst, q.dx, q.dy), g2d_px(src, q.sx, q.sy), (size_t)q.w * q.h * 4);
        return;
    }
    // Rows of the same image may overlap: copy in the order that reads each row before it is written.
    bool up = dst == src && q.dy > q.sy;
    // Moving rows 0..9 down to 2..11 from the top would overwrite row 2 before it was read, so
    // that case runs from the bottom.
    for (int32_t k = 0; k < q.h; ++k) {
        int32_t i = up ? q.h - 1 - k : k;
        // memmove, because a sideways move within one row overlaps too.
        std::memmove(g2d_px(dst, q.dx, q.dy + i), g2d_px(src, q.sx, q.sy + i), (size_t)q.w * 4);
    }
}

G2D_OP_DECL(g2d_op_fill_rect)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, nullptr, &q))
        return;
    // P7, P8, P9 are R, G, B and P10 is alpha. Each is cut to its low byte, not limited: 256
    // becomes 0.
    uint32_t v = px_make((uint32_t)q.p9 & 255, (uint32_t)q.p8 & 255, (uint32_t)q.p7 & 255, (uint32_t)q.p10 & 255);
    if (dst->width == q.w) {
        std::fill_n(g2d_px(dst, q.dx, q.dy), (size_t)q.w * q.h, v);
        return;
    }
    for (int32_t i = 0; i < q.h; ++i)
        std::fill_n(g2d_px(dst, q.dx, q.dy + i), q.w, v);
}

G2D_OP_DECL(g2d_op_frame)
{
    // The picture goes down first and the four bars are painted over it; they overlap at the
    // corners, in the same colour.
    g2d_sub_draw(g, dst, src, p->dx, p->dy, p->sx, p->sy, p->w, p->h, G2D_KIND_COPY);
    // The thickness is at most half the shorter side: a 100 x 60 frame allows 30, and P10 = 8
    // gives 8, with the bottom bar at dy + 52.
    int32_t b = (p->w < p->h ? p->w : p->h) >> 1;
    if (p->p10 < b)
        b = p->p10;
    int32_t r = p->p7, gr = p->p8, bl = p->p9;
    // Summed in 64 bits and then limited, so a rectangle near the end of the integer range does
    // not wrap to the other side.
    int32_t bottom = g2d_sat32((int64_t)p->dy + p->h - b), right = g2d_sat32((int64_t)p->dx + p->w - b);
    g2d_sub_draw(g, dst, src, p->dx, p->dy, 0, 0, p->w, b, G2D_KIND_FILL_RECT, r, gr, bl, 0);
    g2d_sub_draw(g, dst, src, p->dx, bottom, 0, 0, p->w, b, G2D_KIND_FILL_RECT, r, gr, bl, 0);
    g2d_sub_draw(g, dst, src, p->dx, p->dy, 0, 0, b, p->h, G2D_KIND_FILL_RECT, r, gr, bl, 0);
    g2d_sub_draw(g, dst, src, right, p->dy, 0, 0, b, p->h, G2D_KIND_FILL_RECT, r, gr, bl, 0);
}

// --- level blends ---

G2D_OP_DECL(g2d_op_blend_level)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // P7-P9 become blend table rows for R, G and B; a nonzero P10 asks for blended alpha instead
    // of cleared.
    const int32_t pr = g2d_row(q.p7), pg = g2d_row(q.p8), pb = g2d_row(q.p9), alpha = q.p10 != 0;
    const G2D_KERNELS* k = row_kernels(dst, src);
    rows(dst, src, q, [&](uint32_t* d, const uint32_t* s, int32_t n) { k->blend_level(d, s, n, pr, pg, pb, alpha); });
}

G2D_OP_DECL(g2d_op_tint)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, nullptr, &q))
        return;
    // Limited to 0..255, unlike the fill, because the difference from a destination channel
    // indexes the blend table.
    uint32_t r = (uint32_t)clamp_i(q.p7, 0, 255), gr = (uint32_t)clamp_i(q.p8, 0, 255),
             b = (uint32_t)clamp_i(q.p9, 0, 255);
    // The level is the share of the picture that remains: 0 paints the flat colour, 256 keeps the
    // picture's colours. Alpha is cleared either way.
    int32_t level = g2d_row(q.p10);
    for (int32_t i = 0; i < q.h; ++i) {
        uint32_t* d = g2d_px(dst, q.dx, q.dy + i);
        for (int32_t j = 0; j < q.w; ++j) {
            uint32_t dp = d[j];
            d[j] = px_make(toward(b, level, px_b(dp)), toward(gr, level, px_g(dp)), toward(r, level, px_r(dp)), 0);
        }
    }
}

G2D_OP_DECL(g2d_op_average)
{
    G2D_DRAW_PARAM q = *p;
    if ((q.p7 != 0 && q.p7 != 1) || !g2d_fit(dst, src, &q))
        return;
    // P7 = 1 weighs the destination three to one, as a half plus a quarter. The masks drop the
    // bits that each shift pushes into the byte below, and clear alpha. Each term is truncated
    // before the sum, so two channels of 255 average to 254, or 253 in the three-to-one form.
    bool three_to_one = q.p7 == 1;
    rows(dst, src, q, [&](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            uint32_t sp = s[j], dp = d[j];
            d[j] = three_to_one ? ((dp >> 2) & 0x3F3F3F) + ((sp >> 2) & 0x3F3F3F) + ((dp >> 1) & 0x7F7F7F)
                                : ((sp >> 1) & 0x7F7F7F) + ((dp >> 1) & 0x7F7F7F);
        }
    });
}

G2D_OP_DECL(g2d_op_add_level)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // Strengths are fixed point with 256 as one, so 256 adds the source unchanged and 128 adds
    // half of it.
    uint32_t kr = (uint32_t)(g2d_strength(q.p7) + 256), kg = (uint32_t)(g2d_strength(q.p8) + 256),
             kb = (uint32_t)(g2d_strength(q.p9) + 256);
    rows(dst, src, q, [&](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            uint32_t sp = s[j], dp = d[j];
            d[j] = px_make(g2d_sat((int32_t)((kb * px_b(sp)) >> 8) + (int32_t)px_b(dp)),
                           g2d_sat((int32_t)((kg * px_g(sp)) >> 8) + (int32_t)px_g(dp)),
                           g2d_sat((int32_t)((kr * px_r(sp)) >> 8) + (int32_t)px_r(dp)), px_a(dp));
        }
    });
}

G2D_OP_DECL(g2d_op_sub_level)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    int32_t kr = g2d_strength(q.p7) + 256, kg = g2d_strength(q.p8) + 256, kb = g2d_strength(q.p9) + 256;
    // Stops at black: k = 128 takes 100 off for a source of 200, so a destination of 60 becomes 0.
    auto ch = [](int32_t k, uint32_t sc, uint32_t dc) { return (uint32_t)std::max(0, (int32_t)dc - ((k * (int32_t)sc) >> 8)); };
    rows(dst, src, q, [&](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            uint32_t sp = s[j], dp = d[j];
            d[j] = px_make(ch(kb, px_b(sp), px_b(dp)), ch(kg, px_g(sp), px_g(dp)), ch(kr, px_r(sp), px_r(dp)), 0);
        }
    });
}

// --- packed add and subtract ---

G2D_OP_DECL(g2d_op_add)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    rows(dst, src, q, [](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            uint32_t dp = d[j], sp = s[j];
            // k marks the B, G and R bytes whose sum passes 255, by the bit just above each.
            // Clearing the low bit of each byte in the XOR stops one byte's carry from rippling
            // through the next.
            uint32_t k = (((dp & sp) << 1) + ((dp ^ sp) & 0xFEFEFEu)) & 0x1010100u;
            // Subtracting k takes back the carries that crossed into the next byte, and k - (k >>
            // 8) turns each mark into 0xFF for the byte that overflowed. Blue 200 + 100 leaves
            // 0x2C, then ORs to 0xFF. Alpha bytes add modulo 256.
            d[j] = (dp + sp - k) | (k - (k >> 8));
        }
    });
}

G2D_OP_DECL(g2d_op_sub)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    rows(dst, src, q, [](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            uint32_t dp = d[j], sp = s[j];
            // ~dp + sp carries out of a byte exactly when the source is larger: 50 - 60 gives 205
            // + 60 = 265, a borrow, while equal values give 255 and none.
            uint32_t k = (((~dp & sp) << 1) + ((~dp ^ sp) & 0xFEFEFEu)) & 0x1010100u;
            // Adding k pays back the borrows taken from the next byte, and the inverted mask sets
            // the bytes that went below zero to 0. Alpha bytes subtract modulo 256.
            d[j] = (dp - sp + k) & ~(k - (k >> 8));
        }
    });
}

// --- alpha blends ---

namespace {

// The maskable blends (kinds 40, 41, 42, 56, 57): with P10 the mask decides per pixel (pixel(sp, dp) gives
// the new D) and the mask origin is reset afterwards; without it whole rows go to row(d, s, n).
template <class Pixel, class Row>
void maskable(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM* p, Pixel pixel, Row row)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q)) {
        // A draw that falls wholly outside must still use up the mask origin, or the next masked
        // blend would start from it.
        if (q.p10)
            g2d_set_mask_offset(g, 0, 0, 0);
        return;
    }
    if (q.p10)
        masked(g, dst, src, q, pixel);
    else
        rows(dst, src, q, row);
}

inline int32_t alpha_mode(int32_t p8) { return p8 == 0 ? 0 : (p8 == 1 ? 1 : 2); }

}  // namespace

G2D_OP_DECL(g2d_op_blend)
{
    // Read from p, not from the fitted copy, as the clipping concerns the rectangle alone.
    const int32_t level = g2d_level(p->p7), amode = alpha_mode(p->p8);
    const G2D_KERNELS* k = row_kernels(dst, src);
    maskable(
        g, dst, src, p,
        [level](uint32_t sp, uint32_t dp) {
            // Runs the scalar row on one local pixel so both paths share the arithmetic. Alpha
            // mode 1 is fixed here: under a mask P8 has no effect and the destination alpha stays.
            blend_row(&dp, &sp, 1, level, 1);
            return dp;
        },
        [&](uint32_t* d, const uint32_t* s, int32_t n) { k->blend(d, s, n, level, amode); });
}

G2D_OP_DECL(g2d_op_blend_inverse)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    const int32_t level = g2d_level(q.p7), amode = alpha_mode(q.p8);
    rows(dst, src, q, [&](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            // Flips the colour bits and leaves alpha alone, so the negative is blended with the
            // source's own coverage.
            uint32_t inv = s[j] ^ 0xFFFFFFu;
            blend_row(d + j, &inv, 1, level, amode);
        }
    });
}

G2D_OP_DECL(g2d_op_blend_add)
{
    const int32_t kr = g2d_strength(p->p7) + 256, kg = g2d_strength(p->p8) + 256, kb = g2d_strength(p->p9) + 256;
    const G2D_KERNELS* k = row_kernels(dst, src);
    maskable(
        g, dst, src, p,
        [=](uint32_t sp, uint32_t dp) {
            blend_add_row(&dp, &sp, 1, kr, kg, kb);
            return dp;
        },
        [&](uint32_t* d, const uint32_t* s, int32_t n) { k->blend_add(d, s, n, kr, kg, kb); });
}

G2D_OP_DECL(g2d_op_blend_sub)
{
    const int32_t kr = g2d_strength(p->p7) + 256, kg = g2d_strength(p->p8) + 256, kb = g2d_strength(p->p9) + 256;
    auto ch = [](int32_t k, uint32_t a, uint32_t sc, uint32_t dc) {
        // Alpha scales the strength before the colour: k = 256 and alpha 128 give 128, a source of
        // 200 takes off 100, and a destination of 150 becomes 50.
        int32_t e = (k * (int32_t)a) >> 8;
        return (uint32_t)std::max(0, (int32_t)dc - ((e * (int32_t)sc) >> 8));
    };
    auto pixel = [=](uint32_t sp, uint32_t dp, uint32_t alpha) {
        uint32_t a = px_a(sp);
        return px_make(ch(kb, a, px_b(sp), px_b(dp)), ch(kg, a, px_g(sp), px_g(dp)), ch(kr, a, px_r(sp), px_r(dp)),
                       alpha);
    };
    // D.A is kept under the mask and cleared without it.
    maskable(
        g, dst, src, p, [=](uint32_t sp, uint32_t dp) { return pixel(sp, dp, px_a(dp)); },
        [&](uint32_t* d, const uint32_t* s, int32_t n) {
            for (int32_t j = 0; j < n; ++j)
                d[j] = pixel(s[j], d[j], 0);
        });
}

G2D_OP_DECL(g2d_op_blend_multiply)
{
    // P7 shifts the source alpha. The masked path uses the scalar pixel function, and whole rows
    // go through the chosen kernel.
    const int32_t level = g2d_level(p->p7);
    const G2D_KERNELS* k = row_kernels(dst, src);
    maskable(
        g, dst, src, p, [level](uint32_t sp, uint32_t dp) { return multiply_pixel(sp, dp, level); },
        [&](uint32_t* d, const uint32_t* s, int32_t n) { k->blend_multiply(d, s, n, level); });
}

G2D_OP_DECL(g2d_op_blend_screen)
{
    const int32_t level = g2d_level(p->p7);
    const G2D_KERNELS* k = row_kernels(dst, src);
    maskable(
        g, dst, src, p, [level](uint32_t sp, uint32_t dp) { return screen_pixel(sp, dp, level); },
        [&](uint32_t* d, const uint32_t* s, int32_t n) { k->blend_screen(d, s, n, level); });
}

G2D_OP_DECL(g2d_op_alpha_level_copy)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // The level moves the cut-off: a pixel is copied whole, alpha included, when alpha + level is
    // above 0. Level 0 skips alpha 0, and -100 copies from alpha 101 up.
    int32_t level = g2d_level(q.p7);
    rows(dst, src, q, [&](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t j = 0; j < n; ++j)
            if (g2d_clamp((int32_t)px_a(s[j]) + level) != 0)
                d[j] = s[j];
    });
}

// --- channel utilities ---

G2D_OP_DECL(g2d_op_convert_depth)
{
    // Converts the whole source from its first pixel; the count is limited to what the destination holds.
    int64_t n = (int64_t)src->width * src->height;
    // Capacity in 32-bit pixels. P8 is the source depth and P7 the target depth; a pair not
    // handled below leaves the destination unchanged.
    int64_t dcap = (int64_t)dst->width * dst->height;
    const uint8_t* sb = (const uint8_t*)src->pixels;
    uint8_t* db = (uint8_t*)dst->pixels;
    if (p->p8 == 16 && p->p7 == 32) {
        n = std::min(n, dcap);
        const uint16_t* sv = (const uint16_t*)src->pixels;
        for (int64_t i = 0; i < n; ++i) {
            uint32_t v = sv[i];
            // Five bits per channel, shifted up without filling the low bits, so the brightest
            // value 31 becomes 248.
            dst->pixels[i] = px_make((v & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, ((v >> 10) & 0x1F) << 3, 0);
        }
    } else if (p->p8 == 24 && p->p7 == 32) {
        n = std::min(n, dcap);
        // Three bytes go into each four-byte pixel, so the destination's alpha bytes keep their
        // old values.
        for (int64_t i = 0; i < n; ++i)
            std::memcpy(db + i * 4, sb + i * 3, 3);
    } else if (p->p8 == 32 && p->p7 == 24) {
        // Packed pixels take three bytes: room for 6 pixels of 32 bits is 24 bytes, which holds 8
        // of them.
        n = std::min(n, dcap * 4 / 3);
        for (int64_t i = 0; i < n; ++i)
            std::memcpy(db + i * 3, sb + i * 4, 3);
    }
}

G2D_OP_DECL(g2d_op_channel_copy)
{
    G2D_DRAW_PARAM q = *p;
    if (q.p7 < 0 || q.p7 > 3 || !g2d_fit(dst, src, &q))
        return;
    int32_t mode = q.p7;
    rows(dst, src, q, [mode](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            uint32_t sp = s[j], dp = d[j];
            switch (mode) {
            case 0: d[j] = (dp & 0xFF000000u) | (sp & 0xFFFFFFu); break;
            // The source's blue channel becomes alpha, so a grey picture can serve as an alpha
            // plane.
            case 1: d[j] = (dp & 0xFFFFFFu) | (px_b(sp) << 24); break;
            // The multiplication repeats the alpha byte in B, G and R: 0x80 becomes 0x808080.
            case 2: d[j] = (dp & 0xFF000000u) | (px_a(sp) * 0x010101u); break;
            default: d[j] = (dp & 0xFFFFFFu) | (sp & 0xFF000000u); break;
            }
        }
    });
}

G2D_OP_DECL(g2d_op_colour_key)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // The parts are added unmasked, so they must be 0..255; a larger one runs into the byte above.
    // The match is exact, with no tolerance.
    uint32_t key = ((uint32_t)q.p7 << 16) + ((uint32_t)q.p8 << 8) + (uint32_t)q.p9;
    bool keep_alpha = q.p10 != 0;
    rows(dst, src, q, [&](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            uint32_t sp = s[j];
            if ((sp & 0xFFFFFFu) == key)
                continue;
            d[j] = keep_alpha ? (d[j] & 0xFF000000u) | (sp & 0xFFFFFFu) : sp;
        }
    });
}

G2D_OP_DECL(g2d_op_threshold)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // Compared as unsigned, so a negative P7 becomes a huge limit and the whole rectangle turns
    // black.
    uint32_t limit = (uint32_t)q.p7;
    rows(dst, src, q, [limit](uint32_t* d, const uint32_t* s, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            uint32_t sp = s[j], r = px_r(sp), gr = px_g(sp), b = px_b(sp);
            uint32_t lo = std::min({r, gr, b}), hi = std::max({r, gr, b});
            // Lightness in percent, from the smallest and largest channel: pure red gives 255 *
            // 100 / 510 = 50, which is white for limits up to 49. A limit of 100 leaves nothing
            // white.
            uint32_t l = (lo + hi) * 100 / 510;
            d[j] = limit < l ? 0x00FFFFFFu : 0;
        }
    });
}

// --- composed transitions ---

G2D_OP_DECL(g2d_op_composite)
{
    G2D_IMAGE_RECORD* first = g2d_find_image(g, g2d_id_add(src->id, 1));
    G2D_IMAGE_RECORD* second = g2d_find_image(g, g2d_id_add(src->id, 2));
    if (!first || !second || !first->pixels || !second->pixels)
        return;
    // The cross-fade is built in S itself from (0, 0): limit it to what all three pictures hold.
    int32_t w = std::min({p->w, src->width, first->width, second->width});
    // The area is measured from (0, 0) in each picture; P's source position is not used.
    int32_t h = std::min({p->h, src->height, first->height, second->height});
    if (w < 1 || h < 1)
        return;
    // The share of the first picture that remains. P7 = 0 needs 256, since a weight of 255 would
    // already darken 200 over 0 to 199; P7 = 255 gives 0, the second picture alone.
    int32_t r = p->p7 == 0 ? 256 : 255 - clamp_i(p->p7, 0, 255);
    // The order matters: the first picture overwrites S, then the second is blended onto it. The
    // last argument of the blend keeps a mixed alpha, which the final draw uses as coverage.
    g2d_sub_draw(g, src, first, 0, 0, 0, 0, w, h, G2D_KIND_COPY);
    g2d_sub_draw(g, src, second, 0, 0, 0, 0, w, h, G2D_KIND_BLEND_LEVEL, r, r, r, 1);
    int32_t dx = p->dx, dy = p->dy, sx = 0, sy = 0;
    // Clipping comes after the fade is built, so the shifted source position points at finished
    // pixels. A nonzero result means nothing is left to draw.
    if (rect_clip_blit(&g->clip, &dx, &dy, &sx, &sy, &w, &h))
        return;
    g2d_sub_draw(g, dst, src, dx, dy, sx, sy, w, h, G2D_KIND_BLEND, 0, 0, 0, 0);
}

G2D_OP_DECL(g2d_op_interlace)
{
    G2D_IMAGE_RECORD* second = g2d_find_image(g, p->p7);
    if (!second || !second->pixels)
        return;
    // Lines are copied between equal positions with the destination's size, so all three pictures
    // must match exactly.
    if (dst->width != src->width || dst->width != second->width || dst->height != src->height ||
        dst->height != second->height)
        return;
    // The whole of D is rewritten line by line; lines of the band outside the picture do not exist.
    bool by_rows = p->p8 == 0;
    // The band is taken from the source position and size; lines outside it come from S.
    int32_t start = by_rows ? p->sy : p->sx;
    int64_t len = by_rows ? p->h : p->w;
    int32_t lines = by_rows ? dst->height : dst->width;
    int32_t progress = p->p9;
    for (int32_t y = 0; y < lines; ++y) {
        const G2D_IMAGE_RECORD* from = src;
        int64_t m = (int64_t)y - start;
        if (m >= 0 && m < len) {
            int64_t k = len - m;
            bool from_s = (k & 1) ? (m >> 1) < progress : (k >> 1) < progress;
            if (!from_s)
                from = second;
        }
        if (by_rows) {
            // A line that already belongs to the destination is skipped, as memcpy must not copy
            // memory onto itself.
            if (from != dst)
                std::memcpy(g2d_px(dst, 0, y), g2d_px(from, 0, y), (size_t)dst->width * 4);
        } else if (from != dst) {
            // Here y is a column, whose pixels lie a full row apart, so they are copied one by
            // one.
            for (int32_t r = 0; r < dst->height; ++r)
                *g2d_px(dst, y, r) = *g2d_px(from, y, r);
        }
    }
}
