#include <cmath>

#include "tests/engine/graphics/g2d_fixture.h"

namespace {

constexpr int32_t N = G2D_P_NONE;

TEST_F(G2dOps, ColourFormulas)
{
    run_pixel_cases(*this, {
        // kind 12 gamma step 0 keeps the colours, alpha 0
        {12, argb(9, 9, 9, 9), argb(9, 10, 128, 250), 0, 0, 0, 0, 0, argb(0, 10, 128, 250)},
        {12, 0, argb(9, 0, 255, 64), 100, -100, 999, 0, 0, argb(0, 0, 255, 127)},
        // kind 22 gamma blend at 100 copies S's colours by its alpha and keeps D's alpha
        {22, argb(7, 1, 2, 3), argb(255, 10, 128, 250), 100, 100, 100, 0, 0, argb(7, 10, 128, 250)},
        {22, argb(7, 1, 2, 3), argb(0, 10, 128, 250), 100, 0, 5000, 0, 0, argb(7, 1, 1, 3)},
        // kind 14 contrast: full range is identity; a single level flattens
        {14, 0, argb(9, 0, 77, 255), 0, 255, 0, 0, 0, argb(0, 0, 77, 255)},
        {14, 0, argb(9, 0, 77, 255), 100, 100, 0, 0, 0, argb(0, 100, 100, 100)},
        // kind 18 channel offsets, limited to 0..255
        {18, 0, argb(100, 10, 20, 30), -20, 300, 5, -255, 0, argb(0, 0, 255, 35)},
        // kind 23 grey: direct with alpha modes, blended by P11
        {23, argb(7, 1, 2, 3), argb(9, 0, 255, 0), 1, 0, 0, 0, N, argb(7, 150, 150, 150)},
        {23, argb(7, 1, 2, 3), argb(9, 0, 255, 0), 2, 0, 0, 0, N, argb(15, 150, 150, 150)},
        {23, argb(7, 1, 2, 3), argb(255, 0, 255, 0), 0, 0, 0, 0, 255, argb(0, 150, 150, 150)},
        {23, argb(7, 200, 200, 200), argb(255, 100, 100, 100), 1, 0, 0, 0, 0, argb(7, 199, 199, 199)},
        {23, argb(7, 1, 2, 3), argb(9, 0, 255, 0), 3, 0, 0, 0, N, argb(7, 1, 2, 3)},
        // kind 37 tinted grey
        {37, argb(7, 1, 2, 3), argb(9, 255, 255, 255), 10, 20, 30, 0, N, argb(0, 10, 20, 30)},
        {37, argb(7, 1, 2, 3), argb(9, 128, 128, 128), 200, 0, 255, 1, N, argb(7, 100, 0, 128)},
        // kind 24 HSL: the hue is limited to 360, which is red; pure blue survives the round trip
        {24, 0, argb(9, 0, 255, 0), 400, 0, 0, 0, 0, argb(0, 255, 0, 0)},
        {24, 0, argb(9, 0, 0, 255), 0, 0, 0, 0, 0, argb(0, 0, 0, 255)},
        {24, 0, argb(9, 0, 0, 255), 0, -100, 0, 0, 0, argb(0, 127, 127, 127)},
        // kind 28 invert keeps alpha
        {28, 0, argb(7, 1, 2, 3), 0, 0, 0, 0, 0, argb(7, 254, 253, 252)},
        // kind 31 posterise: two levels split at 128; 256 levels are identity
        {31, 0, argb(5, 127, 128, 255), 2, 0, 0, 0, 0, argb(5, 0, 255, 255)},
        {31, 0, argb(5, 127, 128, 3), 256, 0, 0, 0, 0, argb(5, 127, 128, 3)},
        {31, 0, argb(5, 0, 100, 255), 3, 0, 0, 0, 0, argb(5, 0, 127, 255)},
        // kind 33 red key: far from red copies S; at pure red D's bytes are doubled and pushed
        {33, argb(1, 10, 20, 30), argb(4, 0, 200, 0), 0, 0, 0, 50, 0, argb(4, 0, 200, 0)},
        {33, argb(1, 10, 20, 30), argb(4, 255, 0, 0), 0, 0, 0, 0, 0, argb(4, 10, 20, 29)},
    });
}

TEST_F(G2dOps, GammaIdentityForEveryValue)
{
    uint32_t* s = make(2, 256, 1);
    for (uint32_t v = 0; v < 256; ++v)
        s[v] = argb(255, v, v, v);
    make(1, 256, 1, 0);
    draw(1, 2, 0, 0, 0, 0, 256, 1, 12);
    for (uint32_t v = 0; v < 256; ++v)
        ASSERT_EQ(px(1)[v], argb(0, v, v, v)) << v;
    make(1, 256, 1, 0);
    draw(1, 2, 0, 0, 0, 0, 256, 1, 22, 100, 100, 100);
    for (uint32_t v = 0; v < 256; ++v)
        ASSERT_EQ(px(1)[v], argb(0, v, v, v)) << v;
}

TEST_F(G2dOps, MedianLevelMovesAFlatColourTo128)
{
    make(2, 4, 4, argb(3, 60, 60, 60));
    // The median bin 60 (minus one, as every pixel lies in it) plus the shift becomes the pivot m.
    const int32_t shifts[][2] = {{0, 128}, {5, 120}, {-5, 131}};
    for (const auto& c : shifts) {
        make(1, 4, 4, 0);
        draw(1, 2, 0, 0, 0, 0, 4, 4, 17, c[0]);
        EXPECT_EQ(px(1)[5] & 0xFFFFFFu, (uint32_t)c[1] * 0x010101u) << c[0];
        EXPECT_EQ(px_a(px(1)[5]), 3u);
    }
}

TEST_F(G2dOps, ToneCurvesRebuildWhenTheModeChanges)
{
    make(2, 1, 1, argb(8, 255, 255, 255));
    make(1, 1, 1, 0);
    draw(1, 2, 0, 0, 0, 0, 1, 1, 39, 1);
    EXPECT_GE(px_r(px(1)[0]), 254u);
    draw(1, 2, 0, 0, 0, 0, 1, 1, 39, 0);  // mode 0 with strength 0: every curve is 0
    EXPECT_EQ(px(1)[0], argb(8, 0, 0, 0));
    draw(1, 2, 0, 0, 0, 0, 1, 1, 39, 0, 25500, 0, 0);
    EXPECT_EQ(px(1)[0], argb(8, (uint32_t)((1.0f - expf(-255.0f)) * 255.0f), 0, 0));
    draw(1, 2, 0, 0, 0, 0, 1, 1, 39, 7, 1, 1, 1);  // unknown mode keeps the curves
    EXPECT_EQ(px(1)[0], argb(8, 255, 0, 0));
}

TEST_F(G2dOps, NoisePaths)
{
    uint32_t* s = make(2, 16, 1);
    for (int i = 0; i < 16; ++i)
        s[i] = argb(9, 10 * i, 5 * i, 200);
    make(1, 16, 1, 0);
    draw(1, 2, 0, 0, 0, 0, 16, 1, 29, 256, 256, 0);
    bool varied = false;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(px(1)[i] & 0xFFFFFF00u, s[i] & 0x00FFFF00u);
        varied |= px_b(px(1)[i]) != px_b(px(1)[0]);
    }
    EXPECT_TRUE(varied);
    draw(1, 2, 0, 0, 0, 0, 16, 1, 29, 0, 0, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(px(1)[i], px_b(px(1)[i]) * 0x010101u);
    draw(1, 2, 0, 0, 0, 0, 16, 1, 29, 256, 256, 256);
    EXPECT_EQ(pixels(1), pixels(2));
}

TEST_F(G2dOps, Filters3x3)
{
    // A hard black-to-white edge: Sobel gives 255 at the edge, not more; the border is not written.
    uint32_t* s = make(2, 4, 3, argb(7, 0, 0, 0));
    for (int y = 0; y < 3; ++y)
        s[y * 4 + 2] = s[y * 4 + 3] = argb(7, 255, 255, 255);
    make(1, 4, 3, 1);
    draw(1, 2, 0, 0, 0, 0, 4, 3, 16, 3, 1);
    EXPECT_EQ(px(1)[5], argb(7, 255, 255, 255));
    EXPECT_EQ(px(1)[6], argb(7, 255, 255, 255));
    EXPECT_EQ(px(1)[0], 1u);
    EXPECT_EQ(px(1)[4], 1u);
    make(1, 4, 3, 1);
    draw(1, 2, 0, 0, 0, 0, 4, 2, 16, 3, 1);  // fewer than 3 rows: nothing
    draw(1, 2, 0, 0, 0, 0, 4, 3, 16, 7, 1);  // no such kernel pair: nothing
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(12, 1u));

