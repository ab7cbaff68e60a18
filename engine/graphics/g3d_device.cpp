// The drawing device of renderer kind 1 over OpenGL 3.3 core. A texture's device copy is made and refreshed
// from its CPU copy on the render thread (the thread that started the device) when a draw uses the texture,
// so worker jobs can create and fill textures while the main thread draws; the CPU copy is then given up
// unless the texture's pixels are read back. The screen is a render target of the window's client size: a
// desktop window shows it itself (drawn onto the window and swapped); without one (headless) it is read
// back and shown by the window's presenter. Draws go into the frame's log and are made when the frame is
// presented or something needs the pictures; a frame that repeats the last one is not drawn again.
#include "engine/graphics/g3d_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/base/random.h"
#include "engine/base/str.h"
#include "engine/graphics/g3d_shader.h"
#include "platform/window.h"

namespace {

uint32_t colour_dword(const float c[4])
{
    auto byte = [](float v) { return uint32_t(v <= 0 ? 0 : v >= 1 ? 255 : int(v * 255)); };
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

void copy_detail(char16_t* out, size_t cap, const char16_t* text)
{
    if (!out || !cap) return;
    size_t i = 0;
    for (; text[i] && i + 1 < cap; ++i) out[i] = text[i];
    out[i] = 0;
}

void detail_text(char16_t* out, size_t cap, int32_t japanese, const char* call)
{
    char16_t name[64];
    size_t i = 0;
    for (; call[i] && i + 1 < 64; ++i) name[i] = char16_t(uint8_t(call[i]));
    name[i] = 0;
    char16_t buf[256];
    str_format_w(buf, 256, japanese ? u"\u3000エラーが発生した処理: %s" : u"  An error occurred at: %s", name);
    copy_detail(out, cap, buf);
}

}  // namespace

// ---- textures ----

CGL_TEXTURE::~CGL_TEXTURE()
{
    if (gl_) device_->discard_texture(gl_);
}

void CGL_TEXTURE::release()
{
    if (gl_) device_->discard_texture(gl_);
    gl_ = 0;
    fill_pending_ = false;
    CG3D_TEXTURE::release();
}

bool CGL_TEXTURE::has_device_copy() const
{
    return gl_ != 0 || fill_pending_;
}

int CGL_TEXTURE::read_back()
{
    if (!render_target_) return 1;
    return device_->read_back(this);
}

// ---- the device ----

CG3D_IF_GL::CG3D_IF_GL(void* window)
{
    window_ = window;
}

CG3D_IF_GL::~CG3D_IF_GL()
{
    free_all_textures();
    if (gl_) {
        flush_discarded();
        if (back_buffer_) platform::gl_texture_delete(gl_, back_buffer_);
        platform::gl_device_destroy(gl_);
    }
}

bool CG3D_IF_GL::on_render_thread() const
{
    return gl_ && std::this_thread::get_id() == render_thread_;
}

CG3D_TEXTURE* CG3D_IF_GL::new_texture()
{
    return new CGL_TEXTURE(this);
}

int CG3D_IF_GL::init_device(uint32_t window_style, int32_t width, int32_t height, int32_t windowed,
                            int32_t min_texture, int32_t shader_requirement, int32_t japanese, char16_t* detail,
                            size_t detail_cap)
{
    (void)shader_requirement;  // every OpenGL 3.3 core context has programmable shaders
    if (CG3D_IF::init(window_style, width, height, windowed)) {
        detail_text(detail, detail_cap, japanese, "init");
        return 1;
    }
    char reason[256] = {};
    gl_ = platform::gl_device_create(reason, sizeof reason);
    if (!gl_) {
        detail_text(detail, detail_cap, japanese, reason[0] ? reason : "SDL_GL_CreateContext");
        return 1;
    }
    render_thread_ = std::this_thread::get_id();
    const int32_t max_tex = platform::gl_device_max_texture_size(gl_);
    if (max_tex < min_texture) {
        char16_t buf[1024];
        const char16_t* fmt =
            japanese ? u"以下の「Direct3D グラフィック機能」が必要です。\n・頂点シェーダー : バージョン 2.0 以上 "
                       u"(現在の環境: バージョン %.1f) \n・ピクセル シェーダー : バージョン 2.0 以上 (現在の環境: "
                       u"バージョン %.1f) \n・最大テクスチャー サイズ : %dx%d 以上 (現在の環境: %dx%d) "
                     : u"The following \"Direct3D capabilities\" is required.\n- Vertex Shader: version 2.0 or "
                       u"higher (Current: version %.1f) \n- Pixel Shader: version 2.0 or higher (Current: version "
                       u"%.1f) \n- Max texture size: %dx%d or higher (Current: %dx%d) ";
        str_format_w(buf, 1024, fmt, 3.0, 3.0, min_texture, min_texture, max_tex, max_tex);
        copy_detail(detail, detail_cap, buf);
        return 2;
    }
    fallback_ = new CG2D;
    g2d_init(fallback_, width, height, 32);

    // The grey noise texture of the noise effect.
    if (create_texture(G3D_SLOT_NOISE, 256, 256, 0) == 0) {
        int32_t pitch = 0;
        uint8_t* bits = nullptr;
        if (lock_texture(G3D_SLOT_NOISE, &pitch, &bits, nullptr, 1) == 0) {
            for (int32_t y = 0; y < 256; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * pitch);
                for (int32_t x = 0; x < 256; ++x) {
                    const uint32_t g = uint32_t(rnd_next()) & 0xFF;
                    row[x] = 0xFF000000u | g << 16 | g << 8 | g;
                }
            }
            unlock_texture(G3D_SLOT_NOISE);
        }
    }
    if (setup_states(japanese, detail, detail_cap)) return 1;
    return 0;
}

