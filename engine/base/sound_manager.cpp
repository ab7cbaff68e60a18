/*
 * Manages numbered sound channels on top of the sound device: loading, playing, pausing, fading,
 * volumes and release. The caller owns the channel records and binds them to indexes; most calls
 * then fetch the record through loaded(), which turns a call on an unusable channel into a no-op.
 * Construct comes first, then init, binding, loading and replaying, with the fade update called
 * repeatedly while sounds run. A channel's own volume is kept unmixed, and the master, category
 * and mute settings are applied whenever it is sent to the device.
 */
#include "engine/base/sound_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/str.h"
#include "platform/clock.h"
#include "platform/fs.h"

void snd_manager_construct(CSOUND_MANAGER* m, int mode)
{
    *m = CSOUND_MANAGER{};
    m->mode = mode;
    m->enabled = 1;
    // -1 stands until the first global pause; after that the value alternates between 1 while
    // paused and 0 once resumed.
    m->pause_state = -1;
}

int snd_manager_init(CSOUND_MANAGER* m, void* window, int channel_count, const char16_t* base_folder)
{
    if (channel_count < 0) channel_count = 0;
    str_copy_n_w(m->base, base_folder ? base_folder : u"", 259);
    m->mute_all = 0;
    m->master = 100;
    for (int& c : m->category) c = 100;
    m->channel_count = channel_count;
    // Both arrays start out null, and a null record is how the other functions recognise an index
    // that is not bound yet.
    m->channels = new SOUND_CHANNEL*[size_t(channel_count)]();
    m->fades = new TWEEN*[size_t(channel_count)]();
    if (m->mode == SOUND_MODE_DSOUND) {
        m->device = new CDSOUND_DEVICE;
        snd_device_construct(m->device);
        if (snd_device_init(m->device, window, channel_count) == 0) return 0;
        snd_device_shutdown(m->device);
        delete m->device;
        m->device = nullptr;
    }
    // Reached when the mode uses no device or the device failed to start. The arrays stay
    // allocated, so binding still works and shutdown is still needed, while loads are refused and
    // loaded() finds nothing.
    m->enabled = 0;
    return 1;
}

namespace {

// The record of a channel the operations may touch: enabled manager, bound record, not free.
SOUND_CHANNEL* loaded(CSOUND_MANAGER* m, int index)
{
    if (!m->enabled || index < 0 || index >= m->channel_count) return nullptr;
    SOUND_CHANNEL* c = m->channels[index];
    return c && c->state != SOUND_STATE_FREE ? c : nullptr;
}

void clear_record(SOUND_CHANNEL* c)
{
    // The group belongs to the binding and not to the loaded sound, so it has to survive the wipe.
    // The loop marks become -1 because 0 would be a valid frame.
    const uint8_t mask = c->group_mask;
    std::memset(c, 0, 120);
    c->group_mask = mask;
    c->loop_start = -1;
    c->loop_end = -1;
}

void clear_fade(SOUND_CHANNEL* c) { std::memset(&c->fade, 0, sizeof c->fade); }

// One shared bit is enough: mask 3 matches records in group 1, group 2 or both, and mask 0 matches
// none.
bool group_matches(const SOUND_CHANNEL* c, uint8_t mask) { return (c->group_mask & mask) != 0; }

void unload(CSOUND_MANAGER* m, int index, SOUND_CHANNEL* c)
{
    if (m->device) snd_device_release_channel(m->device, index);
    clear_record(c);
}

int category_volume(const CSOUND_MANAGER* m, int category)
{
    // Any category other than 0, 1 and 3 uses the volume of category 2, which also keeps an
    // unexpected number from indexing outside the array.
    return (category == 0 || category == 1 || category == 3) ? m->category[category] : m->category[2];
}

}  // namespace

// Only the pointer is kept, so the record must stay alive as long as it is bound. The fade slot is
// tied to the tween inside the same record.
void snd_bind_channel(CSOUND_MANAGER* m, int index, SOUND_CHANNEL* record, uint8_t group_mask)
{
    if (index < 0 || index >= m->channel_count || !record) return;
    m->channels[index] = record;
    record->group_mask = group_mask;
    tween_bind(&m->fades[index], &record->fade);
}

