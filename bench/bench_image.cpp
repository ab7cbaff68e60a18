#include "engine/base/block.h"
#include "engine/graphics/image.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

// Decoding pictures through the codec front end (JPEG, JAB, 24-bit BMP), each beside its anchor: the
// library's own decode of the same JPEG bytes with its default settings, and a memcpy of the decoded bytes.
// The argument is the picture height: 720 for 1280x720, 1080 for 1920x1080.

namespace {

int width_of(int h) { return h == 1080 ? 1920 : 1280; }

// A photo-like picture: gradients with fine noise.
std::vector<uint32_t> picture(int w, int h)
{
    std::vector<uint32_t> px(size_t(w) * h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint32_t noise = (seed >> 16) & 0x1F;
            px[size_t(y) * w + x] = 0xFF000000u | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | (noise * 4);
        }
    return px;
}

std::string save(int h, int format, int pixel_format)
{
    const int w = width_of(h);
    std::vector<uint32_t> px = picture(w, h);
    std::vector<uint8_t> buf(size_t(w) * h * 4 + 1024);
    CIMAGE_SAVE_PARAM p;
    img_save_param_init(&p, nullptr, 32, nullptr);
    p.save_format = format;
    p.pixel_format = pixel_format;
    p.quality = 90;
    p.mem_flag = 1;
    p.mem_target = buf.data();
    p.mem_capacity = uint32_t(buf.size());
    if (img_save(px.data(), w, h, &p)) return std::string();
    return std::string(reinterpret_cast<char*>(buf.data()), size_t(p.written_size));
}

const std::string& jpeg_bytes(int h)
{
    static std::map<int, std::string> cache;
    std::string& bytes = cache[h];
    if (bytes.empty()) bytes = save(h, IMG_FORMAT_JPEG, 1);
    return bytes;
}

const std::string& bmp24_bytes(int h)
{
    static std::map<int, std::string> cache;
    std::string& bytes = cache[h];
    if (bytes.empty()) bytes = save(h, IMG_FORMAT_BMP, 5);
    return bytes;
}

// The JPEG stream behind a JAB header, with an alpha plane of soft diagonal bands.
const std::string& jab_bytes(int h)
{
    static std::map<int, std::string> cache;
    std::string& bytes = cache[h];
    if (!bytes.empty()) return bytes;
    const int w = width_of(h);
    const std::string& jpg = jpeg_bytes(h);
    std::vector<uint8_t> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = uint8_t((x + y) & 0xFF);
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    std::string block(blk_compress_bound(alpha.size()), '\0');
    int n = blk_compress(&codec, block.data(), block.size(), alpha.data(), alpha.size(), 9);
    block.resize(n < 0 ? 0 : size_t(n));
    std::string head(64, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&head[at], &v, 4); };
    std::memcpy(&head[0], "JAB", 4);
    put32(4, 0x00010000u);
    put32(8, uint32_t(w));
    put32(12, uint32_t(h));
    put32(32, uint32_t(jpg.size()));
    put32(36, uint32_t(block.size()));
    bytes = head + jpg + block;
    return bytes;
}

// The anchor: the library decoding the JPEG bytes with its defaults (RGB samples, three bytes a pixel).
void BM_libjpeg_decode(benchmark::State& state)
{
    const int h = int(state.range(0)), w = width_of(h);
    const std::string& bytes = jpeg_bytes(h);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    std::vector<JSAMPROW> rows{size_t(h), nullptr};
    for (int y = 0; y < h; ++y) rows[size_t(y)] = rgb.data() + size_t(y) * w * 3;
    for (auto _ : state) {
        jpeg_decompress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        jpeg_read_header(&c, TRUE);
        jpeg_start_decompress(&c);
        while (c.output_scanline < c.output_height)
            jpeg_read_scanlines(&c, rows.data() + c.output_scanline, c.output_height - c.output_scanline);
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}
BENCHMARK(BM_libjpeg_decode)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond);

void decode_through_front_end(benchmark::State& state, const std::string& bytes)
{
    const int h = int(state.range(0)), w = width_of(h);
    std::vector<uint32_t> px(size_t(w) * h);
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
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void BM_img_decode_jpeg(benchmark::State& state) { decode_through_front_end(state, jpeg_bytes(int(state.range(0)))); }
BENCHMARK(BM_img_decode_jpeg)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond);

void BM_img_decode_jab(benchmark::State& state) { decode_through_front_end(state, jab_bytes(int(state.range(0)))); }
// The alpha plane of a large picture expands on a second thread: wall time, and the CPU time of both.
BENCHMARK(BM_img_decode_jab)->Arg(720)->Arg(1080)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_img_decode_bmp24(benchmark::State& state) { decode_through_front_end(state, bmp24_bytes(int(state.range(0)))); }
BENCHMARK(BM_img_decode_bmp24)->Arg(720)->Unit(benchmark::kMicrosecond);

// The anchor of the BMP row: one memcpy of the decoded picture's bytes.
void BM_memcpy_decoded(benchmark::State& state)
{
    const int h = int(state.range(0)), w = width_of(h);
    std::vector<uint32_t> src(size_t(w) * h, 0xFF102030u), dst(size_t(w) * h);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_memcpy_decoded)->Arg(720)->Unit(benchmark::kMicrosecond);

}  // namespace
