// The game's side of sound over the sound manager.
#include "Classes/component/game_sound.h"

#include <cstdlib>
#include <cstring>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/state_record.h"
#include "Classes/script/message_window.h"
#include "engine/base/file.h"
#include "engine/base/archive.h"
#include "engine/base/display.h"
#include "engine/base/mode_manager.h"
#include "engine/base/movie_player.h"
#include "engine/base/sound_manager.h"
#include "engine/base/str.h"
#include "engine/base/text_table.h"
#include "platform/msgbox.h"

namespace {

// One row of the sound loop table. Both points are -1 until a row is read into it, and the name
// stays empty when its cell is missing or does not fit in 63 characters plus the terminator.
struct SE_LOOP {
    int32_t start;
    int32_t end;
    char name[64];
};
// 4 + 4 + 64 bytes, so there is no padding between or after the fields.
static_assert(sizeof(SE_LOOP) == 72);

// The sound manager, the system channels' records and the loop points of the music and sound archives.
struct SOUND_STATE {
    CSOUND_MANAGER mgr;
    bool live = false;
    // Records of the channels below SOUND_GAME_FIRST. Those of the other channels lie in the
    // savegame record (game_records), so they are saved and loaded with the game.
    SOUND_CHANNEL static_channels[SOUND_GAME_FIRST];
    // Borrowed and may be null; sound_resume_for_mode then works with mode -1.
    const CMODE_MANAGER* modes = nullptr;
    int32_t music_loops[SOUND_LOOP_PLACES][2];
    SE_LOOP se_loops[SOUND_LOOP_PLACES];
};
SOUND_STATE g;

void clear_loops()
{
    for (auto& p : g.music_loops) p[0] = p[1] = -1;
    for (SE_LOOP& s : g.se_loops) s = SE_LOOP{-1, -1, {}};
}
// Runs clear_loops during static initialisation, because zeroed memory would read as loop points
// at 0 instead of the -1 that stands for none. It has to stay below g, as objects of one source
// file are initialised in the order they are defined.
const bool g_loops_cleared = (clear_loops(), true);

constexpr int kMsgNoSound = 17;
constexpr int kMsgNoSoundExit = 18;
constexpr int kFlagVoiceMute = 2038;
constexpr int kCategories = 36;

// Keeps a category inside 0-35 before it indexes the settings arrays: -5 becomes 0 and 40 becomes
// 35. Categories also arrive from save files, so they cannot be taken as they are.
int clamp_category(int c) { return c < 0 ? 0 : (c >= kCategories ? kCategories - 1 : c); }

// Without loaded settings every category counts as switched on, and setting_volume likewise gives
// 100.
int setting_switch(int category)
{
    const USER_SETTINGS* s = syssave_get_settings2();
    return s ? s->sound_switch[clamp_category(category)] : 1;
}

int setting_volume(int category)
{
    const USER_SETTINGS* s = syssave_get_settings2();
    return s ? s->volume[clamp_category(category)] : 100;
}

// The index is not checked here, so callers keep it to 0-5. -1 means that no sound is set, also
// when there is no system config.
int32_t system_sound_entry(int i)
{
    const SYSTEM_CONFIG* c = cfg_get_system();
    return c ? c->system_sounds[i] : -1;
}

SOUND_CHANNEL* game_records()
{
    // This local g hides the file's sound state of the same name for the rest of the function.
    CSAVEDATA_GAME* g = savegame_get_record();
    return g ? reinterpret_cast<SOUND_CHANNEL*>(g->sound_channels) : nullptr;
}

bool valid_channel(int ch) { return ch >= 0 && ch < SOUND_CHANNELS; }

// Gives null when the manager is not live or the number is out of range, so a caller needs only
// the null test before it reads a channel.
const SOUND_CHANNEL* record(int ch)
{
    return g.live && valid_channel(ch) && g.mgr.channels ? g.mgr.channels[ch] : nullptr;
}

// Archive names come from scripts and saves: a plain file name of the data folder, never a path.
bool plain_name(const char* name)
{
    // strnlen comes first because the name may lack a terminator; 63 characters pass, 64 do not.
    return strnlen(name, 64) < 64 && path_name_is_confined(name, 1, 0);
}

// Cell 0/1 of a loop table: decimal or "0x" hexadecimal.
int32_t loop_number(const CTEXT_TABLE* t, int row, int col)
{
    const char* s = table_get_text(t, row, col, 0);
    if (!s) return 0;
    // The digits are read from behind the prefix: "0x1F" gives 31. Going through unsigned lets
    // "0xFFFFFFFF" come out as -1.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return int32_t(std::strtoul(s + 2, nullptr, 16));
    return table_get_int(t, row, col, 0);
}

// Reads an archive entry whole and parses it as a TAB table. 0, 1 on failure.
int load_table(CARCHIVE* a, int entry, CTEXT_TABLE* table)
{
    if (!a || entry < 0 || entry >= arc_entry_count(a)) return 1;
    // The range is half open, so entry to entry + 1 loads just this one entry.
    if (arc_load_range(a, entry, entry + 1, 0) != 0) return 1;
    int result = 1;
    const int method = arc_entry_info(a, entry);
    // A raw entry is parsed straight from the archive's memory, any other method is first
    // extracted into a buffer. Both are released before the caller reads the table, so the parsed
    // table must not point into them.
    if (method == ARC_METHOD_RAW) {
        const uint8_t* data = arc_entry_data(a, entry);
        if (data)
            result = table_parse(table, reinterpret_cast<const char*>(data), arc_entry_size(a, entry),
                                 TABLE_DROP_EMPTY | TABLE_DROP_COMMENT, TABLE_TRIM);
    } else {
        const uint32_t need = arc_loaded_int8(a, entry);
        char* buf = need ? static_cast<char*>(std::malloc(need)) : nullptr;
        // A size of zero or a failed allocation leaves n at -1, which skips the parse and keeps
        // the result at 1.
        const int n = buf ? arc_extract(a, entry, buf, need, method) : -1;
        if (n >= 0)
            result = table_parse(table, buf, uint32_t(n), TABLE_DROP_EMPTY | TABLE_DROP_COMMENT, TABLE_TRIM);
        std::free(buf);
    }
    arc_free_range(a);
    return result;
}

// Runs fn over the rows of a loop table of the archive slot (the last row is not read).
template <typename Fn>
int read_loop_table(int kind, int entry, Fn fn)
{
    // An entry of -1 means the game has no such table; that counts as success.
    if (entry == -1) return 0;
    CARCHIVE* a = archive_get(kind);
    if (!a) return 1;
    CTEXT_TABLE t;
    table_construct(&t, nullptr, '\t', 0);
    int result = load_table(a, entry, &t);
    if (result == 0) {
        // A table of 5 rows calls fn for rows 0-3. Rows from SOUND_LOOP_PLACES on are dropped, so
        // fn may use r as an index into the loop arrays unchecked.
        const int rows = table_row_count(&t) - 1;
        for (int r = 0; r < rows && r < SOUND_LOOP_PLACES; ++r) fn(&t, r);
    } else {
        // The failure leaves the path of the archive with the application as the exit data file,
        // so that the exit message can name it.
        char16_t path[STR_MAX_PATH];
        if (archive_make_path(kind, archive_language_suffix(0), path) == 0) app_set_exit_data_file(path);
    }
    table_destruct(&t);
    return result;
}

// n is the channel and, less one, the index of the config entry, the same pairing that
// sysse_preload uses when it loads them. Nothing is loaded here: the channel is stopped and
// started again, so a quick repeat begins anew. Returns 0 when no sound is set for n.
int sysse_play(int n)
{
    if (system_sound_entry(n - 1) == -1) return 0;
    sound_stop(n);
    sound_start(n, 0, -1, -1, SOUND_REASON_NONE);
    return 1;
}

// A stored fade comes from a save file: its levels are kept inside the volume range (0-100) before they
// become ints, so a damaged record cannot overflow.
int fade_level(float v)
{
    if (!(v >= 0.0f)) return 0;  // also NaN
    return v > 100.0f ? 100 : int(v);
}

float fade_level_delta(float v)
{
    // NaN is the only value that differs from itself.
    if (!(v == v)) return 0.0f;
    return v < -100.0f ? -100.0f : (v > 100.0f ? 100.0f : float(int(v)));
}

// The modes in which sound_resume_for_mode lets only category 0 go on.
bool resume_music_only(int mode)
{
    switch (mode) {
    case 1: case 4: case 5: case 6: case 7: case 12: case 13: case 14: return true;
    default: return false;
    }
}

}  // namespace

