// Picture gallery: the table reader, the unlocks, and the screen of thumbnail pages in groups with its
// loading jobs, page and group changes, jumps, music and drawing. The viewer is gallery_viewer.cpp.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/gallery.h"
#include "Classes/mode/gallery_internal.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "engine/base/mode_manager.h"
#include "engine/base/random.h"
#include "engine/base/sound_manager.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/view_fit.h"
#include "platform/clock.h"

namespace {

constexpr int GAME_FLAG_NO_AUTO_UNLOCK = 2005;

// Sequence 0: fade in, fade out, and the short pair around a movie.
constexpr TWEEN_KEY FADE_KEYS[4] = {{0, 256, 15, 0}, {256, 0, 15, 0}, {0, 256, 8, 0}, {256, 0, 8, 0}};
constexpr TWEEN_KEY THUMB_FADE_KEYS[1] = {{-255, 0, 15, 0}};
// One round holds 300 for 5 units, falls to 100 over 15 and climbs back over 15. draw_thumbs
// treats 100 as the plain picture.
constexpr TWEEN_KEY PULSE_KEYS[3] = {{300, 300, 5, 0}, {300, 100, 15, 0}, {100, 300, 15, 0}};

CG_STATE g;
CG_LINKS g_links;

CHIT_AREA_LIST* list() { return hit_list_global(); }
CMODE_MANAGER* modes() { return screen_links()->modes; }

// The lower bound keeps the divisions below from dividing by zero, and the upper one keeps a page
// within its 20 thumbnail slots and hit items.
int per_page() { return std::clamp(cg_table()->per_page, 1, CG_MAX_PER_PAGE); }
int per_row() { return std::clamp(cg_table()->per_row, 1, CG_MAX_PER_PAGE); }
int page_style() { return cg_table()->page_style; }
bool scroll_style() { return page_style() == 3 || page_style() == 4; }
bool group_drag() { return cg_table()->group_style == 2 && cg_group_count() > 1; }

// Rounds up so that a part-filled last row counts: 10 entries at 4 per row make 3 rows. With 2
// rows on the screen the last scroll row is then 1.
int rows_of_group() { return (cg_group_size(g.group) + per_row() - 1) / per_row(); }
int max_scroll_row() { return std::max(0, rows_of_group() - g.rows_per_screen); }

// Entries that the page shows from `offset` into the group.
int page_offset() { return scroll_style() ? g.scroll_row * per_row() : g.page * per_page(); }

// Gives the slot in the set now shown. start_thumbs fills the other set in the scroll styles, so a
// slot must not be remembered across a load.
int thumb_slot(int i)
{
    return (scroll_style() && g.thumb_set ? CG_SLOT_THUMB + CG_MAX_PER_PAGE : CG_SLOT_THUMB) + i;
}

int background_entry()
{
    // A table value of -1 means entry 52; the variants list may then replace it according to the
    // window and design sizes.
    int entry = cg_table()->background;
    if (entry == -1) entry = 52;
    int ww, wh, dw, dh;
    screen_window_size(&ww, &wh);
    layout_get_design_size(&dw, &dh);
    return reslist_choose(cg_table()->background_variants, 8, ww, wh, dw, dh, entry);
}

int screen_job(void*)
{
    screen_load_picture(ARCHIVE_KIND_UI, CG_SLOT_BACKGROUND, background_entry());
    // Entries 53 to 62 go to slots 651 to 660 in order, so the slot enum must keep the order of
    // the pictures: entry 57 is the tabs at slot 655.
    for (int i = 0; i < 10; ++i) screen_load_picture(ARCHIVE_KIND_UI, CG_SLOT_LOCKED + i, 53 + i);
    const CG_CONFIG* c = cg_table();
    const int optional[4][2] = {{c->page_digits, CG_SLOT_PAGE_DIGITS}, {c->variation_digits, CG_SLOT_VAR_DIGITS},
                                {c->frame_picture, CG_SLOT_THUMB_FRAME}, {c->hover_frame_picture, CG_SLOT_HOVER_FRAME}};
    for (const auto& o : optional)
        if (o[0] != -1) screen_load_picture(ARCHIVE_KIND_UI, o[1], o[0]);
    return 0;
}

// May run on the worker, and takes its range from g.job_*; these must stay unchanged until the
// result is polled. Thumbnails lie in entry order: with first_thumbnail 200 and job_first 24, the
// fourth picture is 227.
int thumb_job(void*)
{
    for (int i = 0; i < g.job_count; ++i)
        screen_load_picture(ARCHIVE_KIND_UI, g.job_slot + i, cg_table()->first_thumbnail + g.job_first + i);
    return 0;
}

// The group or page background of background modes 1 and 2, on the main thread.
void load_group_background()
{
    const int mode = cg_table()->background_mode;
    if (mode != 1 && mode != 2) return;
    int entry = cg_table()->first_background;
    if (mode == 1) {
        entry += g.group;
    } else {
        // Mode 2 has one picture per page, counted through the earlier groups. With 12 per page
        // and a first group of 30 entries, group 1 page 0 is the fourth picture (3 pages before
        // it).
        for (int i = 0; i < g.group; ++i) entry += std::max(1, (cg_group_size(i) + per_page() - 1) / per_page());
        entry += g.page;
    }
    // Emptied first, so that without a new picture cg_draw_page falls back to the common
    // background rather than showing the previous group's.
    gx_free_texture(CG_SLOT_PAGE_BACK);
    screen_load_picture(ARCHIVE_KIND_UI, CG_SLOT_PAGE_BACK, entry);
}

// Loads the thumbnails of the current page or scroll row; the caller must have set group, page and
// scroll_row already. A nonzero fade brings the new page in with a voice and a fade, zero with the
// scroll slide only.
void start_thumbs(int fade)
{
    const int size = cg_group_size(g.group);
    const int offset = std::clamp(page_offset(), 0, size);
    g.job_first = cg_group_start(g.group) + offset;
    // The last page takes what is left: a group of 30 at 12 per page has offset 24 on page 2 and
    // loads 6. An empty group loads none.
    g.job_count = std::clamp(size - offset, 0, per_page());
    // The scroll styles load into the hidden set, so the old rows stay visible until thumbs_done
    // switches sets. Other styles reuse the first set.
    g.job_slot = scroll_style() && !g.thumb_set ? CG_SLOT_THUMB + CG_MAX_PER_PAGE : CG_SLOT_THUMB;
    g.job_fade = fade;
    // Frees all 20 slots, not just job_count, or a short page would keep pictures of the longer
    // one before it.
    for (int i = 0; i < CG_MAX_PER_PAGE; ++i) gx_free_texture(g.job_slot + i);
    // Nothing can be chosen while the job runs; cg_update_page_buttons turns the items on again
    // when it is done.
    hit_set_all_enabled(list(), 0);
    wait_icon_start(1000);
    screen_set_phase(CG_PHASE_THUMBS);
    cg_start_job(thumb_job);
}

// Plays one random voice of the first 8 at most; a list entry of -1 is a silent choice.
void play_voice()
{
    const int n = std::clamp(cg_table()->voice_count, 0, 8);
    if (n <= 0) return;
    const int entry = cg_table()->voices[rnd_next() % n];
    if (entry != -1) sysse_play4(entry);
}

void thumbs_done()
{
    if (scroll_style()) {
        g.thumb_set = g.job_slot == CG_SLOT_THUMB ? 0 : 1;
        tween_start(&g.slide, 0, 100, 10, TWEEN_SINE_OUT, 0);
    }
    // Changed only now, so that drawing during the load still pairs the old thumbnails with their
    // own entries. The buttons are updated after this because they read both values.
    g.page_first = g.job_first;
    g.page_thumbs = g.job_count;
    cg_update_page_buttons();
    if (g.job_fade) {
        play_voice();
        tween_seq_start(&g.seq[1], THUMB_FADE_KEYS, 1, TWEEN_SEQ_HOLD);
    }
    tween_seq_start(&g.seq[2], PULSE_KEYS, 3, TWEEN_SEQ_LOOP);
    screen_set_phase(CG_PHASE_INPUT);
}

// ---- music ----

// One entry of a music list {count, up to four entries}, chosen once per run; none when the first is -1.
int music_of_list(const CFG_PICK_LIST* list) { return list->values[0] == -1 ? -1 : cfg_pick_list(list, 4); }

// Tells whether the music should play on into the given mode; param picks the scene table. It is
// false when nothing plays on channel 0 or the gallery has no music of its own, and leave then
// fades the channel out.
bool music_kept_by(int mode, int param)
{
    const int entry = cg_music_entry();
    if (entry == -1 || !sound_is_playing_entry(0, -1)) return false;
    switch (mode) {
    case MODE_OPTIONS: return true;
    case MODE_TITLE: return cfg_get_title()->music.values[0] == entry;
    case MODE_SCENE: {
        // The list keeps whatever plays with -2; else it plays one of its list.
        const SCENE_CONFIG* scene = cfg_get_scene(param);
        return scene->music.values[0] == -2 || music_of_list(&scene->music) == entry;
    }
    case MODE_EXTRAS: return cfg_get_extras()->music == entry;
    default: return false;
    }
}

void play_music(int previous)
{
    const int entry = cg_music_entry();
    if (entry == -1) return;
    // Coming from a screen that plays the same music, or back from the options: it plays on.
    if (previous == MODE_OPTIONS && sound_is_playing_entry(0, -1)) return;
    if (sound_is_playing_entry(0, entry)) return;
    // Both loop points stay -1 when the lookup leaves them untouched.
    int32_t from = -1, to = -1;
    sound_music_loop_get(entry, &from, &to);
    if (sound_play_entry(0, "music.dat", entry, 1, 100, 0, 0) == 0) sound_start(0, 1, from, to, SOUND_REASON_NONE);
}

// Channel 0 falls from 100 to 0 over the given units. The stop mark is set before the fade begins,
// so the channel ends with it.
void fade_music(int units)
{
    if (CSOUND_MANAGER* m = sound_get_manager()) {
        snd_channel_set_stop_after_fade(m, 0, 1);
        snd_channel_start_fade(m, 0, 100, 0, units);
    }
}

// ---- loaded, leave ----

void loaded()
{
    screen_fade_colour_from_config();
    // Reads g.group and g.page, which enter_screen has already brought into range.
    load_group_background();
    hit_set_all_enabled(list(), 0);
    play_music(modes() ? mode_manager_previous(modes()) : -1);
    tween_seq_start(&g.seq[0], &FADE_KEYS[0], 1, TWEEN_SEQ_STOP);
    screen_set_phase(CG_PHASE_FADE_IN);
}

// After a movie the thumbnails are still in their slots, so the page goes straight to input; on a
// normal entry they are loaded now.
void fade_in_done()
{
    if (g.back_from_movie) {
        g.back_from_movie = 0;
        cg_update_page_buttons();
        tween_seq_start(&g.seq[2], PULSE_KEYS, 3, TWEEN_SEQ_LOOP);
        screen_set_phase(CG_PHASE_INPUT);
        return;
    }
    start_thumbs(1);
}

// Starts the fade-out; target, param and keep, or movie_pending, must be set before the call. A
// movie uses the 8-unit pair for picture and music, a change of screen the 15-unit one.
void leave()
{
    hit_set_all_enabled(list(), 0);
    if (g.movie_pending) fade_music(8);
    else if (!music_kept_by(g.target, g.param)) fade_music(15);
    cg_layer_reset();
    tween_seq_start(&g.seq[0], &FADE_KEYS[g.movie_pending ? 3 : 1], 1, TWEEN_SEQ_STOP);
    screen_set_phase(CG_PHASE_LEAVE);
}

// A pending movie stays in this mode and starts playing. Otherwise the layout variant is handed
// over before the mode is requested, so that the next screen opens with it.
void leave_done()
{
    sound_stop_channel(6);
    if (g.movie_pending) {
        cg_movie_start();
        return;
    }
    if (g.target == MODE_MUSIC && g_links.music_set_variant) g_links.music_set_variant(g.param);
    if (g.target == MODE_SCENE) scene_set_variant(g.param);
    if (modes()) mode_request(modes(), g.target, g.keep);
}

// Without back_to_title the target is still the caller that enter_screen stored, and keep is still
// 0.
void back()
{
    if (cg_table()->back_to_title == 1) {
        g.target = MODE_TITLE;
        g.param = 0;
    }
    // A caller that is no screen (a damaged start) goes back to the title, or to the game.
    if (!screen_registered(g.target)) g.target = screen_registered(MODE_TITLE) ? MODE_TITLE : MODE_GAME;
    sysse_play2();
    leave();
}

void jump(int i)
{
    sysse_play1();
    g.target = cg_table()->jump_target[i];
    g.param = cg_table()->jump_parameter[i];
    // For the options, keep stays at the 0 set by enter_screen. For other targets it is 0 when the
    // gallery was entered from the extras and 1 otherwise.
    if (g.target != MODE_OPTIONS) g.keep = g.caller == MODE_EXTRAS ? 0 : 1;
    leave();
}

// ---- page and group changes ----

void select_group(int group)
{
    // Groups out of range are ignored silently, so callers may pass the current group plus or
    // minus one without a check.
    if (group < 0 || group >= cg_group_count() || group == g.group) return;
    sysse_play3();
    g.group = group;
    // Page and row go back to 0 before the background is loaded, since mode 2 picks its picture by
    // the page.
    g.page = 0;
    g.scroll_row = 0;
    load_group_background();
    start_thumbs(1);
}

void change_page(int page)
{
    if (page < 0 || page >= cg_page_count() || page == g.page) return;
    sysse_play3();
    g.page = page;
    // Only mode 2 has a picture per page; the one of mode 1 stays right for the whole group.
    if (cg_table()->background_mode == 2) load_group_background();
    start_thumbs(1);
}

// The row is limited first, so a step past either end lands on the end or does nothing. Nothing
// fades in here: slide_dir tells slide_offset from which side the rows come.
void scroll_to(int row)
{
    row = std::clamp(row, 0, max_scroll_row());
    if (row == g.scroll_row) return;
    g.slide_dir = row > g.scroll_row ? 1 : -1;
    g.scroll_row = row;
    start_thumbs(0);
}

void page_control(int i)
{
    const int style = page_style();
    if (style == 1) {
        change_page(i);
        return;
    }
    if (scroll_style()) {
        sysse_play3();
        // Screen up, row up, row down, screen down. With 3 rows per screen, button 0 at row 4 goes
        // to row 1, and at row 2 it is limited to 0.
        const int steps[4] = {-g.rows_per_screen, -1, 1, g.rows_per_screen};
        if (i >= 0 && i < 4) scroll_to(g.scroll_row + steps[i]);
        return;
    }
    const int last = cg_page_count() - 1;
    if (style == 5) change_page(i == 0 ? g.page - 1 : g.page + 1);
    if (style == 6) {
        // First, previous, next, last; change_page ignores a step past either end or to the page
        // already shown.
        const int pages[4] = {0, g.page - 1, g.page + 1, last};
        if (i >= 0 && i < 4) change_page(pages[i]);
    }
}

// Page keys: turn the group (group drag), scroll a row (scroll styles) or turn the page.
void page_key(int dir)
{
    if (scroll_style()) {
        scroll_to(g.scroll_row + dir);
        return;
    }
    if (group_drag()) {
        select_group(g.group + dir);
        return;
    }
    change_page(g.page + dir);
}

// Group drag: 1 while it takes the input.
int drag_input(int item)
{
    // Only a group drag binds this input; with other group styles or a single group the page input
    // goes on as usual.
    if (!group_drag()) return 0;
    int x = 0, y = 0;
    pointer_get_pos(&x, &y, 1);
    const int r = drag_track(0, item, x, y, 1);
    if (r == 0) return 0;
    // Until the release (4) the offset only shifts the thumbnails on screen; the group changes at
    // the release.
    if (r != 4) {
        drag_get_offsets(0, &g.drag_x, &g.drag_y, 0);
        return 1;
    }
    // The offset is read before it is cleared; clearing puts the thumbnails back in place whether
    // or not the group changes.
    const int ox = g.drag.offset_x;
    g.drag.offset_x = g.drag.offset_y = 0;
    g.drag_x = g.drag_y = 0;
    int ww, wh;
    screen_window_size(&ww, &wh);
    int left = 1 << 30, right = -(1 << 30);
    for (int i = 0; i < g.page_thumbs; ++i) {
        HIT_RECT rc;
        hit_get_rect(list(), CG_ITEM_THUMB + i, &rc);
        left = std::min(left, rc.x);
        right = std::max(right, rc.x + rc.w);
    }
    // At least 1, so that an offset of 0 never counts as a swipe when the configured width is 0.
    const int threshold = std::max<int>(1, g.drag.width);
    int dir = 0;
    // Either the whole page was pulled far enough over an edge, or the drag passed the threshold.
    // With the leftmost thumbnail at 100 and an offset of -200, -100 is below -88 and the next
    // group opens.
    if (g.page_thumbs > 0 && left + ox < -88) dir = 1;
    else if (g.page_thumbs > 0 && right + ox > ww + 88) dir = -1;
    else if (ox <= -threshold) dir = 1;
    else if (ox >= threshold) dir = -1;
    else dir = game_input_page_key(1);
    if (dir) select_group(g.group + dir);
    return 1;
}

// The first input that applies ends the round: drag, row and group actions, decide, cancel, page
// keys, and last the sound of a newly hovered item. Reordering them would let one press act twice
// or not at all.
void page_input(int item)
{
    if (drag_input(item)) return;
    const int action = game_input_menu_action();
    if (scroll_style() && (action == 0 || action == 1)) {
        scroll_to(g.scroll_row + (action == 0 ? -1 : 1));
        return;
    }
    if (action == 10 || action == 11) {
        select_group(g.group + (action == 10 ? -1 : 1));
        return;
    }
    game_input_navigate(item);
    if (game_input_decide_pressed(1) && item >= 0) {
        if (item >= CG_ITEM_TAB && item < CG_ITEM_TAB + CG_MAX_GROUPS) {
            select_group(item - CG_ITEM_TAB);
        } else if (item >= CG_ITEM_PAGE && item < CG_ITEM_PAGE + 8) {
            page_control(item - CG_ITEM_PAGE);
        } else if (item >= CG_ITEM_THUMB && item < CG_ITEM_THUMB + CG_MAX_PER_PAGE) {
            const int i = item - CG_ITEM_THUMB;
            // A locked thumbnail, or a place past the end of a short page, does nothing and makes
            // no sound.
            if (i >= g.page_thumbs || !g.opened[i]) return;
            const int entry = g.page_first + i;
            if (cg_is_movie(entry)) {
                // Must be set before leave, which picks the short fade by it, and leave_done,
                // which then starts the movie instead of changing the mode.
                g.movie_pending = 1;
                g.movie_entry = entry;
                sysse_play1();
                leave();
            } else {
                // The viewer opens on the first opened variation: a picture still closed is never shown.
                int v = 0;
                while (v < cg_variation_count(entry) - 1 && !cg_picture_open(entry, v)) ++v;
                sysse_play1();
                cg_viewer_open(i, v);
            }
        } else if (item >= CG_ITEM_JUMP && item < CG_ITEM_JUMP + 5) {
            jump(item - CG_ITEM_JUMP);
        } else if (item == CG_ITEM_BACK) {
            back();
        }
        return;
    }
    if (game_input_cancel_pressed(1)) {
        back();
        return;
    }
    const int dir = game_input_page_key(1);
    if (dir) {
        page_key(dir);
        return;
    }
    // g.screen.hovered still holds last frame's item here, so the sound comes once per change and
    // not every frame.
    if (item >= 0 && item != g.screen.hovered) sysse_play4();
}

void update_help(int item)
{
    if (!cg_table()->help_on || item == g.screen.hovered) return;
    // Row 415 serves the items without a range of their own below, such as the jump buttons; -1
    // hides the help, as for the page controls of the scroll styles.
    int row = 415;
    if (item < 0) {
        help_hide();
        return;
    }
    if (item >= CG_ITEM_TAB && item < CG_ITEM_TAB + CG_MAX_GROUPS) row = 412;
    else if (item >= CG_ITEM_PAGE && item < CG_ITEM_THUMB) row = scroll_style() ? -1 : 413;
    else if (item >= CG_ITEM_THUMB && item < CG_ITEM_THUMB + CG_MAX_PER_PAGE) row = 414;
    else if (item == CG_ITEM_BACK) row = 411;
    if (row < 0) help_hide();
    else help_show_lines(item, row, 0);
}

// ---- drawing ----

void draw_button(int slot, int item, int hovered)
{
    CHIT_AREA_LIST* l = list();
    // Look 2 is the disabled picture and wins over hovering, 1 is hovered and 0 normal.
    const int look = !hit_is_enabled(l, item) ? 2 : hovered == item ? 1 : 0;
    screen_draw_item_look(slot, item, look, 0);
}

void draw_tabs(int hovered)
{
    const int n = cg_group_count();
    if (n <= 1) return;
    for (int i = 0; i < n; ++i) {
        int look = 0;
        // In style 1 the current tab has look 2 and a hovered one look 1; in the other styles tabs
        // do not react to the pointer and the current one has look 1.
        if (cg_table()->group_style == 1) look = hovered == CG_ITEM_TAB + i ? 1 : i == g.group ? 2 : 0;
        else look = i == g.group ? 1 : 0;
        screen_draw_item_look(CG_SLOT_TABS, CG_ITEM_TAB + i, look, 0);
    }
}

void draw_page_controls(int hovered)
{
    const int style = page_style();
    if (style == 1) {
        for (int i = 0; i < std::min(cg_page_count(), 8); ++i) {
            const int item = CG_ITEM_PAGE + i;
            screen_draw_item_look(CG_SLOT_PAGE_CONTROLS, item, i == g.page ? 2 : hovered == item ? 1 : 0, 0);
        }
        return;
    }
    // With last at -1 the loop draws nothing for a style without controls. Style 4 uses items 1
    // and 2, the same row steps as in style 3, so page_control needs no case for it.
    int first = 0, last = -1;
    if (style == 3 || style == 6) first = 0, last = 3;
    if (style == 4) first = 1, last = 2;
    if (style == 5) first = 0, last = 1;
    if (scroll_style() && cg_group_size(g.group) <= per_page() && !cg_table()->scroll_controls) return;
    for (int i = first; i <= last; ++i) draw_button(CG_SLOT_PAGE_CONTROLS, CG_ITEM_PAGE + i, hovered);
}

// The height of a row is the distance from thumbnail 0 to the first of the next row, or the
// thumbnail's own height when both lie level. At slide 25 with rows of 120, scrolling down draws
// the rows 75 * 120 / 100 = 90 pixels lower, shrinking to 0.
int slide_offset()
{
    if (!scroll_style() || (g.slide.flags & TWEEN_FINISHED)) return 0;
    HIT_RECT a, b;
    hit_get_rect(list(), CG_ITEM_THUMB, &a);
    hit_get_rect(list(), CG_ITEM_THUMB + per_row(), &b);
    const int row_h = b.y != a.y ? b.y - a.y : a.h;
    return (100 - tween_value_int(&g.slide)) * row_h * g.slide_dir / 100;
}

void draw_thumbs(int hovered)
{
    // The thumbnails' fade-in runs from -255 (hidden) to 0 (opaque): the value is the alpha itself.
    const int alpha = std::clamp(tween_holder_value(&g.seq[1].holder), -255, 0);
    const int pulse = tween_holder_value(&g.seq[2].holder);
    const int dy = slide_offset();
    for (int i = 0; i < g.page_thumbs; ++i) {
        const HIT_AREA* e = hit_entry(list(), CG_ITEM_THUMB + i);
        if (!e) continue;
        // A group drag shifts the page sideways and the scroll slide moves it up or down; the hit
        // rectangles themselves stay put.
        const int x = e->rect_a.x + g.drag_x, y = e->rect_a.y + dy;
        screen_draw_slot(CG_SLOT_THUMB_FRAME, x + cg_table()->frame_x, y + cg_table()->frame_y, alpha);
        const int entry = g.page_first + i;
        if (!g.opened[i]) {
            screen_draw_slot(CG_SLOT_LOCKED, x, y, alpha);
        } else if (hovered == CG_ITEM_THUMB + i && pulse != 100) {
            // The hovered picture is drawn with the pulse as its colour level; at exactly 100 the
            // plain branch below draws it instead.
            int32_t w = 0, h = 0;
            if (gx_texture_size(thumb_slot(i), &w, &h) == 0)
                gx_draw_sprite(0, thumb_slot(i), x, y, 0, 0, w, h, G2D_KIND_GAMMA_BLEND | G2D_CLIP_FLAG, pulse, pulse,
                               pulse, 0, 0.0f, G2D_P_NONE);
            screen_draw_slot(CG_SLOT_HOVER_FRAME, x + cg_table()->hover_frame_x, y + cg_table()->hover_frame_y, alpha);
        } else {
            screen_draw_slot(thumb_slot(i), x, y, alpha);
            if (hovered == CG_ITEM_THUMB + i)
                screen_draw_slot(CG_SLOT_HOVER_FRAME, x + cg_table()->hover_frame_x, y + cg_table()->hover_frame_y,
                                 alpha);
        }
        if (cg_table()->thumb_numbers) {
            // Counted from the flags each time, unlike g.opened, which is worked out only when the
            // page buttons are updated.
            int opened = 0;
            const int n = cg_variation_count(entry);
            for (int v = 0; v < n; ++v) opened += cg_picture_open(entry, v);
            ui_draw_number_at(0, CG_SLOT_COUNTS, -1, x + cg_table()->opened_x, y + cg_table()->opened_y, 0, opened);
            ui_draw_number_at(0, CG_SLOT_COUNTS, -1, x + cg_table()->total_x, y + cg_table()->total_y, 0, n);
        }
    }
}

// 0 covers the screen fully and 256 leaves it clear, so nothing is drawn from 256 on.
void draw_layer(int level)
{
    if (level < 256) fx_layer4_draw(GX_SLOT_SCREEN, std::max(level, 0));
}

}  // namespace

