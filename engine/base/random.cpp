#include "engine/base/random.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_state{1};
}

void rnd_seed(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

// Linear congruential steps; the high bits of the state make the value.
int32_t rnd_next()
{
    uint32_t s = g_state.load(std::memory_order_relaxed);
    uint32_t n;
    do {
        n = s * 214013u + 2531011u;
    } while (!g_state.compare_exchange_weak(s, n, std::memory_order_relaxed));
    return int32_t((n >> 16) & 0x7FFF);
}
