/*
 * Drives the facade with the software renderer on a 160 x 90 screen and checks the results by
 * reading pixels back from slots, from the window view and from a written picture file. The config
 * and the slots are shared state, so each fixture test begins with start(), which zeroes the
 * config and brings the facade up, and TearDown shuts it down and zeroes the config again. The
 * last test stands outside the fixture because there gx_init must fail, so it does the same setup
 * and cleanup by hand.
 */
#include "Classes/component/application.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/config.h"
#include "engine/base/archive.h"
#include "engine/base/block.h"
#include "engine/base/display.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A renderer of kind 0 over a logical screen of 160 x 90, with the back buffer scaled by the DPI factor.
class GxTest : public ::testing::Test {
protected:
    void start(float dpi)
    {
        // Zero is also the value that selects renderer kind 0, so nothing an earlier test put in
        // the config reaches gx_init.
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
        // The zeroed field would read as picture 0; the screenshot test sets 3 when it wants a
        // mark.
        cfg_get_game()->mark_picture = -1;
        gx_reset_pointers();
        ASSERT_EQ(gx_init(nullptr, 0, 160, 90, 32, dpi, dpi, nullptr, 4), 0);
    }
    void TearDown() override
    {
        gx_shutdown();
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    }
    // Rows are as long as the slot is wide, with no padding. Nothing is bounds checked, so the
    // slot must exist and x, y must lie inside it. Values are 0xAARRGGBB: the colour 10, 20, 30,
    // 255 reads as 0xFF0A141E.
    static uint32_t pixel(int32_t slot, int x, int y)
    {
        int32_t w = 0, h = 0;
        gx_texture_size(slot, &w, &h);
        return g2d_get_pixels(gx_g2d(), slot)[size_t(y) * w + x];
    }
};

using testsupport::bmp32;

}  // namespace

