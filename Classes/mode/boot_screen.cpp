// Boot screen: finishes the start-up behind a splash, loads everything play needs on worker 0, holds
// the splash for more than 1000 ms after the load and hands over to the game screen.
#include <cstring>
#include <iterator>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/options_settings.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "engine/base/archive.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/view_fit.h"

namespace {

BOOT_LINKS g_links;

// Phases: 1 loading on worker 0, 2 holding the splash, 3 a dialog over the splash.
constexpr int PHASE_LOAD = 1, PHASE_HOLD = 2, PHASE_DIALOG = 3;

struct BOOT_STATE {
    SCREEN screen;
    int failed;
    int finished;
    uint32_t load_end;
    HIT_AREA item;   // covers the window; the boot takes no clicks, so it stays disabled
    int32_t placed;  // the item is placed by its size alone
};
BOOT_STATE g;

constexpr int SLOT_SPLASH = 600;

void load_ui(int slot, int entry, int mode = GX_LOAD_TEXTURE)
{
    CARCHIVE* a = archive_get(ARCHIVE_KIND_UI);
    if (!a || entry < 0 || entry >= arc_entry_count(a)) return;
    if (arc_load_range(a, entry, entry + 1, 0) != 0) return;
    gx_load_archive_image(slot, entry, a, 0, mode);
}

void free_pictures()
{
    for (int s = 33; s <= 56; ++s) gx_free_texture(s);
}

}  // namespace

BOOT_LINKS* boot_links() { return &g_links; }
int boot_is_finished() { return g.finished; }
int boot_failed() { return g.failed; }

int boot_load_system_save()
{
    if (syssave_boot_load() != 0) return 1;
    app_new_game();
    // The saved language decides how text is read: language 2 one byte per character.
    codepage_set(codepage_engine(), archive_language_flag(syssave_get_language()));
    int r = g_links.apply_pending_window_mode ? g_links.apply_pending_window_mode() : 0;
    return r;
}

int boot_start(int first_boot)
{
    app_game_init();
    if (!app_script_vm()) return 1;
    int r = boot_load_system_save();
    // A failed read is tried once more; a second failure fails the boot.
    if (r == 1) r = boot_load_system_save();
    if (r != 0) return 1;
    const int language = syssave_get_language();
    if (!first_boot || language != 0) {
        if (cfg_load(language, 1) != 0) return 1;
        options_copy_default_bytes();
        // The language's configuration may give the right button another meaning.
        game_input_bind_right_button();
        if (g_links.set_caption) g_links.set_caption(cfg_get_system()->caption);
    }
    archive_close_all();
    if (archive_open_all(language) != 0) return 1;
    load_ui(31, 0);
    load_ui(32, 1);
    int w, h;
    screen_window_size(&w, &h);
    // The splash variant for the window size; at the design size the configured splash.
    const SYSTEM_CONFIG* sys = cfg_get_system();
    const int32_t splash = reslist_choose(sys->variants[0], 8, w, h, sys->design_w, sys->design_h, sys->splash_entry);
    if (splash == -1) {
        gx_create_texture(SLOT_SPLASH, w, h, 0);
        gx_fill_rgb(SLOT_SPLASH, 0, 0, 0);
    } else {
        load_ui(SLOT_SPLASH, splash);
    }
    wait_icon_start(0);
    screen_set_phase(PHASE_LOAD);
    CWORKER_THREAD* w0 = screen_links()->worker0;
    if (!w0 || thread_start_job(w0, boot_load_job, nullptr) != 0) return 1;
    return 0;
}

int boot_load_job(void*)
{
    const SYSTEM_CONFIG* sys = cfg_get_system();
    const GAME_CONFIG* game = cfg_get_game();
    if (sysmenu_uses_bar()) sysmenu_load_skin(archive_get(ARCHIVE_KIND_UI), sysmenu_bar_entry(0));
    // Interface entries 3-25 into slots 34-56: entry 3 (the help caption's background) only while the
    // caption is active, entry 4 never; entry 6 and entry 25 can be replaced by the configuration.
    if (help_active()) load_ui(34, 3);
    for (int entry = 5; entry <= 25; ++entry) {
        int e = entry;
        if (entry == 6 && game->menu_buttons_picture != -1) e = game->menu_buttons_picture;
        if (entry == 25 && sys->message_dialog.button_picture != -1) e = sys->message_dialog.button_picture;
        load_ui(entry + 31, e);
    }
    // The single pictures: the hidden-window picture of the player's choice, the wait picture, the
    // screenshot mark (a compositor image) and the auto, skip and third indicator pictures.
    // The options layout lists two interface picture variants; another variant byte shows none.
    const uint8_t variant = syssave_get_settings2()->options307[1];
    load_ui(11, variant < 2 ? cfg_get_options()->interface_pictures[variant] : -1);
    load_ui(6, sys->wait_indicator[4]);
    load_ui(13, game->mark_picture, GX_LOAD_G2D);
    load_ui(28, game->auto_indicator_picture);
    load_ui(29, game->skip_indicator_picture);
    load_ui(30, game->continue_icon_picture);
    if (gxfont_load_system() != 0) return 1;
    if (sound_music_loop_load() == 1 || sound_se_loop_load() == 1) return 1;
    if (script_load_all() != 0) return 1;
    return 0;
}

