/*
 * Runs menu screens, and the frame skeleton they share, on a mode manager, a worker thread and a
 * small software renderer, while file-level variables stand in for the load job, the check after
 * it and the clock. Modes 1 and 9 go through menu_screen_init, menu_screen_main and
 * menu_screen_exit; mode 10 calls screen_enter, screen_frame and screen_leave directly and logs
 * its steps. In the menu tests phase 0 is loading, 1 the fade-in, 2 input and 3 the way out. A
 * test sets the variables first, then changes the mode and runs frames until the wanted phase or
 * mode is reached.
 */
#include "Classes/mode/menu_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/mode/screen_kit.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"

namespace {

// The tests never advance this, so now_ms reports 0 throughout and no delay measured with it can
// run out.
uint32_t g_now = 0;
uint32_t now_ms() { return g_now; }

// Atomic because the load job reads both on the worker thread while the test thread writes them.
// While g_job_release is 0 the loader polls it every millisecond and the screen stays in phase 0;
// at 1 the loader returns g_job_result, where 0 is success and 1 ends the program.
std::atomic<int> g_job_result{0};
std::atomic<int> g_job_release{1};
int loader(void*)
{
    while (!g_job_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_job_result;
}
int g_after_load = 0;
int after_load() { return g_after_load; }
std::vector<int> g_inputs;
void input(int item) { g_inputs.push_back(item); }
int g_updates = 0;
void update(float) { ++g_updates; }

const TWEEN_KEY kIn[] = {{0, 256, 4, 0}};
const TWEEN_KEY kOut[] = {{256, 0, 4, 0}};

// Value initialisation leaves update null, so updates are counted only in the test that assigns
// it. Fade slot 0 takes the keys for coming in, slot 1 those for going out.
MENU_SCREEN make_screen(int mode)
{
    MENU_SCREEN s{};
    s.mode = mode;
    s.music = -1;
    s.fade_keys[0] = kIn;
    s.fade_key_count[0] = 1;
    s.fade_keys[1] = kOut;
    s.fade_key_count[1] = 1;
    s.load = loader;
    s.after_load = after_load;
    s.input = input;
    return s;
}

// SetUp builds both anew for each test. The mode callbacks take no argument, so each screen needs
// three wrappers of its own to name the MENU_SCREEN they work on.
MENU_SCREEN g_title, g_extras;
void title_init() { menu_screen_init(&g_title); }
void title_main() { menu_screen_main(&g_title); }
void title_exit() { menu_screen_exit(&g_title); }
void extras_init() { menu_screen_init(&g_extras); }
void extras_main() { menu_screen_main(&g_extras); }
void extras_exit() { menu_screen_exit(&g_extras); }

// A plain skeleton screen (mode 10) whose steps write what ran into a log: phase 0's poll moves to phase 1.
std::string g_log;
int g_begin_result = SCREEN_FRAME_GO_ON;
HIT_AREA g_plain_item;
int32_t g_plain_placed = 1;
SCREEN g_plain;
void log_step(const char* step) { g_log += g_log.empty() ? step : std::string(" ") + step; }
// Reads the phase at the moment of the call, so "read1" in the log proves that the poll step's
// change had already taken effect.
std::string with_phase(const char* step) { return step + std::to_string(screen_mode_phase()); }
int plain_begin(SCREEN*, float)
{
    log_step("begin");
    return g_begin_result;
}
// Changes the phase in the middle of a frame, which shows whether each later step follows the
// phase the frame started in (0) or the new one (1).
int plain_poll0(SCREEN*, float)
{
    log_step("poll0");
    screen_set_phase(1);
    return SCREEN_FRAME_GO_ON;
}
int plain_read(SCREEN*)
{
    log_step(with_phase("read").c_str());
    return -1;
}
int plain_advance0(SCREEN*, float)
{
    log_step("advance0");
    return SCREEN_FRAME_GO_ON;
}
int plain_advance1(SCREEN*, float)
{
    log_step("advance1");
    return SCREEN_FRAME_GO_ON;
}
void plain_draw(SCREEN*, float, int phase) { log_step(("draw" + std::to_string(phase)).c_str()); }
constexpr SCREEN_PHASE kPlainPhases[] = {{0, plain_poll0, plain_advance0, 1}, {1, nullptr, plain_advance1, 0}};
void plain_init() { screen_enter(&g_plain); }
void plain_main() { screen_frame(&g_plain); }
void plain_exit() { screen_leave(&g_plain); }

// The title (mode 1) and the extras menu (mode 9) as menu screens over a software renderer, with worker 0.
struct MenuScreen : ::testing::Test {
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;

    void SetUp() override
    {
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
        cfg_get_game()->mark_picture = -1;
        cfg_get_system_rw()->wait_indicator[4] = -1;
        gx_reset_pointers();
        ASSERT_EQ(gx_init(nullptr, 0, 160, 90, 32, 1.0f, 1.0f, nullptr, 4), 0);
        modes = mode_manager_init(32);
        thread_construct(&worker);
        ASSERT_EQ(thread_create(&worker, 0), 0);
        *screen_links() = SCREEN_LINKS{};
        screen_links()->modes = modes;
        screen_links()->worker0 = &worker;
        screen_links()->now_ms = now_ms;
        mode_register(modes, 1, title_init, title_main, title_exit);
        mode_register(modes, 9, extras_init, extras_main, extras_exit);
        mode_register(modes, 10, plain_init, plain_main, plain_exit);
        g_title = make_screen(1);
        g_extras = make_screen(9);
        g_job_result = 0;
        g_job_release = 1;
        g_after_load = 0;
        g_inputs.clear();
        g_updates = 0;
        g_now = 0;
        // The shared background test leaves this word at 1, and it would otherwise carry over into
        // the next test.
        syssave_runtime_word_set(0);
    }
    void TearDown() override
    {
        // Comes before thread_destruct: a test that stopped early may have left the loader
        // waiting, and that job can return only once it is released.
        g_job_release = 1;
        thread_destruct(&worker);
        mode_manager_term(modes);
        mode_manager_delete(modes);
        *screen_links() = SCREEN_LINKS{};
        gx_shutdown();
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    }
    int phase() { return mode_get_phase(modes); }
    // Frames until the phase is reached (at most 200).
    bool run_to(int wanted)
    {
        // The phase is checked before each frame, so nothing runs if it is already reached. The
        // sleep gives the worker thread time to finish the load job; the limit of 200 turns a
        // stuck screen into a failed test instead of a hang.
        for (int i = 0; i < 200 && phase() != wanted; ++i) {
            mode_manager_run(modes);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return phase() == wanted;
    }
};

TEST_F(MenuScreen, WalksThroughLoadingFadeInputAndLeave)
{
    mode_change_now(modes, 9);
    ASSERT_TRUE(run_to(2));
    EXPECT_TRUE(g_inputs.empty());  // no input while loading and fading in
    // run_to stopped on the frame that entered phase 2, so this is the first full frame of input
    // and must call the input step exactly once.
    mode_manager_run(modes);
    EXPECT_EQ(g_inputs.size(), 1u);
    ASSERT_EQ(gx_create_texture(601, 4, 4, 0), 0);
    ASSERT_EQ(gx_create_texture(600, 4, 4, 0), 0);
    menu_screen_leave(&g_extras, 1);
    EXPECT_EQ(phase(), 3);
    for (int i = 0; i < 200 && mode_manager_current(modes) != 1; ++i) mode_manager_run(modes);
    EXPECT_EQ(mode_manager_current(modes), 1);
    // Without shared backgrounds the screen's own pictures are freed when it is left.
    EXPECT_FALSE(gx_texture_exists(601));
    EXPECT_FALSE(gx_texture_exists(600));
    EXPECT_EQ(syssave_runtime_word_get(), 0);
}

TEST_F(MenuScreen, SharedBackgroundStaysThroughTheSwitch)
{
    // Both screens of the switch carry the flag here; in the test above neither does, and texture
    // 600 is freed there.
    cfg_data()->title.shares_background = 1;
    cfg_data()->extras.shares_background = 1;
    mode_change_now(modes, 1);
    ASSERT_TRUE(run_to(2));
    ASSERT_EQ(gx_create_texture(600, 4, 4, 0), 0);
    ASSERT_EQ(gx_create_texture(602, 4, 4, 0), 0);
    // Leaving for the other sharing screen sets the pair flag at once. When the title is then
    // left, 600 survives as the shared background while 602, the title's own picture, is freed.
    menu_screen_leave(&g_title, 9);
    EXPECT_EQ(syssave_pair_flag_get(), 1);
    g_job_release = 0;  // the extras menu is still loading when it is entered
    for (int i = 0; i < 200 && mode_manager_current(modes) != 9; ++i) mode_manager_run(modes);
    EXPECT_TRUE(gx_texture_exists(600));
    EXPECT_FALSE(gx_texture_exists(602));
    EXPECT_EQ(syssave_runtime_word_get(), 1);
    g_job_release = 1;
    ASSERT_TRUE(run_to(2));
}

TEST_F(MenuScreen, FailedLoadOrCheckEndsTheProgram)
{
    struct Case { int job; int check; } cases[] = {{1, 0}, {0, 1}};
    for (const Case& c : cases) {
        // The first case leaves both set. Without the reset the second case would skip its frame
        // loop and pass on the old values.
        modes->quit_flag = 0;
        modes->quit_code = 0;
        g_job_result = c.job;
        g_after_load = c.check;
        mode_change_now(modes, 9);
        for (int i = 0; i < 200 && !modes->quit_flag; ++i) {
            mode_manager_run(modes);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(modes->quit_flag, 1) << c.job << c.check;
        EXPECT_EQ(mode_manager_quit_code(modes), 1) << c.job << c.check;
        EXPECT_NE(phase(), 1);  // never faded in
    }
}

TEST_F(MenuScreen, UpdateRunsOnceLoadedAlsoInTheScreensOwnPhases)
{
    g_extras.update = update;
    // Held back before the mode change, so the first frame is sure to find the job unfinished
    // however fast the worker is.
    g_job_release = 0;
    mode_change_now(modes, 9);
    mode_manager_run(modes);
    EXPECT_EQ(g_updates, 0);  // still loading
    g_job_release = 1;
    ASSERT_TRUE(run_to(1));
    EXPECT_GT(g_updates, 0);
    ASSERT_TRUE(run_to(2));
    // A phase above the skeleton's own 0 to 3. The next frame must still run update once but must
    // not read input.
    screen_set_phase(5);
    const int before = g_updates;
    const size_t inputs = g_inputs.size();
    mode_manager_run(modes);
    EXPECT_EQ(g_updates, before + 1);
    EXPECT_EQ(g_inputs.size(), inputs);  // input only in phase 2
}

// Which phase's steps a frame runs when its poll changes the phase, and a begin step that ends the frame.
TEST_F(MenuScreen, FrameStepsFollowTheScreensChoiceOfPhase)
{
    // The poll step moves phase 0 to 1 in every case that gets that far. In row two
    // input_after_poll adds a read that sees phase 1; in row three advance_start_phase keeps the
    // advance step of phase 0, although the draw step is already handed 1.
    struct Case {
        int input_after_poll, advance_start_phase, begin_result;
        const char* log;
    } cases[] = {
        {0, 0, SCREEN_FRAME_GO_ON, "begin poll0 advance1 draw1"},
        {1, 0, SCREEN_FRAME_GO_ON, "begin poll0 read1 advance1 draw1"},
        {0, 1, SCREEN_FRAME_GO_ON, "begin poll0 advance0 draw1"},
        {1, 1, SCREEN_FRAME_GO_ON, "begin poll0 read1 advance0 draw1"},
        {0, 0, SCREEN_FRAME_DONE, "begin"},
    };
    for (const Case& c : cases) {
        g_plain = SCREEN{.mode = 10,
                         .items = &g_plain_item,
                         .item_count = 1,
                         .placed = &g_plain_placed,
                         .phases = kPlainPhases,
                         .phase_count = 2,
                         .read_input = plain_read,
                         .draw = plain_draw,
                         .input_after_poll = c.input_after_poll,
                         .begin = plain_begin,
                         .advance_start_phase = c.advance_start_phase};
        g_begin_result = c.begin_result;
        mode_change_now(modes, 10);
        // Each case has to start in phase 0 so that plain_poll0 runs. The log is cleared after the
        // mode change, so only the steps of the one frame below are compared.
        screen_set_phase(0);
        g_log.clear();
        mode_manager_run(modes);
        EXPECT_EQ(g_log, c.log) << c.input_after_poll << c.advance_start_phase << c.begin_result;
    }
}

TEST_F(MenuScreen, WaitIndicatorOnlyAfterTheDelay)
{
    g_job_release = 0;
    mode_change_now(modes, 9);
    // One frame with the job held back: the screen is still loading, and the indicator's delay
    // must be set to 1000 ms.
    mode_manager_run(modes);
    EXPECT_EQ(phase(), 0);
    EXPECT_EQ(wait_icon_state()->delay_ms, 1000);
    g_job_release = 1;
    ASSERT_TRUE(run_to(2));
}

}  // namespace