int CG3D_IF_GL::setup_states(int32_t japanese, char16_t* detail, size_t detail_cap)
{
    // Each technique is built when a draw first needs it: building all of them costs tens of milliseconds
    // at start, and most games draw with a few. The copy, which every game draws with, is built now: a
    // driver that cannot build the shared stages stops the device here, before anything is drawn wrong.
    char log[512];
    const G3D_TECHNIQUE* copy = g3d_technique(G3D_TECH_COPY);
    if (platform::gl_program_create(gl_, copy->id, copy->body, copy->masked, log, sizeof log)) {
        char call[64];
        std::snprintf(call, sizeof call, "program %d", copy->id);
        detail_text(detail, detail_cap, japanese, call);
        std::fprintf(stderr, "drawing device: program %d: %s\n", copy->id, log);
        return 1;
    }
    dev_blend(0, 0);
    dev_mask(15);
    colour_mask_ = 15;
    current_blend_ = 0;
    current_target_ = G3D_TARGET_FREED;
    update_camera_viewport();
    return 0;
}

void CG3D_IF_GL::discard_texture(uint32_t tex)
{
    if (on_render_thread()) {
        flush_discarded();
        delete_texture(tex);
        return;
    }
    std::lock_guard<std::mutex> lock(discard_lock_);
    discarded_.push_back(tex);
}

void CG3D_IF_GL::flush_discarded()
{
    std::vector<uint32_t> list;
    {
        std::lock_guard<std::mutex> lock(discard_lock_);
        list.swap(discarded_);
    }
    for (uint32_t t : list) delete_texture(t);
}

void CG3D_IF_GL::delete_texture(uint32_t tex)
{
    if (tex == screen_copy_of_) settle_screen(false);
    if (tex == clear_tex_) clear_pending_ = false;  // the texture to clear goes with it
    dev_texture_delete(tex);
}

uint32_t CG3D_IF_GL::sync(CGL_TEXTURE* t, uint32_t* start, bool* started)
{
    if (started) *started = false;
    if (!t || !on_render_thread()) return 0;
    int32_t aw = 0, ah = 0;
    t->get_alloc_size(&aw, &ah);
    if (!t->gl_) {
        // A CPU copy is the whole picture and is uploaded whole: the new texture needs no clear first. A
        // render target without one starts in its colour; other pictures need the CPU copy.
        if (aw < 1 || ah < 1 || (!t->pixels() && !t->is_render_target())) return 0;
        const uint32_t colour = t->fill_pending_ ? t->fill_argb_ : 0;
        const bool clear_here = !t->pixels() && !start;
        t->gl_ = dev_texture_create(aw, ah, t->is_render_target(), clear_here ? &colour : nullptr);
        if (!t->gl_) return 0;
        t->fill_pending_ = false;
        if (t->pixels()) {
            t->set_cpu_dirty(true);
        } else if (start) {
            *start = colour, *started = true;
        }
    }
    if (t->cpu_dirty()) {
        dev_upload(t->gl_, aw, ah, t->pixels());
        t->set_cpu_dirty(false);
        t->set_gpu_newer(false);
    }
    t->drop_cpu_copy();
    return t->gl_;
}

int CG3D_IF_GL::read_back(CGL_TEXTURE* t)
{
    if (!t->gpu_newer()) return 0;
    if (!t->gl_ && t->fill_pending_ && t->pixels()) {
        // The picture is the fill not made yet: the colour alone, on whichever thread asks.
        int32_t aw = 0, ah = 0;
        t->get_alloc_size(&aw, &ah);
        std::fill_n(t->pixels(), size_t(aw) * size_t(ah), t->fill_argb_);
        t->set_gpu_newer(false);
        return 0;
    }
    if (!on_render_thread() || !t->gl_ || !t->pixels()) return 1;
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    if (clear_pending_ && t->gl_ == clear_tex_) settle_clear();
    int32_t aw = 0, ah = 0;
    t->get_alloc_size(&aw, &ah);
    if (dev_download(t->gl_, aw, ah, t->pixels())) return 1;
    t->set_gpu_newer(false);
    return 0;
}

CGL_TEXTURE* CG3D_IF_GL::slot_texture(int32_t id)
{
    TEXTURE_SLOT* s = find_slot(id);
    return s ? static_cast<CGL_TEXTURE*>(s->texture) : nullptr;
}

void CG3D_IF_GL::mark_drawn()
{
    if (!g3d_is_slot_id(current_target_)) return;
    if (CGL_TEXTURE* t = slot_texture(current_target_)) {
        t->set_gpu_newer(true);
        t->drop_cpu_copy();  // out of date now; read back when something reads it
    }
}

