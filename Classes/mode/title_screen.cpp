// Title screen: loads its pictures on worker 0, fades in with its decorations sliding into place, takes the
// player's choice among its data-driven buttons and fades out into the chosen screen, the game or the
// unattended run.
#include "Classes/mode/title_screen.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_game_speed.h"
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
#include "Classes/mode/manual_screen.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/music_room.h"
#include "Classes/mode/options_screen.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "Classes/script/instruction_sound.h"
#include "Classes/script/message_window.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/base/random.h"
#include "engine/base/sound_manager.h"
#include "engine/base/tween.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/g2d.h"
#include "engine/graphics/view_fit.h"
#include "engine/script/script_vm.h"

namespace {

// The two background pages are 600 and 603, and the drawn one is picked by the remembered page.
// The numbers from 601 to 604 have to stay contiguous, because leave_screen frees them with one
// loop; 605 and 600 are freed on their own, 600 only when the next screen does not need it.
constexpr int SLOT_BACKGROUND = 600, SLOT_LANGUAGE_A = 601, SLOT_LANGUAGE_B = 602, SLOT_BACKGROUND_NEXT = 603,
              SLOT_DECORATION = 604, SLOT_BUTTONS = 605;
// The gap between 0 and 3 matters to draw_phase, which draws any phase from 0 up to 2 as loading.
constexpr int PHASE_LOAD = 0, PHASE_FADE_IN = 3, PHASE_INPUT = 4, PHASE_LEAVE = 5, PHASE_DIALOG = 6;
constexpr int ANIMATED_ITEMS = 24;
constexpr int PLAYERS = 2 + ANIMATED_ITEMS;  // 0 screen fade, 1 hover cross-fade, 2-25 the items
constexpr int ALTERNATIVES = 8;
constexpr int EFFECT_SET = 0;
constexpr int DEFAULT_BACKGROUND_ENTRY = 26, DEFAULT_BUTTON_ENTRY = 27;
// Game variables the title script reads: 2040 its state (0 running, 4 leaving), 2041 the leave duration,
// 2042 the chosen button's kind; 2038 the new game's parameter.
constexpr int VAR_NEW_GAME = 2038, VAR_TITLE_STATE = 2040, VAR_LEAVE_DURATION = 2041, VAR_LEAVE_KIND = 2042;
// Bytes of the system record the title keeps: bit 0 of byte 68 says the language was chosen; the int at
// byte 72 is the version of the one-time notice last shown.
constexpr size_t SYS_LANGUAGE_CHOSEN = 68, SYS_NOTICE_VERSION = 72;

// Kept across visits for the whole run.
struct TITLE_MEMORY {
    int page = 0;           // 0 slot 600 is drawn, 1 slot 603
    // Counts positions in the list title_pick_background builds, where 0 is the default picture
    // and the unlocked alternatives follow. It is not an index into the configuration's
    // alternatives.
    int alt_index = -1;     // remembered background choice, -1 none
    int alt_count = 0;      // available backgrounds, 0 when fewer than two
    // Indexed by the alternative's place in the configuration, not by list position, so a mark
    // stays with its picture when another unlock lengthens the list.
    int alt_seen[ALTERNATIVES] = {};
    int pad_item = -1;      // item the pad selects again when the title comes back, -1 none
    int rebooted = 0;       // the program was restarted by a language change
    int notice_shown = 0;   // the one-time notice was looked at this run
};

struct TITLE_STATE {
    SCREEN screen;  // its hovered: the item under the pointer this frame (-1 while a dialog is open)
    int variant;
    int chosen;    // item of the chosen button, -1 none (the idle leave)
    // end_step writes it after the phase's step, so during the step a difference from the current
    // item means that the selection has just moved.
    int hovered;   // hovered item of the last frame
    int item;      // the item the devices chose this frame
    int previous;  // the mode the title was entered from
    int music;     // chosen "music.dat" entry, -1 none
    // Channel of the sound that leave_phase may wait for, -1 when there is nothing to wait for.
    int decide_channel;
    int script_title;
    // Set while a language dialog or the message after a restart is due; the music then starts
    // once that dialog is answered.
    int music_postponed;
    // Set by a language answer; leave_phase then requests the boot mode instead of the chosen
    // button's action.
    int language_pending;
    // 0 puts black behind a dialog instead of the title, as when continuing a game has failed.
    int dialog_over_title;
    // Makes leave_phase act once, although it can run again on later frames before the mode
    // changes.
    int leave_done;
    int pointer_x, pointer_y;
    // Adds up the frame deltas and is compared with seconds times 60, so it counts sixtieths of a
    // second.
    float idle;
    TWEEN player[PLAYERS];
    TITLE_MEMORY memory;  // not reset by the screen's entry
};
TITLE_STATE g;

TITLE_CONFIG* table() { return cfg_get_title(); }
CMODE_MANAGER* modes() { return screen_links()->modes; }
CHIT_AREA_LIST* list() { return hit_list_global(); }

HIT_AREA* items(int variant) { return table()->items[variant]; }
// Gives null outside the item range; draw_look relies on this, while callers that dereference
// directly must pass a valid index.
const HIT_AREA* item(int i) { return i >= 0 && i < TITLE_ITEMS ? &items(g.variant)[i] : nullptr; }
int button_kind(int b) { return table()->button_kind[b]; }
int button_parameter(int b) { return table()->button_parameter[b]; }
int is_button(int item) { return item >= TITLE_BUTTON_FIRST && item < TITLE_BUTTON_FIRST + TITLE_BUTTONS; }
// Gives -1 for the idle leave and for any item that is not a button, so callers can pass the
// result on without checking the item first.
int chosen_kind() { return is_button(g.chosen) ? button_kind(g.chosen - TITLE_BUTTON_FIRST) : -1; }

void request(int mode)
{
    if (modes()) mode_request(modes(), mode, 0);
}

// ---- players ----

void player_set(int p, int value) { tween_start(&g.player[p], value, value, 0, TWEEN_LINEAR, 0); }
void player_start(int p, int from, int to, int duration, int curve)
{
    tween_start(&g.player[p], from, to, duration, curve, 0);
}
int player_value(int p) { return tween_value_int(&g.player[p]); }
bool player_ended(int p) { return (g.player[p].flags & TWEEN_FINISHED) != 0; }
void players_advance(float delta)
{
    for (TWEEN& t : g.player) tween_advance(&t, delta, 0);
}

// Item k's motion (k 0-23): the fade-in, or the fade-out.
const TITLE_MOTION& fade_in(int k) { return table()->motion[k].fade_in; }
const TITLE_MOTION& fade_out(int k) { return table()->motion[k].fade_out; }

// Starts only the items whose fade-in belongs to the given group: group 0 moves together with the
// screen fade, group 1 once that fade has ended. The value runs from 100, fully displaced, down to
// 0, in place.
void items_fade_in(int start)
{
    for (int k = 0; k < ANIMATED_ITEMS; ++k)
        if (fade_in(k).start == start) player_start(2 + k, 100, 0, fade_in(k).duration, TWEEN_SINE_OUT);
}

// ---- sound ----

bool language_question_due()
{
    // The offset counts from the start of the record while the array begins at its byte 64, so
    // byte 68 is index 68 - 64 = 4.
    return cfg_get_system()->ask_language != 0 && !(syssave_get_record()->reserved64[SYS_LANGUAGE_CHOSEN - 64] & 1);
}

void mark_language_chosen()
{
    syssave_get_record()->reserved64[SYS_LANGUAGE_CHOSEN - 64] |= 1;
    // Written at once so that the answer outlives this run, including the restart that follows a
    // language change.
    syssave_write();
}

void title_play_bgm()
{
    // Music that the previous screen left playing and that the title would keep is not started
    // again, so it runs on without a break.
    if (g.music < 0 || title_keeps_bgm(0)) return;
    int32_t from = -1, to = -1;
    // Both ends stay -1 unless the call fills them in, and are handed on to the start as they are.
    sound_music_loop_get(g.music, &from, &to);
    if (sound_play_entry(0, "music.dat", g.music, 1, 100, 0, 0) == 0) sound_start(0, 1, from, to, SOUND_REASON_NONE);
}

void play_voice_on(int channel, int entry)
{
    // A missing entry returns before the stop, so it does not cut off a voice already on the
    // channel.
    if (entry < 0) return;
    sound_stop_channel(channel);
    if (sound_play_entry(channel, "voice.dat", entry, 0, 100, 1, 0) == 0)
        sound_start(channel, 0, -1, -1, SOUND_REASON_NONE);
}

// One of up to `max` entries of a list, chosen at random; -1 when there are none.
int random_entry(int32_t count, const int32_t* list, int max)
{
    int n = count;
    if (n <= 0) return -1;
    // The configured count may exceed the array; clamping it keeps the index inside the list.
    if (n > max) n = max;
    return list[rnd_next() % n];
}

void title_play_voice() { play_voice_on(8, random_entry(table()->call_count, table()->call_voices, 8)); }

void fade_music_out(int duration)
{
    if (CSOUND_MANAGER* s = sound_get_manager()) {
        // The channel is told to stop at the end of the fade before the fade itself is started, so
        // the music does not go on playing silently.
        snd_channel_set_stop_after_fade(s, 0, 1);
        snd_channel_start_fade(s, 0, 100, 0, duration);
    }
}

// ---- dialogs ----

void open_dialog(const char* t0, const char* t1, const char* t2, const char* t3, int type, int sound, int id)
{
    // The phase changes before the dialog opens; the phase left behind is the one dialog_phase
    // returns to after the answer.
    screen_set_phase(PHASE_DIALOG);
    dlg_open(t0, t1, t2, t3, type, sound, id, 0);
}

void open_language_dialog()
{
    screen_set_phase(PHASE_DIALOG);
    // The 3 is the id under which dialog_answered receives the chosen language.
    dlg_open_alt(cfg_get_system()->system_sounds[0], 3, SLOT_LANGUAGE_A, SLOT_LANGUAGE_B);
}

void play_postponed_music()
{
    if (!g.music_postponed) return;
    // Cleared before playing, so the music is started once however many dialogs end here.
    g.music_postponed = 0;
    title_play_bgm();
}

// ---- loading ----

int title_load_thread(void*)
{
    // When the previous screen marked the background as shared and the picture is still in slot
    // 600, it is kept, which spares a reload. Either way page goes back to 0, since slot 600 is
    // the one to draw.
    if (!(syssave_runtime_word_get() && gx_texture_exists(SLOT_BACKGROUND))) {
        int entry = title_background_for_window_size(0);
        // The -1 asks for no particular picture: the remembered one is used again, or a random one
        // on the first visit, unless a newly unlocked one takes precedence.
        if (table()->alternatives_used) entry = title_pick_background(entry, -1);
        screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACKGROUND, entry);
        g.memory.page = 0;
    } else {
        g.memory.page = 0;
    }
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_BUTTONS,
                        table()->button_picture == -1 ? DEFAULT_BUTTON_ENTRY : table()->button_picture);
    if (table()->decoration_picture != -1)
        screen_load_picture(ARCHIVE_KIND_UI, SLOT_DECORATION, table()->decoration_picture);
    // The language dialog's window and buttons (words 628 and 632 of its layout record).
    const DIALOG_LAYOUT& language = table()->language_dialog;
    if (language.window_picture != -1) screen_load_picture(ARCHIVE_KIND_UI, SLOT_LANGUAGE_A, language.window_picture);
    if (language.button_picture != -1) screen_load_picture(ARCHIVE_KIND_UI, SLOT_LANGUAGE_B, language.button_picture);
    // A title without an effect set (-1) loads none.
    if (table()->effect_set != -1 && gx_effect_load(EFFECT_SET, table()->effect_set) != 0) return 1;
    // Of all the loads here only the effect set's decides the result; a result other than 0 makes
    // poll_load end the program.
    return 0;
}

