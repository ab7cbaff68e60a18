// The screen skeleton and the common menu screen pattern over the screen kit.
#include "Classes/mode/menu_screen.h"

#include <iterator>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "engine/base/mode_manager.h"
#include "engine/base/sound_manager.h"

namespace {

// Size of both tables below. A mode outside 0..31 is left out of them and looked up as no screen,
// not treated as an error.
constexpr int kModes = 32;
constexpr int kLastScreenSlot = 899;

// Filled by menu_screen_init and kept after the screen exits, so a MENU_SCREEN has to outlive its
// run: later music checks still read its music entry.
MENU_SCREEN* g_screens[kModes];  // every menu screen that has run, by mode: their music entries
int (*g_music_of[kModes])();      // the music of screens that are no menu screens
void (*g_black_layer)(int strength) = nullptr;
int (*g_input_ready)() = nullptr;

CMODE_MANAGER* modes() { return screen_links()->modes; }

// Null both for a mode out of range and for a menu screen that has not run yet.
const MENU_SCREEN* screen_of(int mode) { return mode >= 0 && mode < kModes ? g_screens[mode] : nullptr; }

void black_layer(int strength)
{
    if (g_black_layer) g_black_layer(strength);
}

int fade_value(MENU_SCREEN* s) { return tween_value_int(&s->fade.tween); }

// A negative music entry means the screen brings no music. The loop points are fetched first
// because sound_start needs them once the entry has been opened, which a result of 0 reports.
void start_music(MENU_SCREEN* s, int previous)
{
    if (s->music < 0 || menu_screen_music_kept(s, previous)) return;
    int32_t from = -1, to = -1;
    sound_music_loop_get(s->music, &from, &to);
    if (sound_play_entry(0, "music.dat", s->music, 1, 100, 0, 0) == 0) sound_start(0, 1, from, to, SOUND_REASON_NONE);
}

void draw_screen(MENU_SCREEN* s, int hovered, int alpha)
{
    if (s->draw) s->draw(hovered, alpha);
}

// An entry with the exact phase value wins wherever it stands in the table. The
// SCREEN_OTHER_PHASES entry is a fallback, and without one the result is null, which callers must
// expect.
const SCREEN_PHASE* phase_entry(const SCREEN* s, int value)
{
    const SCREEN_PHASE* other = nullptr;
    for (int i = 0; i < s->phase_count; ++i) {
        if (s->phases[i].value == value) return &s->phases[i];
        if (s->phases[i].value == SCREEN_OTHER_PHASES) other = &s->phases[i];
    }
    return other;
}

// ---- the menu screen's steps ----

MENU_SCREEN* menu_of(SCREEN* s) { return static_cast<MENU_SCREEN*>(s->owner); }

// Job result 2 means still loading; 0 means finished, and also stands for a screen without a load
// job or a worker, which therefore starts on its first frame. A failed job or a nonzero after_load
// quits. On success menu_screen_start sets phase 1, so the fade-in already advances in this same
// frame.
int menu_poll_load(SCREEN* f, float)
{
    MENU_SCREEN* s = menu_of(f);
    CWORKER_THREAD* w = screen_links()->worker0;
    const int r = s->load && w ? thread_poll_job(w) : 0;
    if (r == 2) {
        wait_icon_update();
    } else if (r != 0 || (s->after_load && s->after_load() != 0)) {
        screen_quit(1);
        return SCREEN_FRAME_DONE;
    } else {
        menu_screen_start(s);
    }
    return SCREEN_FRAME_GO_ON;
}

// The input callback sees this frame's hovered item; help follows it.
int menu_read_input(SCREEN* f)
{
    MENU_SCREEN* s = menu_of(f);
    int x = 0, y = 0;
    pointer_get_pos(&x, &y, 1);
    s->hovered = hit_update_hover(hit_list_global(), x, y);
    const int item = game_input_frame_update(s->hovered);
    // With no callback installed the input counts as ready. While it is not ready the item is
    // ignored, but hovering and the pad update go on.
    if (!g_input_ready || g_input_ready()) {
        game_input_fullscreen_toggle();
        // Items are accepted in phase 2 alone, so a click during a fade cannot start a second
        // leave.
        if (screen_mode_phase() == 2) {
            if (s->input) s->input(item);
            if (s->help) s->help(item);
        }
    }
    game_input_pad_update(item);
    return s->hovered;
}

// Once loaded, the screen's update runs every frame after its phase's step.
int menu_update(MENU_SCREEN* s, float delta)
{
    if (s->update) s->update(delta);
    return SCREEN_FRAME_GO_ON;
}

// When the fade ends, phase 2 is set before drawing, so the same frame is already drawn with the
// input look and its help.
int menu_advance_fade_in(SCREEN* f, float delta)
{
    MENU_SCREEN* s = menu_of(f);
    if (screen_fade_ended(&s->fade, delta)) screen_set_phase(2);
    return menu_update(s, delta);
}

int menu_advance_input(SCREEN* f, float delta)
{
    help_update(delta);
    return menu_update(menu_of(f), delta);
}

// The switching hook runs before the mode request, while this screen is still current. A target
// below 0 requests nothing. The last frame ends here undrawn, and without the screen's update.
int menu_advance_fade_out(SCREEN* f, float delta)
{
    MENU_SCREEN* s = menu_of(f);
    if (!screen_fade_ended(&s->fade, delta)) return menu_update(s, delta);
    if (s->switching) s->switching(s->target);
    if (modes() && s->target >= 0) mode_request(modes(), s->target, s->keep_previous);
    return SCREEN_FRAME_DONE;
}

int menu_advance_other(SCREEN* f, float delta) { return menu_update(menu_of(f), delta); }

void menu_draw_look(MENU_SCREEN* s, int look)
{
    if (look == MENU_DRAW_LOADING) {
        // The runtime word is set by the previous screen's menu_screen_exit when it left its first
        // texture loaded. That picture then stands in for black while this screen loads.
        if (syssave_runtime_word_get() && gx_texture_exists(SLOT_SCREEN_FIRST)) {
            int ww, wh;
            screen_window_size(&ww, &wh);
            gx_draw_fullscreen(0, SLOT_SCREEN_FIRST, G2D_KIND_BLEND | G2D_CLIP_FLAG, ww, wh);
        } else {
            black_layer(0);
        }
        wait_icon_draw();
    } else if (look == MENU_DRAW_FADING) {
        // With a shared background the screen itself is faded through its alpha, so the background
        // stays visible. Otherwise the screen is drawn normally and a black layer of the fade's
        // strength covers it.
        if (syssave_pair_flag_get()) {
            draw_screen(s, s->hovered, gx_alpha_clamp(fade_value(s)));
        } else {
            draw_screen(s, s->hovered, 0);
            black_layer(fade_value(s));
        }
    } else if (look == MENU_DRAW_INPUT) {
        draw_screen(s, s->hovered, 0);
        help_draw();
    } else {
        draw_screen(s, s->hovered, 0);
    }
    // Drawn last so that a dialog lies above the black layer and the help.
    if (s->draw_dialog) s->draw_dialog();
}

void menu_draw(SCREEN* f, float, int phase)
{
    menu_draw_look(menu_of(f), phase == 0                 ? MENU_DRAW_LOADING
                               : phase == 1 || phase == 3 ? MENU_DRAW_FADING
                               : phase == 2               ? MENU_DRAW_INPUT
                                                          : MENU_DRAW_PLAIN);
}

constexpr SCREEN_PHASE MENU_PHASES[] = {
    {0, menu_poll_load, nullptr, 0},
    {1, nullptr, menu_advance_fade_in, 0},
    {2, nullptr, menu_advance_input, 0},
    {3, nullptr, menu_advance_fade_out, 0},
    {SCREEN_OTHER_PHASES, nullptr, menu_advance_other, 0},
};

}  // namespace

