#pragma once
// Software sound mixer standing in for the sound card's secondary buffers.
//
// A device owns any number of buffers. Each buffer is a ring of PCM bytes (8-bit unsigned or 16-bit signed,
// mono or stereo, any rate) with a play cursor and a write cursor, a volume in hundredths of a decibel, a pan
// and a frequency, and optional position notifications. Duplicates share the sample memory of their original.
// The device mixes every playing buffer into 44100 Hz 16-bit stereo, either into SDL audio (driver "sdl") or
// only when the program calls audio_pump (driver "pump", for tests and headless tools). A capture sink keeps
// a copy of the mixed output in memory or writes it to a WAVE file.
#include <cstdint>
#include <vector>

namespace platform {

struct AudioFormat {
    uint16_t format_tag;      // 1 = PCM
    uint16_t channels;        // 1 or 2
    uint32_t sample_rate;     // frames per second
    uint32_t bytes_per_sec;
    uint16_t block_align;     // bytes per frame
    uint16_t bits_per_sample; // 8 or 16
};

constexpr uint32_t kAudioMixRate = 44100;
constexpr int32_t kAudioVolumeMin = -10000;  // silence
constexpr int32_t kAudioVolumeMax = 0;
constexpr int32_t kAudioPanLeft = -10000;
constexpr int32_t kAudioPanRight = 10000;

constexpr uint32_t kAudioStatusPlaying = 0x1;
constexpr uint32_t kAudioStatusLooping = 0x4;

enum AudioDriver { AUDIO_DRIVER_SDL = 0, AUDIO_DRIVER_PUMP = 1 };

// Driver for devices opened from now on (process-wide; default SDL).
void audio_set_driver(AudioDriver driver);
AudioDriver audio_get_driver();

// Receiver of position notifications. audio_notify is called on the mixing thread (or inside audio_pump)
// while the device is locked: it must only wake someone, never call back into the device.
class AudioNotifySink {
public:
    virtual ~AudioNotifySink() = default;
    virtual void audio_notify() = 0;
    // Called by audio_pump, outside the device lock, after notifications were sent: returns once the
    // receiver has handled them, so that pumped output is deterministic.
    virtual void audio_wait_handled() {}
};

struct AudioDevice;
struct AudioBuffer;

// nullptr when the output cannot be opened. With the environment variable ZEM_AUDIO_CAPTURE set to a file
// path, the device writes its mix to that WAVE file from the start.
AudioDevice* audio_device_open();
// Releases any buffers still alive, stops the output and closes a capture file.
void audio_device_close(AudioDevice* dev);

// A new stopped buffer of the given size (rounded down to whole frames); nullptr for a format the mixer
// cannot play (not PCM, channels other than 1-2, bits other than 8/16, bad block align, rate 0) or size 0.
AudioBuffer* audio_buffer_create(AudioDevice* dev, const AudioFormat& fmt, uint32_t bytes);
// A new stopped buffer sharing the original's samples, with its own cursor and volume.
AudioBuffer* audio_buffer_duplicate(AudioBuffer* buf);
void audio_buffer_release(AudioBuffer* buf);

uint32_t audio_buffer_size(const AudioBuffer* buf);
const AudioFormat& audio_buffer_format(const AudioBuffer* buf);
// Writable view of `bytes` bytes at `offset`, split in two where the ring wraps (second part may be empty).
// Returns 1 when offset or bytes lie outside the buffer.
int audio_buffer_lock(AudioBuffer* buf, uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2,
                      uint32_t* n2);

int audio_buffer_play(AudioBuffer* buf, bool looping);
int audio_buffer_stop(AudioBuffer* buf);  // keeps the position
int audio_buffer_set_position(AudioBuffer* buf, uint32_t offset);
// Play cursor and write cursor (the first byte that is safe to write ahead of the mixer), in bytes.
int audio_buffer_get_position(const AudioBuffer* buf, uint32_t* play, uint32_t* write);
uint32_t audio_buffer_status(const AudioBuffer* buf);

// Volume in hundredths of a decibel (-10000..0), pan (-10000 left .. 10000 right), frequency in Hz
// (0 = the buffer's own rate; 100..200000 otherwise). Out of range -> 1, nothing changed.
int audio_buffer_set_volume(AudioBuffer* buf, int32_t volume);
int32_t audio_buffer_get_volume(const AudioBuffer* buf);
int audio_buffer_set_pan(AudioBuffer* buf, int32_t pan);
int32_t audio_buffer_get_pan(const AudioBuffer* buf);
int audio_buffer_set_frequency(AudioBuffer* buf, uint32_t hz);
uint32_t audio_buffer_get_frequency(const AudioBuffer* buf);

// Notification offsets: the sink is told whenever the play cursor reaches one of them. Only while the
// buffer is stopped; offsets must lie inside the buffer. count 0 removes them.
int audio_buffer_set_notify(AudioBuffer* buf, const uint32_t* offsets, int count, AudioNotifySink* sink);

// Pump driver: mixes `frames` output frames now (in small steps, waiting for notified sinks between steps).
// 1 for an SDL device.
int audio_pump(AudioDevice* dev, uint32_t frames);
// Output frames mixed so far.
uint64_t audio_frames_mixed(const AudioDevice* dev);

// Capture of the mixed output (interleaved stereo int16).
void audio_capture_memory(AudioDevice* dev, bool on);
std::vector<int16_t> audio_capture_take(AudioDevice* dev);
// Starts writing the mix to a WAVE file (UTF-8 path); 1 when the file cannot be created.
int audio_capture_wave(AudioDevice* dev, const char* path);
// Finishes the WAVE file (sizes written into its header).
void audio_capture_wave_close(AudioDevice* dev);

// Converts a linear gain in hundredths of a decibel to an amplitude factor (0 at the minimum).
float audio_gain(int32_t hundredths_db);

}  // namespace platform
