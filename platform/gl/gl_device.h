#pragma once
// The OpenGL 3.3 core device behind the hardware renderer: a context of its own (on a hidden window, so
// that it works beside any presenter and without a display through EGL), textures with a framebuffer for
// render targets, the blend, scissor and colour-mask states the drawing interface uses, programs built
// from fragment-shader bodies, and triangle or line batches. Calls are made on the render thread only.
#include <cstddef>
#include <cstdint>

namespace platform {

struct GL_DEVICE;

// One vertex: position, colour as an ARGB dword, two texture coordinates (32 bytes).
struct GL_VERTEX {
    float x, y, z;
    uint32_t colour;
    float u0, v0, u1, v1;
};
static_assert(sizeof(GL_VERTEX) == 32);

enum GL_PRIMITIVE_MODE : int32_t { GL_PRIM_TRIANGLES = 0, GL_PRIM_LINES = 1 };

struct GL_DRAW {
    int32_t program;           // id given to gl_program_create
    const float* mvp;          // 16 floats, row-major, row vectors (p x M)
    uint32_t tex0, tex1;       // 0 = none
    int32_t linear0;           // filter of the first texture: 1 linear, 0 nearest
    int32_t repeat1;           // the second texture repeats instead of clamping
    const float* params;       // 4 floats, "fParam"
    const float* params2;      // 4 more floats, "fParam2" (null: zeros)
    const GL_VERTEX* vertices;
    int32_t count;
    int32_t mode;              // GL_PRIMITIVE_MODE
};

// Null with a one-line reason in `detail` when no OpenGL 3.3 core context can be made.
GL_DEVICE* gl_device_create(char* detail, size_t cap);
void gl_device_destroy(GL_DEVICE* d);
// Makes the device's context current on the calling thread; 0 on success.
int gl_device_bind(GL_DEVICE* d);
int32_t gl_device_max_texture_size(GL_DEVICE* d);
// The renderer's name as the driver reports it.
const char* gl_device_renderer(GL_DEVICE* d);

// An RGBA8 texture of w x h, contents undefined; a render target also gets a framebuffer and is cleared to
// *clear (ARGB) when clear is not null. 0 on failure.
uint32_t gl_texture_create(GL_DEVICE* d, int32_t w, int32_t h, int32_t render_target, const uint32_t* clear);
// Gives the texture up; one of a large size is kept a few frames for a texture of its size made meanwhile.
void gl_texture_delete(GL_DEVICE* d, uint32_t tex);
// Counts a frame: textures given up a few frames ago are deleted now.
void gl_texture_spares_age(GL_DEVICE* d);
// The texture has a framebuffer (was made as a render target).
bool gl_is_render_target(GL_DEVICE* d, uint32_t tex);
// Writes w x h pixels (B, G, R, A bytes, rows of pitch pixels, first row = texture row 0).
int gl_texture_upload(GL_DEVICE* d, uint32_t tex, int32_t w, int32_t h, const void* pixels, int32_t pitch);
// Reads w x h pixels of a render target into rows of pitch pixels.
int gl_texture_download(GL_DEVICE* d, uint32_t tex, int32_t w, int32_t h, void* pixels, int32_t pitch);
// Reads the w x h pixels at (x, y) of a render target into rows of pitch pixels.
int gl_texture_download_rect(GL_DEVICE* d, uint32_t tex, int32_t x, int32_t y, int32_t w, int32_t h, void* pixels,
                             int32_t pitch);

// Draws into the render target tex with a viewport of w x h; the scissor becomes the whole target.
int gl_set_target(GL_DEVICE* d, uint32_t tex, int32_t w, int32_t h);
void gl_set_scissor(GL_DEVICE* d, int32_t x, int32_t y, int32_t w, int32_t h);
// Copies the w x h pixels of render target src at (sx, sy) unchanged to (dx, dy) of the bound target, inside
// the scissor rectangle, whatever the blend state. The source rectangle must lie inside src. 1 when src is
// not a render target or is the bound target.
int gl_copy_pixels(GL_DEVICE* d, uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy);
// 0 off, 1 normal, 2 add, 3 subtract, 4 multiply, 5 screen.
enum GL_BLEND_KIND : int32_t { GL_BLEND_OFF = 0, GL_BLEND_NORMAL, GL_BLEND_ADD, GL_BLEND_SUB, GL_BLEND_MULTIPLY, GL_BLEND_SCREEN };
// What the target's alpha becomes: blended like the colours, 0, kept, or the larger of the two alphas.
enum GL_ALPHA_MODE : int32_t { GL_ALPHA_BLENDED = 0, GL_ALPHA_ZERO, GL_ALPHA_KEEP, GL_ALPHA_MAX };
void gl_set_blend(GL_DEVICE* d, int32_t kind, int32_t alpha_mode);
// Bits 1 R, 2 G, 4 B, 8 A.
void gl_set_colour_mask(GL_DEVICE* d, int32_t mask);
void gl_clear(GL_DEVICE* d, uint32_t argb);

// Builds program `id` from a fragment-shader body; masked programs shift the second texture coordinate
// by "fParam".xy. 0 on success; the compiler's log goes into `log`.
int gl_program_create(GL_DEVICE* d, int32_t id, const char* fragment_body, int32_t masked, char* log, size_t cap);
// Gives up program `id` (the driver's compiled program with it); drawing with it draws nothing after.
void gl_program_delete(GL_DEVICE* d, int32_t id);
bool gl_program_exists(GL_DEVICE* d, int32_t id);
void gl_draw(GL_DEVICE* d, const GL_DRAW* draw);
// Shows the w x h render target tex in the window surface (window_gl_surface) with the top-left corners
// together, and swaps: 0. 1 when the device cannot draw on that surface (nothing shown then).
int gl_present(GL_DEVICE* d, void* surface, uint32_t tex, int32_t w, int32_t h);
// Hands the device what it was given, so that a driver that collects draws makes them now.
void gl_flush(GL_DEVICE* d);
// Waits for the device to finish what it was given.
void gl_finish(GL_DEVICE* d);

}  // namespace platform
