// The updater's helpers: paths, folder removal, copies, read-only switch, free space and the registry store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs.h"
#include "platform/registry.h"
#include "tests/support/test_support.h"
#include "update/update_util.h"

using testsupport::TempDir;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// Runs the update helpers against real files and checks the results through separate POSIX calls,
// so a helper's return code is never the only evidence of a disk change. Native paths go through
// engine() to become the UTF-16 strings the helpers take. The file, folder and store helpers
// return 0 for success and 1 for failure, while uninstall_is_registered answers 1 for yes. The
// registry test changes a process-wide store root and has to reset it at its end.
std::u16string engine(const std::string& native)
{
    std::u16string out;
    fs_engine_path(native, &out);
    return out;
}

// Reads the owner's write bit instead of trying to open the file, so the answer is the same when
// the tests run as root. A missing file also gives false.
bool writable(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

// Uses lstat, so a link counts as present even when its target is gone.
bool exists(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

}  // namespace

TEST(UpdateUtil, AddBackslashAnsi)
{
    struct Case {
        const char* in;
        const char* out;
        int result;
    } cases[] = {
        {"C:\\game", "C:\\game\\", 0},
        {"C:\\game\\", "C:\\game\\", 0},
        {"", "", 1},
        {"C:\\\x95\x5C", "C:\\\x95\x5C\\", 0},  // 0x5C as the trail byte of a double-byte character
    };
    for (const Case& c : cases) {
        // The helper edits in place, so each case needs a writable copy with room for one more
        // byte.
        char buf[260] = {};
        std::strcpy(buf, c.in);
        EXPECT_EQ(path_add_backslash_a(buf), c.result) << c.in;
        EXPECT_STREQ(buf, c.out);
    }
}

TEST(UpdateUtil, AppendAnsiAsWideAndReplaceChar)
{
    char16_t dst[16] = u"ab";
    // The literal is split because c is a hex digit and would otherwise join the \x5C escape.
    EXPECT_EQ(str_append_ansi_as_wide(dst, 16, "\x95\x5C" "c"), 0);
    EXPECT_EQ(std::u16string(dst), u"ab表c");
    // The limit counts UTF-16 units including the terminator: 4 present, 3 more and 1 terminator
    // make 8, over 6. The string must stay whole, not gain a part.
    EXPECT_EQ(str_append_ansi_as_wide(dst, 6, "xyz"), 1);  // would not fit
    EXPECT_EQ(std::u16string(dst), u"ab表c");

    char16_t w[] = u"x\\";
    // The pointer is at the backslash, which becomes a terminator and cuts the string to "x".
    EXPECT_EQ(str_replace_char_at(&w[1], 0, u'\\', 0, '\\', -1), 0);
    EXPECT_EQ(std::u16string(w), u"x");
    char a[] = "y";
    EXPECT_EQ(str_replace_char_at(&a[0], 0, 0, 'z', 'q', 0), 1);
    EXPECT_STREQ(a, "y");
}

TEST(UpdateUtil, RemoveTree)
{
    TempDir t;
    std::string top = t.file("top");
    mkdir(top.c_str(), 0755);
    mkdir((top + "/sub").c_str(), 0755);
    write_file(top + "/sub/a.sav", "a");
    write_file(top + "/b.sav", "b");
    chmod((top + "/b.sav").c_str(), 0444);
    // Comes after a.sav is written, since a folder without write permission accepts no new
    // entries. For the same reason its entry cannot be unlinked by an ordinary user until the
    // permission is restored.
    chmod((top + "/sub").c_str(), 0555);  // read-only folder with an entry
    // A link to a folder outside: removed as a link, its target untouched.
    std::string outside = t.file("outside");
    mkdir(outside.c_str(), 0755);
    write_file(outside + "/keep.txt", "keep");
    ASSERT_EQ(symlink(outside.c_str(), (top + "/link").c_str()), 0);

    std::u16string p = engine(top + "/");
    EXPECT_EQ(dir_remove_tree(p.c_str(), 0, -1), 1);
    EXPECT_TRUE(exists(top + "/b.sav"));
    EXPECT_EQ(dir_remove_tree(p.c_str(), 1, -1), 0);
    EXPECT_FALSE(exists(top));
    EXPECT_EQ(read_file(outside + "/keep.txt"), "keep");

    // A link in place of the folder is not followed.
    ASSERT_EQ(symlink(outside.c_str(), top.c_str()), 0);
    // The path has no trailing slash here, because a slash would make the system resolve the link
    // to its target.
    EXPECT_EQ(dir_remove_tree(engine(top).c_str(), 1, -1), 1);
    EXPECT_EQ(read_file(outside + "/keep.txt"), "keep");
}

TEST(UpdateUtil, CopyAndReadOnly)
{
    TempDir t;
    write_file(t.file("src.bin"), "new");
    std::u16string src = engine(t.file("src.bin"));
    // Into a folder that does not exist yet.
    std::u16string deep = engine(t.file("a/b/c.bin"));
    EXPECT_EQ(file_copy(deep.c_str(), src.c_str(), -1), 0);
    EXPECT_EQ(read_file(t.file("a/b/c.bin")), "new");
    // A failed copy keeps the old target.
    write_file(t.file("old.bin"), "old");
    std::u16string missing = engine(t.file("missing.bin")), old = engine(t.file("old.bin"));
    EXPECT_EQ(file_copy(old.c_str(), missing.c_str(), -1), 1);
    EXPECT_EQ(read_file(t.file("old.bin")), "old");
    // A read-only target is replaced.
    chmod(t.file("old.bin").c_str(), 0444);
    EXPECT_EQ(file_copy(old.c_str(), src.c_str(), -1), 0);
    EXPECT_EQ(read_file(t.file("old.bin")), "new");

    EXPECT_EQ(file_set_readonly(old.c_str(), 1, -1), 0);
    EXPECT_FALSE(writable(t.file("old.bin")));
    EXPECT_EQ(file_set_readonly(old.c_str(), 1, -1), 0);  // already read-only
    EXPECT_EQ(file_set_readonly(old.c_str(), 0, -1), 0);
    EXPECT_TRUE(writable(t.file("old.bin")));
    EXPECT_EQ(file_set_readonly(missing.c_str(), 0, -1), 1);
}

TEST(UpdateUtil, FreeSpace)
{
    TempDir t;
    int32_t mb = -1, rest = -1;
    // None of these folders exists, so the answer has to come from a parent that does.
    EXPECT_EQ(disk_free_space_mb(engine(t.file("not/yet/there/")).c_str(), &mb, &rest, -1), 0);
    EXPECT_GE(mb, 0);
    EXPECT_GE(rest, 0);
    // The rest is the bytes left over below one megabyte, so it stays under 1048576.
    EXPECT_LT(rest, 1 << 20);
    EXPECT_EQ(disk_free_space_mb(u"", &mb, &rest, -1), 1);
    EXPECT_EQ(mb, 0);
    EXPECT_EQ(rest, 0);
}

TEST(UpdateUtil, RegistryStore)
{
    TempDir t;
    regstore_set_root(t.path().c_str());
    const char16_t* key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Game";
    char16_t buf[REG_VALUE_BYTES / 2];
    uint32_t type = 0;
    // Filled with nonzero bytes so that a zero first unit proves the failed read cleared the
    // buffer.
    std::memset(buf, 0x41, sizeof buf);
    EXPECT_EQ(reg_read_value(HKEY_LOCAL_MACHINE, key, u"DisplayName", buf, &type), 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(uninstall_is_registered(u"Game"), 0);

    // An install record as a package writes it.
    ASSERT_EQ(system(("mkdir -p '" + t.path() + "/SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall'").c_str()), 0);
    // The last part of the key names the .reg file, and the parts before it are folders.
    write_file(t.file("SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall/Game.reg"),
               "DisplayName=The Game\nUninstallString=/opt/game/uninstall.sh\n");
    EXPECT_EQ(uninstall_is_registered(u"game"), 1);  // key names ignore case
    EXPECT_EQ(uninstall_read_uninstall_string(u"Game", buf), 0);
    EXPECT_EQ(std::u16string(buf), u"/opt/game/uninstall.sh");

    EXPECT_EQ(uninstall_write_display_version(u"Game", u"1.2"), 0);
    EXPECT_EQ(uninstall_write_display_version(u"Game", u"1.3"), 0);
    EXPECT_EQ(reg_read_value(HKEY_LOCAL_MACHINE, key, u"displayversion", buf, &type), 0);
    EXPECT_EQ(std::u16string(buf), u"1.3");
    EXPECT_EQ(type, REG_SZ);
    // Writing the version twice must keep the values already in the record.
    EXPECT_NE(read_file(t.file("SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall/Game.reg")).find("DisplayName=The Game"),
              std::string::npos);

    // A value that does not fit in 1024 bytes fails and leaves the buffer empty.
    std::u16string long_value(600, u'x');
    // 600 units take 1200 bytes before the terminator. The write accepts them; only the read is
    // bound by the buffer size.
    EXPECT_EQ(reg_write_string(HKEY_LOCAL_MACHINE, key, u"Long", long_value.c_str(), REG_SZ), 0);
    EXPECT_EQ(reg_read_value(HKEY_LOCAL_MACHINE, key, u"Long", buf, &type), 1);
    EXPECT_EQ(buf[0], 0);

    // Key names that leave the store, empty names and line breaks are refused.
    EXPECT_EQ(uninstall_write_display_version(u"..\\..\\..\\..\\..\\x", u"1"), 1);
    EXPECT_EQ(uninstall_write_display_version(u"", u"1"), 1);
    // Values are stored one per line, so the break would otherwise add a second DisplayName entry.
    EXPECT_EQ(uninstall_write_display_version(u"Game", u"1\nDisplayName=x"), 1);
    // Five steps up from Uninstall reach the store root, where the refused key would have left
    // x.reg.
    EXPECT_FALSE(exists(t.path() + "/x.reg"));
    regstore_set_root(nullptr);
}
