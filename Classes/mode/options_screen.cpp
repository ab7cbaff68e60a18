// Options screen: pages and tabs, the widgets that edit the settings of the system save, sliders, sound
// switches and tests, character voices, window mode, key assignment by drag and drop, the defaults, quit
// and title questions, and the leave that writes the settings when they changed.
#include "Classes/mode/options_screen.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/floatbtn.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/options_internal.h"
#include "Classes/mode/options_settings.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "engine/base/mode_manager.h"
#include "engine/base/random.h"
#include "engine/base/sound_manager.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/view_fit.h"

namespace options_detail {

namespace {
// One state serves the whole screen and is handed out through state(). It outlives a visit:
// start_request and system_menu are set by their setters ahead of Options_Init and read in
// enter_screen. The request is cleared there, the system menu flag in leave_screen, so neither
// carries over to the next visit.
OPTIONS_STATE g;
}  // namespace

OPTIONS_STATE& state() { return g; }

OPTIONS_CONFIG* opt() { return cfg_get_options(); }
CHIT_AREA_LIST* list() { return hit_list_global(); }

// At least one page is reported even when the table holds 0, which keeps the upper bound
// page_count() - 1 and the modulo in page_step valid.
int page_count() { return std::clamp<int>(opt()->page_count, 1, OPTIONS_PAGES); }
int character_count() { return std::clamp<int>(opt()->character_count, 0, OPTIONS_CHARACTERS); }
// With voice_slider_rows at 1 a single row serves all characters and edits the selected one (see
// voice_character). Without characters there is no row in either form.
int voice_rows() { return opt()->voice_slider_rows == 1 ? std::min(1, character_count()) : character_count(); }
int is_sub_page(int page) { return page >= 0 && page < OPTIONS_PAGES && opt()->sub_page[page] != 0; }
int lit_tab(int page) { return page >= 0 && page < OPTIONS_PAGES ? std::clamp<int>(opt()->lit_tab[page], 0, 15) : 0; }
// Table values other than 1 and 2 fall back to 0. Kind 2 is the toggle form that choose_int,
// choose_byte and the confirm items in press treat differently.
int widget_kind(int32_t value) { return value == 1 || value == 2 ? value : 0; }

int page_kind_of(int page)
{
    const OPTIONS_CONFIG* o = opt();
    // The position in this array is the kind that gets returned, so its order is tied to the
    // values of the OPT_PAGE constants that callers compare with. When two entries name the same
    // page, the earlier one wins.
    const int32_t pages[] = {o->text_page, o->sound_page, o->voice_page, o->display_page, o->system_page,
                             o->confirm_page, o->key_page};
    for (int k = 0; k < 7; ++k)
        if (pages[k] == page) return k;
    return OPT_PAGE_PLAIN;
}

// Row 2 (sound effects) is always there; the others by the table.
int sound_row_present(int row)
{
    switch (row) {
    case 0: return opt()->master_row != 0;
    case 1: return opt()->music_row != 0;
    case 2: return 1;
    case 3: return opt()->voice_row != 0;
    case 4: return opt()->movie_row != 0;
    default: return 0;
    }
}


int mode_exists(int mode)
{
    CMODE_MANAGER* m = screen_links()->modes;
    // A mode without an init function counts as absent, as do -1 and a missing mode manager.
    // leave_now relies on this to fall back to MODE_GAME.
    return m && mode >= 0 && mode < m->slots && m->init[mode] != nullptr;
}

namespace {

APP_SETTINGS* app() { return syssave_get_settings1(); }
USER_SETTINGS* user() { return syssave_get_settings2(); }
uint8_t* user_bytes() { return reinterpret_cast<uint8_t*>(user()); }
CMODE_MANAGER* modes() { return screen_links()->modes; }

int clamp100(int v) { return std::clamp(v, 0, 100); }

// The character whose volume voice slider row j edits.
int voice_character(int j) { return opt()->voice_slider_rows == 1 ? g.selected : j; }

// Finds the int a slider edits. The three sliders kept in bytes (SL_SPEED2, SL_WINDOW, SL_HANDLE)
// have no int to point at and give null, which is how set_slider_field knows to store them itself.
int* slider_field(int s)
{
    if (s == SL_SPEED) return &app()->text_speed;
    if (s == SL_SOUND) return &app()->master_volume;
    // The master volume lies in the application settings, so the four rows after it start at
    // volume[0]: SL_SOUND + 3, the voice row, edits volume[2]. The characters follow from
    // volume[4].
    if (s > SL_SOUND && s < SL_SOUND + 5) return &user()->volume[s - SL_SOUND - 1];
    if (s == SL_DISPLAY) return &user()->level;
    if (s >= SL_VOICE && s < SL_COUNT) {
        // In the one-row form the row number is ignored and the selected character decides, so the
        // same slider points at another volume after select_character. An index outside the
        // characters gives null and nothing is stored.
        const int k = voice_character(s - SL_VOICE);
        return k >= 0 && k < OPTIONS_CHARACTERS ? &user()->volume[4 + k] : nullptr;
    }
    return nullptr;
}

void set_slider_field(int s, int v)
{
    // The clamp comes first so that a step past an end (0 - 1, or 98 + 5) is stored as 0 or 100,
    // also in the byte fields, where a negative number would wrap. A character slider then sets
    // channel 9, the voice test channel, so a running voice test follows the knob.
    v = clamp100(v);
    if (int* f = slider_field(s)) *f = v;
    else if (s == SL_SPEED2) user()->options4[0] = (uint8_t)v;
    else if (s == SL_WINDOW) user()->frame_opacity = (uint8_t)v;
    else if (s == SL_HANDLE) user()->handle_opacity = (uint8_t)v;
    // What follows the value at once.
    if (s == SL_SPEED || s == SL_SPEED2) preview_retime();
    else if (s >= SL_SOUND && s < SL_SOUND + 5) sound_apply_volumes();
    else if (s >= SL_VOICE) sound_set_volume(9, v);
}

// Takes slider positions anew from the settings. It has to run after a setting changes by another
// way than its knob, such as a speed button, the defaults or another selected character, or the
// knob would show the old value.
void place_sliders()
{
    for (int s = 0; s < SL_COUNT; ++s) slider_init(&g.sliders[s], list(), g.slider_track[s], g.slider_knob[s], 0, slider_value(s));
}

int slider_of_knob(int item)
{
    for (int s = 0; s < SL_COUNT; ++s)
        if (g.slider_knob[s] == item) return s;
    return -1;
}

// ---- pictures and the load job ----

int background_entry()
{
    int entry = opt()->background;
    // Entry 40 is the background when the table names none. The window size takes part in the
    // choice below, which is why window_mode_settled loads the picture again after a size change.
    if (entry == -1) entry = 40;
    int ww, wh, dw, dh;
    screen_window_size(&ww, &wh);
    layout_get_design_size(&dw, &dh);
    return reslist_choose(opt()->background_variants, 8, ww, wh, dw, dh, entry);
}

// The index is written as record offset 68 less the array's start at 64, which is element 4. Bit 1
// of that byte is the flag; after_load sets the same bit with the value 2.
int first_visit_seen() { return (syssave_get_record()->reserved64[68 - 64] >> 1) & 1; }

// Fills the picture slots and notes in the state which optional pictures arrived. It runs on the
// worker thread, or directly inside start_job when there is none, so it leaves phases, buttons and
// the system save to after_load.
int load_job(void*)
{
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACKGROUND, background_entry());
    // Entries 41 to 51 go to eleven slots in a row from SLOT_TEST. Two of them can be exchanged by
    // the table: entry 46 at i = 5 and entry 49 at i = 8. The slot stays the same, so drawing need
    // not know about the exchange.
    for (int i = 0; i < 11; ++i) {
        int entry = 41 + i;
        if (entry == 46 && opt()->ui46_replacement != -1) entry = opt()->ui46_replacement;
        if (entry == 49 && opt()->ui49_replacement != -1) entry = opt()->ui49_replacement;
        screen_load_picture(ARCHIVE_KIND_UI, SLOT_TEST + i, entry);
    }
    // The first-visit flag and "system.sav" are written on the main thread once the job is done.
    g.first_visit_due = opt()->first_visit_picture != -1 && !first_visit_seen();
    // Two flags are kept apart: first_visit_due says the visit has to be recorded, first_visit
    // says there is a picture to show. If the picture fails to load, the visit is still recorded
    // and the screen goes straight to its normal fade.
    if (g.first_visit_due)
        g.first_visit = screen_load_picture(ARCHIVE_KIND_UI, SLOT_FIRST_VISIT, opt()->first_visit_picture) == 0;
    if (opt()->second_picture != -1)
        g.second_picture = screen_load_picture(ARCHIVE_KIND_UI, SLOT_SECOND, opt()->second_picture) == 0;
    if (g.system_menu) {
        const int entry = cfg_get_game()->menu_frame_picture;
        g.frame_picture = entry != -1 && screen_load_picture(ARCHIVE_KIND_UI, SLOT_FRAME, entry) == 0;
    }
    return 0;
}

void load_character_picture()
{
    // The old picture goes before the checks, so that with no decoration or no valid selection the
    // slot ends up empty instead of keeping the previous character.
    gx_free_texture(SLOT_CHARACTER);
    if (opt()->character_decoration == -1 || g.selected < 0 || g.selected >= OPTIONS_CHARACTERS) return;
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_CHARACTER, opt()->character_picture[g.selected]);
}

