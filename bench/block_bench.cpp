// Expansion speed of compressed blocks (archive entries are expanded on every picture and script load).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/base/block.h"

namespace {

// The fixed seed gives the same bytes on every run. Runs of 64 bytes repeat in sevens: bytes 0 to
// 63 are noise, 64 to 447 follow a ramp of period 251, and 448 starts noise again.
std::vector<uint8_t> sample(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = uint8_t((i / 64) % 7 == 0 ? x >> 24 : (i % 251));  // mostly repetitive, some noise
    }
    return v;
}

void BM_InflateBlock(benchmark::State& state)
{
    const std::vector<uint8_t> src = sample(size_t(state.range(0)));
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    std::vector<uint8_t> block(blk_compress_bound(src.size()));
    block.resize(blk_compress(&codec, block.data(), block.size(), src.data(), src.size(), 8));
    std::vector<uint8_t> out(src.size());
    for (auto _ : state) benchmark::DoNotOptimize(blk_inflate(&codec, out.data(), out.size(), block.data(), block.size()));
    // Throughput counts expanded bytes, not the smaller compressed input.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_InflateBlock)->Arg(1 << 20);

void BM_LzssDecodeBlock(benchmark::State& state)
{
    // Eight literals, then groups of eight 18-byte references into them.
    const size_t n = size_t(state.range(0));
    // Sixteen zeroed header bytes; the kind and expanded size are written into them once the body
    // is built.
    std::vector<uint8_t> block(16, 0);
    block.insert(block.end(), {0xFF, 1, 2, 3, 4, 5, 6, 7, 8});
    size_t produced = 8;
    // Each pass adds 17 bytes that stand for 144. Whole groups can overshoot n: for 1048576, 7282
    // groups give 1048616, 40 more than the size stored in the header.
    while (produced < n) {
        block.push_back(0x00);
        for (int i = 0; i < 8; ++i) block.insert(block.end(), {0xEE, 0xFF});
        produced += 8 * 18;
    }
    const uint32_t kind = BLOCK_KIND_LZSS, size = uint32_t(n);
    std::memcpy(&block[4], &kind, 4);
    std::memcpy(&block[8], &size, 4);
    std::vector<uint8_t> out(n);
    for (auto _ : state) benchmark::DoNotOptimize(blk_lzss_decode(out.data(), out.size(), block.data(), block.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_LzssDecodeBlock)->Arg(1 << 20);

}  // namespace
