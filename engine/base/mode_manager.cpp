/*
 * Runs the callbacks of one current mode, with a short stack of modes that have called another
 * over themselves. A request only notes the next mode and leaves exit and init to
 * mode_manager_run, while mode_change_now, mode_call and mode_return switch inside the running
 * callback. The slot count bounds each access to the tables.
 */
#include "engine/base/mode_manager.h"

namespace {

bool valid(const CMODE_MANAGER* m, int mode) { return mode >= 0 && mode < m->slots; }

void call(const std::vector<ModeFn>& table, const CMODE_MANAGER* m, int mode)
{
    if (valid(m, mode) && table[mode]) table[mode]();
}

// Makes `mode` current after a change (request or immediate) and runs its init.
void enter(CMODE_MANAGER* m, int mode)
{
    m->prev_phase = -1;
    // keep_previous serves one switch: going from 2 to 3 with previous 1 leaves 1 when it is set
    // and gives 2 otherwise.
    if (m->keep_previous) m->keep_previous = 0;
    else m->previous = m->current;
    // Set before init runs, so that init works on its own mode's phase.
    m->current = mode;
    call(m->init, m, mode);
}

}  // namespace

CMODE_MANAGER* mode_manager_init(int slots)
{
    auto* m = new CMODE_MANAGER;
    m->slots = slots > 0 ? slots : 0;
    m->init.assign(m->slots, nullptr);
    m->main.assign(m->slots, nullptr);
    m->exit.assign(m->slots, nullptr);
    m->event.assign(m->slots, nullptr);
    m->phase.assign(m->slots, 0);
    return m;
}

void mode_manager_term(CMODE_MANAGER* m)
{
    // The phases stay until every exit has run: an exit reads its own to know whether its screen's job
    // is still running.
    while (m->depth > 0) {
        call(m->exit, m, m->current);
        m->current = m->stack[--m->depth];
        m->caller = -1;
    }
    if (m->current != -1) call(m->exit, m, m->current);
    m->current = -1;
    m->phase.clear();
    m->init.clear();
    m->main.clear();
    m->exit.clear();
    m->event.clear();
    // With no slots valid() fails for every mode, so later calls stop before they index the
    // emptied tables.
    m->slots = 0;
}

void mode_manager_delete(CMODE_MANAGER* m) { delete m; }

void mode_register(CMODE_MANAGER* m, int mode, ModeFn init, ModeFn main, ModeFn exit)
{
    if (!valid(m, mode)) return;
    m->init[mode] = init;
    m->main[mode] = main;
    m->exit[mode] = exit;
}

void mode_register_event(CMODE_MANAGER* m, int mode, ModeEventFn event)
{
    if (valid(m, mode)) m->event[mode] = event;
}

int mode_manager_run(CMODE_MANAGER* m)
{
    // The quit flag is cleared once per frame, not once per switch: a quit request followed by a
    // mode request in the same frame still closes the program.
    m->quit_flag = 0;
    for (;;) {
        const int mode = m->current;
        // Only a request made between here and the check below counts; one made by the exit or
        // init of a requested switch is cleared on the next pass.
        m->requested = -1;
        call(m->main, m, mode);
        // A switch made inside main gives the new mode its main in the same pass, once.
        if (m->current != mode) call(m->main, m, m->current);
        if (m->requested == -1) return m->quit_flag;
        // Copied first, as the exit may overwrite requested.
        const int next = m->requested;
        call(m->exit, m, m->current);
        enter(m, next);
    }
}

void mode_request(CMODE_MANAGER* m, int mode, int keep_previous)
{
    if (!valid(m, mode)) return;
    m->requested = mode;
    m->keep_previous = keep_previous;
}

void mode_change_now(CMODE_MANAGER* m, int mode)
{
    if (valid(m, mode)) enter(m, mode);
}

int mode_call(CMODE_MANAGER* m, int mode)
{
    if (!valid(m, mode) || m->depth >= MODE_CALL_STACK) return 1;
    // The caller stays suspended without its exit, and mode_return resumes it without init; a
    // fifth nested call is refused.
    m->stack[m->depth++] = m->current;
    m->caller = m->current;
    m->current = mode;
    m->prev_phase = -1;
    call(m->init, m, mode);
    return 0;
}

void mode_return(CMODE_MANAGER* m)
{
    if (m->depth <= 0) return;
    call(m->exit, m, m->current);
    m->current = m->stack[--m->depth];
    m->caller = -1;
}

void mode_manager_quit(CMODE_MANAGER* m, int code)
{
    // The next frame clears this flag, while running stays 0.
    m->quit_flag = 1;
    m->quit_code = code;
    m->running = 0;
}

int mode_manager_event(CMODE_MANAGER* m, int arg)
{
    if (!valid(m, m->current) || !m->event[m->current]) return 0;
    return m->event[m->current](arg);
}

int mode_set_phase(CMODE_MANAGER* m, int phase)
{
    // Phases are kept per mode and survive a switch, so a mode entered again finds its last one
    // until it sets another.
    if (!valid(m, m->current) || m->phase.empty()) return -1;
    int old = m->phase[m->current];
    m->prev_phase = old;
    m->phase[m->current] = phase;
    return old;
}

int mode_get_phase(const CMODE_MANAGER* m)
{
    if (!valid(m, m->current) || m->phase.empty()) return -1;
    return m->phase[m->current];
}

int mode_manager_prev_phase(const CMODE_MANAGER* m) { return m->prev_phase; }
int mode_manager_current(const CMODE_MANAGER* m) { return m->current; }
int mode_manager_previous(const CMODE_MANAGER* m) { return m->previous; }
void mode_manager_set_previous(CMODE_MANAGER* m, int mode) { m->previous = mode; }
int mode_manager_requested(const CMODE_MANAGER* m) { return m->requested; }
int mode_manager_caller(const CMODE_MANAGER* m) { return m->caller; }
int mode_manager_quit_code(const CMODE_MANAGER* m) { return m->quit_code; }
int mode_manager_running(const CMODE_MANAGER* m) { return m->running; }
