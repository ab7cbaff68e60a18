#pragma once
// Bitmap font files for tests, built from stored (uncompressed) glyph blocks.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace testsupport {

// A font of `count` glyphs of w x h cells for the code ranges in `mask`; glyph g's coverage is
// cover(g, x, y). With advance given, a metrics table holds advance(g) for each glyph.
inline std::vector<uint8_t> stored_bitmap_font(int w, int h, int32_t mask, int count,
                                               const std::function<uint8_t(int, int, int)>& cover,
                                               const std::function<int(int)>& advance = nullptr)
{
    auto put = [](std::vector<uint8_t>& v, size_t at, uint32_t x, int bytes) { std::memcpy(&v[at], &x, bytes); };
    const uint32_t block = 16 + (uint32_t)(w * h);
    const uint32_t data_len = block * (uint32_t)count, offs_at = 32 + data_len, met_at = offs_at + count * 8;
    std::vector<uint8_t> f(met_at + (advance ? count * 8 : 0), 0);
    std::memcpy(f.data(), "ZEM\0", 4);
    put(f, 4, 0x01000000u, 4);
    put(f, 8, (uint32_t)mask, 4);
    put(f, 12, data_len, 4);
    put(f, 16, offs_at, 4);
    put(f, 20, (uint32_t)w, 2);
    put(f, 22, (uint32_t)h, 2);
    put(f, 24, (uint32_t)count, 2);
    put(f, 28, advance ? met_at : 0, 4);
    for (int g = 0; g < count; ++g) {
        const size_t at = 32 + (size_t)g * block;
        std::memcpy(&f[at], "ZEM\0", 4);  // block header: kind 0 (stored), expanded size
        put(f, at + 8, (uint32_t)(w * h), 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) f[at + 16 + y * w + x] = cover(g, x, y);
        put(f, offs_at + g * 8, (uint32_t)(g * block), 4);
        put(f, offs_at + g * 8 + 4, block, 4);
        if (advance) put(f, met_at + g * 8, (uint32_t)advance(g), 2);
    }
    return f;
}

}  // namespace testsupport
