#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio.h"

using namespace platform;

// Cost of mixing one second of output with 26 playing channels, as the game has them: 10 stereo 44100 Hz
// channels at their own rate and 16 mono 22050 Hz channels that are resampled, all looping, at various
// volumes and pans.
static void BM_mix_26_channels_one_second(benchmark::State& state)
{
    audio_set_driver(AUDIO_DRIVER_PUMP);
    AudioDevice* dev = audio_device_open();
    for (int i = 0; i < 26; ++i) {
        const bool music = i < 10;
        AudioFormat f{};
        f.format_tag = 1;
        f.channels = music ? 2 : 1;
        f.sample_rate = music ? 44100 : 22050;
        f.bits_per_sample = 16;
        f.block_align = uint16_t(f.channels * 2);
        f.bytes_per_sec = f.sample_rate * f.block_align;
        AudioBuffer* b = audio_buffer_create(dev, f, f.bytes_per_sec * 2);
        uint8_t *p1, *p2;
        uint32_t n1, n2;
        audio_buffer_lock(b, 0, audio_buffer_size(b), &p1, &n1, &p2, &n2);
        for (uint32_t k = 0; k < n1; ++k) p1[k] = uint8_t(k * 31 + i);
        audio_buffer_set_volume(b, -100 * i);
        audio_buffer_set_pan(b, (i % 5 - 2) * 1000);
        audio_buffer_play(b, true);
    }
    for (auto _ : state) audio_pump(dev, kAudioMixRate);
    state.counters["seconds_of_audio"] = benchmark::Counter(double(state.iterations()));
    audio_device_close(dev);
    audio_set_driver(AUDIO_DRIVER_SDL);
}
BENCHMARK(BM_mix_26_channels_one_second)->Unit(benchmark::kMillisecond);

#include <cstdlib>
#include <string>

#include "engine/base/sound_loader.h"
#include "platform/fs.h"

// Decoding a whole Ogg Vorbis file (named by BENCH_OGG) through the sound loader, in the 64 KB pieces that
// the streaming buffers ask for. Its anchor is the codec's own command-line decoder on the same file.
static void BM_vorbis_decode_file(benchmark::State& state)
{
    const char* native = std::getenv("BENCH_OGG");
    std::u16string path;
    if (!native || !fs_engine_path(native, &path)) {
        state.SkipWithError("BENCH_OGG names no file");
        return;
    }
    std::vector<uint8_t> buf(65536);
    for (auto _ : state) {
        CSOUND_LOADER_OGG ogg;
        if (!snd_ogg_open(&ogg, path.c_str(), 0, 0)) {
            state.SkipWithError("not an Ogg Vorbis file");
            break;
        }
        uint32_t got = 0;
        do {
            ogg.read(buf.data(), uint32_t(buf.size()), &got);
            benchmark::DoNotOptimize(buf.data());
        } while (got > 0);
        ogg.close();
    }
}
BENCHMARK(BM_vorbis_decode_file)->Unit(benchmark::kMillisecond);
