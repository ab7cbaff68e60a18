/*
 * Draws textured triangles and lines with OpenGL 3.3 into render-target textures, and copies a
 * finished one to an SDL window or back to memory. The context is made with a hidden window of its
 * own; gl_present lends it to the visible window and takes it back. GL calls rely on
 * gl_device_bind having made the context current. The device record mirrors the target, scissor
 * rectangle and colour mask, so that a function which disturbs them can put them back. Drawing
 * needs a target from gl_set_target and a program from gl_program_create. Large deleted textures
 * wait as spares, which gl_texture_spares_age counts out.
 */
#include "platform/gl/gl_device.h"

#include <SDL2/SDL.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace platform {

namespace {

// The list is expanded twice, once to declare the pointers in GL_FUNCS and once to load them in
// gl_device_create. A new function needs one line here. The name must be spelled exactly as OpenGL
// spells it, since it is also the text used for the lookup.
#define GL_FUNCTIONS(X)                                                                                      \
    X(PFNGLGETSTRINGPROC, glGetString)                                                                        \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                                    \
    X(PFNGLGETERRORPROC, glGetError)                                                                          \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                                    \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                                              \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                                    \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                                \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                                      \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                                                \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                                                \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                                    \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                            \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                                      \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                            \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                                  \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                              \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                                                      \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                                            \
    X(PFNGLVIEWPORTPROC, glViewport)                                                                          \
    X(PFNGLSCISSORPROC, glScissor)                                                                            \
    X(PFNGLENABLEPROC, glEnable)                                                                              \
    X(PFNGLDISABLEPROC, glDisable)                                                                            \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)                                                \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                                        \
    X(PFNGLCOLORMASKPROC, glColorMask)                                                                        \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                                                      \
    X(PFNGLCLEARPROC, glClear)                                                                                \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                                  \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                                  \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                                \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                                    \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                          \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                                  \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                                \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                                  \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                                      \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                                    \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                                  \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                                        \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                                \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                      \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                      \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                                        \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                                        \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                                      \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                                          \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                            \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                            \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                                      \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                                      \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                      \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                                      \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                                \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                                    \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                            \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                                      \
    X(PFNGLFINISHPROC, glFinish)                                                                              \
    X(PFNGLFLUSHPROC, glFlush)

// The pointers start null, and gl_device_create gives no device back unless each of them was
// found, so the other functions call them without a test.
struct GL_FUNCS {
#define GL_DECLARE(type, name) type name = nullptr;
    GL_FUNCTIONS(GL_DECLARE)
#undef GL_DECLARE
};

// A linked program with its uniform locations, looked up once after linking. -1 is OpenGL's answer
// for a uniform that the shader does not use, and gl_draw skips those.
struct PROGRAM {
    GLuint id = 0;
    GLint mvp = -1, tex0 = -1, tex1 = -1, params = -1, params2 = -1;
};

// MASK_SHIFT is not defined in this text: gl_program_create inserts its definition after the first
// line. At 1.0 the second texture's coordinates move by fParam.xy, at 0.0 they stay. The attribute
// locations must agree with the pointers set in gl_device_create.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aCol;
layout(location = 2) in vec2 aUv0;
layout(location = 3) in vec2 aUv1;
uniform mat4 mWVP;
uniform vec4 fParam;
out vec4 vCol;
out vec2 vUv0;
out vec2 vUv1;
void main()
{
    vec4 p = mWVP * vec4(aPos, 1.0);
    // Texture row 0 is the picture's top row: the target's top goes to framebuffer row 0.
    p.y = -p.y;
    gl_Position = p;
    vCol = aCol;
    vUv0 = aUv0;
    vUv1 = aUv1 + MASK_SHIFT * fParam.xy;
}
)";

// The caller's fragment text is appended to this, so it has to bring main and write oColor. The
// inputs must keep the names and types that the vertex shader gives out, or linking fails.
const char* const kFragmentHead = R"(#version 330 core
in vec4 vCol;
in vec2 vUv0;
in vec2 vUv1;
uniform sampler2D SrcTex0;
uniform sampler2D SrcTex1;
uniform vec4 fParam;
uniform vec4 fParam2;
out vec4 oColor;
)";

// Remembered for each live texture, so that gl_texture_delete can judge whether it is worth
// keeping and file it under its size.
struct TEXTURE_SIZE {
    int32_t w, h;
};

// A deleted texture whose storage still exists. It is in neither map of the device, so the
// caller's old name no longer counts as a render target.
struct SPARE_TEXTURE {
    GLuint tex, fbo;  // fbo 0: not a render target
    int32_t w, h;
    uint64_t given_up;  // the frame count then
};

