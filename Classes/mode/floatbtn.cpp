/*
 * Turns pointer drags on one on-screen handle into a text speed, auto and skip bits, and game
 * actions, and moves its stored position in placement form. floatbtn_init must come first: it
 * builds the one-entry hit list and binds the handle's record to drag slot 0. floatbtn_update then
 * clears the advance mark, floatbtn_input records offsets and an axis in g_h, and
 * floatbtn_drag_actions compares them with the previous offset to report starts, holds and stops.
 * Drawing and hit testing read the same g_h, so an offset shows on screen before anything is
 * stored.
 */
#include "Classes/mode/floatbtn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "Classes/script/message_window.h"
#include "engine/base/display.h"
#include "engine/base/hit_area.h"
#include "platform/clock.h"

namespace {

constexpr int kSlot = 36;
// The fade loses delta * 100 / 60 per update, so it lasts 60 units of delta: with a delta of 1,
// each call takes about 1.67.
constexpr float kFadeUnits = 60.0f;

struct FLOATBTN {
    int form;  // 0 normal, 1 placement
    HIT_AREA item;
    CHIT_AREA_LIST list;
    int placed;
    DRAG_AREA scroll;
    int press_x, press_y;  // where the drag began (window pixels)
    // prev_dy is dy as floatbtn_drag_actions last saw it, not the previous pointer sample.
    int dx, dy, prev_dy;
    int axis;  // 0 none, 1 horizontal, 2 vertical
    // Set once a left or down action has run; from then on the drag only follows the pointer, so
    // one drag runs one action.
    int action_taken;
    // Set by a tap or by an action that game_do_action answers with 0, and cleared by the next
    // floatbtn_update.
    int advance;
    // These remember that a start bit was reported, so that its stop bit is reported exactly once.
    int speed_active, skip_active;
    float speed;
    int hide_state;  // 0 shown, 1 fading out, 2 hidden
    uint32_t hide_start;
    float fade;  // 100 shown .. 0 gone while fading
    int16_t entry_x, entry_y;
};
FLOATBTN g_h;

const SYSTEM_CONFIG* sys() { return cfg_get_system(); }

USER_SETTINGS* settings() { return syssave_get_settings2(); }

// Reads a setting by byte offset; memcpy keeps this valid whatever the alignment. Offsets 302 and
// 304 are the handle's stored x and y. Without settings it reads 0.
int16_t setting16(size_t offset)
{
    int16_t v = 0;
    if (const USER_SETTINGS* u = settings()) std::memcpy(&v, reinterpret_cast<const uint8_t*>(u) + offset, 2);
    return v;
}
void set_setting16(size_t offset, int16_t v)
{
    if (USER_SETTINGS* u = settings()) std::memcpy(reinterpret_cast<uint8_t*>(u) + offset, &v, 2);
}
uint8_t setting8(size_t offset)
{
    const USER_SETTINGS* u = settings();
    return u ? reinterpret_cast<const uint8_t*>(u)[offset] : 0;
}

// Leaves speed_active and skip_active alone on purpose: the next floatbtn_drag_actions needs them
// to report the stop bits.
void reset_drag_state()
{
    g_h.dx = g_h.dy = g_h.prev_dy = 0;
    g_h.axis = 0;
    g_h.action_taken = 0;
}

// Hide time by the player's setting; -1 never hides.
int hide_wait_ms()
{
    switch (setting8(306)) {
    case 0: return 0;
    case 1: return 5000;
    case 2: return 15000;
    case 3: return 30000;
    default: return -1;
    }
}

void clear_auto() { msgwin_set_auto(0); }

int run_action(int code)
{
    int handled = 0;
    if (game_do_action(code, 0, &handled) == 0) g_h.advance = 1;  // code 21: the text click acts
    return handled;
}

}  // namespace

// The options layout's key page word also says whether the handle exists.
int floatbtn_enabled() { return cfg_get_system() && cfg_get_options()->key_page != -1; }

