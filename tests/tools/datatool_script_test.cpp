// datatool script asm | dis | run, through the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <string>

#include "tests/support/test_support.h"

namespace {

struct ToolRun {
    int code;
    std::string out;
};

ToolRun datatool(const std::string& args)
{
    std::string cmd = testsupport::binary_dir() + "/tools/datatool " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(DatatoolScript, AssembleListAndRun)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("main.txt"),
                            "; counts to 5, starts a child, waits\n"
                            "        mov r0, 0\n"
                            "loop:   add r0, 1\n"
                            "        jlt r0, 5, loop\n"
                            "        mov ar0, 2\n"
                            "        start_script 9, \"child.scr\", -1, 3\n"
                            "        trace \"done\\x82\\xA0\"\n"
                            "        wait 10\n"
                            "        ret\n");
    testsupport::write_file(dir.file("child.txt"), "mul ar0, 21\n wait 100\n");
    ASSERT_EQ(datatool("script asm " + dir.file("main.txt") + " " + dir.file("main.scr")).code, 0);
    ASSERT_EQ(datatool("script asm " + dir.file("child.txt") + " " + dir.file("child.scr")).code, 0);

    ToolRun dis = datatool("script dis " + dir.file("main.scr"));
    ASSERT_EQ(dis.code, 0) << dis.out;
    EXPECT_NE(dis.out.find("trace \"done\\x82\\xA0\""), std::string::npos) << dis.out;
    EXPECT_NE(dis.out.find("jlt r0, 5, L11"), std::string::npos) << dis.out;
    testsupport::write_file(dir.file("again.txt"), dis.out);
    ASSERT_EQ(datatool("script asm " + dir.file("again.txt") + " " + dir.file("again.scr")).code, 0);
    EXPECT_EQ(testsupport::read_file(dir.file("again.scr")), testsupport::read_file(dir.file("main.scr")));

    ToolRun run = datatool("script run " + dir.file("main.scr") + " --steps 5");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out,
              "thread 0 id=-1 pc=82 prio=2 flags=0 r=5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 ar=2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
              "thread 1 id=9 pc=17 prio=3 flags=0 r=5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 "
              "ar=42,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
              "steps=5 result=2\n");
    run = datatool("script run " + dir.file("main.scr"));
    EXPECT_EQ(run.out.substr(run.out.find("steps=")), "steps=12 result=0\n");
    run = datatool("script run " + dir.file("main.scr") + " --skip --delta 4 --steps 2");
    EXPECT_EQ(run.out.substr(run.out.find("steps=")), "steps=2 result=2\n");
}

TEST(DatatoolScript, BadInputFailsCleanly)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("bad.txt"), "mov r0, 1\n frob r1\n");
    ToolRun r = datatool("script asm " + dir.file("bad.txt") + " " + dir.file("bad.scr"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("line 2: unknown instruction 'frob'"), std::string::npos) << r.out;

    testsupport::write_file(dir.file("short.scr"), std::string(20, '\0'));
    std::string header(48, '\0');
    header[8] = 100;  // code size beyond the image
    testsupport::write_file(dir.file("sizes.scr"), header + "abc");
    for (const char* name : {"short.scr", "sizes.scr", "missing.scr"}) {
        r = datatool("script run " + dir.file(name));
        EXPECT_EQ(r.code, 1) << name;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_EQ(datatool("script dis " + dir.file(name)).code, 1) << name;
    }

    // A script that runs off its code or loops without yielding ends with result 1.
    testsupport::write_file(dir.file("off.txt"), "mov r0, 1\n");
    testsupport::write_file(dir.file("spin.txt"), "x: jmp x\n");
    for (const char* name : {"off", "spin"}) {
        ASSERT_EQ(datatool("script asm " + dir.file(std::string(name) + ".txt") + " " +
                           dir.file(std::string(name) + ".scr"))
                      .code,
                  0);
        r = datatool("script run " + dir.file(std::string(name) + ".scr"));
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find("steps=1 result=1\n"), std::string::npos) << r.out;
    }
}