int snd_channel_load(CSOUND_MANAGER* m, int index, const char* name, int64_t offset, int64_t size, int stream,
                     int type, int volume, int32_t id, int category, MEMORY_SOUND* mem, int duplicate_count,
                     int mute)
{
    // Nothing is loaded during a global pause. As on the other refusals below, the memory sound is
    // freed here, so the caller must not use its data after the call, whatever the result.
    if (!m->enabled || m->pause_state == 1) {
        snd_memory_sound_free(mem);
        return SOUND_LOAD_REFUSED;
    }
    SOUND_CHANNEL* c = (index >= 0 && index < m->channel_count) ? m->channels[index] : nullptr;
    if (!c) {
        snd_memory_sound_free(mem);
        return -1;
    }
    // The old sound is released before the new name is checked, so a load that fails from here on
    // leaves the channel empty.
    if (c->state != SOUND_STATE_FREE) snd_channel_stop(m, index);

    // Names come from data: only names inside the base folder are joined.
    char16_t wname[STR_MAX_PATH];
    char16_t path[STR_MAX_PATH];
    if (!name || !*name || str_ansi_to_wide(wname, name) == 0 || !fs_name_is_contained(wname) ||
        path_join_aw(path, m->base, name, 1) != 0 || offset < 0 || size < 0) {
        snd_memory_sound_free(mem);
        return -1;
    }
    // A pre-decoded sound is accepted only as a static Ogg load. Past this check a given mem
    // therefore always reaches the Ogg loader below.
    if ((mem && (type != SOUND_FORMAT_OGG || stream)) || !m->device) {
        snd_memory_sound_free(mem);
        return -1;
    }
    CDSOUND_DEVICE* dev = m->device;
    int kind = 0;
    const bool pcm_offset_ok = offset <= int64_t(UINT32_MAX);
    // Type 1 tries PCM alone, type 2 Ogg alone, and type 0 tries PCM first and Ogg if that fails.
    // The PCM loader takes a 32-bit offset, so a larger one skips that attempt.
    if (type == 1 || type == 0) {
        if (pcm_offset_ok && snd_device_load_pcm(dev, index, path, uint32_t(offset), stream, duplicate_count) == 0)
            kind = SOUND_FORMAT_PCM;
    }
    if (type == 2 || (type == 0 && kind == 0)) {
        if (snd_device_load_ogg(dev, index, path, offset, size, stream, type == 2 ? mem : nullptr, duplicate_count,
                                mute) == 0)
            kind = SOUND_FORMAT_OGG;
    }
    if (kind == 0) return -1;

    clear_record(c);
    int truncated = 0;
    str_copy_dbcs_safe(c->name, name, int(sizeof c->name) - 1, &truncated);
    c->id = id;
    c->category = int16_t(category);
    c->format_kind = uint8_t(kind);
    c->stream = uint8_t(stream ? 1 : 0);
    // The state must be set before the volume is applied, since loaded() ignores a free channel
    // and the volume would not reach the device.
    c->state = SOUND_STATE_LOADED;
    snd_channel_apply_volume(m, index, volume);
    return 0;
}

// Starts playback with fresh loop settings and cancels a running fade. With a pause reason the
// sound is started paused, and a later snd_channel_pause with the same reason sets it going.
void snd_channel_replay(CSOUND_MANAGER* m, int index, int loop, int32_t loop_start, int32_t loop_end, int reason)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (!c || m->pause_state == 1) return;
    snd_channel_reapply_volume(m, index);
    const bool paused = reason != SOUND_PAUSE_NONE;
    snd_device_play(m->device, index, loop, loop_start, loop_end, paused ? 1 : 0);
    c->state = paused ? SOUND_STATE_PAUSED : SOUND_STATE_PLAYING;
    if (paused) c->pause_reason = uint8_t(reason);
    c->flags &= uint8_t(~SOUND_CH_FADING);
    c->loop_flag = loop;
    c->loop_start = loop_start;
    c->loop_end = loop_end;
    clear_fade(c);
}

// Works as a toggle per reason: a playing channel is paused and remembers the reason, and a second
// call with that reason resumes it. A call with another reason leaves a paused channel alone, so a
// sound paused by one cause is not woken by a different one.
void snd_channel_pause(CSOUND_MANAGER* m, int index, int reason)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (!c) return;
    if (c->state == SOUND_STATE_PLAYING) {
        if (c->stream || snd_device_is_playing(m->device, index)) {
            snd_device_pause(m->device, index);
            c->state = SOUND_STATE_PAUSED;
            c->pause_reason = uint8_t(reason);
        } else if ((c->flags & SOUND_CH_AUTO_RELEASE) && !(c->flags & SOUND_CH_KEEP_LOADED)) {
            unload(m, index, c);
        } else {
            snd_device_stop(m->device, index);
            c->state = SOUND_STATE_LOADED;
        }
    } else if (c->state == SOUND_STATE_PAUSED && c->pause_reason == uint8_t(reason)) {
        snd_device_resume(m->device, index, c->loop_flag);
        c->state = SOUND_STATE_PLAYING;
    }
}

// Because each channel toggles on its own, one call can pause some channels of the group and
// resume others that were paused for the same reason.
void snd_pause_resume_group(CSOUND_MANAGER* m, int reason, uint8_t group_mask)
{
    if (!m->enabled) return;
    for (int i = 0; i < m->channel_count; ++i) {
        if (m->channels[i] && group_matches(m->channels[i], group_mask)) snd_channel_pause(m, i, reason);
    }
}

