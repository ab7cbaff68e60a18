/*
 * Collects live SDL events or a timed text script into one shared device state, which the read
 * functions report by polling. SDL events go through live_watch into a locked queue; script lines
 * go through parse_line into a queue sorted by due time. input_update drains the active queue and
 * changes a button at most once per call, so a quick press is still seen by a caller that reads
 * after each update. Live pads and joysticks bypass the queue and are queried at read time. Device
 * reads fail until input_open has run; the cursor functions work independently of that state.
 */
#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/window.h"

namespace platform {

namespace {

// The kind decides what a to d mean. EV_MOVE is the script's absolute move, whose relative motion
// is computed from the old position; EV_MOTION is the live form and carries position in a, b and
// relative motion in c, d.
enum EV_KIND { EV_KEY, EV_BUTTON, EV_MOVE, EV_MOTION, EV_WHEEL, EV_PAD_BUTTON, EV_PAD_STICK, EV_PAD_CONNECT, EV_JOY_BUTTON,
               EV_JOY_AXIS, EV_FOCUS, EV_LEAVE, EV_QUIT, EV_CHAR };

// Live events leave time at 0, because input_update applies them on arrival order alone; only
// drain looks at the due time.
struct EVENT {
    uint32_t time;  // due time (clock_ms)
    int kind;
    int a, b, c, d;
};

// A joystick that exists only through script lines. Buttons hold 0x80 when down and 0 when up; the
// dead zone is applied on reading, not here.
struct VIRTUAL_JOYSTICK {
    int32_t x = 0, y = 0;  // raw -1000..1000
    uint8_t buttons[32] = {};
};

// One instance serves the whole module. live_lock guards only the live queue; the other fields are
// used without it, so code running in the event watch should touch no more of them than it does
// now.
struct STATE {
    bool open = false;
    WINDOW* window = nullptr;
    bool scripted = false;
    bool live_devices = false;  // joystick and controller subsystem started
    std::deque<EVENT> queue;    // scripted events, in time order
    std::mutex live_lock;       // the live events arrive through an event watch
    std::deque<EVENT> live;
    // Applied device state.
    uint8_t keys[256] = {};
    uint8_t mouse_buttons[8] = {};
    // Motion adds up across updates until input_mouse_read reports it and sets it back to zero.
    int32_t mouse_dx = 0, mouse_dy = 0, mouse_dz = 0;
    int pointer_x = 0, pointer_y = 0;
    bool pointer_inside = true;
    bool focus = true;
    // With a script this is the state built by apply; with live devices it is the last reading,
    // kept so that input_pad_read can tell whether to advance the packet number.
    PAD_READ pads[INPUT_PADS] = {};
    bool pad_connected[INPUT_PADS] = {};
    std::vector<VIRTUAL_JOYSTICK> joysticks;
    // Live controllers.
    SDL_GameController* controllers[INPUT_PADS] = {};
    std::vector<SDL_Joystick*> sticks;
    // -1 can't equal a real device count, so the next rescan is certain to open the devices.
    int joystick_count_seen = -1;
};

STATE& st()
{
    // Built on first use, so callers don't depend on the initialisation order of globals.
    static STATE s;
    return s;
}

// Identity of the button an event changes (-1 for motion and other non-button events).
int button_id(const EVENT& e)
{
    // Each device class gets its own number range so that ids can't collide: key 28 is 28, mouse
    // button 1 is 257, button 12 of pad 1 is 512 + 16 + 12 = 540, and button 3 of joystick 0 is
    // 1027.
    switch (e.kind) {
    case EV_KEY: return e.a;
    case EV_BUTTON: return 256 + e.a;
    case EV_PAD_BUTTON: return 512 + e.a * 16 + e.b;
    case EV_JOY_BUTTON: return 1024 + e.a * 32 + e.b;
    default: return -1;
    }
}

void set_pointer(int x, int y, bool count_motion)
{
    STATE& s = st();
    // Scripted moves derive relative motion from the previous position, so this must run before
    // pointer_x and pointer_y are overwritten. Moving from 100 to 130 adds 30 to mouse_dx.
    if (count_motion) {
        s.mouse_dx += x - s.pointer_x;
        s.mouse_dy += y - s.pointer_y;
    }
    s.pointer_x = x;
    s.pointer_y = y;
    if (s.window) {
        int w = 0, h = 0;
        window_get_client_size(s.window, &w, &h);
        s.pointer_inside = x >= 0 && y >= 0 && x <= w && y <= h;
    } else {
        s.pointer_inside = true;
    }
}

void apply(const EVENT& e)
{
    STATE& s = st();
    switch (e.kind) {
    case EV_KEY:
        // Pressed is stored as 0x80, the high bit that DirectInput style readers test. Indexes
        // outside the array are ignored.
        if (e.a >= 0 && e.a < 256) s.keys[e.a] = e.b ? 0x80 : 0;
        break;
    case EV_BUTTON:
        if (e.a >= 0 && e.a < 8) s.mouse_buttons[e.a] = e.b ? 0x80 : 0;
        break;
    case EV_MOVE: set_pointer(e.a, e.b, true); break;
    case EV_MOTION:  // live motion: the position and the relative amounts as the device gave them
        s.mouse_dx += e.c;
        s.mouse_dy += e.d;
        set_pointer(e.a, e.b, false);
        break;
    case EV_WHEEL: s.mouse_dz += e.a; break;
    case EV_PAD_BUTTON:
        if (e.a >= 0 && e.a < INPUT_PADS && e.b >= 0 && e.b < 16) {
            // A button or stick event connects the pad by itself, so a script needs no separate
            // "connect" line first.
            s.pad_connected[e.a] = true;
            uint16_t bit = uint16_t(1u << e.b);
            s.pads[e.a].buttons = e.c ? uint16_t(s.pads[e.a].buttons | bit) : uint16_t(s.pads[e.a].buttons & ~bit);
            ++s.pads[e.a].packet;
        }
        break;
    case EV_PAD_STICK:
        if (e.a >= 0 && e.a < INPUT_PADS) {
            s.pad_connected[e.a] = true;
            PAD_READ& p = s.pads[e.a];
            // The script parser lets values up to 100 million through, so they are limited here
            // before narrowing; 40000 becomes 32767 instead of wrapping to a negative number.
            int16_t x = (int16_t)std::clamp(e.c, -32768, 32767), y = (int16_t)std::clamp(e.d, -32768, 32767);
            if (e.b == 0) {
                p.lx = x;
                p.ly = y;
            } else {
                p.rx = x;
                p.ry = y;
            }
            ++p.packet;
        }
        break;
    case EV_PAD_CONNECT:
        if (e.a >= 0 && e.a < INPUT_PADS) {
            s.pad_connected[e.a] = e.b != 0;
            // Disconnecting also clears held buttons, sticks and the packet number, so a later
            // connect starts from a neutral pad.
            if (!e.b) s.pads[e.a] = PAD_READ{};
        }
        break;
    case EV_JOY_BUTTON:
        // The vector is sized when a script is loaded and is empty otherwise, so the index has to
        // be checked against its current size.
        if (e.a >= 0 && e.a < (int)s.joysticks.size() && e.b >= 0 && e.b < 32)
            s.joysticks[e.a].buttons[e.b] = e.c ? 0x80 : 0;
        break;
    case EV_JOY_AXIS:
        if (e.a >= 0 && e.a < (int)s.joysticks.size()) {
            int v = std::clamp(e.c, -1000, 1000);
            if (e.b == 0) s.joysticks[e.a].x = v;
            else s.joysticks[e.a].y = v;
        }
        break;
    case EV_FOCUS: s.focus = e.a != 0; break;
    case EV_LEAVE: s.pointer_inside = false; break;
    case EV_QUIT:  // the close box
        // Only posts the message; whether the window really closes is left to whoever handles
        // WM_CLOSE.
        if (s.window) msg_post(s.window, WM_CLOSE, 0, 0);
        break;
    case EV_CHAR:  // a typed character (one UTF-16 unit), as the window's text events give it
        if (s.window) msg_post(s.window, WM_CHAR, (uintptr_t)e.a, 1);
        break;
    default: break;
    }
}

// A scripted key press also types its control character, as a real key press does through the window.
void type_control_char(const EVENT& e)
{
    STATE& s = st();
    // Only presses type a character, and without a window there is no one to post it to.
    if (e.kind != EV_KEY || !e.b || !s.window) return;
    int c = 0;
    switch (e.a) {
    case 0x0E: c = 8; break;   // Backspace
    case 0x0F: c = 9; break;   // Tab
    case 0x1C:                 // Enter
    case 0x9C: c = 13; break;  // numeric pad Enter
    case 0x01: c = 27; break;  // Escape
    default: return;
    }
    msg_post(s.window, WM_CHAR, (uintptr_t)c, 1);
}

// Applies the due events of a queue, at most one change per button.
void drain(std::deque<EVENT>& q, uint32_t now, std::set<int>& touched)
{
    // Relies on the queue being in time order: the first event that isn't due ends the loop, since
    // those behind it can't be due either.
    while (!q.empty()) {
        const EVENT& e = q.front();
        // The signed difference keeps working when the millisecond counter wraps: with now = 5 and
        // a due time of 0xFFFFFFFB the subtraction gives 10, so the event is due.
        if ((int32_t)(now - e.time) < 0) break;
        int id = button_id(e);
        if (id >= 0) {
            // A second change of the same button stays queued, along with everything behind it.
            // With "down" and "up" both due, this update shows the press and the next one the
            // release.
            if (touched.count(id)) break;
            touched.insert(id);
        }
        // e refers to the queue's front element, so both calls must finish before pop_front
        // destroys it.
        apply(e);
        type_control_char(e);
        q.pop_front();
    }
}

// Event watch callback, which SDL may run on whichever thread adds the event. It therefore only
// translates and queues, leaving the device state to input_update. SDL ignores the return value of
// a watch.
int live_watch(void*, SDL_Event* e)
{
    STATE& s = st();
    if (s.scripted) return 0;
    EVENT ev{0, -1, 0, 0, 0, 0};
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Auto-repeat carries no state change; queued repeats would also count as extra changes of
        // the key and hold back later events.
        if (e->key.repeat) return 0;
        ev.kind = EV_KEY;
        ev.a = input_key_from_scancode(e->key.keysym.scancode);
        ev.b = e->type == SDL_KEYDOWN;
        // Key code 0 means the scancode has no mapping, so the event is dropped.
        if (!ev.a) return 0;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        ev.kind = EV_BUTTON;
        switch (e->button.button) {
        case SDL_BUTTON_LEFT: ev.a = 0; break;
        case SDL_BUTTON_RIGHT: ev.a = 1; break;
        case SDL_BUTTON_MIDDLE: ev.a = 2; break;
        case SDL_BUTTON_X1: ev.a = 3; break;
        case SDL_BUTTON_X2: ev.a = 4; break;
        default: return 0;
        }
        ev.b = e->type == SDL_MOUSEBUTTONDOWN;
        break;
    }
    case SDL_MOUSEMOTION: ev = {0, EV_MOTION, e->motion.x, e->motion.y, e->motion.xrel, e->motion.yrel}; break;
    case SDL_MOUSEWHEEL: {
        // A wheel step counts 120 units, as on Windows. A flipped wheel reports the opposite sign,
        // which is undone: y = 1 when flipped gives -120.
        int d = e->wheel.y * 120;
        if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) d = -d;
        ev.kind = EV_WHEEL;
        ev.a = d;
        break;
    }
    case SDL_WINDOWEVENT:
        if (e->window.event == SDL_WINDOWEVENT_LEAVE) ev.kind = EV_LEAVE;
        else if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) { ev.kind = EV_FOCUS; ev.a = 0; }
        else if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) { ev.kind = EV_FOCUS; ev.a = 1; }
        else return 0;
        break;
    default: return 0;
    }
    std::lock_guard<std::mutex> g(s.live_lock);
    s.live.push_back(ev);
    return 0;
}

