#include <algorithm>
#include <cmath>
#include "tests/engine/graphics/g2d_fixture.h"

namespace {

// Numbers each pixel of image id by its position: y * 16 + x (alpha 0).
void number(G2dOps& t, int32_t id, int32_t w, int32_t h)
{
    uint32_t* p = t.make(id, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p[y * w + x] = (uint32_t)(y * 16 + x);
}

TEST_F(G2dOps, NearestStretchDoublesPixels)
{
    number(*this, 2, 2, 2);
    make(1, 4, 4, 0);
    draw(1, 2, 0, 0, 0, 0, 2, 2, 36, 4, 4);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({0, 0, 1, 1, 0, 0, 1, 1, 16, 16, 17, 17, 16, 16, 17, 17}));
    make(1, 4, 4, 9);
    draw(1, 2, 0, 0, 0, 0, 2, 2, 36, 0, 4);  // zero destination size: nothing
    draw(1, 2, 0, 0, 0, 0, 2, 2, 50, 4, 0);
    draw(1, 2, 0, 0, 0, 0, 2, 2, 48, 0, 0, 0, 0x10);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(16, 9u));
}

TEST_F(G2dOps, BilinearInnerAndEdges)
{
    // A row reaching the right and bottom edges: horizontal lerp, then the corner block takes the pixel.
    uint32_t* s = make(2, 2, 1);
    s[0] = argb(0, 0, 0, 0), s[1] = argb(160, 160, 160, 160);
    make(1, 4, 1, 7);
    draw(1, 2, 0, 0, 0, 0, 2, 1, 50, 4, 1);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({0, 0x50505050u, 0xA0A0A0A0u, 0xA0A0A0A0u}));

    // Inner pixels of a rectangle inside a larger picture: four-bit weights.
    s = make(2, 3, 3, 0);
    s[0] = 0, s[1] = 64, s[3] = 128, s[4] = 255;
    make(1, 4, 4, 7);
    draw(1, 2, 0, 0, 0, 0, 2, 2, 50, 4, 4);
    EXPECT_EQ(px(1)[0], 0u);
    EXPECT_EQ(px(1)[1], 32u);               // (0 * 128 + 64 * 128) >> 8
    EXPECT_EQ(px(1)[4], 64u);               // (0 * 128 + 128 * 128) >> 8
    EXPECT_EQ(px(1)[5], (0 + 64 + 128 + 255) * 64 >> 8);

    // Reaching the right edge only: the last column interpolates vertically (T[16 fy]).
    s = make(2, 1, 3, 0);
    s[0] = 0, s[1] = 200;
    make(1, 1, 4, 7);
    draw(1, 2, 0, 0, 0, 0, 1, 2, 50, 1, 4);
    EXPECT_EQ(px(1)[1], 100u);  // 0 + T[128][200]
}

TEST_F(G2dOps, BilinearVectorPathsMatchScalar)
{
    for (int flags : {0x10, 0}) {
        std::vector<uint32_t> results[3];
        for (int level = 0; level <= g2d_simd_best(); ++level) {
            g2d_set_simd_level(level);
            make(2, 37, 23);
            noise(2, 5);
            make(1, 120, 70, 0);
            noise(1, 6);
            draw(1, 2, 3, 2, 5, 4, 32, 19, 50, 101, 57);     // up, reaching the edges
            draw(1, 2, 0, 60, 0, 0, 37, 23, 50, 29, 9);      // down
            draw(1, 2, -7, -3, 1, 1, 20, 10, 48, 61, 31, 40, flags);
            results[level] = pixels(1);
        }
        for (int level = 1; level <= g2d_simd_best(); ++level)
            EXPECT_EQ(results[level], results[0]) << level << " " << flags;
    }
}

TEST_F(G2dOps, StretchAlphaBlendsAndClearsAlpha)
{
    make(2, 1, 1, argb(255, 10, 20, 30));
    make(1, 2, 2, argb(9, 200, 200, 200));
    draw(1, 2, 0, 0, 0, 0, 1, 1, 48, 2, 2, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(4, argb(0, 10, 20, 30)));
    make(1, 2, 2, argb(9, 200, 200, 200));
    draw(1, 2, 0, 0, 0, 0, 1, 1, 48, 2, 2, -255, 0x10);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(4, argb(0, 199, 199, 199)));  // within a step of D
}

