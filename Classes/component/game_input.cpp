/*
 * Turns keyboard, mouse and pad state into actions such as decide, cancel, page and direction, and
 * moves the selection through the hit list with them. The state is one static object reached
 * through g(): game_input_init creates the devices in it and game_input_term closes them. In
 * between, game_input_frame_update polls first, so that the tests called after it read the new
 * state. The layout functions derive a centring offset from the logical and design sizes, and
 * pointer conversion and drag clamping use the same offset. Drag slots keep a drag's start point
 * until drag_apply folds the movement into the bound area.
 */
#include "Classes/component/game_input.h"

#include <algorithm>
#include <cstring>

#include "Classes/component/application.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "engine/base/display.h"
#include "engine/base/mode_manager.h"
#include "engine/graphics/view_fit.h"
#include "platform/clock.h"

// The index is the key number used throughout this code, as in key_pressed(8) or key_held(18), and
// kKeyAction is indexed the same way. Moving an entry therefore means changing those uses too.
const uint8_t GAME_KEY_SCAN_CODES[GAME_KEY_COUNT] = {
    200, 208, 203, 205,          // 0-3 arrows up, down, left, right
    72,  80,  75,  77,           // 4-7 numeric pad 8, 2, 4, 6
    28,  156, 1,   15,  57, 14,  // 8 Enter, 9 numeric Enter, 10 Esc, 11 Tab, 12 Space, 13 Backspace
    201, 209, 29,  157, 56, 184, // 14 Page Up, 15 Page Down, 16/17 Ctrl, 18/19 Alt
    60,  61,  62,  63,  64, 65, 66, 67,  // 20-27 F2-F9
    87,  88,  41,  197, 42, 54,  // 28 F11, 29 F12, 30 grave, 31 Pause, 32/33 Shift
};

namespace {

// Device slots: game_input_init creates the devices under these indexes, and all later queries
// pass them.
constexpr int kKeyboard = 0, kMouse = 1;

// The created and pads_on flags say whether devices and pads may be used. The helpers below test
// them, so queries before init or after term answer 0 and do not touch a closed device.
struct GAME_INPUT {
    CINPUT devices{};
    bool created = false;
    CINPUT_XINPUT pads{};
    bool pads_on = false;
    int device_mode = DEVICE_MODE_NONE;
    // 0 means the timer must be restarted, 1 that it is running, 2 that the idle time has passed.
    int idle_state = 0;
    uint32_t idle_start = 0;
    // One pending page step per latch, -1 or 1, with 0 for none. Two latches let two readers each
    // take the same key release.
    int latch[2] = {0, 0};
    // Hit list index that navigation last moved to, or -1. It stands in for the hovered entry in
    // game_input_focus and resolves NAV_LAST.
    int last_selected = -1;
    GAME_INPUT_HOOKS hooks{};
    DRAG_SLOT drag[DRAG_SLOTS]{};
    // Geometry.
    int logical_w = 0, logical_h = 0, design_w = 0, design_h = 0;
    // The system cursors the hit list shows (it keeps their addresses).
    platform::CURSOR* cursor_normal = nullptr;
    platform::CURSOR* cursor_hover = nullptr;
};

GAME_INPUT& g()
{
    static GAME_INPUT s;
    return s;
}


// Null unless the devices are created, which is what the wrappers below rely on.
CINPUT* dev() { return g().created ? &g().devices : nullptr; }

int pad_pressed(int b) { return g().pads_on && xinput_is_pressed(&g().pads, 0, b); }
int pad_repeat(int b) { return g().pads_on && xinput_is_repeat(&g().pads, 0, b); }
int key_pressed(int k) { return dev() && input_is_pressed(dev(), kKeyboard, k); }
int key_held(int k) { return dev() && input_is_held(dev(), kKeyboard, k); }
int any_pressed(int code) { return dev() && input_any_pressed(dev(), code); }
int any_repeat(int code) { return dev() && input_any_repeat(dev(), code); }

// Gives -1 without a mode manager, which matches no case in game_input_nav_enabled and so switches
// neighbour navigation off there.
int current_mode() { return g().hooks.modes ? mode_manager_current(g().hooks.modes) : -1; }

// Half the spare room on one axis, negative when the design is larger than the window: 1920 and
// 1280 give 320, while 1000 and 1280 give -140.
int centre(int logical, int design) { return (logical - design) / 2; }

// Follows the device used last. Pad activity wins when both are active in one frame, keyboard
// activity counts as mouse mode, and a frame without activity keeps the mode.
void update_device_mode()
{
    GAME_INPUT& s = g();
    int mode = s.device_mode;
    if (s.pads_on && xinput_any_activity(&s.pads, 0))
        mode = DEVICE_MODE_PAD;
    else if (dev() && (input_any_activity(dev(), kKeyboard) || input_any_activity(dev(), kMouse)))
        mode = DEVICE_MODE_MOUSE;
    // The cursor, the fade hook and the mode event below must react to a change only, not run
    // every frame.
    if (mode == s.device_mode) return;
    s.device_mode = mode;
    cursor_show(cursor_global(), mode == DEVICE_MODE_MOUSE ? 1 : 0);
    if (s.hooks.pointer_fade_retarget) s.hooks.pointer_fade_retarget();
    if (s.hooks.modes) mode_manager_event(s.hooks.modes, mode);
}

// Runs the idle timer through its states. State 2 stays until a decide press,
// game_input_frame_reset or game_input_clear puts it back to 0, and the following update then
// takes a new start time.
void update_idle()
{
    GAME_INPUT& s = g();
    const SYSTEM_CONFIG* sys = cfg_get_system();
    if (!sys || !sys->idle_timer) return;
    uint32_t now = clock_ms();
    if (s.idle_state == 0) {
        s.idle_start = now;
        s.idle_state = 1;
    }
    if (game_input_decide_pressed()) s.idle_state = 0;
    // The unsigned difference stays right when the millisecond clock wraps round, and the 64-bit
    // product keeps a large idle_seconds from overflowing.
    if (s.idle_state == 1 && (int64_t)(uint32_t)(now - s.idle_start) > (int64_t)sys->idle_seconds * 1000)
        s.idle_state = 2;
}

// Reports a page step when the key is let go, not while it is down. Holding next for ten frames
// returns 0 ten times, then 1 once, then 0 again. The previous-page key wins when both are held.
int latch_step(int* stored)
{
    // The direction of a page key that is held right now.
    int active = 0;
    if (dev() && input_any_held(dev(), ACTION_PAGE_PREV)) active = -1;
    else if (dev() && input_any_held(dev(), ACTION_PAGE_NEXT)) active = 1;
    if (active) {
        *stored = active;
        return 0;
    }
    // Reading clears the step, so each release is delivered once per latch.
    int v = *stored;
    *stored = 0;
    return v;
}

// Steps from a disabled neighbour along the same direction until an enabled entry; -1 when the chain
// ends, leaves the list or comes back; bounded by the entry count so a cycle without the start ends too.
int follow_chain(const CHIT_AREA_LIST* list, int start, int target, int dir)
{
    for (int steps = 0; steps <= list->count; ++steps) {
        // The end mark and the special codes are no list indexes, so they go back to the caller
        // unchanged before any lookup.
        if (target == -1 || target == NAV_LEAVE_A || target == NAV_LEAVE_B || target == NAV_LAST) return target;
        const HIT_AREA* e = hit_entry(list, target);
        if (!e) return -1;
        if (e->enabled) return target;
        if (target == start && steps > 0) return -1;
        target = e->neighbour[dir];
        if (target == start) return -1;
    }
    return -1;
}

}  // namespace