void close_controllers()
{
    STATE& s = st();
    // Handles must be closed before the controller subsystem quits, and pointers are cleared so
    // that reads and a second call find nothing to use.
    for (auto& c : s.controllers) {
        if (c) SDL_GameControllerClose(c);
        c = nullptr;
    }
    for (SDL_Joystick* j : s.sticks)
        if (j) SDL_JoystickClose(j);
    s.sticks.clear();
}

// Opens every joystick and the first four game controllers again when the attached set changed.
void rescan_controllers()
{
    STATE& s = st();
    if (!s.live_devices) return;
    // Refreshes SDL's view of the devices first, so that the count and the attached checks below
    // are current.
    SDL_GameControllerUpdate();
    int n = SDL_NumJoysticks();
    bool lost = false;
    for (auto* c : s.controllers)
        if (c && !SDL_GameControllerGetAttached(c)) lost = true;
    // The count alone would miss a controller swapped for another between two updates, hence the
    // extra check for lost ones. In the usual case nothing changed and the open handles are kept.
    if (n == s.joystick_count_seen && !lost) return;
    close_controllers();
    s.joystick_count_seen = n;
    int pad = 0;
    for (int i = 0; i < n; ++i) {
        // A failed open is stored as null so that positions in sticks still match SDL's device
        // indexes; the users of the vector check for null.
        s.sticks.push_back(SDL_JoystickOpen(i));
        // A game controller is opened twice, as a plain joystick and as a pad, so both kinds of
        // read can report it. Pads are numbered by order among the controllers, not by device
        // index.
        if (pad < INPUT_PADS && SDL_IsGameController(i)) s.controllers[pad++] = SDL_GameControllerOpen(i);
    }
}

