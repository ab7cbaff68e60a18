/*
 * Runs the datatool program through the shell and checks its arc subcommands from outside, by exit
 * code, printed text and the files left on disk. A test makes a temporary folder, fills it with
 * inputs, has the tool build an archive, then lists or extracts it and compares the bytes with
 * copies kept in memory. Some tests patch a finished archive first, so they depend on its layout:
 * a 32-byte header, the entry data back to back, then a table of 16 bytes per entry. Runs within
 * one test share the folder, so they must follow one another.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// Result of one run. The code is the exit status, or -1 when the shell did not end normally; both
// outputs are held as text, so a later run does not change them.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// Single quotes keep the shell from splitting or expanding a path. The text must not hold a single
// quote itself, since that would end the quoting.
std::string quote(const std::string& s) { return "'" + s + "'"; }

// Passes args to the shell as written, so callers quote their own paths. Both output streams go to
// fixed names in dir that the next run overwrites, which is why they are read back before
// returning.
ToolRun datatool(const TempDir& dir, const std::string& args)
{
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    std::string cmd = quote(testsupport::binary_dir() + "/tools/datatool") + " " + args + " >" + quote(out) +
                      " 2>" + quote(err);
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

// Tests by opening for reading, so a file that cannot be opened counts as absent.
bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Splits tab-separated output into lines and cells. An empty line gives a row with no cells, and
// an empty cell at the end of a line is dropped, so callers check the cell count before indexing.
std::vector<std::vector<std::string>> rows(const std::string& text)
{
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream cs(line);
        for (std::string c; std::getline(cs, c, '\t');) cells.push_back(c);
        out.push_back(cells);
    }
    return out;
}

// Inputs that exercise every packer: empty, repetitive text (long matches), noise (no matches).
struct Inputs {
    // The order matters to the tests: entry 1 must pack to enough bytes to be damaged in the
    // middle, and the last entry must keep more than 10 bytes so that its end can be cut off.
    // contents runs parallel to names.
    std::vector<std::string> names = {"empty.bin", "text.txt", "noise.bin", "runs.bin", "window.bin"};
    std::vector<std::string> contents;
    explicit Inputs(const TempDir& dir)
    {
        std::string text;
        // The number starts over every 50 lines, so the text repeats after 10 * 28 + 40 * 29 =
        // 1440 bytes, and the loop stops at 70009 bytes.
        for (int i = 0; text.size() < 70000; ++i) text += "line " + std::to_string(i % 50) + " of the scenario text\n";
        std::string noise(9000, 0);
        // The fixed seed gives the same noise on every run, so a failure can be repeated.
        std::mt19937 rng(5);
        for (char& c : noise) c = char(rng());
        std::string runs(5000, 'z');
        // The zero bytes in the middle catch any step that treats an entry as a C string and stops
        // at the first one.
        runs += std::string(3000, '\0') + "tail";
        // Noise repeated at the farthest distance the LZSS ring still holds.
        std::string window = noise.substr(0, 4095) + noise.substr(0, 4095) + noise.substr(0, 300);
        contents = {"", text, noise, runs, window};
        for (size_t i = 0; i < names.size(); ++i) write_file(dir.file(names[i]), contents[i]);
    }
    std::string args(const TempDir& dir) const
    {
        std::string s;
        for (const auto& n : names) s += " " + quote(dir.file(n));
        return s;
    }
};

}  // namespace

TEST(DatatoolArc, EveryMethodRoundTripsThroughListAndExtract)
{
    TempDir dir;
    Inputs in(dir);
    const struct {
        const char* flag;
        const char* method;
    } methods[] = {{"--method raw", "-1"}, {"--method stored", "0"}, {"--method deflate", "8"},
                   {"--method lzss", "10"}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.flag);
        const std::string arc = dir.file("pack.dat");
        ToolRun made = datatool(dir, "arc create " + quote(arc) + " " + m.flag + in.args(dir));
        ASSERT_EQ(made.code, 0) << made.err;

        ToolRun list = datatool(dir, "arc list " + quote(arc));
        ASSERT_EQ(list.code, 0) << list.err;
        auto r = rows(list.out);
        ASSERT_EQ(r.size(), in.names.size());
        // The first entry starts right after the 32-byte header. Each row must start where the one
        // before ended: with raw, the empty entry 0 takes no bytes, so entry 1 is at 32 as well.
        long next_offset = 32;
        for (size_t k = 0; k < r.size(); ++k) {
            ASSERT_EQ(r[k].size(), 4u);
            EXPECT_EQ(r[k][0], std::to_string(k));
            EXPECT_EQ(std::stol(r[k][1]), next_offset);  // entries lie back to back
            EXPECT_EQ(r[k][3], m.method);
            next_offset += std::stol(r[k][2]);
        }

        for (size_t k = 0; k < in.names.size(); ++k) {
            const std::string out = dir.file("out" + std::to_string(k));
            ToolRun x = datatool(dir, "arc extract " + quote(arc) + " " + std::to_string(k) + " " + quote(out));
            ASSERT_EQ(x.code, 0) << x.err;
            // Comparing inside EXPECT_TRUE keeps up to 70000 bytes of data out of the failure
            // message; the input's name is printed instead.
            EXPECT_TRUE(read_file(out) == in.contents[k]) << in.names[k];
        }
    }
}

TEST(DatatoolArc, PackersShrinkWhatTheyCanAndDeflateIsTheDefault)
{
    TempDir dir;
    Inputs in(dir);
    const std::string text = quote(dir.file("text.txt"));
    ASSERT_EQ(datatool(dir, "arc create " + quote(dir.file("l.dat")) + " --method lzss " + text).code, 0);
    ASSERT_EQ(datatool(dir, "arc create " + quote(dir.file("d.dat")) + " " + text).code, 0);
    ASSERT_EQ(datatool(dir, "arc create " + quote(dir.file("d2.dat")) + " --method deflate " + text).code, 0);
    // Equal bytes show that leaving out --method means deflate, and also that two runs on the same
    // input give the same archive.
    EXPECT_TRUE(read_file(dir.file("d.dat")) == read_file(dir.file("d2.dat")));
    const size_t original = in.contents[1].size();
    // The limit is 70009 / 4 = 17502 bytes for the whole archive, header and table included.
    EXPECT_LT(read_file(dir.file("l.dat")).size(), original / 4);
    EXPECT_LT(read_file(dir.file("d.dat")).size(), original / 4);
}

TEST(DatatoolArc, UnreadableArchivesAndEntriesExitOneWithoutOutput)
{
    TempDir dir;
    Inputs in(dir);
    const std::string arc = dir.file("pack.dat");
    ASSERT_EQ(datatool(dir, "arc create " + quote(arc) + in.args(dir)).code, 0);
    const std::string good = read_file(arc);

    // Entry 1's deflate data damaged; a copy cut inside the table; a copy cut inside entry 3's data.
    std::string damaged = good;
    // Changes every third byte from offset 52 up to 445. XOR with a non-zero value alters every
    // byte it touches, and the header and table stay as they were, so the entry can still be
    // found.
    for (size_t i = 32 + 16 + 4; i < 32 + 16 + 400; i += 3) damaged[i] ^= 0x77;
    write_file(dir.file("damaged.dat"), damaged);
    // The table is the last thing in the archive, so dropping 5 bytes leaves 75 of its 80.
    write_file(dir.file("cut_table.dat"), good.substr(0, good.size() - 5));
    const size_t table = in.names.size() * 16;
    const std::string last = std::to_string(in.names.size() - 1);
    std::string cut_entry = good;
    // The table is put back whole, so its record for the last entry still claims the 10 bytes that
    // are gone.
    cut_entry.resize(good.size() - table - 10);  // drop the table and the end of the last entry
    cut_entry += good.substr(good.size() - table);
    // The table now starts 10 bytes earlier, and the header holds its position as 32 bits at byte
    // 8. Without this patch the tool would look for the table in the wrong place and the case
    // would no longer test the short entry.
    uint32_t index_offset = uint32_t(cut_entry.size() - table);
    cut_entry.replace(8, 4, reinterpret_cast<const char*>(&index_offset), 4);
    write_file(dir.file("cut_entry.dat"), cut_entry);

    const struct {
        const char* what;
        std::string args;
    } cases[] = {
        {"missing archive", "arc extract " + quote(dir.file("none.dat")) + " 0"},
        {"table cut short", "arc extract " + quote(dir.file("cut_table.dat")) + " 0"},
        {"damaged deflate entry", "arc extract " + quote(dir.file("damaged.dat")) + " 1"},
        {"entry data past the end", "arc extract " + quote(dir.file("cut_entry.dat")) + " " + last},
        {"index past the count", "arc extract " + quote(arc) + " " + std::to_string(in.names.size())},
        {"index not a number", "arc extract " + quote(arc) + " x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share this name, so a file left behind by one would also fail those after it.
        const std::string out = dir.file("out.bin");
        ToolRun x = datatool(dir, c.args + " " + quote(out));
        EXPECT_EQ(x.code, 1);
        EXPECT_FALSE(x.err.empty());
        // The first newline must be the last character, which means exactly one line. An empty
        // text would pass here, as both sides wrap to the largest size_t, so the check above is
        // needed too.
        EXPECT_EQ(x.err.find('\n'), x.err.size() - 1) << x.err;
        EXPECT_FALSE(exists(out));
    }
    EXPECT_EQ(datatool(dir, "arc list " + quote(dir.file("cut_table.dat"))).code, 1);
    EXPECT_EQ(datatool(dir, "arc list " + quote(dir.file("none.dat"))).code, 1);
    // The undamaged entries of a damaged archive still read.
    EXPECT_EQ(datatool(dir, "arc extract " + quote(dir.file("cut_entry.dat")) + " 2 " + quote(dir.file("e2"))).code, 0);
    EXPECT_TRUE(read_file(dir.file("e2")) == in.contents[2]);
}

// Manifests put each file at its entry number; unnamed entries are empty, --count pads, later manifests fill
// further entries. A fault names the manifest and its line, and no archive is written.
TEST(DatatoolArc, ManifestsPlaceEntriesAndNameTheLineOfAFault)
{
    TempDir dir;
    write_file(dir.file("a.bin"), "first");
    write_file(dir.file("b.bin"), "second entry");
    const std::string sub = dir.file("sub");
    ASSERT_EQ(std::system(("mkdir -p " + quote(sub)).c_str()), 0);
    write_file(sub + "/c.bin", "from a search folder");
    // Entry 2 comes before entry 0 to show that the number, not the order of lines, decides the
    // place.
    write_file(dir.file("one.list"), "# comment\n2 " + dir.file("b.bin") + "  # trailing comment\n0 " + dir.file("a.bin") + "\n");
    // c.bin has no folder, so it can only be found through --from.
    write_file(dir.file("two.list"), "\n5 c.bin\n");
    const std::string arc = dir.file("m.dat");
    ToolRun r = datatool(dir, "arc build " + quote(arc) + " --method raw --count 8 --from " + quote(sub) + " " +
                                  quote(dir.file("one.list")) + " " + quote(dir.file("two.list")));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto listed = rows(datatool(dir, "arc list " + quote(arc)).out);
    ASSERT_EQ(listed.size(), 8u);
    // Entries 0, 2 and 5 have the lengths of their texts, 5, 12 and 20. Entries 1, 3 and 4 are
    // gaps, and 6 and 7 come from --count 8.
    const char* sizes[] = {"5", "0", "12", "0", "0", "20", "0", "0"};
    for (size_t k = 0; k < listed.size(); ++k) EXPECT_EQ(listed[k].at(2), sizes[k]) << k;
    ASSERT_EQ(datatool(dir, "arc extract " + quote(arc) + " 5 " + quote(dir.file("e5"))).code, 0);
    EXPECT_EQ(read_file(dir.file("e5")), "from a search folder");

    const struct {
        const char* what;
        std::string manifest, message;
    } cases[] = {
        {"missing file", "0 " + dir.file("a.bin") + "\n1 nowhere.bmp\n", "bad.list:2: cannot read nowhere.bmp"},
        {"entry twice", "3 " + dir.file("a.bin") + "\n3 " + dir.file("b.bin") + "\n", "bad.list:2: entry 3 is already filled"},
        {"no source", "4\n", "bad.list:1: expected"},
        {"not a number", "x a.bin\n", "bad.list:1: expected"},
        {"extra word", "1 a.bin b.bin\n", "bad.list:1: expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir.file("bad.list"), c.manifest);
        const std::string out = dir.file("bad.dat");
        ToolRun x = datatool(dir, "arc build " + quote(out) + " " + quote(dir.file("bad.list")));
        EXPECT_EQ(x.code, 1);
        EXPECT_NE(x.err.find(c.message), std::string::npos) << x.err;
        EXPECT_FALSE(exists(out));
    }
}

TEST(DatatoolArc, HelpListsTheSubcommand)
{
    TempDir dir;
    ToolRun help = datatool(dir, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("arc create"), std::string::npos);
    EXPECT_NE(help.out.find("arc extract"), std::string::npos);
    ToolRun bad = datatool(dir, "arc create " + quote(dir.file("x.dat")) + " --method zip " + quote(dir.file("y")));
    EXPECT_EQ(bad.code, 1);
    EXPECT_FALSE(exists(dir.file("x.dat")));
}

// One process extracts every entry, each file named by its index; a damaged entry is reported and the
// others are still written.
// Extracting into a folder that already holds the files replaces them with new files: a longer old file
// leaves nothing behind, and a name that is a link to a file elsewhere becomes a file of its own, the
// linked file untouched.
TEST(DatatoolArc, ExtractReplacesFilesInPlace)
{
    TempDir dir;
    Inputs in(dir);
    const std::string arc = dir.file("pack.dat"), out = dir.file("out");
    ASSERT_EQ(datatool(dir, "arc create " + quote(arc) + in.args(dir)).code, 0);
    ASSERT_EQ(datatool(dir, "arc extract " + quote(arc) + " --all " + quote(out)).code, 0);
    // Entry 0 is empty, so all 5000 bytes are surplus and any that survive the next extraction
    // show up.
    write_file(out + "/0", in.contents[0] + std::string(5000, 'x'));
    const std::string elsewhere = dir.file("elsewhere");
    write_file(elsewhere, "keep me");
    // symlink fails when the name is already taken, so the extracted file has to go first.
    std::remove((out + "/1").c_str());
    ASSERT_EQ(symlink(elsewhere.c_str(), (out + "/1").c_str()), 0);
    ToolRun x = datatool(dir, "arc extract " + quote(arc) + " --all " + quote(out));
    ASSERT_EQ(x.code, 0) << x.err;
    for (size_t k = 0; k < in.names.size(); ++k) EXPECT_TRUE(read_file(out + "/" + std::to_string(k)) == in.contents[k]) << k;
    // Reading out/1 would give the right bytes even if the tool had written through the link; only
    // the linked file's own content tells the two apart.
    EXPECT_EQ(read_file(elsewhere), "keep me");
}

TEST(DatatoolArc, ExtractAllWritesEveryEntryByIndex)
{
    TempDir dir;
    Inputs in(dir);
    for (const char* method : {"raw", "lzss", "deflate"}) {
        SCOPED_TRACE(method);
        const std::string arc = dir.file(std::string("all_") + method + ".dat");
        ASSERT_EQ(datatool(dir, "arc create " + quote(arc) + " --method " + method + in.args(dir)).code, 0);
        // A folder for each method, so no file from an earlier round can stand in for one that was
        // not written.
        const std::string out = dir.file(std::string("out_") + method);
        ToolRun x = datatool(dir, "arc extract " + quote(arc) + " --all " + quote(out));
        ASSERT_EQ(x.code, 0) << x.err;
        for (size_t k = 0; k < in.names.size(); ++k)
            EXPECT_TRUE(read_file(out + "/" + std::to_string(k)) == in.contents[k]) << in.names[k];
        // Indexes run from 0 to 4, so a file named 5 would be one too many.
        EXPECT_FALSE(exists(out + "/" + std::to_string(in.names.size())));
    }

    const std::string arc = dir.file("damaged.dat");
    ASSERT_EQ(datatool(dir, "arc create " + quote(arc) + in.args(dir)).code, 0);
    std::string damaged = read_file(arc);
    for (size_t i = 32 + 16 + 4; i < 32 + 16 + 400; i += 3) damaged[i] ^= 0x77;  // entry 1's deflate data
    write_file(arc, damaged);
    const std::string out = dir.file("out_damaged");
    ToolRun x = datatool(dir, "arc extract " + quote(arc) + " --all " + quote(out));
    EXPECT_EQ(x.code, 1);
    // The space after the number keeps a longer one, such as 10, from matching.
    EXPECT_NE(x.err.find("entry 1 "), std::string::npos) << x.err;
    EXPECT_FALSE(exists(out + "/1"));
    // Entries on both sides of the damaged one are checked, so stopping at the first fault would
    // fail here.
    for (size_t k : {size_t(0), size_t(2), size_t(3), size_t(4)})
        EXPECT_TRUE(read_file(out + "/" + std::to_string(k)) == in.contents[k]) << k;
    EXPECT_EQ(datatool(dir, "arc extract " + quote(dir.file("none.dat")) + " --all " + quote(out)).code, 1);
}
