// Chapter select: pages of chapter and link entries, page pictures that slide in, per-page music.
#include "Classes/mode/chapter_screen.h"

#include <cstring>
#include <iterator>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/state_record.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/shared_background.h"
#include "engine/base/mode_manager.h"
#include "engine/base/sound_manager.h"
#include "engine/base/tween.h"

namespace {

// Runs the chapter menu as phases of the common screen frame. The shared pictures load first, then
// a second job loads the page's two pictures, and input starts after that. A page change goes back
// to the page phase and skips the fade-in. The jobs and the frame share g: the page job writes
// just the pending field of each picture, and page_loaded() makes the result visible. A choice or
// backing out stores its result in a game variable before the fade-out starts.
constexpr int STYLE_BUTTONS = 1, STYLE_KEYS = 2, STYLE_PREV_NEXT = 5;
constexpr int KIND_CHAPTER = 1, KIND_LINK = 6;
constexpr int SLOT_PICTURE_A = 600, SLOT_PICTURE_B = 602, SLOT_BACKGROUND = 604, SLOT_PAGE_BUTTONS = 605,
              SLOT_ENTRIES = 606, SLOT_BACK = 607, SLOT_BACK_HOVER = 608;
constexpr int PHASE_LOAD = 0, PHASE_PAGE = 1, PHASE_FADE_IN = 2, PHASE_INPUT = 3, PHASE_FADE_OUT = 4, PHASE_DIALOG = 5;
// Stands in previous_page until the first page change of an opening. Page numbers start at 0, so
// it can't be mistaken for one.
constexpr int NO_PREVIOUS = -999;
// Serves twice: the level where the locked entries' tween ends, and the fixed level of a previous
// or next button that is disabled.
constexpr int LOCKED_LEVEL = -128;

// The fade starts at 0, the level draw_frame() uses while loading, so the picture doesn't jump
// when the fade takes over.
constexpr TWEEN_KEY FADE_IN[] = {{0, 256, 20, 0}};
constexpr TWEEN_KEY FADE_OUT[] = {{256, 0, 20, 0}};
// Percent of the way to the centre; draw_page_picture() turns it into pixels.
constexpr TWEEN_KEY SLIDE[] = {{0, 100, 20, TWEEN_SINE_OUT}};
// The second key ends at 0, where the first begins, so the loop repeats without a jump.
constexpr TWEEN_KEY HOVER[] = {{0, -96, 30, TWEEN_SMOOTH}, {-96, 0, 30, TWEEN_SMOOTH}};
constexpr TWEEN_KEY LOCKED[] = {{-255, LOCKED_LEVEL, 20, 0}};

// A page picture with its two slots: the one shown and the one the next page loads into.
struct PAGE_PICTURE {
    int32_t shown;    // picture number, -1 none
    int32_t slot;     // 0 or 1: which of the two slots holds it
    int32_t pending;  // the page job's result: -2 unchanged, -1 none, else the loaded picture
};

struct CHAPTER_STATE {
    SCREEN screen;
    // page_change is 1 from change_page() until page_loaded() has run. chosen keeps the entry a
    // confirmation dialog is asking about.
    int32_t page, previous_page, page_count, page_change, chosen;
    PAGE_PICTURE picture[2];
    int32_t load_page;  // the page the page job loads for (read by the worker)
    TWEEN_SEQUENCE fade, slide[2], hover, locked;
    // The phase to go back to when the dialog closes.
    int32_t dialog_return;
    int32_t last_page;  // the page shown last time, for the next opening in this run
};
CHAPTER_STATE g;

CHAPTER_CONFIG* table() { return cfg_get_chapter(); }
CHIT_AREA_LIST* list() { return hit_list_global(); }
CMODE_MANAGER* modes() { return screen_links()->modes; }
int hovered() { return g.screen.hovered; }
int style() { return table()->page_style; }

// An index outside the table gives a zeroed entry. Its kind is 0, which on_page() rejects, so
// callers need no range check of their own.
CHAPTER_ENTRY entry(int i)
{
    CHAPTER_ENTRY e{};
    if (i >= 0 && i < CHAPTER_ENTRIES) e = table()->entries[i];
    return e;
}

// A page outside the table reads as -1, the same value that means no picture or no music.
int page_value(const int32_t (&values)[CHAPTER_PAGES], int page)
{
    return page >= 0 && page < CHAPTER_PAGES ? values[page] : -1;
}
int page_picture(int which, int page)
{
    return page_value(which == 0 ? table()->page_picture_a : table()->page_picture_b, page);
}
int page_music(int page) { return page_value(table()->page_music, page); }

// An entry's page: -1 every page; a page outside the table puts it on none (-2).
int entry_page(const CHAPTER_ENTRY& e) { return e.page == -1 || (e.page >= 0 && e.page < CHAPTER_PAGES) ? e.page : -2; }
// Kind 0 is an empty row. The -2 from entry_page() matches no page, since pages count from 0.
bool on_page(const CHAPTER_ENTRY& e, int page) { return e.kind != 0 && (entry_page(e) == -1 || entry_page(e) == page); }
bool unlocked(int i) { return savegame_flag_get(CHAPTER_FLAG_FIRST + i) != 0; }
// Links need no unlocking. An entry of another non-zero kind is still drawn by draw_entries(), but
// can't be chosen.
bool selectable(int i, int page)
{
    const CHAPTER_ENTRY e = entry(i);
    if (!on_page(e, page)) return false;
    return e.kind == KIND_LINK || (e.kind == KIND_CHAPTER && unlocked(i));
}

// The count is the highest page used plus one, so gaps count too: entries on pages 0 and 3 give 4
// pages. Entries on every page add 0 and misplaced ones -1, so a table with just those still gets
// one page.
int count_pages()
{
    int last = 0;
    for (int i = 0; i < CHAPTER_ENTRIES; ++i) {
        const CHAPTER_ENTRY e = entry(i);
        if (e.kind != 0 && entry_page(e) + 1 > last) last = entry_page(e) + 1;
    }
    return last < 1 ? 1 : last;
}

void start_page_job()
{
    // The job works from this copy, so it has to be set before the job starts.
    g.load_page = g.page;
    // Nothing can be clicked while the page loads; chapter_update_buttons() enables the new page's
    // items afterwards.
    hit_set_all_enabled(list(), 0);
    wait_icon_start(1000);
    screen_set_phase(PHASE_PAGE);
    if (screen_start_job(chapter_load_page_job) != 0) screen_quit(1);
}

// The page job's pictures become the shown ones; the slots they replace are freed.
void take_page_pictures()
{
    // Example for picture A: slot 0 shows picture 5 and pending is 7. Texture 600 is freed, slot
    // becomes 1 and shown becomes 7, which the job has put in 601.
    for (int k = 0; k < 2; ++k) {
        PAGE_PICTURE& p = g.picture[k];
        const int base = k == 0 ? SLOT_PICTURE_A : SLOT_PICTURE_B;
        if (p.pending == -2) continue;
        // The old picture is freed here and not in the job, because it stays on screen until the
        // new page is ready.
        gx_free_texture(base + p.slot);
        if (p.pending == -1) {
            p.shown = -1;
        } else {
            p.slot = 1 - p.slot;
            p.shown = p.pending;
        }
        // Marks the result as taken, so a second call would change nothing.
        p.pending = -2;
    }
}

void start_page_music()
{
    const int music = page_music(g.page);
    // A page without music of its own lets the current music run on, and music that is already
    // playing isn't started again from the beginning.
    if (music == -1 || sound_is_playing_entry(0, music)) return;
    int32_t from = -1, to = -1;
    sound_music_loop_get(music, &from, &to);
    if (sound_play_entry(0, "music.dat", music, 1, 100, 0, 0) == 0) sound_start(0, 1, from, to, SOUND_REASON_NONE);
}

void start_slides()
{
    // Both slides restart on each page, so a picture that two pages share slides in again although
    // it wasn't reloaded.
    for (TWEEN_SEQUENCE& s : g.slide) tween_seq_start(&s, SLIDE, 1, TWEEN_SEQ_HOLD);
    tween_seq_start(&g.locked, LOCKED, 1, TWEEN_SEQ_HOLD);
}

// The pictures are swapped before the slides start, so the new ones slide in and not those of the
// page being left.
int page_loaded()
{
    take_page_pictures();
    chapter_update_buttons();
    start_page_music();
    start_slides();
    // True just for the first page of an opening. Later pages go straight to input, and the hover
    // tween starts here because advance_fade_in() won't run for them.
    if (g.previous_page == NO_PREVIOUS && !g.page_change) {
        tween_seq_start(&g.fade, FADE_IN, 1, TWEEN_SEQ_STOP);
        screen_set_phase(PHASE_FADE_IN);
    } else {
        tween_seq_start(&g.hover, HOVER, 2, TWEEN_SEQ_LOOP);
        screen_set_phase(PHASE_INPUT);
    }
    g.page_change = 0;
    return 0;
}

// A page out of range or the current page is ignored without a sound, so callers can pass page - 1
// or page + 1 unchecked.
void change_page(int page)
{
    if (page < 0 || page >= g.page_count || page == g.page) return;
    sysse_play3();
    // Saved before page is overwritten: draw_entries() shows the old page's entries from it during
    // the load.
    g.previous_page = g.page;
    g.page = page;
    g.page_change = 1;
    start_page_job();
}

void leave()
{
    // Music that isn't the page's own is left playing, here and in leave_screen().
    if (page_music(g.page) != -1) {
        if (CSOUND_MANAGER* m = sound_get_manager()) {
            snd_channel_set_stop_after_fade(m, 0, 1);
            snd_channel_start_fade(m, 0, 100, 0, 15);
        }
    }
    hit_set_all_enabled(list(), 0);
    tween_seq_start(&g.fade, FADE_OUT, 1, TWEEN_SEQ_STOP);
    screen_set_phase(PHASE_FADE_OUT);
}

// The result 0 tells the script that nothing was chosen; chapter_start() writes the entry index
// plus one, so entry 0 gives 1.
void back_out()
{
    sysse_play2();
    savegame_var_set(CHAPTER_VAR_RESULT, 0);
    leave();
}

// A link opens and the menu stays. A chapter with confirmation -1 starts at once; other values ask
// first, and poll_dialog() handles the answer.
void choose(int i)
{
    const CHAPTER_ENTRY e = entry(i);
    if (e.kind == KIND_LINK) {
        screen_open_link(e.argument);
        return;
    }
    const int sound = table()->choice_sound;
    if (e.confirmation == -1) {
        if (sound != -1) sysse_play4(sound);
        chapter_start(i);
        return;
    }
    // Confirmation 0 uses text row 589, confirmation 3 row 592. The row is checked before the
    // phase changes, so a bad value leaves the menu as it was.
    const int row = e.confirmation + 589;
    if (e.confirmation < 0 || row >= CFG_TEXT_ROWS) return;  // no such row: nothing to ask
    g.chosen = i;
    // Read before the switch below; afterwards it would be the dialog phase itself.
    g.dialog_return = screen_mode_phase();
    screen_set_phase(PHASE_DIALOG);
    const char* t0 = cfg_text(row, 0);
    const char* t1 = cfg_text(row, 1);
    const char* t2 = cfg_text(row, 2);
    if (e.confirmation == 2) dlg_open(t0, t1, t2, nullptr, 1, -1, 2, 0);  // a notice: nothing starts
    else dlg_open(t0, t1, t2, nullptr, 0, sound == -1 ? -2 : sound, 0, 0);
}

// Entry rows follow from the item number: item 16 (entry 0) shows row 557 and item 47 (entry 31)
// row 588, just below the confirmation rows. With no item under the pointer the general row 522 is
// shown.
void help(int item)
{
    if (table()->help_on != 1) return;
    if (item >= 0 && item < CHAPTER_ITEM_ENTRY) help_show_lines(item, 523, 0);
    else if (item == CHAPTER_ITEM_BACK) help_show_lines(item, 524, 0);
    else if (item >= CHAPTER_ITEM_ENTRY && item < CHAPTER_ITEM_BACK) help_show_lines(item, 541 + item, 0);
    else help_show_lines(-2, 522, 0);
    gx_reset_viewport();
}

void draw_page_picture(int which)
{
    const PAGE_PICTURE& p = g.picture[which];
    if (p.shown == -1) return;
    const int slot = (which == 0 ? SLOT_PICTURE_A : SLOT_PICTURE_B) + p.slot;
    int32_t w = 0, h = 0;
    // The page job doesn't check whether its load worked, so the texture is tested before its size
    // is used.
    if (!gx_texture_exists(slot) || gx_texture_size(slot, &w, &h) != 0) return;
    int ww, wh;
    screen_window_size(&ww, &wh);
    const int s = tween_value_int(&g.slide[which].tween);
    // With w = 800 and s = 25 the shift is 75 * 800 / 100 = 600 pixels: picture A is 600 right of
    // the centre and B 600 left. At 100 both are centred.
    const int shift = (100 - s) * w / 100;
    const int x = (ww - w) / 2 + (which == 0 ? shift : -shift);
    screen_draw_slot(slot, x, (wh - h) / 2, 0);
}

// Look 2 marks the current page and 1 the hovered button. Previous and next also take the locked
// level during a page load or the fade-out, when all items are disabled.
void draw_page_buttons(int hovered)
{
    if (style() == STYLE_BUTTONS) {
        for (int i = 0; i < g.page_count && i < CHAPTER_PAGES; ++i)
            screen_draw_item_look(SLOT_PAGE_BUTTONS, i, i == g.page ? 2 : hovered == i ? 1 : 0, 0);
    } else if (style() == STYLE_PREV_NEXT) {
        for (int i = 0; i < 2; ++i)
            screen_draw_item_look(SLOT_PAGE_BUTTONS, i, hovered == i ? 1 : 0, hit_is_enabled(list(), i) ? 0 : LOCKED_LEVEL);
    }
}

void draw_entries(int hovered)
{
    // While the next page loads the entries of the page being left stay.
    const int page = screen_mode_phase() == PHASE_PAGE && g.previous_page >= 0 ? g.previous_page : g.page;
    const int hover_alpha = tween_value_int(&g.hover.tween);
    for (int i = 0; i < CHAPTER_ENTRIES; ++i) {
        const CHAPTER_ENTRY e = entry(i);
        if (!on_page(e, page)) continue;
        const int item = CHAPTER_ITEM_ENTRY + i;
        if (e.kind == KIND_CHAPTER && !unlocked(i)) {
            // Locked style 0 hides a locked chapter completely; other styles show it at the level
            // of the locked tween.
            if (e.locked_style != 0) screen_draw_item_look(SLOT_ENTRIES, item, 0, tween_value_int(&g.locked.tween));
            continue;
        }
        const bool hot = hovered == item;
        // Just a hovered entry with hover_fade pulses between 0 and -96; the others are drawn at
        // 0.
        screen_draw_item_look(SLOT_ENTRIES, item, hot ? 1 : 0, hot && e.hover_fade ? hover_alpha : 0);
    }
}

}  // namespace

