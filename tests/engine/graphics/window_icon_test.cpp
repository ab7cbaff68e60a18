/*
 * Tests loading a window icon from files, replacing it and releasing it, against a real window and
 * small files in a temporary directory. One WINDOW_ICON goes through all the steps in order, so
 * each load also meets what the step before left behind.
 */
#include "engine/graphics/window_icon.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/str.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "tests/support/icon_fixture.h"
#include "tests/support/test_support.h"

namespace {

// A failed conversion is reported but does not stop the test; the caller then gets whatever is in
// the string.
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
    testsupport::write_file(dir.file("game.ico"), testsupport::small_icon(1));
    testsupport::write_file(dir.file("arrow.cur"), testsupport::small_icon(2));
    // Only the first 30 bytes are kept, so the file begins like game.ico but is cut off.
    testsupport::write_file(dir.file("bad.ico"), testsupport::small_icon(1).substr(0, 30));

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

    // Only the first name meets an icon that is still set and shows that a failed load drops it;
    // the others start from a cleared struct.
    for (const char* name : {"arrow.cur", "bad.ico", "missing.ico"}) {
        std::u16string p = engine_path(dir.file(name));
        EXPECT_EQ(window_icon_load(&icon, nullptr, win, p.c_str(), 1), 1) << name;
        EXPECT_EQ(icon.pixels, nullptr) << name;
        EXPECT_EQ(icon.window, nullptr) << name;
    }
    // Loading works again after the failures and gives the release below something to free.
    EXPECT_EQ(window_icon_load(&icon, nullptr, win, ico.c_str(), 1), 0);
    window_icon_release(&icon);
    EXPECT_EQ(icon.pixels, nullptr);
    EXPECT_EQ(icon.window, nullptr);
    window_icon_release(&icon);  // nothing set: nothing happens
    platform::window_destroy(win);
}
