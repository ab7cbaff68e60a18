// The drawing device's cost per drawn pixel: one quad over a whole 960 x 540 target per iteration, with
// the technique and blend state of the draws that cover most pixels in a play, each made before the next.
// Needs an OpenGL 3.3 core context (headless: SDL_VIDEODRIVER=offscreen); skipped without one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/graphics/g3d.h"
#include "engine/graphics/g3d_shader.h"
#include "platform/gl/gl_device.h"

namespace {

constexpr int32_t kW = 960, kH = 540;

struct GL_BENCH {
    platform::GL_DEVICE* d = nullptr;
    uint32_t target = 0, source = 0, copy = 0;
};

GL_BENCH* bench_device()
{
    static GL_BENCH b;
    static bool tried = false;
    if (tried) return b.d ? &b : nullptr;
    tried = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char detail[256];
    b.d = platform::gl_device_create(detail, sizeof detail);
    if (!b.d) return nullptr;
    for (const G3D_TECHNIQUE& t : G3D_TECHNIQUES) platform::gl_program_create(b.d, t.id, t.body, t.masked, nullptr, 0);
    const uint32_t transparent = 0;
    b.target = platform::gl_texture_create(b.d, kW, kH, 1, &transparent);
    b.source = platform::gl_texture_create(b.d, kW, kH, 1, nullptr);  // both given pixels below
    b.copy = platform::gl_texture_create(b.d, kW, kH, 1, nullptr);
    // Pixels of every alpha, so that blends take their general path.
    std::vector<uint32_t> px(size_t(kW) * kH);
    uint32_t x = 12345;
    for (uint32_t& p : px) x = x * 1103515245u + 12345u, p = x;
    platform::gl_texture_upload(b.d, b.source, kW, kH, px.data(), kW);
    platform::gl_texture_upload(b.d, b.copy, kW, kH, px.data(), kW);
    return &b;
}

// The quad of the whole target with texel centres on pixel centres, in both textures.
void full_quad(platform::GL_VERTEX* v, uint32_t colour)
{
    const float w = float(kW), h = float(kH);
    const platform::GL_VERTEX c[4] = {{0, 0, 0, colour, 0, 0, 0, 0},
                                      {w, 0, 0, colour, 1, 0, 1, 0},
                                      {0, h, 0, colour, 0, 1, 0, 1},
                                      {w, h, 0, colour, 1, 1, 1, 1}};
    const int order[6] = {2, 0, 3, 3, 0, 1};
    for (int i = 0; i < 6; ++i) v[i] = c[order[i]];
}

void run_draw(benchmark::State& st, int32_t program, int32_t blend, int32_t alpha_mode, uint32_t colour,
              bool second, const float params[4], const float params2[4])
{
    GL_BENCH* b = bench_device();
    if (!b) {
        st.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    const float mvp[16] = {2.0f / kW, 0, 0, 0, 0, -2.0f / kH, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    platform::GL_VERTEX v[6];
    full_quad(v, colour);
    platform::gl_set_target(b->d, b->target, kW, kH);
    platform::gl_set_blend(b->d, blend, alpha_mode);
    platform::gl_set_colour_mask(b->d, 15);
    platform::GL_DRAW d = {};
    d.program = program, d.mvp = mvp, d.tex0 = b->source, d.tex1 = second ? b->copy : 0;
    d.params = params, d.params2 = params2, d.vertices = v, d.count = 6;
    platform::gl_draw(b->d, &d);  // the driver builds its code for the state on the first draw
    platform::gl_finish(b->d);
    for (auto _ : st) {
        platform::gl_draw(b->d, &d);
        platform::gl_finish(b->d);
    }
    st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}

const float kZero[4] = {0, 0, 0, 0};
const float kLevels[4] = {96, 160, 200, 96};

// Kind 40 at level 0: the source alpha-blended, the target's alpha cleared; adding the zero colour and the
// plain texture, which the builders draw instead.
void BM_gl_blend_level0(benchmark::State& st)
{
    run_draw(st, G3D_TECH_ADD, platform::GL_BLEND_NORMAL, platform::GL_ALPHA_ZERO, 0, false, kZero, kZero);
}
BENCHMARK(BM_gl_blend_level0)->Unit(benchmark::kMicrosecond);

void BM_gl_blend_level0_copy_technique(benchmark::State& st)
{
    run_draw(st, G3D_TECH_COPY, platform::GL_BLEND_NORMAL, platform::GL_ALPHA_ZERO, 0, false, kZero, kZero);
}
BENCHMARK(BM_gl_blend_level0_copy_technique)->Unit(benchmark::kMicrosecond);

// Kind 40 with a level taken off the source alpha.
void BM_gl_blend_level_sub(benchmark::State& st)
{
    run_draw(st, G3D_TECH_SUB, platform::GL_BLEND_NORMAL, platform::GL_ALPHA_ZERO, 0x40000000u, false, kZero, kZero);
}
BENCHMARK(BM_gl_blend_level_sub)->Unit(benchmark::kMicrosecond);

// Kind 1 on a picture: each channel moved toward the target's own pixel, read from a copy of the target by
// position and, for a quad laid on the target's pixels, through the second coordinates.
void BM_gl_channel_level(benchmark::State& st)
{
    run_draw(st, G3D_TECH_LEVEL, platform::GL_BLEND_OFF, platform::GL_ALPHA_BLENDED, 0xFFFFFFFFu, true, kLevels,
             kZero);
}
BENCHMARK(BM_gl_channel_level)->Unit(benchmark::kMicrosecond);

void BM_gl_channel_level_aligned(benchmark::State& st)
{
    run_draw(st, G3D_TECH_LEVEL_ALIGNED, platform::GL_BLEND_OFF, platform::GL_ALPHA_BLENDED, 0xFFFFFFFFu, true,
             kLevels, kZero);
}
BENCHMARK(BM_gl_channel_level_aligned)->Unit(benchmark::kMicrosecond);

}  // namespace
