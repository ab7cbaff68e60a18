// ThreadSanitizer: channels stream on their own threads.
#include "engine/base/sound_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/clock.h"
#include "tests/engine/base/sound_fixtures.h"

using namespace soundfix;

namespace {

// Channels 0 to 9 get group mask 1 and channels 10 to 25 mask 2, so a test picks a channel's group
// by its number.
constexpr int kChannels = 26;

// A manager of 26 channels over the pump driver, with the game's group masks, a fake clock and sound files
// in a temporary base folder.
struct Manager {
    // Declared first and so destroyed last: the folder outlives the manager that plays files from
    // it.
    testsupport::TempDir dir;
    CSOUND_MANAGER m;
    SOUND_CHANNEL rec[kChannels];

    explicit Manager(int mode = SOUND_MODE_DSOUND)
    {
        // The clock and the driver are replaced before the manager is built, so that it does not
        // start on real time or a real audio device.
        clock_fake_install(1000, 0);
        platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
        snd_manager_construct(&m, mode);
        const std::u16string base = wide(dir.path() + "/");
        snd_manager_init(&m, nullptr, kChannels, base.c_str());
        for (int i = 0; i < kChannels; ++i) {
            // Cleared before the bind, because the bind stores the group mask in the record.
            std::memset(&rec[i], 0, sizeof rec[i]);
            snd_bind_channel(&m, i, &rec[i], i < 10 ? 1 : 2);
        }
        // A manager in mode 0 has no device. pump() and level() don't check for that, so they are
        // only for a manager that is on.
        if (m.device) platform::audio_capture_memory(m.device->audio, true);
        // A constant tone of 10000 in a WAVE file and a sine in an Ogg file.
        testsupport::write_file(dir.file("tone.wav"), wave(2, 44100, std::vector<int16_t>(44100 * 2, 10000)));
    }
    ~Manager()
    {
        // The shutdown comes first, while the driver and the clock it ran on are still in place.
        // Both are global, so they are put back for the tests that follow.
        snd_manager_shutdown(&m);
        platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
        clock_fake_remove();
    }
    // Nothing is rendered until a test asks for it, so a test decides exactly how many frames pass
    // between two steps.
    std::vector<int16_t> pump(uint32_t frames)
    {
        platform::audio_pump(m.device->audio, frames);
        return platform::audio_capture_take(m.device->audio);
    }
    // Renders one frame and returns its left sample. It relies on the take handing over only what
    // was rendered since the last one, and each call moves the sounds on by one frame. With a
    // constant tone the position doesn't matter.
    int16_t level() { return pump(1)[0]; }
    int load_tone(int ch, int category = 0, int volume = 100)
    {
        return snd_channel_load(&m, ch, "tone.wav", 0, 0, 0, 1, volume, 7, category, nullptr, 0, 0);
    }
};

// Uses the same decibel and gain steps as playback, so the tests check which volumes are combined
// and not the shape of the curve: expected(40) need not be 4000.
int16_t expected(int volume) { return int16_t(std::lrint(10000 * platform::audio_gain(snd_volume_to_db(volume)))); }

}  // namespace

