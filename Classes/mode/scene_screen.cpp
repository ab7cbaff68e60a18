// Scene list: categories of scene thumbnails split into pages, the replay request it leaves for the game
// screen, and the way back to the screen that opened it once a replay ends.
#include "Classes/mode/scene_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/msglog_screen.h"
#include "Classes/mode/music_room.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "Classes/script/instruction_frame.h"
#include "engine/base/mode_manager.h"
#include "engine/base/random.h"
#include "engine/base/sound_manager.h"
#include "engine/base/tween.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/view_fit.h"

namespace {

constexpr int TITLE_BYTES = 64;
constexpr int MAX_RANGES = 8;  // the table has room for 8 title ranges and their texts
constexpr int MAX_MUSIC = 4, MAX_VOICES = 8;
// Category variable is read by enter_screen to preselect a category. Replay variable is written by
// scene_set_replay_request with the index of the requested scene, -1 when there is none.
constexpr int GAME_VAR_CATEGORY = 2035, GAME_VAR_REPLAY = 2039;

// Texture slots.
constexpr int SLOT_THUMB = 600, SLOT_PAGE_BACKGROUND = 632, SLOT_COMPLETE = 633, SLOT_FRAME = 634,
              SLOT_FRAME_LAST = 635, SLOT_STYLE = 636, SLOT_SELECTION = 700, SLOT_CAPTION = 701,
              SLOT_BACKGROUND = 733, SLOT_UI_FIRST = 734, SLOT_UI_LAST = 742;
// These slots lie inside SLOT_UI_FIRST to SLOT_UI_LAST, which load_job fills with consecutive
// archive entries. The numbers therefore have to follow the order in the archive: slot 735, the
// digits, gets entry 83 for variant 0 and entry 93 for variant 1.
constexpr int SLOT_LOCKED = 734, SLOT_DIGITS = 735, SLOT_SEPARATOR = 736, SLOT_TABS = 737, SLOT_PAGES = 738,
              SLOT_DECOR = 740, SLOT_BACK = 741, SLOT_BACK_HI = 742;

// Shared by the fade-in, the fade-out and the music's fade at leaving, so picture and music are
// given the same length.
constexpr int FADE_UNITS = 15;

// A screen to go to. argument is the variant where the target is the scene list or the music room,
// and keep is passed on unchanged as the last argument of mode_request.
struct TARGET {
    int32_t mode, argument, keep;
};

// What the list keeps, for the whole run (scene_reset starts it again).
struct SCENE_STATE {
    SCREEN screen;              // its hovered: the item chosen last frame
    int32_t variant = 0;        // variant shown
    // Copied into variant by Scene_Init, so a change made while the list is open does not swap the
    // table under the screen being shown.
    int32_t next_variant = 0;   // variant of the next open
    int32_t last_variant = -1;  // variant of the last open, -1 none
    int32_t category = 0, page = 0;
    int32_t categories = 0;  // categories in use
    int32_t first[SCENE_CATEGORIES] = {}, count[SCENE_CATEGORIES] = {};  // scene index range of each category
    int32_t has_unlocked[SCENE_CATEGORIES] = {};
    TARGET ret = {MODE_TITLE, 0, 0};  // the screen that opened the list
    // While 1, enter_screen leaves ret alone: going from the title to the list, to the options and
    // back to the list still returns to the title. It is cleared when the list is left for, or
    // entered from, the title or the extras screen.
    int32_t ret_remembered = 0;
    // Mode -1 means no leave is under way, and scene_keeps_bgm(1) then answers 0.
    TARGET leave = {-1, 0, 0};  // where the current leave goes
    int32_t called = 0;         // pushed by the script
    int32_t replayed = 0;       // a replay ran since the list was opened: the game it came from is gone
    int32_t previous = -1;
    int32_t reopen_category = -1, reopen_id = -1;
    // Scene id that gets the "last" frame in draw_thumbnails. It lasts for one visit, since
    // leave_screen sets it back to -1.
    int32_t last_opened_id = -1;
    // drag_x is where the button went down. drag_changed limits a drag to one category change and
    // also silences the hover sound in handle_input.
    int32_t drag_active = 0, drag_x = 0, drag_changed = 0;
    TWEEN fade{};     // 0 black .. 256 shown
    TWEEN hover{};    // alpha of the hovered thumbnail
    TWEEN caption{};  // alpha of the caption
    // An index of 0 or more means a replay is requested or running. It stays set through the whole
    // replay, which is how enter_screen recognises the return from one.
    SCENE_REPLAY_REQUEST replay = {-1, -1, MODE_SCENE};
    char replay_title[TITLE_BYTES + 1] = {};  // the title line scene_replay_text returns
};
// constinit forces initialisation at compile time, so the state is valid before any dynamic
// initialiser runs.
constinit SCENE_STATE g{};

CHIT_AREA_LIST* list() { return hit_list_global(); }
CMODE_MANAGER* modes() { return screen_links()->modes; }

SCENE_CONFIG* table(int variant) { return cfg_get_scene(variant); }
// The table of the variant shown.
SCENE_CONFIG& layout() { return *table(g.variant); }

// The lower limit keeps pages_of from dividing by zero. The upper limit keeps positions inside the
// thumbnail and caption slots and the thumbnail hit items.
int per_page() { return std::clamp(layout().per_page, 1, SCENE_MAX_PER_PAGE); }

// A table value plus a number, kept in the int range whatever the table holds (entry numbers, flags and
// offsets are sums of two table values).
int sum(int a, int b) { return int(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); }

// One scene record (index in the whole list).
struct SCENE_RECORD_VIEW {
    int32_t thumbnail, id, entry, style, number;
};
// Reads one record in checked form. An index outside the table gives entry -1, which selectable
// takes as not playable. The style is held to 0-7 because draw_thumbnails computes texture slots
// from it.
SCENE_RECORD_VIEW scene_at(int variant, int index)
{
    SCENE_RECORD_VIEW r{0, 0, -1, 0, 0};
    if (index < 0 || index >= SCENE_MAX_SCENES) return r;
    const SCENE_RECORD& s = table(variant)->scenes[index];
    r = {s.thumbnail, s.flag, s.entry, std::clamp(s.style, 0, 7), s.number};
    return r;
}

// The flag number is the table's base plus the scene's id, so base 100 and id 7 read system save
// flag 107. The flags belong to the system save, not to one game's save.
int unlocked(int index)
{
    return syssave_flag_get(sum(layout().flag_base, scene_at(g.variant, index).id));
}
// An unlocked scene whose entry is -1 is still drawn as open, but it cannot be picked.
int selectable(int index) { return unlocked(index) && scene_at(g.variant, index).entry != -1; }

// The leading categories that hold scenes, within the room the table has for scene records: the scene
// index range of each and the number in use.
int categories_of(int variant, int32_t first[SCENE_CATEGORIES], int32_t count[SCENE_CATEGORIES])
{
    // Ranges are laid end to end in table order: sizes 10, 5, 0, 4 give starts 0 and 10, counts 10
    // and 5, and 2 categories in use. The scan ends at the first empty size, so the 4 is not
    // reached.
    int used = 0, next = 0;
    for (int c = 0; c < SCENE_CATEGORIES; ++c) first[c] = 0, count[c] = 0;
    for (int c = 0; c < SCENE_CATEGORIES; ++c) {
        // A size larger than the room left is cut down, so no range runs past the scene table.
        const int n = std::min(table(variant)->category_size[c], SCENE_MAX_SCENES - next);
        if (n <= 0) break;
        first[c] = next;
        count[c] = n;
        next += n;
        used = c + 1;
    }
    return used;
}

void count_categories(int variant) { g.categories = categories_of(variant, g.first, g.count); }

// Needs the ranges from count_categories, so it has to run after it. The inner loop stops at the
// first unlocked scene, since one is enough to open the tab.
void mark_unlocked_categories()
{
    for (int c = 0; c < g.categories; ++c) {
        g.has_unlocked[c] = 0;
        for (int i = 0; i < g.count[c] && !g.has_unlocked[c]; ++i) g.has_unlocked[c] = unlocked(g.first[c] + i);
    }
}

// Rounds up: 13 scenes at 6 per page give (13 + 5) / 6 = 3 pages. A category outside the range
// counts as one page, so callers can rely on at least 1.
int pages_of(int c)
{
    if (c < 0 || c >= g.categories) return 1;
    return std::max(1, (g.count[c] + per_page() - 1) / per_page());
}

// A category without an unlocked scene is refused only when the table sets unlocked_tabs_only to
// 1. Tabs, drags and the category keys all go by this test.
int tab_usable(int c)
{
    return c >= 0 && c < g.categories && (layout().unlocked_tabs_only != 1 || g.has_unlocked[c]);
}

// Falls back to category 0 when nothing is unlocked yet, so a fresh system save still opens on a
// valid tab.
int first_unlocked_category()
{
    for (int c = 0; c < g.categories; ++c)
        if (g.has_unlocked[c]) return c;
    return 0;
}

// Scene index shown at page position p, -1 none.
int scene_of_position(int p)
{
    if (g.category < 0 || g.category >= g.categories) return -1;
    // With 4 per page, page 1 and a category that starts at scene 10 and holds 7, position 2 gives
    // i = 6 and scene 16. Position 3 gives i = 7, past the end, and so -1.
    const int i = g.page * per_page() + p;
    return p < per_page() && i < g.count[g.category] ? g.first[g.category] + i : -1;
}

int32_t music_of_variant(int variant) { return cfg_pick_list(&table(variant)->music, MAX_MUSIC); }

// The music entry the screen in `mode` plays (argument: the variant for the scene list), -1 none.
int32_t music_of_mode(int mode, int argument)
{
    // Without the system configuration no table is consulted, and the answer is the same as for a
    // screen without music.
    if (!cfg_get_system()) return -1;
    switch (mode) {
    case MODE_TITLE: return cfg_pick_list(&cfg_get_title()->music, 1);
    case MODE_GALLERY: return cfg_pick_list(&cfg_get_cg()->music, MAX_MUSIC);
    // A first music value of -2 is a marker, not an entry: it is returned as it is, and
    // keeps_music_with reads it as "leave the current music alone".
    case MODE_SCENE: return table(argument == 1 ? 1 : 0)->music.values[0] == -2 ? -2 : music_of_variant(argument == 1);
    case MODE_EXTRAS: return cfg_get_extras()->music;
    default: return -1;
    }
}

// Decides whether channel 0 plays on across a change to the given screen. It does when this table
// carries the -2 marker, or when this list's own entry is playing and the target is the options
// screen, has the marker or names the same entry. If this list plays 5 and the target names 7, the
// music stops.
int keeps_music_with(int mode, int argument)
{
    if (layout().music.values[0] == -2) return 1;
    const int32_t mine = music_of_variant(g.variant);
    if (mine < 0 || !sound_is_playing_entry(0, mine)) return 0;
    if (mode == MODE_OPTIONS) return 1;
    const int32_t other = music_of_mode(mode, argument);
    return other == -2 || other == mine;
}

// Does nothing when the table leaves the music alone, names no entry, or the screen before already
// plays it, so the track is not restarted. The loop points are fetched first because sound_start
// needs them, and it is called only if sound_play_entry returned 0.
void start_music()
{
    const int32_t entry = music_of_variant(g.variant);
    if (layout().music.values[0] == -2 || entry < 0 || scene_keeps_bgm(0)) return;
    int32_t from = -1, to = -1;
    sound_music_loop_get(entry, &from, &to);
    if (sound_play_entry(0, "music.dat", entry, 1, 100, 0, 0) == 0) sound_start(0, 1, from, to, SOUND_REASON_NONE);
}

// ---- pictures and jobs ----

int background_entry()
{
    int entry = layout().background;
    // -1 in the table selects the built-in background, the entry just before the variant's first
    // interface picture in load_job (81 before 82, 91 before 92).
    if (entry == -1) entry = g.variant == 1 ? 91 : 81;
    int ww, wh, dw, dh;
    screen_window_size(&ww, &wh);
    layout_get_design_size(&dw, &dh);
    return reslist_choose(layout().background_variants, 8, ww, wh, dw, dh, entry);
}

// -1 in the table means there is no such picture. The slot then stays empty, and the drawing code
// falls back or skips by testing the texture.
void load_optional(int slot, int entry)
{
    if (entry != -1) screen_load_picture(ARCHIVE_KIND_UI, slot, entry);
}

// Loads what stays the same for the whole visit. Pictures that depend on category or page are left
// to load_page_background and page_job.
int load_job(void*)
{
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACKGROUND, background_entry());
    const int ui_first = g.variant == 1 ? 92 : 82;
    // Nine slots in a row: entries 82-90 for variant 0, 92-100 for variant 1.
    for (int s = SLOT_UI_FIRST; s <= SLOT_UI_LAST; ++s)
        screen_load_picture(ARCHIVE_KIND_UI, s, ui_first + s - SLOT_UI_FIRST);
    load_optional(SLOT_COMPLETE, layout().complete_picture);
    load_optional(SLOT_FRAME, layout().frame_picture);
    load_optional(SLOT_FRAME_LAST, layout().last_frame_picture);
    for (int k = 0; k < 8; ++k) {
        const SCENE_STYLE_SET& set = layout().style_sets[k];
        const int32_t pictures[3] = {set.label, set.digits, set.locked};
        // Each style takes three slots in the order label, digits, locked. The digits of style 2
        // go to 636 + 6 + 1 = 643, and draw_thumbnails repeats this arithmetic.
        for (int j = 0; j < 3; ++j) load_optional(SLOT_STYLE + 3 * k + j, pictures[j]);
    }
    load_optional(SLOT_SELECTION, layout().selection_picture);
    return 0;
}

