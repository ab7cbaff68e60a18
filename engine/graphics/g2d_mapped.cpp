// A source rectangle drawn through an affine map: the turned, scaled and zoomed pictures of the game on the
// compositor. Each target pixel whose centre the mapped rectangle covers takes the source sampled there, and
// the kind's own operation then draws it, one run of covered pixels at a time.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/graphics/g2d.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

uint32_t texel(const G2D_IMAGE_RECORD* s, int64_t x, int64_t y)
{
    x = std::clamp<int64_t>(x, 0, s->width - 1);
    y = std::clamp<int64_t>(y, 0, s->height - 1);
    return s->pixels[size_t(y) * size_t(s->width) + size_t(x)];
}

// The source at (tx, ty) in pixels of the source image (pixel i covering i..i+1): the nearest pixel, or the
// four around it weighed by distance, the edges repeated outward.
uint32_t sample(const G2D_IMAGE_RECORD* s, double tx, double ty, bool filtered)
{
    if (!filtered) return texel(s, int64_t(std::floor(tx)), int64_t(std::floor(ty)));
    const double ax = tx - 0.5, ay = ty - 0.5;
    const double fx0 = std::floor(ax), fy0 = std::floor(ay);
    const double fx = ax - fx0, fy = ay - fy0;
    const int64_t x0 = int64_t(fx0), y0 = int64_t(fy0);
    const uint32_t p00 = texel(s, x0, y0), p10 = texel(s, x0 + 1, y0), p01 = texel(s, x0, y0 + 1),
                   p11 = texel(s, x0 + 1, y0 + 1);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto c = [shift](uint32_t p) { return double((p >> shift) & 0xFF); };
        const double top = c(p00) + (c(p10) - c(p00)) * fx, bottom = c(p01) + (c(p11) - c(p01)) * fx;
        const double v = top + (bottom - top) * fy;
        out |= uint32_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)) << shift;
    }
    return out;
}

uint32_t tinted(uint32_t p, const int32_t tint[3])
{
    uint32_t out = p & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;  // R, G, B
        const double c = double((p >> shift) & 0xFF) * double(std::clamp(tint[i], 0, 255)) / 255.0;
        out |= uint32_t(std::floor(c + 0.5)) << shift;
    }
    return out;
}

bool masked_blend(int32_t kind, int32_t p10)
{
    return p10 != 0 && (kind == G2D_KIND_BLEND || kind == G2D_KIND_BLEND_ADD || kind == G2D_KIND_BLEND_SUB ||
                        kind == G2D_KIND_BLEND_MULTIPLY || kind == G2D_KIND_BLEND_SCREEN);
}

}  // namespace

bool g2d_kind_pointwise(int32_t kind)
{
    switch (kind & ~G2D_CLIP_FLAG) {
    case G2D_KIND_COPY: case G2D_KIND_BLEND_LEVEL: case G2D_KIND_AVERAGE: case G2D_KIND_ADD_LEVEL:
    case G2D_KIND_ADD: case G2D_KIND_SUB_LEVEL: case G2D_KIND_SUB: case G2D_KIND_CHANNEL_OFFSET:
    case G2D_KIND_GAMMA_BLEND: case G2D_KIND_GRAYSCALE: case G2D_KIND_INVERT: case G2D_KIND_COLOURISE:
    case G2D_KIND_BLEND: case G2D_KIND_BLEND_ADD: case G2D_KIND_BLEND_SUB: case G2D_KIND_BLEND_MULTIPLY:
    case G2D_KIND_BLEND_SCREEN:
        return true;
    default:
        return false;
    }
}