TEST_F(G2dOps, FilteredScalersKeepFlatPicturesFlat)
{
    for (int32_t kind : {51, 52, 53}) {
        make(2, 5, 4, argb(200, 10, 100, 250));
        make(1, 9, 7, 0);
        draw(1, 2, 0, 0, 1, 1, 4, 3, kind, 9, 7);
        EXPECT_EQ(pixels(1), std::vector<uint32_t>(63, argb(200, 10, 100, 250))) << kind;
    }
    // Chosen weights: a 4-pixel row shrunk to 3 (positions 0, 4/3, 8/3).
    struct Case { int32_t kind; std::vector<uint32_t> want; };
    for (Case c : {Case{51, {0, 136, 84}}, Case{52, {0, 129, 82}}, Case{53, {0, 144, 83}}}) {
        uint32_t* s = make(2, 4, 1);
        s[0] = 0, s[1] = 90 * 0x01010101u, s[2] = 180 * 0x01010101u, s[3] = 40 * 0x01010101u;
        make(1, 3, 1, 7);
        draw(1, 2, 0, 0, 0, 0, 4, 1, c.kind, 3, 1);
        for (uint32_t& v : c.want)
            v *= 0x01010101u;
        EXPECT_EQ(pixels(1), c.want) << c.kind;
    }
    // Kind 36 hands its filter flags on.
    make(2, 1, 1, argb(1, 2, 3, 4));
    make(1, 3, 3, 0);
    draw(1, 2, 0, 0, 0, 0, 1, 1, 36, 3, 3, 0, 0x20);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(9, argb(1, 2, 3, 4)));
}

TEST_F(G2dOps, RotationMapsAroundTheCentre)
{
    number(*this, 2, 4, 4);
    make(1, 6, 6, 99);
    draw(1, 2, 1, 2, 0, 0, 1, 1, 34, 0, 0, 0);  // angle 0: the source at (dx, dy)
    EXPECT_EQ(px(1)[2 * 6 + 1], 0u);
    EXPECT_EQ(px(1)[5 * 6 + 4], 3u * 16 + 3);
    EXPECT_EQ(px(1)[0], 99u);  // outside the source: kept
    // 90 degrees about (2, 1) with dx = dy = 0: destination (P8 + 1, P9) reads source (P8, P9 + 1).
    make(1, 6, 6, 99);
    draw(1, 2, 0, 0, 0, 0, 1, 1, 34, 9000, 2, 1);
    EXPECT_EQ(px(1)[1 * 6 + 3], 2u * 16 + 2);
    // With alpha: blended, D.A kept.
    make(2, 1, 1, argb(255, 1, 2, 3));
    make(1, 1, 1, argb(7, 0, 0, 0));
    draw(1, 2, 0, 0, 0, 0, 1, 1, 47, 0, 0, 0, 0);
    EXPECT_EQ(px(1)[0], argb(7, 1, 2, 3));
}

TEST_F(G2dOps, QuarterTurnsAndFlips)
{
    number(*this, 2, 3, 2);
    make(1, 2, 3, 99);
    draw(1, 2, 0, 0, 0, 0, 3, 2, 35, 90);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({2, 18, 1, 17, 0, 16}));
    draw(1, 2, 0, 0, 0, 0, 3, 2, 35, 270);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({16, 0, 17, 1, 18, 2}));
    draw(1, 2, 0, 0, 0, 0, 3, 2, 35, 180);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({16, 0, 17, 1, 18, 2}));

    struct Case { int32_t mode; std::vector<uint32_t> want; };
    const Case cases[] = {{0, {2, 1, 0, 18, 17, 16}}, {1, {16, 17, 18, 0, 1, 2}}, {2, {18, 17, 16, 2, 1, 0}},
                          {3, {7, 7, 7, 7, 7, 7}}};
    for (const Case& c : cases) {
        make(1, 3, 2, 7);
        draw(1, 2, 0, 0, 0, 0, 3, 2, 26, c.mode);
        EXPECT_EQ(pixels(1), c.want) << c.mode;
    }
}