// Loads by position on the page, not by scene, so the drawing finds a picture at SLOT_THUMB + p
// without knowing the scene. Positions after the category's last scene are skipped. One thumbnail
// number selects both the thumbnail and its caption, each from its own base.
int page_job(void*)
{
    for (int p = 0; p < per_page(); ++p) {
        const int s = scene_of_position(p);
        if (s < 0) continue;
        const int thumb = scene_at(g.variant, s).thumbnail;
        screen_load_picture(ARCHIVE_KIND_UI, SLOT_THUMB + p, sum(layout().first_thumbnail, thumb));
        if (layout().first_caption != -1)
            screen_load_picture(ARCHIVE_KIND_UI, SLOT_CAPTION + p, sum(layout().first_caption, thumb));
    }
    return 0;
}

void start_job(int (*job)(void*))
{
    CWORKER_THREAD* w = screen_links()->worker0;
    if (!w || thread_start_job(w, job, nullptr) != 0) job(nullptr);  // no worker: run it here
}

// Clears the full range, not just per_page() slots in use: a short last page loads fewer pictures,
// and those of the page before would otherwise stay in the remaining slots.
void free_page_pictures()
{
    for (int s = SLOT_THUMB; s < SLOT_THUMB + SCENE_MAX_PER_PAGE; ++s) gx_free_texture(s);
    for (int s = SLOT_CAPTION; s < SLOT_CAPTION + SCENE_MAX_PER_PAGE; ++s) gx_free_texture(s);
}

