// Game screen: start kinds, the per-frame script step with the message window, drawing, and what
// happens when the script ends. Its frame runs on the skeleton's held frame (menu_screen.h) from the
// GAME_PHASES table; its state is the one record g_game (game_screen_state.h).
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_game_speed.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gobj_effect.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/banner.h"
#include "Classes/mode/floatbtn.h"
#include "Classes/mode/game_screen_state.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/msglog_screen.h"
#include "Classes/mode/options_screen.h"
#include "Classes/mode/options_settings.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "Classes/script/instruction_hotspot.h"
#include "Classes/script/instruction_sound.h"
#include "Classes/script/message_window.h"
#include "Classes/script/script_timer.h"
#include "Classes/component/c_savedata_config.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/game_sound.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/base/tween.h"
#include "engine/graphics/g2d.h"
#include "engine/script/script_vm.h"

namespace {

GAME_SCREEN_STATE& g = g_game;

void game_init(bool in_place);

// Screen fade levels for the black layer: 0 shows only the layer's colour, 256 leaves the scene alone.
constexpr int FADE_FRAMES = 30;
constexpr TWEEN_KEY FADE_PRESETS[2] = {{0, 256, FADE_FRAMES, 0}, {256, 0, FADE_FRAMES, 0}};
constexpr TWEEN_KEY PLAYER1_KEY = {0, 256, FADE_FRAMES, 0};
constexpr TWEEN_KEY BLINK_KEYS[2] = {{0, -255, 30, 0}, {-255, 0, 30, 0}};

// The layer colour of the system configuration (bytes 1960-1963).
void layer_colour_from_config()
{
    const uint8_t* c = cfg_get_system()->fade_rgba;
    fx_layer4_set_colour(c[0], c[1], c[2], c[3]);
}

CMODE_MANAGER* modes() { return screen_links()->modes; }

// Whether a screen entered from the game keeps the game's sound channels 10-25 playing.
int keeps_game_sound(int mode)
{
    switch (mode) {
    case MODE_SAVELOAD: return cfg_get_saveload()->keeps_game_sound != 0;
    case MODE_OPTIONS: case MODE_MANUAL: return cfg_get_options()->keeps_game_sound != 0;
    // A scene list or status that keeps whatever music plays (-2) keeps the game's sound too.
    case MODE_SCENE: return cfg_get_scene(scene_get_variant())->music.values[0] == -2;
    case MODE_STATUS: return cfg_get_status()->music.values[0] == -2;
    default: return 0;
    }
}

// The scene replay that runs in this screen, if any.
bool replay_request(SCENE_REPLAY_REQUEST* r)
{
    scene_get_replay_request(r);
    return r->index >= 0;
}

void request(int mode)
{
    if (modes()) mode_request(modes(), mode, 0);
}

// Auto (0) and skip (1) indicators: 0 none, 1 shown, 2 blinking.
int indicator_mode(int which)
{
    return which == 0 ? cfg_get_game()->auto_indicator : cfg_get_game()->skip_indicator;
}

// While auto or skip is on, its indicator (slot 28 or 29) sits where the system menu's item 29 or 30 is.
void game_draw_indicators()
{
    gx_reset_viewport();
    for (int which = 0; which < 2; ++which) {
        const bool on = which == 0 ? msgwin_auto_on() : msgwin_skip_on();
        const int mode = indicator_mode(which);
        if (!on || mode == 0 ||
            (which == 0 ? cfg_get_game()->auto_indicator_picture : cfg_get_game()->skip_indicator_picture) == -1)
            continue;
        const HIT_AREA* e = hit_entry(sysmenu_list(), 29 + which);
        const int slot = 28 + which;
        int32_t w = 0, h = 0;
        if (!e || gx_texture_size(slot, &w, &h) != 0) continue;
        gx_draw_sprite(GX_SLOT_SCREEN, slot, e->rect_a.x, e->rect_a.y, 0, 0, w, h, G2D_KIND_BLEND | G2D_CLIP_FLAG,
                       mode == 2 ? game_get_tween_value(2) : 0, 0, 0, 0, 0.0f, G2D_P_NONE);
    }
}


// The game's 65 items (in-text choices and hotspots; the last one stays disabled).
void install_items()
{
    CHIT_AREA_LIST* l = hit_list_global();
    hit_set_entries(l, cfg_get_game()->items, 65);
    hit_set_enabled(l, 64, 0);
}

// The one item that covers the screen while the window is hidden or a movie plays.
void install_one_item(int enabled)
{
    CHIT_AREA_LIST* l = hit_list_global();
    hit_set_entries(l, &cfg_get_game()->items[64], 1);
    hit_set_enabled(l, 0, enabled);
}

int voices_follow_window() { return cfg_get_game()->voices_follow_window != 0; }

// Objects bound to hotspots stay as they are through a label jump.
bool hotspot_bound(int n) { return hot_bound_to(n) >= 0; }

void free_unbound_objects()
{
    for (int n = 0; n < GOBJ_DRAWN; ++n) {
        if (hotspot_bound(n)) continue;
        gobj_free(n);
        gobj_clear_record(n, 0);  // also an object whose picture never loaded
    }
}

void save_scene()
{
    CSAVEDATA_GAME* r = savegame_get_record();
    GOBJ_STATE s = gobj_state_of(r);
    g.scene.plane_word = *s.plane_word;
    std::memcpy(g.scene.planes, s.planes, sizeof g.scene.planes);
    std::memcpy(g.scene.scroll, s.scroll, sizeof g.scene.scroll);
    g.scene.scroll_selection = *s.scroll_selection;
    std::memcpy(g.scene.fill, s.fill, sizeof g.scene.fill);
    std::memcpy(g.scene.fill_previous, s.fill_previous, sizeof g.scene.fill_previous);
    for (int n = 0; n < GOBJ_COUNT; ++n) gobj_record_load(&g.scene.objects[n], n, 0);
    g.scene.name = msgwin_record()->name;
    std::memcpy(r->text_styles_kept, r->text_styles, sizeof r->text_styles);
    g.scene.valid = 1;
    fx_filter_save();
    free_unbound_objects();
    gobj_planes_reset();
    msgwin_hide_name();
}

void restore_scene()
{
    if (!g.scene.valid) return;
    free_unbound_objects();
    fx_filter_restore();
    CSAVEDATA_GAME* r = savegame_get_record();
    GOBJ_STATE s = gobj_state_of(r);
    *s.plane_word = g.scene.plane_word;
    std::memcpy(s.planes, g.scene.planes, sizeof g.scene.planes);
    std::memcpy(s.scroll, g.scene.scroll, sizeof g.scene.scroll);
    *s.scroll_selection = g.scene.scroll_selection;
    std::memcpy(s.fill, g.scene.fill, sizeof g.scene.fill);
    std::memcpy(s.fill_previous, g.scene.fill_previous, sizeof g.scene.fill_previous);
    for (int n = 0; n < GOBJ_COUNT; ++n)
        if (n >= GOBJ_DRAWN || !hotspot_bound(n)) gobj_record_store(n, &g.scene.objects[n], 0);
    std::memcpy(r->text_styles, r->text_styles_kept, sizeof r->text_styles);
    style_rebuild_fonts();
    if (msgwin_record()->state.flags & MSGF_PAGE_SET) msgwin_draw_text();
    gobj_reload_unbound();
    msgwin_record()->name = g.scene.name;
    MSGWIN_NAME_PLATE& n = msgwin_record()->name;
    if (n.shown && n.name[0] && msgwin_draw_name() == 0) msgwin_bind_name_plate();
    std::memset(&g.scene, 0, sizeof g.scene);
}

void init_tail()
{
    layer_colour_from_config();
    g.next_mode = -1;
    script_timer_pause(3);
    screen_set_phase(GAME_PLAY);
}

// Back from the label-jump script (or a menu screen): the window's log comes back and the scene fades in.
void resume_screen()
{
    g.next_mode = -1;
    script_timer_pause(3);
    if (g.label >= 0) {
        restore_scene();
        sysmenu_set_enabled(1);
        sysmenu_close();
        msgwin_log_option(1);
    }
    game_start_tween(0, 0);
    screen_set_phase(GAME_FADE_IN);
}

}  // namespace

