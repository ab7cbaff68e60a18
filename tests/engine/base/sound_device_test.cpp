// ThreadSanitizer: streaming buffers refill on their own threads.
#include "engine/base/sound_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/engine/base/sound_fixtures.h"

using namespace soundfix;

namespace {

// A device on the pump driver with its output captured.
struct PumpedDevice {
    CDSOUND_DEVICE dev;
    // The driver has to be chosen before the device is opened, and capture has to be on before the
    // first pump. The checks are EXPECT because ASSERT returns from its function and cannot be
    // used in a constructor.
    explicit PumpedDevice(int channels = 4)
    {
        platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
        snd_device_construct(&dev);
        EXPECT_EQ(snd_device_init(&dev, nullptr, channels), 0);
        platform::audio_capture_memory(dev.audio, true);
    }
    ~PumpedDevice()
    {
        // The device is shut down while the driver it was opened on is still selected.
        snd_device_shutdown(&dev);
        platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
    }
    std::vector<int16_t> pump(uint32_t frames)
    {
        // Mixing happens on request in this call, so the tests fix exactly how many frames pass.
        // The result is interleaved stereo, with frame i at 2 * i and 2 * i + 1.
        platform::audio_pump(dev.audio, frames);
        return platform::audio_capture_take(dev.audio);
    }
};

std::vector<int16_t> constant(int frames, int16_t v) { return std::vector<int16_t>(size_t(frames) * 2, v); }

}  // namespace

TEST(SoundDevice, VolumeScale)
{
    // Each halving costs 1000, that is 1000 * log2(volume / 100). Volume 1 gives -6643.86, which
    // is cut to -6643, not rounded. Volumes above 100 count as 100, and zero or less gives the
    // floor of -10000.
    const int volumes[][2] = {{100, 0}, {50, -1000}, {25, -2000}, {1, -6643}, {0, -10000}, {120, 0}, {-5, -10000}};
    for (const auto& v : volumes) EXPECT_EQ(snd_volume_to_db(v[0]), v[1]) << v[0];
}

TEST(SoundDevice, StaticWavePlaysExactlyAndReportsItsSlot)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> s = counting(3000, 2);
    const std::string path = dir.file("se.wav");
    ASSERT_TRUE(testsupport::write_file(path, wave(2, 44100, s)));
    PumpedDevice d;
    ASSERT_EQ(snd_device_load_pcm(&d.dev, 1, wide(path).c_str(), 0, 0, 0), 0);
    const DSOUND_CHANNEL_SLOT& slot = d.dev.slots[1];
    EXPECT_EQ(slot.kind, 1);
    EXPECT_STREQ(slot.format_name, "PCM / WAVE");
    EXPECT_EQ(slot.rate, 44100);
    EXPECT_EQ(snd_device_is_stream(&d.dev, 1), 0);
    // 3000 frames at 44.1 frames per millisecond are about 68 ms.
    EXPECT_FLOAT_EQ(snd_device_length_ms(&d.dev, 1), 3000.0f / 44.1f);
    snd_device_play(&d.dev, 1, 0, -1, -1, 0);
    EXPECT_EQ(snd_device_is_playing(&d.dev, 1), 1);
    // 100 frames more than the sound holds, so its end is passed and the slot stops reporting that
    // it plays. The extra frames are trimmed before the comparison.
    std::vector<int16_t> out = d.pump(3100);
    out.resize(s.size());
    EXPECT_EQ(out, s);
    EXPECT_EQ(snd_device_is_playing(&d.dev, 1), 0);

    // Failures leave the slot released.
    EXPECT_EQ(snd_device_load_pcm(&d.dev, 1, wide(dir.file("none.wav")).c_str(), 0, 0, 0), -1);
    // The slot held a working sound before the failed load, so a failure also drops the old
    // contents.
    EXPECT_EQ(d.dev.slots[1].stream, -1);
    EXPECT_EQ(d.dev.slots[1].static_buffer, nullptr);
    // Slot 9 lies outside the four channels of this device.
    EXPECT_EQ(snd_device_load_pcm(&d.dev, 9, wide(path).c_str(), 0, 0, 0), -1);
    EXPECT_EQ(snd_device_load_pcm(&d.dev, 1, wide(path).c_str(), 0, 0, 5), -1) << "too many duplicates";
    EXPECT_EQ(snd_device_is_playing(&d.dev, 1), 0);
}

