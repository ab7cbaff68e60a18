// ThreadSanitizer: the decoder runs on a thread of its own.
#include "platform/movie.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/movie_fixture.h"
#include "tests/support/test_support.h"

using namespace platform;
using testsupport::MovieFixture;

namespace {

// What one complete decode produced. It holds copied values only, so it stays usable after the
// decoder is rewound or closed.
struct Counts {
    int video = 0;
    // Counted per channel pair: 0.4 s at 44100 Hz is 17640 frames, not 35280 samples.
    uint64_t audio_frames = 0;
    std::vector<uint32_t> first_pixels;  // first pixel of every picture
    std::vector<int64_t> times;
};

// Steps the decoder to its end. A step that is neither a picture nor the end is counted as sound.
// The guard keeps a decoder that never reports its end from hanging the run; the caller then sees
// the counts gathered so far.
Counts drain(MovieDecoder* d)
{
    Counts c;
    MovieOutput out;
    for (int guard = 0; guard < 100000; ++guard) {
        int r = movie_decoder_step(d, &out);
        if (r == MOVIE_STEP_END) break;
        if (r == MOVIE_STEP_VIDEO) {
            ++c.video;
            c.first_pixels.push_back(out.pixels[0]);
            c.times.push_back(out.time_ms);
        } else {
            c.audio_frames += out.frames;
        }
    }
    return c;
}

}  // namespace

TEST(MovieDecoder, DecodesPicturesAsBgraAndSoundAt44100Stereo)
{
    testsupport::TempDir dir;
    std::string path = dir.file("clip.nut");
    // Unless changed, the fixture is 8 by 6 pixels, has five pictures 100 ms apart and carries
    // sound.
    MovieFixture m;
    m.frames = 4;
    ASSERT_TRUE(testsupport::write_movie_fixture(path, m));

    std::string err;
    MovieDecoder* d = movie_decoder_open(path.c_str(), &err);
    ASSERT_NE(d, nullptr) << err;
    EXPECT_EQ(movie_decoder_has_video(d), 1);
    EXPECT_EQ(movie_decoder_has_audio(d), 1);
    int w, h;
    movie_decoder_video_size(d, &w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);

    Counts c = drain(d);
    ASSERT_EQ(c.video, 4);
    for (int i = 0; i < 4; ++i) {
        // The fixture colour has no alpha; the decoder must deliver it as opaque, with 0xFF in the
        // top byte.
        EXPECT_EQ(c.first_pixels[i], 0xFF000000u | testsupport::movie_fixture_color(i)) << i;
        EXPECT_EQ(c.times[i], i * 100);
    }
    // 0.4 s of sound resampled to 44100 Hz (the resampler may hold back a few frames).
    EXPECT_NEAR(double(c.audio_frames), 0.4 * 44100, 200);

    // After a rewind the same pictures come again from the first.
    ASSERT_EQ(movie_decoder_rewind(d), 0);
    Counts again = drain(d);
    EXPECT_EQ(again.video, 4);
    EXPECT_EQ(again.first_pixels, c.first_pixels);
    movie_decoder_close(d);
}

