/*
 * Gives tests scoped control of temporary folders and the file-size limit, which destructors undo,
 * along with folder lookup through the environment and binary file access.
 */
#include "tests/support/test_support.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "zemtest-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder. If it fails, path_ holds a name
    // that was not created.
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

FileSizeLimit::FileSizeLimit(uint64_t bytes)
{
    // By default this signal ends the process. Ignored, it lets the oversized write return an
    // error instead.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    old_soft_ = r.rlim_cur;
    // Only the soft limit drops. The hard limit stays, so the destructor can raise it again
    // without privileges.
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = old_soft_;
    setrlimit(RLIMIT_FSIZE, &r);
    std::signal(SIGXFSZ, old_handler_);
}

static std::string env_or(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset.
    return v && *v ? std::string(v) : fallback;
}

std::string testdata_dir() { return env_or("ENGINE_TESTDATA", "../shared/testdata"); }

bool testdata_present(const std::string& sub)
{
    std::error_code ec;
    return std::filesystem::is_directory(testdata_dir() + "/" + sub, ec);
}
std::string source_dir() { return env_or("ENGINE_SOURCE_DIR", "."); }
std::string binary_dir() { return env_or("ENGINE_BINARY_DIR", "."); }

bool write_file(const std::string& path, const void* data, size_t size)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(f);
}

bool write_file(const std::string& path, const std::string& bytes)
{
    return write_file(path, bytes.data(), bytes.size());
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace testsupport
