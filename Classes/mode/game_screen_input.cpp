// Game screen input: what is under the pointer (the floating handle, the system menu, the game's items),
// auto and skip by keys and by the handle, the text click that reveals or advances the page, choices,
// the page keys and wheel bound to action codes, the right-button layout, swipes, the system menu's items
// and buttons, and the game actions those codes start.
#include <cmath>
#include <cstring>

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/floatbtn.h"
#include "Classes/mode/game_screen_state.h"
#include "Classes/mode/msglog_screen.h"
#include "Classes/mode/options_screen.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_hotspot.h"
#include "Classes/script/message_window.h"
#include "Classes/script/script_timer.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/base/timer_set.h"
#include "engine/script/message_stores.h"
#include "engine/script/message_text.h"
#include "engine/script/script_vm.h"
#include "platform/clock.h"

namespace {

constexpr int KEY_SPACE = 12, KEY_LCTRL = 16, KEY_RCTRL = 17;
// The one action code that game_do_action answers with 0 instead of 1. Callers take that 0 as "not
// handled here", so the input goes on to the text click.
constexpr int ACTION_ADVANCE = 21;
// Menu items share one number space with choices and hotspots, which use 0 to 63. Menu item m is
// reported as 65 + m, so menu item 2 arrives as 67.
constexpr int ITEM_MENU_FIRST = 65, ITEM_MENU_LAST = 95;

const USER_SETTINGS* settings() { return syssave_get_settings2(); }

// Offsets 316 to 323 select the bound codes, so action_byte(317) reads action_codes[1]. Without
// settings the answer is 0, which is no action.
uint8_t action_byte(int offset)
{
    const USER_SETTINGS* u = settings();
    return u ? u->action_codes[offset - 316] : 0;
}

const GAME_CONFIG* game_cfg() { return cfg_get_game(); }
const SAVELOAD_CONFIG* saveload_cfg() { return cfg_get_saveload(); }
const SYSTEM_CONFIG* system_cfg() { return cfg_get_system(); }

int right_mode() { return cfg_get_system() ? cfg_get_right_click_mode() : 0; }

CMODE_MANAGER* modes() { return screen_links()->modes; }

// Only requests the change of mode. 0 means the target screen is not registered and nothing was
// requested, so callers can pass the result on as their own.
int switch_to(int mode)
{
    if (!screen_registered(mode)) return 0;
    mode_request(modes(), mode, 0);
    return 1;
}

void play_entry(int32_t entry)
{
    if (entry != -1) sysse_play4(entry);
}

// The check is a callback that may not be set; a missing one counts as no replay running.
int replay_running()
{
    int (*running)(int) = game_instruction_links()->scene_replay_running;
    return running ? running(-1) : 0;
}

// Auto rule: Space, or the handle's drag bits while the handle exists.
int auto_rule(int bits)
{
    // Without the handle its bits are dropped, leaving only the key to decide.
    if (!floatbtn_enabled()) bits = 0;
    const int start = bits & FLOATBTN_AUTO_START, hold = bits & FLOATBTN_AUTO_HOLD, stop = bits & FLOATBTN_AUTO_STOP;
    if (msgwin_auto_on()) {
        if (stop || game_input_key_released(KEY_SPACE)) {
            msgwin_set_auto(0);
            return 1;
        }
        // Returning 1 while the key or handle is merely held keeps game_handle_input from going
        // on, so the frames of the hold make no click or menu action.
        return hold || game_input_key_held(KEY_SPACE) ? 1 : 0;
    }
    // Starting needs the system menu enabled, while stopping above does not, so auto can still be
    // ended after the menu is disabled. Auto and skip exclude each other: starting one clears the
    // other.
    if (sysmenu_is_enabled() && (start || game_input_key_pressed(KEY_SPACE))) {
        msgwin_set_auto(1);
        msgwin_set_skip(0);
        return 1;
    }
    return 0;
}

// Skip rule: either Ctrl, or the handle's drag bits.
int skip_rule(int bits)
{
    if (!floatbtn_enabled()) bits = 0;
    const bool ctrl_released = game_input_key_released(KEY_LCTRL) || game_input_key_released(KEY_RCTRL);
    const bool ctrl_held = game_input_key_held(KEY_LCTRL) || game_input_key_held(KEY_RCTRL);
    const bool ctrl_pressed = game_input_key_pressed(KEY_LCTRL) || game_input_key_pressed(KEY_RCTRL);
    if (msgwin_skip_on()) {
        // Releasing either Ctrl ends skip, even if the other is still down. The handle's stop bit
        // counts only when neither its start nor its hold bit comes with it, so a drag that
        // reports stop and hold together goes on skipping.
        if (ctrl_released || ((bits & FLOATBTN_SKIP_STOP) && !(bits & (FLOATBTN_SKIP_START | FLOATBTN_SKIP_HOLD)))) {
            msgwin_set_skip(0);
            return 1;
        }
        return ctrl_held || ((bits & FLOATBTN_SKIP_HOLD) && !(bits & FLOATBTN_SKIP_START)) ? 1 : 0;
    }
    if (sysmenu_is_enabled() && (ctrl_pressed || (bits & FLOATBTN_SKIP_START))) {
        msgwin_set_skip(1);
        msgwin_set_auto(0);
        return 1;
    }
    return 0;
}

// Saving is allowed at any time by the configuration, or on a finished paged message.
int save_allowed()
{
    if (saveload_cfg()->save_any_time) return 1;
    CMESSAGE_TEXT* m = msgwin_engine();
    return m && msg_is_paged(m) && msg_test_flags(m, MSGF_WAITING);
}

// The notice (a one-button dialog) or confirmation dialog; 2 when it opened, 0 when no dialog exists.
int open_dialog(const char* t0, const char* t1, const char* t2, const char* t3, int type, int sound, int id)
{
    // The result 2 is kept apart from 1, which the game_confirm functions return for "go on at
    // once". A caller testing for 1 therefore does not run the action while the question is still
    // on screen.
    APP_GAME_LINKS* l = app_game_links();
    if (!l->open_dialog) return 0;
    l->open_dialog(t0, t1, t2, t3, type, sound, id, 0);
    screen_set_phase(GAME_DIALOG);
    return 2;
}

const char* text(int row, int column) { return cfg_get_system() ? cfg_text(row, column) : ""; }

int open_rows(int r0, int r1, int r2, int type, int sound, int id)
{
    return open_dialog(text(r0, 0), text(r1, 0), text(r2, 0), "", type, sound, id);
}

int open_row_columns(int row, int type, int sound, int id)
{
    return open_dialog(text(row, 0), text(row, 1), text(row, 2), text(row, 3), type, sound, id);
}

// The scene list's variant picks one of two text variants of the replay notices.
int scene_variant() { return scene_get_variant(); }

int confirm_bit(int bit)
{
    // Missing settings count as an unset bit, and an unset bit means the action runs without
    // asking.
    const USER_SETTINGS* u = settings();
    return u && (u->confirm_bits >> bit & 1);
}

// Refusal notice while a scene replay runs with saving and loading refused.
int replay_refuses(int row, int id)
{
    // A nonzero replay_saving means refusal here. The two text variants lie two rows apart: row 97
    // with variant 1 shows row 99, and row 98 shows row 100. The result is 1 even when no dialog
    // could open, so the action stays refused.
    if (!replay_running() || !saveload_cfg()->replay_saving) return 0;
    open_row_columns(row + 2 * scene_variant(), 1, -1, id);
    return 1;
}

void disable_choice_items(CMESSAGE_TEXT* m)
{
    // Choices occupy the first items of the global hit list, from 0 up to the page value. The
    // limit of 64 matches the item range that game_handle_text_click accepts.
    const int n = msg_get_page_value(m);
    for (int i = 0; i < n && i < 64; ++i) hit_set_enabled(hit_list_global(), i, 0);
}

int focus_thread_set_r15(int v)
{
    // The focus thread index is checked before use because it indexes the thread array directly; a
    // missing machine or an index out of range leaves the registers alone.
    CSCRIPT_VM* vm = app_script_vm();
    if (!vm) return 0;
    const int f = vm_get_focus_thread(vm);
    if (f < 0 || f >= VM_THREAD_COUNT) return 0;
    vm->threads[f].st.regs[15] = v;
    return 1;
}

void run_mode4_action(int code, int* done)
{
    // The shared done flag lets one action run per frame, however many bindings match. Code 0 is
    // an unbound input. ACTION_ADVANCE makes game_do_action return 0, so done stays 0 and the same
    // frame can still reach the text click.
    if (*done || code <= 0) return;
    if (game_do_action(code, 1, nullptr) == 1) {
        g_game.in.held_latch = 1;
        *done = 1;
    }
}

// Swipe: a held left button that travelled far enough acts as the text advance.
void swipe_step(int x, int y)
{
    // After a swipe or a bound action the current press is spent: nothing more is measured until
    // the left button goes up. Without this latch one long drag would fire again on each frame.
    if (g_game.in.held_latch) {
        if (game_input_mouse_left_up()) g_game.in.held_latch = 0;
        return;
    }
    if (!game_input_mouse_left_test()) {
        g_game.in.press_active = 0;
        return;
    }
    // The first frame of a press only records where and when it began; distance and time are
    // measured against it on later frames.
    if (!g_game.in.press_active) {
        g_game.in.press_active = 1;
        g_game.in.press_time = clock_ms();
        g_game.in.press_x = x, g_game.in.press_y = y;
        return;
    }
    int ww = 0, wh = 0;
    layout_get_window_size(&ww, &wh);
    // The distance is a percentage of the window width: a setting of 10 in a window 1280 wide
    // gives a limit of 128. The travel is a straight line from the press point, so the direction
    // does not matter.
    const double limit = (double)system_cfg()->swipe_distance * ww / 100.0;
    const double dx = x - g_game.in.press_x, dy = y - g_game.in.press_y;
    if (clock_ms() - g_game.in.press_time > 250 && std::sqrt(dx * dx + dy * dy) > limit) {
        // This call does not advance the text. It returns 0 for this code and clears
        // click_consumed; the swipe flag set next is what makes game_handle_text_click treat this
        // frame as a press.
        game_do_action(ACTION_ADVANCE, 0, nullptr);
        g_game.in.swipe = 1;
        g_game.in.held_latch = 1;
        // Puts the pointer back where the press began, undoing the travel of the swipe.
        pointer_set_pos(g_game.in.press_x, g_game.in.press_y, 1);
    }
}

// Step 10's system-menu items; the configurable buttons by their action codes.
void menu_item(int menu, int by_key)
{
    // The menu argument is already relative to ITEM_MENU_FIRST. Items 2 and SYSMENU_ITEM_OPTIONS2
    // open on pointing alone, without a press, while the bar is closed; a configured value of 2
    // turns that off and leaves them to the page key in step 8 of game_handle_input.
    const int press = game_input_decide_pressed(1);
    const int press_or_key = press || by_key;
    const int closed = sysmenu_get_state() == SYSMENU_CLOSED;
    if (menu == 0) {
        if (press) sysmenu_click(0, hit_list_global(), 0);
        return;
    }
    if (menu == 1) {
        if (press && closed) game_open_options(1, 0);
        return;
    }
    if (menu == 2) {
        if (closed && game_cfg()->uses_opener != 2) SysMenu_Open(1);
        return;
    }
    if (menu == SYSMENU_ITEM_OPTIONS2) {
        if (closed && game_cfg()->uses_options_items != 2) game_open_options(1, 0);
        return;
    }
    if (!sysmenu_is_button_item(menu)) return;
    const SYSMENU_BUTTON* b = sysmenu_button(menu - SYSMENU_FIRST_BUTTON);
    // Buttons testing press_or_key also answer to a mapped key or pad action; those testing press
    // alone need a real decide press on the button. Actions started here pass consume as 0, so
    // they do not swallow a later text click.
    switch (b->code) {
    case 1: if (press_or_key) game_open_save(); break;
    case 2: if (press_or_key) game_open_load(); break;
    case 3: if (press_or_key) game_open_options(0, b->param[0]); break;
    case 4: case 5: case 7: case 10: case 11:
        if (press_or_key) game_do_action(b->code, 0, nullptr);
        break;
    case 6: if (press_or_key) game_open_log(); break;
    case 8: if (press_or_key) game_hide_window_request(b->param[0] == 1); break;
    case 13: if (press) app_show_sign_in_warning(); break;
    case 14: if (press) game_open_manual(); break;
    case 15: if (press_or_key) sysmenu_begin_close(game_cfg()->menu_close_sound); break;
    case 16:
        if (press) {
            sysse_play1();
            game_jump_to_script_label(b->param[1]);
        }
        break;
    case 18: if (press) sysse_play1(); break;
    case 19: if (press_or_key) game_replay_voice(); break;
    case 20: if (press) game_open_scene_list(); break;
    case 23: case 24: case 25:
        if (press) game_do_action(b->code, 0, nullptr);
        break;
    case 28: if (press) game_open_status(); break;
    default: break;
    }
}

}  // namespace