void game_fade_in_done()
{
    if (g.label >= 0) {
        g.label = -1;
    } else {
        // The hidden window shows again.
        install_items();
        floatbtn_enable(1);
        game_input_state_reset();
        script_timer_pause(3);
        if (g.picture_form) sound_resume_game_channels(1);
        else if (voices_follow_window()) msgwin_voices_resume();
        g.picture_form = 0;
    }
    screen_set_phase(GAME_PLAY);
}

namespace {

// The label is called as a child script of the focus thread, with the window cleared and the log off.
void start_label_call()
{
    CSCRIPT_VM* vm = app_script_vm();
    const int label = g.label;
    if (!vm) {
        g.label = -1;
        resume_screen();
        return;
    }
    save_scene();
    const int focus = vm_get_focus_thread(vm);
    if (focus >= 0) vm_set_paused(vm, focus, 0);
    msgwin_clear();
    msgwin_engine_reset();
    msgwin_set_auto(0);
    msgwin_set_skip(0);
    sysmenu_set_enabled(0);
    sysmenu_close();
    msgwin_log_option(0);
    char name[64];
    std::snprintf(name, sizeof name, "script%s.dat", savecfg_language_suffix());
    if (vm_call_script(vm, name, label, 1) == 2) {
        screen_set_phase(GAME_LABEL_CALL);
        return;
    }
    // The label could not start: the scene comes back and the game goes on where it was.
    resume_screen();
    g.label = -1;
}

// Quick load and log jump at the end of the fade-out. The save image is read and checked before the
// running game is left; when it cannot be used the game stays as it was and fades back in.
void reinitialise(int kind)
{
    g.load_kind = 0;
    CSAVEDATA_GAME* image = new (std::nothrow) CSAVEDATA_GAME;
    int ok = 0;
    if (image) {
        if (kind == 1) {
            ok = savegame_read_validate(SAVEGAME_SLOT_QUICK, image, 0, nullptr) == 0;
        } else {
            BACKLOG_LOG* log = msgwin_backlog();
            const BACKLOG_ENTRY* e =
                g.jump_entry >= 0 && g.jump_entry < backlog_entry_count(log) ? backlog_entry(log, g.jump_entry) : nullptr;
            ok = e && msgwin_log_jump(e, image) == 1 &&
                 savegame_read_validate(SAVEGAME_SLOT_MEMORY, image, 1, nullptr) == 0;
        }
    }
    g.jump_entry = -1;
    if (ok) {
        Game_Exit();
        ok = savegame_load(kind == 1 ? SAVEGAME_SLOT_QUICK : SAVEGAME_SLOT_MEMORY, image, 0) == 0;
        if (ok) {
            g.loaded = 1;
            g.start_kind = 5;
        }
        delete image;
        // The game was left: after a failed load (the image was checked, so only memory can fail) the
        // screen starts afresh like a continue.
        game_init(true);
        return;
    }
    delete image;
    resume_screen();
}

}  // namespace

