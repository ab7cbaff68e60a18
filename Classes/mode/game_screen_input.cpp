// Game screen input: auto and skip keys, the text click that reveals or advances the page, the page keys
// and wheel bound to action codes, and the game actions those codes start.
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "engine/base/mode_manager.h"
#include "engine/script/message_text.h"
#include "engine/script/script_vm.h"

namespace {

constexpr int KEY_SPACE = 12, KEY_LCTRL = 16, KEY_RCTRL = 17;
constexpr int ACTION_ADVANCE = 21;

struct GAME_SCREEN_INPUT {
    int click_consumed;
    int held_latch;
    int deferred;  // action stored while an instruction's load runs, -1 none
};
GAME_SCREEN_INPUT g_in = {0, 0, -1};

const USER_SETTINGS* settings() { return syssave_get_settings2(); }

uint8_t action_byte(int offset)
{
    const USER_SETTINGS* u = settings();
    return u ? u->action_codes[offset - 316] : 0;
}

int right_mode() { return cfg_get_system() ? cfg_get_right_click_mode() : 0; }

int in_play_phase()
{
    const int p = screen_mode_phase();
    return p == 0 || p == 2;
}

// Space runs auto while it is held: a press turns it on, the release turns it off.
int auto_key()
{
    if (msgwin_auto_on()) {
        if (game_input_key_released(KEY_SPACE)) {
            msgwin_set_auto(0);
            return 1;
        }
        return game_input_key_held(KEY_SPACE);
    }
    if (game_input_key_pressed(KEY_SPACE)) {
        msgwin_set_auto(1);
        msgwin_set_skip(0);
        return 1;
    }
    return 0;
}

// Either Ctrl runs skip while it is held.
int skip_key()
{
    if (msgwin_skip_on()) {
        if (game_input_key_released(KEY_LCTRL) || game_input_key_released(KEY_RCTRL)) {
            msgwin_set_skip(0);
            return 1;
        }
        return game_input_key_held(KEY_LCTRL) || game_input_key_held(KEY_RCTRL);
    }
    if (game_input_key_pressed(KEY_LCTRL) || game_input_key_pressed(KEY_RCTRL)) {
        msgwin_set_skip(1);
        msgwin_set_auto(0);
        return 1;
    }
    return 0;
}

// Quick save (kind 0) or save-and-quit (kind 1): the game record to its slot, then the system save. The
// writers go through a temporary file, so a failed write leaves the previous save in place.
int quick_save(int kind)
{
    msgwin_save_summary();
    if (savegame_write(nullptr, 0, nullptr, kind == 1 ? SAVEGAME_SLOT_SUSPEND : SAVEGAME_SLOT_QUICK, nullptr) != 0)
        return 0;
    if (syssave_write() != 0) return 0;
    if (kind == 1 && screen_links()->modes) mode_manager_quit(screen_links()->modes, 0);
    return 1;
}

// Saving is allowed at any time by the configuration, or on a finished paged message.
int save_allowed()
{
    CMESSAGE_TEXT* m = msgwin_engine();
    return m && msg_is_paged(m) && msg_test_flags(m, MSGF_WAITING);
}

// The confirmation dialogs are not available yet: with the player's confirmation bit set the operation
// is refused rather than run unconfirmed.
int confirmed(int bit)
{
    const USER_SETTINGS* u = settings();
    return !(u && (u->confirm_bits >> bit & 1));
}

}  // namespace

void game_input_state_reset() { g_in = {0, 0, -1}; }
int game_click_consumed() { return g_in.click_consumed; }
int game_take_deferred_action()
{
    const int a = g_in.deferred;
    g_in.deferred = -1;
    return a;
}

int game_toggle_auto()
{
    if (screen_mode_phase() != 0) return 0;
    msgwin_toggle_auto();
    return 1;
}

int game_toggle_skip()
{
    if (screen_mode_phase() != 0) return 0;
    msgwin_toggle_skip();
    return 1;
}

int game_do_action(int code, int consume, int* handled, int loading)
{
    g_in.click_consumed = 0;
    if (handled) *handled = 0;
    switch (code) {
    case 1: case 2: case 3: case 6: case 7: case 10: case 11: case 23: case 24: case 28: case 100:
        if (loading) {
            g_in.deferred = code;
            return 1;
        }
        break;
    default:
        break;
    }
    switch (code) {
    case 4:
        if (game_toggle_auto()) g_in.click_consumed = consume;
        break;
    case 5:
        if (game_toggle_skip()) g_in.click_consumed = consume;
        break;
    case 6: case 7: case 11:
        // The log, the title confirmation and quick load open screens of their own; accepted as handled.
        if (handled) *handled = 1;
        break;
    case 10: case 23:
        if (handled) *handled = 1;
        if (save_allowed() && confirmed(code == 10 ? 3 : 5) && quick_save(code == 10 ? 0 : 1))
            g_in.click_consumed = consume;
        break;
    case 24:
        if (handled) *handled = 1;
        if (confirmed(7) && screen_links()->modes) mode_manager_quit(screen_links()->modes, 0);
        break;
    case 19:
        msgwin_voice_start();
        break;
    case ACTION_ADVANCE:
        return 0;
    case 26: case 27: {
        CSCRIPT_VM* vm = app_script_vm();
        if (!vm) break;
        const int32_t routine = savegame_var_get(code == 26 ? 2017 : 2018);
        if (routine >= 0) vm_post_spawn(vm, code == 26 ? 998 : 997, 0, routine, 2, -1);
        break;
    }
    default:
        // Codes whose screens are not there yet are accepted and do nothing.
        break;
    }
    return 1;
}

void game_handle_text_click(int item)
{
    if (game_input_alt_down()) return;
    const int page_click = right_mode() != 4 && action_byte(317) == ACTION_ADVANCE && game_input_page_key(0) == 1;
    if (game_input_page_latch1_peek() || game_input_page_latch2_peek()) return;
    if (g_in.click_consumed) {
        g_in.click_consumed = 0;
        return;
    }
    if (!game_input_decide_pressed(1) && !page_click) return;
    CMESSAGE_TEXT* m = msgwin_engine();
    if (!m) return;
    if (item >= 0 && item < 64) {
        if (item < msg_get_page_value(m) && msg_on_click(m, 0, 1)) msgwin_choice_select(item);
        return;
    }
    if (!msg_is_paged(m)) return;
    const USER_SETTINGS* u = settings();
    if (msgwin_auto_on() && !(u && u->options4[1])) return;
    msg_on_click(m, 0, 0);
    msgwin_set_auto(0);
    msgwin_set_skip(0);
}

int game_handle_input(int item, int load_state)
{
    if (in_play_phase()) {
        if (auto_key()) {
            skip_key();
            return 0;
        }
        if (skip_key()) {
            auto_key();
            return 0;
        }
    }
    if (load_state == 1) {
        if (game_input_decide_pressed(1)) {
            msgwin_set_auto(0);
            msgwin_set_skip(0);
        }
        return 0;
    }
    if (!in_play_phase()) return 0;
    if (game_input_cancel_pressed(1)) return 0;
    if (right_mode() != 4) {
        const int dir = game_input_page_key(1);
        if (dir && game_do_action(action_byte(dir < 0 ? 316 : 317), 0, nullptr, load_state) == 1) return 0;
    }
    game_handle_text_click(item);
    return 0;
}