int g2d_draw_mapped(CG2D* g, int32_t dst_id, int32_t src_id, int32_t sx, int32_t sy, int32_t w, int32_t h,
                    int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11, const G2D_MAP* map)
{
    const int32_t k = kind & ~G2D_CLIP_FLAG;
    if (!g2d_kind_pointwise(k) || masked_blend(k, p10)) return 1;
    if (w <= 0 || h <= 0) return 0;
    const double ax = map->across[0], ay = map->across[1], bx = map->down[0], by = map->down[1];
    const double det = ax * by - ay * bx;
    if (!std::isfinite(det) || std::fabs(det) < 1e-9) return 0;  // a rectangle mapped onto a line covers nothing
    Guard lock(g->lock);
    G2D_IMAGE_RECORD* dst = g2d_find_image(g, dst_id);
    G2D_IMAGE_RECORD* src = g2d_find_image(g, src_id);
    if (!dst || !src || !dst->pixels || !src->pixels || src->width <= 0 || src->height <= 0) return 0;

    // The pixels the mapped rectangle can reach, inside the target and (with the clip flag) the clip rectangle.
    double left = map->origin[0], right = left, top = map->origin[1], bottom = top;
    for (const double c : {0.0, 1.0})
        for (const double r : {0.0, 1.0}) {
            const double x = map->origin[0] + c * w * ax + r * h * bx, y = map->origin[1] + c * w * ay + r * h * by;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    int64_t x0 = 0, y0 = 0, x1 = dst->width, y1 = dst->height;
    if (kind & G2D_CLIP_FLAG) {
        x0 = std::max<int64_t>(x0, g->clip.x), y0 = std::max<int64_t>(y0, g->clip.y);
        x1 = std::min<int64_t>(x1, int64_t(g->clip.x) + g->clip.width);
        y1 = std::min<int64_t>(y1, int64_t(g->clip.y) + g->clip.height);
    }
    if (!(left < double(x1) && right > double(x0) && top < double(y1) && bottom > double(y0))) return 0;
    x0 = std::max<int64_t>(x0, int64_t(std::floor(left))), x1 = std::min<int64_t>(x1, int64_t(std::ceil(right)));
    y0 = std::max<int64_t>(y0, int64_t(std::floor(top))), y1 = std::min<int64_t>(y1, int64_t(std::ceil(bottom)));
    if (x0 >= x1 || y0 >= y1) return 0;

    // A filtered rectangle is sampled from its first pixel's centre to its last one's.
    const bool filtered = map->filtered != 0;
    const double su = filtered ? double(w - 1) / w : 1.0, sv = filtered ? double(h - 1) / h : 1.0;
    const double base_x = filtered ? sx + 0.5 : sx, base_y = filtered ? sy + 0.5 : sy;
    const bool tint = map->tint[0] != 255 || map->tint[1] != 255 || map->tint[2] != 255;
    // The source's coordinates of a target point, and their steps from one pixel to the next across.
    const double du = by / det, dv = -ay / det;
    std::vector<uint32_t> run(size_t(x1 - x0) + 8);
    for (int64_t y = y0; y < y1; ++y) {
        const double py = double(y) + 0.5 - map->origin[1], px = double(x0) + 0.5 - map->origin[0];
        double u = (px * by - py * bx) / det, v = (ax * py - ay * px) / det;
        int64_t first = -1, n = 0;
        for (int64_t x = x0; x <= x1; ++x, u += du, v += dv) {
            const bool inside = x < x1 && u >= 0 && u < w && v >= 0 && v < h;
            if (inside) {
                if (first < 0) first = x;
                uint32_t p = sample(src, base_x + u * su, base_y + v * sv, filtered);
                run[size_t(n++)] = tint ? tinted(p, map->tint) : p;
                continue;
            }
            if (first < 0) continue;
            // A run of covered pixels: the kind draws it from the sampled pixels.
            G2D_IMAGE_RECORD row = {};
            row.pixels = run.data();
            row.id = src_id;
            row.width = int32_t(n), row.height = 1;
            row.byte_size = int32_t((n + 8) * 4);
            const G2D_DRAW_PARAM p = {int32_t(first), int32_t(y), 0, 0, int32_t(n), 1, k, p7, p8, p9, p10, p11};
            g2d_run_op(g, dst, &row, &p);
            first = -1, n = 0;
        }
    }
    return 0;
}