TEST(SoundManager, VolumesMixMasterCategoryAndChannel)
{
    Manager t;
    ASSERT_EQ(t.load_tone(0, 1, 100), 0);
    EXPECT_EQ(snd_channel_get_state(&t.m, 0), SOUND_STATE_LOADED);
    EXPECT_EQ(snd_channel_get_id(&t.m, 0), 7);
    EXPECT_EQ(snd_channel_get_format(&t.m, 0), 1);
    snd_channel_replay(&t.m, 0, 1, -1, -1, SOUND_PAUSE_NONE);
    EXPECT_EQ(snd_channel_get_state(&t.m, 0), SOUND_STATE_PLAYING);
    EXPECT_EQ(t.level(), 10000);

    snd_set_volumes(&t.m, 80, 100, 50, 100, 100);
    // The values are the master and then categories 0 to 3. The tone is in category 1, so 80% of
    // 50% of 100% gives 40.
    EXPECT_EQ(t.level(), expected(40));
    // Categories other than 0, 1 and 3 use category 2.
    ASSERT_EQ(t.load_tone(1, 7, 100), 0);
    snd_channel_replay(&t.m, 1, 1, -1, -1, SOUND_PAUSE_NONE);
    // Channel 0 has to be silent, or its tone would be added to the level measured for channel 1.
    snd_channel_stop(&t.m, 0);
    snd_set_volumes(&t.m, 100, 100, 100, 25, 100);
    // Only the value for category 2 is 25, so this level shows that category 7 was mapped to it.
    EXPECT_EQ(t.level(), expected(25));

    snd_channel_set_muted(&t.m, 1, 1);
    EXPECT_EQ(t.level(), 0);
    // Muting leaves the stored volume alone, which is how the level comes back when the mute is
    // lifted.
    EXPECT_EQ(snd_channel_get_volume(&t.m, 1), 100);
    snd_channel_set_muted(&t.m, 1, 0);
    snd_set_mute_all(&t.m, 1);
    EXPECT_EQ(t.level(), 0);
    snd_set_mute_all(&t.m, 0);
    EXPECT_EQ(t.level(), expected(25));

    // Volumes out of range (from scripts or saves) mix without overflow and end at full or silent.
    snd_channel_apply_volume(&t.m, 1, 2000000);
    // With a category volume of 25 the raw product 2000000 * 100 * 25 is 5000000000, past the
    // range of 32 bits. The mix has to be computed wider and then limited to full volume, 10000
    // here.
    EXPECT_EQ(t.level(), 10000);
    snd_channel_apply_volume(&t.m, 1, -2000000);
    EXPECT_EQ(t.level(), 0);
}

TEST(SoundManager, PauseReasonsDoNotUndoEachOther)
{
    Manager t;
    ASSERT_EQ(t.load_tone(0), 0);
    ASSERT_EQ(t.load_tone(12), 0);
    snd_channel_replay(&t.m, 0, 1, -1, -1, SOUND_PAUSE_NONE);
    snd_channel_replay(&t.m, 12, 1, -1, -1, SOUND_PAUSE_NONE);
    // The two tones add up, so 20000 means that both play, 10000 one and 0 none.
    EXPECT_EQ(t.level(), 20000);

    // The call is a switch: the first one pauses for reason 2, and only a call with the same
    // reason resumes.
    snd_channel_pause(&t.m, 12, 2);
    EXPECT_EQ(snd_channel_get_state(&t.m, 12), SOUND_STATE_PAUSED);
    snd_channel_pause(&t.m, 12, 0);  // another reason: nothing
    EXPECT_EQ(snd_channel_get_state(&t.m, 12), SOUND_STATE_PAUSED);
    EXPECT_EQ(t.level(), 10000);

    snd_pause_all(&t.m);
    EXPECT_EQ(t.level(), 0);
    // While paused: loads are refused (and say so), starts and fades stand still.
    EXPECT_EQ(t.load_tone(3), SOUND_LOAD_REFUSED);
    // A refused load leaves the channel free, and its own return code lets a caller tell it from a
    // file that failed to load.
    EXPECT_EQ(snd_channel_get_state(&t.m, 3), SOUND_STATE_FREE);
    snd_resume_all(&t.m);
    EXPECT_EQ(snd_channel_get_state(&t.m, 0), SOUND_STATE_PLAYING);
    // Resuming all lifts only the pause that pausing all had set. Channel 12 was already paused
    // for reason 2 and stays so.
    EXPECT_EQ(snd_channel_get_state(&t.m, 12), SOUND_STATE_PAUSED);
    EXPECT_EQ(t.level(), 10000);
    // Group mask 2 and reason 2: this matches the pause of channel 12 above and resumes it.
    snd_pause_resume_group(&t.m, 2, 2);
    EXPECT_EQ(t.level(), 20000);

    // Started paused with a reason, resumed by the same reason.
    snd_channel_replay(&t.m, 12, 0, -1, -1, 4);
    EXPECT_EQ(snd_channel_get_state(&t.m, 12), SOUND_STATE_PAUSED);
    EXPECT_EQ(t.level(), 10000);
    snd_channel_pause(&t.m, 12, 4);
    EXPECT_EQ(t.level(), 20000);

    // Stopping frees the channel and resets its record, but the group mask has to survive, or
    // later group calls would miss the channel. The loop start goes back to -1, meaning no loop,
    // since 0 is a valid frame.
    snd_stop_group(&t.m, 2);
    EXPECT_EQ(snd_channel_get_state(&t.m, 12), SOUND_STATE_FREE);
    EXPECT_EQ(t.rec[12].group_mask, 2);
    EXPECT_EQ(t.rec[12].loop_start, -1);
    // This stop keeps the sound, so the channel returns to loaded and could be replayed without
    // another load.
    snd_channel_stop_keep(&t.m, 0);
    EXPECT_EQ(snd_channel_get_state(&t.m, 0), SOUND_STATE_LOADED);
    EXPECT_EQ(t.level(), 0);
}