// Background modes 1 and 2: one picture per category or per page.
void load_page_background()
{
    // With a first background of 200, category 2 shows entry 202 in mode 1. In mode 2 the page
    // number counts within the category, so page 0 of each category shares one picture.
    const int mode = layout().background_mode;
    if (mode != 1 && mode != 2) return;
    gx_free_texture(SLOT_PAGE_BACKGROUND);
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_PAGE_BACKGROUND,
                        sum(layout().first_background, mode == 1 ? g.category : g.page));
}

// Starts every change of page or category. Items are disabled and the phase set before the job
// starts, so no input is taken and draw_screen leaves the thumbnails out while their slots are
// being filled. page_loaded ends the phase and enables the items again.
void start_page_job()
{
    free_page_pictures();
    hit_set_all_enabled(list(), 0);
    help_hide();
    screen_set_phase(SCENE_PHASE_PAGE);
    wait_icon_start(1000);
    start_job(page_job);
}

// ---- items ----

void enable_items()
{
    // Derives the state of every item from the current category and page, so it must run again
    // after either changes. It starts from all disabled, which leaves items of unused styles off.
    // The current tab and page button stay disabled because choosing them would change nothing.
    CHIT_AREA_LIST* l = list();
    hit_set_all_enabled(l, 0);
    if (layout().category_style == 1 || layout().category_style == 2)
        for (int c = 0; c < g.categories; ++c) hit_set_enabled(l, SCENE_ITEM_TAB + c, c != g.category && tab_usable(c));
    const int pages = pages_of(g.category);
    if (layout().page_style == 1) {
        for (int p = 0; p < pages && p < 8; ++p) hit_set_enabled(l, SCENE_ITEM_PAGE + p, p != g.page);
    } else if (layout().page_style == 5) {
        hit_set_enabled(l, SCENE_ITEM_PAGE, g.page > 0);
        hit_set_enabled(l, SCENE_ITEM_PAGE + 1, g.page < pages - 1);
    }
    for (int p = 0; p < SCENE_MAX_PER_PAGE; ++p) {
        const int s = scene_of_position(p);
        const int on = s >= 0 && selectable(s);
        hit_set_enabled(l, SCENE_ITEM_THUMB + p, on);
        // The entry state follows the unlock flag alone, so an unlocked scene without an entry is
        // marked 1 although its item is disabled.
        hit_set_entry_state(l, SCENE_ITEM_THUMB + p, s >= 0 && unlocked(s) ? 1 : 0);
    }
    for (int k = 0; k < 5; ++k) {
        const int mode = layout().action_target[k], arg = layout().action_argument[k];
        // A button leading to the variant already shown is turned off, while one leading to the
        // other variant stays usable. Any argument other than 1 counts as variant 0.
        const bool self = mode == MODE_SCENE && (arg == 1 ? 1 : 0) == g.variant;
        hit_set_enabled(l, SCENE_ITEM_ACTION + k, layout().action_present[k] != 0 && !self && screen_registered(mode));
    }
    hit_set_enabled(l, SCENE_ITEM_BACK, 1);
}

// ---- leaving ----

void leave(TARGET target)
{
    // With all items off, nothing more can be chosen during the fade-out. The target must be
    // stored before scene_keeps_bgm(1) is asked, because that reads g.leave.
    hit_set_all_enabled(list(), 0);
    g.leave = target;
    if (!scene_keeps_bgm(1)) {
        if (CSOUND_MANAGER* m = sound_get_manager()) {
            snd_channel_set_stop_after_fade(m, 0, 1);
            snd_channel_start_fade(m, 0, 100, 0, FADE_UNITS);
        }
    }
    // Starts from the present brightness rather than from 256, so the picture does not jump if the
    // fade was not complete.
    tween_start(&g.fade, tween_value_int(&g.fade), 0, FADE_UNITS, TWEEN_LINEAR, 0);
    screen_set_phase(SCENE_PHASE_LEAVE);
}