// ---- the screen skeleton ----

void screen_enter(SCREEN* s)
{
    screen_install_items(s->items, s->align, s->item_count, s->placed);
    game_input_frame_reset();
    hit_set_all_enabled(hit_list_global(), 0);
    // A bare screen gets no help reset, pointer fade, phase, wait icon or load job from here; its
    // enter hook has to set up whatever it needs of these.
    if (s->bare) {
        s->hovered = -1;
        if (s->enter) s->enter(s);
        return;
    }
    help_reset(s->help_x, s->help_y);
    pointer_fade_reset(pointer_fade_global());
    s->hovered = -1;
    // Runs before the load phase is set and the job is started, so it can still fill in s->load,
    // but a phase it sets is overwritten.
    if (s->enter) s->enter(s);
    screen_set_phase(s->load_phase);
    wait_icon_start(1000);
    if (s->load && screen_start_job(s->load) != 0) screen_quit(1);
}

void screen_frame(SCREEN* s)
{
    const float delta = screen_delta();
    if (!s->bare) pointer_fade_update(pointer_fade_global(), delta);
    // A begin hook that reports SCREEN_FRAME_DONE ends the frame before input, update and drawing.
    if (s->begin && s->begin(s, delta) == SCREEN_FRAME_DONE) return;
    const SCREEN_PHASE* const start = phase_entry(s, screen_mode_phase());
    const SCREEN_PHASE* p = start;
    if (p && p->poll && p->poll(s, delta) == SCREEN_FRAME_DONE) return;
    // The phase the frame began in decides: a dialog that closed in its poll leaves the devices alone this frame,
    // unless the screen lets the phase the poll left decide.
    if (s->input_after_poll) p = phase_entry(s, screen_mode_phase());
    // A phase with its own input keeps the hovered item from the frame before.
    if (!p || !p->own_input) s->hovered = s->read_input ? s->read_input(s) : screen_read_input(s);
    if (s->update) s->update(s, delta);
    // The phase is looked up again because poll, input or update may have changed it. If input
    // moves a menu screen from 2 to 3, its fade-out advances in this frame; with
    // advance_start_phase the step of phase 2 would still run.
    p = s->advance_start_phase ? start : phase_entry(s, screen_mode_phase());
    if (p && p->advance && p->advance(s, delta) == SCREEN_FRAME_DONE) return;
    gx_begin_frame(delta);
    if (s->draw) s->draw(s, delta, screen_mode_phase());
    gx_reset_viewport();
}

