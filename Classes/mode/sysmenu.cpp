/*
 * Runs the in-game system menu: its sliding bar, its buttons and two items that sit on the message
 * window. Button codes and states live in the game record, while hit areas, slide and open state
 * live in g_m. sysmenu_init has to come first, as it places the items and binds them to the hit
 * list. After that sysmenu_update advances the slide and finds the hovered item, sysmenu_input may
 * replace it with a button chosen by key or pad, and sysmenu_draw paints the result; running the
 * button's action is left to the caller. Styles 0 to 2 go from closed through opening, open and
 * closing, while style 3 has no bar and starts open.
 */
#include "Classes/mode/sysmenu.h"

#include <cstring>

#include "Classes/component/c_fx.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/script/message_window.h"
#include "engine/base/archive.h"
#include "engine/base/display.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/graphics/g2d.h"
#include "engine/graphics/view_fit.h"
#include "engine/script/message_text.h"

namespace {

struct SYSMENU {
    HIT_AREA items[SYSMENU_ITEMS];
    CHIT_AREA_LIST list;
    // Filled by sysmenu_backup_states and emptied by sysmenu_restore_states, so it holds one set
    // of states at a time.
    int32_t backup[SYSMENU_BUTTONS];
    char hint[SYSMENU_BUTTONS][64];
    int state;
    // 1 after sysmenu_click opened the bar, 0 after sysmenu_toggle or the script did; closing
    // clears it.
    int by_key;
    int initialised;
    // Works together with menu_placed in the configuration: if either is 0, sysmenu_init places
    // the items again.
    int placed;
    float slide;  // units of the running open or close slide
    int hovered;
    SYSMENU_LINKS links;
};
SYSMENU g_m;

// The buttons are a typed view of raw bytes in the game record, so a change to SYSMENU_SAVED
// changes what is stored there. The size check catches a mismatch in length, but not reordered
// fields.
SYSMENU_SAVED* saved()
{
    static_assert(sizeof(CSAVEDATA_GAME::system_menu) == sizeof(SYSMENU_SAVED));
    return reinterpret_cast<SYSMENU_SAVED*>(savegame_get_record()->system_menu);
}
SYSMENU_BUTTON* buttons() { return saved()->buttons; }

GAME_CONFIG* game_cfg() { return cfg_get_game(); }

// An unbound service counts as 0, so the menu also works without it.
int link(int (*f)()) { return f ? f() : 0; }

HIT_AREA* item(int i) { return i >= 0 && i < SYSMENU_ITEMS ? &g_m.items[i] : nullptr; }

void set_item(int i, int enabled, int visible)
{
    if (HIT_AREA* e = item(i)) {
        e->enabled = enabled;
        e->visible = visible;
    }
}

bool rect_empty(int i)
{
    const HIT_AREA* e = item(i);
    return !e || e->w <= 0 || e->h <= 0;
}

// The button's look follows its state: 0 and 3 hidden, 1 shown and enabled, 2 shown and disabled.
void apply_state(int j)
{
    const int s = buttons()[j].state;
    set_item(SYSMENU_FIRST_BUTTON + j, s == 1, s == 1 || s == 2);
}

void place_item(int i, const ALIGN_CODE* code)
{
    HIT_AREA* e = item(i);
    HIT_RECT r{e->x, e->y, e->w, e->h};
    // rect_b keeps the rectangle in design coordinates, before centring and alignment; the exact
    // hover test compares against it. rect_a receives the final place used for drawing.
    e->rect_b = r;
    int cx, cy;
    layout_get_centring_offset(&cx, &cy);
    r.x += cx;
    r.y += cy;
    layout_apply_alignment(&r.x, &r.y, code);
    e->x = r.x, e->y = r.y;
    e->rect_a = r;
}

void place_items()
{
    GAME_CONFIG* g = game_cfg();
    // Starting again from the configured rectangles keeps a second placement from adding its
    // offsets to the first.
    std::memcpy(g_m.items, g->menu_items, sizeof g_m.items);
    int32_t bw = 0, bh = 0;
    if (sysmenu_uses_bar() && gx_texture_size(33, &bw, &bh) == 0 && bw > 0 && bh > 0) {
        HIT_AREA* bar = item(SYSMENU_ITEM_BAR);
        // The bar takes the size of its loaded picture and stays centred on its configured place:
        // a 1280 wide area with a 1000 wide picture moves right by 140. The picture must be in
        // slot 33 before placement, else the configured size stands.
        bar->x += (bar->w - bw) / 2;
        bar->y += (bar->h - bh) / 2;
        bar->w = bw, bar->h = bh;
    }
    for (int i = 0; i < SYSMENU_ITEMS; ++i) {
        if (i == 2 || i == SYSMENU_ITEM_OPTIONS2) continue;  // no alignment code of their own
        place_item(i, &g->menu_align[i]);
    }
    g->menu_placed = 1;
    g_m.placed = 1;
}

// The options layout names the graphic object (the message window's frame) that carries items 0 and 1; it
// counts on the game and options screens while it is shown.
int window_object_shown()
{
    if (g_m.links.handle_object_shown) return g_m.links.handle_object_shown();
    CMODE_MANAGER* m = screen_links()->modes;
    const int mode = m ? mode_manager_current(m) : -1;
    const OPTIONS_CONFIG* o = cfg_get_options();
    if ((mode != 2 && mode != 4) || !o) return 0;
    const int32_t n = o->frame_objects[0];
    return n >= 0 && n < 64 && gobj_in_use(n) && gobj_show_word(n, 0) != 0;
}

// Items 0 and 1 live on the message window and exist only while the options layout's object is shown.
void update_window_items()
{
    // Both items start hidden, so each early return or failed test below leaves them off.
    set_item(0, 0, 0);
    set_item(1, 0, 0);
    if (!window_object_shown()) return;
    const int closed = g_m.state == SYSMENU_CLOSED;
    // With menu_button_while_closed set, the item can be used only while the menu is closed, but
    // it stays visible either way.
    if (!rect_empty(0)) set_item(0, game_cfg()->menu_button_while_closed ? closed : 1, 1);
    if (game_cfg()->uses_options_items && !rect_empty(1)) set_item(1, closed, 1);
}

// Called when the opening slide has run out. Buttons with an override mark are passed over, so one
// that the refresh greyed out stays disabled.
void opened()
{
    game_input_frame_reset();
    for (int j = 0; j < SYSMENU_BUTTONS; ++j)
        if (buttons()[j].state == 1 && !buttons()[j].override_mark) set_item(SYSMENU_FIRST_BUTTON + j, 1, 1);
    set_item(SYSMENU_ITEM_BAR, 1, 1);
    g_m.state = SYSMENU_OPEN;
}

void refresh_one(int code, bool condition)
{
    const int j = sysmenu_find_button(code);
    if (j < 0) return;
    SYSMENU_BUTTON& b = buttons()[j];
    if (b.state == 3) return;
    // The stored state is not touched: a failed condition only greys the button and marks it, and
    // a later refresh can bring it back. A button stored as disabled (2) is not enabled by a true
    // condition.
    if (condition) {
        b.override_mark = 0;
        if (b.state != 2) apply_state(j);
    } else {
        b.override_mark = 1;
        set_item(SYSMENU_FIRST_BUTTON + j, 0, 1);
    }
}

// A button state that lasts (remember) or only shows until the next refresh.
void show_state(int j, int state, int remember)
{
    if (remember) buttons()[j].state = state;
    // apply_state reads the stored state, so the wanted one is put there for the call and the kept
    // one written back. With stored state 1, show_state(j, 2, 0) greys the button while 1 stays in
    // the record.
    const int keep = buttons()[j].state;
    buttons()[j].state = state;
    apply_state(j);
    buttons()[j].state = keep;
}

void disable_codes(const int* codes, int n, int remember)
{
    for (int i = 0; i < n; ++i) {
        const int j = sysmenu_find_button(codes[i]);
        if (j < 0) continue;
        show_state(j, 2, remember);
        // The mark keeps opened() from enabling the button again at the end of the slide.
        if (!remember) buttons()[j].override_mark = 1;
    }
}

// Written to the record, so the button stays hidden until its state is set again.
void hide_code(int code)
{
    const int j = sysmenu_find_button(code);
    if (j >= 0) show_state(j, 0, 1);
}

int first_shown_button()
{
    for (int j = 0; j < SYSMENU_BUTTONS; ++j)
        if (buttons()[j].state == 1) return j;
    return -1;
}

// Hands the pointer back to the given list's first item in group 0, or to the middle of the window
// when there is no list or no such item.
void focus_first_or_centre(CHIT_AREA_LIST* list)
{
    const int first = list ? hit_navigate_next(list, 0, -1, 0) : -1;
    if (first >= 0) {
        hit_warp_to_entry(list, first);
        return;
    }
    int w = 0, h = 0;
    layout_get_window_size(&w, &h);
    hit_warp_to_point(&g_m.list, w / 2, h / 2);
}

constexpr int32_t kDrawKind = G2D_KIND_BLEND | G2D_CLIP_FLAG;

void draw_look(int target, int slot, const HIT_AREA* e, int look, int dx, int dy, int alpha)
{
    const HIT_SOURCE_RECT& src = e->looks[look];
    if (src.w <= 0 || src.h <= 0) return;
    gx_draw_sprite(target, slot, e->rect_a.x + dx, e->rect_a.y + dy, src.x, src.y, src.w, src.h, kDrawKind, alpha, 0, 0,
                   0, 0.0f, G2D_P_NONE);
}

// Phase 3 is the window hidden by the player, where the menu must not react. The map counts as a
// valid place whatever the mode is.
int current_is_game_outside_hidden()
{
    CMODE_MANAGER* m = screen_links()->modes;
    if (link(g_m.links.is_map)) return 1;
    return m && mode_manager_current(m) == 2 && mode_get_phase(m) != 3;
}

}  // namespace