TEST(SoundManager, FadeOutWithAutoReleaseFreesTheChannelTheFrameAfterZero)
{
    Manager t;
    ASSERT_EQ(t.load_tone(0), 0);
    snd_channel_replay(&t.m, 0, 1, -1, -1, SOUND_PAUSE_NONE);
    snd_channel_set_stop_after_fade(&t.m, 0, 1);
    // From 100 to 0 in 30 steps. Each update below passes 1.0, one step, so the thirtieth reaches
    // zero.
    snd_channel_start_fade(&t.m, 0, 100, 0, 30);
    int16_t last = t.level();
    for (int frame = 1; frame <= 30; ++frame) {
        clock_fake_set(1000 + uint32_t(frame) * 16);
        snd_channel_update_fade(&t.m, 0, 1.0f);
        const int16_t now = t.level();
        // Only the direction is checked, because the fade need not be linear.
        EXPECT_LE(now, last) << frame;
        last = now;
        // The channel still plays on the frame that reaches zero. The release comes with the next
        // update, so the silent level is heard before the sound goes away.
        ASSERT_EQ(snd_channel_get_state(&t.m, 0), SOUND_STATE_PLAYING) << frame;
    }
    EXPECT_EQ(last, 0);
    EXPECT_EQ(snd_channel_get_volume(&t.m, 0), 0);
    snd_channel_update_fade(&t.m, 0, 1.0f);
    EXPECT_EQ(snd_channel_get_state(&t.m, 0), SOUND_STATE_FREE);

    // A fade in, frozen while the window is inactive.
    ASSERT_EQ(t.load_tone(1, 0, 0), 0);
    snd_channel_replay(&t.m, 1, 1, -1, -1, SOUND_PAUSE_NONE);
    snd_channel_start_fade(&t.m, 1, 0, 100, 10);
    snd_channel_update_fade(&t.m, 1, 5.0f);
    // Five of ten steps are done. The clock stands still in this part, so the progress comes from
    // the step argument alone.
    const int mid = snd_channel_get_volume(&t.m, 1);
    EXPECT_GT(mid, 50);  // fast start
    snd_pause_all(&t.m);
    snd_channel_update_fade(&t.m, 1, 5.0f);
    // The five steps passed during the pause don't count. If they did, the fade would already be
    // at 100.
    EXPECT_EQ(snd_channel_get_volume(&t.m, 1), mid);
    snd_resume_all(&t.m);
    snd_channel_update_fade(&t.m, 1, 5.0f);
    // The five steps after the resume complete the ten.
    EXPECT_EQ(snd_channel_get_volume(&t.m, 1), 100);
    EXPECT_EQ(t.level(), 10000);
    snd_channel_start_fade(&t.m, 1, 100, 30, 0);
    // A fade of zero length sets the target at once, without an update and without dividing by the
    // length.
    EXPECT_EQ(snd_channel_get_volume(&t.m, 1), 30);
}

