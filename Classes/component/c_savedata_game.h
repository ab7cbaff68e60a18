#pragma once
// CSAVEDATA_GAME: the whole state of a game in progress in one record. Every component keeps its game
// state in its own block of the record; blocks owned by other components are kept here as bytes at their
// stored offsets and sizes. A game save file is the record followed by zero bytes up to 2 MB.
#include <cstddef>
#include <cstdint>

#include "Classes/component/c_savedata_header.h"
#include "engine/base/timer_set.h"
#include "engine/base/tween.h"
#include "engine/script/message_stores.h"
#include "platform/clock.h"

constexpr size_t SCRIPT_STATE_BYTES = 25476;
constexpr size_t SAVE_THUMBNAIL_BYTES = 691252;

struct VAR_RECORD {
    int32_t used;
    int32_t key;
    char text[64];
    int32_t values[4];
    uint8_t unused[8];
};
static_assert(sizeof(VAR_RECORD) == 96);

struct CSAVEDATA_GAME {
    SAVE_HEADER header;
    uint8_t picture_flag;                 // non-zero: the save list shows a fixed picture
    uint8_t zero17[15];
    char summary[4][48];                  // string variables 0, 1; play-time text; date text
    uint32_t flags[64];                   // game flags 0-2047
    int32_t values[2048];
    TWEEN speed;                          // game speed tween
    int32_t play_time;                    // seconds
    int32_t window_state;
    uint8_t zero8708[4];
    uint8_t system_menu[388];             // system menu enabled flag and buttons
    char string_slots[16][64];
    int32_t map_word;
    uint8_t script_state[SCRIPT_STATE_BYTES];
    uint8_t message_click_area[12];
    uint8_t hotspots[64 * 60];
    uint8_t message_window[83184];        // message window state and text areas
    uint8_t message_vars[1088];           // text replacement strings
    int32_t message_align;
    uint8_t text_styles[8 * 68];
    uint8_t text_styles_kept[8 * 68];
    int32_t scroll_plane;
    int32_t fill_color[4];
    int32_t fill_color_previous[4];
    uint8_t planes_objects[78716];        // screen planes and the 64 graphic objects
    uint8_t fade_tint_particle[180];
    uint8_t particle_states[37728];
    uint8_t object_fit[17740];
    uint8_t sound_play_state[1240];
    uint8_t sound_channels[16 * 124];     // channels 10-25
    uint8_t ui_sound_slots[64];
    TIMER_SLOT timers[16];                // the script timers
    uint8_t message_icon[48];
    uint8_t chapter_text[256];
    uint8_t effect_records[4 * 32];
    uint8_t unnamed263132[471888];
    uint8_t object_pictures[94984];
    uint8_t thumbnail[SAVE_THUMBNAIL_BYTES];  // a 24-bit BMP file
    int32_t thumbnail_size;               // bytes of the last capture
    uint32_t checksum;
    uint8_t hotspot_scroll[20];
    uint8_t message_options[16];
    uint8_t object_animation[1048];       // graphic-object animation state, voice state
    BACKLOG_LOG message_log;
    uint8_t after_log[4];
    VAR_RECORD records[4];
};
static_assert(sizeof(CSAVEDATA_GAME) == 2094136);
static_assert(offsetof(CSAVEDATA_GAME, picture_flag) == 16 && offsetof(CSAVEDATA_GAME, summary) == 32);
static_assert(offsetof(CSAVEDATA_GAME, flags) == 224 && offsetof(CSAVEDATA_GAME, values) == 480);
static_assert(offsetof(CSAVEDATA_GAME, speed) == 8672 && offsetof(CSAVEDATA_GAME, play_time) == 8700);
static_assert(offsetof(CSAVEDATA_GAME, window_state) == 8704 && offsetof(CSAVEDATA_GAME, system_menu) == 8712);
static_assert(offsetof(CSAVEDATA_GAME, string_slots) == 9100 && offsetof(CSAVEDATA_GAME, map_word) == 10124);
static_assert(offsetof(CSAVEDATA_GAME, script_state) == 10128);
static_assert(offsetof(CSAVEDATA_GAME, message_click_area) == 35604 && offsetof(CSAVEDATA_GAME, hotspots) == 35616);
static_assert(offsetof(CSAVEDATA_GAME, message_window) == 39456 && offsetof(CSAVEDATA_GAME, message_vars) == 122640);
static_assert(offsetof(CSAVEDATA_GAME, message_align) == 123728 && offsetof(CSAVEDATA_GAME, text_styles) == 123732);
static_assert(offsetof(CSAVEDATA_GAME, text_styles_kept) == 124276 && offsetof(CSAVEDATA_GAME, scroll_plane) == 124820);
static_assert(offsetof(CSAVEDATA_GAME, fill_color) == 124824 && offsetof(CSAVEDATA_GAME, planes_objects) == 124856);
static_assert(offsetof(CSAVEDATA_GAME, fade_tint_particle) == 203572);
static_assert(offsetof(CSAVEDATA_GAME, particle_states) == 203752 && offsetof(CSAVEDATA_GAME, object_fit) == 241480);
static_assert(offsetof(CSAVEDATA_GAME, sound_play_state) == 259220 && offsetof(CSAVEDATA_GAME, sound_channels) == 260460);
static_assert(offsetof(CSAVEDATA_GAME, ui_sound_slots) == 262444 && offsetof(CSAVEDATA_GAME, timers) == 262508);
static_assert(offsetof(CSAVEDATA_GAME, message_icon) == 262700 && offsetof(CSAVEDATA_GAME, chapter_text) == 262748);
static_assert(offsetof(CSAVEDATA_GAME, effect_records) == 263004 && offsetof(CSAVEDATA_GAME, object_pictures) == 735020);
static_assert(offsetof(CSAVEDATA_GAME, thumbnail) == 830004 && offsetof(CSAVEDATA_GAME, thumbnail_size) == 1521256);
static_assert(offsetof(CSAVEDATA_GAME, checksum) == 1521260 && offsetof(CSAVEDATA_GAME, hotspot_scroll) == 1521264);
static_assert(offsetof(CSAVEDATA_GAME, message_options) == 1521284);
static_assert(offsetof(CSAVEDATA_GAME, object_animation) == 1521300 && offsetof(CSAVEDATA_GAME, message_log) == 1522348);
static_assert(offsetof(CSAVEDATA_GAME, records) == 2093752);

