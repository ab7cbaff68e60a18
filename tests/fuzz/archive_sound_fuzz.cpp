// Sounds inside a sound archive: the input is the archive, and each entry is opened at the offset and
// size its table gives, as the sound layer plays "sound.dat" entries.
#include "engine/base/archive.h"
#include "tests/fuzz/fuzz_sound.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string path = fuzz::engine_path(fuzz::write_temp("sound.dat", data, size));
    CARCHIVE arc;
    arc_construct(&arc);
    if (arc_open(&arc, path.c_str()) == 0) {
        const int n = arc_entry_count(&arc);
        for (int e = 0; e < n && e < 8; ++e)
            fuzz::play_sound(path.c_str(), arc_entry_offset(&arc, e), arc_entry_size(&arc, e));
    }
    arc_close(&arc);
    return 0;
}
