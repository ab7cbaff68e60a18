// ThreadSanitizer: sounds are decoded on the streams' threads.
#include "engine/base/sound_loader.h"

#include <gtest/gtest.h>

#include "tests/engine/base/sound_fixtures.h"

using namespace soundfix;

namespace {

// The byte count is an upper limit: the read has to return 1 even when fewer bytes are left, and
// the vector is then cut to the got / 2 samples that came. Callers can so pass 100000 for a sound
// of any length used here.
std::vector<int16_t> read_all(CSOUND_LOADER* l, uint32_t bytes)
{
    std::vector<int16_t> out(bytes / 2);
    uint32_t got = 0;
    EXPECT_EQ(l->read(out.data(), bytes, &got), 1);
    out.resize(got / 2);
    return out;
}

}  // namespace

// Each layout carries the same 50 stereo frames, so one set of expectations serves every file that
// opens. The two odd LIST chunks differ in a single byte: chunk() gives 8 + 7 bytes plus padding,
// 16 in all, and substr(0, 15) drops the padding. The loader has to find the data chunk either
// way.
TEST(SoundLoaderPcm, ChunkLayoutsAndBadFiles)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> s = counting(50, 2);
    const std::string fmt = chunk("fmt ", fmt_body(2, 22050, 16));
    const std::string data = chunk("data", pcm_bytes(s));
    // The size 0xFFFFFFF8 plus the 8 bytes of the chunk header is 0 in 32 bits. A chunk walk that
    // adds without a check would land on the same chunk again and never end.
    std::string huge = "JUNK";
    put32(huge, 0xFFFFFFF8u);
    std::string fmt18 = fmt_body(2, 22050, 16) + std::string(2, '\0');
    std::string align0 = fmt_body(2, 22050, 16);
    // Bytes 12 and 13 are the block align: the tag and channels take 2 bytes each, the rate and
    // bytes per second 4 each. A zero there would be a divisor when bytes are turned into frames.
    align0[12] = align0[13] = 0;
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"plain", riff(fmt + data), true},
        {"odd LIST chunk before data, padded", riff(fmt + chunk("LIST", "INFOabc") + data), true},
        {"odd LIST chunk before data, not padded", riff(fmt + chunk("LIST", "INFOabc").substr(0, 15) + data), true},
        {"bext before fmt", riff(chunk("bext", std::string(10, 'b')) + fmt + data), true},
        {"18-byte fmt", riff(chunk("fmt ", fmt18) + data), false},
        {"not RIFF", "RIFX" + riff(fmt + data).substr(4), false},
        {"not PCM", riff(chunk("fmt ", fmt_body(2, 22050, 16, 3)) + data), false},
        {"block align 0", riff(chunk("fmt ", align0) + data), false},
        {"no data chunk", riff(fmt + chunk("LIST", "INFO")), false},
        {"chunk size that wraps", riff(fmt + huge + data), false},
        {"shorter than a header", "RIFF", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("a.wav");
        ASSERT_TRUE(testsupport::write_file(path, c.bytes));
        // A new loader for each case, because one that is still open refuses the next open.
        CSOUND_LOADER_PCM pcm;
        ASSERT_EQ(snd_pcm_open(&pcm, wide(path).c_str(), 0), c.opens ? 1 : 0) << c.what;
        if (!c.opens) {
            // A failed open must leave the loader closed, not half set up.
            EXPECT_EQ(pcm.is_open(), 0) << c.what;
            continue;
        }
        EXPECT_EQ(pcm.format.sample_rate, 22050u) << c.what;
        EXPECT_EQ(pcm.total_frames(), 50) << c.what;
        // Asks for 1000 bytes where 50 frames of 4 bytes make 200, so chunk bytes around the data
        // would show up as extra samples.
        EXPECT_EQ(read_all(&pcm, 1000), s) << c.what;
        EXPECT_EQ(pcm.is_end(), 1);
        EXPECT_EQ(snd_pcm_open(&pcm, wide(path).c_str(), 0), 0) << "already open";
    }
}