SYSMENU_LINKS* sysmenu_links() { return &g_m.links; }

// The first seven buttons get codes 1 to 7 and are shown; the others keep the struct's defaults.
// The menu stays off until sysmenu_set_enabled turns it on.
void sysmenu_reset_buttons()
{
    for (int j = 0; j < SYSMENU_BUTTONS; ++j) {
        SYSMENU_BUTTON& b = buttons()[j];
        b = SYSMENU_BUTTON{};
        b.index = j;
        if (j < 7) {
            b.code = j + 1;
            b.state = 1;
        }
    }
    saved()->enabled = 0;
}

void sysmenu_init()
{
    g_m.list = CHIT_AREA_LIST{};
    hit_init(&g_m.list, display_global() ? display_global()->window : nullptr, nullptr, nullptr);
    game_input_update_transform();
    if (cfg_get_system()) {
        if (!g_m.placed || game_cfg()->menu_placed == 0) place_items();
    }
    hit_set_entries(&g_m.list, g_m.items, SYSMENU_ITEMS);
    // Placement copied the configured flags along with the rectangles. They are cleared here and
    // set below by style and button state.
    for (HIT_AREA& e : g_m.items) e.enabled = e.visible = 0;
    g_m.slide = 0;
    g_m.hovered = -1;
    pointer_fade_reset(pointer_fade_global());
    update_window_items();
    set_item(SYSMENU_ITEM_OPTIONS2, game_cfg()->uses_options_items != 0, 1);
    const int style = sysmenu_style();
    if (style <= 2) {
        set_item(2, game_cfg()->uses_opener != 0, 1);
        set_item(SYSMENU_ITEM_BAR, 0, 1);
        // Hidden for display only: the states in the record survive, and the refresh on opening
        // brings the buttons back.
        for (int j = 0; j < SYSMENU_BUTTONS; ++j) show_state(j, 0, 0);
        g_m.state = SYSMENU_CLOSED;
    } else if (style == 3) {
        set_item(2, 0, 0);
        set_item(SYSMENU_ITEM_BAR, 0, 1);
        // Style 3 has no opening step that would refresh the buttons, so it is done here.
        sysmenu_refresh_buttons();
        g_m.state = SYSMENU_OPEN;
    } else {
        g_m.state = SYSMENU_CLOSED;
    }
    g_m.by_key = 0;
    g_m.initialised = 1;
}