// Null removes all hooks. The callers test each hook before using it, so a partly filled set is
// allowed.
void game_input_set_hooks(const GAME_INPUT_HOOKS* hooks) { g().hooks = hooks ? *hooks : GAME_INPUT_HOOKS{}; }
const GAME_INPUT_HOOKS* game_input_get_hooks() { return &g().hooks; }

// ---- geometry ----

void layout_init_from_config()
{
    const SYSTEM_CONFIG* s = cfg_get_system();
    // Without a configuration the earlier sizes and fit stay in force.
    if (!s) return;
    layout_set_sizes(s->logical_w, s->logical_h, s->design_w, s->design_h);
    // How the design-sized screens fit the logical window; bad sizes leave the identity fit.
    fit_aspect(&g_view_fit, s->logical_w, s->logical_h, s->design_w, s->design_h);
}

void layout_set_sizes(int logical_w, int logical_h, int design_w, int design_h)
{
    g().logical_w = logical_w;
    g().logical_h = logical_h;
    g().design_w = design_w;
    g().design_h = design_h;
}

void layout_get_window_size(int* w, int* h)
{
    *w = g().logical_w;
    *h = g().logical_h;
}

void layout_get_window_size2(int* w, int* h) { layout_get_window_size(w, h); }

void layout_get_design_size(int* w, int* h)
{
    *w = g().design_w;
    *h = g().design_h;
}

// The offset of the design area's top left corner inside the logical window. It can be negative,
// see centre().
void layout_get_centring_offset(int* x, int* y)
{
    *x = centre(g().logical_w, g().design_w);
    *y = centre(g().logical_h, g().design_h);
}

void layout_get_centring_offset2(int* x, int* y) { layout_get_centring_offset(x, y); }

void layout_get_negative_centring(int* x, int* y)
{
    layout_get_centring_offset(x, y);
    *x = -*x;
    *y = -*y;
}

void layout_zero4(int* a, int* b, int* c, int* d) { *a = *b = *c = *d = 0; }

