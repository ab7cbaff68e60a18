/*
 * Checks the CG2D image table, rectangle clipping, draw dispatch, and saving and loading. The
 * fixture gives each of its tests a fresh CG2D and requires the byte count to be 0 once all images
 * are freed. The dispatch and scaling tests put record_op into g->ops, so their checks look at the
 * parameters that reach an operation after clipping and fitting, not at pixels. What it records
 * lives in globals that outlast a test, so g_calls is set to 0 before calls are counted.
 */
#include "engine/graphics/g2d.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/graphics/g2d_ops.h"
#include "tests/support/test_support.h"

namespace {

struct G2d : ::testing::Test {
    std::unique_ptr<CG2D> g = std::make_unique<CG2D>();
    void SetUp() override { g2d_init(g.get(), 16, 16, 32); }
    void TearDown() override
    {
        // The balance is checked after every test, so an image or auxiliary buffer that is
        // miscounted fails here even when the test's own checks pass.
        g2d_free_all(g.get());
        EXPECT_EQ(g->memory, 0);
    }
};

// Records the parameter block an operation receives.
G2D_DRAW_PARAM g_seen;
int g_calls;
void record_op(CG2D*, G2D_IMAGE_RECORD*, G2D_IMAGE_RECORD*, const G2D_DRAW_PARAM* p)
{
    // The block is copied, not kept by pointer, because the tests read it after the draw has
    // returned.
    g_seen = *p;
    ++g_calls;
}

TEST_F(G2d, ImageTableLifecycle)
{
    EXPECT_EQ(g2d_create_image(g.get(), 3, 4, 5, 1), 0);
    // 20 pixels plus 8 spare ones, 4 bytes each, make 112 bytes; the 32 spare bytes leave room to
    // align the pixels as checked below.
    EXPECT_EQ(g->memory, (4 * 5 + 8) * 4);
    G2D_IMAGE_RECORD* r = g2d_find_image(g.get(), 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((uintptr_t)r->pixels % 32, 0u);
    EXPECT_EQ(r->pixels, g2d_get_pixels(g.get(), 3));
    EXPECT_EQ(r->pixels[19], 0u);
    int32_t w = -1, h = -1;
    EXPECT_EQ(g2d_get_image_size(g.get(), 3, &w, &h), 0);
    // Packs both sizes into one number: 4 * 100 + 5.
    EXPECT_EQ(w * 100 + h, 405);
    EXPECT_EQ(g2d_get_image_bit_depth(g.get(), 3), 0);

    // A missing id must also overwrite the outputs, which still hold 4 and 5 here.
    EXPECT_EQ(g2d_get_image_size(g.get(), 9, &w, &h), 1);
    EXPECT_EQ(w + h, 0);
    EXPECT_EQ(g2d_get_image_bit_depth(g.get(), 9), -1);
    EXPECT_EQ(g2d_find_image(g.get(), 9), nullptr);

    // Creating over an id replaces it.
    EXPECT_EQ(g2d_create_image(g.get(), 3, 2, 2, 0), 0);
    // 48 bytes for the new image alone: the 112 of the replaced one must have been taken off.
    EXPECT_EQ(g->memory, (2 * 2 + 8) * 4);
    g2d_rename_image(g.get(), 3, 7);
    EXPECT_EQ(g2d_find_image(g.get(), 3), nullptr);
    EXPECT_EQ(g2d_find_image(g.get(), 7)->id, 7);
    g2d_free_image(g.get(), 7);
    // The second free finds no image and must not lower the count again.
    g2d_free_image(g.get(), 7);
    EXPECT_EQ(g->memory, 0);
}

TEST_F(G2d, OversizedImageIsRefusedAndLeavesNoImage)
{
    ASSERT_EQ(g2d_create_image(g.get(), 1, 2, 2, 1), 0);
    // 32767 * 32767 pixels of 4 bytes are 4294705156 bytes, more than a signed 32-bit size can
    // hold. The 2 x 2 image already under this id is given up even though the new one is refused.
    EXPECT_EQ(g2d_create_image(g.get(), 1, 32767, 32767, 1), 1);
    EXPECT_EQ(g2d_find_image(g.get(), 1), nullptr);
    EXPECT_EQ(g2d_create_image(g.get(), 1, -1, 4, 1), 1);
    EXPECT_EQ(g->memory, 0);
}

TEST_F(G2d, SwapKeepsIdsAndFreesAuxiliaryBuffers)
{
    g2d_create_image(g.get(), 1, 2, 3, 1);
    g2d_create_image(g.get(), 2, 5, 1, 1);
    g2d_fill(g.get(), 1, 1, 2, 3, 4);
    G2D_IMAGE_RECORD* a = g2d_find_image(g.get(), 1);
    ASSERT_EQ(g2d_alloc_aux(g.get(), a, 100), 0);
    // The 100 bytes asked for plus 32 for alignment; the swap below must return all 132 to the
    // count.
    EXPECT_EQ(a->aux_size, 132);
    EXPECT_EQ((uintptr_t)a->aux % 32, 0u);
    int64_t before = g->memory;
    EXPECT_EQ(g2d_swap_images(g.get(), 1, 2), 0);
    EXPECT_EQ(g->memory, before - 132);
    EXPECT_EQ(a->aux, nullptr);
    int32_t w, h;
    g2d_get_image_size(g.get(), 1, &w, &h);
    EXPECT_EQ(w * 10 + h, 51);
    g2d_get_image_size(g.get(), 2, &w, &h);
    EXPECT_EQ(w * 10 + h, 23);
    // Index 5 is the last pixel of the 2 x 3 picture, now under id 2, so the pixels moved together
    // with the size.
    EXPECT_EQ(g2d_get_pixels(g.get(), 2)[5], 0x04010203u);
    EXPECT_EQ(g2d_find_image(g.get(), 2)->id, 2);
    EXPECT_EQ(g2d_swap_images(g.get(), 1, 9), 1);
    EXPECT_EQ(g2d_alloc_aux(g.get(), nullptr, 4), 1);
}

TEST_F(G2d, FillsAndAlphaTest)
{
    g2d_create_image(g.get(), 1, 3, 2, 0);
    // 0x110 keeps its low byte, 0x10; it is not clamped to 0xFF.
    g2d_fill(g.get(), 1, 0x110, 0x20, 0x30, 0x80);
    EXPECT_EQ(g2d_get_pixels(g.get(), 1)[5], 0x80102030u);
    g2d_fill_rgb(g.get(), 1, 1, 2, 3);
    // The alpha 0x80 from the fill before survives.
    EXPECT_EQ(g2d_get_pixels(g.get(), 1)[0], 0x80010203u);
    g2d_fill(g.get(), 1, 255, 255, 255, 255);
    EXPECT_EQ(g2d_get_pixels(g.get(), 1)[2], 0xFFFFFFFFu);
    g2d_fill(g.get(), 1, 0, 0, 0, 100);

    struct Case { int32_t mode, value, want; };
    // The pixel's alpha is 100. The rows fit alpha < value for mode 0, <= for 2, different for 4
    // and >= for 5; modes 6 and -1 give 0.
    const Case cases[] = {{0, 101, 1}, {0, 100, 0}, {1, 100, 1}, {2, 100, 1}, {2, 99, 0}, {3, 99, 1},
                          {4, 100, 0}, {4, 7, 1},   {5, 100, 1}, {5, 101, 0}, {6, 100, 0}, {-1, 100, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(g2d_alpha_test(g.get(), 1, 2, 1, c.mode, c.value), c.want) << c.mode << " " << c.value;
    EXPECT_EQ(g2d_alpha_test(g.get(), 1, 3, 0, 1, 100), 0);  // x = width
    EXPECT_EQ(g2d_alpha_test(g.get(), 1, 0, -1, 1, 100), 0);
    EXPECT_EQ(g2d_alpha_test(g.get(), 5, 0, 0, 1, 0), 0);
}

TEST(Rect, ClipBlitCutsToTheRectangle)
{
    CLIP_RECT r;
    rect_set(&r, 0, 0, 10, 8);
    int32_t dx = -5, dy = 6, sx = 1, sy = 2, w = 20, h = 4;
    EXPECT_EQ(rect_clip_blit(&r, &dx, &dy, &sx, &sy, &w, &h), 0);
    // Five columns are cut on the left, so sx goes from 1 to 6 and w from 20 to 15, then to 10 at
    // the right edge. Rows 6 to 9 pass the bottom at 8, which leaves h 2 and sy unchanged.
    EXPECT_EQ(std::vector<int32_t>({dx, dy, sx, sy, w, h}), std::vector<int32_t>({0, 6, 6, 2, 10, 2}));
    dx = 10, w = 5;
    EXPECT_EQ(rect_clip_blit(&r, &dx, &dy, &sx, &sy, &w, &h), 1);
    // Columns -5 to -1 end just before the rectangle, so touching its edge counts as nothing left.
    dx = -5, w = 5;
    EXPECT_EQ(rect_clip_blit(&r, &dx, &dy, &sx, &sy, &w, &h), 1);
    unsigned char block[16];
    rect_copy_to(&r, block);
    CLIP_RECT c;
    rect_clear(&c);
    rect_copy_from(&c, block);
    int32_t x, y, cw, ch;
    rect_get(&c, &x, &y, &cw, &ch);
    EXPECT_EQ(std::vector<int32_t>({x, y, cw, ch}), std::vector<int32_t>({0, 0, 10, 8}));
}

TEST_F(G2d, DrawClipsOnlyWithTheFlag)
{
    g2d_create_image(g.get(), 0, 16, 16, 1);
    g2d_create_image(g.get(), 1, 16, 16, 1);
    g->ops[5] = record_op;
    g_calls = 0;
    g2d_draw(g.get(), 0, 1, -5, 3, 0, 0, 20, 4, 5, 7, 8, 9, 10, 11);
    EXPECT_EQ(g_seen.dx, -5);
    EXPECT_EQ(g_seen.w, 20);
    EXPECT_EQ(g_seen.kind, 5);
    EXPECT_EQ(g_seen.p11, 11);
    // The same draw clipped: 5 columns go on the left, and the operation sees kind 5 without the
    // flag.
    g2d_draw(g.get(), 0, 1, -5, 3, 0, 0, 20, 4, 5 | G2D_CLIP_FLAG, 7, 8, 9, 10, 11);
    EXPECT_EQ(std::vector<int32_t>({g_seen.dx, g_seen.sx, g_seen.w, g_seen.kind}),
              std::vector<int32_t>({0, 5, 15, 5}));
    // Nothing left after clipping, empty sizes, unknown kinds and missing images: no call.
    g2d_draw(g.get(), 0, 1, 16, 0, 0, 0, 4, 4, 5 | G2D_CLIP_FLAG, 0, 0, 0, 0, 0);
    g2d_draw(g.get(), 0, 1, 0, 0, 0, 0, 0, 4, 5, 0, 0, 0, 0, 0);
    g2d_draw(g.get(), 0, 1, 0, 0, 0, 0, 4, -1, 5 | G2D_CLIP_FLAG, 0, 0, 0, 0, 0);
    // A high bit other than the clip flag must not be masked away, or this would run kind 5.
    g2d_draw(g.get(), 0, 1, 0, 0, 0, 0, 4, 4, 5 | 0x40000000, 0, 0, 0, 0, 0);
    g2d_draw(g.get(), 9, 1, 0, 0, 0, 0, 4, 4, 5, 0, 0, 0, 0, 0);
    g2d_draw(g.get(), 0, 9, 0, 0, 0, 0, 4, 4, 5, 0, 0, 0, 0, 0);
    g2d_draw_raw(g.get(), g2d_find_image(g.get(), 0), nullptr, 0, 0, 0, 0, 4, 4, 5, 0, 0, 0, 0, 0);
    EXPECT_EQ(g_calls, 2);
    for (int32_t k : {55, 58, 1000, -1})
        g2d_draw(g.get(), 0, 1, 0, 0, 0, 0, 4, 4, k, 0, 0, 0, 0, 0);
    // The raw form takes records instead of ids; this one is valid and adds the third call.
    g2d_draw_raw(g.get(), g2d_find_image(g.get(), 0), g2d_find_image(g.get(), 1), 0, 0, 0, 0, 4, 4,
                 5 | G2D_CLIP_FLAG, 0, 0, 0, 0, 0);
    EXPECT_EQ(g_calls, 3);
}

TEST_F(G2d, ScaledKindsFitAndMapBackUnderTheClipFlag)
{
    g2d_create_image(g.get(), 0, 16, 16, 1);
    g2d_create_image(g.get(), 1, 16, 16, 1);
    // Wide enough that clipping cannot alter the fitted sizes checked next.
    rect_set(g2d_get_clip_rect(g.get()), -1000, -1000, 4000, 4000);
    g->ops[36] = record_op;
    g->ops[48] = record_op;
    // Keep aspect: the height's scale 2.0 wins, the width shrinks.
    g2d_draw(g.get(), 0, 1, 0, 0, 0, 0, 100, 50, 36 | G2D_CLIP_FLAG, 400, 100, 0, 2, 0);
    // 400 / 100 is 4.0 and 100 / 50 is 2.0; the smaller scale gives 200 x 100.
    EXPECT_EQ(g_seen.p7, 200);
    EXPECT_EQ(g_seen.p8, 100);
    // Aspect and even sizes: centred on the rectangle it replaces.
    g2d_draw(g.get(), 0, 1, 300, 300, 0, 0, 100, 50, 36 | G2D_CLIP_FLAG, 201, 100, 0, 3, 0);
    // 201 x 100 fits as 200 x 100. The centring gives dx = 300 + (100 - 200) / 2 = 250 and dy =
    // 300 + (50 - 100) / 2 = 275.
    EXPECT_EQ(std::vector<int32_t>({g_seen.p7, g_seen.p8, g_seen.dx, g_seen.dy}),
              std::vector<int32_t>({200, 100, 250, 275}));
    // Clipping the destination maps back to the source.
    rect_set(g2d_get_clip_rect(g.get()), 0, 0, 16, 16);
    // The scale is 2, so the 8 destination columns left of the clip are 4 source columns: sx 2
    // becomes 6, w 8 becomes 4 and p7 16 becomes 8.
    g2d_draw(g.get(), 0, 1, -8, 0, 2, 0, 8, 4, 48 | G2D_CLIP_FLAG, 16, 8, 0, 0, 0);
    EXPECT_EQ(std::vector<int32_t>({g_seen.dx, g_seen.sx, g_seen.w, g_seen.h, g_seen.p7, g_seen.p8}),
              std::vector<int32_t>({0, 6, 4, 4, 8, 8}));
    // A destination size of 0 draws nothing.
    g_calls = 0;
    g2d_draw(g.get(), 0, 1, 0, 0, 0, 0, 8, 4, 36 | G2D_CLIP_FLAG, 0, 8, 0, 0, 0);
    EXPECT_EQ(g_calls, 0);
}

TEST_F(G2d, WorkerCreatesAndFreesWhileMainThreadDraws)
{
    g2d_create_image(g.get(), 0, 16, 16, 1);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            g2d_create_image(g.get(), 100 + i % 4, 8, 8, 1);
            // Frees the image made two rounds earlier, so each stays alive for a while and the
            // drawing thread can meet it both present and gone.
            g2d_free_image(g.get(), 100 + (i + 2) % 4);
        }
        stop = true;
    });
    // There is no pixel check: the draws must merely survive images vanishing under them, and an
    // id missing at that moment draws nothing.
    while (!stop)
        for (int id = 100; id < 104; ++id)
            g2d_draw(g.get(), 0, id, 0, 0, 0, 0, 8, 8, G2D_KIND_COPY, 0, 0, 0, 0, 0);
    worker.join();
}

}  // namespace

