// Choice of the vector path: the best the processor has, unless a test or benchmark asks for less.
#include <atomic>

#include "engine/graphics/g2d_ops.h"
#include "engine/graphics/g2d_simd.h"

namespace {
std::atomic<int> g_level{-1};
}

int g2d_simd_best()
{
    static const int best = __builtin_cpu_supports("avx2") ? G2D_SIMD_AVX2 : G2D_SIMD_SSE2;
    return best;
}

int g2d_simd_level()
{
    int l = g_level.load(std::memory_order_relaxed);
    return l < 0 ? g2d_simd_best() : l;
}

void g2d_set_simd_level(int level)
{
    int best = g2d_simd_best();
    g_level.store(level < 0 ? 0 : (level > best ? best : level), std::memory_order_relaxed);
}

const G2D_KERNELS* g2d_kernels()
{
    switch (g2d_simd_level()) {
    case G2D_SIMD_AVX2: return g2d_kernels_avx2();
    case G2D_SIMD_SSE2: return g2d_kernels_sse2();
    default: return &g2d_kernels_scalar;
    }
}
