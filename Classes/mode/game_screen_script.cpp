// What the script asks of the game screen: its own dialogs and movies; and the frame capture for
// thumbnails and screenshots, with the thumbnail a save keeps.
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_movie.h"
#include "Classes/mode/gallery.h"
#include "Classes/mode/game_screen_state.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/message_window.h"
#include "engine/base/mode_manager.h"
#include "engine/graphics/image.h"
#include "engine/script/script_vm.h"

namespace {

CMODE_MANAGER* modes() { return screen_links()->modes; }

// The phase the game goes back to when its dialog has been answered.
void remember_phase()
{
    const int p = screen_mode_phase();
    if (p != GAME_DIALOG) g_game.phase_before_dialog = p < 0 ? GAME_PLAY : p;
}

}  // namespace

void game_open_dialog(const char* t0, const char* t1, const char* t2, const char* t3, int type, int sound, int id,
                      int overlay)
{
    remember_phase();
    dlg_open(t0, t1, t2, t3, type, sound, id, overlay);
}

int game_script_dialog(CSCRIPT_VM*, SCRIPT_THREAD* thread, int layout, const char* a, const char* b, const char* c)
{
    msgwin_set_auto(0);
    msgwin_set_skip(0);
    remember_phase();
    screen_set_phase(GAME_DIALOG);
    dlg_open(a, b, c, nullptr, layout, -1, 0, 0);
    dlg_set_script_thread(thread->index);
    return 2;
}

int game_script_movie(CSCRIPT_VM*, const char* name, int scene, int continue_flag)
{
    if (cg_auto_unlock_enabled()) cg_unlock_by_name(name);
    int newly_seen = 0;
    const int32_t base = cfg_get_game()->movie_flag_base;
    const int64_t flag = int64_t(base) + scene;
    if (base != -1 && scene >= 0 && flag < 4096 && !syssave_flag_get(int(flag))) {
        syssave_flag_set(int(flag), 1);
        newly_seen = 1;
    }
    msgwin_voice_stop_all();
    if (savegame_get_record()->window_state == 0 && !newly_seen && msgwin_skip_on()) return 0;
    const bool in_game = modes() && mode_manager_current(modes()) == MODE_GAME;
    if (in_game) game_begin_movie();
    if (game_movie_play(name, -1, -1, 0, newly_seen) == 0) {
        // Only the game screen waits for a movie's end; elsewhere (the title's script) it closes itself.
        if (!in_game) game_movie_stop_at_end();
        return 2;
    }
    if (in_game) game_end_movie();  // nothing plays: the game is not left in its movie phase
    return continue_flag ? 0 : 1;
}

// Thumbnail (no file) or screenshot file from the frame captured into slot 998.
int game_capture_screen(int width, int height, const char16_t* file)
{
    int w = 0, h = 0;
    layout_get_window_size(&w, &h);
    return gx_capture_screen(GX_SLOT_THUMBNAIL, GX_SLOT_RENDER_TARGET, width, height, w, h, file);
}

// A save's thumbnail: the picture in slot 5 (the last capture) as a 24-bit BMP file image.
int game_thumbnail_image(uint8_t* area, size_t size, int32_t* used)
{
    if (!gx_texture_exists(GX_SLOT_THUMBNAIL) || size > UINT32_MAX) return 1;
    CIMAGE_SAVE_PARAM p;
    img_save_param_init(&p, nullptr, 24, nullptr);
    p.mem_flag = 1;
    p.mem_target = area;
    p.mem_capacity = uint32_t(size);
    if (gx_save_image(GX_SLOT_THUMBNAIL, nullptr, 24, &p) != 0) return 1;
    *used = int32_t(p.written_size);
    return 0;
}

// A save the script asked for, or a screenshot, could not be written: the game screen shows the save
// screen's failure notice (rows 116-118).
void game_save_failed()
{
    if (!modes() || mode_manager_current(modes()) != MODE_GAME || dlg_get_phase() != 0) return;
    remember_phase();
    screen_set_phase(GAME_DIALOG);
    dlg_open(cfg_text(116, 0), cfg_text(117, 0), cfg_text(118, 0), nullptr, 1, -1, 6, 0);
}

int game_dialog_return_phase() { return g_game.phase_before_dialog; }
