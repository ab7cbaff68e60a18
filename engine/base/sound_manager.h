#pragma once
// Sound manager: the channel layer between the game and the sound device. The game owns one SOUND_CHANNEL
// record per channel; the manager loads sounds into channels, starts, pauses, resumes and stops them, fades
// their volume with a tween, mixes each channel's volume with a master volume and one of four category
// volumes, and pauses everything while the window is inactive.
#include <cstddef>
#include <cstdint>

#include "engine/base/sound_device.h"
#include "engine/base/tween.h"

struct SOUND_CHANNEL {
    char name[64];         // ANSI file name given to the load
    int32_t id;            // the caller's number for the sound
    uint8_t format_kind;   // 1 PCM/WAVE, 2 Ogg Vorbis
    uint8_t stream;
    int16_t category;      // 0-3 (others use category 2)
    uint8_t group_mask;    // kept by every clearing
    uint8_t flags;         // SOUND_CH_*
    uint8_t state;         // SOUND_STATE_*
    uint8_t pause_reason;
    int32_t muted;
    int32_t volume;        // 0-100
    TWEEN fade;
    int32_t loop_flag;
    int32_t loop_start;    // sample frames, -1 = none
    int32_t loop_end;
};
static_assert(sizeof(SOUND_CHANNEL) == 124);
static_assert(offsetof(SOUND_CHANNEL, id) == 64 && offsetof(SOUND_CHANNEL, format_kind) == 68);
static_assert(offsetof(SOUND_CHANNEL, category) == 70 && offsetof(SOUND_CHANNEL, group_mask) == 72);
static_assert(offsetof(SOUND_CHANNEL, state) == 74 && offsetof(SOUND_CHANNEL, muted) == 76);
static_assert(offsetof(SOUND_CHANNEL, volume) == 80 && offsetof(SOUND_CHANNEL, fade) == 84);
static_assert(offsetof(SOUND_CHANNEL, loop_flag) == 112 && offsetof(SOUND_CHANNEL, loop_end) == 120);

constexpr uint8_t SOUND_CH_FADING = 0x01;
constexpr uint8_t SOUND_CH_AUTO_RELEASE = 0x02;
constexpr uint8_t SOUND_CH_KEEP_LOADED = 0x10;

constexpr uint8_t SOUND_STATE_FREE = 0;
constexpr uint8_t SOUND_STATE_LOADED = 1;
constexpr uint8_t SOUND_STATE_PLAYING = 2;
constexpr uint8_t SOUND_STATE_PAUSED = 3;

constexpr int SOUND_MODE_DSOUND = 1;
constexpr int SOUND_PAUSE_NONE = -1;
constexpr int SOUND_PAUSE_WINDOW = 1;

// Load results: 0 loaded, -1 failed, SOUND_LOAD_REFUSED when the manager is off or paused (nothing loaded).
constexpr int SOUND_LOAD_REFUSED = 1;

struct CSOUND_MANAGER {
    int mode = 0;
    CDSOUND_DEVICE* device = nullptr;
    int enabled = 0;
    char16_t base[260] = {};
    int mute_all = 0;
    int master = 100;
    int category[4] = {100, 100, 100, 100};
    int pause_state = -1;  // -1 never paused, 1 paused, 0 resumed
    int channel_count = 0;
    SOUND_CHANNEL** channels = nullptr;
    TWEEN** fades = nullptr;
};

void snd_manager_construct(CSOUND_MANAGER* m, int mode);
int snd_manager_init(CSOUND_MANAGER* m, void* window, int channel_count, const char16_t* base_folder);
void snd_bind_channel(CSOUND_MANAGER* m, int index, SOUND_CHANNEL* record, uint8_t group_mask);
// type: 0 try PCM then Ogg, 1 PCM, 2 Ogg. A memory sound is taken over (freed) in every case.
int snd_channel_load(CSOUND_MANAGER* m, int index, const char* name, int64_t offset, int64_t size, int stream,
                     int type, int volume, int32_t id, int category, MEMORY_SOUND* mem, int duplicate_count,
                     int mute);
void snd_channel_replay(CSOUND_MANAGER* m, int index, int loop, int32_t loop_start, int32_t loop_end, int reason);
void snd_channel_pause(CSOUND_MANAGER* m, int index, int reason);
void snd_pause_resume_group(CSOUND_MANAGER* m, int reason, uint8_t group_mask);
void snd_pause_all(CSOUND_MANAGER* m);
void snd_resume_all(CSOUND_MANAGER* m);
void snd_channel_stop_keep(CSOUND_MANAGER* m, int index);
void snd_channel_stop(CSOUND_MANAGER* m, int index);
void snd_stop_group(CSOUND_MANAGER* m, uint8_t group_mask);
void snd_channel_start_fade(CSOUND_MANAGER* m, int index, int from, int to, int frames);
void snd_channel_update_fade(CSOUND_MANAGER* m, int index, float frame_delta);
void snd_channel_apply_volume(CSOUND_MANAGER* m, int index, int volume);
void snd_channel_reapply_volume(CSOUND_MANAGER* m, int index);
void snd_reapply_all_volumes(CSOUND_MANAGER* m);
void snd_set_volumes(CSOUND_MANAGER* m, int master, int c0, int c1, int c2, int c3);
void snd_set_mute_all(CSOUND_MANAGER* m, int flag);
void snd_channel_set_muted(CSOUND_MANAGER* m, int index, int flag);
void snd_channel_set_stop_after_fade(CSOUND_MANAGER* m, int index, int flag);
int snd_channel_get_state(CSOUND_MANAGER* m, int index);
int snd_channel_get_format(CSOUND_MANAGER* m, int index);
int snd_channel_get_category(CSOUND_MANAGER* m, int index);
int32_t snd_channel_get_id(CSOUND_MANAGER* m, int index);
int snd_channel_get_volume(CSOUND_MANAGER* m, int index);
float snd_channel_length_ms(CSOUND_MANAGER* m, int index);
float snd_channel_played_ms(CSOUND_MANAGER* m, int index);
void snd_channel_reload_loop_points(CSOUND_MANAGER* m, int index);
// 0 decoded; 1 larger than the limit (nothing allocated); -1 not opened or not mono/stereo.
int snd_decode_ogg_to_memory(const char16_t* path, int64_t offset, int64_t size, uint32_t limit, MEMORY_SOUND* out,
                             int force);
void snd_manager_shutdown(CSOUND_MANAGER* m);