void SysMenu_Open(int by_key)
{
    game_input_update_transform();
    // A configured sound of -1 opens the menu silently.
    const int32_t sound = game_cfg()->menu_open_sound;
    if (sound != -1) sysse_play4(sound);
    if (game_cfg()->menu_darkens) fx_layer4_set_colour(0, 0, 0, 255);
    // The opener stays visible but cannot be used until sysmenu_close enables it again.
    set_item(2, 0, 1);
    // Refreshed before the slide starts, so the buttons already have their right look while they
    // move in.
    sysmenu_refresh_buttons();
    g_m.slide = 0;
    g_m.state = SYSMENU_OPENING;
    g_m.by_key = by_key;
}

void sysmenu_begin_close(int sound)
{
    if (sound != -1) sysse_play4(sound);
    if (game_cfg()->menu_darkens) fx_layer4_set_colour(0, 0, 0, 255);
    // Buttons can no longer be chosen, but those that were visible stay so and slide out with the
    // bar.
    for (int j = 0; j < SYSMENU_BUTTONS; ++j) set_item(SYSMENU_FIRST_BUTTON + j, 0, item(SYSMENU_FIRST_BUTTON + j)->visible);
    set_item(SYSMENU_ITEM_BAR, 0, 1);
    g_m.by_key = 0;
    g_m.slide = 0;
    g_m.state = SYSMENU_CLOSING;
}

void sysmenu_close()
{
    // Style 3 has no closed state to go to.
    if (sysmenu_style() == 3) return;
    // The opener becomes usable again only if the menu is enabled, so the enabled flag has to be
    // set before this call.
    set_item(2, saved()->enabled && game_cfg()->uses_opener != 0, 1);
    for (int j = 0; j < SYSMENU_BUTTONS; ++j) set_item(SYSMENU_FIRST_BUTTON + j, 0, 0);
    set_item(SYSMENU_ITEM_BAR, 0, 1);
    g_m.slide = 0;
    g_m.by_key = 0;
    g_m.state = SYSMENU_CLOSED;
}

