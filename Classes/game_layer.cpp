// The game layer's wiring. Each component reaches the others only through its own service record (what it
// takes); this file fills them all, one function per record, each line naming who serves that entry. Where
// one call must reach several parts, a wired function here says which, in what order.
#include "Classes/game_layer.h"

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gobj_effect.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_effect.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/text_input.h"
#include "Classes/mode/banner.h"
#include "Classes/mode/chapter_screen.h"
#include "Classes/mode/floatbtn.h"
#include "Classes/mode/gallery.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/msglog_screen.h"
#include "Classes/mode/music_room.h"
#include "Classes/mode/options_screen.h"
#include "Classes/mode/options_settings.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "Classes/mode/text_field.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_hotspot.h"
#include "Classes/script/instruction_sound.h"
#include "Classes/script/message_window.h"
#include "Classes/script/script_timer.h"
#include "engine/base/mode_manager.h"
#include "engine/script/message_stores.h"

namespace {

// ---- wired functions: one call, several parts ----

// Start-up of the game's components once the script machine exists: the script's text styles live in
// the game record, then the message window and the help caption.
void init_components()
{
    style_bind(reinterpret_cast<TEXT_STYLE*>(savegame_get_record()->text_styles));
    msgwin_config_load();
    msgwin_startup(app_script_vm());
    help_init();
}

// A new game: the message window, the system menu's buttons, the sound instructions' slots, the
// hotspots' hover and the music banner start afresh.
void reset_for_new_game()
{
    msgwin_reset_state();
    sysmenu_reset_buttons();
    sound_ui_slots_reset();
    hot_reset_hover();
    banner_init();
}

// Pad stepping passes over the page's in-text choices that the script settled: a choice's hotspot record
// of the same index holds its state, 1 settled.
int is_settled_choice(int item)
{
    if (item < 0 || item >= msgwin_choice_count()) return 0;
    const HOTSPOT* h = hot_get(item);
    return h && h->state == 1 ? 1 : 0;
}

// What a return to the title clears besides the game record: the objects, the viewport, the planes, the
// script's fonts, its sounds, the message window and a running movie.
void reset_for_title()
{
    gobj_free_all();
    int w = 0, h = 0;
    cfg_logical_size(&w, &h);
    gx_set_viewport(0, 0, w, h);
    gobj_planes_reset();
    for (int slot = 8; slot <= 11; ++slot) gxfont_unload(0, slot);
    sound_stop_group(2);
    msgwin_reset_state();
    game_movie_stop();
}

// The music and the script's channels stop before a save replaces the running game; the loaded game's
// channels start again from its records, and its music shows its banner.
void stop_sound_before_load()
{
    sound_stop_channel(0);
    sound_stop_group(2);
}

void restore_sound_after_load()
{
    const int music = sound_restore_after_load();
    if (music >= 0) banner_request(music);
}

// The message window's blink restarts the game screen's second fade player.
void restart_blink() { game_start_tween(1, 0); }

void sysmenu_click_item(int item, CHIT_AREA_LIST* list, int by_key) { sysmenu_click(item, list, by_key); }

void retarget_pointer_fade() { pointer_fade_retarget(pointer_fade_global()); }

int log_entry_count() { return backlog_entry_count(msgwin_backlog()); }

int any_replay_running() { return scene_is_replay_running(-1); }

int map_is_current()
{
    CMODE_MANAGER* m = screen_links()->modes;
    return m && mode_manager_current(m) == MODE_MAP ? 1 : 0;
}

// Typing into a text field draws with the field's font and renders the field again.
void select_field_font() { textfield_current_font(); }

// The layout variant of the screens that have two.
int layout_variant(int mode)
{
    if (mode == MODE_MUSIC) return music_get_variant();
    return mode == MODE_SCENE ? scene_get_variant() : 0;
}

// ---- one function per record: what it takes, and who gives it ----

void wire_screen_links(const GAME_LAYER_SHELL& shell)
{
    SCREEN_LINKS* l = screen_links();
    l->modes = shell.modes;
    l->worker0 = shell.worker0;
    l->frame_delta = shell.frame_delta;
    l->window_size = shell.window_size;
    l->now_ms = shell.now_ms;
    l->idle_after_resume = shell.idle_after_resume;
}

void wire_boot_links(const GAME_LAYER_SHELL& shell)
{
    BOOT_LINKS* l = boot_links();
    l->apply_pending_window_mode = shell.apply_pending_window_mode;
    l->set_caption = shell.set_caption;
    l->refit_borderless = shell.refit_borderless;
}

void wire_app_game_links(const GAME_LAYER_SHELL& shell)
{
    APP_GAME_LINKS* l = app_game_links();
    l->frame_timer = shell.frame_timer;
    l->main_loop_running = 1;
    l->init_components = init_components;
    l->term_components = msgwin_shutdown;
    l->reset_components_for_title = reset_for_title;
    l->apply_settings = options_apply_settings;
    l->before_load = stop_sound_before_load;
    l->loaded_text = msgwin_after_load;
    l->loaded_scene = restore_sound_after_load;
    l->message_engine_reset = msgwin_engine_reset;
    l->capture_screen = game_capture_screen;
    l->screenshot_failed = game_save_failed;
    l->thumbnail_size = saveload_get_thumbnail_size;
    l->set_phase = screen_set_phase;
    l->open_dialog = game_open_dialog;
}

void wire_savegame_links()
{
    SAVEGAME_LINKS* l = savegame_links();
    const APP_GAME_GIVES* app = app_game_gives();
    l->before_load = app->before_load;
    l->apply_loaded = app->apply_loaded;
    l->save_script_state = app->save_script_state;
    l->reset_components = reset_for_new_game;
    l->capture_thumbnail = game_thumbnail_image;
}

void wire_gobj_links()
{
    GOBJ_LINKS* l = gobj_links();
    const GOBJ_EFFECT_GIVES* effects = gobj_effect_gives();
    l->effect_update = effects->effect_update;
    l->effect_draw = effects->effect_draw;
    l->particle_update = effects->particle_update;
    l->particle_draw = effects->particle_draw;
    l->particle_image = gx_particle_image;
    l->picture_shown = cg_picture_shown;
    gobj_set_hotspot_query(hot_bound_to);
}

void wire_game_instruction_links(const GAME_LAYER_SHELL& shell)
{
    GAME_INSTRUCTION_LINKS* l = game_instruction_links();
    l->frame_timer = shell.frame_timer;
    l->window_show = shell.show_window;
    l->refresh_display = shell.refresh_display;
    l->skip_mode_on = msgwin_skip_on;
    l->sysmenu_is_enabled = sysmenu_is_enabled;
    l->scene_replay_running = scene_is_replay_running;
    l->open_scene_list = scene_open_from_script;
    l->movie = game_script_movie;
    l->mode_change = game_script_mode_change;
    l->dialog = game_script_dialog;
    l->system_menu = sysmenu_op_menu;
    l->system_menu_button = sysmenu_op_button;
    l->effect_load = effect_request_load;
    l->effect_clear = gx_effect_clear;
    l->effect_start = gobj_effect_gives()->effect_start;
    l->save_failed = game_save_failed;
}

void wire_sound_instruction_links()
{
    SOUND_INSTRUCTION_LINKS* l = sound_instruction_links();
    l->banner_request = banner_request;
    l->banner_hide = banner_hide;
    l->music_unlock_by_key = music_unlock_by_key;
}

void wire_hotspot_links()
{
    HOTSPOT_LINKS* l = hotspot_links();
    l->set_window_state = game_set_window_state;
    l->message_input_allowed = game_is_message_input_allowed;
}

void wire_message_window()
{
    MSGWIN_LINKS* l = msgwin_links();
    l->blink_restart = restart_blink;
    l->reveal_factor = floatbtn_speed_factor;
    msg_show_hooks()->text_shown = sysmenu_text_shown;
}

void wire_sysmenu_links()
{
    SYSMENU_LINKS* l = sysmenu_links();
    l->log_entries = log_entry_count;
    l->hotspot_enabled = hot_any_enabled;
    l->replay_running = any_replay_running;
    l->is_map = map_is_current;
}

void wire_game_screen_links()
{
    GAME_SCREEN_LINKS* l = game_links();
    l->end_movie = game_end_movie;
    l->fade_in_done = game_fade_in_done;
    l->activate_cancel_hotspot = hot_activate_cancel;
}

void wire_screens()
{
    cg_links()->music_set_variant = music_set_variant;
    menu_screen_set_music_of(MODE_GALLERY, cg_music_entry);
    msglog_set_replay_test(any_replay_running);
}

void wire_game_input_hooks(const GAME_LAYER_SHELL& shell)
{
    GAME_INPUT_HOOKS h{};
    h.modes = shell.modes;
    h.switch_window_mode = shell.switch_window_mode;
    h.sysmenu_is_enabled = sysmenu_is_enabled;
    h.sysmenu_click = sysmenu_click_item;
    h.pointer_fade_retarget = retarget_pointer_fade;
    h.options_refresh = options_refresh_on_input;
    h.layout_variant = layout_variant;
    h.is_settled_choice = is_settled_choice;
    game_input_set_hooks(&h);
}

void wire_text_input_hooks()
{
    const TEXTINPUT_FIELD_HOOKS h = {select_field_font, textfield_render};
    textinput_set_field_hooks(&h);
}

}  // namespace

void game_layer_wire(const GAME_LAYER_SHELL* shell)
{
    const GAME_LAYER_SHELL none{};
    const GAME_LAYER_SHELL& s = shell ? *shell : none;
    wire_screen_links(s);
    wire_boot_links(s);
    wire_app_game_links(s);
    wire_savegame_links();
    wire_gobj_links();
    wire_game_instruction_links(s);
    wire_sound_instruction_links();
    wire_hotspot_links();
    wire_message_window();
    wire_sysmenu_links();
    wire_game_screen_links();
    wire_screens();
    wire_game_input_hooks(s);
    wire_text_input_hooks();
}

// Every state record and every service record back as a fresh program has them.
void game_layer_reset_state()
{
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
    game_input_set_hooks(nullptr);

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
    game_screen_reset_state();
}
