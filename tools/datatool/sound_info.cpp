// datatool sound info FILE [INDEX]: what the sound decoders see in a sound file or an archive entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/archive.h"
#include "engine/base/sound_loader.h"
#include "platform/fs.h"
#include "tools/datatool/datatool.h"

namespace {

// A negative value in either place prints as "none", while 0 is a real position: (0, 500) gives
// "loop: 0 500" and (-1, 500) gives "loop: none".
void print_pair(const char* what, int32_t a, int32_t b)
{
    if (a < 0 || b < 0) {
        std::printf("%s: none\n", what);
    } else {
        std::printf("%s: %d %d\n", what, a, b);
    }
}

// Works through the base loader, so one printer serves both decoders; the loader must already have
// been opened successfully.
void print_info(CSOUND_LOADER* l, const char* name)
{
    WAVE_FORMAT f;
    l->get_format(&f);
    int32_t a, b;
    std::printf("format: %s\n", name);
    std::printf("rate: %u\nchannels: %u\nbits: %u\n", f.sample_rate, f.channels, f.bits_per_sample);
    std::printf("samples: %lld\n", static_cast<long long>(l->total_frames()));
    l->get_loop_points(&a, &b);
    print_pair("loop", a, b);
    l->get_mute_region(&a, &b);
    print_pair("mute", a, b);
}

int run_sound(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || std::strcmp(argv[1], "info") != 0) {
        std::fprintf(stderr, "usage: datatool sound info FILE|ARCHIVE [INDEX]\n");
        return 1;
    }
    const std::u16string path = fs_utf8_to_utf16(argv[2]);
    int64_t offset = 0, size = 0;
    if (argc == 4) {
        char* end = nullptr;
        const long index = std::strtol(argv[3], &end, 10);
        CARCHIVE arc;
        arc_construct(&arc);
        if (arc_open(&arc, path.c_str()) != 0) {
            std::fprintf(stderr, "datatool sound: cannot open archive %s\n", argv[2]);
            return 1;
        }
        // strtol leaves end at the first character it could not use, so "3x" is refused rather
        // than read as 3. The range check runs on the long, which makes the later casts to int
        // lossless.
        if (!end || *end || index < 0 || index >= arc_entry_count(&arc)) {
            std::fprintf(stderr, "datatool sound: no entry %s in %s\n", argv[3], argv[2]);
            return 1;
        }
        // The decoders below read straight from the archive's file at an offset, so an entry must
        // be stored raw.
        if (arc_entry_info(&arc, int(index)) != ARC_METHOD_RAW) {
            std::fprintf(stderr, "datatool sound: entry %ld is a compressed block, not a sound\n", index);
            return 1;
        }
        // These two numbers are all that is needed from the archive, which can be closed before a
        // decoder opens the same path.
        offset = arc_entry_offset(&arc, int(index));
        size = arc_entry_size(&arc, int(index));
        arc_close(&arc);
    }
    // PCM is tried first and Ogg Vorbis only when that fails. Without INDEX, both offset and size
    // stay 0.
    CSOUND_LOADER_PCM pcm;
    if (snd_pcm_open(&pcm, path.c_str(), uint32_t(offset))) {
        print_info(&pcm, "PCM / WAVE");
        return 0;
    }
    CSOUND_LOADER_OGG ogg;
    if (snd_ogg_open(&ogg, path.c_str(), offset, size)) {
        print_info(&ogg, "OggVorbis");
        return 0;
    }
    std::fprintf(stderr, "datatool sound: %s is neither a PCM WAVE nor an Ogg Vorbis sound\n", argv[2]);
    return 1;
}

}  // namespace

DATATOOL_COMMAND("sound", "  sound info FILE|ARCHIVE [INDEX]   format, rate, channels, length and loop marks", run_sound);
