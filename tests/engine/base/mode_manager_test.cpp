/*
 * Drives the mode manager frame by frame and checks the order in which it runs the init, main and
 * exit callbacks. The callbacks append their names to a global trace, which the tests take and
 * compare. A test makes a mode act from inside its main by putting a one-shot function in
 * g_on_main. The fixture registers modes 0 to 4 among 32 slots and enters mode 0, and at the end
 * it terminates the manager before deleting it.
 */
#include "engine/base/mode_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_trace;
std::function<void()> g_on_main[8];
// The callbacks take no arguments, so they reach the manager through this copy of the fixture's
// pointer.
CMODE_MANAGER* g_m = nullptr;

template <int N>
void init_fn() { g_trace.push_back("init" + std::to_string(N)); }
template <int N>
void main_fn()
{
    g_trace.push_back("main" + std::to_string(N));
    if (auto f = g_on_main[N]) {
        // Cleared before the call, so that the function can't fire again if this mode's main runs
        // once more.
        g_on_main[N] = nullptr;  // one-shot
        f();
    }
}
std::vector<int> g_exit_phases;  // the phase each exit callback found
template <int N>
void exit_fn()
{
    g_trace.push_back("exit" + std::to_string(N));
    g_exit_phases.push_back(mode_get_phase(g_m));
}

template <int N>
void reg(CMODE_MANAGER* m) { mode_register(m, N, init_fn<N>, main_fn<N>, exit_fn<N>); }

using Trace = std::vector<std::string>;

class ModeManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_trace.clear();
        for (auto& f : g_on_main) f = nullptr;
        m = g_m = mode_manager_init(32);
        reg<0>(m);
        reg<1>(m);
        reg<2>(m);
        reg<3>(m);
        reg<4>(m);
        // This already writes "init0" to the trace, so tests that compare later steps call take()
        // first.
        mode_change_now(m, 0);
    }
    void TearDown() override
    {
        if (m) {
            mode_manager_term(m);
            mode_manager_delete(m);
        }
    }
    Trace take()
    {
        Trace t = g_trace;
        g_trace.clear();
        return t;
    }
    CMODE_MANAGER* m = nullptr;
};

}  // namespace

// There is no mode to leave, so no exit runs and the previous mode is -1. The first main waits for
// mode_manager_run.
TEST_F(ModeManager, ImmediateChangeAtStartRunsOnlyInit)
{
    EXPECT_EQ(take(), (Trace{"init0"}));
    EXPECT_EQ(mode_manager_current(m), 0);
    EXPECT_EQ(mode_manager_previous(m), -1);
    EXPECT_EQ(mode_manager_run(m), 0);
    EXPECT_EQ(take(), (Trace{"main0"}));
}

// A run goes on until no request is pending. In the second part one call passes through modes 1, 2
// and 3, and the previous mode ends as 2, the last one left.
TEST_F(ModeManager, RequestSwitchesAtTheEndOfTheSameFrame)
{
    take();
    g_on_main[0] = [] { mode_request(g_m, 1, 0); };
    EXPECT_EQ(mode_manager_run(m), 0);
    EXPECT_EQ(take(), (Trace{"main0", "exit0", "init1", "main1"}));
    EXPECT_EQ(mode_manager_current(m), 1);
    EXPECT_EQ(mode_manager_previous(m), 0);
    EXPECT_EQ(mode_manager_requested(m), -1);

    // A main that requests again switches again in the same frame.
    g_on_main[1] = [] { mode_request(g_m, 2, 0); };
    g_on_main[2] = [] { mode_request(g_m, 3, 0); };
    mode_manager_run(m);
    EXPECT_EQ(take(), (Trace{"main1", "exit1", "init2", "main2", "exit2", "init3", "main3"}));
    EXPECT_EQ(mode_manager_previous(m), 2);
}

// The change from 1 to 2 carries the flag, so the previous mode stays 0 instead of becoming 1. The
// change from 2 to 3 records 2 again.
TEST_F(ModeManager, KeepPreviousFlagIsConsumedByOneChange)
{
    g_on_main[0] = [] { mode_request(g_m, 1, 0); };
    mode_manager_run(m);
    g_on_main[1] = [] { mode_request(g_m, 2, 1); };
    mode_manager_run(m);
    EXPECT_EQ(mode_manager_previous(m), 0);
    g_on_main[2] = [] { mode_request(g_m, 3, 0); };
    mode_manager_run(m);
    EXPECT_EQ(mode_manager_previous(m), 2);
    mode_manager_set_previous(m, 4);
    EXPECT_EQ(mode_manager_previous(m), 4);
}

TEST_F(ModeManager, CallAndReturnKeepTheCallingMode)
{
    g_on_main[0] = [] { mode_set_phase(g_m, 7); };
    mode_manager_run(m);
    take();

    EXPECT_EQ(mode_call(m, 1), 0);
    // No exit0: the caller is stacked, not left, which is why its return below shows no init0
    // either.
    EXPECT_EQ(take(), (Trace{"init1"}));
    EXPECT_EQ(mode_manager_caller(m), 0);
    EXPECT_EQ(mode_manager_current(m), 1);
    EXPECT_EQ(mode_manager_previous(m), -1);
    EXPECT_EQ(mode_manager_prev_phase(m), -1);
    // Phases belong to their modes: this 3 is mode 1's and leaves mode 0's 7 in place.
    mode_set_phase(m, 3);

    // Returning from a main callback gives the calling mode its main in the same frame.
    g_on_main[1] = [] { mode_return(g_m); };
    mode_manager_run(m);
    EXPECT_EQ(take(), (Trace{"main1", "exit1", "main0"}));
    EXPECT_EQ(mode_manager_current(m), 0);
    EXPECT_EQ(mode_manager_caller(m), -1);
    EXPECT_EQ(mode_get_phase(m), 7);

    // A return with nothing stacked does nothing.
    mode_return(m);
    EXPECT_EQ(take(), Trace{});
    EXPECT_EQ(mode_manager_current(m), 0);
}