int CG3D_IF_GL::ensure_back_buffer()
{
    int cw = width_, ch = height_;
    if (window_) platform::window_get_client_size(static_cast<platform::WINDOW*>(window_), &cw, &ch);
    if (cw < 1 || ch < 1) cw = width_, ch = height_;
    if (back_buffer_ && cw == bb_w_ && ch == bb_h_) return 0;
    if (back_buffer_) dev_texture_delete(back_buffer_);
    screen_copy_of_ = 0, screen_in_frame_ = false;
    // Cleared to opaque black below, in all channels while the colour mask writes them all.
    const uint32_t transparent = 0;
    back_buffer_ = dev_texture_create(cw, ch, 1, colour_mask_ == 15 ? nullptr : &transparent);
    bb_w_ = back_buffer_ ? cw : 0, bb_h_ = back_buffer_ ? ch : 0;
    if (!back_buffer_) return 1;
    dev_set_target(back_buffer_, bb_w_, bb_h_);
    scissor_full_ = true;
    dev_clear(0xFF000000u);
    if (current_target_ == G3D_TARGET_SCREEN) current_target_ = G3D_TARGET_FREED;
    return 0;
}

int CG3D_IF_GL::switch_target(int32_t id)
{
    if (id == current_target_) {
        // Pixels written on the CPU into the bound target (by the compositor's fallback, through a lock)
        // reach the device before it draws there again.
        CGL_TEXTURE* t = g3d_is_slot_id(id) && on_render_thread() ? slot_texture(id) : nullptr;
        if (t && t->cpu_dirty()) {
            if (clear_pending_ && t->gl_ == clear_tex_) settle_clear();
            sync(t);
        }
        return 0;
    }
    if (!on_render_thread()) return 1;
    settle(false);
    flush_discarded();
    if (!g3d_is_slot_id(id)) {
        if (ensure_back_buffer() || dev_set_target(back_buffer_, bb_w_, bb_h_)) return 1;
        current_target_ = G3D_TARGET_SCREEN;
    } else {
        CGL_TEXTURE* t = slot_texture(id);
        if (!t || !t->is_render_target()) return 1;
        // A target made now takes its first colour as a clear put off, which a copy over all of it (a
        // picture's background, a copy of another) makes needless. The clear is made with every channel
        // written, so it is put off only while the colour mask writes them all.
        uint32_t start = 0;
        bool started = false;
        const uint32_t tex = sync(t, colour_mask_ == 15 ? &start : nullptr, &started);
        int32_t w = 0, h = 0;
        t->get_image_size(&w, &h);
        // A render target made by the device always has its framebuffer: a new one is bound here.
        if (!tex || dev_set_target(tex, w, h)) return 1;
        current_target_ = id;
        if (started) clear_pending_ = true, clear_tex_ = tex, clear_argb_ = start;
    }
    scissor_full_ = true;
    update_camera_size();
    return 0;
}

void CG3D_IF_GL::fill_texture(int32_t id, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    CGL_TEXTURE* t = slot_texture(id);
    if (!t) return;
    if (!t->is_render_target() || !on_render_thread()) {
        CG3D_IF::fill_texture(id, r, g, b, a);
        return;
    }
    const uint32_t argb = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    if (!t->gl_ && !t->pixels() && !t->locked() && colour_mask_ == 15) {
        // A render target with no picture anywhere yet keeps only the colour: its device copy is made in
        // that colour when a draw first needs it, and many such layers are filled and never drawn.
        t->fill_pending_ = true, t->fill_argb_ = argb;
        return;
    }
    // A render target is cleared on the device (when the next draw needs it); its CPU copy is refreshed
    // when it is next read.
    if (switch_target(id)) return;
    // Pixels written on the CPU before the fill reach the device first, so that they do not come back over it.
    sync(t);
    if (!scissor_full_) {
        int32_t w = 0, h = 0;
        t->get_image_size(&w, &h);
        dev_scissor(0, 0, w, h);
        scissor_full_ = true;
    }
    clear_pending_ = true, clear_tex_ = t->gl_, clear_argb_ = argb;
    t->set_gpu_newer(true);
    t->drop_cpu_copy();
}

// ---- node executors ----

PRIMITIVE_NODE* CG3D_IF_GL::exec_set_target(PRIMITIVE_NODE* n)
{
    // A switch that fails leaves the previous target bound: the quads after it must not land there.
    target_ok_ = switch_target(static_cast<PRIM_TARGET_NODE*>(n)->target) == 0;
    return n;
}

PRIMITIVE_NODE* CG3D_IF_GL::exec_blend(PRIMITIVE_NODE* n)
{
    const int32_t value = static_cast<PRIM_BLEND_NODE*>(n)->blend;
    const int32_t kind = value & 0xFF, alpha = (value >> 8) & 3;
    if (kind > 5 || (value & ~0x3FF) || !on_render_thread()) return n;
    dev_blend(kind, alpha);
    current_blend_ = value;
    return n;
}

