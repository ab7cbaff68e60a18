#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace {

// What the window shows at (x, y), without the byte that is not shown.
uint32_t shown(platform::WINDOW* win, int x, int y)
{
    int w = 0, h = 0, pitch = 0;
    const uint32_t* px = platform::present_pixels(win, &w, &h, &pitch);
    return px && x < w && y < h ? px[size_t(y) * size_t(pitch) + size_t(x)] & 0xFFFFFFu : 0xDEADBEEFu;
}

}  // namespace

// Tests run on the off-screen video driver: the picture is written into the window's own surface, 1:1 at
// the window's size, else scaled keeping its aspect (nearest pixel) between black borders.
TEST(Presenter, HeadlessRunsPresentIntoTheWindowSurface)
{
    ASSERT_EQ(platform::video_init(), 0);
    ASSERT_EQ(std::string(platform::video_driver()), "offscreen");
    platform::WINDOW* win = platform::window_create(u"presenter", 0, 0, 64, 48, platform::def_window_proc);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(std::string(platform::present_renderer(win)), "surface");
    int w = 0, h = 0, pitch = 0;
    ASSERT_NE(platform::present_pixels(win, &w, &h, &pitch), nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);

    // The window's size: every pixel as it is.
    std::vector<uint32_t> full(64 * 48);
    for (int i = 0; i < 64 * 48; ++i) full[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    platform::present_bgra(win, full.data(), 64, 48, 64);
    bool same = true;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) same = same && shown(win, x, y) == (full[y * 64 + x] & 0xFFFFFFu);
    EXPECT_TRUE(same);

    // A wider picture of 32 x 16 with a pitch of 40: twice its size, 8 rows of black above and below.
    std::vector<uint32_t> wide(40 * 16, 0xFFFFFFFFu);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) wide[y * 40 + x] = 0xFF000000u | uint32_t(y << 16 | x << 8 | (x + y));
    platform::present_bgra(win, wide.data(), 32, 16, 40);
    bool scaled = true;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t want = y < 8 || y >= 40 ? 0u : wide[(y - 8) / 2 * 40 + x / 2] & 0xFFFFFFu;
            scaled = scaled && shown(win, x, y) == want;
        }
    EXPECT_TRUE(scaled);
    // A taller one: black at the left and right.
    std::vector<uint32_t> tall(16 * 24, 0xFF336699u);
    platform::present_bgra(win, tall.data(), 16, 24, 16);
    EXPECT_EQ(shown(win, 0, 0), 0u);
    EXPECT_EQ(shown(win, 15, 47), 0u);
    EXPECT_EQ(shown(win, 16, 0), 0x336699u);
    EXPECT_EQ(shown(win, 47, 47), 0x336699u);
    EXPECT_EQ(shown(win, 48, 20), 0u);

    platform::present_black(win);
    EXPECT_EQ(shown(win, 20, 20), 0u);
    // Drawn in place and shown: counted like the others.
    uint32_t* px = platform::present_pixels(win, &w, &h, &pitch);
    ASSERT_NE(px, nullptr);
    px[0] = 0xFF123456u;
    platform::present_pixels_show(win);
    EXPECT_EQ(shown(win, 0, 0), 0x123456u);
    EXPECT_EQ(platform::present_count(win), 5u);

    // After a resize the pixels are those of the new size.
    platform::window_set_pos(win, 0, 0, 80, 40, 0);
    ASSERT_NE(platform::present_pixels(win, &w, &h, &pitch), nullptr);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 40);
    platform::present_bgra(win, tall.data(), 16, 24, 16);  // fits as 26 x 40 from x = 27
    EXPECT_EQ(shown(win, 26, 20), 0u);
    EXPECT_EQ(shown(win, 27, 20), 0x336699u);
    EXPECT_EQ(shown(win, 52, 39), 0x336699u);
    EXPECT_EQ(shown(win, 53, 20), 0u);
    platform::window_destroy(win);
    EXPECT_EQ(std::string(platform::present_renderer(win)), "");
}