// DirectInput-like dead zone: the inner half of the range reads 0, the rest is spread over the full range.
int32_t dead_zone(int32_t v)
{
    v = std::clamp(v, -1000, 1000);
    int a = v < 0 ? -v : v;
    if (a < 500) return 0;
    // Rescales 500..1000 to 0..1000: 750 gives 250 * 1000 / 500 = 500, and 1000 stays 1000.
    // Exactly 500 would give 0, so it is raised to 1 and the edge of the zone already counts as
    // deflected.
    int r = (a - 500) * 1000 / 500;
    if (r == 0) r = 1;
    return v < 0 ? -r : r;
}

// ---- script parsing ----

bool parse_int(const char* t, int* out)
{
    if (!t || !*t) return false;
    char* end = nullptr;
    long v = std::strtol(t, &end, 10);
    // The whole word must be a number, so "12ms" fails. strtol saturates on overflow, which the
    // range check then rejects, and the limit guarantees that the value fits an int.
    if (*end || v < -100000000L || v > 100000000L) return false;
    *out = (int)v;
    return true;
}

bool parse_updown(const char* t, int* out)
{
    // Accepting null lets callers pass a missing word straight in and get a parse failure.
    if (!t) return false;
    if (strcasecmp(t, "down") == 0) *out = 1;
    else if (strcasecmp(t, "up") == 0) *out = 0;
    else return false;
    return true;
}

