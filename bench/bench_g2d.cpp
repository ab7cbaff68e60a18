// Compositor operations on a 1280x720 picture onto a 1280x720 target, each beside the nearest pixman
// equivalent and the memcpy floor of the target's bytes. The engine rows take the vector path as an
// argument (0 scalar, 1 SSE2, 2 AVX2; paths the processor lacks fall back to the best it has). A large
// draw is shared among threads, so the engine rows report wall time, and as CPU time that of every thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/graphics/g2d.h"
#include "engine/graphics/g2d_bands.h"
#include "engine/graphics/g2d_ops.h"

#ifdef BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int W = 1280, H = 720;

void fill_pattern(uint32_t* p, size_t n, uint32_t seed)
{
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        p[i] = seed ^ (seed >> 13);
    }
}

struct Scene {
    std::unique_ptr<CG2D> g = std::make_unique<CG2D>();
    Scene()
    {
        g2d_init(g.get(), W, H, 32);
        g2d_create_image(g.get(), 0, W, H, 1);
        g2d_create_image(g.get(), 1, W, H, 1);
        fill_pattern(g2d_get_pixels(g.get(), 0), (size_t)W * H, 1);
        fill_pattern(g2d_get_pixels(g.get(), 1), (size_t)W * H, 2);
    }
    ~Scene() { g2d_free_all(g.get()); }
};

void run_g2d(benchmark::State& state, int32_t kind, int32_t w, int32_t h, int32_t p7, int32_t p8, int32_t p9,
             int32_t p10)
{
    Scene s;
    g2d_set_simd_level((int)state.range(0));
    for (auto _ : state) {
        g2d_draw(s.g.get(), 0, 1, 0, 0, 0, 0, w, h, kind, p7, p8, p9, p10, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
    state.SetLabel(g2d_simd_level() == 0 ? "scalar" : (g2d_simd_level() == 1 ? "sse2" : "avx2"));
    g2d_set_simd_level(g2d_simd_best());
}

// At level 0 (opaque) the blend is the source over the target by the source's alpha alone, the work of
// pixman's OVER.
void BM_g2d_blend_40(benchmark::State& st) { run_g2d(st, G2D_KIND_BLEND, W, H, 0, 1, 0, 0); }
void BM_g2d_level_1(benchmark::State& st) { run_g2d(st, G2D_KIND_BLEND_LEVEL, W, H, 96, 160, 200, 1); }
void BM_g2d_add_41(benchmark::State& st) { run_g2d(st, G2D_KIND_BLEND_ADD, W, H, 0, 0, 0, 0); }
// Unequal strengths: the general form of kind 41.
void BM_g2d_add_41_strengths(benchmark::State& st) { run_g2d(st, G2D_KIND_BLEND_ADD, W, H, -64, 32, 0, 0); }
void BM_g2d_multiply_56(benchmark::State& st) { run_g2d(st, G2D_KIND_BLEND_MULTIPLY, W, H, -40, 0, 0, 0); }
void BM_g2d_screen_57(benchmark::State& st) { run_g2d(st, G2D_KIND_BLEND_SCREEN, W, H, -40, 0, 0, 0); }
void BM_g2d_copy_0(benchmark::State& st) { run_g2d(st, G2D_KIND_COPY, W, H, 0, 0, 0, 0); }
// A 960x540 part of the picture scaled up to the whole target.
void BM_g2d_bilinear_50(benchmark::State& st) { run_g2d(st, G2D_KIND_SCALE_BILINEAR, 960, 540, W, H, 0, 0); }
// 30 degrees about the target's centre.
void BM_g2d_rotate_34(benchmark::State& st) { run_g2d(st, G2D_KIND_ROTATE, W, H, 3000, W / 2, H / 2, 0); }

#define PATHS ->Arg(0)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_g2d_blend_40) PATHS;
BENCHMARK(BM_g2d_level_1) PATHS;
BENCHMARK(BM_g2d_add_41) PATHS;
BENCHMARK(BM_g2d_add_41_strengths) PATHS;
BENCHMARK(BM_g2d_multiply_56) PATHS;
BENCHMARK(BM_g2d_screen_57) PATHS;
BENCHMARK(BM_g2d_copy_0) PATHS;
BENCHMARK(BM_g2d_bilinear_50) PATHS;
BENCHMARK(BM_g2d_rotate_34)->Arg(0)->Unit(benchmark::kMicrosecond);

// Kind 41 drawn by the calling thread alone.
void BM_g2d_add_41_one_thread(benchmark::State& st)
{
    g2d_set_band_threads(1);
    run_g2d(st, G2D_KIND_BLEND_ADD, W, H, 0, 0, 0, 0);
    g2d_set_band_threads(99);
}
BENCHMARK(BM_g2d_add_41_one_thread)->Arg(2)->Unit(benchmark::kMicrosecond);

// The memory-bandwidth floor: one copy of the target's bytes.
void BM_floor_memcpy(benchmark::State& state)
{
    std::vector<uint32_t> a((size_t)W * H), b((size_t)W * H);
    fill_pattern(a.data(), a.size(), 3);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}
BENCHMARK(BM_floor_memcpy)->Unit(benchmark::kMicrosecond);

#ifdef BENCH_HAVE_PIXMAN

struct PixScene {
    std::vector<uint32_t> src, dst;
    pixman_image_t *s = nullptr, *d = nullptr;
    PixScene() : src((size_t)W * H), dst((size_t)W * H)
    {
        fill_pattern(src.data(), src.size(), 2);
        fill_pattern(dst.data(), dst.size(), 1);
        s = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, src.data(), W * 4);
        d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst.data(), W * 4);
    }
    ~PixScene()
    {
        pixman_image_unref(s);
        pixman_image_unref(d);
    }
};