// Shifts a position by a percentage of the centring offset. Modes 1 to 4 treat a negative offset
// as 0, while 5 to 8 use it with its sign. With an offset of 320 and 50 percent, mode 1 moves x
// left by 160. With -140 and 100 percent, mode 1 does nothing and mode 5 moves x right by 140.
void layout_apply_alignment(int* x, int* y, const ALIGN_CODE* code)
{
    if (!code) return;
    int h, v;
    layout_get_centring_offset(&h, &v);
    int hp = code->h_percent, vp = code->v_percent;
    switch (code->h_mode) {
    case 1: *x -= std::max(h, 0) * hp / 100; break;
    case 2: *x += std::max(h, 0) * hp / 100; break;
    case 5: *x -= h * hp / 100; break;
    case 6: *x += h * hp / 100; break;
    default: break;
    }
    switch (code->v_mode) {
    case 3: *y -= std::max(v, 0) * vp / 100; break;
    case 4: *y += std::max(v, 0) * vp / 100; break;
    case 7: *y -= v * vp / 100; break;
    case 8: *y += v * vp / 100; break;
    default: break;
    }
}

// Moves an entry from design coordinates to its place in the window: centring first, then the
// alignment shift. Mode 1 at 100 percent cancels a positive centring offset, which puts the entry
// back at the left edge.
void layout_place_item(int hit_index, const ALIGN_CODE* code)
{
    CHIT_AREA_LIST* list = hit_list_global();
    if (!hit_entry(list, hit_index)) return;
    HIT_RECT r;
    hit_get_rect(list, hit_index, &r);
    // The rectangle is stored here before it is moved, so the unshifted position remains available
    // as rectangle b.
    hit_set_rect_b(list, hit_index, &r);
    int cx, cy;
    layout_get_centring_offset(&cx, &cy);
    r.x += cx;
    r.y += cy;
    layout_apply_alignment(&r.x, &r.y, code);
    hit_set_rect(list, hit_index, &r);
    hit_set_rect_a(list, hit_index, &r);
}

// Mode 0 covers the whole logical window and mode 1 the centred design area. Other values leave
// the viewport unchanged.
void layout_set_viewport(int mode)
{
    if (mode == 0) {
        gx_set_viewport(0, 0, g().logical_w, g().logical_h);
    } else if (mode == 1) {
        int cx, cy;
        layout_get_centring_offset(&cx, &cy);
        gx_set_viewport(cx, cy, g().design_w, g().design_h);
    }
}

// The centring offset is taken off before the hit list's conversion, so the result counts from the
// corner of the design area.
void pointer_to_design(int wx, int wy, int* x, int* y)
{
    int cx, cy;
    layout_get_centring_offset(&cx, &cy);
    hit_window_to_logical(wx - cx, wy - cy, x, y);
}

void pointer_get_pos(int* x, int* y, int mode)
{
    *x = *y = 0;
    if (dev()) input_get_mouse_pos(dev(), x, y, mode);
}

void pointer_set_pos(int x, int y, int mode)
{
    if (dev()) input_set_mouse_pos(dev(), x, y, mode);
}

// ---- devices ----

void game_input_clear()
{
    GAME_INPUT& s = g();
    GAME_INPUT_HOOKS hooks = s.hooks;
    int lw = s.logical_w, lh = s.logical_h, dw = s.design_w, dh = s.design_h;
    s.devices = CINPUT{};
    s.created = false;
    s.pads = CINPUT_XINPUT{};
    s.pads_on = false;
    s.device_mode = DEVICE_MODE_NONE;
    s.idle_state = 0;
    s.latch[0] = s.latch[1] = 0;
    s.last_selected = -1;
    for (int i = 0; i < DRAG_SLOTS; ++i) {
        s.drag[i] = DRAG_SLOT{};
        // An empty slot has its start at 0. The reset gives it the -32000 that marks a slot
        // without a drag.
        drag_slot_reset(i);
    }
    s.hooks = hooks;
    layout_set_sizes(lw, lh, dw, dh);
}

// Returns 0 on success. When the devices fail to start, it sets the exit message, takes them down
// again and returns 1, with dev() back to null.
int game_input_init(platform::WINDOW* window)
{
    GAME_INPUT& s = g();
    game_input_clear();
    int kind = cfg_get_system() ? cfg_get_renderer_kind() : 0;
    // Renderer kinds 0 to 3 pass 0 and others pass -1. A missing configuration counts as kind 0.
    input_construct(&s.devices, kind >= 0 && kind <= 3 ? 0 : -1);
    s.created = true;
    if (input_init(&s.devices, window) != 0) {
        app_set_exit_message(11, s.devices.name[0] ? s.devices.name : u"");
        input_destruct(&s.devices);
        s.created = false;
        return 1;
    }
    input_create_device(&s.devices, kKeyboard, INPUT_KEYBOARD, 0);
    input_create_device(&s.devices, kMouse, INPUT_MOUSE, 0);
    const SYSTEM_CONFIG* sys = cfg_get_system();
    if (sys && sys->pad_switch) {
        xinput_construct(&s.pads);
        xinput_init(&s.pads);
        xinput_set_stick_buttons(&s.pads, 1);
        s.pads_on = true;
    }
    // Must come after created and pads_on are set, because the binding skips devices whose flag is
    // off.
    game_input_bind_defaults();
    s.cursor_normal = platform::cursor_system_arrow();
    s.cursor_hover = platform::cursor_system_hand();
    // The hit list gets the addresses of these two members, which stay valid because the state
    // object is static.
    hit_init(hit_list_global(), window, &s.cursor_normal, &s.cursor_hover);
    cursor_set_file_decoder(game_cursor_from_file);
    game_input_update_transform();
    return 0;
}