int pad_button_bit(const char* t)
{
    // The position in the table is the bit number in the pad's button mask: "a" is at 12 and so
    // becomes 0x1000. The two null entries keep the later names at their bits.
    static const char* const names[16] = {"up", "down", "left", "right", "start", "back", "lthumb", "rthumb",
                                          "lshoulder", "rshoulder", nullptr, nullptr, "a", "b", "x", "y"};
    for (int i = 0; i < 16; ++i)
        if (names[i] && strcasecmp(names[i], t) == 0) return i;
    return -1;
}

int mouse_button(const char* t)
{
    static const char* const names[5] = {"left", "right", "middle", "x1", "x2"};
    for (int i = 0; i < 5; ++i)
        if (strcasecmp(names[i], t) == 0) return i;
    int v;
    // A plain number reaches all eight slots of the button array, including the three that have no
    // name.
    if (parse_int(t, &v) && v >= 0 && v < 8) return v;
    return -1;
}

// Parses one line into its events (time relative to the script start): one, or one a character for a
// "text" line. true on success.
bool parse_line(char* line, uint32_t* clock, std::vector<EVENT>* out, bool* empty)
{
    // Everything from the first # is a comment, even within a "text" line.
    char* hash = std::strchr(line, '#');
    if (hash) *hash = 0;
    std::vector<char*> w;
    // strtok cuts the words in place, so the pointers in w are valid only as long as the caller's
    // line buffer.
    for (char* t = std::strtok(line, " \t\r\n"); t; t = std::strtok(nullptr, " \t\r\n")) w.push_back(t);
    *empty = w.empty();
    if (w.empty()) return true;
    if (w.size() < 2) return false;
    // Yields null past the last word, which the parse helpers treat as failure; direct string
    // comparisons need their own check first.
    auto arg = [&](size_t i) -> const char* { return i < w.size() ? w[i] : nullptr; };
    int t;
    // "+50" counts from the previous line's time and a bare number from the script start: after a
    // line at 100, "+50" means 150. The clock is the caller's, so it carries over to the next
    // line.
    if (w[0][0] == '+') {
        if (!parse_int(w[0] + 1, &t) || t < 0) return false;
        *clock += (uint32_t)t;
    } else {
        if (!parse_int(w[0], &t) || t < 0) return false;
        *clock = (uint32_t)t;
    }
    EVENT one{*clock, -1, 0, 0, 0, 0};
    EVENT* ev = &one;
    const char* kind = w[1];
    if (strcasecmp(kind, "text") == 0) {
        // The rest of the line, its words joined by single spaces, typed at once.
        if (!arg(2)) return false;
        std::string typed = arg(2);
        for (size_t i = 3; i < w.size(); ++i) typed += std::string(" ") + w[i];
        // One event per UTF-16 unit, so a character outside the basic plane makes two. They all
        // share one time and have no button id, so a single update can deliver the whole text.
        for (char16_t u : utf8_to_utf16(typed.c_str())) out->push_back(EVENT{*clock, EV_CHAR, (int)u, 0, 0, 0});
        return true;
    }
    size_t need = 0;
    if (strcasecmp(kind, "key") == 0) {
        int k = input_key_from_name(arg(2) ? arg(2) : "");
        // Names are tried first, and a number from 1 to 255 is the fallback. A missing word looks
        // up an empty name, and parse_int then refuses the null if that finds no key.
        if (k < 0 && !(parse_int(arg(2), &k) && k >= 1 && k <= 255)) return false;
        ev->kind = EV_KEY;
        ev->a = k;
        if (!parse_updown(arg(3), &ev->b)) return false;
        need = 4;
    } else if (strcasecmp(kind, "button") == 0) {
        ev->kind = EV_BUTTON;
        ev->a = arg(2) ? mouse_button(arg(2)) : -1;
        if (ev->a < 0 || !parse_updown(arg(3), &ev->b)) return false;
        need = 4;
    } else if (strcasecmp(kind, "move") == 0) {
        ev->kind = EV_MOVE;
        if (!parse_int(arg(2), &ev->a) || !parse_int(arg(3), &ev->b)) return false;
        need = 4;
    } else if (strcasecmp(kind, "wheel") == 0) {
        ev->kind = EV_WHEEL;
        int n;
        // The bound keeps the scaled total within 120000 either way.
        if (!parse_int(arg(2), &n) || n < -1000 || n > 1000) return false;
        ev->a = n * 120;
        need = 3;
    } else if (strcasecmp(kind, "pad") == 0) {
        if (!parse_int(arg(2), &ev->a) || ev->a < 0 || ev->a >= INPUT_PADS || !arg(3)) return false;
        if (strcasecmp(arg(3), "connect") == 0 || strcasecmp(arg(3), "disconnect") == 0) {
            ev->kind = EV_PAD_CONNECT;
            ev->b = strcasecmp(arg(3), "connect") == 0;
            need = 4;
        } else {
            ev->kind = EV_PAD_BUTTON;
            ev->b = pad_button_bit(arg(3));
            if (ev->b < 0 || !parse_updown(arg(4), &ev->c)) return false;
            need = 5;
        }
    } else if (strcasecmp(kind, "stick") == 0) {
        ev->kind = EV_PAD_STICK;
        if (!parse_int(arg(2), &ev->a) || ev->a < 0 || ev->a >= INPUT_PADS || !arg(3)) return false;
        if (strcasecmp(arg(3), "left") == 0) ev->b = 0;
        else if (strcasecmp(arg(3), "right") == 0) ev->b = 1;
        else return false;
        if (!parse_int(arg(4), &ev->c) || !parse_int(arg(5), &ev->d)) return false;
        need = 6;
    } else if (strcasecmp(kind, "joy") == 0) {
        // The highest index used decides how many virtual joysticks are created, so this bound
        // caps them at 16.
        if (!parse_int(arg(2), &ev->a) || ev->a < 0 || ev->a >= 16 || !arg(3)) return false;
        if (strcasecmp(arg(3), "button") == 0) {
            ev->kind = EV_JOY_BUTTON;
            if (!parse_int(arg(4), &ev->b) || ev->b < 0 || ev->b >= 32 || !parse_updown(arg(5), &ev->c))
                return false;
        } else if (strcasecmp(arg(3), "axis") == 0) {
            ev->kind = EV_JOY_AXIS;
            if (!arg(4)) return false;
            if (strcasecmp(arg(4), "x") == 0) ev->b = 0;
            else if (strcasecmp(arg(4), "y") == 0) ev->b = 1;
            else return false;
            // No range check is needed, since apply limits axis values to -1000..1000.
            if (!parse_int(arg(5), &ev->c)) return false;
        } else {
            return false;
        }
        need = 6;
    } else if (strcasecmp(kind, "focus") == 0) {
        ev->kind = EV_FOCUS;
        if (!arg(2)) return false;
        if (strcasecmp(arg(2), "on") == 0) ev->a = 1;
        else if (strcasecmp(arg(2), "off") == 0) ev->a = 0;
        else return false;
        need = 3;
    } else if (strcasecmp(kind, "quit") == 0) {
        ev->kind = EV_QUIT;
        need = 2;
    } else {
        return false;
    }
    // Catches extra words at the end: "100 quit now" has three words where two are needed, so the
    // line is refused.
    if (w.size() != need) return false;
    out->push_back(one);
    return true;
}

