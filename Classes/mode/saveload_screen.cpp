// Save and load screen: pages of slots read from the save folder, the save, load and delete operations,
// page changes by tabs and keys, the detail area, marks for the reserved and the newest slot.
#include "Classes/mode/saveload_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "engine/base/file.h"
#include "engine/base/key_list.h"
#include "engine/base/mode_manager.h"
#include "engine/base/random.h"
#include "engine/base/str.h"
#include "engine/base/tween.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/view_fit.h"

namespace {

// Drives the save and load pages as a phase machine over one global state, g. SaveLoad_Init starts
// load_job on worker 0; the polls then build the current page on the main thread, fade it in and
// take input. A chosen slot goes through an optional dialog into start_save, run_load or
// start_delete, and saves and deletes run on the worker until poll_write takes their result. Slots
// count from 0 here, while file numbers and the table's reserved slot count from 1. The form and
// the save kind must be set before SaveLoad_Init, which keeps both.
constexpr int SLOT_TITLE_BACKGROUND = 600, SLOT_BACKGROUND = 601, SLOT_FIXED = 602, SLOT_THUMB = 603, SLOT_LINE = 619,
              SLOT_NUMBER = 683, SLOT_FRAME = 699, SLOT_FRAME_HI = 700, SLOT_EMPTY = 701, SLOT_EMPTY_LOAD = 702,
              SLOT_DIGITS = 703, SLOT_BUTTONS = 704, SLOT_MARKS = 705, SLOT_TABS = 706, SLOT_BACK = 707,
              SLOT_BACK_HI = 708;
// The drawing tests PHASE_PAGE to PHASE_DELETE as one range to show the wait indicator, so a new
// phase numbered 3 to 6 would show it too.
constexpr int PHASE_LOAD = 0, PHASE_FADE_IN = 1, PHASE_INPUT = 2, PHASE_PAGE = 3, PHASE_SAVE = 5, PHASE_DELETE = 6,
              PHASE_LEAVE = 7, PHASE_DIALOG = 8;
// Must stay equal to the 96 byte buffers that saveload_split_summary takes, since that function
// limits its writes by this constant.
constexpr int LINE_BYTES = 96;
constexpr int SUMMARY_BYTES = 48;
// build_slot reads the text through this raw byte offset, so a change to the layout of
// CSAVEDATA_GAME ahead of it must change the number as well.
constexpr int MESSAGE_SUMMARY_OFFSET = 262748;  // in the game record
constexpr int MESSAGE_SUMMARY_BYTES = 256;
// Text is drawn this far inside its texture, and the drawing code subtracts it again, so the first
// letter still lands on the x given by the table.
constexpr int TEXT_X = 8;

SAVELOAD_CONFIG* table() { return cfg_get_saveload(); }

// A save or delete in flight on worker 0. The main thread prepares it whole (the stamped game record and
// the system record are copies), so the job touches nothing that the frame goes on using.
struct WRITE_JOB {
    SAVEGAME_PREPARED game{};
    std::unique_ptr<CSAVEDATA_SYSTEM> system;
    char16_t delete_path[260] = {};
    // Runs for delete jobs too, whose game member was never prepared, so the free function has to
    // accept a zeroed one.
    ~WRITE_JOB() { savegame_prepared_free(&game); }
};

// Arrays sized by SAVELOAD_MAX_PER_PAGE are indexed by position on the current page and are
// refilled by build_page; used is indexed by slot and outlives page changes.
struct SAVELOAD_STATE {
    SCREEN screen;
    int32_t form;
    int32_t save_kind;
    int32_t page;
    // The two system save words as they were on entry; leave_screen writes the settings when
    // either of them differs.
    int16_t snapshot[2];
    // First set from file names alone by scan; build_slot clears an entry when the record behind
    // it cannot be read or shown.
    int32_t used[SAVELOAD_MAX_SLOTS];
    // Texture slot to draw, or -1 for none. Several positions may hold the same one, as the fixed
    // picture and the empty looks are shared.
    int32_t thumb[SAVELOAD_MAX_PER_PAGE];
    // Whether the position takes a click. In the save form this is also set for empty slots, so
    // use has_data to learn whether a valid record is there.
    int32_t button[SAVELOAD_MAX_PER_PAGE];
    int32_t has_data[SAVELOAD_MAX_PER_PAGE];
    char lines[SAVELOAD_MAX_PER_PAGE][4][LINE_BYTES];
    int32_t newest;
    // A position on the page, not a slot, so it means nothing after a page change; build_page
    // resets it to -1.
    int32_t selected;
    // Hit item of the last slot clicked; poll_dialog moves the selection back to it once a dialog
    // closes.
    int32_t clicked;
    int32_t action_slot;  // slot of the pending save, load or delete
    int32_t sliding;
    int32_t slide_dir;
    int32_t backdrop;  // 0 none, 1 game capture, 2 title background
    int32_t target;
    // Sound entry started by run_load that the fade-out may have to wait for, -1 for none.
    int32_t wait_sound;
    int32_t requested_page, requested_dir;
    int32_t loaded_flag;
    int32_t previous;  // the mode that opened the screen
    int32_t hovered;
    int32_t dialog_return_phase;
    // A press on a slot while slots can be dragged: its position (-1 none), where it began, how far the
    // pointer has moved since and when it began.
    int32_t drag_pos;
    int32_t drag_x0, drag_y0, drag_dx, drag_dy;
    uint32_t drag_time;
    int32_t inline_result;  // result of a job that ran on the main thread (no worker), -1 none
    TWEEN fade;            // 0..256: strength of the dimming layer
    TWEEN slide;           // 0..100
    std::unique_ptr<CSAVEDATA_GAME> buffer;  // the slot being read
    std::unique_ptr<WRITE_JOB> job;
};
SAVELOAD_STATE g;


// The system record is written only after the game record succeeded, and the first failure is the
// result, so 0 means that both files were written.
int save_job(void* arg)
{
    const WRITE_JOB* j = static_cast<const WRITE_JOB*>(arg);
    int r = savegame_write_prepared(&j->game, nullptr);
    if (r == 0) r = syssave_write_snapshot(j->system.get());
    return r;
}

int delete_job(void* arg) { return save_file_delete(static_cast<const WRITE_JOB*>(arg)->delete_path); }

CHIT_AREA_LIST* list() { return hit_list_global(); }
CMODE_MANAGER* modes() { return screen_links()->modes; }

int per_page() { return std::clamp(table()->slots_per_page, 1, SAVELOAD_MAX_PER_PAGE); }
// The page limit is SAVELOAD_MAX_SLOTS divided by the slots per page, so the last slot of the last
// page still fits in g.used.
int pages() { return std::clamp(table()->page_count, 1, SAVELOAD_MAX_SLOTS / per_page()); }
int slot_of(int position) { return g.page * per_page() + position; }

int mode_exists(int mode)
{
    CMODE_MANAGER* m = modes();
    return m && mode >= 0 && mode < m->slots && m->init[mode] != nullptr;
}

// Allocated on first use and shared by page building and loading, so each read overwrites the
// last. It is null when memory runs out, and callers then treat the slot as unreadable.
CSAVEDATA_GAME* buffer()
{
    if (!g.buffer) g.buffer.reset(new (std::nothrow) CSAVEDATA_GAME);
    return g.buffer.get();
}

// Bits used here: 0 save to an empty slot, 1 overwrite, 2 load, 6 go to the title, 7 quit. With
// confirm_bits 5, bit 2 gives 5 >> 2 & 1 = 1 and asks, while bit 1 gives 0 and does not. Without
// settings nothing is asked.
int confirm(int bit)
{
    const USER_SETTINGS* u = syssave_get_settings2();
    return u && (u->confirm_bits >> bit & 1);
}

// ---- pictures, scan and load job ----

int background_entry(int form)
{
    int entry = table()->background[form == SAVELOAD_FORM_SAVE ? 0 : 1];
    if (entry == -1) entry = form == SAVELOAD_FORM_SAVE ? 28 : 29;
    int ww, wh, dw, dh;
    screen_window_size(&ww, &wh);
    layout_get_design_size(&dw, &dh);
    // Another window size: a variant of that size or one dividing it, else the nearest aspect ratio.
    const RES_ENTRY* variants = table()->background_variants[form == SAVELOAD_FORM_SAVE ? 0 : 1];
    return reslist_choose(variants, 8, ww, wh, dw, dh, entry);
}

// Rebuilds the used flags and the newest slot from the files on disk. It looks at names and dates
// and never opens a record; that is left to build_slot for the page being shown.
void scan()
{
    std::fill(std::begin(g.used), std::end(g.used), 0);
    g.newest = -1;
    CKEY_LIST files;
    list_construct(&files);
    saveload_list_save_files(&files);
    SYSTEMTIME latest{};
    const int count = saveload_get_slot_count();
    for (CKEY_NODE* n = files.head; n; n = n->next) {
        const DIR_ENTRY* e = static_cast<const DIR_ENTRY*>(n->data);
        if (!e || e->is_folder) continue;
        const int number = savegame_parse_slot_name(reinterpret_cast<const char16_t*>(e->stem));
        // Keeps the index below inside g.used. With 80 slots, file number 80 sets used[79], and
        // number 81 is passed over.
        if (number < 1 || number > count) continue;
        g.used[number - 1] = 1;
        // The reserved slot never competes for the mark, even when its file is the latest one.
        if (table()->newest_mark && number != table()->reserved_slot) {
            SYSTEMTIME t{};
            if (file_is_newer_than(reinterpret_cast<const char16_t*>(e->full_path), &t, &latest)) {
                latest = t;
                g.newest = number - 1;
            }
        }
    }
    list_clear(&files);
}

// Runs on worker 0 and writes g without a lock. That holds because a frame in PHASE_LOAD draws
// just the wait indicator and leaves the slots alone until poll_load sees the job end.
int load_job(void*)
{
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACKGROUND, background_entry(g.form));
    if (table()->fixed_picture != -1) screen_load_picture(ARCHIVE_KIND_UI, SLOT_FIXED, table()->fixed_picture);
    // Archive entries 30 to 39 go to texture slots 699 to 708 in order, so SLOT_DIGITS (703)
    // receives entry 34. The SLOT_ constants from SLOT_FRAME to SLOT_BACK_HI must therefore keep
    // the order of the archive.
    for (int i = 0; i < 10; ++i) screen_load_picture(ARCHIVE_KIND_UI, SLOT_FRAME + i, 30 + i);
    g.loaded_flag = 0;
    scan();
    return 0;
}

