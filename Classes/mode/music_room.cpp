// Music room: the track list by pages or scrolled rows, the transport on the music channel, the play
// modes, the volume slider, the now-playing view and the jumps to the other extras screens.
#include "Classes/mode/music_room.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/state_record.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "engine/base/mode_manager.h"
#include "engine/base/random.h"
#include "engine/base/sound_device.h"
#include "engine/base/sound_manager.h"
#include "engine/base/tween.h"
#include "engine/graphics/view_fit.h"

namespace {

// Table offsets.
constexpr int PLACED_ITEMS = 71;  // item 71 covers the whole screen as the loader set it

// Texture slots.
constexpr int SLOT_ROW_MARK = 600, SLOT_HIGHLIGHT = 601, SLOT_PICTURE = 602, SLOT_NOW_PLAYING = 610,
              SLOT_LIST = 611, SLOT_BACKGROUND = 739, SLOT_TRANSPORT = 740, SLOT_SLIDER = 741, SLOT_DIGITS = 742,
              SLOT_TABS = 743, SLOT_HINTS = 744, SLOT_CLOSED = 745, SLOT_BACK = 746, SLOT_BACK_HI = 747;
// Eight slots, 602 to 609. A ninth picture would land in the now-playing slot 610, so frames()
// clamps to this number.
constexpr int MAX_PICTURES = SLOT_NOW_PLAYING - SLOT_PICTURE;
constexpr int MAX_PAGES = MUSIC_MAX_TRACKS;

// The reason with which the room pauses the music channel (the window's own pause uses 1).
constexpr int PAUSE_REASON = 2;

// Sequences besides the screen fade.
enum { SEQ_SLIDE = 1, SEQ_PULSE, SEQ_TIMER, SEQ_CROSSFADE, SEQ_NOW_PLAYING, SEQ_COUNT };

// Each key holds a start value, an end value, a length and a curve. The screen fades run over 0 to
// 256, while the alpha keys below run from -255 (invisible) to 0 (opaque).
const TWEEN_KEY kFadeIn[] = {{0, 256, 15, TWEEN_LINEAR}};
const TWEEN_KEY kFadeOut[] = {{256, 0, 15, TWEEN_LINEAR}};
const TWEEN_KEY kSlide[] = {{0, 100, 20, TWEEN_SINE_OUT}};
// Rises from half visible to opaque, holds briefly and falls back. The last value equals the
// first, so the loop has no jump.
const TWEEN_KEY kPulse[] = {{-128, 0, 15, TWEEN_LINEAR}, {0, 0, 5, TWEEN_LINEAR}, {0, -128, 15, TWEEN_LINEAR}};
const TWEEN_KEY kTimer[] = {{0, 100, 480, TWEEN_LINEAR}};
// Four times as long as the other cross-fade. It serves the picture changes that happen while
// music plays, and kCrossfadeStill the selection of a track in silence.
const TWEEN_KEY kCrossfadePlaying[] = {{-255, 0, 60, TWEEN_LINEAR}};
const TWEEN_KEY kCrossfadeStill[] = {{-255, 0, 15, TWEEN_LINEAR}};
const TWEEN_KEY kNowPlaying[] = {{-255, 0, 15, TWEEN_LINEAR}};

// Everything the room remembers lies in this one object, so a reset can treat it as a single
// record. Only the part in s is handed to other code, through music_room_state().
struct ROOM {
    MUSIC_ROOM_STATE s{0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0};
    // Music_Init asks for the previous mode only while this is 0. Coming back from a screen
    // reached by a jump therefore keeps the first caller instead of making that screen the way
    // back.
    int32_t caller_known;
    int32_t sliding, slide_dir;  // slide_dir 1: the page comes in from the right
    int32_t previous_frame;      // the picture the cross-fade starts from, -1 none
    int32_t locked;              // the now-playing view holds every item but its own off button
    // Only a change of the hovered item sounds. A steady pointer stays silent because input()
    // stores the item at its end.
    int32_t last_hover;  // for the hover sound
    int32_t pulse_item;  // the item the hover pulse runs for
    // The user's music switch and volume as found on entry. Music_Exit writes them back, so a
    // volume set in the room ends with the room.
    int32_t saved_switch, saved_volume;
    int32_t mute_present, drag_bound;  // of the layout the room opened with (a jump may change the variant)
    CSLIDER slider;
    DRAG_AREA drag;
    TWEEN_SEQUENCE seq[SEQ_COUNT];
    MENU_SCREEN screen;
};

ROOM g;

MUSIC_ROOM_STATE& st() { return g.s; }
// Looked up on each call, so every layout value follows the variant at once, also after
// switching() has changed it on the way out.
MUSIC_CONFIG* table() { return cfg_get_music(g.s.variant); }
CHIT_AREA_LIST* list() { return hit_list_global(); }
CMODE_MANAGER* modes() { return screen_links()->modes; }

// ---- layout values, kept inside what the screen can hold ----

int style() { return table()->page_style; }
bool scrolling() { return style() == 3 || style() == 4; }
bool simple() { return table()->simple_mode != 0; }
// The clamp bounds the loops over the track table and the candidate array in random_track(),
// whatever the layout data says.
int track_count() { return std::clamp(table()->track_count, 0, MUSIC_MAX_TRACKS); }
// At least 1, because follow() divides by it.
int rows() { return std::clamp(table()->rows_per_page, 1, MUSIC_MAX_ROWS); }
int pages() { return std::clamp(table()->page_count, 1, MAX_PAGES); }
// The highest first row that still fills the list: 25 tracks in 10 rows give 15. It is 0 when all
// the tracks fit.
int max_scroll() { return std::max(0, track_count() - rows()); }
// Pictures per track, 0 when the layout has none. Callers test for 0 or for more than 1 before
// they touch the picture slots.
int frames()
{
    return table()->first_track_picture == -1 ? 0 : std::clamp(table()->pictures_per_track, 0, MAX_PICTURES);
}
// An index outside the table reads as a hidden track, so callers may pass -1 or a row past the
// end.
int entry(int t) { return t >= 0 && t < track_count() ? table()->tracks[t] : MUSIC_HIDDEN; }
bool listed(int t) { return t >= 0 && t < track_count() && entry(t) != MUSIC_HIDDEN; }

// A track is open once its save flag is set. The flags of a layout lie in a row from
// track_flag_base: with base 100, track 3 uses flag 103. A hidden track is never open, whatever
// its flag says.
bool open(int t)
{
    if (!listed(t)) return false;
    // Added in 64 bits so that a large base cannot wrap around into the accepted range 0 to 4095.
    const int64_t flag = int64_t(table()->track_flag_base) + t;
    return flag >= 0 && flag < 4096 && syssave_flag_get(int(flag));
}

bool any_open()
{
    for (int t = 0; t < track_count(); ++t)
        if (open(t)) return true;
    return false;
}

int first_open()
{
    for (int t = 0; t < track_count(); ++t)
        if (open(t)) return t;
    return -1;
}

// The track shown in row i of the list, -1 none.
int track_of_row(int i)
{
    if (i < 0 || i >= rows()) return -1;
    // On page 2 with 10 rows, row 3 shows track 23. In a scrolled list that starts at track 5, the
    // same row shows track 8. Rows past the last track give -1, which open() and listed() both
    // turn down.
    const int t = scrolling() ? st().scroll_row + i : st().page * rows() + i;
    return t < track_count() ? t : -1;
}

// A mode counts only when the manager has a slot for it and an init function is registered there.
// Jumps and leave() rely on this to avoid a switch to nowhere.
bool mode_exists(int mode)
{
    CMODE_MANAGER* m = modes();
    return m && mode >= 0 && mode < m->slots && m->init[mode] != nullptr;
}

int playing() { return sound_get_state(0) == SOUND_STATE_PLAYING; }
int paused() { return sound_get_state(0) == SOUND_STATE_PAUSED; }

// The music channel was started and its sound has run out.
bool track_ended()
{
    if (!playing()) return false;
    // A sound on the channel that is not the current track also counts as ended, so end_of_track()
    // takes the channel over again.
    if (sound_get_entry(0) != entry(st().current)) return true;
    CSOUND_MANAGER* m = sound_get_manager();
    // The manager's state alone is not enough here: it can still say playing when the device has
    // no more to play.
    return m && m->device && !snd_device_is_playing(m->device, 0);
}

// Multiplies two alphas on the scale from -255 (invisible) to 0 (opaque). Two halves, -128 and
// -128, give 127 * 127 / 255 - 255 = -192. A 0 leaves the other value as it is, and a -255 hides
// the result.
int mix_alpha(int a, int b) { return (std::clamp(a, -255, 0) + 255) * (std::clamp(b, -255, 0) + 255) / 255 - 255; }
int seq_value(int i) { return tween_value_int(&g.seq[i].tween); }
void seq_start(int i, const TWEEN_KEY* keys, int count, int end)
{
    tween_seq_start(&g.seq[i], keys, count, end);
}

// ---- buttons ----

int repeat_item() { return st().repeat == MUSIC_REPEAT_ONE ? MUSIC_ITEM_REPEAT + 1 : MUSIC_ITEM_REPEAT; }

bool jump_offered(int i)
{
    // An offered jump needs three things: a place in the layout, an existing target mode and a
    // destination other than the room as it stands.
    if (!table()->jump_present[i]) return false;
    const int target = table()->jump_target[i];
    if (!mode_exists(target)) return false;
    // A jump to the music room itself makes sense only towards the other variant. With variant 1
    // on screen, parameter 1 is refused and any other parameter is accepted.
    return target != MODE_MUSIC || (table()->jump_parameter[i] == 1 ? 1 : 0) != st().variant;
}

// Works out which items can be used from the current state. It has to run after a change of page,
// scroll row, lock or toggle, because input(), the shortcuts and parts of the drawing go by these
// flags.
void refresh_buttons()
{
    CHIT_AREA_LIST* l = list();
    // Everything starts disabled and the lines below only add to it. That is also how the repeat
    // item that repeat_item() did not pick stays off.
    hit_set_all_enabled(l, 0);
    if (g.locked) {
        hit_set_enabled(l, MUSIC_ITEM_VIEW_OFF, 1);
        return;
    }
    // The tab of the open page is disabled, so it cannot be chosen again. Tabs exist for the first
    // eight pages only.
    if (style() == 1)
        for (int i = 0; i < std::min(pages(), 8); ++i) hit_set_enabled(l, MUSIC_ITEM_TAB + i, i != st().page);
    // The four tab items serve as scroll buttons here: screen up, row up, row down, screen down.
    // Style 3 offers all four, style 4 only the two for single rows.
    if (scrolling() && (track_count() > rows() || table()->scroll_controls))
        for (int i = 0; i < 4; ++i) hit_set_enabled(l, MUSIC_ITEM_TAB + i, style() == 3 || i == 1 || i == 2);
    // Rows without a track get -1 from track_of_row(), which open() answers with false, so a
    // half-filled last page has no dead buttons.
    for (int i = 0; i < rows(); ++i) hit_set_enabled(l, MUSIC_ITEM_ROW + i, open(track_of_row(i)));
    if (!simple() && any_open()) {
        hit_set_enabled(l, MUSIC_ITEM_PREV, 1);
        // When play_stops is set the play button does the stopping, so there is no separate stop.
        hit_set_enabled(l, MUSIC_ITEM_STOP, table()->play_stops == 0);
        hit_set_enabled(l, MUSIC_ITEM_PLAY, 1);
        hit_set_enabled(l, MUSIC_ITEM_NEXT, 1);
        hit_set_enabled(l, MUSIC_ITEM_RANDOM, table()->random_button != 0);
        hit_set_enabled(l, repeat_item(), table()->repeat_button != 0);
        hit_set_enabled(l, MUSIC_ITEM_MUTE, table()->mute_button != 0);
        hit_set_enabled(l, MUSIC_ITEM_VIEW_ON, table()->now_playing_view != 0);
    }
    hit_set_enabled(l, MUSIC_ITEM_VOLUME_KNOB, table()->volume != 0);
    for (int i = 0; i < 5; ++i) hit_set_enabled(l, MUSIC_ITEM_JUMP + i, jump_offered(i));
    hit_set_enabled(l, MUSIC_ITEM_BACK, 1);
}

// ---- tracks ----

void load_track_pictures(int t)
{
    const int n = frames();
    // All eight slots are emptied, not just those in use, so no picture of the previous track
    // remains.
    for (int f = 0; f < MAX_PICTURES; ++f) gx_free_texture(SLOT_PICTURE + f);
    for (int f = 0; f < n; ++f)
        screen_load_picture(ARCHIVE_KIND_UI, SLOT_PICTURE + f,
                            int(int64_t(table()->first_track_picture) + int64_t(t) * n + f));
    gx_free_texture(SLOT_NOW_PLAYING);
    if (table()->second_picture_base != -1)
        screen_load_picture(ARCHIVE_KIND_UI, SLOT_NOW_PLAYING, int(int64_t(table()->second_picture_base) + t));
}

// Makes track t current: loaded on the music channel, not started.
void load_track(int t)
{
    // Read before the channel is stopped below, since it decides the length of the cross-fade.
    const bool was_playing = playing();
    sound_apply_volumes();
    sound_stop_channel(0);
    sound_play_entry(0, "music.dat", entry(t), 1, 100, 0, 0);
    st().length_ms = int(sound_get_length_ms(0));
    // Without a previous picture the first one of the track fades in on its own, not over a
    // picture of the old track.
    g.previous_frame = -1;
    st().frame = 0;
    // Reloading the same track, as stop and repeat-one do, keeps its pictures and starts no new
    // fade. Only the sound and the picture index go back to the start.
    if (t != st().current) {
        load_track_pictures(t);
        seq_start(SEQ_CROSSFADE, was_playing ? kCrossfadePlaying : kCrossfadeStill, 1, TWEEN_SEQ_HOLD);
        // Without the now-playing view the picture fades in on selection. With the view,
        // start_playing() starts that fade instead.
        if (!table()->now_playing_view) seq_start(SEQ_NOW_PLAYING, kNowPlaying, 1, TWEEN_SEQ_HOLD);
    }
    // Set last, because the test above compares the new track with the old one.
    st().current = t;
}

// Starts what load_track() put on the music channel. The two are separate so that a track can be
// selected without being heard.
void start_playing()
{
    // The mute is put on the channel again before each start, so a new track begins silent while
    // the mute button is on.
    if (table()->mute_button)
        if (CSOUND_MANAGER* m = sound_get_manager()) snd_channel_set_muted(m, 0, st().mute);
    // Plays once, without the loop that toggle_simple() asks for. The end of the sound is what
    // makes update() move on to the next track.
    sound_start(0, 0, -1, -1, SOUND_REASON_NONE);
    seq_start(SEQ_TIMER, kTimer, 1, TWEEN_SEQ_STOP);
    if (table()->now_playing_view) seq_start(SEQ_NOW_PLAYING, kNowPlaying, 1, TWEEN_SEQ_HOLD);
}

// A track chosen by its row or by the transport, by what the music channel is doing.
void choose_track(int t)
{
    // A paused room stays paused: the new track is loaded, started and paused at once, so the play
    // button resumes it like any other paused track.
    if (paused()) {
        load_track(t);
        start_playing();
        sound_pause_playing(0, PAUSE_REASON);
    } else if (playing() || t == st().current) {
        load_track(t);
        start_playing();
    } else {
        load_track(t);
    }
}

// Simple mode: a click plays the track looping, or stops the playing one.
void toggle_simple(int t)
{
    // Only a click on the track that is playing stops it. A click on any other one replaces it.
    if (t == st().current && playing()) {
        sound_stop(0);
        return;
    }
    load_track(t);
    // -1 for both ends is what start_playing() passes too, as a start without a loop range.
    int32_t from = -1, to = -1;
    sound_music_loop_get(entry(t), &from, &to);
    sound_start(0, 1, from, to, SOUND_REASON_NONE);
}

// A random open track other than the current one, -1 when there is none.
int random_track()
{
    int candidates[MUSIC_MAX_TRACKS];
    int n = 0;
    for (int t = 0; t < track_count(); ++t)
        if (t != st().current && open(t)) candidates[n++] = t;
    // The test for an empty list also guards the modulo, which would otherwise divide by zero.
    return n ? candidates[rnd_next() % n] : -1;
}

// The nearest open track before (dir -1) or after (dir 1) the current one, -1 at the end.
int neighbour(int dir, bool wrap)
{
    const int n = track_count();
    // With no current track, a step forward starts just before track 0. A step back with wrapping
    // starts just after the last track, and without wrapping it leaves the table at once and gives
    // -1.
    int t = st().current < 0 && dir > 0 ? -1 : st().current;
    if (st().current < 0 && dir < 0) t = wrap ? n : -1;
    // At most n steps, so a list without open tracks ends too. With wrapping the last step reaches
    // the current track again, which is returned if it is the only open one: of 5 tracks, from 4
    // forward, the order is 0, 1, 2, 3, 4.
    for (int k = 0; k < n; ++k) {
        t += dir;
        if (t < 0 || t >= n) {
            if (!wrap) return -1;
            t = t < 0 ? n - 1 : 0;
        }
        if (open(t)) return t;
    }
    return -1;
}

void show_page(int page, int from_right)
{
    // Clamped, so callers may pass a page from stored state or a tab number without checking it.
    st().page = std::clamp(page, 0, pages() - 1);
    g.slide_dir = from_right;
    if (table()->no_slide) {
        // A slide still running is dropped as well, so the page stands in its final place at once.
        g.sliding = 0;
        tween_seq_clear(&g.seq[SEQ_SLIDE]);
    } else {
        g.sliding = 1;
        seq_start(SEQ_SLIDE, kSlide, 1, TWEEN_SEQ_HOLD);
    }
    refresh_buttons();
}

// The list follows a track that became current.
void follow(int t)
{
    if (t < 0) return;
    if (scrolling()) {
        // Scrolls just far enough to show the track. With 10 rows from track 0, track 12 moves the
        // first row to 3, and track 4 moves nothing.
        if (t < st().scroll_row) st().scroll_row = t;
        else if (t >= st().scroll_row + rows()) st().scroll_row = std::min(t - rows() + 1, max_scroll());
        refresh_buttons();
        return;
    }
    const int page = t / rows();
    // show_page() refreshes the buttons itself, so both branches end with current flags. A track
    // beyond the last page leaves the list where it is.
    if (page != st().page && page < pages()) show_page(page, page > st().page);
    else refresh_buttons();
}

void step(int dir)
{
    int t;
    // Repeat-one comes before random: previous and next then restart the current track.
    if (st().repeat == MUSIC_REPEAT_ONE) t = st().current;
    else if (st().random) t = random_track();
    else t = neighbour(dir, st().repeat == MUSIC_REPEAT_ALL);
    if (t < 0 && st().random) t = st().current;  // no other open track: the current one again
    // At either end of the list without repeat-all there is no neighbour, and the button does
    // nothing.
    if (t < 0) return;
    // Goes through choose_track(), so a step made while paused stays paused and one made from
    // silence only selects.
    choose_track(t);
    follow(t);
}

void end_of_track()
{
    sound_stop(0);
    int t = st().current;
    bool start = true;
    // Repeat-one keeps the current track and starts it again from the beginning.
    if (st().repeat != MUSIC_REPEAT_ONE) {
        if (st().random) {
            const int r = random_track();
            // When no other track is open, the current one plays again.
            if (r >= 0) t = r;
        } else {
            t = neighbour(1, false);
            if (t < 0) {
                t = first_open();
                // After the last open track the list goes back to the first one, but plays it only
                // with repeat-all. With tracks 0 to 4 open and repeat off, the end of track 4
                // leaves track 0 loaded and silent.
                start = st().repeat == MUSIC_REPEAT_ALL;
            }
        }
    }
    if (t < 0) return;
    load_track(t);
    if (start) start_playing();
    follow(t);
}

void play_pause()
{
    if (st().current < 0) return;
    // Two kinds of play button: with play_stops at 0 it pauses and resumes, otherwise it plays and
    // stops.
    if (table()->play_stops == 0) {
        if (playing()) {
            sound_pause_playing(0, PAUSE_REASON);
            return;
        }
        if (paused()) {
            // Resumes with the same reason that was used for the pause, which keeps it apart from
            // the window's own pause.
            sound_resume_for_mode(0, PAUSE_REASON);
            return;
        }
    } else if (playing() || paused()) {
        sound_stop(0);
        // Loaded again after the stop, so the next press starts the track from its beginning.
        load_track(st().current);
        return;
    }
    // A free channel holds no sound to start, so the current track has to be loaded first.
    if (sound_get_state(0) == SOUND_STATE_FREE) load_track(st().current);
    start_playing();
}

void stop()
{
    sound_stop(0);
    if (st().current >= 0) load_track(st().current);
}

void set_volume(int v, bool move_knob)
{
    USER_SETTINGS* u = syssave_get_settings2();
    if (!u) return;
    u->volume[0] = std::clamp(v, 0, 100);
    sound_apply_volumes();
    // The knob is moved only for changes made by keys. During a drag the slider already places it.
    if (move_knob && table()->volume) slider_set_value_x(&g.slider, u->volume[0]);
}

int volume()
{
    const USER_SETTINGS* u = syssave_get_settings2();
    return u ? u->volume[0] : 100;
}

void toggle(int32_t* flag)
{
    *flag = !*flag;
    sysse_play3();
    refresh_buttons();
}

void toggle_mute()
{
    toggle(&st().mute);
    sound_mute_by_group(0, st().mute);
}

void toggle_repeat()
{
    // A button of kind 1 goes through all three repeat modes in turn. The other kinds only switch
    // between off and repeat-one.
    if (table()->repeat_button == 1) st().repeat = (st().repeat + 1) % 3;
    else st().repeat = st().repeat == MUSIC_REPEAT_OFF ? MUSIC_REPEAT_ONE : MUSIC_REPEAT_OFF;
    sysse_play3();
    refresh_buttons();
}

void scroll_by(int d, bool screen)
{
    const int row = std::clamp(st().scroll_row + d, 0, max_scroll());
    // At either end of the list nothing moves, so there is no sound and no refresh. With 15 as the
    // limit, a screen of 10 rows down from row 12 stops at 15, and the next one ends here.
    if (row == st().scroll_row) return;
    st().scroll_row = row;
    if (screen) sysse_play3();
    else sysse_play4();
    refresh_buttons();
}

void leave(int target, int sound)
{
    // A target that is not registered falls back to the title, or to the game when there is no
    // title either. The corrected target is also stored in the state.
    if (!mode_exists(target)) target = mode_exists(MODE_TITLE) ? MODE_TITLE : MODE_GAME;
    st().target = target;
    menu_screen_leave(&g.screen, target, sound);
}

void back()
{
    // The parameter is cleared along with the new target, so switching() has no value left from
    // elsewhere to work with.
    if (table()->back_to_title == 1) st().target = MODE_TITLE, st().parameter = 0;
    leave(st().target, 2);
}

void jump(int i)
{
    const int target = table()->jump_target[i];
    // Target, parameter and keep have to be set before leave(), because switching() reads the
    // parameter and keep later, when the change of mode takes place.
    st().target = target;
    st().parameter = table()->jump_parameter[i];
    if (target != MODE_OPTIONS) st().keep = 1;
    leave(target, 1);
}

// ---- drag paging ----

// Pages turned by a drag of the list or by the page keys; 1 when the input was taken.
int drag_pages(int item)
{
    // Only style 2 turns pages by dragging, and one page leaves nothing to turn.
    if (style() != 2 || pages() < 2) return 0;
    int mx = 0, my = 0;
    pointer_get_pos(&mx, &my, 1);
    const int r = drag_track(0, item, mx, my, 1);
    if (r >= 1 && r <= 3) return 1;
    // The page keys count only when no drag is going on. A key that would pass the first or last
    // page is not taken, and input() carries on with it.
    if (r != 4) {
        const int dir = game_input_page_key(1);
        const int page = st().page + dir;
        if (!dir || page < 0 || page >= pages()) return 0;
        sysse_play3();
        show_page(page, dir > 0);
        return 1;
    }
    int dx = 0, dy = 0;
    // Read before the next line clears the offsets. Otherwise the distance of the drag would be
    // lost.
    drag_get_offsets(0, &dx, &dy, 0);
    g.drag.offset_x = g.drag.offset_y = 0;
    // Start values outside any screen, so the first row found replaces both. If the layout has no
    // rows, the two edge tests below fail and only the drag width decides.
    int left = 1 << 30, right = -(1 << 30);
    for (int i = 0; i < rows(); ++i) {
        if (const HIT_AREA* e = hit_entry(list(), MUSIC_ITEM_ROW + i)) {
            left = std::min(left, e->rect_a.x);
            right = std::max(right, e->rect_a.x + e->rect_a.w);
        }
    }
    int ww, wh;
    screen_window_size(&ww, &wh);
    int dir = 0;
    // The page turns when its rows were pulled more than 88 past a window edge, or when the drag
    // reached the set width. With rows from x = 200, an offset of -289 puts the left edge at -89
    // and turns forward, while -288 does not pass this test.
    if (left + dx < -88) dir = 1;
    else if (right + dx > ww + 88) dir = -1;
    else if (g.drag.width > 0 && dx <= -g.drag.width) dir = 1;
    else if (g.drag.width > 0 && dx >= g.drag.width) dir = -1;
    const int page = st().page + dir;
    if (dir && page >= 0 && page < pages()) {
        sysse_play3();
        show_page(page, dir > 0);
    }
    // The finished drag counts as taken even if no page turned, so its release does not also click
    // a row.
    return 1;
}

// ---- the screen's callbacks ----

int load_job(void*)
{
    int ww, wh, dw, dh;
    screen_window_size(&ww, &wh);
    layout_get_design_size(&dw, &dh);
    const bool v1 = g.s.variant == 1;
    int background = table()->background;
    // -1 in the layout selects the standard background of the variant.
    if (background == -1) background = v1 ? 72 : 63;
    background = reslist_choose(table()->background_variants, 8, ww, wh, dw, dh, background);
    // The background decides whether the loading succeeds. The results of the other pictures are
    // not looked at.
    if (screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACKGROUND, background) != 0) return 1;
    // Fills slots 740 to 747 from eight pictures in a row, so the order of the slot constants has
    // to match the order in the archive.
    for (int i = 0; i < 8; ++i) screen_load_picture(ARCHIVE_KIND_UI, SLOT_TRANSPORT + i, (v1 ? 73 : 64) + i);
    // Each track has its own slot and picture number by its index. Hidden tracks leave a gap,
    // which keeps the later numbers in step.
    for (int t = 0; t < track_count(); ++t)
        if (listed(t))
            screen_load_picture(ARCHIVE_KIND_UI, SLOT_LIST + t, int(int64_t(table()->first_list_picture) + t));
    if (table()->row_mark_picture != -1) screen_load_picture(ARCHIVE_KIND_UI, SLOT_ROW_MARK, table()->row_mark_picture);
    if (table()->highlight_picture != -1)
        screen_load_picture(ARCHIVE_KIND_UI, SLOT_HIGHLIGHT, table()->highlight_picture);
    return 0;
}

