// The save backup screen: the menu of two actions, the image builder and the two jobs on worker 0.
#include "Classes/mode/backup_screen.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_header.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/shared_background.h"
#include "engine/base/block.h"
#include "engine/base/file.h"
#include "engine/base/key_list.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"

namespace {

// Runs the save backup screen as phases: loading, fade-in, a restore check, the menu, then
// questions, jobs and notices, and a fade-out to the previous mode. The frame table PHASES gives
// each phase its poll and advance steps, and these move control on by setting the next phase. A
// chosen action passes from input through ask and dialog_frame to start_job, and job_frame
// collects the result. The record g holds what the steps share, including the buffer a job works
// on. Backup_Init has to run before Backup_Main, and Backup_Exit waits for a running job before it
// frees that buffer.
constexpr int ITEMS = 11;
// Items 0 to 7 are the decorations: draw_page draws them in look 0, and a press over one starts
// nothing. The loops in draw_page rely on this numbering, with the buttons directly behind the
// decorations.
constexpr int ITEM_BACKUP = 8, ITEM_RESTORE = 9, ITEM_BACK = 10;

// The order matters: draw_page tests for phase >= PHASE_BACKUP and takes out PHASE_FADE_OUT, so a
// new phase put in between changes when the help line is drawn.
enum : int {
    PHASE_LOAD = 0,
    PHASE_FADE_IN = 1,
    PHASE_MENU = 2,
    PHASE_BACKUP = 3,
    PHASE_RESTORE = 4,
    PHASE_FADE_OUT = 5,
    PHASE_DIALOG = 6,
};

enum : int {
    SLOT_INFO = 601,
    SLOT_BUTTONS = 603,
    SLOT_DECORATIONS = 604,
    SLOT_BACK = 605,
    SLOT_BACK_HOVER = 606,
};

// Dialog ids: the two questions, the two busy boxes, the backup's notice and the restore's result.
enum : int { DLG_ASK_BACKUP = 0, DLG_BUSY_BACKUP = 1, DLG_NOTICE = 2, DLG_ASK_RESTORE = 3, DLG_BUSY_RESTORE = 4, DLG_RESULT = 5 };

constexpr TWEEN_KEY FADE_IN[1] = {{0, 256, 20, 0}};
constexpr TWEEN_KEY FADE_OUT[1] = {{256, 0, 20, 0}};

// Both threads use this record. The jobs write image_size, result_row and error_code and read
// buffer, while the main thread leaves these alone until thread_poll_job reports the end. job_done
// and job_result belong to the main thread.
struct BACKUP_STATE {
    MENU_SCREEN screen;
    int check_on_entry;    // the restore check runs once the screen has faded in
    int checking;          // the running restore is the check on entry
    int result_row, error_code;
    int previous;
    // Owned here. Null goes with a buffer_size of 0, and the block outlives its job: it stays
    // until the next job starts or the screen is entered or left.
    uint8_t* buffer;
    size_t buffer_size, image_size;
    int job_done, job_result;
    // The item the last input step saw, -1 for none. Comparing it with the new item tells input
    // and help whether the pointer moved on. The drawing uses screen.hovered instead.
    int hovered;
};
BACKUP_STATE g;

BACKUP_CONFIG* table() { return cfg_get_backup(); }
CHIT_AREA_LIST* list() { return hit_list_global(); }

// An entry of -1 in the table means not set, so the built-in picture number is used. An entry of 0
// is a real one and is kept.
int entry_or(int32_t entry, int fallback) { return entry == -1 ? fallback : entry; }

int load_job(void*)
{
    const BACKUP_CONFIG* c = table();
    shared_background_load(c->background_variants, c->background, 122);
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_BUTTONS, entry_or(c->button_picture, 123));
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_DECORATIONS, entry_or(c->decoration_picture, 124));
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACK, 125);
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACK_HOVER, 126);
    if (const SYSTEM_CONFIG* s = cfg_get_system()) fx_layer4_set_colour(s->fade_rgba[0], s->fade_rgba[1], s->fade_rgba[2], s->fade_rgba[3]);
    return 0;
}

// ---- the image ----

int pack_block(uint8_t* dest, size_t capacity, const void* record, size_t size, int32_t* packed)
{
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    const int n = blk_compress(&codec, dest, capacity, record, size, 9);
    // The packed size is handed out only on success, so a caller must not use it after a return of
    // 1.
    if (n < 0) return 1;
    *packed = n;
    return 0;
}