// The blip is 100 frames long and 200 are pumped, so it has ended by itself each time. What
// happens then depends on two settings: with stop after fade the channel is freed, unless the keep
// flag is set, and without it the sound stays loaded.
TEST(SoundManager, EndedStaticSoundsAreReleasedOrKept)
{
    Manager t;
    testsupport::write_file(t.dir.file("blip.wav"), wave(1, 44100, std::vector<int16_t>(100, 3000)));
    // A failed assertion in here leaves only the lambda; the test itself goes on.
    auto load_blip = [&](int ch) {
        ASSERT_EQ(snd_channel_load(&t.m, ch, "blip.wav", 0, 0, 0, 0, 100, 1, 2, nullptr, 0, 0), 0);
        snd_channel_replay(&t.m, ch, 0, -1, -1, SOUND_PAUSE_NONE);
    };
    load_blip(10);
    snd_channel_set_stop_after_fade(&t.m, 10, 1);
    load_blip(11);
    snd_channel_set_stop_after_fade(&t.m, 11, 1);
    t.rec[11].flags |= SOUND_CH_KEEP_LOADED;
    load_blip(12);
    t.pump(200);
    // Channel 10 has no fade running, yet the update notices the end of the sound and releases it.
    snd_channel_update_fade(&t.m, 10, 1.0f);
    EXPECT_EQ(snd_channel_get_state(&t.m, 10), SOUND_STATE_FREE);
    load_blip(10);
    snd_channel_set_stop_after_fade(&t.m, 10, 1);
    t.pump(200);
    // No update runs this time: the group call has to release the ended sound on channel 10 by
    // itself, and must not mark the ended ones as paused.
    snd_pause_resume_group(&t.m, 2, 2);
    EXPECT_EQ(snd_channel_get_state(&t.m, 10), SOUND_STATE_FREE);
    EXPECT_EQ(snd_channel_get_state(&t.m, 11), SOUND_STATE_LOADED);
    EXPECT_EQ(snd_channel_get_state(&t.m, 12), SOUND_STATE_LOADED);
}

TEST(SoundManager, LoadsOggByTypeZeroAndFromMemory)
{
    Manager t;
    // 4410 frames at 44100 Hz are 100 ms. The mute region 0 to 2204 includes its last frame, so it
    // covers 2205 frames, exactly half.
    const std::vector<int16_t> s = sine(4410, 2, 441);
    ASSERT_FALSE(ogg(t.dir, "se.ogg", 2, 44100, s, {"REGION_MUTE_START=0", "REGION_MUTE_END=2204"}).empty());
    // Tried as WAVE first, loaded as Ogg.
    ASSERT_EQ(snd_channel_load(&t.m, 10, "se.ogg", 0, 0, 0, 0, 100, 3, 2, nullptr, 0, 0), 0);
    EXPECT_EQ(snd_channel_get_format(&t.m, 10), 2);
    EXPECT_NEAR(snd_channel_length_ms(&t.m, 10), 100.0f, 0.01f);

    const std::u16string path = wide(t.dir.file("se.ogg"));
    MEMORY_SOUND mem;
    // The decoded sound takes 4410 * 4 = 17640 bytes, over the limit of 1000. That returns 1 with
    // the length filled in but no data, which differs from the -1 of a failure; the last argument
    // set to 1 overrides the limit.
    EXPECT_EQ(snd_decode_ogg_to_memory(path.c_str(), 0, 0, 1000, &mem, 0), 1);
    EXPECT_EQ(mem.data, nullptr);
    EXPECT_EQ(mem.total_frames, 4410);
    ASSERT_EQ(snd_decode_ogg_to_memory(path.c_str(), 0, 0, 1000, &mem, 1), 0);
    EXPECT_EQ(mem.data_size, 4410u * 4);
    EXPECT_EQ(mem.mute_end, 2204);
    // A memory sound only goes to a static Ogg load; refused loads free it too.
    EXPECT_EQ(snd_channel_load(&t.m, 11, "se.ogg", 0, 0, 1, 2, 100, 3, 2, &mem, 0, 1), -1);
    // The load owns the buffer as soon as it is called, even when it fails, so the caller must not
    // free it again.
    EXPECT_EQ(mem.data, nullptr);
    ASSERT_EQ(snd_decode_ogg_to_memory(path.c_str(), 0, 0, 0, &mem, 1), 0);
    ASSERT_EQ(snd_channel_load(&t.m, 11, "se.ogg", 0, 0, 0, 2, 100, 3, 2, &mem, 0, 1), 0);
    snd_channel_replay(&t.m, 11, 0, -1, -1, SOUND_PAUSE_NONE);
    std::vector<int16_t> out = t.pump(4410);
    // Looks at the left samples of each half: the muted half must be exactly silent, and the other
    // must come near the amplitude of 8000.
    int first = 0, second = 0;
    for (int i = 0; i < 2205; ++i) first = std::max(first, std::abs(int(out[2 * i])));
    for (int i = 2205; i < 4410; ++i) second = std::max(second, std::abs(int(out[2 * i])));
    EXPECT_EQ(first, 0);
    EXPECT_GT(second, 7000);

    const std::vector<int16_t> three = sine(1000, 3, 100);
    const std::string surround = ogg(t.dir, "three.ogg", 3, 44100, three);
    ASSERT_FALSE(surround.empty());
    // Three channels are refused. The sound is only 6000 bytes, well under the limit given here,
    // so the size can't be the cause.
    EXPECT_EQ(snd_decode_ogg_to_memory(wide(surround).c_str(), 0, 0, 1 << 20, &mem, 0), -1);
    EXPECT_EQ(snd_decode_ogg_to_memory(u"/nonexistent/x.ogg", 0, 0, 1 << 20, &mem, 0), -1);
}

