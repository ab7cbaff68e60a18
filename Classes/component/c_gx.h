#pragma once
// c_gx: the one door through which the game layer and the screens draw. Every picture has a texture-slot
// number that means the same on every renderer; each operation reads the configured renderer kind and
// forwards to it. Kind 0 is the software compositor (CG2D) shown through the GDI view.
#include <cstdint>

#include "engine/graphics/g2d.h"
#include "engine/graphics/image.h"

struct CARCHIVE;
class CG3D_IF;
struct CGDI_VIEW;
struct CMODE_MANAGER;

// Fixed slot numbers and bands shared by both renderers.
enum GX_TEXTURE_SLOTS : int32_t {
    GX_SLOT_SCREEN = 0,            // the frame that gx_present shows, of the logical size
    GX_SLOT_TINT = 1,              // screen-effect layers
    GX_SLOT_FILTER = 2,
    GX_SLOT_FADE = 3,
    GX_SLOT_TRANSITION = 4,
    GX_SLOT_THUMBNAIL = 5,         // 640 x 360 render target
    GX_SLOT_SCRATCH = 7,           // exists only during gx_draw_to_texture
    GX_SLOT_BLACK = 8,
    GX_SLOT_BANNER = 12,           // music title banner
    GX_SLOT_SCREENSHOT_MARK = 13,  // compositor only
    GX_SLOT_WINDOW_COPY = 27,      // software renderer: the window-sized copy of the screen
    GX_SLOT_NAME_PLATE = 299,
    GX_SLOT_OBJECT_FIRST = 300,    // graphic objects 0-63 (and the two extra records after them)
    GX_SLOT_EFFECT_FIRST = 400,    // effect images 0-63
    GX_SLOT_EFFECT_COUNT = 64,
    GX_SLOT_SCREEN_OWN_FIRST = 600,  // the screens' own pictures, up to 899
    GX_SLOT_LOAD_BANK_FIRST = 900,   // graphic-object load bank, up to 963
    GX_SLOT_RENDER_TARGET = 998,     // screen-sized render target of the game layer
};

// Renderer kinds of the configuration.
enum GX_RENDERER_KIND : int32_t {
    GX_RENDERER_SOFTWARE = 0,
    GX_RENDERER_DIRECT3D = 1,
};

// Load modes of gx_load_archive_image.
enum {
    GX_LOAD_TEXTURE = 0,
    GX_LOAD_TEXTURE_AND_G2D = 1,
    GX_LOAD_G2D = 2,
};

// ---- start-up and shut-down ----
void gx_reset_pointers();
// 0 on success; 1 when no renderer of the configured kind could start (the message is then in the
// application's start-up error buffer).
int gx_init(void* window, uint32_t window_style, int32_t width, int32_t height, int32_t bits, float dpi_x,
            float dpi_y, void* particle_states, int32_t emitter_count);
void gx_shutdown();
// "G2D", "Direct3D" or "unknown" (at most 16 characters with the terminator).
void gx_renderer_name(char16_t* out);
CG2D* gx_g2d();
// The software renderer's back buffer (null on other renderers): what the window shows.
const CGDI_VIEW* gx_gdi_view();
// The mode manager whose current mode gx_begin_frame looks at (the application's).
void gx_attach_mode_manager(const CMODE_MANAGER* modes);

// ---- frame and window ----
void gx_begin_frame(float elapsed);
void gx_clear_screen();
int gx_reset_viewport();
void gx_set_viewport(int32_t x, int32_t y, int32_t w, int32_t h);
int gx_clip_blit(int32_t* dx, int32_t* dy, int32_t* sx, int32_t* sy, int32_t* w, int32_t* h);
void gx_present(void* window, int32_t width, int32_t height);
void gx_paint();
// The frame drawn is not shown (a movie's picture is shown in its place): the drawing device ends it.
void gx_frame_unshown();
int gx_resize_display(int32_t new_size, int32_t width, int32_t height, int32_t margin_x, int32_t margin_y);
void gx_screen_size(int32_t* w, int32_t* h);

// ---- texture slots ----
int gx_create_texture(int32_t slot, int32_t w, int32_t h, int32_t flag);
// A file (memory null) or a memory block of `size` bytes (the decoders need the size of a block).
int gx_load_image(int32_t slot, const char16_t* path, const void* memory, uint32_t a, uint32_t size, int32_t b,
                  int32_t render_target);
