// The update program end to end over a temporary package, install folder, Documents folder and registry
// store, with the scripted dialogs and a fake clock.
// ThreadSanitizer: the copy job runs on the worker while the progress dialog goes on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/platform_helpers.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "tests/support/test_support.h"
#include "update/update_app.h"

using testsupport::TempDir;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// The path stands in single quotes for the shell and must not contain one. A failed assertion
// leaves only this helper, not the calling test.
void make_dirs(const std::string& p) { ASSERT_EQ(system(("mkdir -p '" + p + "'").c_str()), 0); }

// Looks at the name itself and does not follow links, so a link whose target is gone still counts
// as present.
bool exists(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// Engine form of a Linux path.
std::string eng(std::string p)
{
    // The description uses backslashes, so an absolute Linux path has to be turned round before it
    // goes into a row.
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

// Compares whole lines: has(record, "1013=1536") would not match "1013=1536 MB".
bool has(const std::vector<std::string>& record, const std::string& line)
{
    return std::find(record.begin(), record.end(), line) != record.end();
}

// Returns the rest of each line that begins with prefix, in the order recorded. With "box=" this
// gives the texts of the message boxes.
std::vector<std::string> lines_of(const std::vector<std::string>& record, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& l : record) {
        if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    }
    return out;
}

class UpdateApp : public ::testing::Test {
protected:
    TempDir t;
    std::string pkg, install, docs, reg;
    const std::string key_file = "/SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall/Veldra.reg";

    void SetUp() override
    {
        pkg = t.file("pkg");
        install = t.file("install");
        docs = t.file("docs");
        reg = t.file("reg");
        make_dirs(pkg + "/Program/data");
        make_dirs(install + "/data");
        make_dirs(docs + "/My Games/Veldra/savedata");
        make_dirs(t.file("run"));
        make_dirs(t.file("share"));
        // The three variables lead the program's runtime, Documents and data folders into the
        // temporary folder, away from those of the user running the tests. They stay set after a
        // test, and the next SetUp replaces them.
        setenv("XDG_RUNTIME_DIR", t.file("run").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
        setenv("XDG_DATA_HOME", t.file("share").c_str(), 1);
        // The module folder is pkg itself; the description and the files to copy lie in its
        // Program folder.
        fs_set_module_dir(pkg.c_str());
        regstore_set_root(reg.c_str());
        clock_fake_install(0, 0);
        write_file(pkg + "/Program/game.bin", "game v2");
        write_file(pkg + "/Program/data/a.dat", "a v2");
        write_file(pkg + "/Program/data/b.dat", "b v2");
        write_file(install + "/game.bin", "game v1");
        // The installed file is read-only, so a copy has to cope with a target that it may not
        // open for writing.
        chmod((install + "/game.bin").c_str(), 0444);
        write_file(docs + "/My Games/Veldra/savedata/system.sav", "save");
    }

    void TearDown() override
    {
        // The clock, registry root and module folder belong to the whole process. They are put
        // back so that a later test does not use a temporary folder that is gone.
        clock_fake_remove();
        regstore_set_root(nullptr);
        fs_set_module_dir(nullptr);
    }

    // The game's install record; its installer names the game's folder under "My Games" (none: no line).
    void install_record(const std::string& uninstall, const std::string& save_folder = "Veldra")
    {
        make_dirs(reg + "/SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall");
        std::string record = "DisplayName=Veldra\nUninstallString=" + uninstall + "\nDisplayVersion=1.0\n";
        // An empty save_folder leaves the line out altogether, which is the case of a record that
        // names no folder.
        if (!save_folder.empty()) record += "SaveFolder=" + save_folder + "\n";
        write_file(reg + key_file, record);
    }

    // The description with the given delete row, folders and files (and game row: title, default folder,
    // key, version).
    void write_ini(const std::string& del, const std::vector<std::string>& folders, const std::vector<std::string>& files,
                   const std::string& counts = "", const std::string& game = "Veldra\tVeldra\tVeldra\t2.0")
    {
        // The refusal messages count rows from 0 and skip the comment and blank lines: title 0,
        // game 1, question 2, required MB 3, delete 4, copy text 5, folder count 6, file count 7.
        // The first folder or file is row 8, so with no folders the second file is row 9.
        std::string ini = "// update description\n  Veldra Update  \n" + game + "\n\n";
        ini += "Update Veldra?\tIt takes a minute.\n1536\n" + del + "\nCopying files\n";
        // counts replaces both count rows as they stand, which lets a test claim numbers that do
        // not fit the rows after them.
        ini += counts.empty() ? std::to_string(folders.size()) + "\n" + std::to_string(files.size()) + "\n" : counts;
        for (const auto& f : folders) ini += f + "\n";
        for (const auto& f : files) ini += f + "\n";
        write_file(pkg + "/Program/update.ini", ini);
    }

    // Sets the dialog steps, then calls the program's main function in this process and returns
    // its exit code. Steps are separated by semicolons; 1015 is the Start button and 2 is Cancel.
    // The steps must be set first, since the call returns only when the program is done.
    int run(const char* steps, std::vector<const char*> args = {})
    {
        dlg_script_set(steps);
        std::vector<char*> argv{const_cast<char*>("update")};
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        return upd_app_main(int(argv.size()), argv.data());
    }

    // Returns the whole text of the install record, not just the number, so callers search it for
    // "DisplayVersion=".
    std::string version() { return read_file(reg + key_file); }
};

}  // namespace

// A complete update: the question is answered, the files are copied over the old ones, the save
// folder is deleted and the new version recorded. It also fixes the texts that the dialogs show.
TEST_F(UpdateApp, CopiesThePackageAndRecordsTheVersion)
{
    install_record("\"" + install + "/uninstall.sh\"");  // quoted, as installers often write it
    write_ini("1\tVeldra", {"data", "new\\empty"}, {"game.bin", "data\\a.dat", "data\\b.dat"});
    // A link inside the folder to delete leads outside: only the link goes.
    make_dirs(t.file("elsewhere"));
    write_file(t.file("elsewhere/keep.txt"), "keep");
    ASSERT_EQ(symlink(t.file("elsewhere").c_str(), (docs + "/My Games/Veldra/link").c_str()), 0);
    // Another game's saves beside the game's own stay.
    make_dirs(docs + "/My Games/OtherGame/savedata");
    // This file has the same name as the save that goes, so only the folder distinguishes them.
    write_file(docs + "/My Games/OtherGame/savedata/system.sav", "other");

    EXPECT_EQ(run("answer:yes;click:1015"), 0);
    auto record = dlg_script_record();
    EXPECT_TRUE(has(record, "caption=Veldra Update"));
    EXPECT_TRUE(has(record, "1010=Veldra： インストールされています。"));
    EXPECT_TRUE(has(record, "1002=" + install + "/"));  // paths show with "/"
    EXPECT_TRUE(has(record, "1013=1536 MB"));
    EXPECT_TRUE(has(record, "1011=(1.5 GB)"));
    EXPECT_TRUE(has(record, "1011=Copying files\n"));
    auto counts = lines_of(record, "1012=");  // the first is the folder dialog's free space
    // Percentages are rounded down: 1 of 3 files is 33 and 2 of 3 is 66. The exact list also
    // catches a skipped or repeated count; the final line appears twice by design of the expected
    // record.
    EXPECT_EQ(std::vector<std::string>(counts.begin() + 1, counts.end()),
              (std::vector<std::string>{"", "0% (0 / 3)", "33% (1 / 3)", "66% (2 / 3)", "100% (3 / 3)", "100% (3 / 3)"}));
    EXPECT_TRUE(has(record, "box=『Veldra』 の\nアップデートが完了しました。\n"));
    // The tab inside the question row becomes a line break in the box.
    EXPECT_EQ(lines_of(record, "box=").front(), "Update Veldra?\nIt takes a minute.\n");

    EXPECT_EQ(read_file(install + "/game.bin"), "game v2");
    EXPECT_EQ(read_file(install + "/data/a.dat"), "a v2");
    EXPECT_EQ(read_file(install + "/data/b.dat"), "b v2");
    struct stat st;
    ASSERT_EQ(stat((install + "/game.bin").c_str(), &st), 0);
    // game.bin was installed with mode 0444, so the write bit shows that the old mode was not
    // carried over to the new file.
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    // No file goes into this folder, so it exists only if the folder rows are handled on their
    // own.
    EXPECT_TRUE(exists(install + "/new/empty"));
    EXPECT_FALSE(exists(docs + "/My Games/Veldra"));
    EXPECT_EQ(read_file(docs + "/My Games/OtherGame/savedata/system.sav"), "other");
    EXPECT_EQ(read_file(t.file("elsewhere/keep.txt")), "keep");
    EXPECT_NE(version().find("DisplayVersion=2.0"), std::string::npos);
    EXPECT_EQ(version().find("DisplayVersion=1.0"), std::string::npos);
}

// What a power cut keeps: a rename or a new folder is on the disk once its folder has been synced after it.
// The new version may be recorded only when every file and folder the update made before is there, and the
// record itself is synced.
static std::vector<std::pair<std::string, std::string>> g_disk_ops;
// The copy job runs on a worker thread, so operations can be reported from there too; each append
// to the list takes this lock. The observer captures nothing and reaches both as globals.
static std::mutex g_disk_ops_lock;

// Records the file operations of a whole update and then checks their order. It finds the rename
// that puts the install record in place and requires a sync of the parent folder after each
// earlier operation in the install folder, but before that rename.
TEST_F(UpdateApp, TheVersionIsRecordedLastAndEveryCopyIsOnTheDiskBeforeIt)
{
    install_record(install + "/uninstall.sh");
    write_ini("0", {"new\\deep"}, {"game.bin", "data\\a.dat", "data\\b.dat"});
    // The list is global, so entries from an earlier run have to go first.
    g_disk_ops.clear();
    fs_set_observer([](const char* op, const std::string& path) {
        std::lock_guard<std::mutex> hold(g_disk_ops_lock);
        // Normalised paths can be compared as text, whatever doubled separators or "." parts the
        // program used.
        g_disk_ops.emplace_back(op, std::filesystem::path(path).lexically_normal().string());
    });
    EXPECT_EQ(run("answer:yes;click:1015"), 0);
    // Removed before the list is examined, so the checks do not add operations to it.
    fs_set_observer(nullptr);
    EXPECT_NE(version().find("DisplayVersion=2.0"), std::string::npos);

    const std::string record = std::filesystem::path(reg + key_file).lexically_normal().string();
    auto parent = [](const std::string& p) {
        std::string f = std::filesystem::path(p).parent_path().string();
        while (f.size() > 1 && f.back() == '/') f.pop_back();
        return f;
    };
    // A folder may be reported with a slash at its end, while parent() returns none, so the slash
    // is cut before comparing.
    auto folder = [](std::string p) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        return p;
    };
    // Synced between [from, to) of the operations.
    auto synced = [&](const std::string& dir, size_t from, size_t to) {
        // The end is not included. A caller passes i + 1 as the start, because only a sync after
        // operation i can cover it.
        for (size_t k = from; k < to; ++k)
            if (g_disk_ops[k].first == "sync-folder" && folder(g_disk_ops[k].second) == dir) return true;
        return false;
    };
    // The size of the list stands for "not found". If the record were renamed several times, the
    // last one would count.
    size_t recorded = g_disk_ops.size();
    for (size_t i = 0; i < g_disk_ops.size(); ++i)
        if (g_disk_ops[i].first == "rename" && g_disk_ops[i].second == record) recorded = i;
    ASSERT_LT(recorded, g_disk_ops.size());
    // The record's own rename also lasts only once its folder has been synced, so one sync must
    // follow it.
    EXPECT_TRUE(synced(parent(record), recorded + 1, g_disk_ops.size()));
    int copies = 0;
    for (size_t i = 0; i < recorded; ++i) {
        const auto& [op, path] = g_disk_ops[i];
        // Syncs are the proof and not the thing to be proved, and operations outside the install
        // folder are not part of the copy.
        if (op == "sync-folder" || path.rfind(install + "/", 0) != 0) continue;
        if (op == "rename") ++copies;
        EXPECT_TRUE(synced(parent(path), i + 1, recorded)) << op << " " << path;
    }
    // Three files, three renames: each copy reaches its final name by a rename. Without this
    // count, the loop would also pass when it had checked nothing.
    EXPECT_EQ(copies, 3);
}