// On the main thread: the sound side of the loading (the first open track, not started) and the fade colour.
int after_load()
{
    const int t = first_open();
    // With no open track the current one stays -1, and the transport, the pictures and the track
    // help all test for that.
    if (t >= 0) load_track(t);
    if (const SYSTEM_CONFIG* c = cfg_get_system())
        fx_layer4_set_colour(c->fade_rgba[0], c->fade_rgba[1], c->fade_rgba[2], c->fade_rgba[3]);
    return 0;
}

void start()
{
    const int voices = std::clamp(table()->voice_count, 0, 8);
    // One of the first voices entries at random. A count of 0 skips the call and with it a modulo
    // by zero.
    if (voices > 0) sysse_play4(table()->voices[rnd_next() % voices]);
    show_page(st().page, 1);
}

// The order matters, as each stage that takes the input returns: a knob being dragged, page
// turning, shortcuts, the decide key, cancel and last the hover sound.
void input(int item)
{
    CHIT_AREA_LIST* l = list();
    // While the knob is held nothing else reacts, even when the pointer passes over other buttons.
    if (g.slider.dragging) {
        if (game_input_mouse_left_test()) {
            int percent = volume();
            slider_update_drag(&g.slider, &percent);
            set_volume(percent, false);
        } else {
            slider_set_drag(&g.slider, 0);
        }
        return;
    }
    if (drag_pages(item)) return;

    const int action = game_input_menu_action();
    // The shortcuts go by the same flags as the buttons, so a key cannot reach what
    // refresh_buttons() has switched off, for instance while the view is locked.
    auto enabled = [&](int i) { return hit_is_enabled(l, i) != 0; };
    switch (action) {
    case 4: if (enabled(MUSIC_ITEM_RANDOM)) toggle(&st().random); return;
    case 7: if (enabled(repeat_item())) toggle_repeat(); return;
    case 15: if (enabled(MUSIC_ITEM_MUTE)) toggle_mute(); return;
    case 10: if (enabled(MUSIC_ITEM_PREV)) step(-1); return;
    case 11: if (enabled(MUSIC_ITEM_NEXT)) step(1); return;
    case 18:
    // Keys change the volume by one step of the 0 to 100 scale, and set_volume() clamps at both
    // ends.
    case 19: if (table()->volume) set_volume(volume() + (action == 18 ? -1 : 1), true); return;
    case 0:
    case 1: if (scrolling()) scroll_by(action == 0 ? -1 : 1, false); return;
    default: break;
    }
    game_input_navigate(item);

    if (game_input_decide_pressed(1) && item >= 0 && enabled(item)) {
        int chosen = item;
        // On a pad, deciding on any item from previous to next works as play. Stepping has its own
        // actions, 10 and 11, above.
        if (game_input_device_mode() == DEVICE_MODE_PAD && item >= MUSIC_ITEM_PREV && item <= MUSIC_ITEM_NEXT)
            chosen = MUSIC_ITEM_PLAY;
        if (chosen >= MUSIC_ITEM_ROW && chosen < MUSIC_ITEM_ROW + rows()) {
            const int t = track_of_row(chosen - MUSIC_ITEM_ROW);
            if (simple()) toggle_simple(t);
            else choose_track(t);
            refresh_buttons();
            return;
        }
        if (chosen >= MUSIC_ITEM_TAB && chosen < MUSIC_ITEM_TAB + 8) {
            if (scrolling()) {
                // In the order of the four scroll buttons. The item number serves directly as the
                // index here and as the page below, which holds only while the tab items start at
                // 0.
                const int steps[4] = {-rows(), -1, 1, rows()};
                if (chosen < 4) scroll_by(steps[chosen], chosen == 0 || chosen == 3);
            } else {
                sysse_play3();
                show_page(chosen, chosen > st().page);
            }
            return;
        }
        if (chosen >= MUSIC_ITEM_JUMP && chosen < MUSIC_ITEM_JUMP + 5) {
            jump(chosen - MUSIC_ITEM_JUMP);
            return;
        }
        switch (chosen) {
        case MUSIC_ITEM_PREV: step(-1); return;
        case MUSIC_ITEM_NEXT: step(1); return;
        case MUSIC_ITEM_STOP: stop(); return;
        case MUSIC_ITEM_PLAY: play_pause(); refresh_buttons(); return;
        case MUSIC_ITEM_RANDOM: toggle(&st().random); return;
        case MUSIC_ITEM_REPEAT:
        case MUSIC_ITEM_REPEAT + 1: toggle_repeat(); return;
        case MUSIC_ITEM_MUTE: toggle_mute(); return;
        case MUSIC_ITEM_VIEW_ON:
        case MUSIC_ITEM_VIEW_OFF: toggle(&st().view); return;
        case MUSIC_ITEM_VOLUME_KNOB: slider_set_drag(&g.slider, 1); return;
        case MUSIC_ITEM_BACK: back(); return;
        default: break;
        }
    }
    if (game_input_cancel_pressed(1)) {
        back();
        return;
    }
    // Items 65 and 69 are the places where draw_pictures() paints. They and 66 and 70 make no
    // hover sound.
    if (item >= 0 && item != g.last_hover && item != 65 && item != 66 && item != 69 && item != 70) sysse_play4();
    g.last_hover = item;
}

