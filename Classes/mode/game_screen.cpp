// Game screen: start kinds, the per-frame script step with the message window, drawing, and what
// happens when the script ends.
#include <cstring>

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gobj_effect.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/floatbtn.h"
#include "Classes/mode/options_settings.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "Classes/script/instruction_hotspot.h"
#include "Classes/script/instruction_sound.h"
#include "Classes/script/message_window.h"
#include "Classes/script/script_timer.h"
#include "engine/base/mode_manager.h"
#include "engine/script/script_vm.h"

void screens_bind_game_layer();

namespace {

int g_start_kind = 0;
int g_auto_advance = 1;
int g_loaded = 0;  // a save was just loaded: its state is applied instead of loading a script entry

CMODE_MANAGER* modes() { return screen_links()->modes; }

void request(int mode)
{
    if (modes()) mode_request(modes(), mode, 0);
}

}  // namespace

int game_get_start_kind() { return g_start_kind; }
void game_set_start_kind(int kind) { g_start_kind = kind; }
void game_set_auto_advance(int on) { g_auto_advance = on; }

void Game_Init()
{
    CSCRIPT_VM* vm = app_script_vm();
    msgwin_set_vm(vm);
    msgwin_set_auto(0);
    msgwin_set_skip(0);
    game_input_state_reset();
    const GAME_CONFIG* gc = cfg_get_game();
    int32_t help_xy[2] = {0, 0};
    if (gc) std::memcpy(help_xy, gc->bytes + 27640, sizeof help_xy);
    help_reset(help_xy[0], help_xy[1]);
    // Back from the save and load screen without a load, the running game goes on.
    const bool resumed = modes() && mode_manager_previous(modes()) == MODE_SAVELOAD && !saveload_get_loaded_flag();
    if (g_loaded || saveload_get_loaded_flag()) {
        savegame_apply_loaded();
        g_loaded = 0;
        saveload_set_loaded_flag(0);
    } else if (vm && !resumed) {
        script_load_file(0, g_start_kind);
    }
    if (g_start_kind == 5 && vm && !resumed) vm_post_spawn(vm, 999, 0, 2, 2, -1);
    script_timer_sys_start();
    msgwin_choices_prepare();
    floatbtn_init(0);
    floatbtn_enable(1);
    sysmenu_init();
    screen_set_phase(0);
}

int game_on_script_end(int result)
{
    switch (g_start_kind) {
    case 0:
        g_start_kind = 1;
        request(MODE_GAME);
        return 1;
    case 1:
        if (cfg_get_system()->unattended_run == 1) {
            g_start_kind = 3;
            request(MODE_GAME);
        } else {
            g_start_kind = 5;
            request(MODE_TITLE);
        }
        return 1;
    case 3:
        g_start_kind = 5;
        request(MODE_TITLE);
        return 1;
    case 5:
        if (result == 1) {
            request(MODE_TITLE);
        } else {
            g_start_kind = 6;
            request(MODE_GAME);
        }
        return 1;
    case 6:
        syssave_write();
        g_start_kind = 5;
        request(MODE_TITLE);
        return 1;
    default:
        // An unknown start kind ends like a resumed run instead of stopping on a black screen.
        g_start_kind = 5;
        request(MODE_TITLE);
        return 1;
    }
}

void Game_Main()
{
    const float delta = screen_delta();
    const int phase = screen_mode_phase();
    CSCRIPT_VM* vm = app_script_vm();
    gobj_poll_load();
    effect_poll_load();
    sound_async_poll();
    // The script waits while a picture, an effect set or a sound is still loading in the background.
    const bool loading = gobj_load_busy() == 1 || effect_load_pending() || sound_async_busy();
    int item = -1;
    // Input in phases 0-4; while a load runs a decide press only stops auto and skip.
    if (phase >= 0 && phase <= 4 && vm && game_input_devices()) item = game_input_step(loading ? 1 : 0);
    if (phase >= 0 && phase <= 2 && vm && !loading) {
        if (!game_input_devices() && g_auto_advance && !msgwin_auto_on()) msgwin_set_auto(1);
        msgwin_update(-1, delta);
        help_update(delta);
        syssave_set_dirty(0);
        int word = 0;
        const int r = vm_run_frame(vm, delta, msgwin_skip_on(), 0, &word);
        if (syssave_is_dirty()) syssave_write();
        if (r != 2) {
            game_on_script_end(r == 1 ? 1 : 0);
            return;
        }
    }
    gobj_planes_update(delta);
    gobj_update_all(delta, GOBJ_LAYER1 | GOBJ_LAYER2);
    fx_tint_advance(delta);
    fx_fade_advance(delta);
    gobj_apply_fill_color(0);
    game_draw(delta, item, 0);
}

