#pragma once
// CSAVEDATA_SYSTEM: the record that outlives a game (settings, window position, language, system flags
// and values, the read-text table), stored whole as "system.sav" (the record followed by zero bytes up to
// 1 MB). Every field is at its stored offset; ints are little-endian.
#include <cstddef>
#include <cstdint>

#include "Classes/component/c_savedata_header.h"
#include "engine/script/message_stores.h"

struct APP_SETTINGS {
    int32_t text_speed;
    int32_t text_setting2;      // auto-mode wait
    int32_t setting3;
    int32_t defaults_applied;   // the two following ints hold their defaults
    int32_t all_sound;
    int32_t master_volume;
    uint8_t reserved24[268];
    int32_t run_in_background;
    uint8_t screen_mode;        // 0 windowed, 1 exclusive full screen, 2 borderless full screen
    uint8_t reserved297;
    uint8_t option298;
    uint8_t option299;
};
static_assert(sizeof(APP_SETTINGS) == 300);
static_assert(offsetof(APP_SETTINGS, all_sound) == 16 && offsetof(APP_SETTINGS, master_volume) == 20);
static_assert(offsetof(APP_SETTINGS, run_in_background) == 292 && offsetof(APP_SETTINGS, screen_mode) == 296);
static_assert(offsetof(APP_SETTINGS, option298) == 298);

struct USER_SETTINGS {
    int32_t version;             // 6
    uint8_t options4[4];         // 5: a click stops auto mode; 6: font colour choice
    int32_t sound_switch[36];    // categories 0-3, then the voices of characters 0-31
    int32_t volume[36];          // 0-100, same order
    uint8_t banner_time;         // 0-4
    uint8_t reserved297[3];
    uint8_t frame_opacity;       // percent
    uint8_t handle_opacity;      // percent
    int16_t handle_x;
    int16_t handle_y;
    uint8_t handle_auto_hide;    // 1 5 s, 2 15 s, 3 30 s, 0 never
    uint8_t options307[4];       // 308 picture variant, 309 stay after saving, 310 read by opcode 163
    uint8_t reserved311;
    int32_t confirm_bits;
    uint8_t action_codes[8];     // 316-323
    uint8_t handle_drag_v;       // 324
    uint8_t handle_drag_h;       // 325
    uint8_t reserved326[2];
    uint8_t voice_bytes[32];     // 328 + k
    int32_t level;               // 0-100
    uint8_t pad_buttons[4];      // 364 cancel, 365 decide, copied from the options table at boot
    uint8_t reserved368[600];
};
static_assert(sizeof(USER_SETTINGS) == 968);
static_assert(offsetof(USER_SETTINGS, sound_switch) == 8 && offsetof(USER_SETTINGS, volume) == 152);
static_assert(offsetof(USER_SETTINGS, banner_time) == 296 && offsetof(USER_SETTINGS, frame_opacity) == 300);
static_assert(offsetof(USER_SETTINGS, handle_x) == 302 && offsetof(USER_SETTINGS, handle_y) == 304);
static_assert(offsetof(USER_SETTINGS, handle_auto_hide) == 306 && offsetof(USER_SETTINGS, options307) == 307);
static_assert(offsetof(USER_SETTINGS, confirm_bits) == 312 && offsetof(USER_SETTINGS, action_codes) == 316);
static_assert(offsetof(USER_SETTINGS, handle_drag_v) == 324 && offsetof(USER_SETTINGS, voice_bytes) == 328);
static_assert(offsetof(USER_SETTINGS, level) == 360 && offsetof(USER_SETTINGS, pad_buttons) == 364);