void help(int item)
{
    if (!table()->help_on) return;
    int row = -1;
    if (item >= MUSIC_ITEM_TAB && item < MUSIC_ITEM_TAB + 8) {
        // The tabs are scroll buttons here and have no help text, so any text still shown is taken
        // away.
        if (scrolling()) {
            help_hide();
            return;
        }
        row = 423;
    }
    switch (item) {
    case MUSIC_ITEM_PREV: row = 416; break;
    case MUSIC_ITEM_STOP: row = 417; break;
    // The help names what a press would do now. While playing that is 418 for a button that
    // pauses, or 417, the text of the stop button, for one that stops.
    case MUSIC_ITEM_PLAY: row = playing() ? (table()->play_stops == 0 ? 418 : 417) : 419; break;
    case MUSIC_ITEM_NEXT: row = 420; break;
    case MUSIC_ITEM_BACK: row = 421; break;
    case MUSIC_ITEM_VOLUME_KNOB: row = 422; break;
    default: break;
    }
    if (row >= 0) {
        help_show_lines(row, row, 0);
    } else if (playing() && st().current >= 0) {
        // Room for two configured texts and the time between them, as music_track_help_text() puts
        // them together.
        char text[CFG_TEXT_BYTES * 2 + 32];
        const int t = st().current;
        music_track_help_text(t, st().length_ms, text, sizeof text);
        help_show(425 + t / 4, text, t % 4);
    } else {
        help_show_lines(424, 424, 0);
    }
}

