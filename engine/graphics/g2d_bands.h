#pragma once
// Large compositor draws split into bands of rows that helper threads and the drawing thread take in turn.
// Each row is written by exactly one thread, so a banded draw gives the pixels of a serial one as long as
// no row reads another row's output (the caller decides: the source and destination do not overlap).
#include <cstdint>

using G2D_BAND_FN = void (*)(void* ctx, int32_t first, int32_t count);

// Runs fn over rows [0, rows) of a draw covering `pixels` pixels. Small draws, and a draw made while
// another thread's draw holds the helpers, run on the calling thread alone. Returns when every row is done.
void g2d_bands(int32_t rows, int64_t pixels, G2D_BAND_FN fn, void* ctx);

// Threads sharing a large draw, the drawing thread included: 1 draws serially. The default is the
// processor count, at most 4.
int g2d_band_threads();
// For tests and benchmarks: limited to 1..the default's maximum.
void g2d_set_band_threads(int n);

// Draws below this many pixels are not worth waking a helper for.
constexpr int64_t G2D_BAND_MIN_PIXELS = 128 * 1024;