// Starts from the stored position each time, so repeated calls do not add the centring offset
// twice. rect_b keeps the uncentred place, while x, y and rect_a include the offset.
void floatbtn_place()
{
    HIT_AREA& e = g_h.item;
    int32_t w = 0, h = 0;
    if (gx_texture_size(kSlot, &w, &h) != 0 || w <= 0 || h <= 0) w = e.w, h = e.h;  // no picture: the configured size
    e.x = setting16(302), e.y = setting16(304), e.w = w, e.h = h;
    e.rect_b = HIT_RECT{e.x, e.y, e.w, e.h};
    int cx, cy;
    layout_get_centring_offset(&cx, &cy);
    e.x += cx, e.y += cy;
    e.rect_a = HIT_RECT{e.x, e.y, e.w, e.h};
}

void floatbtn_init(int form)
{
    if (!floatbtn_enabled()) return;
    g_h.form = form;
    if (form == 1) g_h.entry_x = setting16(302), g_h.entry_y = setting16(304);
    g_h.list = CHIT_AREA_LIST{};
    hit_init(&g_h.list, display_global() ? display_global()->window : nullptr, nullptr, nullptr);
    game_input_update_transform();
    // The configured record is copied only on the first use or when the table's own mark is clear;
    // otherwise the handle keeps its present place.
    if (!g_h.placed || cfg_get_game()->handle_placed == 0) {
        g_h.item = cfg_get_game()->handle;
        floatbtn_place();
        cfg_get_game()->handle_placed = 1;
        g_h.placed = 1;
    }
    hit_set_entries(&g_h.list, &g_h.item, 1);
    // The handle starts disabled and takes no hits until floatbtn_enable(1).
    g_h.item.enabled = 0;
    reset_drag_state();
    g_h.speed = 1.0f;
    g_h.advance = g_h.speed_active = g_h.skip_active = 0;
    floatbtn_restart_hide_timer();
    // The drag record is enabled with no size: the handle's offsets are limited by its own thresholds.
    g_h.scroll = DRAG_AREA{};
    g_h.scroll.enabled = 1;
    drag_slot_bind(0, &g_h.scroll, 0);
    drag_slot_reset(0);
}

void floatbtn_enable(int on)
{
    if (floatbtn_enabled()) g_h.item.enabled = on ? 1 : 0;
}

void floatbtn_restart_hide_timer()
{
    g_h.hide_state = 0;
    g_h.fade = 100.0f;
    g_h.hide_start = clock_ms();
}

int floatbtn_update(int x, int y, float delta)
{
    if (!floatbtn_enabled() || !(g_h.form == 1 || sysmenu_is_enabled())) return -1;
    g_h.speed = 1.0f;
    g_h.advance = 0;
    const int hovered = hit_update_hover(&g_h.list, x, y);
    if (g_h.form == 0) {
        if (game_input_mouse_left_test()) floatbtn_restart_hide_timer();
        const int wait = hide_wait_ms();
        // The test for wait >= 0 must come before the cast: -1 would become 4294967295. A wait of
        // 0 starts the fade on the first update.
        if (g_h.hide_state == 0 && wait >= 0 && clock_ms() - g_h.hide_start >= (uint32_t)wait) {
            g_h.hide_state = 1;
            g_h.fade = 100.0f;
        } else if (g_h.hide_state == 1) {
            g_h.fade -= delta * 100.0f / kFadeUnits;
            if (g_h.fade <= 0) {
                g_h.fade = 0;
                g_h.hide_state = 2;
            }
        }
    }
    return hovered == 0 ? 0 : -1;
}

void floatbtn_draw()
{
    if (!floatbtn_enabled()) return;
    if (g_h.form == 0 && (!sysmenu_is_enabled() || g_h.hide_state == 2)) return;
    int alpha = 255 * setting8(301) / 100;
    // Fully visible when the fade-out starts, gone at its end.
    if (g_h.hide_state == 1) alpha = (int)(alpha * g_h.fade / 100.0f);
    int ox = 0, oy = 0;
    floatbtn_drag_offset(&ox, &oy);
    const int level = std::max(alpha - 255, -255);
    gx_draw_sprite(0, kSlot, g_h.item.x + ox, g_h.item.y + oy, 0, 0, g_h.item.w, g_h.item.h, 40, level, 0, 0, 0, 0.0f,
                   -32000);
}