void update(float delta)
{
    // The picture timer is left out because it may run only while music plays. It is advanced
    // further down, under that condition.
    for (int i = SEQ_SLIDE; i < SEQ_COUNT; ++i)
        if (i != SEQ_TIMER) tween_seq_advance(&g.seq[i], delta);
    if (g.sliding && !tween_seq_playing(&g.seq[SEQ_SLIDE])) g.sliding = 0;
    // The hover pulse starts over on every newly hovered item.
    if (g.screen.hovered != g.pulse_item) {
        g.pulse_item = g.screen.hovered;
        seq_start(SEQ_PULSE, kPulse, 3, TWEEN_SEQ_LOOP);
    }
    if (screen_mode_phase() != 2) return;
    // The order of the tests matters: the timer advances only when the music plays and there is
    // more than one picture. A pause therefore holds it in place.
    if (playing() && frames() > 1 && tween_seq_advance(&g.seq[SEQ_TIMER], delta)) {
        // The picture on show is kept before the index moves on, since draw_pictures() paints it
        // under the new one. After the last picture the first follows.
        g.previous_frame = st().frame;
        st().frame = (st().frame + 1) % frames();
        seq_start(SEQ_CROSSFADE, kCrossfadePlaying, 1, TWEEN_SEQ_HOLD);
        seq_start(SEQ_TIMER, kTimer, 1, TWEEN_SEQ_STOP);
    }
    // The view locks the other items only during playback. When the track pauses or stops the lock
    // falls and the transport can be used again.
    const int lock = st().view && playing() ? 1 : 0;
    if (lock != g.locked) {
        g.locked = lock;
        refresh_buttons();
    }
    // Simple mode is left out: its tracks loop, and nothing should follow them.
    if (!simple() && track_ended()) end_of_track();
}