PRIMITIVE_NODE* CG3D_IF_GL::exec_colour_mask(PRIMITIVE_NODE* n)
{
    if (!on_render_thread()) return n;
    settle(false);
    colour_mask_ = static_cast<PRIM_COLOUR_MASK_NODE*>(n)->mask & 0xF;
    dev_mask(colour_mask_);
    return n;
}

PRIMITIVE_NODE* CG3D_IF_GL::exec_scissor(PRIMITIVE_NODE* n)
{
    if (!on_render_thread()) return n;
    auto* s = static_cast<PRIM_SCISSOR_NODE*>(n);
    int64_t x0 = s->x, y0 = s->y, x1 = int64_t(s->x) + s->width, y1 = int64_t(s->y) + s->height;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    int32_t tw = bb_w_, th = bb_h_;
    if (g3d_is_slot_id(current_target_)) get_image_size(current_target_, &tw, &th);
    auto clamp = [](int64_t v, int64_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    x0 = clamp(x0, tw), x1 = clamp(x1, tw), y0 = clamp(y0, th), y1 = clamp(y1, th);
    const bool full = x0 == 0 && y0 == 0 && x1 == tw && y1 == th;
    // The work put off is made with the whole scissor: a scissor of the whole target leaves it put off.
    if (!full) settle(false);
    dev_scissor(int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0));
    scissor_full_ = full;
    return n;
}

PRIMITIVE_NODE* CG3D_IF_GL::exec_clear(PRIMITIVE_NODE* n)
{
    auto* c = static_cast<PRIM_CLEAR_NODE*>(n);
    if (!on_render_thread() || !target_ok_ || !(c->flags & 0xF)) return n;
    settle(true);
    dev_clear(uint32_t(c->a & 255) << 24 | uint32_t(c->r & 255) << 16 | uint32_t(c->g & 255) << 8 | uint32_t(c->b & 255));
    mark_drawn();
    return n;
}

PRIMITIVE_NODE* CG3D_IF_GL::exec_line(PRIMITIVE_NODE* n)
{
    auto* l = static_cast<PRIM_LINE_NODE*>(n);
    if (!(target_ok_ = switch_target(l->target) == 0)) return n;
    settle(true);
    dev_blend(0, 0);
    current_blend_ = 0;
    // Pixel centres lie at half coordinates.
    platform::GL_VERTEX v[2] = {{float(l->x1) + 0.5f, float(l->y1) + 0.5f, 0, l->colour1, 0, 0, 0, 0},
                                {float(l->x0) + 0.5f, float(l->y0) + 0.5f, 0, l->colour0, 0, 0, 0, 0}};
    platform::GL_DRAW d = {};
    d.program = G3D_TECH_FILL;
    d.mvp = &get_view_projection()->m[0][0];
    d.vertices = v, d.count = 2, d.mode = platform::GL_PRIM_LINES;
    dev_draw(&d);
    mark_drawn();
    return n;
}

PRIMITIVE_NODE* CG3D_IF_GL::exec_fill_rect(PRIMITIVE_NODE* n)
{
    auto* f = static_cast<PRIM_FILL_NODE*>(n);
    if (!(target_ok_ = switch_target(f->target) == 0)) return n;
    settle(true);
    const float x0 = float(f->x), y0 = float(f->y), x1 = float(f->x) + float(f->width), y1 = float(f->y) + float(f->height);
    const uint32_t c = f->colour;
    platform::GL_VERTEX v[6] = {{x0, y1, 0, c, 0, 0, 0, 0}, {x0, y0, 0, c, 0, 0, 0, 0}, {x1, y1, 0, c, 0, 0, 0, 0},
                                {x1, y1, 0, c, 0, 0, 0, 0}, {x0, y0, 0, c, 0, 0, 0, 0}, {x1, y0, 0, c, 0, 0, 0, 0}};
    platform::GL_DRAW d = {};
    d.program = G3D_TECH_FILL;
    d.mvp = &get_view_projection()->m[0][0];
    d.vertices = v, d.count = 6, d.mode = platform::GL_PRIM_TRIANGLES;
    dev_draw(&d);
    mark_drawn();
    return n;
}