void game_screen_reset_state()
{
    g.screen.hovered = -1;
    g.start_kind = 0;
    g.auto_advance = 1;
    g.loaded = 0;
    g.next_mode = -1;
    g.label = -1;
    g.load_kind = 0;
    g.jump_entry = -1;
    g.skip_fade = 0;
    g.pushed = 0;
    g.interrupt = 0;
    g.picture_form = 0;
    g.from_extras = 0;
    g.phase_before_dialog = 0;
    g.call_argument = -1;
    g.loading = 0;
    for (TWEEN_SEQUENCE& f : g.fade) tween_seq_construct(&f);
    std::memset(&g.scene, 0, sizeof g.scene);
    game_input_state_reset();
}

int game_get_start_kind() { return g.start_kind; }
void game_set_start_kind(int kind) { g.start_kind = kind; }
void game_set_auto_advance(int on) { g.auto_advance = on; }
void game_set_skip_fade(int on) { g.skip_fade = on; }
int game_get_next_mode() { return g.next_mode; }
int game_get_load_kind() { return g.load_kind; }
int game_get_label() { return g.label; }
int game_is_play_from_extras() { return g.from_extras; }
void game_set_play_from_extras(int on) { g.from_extras = on; }


int game_get_tween_value(int player)
{
    if (player < 0 || player > 2) return 0;
    return tween_holder_value(&g.fade[player].holder);
}

void game_start_tween(int kind, int preset)
{
    if (kind == 0) tween_seq_start(&g.fade[0], &FADE_PRESETS[preset == 1 ? 1 : 0], 1, TWEEN_SEQ_HOLD);
    else if (kind == 1) tween_seq_start(&g.fade[1], &PLAYER1_KEY, 1, TWEEN_SEQ_HOLD);
    else if (kind == 2) tween_seq_start(&g.fade[2], BLINK_KEYS, 2, TWEEN_SEQ_LOOP);
}

void game_fade_out_to_switch()
{
    layer_colour_from_config();
    if (g.label < 0) script_timer_pause(2);
    game_start_tween(0, 1);
    screen_set_phase(GAME_FADE_OUT);
}

void game_fade_out_to(int mode)
{
    g.next_mode = mode;
    game_fade_out_to_switch();
}