void game_input_state_reset()
{
    g_game.in = GAME_SCREEN_INPUT{};
}
int game_click_consumed() { return g_game.in.click_consumed; }
int game_swipe_happened() { return g_game.in.swipe; }
int game_take_deferred_action()
{
    // Reading clears the slot to -1, so a deferred action runs once.
    const int a = g_game.in.deferred;
    g_game.in.deferred = -1;
    return a;
}

int game_toggle_auto()
{
    if (screen_mode_phase() != GAME_PLAY) return 0;
    sysse_play3();
    msgwin_toggle_auto();
    return 1;
}

int game_toggle_skip()
{
    if (screen_mode_phase() != GAME_PLAY) return 0;
    sysse_play3();
    msgwin_toggle_skip();
    return 1;
}

// ---- action bodies ----

int game_open_save()
{
    // The refusal comes before any side effect: a refused save takes no screenshot and plays no
    // sound. The screenshot and the message summary are requested before the mode change.
    if (replay_refuses(97, 6)) return 0;
    if (!sysmenu_saving_possible() || !screen_registered(3)) return 0;
    screenshot_request(1);
    msgwin_save_summary();
    sysse_play1();
    saveload_set_mode(SAVELOAD_FORM_SAVE);
    return switch_to(3);
}

int game_open_load()
{
    if (replay_refuses(97, 6)) return 0;
    if (!screen_registered(3)) return 0;
    // Loading needs a picture of the game only when the load form has buttons or is shown over its
    // caller; saving always asks for one.
    if (saveload_cfg()->form_buttons || saveload_cfg()->over_caller) screenshot_request(1);
    sysse_play1();
    saveload_set_mode(SAVELOAD_FORM_LOAD);
    return switch_to(3);
}