void snd_pause_all(CSOUND_MANAGER* m)
{
    // The state check keeps calls paired: a second pause in a row would otherwise toggle the
    // channels back to playing.
    if (!m->enabled || m->pause_state == 1) return;
    snd_pause_resume_group(m, SOUND_PAUSE_WINDOW, 1 | 2);
    m->pause_state = 1;
}

void snd_resume_all(CSOUND_MANAGER* m)
{
    if (!m->enabled || m->pause_state != 1) return;
    // The same toggling call as in snd_pause_all, now meeting channels paused for the window
    // reason. Those paused for other reasons stay paused.
    snd_pause_resume_group(m, SOUND_PAUSE_WINDOW, 1 | 2);
    m->pause_state = 0;
}

// Stops playback but keeps the sound loaded, so it can be replayed without reading the file again;
// snd_channel_stop releases it instead.
void snd_channel_stop_keep(CSOUND_MANAGER* m, int index)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (!c || (c->state != SOUND_STATE_PLAYING && c->state != SOUND_STATE_PAUSED)) return;
    snd_device_stop(m->device, index);
    c->flags &= uint8_t(~SOUND_CH_FADING);
    c->state = SOUND_STATE_LOADED;
    clear_fade(c);
}

void snd_channel_stop(CSOUND_MANAGER* m, int index)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (c) unload(m, index, c);
}

void snd_stop_group(CSOUND_MANAGER* m, uint8_t group_mask)
{
    if (!m->enabled) return;
    for (int i = 0; i < m->channel_count; ++i) {
        SOUND_CHANNEL* c = loaded(m, i);
        if (c && group_matches(c, group_mask)) unload(m, i, c);
    }
}

// Only sets the fade up; the volume itself moves in snd_channel_update_fade. With no frames to
// run, a fade in progress is cancelled and the target volume is applied at once.
void snd_channel_start_fade(CSOUND_MANAGER* m, int index, int from, int to, int frames)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (!c) return;
    if (frames > 0) {
        tween_start(m->fades[index], from, to, frames, from < to ? TWEEN_SINE_OUT : TWEEN_SINE_IN, clock_ms());
        c->flags |= SOUND_CH_FADING;
    } else {
        c->flags &= uint8_t(~SOUND_CH_FADING);
        snd_channel_apply_volume(m, index, to);
    }
}

void snd_channel_update_fade(CSOUND_MANAGER* m, int index, float frame_delta)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (!c || m->pause_state == 1) return;
    // A sound marked for release is unloaded once it has played out, fade or no fade. The record
    // is cleared by that, so nothing below may use it.
    if ((c->flags & SOUND_CH_AUTO_RELEASE) && c->state == SOUND_STATE_PLAYING &&
        !snd_device_is_playing(m->device, index)) {
        unload(m, index, c);
        return;
    }
    if (!(c->flags & SOUND_CH_FADING)) return;
    TWEEN* t = m->fades[index];
    const int before = tween_value_int(t);
    if (tween_advance(t, frame_delta, clock_ms()) == 0) {
        c->flags &= uint8_t(~SOUND_CH_FADING);
        // Release at the end of a fade depends on the value before this step being 0: a fade down
        // to silence frees the channel, while one that ends at 50 leaves the sound running.
        if ((c->flags & SOUND_CH_AUTO_RELEASE) && before == 0) unload(m, index, c);
        return;
    }
    const int now = tween_value_int(t);
    // Steps that stay on the same whole number cost no device call.
    if (now != before) snd_channel_apply_volume(m, index, now);
}

void snd_channel_apply_volume(CSOUND_MANAGER* m, int index, int volume)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (!c) return;
    // Volumes can come from scripts and saves: mix in 64 bits so no value overflows.
    const int64_t mixed = int64_t(category_volume(m, c->category)) * m->master * volume / 10000;
    const int device_volume = int(std::clamp<int64_t>(mixed, 0, 100));
    snd_device_set_volume(m->device, index, (m->mute_all || c->muted) ? 0 : device_volume);
    // The unmixed volume is stored, even while muted, so reapplying it after a change of master,
    // category or mute gives the right level again.
    c->volume = volume;
}

void snd_channel_reapply_volume(CSOUND_MANAGER* m, int index)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (c) snd_channel_apply_volume(m, index, c->volume);
}

void snd_reapply_all_volumes(CSOUND_MANAGER* m)
{
    for (int i = 0; i < m->channel_count; ++i) snd_channel_reapply_volume(m, i);
}

void snd_set_volumes(CSOUND_MANAGER* m, int master, int c0, int c1, int c2, int c3)
{
    if (!m->enabled) return;
    m->master = master;
    m->category[0] = c0;
    m->category[1] = c1;
    m->category[2] = c2;
    m->category[3] = c3;
    snd_reapply_all_volumes(m);
}