// Only textures of this many pixels or more are kept; no more than kMaxSpares, for fewer than kSpareFrames.
constexpr int64_t kSpareMinPixels = 256 * 256;
// When a fifth texture comes in, the oldest leaves, which bounds the memory held this way.
constexpr size_t kMaxSpares = 4;
// A texture given up at count 5 survives the counts 6 and 7 and is deleted when the count reaches
// 8.
constexpr uint64_t kSpareFrames = 3;

}  // namespace

// One context with what was made in it. The object names in the maps mean something in this
// context alone.
struct GL_DEVICE {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GL_FUNCS f;
    GLuint vao = 0, vbo = 0;
    // A texture is a render target exactly when it has an entry here. The framebuffer belongs to
    // the texture and goes with it.
    std::map<uint32_t, GLuint> framebuffers;  // render-target texture -> framebuffer
    std::map<uint32_t, TEXTURE_SIZE> sizes;   // every texture made
    // Textures given up, kept for a few frames: a texture of the same size and kind made meanwhile takes
    // one instead of new storage, whose every page costs a fault at its first touch (a picture replaced by
    // one of the same size, a copy of the screen made again).
    std::vector<SPARE_TEXTURE> spares;
    uint64_t frames = 0;  // counted by gl_texture_spares_age
    // The bound target's framebuffer and size, and the scissor rectangle inside it.
    GLuint target_fbo = 0;
    // Kept because gl_present sets another viewport and has to restore this one, and because
    // gl_copy_pixels cuts its rectangle to it.
    int32_t target_w = 0, target_h = 0;
    int32_t scissor[4] = {0, 0, 0, 0};
    // Keyed by the number the caller chose, not by OpenGL's program name.
    std::map<int32_t, PROGRAM> programs;
    GLint max_texture = 0;
    int32_t colour_mask = 15;  // as gl_set_colour_mask last set it
    bool swap_interval_set = false;
};

namespace {

// Appends SDL's last error text, so it has to run before another SDL call can replace that text. A
// null or empty buffer is left alone.
void set_detail(char* detail, size_t cap, const char* what)
{
    if (!detail || !cap) return;
    std::snprintf(detail, cap, "%s: %s", what, SDL_GetError());
}

// The parts are compiled as one text, joined in order; with no lengths given, each must end in a
// zero. Returns 0 on failure, with the shader already deleted and the driver's message in log.
GLuint compile(GL_FUNCS& f, GLenum kind, const char* const* parts, int count, char* log, size_t cap)
{
    GLuint s = f.glCreateShader(kind);
    f.glShaderSource(s, count, parts, nullptr);
    f.glCompileShader(s);
    GLint ok = 0;
    f.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (log && cap) f.glGetShaderInfoLog(s, GLsizei(cap), nullptr, log);
        f.glDeleteShader(s);
        return 0;
    }
    return s;
}

// The framebuffer goes first, while its attachment still exists. fbo 0 means that the texture was
// not a render target.
void delete_texture_now(GL_FUNCS& f, GLuint tex, GLuint fbo)
{
    if (fbo) f.glDeleteFramebuffers(1, &fbo);
    f.glDeleteTextures(1, &tex);
}

// Filter and wrap mode belong to the texture object, so they are set again on each use: the same
// texture may be drawn smooth one time and sharp the next. Texture 0 empties the unit and has
// nothing to set.
void bind_texture(GL_FUNCS& f, GLenum unit, GLuint tex, GLint filter, GLint wrap)
{
    f.glActiveTexture(unit);
    f.glBindTexture(GL_TEXTURE_2D, tex);
    if (!tex) return;
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

}  // namespace

// Returns a device with its context current, or null with the reason in detail. The caller owns
// the device and ends it with gl_device_destroy, which also cleans up here after a failure half
// way.
GL_DEVICE* gl_device_create(char* detail, size_t cap)
{
    // A software driver rasterizes on the thread that asks for the frame. The device redraws only the
    // damaged parts of most frames, too little to share: the driver's worker threads, woken for every
    // frame, would contend with that thread on every core and cost a quarter or more CPU time for the same
    // pictures, and on two cores they show no more frames in the same time. Set before the driver starts; a
    // value the user gave stays.
    setenv("LP_NUM_THREADS", "0", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        set_detail(detail, cap, "SDL video");
        return nullptr;
    }
    // The OpenGL library stays loaded for the rest of the process (one extra reference that is never
    // given back): drivers unloaded with a window would take their bookkeeping with them.
    static const bool library_loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    if (!library_loaded) {
        set_detail(detail, cap, "SDL_GL_LoadLibrary");
        return nullptr;
    }
    // Attributes are global in SDL. They are reset before, so that earlier settings do not shape
    // this context, and again after, so that these do not shape the windows made next.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    auto* d = new GL_DEVICE;
    // OpenGL needs a window to make a context. This one stays hidden at 1 x 1 and is current
    // between presents; pictures are drawn into framebuffers, not into it.
    d->window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (d->window) d->context = SDL_GL_CreateContext(d->window);
    SDL_GL_ResetAttributes();
    if (!d->window || !d->context) {
        // The message is written before the clean-up, whose own SDL calls could replace the error
        // text.
        set_detail(detail, cap, d->window ? "SDL_GL_CreateContext" : "SDL_CreateWindow");
        gl_device_destroy(d);
        return nullptr;
    }
    bool loaded = true;
// Two statements, used for each function in turn. Once one is missing, loaded stays false.
#define GL_LOAD(type, name)                                                      \
    d->f.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));            \
    loaded = loaded && d->f.name;
    GL_FUNCTIONS(GL_LOAD)