// Copies the display's offset and scale into the hit list. The values are passed as plain numbers,
// so this must run again after either changes. Without a display window the old values remain.
void game_input_update_transform()
{
    CDISPLAY* d = display_global();
    if (!d || !d->window) return;
    int ox, oy;
    float sx, sy;
    disp_get_offset(d, &ox, &oy);
    disp_get_scale(d, &sx, &sy);
    hit_set_offset(ox, oy);
    hit_set_scale(sx, sy);
}

// The flags guard each destruct and are cleared afterwards, so a second call does nothing.
void game_input_term()
{
    GAME_INPUT& s = g();
    if (s.pads_on) xinput_destruct(&s.pads);
    s.pads_on = false;
    if (s.created) input_destruct(&s.devices);
    s.created = false;
}

CINPUT* game_input_devices() { return dev(); }
CINPUT_XINPUT* game_input_pads() { return g().pads_on ? &g().pads : nullptr; }

void game_input_bind_right_button()
{
    // The right button cancels in the right-button mode 2 only.
    if (g().created)
        input_set_button_code(&g().devices, kMouse, 7, cfg_get_system() && cfg_get_right_click_mode() == 2 ? ACTION_CANCEL : 0);
}

// Sets action codes and repeat values for all devices. It can be called again at any time after
// init, and that also undoes game_input_repeat_fast.
void game_input_bind_defaults()
{
    GAME_INPUT& s = g();
    if (!s.created) return;
    CINPUT* in = &s.devices;
    input_set_button_count(in, kKeyboard, GAME_KEY_COUNT);
    // Lists keys 0 to 15 and leaves the rest at 0. Arrows and numeric pad share the codes 5 to 8,
    // and both Enter keys share 1, so a test by action covers either key.
    static const int8_t kKeyAction[GAME_KEY_COUNT] = {5, 6, 7, 8, 5, 6, 7, 8, 1, 1, 2, 0, 0, 0, 4, 3};
    for (int k = 0; k < GAME_KEY_COUNT; ++k) {
        input_map_button(in, kKeyboard, k, GAME_KEY_SCAN_CODES[k]);
        input_set_button_code(in, kKeyboard, k, kKeyAction[k]);
        input_set_repeat(in, kKeyboard, k, 0, 0);
    }
    // The loop above gave every key 0, 0, so these exceptions have to follow it.
    for (int k = 0; k <= 7; ++k) input_set_repeat(in, kKeyboard, k, 250, 75);
    input_set_repeat(in, kKeyboard, 12, 600, 0);
    input_set_repeat(in, kKeyboard, 8, 600, 0);
    input_set_repeat(in, kKeyboard, 9, 600, 0);
    input_set_repeat(in, kKeyboard, 13, 300, 33);
    input_set_repeat(in, kKeyboard, 14, 250, 75);
    input_set_repeat(in, kKeyboard, 15, 250, 75);
    input_set_button_code(in, kMouse, 6, ACTION_DECIDE);
    game_input_bind_right_button();
    input_set_button_code(in, kMouse, 5, ACTION_PAGE_NEXT);
    input_set_button_code(in, kMouse, 4, ACTION_PAGE_PREV);
    input_set_repeat(in, kMouse, 6, 600, 0);
    input_set_repeat(in, kMouse, 7, 0, 0);
    input_set_repeat(in, kMouse, 4, 0, 0);
    input_set_repeat(in, kMouse, 5, 0, 0);
    if (s.pads_on) {
        for (int b = 0; b <= 3; ++b) xinput_set_repeat(&s.pads, 0, b, 250, 75);
        for (int b = 14; b <= 17; ++b) xinput_set_repeat(&s.pads, 0, b, 300, 16);
        xinput_set_repeat(&s.pads, 0, 8, 250, 75);
        xinput_set_repeat(&s.pads, 0, 9, 250, 75);
        // The user's button is looked up once here, whereas the tests look it up on each call.
        // After a change of pad_buttons this function must run again for the repeat values to
        // follow.
        xinput_set_repeat(&s.pads, 0, game_input_pad_button(11), 600, 0);
        xinput_set_repeat(&s.pads, 0, game_input_pad_button(10), 0, 0);
    }
}

// Gives both Enter keys and the left button the quicker repeat values that Backspace has. They
// last until game_input_bind_defaults is called again.
void game_input_repeat_fast()
{
    CINPUT* in = dev();
    if (!in) return;
    input_set_repeat(in, kKeyboard, 8, 300, 33);
    input_set_repeat(in, kKeyboard, 9, 300, 33);
    input_set_repeat(in, kMouse, 6, 300, 33);
}

// Polling comes first because the device mode and the idle timer read the fresh state. Only pad 0
// is polled, and v is handed back unchanged.
int game_input_frame_update(int v)
{
    GAME_INPUT& s = g();
    if (s.created) input_poll(&s.devices, v);
    if (s.pads_on) xinput_poll_pad(&s.pads, 0, -1);
    update_device_mode();
    update_idle();
    cursor_animate(cursor_global(), clock_ms());
    return v;
}

