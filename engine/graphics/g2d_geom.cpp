// Operations that move pixels: scalers (nearest, bilinear, radial cubic, two sinc filters), rotation,
// quarter turns, flips, waves, displacement, lens, polar remap, mosaic, blur by rescaling and the fold.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/graphics/g2d_ops.h"
#include "engine/graphics/g2d_simd.h"

namespace {

// Moves pixels from a source image to a destination image, with the operation's numbers carried in
// a parameter block. The scalers share scale_setup, which limits the work to visible pixels, and
// then run either fixed-point stepping or a weighted window. Rotation walks the target and looks
// up source positions, while waves, fold and blur are assembled from sub-draws of other kinds.
// Lens and polar keep a computed map in the source's aux block and rebuild it when its header no
// longer matches. Displacement and blur work through images with reserved negative ids.
constexpr float k_deg = 0.017453292f;
// Reserved image ids: the blur frees its image before it ends, while the displacement snapshot
// stays for later calls. Both operations refuse to run when either operand already is their own
// scratch image.
constexpr int32_t k_scratch_blur = -1;
constexpr int32_t k_scratch_displace = -2;

inline int32_t T(int32_t r, int32_t d) { return g2d_t(r, d); }

// Blends one pixel onto D with a level: amode 0 clears D.A, 1 keeps it.
inline void blend_px(uint32_t* d, uint32_t s, int32_t level, int32_t amode)
{
    g2d_kernels_scalar.blend(d, &s, 1, level, amode);
}

// --- scaling ---

// A scaling call limited to the images: the source rectangle cut to the source (the step stays that of the
// given rectangle when it was inside), the destination columns c0..c1-1 and rows r0..r1-1 of the
// W x H result that land inside D.
struct Scale {
    // W and H keep the full result size even when part of it is hidden, so column and row numbers
    // count from the result's own corner, not from D's.
    int32_t sx, sy, w, h, W, H;
    int32_t c0, c1, r0, r1;
};

// False means nothing is to be drawn, and s must then not be used. Callers rely on true to
// guarantee a non-empty source rectangle and at least one visible row and column.
bool scale_setup(const G2D_IMAGE_RECORD* dst, const G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM* p, Scale* s)
{
    if (p->p7 < 1 || p->p8 < 1 || p->w < 1 || p->h < 1)
        return false;
    // The sums are made in 64 bits so that sx + w cannot overflow. A cut rectangle is still spread
    // over the full W: with sx = -10, w = 100 and W = 200, the 90 remaining columns fill all 200.
    int64_t x0 = std::max<int64_t>(p->sx, 0), x1 = std::min<int64_t>((int64_t)p->sx + p->w, src->width);
    int64_t y0 = std::max<int64_t>(p->sy, 0), y1 = std::min<int64_t>((int64_t)p->sy + p->h, src->height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    s->sx = (int32_t)x0, s->w = (int32_t)(x1 - x0), s->sy = (int32_t)y0, s->h = (int32_t)(y1 - y0);
    s->W = p->p7, s->H = p->p8;
    // With dx = -10, W = 100 and a target 50 wide, c0 is 10 and c1 is 60, so result columns 10 to
    // 59 land on target columns 0 to 49.
    int64_t c0 = std::max<int64_t>(0, -(int64_t)p->dx), c1 = std::min<int64_t>(s->W, (int64_t)dst->width - p->dx);
    int64_t r0 = std::max<int64_t>(0, -(int64_t)p->dy), r1 = std::min<int64_t>(s->H, (int64_t)dst->height - p->dy);
    if (c1 <= c0 || r1 <= r0)
        return false;
    s->c0 = (int32_t)c0, s->c1 = (int32_t)c1, s->r0 = (int32_t)r0, s->r1 = (int32_t)r1;
    return true;
}

// Produces the rows of a nearest or bilinear scaling: out(r) gives the buffer for the columns
// c0..c1-1 of destination row r; the row is handed on with done(r, buffer).
template <class Out, class Done>
void scale_rows(const G2D_IMAGE_RECORD* src, const Scale& s, bool bilinear, Out out, Done done)
{
    // Source steps with 12 fraction bits. For w = 100 and W = 300 the step is 1365, and the last
    // column 299 reads 408135 >> 12 = 99. Rounding the step down keeps positions inside the
    // rectangle.
    uint64_t ex = (uint64_t)s.w * 4096 / (uint64_t)s.W, ey = (uint64_t)s.h * 4096 / (uint64_t)s.H;
    const int32_t n = s.c1 - s.c0;
    if (!bilinear) {
        for (int32_t r = s.r0; r < s.r1; ++r) {
            const uint32_t* row = g2d_px(src, s.sx, s.sy + (int32_t)(((uint64_t)r * ey) >> 12));
            uint32_t* d = out(r);
            // Starting at c0 * ex rather than 0 gives a result clipped on the left the same pixels
            // it would have unclipped.
            uint64_t x = (uint64_t)s.c0 * ex;
            for (int32_t c = 0; c < n; ++c, x += ex)
                d[c] = row[x >> 12];
            done(r, d);
        }
        return;
    }
    const G2D_KERNELS* k = g2d_kernels();
    // Right-edge columns from ecol on, bottom-edge rows from erow on; both never read past the source.
    auto edge_from = [](bool reaches, int32_t n, int32_t len) {
        // Enlarging 100 pixels to 400 gives the last source pixel 4 columns, so the edge starts at
        // 396. When shrinking, the ratio truncates to 0 and this sets no edge, which leaves the
        // limit to first_outside.
        return reaches ? std::max<int64_t>(0, n - (int64_t)(float(n) / float(len))) : (int64_t)n;
    };
    int64_t ecol = edge_from(s.sx + s.w >= src->width, s.W, s.w);
    int64_t erow = edge_from(s.sy + s.h >= src->height, s.H, s.h);
    // Safety net: a column (row) interpolates with its right (lower) neighbour only while that neighbour
    // exists, i.e. while position < room (the first position whose neighbour lies outside).
    auto first_outside = [](uint64_t room, uint64_t step) -> uint64_t {
        // Rounds room / step up. At step 1024 in a source 100 wide, room is 99 * 4096 and the
        // result is 396. A zero step, which occurs when W exceeds w * 4096, stays on the first
        // pixel, so either all columns have a neighbour or none has.
        return step ? (room + step - 1) / step : (room ? UINT64_MAX : 0);
    };
    ecol = (int64_t)std::min<uint64_t>((uint64_t)ecol, first_outside((uint64_t)(src->width - 1 - s.sx) << 12, ex));
    erow = (int64_t)std::min<uint64_t>((uint64_t)erow, first_outside((uint64_t)(src->height - 1 - s.sy) << 12, ey));
    // Columns before inner_end go to the row kernel, and the rest blend only vertically. The clamp
    // keeps the split within the visible columns, so either part may be empty.
    int32_t inner_end = (int32_t)std::clamp<int64_t>(ecol, s.c0, s.c1);
    for (int32_t r = s.r0; r < s.r1; ++r) {
        uint64_t y = (uint64_t)r * ey;
        // The top four fraction bits, 0 to 15, weigh the lower row. For y = 5000 the source row is
        // 1 and fy is 3, and 16 * fy then selects row 48 of T.
        uint32_t fy = (uint32_t)(y >> 8) & 15;
        const uint32_t* r0 = g2d_px(src, s.sx, s.sy + (int32_t)(y >> 12));
        uint32_t* d = out(r);
        if (r < erow) {
            const uint32_t* r1 = r0 + src->width;
            k->bilinear_row(d, r0, r1, ex, s.c0, inner_end, fy);
            uint64_t x = (uint64_t)inner_end * ex;
            for (int32_t c = inner_end; c < s.c1; ++c, x += ex) {
                uint32_t p00 = r0[x >> 12], p01 = r1[x >> 12], v = 0;
                for (int sh = 0; sh < 32; sh += 8) {
                    int32_t a = (p00 >> sh) & 255, b = (p01 >> sh) & 255;
                    v |= (uint32_t)(a + T(16 * fy, b - a)) << sh;
                }
                d[c - s.c0] = v;
            }
        } else {
            // Rows at the bottom edge have no row below, so they blend only horizontally, and the
            // corner from ecol on is a plain copy.
            uint64_t x = (uint64_t)s.c0 * ex;
            for (int32_t c = s.c0; c < s.c1; ++c, x += ex) {
                uint32_t p00 = r0[x >> 12];
                if (c >= ecol) {
                    d[c - s.c0] = p00;
                    continue;
                }
                // The horizontal weight has eight bits: x = 6144 is source column 1 with u = 128,
                // an equal mix of columns 1 and 2.
                uint32_t p10 = r0[(x >> 12) + 1], u = (uint32_t)(x >> 4) & 255, v = 0;
                for (int sh = 0; sh < 32; sh += 8)
                    v |= ((((p00 >> sh) & 255) * (256 - u) + ((p10 >> sh) & 255) * u) >> 8) << sh;
                d[c - s.c0] = v;
            }
        }
        done(r, d);
    }
}

// Kinds 36 and 50: rows written straight into D.
void scale_into(G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM* p, bool bilinear)
{
    Scale s;
    if (!scale_setup(dst, src, p, &s))
        return;
    scale_rows(
        src, s, bilinear, [&](int32_t r) { return g2d_px(dst, p->dx + s.c0, p->dy + r); }, [](int32_t, uint32_t*) {});
}

// Radial cubic and sinc filters: per-pixel weights in double precision over a window of source pixels.
template <class K>
void scale_filtered(G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM* p, int32_t before,
                    int32_t after, K kernel)
{
    // For a target pixel, the channels of the source pixels in a window around its position are
    // summed with kernel weights and divided by the weight sum. The window runs from before pixels
    // ahead of the truncated position to after pixels past it, so 1 and 2 give 4 x 4 pixels.
    Scale s;
    if (!scale_setup(dst, src, p, &s))
        return;
    // The window is limited to the source image (positions are relative to the rectangle's corner).
    const int32_t lo_x = -s.sx, hi_x = src->width - 1 - s.sx, lo_y = -s.sy, hi_y = src->height - 1 - s.sy;
    for (int32_t r = s.r0; r < s.r1; ++r) {
        double y = (double)r * s.h / s.H;
        int32_t ty = (int32_t)y;
        int32_t wy0 = std::max(lo_y, ty - before), wy1 = std::min(ty + after, hi_y);
        uint32_t* d = g2d_px(dst, p->dx, p->dy + r);
        for (int32_t c = s.c0; c < s.c1; ++c) {
            double x = (double)c * s.w / s.W;
            int32_t tx = (int32_t)x;
            // The limits are those of the image, not of the rectangle, so pixels just outside the
            // given rectangle contribute to its border.
            int32_t wx0 = std::max(lo_x, tx - before), wx1 = std::min(tx + after, hi_x);
            int64_t sum[4] = {}, wsum = 0;
            for (int32_t row = wy0; row <= wy1; ++row) {
                const uint32_t* sr = g2d_px(src, s.sx, s.sy + row);
                for (int32_t col = wx0; col <= wx1; ++col) {
                    // One weight comes from the straight-line distance, so the filter is round and
                    // cannot be split into a horizontal and a vertical pass.
                    double dd = std::sqrt((col - x) * (col - x) + (row - y) * (row - y));
                    int64_t k = kernel(dd);
                    if (k == 0)
                        continue;
                    uint32_t v = sr[col];
                    wsum += k;
                    for (int b = 0; b < 4; ++b)
                        sum[b] += k * ((v >> (8 * b)) & 255);
                }
            }
            // Dividing by the weights actually used makes up for windows cut at the image border.
            // Negative weights can push a channel outside 0 to 255, hence the clamp, and a weight
            // sum of zero yields pixel value 0.
            uint32_t out = 0;
            if (wsum != 0)
                for (int b = 0; b < 4; ++b)
                    out |= (uint32_t)std::clamp<int64_t>(sum[b] / wsum, 0, 255) << (8 * b);
            d[c] = out;
        }
    }
}

// A sinc windowed by a wider sinc, in fixed point where 4096 is 1. The zero case avoids 0 / 0. For
// d = 0.5 and two lobes, 0.6366 * 0.9003 * 4096 truncates to 2347.
int64_t sinc_weight(double d, double lobes)
{
    if (d == 0.0)
        return 4096;
    if (d > lobes)
        return 0;
    const double pi = 3.14159265358979;
    return (int64_t)(4096.0 * (std::sin(pi * d) / (pi * d)) * (std::sin(pi * d / lobes) / (pi * d / lobes)));
}

// --- rotation ---

template <class Put>
void rotate(G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM* p, Put put)
{
    // The angle p7 is in hundredths of a degree, so 4500 is 45 degrees. Sine and cosine get 15
    // fraction bits, which makes e and f both 23170 there.
    float th = (float)p->p7 * 0.01f * k_deg;
    int64_t e = (int64_t)(cosf(th) * 32768.0f), f = (int64_t)(sinf(th) * 32768.0f);
    int64_t cx = p->p8, cy = p->p9;
    // gx and gy are the source position of target pixel (0, 0). The terms are arranged so that the
    // target pixel at (cx, cy) reads source (cx - dx, cy - dy); with no offset the centre stays in
    // place.
    int64_t gy = (32768 - e) * cy - f * cx - (int64_t)p->dy * 32768;
    int64_t gx = (32768 - e) * cx + f * cy - (int64_t)p->dx * 32768;
    const int64_t xw = (int64_t)src->width * 32768, yh = (int64_t)src->height * 32768;
    // One step right adds (e, f) to the source position and one step down adds (-f, e). Walking
    // the target instead of the source leaves no holes, and pixels that map outside the source
    // stay as they were. The rectangle fields sx, sy, w and h play no part.
    for (int32_t r = 0; r < dst->height; ++r, gy += e, gx -= f) {
        uint32_t* d = g2d_px(dst, 0, r);
        int64_t x = gx, y = gy;
        for (int32_t c = 0; c < dst->width; ++c, x += e, y += f)
            if (x >= 0 && x < xw && y >= 0 && y < yh)
                put(d + c, src->pixels[(y >> 15) * src->width + (x >> 15)]);
    }
}

// --- waves ---

// Kinds 32 and 46: whole rows shifted sideways or whole columns shifted vertically by a sine.
void wave(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM* p, int32_t kind,
          int32_t level)
{
    auto line = [&](int64_t dx, int64_t dy, int64_t sx, int64_t sy, int64_t w, int64_t h) {
        g2d_sub_draw(g, dst, src, g2d_sat32(dx), g2d_sat32(dy), g2d_sat32(sx), g2d_sat32(sy), g2d_sat32(w),
                     g2d_sat32(h), kind, level, 0, 0, 0);
    };
    // The angle is in degrees, so a wave repeats after 360 lines, and p8 is the amplitude: 20 at
    // 45 degrees gives 14. The clamp comes before the cast because converting an out-of-range
    // float to an integer is undefined.
    auto shift = [&](int64_t angle) {
        float v = sinf((float)angle * k_deg) * (float)p->p8;
        return (int64_t)std::clamp(v, -1073741824.0f, 1073741824.0f);
    };
    // Only the lines that lie inside both images are visited.
    auto span = [](int32_t d, int32_t s, int32_t n, int32_t dlim, int32_t slim, int64_t* from, int64_t* to) {
        *from = std::max<int64_t>({0, -(int64_t)d, -(int64_t)s});
        *to = std::min<int64_t>({n, (int64_t)dlim - d, (int64_t)slim - s});
    };
    int64_t from, to;
    if (p->p7 == 0) {
        span(p->dy, p->sy, p->h, dst->height, src->height, &from, &to);
        for (int64_t i = from; i < to; ++i) {
            // The shifted row is shortened to stay in its rectangle. With w = 100, a shift of 14
            // draws 86 pixels from dx + 14, and -14 skips 14 source pixels and draws 86 from dx.
            // The uncovered 14 target pixels are not written.
            int64_t s = shift(i + 1 + p->p9);
            if (s >= 0)
                line(p->dx + s, p->dy + i, p->sx, p->sy + i, p->w - s, 1);
            else
                line(p->dx, p->dy + i, p->sx - s, p->sy + i, p->w + s, 1);
        }
    } else if (p->p7 == 1) {
        span(p->dx, p->sx, p->w, dst->width, src->width, &from, &to);
        for (int64_t j = from; j < to; ++j) {
            // Columns are cut the same way, but column 0 has angle p9 where row 0 has p9 + 1.
            int64_t s = shift(j + p->p9);
            if (s >= 0)
                line(p->dx + j, p->dy + s, p->sx + j, p->sy, 1, p->h - s);
            else
                line(p->dx + j, p->dy, p->sx + j, p->sy - s, 1, p->h + s);
        }
    }
}

}  // namespace

// --- scalers ---

G2D_OP_DECL(g2d_op_stretch)
{
    // The filter bits of p10 are tested from 0x10 upward and the first one set wins, so 0x30 is
    // bilinear; with none of them set the nearest pixel is taken. Negative sizes pass this test
    // but are turned away by scale_setup.
    if (p->p7 == 0 || p->p8 == 0)
        return;
    if (p->p10 & 0x10)
        g2d_scale_bilinear(g, dst, src, p);
    else if (p->p10 & 0x20)
        g2d_scale_radial(g, dst, src, p);
    else if (p->p10 & 0x40)
        g2d_scale_sinc_a(g, dst, src, p);
    else if (p->p10 & 0x80)
        g2d_scale_sinc_b(g, dst, src, p);
    else
        scale_into(dst, src, p, false);
}

G2D_OP_DECL(g2d_scale_bilinear) { scale_into(dst, src, p, true); }

G2D_OP_DECL(g2d_scale_radial)
{
    // The two cubic pieces meet at weight 0 for d = 1, and the outer one returns to 0 at d = 2.
    // Between them it is negative: d = 1.5 gives -384. One pixel before and two after are enough
    // to cover a radius of 2.
    scale_filtered(dst, src, p, 1, 2, [](double d) -> int64_t {
        if (d <= 1.0)
            return (int64_t)((1.25 * d * d * d - 2.25 * d * d + 1.0) * 4096.0);
        if (d <= 2.0)
            return (int64_t)((-0.75 * d * d * d + 3.75 * d * d - 6.0 * d + 3.0) * 4096.0);
        return 0;
    });
}

G2D_OP_DECL(g2d_scale_sinc_a)
{
    scale_filtered(dst, src, p, 1, 2, [](double d) { return sinc_weight(d, 2.0); });
}

G2D_OP_DECL(g2d_scale_sinc_b)
{
    // A radius of 3 needs the wider window of two pixels before and three after, which is 6 x 6.
    scale_filtered(dst, src, p, 2, 3, [](double d) { return sinc_weight(d, 3.0); });
}

G2D_OP_DECL(g2d_op_stretch_alpha)
{
    Scale s;
    if (!scale_setup(dst, src, p, &s))
        return;
    int32_t level = g2d_level(p->p9);
    const G2D_KERNELS* k = g2d_kernels();
    // One row buffer serves the whole picture, because done blends it into D before the next row
    // is produced. Only bit 0x10 of p10 counts here; the other filter bits fall back to nearest.
    std::vector<uint32_t> row((size_t)(s.c1 - s.c0));
    scale_rows(
        src, s, (p->p10 & 0x10) != 0, [&](int32_t) { return row.data(); },
        [&](int32_t r, uint32_t* buf) { k->blend(g2d_px(dst, p->dx + s.c0, p->dy + r), buf, s.c1 - s.c0, level, 0); });
}

// --- rotation and flips ---

G2D_OP_DECL(g2d_op_rotate)
{
    rotate(dst, src, p, [](uint32_t* d, uint32_t v) { *d = v; });
}

G2D_OP_DECL(g2d_op_rotate_alpha)
{
    // The level sits in p10 because p7 to p9 hold the angle and the centre. Unlike the scaled
    // blend, this one passes amode 1.
    int32_t level = g2d_level(p->p10);
    rotate(dst, src, p, [level](uint32_t* d, uint32_t v) { blend_px(d, v, level, 1); });
}

G2D_OP_DECL(g2d_op_rotate90)
{
    // The result is anchored at D's corners, and dx and dy are not used. In a target 100 wide and
    // 80 high, the pixel at j = 3, i = 5 goes to (5, 76) for 90, a counterclockwise turn, and to
    // (94, 3) for 270.
    if (p->p7 != 90 && p->p7 != 270)
        return;
    // Only source pixels that exist are visited.
    const int64_t i0 = std::max<int64_t>(0, -(int64_t)p->sy), i1 = std::min<int64_t>(p->h, (int64_t)src->height - p->sy);
    const int64_t j0 = std::max<int64_t>(0, -(int64_t)p->sx), j1 = std::min<int64_t>(p->w, (int64_t)src->width - p->sx);
    for (int64_t i = i0; i < i1; ++i) {
        int64_t sy = (int64_t)p->sy + i;
        for (int64_t j = j0; j < j1; ++j) {
            int64_t sx = (int64_t)p->sx + j;
            int64_t x = p->p7 == 90 ? i : (int64_t)dst->width - 1 - i;
            int64_t y = p->p7 == 90 ? (int64_t)dst->height - 1 - j : j;
            if (x < 0 || x >= dst->width || y < 0 || y >= dst->height)
                continue;
            *g2d_px(dst, (int32_t)x, (int32_t)y) = *g2d_px(src, (int32_t)sx, (int32_t)sy);
        }
    }
}

G2D_OP_DECL(g2d_op_flip)
{
    // p7 = 0 mirrors left to right, 1 top to bottom, 2 both. g2d_fit changes the block, hence the
    // copy, and the mirroring happens inside the rectangle that remains after the cut.
    G2D_DRAW_PARAM q = *p;
    if (q.p7 < 0 || q.p7 > 2 || !g2d_fit(dst, src, &q))
        return;
    bool mirror_x = q.p7 != 1, mirror_y = q.p7 != 0;
    for (int32_t i = 0; i < q.h; ++i) {
        const uint32_t* s = g2d_px(src, q.sx, q.sy + i);
        uint32_t* d = g2d_px(dst, q.dx, q.dy + (mirror_y ? q.h - 1 - i : i));
        if (!mirror_x) {
            // memmove copes with source and target rows that overlap within one image.
            std::memmove(d, s, (size_t)q.w * 4);
            continue;
        }
        for (int32_t j = 0; j < q.w; ++j)
            d[q.w - 1 - j] = s[j];
    }
}

// --- waves ---

G2D_OP_DECL(g2d_op_wave) { wave(g, dst, src, p, G2D_KIND_COPY, 0); }

G2D_OP_DECL(g2d_op_wave_alpha) { wave(g, dst, src, p, G2D_KIND_BLEND, p->p10); }

// --- remaps ---

G2D_OP_DECL(g2d_op_displace)
{
    // The snapshot of D (image -2) is taken when it is missing or D's size changed; otherwise the first
    // snapshot is read again, so repeated displacements of one picture do not drift.
    if (dst->id == k_scratch_displace || src->id == k_scratch_displace)
        return;
    G2D_DRAW_PARAM q = *p;
    if (!g2d_fit(dst, src, &q))
        return;
    G2D_IMAGE_RECORD* snap = g2d_find_image(g, k_scratch_displace);
    if (!snap || snap->width != dst->width || snap->height != dst->height) {
        if (g2d_create_image(g, k_scratch_displace, dst->width, dst->height, 0))
            return;
        snap = g2d_find_image(g, k_scratch_displace);
        std::memcpy(snap->pixels, dst->pixels, (size_t)dst->width * dst->height * 4);
    }
    // The strengths are percentages; limiting them keeps the products below small.
    int64_t gx = std::clamp(q.p7, -100000, 100000), gy = std::clamp(q.p8, -100000, 100000);
    for (int32_t i = 0; i < q.h; ++i) {
        uint32_t* d = g2d_px(dst, q.dx, q.dy + i);
        const uint32_t* s = g2d_px(src, q.sx, q.sy + i);
        for (int32_t j = 0; j < q.w; ++j) {
            // Source alpha 128 means no shift. Alpha 178 with p7 = 20 gives 50 * 20 / 100, so the
            // pixel is fetched 10 columns further right. Positions beyond the snapshot repeat its
            // border pixels.
            int64_t e = (int64_t)px_a(s[j]) - 128;
            int64_t x = std::clamp<int64_t>(e * gx / 100 + q.dx + j, 0, snap->width - 1);
            int64_t y = std::clamp<int64_t>(e * gy / 100 + q.dy + i, 0, snap->height - 1);
            d[j] = snap->pixels[y * snap->width + x];
        }
    }
}

G2D_OP_DECL(g2d_op_lens)
{
    // The lens is a sphere of radius R cut by a plane at depth; a depth of R or more in either
    // direction would leave no circle to draw.
    const int32_t R = p->w / 2, depth = p->p7, sw = src->width, sh = src->height;
    if (R < 1 || (int64_t)depth * depth >= (int64_t)R * R)
        return;
    // Map: a header (tag, depth, width, source width, source height), then one offset per source pixel.
    const int32_t header = 5, tag = 0x4C454E53;
    int64_t entries = (int64_t)sw * sh;
    int32_t* map = (int32_t*)src->aux;
    // The tag tells this map from the polar one, which uses the same aux block. Positions are left
    // out of the key because the entries are offsets that do not depend on sx, sy, dx or dy.
    bool fresh = map && src->aux_size - 32 == (entries + header) * 4 && map[0] == tag && map[1] == depth &&
                 map[2] == p->w && map[3] == sw && map[4] == sh;
    if (!fresh) {
        if ((entries + header) * 4 > INT32_MAX - 32 || g2d_alloc_aux(g, src, (int32_t)((entries + header) * 4)))
            return;
        map = (int32_t*)src->aux;
        map[0] = tag, map[1] = depth, map[2] = p->w, map[3] = sw, map[4] = sh;
        int32_t* m = map + header;
        // Entries the sphere does not cover (outside the circle, or beyond 2R) leave D as it is.
        std::fill_n(m, entries, -1);
        // The squared radius of the visible circle: R = 100 and depth = 60 give 80 * 80 = 6400.
        int64_t t = (int64_t)std::sqrt((double)R * R - (double)depth * depth);
        t *= t;
        for (int32_t v = -R; v < R; ++v) {
            if (v + R >= sh)
                break;
            for (int32_t u = -R; u < R; ++u) {
                if (u + R >= sw)
                    break;
                if ((int64_t)u * u + (int64_t)v * v >= t)
                    continue;
                // z is the sphere's height above this point. With R = 100, depth = 60, u = 40 and
                // v = 0, z is 91 and the shift is 40 * 31 / 91 = 13, so column 140 shows column
                // 127. Reading nearer the centre is what magnifies.
                int32_t z = (int32_t)std::sqrt((double)R * R - (double)u * u - (double)v * v);
                if (z == 0)
                    continue;
                int64_t n = (int64_t)sw * (v + R - (int64_t)v * (z - depth) / z) + u + R - (int64_t)u * (z - depth) / z;
                m[(int64_t)(v + R) * sw + (u + R)] = (int32_t)n;
            }
        }
    }
    const int32_t* m = map + header;
    // Adding the rectangle's corner here lets one map serve different source positions; the sum is
    // checked against the pixel count before it is read.
    const int64_t base = (int64_t)p->sy * sw + p->sx;
    for (int32_t i = 0; i < p->h && i < sh; ++i) {
        int64_t y = (int64_t)p->dy + i;
        if (y < 0 || y >= dst->height)
            continue;
        for (int32_t j = 0; j < p->w && j < sw; ++j) {
            int64_t x = (int64_t)p->dx + j;
            int32_t n = m[(int64_t)i * sw + j];
            if (n == -1 || x < 0 || x >= dst->width || base + n < 0 || base + n >= entries)
                continue;
            dst->pixels[y * dst->width + x] = src->pixels[base + n];
        }
    }
}

G2D_OP_DECL(g2d_op_polar)
{
    // Works from the images' top-left corners over the first w x h pixels of D; S is read as w wide.
    const int32_t w = std::min(p->w, dst->width), h = std::min(p->h, dst->height);
    // Map coordinates are stored in 16 bits, two to an int32 entry, which is why both sizes stop
    // at 65535.
    if (w < 1 || h < 1 || w > 65535 || h > 65535)
        return;
    const int32_t header = 5, tag = 0x504F4C52;  // tag, w, h, centre x, centre y
    int64_t bytes = ((int64_t)w * h + header) * 4;
    int32_t* map = (int32_t*)src->aux;
    bool fresh = map && src->aux_size - 32 == bytes && map[0] == tag && map[1] == w && map[2] == h &&
                 map[3] == p->p7 && map[4] == p->p8;
    if (!fresh) {
        if (bytes > INT32_MAX - 32 || g2d_alloc_aux(g, src, (int32_t)bytes))
            return;
        map = (int32_t*)src->aux;
        map[0] = tag, map[1] = w, map[2] = h, map[3] = p->p7, map[4] = p->p8;
        uint16_t* xy = (uint16_t*)(map + header);
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < w; ++j) {
                // The angle around the centre picks the source column and the distance picks the
                // row. The constants are three quarters of a turn and a full turn in radians, so a
                // point straight right of the centre reads at about 0.75 w and one straight below
                // at about half. Distances beyond h wrap: 130 with h = 100 reads row 30.
                float a = atan2f((float)(i - (int64_t)p->p8), (float)(j - (int64_t)p->p7));
                float o = (4.712389f - a) / 6.283185f * (float)w;
                o = o < 0.0f ? o + (float)w : fmodf(o, (float)w);
                float rad = hypotf((float)(j - (int64_t)p->p7), (float)(i - (int64_t)p->p8));
                xy[2 * ((int64_t)i * w + j)] = (uint16_t)(int32_t)o;
                xy[2 * ((int64_t)i * w + j) + 1] = (uint16_t)(int32_t)fmodf(rad, (float)h);
            }
    }
    const uint16_t* xy = (const uint16_t*)(map + header);
    const int64_t count = (int64_t)src->width * src->height;
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j) {
            int64_t k = 2 * ((int64_t)i * w + j);
            int64_t n = xy[k] + (int64_t)w * xy[k + 1];
            if (n < count)
                dst->pixels[(int64_t)i * dst->width + j] = src->pixels[n];
        }
}