void CG3D_IF_GL::quad_vertices(const PRIM_SPRITE_NODE* s, int32_t tw, int32_t th, int32_t t2w, int32_t t2h,
                               platform::GL_VERTEX* out)
{
    float left = float(s->sx) + s->uv_shift[0], top = float(s->sy) + s->uv_shift[1];
    float right = left + float(s->w), bottom = top + float(s->h);
    if (s->transform) left += 0.5f, top += 0.5f, right -= 0.5f, bottom -= 0.5f;
    left /= float(tw), right /= float(tw), top /= float(th), bottom /= float(th);
    if (s->flip == 0 || s->flip == 2) std::swap(left, right);
    if (s->flip == 1 || s->flip == 2) std::swap(top, bottom);
    // The second coordinates: the second texture's rectangle, or without one the quad's own pixels.
    float l2 = 0, t2 = 0, r2 = float(s->w), b2 = float(s->h);
    if (t2w > 0 && t2h > 0) {
        l2 = float(s->tex2_x) / float(t2w), r2 = (float(s->tex2_x) + float(s->tex2_w)) / float(t2w);
        t2 = float(s->tex2_y) / float(t2h), b2 = (float(s->tex2_y) + float(s->tex2_h)) / float(t2h);
    }
    // T(-pivot) S Rz Rx Ry T(pivot) T(destination); pixel centres lie at half coordinates, so no half-pixel
    // shift is needed to put texel centres on pixel centres.
    const G3D_MATRIX m = g3d_quad_matrix(s->pivot, s->scale, s->rotation, float(s->dx) + s->dest_shift[0],
                                         float(s->dy) + s->dest_shift[1]);
    const float w = float(s->w), h = float(s->h);
    const G3D_VECTOR3 p[4] = {g3d_transform_point(&m, {0, 0, 0}), g3d_transform_point(&m, {w, 0, 0}),
                              g3d_transform_point(&m, {0, h, 0}), g3d_transform_point(&m, {w, h, 0})};
    const uint32_t c = colour_dword(s->colour);
    auto vert = [&](int i, float u, float v, float u2, float v2) {
        return platform::GL_VERTEX{p[i].x, p[i].y, p[i].z, c, u, v, u2, v2};
    };
    out[0] = vert(2, left, bottom, l2, b2);
    out[1] = vert(0, left, top, l2, t2);
    out[2] = vert(3, right, bottom, r2, b2);
    out[3] = vert(3, right, bottom, r2, b2);
    out[4] = vert(0, left, top, l2, t2);
    out[5] = vert(1, right, top, r2, t2);
}

bool CG3D_IF_GL::copy_unshaded(const PRIM_SPRITE_NODE* s, CGL_TEXTURE* src, int32_t tw, int32_t th)
{
    // An unblended, unfiltered copy with every channel written, from inside a render target.
    if (s->technique != G3D_TECH_COPY || current_blend_ != 0 || colour_mask_ != 15 || s->transform ||
        s->flip <= 2 || s->uv_shift[0] != 0 || s->uv_shift[1] != 0 || !src->is_render_target())
        return false;
    if (s->w <= 0 || s->h <= 0 || s->sx < 0 || s->sy < 0 || int64_t(s->sx) + s->w > tw || int64_t(s->sy) + s->h > th)
        return false;
    // Its corners must land on whole pixels of the target, unturned and unscaled: then every pixel centre
    // samples the middle of one texel and the shaded copy is this copy exactly.
    platform::GL_VERTEX v[6];
    quad_vertices(s, tw, th, 0, 0, v);
    int32_t vw = bb_w_, vh = bb_h_;
    if (g3d_is_slot_id(current_target_)) get_image_size(current_target_, &vw, &vh);
    const G3D_MATRIX* m = get_view_projection();
    const int corner[4] = {1, 5, 0, 2};  // top-left, top-right, bottom-left, bottom-right
    int32_t at[4][2];
    float w0 = 0;
    for (int i = 0; i < 4; ++i) {
        const platform::GL_VERTEX& c = v[corner[i]];
        float w = 0;
        const G3D_VECTOR3 p = g3d_transform_point(m, {c.x, c.y, c.z}, &w);
        if (i == 0) w0 = w;
        if (w == 0 || std::fabs(w - w0) > 1e-6f * std::fabs(w0)) return false;
        const float x = (p.x + 1.0f) * 0.5f * float(vw), y = (1.0f - p.y) * 0.5f * float(vh);
        const float rx = std::round(x), ry = std::round(y);
        if (std::fabs(x - rx) > 1.0f / 64 || std::fabs(y - ry) > 1.0f / 64) return false;
        at[i][0] = int32_t(rx), at[i][1] = int32_t(ry);
    }
    const int32_t x0 = at[0][0], y0 = at[0][1], x1 = x0 + s->w, y1 = y0 + s->h;
    if (at[1][0] != x1 || at[1][1] != y0 || at[2][0] != x0 || at[2][1] != y1 || at[3][0] != x1 || at[3][1] != y1)
        return false;
    const bool covers = x0 <= 0 && y0 <= 0 && x1 >= vw && y1 >= vh && scissor_full_;
    if (covers && current_target_ == G3D_TARGET_SCREEN) {
        if (x0 == 0 && y0 == 0 && s->sx == 0 && s->sy == 0 && x1 == vw && y1 == vh) {
            // The whole screen becomes this picture: presenting reads the frame from it, and the copy into
            // the back buffer is made only when something else needs the back buffer first.
            screen_copy_of_ = src->gl_, screen_in_frame_ = false;
            return true;
        }
        screen_copy_of_ = 0, screen_in_frame_ = false;  // all of the screen's picture is replaced
    }
    if (!covers) settle(true);
    if (dev_copy(src->gl_, s->sx, s->sy, s->w, s->h, x0, y0)) return false;
    clear_pending_ = false;  // nothing was left of a clear put off
    return true;
}

// ---- work put off ----
// Two things are made only when something needs them, because the next step usually undoes them unseen:
// the clear of a render target that the next draw covers whole with a copy (a picture cleared, then its
// background drawn), and the copy of the finished frame onto the screen, which presenting reads from the
// frame's own picture instead. Every other use of the device settles them first. A clear is put off only
// while its target stays bound with the whole scissor; a screen copy only while the screen stays bound.