constexpr uint32_t SAVEGAME_FILE_SIZE = 2097152;
constexpr int SAVEGAME_SLOT_QUICK = -1;
constexpr int SAVEGAME_SLOT_CONTINUE = -2;
constexpr int SAVEGAME_SLOT_SUSPEND = -3;
constexpr int SAVEGAME_SLOT_MEMORY = -4;

// Work that other components do around writes, loads and resets. Each entry is optional (null: that
// step does nothing); the game layer binds them at start-up.
struct SAVEGAME_LINKS {
    void (*before_load)();                    // stop music and sound group 2, end all script threads
    void (*apply_loaded)();                   // components rebuild from the loaded record
    void (*reset_components)();               // components reset their blocks for a new game
    void (*save_script_state)(uint8_t* state, size_t size);  // machine state into the record
    int (*capture_thumbnail)(uint8_t* area, size_t size, int32_t* used);  // 24-bit BMP of the thumbnail
};
SAVEGAME_LINKS* savegame_links();

CSAVEDATA_GAME* savegame_get_record();
int savegame_flag_get(int f);
void savegame_flag_set(int f, int on);
int32_t savegame_var_get(int i);
void savegame_var_set(int i, int32_t v);

// File paths in the save folder, in the wide flag's form (260 characters). 0, 1 when there is none.
int savegame_path_slot(int slot, void* out, int wide);
int savegame_path_resume(void* out, int suspend, int wide);
// Slot number of "game" + suffix + "_NNN.sav" (three digits), else -1.
int savegame_parse_slot_name(const char16_t* name);
// The same two for a given language instead of the current one (a worker job must not switch it).
int savegame_path_slot_of(int slot, int language, void* out, int wide);
int savegame_parse_slot_name_of(const char16_t* name, int language);

// Slot -4 packs into block (capacity bytes) and sets *size; other slots write their file (file time
// optional).
int savegame_write(void* block, size_t capacity, size_t* size, int slot, const SYSTEMTIME* file_time);
// A file save made ready on the main thread and written from any thread: everything of savegame_write
// that touches the live record (picture, stamp, checksum) is done, and the record copied.
struct SAVEGAME_PREPARED {
    char16_t path[260];
    CSAVEDATA_GAME* image;
};
// 0, or 1 (nothing to free) for the memory slot or a slot without a file name.
int savegame_prepare(int slot, SAVEGAME_PREPARED* out);
int savegame_write_prepared(const SAVEGAME_PREPARED* prepared, const SYSTEMTIME* file_time);
void savegame_prepared_free(SAVEGAME_PREPARED* prepared);
// Reads (unless in_memory) and validates a save image of the slot into buffer (2,094,136 bytes).
int savegame_read_validate(int slot, CSAVEDATA_GAME* buffer, int in_memory, SYSTEMTIME* file_time);
// Validates a whole file image: size, header, checksum and every field the game uses as an index, count,
// offset or size and only ever writes within its range (the blocks' owners check theirs). A field that a
// script may set to any value is taken as it is: where it is used, a value outside its range does nothing.
// Every load, the save list and the data tool's verify come through here. 0 ok, else 1 and a reason.
int savegame_validate_image(const uint8_t* image, size_t size, const char** reason);
// The longest play time a save holds, in seconds (9,999 hours).
constexpr int32_t SAVEGAME_PLAY_TIME_MAX = 35996400;
// The checksum a game save image of sizeof(CSAVEDATA_GAME) bytes must carry.
uint32_t savegame_checksum_of(const uint8_t* image);
// Loads a slot (or a memory image) over the live record after validating it whole; nothing changes
// when it does not validate. skip non-zero → 0 without loading.
int savegame_load(int slot, const CSAVEDATA_GAME* image, int skip);
void savegame_before_load();
void savegame_apply_loaded();

int savegame_resume_valid(int suspend);
int savegame_quick_exists();
int savegame_delete_slot(int slot);

void savegame_reset();
void savegame_stamp();
int savegame_capture_thumbnail(int mode);
// Date text of at most 32 bytes (with the terminator).
void savegame_date_text(char out[32], const SYSTEMTIME* local);
int savegame_pack(void* dest, size_t capacity, size_t* out_size);
