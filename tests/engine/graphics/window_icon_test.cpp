#include "engine/graphics/window_icon.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/str.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "tests/support/test_support.h"

namespace {

void put32(std::string& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) f[at + i] = char(v >> (8 * i));
}

// A one-picture file of the given directory type (1 icon, 2 cursor): 2 x 2 pixels of 32 bits.
std::string small_icon(int type)
{
    std::string f(6 + 16 + 40, '\0');
    f[2] = char(type);
    f[4] = 1;
    f[6] = 2, f[7] = 2;
    put32(f, 22, 40);
    put32(f, 26, 2);
    put32(f, 30, 4);  // the picture and its mask
    f[34] = 1;
    f[36] = 32;
    for (uint32_t px : {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u}) {
        f += std::string(4, '\0');
        put32(f, f.size() - 4, px);
    }
    return f;
}

std::u16string engine_path(const std::string& native)
{
    std::u16string out;
    EXPECT_TRUE(fs_engine_path(native, &out));
    return out;
}

}  // namespace

TEST(WindowIcon, LoadsIconFilesOnlyAndReleases)
{
    ASSERT_EQ(platform::video_init(), 0);
    platform::WINDOW* win = platform::window_create(u"icon test", 0, 0, 64, 64, platform::def_window_proc);
    ASSERT_NE(win, nullptr);
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("game.ico"), small_icon(1));
    testsupport::write_file(dir.file("arrow.cur"), small_icon(2));
    testsupport::write_file(dir.file("bad.ico"), small_icon(1).substr(0, 30));

    WINDOW_ICON icon;
    std::u16string ico = engine_path(dir.file("game.ico"));
    ASSERT_EQ(window_icon_load(&icon, nullptr, win, ico.c_str(), -1), 0);
    ASSERT_NE(icon.pixels, nullptr);
    EXPECT_EQ(icon.width, 2);
    EXPECT_EQ(icon.height, 2);
    EXPECT_EQ(icon.window, win);
    EXPECT_EQ(icon.pixels[0], 0xFF000003u);  // stored bottom-up

    // An ANSI path loads the same file; the icon set before is released (ASan would see a leak).
    char ansi[STR_MAX_PATH];
    ASSERT_GT(str_wide_to_ansi(ansi, ico.c_str()), 0);
    EXPECT_EQ(window_icon_load(&icon, nullptr, win, ansi, 0), 0);

    for (const char* name : {"arrow.cur", "bad.ico", "missing.ico"}) {
        std::u16string p = engine_path(dir.file(name));
        EXPECT_EQ(window_icon_load(&icon, nullptr, win, p.c_str(), 1), 1) << name;
        EXPECT_EQ(icon.pixels, nullptr) << name;
        EXPECT_EQ(icon.window, nullptr) << name;
    }
    EXPECT_EQ(window_icon_load(&icon, nullptr, win, ico.c_str(), 1), 0);
    window_icon_release(&icon);
    EXPECT_EQ(icon.pixels, nullptr);
    EXPECT_EQ(icon.window, nullptr);
    window_icon_release(&icon);  // nothing set: nothing happens
    platform::window_destroy(win);
}
