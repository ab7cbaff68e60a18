#pragma once
// The 22 configuration tables of the config archive ("config" + language suffix + ".dat"), loaded once at
// start-up (and again by the boot for another language) and read-only afterwards, except the image-cache
// switch and the items-placed words of the screen tables.
//
// The records are stored little-endian exactly as declared here (the screens' tables in config_tables.h);
// the data tool writes and prints them by these same structs and names.
#include <cstddef>
#include <cstdint>

#include "Classes/component/config_tables.h"

// ---- table 0 ----
struct SYSTEM_CONFIG {
    int32_t flags;                    // 0x00010000 font archive, 0x01000000 runtime check, 0x02000000 installer
    int32_t region;                   // default language of a new system save; 0 dates year first
    uint8_t reserved_8[256];
    char16_t caption_wide[128];       // wide copy of caption_copy, made at load
    char16_t caption_wide2[128];      // wide copy of caption, made at load: window text and box caption
    char caption_copy[128];           // overwritten at load with caption
    char caption[128];                // window caption text
    char game_folder[128];            // save folder name under "My Games\"
    int32_t icon_switch;
    char icon_file[64];               // relative to the data folder
    uint8_t reserved_1228[16];
    char dx_installer[260];           // relative to the data folder
    int32_t frame_wait_ms;            // sleep after every frame
    int32_t workbuf_a_mb;
    int32_t unattended_run;
    int32_t title_idle_seconds;
    int32_t auto_save;
    int32_t scene_unlock_form;
    int32_t ask_language;
    uint8_t reserved_1532[88];
    int32_t font_entry[3];            // bitmap-font entry of the font archive, -1 a GDI font
    char font_face[3][64];
    int32_t font_points[3];
    int32_t font_id[3];
    char gdi_face[32];
    int32_t gdi_weight;
    int32_t renderer_kind;            // 0 software, 1 drawing device
    int32_t min_texture_size;
    int32_t shader_requirement;
    int32_t design_w, design_h;       // size for which screens and pictures are laid out
    int32_t logical_w, logical_h;     // the program's screen size before DPI scaling
    int32_t splash_entry;             // ui archive entry, -1 black
    int32_t loader_thread;
    int32_t reserved_1920;
    int32_t image_cache;
    int32_t cache_budget[3];
    int32_t cache_max_image;
    int32_t reserved_1944;
    int32_t effect_layer[3];
    uint8_t fade_rgba[4];
    uint8_t log_backdrop_rgba[4];
    RES_ENTRY variants[2][8];         // {width, height, ui entry}: list 0 splash, list 1 menu bar
    int32_t sound_mode;
    int32_t music_loop_entry;         // -1 none
    int32_t sound_loop_entry;         // -1 none
    int32_t system_sounds[6];         // -1 none
    int32_t async_sound;
    int32_t reserved_2200;
    int32_t voice_loading;
    int32_t reserved_2208;
    int32_t right_button_mode;        // -1 in the file reads as 2
    int32_t pad_switch;
    uint8_t reserved_2220[8];
    int32_t handle_up;                // floating handle: upward drag threshold (skip)
    int32_t handle_down;              // downward threshold (its action)
    int32_t handle_left;              // leftward threshold (its action)
    int32_t handle_right;             // rightward limit
    int32_t handle_dead_zone;         // before an axis is chosen
    int32_t swipe;                    // game screen: a held drag advances the text
    int32_t swipe_distance;           // in percent of the window width
    int32_t wait_indicator[5];        // frame count, interval, x, y, ui entry (-1 none)
    DIALOG_LAYOUT message_dialog;     // its button_picture replaces interface entry 25 at boot (-1 keeps it)
    uint8_t reserved_3132[872];
    HELP_SETTINGS help_caption;
    char mail_address[128];
    char link_text[8][128];
    int32_t idle_timer;
    int32_t idle_seconds;
    int32_t reserved_5224;
};
static_assert(sizeof(SYSTEM_CONFIG) == 5228);
static_assert(offsetof(SYSTEM_CONFIG, caption_wide) == 264 && offsetof(SYSTEM_CONFIG, caption_wide2) == 520);
static_assert(offsetof(SYSTEM_CONFIG, caption_copy) == 776 && offsetof(SYSTEM_CONFIG, caption) == 904);
static_assert(offsetof(SYSTEM_CONFIG, game_folder) == 1032 && offsetof(SYSTEM_CONFIG, icon_switch) == 1160);
static_assert(offsetof(SYSTEM_CONFIG, icon_file) == 1164 && offsetof(SYSTEM_CONFIG, dx_installer) == 1244);
static_assert(offsetof(SYSTEM_CONFIG, frame_wait_ms) == 1504 && offsetof(SYSTEM_CONFIG, ask_language) == 1528);
static_assert(offsetof(SYSTEM_CONFIG, font_entry) == 1620 && offsetof(SYSTEM_CONFIG, font_face) == 1632);
static_assert(offsetof(SYSTEM_CONFIG, font_points) == 1824 && offsetof(SYSTEM_CONFIG, font_id) == 1836);
static_assert(offsetof(SYSTEM_CONFIG, gdi_face) == 1848 && offsetof(SYSTEM_CONFIG, renderer_kind) == 1884);
static_assert(offsetof(SYSTEM_CONFIG, design_w) == 1896 && offsetof(SYSTEM_CONFIG, logical_h) == 1908);
static_assert(offsetof(SYSTEM_CONFIG, loader_thread) == 1916 && offsetof(SYSTEM_CONFIG, image_cache) == 1924);
static_assert(offsetof(SYSTEM_CONFIG, cache_max_image) == 1940 && offsetof(SYSTEM_CONFIG, effect_layer) == 1948);
static_assert(offsetof(SYSTEM_CONFIG, fade_rgba) == 1960 && offsetof(SYSTEM_CONFIG, variants) == 1968);
static_assert(offsetof(SYSTEM_CONFIG, sound_mode) == 2160 && offsetof(SYSTEM_CONFIG, system_sounds) == 2172);
static_assert(offsetof(SYSTEM_CONFIG, async_sound) == 2196 && offsetof(SYSTEM_CONFIG, voice_loading) == 2204);
static_assert(offsetof(SYSTEM_CONFIG, right_button_mode) == 2212 && offsetof(SYSTEM_CONFIG, pad_switch) == 2216);
static_assert(offsetof(SYSTEM_CONFIG, handle_up) == 2228 && offsetof(SYSTEM_CONFIG, handle_dead_zone) == 2244);
static_assert(offsetof(SYSTEM_CONFIG, swipe) == 2248 && offsetof(SYSTEM_CONFIG, swipe_distance) == 2252);
static_assert(offsetof(SYSTEM_CONFIG, wait_indicator) == 2256 && offsetof(SYSTEM_CONFIG, message_dialog) == 2276);
static_assert(offsetof(SYSTEM_CONFIG, message_dialog.button_picture) == 2908);
static_assert(offsetof(SYSTEM_CONFIG, help_caption) == 4004);
static_assert(offsetof(SYSTEM_CONFIG, mail_address) == 4064 && offsetof(SYSTEM_CONFIG, link_text) == 4192);
static_assert(offsetof(SYSTEM_CONFIG, idle_timer) == 5216 && offsetof(SYSTEM_CONFIG, idle_seconds) == 5220);