G2D_OP_DECL(g2d_op_mosaic)
{
    G2D_DRAW_PARAM q = *p;
    const int32_t b = q.p7;
    if (b < 1 || !g2d_fit(dst, src, &q))
        return;
    for (int32_t by = 0; by < q.h; by += b) {
        int32_t bh = std::min(b, q.h - by);
        for (int32_t bx = 0; bx < q.w; bx += b) {
            int32_t bw = std::min(b, q.w - bx);
            // Full blocks take their centre pixel, partial blocks their top-left one.
            int32_t ox = bw == b && bh == b ? b >> 1 : 0, oy = bw == b && bh == b ? b >> 1 : 0;
            // With b = 8, a full block shows its pixel (4, 4). A rectangle 20 wide ends in a block
            // of 4 columns, where that offset would already lie outside the rectangle.
            uint32_t v = *g2d_px(src, q.sx + bx + ox, q.sy + by + oy);
            for (int32_t y = 0; y < bh; ++y)
                std::fill_n(g2d_px(dst, q.dx + bx, q.dy + by + y), bw, v);
        }
    }
}

// --- composed effects ---

G2D_OP_DECL(g2d_op_blur_rescale)
{
    if (dst->id == k_scratch_blur || src->id == k_scratch_blur)
        return;
    // p7 is the size of the small copy in per cent of the whole source image, not of the
    // rectangle: 640 x 480 at 25 gives 160 x 120.
    int64_t a = (int64_t)src->width * p->p7 / 100, b = (int64_t)src->height * p->p7 / 100;
    // The shrunken copy is at most four times the source's area.
    if (a < 1 || b < 1 || a > 2 * (int64_t)src->width || b > 2 * (int64_t)src->height)
        return;
    if (g2d_create_image(g, k_scratch_blur, (int32_t)a, (int32_t)b, 1))
        return;
    G2D_IMAGE_RECORD* tmp = g2d_find_image(g, k_scratch_blur);
    const int32_t ia = (int32_t)a, ib = (int32_t)b;
    // The shrunken copy lives at (0, 0) of image -1; the enlarged one at the rectangle of D.
    auto down = [&](G2D_IMAGE_RECORD* from, int32_t x, int32_t y) {
        g2d_sub_draw(g, tmp, from, 0, 0, x, y, p->w, p->h, G2D_KIND_SCALE_BILINEAR, ia, ib, 0, 0x10);
    };
    auto up = [&] { g2d_sub_draw(g, dst, tmp, p->dx, p->dy, 0, 0, ia, ib, G2D_KIND_SCALE_BILINEAR, p->w, p->h, 0, 0x10); };
    down(src, p->sx, p->sy);
    up();
    // Further passes shrink what the previous pass left in D, so the blur builds up; p8 is limited
    // to 64 of them.
    for (int32_t n = std::clamp(p->p8, 0, 64); n > 0; --n) {
        down(dst, p->dx, p->dy);
        up();
    }
    g2d_free_image(g, k_scratch_blur);
    // This has to come last, since the enlarging passes overwrite the rectangle; it takes its
    // channel from the unblurred source.
    g2d_sub_draw(g, dst, src, p->dx, p->dy, p->sx, p->sy, p->w, p->h, G2D_KIND_CHANNEL_COPY, 3);
}