int game_open_options(int from_menu, int page)
{
    if (!screen_registered(4)) return 0;
    options_set_system_menu_flag(from_menu);
    options_set_start_page(page);
    if (from_menu) play_entry(game_cfg()->options_sound);
    else sysse_play1();
    return switch_to(4);
}

int game_open_log()
{
    // The log is called over the game; with nothing to show it does not open.
    if (screen_mode_phase() == GAME_LABEL_CALL || !screen_registered(10) || msglog_entry_count() <= 0) return 0;
    // The bar is closed and the drag slot reset before the hotspots are registered again at the
    // plain centring offset. This drops the offset left by a drag, so the hotspots match the
    // undragged scene.
    sysmenu_close();
    drag_slot_reset(1);
    int dx = 0, dy = 0;
    layout_get_centring_offset(&dx, &dy);
    hot_register_all(dx, dy);
    script_timer_pause(2);
    if (game_cfg()->voices_follow_window) msgwin_voices_pause();
    MsgLog_Open();
    // Success is read from the current mode after the call instead of being assumed.
    return mode_manager_current(modes()) == MODE_MSGLOG;
}

int game_go_title()
{
    if (!screen_registered(MODE_TITLE)) return 0;
    // The game fades out; its exit resets it for the title. During a replay the title button ends the
    // replay and goes back where the replay was started.
    if (!replay_running()) {
        // The system save is written only on the way out of the normal game. Leaving a replay
        // skips it and fades to the mode stored in the replay request, provided that mode is
        // registered.
        syssave_write();
        game_fade_out_to(MODE_TITLE);
        return 1;
    }
    SCENE_REPLAY_REQUEST r;
    scene_get_replay_request(&r);
    if (!screen_registered(r.return_mode)) return 0;
    game_fade_out_to(r.return_mode);
    return 1;
}

