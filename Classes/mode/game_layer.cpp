// Resets the game layer's state records and link records in one place.
#include "Classes/mode/game_layer.h"

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/text_input.h"
#include "Classes/mode/chapter_screen.h"
#include "Classes/mode/gallery.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/music_room.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "Classes/mode/text_field.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_hotspot.h"
#include "Classes/script/instruction_sound.h"
#include "Classes/script/message_window.h"
#include "Classes/script/script_timer.h"

// Works in three steps: an open dialog is ended and two pointers are detached, then the link
// records are overwritten with fresh ones, and last the components' own resets run. Those resets
// therefore already see the fresh links, and what was linked before has to be linked again
// afterwards.
void game_layer_reset_state()
{
    // Phase 1 is a running dialog and 2 an answered one; an answer that poll() has not yet passed
    // to dialog_answered() is dropped.
    if (dlg_get_phase() != 0) dlg_end();
    gx_attach_mode_manager(nullptr);
    gxfont_set_texture_access(nullptr);

    *screen_links() = SCREEN_LINKS{};
    *app_game_links() = APP_GAME_LINKS{};
    *savegame_links() = SAVEGAME_LINKS{};
    *gobj_links() = GOBJ_LINKS{};
    *boot_links() = BOOT_LINKS{};
    *cg_links() = CG_LINKS{};
    *sysmenu_links() = SYSMENU_LINKS{};
    *game_links() = GAME_SCREEN_LINKS{};
    *hotspot_links() = HOTSPOT_LINKS{};
    *msgwin_links() = MSGWIN_LINKS{};
    *msg_show_hooks() = MSG_SHOW_HOOKS{};
    *game_instruction_links() = GAME_INSTRUCTION_LINKS{};
    *sound_instruction_links() = SOUND_INSTRUCTION_LINKS{};

    // The configuration first: the message window takes its settings from the game table.
    cfg_reset_state();
    syssave_reset_state();
    app_game_reset_state();
    sound_reset_state();
    textinput_reset_state();
    gobj_loader_reset_state();
    script_timer_reset_state();
    hot_reset_hover();
    msgwin_reset_window();
    textfield_reset_state();
    chapter_reset_state();
    music_room_reset_state();
    // Of the game screen's SCREEN record only the hovered item goes back, to -1; its phase table
    // and callbacks stay, so Game_Main() can still run.
    game_screen_reset_state();
}