int chapter_load_job(void*)
{
    const CHAPTER_CONFIG* c = table();
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACKGROUND, shared_background_entry(c->background_variants, -1, 112));
    const int entries = c->entry_picture;
    // The order must match the consecutive slots 605 to 608: page buttons, entries, back, back
    // hovered. The configuration can replace the second picture.
    const int pictures[4] = {113, entries == -1 ? 114 : entries, 115, 116};
    for (int i = 0; i < 4; ++i) screen_load_picture(ARCHIVE_KIND_UI, SLOT_PAGE_BUTTONS + i, pictures[i]);
    return 0;
}

// Loads into the slot that isn't shown, so the frame can keep drawing the old picture meanwhile.
// The new one appears when take_page_pictures() switches slots.
int chapter_load_page_job(void*)
{
    for (int k = 0; k < 2; ++k) {
        PAGE_PICTURE& p = g.picture[k];
        const int want = page_picture(k, g.load_page);
        // Tested first, so a page without a picture after another one without also counts as
        // unchanged.
        if (want == p.shown) {
            p.pending = -2;  // the same picture stays on screen
        } else if (want == -1) {
            p.pending = -1;
        } else {
            const int base = k == 0 ? SLOT_PICTURE_A : SLOT_PICTURE_B;
            // The spare slot: if B shows slot 1 (texture 603), the new picture goes to 602 + 1 - 1
            // = 602.
            gx_free_texture(base + 1 - p.slot);
            screen_load_picture(ARCHIVE_KIND_UI, base + 1 - p.slot, want);
            p.pending = want;
        }
    }
    return 0;
}

