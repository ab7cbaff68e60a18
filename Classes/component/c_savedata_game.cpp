// The game save record and its files.
#include "Classes/component/c_savedata_game.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Classes/component/c_game_speed.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_savedata_config.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/script/message_window.h"
#include "Classes/script/script_timer.h"
#include "engine/base/block.h"
#include "engine/base/file.h"
#include "engine/base/str.h"
#include "engine/graphics/particle.h"
#include "engine/script/script_vm.h"

namespace {

// The record holds this block as plain bytes, so a changed SCRIPT_STATE must stop the build
// instead of no longer fitting its place.
static_assert(SCRIPT_STATE_BYTES == sizeof(SCRIPT_STATE));
constexpr int SAVED_EMITTERS = 4;
// savegame_load treats the block as an array of four states, which makes each one 37728 / 4 = 9432
// bytes.
static_assert(sizeof(CSAVEDATA_GAME::particle_states) == SAVED_EMITTERS * sizeof(PARTICLE_STATE));

// The one live record. The functions here change it without a lock; only a copy made by
// savegame_prepare is meant for another thread.
CSAVEDATA_GAME g_record;
SAVEGAME_LINKS g_links;


// Joins an ASCII file name to the save folder in the flag's form.
int join_save_folder(const char* name, void* out, int wide)
{
    char16_t path[260];
    path[0] = 0;
    const char16_t* folder = savecfg_save_folder();
    // The output is emptied first, so a caller finds an empty path when there is no folder or the
    // name is too long.
    if (wide) {
        static_cast<char16_t*>(out)[0] = 0;
    } else {
        static_cast<char*>(out)[0] = 0;
    }
    // The 260 characters include the terminator: a folder of 250 and a name of 9 fit, a name of 10
    // does not.
    if (!folder[0] || size_t(str_len_w(folder)) + std::strlen(name) >= 260) return 1;
    str_copy_w(path, folder);
    // n is taken once, before anything is appended, and stays the folder's length. The terminator
    // moves along with each character.
    for (size_t i = 0, n = size_t(str_len_w(path)); name[i]; ++i) {
        path[n + i] = char16_t(static_cast<unsigned char>(name[i]));
        path[n + i + 1] = 0;
    }
    if (wide) {
        str_copy_w(static_cast<char16_t*>(out), path);
        return 0;
    }
    return str_wide_to_ansi(static_cast<char*>(out), path, 260) > 0 ? 0 : 1;
}

// The memory slot has no file: -4 falls through to savegame_path_slot, which refuses it as below
// the quick slot.
int path_for(int slot, char16_t out[260])
{
    if (slot == SAVEGAME_SLOT_CONTINUE) return savegame_path_resume(out, 0, 1);
    if (slot == SAVEGAME_SLOT_SUSPEND) return savegame_path_resume(out, 1, 1);
    return savegame_path_slot(slot, out, 1);
}

}  // namespace

SAVEGAME_LINKS* savegame_links() { return &g_links; }
CSAVEDATA_GAME* savegame_get_record() { return &g_record; }

// Flag f is bit f % 32 of word f / 32, so flag 70 is bit 6 of word 2. A number outside 0 to 2047
// reads as 0, and setting it does nothing.
int savegame_flag_get(int f) { return f >= 0 && f < 2048 ? int((g_record.flags[f / 32] >> (f % 32)) & 1u) : 0; }

void savegame_flag_set(int f, int on)
{
    if (f < 0 || f >= 2048) return;
    uint32_t bit = 1u << (f % 32);
    g_record.flags[f / 32] = on ? (g_record.flags[f / 32] | bit) : (g_record.flags[f / 32] & ~bit);
}

int32_t savegame_var_get(int i) { return i >= 0 && i < 2048 ? g_record.values[i] : 0; }

void savegame_var_set(int i, int32_t v)
{
    if (i >= 0 && i < 2048) g_record.values[i] = v;
}

int savegame_path_slot(int slot, void* out, int wide)
{
    return savegame_path_slot_of(slot, syssave_get_language(), out, wide);
}

// Accepts slots -1 to 997. The number in the name is one higher, so the quick slot is 000, slot 0
// is 001 and slot 4 in language 1 is "game_en_005.sav".
int savegame_path_slot_of(int slot, int language, void* out, int wide)
{
    if (slot < SAVEGAME_SLOT_QUICK || slot >= 998) {
        if (wide) {
            static_cast<char16_t*>(out)[0] = 0;
        } else {
            static_cast<char*>(out)[0] = 0;
        }
        return 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "game%s_%03d.sav", savecfg_language_suffix_of(language), slot + 1);
    return join_save_folder(name, out, wide);
}