void reset_device_state()
{
    // Returns buttons, motion, focus and pads to neutral but keeps the pointer position. It also
    // removes the virtual joysticks, so a script load must size them after this call.
    STATE& s = st();
    std::memset(s.keys, 0, sizeof s.keys);
    std::memset(s.mouse_buttons, 0, sizeof s.mouse_buttons);
    s.mouse_dx = s.mouse_dy = s.mouse_dz = 0;
    s.pointer_inside = true;
    s.focus = true;
    for (int i = 0; i < INPUT_PADS; ++i) {
        s.pads[i] = PAD_READ{};
        s.pad_connected[i] = false;
    }
    s.joysticks.clear();
}

}  // namespace

int input_open(WINDOW* window)
{
    STATE& s = st();
    // Reopening closes first, so the event watch isn't registered twice and old device handles are
    // released.
    if (s.open) input_close();
    s.window = window;
    s.open = true;
    // A script loaded before opening has already set up its own state and joysticks, which a reset
    // would wipe.
    if (!s.scripted) reset_device_state();
    const char* path = std::getenv("ZEM_INPUT_SCRIPT");
    // A script that is already active takes precedence over the environment variable.
    if (path && *path && !s.scripted) {
        int r = input_script_load(path);
        if (r != 0) {
            std::fprintf(stderr, "ZEM_INPUT_SCRIPT: %s: %s %d\n", path, r < 0 ? "cannot read" : "bad line", r);
            return 1;
        }
    }
    SDL_AddEventWatch(live_watch, nullptr);
    if (!s.scripted && SDL_WasInit(SDL_INIT_VIDEO)) {
        // The result is remembered so that input_close quits the subsystem only if it was started
        // here.
        s.live_devices = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        s.joystick_count_seen = -1;
        rescan_controllers();
    }
    return 0;
}

