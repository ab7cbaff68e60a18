#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

// Tests run on the off-screen video driver: the picture is presented through SDL's software renderer.
TEST(Presenter, HeadlessRunsPresentThroughTheSoftwareRenderer)
{
    ASSERT_EQ(platform::video_init(), 0);
    ASSERT_EQ(std::string(platform::video_driver()), "offscreen");
    platform::WINDOW* win = platform::window_create(u"presenter", 0, 0, 64, 48, platform::def_window_proc);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(std::string(platform::present_renderer(win)), "software");
    std::vector<uint32_t> frame(32 * 24, 0xFF336699u);
    platform::present_bgra(win, frame.data(), 32, 24, 32);
    platform::present_black(win);
    EXPECT_EQ(platform::present_count(win), 2u);
    platform::window_destroy(win);
    EXPECT_EQ(std::string(platform::present_renderer(win)), "");
}