TEST_F(G2dOps, WavesShiftLines)
{
    number(*this, 2, 8, 4);
    make(1, 8, 4, 99);
    draw(1, 2, 0, 0, 0, 0, 8, 4, 32, 0, 0, 0);  // amplitude 0: a copy
    EXPECT_EQ(pixels(1), pixels(2));
    // Rows: phase 89 makes row 0 use sin(90) = 1 -> shifted right by the amplitude 3.
    make(1, 8, 4, 99);
    draw(1, 2, 0, 0, 0, 0, 8, 1, 32, 0, 3, 89);
    EXPECT_EQ(std::vector<uint32_t>(px(1), px(1) + 8), std::vector<uint32_t>({99, 99, 99, 0, 1, 2, 3, 4}));
    // Columns: phase -90 gives sin(-90) = -1: column 0 moves up by 2.
    make(1, 8, 4, 99);
    draw(1, 2, 0, 0, 0, 0, 1, 4, 32, 1, 2, -90);
    EXPECT_EQ(px(1)[0], 32u);
    EXPECT_EQ(px(1)[8], 48u);
    EXPECT_EQ(px(1)[16], 99u);
    // An amplitude beyond the rectangle draws nothing on that line; other modes nothing at all.
    make(1, 8, 4, 99);
    draw(1, 2, 0, 0, 0, 0, 8, 4, 32, 0, 100000, 89);
    draw(1, 2, 0, 0, 0, 0, 8, 4, 32, 2, 0, 0);
    EXPECT_EQ(px(1)[0], 99u);
    // With alpha: blended onto D, alpha cleared.
    make(2, 2, 1, argb(255, 5, 5, 5));
    make(1, 2, 1, argb(9, 0, 0, 0));
    draw(1, 2, 0, 0, 0, 0, 2, 1, 46, 0, 0, 0, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(2, argb(0, 5, 5, 5)));
}

TEST_F(G2dOps, MosaicBlocks)
{
    number(*this, 2, 10, 10);
    make(1, 10, 10, 0);
    draw(1, 2, 0, 0, 0, 0, 10, 10, 27, 4);
    auto at = [&](int x, int y) { return px(1)[y * 10 + x]; };
    EXPECT_EQ(at(0, 0), 2u * 16 + 2);   // full block: its centre
    EXPECT_EQ(at(7, 3), 2u * 16 + 6);
    EXPECT_EQ(at(9, 0), 8u);            // right strip (2 x 4): its top-left
    EXPECT_EQ(at(3, 9), 8u * 16);       // bottom strip (4 x 2)
    EXPECT_EQ(at(9, 9), 8u * 16 + 8);   // corner (2 x 2)
    draw(1, 2, 0, 0, 0, 0, 10, 10, 27, 1);
    EXPECT_EQ(pixels(1), pixels(2));
}

TEST_F(G2dOps, DisplaceReadsTheFirstSnapshotUntilTheSizeChanges)
{
    uint32_t* s = make(2, 4, 1, argb(128, 0, 0, 0));
    number(*this, 1, 4, 1);
    draw(1, 2, 0, 0, 0, 0, 4, 1, 15, 1, 1);  // e = 0 everywhere: unchanged
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i)
        s[i] = argb(228, 0, 0, 0);  // e = 100: one pixel to the right, limited to the picture
    draw(1, 2, 0, 0, 0, 0, 4, 1, 15, 1, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({1, 2, 3, 3}));
    // Repeated calls read the first snapshot: the picture does not drift further.
    draw(1, 2, 0, 0, 0, 0, 4, 1, 15, 1, 0);
    draw(1, 2, 0, 0, 0, 0, 4, 1, 15, 1, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({1, 2, 3, 3}));
    int32_t w, h;
    EXPECT_EQ(g2d_get_image_size(g.get(), -2, &w, &h), 0);
    EXPECT_EQ(w * 10 + h, 41);
    // A destination of another size takes a new snapshot.
    number(*this, 1, 5, 1);
    make(2, 5, 1, argb(228, 0, 0, 0));
    draw(1, 2, 0, 0, 0, 0, 5, 1, 15, 1, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({1, 2, 3, 4, 4}));
    EXPECT_EQ(g2d_get_image_size(g.get(), -2, &w, &h), 0);
    EXPECT_EQ(w * 10 + h, 51);
}

