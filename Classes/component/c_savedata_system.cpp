// The system save record and "system.sav".
#include "Classes/component/c_savedata_system.h"

#include <cstring>
#include <new>

#include "Classes/component/c_savedata_config.h"
#include "Classes/component/config.h"
#include "Classes/component/state_record.h"
#include "engine/base/block.h"
#include "engine/base/file.h"
#include "engine/base/str.h"

namespace {

// The system record and its run-time flags.
struct SYSSAVE_STATE {
    // Written to disk just as it lies in memory, so a change to its layout changes the file
    // format. The ints after it are never stored.
    CSAVEDATA_SYSTEM record;
    int created_now;
    int dirty;
    int pair_flag;
    int runtime_word;
};
// Static storage starts zeroed. Until syssave_reset or a successful read runs, the record has no
// valid header and its window position is 0,0, not SYSSAVE_NO_POSITION.
SYSSAVE_STATE g;

constexpr uint32_t TEXT_FIELD_SCRAMBLE = 0x5A3C96E1u;

int saving_on() { return savecfg_saving_on(); }

// Takes the user block from the options table, or zeros when there is none. The version is forced
// to 6 either way, because syssave_read_validate replaces a block below 6 and a lower number here
// would throw the user's settings away at the next load.
void default_user_settings(USER_SETTINGS* s)
{
    const OPTIONS_CONFIG* o = savecfg_options();
    if (o) {
        *s = o->default_user;
    } else {
        std::memset(s, 0, sizeof *s);
    }
    s->version = 6;
}

// defaults_applied is taken over from the table as it stands. If it is 0, syssave_read_validate
// fills all_sound and master_volume again on the next load.
void default_settings(CSAVEDATA_SYSTEM* r)
{
    const OPTIONS_CONFIG* o = savecfg_options();
    if (o) {
        r->settings1 = o->default_app;
    } else {
        std::memset(&r->settings1, 0, sizeof r->settings1);
    }
    default_user_settings(&r->settings2);
}

bool path_of(char16_t out[260])
{
    syssave_path(out);
    return out[0] != 0;
}

}  // namespace

CSAVEDATA_SYSTEM* syssave_get_record() { return &g.record; }
APP_SETTINGS* syssave_get_settings1() { return &g.record.settings1; }
USER_SETTINGS* syssave_get_settings2() { return &g.record.settings2; }

// Compares field by field, so differences in the reserved bytes do not count. A field added to
// APP_SETTINGS must be added here too, or an edit to it goes unnoticed.
int syssave_settings1_changed(const APP_SETTINGS* s)
{
    const APP_SETTINGS& l = g.record.settings1;
    return s->text_speed != l.text_speed || s->text_setting2 != l.text_setting2 || s->setting3 != l.setting3 ||
                   s->defaults_applied != l.defaults_applied || s->all_sound != l.all_sound ||
                   s->master_volume != l.master_volume || s->run_in_background != l.run_in_background ||
                   s->screen_mode != l.screen_mode || s->option298 != l.option298 || s->option299 != l.option299
               ? 1
               : 0;
}

// The version, action codes 2 and 3, the voice bytes and the reserved bytes are not compared, so a
// difference in those alone gives 0.
int syssave_settings2_changed(const USER_SETTINGS* s)
{
    const USER_SETTINGS& l = g.record.settings2;
    bool changed = std::memcmp(s->options4, l.options4, 4) != 0 ||
                   std::memcmp(s->sound_switch, l.sound_switch, sizeof l.sound_switch) != 0 ||
                   std::memcmp(s->volume, l.volume, sizeof l.volume) != 0 || s->banner_time != l.banner_time ||
                   s->frame_opacity != l.frame_opacity || s->handle_opacity != l.handle_opacity ||
                   s->handle_x != l.handle_x || s->handle_y != l.handle_y ||
                   s->handle_auto_hide != l.handle_auto_hide || std::memcmp(s->options307, l.options307, 4) != 0 ||
                   s->confirm_bits != l.confirm_bits || s->action_codes[0] != l.action_codes[0] ||
                   s->action_codes[1] != l.action_codes[1] ||
                   std::memcmp(s->action_codes + 4, l.action_codes + 4, 4) != 0 ||
                   s->handle_drag_v != l.handle_drag_v || s->handle_drag_h != l.handle_drag_h ||
                   s->level != l.level || std::memcmp(s->pad_buttons, l.pad_buttons, 4) != 0;
    return changed ? 1 : 0;
}

