#include "app/shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "Classes/component/application.h"
#include "engine/base/platform_helpers.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace {

struct ShellFixture : ::testing::Test {
    testsupport::TempDir dir;
    void SetUp() override
    {
        setenv("LC_ALL", "C", 1);
        setenv("ZEM_MSGBOX", "stderr", 1);
        setenv("XDG_DOCUMENTS_DIR", dir.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);  // a single-instance lock of this test alone
        fs_set_module_dir(dir.path().c_str());
    }
    void TearDown() override { fs_set_module_dir(nullptr); }
    void install_demo_config()
    {
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        std::string tool = testsupport::binary_dir() + "/tools/datatool";
        std::string cmd = "'" + tool + "' config '" + dir.path() + "/base/config.dat' '" +
                          testsupport::source_dir() + "/demo/config/config.txt'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        // The boot also opens the demo's other archives (built beside the game program).
        for (const char* name : {"graphic.dat", "sound.dat", "ui.dat", "script.dat", "font.dat"})
            ASSERT_EQ(system(("cp '" + testsupport::binary_dir() + "/app/base/" + name + "' '" + dir.path() + "/base/'").c_str()), 0);
    }
    // Runs app_main with the arguments and returns what it wrote to standard error.
    std::string run(std::initializer_list<const char16_t*> args, int* code)
    {
        std::vector<const char16_t*> v(args);
        v.push_back(nullptr);
        testing::internal::CaptureStderr();
        *code = app_main((int)args.size(), v.data(), 0);
        return testing::internal::GetCapturedStderr();
    }
    static std::string english(int i) { return platform::utf16_to_utf8(app_message_text_lang(i, 0)); }
    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
};

}  // namespace

TEST_F(ShellFixture, MissingConfigurationEndsWithMessage14AndCode0)
{
    int code = -1;
    std::string err = run({u"game"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(count(err, english(14)), 1) << err;
}

TEST_F(ShellFixture, InformationBoxForEveryIArgumentThenStartUpGoesOn)
{
    int code = -1;
    std::string err = run({u"game", u"/i", u"/I", u"-i", u"/i"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(count(err, "program information"), 2) << err;
    EXPECT_EQ(count(err, "model : ZEM_ADV_KRV\nsoftware version : V3.6.1.1\nlicense : professional"), 2) << err;
    EXPECT_EQ(count(err, english(14)), 1) << err;  // start-up went on to the configuration
}

TEST_F(ShellFixture, SecondInstanceShowsMessage0AndStartsNothing)
{
    MUTEX_HOLDER first;
    ASSERT_EQ(mutex_acquire_single(&first, APP_TITLE_TEXT), 1);
    int code = -1;
    std::string err = run({u"game", u"/i"}, &code);
    mutex_close(&first);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(count(err, english(0)), 1) << err;
    EXPECT_EQ(count(err, "program information"), 0) << err;
    EXPECT_EQ(count(err, english(14)), 0) << err;
}

TEST_F(ShellFixture, RunsFramesUntilSigtermAndEndsWithCode0)
{
    install_demo_config();
    // SIGTERM once the program has run a few frames (start-up is slow under the sanitizers).
    std::thread stopper([] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::atomic_ref<uint64_t>(app_state()->frame_count).load() < 10 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::raise(SIGTERM);
    });
    int code = -1;
    std::string err = run({u"game"}, &code);
    stopper.join();
    EXPECT_EQ(code, 0);
    EXPECT_GE(app_state()->frame_count, 10u) << err;
    EXPECT_EQ(app_state()->modes, nullptr);  // everything released
    EXPECT_EQ(app_state()->window, nullptr);
    // The save folder follows the configured game folder name.
    EXPECT_EQ(platform::utf16_to_utf8(app_save_folder()).find("My Games\\ZEM ADV demo\\savedata\\") !=
                  std::string::npos,
              true);
}

TEST(Shell, WindowPositionIsStoredOnlyWhenItLiesOnTheVirtualScreen)
{
    const platform::RECT screen{0, 0, 1920, 1080};
    const platform::RECT left_screen{-1280, 0, 1920, 1080};
    struct {
        platform::RECT window, virt;
        int want;
    } cases[] = {
        {{100, 100, 1060, 640}, screen, 1},
        {{-500, 100, 460, 640}, screen, 0},      // centre left of the screen
        {{-400, 100, 560, 640}, screen, 1},      // centre still on it
        {{100, -600, 1060, -60}, screen, 0},     // centre above it
        {{1920, 100, 2880, 640}, screen, 0},     // left edge beyond the width
        {{100, 1080, 1060, 1620}, screen, 0},    // top edge beyond the height
        {{-1000, 100, -40, 640}, left_screen, 1},  // on a display left of the first one
    };
    for (auto& c : cases)
        EXPECT_EQ(app_window_pos_storable(c.window, c.virt), c.want) << c.window.left << "," << c.window.top;
}

TEST_F(ShellFixture, DemoFrameShowsTheBackgroundPictureFromTheGraphicArchive)
{
    install_demo_config();
    const std::string dump = dir.path() + "/frame.bmp";
    setenv("ZEM_FRAME_DUMP", dump.c_str(), 1);
    setenv("ZEM_FRAME_DUMP_AT", "240", 1);  // well after the boot's hold
    std::thread stopper([] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::atomic_ref<uint64_t>(app_state()->frame_count).load() < 245 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::raise(SIGTERM);
    });
    int code = -1;
    std::string err = run({u"game"}, &code);
    stopper.join();
    unsetenv("ZEM_FRAME_DUMP");
    unsetenv("ZEM_FRAME_DUMP_AT");
    EXPECT_EQ(code, 0);
    std::string bmp = testsupport::read_file(dump);
    ASSERT_GT(bmp.size(), 54u) << err;
    auto u32 = [&](size_t at) { return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
                                       uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24; };
    const int w = int(u32(18)), h = int(u32(22));
    ASSERT_EQ(bmp.size(), 54u + size_t((w * 3 + 3) & ~3) * h);
    // Bottom-up rows of BGR; the demo background runs from deep blue at the top to orange at the bottom.
    auto pixel = [&](int x, int y, int c) { return uint8_t(bmp[54 + size_t(h - 1 - y) * ((w * 3 + 3) & ~3) + x * 3 + c]); };
    EXPECT_GT(pixel(w / 2, 4, 0), pixel(w / 2, 4, 2) + 40);          // top: blue above red
    EXPECT_GT(pixel(w / 2, h - 4, 2), pixel(w / 2, h - 4, 0) + 40);  // bottom: red above blue
}
