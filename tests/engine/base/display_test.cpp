#include "engine/base/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using platform::DISPLAY_MODE;
using platform::RECT;

TEST(Display, LetterboxArithmeticInSinglePrecision)
{
    struct {
        int cw, ch, w, h, fit;
        RECT want;
    } cases[] = {
        {1920, 1200, 1280, 720, 0, {0, 60, 1920, 1140}},   // wider picture: full width, 1080 high
        {1024, 768, 1280, 720, 0, {0, 96, 1024, 672}},     // 576 high
        {1920, 1080, 1280, 720, 0, {0, 0, 1920, 1080}},    // same aspect
        {1920, 1080, 800, 600, 0, {240, 0, 1680, 1080}},   // narrower picture: full height
        {1280, 960, 1280, 720, 1, {0, 120, 1280, 840}},    // centred 1:1
        {1279, 961, 1280, 720, 1, {0, 120, 1280, 840}},    // halves rounded towards zero
    };
    for (auto& c : cases) {
        RECT r{};
        ASSERT_EQ(disp_fit_rect(c.cw, c.ch, c.w, c.h, c.fit, &r), 0);
        EXPECT_EQ(r.left, c.want.left) << c.cw << "x" << c.ch;
        EXPECT_EQ(r.top, c.want.top) << c.cw << "x" << c.ch;
        EXPECT_EQ(r.right, c.want.right) << c.cw << "x" << c.ch;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.cw << "x" << c.ch;
    }
    RECT r{1, 2, 3, 4};
    EXPECT_EQ(disp_fit_rect(0, 0, 1280, 720, 0, &r), 1);  // a minimised window changes nothing
    EXPECT_EQ(r.left, 1);
}

TEST(Display, ChoosingAFullScreenMode)
{
    std::vector<DISPLAY_MODE> modes = {
        {1024, 768, 32, 60}, {1280, 960, 32, 60}, {1280, 960, 32, 75}, {1280, 720, 32, 60},
        {1600, 1200, 32, 60}, {1920, 1080, 32, 60},
    };
    int w = 1280, h = 720, rate = 0;
    // 4:3 desktop: only modes below 1.34 qualify.
    ASSERT_EQ(disp_choose_from(modes.data(), (int)modes.size(), 1600, 1200, &w, &h, 32, &rate), 0);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    EXPECT_EQ(rate, 75);
    // Wide desktop: the wide modes.
    w = 1280, h = 720;
    ASSERT_EQ(disp_choose_from(modes.data(), (int)modes.size(), 1920, 1080, &w, &h, 32, &rate), 0);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // A 4:3 logical size takes any aspect.
    w = 800, h = 600;
    ASSERT_EQ(disp_choose_from(modes.data(), (int)modes.size(), 1920, 1080, &w, &h, 32, &rate), 0);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    // Only 24-bit modes: 32 fails, 24 succeeds.
    std::vector<DISPLAY_MODE> only24 = {{1280, 720, 24, 60}};
    w = 1280, h = 720;
    EXPECT_EQ(disp_choose_from(only24.data(), 1, 1920, 1080, &w, &h, 32, &rate), 1);
    EXPECT_EQ(disp_choose_from(only24.data(), 1, 1920, 1080, &w, &h, 24, &rate), 0);
    w = 4000, h = 3000;
    EXPECT_EQ(disp_choose_from(modes.data(), (int)modes.size(), 1920, 1080, &w, &h, 32, &rate), 1);
}

TEST(Display, ModeChangesOnAHeadlessWindow)
{
    ASSERT_EQ(platform::video_init(), 0);
    platform::WINDOW* win = platform::window_create(u"display test", 10, 10, 640, 360, platform::def_window_proc);
    ASSERT_NE(win, nullptr);
    CDISPLAY d;
    disp_construct(&d);
    EXPECT_EQ(d.logical_w, 1);
    EXPECT_EQ(d.scale_x, 1.0f);
    disp_init(&d, win, 640, 360, 0);
    disp_set_dpi(&d, 1.0f, 1.0f);
    EXPECT_EQ(disp_set_mode(&d, 0, 0, 0, 0, 1, 1), 0);  // already windowed: nothing happens
    EXPECT_EQ(disp_set_mode(&d, 7, 0, 0, 0, 1, 1), 1);
    EXPECT_EQ(d.mode, 0);

    ASSERT_EQ(disp_set_mode(&d, 2, 0, 0, 0, 1, 1), 0);
    EXPECT_EQ(d.mode, 2);
    int rw, rh;
    disp_get_resolution(&d, &rw, &rh);
    EXPECT_EQ(rw, 640);
    EXPECT_EQ(rh, 360);
    // The window covers the desktop and the picture is fitted into it keeping its aspect, centred.
    int dw = 0, dh = 0;
    platform::display_desktop_size(&dw, &dh);
    int cw = 0, ch = 0;
    platform::window_get_client_size(win, &cw, &ch);
    EXPECT_EQ(cw, dw);
    EXPECT_EQ(ch, dh);
    float sx, sy;
    disp_get_scale(&d, &sx, &sy);
    int ox, oy;
    disp_get_offset(&d, &ox, &oy);
    const float fit = std::min(float(dw) / 640.0f, float(dh) / 360.0f);
    EXPECT_NEAR(sx, fit, 0.01f);
    EXPECT_NEAR(sy, fit, 0.01f);
    EXPECT_TRUE(ox == 0 || oy == 0);
    EXPECT_EQ(ox, (dw - int(640 * sx + 0.5f)) / 2);
    EXPECT_EQ(oy, (dh - int(360 * sy + 0.5f)) / 2);

    ASSERT_EQ(disp_set_mode(&d, 0, 0, 0, 0, 1, 1), 0);
    disp_get_offset(&d, &ox, &oy);
    disp_get_scale(&d, &sx, &sy);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    EXPECT_EQ(sx, 1.0f);
    EXPECT_EQ(sy, 1.0f);

    // Exclusive full screen without a real screen: the display offers its desktop size, the window takes
    // it with the picture in its middle; back in a window the client size is the old one.
    platform::DISPLAY_MODE modes[8];
    ASSERT_GE(platform::display_modes(modes, 8), 1);
    EXPECT_GT(modes[0].width, 0);
    EXPECT_EQ(modes[0].bits, 32);
    ASSERT_EQ(disp_set_mode(&d, 1, 0, 0, 0, 1, 1), 0);
    EXPECT_EQ(d.mode, 1);
    platform::window_get_client_size(win, &cw, &ch);
    EXPECT_EQ(cw, dw);
    EXPECT_EQ(ch, dh);
    disp_get_offset(&d, &ox, &oy);
    disp_get_scale(&d, &sx, &sy);
    EXPECT_EQ(sx, sy);
    EXPECT_EQ(ox, (dw - int(640 * sx)) / 2);
    EXPECT_EQ(oy, (dh - int(360 * sy)) / 2);
    EXPECT_GT(oy, 0);
    ASSERT_EQ(disp_set_mode(&d, 0, 0, 0, 0, 1, 1), 0);
    platform::window_get_client_size(win, &cw, &ch);
    EXPECT_EQ(cw, 640);
    EXPECT_EQ(ch, 360);
    platform::window_destroy(win);
}