// Packs the valid game saves of one language behind pos; returns 1 once the buffer is full.
int pack_language(int language, const CKEY_LIST* files, CSAVEDATA_GAME* record, uint8_t* buf, size_t capacity,
                  size_t* pos)
{
    BACKUP_IMAGE_HEADER* h = reinterpret_cast<BACKUP_IMAGE_HEADER*>(buf);
    const int count = saveload_get_slot_count();
    // An incompressible record still has to fit, else the image ends here.
    const size_t room = blk_compress_bound(sizeof(CSAVEDATA_GAME));
    for (const CKEY_NODE* n = files->head; n; n = n->next) {
        const DIR_ENTRY* e = static_cast<const DIR_ENTRY*>(n->data);
        // Folders are skipped, and so are names that do not parse as a slot of this language. Each
        // language therefore walks the same file list and picks out its own saves.
        if (!e || e->is_folder) continue;
        const int number = savegame_parse_slot_name_of(reinterpret_cast<const char16_t*>(e->stem), language);
        // Slot numbers start at 1. The upper limit of 320 keeps the index inside this language's
        // part of the header tables even when the configured slot count is larger.
        if (number <= 0 || number > count || number > BACKUP_SLOTS_PER_LANGUAGE) continue;
        // pos never passes capacity, so the unsigned subtraction cannot wrap.
        if (capacity - *pos < room) return 1;
        // Slot 5 of language 2 gives 320 * 2 + 5 - 1 = 644.
        const int index = BACKUP_SLOTS_PER_LANGUAGE * language + number - 1;
        char16_t path[260];
        SYSTEMTIME time{};
        // A save that has no path, cannot be read or fails validation is passed over, and the walk
        // goes on. Its header entry keeps the zeros that mark it absent.
        if (savegame_path_slot_of(number - 1, language, path, 1) != 0 ||
            save_file_read(path, record, sizeof *record, SAVEGAME_FILE_SIZE, &time) != 0 ||
            savegame_validate_image(reinterpret_cast<const uint8_t*>(record), sizeof *record, nullptr) != 0)
            continue;
        int32_t packed = 0;
        if (pack_block(buf + *pos, capacity - *pos, record, sizeof *record, &packed) != 0) return 1;
        // The entry is written only after the packing succeeded, so a record that failed halfway
        // leaves no offset pointing at partial data. The record lies at the old pos, which moves
        // on afterwards.
        h->offsets[index] = int32_t(*pos);
        h->sizes[index] = packed;
        h->file_times[index] = time;
        *pos += size_t(packed);
    }
    return 0;
}

// The job of a backup: builds the image; there is nowhere to keep it, so the job reports failure.
int job_create(void*)
{
    // Cleared first, so that a run without a buffer does not leave the size of an earlier image
    // behind.
    g.image_size = 0;
    if (g.buffer) backup_build_image(g.buffer, g.buffer_size, &g.image_size);
    return 1;
}

// The job of a restore: there is no image to read back; the result row and code say so.
int job_restore(void*)
{
    // Written on the job's side and read by show_result once the job has ended. An error code of 0
    // makes show_result use the row's own fourth text instead of a code line.
    g.result_row = 659;
    g.error_code = 0;
    return 1;
}

void free_buffer()
{
    delete[] g.buffer;
    g.buffer = nullptr;
    g.buffer_size = 0;
}

// Drops the old block before asking for the new one, so the two never exist together. With no
// slots or no memory the buffer is null and its size 0, which job_create takes as nothing to
// build.
void alloc_buffer()
{
    free_buffer();
    const size_t size = backup_buffer_size(saveload_get_slot_count());
    g.buffer = size ? new (std::nothrow) uint8_t[size] : nullptr;
    g.buffer_size = g.buffer ? size : 0;
}

// ---- screen ----

void render_info_text(const char* text)
{
    // The old texture goes first, so every early return below leaves the slot empty and draw_page
    // then shows no info text.
    gx_free_texture(SLOT_INFO);
    if (!text) text = cfg_text(136, 0);
    if (!text || !text[0]) return;
    const int font = table()->info_font;
    const int w = screen_measure_text(font, text);
    int32_t pw = 0, ph = 0;
    // The pen position is read right after the measuring, and its y value becomes the texture
    // height. Another text call between the two could change it.
    gxfont_pen_position(&pw, &ph);
    if (w <= 0 || ph <= 0 || gx_create_texture(SLOT_INFO, w, ph, 0) != 0) return;
    // A new texture holds whatever its memory held: it starts transparent under the text.
    gx_set_color(SLOT_INFO, 255, 255, 255, 0);
    screen_draw_text(SLOT_INFO, 0, 0, font, text, 0, nullptr, nullptr);
}