int savegame_path_resume(void* out, int suspend, int wide)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%s.sav", suspend ? "suspend" : "continue", savecfg_language_suffix());
    return join_save_folder(name, out, wide);
}

int savegame_parse_slot_name(const char16_t* name) { return savegame_parse_slot_name_of(name, syssave_get_language()); }

int savegame_parse_slot_name_of(const char16_t* name, int language)
{
    if (!name) return -1;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "game%s_", savecfg_language_suffix_of(language));
    size_t n = std::strlen(prefix);
    // Stops at the first difference, so a shorter name fails at its own terminator and is not read
    // beyond it. The digit loop relies on the same.
    for (size_t i = 0; i < n; ++i) {
        if (name[i] != char16_t(prefix[i])) return -1;
    }
    const char16_t* d = name + n;
    for (int i = 0; i < 3; ++i) {
        if (d[i] < u'0' || d[i] > u'9') return -1;
    }
    // The name has to end right after the three digits, so it is expected without an extension.
    // The result is the number as written: "game_en_005" gives 5, the file of slot 4.
    if (d[3] != 0) return -1;
    return (d[0] - u'0') * 100 + (d[1] - u'0') * 10 + (d[2] - u'0');
}

// With in_memory set, buffer must already hold the image and slot is not used. Otherwise buffer is
// overwritten, even by a file that then fails validation.
int savegame_read_validate(int slot, CSAVEDATA_GAME* buffer, int in_memory, SYSTEMTIME* file_time)
{
    if (!in_memory) {
        char16_t path[260];
        if (path_for(slot, path) != 0) return 1;
        // save_file_read insists on the full file size but reads only the record, so the
        // validation below is given the record's size.
        if (save_file_read(path, buffer, sizeof *buffer, SAVEGAME_FILE_SIZE, file_time) != 0) return 1;
    }
    return savegame_validate_image(reinterpret_cast<const uint8_t*>(buffer), sizeof *buffer, nullptr);
}

int savegame_capture_thumbnail(int mode)
{
    // With thumbnails switched off the record keeps the picture and size it already has.
    if (!savecfg_thumbnails_on()) return 0;
    int32_t used = 0;
    // The size reported by the callback is checked before the code below uses it as an offset.
    if (!g_links.capture_thumbnail ||
        g_links.capture_thumbnail(g_record.thumbnail, sizeof g_record.thumbnail, &used) != 0 || used < 0 ||
        size_t(used) > sizeof g_record.thumbnail) {
        // No picture this time: the save goes on without one.
        std::memset(g_record.thumbnail, 0, sizeof g_record.thumbnail);
        g_record.thumbnail_size = 0;
        return 1;
    }
    // The area past the picture keeps nothing of an earlier, larger capture.
    std::memset(g_record.thumbnail + used, 0, sizeof g_record.thumbnail - size_t(used));
    g_record.thumbnail_size = used;
    return 0;
}

void savegame_date_text(char out[32], const SYSTEMTIME* t)
{
    const char* prefix = savecfg_text(140, 0);
    char buf[160];
    if (savecfg_region() != 0) {
        std::snprintf(buf, sizeof buf, "%s%02d/%02d/%04d %02d:%02d", prefix, t->wMonth, t->wDay, t->wYear, t->wHour,
                      t->wMinute);
    } else {
        std::snprintf(buf, sizeof buf, "%s%04d/%02d/%02d %02d:%02d", prefix, t->wYear, t->wMonth, t->wDay, t->wHour,
                      t->wMinute);
    }
    int cut = 0;
    str_copy_dbcs_safe(out, buf, 31, &cut);
}