// Lets a page change pass through PHASE_PAGE with its wait indicator; the page itself is built by
// poll_page on the main thread.
int empty_job(void*) { return 0; }

// Covers slots 601 to 708, including the textures that after_load creates, so a reload has to pass
// through after_load again. SLOT_TITLE_BACKGROUND (600) lies just below the range and stays.
void free_pictures()
{
    for (int s = SLOT_FRAME; s <= SLOT_BACK_HI; ++s) gx_free_texture(s);
    for (int s = SLOT_BACKGROUND; s < SLOT_FRAME; ++s) gx_free_texture(s);
}

// The argument must live until the job has ended, which is why write jobs are kept in g.job.
// Without a worker, or when it refuses the job, the call blocks here and leaves its result for
// poll_job.
void run_job(int (*job)(void*), void* arg)
{
    CWORKER_THREAD* w = screen_links()->worker0;
    g.inline_result = -1;
    if (!w || thread_start_job(w, job, arg) != 0) g.inline_result = job(arg);  // no worker: run it here
}

// Input areas go off for the whole job. Whoever takes the result has to reach enable_items,
// through resume_input or the end of a dialog, or the screen stays deaf.
void start_job(int (*job)(void*), void* arg = nullptr)
{
    hit_set_all_enabled(list(), 0);
    wait_icon_start(1000);
    run_job(job, arg);
}

// Gives 2 while the job runs and its final result afterwards. A result produced on the main thread
// is handed out once and then cleared, so jobs must not use -1 or 2 as results of their own.
int poll_job()
{
    if (g.inline_result != -1) {
        const int r = g.inline_result;
        g.inline_result = -1;
        return r;
    }
    CWORKER_THREAD* w = screen_links()->worker0;
    return w ? thread_poll_job(w) : 0;
}

// ---- slot displays ----

bool line_shown_in_slot(int l, const char* text)
{
    if (!text[0]) return false;
    switch (l) {
    case 0:
    // For the first two lines the table picks one place: 1 is the slot, 2 the detail area, and
    // another value hides the line.
    case 1: return table()->line_display[l] == 1;
    case 2: return table()->line2_hidden == 0;
    default: return table()->line3_display != 0;
    }
}

bool line_shown_in_detail(int l, const char* text)
{
    if (!text[0]) return false;
    switch (l) {
    case 0:
    case 1: return table()->line_display[l] == 2;
    case 2: return false;
    default: return table()->line3_display != 3;
    }
}

void capture_size(int* w, int* h) { saveload_get_thumbnail_size(w, h); }

void draw_lines(int p)
{
    for (int l = 0; l < 4; ++l) {
        const int slot = SLOT_LINE + 4 * p + l;
        const char* t = g.lines[p][l];
        // Cleared before the test below, so an empty or hidden line does not keep the text of the
        // page shown before.
        gx_set_color(slot, 0, 0, 0, 0);
        if (!line_shown_in_slot(l, t) && !line_shown_in_detail(l, t)) continue;
        const uint8_t* rgb = table()->line_rgb[l < 2 ? 0 : 1][0];
        const uint8_t* edge = table()->line_rgb[l < 2 ? 0 : 1][1];
        screen_draw_text(slot, TEXT_X, 0, table()->font, t, table()->text_flags, rgb, edge);
    }
}

