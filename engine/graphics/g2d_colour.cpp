// Colour operations (gamma, contrast, levels, grey, tinted grey, HSL shift, inversion, noise, posterise,
// tone curves, red key), the 3 x 3 filters and the HSL conversions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/random.h"
#include "engine/graphics/g2d_ops.h"

namespace {

// Applies per-pixel colour changes and neighbourhood filters from a source rectangle to a
// destination rectangle. Each operation works on a local copy of its parameters, stops if g2d_fit
// refuses the rectangles, clamps or checks its settings, and then passes a lambda to the shared
// pixel loop or runs its own loop when it needs neighbours. Lookup tables for gamma, noise,
// posterise and tone curves live in the CG2D object and are reused between calls, so their "not
// built" markers and cached parameters must stay in step with their contents. Alpha handling
// differs: some operations clear it, others carry over the source or destination byte.
inline int32_t T(int32_t r, int32_t d) { return g2d_t(r, d); }
// The difference is taken as signed, so x may be darker than b. r is the weight of x: callers pass
// 255 - alpha with the destination as x, or the source's share in the noise operation.
inline uint32_t toward(uint32_t b, int32_t r, uint32_t x) { return uint32_t((int32_t)b + T(r, (int32_t)x - (int32_t)b)); }
// Clamps before narrowing, so 300 gives 255 and -5 gives 0 where a plain cast would wrap.
inline uint32_t lim8(int64_t v) { return (uint32_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Runs f(source, destination) for each pixel of a rectangle that g2d_fit has already accepted;
// there are no bounds checks here. Both pixels are read before d[j] is written, so working in
// place is fine when the source and destination positions coincide.
template <class F>
void each(G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM& q, F f)
{
    for (int32_t i = 0; i < q.h; ++i) {
        uint32_t* d = g2d_px(dst, q.dx, q.dy + i);
        const uint32_t* s = g2d_px(src, q.sx, q.sy + i);
        for (int32_t j = 0; j < q.w; ++j)
            d[j] = f(s[j], d[j]);
    }
}

// The alpha byte of kinds 23 and 37 by alpha mode (0 clear, 1 keep D, 2 D | S).
inline uint32_t mode_alpha(int32_t mode, uint32_t sp, uint32_t dp)
{
    return mode == 0 ? 0 : (mode == 1 ? px_a(dp) : px_a(dp) | px_a(sp));
}

// Kinds 23 and 37: colour c written directly (P11 not given) or blended by the source alpha + P11 - 255.
inline uint32_t put_colour(uint32_t c, uint32_t sp, uint32_t dp, int32_t mode, int32_t p11)
{
    uint32_t a = mode_alpha(mode, sp, dp);
    // Without P11 the source alpha plays no part in the colour; it can still reach the result
    // through mode 2.
    if (p11 == G2D_P_NONE)
        return (c & 0xFFFFFFu) | (a << 24);
    // P11 = 255 leaves the source alpha as it is; source alpha 200 with P11 = 155 gives al = 100
    // and r = 155. Limiting P11 to +-510 keeps the sum from overflowing and loses nothing, since
    // those ends already force al to 255 or 0 for any source alpha.
    int32_t al = clamp_i((int32_t)px_a(sp) + clamp_i(p11, -510, 510) - 255, 0, 255);
    int32_t r = 255 - al;
    return px_make(toward(px_b(c), r, px_b(dp)), toward(px_g(c), r, px_g(dp)), toward(px_r(c), r, px_r(dp)), a);
}

void build_gamma(CG2D* g)
{
    // Row k serves parameter k - 100, and the exponent halves for every +100. Parameter 100 gives
    // exponent 0.5, so 64 becomes 127; parameter -100 gives exponent 2, so 128 becomes 64.
    for (int k = 0; k <= 200; ++k) {
        float e = powf(0.5f, float(k - 100) / 100.0f);
        for (int v = 0; v < 256; ++v)
            g->gamma[k][v] = (uint8_t)std::min(255.0f, powf(float(v) / 255.0f, e) * 255.0f);
    }
}

void build_gamma_blend(CG2D* g)
{
    // Here the parameter is a percentage and the exponent its inverse: 200 gives 0.5 and
    // brightens, 50 gives 2 and darkens. Starting at 1 avoids a division by zero, hence the k - 1
    // row index.
    for (int k = 1; k <= 1000; ++k) {
        float e = 100.0f / float(k);
        for (int v = 0; v < 256; ++v)
            g->gamma_blend[k - 1][v] = (uint8_t)std::min(255.0f, powf(float(v) / 255.0f, e) * 255.0f);
    }
}

// Weighted 3 x 3 sum of one colour byte (shift sh) around s, rows `pitch` apart.
inline int64_t sum3x3(const uint32_t* s, int64_t pitch, const int32_t* k, int sh)
{
    // Reads one pixel beyond s on every side, so the caller must keep s off the border. The sum
    // needs 64 bits: edge weights may reach 2^30, and nine of them times 255 far exceed 32 bits.
    int64_t t = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t += (int64_t)k[r * 3 + c] * ((s[(r - 1) * pitch + (c - 1)] >> sh) & 255);
    return t;
}

// Fixed-point weights, 4096 being 1.0. Rows 0 to 3 hold a pair of gradient kernels for two
// directions; rows 4 to 6 are single Laplacian-type kernels whose empty partner adds nothing. The
// weights of each kernel sum to zero, so a flat area comes out black.
const int32_t k_edge[7][2][9] = {
    {{0, 0, 0, 0, 4096, -4096, 0, 0, 0}, {0, 0, 0, 0, 4096, 0, 0, -4096, 0}},
    {{0, 0, 0, 0, 4096, 0, 0, 0, -4096}, {0, 0, 0, 0, 0, 4096, 0, -4096, 0}},
    {{-4096, 0, 4096, -4096, 0, 4096, -4096, 0, 4096}, {-4096, -4096, -4096, 0, 0, 0, 4096, 4096, 4096}},
    {{-4096, 0, 4096, -8192, 0, 8192, -4096, 0, 4096}, {-4096, -8192, -4096, 0, 0, 0, 4096, 8192, 4096}},
    {{0, 4096, 0, 4096, -16384, 4096, 0, 4096, 0}, {}},
    {{4096, 4096, 4096, 4096, -32768, 4096, 4096, 4096, 4096}, {}},
    {{-4096, 8192, -4096, 8192, -16384, 8192, -4096, 8192, -4096}, {}},
};

// Same 4096 scale, but the nine weights sum to 4027, so a flat area of 255 comes out as 250.
const int32_t k_blur[9] = {303, 499, 303, 499, 819, 499, 303, 499, 303};

}  // namespace

// --- colour mappings ---

G2D_OP_DECL(g2d_op_gamma)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // 255 in the first entry means the table is not built yet. Building stores 0 there, because
    // level 0 maps to 0 under any positive exponent, so the work is done once.
    if (g->gamma[0][0] == 255)
        build_gamma(g);
    const uint8_t* tr = g->gamma[clamp_i(q.p7, -100, 100) + 100];
    const uint8_t* tg = g->gamma[clamp_i(q.p8, -100, 100) + 100];
    const uint8_t* tb = g->gamma[clamp_i(q.p9, -100, 100) + 100];
    each(dst, src, q, [&](uint32_t sp, uint32_t) { return px_make(tb[px_b(sp)], tg[px_g(sp)], tr[px_r(sp)], 0); });
}

G2D_OP_DECL(g2d_op_gamma_blend)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // Same marker as the plain gamma table: building replaces the 255 with 0.
    if (g->gamma_blend[0][0] == 255)
        build_gamma_blend(g);
    const uint8_t* tr = g->gamma_blend[clamp_i(q.p7, 1, 1000) - 1];
    const uint8_t* tg = g->gamma_blend[clamp_i(q.p8, 1, 1000) - 1];
    const uint8_t* tb = g->gamma_blend[clamp_i(q.p9, 1, 1000) - 1];
    each(dst, src, q, [&](uint32_t sp, uint32_t dp) {
        // The corrected colour is mixed over the destination by source alpha, and the destination
        // keeps its own alpha.
        int32_t r = 255 - (int32_t)px_a(sp);
        return px_make(toward(tb[px_b(sp)], r, px_b(dp)), toward(tg[px_g(sp)], r, px_g(dp)),
                       toward(tr[px_r(sp)], r, px_r(dp)), px_a(dp));
    });
}