// ---- drawing ----

void draw_look(int slot, int item, int look, int dx, int alpha)
{
    const HIT_AREA* e = hit_entry(list(), item);
    // A missing item or a look outside the four of the table draws nothing, so callers need not
    // check the layout first.
    if (!e || look < 0 || look > 3) return;
    const HIT_SOURCE_RECT& r = e->looks[look];
    if (r.w > 0 && r.h > 0) screen_draw_part(slot, e->rect_a.x + dx, e->rect_a.y, r.x, r.y, r.w, r.h, alpha);
}

int page_offset_x()
{
    int ww, wh;
    screen_window_size(&ww, &wh);
    int x = 0;
    if (g.sliding) {
        const int v = seq_value(SEQ_SLIDE);
        // The slide value runs from 0 to 100. In a window 1280 wide, 25 gives 960 for a page from
        // the right and -960 for one from the left. At 100 both reach 0.
        x = g.slide_dir ? ww - v * ww / 100 : v * ww / 100 - ww;
    }
    if (style() == 2 && drag_is_active(0)) {
        int dx = 0, dy = 0;
        drag_get_offsets(0, &dx, &dy, 0);
        // Added to the slide, so the rows follow the pointer during a drag.
        x += dx;
    }
    return x;
}

void draw_rows(int hovered, int alpha)
{
    const int dx = page_offset_x();
    // The page also fades in while it slides: at 50 of 100 the value is 127 - 255 = -128, about
    // half visible. Without a slide 0 adds nothing.
    const int page_alpha = mix_alpha(alpha, g.sliding ? seq_value(SEQ_SLIDE) * 255 / 100 - 255 : 0);
    // Simple mode marks the current track only while it sounds. Otherwise the mark also stands for
    // a selected, silent one.
    const bool current_look = !simple() || playing();
    for (int i = 0; i < rows(); ++i) {
        const int t = track_of_row(i);
        const int item = MUSIC_ITEM_ROW + i;
        const HIT_AREA* e = hit_entry(list(), item);
        if (!e || !listed(t)) continue;
        // Closed tracks show a common picture in place of their own and do not react to the
        // pointer.
        if (!open(t)) {
            screen_draw_slot(SLOT_CLOSED, e->rect_a.x + dx, e->rect_a.y, page_alpha);
            continue;
        }
        const bool current = t == st().current && current_look;
        int look = current ? 1 : 0;
        int a = page_alpha;
        if (hovered == item) {
            // Depends on how many looks the row pictures have. With 4, hovering has a look for
            // both plain and current rows. With 3, both share look 2. In the other cases the row
            // keeps its look and pulses.
            if (table()->row_look == 4) look = current ? 3 : 2;
            else if (table()->row_look == 3) look = 2;
            else a = mix_alpha(a, seq_value(SEQ_PULSE));
        }
        const int h = e->rect_a.h;
        // The looks lie below each other in the track's picture, each as high as the row: look 2
        // of a row 40 high starts at y = 80.
        screen_draw_part(SLOT_LIST + t, e->rect_a.x + dx, e->rect_a.y, 0, look * h, e->rect_a.w, h, a);
        if (hovered == item && table()->row_mark_picture != -1)
            screen_draw_slot(SLOT_ROW_MARK, e->rect_a.x + dx + table()->row_mark_x, e->rect_a.y + table()->row_mark_y,
                             a);
    }
}