// Without the record there is no key to find the game by, so Start is disabled and the scripted
// click on it does nothing. The dialog then ends with 1, its Cancel result, and no record may be
// created.
TEST_F(UpdateApp, WithoutInstallRecordOnlyCancelLeaves)
{
    write_ini("0", {}, {"game.bin"});
    EXPECT_EQ(run("answer:yes;click:1015"), 0);
    auto record = dlg_script_record();
    EXPECT_TRUE(has(record, "1010=Veldra： インストールされていません。"));
    EXPECT_TRUE(has(record, "disabled=1015"));
    EXPECT_TRUE(has(record, "end=1"));
    EXPECT_EQ(read_file(install + "/game.bin"), "game v1");
    EXPECT_FALSE(exists(reg + key_file));
}

// Two ways to stop early, checked together at the end: the answer No, and a package without its
// description. The first delete row asks for the save folder, so the surviving save shows that
// nothing was deleted before the answer.
TEST_F(UpdateApp, NoStopsAndMissingDescriptionChangesNothing)
{
    install_record(install + "/uninstall.sh");
    write_ini("1\tVeldra", {}, {"game.bin"});
    EXPECT_EQ(run("answer:no"), 0);
    // No end line means that the folder dialog was never opened after No.
    EXPECT_EQ(lines_of(dlg_script_record(), "end=").size(), 0u);

    unlink((pkg + "/Program/update.ini").c_str());
    EXPECT_EQ(run("answer:yes;click:1015"), 0);  // no key: not installed, start stays disabled
    EXPECT_TRUE(has(dlg_script_record(), "disabled=1015"));
    EXPECT_TRUE(exists(docs + "/My Games/Veldra/savedata/system.sav"));
    EXPECT_EQ(read_file(install + "/game.bin"), "game v1");
    EXPECT_EQ(version().find("DisplayVersion=2.0"), std::string::npos);
}