struct CSAVEDATA_SYSTEM {
    SAVE_HEADER header;
    uint8_t zero16[16];
    int32_t window_x;             // 0x80000000: no saved position
    int32_t window_y;
    uint8_t language;             // 0, 1, 2: archive suffix "", "_en", "_es"
    uint8_t zero41[23];
    uint8_t reserved64[92];       // checksummed range starts at 64
    int32_t options_page;
    uint32_t flags_low[64];       // system flags 0-2047
    int32_t values[256];
    int16_t saveload_word1;
    int16_t saveload_word2;
    APP_SETTINGS settings1;
    READ_TEXT_TABLE read_text;   // the message engine's read-text table
    uint32_t checksum;
    USER_SETTINGS settings2;
    uint8_t text1[128];
    uint8_t text2[64];
    uint8_t text3[64];
    uint32_t flags_high[64];      // system flags 2048-4095
};
static_assert(sizeof(CSAVEDATA_SYSTEM) == 789664);
static_assert(offsetof(CSAVEDATA_SYSTEM, window_x) == 32 && offsetof(CSAVEDATA_SYSTEM, window_y) == 36);
static_assert(offsetof(CSAVEDATA_SYSTEM, language) == 40 && offsetof(CSAVEDATA_SYSTEM, options_page) == 156);
static_assert(offsetof(CSAVEDATA_SYSTEM, flags_low) == 160 && offsetof(CSAVEDATA_SYSTEM, values) == 416);
static_assert(offsetof(CSAVEDATA_SYSTEM, saveload_word1) == 1440 && offsetof(CSAVEDATA_SYSTEM, saveload_word2) == 1442);
static_assert(offsetof(CSAVEDATA_SYSTEM, settings1) == 1444 && offsetof(CSAVEDATA_SYSTEM, read_text) == 1744);
static_assert(offsetof(CSAVEDATA_SYSTEM, checksum) == 788180 && offsetof(CSAVEDATA_SYSTEM, settings2) == 788184);
static_assert(offsetof(CSAVEDATA_SYSTEM, text1) == 789152 && offsetof(CSAVEDATA_SYSTEM, text2) == 789280);
static_assert(offsetof(CSAVEDATA_SYSTEM, text3) == 789344 && offsetof(CSAVEDATA_SYSTEM, flags_high) == 789408);

constexpr uint32_t SYSSAVE_FILE_SIZE = 1048576;
constexpr int32_t SYSSAVE_NO_POSITION = int32_t(0x80000000u);

CSAVEDATA_SYSTEM* syssave_get_record();
APP_SETTINGS* syssave_get_settings1();
USER_SETTINGS* syssave_get_settings2();
int syssave_settings1_changed(const APP_SETTINGS* snapshot);
int syssave_settings2_changed(const USER_SETTINGS* snapshot);

int syssave_flag_get(int f);
void syssave_flag_set(int f, int on);
int32_t syssave_var_get(int i);
void syssave_var_set(int i, int32_t v);
int syssave_get_language();
void syssave_set_language(int language);
int syssave_is_dirty();
void syssave_set_dirty(int v);
int syssave_created_now();

// Save folder + "system.sav" (wide).
void syssave_path(char16_t out[260]);

int syssave_boot_load();
int syssave_read_validate();
void syssave_reset();
// The record and its flags as a fresh program has them (all zero: not even the defaults syssave_reset sets).
void syssave_reset_state();
int syssave_write();
// The record with a fresh checksum, copied for a writer on another thread; syssave_write_snapshot writes
// such a copy (0 with saving off, 1 on failure).
void syssave_snapshot(CSAVEDATA_SYSTEM* out);
int syssave_write_snapshot(const CSAVEDATA_SYSTEM* image);
int syssave_write_settings();
void syssave_update_checksum(CSAVEDATA_SYSTEM* record);
void syssave_delete();
int syssave_read_window_pos(int32_t* x, int32_t* y);
int syssave_write_window_pos(int32_t x, int32_t y);

// Validates a whole "system.sav" image (size, header, checksum and the fields the game uses). 0 when
// it can be used; else 1 and a short reason.
int syssave_validate_image(const uint8_t* image, size_t size, const char** reason);
// The checksum a system save image of sizeof(CSAVEDATA_SYSTEM) bytes must carry.
uint32_t syssave_checksum_of(const uint8_t* image);

// The whole record as one compressed block (dest of at least blk_compress_bound(record size) bytes).
int syssave_pack(void* dest, size_t capacity, size_t* out_size);

int syssave_screen_enabled(int mode);
void syssave_pair_flag_update(int a, int b);
int syssave_pair_flag_get();
void syssave_set_word(int v);
int syssave_runtime_word_get();
void syssave_runtime_word_set(int v);
