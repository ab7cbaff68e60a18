/*
 * Writes a system save and a game save with the game's own code and lets the built datatool judge
 * them, then does the same with damaged copies. Each copy breaks one thing, so the printed reason
 * shows which check refused it. The configuration must point at the temporary folder before the
 * first save is written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/Classes/save_test_config.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/script/message_window.h"
#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace {

// Runs datatool with the arguments; returns the exit code and the printed text.
int datatool(const std::string& args, std::string* out)
{
    std::string cmd = testsupport::binary_dir() + "/tools/datatool " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    // On this path out keeps its old text; it is cleared only once the tool has started.
    if (!p) return -1;
    char buf[256];
    out->clear();
    while (std::fgets(buf, sizeof buf, p)) *out += buf;
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(SaveVerify, AcceptsGoodSavesAndNamesTheFault)
{
    testsupport::TempDir dir;
    save_test_config(dir.path());
    syssave_reset();
    ASSERT_EQ(syssave_write(), 0);
    savegame_reset();
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 0, nullptr), 0);

    std::string out;
    EXPECT_EQ(datatool("save verify " + dir.file("system.sav"), &out), 0);
    EXPECT_EQ(out, "ok\n");
    EXPECT_EQ(datatool("save verify " + dir.file("game_001.sav"), &out), 0);
    EXPECT_EQ(out, "ok\n");

    std::string bytes = testsupport::read_file(dir.file("game_001.sav"));
    // One flipped bit keeps the size right, so only the checksum can notice it.
    bytes[5000] ^= 1;
    testsupport::write_file(dir.file("bad.sav"), bytes);
    EXPECT_EQ(datatool("save verify " + dir.file("bad.sav"), &out), 1);
    EXPECT_EQ(out, "checksum does not match\n");
    // A right checksum over a message state that the game would index outside its segments: refused by
    // the same check the game's load makes.
    std::string crafted = testsupport::read_file(dir.file("game_001.sav"));
    // The record is edited in place inside the string's buffer, so writing crafted afterwards
    // stores the changes.
    auto* record = reinterpret_cast<CSAVEDATA_GAME*>(crafted.data());
    MESSAGE_STATE& m = reinterpret_cast<MSGWIN_RECORD*>(record->message_window)->state;
    m.segment_count = 0;
    m.current = -262144;
    // Computed after the edits, with the position of the checksum field passed along. With the old
    // sum the tool would stop at the checksum and never reach the message state.
    record->checksum = save_checksum(reinterpret_cast<const uint8_t*>(record), 0, sizeof *record,
                                     offsetof(CSAVEDATA_GAME, checksum));
    testsupport::write_file(dir.file("crafted.sav"), crafted);
    EXPECT_EQ(datatool("save verify " + dir.file("crafted.sav"), &out), 1);
    EXPECT_EQ(out, "message state damaged\n");
    testsupport::write_file(dir.file("short.sav"), bytes.substr(0, 100));
    EXPECT_EQ(datatool("save verify " + dir.file("short.sav"), &out), 1);
    EXPECT_NE(out.find("not a system save"), std::string::npos);
    EXPECT_EQ(datatool("save verify " + dir.file("missing.sav"), &out), 1);
    // Exit code 2 marks a wrong command line, as opposed to 1 for a file that is refused.
    EXPECT_EQ(datatool("save", &out), 2);
}