// Turns the three buttons on again because start_job switches all areas off. Each way back from a
// job to the menu has to come through here, or the buttons stay dead.
void enter_menu()
{
    hit_set_enabled(list(), ITEM_BACKUP, 1);
    hit_set_enabled(list(), ITEM_RESTORE, 1);
    hit_set_enabled(list(), ITEM_BACK, 1);
    screen_set_phase(PHASE_MENU);
}

// A dialog with buttons over the menu: the four texts of a row, or three and a last line of its own.
void ask(int row, int type, int id, const char* last = nullptr)
{
    screen_set_phase(PHASE_DIALOG);
    dlg_open(cfg_text(row, 0), cfg_text(row, 1), cfg_text(row, 2), last ? last : cfg_text(row, 3), type, -1, id, 0);
}

void start_job(WorkerJobFn job, int phase, int busy_row, int busy_id)
{
    hit_set_all_enabled(list(), 0);
    // Has to come before the job starts, since the worker reads g.buffer. It also frees the
    // previous block, so no other job may be running at this point.
    alloc_buffer();
    dlg_open(cfg_text(busy_row, 0), cfg_text(busy_row, 1), cfg_text(busy_row, 2), cfg_text(busy_row, 3), 6, -1, busy_id, 0);
    screen_set_phase(phase);
    wait_icon_start(1000);
    g.job_done = 0;
    // Failure is the preset. It stands when the job is run directly below, because that call's
    // return value is not kept.
    g.job_result = 1;
    CWORKER_THREAD* w = screen_links()->worker0;
    if (!w || thread_start_job(w, job, nullptr) != 0) {
        // No worker: the job counts as failed at once.
        job(nullptr);
        g.job_done = 1;
    }
}

void start_backup() { start_job(job_create, PHASE_BACKUP, 648, DLG_BUSY_BACKUP); }

void start_restore(int check)
{
    g.checking = check;
    // The check on entry and a restore the player asked for run the same job and differ in the
    // busy text. g.checking tells show_result afterwards which one it was.
    start_job(job_restore, PHASE_RESTORE, check ? 632 : 658, DLG_BUSY_RESTORE);
}

void show_notice() { ask(649, 1, DLG_NOTICE); }

void show_result()
{
    render_info_text(nullptr);
    app_reset_to_title();
    // The check on entry ends without a message: both flags are cleared and the menu opens. Only a
    // restore the player chose goes on to the result dialog.
    if (g.checking) {
        g.checking = 0;
        g.check_on_entry = 0;
        enter_menu();
        return;
    }
    char code[160];
    if (g.error_code != 0) {
        const char* label = cfg_text(23, 0);
        // The code is padded to four digits: 7 under the label "Error" reads "Error: (0007)". A
        // missing label becomes an empty string, since %s must not be given null.
        std::snprintf(code, sizeof code, "%s: (%04d)", label ? label : "", g.error_code);
    }
    ask(g.result_row, 1, DLG_RESULT, g.error_code != 0 ? code : nullptr);
}

// A job runs behind its busy box: when the worker is done the box closes, and once it is down the result
// shows. The worker never touches the box itself.
void job_frame(float delta)
{
    dlg_update(delta);
    wait_icon_update();
    if (!g.job_done) {
        CWORKER_THREAD* w = screen_links()->worker0;
        const int r = w ? thread_poll_job(w) : 1;
        // A poll result of 2 means the job is still running. Any other value is kept as its
        // result, and job_done then stops later frames from polling again while the box closes.
        if (r == 2) return;
        g.job_done = 1;
        g.job_result = r;
        dlg_close();
    }
    if (dlg_get_phase() == 1) return;
    dlg_end();
    // The phase has not changed since start_job set it, so it tells which of the two jobs has
    // ended.
    const int phase = screen_mode_phase();
    if (phase == PHASE_BACKUP) {
        if (g.job_result != 0) show_notice();
        else enter_menu();
    } else if (g.job_result != 0) {
        show_result();
    } else {
        g.check_on_entry = 0;
        enter_menu();
    }
}