#undef GL_LOAD
    if (!loaded) {
        if (detail && cap) std::snprintf(detail, cap, "OpenGL 3.3 functions missing");
        gl_device_destroy(d);
        return nullptr;
    }
    GL_FUNCS& f = d->f;
    f.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &d->max_texture);
    f.glGenVertexArrays(1, &d->vao);
    // A core profile context draws nothing without a vertex array. It also records the pointers
    // set below together with the buffer bound at that moment, so the buffer has to be bound
    // before them.
    f.glBindVertexArray(d->vao);
    f.glGenBuffers(1, &d->vbo);
    f.glBindBuffer(GL_ARRAY_BUFFER, d->vbo);
    const GLsizei stride = sizeof(GL_VERTEX);
    // The offsets describe GL_VERTEX: three floats of position from 0, four colour bytes from 12,
    // then two pairs of texture coordinates from 16 and 24. A change to that struct must be
    // repeated here.
    f.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    // GL_BGRA tells OpenGL that the bytes lie blue, green, red, alpha, as in a little-endian
    // 0xAARRGGBB value. They reach the shader as red to alpha in the range 0 to 1.
    f.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(12));
    f.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
    f.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
    for (GLuint i = 0; i < 4; ++i) f.glEnableVertexAttribArray(i);
    f.glDisable(GL_DEPTH_TEST);
    // The vertex shader's flip also reverses the winding of triangles, so culling by winding would
    // see them mirrored.
    f.glDisable(GL_CULL_FACE);
    // The scissor test is on as a rule. Functions that turn it off must turn it on again, since
    // gl_set_scissor sets just the rectangle.
    f.glEnable(GL_SCISSOR_TEST);
    f.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return d;
}

// Also takes a half-built device. The pointers in f may then still be null, but the maps are empty
// and vbo and vao are 0, so none is called. Live textures need no calls of their own: they go with
// the context.
void gl_device_destroy(GL_DEVICE* d)
{
    if (!d) return;
    if (d->context && gl_device_bind(d) == 0) {
        GL_FUNCS& f = d->f;
        for (auto& [tex, fbo] : d->framebuffers) f.glDeleteFramebuffers(1, &fbo);
        for (const SPARE_TEXTURE& s : d->spares) delete_texture_now(f, s.tex, s.fbo);
        for (auto& [id, p] : d->programs) f.glDeleteProgram(p.id);
        if (d->vbo) f.glDeleteBuffers(1, &d->vbo);
        if (d->vao) f.glDeleteVertexArrays(1, &d->vao);
    }
    if (d->context) SDL_GL_DeleteContext(d->context);
    if (d->window) SDL_DestroyWindow(d->window);
    delete d;
    // The video subsystem stays up: unloading the driver libraries now would leave their memory
    // unaccounted for at exit.
}

// Returns 0 when the device's context is current, which lets callers treat any other value as
// failure. It is called at the start of nearly every operation, so the costly switch is skipped
// when nothing has changed. The window is compared too, since the same context can be current on
// another window.
int gl_device_bind(GL_DEVICE* d)
{
    if (!d || !d->context) return 1;
    if (SDL_GL_GetCurrentContext() == d->context && SDL_GL_GetCurrentWindow() == d->window) return 0;
    return SDL_GL_MakeCurrent(d->window, d->context) == 0 ? 0 : 1;
}

int32_t gl_device_max_texture_size(GL_DEVICE* d)
{
    return d ? d->max_texture : 0;
}

// The text belongs to OpenGL and must not be freed. Failure gives an empty string, not null.
const char* gl_device_renderer(GL_DEVICE* d)
{
    if (!d || gl_device_bind(d)) return "";
    const GLubyte* s = d->f.glGetString(GL_RENDERER);
    return s ? reinterpret_cast<const char*>(s) : "";
}