int game_jump_to_script_label(int label)
{
    if (label < 0) return 0;
    g.label = label;
    game_fade_out_to_switch();
    return 1;
}

int game_quick_load()
{
    const int p = screen_mode_phase();
    if (p < GAME_PLAY || p > GAME_LABEL_CALL || g.load_kind || !savegame_quick_exists()) return 0;
    msgwin_set_auto(0);
    msgwin_set_skip(0);
    sysse_play_saveload();
    g.load_kind = 1;
    g.next_mode = MODE_GAME;
    game_fade_out_to_switch();
    return 1;
}

int game_log_jump(int entry)
{
    const int p = screen_mode_phase();
    if (p < GAME_PLAY || p > GAME_PLAYER_HIDDEN || g.load_kind || entry < 0 ||
        entry >= backlog_entry_count(msgwin_backlog()))
        return 0;
    msgwin_set_auto(0);
    msgwin_set_skip(0);
    g.load_kind = 2;
    g.jump_entry = entry;
    game_fade_out_to_switch();
    return 1;
}

// The window state lives in the game record (saved with the game); the cancel action the script
// stores with it sits in the word after it, where the input reads it.
void game_set_window_state(int store_only, int state)
{
    if (screen_mode_phase() == GAME_LABEL_CALL) return;
    CSAVEDATA_GAME* r = savegame_get_record();
    if (store_only) {
        std::memcpy(r->zero8708, &state, 4);
        return;
    }
    const int changed = r->window_state != state;
    r->window_state = state;
    if (state == 0) {
        install_items();
        floatbtn_enable(1);
        sysmenu_set_enabled(1);
        screen_set_phase(GAME_PLAY);
    } else {
        // 1 stays hidden until the script shows it again; 2-4 can be dismissed by the player.
        install_one_item(state == 1 || g.interrupt ? 0 : 1);
        sysmenu_set_enabled(0);
        screen_set_phase(GAME_WINDOW_HIDDEN);
    }
    if (changed) game_input_state_reset();
}

void game_begin_movie()
{
    install_one_item(1);
    game_input_state_reset();
    script_timer_pause(2);
    screen_set_phase(GAME_MOVIE);
}

void game_end_movie()
{
    game_movie_stop();
    game_set_window_state(0, savegame_get_record()->window_state);
    script_timer_pause(3);
}

// The player hides the window: only over paged text, an enabled hotspot, or in picture form.
void game_hide_window(int picture_form)
{
    CMESSAGE_TEXT* m = msgwin_engine();
    const bool paged = m && msg_is_paged(m);
    if (!paged && !hot_any_enabled() && !picture_form) return;
    const int32_t sound = cfg_get_game()->hide_sound;
    if (sound != -1) sysse_play4(sound);
    install_one_item(1);
    game_input_state_reset();
    script_timer_pause(2);
    g.picture_form = picture_form ? 1 : 0;
    if (g.picture_form) sound_pause_game_channels(1);
    else if (voices_follow_window()) msgwin_voices_pause();
    screen_set_phase(GAME_PLAYER_HIDDEN);
}

namespace {

// Init of the game screen; a re-initialisation in place (quick load, log jump) always starts afresh.
void game_init(bool in_place)
{
    CSCRIPT_VM* vm = app_script_vm();
    msgwin_set_vm(vm);
    for (TWEEN_SEQUENCE& f : g.fade) tween_seq_construct(&f);
    g.load_kind = 0;
    g.jump_entry = -1;
    g.interrupt = 0;
    install_items();
    game_input_state_reset();
    // The script's hotspot scroll area (kept in the game record) moves with drags of slot 1.
    drag_slot_bind(1, hot_scroll_area(), 1);
    drag_slot_reset(1);
    const GAME_CONFIG* gc = cfg_get_game();
    help_reset(gc->help_x, gc->help_y);
    // A save loaded by this screen's quick load or log jump, or by the save and load screen.
    const bool loaded = g.loaded || saveload_get_loaded_flag();
    const int prev = modes() && !in_place ? mode_manager_previous(modes()) : -1;
    SCENE_REPLAY_REQUEST replay;
    const bool replaying = replay_request(&replay);
    const bool back_from_menu = (prev == MODE_SAVELOAD && !loaded) || prev == MODE_OPTIONS || prev == MODE_MANUAL ||
                                (prev == MODE_SCENE && !replaying) || prev == MODE_STATUS;
    if (prev == MODE_MAP || (back_from_menu && savegame_get_record()->map_word == MODE_MAP)) {
        // The map opened that screen and is still open underneath: the game takes input at once, without a
        // fade, and its script goes on with the map's answer.
        floatbtn_init(0);
        floatbtn_enable(1);
        sysmenu_init();
        init_tail();
        return;
    }
    if (back_from_menu) {
        // Back from a menu screen: the running game goes on after a fade-in.
        if (!keeps_game_sound(prev)) sound_resume_game_channels(1);
        floatbtn_init(0);
        floatbtn_enable(1);
        sysmenu_init();
        layer_colour_from_config();
        resume_screen();
        return;
    }
    msgwin_set_auto(0);
    msgwin_set_skip(0);
    if (replaying && !in_place) {
        // A scene replay runs its own script entry on fresh game data, whichever screen the list came from
        // (the scene list can be opened over a running game); a failed load ends the replay at once.
        app_reset_to_title();
        scene_set_replay_request(replay.index, replay.entry, replay.return_mode);
        if (vm) script_load_file(0, replay.entry);
    } else if (loaded) {
        savegame_apply_loaded();
        g.loaded = 0;
        saveload_set_loaded_flag(0);
    } else if (vm) {
        script_load_file(0, g.start_kind);
    }
    if (g.start_kind == 5 && vm) vm_post_spawn(vm, 999, 0, 2, 2, -1);
    script_timer_sys_start();
    msgwin_choices_prepare();
    floatbtn_init(0);
    floatbtn_enable(1);
    sysmenu_init();
    init_tail();
}

}  // namespace

