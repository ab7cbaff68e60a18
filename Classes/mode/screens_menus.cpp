// Registration of the screens the game and the title reach, and the game layer's use of them.
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gobj.h"
#include "Classes/mode/gallery.h"
#include "Classes/mode/msglog_screen.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "engine/base/mode_manager.h"

void screens_register_menus(CMODE_MANAGER* m)
{
    mode_register(m, MODE_SAVELOAD, SaveLoad_Init, SaveLoad_Main, SaveLoad_Exit);
    mode_register(m, MODE_MSGLOG, MsgLog_Init, MsgLog_Main, MsgLog_Exit);

    // Title screen.

    // Options screen.

    // Gallery.
    mode_register(m, MODE_GALLERY, CG_Init, CG_Main, CG_Exit);
    gobj_links()->picture_shown = cg_picture_shown;

    // Music room.

    // Scene list.

    // Extras menu, chapter select and manual.

    // Name entry and status.

    // Map and backup.

    // The thumbnail of a save is captured at the size the save list shows.
    app_game_links()->thumbnail_size = saveload_get_thumbnail_size;
}
