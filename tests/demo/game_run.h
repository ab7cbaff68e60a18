#pragma once
// The built game program run headless on the fixed frame clock with a scripted input file: its exit
// status, standard error and the last frame it showed. The tests of the demo's tours and screens use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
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

// The built program, run where the build put it: it reads base/ beside itself and writes nothing there
// (saves, settings and the single-instance lock go to the folders each run is given).
inline std::string program_dir() { return testsupport::binary_dir() + "/app"; }

struct GameRun {
    int status = -1;
    std::string err;             // standard error
    Frame frame;                 // the last frame shown
    std::vector<int> numbers;    // with `every`: the numbers of the frames dumped along the way, in order
    std::vector<Frame> frames;   // and those frames
};

// Runs the program with the input file `input` and `docs` as the documents folder (the save folder lies
// in it, so two runs with the same folder see each other's saves). `env` adds variables ("NAME=value ...").
// `every` > 0 also keeps every `every`th frame presented along the way (ZEM_FRAME_DUMP_EVERY).
inline GameRun run_game(const std::string& input, const std::string& docs, const std::string& env = "", int every = 0)
{
    testsupport::TempDir work;
    const std::string bmp = work.file("last.bmp"), err = work.file("stderr.txt");
    const std::string cmd = "cd '" + work.path() + "' && env XDG_DOCUMENTS_DIR='" + docs + "' XDG_RUNTIME_DIR='" +
                            work.path() +
                            "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZEM_MSGBOX=stderr ZEM_FIXED_FRAME_MS=" +
                            std::to_string(kFrameMs) + " ZEM_INPUT_SCRIPT='" + input + "' ZEM_FRAME_DUMP='" + bmp +
                            "' ZEM_FRAME_DUMP_AT=last " + (every > 0 ? "ZEM_FRAME_DUMP_EVERY=" + std::to_string(every) + " " : "") +
                            env + " timeout 600 '" + program_dir() + "/game' 2>'" + err + "'";
    GameRun r;
    r.status = std::system(cmd.c_str());
    r.err = testsupport::read_file(err);
    r.frame = read_frame(bmp);
    if (every > 0) {
        std::vector<std::pair<int, std::string>> dumped;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(work.path(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.size() == 15 && name.compare(0, 5, "last-") == 0) dumped.emplace_back(std::atoi(name.c_str() + 5), e.path().string());
        }
        std::sort(dumped.begin(), dumped.end());
        for (const auto& [number, path] : dumped) {
            r.numbers.push_back(number);
            r.frames.push_back(read_frame(path));
        }
    }
    return r;
}

// The demo's tours: one scripted input file per screen in demo/tour/.
inline std::string tour_dir() { return testsupport::source_dir() + "/demo/tour"; }

// Every tour file, by name (the file name without ".txt"), sorted.
inline std::vector<std::string> tour_names()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tour_dir(), ec))
        if (e.path().extension() == ".txt") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Plays one tour headless on the fixed clock in a fresh documents folder and keeps its last frame (and with
// `every` its frames along the way). `env` adds variables ("NAME=value ...").
inline GameRun play_tour(const std::string& tour, const std::string& env = "", int every = 0)
{
    testsupport::TempDir docs;
    return run_game(tour_dir() + "/" + tour + ".txt", docs.path(), env, every);
}