void title_start();

// Called by poll_load after the worker's job has ended, so the effect set and the pictures are
// loaded by now. The fade colour is set before title_start because the fade-in draws with it.
void title_after_load()
{
    if (table()->effect_set != -1) {
        gx_effect_center(EFFECT_SET);
        gx_effect_place(table()->effect_x, table()->effect_y);
        gx_effect_start(EFFECT_SET, -1, 0);
    }
    const uint8_t* c = cfg_get_system()->fade_rgba;
    fx_layer4_set_colour(c[0], c[1], c[2], c[3]);
    title_start();
}

// Puts the title at the beginning of its fade-in. It runs after loading and again from
// dialog_answered when a failed continue has been acknowledged, so it has to reset whatever the
// leave has changed, such as the chosen button and leave_done.
void title_start()
{
    g.chosen = -1;
    g.leave_done = 0;
    title_enable_buttons();
    sound_stop_group(2);
    // With a language question or restart message ahead, the music waits for the answer; the voice
    // and the fade-in do not.
    if (g.memory.rebooted || language_question_due()) g.music_postponed = 1;
    else title_play_bgm();
    if (table()->script_title && app_script_vm()) {
        // The state variable is reset before the script is loaded, so the script does not start
        // with the leaving state of an earlier visit.
        savegame_var_set(VAR_TITLE_STATE, 0);
        g.script_title = script_load_file(0, 4) == 0;
    }
    g.dialog_over_title = 1;
    syssave_pair_flag_update(MODE_TITLE, g.previous);
    // Items that do not belong to group 0 are parked at 100, fully displaced, until their own
    // group starts. Those of group 0 are set to 0 here and at once restarted from 100 by the next
    // call.
    for (int k = 0; k < ANIMATED_ITEMS; ++k) player_set(2 + k, fade_in(k).start == 0 ? 0 : 100);
    items_fade_in(0);
    player_start(0, 0, 256, 15, TWEEN_LINEAR);
    screen_set_phase(PHASE_FADE_IN);
}