int sysmenu_click(int it, CHIT_AREA_LIST* list, int pad)
{
    if (!saved()->enabled || !current_is_game_outside_hidden()) return 0;
    const int style = sysmenu_style();
    if (style <= 2) {
        if (g_m.state == SYSMENU_CLOSED) {
            sysmenu_refresh_buttons();
            const int j = first_shown_button();
            // A bar without a single usable button is not opened, and the press counts as not
            // taken.
            if (j < 0) return 0;
            if (pad) hit_warp_to_entry(&g_m.list, SYSMENU_FIRST_BUTTON + j);
            SysMenu_Open(1);
            return 1;
        }
        if (pad) focus_first_or_centre(list);
        sysmenu_begin_close(game_cfg()->menu_close_sound);
        return 1;
    }
    if (style == 3) {
        // Style 3 has nothing to open, so the press moves the pointer between the two sides: from
        // a menu button (group 1) to the game's items, otherwise to the first shown button.
        if (item(it) && item(it)->group == 1) {
            focus_first_or_centre(list);
        } else {
            sysmenu_refresh_buttons();
            const int j = first_shown_button();
            if (j >= 0) hit_warp_to_entry(&g_m.list, SYSMENU_FIRST_BUTTON + j);
        }
        return 1;
    }
    return 0;
}

int sysmenu_update(int x, int y, float delta, int* opened_out)
{
    if (opened_out) *opened_out = 0;
    pointer_fade_update(pointer_fade_global(), delta);
    // While the message window is hidden nothing can be hovered and a running slide stands still.
    if (savegame_get_record()->window_state != 0) return -1;
    update_window_items();
    if (!saved()->enabled) return -1;
    if (sysmenu_uses_bar()) {
        if (g_m.state == SYSMENU_OPENING || g_m.state == SYSMENU_CLOSING) {
            // The slide grows by delta, not by calls, so its duration does not depend on the frame
            // rate.
            g_m.slide += delta;
            if (g_m.slide >= SYSMENU_SLIDE_UNITS) {
                if (g_m.state == SYSMENU_OPENING) {
                    opened();
                    // Set only in the one call in which the opening slide ends.
                    if (opened_out) *opened_out = 1;
                } else {
                    sysmenu_close();
                }
            }
        }
    }
    int hovered = hit_update_hover(&g_m.list, x, y);
    if (game_cfg()->mask_hover && sysmenu_is_button_item(hovered)) {
        // The exact button by the alpha of its picture: a transparent pixel inside the rectangle is no hit.
        int px = 0, py = 0;
        // rect_b is in design coordinates, so the pointer has to be converted before it is
        // compared.
        pointer_to_design(x, y, &px, &py);
        hovered = -1;
        for (int i = SYSMENU_FIRST_BUTTON; i < SYSMENU_FIRST_BUTTON + SYSMENU_BUTTONS; ++i) {
            const HIT_AREA* e = item(i);
            const HIT_RECT& r = e->rect_b;
            if (!e->enabled || px < r.x || py < r.y || px >= r.x + r.w || py >= r.y + r.h) continue;
            // The offset inside the button is carried over to its picture: pointer 130 on a button
            // at 100 whose look starts at 640 tests pixel 670. Where buttons overlap, the lowest
            // item that passes wins.
            if (gx_hit_test(37, e->looks[0].x + (px - r.x), e->looks[0].y + (py - r.y), 3, 0)) {
                hovered = i;
                break;
            }
        }
    }
    // The hover sound is limited to a change onto a real button or window item. The opening slide
    // is left out, because buttons moving under a resting pointer would set it off.
    if (g_m.state != SYSMENU_OPENING && hovered != g_m.hovered && hovered != -1 && hovered != 2 &&
        hovered != SYSMENU_ITEM_BAR && hovered != SYSMENU_ITEM_OPTIONS2)
        sysse_play4();
    g_m.hovered = hovered;
    return hovered;
}