TEST(SoundDevice, DuplicatesOverlapAndOnlyLoopingCopiesStop)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("hit.wav");
    // A constant level of 1000 turns the output into a counter: the mixed value divided by 1000 is
    // the number of copies sounding.
    ASSERT_TRUE(testsupport::write_file(path, wave(2, 44100, constant(1000, 1000))));
    PumpedDevice d;
    // Two duplicates besides the original make three copies that can overlap.
    ASSERT_EQ(snd_device_load_pcm(&d.dev, 0, wide(path).c_str(), 0, 0, 2), 0);
    for (int i = 0; i < 3; ++i) {
        snd_device_play(&d.dev, 0, 0, -1, -1, 0);
        d.pump(100);
    }
    EXPECT_EQ(d.pump(1)[0], 3000);
    // A fourth play restarts the first copy: still three copies sound.
    snd_device_play(&d.dev, 0, 0, -1, -1, 0);
    EXPECT_EQ(d.pump(1)[0], 3000);
    // The second and third copies have played 202 and 102 frames by now. The third therefore ends
    // after 898 more, and at index 898 only the restarted first copy is heard.
    std::vector<int16_t> out = d.pump(900);
    EXPECT_EQ(out[2 * 898], 1000);  // only the restarted copy is left
    // The loop starts on another copy while the first still has 99 frames left, hence 2000 on the
    // next line.
    snd_device_play(&d.dev, 0, 1, -1, -1, 0);
    EXPECT_EQ(d.pump(1)[0], 2000);
    // Stopping ends the looping copy; the one-shot copy rings out to its end.
    snd_device_stop(&d.dev, 0);
    EXPECT_EQ(d.pump(1)[0], 1000);
    // The one-shot copy has 97 frames left here, so frame 50 still sounds and frame 150 is silent.
    out = d.pump(200);
    EXPECT_EQ(out[2 * 50], 1000);
    EXPECT_EQ(out[2 * 150], 0);
}

TEST(SoundDevice, MemorySoundMuteRegionIsSilencedAndCutAtTheEnd)
{
    PumpedDevice d;
    auto make = [](int32_t mute_start, int32_t mute_end) {
        MEMORY_SOUND m{};
        // Stereo 16-bit samples take 4 bytes a frame, so 44100 frames make 176400 bytes a second
        // and the 400 frames below fill 1600 bytes.
        m.format = WAVE_FORMAT{1, 2, 44100, 176400, 4, 16};
        m.total_frames = 400;
        m.loop_start = m.loop_end = -1;
        m.mute_start = mute_start;
        m.mute_end = mute_end;
        m.data_size = 1600;
        m.data = static_cast<uint8_t*>(std::malloc(m.data_size));
        const std::vector<int16_t> c = constant(400, 500);
        std::memcpy(m.data, c.data(), m.data_size);
        return m;
    };
    MEMORY_SOUND m = make(100, 199);
    ASSERT_EQ(snd_device_load_ogg(&d.dev, 0, nullptr, 0, 0, 0, &m, 0, 1), 0);
    // The load takes the sample memory over and clears the pointer, on failure as well as on
    // success, so the test does not free it.
    EXPECT_EQ(m.data, nullptr);
    snd_device_play(&d.dev, 0, 0, -1, -1, 0);
    std::vector<int16_t> out = d.pump(400);
    // Both ends of the mute region are included: frames 100 to 199 are silent and frame 200 sounds
    // again.
    for (int i = 0; i < 400; ++i) ASSERT_EQ(out[2 * i], (i >= 100 && i <= 199) ? 0 : 500) << i;

    // The region's end lies far past the 400 frames, so it must be cut to the data before anything
    // is written.
    m = make(300, 100000);
    ASSERT_EQ(snd_device_load_ogg(&d.dev, 0, nullptr, 0, 0, 0, &m, 0, 1), 0);
    snd_device_play(&d.dev, 0, 0, -1, -1, 0);
    out = d.pump(400);
    EXPECT_EQ(out[2 * 299], 500);
    EXPECT_EQ(out[2 * 300], 0);

    // Without the mute flag the region sounds; a stream cannot take a memory sound (its data is freed).
    m = make(0, 399);
    ASSERT_EQ(snd_device_load_ogg(&d.dev, 0, nullptr, 0, 0, 0, &m, 0, 0), 0);
    snd_device_play(&d.dev, 0, 0, -1, -1, 0);
    EXPECT_EQ(d.pump(1)[0], 500);
    m = make(-1, -1);
    EXPECT_EQ(snd_device_load_ogg(&d.dev, 0, nullptr, 0, 0, 1, &m, 0, 0), -1);
    EXPECT_EQ(m.data, nullptr);
    m = make(-1, -1);
    EXPECT_EQ(snd_device_load_ogg(&d.dev, 0, nullptr, 0, 0, 0, &m, 7, 0), -1);
    EXPECT_EQ(m.data, nullptr);
}

