// ThreadSanitizer: the mixer runs on the audio device's thread.
#include "platform/audio.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

using namespace platform;

namespace {

// Builds a plain PCM description. The derived fields depend on each other: block_align is the size
// of one frame, and bytes_per_sec is computed from it, so it has to be set first. Stereo at 16
// bits and 44100 Hz gives 4 bytes a frame and 176400 bytes a second.
AudioFormat pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    AudioFormat f{};
    f.format_tag = 1;
    f.channels = channels;
    f.sample_rate = rate;
    f.block_align = uint16_t(channels * bits / 8);
    f.bytes_per_sec = rate * f.block_align;
    f.bits_per_sample = bits;
    return f;
}

// Owns a device that mixes only when a test calls audio_pump, with the output captured in memory.
// The driver has to be chosen before the device is opened. The destructor closes the device before
// it puts the SDL driver back for later tests.
struct PumpDevice {
    AudioDevice* dev;
    PumpDevice()
    {
        audio_set_driver(AUDIO_DRIVER_PUMP);
        dev = audio_device_open();
        audio_capture_memory(dev, true);
    }
    ~PumpDevice()
    {
        audio_device_close(dev);
        audio_set_driver(AUDIO_DRIVER_SDL);
    }
};

// A stereo 16-bit buffer whose frame i holds (i, -i).
AudioBuffer* ramp_buffer(AudioDevice* dev, uint32_t frames)
{
    AudioBuffer* b = audio_buffer_create(dev, pcm(2, 44100, 16), frames * 4);
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    // The lock starts at 0 and spans the whole buffer, so p1 alone covers it and the second span
    // is not used.
    EXPECT_EQ(audio_buffer_lock(b, 0, frames * 4, &p1, &n1, &p2, &n2), 0);
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t s[2] = {int16_t(i), int16_t(-int(i))};
        std::memcpy(p1 + i * 4, s, 4);
    }
    return b;
}

// Counts the callbacks of a buffer's notifications. The counter notified is atomic, so it can be
// raised on a thread other than the one that reads it.
struct CountingSink : AudioNotifySink {
    std::atomic<int> notified{0};
    int waits = 0;
    void audio_notify() override { ++notified; }
    void audio_wait_handled() override { ++waits; }
};

}  // namespace

// Pumps 400 frames from a buffer of 300. The first 600 samples are the ramp, the other 200 are
// zero, and the device's frame count includes the silence.
TEST(Audio, OneShotPlaysSamplesExactlyThenSilenceAndStops)
{
    PumpDevice d;
    AudioBuffer* b = ramp_buffer(d.dev, 300);
    ASSERT_EQ(audio_buffer_play(b, false), 0);
    EXPECT_EQ(audio_buffer_status(b), kAudioStatusPlaying);
    ASSERT_EQ(audio_pump(d.dev, 400), 0);
    std::vector<int16_t> out = audio_capture_take(d.dev);
    ASSERT_EQ(out.size(), 800u);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(out[2 * i], i);
        ASSERT_EQ(out[2 * i + 1], -i);
    }
    for (size_t i = 600; i < out.size(); ++i) ASSERT_EQ(out[i], 0);
    EXPECT_EQ(audio_buffer_status(b), 0u);
    EXPECT_EQ(audio_frames_mixed(d.dev), 400u);
}

// 250 frames over a buffer of 100 make two laps and a half, so the cursor stops at frame 50, byte
// 200. Playing again resumes there, not at the start.
TEST(Audio, LoopingWrapsWithoutGapAndStopKeepsPosition)
{
    PumpDevice d;
    AudioBuffer* b = ramp_buffer(d.dev, 100);
    audio_buffer_play(b, true);
    EXPECT_EQ(audio_buffer_status(b), kAudioStatusPlaying | kAudioStatusLooping);
    audio_pump(d.dev, 250);
    std::vector<int16_t> out = audio_capture_take(d.dev);
    for (int i = 0; i < 250; ++i) ASSERT_EQ(out[2 * i], i % 100) << i;
    audio_buffer_stop(b);
    uint32_t play = 0, write = 0;
    audio_buffer_get_position(b, &play, &write);
    EXPECT_EQ(play, 50u * 4);
    EXPECT_EQ(write, play);
    audio_pump(d.dev, 10);
    for (int16_t s : audio_capture_take(d.dev)) ASSERT_EQ(s, 0);
    audio_buffer_play(b, true);
    audio_pump(d.dev, 1);
    EXPECT_EQ(audio_capture_take(d.dev)[0], 50);
}