void game_input_pad_update(int v)
{
    GAME_INPUT& s = g();
    if (s.created) input_latch_all(&s.devices, v);
    if (s.pads_on) xinput_latch(&s.pads, v);
}

// Forgets input and pending page steps and restarts the idle timer, but keeps bindings, device
// mode and the last selection.
void game_input_frame_reset()
{
    GAME_INPUT& s = g();
    if (s.created) input_reset(&s.devices);
    if (s.pads_on) xinput_reset(&s.pads);
    s.latch[0] = s.latch[1] = 0;
    s.idle_state = 0;
}

// ---- tests ----

int game_input_pad_button(int b)
{
    const USER_SETTINGS* u = syssave_get_settings2();
    if (b == 10) return u ? u->pad_buttons[0] : 10;
    if (b == 11) return u ? u->pad_buttons[1] : 11;
    return b;
}

int game_input_decide_pressed(int with_pad)
{
    return any_pressed(ACTION_DECIDE) || (with_pad && pad_pressed(game_input_pad_button(11))) ? 1 : 0;
}

// Answers on a repeat of the decide action, not on the plain held state, so what it returns
// follows the repeat values set during binding.
int game_input_decide_held() { return any_repeat(ACTION_DECIDE) || pad_repeat(game_input_pad_button(11)) ? 1 : 0; }

// Leaves the pad out, unlike the two tests above.
int game_input_any_decide() { return any_pressed(ACTION_DECIDE) || any_repeat(ACTION_DECIDE) ? 1 : 0; }

int game_input_cancel_pressed(int with_pad)
{
    return any_pressed(ACTION_CANCEL) || (with_pad && pad_pressed(game_input_pad_button(10))) ? 1 : 0;
}

int game_input_menu_pressed() { return pad_pressed(4) || key_pressed(11) ? 1 : 0; }
int game_input_alt_down() { return key_held(18) || key_held(19) ? 1 : 0; }
int game_input_shift_down() { return key_held(32) || key_held(33) ? 1 : 0; }
int game_input_key_pressed(int key) { return key_pressed(key); }
int game_input_key_held(int key) { return key_held(key); }
int game_input_key_released(int key) { return dev() && input_is_released(dev(), kKeyboard, key); }
int game_input_mouse_left_test() { return dev() && input_is_held(dev(), kMouse, 6); }
int game_input_mouse_left_up() { return game_input_mouse_left_test() ? 0 : 1; }
int game_input_mouse_right_test() { return dev() && input_is_held(dev(), kMouse, 7); }

// Gives the repeat state of the left button, with the frame of the first press excluded. The
// moment the button goes up is reported by game_input_mouse_left_released.
int game_input_mouse_left_release()
{
    if (!dev() || input_is_pressed(dev(), kMouse, 6)) return 0;
    return input_is_repeat(dev(), kMouse, 6);
}

int game_input_mouse_left_released() { return dev() && input_is_released(dev(), kMouse, 6); }
int game_input_mouse_left_pressed() { return dev() && input_is_pressed(dev(), kMouse, 6); }

// Tests the decide action and not a particular mouse button, so other buttons bound to that code
// count too.
int pointer_button_down() { return any_pressed(ACTION_DECIDE); }

// Returns -1 for the previous page, 1 for the next and 0 for neither. Previous wins when both are
// on.
int game_input_page_key(int with_repeat)
{
    auto on = [&](int code) { return any_pressed(code) || (with_repeat && any_repeat(code)); };
    if (on(ACTION_PAGE_PREV)) return -1;
    if (on(ACTION_PAGE_NEXT)) return 1;
    return 0;
}

int game_input_page_dir() { return game_input_page_key(1); }
// Taking a step from one latch leaves the other untouched. The peek versions read the step without
// clearing it.
int game_input_page_latch1() { return latch_step(&g().latch[0]); }
int game_input_page_latch2() { return latch_step(&g().latch[1]); }
int game_input_page_latch1_peek() { return g().latch[0]; }
int game_input_page_latch2_peek() { return g().latch[1]; }

// With numeric set, the result is laid out like a numeric pad (8 up, 4 left, 2 down, 6 right), and
// the first match in that order wins, so up and left together give 8. Otherwise up or left gives
// -1, and down or right gives 1.
int game_input_direction(int numeric)
{
    bool up = pad_repeat(0) || any_repeat(ACTION_UP);
    bool down = pad_repeat(1) || any_repeat(ACTION_DOWN);
    bool left = pad_repeat(2) || any_repeat(ACTION_LEFT);
    bool right = pad_repeat(3) || any_repeat(ACTION_RIGHT);
    if (numeric) return up ? 8 : left ? 4 : down ? 2 : right ? 6 : 0;
    if (up || left) return -1;
    if (down || right) return 1;
    return 0;
}