// ---- shared with the viewer ----

CG_STATE& cg_state() { return g; }
CG_LINKS* cg_links() { return &g_links; }

CG_CONFIG* cg_table() { return cfg_get_cg(); }

void cg_start_job(int (*job)(void*))
{
    CWORKER_THREAD* w = screen_links()->worker0;
    // The job gets no argument: whatever it needs must be in the shared state before this call. If
    // the job runs below instead, the main thread waits for it.
    if (w && thread_start_job(w, job, nullptr) == 0) {
        g.job_running = 1;
        return;
    }
    // No worker, or it is still busy: the job runs here and its result goes to the next poll.
    g.job_result = job(nullptr);
    g.job_result_pending = 1;
}

// Gives 2 while a job runs and also when none was started, so a phase that polls must have started
// one. Any other value is the job's result and is handed out once.
int cg_poll_job()
{
    if (g.job_result_pending) {
        g.job_result_pending = 0;
        return g.job_result;
    }
    CWORKER_THREAD* w = screen_links()->worker0;
    if (!g.job_running || !w) return 2;
    const int r = thread_poll_job(w);
    if (r != 2) g.job_running = 0;
    return r;
}

// job_running is set only when a worker took the job, so the loop ends when that job does. A
// result waiting from the main thread is dropped as well.
void cg_wait_job()
{
    while (g.job_running && cg_poll_job() == 2) clock_sleep_ms(1);
    g.job_result_pending = 0;
}