// ---- the script title ----

void end_script_title()
{
    // The flag makes a second call do nothing. That matters after a successful continue:
    // leave_screen calls this again, and without the check it would kill the scripts of the game
    // just loaded.
    if (!g.script_title) return;
    g.script_title = 0;
    if (CSCRIPT_VM* vm = app_script_vm()) vm_kill_all(vm);
}

void title_script_step(float delta)
{
    CSCRIPT_VM* vm = app_script_vm();
    if (!g.script_title || !vm) return;
    // While pictures, effects or sounds are still loading, the script stands still and only the
    // frame is counted, so it does not run ahead of what it asked for.
    if (gobj_load_busy() == 1 || effect_load_pending() || sound_async_busy()) {
        vm_count_frame(vm);
        return;
    }
    int word = 0;
    // A result of 2 lets the script go on; any other one ends it and resets the application to the
    // title.
    if (vm_run_frame(vm, delta, 0, 0, &word) != 2) {
        g.script_title = 0;
        app_reset_to_title();
    }
    gobj_planes_update(delta);
    gobj_update_all(delta, GOBJ_LAYER1 | GOBJ_LAYER2);
    fx_tint_advance(delta);
    speed_advance();
    fx_fade_advance(delta);
}

// ---- input ----

int confirm_quit()
{
    const USER_SETTINGS* u = syssave_get_settings2();
    // Bit 7 of the settings asks for confirmation; without settings the title quits unasked.
    return u && (u->confirm_bits >> 7 & 1);
}

// Carries out or starts what a button stands for. The sign-in, mail and link kinds act at once and
// leave the title running, language and a confirmed quit go through a dialog, and the remaining
// ones start the fade-out, after which leave_phase performs the action.
void choose_button(int item)
{
    const int b = item - TITLE_BUTTON_FIRST;
    const int kind = button_kind(b), parameter = button_parameter(b);
    switch (kind) {
    case TITLE_KIND_SIGN_IN:
        if (parameter == 0) app_show_sign_in_warning();
        return;
    case TITLE_KIND_MAIL: app_open_support_mail(); return;
    case TITLE_KIND_LINK:
    case TITLE_KIND_LINK2: screen_open_link(parameter); return;
    case TITLE_KIND_LANGUAGE:
        g.chosen = item;
        // The language dialog returns to the same title, so the button is remembered for
        // title_handle_input to select again.
        g.memory.pad_item = item;
        open_language_dialog();
        return;
    case TITLE_KIND_QUIT:
        // Set before the dialog opens because the leave after a yes reads the kind from it; a no
        // sets it back to -1.
        g.chosen = item;
        if (confirm_quit()) {
            open_dialog(cfg_text(5, 0), cfg_text(5, 1), cfg_text(5, 2), cfg_text(5, 3), 0, -2, 5);
        } else {
            title_leave(15);
        }
        return;
    default: break;
    }
    int duration = 15;
    // Stays -1 for buttons other than continue and new game, whose sounds are the only ones the
    // leave can wait for.
    g.decide_channel = -1;
    if (kind == TITLE_KIND_CONTINUE) {
        g.decide_channel = sysse_play_saveload();
        duration = table()->continue_fade_out;
    } else if (kind == TITLE_KIND_NEW_GAME) {
        sysse_play5();
        g.decide_channel = 5;
        duration = table()->new_game_fade_out;
    } else {
        sysse_play1();
    }
    play_voice_on(6, random_entry(table()->decide_voice_count[b], table()->decide_voices[b], 8));
    // Has to come before title_leave, which derives the button's kind from it for the music, the
    // script variables and the next mode.
    g.chosen = item;
    title_leave(duration);
}

void title_handle_input(int item)
{
    // On the first input after a return the remembered item is selected and nothing else is read,
    // so a press in that frame cannot trigger another button.
    if (g.memory.pad_item >= 0) {
        if (item != g.memory.pad_item) game_input_select_item(list(), g.memory.pad_item);
        g.memory.pad_item = -1;
        return;
    }
    // The background does not count as a selection here: in device mode 2 the first item is
    // selected when nothing or only the background is hovered.
    if ((item < 0 || item == TITLE_ITEM_BACKGROUND) && game_input_device_mode() == 2) game_input_select_first(list());
    game_input_navigate(item);
    if (game_input_decide_pressed(1)) {
        if (is_button(item) && hit_is_enabled(list(), item)) {
            choose_button(item);
            return;
        }
        if (item == TITLE_ITEM_BACKGROUND && hit_is_enabled(list(), item)) {
            title_next_background();
            return;
        }
    }
    // Reached only when the press chose nothing; comparing with the last frame's item plays the
    // sound once per move and not in every frame.
    if (item >= 0 && item != g.hovered && table()->hover_sound != -1) sysse_play4(table()->hover_sound);
}