void screen_leave(SCREEN* s)
{
    if (s->leave) s->leave(s);
}

int screen_read_input(SCREEN* s) { return screen_input_frame(s->input_phase, s->help, s->input); }

// Same order as the menu screen's input, but gated by screen_idle_after_resume and by the screen's
// own input_phase.
int screen_read_input_pointer(SCREEN* s)
{
    int x = 0, y = 0;
    pointer_get_pos(&x, &y, 1);
    const int hovered = hit_update_hover(hit_list_global(), x, y);
    const int item = game_input_frame_update(hovered);
    if (screen_idle_after_resume()) {
        game_input_fullscreen_toggle();
        if (screen_mode_phase() == s->input_phase) {
            if (s->input) s->input(item);
            if (s->help) s->help(item);
        }
    }
    game_input_pad_update(item);
    return hovered;
}

// The done callback runs once the job step reports 0, and its nonzero result quits. Results other
// than 0 and 1 let the frame go on, so it is polled again.
int screen_poll_load(int (*done)())
{
    const int r = screen_job_step();
    if (r == 1) return SCREEN_FRAME_DONE;
    if (r == 0 && done && done() != 0) {
        screen_quit(1);
        return SCREEN_FRAME_DONE;
    }
    return SCREEN_FRAME_GO_ON;
}

// Advances before testing, so the frame in which the sequence stops already reports 1. Call it
// once a frame, or the fade runs too fast.
int screen_fade_ended(TWEEN_SEQUENCE* fade, float delta)
{
    tween_seq_advance(fade, delta);
    return tween_seq_playing(fade) ? 0 : 1;
}

int screen_advance_help(SCREEN*, float delta)
{
    help_update(delta);
    return SCREEN_FRAME_GO_ON;
}