void free_pictures()
{
    preview_free();
    // Both loops run over whole ranges of slot numbers, so they depend on the order of the SLOT
    // constants. A new picture slot outside the two ranges needs its own release.
    for (int s = SLOT_BACKGROUND; s <= SLOT_CLOSE_HI; ++s) gx_free_texture(s);
    for (int s = SLOT_FIRST_VISIT; s <= SLOT_CHARACTER; ++s) gx_free_texture(s);
}

void fade_in_keys()
{
    // The fade runs from 0 to 256 and the slide from 0 to 100, both over 15. In the full form the
    // slide keeps the zero-length tween from enter_screen and stays at 0.
    tween_start(&g.fade, 0, 256, 15, TWEEN_LINEAR, 0);
    if (g.system_menu) tween_start(&g.slide, 0, 100, 15, TWEEN_SINE_OUT, 0);
}

void snapshot()
{
    // These copies are what save_if_changed compares against. They are taken after loading and
    // again after each write attempt.
    g.snap1 = *app();
    g.snap2 = *user();
}

void after_load()
{
    const SYSTEM_CONFIG* s = cfg_get_system();
    if (s) fx_layer4_set_colour(s->fade_rgba[0], s->fade_rgba[1], s->fade_rgba[2], s->fade_rgba[3]);
    place_sliders();
    if (g.first_visit_due) {
        syssave_get_record()->reserved64[68 - 64] |= 2;
        syssave_write();
    }
    snapshot();
    // With a first-visit picture the buttons stay disabled as start_job left them, and are brought
    // up after the picture has faded out. Without one they are set before the fade in.
    if (g.first_visit) {
        fade_in_keys();
        screen_set_phase(PHASE_PICTURE_IN);
    } else {
        options_update_buttons();
        fade_in_keys();
        screen_set_phase(PHASE_FADE_IN);
    }
}

// ---- sound tests ----

constexpr int SET_ASIDE_REASON = 3;
// Indexed by the kind of test: music 7, sound effects 8, voices 9. Each kind has one channel, so
// two tests of the same kind cannot run together. set_slider_field and leave_now use these channel
// numbers directly and must agree with this table.
constexpr int TEST_CHANNEL[3] = {7, 8, 9};

// The kind of test of a sound row: rows 0, 1 and 4 music, 2 sound effects, 3 voices.
int row_test_kind(int row) { return row == 2 ? 1 : row == 3 ? 2 : 0; }

void restore_set_aside()
{
    // 1 means channel 0 was paused, 2 the game channels. The reason passed here has to be the one
    // used for the pause. With 0 nothing happens, so callers may call this without checking.
    if (g.set_aside == 1) sound_resume_for_mode(0, SET_ASIDE_REASON);
    else if (g.set_aside == 2) sound_resume_game_channels(SET_ASIDE_REASON);
    g.set_aside = 0;
}

void set_aside()
{
    // A pause already in place is kept. When one music test replaces another, the sound underneath
    // is therefore paused once and given back once.
    if (g.set_aside) return;
    if (g.previous == MODE_TITLE && opt()->title_music_aside) {
        sound_pause_playing(0, SET_ASIDE_REASON);
        g.set_aside = 1;
    } else if (opt()->keeps_game_sound) {
        sound_pause_game_channels(SET_ASIDE_REASON);
        g.set_aside = 2;
    }
}

void stop_test(int kind)
{
    // -2 stands for no test, because -1 is a real index: the test of sound row 0.
    if (kind < 0 || kind > 2 || g.test[kind] == -2) return;
    sound_stop(TEST_CHANNEL[kind]);
    g.test[kind] = -2;
    if (kind == 0) restore_set_aside();
}

void stop_tests()
{
    for (int k = 0; k < 3; ++k) stop_test(k);
    // stop_test returns early when no music test is noted, so a pause that is still held at that
    // point is given back here.
    restore_set_aside();
}

// A music test that ran out gives the set-aside sound back.
void watch_music_test()
{
    if (g.test[0] == -2 || sound_get_state(TEST_CHANNEL[0]) == SOUND_STATE_PLAYING) return;
    g.test[0] = -2;
    restore_set_aside();
}

void press_row_test(int row)
{
    // The index is one less than the row because row 0 uses -1. Row 3, the voices, gives kind 2
    // and index 2; row 4 gives kind 0 and index 3 and so shares the music channel with rows 0 and
    // 1.
    if (row >= 0 && row < 5) options_play_test_sound(row_test_kind(row), row - 1);
}