int sound_init()
{
    // A second call while the manager is live changes nothing and reports success.
    if (g.live) return 0;
    const SYSTEM_CONFIG* cfg = cfg_get_system();
    snd_manager_construct(&g.mgr, cfg ? cfg->sound_mode : SOUND_MODE_DSOUND);
    if (snd_manager_init(&g.mgr, display_global()->window, SOUND_CHANNELS, app_data_folder()) != 0) {
        // Without sound the player chooses: Yes goes on with the manager live all the same,
        // anything else shuts it down and ends start-up with the exit message. No is the default
        // button.
        if (msgbox_show(app_message_text(kMsgNoSound), app_box_caption(),
                        MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
            snd_manager_shutdown(&g.mgr);
            app_set_exit_message(kMsgNoSoundExit);
            return 1;
        }
    }
    g.live = true;
    std::memset(g.static_channels, 0, sizeof g.static_channels);
    for (int i = 0; i < SOUND_GAME_FIRST; ++i) snd_bind_channel(&g.mgr, i, &g.static_channels[i], 1);
    // Without a savegame record the game channels stay unbound. Channel SOUND_GAME_FIRST uses
    // element 0 of the record's array.
    SOUND_CHANNEL* game = game_records();
    for (int i = SOUND_GAME_FIRST; i < SOUND_CHANNELS; ++i)
        if (game) snd_bind_channel(&g.mgr, i, &game[i - SOUND_GAME_FIRST], 2);
    // The movie player plays through the manager's audio device, so this has to come after the
    // manager's start.
    if (CMOVIE_PLAYER* p = game_movie_player())
        movie_set_audio_device(p, g.mgr.device ? g.mgr.device->audio : nullptr);
    return 0;
}

void sound_term()
{
    if (!g.live) return;
    // The movie player lets go of the audio device before the shutdown, or it would keep a pointer
    // to a device that is gone.
    if (CMOVIE_PLAYER* p = game_movie_player()) movie_set_audio_device(p, nullptr);
    snd_manager_shutdown(&g.mgr);
    g.live = false;
}

// Terminates first, while g still knows whether the manager is live, then resets the state and
// puts the loop points back to -1.
void sound_reset_state()
{
    sound_term();
    state_record_reset(&g);
    clear_loops();
}

CSOUND_MANAGER* sound_get_manager() { return g.live ? &g.mgr : nullptr; }

void sound_attach_mode_manager(const CMODE_MANAGER* modes) { g.modes = modes; }

void sound_update_all(float delta)
{
    if (!g.live) return;
    for (int i = 0; i < SOUND_CHANNELS; ++i) snd_channel_update_fade(&g.mgr, i, delta);
}

// Loads a sound into a channel without starting it; sound_start does that. With entry -1 the name
// is a file of its own, passed with offset and size 0, otherwise it is an archive and the entry's
// place in it is looked up. Returns 1 on failure.
int sound_play_entry(int channel, const char* name, int entry, int stream, int volume, int category, int duplicates)
{
    if (!g.live || !valid_channel(channel)) return 1;
    if (!name || !name[0]) name = "sound.dat";
    if (!plain_name(name)) return 1;
    category = clamp_category(category);
    // The voice mute flag of the savegame counts for category 2 and for 4 and above, the same set
    // that sound_mute_by_group treats as one group.
    const int mute = (category == 2 || category > 3) ? savegame_flag_get(kFlagVoiceMute) : 0;
    int result;
    if (entry == -1) {
        result = snd_channel_load(&g.mgr, channel, name, 0, 0, stream, 0, volume, entry, category, nullptr,
                                  duplicates, mute);
    } else {
        char16_t path[STR_MAX_PATH];
        int64_t offset = 0, size = 0;
        if (sound_archive_entry(name, entry, path, &offset, &size) != 0) return 1;
        result = snd_channel_load(&g.mgr, channel, name, offset, size, stream, 0, volume, entry, category, nullptr,
                                  duplicates, mute);
    }
    if (result != 0) return 1;
    // Brings a newly loaded sound in line with its category's switch, which may have been turned
    // off long before.
    snd_channel_set_muted(&g.mgr, channel, setting_switch(category) == 0);
    return 0;
}

// Finds the file, offset and size of an entry. An archive that is already open under this path is
// used as it is, otherwise one is opened just for the lookup. On failure offset and size are left
// untouched.
int sound_archive_entry(const char* name, int entry, char16_t* path, int64_t* offset, int64_t* size)
{
    if (!plain_name(name) || path_join_aw(path, app_data_folder(), name, 1) != 0) return 1;
    CARCHIVE own;
    CARCHIVE* a = archive_find_by_path(path);
    if (!a) {
        arc_construct(&own);
        if (arc_open(&own, path) != 0) return 1;
        a = &own;
    }
    const bool ok = entry >= 0 && entry < arc_entry_count(a);
    if (ok) {
        *offset = arc_entry_offset(a, entry);
        *size = arc_entry_size(a, entry);
    }
    // Only the archive opened here is closed; one found by its path belongs to its slot.
    if (a == &own) arc_close(&own);
    return ok ? 0 : 1;
}

void sound_start(int channel, int loop, int32_t loop_start, int32_t loop_end, int reason)
{
    const SOUND_CHANNEL* c = record(channel);
    if (!c) return;
    // A sound that is switched off is not skipped but started with pause reason 0. It needs the
    // overall switch and its category's own, and categories above 3 also need that of category 2.
    // A caller that gives a reason itself bypasses these tests.
    if (reason == SOUND_REASON_NONE) {
        const APP_SETTINGS* app = syssave_get_settings1();
        const int cat = clamp_category(c->category);
        bool on = (!app || app->all_sound != 0) && setting_switch(cat) != 0;
        if (cat > 3 && setting_switch(2) == 0) on = false;
        if (!on) reason = 0;
    }
    // The manager's own "no pause reason" is -1.
    snd_channel_replay(&g.mgr, channel, loop, loop_start, loop_end,
                       reason == SOUND_REASON_NONE ? SOUND_PAUSE_NONE : reason);
}

namespace {
// n counts from the first game channel. A failed load returns before the start.
int play_static(int n, const char* archive, int entry)
{
    const int ch = n + SOUND_GAME_FIRST;
    if (sound_play_entry(ch, archive, entry, 0, 100, 1, 0) != 0) return 1;
    sound_start(ch, 0, -1, -1, SOUND_REASON_NONE);
    return 0;
}

// A one-shot "sound.dat" entry with the sound-effect volume.
void play_on_channel(int channel, int entry)
{
    sound_stop_channel(channel);
    sound_play_entry(channel, "sound.dat", entry, 0, setting_volume(1), 1, 0);
    sound_start(channel, 0, -1, -1, SOUND_REASON_NONE);
}
}  // namespace

int sound_play_se(int n, int entry) { return play_static(n, "sound.dat", entry); }
int sound_play_voice(int n, int entry) { return play_static(n, "voice.dat", entry); }

int sysse_play1() { return sysse_play(1); }
int sysse_play2() { return sysse_play(2); }
int sysse_play3() { return sysse_play(3); }
int sysse_play5() { return sysse_play(5); }

// With -1 this is system sound 4, otherwise the given entry plays on channel 6.
int sysse_play4(int entry)
{
    if (entry == -1) return sysse_play(4);
    play_on_channel(6, entry);
    return 1;
}

int sysse_play_saveload()
{
    const SAVELOAD_CONFIG* s = cfg_get_saveload();
    const int32_t v = s ? s->load_sound : -1;
    // With no sound configured, system sound 1 is used and 1 returned.
    if (v == -1) {
        sysse_play1();
        return 1;
    }
    int kind = 0;
    sound_play_by_type(v, 6, &kind);
    return 6;
}

// Codes 0, 1, 2, 4 and 5 name system sounds, and the last two cross over: 4 plays sound 5, and 5
// plays sound 4. -1 is silence. Any other number, 3 included, is an entry of "sound.dat" for the
// given channel. out_kind receives the channel used, or -1, and may be null.
int sound_play_by_type(int type, int channel, int* out_kind)
{
    int n;
    switch (type) {
    case 0: n = 1; break;
    case 1: n = 2; break;
    case 2: n = 3; break;
    case 4: n = 5; break;
    case 5: n = 4; break;
    case -1:
        if (out_kind) *out_kind = -1;
        return 0;
    default:
        play_on_channel(channel, type);
        if (out_kind) *out_kind = channel;
        return 1;
    }
    if (out_kind) *out_kind = n;
    return sysse_play(n);
}

void sound_stop_channel6() { sound_stop_channel(6); }

void sysse_preload()
{
    for (int i = 0; i < 6; ++i) {
        const int32_t e = system_sound_entry(i);
        // Entry i goes to channel i + 1, where sysse_play expects it. Channels 3 and 4 are loaded
        // with a duplicates value of 3.
        if (e != -1) sound_play_entry(i + 1, "sound.dat", e, 0, 100, 1, (i == 2 || i == 3) ? 3 : 0);
    }
}

int sound_music_loop_load()
{
    // Cleared before reading, so that a missing or broken table leaves no points of an earlier
    // load.
    for (auto& p : g.music_loops) p[0] = p[1] = -1;
    const SYSTEM_CONFIG* c = cfg_get_system();
    return read_loop_table(ARCHIVE_KIND_MUSIC, c ? c->music_loop_entry : -1, [](const CTEXT_TABLE* t, int r) {
        g.music_loops[r][0] = loop_number(t, r, 0);
        g.music_loops[r][1] = loop_number(t, r, 1);
    });
}

int sound_se_loop_load()
{
    for (SE_LOOP& s : g.se_loops) s = SE_LOOP{-1, -1, {}};
    const SYSTEM_CONFIG* c = cfg_get_system();
    return read_loop_table(ARCHIVE_KIND_SOUND, c ? c->sound_loop_entry : -1, [](const CTEXT_TABLE* t, int r) {
        g.se_loops[r].start = loop_number(t, r, 0);
        g.se_loops[r].end = loop_number(t, r, 1);
        const char* name = table_get_text(t, r, 2, 0);
        const size_t n = name ? std::strlen(name) : 0;
        // The copy includes the terminator, so 63 characters fill the 64 bytes exactly. An empty
        // or longer name leaves the field empty.
        if (n >= 1 && n <= 63) std::memcpy(g.se_loops[r].name, name, n + 1);
    });
}

// A track outside the table gives -1 for both points and still returns 0. Either pointer may be
// null.
int sound_music_loop_get(int track, int32_t* start, int32_t* end)
{
    const bool ok = track >= 0 && track < SOUND_LOOP_PLACES;
    if (start) *start = ok ? g.music_loops[track][0] : -1;
    if (end) *end = ok ? g.music_loops[track][1] : -1;
    return 0;
}

int sound_se_loop_get(int record, int32_t* start, int32_t* end)
{
    const bool ok = record >= 0 && record < SOUND_LOOP_PLACES;
    if (start) *start = ok ? g.se_loops[record].start : -1;
    if (end) *end = ok ? g.se_loops[record].end : -1;
    return 0;
}

// Null for a number outside the table, an empty string for a row without a name.
const char* sound_se_loop_name(int record)
{
    return record >= 0 && record < SOUND_LOOP_PLACES ? g.se_loops[record].name : nullptr;
}

int sound_get_entry(int channel)
{
    const SOUND_CHANNEL* c = record(channel);
    return c && c->state != SOUND_STATE_FREE ? c->id : -1;
}

int sound_get_state(int channel)
{
    return g.live && valid_channel(channel) ? snd_channel_get_state(&g.mgr, channel) : 0;
}

int sound_get_volume(int channel)
{
    return g.live && valid_channel(channel) ? snd_channel_get_volume(&g.mgr, channel) : 0;
}

float sound_get_position_ms(int channel)
{
    return g.live && valid_channel(channel) ? snd_channel_played_ms(&g.mgr, channel) : 0.0f;
}

float sound_get_length_ms(int channel)
{
    return g.live && valid_channel(channel) ? snd_channel_length_ms(&g.mgr, channel) : 0.0f;
}

// An entry of -1 asks whether anything at all is playing on the channel.
int sound_is_playing_entry(int channel, int entry)
{
    if (sound_get_state(channel) != SOUND_STATE_PLAYING) return 0;
    return entry == -1 || sound_get_entry(channel) == entry ? 1 : 0;
}

int sound_is_listed_track(int n)
{
    for (int i = 0; i < 6; ++i)
        if (system_sound_entry(i) == n) return 1;
    return 0;
}

void sound_set_volume(int channel, int volume)
{
    if (g.live && valid_channel(channel)) snd_channel_apply_volume(&g.mgr, channel, volume);
}

// Stops the channel for a later sound_start, as sysse_play does; sound_stop_channel is the one
// used before a new sound is loaded.
void sound_stop(int channel)
{
    if (g.live && valid_channel(channel)) snd_channel_stop_keep(&g.mgr, channel);
}

void sound_stop_channel(int channel)
{
    if (g.live && valid_channel(channel)) snd_channel_stop(&g.mgr, channel);
}

void sound_stop_group(int mask)
{
    if (g.live) snd_stop_group(&g.mgr, uint8_t(mask));
}

// Only a playing channel is paused, so one already paused for another reason keeps that reason.
void sound_pause_playing(int channel, int reason)
{
    if (sound_get_state(channel) == SOUND_STATE_PLAYING) snd_channel_pause(&g.mgr, channel, reason);
}

void sound_pause_game_channels(int reason)
{
    for (int i = SOUND_GAME_FIRST; i < SOUND_CHANNELS; ++i) sound_pause_playing(i, reason);
}

// Resumes a paused channel if the current mode allows it. In the modes of resume_music_only just
// category 0 goes on, so in mode 4 a sound effect of category 1 stays paused. In other modes, or
// without a mode manager, the game channels go on and the system channels are left alone.
void sound_resume_for_mode(int channel, int reason)
{
    if (sound_get_state(channel) != SOUND_STATE_PAUSED) return;
    const int mode = g.modes ? mode_manager_current(g.modes) : -1;
    if (resume_music_only(mode)) {
        if (snd_channel_get_category(&g.mgr, channel) != 0) return;
    } else if (channel < SOUND_GAME_FIRST) {
        return;
    }
    // The settings may have changed during the pause, so the volume is set before the sound is
    // heard again.
    snd_channel_reapply_volume(&g.mgr, channel);
    // The manager call that pauses also resumes; the state test above makes sure that the channel
    // is paused when it gets here.
    snd_channel_pause(&g.mgr, channel, reason);
}

void sound_resume_game_channels(int reason)
{
    for (int i = SOUND_GAME_FIRST; i < SOUND_CHANNELS; ++i) sound_resume_for_mode(i, reason);
}

void sound_reload_loop_points(int channel)
{
    if (g.live && valid_channel(channel)) snd_channel_reload_loop_points(&g.mgr, channel);
}

void sound_mute_by_group(int kind, int on)
{
    if (!g.live) return;
    for (int i = 0; i < SOUND_CHANNELS; ++i) {
        const SOUND_CHANNEL* c = record(i);
        if (!c || c->state == SOUND_STATE_FREE) continue;
        const int cat = c->category;
        // Kinds 0, 1 and 3 match their own category only; any other kind stands for category 2
        // together with 4 and above.
        const bool hit = (kind == 0 || kind == 1 || kind == 3) ? cat == kind : (cat == 2 || cat >= 4);
        if (hit) snd_channel_set_muted(&g.mgr, i, on);
    }
}

void sound_set_master_mute(int v)
{
    if (!g.live) return;
    snd_set_mute_all(&g.mgr, v);
    // Applying the volumes again makes sounds that are already playing follow the new mute state.
    snd_reapply_all_volumes(&g.mgr);
}

void sound_apply_volumes()
{
    if (!g.live) return;
    // Master volume and categories 0-3 are handed over, each 100 when there are no settings.
    const APP_SETTINGS* app = syssave_get_settings1();
    snd_set_volumes(&g.mgr, app ? app->master_volume : 100, setting_volume(0), setting_volume(1),
                    setting_volume(2), setting_volume(3));
}

// Rebuilds the game channels from the records of a loaded save. Returns the entry of the last
// category 0 channel that was restored, or -1 when there was none.
int sound_restore_after_load()
{
    int music = -1;
    SOUND_CHANNEL* game = game_records();
    if (!g.live || !game) return music;
    for (int i = SOUND_GAME_FIRST; i < SOUND_CHANNELS; ++i) {
        // The record came from the save file: nothing of it is loaded, so it starts free whatever it says.
        SOUND_CHANNEL& live = game[i - SOUND_GAME_FIRST];
        // The copy has to be taken before the wipe, since the manager is bound to this same record
        // and sound_play_entry fills it anew.
        SOUND_CHANNEL stored = live;
        const uint8_t mask = live.group_mask;
        std::memset(&live, 0, sizeof live);
        live.group_mask = mask;
        live.loop_start = live.loop_end = -1;
        if (stored.name[0] == 0) continue;
        // The stored name may lack a terminator, and it is used as a C string from here on.
        stored.name[sizeof stored.name - 1] = 0;
        // A name or entry that cannot be loaded leaves this channel free, and the others are still
        // restored.
        if (sound_play_entry(i, stored.name, stored.id, stored.stream, stored.volume, stored.category, 0) != 0)
            continue;
        sound_start(i, stored.loop_flag, stored.loop_start, stored.loop_end, stored.pause_reason);
        if (stored.flags & SOUND_CH_AUTO_RELEASE) snd_channel_set_stop_after_fade(&g.mgr, i, 1);
        if (stored.flags & SOUND_CH_FADING) {
            // The fade runs again from its start level with its full duration. A stored start of
            // 80 and delta of -120 give a delta of -100, a sum of -20 and so a fade from 80 to 0.
            const int from = fade_level(stored.fade.start);
            const int to = fade_level(float(from) + fade_level_delta(stored.fade.delta));
            snd_channel_start_fade(&g.mgr, i, from, to, stored.fade.duration);
        }
        if (clamp_category(stored.category) == 0 && sound_get_state(i) != SOUND_STATE_FREE) music = stored.id;
    }
    const APP_SETTINGS* app = syssave_get_settings1();
    if (app && app->setting3 != 0) msgwin_voice_stop_all();
    sound_resume_game_channels(0);
    msgwin_duck_all();
    return music;
}
