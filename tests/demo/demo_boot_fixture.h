#pragma once
// The demo game played through the program's own start-up, frames and shut-down on a copy of the built data
// folder: the fixture of the boot tests, and the scenario's pages from its source.
#include "app/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/title_screen.h"
#include "Classes/script/message_window.h"
#include "engine/base/mode_manager.h"
#include "engine/base/str.h"
#include "engine/script/message_text.h"
#include "engine/script/script_vm.h"
#include "Classes/component/game_sound.h"
#include "engine/base/sound_device.h"
#include "engine/base/sound_manager.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tests/engine/graphics/image_test_util.h"
#include "tests/engine/script/message_test_support.h"
#include "tests/support/demo_text.h"
#include "tests/support/shell_driver.h"
#include "tests/support/test_support.h"

namespace {


uint32_t g_now = 0;

struct Page {
    std::string name, text;
    bool stop = false;  // waits for a click
    bool operator==(const Page& o) const { return name == o.name && text == o.text; }
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Page& p) { return os << "[" << p.name << "] " << p.text; }

// The quoted text of a source line after its first token "key" (empty when there is none).
bool quoted_after(const std::string& line, const std::string& key, std::string* out)
{
    const size_t k = line.find_first_not_of(" \t");
    if (k == std::string::npos || line.compare(k, key.size(), key) != 0) return false;
    const size_t a = line.find('"', k + key.size());
    const size_t b = a == std::string::npos ? a : line.find('"', a + 1);
    if (b == std::string::npos) return false;
    *out = line.substr(a + 1, b - a - 1);
    return true;
}

// The text without its markup: "@" with one letter, "@Ct"/"@Cs" with a colour digit, "@R" with a ruby
// number; the player's name (string variable 0, "@Vs00") and the wish (string variable 1, "@Vs01") as the
// play below answers the name entry and the text entry field (testsupport::shell_story_answer). A
// double-byte character is copied whole: its second byte may be 0x40, "@" (the full-width space).
std::string plain(const std::string& t)
{
    const CCODE_PAGE codepage{testsupport::kDemoLanguage == 2 ? 1 : 0};
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (codepage_is_lead_byte(&codepage, uint8_t(t[i])) && i + 1 < t.size()) {
            out += t.substr(i++, 2);
            continue;
        }
        if (t[i] != '@' || i + 1 >= t.size()) {
            out += t[i];
            continue;
        }
        if (t.compare(i, 5, "@Vs00") == 0 || t.compare(i, 5, "@Vs01") == 0) {
            out += t[i + 4] == '0' ? testsupport::kDemoPlayerName : testsupport::demo_text(testsupport::kDemoLanguage, "A sunny day");
            i += 4;
        } else if ((t[i + 1] == 'C' || t[i + 1] == 'R') && i + 3 < t.size()) {
            i += 3;
        } else {
            i += 1;
        }
    }
    return out;
}

// A text of the scenario in the language the demo starts in (a text without letters is the same in all).
std::string in_language(const std::string& english)
{
    bool letters = false;
    for (unsigned char c : english) letters = letters || std::isalpha(c) || c >= 0x80;
    return letters ? testsupport::demo_text(testsupport::kDemoLanguage, english) : english;
}

// The pages of the demo scenario from its source: every message (opcode 63 with its inline text), its
// speaker from the last name instruction (game MSG_NAME), its text without markup, in the language the demo
// starts in.
std::vector<Page> scenario_pages(const std::string& file = "scenario.zs")
{
    std::ifstream in(testsupport::source_dir() + "/demo/script/" + file);
    std::vector<Page> pages;
    std::string line, name, text;
    bool message = false;
    while (std::getline(in, line)) {
        // A feature entry the scenario calls ("call_script "", ENTRY_TEXT_FIELD" is text_field.zs) shows its
        // own pages there.
        const std::string call_entry = "call_script \"\", ENTRY_";
        const size_t call = line.find(call_entry);
        if (call != std::string::npos) {
            std::string entry = line.substr(call + call_entry.size());
            entry = entry.substr(0, entry.find_first_of(" \t;"));
            for (char& c : entry) c = char(std::tolower((unsigned char)c));
            const std::vector<Page> called = scenario_pages(entry + ".zs");
            pages.insert(pages.end(), called.begin(), called.end());
        }
        if (quoted_after(line, "game MSG_NAME,", &text)) name = in_language(text);
        if (message && quoted_after(line, ".slot", &text)) {
            text = in_language(text);
            pages.push_back({name, plain(text), text.find("@I") != std::string::npos});
        }
        const size_t k = line.find_first_not_of(" \t");
        message = k != std::string::npos && line.compare(k, 14, ".byte MSG_SHOW") == 0;
    }
    return pages;
}

std::string page_text(const MESSAGE_STATE& s)
{
    std::string t;
    for (int i = 0; i < s.segment_count && i < MSG_MAX_SEGMENTS; ++i) t += s.segments[i].text;
    return t;
}

int revealed(const CMESSAGE_TEXT* m, const MESSAGE_STATE& s, int* total)
{
    int n = 0;
    *total = 0;
    for (int i = 0; i < s.segment_count; ++i) {
        *total += s.segments[i].char_count;
        if (i <= s.current) n += msg_revealed_chars(m, i);
    }
    return n;
}

// What one page looked like while it was shown.
struct Seen {
    Page page;
    int first_revealed = 0, total = 0;  // characters revealed in the first frame it showed, of all
    int whole_when_waiting = -1;         // -1 never waited for a click
    int log_entries = 0;                 // log entries once it showed
    int read = -1;                       // the read mark it carried
};

struct DemoBoot : ::testing::Test {
    testsupport::TempDir dir;