// Returns 0 and leaves id and answer untouched until the dialog reaches phase 2. Both are read
// before dlg_end closes it, and the phase then goes back to return_phase.
int screen_dialog_answered(float delta, int return_phase, int* id, int* answer)
{
    dlg_update(delta);
    if (dlg_get_phase() != 2) return 0;
    *id = dlg_get_id();
    *answer = dlg_get_answer();
    dlg_end();
    screen_set_phase(return_phase);
    return 1;
}

// With a calling mode on record, control returns to the game and target is unused; target counts
// only when the caller is -1.
void screen_return(int mode, int target)
{
    CMODE_MANAGER* m = modes();
    if (m && mode_manager_caller(m) != -1) mode_return_to_game(mode);
    else if (m) mode_request(m, target, 0);
}

int screen_advance_fade_out(SCREEN* s, float delta)
{
    if (!screen_fade_ended(s->fade, delta)) return SCREEN_FRAME_GO_ON;
    screen_return(s->mode, s->target);
    return SCREEN_FRAME_DONE;
}

// ---- the common menu screen ----

// Loaded: items, music, the shared-background flag and the fade-in.
void menu_screen_start(MENU_SCREEN* s)
{
    // The start hook goes first, so a music entry or fade keys it chooses are the ones used below.
    if (s->start) s->start();
    const int previous = modes() ? mode_manager_previous(modes()) : -1;
    start_music(s, previous);
    // Must be settled before phase 1 is drawn, since the flag picks between the alpha fade and the
    // black one.
    syssave_pair_flag_update(s->mode, previous);
    tween_seq_start(&s->fade, s->fade_keys[0], s->fade_key_count[0], TWEEN_SEQ_STOP);
    screen_set_phase(1);
}

void menu_screen_set_black_layer(void (*draw)(int strength)) { g_black_layer = draw; }
void menu_screen_set_input_ready(int (*ready)()) { g_input_ready = ready; }

void menu_screen_set_music_of(int mode, int (*music)())
{
    if (mode >= 0 && mode < kModes) g_music_of[mode] = music;
}

// Returns 1 when channel 0 should be left alone on a change to or from other_mode. The music
// callback of a mode is asked only if no menu screen has run under it, and the keeps_music hook
// has the last word, even for mode -1.
int menu_screen_music_kept(const MENU_SCREEN* s, int other_mode)
{
    if (!s || s->music < 0 || !sound_is_playing_entry(0, -1)) return 0;
    const MENU_SCREEN* other = screen_of(other_mode);
    if (other && other->music == s->music) return 1;
    if (!other && other_mode >= 0 && other_mode < kModes && g_music_of[other_mode] &&
        g_music_of[other_mode]() == s->music)
        return 1;
    return s->keeps_music && s->keeps_music(other_mode) ? 1 : 0;
}

void menu_screen_init(MENU_SCREEN* s)
{
    if (s->mode >= 0 && s->mode < kModes) g_screens[s->mode] = s;
    screen_install_items(s->items, s->align, s->item_count, s->placed);
    game_input_frame_reset();
    hit_set_all_enabled(hit_list_global(), 0);
    tween_seq_construct(&s->fade);
    s->target = -1;
    s->hovered = -1;
    // Rebuilt on each entry, so nothing of an earlier run's frame state survives. The steps find
    // the menu screen again through owner.
    s->frame = SCREEN{.mode = s->mode,
                      .phases = MENU_PHASES,
                      .phase_count = int(std::size(MENU_PHASES)),
                      .read_input = menu_read_input,
                      .draw = menu_draw,
                      .owner = s,
                      .hovered = -1};
    help_reset(s->help_x, s->help_y);
    pointer_fade_reset(pointer_fade_global());
    screen_set_phase(0);
    wait_icon_start(1000);
    CWORKER_THREAD* w = screen_links()->worker0;
    if (s->load && w && thread_start_job(w, s->load, s->load_arg) != 0) screen_quit(1);
}

