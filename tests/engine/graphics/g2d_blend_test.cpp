#include "tests/engine/graphics/g2d_fixture.h"

namespace {

TEST_F(G2dOps, BlendFillAndChannelFormulas)
{
    run_pixel_cases(*this, {
        // kind 0 copy, whole pixel
        {0, argb(1, 2, 3, 4), argb(9, 8, 7, 6), 0, 0, 0, 0, 0, argb(9, 8, 7, 6)},
        // kind 19 fill: P7 R, P8 G, P9 B, P10 A
        {19, 0, 0, 10, 20, 30, 40, 0, argb(40, 10, 20, 30)},
        // kind 1 blend level: 256 keeps D (alpha cleared without P10), 0 gives S, P10 blends alpha by P7
        {1, argb(200, 100, 150, 250), argb(7, 0, 50, 60), 256, 256, 256, 0, 0, argb(0, 100, 150, 250)},
        {1, argb(200, 100, 150, 250), argb(7, 0, 50, 60), 0, 0, 0, 1, 0, argb(7, 0, 50, 60)},
        {1, argb(200, 100, 150, 250), argb(0, 0, 50, 60), 128, 256, 0, 1, 0, argb(100, 50, 150, 60)},
        {1, argb(200, 100, 150, 250), argb(0, 0, 50, 60), 999, -5, 0, 0, 0, argb(0, 100, 50, 60)},
        // kind 54 tint: D only, P10 0 paints the colour, 256 keeps D, alpha 0
        {54, argb(9, 100, 100, 100), 0, 10, 20, 30, 0, 0, argb(0, 10, 20, 30)},
        {54, argb(9, 100, 100, 100), 0, 10, 20, 30, 256, 0, argb(0, 100, 100, 100)},
        {54, argb(9, 100, 100, 100), 0, 0, 200, 100, 128, 0, argb(0, 50, 150, 100)},
        // kind 2 average: halves, or three parts D to one part S
        {2, argb(9, 1, 255, 3), argb(9, 255, 0, 1), 0, 0, 0, 0, 0, argb(0, 127, 127, 1)},
        {2, argb(9, 200, 0, 100), argb(9, 0, 200, 100), 1, 0, 0, 0, 0, argb(0, 150, 50, 100)},
        {2, argb(9, 200, 0, 100), argb(9, 0, 200, 100), 2, 0, 0, 0, 0, argb(9, 200, 0, 100)},
        // kind 3 add level (P + 256 strength, D.A kept) and kind 5 subtract level (alpha 0)
        {3, argb(9, 100, 100, 100), argb(1, 200, 100, 0), 0, -128, 256, 0, 0, argb(9, 255, 150, 100)},
        {5, argb(9, 100, 100, 100), argb(1, 200, 200, 255), -128, -192, 0, 0, 0, argb(0, 0, 50, 0)},
        // kind 4 packed add: per-byte saturation, no carry into the neighbour, alpha wraps
        {4, argb(128, 240, 240, 240), argb(144, 32, 32, 32), 0, 0, 0, 0, 0, argb(16, 255, 255, 255)},
        {4, argb(0, 0, 0, 240), argb(0, 0, 0, 32), 0, 0, 0, 0, 0, argb(0, 0, 0, 255)},
        // kind 6 packed subtract
        {6, argb(5, 16, 32, 48), argb(6, 32, 16, 16), 0, 0, 0, 0, 0, argb(255, 0, 16, 32)},
        // kind 40 blend: opaque S copies, transparent S leaves D within a step, levels -128 and -255
        {40, argb(0x40, 200, 200, 200), argb(255, 10, 20, 30), 0, 1, 0, 0, 0, argb(0x40, 10, 20, 30)},
        {40, argb(0x40, 255, 255, 255), argb(0, 0, 0, 0), 0, 0, 0, 0, 0, argb(0, 254, 254, 254)},
        {40, argb(0x40, 255, 100, 0), argb(255, 0, 200, 0), -128, 2, 0, 0, 0, argb(255, 127, 150, 0)},
        {40, argb(0x40, 100, 255, 0), argb(255, 200, 0, 0), -255, 1, 0, 0, 0, argb(0x40, 100, 254, 0)},
        {40, argb(0x40, 100, 255, 0), argb(0, 200, 0, 7), 255, 1, 0, 0, 0, argb(0x40, 200, 0, 7)},
        {40, argb(0x40, 100, 255, 0), argb(0, 200, 0, 7), 9999, 1, 0, 0, 0, argb(0x40, 200, 0, 7)},
        {40, argb(0x40, 100, 255, 0), argb(255, 200, 0, 7), -9999, 1, 0, 0, 0, argb(0x40, 100, 254, 0)},
        // kind 45 blend inverse
        {45, argb(0x40, 0, 0, 0), argb(255, 10, 20, 30), 0, 0, 0, 0, 0, argb(0, 245, 235, 225)},
        // kind 41 blend add: strengths -256 (nothing), 0, 256 (saturates); D.A kept
        {41, argb(9, 100, 100, 100), argb(255, 100, 100, 100), -256, 0, 256, 0, 0, argb(9, 100, 199, 255)},
        {41, argb(9, 100, 100, 100), argb(128, 100, 100, 100), 0, 0, 0, 0, 0, argb(9, 150, 150, 150)},
        // kind 42 blend subtract: alpha 0 without mask
        {42, argb(9, 200, 200, 0), argb(255, 100, 100, 100), 0, -256, 0, 0, 0, argb(0, 101, 200, 0)},
        // kind 56 multiply and 57 screen: opaque and fully faded by the level
        {56, argb(9, 200, 200, 200), argb(255, 128, 128, 128), 0, 0, 0, 0, 0, argb(9, 100, 100, 100)},
        {56, argb(9, 200, 200, 200), argb(255, 128, 128, 128), -255, 0, 0, 0, 0, argb(9, 199, 199, 199)},
        {57, argb(9, 200, 200, 200), argb(255, 128, 128, 128), 0, 0, 0, 0, 0, argb(9, 228, 228, 228)},
        {57, argb(9, 200, 200, 200), argb(255, 128, 128, 128), -255, 0, 0, 0, 0, argb(9, 200, 200, 200)},
        // kind 43 alpha level copy
        {43, argb(1, 2, 3, 4), argb(0, 8, 7, 6), 0, 0, 0, 0, 0, argb(1, 2, 3, 4)},
        {43, argb(1, 2, 3, 4), argb(0, 8, 7, 6), 1, 0, 0, 0, 0, argb(0, 8, 7, 6)},
        // kind 11 channel copy, modes 0..3 and an unknown one
        {11, argb(1, 2, 3, 4), argb(5, 6, 7, 8), 0, 0, 0, 0, 0, argb(1, 6, 7, 8)},
        {11, argb(1, 2, 3, 4), argb(5, 6, 7, 8), 1, 0, 0, 0, 0, argb(8, 2, 3, 4)},
        {11, argb(1, 2, 3, 4), argb(5, 6, 7, 8), 2, 0, 0, 0, 0, argb(1, 5, 5, 5)},
        {11, argb(1, 2, 3, 4), argb(5, 6, 7, 8), 3, 0, 0, 0, 0, argb(5, 2, 3, 4)},
        {11, argb(1, 2, 3, 4), argb(5, 6, 7, 8), 4, 0, 0, 0, 0, argb(1, 2, 3, 4)},
        // kind 13 colour key: the key colour leaves D; other colours copy, with or without D's alpha
        {13, argb(1, 2, 3, 4), argb(5, 6, 7, 8), 6, 7, 8, 0, 0, argb(1, 2, 3, 4)},
        {13, argb(1, 2, 3, 4), argb(5, 6, 7, 9), 6, 7, 8, 0, 0, argb(5, 6, 7, 9)},
        {13, argb(1, 2, 3, 4), argb(5, 6, 7, 9), 6, 7, 8, 1, 0, argb(1, 6, 7, 9)},
        // kind 7 threshold in percent of lightness, unsigned comparison
        {7, 0, argb(9, 255, 255, 255), 100, 0, 0, 0, 0, 0},
        {7, 0, argb(9, 255, 255, 255), -1, 0, 0, 0, 0, 0},
        {7, 0, argb(9, 3, 3, 3), 0, 0, 0, 0, 0, 0x00FFFFFFu},
        {7, 0, argb(9, 2, 2, 2), 0, 0, 0, 0, 0, 0},
        {7, 0, argb(9, 0, 255, 128), 49, 0, 0, 0, 0, 0x00FFFFFFu},
    });
}

TEST_F(G2dOps, VectorPathsGiveTheScalarPixels)
{
    struct Op { int32_t kind, p7, p8, p9, p10; };
    const Op ops[] = {{40, 0, 0, 0, 0},      {40, -128, 1, 0, 0},    {40, -255, 2, 0, 0}, {40, 77, 1, 0, 0},
                      {40, 255, 0, 0, 0},    {40, 600, 2, 0, 0},     {41, 0, 0, 0, 0},    {41, -256, 100, 256, 0},
                      {41, 37, -90, 3, 0},   {41, -256, -256, -256, 0}, {41, 0, 0, 1, 0}, {56, 0, 0, 0, 0},
                      {56, -128, 0, 0, 0},   {56, -255, 0, 0, 0},    {56, 90, 0, 0, 0},   {57, 0, 0, 0, 0},
                      {57, -128, 0, 0, 0},   {57, -255, 0, 0, 0},    {57, 12, 0, 0, 0},   {57, 200, 0, 0, 0},
                      {56, 255, 0, 0, 0},    {57, -9999, 0, 0, 0},   {1, 0, 0, 0, 0},     {1, 256, 256, 256, 1},
                      {1, 128, 7, 255, 1},   {1, 300, -5, 100, 0},   {1, 1, 255, 129, 9}};
    for (const Op& op : ops) {
        // Onto another picture, and onto itself one pixel to the right (rows read while they are written).
        for (int self = 0; self <= 1; ++self) {
            std::vector<uint32_t> results[3];
            for (int level = 0; level <= g2d_simd_best(); ++level) {
                g2d_set_simd_level(level);
                make(1, 37, 5);
                make(2, 37, 5);
                noise(1, 1);
                noise(2, 2);
                // Whole range of alpha bytes, including 0 and 255.
                px(2)[0] &= 0x00FFFFFF;
                px(2)[1] |= 0xFF000000;
                if (self)
                    draw(1, 1, 1, 0, 0, 0, 36, 5, op.kind, op.p7, op.p8, op.p9, op.p10);
                else
                    draw(1, 2, 0, 0, 0, 0, 37, 5, op.kind, op.p7, op.p8, op.p9, op.p10);
                results[level] = pixels(1);
            }
            for (int level = 1; level <= g2d_simd_best(); ++level)
                EXPECT_EQ(results[level], results[0]) << "kind " << op.kind << " p7 " << op.p7 << " path " << level
                                                      << " self " << self;
        }
    }
}

TEST_F(G2dOps, CopyHandlesOverlapAndStaysInsideImages)
{
    uint32_t* p = make(1, 4, 4);
    for (int i = 0; i < 16; ++i)
        p[i] = i;
    draw(1, 1, 0, 1, 0, 0, 4, 3, 0);  // rows move down by one within the same image
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    make(2, 2, 2, 7);
    draw(1, 2, -1, 3, 0, 0, 100, 100, 0);  // reaches outside both: only the overlap is written
    EXPECT_EQ(pixels(1)[12], 7u);
    EXPECT_EQ(pixels(1)[13], 9u);
}

TEST_F(G2dOps, FrameBands)
{
    make(1, 10, 40, argb(1, 1, 1, 1));
    make(2, 10, 40, argb(2, 2, 2, 2));
    draw(1, 2, 0, 0, 0, 0, 10, 40, 21, 9, 8, 7, 100);
    // Band width min(w, h) / 2 = 5 caps P10 = 100: every column lies in the left or right band.
    for (uint32_t v : pixels(1))
        EXPECT_EQ(v, argb(0, 9, 8, 7));
    draw(1, 2, 0, 0, 0, 0, 10, 40, 21, 9, 8, 7, 0);
    for (uint32_t v : pixels(1))
        EXPECT_EQ(v, argb(2, 2, 2, 2));
    draw(1, 2, 0, 0, 0, 0, 10, 40, 21, 9, 8, 7, 2);
    EXPECT_EQ(px(1)[10 * 20 + 1], argb(0, 9, 8, 7));
    EXPECT_EQ(px(1)[10 * 20 + 2], argb(2, 2, 2, 2));
    EXPECT_EQ(px(1)[10 * 38 + 5], argb(0, 9, 8, 7));
}

TEST_F(G2dOps, MaskedBlendsFollowTheMaskAndResetItsOrigin)
{
    make(1, 3, 1, argb(0x11, 0, 0, 0));
    make(5, 3, 1, argb(0x22, 200, 200, 200));
    uint32_t* m = make(7, 4, 1, 0);  // source id 5 + P10 2
    m[1] = 0x00FFFF00;                // B = 0: not drawn
    m[2] = 1;
    m[3] = 1;
    g2d_set_mask_offset(g.get(), 4, 1, 0);
    draw(1, 5, 0, 0, 0, 0, 3, 1, 40, 255, 0, 0, 2);
    // Mask x = 1 + j: pixels 1 and 2 drawn, D.A kept; pixel 0 reads mask pixel 1 (B = 0).
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({argb(0x11, 0, 0, 0), argb(0x11, 200, 200, 200), argb(0x11, 200, 200, 200)}));
    EXPECT_EQ(g->mask_x, 0);
    EXPECT_EQ(g->mask_slot, 0);
    // A missing mask draws nothing and still resets the origin.
    make(1, 3, 1, 0);
    g2d_set_mask_offset(g.get(), 4, 1, 1);
    draw(1, 5, 0, 0, 0, 0, 3, 1, 57, 0, 0, 0, 9);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(3, 0u));
    EXPECT_EQ(g->mask_y, 0);
    // Subtract keeps D.A under the mask.
    make(1, 3, 1, argb(0x11, 255, 255, 255));
    draw(1, 5, 0, 0, 0, 0, 3, 1, 42, 0, 0, 0, 2);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({argb(0x11, 255, 255, 255), argb(0x11, 255, 255, 255),
                                                argb(0x11, 229, 229, 229)}));
}