void game_draw(float delta, int item, int form)
{
    if (form == 0) gx_begin_frame(delta);
    gx_clear_screen();
    int x = 0, y = 0;
    layout_get_centring_offset(&x, &y);
    gobj_draw_all(GOBJ_LAYER1 | GOBJ_LAYER2, -1, x, y);
    gx_reset_viewport();  // the pictures leave their own viewport set; the window draws on the whole screen
    fx_tint_draw(GX_SLOT_SCREEN);
    fx_filter_draw(GX_SLOT_SCREEN, 1);
    gx_reset_viewport();
    msgwin_draw(0, 0, 0, item, 0);
    fx_fade_draw(GX_SLOT_SCREEN);
    gx_reset_viewport();
    const int phase = screen_mode_phase();
    if (phase >= 0 && phase <= 2) {
        floatbtn_draw();
        sysmenu_draw(0, item >= 65 && item < 96 ? item - 65 : -1);
    }
    if (phase == 0 || phase == 1) help_draw();
    if (form == 0) gx_reset_viewport();
}

void Game_Exit()
{
    gx_reset_viewport();
    // The save and load screen saves the running game or loads over it: it is kept for that screen.
    if (!modes() || mode_manager_requested(modes()) != MODE_SAVELOAD) app_reset_to_title();
}

void screens_register(CMODE_MANAGER* m)
{
    mode_register(m, MODE_BOOT, Boot_Init, Boot_Main, Boot_Exit);
    mode_register(m, MODE_GAME, Game_Init, Game_Main, Game_Exit);
    screens_register_menus(m);
    screens_bind_game_layer();
}

namespace {

void (*g_prev_init)() = nullptr;
void (*g_prev_term)() = nullptr;
void (*g_prev_reset)() = nullptr;
void (*g_prev_engine_reset)() = nullptr;
void (*g_prev_loaded_text)() = nullptr;

void init_components()
{
    if (g_prev_init) g_prev_init();
    style_bind(reinterpret_cast<TEXT_STYLE*>(savegame_get_record()->text_styles));
    msgwin_config_load();
    msgwin_startup(app_script_vm());
    help_init();
}

void term_components()
{
    msgwin_shutdown();
    if (g_prev_term) g_prev_term();
}

void reset_components()
{
    if (g_prev_reset) g_prev_reset();
    msgwin_reset_state();
    sysmenu_reset_buttons();
    sound_ui_slots_reset();
    hot_reset_hover();
}

void loaded_text()
{
    if (g_prev_loaded_text) g_prev_loaded_text();
    msgwin_after_load();
}

void engine_reset()
{
    if (g_prev_engine_reset) g_prev_engine_reset();
    msgwin_engine_reset();
}

}  // namespace

void screens_bind_game_layer()
{
    APP_GAME_LINKS* a = app_game_links();
    if (a->init_components != init_components) {
        g_prev_init = a->init_components;
        g_prev_term = a->term_components;
        g_prev_engine_reset = a->message_engine_reset;
        g_prev_loaded_text = a->loaded_text;
        a->init_components = init_components;
        a->loaded_text = loaded_text;
        a->term_components = term_components;
        a->message_engine_reset = engine_reset;
    }
    a->apply_settings = options_apply_settings;
    SAVEGAME_LINKS* s = savegame_links();
    if (s->reset_components != reset_components) {
        g_prev_reset = s->reset_components;
        s->reset_components = reset_components;
    }
}