// Fills everything shown for slot s at position p. rec is the thread through it: whichever step
// fails sets it to null, and the second half then gives the position its empty look. The textures
// it draws into must already exist, so after_load creates them first.
void build_slot(int p, int s)
{
    g.thumb[p] = -1;
    g.has_data[p] = 0;
    g.button[p] = 0;
    for (auto& line : g.lines[p]) line[0] = 0;
    CSAVEDATA_GAME* rec = s < SAVELOAD_MAX_SLOTS && g.used[s] ? buffer() : nullptr;
    if (rec && savegame_read_validate(s, rec, 0, nullptr) != 0) rec = nullptr;
    if (rec) {
        for (int l = 0; l < 4; ++l) screen_copy_text(g.lines[p][l], LINE_BYTES, rec->summary[l], SUMMARY_BYTES);
        if (table()->thumbnails) {
            int w, h;
            capture_size(&w, &h);
            // A record saved with a non-zero picture_flag shows the shared fixed picture, if the
            // table has one, and its own thumbnail is not looked at.
            if (rec->picture_flag && table()->fixed_picture != -1) {
                g.thumb[p] = SLOT_FIXED;
            } else if (rec->thumbnail_size == 0) {
                // Saved without a picture (its capture failed): listed with none.
            } else if (saveload_check_thumbnail(rec->thumbnail, sizeof rec->thumbnail, w, h) == 0 &&
                       gx_load_image(SLOT_THUMB + p, nullptr, rec->thumbnail, 0, sizeof rec->thumbnail, 0, 0) == 0) {
                g.thumb[p] = SLOT_THUMB + p;
            } else {
                rec = nullptr;  // a thumbnail that cannot be shown marks the slot damaged
            }
        }
    }
    if (rec) {
        g.button[p] = 1;
        g.has_data[p] = 1;
        // The first two lines copied from the record are replaced here by the message text broken
        // at summary_bytes; a half left empty gets the placeholder text instead.
        if (table()->summary_bytes != -1) {
            char text[MESSAGE_SUMMARY_BYTES + 1];
            screen_copy_text(text, sizeof text, reinterpret_cast<const char*>(rec) + MESSAGE_SUMMARY_OFFSET,
                             MESSAGE_SUMMARY_BYTES);
            saveload_split_summary(text, table()->summary_bytes, g.lines[p][0], g.lines[p][1]);
            for (int l = 0; l < 2; ++l)
                if (!g.lines[p][l][0]) screen_copy_text(g.lines[p][l], LINE_BYTES, cfg_text(137, 0), LINE_BYTES - 1);
        }
    } else {
        // A file that exists but could not be used counts as unused from now on, so in the save
        // form the slot is handled as an empty one.
        if (s < SAVELOAD_MAX_SLOTS) g.used[s] = 0;
        const bool reserved = s + 1 == table()->reserved_slot;
        // The reserved slot cannot be saved to by hand, so even in the save form it takes the text
        // and picture of the load form.
        const bool save_look = g.form == SAVELOAD_FORM_SAVE && !reserved;
        screen_copy_text(g.lines[p][0], LINE_BYTES, cfg_text(save_look ? 135 : 136, 0), LINE_BYTES - 1);
        for (int l = 1; l < 4; ++l) screen_copy_text(g.lines[p][l], LINE_BYTES, cfg_text(137, 0), LINE_BYTES - 1);
        g.thumb[p] = save_look ? SLOT_EMPTY : SLOT_EMPTY_LOAD;
        // In the save form an empty slot is a valid target. This also covers the reserved slot,
        // which enable_items switches off afterwards.
        g.button[p] = g.form == SAVELOAD_FORM_SAVE;
        if (g.newest == s) g.newest = -1;
    }
    if (table()->number_display == 2) {
        const int slot = SLOT_NUMBER + p;
        char number[160];
        // Page and position both count from 1 here: page index 0, position index 4 prints 01-05
        // after the prefix.
        std::snprintf(number, sizeof number, "%s%02d-%02d", cfg_text(138, 0), g.page + 1, p + 1);
        gx_set_color(slot, 0, 0, 0, 0);
        screen_draw_text(slot, TEXT_X, 0, table()->font, number, table()->text_flags, table()->line_rgb[1][0],
                         table()->line_rgb[1][1]);
    }
    draw_lines(p);
}

// Derives what can be clicked from the form, the page and g.button, so it has to run after any of
// them changes. It does not read the phase, and must therefore come before a new job switches the
// areas off, not after.
void enable_items()
{
    CHIT_AREA_LIST* l = list();
    // Everything starts switched off, and the steps below turn on what applies; a tab or slot left
    // out of them stays dead.
    for (int i = 16; i <= 55; ++i) hit_set_enabled(l, i, 0);
    const int n = pages();
    for (int i = 0; i < 20; ++i) {
        HIT_AREA* e = hit_entry(l, SAVELOAD_ITEM_TAB + i);
        if (e) e->visible = n > 1 && i < n;
        // Tabs react only in page style 1, and the tab of the current page never does.
        if (table()->page_style == 1 && n > 1 && i < n && i != g.page) hit_set_enabled(l, SAVELOAD_ITEM_TAB + i, 1);
    }
    const int pp = per_page();
    for (int p = 0; p < SAVELOAD_MAX_PER_PAGE; ++p) {
        int on = p < pp && g.button[p];
        if (g.form == SAVELOAD_FORM_SAVE && slot_of(p) + 1 == table()->reserved_slot) on = 0;
        hit_set_enabled(l, SAVELOAD_ITEM_SLOT + p, on);
    }
    const bool from_title = g.previous == MODE_TITLE;
    // An item that is not visible is never enabled, whatever the third argument says, so a hidden
    // button cannot be clicked.
    auto show = [&](int item, bool visible, bool enabled) {
        if (HIT_AREA* e = hit_entry(l, item)) e->visible = visible;
        hit_set_enabled(l, item, visible && enabled);
    };
    // The save form is never offered from the title: there is no running game to save there.
    show(SAVELOAD_ITEM_TO_LOAD, table()->form_buttons != 0 && g.form == SAVELOAD_FORM_SAVE, true);
    // When the screen was opened from the title, form_buttons 2 still shows the button but leaves
    // it disabled; with another value it is hidden there.
    show(SAVELOAD_ITEM_TO_SAVE,
         table()->form_buttons != 0 && g.form == SAVELOAD_FORM_LOAD && (!from_title || table()->form_buttons == 2),
         !from_title);
    show(74, false, false);
    show(75, false, false);
    show(SAVELOAD_ITEM_DELETE, table()->slot_dragging != 0, true);
    show(SAVELOAD_ITEM_QUIT, table()->quit_button != 0, true);
    show(SAVELOAD_ITEM_TITLE, table()->title_button != 0, mode_exists(MODE_TITLE));
    show(SAVELOAD_ITEM_BACK, true, true);
}

// Reads up to a page of records on the main thread. The drag and the selection are dropped because
// both are positions, which now stand for other slots.
void build_page(int page, int dir)
{
    g.page = std::clamp(page, 0, pages() - 1);
    g.drag_pos = -1;
    for (int p = 0; p < per_page(); ++p) build_slot(p, slot_of(p));
    tween_start(&g.slide, 0, 100, 20, TWEEN_SINE_OUT, 0);
    g.slide_dir = dir;
    g.sliding = table()->no_slide ? 0 : 1;
    g.selected = -1;
}

// Common way back to input after a load, page change, save or delete. Callers pass the present
// fade value so the picture does not jump; after_load passes 0 to start from the dark.
// advance_fade_in ends it and sets the mode word back to 0.
void resume_input(int from)
{
    tween_start(&g.fade, from, 256, 15, TWEEN_LINEAR, 0);
    enable_items();
    hit_set_mode_word(list(), 1);
    screen_set_phase(PHASE_FADE_IN);
}

// Creates the textures before build_page draws into them. Sizes are raised to at least 1, so a
// table that leaves one at zero does not ask for an empty texture.
void after_load()
{
    int w, h;
    capture_size(&w, &h);
    for (int p = 0; p < per_page(); ++p) {
        if (table()->thumbnails) gx_create_texture(SLOT_THUMB + p, std::max(w, 1), std::max(h, 1), 0);
        if (table()->number_display == 2)
            gx_create_texture(SLOT_NUMBER + p, std::max(table()->number_w, 1), std::max(table()->number_h, 1), 0);
        for (int l = 0; l < 4; ++l)
            gx_create_texture(SLOT_LINE + 4 * p + l, std::max(table()->line_w, 1), std::max(table()->line_h, 1), 0);
    }
    build_page(g.page, 0);
    resume_input(0);
}

// ---- operations ----

void leave(int duration, int target)
{
    hit_set_all_enabled(list(), 0);
    g.target = target;
    // Starts from the present value, so leaving in the middle of a fade-in darkens smoothly. The
    // target mode is not requested until advance_leave sees the end.
    tween_start(&g.fade, tween_value_int(&g.fade), 0, std::max(duration, 0), TWEEN_LINEAR, 0);
    screen_set_phase(PHASE_LEAVE);
}

void back()
{
    sysse_play2();
    // The game takes the place of a previous mode that is unknown or has no init function.
    leave(15, mode_exists(g.previous) ? g.previous : MODE_GAME);
}

void ask(int id, int type, int sound, const char* t0, const char* t1, const char* t2, const char* t3)
{
    const int phase = screen_mode_phase();
    // PHASE_DIALOG is never stored as the phase to return to, since the screen would then go back
    // to a dialog that has already closed.
    g.dialog_return_phase = phase == PHASE_DIALOG ? PHASE_INPUT : phase;
    dlg_open(t0, t1, t2, t3, type, sound, id, 0);
    screen_set_phase(PHASE_DIALOG);
}

// Takes three rows below each other from the first column: row 119 shows texts 119, 120 and 121.
// ask_columns instead reads four columns of a single row.
void ask_rows(int id, int row, int type, int sound)
{
    ask(id, type, sound, cfg_text(row, 0), cfg_text(row + 1, 0), cfg_text(row + 2, 0), nullptr);
}

