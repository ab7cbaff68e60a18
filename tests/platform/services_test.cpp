// Message boxes, process start and the single-instance lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/instance.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

// A button named after the colon answers if the box has it. Otherwise the default does: the first
// button, or the second under MB_DEFBUTTON2, so plain "stderr" with MB_YESNO | MB_DEFBUTTON2 gives
// IDNO.
TEST(MsgBox, ScriptedAnswersGoToStderr)
{
    struct Case {
        const char* mode;
        uint32_t type;
        int answer;
    } cases[] = {
        {"stderr", MB_YESNO, IDYES},
        {"stderr", MB_YESNO | MB_DEFBUTTON2, IDNO},
        {"stderr:no", MB_YESNO, IDNO},
        {"stderr:yes", MB_YESNO | MB_DEFBUTTON2, IDYES},
        {"stderr:cancel", MB_OKCANCEL, IDCANCEL},
        {"stderr:ok", MB_OKCANCEL | MB_DEFBUTTON2, IDOK},
        {"stderr:no", MB_OK, IDOK},         // not a button of the box: the default answers
        {"stderr:bogus", MB_OKCANCEL, IDOK},
    };
    for (const auto& c : cases) {
        setenv("ZEM_MSGBOX", c.mode, 1);
        testing::internal::CaptureStderr();
        // U+884C goes in as one UTF-16 unit and is looked for below as the three UTF-8 bytes E8 A1
        // 8C. The icon flag must leave the answer unchanged.
        int got = msgbox_show(u"line one\n\u884c", u"caption", c.type | MB_ICONQUESTION);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.answer) << c.mode;
        EXPECT_NE(err.find("caption\nline one\n\xE8\xA1\x8C\n"), std::string::npos) << err;
    }
    // The environment is shared by the whole process, so the last case's mode would otherwise
    // reach later tests.
    setenv("ZEM_MSGBOX", "stderr", 1);
}

TEST(MsgBox, NoDisplayFallsBackToStderr)
{
    unsetenv("ZEM_MSGBOX");
    testing::internal::CaptureStderr();
    int got = msgbox_show(u"text", u"cap", MB_YESNO | MB_DEFBUTTON2);
    std::string err = testing::internal::GetCapturedStderr();
    setenv("ZEM_MSGBOX", "stderr", 1);
    EXPECT_EQ(got, IDNO);
    EXPECT_NE(err.find("text"), std::string::npos);
}

TEST(Process, SplitsArgumentsLikeACommandLine)
{
    // A backslash is an escape only in a run that ends at a quote: a\\b keeps both, \" gives a
    // plain quote, and "\\" gives one backslash. An unclosed quote runs to the end, and shell
    // signs such as $( and ; are ordinary characters.
    struct Case {
        const char* in;
        std::vector<std::string> out;
    } cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"two words\" x", {"two words", "x"}},
        {"a\\\\b \\\"q\\\"", {"a\\\\b", "\"q\""}},
        {"\"\\\\\" end", {"\\", "end"}},
        {"un\"closed quote", {"unclosed quote"}},
        {"$(rm -rf x);y", {"$(rm", "-rf", "x);y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(process_split_args(c.in), c.out) << c.in;
}

TEST(Process, RunsInItsFolderWithArgumentsAndExitCode)
{
    testsupport::TempDir dir;
    std::string folder = dir.path() + "/with space";
    std::filesystem::create_directories(folder);
    std::string script = folder + "/prog";
    testsupport::write_file(script, "#!/bin/sh\npwd > out.txt\nfor a in \"$@\"; do echo \"[$a]\" >> out.txt; done\nexit 7\n");
    chmod(script.c_str(), 0755);
    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    int code = 0;
    ASSERT_EQ(process_spawn({script, "a b", "$HOME;"}, folder, 1, &code), 0);
    EXPECT_EQ(code, 7);
    // The bare name out.txt lands in the folder only if the child runs there. The brackets show
    // that "a b" stayed one argument and that no shell expanded $HOME.
    EXPECT_EQ(testsupport::read_file(folder + "/out.txt"), folder + "\n[a b]\n[$HOME;]\n");
    char after[4096];
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);
    EXPECT_EQ(process_spawn({dir.path() + "/missing"}, "", 1, &code), 1);
    EXPECT_EQ(process_spawn({}, "", 1, &code), 1);
}

TEST(Process, NotWaitingReportsStillActive)
{
    testsupport::TempDir dir;
    std::string script = dir.file("slow");
    testsupport::write_file(script, "#!/bin/sh\nsleep 1\n");
    chmod(script.c_str(), 0755);
    int code = 0;
    // The script sleeps for a second so that it is still running when the call, told not to wait,
    // fills in the code.
    ASSERT_EQ(process_spawn({script}, "", 0, &code), 0);
    EXPECT_EQ(code, PROCESS_STILL_ACTIVE);
}

TEST(Instance, SecondHolderOfTheNameIsRefused)
{
    testsupport::TempDir dir;
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    int owner1 = 0, owner2 = 0, owner3 = 0;
    int a = instance_lock_open(u"\u300eVELDRA!\u300f/x", &owner1);
    int b = instance_lock_open(u"\u300eVELDRA!\u300f/x", &owner2);
    ASSERT_GE(a, 0);
    // A refused open still returns a handle of 0 or more, so ownership is read from the flag alone
    // and b has to be closed as well.
    ASSERT_GE(b, 0);
    EXPECT_EQ(owner1, 1);
    EXPECT_EQ(owner2, 0);
    // In the file name "!" and "/" turn into "_", while the corner brackets stay as UTF-8.
    EXPECT_EQ(std::filesystem::exists(dir.path() + "/zem-\xE3\x80\x8EVELDRA_\xE3\x80\x8F_x.lock"), true);
    int other = instance_lock_open(u"update.exe", &owner3);
    EXPECT_EQ(owner3, 1);
    instance_lock_close(a);
    instance_lock_close(b);
    instance_lock_close(other);
    b = instance_lock_open(u"\u300eVELDRA!\u300f/x", &owner2);
    EXPECT_EQ(owner2, 1);  // the lock ends with its holder
    instance_lock_close(b);
    unsetenv("XDG_RUNTIME_DIR");
}