// The screen the back button returns to. After a replay the game the list was opened from has been
// replaced by the replay, so it goes to the title instead of resuming an empty game.
TARGET back_target()
{
    if (layout().cancel_to_title) return {MODE_TITLE, 0, 0};
    TARGET t = g.ret;
    const bool gone = t.mode == MODE_GAME && g.replayed;
    // A screen that is not registered, the boot mode and the scene list itself are no places to go
    // back to, so the title stands in for them.
    if (!screen_registered(t.mode) || t.mode == MODE_BOOT || t.mode == MODE_SCENE || gone) t = {MODE_TITLE, 0, 0};
    return t;
}

void leave_done()
{
    // Runs once, when the fade-out has finished. A pending replay comes first, then the return to
    // a script that pushed the list, and only then the stored target.
    sound_stop_channel6();
    CMODE_MANAGER* m = modes();
    if (!m) return;
    if (g.replay.index >= 0) {
        // A list pushed by the script is taken off the stack first: the replay replaces the game.
        if (g.called) mode_return_to_game(MODE_SCENE);
        mode_request(m, MODE_GAME, 0);
        return;
    }
    // A list pushed by the script goes back to its game whichever button started the leave, so
    // g.leave.mode is not requested here.
    if (g.called) {
        mode_return_to_game(MODE_SCENE);
        return;
    }
    if (g.leave.mode == MODE_MUSIC) music_set_variant(g.leave.argument);
    if (g.leave.mode == MODE_SCENE) g.next_variant = g.leave.argument == 1 ? 1 : 0;
    // These two screens start a new visit, so the next opening has to remember its opener afresh.
    if (g.leave.mode == MODE_TITLE || g.leave.mode == MODE_EXTRAS) g.ret_remembered = 0;
    mode_request(m, g.leave.mode, g.leave.keep);
}

// ---- input ----

void select_category(int c)
{
    // Also ignores the current category, so choosing it again neither plays a sound nor reloads
    // the page.
    if (c < 0 || c >= g.categories || c == g.category) return;
    sysse_play3();
    g.category = c;
    // The page goes back to 0 before the background is loaded, since background mode 2 picks its
    // picture by page.
    g.page = 0;
    load_page_background();
    start_page_job();
}

void step_category(int d)
{
    // Skips tabs that cannot be used and does not wrap round. With category 2 locked, a step of 1
    // from category 1 lands on 3. d has to be 1 or -1, as 0 would never advance the loop.
    for (int c = g.category + d; c >= 0 && c < g.categories; c += d) {
        if (tab_usable(c)) {
            select_category(c);
            return;
        }
    }
}

void select_page(int p)
{
    // Refusing pages out of range here lets the arrows and page keys pass page - 1 or page + 1
    // without checking the ends.
    if (p < 0 || p >= pages_of(g.category) || p == g.page) return;
    sysse_play3();
    g.page = p;
    if (layout().background_mode == 2) load_page_background();
    start_page_job();
}

void pick_scene(int p)
{
    const int s = scene_of_position(p);
    if (s < 0 || !selectable(s)) return;
    // The request is set before the leave starts: leave_done recognises a replay by its index, and
    // the same index tells the list later that it is being reopened after one.
    scene_set_replay_request(s, scene_at(g.variant, s).entry, MODE_SCENE);
    sysse_play1();
    leave({MODE_GAME, 0, 0});
}

void pick_action(int k)
{
    const int mode = layout().action_target[k];
    if (!screen_registered(mode)) return;
    sysse_play1();
    int keep = 1;
    // ret.keep is 0 in each place that sets ret, so the options screen, or any target when the
    // list came from the extras screen, is requested with 0 and the rest with 1.
    if (mode == MODE_OPTIONS || g.previous == MODE_EXTRAS) keep = g.ret.keep;
    leave({mode, layout().action_argument[k], keep});
}

void go_back()
{
    sysse_play2();
    leave(back_target());
}

// Style 2: a horizontal drag of more than 15 % of the window width moves to the next category (leftwards)
// or the previous one (rightwards), once per drag. 1 when it changed the category this frame.
int drag_step()
{
    if (layout().category_style != 2 || g.categories < 2) return 0;
    if (!game_input_mouse_left_test()) {
        g.drag_active = 0;
        return 0;
    }
    int x = 0, y = 0;
    pointer_get_pos(&x, &y, 1);
    // The first frame with the button down only records the starting point, so a drag needs at
    // least one more frame to act.
    if (!g.drag_active) {
        g.drag_active = 1;
        g.drag_x = x;
        g.drag_changed = 0;
        return 0;
    }
    int ww, wh;
    screen_window_size(&ww, &wh);
    // In a window 1280 wide the threshold is 192, so a dx of -200 moves to the next category. The
    // minimum of 1 keeps a tiny window from making the threshold 0.
    const int dx = x - g.drag_x, threshold = std::max(1, ww * 15 / 100);
    if (g.drag_changed || (dx > -threshold && dx < threshold)) return 0;
    const int before = g.category;
    step_category(dx < 0 ? 1 : -1);
    // Set only if the category really changed. A drag that finds no usable category on one side
    // can still be pulled the other way without letting go.
    g.drag_changed = g.category != before;
    return g.drag_changed;
}