void snd_set_mute_all(CSOUND_MANAGER* m, int flag)
{
    if (!m->enabled) return;
    m->mute_all = flag;
    snd_reapply_all_volumes(m);
}

void snd_channel_set_muted(CSOUND_MANAGER* m, int index, int flag)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (!c || c->muted == flag) return;
    c->muted = flag;
    snd_channel_reapply_volume(m, index);
}

// The flag acts later: the fade update checks it for sounds that have run out or faded to 0, and
// the pause call for a static sound that has already finished.
void snd_channel_set_stop_after_fade(CSOUND_MANAGER* m, int index, int flag)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (!c) return;
    if (flag) {
        c->flags |= SOUND_CH_AUTO_RELEASE;
    } else {
        c->flags &= uint8_t(~SOUND_CH_AUTO_RELEASE);
    }
}

int snd_channel_get_state(CSOUND_MANAGER* m, int index)
{
    SOUND_CHANNEL* c = loaded(m, index);
    return c ? c->state : 0;
}

int snd_channel_get_format(CSOUND_MANAGER* m, int index)
{
    SOUND_CHANNEL* c = loaded(m, index);
    return c ? c->format_kind : 0;
}

int snd_channel_get_category(CSOUND_MANAGER* m, int index)
{
    SOUND_CHANNEL* c = loaded(m, index);
    return c ? c->category : 0;
}

int32_t snd_channel_get_id(CSOUND_MANAGER* m, int index)
{
    SOUND_CHANNEL* c = loaded(m, index);
    // -1 marks a channel without a sound, unlike the getters around it, which give 0.
    return c ? c->id : -1;
}

int snd_channel_get_volume(CSOUND_MANAGER* m, int index)
{
    SOUND_CHANNEL* c = loaded(m, index);
    return c ? c->volume : 0;
}

float snd_channel_length_ms(CSOUND_MANAGER* m, int index)
{
    return loaded(m, index) ? snd_device_length_ms(m->device, index) : 0.0f;
}

float snd_channel_played_ms(CSOUND_MANAGER* m, int index)
{
    return loaded(m, index) ? snd_device_played_ms(m->device, index) : 0.0f;
}

void snd_channel_reload_loop_points(CSOUND_MANAGER* m, int index)
{
    SOUND_CHANNEL* c = loaded(m, index);
    if (c && c->stream) snd_device_reload_loop_points(m->device, index);
}

// Returns 0 when decoded, 1 when the sound is too large and -1 on failure. With 1 the format and
// frame count are already filled in but there is no data. On success the caller owns the data. The
// local loader closes itself on each return.
int snd_decode_ogg_to_memory(const char16_t* path, int64_t offset, int64_t size, uint32_t limit, MEMORY_SOUND* out,
                             int force)
{
    *out = MEMORY_SOUND{};
    out->loop_start = out->loop_end = out->mute_start = out->mute_end = -1;
    CSOUND_LOADER_OGG ogg;
    if (!snd_ogg_open(&ogg, path, offset, size)) return -1;
    out->format = ogg.format;
    if (ogg.format.channels != 1 && ogg.format.channels != 2) return -1;
    out->total_frames = ogg.total;
    const int64_t bytes = ogg.total_bytes();
    // Even forced, a sound must fit one buffer.
    if (bytes > INT32_MAX || (!force && bytes > int64_t(limit))) return 1;
    out->data_size = uint32_t(bytes);
    // The extra byte keeps the request above zero for an empty sound, so null can only mean a
    // failed allocation. The zero fill leaves silence after a decode that stops early in the
    // 16-bit data.
    out->data = static_cast<uint8_t*>(std::calloc(size_t(bytes) + 1, 1));
    if (!out->data) {
        out->data_size = 0;
        return -1;
    }
    int more = 0;
    // Decoded once without looping; the loop and mute marks are handed over beside the data for
    // the player to apply.
    snd_ogg_decode_looping(&ogg, out->data, out->data_size, 0, -1, -1, &more);
    ogg.get_loop_points(&out->loop_start, &out->loop_end);
    ogg.get_mute_region(&out->mute_start, &out->mute_end);
    return 0;
}

// The device goes first, then the pointer arrays; the bound records belong to the caller and are
// not touched. With the count at 0 later channel calls find no valid index, and a second shutdown
// has nothing left to free.
void snd_manager_shutdown(CSOUND_MANAGER* m)
{
    if (m->device) {
        snd_device_shutdown(m->device);
        delete m->device;
        m->device = nullptr;
    }
    delete[] m->fades;
    delete[] m->channels;
    m->fades = nullptr;
    m->channels = nullptr;
    m->channel_count = 0;
}