// Returns 1 when the handle has used the input and 0 when the caller may still use it, as after a
// tap or during an upward drag.
int floatbtn_input(int item, int x, int y)
{
    if (!floatbtn_enabled()) return 0;
    if (g_h.hide_state != 0 && pointer_button_down()) floatbtn_restart_hide_timer();
    // A running drag goes on whatever item is under the pointer, so a fast move off the handle
    // does not break it.
    if (!drag_is_active(0) && item != FLOATBTN_ITEM) return 0;
    const int r = drag_track(0, -1, x, y, 1);
    if (r == 1) {
        g_h.press_x = x, g_h.press_y = y;
        reset_drag_state();
        return 1;
    }
    if (r == 2 || r == 3) {
        if (g_h.form != 0 || g_h.action_taken) {
            g_h.dx = x - g_h.press_x, g_h.dy = y - g_h.press_y;
            return 1;
        }
        g_h.dx = x - g_h.press_x, g_h.dy = y - g_h.press_y;
        const int dead = sys()->handle_dead_zone, up = sys()->handle_up, down = sys()->handle_down,
                  left = sys()->handle_left, right = sys()->handle_right;
        bool fresh = false;
        // The axis is fixed by the first sample outside the dead zone and stays until the drag
        // ends. A tie counts as horizontal: with a dead zone of 10, a move of (12, -12) gives axis
        // 1.
        if (g_h.axis == 0 && std::max(std::abs(g_h.dx), std::abs(g_h.dy)) > dead) {
            g_h.axis = std::abs(g_h.dx) >= std::abs(g_h.dy) ? 1 : 2;
            fresh = true;
        }
        int handled = 0;
        if (g_h.axis == 1) {
            if (g_h.dx <= -left) {
                const int code = setting8(325);
                if (fresh && code != 4) clear_auto();
                g_h.action_taken = 1;
                handled = run_action(code);
            } else if (g_h.dx >= right && fresh) {
                clear_auto();
            }
        } else if (g_h.axis == 2) {
            if (g_h.dy <= -up || g_h.dy < -dead) {
                // Upwards is auto and skip, read by floatbtn_drag_actions.
                if (fresh) clear_auto();
                return 0;
            }
            if (g_h.dy >= down) {
                const int code = setting8(324);
                if (fresh && code != 4) clear_auto();
                g_h.action_taken = 1;
                handled = run_action(code);
            }
        }
        // A handled action ends the drag at once, so the rest of the same press neither moves the
        // handle nor counts as a tap.
        if (handled) {
            drag_slot_reset(0);
            reset_drag_state();
        }
        return 1;
    }
    if (r == 4) {
        int result = 1;
        if (g_h.form == 1) {
            // Both limited offsets are taken before the settings change, because they are worked
            // out from the stored position. Resetting the drag afterwards keeps the offset from
            // being drawn on top of the new place.
            int ox = 0, oy = 0;
            floatbtn_drag_offset(&ox, &oy);
            set_setting16(302, (int16_t)(setting16(302) + ox));
            set_setting16(304, (int16_t)(setting16(304) + oy));
            floatbtn_place();
        } else if (g_h.axis == 0) {
            g_h.advance = 1;  // a tap
            result = 0;
        }
        reset_drag_state();
        return result;
    }
    return 0;
}