void Game_Init() { game_init(false); }

int game_on_script_end(int result)
{
    SCENE_REPLAY_REQUEST replay;
    if (replay_request(&replay)) {
        // The end of a replay (or its error) fades back to the screen that asked for it.
        g.next_mode = replay.return_mode;
        game_fade_out_to_switch();
        return 1;
    }
    switch (g.start_kind) {
    case 0:
        g.start_kind = 1;
        request(MODE_GAME);
        return 1;
    case 1:
        if (cfg_get_system()->unattended_run == 1) {
            g.start_kind = 3;
            request(MODE_GAME);
        } else {
            g.start_kind = 5;
            request(MODE_TITLE);
        }
        return 1;
    case 3:
        g.start_kind = 5;
        request(MODE_TITLE);
        return 1;
    case 5:
        if (result == 1) {
            request(MODE_TITLE);
        } else {
            g.start_kind = 6;
            request(MODE_GAME);
        }
        return 1;
    case 6:
        syssave_write();
        g.start_kind = 5;
        request(g.from_extras ? MODE_EXTRAS : MODE_TITLE);
        g.from_extras = 0;
        return 1;
    default:
        // An unknown start kind ends like a resumed run instead of stopping on a black screen.
        g.start_kind = 5;
        request(MODE_TITLE);
        return 1;
    }
}

namespace {

// The scene moves on with the script's step time: planes, objects, tint, the second fade player (by the
// frame delta), the hotspots that follow objects, the game speed and the fade layer. Only the play phases
// call this: the scene stands still under a dialog, while the player hides the window and in the fades.
void advance_layers(float step, float delta)
{
    gobj_planes_update(step);
    gobj_update_all(step, GOBJ_LAYER1 | GOBJ_LAYER2);
    fx_tint_advance(step);
    tween_seq_advance(&g.fade[1], delta);
    hot_update_rects();
    speed_advance(step);
    fx_fade_advance(step);
}

// A dialog opened by the game or its script has been answered.
void dialog_answered()
{
    const int id = dlg_get_id(), answer = dlg_get_answer(), thread = dlg_get_script_thread();
    dlg_end();
    screen_set_phase(game_dialog_return_phase());
    CSCRIPT_VM* vm = app_script_vm();
    if (id == 0) {
        if (vm && thread >= 0 && thread < VM_THREAD_COUNT) vm->threads[thread].st.regs[15] = answer != 0 ? 1 : 0;
        return;
    }
    if (id == 8) {
        if (answer == 0) g.interrupt = 1;
        install_one_item(answer != 0 ? 1 : 0);
        return;
    }
    if (answer != 0) return;
    switch (id) {
    case 1: game_go_title(); break;
    case 2: game_quick_save(0); break;
    case 3: game_quick_load(); break;
    case 4: game_quick_save(1); break;
    case 5: game_quit(); break;
    default: break;  // 6 and 7 are notices
    }
}

// Back from the message log (it was pushed over the game): the items come back and its leave reason
// is carried out.
void log_returned()
{
    install_items();
    help_reset(cfg_get_game()->help_x, cfg_get_game()->help_y);
    msglog_set_was_open(0);
    if (voices_follow_window()) msgwin_voices_resume();
    script_timer_pause(3);
    switch (msglog_get_leave_reason()) {
    case MSGLOG_QUIT: screen_quit(0); break;
    case MSGLOG_TITLE: game_go_title(); break;
    case MSGLOG_JUMP: game_log_jump(msglog_get_jump_entry()); break;
    default: break;
    }
}

}  // namespace

