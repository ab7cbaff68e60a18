// Sound instructions: play, stop, fade, pause and wait on the script's channels, voices, and the
// background load of a sound on worker 0.
#include "Classes/script/instruction_sound.h"

#include <cstring>

#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_sound.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/message_window.h"
#include "engine/base/sound_manager.h"
#include "engine/base/str.h"
#include "engine/base/worker_thread.h"
#include "engine/script/script_vm.h"

namespace {

// Script handlers here pop their arguments, turn a script channel into an engine channel and drive
// the sound manager. A sound loads either directly inside the handler or through the one
// background request held in g: start_request hands it to the worker, sound_async_poll watches it,
// and sound_async_finish puts the result on its channel. A handler that needs the request while it
// is pending returns 1 and leaves it untouched. Without an attached worker the same job runs at
// once inside the handler. The interface sound slots are kept apart from this, in the game save
// record.
constexpr int kScriptChannels = SOUND_CHANNELS - SOUND_GAME_FIRST;  // 16
constexpr int kNameMax = 143;
constexpr int kCharacters = 32;
constexpr int kVoiceChannels = 3;
// Cap handed to the decoder for a background load; a sound over it is not kept in memory but
// played from its archive by sound_async_finish.
constexpr uint32_t kMemoryLimit = 2048000;
constexpr int kFlagVoiceMute = 2038;
constexpr int kReasonScript = 2;

SOUND_INSTRUCTION_LINKS g_links;

// The background request. The main thread fills it before starting the job and reads the job's outputs
// (mem, too_large) only after the poll saw the job end.
struct SoundRequest {
    // Set by start_request and cleared last, after the finish and the free, so no handler can
    // refill the request while it is still in use.
    int pending;
    int kind;  // 0 sound, 1 voice on the default channel, 2 voice on a given channel
    int channel;
    char name[kNameMax + 1];
    int entry;
    int volume;
    int category;
    int loop;
    // Passed to both the decoder and the channel load. It is read from the save flags before the
    // job starts, so the worker does not touch the save record.
    int force;
    int too_large;
    // Owned by the request until snd_channel_load takes it over; the record is then zeroed so that
    // the later free does not release it a second time.
    MEMORY_SOUND mem;
};

// The background sound load and the worker that runs it.
struct SOUND_REQUEST_STATE {
    SoundRequest req;
    CWORKER_THREAD* worker = nullptr;
};
SOUND_REQUEST_STATE g;

// Engine channel of script channel a; -1 when a names no script channel.
int script_channel(int32_t a) { return a >= 0 && a < kScriptChannels ? a + SOUND_GAME_FIRST : -1; }

// Copies a script string as an archive name, cut to 143 characters; an empty name is "sound.dat".
void take_name(char out[kNameMax + 1], const char* s)
{
    if (!s || !s[0]) s = "sound.dat";
    // The length stops at 143, so the terminator lands at most on out[143], the last byte of the
    // buffer.
    const size_t n = strnlen(s, kNameMax);
    std::memcpy(out, s, n);
    out[n] = 0;
}

// Archive names compare without regard to ASCII case, as file names of the data folder do.
bool same_name(const char* a, const char* b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    // The loop ends when either name runs out, so a name that is only the beginning of the other
    // compares unequal here.
    return *a == *b;
}

// Gives null for a missing manager or a channel out of range, and the table entry itself may be
// null, so callers test the result before reading it.
SOUND_CHANNEL* channel_record(int ch)
{
    CSOUND_MANAGER* m = sound_get_manager();
    return m && m->channels && ch >= 0 && ch < m->channel_count ? m->channels[ch] : nullptr;
}

int skip_on()
{
    const GAME_INSTRUCTION_LINKS* l = game_instruction_links();
    return l->skip_mode_on && l->skip_mode_on();
}

int32_t* ui_slots()
{
    CSAVEDATA_GAME* g = savegame_get_record();
    return g ? reinterpret_cast<int32_t*>(g->ui_sound_slots) : nullptr;
}

int player_volume(int category)
{
    const USER_SETTINGS* s = syssave_get_settings2();
    // 36 categories cover the four general ones and 32 characters: character 31 is category 31 + 4
    // = 35. Without settings or outside that range the volume is 100.
    return s && category >= 0 && category < 36 ? s->volume[category] : 100;
}

int category_switch(int category)
{
    const USER_SETTINGS* s = syssave_get_settings2();
    // Defaults to on, so missing settings do not mute a sound.
    return s && category >= 0 && category < 36 ? s->sound_switch[category] : 1;
}

void start_sound(int ch, int loop)
{
    sound_start(ch, loop, -1, -1, SOUND_REASON_NONE);
    // A sound that does not loop is marked to stop once a fade on it ends; a looping one does not
    // get the mark here.
    if (loop == 0) snd_channel_set_stop_after_fade(sound_get_manager(), ch, 1);
}

void start_voice_default(int ch, int category)
{
    // Ducking comes before the start, so it is already requested when the voice begins.
    msgwin_duck_for_voice(category);
    sound_start(ch, 0, -1, -1, SOUND_REASON_NONE);
}

// Starts the job on the worker; without a free worker it runs here and the request finishes at once.
// Result: 4 when the worker took it, 0 when it already finished.
int start_request()
{
    g.req.pending = 1;
    g.req.too_large = 0;
    // Clears the previous result, so a job that fails before decoding leaves an empty record for
    // the free.
    std::memset(&g.req.mem, 0, sizeof g.req.mem);
    auto job = [](void*) { return sound_async_job(); };
    if (g.worker && thread_start_job(g.worker, job, nullptr) == 0) return 4;
    // The same order as in sound_async_poll: finish only after a successful job, then free, then
    // clear pending. A failed job also gives 0, so the script continues without the sound.
    if (sound_async_job() == 0) sound_async_finish();
    snd_memory_sound_free(&g.req.mem);
    g.req.pending = 0;
    return 0;
}

void banner_hide()
{
    if (g_links.banner_hide) g_links.banner_hide();
}

}  // namespace