// The RIFF starts at byte 4096 between filler, and the read asks for far more than the 200 bytes
// of its data. Filler from either side would break the comparison with s.
TEST(SoundLoaderPcm, WaveInsideAnArchiveReadsOnlyItsOwnData)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> s = counting(100, 1);
    std::string file(4096, 'x');
    file += wave(1, 44100, s);
    file += std::string(1000, '\x55');
    // A data chunk that claims more than its RIFF holds is cut at the RIFF's end.
    std::string claim = "data";
    // The chunk claims 4096 bytes but holds 200. riff() counts what is really there, so the two
    // sizes disagree and the RIFF's has to win.
    put32(claim, 0x1000);
    const std::string liar = riff(chunk("fmt ", fmt_body(1, 44100, 16)) + claim + pcm_bytes(s));
    file += liar;
    const std::string path = dir.file("voice.dat");
    ASSERT_TRUE(testsupport::write_file(path, file));

    CSOUND_LOADER_PCM pcm;
    ASSERT_EQ(snd_pcm_open(&pcm, wide(path).c_str(), 4096), 1);
    EXPECT_EQ(read_all(&pcm, 100000), s);
    // Seeking: frame 100 is the end, 101 is beyond and changes nothing.
    EXPECT_EQ(pcm.seek(40), 1);
    // A refused seek must leave the position alone, which is why tell() is checked again after
    // seek(101).
    EXPECT_EQ(pcm.tell(), 40);
    EXPECT_EQ(pcm.seek(101), 0);
    EXPECT_EQ(pcm.tell(), 40);
    // The frame count itself is a valid target and means the end; a negative frame is refused.
    EXPECT_EQ(pcm.seek(100), 1);
    EXPECT_EQ(pcm.is_end(), 1);
    EXPECT_EQ(pcm.seek(-1), 0);
    // The same object is opened again below, which works only after a close.
    pcm.close();

    // The second RIFF is the last thing in the file, so its offset is the file size less its own
    // length: 4096 + 244 + 1000 = 5340.
    const uint32_t liar_at = uint32_t(file.size() - liar.size());
    ASSERT_EQ(snd_pcm_open(&pcm, wide(path).c_str(), liar_at), 1);
    EXPECT_EQ(pcm.data_size, s.size() * 2);
    // A read of zero bytes succeeds on an open loader even with no buffer and no counter.
    EXPECT_EQ(pcm.read(nullptr, 0, nullptr), 1);
    pcm.close();
    // Starts at 5 so that the 0 below proves that a read on a closed loader fails and still writes
    // the count.
    uint32_t got = 5;
    EXPECT_EQ(pcm.read(nullptr, 10, &got), 0);
    EXPECT_EQ(got, 0u);
}