TEST(SoundDevice, StreamSegmentsAndEndOfANonLoopingStream)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> s = counting(44100 * 2, 2);
    const std::string path = dir.file("long.wav");
    ASSERT_TRUE(testsupport::write_file(path, wave(2, 44100, s)));
    PumpedDevice d;
    ASSERT_EQ(snd_device_load_pcm(&d.dev, 2, wide(path).c_str(), 0, 1, 0), 0);
    EXPECT_EQ(snd_device_is_stream(&d.dev, 2), 1);
    CDSOUND_BUFFER_STREAM* st = d.dev.slots[2].stream_buffer;
    ASSERT_NE(st, nullptr);
    // 55128 bytes are 13782 frames, about 0.31 s. Sixteen segments make a ring of about 5 s, so
    // this 2 s sound fits in it whole.
    EXPECT_EQ(st->segment_size, 55128u);
    EXPECT_EQ(st->ring_size, 55128u * 16);
    snd_device_play(&d.dev, 2, 0, -1, -1, 0);
    // One second more than the sound lasts: the rest must be silence, not old ring contents.
    std::vector<int16_t> out = d.pump(44100 * 3);
    std::vector<int16_t> head(out.begin(), out.begin() + long(s.size()));
    EXPECT_EQ(head, s);
    for (size_t i = s.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(snd_device_is_playing(&d.dev, 2), 0);
}

TEST(SoundDevice, LoopingStreamRepeatsItsRangeSampleExactly)
{
    testsupport::TempDir dir;
    const int frames = 30000;
    const std::vector<int16_t> s = counting(frames, 2);
    const std::string path = dir.file("loop.wav");
    ASSERT_TRUE(testsupport::write_file(path, wave(2, 44100, s)));
    PumpedDevice d;
    ASSERT_EQ(snd_device_load_pcm(&d.dev, 0, wide(path).c_str(), 0, 1, 0), 0);
    snd_device_play(&d.dev, 0, 1, 1000, 20000, 0);
    snd_device_set_volume(&d.dev, 0, 100);
    // Six seconds exceed the ring of about 5 s, so refilled segments are compared too, not just
    // the first filling.
    const int total = 44100 * 6;
    std::vector<int16_t> out = d.pump(total);
    for (int i = 0; i < total; ++i) {
        // Playback begins at frame 0, not at the loop start. Frame 20000 itself is not played:
        // output 20000 is source frame 1000 again, and so is output 39000, as one pass is 19000
        // frames.
        const int src = i < 20000 ? i : 1000 + (i - 20000) % 19000;
        ASSERT_EQ(out[2 * i], s[2 * src]) << i;
        ASSERT_EQ(out[2 * i + 1], s[2 * src + 1]) << i;
    }
    EXPECT_EQ(snd_device_is_playing(&d.dev, 0), 1);
    // The file lasts only about 680 ms, so the played time adds up over the passes instead of
    // giving the place in the file.
    EXPECT_GT(snd_device_played_ms(&d.dev, 0), 5000.0f);
    snd_device_pause(&d.dev, 0);
    for (int16_t v : d.pump(500)) ASSERT_EQ(v, 0);
    snd_device_resume(&d.dev, 0, 1);
    out = d.pump(1);
    // The 500 frames pumped during the pause do not count: 244600 % 19000 = 16600, so sound
    // resumes at source frame 17600.
    const int src = 1000 + (total - 20000) % 19000;
    EXPECT_EQ(out[0], s[2 * src]);
}

