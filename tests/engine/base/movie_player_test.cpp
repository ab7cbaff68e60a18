// ThreadSanitizer: the movie decodes on a thread of its own.
#include "engine/base/movie_player.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/support/movie_fixture.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::movie_fixture_color;

// A player over a fake clock and a pumped mixer, with a 5-picture clip of 0.5 s (100 ms per picture) with
// sound.
struct Player {
    testsupport::TempDir dir;
    CMOVIE_PLAYER p;
    platform::AudioDevice* dev = nullptr;
    uint32_t now = 5000;

    explicit Player(int mode = 0, bool with_audio_device = false)
    {
        clock_fake_install(now, 0);
        platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
        if (with_audio_device) dev = platform::audio_device_open();
        movie_construct(&p, mode);
        movie_set_audio_device(&p, dev);
        testsupport::MovieFixture m;
        EXPECT_TRUE(testsupport::write_movie_fixture(dir.file("clip.nut"), m));
    }
    ~Player()
    {
        movie_destruct(&p);
        if (dev) platform::audio_device_close(dev);
        platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
        clock_fake_remove();
    }
    std::u16string path(const std::string& name) const { return fs_utf8_to_utf16(dir.file(name)); }
    int open(const std::string& name = "clip.nut") { return movie_open(&p, nullptr, path(name).c_str()); }
    // Moves the clock on and runs one frame's update.
    int step(uint32_t ms)
    {
        now += ms;
        clock_fake_set(now);
        return movie_update(&p);
    }
    // Colour of the picture shown now, 0 when none is.
    uint32_t shown()
    {
        MOVIE_FRAME f;
        if (movie_get_frame(&p, &f) != 0) return 0;
        return f.pixels[0] & 0xFFFFFF;
    }
};

}  // namespace

TEST(MoviePlayer, ShowsEachPictureWhenDueAndReportsTheEnd)
{
    Player t;
    ASSERT_EQ(t.open(), 0);
    EXPECT_EQ(movie_is_opened(&t.p), 1);
    EXPECT_EQ(movie_is_active(&t.p), 0);
    EXPECT_EQ(t.shown(), 0u);  // hidden until playback starts

    movie_play_pause(&t.p, 0);
    EXPECT_EQ(t.p.dshow->state, MOVIE_PLAYING);
    EXPECT_EQ(movie_is_active(&t.p), 1);
    EXPECT_EQ(t.step(0), 1);
    EXPECT_EQ(t.shown(), movie_fixture_color(0));
    EXPECT_EQ(t.step(150), 1);
    EXPECT_EQ(t.shown(), movie_fixture_color(1));
    EXPECT_EQ(t.step(300), 1);
    EXPECT_EQ(t.shown(), movie_fixture_color(4));
    EXPECT_EQ(t.step(49), 1);
    EXPECT_EQ(t.step(1), 0);
    EXPECT_EQ(t.step(16), 0);  // stays finished until closed

    // Native size at the top left, until the game places it.
    MOVIE_FRAME f;
    ASSERT_EQ(movie_get_frame(&t.p, &f), 0);
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.w, 8);
    EXPECT_EQ(f.h, 6);
    movie_set_window_pos(&t.p, 10, 20, 640, 480);
    ASSERT_EQ(movie_get_frame(&t.p, &f), 0);
    EXPECT_EQ(f.x, 10);
    EXPECT_EQ(f.w, 640);
    EXPECT_EQ(f.h, 480);

    // Drawn scaled into its place on a canvas, clipped at the canvas edge.
    movie_set_window_pos(&t.p, 6, 1, 4, 3);
    std::vector<uint32_t> canvas(8 * 3, 7u);
    ASSERT_EQ(movie_draw(&t.p, canvas.data(), 8, 3, 8), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 6 && y >= 1;
            EXPECT_EQ(canvas[size_t(y) * 8 + x], inside ? 0xFF000000u | movie_fixture_color(4) : 7u) << x << "," << y;
        }

    movie_close(&t.p);
    EXPECT_EQ(movie_is_opened(&t.p), 0);
    EXPECT_EQ(movie_draw(&t.p, canvas.data(), 8, 3, 8), 1);
    EXPECT_EQ(movie_update(&t.p), 0);
    EXPECT_EQ(t.shown(), 0u);
}

