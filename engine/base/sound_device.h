#pragma once
// Sound device and buffers over the platform mixer. A device has one slot per sound channel; a slot holds
// either a static buffer (the whole sound decoded at once, with up to four duplicates so that one sound
// effect can overlap itself) or a stream buffer (a ring of 16 segments refilled by a thread of its own on
// position notifications, with a loop range). Volumes are 0-100, turned into hundredths of a decibel.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/base/sound_loader.h"
#include "platform/audio.h"

// A pre-decoded sound handed to a static buffer. The device takes the PCM data over and frees it once
// (the pointer is cleared when it is freed).
struct MEMORY_SOUND {
    WAVE_FORMAT format;
    int64_t total_frames;
    int32_t loop_start, loop_end;  // sample frames, -1 = none
    int32_t mute_start, mute_end;  // sample frames (end inclusive), -1 = none
    uint8_t* data;                 // owned, allocated with std::malloc
    uint32_t data_size;            // bytes
};

void snd_memory_sound_free(MEMORY_SOUND* mem);

constexpr int SOUND_MAX_DUPLICATES = 4;
constexpr int SOUND_STREAM_SEGMENTS = 16;
constexpr int SOUND_STREAM_AHEAD = 15;
constexpr int32_t SOUND_VOLUME_MIN = -10000;

struct CDSOUND_DEVICE;

class CDSOUND_BUFFER_STATIC {
public:
    ~CDSOUND_BUFFER_STATIC();
    void stop();
    void play(int loop, int start_paused);
    void pause();
    void resume(int loop);
    int is_playing();
    int32_t get_volume();
    void set_volume(int32_t hundredths_db);
    float length_ms();
    float played_ms();

    platform::AudioBuffer* buffers[SOUND_MAX_DUPLICATES + 1] = {};
    int duplicate_count = 0;
    int current = 0;
    uint32_t size = 0;
    uint32_t bytes_per_sec = 0;
    uint16_t block_align = 0;
};

// 0 created; 1 on failure (the buffer is then empty and may be deleted). Exactly one of decoder and mem is
// given. A memory sound's data is freed here in every case.
int snd_static_create(CDSOUND_BUFFER_STATIC* sb, CDSOUND_DEVICE* dev, CSOUND_LOADER* decoder, MEMORY_SOUND* mem,
                      int duplicate_count, int mute);

class CDSOUND_BUFFER_STREAM : public platform::AudioNotifySink {
public:
    ~CDSOUND_BUFFER_STREAM() override;
    void stop();
    void play(int loop, int32_t loop_start, int32_t loop_end, int start_paused);
    void pause();
    void resume();
    int is_playing();
    float length_ms();
    int64_t played_frames();
    float played_ms();
    void set_position_ms(float ms);
    int32_t get_volume();
    void set_volume(int32_t hundredths_db);
    void reload_loop_points();

    // Position notifications from the mixer.
    void audio_notify() override;
    void audio_wait_handled() override;

    std::mutex lock;
    CSOUND_LOADER* decoder = nullptr;  // owned by the device slot
    platform::AudioBuffer* buffer = nullptr;
    uint32_t ring_size = 0, segment_size = 0;
    std::thread thread;
    WAVE_FORMAT format{};
    uint32_t write_offset = 0;
    int64_t decode_pos = 0, loop_start = 0, loop_end = 0, total = 0;  // bytes
    int loop_flag = 0;
    int filled = 0;
    int64_t played_segments = 0;
    int64_t played_bytes = 0;

    // Wake-up of the refill thread: counted notifications and the quit request.
    std::mutex wake_mu;
    std::condition_variable wake_cv;
    std::condition_variable idle_cv;
    int pending = 0;
    bool busy = false;
    bool quit = false;

    void refill_thread();
    void on_notification();
    void fill_segment();
};

// 0 created; 1 on failure.
int snd_stream_create(CDSOUND_BUFFER_STREAM* st, CDSOUND_DEVICE* dev, CSOUND_LOADER* decoder);

struct DSOUND_CHANNEL_SLOT {
    int stream = 0;  // 0 static, 1 stream, -1 released
    CDSOUND_BUFFER_STATIC* static_buffer = nullptr;
    CDSOUND_BUFFER_STREAM* stream_buffer = nullptr;
    int kind = 0;  // 0 none, 1 PCM/WAVE, 2 Ogg Vorbis
    CSOUND_LOADER_PCM* pcm = nullptr;
    CSOUND_LOADER_OGG* ogg = nullptr;
    int32_t loop_start = -1, loop_end = -1;
    int32_t mute_start = -1, mute_end = -1;
    int format_kind = 0;
    const char* format_name = "";
    int channels = 0, bits = 0, rate = 0;
};

struct CDSOUND_DEVICE {
    platform::AudioDevice* audio = nullptr;
    int channel_count = 0;
    DSOUND_CHANNEL_SLOT* slots = nullptr;
};

void snd_device_construct(CDSOUND_DEVICE* dev);
int snd_device_init(CDSOUND_DEVICE* dev, void* window, int channel_count);
int snd_device_load_ogg(CDSOUND_DEVICE* dev, int slot, const char16_t* path, int64_t offset, int64_t size,
                        int stream, MEMORY_SOUND* mem, int duplicate_count, int mute);
int snd_device_load_pcm(CDSOUND_DEVICE* dev, int slot, const char16_t* path, uint32_t offset, int stream,
                        int duplicate_count);
void snd_device_play(CDSOUND_DEVICE* dev, int slot, int loop, int32_t loop_start, int32_t loop_end,
                     int start_paused);
void snd_device_pause(CDSOUND_DEVICE* dev, int slot);
void snd_device_resume(CDSOUND_DEVICE* dev, int slot, int loop);
void snd_device_stop(CDSOUND_DEVICE* dev, int slot);
int snd_device_is_playing(CDSOUND_DEVICE* dev, int slot);
int snd_device_is_stream(CDSOUND_DEVICE* dev, int slot);
void snd_device_set_volume(CDSOUND_DEVICE* dev, int slot, int volume);
float snd_device_length_ms(CDSOUND_DEVICE* dev, int slot);
float snd_device_played_ms(CDSOUND_DEVICE* dev, int slot);
void snd_device_reload_loop_points(CDSOUND_DEVICE* dev, int slot);
void snd_device_release_channel(CDSOUND_DEVICE* dev, int slot);
void snd_device_shutdown(CDSOUND_DEVICE* dev);

// Volume 0-100 as hundredths of a decibel: 0 -> -10000, 100 -> 0, halving -> -10 dB.
int32_t snd_volume_to_db(int volume);