    void SetUp() override
    {
        setenv("LC_ALL", "C", 1);
        setenv("ZEM_MSGBOX", "stderr", 1);
        setenv("XDG_DOCUMENTS_DIR", dir.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        fs_set_module_dir(dir.path().c_str());
        ASSERT_EQ(std::system(("cp -r '" + testsupport::binary_dir() + "/app/base' '" + dir.path() + "/'").c_str()), 0);
        // The fixed frame clock: voices and timers move with the frames, whatever the machine's load.
        clock_fixed_install(16);
        driver_before = platform::audio_get_driver();
        platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
    }
    void TearDown() override
    {
        clock_fake_remove();
        platform::audio_set_driver(driver_before);
        fs_set_module_dir(nullptr);
    }
    platform::AudioDriver driver_before = platform::AUDIO_DRIVER_SDL;

    // Start-up as the program does it, with the screens on the test's clock and a frame delta of 1.
    bool start()
    {
        if (app_startup_pre_window() || app_create_window(0) || app_startup_post_window()) return false;
        screen_links()->now_ms = [] { return g_now; };
        screen_links()->frame_delta = [] { return 1.0f; };
        mode_change_now(app_state()->modes, MODE_BOOT);
        app_state()->main_loop_running = 1;
        return true;
    }
    static int current() { return app_state()->modes ? mode_manager_current(app_state()->modes) : -1; }
    // One frame as the program's loop runs it on the fixed clock: the frame, then the clock and the mix.
    static void frame()
    {
        g_now += 16;
        app_frame();
        app_fixed_frame_end();
    }
    // The boot's load job runs on worker 0, the title's on worker 0 too: frames go on (yielding to them)
    // through the boot and the opening until the title takes input.
    static bool boot()
    {
        for (int i = 0; i < 200000 && !(current() == MODE_TITLE && screen_mode_phase() == 4) && app_state()->modes;
             ++i) {
            frame();
            std::this_thread::yield();
        }
        return current() == MODE_TITLE && screen_mode_phase() == 4;
    }
    // Clicks the title's start button (at 480, 328 of the demo layout) once the window takes input, and runs
    // frames until the game screen runs.
    static bool start_game()
    {
        for (int i = 0; i < 1000 && !screen_idle_after_resume(); ++i) frame();
        if (platform::input_script_set_text("0 move 480 328\n+100 button left down\n+40 button left up\n") != 0) return false;
        for (int i = 0; i < 20000 && current() == MODE_TITLE; ++i) {
            frame();
        }
        platform::input_script_stop();
        return current() == MODE_GAME;
    }
    static void stop()
    {
        if (app_state()->window) platform::msg_send(app_state()->window, platform::WM_CLOSE, 0, 0);
        platform::MSG m;
        while (platform::msg_peek(&m) && platform::msg_get(&m)) platform::msg_dispatch(&m);
    }

    std::string save_dir() const { return dir.path() + "/My Games/ZEM ADV demo/savedata/"; }

    // Frames until the shown page's text is the one given (clicking waiting pages on the way when asked).
    static bool run_to_page(const std::string& text, bool click, int frames = 20000)
    {
        for (int i = 0; i < frames && current() == MODE_GAME; ++i) {
            CMESSAGE_TEXT* m = msgwin_engine();
            const MESSAGE_STATE& s = msgwin_record()->state;
            if ((s.flags & MSGF_PAGE_SET) && page_text(s) == text && msg_is_waiting(m)) return true;
            if (click && m && msg_is_waiting(m)) msg_on_click(m, 0, 0);
            frame();
        }
        return false;
    }
    static std::string shown() { return page_text(msgwin_record()->state); }
    // Frames while the screen is in one of its fade phases.
    static void run_fades()
    {
        for (int i = 0; i < 200 && (screen_mode_phase() == 5 || screen_mode_phase() == 6); ++i) frame();
    }

    // Plays the scenario to its end, clicking each page once it waits and picking the given choice; the game
    // hands over to the title.
    static std::vector<Seen> play(int choice = 0)
    {
        std::vector<Seen> seen;
        for (int i = 0; i < 60000 && testsupport::shell_in_story(current()); ++i) {
            frame();
            // A screen the scenario called is answered by clicks once it takes input; the game itself takes
            // no input from the devices.
            if (platform::input_script_active() && platform::input_script_done()) platform::input_script_stop();
            if (current() != MODE_GAME) {
                const std::string answer = testsupport::shell_story_answer(0);
                if (!answer.empty() && !platform::input_script_active()) platform::input_script_set_text(answer.c_str());
                // The screen's load jobs run in real time.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                continue;
            }
            CMESSAGE_TEXT* m = msgwin_engine();
            const MESSAGE_STATE& s = msgwin_record()->state;
            if (!m || !(s.flags & MSGF_PAGE_SET) || s.segment_count <= 0) continue;
            const std::string text = page_text(s);
            if (seen.empty() || seen.back().page.text != text) {
                Seen n;
                const MSGWIN_NAME_PLATE& plate = msgwin_record()->name;
                n.page = {plate.shown ? std::string(plate.name) : std::string(), text};
                n.first_revealed = revealed(m, s, &n.total);
                n.log_entries = backlog_entry_count(msgwin_backlog());
                n.read = msg_get_option(m);
                seen.push_back(n);
            }
            if (!msg_is_waiting(m)) continue;
            int total = 0;
            seen.back().whole_when_waiting = revealed(m, s, &total) == total;
            if (msgwin_choice_count() > choice) {
                // As a click on the choice does: the message takes the click on a choice, then the choice.
                if (msg_on_click(m, 0, 1)) msgwin_choice_select(choice);
            } else {
                msg_on_click(m, 0, 0);
            }
        }
        return seen;
    }
};

}  // namespace