// Volume is in hundredths of a decibel. At -600 the samples of 10000 become about 5012, which is
// all the left channel gets; the right adds the duplicate's full 10000 and reaches 15012.
TEST(Audio, VolumePanAndMixingOfDuplicates)
{
    PumpDevice d;
    AudioBuffer* b = audio_buffer_create(d.dev, pcm(1, 44100, 16), 200);
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    audio_buffer_lock(b, 0, 200, &p1, &n1, &p2, &n2);
    for (int i = 0; i < 100; ++i) {
        int16_t s = 10000;
        std::memcpy(p1 + 2 * i, &s, 2);
    }
    // The duplicate plays the same samples without being filled itself, while its volume and pan
    // are set apart from those of b.
    AudioBuffer* dup = audio_buffer_duplicate(b);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(audio_buffer_set_volume(b, -600), 0);
    EXPECT_EQ(audio_buffer_set_pan(dup, kAudioPanRight), 0);
    // Values above 0 or below -10000 are refused with 1, and the volume set before stays.
    EXPECT_EQ(audio_buffer_set_volume(b, 1), 1);
    EXPECT_EQ(audio_buffer_set_volume(b, -10001), 1);
    EXPECT_EQ(audio_buffer_get_volume(b), -600);
    audio_buffer_play(b, false);
    audio_buffer_play(dup, false);
    audio_pump(d.dev, 1);
    std::vector<int16_t> out = audio_capture_take(d.dev);
    // -6 dB halves the amplitude; the duplicate, panned hard right, is silent on the left.
    EXPECT_NEAR(out[0], 5012, 1);
    EXPECT_NEAR(out[1], 15012, 1);
    // Minimum volume is silence; sums clip instead of wrapping.
    audio_buffer_set_volume(b, kAudioVolumeMin);
    audio_buffer_set_pan(dup, 0);
    // With dup centred and still playing, five voices of 10000 ask for 50000, which is held at
    // 32767.
    for (int i = 0; i < 4; ++i) audio_buffer_play(audio_buffer_duplicate(dup), false);
    audio_pump(d.dev, 1);
    out = audio_capture_take(d.dev);
    EXPECT_EQ(out[0], 32767);
}

TEST(Audio, FrequencyAndEightBitMono)
{
    PumpDevice d;
    AudioBuffer* b = audio_buffer_create(d.dev, pcm(1, 22050, 8), 4);
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    audio_buffer_lock(b, 0, 4, &p1, &n1, &p2, &n2);
    // 8-bit samples are unsigned with silence at 128, so 192 becomes (192 - 128) * 256 = 16384 and
    // 64 becomes -16384. The last frame has no successor to blend with and is repeated, and mono
    // goes to both channels.
    const uint8_t v[4] = {128, 192, 128, 64};
    std::memcpy(p1, v, 4);
    audio_buffer_play(b, false);
    audio_pump(d.dev, 10);
    std::vector<int16_t> out = audio_capture_take(d.dev);
    // Half rate: every source frame lasts two output frames, the odd ones interpolated.
    const int16_t want[8] = {0, 8192, 16384, 8192, 0, -8192, -16384, -16384};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[2 * i], want[i]) << i;
        EXPECT_EQ(out[2 * i + 1], want[i]) << i;
    }
    EXPECT_EQ(audio_buffer_get_frequency(b), 22050u);
    EXPECT_EQ(audio_buffer_set_frequency(b, 44100), 0);
    EXPECT_EQ(audio_buffer_get_frequency(b), 44100u);
    EXPECT_EQ(audio_buffer_set_frequency(b, 50), 1);
}

TEST(Audio, NotificationsFireWhenTheCursorPassesAnOffset)
{
    PumpDevice d;
    AudioBuffer* b = ramp_buffer(d.dev, 1000);
    CountingSink sink;
    // Offsets are in bytes, so frame 250 is byte 1000. The last one is the buffer's final byte,
    // 3999; 4000 equals the size and is refused below.
    const uint32_t offsets[4] = {250 * 4, 500 * 4, 750 * 4, 1000 * 4 - 1};
    ASSERT_EQ(audio_buffer_set_notify(b, offsets, 4, &sink), 0);
    const uint32_t bad = 4000;
    EXPECT_EQ(audio_buffer_set_notify(b, &bad, 1, &sink), 1);
    audio_buffer_play(b, true);
    EXPECT_EQ(audio_buffer_set_notify(b, offsets, 4, &sink), 1);  // not while playing
    // Stops 10 frames short of the first offset; the next 20 frames carry the cursor past it to
    // 260.
    audio_pump(d.dev, 240);
    EXPECT_EQ(sink.notified, 0);
    audio_pump(d.dev, 20);
    EXPECT_EQ(sink.notified, 1);
    EXPECT_GE(sink.waits, 1);
    audio_pump(d.dev, 740);  // reaches frame 1000 = wraps to 0
    EXPECT_EQ(sink.notified, 4);
    // Each lap passes all four offsets, so two laps add 8 to the 4 already counted.
    audio_pump(d.dev, 2000);  // two more laps
    EXPECT_EQ(sink.notified, 12);
}