// ---- dialogs and leaving ----

// Dialog ids: 0 defaults, 1 title, 2 quit, 3 the placement notice, 4 the notice of a failed write.
constexpr int DLG_WRITE_FAILED = 4;

void ask(int id, const char* t0, const char* t1, const char* t2, const char* t3, int sound, int type = 0)
{
    const int phase = screen_mode_phase();
    // A question can follow from the answer to another one, for example the write failure notice
    // after the title question. The return phase must then not be PHASE_DIALOG itself, or the
    // screen would wait for a dialog that has already gone.
    g.dialog_return_phase = phase == PHASE_DIALOG ? PHASE_INPUT : phase;
    dlg_open(t0, t1, t2, t3, type, sound, id, 0);
    screen_set_phase(PHASE_DIALOG);
}

// The settings and the page go to "system.sav" when either changed against the start of the screen. 1
// when that write failed (the settings stay in force for this run).
int save_if_changed()
{
    CSAVEDATA_SYSTEM* sys = syssave_get_record();
    const bool page_changed = sys->options_page != g.page;
    // The page is put into the record before the comparison, so a write caused by a page change
    // alone carries it. The old value is kept in page_changed first.
    sys->options_page = g.page;
    // Whole blocks are compared, so a new field in either settings structure is covered without a
    // change here. A value that was changed and then changed back does not cause a write.
    const bool blocks_changed = std::memcmp(&g.snap1, app(), sizeof g.snap1) != 0 ||
                                std::memcmp(&g.snap2, user(), sizeof g.snap2) != 0;
    if (!page_changed && !blocks_changed) return 0;
    const int failed = syssave_write_settings() != 0;
    options_apply_settings();
    // The new baseline is taken even when the write failed. leave_screen calls this function
    // again, and it then finds no difference unless something changed in between, so the same
    // failure is not met twice.
    snapshot();
    return failed;
}


void fade_out_channel(int channel)
{
    CSOUND_MANAGER* m = sound_get_manager();
    if (!m || sound_get_state(channel) != SOUND_STATE_PLAYING) return;
    // The channel is told to stop at the end of the fade before the fade starts. The length of 15
    // matches the screen's own fade in leave_now.
    snd_channel_set_stop_after_fade(m, channel, 1);
    snd_channel_start_fade(m, channel, sound_get_volume(channel), 0, 15);
}

void leave_now(int target)
{
    const int v = user()->options307[1];
    // The picture is exchanged only when the setting differs from the one at the start. The slot
    // is freed first, so a value outside 0 and 1, or a table entry of -1, leaves it empty.
    if (v != g.variant_at_start) {
        const int entry = v >= 0 && v <= 1 ? opt()->interface_pictures[v] : -1;
        gx_free_texture(SLOT_HIDDEN_WINDOW_PICTURE);
        if (entry != -1) screen_load_picture(ARCHIVE_KIND_UI, SLOT_HIDDEN_WINDOW_PICTURE, entry);
        g.variant_at_start = v;
    }
    for (int ch = 7; ch <= 9; ++ch) fade_out_channel(ch);
    hit_set_all_enabled(list(), 0);
    g.target = mode_exists(target) ? target : MODE_GAME;
    // The fade out starts from the value reached so far, not from 256, so leaving before the fade
    // in has finished does not make the screen jump to full brightness first.
    tween_start(&g.fade, tween_value_int(&g.fade), 0, 15, TWEEN_LINEAR, 0);
    if (g.system_menu) tween_start(&g.slide, tween_value_int(&g.slide), 0, 15, TWEEN_SINE_OUT, 0);
    screen_set_phase(PHASE_LEAVE);
}

// Settings that could not be written are told with the save screen's failure notice before the screen
// goes; the answer carries on to the target.
void leave(int target)
{
    if (save_if_changed() == 0) return leave_now(target);
    // The target has to wait in the state while the notice is open. dialog_answered then calls
    // leave_now directly, whatever the answer, so no second save is tried on the way.
    g.target = target;
    ask(DLG_WRITE_FAILED, cfg_text(116, 0), cfg_text(117, 0), cfg_text(118, 0), nullptr, -1, 1);
}

void leave_back() { leave(g.previous); }

void go_title()
{
    // Leaving a replay for the title ends it; a running game writes the system save first.
    if (scene_is_replay_running(-1)) scene_set_replay_request(-1, -1, MODE_SCENE);
    else syssave_write();
    app_reset_to_title();
    leave(MODE_TITLE);
}

void default_settings()
{
    // The window mode is carried over the defaults because the window itself is not switched here.
    // With the default value in place, the setting could disagree with the window on screen and
    // request_window_mode would take the wrong mode as the current one.
    const uint8_t mode = app()->screen_mode;
    options_load_default_settings();
    app()->screen_mode = mode;
    USER_SETTINGS* u = user();
    // Characters get the switch and volume of the voice row, which is index 2 in both arrays, so
    // after the defaults no character differs from the general voice setting.
    for (int k = 0; k < OPTIONS_CHARACTERS; ++k) {
        u->sound_switch[4 + k] = u->sound_switch[2];
        u->volume[4 + k] = u->volume[2];
    }
    place_sliders();
    for (int row = 1; row <= 3; ++row) sound_mute_by_group(row - 1, u->sound_switch[row - 1] ? 0 : 1);
    sound_apply_volumes();
    preview_retime();
    options_update_buttons();
}

void dialog_answered(int id, int answer)
{
    // Answer 0 is the agreement for the first three questions; another answer leaves everything as
    // it was. The two notices act on being closed and do not look at the answer.
    switch (id) {
    case 0: if (answer == 0) default_settings(); break;
    case 1: if (answer == 0) go_title(); break;
    case 2: if (answer == 0) options_quit_program(); break;
    case 3: options_update_buttons(); break;
    case DLG_WRITE_FAILED: leave_now(g.target); break;
    default: break;
    }
}

// ---- pages ----

void set_page(int page)
{
    // The clamp is needed because a tab item can stand for a page beyond the table's count. The
    // character picture is loaded when the voice page is opened, not together with the other
    // pictures.
    page = std::clamp(page, 0, page_count() - 1);
    sysse_play3();
    g.page = page;
    if (page_kind_of(page) == OPT_PAGE_VOICE) load_character_picture();
    place_sliders();
    options_update_buttons();
}

void page_step(int d)
{
    const int n = page_count();
    if (n <= 1) return;
    // Adding n keeps the sum from going negative, so stepping back from the first page wraps: with
    // 5 pages, (0 - 1 + 5) % 5 gives 4.
    set_page((g.page + d + n) % n);
}

// ---- window mode ----