int game_confirm_title()
{
    // The game_confirm functions share one answer: 0 is refused, 1 means no question is needed and
    // the caller acts now, 2 means a dialog is open and the caller must do nothing more. With
    // confirm bit 6 unset this returns 1, and game_do_action goes straight to game_go_title.
    if (screen_mode_phase() != GAME_PLAY || !screen_registered(MODE_TITLE)) return 0;
    if (!confirm_bit(6)) return 1;
    if (replay_running()) return open_row_columns(86 + scene_variant(), 0, system_cfg()->system_sounds[1], 1);
    return open_rows(83, 84, 85, 0, system_cfg()->system_sounds[1], 1);
}

int game_hide_window_request(int picture_form)
{
    if (screen_mode_phase() == GAME_LABEL_CALL) return 0;
    drag_slot_reset(1);
    game_hide_window(picture_form);
    // The request may not take effect, so the answer comes from the phase actually reached.
    return screen_mode_phase() == GAME_PLAYER_HIDDEN ? 1 : 0;
}

int game_confirm_quick_save(int kind)
{
    // Kind 1 uses notice row 98, dialog id 7 and confirm bit 5; kind 0 uses row 97, id 6 and bit
    // 3. The replay refusal comes first so that the player gets its notice even where save_allowed
    // would silently return 0.
    if (replay_refuses(kind == 1 ? 98 : 97, kind == 1 ? 7 : 6)) return 0;
    if (!save_allowed()) return 0;
    if (!confirm_bit(kind == 1 ? 5 : 3)) return 1;
    return kind == 1 ? open_rows(88, 89, 90, 0, -2, 4) : open_rows(91, 92, 93, 0, -2, 2);
}

// Quick save (kind 0) or save-and-quit (kind 1): the game record to its slot, then the system save. The
// writers go through a temporary file, so a failed write leaves the previous save in place.
int game_quick_save(int kind)
{
    screenshot_request(1);
    msgwin_save_summary();
    // A result of 0 is success for both writers. The system save is tried only after the game
    // record was written, and the sound and the quit come only after both, so a failed save and
    // quit keeps the game running.
    if (savegame_write(nullptr, 0, nullptr, kind == 1 ? SAVEGAME_SLOT_SUSPEND : SAVEGAME_SLOT_QUICK, nullptr) != 0)
        return 0;
    if (syssave_write() != 0) return 0;
    sysse_play_saveload();
    // The menu's save display is refreshed when there is no bar or the bar is fully open; a closed
    // or moving bar is left alone.
    if (!(sysmenu_uses_bar() && sysmenu_get_state() != SYSMENU_OPEN)) sysmenu_refresh_save();
    if (kind == 1 && modes()) mode_manager_quit(modes(), 0);
    return 1;
}

int game_confirm_quick_load()
{
    if (replay_refuses(97, 6)) return 0;
    // Without a quick save there is nothing to ask about, so the answer is 0 and no dialog opens.
    if (!savegame_quick_exists()) return 0;
    if (!confirm_bit(4)) return 1;
    return open_rows(94, 95, 96, 0, -2, 3);
}

int game_confirm_quit()
{
    if (!confirm_bit(7)) return 1;
    return open_row_columns(5, 0, -2, 5);
}

int game_quit()
{
    if (modes()) mode_manager_quit(modes(), 0);
    return 1;
}

int game_open_status() { return screen_registered(18) ? (sysse_play1(), switch_to(18)) : 0; }
int game_open_scene_list() { return screen_registered(7) ? (sysse_play1(), switch_to(7)) : 0; }

int game_open_manual()
{
    if (!screen_registered(15)) return 0;
    savegame_var_set(2040, 999);
    sysse_play1();
    return switch_to(15);
}

int game_screenshot()
{
    sysse_play3();
    screenshot_request(2);
    return 1;
}

int game_replay_voice()
{
    if (!msgwin_voice_of_text()) return 0;
    msgwin_voice_start();
    return 1;
}

// ---- actions ----