TEST_F(G2dOps, LensMapIsBuiltOncePerDepthAndWidth)
{
    number(*this, 2, 8, 8);
    make(1, 8, 8, 99);
    draw(1, 2, 0, 0, 0, 0, 8, 8, 25, 0);
    // Depth 0: each covered pixel maps to itself; the corners (outside the circle) keep D.
    EXPECT_EQ(px(1)[4 * 8 + 4], 4u * 16 + 4);
    EXPECT_EQ(px(1)[0], 99u);
    G2D_IMAGE_RECORD* r = g2d_find_image(g.get(), 2);
    void* map = r->aux;
    ASSERT_NE(map, nullptr);
    draw(1, 2, 0, 0, 0, 0, 8, 8, 25, 0);
    EXPECT_EQ(r->aux, map);
    draw(1, 2, 0, 0, 0, 0, 6, 6, 25, 0);
    EXPECT_EQ(((int32_t*)r->aux)[2], 6);
    // A depth at or beyond the radius draws nothing.
    make(1, 8, 8, 99);
    draw(1, 2, 0, 0, 0, 0, 8, 8, 25, 4);
    draw(1, 2, 0, 0, 0, 0, 8, 8, 25, -40);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(64, 99u));
    // An odd width leaves the last column and row untouched instead of copying S(sx, sy) there.
    make(1, 8, 8, 99);
    draw(1, 2, 0, 0, 0, 0, 7, 7, 25, 1);
    EXPECT_EQ(px(1)[3 * 8 + 6], 99u);
}

TEST_F(G2dOps, PolarRemapStaysInsideAndCaches)
{
    number(*this, 2, 8, 8);
    make(1, 8, 8, 99);
    draw(1, 2, 5, 5, 5, 5, 8, 8, 30, 4, 4);
    // Centre pixel: angle atan2(0, 0) = 0, o = 0.75 w = 6; radius 0 -> row 0.
    EXPECT_EQ(px(1)[4 * 8 + 4], 6u);
    void* map = g2d_find_image(g.get(), 2)->aux;
    draw(1, 2, 0, 0, 0, 0, 8, 8, 30, 4, 4);
    EXPECT_EQ(g2d_find_image(g.get(), 2)->aux, map);
    draw(1, 2, 0, 0, 0, 0, 1000, 1000, 30, -7, 900);  // larger than D: limited to D
}

TEST_F(G2dOps, FoldShowsEitherPage)
{
    make(2, 4, 2, 1);
    make(3, 4, 2, 2);
    for (int bilinear : {0, 1}) {
        make(1, 4, 2, 0);
        draw(1, 2, 0, 0, 0, 0, 4, 2, 9, 0, bilinear);
        EXPECT_EQ(pixels(1), std::vector<uint32_t>(8, 1u));
        draw(1, 2, 0, 0, 0, 0, 4, 2, 9, 100, bilinear);
        EXPECT_EQ(pixels(1), std::vector<uint32_t>(8, 2u));
    }
    draw(1, 2, 0, 0, 0, 0, 4, 2, 9, 25);  // k = 1: one column of page 2, S's left half squeezed, right half
    EXPECT_EQ(std::vector<uint32_t>(px(1), px(1) + 4), std::vector<uint32_t>({2, 1, 1, 1}));
    g2d_free_image(g.get(), 3);
    make(1, 4, 2, 0);
    draw(1, 2, 0, 0, 0, 0, 4, 2, 9, 25);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(8, 0u));
}

