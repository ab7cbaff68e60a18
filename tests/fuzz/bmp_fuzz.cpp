// Bitmaps, icons and cursors through the BMP codec itself: from memory with descriptions, from a file at
// an offset (a picture inside a bigger file), decoded whole, as an alpha plane (the JAB writer's alpha
// source) and into a padded buffer.
#include <string>
#include <vector>

#include "engine/graphics/image_bmp.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Pictures of more than 64 K pixels are opened only: decoding them takes the paths smaller ones take and
// would spend the fuzzer's time on clearing memory.
void decode_all(CIMAGE_BMP* bmp, const CIMAGE_INFO& info)
{
    if (int64_t(info.width) * info.height > (int64_t(1) << 16)) return;
    const size_t n = size_t(info.width) * size_t(info.height);
    std::vector<uint32_t> px(n + 1);
    bmp_decode(bmp, px.data(), 0);
    if (info.bits == 32) {
        std::vector<uint8_t> alpha(n + 1);
        bmp_decode(bmp, alpha.data(), 1);
    }
    const int32_t pitch = info.width + 3, rows = info.height + 1;
    if (int64_t(pitch) * rows <= (int64_t(1) << 24)) {
        std::vector<uint32_t> padded(size_t(pitch) * size_t(rows));
        bmp_decode_padded(bmp, padded.data(), pitch, rows, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CIMAGE_INFO info;
    img_info_clear(&info);
    CIMAGE_BMP bmp;
    bmp_init(&bmp, &info, 1);
    if (bmp_open(&bmp, nullptr, data, 0, size) == 0) decode_all(&bmp, info);
    bmp_free(&bmp);

    const uint32_t offset = 7;
    const std::string file = std::string(offset, '\x5A') + std::string(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::write_temp("input.bmp", file);
    img_info_clear(&info);
    bmp_init(&bmp, &info, 0);
    if (bmp_open(&bmp, fuzz::engine_path(path).c_str(), nullptr, offset, 0) == 0) decode_all(&bmp, info);
    bmp_free(&bmp);
    return 0;
}