// Cancel does not undo what is already copied: a.dat stays new, while b.dat and game.bin are not
// touched and the old version stays recorded.
TEST_F(UpdateApp, CancelTakesEffectBeforeTheNextFile)
{
    install_record(install + "/uninstall.sh");
    write_ini("0", {}, {"data\\a.dat", "data\\b.dat", "game.bin"});
    // The wait step holds Cancel back until the first of three files is reported as done, so the
    // click falls at a known point of the copy.
    EXPECT_EQ(run("answer:yes;click:1015;wait:1012:33% (1 / 3);click:2"), 0);
    auto record = dlg_script_record();
    EXPECT_TRUE(has(record, "box=『Veldra』 の\nアップデートを中断しました。\n"));
    EXPECT_FALSE(has(record, "1012=66% (2 / 3)"));
    EXPECT_EQ(read_file(install + "/data/a.dat"), "a v2");
    EXPECT_FALSE(exists(install + "/data/b.dat"));
    EXPECT_EQ(read_file(install + "/game.bin"), "game v1");
    EXPECT_EQ(version().find("DisplayVersion=2.0"), std::string::npos);
}

// The destination can be typed or browsed for, and the last valid choice counts when Start is
// pressed.
TEST_F(UpdateApp, EditedAndBrowsedDestination)
{
    install_record(install + "/uninstall.sh");
    write_ini("0", {}, {"game.bin"});
    std::string other = t.file("other");
    // The first Start meets a relative path and is refused with the dialog still open. Then an
    // absolute path is typed, the browse button 1003 replaces it with "chosen", and the second
    // Start copies there.
    EXPECT_EQ(run(("answer:yes;set:1002:relative/path;click:1015;set:1002:" + other + ";click:1003;browse:" +
                   t.file("chosen") + ";click:1015").c_str()),
              0);
    auto record = dlg_script_record();
    EXPECT_TRUE(has(record, "browse=" + t.file("chosen")));
    // The relative destination was not taken; the browsed folder was.
    EXPECT_FALSE(exists(t.file("relative")));
    // The typed folder was valid but was replaced before Start, so nothing may be written to it.
    EXPECT_FALSE(exists(other + "/game.bin"));
    EXPECT_EQ(read_file(t.file("chosen/game.bin")), "game v2");
    EXPECT_TRUE(has(record, "1010=" + t.file("chosen") + "/"));
}

