/*
 * Runs the CFILE functions and the path-based file and folder functions against real files in
 * temporary folders, then checks the outcome through the standard library or test helpers. Native
 * paths are turned into engine form first, with backslashes and 16-bit units; an argument of 1 or
 * -1 marks such a path and 0 an ANSI one. Most calls return 0 for success, even file_exists, while
 * file_size returns the size and path_name_is_confined returns 1 for yes. A CFILE is constructed
 * with its path, opened, used and closed. Some tests change the module folder or environment
 * variables, which belong to the whole process, and reset them afterwards.
 */
#include "engine/base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace {

std::u16string wpath(const std::string& native)
{
    std::u16string out;
    EXPECT_TRUE(fs_engine_path(native, &out));
    return out;
}

}  // namespace

TEST(CFile, WriteKeepsTailAndReadsAtOffsets)
{
    testsupport::TempDir dir;
    std::string p = dir.file("data.bin");
    testsupport::write_file(p, std::string(100, 'a'));
    std::u16string w = wpath(p);

    CFILE f;
    file_construct(&f, w.c_str(), -1);
    EXPECT_EQ(f.wide, 1);
    ASSERT_EQ(file_open(&f, GENERIC_READ | GENERIC_WRITE), 0);
    // Opening with write access must not empty the file: three bytes at offset 10 replace three
    // old ones and the size stays 100.
    ASSERT_EQ(file_write_at(&f, "XYZ", 10, 3), 0);
    EXPECT_EQ(file_size(&f), 100u);

    char buf[100] = {};
    // A start value that no read here can produce shows that the count is really written, even
    // when the read is short.
    uint32_t got = 1234;
    ASSERT_EQ(file_read_at(&f, buf, 60, 100, &got, 1), 0);  // 40 bytes before the end
    EXPECT_EQ(got, 40u);
    // Offsets 9 to 13 hold one old byte, the three new ones and another old byte. The position is
    // then 14, so the two-byte read below ends at the 16 that the seek reports.
    ASSERT_EQ(file_read_at(&f, buf, 9, 5, &got, 1), 0);
    EXPECT_EQ(std::string(buf, 5), "aXYZa");
    // Without the seek flag the read continues at the current position.
    ASSERT_EQ(file_read_at(&f, buf, 0, 2, &got, 0), 0);
    EXPECT_EQ(std::string(buf, 2), "aa");

    uint32_t pos = 99;
    // Moving by 0 from the current position is the way to ask where the file stands.
    ASSERT_EQ(file_seek(&f, 0, &pos, FILE_CURRENT), 0);
    EXPECT_EQ(pos, 16u);
    ASSERT_EQ(file_seek(&f, 0, &pos, FILE_END), 0);
    EXPECT_EQ(pos, 100u);
    // An unknown seek origin fails and also sets the reported position to 0, replacing the 100
    // from the call before.
    EXPECT_EQ(file_seek(&f, 0, &pos, 7), 1);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(file_close_checked(&f), 0);
    EXPECT_EQ(f.handle, FILE_HANDLE_CLOSED);

    std::string bytes = testsupport::read_file(p);
    EXPECT_EQ(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(8, 6), "aaXYZa");
}

TEST(CFile, OpenRulesAndClosedHandles)
{
    testsupport::TempDir dir;
    std::u16string missing = wpath(dir.file("new.bin"));
    CFILE f;
    file_construct(&f, missing.c_str(), 1);
    EXPECT_EQ(file_open(&f, GENERIC_READ), 1);  // read-only opens existing files only
    char b[4];
    // Preset to 7 to show that a read on a file that is not open sets the count to 0 and does not
    // leave the caller with an old value.
    uint32_t got = 7;
    EXPECT_EQ(file_read_at(&f, b, 0, 4, &got, 1), 1);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(file_write_at(&f, "x", 0, 1), 1);
    EXPECT_EQ(file_size(&f), 0u);
    // The same object can be opened again after a failed attempt, without constructing it anew.
    ASSERT_EQ(file_open(&f, GENERIC_WRITE), 0);  // write access creates
    EXPECT_TRUE(std::filesystem::exists(dir.file("new.bin")));
    // A folder is no file.
    std::u16string folder = wpath(dir.path());
    file_construct(&f, folder.c_str(), 1);
    EXPECT_EQ(file_open(&f, GENERIC_READ), 1);
}