// Turns all items off and then on those that lead somewhere. It needs page_first and page_thumbs
// of the shown page, so call it after they change.
void cg_update_page_buttons()
{
    CHIT_AREA_LIST* l = list();
    hit_set_all_enabled(l, 0);
    hit_set_enabled(l, CG_ITEM_BACK, 1);
    const int groups = cg_group_count();
    if (cg_table()->group_style == 1 && groups > 1)
        for (int i = 0; i < groups; ++i)
            if (i != g.group) hit_set_enabled(l, CG_ITEM_TAB + i, 1);
    const int pages = cg_page_count(), last = pages - 1;
    // The scroll buttons work only when the group has more entries than fit on one screen.
    const bool more = cg_group_size(g.group) > per_page();
    auto on = [&](int i) { hit_set_enabled(l, CG_ITEM_PAGE + i, 1); };
    switch (page_style()) {
    case 1:
        for (int i = 0; i < std::min(pages, 8); ++i)
            if (i != g.page) on(i);
        break;
    case 3:
        if (more) on(0), on(1), on(2), on(3);
        break;
    case 4:
        if (more) on(1), on(2);
        break;
    case 5:
        if (g.page > 0) on(0);
        if (g.page < last) on(1);
        break;
    case 6:
        // First and previous need an earlier page, next and last a later one: on page 0 of 3 only
        // items 2 and 3 are on.
        if (g.page > 0) on(0), on(1);
        if (g.page < last) on(2), on(3);
        break;
    default: break;
    }
    for (int i = 0; i < CG_MAX_PER_PAGE; ++i) {
        // Kept for drawing and input; places past the end of a short page read as closed and
        // disabled.
        g.opened[i] = i < g.page_thumbs && cg_entry_open(g.page_first + i);
        hit_set_enabled(l, CG_ITEM_THUMB + i, g.opened[i]);
    }
    // Jump buttons lead only to screens the program has.
    for (int i = 0; i < 5; ++i)
        if (cg_table()->jump_present[i] && screen_registered(cg_table()->jump_target[i]))
            hit_set_enabled(l, CG_ITEM_JUMP + i, 1);
}

