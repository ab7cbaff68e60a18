// The facade over the drawing device (renderer kind 1), headless. Skips when the machine cannot make an
// OpenGL context (the facade then falls back to the software renderer).
#include "Classes/component/c_gx.h"
#include "Classes/component/config.h"
#include "engine/graphics/g3d_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class GxDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
        cfg_get_game()->mark_picture = -1;
        cfg_data()->system.renderer_kind = 1;
        gx_reset_pointers();
        ASSERT_EQ(gx_init(nullptr, 0, 160, 90, 32, 1.0f, 1.0f, nullptr, 4), 0);
        if (cfg_get_renderer_kind() != 1) GTEST_SKIP() << "no OpenGL context: the software renderer runs";
        ASSERT_NE(gx_g3d(), nullptr);
    }
    void TearDown() override
    {
        gx_shutdown();
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    }
    static uint32_t frame_pixel(int x, int y)
    {
        int32_t w = 0, h = 0, pitch = 0;
        const uint32_t* px = gx_frame_lock(&w, &h, &pitch);
        const uint32_t v = px ? px[size_t(y) * pitch + x] : 0;
        gx_frame_unlock();
        return v;
    }
};

}  // namespace

TEST_F(GxDeviceTest, SlotsDrawingAndPresent)
{
    char16_t name[16];
    gx_renderer_name(name);
    EXPECT_EQ(std::u16string(name), u"Direct3D");
    int32_t w = 0, h = 0;
    gx_screen_size(&w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(gx_texture_size(GX_SLOT_SCREEN, &w, &h), 0);
    EXPECT_EQ(h, 90);

    ASSERT_EQ(gx_create_texture(600, 20, 10, 0), 0);
    gx_set_color(600, 0, 0, 255, 128);
    gx_set_color(GX_SLOT_SCREEN, 255, 0, 0, 255);
    gx_draw_sprite(GX_SLOT_SCREEN, 600, 5, 6, 0, 0, 20, 10, G2D_KIND_COPY, 0, 0, 0, 0, 0.0f, G2D_P_NONE);
    EXPECT_EQ(frame_pixel(5, 6), 0x800000FFu);
    EXPECT_EQ(frame_pixel(4, 6), 0xFFFF0000u);
    EXPECT_EQ(gx_hit_test(600, 19, 9, 1, 128), 1);
    EXPECT_EQ(gx_hit_test(600, 20, 9, 4, 0), 0);

    // The viewport is clamped to the screen; clipped draws stay inside it.
    gx_set_viewport(-10, 0, 100, 50);
    const CLIP_RECT* clip = gx_g3d()->get_clip_rect();
    EXPECT_EQ(clip->x, 0);
    EXPECT_EQ(clip->width, 90);
    EXPECT_EQ(clip->height, 50);
    gx_reset_viewport();

    gx_present(nullptr, 160, 90);
    std::vector<uint32_t> screen;
    int32_t sw = 0, sh = 0;
    ASSERT_EQ(static_cast<CG3D_IF_GL*>(gx_g3d())->read_screen(&screen, &sw, &sh), 0);
    ASSERT_EQ(sw, 160);
    EXPECT_EQ(screen[size_t(6) * 160 + 5], 0x800000FFu);
    EXPECT_EQ(screen[size_t(89) * 160 + 159], 0xFFFF0000u);

    gx_free_texture(600);
    EXPECT_EQ(gx_texture_exists(600), 0);
}

TEST_F(GxDeviceTest, DrawToTextureAndThumbnail)
{
    ASSERT_EQ(gx_create_texture(610, 40, 20, 1), 0);
    gx_set_color(610, 0, 255, 0, 255);
    // Onto itself: the result replaces the slot whole, at the asked size.
    ASSERT_EQ(gx_draw_to_texture(610, 610, 0, 0, 0, 0, 16, 8, G2D_KIND_INVERT, 0, 0, 0, 0), 0);
    int32_t w = 0, h = 0;
    ASSERT_EQ(gx_texture_size(610, &w, &h), 0);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(gx_texture_exists(GX_SLOT_SCRATCH), 0);
    EXPECT_EQ(gx_hit_test(610, 3, 3, 1, 255), 1);

    // A thumbnail of the screen scaled to 80 x 45 lands in the destination slot.
    gx_set_color(GX_SLOT_SCREEN, 10, 20, 30, 255);
    ASSERT_EQ(gx_capture_screen(620, GX_SLOT_SCREEN, 80, 45, 160, 90, nullptr), 0);
    ASSERT_EQ(gx_texture_size(620, &w, &h), 0);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 45);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(gx_g3d()->lock_texture(620, &pitch, &bits, nullptr, 0), 0);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(bits + 20 * pitch)[40], 0xFF0A141Eu);
    gx_g3d()->unlock_texture(620);
}

// A video driver that cannot make an OpenGL context: renderer 1 says so once and the software renderer
// draws instead, for the rest of the run.
TEST(GxDeviceFallback, NoOpenGlRunsTheSoftwareRenderer)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    cfg_data()->system.renderer_kind = 1;
    gx_reset_pointers();
    testing::internal::CaptureStderr();
    const int r = gx_init(nullptr, 0, 160, 90, 32, 1.0f, 1.0f, nullptr, 4);
    const std::string err = testing::internal::GetCapturedStderr();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (gx_g3d()) {
        gx_shutdown();
        GTEST_SKIP() << "the video driver was already started with OpenGL in this process";
    }
    ASSERT_EQ(r, 0);
    EXPECT_EQ(err, "drawing device unavailable, using the software renderer\n");
    EXPECT_EQ(cfg_get_renderer_kind(), 0);
    ASSERT_NE(gx_g2d(), nullptr);
    gx_set_color(GX_SLOT_SCREEN, 1, 2, 3, 255);
    int32_t w = 0, h = 0, pitch = 0;
    const uint32_t* px = gx_frame_lock(&w, &h, &pitch);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], 0xFF010203u);
    gx_frame_unlock();
    gx_shutdown();
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
}
