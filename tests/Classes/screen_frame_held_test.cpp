// The held frame: the step runs in the phase the input was read in, and a step can run the frame again.
#include <gtest/gtest.h>

#include <string>

#include "Classes/component/c_gx.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/screen_kit.h"
#include "engine/base/mode_manager.h"

namespace {

enum { PLAY = 0, HIDDEN = 1, DIALOG = 2, CALL = 3, END = 4 };

std::string g_log;
int g_poll_to = -1;          // the phase a poll moves to (a dialog answered), -1 none
int g_input_to = -1;         // the phase the input moves to (the player hides the window), -1 none
int g_play_result = SCREEN_FRAME_GO_ON;

int poll(SCREEN*, float)
{
    g_log += "p";
    if (g_poll_to >= 0) screen_set_phase(g_poll_to), g_poll_to = -1;
    return SCREEN_FRAME_GO_ON;
}
int read_input(SCREEN*)
{
    g_log += "i";
    if (g_input_to >= 0) screen_set_phase(g_input_to), g_input_to = -1;
    return 7;
}
int advance_play(SCREEN*, float)
{
    g_log += "A";
    return g_play_result;
}
int advance_hidden(SCREEN*, float)
{
    g_log += "H";
    return SCREEN_FRAME_GO_ON;
}
// The end of a fade: a call that runs at once.
int advance_end(SCREEN*, float)
{
    g_log += "E";
    screen_set_phase(CALL);
    return SCREEN_FRAME_AGAIN;
}
void draw(SCREEN* s, float, int phase) { g_log += "d" + std::to_string(phase) + ":" + std::to_string(s->hovered); }

constexpr SCREEN_PHASE PHASES[] = {
    {PLAY, poll, advance_play, 0},  {HIDDEN, poll, advance_hidden, 0}, {DIALOG, poll, nullptr, 1},
    {CALL, poll, advance_play, 0},  {END, poll, advance_end, 1},
};
SCREEN g_screen;

struct HeldFrame : testing::Test {
    CMODE_MANAGER* modes = nullptr;
    void SetUp() override
    {
        gx_reset_pointers();
        ASSERT_EQ(gx_init(nullptr, 0, 160, 90, 32, 1.0f, 1.0f, nullptr, 4), 0);
        modes = mode_manager_init(4);
        screen_links()->modes = modes;
        mode_register(modes, 1, [] {}, [] { screen_frame_held(&g_screen); }, [] {});
        mode_change_now(modes, 1);
        g_screen = SCREEN{.phases = PHASES, .phase_count = 5, .read_input = read_input, .draw = draw, .hovered = -1};
        g_log.clear();
        g_poll_to = g_input_to = -1;
        g_play_result = SCREEN_FRAME_GO_ON;
    }
    void TearDown() override
    {
        mode_manager_term(modes);
        mode_manager_delete(modes);
        gx_shutdown();
    }
    std::string frame(int phase)
    {
        screen_set_phase(phase);
        g_log.clear();
        screen_frame_held(&g_screen);
        return g_log;
    }
};

TEST_F(HeldFrame, StepKeepsThePhaseOfTheInputAndTheDrawShowsTheNewOne)
{
    EXPECT_EQ(frame(PLAY), "piAd0:7");
    g_input_to = HIDDEN;  // the input hides the window: this frame's step is still the play step
    EXPECT_EQ(frame(PLAY), "piAd1:7");
    g_poll_to = PLAY;  // the dialog was answered in the poll: input and step of the phase it went back to
    EXPECT_EQ(frame(DIALOG), "piAd0:7");
    EXPECT_EQ(frame(DIALOG), "pd2:-1");  // a phase that reads no input hovers nothing
}

TEST_F(HeldFrame, AStepEndsTheFrameOrRunsItAgain)
{
    g_play_result = SCREEN_FRAME_DONE;
    EXPECT_EQ(frame(PLAY), "piA");  // nothing drawn
    g_play_result = SCREEN_FRAME_GO_ON;
    EXPECT_EQ(frame(END), "pEpiAd3:7");  // the call's phase runs in the same frame, drawn once
}

}  // namespace