void draw_transport(int hovered, int alpha)
{
    CHIT_AREA_LIST* l = list();
    auto button = [&](int item, bool on) {
        // Disabled buttons are not drawn, with one exception: under the lock nearly all are
        // disabled, and those the layout has must stay visible.
        if (!hit_is_enabled(l, item) && !(g.locked && hit_entry(l, item))) return;
        // Looks 0 and 1 are off, 2 and 3 are on, and the odd ones are hovered.
        draw_look(SLOT_TRANSPORT, item, (on ? 2 : 0) + (hovered == item ? 1 : 0), 0, alpha);
        if (hovered == item && table()->highlight_picture != -1) {
            const HIT_AREA* e = hit_entry(l, item);
            screen_draw_slot(SLOT_HIGHLIGHT, e->rect_a.x, e->rect_a.y, alpha);
        }
    };
    button(MUSIC_ITEM_PREV, false);
    button(table()->play_stops == 0 ? MUSIC_ITEM_STOP : MUSIC_ITEM_STOP + 2, false);
    button(MUSIC_ITEM_PLAY, playing() != 0);
    button(MUSIC_ITEM_NEXT, false);
    if (table()->random_button) button(MUSIC_ITEM_RANDOM, st().random != 0);
    if (table()->repeat_button) button(repeat_item(), st().repeat != MUSIC_REPEAT_OFF);
    if (table()->mute_button) button(MUSIC_ITEM_MUTE, st().mute != 0);
    if (table()->now_playing_view) button(MUSIC_ITEM_VIEW_ON, st().view != 0);
}