void cg_draw_page(int hovered)
{
    int ww, wh;
    screen_window_size(&ww, &wh);
    const int back =
        cg_table()->background_mode && gx_texture_exists(CG_SLOT_PAGE_BACK) ? CG_SLOT_PAGE_BACK : CG_SLOT_BACKGROUND;
    if (gx_texture_exists(back)) gx_draw_fullscreen(0, back, G2D_KIND_COPY, ww, wh);
    if (cg_table()->page_digits != -1) {
        ui_draw_number(0, CG_SLOT_PAGE_DIGITS, -1, CG_ITEM_PAGE_NUMBER, 0, g.page + 1, 0, 0);
        ui_draw_number(0, CG_SLOT_PAGE_DIGITS, -1, CG_ITEM_PAGE_COUNT, 0, cg_page_count(), 0, 0);
    }
    if (cg_table()->completion == 1 || cg_table()->completion == 2) {
        int total = 0, opened = 0;
        cg_count_unlocked(cg_table()->completion, &total, &opened);
        // Whole percent, rounded down: 7 of 9 gives 77, and 100 appears only when every one is
        // open. A total of 0 gives 0 instead of a division by zero.
        const int percent = total > 0 ? std::clamp(opened * 100 / total, 0, 100) : 0;
        ui_draw_number(0, CG_SLOT_COMPLETION, CG_SLOT_SUFFIX, 0, cg_table()->completion_align, percent, 0, 0);
    }
    for (int i = 0; i < 16; ++i) {
        const HIT_AREA* e = hit_entry(list(), CG_ITEM_DECORATION + i);
        // The item's first user word names the group whose pages show the decoration; -1 shows it
        // in every group.
        if (e && (e->user_word[0] == g.group || e->user_word[0] == -1))
            screen_draw_item_look(CG_SLOT_DECORATIONS, CG_ITEM_DECORATION + i, 0, 0);
    }
    if (const HIT_AREA* e = hit_entry(list(), CG_ITEM_BACK))
        screen_draw_slot(hovered == CG_ITEM_BACK ? CG_SLOT_BACK_HOVER : CG_SLOT_BACK, e->rect_a.x, e->rect_a.y,
                         pointer_fade_alpha(pointer_fade_global(), 0));
    draw_tabs(hovered);
    draw_page_controls(hovered);
    draw_thumbs(hovered);
    for (int i = 0; i < 5; ++i)
        if (cg_table()->jump_present[i]) draw_button(CG_SLOT_BUTTONS, CG_ITEM_JUMP + i, hovered);
}