void handle_input(int item)
{
    // The first input that applies ends the step, so a frame carries out at most one action. The
    // order is drag, category keys, decide, cancel, page keys, and last the hover sound.
    if (drag_step()) return;
    const int action = game_input_menu_action();
    if (action == 10 || action == 11) {
        step_category(action == 10 ? -1 : 1);
        return;
    }
    game_input_navigate(item);
    const int decide = game_input_decide_pressed(1);
    if (decide) {
        // The item numbers run in blocks, tabs, pages, thumbnails, actions, back, and each block's
        // start serves as the end of the one before where they adjoin.
        if (item >= SCENE_ITEM_TAB && item < SCENE_ITEM_TAB + SCENE_CATEGORIES) {
            select_category(item - SCENE_ITEM_TAB);
            return;
        }
        if (item >= SCENE_ITEM_PAGE && item < SCENE_ITEM_THUMB) {
            if (layout().page_style == 5) select_page(g.page + (item == SCENE_ITEM_PAGE ? -1 : 1));
            else select_page(item - SCENE_ITEM_PAGE);
            return;
        }
        if (item >= SCENE_ITEM_THUMB && item < SCENE_ITEM_ACTION) {
            pick_scene(item - SCENE_ITEM_THUMB);
            return;
        }
        if (item >= SCENE_ITEM_ACTION && item < SCENE_ITEM_BACK) {
            pick_action(item - SCENE_ITEM_ACTION);
            return;
        }
        if (item == SCENE_ITEM_BACK) {
            go_back();
            return;
        }
    }
    if (game_input_cancel_pressed(1)) {
        go_back();
        return;
    }
    const int dir = game_input_page_key(1);
    if (dir) {
        select_page(g.page + (dir < 0 ? -1 : 1));
        return;
    }
    // g.screen.hovered still holds the item of the last frame here, because read_input stores the
    // new one after this call. That makes the sound play once per item entered.
    if (item >= 0 && item != g.screen.hovered && !g.drag_changed) sysse_play4();
}

void update_help(int item)
{
    if (layout().help_on != 1 || item == g.screen.hovered) return;
    // Action buttons and an empty hover fall through to the row of the category, so category 2
    // shows row 458 + 2 = 460. The back button has one text for returning to a game and another
    // for other screens.
    int row;
    if (item >= SCENE_ITEM_TAB && item < SCENE_ITEM_PAGE) row = 476;
    else if (item >= SCENE_ITEM_PAGE && item < SCENE_ITEM_THUMB) row = 477;
    else if (item >= SCENE_ITEM_THUMB && item < SCENE_ITEM_ACTION) row = 478;
    else if (item == SCENE_ITEM_BACK) row = g.called || g.ret.mode == MODE_GAME ? 475 : 474;
    else row = 458 + std::clamp(g.category, 0, SCENE_CATEGORIES - 1);
    // With no item hovered the id is built from 1000 plus the category, so the category's help has
    // an id of its own for each category.
    help_show_lines(item >= 0 ? item : 1000 + g.category, row, 0);
}

// ---- drawing ----

void draw_look(int slot, int item, int look, int alpha)
{
    // The picture is placed at the hit item's rectangle, so moving an item in the layout moves
    // what is drawn too. An item that does not exist draws nothing.
    const HIT_AREA* e = hit_entry(list(), item);
    if (!e) return;
    const HIT_SOURCE_RECT& r = e->looks[std::clamp(look, 0, 3)];
    screen_draw_part(slot, e->rect_a.x, e->rect_a.y, r.x, r.y, r.w, r.h, alpha);
}

int seen_in(int first, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i) n += unlocked(first + i);
    return n;
}

// Decimal digits from the digit strip (a digit is a tenth of its width); returns the x after them.
int draw_digits(int x, int y, int value)
{
    int32_t w = 0, h = 0;
    // A missing or too narrow strip draws nothing and returns x unchanged. With a strip 200 wide a
    // digit is 20 wide: 37 at x = 100 copies from 60 and 140 and returns 140.
    if (gx_texture_size(SLOT_DIGITS, &w, &h) != 0 || w < 10) return x;
    w /= 10;
    char text[12];
    std::snprintf(text, sizeof text, "%d", std::max(value, 0));
    for (const char* c = text; *c; ++c, x += w) screen_draw_part(SLOT_DIGITS, x, y, (*c - '0') * w, 0, w, h, 0);
    return x;
}

void draw_progress()
{
    const int style = layout().progress;
    if (style < 1 || style > 4) return;
    // Odd styles count the whole list, even ones the current category. Styles 1 and 2 show a
    // percentage, 3 and 4 show seen and total.
    const bool all = style == 1 || style == 3;
    const int first = all ? 0 : g.first[std::clamp(g.category, 0, SCENE_CATEGORIES - 1)];
    // Ranges lie end to end, so the start of the last category plus its count is the total. With
    // no categories both are 0, because categories_of clears them.
    const int count = all ? g.first[std::max(g.categories - 1, 0)] + g.count[std::max(g.categories - 1, 0)]
                          : (g.category < g.categories ? g.count[g.category] : 0);
    const int seen = seen_in(first, count);
    if (style <= 2) {
        // The division rounds down: 2 of 3 seen gives 66, and 100 appears only when everything is
        // seen. An empty range shows 0 instead of dividing by zero.
        ui_draw_number(0, SLOT_DIGITS, -1, SCENE_ITEM_PROGRESS, layout().number_style,
                       count > 0 ? seen * 100 / count : 0, 0, 0);
    } else if (const HIT_AREA* e = hit_entry(list(), SCENE_ITEM_PROGRESS)) {
        // seen / total: the digits, the separator, the digits.
        int x = draw_digits(e->rect_a.x, e->rect_a.y, seen);
        int32_t sw = 0, sh = 0;
        gx_texture_size(SLOT_SEPARATOR, &sw, &sh);
        screen_draw_slot(SLOT_SEPARATOR, x, e->rect_a.y, 0);
        draw_digits(x + sw, e->rect_a.y, count);
    }
    if (count > 0 && seen == count) draw_look(SLOT_COMPLETE, SCENE_ITEM_COMPLETE, 0, 0);
}

// Thumbnails in two halves: the first is the normal look, the other the hovered (or locked) one.
void draw_thumbnail_half(int slot, int x, int y, int half, int alpha)
{
    int32_t w = 0, h = 0;
    if (gx_texture_size(slot, &w, &h) != 0) return;
    // half is 0 or 1. Stacked halves in a picture 360 high put the second at y = 180; side by
    // side, the split is by width.
    if (layout().halves_side_by_side) screen_draw_part(slot, x, y, half * (w / 2), 0, w / 2, h, alpha);
    else screen_draw_part(slot, x, y, 0, half * (h / 2), w, h / 2, alpha);
}

