#pragma once
// A tiny icon or cursor file for tests: one 2 x 2 picture of 32 bits with its mask.
#include <cstdint>
#include <string>

namespace testsupport {

// type 1 icon, 2 cursor. The pixels, bottom row first, are 0xFF000001-0xFF000004.
inline std::string small_icon(int type)
{
    auto put32 = [](std::string& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = char(v >> (8 * i));
    };
    std::string f(6 + 16 + 40, '\0');
    f[2] = char(type);
    f[4] = 1;
    f[6] = 2, f[7] = 2;
    put32(f, 22, 40);
    put32(f, 26, 2);
    put32(f, 30, 4);  // the picture and its mask
    f[34] = 1;
    f[36] = 32;
    for (uint32_t px : {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u}) {
        f += std::string(4, '\0');
        put32(f, f.size() - 4, px);
    }
    return f;
}

}  // namespace testsupport