void cg_start_music() { play_music(-1); }

// back_from_movie makes fade_in_done skip the thumbnail load, and movie_pending must be cleared or
// the next leave would start the movie again.
void cg_fade_in_after_movie()
{
    g.back_from_movie = 1;
    g.movie_pending = 0;
    play_music(-1);
    tween_seq_start(&g.seq[0], &FADE_KEYS[2], 1, TWEEN_SEQ_STOP);
    screen_set_phase(CG_PHASE_FADE_IN);
}

void cg_layer_reset()
{
    screen_fade_colour_from_config();
    g.fill_set = 0;
}

// ---- data ----

int cg_entry_count() { return std::clamp(cg_table()->entry_count, 0, CG_MAX_ENTRIES); }

// An entry out of range has no variations, which also makes the picture, flag and open checks
// built on this count read as none.
int cg_variation_count(int entry)
{
    if (entry < 0 || entry >= cg_entry_count()) return 0;
    return std::min<int>(cg_table()->variation_count[entry], CG_MAX_VARIATIONS);
}

int cg_picture_number(int entry, int variation)
{
    if (variation < 0 || variation >= cg_variation_count(entry)) return -1;
    const int16_t p = cg_table()->pictures[entry][variation];
    return p < 0 ? -1 : p;
}

namespace {
// Number of the first picture of an entry: the variation counts of the earlier entries.
int first_picture(int entry)
{
    // Flags go by place in the table and not by picture number: with counts 3, 5 and 2, entry 2
    // starts at 8. Adding a variation to an early entry moves the flags of all later ones, and
    // flags already saved would open other pictures.
    int n = 0;
    for (int e = 0; e < entry; ++e) n += cg_variation_count(e);
    return n;
}

// Numbers 0 to 2047 map to flags 2048 to 4095; anything else has no flag.
int flag_of(int number) { return number >= 0 && number < CG_MAX_PICTURES ? CG_FLAG_BASE + number : -1; }
}  // namespace

