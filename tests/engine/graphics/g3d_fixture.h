#pragma once
// Pixel access to the drawing interface's slots for its tests.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/g3d.h"

// The slot's picture, rows packed; empty when it cannot be locked.
inline std::vector<uint32_t> g3d_read_slot(CG3D_IF* d, int32_t id)
{
    int32_t pitch = 0, w = 0, h = 0;
    uint8_t* bits = nullptr;
    d->get_image_size(id, &w, &h);
    std::vector<uint32_t> out;
    if (d->lock_texture(id, &pitch, &bits, nullptr, 0)) return out;
    for (int32_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * pitch);
        out.insert(out.end(), row, row + w);
    }
    d->unlock_texture(id);
    return out;
}

// Writes w x h packed pixels into the slot; 0 on success.
inline int g3d_write_slot(CG3D_IF* d, int32_t id, const std::vector<uint32_t>& px)
{
    int32_t pitch = 0, w = 0, h = 0;
    uint8_t* bits = nullptr;
    if (d->get_image_size(id, &w, &h) || px.size() != size_t(w) * h) return 1;
    if (d->lock_texture(id, &pitch, &bits, nullptr, 1)) return 1;
    for (int32_t y = 0; y < h; ++y) std::memcpy(bits + size_t(y) * pitch, &px[size_t(y) * w], size_t(w) * 4);
    return d->unlock_texture(id);
}

// A repeatable pseudo-random picture; opaque ones have alpha 255 everywhere.
inline std::vector<uint32_t> g3d_pattern(int32_t w, int32_t h, uint32_t seed, bool opaque)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (uint32_t& p : px) {
        seed = seed * 1103515245u + 12345u;
        p = (seed >> 8) | (opaque ? 0xFF000000u : (seed << 24));
    }
    return px;
}