TEST(SoundManager, RefusedNamesAndAManagerThatIsOff)
{
    Manager t;
    EXPECT_EQ(snd_channel_load(&t.m, 0, "..\\tone.wav", 0, 0, 0, 1, 100, 1, 0, nullptr, 0, 0), -1);
    EXPECT_EQ(snd_channel_load(&t.m, 0, "missing.wav", 0, 0, 0, 0, 100, 1, 0, nullptr, 0, 0), -1);
    EXPECT_EQ(snd_channel_get_state(&t.m, 0), SOUND_STATE_FREE);
    // Channel 99 is outside the 26 channels and has no record to write to.
    EXPECT_EQ(snd_channel_load(&t.m, 99, "tone.wav", 0, 0, 0, 1, 100, 1, 0, nullptr, 0, 0), -1);
    // A name longer than the record's field is cut, not spilled into the fields behind it.
    const std::string longname = std::string(70, 'a') + ".wav";
    testsupport::write_file(t.dir.file(longname), wave(1, 44100, std::vector<int16_t>(10, 1)));
    ASSERT_EQ(snd_channel_load(&t.m, 0, longname.c_str(), 0, 0, 0, 1, 100, 5, 0, nullptr, 0, 0), 0);
    // The file name has 74 characters and 63 are kept, which leaves room for the terminator. The
    // load still succeeds, so the file is opened by the full name and not by the cut copy.
    EXPECT_EQ(std::string(t.rec[0].name), std::string(63, 'a'));
    EXPECT_EQ(t.rec[0].id, 5);

    Manager off(0);
    EXPECT_EQ(off.m.enabled, 0);
    EXPECT_EQ(off.m.device, nullptr);
    MEMORY_SOUND mem{};
    // Taken from malloc because the load takes ownership and releases it, even on a manager that
    // is off.
    mem.data = static_cast<uint8_t*>(std::malloc(16));
    mem.data_size = 16;
    EXPECT_EQ(snd_channel_load(&off.m, 0, "tone.wav", 0, 0, 0, 2, 100, 1, 0, &mem, 0, 0), SOUND_LOAD_REFUSED);
    EXPECT_EQ(mem.data, nullptr);
    // A replay on a manager without a device has to do nothing, and the id reads as -1, no sound.
    snd_channel_replay(&off.m, 0, 0, -1, -1, SOUND_PAUSE_NONE);
    EXPECT_EQ(snd_channel_get_id(&off.m, 0), -1);
}