G2D_OP_DECL(g2d_op_contrast)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // Taking the minimum keeps hi - lo + 1 at 1 or more, so the division below is valid even when
    // P7 exceeds P8; every level then ends at P8.
    int64_t lo = std::min(q.p7, q.p8), hi = q.p8;
    // Gain in 1/256 steps around the midpoint 128. Limits 0 and 255 give 256, which changes
    // nothing; limits 64 and 191 give 512, so 100 becomes 72, while 90 would become 52 and is
    // raised to 64.
    int64_t c = 65536 / (hi - lo + 1);
    auto ch = [&](uint32_t v) { return lim8(std::clamp(((c * ((int64_t)v - 128)) >> 8) + 128, lo, hi)); };
    each(dst, src, q, [&](uint32_t sp, uint32_t) { return px_make(ch(px_b(sp)), ch(px_g(sp)), ch(px_r(sp)), 0); });
}

G2D_OP_DECL(g2d_op_median_level)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // First pass: a brightness histogram of the source rectangle. The weights add up to 256, so
    // the index after the shift cannot exceed 255. It must be complete before the second pass
    // writes, as dst may be the same image.
    int64_t hist[256] = {};
    for (int32_t i = 0; i < q.h; ++i) {
        const uint32_t* s = g2d_px(src, q.sx, q.sy + i);
        for (int32_t j = 0; j < q.w; ++j)
            ++hist[(77 * px_r(s[j]) + 150 * px_g(s[j]) + 29 * px_b(s[j])) >> 8];
    }
    int64_t half = (int64_t)q.w * q.h / 2, run = 0;
    int32_t j = 0;
    for (; j < 255; ++j) {
        run += hist[j];
        if (run > half)
            break;
    }
    // The loop stops short of bin 255, so its count is added here to keep run matching j for the
    // test below.
    if (j == 255)
        run += hist[255];
    int64_t m = (int64_t)j + q.p7;
    // If at least half of the median bin lies beyond the halfway count, the median is taken one
    // level lower.
    if (run - half >= hist[j] / 2)
        --m;
    // Keeps both divisors below at 1 or more: m - 1 and 255 - m.
    m = std::clamp<int64_t>(m, 2, 254);
    // 520192 is 127 * 4096. Levels 0 to m - 1 are stretched over 0 to 127 and levels m to 255 over
    // 128 to 255, so the median lands on mid-grey. With m = 128 both factors are 4096 and nothing
    // changes.
    int64_t lo = 520192 / (m - 1), hi = 520192 / (255 - m);
    auto ch = [&](uint32_t v) { return lim8((int64_t)v < m ? (lo * v) >> 12 : ((((int64_t)v - m) * hi) >> 12) + 128); };
    each(dst, src, q, [&](uint32_t sp, uint32_t) { return px_make(ch(px_b(sp)), ch(px_g(sp)), ch(px_r(sp)), px_a(sp)); });
}

