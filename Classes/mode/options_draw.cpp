// Options screen, presentation: which widgets take input on each page, how every widget is drawn from the
// picture sheets, the drawing of each phase, and the help line of the hovered item.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/floatbtn.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/options_internal.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "engine/base/sound_manager.h"

namespace options_detail {

namespace {

// Decides for the options screen which items can be chosen, which look each one shows and which
// help text belongs to it. Both sides read the same sources: the configuration says which widgets
// exist, the two settings records give their values, and widget_of turns an item number into a
// widget with its state. options_update_buttons enables the items of the current page, and
// draw_screen draws the same page by phase. Each page therefore has an enabling and a drawing
// function that have to follow the same conditions. Nothing here changes a setting, so the caller
// has to refresh the buttons after a value, the page or the selected character changes.
APP_SETTINGS* app() { return syssave_get_settings1(); }
USER_SETTINGS* user() { return syssave_get_settings2(); }
int clamp100(int v) { return std::clamp(v, 0, 100); }

// Row 0 is the master switch from the application settings; rows 1 to 4 use the user's switches 0
// to 3. Any other row counts as off.
int row_on(int row)
{
    if (row == 0) return app()->all_sound != 0;
    return row > 0 && row < 5 && user()->sound_switch[row - 1] != 0;
}

// Shifted as unsigned, so the sign of the stored value cannot affect the result.
int confirm_bit(int b) { return (int)((uint32_t)user()->confirm_bits >> b & 1u); }

// The chosen speed button: class 4 - value / 20, with 100 counting as 99.
int speed_button() { return 4 - std::min(clamp100(app()->text_speed), 99) / 20; }

// What a choice or toggle item shows. kind: 0 not a widget, 1 choice (chosen: the value is this item),
// 2 toggle (on: the value is set).
struct WIDGET {
    int kind;
    int on;
};

// Example for a choice pair starting at 162: value 0 lights 162, any other value lights 163. As a
// toggle only the first item is a widget, and the second comes back as kind 0.
WIDGET pair_widget(int item, int first, int32_t kind_value, int value)
{
    const int kind = widget_kind(kind_value);
    if (kind == 2) return {item == first ? 2 : 0, value != 0};
    if (kind == 1) return {1, item == first + (value != 0 ? 1 : 0)};
    return {0, 0};
}

// The one place that links item numbers to settings. Both options_widget_look and enable_choice
// use it, so the button drawn as chosen is also the one that is disabled.
WIDGET widget_of(int item)
{
    const APP_SETTINGS* a = app();
    const USER_SETTINGS* u = user();
    const int sel = state().selected;
    // The buttons run from high to low: 100 is cut to 99, 99 / 20 is 4, and 4 - 4 lights button 0.
    // A speed of 50 lights button 2, and 0 lights button 4.
    if (item >= OPT_ITEM_SPEED && item < OPT_ITEM_SPEED + 5) return {1, item - OPT_ITEM_SPEED == speed_button()};
    if (item == 162 || item == 163) return pair_widget(item, 162, opt()->choice_widgets[0], a->text_setting2);
    if (item == 164 || item == 165) return pair_widget(item, 164, opt()->choice_widgets[1], a->setting3);
    if (item >= 166 && item <= 168) return {1, item - 166 == a->option298};
    // The first item stands for a set value here, the other way round from pair_widget, where the
    // first item stands for zero.
    if (item == 169 || item == 170) return {1, (item == 169) == (u->options4[1] != 0)};
    if (item >= OPT_ITEM_COLOUR && item < OPT_ITEM_COLOUR + 28) {
        // The configured kinds have the reverse meaning here: 1 is a single toggle on the first
        // item, 2 a choice among 28 colours.
        const int kind = widget_kind(opt()->font_colour_widget);
        if (kind == 1) return {item == OPT_ITEM_COLOUR ? 2 : 0, u->options4[2] != 0};
        return {kind == 2 ? 1 : 0, item - OPT_ITEM_COLOUR == u->options4[2]};
    }
    if (item == 200 || item == 201) return pair_widget(item, 200, opt()->choice_option_widgets[0], a->option299);
    if (item == 202 || item == 203) return pair_widget(item, 202, opt()->choice_option_widgets[1], u->options4[3]);
    if (item >= OPT_ITEM_SWITCH && item < OPT_ITEM_SWITCH + 5) return {2, row_on(item - OPT_ITEM_SWITCH)};
    if (item >= OPT_ITEM_BANNER && item < OPT_ITEM_BANNER + 5) return {1, item - OPT_ITEM_BANNER == u->banner_time};
    if (item >= OPT_ITEM_VOICE && item < OPT_ITEM_VOICE + 2 * OPTIONS_CHARACTERS) {
        // Two items per character: the even one switches the voice, the odd one selects the
        // character. Offset 5 is the select button of character 2. The voice switches follow the
        // four sound switches in the same array, hence 4 + k.
        const int k = (item - OPT_ITEM_VOICE) / 2;
        if ((item - OPT_ITEM_VOICE) % 2 == 0) return {2, u->sound_switch[4 + k] != 0};
        return {1, k == sel};
    }
    // Shows the byte of the selected character, and off when no valid character is selected.
    if (item == OPT_ITEM_CHAR_TOGGLE) return {2, sel >= 0 && sel < OPTIONS_CHARACTERS && u->voice_bytes[sel] != 0};
    if (item >= OPT_ITEM_WINDOW_MODE && item < OPT_ITEM_WINDOW_MODE + 3) return {1, item - OPT_ITEM_WINDOW_MODE == a->screen_mode};
    if (item == 283 || item == 284) return {1, item - 283 == (a->run_in_background != 0 ? 1 : 0)};
    if (item >= OPT_ITEM_HANDLE_HIDE && item < OPT_ITEM_HANDLE_HIDE + 5) return {1, item - OPT_ITEM_HANDLE_HIDE == u->handle_auto_hide};
    if (item >= OPT_ITEM_USER307 && item < OPT_ITEM_USER310) {
        // Rounds down to the first item of the pair: offset 3 belongs to the pair at offset 2 and
        // so to option 1. The stored value picks the item within the pair.
        const int first = OPT_ITEM_USER307 + (item - OPT_ITEM_USER307) / 2 * 2;
        return {1, item - first == u->options307[(first - OPT_ITEM_USER307) / 2]};
    }
    if (item == 297 || item == 298) return pair_widget(item, 297, opt()->script_option_widget, u->options307[3]);
    if (item >= OPT_ITEM_CONFIRM && item < OPT_ITEM_CONFIRM + 18) {
        // Two items per confirmation bit, the even one for a set bit. Offset 7 is the odd item of
        // bit 3 and is chosen while that bit is clear.
        const int b = (item - OPT_ITEM_CONFIRM) / 2;
        const bool on_item = (item - OPT_ITEM_CONFIRM) % 2 == 0;
        const int kind = widget_kind(opt()->confirm_widgets[b]);
        // As a toggle only the even item takes part; the odd one is neither drawn nor enabled.
        if (kind == 2) return {on_item ? 2 : 0, confirm_bit(b)};
        if (kind == 1) return {1, on_item == (confirm_bit(b) != 0)};
    }
    return {0, 0};
}

void enable(int item, int on) { hit_set_enabled(list(), item, on ? 1 : 0); }

// A choice group: every item on but the chosen one.
void enable_choice(int first, int count)
{
    for (int i = first; i < first + count; ++i) enable(i, !widget_of(i).on);
}

// A pair of kind 1 (choice), 2 (toggle on its first item) or 0 (none).
void enable_pair(int first, int32_t kind_value)
{
    const int kind = widget_kind(kind_value);
    if (kind == 1) enable_choice(first, 2);
    else if (kind == 2) enable(first, 1);
}

void enable_text_page()
{
    // Speed widget 1 is a slider, 2 is the row of five buttons; any other kind offers neither.
    if (widget_kind(opt()->speed_widget) == 1) enable(OPT_ITEM_SPEED_KNOB, 1);
    else if (widget_kind(opt()->speed_widget) == 2) enable_choice(OPT_ITEM_SPEED, 5);
    enable(OPT_ITEM_SPEED2_KNOB, opt()->second_speed_slider == 1);
    enable_pair(162, opt()->choice_widgets[0]);
    // The voice row setting governs the pair at 164 and the choice at 166 together, and
    // draw_text_page groups them in the same way.
    if (opt()->voice_row) {
        enable_pair(164, opt()->choice_widgets[1]);
        const int choices = opt()->window_option_choices;
        // The setting is one less than the number of buttons: 1 offers two, 2 offers three.
        if (choices == 1 || choices == 2) enable_choice(166, choices + 1);
    }
    if (opt()->click_stops_auto) enable_choice(169, 2);
    if (widget_kind(opt()->font_colour_widget) == 2) enable_choice(OPT_ITEM_COLOUR, 28);
    else if (widget_kind(opt()->font_colour_widget) == 1) enable(OPT_ITEM_COLOUR, 1);
    enable_pair(200, opt()->choice_option_widgets[0]);
    enable_pair(202, opt()->choice_option_widgets[1]);
}

// The switches and test buttons are offered to the pad as well as to the mouse and keyboard: every control
// that the mouse reaches, the pad reaches too.
void enable_sound_page()
{
    for (int row = 0; row < 5; ++row) {
        if (!sound_row_present(row)) continue;
        enable(OPT_ITEM_SWITCH + row, opt()->sound_switches);
        // Each sound row takes five item numbers, with the knob at offset 1 and the test button at
        // offset 3.
        enable(OPT_ITEM_SOUND_ROW + 5 * row + 1, 1);
        // A row that is switched off cannot be tested; draw_test_button then shows its button
        // dimmed.
        enable(OPT_ITEM_SOUND_ROW + 5 * row + 3, opt()->test_buttons && row_on(row));
    }
    if (opt()->banner_choice) enable_choice(OPT_ITEM_BANNER, 5);
}

void enable_voice_page()
{
    // Only value 2 of the voice row setting brings the per-character controls; other non-zero
    // values affect the text and sound pages alone.
    if (opt()->voice_row != 2) return;
    const OPTIONS_STATE& g = state();
    for (int k = 0; k < character_count(); ++k) {
        // A character's switch is offered once its saved flag is set. Until then draw_voice_page
        // shows the not-offered look in its place.
        enable(OPT_ITEM_VOICE + 2 * k, syssave_flag_get(opt()->character_flag_base + k));
        // The selected character's button is off, as choosing it again would change nothing.
        enable(OPT_ITEM_VOICE + 2 * k + 1, opt()->select_buttons && k != g.selected);
    }
    for (int j = 0; j < voice_rows(); ++j) {
        enable(OPT_ITEM_VOICE_ROW + 5 * j + 1, 1);
        enable(OPT_ITEM_VOICE_ROW + 5 * j + 3, opt()->voice_test_buttons != 0);
    }
    // The selection is checked before it is used as an index, as there may be no selected
    // character.
    if (g.selected >= 0 && g.selected < character_count() && opt()->character_toggle[g.selected])
        enable(OPT_ITEM_CHAR_TOGGLE, 1);
}

void enable_display_page()
{
    enable(OPT_ITEM_DISPLAY_KNOB, opt()->display_slider != 0);
    if (!opt()->window_mode_fixed) {
        enable(280, 1);
        enable(281, !opt()->no_full_screen);
        enable(282, cfg_get_renderer_kind() != 0);
        // Has to come last: it switches off the mode in use, whichever of the lines above has just
        // enabled it.
        enable(OPT_ITEM_WINDOW_MODE + app()->screen_mode, 0);
    }
    if (!opt()->no_background_running) enable_choice(283, 2);
}

// Each configuration entry brings in one group of widgets. draw_system_page tests the same
// entries, so the two must change together.
void enable_system_page()
{
    enable(OPT_ITEM_WINDOW_KNOB, opt()->system_sliders[0] != 0);
    enable(OPT_ITEM_HANDLE_KNOB, opt()->system_sliders[1] != 0);
    enable(OPT_ITEM_PLACE_HANDLE, opt()->system_items[0] != 0);
    if (opt()->system_items[1]) enable_choice(OPT_ITEM_HANDLE_HIDE, 5);
    if (opt()->system_items[2]) enable_choice(291, 2);
    if (opt()->system_items[3]) enable_choice(293, 2);
    if (opt()->system_items[4]) enable_choice(295, 2);
    enable_pair(297, opt()->script_option_widget);
}

void enable_confirm_page()
{
    for (int b = 0; b < 9; ++b) {
        const int kind = widget_kind(opt()->confirm_widgets[b]);
        // Enables the item that would change the bit: for bit 2 that is offset 5 while the bit is
        // set and offset 4 while it is clear.
        if (kind == 1) enable(confirm_bit(b) ? OPT_ITEM_CONFIRM + 2 * b + 1 : OPT_ITEM_CONFIRM + 2 * b, 1);
        else if (kind == 2) enable(OPT_ITEM_CONFIRM + 2 * b, 1);
    }
}

void enable_key_page()
{
    // An icon configured as -1 does not exist; it is neither enabled nor drawn.
    for (int i = 0; i < 16; ++i) enable(OPT_ITEM_KEY_ICON + i, opt()->key_icons[i] != -1);
}

}  // namespace

// Answers from the configuration alone, whatever page is on show. A slider number outside the
// known ones is absent.
int slider_present(int s)
{
    if (s == SL_SPEED) return widget_kind(opt()->speed_widget) == 1;
    if (s == SL_SPEED2) return opt()->second_speed_slider == 1;
    if (s >= SL_SOUND && s < SL_SOUND + 5) return sound_row_present(s - SL_SOUND);
    if (s == SL_DISPLAY) return opt()->display_slider != 0;
    if (s == SL_WINDOW) return opt()->system_sliders[0] != 0;
    if (s == SL_HANDLE) return opt()->system_sliders[1] != 0;
    // The voice sliders need the full voice page, and there are only as many as it has rows.
    if (s >= SL_VOICE && s < SL_COUNT) return opt()->voice_row == 2 && s - SL_VOICE < voice_rows();
    return 0;
}

// Gives the stored value as 0 to 100, whatever the settings hold. Sliders without a value of their
// own give 0.
int slider_value(int s)
{
    const APP_SETTINGS* a = app();
    const USER_SETTINGS* u = user();
    if (s == SL_SPEED) return clamp100(a->text_speed);
    if (s == SL_SPEED2) return clamp100(u->options4[0]);
    if (s == SL_SOUND) return clamp100(a->master_volume);
    // The sliders for sound rows 1 to 4 use volumes 0 to 3; the characters' volumes follow from 4
    // on.
    if (s > SL_SOUND && s < SL_SOUND + 5) return clamp100(u->volume[s - SL_SOUND - 1]);
    if (s == SL_DISPLAY) return clamp100(u->level);
    if (s == SL_WINDOW) return clamp100(u->frame_opacity);
    if (s == SL_HANDLE) return clamp100(u->handle_opacity);
    if (s >= SL_VOICE && s < SL_COUNT) {
        // With a single voice row the slider belongs to the selected character, otherwise each row
        // belongs to the character of the same number. No selection gives 0.
        const int k = opt()->voice_slider_rows == 1 ? state().selected : s - SL_VOICE;
        return k >= 0 && k < OPTIONS_CHARACTERS ? clamp100(u->volume[4 + k]) : 0;
    }
    return 0;
}

// A test counts as playing only while its channel is really sounding and the kind's last started
// index is this one. The button thus falls back by itself when the sound ends, and two buttons
// sharing a channel do not light up together.
int test_playing(int kind, int index)
{
    static const int channels[3] = {7, 8, 9};
    return kind >= 0 && kind < 3 && state().test[kind] == index && sound_get_state(channels[kind]) == SOUND_STATE_PLAYING;
}

// ---- drawing ----

namespace {

void draw_rect(int slot, const HIT_AREA* e, const HIT_SOURCE_RECT& r, int alpha, int dx = 0, int dy = 0)
{
    // A look without a width or height means that there is nothing to draw for the item.
    if (!e || r.w <= 0 || r.h <= 0) return;
    screen_draw_part(slot, e->x + dx, e->y + dy, r.x, r.y, r.w, r.h, alpha);
}

void draw_look(int slot, int item, int look, int alpha = 0)
{
    // The mask keeps the number within the four looks an item has.
    if (const HIT_AREA* e = hit_entry(list(), item)) draw_rect(slot, e, e->looks[look & 3], alpha);
}

// A third look placed at 0, 0 on the sheet counts as not given, so a real one must start
// elsewhere.
bool has_selected_look(const HIT_AREA* e) { return e && (e->looks[2].x != 0 || e->looks[2].y != 0); }

void draw_widget(int item, int hovered)
{
    if (!hit_entry(list(), item)) return;
    // The look comes from the setting and the hover state together, so callers pass nothing but
    // the hovered item.
    draw_look(SLOT_WIDGETS, item, options_widget_look(item, hovered == item));
}

void draw_widgets(int first, int count, int hovered)
{
    for (int i = first; i < first + count; ++i) draw_widget(i, hovered);
}

// The counterpart of enable_pair: a choice draws both items, a toggle just the first, any other
// kind none.
void draw_pair(int first, int32_t kind_value, int hovered)
{
    const int kind = widget_kind(kind_value);
    if (kind == 1) draw_widgets(first, 2, hovered);
    else if (kind == 2) draw_widget(first, hovered);
}

// A toggle that is not offered: the look of item 278 at its place.
void draw_not_offered(int item)
{
    const HIT_AREA* e = hit_entry(list(), item);
    const HIT_AREA* off = hit_entry(list(), OPT_ITEM_TOGGLE_OFF_LOOK);
    if (e && off) draw_rect(SLOT_WIDGETS, e, off->looks[0], 0);
}

void draw_number(int item, int value)
{
    const HIT_AREA* e = hit_entry(list(), item);
    int32_t sw = 0, sh = 0;
    // A digit sheet narrower than ten pixels would give digits of width 0, so no number is drawn,
    // nor is one when the sheet is not loaded.
    if (!e || gx_texture_size(SLOT_DIGITS, &sw, &sh) != 0 || sw < 10) return;
    const int w = sw / 10;
    char text[8];
    // Padded to three places, so the number is aligned to the right. For 45 the first place stays
    // empty, the 4 is drawn one digit width in and the 5 two widths in.
    std::snprintf(text, sizeof text, "%3d", clamp100(value));
    for (int i = 0; text[i]; ++i)
        if (text[i] >= '0' && text[i] <= '9') screen_draw_part(SLOT_DIGITS, e->x + i * w, e->y, (text[i] - '0') * w, 0, w, sh, 0);
}

void draw_slider(int s, int hovered, bool number)
{
    const OPTIONS_STATE& g = state();
    // The item numbers come from the state, so one function serves the sliders of all pages.
    const int track = g.slider_track[s], knob = g.slider_knob[s];
    draw_look(SLOT_SLIDERS, track, 0);
    const HIT_AREA* k = hit_entry(list(), knob);
    if (k) {
        const CSLIDER* sl = &g.sliders[s];
        // The knob stays highlighted while it is dragged, even when the pointer has left it.
        const HIT_SOURCE_RECT& r = k->looks[hovered == knob || sl->dragging ? 1 : 0];
        // Across, the knob follows the slider's position; its height comes from the layout.
        if (r.w > 0 && r.h > 0) screen_draw_part(SLOT_SLIDERS, slider_knob_x(sl), k->y, r.x, r.y, r.w, r.h, 0);
    }
    // The number's item is the one right after the knob.
    if (number) draw_number(knob + 1, slider_value(s));
}

void draw_test_button(int item, int playing, int hovered)
{
    const HIT_AREA* e = hit_entry(list(), item);
    if (!e) return;
    // The highlighted picture sits in the slot after the normal one, for the resting as well as
    // for the playing button.
    const int slot = (playing ? SLOT_TEST_PLAYING : SLOT_TEST) + (hovered == item ? 1 : 0);
    // A disabled button, such as the one of a row that is switched off, is shown fainter.
    const int alpha = !hit_is_enabled(list(), item) ? -96 : 0;
    screen_draw_slot(slot, e->x, e->y, alpha);
}

// Draws the page's pictures in item order, so later ones cover earlier ones. Some are tied to a
// setting: they are left out with the widgets they belong to, or they preview a value.
void draw_decorations(int first, int last, int page_kind)
{
    const USER_SETTINGS* u = user();
    const int phase = screen_mode_phase();
    for (int i = first; i <= last; ++i) {
        int alpha = 0, dx = 0, dy = 0;
        if (page_kind == OPT_PAGE_TEXT && i == 4 && !opt()->voice_row) continue;
        if (page_kind == OPT_PAGE_SOUND &&
            ((i == 24 && !opt()->music_row) || (i == 26 && !opt()->voice_row) || (i == 27 && !opt()->movie_row)))
            continue;
        // One place on the voice page shows the separately loaded character picture instead of a
        // part of the sheet; -1 means that no place is set aside for it.
        if (page_kind == OPT_PAGE_VOICE && opt()->character_decoration != -1 && i == 46 + opt()->character_decoration) {
            if (const HIT_AREA* e = hit_entry(list(), i)) screen_draw_slot(SLOT_CHARACTER, e->x, e->y, 0);
            continue;
        }
        if (page_kind == OPT_PAGE_SYSTEM) {
            // Turns a percentage into an alpha offset: 100 gives 0, 50 gives 127 - 255 = -128, and
            // 0 gives -255, which is invisible. The decoration thus shows the opacity while the
            // slider moves.
            if (i == 74 + opt()->decoration_opacity) alpha = clamp100(u->frame_opacity) * 255 / 100 - 255;
            // This picture is visible only while the first of the options307 values is set.
            if (i == 74 + opt()->decoration_pictures && !u->options307[0]) continue;
            if (i == 74 + opt()->decoration_handle) {
                // While the handle is being placed, floatbtn_draw shows the handle itself, so its
                // preview would appear twice.
                if (phase == PHASE_PLACE) continue;
                alpha = clamp100(u->handle_opacity) * 255 / 100 - 255;
                // The preview is moved by the saved position, relative to its place in the layout.
                dx = u->handle_x;
                dy = u->handle_y;
            }
        }
        if (const HIT_AREA* e = hit_entry(list(), i)) draw_rect(SLOT_PARTS, e, e->looks[0], alpha, dx, dy);
    }
}

void draw_common_decorations(bool under)
{
    for (int i = OPT_ITEM_COMMON_DECOR; i < OPT_ITEM_COMMON_DECOR + 6; ++i) {
        // The item's first user word decides whether it goes below or above the page's own
        // decorations. draw_page calls this once for each case, so every common decoration is
        // drawn once.
        const HIT_AREA* e = hit_entry(list(), i);
        if (e && (e->user_word[0] != 0) == under) draw_rect(SLOT_PARTS, e, e->looks[0], 0);
    }
}

void draw_tabs(int hovered)
{
    const OPTIONS_STATE& g = state();
    const int n = page_count();
    // With a single page there is nothing to switch between.
    if (n <= 1) return;
    const bool sub = is_sub_page(g.page);
    for (int i = 0; i < OPTIONS_PAGES; ++i) {
        // A sub page has no tab of its own, so the tab it belongs to is lit instead, even if that
        // tab lies beyond the normal page count.
        const bool lit = sub && i == lit_tab(g.page);
        if (i >= n && !lit) continue;
        const int item = OPT_ITEM_TAB + i;
        const int look = i == g.page || lit ? 2 : hovered == item ? 1 : 0;
        draw_look(SLOT_TABS, item, look);
    }
}

void draw_bottom_buttons(int hovered)
{
    // The pointer fade applies to the defaults and close buttons; the quit and title buttons stay
    // at full strength.
    POINTER_FADE* fade = pointer_fade_global();
    if (opt()->defaults_button)
        draw_look(SLOT_WIDGETS, OPT_ITEM_DEFAULTS, hovered == OPT_ITEM_DEFAULTS ? 1 : 0, pointer_fade_alpha(fade, 0));
    if (opt()->quit_button) draw_look(SLOT_WIDGETS, OPT_ITEM_QUIT, hovered == OPT_ITEM_QUIT ? 1 : 0);
    if (opt()->title_button) draw_look(SLOT_WIDGETS, OPT_ITEM_TITLE, hovered == OPT_ITEM_TITLE ? 1 : 0);
    // The close button has two pictures of its own instead of looks on the widget sheet.
    if (const HIT_AREA* e = hit_entry(list(), OPT_ITEM_CLOSE))
        screen_draw_slot(hovered == OPT_ITEM_CLOSE ? SLOT_CLOSE_HI : SLOT_CLOSE, e->x, e->y, pointer_fade_alpha(fade, 0));
}

// Follows enable_text_page condition by condition. A widget drawn here but not enabled there could
// be seen but not used.
void draw_text_page(int hovered)
{
    if (widget_kind(opt()->speed_widget) == 1) draw_slider(SL_SPEED, hovered, opt()->speed_numbers[0] != 0);
    else if (widget_kind(opt()->speed_widget) == 2) draw_widgets(OPT_ITEM_SPEED, 5, hovered);
    if (opt()->second_speed_slider == 1) draw_slider(SL_SPEED2, hovered, opt()->speed_numbers[1] != 0);
    draw_pair(162, opt()->choice_widgets[0], hovered);
    if (opt()->voice_row) {
        draw_pair(164, opt()->choice_widgets[1], hovered);
        const int choices = opt()->window_option_choices;
        if (choices == 1 || choices == 2) draw_widgets(166, choices + 1, hovered);
    }
    if (opt()->click_stops_auto) draw_widgets(169, 2, hovered);
    const int colour = widget_kind(opt()->font_colour_widget);
    if (colour == 2) {
        draw_widgets(OPT_ITEM_COLOUR, 28, hovered);
        // Kept to the last of the 28 colours, so the mark cannot land on an item behind them.
        const int chosen = std::min<int>(user()->options4[2], 27);
        // The mark follows the pointer over the colours and returns to the chosen one when it
        // leaves them.
        const int over = hovered >= OPT_ITEM_COLOUR && hovered < OPT_ITEM_COLOUR + 28 ? hovered : OPT_ITEM_COLOUR + chosen;
        const HIT_AREA* mark = hit_entry(list(), OPT_ITEM_COLOUR_MARK);
        const HIT_AREA* at = hit_entry(list(), over);
        // Uses the place of the colour but the picture of the mark.
        if (mark && at) draw_rect(SLOT_WIDGETS, at, mark->looks[0], 0);
    } else if (colour == 1) {
        draw_widget(OPT_ITEM_COLOUR, hovered);
    }
    draw_pair(200, opt()->choice_option_widgets[0], hovered);
    draw_pair(202, opt()->choice_option_widgets[1], hovered);
    if (state().preview_on) preview_draw();
}

void draw_sound_page(int hovered)
{
    for (int row = 0; row < 5; ++row) {
        if (!sound_row_present(row)) continue;
        if (opt()->sound_switches) draw_widget(OPT_ITEM_SWITCH + row, hovered);
        draw_slider(SL_SOUND + row, hovered, opt()->volume_numbers != 0);
        if (opt()->test_buttons) {
            // The kind picks the test channel: row 2 uses kind 1, row 3 kind 2, the others kind 0.
            // The index is the row less one, so row 3 asks for kind 2, index 2.
            static const int kinds[5] = {0, 0, 1, 2, 0};
            draw_test_button(OPT_ITEM_SOUND_ROW + 5 * row + 3, test_playing(kinds[row], row - 1), hovered);
        }
    }
    if (opt()->banner_choice) draw_widgets(OPT_ITEM_BANNER, 5, hovered);
}

void draw_voice_page(int hovered)
{
    if (opt()->voice_row != 2) return;
    const OPTIONS_STATE& g = state();
    for (int k = 0; k < character_count(); ++k) {
        const int sw = OPT_ITEM_VOICE + 2 * k;
        // The same saved flag that enables the switch decides here between its real look and the
        // not-offered one.
        if (syssave_flag_get(opt()->character_flag_base + k)) draw_widget(sw, hovered);
        else draw_not_offered(sw);
        // The selected character's button is passed as hovered, so it stays lit although it is
        // disabled.
        if (opt()->select_buttons)
            draw_look(SLOT_WIDGETS, sw + 1, options_widget_look(sw + 1, hovered == sw + 1 || k == g.selected));
    }
    for (int j = 0; j < voice_rows(); ++j) {
        draw_slider(SL_VOICE + j, hovered, opt()->voice_numbers != 0);
        const int k = opt()->voice_slider_rows == 1 ? g.selected : j;
        // The voice tests share kind 2 with sound row 3. Adding 4 to the character keeps their
        // indices apart from that row's index 2.
        if (opt()->voice_test_buttons)
            draw_test_button(OPT_ITEM_VOICE_ROW + 5 * j + 3, test_playing(2, 4 + k), hovered);
    }
    if (g.selected >= 0 && g.selected < character_count() && opt()->character_toggle[g.selected])
        draw_widget(OPT_ITEM_CHAR_TOGGLE, hovered);
}

void draw_display_page(int hovered)
{
    if (!opt()->window_mode_fixed) {
        draw_widget(280, hovered);
        // The windowed item is always drawn; the other two need full screen to be allowed and a
        // renderer kind other than 0, as in enable_display_page.
        if (!opt()->no_full_screen) draw_widget(281, hovered);
        if (cfg_get_renderer_kind() != 0) draw_widget(282, hovered);
    }
    if (!opt()->no_background_running) draw_widgets(283, 2, hovered);
    // Any non-zero setting shows the slider; 2 adds the number beside it.
    if (opt()->display_slider) draw_slider(SL_DISPLAY, hovered, opt()->display_slider == 2);
}

void draw_system_page(int hovered)
{
    if (opt()->system_sliders[0]) draw_slider(SL_WINDOW, hovered, opt()->system_numbers[0] != 0);
    if (opt()->system_sliders[1]) draw_slider(SL_HANDLE, hovered, opt()->system_numbers[1] != 0);
    if (opt()->system_items[0])
        draw_look(SLOT_WIDGETS, OPT_ITEM_PLACE_HANDLE, hovered == OPT_ITEM_PLACE_HANDLE ? 1 : 0);
    if (opt()->system_items[1]) draw_widgets(OPT_ITEM_HANDLE_HIDE, 5, hovered);
    if (opt()->system_items[2]) draw_widgets(291, 2, hovered);
    if (opt()->system_items[3]) draw_widgets(293, 2, hovered);
    if (opt()->system_items[4]) draw_widgets(295, 2, hovered);
    draw_pair(297, opt()->script_option_widget, hovered);
}

void draw_confirm_page(int hovered)
{
    // Nine questions with two items each, so question 3 starts at offset 6.
    for (int b = 0; b < 9; ++b) draw_pair(OPT_ITEM_CONFIRM + 2 * b, opt()->confirm_widgets[b], hovered);
}

// The parts-sheet look of the key icon whose action code a target holds.
int icon_of_code(int code)
{
    // The first icon with the code wins. Unused icons are passed over, so a code of -1 finds
    // nothing.
    for (int i = 0; i < 16; ++i)
        if (opt()->key_icons[i] != -1 && opt()->key_icons[i] == code) return i;
    return -1;
}

void draw_key_page(int hovered)
{
    const OPTIONS_STATE& g = state();
    // The six action codes are read as raw bytes 320 to 325 of the user settings, so the layout of
    // that record must not shift.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(user());
    for (int t = 0; t < 6; ++t) {
        // A code that no icon carries gives -1, and the target stays empty.
        const int icon = icon_of_code(bytes[320 + t]);
        const HIT_AREA* target = hit_entry(list(), OPT_ITEM_KEY_TARGET + t);
        const HIT_AREA* e = icon >= 0 ? hit_entry(list(), OPT_ITEM_KEY_ICON + icon) : nullptr;
        // Draws the icon's picture at the target's place; the icon itself also remains in the row
        // below.
        if (target && e) draw_rect(SLOT_PARTS, target, e->looks[0], 0);
    }
    // The icon being dragged is left out here, as draw_dragged_icon draws it at the pointer.
    for (int i = 0; i < 16; ++i)
        if (i != g.dragged_icon && opt()->key_icons[i] != -1)
            draw_look(SLOT_PARTS, OPT_ITEM_KEY_ICON + i, hovered == OPT_ITEM_KEY_ICON + i ? 1 : 0);
}

void draw_dragged_icon()
{
    const OPTIONS_STATE& g = state();
    if (g.dragged_icon < 0) return;
    int x, y;
    hit_get_mouse_logical(list(), &x, &y);
    // The grab offset is taken off the pointer position, so the icon moves with the pointer
    // without jumping to it when the drag begins.
    if (const HIT_AREA* e = hit_entry(list(), OPT_ITEM_KEY_ICON + g.dragged_icon))
        draw_rect(SLOT_PARTS, e, e->looks[0], 0, x - g.drag_x, y - g.drag_y);
}

// Draws one page from back to front. The system menu is reduced to its frame, the tabs and the
// bottom buttons; a normal page has a background, decorations and widgets.
void draw_page(int hovered)
{
    const OPTIONS_STATE& g = state();
    const int kind = page_kind_of(g.page);
    if (g.system_menu) {
        if (const HIT_AREA* e = hit_entry(list(), OPT_ITEM_FRAME)) {
            int32_t w = 0, h = 0;
            gx_texture_size(SLOT_FRAME, &w, &h);
            // Works on a copy, so drawing a frame leaves the animation itself as it was.
            TWEEN slide = g.slide;
            // The slide is a percentage: 0 puts the frame its whole height above its place, 100
            // right on it. At 75 a frame of height 200 is drawn 50 pixels too high.
            const int dy = (100 - tween_value_int(&slide)) * h / 100;
            screen_draw_slot(SLOT_FRAME, e->x, e->y - dy, 0);
        }
    } else {
        // With the game shown underneath, draw_screen has already filled the picture, and a
        // background would cover it.
        if (!g.game_under) {
            int ww, wh;
            screen_window_size(&ww, &wh);
            const bool title = g.from_title && opt()->over_caller && gx_texture_exists(SLOT_TITLE_BACKGROUND);
            if (title) gx_draw_fullscreen(0, SLOT_TITLE_BACKGROUND, G2D_KIND_COPY, ww, wh);
            // Over the title picture the background is blended so that the title shows through;
            // alone it is copied and replaces what was there.
            if (gx_texture_exists(SLOT_BACKGROUND))
                gx_draw_fullscreen(0, SLOT_BACKGROUND, title ? G2D_KIND_BLEND : G2D_KIND_COPY, ww, wh);
        }
        // On a sub page the bottom buttons lie under the decorations; on other pages they are
        // drawn last, at the end of this function. The two conditions exclude each other, so they
        // are drawn once.
        if (is_sub_page(g.page)) draw_bottom_buttons(hovered);
        draw_common_decorations(true);
        // The first and last decoration item for each page kind, in the order of the kind's
        // number. The blocks follow each other without a gap from 0 to 133, and draw_decorations
        // counts on them: its items from 74 on lie in the system page's block.
        static const int ranges[7][2] = {{0, 21}, {22, 43}, {44, 61}, {62, 71}, {72, 97}, {98, 123}, {124, 133}};
        // A page without a kind gets only the common decorations.
        if (kind >= 0) draw_decorations(ranges[kind][0], ranges[kind][1], kind);
        draw_common_decorations(false);
    }
    draw_tabs(hovered);
    if (!g.system_menu) {
        switch (kind) {
        case OPT_PAGE_TEXT: draw_text_page(hovered); break;
        case OPT_PAGE_SOUND: draw_sound_page(hovered); break;
        case OPT_PAGE_VOICE: draw_voice_page(hovered); break;
        case OPT_PAGE_DISPLAY: draw_display_page(hovered); break;
        case OPT_PAGE_SYSTEM: draw_system_page(hovered); break;
        case OPT_PAGE_CONFIRM: draw_confirm_page(hovered); break;
        case OPT_PAGE_KEYS: draw_key_page(hovered); break;
        default: break;
        }
    }
    if (g.system_menu || !is_sub_page(g.page)) draw_bottom_buttons(hovered);
}

void draw_centred(int slot, int alpha)
{
    int32_t w = 0, h = 0;
    // A picture that is not loaded has no size and is left out.
    if (gx_texture_size(slot, &w, &h) != 0) return;
    int ww, wh;
    screen_window_size(&ww, &wh);
    screen_draw_slot(slot, (ww - w) / 2, (wh - h) / 2, alpha);
}

int fade_value()
{
    // A copy again, so reading the value does not touch the running fade.
    TWEEN t = state().fade;
    return tween_value_int(&t);
}

void layer(int level)
{
    // The system menu slides in over the game and is not covered by the fade layer.
    if (!state().system_menu) fx_layer4_draw(0, level);
}

}  // namespace

void draw_screen(float delta)
{
    const OPTIONS_STATE& g = state();
    // Something has to fill the frame first: the game as it stands under the system menu, the game
    // without its window under a normal page, or a cleared screen.
    if (g.game_under && g.system_menu) game_draw_under_screen();
    else if (g.game_under) game_draw_with_window_hidden();
    else gx_clear_screen();
    const int phase = screen_mode_phase();
    switch (phase) {
    case PHASE_LOAD:
        layer(0);
        wait_icon_draw();
        break;
    case PHASE_PICTURE_IN:
        // No item is highlighted while a picture, a fade or a dialog is in front.
        draw_page(-1);
        draw_centred(SLOT_FIRST_VISIT, 0);
        layer(fade_value());
        break;
    case PHASE_PICTURE:
        draw_page(-1);
        draw_centred(SLOT_FIRST_VISIT, 0);
        break;
    case PHASE_PICTURE_OUT:
        draw_page(-1);
        // The picture's alpha is the fade value less 255: 255 draws it in full, 128 gives -127,
        // and 0 makes it vanish. At 256 the offset would leave the range, so it is not drawn.
        if (fade_value() < 256) draw_centred(SLOT_FIRST_VISIT, fade_value() - 255);
        break;
    case PHASE_INPUT:
        // Keyboard and pad focus count as hovering here, so the highlight follows whichever device
        // is in use.
        draw_page(game_input_focus(g.hovered));
        if (!g.system_menu) help_draw();
        // Comes after the page and the help line, so the icon under the pointer stays on top.
        draw_dragged_icon();
        break;
    case PHASE_PLACE:
        draw_page(g.hovered);
        help_draw();
        draw_centred(SLOT_SECOND, 0);
        if (dlg_get_phase() == 1) dlg_draw();
        // The handle being placed is drawn last, above the page and the centred picture.
        floatbtn_draw();
        break;
    case PHASE_DIALOG:
        draw_page(-1);
        dlg_draw();
        break;
    default:  // fading in or out
        draw_page(-1);
        layer(fade_value());
        break;
    }
    // Runs after every phase, so what is drawn next does not inherit a viewport from this screen.
    gx_reset_viewport();
}

void update_help(int item)
{
    // Acts only when the item differs from the stored one, so it must be called before the state
    // takes over the new hovered item.
    if (!opt()->help_on || item == state().hovered) return;
    // During a replay the close button names the replay.
    if (item == OPT_ITEM_CLOSE && !state().from_title && scene_is_replay_running(-1)) scene_show_replay_text(item, 0);
    else help_show_lines(item, options_help_row(item), 0);
}

}  // namespace options_detail