int boot_load_resident_sounds()
{
    if (g_links.load_resident_sounds) return g_links.load_resident_sounds();
    sysse_preload();
    return 0;
}

int boot_try_resume()
{
    if (!savegame_resume_valid(1)) return 0;
    app_reset_to_title();
    if (savegame_load(SAVEGAME_SLOT_SUSPEND, nullptr, 0) != 0) return 0;
    // The game screen applies the loaded state instead of starting a script entry.
    saveload_set_loaded_flag(1);
    game_set_start_kind(5);
    mode_request(screen_links()->modes, MODE_GAME, 0);
    return 1;
}

namespace {

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    CMODE_MANAGER* modes = screen_links()->modes;
    if (modes && mode_manager_previous(modes) == MODE_TITLE) {
        free_pictures();
        // The restart after a language change is checked like the first boot.
        g.failed = boot_start(0);
    } else {
        g.finished = 0;
        g.failed = boot_start(1);
    }
}

int begin_frame(SCREEN*, float)
{
    if (g.failed) {
        screen_quit(1);
        return SCREEN_FRAME_DONE;
    }
    if (g_links.refit_borderless) g_links.refit_borderless();
    return SCREEN_FRAME_GO_ON;
}

int poll_load(SCREEN*, float)
{
    const int r = thread_poll_job(screen_links()->worker0);
    if (r == 2) {
        wait_icon_update();
        return SCREEN_FRAME_GO_ON;
    }
    if (r == 1 || boot_load_resident_sounds() != 0) {
        screen_quit(1);
        return SCREEN_FRAME_DONE;
    }
    g.load_end = screen_now_ms();
    screen_set_phase(PHASE_HOLD);
    return SCREEN_FRAME_GO_ON;
}

// The splash stays more than a second after the load; then the suspended game resumes or the game screen
// starts the title.
int poll_hold(SCREEN*, float)
{
    wait_icon_update();
    if (screen_now_ms() - g.load_end > 1000) {
        g.finished = 1;
        if (!boot_try_resume()) {
            game_set_start_kind(0);
            mode_request(screen_links()->modes, MODE_GAME, 0);
            app_reset_to_title();
        }
    }
    return SCREEN_FRAME_GO_ON;
}

// A dialog over the splash takes the devices; otherwise the input is polled like on every screen, and
// nothing acts on it.
int read_input(SCREEN*)
{
    if (dlg_get_phase() == 1) {
        dlg_update(screen_delta());
    } else if (dlg_get_phase() == 2) {
        dlg_end();
        if (screen_links()->modes) screen_set_phase(mode_manager_prev_phase(screen_links()->modes));
    } else if (game_input_devices()) {
        int mx = 0, my = 0;
        pointer_get_pos(&mx, &my, 1);
        game_input_pad_update(game_input_frame_update(hit_update_hover(hit_list_global(), mx, my)));
    }
    return -1;
}

void draw_frame(SCREEN*, float, int phase)
{
    if (phase != PHASE_LOAD && phase != PHASE_HOLD && phase != PHASE_DIALOG) return;
    int w, h;
    screen_window_size(&w, &h);
    gx_clear_screen();
    gx_draw_fullscreen(0, SLOT_SPLASH, 0, w, h);
    if (phase != PHASE_DIALOG) wait_icon_draw();
    else if (dlg_get_phase() == 1) dlg_draw();
}

void leave_screen(SCREEN*) { gx_free_texture(SLOT_SPLASH); }

constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_LOAD, poll_load, nullptr, 0},
    {PHASE_HOLD, poll_hold, nullptr, 0},
};

}  // namespace

void Boot_Init()
{
    int w = 0, h = 0;
    screen_window_size(&w, &h);
    g.item = HIT_AREA{};
    g.item.w = w;
    g.item.h = h;
    g.placed = 1;
    g.failed = 0;
    g.screen = SCREEN{.mode = MODE_BOOT,
                      .items = &g.item,
                      .item_count = 1,
                      .placed = &g.placed,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = PHASE_LOAD,
                      .enter = enter_screen,
                      .read_input = read_input,
                      .draw = draw_frame,
                      .leave = leave_screen,
                      .begin = begin_frame,
                      .bare = 1};
    screen_enter(&g.screen);
}

void Boot_Main() { screen_frame(&g.screen); }
void Boot_Exit() { screen_leave(&g.screen); }