G2D_OP_DECL(g2d_op_channel_offset)
{
    G2D_DRAW_PARAM q = *p;
    // Within one image the source is forced onto the destination position, so a pixel is never
    // read after an earlier step has overwritten it.
    if (dst == src) {
        q.sx = q.dx;
        q.sy = q.dy;
    }
    if (!g2d_fit(dst, src, &q))
        return;
    int32_t r = g2d_level(q.p7), gr = g2d_level(q.p8), b = g2d_level(q.p9), a = g2d_level(q.p10);
    each(dst, src, q, [&](uint32_t sp, uint32_t) {
        return px_make(g2d_clamp((int32_t)px_b(sp) + b), g2d_clamp((int32_t)px_g(sp) + gr),
                       g2d_clamp((int32_t)px_r(sp) + r), g2d_clamp((int32_t)px_a(sp) + a));
    });
}

G2D_OP_DECL(g2d_op_grayscale)
{
    G2D_DRAW_PARAM q = *p;
    int32_t mode = q.p7;
    if (mode < 0 || mode > 2 || !g2d_fit(dst, src, &q))
        return;
    each(dst, src, q, [&](uint32_t sp, uint32_t dp) {
        // The weights add up to 256, so white stays 255; the multiplication copies y into all
        // three colour bytes.
        uint32_t y = (77 * px_r(sp) + 151 * px_g(sp) + 28 * px_b(sp)) >> 8;
        return put_colour(y * 0x010101u, sp, dp, mode, q.p11);
    });
}