// Flags are packed 32 to a word in two arrays that lie far apart in the record. Flag 2083 is 35 in
// the high array: word 1, bit 3. A number outside 0-4095 reads as 0.
int syssave_flag_get(int f)
{
    if (f >= 0 && f < 2048) return int((g.record.flags_low[f / 32] >> (f % 32)) & 1u);
    if (f >= 2048 && f < 4096) return int((g.record.flags_high[(f - 2048) / 32] >> ((f - 2048) % 32)) & 1u);
    return 0;
}

// Uses the same split as syssave_flag_get. An out-of-range number returns before any word is
// chosen, so nothing else in the record can be hit.
void syssave_flag_set(int f, int on)
{
    uint32_t* word;
    uint32_t bit;
    if (f >= 0 && f < 2048) {
        word = &g.record.flags_low[f / 32];
        bit = 1u << (f % 32);
    } else if (f >= 2048 && f < 4096) {
        word = &g.record.flags_high[(f - 2048) / 32];
        bit = 1u << ((f - 2048) % 32);
    } else {
        return;
    }
    *word = on ? (*word | bit) : (*word & ~bit);
}

// An index outside 0-255 reads as 0, and syssave_var_set ignores it.
int32_t syssave_var_get(int i) { return i >= 0 && i < 256 ? g.record.values[i] : 0; }

void syssave_var_set(int i, int32_t v)
{
    if (i >= 0 && i < 256) g.record.values[i] = v;
}

int syssave_get_language() { return g.record.language; }
// Only the low 8 bits are kept, so 256 would be stored as 0.
void syssave_set_language(int language) { g.record.language = uint8_t(language); }
int syssave_is_dirty() { return g.dirty; }
void syssave_set_dirty(int v) { g.dirty = v; }
int syssave_created_now() { return g.created_now; }

void syssave_path(char16_t out[260])
{
    out[0] = 0;
    const char16_t* folder = savecfg_save_folder();
    // The file name has 10 characters and the NUL needs one more, so the longest folder that fits
    // is 249: 249 + 10 + 1 = 260. The name is appended directly, so the folder must end in its
    // separator. On failure the path stays empty, which path_of reports as false.
    if (!folder[0] || str_len_w(folder) + 10 >= 260) return;
    str_copy_w(out, folder);
    str_cat_w(out, u"system.sav");
}

// Has to run after the last change to the summed fields and before the record is written, or the
// file will fail validation when it is read back.
void syssave_update_checksum(CSAVEDATA_SYSTEM* record)
{
    record->checksum = 0;
    record->checksum = syssave_checksum_of(reinterpret_cast<const uint8_t*>(record));
}

// Returns 0 with saving off as well, and then the live record has not been touched. On any failure
// it returns 1 and the live record is also unchanged.
int syssave_read_validate()
{
    if (!saving_on()) return 0;
    char16_t path[260];
    if (!path_of(path)) return 1;
    // The record is about 790 KB, too large to put on the stack without risk, so it goes on the
    // heap; nothrow turns a lack of memory into an ordinary failure.
    CSAVEDATA_SYSTEM* image = new (std::nothrow) CSAVEDATA_SYSTEM;
    if (!image) return 1;
    int r = 1;
    if (save_file_read(path, image, sizeof *image, SYSSAVE_FILE_SIZE, nullptr) == 0 &&
        syssave_validate_image(reinterpret_cast<const uint8_t*>(image), SYSSAVE_FILE_SIZE, nullptr) == 0) {
        // A record only reaches the game once it validated whole.
        std::memcpy(&g.record, image, sizeof g.record);
        // These repairs change the live record after its checksum was verified. The stored
        // checksum may then be out of date until syssave_write or syssave_snapshot computes it
        // again.
        if (g.record.settings2.version < 6) default_user_settings(&g.record.settings2);
        if (g.record.settings1.defaults_applied == 0) {
            const OPTIONS_CONFIG* o = savecfg_options();
            g.record.settings1.all_sound = o ? o->default_app.all_sound : 0;
            g.record.settings1.master_volume = o ? o->default_app.master_volume : 0;
            g.record.settings1.defaults_applied = 1;
        }
        r = 0;
    }
    delete image;
    return r;
}