int game_do_action(int code, int consume, int* handled, int loading)
{
    // Each call starts by forgetting an earlier consumed click. Actions that pass consume on set
    // it again, and the next text click that reaches the test is then dropped once. The return
    // value only separates ACTION_ADVANCE (0) from all other codes (1); it does not say whether
    // the action succeeded.
    g_game.in.click_consumed = 0;
    if (handled) *handled = 0;
    // With the system menu disabled other codes do nothing but still count as taken, so their key
    // does not turn into a text click.
    if (!sysmenu_is_enabled()) return code == ACTION_ADVANCE ? 0 : 1;
    // A loading value of -1 means "use the state stored by the current input step".
    if (loading == -1) loading = g_game.in.loading;
    switch (code) {
    // These codes wait while an instruction's load runs. One slot holds them, so a second request
    // replaces the first; game_input_step runs the survivor once loading has ended. Codes outside
    // this list, such as 4, 5 and 8, run at once even during a load.
    case 1: case 2: case 3: case 6: case 7: case 10: case 11: case 23: case 24: case 28: case 100:
        if (loading) {
            g_game.in.deferred = code;
            return 1;
        }
        break;
    default:
        break;
    }
    auto set_handled = [&] {
        if (handled) *handled = 1;
    };
    switch (code) {
    case 1: game_open_save(); break;
    case 2: game_open_load(); break;
    case 3: game_open_options(0, 0); break;
    case 4:
    case 5:
        // The click is consumed and the menu closed only if the toggle took effect; outside
        // GAME_PLAY both toggles return 0 and nothing follows.
        if (code == 4 ? game_toggle_auto() : game_toggle_skip()) {
            g_game.in.click_consumed = consume;
            if (game_cfg()->close_after_toggle &&
                (sysmenu_get_state() == SYSMENU_OPENING || sysmenu_get_state() == SYSMENU_OPEN))
                sysmenu_begin_close(game_cfg()->menu_close_sound);
        }
        break;
    case 6:
        game_open_log();
        set_handled();
        break;
    case 7:
        if (game_confirm_title() == 1) game_go_title();
        set_handled();
        break;
    case 8: game_hide_window_request(0); break;
    case 10:
    case 23:
        // Code 23 passes 1 as the kind (save and quit), code 10 passes 0. The save runs here only
        // if no question was needed. Handled is set in either case, since a dialog or a refusal
        // also answers the input.
        if (game_confirm_quick_save(code == 23) == 1 && game_quick_save(code == 23)) g_game.in.click_consumed = consume;
        set_handled();
        break;
    case 11:
        if (game_confirm_quick_load() == 1 && game_quick_load()) g_game.in.click_consumed = consume;
        set_handled();
        break;
    case 19:
        if (game_replay_voice()) g_game.in.click_consumed = consume;
        break;
    case ACTION_ADVANCE: return 0;
    case 22: game_hide_window_request(1); break;
    case 24:
        if (game_confirm_quit() == 1) game_quit();
        set_handled();
        break;
    case 25:
        game_screenshot();
        g_game.in.click_consumed = consume;
        break;
    case 26:
    case 27: {
        CSCRIPT_VM* vm = app_script_vm();
        // Code 26 takes its routine from variable 2017 and posts with 998; code 27 uses 2018 and
        // 997. Negative numbers, -1 among them, start nothing.
        const int32_t routine = savegame_var_get(code == 26 ? 2017 : 2018);
        // The routine number comes from the game record (a save file): a bad one is refused by the machine.
        if (vm && routine != -1 && routine >= 0) vm_post_spawn(vm, code == 26 ? 998 : 997, 0, routine, 2, -1);
        break;
    }
    case 28: game_open_status(); break;
    case 100: game_open_options(1, 0); break;
    default:
        // Codes whose screens are not there yet are accepted and do nothing.
        break;
    }
    return 1;
}

void game_handle_text_click(int item)
{
    if (game_input_alt_down() || g_game.in.drag_click_void) return;
    // In the layouts other than 4, a page key bound to ACTION_ADVANCE counts as a press. It gets
    // this far because game_do_action returned 0 for it in step 8.
    const int page_click = right_mode() != 4 && action_byte(317) == ACTION_ADVANCE && game_input_page_key(0) == 1;
    if (game_input_page_latch1_peek() || game_input_page_latch2_peek()) return;
    // An action has already used this click: it is dropped and the flag cleared, so the following
    // one counts again.
    if (g_game.in.click_consumed) {
        g_game.in.click_consumed = 0;
        return;
    }
    int fast = 0;
    if (!game_input_decide_pressed(1) && !page_click && !floatbtn_is_dragging() && !g_game.in.swipe) {
        // No press: only the hover effects; a held decide goes on as a fast click.
        if (!game_input_decide_held()) {
            msgwin_choice_hover(item);
            hot_update_hover(item);
            return;
        }
        // With swipes enabled a held button may be the start of a swipe, so it must not also run
        // as a fast click.
        if (system_cfg()->swipe) return;
        msgwin_choice_hover(item);
        hot_update_hover(item);
        fast = 1;
    }
    CMESSAGE_TEXT* m = msgwin_engine();
    if (!m) return;
    // Items below the page value are choices and the rest up to 63 are hotspots. With a page value
    // of 3, items 0 to 2 select a choice and 3 to 63 activate a hotspot. A fast click never
    // activates a hotspot, so holding the button down does not trigger one.
    if (item >= 0 && item < 64) {
        if (item < msg_get_page_value(m)) {
            if (msg_on_click(m, fast, 1)) msgwin_choice_select(item);
        } else if (!fast) {
            hot_activate(item);
        }
        return;
    }
    if (!msg_is_paged(m)) return;
    const USER_SETTINGS* u = settings();
    // While auto runs, a click on the text is ignored unless options4[1] is set; with it set the
    // click goes through and auto ends below.
    if (msgwin_auto_on() && !(u && u->options4[1])) return;
    // Taken before msg_on_click, so the sound depends on the page as the player saw it: fully
    // shown, without choices or a hold mark. Fast clicks are silent here, which avoids a sound on
    // each held frame.
    const bool finished = msg_test_flags(m, MSGF_WAITING) && !msg_test_flags(m, MSGF_CHOICES) &&
                          !msg_test_flags(m, MSGF_HOLD_MARK);
    if (finished && !fast) play_entry(game_cfg()->advance_sound);
    if (msg_on_click(m, fast, 0)) {
        if (msg_test_flags(m, MSGF_MODE2_CHOICE)) play_entry(game_cfg()->advance_sound);
        focus_thread_set_r15(-1);
        disable_choice_items(m);
    }
    // A text click ends auto and skip even if msg_on_click returned 0. Clicks on choices and
    // hotspots returned earlier and do not come through here.
    msgwin_set_auto(0);
    msgwin_set_skip(0);
}