void sysmenu_draw(int target, int hovered)
{
    if (savegame_get_record()->window_state != 0) return;
    // The two message window items are drawn even while the menu itself is disabled.
    for (int i = 0; i < 2; ++i)
        if (g_m.items[i].visible) draw_look(target, 37, &g_m.items[i], hovered == i ? 1 : 0, 0, 0, 0);
    if (!saved()->enabled) return;
    layout_set_viewport(0);
    const int style = sysmenu_style();
    int dx = 0, dy = 0;
    if (style <= 2) {
        if (g_m.state == SYSMENU_CLOSED) return;
        // The slide runs from the closed position (the bar's height or width outside) to the open one.
        const HIT_AREA* bar = item(SYSMENU_ITEM_BAR);
        const float away = 1.0f - sysmenu_slide_progress();
        // With a bar 80 high and progress 0.25, away is 0.75: style 0 draws 60 above its place and
        // style 1 draws 60 below. Style 2 uses the width and comes in from the right.
        if (style == 0) dy = (int)(-bar->h * away);
        else if (style == 1) dy = (int)(bar->h * away);
        else dx = (int)(bar->w * away);
        // The scene darkens to half while the bar is open: strength 256 - 128 x progress while opening
        // or open, 128 + 128 x progress while closing (progress of the running slide, 0 to 1).
        if (game_cfg()->menu_darkens) {
            // sysmenu_slide_progress runs from 1 down to 0 while closing, so it is turned round
            // here to give the progress of the slide itself. Halfway, both directions come to 192.
            const float p = g_m.state == SYSMENU_CLOSING ? 1.0f - sysmenu_slide_progress() : sysmenu_slide_progress();
            const int strength = g_m.state == SYSMENU_CLOSING ? 128 + (int)(128 * p) : 256 - (int)(128 * p);
            fx_layer4_draw(target, strength);
        }
        int32_t bw = 0, bh = 0;
        if (gx_texture_size(33, &bw, &bh) == 0 && bw > 0 && bh > 0) {
            gx_gap_scale(33, bar->w, bar->h, bw, bh);
            gx_draw_sprite(target, 33, bar->x + dx, bar->y + dy, 0, 0, bw, bh, kDrawKind, 0, 0, 0, 0, 0.0f, G2D_P_NONE);
        }
    } else if (style > 3) {
        return;
    }
    // Items 3 to 10 are plain decorations from slot 38 that move with the bar; one without a
    // picture part draws nothing.
    for (int i = 3; i <= 10; ++i) draw_look(target, 38, &g_m.items[i], 0, dx, dy, 0);
    for (int j = 0; j < SYSMENU_BUTTONS; ++j) {
        const SYSMENU_BUTTON& b = buttons()[j];
        const HIT_AREA* e = item(SYSMENU_FIRST_BUTTON + j);
        if (!e->visible || b.code < 1 || b.code > 28) continue;
        // Buttons with these codes are not painted here, even when they are visible.
        if (b.code == 9 || b.code == 12 || b.code == 21 || b.code == 22 || b.code == 26 || b.code == 27) continue;
        int look = hovered == SYSMENU_FIRST_BUTTON + j ? 1 : 0;
        const bool on = (b.code == 4 && msgwin_auto_on()) || (b.code == 5 && msgwin_skip_on());
        // The looks are 0 normal, 1 hovered, 2 switched on, and 3 switched on and hovered.
        if (on) look += 2;
        int alpha = 0;
        if (!e->enabled) {
            if (game_cfg()->disabled_look == 0) {
                // Look 2 already means switched on for auto and skip, so these two are dimmed
                // instead of taking it as their disabled look.
                if (b.code == 4 || b.code == 5) alpha = -192;
                else look = 2;
            } else {
                alpha = -192;
            }
        }
        // The button with code 15 fades together with the mouse pointer and is left out once fully
        // transparent.
        if (b.code == 15) {
            alpha = pointer_fade_alpha(pointer_fade_global(), alpha);
            if (alpha <= -255) continue;
        }
        draw_look(target, 37, e, look, dx, dy, alpha);
    }
}

// Tries the pad, then cancel on an open bar, then the function keys; the first hit wins. Without
// one the item comes back unchanged, otherwise the result is base plus the button's item number
// and by_key is set.
int sysmenu_input(int base, int it, int* by_key)
{
    if (!saved()->enabled) return it;
    int j = -1;
    // Looks at the state in the record, not at the enabled flag, so a button that is only greyed
    // for now is still returned. With also_three a hidden button of state 3 can be reached too.
    auto remembered = [](int code, bool also_three) {
        const int b = sysmenu_find_button(code);
        if (b < 0) return -1;
        const int s = buttons()[b].state;
        return s == 1 || (also_three && s == 3) ? b : -1;
    };
    if (!sysmenu_blocks_input()) {
        // Indexed by pad action: action 3 looks for the button with code 4. Entry 0 only fills the
        // place of no action.
        static const int kPadCodes[6] = {0, 19, 6, 4, 5, 8};
        const int a = game_input_pad_action();
        if (a >= 1 && a <= 5) j = remembered(kPadCodes[a], true);
    }
    if (j < 0 && g_m.state == SYSMENU_OPEN && sysmenu_uses_bar() && game_input_cancel_pressed(1))
        j = sysmenu_find_button(15);
    if (j < 0 && !game_input_shift_down()) {
        // F3-F9 are logical keys 21-27.
        static const int kKeyCodes[7] = {1, 2, 3, 0, 10, 11, 8};
        for (int k = 0; k < 7 && j < 0; ++k) {
            if (!game_input_key_pressed(21 + k) || !kKeyCodes[k]) continue;
            // Code 8 is accepted in whatever state its button is; the others must be stored as
            // shown and enabled.
            j = kKeyCodes[k] == 8 ? sysmenu_find_button(8) : remembered(kKeyCodes[k], false);
        }
    }
    if (j < 0) return it;
    if (by_key) *by_key = 1;
    return base + SYSMENU_FIRST_BUTTON + j;
}