TEST(CFile, AnsiPathAndCaseInsensitiveName)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("graphic.dat"), "abc");
    // The file on disk is in lower case, so a case-sensitive file system would not find this name
    // without a search that ignores case.
    std::string ansi = dir.path() + "/GRAPHIC.DAT";
    for (auto& c : ansi) {
        if (c == '/') c = '\\';
    }
    CFILE f;
    file_construct(&f, ansi.c_str(), 0);
    EXPECT_EQ(f.wide, 0);
    ASSERT_EQ(file_open(&f, GENERIC_READ), 0);
    EXPECT_EQ(file_size(&f), 3u);

    // Shift-JIS name whose trail byte is 0x5C: one character, not a folder separator.
    testsupport::write_file(dir.file("\xE8\xA1\xA8.txt"), "hyou");
    // Cutting 11 characters removes "GRAPHIC.DAT" and keeps the backslash before it. The bytes
    // 0x95 0x5C are the code page 932 form of the character written in UTF-8 above. Splitting at
    // 0x5C would look for a file ".txt" in a folder that does not exist.
    std::string sjis = ansi.substr(0, ansi.size() - 11) + "\x95\x5C.txt";
    file_construct(&f, sjis.c_str(), 0);
    ASSERT_EQ(file_open(&f, GENERIC_READ), 0);
    EXPECT_EQ(file_size(&f), 4u);
}

TEST(CFile, TimesInLocalTime)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("t"), "x");
    std::u16string w = wpath(dir.file("t"));
    CFILE f;
    file_construct(&f, w.c_str(), 1);
    ASSERT_EQ(file_open(&f, GENERIC_READ | GENERIC_WRITE), 0);
    // A leap day, with the weekday left at 0 although that date was a Saturday: the weekday field
    // does not have to match for the time to be set.
    SYSTEMTIME set{2020, 2, 0, 29, 13, 14, 15, 0};
    ASSERT_EQ(file_set_time(&f, &set), 0);
    SYSTEMTIME got{};
    ASSERT_EQ(file_get_time(&f, &got), 0);
    EXPECT_EQ(got.wYear, 2020);
    EXPECT_EQ(got.wMonth, 2);
    EXPECT_EQ(got.wDay, 29);
    EXPECT_EQ(got.wHour, 13);
    EXPECT_EQ(got.wMinute, 14);
    EXPECT_EQ(got.wSecond, 15);
    file_close(&f);
    // The structure still holds the time read above, so the year 0 shows that a failure clears it.
    EXPECT_EQ(file_get_time(&f, &got), 1);
    EXPECT_EQ(got.wYear, 0);

    // Same second: not newer; one second earlier reference: newer; unreadable file: 0.
    SYSTEMTIME out{};
    EXPECT_EQ(file_is_newer_than(w.c_str(), &out, &set), 0);
    EXPECT_EQ(out.wSecond, 15);
    SYSTEMTIME earlier = set;
    earlier.wSecond = 14;
    // The reference is 13:14:14.999, one millisecond before the file's time, and that is enough to
    // count as newer.
    earlier.wMilliseconds = 999;
    EXPECT_EQ(file_is_newer_than(w.c_str(), &out, &earlier), 1);
    std::u16string missing = wpath(dir.file("none"));
    EXPECT_EQ(file_is_newer_than(missing.c_str(), &out, &earlier), 0);
    EXPECT_EQ(out.wYear, 0);
}

