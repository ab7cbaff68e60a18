/*
 * Loads the game's configuration tables from an archive into one static block and hands out
 * pointers and lookups into it. cfg_load is the entry point: it can back up the current tables,
 * then cfg_load_archive reads the entries and cfg_load_entries checks, copies and repairs them.
 * The getters and searches rely on those repairs, such as terminated strings and bounded counts,
 * so a load has to succeed before their results mean anything. A reload can keep the screen sizes
 * and renderer already in use. The random picks share one stored number until it is reset.
 */
#include "Classes/component/config.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/game_input.h"
#include "Classes/component/state_record.h"
#include "engine/base/archive.h"
#include "engine/base/platform_helpers.h"
#include "engine/base/random.h"
#include "engine/base/str.h"
#include "platform/msgbox.h"

namespace {

// The configuration tables, their copy from before the last load, and the random pick.
struct CONFIG_STATE {
    CONFIG_DATA config;
    // Filled only by a cfg_load with keep_old, and all zero before that.
    CONFIG_DATA backup;
    // -1 means that no number has been drawn yet.
    int32_t random_pick = -1;
};
CONFIG_STATE g;

constexpr int32_t kMaxScreenSide = 16384;
constexpr int32_t kMinWorkBufferMb = 2;  // a game save (2 MB) passes through buffer A
constexpr int32_t kMaxWorkBufferMb = 1024;

// Taking the array by reference gives its real size. Text from the archive may fill a field
// completely, and then its last byte is lost to the NUL.
template <size_t N>
void terminate(char (&text)[N])
{
    text[N - 1] = 0;
}

// The items that cover the whole logical screen (the game's one-item array, the options' first-visit OK
// or system-menu close, the gallery's viewer picture, the music room's now-playing off area) take its
// size.
void apply_logical_size(CONFIG_DATA* c)
{
    const int32_t w = c->system.logical_w, h = c->system.logical_h;
    HIT_AREA* covers[] = {&c->game.items[64], &c->options.items[548], &c->cg.items[74], &c->music[0].items[71],
                          &c->music[1].items[71]};
    // Changes sizes only; positions are left to cfg_load_entries. It must run again whenever
    // logical_w or logical_h changes.
    for (HIT_AREA* item : covers) {
        item->w = w;
        item->h = h;
    }
    layout_init_from_config();  // the view fit of the design size into the logical screen
}

bool side_ok(int32_t v) { return v > 0 && v <= kMaxScreenSide; }

// ZEM_RENDERER=0 or 1 chooses the renderer for this run whatever the configuration says; other values are
// refused with a line on standard error.
void apply_renderer_override(SYSTEM_CONFIG* s)
{
    const char* v = std::getenv("ZEM_RENDERER");
    if (!v || !*v) return;
    if (!std::strcmp(v, "0") || !std::strcmp(v, "1")) {
        // The comparisons above leave only a single digit, so the subtraction gives 0 or 1.
        s->renderer_kind = v[0] - '0';
        return;
    }
    std::fprintf(stderr, "ZEM_RENDERER: %s: not 0 or 1; ignored\n", v);
}

// Post-processing of table 0. false when the values cannot be run.
bool fix_system(SYSTEM_CONFIG* s)
{
    terminate(s->caption);
    terminate(s->game_folder);
    terminate(s->icon_file);
    terminate(s->dx_installer);
    for (auto& f : s->font_face) terminate(f);
    terminate(s->gdi_face);
    terminate(s->mail_address);
    for (auto& l : s->link_text) terminate(l);
    if (!side_ok(s->design_w) || !side_ok(s->design_h) || !side_ok(s->logical_w) || !side_ok(s->logical_h))
        return false;
    // The configured value is checked before the override is applied, so a bad one fails the load
    // even when the environment variable names a valid renderer.
    if (s->renderer_kind != 0 && s->renderer_kind != 1) return false;
    apply_renderer_override(s);
    // A size out of range is corrected rather than refused: 0 becomes 2 and 5000 becomes 1024.
    if (s->workbuf_a_mb < kMinWorkBufferMb) s->workbuf_a_mb = kMinWorkBufferMb;
    if (s->workbuf_a_mb > kMaxWorkBufferMb) s->workbuf_a_mb = kMaxWorkBufferMb;
    // Copied after the caption was terminated, so the conversions below stop inside their source.
    std::memcpy(s->caption_copy, s->caption, sizeof s->caption);
    str_ansi_to_wide(s->caption_wide, s->caption_copy, 128);
    str_ansi_to_wide(s->caption_wide2, s->caption, 128);
    // -1 in the table stands for the default, mode 2.
    if (s->right_button_mode == -1) s->right_button_mode = 2;
    return true;
}

// Keeps a count from the archive within the table's fixed capacity, so loops over the records stay
// inside the array. With a maximum of 1024, 1100 becomes 1024 and -3 becomes 0.
template <typename T>
void clamp_count(T* table, int32_t max)
{
    if (table->count < 0) table->count = 0;
    if (table->count > max) table->count = max;
}


}  // namespace