using namespace options_detail;

// Works out from the current settings what can be chosen. As the chosen button of a choice is
// disabled, this has to run again after a value, the page or the selected character changes;
// otherwise the old button stays locked.
void options_update_buttons()
{
    OPTIONS_STATE& g = state();
    CHIT_AREA_LIST* l = list();
    const int n = page_count();
    // All off first, so that no item of the page shown before stays active.
    hit_set_all_enabled(l, 0);
    if (g.system_menu) {
        // The system menu has no widgets, so all its tabs are offered and none counts as the
        // current page.
        enable(OPT_ITEM_OK, 1);
        for (int i = 0; i < n; ++i) enable(OPT_ITEM_TAB + i, 1);
    } else {
        if (is_sub_page(g.page)) {
            // From a sub page the only tab that can be pressed is the one it belongs to.
            enable(OPT_ITEM_TAB + lit_tab(g.page), 1);
        } else {
            // The current page's tab is off, and with a single page no tab is enabled at all.
            for (int i = 0; i < n && n > 1; ++i) enable(OPT_ITEM_TAB + i, i != g.page);
        }
        switch (page_kind_of(g.page)) {
        case OPT_PAGE_TEXT: enable_text_page(); break;
        case OPT_PAGE_SOUND: enable_sound_page(); break;
        case OPT_PAGE_VOICE: enable_voice_page(); break;
        case OPT_PAGE_DISPLAY: enable_display_page(); break;
        case OPT_PAGE_SYSTEM: enable_system_page(); break;
        case OPT_PAGE_CONFIRM: enable_confirm_page(); break;
        case OPT_PAGE_KEYS: enable_key_page(); break;
        default: break;
        }
    }
    // The bottom buttons are common to all pages and to the system menu, so they are set outside
    // the branches.
    enable(OPT_ITEM_DEFAULTS, opt()->defaults_button != 0);
    enable(OPT_ITEM_QUIT, opt()->quit_button != 0);
    enable(OPT_ITEM_TITLE, opt()->title_button != 0);
    enable(OPT_ITEM_CLOSE, 1);
}