void ask_columns(int id, int row, int type, int sound)
{
    ask(id, type, sound, cfg_text(row, 0), cfg_text(row, 1), cfg_text(row, 2), cfg_text(row, 3));
}

void save_failed()
{
    // No job uses the data at this point: either it never started or its result has already been
    // taken.
    g.job.reset();
    ask_rows(2, 116, 1, -1);
    // Has to come after the dialog is opened, because ask has just stored PHASE_SAVE. Going back
    // to that phase would poll a job that no longer exists and finish the save a second time.
    g.dialog_return_phase = PHASE_INPUT;
}

// The record gets its picture, stamp and checksum here on the main thread; worker 0 writes the copies
// while the frame goes on with the wait indicator. The writer replaces each file through a temporary
// one, so a failed write keeps the old save.
void start_save()
{
    screen_set_phase(PHASE_SAVE);
    auto job = std::unique_ptr<WRITE_JOB>(new (std::nothrow) WRITE_JOB);
    if (!job) return save_failed();
    CSAVEDATA_GAME* rec = savegame_get_record();
    const uint8_t kind_before = rec->picture_flag;
    // The live record carries the requested kind just long enough for savegame_prepare to take it
    // over, then gets its own value back, also when preparing failed.
    rec->picture_flag = (uint8_t)g.save_kind;
    int r = savegame_prepare(g.action_slot, &job->game);
    rec->picture_flag = kind_before;
    job->system.reset(new (std::nothrow) CSAVEDATA_SYSTEM);
    if (r != 0 || !job->system) return save_failed();
    syssave_snapshot(job->system.get());
    // Moving the pointer leaves the object at the same address. g.job must own it before the
    // worker starts, because the local variable ends with this function.
    g.job = std::move(job);
    start_job(save_job, g.job.get());
}

void finish_save(int result)
{
    if (result != 0) return save_failed();
    g.job.reset();
    sysse_play_saveload();
    // Must be set before build_slot, which reads a file only for slots marked as used.
    g.used[g.action_slot] = 1;
    // Position on the current page: with 10 slots a page, slot 23 on page index 2 is position 3. A
    // slot of another page falls outside the range and needs no redraw.
    const int p = g.action_slot - g.page * per_page();
    if (p >= 0 && p < per_page()) build_slot(p, g.action_slot);
    // Set after build_slot, which can clear the mark for this slot. draw_slot still checks g.used
    // before it draws it.
    g.newest = g.action_slot;
    const USER_SETTINGS* u = syssave_get_settings2();
    // A non-zero options307[2] keeps the screen open after a save; otherwise a successful save
    // closes it.
    if (u && u->options307[2]) {
        resume_input(tween_value_int(&g.fade));
    } else {
        leave(15, mode_exists(g.previous) ? g.previous : MODE_GAME);
    }
}

// Same pattern as save_failed: the return phase is replaced after asking, so the closed dialog
// does not lead back into PHASE_DELETE.
void delete_failed()
{
    g.job.reset();
    ask_columns(6, 131, 1, -1);
    g.dialog_return_phase = PHASE_INPUT;
}

void start_delete()
{
    screen_set_phase(PHASE_DELETE);
    g.job.reset(new (std::nothrow) WRITE_JOB);
    // The path is worked out here, so the worker needs nothing but the job. If that fails, the
    // player sees the same message as for a failed delete and no job is started.
    if (!g.job || savegame_path_slot(g.action_slot, g.job->delete_path, 1) != 0) return delete_failed();
    start_job(delete_job, g.job.get());
}

void finish_delete(int result)
{
    if (result != 0) return delete_failed();
    g.job.reset();
    sysse_play_saveload();
    // Cleared before build_slot, which then skips the file and gives the position its empty look.
    g.used[g.action_slot] = 0;
    g.selected = -1;
    const int p = g.action_slot - g.page * per_page();
    if (p >= 0 && p < per_page()) build_slot(p, g.action_slot);
    // No other slot inherits the mark; the next save or scan decides it again.
    if (g.newest == g.action_slot) g.newest = -1;
    resume_input(tween_value_int(&g.fade));
}

// Loads from the image that was just validated, so a file changed meanwhile cannot reach the live record.
void run_load()
{
    CSAVEDATA_GAME* rec = buffer();
    // The order matters: the file is first read and checked into the buffer, and savegame_load
    // then works from that buffer. Either failure opens message 4 and leaves the screen where it
    // is.
    if (!rec || savegame_read_validate(g.action_slot, rec, 0, nullptr) != 0 ||
        savegame_load(g.action_slot, rec, 0) != 0) {
        ask_rows(4, 122, 1, -1);
        return;
    }
    if (modes()) mode_manager_set_previous(modes(), MODE_TITLE);
    // Stays set after the screen has closed, for the caller to read through
    // saveload_get_loaded_flag; the next load_job resets it.
    g.loaded_flag = 1;
    leave(table()->load_fade_out, MODE_GAME);
    if (table()->load_sound != -1) {
        sysse_play4(table()->load_sound);
        // Remembered so that advance_leave can hold the mode change until this sound ends, if the
        // table asks for it.
        g.wait_sound = table()->load_sound;
    } else {
        sysse_play1();
    }
}

void go_title()
{
    // Leaving a replay for the title ends it; a running game writes the system save first.
    if (scene_is_replay_running(-1)) scene_set_replay_request(-1, -1, MODE_SCENE);
    else syssave_write();
    app_reset_to_title();
    leave(15, MODE_TITLE);
}

void go_quit() { screen_quit(0); }

// Ignores the current page and pages that do not exist, so callers need no checks. g.page keeps
// its old value until poll_page builds the request, and the old page stays on view meanwhile.
void change_page(int page, int dir)
{
    if (page < 0 || page >= pages() || page == g.page) return;
    sysse_play3();
    g.requested_page = page;
    g.requested_dir = dir;
    start_job(empty_job);
    screen_set_phase(PHASE_PAGE);
}

// Stops at the first and last page without wrapping round. Direction 1, a page coming in from the
// right, is used just for forward steps in page style 2.
void page_step(int d)
{
    if (d < 0 && g.page > 0) change_page(g.page - 1, 0);
    if (d > 0 && g.page < pages() - 1) change_page(g.page + 1, table()->page_style == 2 ? 1 : 0);
}

// Records the target before anything is asked, because the dialog's answer arrives in a later
// frame and start_save or run_load then reads g.action_slot. In the load form a position without
// data is selected but does nothing more.
void click_slot(int p)
{
    const int s = slot_of(p);
    g.clicked = SAVELOAD_ITEM_SLOT + p;
    g.action_slot = s;
    g.selected = p;
    if (g.form == SAVELOAD_FORM_LOAD) {
        if (!g.has_data[p]) return;
        if (confirm(2)) ask_rows(3, 119, 0, -2);
        else run_load();
        return;
    }
    // Overwriting and saving to an empty slot have separate confirmation bits and separate
    // dialogs, ids 1 and 0; both answers lead to start_save.
    if (g.has_data[p] ? confirm(1) : confirm(0)) {
        ask_rows(g.has_data[p] ? 1 : 0, g.has_data[p] ? 113 : 110, 0, -1);
        return;
    }
    start_save();
}

void switch_form(int form)
{
    sysse_play1();
    free_pictures();
    // Set before the job starts, since load_job chooses the background by it. g.page is kept, so
    // the other form opens on the same page.
    g.form = form;
    screen_set_phase(PHASE_LOAD);
    start_job(load_job);
}