TEST_F(G2dOps, CompositeCrossFadesAndAlwaysClips)
{
    make(1, 4, 4, argb(0, 0, 0, 0));
    make(10, 2, 2, 0);
    make(11, 2, 2, argb(255, 100, 100, 100));
    make(12, 2, 2, argb(255, 0, 0, 0));
    rect_set(g2d_get_clip_rect(g.get()), 0, 0, 3, 3);
    draw(1, 10, 2, 2, 5, 5, 2, 2, 44, 0);  // no clip flag: still cut to the clip rectangle
    EXPECT_EQ(px(1)[2 * 4 + 2], argb(0, 100, 100, 100));
    EXPECT_EQ(px(1)[2 * 4 + 3], 0u);
    EXPECT_EQ(px(1)[3 * 4 + 2], 0u);
    draw(1, 10, 0, 0, 0, 0, 2, 2, 44, 127);  // level 128: half way toward picture id + 2
    EXPECT_EQ(px(1)[0], argb(0, 50, 50, 50));
    g2d_free_image(g.get(), 12);
    make(1, 4, 4, 0);
    draw(1, 10, 0, 0, 0, 0, 2, 2, 44, 0);
    EXPECT_EQ(px(1)[0], 0u);
}

TEST_F(G2dOps, InterlaceBandsAndSizeCheck)
{
    make(1, 1, 8, 0);
    make(2, 1, 8, 1);
    make(3, 1, 8, 2);
    // Band rows 2..7 (length 6), P9 = 1: S on the lines where m >> 1 < 1 (k odd) or k >> 1 < 1 (k even).
    draw(1, 2, 0, 0, 0, 2, 1, 6, 49, 3, 0, 1);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({1, 1, 2, 1, 2, 2, 2, 2}));
    draw(1, 2, 0, 0, 0, 2, 1, 6, 49, 3, 0, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({1, 1, 2, 2, 2, 2, 2, 2}));
    // A band running past the picture only covers the lines that exist.
    draw(1, 2, 0, 0, 0, 6, 1, 1000, 49, 3, 0, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({1, 1, 1, 1, 1, 1, 2, 2}));
    make(4, 1, 7, 5);
    make(1, 1, 8, 9);
    draw(1, 2, 0, 0, 0, 0, 1, 8, 49, 4, 0, 0);
    draw(1, 2, 0, 0, 0, 0, 1, 8, 49, 99, 0, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(8, 9u));
}