G2D_OP_DECL(g2d_op_colourise)
{
    G2D_DRAW_PARAM q = *p;
    int32_t mode = q.p10;
    if (mode < 0 || mode > 2 || !g2d_fit(dst, src, &q))
        return;
    uint32_t tr = (uint32_t)clamp_i(q.p7, 0, 255), tg = (uint32_t)clamp_i(q.p8, 0, 255),
             tb = (uint32_t)clamp_i(q.p9, 0, 255);
    each(dst, src, q, [&](uint32_t sp, uint32_t dp) {
        // The weights add up to 100, so w peaks at 25500 and white yields exactly the tint. A tint
        // byte of 200 on grey 128 gives 200 * 12800 / 25500 = 100.
        uint32_t w = 30 * px_r(sp) + 59 * px_g(sp) + 11 * px_b(sp);
        return put_colour(px_make(tb * w / 25500, tg * w / 25500, tr * w / 25500, 0), sp, dp, mode, q.p11);
    });
}

G2D_OP_DECL(g2d_op_hsl)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // Bounding the shifts keeps the additions below from overflowing.
    int32_t dh = clamp_i(q.p7, -1000, 1000), ds = clamp_i(q.p8, -1000, 1000), dl = clamp_i(q.p9, -1000, 1000);
    each(dst, src, q, [&](uint32_t sp, uint32_t) {
        uint16_t h, s, l;
        rgb_to_hsl(sp, &h, &s, &l);
        uint32_t out;
        // Hue is clamped, not wrapped: 350 shifted by 20 ends at 360, which is red. The conversion
        // works in whole degrees and percents, so even zero shifts can alter a colour slightly.
        // The result has alpha 0.
        hsl_to_rgb(clamp_i(h + dh, 0, 360), clamp_i(s + ds, 0, 100), clamp_i(l + dl, 0, 100), &out);
        return out;
    });
}

G2D_OP_DECL(g2d_op_invert)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // The XOR turns each colour byte v into 255 - v and leaves alpha alone.
    each(dst, src, q, [](uint32_t sp, uint32_t) { return sp ^ 0xFFFFFFu; });
}

G2D_OP_DECL(g2d_op_noise)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // An all-ones first entry marks the table as unbuilt; building sets it to 0.
    if (g->grey_noise[0] == 0xFFFFFFFFu)
        for (uint32_t v = 0; v < 256; ++v)
            g->grey_noise[v] = v * 0x010101u;
    // These are the source's shares per channel: all 0 gives pure noise, all 256 a plain copy,
    // anything else a mix.
    int32_t pr = g2d_row(q.p7), pg = g2d_row(q.p8), pb = g2d_row(q.p9);
    if (pr == 0 && pg == 0 && pb == 0) {
        each(dst, src, q, [g](uint32_t, uint32_t) { return g->grey_noise[rnd_next() & 255]; });
    } else if (pr == 256 && pg == 256 && pb == 256) {
        g2d_sub_draw(g, dst, src, q.dx, q.dy, q.sx, q.sy, q.w, q.h, G2D_KIND_COPY);
    } else {
        each(dst, src, q, [&](uint32_t sp, uint32_t) {
            // One random level serves all three channels, so the noise itself is grey.
            uint32_t v = (uint32_t)rnd_next() & 255;
            return px_make(toward(v, pb, px_b(sp)), toward(v, pg, px_g(sp)), toward(v, pr, px_r(sp)), 0);
        });
    }
}

