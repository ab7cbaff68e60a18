// Every test of this program starts from the same global state, whichever tests ran before it in the same
// process: the service links between the parts, the configuration, an open dialog, the renderer's
// bindings and the screens' own state go back to what a fresh program has.
#include <gtest/gtest.h>

#include <cstring>

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/gallery.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_hotspot.h"
#include "Classes/script/instruction_sound.h"
#include "Classes/script/message_window.h"

namespace {

void reset_globals()
{
    if (dlg_get_phase() != 0) dlg_end();
    gx_attach_mode_manager(nullptr);
    gxfont_set_texture_access(nullptr);
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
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
    msgwin_config_defaults(msgwin_config());
    syssave_set_dirty(0);
    game_screen_reset_state();
}

struct ResetGlobals : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { reset_globals(); }
};

const bool g_registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ResetGlobals);
    return true;
}();

}  // namespace