namespace {

// ---- the frame's steps ----

// Every phase: a dialog that runs or was answered, the message log that closed over the game, and the
// background loads the script waits for.
int poll(SCREEN*, float delta)
{
    if (dlg_get_phase() == 1) {
        dlg_update(delta);
    } else if (dlg_get_phase() == 2) {
        dialog_answered();
    } else if (screen_mode_phase() == GAME_DIALOG) {
        screen_set_phase(game_dialog_return_phase());  // no dialog is open any more
    }
    if (msglog_was_open()) log_returned();
    gobj_poll_load();
    effect_poll_load();
    sound_async_poll();
    // The script waits while a picture, an effect set or a sound is still loading in the background.
    g.loading = gobj_load_busy() == 1 || effect_load_pending() || sound_async_busy();
    return SCREEN_FRAME_GO_ON;
}

// While a load runs a decide press only stops auto and skip.
int read_input(SCREEN*)
{
    return app_script_vm() && game_input_devices() ? game_input_step(g.loading ? 1 : 0) : -1;
}

// The frame goes on to be drawn; a screenshot waiting is captured from the scene first.
int goes_on_to_draw()
{
    if (screenshot_get_request()) game_render_capture();
    return SCREEN_FRAME_GO_ON;
}

// The script's step with the message window, and the scene moving on with it.
int play(SCREEN* s, float delta, bool label_call)
{
    // The display page's level speeds the step up.
    const float step = delta + options_get_scaled_level();
    CSCRIPT_VM* vm = app_script_vm();
    // An open bar menu holds the script unless the layout lets it run on; a background load holds it too.
    const bool held =
        g.loading || (sysmenu_is_enabled() && sysmenu_bar_active(0) && cfg_get_game()->script_runs_in_menu == 0);
    if (vm && held) {
        vm_count_frame(vm);
    } else if (vm) {
        if (!game_input_devices() && g.auto_advance && !msgwin_auto_on()) msgwin_set_auto(1);
        msgwin_update(s->hovered, step);
        g.pushed = 0;
        syssave_set_dirty(0);
        int word = 0;
        const int interrupt = g.interrupt;
        g.interrupt = 0;
        const int r = vm_run_frame(vm, step, msgwin_skip_on(), interrupt, &word);
        if (syssave_is_dirty()) syssave_write();
        if (r != 2) {
            game_on_script_end(r == 1 ? 1 : 0);
            return SCREEN_FRAME_DONE;
        }
        if (g.pushed) return SCREEN_FRAME_DONE;  // the pushed screen draws this frame
        // The label's script returned: the scene fades back in.
        if (label_call && word == 1) resume_screen();
    }
    advance_layers(step, delta);
    banner_update(delta);
    // The blinking auto and skip indicators.
    if ((msgwin_auto_on() && indicator_mode(0) == 2) || (msgwin_skip_on() && indicator_mode(1) == 2)) {
        if (!tween_seq_playing(&g.fade[2])) game_start_tween(2, 0);
        tween_seq_advance(&g.fade[2], delta);
    }
    help_update(delta);
    return goes_on_to_draw();
}

int advance_play(SCREEN* s, float delta) { return play(s, delta, false); }
int advance_label_call(SCREEN* s, float delta) { return play(s, delta, true); }

int advance_movie(SCREEN*, float)
{
    if (!game_movie_state()) game_end_movie();
    return goes_on_to_draw();
}

int advance_fade_in(SCREEN*, float delta)
{
    tween_seq_advance(&g.fade[0], delta);
    if (!tween_seq_playing(&g.fade[0]) || game_get_tween_value(0) >= 256) {
        if (g.label >= 0) {
            game_fade_in_done();
        } else {
            g.skip_fade = 0;
            screen_set_phase(GAME_PLAY);
        }
    }
    return goes_on_to_draw();
}

// At the end of the fade-out: the label's call, whose script runs in this same frame, the quick load or log
// jump, or the switch.
int advance_fade_out(SCREEN*, float delta)
{
    tween_seq_advance(&g.fade[0], delta);
    if (!tween_seq_playing(&g.fade[0]) || game_get_tween_value(0) <= 0) {
        if (g.label >= 0) {
            start_label_call();
            if (screen_mode_phase() == GAME_LABEL_CALL) return SCREEN_FRAME_AGAIN;
        } else if (g.load_kind) {
            reinitialise(g.load_kind);
        } else {
            request(g.next_mode);
        }
    }
    return goes_on_to_draw();
}

// The player's hidden window and the dialog: the scene stands still.
int advance_still(SCREEN*, float) { return goes_on_to_draw(); }

// What the game shows: its own frame in a phase, or under a screen pushed over it.
enum GAME_LOOK { LOOK_OWN, LOOK_UNDER_SCREEN, LOOK_WINDOW_HIDDEN };
void draw_game(int phase, int item, GAME_LOOK look);

void draw(SCREEN* s, float, int phase) { draw_game(phase, s->hovered, LOOK_OWN); }

// Input in the play phases, the player's hidden window and the movie; none in the fades and under a dialog.
constexpr SCREEN_PHASE GAME_PHASES[] = {
    {GAME_PLAY, poll, advance_play, 0},
    {GAME_WINDOW_HIDDEN, poll, advance_play, 0},
    {GAME_LABEL_CALL, poll, advance_label_call, 0},
    {GAME_PLAYER_HIDDEN, poll, advance_still, 0},
    {GAME_MOVIE, poll, advance_movie, 0},
    {GAME_FADE_IN, poll, advance_fade_in, 1},
    {GAME_FADE_OUT, poll, advance_fade_out, 1},
    {GAME_DIALOG, poll, advance_still, 1},
    {SCREEN_OTHER_PHASES, poll, advance_still, 1},
};

}  // namespace