TEST(SoundLoaderOgg, DecodesFormatLengthSamplesAndMarks)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> s = sine(20000, 2, 100);
    // The marks are given in decimal and in hex, 0x64 being 100, and TITLE is a comment the loader
    // has to pass over.
    const std::string path = ogg(dir, "bgm.ogg", 2, 44100, s,
                                 {"SUSTAIN_START=1000", "SUSTAIN_END=15000", "REGION_MUTE_START=0x64",
                                  "REGION_MUTE_END=199", "TITLE=x"});
    ASSERT_FALSE(path.empty());
    CSOUND_LOADER_OGG ogg;
    ASSERT_EQ(snd_ogg_open(&ogg, wide(path).c_str(), 0, 0), 1);
    EXPECT_EQ(snd_ogg_open(&ogg, wide(path).c_str(), 0, 0), 0);
    WAVE_FORMAT f = ogg.get_format_copy();
    // The format describes the decoded output, 16-bit PCM, not the compressed file: 2 channels of
    // 2 bytes give a block of 4, and 44100 * 4 = 176400 bytes per second.
    EXPECT_EQ(f.format_tag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.sample_rate, 44100u);
    EXPECT_EQ(f.block_align, 4);
    EXPECT_EQ(f.bytes_per_sec, 176400u);
    EXPECT_EQ(ogg.total_frames(), 20000);
    EXPECT_EQ(ogg.total_bytes(), 80000);
    int32_t a, b;
    ogg.get_loop_points(&a, &b);
    EXPECT_EQ(a, 1000);
    EXPECT_EQ(b, 15000);
    ogg.get_mute_region(&a, &b);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 199);

    std::vector<int16_t> out = read_all(&ogg, 100000);
    ASSERT_EQ(out.size(), s.size());
    // Vorbis is lossy, so the samples are compared by their largest error. The limit of 400 is 5%
    // of the sine's amplitude of 8000; a shift by some frames or swapped data would exceed it.
    int worst = 0;
    for (size_t i = 0; i < s.size(); ++i) worst = std::max(worst, std::abs(out[i] - s[i]));
    EXPECT_LT(worst, 400);
    EXPECT_EQ(ogg.is_end(), 1);
    ASSERT_EQ(ogg.seek(5000), 1);
    // Seeking back from the end has to clear the end state, or a restarted sound would stop at
    // once.
    EXPECT_EQ(ogg.is_end(), 0);
    EXPECT_EQ(ogg.tell(), 5000);
}

// A pair of marks counts only if both are there, in order, in upper case and starting inside the
// stream; otherwise both come back as -1. Ends past the 3000 frames are clamped, and differently:
// the loop end to 3000, one past the last frame, the mute end to 2999, the last frame itself.
TEST(SoundLoaderOgg, InvalidMarksAreDroppedAndMarksClampedToTheStream)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> s = sine(3000, 1, 50);
    struct Case {
        std::vector<std::string> comments;
        int32_t loop_start, loop_end, mute_start, mute_end;
    } cases[] = {
        {{"SUSTAIN_START=1000", "SUSTAIN_END=500"}, -1, -1, -1, -1},
        {{"SUSTAIN_START=1000"}, -1, -1, -1, -1},
        {{"sustain_start=10", "sustain_end=20"}, -1, -1, -1, -1},
        {{"SUSTAIN_START=100", "SUSTAIN_END=999999", "REGION_MUTE_START=2900", "REGION_MUTE_END=5000"}, 100, 3000,
         2900, 2999},
        {{"SUSTAIN_START=5000", "SUSTAIN_END=6000"}, -1, -1, -1, -1},
        {{}, -1, -1, -1, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The number is raised here, so the failure messages below count the cases from 1.
        const std::string path = ogg(dir, "m" + std::to_string(n++) + ".ogg", 1, 22050, s, c.comments);
        ASSERT_FALSE(path.empty());
        CSOUND_LOADER_OGG ogg;
        ASSERT_EQ(snd_ogg_open(&ogg, wide(path).c_str(), 0, 0), 1);
        int32_t a, b, m1, m2;
        ogg.get_loop_points(&a, &b);
        ogg.get_mute_region(&m1, &m2);
        EXPECT_EQ(a, c.loop_start) << n;
        EXPECT_EQ(b, c.loop_end) << n;
        EXPECT_EQ(m1, c.mute_start) << n;
        EXPECT_EQ(m2, c.mute_end) << n;
    }
}