void request_window_mode(int mode)
{
    const GAME_INPUT_HOOKS* h = game_input_get_hooks();
    if (mode == app()->screen_mode || !h || !h->switch_window_mode) return;
    sysse_play3();
    // The window size, mode and focused item are noted before the switch, since the switch can
    // change the size and move the pointer off its button. The setting is stored after the hook
    // reports success, so a refused mode leaves it untouched.
    screen_window_size(&g.window_w, &g.window_h);
    g.window_mode_before = app()->screen_mode;
    g.focus_before_mode = game_input_focus(g.hovered);
    if (h->switch_window_mode(mode) != 0) return;  // a mode that cannot be set changes nothing
    app()->screen_mode = (uint8_t)mode;
    // The pending value is the mode itself. Mode 0 is valid, so -1 stands for nothing pending.
    g.pending_window_mode = mode;
}

// The frame after a switch: the buttons follow, a new window size gets its background variant, and the
// pointer goes back onto the button that had the focus (the window's new size moved it elsewhere), so the
// keyboard and pad focus stays where it was.
void window_mode_settled()
{
    if (g.pending_window_mode < 0) return;
    g.pending_window_mode = -1;
    options_update_buttons();
    if (g.focus_before_mode >= 0) hit_warp_to_entry(list(), g.focus_before_mode);
    int w, h;
    screen_window_size(&w, &h);
    if (w != g.window_w || h != g.window_h) {
        gx_free_texture(SLOT_BACKGROUND);
        screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACKGROUND, background_entry());
    }
}

// ---- floating handle placement ----

void start_placement()
{
    sysse_play1();
    // The page's items are off while the handle is being moved. They come back when poll_place
    // sees the notice answered and passes id 3 to dialog_answered, which refreshes the buttons.
    hit_set_all_enabled(list(), 0);
    g.dialog_return_phase = PHASE_INPUT;
    // The notice opens without the dialog's opening sound: the placement's own click sounded.
    dlg_open(cfg_text(408, 0), cfg_text(409, 0), cfg_text(410, 0), nullptr, 1, -2, 3, 0, 1);
    floatbtn_enable(1);
    screen_set_phase(PHASE_PLACE);
}

// ---- key icons ----

constexpr uint32_t LONG_PRESS_MS = 500;

void pointer_logical(int* x, int* y) { hit_get_mouse_logical(list(), x, y); }

void key_drag_start(int item)
{
    g.dragged_icon = item - OPT_ITEM_KEY_ICON;
    pointer_logical(&g.drag_x, &g.drag_y);
    g.drag_time = screen_now_ms();
}

// Waits while the left button is held and settles the drop in the frame it is released.
// dragged_icon is cleared before the targets are tested, so the drag ends whether or not one is
// hit.
void key_drag_update()
{
    if (g.dragged_icon < 0 || game_input_mouse_left_test()) return;
    const int icon = g.dragged_icon;
    g.dragged_icon = -1;
    int x, y;
    pointer_logical(&x, &y);
    HIT_RECT r;
    hit_get_rect(list(), OPT_ITEM_KEY_ICON + icon, &r);
    // The icon's centre moved by the pointer's travel decides, not the pointer. An icon at x 100
    // with width 40 has its centre at 120; grabbed at 105 and let go at 305 it lands at 320. A
    // target starting at 310 is hit although the pointer is still left of it.
    const int cx = r.x + r.w / 2 + (x - g.drag_x), cy = r.y + r.h / 2 + (y - g.drag_y);
    for (int t = 0; t < 6; ++t) {
        HIT_RECT tr;
        hit_get_rect(list(), OPT_ITEM_KEY_TARGET + t, &tr);
        if (cx >= tr.x && cx < tr.x + tr.w && cy >= tr.y && cy < tr.y + tr.h) {
            // The six assignments are reached by raw offset, bytes 320 to 325 of the user
            // settings. Moving fields in that structure would make this write land somewhere else.
            user_bytes()[320 + t] = (uint8_t)opt()->key_icons[icon];
            sysse_play3();
            return;
        }
    }
    // A drop outside all targets has a sound after half a second or more of holding. A short click
    // on an icon stays silent and changes nothing.
    if (screen_now_ms() - g.drag_time >= LONG_PRESS_MS) sysse_play2();
}

// ---- widgets ----

void flip_int(int32_t* v) { *v = *v ? 0 : 1; }
void flip_byte(uint8_t* v) { *v = *v ? 0 : 1; }

// A choice group's item sets its index; the toggle form (kind 2) flips the value on its first item.
void choose_int(int32_t* field, int kind, int index)
{
    if (kind == 2) flip_int(field);
    else *field = index;
}

void choose_byte(uint8_t* field, int kind, int index)
{
    if (kind == 2) flip_byte(field);
    else *field = (uint8_t)index;
}

void select_character(int k)
{
    if (k < 0 || k >= character_count()) return;
    sysse_play3();
    g.selected = k;
    load_character_picture();
    // The voice test belongs to the character chosen before, so it stops. In the one-row form the
    // slider now points at another volume and has to be placed again.
    stop_test(2);
    place_sliders();
    options_update_buttons();
}