TEST(Audio, RefusesUnplayableFormatsAndBadLocks)
{
    PumpDevice d;
    AudioFormat f = pcm(2, 44100, 16);
    // Each case spoils one field of a format that is otherwise playable, so a failure points at
    // the check for that field.
    struct Case {
        const char* what;
        void (*change)(AudioFormat&);
    } cases[] = {
        {"tag", [](AudioFormat& x) { x.format_tag = 3; }},
        {"channels", [](AudioFormat& x) { x.channels = 6; }},
        {"bits", [](AudioFormat& x) { x.bits_per_sample = 24; }},
        {"align", [](AudioFormat& x) { x.block_align = 0; }},
        {"rate", [](AudioFormat& x) { x.sample_rate = 0; }},
    };
    for (const Case& c : cases) {
        AudioFormat g = f;
        c.change(g);
        EXPECT_EQ(audio_buffer_create(d.dev, g, 400), nullptr) << c.what;
    }
    // Three bytes do not hold one 4-byte frame. A size of 402 is accepted but rounded down to 100
    // whole frames.
    EXPECT_EQ(audio_buffer_create(d.dev, f, 3), nullptr);
    AudioBuffer* b = audio_buffer_create(d.dev, f, 402);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(audio_buffer_size(b), 400u);
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    // An offset equal to the size is already outside, and a length above the size is refused even
    // from 0.
    EXPECT_EQ(audio_buffer_lock(b, 400, 4, &p1, &n1, &p2, &n2), 1);
    EXPECT_EQ(audio_buffer_lock(b, 0, 404, &p1, &n1, &p2, &n2), 1);
    // A lock that runs past the end wraps: 100 bytes from 300 to the end, then 100 from the start.
    ASSERT_EQ(audio_buffer_lock(b, 300, 200, &p1, &n1, &p2, &n2), 0);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 100u);
    EXPECT_EQ(audio_buffer_set_position(b, 400), 1);
}

TEST(Audio, WaveCaptureHasCorrectHeader)
{
    testsupport::TempDir tmp;
    std::string path = tmp.file("mix.wav");
    {
        // The capture file named by the environment is opened with the device.
        setenv("ZEM_AUDIO_CAPTURE", path.c_str(), 1);
        PumpDevice d;
        // Cleared once the device is open, so that the second device below does not open the same
        // file again.
        unsetenv("ZEM_AUDIO_CAPTURE");
        AudioBuffer* b = ramp_buffer(d.dev, 100);
        audio_buffer_play(b, false);
        audio_pump(d.dev, 150);
    }
    // The block above has closed the device by now, so the file is finished before it is read. It
    // holds a 44-byte header and 150 frames of 4 bytes.
    std::string bytes = testsupport::read_file(path);
    ASSERT_EQ(bytes.size(), 44u + 600);
    uint32_t riff, data;
    // The RIFF size at byte 4 leaves out the first 8 bytes of the file, hence 36 + 600; the data
    // size at byte 40 counts the samples alone.
    std::memcpy(&riff, bytes.data() + 4, 4);
    std::memcpy(&data, bytes.data() + 40, 4);
    EXPECT_EQ(riff, 36u + 600);
    EXPECT_EQ(data, 600u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    int16_t s;
    std::memcpy(&s, bytes.data() + 44 + 99 * 4, 2);
    EXPECT_EQ(s, 99);
    PumpDevice d;
    EXPECT_EQ(audio_capture_wave(d.dev, (tmp.path() + "/no/such/dir.wav").c_str()), 1);
}

// The dummy output lets the SDL driver open without sound hardware, and has to be named before the
// device is opened. Pumping is refused with 1 on this driver. The device is closed while a looping
// buffer still plays.
TEST(Audio, SdlDriverOpensOnTheDummyOutputAndCannotBePumped)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio_set_driver(AUDIO_DRIVER_SDL);
    AudioDevice* dev = audio_device_open();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(audio_pump(dev, 10), 1);
    AudioBuffer* b = ramp_buffer(dev, 100);
    audio_buffer_play(b, true);
    audio_device_close(dev);
}