// One action per call: the first pressed button in this order hides the others.
int game_input_pad_action()
{
    if (!g().pads_on) return 0;
    if (pad_pressed(12)) return 1;
    if (pad_pressed(13)) return 2;
    if (pad_pressed(8)) return 3;
    if (pad_pressed(9)) return 4;
    if (pad_pressed(game_input_pad_button(10))) return 5;
    return 0;
}

// Returns 0 for up, 1 for down and -1 for neither, so callers must not treat 0 as no input.
int game_input_pad_updown()
{
    if (!g().pads_on) return -1;
    if (pad_pressed(0) || pad_repeat(0)) return 0;
    if (pad_pressed(1) || pad_repeat(1)) return 1;
    return -1;
}

int game_input_menu_action()
{
    if (!game_input_nav_enabled() || !g().pads_on) return -1;
    CHIT_AREA_LIST* list = hit_list_global();
    int sel = hit_get_selection(list);
    // game_input_navigate leaves these codes in the selection when the cursor moves off the list.
    // They are taken once here, before any button: NAV_LEAVE_A becomes 0, and NAV_LEAVE_B its
    // distance from it. Navigation clears the selection on a later pass, so this has to be called
    // before that.
    if (sel == NAV_LEAVE_A || sel == NAV_LEAVE_B) {
        hit_set_selection(list, -1);
        return sel - NAV_LEAVE_A;
    }
    auto both = [](int b) { return pad_pressed(b) || pad_repeat(b); };
    if (pad_pressed(4)) return 12;
    if (both(8)) return 10;
    if (both(9)) return 11;
    if (pad_pressed(12)) return 4;
    if (pad_pressed(13)) return 7;
    if (pad_pressed(6)) return 14;
    if (pad_pressed(7)) return 15;
    if (pad_repeat(16)) return 18;
    if (pad_repeat(17)) return 19;
    if (both(2)) return 2;
    if (both(3)) return 3;
    return -1;
}

int game_input_mouse_usable() { return dev() && input_device_present(dev(), kMouse); }
int game_input_mouse_word() { return dev() ? input_mouse_wheel(dev()) : 0; }
int game_input_analog_trigger() { return 0; }
int app_query_platform_flag() { return 0; }
int game_input_idle_state() { return g().idle_state; }
int game_input_device_mode() { return g().device_mode; }

// Tells whether the current mode's screen uses explicit neighbour links. When it gives 0,
// game_input_navigate walks the entries in group order.
int game_input_nav_enabled()
{
    auto variant = [](int mode) {
        // Only a variant of exactly 1 selects the second layout. Other values, or no hook, fall
        // back to 0.
        int v = g().hooks.layout_variant ? g().hooks.layout_variant(mode) : 0;
        return v == 1 ? 1 : 0;
    };
    if (!cfg_get_system()) return 0;
    switch (current_mode()) {
    case 1: return cfg_get_title()->nav_neighbours;
    case 2:
        // A missing hook counts as an enabled menu.
        if (g().hooks.sysmenu_is_enabled && !g().hooks.sysmenu_is_enabled()) return 0;
        return cfg_get_game()->nav_neighbours;
    case 3: return cfg_get_saveload()->nav_neighbours;
    case 4: return cfg_get_options()->nav_neighbours;
    case 5: return cfg_get_cg()->nav_neighbours;
    case 6: return cfg_get_music(variant(6))->nav_neighbours;
    case 7: return cfg_get_scene(variant(7))->nav_neighbours;
    case 9: return cfg_get_extras()->nav_neighbours;
    case 13: return cfg_get_chapter()->nav_neighbours;
    case 15: return cfg_get_manual()->nav_neighbours;
    default: return 0;
    }
}

// ---- navigation ----

int game_input_select_item(CHIT_AREA_LIST* list, int i)
{
    if (g().device_mode != DEVICE_MODE_PAD || !hit_is_enabled(list, i)) return 0;
    hit_warp_to_entry(list, i);
    hit_set_selection(list, i);
    g().last_selected = i;
    return 1;
}

int game_input_select_first(CHIT_AREA_LIST* list)
{
    if (g().device_mode != DEVICE_MODE_PAD) return -1;
    int i = hit_navigate_next(list, 0, hit_get_current(list), 0);
    if (i >= 0) g().last_selected = i;
    return i;
}

// A real hover wins. Otherwise the last selected entry counts as current while the pointer is
// still inside it.
int game_input_focus(int hovered)
{
    if (hovered >= 0) return hovered;
    CHIT_AREA_LIST* list = hit_list_global();
    const HIT_AREA* e = hit_entry(list, g().last_selected);
    if (!e) return -1;
    int x = 0, y = 0;
    hit_get_mouse_logical(list, &x, &y);
    // The right and bottom edges are outside: an entry at x 100 with width 50 covers 100 to 149.
    return e->x <= x && x < e->x + e->w && e->y <= y && y < e->y + e->h ? g().last_selected : -1;
}