G2D_OP_DECL(g2d_op_fold)
{
    // The second picture is the image whose id follows the source's; without its pixels nothing is
    // drawn.
    G2D_IMAGE_RECORD* second = g2d_find_image(g, g2d_id_add(src->id, 1));
    if (!second || !second->pixels)
        return;
    const int32_t f = src->width >> 1, H = src->height;
    const float e = (float)std::clamp(p->p7, -1000, 1000) * 0.01f;
    // Passed on as p10, where g2d_op_stretch reads 0x10 as bilinear and 0 as nearest.
    const int32_t filter = p->p8 != 0 ? 0x10 : 0;
    auto copy = [&](G2D_IMAGE_RECORD* from, int64_t x, int32_t sx, int32_t w) {
        g2d_sub_draw(g, dst, from, g2d_sat32(x), p->dy, sx, 0, w, H, G2D_KIND_COPY);
    };
    auto scale = [&](G2D_IMAGE_RECORD* from, int64_t x, int32_t sx, int32_t to_w) {
        g2d_sub_draw(g, dst, from, g2d_sat32(x), p->dy, sx, 0, f, H, G2D_KIND_STRETCH, to_w, H, 0, filter);
    };
    if (e < 0.5f) {
        // First half of the turn. For a source 800 wide and p7 = 25, k is 200: 200 columns of the
        // second picture, the source's left half squeezed into 200, then its right half unchanged.
        int32_t k = g2d_sat32((int64_t)(e * 2.0f * (float)f));
        copy(second, p->dx, 0, k);
        scale(src, (int64_t)p->dx + k, 0, f - k);
        copy(src, (int64_t)p->dx + f, f, f);
    } else {
        // Second half of the turn. At p7 = 75, k is again 200: the second picture's left half is
        // complete, its right half is squeezed into 200 columns, and the source keeps its last
        // 200.
        int32_t k = g2d_sat32((int64_t)((e - 0.5f) * 2.0f * (float)f));
        copy(second, p->dx, 0, f);
        scale(second, (int64_t)p->dx + f, f, k);
        copy(src, (int64_t)p->dx + f + k, f + k, f - k);
    }
}