void CG3D_IF_GL::settle(bool for_screen_draw)
{
    settle_clear();
    settle_screen(for_screen_draw);
}

void CG3D_IF_GL::settle_clear()
{
    if (!clear_pending_) return;
    clear_pending_ = false;
    dev_clear(clear_argb_);
}

void CG3D_IF_GL::settle_screen(bool for_screen_draw)
{
    if (screen_copy_of_) {
        // Nothing has switched the target since the copy was put off: the back buffer is still bound.
        const uint32_t from = screen_copy_of_;
        screen_copy_of_ = 0;
        dev_copy(from, 0, 0, bb_w_, bb_h_, 0, 0);
    }
    if (for_screen_draw && screen_in_frame_ && current_target_ == G3D_TARGET_SCREEN) {
        screen_in_frame_ = false;
        dev_upload(back_buffer_, bb_w_, bb_h_, frame_.data());
    }
}

PRIMITIVE_NODE* CG3D_IF_GL::exec_sprites(PRIMITIVE_NODE* n)
{
    auto* first = static_cast<PRIM_SPRITE_NODE*>(n);
    if (!on_render_thread() || !target_ok_) return n;
    CGL_TEXTURE* src = slot_texture(first->source);
    if (!src) return n;
    // The texture drawn into cannot be sampled at the same time.
    if (first->source == current_target_) return n;
    // A picture the screen is a put-off copy of is copied before new pixels reach it.
    if (screen_copy_of_ && src->gl_ == screen_copy_of_ && src->cpu_dirty()) settle_screen(false);
    const uint32_t tex0 = sync(src);
    if (!tex0) return n;
    int32_t tw = 0, th = 0, t2w = 0, t2h = 0;
    src->get_alloc_size(&tw, &th);
    if (copy_unshaded(first, src, tw, th)) {
        mark_drawn();
        return n;
    }
    settle(true);
    uint32_t tex1 = 0;
    CGL_TEXTURE* second = nullptr;
    if (first->tex2 != 0 && first->tex2 != current_target_)
        second = first->tex2 == first->source ? src : slot_texture(first->tex2);
    if (second && (tex1 = sync(second)) != 0) second->get_alloc_size(&t2w, &t2h);

    PRIMITIVE_NODE* last = n;
    PRIM_SPRITE_NODE* last_sprite = first;
    int32_t quads = 0;
    for (PRIMITIVE_NODE* cur = n; cur;) {
        auto* s = static_cast<PRIM_SPRITE_NODE*>(cur);
        quad_vertices(s, tw, th, tex1 ? t2w : 0, tex1 ? t2h : 0, &batch_[size_t(quads) * 6]);
        ++quads;
        last = cur, last_sprite = s;
        if (quads == kBatchQuads) break;
        // Join the next quad of the same state, passing over target and blend nodes that change nothing.
        PRIMITIVE_NODE* next = cur->next;
        while (next && ((next->kind == PRIM_TARGET && static_cast<PRIM_TARGET_NODE*>(next)->target == current_target_) ||
                        (next->kind == PRIM_BLEND && static_cast<PRIM_BLEND_NODE*>(next)->blend == current_blend_)))
            next = next->next;
        if (!next || next->kind != PRIM_SPRITE) break;
        auto* t = static_cast<PRIM_SPRITE_NODE*>(next);
        if (t->source != first->source || t->technique != first->technique || t->transform != first->transform ||
            t->tex2 != first->tex2 || std::memcmp(t->params, first->params, sizeof t->params) != 0 ||
            std::memcmp(t->params2, first->params2, sizeof t->params2) != 0)
            break;
        cur = next;
    }
    const G3D_TECHNIQUE* tech = g3d_technique(last_sprite->technique);
    platform::GL_DRAW d = {};
    d.program = tech ? tech->id : G3D_TECH_COPY;
    d.mvp = &get_view_projection()->m[0][0];
    d.tex0 = tex0, d.tex1 = tex1;
    d.linear0 = tech && tech->filter ? (tech->filter == 1) : last_sprite->transform != 0;
    d.repeat1 = tech ? tech->repeat_tex2 : 0;
    d.params = last_sprite->params;
    d.params2 = last_sprite->params2;
    d.vertices = batch_.data(), d.count = quads * 6, d.mode = platform::GL_PRIM_TRIANGLES;
    dev_draw(&d);
    mark_drawn();
    return last;
}

// ---- device calls and the frame's log ----

int CG3D_IF_GL::dev_set_target(uint32_t tex, int32_t w, int32_t h)
{
    if (!platform::gl_is_render_target(gl_, tex)) return 1;
    frame_log_target(&log_, tex, w, h);
    logged();
    return 0;
}

void CG3D_IF_GL::dev_scissor(int32_t x, int32_t y, int32_t w, int32_t h)
{
    frame_log_scissor(&log_, x, y, w, h);
    logged();
}

