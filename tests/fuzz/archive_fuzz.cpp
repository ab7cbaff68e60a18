// Pack archives as the game reads them: opened from a file and from memory, entries loaded one run at a
// time, raw entries read in place and blocks expanded into a buffer of the size their header names.
#include <cstdlib>

#include "engine/base/archive.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int kMaxEntries = 64;

uint32_t touch(const uint8_t* p, uint32_t n) { return n ? uint32_t(p[0]) + p[n - 1] : 0; }

void read_entries(CARCHIVE* a)
{
    const int count = arc_entry_count(a);
    const int n = count < kMaxEntries ? count : kMaxEntries;
    volatile uint32_t sink = 0;
    for (int e = 0; e < n; ++e) {
        if (arc_load_range(a, e, e + 1, 0) != 0) continue;
        const int method = arc_entry_info(a, e);
        if (method == ARC_METHOD_RAW) {
            if (const uint8_t* d = arc_entry_data(a, e)) sink = sink + touch(d, arc_entry_size(a, e));
        } else {
            const uint32_t need = arc_loaded_int8(a, e);
            auto* buf = static_cast<uint8_t*>(std::malloc(need ? need : 1));
            if (buf) {
                const int got = arc_extract(a, e, buf, need, method);
                if (got > 0) sink = sink + touch(buf, uint32_t(got));
                std::free(buf);
            }
        }
        arc_free_range(a);
    }
    // The whole table as one run, as the script archive is kept loaded.
    if (n > 0 && arc_load_range(a, 0, count, 0) == 0) {
        for (int e = 0; e < n; ++e)
            if (const uint8_t* d = arc_entry_data(a, e)) sink = sink + touch(d, arc_entry_size(a, e));
        arc_free_range(a);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX) return 0;
    const std::string path = fuzz::write_temp("input.dat", data, size);
    CARCHIVE file;
    arc_construct(&file);
    if (arc_open(&file, fuzz::engine_path(path).c_str()) == 0) read_entries(&file);
    arc_close(&file);
    CARCHIVE memory;
    arc_construct(&memory);
    if (arc_open_memory(&memory, data, uint32_t(size)) == 0) read_entries(&memory);
    arc_close(&memory);
    return 0;
}