int sysmenu_navigate(int it, CHIT_AREA_LIST* list)
{
    (void)list;
    if (!saved()->enabled) return 0;
    if (game_input_menu_pressed()) return sysmenu_click(it, list, 1);
    // Removes the selection of an earlier step, so that a leave code set below can only come from
    // this press.
    hit_set_selection(&g_m.list, -1);
    if (!game_input_nav_enabled()) {
        const int d = game_input_direction(0);
        if (!d || !item(it)) return 0;
        const int group = item(it)->group;
        const int next = d < 0 ? hit_navigate_prev(&g_m.list, group, it, 1) : hit_navigate_next_from(&g_m.list, group, it, 1);
        return next >= 0;
    }
    const int d = game_input_direction(1);
    // Directions are numbered like a keypad, and only the four straight ones move between buttons.
    if (d != 2 && d != 4 && d != 6 && d != 8) return 0;
    // From anywhere outside the buttons, the first press goes to the first button rather than
    // following a neighbour.
    if (!sysmenu_is_button_item(it)) {
        const int first = hit_navigate_next(&g_m.list, 1, -1, 0);
        return first >= 0;
    }
    const int dir = d == 8 ? HIT_NEIGHBOUR_UP : d == 2 ? HIT_NEIGHBOUR_DOWN : d == 4 ? HIT_NEIGHBOUR_LEFT : HIT_NEIGHBOUR_RIGHT;
    int target = item(it)->neighbour[dir];
    // A disabled target is followed further in the same direction; the walk is bounded so that a loop of
    // disabled buttons that does not pass the start ends too.
    for (int steps = 0; steps <= SYSMENU_ITEMS; ++steps) {
        if (target == -1 || target == it) return 0;
        // A leave code is no item: it is stored as the list's selection for the caller to read,
        // and the step counts as done.
        if (target == NAV_LEAVE_A || target == NAV_LEAVE_B) {
            hit_set_selection(&g_m.list, target);
            return 1;
        }
        // The code for the last item stands for the one hovered at the latest sysmenu_update.
        if (target == NAV_LAST) target = g_m.hovered;
        const HIT_AREA* e = item(target);
        if (!e) return 0;
        if (e->enabled) {
            hit_warp_to_entry(&g_m.list, target);
            return 1;
        }
        target = e->neighbour[dir];
    }
    return 0;
}

// Acts only on a fully open or fully closed bar; during a slide it returns 0 and changes nothing.
int sysmenu_toggle()
{
    if (!saved()->enabled || !sysmenu_uses_bar()) return 0;
    if (g_m.state == SYSMENU_CLOSED) {
        SysMenu_Open(0);
        return 1;
    }
    if (g_m.state == SYSMENU_OPEN) {
        sysmenu_begin_close(game_cfg()->menu_close_sound);
        return 1;
    }
    return 0;
}

void sysmenu_cancel_close()
{
    if (g_m.state != SYSMENU_OPEN) return;
    if (game_input_cancel_pressed(1) || game_input_key_pressed(10)) sysmenu_begin_close(game_cfg()->menu_close_sound);
}

int sysmenu_right_open()
{
    const USER_SETTINGS* u = syssave_get_settings2();
    // Index 318 - 316 is the third action code. This only reports that a right click would open
    // the closed bar; it opens nothing.
    return saved()->enabled && u && u->action_codes[318 - 316] == 9 && game_input_mouse_right_test() && sysmenu_uses_bar() &&
           g_m.state == SYSMENU_CLOSED;
}

int sysmenu_get_state() { return g_m.state; }
int sysmenu_is_enabled() { return saved()->enabled; }

// Changes the flag alone. Items and slide stay as they are, which is why sysmenu_op_menu closes
// the menu right after it.
void sysmenu_set_enabled(int on) { saved()->enabled = on ? 1 : 0; }

