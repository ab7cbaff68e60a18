/*
 * Carries out picture loading, drawing and screen output on one of two back ends: a drawing device
 * or the software compositor. The back ends live in g_gx, and soft() and dev() look up the
 * configured kind on each call and return null for a back end that is not in use. gx_init must
 * come first; before it, requests fail or do nothing. A frame starts with gx_begin_frame, is drawn
 * into GX_SLOT_SCREEN and goes out through gx_present; on the compositor a later gx_paint puts it
 * in the window. Rotation, scale and tint belong to a slot, so they have to be set before the draw
 * that uses them.
 */
#include "Classes/component/c_gx.h"

#include "Classes/component/application.h"
#include "Classes/component/c_gx_effect.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_gx_soft.h"
#include "Classes/component/c_image_cache.h"
#include "Classes/component/config.h"
#include "engine/base/archive.h"
#include "engine/base/display.h"
#include "engine/base/mode_manager.h"
#include "engine/base/platform_helpers.h"
#include "engine/base/work_buffer.h"
#include "engine/graphics/g3d.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The device path of gx_init fills g3d and side, the software path fills view and g2d. These four
// are owned here and released by gx_shutdown; modes is borrowed and is not deleted.
struct GxState {
    CG2D* g2d;        // the frame compositor
    CGDI_VIEW* view;  // the window's back buffer
    CG3D_IF* g3d;     // the drawing device (renderer kind 1)
    CG2D* side;       // the device's side compositor: pictures loaded for the compositor only
    const CMODE_MANAGER* modes;
};
GxState g_gx = {};

constexpr int kGameMode = 2;  // the game screen clears the frame itself

// Read anew on each call, so when gx_init changes the configured kind, soft() and dev() follow at
// once.
int kind()
{
    return cfg_get_renderer_kind();
}

// The compositor of the running renderer, or null when no renderer of the configured kind exists.
CG2D* soft()
{
    return kind() == GX_RENDERER_SOFTWARE ? g_gx.g2d : nullptr;
}

// The drawing device when the configured kind routes to it (kinds 1-3), else null.
CG3D_IF* dev()
{
    // One unsigned comparison covers both ends of the range: kinds 1, 2 and 3 become 0, 1 and 2
    // and pass, while kind 0 wraps to 4294967295 and fails.
    return uint32_t(kind() - 1) <= 2u ? g_gx.g3d : nullptr;
}

// Loads decoded bytes into the texture and/or the compositor image of an archive load. On the software
// renderer both are the same compositor image, so it is decoded once.
int load_block(int32_t slot, const uint8_t* data, uint32_t size, int32_t mode)
{
    // The result is that of the texture load alone, so a load for the compositor only returns 0.
    int result = 0;
    if (mode != GX_LOAD_G2D) result = gx_load_image(slot, nullptr, data, 0, size, 0, 0);
    const bool same = kind() == GX_RENDERER_SOFTWARE && mode == GX_LOAD_TEXTURE_AND_G2D;
    // On the device gx_g2d() is the side compositor, so a load for both decodes the data twice,
    // into two separate pictures under the same slot number.
    if (mode != GX_LOAD_TEXTURE && !same && gx_g2d())
        g2d_load_image(gx_g2d(), slot, nullptr, data, 0, size, 0, nullptr);
    return result;
}

// Starts the drawing device: 0, 1 when start-up must end (the message is set), 3 when no device context
// can be made and the software renderer should run instead.
int init_device(void* window, uint32_t window_style, int32_t width, int32_t height)
{
    // The longest name is "Direct3D", eight characters and a terminator, so sixteen are enough.
    char16_t name[16];
    gx_renderer_name(name);
    // Only kind 1 has a device; kinds 2 and 3 end start-up with the renderer message.
    CG3D_IF* d = g3d_create(kind(), window);
    if (!d) {
        app_set_exit_message(9, name, u"");
        return 1;
    }
    char16_t detail[1024] = {};
    const int r = d->init_device(window_style, width, height, 1, cfg_get_min_texture_size(),
                                 cfg_get_shader_requirement(), ui_language_is_japanese(), detail, 1024);
    // Tested before the general failure below: an error without a device leads to the software
    // renderer, while an error with a device present ends start-up with a message.
    if (r != 0 && !d->has_device()) {
        std::fprintf(stderr, "drawing device unavailable, using the software renderer\n");
        // Released directly, because g_gx does not hold the device yet and gx_shutdown would not
        // find it.
        g3d_destroy(d);
        return 3;
    }
    if (r != 0) {
        app_set_exit_message(r == 2 ? 10 : 9, name, detail);
        g3d_destroy(d);
        return 1;
    }
    // From here gx_shutdown can reach the device, so the failure below calls it instead of
    // g3d_destroy.
    g_gx.g3d = d;
    g_gx.side = new (std::nothrow) CG2D;
    // The game draws into this texture and not onto the window; present_device later brings it to
    // the window in the right shape.
    if (!g_gx.side || d->create_texture(GX_SLOT_SCREEN, width, height, 1)) {
        gx_shutdown();
        app_set_exit_message(9, name, u"");
        return 1;
    }
    g2d_init(g_gx.side, width, height, 32);
    // A starting pose only: gx_begin_frame moves the same camera through gx_camera_setup.
    if (CG3D_CAMERA* cam = d->get_camera(0)) {
        cam->set_position_now(0, 10.0f, -5.0f);
        cam->set_rotation_now(0, 0, 0);
        cam->refresh();
    }
    imgcache_setup_from_config(platform::memory_available_mb());
    return 0;
}

