// datatool script asm | dis | run, through the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <string>

#include "tests/support/test_support.h"

namespace {

// code is the exit status, or -1 when the shell did not start or the tool did not exit normally,
// so a crash cannot pass for one of the tool's own codes. out holds standard output and error
// output mixed.
struct ToolRun {
    int code;
    std::string out;
};

// Runs the built tool through the shell and collects what it prints until the pipe closes. args
// reaches the shell as it stands, so a path in it must not hold spaces or shell characters.
ToolRun datatool(const std::string& args)
{
    // Error output goes into the same pipe, because the tests look for the tool's messages in out.
    std::string cmd = testsupport::binary_dir() + "/tools/datatool " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    // Read in blocks with their length, not as C strings, so a zero byte in the output would not
    // cut it short.
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
    // pclose waits for the tool and must come after the read loop: closing a pipe that is still
    // being written would end the tool early and change its status.
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Takes one script through the whole round: assemble, list, assemble the listing again, then run
// it with different limits and compare the printed thread state.
TEST(DatatoolScript, AssembleListAndRun)
{
    testsupport::TempDir dir;
    // The loop counts r0 from 0 and jumps back while it is below 5, so it leaves with 5. ar0 is 2
    // when the child starts, which the child's result depends on.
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
    // The child multiplies the ar0 it starts with: 2 * 21 = 42. Its long wait keeps it alive for
    // the state printed after five steps.
    testsupport::write_file(dir.file("child.txt"), "mul ar0, 21\n wait 100\n");
    ASSERT_EQ(datatool("script asm " + dir.file("main.txt") + " " + dir.file("main.scr")).code, 0);
    // The output must be named child.scr and lie beside main.scr: start_script gives the bare
    // name, while the run below gets the full path of main.scr only.
    ASSERT_EQ(datatool("script asm " + dir.file("child.txt") + " " + dir.file("child.scr")).code, 0);

    ToolRun dis = datatool("script dis " + dir.file("main.scr"));
    ASSERT_EQ(dis.code, 0) << dis.out;
    EXPECT_NE(dis.out.find("trace \"done\\x82\\xA0\""), std::string::npos) << dis.out;
    // The source's name "loop" does not come back in the listing; the disassembler writes a label
    // of its own.
    EXPECT_NE(dis.out.find("jlt r0, 5, L11"), std::string::npos) << dis.out;
    // The listing must itself be valid source. Comparing the two images byte for byte covers
    // operands, label targets and the escaped text at once.
    testsupport::write_file(dir.file("again.txt"), dis.out);
    ASSERT_EQ(datatool("script asm " + dir.file("again.txt") + " " + dir.file("again.scr")).code, 0);
    EXPECT_EQ(testsupport::read_file(dir.file("again.scr")), testsupport::read_file(dir.file("main.scr")));

    // Five steps are enough for the loop and the child's start, since one step runs more than one
    // instruction: the main thread alone executes 15 up to and including its wait.
    ToolRun run = datatool("script run " + dir.file("main.scr") + " --steps 5");
    EXPECT_EQ(run.code, 0);
    // The 9 and the 3 of start_script appear as the child's id and prio. Both threads show r0 as 5
    // although only the main script counts, while ar0 differs: 2 in the main thread, 42 in the
    // child.
    EXPECT_EQ(run.out,
              "thread 0 id=-1 pc=82 prio=2 flags=0 r=5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 ar=2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
              "thread 1 id=9 pc=17 prio=3 flags=0 r=5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 "
              "ar=42,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
              "steps=5 result=2\n");
    // Without --steps the run ends by itself with result 0, whereas a run cut off by the limit
    // reports 2. If "steps=" were absent, find would give npos and substr would throw, which also
    // fails the test.
    run = datatool("script run " + dir.file("main.scr"));
    EXPECT_EQ(run.out.substr(run.out.find("steps=")), "steps=12 result=0\n");
    run = datatool("script run " + dir.file("main.scr") + " --skip --delta 4 --steps 2");
    EXPECT_EQ(run.out.substr(run.out.find("steps=")), "steps=2 result=2\n");
}

// Covers source that does not assemble, images that cannot be loaded, and scripts that load but go
// wrong while running. The first two give exit code 1, the last one 0.
TEST(DatatoolScript, BadInputFailsCleanly)
{
    testsupport::TempDir dir;
    // The unknown word stands on the second line, so the message proves that lines are counted
    // from 1.
    testsupport::write_file(dir.file("bad.txt"), "mov r0, 1\n frob r1\n");
    ToolRun r = datatool("script asm " + dir.file("bad.txt") + " " + dir.file("bad.scr"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("line 2: unknown instruction 'frob'"), std::string::npos) << r.out;

    // 20 bytes are fewer than the 48 of the header, so the header itself is incomplete.
    testsupport::write_file(dir.file("short.scr"), std::string(20, '\0'));
    std::string header(48, '\0');
    // Byte 8 is the lowest byte of the code size. The header claims 100 bytes of code, but only
    // the three of "abc" follow it.
    header[8] = 100;  // code size beyond the image
    testsupport::write_file(dir.file("sizes.scr"), header + "abc");
    // missing.scr is never written, so the third round covers a file that cannot be opened.
    for (const char* name : {"short.scr", "sizes.scr", "missing.scr"}) {
        r = datatool("script run " + dir.file(name));
        EXPECT_EQ(r.code, 1) << name;
        // Exactly one line break means a single message and no thread state after it.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_EQ(datatool("script dis " + dir.file(name)).code, 1) << name;
    }

    // A script that runs off its code or loops without yielding ends with result 1.
    testsupport::write_file(dir.file("off.txt"), "mov r0, 1\n");
    // A jump to itself never waits or returns, so the run ends only if the interpreter limits the
    // work inside a step.
    testsupport::write_file(dir.file("spin.txt"), "x: jmp x\n");
    for (const char* name : {"off", "spin"}) {
        ASSERT_EQ(datatool("script asm " + dir.file(std::string(name) + ".txt") + " " +
                           dir.file(std::string(name) + ".scr"))
                      .code,
                  0);
        r = datatool("script run " + dir.file(std::string(name) + ".scr"));
        // The exit code says whether the tool could load and run the file. How the script itself
        // ended stands only in the result on the last line, so a failed script still exits with 0.
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find("steps=1 result=1\n"), std::string::npos) << r.out;
    }
}

// Named numbers and included files: an included list of names, sums of names and numbers, and a name given
// on the command line assemble to the same image as the numbers, and an error inside an included file names
// that file and its line.
TEST(DatatoolScript, IncludedNamesStandForTheirNumbers)
{
    testsupport::TempDir dir;
    // The file lies beside named.txt, which includes it by its bare name.
    testsupport::write_file(dir.file("names.inc"), ".equ SHOW, 63\n.equ SET_FLAG, 97\n.equ FIRST, 880\n");
    // Each operand has a number in plain.txt below: FIRST+2 is 880 + 2 = 882, and BASE+-1 is 2 - 1
    // = 1 with BASE coming from --define. A new line here needs its counterpart there.
    testsupport::write_file(dir.file("named.txt"),
                            ".include \"names.inc\"\n"
                            "        game SET_FLAG, FIRST, FIRST+2, BASE+-1\n"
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
    ToolRun named = datatool("script asm " + dir.file("named.txt") + " " + dir.file("named.scr") + " --define BASE=2");
    ASSERT_EQ(named.code, 0) << named.out;
    ASSERT_EQ(datatool("script asm " + dir.file("plain.txt") + " " + dir.file("plain.scr")).code, 0);
    // Equal bytes also show that the names leave no trace in the image.
    EXPECT_EQ(testsupport::read_file(dir.file("named.scr")), testsupport::read_file(dir.file("plain.scr")));

    // inc becomes x.inc, main becomes main.txt, and message is a part of the expected output. In
    // the third row x.inc includes itself, so only a depth limit ends it. The last two rows differ
    // in form: an unknown name alone is reported as a label, but inside a sum as a bad operand.
    struct Case {
        const char *inc, *main, *message;
    } cases[] = {
        {".equ A, 1\n  frob\n", ".include \"x.inc\"\n", "x.inc line 2: unknown instruction 'frob'"},
        {".equ A, 1\n", "ret\n.include \"none.inc\"\n", "line 2: cannot include \"none.inc\""},
        {".include \"x.inc\"\n", ".include \"x.inc\"\n", "nested too deeply"},
        {"", "a: ret\n.equ a, 3\n", "line 2: 'a' is already a label"},
        {".equ B, 2\n", ".include \"x.inc\"\nB: ret\n", "line 2: 'B' is already a constant"},
        {"", "mov r0, UNKNOWN\n ret\n", "unknown label 'UNKNOWN'"},
        {"", "mov r0, FIRST+1\n ret\n", "line 1: bad operand 'FIRST+1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        // Both files are rewritten for each case, so no row sees the include file of the row
        // before.
        testsupport::write_file(dir.file("x.inc"), c.inc);
        testsupport::write_file(dir.file("main.txt"), c.main);
        ToolRun r = datatool("script asm " + dir.file("main.txt") + " " + dir.file("main.scr"));
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // The main source is named in each of these messages, also when the fault lies in x.inc.
        EXPECT_NE(r.out.find("main.txt"), std::string::npos) << r.out;
    }
}

// One scenario source in English, its words in other languages from translation tables: every language
// numbers its strings as the source does (literals name entries by the text the source wrote, also where two
// translations say the same), and the words are stored in the code page the build asks for. A word that a table
// does not give stays in the source's language, or, with --complete, fails the assembly.
TEST(DatatoolScript, TranslatedScriptsNumberTheirStringsAsTheSourceDoes)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("names.inc"), ".equ ANSWER, 42\n");
    // Seven trace lines name six different texts, as "Hi" comes twice. The empty text takes an
    // entry of its own, and the include's file name takes none.
    testsupport::write_file(dir.file("story.txt"),
                            ".include \"names.inc\"  ; a file name, not a text\n"
                            "        trace \"Hi\"\n"
                            "        trace \"music.dat\"\n"
                            "        trace \"\"\n"
                            "        trace \"Bye\"\n"
                            "        trace \"Hi\"\n"
                            "        trace \"-\"\n"
                            "        trace \"Later\"  ; in no table: stays as written\n"
                            "        ret\n");
    // Japanese: "Hi" is cherry blossom; Spanish says the same thing for "Hi" and "Bye".
    testsupport::write_file(dir.file("ja.txt"),
                            "# Japanese\n\"Hi\" \"\xE6\xA1\x9C\"\n\"Bye\"\n    \"\xE3\x81\x82\"\n\"music.dat\" same\n");
    testsupport::write_file(dir.file("es.txt"),
                            "\"Hi\" \"\xC2\xA1Hola!\"\n\"Bye\" \"\xC2\xA1Hola!\"\n\"music.dat\" same\n");
    // No --codepage is given here, and the words are expected in Shift-JIS below, so 932 is the
    // default.
    ToolRun ja = datatool("script asm " + dir.file("story.txt") + " " + dir.file("ja.scr") + " --translate " + dir.file("ja.txt"));
    ASSERT_EQ(ja.code, 0) << ja.out;
    ToolRun es = datatool("script asm --codepage 1252 " + dir.file("story.txt") + " " + dir.file("es.scr") + " --translate " +
                          dir.file("es.txt"));
    ASSERT_EQ(es.code, 0) << es.out;
    ASSERT_EQ(datatool("script asm " + dir.file("story.txt") + " " + dir.file("en.scr")).code, 0);
    const std::string en = testsupport::read_file(dir.file("en.scr"));
    // The code size is stored with its lowest byte first. The casts keep bytes from 0x80 up from
    // turning negative, and reading two bytes is enough for code below 65536 bytes.
    const uint32_t code = uint8_t(en[8]) | uint8_t(en[9]) << 8;
    // The same code; six strings in the order the source first names them, then their offsets.
    auto strings = [&](const std::string& image) {
        // These 12 bytes include the code size, so the size read from the English image also holds
        // for the translated ones.
        EXPECT_EQ(image.substr(0, 12), en.substr(0, 12));
        // Equal code means that each trace carries the same string number in all three languages.
        EXPECT_EQ(image.substr(48, code), en.substr(48, code));
        // An image is the 48-byte header, the code, the strings and then six offsets of 4 bytes.
        // Cutting both ends off leaves the strings. The offsets are not compared, as they move
        // with the length of the words.
        return image.substr(48 + code, image.size() - 48 - code - 6 * 4);
    };
    // The length is passed because the text holds zero bytes: 3 + 10 + 1 + 4 + 2 + 6 = 26.
    EXPECT_EQ(strings(en), std::string("Hi\0music.dat\0\0Bye\0-\0Later\0", 26));
    EXPECT_EQ(strings(testsupport::read_file(dir.file("ja.scr"))), std::string("\x8D\xF7\0music.dat\0\0\x82\xA0\0-\0Later\0", 25));
    // "Hi" and "Bye" have the same Spanish words but keep separate entries. Merging them would
    // shift the numbers of the later strings away from the English ones.
    EXPECT_EQ(strings(testsupport::read_file(dir.file("es.scr"))), std::string("\xA1Hola!\0music.dat\0\0\xA1Hola!\0-\0Later\0", 33));

    // A null translation means that no table is passed at all. message is matched as a part of the
    // output, so the rows leave out the temporary folder's path.
    struct Case {
        const char *source, *translation, *options, *message;
    } cases[] = {
        {"trace \"\xE6\xA1\x9C\"\n", nullptr, "--codepage 1252", "line 1: text cannot be stored in the script's code page"},
        {"trace \"\xC3\"\n", nullptr, "", "line 1: text cannot be stored"},  // not UTF-8
        {"ret\n", "\"Hi\" \"a\"\n\"Hi\" \"b\"\n", "", "t.txt:2: \"Hi\" is translated twice"},
        {"ret\n", "\"Hi\"\n\n", "", "t.txt:1: \"Hi\" has no translation"},
        {"ret\n", "\"Hi\" same\nHo\n", "", "t.txt:2: expected a quoted text"},
        {"ret\n", "\"Hi\n", "", "t.txt:1: unterminated text"},
        {"ret\n", nullptr, "--codepage 437", "--codepage takes 932 or 1252"},
        {"trace \"Ho\"\n", "\"Hi\" same\n", "--complete", "t.txt has no translation of \"Ho\""},
        {"ret\n", nullptr, "--define X", "--define takes NAME=NUMBER"},
        {"ret\n", nullptr, "--define X=1y", "--define takes NAME=NUMBER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        testsupport::write_file(dir.file("bad.txt"), c.source);
        std::string options = c.options;
        // A t.txt left by an earlier row does no harm, since it is read only when --translate
        // names it.
        if (c.translation) {
            testsupport::write_file(dir.file("t.txt"), c.translation);
            options += " --translate " + dir.file("t.txt");
        }
        ToolRun r = datatool("script asm " + dir.file("bad.txt") + " " + dir.file("bad.scr") + " " + options);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

}  // namespace