// A memory block of `size` bytes into the slot as texture, compositor image or both (a GX_LOAD_* mode); the
// result is the texture load's (0 for a compositor-only load).
int gx_load_memory_image(int32_t slot, const uint8_t* data, uint32_t size, int32_t mode);
// Entry of an archive whose range the caller has loaded.
int gx_load_archive_image(int32_t slot, int32_t entry, CARCHIVE* archive, int32_t unused, int32_t mode);
int gx_save_image(int32_t slot, const char16_t* path, int32_t bits, CIMAGE_SAVE_PARAM* param);
void gx_free_texture(int32_t slot);
void gx_rename_texture(int32_t a, int32_t b);
int gx_swap_textures(int32_t a, int32_t b);
int gx_texture_exists(int32_t slot);
int gx_texture_size(int32_t slot, int32_t* w, int32_t* h);
int gx_texture_bit_depth(int32_t slot);
void gx_set_color(int32_t slot, int32_t r, int32_t g, int32_t b, int32_t a);
void gx_fill_rgb(int32_t slot, int32_t r, int32_t g, int32_t b);
int gx_hit_test(int32_t slot, int32_t x, int32_t y, int32_t op, int32_t value);

// ---- drawing ----
int gx_draw_sprite(int32_t target, int32_t source, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                   int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10, float reserved,
                   int32_t p11);
int gx_alpha_clamp(int32_t alpha);
// Draws the slot centred over a window of window_w x window_h.
void gx_draw_fullscreen(int32_t target, int32_t slot, int32_t kind, int32_t window_w, int32_t window_h);
int gx_gap_scale(int32_t slot, int32_t target_w, int32_t target_h, int32_t w, int32_t h);
int gx_draw_to_texture(int32_t dst, int32_t src, int32_t dx, int32_t dy, int32_t unused1, int32_t unused2,
                       int32_t w, int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10);

// ---- per-slot draw parameters (used by the drawing device; the compositor ignores them) ----
void gx_set_rotation(int32_t slot, float rx, float ry, float rz);
void gx_set_scale(int32_t slot, float sx, float sy, float sz);
void gx_set_center(int32_t slot, int32_t x, int32_t y);
void gx_set_pivot(int32_t slot, int32_t a, int32_t b);
void gx_set_color_mod(int32_t slot, int32_t unused, int32_t r, int32_t g, int32_t b);
void gx_set_mask_offset(int32_t slot, float fx, float fy, int32_t unused, int32_t ix, int32_t iy);
// The mask origin of a masked blend from the slot, in pixels, on the running renderer: the mask picture
// (slot + mask) is read from (x + j, y + i) for the source pixel (sx + j, sy + i). Nothing when the mask
// picture is missing.
void gx_set_mask_place(int32_t slot, int32_t mask, int32_t x, int32_t y);

// Copies compositor image `picture` onto compositor image `base` at (x, y), its alpha with it, clipped to
// the base, and loads the result into the slot (as a 32-bit BMP in memory, so that both renderers show the
// same pixels). Both compositor images are freed. 0, or 1 when an image is missing or the load fails. Safe
// on a worker: it sets no viewport.
int gx_compose_into(int32_t base, int32_t picture, int32_t x, int32_t y, int32_t slot);

// ---- screenshots and thumbnails ----
// Scales the source slot (src_w x src_h) to out_w x out_h; with a JPEG path writes it there (with the
// screenshot mark), otherwise loads it into the destination slot. 0 on success.
int gx_capture_screen(int32_t dest, int32_t source, int32_t out_w, int32_t out_h, int32_t src_w, int32_t src_h,
                      const char16_t* jpeg_path);

// ---- drawing device ----
// Extra camera 0 placed and advanced for the frame (drawing device only).
void gx_camera_setup(float elapsed);
// The main camera from a camera record: zoom x and y in percent, rotation in degrees, centre x and y, the
// centre counted from the middle of the screen (drawing device only).
void gx_camera_setup2(const float record[5]);
// Points the text layer at the running renderer's pictures.
void gx_use_for_text();
// The frame (slot 0) for reading: pixels, size and row pitch in pixels; null when there is none.
// gx_frame_unlock ends the access.
const uint32_t* gx_frame_lock(int32_t* w, int32_t* h, int32_t* pitch);
void gx_frame_unlock();
// The drawing device, null on the software renderer.
CG3D_IF* gx_g3d();
