// Script and save data choose kinds, rectangles and parameters: no draw may touch memory outside the
// images, divide by zero or overflow, whatever the values (the sanitizers watch this test).
#include <climits>
#include <iterator>
#include <vector>

#include "tests/engine/graphics/g2d_fixture.h"

namespace {

// The destination first, then the pictures that a draw may read.
constexpr int32_t kImages[] = {0, 5, 6, 7, 8, 3};

// Kinds whose result lies inside the destination rectangle (dx, dy, w, h); the scalers, rotations, the
// fold, the lens and the polar remap place their result by other rules.
bool rectangle_kind(int32_t kind)
{
    static const int32_t kinds[] = {0,  1,  2,  3,  4,  5,  6,  7,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                    22, 23, 24, 26, 27, 28, 29, 31, 32, 33, 37, 38, 39, 40, 41, 42, 43, 44,
                                    45, 46, 54, 56, 57};
    for (int32_t k : kinds)
        if (k == kind) return true;
    return false;
}

TEST_F(G2dOps, WildDrawsStayInsideTheImages)
{
    const int32_t coords[] = {0, 1, -1, 3, 7, -5, 15, 16, 100, -100, INT32_MAX, INT32_MIN, 1 << 20};
    const int32_t sizes[] = {1, 2, 5, 16, 17, 0, -1, 1000, INT32_MAX, 3};
    const int32_t params[] = {0,    1,    -1,   2,     3,      90,        270,       100,       255, 256, -255,
                              -256, 300,  0x10, 0x13,  0x20,   0x40,      0x80,      9000,      -32000,
                              INT32_MAX, INT32_MIN, 5, -3, 1 << 20};
    uint32_t seed = 12345;
    auto pick = [&](const auto& list) {
        seed = seed * 1103515245u + 12345u;
        return list[(seed >> 8) % (sizeof list / sizeof list[0])];
    };
    for (int32_t kind = 0; kind < 60; ++kind) {
        for (int n = 0; n < 150; ++n) {
            // Destination 0; source 5 with 6 and 7 (composite, fold), 8 as a mask, 3 as a second picture.
            make(0, 16, 12);
            noise(0, n);
            make(5, 12, 9);
            noise(5, n + 1);
            make(6, 12, 9, 1);
            make(7, 9, 12, 2);
            make(8, 5, 5, 0xFF);
            make(3, 16, 12, 3);
            int32_t src = (n % 7 == 0) ? 0 : 5;
            int32_t flags = (n & 1) ? G2D_CLIP_FLAG : 0;
            if (n % 11 == 0)
                g2d_set_mask_offset(g.get(), 0, pick(coords), pick(coords));
            const int32_t dx = pick(coords), dy = pick(coords), sx = pick(coords), sy = pick(coords);
            const int32_t w = pick(sizes), h = pick(sizes);
            std::vector<std::vector<uint32_t>> before;
            for (int32_t id : kImages) before.push_back(pixels(id));
            draw(0, src, dx, dy, sx, sy, w, h, kind | flags, pick(params), pick(params), pick(params),
                 n % 5 == 0 ? 3 : pick(params), pick(params));
            // Only the destination changes (the sources, masks and second pictures do not) ...
            for (size_t i = 1; i < std::size(kImages); ++i) {
                if (!(kind == 44 && kImages[i] == src)) {  // the composite builds its cross-fade in S
                    ASSERT_EQ(pixels(kImages[i]), before[i]) << "kind " << kind << " draw " << n << " image " << kImages[i];
                }
            }
            // ... and, for the kinds that work inside their rectangle, nothing outside it.
            if (!rectangle_kind(kind)) continue;
            const std::vector<uint32_t> after = pixels(0);
            for (int32_t y = 0; y < 12; ++y)
                for (int32_t x = 0; x < 16; ++x) {
                    const bool inside = x >= int64_t(dx) && x < int64_t(dx) + w && y >= int64_t(dy) && y < int64_t(dy) + h;
                    if (!inside) {
                        ASSERT_EQ(after[size_t(y) * 16 + x], before[0][size_t(y) * 16 + x])
                            << "kind " << kind << " draw " << n << " at " << x << "," << y;
                    }
                }
        }
    }
    // Missing images never reach an operation.
    for (int32_t kind = 0; kind < 58; ++kind) {
        draw(0, 99, 0, 0, 0, 0, 4, 4, kind, 1, 1, 1, 1, 1);
        draw(99, 5, 0, 0, 0, 0, 4, 4, kind, 1, 1, 1, 1, 1);
    }
}

}  // namespace