int options_widget_look(int item, int hovered)
{
    const WIDGET w = widget_of(item);
    // A toggle uses all four looks: off 0, off and hovered 1, on 2, on and hovered 3.
    if (w.kind == 2) return (w.on ? 2 : 0) + (hovered ? 1 : 0);
    // The chosen button of a choice is disabled, so only the keyboard and pad focus rests on it: it takes the
    // fourth look (chosen and focused) when the item has one.
    const HIT_AREA* e = hit_entry(list(), item);
    if (hovered && w.kind == 1 && w.on && e && (e->looks[3].x != 0 || e->looks[3].y != 0)) return 3;
    if (hovered) return 1;
    // A chosen button without a look of its own borrows the hovered one, so the choice can still
    // be seen.
    if (w.kind == 1 && w.on) return has_selected_look(hit_entry(list(), item)) ? 2 : 1;
    return 0;
}

// Lets a caller that knows only the knob's item find the value; -1 means that the item is no
// slider knob.
int options_slider_value(int knob)
{
    const OPTIONS_STATE& g = state();
    for (int s = 0; s < SL_COUNT; ++s)
        if (g.slider_knob[s] == knob) return slider_value(s);
    return -1;
}

// Translates an item number into the row of its help text. The rows were laid out in groups, so
// each range has its own offset, and an item that fits none ends at the text of the page.
int options_help_row(int item)
{
    static const int sound_rows[5] = {194, 197, 200, 203, 206};
    // Example: item 141 has row 157 and item 169 row 185, right after the rows 178 to 184 of items
    // 162 to 168.
    if ((item >= 141 && item <= 161) || item == 169 || item == 170) return item + 16;
    if (item >= 162 && item <= 168) return 178 + (item - 162);
    // All the colours share one text.
    if (item >= 171 && item <= 198) return 187;
    if (item >= 200 && item <= 203) return item - 12;
    // Each sound row has three texts in a row: switch, knob and test button. Row 1 has 197, 198
    // and 199, so the switches are three apart.
    if (item >= 204 && item <= 208) return sound_rows[item - 204];
    if (item >= 209 && item <= 277) return item;
    if (item >= 279 && item <= 284) return 342 + (item - 279);
    if (item >= 285 && item <= 298) return item + 64;
    // The two items of a confirmation share a text: 303 and 304 both give 365 + 2 = 367.
    if (item >= 299 && item <= 316) return 365 + (item - 299) / 2;
    if (item >= 317 && item <= 338) return item + 57;
    if (item == 341) return 192;
    if (item == 345) return 193;
    if (item >= 348 && item < 373) {
        // Splits the item into its row and its part. Item 354 is 6 past the start, so row 1, part
        // 1, the knob, with text 198. The other parts are not controls and fall through to the
        // page text.
        const int row = (item - 348) / 5, part = (item - 348) % 5;
        if (part == 1) return 195 + 3 * row;
        if (part == 3) return 196 + 3 * row;
    }
    if (item >= 373 && item < 533) {
        // Same division for the voice rows: item 384 is 11 past the start, so row 2, part 1, with
        // text 312. Its test button, item 386, has text 280.
        const int k = (item - 373) / 5, part = (item - 373) % 5;
        if (part == 1) return 310 + k;
        if (part == 3) return 278 + k;
    }
    if (item == 534) return 348;
    if (item == 538) return 363;
    if (item == 542) return 364;
    if (item >= 544 && item <= 546) return item - 148;
    // The close button has one text for a return to the title and another for a return to the
    // game.
    if (item == 547) return state().from_title ? 399 : 400;
    // The text of the page itself, also used when nothing is hovered. With a single page it is
    // always row 141.
    return page_count() == 1 ? 141 : 141 + state().page;
}