// One navigation step per call. The menu button takes precedence and ends the call, then the mode
// decides between group order and neighbour links. Moving means warping the pointer to the entry
// and remembering it in last_selected.
void game_input_navigate(int current)
{
    CHIT_AREA_LIST* list = hit_list_global();
    current = game_input_focus(current);
    if (game_input_menu_pressed()) {
        if (g().hooks.sysmenu_click) g().hooks.sysmenu_click(-1, list, 1);
        return;
    }
    // Drops a leave code from an earlier pass, so that game_input_menu_action does not report it
    // again.
    hit_set_selection(list, -1);
    if (!game_input_nav_enabled()) {
        int d = game_input_direction(0);
        if (d == 0) return;
        int group = hit_entry(list, current) ? hit_get_group_key(list, current) : 0;
        int at = current;
        // Steps over choices the hook calls settled. If 2 and 3 are settled and follow 1, a step
        // down from 1 ends on 4. The entry count bounds the loop, so a list with only settled
        // choices still ends.
        for (int steps = 0; steps < std::max(list->count, 1); ++steps) {
            int next = d < 0 ? hit_navigate_prev(list, group, at, 0) : hit_navigate_next_from(list, group, at, 0);
            if (next < 0) break;
            at = next;
            bool settled_here = g().hooks.is_settled_choice && g().hooks.is_settled_choice(at);
            if (!settled_here) break;
        }
        // Without a move the pointer stays where it is.
        if (at != current && at >= 0) {
            hit_warp_to_entry(list, at);
            g().last_selected = at;
        }
        return;
    }
    int d = game_input_direction(1);
    if (d != 2 && d != 4 && d != 6 && d != 8) return;
    const HIT_AREA* e = hit_entry(list, current);
    // With no current entry there are no links to follow, so the press only picks a first entry to
    // continue from.
    if (!e) {
        int first = hit_navigate_next(list, 0, -1, 0);
        if (first >= 0) g().last_selected = first;
        return;
    }
    int dir = d == 8 ? HIT_NEIGHBOUR_UP : d == 2 ? HIT_NEIGHBOUR_DOWN : d == 4 ? HIT_NEIGHBOUR_LEFT : HIT_NEIGHBOUR_RIGHT;
    int target = follow_chain(list, current, e->neighbour[dir], dir);
    // NAV_LAST means going back to the remembered entry. The chain is followed from there in case
    // that entry is disabled by now, and a remembered -1 leads to no move.
    if (target == NAV_LAST) target = follow_chain(list, current, g().last_selected, dir);
    if (target == NAV_LEAVE_A || target == NAV_LEAVE_B) {
        hit_set_selection(list, target);
        return;
    }
    if (target < 0 || !hit_entry(list, target)) return;
    hit_warp_to_entry(list, target);
    g().last_selected = target;
}

// Alt with either Enter key switches the window mode. A windowed display goes to exclusive or, if
// full screen is ruled out, borderless. Both of those lead back to windowed.
void game_input_fullscreen_toggle()
{
    if (!game_input_alt_down() || !(key_pressed(8) || key_pressed(9))) return;
    const OPTIONS_CONFIG* opt = cfg_get_system() ? cfg_get_options() : nullptr;
    if (!opt || opt->window_mode_fixed != 0) return;
    CDISPLAY* d = display_global();
    int from = d ? d->mode : DISPLAY_WINDOWED;
    int to =
        from == DISPLAY_WINDOWED ? (opt->no_full_screen ? DISPLAY_BORDERLESS : DISPLAY_EXCLUSIVE) : DISPLAY_WINDOWED;
    // A non-zero result means the switch did not happen, so the stored screen mode must stay as it
    // was.
    if (!g().hooks.switch_window_mode || g().hooks.switch_window_mode(to) != 0) return;
    if (APP_SETTINGS* a = syssave_get_settings1()) a->screen_mode = (uint8_t)to;
    if (g().hooks.options_refresh) g().hooks.options_refresh();
    // In mode 4, the one that uses the options configuration, the new value is changed in memory
    // but not written from here.
    if (current_mode() != 4) syssave_write_settings();
}

// ---- drag slots ----

namespace {

// Null for an index out of range. The drag functions fetch their slot through this and so tolerate
// a bad number.
DRAG_SLOT* slot(int s) { return s >= 0 && s < DRAG_SLOTS ? &g().drag[s] : nullptr; }

// Limits an offset in one of two ways. In clamp mode 0 width and height are the largest distance
// from zero. In the other modes they are the size of a picture that is centred when smaller than
// the window, and otherwise kept from showing a gap at its edges.
void clamp_area(const DRAG_SLOT* d, int* x, int* y)
{
    const DRAG_AREA* a = d->area;
    // A zero width or height means no limit.
    if (!a || !a->width || !a->height) return;
    if (d->clamp_mode == 0) {
        *x = clamp_symmetric(a, *x);
        *y = std::max(-(int)a->height, std::min(*y, (int)a->height));
        return;
    }
    int cx, cy;
    layout_get_centring_offset(&cx, &cy);
    GAME_INPUT& s = g();
    // With logical width 1280 and design width 960, the centring offset is 160. A picture 400 wide
    // gets x 280, which is 440 in the window. One 1600 wide may range from -480 to -160, which is
    // -320 to 0 in the window.
    if (a->width < s.logical_w) *x = (s.design_w - a->width) / 2;
    else *x = std::max(s.logical_w - a->width - cx, std::min(*x, -cx));
    if (a->height < s.logical_h) *y = (s.design_h - a->height) / 2;
    else *y = std::max(s.logical_h - a->height - cy, std::min(*y, -cy));
}

}  // namespace