void title_show_help(int item)
{
    if (!table()->help_on || item == g.hovered) return;
    // Buttons take the text row 24 above their item number; every other item shares row 31. A row
    // whose first text is empty hides the help.
    const int row = is_button(item) ? item + 24 : 31;
    if (item < 0 || !cfg_text(row, 0)[0]) help_hide();
    else help_show_lines(item, row, 0);
}

// A button hit-tested against its picture's alpha counts only where slot 605 is not transparent.
int hover_with_alpha(int hovered)
{
    // Items that are not buttons, and buttons without the alpha test, keep the plain rectangle
    // result.
    if (!is_button(hovered) || !table()->alpha_hit_test[hovered - TITLE_BUTTON_FIRST]) return hovered;
    int x = 0, y = 0;
    hit_get_mouse_logical(list(), &x, &y);
    const HIT_AREA* a = item(hovered);
    // Moves the pointer's offset inside the item onto its normal look in the picture: a pointer 5
    // to the right of the item's left edge tests the column looks[0].x + 5.
    const int sx = a->looks[0].x + (x - a->x), sy = a->looks[0].y + (y - a->y);
    return gx_hit_test(SLOT_BUTTONS, sx, sy, 3, 0) ? hovered : -1;
}

// ---- phases ----

void input_phase(float delta, int item)
{
    // A one-time notice of a new version.
    if (table()->notice_on && !g.memory.notice_shown) {
        // Set before the version is compared, so the record is looked at once per run even when no
        // notice is due.
        g.memory.notice_shown = 1;
        int32_t shown = 0;
        std::memcpy(&shown, syssave_get_record()->reserved64 + (SYS_NOTICE_VERSION - 64), 4);
        // Only a newer notice is shown: with 2 stored and 3 configured it opens and 3 is written,
        // so the next run finds 3 < 3 false and stays quiet.
        if (shown < table()->notice_version) {
            const int32_t v = table()->notice_version;
            std::memcpy(syssave_get_record()->reserved64 + (SYS_NOTICE_VERSION - 64), &v, 4);
            syssave_write();
            char lines[3][129];
            for (int i = 0; i < 3; ++i) screen_copy_text(lines[i], sizeof lines[i], table()->notice_lines[i], 128);
            // Id 1 has no case in dialog_answered, so closing the notice just resumes input.
            open_dialog(lines[0], lines[1], lines[2], nullptr, 1, -1, 1);
            return;
        }
    }
    if (app_show_flag_notice(table()->opt_in_flag, PHASE_DIALOG, 2)) return;
    // Idle: the unattended run starts when neither the hovered item nor the pointer changes for long enough.
    int px = 0, py = 0;
    pointer_get_pos(&px, &py, 1);
    if (item != g.hovered || px != g.pointer_x || py != g.pointer_y) {
        g.idle = 0;
        // Restarts the cross-fade of the newly hovered button, which title_draw turns into the
        // fading of its normal look.
        if (item != g.hovered) player_start(1, -255, 0, 15, TWEEN_SINE_OUT);
    } else if (cfg_get_system()->unattended_run) {
        g.idle += delta;
        // With 30 configured seconds the limit is 30 * 60 = 1800.
        if (g.idle >= float(cfg_get_system()->title_idle_seconds) * 60.0f) {
            // The -1 marks a leave without a button, which leave_phase turns into the unattended
            // run.
            g.chosen = -1;
            title_leave(15);
            return;
        }
    }
    g.pointer_x = px;
    g.pointer_y = py;
    help_update(delta);
    const bool loading = gobj_load_busy() == 1 || effect_load_pending() || sound_async_busy();
    // Buttons are not read while something is loading or just after a resume, but the idle time
    // above still advances.
    if (!loading && screen_idle_after_resume()) {
        game_input_fullscreen_toggle();
        title_handle_input(item);
        title_show_help(item);
    }
}

void leave_phase()
{
    // The screen fade decides when the leave ends; item fade-outs that run longer are cut off.
    if (!player_ended(0) || g.leave_done) return;
    if (g.chosen < 0) {
        g.leave_done = 1;
        game_set_start_kind(3);
        request(MODE_GAME);
        return;
    }
    // Has to be checked before the button's kind: a language answer sets chosen to the first
    // button merely as a placeholder, whose own action must not run.
    if (g.language_pending) {
        g.language_pending = 0;
        g.leave_done = 1;
        g.memory.rebooted = 1;
        request(MODE_BOOT);
        return;
    }
    const int kind = chosen_kind();
    const bool wait = (kind == TITLE_KIND_NEW_GAME && table()->new_game_wait_sound) ||
                      (kind == TITLE_KIND_CONTINUE && table()->continue_wait_sound);
    // Holds the faded-out screen until the decision sound has ended, for new game and continue
    // only and only if configured.
    if (wait && g.decide_channel >= 0 && sound_is_playing_entry(g.decide_channel, -1)) return;
    // The button is selected again when the title comes back, except after a new game.
    if (kind != TITLE_KIND_NEW_GAME) g.memory.pad_item = g.chosen;
    // Set before the action, since the action may open a dialog instead of changing the mode;
    // title_start clears it again.
    g.leave_done = 1;
    title_do_menu_action(kind, button_parameter(g.chosen - TITLE_BUTTON_FIRST));
}

