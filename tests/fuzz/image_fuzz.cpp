// Pictures through the image front end as the renderers load them: from memory (an archive entry) and from
// a file into compositor images, and opened once more and decoded into a padded texture-sized buffer.
#include <cstdlib>
#include <vector>

#include "engine/graphics/g2d.h"
#include "engine/graphics/image.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int32_t round_up_pow2(int32_t v)
{
    int32_t p = 1;
    while (p < v && p < (1 << 15)) p <<= 1;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CG2D* g = [] {
        auto* c = new CG2D;
        g2d_init(c, 16, 16, 32);
        return c;
    }();
    CIMAGE img;
    img_init(&img, 0);
    if (img_open(&img, nullptr, data, 0, size) == 0) {
        const CIMAGE_INFO info = *img_get_info(&img);
        // Pictures of more than 64 K pixels are opened only: decoding them takes the paths smaller ones take
        // and would spend the fuzzer's time on clearing memory.
        if (int64_t(info.width) * info.height > (int64_t(1) << 16)) {
            img_close(&img);
            return 0;
        }
        g2d_load_image(g, 900, nullptr, data, 0, size, 1, nullptr);
        const std::string path = fuzz::write_temp("input.pic", data, size);
        g2d_load_image(g, 901, fuzz::engine_path(path).c_str(), nullptr, 0, 0, 0, nullptr);
        g2d_free_image(g, 900);
        g2d_free_image(g, 901);
        const int32_t pitch = round_up_pow2(info.width), rows = round_up_pow2(info.height);
        // Textures round their sides up to powers of two; the largest are left to the compositor loads above.
        if (int64_t(pitch) * rows <= (int64_t(1) << 24)) {
            std::vector<uint32_t> out(size_t(pitch) * size_t(rows));
            img_decode_padded(&img, out.data(), pitch, rows, size & 1);
        }
    }
    img_close(&img);
    return 0;
}