// Whether the dragged slot's centre (its rectangle moved by the drag) lies on the Delete button.
bool drag_over_delete()
{
    if (g.drag_pos < 0 || !g.has_data[g.drag_pos]) return false;
    const HIT_AREA* s = hit_entry(list(), SAVELOAD_ITEM_SLOT + g.drag_pos);
    const HIT_AREA* d = hit_entry(list(), SAVELOAD_ITEM_DELETE);
    if (!s || !d || !d->visible) return false;
    // A slot at x 100, 200 wide and dragged by 50 has its centre at 100 + 100 + 50 = 250. The
    // right and bottom edges of the button do not count as hits.
    const int cx = s->x + s->w / 2 + g.drag_dx, cy = s->y + s->h / 2 + g.drag_dy;
    return cx >= d->x && cx < d->x + d->w && cy >= d->y && cy < d->y + d->h;
}

// A mouse press on a slot while slots can be dragged: a saved slot follows the pointer until the button is
// let go. Let go on the Delete button, the save is offered for deletion; over the slot it came from, the
// slot is chosen (the release is its click); elsewhere a long press says so with the cancel sound. 1 while
// such a press takes the input.
int slot_drag(int item)
{
    constexpr uint32_t LONG_PRESS_MS = 500;
    int mx = 0, my = 0;
    pointer_get_pos(&mx, &my, 1);
    if (g.drag_pos < 0) {
        if (item < SAVELOAD_ITEM_SLOT || item >= SAVELOAD_ITEM_SLOT + per_page() || !game_input_mouse_left_pressed())
            return 0;
        g.drag_pos = item - SAVELOAD_ITEM_SLOT;
        g.drag_x0 = mx, g.drag_y0 = my;
        g.drag_dx = g.drag_dy = 0;
        g.drag_time = screen_now_ms();
        // An empty slot can be pressed and clicked this way, but it is not selected and nothing
        // follows the pointer.
        if (g.has_data[g.drag_pos]) g.selected = g.drag_pos;
        return 1;
    }
    g.drag_dx = mx - g.drag_x0, g.drag_dy = my - g.drag_y0;
    if (game_input_mouse_left_test()) return 1;
    const int p = g.drag_pos;
    // Worked out before the resets below, because drag_over_delete reads g.drag_pos and the
    // distances.
    const bool on_delete = drag_over_delete();
    g.drag_pos = -1;
    g.drag_dx = g.drag_dy = 0;
    if (on_delete) {
        g.action_slot = slot_of(p);
        ask_columns(5, 130, 0, -1);
    } else if (item == SAVELOAD_ITEM_SLOT + p) {
        click_slot(p);
    } else if (g.has_data[p] && screen_now_ms() - g.drag_time >= LONG_PRESS_MS) {
        sysse_play2();
    }
    return 1;
}

// Handles at most one action a frame, in this order: drag, menu page actions, slots, tabs,
// buttons, cancel, page keys. With dragging on, a mouse press on a slot is consumed by slot_drag
// and chosen on release, so it does not also reach the decide test below.
void handle_input(int item)
{
    if (table()->slot_dragging && slot_drag(item)) return;
    const int action = game_input_menu_action();
    if (action == 10 || action == 11) {
        page_step(action == 10 ? -1 : 1);
        return;
    }
    game_input_navigate(item);
    const int decide = game_input_decide_pressed(1);
    if (item >= SAVELOAD_ITEM_SLOT && item < SAVELOAD_ITEM_SLOT + per_page() && decide) {
        click_slot(item - SAVELOAD_ITEM_SLOT);
        return;
    }
    if (item >= SAVELOAD_ITEM_TAB && item < SAVELOAD_ITEM_TAB + 20 && decide) {
        change_page(item - SAVELOAD_ITEM_TAB, 0);
        return;
    }
    if (decide) {
        switch (item) {
        case SAVELOAD_ITEM_TO_LOAD: switch_form(SAVELOAD_FORM_LOAD); return;
        case SAVELOAD_ITEM_TO_SAVE: switch_form(SAVELOAD_FORM_SAVE); return;
        case SAVELOAD_ITEM_DELETE:
            // The button works on the selected slot, and does nothing while none is selected or
            // the selected one holds no valid save.
            if (g.selected >= 0 && g.has_data[g.selected]) {
                g.action_slot = slot_of(g.selected);
                ask_columns(5, 130, 0, -1);
            }
            return;
        case SAVELOAD_ITEM_QUIT:
            if (confirm(7)) {
                ask_columns(9, 5, 0, -1);
            } else {
                sysse_play2();
                go_quit();
            }
            return;
        case SAVELOAD_ITEM_TITLE:
            if (confirm(6)) {
                ask_rows(8, 125, 0, cfg_get_system() ? cfg_get_system()->system_sounds[1] : -1);
            } else {
                sysse_play2();
                go_title();
            }
            return;
        case SAVELOAD_ITEM_BACK: back(); return;
        default: break;
        }
    }
    if (game_input_cancel_pressed(1)) {
        back();
        return;
    }
    const int dir = game_input_page_key(1);
    if (dir) {
        page_step(dir);
        return;
    }
    // g.hovered still holds the item of the last frame, as read_input stores the new one after
    // this call; the sound therefore plays once on entering an item.
    if (item >= 0 && item != g.hovered) sysse_play4();
    if (game_input_idle_state() == 2) leave(15, mode_exists(g.previous) ? g.previous : MODE_GAME);
}

// The help line names what the hovered item does.
void update_help(int item)
{
    if (!table()->help_on || item == g.hovered) return;
    int row = -1;
    if (item >= SAVELOAD_ITEM_TAB && item < SAVELOAD_ITEM_TAB + 20) row = 105;
    else if (item >= SAVELOAD_ITEM_SLOT && item < SAVELOAD_ITEM_SLOT + SAVELOAD_MAX_PER_PAGE)
        row = g.form == SAVELOAD_FORM_SAVE ? 106 : 107;
    else if (item == SAVELOAD_ITEM_BACK && g.previous != MODE_TITLE && scene_is_replay_running(-1)) {
        scene_show_replay_text(item, 0);
        return;
    } else if (item == SAVELOAD_ITEM_BACK) row = g.previous == MODE_TITLE ? 103 : 104;
    else if (item >= 0) row = g.form == SAVELOAD_FORM_SAVE ? 108 : 109;
    if (row < 0) help_hide();
    else help_show_lines(item, row, 0);
}

// Answer 0 accepts; any other answer drops the request. Ids 2, 4 and 6 are failure messages and
// have no follow-up.
void dialog_answered(int id, int answer)
{
    if (answer != 0) return;
    switch (id) {
    case 0:
    case 1: start_save(); break;
    case 3: run_load(); break;
    case 5: start_delete(); break;
    case 8: go_title(); break;
    case 9: go_quit(); break;
    default: break;
    }
}

// ---- drawing ----

int page_offset_x()
{
    if (table()->no_slide) return 0;
    int ww, wh;
    screen_window_size(&ww, &wh);
    const int v = tween_value_int(&g.slide);
    return g.slide_dir == 1 ? ww - v * ww / 100 : v * ww / 100 - ww;
}

// Alpha is an offset here: 0 draws the picture at full strength and -255 hides it. A slide value
// of 40 gives 102 - 255 = -153.
int page_alpha() { return tween_value_int(&g.slide) * 255 / 100 - 255; }

void draw_look(int slot, const HIT_AREA* e, int look, int dx, int alpha)
{
    if (!e) return;
    const HIT_SOURCE_RECT& r = e->looks[look];
    screen_draw_part(slot, e->rect_a.x + dx, e->rect_a.y, r.x, r.y, r.w, r.h, alpha);
}

void draw_mark(int x, int y, const int32_t (&rect)[4], int alpha)
{
    screen_draw_part(SLOT_MARKS, x, y, rect[0], rect[1], rect[2], rect[3], alpha);
}

