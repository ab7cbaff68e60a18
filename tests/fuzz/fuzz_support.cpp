/*
 * Puts fuzz inputs on disk for the engine to open and reads the demo data. The first call of
 * temp_dir creates the folder, and write_temp and sandbox_environment build their paths on that
 * one cached name. The bytes read_demo returns can go to archive_entry, which opens them in memory
 * and copies one entry out. Both give an empty string on failure, so callers must test for it.
 */
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/archive.h"
#include "platform/fs.h"

namespace fuzz {

namespace {

void remove_temp_dir()
{
    // With an error code, remove_all reports a failed removal here instead of throwing during
    // exit.
    std::error_code ec;
    std::filesystem::remove_all(temp_dir(), ec);
}

}  // namespace

const std::string& temp_dir()
{
    // Never destroyed: the removal at exit still needs the name.
    static const std::string* dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zemfuzz-XXXXXX").string();
        // mkdtemp writes the unique name over the six X's in tmpl itself, so the string must be
        // writable.
        const char* made = mkdtemp(tmpl.data());
        auto* name = new std::string(made ? made : "/tmp");
        // The /tmp fallback is shared with other programs, so the recursive removal is registered
        // just for a folder made here.
        if (made) std::atexit(remove_temp_dir);
        return name;
    }();
    return *dir;
}

std::string write_temp(const std::string& name, const void* data, size_t size)
{
    const std::string path = temp_dir() + "/" + name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return {};
    f.write(static_cast<const char*>(data), std::streamsize(size));
    return f ? path : std::string();
}

std::u16string engine_path(const std::string& native)
{
    std::u16string out;
    fs_engine_path(native, &out);
    return out;
}

std::string demo_base()
{
    // A variable set to an empty string counts as unset.
    if (const char* v = std::getenv("ZEM_FUZZ_DEMO_BASE"); v && *v) return v;
#ifdef ZEM_FUZZ_DEMO_BASE
    return ZEM_FUZZ_DEMO_BASE;
#else
    return "base";
#endif
}

std::string read_demo(const std::string& name)
{
    std::ifstream f(demo_base() + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string archive_entry(const std::string& archive, int entry)
{
    CARCHIVE arc;
    arc_construct(&arc);
    std::string out;
    if (arc_open_memory(&arc, archive.data(), uint32_t(archive.size())) == 0 &&
        arc_load_range(&arc, entry, entry + 1, 0) == 0) {
        const int method = arc_entry_info(&arc, entry);
        if (method == ARC_METHOD_RAW) {
            if (const uint8_t* d = arc_entry_data(&arc, entry))
                out.assign(reinterpret_cast<const char*>(d), arc_entry_size(&arc, entry));
        } else {
            std::string buf(arc_loaded_int8(&arc, entry), '\0');
            const int n = arc_extract(&arc, entry, buf.data(), buf.size(), method);
            // The buffer is cut to the n bytes extracted; a negative n leaves the result empty.
            if (n >= 0) out = buf.substr(0, size_t(n));
        }
        arc_free_range(&arc);
    }
    arc_close(&arc);
    return out;
}

void sandbox_environment()
{
    const std::string& t = temp_dir();
    std::filesystem::create_directories(t + "/home/Documents");
    std::filesystem::create_directories(t + "/runtime");
    setenv("HOME", (t + "/home").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (t + "/home/Documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (t + "/home/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (t + "/home/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (t + "/runtime").c_str(), 1);
    setenv("ZEM_REGISTRY", (t + "/registry").c_str(), 1);
    // The final 0 keeps a driver already set in the environment, while the 1 above replaces
    // existing values.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ZEM_MSGBOX", "stderr", 1);
}

}  // namespace fuzz
