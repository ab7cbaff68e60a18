// Registration of the screens the game and the title reach.
#include "Classes/component/config.h"
#include "Classes/mode/backup_screen.h"
#include "Classes/mode/chapter_screen.h"
#include "Classes/mode/extras_screen.h"
#include "Classes/mode/gallery.h"
#include "Classes/mode/manual_screen.h"
#include "Classes/mode/map_screen.h"
#include "Classes/mode/msglog_screen.h"
#include "Classes/mode/music_room.h"
#include "Classes/mode/name_entry_screen.h"
#include "Classes/mode/options_screen.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/status_screen.h"
#include "Classes/mode/title_screen.h"
#include "engine/base/mode_manager.h"

// Each call ties a mode number to three callbacks, in the order init, main, exit.
// game_script_mode_change and game_open_save_load look for a non-null init callback first, so a
// mode dropped from this list makes the script's request for it return 0 and the script simply
// goes on.
void screens_register_menus(CMODE_MANAGER* m)
{
    // The script gets here through game_open_save_load, which sets the form and the save kind
    // before it asks for the fade to this mode.
    mode_register(m, MODE_SAVELOAD, SaveLoad_Init, SaveLoad_Main, SaveLoad_Exit);
    mode_register(m, MODE_MSGLOG, MsgLog_Init, MsgLog_Main, MsgLog_Exit);

    // Title screen.
    mode_register(m, MODE_TITLE, Title_Init, Title_Main, Title_Exit);

    // Options screen.
    mode_register(m, MODE_OPTIONS, Options_Init, Options_Main, Options_Exit);
    // The null test guards the read of pad_switch. Without a system configuration, or with the
    // switch off, no device-change callback is bound.
    if (const SYSTEM_CONFIG* sys = cfg_get_system(); sys && sys->pad_switch)
        mode_register_event(m, MODE_OPTIONS, Options_InputDeviceChanged);

    // Gallery.
    mode_register(m, MODE_GALLERY, CG_Init, CG_Main, CG_Exit);

    // Music room.
    mode_register(m, MODE_MUSIC, Music_Init, Music_Main, Music_Exit);

    // Scene list.
    mode_register(m, MODE_SCENE, Scene_Init, Scene_Main, Scene_Exit);

    // Extras menu, chapter select and manual.
    mode_register(m, MODE_EXTRAS, Extras_Init, Extras_Main, Extras_Exit);
    // Called from the script, this screen finds its first page in the call argument, which is
    // stored before the mode call.
    mode_register(m, MODE_CHAPTER, Chapter_Init, Chapter_Main, Chapter_Exit);
    mode_register(m, MODE_MANUAL, Manual_Init, Manual_Main, Manual_Exit);

    // Name entry and status.
    mode_register(m, MODE_NAME_ENTRY, NameEntry_Init, NameEntry_Main, NameEntry_Exit);
    mode_register(m, MODE_STATUS, Status_Init, Status_Main, Status_Exit);

    // Map and backup.
    mode_register(m, MODE_MAP, Map_Init, Map_Main, Map_Exit);
    mode_register(m, MODE_BACKUP, Backup_Init, Backup_Main, Backup_Exit);
}