void draw_thumbnails(int hovered)
{
    const int thumb_style = layout().thumb_style;
    for (int p = 0; p < per_page(); ++p) {
        const int s = scene_of_position(p);
        const HIT_AREA* e = hit_entry(list(), SCENE_ITEM_THUMB + p);
        if (s < 0 || !e) continue;
        const SCENE_RECORD_VIEW r = scene_at(g.variant, s);
        const int x = e->rect_a.x, y = e->rect_a.y;
        const bool open = unlocked(s), hot = hovered == SCENE_ITEM_THUMB + p;
        // Drawn first so that the thumbnail lies over it. The scene reopened by
        // scene_set_reopen_scene gets the special frame if that picture was loaded, otherwise the
        // normal one.
        screen_draw_slot(r.id == g.last_opened_id && gx_texture_exists(SLOT_FRAME_LAST) ? SLOT_FRAME_LAST : SLOT_FRAME,
                         sum(x, layout().frame_x), sum(y, layout().frame_y), 0);
        if (open) {
            // From style 2 up, hovering switches to the second half of the picture. Below that,
            // the whole picture is drawn and the hover tween changes its alpha.
            if (thumb_style >= 2) draw_thumbnail_half(SLOT_THUMB + p, x, y, hot ? 1 : 0, 0);
            else screen_draw_slot(SLOT_THUMB + p, x, y, hot ? tween_value_int(&g.hover) : 0);
        } else if (thumb_style == 3) {
            draw_thumbnail_half(SLOT_THUMB + p, x, y, 1, 0);
        }
        const int set = SLOT_STYLE + 3 * r.style;
        // A style's own locked picture is preferred, and the shared one is used when the style has
        // none.
        if (!open) screen_draw_slot(gx_texture_exists(set + 2) ? set + 2 : SLOT_LOCKED, x, y, 0);
        int32_t dw = 0, dh = 0;
        if (gx_texture_size(set + 1, &dw, &dh) == 0 && dw >= 10) {
            // Two digits are drawn, with a leading zero: 7 becomes 07, and anything above 99 shows
            // 99.
            const int w = dw / 10, n = std::clamp(r.number, 0, 99);
            screen_draw_part(set + 1, x, y, (n / 10) * w, 0, w, dh, 0);
            screen_draw_part(set + 1, x + w, y, (n % 10) * w, 0, w, dh, 0);
        }
        screen_draw_slot(set, x, y, 0);
        if (hot) {
            screen_draw_slot(SLOT_SELECTION, x, y, 0);
            if (layout().first_caption != -1) {
                int cx, cy;
                // The caption is placed relative to the centred layout, not to the thumbnail, so
                // every caption on the page appears in the same spot.
                layout_get_centring_offset(&cx, &cy);
                screen_draw_slot(SLOT_CAPTION + p, sum(cx, layout().caption_x), sum(cy, layout().caption_y),
                                 tween_value_int(&g.caption));
            }
        }
    }
}

void draw_screen(int hovered)
{
    int ww, wh;
    screen_window_size(&ww, &wh);
    const int bg =
        layout().background_mode == 1 || layout().background_mode == 2 ? SLOT_PAGE_BACKGROUND : SLOT_BACKGROUND;
    if (gx_texture_exists(bg)) gx_draw_fullscreen(0, bg, G2D_KIND_COPY, ww, wh);
    draw_progress();
    for (int i = 2; i <= 9; ++i) draw_look(SLOT_DECOR, i, 0, 0);
    if (const HIT_AREA* e = hit_entry(list(), SCENE_ITEM_BACK))
        screen_draw_slot(hovered == SCENE_ITEM_BACK ? SLOT_BACK_HI : SLOT_BACK, e->rect_a.x, e->rect_a.y,
                         pointer_fade_alpha(pointer_fade_global(), 0));
    if (layout().category_style == 1 || layout().category_style == 2)
        for (int c = 0; c < g.categories; ++c) {
            const int item = SCENE_ITEM_TAB + c;
            // Looks of a tab in order of priority: 2 current, 3 unusable, 1 hovered, 0 plain.
            const int look = c == g.category ? 2 : !tab_usable(c) ? 3 : hovered == item ? 1 : 0;
            draw_look(SLOT_TABS, item, look, 0);
        }
    const int pages = pages_of(g.category);
    if (layout().page_style == 1) {
        for (int p = 0; p < pages && p < 8; ++p)
            draw_look(SLOT_PAGES, SCENE_ITEM_PAGE + p, p == g.page ? 2 : hovered == SCENE_ITEM_PAGE + p ? 1 : 0, 0);
    } else if (layout().page_style == 5) {
        for (int k = 0; k < 2; ++k)
            if (hit_is_enabled(list(), SCENE_ITEM_PAGE + k))
                draw_look(SLOT_PAGES, SCENE_ITEM_PAGE + k, hovered == SCENE_ITEM_PAGE + k, 0);
    }
    // In the other phases the page's slots are empty or still being filled, so no thumbnails are
    // drawn.
    const int phase = screen_mode_phase();
    if (phase == SCENE_PHASE_INPUT || phase == SCENE_PHASE_LEAVE) draw_thumbnails(hovered);
    // leave() has disabled every item, so the phase test is what keeps the buttons visible during
    // the fade-out.
    for (int k = 0; k < 5; ++k)
        if (hit_is_enabled(list(), SCENE_ITEM_ACTION + k) || phase == SCENE_PHASE_LEAVE)
            if (layout().action_present[k])
                draw_look(SLOT_DECOR, SCENE_ITEM_ACTION + k, hovered == SCENE_ITEM_ACTION + k, 0);
}

void draw()
{
    gx_clear_screen();
    const int phase = screen_mode_phase();
    // In the load phase the pictures are not there yet, so only black and the wait icon are shown.
    if (phase == SCENE_PHASE_LOAD) {
        screen_dim(0);
        wait_icon_draw();
    } else {
        // Outside the input phase no item is passed as hovered, so nothing is highlighted while
        // input is not being taken.
        draw_screen(phase == SCENE_PHASE_INPUT ? g.screen.hovered : -1);
        if (phase == SCENE_PHASE_INPUT) help_draw();
        screen_dim(tween_value_int(&g.fade));
        if (phase == SCENE_PHASE_PAGE) wait_icon_draw();
    }
}

void after_load()
{
    const uint8_t* c = cfg_get_system() ? cfg_get_system()->fade_rgba : nullptr;
    if (c) fx_layer4_set_colour(c[0], c[1], c[2], c[3]);
    // The clamp comes before load_page_background, which picks its picture by category in mode 1.
    // The thumbnails are not loaded here but after the fade-in, by poll_fade_in.
    g.category = std::clamp(g.category, 0, std::max(g.categories - 1, 0));
    load_page_background();
    start_music();
    tween_start(&g.fade, 0, 256, FADE_UNITS, TWEEN_LINEAR, 0);
    screen_set_phase(SCENE_PHASE_FADE_IN);
}

