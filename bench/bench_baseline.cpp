#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// The memory-bandwidth floor that the pixel operations are compared with.
static void BM_memcpy_1280x720(benchmark::State& state)
{
    std::vector<unsigned char> src(1280 * 720 * 4, 1), dst(1280 * 720 * 4);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_memcpy_1280x720);