// Brings the play time, its text, the date text and the script state up to date. The timer is
// started again once its time is added, so that the next stamp does not count the same stretch
// twice.
void savegame_stamp()
{
    // The sum is made in 64 bits so that it cannot overflow before it is limited.
    int64_t seconds = int64_t(g_record.play_time) + script_timer_sys_value() / 1000;
    if (seconds > SAVEGAME_PLAY_TIME_MAX) seconds = SAVEGAME_PLAY_TIME_MAX;
    if (seconds < 0) seconds = 0;
    g_record.play_time = int32_t(seconds);
    script_timer_sys_start();
    char buf[200];
    // Whole minutes only: 7384 seconds give 2 hours and 123 % 60 = 3 minutes, shown as 2:03.
    std::snprintf(buf, sizeof buf, "%s%d:%02d", savecfg_text(139, 0), int(seconds / 3600), int(seconds / 60 % 60));
    int cut = 0;
    std::memset(g_record.summary[2], 0, sizeof g_record.summary[2]);
    str_copy_dbcs_safe(g_record.summary[2], buf, 31, &cut);
    SYSTEMTIME now;
    clock_local_time(&now);
    char date[32] = {};  // bytes after the terminator are stored too: zero, never stack contents
    savegame_date_text(date, &now);
    std::memset(g_record.summary[3], 0, sizeof g_record.summary[3]);
    std::memcpy(g_record.summary[3], date, sizeof date);
    if (g_links.save_script_state) g_links.save_script_state(g_record.script_state, sizeof g_record.script_state);
}

// Compresses the record as it stands and does not stamp it; savegame_write calls stamp_for_write
// first so that the packed checksum fits. On failure the size stays 0.
int savegame_pack(void* dest, size_t capacity, size_t* out_size)
{
    *out_size = 0;
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    int n = blk_compress(&codec, dest, capacity, &g_record, sizeof g_record, 9);
    if (n < 0) return 1;
    *out_size = size_t(n);
    return 0;
}

// The steps of a write that touch the live record: picture and stamp by the slot's kind, then the
// checksum; the file's path for file slots.
static int stamp_for_write(int slot, char16_t path[260])
{
    path[0] = 0;
    if (slot == SAVEGAME_SLOT_MEMORY) {
        savegame_stamp();
    } else if (slot == SAVEGAME_SLOT_CONTINUE || slot == SAVEGAME_SLOT_SUSPEND) {
        savegame_stamp();
        if (path_for(slot, path) != 0) return 1;
    } else {
        // The path is settled first, so a slot without a file name fails before the live record is
        // touched.
        if (path_for(slot, path) != 0) return 1;
        // The result is ignored on purpose: a failed capture leaves an empty picture and the save
        // continues.
        savegame_capture_thumbnail(1);
        savegame_stamp();
    }
    g_record.checksum = 0;
    // Must come last, since the sum covers the picture, the texts and the script state set above.
    // A later change to the record would make the save fail validation.
    g_record.checksum = savegame_checksum_of(reinterpret_cast<const uint8_t*>(&g_record));
    return 0;
}

int savegame_write(void* block, size_t capacity, size_t* size, int slot, const SYSTEMTIME* file_time)
{
    if (size) *size = 0;
    char16_t path[260];
    if (stamp_for_write(slot, path) != 0) return 1;
    if (slot == SAVEGAME_SLOT_MEMORY) {
        size_t n = 0;
        // Without a block the call fails, but the live record has been stamped by then.
        if (!block || savegame_pack(block, capacity, &n) != 0) return 1;
        if (size) *size = n;
        return 0;
    }
    return save_file_write(path, &g_record, sizeof g_record, SAVEGAME_FILE_SIZE, file_time);
}

// On success the caller owns the image and releases it with savegame_prepared_free. On failure the
// image is null, so freeing it anyway does no harm.
int savegame_prepare(int slot, SAVEGAME_PREPARED* out)
{
    out->path[0] = 0;
    out->image = nullptr;
    if (slot == SAVEGAME_SLOT_MEMORY || stamp_for_write(slot, out->path) != 0) return 1;
    out->image = new (std::nothrow) CSAVEDATA_GAME;
    if (!out->image) return 1;
    // The copy lets the game go on changing the live record while the file is being written.
    std::memcpy(out->image, &g_record, sizeof g_record);
    return 0;
}

int savegame_write_prepared(const SAVEGAME_PREPARED* p, const SYSTEMTIME* file_time)
{
    if (!p->image || !p->path[0]) return 1;
    return save_file_write(p->path, p->image, sizeof *p->image, SAVEGAME_FILE_SIZE, file_time);
}

void savegame_prepared_free(SAVEGAME_PREPARED* p)
{
    delete p->image;
    p->image = nullptr;
}

void savegame_before_load()
{
    if (g_links.before_load) g_links.before_load();
}

void savegame_apply_loaded()
{
    if (g_links.apply_loaded) g_links.apply_loaded();
}