void chapter_start(int i)
{
    g.chosen = i;
    savegame_var_set(CHAPTER_VAR_RESULT, i + 1);
    leave();
}

void chapter_update_buttons()
{
    CHIT_AREA_LIST* l = list();
    // Everything starts disabled, so items 0 to 15 stay off when the page style has no buttons for
    // them.
    hit_set_all_enabled(l, 0);
    if (style() == STYLE_BUTTONS) {
        for (int i = 0; i < g.page_count && i < CHAPTER_PAGES; ++i) hit_set_enabled(l, i, i != g.page);
    } else if (style() == STYLE_PREV_NEXT) {
        // On page 0 of 3 previous is off and next is on; on page 2 it is the other way round.
        hit_set_enabled(l, 0, g.page > 0);
        hit_set_enabled(l, 1, g.page < g.page_count - 1);
    }
    for (int i = 0; i < CHAPTER_ENTRIES; ++i) hit_set_enabled(l, CHAPTER_ITEM_ENTRY + i, selectable(i, g.page));
    hit_set_enabled(l, CHAPTER_ITEM_BACK, table()->back_button == 1);
}

// Each handled action returns at once, so one press does one thing. Page keys come first, then a
// click on an item, then backing out; the hover sound is left for frames where nothing else
// happened.
void chapter_handle_input(int item)
{
    const int s = style();
    // With another page style neither keys nor buttons change the page.
    const bool pages_by_keys = s == STYLE_BUTTONS || s == STYLE_KEYS || s == STYLE_PREV_NEXT;
    if (item < 0 && game_input_device_mode() == DEVICE_MODE_PAD) game_input_select_first(list());
    game_input_navigate(item);
    const int action = game_input_menu_action();
    if (pages_by_keys && (action == 10 || action == 11)) {
        change_page(g.page + (action == 10 ? -1 : 1));
        return;
    }
    if (pages_by_keys) {
        const int dir = game_input_page_key(1);
        if (dir) {
            change_page(g.page + dir);
            return;
        }
    }
    // A press counts just over an enabled item, so locked entries and the current page's button do
    // nothing.
    const int decide = game_input_decide_pressed(1) && item >= 0 && hit_is_enabled(list(), item);
    if (decide && item < CHAPTER_ITEM_ENTRY) {
        // With page buttons the item number is the page number.
        if (s == STYLE_BUTTONS) change_page(item);
        else if (s == STYLE_PREV_NEXT && item <= 1) change_page(g.page + (item == 0 ? -1 : 1));
        return;
    }
    if (decide && item >= CHAPTER_ITEM_ENTRY && item < CHAPTER_ITEM_BACK) {
        choose(item - CHAPTER_ITEM_ENTRY);
        return;
    }
    // The cancel key depends on the back button too: without the button in the configuration it
    // does nothing.
    if (table()->back_button == 1 && ((decide && item == CHAPTER_ITEM_BACK) || game_input_cancel_pressed(1))) {
        back_out();
        return;
    }
    if (item >= 0 && item != hovered()) sysse_play4();
}