void dialog_answered(int id, int answer)
{
    switch (id) {
    case 0:
    case 6: title_start(); break;
    case 2: app_set_notice_state(answer != 0); break;
    case 3:
        // Answers 0 to 2 are languages and lead through the fade-out to a restart; any other
        // answer closes the question without a change.
        if (answer >= 0 && answer <= 2) {
            syssave_set_language(answer);
            mark_language_chosen();
            g.language_pending = 1;
            // Any button will do here: a negative value would make leave_phase start the
            // unattended run.
            g.chosen = TITLE_BUTTON_FIRST;
            title_leave(15);
        } else {
            // Declining the automatic question also counts as an answer, so it is not asked again.
            if (language_question_due()) mark_language_chosen();
            play_postponed_music();
        }
        break;
    case 4: play_postponed_music(); break;
    case 5:
        // Answer 0 confirms quitting, and the quit button is still stored as the chosen one.
        if (answer == 0) title_leave(15);
        else g.chosen = -1;
        break;
    default: break;
    }
}

void dialog_phase(float delta)
{
    if (dlg_get_phase() == 1) {
        dlg_update(delta);
        return;
    }
    if (dlg_get_phase() != 2) return;
    // Read before dlg_end closes the dialog they belong to.
    const int id = dlg_get_id(), answer = dlg_get_answer();
    dlg_end();
    // The earlier phase is restored before the answer is handled, because title_start and
    // title_leave set a phase of their own that must win.
    if (modes()) screen_set_phase(mode_manager_prev_phase(modes()));
    if (!cfg_text_exists(31, 0)) help_hide_now();
    dialog_answered(id, answer);
}

// ---- drawing ----

void draw_look(int slot, int i, int look, int dx, int dy, int alpha)
{
    const HIT_AREA* a = item(i);
    // Levels run from 0, fully visible, down to -255, invisible, so nothing is drawn at the lower
    // end.
    if (!a || alpha <= -255) return;
    const HIT_SOURCE_RECT& s = a->looks[look];
    screen_draw_part(slot, a->rect_a.x + dx, a->rect_a.y + dy, s.x, s.y, s.w, s.h, alpha);
}

void draw_background()
{
    int w = 0, h = 0;
    screen_window_size(&w, &h);
    const int slot = g.memory.page ? SLOT_BACKGROUND_NEXT : SLOT_BACKGROUND;
    if (gx_texture_exists(slot)) gx_draw_fullscreen(0, slot, G2D_KIND_BLEND | G2D_CLIP_FLAG, w, h);
}

// Adds two fade levels and stops at invisible: -200 and -100 give -300, which becomes -255.
int combine(int a, int b)
{
    const int v = a + b;
    return v < -255 ? -255 : v;
}

// Draws from back to front: background, decorations, script objects, effect, buttons. The level
// reaches only the decorations and buttons, so the background stays at full strength while they
// fade. A hovered value of -1 draws no button highlighted.
void title_draw(int hovered, int alpha)
{
    draw_background();
    if (table()->decoration_picture != -1) {
        for (int i = 0; i < 8; ++i) {
            int dx = 0, dy = 0;
            const int a = title_item_offset(i, &dx, &dy);
            draw_look(SLOT_DECORATION, i, 0, dx, dy, combine(a, alpha));
        }
    }
    if (g.script_title) {
        int x = 0, y = 0;
        layout_get_centring_offset(&x, &y);
        gobj_draw_all(GOBJ_LAYER1 | GOBJ_LAYER2, -1, x, y);
        gx_reset_viewport();
        fx_tint_draw(GX_SLOT_SCREEN);
        fx_filter_draw(GX_SLOT_SCREEN, 1);
        fx_fade_draw(GX_SLOT_SCREEN);
        gx_reset_viewport();
    }
    if (table()->effect_set != -1) gx_effect_draw(0, EFFECT_SET, -1);
    for (int b = 0; b < TITLE_BUTTONS; ++b) {
        const int i = TITLE_BUTTON_FIRST + b;
        const HIT_AREA* a = item(i);
        // A coordinate of -1 marks a button that has no place in this variant.
        if (a->rect_a.x == -1 || a->rect_a.y == -1) continue;
        int dx = 0, dy = 0;
        const int level = combine(title_item_offset(i, &dx, &dy), alpha);
        if (hit_is_enabled(list(), i)) {
            if (i == hovered) {
                draw_look(SLOT_BUTTONS, i, 1, dx, dy, level);
                // The highlighted look lies beneath at full level while the normal look fades out
                // above it. Player 1 runs from -255 to 0: at -255 the sum is 0, fully visible, at
                // -100 it is -155, and at 0 it is -255, gone.
                draw_look(SLOT_BUTTONS, i, 0, dx, dy, combine(-player_value(1) - 255, level));
            } else {
                draw_look(SLOT_BUTTONS, i, 0, dx, dy, level);
            }
        } else if (table()->disabled_look[b]) {
            draw_look(SLOT_BUTTONS, i, 2, dx, dy, level);
        }
    }
}

void draw_black() { fx_layer4_draw(GX_SLOT_SCREEN, 0); }

void draw_phase(int hovered)
{
    gx_clear_screen();
    const int phase = screen_mode_phase();
    if (phase >= 0 && phase < PHASE_FADE_IN) {
        int w = 0, h = 0;
        screen_window_size(&w, &h);
        if (syssave_runtime_word_get() && gx_texture_exists(SLOT_BACKGROUND))
            gx_draw_fullscreen(0, SLOT_BACKGROUND, G2D_KIND_BLEND | G2D_CLIP_FLAG, w, h);
        else
            draw_black();
        wait_icon_draw();
    } else if (phase == PHASE_FADE_IN || phase == PHASE_LEAVE) {
        // With the pair flag set, the items fade over a steady background. Otherwise the whole
        // title is drawn and the coloured layer above it does the fading.
        if (syssave_pair_flag_get()) {
            title_draw(-1, gx_alpha_clamp(player_value(0)));
        } else {
            title_draw(-1, 0);
            fx_layer4_draw(GX_SLOT_SCREEN, player_value(0));
        }
    } else if (phase == PHASE_INPUT) {
        title_draw(hovered, 0);
        help_draw();
    } else if (phase == PHASE_DIALOG) {
        if (g.dialog_over_title) title_draw(-1, 0);
        else draw_black();
        dlg_draw();
    }
    gx_reset_viewport();
}

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    g.chosen = -1;
    g.hovered = -1;
    g.item = -1;
    g.previous = modes() ? mode_manager_previous(modes()) : -1;
    g.music = cfg_pick_list(&table()->music, 4);
    g.decide_channel = -1;
    g.script_title = g.music_postponed = g.language_pending = g.leave_done = 0;
    g.dialog_over_title = 0;
    g.idle = 0;
    // Taken at entry so that the first idle comparison has a real position to start from.
    pointer_get_pos(&g.pointer_x, &g.pointer_y, 1);
    for (int p = 0; p < PLAYERS; ++p) player_set(p, 0);
    // The pictures need the worker: without one the program ends.
    CWORKER_THREAD* w = screen_links()->worker0;
    if (!w || thread_start_job(w, title_load_thread, nullptr) != 0) screen_quit(1);
}