// Replaces the live record but does not rebuild the components from it; savegame_apply_loaded is a
// separate call.
int savegame_load(int slot, const CSAVEDATA_GAME* image, int skip)
{
    if (skip) return 0;
    // A memory image is checked where it lies; a file is read aside and checked there.
    CSAVEDATA_GAME* buffer = image ? nullptr : new (std::nothrow) CSAVEDATA_GAME;
    if (!image && !buffer) return 1;
    const CSAVEDATA_GAME* source = image ? image : buffer;
    int r = image ? savegame_validate_image(reinterpret_cast<const uint8_t*>(image), sizeof *image, nullptr)
                  : savegame_read_validate(slot, buffer, 0, nullptr);
    if (r == 0) {
        // Up to here only the buffer was written, so a refused save leaves the running game as it
        // was. The hook runs while the old record is still in place.
        savegame_before_load();
        // The image may be the live record itself, and memcpy must not be given overlapping
        // memory.
        if (source != &g_record) std::memcpy(&g_record, source, sizeof g_record);
        // An emitter state the emitter cannot run is not a reason to refuse the save: that emitter starts empty.
        auto* emitters = reinterpret_cast<PARTICLE_STATE*>(g_record.particle_states);
        for (int i = 0; i < SAVED_EMITTERS; ++i)
            if (particle_state_check(&emitters[i]) != 0) particle_clear(&emitters[i]);
        char16_t path[260];
        // A suspend save is used up by loading it. The continue file goes too, unless the
        // automatic save setting is 2. A failed deletion does not change the result.
        if (slot == SAVEGAME_SLOT_SUSPEND && path_for(slot, path) == 0) file_delete(path, 0, 1);
        if (slot == SAVEGAME_SLOT_CONTINUE && savecfg_auto_save() != 2 && path_for(slot, path) == 0)
            file_delete(path, 0, 1);
    }
    delete buffer;
    return r;
}

int savegame_resume_valid(int suspend)
{
    // The record is about 2 MB, so it goes on the heap. If that fails, the save counts as not
    // valid.
    CSAVEDATA_GAME* buffer = new (std::nothrow) CSAVEDATA_GAME;
    if (!buffer) return 0;
    int ok = savegame_read_validate(suspend ? SAVEGAME_SLOT_SUSPEND : SAVEGAME_SLOT_CONTINUE, buffer, 0, nullptr) == 0;
    delete buffer;
    return ok ? 1 : 0;
}

int savegame_quick_exists()
{
    char16_t path[260];
    // file_exists returns 0 for a file that is there. Only its presence is tested, not its
    // content.
    return savegame_path_slot(SAVEGAME_SLOT_QUICK, path, 1) == 0 && file_exists(path, 1) == 0 ? 1 : 0;
}

int savegame_delete_slot(int slot)
{
    char16_t path[260];
    if (path_for(slot, path) != 0) return 1;
    return save_file_delete(path);
}

void savegame_reset()
{
    // Clears everything after the 16-byte header, so it has to come before all the starting values
    // below.
    std::memset(reinterpret_cast<uint8_t*>(&g_record) + 16, 0, sizeof g_record - 16);
    save_header_set(&g_record.header, SAVE_KIND_GAME, SAVE_VERSION_GAME);
    // No fill colour on either renderer: the scene is drawn over the previous frame on both, so that both
    // show the same picture.
    for (int i = 0; i < 4; ++i) g_record.fill_color[i] = g_record.fill_color_previous[i] = -1;
    const int32_t no_set = -1;  // no effect record names an effect set
    // Writes -1 into the first four bytes of each 32-byte record, with memcpy because the block is
    // declared as bytes.
    for (int i = 0; i < 4; ++i) std::memcpy(g_record.effect_records + 32 * i, &no_set, 4);
    for (int i = 0; i < 16; ++i) {
        int cut = 0;
        str_copy_dbcs_safe(g_record.string_slots[i], savecfg_text(67 + i, 0), 63, &cut);
    }
    g_record.map_word = -1;
    g_record.play_time = 0;
    // Sets byte 72 of each 124-byte channel entry; for entry 3 that is 3 * 124 + 72 = 444.
    for (int i = 0; i < 16; ++i) g_record.sound_channels[i * 124 + 72] = 2;
    speed_reset();
    g_record.values[2035] = -1;
    g_record.values[2039] = -1;
    // A new game starts with empty objects and the screen planes at their rest (zoom 100, no turn, centred).
    gobj_reset_all();
    gobj_planes_reset();
    // Runs last, so what the components put into their blocks is not cleared again.
    if (g_links.reset_components) g_links.reset_components();
}