// A copy that fails halfway stops the update: later files are not copied and the new version is
// not recorded.
TEST_F(UpdateApp, FailedCopyKeepsTheInstalledFile)
{
    install_record(install + "/uninstall.sh");
    // A socket passes the package check (it is there) but cannot be copied.
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = pkg + "/Program/data/socket.bin";
    // sun_path is a short fixed array. The strict comparison leaves room for the closing zero that
    // strcpy writes, so a long temporary path fails here and does not overrun it.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    // bind creates the socket as an entry in the folder, which is what the package check finds.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The socket stands between two ordinary files, so game.bin would be copied only if the update
    // went on after the failure.
    write_ini("0", {}, {"data\\a.dat", "data\\socket.bin", "game.bin"});
    // The exit code is 0 even for a failed copy; the boxes tell the user what happened.
    EXPECT_EQ(run("answer:yes;click:1015"), 0);
    close(sock);
    auto record = dlg_script_record();
    EXPECT_TRUE(has(record, "box=data/socket.bin のコピーに失敗しました。"));
    EXPECT_TRUE(has(record, "box=『Veldra』 の\nアップデートを中断しました。\n"));
    EXPECT_EQ(read_file(install + "/game.bin"), "game v1");
    EXPECT_EQ(version().find("DisplayVersion=2.0"), std::string::npos);
}