int game_handle_input(int item, int load_state)
{
    // Stored so that actions started deeper down, which do not receive the load state, can still
    // defer themselves. The steps below run in order of priority, and most return as soon as one
    // takes the input. The result 0 lets game_input_step update the button hint; 1 leaves the hint
    // alone for this frame.
    g_game.in.loading = load_state;
    int x = 0, y = 0;
    pointer_get_pos(&x, &y, 1);
    // 1. The floating handle takes the input first.
    if (floatbtn_input(item, x, y) && !floatbtn_hover()) return 0;
    const int phase = screen_mode_phase();
    g_game.in.drag_click_void = 0;
    // 2. A drag over the scene scrolls the script's hotspot scroll area while the bar menu is closed; the
    // hotspots move with it, and the frames of the drag make no click.
    if (phase == GAME_PLAY && sysmenu_uses_bar() && sysmenu_get_state() == SYSMENU_CLOSED) {
        const int r = drag_track(1, item, x, y, 0);
        // Results 0 and 1 mean no scrolling. Any other moves the hotspots, drops the item under
        // the pointer and voids the click, so letting go of a drag does not activate what lies
        // below.
        if (r < 0 || r > 1) {
            game_drag_hotspots();
            item = -1;
            g_game.in.drag_click_void = 1;
        }
    }
    // 3. Auto and skip.
    int skip_acted = 0;
    // With the window hidden only Ctrl is heard, since no drag bits are passed. The result is kept
    // because starting, holding or ending skip also dismisses the hidden window in step 6.
    if (phase == GAME_WINDOW_HIDDEN) skip_acted = skip_rule(0);
    if (phase == GAME_PLAY || phase == GAME_LABEL_CALL) {
        const int bits = floatbtn_drag_actions();
        if (auto_rule(bits)) {
            // The other rule still runs although its result is ignored; otherwise a key press or
            // release in this same frame would be missed by the return below.
            skip_rule(bits);
            return 0;
        }
        if (skip_rule(bits)) {
            auto_rule(bits);
            return 0;
        }
    }
    // 4. While an instruction's load runs a decide press only stops auto and skip.
    if (load_state == 1) {
        if (game_input_decide_pressed(1)) {
            msgwin_set_auto(0);
            msgwin_set_skip(0);
        }
        return 0;
    }
    // 5. Keyboard and pad navigation.
    if (item == -1) {
        // With nothing under the pointer, navigation goes to the menu while the bar blocks input,
        // else it starts from the hit list's current item.
        if (sysmenu_blocks_input()) sysmenu_navigate(-1, hit_list_global());
        else game_input_navigate(hit_get_current(hit_list_global()));
    } else if (item >= 0 && item <= 64) {
        game_input_navigate(item);
    } else if (item >= ITEM_MENU_FIRST && item <= ITEM_MENU_LAST) {
        sysmenu_navigate(item - ITEM_MENU_FIRST, hit_list_global());
    }
    // 6. Phases other than play.
    if (phase == GAME_WINDOW_HIDDEN) {
        // The window hidden by the script; item 0 of the one-item array covers the screen while it may be
        // dismissed.
        if (!hit_is_enabled(hit_list_global(), 0)) return 0;
        const int state = savegame_get_record()->window_state;
        const bool decide_on_item = item == 0 && game_input_decide_pressed(1);
        // Running skip dismisses the window without a press. State 4 alone also accepts cancel,
        // and it opens a question instead of ending the wait directly.
        const bool dismiss = skip_acted || msgwin_skip_on() || decide_on_item ||
                             (state == 4 && game_input_cancel_pressed(1));
        if (!dismiss) return 0;
        if (state == 3) {
            if (game_links()->fade_in_done) game_links()->fade_in_done();
            play_entry(game_cfg()->advance_sound);
            if (CTIMER_SET* timers = script_timers()) timer_stop(timers, 0);
        } else if (state == 4) {
            open_row_columns(102, 0, -1, 8);
        } else if (state == 1 || state == 2) {
            // States 1 and 2 end the script, so the function returns 1 and no button hint follows.
            if (game_links()->fade_in_done) game_links()->fade_in_done();
            game_on_script_end(0);
            return 1;
        }
        return 0;
    }
    if (phase == GAME_PLAYER_HIDDEN) {
        if (item == 0) game_unhide_check();
        return 0;
    }
    if (phase == GAME_MOVIE) {
        if (item == 0 && app_input_allowed() && game_input_decide_pressed(1))
            if (game_links()->end_movie) game_links()->end_movie();
        return 0;
    }
    if (phase != GAME_PLAY && phase != GAME_LABEL_CALL) return 0;
    // 7. Cancel: while the bar is out it closes the bar (a moving bar ignores it), so what opened can
    // always be closed; otherwise the first cancel hotspot, else the cancel action stored with the window
    // state.
    if (game_input_cancel_pressed(1)) {
        if (sysmenu_blocks_input()) {
            sysmenu_cancel_close();
            return 0;
        }
        // A cancel hotspot that was activated uses up the press, so the stored window action below
        // does not run as well.
        if (game_links()->activate_cancel_hotspot && game_links()->activate_cancel_hotspot()) return 0;
        int32_t action = 0;
        // Copying the four bytes avoids alignment and aliasing trouble. Value 1 hides the window,
        // 2 toggles the menu, and others make cancel do nothing.
        std::memcpy(&action, savegame_get_record()->zero8708, 4);  // stored with the window state
        if (action == 1) game_hide_window_request(0);
        else if (action == 2) sysmenu_toggle();
        return 0;
    }
    // 8. The right-button layout 4, swipes, and the page keys of the other layouts.
    if (right_mode() == 4) {
        // For an item configured with 2, pointing is not enough: it opens only on a page direction
        // of 1 while the bar is closed. In other cases the item becomes -1, so the later steps do
        // not treat it as a menu item.
        const int closed = sysmenu_get_state() == SYSMENU_CLOSED;
        if (item == ITEM_MENU_FIRST + SYSMENU_ITEM_OPTIONS2 && game_cfg()->uses_options_items == 2) {
            if (closed && game_input_page_dir() == 1) {
                game_do_action(100, 0, nullptr);
                return 0;
            }
            item = -1;
        } else if (item == ITEM_MENU_FIRST + 2 && game_cfg()->uses_opener == 2 && sysmenu_style() == 2) {
            if (closed && game_input_page_dir() == 1) {
                SysMenu_Open(0);
                return 0;
            }
            item = -1;
        }
        // Over the floating handle the bound inputs are left out, so they do not start actions
        // there.
        if (!floatbtn_pointer_over()) {
            int done = 0;
            // Shift sends the page direction to the codes at 323 and 322, the same pair the second
            // latch uses without Shift. Likewise 319 is reached by Shift with decide, or by the
            // analog trigger without Shift.
            if (game_input_shift_down()) {
                const int dir = game_input_page_dir();
                if (dir == -1) run_mode4_action(action_byte(323), &done);
                else if (dir == 1) run_mode4_action(action_byte(322), &done);
                if (game_input_decide_pressed(1)) run_mode4_action(action_byte(319), &done);
            } else {
                // Both latches are read before either is acted on; if both hold a value, the first
                // one wins.
                const int l1 = game_input_page_latch1();
                const int l2 = game_input_page_latch2();
                if (l1 == -1) run_mode4_action(action_byte(321), &done);
                else if (l1 == 1) run_mode4_action(action_byte(320), &done);
                else if (l2 == -1) run_mode4_action(action_byte(323), &done);
                else if (l2 == 1) run_mode4_action(action_byte(322), &done);
                if (game_input_analog_trigger()) run_mode4_action(action_byte(319), &done);
            }
            if (done) return 0;
        }
        if (system_cfg()->swipe) swipe_step(x, y);
    } else {
        const int dir = game_input_page_key(1);
        // Direction -1 uses the code at 316, 1 the code at 317. An unbound code 0 still returns 1
        // and ends the frame here; only ACTION_ADVANCE falls through to the text click.
        if (dir && game_do_action(action_byte(dir < 0 ? 316 : 317), 0, nullptr, load_state) == 1) return 0;
    }
    // 9. The right mouse button opens the bar.
    if (right_mode() == 4 && sysmenu_right_open()) {
        SysMenu_Open(0);
        drag_slot_reset(1);
        return 1;
    }
    // 10. Keys and pad actions mapped to menu buttons, then the menu's items.
    int by_key = 0;
    // A mapped key can replace the item under the pointer with a menu button's item; by_key tells
    // menu_item that no press on the button is needed.
    item = sysmenu_input(ITEM_MENU_FIRST, item, &by_key);
    if (item >= ITEM_MENU_FIRST && item <= ITEM_MENU_LAST) {
        menu_item(item - ITEM_MENU_FIRST, by_key);
        return 0;
    }
    // 11. Anything else is a text click, unless the bar is moving or open.
    if (!sysmenu_uses_bar()) {
        game_handle_text_click(item);
        return 0;
    }
    // A closed bar lets the click through to the text. An open one is asked to close instead, so
    // the same input cannot also advance the page. While it moves, neither happens.
    switch (sysmenu_get_state()) {
    case SYSMENU_CLOSED: game_handle_text_click(item); break;
    case SYSMENU_OPEN: sysmenu_cancel_close(); break;
    default: break;
    }
    return 0;
}