SOUND_INSTRUCTION_LINKS* sound_instruction_links() { return &g_links; }

void sound_ui_slots_reset()
{
    int32_t* s = ui_slots();
    if (!s) return;
    for (int i = 0; i < SOUND_UI_SLOTS; ++i) s[i] = i < 2 ? 5 : -1;
}

int sound_ui_slot(int slot)
{
    const int32_t* s = ui_slots();
    return s && slot >= 0 && slot < SOUND_UI_SLOTS ? s[slot] : -1;
}

void sound_async_attach(CWORKER_THREAD* worker) { g.worker = worker; }

// Runs on the worker, so it works on the request alone and leaves channels to sound_async_finish
// on the main thread.
int sound_async_job()
{
    char16_t path[STR_MAX_PATH];
    int64_t offset = 0, size = 0;
    if (sound_archive_entry(g.req.name, g.req.entry, path, &offset, &size) != 0) return 1;
    const int r = snd_decode_ogg_to_memory(path, offset, size, kMemoryLimit, &g.req.mem, g.req.force);
    // Result 1 means the sound is over the memory limit, which still counts as success: it is
    // recorded in too_large and the finish takes the other path.
    if (r != 0 && r != 1) return 1;
    g.req.too_large = r;
    return 0;
}

int sound_async_poll()
{
    if (!g.req.pending) return 0;
    // Poll results are 2 for still running, 0 for success and anything else for failure. With no
    // worker the request is treated as failed and dropped.
    const int r = g.worker ? thread_poll_job(g.worker) : 1;
    if (r == 2) return 1;
    // A failed job (missing archive, damaged entry) plays nothing and the script goes on, as a
    // synchronous play does.
    if (r == 0) sound_async_finish();
    snd_memory_sound_free(&g.req.mem);
    g.req.pending = 0;
    return 0;
}

void sound_async_finish()
{
    const int ch = g.req.channel;
    if (g.req.too_large) {
        if (sound_play_entry(ch, g.req.name, g.req.entry, 1, g.req.volume, g.req.category, 0) != 0) return;
    } else {
        CSOUND_MANAGER* m = sound_get_manager();
        // Returning here leaves mem with the request, and the caller frees it.
        if (!m) return;
        MEMORY_SOUND* mem = &g.req.mem;
        const int r = snd_channel_load(m, ch, g.req.name, 0, 0, 0, SOUND_FORMAT_OGG, g.req.volume, g.req.entry,
                                       g.req.category, mem, 0, g.req.force);
        std::memset(mem, 0, sizeof *mem);  // taken over by the load in every case
        if (r != 0) return;
        snd_channel_set_muted(m, ch, category_switch(g.req.category) == 0);
    }
    // Kinds 0 and 1 start playing now. Kind 2 is only loaded on its channel, and the message
    // window is told that a voice is pending.
    switch (g.req.kind) {
    case 0: start_sound(ch, g.req.loop); break;
    case 1: start_voice_default(ch, g.req.category); break;
    default: msgwin_voice_pending(1); break;
    }
}

int sound_async_busy() { return g.req.pending; }

GAME_HANDLER(op_snd_stop)
{
    POP(1);
    // Tested before script_channel, which would turn -1 into an error. It stops a whole group
    // instead of one channel.
    if (a[0] == -1) {
        banner_hide();
        sound_stop_group(2);
        return 0;
    }
    const int ch = script_channel(a[0]);
    if (ch < 0) return 1;
    const SOUND_CHANNEL* c = channel_record(ch);
    // The record is read before the stop, while it still shows whether music (category 0) is on
    // the channel and its banner has to go.
    if (c && c->state != SOUND_STATE_FREE && c->category == 0) banner_hide();
    sound_stop_channel(ch);
    return 0;
}