// Unlike a request, an immediate change doesn't run the exit of the old mode: the trace has no
// exit0.
TEST_F(ModeManager, ImmediateChangeFromMainRunsTheNewMainInTheSameFrame)
{
    take();
    g_on_main[0] = [] { mode_change_now(g_m, 2); };
    mode_manager_run(m);
    EXPECT_EQ(take(), (Trace{"main0", "init2", "main2"}));
    EXPECT_EQ(mode_manager_previous(m), 0);
}

// Setting a phase returns the one it replaces. A change of mode resets the previous phase to -1,
// while mode 0 still has its 6 on re-entry.
TEST_F(ModeManager, PhasesSurviveChangesAndRecordThePreviousPhase)
{
    EXPECT_EQ(mode_set_phase(m, 5), 0);
    EXPECT_EQ(mode_set_phase(m, 6), 5);
    EXPECT_EQ(mode_manager_prev_phase(m), 5);
    g_on_main[0] = [] { mode_request(g_m, 1, 0); };
    mode_manager_run(m);
    EXPECT_EQ(mode_manager_prev_phase(m), -1);
    EXPECT_EQ(mode_get_phase(m), 0);
    g_on_main[1] = [] { mode_request(g_m, 0, 0); };
    mode_manager_run(m);
    EXPECT_EQ(mode_get_phase(m), 6);
}

// The pending change is still carried out, and run returns 1 to report the quit.
TEST_F(ModeManager, QuitIsReportedEvenWithAModeRequestInTheSameFrame)
{
    g_on_main[0] = [] {
        mode_manager_quit(g_m, 3);
        mode_request(g_m, 1, 0);
    };
    EXPECT_EQ(mode_manager_run(m), 1);
    EXPECT_EQ(mode_manager_current(m), 1);
    EXPECT_EQ(mode_manager_quit_code(m), 3);
    EXPECT_EQ(mode_manager_running(m), 0);
    // The next frame starts with the flag clear; the running flag stays cleared.
    EXPECT_EQ(mode_manager_run(m), 0);
    EXPECT_EQ(mode_manager_running(m), 0);
}

// The stack unwinds from the top, and each exit finds its own mode's phase: 12, 11, then 10.
TEST_F(ModeManager, ShutDownExitsEveryStackedModeWhileItsPhaseIsKnown)
{
    mode_set_phase(m, 10);
    mode_call(m, 1);
    mode_set_phase(m, 11);
    mode_call(m, 2);
    mode_set_phase(m, 12);
    take();
    g_exit_phases.clear();
    mode_manager_term(m);
    EXPECT_EQ(take(), (Trace{"exit2", "exit1", "exit0"}));
    // An exit that must wait for its screen's job tells that from its phase.
    EXPECT_EQ(g_exit_phases, (std::vector<int>{12, 11, 10}));
    EXPECT_EQ(mode_get_phase(m), -1);
    mode_manager_delete(m);
    // Tells TearDown that the manager is already gone.
    m = nullptr;
}

TEST_F(ModeManager, EventsAndOutOfContractCallsAreHarmless)
{
    EXPECT_EQ(mode_manager_event(m, 5), 0);
    mode_register_event(m, 0, [](int a) { return a * 2; });
    EXPECT_EQ(mode_manager_event(m, 21), 42);

    take();
    // The calls cycle through modes 1 to 4 until the stack is full. Ending on mode 4, as checked
    // below, needs MODE_CALL_STACK to be a multiple of 4.
    for (int i = 0; i < MODE_CALL_STACK; ++i) EXPECT_EQ(mode_call(m, 1 + i % 4), 0);
    EXPECT_EQ(mode_call(m, 1), 1);
    EXPECT_EQ(mode_call(m, 99), 1);
    mode_request(m, -3, 0);
    // Slots run from 0 to 31, so 32 is the first one refused.
    mode_request(m, 32, 0);
    EXPECT_EQ(mode_manager_requested(m), -1);
    mode_change_now(m, 40);
    EXPECT_EQ(mode_manager_current(m), 4);

    // A registered slot without callbacks does not crash a switch.
    g_on_main[4] = [] { mode_request(g_m, 9, 0); };
    mode_manager_run(m);
    EXPECT_EQ(mode_manager_current(m), 9);
    mode_manager_run(m);
}

// Uses its own manager because the fixture would already have entered mode 0. With no current
// mode, setting a phase has no effect and returns -1.
TEST(ModeManagerFresh, PhaseOperationsWithoutACurrentMode)
{
    CMODE_MANAGER* m = mode_manager_init(4);
    EXPECT_EQ(mode_get_phase(m), -1);
    EXPECT_EQ(mode_set_phase(m, 3), -1);
    EXPECT_EQ(mode_manager_run(m), 0);
    mode_manager_term(m);
    mode_manager_delete(m);
}