void game_drag_hotspots()
{
    int dx = 0, dy = 0;
    // Uses the offsets of drag slot 1, the slot tracked in step 2, so hotspots stay under the
    // dragged scene.
    drag_get_offsets(1, &dx, &dy, 0);
    hot_register_all(dx, dy);
}

// The window hidden by the player comes back with the page key bound to hiding it (the same key that
// hid it), Space, cancel or decide.
int game_unhide_check()
{
    bool back = game_input_key_pressed(KEY_SPACE) || game_input_cancel_pressed(1) || game_input_decide_pressed(1);
    // The direction keys are compared with the bindings of the active layout: 316 and 317
    // normally; in layout 4, 323 and 322 with Shift, 321 and 320 without.
    const int up = game_input_page_key(0) == -1, down = game_input_page_key(0) == 1;
    if (right_mode() != 4) {
        back = back || (up && action_byte(316) == 8) || (down && action_byte(317) == 8);
    } else if (game_input_shift_down()) {
        back = back || (up && action_byte(323) == 8) || (down && action_byte(322) == 8);
    } else {
        back = back || (up && action_byte(321) == 8) || (down && action_byte(320) == 8);
    }
    if (!back) return 0;
    play_entry(game_cfg()->unhide_sound);
    sysmenu_close();
    if (game_links()->fade_in_done) game_links()->fade_in_done();
    return 1;
}

