/*
 * Gives each test its own compositor context, plus helpers that fill numbered images, run one
 * drawing operation and read the pixels back. Images are addressed by id, so one has to be made
 * before it is drawn or read. Table tests go through run_pixel_cases, which runs each row on a
 * newly filled pair of 1 x 1 images.
 */
#pragma once
// Small pictures for the compositor's operation tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/g2d.h"
#include "engine/graphics/g2d_ops.h"

// Channels are not masked, so each must be 0 to 255: b = 256 gives 0x100, which reads as green 1.
inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

struct G2dOps : ::testing::Test {
    std::unique_ptr<CG2D> g = std::make_unique<CG2D>();
    void SetUp() override { g2d_init(g.get(), 64, 64, 32); }
    void TearDown() override
    {
        g2d_free_all(g.get());
        // The level is set without naming a context, so a test that lowers it would otherwise
        // affect the next one.
        g2d_set_simd_level(g2d_simd_best());
    }
    // Creates image id of w x h filled with v.
    uint32_t* make(int32_t id, int32_t w, int32_t h, uint32_t v = 0)
    {
        g2d_create_image(g.get(), id, w, h, 1);
        uint32_t* px = g2d_get_pixels(g.get(), id);
        for (int32_t i = 0; i < w * h; ++i)
            px[i] = v;
        return px;
    }
    uint32_t* px(int32_t id) { return g2d_get_pixels(g.get(), id); }
    std::vector<uint32_t> pixels(int32_t id)
    {
        int32_t w, h;
        g2d_get_image_size(g.get(), id, &w, &h);
        return std::vector<uint32_t>(px(id), px(id) + w * h);
    }
    // Fills image id with a repeatable pseudo-random pattern.
    void noise(int32_t id, uint32_t seed)
    {
        int32_t w, h;
        g2d_get_image_size(g.get(), id, &w, &h);
        for (int32_t i = 0; i < w * h; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Mixes high bits into the low ones, as the lowest bit of seed alone just alternates
            // between 0 and 1.
            px(id)[i] = seed ^ (seed >> 13);
        }
    }
    // One operation on two 1 x 1 pictures: the destination pixel afterwards.
    uint32_t one(int32_t kind, uint32_t d, uint32_t s, int32_t p7 = 0, int32_t p8 = 0, int32_t p9 = 0,
                 int32_t p10 = 0, int32_t p11 = 0)
    {
        make(1, 1, 1, d);
        make(2, 1, 1, s);
        g2d_draw(g.get(), 1, 2, 0, 0, 0, 0, 1, 1, kind, p7, p8, p9, p10, p11);
        return px(1)[0];
    }
    void draw(int32_t dst, int32_t src, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w, int32_t h,
              int32_t kind, int32_t p7 = 0, int32_t p8 = 0, int32_t p9 = 0, int32_t p10 = 0, int32_t p11 = 0)
    {
        g2d_draw(g.get(), dst, src, dx, dy, sx, sy, w, h, kind, p7, p8, p9, p10, p11);
    }
};

// One pixel case of a table: kind, destination, source, P7..P11, expected destination.
struct PixelCase {
    int32_t kind;
    uint32_t d, s;
    int32_t p7, p8, p9, p10, p11;
    uint32_t want;
};

inline void run_pixel_cases(G2dOps& t, const std::vector<PixelCase>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        const PixelCase& c = cases[i];
        // EXPECT rather than ASSERT lets later rows run after a mismatch.
        EXPECT_EQ(t.one(c.kind, c.d, c.s, c.p7, c.p8, c.p9, c.p10, c.p11), c.want)
            << "case " << i << " kind " << c.kind << std::hex << " d " << c.d << " s " << c.s;
    }
}