int cfg_load_entries(const uint8_t* const entries[CFG_TABLE_COUNT], const uint32_t sizes[CFG_TABLE_COUNT])
{
    // All entries are checked before one is copied, so a missing entry or wrong size leaves the
    // current tables whole. The size must match exactly, prefix included. A later failure in
    // fix_system does leave the new data in place, and cfg_load has to restore the old.
    for (int i = 0; i < CFG_TABLE_COUNT; ++i)
        if (!entries[i] || sizes[i] != cfg_table_size(i) + CFG_ENTRY_PREFIX) return 1;
    for (int i = 0; i < CFG_TABLE_COUNT; ++i)
        std::memcpy(cfg_table_ptr(&g.config, i), entries[i] + CFG_ENTRY_PREFIX, cfg_table_size(i));

    if (!fix_system(&g.config.system)) return 1;
    // Lets cfg_text return pointers straight into the table as C strings.
    for (auto& row : g.config.text.text)
        for (auto& cell : row) cell[CFG_TEXT_BYTES - 1] = 0;
    clamp_count(&g.config.range_a, 256);
    clamp_count(&g.config.range_b, 1024);
    clamp_count(&g.config.keyed, 1024);
    for (HIT_AREA* item : {&g.config.options.items[548], &g.config.cg.items[74], &g.config.music[0].items[71],
                           &g.config.music[1].items[71]})
        item->x = item->y = 0;
    apply_logical_size(&g.config);
    return 0;
}