int CG3D_IF_GL::dev_copy(uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy)
{
    // What the device refuses: no target bound, or a source that is no render target or is the target.
    if (!log_.target || src == log_.target || !platform::gl_is_render_target(gl_, src)) return 1;
    frame_log_copy(&log_, src, sx, sy, w, h, dx, dy);
    logged();
    return 0;
}

void CG3D_IF_GL::dev_blend(int32_t kind, int32_t alpha_mode)
{
    frame_log_blend(&log_, kind, alpha_mode);
    logged();
}

void CG3D_IF_GL::dev_mask(int32_t mask)
{
    frame_log_mask(&log_, mask);
    logged();
}

void CG3D_IF_GL::dev_clear(uint32_t argb)
{
    frame_log_clear(&log_, argb);
    logged();
}

void CG3D_IF_GL::dev_draw(const platform::GL_DRAW* d)
{
    if (!platform::gl_program_exists(gl_, d->program)) {
        // Built on its first use. One the driver cannot build draws nothing; that is said once.
        const G3D_TECHNIQUE* t = g3d_technique(d->program);
        if (!t || program_failed_[size_t(t->id - G3D_TECH_FIRST)]) return;
        char log[512];
        if (platform::gl_program_create(gl_, t->id, t->body, t->masked, log, sizeof log)) {
            program_failed_[size_t(t->id - G3D_TECH_FIRST)] = true;
            std::fprintf(stderr, "drawing device: program %d: %s\n", t->id, log);
            return;
        }
    }
    frame_log_draw(&log_, d);
    logged();
}

uint32_t CG3D_IF_GL::dev_texture_create(int32_t w, int32_t h, int32_t render_target, const uint32_t* clear)
{
    // A new texture is no picture the commands not made yet use: they need not be made first.
    const uint32_t tex = platform::gl_texture_create(gl_, w, h, render_target, clear);
    if (tex) written_now_.push_back(tex);
    return tex;
}

void CG3D_IF_GL::dev_texture_delete(uint32_t tex)
{
    device_write();
    if (tex == log_.target) log_.target = 0;  // the device unbinds it
    if (tex == frame_from_) frame_from_ = 0;
    platform::gl_texture_delete(gl_, tex);
}

int CG3D_IF_GL::dev_upload(uint32_t tex, int32_t w, int32_t h, const uint32_t* pixels)
{
    if (frame_log_uses(&log_, tex)) {
        device_write();
    } else {
        // No command waiting to be made uses the texture: it takes its pixels now, ahead of them, and the
        // frame's damage counts it as changed whole.
        written_now_.push_back(tex);
        if (tex == frame_from_) frame_valid_ = false;
    }
    return platform::gl_texture_upload(gl_, tex, w, h, pixels, w);
}

int CG3D_IF_GL::dev_download(uint32_t tex, int32_t w, int32_t h, uint32_t* pixels)
{
    make_logged();
    return platform::gl_texture_download(gl_, tex, w, h, pixels, w);
}

void CG3D_IF_GL::logged()
{
    if (log_.words.size() - log_.done > G3D_LOG_MAX_WORDS) make_logged();
}

void CG3D_IF_GL::make_logged()
{
    if (log_.done == log_.words.size()) return;
    frame_log_replay(&log_, gl_);
    frame_valid_ = false;
}

void CG3D_IF_GL::device_write()
{
    make_logged();
    ++writes_;
    frame_valid_ = false;
}

void CG3D_IF_GL::finish_frame()
{
    // A redrawn part of the read-back frame that no present has read since leaves the frame out of date.
    if (!frame_stale_.empty()) frame_valid_ = false;
    frame_stale_.clear();
    const bool frame_was_valid = frame_valid_;
    // Nothing outside the log has changed a picture since the last frame began, and this frame's log is
    // the last frame's: the pictures already are what making it would give. A log that differs from the
    // last in a run of commands is made only where its pictures can change.
    // Pictures given pixels ahead of the commands since the last frame began are damaged whole.
    std::vector<uint32_t> changed = written_last_;
    changed.insert(changed.end(), written_now_.begin(), written_now_.end());
    written_last_.swap(written_now_);
    written_now_.clear();
    if (writes_ == writes_at_last_frame_ && changed.empty() && frame_log_repeats_last(&log_)) {
        log_.done = log_.words.size();
        ++frames_skipped_;
    } else if (writes_ == writes_at_last_frame_ && frame_log_damage(&log_, changed, &damage_)) {
        frame_log_replay_within(&log_, gl_, damage_);
        ++frames_partial_;
        // The read-back frame is stale only where its picture was redrawn.
        if (frame_was_valid) frame_damage_of(damage_, frame_from_, &frame_stale_);
        frame_valid_ = frame_was_valid;
    } else {
        make_logged();
    }
    frame_log_end_frame(&log_);
    platform::gl_texture_spares_age(gl_);
    writes_at_last_frame_ = writes_at_frame_;
    writes_at_frame_ = writes_;
}

// ---- frame ----