// The texture slots of the drawing device as the text layer writes them.
int dev_font_lock(void* user, int slot, uint32_t** pixels, int32_t* pitch, int32_t* rows)
{
    // The user pointer is the device that gx_use_for_text stored in the access record.
    CG3D_IF* d = static_cast<CG3D_IF*>(user);
    int32_t w = 0, h = 0, bytes = 0;
    uint8_t* bits = nullptr;
    // The size is asked before the lock, so a failed query leaves nothing locked. The pitch
    // arrives in bytes and is handed on in pixels of four bytes: 4096 bytes become 1024.
    if (d->get_image_size(slot, &w, &h) || d->lock_texture(slot, &bytes, &bits, nullptr, 1)) return 1;
    *pixels = reinterpret_cast<uint32_t*>(bits);
    *pitch = bytes / 4;
    *rows = h;
    return 0;
}

void dev_font_unlock(void* user, int slot)
{
    static_cast<CG3D_IF*>(user)->unlock_texture(slot);
}

void dev_font_fill(void* user, int slot, uint32_t argb)
{
    // Splits the packed colour into the device's order of red, green, blue, alpha: 0x80FF4020
    // gives 255, 64, 32 and alpha 128.
    static_cast<CG3D_IF*>(user)->fill_texture(slot, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb),
                                              uint8_t(argb >> 24));
}

}  // namespace

// ---- start-up and shut-down ----

void gx_reset_pointers()
{
    // Forgets the pointers without freeing anything, so an existing renderer has to go through
    // gx_shutdown first.
    g_gx = GxState{};
}

// Returns 0 when a renderer is ready and 1 when start-up failed. The 3 of init_device does not
// reach the caller; it is turned into the software path here.
int gx_init(void* window, uint32_t window_style, int32_t width, int32_t height, int32_t bits, float dpi_x,
            float dpi_y, void* particle_states, int32_t emitter_count)
{
    if (gx_particles_create(static_cast<PARTICLE_STATE*>(particle_states), emitter_count)) return 1;
    if (kind() != GX_RENDERER_SOFTWARE) {
        const int r = init_device(window, window_style, width, height);
        if (r != 3) return r;
        // No device context on this machine: the software renderer runs instead, for the whole run.
        cfg_data()->system.renderer_kind = GX_RENDERER_SOFTWARE;
    }
    g_gx.view = new (std::nothrow) CGDI_VIEW;
    g_gx.g2d = new (std::nothrow) CG2D;
    if (!g_gx.view || !g_gx.g2d) {
        gx_shutdown();
        return 1;
    }
    gdiview_construct(g_gx.view, static_cast<platform::WINDOW*>(window));
    // The back buffer has the scaled window size while the compositor keeps the game's size: a
    // width of 1280 at a factor of 1.5 gives a view of 1920. gx_present stretches between the two.
    const int view_w = int(float(width) * dpi_x), view_h = int(float(height) * dpi_y);
    if (gdiview_create(g_gx.view, view_w, view_h, bits, 0, 0)) {
        gx_shutdown();
        return 1;
    }
    g2d_init(g_gx.g2d, width, height, bits);
    if (g2d_create_image(g_gx.g2d, GX_SLOT_SCREEN, width, height, 1)) {
        gx_shutdown();
        return 1;
    }
    // Needed only when the sizes differ. The result is not checked because gx_present makes the
    // copy again when it is missing or has the wrong size.
    if (view_w != width || view_h != height) g2d_create_image(g_gx.g2d, GX_SLOT_WINDOW_COPY, view_w, view_h, 1);
    gxsoft_reset(width, height);
    imgcache_setup_from_config(platform::memory_available_mb());
    return 0;
}

// Also cleans up after a gx_init that stopped half way: pointers that were not set are passed
// over, and those released are set to null, so a second call does not free them again.
void gx_shutdown()
{
    // The cache is emptied while the renderers still exist.
    imgcache_clear(gx_image_cache());
    g3d_destroy(g_gx.g3d);
    g_gx.g3d = nullptr;
    if (g_gx.side) {
        // The images are freed before the compositor that keeps track of them is deleted.
        g2d_free_all(g_gx.side);
        delete g_gx.side;
        g_gx.side = nullptr;
    }
    if (g_gx.view) {
        gdiview_release(g_gx.view);
        delete g_gx.view;
        g_gx.view = nullptr;
    }
    if (g_gx.g2d) {
        g2d_free_all(g_gx.g2d);
        delete g_gx.g2d;
        g_gx.g2d = nullptr;
        gxsoft_reset(0, 0);
    }
    gx_particles_free();
}

// The caller's buffer needs room for nine characters, terminator included. Kind 2 has no name of
// its own and gives "unknown".
void gx_renderer_name(char16_t* out)
{
    const int k = kind();
    const char16_t* name = k == 0 ? u"G2D" : (k == 1 || k == 3) ? u"Direct3D" : u"unknown";
    size_t i = 0;
    for (; name[i]; ++i) out[i] = name[i];
    out[i] = 0;
}

CG2D* gx_g2d()
{
    // The side compositor's pictures are separate from the device's textures: a slot number may
    // exist in one and not in the other. The result is null before gx_init.
    return dev() ? g_gx.side : soft();
}

const CGDI_VIEW* gx_gdi_view()
{
    return soft() ? g_gx.view : nullptr;
}

void gx_attach_mode_manager(const CMODE_MANAGER* modes)
{
    g_gx.modes = modes;
}