void chapter_draw(int hovered)
{
    int ww, wh;
    screen_window_size(&ww, &wh);
    if (gx_texture_exists(SLOT_BACKGROUND)) gx_draw_fullscreen(0, SLOT_BACKGROUND, G2D_KIND_BLEND | G2D_CLIP_FLAG, ww, wh);
    draw_page_picture(0);
    draw_page_picture(1);
    draw_page_buttons(hovered);
    draw_entries(hovered);
    if (table()->back_button == 1) {
        if (const HIT_AREA* e = hit_entry(list(), CHAPTER_ITEM_BACK)) {
            const int alpha = pointer_fade_alpha(pointer_fade_global(), 0);
            screen_draw_slot(hovered == CHAPTER_ITEM_BACK ? SLOT_BACK_HOVER : SLOT_BACK, e->rect_a.x, e->rect_a.y, alpha);
        }
    }
}

namespace {

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    for (TWEEN_SEQUENCE* s : {&g.fade, &g.slide[0], &g.slide[1], &g.hover, &g.locked}) tween_seq_construct(s);
    g.previous_page = NO_PREVIOUS;
    g.page_change = 0;
    g.chosen = -1;
    // leave_screen() freed the textures. If the old numbers were kept, the page job would take the
    // same picture for unchanged and not load it.
    for (PAGE_PICTURE& p : g.picture) p = PAGE_PICTURE{-1, 0, -2};
    g.page_count = count_pages();
    const int argument = game_get_call_argument();
    // The caller's page comes first, then the page shown last. The latter is checked again below,
    // because it may lie beyond the present page count.
    g.page = argument >= 0 && argument < g.page_count ? argument : g.last_page;
    if (g.page < 0 || g.page >= g.page_count) g.page = 0;
    CMODE_MANAGER* m = modes();
    // Where the screen returns when the script did not call it.
    int& target = g.screen.target;
    target = m ? mode_manager_previous(m) : -1;
    // The chapter select must not return to itself or to a screen that isn't registered.
    if (!screen_registered(target) || target == MODE_CHAPTER) target = MODE_GAME;
}