namespace {

// Clears the whole render target fbo to argb, whatever the colour mask and scissor of the target being
// drawn into, which stays bound.
void clear_whole(GL_DEVICE* d, GLuint fbo, uint32_t argb)
{
    GL_FUNCS& f = d->f;
    GLint bound = 0;
    // Asks OpenGL, not target_fbo, for the framebuffer to return to, so whatever was bound comes
    // back.
    f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    f.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // glClear obeys both the scissor rectangle and the colour mask, so both are lifted first and
    // set again from the device's record after.
    f.glDisable(GL_SCISSOR_TEST);
    f.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // 0x80FF0000 clears to red 1, green 0, blue 0 and alpha 128 / 255, about 0.5.
    f.glClearColor(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
                   float(argb >> 24) / 255.0f);
    f.glClear(GL_COLOR_BUFFER_BIT);
    const int32_t m = d->colour_mask;
    f.glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    f.glEnable(GL_SCISSOR_TEST);
    f.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
}

// Takes a spare texture of w x h and the kind asked for; false when there is none.
bool take_spare(GL_DEVICE* d, int32_t w, int32_t h, int32_t render_target, GLuint* tex, GLuint* fbo)
{
    for (size_t i = 0; i < d->spares.size(); ++i) {
        const SPARE_TEXTURE& s = d->spares[i];
        // Size must match exactly, and so must the kind: a plain texture has no framebuffer to
        // offer, and a target's would be of no use to a plain one.
        if (s.w != w || s.h != h || (s.fbo != 0) != (render_target != 0)) continue;
        *tex = s.tex, *fbo = s.fbo;
        d->spares.erase(d->spares.begin() + std::ptrdiff_t(i));
        return true;
    }
    return false;
}

}  // namespace

// Returns the OpenGL texture name, or 0 on failure. Without clear the pixels are undefined, and in
// a reused texture they may be an old picture. clear has an effect on render targets alone.
uint32_t gl_texture_create(GL_DEVICE* d, int32_t w, int32_t h, int32_t render_target, const uint32_t* clear)
{
    if (!d || w < 1 || h < 1 || w > d->max_texture || h > d->max_texture || gl_device_bind(d)) return 0;
    GL_FUNCS& f = d->f;
    GLuint tex = 0, fbo = 0;
    if (take_spare(d, w, h, render_target, &tex, &fbo)) {
        f.glBindTexture(GL_TEXTURE_2D, tex);
    } else {
        // Empties the queue of earlier errors, so that the test after glTexImage2D speaks about
        // that call and not about something older.
        while (f.glGetError() != GL_NO_ERROR) {
        }
        f.glGenTextures(1, &tex);
        f.glBindTexture(GL_TEXTURE_2D, tex);
        // Sized RGBA8 on purpose: storage in the pixels' own B, G, R, A order would spare a swap of red and
        // blue on every upload and read-back, but Mesa's software driver then blends some draws by another
        // path that rounds differently.
        f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        if (f.glGetError() != GL_NO_ERROR) {
            f.glDeleteTextures(1, &tex);
            return 0;
        }
        if (render_target) {
            // The framebuffer being drawn into stays bound.
            GLint bound = 0;
            f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            f.glGenFramebuffers(1, &fbo);
            f.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
            // Some drivers can refuse a combination. The old binding is restored before the result
            // is acted on, so success and failure leave the same framebuffer bound.
            const bool complete = f.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            f.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
            if (!complete) {
                delete_texture_now(f, tex, fbo);
                return 0;
            }
        }
    }
    // A texture taken again starts as a new one does.
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // There is just one level, and without this limit OpenGL would by default expect a whole chain
    // of smaller ones.
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    d->sizes[tex] = {w, h};
    if (fbo) {
        d->framebuffers[tex] = fbo;
        if (clear) clear_whole(d, fbo, *clear);
    }
    return tex;
}

