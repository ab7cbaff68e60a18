#pragma once
// Helpers shared by the fuzz targets: reading structured values off the input, a private temporary
// folder for inputs that the engine reads from files, pack archives made in memory and the demo data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/archive_data.h"

namespace fuzz {

// Reads values off the front of the input; past its end every read gives zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
    uint8_t u8()
    {
        if (!left_) return 0;
        --left_;
        return *p_++;
    }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    int32_t i32() { return int32_t(u32()); }
    float f32()
    {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Up to n bytes (fewer at the end).
    std::string bytes(size_t n)
    {
        n = n < left_ ? n : left_;
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        left_ -= n;
        return s;
    }
    std::string rest() { return bytes(left_); }
    size_t left() const { return left_; }
    const uint8_t* here() const { return p_; }

private:
    const uint8_t* p_;
    size_t left_;
};

// A folder of this process below the system's temporary folder, removed at exit. Ends without a slash.
const std::string& temp_dir();
// Writes the bytes to temp_dir()/name and returns the path (empty when it cannot be written).
std::string write_temp(const std::string& name, const void* data, size_t size);
inline std::string write_temp(const std::string& name, const std::string& bytes)
{
    return write_temp(name, bytes.data(), bytes.size());
}
// A Linux path in the engine's wide form.
std::u16string engine_path(const std::string& native);

// Pack archives of raw entries, made in memory.
using testsupport::raw_archive;

// The built demo data folder (base/ beside the game program of the build these targets belong to), or
// $ZEM_FUZZ_DEMO_BASE. read_demo gives a file of it whole, empty when it is not there.
std::string demo_base();
std::string read_demo(const std::string& name);
// Entry i of a pack archive held in memory, its block expanded; empty when it cannot be read.
std::string archive_entry(const std::string& archive, int entry);

// Keeps the process's own files out of the user's folders: HOME, the XDG folders and the runtime folder
// point into temp_dir(), and SDL and message boxes run headless.
void sandbox_environment();

}  // namespace fuzz