// Once the title shows, the title script and the effect run every frame before the devices are read.
int poll_scene(SCREEN*, float delta)
{
    title_script_step(delta);
    if (table()->effect_set != -1) gx_effect_update(delta);
    return SCREEN_FRAME_GO_ON;
}

// The title fades in from the frame its pictures are loaded.
int poll_load(SCREEN* s, float delta)
{
    // 2 means the job is still running, 0 that it succeeded; anything else ends the program.
    const int r = thread_poll_job(screen_links()->worker0);
    if (r == 2) {
        wait_icon_update();
        return SCREEN_FRAME_GO_ON;
    }
    if (r != 0) {
        screen_quit(1);
        return SCREEN_FRAME_DONE;
    }
    title_after_load();
    return poll_scene(s, delta);
}

// Buttons hit-tested against their pictures' alpha; the phase's step takes the chosen item.
int read_input(SCREEN*)
{
    int x = 0, y = 0;
    pointer_get_pos(&x, &y, 1);
    const int hovered = hover_with_alpha(hit_update_hover(list(), x, y));
    // The chosen item is kept apart from the hovered one: the step acts on the item the devices
    // chose, while the returned value drives the highlight.
    g.item = game_input_frame_update(hovered);
    return hovered;
}

// Every phase but the dialog's ends its frame alike: the pad, this frame's hovered item kept for the next,
// and no drawing once another screen has been asked for.
int end_step(SCREEN* s, int pad)
{
    if (pad) game_input_pad_update(g.item);
    g.hovered = s->hovered;
    return modes() && mode_manager_requested(modes()) >= 0 && mode_manager_requested(modes()) != MODE_TITLE
               ? SCREEN_FRAME_DONE
               : SCREEN_FRAME_GO_ON;
}

int advance_other(SCREEN* s, float) { return end_step(s, 1); }

int advance_fade_in(SCREEN* s, float delta)
{
    players_advance(delta);
    if (player_ended(0)) {
        title_play_voice();
        items_fade_in(1);
        g.idle = 0;
        // Set before a dialog is opened below, so that the dialog returns to input and not to the
        // fade-in.
        screen_set_phase(PHASE_INPUT);
        if (g.memory.rebooted) {
            g.memory.rebooted = 0;
            // The message's text row follows the language now set, from 51 for language 0 to 53
            // for language 2. The restart message also takes the place of the language question in
            // this visit.
            const int row = 51 + syssave_get_language();
            open_dialog(cfg_text(row, 0), cfg_text(row, 1), cfg_text(row, 2), nullptr, 1, -1, 4);
        } else if (language_question_due()) {
            open_language_dialog();
        }
    }
    return end_step(s, 1);
}

int advance_input(SCREEN* s, float delta)
{
    players_advance(delta);
    input_phase(delta, g.item);
    return end_step(s, 1);
}

int advance_leave(SCREEN* s, float delta)
{
    players_advance(delta);
    leave_phase();
    return end_step(s, 1);
}

// An open dialog reads the input itself: a second poll in the same frame would see no press.
int advance_dialog(SCREEN* s, float delta)
{
    // end_step stores this as the last hovered item, so the first item found after the dialog
    // counts as a change and resets the idle time.
    s->hovered = -1;
    dialog_phase(delta);
    return end_step(s, 0);
}

void draw_frame(SCREEN* s, float, int) { draw_phase(s->hovered); }

void leave_screen(SCREEN*)
{
    // Left while still loading (the program closing): the job finishes before its slots are freed.
    if (CWORKER_THREAD* w = screen_links()->worker0; w && screen_mode_phase() == PHASE_LOAD) thread_wait_job(w);
    gx_effect_clear();
    gx_free_texture(SLOT_BUTTONS);
    // Cleared first and set again below only when the next screen shares the background, so no
    // stale mark makes a later load skip its picture.
    syssave_runtime_word_set(0);
    const int next = modes() ? mode_manager_requested(modes()) : -1;
    // Slot 600 stays for a screen that shares the background (marked loaded for it) or draws over the title.
    const bool shared = syssave_pair_flag_get() != 0;
    const bool kept = shared || (next == MODE_SAVELOAD && saveload_uses_title_background()) ||
                      (next == MODE_MANUAL && manual_keeps_title_screen()) || options_uses_title_background();
    if (g.memory.page && gx_texture_exists(SLOT_BACKGROUND_NEXT)) {
        // The switched background is the one the next screen keeps.
        gx_free_texture(SLOT_BACKGROUND);
        // The rename needs slot 600 free and has to come before the loop below, which frees 603
        // and would take the kept picture with it.
        gx_rename_texture(SLOT_BACKGROUND_NEXT, SLOT_BACKGROUND);
        g.memory.page = 0;
    }
    if (shared) syssave_runtime_word_set(1);
    if (!kept) gx_free_texture(SLOT_BACKGROUND);
    for (int s = SLOT_LANGUAGE_A; s <= SLOT_DECORATION; ++s) gx_free_texture(s);
    // The leave has already faded the music where it is not kept; this stops the channel for good,
    // also when the title is left without a fade.
    if (!title_keeps_bgm(1)) sound_stop_channel(0);
    if (table()->call_count > 0) sound_stop_channel(8);
    end_script_title();
}