// Ends a drag but keeps the bound area, the clamp mode and the long-press flag.
void drag_slot_reset(int s)
{
    if (DRAG_SLOT* d = slot(s)) {
        d->dragging = 0;
        d->start_x = d->start_y = -32000;
    }
}

// Only the pointer is stored, so the area must outlive its binding.
void drag_slot_bind(int s, DRAG_AREA* area, int clamp_mode)
{
    if (DRAG_SLOT* d = slot(s)) {
        d->area = area;
        d->clamp_mode = clamp_mode;
    }
}

// Allows a drag of 15 percent of the window either way: 1280 by 720 gives limits of 192 and 108.
// The area is bound to slot 0 at once, replacing what was bound there.
void drag_area_init(DRAG_AREA* area)
{
    *area = DRAG_AREA{};
    area->enabled = 1;
    area->width = (int16_t)(g().logical_w * 15 / 100);
    area->height = (int16_t)(g().logical_h * 15 / 100);
    drag_slot_bind(0, area, 0);
}

// Meant to be called every frame. Returns 1 when a drag starts, 2 while it is held, 3 once it has
// lasted 500 ms, 4 on release and 0 when nothing happens.
int drag_track(int s, int hit_index, int x, int y, int reset_offsets)
{
    DRAG_SLOT* d = slot(s);
    if (!d || !d->area || !d->area->enabled) return 0;
    uint32_t now = clock_ms();
    if (d->dragging) {
        // A drag lives as long as the left button is held. One started by another decide button
        // therefore ends on the next call, unless the left button is down too.
        if (!game_input_mouse_left_test()) {
            drag_apply(s, x, y);
            return 4;
        }
        if (now - d->press_time < 500) return 2;
        d->long_press = 1;
        return 3;
    }
    // Only a press outside all entries starts a drag, so clicks on buttons keep their own meaning.
    if (hit_index == -1 && any_pressed(ACTION_DECIDE)) {
        d->dragging = 1;
        if (reset_offsets) d->area->offset_x = d->area->offset_y = 0;
        d->start_x = x;
        d->start_y = y;
        d->press_time = now;
        d->long_press = 0;
        return 1;
    }
    return 0;
}

// Adds the distance from the start point to the stored offset: offset 50, start 300 and end 340
// give 90. It expects a drag in progress, because after a reset the start is -32000.
void drag_apply(int s, int x, int y)
{
    DRAG_SLOT* d = slot(s);
    if (!d || !d->area) return;
    int ox = d->area->offset_x + (x - d->start_x), oy = d->area->offset_y + (y - d->start_y);
    // Clamp mode 1 limits the stored value itself. In mode 0 the full distance is kept, and
    // drag_get_offsets limits it on reading.
    if (d->clamp_mode == 1) clamp_area(d, &ox, &oy);
    d->area->offset_x = ox;
    d->area->offset_y = oy;
    drag_slot_reset(s);
}

// Gives the stored offset plus the movement of a running drag, without changing either. Returns 1
// with both outputs 0 when the slot, its area or the device cannot be used.
int drag_get_offsets(int s, int* x, int* y, int raw)
{
    *x = *y = 0;
    DRAG_SLOT* d = slot(s);
    if (!d || !d->area || !dev() || dev()->mode != 0) return 1;
    int px, py;
    // The start point is subtracted from this position, so the x and y given to drag_track must be
    // in the same coordinates, those of mode 1.
    input_get_mouse_pos(dev(), &px, &py, 1);
    int ox = d->area->offset_x, oy = d->area->offset_y;
    if (d->dragging) {
        ox += px - d->start_x;
        oy += py - d->start_y;
    }
    // Either the offset is clamped or it goes through the hit list's conversion, never both. An
    // area without a size takes the second way even when raw is 0.
    if (d->area->width && d->area->height && raw == 0) {
        clamp_area(d, &ox, &oy);
    } else {
        hit_window_to_logical(ox, oy, &ox, &oy);
    }
    *x = ox;
    *y = oy;
    return 0;
}

int drag_is_active(int s)
{
    DRAG_SLOT* d = slot(s);
    return d ? d->dragging : 0;
}

// The flag outlives the release, so it can be read after drag_track has returned 4. The next drag
// start or drag_set_long_press changes it.
int drag_get_long_press(int s)
{
    DRAG_SLOT* d = slot(s);
    return d ? d->long_press : 0;
}

void drag_set_long_press(int s, int v)
{
    if (DRAG_SLOT* d = slot(s)) d->long_press = v;
}

// Keeps v within the width on both sides of zero: with a width of 192, 250 becomes 192 and -300
// becomes -192.
int clamp_symmetric(const DRAG_AREA* area, int v) { return std::max(-(int)area->width, std::min(v, (int)area->width)); }