void menu_screen_main(MENU_SCREEN* s) { screen_frame(&s->frame); }

void menu_screen_draw(MENU_SCREEN* s, int look)
{
    menu_draw_look(s, look);
    gx_reset_viewport();
}

// Sound 1 or 2 picks the effect; other values leave silently.
void menu_screen_leave(MENU_SCREEN* s, int target, int sound)
{
    if (sound == 1) sysse_play1();
    else if (sound == 2) sysse_play2();
    menu_screen_leave_to(s, target, 3);
}

// Phase 3 runs the fade-out step that requests the target. With a phase outside the table the
// common steps do not advance the fade, so the screen has to finish leaving by itself.
void menu_screen_leave_to(MENU_SCREEN* s, int target, int fade_phase)
{
    s->target = target;
    if (!menu_screen_music_kept(s, target)) {
        if (CSOUND_MANAGER* m = sound_get_manager()) {
            snd_channel_set_stop_after_fade(m, 0, 1);
            snd_channel_start_fade(m, 0, 100, 0, 15);
        }
    }
    // Recomputed for this screen and its target: it decides how the fade-out looks and whether
    // menu_screen_exit keeps the first texture.
    syssave_pair_flag_update(s->mode, target);
    tween_seq_start(&s->fade, s->fade_keys[1], s->fade_key_count[1], TWEEN_SEQ_STOP);
    screen_set_phase(fade_phase);
}

void menu_screen_exit(MENU_SCREEN* s)
{
    syssave_runtime_word_set(0);
    const bool shared = syssave_pair_flag_get() != 0;
    for (int slot = SLOT_SCREEN_FIRST; slot <= kLastScreenSlot; ++slot) {
        // With a shared background slot 600 is kept and 601 to 899 are freed; otherwise 600 goes
        // too.
        if (shared && slot == SLOT_SCREEN_FIRST) continue;
        gx_free_texture(slot);
    }
    // The next screen finds slot 600 loaded and shows it while it loads.
    if (shared) syssave_runtime_word_set(1);
    // A screen ended by something other than menu_screen_leave_to has no target, so the mode
    // requested from the manager decides whether the music goes on.
    const int next = s->target >= 0 ? s->target : (modes() ? mode_manager_requested(modes()) : -1);
    if (!menu_screen_music_kept(s, next)) sound_stop_channel(0);
}

// ---- screens called over the game ----

void screen_enter_over_game(SCREEN* s)
{
    // Unlike screen_enter, this starts no load job or wait icon and leaves the help alone.
    screen_install_items(s->items, s->align, s->item_count, s->placed);
    game_input_frame_reset();
    hit_set_all_enabled(hit_list_global(), 0);
    pointer_fade_reset(pointer_fade_global());
    s->hovered = -1;
    if (s->enter) s->enter(s);
    screen_set_phase(s->load_phase);
}

// ---- the held frame ----

void screen_frame_held(SCREEN* s)
{
    const float delta = screen_delta();
    // SCREEN_FRAME_AGAIN repeats the steps without drawing, each pass with the full delta again,
    // so a step returning it must change something that ends the loop.
    for (;;) {
        const SCREEN_PHASE* p = phase_entry(s, screen_mode_phase());
        if (p && p->poll && p->poll(s, delta) == SCREEN_FRAME_DONE) return;
        // Looked up once after the poll and used for both input and advance: a phase set by input
        // or update is advanced in the next pass or frame, unlike in screen_frame.
        p = phase_entry(s, screen_mode_phase());
        if (p && p->own_input) s->hovered = -1;
        else s->hovered = s->read_input ? s->read_input(s) : screen_read_input(s);
        if (s->update) s->update(s, delta);
        const int r = p && p->advance ? p->advance(s, delta) : SCREEN_FRAME_GO_ON;
        if (r == SCREEN_FRAME_DONE) return;
        if (r != SCREEN_FRAME_AGAIN) break;
    }
    gx_begin_frame(delta);
    if (s->draw) s->draw(s, delta, screen_mode_phase());
    gx_reset_viewport();
}