TEST(GdiView, StretchesIntoTheMarginsAndRecreates)
{
    CGDI_VIEW v;
    gdiview_construct(&v, nullptr);
    ASSERT_EQ(gdiview_create(&v, 6, 4, 32, 1, 1), 0);
    // 2 x 1 source stretched into the 4 x 2 inner area.
    const uint32_t src[2] = {0xFF0000FFu, 0xFF00FF00u};
    EXPECT_EQ(gdiview_draw_dib(&v, src, 2, 1), 2);
    const uint32_t want[4][6] = {
        {0, 0, 0, 0, 0, 0},
        {0, src[0], src[0], src[1], src[1], 0},
        {0, src[0], src[0], src[1], src[1], 0},
        {0, 0, 0, 0, 0, 0},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(v.pixels[y * 6 + x], want[y][x]) << x << "," << y;
    ASSERT_EQ(gdiview_recreate(&v, 1, 3, 3, 0, 0), 0);
    int w, h;
    gdiview_size(&v, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(v.bits, 32);
    EXPECT_EQ(v.pixels[0], 0u);
    // Margins that leave no room draw nothing.
    ASSERT_EQ(gdiview_recreate(&v, 1, 2, 2, 1, 1), 0);
    EXPECT_EQ(gdiview_draw_dib(&v, src, 2, 1), 0);
    EXPECT_EQ(gdiview_create(&v, 0, 5, 32, 0, 0), 1);
    gdiview_release(&v);
}

// On a headless window the back buffer is the window's own surface: a frame drawn there is what the paint
// shows, the margins stay black, and a window resized under the view leaves the view a buffer of its own.
TEST(GdiView, OnAHeadlessWindowTheBackBufferIsTheWindowSurface)
{
    ASSERT_EQ(platform::video_init(), 0);
    platform::WINDOW* win = platform::window_create(u"gdi view", 0, 0, 6, 4, platform::def_window_proc);
    ASSERT_NE(win, nullptr);
    int w = 0, h = 0, pitch = 0;
    uint32_t* shown = platform::present_pixels(win, &w, &h, &pitch);
    ASSERT_NE(shown, nullptr);
    for (int y = 0; y < h; ++y) std::fill_n(shown + y * pitch, w, 0xFFABCDEFu);  // what a movie left there

    CGDI_VIEW v;
    gdiview_construct(&v, win);
    ASSERT_EQ(gdiview_create(&v, 6, 4, 32, 1, 1), 0);
    EXPECT_TRUE(v.in_window);
    EXPECT_EQ(v.pixels, nullptr);
    const uint32_t src[2] = {0xFF0000FFu, 0xFF00FF00u};
    EXPECT_EQ(gdiview_draw_dib(&v, src, 2, 1), 2);
    const uint64_t presents = platform::present_count(win);
    gdiview_paint(&v);
    EXPECT_EQ(platform::present_count(win), presents + 1);
    shown = platform::present_pixels(win, &w, &h, &pitch);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inner = x >= 1 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(shown[y * pitch + x] & 0xFFFFFFu, inner ? src[x < 3 ? 0 : 1] & 0xFFFFFFu : 0u) << x << "," << y;
        }

    // The window changes size before the view follows: the view draws into a buffer of its own.
    platform::window_set_pos(win, 0, 0, 8, 4, 0);
    EXPECT_EQ(gdiview_draw_dib(&v, src, 2, 1), 2);
    EXPECT_FALSE(v.in_window);
    ASSERT_NE(v.pixels, nullptr);
    EXPECT_EQ(v.pixels[6 + 1], src[0]);
    EXPECT_EQ(v.pixels[0], 0u);
    gdiview_paint(&v);
    EXPECT_EQ(platform::present_count(win), presents + 2);
    // Made again at the window's size, the view is in the window again.
    ASSERT_EQ(gdiview_recreate(&v, 1, 8, 4, 0, 0), 0);
    EXPECT_TRUE(v.in_window);
    gdiview_release(&v);
    platform::window_destroy(win);
}
