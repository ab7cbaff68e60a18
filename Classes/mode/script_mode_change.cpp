// The script's screen changes (the mode-change instruction): the title, the save and load screen, a label
// jump, and the screens called over the running game, which come back to it where it stopped.
#include "Classes/component/c_app_game.h"
#include "Classes/mode/game_screen_state.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/message_window.h"
#include "engine/base/mode_manager.h"

namespace {

CMODE_MANAGER* modes() { return screen_links()->modes; }

int registered(int mode)
{
    CMODE_MANAGER* m = modes();
    return m && mode >= 0 && mode < m->slots && m->init[mode] != nullptr;
}

}  // namespace

int game_get_call_argument() { return g_game.call_argument; }
void game_set_call_argument(int v) { g_game.call_argument = v; }

int game_open_save_load(int form)
{
    if (!registered(MODE_SAVELOAD)) return 0;
    msgwin_set_auto(0);
    msgwin_set_skip(0);
    screenshot_request(1);
    msgwin_save_summary();
    saveload_set_mode(form == 1 ? SAVELOAD_FORM_LOAD : SAVELOAD_FORM_SAVE);
    saveload_set_save_kind(1);
    game_fade_out_to(MODE_SAVELOAD);
    return 1;
}

int game_script_mode_change(int mode, int argument)
{
    switch (mode) {
    case MODE_TITLE:
        if (registered(MODE_TITLE)) mode_request(modes(), MODE_TITLE, 0);
        return 2;
    case MODE_SAVELOAD: game_open_save_load(argument); return 2;
    case 107: game_jump_to_script_label(argument); return 0;
    default: break;
    }
    // A screen that is not there (or the game itself) cannot be called: the script goes on.
    if (!registered(mode) || mode == MODE_GAME || mode == MODE_BOOT) return 0;
    game_set_call_argument(argument);
    game_prepare_called_mode(mode);
    return mode_call(modes(), mode) == 0 ? 2 : 0;
}