// Small textures are deleted at once, large ones become spares. In both cases the caller's name is
// finished, though OpenGL may hand out the same number again through gl_texture_create.
void gl_texture_delete(GL_DEVICE* d, uint32_t tex)
{
    if (!d || !tex || gl_device_bind(d)) return;
    GL_FUNCS& f = d->f;
    GLuint fbo = 0;
    auto it = d->framebuffers.find(tex);
    if (it != d->framebuffers.end()) {
        fbo = it->second;
        // Without this the device would go on treating the framebuffer as its target.
        // gl_copy_pixels now refuses until gl_set_target is called again.
        if (fbo == d->target_fbo) d->target_fbo = 0;
        d->framebuffers.erase(it);
    }
    // A texture without a recorded size counts as 0 pixels and is therefore deleted, not kept.
    TEXTURE_SIZE size = {0, 0};
    if (auto s = d->sizes.find(tex); s != d->sizes.end()) {
        size = s->second;
        d->sizes.erase(s);
    }
    // The product is made in 64 bits. 256 x 256 is just large enough to be kept; 255 x 256 is
    // deleted.
    if (int64_t(size.w) * size.h < kSpareMinPixels) {
        delete_texture_now(f, tex, fbo);
        return;
    }
    // Kept as a spare; it leaves the framebuffer bindings as a deleted one would.
    if (fbo) {
        GLint draw = 0, read = 0;
        f.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        f.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        // Deleting a bound framebuffer would make OpenGL bind 0 by itself. A spare is not deleted,
        // so it has to be done by hand, separately for drawing and reading.
        if (GLuint(draw) == fbo) f.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        if (GLuint(read) == fbo) f.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    d->spares.push_back({tex, fbo, size.w, size.h, d->frames});
    if (d->spares.size() > kMaxSpares) {
        // New spares go in at the back, so the front one is the oldest.
        delete_texture_now(f, d->spares.front().tex, d->spares.front().fbo);
        d->spares.erase(d->spares.begin());
    }
}

// Meant to be called once per frame, since it is what advances the count. The count goes up even
// when there are no spares or the context cannot be bound, so that ages stay right.
void gl_texture_spares_age(GL_DEVICE* d)
{
    if (!d) return;
    ++d->frames;
    if (d->spares.empty() || gl_device_bind(d)) return;
    for (size_t i = 0; i < d->spares.size();) {
        const SPARE_TEXTURE& s = d->spares[i];
        if (d->frames - s.given_up < kSpareFrames) {
            ++i;
            continue;
        }
        delete_texture_now(d->f, s.tex, s.fbo);
        // The next spare moves into place i, so i stays where it is after a removal.
        d->spares.erase(d->spares.begin() + std::ptrdiff_t(i));
    }
}

bool gl_is_render_target(GL_DEVICE* d, uint32_t tex)
{
    return d && tex && d->framebuffers.count(tex) != 0;
}

// Pixels are 32-bit values 0xAARRGGBB, and pitch is the distance between rows in pixels, not
// bytes. The rectangle starts at the top left of the texture.
int gl_texture_upload(GL_DEVICE* d, uint32_t tex, int32_t w, int32_t h, const void* pixels, int32_t pitch)
{
    if (!d || !tex || !pixels || w < 1 || h < 1 || pitch < w || gl_device_bind(d)) return 1;
    GL_FUNCS& f = d->f;
    f.glBindTexture(GL_TEXTURE_2D, tex);
    // Lets OpenGL step over the unused end of each row. It is set back to 0, meaning rows as wide
    // as the picture, because it would hold for later uploads too.
    f.glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch);
    f.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return 0;
}

int gl_texture_download(GL_DEVICE* d, uint32_t tex, int32_t w, int32_t h, void* pixels, int32_t pitch)
{
    return gl_texture_download_rect(d, tex, 0, 0, w, h, pixels, pitch);
}

// Works on render targets alone, since reading goes through the texture's framebuffer. pitch is in
// pixels, and the space between w and pitch in each row is not written. OpenGL waits for drawing
// already asked for, so the call can take a while.
int gl_texture_download_rect(GL_DEVICE* d, uint32_t tex, int32_t x, int32_t y, int32_t w, int32_t h, void* pixels,
                             int32_t pitch)
{
    if (!d || !pixels || x < 0 || y < 0 || w < 1 || h < 1 || pitch < w || gl_device_bind(d)) return 1;
    auto it = d->framebuffers.find(tex);
    if (it == d->framebuffers.end()) return 1;
    GL_FUNCS& f = d->f;
    GLint bound = 0;
    f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second);
    f.glPixelStorei(GL_PACK_ROW_LENGTH, pitch);
    // Read in the storage's own order, which every driver copies as it stands, and put blue and red in
    // their places here: a driver's conversion on the way out costs several times as much.
    f.glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    f.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // GL_FRAMEBUFFER sets the reading and the drawing side together, so both are on the drawing
    // target again.
    f.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = static_cast<uint32_t*>(pixels) + size_t(y) * size_t(pitch);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = row[x];
            // Green and alpha stay, red and blue change places: 0xFF112233 becomes 0xFF332211.
            row[x] = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        }
    }
    return 0;
}

// Row 0 is the top of the picture, so viewport and scissor start at 0, 0 without turning y round.
// The scissor rectangle is reset to the whole target, so a smaller one has to be set after this
// call, not before.
int gl_set_target(GL_DEVICE* d, uint32_t tex, int32_t w, int32_t h)
{
    if (!d || gl_device_bind(d)) return 1;
    auto it = d->framebuffers.find(tex);
    if (it == d->framebuffers.end()) return 1;
    GL_FUNCS& f = d->f;
    f.glBindFramebuffer(GL_FRAMEBUFFER, it->second);
    f.glViewport(0, 0, w, h);
    f.glScissor(0, 0, w, h);
    d->target_fbo = it->second;
    d->target_w = w, d->target_h = h;
    d->scissor[0] = 0, d->scissor[1] = 0, d->scissor[2] = w, d->scissor[3] = h;
    return 0;
}