// Chains the two loads: the page job starts once the shared pictures are in.
int loader_done()
{
    screen_fade_colour_from_config();
    start_page_job();
    return 0;
}

int poll_load(SCREEN*, float) { return screen_poll_load(loader_done); }
int poll_page(SCREEN*, float) { return screen_poll_load(page_loaded); }

int poll_dialog(SCREEN*, float delta)
{
    int id = 0, answer = 0;
    if (screen_dialog_answered(delta, g.dialog_return, &id, &answer)) {
        // Just id 0 with answer 0 starts the entry that choose() stored.
        if (id == 0 && answer == 0) chapter_start(g.chosen);
    }
    return SCREEN_FRAME_GO_ON;
}

void update_tweens(SCREEN*, float delta)
{
    // The fade isn't in this list because the fade phases advance it themselves.
    for (TWEEN_SEQUENCE* s : {&g.slide[0], &g.slide[1], &g.hover, &g.locked}) tween_seq_advance(s, delta);
}

int advance_fade_in(SCREEN*, float delta)
{
    if (screen_fade_ended(&g.fade, delta)) {
        tween_seq_start(&g.hover, HOVER, 2, TWEEN_SEQ_LOOP);
        screen_set_phase(PHASE_INPUT);
    }
    return SCREEN_FRAME_GO_ON;
}