namespace {

// Widens byte by byte, which is right for ASCII paths.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(G2d, SaveAndLoadRoundTrip)
{
    testsupport::TempDir dir;
    std::u16string path = u16(dir.file("pic.bmp"));
    g2d_create_image(g.get(), 1, 3, 2, 1);
    uint32_t* px = g2d_get_pixels(g.get(), 1);
    // Each pixel has its own colour, such as 0x80050A0F for the last, so swapped channels, flipped
    // rows or a lost alpha would show.
    for (int i = 0; i < 6; ++i)
        px[i] = 0x80000000u | (uint32_t)(i * 0x010203);
    EXPECT_EQ(g2d_save_image(g.get(), 1, path.c_str(), 32, nullptr), 0);
    // Neither refusal may damage the file just written, because it is loaded next.
    EXPECT_EQ(g2d_save_image(g.get(), 9, path.c_str(), 32, nullptr), 1);
    EXPECT_EQ(g2d_save_image(g.get(), 1, path.c_str(), 16, nullptr), 1);

    ASSERT_EQ(g2d_load_image(g.get(), 2, path.c_str(), nullptr, 0, 0, 0, nullptr), 0);
    int32_t w, h;
    g2d_get_image_size(g.get(), 2, &w, &h);
    EXPECT_EQ(w * 10 + h, 32);
    EXPECT_EQ(std::vector<uint32_t>(px, px + 6), std::vector<uint32_t>(g2d_get_pixels(g.get(), 2), g2d_get_pixels(g.get(), 2) + 6));
    EXPECT_EQ(g2d_get_image_bit_depth(g.get(), 2), 32);

    // From memory, with a lent CIMAGE that stays open for its info.
    std::string bytes = testsupport::read_file(dir.file("pic.bmp"));
    CIMAGE img;
    img_init(&img, 1);
    ASSERT_EQ(g2d_load_image(g.get(), 3, nullptr, bytes.data(), 0, bytes.size(), 0, &img), 0);
    ASSERT_NE(img_get_info(&img), nullptr);
    EXPECT_EQ(img_get_info(&img)->width, 3);
    img_close(&img);

    // Undecodable data over an existing id leaves the id empty; nothing else is lost.
    std::string junk = bytes.substr(0, 20);
    // 20 bytes end inside the BMP headers, so decoding fails while id 3 still holds a good image.
    EXPECT_EQ(g2d_load_image(g.get(), 3, nullptr, junk.data(), 0, junk.size(), 0, nullptr), 1);
    EXPECT_EQ(g2d_find_image(g.get(), 3), nullptr);
    EXPECT_EQ(g2d_load_image(g.get(), 2, u16(dir.file("missing.bmp")).c_str(), nullptr, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(g2d_find_image(g.get(), 2), nullptr);
    EXPECT_NE(g2d_find_image(g.get(), 1), nullptr);
}

}  // namespace