// ---- frame and window ----

void gx_begin_frame(float elapsed)
{
    // Without a mode manager the screen is cleared on each frame. In the game mode the last
    // picture stays until the game screen clears it.
    if (!g_gx.modes || mode_manager_current(g_gx.modes) != kGameMode) gx_clear_screen();
    if (dev()) gx_camera_setup(elapsed);
}

void gx_clear_screen()
{
    if (CG2D* g = soft()) g2d_fill(g, GX_SLOT_SCREEN, 0, 0, 0, 0);
    if (CG3D_IF* d = dev()) d->fill_texture(GX_SLOT_SCREEN, 0, 0, 0, 0);
}

// The return value is the configured renderer kind, not an error code.
int gx_reset_viewport()
{
    int32_t w = 0, h = 0;
    gx_screen_size(&w, &h);
    gx_set_viewport(0, 0, w, h);
    return kind();
}

// Writes the clip rectangle of the running renderer in place. It stays in force for later clipped
// draws until the next call, so whoever narrows it has to widen it again.
void gx_set_viewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    CG2D* g = soft();
    CG3D_IF* d = dev();
    if (!g && !d) return;
    int32_t lw = 0, lh = 0;
    gx_screen_size(&lw, &lh);
    // Cuts one axis to the screen. With a limit of 640, position -10 and length 50 become 0 and
    // 40; 600 and 100 become 600 and 40; 700 and 50 keep the position but get length 0. The sums
    // use 64 bits so that large script values do not overflow.
    auto clamp = [](int32_t p, int32_t n, int32_t limit, int32_t* out_p, int32_t* out_n) {
        int64_t q = p < 0 ? 0 : p;
        int64_t m = p < 0 ? int64_t(p) + n : n;
        if (q + m > limit) m = limit - q;
        if (m < 0) m = 0;
        *out_p = int32_t(q);
        *out_n = int32_t(m);
    };
    int32_t cx, cy, cw, ch;
    clamp(x, w, lw, &cx, &cw);
    clamp(y, h, lh, &cy, &ch);
    rect_set(g ? g2d_get_clip_rect(g) : d->get_clip_rect(), cx, cy, cw, ch);
}

// The six values are read and changed in place. Without a renderer the result is 0 and they stay
// as they came.
int gx_clip_blit(int32_t* dx, int32_t* dy, int32_t* sx, int32_t* sy, int32_t* w, int32_t* h)
{
    if (CG3D_IF* d = dev()) return rect_clip_blit(d->get_clip_rect(), dx, dy, sx, sy, w, h);
    CG2D* g = soft();
    if (!g) return 0;
    return rect_clip_blit(g2d_get_clip_rect(g), dx, dy, sx, sy, w, h);
}

// The device draws slot 0 onto the screen, letterboxed when the window's client size has another shape.
static void present_device(CG3D_IF* d, void* window, int32_t W, int32_t H)
{
    // Without a window the client area is taken to equal the picture, which leads to the plain
    // copy.
    int cw = W, ch = H;
    if (window) platform::window_get_client_size(static_cast<platform::WINDOW*>(window), &cw, &ch);
    // A minimised window has no client area: nothing to show.
    if (cw <= 0 || ch <= 0 || W <= 0 || H <= 0) return;
    if (cw == W && ch == H) {
        d->draw_image(-1, GX_SLOT_SCREEN, 0, 0, 0, 0, W, H, G2D_KIND_COPY, 0, 0, 0, 0, G2D_P_NONE);
    } else {
        const float a = float(W) / float(H);
        int32_t x = 0, y = 0, dw = W, dh = H;
        // The picture is wider than the window, so bars go above and below. For 1280 by 720 in a
        // client area of 1000 by 1000, s is 562 / 1000, dh is 404 and y is 157. These are picture
        // units, not client pixels, because the target is addressed in the picture's own size.
        if (a > float(cw) / float(ch)) {
            const float s = float(int(float(cw) / a)) / float(ch);
            dh = int32_t(float(H) * s);
            y = int32_t((1.0f - s) * float(H) * 0.5f);
        } else {
            // The opposite case has bars left and right: 800 by 600 in 1920 by 1080 gives s = 1440
            // / 1920 = 0.75, dw = 600 and x = 100.
            const float s = float(int(float(ch) * a)) / float(cw);
            dw = int32_t(float(W) * s);
            x = int32_t((1.0f - s) * float(W) * 0.5f);
        }
        // Fills the whole target before the smaller picture is drawn, so the bars show no remains
        // of an earlier frame.
        d->draw_image(-1, GX_SLOT_SCREEN, 0, 0, 0, 0, W, H, G2D_KIND_FILL_RECT, 0, 0, 0, 0, G2D_P_NONE);
        d->draw_image(-1, GX_SLOT_SCREEN, x, y, 0, 0, W, H, G2D_KIND_STRETCH, dw, dh, 0, 16, G2D_P_NONE);
    }
    d->present();
}