G2D_OP_DECL(g2d_op_posterize)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // At least 2 levels, because the output step divides by n - 1. The clamped value is also the
    // cache key, so out-of-range requests do not cause needless rebuilds.
    int32_t n = clamp_i(q.p7, 2, 256);
    if (n != g->posterize_levels) {
        float step = 256.0f / float(n);
        for (int32_t i = 0; i < n; ++i) {
            // With n = 4 the bands are 64 levels wide and map to 0, 85, 170 and 255.
            int32_t from = (int32_t)floorf(float(i) * step), to = std::min(256, (int32_t)floorf(float(i + 1) * step));
            uint8_t v = (uint8_t)(255.0f / float(n - 1) * float(i));
            for (int32_t b = from; b < to; ++b)
                g->posterize[b] = v;
        }
        g->posterize_levels = n;
    }
    const uint8_t* t = g->posterize;
    each(dst, src, q, [t](uint32_t sp, uint32_t) { return px_make(t[px_b(sp)], t[px_g(sp)], t[px_r(sp)], px_a(sp)); });
}

G2D_OP_DECL(g2d_op_tone_curve)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    int32_t* cached = g->tone_params;
    const int32_t params[4] = {q.p7, q.p8, q.p9, q.p10};
    if (std::memcmp(params, cached, sizeof params) != 0) {
        if (q.p7 == 0) {
            // Curves R, G, B from P8, P9, P10; each rebuilt when its parameter or the mode changed.
            for (int c = 0; c < 3; ++c) {
                // A curve may be kept only if the last build was also mode 0, since mode 1
                // overwrites all three tables.
                if (cached[0] == 0 && cached[c + 1] == params[c + 1])
                    continue;
                float k = float(params[c + 1]);
                // An exponential rise: larger k brightens more steeply. With k = 100, level 255
                // reaches about 161; with k = 0 the whole curve is 0.
                for (int v = 0; v < 256; ++v)
                    g->tone[c][v] = (uint8_t)g2d_f2b((1.0f - expf(-float(v) * k / 25500.0f)) * 255.0f);
            }
        } else if (q.p7 == 1) {
            for (int v = 0; v < 256; ++v) {
                // A quarter sine wave, 0 to 90 degrees, with the last factor converting degrees to
                // radians. Level 85 stands at 30 degrees and so comes out near half brightness.
                uint8_t t = (uint8_t)g2d_f2b(sinf(float(v) * 90.0f / 255.0f * 0.017453292f) * 255.0f);
                g->tone[0][v] = g->tone[1][v] = g->tone[2][v] = t;
            }
        }
        // Must follow the rebuild, which compares the new parameters with the old cached ones.
        std::memcpy(cached, params, sizeof params);
    }
    const uint8_t *tr = g->tone[0], *tg = g->tone[1], *tb = g->tone[2];
    each(dst, src, q, [&](uint32_t sp, uint32_t) { return px_make(tb[px_b(sp)], tg[px_g(sp)], tr[px_r(sp)], px_a(sp)); });
}

G2D_OP_DECL(g2d_op_red_key)
{
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    // Converts the percentage to a distance in colour space: 40 gives 51 and a squared limit of
    // 2602. The sign disappears in the square, and the clamp keeps r within 510 so the square fits
    // 32 bits. The + 1 lets exact red match even at 0.
    int32_t r = (int32_t)(float(clamp_i(q.p10, -400, 400)) * 127.5f / 100.0f);
    int32_t t = r * r + 1;
    float tf = float(t);
    each(dst, src, q, [&](uint32_t sp, uint32_t dp) {
        // Offsets from pure red (255, 0, 0), so d2 is the squared distance to it; pixels at or
        // beyond the limit are copied unchanged.
        int32_t b = (int32_t)px_b(sp), gr = (int32_t)px_g(sp), rr = (int32_t)px_r(sp) - 255;
        int32_t d2 = b * b + gr * gr + rr * rr;
        if (d2 >= t)
            return sp;
        // Near pure red the destination's own bytes are doubled and pushed (kept as the effect has it).
        float k = 1.0f - float(d2) / tf;
        uint32_t db = px_b(dp), dg = px_g(dp), dr = px_r(dp);
        uint32_t nb = (2 * db + (uint32_t)(int32_t)(float(255 - db) * k)) & 255;
        uint32_t ng = (2 * dg - (uint32_t)(int32_t)(float(dg) * k)) & 255;
        uint32_t nr = (2 * dr - (uint32_t)(int32_t)(float(dr) * k)) & 255;
        return px_make(nb, ng, nr, px_a(sp));
    });
}