GAME_HANDLER(op_snd_play)
{
    POP(8);
    const int ch = script_channel(a[0]);
    if (ch < 0) return 1;
    char name[kNameMax + 1];
    take_name(name, vm_script_string(vm, thread, a[1]));
    const int entry = a[2], volume = a[3];
    int k = a[4], m = a[5];
    int32_t s = a[6], e = a[7];

    // The same sound already on the channel keeps playing; a fade-out on it turns back.
    if (SOUND_CHANNEL* c = channel_record(ch); c && c->state != SOUND_STATE_FREE && c->id == entry &&
                                               same_name(c->name, name)) {
        // Reverses the fade from the level reached so far. If a fade from 100 to 0 has come down
        // to 40, the stop mark is removed and the channel goes from 40 back to 100.
        if (c->flags & SOUND_CH_FADING) {
            CSOUND_MANAGER* mgr = sound_get_manager();
            snd_channel_set_stop_after_fade(mgr, ch, 0);
            snd_channel_start_fade(mgr, ch, c->volume, int(c->fade.start), 5);
        }
        return 0;
    }

    if (same_name(name, "voice.dat")) {
        // Voices use the script's value as a character number: -1 becomes category 2, and 7
        // becomes category 11. Being in this branch also keeps them out of the loop lookups below.
        k = k == -1 ? 2 : k + 4;
    } else {
        // Music with loop -1 takes its loop points from the music table and asks for the title
        // banner; an explicit loop value does neither.
        if (k == 0 && m == -1) {
            sound_music_loop_get(entry, &s, &e);
            m = 1;
            if (g_links.banner_request) g_links.banner_request(entry);
        }
        if (k == 1) {
            if (s == -1) {
                if (same_name(name, "music.dat")) sound_music_loop_get(entry, &s, &e);
                else sound_se_loop_get(e, &s, &e);
                m = 1;
            } else if (s == 0 && e == 0) {
                m = 0;
                s = e = -1;
            }
        }
    }
    // An archive that cannot be opened plays nothing; the script goes on.
    if (sound_play_entry(ch, name, entry, 1, volume, k, 0) == 0) sound_start(ch, m, s, e, SOUND_REASON_NONE);

    // Runs whatever the play above returned, but not when the same track was already on the
    // channel, since that case has returned earlier.
    if (k == 0 && g_links.music_unlock_by_key) {
        for (int v = 0; v < 2; ++v) {
            const MUSIC_CONFIG* mc = cfg_get_music(v);
            if (mc && mc->auto_unlock) g_links.music_unlock_by_key(v, entry);
        }
    }
    return 0;
}

GAME_HANDLER(op_snd_play_async)
{
    POP(6);
    const int ch = script_channel(a[0]);
    if (ch < 0) return 1;
    char name[kNameMax + 1];
    take_name(name, vm_script_string(vm, thread, a[1]));
    const int entry = a[2], volume = a[3], category = a[4], loop = a[5];
    if (entry == -3) return 0;
    // While skipping, one-shot sounds are dropped, but loops still load because they would go on
    // sounding after the skip ends.
    if (loop == 0 && skip_on()) return 0;
    // Listed tracks are played by type, and the channel, name and volume given by the script are
    // not used.
    if (sound_is_listed_track(entry)) {
        sound_play_by_type(entry, 6, nullptr);
        return 0;
    }
    // A channel that already holds this entry skips the load and goes straight to start_sound.
    if (sound_get_entry(ch) != entry) {
        const SYSTEM_CONFIG* cfg = cfg_get_system();
        if (cfg && cfg->async_sound) {
            // The worker may be reading the request, so its fields must not be overwritten until
            // the poll has cleared pending.
            if (g.req.pending) return 1;
            g.req.kind = 0;
            g.req.channel = ch;
            std::memcpy(g.req.name, name, sizeof name);
            g.req.entry = entry;
            g.req.volume = volume;
            g.req.category = category;
            g.req.loop = loop;
            g.req.force = (category == 2 || category > 3) ? savegame_flag_get(kFlagVoiceMute) : 0;
            return start_request();
        }
        if (sound_play_entry(ch, name, entry, 0, volume, category, 0) != 0) return 0;
    }
    start_sound(ch, loop);
    return 0;
}

