/*
 * Checks how paths cross between the native form, UTF-8 with slashes, and the engine's form,
 * UTF-16 with backslashes, and what the folder, listing and trash calls do on a real disk. Tests
 * that need files build a small tree in a TempDir, pass its path through engine() and compare the
 * result with the native spelling or with what is on disk. The folder test also changes the module
 * folder and environment variables, which belong to the whole process, so later tests depend on
 * what it leaves set.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

// A failed conversion is recorded by EXPECT but does not stop the calling test, which goes on with
// whatever out holds.
std::u16string engine(const std::string& native)
{
    std::u16string out;
    EXPECT_TRUE(fs_engine_path(native, &out));
    return out;
}

}  // namespace

TEST(Fs, Utf16Utf8RoundTripAndBadInput)
{
    // One character for each UTF-8 length, 1 + 2 + 3 + 4 = 10 bytes. The last is a surrogate pair,
    // so the UTF-16 side has five units for four characters.
    const char16_t text[] = u"a\u00e9\u30c6\U0001F600";
    std::string utf8 = fs_utf16_to_utf8(text);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE3\x83\x86\xF0\x9F\x98\x80");
    EXPECT_EQ(fs_utf8_to_utf16(utf8), std::u16string(text));
    // Unpaired surrogate, truncated and overlong UTF-8 become U+FFFD.
    const char16_t lone[] = {0xD800, u'x', 0};
    EXPECT_EQ(fs_utf16_to_utf8(lone), "\xEF\xBF\xBDx");
    // The replacement is made per byte, not per sequence: two leftover bytes give two U+FFFD.
    EXPECT_EQ(fs_utf8_to_utf16("\xE3\x83"), u"\uFFFD\uFFFD");
    // C0 AF is the overlong form of '/'. Decoding it would create a separator from bytes that
    // contain none.
    EXPECT_EQ(fs_utf8_to_utf16("\xC0\xAF"), u"\uFFFD\uFFFD");
}

TEST(Fs, TranslatesSeparatorsAndMatchesNamesWithoutCase)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/Base/sub");
    testsupport::write_file(dir.path() + "/Base/sub/graphic.dat", "x");
    std::string native;
    // Each name below the temporary folder differs from the disk in case, so the result must take
    // its spelling from the folder entries and not from the request.
    ASSERT_TRUE(fs_native_path((engine(dir.path()) + u"\\base\\SUB\\Graphic.DAT").c_str(), &native));
    EXPECT_EQ(native, dir.path() + "/Base/sub/graphic.dat");
    // A missing name keeps its spelling, as do the names after it; a trailing separator stays.
    ASSERT_TRUE(fs_native_path((engine(dir.path()) + u"\\BASE\\New\\x.sav").c_str(), &native));
    EXPECT_EQ(native, dir.path() + "/Base/New/x.sav");
    // The drive prefix is dropped, which roots the path at "/"; the relative path below stays
    // relative.
    ASSERT_TRUE(fs_native_path(u"C:\\tmp\\", &native));
    EXPECT_EQ(native, "/tmp/");
    ASSERT_TRUE(fs_native_path(u"rel\\a", &native));
    EXPECT_EQ(native, "rel/a");
}

TEST(Fs, RefusesEmptyAndOverlongPaths)
{
    std::string native;
    EXPECT_FALSE(fs_native_path(nullptr, &native));
    EXPECT_FALSE(fs_native_path(u"", &native));
    // Both sides of the limit: 259 characters pass and 260 fail. The file need not exist, since a
    // missing name is kept as given.
    std::u16string longest(259, u'a'), too_long(260, u'a');
    EXPECT_TRUE(fs_native_path(longest.c_str(), &native));
    EXPECT_FALSE(fs_native_path(too_long.c_str(), &native));
}

TEST(Fs, ContainedNames)
{
    // Dots count only as a whole component, so "a..b" passes. A ".." is refused even in "a\..\b",
    // which would end up inside the folder again.
    struct Case {
        const char16_t* name;
        int ok;
    } cases[] = {
        {u"graphic.dat", 1}, {u"sub\\a.ogg", 1}, {u"a..b", 1},   {u"..", 0},       {u"a\\..\\b", 0},
        {u"\\etc\\passwd", 0}, {u"/etc", 0},     {u"C:\\x", 0}, {u".\\x", 0},     {u"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(fs_name_is_contained(c.name), c.ok) << fs_utf16_to_utf8(c.name);
    EXPECT_EQ(fs_name_is_contained(nullptr), 0);
}

TEST(Fs, PathIsUnderFollowsLinks)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/base/movie");
    testsupport::write_file(dir.path() + "/base/movie/a.txt", "x");
    testsupport::write_file(dir.path() + "/secret.txt", "x");
    std::filesystem::create_symlink(dir.path() + "/secret.txt", dir.path() + "/base/link.txt");
    std::u16string base = engine(dir.path() + "/base/");
    EXPECT_EQ(fs_path_is_under((base + u"MOVIE\\a.txt").c_str(), base.c_str()), 1);
    EXPECT_EQ(fs_path_is_under((base + u"link.txt").c_str(), base.c_str()), 0);
    // As text this starts with the base, but from base/movie two steps up lead to the temporary
    // folder, outside base.
    EXPECT_EQ(fs_path_is_under((base + u"movie\\..\\..\\secret.txt").c_str(), base.c_str()), 0);
    // A path that does not exist is reported as not under the base, even when its folder is.
    EXPECT_EQ(fs_path_is_under((base + u"missing.txt").c_str(), base.c_str()), 0);
}

TEST(Fs, ModuleDataAndDocumentsFolders)
{
    std::u16string dir;
    ASSERT_EQ(fs_module_dir(&dir), 0);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), u'\\');
    EXPECT_EQ(dir.front(), u'\\');
    std::u16string data;
    ASSERT_EQ(fs_data_dir(&data), 0);
    // Folders end in a separator, so a name can be appended directly.
    EXPECT_EQ(data, dir + u"base\\");

    fs_set_module_dir("/opt/game");
    fs_module_dir(&dir);
    EXPECT_EQ(dir, u"\\opt\\game\\");
    fs_set_module_dir(nullptr);

    testsupport::TempDir home;
    std::filesystem::create_directories(home.path() + "/cfg");
    // Another key comes first, so the lookup has to pick the documents line and expand $HOME in
    // it.
    testsupport::write_file(home.path() + "/cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    std::string old_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/cfg").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    ASSERT_EQ(fs_documents_dir(&dir), 0);
    EXPECT_EQ(dir, engine(home.path() + "/Dokumente/"));
    unsetenv("XDG_CONFIG_HOME");
    // No user-dirs.dirs exists here, so the answer falls back to Documents under HOME. Neither
    // that folder nor Dokumente was created: the path is returned without the folder existing.
    setenv("XDG_CONFIG_HOME", (home.path() + "/none").c_str(), 1);
    fs_documents_dir(&dir);
    EXPECT_EQ(dir, engine(home.path() + "/Documents/"));
    setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
    fs_documents_dir(&dir);
    EXPECT_EQ(dir, u"\\srv\\docs\\");
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", old_home.c_str(), 1);
}

TEST(Fs, ListingIsSortedAndReportsMissingFolders)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/d");
    testsupport::write_file(dir.path() + "/b.txt", "x");
    testsupport::write_file(dir.path() + "/a.txt", "x");
    std::vector<FS_DIR_ITEM> items;
    ASSERT_EQ(fs_list_dir(engine(dir.path() + "/").c_str(), &items), 0);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, u"a.txt");
    EXPECT_EQ(items[2].name, u"d");
    EXPECT_EQ(items[2].is_folder, 1);
    // A missing folder gives 1 and also empties the list, which still held the three items of the
    // call before.
    EXPECT_EQ(fs_list_dir(engine(dir.path() + "/missing/").c_str(), &items), 1);
    EXPECT_TRUE(items.empty());
}

TEST(Fs, TrashMovesTreeWithInfo)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/data/victim/sub");
    testsupport::write_file(dir.path() + "/data/victim/sub/f", "x");
    // Sends the trash into the temporary folder instead of the user's own. The share folder does
    // not exist yet, so fs_trash has to create the tree under it.
    setenv("XDG_DATA_HOME", (dir.path() + "/share").c_str(), 1);
    ASSERT_EQ(fs_trash(engine(dir.path() + "/data/victim/").c_str()), 0);
    unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/data/victim"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/share/Trash/files/victim/sub/f"));
    std::string info = testsupport::read_file(dir.path() + "/share/Trash/info/victim.trashinfo");
    // The folder was passed with a trailing separator, but the recorded path has none.
    EXPECT_NE(info.find("Path=" + dir.path() + "/data/victim\n"), std::string::npos);
}
