#pragma once
// Helpers shared by the test programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/archive_data.h"

namespace testsupport {

// A fresh empty folder for one test, removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Path of a file inside the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The shared test data folder (bmpsuite/, exif/), from ENGINE_TESTDATA.
std::string testdata_dir();
// True when the shared test data has the sub-folder (a clone of the project alone has none).
bool testdata_present(const std::string& sub);
// The project's source folder, from ENGINE_SOURCE_DIR.
std::string source_dir();
// The build folder, from ENGINE_BINARY_DIR.
std::string binary_dir();

// A full disk as the process meets it, while the object lives: writing a file beyond `bytes` fails (the
// file-size limit, its signal ignored). Runs as root write into read-only folders, so a full disk is the
// stand-in for a write that fails part-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t old_soft_ = 0;
    void (*old_handler_)(int) = nullptr;
};

// Whole-file helpers for fixtures.
bool write_file(const std::string& path, const void* data, size_t size);
bool write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

}  // namespace testsupport

// Skips the running test, naming the folder it needs, when that shared test data folder is absent.
#define REQUIRE_TESTDATA(sub)                                                                              \
    do {                                                                                                   \
        if (!testsupport::testdata_present(sub))                                                           \
            GTEST_SKIP() << "needs the shared test data folder " << testsupport::testdata_dir() << "/" << (sub) \
                         << ", which is absent";                                                           \
    } while (0)