void input_close()
{
    STATE& s = st();
    if (!s.open) return;
    // The watch goes first so that it stops adding events while the rest is torn down. A loaded
    // script and its queue survive closing and continue after the next input_open.
    SDL_DelEventWatch(live_watch, nullptr);
    close_controllers();
    if (s.live_devices) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s.live_devices = false;
    {
        std::lock_guard<std::mutex> g(s.live_lock);
        s.live.clear();
    }
    s.open = false;
    s.window = nullptr;
}

int input_is_open() { return st().open ? 1 : 0; }

void input_update()
{
    STATE& s = st();
    uint32_t now = clock_ms();
    // Holds the buttons already changed in this call; it starts empty each time, which is what
    // lets held-back changes through on the next update.
    std::set<int> touched;
    if (s.scripted) {
        drain(s.queue, now, touched);
        return;
    }
    std::deque<EVENT> pending;
    {
        std::lock_guard<std::mutex> g(s.live_lock);
        // Swapping empties the shared queue under a brief lock, so the watch can keep adding
        // events while these are applied.
        pending.swap(s.live);
    }
    // Events after the first one held back wait for the next frame, in order.
    std::deque<EVENT> keep;
    while (!pending.empty()) {
        EVENT e = pending.front();
        int id = button_id(e);
        // Once one event is held, all later ones are too, or their order would change. For left
        // down, left up, motion, only the press is applied now; the release and the motion wait.
        if (!keep.empty() || (id >= 0 && touched.count(id))) {
            keep.push_back(e);
        } else {
            if (id >= 0) touched.insert(id);
            apply(e);
        }
        pending.pop_front();
    }
    if (!keep.empty()) {
        std::lock_guard<std::mutex> g(s.live_lock);
        // Goes in reverse while pushing to the front, which restores the original order ahead of
        // events that arrived in the meantime.
        for (auto it = keep.rbegin(); it != keep.rend(); ++it) s.live.push_front(*it);
    }
    rescan_controllers();
}

int input_device_count(int device_class)
{
    STATE& s = st();
    if (!s.open) return 0;
    switch (device_class) {
    case INPUT_CLASS_KEYBOARD:
    case INPUT_CLASS_POINTER: return 1;
    case INPUT_CLASS_GAMECTRL:
        if (s.scripted) return (int)s.joysticks.size();
        return (int)s.sticks.size();
    default: return 0;
    }
}

int input_keyboard_read(uint8_t keys[256])
{
    STATE& s = st();
    // Without focus the read fails and the caller's buffer is left untouched, so the result must
    // be checked before using the keys.
    if (!s.open || !s.focus) return 1;
    std::memcpy(keys, s.keys, 256);
    return 0;
}

int input_mouse_read(MOUSE_READ* out)
{
    STATE& s = st();
    if (!s.open || !s.focus) return 1;
    out->dx = s.mouse_dx;
    out->dy = s.mouse_dy;
    out->dz = s.mouse_dz;
    std::memcpy(out->buttons, s.mouse_buttons, 8);
    // Motion is handed out once: a second read before the next update reports zero. A failed read
    // returns earlier and keeps the totals.
    s.mouse_dx = s.mouse_dy = s.mouse_dz = 0;
    return 0;
}

