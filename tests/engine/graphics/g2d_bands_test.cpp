// Large draws shared among threads give the pixels of the same draw on one thread.
// ThreadSanitizer: large draws are shared among threads.
#include "engine/graphics/g2d_bands.h"

#include <atomic>
#include <thread>

#include "tests/engine/graphics/g2d_fixture.h"

namespace {

struct G2dBands : G2dOps {
    void TearDown() override
    {
        g2d_set_band_threads(99);
        G2dOps::TearDown();
    }
};

constexpr int32_t W = 640, H = 410;  // a last band shorter than the rest
static_assert(int64_t(W) * H >= G2D_BAND_MIN_PIXELS, "large enough to be shared");

}  // namespace

TEST_F(G2dBands, SharedDrawsGiveTheOneThreadPixels)
{
    struct Op { int32_t kind, p7, p8, p9, p10; };
    const Op ops[] = {{1, 128, 7, 255, 1}, {2, 1, 0, 0, 0},   {3, 30, -40, 0, 0}, {4, 0, 0, 0, 0},
                      {5, 0, 9, -9, 0},    {6, 0, 0, 0, 0},   {7, 50, 0, 0, 0},   {11, 2, 0, 0, 0},
                      {13, 1, 2, 3, 1},    {40, -40, 1, 0, 0}, {41, 37, -90, 3, 0}, {42, 0, 0, 0, 0},
                      {43, -20, 0, 0, 0},  {45, 12, 2, 0, 0}, {56, -128, 0, 0, 0}, {57, 12, 0, 0, 0},
                      {0, 0, 0, 0, 0}};
    for (const Op& op : ops)
        // Onto another picture, and onto itself a few rows down (each row then reads one written before it).
        for (int self = 0; self <= 1; ++self) {
            std::vector<uint32_t> results[2];
            for (int shared = 0; shared <= 1; ++shared) {
                g2d_set_band_threads(shared ? 99 : 1);
                make(1, W, H);
                make(2, W, H);
                noise(1, 1);
                noise(2, 2);
                if (self)
                    draw(1, 1, 0, 3, 0, 0, W, H - 3, op.kind, op.p7, op.p8, op.p9, op.p10);
                else
                    draw(1, 2, 0, 0, 0, 0, W, H, op.kind, op.p7, op.p8, op.p9, op.p10);
                results[shared] = pixels(1);
            }
            EXPECT_EQ(results[1], results[0]) << "kind " << op.kind << " self " << self;
        }
}

TEST_F(G2dBands, DrawsFromTwoThreadsAtOnceAreEachWhole)
{
    // A second compositor draws on another thread while this one draws: whichever finds the helpers busy
    // draws alone, and both pictures come out as one-thread draws make them.
    make(1, W, H);
    make(2, W, H);
    noise(1, 1);
    noise(2, 2);
    const std::vector<uint32_t> dst = pixels(1), src = pixels(2);

    CG2D* other = new CG2D;
    g2d_init(other, 64, 64, 32);
    g2d_create_image(other, 1, W, H, 1);
    g2d_create_image(other, 2, W, H, 1);
    uint32_t *od = g2d_get_pixels(other, 1), *os = g2d_get_pixels(other, 2);
    std::copy(src.begin(), src.end(), os);
    auto mine = [&] {
        std::copy(dst.begin(), dst.end(), px(1));
        draw(1, 2, 0, 0, 0, 0, W, H, G2D_KIND_BLEND_ADD, 20, 0, -20, 0);
        return pixels(1);
    };
    auto theirs = [&] {
        std::copy(dst.begin(), dst.end(), od);
        g2d_draw(other, 1, 2, 0, 0, 0, 0, W, H, G2D_KIND_BLEND, -40, 1, 0, 0, 0);
        return std::vector<uint32_t>(od, od + W * H);
    };
    g2d_set_band_threads(1);
    const std::vector<uint32_t> want_mine = mine(), want_theirs = theirs();
    g2d_set_band_threads(99);

    std::atomic<int> wrong{0};
    std::thread t([&] {
        for (int round = 0; round < 20; ++round)
            if (theirs() != want_theirs) ++wrong;
    });
    for (int round = 0; round < 20; ++round)
        EXPECT_EQ(mine(), want_mine) << "round " << round;
    t.join();
    EXPECT_EQ(wrong.load(), 0);
    g2d_free_all(other);
    delete other;
}