void dialog_frame(float delta)
{
    dlg_update(delta);
    if (dlg_get_phase() != 2) return;
    // Read before dlg_end, while the dialog is still there to answer for itself.
    const int id = dlg_get_id(), answer = dlg_get_answer();
    dlg_end();
    // The menu is the default outcome, which covers a declined question: ask leaves the areas
    // enabled, so nothing has to be turned on again. The starts below replace this phase with
    // their own.
    screen_set_phase(PHASE_MENU);
    if (id == DLG_ASK_BACKUP && answer == 0) start_backup();
    else if (id == DLG_ASK_RESTORE && answer == 0) start_restore(0);
    else if (id == DLG_NOTICE || id == DLG_RESULT) enter_menu();
}

void leave()
{
    sysse_play2();
    // With all areas off, no item can be chosen while the screen fades out. The mode passed on
    // here is the one advance_fade_out requests at the end.
    hit_set_all_enabled(list(), 0);
    menu_screen_leave_to(&g.screen, g.previous, PHASE_FADE_OUT);
}

void help(int item)
{
    // Relies on being called before input stores the new item in g.hovered. In the other order the
    // two would always be equal and the help line would never change.
    if (table()->help_on != 1 || item == g.hovered) return;
    const int row = item == ITEM_BACKUP ? 616 : item == ITEM_RESTORE ? 624 : item == ITEM_BACK ? 615 : 614;
    help_show_lines(item, row, 0);
}

void input(int item)
{
    game_input_navigate(item);
    // Sounds only on reaching another item; moving off to no item (-1) is silent.
    if (item != g.hovered && item >= 0) sysse_play4();
    help(item);
    g.hovered = item;
    // Asked once and kept, so that all the branches below judge the same press and at most one of
    // them acts.
    const int decide = game_input_decide_pressed(1);
    if (decide && item == ITEM_BACKUP) ask(640, 0, DLG_ASK_BACKUP);
    else if (decide && item == ITEM_RESTORE) ask(650, 0, DLG_ASK_RESTORE);
    else if ((decide && item == ITEM_BACK) || game_input_cancel_pressed(1)) leave();
}

void draw_look(int slot, int item, int look, int alpha)
{
    const HIT_AREA* e = hit_entry(list(), item);
    if (!e) return;
    const HIT_SOURCE_RECT& r = e->looks[look];
    ui_draw_part(0, slot, item, r.x, r.y, r.w, r.h, alpha);
}

void draw_page(int hovered, int alpha)
{
    shared_background_draw();
    for (int i = 0; i < ITEM_BACKUP; ++i) draw_look(SLOT_DECORATIONS, i, 0, alpha);
    if (gx_texture_exists(SLOT_INFO)) {
        if (const HIT_AREA* anchor = hit_entry(list(), table()->info_anchor)) {
            int32_t w = 0, h = 0;
            gx_texture_size(SLOT_INFO, &w, &h);
            gx_draw_sprite(0, SLOT_INFO, anchor->rect_a.x + table()->info_x, anchor->rect_a.y + table()->info_y, 0, 0,
                           w, h, G2D_KIND_BLEND | G2D_CLIP_FLAG, alpha, 0, 0, 0, 0.0f, G2D_P_NONE);
        }
    }
    for (int i = ITEM_BACKUP; i <= ITEM_RESTORE; ++i)
        draw_look(SLOT_BUTTONS, i, !hit_is_enabled(list(), i) ? 2 : hovered == i ? 1 : 0, alpha);
    pointer_fade_draw_item(pointer_fade_global(), 0, hovered == ITEM_BACK ? SLOT_BACK_HOVER : SLOT_BACK, ITEM_BACK, alpha);
    const int phase = screen_mode_phase();
    // True for the phases 3, 4 and 6, the two jobs and the dialog. Loading, the menu and both
    // fades are left out.
    if (phase >= PHASE_BACKUP && phase != PHASE_FADE_OUT) help_draw();
}

void draw_dialog()
{
    if (dlg_get_phase() == 1) dlg_draw();
    const int phase = screen_mode_phase();
    if (phase == PHASE_BACKUP || phase == PHASE_RESTORE) wait_icon_draw();
}

// The title's music runs on into this screen and back when it is the same entry.
int keeps_music(int other_mode)
{
    const int32_t music = table()->music;
    return other_mode == MODE_TITLE && music != -1 && sound_get_entry(0) == music;
}

void start()
{
    render_info_text(nullptr);
}

// ---- the screen's steps ----