GAME_HANDLER(op_snd_voice_play)
{
    POP(3);
    const int character = a[0], entry = a[1];
    const int base = msgwin_config()->voice_base;
    if (base == -1) return 0;
    if (character < -1 || character >= kCharacters) return 1;
    const int vc = a[2] == -1 ? 0 : a[2];
    if (vc < 0 || vc >= kVoiceChannels) return 1;
    // With a voice base of 5, voice channel 1 becomes engine channel 5 + 1 + 10 = 16. The sum is
    // checked again because the base comes from configuration.
    const int ch = base + vc + SOUND_GAME_FIRST;
    if (ch < SOUND_GAME_FIRST || ch >= SOUND_CHANNELS) return 1;

    const int category = character == -1 ? 2 : character + 4;
    if (character >= 0) {
        const USER_SETTINGS* us = syssave_get_settings2();
        const OPTIONS_CONFIG* o = cfg_get_options();
        // All three conditions must hold to silence a character. Returning here also leaves the
        // replay record and the character's flag unchanged.
        if (o->character_toggle[character] != 0 && us && us->voice_bytes[character] != 0 &&
            savegame_var_get(o->mute_value_number) == o->mute_value)
            return 0;
    }
    const int volume = player_volume(category);

    // The voice record is kept for replay whichever way the voice loads.
    if (character >= 0) {
        if (cfg_get_options()->voice_marks_character != 0) {
            const int flag = character + cfg_get_options()->character_flag_base;
            if (!syssave_flag_get(flag)) syssave_flag_set(flag, 1);
        }
        msg_key_init(&msgwin_record()->voice_keys[vc], 7, uint16_t(entry), uint8_t(character));
    }

    const SYSTEM_CONFIG* cfg = cfg_get_system();
    if (cfg && cfg->voice_loading) {
        if (g.req.pending) return 1;
        // Same split as the direct path below: voice channel 0 starts by itself, the others are
        // left pending for the message window.
        g.req.kind = vc == 0 ? 1 : 2;
        g.req.channel = ch;
        take_name(g.req.name, "voice.dat");
        g.req.entry = entry;
        g.req.volume = volume;
        g.req.category = category;
        g.req.loop = 0;
        g.req.force = savegame_flag_get(kFlagVoiceMute);
        return start_request();
    }
    if (sound_play_entry(ch, "voice.dat", entry, 0, volume, category, 0) != 0) return 0;
    if (vc == 0) start_voice_default(ch, category);
    else msgwin_voice_pending(1);
    return 0;
}

GAME_HANDLER(op_snd_volume)
{
    POP(2);
    const int ch = script_channel(a[0]);
    if (ch < 0) return 1;
    sound_set_volume(ch, a[1]);
    return 0;
}

GAME_HANDLER(op_snd_fade)
{
    POP(3);
    const int ch = script_channel(a[0]);
    if (ch < 0) return 1;
    const int v = a[1];
    const int t = skip_on() ? 0 : a[2];
    // With no time the fade starts at its target, so the volume jumps there. Skip mode forces this
    // case.
    const int from = t == 0 ? v : sound_get_volume(ch);
    CSOUND_MANAGER* m = sound_get_manager();
    if (!m) return 0;
    if (v == 0) {
        if (t == 0) {
            sound_stop_channel(ch);
            return 0;
        }
        // Set before the fade begins, so that a fade to 0 ends by stopping the channel.
        snd_channel_set_stop_after_fade(m, ch, 1);
    }
    snd_channel_start_fade(m, ch, from, v, t);
    return 0;
}

GAME_HANDLER(op_snd_reload_loop)
{
    POP(1);
    const int ch = script_channel(a[0]);
    if (ch < 0) return 1;
    sound_reload_loop_points(ch);
    return 0;
}

GAME_HANDLER(op_snd_pause)
{
    POP(2);
    const int ch = script_channel(a[0]);
    if (ch < 0) return 1;
    CSOUND_MANAGER* m = sound_get_manager();
    if (!m) return 0;
    const int state = sound_get_state(ch);
    // Acts only when the state is the opposite of the request: 0 on a paused channel, nonzero on a
    // playing one. Other combinations succeed without effect.
    if (a[1] == 0 && state == SOUND_STATE_PAUSED) {
        snd_channel_reapply_volume(m, ch);
        snd_channel_pause(m, ch, kReasonScript);
    } else if (a[1] != 0 && state == SOUND_STATE_PLAYING) {
        snd_channel_pause(m, ch, kReasonScript);
    }
    return 0;
}

GAME_HANDLER(op_snd_ui_sound)
{
    POP(2);
    int32_t* s = ui_slots();
    if (!s || a[0] < 0 || a[0] >= SOUND_UI_SLOTS) return 1;
    s[a[0]] = a[1];
    return 0;
}

// Waits by repeating itself instead of blocking. The arguments have already been popped, so the
// program counter must go back far enough to push them again.
GAME_HANDLER(op_snd_wait)
{
    POP(2);
    const int ch = script_channel(a[0]);
    if (ch < 0) return 1;
    if (!sound_is_playing_entry(ch, -1)) return 0;
    // Still playing: run this instruction again next step (its two pushes and the call).
    vm_move_pc(vm, thread, -17);
    return 2;
}