TEST(FileSystem, CreateTreeAndEmptyFileReportExisting)
{
    testsupport::TempDir dir;
    std::u16string tree = wpath(dir.path() + "/a/b/c/");
    EXPECT_EQ(dir_create_tree(tree.c_str(), 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/a/b/c"));
    // An existing folder has its own result, so callers can tell it from a real failure, which is
    // 1.
    EXPECT_EQ(dir_create_tree(tree.c_str(), 1), FILE_ALREADY_EXISTS);
    EXPECT_EQ(dir_create_tree(u"", 1), 1);

    std::u16string file = wpath(dir.path() + "/x/y/empty.sav");
    EXPECT_EQ(file_create_empty(file.c_str(), 1), 0);  // creates the missing folders on the second try
    EXPECT_EQ(std::filesystem::file_size(dir.path() + "/x/y/empty.sav"), 0u);
    // Gives the file contents before the second call, so that a call which emptied an existing
    // file would be noticed.
    testsupport::write_file(dir.path() + "/x/y/empty.sav", "keep");
    EXPECT_EQ(file_create_empty(file.c_str(), 1), FILE_ALREADY_EXISTS);
    EXPECT_EQ(testsupport::read_file(dir.path() + "/x/y/empty.sav"), "keep");

    // A file in the way of a folder is a plain failure.
    std::u16string blocked = wpath(dir.path() + "/x/y/empty.sav/sub");
    EXPECT_EQ(dir_create_tree(blocked.c_str(), 1), 1);
}

TEST(FileSystem, ExistsAndDeleteFile)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("ro"), "x");
    // Takes away write permission to stand for a read-only file, which file_delete must still be
    // able to remove.
    chmod(dir.file("ro").c_str(), 0444);
    std::u16string ro = wpath(dir.file("ro")), folder = wpath(dir.path());
    EXPECT_EQ(file_exists(ro.c_str(), 1), 0);
    EXPECT_EQ(file_exists(folder.c_str(), 1), 1);
    EXPECT_EQ(file_exists(nullptr, 1), 1);
    EXPECT_EQ(file_delete(folder.c_str(), 0, 1), 1);  // folder flag 0 never removes a folder
    EXPECT_EQ(file_delete(ro.c_str(), 0, 1), 0);      // read-only is cleared first
    EXPECT_EQ(file_exists(ro.c_str(), 1), 1);
    EXPECT_EQ(file_delete(ro.c_str(), 0, 1), 1);
}

TEST(FileSystem, DeleteFolderRefusesDangerousPaths)
{
    struct Case {
        const char16_t* path;
    } refused[] = {{u""}, {u"\\"}, {u"\\tmp"}, {u"C:\\"}, {u"C:\\home\\"}, {u"\\tmp\\x\\..\\"}, {u".."}, {u"."}};
    // The second argument asks for folder removal, so the refusal depends on the path alone:
    // empty, relative, a root, one level below a root, or containing "..". Several of these name
    // real folders on the machine running the test, so the refusal has to come before anything is
    // removed.
    for (const auto& c : refused) EXPECT_EQ(file_delete(c.path, 1, 1), 1);

    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/game/sub");
    testsupport::write_file(dir.path() + "/game/sub/f", "x");
    // A deleted folder is moved to the user's trash, which lies under this directory. It must be
    // set before the delete, or the test would fill the real trash of whoever runs it.
    setenv("XDG_DATA_HOME", (dir.path() + "/share").c_str(), 1);
    std::u16string game = wpath(dir.path() + "/game/");
    EXPECT_EQ(file_delete(game.c_str(), 1, 1), 0);
    unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/game"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/share/Trash/files/game/sub/f"));
}