void game_show_button_hint(int item)
{
    const int phase = screen_mode_phase();
    if ((phase != GAME_PLAY && phase != GAME_LABEL_CALL) || !game_cfg()->help_on) return;
    const int menu = item - ITEM_MENU_FIRST;
    if (sysmenu_is_button_item(menu)) {
        const int code = sysmenu_button(menu - SYSMENU_FIRST_BUTTON)->code;
        // Buttons with these codes get no hint of their own and fall through to the general text.
        // Code 28 shows its hint, 25 does not.
        const bool plain = code == 9 || code == 12 || code == 21 || code == 22 || (code >= 24 && code <= 27);
        if (code == 7 && replay_running()) {
            scene_show_replay_text(item, 0);
            return;
        }
        if (code >= 1 && code <= 28 && !plain) {
            help_show(item, sysmenu_hint(menu - SYSMENU_FIRST_BUTTON), 0);
            return;
        }
    }
    // With the bar open and no button hint, a general text is shown if row 66 has one; an empty
    // text falls through to hiding the help.
    if (sysmenu_bar_open() && text(66, 0)[0]) {
        help_show(999, text(66, 0), 0);
        return;
    }
    // On the bar's opener the current help stays as it is, neither replaced nor hidden.
    if (menu == 2 && sysmenu_uses_bar()) return;
    help_hide();
}

int game_input_step(int load_state)
{
    // One frame of input: find the item under the pointer, pass it through the frame update, act
    // on it, then update the pad with the same item. The pad update runs even when input is not
    // allowed.
    g_game.in.loading = load_state;
    int x = 0, y = 0;
    pointer_get_pos(&x, &y, 1);
    const int phase = screen_mode_phase();
    int item = -1;
    // The swipe flag lives for one frame; swipe_step may set it again further down.
    g_game.in.swipe = 0;
    if (phase == GAME_PLAY || phase == GAME_LABEL_CALL) {
        int opened = 0;
        // The handle is tested before the menu unless the bar is active, and a result of 0 means
        // the handle has the pointer. The scene's items are tested only if neither claimed it, so
        // the handle and the menu cover them.
        if (!sysmenu_bar_active(0) && floatbtn_update(x, y, screen_delta()) == 0) {
            item = FLOATBTN_ITEM;
        } else {
            const int m = sysmenu_update(x, y, screen_delta(), &opened);
            if (m >= 0) item = ITEM_MENU_FIRST + m;
        }
    }
    if (item == -1) {
        hot_update_rects();
        item = hot_hit_test(x, y, hit_update_hover(hit_list_global(), x, y));
        if (phase == GAME_PLAY || phase == GAME_LABEL_CALL) hot_update_hover(item);
    }
    item = game_input_frame_update(item);
    if (app_input_allowed() && phase >= GAME_PLAY && phase <= GAME_MOVIE) {
        // During a load the slot is not read, so the waiting action is kept. Once it runs, it
        // takes the place of the normal input for that frame.
        const int deferred = load_state ? -1 : game_take_deferred_action();
        if (deferred != -1) game_do_action(deferred, 0, nullptr);
        else if (game_handle_input(item, load_state) == 0) game_show_button_hint(item);
        // The player left the game alone for the configured time: back to the title.
        const bool idle_phase = phase == GAME_PLAY || phase == GAME_LABEL_CALL || phase == GAME_PLAYER_HIDDEN;
        // An idle state of 2 leaves for the title without a confirmation dialog; during a replay
        // game_go_title returns to where the replay began.
        if (idle_phase && game_input_idle_state() == 2) game_go_title();
    }
    game_input_pad_update(item);
    return item;
}

GAME_SCREEN_LINKS* game_links()
{
    // One shared table, created on first use with its callbacks empty. They are optional, which is
    // why the code above tests each before calling it.
    static GAME_SCREEN_LINKS links{};
    return &links;
}