// The phase a poll leaves decides the frame's devices and step: the frame whose load ends already fades in.
constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_LOAD, poll_load, advance_other, 0},
    {PHASE_FADE_IN, poll_scene, advance_fade_in, 0},
    {PHASE_INPUT, poll_scene, advance_input, 0},
    {PHASE_LEAVE, poll_scene, advance_leave, 0},
    {PHASE_DIALOG, poll_scene, advance_dialog, 1},
    {SCREEN_OTHER_PHASES, nullptr, advance_other, 0},
};

}  // namespace

// ---- public ----

int title_get_variant() { return g.variant; }
int title_get_chosen() { return g.chosen; }
int title_background_page() { return g.memory.page; }
int title_background_count() { return g.memory.alt_count; }
int title_background_index() { return g.memory.alt_index; }
float title_idle_time() { return g.idle; }
int title_script_running() { return g.script_title; }

void title_reset_memory() { g.memory = TITLE_MEMORY{}; }

// Gives item i's displacement and returns its fade level. The player's value is a percentage of
// the distance: with distance 40, a value of 25 gives 10 and a value of 0 leaves the item in
// place. For an item that fades, a value of 50 returns -127. Items beyond the animated ones do not
// move.
int title_item_offset(int i, int* dx, int* dy)
{
    *dx = *dy = 0;
    if (i < 0 || i >= ANIMATED_ITEMS) return 0;
    const int p = player_value(2 + i);
    // Fading in the item moves along its fade-in fields, fading out along its fade-out fields.
    const TITLE_MOTION& m = screen_mode_phase() == PHASE_LEAVE && fade_out(i).start == 0 ? fade_out(i) : fade_in(i);
    const int d = m.distance * p / 100;
    switch (m.direction) {
    case 1: *dy = -d; break;
    case 2: *dy = d; break;
    case 3: *dx = -d; break;
    case 4: *dx = d; break;
    default: break;
    }
    return m.alpha ? -255 * p / 100 : 0;
}

// Needs the background choice to be made already, since the background item is enabled by the
// number of pictures to switch between. Continue depends on a valid resume save, the other buttons
// on system flag 880 plus their index.
void title_enable_buttons()
{
    // One button of the locking kind anywhere in the table disables gallery, music and scene, so
    // the whole table is searched first.
    bool lock = false;
    for (int b = 0; b < TITLE_BUTTONS; ++b) lock = lock || button_kind(b) == TITLE_KIND_LOCK_EXTRAS;
    for (int b = 0; b < TITLE_BUTTONS; ++b) {
        const int kind = button_kind(b);
        int on = kind == TITLE_KIND_CONTINUE ? savegame_resume_valid(0) : syssave_flag_get(880 + b);
        if (lock && (kind == TITLE_KIND_GALLERY || kind == TITLE_KIND_MUSIC || kind == TITLE_KIND_SCENE)) on = 0;
        // A button that opens a screen this program does not have stays disabled.
        const bool opens_screen = kind >= 0 && kind != TITLE_KIND_NEW_GAME && kind != TITLE_KIND_CONTINUE &&
                                  kind != TITLE_KIND_SIGN_IN && kind != TITLE_KIND_MAIL && kind != TITLE_KIND_LINK &&
                                  kind != TITLE_KIND_LANGUAGE && kind != TITLE_KIND_LINK2;
        if (opens_screen && !screen_registered(kind)) on = 0;
        if ((kind == TITLE_KIND_NEW_GAME || kind == TITLE_KIND_CONTINUE) && !screen_registered(MODE_GAME)) on = 0;
        hit_set_enabled(list(), TITLE_BUTTON_FIRST + b, on ? 1 : 0);
    }
    hit_set_enabled(list(), TITLE_ITEM_BACKGROUND, g.memory.alt_count >= 2 ? 1 : 0);
}

int title_background_for_window_size(int i)
{
    const int fallback = table()->background != -1 ? table()->background : DEFAULT_BACKGROUND_ENTRY;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    screen_window_size(&ww, &wh);
    layout_get_design_size(&dw, &dh);
    if (i < 0 || i > 0) i = 0;
    return reslist_choose(table()->background_variants, 8, ww, wh, dw, dh, fallback);
}

// Chooses the background from the default and the unlocked alternatives and remembers the choice.
// A request of -1 means no preference; other values are list positions, and one past the end goes
// back to 0.
int title_pick_background(int default_entry, int request)
{
    int entries[1 + ALTERNATIVES], alt_of[1 + ALTERNATIVES];
    int n = 0;
    entries[n] = default_entry;
    alt_of[n++] = -1;
    for (int k = 0; k < ALTERNATIVES; ++k) {
        const int flag = table()->alternative_flag[k], entry = table()->alternative_picture[k];
        if (flag != -1 && entry != -1 && syssave_flag_get(flag)) {
            entries[n] = entry;
            alt_of[n++] = k;
        }
    }
    int fresh = -1;  // an alternative unlocked since the last pick is shown at once
    // On the very first pick everything already unlocked is marked as seen, so only later unlocks
    // count as fresh.
    if (g.memory.alt_index < 0) {
        for (int c = 1; c < n; ++c) g.memory.alt_seen[alt_of[c]] = 1;
    } else {
        // Stops at the first fresh one, so two new unlocks are shown by two separate picks.
        for (int c = 1; c < n && fresh < 0; ++c)
            if (!g.memory.alt_seen[alt_of[c]]) {
                g.memory.alt_seen[alt_of[c]] = 1;
                fresh = c;
            }
    }
    if (n < 2) {
        // 0 rather than -1 records that a pick has taken place, so the first alternative unlocked
        // later is recognised as fresh.
        g.memory.alt_index = 0;
        g.memory.alt_count = 0;
        return default_entry;
    }
    // A fresh picture beats any request. With three entries, a request of 3, the step after the
    // last one, gives 0, so stepping goes round.
    int choice;
    if (fresh >= 0) choice = fresh;
    else if (request == -1) choice = g.memory.alt_index >= 0 && g.memory.alt_index < n ? g.memory.alt_index : rnd_next() % n;
    else choice = request >= 0 && request < n ? request : 0;
    g.memory.alt_index = choice;
    g.memory.alt_count = n;
    return entries[choice];
}