TEST(FileSystem, ModuleAndSpecialFolders)
{
    fs_set_module_dir("/opt/game");
    char16_t w[FILE_PATH_CHARS];
    char a[FILE_PATH_CHARS];
    ASSERT_EQ(path_module_dir(nullptr, w, -1), 0);
    EXPECT_EQ(std::u16string(w), u"\\opt\\game\\");
    ASSERT_EQ(path_module_dir(nullptr, a, 0), 0);
    EXPECT_STREQ(a, "\\opt\\game\\");
    // The module folder is shared by the whole process, so it is reset for the tests that follow.
    fs_set_module_dir(nullptr);

    // Sets the documents folder by hand so the expected path does not depend on the user's
    // account. The result gains a closing backslash, as the module folder does.
    setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
    ASSERT_EQ(path_special_folder(nullptr, CSIDL_PERSONAL, w, 1), 0);
    EXPECT_EQ(std::u16string(w), u"\\srv\\docs\\");
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(path_special_folder(nullptr, 0x7777, w, 1), 1);
}

TEST(FileSystem, WriteReplaceIsAllOrNothing)
{
    testsupport::TempDir dir;
    std::u16string p = wpath(dir.path() + "/saves/system.sav");
    // The folder "saves" does not exist yet, so this first write also has to create it.
    ASSERT_EQ(file_write_replace(p.c_str(), 1, "first", 5), 0);
    EXPECT_EQ(testsupport::read_file(dir.path() + "/saves/system.sav"), "first");
    // The new text is shorter than the old one. Writing over the old bytes in place would leave
    // "2ndst", so this shows that the whole file is replaced.
    ASSERT_EQ(file_write_replace(p.c_str(), 1, "2nd", 3), 0);
    EXPECT_EQ(testsupport::read_file(dir.path() + "/saves/system.sav"), "2nd");
    // A folder that cannot be written keeps the old file and leaves no temporary file.
    chmod((dir.path() + "/saves").c_str(), 0555);
    // Permission bits do not stop a privileged user such as root. Trying to create a probe file
    // first finds that out, and the refused write is checked just where the folder really rejects
    // new files.
    if (access((dir.path() + "/saves/probe").c_str(), F_OK) != 0 &&
        file_create_empty(wpath(dir.path() + "/saves/probe").c_str(), 1) != 0) {
        EXPECT_EQ(file_write_replace(p.c_str(), 1, "third", 5), 1);
        EXPECT_EQ(testsupport::read_file(dir.path() + "/saves/system.sav"), "2nd");
    }
    // Write permission is given back because entries cannot be removed from a read-only folder,
    // which would block the clean-up of the temporary folder.
    chmod((dir.path() + "/saves").c_str(), 0755);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/saves/system.sav.tmp"));
}

TEST(FileSystem, NamesFromDataStayInTheirFolder)
{
    struct Case {
        const char* name;  // ANSI, code page 932
        int plain, nested;  // result with and without the plain rule
    } cases[] = {
        {"cg001.jpg", 1, 1},
        {"\x95\x5C.png", 1, 1},  // the second byte of a double-byte character is no separator
        {"a..b.ogg", 1, 1},
        {"sub\\a.ogg", 0, 1},
        {"sub/a.ogg", 0, 1},
        {"..", 0, 0},
        {"..\\..\\evil", 0, 0},
        {"sub\\..\\..\\x", 0, 0},
        {"\\etc\\passwd", 0, 0},
        {"C:\\x", 0, 0},
        {"a:b", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        // The plain rule allows a bare file name and no separator, so "sub\a.ogg" passes just
        // without it. Names that climb with "..", start at a root or contain a colon fail under
        // both rules. Dots inside a name, as in "a..b.ogg", are harmless.
        EXPECT_EQ(path_name_is_confined(c.name, 1, 0), c.plain) << c.name;
        EXPECT_EQ(path_name_is_confined(c.name, 0, 0), c.nested) << c.name;
    }
    // 300 ordinary characters contain no separator or "..", so this name is refused for its
    // length.
    EXPECT_EQ(path_name_is_confined(std::string(300, 'a').c_str(), 0, 0), 0);
    // The last argument selects 16-bit names, which must follow the same rules as the ANSI ones
    // above.
    EXPECT_EQ(path_name_is_confined(u"..\\x", 0, 1), 0);
    EXPECT_EQ(path_name_is_confined(u"x", 1, 1), 1);
}
