/*
 * Runs the built datatool on pictures and checks its exit status and printed description. One test
 * takes a bitmap through several formats, feeding files written by one call to the next; the other
 * gives it bytes that are no picture. The shared runner drops error output, so the second test
 * opens its own pipe to read the message.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

// status is the exit code, or -1 when the tool could not be started or did not exit normally.
struct ToolRun {
    int status;
    std::string out;
};

ToolRun datatool(const std::string& args)
{
    // Only standard output is kept, so messages and warnings cannot mix with the description being
    // searched.
    std::string cmd = testsupport::binary_dir() + "/tools/datatool " + args + " 2>/dev/null";
    ToolRun r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf;
    while (fgets(buf.data(), int(buf.size()), p)) r.out += buf.data();
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace

TEST(DatatoolImage, ConvertsBetweenFormatsAndDescribes)
{
    REQUIRE_TESTDATA("bmpsuite");
    REQUIRE_TESTDATA("exif");
    testsupport::TempDir dir;
    const std::string src = testsupport::testdata_dir() + "/bmpsuite/rgb32.bmp";
    ToolRun info = datatool("image info " + src);
    ASSERT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("format=1 pixel_format=6 color_model=3 width=127 height=64 bits=32"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("name=\"BMP\""), std::string::npos);

    ASSERT_EQ(datatool("image convert " + src + " " + dir.file("a.jpg") + " --quality 80").status, 0);
    EXPECT_NE(datatool("image info " + dir.file("a.jpg")).out.find("format=4 "), std::string::npos);

    // The bitmap becomes a .jab file and that file a bitmap again, so the format is both written
    // and read.
    ASSERT_EQ(datatool("image convert " + src + " " + dir.file("a.jab")).status, 0);
    info = datatool("image info " + dir.file("a.jab"));
    EXPECT_NE(info.out.find("format=18 pixel_format=0 color_model=3 width=127 height=64 bits=32 channels=4 has_alpha=1"),
              std::string::npos) << info.out;

    ASSERT_EQ(datatool("image convert " + dir.file("a.jab") + " " + dir.file("back.bmp")).status, 0);
    EXPECT_NE(datatool("image info " + dir.file("back.bmp")).out.find("bits=32"), std::string::npos);

    std::string cam = testsupport::testdata_dir() + "/exif/canon-ixus.jpg";
    ASSERT_EQ(datatool("image convert " + src + " " + dir.file("e.jpg") + " --exif " + cam).status, 0);
    // FF D8 starts a JPEG and FF E1 is the APP1 marker that carries Exif data, so the block must
    // come first, directly after the start.
    EXPECT_EQ(testsupport::read_file(dir.file("e.jpg")).substr(0, 4), "\xFF\xD8\xFF\xE1");
}

TEST(DatatoolImage, UndecodableInputFailsWithAReason)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("junk.bmp"), std::string(100, 'j'));
    EXPECT_EQ(datatool("image convert " + dir.file("junk.bmp") + " " + dir.file("out.bmp")).status, 1);
    // The reason goes to error output, which datatool() above throws away, so this call merges it
    // into the pipe.
    std::string cmd = testsupport::binary_dir() + "/tools/datatool image info " + dir.file("junk.bmp") + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string all;
    char line[256];
    while (fgets(line, sizeof line, p)) all += line;
    EXPECT_NE(pclose(p), 0);
    EXPECT_NE(all.find("junk.bmp: not a picture the engine can decode"), std::string::npos) << all;
}