// Draws from back to front: frame, picture, highlight, number, lines, marks. The highlight of
// styles 1 and 2 lies over the picture, while style 0 exchanges the frame beneath it.
void draw_slot(int p, int dx, int hovered)
{
    const HIT_AREA* e = hit_entry(list(), SAVELOAD_ITEM_SLOT + p);
    if (!e) return;
    const int x = e->rect_a.x + dx, y = e->rect_a.y;
    int alpha = page_alpha();
    // Disabled slots are dimmed, for example to 100 - 255 = -155 for an opacity of 100, unless the
    // slide already has them fainter. Saving is left out because start_job disables all areas,
    // which would dim the whole page.
    if (!hit_is_enabled(list(), SAVELOAD_ITEM_SLOT + p) && screen_mode_phase() != PHASE_SAVE)
        alpha = std::min(alpha, table()->disabled_opacity - 255);
    const int style = table()->frame_style;
    const bool hot = hovered == SAVELOAD_ITEM_SLOT + p;
    if (style == 0) screen_draw_slot(hot ? SLOT_FRAME_HI : SLOT_FRAME, x, y, alpha);
    else if (style == 1) screen_draw_slot(SLOT_FRAME, x, y, alpha);
    if (g.thumb[p] >= 0) {
        // Scaled to the display size when the capture size differs from it or the picture (the fixed one)
        // differs from the capture size.
        int cw, ch;
        capture_size(&cw, &ch);
        int32_t tw = 0, th = 0;
        gx_texture_size(g.thumb[p], &tw, &th);
        const int dw = table()->thumb_w, dh = table()->thumb_h;
        // A texture 320 wide shown at a width of 160 is scaled by 0.5.
        if (dw > 0 && dh > 0 && tw > 0 && th > 0 && (cw != dw || ch != dh || tw != dw || th != dh))
            gx_set_scale(g.thumb[p], float(dw) / tw, float(dh) / th, 1.0f);
        screen_draw_slot(g.thumb[p], x + table()->thumb_x, y + table()->thumb_y, alpha);
    }
    if ((style == 1 || style == 2) && (hot || g.selected == p)) screen_draw_slot(SLOT_FRAME_HI, x, y, alpha);
    const int s = slot_of(p);
    if (table()->number_display == 1) {
        int32_t sw = 0, sh = 0;
        gx_texture_size(SLOT_DIGITS, &sw, &sh);
        // The digit picture is a strip of ten equal cells, so digit 7 starts at 7 * w. A space
        // draws nothing but still takes its cell, which keeps the numbers right-aligned.
        const int w = sw / 10;
        char number[8];
        saveload_number_text(s, number);
        for (int i = 0; number[i]; ++i)
            if (number[i] != ' ')
                screen_draw_part(SLOT_DIGITS, x + table()->number_x + i * w, y + table()->number_y,
                                 (number[i] - '0') * w, 0, w, sh, alpha);
    } else if (table()->number_display == 2) {
        const int scale = table()->number_scale;
        if (scale > 0 && scale != 100) gx_set_scale(SLOT_NUMBER + p, scale / 100.0f, scale / 100.0f, 1.0f);
        screen_draw_slot(SLOT_NUMBER + p, x + table()->number_x - TEXT_X, y + table()->number_y, alpha);
    }
    for (int l = 0; l < 4; ++l) {
        if (!line_shown_in_slot(l, g.lines[p][l])) continue;
        const int slot = SLOT_LINE + 4 * p + l;
        const int scale = table()->line_scale[l];
        if (scale > 0 && scale != 100) gx_set_scale(slot, scale / 100.0f, scale / 100.0f, 1.0f);
        screen_draw_slot(slot, x + table()->summary_x + table()->line_x[l] - TEXT_X,
                         y + table()->summary_y + table()->line_y[l], alpha);
    }
    if (table()->reserved_slot > 0 && s + 1 == table()->reserved_slot)
        draw_mark(x + table()->reserved_mark_x, y + table()->reserved_mark_y, table()->reserved_mark_rect, alpha);
    if (table()->newest_mark && s == g.newest && g.used[s])
        draw_mark(x + table()->newest_mark_x, y + table()->newest_mark_y, table()->newest_mark_rect, alpha);
}

// Shows the hovered slot, or the selected one when the pointer is on no slot.
void draw_detail()
{
    if (!table()->detail_area) return;
    const int p = g.hovered >= SAVELOAD_ITEM_SLOT && g.hovered < SAVELOAD_ITEM_SLOT + per_page()
                      ? g.hovered - SAVELOAD_ITEM_SLOT
                      : g.selected;
    if (p < 0 || p >= per_page()) return;
    int cx, cy;
    layout_get_centring_offset(&cx, &cy);
    const int alpha = page_alpha();
    if (table()->thumbnails == 1 && g.thumb[p] >= 0) {
        // Undoes the scale that draw_slot may have set on the same texture, since the detail area
        // shows the picture at its own size.
        gx_set_scale(g.thumb[p], 1.0f, 1.0f, 1.0f);
        screen_draw_slot(g.thumb[p], cx + table()->detail_thumb_x, cy + table()->detail_thumb_y, alpha);
    }
    for (int l = 0; l < 4; ++l)
        if (line_shown_in_detail(l, g.lines[p][l]))
            screen_draw_slot(SLOT_LINE + 4 * p + l, cx + table()->detail_line_x[l] - TEXT_X,
                             cy + table()->detail_line_y[l], alpha);
}

void draw_page(int hovered)
{
    int ww, wh;
    screen_window_size(&ww, &wh);
    // Without a picture behind it the background is copied, not blended, so nothing undefined
    // shows through.
    const bool backdrop = g.backdrop == 1 ? gx_texture_exists(SLOT_CAPTURE) : g.backdrop == 2 && gx_texture_exists(SLOT_TITLE_BACKGROUND);
    if (backdrop && g.backdrop == 1) screen_draw_slot(SLOT_CAPTURE, 0, 0, 0);
    if (backdrop && g.backdrop == 2) gx_draw_fullscreen(0, SLOT_TITLE_BACKGROUND, G2D_KIND_BLEND, ww, wh);
    if (gx_texture_exists(SLOT_BACKGROUND))
        gx_draw_fullscreen(0, SLOT_BACKGROUND, backdrop ? G2D_KIND_BLEND : G2D_KIND_COPY, ww, wh);
    CHIT_AREA_LIST* l = list();
    for (int i = 0; i < 16; ++i) {
        const HIT_AREA* e = hit_entry(l, i);
        // The first 16 hit areas are decoration. Code 1 is drawn in both forms, 2 in the load form
        // and 3 in the save form.
        if (!e || (e->user_word[1] != 0 && e->user_word[1] != 1)) continue;
        const int code = e->user_word[0];
        if (code == 1 || (code == 3 && g.form == SAVELOAD_FORM_SAVE) || (code == 2 && g.form == SAVELOAD_FORM_LOAD))
            draw_look(SLOT_MARKS, e, 0, 0, 0);
    }
    const int dx = page_offset_x();
    for (int p = 0; p < per_page(); ++p) draw_slot(p, dx, hovered);
    const bool on_delete = drag_over_delete();
    for (int i = SAVELOAD_ITEM_TO_LOAD; i <= SAVELOAD_ITEM_TITLE; ++i) {
        const HIT_AREA* e = hit_entry(l, i);
        const bool lit = hovered == i || (i == SAVELOAD_ITEM_DELETE && on_delete);
        if (e && e->visible) draw_look(SLOT_BUTTONS, e, lit ? 1 : 0, 0, hit_is_enabled(l, i) ? 0 : -128);
    }
    if (const HIT_AREA* e = hit_entry(l, SAVELOAD_ITEM_BACK)) {
        const int alpha = pointer_fade_alpha(pointer_fade_global(), 0);
        screen_draw_slot(hovered == SAVELOAD_ITEM_BACK ? SLOT_BACK_HI : SLOT_BACK, e->rect_a.x, e->rect_a.y, alpha);
    }
    if (pages() > 1) {
        const int phase = screen_mode_phase();
        const bool only_current = (phase >= PHASE_PAGE && phase <= PHASE_DELETE) || phase == PHASE_DIALOG;
        for (int i = 0; i < pages() && i < 20; ++i) {
            const HIT_AREA* e = hit_entry(l, SAVELOAD_ITEM_TAB + i);
            int look = 0;
            if (table()->page_style == 1)
                look = i == g.page ? 2 : (!only_current && hovered == SAVELOAD_ITEM_TAB + i) ? 1 : 0;
            else if (table()->page_style == 2) look = i == g.page ? 1 : 0;
            draw_look(SLOT_TABS, e, look, 0, 0);
        }
    }
    draw_detail();
    // The dragged save's thumbnail follows the pointer, faded.
    if (g.drag_pos >= 0 && g.has_data[g.drag_pos] && g.thumb[g.drag_pos] >= 0) {
        if (const HIT_AREA* e = hit_entry(l, SAVELOAD_ITEM_SLOT + g.drag_pos))
            screen_draw_slot(g.thumb[g.drag_pos], e->rect_a.x + table()->thumb_x + g.drag_dx,
                             e->rect_a.y + table()->thumb_y + g.drag_dy, -64);
    }
}