TEST(MovieDecoder, SoundOnlyAndPictureOnlyFiles)
{
    testsupport::TempDir dir;
    MovieFixture sound;
    sound.video = false;
    MovieFixture picture;
    // A rate of 0 leaves the sound stream out of the file.
    picture.audio_rate = 0;
    ASSERT_TRUE(testsupport::write_movie_fixture(dir.file("a.nut"), sound));
    ASSERT_TRUE(testsupport::write_movie_fixture(dir.file("v.nut"), picture));

    MovieDecoder* a = movie_decoder_open(dir.file("a.nut").c_str(), nullptr);
    ASSERT_NE(a, nullptr);
    // Starts at -1 to prove that the call writes zeros for a file without pictures instead of
    // leaving the arguments alone.
    int w = -1, h = -1;
    movie_decoder_video_size(a, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(movie_decoder_has_video(a), 0);
    Counts ca = drain(a);
    EXPECT_EQ(ca.video, 0);
    EXPECT_GT(ca.audio_frames, 0u);
    movie_decoder_close(a);

    MovieDecoder* v = movie_decoder_open(dir.file("v.nut").c_str(), nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(movie_decoder_has_audio(v), 0);
    Counts cv = drain(v);
    EXPECT_EQ(cv.video, 5);
    EXPECT_EQ(cv.audio_frames, 0u);
    movie_decoder_close(v);
}

TEST(MovieDecoder, MissingOrGarbageFilesFailToOpen)
{
    testsupport::TempDir dir;
    std::string err;
    EXPECT_EQ(movie_decoder_open(dir.file("none.nut").c_str(), &err), nullptr);
    EXPECT_FALSE(err.empty());

    ASSERT_TRUE(testsupport::write_file(dir.file("empty.nut"), std::string()));
    EXPECT_EQ(movie_decoder_open(dir.file("empty.nut").c_str(), nullptr), nullptr);
    std::string junk(4096, '\0');
    // A fixed pattern that starts 7, 138, 13. As 131 is odd, all 256 byte values occur, 16 times
    // each, and the file is the same on every run.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = char((i * 131 + 7) & 0xFF);
    ASSERT_TRUE(testsupport::write_file(dir.file("junk.nut"), junk));
    EXPECT_EQ(movie_decoder_open(dir.file("junk.nut").c_str(), nullptr), nullptr);
}

// Damaged copies of a good file: each either fails to open or decodes to an end, within the buffers.
TEST(MovieDecoder, TruncatedAndCorruptedFilesEndCleanly)
{
    testsupport::TempDir dir;
    MovieFixture m;
    m.frames = 6;
    ASSERT_TRUE(testsupport::write_movie_fixture(dir.file("good.nut"), m));
    std::string good = testsupport::read_file(dir.file("good.nut"));
    // With more than 200 bytes a third is at least 67, so the cuts below rise from 16 and 64
    // towards the end of the file and none of them reaches it.
    ASSERT_GT(good.size(), 200u);

    std::vector<std::string> damaged;
    for (size_t cut : {size_t(16), size_t(64), good.size() / 3, good.size() / 2, good.size() - 7})
        damaged.push_back(good.substr(0, cut));
    for (int seed = 1; seed <= 12; ++seed) {
        std::string bad = good;
        // A small generator with a fixed seed per copy, so the same bytes are damaged on every
        // run. The unsigned arithmetic wraps by design.
        uint32_t x = uint32_t(seed) * 2654435761u;
        for (int k = 0; k < 24; ++k) {
            x = x * 1103515245u + 12345u;
            // The remainder picks the position and the top byte the new value. Positions may
            // repeat, so at most 24 bytes change.
            bad[x % bad.size()] = char(x >> 24);
        }
        damaged.push_back(bad);
    }
    // Copies 0 to 4 are the truncated ones and 5 to 16 the corrupted ones, so a failure reported
    // for 7 is seed 3.
    for (size_t i = 0; i < damaged.size(); ++i) {
        std::string path = dir.file("bad" + std::to_string(i) + ".nut");
        ASSERT_TRUE(testsupport::write_file(path, damaged[i]));
        MovieDecoder* d = movie_decoder_open(path.c_str(), nullptr);
        // Refusing a damaged file is as good an outcome as decoding part of it.
        if (!d) continue;
        Counts c = drain(d);
        // Damage may lose pictures, but must not yield more than the six that were written.
        EXPECT_LE(c.video, 6) << i;
        movie_decoder_close(d);
    }
}

// Pictures kept in the decoder's format convert to the very pixels the converting step gives, also after a
// rewind, on another thread than the decoding one, and after the decoder has closed they can still be freed.
TEST(MovieDecoder, KeptPicturesConvertToTheSamePixels)
{
    testsupport::TempDir dir;
    MovieFixture m;
    m.mpeg4 = true;
    m.width = 48;
    m.height = 32;
    m.frames = 6;
    const std::string path = dir.file("clip.nut");
    ASSERT_TRUE(testsupport::write_movie_fixture(path, m));

    // The reference: pixels and times from the step that converts, taken with a decoder of its own
    // so that the kept run starts fresh.
    std::vector<std::vector<uint32_t>> want;
    std::vector<int64_t> want_times;
    MovieDecoder* d = movie_decoder_open(path.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    MovieOutput out;
    for (int guard = 0; guard < 10000; ++guard) {
        const int r = movie_decoder_step(d, &out);
        if (r == MOVIE_STEP_END) break;
        if (r != MOVIE_STEP_VIDEO) continue;
        // Copies the whole picture, rows without padding, before the next step reuses out.
        want.emplace_back(out.pixels, out.pixels + size_t(out.width) * size_t(out.height));
        want_times.push_back(out.time_ms);
    }
    movie_decoder_close(d);
    ASSERT_EQ(want.size(), 6u);

    d = movie_decoder_open(path.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    // The first pass frees its pictures before the rewind; the second closes the decoder first and
    // frees them afterwards. Both orders must work.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<MoviePicture*> kept;
        std::vector<int64_t> times;
        for (int guard = 0; guard < 10000; ++guard) {
            MoviePicture* p = nullptr;
            const int r = movie_decoder_step_kept(d, &out, &p);
            if (r == MOVIE_STEP_END) break;
            if (r == MOVIE_STEP_AUDIO) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr);
            // A kept step converts nothing: the picture comes back through p, and out carries only
            // its time and the like.
            EXPECT_EQ(out.pixels, nullptr);
            // The test now owns the picture and has to release it with movie_picture_free.
            kept.push_back(p);
            times.push_back(out.time_ms);
        }
        ASSERT_EQ(kept.size(), want.size()) << pass;
        EXPECT_EQ(times, want_times);
        // Joined at once, since the lambda borrows kept, want and d by reference. An ASSERT that
        // fails inside leaves only the lambda, so the cleanup below still runs.
        std::thread([&] {
            std::vector<uint32_t> px(size_t(m.width) * size_t(m.height));
            for (size_t i = 0; i < kept.size(); ++i) {
                // Conversion takes the decoder as well, so it has to happen before the close in
                // the second pass; only freeing may come later.
                ASSERT_EQ(movie_picture_convert(d, kept[i], px.data()), 0);
                EXPECT_EQ(px, want[i]) << pass << " " << i;
            }
        }).join();
        if (pass == 0) {
            for (MoviePicture* p : kept) movie_picture_free(p);
            ASSERT_EQ(movie_decoder_rewind(d), 0);
        } else {
            movie_decoder_close(d);
            for (MoviePicture* p : kept) movie_picture_free(p);
        }
    }
}

// Times count from the movie's first stamp, so a file whose stamps all begin late shows its first picture
// at once, while a stream that begins later than the other keeps its distance.
TEST(MovieDecoder, TimesCountFromTheMoviesFirstStamp)
{
    testsupport::TempDir dir;
    const struct {
        const char* name;
        int audio_rate;
        int64_t first_picture_ms;
    } cases[] = {{"pictures only, from 0.5 s", 0, 0}, {"sound from 0, pictures from 0.5 s", 22050, 500}};
    for (const auto& c : cases) {
        MovieFixture m;
        m.audio_rate = c.audio_rate;
        // Five pictures of 100 ms are skipped, so the first stamp is 500 ms. Without sound that
        // stamp becomes 0 and the last picture falls at 400; with sound from 0 the pictures keep
        // their place, 500 to 900.
        m.first_frame = 5;
        const std::string path = dir.file("late.nut");
        ASSERT_TRUE(testsupport::write_movie_fixture(path, m));
        MovieDecoder* d = movie_decoder_open(path.c_str(), nullptr);
        ASSERT_NE(d, nullptr) << c.name;
        // The second pass shows that a rewind keeps the same starting point and does not work out
        // a new one.
        for (int pass = 0; pass < 2; ++pass) {  // and again after a rewind
            Counts got = drain(d);
            ASSERT_EQ(got.video, 5) << c.name;
            EXPECT_EQ(got.times.front(), c.first_picture_ms) << c.name;
            EXPECT_EQ(got.times.back(), c.first_picture_ms + 400) << c.name;
            ASSERT_EQ(movie_decoder_rewind(d), 0);
        }
        movie_decoder_close(d);
    }
}

// A file that carries its sound after all its pictures: asked for sound first, the decoder gives the sound
// from its start, and the pictures read on the way come afterwards, all of them, as a plain decode gives them.
TEST(MovieDecoder, SoundFirstReachesSoundTheFileCarriesLate)
{
    testsupport::TempDir dir;
    MovieFixture m;
    m.frames = 10;
    m.sound_after_pictures = true;
    const std::string path = dir.file("late_sound.nut");
    ASSERT_TRUE(testsupport::write_movie_fixture(path, m));
    MovieDecoder* d = movie_decoder_open(path.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    const Counts plain = drain(d);
    ASSERT_EQ(plain.video, 10);
    ASSERT_EQ(movie_decoder_rewind(d), 0);

    MovieOutput out;
    MoviePicture* p = nullptr;
    // The last argument asks for sound first. All ten pictures precede the sound in the file, so
    // the decoder must read past them and hold them for later steps.
    ASSERT_EQ(movie_decoder_step_kept(d, &out, &p, true), MOVIE_STEP_AUDIO);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(out.time_ms, 0);
    // Starts from the frames of the step above; without them the total would fall short of the
    // plain decode.
    uint64_t audio_frames = out.frames;
    std::vector<int64_t> times;
    std::vector<uint32_t> colours;
    std::vector<uint32_t> px(size_t(m.width) * size_t(m.height));
    for (int guard = 0; guard < 100000; ++guard) {
        // Back to the normal order: the held pictures have to come out now, before the end is
        // reported.
        const int r = movie_decoder_step_kept(d, &out, &p, false);
        if (r == MOVIE_STEP_END) break;
        if (r == MOVIE_STEP_AUDIO) {
            audio_frames += out.frames;
            continue;
        }
        ASSERT_EQ(movie_picture_convert(d, p, px.data()), 0);
        colours.push_back(px[0]);
        times.push_back(out.time_ms);
        movie_picture_free(p);
    }
    // Comparing times and colours with the plain decode catches a held picture that was dropped,
    // repeated or moved.
    EXPECT_EQ(times, plain.times);
    EXPECT_EQ(colours, plain.first_pixels);
    EXPECT_EQ(audio_frames, plain.audio_frames);
    movie_decoder_close(d);
}