// Decide on an item of the full form.
void press(int item)
{
    // The five speed buttons set fixed values on the slider's scale, falling from 100 to 0: the
    // third sets 50. The knob and the preview then follow.
    static const int speeds[5] = {100, 70, 50, 30, 0};
    APP_SETTINGS* a = app();
    USER_SETTINGS* u = user();
    // Branches that run to the end share the click sound and the button refresh. Those that return
    // early, or clear this flag, have their own sound and refresh or start a test that a click
    // would disturb.
    bool refresh = true;
    if (item >= OPT_ITEM_TAB && item < OPT_ITEM_TAB + OPTIONS_PAGES) {
        // A tab pressed in the system menu turns it into the full form. game_under is worked out
        // again, because the menu had forced it on regardless of the table.
        if (g.system_menu) {
            g.system_menu = 0;
            g.game_under = opt()->over_caller && g.previous == MODE_GAME;
        }
        // On a sub page any tab leads back to page 0 and the tab's own number is ignored.
        set_page(is_sub_page(g.page) ? 0 : item - OPT_ITEM_TAB);
        return;
    }
    if (item >= OPT_ITEM_SPEED && item < OPT_ITEM_SPEED + 5) {
        a->text_speed = speeds[item - OPT_ITEM_SPEED];
        place_sliders();
        preview_retime();
    } else if (item == 162 || item == 163) {
        choose_int(&a->text_setting2, widget_kind(opt()->choice_widgets[0]), item - 162);
        preview_retime();
    } else if (item == 164 || item == 165) {
        choose_int(&a->setting3, widget_kind(opt()->choice_widgets[1]), item - 164);
    } else if (item >= 166 && item <= 168) {
        a->option298 = (uint8_t)(item - 166);
    } else if (item == 169 || item == 170) {
        // Here the first item means 1 and the second 0, the reverse of the pairs that store the
        // item's offset.
        u->options4[1] = item == 169 ? 1 : 0;
    } else if (item >= OPT_ITEM_COLOUR && item < OPT_ITEM_COLOUR + 28) {
        choose_byte(&u->options4[2], widget_kind(opt()->font_colour_widget), item - OPT_ITEM_COLOUR);
        preview_retime();
    } else if (item == 200 || item == 201) {
        choose_byte(&a->option299, widget_kind(opt()->choice_option_widgets[0]), item - 200);
    } else if (item == 202 || item == 203) {
        choose_byte(&u->options4[3], widget_kind(opt()->choice_option_widgets[1]), item - 202);
    } else if (item >= OPT_ITEM_SWITCH && item < OPT_ITEM_SWITCH + 5) {
        options_toggle_sound_switch(item);
        return;
    } else if (item >= OPT_ITEM_BANNER && item < OPT_ITEM_BANNER + 5) {
        u->banner_time = (uint8_t)(item - OPT_ITEM_BANNER);
    } else if (item >= OPT_ITEM_VOICE && item < OPT_ITEM_VOICE + 2 * OPTIONS_CHARACTERS) {
        // Items come in pairs for each character: the even one flips the voice switch, the odd one
        // selects. Offset 5 is character 2 and odd, so it selects that character.
        const int k = (item - OPT_ITEM_VOICE) / 2;
        if ((item - OPT_ITEM_VOICE) % 2 == 1) {
            select_character(k);
            return;
        }
        flip_int(&u->sound_switch[4 + k]);
    } else if (item == OPT_ITEM_CHAR_TOGGLE) {
        if (g.selected >= 0 && g.selected < OPTIONS_CHARACTERS) flip_byte(&u->voice_bytes[g.selected]);
    } else if (item >= OPT_ITEM_WINDOW_MODE && item < OPT_ITEM_WINDOW_MODE + 3) {
        request_window_mode(item - OPT_ITEM_WINDOW_MODE);
        return;
    } else if (item == 283 || item == 284) {
        a->run_in_background = item - 283;
    } else if (item == OPT_ITEM_PLACE_HANDLE) {
        start_placement();
        return;
    } else if (item >= OPT_ITEM_HANDLE_HIDE && item < OPT_ITEM_HANDLE_HIDE + 5) {
        u->handle_auto_hide = (uint8_t)(item - OPT_ITEM_HANDLE_HIDE);
    } else if (item >= OPT_ITEM_USER307 && item < OPT_ITEM_USER310) {
        // Rounds down to the first item of the pair. Offset 3 gives a first offset of 2, so
        // options307[1] becomes 1. That element is the one leave_now watches to exchange the
        // hidden window picture.
        const int first = OPT_ITEM_USER307 + (item - OPT_ITEM_USER307) / 2 * 2;
        u->options307[(first - OPT_ITEM_USER307) / 2] = (uint8_t)(item - first);
    } else if (item == 297 || item == 298) {
        choose_byte(&u->options307[3], widget_kind(opt()->script_option_widget), item - 297);
    } else if (item >= OPT_ITEM_CONFIRM && item < OPT_ITEM_CONFIRM + 18) {
        // Eighteen items are nine pairs of on and off, one bit for each pair. Offset 13 is bit 6
        // and odd, so it clears the bit that the title button tests; offset 14 sets bit 7 for the
        // quit button. In the toggle form either item flips the bit.
        const int b = (item - OPT_ITEM_CONFIRM) / 2;
        const bool on_item = (item - OPT_ITEM_CONFIRM) % 2 == 0;
        const uint32_t bit = 1u << b;
        uint32_t bits = (uint32_t)u->confirm_bits;
        if (widget_kind(opt()->confirm_widgets[b]) == 2) bits ^= bit;
        else bits = on_item ? bits | bit : bits & ~bit;
        u->confirm_bits = (int32_t)bits;
    } else if (item >= OPT_ITEM_SOUND_ROW && item < OPT_ITEM_SOUND_ROW + 25 && (item - OPT_ITEM_SOUND_ROW) % 5 == 3) {
        // Rows are spaced five items apart: the track at 0, the knob at 1 and the test button at
        // 3. Offset 13 from the first row is therefore the test of row 2.
        press_row_test((item - OPT_ITEM_SOUND_ROW) / 5);
        refresh = false;
    } else if (item >= OPT_ITEM_VOICE_ROW && item < OPT_ITEM_VOICE_ROW + 160 && (item - OPT_ITEM_VOICE_ROW) % 5 == 3) {
        // Character tests are numbered from 4, so that they share one index range with the sound
        // rows. In the one-row form the selected character is heard.
        options_play_test_sound(2, 4 + voice_character((item - OPT_ITEM_VOICE_ROW) / 5));
        refresh = false;
    } else {
        return;
    }
    if (refresh) {
        sysse_play3();
        options_update_buttons();
    }
}

void close_first_visit()
{
    hit_set_enabled(list(), OPT_ITEM_OK, 0);
    tween_start(&g.fade, 256, 0, 15, TWEEN_LINEAR, 0);
    screen_set_phase(PHASE_PICTURE_OUT);
}

// Decide on the buttons that every form has.
bool press_common(int item)
{
    switch (item) {
    case OPT_ITEM_DEFAULTS:
        if (opt()->window_mode_fixed) ask(0, cfg_text(403, 0), cfg_text(404, 0), nullptr, nullptr, -1);
        else ask(0, cfg_text(402, 0), cfg_text(403, 0), cfg_text(404, 0), nullptr, -1);
        return true;
    case OPT_ITEM_QUIT:
        // Bit 7 of the confirm settings decides whether quitting asks first, bit 6 does the same
        // for the title below. With the bit off the action follows at once with its own click.
        if (user()->confirm_bits >> 7 & 1) {
            ask(2, cfg_text(5, 0), cfg_text(5, 1), cfg_text(5, 2), cfg_text(5, 3), -1);
        } else {
            sysse_play2();
            options_quit_program();
        }
        return true;
    case OPT_ITEM_TITLE:
        if (user()->confirm_bits >> 6 & 1) {
            const SYSTEM_CONFIG* s = cfg_get_system();
            ask(1, cfg_text(405, 0), cfg_text(406, 0), cfg_text(407, 0), nullptr, s ? s->system_sounds[1] : -1);
        } else {
            sysse_play2();
            go_title();
        }
        return true;
    case OPT_ITEM_CLOSE:
        sysse_play2();
        leave_back();
        return true;
    case OPT_ITEM_OK:
        // The OK item has two roles: in the system menu it closes the screen, otherwise it hands
        // over to the input phase.
        if (g.system_menu) {
            leave_back();
        } else {
            sysse_play1();
            options_update_buttons();
            screen_set_phase(PHASE_INPUT);
        }
        return true;
    default: return false;
    }
}