TEST_F(G2dOps, ConvertDepthStaysInsideTheDestination)
{
    uint32_t* s = make(2, 2, 1, 0);
    s[0] = 0x7C1F | (0x03E0u << 16);  // two 5:5:5 values: red+blue, green
    make(1, 1, 1, 0);
    draw(1, 2, 0, 0, 0, 0, 1, 1, 10, 32, 16);  // destination holds one of the two pixels
    EXPECT_EQ(px(1)[0], argb(0, 248, 0, 248));
    make(1, 2, 1, 0xAA000000);
    draw(1, 2, 0, 0, 0, 0, 1, 1, 10, 32, 16);
    EXPECT_EQ(px(1)[1], argb(0, 0, 248, 0));
    uint8_t* b = (uint8_t*)s;
    for (int i = 0; i < 8; ++i)
        b[i] = uint8_t(i + 1);
    make(1, 2, 1, 0xAA000000);
    draw(1, 2, 0, 0, 0, 0, 1, 1, 10, 32, 24);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>({0xAA030201u, 0xAA060504u}));
    make(1, 1, 1, 0);
    draw(1, 2, 0, 0, 0, 0, 1, 1, 10, 24, 32);  // 4 bytes hold one packed pixel
    EXPECT_EQ(px(1)[0], 0x00030201u);
}

}  // namespace
