// ThreadSanitizer: the shell's workers, timers, sound and movie run beside its frames.
#include "app/shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Classes/component/application.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/text_input.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/script_timer.h"
#include "engine/base/display.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/base/movie_player.h"
#include "engine/base/sound_manager.h"
#include "engine/base/platform_helpers.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tests/support/icon_fixture.h"
#include "tests/support/movie_fixture.h"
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
    void TearDown() override
    {
        clock_fake_remove();  // a test that stopped the clock
        fs_set_module_dir(nullptr);
    }
    // The demo's configuration and the archives the boot opens, from the data built beside the game program.
    void install_demo_config()
    {
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        for (const char* name : {"config.dat", "graphic.dat", "sound.dat", "ui.dat", "script.dat", "font.dat",
                                 "effect.dat"})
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
    // Runs the program and sends it SIGTERM once it has presented `frames` frames, or after `seconds` (start-up
    // is slow under the sanitizers).
    std::string run_until_frames(uint64_t frames, int seconds, int* code)
    {
        std::thread stopper([frames, seconds] {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (std::atomic_ref<uint64_t>(app_state()->frame_count).load() < frames &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::raise(SIGTERM);
        });
        std::string err = run({u"game"}, code);
        stopper.join();
        return err;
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

TEST_F(ShellFixture, MissingOrDamagedConfigurationEndsWithMessage14AndCode1)
{
    install_demo_config();
    const std::string archive = dir.path() + "/base/config.dat", good = testsupport::read_file(archive);
    ASSERT_GT(good.size(), 64u);
    struct {
        const char* what;
        std::string bytes;  // empty: no file
    } cases[] = {
        {"missing", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"garbage", std::string(good.size(), '\x5A')},
    };
    for (auto& c : cases) {
        std::remove(archive.c_str());
        if (!c.bytes.empty()) testsupport::write_file(archive, c.bytes);
        int code = -1;
        std::string err = run({u"game"}, &code);
        EXPECT_EQ(code, 1) << c.what;
        EXPECT_EQ(count(err, english(14)), 1) << c.what << "\n" << err;
        EXPECT_EQ(app_state()->window, nullptr) << c.what;
    }
}

TEST_F(ShellFixture, InformationBoxForEveryIArgumentThenStartUpGoesOn)
{
    ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
    int code = -1;
    std::string err = run({u"game", u"/i", u"/I", u"-i", u"/i"}, &code);
    EXPECT_EQ(code, 1);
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
    EXPECT_EQ(code, 1);
    EXPECT_EQ(count(err, english(0)), 1) << err;
    EXPECT_EQ(count(err, "program information"), 0) << err;
    EXPECT_EQ(count(err, english(14)), 0) << err;
}

TEST_F(ShellFixture, RunsFramesUntilSigtermAndEndsWithCode0)
{
    install_demo_config();
    int code = -1;
    std::string err = run_until_frames(10, 30, &code);
    EXPECT_EQ(code, 0);
    EXPECT_GE(app_state()->frame_count, 10u) << err;
    EXPECT_EQ(app_state()->modes, nullptr);  // everything released
    EXPECT_EQ(app_state()->window, nullptr);
    // The save folder follows the configured game folder name.
    EXPECT_EQ(platform::utf16_to_utf8(app_save_folder()).find("My Games\\ZEM ADV demo\\savedata\\") !=
                  std::string::npos,
              true);
}

// A missing data folder and a missing Documents folder each say what is missing.
TEST_F(ShellFixture, MissingFoldersAreNamedAndEndWithCode1)
{
    int code = -1;
    std::string err = run({u"game"}, &code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(count(err, "The data folder was not found."), 1) << err;
    EXPECT_EQ(count(err, "Data folder: [" + dir.path() + "/base/]"), 1) << err;
    EXPECT_EQ(count(err, english(14)), 0) << err;

    install_demo_config();
    const char* home = std::getenv("HOME");
    const std::string saved_home = home ? home : "";
    unsetenv("HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    err = run({u"game"}, &code);
    if (!saved_home.empty()) setenv("HOME", saved_home.c_str(), 1);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(count(err, "Neither HOME nor XDG_DOCUMENTS_DIR is set."), 1) << err;
    EXPECT_EQ(count(err, english(14)), 0) << err;
}

// A data file that the boot cannot use ends the program with a message naming it and a failure code.
TEST_F(ShellFixture, DamagedDataFileIsNamedAndEndsWithCode1)
{
    install_demo_config();
    for (const char* name : {"script.dat", "graphic.dat"}) {
        const std::string path = dir.path() + "/base/" + name, good = testsupport::read_file(path);
        ASSERT_GT(good.size(), 64u);
        for (const std::string& bytes : {std::string(), good.substr(0, good.size() / 2), std::string(good.size(), '\x5A')}) {
            testsupport::write_file(path, bytes);
            std::atomic<bool> done{false};
            std::thread stopper([&done] {  // a boot that does not fail is stopped
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!done && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!done) std::raise(SIGTERM);
            });
            int code = -1;
            const std::string err = run({u"game"}, &code);
            done = true;
            stopper.join();
            EXPECT_EQ(code, 1) << name << " of " << bytes.size() << " bytes";
            EXPECT_EQ(count(err, "Data file: [" + path + "]"), 1) << name << " of " << bytes.size() << " bytes\n" << err;
        }
        testsupport::write_file(path, good);
    }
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
        {{INT32_MAX - 10, 100, INT32_MAX, 640}, screen, 0},  // a damaged save's position: no overflow
        {{INT32_MIN, INT32_MIN, INT32_MIN + 10, INT32_MIN + 10}, screen, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(app_window_pos_storable(c.window, c.virt), c.want) << c.window.left << "," << c.window.top;
}

namespace {

// The shell started step by step as app_main does, without its message loop, so that a test can send the
// window procedure its messages and run frames itself.
struct ShellStarted : ShellFixture {
    void start()
    {
        *app_state() = APP_STATE{};
        ASSERT_EQ(app_startup_pre_window(), 0);
        ASSERT_EQ(app_create_window(0), 0);
        ASSERT_EQ(app_startup_post_window(), 0);
        mode_change_now(app_state()->modes, 0);
        app_state()->main_loop_running = 1;
    }
    void TearDown() override
    {
        close();
        ShellFixture::TearDown();
    }
    static platform::WINDOW* window() { return app_state()->window; }
    static void send(uint32_t message, uintptr_t wparam) { platform::msg_send(window(), message, wparam, 0); }
    // Closes the window and takes the messages that follows (the quit message among them).
    static void close()
    {
        if (window()) send(platform::WM_CLOSE, 0);
        platform::MSG m;
        while (platform::msg_peek(&m)) {
            if (!platform::msg_get(&m)) break;
            platform::msg_dispatch(&m);
        }
    }
    static bool system_save_exists()
    {
        std::string native;
        const std::u16string path = std::u16string(app_save_folder()) + u"system.sav";
        if (!fs_native_path(path.c_str(), &native)) return false;
        std::FILE* f = std::fopen(native.c_str(), "rb");
        if (f) std::fclose(f);
        return f != nullptr;
    }
};

}  // namespace

TEST_F(ShellStarted, DeactivationPausesSoundAndMovieAndActivationResumesThem)
{
    install_demo_config();
    testsupport::MovieFixture clip;
    clip.audio_rate = 0;
    clip.frames = 50;
    ASSERT_TRUE(testsupport::write_movie_fixture(dir.path() + "/base/op.nut", clip));
    start();
    ASSERT_NE(sound_get_manager(), nullptr);
    ASSERT_EQ(game_movie_play("op.nut", -1, -1, 0, 1), 0);
    const CMOVIE_DSHOW* movie = game_movie_player()->dshow;
    ASSERT_NE(script_timers(), nullptr);
    timer_start(script_timers(), 0, 0);
    const TIMER_SLOT& timer = script_timers()->slots[0];
    // A still clock: the 500 ms input gate after a return must not run out on a slow machine.
    clock_fake_install(100000, 0);

    send(platform::WM_ACTIVATE, platform::WA_INACTIVE);
    EXPECT_EQ(app_state()->frames_running, 0);
    EXPECT_EQ(sound_get_manager()->pause_state, 1);
    EXPECT_EQ(movie->state & MOVIE_PAUSED, MOVIE_PAUSED);
    EXPECT_EQ(timer.paused_a, 1);

    send(platform::WM_ACTIVATE, platform::WA_CLICKACTIVE);
    EXPECT_EQ(app_state()->frames_running, 1);
    EXPECT_EQ(sound_get_manager()->pause_state, 0);
    EXPECT_EQ(movie->state & MOVIE_PLAYING, MOVIE_PLAYING);
    EXPECT_EQ(timer.paused_a, 0);
    EXPECT_EQ(screen_idle_after_resume(), 0);  // input waits 500 ms after a return

    // While a display-mode switch runs, deactivation pauses nothing.
    app_state()->mode_switching = 1;
    send(platform::WM_ACTIVATE, platform::WA_INACTIVE);
    EXPECT_EQ(sound_get_manager()->pause_state, 0);
    EXPECT_EQ(movie->state & MOVIE_PLAYING, MOVIE_PLAYING);
    app_state()->mode_switching = 0;
    send(platform::WM_ACTIVATE, platform::WA_ACTIVE);

    // With the run-in-background setting neither the frames nor the sound stop.
    syssave_get_settings1()->run_in_background = 1;
    send(platform::WM_ACTIVATE, platform::WA_INACTIVE);
    EXPECT_EQ(app_state()->frames_running, 1);
    EXPECT_EQ(sound_get_manager()->pause_state, 0);
    syssave_get_settings1()->run_in_background = 0;
}

// The centre pixel (0xRRGGBB) of a 24-bit BMP as the frame dumps write it; -1 when there is none.
int64_t bmp_centre(const std::string& path)
{
    const std::string b = testsupport::read_file(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return -1;
    auto u32 = [&](size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                                       uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24; };
    const uint32_t w = u32(18), h = u32(22), row = (w * 3 + 3) & ~3u;
    const size_t at = 54 + size_t(h - 1 - h / 2) * row + size_t(w / 2) * 3;
    if (b.size() < at + 3) return -1;
    return int64_t(uint8_t(b[at + 2])) << 16 | int64_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at]);
}

// A movie's frames are frames like any other: counted, and dumped by their number as the movie's picture.
TEST_F(ShellStarted, APlayingMovieIsShownInPlaceOfTheFrameAndDefersTheQuit)
{
    install_demo_config();
    testsupport::MovieFixture clip;
    clip.audio_rate = 0;
    clip.frames = 100;  // plays on however slowly the frames below come (it is stopped by hand)
    ASSERT_TRUE(testsupport::write_movie_fixture(dir.path() + "/base/op.nut", clip));
    const std::string bmp = dir.file("frame.bmp");
    setenv("ZEM_FRAME_DUMP", bmp.c_str(), 1);
    start();
    ASSERT_EQ(game_movie_play("op.nut", -1, -1, 0, 1), 0);
    mode_manager_quit(app_state()->modes, 1);
    const uint64_t frames = app_state()->frame_count, shown = platform::present_count(window());
    setenv("ZEM_FRAME_DUMP_AT", std::to_string(frames + 2).c_str(), 1);
    for (int i = 0; i < 3; ++i) app_frame();
    EXPECT_EQ(app_state()->frame_count, frames + 3);
    EXPECT_EQ(platform::present_count(window()), shown + 3);  // the movie's pictures in place of the frame
    ASSERT_NE(window(), nullptr);                            // the quit waits for the movie
    const int64_t centre = bmp_centre(bmp);
    bool a_picture = false;
    for (int i = 0; i < 8; ++i) a_picture = a_picture || centre == int64_t(testsupport::movie_fixture_color(i));
    EXPECT_TRUE(a_picture) << std::hex << centre;

    game_movie_stop();
    app_frame();
    EXPECT_EQ(app_state()->frame_count, frames + 4);
    EXPECT_EQ(window(), nullptr);  // the quit code closed the program
    EXPECT_EQ(app_state()->modes, nullptr);
    unsetenv("ZEM_FRAME_DUMP");
    unsetenv("ZEM_FRAME_DUMP_AT");
}

// The window closed just after a movie started, before its first picture: the last frame written is the
// black the movie shows until then.
TEST_F(ShellStarted, LastFrameDumpedJustAfterAMovieStartsIsItsBlack)
{
    install_demo_config();
    testsupport::MovieFixture clip;
    clip.first_frame = 5;  // the first picture half a second after the sound begins
    ASSERT_TRUE(testsupport::write_movie_fixture(dir.path() + "/base/op.nut", clip));
    const std::string bmp = dir.file("last.bmp");
    setenv("ZEM_FRAME_DUMP", bmp.c_str(), 1);
    setenv("ZEM_FRAME_DUMP_AT", "last", 1);
    start();
    app_frame();
    ASSERT_EQ(game_movie_play("op.nut", -1, -1, 0, 1), 0);
    close();
    EXPECT_EQ(bmp_centre(bmp), 0);
    unsetenv("ZEM_FRAME_DUMP");
    unsetenv("ZEM_FRAME_DUMP_AT");
}

TEST_F(ShellStarted, SavedDisplayModeIsAppliedOrTheGameGoesOnWindowedWhenAsked)
{
    install_demo_config();
    start();
    struct {
        int saved;
        const char* answer;
        int result, byte_after, display_after;
    } cases[] = {
        {0, "stderr", 0, 0, DISPLAY_WINDOWED},
        {DISPLAY_BORDERLESS, "stderr", 0, DISPLAY_BORDERLESS, DISPLAY_BORDERLESS},
        {7, "stderr:yes", 0, 0, DISPLAY_WINDOWED},  // no such mode: the player is asked (message 8)
        {7, "stderr", -1, 0, DISPLAY_WINDOWED},     // No is the default answer
    };
    for (auto& c : cases) {
        setenv("ZEM_MSGBOX", c.answer, 1);
        ASSERT_EQ(app_switch_window_mode(DISPLAY_WINDOWED), 0);
        syssave_get_settings1()->screen_mode = (uint8_t)c.saved;
        testing::internal::CaptureStderr();
        EXPECT_EQ(app_apply_pending_window_mode(), c.result) << c.saved << " " << c.answer;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count(err, english(8)), c.saved == 7 ? 1 : 0) << err;
        EXPECT_EQ(syssave_get_settings1()->screen_mode, c.byte_after) << c.saved;
        EXPECT_EQ(display_global()->mode, c.display_after) << c.saved;
        // The back buffer follows the client area; the picture lies inside the letterbox margins.
        app_frame();
        const CGDI_VIEW* view = gx_gdi_view();
        int cw = 0, ch = 0;
        platform::window_get_client_size(window(), &cw, &ch);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->width, cw) << c.saved;
        EXPECT_EQ(view->height, ch) << c.saved;
        EXPECT_EQ(view->margin_x, display_global()->offset_x) << c.saved;
        EXPECT_EQ(view->margin_y, display_global()->offset_y) << c.saved;
    }
    setenv("ZEM_MSGBOX", "stderr", 1);
    // Shut-down goes back to a window and clears the saved mode.
    syssave_get_settings1()->screen_mode = DISPLAY_BORDERLESS;
    close();
    EXPECT_EQ(display_global()->mode, DISPLAY_WINDOWED);
    EXPECT_EQ(syssave_get_settings1()->screen_mode, 0);
}

// A window manager that resizes the window (tiling, dragging a border): the letterbox, the back buffer and
// the pointer mapping follow the new client area.
TEST_F(ShellStarted, LetterboxFollowsAResizeByTheWindowManager)
{
    install_demo_config();
    start();
    int w = 0, h = 0;
    platform::window_get_client_size(window(), &w, &h);
    ASSERT_GT(w, 0);
    const float scale = float(w) / float(app_state()->logical_w);
    struct {
        int cw, ch;
        int ox, oy;
    } cases[] = {
        {2 * w, h, w / 2, 0},       // wider: full height, bars left and right
        {w, 2 * h, 0, h / 2},       // taller: bars above and below
        {w, h, 0, 0},               // back to its own size
    };
    for (const auto& c : cases) {
        platform::window_set_pos(window(), 0, 0, c.cw, c.ch, 0);
        platform::MSG m;
        while (platform::msg_peek(&m) && platform::msg_get(&m)) platform::msg_dispatch(&m);
        int cw = 0, ch = 0;
        platform::window_get_client_size(window(), &cw, &ch);
        ASSERT_EQ(cw, c.cw);
        EXPECT_EQ(display_global()->offset_x, c.ox) << c.cw << "x" << c.ch;
        EXPECT_EQ(display_global()->offset_y, c.oy) << c.cw << "x" << c.ch;
        EXPECT_FLOAT_EQ(display_global()->scale_x, scale) << c.cw << "x" << c.ch;
        app_frame();
        const CGDI_VIEW* view = gx_gdi_view();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->width, c.cw);
        EXPECT_EQ(view->margin_x, c.ox);
        EXPECT_EQ(view->margin_y, c.oy);
        // The pointer maps through the new letterbox.
        int lx = 0, ly = 0;
        hit_window_to_logical(c.ox + int(20 * scale), c.oy + int(10 * scale), &lx, &ly);
        EXPECT_EQ(lx, 20);
        EXPECT_EQ(ly, 10);
    }
}

TEST_F(ShellStarted, SystemSaveOfAnUnfinishedBootIsDeletedAndAFinishedOneKeepsTheWindowPosition)
{
    install_demo_config();
    start();
    ASSERT_EQ(syssave_created_now(), 1);
    ASSERT_TRUE(system_save_exists());
    close();  // before the boot handed over to the game
    EXPECT_FALSE(system_save_exists());

    start();
    for (int i = 0; i < 2000 && !boot_is_finished(); ++i) {
        app_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(boot_is_finished(), 1);
    platform::RECT r;
    platform::window_get_rect(window(), &r);
    close();
    ASSERT_TRUE(system_save_exists());
    int32_t x = 0, y = 0;
    ASSERT_EQ(syssave_read_window_pos(&x, &y), 0);
    EXPECT_EQ(x, r.left);
    EXPECT_EQ(y, r.top);
    // The next start places its window there.
    start();
    EXPECT_EQ(app_state()->saved_x, r.left);
    EXPECT_EQ(app_state()->saved_y, r.top);
}

TEST_F(ShellStarted, CharactersGoToTheTextFieldUntilShutDown)
{
    install_demo_config();
    start();
    CTEXT_INPUT* field = textinput_global();
    ASSERT_NE(field, nullptr);
    textinput_toggle(field, 0);
    for (char16_t c : std::u16string(u"ab!c")) send(platform::WM_CHAR, c);
    EXPECT_EQ(std::string(field->text, (size_t)field->length), "abc");

    // Without a custom cursor the platform keeps its own.
    EXPECT_EQ(platform::msg_send(window(), platform::WM_SETCURSOR, 0, 0), 0);
    close();
    EXPECT_EQ(textinput_global(), nullptr);
}

TEST_F(ShellStarted, WindowIconComesOnlyFromTheDataFolder)
{
    install_demo_config();
    testsupport::write_file(dir.path() + "/base/game.ico", testsupport::small_icon(1));
    testsupport::write_file(dir.path() + "/outside.ico", testsupport::small_icon(1));
    start();
    SYSTEM_CONFIG* sc = cfg_get_system_rw();
    struct {
        int on;
        const char* file;
        int want;
    } cases[] = {
        {0, "missing.ico", 0},  // switched off: nothing to load
        {1, "game.ico", 0},
        {1, "missing.ico", 1},
        {1, "..\\outside.ico", 1},
        {1, "", 1},
    };
    for (auto& c : cases) {
        sc->icon_switch = c.on;
        std::snprintf(sc->icon_file, sizeof sc->icon_file, "%s", c.file);
        EXPECT_EQ(app_load_window_icon(), c.want) << c.file;
    }
    sc->icon_switch = 0;
}

TEST_F(ShellFixture, DemoFrameShowsTheTitleFromTheInterfaceArchive)
{
    install_demo_config();
    const std::string dump = dir.path() + "/frame.bmp";
    setenv("ZEM_FRAME_DUMP", dump.c_str(), 1);
    setenv("ZEM_FRAME_DUMP_AT", "300", 1);  // well after the boot's hold and the title's fade-in
    setenv("ZEM_FIXED_FRAME_MS", "16", 1);  // frames as fast as they are drawn, 16 ms of game time each
    int code = -1;
    std::string err = run_until_frames(305, 600, &code);
    unsetenv("ZEM_FRAME_DUMP");
    unsetenv("ZEM_FRAME_DUMP_AT");
    unsetenv("ZEM_FIXED_FRAME_MS");
    EXPECT_EQ(code, 0);
    std::string bmp = testsupport::read_file(dump);
    ASSERT_GT(bmp.size(), 54u) << err;
    auto u32 = [&](size_t at) { return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
                                       uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24; };
    const int w = int(u32(18)), h = int(u32(22));
    ASSERT_EQ(bmp.size(), 54u + size_t((w * 3 + 3) & ~3) * h);
    // Bottom-up rows of BGR; the title's background is blue at the top, its start button a darker blue than
    // the purple sky around it.
    auto pixel = [&](int x, int y, int c) { return uint8_t(bmp[54 + size_t(h - 1 - y) * ((w * 3 + 3) & ~3) + x * 3 + c]); };
    EXPECT_GT(pixel(w / 2, 4, 0), pixel(w / 2, 4, 2) + 40);  // top: blue above red
    EXPECT_GT(pixel(380, 324, 0), pixel(380, 324, 2) + 30);  // inside the start button: blue above red
    EXPECT_LT(pixel(380, 324, 2), pixel(340, 324, 2));        // darker red than the sky beside it
}