TEST(SoundDevice, OggStreamLoopsOnItsCommentMarksWithoutAGap)
{
    testsupport::TempDir dir;
    // 441 frames per period: the loop range holds whole periods, so the seam continues the sine.
    const std::vector<int16_t> s = sine(44100, 2, 441);
    const std::string path =
        ogg(dir, "bgm.ogg", 2, 44100, s, {"SUSTAIN_START=4410", "SUSTAIN_END=30870"});
    ASSERT_FALSE(path.empty());
    PumpedDevice d;
    ASSERT_EQ(snd_device_load_ogg(&d.dev, 0, wide(path).c_str(), 0, 0, 1, nullptr, 0, 0), 0);
    // The marks are 10 and 70 periods into the sine, so the loop of 26460 frames is exactly 60
    // periods.
    EXPECT_EQ(d.dev.slots[0].loop_start, 4410);
    EXPECT_EQ(d.dev.slots[0].loop_end, 30870);
    EXPECT_STREQ(d.dev.slots[0].format_name, "OggVorbis");
    EXPECT_NEAR(snd_device_length_ms(&d.dev, 0), 1000.0f, 0.01f);
    // With -1 for both ends the marks stored in the slot set the loop range.
    snd_device_play(&d.dev, 0, 1, -1, -1, 0);
    const int total = 44100 * 4;
    std::vector<int16_t> out = d.pump(total);
    // The output follows the sine across every seam: no gap, no click.
    int worst = 0;
    for (int i = 0; i < total; ++i) {
        const int src = i < 30870 ? i : 4410 + (i - 30870) % 26460;
        worst = std::max(worst, std::abs(out[2 * i] - s[2 * src]));
    }
    // Vorbis is lossy, so samples are compared within a margin. Four seconds cross the seam six
    // times, and a jump there would show as a large difference.
    EXPECT_LT(worst, 400);
}

namespace {

// A decoder that never gives a byte and never reports its end, whatever it is asked.
class SilentDecoder : public CSOUND_LOADER {
public:
    void close() override {}
    int is_open() override { return 1; }
    // Reports success with zero bytes, so the caller can rely neither on an error nor on an end to
    // stop asking.
    int read(void*, uint32_t, uint32_t* out) override
    {
        *out = 0;
        ++reads;
        return 1;
    }
    int seek(int64_t) override { return 1; }
    int64_t tell() override { return 0; }
    int is_end() override { return 0; }
    void get_format(WAVE_FORMAT* out) override { *out = WAVE_FORMAT{1, 2, 44100, 176400, 4, 16}; }
    int64_t total_frames() override { return 44100; }
    int64_t total_bytes() override { return 44100 * 4; }
    int reads = 0;
};

}  // namespace

TEST(SoundDevice, StreamWithoutDataPlaysSilenceInsteadOfSpinning)
{
    PumpedDevice d;
    SilentDecoder dec;
    for (int loop : {1, 0}) {
        auto* st = new CDSOUND_BUFFER_STREAM;
        ASSERT_EQ(snd_stream_create(st, &d.dev, &dec), 0);
        st->play(loop, -1, -1, 0);
        for (int16_t v : d.pump(44100)) ASSERT_EQ(v, 0);
        // The expected value is the loop flag itself: 1 for the looping pass, 0 for the other.
        EXPECT_EQ(st->is_playing(), loop) << "a stream with nothing to play stops unless it loops";
        // The count runs on over both passes, because they share the decoder.
        EXPECT_LT(dec.reads, 1000);
        // The stream has to go before its decoder does, since its refill thread may still be
        // reading from it.
        delete st;  // joins its refill thread
    }
}

TEST(SoundDevice, StreamOnTheRealOutputThread)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("bgm.wav");
    ASSERT_TRUE(testsupport::write_file(path, wave(2, 44100, counting(20000, 2))));
    // SDL's dummy driver needs no sound hardware, and it must be named before the device is
    // opened.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
    CDSOUND_DEVICE dev;
    snd_device_construct(&dev);
    ASSERT_EQ(snd_device_init(&dev, nullptr, 2), 0);
    ASSERT_EQ(snd_device_load_pcm(&dev, 0, wide(path).c_str(), 0, 1, 0), 0);
    snd_device_play(&dev, 0, 1, 100, 19000, 0);
    const uint64_t start = platform::audio_frames_mixed(dev.audio);
    // The output thread runs in real time; a loaded machine may give it little time, so wait up to 20 s.
    for (int i = 0; i < 2000 && platform::audio_frames_mixed(dev.audio) < start + 44100 / 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Half a second is 22050 frames, more than the 19000 before the loop end, so the stream must
    // have gone back at least once. EXPECT rather than ASSERT lets the shutdown below run even
    // when this fails.
    EXPECT_GE(platform::audio_frames_mixed(dev.audio), start + 44100 / 2);
    EXPECT_EQ(snd_device_is_playing(&dev, 0), 1);
    snd_device_shutdown(&dev);
}