void gl_set_scissor(GL_DEVICE* d, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!d || gl_device_bind(d)) return;
    // A negative size is an error to OpenGL, which would then keep the old rectangle. As 0 it lets
    // nothing through.
    w = w < 0 ? 0 : w, h = h < 0 ? 0 : h;
    d->f.glScissor(x, y, w, h);
    d->scissor[0] = x, d->scissor[1] = y, d->scissor[2] = w, d->scissor[3] = h;
}

// Cuts the rectangle by hand, because the blit runs with the scissor test off. A texture cannot be
// copied onto itself. Nothing left to copy counts as success.
int gl_copy_pixels(GL_DEVICE* d, uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy)
{
    if (!d || !d->target_fbo || gl_device_bind(d)) return 1;
    auto it = d->framebuffers.find(src);
    if (it == d->framebuffers.end() || it->second == d->target_fbo) return 1;
    // The destination rectangle cut to the scissor rectangle and the target, the source moved with it.
    int64_t x0 = dx, y0 = dy, x1 = int64_t(dx) + w, y1 = int64_t(dy) + h;
    // With dx 10, w 20 and a scissor rectangle from 15 that is 8 wide, x runs from 15 to 23. ox is
    // then 5, so the source starts at sx + 5. The sums are made in 64 bits so that large
    // coordinates do not overflow.
    const int64_t cx0 = std::max<int64_t>(d->scissor[0], 0), cy0 = std::max<int64_t>(d->scissor[1], 0);
    const int64_t cx1 = std::min<int64_t>(int64_t(d->scissor[0]) + d->scissor[2], d->target_w);
    const int64_t cy1 = std::min<int64_t>(int64_t(d->scissor[1]) + d->scissor[3], d->target_h);
    x0 = std::max(x0, cx0), y0 = std::max(y0, cy0), x1 = std::min(x1, cx1), y1 = std::min(y1, cy1);
    if (x0 >= x1 || y0 >= y1) return 0;
    const GLint ox = GLint(x0 - dx), oy = GLint(y0 - dy);
    GL_FUNCS& f = d->f;
    // A blit of the same size with the scissor test off is a plain copy of the pixels on every driver.
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second);
    f.glDisable(GL_SCISSOR_TEST);
    f.glBlitFramebuffer(sx + ox, sy + oy, sx + ox + GLint(x1 - x0), sy + oy + GLint(y1 - y0), GLint(x0), GLint(y0),
                        GLint(x1), GLint(y1), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    f.glEnable(GL_SCISSOR_TEST);
    // Reading goes back to the target as well, so that both sides name the same framebuffer again.
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, d->target_fbo);
    return 0;
}

// kind chooses how colours mix and alpha_mode what happens to the target's alpha. The setting
// stays until the next call; gl_draw does not touch it.
void gl_set_blend(GL_DEVICE* d, int32_t kind, int32_t alpha_mode)
{
    if (!d || gl_device_bind(d)) return;
    GL_FUNCS& f = d->f;
    // Blending can be switched off just when alpha needs no treatment of its own. With another
    // alpha mode it stays on, and the colour factors one and zero replace the target's colour as
    // if it were off.
    if (kind == GL_BLEND_OFF && alpha_mode == GL_ALPHA_BLENDED) {
        f.glDisable(GL_BLEND);
        return;
    }
    GLenum eq = GL_FUNC_ADD, src = GL_ONE, dst = GL_ZERO;
    switch (kind) {
    case GL_BLEND_OFF: break;
    case GL_BLEND_NORMAL: src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA; break;
    case GL_BLEND_ADD: src = GL_SRC_ALPHA, dst = GL_ONE; break;
    // Reverse subtract takes the source from the target: target - source * alpha, held at 0 in an
    // 8-bit target.
    case GL_BLEND_SUB: eq = GL_FUNC_REVERSE_SUBTRACT, src = GL_SRC_ALPHA, dst = GL_ONE; break;
    case GL_BLEND_MULTIPLY: src = GL_ZERO, dst = GL_SRC_COLOR; break;
    // Gives source * (1 - target) + target, which brightens without passing 1: 0.5 on 0.5 gives
    // 0.75.
    default: src = GL_ONE_MINUS_DST_COLOR, dst = GL_ONE; break;
    }
    // Alpha follows the colour formula unless one of the modes below replaces it.
    GLenum eq_a = eq, src_a = src, dst_a = dst;
    switch (alpha_mode) {
    case GL_ALPHA_ZERO: eq_a = GL_FUNC_ADD, src_a = GL_ZERO, dst_a = GL_ZERO; break;
    case GL_ALPHA_KEEP: eq_a = GL_FUNC_ADD, src_a = GL_ZERO, dst_a = GL_ONE; break;
    // OpenGL ignores the factors for GL_MAX, so the larger of the two alphas is stored.
    case GL_ALPHA_MAX: eq_a = GL_MAX, src_a = GL_ONE, dst_a = GL_ONE; break;
    default: break;
    }
    f.glEnable(GL_BLEND);
    f.glBlendEquationSeparate(eq, eq_a);
    f.glBlendFuncSeparate(src, dst, src_a, dst_a);
}

