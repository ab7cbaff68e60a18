#include "engine/graphics/view_fit.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    int32_t W, H, w, h;
    float scale;
    int32_t vw, vh, mx, my, sw, sh, ox, oy, extra;
};

}  // namespace

TEST(ViewFit, FitsByTheRelativelyNarrowerAxis)
{
    const FitCase cases[] = {
        // Equal aspect ratios take the width branch: no margins.
        {1920, 1080, 1280, 720, 1.5f, 1280, 720, 0, 0, 1920, 1080, 0, 0, 0},
        // Taller target; single precision keeps the scaled height at 1024 (double would give 1025).
        {1280, 1024, 1920, 1080, 1280.0f / 1920.0f, 1920, 1536, 0, 228, 1280, 1024, 0, 0, 0},
        // An odd vertical margin leaves the rounding extra.
        {1280, 1025, 1920, 1080, 1280.0f / 1920.0f, 1920, 1537, 0, 228, 1280, 1025, 0, 0, 1},
        // Wider target: margins left and right.
        {2560, 1080, 1920, 1080, 1.0f, 2560, 1080, 320, 0, 2560, 1080, 0, 0, 0},
    };
    for (const FitCase& c : cases) {
        VIEW_FIT f;
        ASSERT_EQ(fit_aspect(&f, c.W, c.H, c.w, c.h), 0);
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " <- " << c.w << "x" << c.h);
        EXPECT_FLOAT_EQ(f.scale, c.scale);
        EXPECT_EQ(f.virtual_w, c.vw);
        EXPECT_EQ(f.virtual_h, c.vh);
        EXPECT_EQ(f.margin_x, c.mx);
        EXPECT_EQ(f.margin_y, c.my);
        EXPECT_EQ(f.scaled_w, c.sw);
        EXPECT_EQ(f.scaled_h, c.sh);
        EXPECT_EQ(f.offset_x, c.ox);
        EXPECT_EQ(f.offset_y, c.oy);
        EXPECT_EQ(f.rounding_extra, c.extra);
    }
}

TEST(ViewFit, ZeroOrNegativeSizesLeaveTheIdentityFit)
{
    const int32_t sizes[][4] = {{0, 720, 1280, 720}, {1280, 0, 1280, 720}, {1280, 720, 0, 720},
                                {1280, 720, 1280, 0}, {-1280, 720, 1280, 720}};
    for (const auto& s : sizes) {
        VIEW_FIT f;
        f.margin_x = 77;
        EXPECT_EQ(fit_aspect(&f, s[0], s[1], s[2], s[3]), 1);
        EXPECT_EQ(f.scale, 1.0f);
        EXPECT_EQ(f.margin_x, 0);
        EXPECT_EQ(f.scaled_w, 0);
    }
}

TEST(ResList, ExactSizeOrEvenDivisorComesFirst)
{
    const RES_ENTRY e[] = {{1920, 1080, 5}, {1280, 720, 7}, {-1, 0, 9}};
    CRES_LIST l;
    reslist_init(&l, e, 3, 2560, 1440);
    EXPECT_EQ(reslist_exact(&l), 1);  // twice its size, before any ratio comparison
    reslist_init(&l, e, 3, 1920, 1080);
    EXPECT_EQ(reslist_exact(&l), 0);
    reslist_init(&l, e, 3, 1366, 768);
    EXPECT_EQ(reslist_exact(&l), -1);
    reslist_init(&l, e, 3, 0, 0);  // a zero wanted size matches nothing
    EXPECT_EQ(reslist_exact(&l), -1);
}

TEST(ResList, NearestPrefersACoveringEntryAndNeverALargerOne)
{
    // 1366 x 768: ratio 177.
    const RES_ENTRY larger_both[] = {{1920, 1080, 1}, {1280, 1024, 2}};
    CRES_LIST l;
    reslist_init(&l, larger_both, 2, 1366, 768);
    EXPECT_EQ(reslist_nearest(&l, 4), 1);  // the exact ratio of entry 0 does not help: it is larger

    // Entry 0 has the closer ratio (d 7) but is short of the height; entry 1 covers the window (d 26).
    const RES_ENTRY cover[] = {{1400, 760, 1}, {1366, 900, 2}};
    reslist_init(&l, cover, 2, 1366, 768);
    EXPECT_EQ(reslist_nearest(&l, 4), 1);
    reslist_init(&l, cover, 1, 1366, 768);
    EXPECT_EQ(reslist_nearest(&l, 4), 0);  // no covering entry: the closest ratio

    // Smaller on both axes is skipped too; equal distances keep the earlier entry.
    const RES_ENTRY ties[] = {{1000, 500, 1}, {1400, 760, 2}, {1400, 760, 3}};
    reslist_init(&l, ties, 3, 1366, 768);
    EXPECT_EQ(reslist_nearest(&l, 4), 1);

    const RES_ENTRY unusable[] = {{1366, 768, -1}, {0, 768, 4}, {1366, -5, 4}};
    reslist_init(&l, unusable, 3, 1366, 768);
    EXPECT_EQ(reslist_exact(&l), -1);
    EXPECT_EQ(reslist_nearest(&l, 4), -1);
    reslist_init(&l, cover, 2, 1366, 0);
    EXPECT_EQ(reslist_nearest(&l, 4), -1);
}

TEST(ResList, ChooseKeepsTheDefaultAtTheDesignSizeOrWithoutMatch)
{
    const RES_ENTRY e[] = {{640, 360, 11}, {1400, 760, 12}};
    EXPECT_EQ(reslist_choose(e, 2, 1280, 720, 1280, 720, 99), 99);  // the size it was laid out for
    EXPECT_EQ(reslist_choose(e, 2, 1920, 1080, 1280, 720, 99), 11);  // exact divisor
    EXPECT_EQ(reslist_choose(e, 2, 1366, 768, 1280, 720, 99), 12);   // nearest ratio
    EXPECT_EQ(reslist_choose(e, 2, 300, 200, 1280, 720, 99), 99);    // every variant is larger
    EXPECT_EQ(reslist_choose(nullptr, 8, 1366, 768, 1280, 720, 99), 99);
}