// On the device the frame is presented within this call. On the compositor it is only copied to
// the back buffer, and the window is asked to repaint.
void gx_present(void* window, int32_t width, int32_t height)
{
    if (CG3D_IF* d = dev()) {
        present_device(d, window, width, height);
        return;
    }
    CG2D* g = soft();
    if (!g || !g_gx.view) return;
    int vw = 0, vh = 0;
    gdiview_size(g_gx.view, &vw, &vh);
    int32_t sw = 0, sh = 0;
    if (vw <= 0 || vh <= 0 || g2d_get_image_size(g, GX_SLOT_SCREEN, &sw, &sh)) return;
    // The picture goes inside the letterbox margins of the back buffer.
    vw -= 2 * g_gx.view->margin_x;
    vh -= 2 * g_gx.view->margin_y;
    if (vw <= 0 || vh <= 0) return;
    int32_t src = GX_SLOT_SCREEN;
    // A back buffer of 1920 by 1200 with a margin_y of 60 leaves 1920 by 1080, so a game picture
    // of 1280 by 720 is stretched to that size first.
    if (vw != width || vh != height) {
        // The window-sized copy follows the back buffer, which a display-mode change may have resized.
        int32_t cw = 0, ch = 0;
        if (g2d_get_image_size(g, GX_SLOT_WINDOW_COPY, &cw, &ch) || cw != vw || ch != vh) {
            // If the copy cannot be made, this frame is dropped and the back buffer is left as it
            // was.
            if (g2d_create_image(g, GX_SLOT_WINDOW_COPY, vw, vh, 1)) return;
        }
        // The source size is held to the real size of the screen picture, so the stretch does not
        // read beyond it.
        g2d_draw(g, GX_SLOT_WINDOW_COPY, GX_SLOT_SCREEN, 0, 0, 0, 0, width < sw ? width : sw,
                 height < sh ? height : sh, G2D_KIND_STRETCH, vw, vh, 0, 16, G2D_P_NONE);
        src = GX_SLOT_WINDOW_COPY;
        // The size must change together with src, since the next call reads the pixels by these
        // dimensions.
        sw = vw, sh = vh;
    }
    gdiview_draw_dib(g_gx.view, g2d_get_pixels(g, src), sw, sh);
    // The frame reaches the window on the next loop turn: the posted paint message calls gx_paint.
    if (window) platform::window_invalidate(static_cast<platform::WINDOW*>(window));
}

void gx_frame_unshown()
{
    if (CG3D_IF* d = dev()) d->end_frame_unshown();
}

void gx_paint()
{
    if (soft() && g_gx.view) gdiview_paint(g_gx.view);
}

// Only the back buffer is made anew; the compositor's screen picture keeps the game's size. The
// return value is the renderer kind and does not tell whether the resize worked.
int gx_resize_display(int32_t new_size, int32_t width, int32_t height, int32_t margin_x, int32_t margin_y)
{
    if (soft() && g_gx.view) gdiview_recreate(g_gx.view, new_size, width, height, margin_x, margin_y);
    return kind();
}

// A size of 0 by 0 means that no renderer is running.
void gx_screen_size(int32_t* w, int32_t* h)
{
    *w = *h = 0;
    if (CG2D* g = soft()) g2d_get_screen_size(g, w, h);
    if (CG3D_IF* d = dev()) d->get_screen_size(w, h);
}

// ---- texture slots ----

int gx_create_texture(int32_t slot, int32_t w, int32_t h, int32_t flag)
{
    // On the drawing device every picture of the game can be drawn into (the tint layer, an object another
    // is baked into, a capture): all are render targets there.
    if (CG3D_IF* d = dev()) return d->create_texture(slot, w, h, 1);
    CG2D* g = soft();
    if (!g) return 1;
    // Drops the draw parameters kept for this slot, so that the new picture does not inherit the
    // rotation or scale of the one it replaces.
    gxsoft_forget(slot);
    return g2d_create_image(g, slot, w, h, flag != 0);
}

int gx_load_image(int32_t slot, const char16_t* path, const void* memory, uint32_t a, uint32_t size, int32_t b,
                  int32_t render_target)
{
    (void)render_target;  // every picture is a render target on the device, as with gx_create_texture
    // Memory wins over the path: when both are given, the path is passed on as null.
    if (CG3D_IF* d = dev()) return d->load_texture(slot, memory ? nullptr : path, memory, a, size, b, 1);
    CG2D* g = soft();
    if (!g) return 1;
    gxsoft_forget(slot);
    return g2d_load_image(g, slot, memory ? nullptr : path, memory, a, size, b, nullptr);
}

int gx_load_memory_image(int32_t slot, const uint8_t* data, uint32_t size, int32_t mode)
{
    return load_block(slot, data, size, mode);
}

int gx_load_archive_image(int32_t slot, int32_t entry, CARCHIVE* archive, int32_t unused, int32_t mode)
{
    (void)unused;
    if (!archive) return 1;
    const int method = arc_entry_info(archive, entry);
    if (method == ARC_METHOD_RAW) {
        // A raw entry is decoded straight from the archive's data, without the work buffer or its
        // lock.
        const uint8_t* data = arc_entry_data(archive, entry);
        if (!data) return 1;
        return load_block(slot, data, arc_entry_size(archive, entry), mode);
    }
    // A compressed block is expanded into work buffer A, or into memory of its own when it does not fit.
    const uint32_t need = arc_loaded_int8(archive, entry);
    CWORK_BUFFER* wb = workbuf_a();
    // The lock is held until load_block has returned, because the picture is decoded out of this
    // buffer.
    workbuf_lock(wb);
    uint8_t* buf = workbuf_data(wb);
    uint8_t* own = nullptr;
    if (!buf || int64_t(need) > workbuf_size_bytes(wb)) {
        // At least one byte is requested, since malloc(0) may return null and would look like a
        // lack of memory.
        own = static_cast<uint8_t*>(std::malloc(need ? need : 1));
        buf = own;
    }
    int result = 1;
    if (buf) {
        // The extraction is given the capacity of the buffer really in use. A count of zero or
        // less leaves the result at 1.
        const int n = arc_extract(archive, entry, buf, own ? need : size_t(workbuf_size_bytes(wb)), method);
        if (n > 0) result = load_block(slot, buf, uint32_t(n), mode);
    }
    // When the work buffer was used, own is null and this does nothing.
    std::free(own);
    workbuf_unlock(wb);
    return result;
}