    // The blur kernel sums to 4027: flat 255 becomes 250, flat 100 becomes 98.
    make(2, 3, 3, argb(9, 255, 100, 0));
    make(1, 3, 3, 1);
    draw(1, 2, 0, 0, 0, 0, 3, 3, 20);
    EXPECT_EQ(px(1)[4], argb(0, 250, 98, 0));
    EXPECT_EQ(px(1)[3], 1u);

    // Smoothing covers the border; a 2 x 2 picture is all corners (two neighbours each in mode four).
    s = make(2, 2, 2);
    s[0] = 0, s[1] = 100, s[2] = 200, s[3] = 44;
    make(1, 2, 2, 1);
    draw(1, 2, 0, 0, 0, 0, 2, 2, 38, 0, 1);
    EXPECT_EQ(px(1)[0], 150u);
    make(2, 3, 3, argb(9, 10, 20, 30));
    draw(1, 2, 0, 0, 0, 0, 3, 3, 38, 40, 0);  // flat stays flat in every position (weights sum to 4096)
    make(1, 3, 3, 1);
    draw(1, 2, 0, 0, 0, 0, 3, 3, 38, 40, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(9, argb(0, 10, 20, 30)));
    make(1, 3, 3, 1);
    draw(1, 2, 0, 0, 0, 0, 3, 1, 38, 40, 0);
    EXPECT_EQ(pixels(1), std::vector<uint32_t>(9, 1u));
}

TEST(Hsl, Conversions)
{
    uint16_t h, s, l;
    rgb_to_hsl(argb(0, 255, 0, 0), &h, &s, &l);
    EXPECT_EQ(std::vector<int>({h, s, l}), std::vector<int>({0, 100, 50}));
    rgb_to_hsl(argb(0, 0, 128, 255), &h, &s, &l);
    EXPECT_EQ(h, 209);
    rgb_to_hsl(argb(0, 255, 0, 255), &h, &s, &l);  // R and B tie: B wins
    EXPECT_EQ(h, 300);
    rgb_to_hsl(argb(0, 40, 40, 40), &h, &s, &l);
    EXPECT_EQ(std::vector<int>({h, s, l}), std::vector<int>({0, 0, 15}));
    uint32_t p;
    hsl_to_rgb(120, 100, 50, &p);
    EXPECT_EQ(p, argb(0, 0, 255, 0));
    hsl_to_rgb(0, 0, 100, &p);
    EXPECT_EQ(p, argb(0, 255, 255, 255));
    EXPECT_EQ(hsl_hue_component(0.0f, 1.0f, 30), 127);
}

}  // namespace