// Descriptions that must not be used are refused, with their row and reason, before the question and
// before anything is deleted or copied. Another game's saves are never a description's to delete, also
// when it names that game's folder as its own: only the folder of the install record goes.
TEST_F(UpdateApp, RefusedDescriptionsNameTheRowAndChangeNothing)
{
    make_dirs(docs + "/My Games/OtherGame/savedata");
    write_file(docs + "/My Games/OtherGame/savedata/system.sav", "other");
    write_file(t.file("victim.txt"), "victim");
    // Package files that are links to files outside the package, or lie behind a linked folder.
    ASSERT_EQ(symlink(t.file("victim.txt").c_str(), (pkg + "/Program/linked.bin").c_str()), 0);
    // Here the file is an ordinary one and only its folder is a link, so checking the last part of
    // the path alone would miss it.
    make_dirs(t.file("outside"));
    write_file(t.file("outside/x.bin"), "outside");
    ASSERT_EQ(symlink(t.file("outside").c_str(), (pkg + "/Program/linked").c_str()), 0);
    // The reasons are kept apart from the rows, because several cases share the same reason under
    // different row numbers.
    const std::string own = ": only the game's own folder (SaveFolder of its install record) may be deleted";
    const std::string path = ": the path is empty, absolute, too long or leaves its folder";
    const std::string count = ": the count is negative or larger than the rows that follow";
    const std::string link = ": the path is or passes a symbolic link";
    const std::string game = "Veldra\tVeldra\tVeldra\t2.0";
    // del, files, counts and game_row go into the description, recorded_folder into the install
    // record. The cases ".." and "Veldra\savedata" put the same name in both, so a match with the
    // record is not enough. 4294967297 is 2^32 + 1: cut to 32 bits it would be 1 and fit the
    // single file row, so the count must be checked at full width.
    struct Case {
        const char* what;
        std::string del;
        std::vector<std::string> files;
        std::string counts;
        std::string line;  // the refusal line of the box
        std::string game_row;
        std::string recorded_folder;  // SaveFolder of the install record ("" none)
    } cases[] = {
        {"file missing from the package", "1\tVeldra", {"game.bin", "data\\missing.bin"}, "",
         "update.ini row 9 (data/missing.bin): the file is missing from the package", game, "Veldra"},
        {"another game's folder", "1\tOtherGame", {"game.bin"}, "", "update.ini row 4 (OtherGame)" + own, game, "Veldra"},
        {"another game's folder named as its own", "1\tOtherGame", {"game.bin"}, "",
         "update.ini row 4 (OtherGame)" + own, "Veldra\tOtherGame\tVeldra\t2.0", "Veldra"},
        {"a record without its folder", "1\tVeldra", {"game.bin"}, "", "update.ini row 4 (Veldra)" + own, game, ""},
        {"empty delete name", "1\t", {"game.bin"}, "", "update.ini row 4 ()" + own, game, "Veldra"},
        {"parent delete name", "1\t..", {"game.bin"}, "", "update.ini row 4 (..)" + own, game, ".."},
        {"nested delete name", "1\tVeldra\\savedata", {"game.bin"}, "", "update.ini row 4 (Veldra/savedata)" + own,
         game, "Veldra\\savedata"},
        {"parent in file", "0", {"..\\victim.txt"}, "", "update.ini row 8 (../victim.txt)" + path, game, "Veldra"},
        {"absolute file", "0", {eng(t.file("victim.txt"))}, "", "update.ini row 8 (" + t.file("victim.txt") + ")" + path,
         game, "Veldra"},
        {"drive file", "0", {"C:\\victim.txt"}, "", "update.ini row 8 (C:/victim.txt)" + path, game, "Veldra"},
        {"linked package file", "0", {"game.bin", "linked.bin"}, "", "update.ini row 9 (linked.bin)" + link, game, "Veldra"},
        {"file behind a linked package folder", "0", {"linked\\x.bin"}, "", "update.ini row 8 (linked/x.bin)" + link,
         game, "Veldra"},
        {"more files than rows", "0", {"game.bin"}, "0\n3\n", "update.ini row 7 (3)" + count, game, "Veldra"},
        {"huge count", "0", {"game.bin"}, "0\n4294967297\n", "update.ini row 7 (4294967297)" + count, game, "Veldra"},
        {"negative count", "0", {"game.bin"}, "-1\n1\n", "update.ini row 6 (-1)" + count, game, "Veldra"},
    };
    for (const Case& c : cases) {
        // The record is written anew for each case, because the recorded save folder differs
        // between them.
        install_record(install + "/uninstall.sh", c.recorded_folder);
        write_ini(c.del, {}, c.files, c.counts, c.game_row);
        EXPECT_EQ(run("answer:yes;click:1015"), 0) << c.what;
        const auto boxes = lines_of(dlg_script_record(), "box=");
        ASSERT_EQ(boxes.size(), 1u) << c.what;  // not even the question: nothing could start the copy
        // The message shows the row's path with "/" even where the description has backslashes.
        EXPECT_EQ(boxes[0], "『Veldra』 の\nアップデートを中断しました。\n\n" + c.line) << c.what;
        // The files are not restored between cases, so a change made by one case would also fail
        // the ones after it.
        EXPECT_EQ(read_file(install + "/game.bin"), "game v1") << c.what;
        EXPECT_EQ(read_file(t.file("victim.txt")), "victim") << c.what;
        EXPECT_EQ(read_file(docs + "/My Games/Veldra/savedata/system.sav"), "save") << c.what;
        EXPECT_EQ(read_file(docs + "/My Games/OtherGame/savedata/system.sav"), "other") << c.what;
        EXPECT_FALSE(exists(install + "/linked.bin")) << c.what;
        EXPECT_EQ(version().find("DisplayVersion=2.0"), std::string::npos) << c.what;
    }
}

