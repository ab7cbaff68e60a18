/*
 * Builds an Ogg file, a WAVE file and a pack archive holding both, then compares what the built
 * datatool prints about them. The sound files come from the shared fixtures; the archive is put
 * together here byte by byte. An entry is chosen by its index after the archive's name. Failures
 * must give status 1 and leave standard output empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/engine/base/sound_fixtures.h"

using namespace soundfix;

namespace {

// Runs datatool with the arguments; returns its standard output and sets the exit status.
std::string datatool(const std::string& args, int* status)
{
    const std::string cmd = testsupport::binary_dir() + "/tools/datatool " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // If popen failed, -1 does not count as a normal exit, so the status becomes -1 as well.
    const int rc = p ? pclose(p) : -1;
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// A pack archive of raw entries: 32-byte header, the entries, then the table.
std::string archive(const std::vector<std::string>& entries)
{
    std::string body;
    std::string table;
    // Offsets count from the start of the archive, so the first entry begins right after the
    // 32-byte header.
    uint32_t at = 32;
    for (const std::string& e : entries) {
        // A table row has 16 bytes: offset, size and two fixed values.
        put32(table, at);
        put32(table, uint32_t(e.size()));
        put32(table, 0xFFFFFFFFu);
        put32(table, 0);
        body += e;
        at += uint32_t(e.size());
    }
    std::string head(8, '\0');
    // After the loop, at is the end of the last entry and so the offset of the table. The header
    // adds up to 8 + 4 + 4 + 16 = 32 bytes.
    put32(head, at);
    put32(head, uint32_t(entries.size()));
    head += std::string(16, '\0');
    return head + body + table;
}

}  // namespace

TEST(DatatoolSound, InfoOfFilesAndArchiveEntries)
{
    testsupport::TempDir dir;
    // The two tags must return as "loop: 10 4000" in the output.
    const std::string o = ogg(dir, "bgm.ogg", 2, 44100, sine(5000, 2, 100), {"SUSTAIN_START=10", "SUSTAIN_END=4000"});
    ASSERT_FALSE(o.empty());
    const std::string w = wave(1, 22050, std::vector<int16_t>(300, 5));
    ASSERT_TRUE(testsupport::write_file(dir.file("se.wav"), w));
    // Entry 0 is the WAVE file and entry 1 the Ogg file, so index 2 below is just past the end.
    ASSERT_TRUE(testsupport::write_file(dir.file("sound.dat"), archive({w, testsupport::read_file(o)})));

    int status = -1;
    EXPECT_EQ(datatool("sound info " + o, &status),
              "format: OggVorbis\nrate: 44100\nchannels: 2\nbits: 16\nsamples: 5000\nloop: 10 4000\nmute: none\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(datatool("sound info " + dir.file("se.wav"), &status),
              "format: PCM / WAVE\nrate: 22050\nchannels: 1\nbits: 16\nsamples: 300\nloop: none\nmute: none\n");
    const std::string arc = dir.file("sound.dat");
    EXPECT_NE(datatool("sound info " + arc + " 1", &status).find("samples: 5000\nloop: 10 4000"), std::string::npos);
    EXPECT_EQ(status, 0);

    for (const std::string& bad :
         {"sound info " + arc + " 2", "sound info " + dir.file("none.ogg"), "sound list " + o}) {
        EXPECT_EQ(datatool(bad, &status), "") << bad;
        EXPECT_EQ(status, 1) << bad;
    }
}