// ---- table 1: message texts, 1,175 rows x 4 variants of 128 bytes ----
constexpr int CFG_TEXT_ROWS = 1175;
constexpr int CFG_TEXT_COLUMNS = 4;
constexpr int CFG_TEXT_BYTES = 128;
struct TEXT_CONFIG {
    char text[CFG_TEXT_ROWS][CFG_TEXT_COLUMNS][CFG_TEXT_BYTES];
};
static_assert(sizeof(TEXT_CONFIG) == 601600);

// ---- tables 2-4: ranges and keyed records ----
struct RANGE_A_RECORD {
    int16_t low, high;
    uint8_t data[8];
};
struct RANGE_A_CONFIG {
    int32_t count;
    RANGE_A_RECORD records[256];
};
static_assert(sizeof(RANGE_A_RECORD) == 12 && sizeof(RANGE_A_CONFIG) == 3076);

struct RANGE_B_RECORD {
    int16_t low, high;
    int16_t values[5];
    uint8_t unused[2];
};
struct RANGE_B_CONFIG {
    int32_t count;
    RANGE_B_RECORD records[1024];
};
static_assert(sizeof(RANGE_B_RECORD) == 16 && sizeof(RANGE_B_CONFIG) == 16388);

struct KEYED_RECORD {
    uint8_t key;
    uint8_t unused[3];
    int32_t low, high;  // high -1: the record matches low alone
    int16_t values[8];
};
struct KEYED_CONFIG {
    int32_t count;
    KEYED_RECORD records[1024];
};
static_assert(sizeof(KEYED_RECORD) == 28 && sizeof(KEYED_CONFIG) == 28676);

