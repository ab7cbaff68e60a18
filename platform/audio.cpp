/*
 * Mixes playing PCM buffers into 44100 Hz 16-bit stereo blocks, resampling each one and applying
 * its gain and pan. A block is asked for either by the SDL callback or by audio_pump; both take
 * the device mutex and call mix_locked, which sums the buffers through mix_buffer, clamps the
 * total and feeds the capture sinks. The same mutex guards cursors, play flags and the buffer
 * list, so game-side calls take effect between blocks. Cursor movement is turned into sink
 * notifications while the lock is held, and audio_pump waits for the sinks after letting it go.
 */
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {

namespace {

constexpr uint32_t kPumpStep = 256;  // output frames mixed between notification hand-offs in pump mode

// Read once by audio_device_open, which copies it into the device, so a later change leaves open
// devices as they are.
std::atomic<int> g_driver{AUDIO_DRIVER_SDL};

}  // namespace

// One playable voice. Its samples sit behind a shared pointer, so they live until the last
// duplicate is released, while cursor, volume, pan and rate belong to this voice alone.
struct AudioBuffer {
    AudioDevice* dev = nullptr;
    AudioFormat fmt{};
    std::shared_ptr<std::vector<uint8_t>> data;
    uint32_t size = 0;    // bytes, whole frames
    uint32_t frames = 0;
    // The upper 32 bits are the frame index and the lower 32 the fraction between two frames. The
    // index stays below frames, which keeps the reads in mix_buffer inside the data.
    uint64_t pos = 0;     // play position in frames, 32.32 fixed point
    bool playing = false;
    bool looping = false;
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t freq = 0;    // 0 = fmt.sample_rate
    // Byte offsets into the ring, each below size; audio_buffer_set_notify checks this before
    // storing them.
    std::vector<uint32_t> notify;
    AudioNotifySink* sink = nullptr;
};

// The device owns the buffers in its list: each is deleted by audio_buffer_release or, at the
// latest, by audio_device_close. acc and out are scratch space that mix_locked refills for each
// block.
struct AudioDevice {
    std::mutex mu;
    AudioDriver driver = AUDIO_DRIVER_SDL;
    // Stays 0 for the pump driver, and audio_device_close uses that to skip the SDL shutdown.
    SDL_AudioDeviceID sdl = 0;
    std::vector<AudioBuffer*> buffers;
    std::vector<float> acc;
    std::vector<int16_t> out;
    uint64_t mixed = 0;
    bool capture_mem = false;
    std::vector<int16_t> captured;
    FILE* wave = nullptr;
    uint32_t wave_bytes = 0;
};

void audio_set_driver(AudioDriver driver) { g_driver.store(driver); }
AudioDriver audio_get_driver() { return AudioDriver(g_driver.load()); }

float audio_gain(int32_t hundredths_db)
{
    if (hundredths_db <= kAudioVolumeMin) return 0.0f;
    if (hundredths_db >= 0) return 1.0f;
    // Twenty decibels are a factor of ten in amplitude, hence 2000 hundredths per power of ten:
    // -2000 gives 0.1 and -600 gives about 0.5.
    return std::pow(10.0f, float(hundredths_db) / 2000.0f);
}

namespace {

// One frame of the buffer as two floats in the 16-bit range.
inline void read_frame(const AudioBuffer* b, const uint8_t* d, uint32_t idx, float& l, float& r)
{
    const uint8_t* p = d + size_t(idx) * b->fmt.block_align;
    if (b->fmt.bits_per_sample == 16) {
        int16_t s0, s1;
        std::memcpy(&s0, p, 2);
        if (b->fmt.channels == 2) {
            std::memcpy(&s1, p + 2, 2);
        } else {
            s1 = s0;
        }
        l = float(s0);
        r = float(s1);
    } else {
        // Unsigned 8-bit samples rest at 128, so they are centred first and then scaled to the
        // 16-bit range: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
        l = float((int(p[0]) - 128) * 256);
        r = b->fmt.channels == 2 ? float((int(p[1]) - 128) * 256) : l;
    }
}

// Tells the sink once for every notification offset the play cursor passed while moving `advanced` frames
// forward from byte `from` (a whole lap or more passes all of them).
void fire_notifications(AudioBuffer* b, uint32_t from, uint64_t advanced, std::vector<AudioNotifySink*>* told)
{
    if (!b->sink || b->notify.empty() || advanced == 0) return;
    size_t count = 0;
    if (advanced >= b->frames) {
        count = b->notify.size();
    } else {
        const uint64_t span = advanced * b->fmt.block_align;
        for (uint32_t x : b->notify) {
            // Forward distance from the old cursor to the offset, wrapped round the ring. With
            // size 4000, from 3600 and a span of 800, offsets 0 and 400 lie 400 and 800 ahead and
            // count. Offset 3600 has distance 0 and does not count, because the cursor started on
            // it.
            const uint64_t dist = (uint64_t(x) + b->size - from) % b->size;
            if (dist > 0 && dist <= span) ++count;
        }
    }
    if (count == 0) return;
    for (size_t i = 0; i < count; ++i) b->sink->audio_notify();
    // A sink is listed once however many offsets or buffers notified it, so audio_pump waits for
    // it a single time per step.
    if (told && std::find(told->begin(), told->end(), b->sink) == told->end()) told->push_back(b->sink);
}

// Adds one buffer to the accumulator by stepping its fixed-point cursor once per output frame and
// blending neighbouring frames. The caller holds the device lock and has checked that the buffer
// is playing.
void mix_buffer(AudioBuffer* b, float* acc, uint32_t frames, std::vector<AudioNotifySink*>* told)
{
    float gl = audio_gain(b->volume), gr = gl;
    // Pan only attenuates the opposite side: a pan of 10000 calls audio_gain(-10000), which
    // silences the left channel and leaves the right one at the buffer's volume.
    if (b->pan > 0) gl *= audio_gain(-b->pan);
    if (b->pan < 0) gr *= audio_gain(b->pan);
    const uint32_t rate = b->freq ? b->freq : b->fmt.sample_rate;
    // Source frames per output frame in 32.32 form. A 22050 Hz buffer steps by half a frame, so
    // its cursor goes 0, 0.5, 1 and each second output frame is interpolated.
    const uint64_t step = (uint64_t(rate) << 32) / kAudioMixRate;
    const uint64_t end = uint64_t(b->frames) << 32;
    const uint8_t* d = b->data->data();
    const uint32_t start_frame = uint32_t(b->pos >> 32);
    const uint32_t from = start_frame * b->fmt.block_align;
    uint64_t laps = 0;
    bool stopped = false;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t idx = uint32_t(b->pos >> 32);
        const uint32_t frac = uint32_t(b->pos);
        float l, r;
        read_frame(b, d, idx, l, r);
        if (frac) {
            uint32_t next = idx + 1;
            // Past the last frame a looping buffer blends towards frame 0, while a one-shot buffer
            // holds its last frame instead of reading beyond the data.
            if (next >= b->frames) next = b->looping ? 0 : idx;
            float l2, r2;
            read_frame(b, d, next, l2, r2);
            const float t = float(frac) * (1.0f / 4294967296.0f);
            l += (l2 - l) * t;
            r += (r2 - r) * t;
        }
        acc[2 * i] += l * gl;
        acc[2 * i + 1] += r * gr;
        b->pos += step;
        if (b->pos >= end) {
            if (b->looping) {
                // The remainder keeps the fraction across the wrap, so the loop does not drift in
                // pitch or phase.
                b->pos %= end;
                ++laps;
            } else {
                stopped = true;
                break;
            }
        }
    }
    uint64_t advanced;
    if (stopped) {
        // A finished one-shot buffer counts as having moved exactly to its end, so an offset of 0
        // is notified then too. The cursor is rewound, and the next play starts from the
        // beginning.
        advanced = b->frames - start_frame;
        b->playing = false;
        b->pos = 0;
    } else {
        // Whole frames travelled, laps included: starting at frame 900 of 1000 and ending at frame
        // 100 after one lap gives 1000 + 100 - 900 = 200.
        advanced = laps * b->frames + (b->pos >> 32) - start_frame;
    }
    fire_notifications(b, from, advanced, told);
}

// Mixes `frames` output frames into dev->out (interleaved stereo) and the capture sinks. Device locked.
void mix_locked(AudioDevice* dev, uint32_t frames, std::vector<AudioNotifySink*>* told)
{
    dev->acc.assign(size_t(frames) * 2, 0.0f);
    dev->out.resize(size_t(frames) * 2);
    for (AudioBuffer* b : dev->buffers) {
        if (b->playing) mix_buffer(b, dev->acc.data(), frames, told);
    }
    // Clamping happens only after all buffers are summed as floats, so loud sounds that overlap
    // saturate instead of wrapping round to the opposite sign.
    for (size_t i = 0; i < dev->acc.size(); ++i) {
        const float v = std::lrint(dev->acc[i]);
        dev->out[i] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
    }
    dev->mixed += frames;
    if (dev->capture_mem) dev->captured.insert(dev->captured.end(), dev->out.begin(), dev->out.end());
    if (dev->wave) {
        const size_t n = std::fwrite(dev->out.data(), sizeof(int16_t), dev->out.size(), dev->wave);
        dev->wave_bytes += uint32_t(n * sizeof(int16_t));
    }
}

// SDL calls this on its audio thread. A stereo 16-bit frame takes 4 bytes, and the copy is made
// under the lock because dev->out is shared scratch. No list of told sinks is passed, since
// nothing here waits for them.
void sdl_callback(void* user, Uint8* stream, int len)
{
    AudioDevice* dev = static_cast<AudioDevice*>(user);
    const uint32_t frames = uint32_t(len) / 4;
    std::lock_guard<std::mutex> lock(dev->mu);
    mix_locked(dev, frames, nullptr);
    std::memcpy(stream, dev->out.data(), size_t(frames) * 4);
}

// Accepts only layouts that read_frame can decode. The block align must match exactly, for example
// 2 channels of 16 bits need 4, which also rules out a zero divisor in the frame arithmetic
// elsewhere. bytes_per_sec is not checked.
bool format_ok(const AudioFormat& f)
{
    if (f.format_tag != 1) return false;
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return false;
    if (f.block_align != f.channels * f.bits_per_sample / 8) return false;
    return f.sample_rate >= 100 && f.sample_rate <= 200000;
}

// Writes the 44-byte PCM header at the file's current position, with numbers in little-endian
// order. The RIFF size leaves out its own first 8 bytes: 1000 data bytes give 1036 in a file of
// 1044.
void write_wave_header(FILE* f, uint32_t data_bytes)
{
    uint8_t h[44];
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](int at, uint16_t v) {
        h[at] = uint8_t(v);
        h[at + 1] = uint8_t(v >> 8);
    };
    std::memcpy(h, "RIFF", 4);
    put32(4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, kAudioMixRate);
    put32(28, kAudioMixRate * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(40, data_bytes);
    std::fwrite(h, 1, sizeof h, f);
}

}  // namespace