void syssave_reset_state() { state_record_reset(&g); }

void syssave_reset()
{
    std::memset(g.record.zero16, 0, sizeof g.record.zero16);
    // Offset 40 is the language byte, so this clears everything from there to the end. The 8 bytes
    // skipped before it are the window position, set below. The clearing must come first, since
    // the later steps fill fields inside this range.
    std::memset(reinterpret_cast<uint8_t*>(&g.record) + 40, 0, sizeof g.record - 40);
    save_header_set(&g.record.header, SAVE_KIND_SYSTEM, SAVE_VERSION_SYSTEM);
    g.record.window_x = SYSSAVE_NO_POSITION;
    g.record.window_y = SYSSAVE_NO_POSITION;
    g.record.language = uint8_t(savecfg_region());
    default_settings(&g.record);
    // The three texts are held scrambled, so an empty one is scrambled zeros rather than plain
    // zeros. This depends on the memset above having cleared them.
    blk_xor_scramble(g.record.text1, sizeof g.record.text1, TEXT_FIELD_SCRAMBLE);
    blk_xor_scramble(g.record.text2, sizeof g.record.text2, TEXT_FIELD_SCRAMBLE);
    blk_xor_scramble(g.record.text3, sizeof g.record.text3, TEXT_FIELD_SCRAMBLE);
}

// With saving off this reports success without writing. The dirty flag is not cleared here; that
// is left to the caller.
int syssave_write()
{
    if (!saving_on()) return 0;
    char16_t path[260];
    if (!path_of(path)) return 1;
    syssave_update_checksum(&g.record);
    return save_file_write(path, &g.record, sizeof g.record, SYSSAVE_FILE_SIZE, nullptr);
}

// Refreshes the checksum in the live record first, so the copy is complete in itself and the game
// may go on changing the live record while the copy is written.
void syssave_snapshot(CSAVEDATA_SYSTEM* out)
{
    syssave_update_checksum(&g.record);
    std::memcpy(out, &g.record, sizeof g.record);
}

// The image goes out as given, with no new checksum, so it must not be altered after
// syssave_snapshot made it.
int syssave_write_snapshot(const CSAVEDATA_SYSTEM* image)
{
    if (!saving_on()) return 0;
    char16_t path[260];
    if (!path_of(path)) return 1;
    return save_file_write(path, image, sizeof *image, SYSSAVE_FILE_SIZE, nullptr);
}

// Returns 0 when a valid file was loaded, 1 when a damaged one was replaced by defaults in memory,
// and otherwise the result of writing a first file. With saving off it sets defaults and returns 0
// without touching the disk.
int syssave_boot_load()
{
    // Temporary files of writes that a crash cut short are of no use: the files they were to replace
    // are still whole.
    if (saving_on()) save_folder_remove_stale(savecfg_save_folder());
    char16_t path[260];
    if (saving_on() && path_of(path) && file_exists(path, 1) == 0) {
        if (syssave_read_validate() == 0) {
            g.created_now = 0;
            return 0;
        }
        // Keep the damaged file aside instead of deleting it, then start from defaults.
        char16_t aside[270];
        str_copy_w(aside, path);
        str_cat_w(aside, u".broken");
        // A path has at most 259 characters, so with the 7 of the suffix it fits the 270 buffer. A
        // name of 260 or more is not used, and the damaged file then stays where it is until a
        // later write replaces it.
        if (str_len_w(aside) < 260) file_rename(path, aside, 1);
        syssave_reset();
        g.created_now = 1;
        return 1;
    }
    if (saving_on()) {
        char16_t folder[260];
        str_copy_w(folder, savecfg_save_folder());
        if (folder[0]) dir_create_tree(folder, 1);
    }
    syssave_reset();
    int r = syssave_write();
    g.created_now = 1;
    return r;
}