void draw_frame(SCREEN*, float, int phase)
{
    // Before the first page there is nothing to show, so the fade layer covers the screen. On
    // later loads the old page stays visible behind the wait icon.
    if (phase == PHASE_LOAD || (phase == PHASE_PAGE && g.previous_page == NO_PREVIOUS)) {
        fx_layer4_draw(0, 0);
        wait_icon_draw();
        return;
    }
    // Outside the input phase no item is highlighted, even if the pointer rests on one.
    chapter_draw(phase == PHASE_INPUT ? hovered() : -1);
    if (phase == PHASE_FADE_IN || phase == PHASE_FADE_OUT) fx_layer4_draw(0, tween_value_int(&g.fade.tween));
    if (phase == PHASE_INPUT) help_draw();
    if (phase == PHASE_PAGE) wait_icon_draw();
    if (phase == PHASE_DIALOG) dlg_draw();
}

void leave_screen(SCREEN*)
{
    // The range includes both slots of each page picture, 600 to 603, whichever is in use.
    for (int slot = SLOT_PICTURE_A; slot <= SLOT_BACK_HOVER; ++slot) gx_free_texture(slot);
    dlg_end();
    g.last_page = g.page;
    if (page_music(g.page) != -1) sound_stop_channel(0);
}

constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_LOAD, poll_load, nullptr, 0},
    {PHASE_PAGE, poll_page, nullptr, 0},
    {PHASE_FADE_IN, nullptr, advance_fade_in, 0},
    {PHASE_INPUT, nullptr, screen_advance_help, 0},
    {PHASE_FADE_OUT, nullptr, screen_advance_fade_out, 0},
    {PHASE_DIALOG, poll_dialog, nullptr, 1},  // the dialog reads the devices itself
};

}  // namespace

void Chapter_Init()
{
    // Replaces just the screen part of g, so last_page survives from one opening to the next.
    g.screen = SCREEN{.mode = MODE_CHAPTER,
                      .item_count = CHAPTER_ITEMS,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = PHASE_LOAD,
                      .input_phase = PHASE_INPUT,
                      .load = chapter_load_job,
                      .enter = enter_screen,
                      .help = help,
                      .input = chapter_handle_input,
                      .update = update_tweens,
                      .draw = draw_frame,
                      .leave = leave_screen,
                      .fade = &g.fade};
    // The layout goes in after the assignment above, which would clear it, and before the screen
    // is entered.
    screen_take_layout(&g.screen, table());
    screen_enter(&g.screen);
}

void Chapter_Main() { screen_frame(&g.screen); }
void Chapter_Exit() { screen_leave(&g.screen); }

void chapter_reset_state() { state_record_reset(&g); }

int chapter_page() { return g.page; }
int chapter_page_count() { return g.page_count; }
int chapter_page_picture(int which) { return which == 0 || which == 1 ? g.picture[which].shown : -1; }
// Gives 0 or 1, not a texture number: add it to 600 for picture A or 602 for B.
int chapter_page_picture_slot(int which) { return which == 0 || which == 1 ? g.picture[which].slot : -1; }