// A movie with sound and no pictures has no picture to show: it does not count as active (the game's frames
// go on being drawn), plays its sound and reports its end like any movie.
TEST(MoviePlayer, SoundWithoutPicturesIsNotActiveAndEndsLikeAMovie)
{
    Player t;
    testsupport::MovieFixture sound;
    sound.video = false;
    ASSERT_TRUE(testsupport::write_movie_fixture(t.dir.file("sound.nut"), sound));
    ASSERT_EQ(t.open("sound.nut"), 0);
    movie_play_pause(&t.p, 0);
    EXPECT_EQ(t.p.dshow->state, MOVIE_PLAYING);
    EXPECT_EQ(movie_is_active(&t.p), 0);
    EXPECT_EQ(t.shown(), 0u);
    EXPECT_EQ(t.step(100), 1);  // still playing
    int result = 1;
    for (int i = 0; i < 100 && result == 1; ++i) result = t.step(100);
    EXPECT_EQ(result, 0);
}

TEST(MoviePlayer, PauseHoldsThePositionAndResumeGoesOn)
{
    Player t;
    ASSERT_EQ(t.open(), 0);
    movie_play_pause(&t.p, 0);
    t.step(150);
    movie_play_pause(&t.p, 0);
    EXPECT_EQ(t.p.dshow->state, MOVIE_PAUSED);
    EXPECT_EQ(movie_is_active(&t.p), 1);
    EXPECT_EQ(t.step(10000), 1);
    EXPECT_EQ(t.shown(), movie_fixture_color(1));
    movie_play_pause(&t.p, 0);
    EXPECT_EQ(t.p.dshow->state, MOVIE_PLAYING);
    EXPECT_EQ(t.step(100), 1);
    EXPECT_EQ(t.shown(), movie_fixture_color(2));
}

TEST(MoviePlayer, LoopingRestartsFromTheFirstPictureAndStaysLooping)
{
    Player t;
    ASSERT_EQ(t.open(), 0);
    movie_play_pause(&t.p, 1);
    EXPECT_EQ(t.p.dshow->state, MOVIE_PLAYING | MOVIE_LOOPING);
    t.step(450);
    EXPECT_EQ(t.shown(), movie_fixture_color(4));
    EXPECT_EQ(t.step(60), 1);  // the end: back to the start at once
    EXPECT_EQ(t.shown(), movie_fixture_color(0));
    EXPECT_EQ(t.p.dshow->state, MOVIE_PLAYING | MOVIE_LOOPING);

    movie_play_pause(&t.p, 0);
    EXPECT_EQ(t.p.dshow->state, MOVIE_PAUSED | MOVIE_LOOPING);
    movie_play_pause(&t.p, 0);
    EXPECT_EQ(t.p.dshow->state, MOVIE_PLAYING | MOVIE_LOOPING);
    EXPECT_EQ(t.step(250), 1);
    EXPECT_EQ(t.shown(), movie_fixture_color(2));
    // A second pass ends and loops again.
    EXPECT_EQ(t.step(260), 1);
    EXPECT_EQ(t.shown(), movie_fixture_color(0));
}

TEST(MoviePlayer, VolumeIsLinearInDecibelsAndSilentAtOrBelowZero)
{
    struct Case {
        int volume, master;
        int32_t db;
    } cases[] = {{100, 100, 0}, {50, 100, -2000}, {1, 100, -3960}, {100, 50, -2000},
                 {100, 0, -10000}, {0, 100, -10000}, {99, 1, -10000}};
    for (const Case& c : cases) EXPECT_EQ(movie_volume_db(c.volume, c.master), c.db) << c.volume << " " << c.master;
}

TEST(MoviePlayer, SoundGoesThroughTheMixerWhilePlaying)
{
    Player t(0, true);
    ASSERT_NE(t.dev, nullptr);
    platform::audio_capture_memory(t.dev, true);
    movie_set_volume(&t.p, 100, 100);
    ASSERT_EQ(t.open(), 0);
    ASSERT_NE(t.p.dshow->audio, nullptr);
    movie_play_pause(&t.p, 0);
    auto loudest = [&](uint32_t ms) {
        t.step(ms);
        platform::audio_pump(t.dev, platform::kAudioMixRate * ms / 1000);
        int peak = 0;
        for (int16_t s : platform::audio_capture_take(t.dev)) peak = std::max(peak, std::abs(int(s)));
        return peak;
    };
    loudest(0);
    EXPECT_GT(loudest(100), 4000);  // the fixture's square wave of 8000
    movie_play_pause(&t.p, 0);
    EXPECT_EQ(loudest(100), 0);
    movie_play_pause(&t.p, 0);
    movie_set_volume(&t.p, 100, 0);
    EXPECT_EQ(platform::audio_buffer_get_volume(t.p.dshow->audio), platform::kAudioVolumeMin);
    EXPECT_EQ(loudest(100), 0);
}