// Bits 1, 2, 4 and 8 let red, green, blue and alpha through; 7 protects the target's alpha. The
// value is recorded because clear_whole and gl_present open the mask for a moment and then need it
// again.
void gl_set_colour_mask(GL_DEVICE* d, int32_t mask)
{
    if (!d || gl_device_bind(d)) return;
    d->colour_mask = mask;
    d->f.glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

// Obeys the scissor rectangle and the colour mask, so it can clear part of the target or some
// channels. clear_whole is the one that ignores both.
void gl_clear(GL_DEVICE* d, uint32_t argb)
{
    if (!d || gl_device_bind(d)) return;
    GL_FUNCS& f = d->f;
    f.glClearColor(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
                   float(argb >> 24) / 255.0f);
    f.glClear(GL_COLOR_BUFFER_BIT);
}

// Compiles, links and files the program under id. An existing program with that id is replaced
// after the new one has linked, so a failed attempt leaves the old one in use. log is empty on
// success unless the caller passed none.
int gl_program_create(GL_DEVICE* d, int32_t id, const char* fragment_body, int32_t masked, char* log, size_t cap)
{
    if (log && cap) log[0] = 0;
    if (!d || !fragment_body || gl_device_bind(d)) return 1;
    GL_FUNCS& f = d->f;
    const char* shift = masked ? "#define MASK_SHIFT 1.0\n" : "#define MASK_SHIFT 0.0\n";
    // The #version line has to come first: the define goes after it.
    const char* vs_version_end = std::strchr(kVertexShader, '\n') + 1;
    // The copy gives the first line a terminator of its own; the third part is the rest of the
    // same constant.
    std::string vs_head(kVertexShader, vs_version_end);
    const char* vs_parts[] = {vs_head.c_str(), shift, vs_version_end};
    const char* fs_parts[] = {kFragmentHead, fragment_body};
    GLuint vs = compile(f, GL_VERTEX_SHADER, vs_parts, 3, log, cap);
    // Skipped when the vertex shader failed, so that its message in log is not overwritten.
    GLuint fs = vs ? compile(f, GL_FRAGMENT_SHADER, fs_parts, 2, log, cap) : 0;
    if (!vs || !fs) {
        if (vs) f.glDeleteShader(vs);
        return 1;
    }
    GLuint p = f.glCreateProgram();
    f.glAttachShader(p, vs);
    f.glAttachShader(p, fs);
    f.glLinkProgram(p);
    // OpenGL keeps an attached shader until its program goes, so from here on deleting the program
    // is enough.
    f.glDeleteShader(vs);
    f.glDeleteShader(fs);
    GLint ok = 0;
    f.glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (log && cap) f.glGetProgramInfoLog(p, GLsizei(cap), nullptr, log);
        f.glDeleteProgram(p);
        return 1;
    }
    auto old = d->programs.find(id);
    if (old != d->programs.end()) f.glDeleteProgram(old->second.id);
    PROGRAM prog;
    prog.id = p;
    prog.mvp = f.glGetUniformLocation(p, "mWVP");
    prog.tex0 = f.glGetUniformLocation(p, "SrcTex0");
    prog.tex1 = f.glGetUniformLocation(p, "SrcTex1");
    prog.params = f.glGetUniformLocation(p, "fParam");
    prog.params2 = f.glGetUniformLocation(p, "fParam2");
    d->programs[id] = prog;
    return 0;
}

// The entry is removed even when the context cannot be bound, so the id is free in either case.
void gl_program_delete(GL_DEVICE* d, int32_t id)
{
    if (!d) return;
    auto it = d->programs.find(id);
    if (it == d->programs.end()) return;
    if (gl_device_bind(d) == 0) d->f.glDeleteProgram(it->second.id);
    d->programs.erase(it);
}

bool gl_program_exists(GL_DEVICE* d, int32_t id)
{
    return d && d->programs.count(id) != 0;
}

