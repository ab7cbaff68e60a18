// Cursor files (.cur) for the custom cursor: the picture through the BMP codec, transparency from the
// cursor's AND mask, and the hot spot from its directory entry.
#include <cstdlib>
#include <cstring>

#include "Classes/component/game_input.h"
#include "engine/graphics/image_bmp.h"

namespace {

constexpr uint32_t kMaxCursorFile = 1u << 20;

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Alpha from the AND mask (1 = transparent) that follows the colour rows; 32-bit pictures that carry
// their own alpha keep it.
void apply_and_mask(const CIMAGE_BMP& b, uint32_t* px, int w, int h)
{
    bool has_alpha = false;
    if (b.bits == 32)
        for (int i = 0; i < w * h && !has_alpha; ++i) has_alpha = (px[i] >> 24) != 0;
    if (has_alpha) return;
    uint64_t mask_off = uint64_t(b.pix_off) + uint64_t(b.stride) * uint64_t(h);
    uint64_t mask_stride = (uint64_t(w) + 31) / 32 * 4;
    bool mask_there = mask_off + mask_stride * uint64_t(h) <= b.size;
    for (int y = 0; y < h; ++y) {
        int row = b.top_down ? y : h - 1 - y;  // mask rows are stored like the colour rows
        const uint8_t* m = mask_there ? b.data + mask_off + mask_stride * uint64_t(row) : nullptr;
        for (int x = 0; x < w; ++x) {
            bool clear = m && (m[x >> 3] & (0x80 >> (x & 7)));
            uint32_t& p = px[size_t(y) * size_t(w) + size_t(x)];
            p = (p & 0x00FFFFFFu) | (clear ? 0u : 0xFF000000u);
        }
    }
}

}  // namespace

int game_cursor_decode(const char16_t* path, uint32_t** pixels, int* w, int* h, int* hot_x, int* hot_y)
{
    *pixels = nullptr;
    // The whole file in memory: the mask lies after the pixels the codec reads.
    uint32_t size = img_file_size(path);
    if (size < 22 || size > kMaxCursorFile) return 1;
    uint8_t* file = static_cast<uint8_t*>(std::malloc(size));
    if (!file) return 1;
    if (img_read_file_at(path, 0, file, size) != 0) {
        std::free(file);
        return 1;
    }
    CIMAGE_INFO info{};
    CIMAGE_BMP b;
    bmp_init(&b, &info, 0);
    if (bmp_open(&b, nullptr, file, 0, size) != 0 || b.kind != 2) {
        bmp_free(&b);
        std::free(file);
        return 1;
    }
    int width = b.width, height = b.height;
    uint32_t* px = static_cast<uint32_t*>(std::calloc(size_t(width) * size_t(height), 4));
    if (!px || bmp_decode(&b, px, 0) != 0) {
        std::free(px);
        bmp_free(&b);
        std::free(file);
        return 1;
    }
    apply_and_mask(b, px, width, height);
    *hot_x = rd16(file + 10);
    *hot_y = rd16(file + 12);
    bmp_free(&b);
    std::free(file);
    *pixels = px;
    *w = width;
    *h = height;
    return 0;
}

platform::CURSOR* game_cursor_from_file(const char16_t* path)
{
    uint32_t* px;
    int w, h, hx, hy;
    if (game_cursor_decode(path, &px, &w, &h, &hx, &hy) != 0) return nullptr;
    platform::CURSOR* c = platform::cursor_create(px, w, h, hx, hy);
    std::free(px);
    return c;
}