// An empty cell has no flag but still uses up its number, so the variations after it do not move.
// If an entry starts at 8, its variation 1 has flag 2048 + 9 = 2057.
int cg_picture_flag(int entry, int variation)
{
    if (cg_picture_number(entry, variation) < 0) return -1;
    return flag_of(first_picture(entry) + variation);
}

int cg_picture_open(int entry, int variation)
{
    const int f = cg_picture_flag(entry, variation);
    return f >= 0 && syssave_flag_get(f) ? 1 : 0;
}

int cg_entry_open(int entry)
{
    const int n = cg_variation_count(entry);
    // The sum over the earlier entries is made once here, where cg_picture_open would repeat it
    // for each variation.
    const int first = first_picture(entry);
    for (int v = 0; v < n; ++v) {
        const int f = flag_of(first + v);
        if (f >= 0 && cg_picture_number(entry, v) >= 0 && syssave_flag_get(f)) return 1;
    }
    return 0;
}

int cg_is_movie(int entry)
{
    if (entry < 0 || entry >= cg_entry_count()) return 0;
    return cg_table()->movies[entry][0] != 0;
}

// Each size is cut to the entries left by the groups before it, so the groups never reach past the
// table: with 50 entries, sizes 30 and 30 become 30 and 20.
int cg_group_size(int group)
{
    if (group < 0 || group >= CG_MAX_GROUPS) return 0;
    int start = 0;
    for (int i = 0;; ++i) {
        const int size = std::clamp(cg_table()->group_size[i], 0, cg_entry_count() - start);
        if (i == group) return size;
        start += size;
    }
}

int cg_group_start(int group)
{
    int start = 0;
    for (int i = 0; i < group && i < CG_MAX_GROUPS; ++i) start += cg_group_size(i);
    return start;
}

// Counting stops at the first empty group, so a filled group behind an empty one is not counted.
int cg_group_count()
{
    int n = 0;
    while (n < CG_MAX_GROUPS && cg_group_size(n) > 0) ++n;
    return n;
}

// The scroll styles have one page, which makes change_page do nothing there. Otherwise it rounds
// up: 25 entries at 12 per page make 3 pages, and an empty group still has 1.
int cg_page_count()
{
    if (scroll_style()) return 1;
    return std::max(1, (cg_group_size(g.group) + per_page() - 1) / per_page());
}

void cg_unlock_by_picture(int16_t picture)
{
    if (!cg_table()->present || picture < 0) return;
    const int n = cg_entry_count();
    for (int e = 0; e < n; ++e) {
        const int count = cg_variation_count(e);
        for (int v = 0; v < count; ++v) {
            if (cg_picture_number(e, v) != picture) continue;
            const int f = cg_picture_flag(e, v);
            if (f >= 0 && !syssave_flag_get(f)) syssave_flag_set(f, 1);
            // The search ends at the first match even if its flag was set already, so a second
            // place with the same picture stays as it is.
            return;
        }
    }
}

void cg_unlock_by_name(const char* name)
{
    if (!cg_table()->present || !name || !name[0]) return;
    const int n = cg_entry_count();
    for (int e = 0; e < n; ++e) {
        char movie[65];
        // A name may fill all 64 bytes without a terminator, so it is copied and ended here before
        // the comparison.
        std::memcpy(movie, cg_table()->movies[e], 64);
        movie[64] = 0;
        if (std::strcmp(movie, name) != 0) continue;
        const int f = cg_picture_flag(e, 0);
        if (f >= 0 && !syssave_flag_get(f)) syssave_flag_set(f, 1);
        return;
    }
}

int cg_auto_unlock_enabled() { return cg_table()->auto_unlock != 0 && !savegame_flag_get(GAME_FLAG_NO_AUTO_UNLOCK); }