// Draws into the current target with the blend, scissor and mask set before. Without vertices or a
// known program it does nothing.
void gl_draw(GL_DEVICE* d, const GL_DRAW* draw)
{
    if (!d || !draw || !draw->vertices || draw->count <= 0 || gl_device_bind(d)) return;
    auto it = d->programs.find(draw->program);
    if (it == d->programs.end()) return;
    GL_FUNCS& f = d->f;
    const PROGRAM& p = it->second;
    f.glUseProgram(p.id);
    // A null matrix or params leaves the value from the program's previous draw, because uniforms
    // belong to the program and persist.
    if (p.mvp >= 0 && draw->mvp) f.glUniformMatrix4fv(p.mvp, 1, GL_FALSE, draw->mvp);
    if (p.params >= 0 && draw->params) f.glUniform4fv(p.params, 1, draw->params);
    static const float kZeros[4] = {0, 0, 0, 0};
    // Unlike the two above, a missing params2 is set to zeros, so that nothing is carried over
    // from an earlier draw.
    if (p.params2 >= 0) f.glUniform4fv(p.params2, 1, draw->params2 ? draw->params2 : kZeros);
    // Unit 1 comes first so that unit 0 is the active one afterwards. gl_texture_create and
    // gl_texture_upload bind without choosing a unit and so work on unit 0, which the next draw
    // binds afresh.
    bind_texture(f, GL_TEXTURE1, draw->tex1, GL_NEAREST, draw->repeat1 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    bind_texture(f, GL_TEXTURE0, draw->tex0, draw->linear0 ? GL_LINEAR : GL_NEAREST, GL_CLAMP_TO_EDGE);
    if (p.tex0 >= 0) f.glUniform1i(p.tex0, 0);
    if (p.tex1 >= 0) f.glUniform1i(p.tex1, 1);
    f.glBindVertexArray(d->vao);
    f.glBindBuffer(GL_ARRAY_BUFFER, d->vbo);
    // New contents on each draw give the driver a chance to supply fresh storage instead of
    // waiting for the previous draw. The buffer keeps its name, so the pointers recorded in the
    // vertex array still hold.
    f.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(draw->count) * GLsizeiptr(sizeof(GL_VERTEX)), draw->vertices,
                   GL_STREAM_DRAW);
    f.glDrawArrays(draw->mode == GL_PRIM_LINES ? GL_LINES : GL_TRIANGLES, 0, draw->count);
}

// Shows a render target in the top left corner of a window without scaling. Returns 1 when the
// window cannot be used this way, with the device's own window current again if possible.
int gl_present(GL_DEVICE* d, void* surface, uint32_t tex, int32_t w, int32_t h)
{
    if (!d || !surface || !d->context || w < 1 || h < 1) return 1;
    auto it = d->framebuffers.find(tex);
    if (it == d->framebuffers.end()) return 1;
    SDL_Window* win = static_cast<SDL_Window*>(surface);
    // The window must take an OpenGL context of the device's kind; otherwise the caller presents the
    // frame's pixels instead.
    if (!(SDL_GetWindowFlags(win) & SDL_WINDOW_OPENGL) || SDL_GL_MakeCurrent(win, d->context) != 0) {
        gl_device_bind(d);
        return 1;
    }
    // Done once, at the first present, because SDL needs a current context for it.
    if (!d->swap_interval_set) {
        SDL_GL_SetSwapInterval(0);  // the game paces its own frames
        d->swap_interval_set = true;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(win, &dw, &dh);
    GL_FUNCS& f = d->f;
    // Framebuffer 0 is the window that is current now. The textures and framebuffers remain usable
    // because the context is the same; just the window under it has changed.
    f.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second);
    f.glDisable(GL_SCISSOR_TEST);
    f.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f.glViewport(0, 0, dw, dh);
    // When the sizes agree the picture covers the whole window. Otherwise the part outside it
    // would show undefined pixels, so it is made black first.
    if (dw != w || dh != h) {
        f.glClearColor(0, 0, 0, 1);
        f.glClear(GL_COLOR_BUFFER_BIT);
    }
    // Row 0 of the target is the picture's top row; the window's row 0 is its bottom row.
    f.glBlitFramebuffer(0, 0, w, h, 0, dh, w, dh - h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(win);
    // The hidden window becomes current again after the swap, so that later work does not depend
    // on the visible window, which its owner may close.
    SDL_GL_MakeCurrent(d->window, d->context);
    // Back to the target being drawn into, as it was.
    f.glBindFramebuffer(GL_FRAMEBUFFER, d->target_fbo);
    f.glViewport(0, 0, d->target_w, d->target_h);
    // The scissor rectangle was not changed here, but it is set again from the record together
    // with the viewport.
    f.glScissor(d->scissor[0], d->scissor[1], d->scissor[2], d->scissor[3]);
    f.glEnable(GL_SCISSOR_TEST);
    const int32_t m = d->colour_mask;
    f.glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    return 0;
}

// Hands the waiting commands to the driver and returns without waiting for them to be carried out.
void gl_flush(GL_DEVICE* d)
{
    if (d && gl_device_bind(d) == 0) d->f.glFlush();
}

// Returns when the commands given so far have been carried out, which can hold up the calling
// thread.
void gl_finish(GL_DEVICE* d)
{
    if (d && gl_device_bind(d) == 0) d->f.glFinish();
}

}  // namespace platform