GAME_SCREEN_STATE g_game = {.screen = {.mode = MODE_GAME,
                                        .phases = GAME_PHASES,
                                        .phase_count = int(std::size(GAME_PHASES)),
                                        .read_input = read_input,
                                        .draw = draw,
                                        .owner = &g_game,
                                        .hovered = -1},
                             .auto_advance = 1,
                             .next_mode = -1,
                             .label = -1,
                             .jump_entry = -1,
                             .call_argument = -1};

void Game_Main() { screen_frame_held(&g.screen); }

void game_render_capture()
{
    int x = 0, y = 0;
    layout_get_centring_offset(&x, &y);
    gx_fill_rgb(GX_SLOT_RENDER_TARGET, 0, 0, 0);
    gobj_draw_all(GOBJ_LAYER1 | GOBJ_LAYER2, GX_SLOT_RENDER_TARGET, x, y);
    gx_reset_viewport();
    fx_tint_draw(GX_SLOT_RENDER_TARGET);
    fx_filter_draw(GX_SLOT_RENDER_TARGET, 1);
    gx_reset_viewport();
    msgwin_draw(GX_SLOT_RENDER_TARGET, 0, 0, -1, 0);
    fx_fade_draw(GX_SLOT_RENDER_TARGET);
    gx_reset_viewport();
}

void game_draw_background(int x, int y)
{
    gx_reset_viewport();
    gobj_draw_all(GOBJ_LAYER1, -1, x, y);
    gx_reset_viewport();
    fx_tint_draw(GX_SLOT_SCREEN);
    fx_fade_draw(GX_SLOT_SCREEN);
    gx_reset_viewport();
}