// A destination that cannot take the package is refused when Start is pressed; the dialog stays open.
TEST_F(UpdateApp, RefusedDestinationsNameTheRowAndChangeNothing)
{
    install_record(install + "/uninstall.sh");
    make_dirs(t.file("outside"));
    ASSERT_EQ(symlink(t.file("outside").c_str(), (install + "/linked").c_str()), 0);
    // In the package "linked" is a real folder, so the package check passes and only the link of
    // the same name in the install folder can be the reason.
    make_dirs(pkg + "/Program/linked");
    write_file(pkg + "/Program/linked/x.txt", "x");
    // required is the row with the needed MB. 2147483647 MB is about 2 PiB, so the free space
    // check refuses it on an ordinary disk.
    struct Case {
        const char* what;
        std::string required;
        std::vector<std::string> folders, files;
        std::string line;
    } cases[] = {
        {"through a link", "1", {}, {"linked\\x.txt"}, "update.ini row 8 (linked/x.txt): the path is or passes a symbolic link"},
        {"folder under a file", "1", {"game.bin\\sub"}, {"game.bin"},
         "update.ini row 8 (game.bin/sub): the destination cannot be written"},
        {"file where a folder is", "1", {}, {"extra"}, "update.ini row 8 (extra): the destination cannot be written"},
        {"no free space", "2147483647", {}, {"game.bin"},
         "update.ini row 3 (2147483647): there is not enough free space at the destination"},
    };
    // "extra" is a folder at the destination and a file in the package.
    make_dirs(install + "/extra");
    write_file(pkg + "/Program/extra", "file");
    for (const Case& c : cases) {
        // Written by hand because write_ini has a fixed size row. The rows keep the same order, so
        // the first folder or file is again row 8.
        std::string ini = "Veldra Update\nVeldra\tVeldra\tVeldra\t2.0\nUpdate?\n" + c.required + "\n1\tVeldra\nCopying\n";
        ini += std::to_string(c.folders.size()) + "\n" + std::to_string(c.files.size()) + "\n";
        for (const auto& f : c.folders) ini += f + "\n";
        for (const auto& f : c.files) ini += f + "\n";
        write_file(pkg + "/Program/update.ini", ini);
        EXPECT_EQ(run("answer:yes;click:1015"), 0) << c.what;
        const auto record = dlg_script_record();
        EXPECT_TRUE(has(record, "box=" + c.line)) << c.what;
        EXPECT_TRUE(has(record, "end=1")) << c.what;  // left by Cancel: the copy never started
        EXPECT_EQ(read_file(install + "/game.bin"), "game v1") << c.what;
        EXPECT_EQ(read_file(docs + "/My Games/Veldra/savedata/system.sav"), "save") << c.what;
        // Writing through the link would have put the file here, outside the install folder.
        EXPECT_FALSE(exists(t.file("outside/x.txt"))) << c.what;
        EXPECT_EQ(version().find("DisplayVersion=2.0"), std::string::npos) << c.what;
    }
}

