// The demo game played through the program's own start-up, frames and shut-down on a copy of the built
// data folder: boot, every page of the scenario, the hand-over to the title; then a second start on the
// same save folder.
#include "app/shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/c_savedata_system.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "engine/base/mode_manager.h"
#include "engine/script/message_text.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "tests/support/test_support.h"

namespace {

uint32_t g_now = 0;

struct Page {
    std::string name, text;
    bool stop = false;  // waits for a click
    bool operator==(const Page& o) const { return name == o.name && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const Page& p) { return os << "[" << p.name << "] " << p.text; }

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

// The text without its markup: "@" with one letter, or "@Ct"/"@Cs" with a colour digit.
std::string plain(const std::string& t)
{
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '@' || i + 1 >= t.size()) {
            out += t[i];
            continue;
        }
        if (t[i + 1] == 'C' && i + 3 < t.size()) i += 3;
        else i += 1;
    }
    return out;
}

// The pages of the demo scenario from its source: every message (opcode 63 with its inline text), its
// speaker from the last name instruction (game 75), its text without markup.
std::vector<Page> scenario_pages()
{
    std::ifstream in(testsupport::source_dir() + "/demo/script/scenario.txt");
    std::vector<Page> pages;
    std::string line, name, text;
    bool message = false;
    while (std::getline(in, line)) {
        if (quoted_after(line, "game 75,", &text)) name = text;
        if (message && quoted_after(line, ".slot", &text))
            pages.push_back({name, plain(text), text.find("@I") != std::string::npos});
        const size_t k = line.find_first_not_of(" \t");
        message = k != std::string::npos && line.compare(k, 8, ".byte 63") == 0 &&
                  (line.size() == k + 8 || !std::isdigit((unsigned char)line[k + 8]));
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

struct DemoGame : ::testing::Test {
    testsupport::TempDir dir;

    void SetUp() override
    {
        setenv("LC_ALL", "C", 1);
        setenv("ZEM_MSGBOX", "stderr", 1);
        setenv("XDG_DOCUMENTS_DIR", dir.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        fs_set_module_dir(dir.path().c_str());
        ASSERT_EQ(std::system(("cp -r '" + testsupport::binary_dir() + "/app/base' '" + dir.path() + "/'").c_str()), 0);
    }
    void TearDown() override { fs_set_module_dir(nullptr); }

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
    static void frame()
    {
        g_now += 16;
        app_frame();
    }
    // The boot's load job runs on worker 0: frames go on (yielding to it) until the game screen runs.
    static bool boot()
    {
        for (int i = 0; i < 200000 && current() == MODE_BOOT; ++i) {
            frame();
            std::this_thread::yield();
        }
        return current() == MODE_GAME;
    }
    static void stop()
    {
        if (app_state()->window) platform::msg_send(app_state()->window, platform::WM_CLOSE, 0, 0);
        platform::MSG m;
        while (platform::msg_peek(&m) && platform::msg_get(&m)) platform::msg_dispatch(&m);
    }

    // Plays the scenario to its end, clicking each page once it waits; the game hands over to the title.
    static std::vector<Seen> play()
    {
        std::vector<Seen> seen;
        for (int i = 0; i < 20000 && current() == MODE_GAME; ++i) {
            frame();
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
            if (msg_is_waiting(m) && (s.flags & MSGF_STOP_MARK)) {
                int total = 0;
                seen.back().whole_when_waiting = revealed(m, s, &total) == total;
                msg_on_click(m, 0, 0);
            }
        }
        return seen;
    }
};

TEST_F(DemoGame, BootsPlaysEveryPageAndMarksThemRead)
{
    const std::vector<Page> want = scenario_pages();
    ASSERT_GE(want.size(), 3u);

    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    EXPECT_EQ(game_get_start_kind(), 0);
    const std::vector<Seen> first = play();
    EXPECT_EQ(current(), MODE_TITLE);
    EXPECT_EQ(msgwin_read_table()->count, (int32_t)want.size());
    stop();
    EXPECT_EQ(app_state()->modes, nullptr);

    std::vector<Page> pages;
    for (const Seen& s : first) pages.push_back(s.page);
    ASSERT_EQ(pages, want);
    for (size_t i = 0; i < first.size(); ++i) {
        const Seen& s = first[i];
        SCOPED_TRACE(s.page.text);
        // The player's text speed reveals the page over several frames.
        EXPECT_GT(s.total, 1);
        EXPECT_LT(s.first_revealed, s.total);
        // A page with a stop mark waits for the click with every character shown.
        EXPECT_EQ(s.whole_when_waiting, want[i].stop ? 1 : -1);
        EXPECT_EQ(s.read, 0);
        // Each page adds its text to the message log.
        if (i > 0) {
            EXPECT_GT(s.log_entries, first[i - 1].log_entries);
        } else {
            EXPECT_GE(s.log_entries, 1);
        }
    }

    // A second start on the same save folder: the system save kept the read marks.
    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    const std::vector<Seen> second = play();
    stop();
    ASSERT_EQ(second.size(), want.size());
    for (const Seen& s : second) EXPECT_EQ(s.read, 1) << s.page.text;
}

}  // namespace