void cg_picture_shown(int image)
{
    // The range is tested before the narrowing: 65541 would otherwise turn into picture 5 and open
    // it.
    if (image >= 0 && image <= INT16_MAX && cg_auto_unlock_enabled()) cg_unlock_by_picture(int16_t(image));
}

void cg_count_unlocked(int type, int* total, int* opened)
{
    int first = 0, count = 0;
    if (type == 2) {
        const CG_CONFIG* c = cg_table();
        // For a group the numbers come from the table's own group_pictures, not from the variation
        // counts. With 40 and 25, group 1 covers numbers 40 to 64, flags 2088 to 2112. Both output
        // pointers may be null.
        for (int i = 0; i < g.group && i < CG_MAX_GROUPS; ++i) first += std::max(0, c->group_pictures[i]);
        count = std::max(0, c->group_pictures[std::clamp(g.group, 0, CG_MAX_GROUPS - 1)]);
    } else {
        const int n = cg_entry_count();
        for (int e = 0; e < n; ++e) count += cg_variation_count(e);
    }
    int set = 0;
    for (int i = 0; i < count; ++i) {
        const int f = flag_of(first + i);
        if (f >= 0 && syssave_flag_get(f)) ++set;
    }
    if (total) *total = count;
    if (opened) *opened = set;
}

int cg_music_entry() { return music_of_list(&cg_table()->music); }

// ---- state ----

int cg_current_group() { return g.group; }
int cg_current_page() { return g.page; }
int cg_scroll_row() { return g.scroll_row; }
int cg_page_first_entry() { return g.page_first; }
int cg_page_thumb_count() { return g.page_thumbs; }
int cg_thumb_opened(int i) { return i >= 0 && i < CG_MAX_PER_PAGE ? g.opened[i] : 0; }
int cg_viewer_entry() { return g.view_entry; }
int cg_viewer_variation() { return g.variation; }
int cg_viewer_slot() { return CG_SLOT_VIEW + g.shown; }
int cg_controls_shown() { return g.controls_shown; }
int cg_animation_record() { return g.anim_record; }
int cg_animation_frame() { return g.anim_frame_shown; }
int cg_movie_pending() { return g.movie_pending; }

// With caller_set at 0 the next enter_screen takes the mode it was entered from as the new caller.
void cg_reset_run()
{
    g.caller_set = 0;
    g.caller = -1;
    g.group = 0;
}

// ---- mode callbacks ----

namespace {

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    if (cg_table()->group_style == 2) drag_area_init(&g.drag);
    g.drag.offset_x = g.drag.offset_y = 0;
    g.drag_x = g.drag_y = 0;
    g.scroll_row = 0;
    // Rounds up, so a screen of 10 thumbnails at 4 per row counts as 3 rows.
    g.rows_per_screen = (per_page() + per_row() - 1) / per_row();
    if (scroll_style()) cg_table()->rows_per_screen = g.rows_per_screen;
    for (TWEEN_SEQUENCE& s : g.seq) tween_seq_construct(&s);
    // A finished slide gives offset 0, so the first page appears in place without sliding.
    tween_finish(&g.slide);
    g.thumb_set = 0;
    g.page_first = g.page_thumbs = 0;
    for (int32_t& o : g.opened) o = 0;
    g.anim_record = -1;
    g.anim_job = g.anim_frame = g.anim_frame_shown = g.anim_held = 0;
    g.movie_pending = 0;
    g.back_from_movie = 0;
    g.job_result_pending = 0;
    g.job_running = 0;
    g.hover_thumb = -1;
    // The caller is stored on the first visit only. Coming back from a screen reached by a jump
    // button therefore does not change where the back button leads.
    if (!g.caller_set) {
        g.caller_set = 1;
        g.caller = modes() ? mode_manager_previous(modes()) : -1;
    }
    // The default for back(); a jump overwrites it.
    g.target = g.caller;
    g.param = 0;
    g.keep = 0;
    // The group is kept from the last visit, but must still exist in the table.
    if (g.group < 0 || g.group >= cg_group_count()) g.group = 0;
    g.page = 0;
    g.view_entry = -1;
    g.variation = g.step_back = 0;
    g.controls_shown = 0;
    g.shown = 0;
    g.fill_set = 0;
}

// 2 means still loading, 0 loaded; any other result ends the program with code 1.
int poll_load(SCREEN*, float)
{
    const int r = cg_poll_job();
    if (r == 2) {
        wait_icon_update();
    } else if (r != 0) {
        screen_quit(1);
        return SCREEN_FRAME_DONE;
    } else {
        loaded();
    }
    return SCREEN_FRAME_GO_ON;
}

int poll_thumbs(SCREEN*, float)
{
    // Any result but 2 ends the wait.
    if (cg_poll_job() == 2) wait_icon_update();
    else thumbs_done();
    return SCREEN_FRAME_GO_ON;
}

int poll_picture(SCREEN*, float)
{
    const int r = cg_poll_job();
    if (r == 2) wait_icon_update();
    else cg_viewer_picture_done(r);
    return r == 1 ? SCREEN_FRAME_DONE : SCREEN_FRAME_GO_ON;
}

int poll_fade_in(SCREEN*, float delta)
{
    tween_seq_advance(&g.seq[0], delta);
    if (!tween_seq_playing(&g.seq[0])) fade_in_done();
    return SCREEN_FRAME_GO_ON;
}

int poll_view_open(SCREEN*, float delta)
{
    tween_seq_advance(&g.seq[3], delta);
    if (!tween_seq_playing(&g.seq[3])) cg_viewer_opened();
    return SCREEN_FRAME_GO_ON;
}

// The page's thumbnails stayed loaded behind the viewer, so only the buttons and the pulse are
// started again.
int poll_view_close(SCREEN*, float delta)
{
    tween_seq_advance(&g.seq[3], delta);
    if (!tween_seq_playing(&g.seq[3])) {
        cg_update_page_buttons();
        tween_seq_start(&g.seq[2], PULSE_KEYS, 3, TWEEN_SEQ_LOOP);
        screen_set_phase(CG_PHASE_INPUT);
    }
    return SCREEN_FRAME_GO_ON;
}

int poll_leave(SCREEN*, float delta)
{
    tween_seq_advance(&g.seq[0], delta);
    if (!tween_seq_playing(&g.seq[0])) {
        leave_done();
        // When a movie starts instead, no mode is requested and the frame goes on in the phase now
        // set.
        if (modes() && mode_manager_requested(modes()) != -1) return SCREEN_FRAME_DONE;
    }
    return SCREEN_FRAME_GO_ON;
}