int sysmenu_style() { return game_cfg()->menu_style; }
int sysmenu_uses_bar()
{
    const int s = sysmenu_style();
    return s >= 0 && s <= 2;
}
int sysmenu_blocks_input() { return sysmenu_uses_bar() && g_m.state != SYSMENU_CLOSED; }
int sysmenu_bar_active(int step_test)
{
    if (!sysmenu_uses_bar()) return 0;
    // With step_test only a running slide counts; without it, every state but closed does.
    return step_test ? g_m.state == SYSMENU_OPENING || g_m.state == SYSMENU_CLOSING : g_m.state != SYSMENU_CLOSED;
}
int sysmenu_bar_open() { return sysmenu_uses_bar() && g_m.state == SYSMENU_OPEN; }
int sysmenu_opened_by_key() { return g_m.by_key; }
CHIT_AREA_LIST* sysmenu_list() { return &g_m.list; }

float sysmenu_slide_progress()
{
    const float p = g_m.slide / SYSMENU_SLIDE_UNITS;
    // Clamped, since the last step of a slide can overshoot. A quarter of the way gives 0.25 while
    // opening and 0.75 while closing.
    const float f = p < 0 ? 0 : p > 1 ? 1 : p;
    switch (g_m.state) {
    case SYSMENU_OPENING: return f;
    case SYSMENU_OPEN: return 1;
    case SYSMENU_CLOSING: return 1 - f;
    default: return 0;
    }
}

int sysmenu_saving_possible()
{
    if (cfg_get_system()) {
        if (cfg_get_saveload()->save_any_time) return 1;
    }
    CMESSAGE_TEXT* m = msgwin_engine();
    // Otherwise a paged message must be waiting for the player, or the hotspot service must report
    // an enabled one.
    if (m && msg_is_paged(m) && msg_test_flags(m, MSGF_WAITING)) return 1;
    return link(g_m.links.hotspot_enabled);
}

// Leaves state and look alone; sysmenu_set_button_state has to follow for the change to show.
void sysmenu_set_button(int j, int code, int param0, int param1)
{
    if (j < 0 || j >= SYSMENU_BUTTONS) return;
    SYSMENU_BUTTON& b = buttons()[j];
    b.code = code;
    b.param[0] = param0;
    b.param[1] = param1;
}

void sysmenu_set_button_state(int j, int state, int remember)
{
    if (j < 0 || j >= SYSMENU_BUTTONS) return;
    show_state(j, state, remember);
}

int sysmenu_find_button(int code)
{
    // If two buttons share a code, only the one with the lower index is found.
    for (int j = 0; j < SYSMENU_BUTTONS; ++j)
        if (buttons()[j].code == code) return j;
    return -1;
}

int sysmenu_is_button_item(int it) { return it >= SYSMENU_FIRST_BUTTON && it < SYSMENU_FIRST_BUTTON + SYSMENU_BUTTONS; }

const SYSMENU_BUTTON* sysmenu_button(int j) { return j >= 0 && j < SYSMENU_BUTTONS ? &buttons()[j] : nullptr; }

void sysmenu_set_hint(int j, const char* text)
{
    if (j < 0 || j >= SYSMENU_BUTTONS) return;
    // Cut to 63 bytes; the last byte is set separately, because strncpy does not end a text that
    // fills its limit. A null text clears the hint.
    std::strncpy(g_m.hint[j], text ? text : "", sizeof g_m.hint[j] - 1);
    g_m.hint[j][sizeof g_m.hint[j] - 1] = 0;
}

const char* sysmenu_hint(int j) { return j >= 0 && j < SYSMENU_BUTTONS ? g_m.hint[j] : ""; }

void sysmenu_refresh_log() { refresh_one(6, link(g_m.links.log_entries) > 0); }

void sysmenu_refresh_save()
{
    if (cfg_get_system() && cfg_saveload_enabled()) refresh_one(11, savegame_quick_exists() != 0);
}

void sysmenu_refresh_voice() { refresh_one(19, msgwin_voice_of_text() != nullptr); }

void sysmenu_text_shown()
{
    // A bar refreshes its buttons each time it opens, so only the styles without one need this
    // when a new text appears.
    if (sysmenu_uses_bar()) return;
    sysmenu_refresh_log();
    sysmenu_refresh_voice();
}