// Named numbers and included files: an included list of names assembles to the same image as the numbers,
// and an error inside an included file names that file and its line.
TEST(DatatoolScript, IncludedNamesStandForTheirNumbers)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("names.inc"), ".equ SHOW, 63\n.equ SET_FLAG, 97\n.equ FIRST, 880\n");
    testsupport::write_file(dir.file("named.txt"),
                            ".include \"names.inc\"\n"
                            "        game SET_FLAG, FIRST, 882, 1\n"
                            "        .byte SHOW\n"
                            "        .slot \"Hello@P\"\n"
                            "        mov r0, FIRST\n"
                            "        ret\n");
    testsupport::write_file(dir.file("plain.txt"),
                            "        game 97, 880, 882, 1\n"
                            "        .byte 63\n"
                            "        .slot \"Hello@P\"\n"
                            "        mov r0, 880\n"
                            "        ret\n");
    ToolRun named = datatool("script asm " + dir.file("named.txt") + " " + dir.file("named.scr"));
    ASSERT_EQ(named.code, 0) << named.out;
    ASSERT_EQ(datatool("script asm " + dir.file("plain.txt") + " " + dir.file("plain.scr")).code, 0);
    EXPECT_EQ(testsupport::read_file(dir.file("named.scr")), testsupport::read_file(dir.file("plain.scr")));

    struct Case {
        const char *inc, *main, *message;
    } cases[] = {
        {".equ A, 1\n  frob\n", ".include \"x.inc\"\n", "x.inc line 2: unknown instruction 'frob'"},
        {".equ A, 1\n", "ret\n.include \"none.inc\"\n", "line 2: cannot include \"none.inc\""},
        {".include \"x.inc\"\n", ".include \"x.inc\"\n", "nested too deeply"},
        {"", "a: ret\n.equ a, 3\n", "line 2: 'a' is already a label"},
        {".equ B, 2\n", ".include \"x.inc\"\nB: ret\n", "line 2: 'B' is already a constant"},
        {"", "mov r0, UNKNOWN\n ret\n", "unknown label 'UNKNOWN'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        testsupport::write_file(dir.file("x.inc"), c.inc);
        testsupport::write_file(dir.file("main.txt"), c.main);
        ToolRun r = datatool("script asm " + dir.file("main.txt") + " " + dir.file("main.scr"));
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("main.txt"), std::string::npos) << r.out;
    }
}

// One scenario source with the words of each language in a file of named texts: every language numbers its
// strings alike (a named text has an entry of its own, taken where the code first uses it, and a literal
// never names it), and the words are stored in the code page the build asks for.
TEST(DatatoolScript, NamedTextsOfEachLanguageNumberTheirStringsAlike)
{
    testsupport::TempDir dir;
    for (const char* d : {"/ja", "/es"}) ASSERT_EQ(std::system(("mkdir -p '" + dir.path() + d + "'").c_str()), 0);
    testsupport::write_file(dir.file("story.txt"),
                            ".include \"words.inc\"\n"
                            "        trace \"x\"\n"
                            "        trace HELLO\n"
                            "        trace \"\"\n"
                            "        trace SAME\n"
                            "        trace HELLO\n"
                            "        trace \"Hola\"\n"
                            "        ret\n");
    // Two Spanish names say the same thing, and a literal says it too: each still has its own entry.
    testsupport::write_file(dir.file("ja/words.inc"), ".text SAME, \"\xE6\xA1\x9C\"  ; sakura\n.text HELLO, \"\"\n");
    testsupport::write_file(dir.file("es/words.inc"), ".text SAME, \"Hola\"\n.text HELLO, \"\xC2\xBFQu\xC3\xA9?\"\n");
    ToolRun ja = datatool("script asm " + dir.file("story.txt") + " " + dir.file("ja.scr") + " --include " + dir.file("ja"));
    ASSERT_EQ(ja.code, 0) << ja.out;
    ToolRun es = datatool("script asm --codepage 1252 " + dir.file("story.txt") + " " + dir.file("es.scr") + " --include " +
                          dir.file("es"));
    ASSERT_EQ(es.code, 0) << es.out;
    // Strings: "x", HELLO, "", SAME, "Hola" in the order of use; the code is the same.
    const std::string a = testsupport::read_file(dir.file("ja.scr")), b = testsupport::read_file(dir.file("es.scr"));
    ASSERT_GT(a.size(), 48u);
    EXPECT_EQ(a.substr(0, 12), b.substr(0, 12));  // header up to the code size
    const uint32_t code = uint8_t(a[8]) | uint8_t(a[9]) << 8;
    EXPECT_EQ(a.substr(48, code), b.substr(48, code));
    EXPECT_EQ(a.substr(48 + code, a.size() - 48 - code - 20), std::string("x\0\0\0\x8D\xF7\0Hola\0", 12));
    EXPECT_EQ(b.substr(48 + code, b.size() - 48 - code - 20), std::string("x\0\xBFQu\xE9?\0\0Hola\0Hola\0", 19));

    struct Case {
        const char *source, *options, *message;
    } cases[] = {
        {"trace \"\xE6\xA1\x9C\"\n", "--codepage 1252", "line 1: text cannot be stored in the script's code page"},
        {"trace \"\xC3\"\n", "", "line 1: text cannot be stored"},  // not UTF-8
        {".text A, \"a\"\n.text A, \"b\"\n", "", "line 2: 'A' is already a text"},
        {".text A, \"a\"\nA: ret\n", "", "line 2: 'A' is already a text"},
        {".text 5, \"a\"\n", "", "line 1: .text takes a new name and a string"},
        {"ret\n", "--codepage 437", "--codepage takes 932 or 1252"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        testsupport::write_file(dir.file("bad.txt"), c.source);
        ToolRun r = datatool("script asm " + dir.file("bad.txt") + " " + dir.file("bad.scr") + " " + c.options);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

}  // namespace