void page_loaded()
{
    const int voices = std::clamp(layout().voice_count, 0, MAX_VOICES);
    // Plays one of the listed voices at random each time a page is ready. The count is held to the
    // room in the list, so the remainder is a valid index.
    if (voices > 0) sysse_play4(layout().voices[rnd_next() % voices]);
    enable_items();
    tween_start(&g.hover, 0, 0, 0, TWEEN_LINEAR, 0);
    tween_start(&g.caption, 0, 0, 0, TWEEN_LINEAR, 0);
    // With no item remembered, whatever lies under the pointer counts as new in the next frame and
    // gets its help and fades, even if it was hovered before the page changed.
    g.screen.hovered = -1;
    screen_set_phase(SCENE_PHASE_INPUT);
}

// The input phase: help and the hover fades follow the item chosen, then the input step; the item is kept.
int read_input(SCREEN*)
{
    const float delta = screen_delta();
    int mx = 0, my = 0;
    pointer_get_pos(&mx, &my, 1);
    const int item = game_input_frame_update(hit_update_hover(list(), mx, my));
    if (screen_idle_after_resume()) {
        game_input_fullscreen_toggle();
        update_help(item);
        if (item != g.screen.hovered && item >= SCENE_ITEM_THUMB && item < SCENE_ITEM_ACTION) {
            // Both fades run to 0 over 12 units and restart only on entering a thumbnail, so the
            // picture and its caption come in together.
            tween_start(&g.hover, -96, 0, 12, TWEEN_LINEAR, 0);
            tween_start(&g.caption, -255, 0, 12, TWEEN_LINEAR, 0);
        }
        handle_input(item);
    }
    game_input_pad_update(item);
    // Stored after update_help and handle_input, which compare the new item with the old one.
    g.screen.hovered = item;
    tween_advance(&g.hover, delta, 0);
    tween_advance(&g.caption, delta, 0);
    // handle_input may have started a page change or a leave. The phase is checked again so that
    // help is not advanced after start_page_job has hidden it.
    if (screen_mode_phase() == SCENE_PHASE_INPUT) help_update(delta);
    return item;
}

int open_from_script(int id)
{
    CMODE_MANAGER* m = modes();
    // A replayed scene that unlocks itself does not open the list over the replay: the replay's end does.
    if (!screen_registered(MODE_SCENE) || !m || g.replay.index >= 0) return 0;
    // The category has to be noted before the mode is called, because enter_screen takes it from
    // there. The result is 2 when the list was opened and 0 when it was not.
    scene_set_reopen_scene(id);
    game_prepare_called_mode(MODE_SCENE);
    return mode_call(m, MODE_SCENE) == 0 ? 2 : 0;
}

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    hit_set_all_entry_state(list(), 0);
    g.drag_active = g.drag_changed = 0;
    // The ranges must be counted before the unlocked marks are made, and both are needed by the
    // choice of category below.
    count_categories(g.variant);
    mark_unlocked_categories();
    tween_start(&g.fade, 0, 0, 0, TWEEN_LINEAR, 0);

    CMODE_MANAGER* m = modes();
    g.called = m && mode_manager_caller(m) != -1;
    g.previous = m ? mode_manager_previous(m) : -1;
    // The request survives from the moment the scene was picked, so a pending one together with an
    // arrival from the game means a replay has just ended. A list pushed by the script is
    // excluded.
    const bool back_from_replay = g.replay.index >= 0 && g.previous == MODE_GAME && !g.called;
    if (!back_from_replay) {
        if (g.previous == MODE_TITLE || g.previous == MODE_EXTRAS) g.ret_remembered = 0;
        if (!g.ret_remembered) {
            g.ret = {g.previous, 0, 0};
            g.ret_remembered = 1;
        }
        // Opened from a running game: the back button resumes it.
        if (g.previous == MODE_GAME) g.replayed = 0;
    }

    const int v2035 = savegame_var_get(GAME_VAR_CATEGORY);
    if (back_from_replay) {
        g.replayed = 1;
        // The opener is put back as the previous screen, in the manager and here, so later tests
        // such as the music comparison do not see the replay's game.
        if (m) mode_manager_set_previous(m, g.ret.mode);
        g.previous = g.ret.mode;
    } else if (g.reopen_category >= 0) {
        // After a replay the category stays as it was. Otherwise a reopened scene comes first,
        // then the game variable if it names a category in use, then the last category, which is
        // dropped for the first unlocked one when the variant changed.
        g.category = g.reopen_category;
        g.reopen_category = -1;
    } else if (v2035 >= 0 && v2035 < g.categories) {
        g.category = v2035;
    } else if (g.variant != g.last_variant || g.category < 0 || g.category >= g.categories) {
        g.category = first_unlocked_category();
    }
    g.category = std::clamp(g.category, 0, std::max(g.categories - 1, 0));
    g.page = 0;

    // Clears the request and its game variable. It has to come after back_from_replay is worked
    // out, which depends on the old request.
    scene_set_replay_request(-1, -1, MODE_SCENE);
}

int loaded()
{
    after_load();
    return 0;
}

int page_done()
{
    page_loaded();
    return 0;
}

int poll_load(SCREEN*, float) { return screen_poll_load(loaded); }
int poll_page(SCREEN*, float) { return screen_poll_load(page_done); }

int poll_fade_in(SCREEN*, float delta)
{
    tween_advance(&g.fade, delta, 0);
    // Loading the page only now keeps the fade smooth of input: the items stay off until
    // page_loaded.
    if (g.fade.flags & TWEEN_FINISHED) start_page_job();
    return SCREEN_FRAME_GO_ON;
}

int poll_leave(SCREEN*, float delta)
{
    tween_advance(&g.fade, delta, 0);
    if (!(g.fade.flags & TWEEN_FINISHED)) return SCREEN_FRAME_GO_ON;
    // leave_done asks for the mode change, and the frame ends there without drawing this screen
    // again.
    leave_done();
    return SCREEN_FRAME_DONE;
}

// Nothing is drawn once the frame's steps have switched the mode.
int advance_still_shown(SCREEN*, float)
{
    return modes() && mode_manager_current(modes()) != MODE_SCENE ? SCREEN_FRAME_DONE : SCREEN_FRAME_GO_ON;
}