TEST(SoundLoaderOgg, WindowOfAnArchiveAndDamagedStreams)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> s = sine(8000, 1, 80);
    const std::string path = ogg(dir, "se.ogg", 1, 22050, s);
    ASSERT_FALSE(path.empty());
    const std::string bytes = testsupport::read_file(path);
    const std::string arc = dir.file("sound.dat");
    // Other Ogg data behind the entry must not be read as part of it.
    ASSERT_TRUE(testsupport::write_file(arc, std::string(4096, '\0') + bytes + bytes));

    CSOUND_LOADER_OGG ogg;
    // The size limits the decoder to the first copy. Without that limit the second copy would
    // follow as more stream, and the length would not be 8000.
    ASSERT_EQ(snd_ogg_open(&ogg, wide(arc).c_str(), 4096, int64_t(bytes.size())), 1);
    EXPECT_EQ(ogg.total_frames(), 8000);
    EXPECT_EQ(read_all(&ogg, 100000).size(), s.size());
    // Without this close the opens below would be refused because the loader is in use, and would
    // say nothing about the bad input.
    ogg.close();

    EXPECT_EQ(snd_ogg_open(&ogg, wide(arc).c_str(), 1 << 20, 100), 0) << "window past the end";
    EXPECT_EQ(snd_ogg_open(&ogg, wide(dir.file("none.ogg")).c_str(), 0, 0), 0);
    const std::string junk = dir.file("junk.ogg");
    ASSERT_TRUE(testsupport::write_file(junk, std::string(5000, 'O')));
    EXPECT_EQ(snd_ogg_open(&ogg, wide(junk).c_str(), 0, 0), 0);
    // A cut file either opens shorter or is refused; reading it ends cleanly.
    for (size_t keep : {bytes.size() / 2, size_t(200), size_t(60)}) {
        const std::string cut = dir.file("cut.ogg");
        ASSERT_TRUE(testsupport::write_file(cut, bytes.substr(0, keep)));
        CSOUND_LOADER_OGG c;
        if (snd_ogg_open(&c, wide(cut).c_str(), 0, 0)) {
            std::vector<int16_t> out = read_all(&c, 100000);
            EXPECT_LE(out.size(), s.size());
        }
    }
}

TEST(SoundLoaderOgg, DecodeLoopingRepeatsTheRangeAndNeverSpins)
{
    testsupport::TempDir dir;
    const std::vector<int16_t> s = sine(6000, 1, 64);
    const std::string path = ogg(dir, "loop.ogg", 1, 44100, s);
    ASSERT_FALSE(path.empty());
    CSOUND_LOADER_OGG ogg;
    ASSERT_EQ(snd_ogg_open(&ogg, wide(path).c_str(), 0, 0), 1);

    std::vector<int16_t> plain(7000);
    int more = 1;
    // Without looping the decode stops at the end of the stream: 6000 frames of 2 bytes are 12000,
    // less than the 14000 asked for, and more turns 0.
    EXPECT_EQ(snd_ogg_decode_looping(&ogg, plain.data(), 14000, 0, -1, -1, &more), 12000u);
    EXPECT_EQ(more, 0);

    // The decode goes on from the current position, which is now the end.
    ogg.seek(0);
    std::vector<int16_t> looped(12000);
    more = 0;
    EXPECT_EQ(snd_ogg_decode_looping(&ogg, looped.data(), 24000, 1, 1000, 5000, &more), 24000u);
    EXPECT_EQ(more, 1);
    for (int i = 0; i < 5000; ++i) ASSERT_NEAR(looped[i], plain[i], 2) << i;
    // The loop end is exclusive: output frame 5000 is source frame 1000 again. The range is 4000
    // frames long, so output frame 9000 is source frame 1000 once more.
    for (int i = 5000; i < 12000; ++i) ASSERT_NEAR(looped[i], plain[1000 + (i - 5000) % 4000], 2) << i;

    // A range that starts at the end gives nothing after the first pass: the fill stops.
    ogg.seek(0);
    // The 12000 bytes are the first pass of 6000 frames. Half of the buffer is still empty, but
    // jumping to frame 6000 yields nothing, so a fill that only waits for a full buffer would
    // never return.
    EXPECT_EQ(snd_ogg_decode_looping(&ogg, looped.data(), 24000, 1, 6000, 9000, &more), 12000u);
}