AudioDevice* audio_device_open()
{
    auto* dev = new AudioDevice;
    dev->driver = audio_get_driver();
    if (dev->driver == AUDIO_DRIVER_SDL) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            delete dev;
            return nullptr;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = int(kAudioMixRate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = sdl_callback;
        want.userdata = dev;
        // With no format changes allowed, SDL converts for the hardware itself, so the callback
        // can rely on 16-bit stereo at the mix rate.
        dev->sdl = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (dev->sdl == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            delete dev;
            return nullptr;
        }
        // SDL opens devices paused; this call starts the callbacks.
        SDL_PauseAudioDevice(dev->sdl, 0);
    }
    // Headless runs can keep what the program played.
    if (const char* path = std::getenv("ZEM_AUDIO_CAPTURE"); path && *path) audio_capture_wave(dev, path);
    return dev;
}

// The output is stopped first, because closing the SDL device ends the callbacks that use dev.
// Only then are the capture file finished and the buffers deleted. Buffer pointers still held by
// callers are invalid afterwards.
void audio_device_close(AudioDevice* dev)
{
    if (!dev) return;
    if (dev->sdl) {
        SDL_CloseAudioDevice(dev->sdl);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    audio_capture_wave_close(dev);
    for (AudioBuffer* b : dev->buffers) delete b;
    delete dev;
}

AudioBuffer* audio_buffer_create(AudioDevice* dev, const AudioFormat& fmt, uint32_t bytes)
{
    if (!dev || !format_ok(fmt)) return nullptr;
    const uint32_t frames = bytes / fmt.block_align;
    if (frames == 0) return nullptr;
    auto* b = new AudioBuffer;
    b->dev = dev;
    b->fmt = fmt;
    b->frames = frames;
    b->size = frames * fmt.block_align;
    // Filled with silence, which is 128 for unsigned 8-bit samples and 0 for 16-bit ones.
    b->data = std::make_shared<std::vector<uint8_t>>(b->size, fmt.bits_per_sample == 8 ? 128 : 0);
    std::lock_guard<std::mutex> lock(dev->mu);
    dev->buffers.push_back(b);
    return b;
}

// The copy starts stopped at position 0 and without notifications; volume, pan and frequency are
// taken over from the source.
AudioBuffer* audio_buffer_duplicate(AudioBuffer* src)
{
    if (!src) return nullptr;
    AudioDevice* dev = src->dev;
    std::lock_guard<std::mutex> lock(dev->mu);
    auto* b = new AudioBuffer;
    b->dev = dev;
    b->fmt = src->fmt;
    b->data = src->data;
    b->size = src->size;
    b->frames = src->frames;
    b->volume = src->volume;
    b->pan = src->pan;
    b->freq = src->freq;
    dev->buffers.push_back(b);
    return b;
}

void audio_buffer_release(AudioBuffer* b)
{
    if (!b) return;
    AudioDevice* dev = b->dev;
    {
        std::lock_guard<std::mutex> lock(dev->mu);
        // Unlisting under the lock waits for a block in progress to finish. After that the mixer
        // can no longer reach the buffer, so it can be deleted outside the lock.
        dev->buffers.erase(std::remove(dev->buffers.begin(), dev->buffers.end(), b), dev->buffers.end());
    }
    delete b;
}

uint32_t audio_buffer_size(const AudioBuffer* b) { return b ? b->size : 0; }
const AudioFormat& audio_buffer_format(const AudioBuffer* b) { return b->fmt; }

// Returns pointers straight into the sample memory, so what is written there is also heard in
// duplicates. In a ring of 4000 bytes, 1000 bytes at offset 3600 split into 400 at the end and 600
// at the start. If the range wraps and p2 is null the result is 1, though the first part has
// already been filled in.
int audio_buffer_lock(AudioBuffer* b, uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2,
                      uint32_t* n2)
{
    if (!b || offset >= b->size || bytes > b->size || bytes == 0) return 1;
    uint8_t* d = b->data->data();
    const uint32_t first = std::min(bytes, b->size - offset);
    *p1 = d + offset;
    *n1 = first;
    if (p2) *p2 = first < bytes ? d : nullptr;
    if (n2) *n2 = bytes - first;
    if (!p2 && first < bytes) return 1;
    return 0;
}

// Leaves the cursor alone, so playing after a stop resumes where it stopped. Calling it on a
// playing buffer just updates the loop flag.
int audio_buffer_play(AudioBuffer* b, bool looping)
{
    if (!b) return 1;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    b->playing = true;
    b->looping = looping;
    return 0;
}

int audio_buffer_stop(AudioBuffer* b)
{
    if (!b) return 1;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    b->playing = false;
    return 0;
}

int audio_buffer_set_position(AudioBuffer* b, uint32_t offset)
{
    if (!b || offset >= b->size) return 1;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    // Rounds down to a whole frame and clears the fraction: offset 4003 with 4-byte frames becomes
    // frame 1000.
    b->pos = uint64_t(offset / b->fmt.block_align) << 32;
    return 0;
}

int audio_buffer_get_position(const AudioBuffer* b, uint32_t* play, uint32_t* write)
{
    if (!b) return 1;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    const uint32_t p = uint32_t(b->pos >> 32) * b->fmt.block_align;
    if (play) *play = p;
    if (write) {
        // The mixer may read about 10 ms ahead of the play cursor.
        uint32_t w = p;
        if (b->playing) {
            const uint32_t rate = b->freq ? b->freq : b->fmt.sample_rate;
            // The lead is a hundredth of a second at the buffer's current rate, 441 frames or 1764
            // bytes for 44100 Hz with 4-byte frames. Capping it one frame short of the ring keeps
            // the write cursor from coming round to the play cursor. A stopped buffer reports both
            // cursors at the same place.
            const uint64_t lead = uint64_t(std::max<uint32_t>(1, rate / 100)) * b->fmt.block_align;
            w = uint32_t((p + std::min<uint64_t>(lead, b->size - b->fmt.block_align)) % b->size);
        }
        *write = w;
    }
    return 0;
}

uint32_t audio_buffer_status(const AudioBuffer* b)
{
    if (!b) return 0;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    uint32_t s = 0;
    if (b->playing) s |= kAudioStatusPlaying | (b->looping ? kAudioStatusLooping : 0);
    return s;
}

int audio_buffer_set_volume(AudioBuffer* b, int32_t volume)
{
    if (!b || volume < kAudioVolumeMin || volume > kAudioVolumeMax) return 1;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    b->volume = volume;
    return 0;
}

int32_t audio_buffer_get_volume(const AudioBuffer* b)
{
    if (!b) return 0;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    return b->volume;
}

int audio_buffer_set_pan(AudioBuffer* b, int32_t pan)
{
    if (!b || pan < kAudioPanLeft || pan > kAudioPanRight) return 1;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    b->pan = pan;
    return 0;
}

int32_t audio_buffer_get_pan(const AudioBuffer* b)
{
    if (!b) return 0;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    return b->pan;
}

int audio_buffer_set_frequency(AudioBuffer* b, uint32_t hz)
{
    if (!b || (hz != 0 && (hz < 100 || hz > 200000))) return 1;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    b->freq = hz;
    return 0;
}

uint32_t audio_buffer_get_frequency(const AudioBuffer* b)
{
    if (!b) return 0;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    // Reports the rate in effect, so a stored 0 comes back as the format's own sample rate.
    return b->freq ? b->freq : b->fmt.sample_rate;
}

int audio_buffer_set_notify(AudioBuffer* b, const uint32_t* offsets, int count, AudioNotifySink* sink)
{
    if (!b || count < 0 || (count > 0 && (!offsets || !sink))) return 1;
    std::lock_guard<std::mutex> lock(b->dev->mu);
    if (b->playing) return 1;
    // All offsets are checked before anything is stored, so a rejected call leaves the earlier
    // notifications in place.
    for (int i = 0; i < count; ++i) {
        if (offsets[i] >= b->size) return 1;
    }
    b->notify.assign(offsets, offsets + count);
    b->sink = count ? sink : nullptr;
    return 0;
}

// Mixes in steps of at most kPumpStep frames, so 600 frames run as 256, 256 and 88. Notified sinks
// get their turn between steps, before the next block is mixed.
int audio_pump(AudioDevice* dev, uint32_t frames)
{
    if (!dev || dev->driver != AUDIO_DRIVER_PUMP) return 1;
    std::vector<AudioNotifySink*> told;
    while (frames > 0) {
        const uint32_t n = std::min(frames, kPumpStep);
        told.clear();
        {
            std::lock_guard<std::mutex> lock(dev->mu);
            mix_locked(dev, n, &told);
        }
        // Buffers are released on the thread that pumps, so the sinks are still alive here.
        for (AudioNotifySink* s : told) s->audio_wait_handled();
        frames -= n;
    }
    return 0;
}

uint64_t audio_frames_mixed(const AudioDevice* dev)
{
    if (!dev) return 0;
    std::lock_guard<std::mutex> lock(const_cast<AudioDevice*>(dev)->mu);
    return dev->mixed;
}

void audio_capture_memory(AudioDevice* dev, bool on)
{
    if (!dev) return;
    std::lock_guard<std::mutex> lock(dev->mu);
    dev->capture_mem = on;
    // Switching off discards samples not yet taken, so audio_capture_take has to come first.
    if (!on) dev->captured.clear();
}

std::vector<int16_t> audio_capture_take(AudioDevice* dev)
{
    std::vector<int16_t> out;
    if (!dev) return out;
    std::lock_guard<std::mutex> lock(dev->mu);
    // Swapping empties the device's store without stopping the capture; the next call returns only
    // what was mixed since.
    out.swap(dev->captured);
    return out;
}

int audio_capture_wave(AudioDevice* dev, const char* path)
{
    if (!dev || !path) return 1;
    // Finishes any earlier capture first. This must happen before the lock below is taken, because
    // the close function locks the same non-recursive mutex.
    audio_capture_wave_close(dev);
    FILE* f = std::fopen(path, "wb");
    if (!f) return 1;
    // Reserves the header with a size of 0 before the mixer can see the file, so samples follow it
    // directly. audio_capture_wave_close later overwrites it with the real size.
    write_wave_header(f, 0);
    std::lock_guard<std::mutex> lock(dev->mu);
    dev->wave = f;
    dev->wave_bytes = 0;
    return 0;
}

void audio_capture_wave_close(AudioDevice* dev)
{
    if (!dev) return;
    FILE* f;
    uint32_t bytes;
    {
        std::lock_guard<std::mutex> lock(dev->mu);
        f = dev->wave;
        bytes = dev->wave_bytes;
        // Once detached under the lock the mixer can no longer write to the file, so the header
        // update and close can run without holding up the audio thread.
        dev->wave = nullptr;
    }
    if (!f) return;
    std::fseek(f, 0, SEEK_SET);
    write_wave_header(f, bytes);
    std::fclose(f);
}

}  // namespace platform
