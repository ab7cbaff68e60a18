// The memory a drawing device costs before the engine keeps anything in it: a program that opens a hidden
// window with the headless presenter the game uses and shows one 960x540 frame, and, given "device", first
// makes the device's OpenGL context and draws one picture over a render target of that size and reads it
// back. It prints its peak resident memory in KB, so that scripts/bench.sh can set the driver's share beside
// the game's peaks on both renderers.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gl/gl_device.h"
#include "platform/window.h"

namespace {

constexpr int W = 960, H = 540;

// One picture over the target: a textured quad blended normally, as most of a game's draws are.
int draw_one_picture(std::vector<uint32_t>* pixels)
{
    char detail[256] = {};
    platform::GL_DEVICE* d = platform::gl_device_create(detail, sizeof detail);
    if (!d) {
        std::fprintf(stderr, "device_floor: no OpenGL context: %s\n", detail);
        return 1;
    }
    const char* body = "void main() { vec4 t = texture(SrcTex0, vUv0); oColor = t * vCol; }\n";
    const uint32_t target = platform::gl_texture_create(d, W, H, 1, nullptr);
    const uint32_t picture = platform::gl_texture_create(d, W, H, 0, nullptr);
    int failed = !target || !picture || platform::gl_program_create(d, 1, body, 0, nullptr, 0) ||
                 platform::gl_texture_upload(d, picture, W, H, pixels->data(), W) ||
                 platform::gl_set_target(d, target, W, H);
    if (!failed) {
        // Pixel coordinates to clip space, row vectors (p x M).
        const float mvp[16] = {2.0f / W, 0, 0, 0, 0, -2.0f / H, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        const float params[4] = {};
        const uint32_t white = 0xFFFFFFFFu;
        const platform::GL_VERTEX v[6] = {{0, 0, 0, white, 0, 0, 0, 0},       {W, 0, 0, white, 1, 0, 0, 0},
                                          {0, H, 0, white, 0, 1, 0, 0},       {W, 0, 0, white, 1, 0, 0, 0},
                                          {W, H, 0, white, 1, 1, 0, 0},       {0, H, 0, white, 0, 1, 0, 0}};
        platform::gl_clear(d, 0xFF000000u);
        platform::gl_set_blend(d, platform::GL_BLEND_NORMAL, platform::GL_ALPHA_KEEP);
        const platform::GL_DRAW draw = {1, mvp, picture, 0, 0, 0, params, nullptr, v, 6, platform::GL_PRIM_TRIANGLES};
        platform::gl_draw(d, &draw);
        failed = platform::gl_texture_download(d, target, W, H, pixels->data(), W);
    }
    platform::gl_device_destroy(d);
    return failed;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool device = argc > 1 && std::strcmp(argv[1], "device") == 0;
    std::vector<uint32_t> pixels(size_t(W) * H);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x80000000u | uint32_t(i * 2654435761u >> 8);
    platform::WINDOW* w = platform::window_create(u"floor", 0, 0, W, H, nullptr);
    if (!w) {
        std::fprintf(stderr, "device_floor: no window\n");
        return 1;
    }
    if (device && draw_one_picture(&pixels)) return 1;
    platform::present_bgra(w, pixels.data(), W, H, W);
    platform::window_destroy(w);
    rusage r = {};
    getrusage(RUSAGE_SELF, &r);
    std::printf("%ld\n", r.ru_maxrss);
    return 0;
}