void sysmenu_refresh_buttons()
{
    // The stored states come first and wipe the old marks. The passes below then lay the current
    // restrictions over them, so they must not run earlier.
    for (int j = 0; j < SYSMENU_BUTTONS; ++j) {
        buttons()[j].override_mark = 0;
        apply_state(j);
    }
    sysmenu_refresh_log();
    sysmenu_refresh_save();
    sysmenu_refresh_voice();
    if (!cfg_get_system()) return;
    const int32_t replay_saves = cfg_get_saveload()->replay_saving, screen_on = cfg_get_saveload()->present;
    if (!sysmenu_saving_possible() || (link(g_m.links.replay_running) && replay_saves == 0)) {
        if (screen_on) {
            static const int kSave[2] = {1, 2};
            // Not remembered, because this depends on the moment: the next refresh starts from the
            // stored states again.
            disable_codes(kSave, 2, 0);
        }
        if (cfg_saveload_enabled()) {
            static const int kQuick[2] = {10, 11};
            disable_codes(kQuick, 2, 0);
        }
    }
    if (link(g_m.links.is_map)) {
        static const int kMap[4] = {4, 5, 6, 7};
        // Unlike the save buttons above, these are written to the record as disabled. They stay so
        // until a state is set or restored.
        disable_codes(kMap, 4, 1);
    }
    // Hiding comes last so that a button whose screen does not exist ends up hidden rather than
    // greyed.
    if (!screen_on) {
        hide_code(1);
        hide_code(2);
    }
    if (!cfg_saveload_enabled()) {
        hide_code(10);
        hide_code(11);
    }
    if (!cfg_get_options()->present) hide_code(3);
}

void sysmenu_backup_states()
{
    for (int j = 0; j < SYSMENU_BUTTONS; ++j) g_m.backup[j] = buttons()[j].state;
}

// Needs a backup before it: each entry is zeroed once used, so a second call in a row would store
// state 0 and hide every button.
void sysmenu_restore_states()
{
    for (int j = 0; j < SYSMENU_BUTTONS; ++j) {
        show_state(j, g_m.backup[j], 1);
        g_m.backup[j] = 0;
    }
}

int sysmenu_bar_entry(int list)
{
    if (!cfg_get_system()) return -1;
    const int32_t fixed = game_cfg()->bar_picture;
    // A fixed picture in the configuration wins over the variants by window size.
    if (fixed != -1) return fixed;
    if (list < 0 || list > 0) return -1;
    // The variants of the bar picture by window size (system configuration 2064 + 96 × list); without a
    // suitable variant there is no bar picture and the bar draws its buttons alone.
    const RES_ENTRY* entries = cfg_get_system()->variants[1 + list];
    int w = 0, h = 0;
    layout_get_window_size(&w, &h);
    CRES_LIST rl;
    reslist_init(&rl, entries, 8, w, h);
    int i = reslist_exact(&rl);
    // An exact match for the window size is preferred; the nearest variant is only the second
    // choice.
    if (i < 0) i = reslist_nearest(&rl, 4);
    return i >= 0 ? entries[i].value : -1;
}

// Returns 0 only when the picture is in slot 33, and 1 for a style without a bar, an entry out of
// range or a failed read. place_items takes the bar's size from this slot, so the picture should
// be loaded before the items are placed.
int sysmenu_load_skin(CARCHIVE* archive, int entry)
{
    if (!sysmenu_uses_bar() || !archive || entry < 0 || entry >= arc_entry_count(archive)) return 1;
    if (arc_load_range(archive, entry, entry + 1, 0) != 0) return 1;
    return gx_load_archive_image(33, entry, archive, 0, GX_LOAD_TEXTURE) == 0 ? 0 : 1;
}

void sysmenu_free_bar() { gx_free_texture(33); }

void sysmenu_op_menu(int a)
{
    if (a == 3) {
        SysMenu_Open(0);
        return;
    }
    // The flag is set before closing because sysmenu_close reads it to decide whether the opener
    // can be used. 0 turns the menu off and any value but 0 and 3 turns it on.
    sysmenu_set_enabled(a);
    sysmenu_close();
}

void sysmenu_op_button(int j, int code, int p, int q, int state)
{
    // Save, load and the quick buttons are shown disabled while a scene replay is asked for, unless the
    // replay runs and the save and load layout lets it save (the actions then show their notice).
    SCENE_REPLAY_REQUEST replay;
    scene_get_replay_request(&replay);
    if (state == 1 && replay.index >= 0 && (code == 1 || code == 2 || code == 10 || code == 11) &&
        !(scene_is_replay_running(-1) && cfg_get_system() && cfg_get_saveload()->replay_saving != 0))
        state = 2;
    sysmenu_set_button(j, code, p, q);
    // Remembered, so a state lowered to 2 for a replay also ends up in the record.
    sysmenu_set_button_state(j, state, 1);
    if (sysmenu_uses_bar()) {
        // A closed bar must not show the button yet. It is hidden for display only, and the
        // remembered state appears at the next opening.
        if (g_m.state == SYSMENU_CLOSED) sysmenu_set_button_state(j, 0, 0);
        return;
    }
    // Without a bar there is no later opening to refresh the button, so its condition is checked
    // at once.
    if (code == 6) sysmenu_refresh_log();
    else if (code == 11) sysmenu_refresh_save();
    else if (code == 19) sysmenu_refresh_voice();
}