void draw_frame(SCREEN*, float, int) { draw(); }

void leave_screen(SCREEN*)
{
    // Kept for the next opening, where it decides whether the old category still applies and which
    // music the previous scene list had.
    g.last_variant = g.variant;
    for (int s = SLOT_BACKGROUND; s <= SLOT_UI_LAST; ++s) gx_free_texture(s);
    for (int s = SLOT_THUMB; s < SLOT_BACKGROUND; ++s) gx_free_texture(s);
    // Has to run before g.leave is cleared, since scene_keeps_bgm(1) looks at the target.
    if (!scene_keeps_bgm(1)) sound_stop_channel(0);
    g.last_opened_id = -1;
    // leave_done returns early for a list pushed by the script, so the variant chosen by an action
    // is recorded here as well.
    if (g.leave.mode == MODE_SCENE && screen_mode_phase() == SCENE_PHASE_LEAVE)
        g.next_variant = g.leave.argument == 1 ? 1 : 0;
    g.leave = {-1, 0, 0};
}

// Each phase runs its step before the devices are read; only the input phase reads them (read_input).
constexpr SCREEN_PHASE PHASES[] = {
    {SCENE_PHASE_LOAD, poll_load, advance_still_shown, 1},
    {SCENE_PHASE_PAGE, poll_page, advance_still_shown, 1},
    {SCENE_PHASE_FADE_IN, poll_fade_in, advance_still_shown, 1},
    {SCENE_PHASE_INPUT, nullptr, advance_still_shown, 0},
    {SCENE_PHASE_LEAVE, poll_leave, advance_still_shown, 1},
};

}  // namespace

void Scene_Init()
{
    // Must come first: layout() looks up the table through g.variant, and both screen_take_layout
    // and the jobs depend on it.
    g.variant = g.next_variant;
    g.screen = SCREEN{.mode = MODE_SCENE,
                      .item_count = SCENE_ITEMS,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = SCENE_PHASE_LOAD,
                      .input_phase = SCENE_PHASE_INPUT,
                      .load = load_job,
                      .enter = enter_screen,
                      .read_input = read_input,
                      .draw = draw_frame,
                      .leave = leave_screen};
    // The layout is the variant's.
    screen_take_layout(&g.screen, &layout());
    screen_enter(&g.screen);
}

void Scene_Main() { screen_frame(&g.screen); }
void Scene_Exit() { screen_leave(&g.screen); }

// Takes effect at the next Scene_Init. Any value other than 1 selects variant 0.
void scene_set_variant(int variant) { g.next_variant = variant == 1 ? 1 : 0; }
int scene_get_variant() { return g.variant; }

int scene_keeps_bgm(int at_leave)
{
    // On leaving, the comparison is with the target of the current leave.
    if (at_leave) return g.leave.mode >= 0 ? keeps_music_with(g.leave.mode, g.leave.argument) : 0;
    // Entering: the screen the list was opened from plays the same music.
    if (layout().music.values[0] == -2) return 1;
    const int32_t mine = music_of_variant(g.variant);
    if (mine < 0 || !sound_is_playing_entry(0, mine)) return 0;
    // last_variant is the argument because the previous screen may have been this list showing the
    // other variant.
    const int32_t other = music_of_mode(g.previous, g.last_variant);
    return g.previous == MODE_OPTIONS || other == mine;
}

void scene_set_replay_request(int index, int entry, int return_mode)
{
    // A negative index clears the whole request, whatever entry and return mode were passed.
    if (index < 0) g.replay = {-1, -1, MODE_SCENE};
    else g.replay = {index, entry, return_mode};
    savegame_var_set(GAME_VAR_REPLAY, g.replay.index);
}

void scene_get_replay_request(SCENE_REPLAY_REQUEST* out)
{
    if (out) *out = g.replay;
}

int scene_is_replay_running(int variant)
{
    // Pass -1 to ask about either variant. g.variant is still the one the scene was picked from,
    // as it changes only in Scene_Init and scene_reset.
    return g.replay.index >= 0 && (variant == -1 || variant == g.variant) ? 1 : 0;
}

void scene_set_reopen_scene(int id)
{
    // Works on next_variant with local ranges, because the list is not open yet and the ranges in
    // g may belong to the other variant. An id that is not found leaves everything unchanged, and
    // of duplicates the first counts.
    int32_t first[SCENE_CATEGORIES], count[SCENE_CATEGORIES];
    const int used = categories_of(g.next_variant, first, count);
    for (int c = 0; c < used; ++c)
        for (int i = first[c]; i < first[c] + count[c]; ++i)
            if (scene_at(g.next_variant, i).id == id) {
                g.reopen_category = c;
                g.reopen_id = id;
                g.last_opened_id = id;
                return;
            }
}

const char* scene_replay_text(int line)
{
    line = line == 1 ? 1 : 0;
    if (g.replay.index >= 0) {
        const SCENE_CONFIG* c = table(g.variant);
        const int ranges = std::clamp(c->title_range_count, 0, MAX_RANGES);
        for (int r = 0; r < ranges; ++r) {
            const int lo = c->title_ranges[r].low, hi = c->title_ranges[r].high;
            // Both ends belong to the range and the first match wins: with ranges 0-9 and 10-19,
            // index 10 takes the second title.
            if (g.replay.index < lo || g.replay.index > hi) continue;
            screen_copy_text(g.replay_title, sizeof g.replay_title, c->titles[r][line], TITLE_BYTES);
            // The result points into one shared buffer, so the next call overwrites it; copy it to
            // keep both lines.
            return g.replay_title;
        }
    }
    // Without a replay or a matching range the text comes from row 479 or 480, and it is empty
    // when there is no system configuration.
    return cfg_get_system() ? cfg_text(479 + line, 0) : "";
}

void scene_show_replay_text(int id, int line) { help_show(id, scene_replay_text(line), line); }

int scene_current_category() { return g.category; }
int scene_current_page() { return g.page; }
int scene_category_count() { return g.categories; }
int scene_page_count() { return pages_of(g.category); }

// Also drops the remembered opener, the pending replay and the chosen variant, so the next opening
// starts with variant 0.
void scene_reset() { g = SCENE_STATE{}; }

int scene_open_from_script(int id) { return open_from_script(id); }