void draw_frame(SCREEN*, float, int phase)
{
    gx_clear_screen();
    if (phase == PHASE_LOAD) {
        screen_dim(0);
        wait_icon_draw();
    } else {
        // Outside the input phase no item is passed as hovered, so the slots and buttons do not
        // light up while the screen is busy or fading.
        draw_page(phase == PHASE_INPUT ? g.hovered : -1);
        help_draw();
        screen_dim(tween_value_int(&g.fade));
        if (phase >= PHASE_PAGE && phase <= PHASE_DELETE) wait_icon_draw();
        if (phase == PHASE_DIALOG) dlg_draw();
    }
}

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    hit_set_mode_word(list(), 0);
    g.drag_pos = -1;
    g.selected = -1;
    g.clicked = -1;
    g.hovered = -1;
    g.sliding = 0;
    g.slide_dir = 0;
    tween_start(&g.fade, 0, 0, 0, 0, 0);
    // Starts at its end value, so the page counts as being in place until build_page begins a
    // slide.
    tween_start(&g.slide, 100, 100, 0, 0, 0);
    g.previous = modes() ? mode_manager_previous(modes()) : -1;
    // With over_caller set, the title leaves its background (2) and the game its capture (1)
    // behind the page; another caller leaves nothing.
    g.backdrop = table()->over_caller ? (g.previous == MODE_TITLE ? 2 : g.previous == MODE_GAME ? 1 : 0) : 0;
    const CSAVEDATA_SYSTEM* sys = syssave_get_record();
    g.snapshot[0] = sys ? sys->saveload_word1 : 0;
    g.snapshot[1] = sys ? sys->saveload_word2 : 0;
    // The page comes from the system save: kept inside the pages there are.
    g.page = std::clamp<int>(g.snapshot[0], 0, pages() - 1);
    g.wait_sound = -1;
    g.inline_result = -1;
    // Clears what the last visit left behind before the new page is built.
    for (int p = 0; p < SAVELOAD_MAX_PER_PAGE; ++p) g.thumb[p] = -1, g.button[p] = 0, g.has_data[p] = 0;
    // The skeleton starts the wait indicator after this step.
    run_job(load_job, nullptr);
}

int poll_load(SCREEN*, float)
{
    const int r = poll_job();
    if (r == 2) {
        wait_icon_update();
    } else if (r == 1) {
        // load_job itself returns 0, so a 1 comes from the worker's poll; the screen cannot go on
        // and the program closes.
        screen_quit(1);
        return SCREEN_FRAME_DONE;
    } else {
        after_load();
    }
    return SCREEN_FRAME_GO_ON;
}

int poll_page(SCREEN*, float)
{
    const int r = poll_job();
    if (r == 2) {
        wait_icon_update();
    } else {
        build_page(g.requested_page, g.requested_dir);
        resume_input(tween_value_int(&g.fade));
    }
    return SCREEN_FRAME_GO_ON;
}

// Serves both write phases. The phase tells which operation the result belongs to, so it must not
// change while the job runs.
int poll_write(SCREEN*, float)
{
    const int phase = screen_mode_phase();
    const int r = poll_job();
    if (r == 2) wait_icon_update();
    else if (phase == PHASE_SAVE) finish_save(r);
    else finish_delete(r);
    return SCREEN_FRAME_GO_ON;
}

int poll_dialog(SCREEN*, float delta)
{
    int id = 0, answer = 0;
    if (screen_dialog_answered(delta, g.dialog_return_phase, &id, &answer)) {
        // The areas are enabled before the answer is acted on. The other way round, a save or
        // delete started by the answer would have its input lock undone at once.
        enable_items();
        if (g.clicked >= 0) game_input_select_item(list(), g.clicked);
        dialog_answered(id, answer);
    }
    return SCREEN_FRAME_GO_ON;
}

// The pages slide in the fade-in and the input phases.
int poll_slide(SCREEN*, float delta)
{
    if (g.sliding && tween_advance(&g.slide, delta, 0) && (g.slide.flags & TWEEN_FINISHED)) g.sliding = 0;
    return SCREEN_FRAME_GO_ON;
}

// The slots take input once the fade-in is over and no page slides; in the fade-in a page key already turns
// the page.
int read_input(SCREEN*)
{
    const int phase = screen_mode_phase();
    int mx = 0, my = 0;
    pointer_get_pos(&mx, &my, 1);
    const int item = game_input_frame_update(hit_update_hover(list(), mx, my));
    const int ready = screen_idle_after_resume();
    if (ready) game_input_fullscreen_toggle();
    if (!ready) {
        // The first moments after the player comes back to the window take no input.
    } else if (phase == PHASE_INPUT && !g.sliding) {
        update_help(item);
        // With detail_area 2 hovering is enough to select a slot, so the detail area keeps showing
        // it after the pointer moves away.
        if (table()->detail_area == 2 && item >= SAVELOAD_ITEM_SLOT && item < SAVELOAD_ITEM_SLOT + per_page())
            g.selected = item - SAVELOAD_ITEM_SLOT;
        handle_input(item);
    } else if (phase == PHASE_FADE_IN) {
        const int dir = game_input_page_key(1);
        if (dir) page_step(dir);
        else if (item >= 0 && item != g.hovered) sysse_play4();
    }
    game_input_pad_update(item);
    g.hovered = item;
    return item;
}

// The fade-in goes on while the input left the screen in it.
int advance_fade_in(SCREEN*, float delta)
{
    if (screen_mode_phase() != PHASE_FADE_IN) return SCREEN_FRAME_GO_ON;
    tween_advance(&g.fade, delta, 0);
    if (g.fade.flags & TWEEN_FINISHED) {
        hit_set_mode_word(list(), 0);
        screen_set_phase(PHASE_INPUT);
        const int greetings = std::clamp(table()->greeting_count, 0, 8);
        // Picks one of the table's greeting sounds at random, in the load form only. The count is
        // checked first, as the remainder by zero is undefined.
        if (g.form == SAVELOAD_FORM_LOAD && greetings > 0) sysse_play4(table()->greetings[rnd_next() % greetings]);
    }
    return SCREEN_FRAME_GO_ON;
}

int advance_input(SCREEN* s, float delta)
{
    help_update(delta);
    return advance_fade_in(s, delta);
}

// The fade-out waits for the load's wait sound too.
int advance_leave(SCREEN*, float delta)
{
    tween_advance(&g.fade, delta, 0);
    const bool waiting = table()->load_wait_sound && g.wait_sound != -1 && sound_is_playing_entry(6, g.wait_sound);
    if (!(g.fade.flags & TWEEN_FINISHED) || waiting) return SCREEN_FRAME_GO_ON;
    if (modes()) mode_request(modes(), g.target, 0);
    return SCREEN_FRAME_DONE;
}