int poll_load(SCREEN*, float)
{
    // On 1 the frame ends here and the loader is asked again in the next one. The screen is
    // started only on 0.
    const int r = screen_poll_loader();
    if (r == 1) return SCREEN_FRAME_DONE;
    if (r == 0) menu_screen_start(&g.screen);
    return SCREEN_FRAME_GO_ON;
}

int poll_job(SCREEN*, float delta)
{
    job_frame(delta);
    return SCREEN_FRAME_GO_ON;
}

int poll_dialog(SCREEN*, float delta)
{
    dialog_frame(delta);
    return SCREEN_FRAME_GO_ON;
}

// The input step sees the item under the pointer; the menu's drawing shows it.
int read_input(SCREEN* s) { return g.screen.hovered = screen_read_input_pointer(s); }

int advance_fade_in(SCREEN*, float delta)
{
    if (screen_fade_ended(&g.screen.fade, delta)) {
        // Backup_Init sets check_on_entry, so the first fade-in leads into the check rather than
        // the menu. show_result or job_frame clears it when the check is over.
        if (g.check_on_entry) start_restore(1);
        else enter_menu();
    }
    return SCREEN_FRAME_GO_ON;
}

int advance_fade_out(SCREEN*, float delta)
{
    if (!screen_fade_ended(&g.screen.fade, delta)) return SCREEN_FRAME_GO_ON;
    // The mode change waits for the end of the fade. Without a mode manager nothing is requested,
    // but the frame still ends.
    if (CMODE_MANAGER* m = screen_links()->modes) mode_request(m, g.screen.target, 0);
    return SCREEN_FRAME_DONE;
}

void draw_frame(SCREEN*, float, int phase)
{
    const int look = phase == PHASE_LOAD                                  ? MENU_DRAW_LOADING
                     : phase == PHASE_FADE_IN || phase == PHASE_FADE_OUT ? MENU_DRAW_FADING
                     : phase == PHASE_MENU                                ? MENU_DRAW_INPUT
                                                                          : MENU_DRAW_PLAIN;
    menu_screen_draw(&g.screen, look);
}

// The help line is drawn under the dialogs too: a slide it began goes on there. A job or a dialog that ends
// in its poll hands the devices back that same frame.
constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_LOAD, poll_load, nullptr, 1},
    {PHASE_FADE_IN, nullptr, advance_fade_in, 0},
    {PHASE_MENU, nullptr, screen_advance_help, 0},
    {PHASE_BACKUP, poll_job, screen_advance_help, 1},
    {PHASE_RESTORE, poll_job, screen_advance_help, 1},
    {PHASE_FADE_OUT, nullptr, advance_fade_out, 0},
    {PHASE_DIALOG, poll_dialog, screen_advance_help, 1},
};

// The menu screen's parts (loading, music, fade, drawing) with the screen's own phases.
void setup_frame()
{
    SCREEN& f = g.screen.frame;
    f.phases = PHASES;
    f.phase_count = int(std::size(PHASES));
    f.load_phase = PHASE_LOAD;
    f.input_phase = PHASE_MENU;
    f.input = input;
    f.read_input = read_input;
    f.draw = draw_frame;
    f.input_after_poll = 1;
}

void setup_screen()
{
    MENU_SCREEN& s = g.screen;
    // Starts from an empty record, so nothing from an earlier visit remains. This wipes the frame
    // part too, so setup_frame has to run later.
    s = MENU_SCREEN{};
    s.mode = MODE_BACKUP;
    BACKUP_CONFIG* c = table();
    // The items and the placed flag stay in the configuration table and are only pointed to, so
    // what the menu screen writes through them outlasts this visit.
    s.items = c->items;
    s.item_count = ITEMS;
    s.align = c->align;
    s.placed = &c->items_placed;
    s.help_x = c->help_x;
    s.help_y = c->help_y;
    s.music = c->music;
    s.fade_keys[0] = FADE_IN;
    s.fade_key_count[0] = 1;
    s.fade_keys[1] = FADE_OUT;
    s.fade_key_count[1] = 1;
    s.load = load_job;
    s.start = start;
    s.draw = draw_page;
    s.draw_dialog = draw_dialog;
    s.keeps_music = keeps_music;
}

}  // namespace

size_t backup_buffer_size(int slot_count)
{
    if (slot_count <= 0) return 0;
    const size_t size = BACKUP_BYTES_PER_SLOT * size_t(slot_count);
    // 20 slots give 8192000 bytes, which is used as it is. 21 slots would give 8601600, above the
    // limit, so the buffer becomes 8388608. Saves that no longer fit are left out when the image
    // is built.
    return size > BACKUP_BUFFER_LIMIT ? BACKUP_BUFFER_MAX : size;
}