// All 22 tables end to end in table order.
struct CONFIG_DATA {
    SYSTEM_CONFIG system;
    TEXT_CONFIG text;
    RANGE_A_CONFIG range_a;
    RANGE_B_CONFIG range_b;
    KEYED_CONFIG keyed;
    TITLE_CONFIG title;
    GAME_CONFIG game;
    SAVELOAD_CONFIG saveload;
    OPTIONS_CONFIG options;
    CG_CONFIG cg;
    MUSIC_CONFIG music[2];
    SCENE_CONFIG scene[2];
    EXTRAS_CONFIG extras;
    NAMEENTRY_CONFIG nameentry;
    CHAPTER_CONFIG chapter;
    MAP_CONFIG map;
    MANUAL_CONFIG manual;
    MODE16_CONFIG mode16;
    BACKUP_CONFIG backup;
    STATUS_CONFIG status;
};
static_assert(sizeof(CONFIG_DATA) == 1083924);

constexpr int CFG_TABLE_COUNT = 22;
constexpr int CFG_ENTRY_PREFIX = 32;  // bytes before each table's record in its archive entry
// Record size of table i (0-21), 0 outside.
uint32_t cfg_table_size(int table);
// Where table i lies inside a CONFIG_DATA.
void* cfg_table_ptr(CONFIG_DATA* data, int table);

// Loads the configuration of a language (0-2). With keep_old the tables in force are restored when the
// load fails. 0 ok; 1 failed (exit text: message 14, or 16 after the resolution question was declined).
int cfg_load(int language, int keep_old);
// 0 ok, 1 failed, 2 declined at the resolution question.
int cfg_load_archive(int language);
// Checks and copies the 22 entries (each 32 bytes + the record) and post-processes them. 0, 1 when an
// entry has the wrong size or the values cannot be run (sizes, renderer kind).
int cfg_load_entries(const uint8_t* const entries[CFG_TABLE_COUNT], const uint32_t sizes[CFG_TABLE_COUNT]);

CONFIG_DATA* cfg_data();
const SYSTEM_CONFIG* cfg_get_system();
SYSTEM_CONFIG* cfg_get_system_rw();  // the image-cache switch is cleared at run time
TITLE_CONFIG* cfg_get_title();
GAME_CONFIG* cfg_get_game();
const MSGLOG_LAYOUT* cfg_get_game_sub();  // the message log's layout
SAVELOAD_CONFIG* cfg_get_saveload();
int cfg_saveload_enabled();
OPTIONS_CONFIG* cfg_get_options();
CG_CONFIG* cfg_get_cg();
MUSIC_CONFIG* cfg_get_music(int variant);
SCENE_CONFIG* cfg_get_scene(int variant);
EXTRAS_CONFIG* cfg_get_extras();
NAMEENTRY_CONFIG* cfg_get_nameentry();
CHAPTER_CONFIG* cfg_get_chapter();
MAP_CONFIG* cfg_get_map();
MANUAL_CONFIG* cfg_get_manual();
MODE16_CONFIG* cfg_get_mode16();
BACKUP_CONFIG* cfg_get_backup();
STATUS_CONFIG* cfg_get_status();

int cfg_get_renderer_kind();
int cfg_get_min_texture_size();
int cfg_get_shader_requirement();
int cfg_get_sound_mode();
int cfg_get_right_click_mode();
// The program's logical size (SYSTEM_CONFIG 1904, 1908).
void cfg_logical_size(int* w, int* h);

// Text of a row and column; "" outside the table.
const char* cfg_text(int row, int column);
const char* cfg_text_flat(int n);  // cfg_text(663 + n / 4, n % 4)
int cfg_text_exists(int row, int column);

const RANGE_A_RECORD* cfg_find_range_a(int v);
const RANGE_B_RECORD* cfg_find_range_b(int v);
const KEYED_RECORD* cfg_find_keyed(int key, int v);

// A value of a list {int count n, n ints}: the first for n <= 1, else value r mod n with one r drawn on the
// first call with n > 1 and kept for the run.
int32_t cfg_pick_random(const int32_t* list);
// cfg_pick_random over a table's list, its count held to the smaller of `room` and the list's four values.
int32_t cfg_pick_list(const CFG_PICK_LIST* list, int room);
// Forgets the kept number (tests).
void cfg_reset_random();
// The tables, their backup and the random pick as a fresh program has them (all zero, no pick).
void cfg_reset_state();
int32_t cfg_bit_mask(int i);