void run_pixman(benchmark::State& state, pixman_op_t op, void (*setup)(pixman_image_t*))
{
    PixScene p;
    if (setup)
        setup(p.s);
    for (auto _ : state) {
        pixman_image_composite32(op, p.s, nullptr, p.d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}

void scale_setup(pixman_image_t* img)
{
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(960.0 / W), pixman_double_to_fixed(540.0 / H));
    pixman_image_set_transform(img, &t);
    pixman_image_set_filter(img, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

void rotate_setup(pixman_image_t* img)
{
    pixman_transform_t t;
    double a = 30.0 * 3.14159265358979 / 180.0;
    pixman_transform_init_identity(&t);
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-W / 2), pixman_int_to_fixed(-H / 2));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(std::sin(a)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(W / 2), pixman_int_to_fixed(H / 2));
    pixman_image_set_transform(img, &t);
    pixman_image_set_filter(img, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

void BM_pixman_over_40(benchmark::State& st) { run_pixman(st, PIXMAN_OP_OVER, nullptr); }
void BM_pixman_add_41(benchmark::State& st) { run_pixman(st, PIXMAN_OP_ADD, nullptr); }
void BM_pixman_multiply_56(benchmark::State& st) { run_pixman(st, PIXMAN_OP_MULTIPLY, nullptr); }
void BM_pixman_screen_57(benchmark::State& st) { run_pixman(st, PIXMAN_OP_SCREEN, nullptr); }
void BM_pixman_src_0(benchmark::State& st) { run_pixman(st, PIXMAN_OP_SRC, nullptr); }
void BM_pixman_bilinear_50(benchmark::State& st) { run_pixman(st, PIXMAN_OP_SRC, scale_setup); }
void BM_pixman_rotate_34(benchmark::State& st) { run_pixman(st, PIXMAN_OP_SRC, rotate_setup); }

BENCHMARK(BM_pixman_over_40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixman_add_41)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixman_multiply_56)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixman_screen_57)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixman_src_0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixman_bilinear_50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixman_rotate_34)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