// Keys of the pad's menu: stepping a slider knob, a row's test and switch, pages, the defaults.
bool menu_action(int item)
{
    const int action = game_input_menu_action();
    const int s = slider_of_knob(item);
    if ((action == 2 || action == 3) && s >= 0 && slider_present(s)) {
        // The two speed sliders move by 5, the others by 1.
        const int step = s == SL_SPEED || s == SL_SPEED2 ? 5 : 1;
        int v = slider_value(s) + (action == 2 ? -step : step);
        // The second speed slider snaps to its ends: 8 - 5 = 3 becomes 0 and 92 + 5 = 97 becomes
        // 100. Coming down from 100 it lands on 95, which lies below the upper limit and stays.
        if (s == SL_SPEED2) v = v < 5 ? 0 : v >= 96 ? 100 : v;
        set_slider_field(s, v);
        slider_set_value_x(&g.sliders[s], slider_value(s));
        // The knob has just moved, so the focus is put on it again. Otherwise the next key press
        // could meet a different item or none.
        game_input_select_item(list(), item);
        return true;
    }
    if ((action == 4 || action == 7) && s >= SL_SOUND && s < SL_SOUND + 5) {
        const int row = s - SL_SOUND;
        if (action == 4) press_row_test(row);
        else options_toggle_sound_switch(OPT_ITEM_SWITCH + row);
        return true;
    }
    if (action == 10 || action == 11) {
        page_step(action == 10 ? -1 : 1);
        return true;
    }
    // The key obeys the button: where the defaults item is disabled, the key does nothing either.
    if (action == 12 && hit_is_enabled(list(), OPT_ITEM_DEFAULTS)) {
        press_common(OPT_ITEM_DEFAULTS);
        return true;
    }
    return false;
}

// Knob drags: the value follows the pointer every frame until the left button is let go.
void update_drags(int item)
{
    const int s = slider_of_knob(item);
    if (s >= 0 && game_input_mouse_left_test() && game_input_decide_pressed(0) && hit_is_enabled(list(), item))
        slider_set_drag(&g.sliders[s], 1);
    for (int i = 0; i < SL_COUNT; ++i) {
        CSLIDER* sl = &g.sliders[i];
        if (!sl->dragging) continue;
        int p = slider_value(i);
        slider_update_drag(sl, &p);
        // Storing only a changed value avoids applying the volumes or restarting the preview
        // timing in frames where the pointer rests. The release is tested afterwards, so the
        // position of the last frame still counts.
        if (p != slider_value(i)) set_slider_field(i, p);
        if (!game_input_mouse_left_test()) slider_set_drag(sl, 0);
    }
    if (item >= OPT_ITEM_KEY_ICON && item < OPT_ITEM_KEY_ICON + 16 && g.dragged_icon < 0 &&
        game_input_mouse_left_test() && game_input_decide_pressed(0))
        key_drag_start(item);
    key_drag_update();
}

bool any_drag()
{
    if (g.dragged_icon >= 0) return true;
    for (const CSLIDER& s : g.sliders)
        if (s.dragging) return true;
    return false;
}

void handle_input(int item)
{
    // The first-visit picture covers the page: a decide anywhere closes it, also where its OK item has no
    // area to click.
    if (screen_mode_phase() == PHASE_PICTURE && game_input_decide_pressed(1)) {
        close_first_visit();
        return;
    }
    if (screen_mode_phase() == PHASE_INPUT) {
        update_drags(item);
        // While something is being dragged, navigation, cancel, page keys and hover sounds are
        // left out, so a drag cannot close or turn the page it takes place on.
        if (any_drag()) return;
    }
    game_input_navigate(item);
    if (screen_mode_phase() == PHASE_INPUT && menu_action(item)) return;
    if (game_input_decide_pressed(1) && item >= 0) {
        if (press_common(item)) return;
        if (screen_mode_phase() == PHASE_INPUT && !g.system_menu) {
            press(item);
            return;
        }
        // In the system menu the tabs are the one group that press accepts; the settings behind
        // them must not react.
        if (g.system_menu && item >= OPT_ITEM_TAB && item < OPT_ITEM_TAB + OPTIONS_PAGES) {
            press(item);
            return;
        }
    }
    if (game_input_cancel_pressed(1)) {
        leave_back();
        return;
    }
    const int dir = game_input_page_key(1);
    if (dir && screen_mode_phase() == PHASE_INPUT) {
        page_step(dir);
        return;
    }
    // g.hovered still holds the item of the frame before, since read_input updates it after this
    // call. The hover sound is therefore heard once on arrival and not while the pointer stays.
    if (item >= 0 && item != g.hovered) sysse_play4();
    if (screen_mode_phase() == PHASE_INPUT && game_input_idle_state() == 2) leave_back();
}

// The skeleton starts the wait indicator once the enter step is done.
void start_job()
{
    // Nothing can be pressed while the pictures load. The items come back through
    // options_update_buttons, or the OK item alone after a first-visit picture has faded in.
    hit_set_all_enabled(list(), 0);
    CWORKER_THREAD* w = screen_links()->worker0;
    if (!w || thread_start_job(w, load_job, nullptr) != 0) load_job(nullptr);  // no worker: run it here
}

void bind_sliders()
{
    // A knob's item number is its track's plus one in all groups, so the track alone identifies a
    // slider. slider_of_knob depends on the pairs stored here.
    auto def = [](int s, int track) {
        g.slider_track[s] = track;
        g.slider_knob[s] = track + 1;
    };
    def(SL_SPEED, OPT_ITEM_SPEED_TRACK);
    def(SL_SPEED2, OPT_ITEM_SPEED2_TRACK);
    for (int i = 0; i < 5; ++i) def(SL_SOUND + i, OPT_ITEM_SOUND_ROW + 5 * i);
    def(SL_DISPLAY, OPT_ITEM_DISPLAY_TRACK);
    def(SL_WINDOW, OPT_ITEM_WINDOW_TRACK);
    def(SL_HANDLE, OPT_ITEM_HANDLE_TRACK);
    for (int k = 0; k < OPTIONS_CHARACTERS; ++k) def(SL_VOICE + k, OPT_ITEM_VOICE_ROW + 5 * k);
    for (CSLIDER& s : g.sliders) slider_construct(&s);
    place_sliders();
}

// The devices in the first-visit picture and the input phase: items and drags.
int read_input(SCREEN*)
{
    const int phase = screen_mode_phase();
    int mx = 0, my = 0;
    pointer_get_pos(&mx, &my, 1);
    // The item under the pointer goes through the input module, which returns the item that the
    // rest of the frame works with. Pad handling below gets it too, even in phases where the page
    // takes no input.
    const int item = game_input_frame_update(hit_update_hover(list(), mx, my));
    const int ready = screen_idle_after_resume();
    if (ready) game_input_fullscreen_toggle();
    if (ready && (phase == PHASE_INPUT || phase == PHASE_PICTURE)) {
        if (phase == PHASE_INPUT && !g.system_menu) update_help(item);
        handle_input(item);
    }
    game_input_pad_update(item);
    g.hovered = item;
    return item;
}

// ---- the screen's steps ----