int input_joystick_read(int index, JOYSTICK_READ* out)
{
    STATE& s = st();
    if (!s.open || !s.focus || index < 0) return 1;
    *out = JOYSTICK_READ{};
    if (s.scripted) {
        if (index >= (int)s.joysticks.size()) return 1;
        const VIRTUAL_JOYSTICK& j = s.joysticks[index];
        out->x = dead_zone(j.x);
        out->y = dead_zone(j.y);
        std::memcpy(out->buttons, j.buttons, 32);
        return 0;
    }
    if (index >= (int)s.sticks.size() || !s.sticks[index] || !SDL_JoystickGetAttached(s.sticks[index])) return 1;
    SDL_Joystick* j = s.sticks[index];
    // Scales SDL's range to -1000..1000 before the dead zone: 32767 becomes 1000, and -32768
    // truncates to -1000.
    auto axis = [&](int a) { return dead_zone((int32_t)SDL_JoystickGetAxis(j, a) * 1000 / 32767); };
    out->x = axis(0);
    out->y = axis(1);
    int n = std::min(SDL_JoystickNumButtons(j), 32);
    for (int b = 0; b < n; ++b) out->buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
    return 0;
}

int input_pad_read(int pad, PAD_READ* out)
{
    STATE& s = st();
    *out = PAD_READ{};
    // Unlike the keyboard, mouse and joystick reads, this one doesn't depend on focus. The output
    // is already cleared, so a failure reads as a neutral pad.
    if (!s.open || pad < 0 || pad >= INPUT_PADS) return 1;
    if (s.scripted) {
        if (!s.pad_connected[pad]) return 1;
        *out = s.pads[pad];
        return 0;
    }
    SDL_GameController* c = s.controllers[pad];
    if (!c || !SDL_GameControllerGetAttached(c)) return 1;
    static const struct {
        SDL_GameControllerButton b;
        uint16_t bit;
    } map[] = {{SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_DPAD_UP},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DPAD_DOWN},
               {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_DPAD_LEFT},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_DPAD_RIGHT},
               {SDL_CONTROLLER_BUTTON_START, PAD_START},           {SDL_CONTROLLER_BUTTON_BACK, PAD_BACK},
               {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_LEFT_THUMB},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_RIGHT_THUMB},
               {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_LEFT_SHOULDER},
               {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_RIGHT_SHOULDER},
               {SDL_CONTROLLER_BUTTON_A, PAD_A},                   {SDL_CONTROLLER_BUTTON_B, PAD_B},
               {SDL_CONTROLLER_BUTTON_X, PAD_X},                   {SDL_CONTROLLER_BUTTON_Y, PAD_Y}};
    PAD_READ r{};
    for (const auto& m : map)
        if (SDL_GameControllerGetButton(c, m.b)) r.buttons |= m.bit;
    auto axis = [&](SDL_GameControllerAxis a) { return (int)SDL_GameControllerGetAxis(c, a); };
    // Negating -32768 gives 32768, which doesn't fit 16 bits, so the result is limited to 32767.
    auto inv = [](int v) { return (int16_t)std::clamp(-v, -32768, 32767); };  // down-positive to up-positive
    r.lx = (int16_t)axis(SDL_CONTROLLER_AXIS_LEFTX);
    r.ly = inv(axis(SDL_CONTROLLER_AXIS_LEFTY));
    r.rx = (int16_t)axis(SDL_CONTROLLER_AXIS_RIGHTX);
    r.ry = inv(axis(SDL_CONTROLLER_AXIS_RIGHTY));
    // Shifting by 7 maps 0..32767 to 0..255; negative values are raised to 0 first.
    r.left_trigger = (uint8_t)(std::max(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT), 0) >> 7);
    r.right_trigger = (uint8_t)(std::max(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0) >> 7);
    PAD_READ& last = s.pads[pad];
    r.packet = last.packet;
    // Compares everything after packet, so buttons must directly follow a leading four-byte packet
    // field in PAD_READ. The number advances only when the reading differs from the last, which
    // lets callers skip unchanged states.
    if (std::memcmp(&r.buttons, &last.buttons, sizeof(PAD_READ) - sizeof(uint32_t)) != 0) ++r.packet;
    last = r;
    *out = r;
    return 0;
}

void pointer_get(int* x, int* y)
{
    *x = st().pointer_x;
    *y = st().pointer_y;
}

// Doesn't count as mouse motion, so input_mouse_read won't report the jump.
void pointer_set(int x, int y) { set_pointer(x, y, false); }

int pointer_in_window() { return st().pointer_inside ? 1 : 0; }

void input_window_size(int* w, int* h)
{
    *w = *h = 0;
    if (st().window) window_get_client_size(st().window, w, h);
}

// ---- cursors ----