void draw_volume(int hovered, int alpha)
{
    if (!table()->volume) return;
    draw_look(SLOT_SLIDER, MUSIC_ITEM_VOLUME_TRACK, 0, 0, alpha);
    const HIT_AREA* k = hit_entry(list(), MUSIC_ITEM_VOLUME_KNOB);
    if (k) {
        const bool hot = hovered == MUSIC_ITEM_VOLUME_KNOB || g.slider.dragging;
        const HIT_SOURCE_RECT& r = k->looks[hot ? 1 : 0];
        // During a drag the position comes from the slider, otherwise from the item itself.
        const int x = g.slider.dragging ? slider_knob_x(&g.slider) : k->x;
        if (r.w > 0 && r.h > 0) screen_draw_part(SLOT_SLIDER, x, k->rect_a.y, r.x, r.y, r.w, r.h, alpha);
    }
    // Kind 2 shows the volume as a number beside the slider.
    if (table()->volume == 2) ui_draw_number(0, SLOT_DIGITS, -1, 68, 2, volume(), 0, 0);
}

void draw_pictures(int alpha)
{
    if (st().current < 0) return;
    const HIT_AREA* e = hit_entry(list(), 65);
    if (e && frames() > 0) {
        const int fade = mix_alpha(alpha, seq_value(SEQ_CROSSFADE));
        // The old picture is painted first and without the fade, then the new one fades in on top.
        // In the other order the old one would cover it.
        if (g.previous_frame >= 0 && tween_seq_playing(&g.seq[SEQ_CROSSFADE]))
            screen_draw_slot(SLOT_PICTURE + g.previous_frame, e->rect_a.x, e->rect_a.y, alpha);
        screen_draw_slot(SLOT_PICTURE + st().frame, e->rect_a.x, e->rect_a.y, fade);
    }
    const HIT_AREA* n = hit_entry(list(), 69);
    // Without the view button this picture is always shown. With it, only while the view is on.
    if (n && (!table()->now_playing_view || st().view))
        screen_draw_slot(SLOT_NOW_PLAYING, n->rect_a.x, n->rect_a.y, mix_alpha(alpha, seq_value(SEQ_NOW_PLAYING)));
}

void draw(int hovered, int alpha)
{
    // During the fades nothing looks hovered, as input is not taken then either.
    if (screen_mode_phase() != 2) hovered = -1;
    int ww, wh;
    screen_window_size(&ww, &wh);
    if (gx_texture_exists(SLOT_BACKGROUND))
        gx_draw_fullscreen(0, SLOT_BACKGROUND, G2D_KIND_BLEND | G2D_CLIP_FLAG, ww, wh);
    CHIT_AREA_LIST* l = list();
    const bool transport_hovered = hovered >= MUSIC_ITEM_PREV && hovered <= MUSIC_ITEM_VIEW_ON;
    for (int item = 55; item <= 63; ++item) {
        const HIT_AREA* e = hit_entry(l, item);
        if (!e) continue;
        // -2 shows the hint at all times, -1 while any transport item is hovered, and a number
        // from 0 up only for that item counted from the previous button.
        const int when = e->user_word[0];
        if (when == -2 || (when == -1 && transport_hovered) || (when >= 0 && hovered == MUSIC_ITEM_PREV + when))
            draw_look(SLOT_HINTS, item, 0, 0, alpha);
    }
    draw_rows(hovered, alpha);
    if (hit_entry(l, MUSIC_ITEM_BACK)) {
        // The back button also follows the pointer's own fade, on top of the fade of the screen.
        const int a = mix_alpha(alpha, pointer_fade_alpha(pointer_fade_global(), 0));
        draw_look(hovered == MUSIC_ITEM_BACK ? SLOT_BACK_HI : SLOT_BACK, MUSIC_ITEM_BACK, 0, 0, a);
    }
    if (style() == 1) {
        // Look 2 marks the open page and comes before the hover look.
        for (int i = 0; i < std::min(pages(), 8); ++i)
            draw_look(SLOT_TABS, MUSIC_ITEM_TAB + i, i == st().page ? 2 : hovered == i ? 1 : 0, 0, alpha);
    } else if (scrolling()) {
        for (int i = 0; i < 4; ++i)
            if (hit_is_enabled(l, MUSIC_ITEM_TAB + i)) draw_look(SLOT_TABS, MUSIC_ITEM_TAB + i, hovered == i, 0, alpha);
    }
    if (st().transport_shown && !simple()) draw_transport(hovered, alpha);
    draw_volume(hovered, alpha);
    for (int i = 0; i < 5; ++i)
        if (hit_is_enabled(l, MUSIC_ITEM_JUMP + i))
            draw_look(SLOT_TRANSPORT, MUSIC_ITEM_JUMP + i, hovered == MUSIC_ITEM_JUMP + i, 0, alpha);
    draw_pictures(alpha);
}