// Every item but the last (the OK button) is placed from its align code; the table has no
// code for the last. Placed once a run, so the skeleton's install finds them placed.
void place_items()
{
    OPTIONS_CONFIG* c = opt();
    if (c->items_placed != 0) return;
    hit_set_entries(list(), c->items, OPTIONS_ITEMS);
    for (int i = 0; i < OPTIONS_ITEMS - 1; ++i) layout_place_item(i, &c->align[i]);
    c->items_placed = 1;
}

void enter_screen(SCREEN*)
{
    hit_set_mode_word(list(), 0);
    g.previous = modes() ? mode_manager_previous(modes()) : -1;
    g.from_title = g.previous == MODE_TITLE;
    // The system menu counts as lying over the game in any case; the full form does so when the
    // table allows it and the game was the previous mode.
    g.game_under = g.system_menu || (opt()->over_caller && g.previous == MODE_GAME);
    bind_sliders();
    g.dragged_icon = -1;
    floatbtn_init(1);
    const int last = std::clamp<int>(syssave_get_record()->options_page, 0, page_count() - 1);
    // Requests are the page number plus one, so that 0 can mean no request: 3 opens page 2.
    // Without a request the page saved in the system record is used. Both are clamped, since the
    // table may hold fewer pages than the save knows of.
    g.page = g.start_request > 0 ? std::clamp(g.start_request - 1, 0, page_count() - 1) : last;
    g.start_request = 0;
    g.pending_window_mode = -1;
    g.focus_before_mode = -1;
    // Tweens of length 0 hold the fade and slide at 0 while the pictures load.
    tween_start(&g.fade, 0, 0, 0, 0, 0);
    tween_start(&g.slide, 0, 0, 0, 0, 0);
    g.preview_on = opt()->preview != 0;
    if (g.preview_on) preview_create();
    for (int32_t& t : g.test) t = -2;
    g.set_aside = 0;
    g.selected = 0;
    g.hovered = -1;
    g.first_visit = g.first_visit_due = g.second_picture = g.frame_picture = 0;
    g.variant_at_start = user()->options307[1];
    if (page_kind_of(g.page) == OPT_PAGE_VOICE) load_character_picture();
    // The job has to start last. Without a worker it runs inside this call and sets the picture
    // flags cleared above; in an earlier place its results would be wiped.
    start_job();
}

int watch(SCREEN*, float)
{
    watch_music_test();
    return SCREEN_FRAME_GO_ON;
}

int poll_load(SCREEN*, float)
{
    const int r = screen_poll_loader();
    if (r == 1) return SCREEN_FRAME_DONE;
    // Result 0 moves on to the first visible phase through after_load. With anything other than 0
    // or 1 the load phase goes on waiting.
    if (r == 0) after_load();
    return SCREEN_FRAME_GO_ON;
}

int advance_picture_in(SCREEN*, float delta)
{
    tween_advance(&g.fade, delta, 0);
    tween_advance(&g.slide, delta, 0);
    if (g.fade.flags & TWEEN_FINISHED) {
        // The OK item becomes usable when the picture is fully in, so it cannot be pressed during
        // the fade.
        hit_set_enabled(list(), OPT_ITEM_OK, 1);
        screen_set_phase(PHASE_PICTURE);
    }
    return SCREEN_FRAME_GO_ON;
}

int advance_picture_out(SCREEN*, float delta)
{
    tween_advance(&g.fade, delta, 0);
    if (g.fade.flags & TWEEN_FINISHED) {
        gx_free_texture(SLOT_FIRST_VISIT);
        g.first_visit = 0;
        // The picture faded to 0 with this same tween. A zero-length tween at 256 brings the page
        // up at full, because the input phase follows directly with no fade of its own.
        tween_start(&g.fade, 256, 256, 0, 0, 0);
        options_update_buttons();
        screen_set_phase(PHASE_INPUT);
    }
    return SCREEN_FRAME_GO_ON;
}

int advance_fade_in(SCREEN*, float delta)
{
    tween_advance(&g.fade, delta, 0);
    tween_advance(&g.slide, delta, 0);
    if (g.fade.flags & TWEEN_FINISHED) {
        const int count = std::clamp<int>(opt()->open_sound_count, 0, 8);
        // One of the table's opening sounds is picked at random. The test for a count above 0 also
        // keeps the modulo from dividing by zero.
        if (count > 0) sysse_play4(opt()->open_sounds[rnd_next() % count]);
        screen_set_phase(PHASE_INPUT);
    }
    return SCREEN_FRAME_GO_ON;
}

int poll_input(SCREEN*, float)
{
    window_mode_settled();
    return SCREEN_FRAME_GO_ON;
}

// The help line moves on after the input phase's frame also when the input left the phase.
int advance_input(SCREEN*, float delta)
{
    help_update(delta);
    // The phase is tested again because the input of the same frame may have opened a dialog or
    // begun to leave. The preview then stands still.
    if (screen_mode_phase() == PHASE_INPUT && page_kind_of(g.page) == OPT_PAGE_TEXT) preview_update(delta);
    return SCREEN_FRAME_GO_ON;
}

// The floating handle follows the pointer until the notice over it is answered.
int poll_place(SCREEN*, float delta)
{
    if (dlg_get_phase() == 1) dlg_update(delta);
    int mx = 0, my = 0;
    pointer_get_pos(&mx, &my, 1);
    const int item = floatbtn_update(mx, my, delta) ? FLOATBTN_ITEM : -1;
    floatbtn_input(item, mx, my);
    // This phase closes its notice itself instead of going through poll_dialog. The handle is
    // switched off and the phase set back before the buttons are refreshed.
    if (dlg_get_phase() == 2) {
        dlg_end();
        floatbtn_enable(0);
        screen_set_phase(PHASE_INPUT);
        dialog_answered(3, 0);
    }
    return SCREEN_FRAME_GO_ON;
}

int advance_leave(SCREEN*, float delta)
{
    tween_advance(&g.fade, delta, 0);
    tween_advance(&g.slide, delta, 0);
    // The mode change is requested once the fade is over, so the old screen stays visible until
    // then. The system menu flag is still set at this point; leave_screen clears it later.
    if (!(g.fade.flags & TWEEN_FINISHED)) return SCREEN_FRAME_GO_ON;
    if (g.target == MODE_GAME && g.system_menu) game_set_skip_fade(1);
    if (modes()) mode_request(modes(), g.target, 0);
    return SCREEN_FRAME_DONE;
}

int poll_dialog(SCREEN*, float delta)
{
    int id = 0, answer = 0;
    if (screen_dialog_answered(delta, g.dialog_return_phase, &id, &answer)) {
        // The refresh comes before the answer is carried out. An answer may start leaving, which
        // disables all items, and a refresh after that would work against it.
        options_update_buttons();
        dialog_answered(id, answer);
    }
    return SCREEN_FRAME_GO_ON;
}

void draw_frame(SCREEN*, float delta, int) { draw_screen(delta); }