// A file that carries its sound after all of its 3 s of pictures is heard from its first picture on, with
// each picture shown when due.
TEST(MoviePlayer, SoundCarriedBehindThePicturesIsHeardFromTheStart)
{
    Player t(0, true);
    ASSERT_NE(t.dev, nullptr);
    testsupport::MovieFixture m;
    m.frames = 30;
    m.sound_after_pictures = true;
    ASSERT_TRUE(testsupport::write_movie_fixture(t.dir.file("late.nut"), m));
    platform::audio_capture_memory(t.dev, true);
    movie_set_volume(&t.p, 100, 100);
    ASSERT_EQ(t.open("late.nut"), 0);
    movie_play_pause(&t.p, 0);
    for (int i = 0; i < 20; ++i) {  // 0.32 s of frames of 16 ms
        t.step(16);
        platform::audio_pump(t.dev, platform::kAudioMixRate * 16 / 1000);
        int peak = 0;
        for (int16_t s : platform::audio_capture_take(t.dev)) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 4000) << "frame " << i;
        EXPECT_EQ(t.shown(), movie_fixture_color((i + 1) * 16 / 100)) << "frame " << i;
    }
}

// The game's frames stop for 300 ms while a movie plays: once the queued sound has run out the mixer plays
// silence, never the sound of a second before still in its ring.
TEST(MoviePlayer, AStalledUpdateHearsSilenceNotRepeatedSound)
{
    Player t(0, true);
    ASSERT_NE(t.dev, nullptr);
    testsupport::MovieFixture m;
    m.frames = 30;  // 3 s
    ASSERT_TRUE(testsupport::write_movie_fixture(t.dir.file("long.nut"), m));
    platform::audio_capture_memory(t.dev, true);
    movie_set_volume(&t.p, 100, 100);
    ASSERT_EQ(t.open("long.nut"), 0);
    movie_play_pause(&t.p, 0);
    // 1.5 s of frames of 16 ms: the sound ring has gone round once.
    for (int i = 0; i < 94; ++i) {
        t.step(16);
        platform::audio_pump(t.dev, platform::kAudioMixRate * 16 / 1000);
    }
    int peak = 0;
    for (int16_t s : platform::audio_capture_take(t.dev)) peak = std::max(peak, std::abs(int(s)));
    ASSERT_GT(peak, 4000);
    // The stall: 300 ms pass and are mixed without an update. About 250 ms of sound were queued; the rest
    // is silence.
    t.now += 300;
    clock_fake_set(t.now);
    platform::audio_pump(t.dev, platform::kAudioMixRate * 300 / 1000);
    const std::vector<int16_t> stall = platform::audio_capture_take(t.dev);
    const size_t tail = size_t(platform::kAudioMixRate) * 30 / 1000 * 2;  // the last 30 ms
    ASSERT_GT(stall.size(), tail);
    for (size_t i = stall.size() - tail; i < stall.size(); ++i) ASSERT_EQ(stall[i], 0) << "sample " << i;
    // Playback goes on after the stall.
    t.step(16);
    platform::audio_pump(t.dev, platform::kAudioMixRate * 100 / 1000);
    peak = 0;
    for (int16_t s : platform::audio_capture_take(t.dev)) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 4000);
}

TEST(MoviePlayer, ModesOtherThanPlayingDoNothing)
{
    Player off(1);
    EXPECT_EQ(off.open(), 0);
    movie_play_pause(&off.p, 0);
    EXPECT_EQ(movie_update(&off.p), 0);
    EXPECT_EQ(movie_is_opened(&off.p), 0);
    EXPECT_EQ(movie_is_active(&off.p), 0);

    Player bad(7);
    EXPECT_EQ(bad.open(), 1);
    EXPECT_EQ(movie_update(&bad.p), 0);
}

TEST(MoviePlayer, MissingOrDamagedFilesFailOrEndCleanly)
{
    Player t;
    EXPECT_EQ(t.open("none.nut"), 1);
    EXPECT_EQ(movie_is_opened(&t.p), 0);
    EXPECT_EQ(movie_update(&t.p), 0);
    EXPECT_EQ(movie_open(&t.p, nullptr, nullptr), 1);

    // A clip cut off in the middle plays what it holds and then ends.
    std::string good = testsupport::read_file(t.dir.file("clip.nut"));
    ASSERT_TRUE(testsupport::write_file(t.dir.file("cut.nut"), good.substr(0, good.size() / 2)));
    if (t.open("cut.nut") == 0) {
        movie_play_pause(&t.p, 1);  // even when looping, a damaged clip must not hang the frame
        int updates = 0;
        while (t.step(100) == 1 && updates < 50) ++updates;
        EXPECT_EQ(movie_is_opened(&t.p), 1);
        movie_close(&t.p);
    }
    ASSERT_TRUE(testsupport::write_file(t.dir.file("junk.nut"), std::string(300, 'x')));
    EXPECT_EQ(t.open("junk.nut"), 1);
}