// Saves the current page number for the next visit and gives back what the visit allocated. The
// save kind returns to 0, so a caller that wants another one has to set it before each visit.
void leave_screen(SCREEN*)
{
    // Left while a job runs (the program closing): it ends, and its result is taken, before the pictures
    // and its data are freed.
    const int phase = screen_mode_phase();
    CWORKER_THREAD* w = screen_links()->worker0;
    if (w && (phase == PHASE_LOAD || phase == PHASE_PAGE || phase == PHASE_SAVE || phase == PHASE_DELETE)) {
        thread_wait_job(w);
        // Takes the result out of the worker. A job that ran on the main thread has left its
        // result in g.inline_result, and there is nothing to take.
        if (g.inline_result == -1) thread_poll_job(w);
    }
    g.inline_result = -1;
    // The worker reads this data, so it is freed only after the wait above.
    g.job.reset();
    free_pictures();
    dlg_end();
    CSAVEDATA_SYSTEM* sys = syssave_get_record();
    if (sys) {
        sys->saveload_word1 = (int16_t)g.page;
        if (sys->saveload_word1 != g.snapshot[0] || sys->saveload_word2 != g.snapshot[1]) syssave_write_settings();
    }
    g.save_kind = 0;
    g.buffer.reset();
}

// One step a frame: a phase entered by the poll or the input takes its first step in the next frame. Only
// the fade-in and the input phase read the devices.
constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_LOAD, poll_load, nullptr, 1},
    {PHASE_FADE_IN, poll_slide, advance_fade_in, 0},
    {PHASE_INPUT, poll_slide, advance_input, 0},
    {PHASE_PAGE, poll_page, nullptr, 1},
    {PHASE_SAVE, poll_write, nullptr, 1},
    {PHASE_DELETE, poll_write, nullptr, 1},
    {PHASE_LEAVE, nullptr, advance_leave, 1},
    {PHASE_DIALOG, poll_dialog, nullptr, 1},
    {SCREEN_OTHER_PHASES, nullptr, nullptr, 1},
};

}  // namespace

// Replaces g.screen alone; the form and save kind set by the caller stay. The layout is taken
// before screen_enter, whose enter step already works with the screen's items.
void SaveLoad_Init()
{
    g.screen = SCREEN{.mode = MODE_SAVELOAD,
                      .item_count = SAVELOAD_ITEMS,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = PHASE_LOAD,
                      .input_phase = PHASE_INPUT,
                      .enter = enter_screen,
                      .read_input = read_input,
                      .draw = draw_frame,
                      .leave = leave_screen,
                      .advance_start_phase = 1};
    screen_take_layout(&g.screen, table());
    screen_enter(&g.screen);
}

void SaveLoad_Main() { screen_frame(&g.screen); }
void SaveLoad_Exit() { screen_leave(&g.screen); }

// Must be called before SaveLoad_Init, because the first job loads the pictures for this form. Any
// value other than the load form selects saving.
void saveload_set_mode(int form) { g.form = form == SAVELOAD_FORM_LOAD ? SAVELOAD_FORM_LOAD : SAVELOAD_FORM_SAVE; }
int saveload_get_mode() { return g.form; }
void saveload_set_save_kind(int kind) { g.save_kind = kind; }
int saveload_get_loaded_flag() { return g.loaded_flag; }
void saveload_set_loaded_flag(int v) { g.loaded_flag = v; }

int saveload_uses_title_background()
{
    CMODE_MANAGER* m = modes();
    return m && mode_manager_requested(m) == MODE_SAVELOAD && table()->over_caller != 0;
}

// Returns 1 and leaves the list as it was when no save folder is set; scan then finds no saves and
// shows empty slots.
int saveload_list_save_files(CKEY_LIST* out)
{
    const char16_t* folder = app_save_folder();
    if (!folder || !folder[0]) return 1;
    return dir_list(folder, u".sav", nullptr, out, DIR_LIST_FILES | DIR_LIST_SORT_PATH, 1);
}

int saveload_get_slot_count() { return per_page() * pages(); }
int saveload_get_slots_per_page() { return per_page(); }
int saveload_get_page_count() { return pages(); }

// The size a stored thumbnail must have: build_slot passes it to saveload_check_thumbnail, so
// changing it in the table makes saves with the old size fail that check.
void saveload_get_thumbnail_size(int* w, int* h)
{
    if (table()->capture_w || table()->capture_h) {
        *w = table()->capture_w, *h = table()->capture_h;
    } else {
        *w = table()->thumb_w, *h = table()->thumb_h;
    }
}

int saveload_current_page() { return g.page; }
int saveload_slot_used(int slot) { return slot >= 0 && slot < SAVELOAD_MAX_SLOTS ? g.used[slot] : 0; }
int saveload_newest_slot() { return g.newest; }
const char* saveload_line(int position, int line)
{
    if (position < 0 || position >= SAVELOAD_MAX_PER_PAGE || line < 0 || line > 3) return "";
    return g.lines[position][line];
}
int saveload_position_has_data(int position)
{
    return position >= 0 && position < SAVELOAD_MAX_PER_PAGE ? g.has_data[position] : 0;
}

// The width follows the total number of slots: with 80 of them, slot 4 prints " 5". The remainder
// by 1000 limits the text to three digits, well within the 8 bytes.
void saveload_number_text(int slot, char out[8])
{
    const int count = saveload_get_slot_count();
    std::snprintf(out, 8, count >= 100 ? "%3d" : count >= 10 ? "%2d" : "%d", (slot + 1) % 1000);
}

// Breaks the text into two lines by bytes without cutting a two-byte character. Width 4 turns
// ABCDEFGH into ABCD and EFGH, and further text is dropped. With width 3 a line of two-byte
// characters closes at 4 bytes, one over the width.
void saveload_split_summary(const char* text, int width, char line0[96], char line1[96])
{
    char* lines[2] = {line0, line1};
    line0[0] = line1[0] = 0;
    // A line closes once it holds the width, and never holds more than its buffer.
    const int limit = std::clamp(width, 1, LINE_BYTES - 1);
    int l = 0, n = 0;
    for (const char* p = text; p && *p && l < 2;) {
        // A lead byte at the very end of the text counts as a single byte, so the copy does not
        // run past the terminator.
        const int bytes = str_is_lead_byte((uint8_t)*p) && p[1] ? 2 : 1;
        // Matters near the largest width: with 94 bytes in the line, a two-byte character would
        // need 96 and leave no room for the terminator, so it moves to the next line.
        if (n + bytes > LINE_BYTES - 1) {
            lines[l][n] = 0;
            if (++l >= 2) break;
            n = 0;
        }
        std::memcpy(lines[l] + n, p, bytes);
        n += bytes;
        p += bytes;
        lines[l][n] = 0;
        if (n >= limit) {
            ++l;
            n = 0;
        }
    }
}

// Returns 0 when the bytes form an uncompressed 24-bit BMP of exactly the given size and all its
// rows lie inside the buffer. The pixels must follow the 14 and 40 byte headers directly.
int saveload_check_thumbnail(const uint8_t* bmp, uint32_t size, int w, int h)
{
    if (!bmp || size < 54 || w <= 0 || h <= 0) return 1;
    auto u16 = [&](int o) { return uint32_t(bmp[o] | bmp[o + 1] << 8); };
    // The top byte is made unsigned before its shift, as moving a value of 128 or more up by 24
    // would overflow a signed int.
    auto u32 = [&](int o) { return uint32_t(bmp[o] | bmp[o + 1] << 8 | bmp[o + 2] << 16 | uint32_t(bmp[o + 3]) << 24); };
    if (bmp[0] != 'B' || bmp[1] != 'M' || u32(10) != 54 || u32(14) != 40 || u16(28) != 24 || u32(30) != 0) return 1;
    const int32_t bw = (int32_t)u32(18), bh = (int32_t)u32(22);
    // A negative height marks a picture stored from the top row down; both directions are
    // accepted.
    if (bw != w || (bh != h && bh != -h)) return 1;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. The
    // 64-bit arithmetic keeps a large size from wrapping round and passing the check below.
    const uint64_t stride = (uint64_t(w) * 3 + 3) & ~uint64_t(3);
    return 54 + stride * uint64_t(h) <= size ? 0 : 1;
}