void leave_screen(SCREEN*)
{
    free_pictures();
    dlg_end();
    stop_tests();
    // A second chance to save for settings changed without passing through leave. After a normal
    // leave nothing differs any more and no write takes place.
    save_if_changed();
    g.system_menu = 0;
}

// One step a frame: a phase entered by the poll or the input takes its first step in the next frame. The
// first-visit picture and the input phase read the devices; the others (the placement and the dialogs
// through their own boxes) do not.
constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_LOAD, poll_load, nullptr, 1},
    {PHASE_PICTURE_IN, nullptr, advance_picture_in, 1},
    {PHASE_PICTURE, nullptr, nullptr, 0},
    {PHASE_PICTURE_OUT, nullptr, advance_picture_out, 1},
    {PHASE_FADE_IN, nullptr, advance_fade_in, 1},
    {PHASE_INPUT, poll_input, advance_input, 0},
    {PHASE_PLACE, poll_place, nullptr, 1},
    {PHASE_LEAVE, nullptr, advance_leave, 1},
    {PHASE_DIALOG, poll_dialog, nullptr, 1},
    {SCREEN_OTHER_PHASES, nullptr, nullptr, 1},
};

}  // namespace
}  // namespace options_detail

using namespace options_detail;

void Options_Init()
{
    g.screen = SCREEN{.mode = MODE_OPTIONS,
                      .item_count = OPTIONS_ITEMS,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = PHASE_LOAD,
                      .input_phase = PHASE_INPUT,
                      .enter = enter_screen,
                      .read_input = read_input,
                      .draw = draw_frame,
                      .leave = leave_screen,
                      .begin = watch,
                      .advance_start_phase = 1};
    // The layout is taken and the items are placed before screen_enter, because entering starts
    // the skeleton, which works with the placed items.
    screen_take_layout(&g.screen, opt());
    place_items();
    screen_enter(&g.screen);
}

void Options_Main() { screen_frame(&g.screen); }
void Options_Exit() { screen_leave(&g.screen); }

int Options_InputDeviceChanged(int)
{
    // The buttons are refreshed on the sound page alone, and only in the input phase, so that
    // items disabled by a fade or a dialog are not brought back.
    if (page_kind_of(g.page) == OPT_PAGE_SOUND && screen_mode_phase() == PHASE_INPUT) options_update_buttons();
    return 0;
}

void options_set_start_page(int page_plus_one) { g.start_request = page_plus_one; }
void options_set_system_menu_flag(int on) { g.system_menu = on ? 1 : 0; }
int options_get_system_menu_flag() { return g.system_menu; }

int options_uses_title_background()
{
    CMODE_MANAGER* m = modes();
    return m && mode_manager_requested(m) == MODE_OPTIONS && opt()->over_caller != 0;
}

void options_refresh_on_input()
{
    CMODE_MANAGER* m = modes();
    // The current mode is tested first because the screen's state stays behind after it has been
    // left, and a call from another mode must not touch that mode's items.
    if (m && mode_manager_current(m) == MODE_OPTIONS && screen_mode_phase() == PHASE_INPUT) options_update_buttons();
}

void options_quit_program()
{
    if (modes()) mode_manager_quit(modes(), 0);
}

void options_toggle_sound_switch(int item)
{
    const int row = item - OPT_ITEM_SWITCH;
    if (row < 0 || row > 4) return;
    APP_SETTINGS* a = app();
    USER_SETTINGS* u = user();
    if (row == 0) {
        flip_int(&a->all_sound);
        // Switches store 1 for on while the sound functions take 1 for mute, hence the inversion
        // here and for the groups below.
        sound_set_master_mute(a->all_sound ? 0 : 1);
        if (a->all_sound) sysse_play3();
        if (g.test[0] == -2) restore_set_aside();
    } else {
        int32_t* sw = &u->sound_switch[row - 1];
        flip_int(sw);
        sound_mute_by_group(row - 1, *sw ? 0 : 1);
        // The voice row overrides the switches of all characters. They can be changed one by one
        // afterwards without altering the row.
        if (row == 3)
            for (int k = 0; k < OPTIONS_CHARACTERS; ++k) u->sound_switch[4 + k] = *sw;
        // The click is itself a sound effect, so the effects switch decides whether it is asked
        // for, also when another row was toggled. Turning the effects on is confirmed by a click,
        // turning them off is silent.
        if (u->sound_switch[1]) sysse_play3();
        if (!*sw) {
            if (row == 2) stop_test(1);
            if (row == 3) stop_test(2);
            // Rows 1 and 4 share the music channel, so the test is stopped only when its index
            // belongs to the row switched off: 0 for row 1, 3 for row 4.
            if ((row == 1 || row == 4) && g.test[0] == row - 1) stop_test(0);
        }
        if ((row == 1 || row == 4) && g.test[0] == -2) restore_set_aside();
    }
    options_update_buttons();
}

void options_play_test_sound(int kind, int index)
{
    if (kind < 0 || kind > 2 || index < -1 || index >= 4 + OPTIONS_CHARACTERS) return;
    const int channel = TEST_CHANNEL[kind];
    // Pressing the running test again stops it, which makes the test buttons toggles.
    if (g.test[kind] == index) {
        stop_test(kind);
        return;
    }
    if (g.test[kind] != -2) {
        // The channel is stopped directly and not with stop_test, which would give the paused
        // sound back for a moment between two music tests.
        sound_stop(channel);
        g.test[kind] = -2;
    }
    // Index -1 is sound row 0, 0-3 the rows 1-4, 4 + k character k.
    const int entry = index < 4 ? opt()->row_tests[index + 1] : opt()->voice_tests[index - 4];
    if (entry == -1) return;
    static const char* const archives[3] = {"music.dat", "sound.dat", "voice.dat"};
    int volume = 100, category = index < 0 ? 0 : index < 4 ? index : 0;
    if (index >= 4) {
        // A character is tested at its own stored volume, since index 4 + k is also its place in
        // the volume array. Row tests pass 100 and are told apart by the category.
        volume = clamp100(user()->volume[index]);
        category = index;
    } else if (kind == 0 && index == -1) {
        category = 0;
    }
    if (kind == 0) set_aside();
    if (sound_play_entry(channel, archives[kind], entry, kind == 0 ? 1 : 0, volume, category, 0) != 0) {
        // The pause was made before playing, so a failed start has to undo it. The test is noted
        // at the very end, which keeps the index at -2 when nothing plays.
        if (kind == 0) restore_set_aside();
        return;
    }
    sound_start(channel, kind == 0 ? 1 : 0, -1, -1, SOUND_REASON_NONE);
    g.test[kind] = index;
}

int options_current_page() { return g.page; }
int options_page_count() { return page_count(); }
int options_page_kind(int page) { return page_kind_of(page); }
int options_selected_character() { return g.selected; }
// A kind outside the three answers -2, the same as no test running, so callers need no check of
// their own.
int options_test_index(int kind) { return kind >= 0 && kind < 3 ? g.test[kind] : -2; }
int options_hovered_item() { return g.hovered; }