// --- 3 x 3 filters ---

G2D_OP_DECL(g2d_op_edge_detect)
{
    G2D_DRAW_PARAM q = *p;
    // Size is tested after g2d_fit, on the rectangle it leaves; below 3 x 3 there is no inner
    // pixel to compute.
    if (q.p7 < 0 || q.p7 > 6 || !g2d_fit(dst, src, &q) || q.h < 3 || q.w < 3)
        return;
    int32_t k1[9], k2[9];
    for (int i = 0; i < 9; ++i) {
        // P8 scales the kernel, 1 being normal strength. The product is formed in 64 bits and
        // limited before it is stored in 32.
        k1[i] = (int32_t)std::clamp<int64_t>((int64_t)k_edge[q.p7][0][i] * q.p8, -(1 << 30), 1 << 30);
        k2[i] = (int32_t)std::clamp<int64_t>((int64_t)k_edge[q.p7][1][i] * q.p8, -(1 << 30), 1 << 30);
    }
    // The outermost ring is skipped and left as it was in dst, because its neighbours would lie
    // outside the rectangle.
    for (int32_t i = 1; i < q.h - 1; ++i) {
        uint32_t* d = g2d_px(dst, q.dx, q.dy + i);
        for (int32_t j = 1; j < q.w - 1; ++j) {
            const uint32_t* s = g2d_px(src, q.sx + j, q.sy + i);
            uint32_t out = px_a(*s) << 24;
            for (int sh = 0; sh < 24; sh += 8) {
                // Negative sums become 0 before the two responses are combined as a vector length:
                // 30 and 40 give 50.
                int64_t g1 = lim8(sum3x3(s, src->width, k1, sh) >> 12);
                int64_t g2 = lim8(sum3x3(s, src->width, k2, sh) >> 12);
                uint32_t m = (uint32_t)std::min(255.0f, sqrtf(float(g1 * g1 + g2 * g2)));
                out |= m << sh;
            }
            d[j] = out;
        }
    }
}

G2D_OP_DECL(g2d_op_blur3x3)
{
    G2D_DRAW_PARAM q = *p;
    if (q.p7 != 0 || !g2d_fit(dst, src, &q) || q.h < 3 || q.w < 3)
        return;
    // As in edge detection, the border ring of dst stays untouched; the blurred pixels get alpha
    // 0.
    for (int32_t i = 1; i < q.h - 1; ++i) {
        uint32_t* d = g2d_px(dst, q.dx, q.dy + i);
        for (int32_t j = 1; j < q.w - 1; ++j) {
            const uint32_t* s = g2d_px(src, q.sx + j, q.sy + i);
            d[j] = px_make(lim8(sum3x3(s, src->width, k_blur, 0) >> 12), lim8(sum3x3(s, src->width, k_blur, 8) >> 12),
                           lim8(sum3x3(s, src->width, k_blur, 16) >> 12), 0);
        }
    }
}

G2D_OP_DECL(g2d_op_smooth)
{
    G2D_DRAW_PARAM q = *p;
    // At least 2 x 2, so that every pixel has a neighbour and the divisions by n are valid.
    if (!g2d_fit(dst, src, &q) || q.w < 2 || q.h < 2)
        return;
    // P7 is the centre's weight in percent, and the neighbours share the rest. Above 100 their
    // share turns negative, which sharpens; at 0 the result is essentially the neighbours'
    // average.
    int32_t f = clamp_i(q.p7, -10000, 10000) * 4096 / 100, gw = 4096 - f;
    bool four = q.p8 != 0;
    for (int32_t i = 0; i < q.h; ++i) {
        uint32_t* d = g2d_px(dst, q.dx, q.dy + i);
        for (int32_t j = 0; j < q.w; ++j) {
            // Neighbours inside the rectangle: four (left, right, up, down) or all eight.
            int32_t nx[8], ny[8], n = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || (four && dx != 0 && dy != 0))
                        continue;
                    // Neighbours outside the rectangle are dropped, not replaced, so border pixels
                    // are filtered too, with a smaller n.
                    if (i + dy < 0 || i + dy >= q.h || j + dx < 0 || j + dx >= q.w)
                        continue;
                    nx[n] = j + dx;
                    ny[n] = i + dy;
                    ++n;
                }
            // The division remainder goes to the centre so the weights always total 4096 and flat
            // areas keep their level. At P7 = 50 with 3 neighbours, each gets 682 and the centre
            // 2048 + 2.
            int32_t centre = f + gw % n, each_w = gw / n;
            const uint32_t* s = g2d_px(src, q.sx + j, q.sy + i);
            uint32_t out = 0;
            for (int sh = 0; sh < 24; sh += 8) {
                int64_t t = (int64_t)centre * ((*s >> sh) & 255);
                for (int32_t k = 0; k < n; ++k)
                    t += (int64_t)each_w * ((*g2d_px(src, q.sx + nx[k], q.sy + ny[k]) >> sh) & 255);
                out |= lim8(t >> 12) << sh;
            }
            d[j] = out;
        }
    }
}