int CG3D_IF_GL::present()
{
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    if (!on_render_thread()) return 1;
    if (!back_buffer_) return 0;
    auto* window = static_cast<platform::WINDOW*>(window_);
    void* surface = window ? platform::window_gl_surface(window) : nullptr;
    if (surface) {
        // The back buffer keeps the picture, as the screen's next draws and captures expect.
        if (screen_in_frame_) settle_screen(true);
        settle_screen(false);
    }
    finish_frame();
    if (surface) {
        // A window that shows the device's own frame: the back buffer is drawn there and swapped, with no
        // read-back.
        if (platform::gl_present(gl_, surface, back_buffer_, bb_w_, bb_h_) == 0) {
            platform::window_count_present(window);
            return 0;
        }
    }
    if (screen_copy_of_ || !screen_in_frame_) {
        // The frame comes straight from the picture copied onto the screen when that copy was put off; a
        // frame that was not drawn again still has its pixels from the last read-back.
        const uint32_t from = screen_copy_of_ ? screen_copy_of_ : back_buffer_;
        const size_t n = size_t(bb_w_) * bb_h_;
        if (!frame_valid_ || frame_from_ != from || frame_.size() != n) {
            frame_.resize(n);
            shown_whole_ = true;
            if (dev_download(from, bb_w_, bb_h_, frame_.data())) return 1;
            frame_from_ = from, frame_valid_ = true;
        } else {
            // The redrawn parts inside the frame's rectangle of the picture.
            for (G3D_DAMAGE r : frame_stale_) {
                r.x1 = std::min(r.x1, bb_w_), r.y1 = std::min(r.y1, bb_h_);
                if (r.x1 <= r.x0 || r.y1 <= r.y0) continue;
                if (window_) shown_stale_.push_back(r);  // for show_frame
                if (platform::gl_texture_download_rect(gl_, from, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0,
                                                       frame_.data() + size_t(r.y0) * bb_w_ + r.x0, bb_w_)) {
                    frame_valid_ = false;
                    return 1;
                }
            }
        }
        frame_stale_.clear();
        screen_in_frame_ = screen_copy_of_ != 0;
        screen_copy_of_ = 0;
    }
    if (window_) show_frame(static_cast<platform::WINDOW*>(window_));
    return 0;
}

void CG3D_IF_GL::show_frame(platform::WINDOW* window)
{
    // A window surface that still holds the frame last presented takes only the parts redrawn since; any
    // other present in between (or another surface) takes the whole frame.
    int sw = 0, sh = 0, pitch = 0;
    uint32_t* s = platform::present_pixels(window, &sw, &sh, &pitch);
    const bool fits = s && sw == bb_w_ && sh == bb_h_;
    if (fits && !shown_whole_ && s == shown_surface_ && platform::present_count(window) == shown_count_) {
        for (const G3D_DAMAGE& r : shown_stale_)
            for (int32_t y = r.y0; y < r.y1; ++y)
                std::memcpy(s + size_t(y) * size_t(pitch) + r.x0, frame_.data() + size_t(y) * bb_w_ + r.x0,
                            size_t(r.x1 - r.x0) * 4);
        platform::present_pixels_show(window);
    } else {
        platform::present_bgra(window, frame_.data(), bb_w_, bb_h_, bb_w_);
        s = platform::present_pixels(window, &sw, &sh, &pitch);
    }
    shown_surface_ = s && sw == bb_w_ && sh == bb_h_ ? s : nullptr;
    shown_count_ = platform::present_count(window);
    shown_stale_.clear();
    shown_whole_ = false;
}

void CG3D_IF_GL::end_frame_unshown()
{
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    // Frames that are never presented would otherwise pile up in the log and in the driver's own list of
    // draws; an end with nothing drawn since the last is no frame.
    if (!on_render_thread() || log_.words.empty()) return;
    finish_frame();
    platform::gl_flush(gl_);
}

int CG3D_IF_GL::read_screen(std::vector<uint32_t>* out, int32_t* w, int32_t* h)
{
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    if (!on_render_thread() || !back_buffer_) return 1;
    if (screen_in_frame_ && !screen_copy_of_) {
        *out = frame_;
    } else {
        settle(false);
        out->resize(size_t(bb_w_) * bb_h_);
        if (dev_download(back_buffer_, bb_w_, bb_h_, out->data())) return 1;
    }
    *w = bb_w_, *h = bb_h_;
    return 0;
}

int CG3D_IF_GL::capture_to_g2d(CG2D* g, int32_t id)
{
    G2D_IMAGE_RECORD* img = g ? g2d_find_image(g, id) : nullptr;
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!img || read_screen(&px, &w, &h)) return 1;
    // Only what both pictures hold is copied.
    const int32_t cw = img->width < w ? img->width : w, ch = img->height < h ? img->height : h;
    for (int32_t y = 0; y < ch; ++y) std::memcpy(img->pixels + size_t(y) * img->width, &px[size_t(y) * w], size_t(cw) * 4);
    return 0;
}

int CG3D_IF_GL::capture_to_texture(int32_t id)
{
    CGL_TEXTURE* t = slot_texture(id);
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!t || read_screen(&px, &w, &h)) return 1;
    return t->write_pixels(px.data(), w, h);
}

CG3D_IF* g3d_create_device(void* window)
{
    return new CG3D_IF_GL(window);
}
