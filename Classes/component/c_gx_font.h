#pragma once
// The game's font layer: the bitmap-font cache (one text rasteriser with 16 slots), 16 GDI-style font
// slots, the shared drawing context, the three text fonts of the configuration and the eight text styles
// that scripts define.
#include <cstdint>

#include "engine/base/gdi_font.h"
#include "engine/graphics/font_render.h"

struct CG2D;

constexpr int GXFONT_SLOTS = 16;
constexpr int TEXT_STYLES = 8;

// One script text style (68 bytes, eight of them in the game save record).
struct TEXT_STYLE {
    int32_t face;        // face index, -1 = style not defined
    int32_t size;        // points (GDI) or font archive entry (bitmap font)
    int32_t weight;
    int32_t flags;       // bit 0 outline, bit 1 border, bit 2 shadow, bit 12 kept flag of the rasteriser
    int32_t prev_flags;
    uint8_t colors[10][4];  // blue, green, red, alpha; entry 0 text colour, entry 1 effect colour
    int32_t spacing1;    // character pitch
    int32_t spacing2;    // line pitch
};
static_assert(sizeof(TEXT_STYLE) == 68);

// How the layer reaches a texture slot's pixels; the graphics facade supplies it for its renderer.
struct GXFONT_TEXTURE_ACCESS {
    void* user;
    int (*lock)(void* user, int slot, uint32_t** pixels, int32_t* pitch, int32_t* rows);  // 0 ok
    void (*unlock)(void* user, int slot);
    void (*fill)(void* user, int slot, uint32_t argb);
};
void gxfont_set_texture_access(const GXFONT_TEXTURE_ACCESS* access);
// Texture slots as images of the same id in a software compositor.
void gxfont_use_g2d(CG2D* g);

void gxfont_clear();
int gxfont_cache_create();
void gxfont_cache_destroy();
CFONT_RENDER* gxfont_cache_get(int cache);
int gxfont_load_file(int cache, int slot, const char16_t* archive_path, int32_t entry, uint8_t* work,
                     uint32_t work_size);
void gxfont_unload(int cache, int slot);
int32_t gxfont_slot_height(int cache, int slot);
int32_t gxfont_slot_word(int cache);
void gxfont_set_slot_metrics(int cache, int32_t word_wrap, int32_t wrap_width);

void gxfont_gdi_clear();
int gxfont_gdi_create(int slot, GDI_DC* dc, const char* face_ansi, int points, int weight, int italic,
                      int pitch_and_family);
void gxfont_gdi_delete(int slot);
void gxfont_gdi_destroy_all();

void gxfont_dc_init();
GDI_DC* gxfont_dc_acquire(int slot, int mode);
void gxfont_dc_release(int slot, int mode);
// The glyph source of the font selected in a drawing context (the calling thread's own FreeType face).
CGLYPH_SOURCE* gxfont_glyphs(GDI_DC* dc);

int32_t gxfont_size(int i);
int32_t gxfont_measure(GDI_DC* dc, const char* text, int32_t font_id, int32_t spacing);
int gxfont_setup(int slot, int face, int32_t size, int32_t weight, int skip_bitmap);
int gxfont_load_system();
void gxfont_draw_text(int cache, int texture, int32_t x, int32_t y, int keep, GDI_DC* dc, const char* text,
                      int32_t flags, int r, int g, int b, int er, int eg, int eb, int font_slot, int32_t spacing1,
                      int32_t spacing2, int32_t wrap, int measure_only);
void gxfont_pen_position(int32_t* x, int32_t* y);

// Text styles. The records live in the game save record; bind them there (default: the layer's own).
void style_bind(TEXT_STYLE* eight);
TEXT_STYLE* style_get(int style);
int style_define(int style, int face, int32_t size, int32_t weight);
void style_get_color(int style, int entry, int* r, int* g, int* b);
void style_set_color(int style, int entry, int r, int g, int b);
int32_t style_set_render(int style, int kind, int extra);
void style_font_handle(int font, GDI_DC** dc, int32_t* id);
void style_rebuild_fonts();
int style_draw_text(int style, int texture, const char* text, int32_t* w, int32_t* h, int32_t wrap, int measure_only);
void style_reset_all();