int gx_save_image(int32_t slot, const char16_t* path, int32_t bits, CIMAGE_SAVE_PARAM* param)
{
    if (CG3D_IF* d = dev()) return d->save_texture_image(slot, path, bits, param);
    CG2D* g = soft();
    return g ? g2d_save_image(g, slot, path, bits, param) : 1;
}

void gx_free_texture(int32_t slot)
{
    if (CG2D* g = soft()) {
        g2d_free_image(g, slot);
        gxsoft_forget(slot);
    }
    if (CG3D_IF* d = dev()) d->free_texture(slot);
}

void gx_rename_texture(int32_t a, int32_t b)
{
    if (CG2D* g = soft()) {
        // The device's slot takes its draw parameters along, replacing those of the number it takes.
        if (g2d_find_image(g, a)) gxsoft_rename(a, b);
        // Must follow the lookup above, which finds the picture under its old number. When there
        // is no picture a, the parameters of b are left alone.
        g2d_rename_image(g, a, b);
    }
    if (CG3D_IF* d = dev()) d->rename_slot(a, b);
}

int gx_swap_textures(int32_t a, int32_t b)
{
    if (CG3D_IF* d = dev()) return d->swap_slots(a, b);
    CG2D* g = soft();
    if (!g) return 1;
    const int r = g2d_swap_images(g, a, b);
    // The parameters change places only when the pictures did, so each set stays with its picture.
    if (r == 0) gxsoft_swap(a, b);
    return r;
}

int gx_texture_exists(int32_t slot)
{
    if (CG3D_IF* d = dev()) return d->find_slot(slot) ? 1 : 0;
    CG2D* g = soft();
    return g && g2d_find_image(g, slot) ? 1 : 0;
}

int gx_texture_size(int32_t slot, int32_t* w, int32_t* h)
{
    *w = *h = 0;
    CG2D* g = soft();
    CG3D_IF* d = dev();
    if (!g && !d) return 1;
    // A failed query may have written one of the values, so both are set back to 0 before 1 is
    // returned.
    if (d ? d->get_image_size(slot, w, h) : g2d_get_image_size(g, slot, w, h)) {
        *w = *h = 0;
        return 1;
    }
    return 0;
}

// Without a renderer the result is -1.
int gx_texture_bit_depth(int32_t slot)
{
    if (CG3D_IF* d = dev()) return d->get_image_bit_depth(slot);
    CG2D* g = soft();
    return g ? g2d_get_image_bit_depth(g, slot) : -1;
}

