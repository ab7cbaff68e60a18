#pragma once
// The built game program run headless on the fixed frame clock with a scripted input file: its exit
// status, standard error and the last frame it showed. The tests of the demo's tours and screens use it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

constexpr int kFrameMs = 16;

// A 24-bit bottom-up BMP as written by ZEM_FRAME_DUMP: pixels as 0xRRGGBB, top row first.
struct Frame {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    bool operator==(const Frame& o) const { return w == o.w && h == o.h && px == o.px; }
};

inline Frame read_frame(const std::string& path)
{
    Frame f;
    const std::string b = testsupport::read_file(path);
    auto u32 = [&](size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                                       uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24; };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24) return f;
    const int w = int(u32(18)), h = int(u32(22));
    const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
    if (w <= 0 || h <= 0 || b.size() < 54 + row * size_t(h)) return f;
    f.w = w;
    f.h = h;
    f.px.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const char* src = b.data() + 54 + row * size_t(h - 1 - y);
        for (int x = 0; x < w; ++x)
            f.px[size_t(y) * size_t(w) + size_t(x)] = uint32_t(uint8_t(src[x * 3 + 2])) << 16 |
                                                      uint32_t(uint8_t(src[x * 3 + 1])) << 8 | uint8_t(src[x * 3]);
    }
    return f;
}

// The built program with a copy of its data folder, once for the whole test program: the program finds
// base/ beside itself.
inline const std::string& program_dir()
{
    static testsupport::TempDir dir;
    static const bool copied = std::system(("cp '" + testsupport::binary_dir() + "/app/game' '" +
                                            testsupport::binary_dir() + "/app/base' -r '" + dir.path() + "/'")
                                               .c_str()) == 0;
    EXPECT_TRUE(copied);
    return dir.path();
}

struct GameRun {
    int status = -1;
    std::string err;  // standard error
    Frame frame;      // the last frame shown
};

// Runs the program with the input file `input` and `docs` as the documents folder (the save folder lies
// in it, so two runs with the same folder see each other's saves). `env` adds variables ("NAME=value ...").
inline GameRun run_game(const std::string& input, const std::string& docs, const std::string& env = "")
{
    const std::string& prog = program_dir();
    testsupport::TempDir work;
    const std::string bmp = work.file("last.bmp"), err = work.file("stderr.txt");
    const std::string cmd = "cd '" + work.path() + "' && env XDG_DOCUMENTS_DIR='" + docs + "' XDG_RUNTIME_DIR='" +
                            work.path() +
                            "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZEM_MSGBOX=stderr ZEM_FIXED_FRAME_MS=" +
                            std::to_string(kFrameMs) + " ZEM_INPUT_SCRIPT='" + input + "' ZEM_FRAME_DUMP='" + bmp +
                            "' ZEM_FRAME_DUMP_AT=last " + env + " timeout 600 '" + prog + "/game' 2>'" + err + "'";
    GameRun r;
    r.status = std::system(cmd.c_str());
    r.err = testsupport::read_file(err);
    r.frame = read_frame(bmp);
    return r;
}