// --- HSL conversions ---

void rgb_to_hsl(uint32_t pixel, uint16_t* hue, uint16_t* saturation, uint16_t* lightness)
{
    float r = float(px_r(pixel)) / 255.0f, gr = float(px_g(pixel)) / 255.0f, b = float(px_b(pixel)) / 255.0f;
    float mx = std::max({r, gr, b}), mn = std::min({r, gr, b});
    float l = (mx + mn) / 2.0f;
    float h = 0.0f, s = 0.0f;
    // Greys skip this block, which would divide by zero, and keep hue and saturation 0.
    if (mx != mn) {
        float d = mx - mn;
        s = l <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
        // Hue is counted in sixths of the circle from the largest channel. On a tie the later test
        // wins, with the same hue: magenta gives -1 and then 5, both 300 degrees. Orange (255,
        // 128, 0) gives 30 degrees, saturation 100, lightness 50 after truncation.
        if (r == mx)
            h = (gr - b) / d;
        if (gr == mx)
            h = (b - r) / d + 2.0f;
        if (b == mx)
            h = (r - gr) / d + 4.0f;
        h *= 60.0f;
        if (h < 0.0f)
            h += 360.0f;
    }
    *hue = (uint16_t)(int32_t)h;
    *saturation = (uint16_t)(int32_t)(s * 100.0f);
    *lightness = (uint16_t)(int32_t)(l * 100.0f);
}

int32_t hsl_hue_component(float m1, float m2, int32_t hue)
{
    float v;
    // One channel's trapezoid over the hue circle: rising from m1 to m2 up to 60, flat to 180,
    // falling until 240, then m1. Expects a hue that is not negative; 360 gives m1, just as 0
    // does.
    if (hue < 60)
        v = (m1 + (m2 - m1) * float(hue) / 60.0f) * 255.0f;
    else if (hue < 180)
        v = m2 * 255.0f;
    else if (hue < 240)
        v = (m1 + (m2 - m1) * float(240 - hue) / 60.0f) * 255.0f;
    else
        v = m1 * 255.0f;
    return clamp_i((int32_t)v, 0, 255);
}

void hsl_to_rgb(int32_t hue, int32_t saturation, int32_t lightness, uint32_t* pixel)
{
    float s = float(saturation) / 100.0f, l = float(lightness) / 100.0f;
    // m2 is the brightest channel level and m1 the darkest, placed evenly around l. Saturation 0
    // makes them equal, which gives grey.
    float m2 = lightness > 50 ? (1.0f - s) * l + s : l * (1.0f + s);
    float m1 = 2.0f * l - m2;
    // The C++ remainder keeps the sign, so hue 60 gives -60 and must be lifted to 300.
    int32_t hb = (hue - 120) % 360;
    if (hb < 0)
        hb += 360;
    // Red and blue use the same curve as green, shifted by 120 degrees either way. Hue 0 reads red
    // at 120, on the plateau, and blue at 240, at the minimum.
    uint32_t r = (uint32_t)hsl_hue_component(m1, m2, (hue + 120) % 360);
    uint32_t gr = (uint32_t)hsl_hue_component(m1, m2, hue);
    uint32_t b = (uint32_t)hsl_hue_component(m1, m2, hb);
    *pixel = r << 16 | gr << 8 | b;
}
