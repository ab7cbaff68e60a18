#include "engine/base/block.h"
#include "engine/graphics/image.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

// Decoding a 1280x720 picture as JPEG and as JAB through the codec front end, against a plain library
// decode of the same JPEG bytes.

namespace {

constexpr int kW = 1280, kH = 720;

const std::string& jpeg_bytes()
{
    static const std::string bytes = [] {
        std::vector<uint32_t> px(size_t(kW) * kH);
        uint32_t seed = 12345;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                seed = seed * 1103515245u + 12345u;
                uint32_t noise = (seed >> 16) & 0x1F;
                px[size_t(y) * kW + x] = 0xFF000000u | ((x * 255 / kW) << 16) | ((y * 255 / kH) << 8) | (noise * 4);
            }
        std::vector<uint8_t> buf(size_t(kW) * kH * 4);
        CIMAGE_SAVE_PARAM p;
        img_save_param_init(&p, nullptr, 32, nullptr);
        p.save_format = IMG_FORMAT_JPEG;
        p.pixel_format = 1;
        p.quality = 90;
        p.mem_flag = 1;
        p.mem_target = buf.data();
        p.mem_capacity = uint32_t(buf.size());
        if (img_save(px.data(), kW, kH, &p)) return std::string();
        return std::string(reinterpret_cast<char*>(buf.data()), size_t(p.written_size));
    }();
    return bytes;
}

const std::string& jab_bytes()
{
    static const std::string bytes = [] {
        const std::string& jpg = jpeg_bytes();
        std::vector<uint8_t> alpha(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) alpha[size_t(y) * kW + x] = uint8_t((x + y) & 0xFF);
        BLOCK_CODEC codec;
        blk_stream_init(&codec);
        std::string block(blk_compress_bound(alpha.size()), '\0');
        int n = blk_compress(&codec, block.data(), block.size(), alpha.data(), alpha.size(), 9);
        block.resize(n < 0 ? 0 : size_t(n));
        std::string head(64, '\0');
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&head[at], &v, 4); };
        std::memcpy(&head[0], "JAB", 4);
        put32(4, 0x00010000u);
        put32(8, kW);
        put32(12, kH);
        put32(32, uint32_t(jpg.size()));
        put32(36, uint32_t(block.size()));
        return head + jpg + block;
    }();
    return bytes;
}

void BM_libjpeg_plain_1280x720(benchmark::State& state)
{
    const std::string& bytes = jpeg_bytes();
    std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
    for (auto _ : state) {
        jpeg_decompress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        jpeg_read_header(&c, TRUE);
        jpeg_start_decompress(&c);
        while (c.output_scanline < c.output_height) {
            JSAMPROW row = rgb.data() + size_t(c.output_scanline) * kW * 3;
            jpeg_read_scanlines(&c, &row, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_libjpeg_plain_1280x720)->Unit(benchmark::kMillisecond);

void decode_through_front_end(benchmark::State& state, const std::string& bytes)
{
    std::vector<uint32_t> px(size_t(kW) * kH);
    for (auto _ : state) {
        CIMAGE img;
        img_init(&img, 0);
        if (img_open(&img, nullptr, bytes.data(), 0, bytes.size()) || img_decode(&img, px.data())) {
            state.SkipWithError("decode failed");
            break;
        }
        img_close(&img);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void BM_img_decode_jpeg_1280x720(benchmark::State& state) { decode_through_front_end(state, jpeg_bytes()); }
BENCHMARK(BM_img_decode_jpeg_1280x720)->Unit(benchmark::kMillisecond);

void BM_img_decode_jab_1280x720(benchmark::State& state) { decode_through_front_end(state, jab_bytes()); }
BENCHMARK(BM_img_decode_jab_1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