TEST_F(GxTest, StartsWithTheScreenSlot)
{
    start(1.0f);
    char16_t name[16];
    gx_renderer_name(name);
    EXPECT_EQ(std::u16string(name), u"G2D");
    int32_t w, h;
    gx_screen_size(&w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 90);
    EXPECT_EQ(gx_texture_size(GX_SLOT_SCREEN, &w, &h), 0);
    EXPECT_EQ(w, 160);
    EXPECT_FALSE(gx_texture_exists(GX_SLOT_WINDOW_COPY));
    // A slot without a picture returns 1 and still writes the size: w held 160 and becomes 0.
    EXPECT_EQ(gx_texture_size(555, &w, &h), 1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(gx_texture_bit_depth(555), -1);
}

TEST_F(GxTest, PresentShowsTheFrameAtTheWindowSize)
{
    // Factor 2 makes the back buffer 320 x 180 while slot 0 stays 160 x 90, so presenting has to
    // scale.
    start(2.0f);
    gx_set_color(GX_SLOT_SCREEN, 255, 0, 0, 255);
    gx_present(nullptr, 160, 90);
    const CGDI_VIEW* v = gx_gdi_view();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->width, 320);
    EXPECT_EQ(v->pixels[0], 0xFFFF0000u);
    // The last pixel shows that the scaled frame reaches the far corner.
    EXPECT_EQ(v->pixels[size_t(320) * 180 - 1], 0xFFFF0000u);

    // After the back buffer changes size, the window copy follows it.
    ASSERT_EQ(gx_resize_display(1, 200, 100, 0, 0), 0);
    // A new colour for each present, so that a frame left from the one before would fail.
    gx_set_color(GX_SLOT_SCREEN, 0, 0, 255, 255);
    gx_present(nullptr, 160, 90);
    int32_t w, h;
    gx_texture_size(GX_SLOT_WINDOW_COPY, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(gx_gdi_view()->pixels[size_t(200) * 100 - 1], 0xFF0000FFu);

    // The same size as the logical screen shows slot 0 as it is.
    ASSERT_EQ(gx_resize_display(1, 160, 90, 0, 0), 0);
    gx_set_color(GX_SLOT_SCREEN, 0, 255, 0, 255);
    gx_present(nullptr, 160, 90);
    EXPECT_EQ(gx_gdi_view()->pixels[0], 0xFF00FF00u);
}

TEST_F(GxTest, ViewportAndGapScale)
{
    start(1.0f);
    // Clipped at the left edge: -10 to 90 leaves x = 0 and a width of 90.
    gx_set_viewport(-10, 0, 100, 50);
    // The pointer is kept and read again after each later call, so it must go on showing the
    // renderer's current rectangle.
    CLIP_RECT* r = g2d_get_clip_rect(gx_g2d());
    EXPECT_EQ(r->x, 0);
    EXPECT_EQ(r->y, 0);
    EXPECT_EQ(r->width, 90);
    EXPECT_EQ(r->height, 50);
    // Clipped at the far edges: 160 - 150 and 90 - 80 leave 10 x 10.
    gx_set_viewport(150, 80, 100, 100);
    EXPECT_EQ(r->width, 10);
    EXPECT_EQ(r->height, 10);
    EXPECT_EQ(gx_reset_viewport(), 0);
    EXPECT_EQ(r->width, 160);

    // 1276 x 718 falls short of 1280 x 720 by 4 and 2 and gives 1; falling short by 10 in width
    // gives 0.
    EXPECT_EQ(gx_gap_scale(600, 1280, 720, 1276, 718), 1);
    EXPECT_EQ(gx_gap_scale(600, 1280, 720, 1270, 720), 0);
    // Both ends of the alpha range come out negative: 255 as -1 and 0 as -255.
    EXPECT_EQ(gx_alpha_clamp(255), -1);
    EXPECT_EQ(gx_alpha_clamp(0), -255);
}

TEST_F(GxTest, DrawToTexture)
{
    start(1.0f);
    ASSERT_EQ(gx_create_texture(600, 40, 30, 1), 0);
    gx_set_color(600, 10, 20, 30, 255);
    // Source and destination are the same slot: the result takes the place of the 40 x 30 picture,
    // and the slot becomes 16 x 8.
    ASSERT_EQ(gx_draw_to_texture(600, 600, 5, 5, 0, 0, 16, 8, G2D_KIND_COPY, 0, 0, 0, 0), 0);
    int32_t w, h;
    gx_texture_size(600, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    // No scratch picture may stay behind after the call.
    EXPECT_FALSE(gx_texture_exists(GX_SLOT_SCRATCH));
    EXPECT_EQ(pixel(600, 15, 7), 0xFF0A141Eu);

    // Into another slot: clipped to the destination.
    ASSERT_EQ(gx_create_texture(601, 10, 10, 1), 0);
    // Width and height 0 draw the source without naming a size. From (4, 4) only 6 x 6 pixels fit
    // into the 10 x 10 destination, and (3, 3) keeps its 0.
    ASSERT_EQ(gx_draw_to_texture(601, 600, 4, 4, 0, 0, 0, 0, G2D_KIND_COPY, 0, 0, 0, 0), 0);
    EXPECT_EQ(pixel(601, 3, 3), 0u);
    EXPECT_EQ(pixel(601, 9, 9), 0xFF0A141Eu);
}

TEST_F(GxTest, LoadsArchiveEntriesRawAndCompressed)
{
    start(1.0f);
    std::string pic = bmp32(6, 4, 0x80112233u);
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    std::string block(blk_compress_bound(pic.size()), '\0');
    block.resize(size_t(blk_compress(&codec, block.data(), block.size(), pic.data(), pic.size(), 9)));
    std::string broken = block;
    // Cut to 20 bytes, the block can't be expanded to the whole picture.
    broken.resize(20);

    // Header, three entries back to back, then the table.
    std::string arc(32, '\0');
    std::vector<std::pair<std::string, int32_t>> entries = {{pic, -1}, {block, 2}, {broken, 2}};
    std::string table;
    for (auto& e : entries) {
        // Offset from the start of the archive, stored size, method (-1 raw, 2 compressed) and 0.
        // The offset is taken before the bytes are appended, so the first entry lies at 32, right
        // after the header.
        uint32_t rec[4] = {uint32_t(arc.size()), uint32_t(e.first.size()), uint32_t(e.second), 0};
        table.append(reinterpret_cast<char*>(rec), 16);
        arc += e.first;
    }
    // The table's offset is known only once the last entry is in; it goes to header byte 8 and the
    // count to byte 12.
    uint32_t index = uint32_t(arc.size()), count = 3;
    std::memcpy(&arc[8], &index, 4);
    std::memcpy(&arc[12], &count, 4);
    arc += table;

    CARCHIVE a;
    arc_construct(&a);
    ASSERT_EQ(arc_open_memory(&a, arc.data(), uint32_t(arc.size())), 0);
    for (int mode : {GX_LOAD_TEXTURE, GX_LOAD_TEXTURE_AND_G2D, GX_LOAD_G2D}) {
        for (int entry : {0, 1}) {
            // Empties the slot, so that a picture from the pass before can't satisfy the checks.
            gx_free_texture(700);
            // The range excludes its end, so this loads one entry. It must be loaded before the
            // picture is made and is freed after.
            ASSERT_EQ(arc_load_range(&a, entry, entry + 1, 0), 0);
            EXPECT_EQ(gx_load_archive_image(700, entry, &a, 0, mode), 0) << mode << " " << entry;
            arc_free_range(&a);
            int32_t w, h;
            ASSERT_EQ(gx_texture_size(700, &w, &h), 0);
            EXPECT_EQ(w, 6);
            EXPECT_EQ(pixel(700, 5, 3), 0x80112233u);
        }
    }
    ASSERT_EQ(arc_load_range(&a, 2, 3, 0), 0);
    EXPECT_EQ(gx_load_archive_image(701, 2, &a, 0, GX_LOAD_TEXTURE), 1);
    EXPECT_FALSE(gx_texture_exists(701));
    arc_close(&a);
}

TEST_F(GxTest, CapturesThumbnailsAndScreenshots)
{
    start(1.0f);
    gx_set_color(GX_SLOT_SCREEN, 0, 0, 255, 255);
    // A null path makes the thumbnail slot alone and writes no file.
    ASSERT_EQ(gx_capture_screen(GX_SLOT_THUMBNAIL, GX_SLOT_SCREEN, 40, 20, 160, 90, nullptr), 0);
    int32_t w, h;
    ASSERT_EQ(gx_texture_size(GX_SLOT_THUMBNAIL, &w, &h), 0);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(pixel(GX_SLOT_THUMBNAIL, 39, 19), 0xFF0000FFu);

    // A screenshot file carries the mark picture at its configured place.
    std::string mark = bmp32(4, 4, 0xFFFFFFFFu);
    ASSERT_EQ(gx_load_image(GX_SLOT_SCREENSHOT_MARK, nullptr, mark.data(), 0, uint32_t(mark.size()), 0, 0), 0);
    cfg_get_game()->mark_picture = 3;
    cfg_get_game()->mark_x = 10;
    cfg_get_game()->mark_y = 6;
    testsupport::TempDir dir;
    std::string native = dir.file("shots/a.jpg");
    std::u16string path(native.begin(), native.end());
    ASSERT_EQ(gx_capture_screen(GX_SLOT_THUMBNAIL, GX_SLOT_SCREEN, 40, 20, 160, 90, path.c_str()), 0);
    std::string jpg = testsupport::read_file(native);
    CIMAGE img;
    img_init(&img, 0);
    ASSERT_EQ(img_open(&img, nullptr, jpg.data(), 0, jpg.size()), 0);
    std::vector<uint32_t> px(40 * 20);
    ASSERT_EQ(img_decode(&img, px.data()), 0);
    img_close(&img);
    EXPECT_GT(px[size_t(7) * 40 + 11] & 0xFF, 200u);  // inside the white mark
    // JPEG is lossy, so channels are held to limits instead of exact values.
    EXPECT_LT((px[0] >> 16) & 0xFF, 40u);             // blue elsewhere
    EXPECT_GT(px[0] & 0xFF, 200u);

    EXPECT_EQ(gx_capture_screen(GX_SLOT_THUMBNAIL, 555, 40, 20, 160, 90, nullptr), 1);
    // A screenshot that cannot be written says so.
    std::string blocked = dir.file("file");
    // A plain file stands where the path needs a directory, so a.jpg can't be created below it.
    ASSERT_TRUE(testsupport::write_file(blocked, "x"));
    std::u16string bad(blocked.begin(), blocked.end());
    bad += u"/a.jpg";
    EXPECT_EQ(gx_capture_screen(GX_SLOT_THUMBNAIL, GX_SLOT_SCREEN, 40, 20, 160, 90, bad.c_str()), 1);
}

TEST(GxNoRenderer, OtherKindsRefuseToStartAndDoNothing)
{
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    // gx_init takes the kind from the config, so it must be set before the call.
    cfg_data()->system.renderer_kind = 2;
    gx_reset_pointers();
    // Cleared first, so that the text found after gx_init comes from this failure.
    app_clear_exit_text();
    EXPECT_EQ(gx_init(nullptr, 0, 160, 90, 32, 1.0f, 1.0f, nullptr, 4), 1);
    EXPECT_NE(app_exit_text()[0], 0);
    // Starts at 5 to show that the failing call writes the 0 itself.
    int32_t w = 5, h = 5;
    EXPECT_EQ(gx_texture_size(0, &w, &h), 1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(gx_texture_bit_depth(0), -1);
    EXPECT_EQ(gx_hit_test(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(gx_create_texture(600, 4, 4, 0), 1);
    EXPECT_EQ(gx_g2d(), nullptr);
    // Shutting down must also work after a failed start.
    gx_shutdown();
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
}