// Returns 0 when loaded, 1 when the archive cannot be used and 2 when the user declines to go on
// with a desktop that is too small.
int cfg_load_archive(int language)
{
    char16_t path[STR_MAX_PATH];
    if (archive_make_path(ARCHIVE_KIND_CONFIG, archive_language_suffix(language), path)) return 1;
    CARCHIVE arc;
    arc_construct(&arc);
    if (arc_open(&arc, path)) return 1;
    int result = 1;
    // Entries beyond the expected number are ignored.
    if (arc_entry_count(&arc) >= CFG_TABLE_COUNT && arc_load_range(&arc, 0, CFG_TABLE_COUNT, 0) == 0) {
        const uint8_t* entries[CFG_TABLE_COUNT];
        uint32_t sizes[CFG_TABLE_COUNT];
        for (int i = 0; i < CFG_TABLE_COUNT; ++i) {
            entries[i] = arc_entry_data(&arc, i);
            sizes[i] = arc_entry_size(&arc, i);
        }
        result = cfg_load_entries(entries, sizes);
        // The entry pointers lead into the archive's loaded data, so this has to wait until
        // cfg_load_entries has copied them.
        arc_free_range(&arc);
    }
    arc_close(&arc);
    if (result) return 1;

    // The desktop must hold the logical screen; an unknown desktop size (0) asks nothing.
    int dw = 0, dh = 0;
    desktop_size(&dw, &dh);
    const SYSTEM_CONFIG& s = g.config.system;
    // One short side is enough to ask: a 1280x1024 logical screen on a 1366x768 desktop fails on
    // height. No is the default button, so just pressing Enter declines.
    if (dw > 0 && dh > 0 && (dw < s.logical_w || dh < s.logical_h)) {
        char16_t text[APP_EXIT_TEXT_CHARS];
        str_format_n_w(text, APP_EXIT_TEXT_CHARS, app_message_text(15), s.logical_w, s.logical_h, dw, dh);
        if (msgbox_show(text, app_box_caption(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
            app_set_exit_message(16);
            return 2;
        }
    }
    return 0;
}

// Both kinds of failure return 1; the exit message tells them apart. Code 2 has already set
// message 16, so 14 is set for code 1 alone.
int cfg_load(int language, int keep_old)
{
    if (keep_old) std::memcpy(&g.backup, &g.config, sizeof g.config);
    // Without keep_old, a failed load does not bring the previous tables back.
    std::memset(&g.config, 0, sizeof g.config);
    int r = cfg_load_archive(language);
    if (r != 0) {
        if (keep_old) std::memcpy(&g.config, &g.backup, sizeof g.config);
        if (r == 1) app_set_exit_message(14);
        return 1;
    }
    // On a first load the backup is all zero, and its width of 0 keeps those empty sizes from
    // replacing the loaded ones.
    if (keep_old && g.backup.system.logical_w > 0) {
        // The window, the renderer and its surfaces were made for the sizes in force: keep them.
        SYSTEM_CONFIG& s = g.config.system;
        s.design_w = g.backup.system.design_w;
        s.design_h = g.backup.system.design_h;
        s.logical_w = g.backup.system.logical_w;
        s.logical_h = g.backup.system.logical_h;
        // So was the renderer (the running one, after any fall-back to the software renderer).
        s.renderer_kind = g.backup.system.renderer_kind;
        // cfg_load_entries fitted the covering items to the new file's size, so they must be
        // fitted again to the restored one.
        apply_logical_size(&g.config);
    }
    return 0;
}

// The getters return addresses inside the static block. They stay valid across a reload, but the
// contents behind them change.
CONFIG_DATA* cfg_data() { return &g.config; }
const SYSTEM_CONFIG* cfg_get_system() { return &g.config.system; }
SYSTEM_CONFIG* cfg_get_system_rw() { return &g.config.system; }
TITLE_CONFIG* cfg_get_title() { return &g.config.title; }
GAME_CONFIG* cfg_get_game() { return &g.config.game; }
const MSGLOG_LAYOUT* cfg_get_game_sub() { return &g.config.game.log; }
SAVELOAD_CONFIG* cfg_get_saveload() { return &g.config.saveload; }

int cfg_saveload_enabled() { return g.config.saveload.present != 0 && g.config.saveload.saving_allowed != 0; }

OPTIONS_CONFIG* cfg_get_options() { return &g.config.options; }
CG_CONFIG* cfg_get_cg() { return &g.config.cg; }
// A variant other than 1 selects the first table, so no index can run past the pair.
MUSIC_CONFIG* cfg_get_music(int variant) { return &g.config.music[variant == 1 ? 1 : 0]; }
SCENE_CONFIG* cfg_get_scene(int variant) { return &g.config.scene[variant == 1 ? 1 : 0]; }
EXTRAS_CONFIG* cfg_get_extras() { return &g.config.extras; }
NAMEENTRY_CONFIG* cfg_get_nameentry() { return &g.config.nameentry; }
CHAPTER_CONFIG* cfg_get_chapter() { return &g.config.chapter; }
MAP_CONFIG* cfg_get_map() { return &g.config.map; }
MANUAL_CONFIG* cfg_get_manual() { return &g.config.manual; }
MODE16_CONFIG* cfg_get_mode16() { return &g.config.mode16; }
BACKUP_CONFIG* cfg_get_backup() { return &g.config.backup; }
STATUS_CONFIG* cfg_get_status() { return &g.config.status; }

int cfg_get_renderer_kind() { return g.config.system.renderer_kind; }
int cfg_get_min_texture_size() { return g.config.system.min_texture_size; }
int cfg_get_shader_requirement() { return g.config.system.shader_requirement; }
int cfg_get_sound_mode() { return g.config.system.sound_mode; }
int cfg_get_right_click_mode() { return g.config.system.right_button_mode; }

void cfg_logical_size(int* w, int* h)
{
    if (w) *w = g.config.system.logical_w;
    if (h) *h = g.config.system.logical_h;
}

// Outside the table the result is an empty string and never null, which cfg_text_exists relies on
// when it reads the first character.
const char* cfg_text(int row, int column)
{
    if (row < 0 || row >= CFG_TEXT_ROWS || column < 0 || column >= CFG_TEXT_COLUMNS) return "";
    return g.config.text.text[row][column];
}

const char* cfg_text_flat(int n)
{
    // Needed because -4 would give row 662, column 0, a cell before the flat area. For valid
    // input, 6 gives row 664, column 2.
    if (n < 0) return "";
    return cfg_text(663 + n / 4, n % 4);
}

int cfg_text_exists(int row, int column) { return cfg_text(row, column)[0] != 0; }

// Both bounds are inclusive. Where ranges overlap, the earliest record in the table wins.
const RANGE_A_RECORD* cfg_find_range_a(int v)
{
    for (int i = 0; i < g.config.range_a.count && i < 256; ++i) {
        const RANGE_A_RECORD& r = g.config.range_a.records[i];
        if (r.low <= v && v <= r.high) return &r;
    }
    return nullptr;
}

const RANGE_B_RECORD* cfg_find_range_b(int v)
{
    for (int i = 0; i < g.config.range_b.count && i < 1024; ++i) {
        const RANGE_B_RECORD& r = g.config.range_b.records[i];
        if (r.low <= v && v <= r.high) return &r;
    }
    return nullptr;
}

const KEYED_RECORD* cfg_find_keyed(int key, int v)
{
    for (int i = 0; i < g.config.keyed.count && i < 1024; ++i) {
        const KEYED_RECORD& r = g.config.keyed.records[i];
        if (r.key != key) continue;
        // A high of -1 marks a single value: low 5 with high -1 matches 5 alone, while low 5 with
        // high 8 matches 5 to 8.
        if (r.high == -1 ? v == r.low : (r.low <= v && v <= r.high)) return &r;
    }
    return nullptr;
}

// The list holds its count first, then the values. One draw serves every list until
// cfg_reset_random, so lists of equal length pick the same position. With a draw of 7 and 3
// values, 7 % 3 = 1 returns list[2]. A count of 0 still returns list[1], so that element must
// exist.
int32_t cfg_pick_random(const int32_t* list)
{
    int32_t n = list[0];
    if (n <= 1) return list[1];
    if (g.random_pick < 0) g.random_pick = rnd_next();
    return list[1 + g.random_pick % n];
}

int32_t cfg_pick_list(const CFG_PICK_LIST* list, int room)
{
    constexpr int kValues = int(sizeof list->values / sizeof list->values[0]);
    int32_t copy[1 + kValues];
    // The count is limited by the caller's room and by the array itself. If it comes to 0, the
    // first value is returned.
    copy[0] = std::clamp<int32_t>(list->count, 0, std::clamp(room, 0, kValues));
    std::memcpy(copy + 1, list->values, sizeof list->values);
    return cfg_pick_random(copy);
}

void cfg_reset_random() { g.random_pick = -1; }
void cfg_reset_state() { state_record_reset(&g); }

int32_t cfg_bit_mask(int i)
{
    static const int32_t masks[9] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
    // An index outside 0-8 gives 0, a mask that matches no bit.
    return i >= 0 && i < 9 ? masks[i] : 0;
}