void title_next_background()
{
    const int entry = title_pick_background(title_background_for_window_size(0), g.memory.alt_index + 1);
    // A failed load returns before slot 600 is freed and the page is changed.
    if (screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACKGROUND_NEXT, entry) != 0) return;
    gx_free_texture(SLOT_BACKGROUND);
    g.memory.page = 1;
}

// Starts the fade-out. The caller must have set the chosen item first, or -1 for the idle leave;
// leave_phase takes over when player 0 has run from 256 to 0.
void title_leave(int duration)
{
    if (!title_keeps_bgm(1)) fade_music_out(duration);
    const int kind = chosen_kind();
    if (g.script_title) {
        // Hands the script the leaving state, the duration and the kind, so it can play its own
        // ending alongside the fade.
        savegame_var_set(VAR_TITLE_STATE, 4);
        savegame_var_set(VAR_LEAVE_DURATION, duration);
        savegame_var_set(VAR_LEAVE_KIND, kind);
    }
    // The kind serves as the number of the next mode here; the idle leave, which has none, counts
    // as going to the game.
    syssave_pair_flag_update(g.chosen < 0 ? MODE_GAME : kind, MODE_TITLE);
    for (int k = 0; k < ANIMATED_ITEMS; ++k)
        if (fade_out(k).start == 0) player_start(2 + k, 0, 100, fade_out(k).duration, TWEEN_SINE_OUT);
    player_start(0, 256, 0, duration, TWEEN_LINEAR);
    screen_set_phase(PHASE_LEAVE);
}

// Tells whether the music on channel 0 carries over between the title and the other screen: the
// previous mode on entry, the chosen button's kind at the leave. Without title music or with
// nothing playing the answer is no.
int title_keeps_bgm(int at_leave)
{
    if (g.music < 0 || !sound_is_playing_entry(0, -1)) return 0;
    const int other = at_leave ? chosen_kind() : g.previous;
    int word = -1;
    switch (other) {
    case MODE_TITLE: return 1;
    // On entry this is 0, so coming back from this screen starts the title music anew.
    case MODE_SAVELOAD: return at_leave && cfg_get_saveload()->keeps_game_sound != 0;
    case MODE_OPTIONS:
    case MODE_MANUAL: return at_leave && cfg_get_options()->keeps_game_sound != 0;
    default: break;
    }
    // Screens whose own music entry decides: the same entry keeps it playing.
    if (other == MODE_GALLERY || other == MODE_EXTRAS || other == MODE_BACKUP || other == MODE_SCENE) {
        word = sound_get_entry(0);
        return word == g.music ? 1 : 0;
    }
    return 0;
}

void title_do_menu_action(int kind, int parameter)
{
    switch (kind) {
    case TITLE_KIND_NEW_GAME:
        savegame_var_set(VAR_NEW_GAME, parameter);
        request(MODE_GAME);
        return;
    case TITLE_KIND_LOAD:
        saveload_set_mode(SAVELOAD_FORM_LOAD);
        if (screen_registered(MODE_SAVELOAD)) request(MODE_SAVELOAD);
        return;
    case TITLE_KIND_CONTINUE: {
        // Ends every script in the machine, so it has to come before the saved game is loaded.
        end_script_title();
        std::unique_ptr<CSAVEDATA_GAME> record(new (std::nothrow) CSAVEDATA_GAME);
        // The save is validated before it is loaded; a failed allocation, validation or load all
        // end in the message below.
        if (record && savegame_read_validate(SAVEGAME_SLOT_CONTINUE, record.get(), 0, nullptr) == 0 &&
            savegame_load(SAVEGAME_SLOT_CONTINUE, record.get(), 0) == 0) {
            saveload_set_loaded_flag(1);
            game_set_start_kind(5);
            request(MODE_GAME);
            return;
        }
        // After a failed continue the game state is reset and a message is shown over black; its
        // id 0 leads dialog_answered back to title_start.
        app_new_game();
        g.dialog_over_title = 0;
        open_dialog(cfg_text(48, 0), cfg_text(49, 0), cfg_text(50, 0), nullptr, 1, -1, 0);
        return;
    }
    case TITLE_KIND_QUIT:
        if (modes()) mode_manager_quit(modes(), 0);
        return;
    case TITLE_KIND_OPTIONS:
        options_set_start_page(0);
        options_set_system_menu_flag(0);
        if (screen_registered(kind)) request(kind);
        return;
    case TITLE_KIND_MUSIC:
        music_set_variant(parameter);
        if (screen_registered(kind)) request(kind);
        return;
    case TITLE_KIND_SCENE:
        scene_set_variant(parameter);
        if (screen_registered(kind)) request(kind);
        return;
    default:
        // For the remaining buttons the kind is itself the mode to request; boot and the title are
        // excluded, so a button cannot restart the program or reload the title.
        if (screen_registered(kind) && kind != MODE_BOOT && kind != MODE_TITLE) request(kind);
        return;
    }
}

void title_on_activate()
{
    // Time away from the window does not count towards the unattended run.
    g.idle = 0;
}

void Title_Init()
{
    const int flag = table()->variant_flag;
    // The variant is settled once per entry, since the item table, alignment and hit areas given
    // to the screen below all depend on it.
    g.variant = flag != -1 && syssave_flag_get(flag) ? 1 : 0;
    g.screen = SCREEN{.mode = MODE_TITLE,
                      .items = items(g.variant),
                      .align = table()->align[g.variant],
                      .item_count = TITLE_ITEMS,
                      .placed = &table()->items_placed[g.variant],
                      .help_x = table()->help_x,
                      .help_y = table()->help_y,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = PHASE_LOAD,
                      .input_phase = PHASE_INPUT,
                      .enter = enter_screen,
                      .read_input = read_input,
                      .draw = draw_frame,
                      .leave = leave_screen,
                      .input_after_poll = 1};
    screen_enter(&g.screen);
}

void Title_Main() { screen_frame(&g.screen); }
void Title_Exit() { screen_leave(&g.screen); }