namespace {

void draw_game(int phase, int item, GAME_LOOK look)
{
    // The scene starts from the script's fill colour; nothing else clears the screen, so a game without a
    // fill colour draws its pictures over the previous frame.
    gobj_apply_fill_color(GX_SLOT_SCREEN);
    int x = 0, y = 0;
    layout_get_centring_offset(&x, &y);
    if (phase == GAME_PLAYER_HIDDEN) {
        // The player hid the window: the picture of slot 11, or the scene without the window's plane.
        if (g.picture_form) {
            // Centred at its own size, opaque.
            int w = 0, h = 0;
            layout_get_window_size(&w, &h);
            int32_t pw = 0, ph = 0;
            gx_texture_size(11, &pw, &ph);
            gx_draw_sprite(GX_SLOT_SCREEN, 11, (w - pw) / 2, (h - ph) / 2, 0, 0, pw, ph, G2D_KIND_COPY, 0, 0, 0, 0, 0.0f,
                           G2D_P_NONE);
        } else {
            game_draw_background(x, y);
        }
        return;
    }
    const bool fading = phase == GAME_FADE_IN || phase == GAME_FADE_OUT;
    gobj_draw_all(GOBJ_LAYER1 | GOBJ_LAYER2, -1, x, y);
    gx_reset_viewport();  // the pictures leave their own viewport set; the window draws on the whole screen
    fx_tint_draw(GX_SLOT_SCREEN);
    fx_filter_draw(GX_SLOT_SCREEN, 1);
    gx_reset_viewport();
    if (phase != GAME_MOVIE) msgwin_draw(0, 0, 0, fading ? -1 : item, 0);
    fx_fade_draw(GX_SLOT_SCREEN);
    gx_reset_viewport();
    if ((phase >= GAME_PLAY && phase <= GAME_LABEL_CALL) || phase == GAME_DIALOG) {
        banner_draw(GX_SLOT_SCREEN);
        floatbtn_draw();
        if (phase != GAME_DIALOG) game_draw_indicators();
        sysmenu_draw(0, item >= 65 && item < 96 ? item - 65 : -1);
    } else if (fading) {
        floatbtn_draw();
        sysmenu_draw(0, -1);
    }
    if (phase == GAME_PLAY || phase == GAME_WINDOW_HIDDEN || phase == GAME_DIALOG) help_draw();
    if (phase == GAME_DIALOG && dlg_get_phase() == 1) dlg_draw();
    if (fading && look != LOOK_UNDER_SCREEN && !g.skip_fade && !options_get_system_menu_flag())
        fx_layer4_draw(GX_SLOT_SCREEN, game_get_tween_value(0));
}

}  // namespace

void game_draw_under_screen() { draw_game(GAME_FADE_OUT, -1, LOOK_UNDER_SCREEN); }
void game_draw_with_window_hidden() { draw_game(GAME_PLAYER_HIDDEN, -1, LOOK_WINDOW_HIDDEN); }

void game_draw_frame(float delta, int item)
{
    if (screenshot_get_request()) game_render_capture();
    gx_begin_frame(delta);
    draw_game(screen_mode_phase(), item, LOOK_OWN);
    gx_reset_viewport();
}

int game_is_message_input_allowed()
{
    const int p = screen_mode_phase();
    return modes() && mode_manager_current(modes()) == MODE_GAME && p != GAME_PLAYER_HIDDEN && p != GAME_MOVIE &&
                   savegame_get_record()->window_state == 0
               ? 1
               : 0;
}

void game_prepare_called_mode(int mode)
{
    g.pushed = 1;
    if (mode == MODE_STATUS && !keeps_game_sound(MODE_STATUS)) sound_pause_game_channels(1);
    msgwin_set_auto(0);
    msgwin_set_skip(0);
    app_save_system_if_dirty();
}

// The game's items come back on the hit list (the pushed screen had its own there), its menu closed and its
// help caption reset; the game goes on in the phase it had.
void mode_return_to_game(int mode)
{
    install_items();
    game_input_state_reset();
    if (mode == MODE_STATUS && !keeps_game_sound(MODE_STATUS)) sound_resume_game_channels(1);
    sysmenu_close();
    help_reset(cfg_get_game()->help_x, cfg_get_game()->help_y);
    if (modes()) mode_return(modes());
}

// The screen being entered decides what becomes of the running game: the menu screens keep it (the save
// and load screen saves it or loads over it), the title and the extras menu reset it and read the system
// save again, a restart of the game screen resets it.
void Game_Exit()
{
    gx_reset_viewport();
    int next = g.next_mode;
    if (next == -1 && modes()) next = mode_manager_requested(modes());
    SCENE_REPLAY_REQUEST replay;
    if (replay_request(&replay) && next != MODE_SAVELOAD && next != MODE_OPTIONS) {
        // Leaving a replay: whatever it changed goes, and the system save is read back from its file.
        app_reset_to_title();
        syssave_read_validate();
        return;
    }
    if (next == MODE_SAVELOAD || next == MODE_OPTIONS || next == MODE_MANUAL || next == MODE_SCENE ||
        next == MODE_STATUS) {
        if (!keeps_game_sound(next)) sound_pause_game_channels(1);
    } else if (next == MODE_TITLE || next == MODE_EXTRAS) {
        app_reset_to_title();
        syssave_read_validate();
    } else if (next == -1 || next == MODE_GAME) {
        app_reset_to_title();
    }
}

void screens_register(CMODE_MANAGER* m)
{
    mode_register(m, MODE_BOOT, Boot_Init, Boot_Main, Boot_Exit);
    mode_register(m, MODE_GAME, Game_Init, Game_Main, Game_Exit);
    screens_register_menus(m);
}