// Every phase reads the devices; the page and the viewer take input in their own phases, a movie entry
// while it plays. The item chosen is kept.
int read_input(SCREEN*)
{
    int mx = 0, my = 0;
    pointer_get_pos(&mx, &my, 1);
    const int item = game_input_frame_update(hit_update_hover(list(), mx, my));
    const int ready = screen_idle_after_resume();
    if (ready) game_input_fullscreen_toggle();
    // Read once, before any input is handled: a click that opens the viewer is then not passed on
    // to the viewer in the same frame.
    const int phase = screen_mode_phase();
    if (ready && phase == CG_PHASE_INPUT) {
        update_help(item);
        page_input(item);
        if (item >= CG_ITEM_THUMB && item < CG_ITEM_THUMB + CG_MAX_PER_PAGE && item != g.hover_thumb)
            tween_seq_start(&g.seq[2], PULSE_KEYS, 3, TWEEN_SEQ_LOOP);
        g.hover_thumb = item >= CG_ITEM_THUMB && item < CG_ITEM_THUMB + CG_MAX_PER_PAGE ? item : -1;
    } else if (ready && phase == CG_PHASE_VIEW) {
        update_help(item);
        cg_viewer_input(item);
    } else if (phase == CG_PHASE_MOVIE) {
        // Called even when input is not allowed yet, so the movie is still followed; the flag only
        // tells whether it may take input.
        cg_movie_update(ready);
    }
    game_input_pad_update(item);
    return item;
}

void update(SCREEN*, float delta)
{
    const int phase = screen_mode_phase();
    if (phase == CG_PHASE_INPUT || phase == CG_PHASE_VIEW) help_update(delta);
    // The thumbnail fade, the pulse and the slide run on in every phase, while sequences 0 and 3
    // move only in the poll steps that wait for them.
    tween_seq_advance(&g.seq[1], delta);
    tween_seq_advance(&g.seq[2], delta);
    tween_advance(&g.slide, delta, 0);
    if (phase == CG_PHASE_VIEW) cg_viewer_animate();
}

void draw_frame(SCREEN* s, float, int phase)
{
    gx_clear_screen();
    const int fade = tween_holder_value(&g.seq[0].holder);
    switch (phase) {
    case CG_PHASE_LOAD:
        // Level 0 covers the screen, so only the wait icon is seen until the first fade-in.
        draw_layer(0);
        wait_icon_draw();
        break;
    case CG_PHASE_THUMBS:
        cg_draw_page(-1);
        help_draw();
        wait_icon_draw();
        break;
    case CG_PHASE_PICTURE:
        cg_draw_page(-1);
        // When the viewer opens on variation 0 nothing is loaded to show yet, so the page alone
        // stays visible; a change of variation keeps the viewer's picture on screen.
        if (g.variation != 0 || g.step_back) cg_viewer_draw(-1);
        wait_icon_draw();
        break;
    case CG_PHASE_FADE_IN:
    case CG_PHASE_LEAVE:
        cg_draw_page(-1);
        draw_layer(fade);
        break;
    case CG_PHASE_INPUT:
        cg_draw_page(s->hovered);
        help_draw();
        break;
    case CG_PHASE_VIEW_OPEN:
    case CG_PHASE_VIEW:
    case CG_PHASE_VIEW_CLOSE:
        // The page lies behind the viewer only while it fades in or out.
        if (phase != CG_PHASE_VIEW) cg_draw_page(-1);
        cg_viewer_draw(phase == CG_PHASE_VIEW ? s->hovered : -1);
        if (phase == CG_PHASE_VIEW) help_draw();
        if (g.anim_job) wait_icon_draw();
        break;
    default: break;
    }
}

void leave_screen(SCREEN*)
{
    // A job still running (the program closes meanwhile) finishes before its pictures are freed.
    cg_wait_job();
    // Both waits must come before the loop that frees slots 600 to 660, since a running job could
    // still be loading into them.
    cg_anim_stop();
    if (g.movie_pending) game_movie_stop();
    g.movie_pending = 0;
    for (int s = CG_SLOT_VIEW; s <= CG_SLOT_LAST; ++s) gx_free_texture(s);
    cg_layer_reset();
    drag_slot_reset(0);
    const int next = modes() ? mode_manager_requested(modes()) : -1;
    // With no mode requested, next is -1, which keeps no music, so the channel is stopped.
    if (!music_kept_by(next, g.param)) sound_stop_channel(0);
}

// The loading and fading phases step before the devices are read; the page, the viewer and a playing movie
// take their input in read_input.
constexpr SCREEN_PHASE PHASES[] = {
    {CG_PHASE_LOAD, poll_load, nullptr, 0},
    {CG_PHASE_THUMBS, poll_thumbs, nullptr, 0},
    {CG_PHASE_PICTURE, poll_picture, nullptr, 0},
    {CG_PHASE_FADE_IN, poll_fade_in, nullptr, 0},
    {CG_PHASE_INPUT, nullptr, nullptr, 0},
    {CG_PHASE_VIEW_OPEN, poll_view_open, nullptr, 0},
    {CG_PHASE_VIEW, nullptr, nullptr, 0},
    {CG_PHASE_VIEW_CLOSE, poll_view_close, nullptr, 0},
    {CG_PHASE_MOVIE, nullptr, nullptr, 0},
    {CG_PHASE_LEAVE, poll_leave, nullptr, 0},
};

}  // namespace

void CG_Init()
{
    CG_CONFIG* c = cg_table();
    // The picture item (the last) keeps its table place: the others are placed here once, so that the
    // skeleton finds the items placed.
    screen_install_items(c->items, c->align, CG_ITEMS - 1, &c->items_placed);
    g.screen = SCREEN{.mode = MODE_GALLERY,
                      .item_count = CG_ITEMS,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = CG_PHASE_LOAD,
                      .input_phase = CG_PHASE_INPUT,
                      .enter = enter_screen,
                      .read_input = read_input,
                      .update = update,
                      .draw = draw_frame,
                      .leave = leave_screen};
    screen_take_layout(&g.screen, c);
    screen_enter(&g.screen);
    // enter_screen clears the job marks, so the job may start only after screen_enter; its result
    // would be lost otherwise.
    cg_start_job(screen_job);
}

void CG_Main() { screen_frame(&g.screen); }
void CG_Exit() { screen_leave(&g.screen); }