// Call it once per round of input: it consumes the change since the last call. Crossing the upper
// threshold gives AUTO_STOP and SKIP_START together, and coming back gives SKIP_STOP and
// AUTO_START.
int floatbtn_drag_actions()
{
    if (!floatbtn_enabled() || g_h.form != 0) return 0;
    const int up = sys()->handle_up, dead = sys()->handle_dead_zone;
    int bits = 0;
    if (g_h.axis != 0) {
        if (g_h.prev_dy <= -up && g_h.skip_active) {
            if (g_h.dy <= -up) {
                bits |= FLOATBTN_SKIP_HOLD;
            } else {
                g_h.skip_active = 0;
                bits |= FLOATBTN_SKIP_STOP;
            }
        } else if (g_h.dy <= -up) {
            g_h.skip_active = 1;
            bits |= FLOATBTN_SKIP_START;
        }
    }
    if (g_h.axis == 2 && g_h.dy < 0 && g_h.dy > -up) {
        const int span = up - dead;
        // Speed grows linearly from the dead zone to the upper threshold: with dead 16 and up 80,
        // dy -48 gives (48 - 16) / 64 * 8 = 4. A result of 0 is read as 1 by
        // floatbtn_speed_factor.
        const float f = span > 0 ? (float)(-g_h.dy - dead) / (float)span * 8.0f : 8.0f;
        g_h.speed = std::clamp(f, 0.0f, 8.0f);
        bits |= g_h.speed_active ? FLOATBTN_AUTO_HOLD : FLOATBTN_AUTO_START;
        g_h.speed_active = 1;
    } else {
        g_h.speed = 1.0f;
        if (g_h.speed_active) {
            g_h.speed_active = 0;
            bits |= FLOATBTN_AUTO_STOP;
        }
    }
    // After a release the axis is 0, so the block above no longer sees the skip; this one ends it.
    if (g_h.axis == 0 && !g_h.advance && g_h.skip_active) {
        g_h.skip_active = 0;
        bits |= FLOATBTN_SKIP_STOP;
    }
    g_h.prev_dy = g_h.dy;
    return bits;
}

// Without a handle (or before its first init) the text runs at its own speed.
float floatbtn_speed_factor() { return floatbtn_enabled() && g_h.speed > 0.0f ? g_h.speed : 1.0f; }
// Reports the advance mark, which a tap or an action answered with 0 sets, rather than a drag in
// progress.
int floatbtn_is_dragging() { return g_h.advance; }

int floatbtn_hover()
{
    if (!floatbtn_enabled() || g_h.axis != 0 || !floatbtn_pointer_over()) return 0;
    return game_input_mouse_left_released();
}

int floatbtn_pointer_over()
{
    if (!floatbtn_enabled()) return 0;
    int x = 0, y = 0;
    pointer_get_pos(&x, &y, 1);
    return g_h.item.enabled && hit_test_entry(&g_h.list, 0, x, y) ? 1 : 0;
}

// Gives the offset as it may be shown. In normal form it is held within the thresholds and to the
// chosen axis. In placement form the resulting position is limited: reference 100, limits of 50
// each way, stored 120 and a drag of 60 give 150 - 120 = 30.
void floatbtn_drag_offset(int* x, int* y)
{
    int dx = g_h.dx, dy = g_h.dy;
    if (g_h.form == 0) {
        dx = std::clamp(dx, -sys()->handle_left, sys()->handle_right);
        dy = std::clamp(dy, -sys()->handle_up, sys()->handle_down);
        if (g_h.axis == 1) dy = 0;
        if (g_h.axis == 2) dx = 0;
    } else {
        // The reference point is the handle's position in the default settings.
        const OPTIONS_CONFIG* o = cfg_get_options();
        const int16_t rx = o->default_user.handle_x, ry = o->default_user.handle_y;
        const int32_t* limit = o->handle_limits;  // up, down, left, right
        const int px = setting16(302), py = setting16(304);
        dx = std::clamp(px + dx, rx - limit[2], rx + limit[3]) - px;
        dy = std::clamp(py + dy, ry - limit[0], ry + limit[1]) - py;
    }
    *x = dx;
    *y = dy;
}

// Drops the drag without running an action or storing a position; skip and auto stops still follow
// from the next floatbtn_drag_actions.
void floatbtn_reset_drag()
{
    drag_slot_reset(0);
    reset_drag_state();
}

int floatbtn_hide_state() { return g_h.hide_state; }
int floatbtn_axis() { return g_h.axis; }