TEST_F(G2dOps, BlurRescaleAtFullSizeKeepsThePicture)
{
    make(2, 6, 5);
    noise(2, 3);
    make(1, 6, 5, 0);
    draw(1, 2, 0, 0, 0, 0, 6, 5, 8, 100, 2);
    EXPECT_EQ(pixels(1), pixels(2));
    EXPECT_EQ(g2d_find_image(g.get(), -1), nullptr);
    // Shrinking to half and back blurs but keeps S's alpha; a zero-size shrink draws nothing.
    make(1, 6, 5, 0);
    draw(1, 2, 0, 0, 0, 0, 6, 5, 8, 50, 0);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(px_a(px(1)[i]), px_a(px(2)[i]));
    make(1, 6, 5, 7);
    draw(1, 2, 0, 0, 0, 0, 6, 5, 8, 10, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(30, 7u));
}

}  // namespace

namespace {

// The radial cubic and sinc scalers worked out in double precision straight from their definition: the
// source point of each destination pixel, its window, each window pixel's weight from its distance.
std::vector<uint32_t> filtered_reference(const std::vector<uint32_t>& s, int sw, int sh, int W, int H, int kind)
{
    const double pi = 3.14159265358979;
    auto weight = [&](double d) -> int64_t {
        if (kind == 51) {
            if (d <= 1) return int64_t((1.25 * d * d * d - 2.25 * d * d + 1) * 4096);
            if (d <= 2) return int64_t((-0.75 * d * d * d + 3.75 * d * d - 6 * d + 3) * 4096);
            return 0;
        }
        const double lobes = kind == 52 ? 2 : 3;
        if (d == 0) return 4096;
        if (d > lobes) return 0;
        return int64_t(4096 * (std::sin(pi * d) / (pi * d)) * (std::sin(pi * d / lobes) / (pi * d / lobes)));
    };
    const int before = kind == 53 ? 2 : 1, after = kind == 53 ? 3 : 2;
    std::vector<uint32_t> out(size_t(W) * H);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const double x = double(c) * sw / W, y = double(r) * sh / H;
            int64_t sum[4] = {}, total = 0;
            for (int row = std::max(0, int(y) - before); row <= std::min(int(y) + after, sh - 1); ++row)
                for (int col = std::max(0, int(x) - before); col <= std::min(int(x) + after, sw - 1); ++col) {
                    const int64_t k = weight(std::sqrt((col - x) * (col - x) + (row - y) * (row - y)));
                    const uint32_t v = s[size_t(row) * sw + col];
                    for (int b = 0; b < 4; ++b) sum[b] += k * int64_t((v >> (8 * b)) & 255);
                    total += k;
                }
            uint32_t px = 0;
            if (total != 0)
                for (int b = 0; b < 4; ++b) px |= uint32_t(std::clamp<int64_t>(sum[b] / total, 0, 255)) << (8 * b);
            out[size_t(r) * W + c] = px;
        }
    return out;
}

}  // namespace

TEST_F(G2dOps, RadialAndSincScalersMatchTheirDoublePrecisionDefinition)
{
    struct Case {
        int sw, sh, W, H;
    } cases[] = {{5, 4, 9, 7}, {9, 7, 4, 3}, {6, 6, 6, 6}, {7, 3, 16, 5}};
    for (int kind : {51, 52, 53})
        for (const Case& c : cases) {
            make(2, c.sw, c.sh);
            noise(2, uint32_t(kind * 100 + c.W));
            const std::vector<uint32_t> src = pixels(2);
            make(1, c.W, c.H, 0x12345678u);
            draw(1, 2, 0, 0, 0, 0, c.sw, c.sh, kind, c.W, c.H);
            EXPECT_EQ(pixels(1), filtered_reference(src, c.sw, c.sh, c.W, c.H, kind))
                << "kind " << kind << " " << c.sw << "x" << c.sh << " to " << c.W << "x" << c.H;
            // Through kind 36 with the filter flags: the same pictures.
            make(3, c.W, c.H, 0x12345678u);
            draw(3, 2, 0, 0, 0, 0, c.sw, c.sh, 36, c.W, c.H, 0, kind == 51 ? 0x20 : kind == 52 ? 0x40 : 0x80);
            EXPECT_EQ(pixels(3), pixels(1)) << "kind 36 for " << kind;
        }
}