int backup_build_image(uint8_t* buf, size_t capacity, size_t* image_size)
{
    *image_size = 0;
    if (!buf || capacity < sizeof(BACKUP_IMAGE_HEADER)) return 1;
    BACKUP_IMAGE_HEADER* h = reinterpret_cast<BACKUP_IMAGE_HEADER*>(buf);
    // The zeros matter: an entry with offset and size 0 counts as absent, both here and in
    // backup_check_image.
    std::memset(h, 0, sizeof *h);
    std::memcpy(h->magic, "ZEM", 4);
    h->kind = BACKUP_KIND;
    h->value150 = 150;
    h->version = BACKUP_VERSION;
    clock_local_time(&h->time);
    h->header_size = int32_t(sizeof *h);
    size_t pos = sizeof *h;
    size_t packed = 0;
    if (syssave_pack(buf + pos, capacity - pos, &packed) != 0) return 1;
    h->system_size = int32_t(packed);
    pos += packed;
    CKEY_LIST files{};
    saveload_list_save_files(&files);
    // One scratch record on the heap serves all the saves in turn. If it cannot be had the loop
    // does not run, and the image holds the system save alone and still counts as built.
    CSAVEDATA_GAME* record = new (std::nothrow) CSAVEDATA_GAME;
    for (int language = 0; record && language < BACKUP_LANGUAGES; ++language)
        if (pack_language(language, &files, record, buf, capacity, &pos) != 0) break;
    delete record;
    list_clear(&files);
    *image_size = pos;
    return 0;
}

int backup_check_image(const uint8_t* image, size_t size)
{
    if (!image || size < sizeof(BACKUP_IMAGE_HEADER)) return 1;
    BACKUP_IMAGE_HEADER h;
    // Copied out, so the image pointer needs no particular alignment.
    std::memcpy(&h, image, sizeof h);
    if (std::memcmp(h.magic, "ZEM", 4) != 0 || h.kind != BACKUP_KIND || h.value150 != 150 ||
        h.version != BACKUP_VERSION || h.header_size != int32_t(sizeof h))
        return 1;
    const size_t system_end = sizeof h + size_t(uint32_t(h.system_size));
    if (h.system_size <= 0 || system_end > size) return 1;
    for (int i = 0; i < BACKUP_ENTRIES; ++i) {
        if (h.offsets[i] == 0 && h.sizes[i] == 0) continue;
        // A record may not begin inside the header or the system save. The offset is compared with
        // size before size - offset is formed, which keeps that unsigned difference from wrapping.
        if (h.offsets[i] < 0 || h.sizes[i] <= 0 || size_t(h.offsets[i]) < system_end ||
            size_t(h.offsets[i]) > size || size_t(h.sizes[i]) > size - size_t(h.offsets[i]))
            return 1;
    }
    return 0;
}

int backup_check_on_entry() { return g.check_on_entry; }
int backup_result_row() { return g.result_row; }
int backup_error_code() { return g.error_code; }
size_t backup_image_size() { return g.image_size; }
// Null when no buffer is held. The pointer goes stale with the next job start and on entering or
// leaving the screen.
const uint8_t* backup_buffer() { return g.buffer; }

void Backup_Init()
{
    free_buffer();
    g.image_size = 0;
    // No job has been started yet, so Backup_Exit must not wait for one.
    g.job_done = 1;
    setup_screen();
    CMODE_MANAGER* m = screen_links()->modes;
    g.previous = m ? mode_manager_previous(m) : MODE_TITLE;
    // A missing or negative previous mode falls back to the title, so leaving always has a target.
    if (g.previous < 0) g.previous = MODE_TITLE;
    g.check_on_entry = 1;
    g.checking = 0;
    g.result_row = 659;
    g.error_code = 0;
    g.hovered = -1;
    menu_screen_init(&g.screen);
    setup_frame();
}

void Backup_Main() { menu_screen_main(&g.screen); }

void Backup_Exit()
{
    // A job still running (the program is closing) finishes before its buffer goes; a worker already shut
    // down has joined it.
    CWORKER_THREAD* w = screen_links()->worker0;
    if (!g.job_done && w) thread_wait_job(w);
    g.job_done = 1;
    if (dlg_get_phase() != 0) dlg_end();
    menu_screen_exit(&g.screen);
    free_buffer();
}