struct CURSOR {
    // May be null when no video driver can show a cursor; cursor_set then leaves the current one
    // in place.
    SDL_Cursor* sdl;
    // Marks the static cursors, which cursor_destroy must not delete.
    bool system;
};

CURSOR* cursor_system_arrow()
{
    static CURSOR c{nullptr, true};
    // Created on demand and tried again on later calls while still null, so asking before video
    // starts does no lasting harm.
    if (!c.sdl && SDL_WasInit(SDL_INIT_VIDEO)) c.sdl = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    return &c;
}

CURSOR* cursor_system_hand()
{
    static CURSOR c{nullptr, true};
    if (!c.sdl && SDL_WasInit(SDL_INIT_VIDEO)) c.sdl = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    return &c;
}

CURSOR* cursor_create(const uint32_t* bgra, int w, int h, int hot_x, int hot_y)
{
    if (!bgra || w <= 0 || h <= 0 || w > 256 || h > 256 || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    // The surface uses the caller's pixels in place and needs them only during this call; rows
    // must be tightly packed at w * 4 bytes.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(bgra), w, h, 32, w * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    // The hot spot has to lie inside the image: for a width of 32, a hot_x of 40 becomes 31.
    SDL_Cursor* c = SDL_CreateColorCursor(s, std::clamp(hot_x, 0, w - 1), std::clamp(hot_y, 0, h - 1));
    SDL_FreeSurface(s);
    if (!c) {
        // Headless drivers have no pointer to draw: the cursor exists and shows nothing.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
            return new CURSOR{nullptr, false};
        return nullptr;
    }
    return new CURSOR{c, false};
}

void cursor_destroy(CURSOR* c)
{
    if (!c || c->system) return;
    if (c->sdl) SDL_FreeCursor(c->sdl);
    delete c;
}

void cursor_set(CURSOR* c)
{
    if (c && c->sdl) SDL_SetCursor(c->sdl);
}

void cursor_visible(int show)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// ---- scripted source ----

int input_script_set_text(const char* text)
{
    // Events are gathered locally and the shared state changes only after the last line has
    // parsed, so a bad line leaves the running input as it was. The result is then that line's
    // number, counted from 1.
    std::deque<EVENT> events;
    std::string all = text ? text : "";
    uint32_t clock = 0;
    int line_no = 0;
    int joysticks = 0;
    size_t pos = 0;
    // Using <= also handles a last line without a newline. Text ending in a newline yields one
    // more empty line, which parses to nothing.
    while (pos <= all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string::npos) nl = all.size();
        std::string line = all.substr(pos, nl - pos);
        pos = nl + 1;
        ++line_no;
        std::vector<EVENT> parsed;
        bool empty = false;
        if (!parse_line(line.data(), &clock, &parsed, &empty)) return line_no;
        for (const EVENT& ev : parsed) {
            // Using joystick 2 alone creates three, so that the script's indexes stay valid.
            if (ev.kind == EV_JOY_BUTTON || ev.kind == EV_JOY_AXIS) joysticks = std::max(joysticks, ev.a + 1);
            events.push_back(ev);
        }
    }
    // Absolute times may go backwards in the text, and drain needs them sorted. Stability keeps
    // lines with equal times in written order, so a press stays ahead of its release.
    std::stable_sort(events.begin(), events.end(), [](const EVENT& a, const EVENT& b) { return a.time < b.time; });
    STATE& s = st();
    uint32_t start = clock_ms();
    // Script times become clock times from the moment of loading, not from input_open.
    for (EVENT& e : events) e.time += start;
    s.scripted = true;
    s.queue.swap(events);
    reset_device_state();
    s.joysticks.resize((size_t)joysticks);
    std::lock_guard<std::mutex> g(s.live_lock);
    // Drops live events queued before the switch, which would otherwise be applied once the script
    // is stopped.
    s.live.clear();
    return 0;
}

int input_script_load(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        // Text over 64 MiB is refused with the same -1 as a file that can't be opened; positive
        // results are bad line numbers.
        if (text.size() > (64u << 20)) {
            std::fclose(f);
            return -1;
        }
    }
    std::fclose(f);
    return input_script_set_text(text.c_str());
}

void input_script_stop()
{
    STATE& s = st();
    s.scripted = false;
    // Events not yet played are discarded, and the reset releases whatever the script was holding
    // down.
    s.queue.clear();
    reset_device_state();
}

int input_script_active() { return st().scripted ? 1 : 0; }

// True once the last event has been applied, not merely come due; without an active script the
// answer is 0.
int input_script_done() { return st().scripted && st().queue.empty() ? 1 : 0; }

}  // namespace platform