// Two starts that never reach the update: one that only asks for program information, and one made
// while another instance is running.
TEST_F(UpdateApp, InformationBoxAndSecondInstance)
{
    install_record(install + "/uninstall.sh");
    write_ini("0", {}, {"game.bin"});
    // The unknown "-x" before it must not stop "/i" from being found. The record then holds just
    // the one box, so neither the question nor the folder dialog appeared.
    EXPECT_EQ(run("answer:yes;click:1015", {"-x", "/i"}), 0);
    EXPECT_EQ(dlg_script_record(),
              (std::vector<std::string>{"box=model : ZEM_UPDATE\nsoftware version : V3.7.0.0"}));
    EXPECT_EQ(read_file(install + "/game.bin"), "game v1");

    MUTEX_HOLDER other;
    // The test takes the single-instance lock itself, under the name the program uses, and so
    // plays the other instance. The result 1 means that the lock was obtained.
    ASSERT_EQ(mutex_acquire_single(&other, u"update.exe"), 1);
    // The second instance leaves with exit code 1 and shows no dialog at all, not even a message.
    EXPECT_EQ(run("answer:yes;click:1015"), 1);
    EXPECT_TRUE(dlg_script_record().empty());
    mutex_close(&other);
    EXPECT_EQ(read_file(install + "/game.bin"), "game v1");
}
