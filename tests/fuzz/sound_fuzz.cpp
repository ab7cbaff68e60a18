// WAVE and Ogg Vorbis sounds with loop marks, from a loose file.
#include "tests/fuzz/fuzz_sound.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string path = fuzz::engine_path(fuzz::write_temp("input.snd", data, size));
    fuzz::play_sound(path.c_str(), 0, 0);
    return 0;
}