void switching(int target)
{
    // Passes the jump's parameter on as the variant of the next screen. If that is the music room,
    // table() describes the new layout from here on, so Music_Exit relies on values stored at
    // entry.
    if (target == MODE_MUSIC) music_set_variant(st().parameter);
    if (target == MODE_SCENE) scene_set_variant(st().parameter);
    g.screen.keep_previous = st().keep;
}

}  // namespace

void Music_Init()
{
    MUSIC_CONFIG* c = table();
    // The mark lies in the layout itself, so each variant is placed once and later visits use the
    // result.
    if (c->items_placed == 0) {
        for (int i = 0; i < PLACED_ITEMS; ++i) layout_place_item(i, &c->align[i]);
        c->items_placed = 1;
    }
    g.screen = MENU_SCREEN{};
    g.screen.mode = MODE_MUSIC;
    g.screen.items = c->items;
    g.screen.item_count = MUSIC_ITEMS;
    g.screen.help_x = table()->help_x;
    g.screen.help_y = table()->help_y;
    g.screen.music = -1;
    g.screen.fade_keys[0] = kFadeIn;
    g.screen.fade_key_count[0] = 1;
    g.screen.fade_keys[1] = kFadeOut;
    g.screen.fade_key_count[1] = 1;
    g.screen.load = load_job;
    g.screen.after_load = after_load;
    g.screen.start = start;
    g.screen.input = input;
    g.screen.help = help;
    g.screen.draw = draw;
    g.screen.update = update;
    g.screen.switching = switching;

    MUSIC_ROOM_STATE& s = st();
    s.page = 0;
    s.scroll_row = 0;
    s.current = -1;
    s.length_ms = 0;
    s.frame = 0;
    s.random = s.repeat = s.mute = s.view = 0;
    g.sliding = 0;
    g.slide_dir = 1;
    g.previous_frame = -1;
    g.locked = 0;
    g.last_hover = -1;
    g.pulse_item = -1;
    for (TWEEN_SEQUENCE& q : g.seq) tween_seq_construct(&q);
    // Asked once only. With no mode manager the caller is -1, and leave() then falls back to the
    // title or the game.
    if (!g.caller_known) {
        s.caller = modes() ? mode_manager_previous(modes()) : -1;
        g.caller_known = 1;
    }
    s.target = s.caller;
    s.parameter = 0;
    s.keep = 0;
    // Without open tracks the transport is hidden unless the layout always wants it.
    s.transport_shown = table()->transport_always ? 1 : any_open();

    USER_SETTINGS* u = syssave_get_settings2();
    g.saved_switch = u ? u->sound_switch[0] : 1;
    g.saved_volume = u ? u->volume[0] : 100;
    // The music is switched on for the room even if the user has it off, since the room would
    // otherwise be silent. The saved switch returns on exit.
    if (u) u->sound_switch[0] = 1;
    sound_apply_volumes();

    // The loader reads nothing of the state above but the variant and the layout.
    menu_screen_set_black_layer([](int strength) { fx_layer4_draw(0, strength); });
    menu_screen_set_input_ready(screen_idle_after_resume);
    menu_screen_init(&g.screen);
    slider_construct(&g.slider);
    if (table()->volume) slider_init(&g.slider, list(), MUSIC_ITEM_VOLUME_TRACK, MUSIC_ITEM_VOLUME_KNOB, 0, volume());
    // Remembered for Music_Exit, which has to undo exactly what was set up here.
    g.drag_bound = style() == 2;
    if (g.drag_bound) drag_area_init(&g.drag);
    g.mute_present = table()->mute_button != 0;
}

void Music_Main() { menu_screen_main(&g.screen); }

void Music_Exit()
{
    // The mute belongs to the room. Left on, it would silence the music of the next screen.
    if (g.mute_present) sound_mute_by_group(0, 0);
    if (USER_SETTINGS* u = syssave_get_settings2()) {
        // The settings go back before sound_apply_volumes(), so that call already works with the
        // user's own values.
        u->sound_switch[0] = g.saved_switch;
        u->volume[0] = g.saved_volume;
    }
    sound_apply_volumes();
    sound_stop_channel(0);
    if (g.drag_bound) {
        drag_slot_reset(0);
        drag_slot_bind(0, nullptr, 0);
    }
    menu_screen_exit(&g.screen);
}

// Every value but 1 selects variant 0, so a parameter from a jump needs no check.
void music_set_variant(int variant) { g.s.variant = variant == 1 ? 1 : 0; }
int music_get_variant() { return g.s.variant; }

// Opens a track for the music room from elsewhere in the game. It reads the layout of the given
// variant and not table(), because the room may stand on the other one.
void music_unlock_by_key(int variant, int key)
{
    const MUSIC_CONFIG* c = cfg_get_music(variant);
    if (!c->present || key == MUSIC_HIDDEN) return;
    const int count = std::clamp(c->track_count, 0, MUSIC_MAX_TRACKS);
    for (int t = 0; t < count; ++t) {
        // The search ends at the first track with this key. If the key occurs twice, only the
        // first track is opened.
        if (c->tracks[t] != key) continue;
        const int64_t flag = int64_t(c->track_flag_base) + t;
        if (flag >= 0 && flag < 4096 && !syssave_flag_get(int(flag))) syssave_flag_set(int(flag), 1);
        return;
    }
}

void music_room_reset_state() { state_record_reset(&g); }

// Points to the live state and not to a copy, so what it shows changes as the room runs.
const MUSIC_ROOM_STATE* music_room_state() { return &g.s; }
int music_track_open(int t) { return open(t) ? 1 : 0; }

void music_track_help_text(int t, int length_ms, char* out, int size)
{
    if (!out || size <= 0) return;
    // A negative length counts as 0. 185000 ms gives 185 seconds and is shown as 03:05.
    const int seconds = std::max(length_ms, 0) / 1000;
    std::snprintf(out, size_t(size), "%s (%02d:%02d) %s", cfg_text(425 + t / 4, t % 4), seconds / 60, seconds % 60,
                  cfg_text(457, 0));
}
