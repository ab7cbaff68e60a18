#pragma once
// The built demo played through the shell on the fixed frame clock (every frame moves the clock 16 ms and
// mixes that much sound, so voices hold their pages for frames, not for real time) with scripted input: the
// fixture of the tests that play the story, and the pages of each part of the scenario.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/component/c_savedata_game.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "app/shell.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/base/sound_device.h"
#include "engine/base/sound_manager.h"
#include "engine/script/message_text.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tests/support/demo_text.h"
#include "tests/support/shell_driver.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kFrameMs = 16;

struct DemoPlay : ::testing::Test {
    testsupport::TempDir dir;
    platform::AudioDriver driver_before = platform::AUDIO_DRIVER_SDL;
    std::vector<std::string> pages;  // the first 9 bytes of each page shown, in order
    std::vector<std::pair<int, int>> auto_changes, skip_changes;  // (frame, on) since play() began

    void SetUp() override
    {
        setenv("LC_ALL", "C", 1);
        setenv("ZEM_MSGBOX", "stderr", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("XDG_DOCUMENTS_DIR", dir.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        unsetenv("ZEM_INPUT_SCRIPT");
        fs_set_module_dir(dir.path().c_str());
        ASSERT_EQ(system(("cp -r '" + testsupport::binary_dir() + "/app/base' '" + dir.path() + "/'").c_str()), 0);
        clock_fixed_install(kFrameMs);
        driver_before = platform::audio_get_driver();
        platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
        std::memset(app_state(), 0, sizeof(APP_STATE));
        ASSERT_EQ(app_startup_pre_window(), 0);
        ASSERT_EQ(app_create_window(0), 0);
        ASSERT_EQ(app_startup_post_window(), 0);
        mode_change_now(app_state()->modes, MODE_BOOT);
        app_state()->main_loop_running = 1;
    }
    void TearDown() override
    {
        if (app_state()->window) {
            platform::msg_send(app_state()->window, platform::WM_CLOSE, 0, 0);
            pump();
        }
        platform::input_script_stop();
        clock_fake_remove();
        platform::audio_set_driver(driver_before);
        fs_set_module_dir(nullptr);
    }
    void restart()
    {
        TearDown();
        pages.clear();
        auto_changes.clear();
        skip_changes.clear();
        SetUp();
    }
    static void pump()
    {
        platform::MSG m;
        while (platform::msg_peek(&m)) {
            if (!platform::msg_get(&m)) break;
            platform::msg_dispatch(&m);
        }
    }
    static int mode() { return app_state()->modes ? mode_manager_current(app_state()->modes) : -1; }
    // One frame as the program's loop runs it on the fixed clock: the frame, then the clock and the mix.
    static void frame()
    {
        pump();
        if (!app_state()->modes) return;
        app_frame();
        app_fixed_frame_end();
    }
    static void input(const std::string& text) { ASSERT_EQ(platform::input_script_set_text(text.c_str()), 0); }
    static std::string click_at(int x, int y)
    {
        return "0 move " + std::to_string(x) + " " + std::to_string(y) + "\n+32 button left down\n+32 button left up\n";
    }
    // Boots to the title and presses its Start button.
    void start()
    {
        for (int i = 0; i < 2000 && !(mode() == MODE_TITLE && mode_get_phase(app_state()->modes) == 4); ++i) frame();
        ASSERT_EQ(mode(), MODE_TITLE);
        input(click_at(480, 328));
        for (int i = 0; i < 600 && mode() == MODE_TITLE; ++i) frame();
        ASSERT_EQ(mode(), MODE_GAME);
    }
    static bool waiting()
    {
        CMESSAGE_TEXT* m = msgwin_engine();
        return m && msg_is_waiting(m) && (msgwin_record()->state.flags & MSGF_PAGE_SET);
    }
    // Runs frames until the story ends or `frames` pass, noting the pages shown and the changes of auto and
    // skip mode. `advance` gives the input that answers a waiting page (empty: none); a page with choices is
    // answered by a click on choice `choice`; the screens the scenario calls are answered as
    // shell_story_answer says, the map with `destination`.
    void play(int frames, const std::string& advance, int choice = 0, int destination = 0)
    {
        int last_auto = 0, last_skip = 0;
        for (int i = 0; i < frames && testsupport::shell_in_story(mode()); ++i) {
            frame();
            const MESSAGE_STATE& s = msgwin_record()->state;
            if ((s.flags & MSGF_PAGE_SET) && s.segment_count > 0) {
                const std::string head = std::string(s.segments[0].text).substr(0, 9);
                if (pages.empty() || pages.back() != head) pages.push_back(head);
            }
            if (msgwin_auto_on() != last_auto) auto_changes.push_back({i, last_auto = msgwin_auto_on()});
            if (msgwin_skip_on() != last_skip) skip_changes.push_back({i, last_skip = msgwin_skip_on()});
            if (advance.empty() || !platform::input_script_done()) continue;
            if (mode() != MODE_GAME) {
                const std::string answer = testsupport::shell_story_answer(destination);
                if (!answer.empty()) input(answer);
                continue;
            }
            if (!waiting()) continue;
            if (!(s.flags & MSGF_CHOICES)) {
                input(advance);
            } else if (msgwin_choice_count() > choice && hit_list_global()->entries[choice].enabled) {
                const HIT_AREA& e = hit_list_global()->entries[choice];
                input(click_at(e.x + e.w / 2, e.y + e.h / 2));
            }
        }
    }
};

// The pages of each part of the scenario, named by the start of their English text, as the language the demo
// starts in shows them.
std::vector<std::string> heads(std::initializer_list<const char*> english)
{
    std::vector<std::string> out;
    for (const char* e : english) out.push_back(testsupport::demo_head(testsupport::kDemoLanguage, e));
    return out;
}
const std::vector<std::string> kOpening = heads({"Good morn", "I am Aki.", "A soft wi", "Let me sh", "(The door",
                                                 "Morning, ", "To our pl", "Nice to m", "Then let'", "What shal"});
const std::vector<std::string> kWalk = heads({"A walk it", "The stree", "Look, the"});
const std::vector<std::string> kStory = heads({"Then let ", "Long ago,", "I remembe"});
const std::vector<std::string> kTogether = heads({"Write a wish,", "(Your wis", "On the wa", "That was ", "Where to "});
const std::vector<std::string> kPark = heads({"Night fal", "It's beau"});
const std::vector<std::string> kStation = heads({"The last train of the day pulls", "Time move"});
const std::vector<std::string> kEveningWalk = heads({"Let's che", "(This pic", "Thanks for walking", "Come back", "The end."});
const std::vector<std::string> kEveningStory =
    heads({"Let's che", "(This pic", "Thanks for listening to our story,", "Come back", "The end."});

}  // namespace