// Saves the settings without committing the rest of the live record: flags, values and read text
// in the file keep their last saved state. It does this by patching an image read from disk.
int syssave_write_settings()
{
    if (!saving_on()) return 0;
    char16_t path[260];
    if (!path_of(path)) return 1;
    CSAVEDATA_SYSTEM* image = new (std::nothrow) CSAVEDATA_SYSTEM;
    if (!image) return 1;
    int r;
    if (file_exists(path, 1) != 0 || save_file_read(path, image, sizeof *image, SYSSAVE_FILE_SIZE, nullptr) != 0 ||
        syssave_validate_image(reinterpret_cast<const uint8_t*>(image), SYSSAVE_FILE_SIZE, nullptr) != 0) {
        // A missing file, or one that cannot be patched safely, is written anew from the whole live record.
        r = syssave_write();
    } else {
        // A new field that should be saved from the settings screens must be copied here too. The
        // checksum is taken of the image, not of the live record.
        image->options_page = g.record.options_page;
        image->saveload_word1 = g.record.saveload_word1;
        image->saveload_word2 = g.record.saveload_word2;
        image->settings1 = g.record.settings1;
        image->settings2 = g.record.settings2;
        syssave_update_checksum(image);
        r = save_file_write(path, image, sizeof *image, SYSSAVE_FILE_SIZE, nullptr);
    }
    delete image;
    return r;
}

void syssave_delete()
{
    char16_t path[260];
    if (saving_on() && path_of(path)) file_delete(path, 0, 1);
}

// Reads just the first 64 bytes, without validation, so it works before the record is loaded. A
// file that opens but is too short still returns 0, with both values left at SYSSAVE_NO_POSITION;
// 1 means no path or no file.
int syssave_read_window_pos(int32_t* x, int32_t* y)
{
    *x = *y = SYSSAVE_NO_POSITION;
    char16_t path[260];
    if (!path_of(path)) return 1;
    CFILE f;
    file_construct(&f, path, 1);
    if (file_open(&f, GENERIC_READ) != 0) return 1;
    uint8_t head[64];
    uint32_t got = 0;
    if (file_read_at(&f, head, 0, 64, &got, 1) == 0 && got == 64) {
        std::memcpy(x, head + 32, 4);
        std::memcpy(y, head + 36, 4);
    }
    return 0;
}

// Patches the file alone. The live record keeps its own window_x and window_y, and the next
// syssave_write stores those.
int syssave_write_window_pos(int32_t x, int32_t y)
{
    char16_t path[260];
    if (!path_of(path)) return 1;
    // Only a complete "system.sav" gets the position (it lies outside the checksummed range); a missing
    // or cut file is left alone, and the patched file replaces the old one whole.
    CSAVEDATA_SYSTEM* image = new (std::nothrow) CSAVEDATA_SYSTEM;
    if (!image) return 1;
    int r = 1;
    if (save_file_read(path, image, sizeof *image, SYSSAVE_FILE_SIZE, nullptr) == 0) {
        image->window_x = x;
        image->window_y = y;
        r = save_file_write(path, image, sizeof *image, SYSSAVE_FILE_SIZE, nullptr);
    }
    delete image;
    return r;
}

// On failure out_size stays 0, so a caller that looks only at the size sees an empty block.
int syssave_pack(void* dest, size_t capacity, size_t* out_size)
{
    *out_size = 0;
    syssave_update_checksum(&g.record);
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    int n = blk_compress(&codec, dest, capacity, &g.record, sizeof g.record, 9);
    if (n < 0) return 1;
    *out_size = size_t(n);
    return 0;
}

int syssave_screen_enabled(int mode)
{
    return savecfg_screen_enabled(mode);
}

void syssave_pair_flag_update(int a, int b)
{
    // Both modes must give exactly 1; another non-zero answer counts as disabled.
    g.pair_flag = syssave_screen_enabled(b) == 1 && syssave_screen_enabled(a) == 1 ? 1 : 0;
}

int syssave_pair_flag_get() { return g.pair_flag; }
void syssave_set_word(int v) { g.pair_flag = v; }
int syssave_runtime_word_get() { return g.runtime_word; }
void syssave_runtime_word_set(int v) { g.runtime_word = v; }