void gx_set_color(int32_t slot, int32_t r, int32_t g, int32_t b, int32_t a)
{
    if (CG2D* c = soft()) g2d_fill(c, slot, r, g, b, a);
    if (CG3D_IF* d = dev()) d->fill_texture(slot, uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
}

void gx_fill_rgb(int32_t slot, int32_t r, int32_t g, int32_t b)
{
    if (CG2D* c = soft()) g2d_fill_rgb(c, slot, r, g, b);
    if (CG3D_IF* d = dev()) d->set_texture_rgb(slot, uint8_t(r), uint8_t(g), uint8_t(b));
}

// Without a renderer the result is 0.
int gx_hit_test(int32_t slot, int32_t x, int32_t y, int32_t op, int32_t value)
{
    if (CG3D_IF* d = dev()) return d->test_pixel_alpha(slot, x, y, op, value);
    CG2D* g = soft();
    return g ? g2d_alpha_test(g, slot, x, y, op, value) : 0;
}

// ---- drawing ----

int gx_draw_sprite(int32_t target, int32_t source, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                   int32_t h, int32_t kind_flags, int32_t p7, int32_t p8, int32_t p9, int32_t p10, float reserved,
                   int32_t p11)
{
    (void)reserved;
    if (CG2D* g = soft()) {
        // A turned, scaled or tinted picture and the planes' camera are drawn as the device draws them.
        if (gxsoft_draw(g, target, source, dx, dy, sx, sy, w, h, kind_flags, p7, p8, p9, p10, p11))
            g2d_draw(g, target, source, dx, dy, sx, sy, w, h, kind_flags, p7, p8, p9, p10, p11);
    }
    if (CG3D_IF* d = dev()) d->draw_image(target, source, dx, dy, sx, sy, w, h, kind_flags, p7, p8, p9, p10, p11);
    return 0;
}

// Turns an alpha of 0 to 256 into an offset from full: 256 gives 0, 128 gives -128, and 0 gives
// -256, which is held at -255. Values above 256 are not limited, so 300 gives 44.
int gx_alpha_clamp(int32_t alpha)
{
    int32_t v = alpha - 256;
    return v < -255 ? -255 : v;
}

void gx_draw_fullscreen(int32_t target, int32_t slot, int32_t kind_flags, int32_t window_w, int32_t window_h)
{
    int32_t w = 0, h = 0;
    gx_texture_size(slot, &w, &h);
    // Comes before the draw because the draw picks up the scale stored in the slot. The position
    // keeps the centre in place for larger pictures too: 1400 wide in a window of 1280 starts at
    // -60.
    gx_gap_scale(slot, window_w, window_h, w, h);
    gx_draw_sprite(target, slot, (window_w - w) / 2, (window_h - h) / 2, 0, 0, w, h, kind_flags, 0, 0, 0, 0, 0.0f,
                   G2D_P_NONE);
}

// Stretches a picture that misses the target by one to four pixels, so that no thin border shows.
// A width of 1278 for a target of 1280 is scaled by 1284 / 1278, slightly past the edge; 1275 is
// five short and keeps its size. Returns 1 when a scale was set, and that scale stays in the slot
// afterwards.
int gx_gap_scale(int32_t slot, int32_t target_w, int32_t target_h, int32_t w, int32_t h)
{
    const bool gap_x = w > 0 && w < target_w && target_w - w <= 4;
    const bool gap_y = h > 0 && h < target_h && target_h - h <= 4;
    if (!gap_x && !gap_y) return 0;
    const float sx = gap_x ? float(target_w + 4) / float(w) : 1.0f;
    const float sy = gap_y ? float(target_h + 4) / float(h) : 1.0f;
    gx_set_scale(slot, sx, sy, 1.0f);
    return 1;
}

int gx_draw_to_texture(int32_t dst, int32_t src, int32_t dx, int32_t dy, int32_t unused1, int32_t unused2,
                       int32_t w, int32_t h, int32_t kind_flags, int32_t p7, int32_t p8, int32_t p9, int32_t p10)
{
    (void)unused1, (void)unused2;
    CG3D_IF* d = dev();
    if (!soft() && !d) return 1;
    // Drawn with the keep form: a later read of the picture's pixels sees the result.
    auto draw = [d](int32_t t, int32_t s, int32_t x, int32_t y, int32_t dw, int32_t dh, int32_t k, int32_t a,
                    int32_t b, int32_t c, int32_t e) {
        if (d) d->draw_image_keep(t, s, x, y, 0, 0, dw, dh, k, a, b, c, e, G2D_P_NONE);
        else gx_draw_sprite(t, s, x, y, 0, 0, dw, dh, k, a, b, c, e, 0.0f, G2D_P_NONE);
    };
    // A picture cannot be source and target of one draw, so the result is made in the scratch slot
    // and swapped in. The picture then has the size w by h, and dx and dy are not used. With two
    // different slots it is the other way round: dx and dy count, and the source's own size
    // replaces w and h.
    if (dst == src) {
        if (gx_create_texture(GX_SLOT_SCRATCH, w, h, 1)) return 1;
        draw(GX_SLOT_SCRATCH, src, 0, 0, w, h, kind_flags, p7, p8, p9, p10);
        int result = gx_swap_textures(GX_SLOT_SCRATCH, dst);
        // After the swap the scratch slot holds the old picture, which is no longer needed.
        gx_free_texture(GX_SLOT_SCRATCH);
        return result;
    }
    int32_t dw = 0, dh = 0, sw = 0, sh = 0;
    if (gx_texture_size(dst, &dw, &dh) || gx_texture_size(src, &sw, &sh)) return 1;
    // This clip rectangle is not put back afterwards; gx_reset_viewport restores the full screen.
    gx_set_viewport(0, 0, dw, dh);
    draw(dst, src, dx, dy, sw, sh, kind_flags | G2D_CLIP_FLAG, p7, p8, p9, p10);
    return 0;
}

// ---- per-slot draw parameters: the device's own, and the same kept for the software renderer ----

void gx_set_rotation(int32_t slot, float rx, float ry, float rz)
{
    // On the device soft() is null here and the device's own sprite takes the values; on the
    // compositor the kept sprite takes them, and gxsoft_draw uses it later.
    gxsoft_edit(soft(), slot, [&](CG3D_SPRITE* s) { sprite_set_rotation(s, rx, ry, rz); });
    if (CG3D_IF* d = dev()) d->set_sprite_rotation(slot, rx, ry, rz);
}

void gx_set_scale(int32_t slot, float sx, float sy, float sz)
{
    gxsoft_edit(soft(), slot, [&](CG3D_SPRITE* s) { sprite_set_scale(s, sx, sy, sz); });
    if (CG3D_IF* d = dev()) d->set_sprite_scale(slot, sx, sy, sz);
}

void gx_set_center(int32_t slot, int32_t x, int32_t y)
{
    gxsoft_edit(soft(), slot, [&](CG3D_SPRITE* s) { sprite_set_pivot(s, float(x), float(y)); });
    if (CG3D_IF* d = dev()) d->set_sprite_pivot(slot, float(x), float(y));
}

// Reaches the device only. The point around which a sprite turns is set by gx_set_center.
void gx_set_pivot(int32_t slot, int32_t a, int32_t b)
{
    if (CG3D_IF* d = dev()) d->set_sprite_pair_a(slot, float(a), float(b));
}

void gx_set_color_mod(int32_t slot, int32_t unused, int32_t r, int32_t g, int32_t b)
{
    (void)unused;
    // Three zeros mean "no tint given" and leave an earlier tint in force: after 255, 0, 0 a call
    // with 0, 0, 0 keeps the red.
    if (r == 0 && g == 0 && b == 0) return;
    gxsoft_edit(soft(), slot, [&](CG3D_SPRITE* s) { sprite_set_tint(s, r, g, b); });
    if (CG3D_IF* d = dev()) d->set_sprite_tint(slot, r, g, b);
}

void gx_set_mask_offset(int32_t slot, float fx, float fy, int32_t unused, int32_t ix, int32_t iy)
{
    (void)unused;
    if (CG2D* g = soft()) g2d_set_mask_offset(g, slot, ix, iy);
    if (CG3D_IF* d = dev()) d->set_sprite_mask_offset(slot, fx, fy);
}

// With a mask 256 pixels wide, an x of 64 becomes 0.25 for the device and stays 64 for the
// compositor. If the mask slot is out of range or has no picture, the old offset remains.
void gx_set_mask_place(int32_t slot, int32_t mask, int32_t x, int32_t y)
{
    int32_t mw = 0, mh = 0;
    const int64_t mask_slot = int64_t(slot) + mask;  // the mask distance may be any level a script gives
    if (mask_slot < INT32_MIN || mask_slot > INT32_MAX || gx_texture_size(int32_t(mask_slot), &mw, &mh) || mw <= 0 ||
        mh <= 0)
        return;
    // The device takes the origin in fractions of the mask picture, the compositor in pixels.
    gx_set_mask_offset(slot, float(x) / float(mw), float(y) / float(mh), 0, x, y);
}

// Draws the picture onto the base in compositor memory, saves the base as a bitmap in memory and
// loads that into the slot. Both source pictures are used up: once a compositor exists they are
// freed, whether or not the rest worked.
int gx_compose_into(int32_t base, int32_t picture, int32_t x, int32_t y, int32_t slot)
{
    CG2D* g = gx_g2d();
    if (!g) return 1;
    int result = 1;
    uint8_t* bmp = nullptr;
    int32_t w = 0, h = 0, bw = 0, bh = 0;
    if (g2d_get_image_size(g, picture, &w, &h) == 0 && g2d_get_image_size(g, base, &bw, &bh) == 0 &&
        int64_t(bw) * bh <= IMG_MAX_PIXELS) {
        // Clipped here: the compositor does not clip these draws, and a worker must not set the viewport.
        int32_t dx = x, dy = y, sx = 0, sy = 0;
        // The source offset is taken before dx is set to zero: an x of -20 with a width of 100
        // gives sx 20, width 80 and dx 0.
        if (dx < 0) sx = -dx, w += dx, dx = 0;
        if (dy < 0) sy = -dy, h += dy, dy = 0;
        w = std::min<int32_t>(w, bw - dx);
        h = std::min<int32_t>(h, bh - dy);
        // A picture that lies wholly outside draws nothing, and the base alone becomes the result.
        if (w > 0 && h > 0) g2d_draw(g, base, picture, dx, dy, sx, sy, w, h, G2D_KIND_COPY, 0, 0, 0, 0, G2D_P_NONE);
        // Four bytes for each pixel plus 54 for the bitmap file's headers: a base of 100 by 50
        // needs 20054.
        const size_t bytes = size_t(bw) * size_t(bh) * 4 + 54;
        bmp = static_cast<uint8_t*>(std::malloc(bytes));
        CIMAGE_SAVE_PARAM p;
        img_save_param_init(&p, nullptr, 32, nullptr);
        p.mem_flag = 1;
        p.mem_target = bmp;
        p.mem_capacity = uint32_t(bytes);
        if (bmp && g2d_save_image(g, base, nullptr, 32, &p) == 0)
            result = gx_load_image(slot, nullptr, bmp, 0, uint32_t(p.written_size), 0, 0) != 0 || !gx_texture_exists(slot);
    }
    std::free(bmp);
    // On the software renderer the slot lies in this same compositor, so it must differ from base
    // and picture, or the result would be freed here.
    g2d_free_image(g, picture);
    g2d_free_image(g, base);
    return result;
}

// ---- screenshots and thumbnails ----

int gx_capture_screen(int32_t dest, int32_t source, int32_t out_w, int32_t out_h, int32_t src_w, int32_t src_h,
                      const char16_t* jpeg_path)
{
    CG2D* g = gx_g2d();
    // The pixel limits are checked before the buffer sizes are worked out from them.
    if (!g || src_w < 1 || src_h < 1 || out_w < 1 || out_h < 1 || int64_t(src_w) * src_h > IMG_MAX_PIXELS ||
        int64_t(out_w) * out_h > IMG_MAX_PIXELS)
        return 1;
    const size_t src_bytes = size_t(src_w) * src_h * 4 + 54, out_bytes = size_t(out_w) * out_h * 4 + 54;
    uint8_t* src_buf = static_cast<uint8_t*>(std::malloc(src_bytes));
    uint8_t* out_buf = static_cast<uint8_t*>(std::malloc(out_bytes));
    CG2D* tmp = new (std::nothrow) CG2D;
    int result = 1;
    // Runs once; the loop is there so that a break at any failing step reaches the common clean-up
    // with the result still 1.
    do {
        if (!src_buf || !out_buf || !tmp) break;
        CIMAGE_SAVE_PARAM p;
        img_save_param_init(&p, nullptr, 32, nullptr);
        p.mem_flag = 1;
        p.mem_target = src_buf;
        p.mem_capacity = uint32_t(src_bytes);
        // Goes through a bitmap in memory, so the same steps serve a device texture and a
        // compositor picture.
        if (gx_save_image(source, nullptr, 32, &p)) break;
        const uint32_t src_size = uint32_t(p.written_size);

        g2d_init(tmp, src_w, src_h, 32);
        if (g2d_create_image(tmp, 0, out_w, out_h, 0)) break;
        // Slots 0 and 2 belong to the temporary compositor and do not touch the game's pictures of
        // the same numbers.
        if (g2d_load_image(tmp, 2, nullptr, src_buf, 0, src_size, 0, nullptr)) break;
        g2d_draw(tmp, 0, 2, 0, 0, 0, 0, src_w, src_h, G2D_KIND_STRETCH, out_w, out_h, 0, 16, G2D_P_NONE);

        if (jpeg_path && cfg_get_game()->mark_picture != -1) {
            // The mark lies in the game's compositor and the frame in the temporary one; the raw
            // draw takes the image records themselves, so it can work across the two. A mark that
            // is not loaded is left out and the screenshot is still saved.
            G2D_IMAGE_RECORD* mark = g2d_find_image(g, GX_SLOT_SCREENSHOT_MARK);
            G2D_IMAGE_RECORD* frame = g2d_find_image(tmp, 0);
            if (mark && frame) {
                // Kept inside the picture: the compositor does not clip raw draws.
                int32_t x = cfg_get_game()->mark_x, y = cfg_get_game()->mark_y, mw = mark->width, mh = mark->height;
                // A mark that does not fit completely is skipped, not cut: x 1200 with a width of
                // 100 exceeds an output width of 1280.
                if (x >= 0 && y >= 0 && int64_t(x) + mw <= out_w && int64_t(y) + mh <= out_h)
                    g2d_draw_raw(tmp, frame, mark, x, y, 0, 0, mw, mh, G2D_KIND_BLEND, 0, 0, 0, 0, G2D_P_NONE);
            }
        }

        CIMAGE_SAVE_PARAM q;
        img_save_param_init(&q, nullptr, 32, nullptr);
        q.mem_flag = 1;
        q.mem_target = out_buf;
        q.mem_capacity = uint32_t(out_bytes);
        if (g2d_save_image(tmp, 0, nullptr, 32, &q)) break;

        // With a path the picture goes to the file and dest is left alone; without one it becomes
        // the texture dest.
        if (jpeg_path) {
            CIMAGE_SAVE_PARAM j;
            img_save_param_init(&j, jpeg_path, 24, nullptr);
            j.save_format = IMG_FORMAT_JPEG;
            j.pixel_format = 1;
            j.quality = 100;
            result = g2d_save_image(tmp, 0, jpeg_path, 24, &j);
        } else {
            // The finished picture is already in out_buf, so the temporary images can go before
            // the load needs memory of its own.
            g2d_free_all(tmp);
            result = gx_load_image(dest, nullptr, out_buf, 0, uint32_t(q.written_size), 0, 1);
        }
    } while (false);
    if (tmp) {
        g2d_free_all(tmp);
        delete tmp;
    }
    std::free(src_buf);
    std::free(out_buf);
    return result;
}

// ---- drawing device access ----

void gx_camera_setup(float elapsed)
{
    CG3D_IF* d = dev();
    CG3D_CAMERA* cam = d ? d->get_camera(0) : nullptr;
    if (!cam) return;
    cam->set_position_now(0, 0, -5.0f);
    cam->set_rotation_now(0, 0, 0);
    cam->update(elapsed);
}

// The record holds the horizontal and vertical scale in percent, the rotation in degrees, then x
// and y. A scale of 100 becomes 1.0, and 90 degrees become about 1.5708 radians. The software
// renderer takes the record unconverted.
void gx_camera_setup2(const float record[5])
{
    if (soft()) gxsoft_camera(record);
    CG3D_IF* d = dev();
    if (!d) return;
    d->update_camera_viewport();
    d->set_camera_position(record[3], record[4], 0);
    d->set_camera_rotation(0, 0, record[2] * 0.017453292f);
    d->set_camera_scale(record[0] / 100.0f, record[1] / 100.0f, 1.0f);
}

void gx_use_for_text()
{
    if (CG3D_IF* d = dev()) {
        // On the device, text is written by locking textures through the three functions above,
        // with the device as their user value.
        const GXFONT_TEXTURE_ACCESS a{d, dev_font_lock, dev_font_unlock, dev_font_fill};
        gxfont_set_texture_access(&a);
        return;
    }
    gxfont_use_g2d(gx_g2d());
}

// Gives read access to the finished frame; row y starts at y * pitch, counted in pixels. A result
// that is not null must be followed by gx_frame_unlock before the device uses the texture again.
// Test the pointer and not the sizes, which may be set even when the lock failed.
const uint32_t* gx_frame_lock(int32_t* w, int32_t* h, int32_t* pitch)
{
    *w = *h = *pitch = 0;
    if (CG3D_IF* d = dev()) {
        uint8_t* bits = nullptr;
        int32_t bytes = 0;
        if (d->get_image_size(GX_SLOT_SCREEN, w, h) || d->lock_texture(GX_SLOT_SCREEN, &bytes, &bits, nullptr, 0))
            return nullptr;
        *pitch = bytes / 4;
        return reinterpret_cast<const uint32_t*>(bits);
    }
    CG2D* g = soft();
    if (!g || g2d_get_image_size(g, GX_SLOT_SCREEN, w, h)) return nullptr;
    *pitch = *w;
    return g2d_get_pixels(g, GX_SLOT_SCREEN);
}

// On the software renderer this does nothing, since gx_frame_lock takes no lock there.
void gx_frame_unlock()
{
    if (CG3D_IF* d = dev()) d->unlock_texture(GX_SLOT_SCREEN);
}

CG3D_IF* gx_g3d()
{
    return dev();
}
