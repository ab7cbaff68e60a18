#pragma once
// CG2D: the software compositor. A table of 32-bit images (bytes B, G, R, A, rows top to bottom, pitch =
// width) addressed by int id, and one draw call that runs a pixel operation chosen by the effect kind.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/graphics/image.h"

// Effect kinds (the operation-table index). Bit G2D_CLIP_FLAG on a kind asks g2d_draw to clip.
enum EFFECT_KIND : int32_t {
    G2D_KIND_COPY = 0,
    G2D_KIND_BLEND_LEVEL = 1,
    G2D_KIND_AVERAGE = 2,
    G2D_KIND_ADD_LEVEL = 3,
    G2D_KIND_ADD = 4,
    G2D_KIND_SUB_LEVEL = 5,
    G2D_KIND_SUB = 6,
    G2D_KIND_THRESHOLD = 7,
    G2D_KIND_BLUR_RESCALE = 8,
    G2D_KIND_FOLD = 9,
    G2D_KIND_CONVERT_DEPTH = 10,
    G2D_KIND_CHANNEL_COPY = 11,
    G2D_KIND_GAMMA = 12,
    G2D_KIND_COLOUR_KEY = 13,
    G2D_KIND_CONTRAST = 14,
    G2D_KIND_DISPLACE = 15,
    G2D_KIND_EDGE_DETECT = 16,
    G2D_KIND_MEDIAN_LEVEL = 17,
    G2D_KIND_CHANNEL_OFFSET = 18,
    G2D_KIND_FILL_RECT = 19,
    G2D_KIND_BLUR3X3 = 20,
    G2D_KIND_FRAME = 21,
    G2D_KIND_GAMMA_BLEND = 22,
    G2D_KIND_GRAYSCALE = 23,
    G2D_KIND_HSL = 24,
    G2D_KIND_LENS = 25,
    G2D_KIND_FLIP = 26,
    G2D_KIND_MOSAIC = 27,
    G2D_KIND_INVERT = 28,
    G2D_KIND_NOISE = 29,
    G2D_KIND_POLAR = 30,
    G2D_KIND_POSTERIZE = 31,
    G2D_KIND_WAVE = 32,
    G2D_KIND_RED_KEY = 33,
    G2D_KIND_ROTATE = 34,
    G2D_KIND_ROTATE90 = 35,
    G2D_KIND_STRETCH = 36,
    G2D_KIND_COLOURISE = 37,
    G2D_KIND_SMOOTH = 38,
    G2D_KIND_TONE_CURVE = 39,
    G2D_KIND_BLEND = 40,
    G2D_KIND_BLEND_ADD = 41,
    G2D_KIND_BLEND_SUB = 42,
    G2D_KIND_ALPHA_LEVEL_COPY = 43,
    G2D_KIND_COMPOSITE = 44,
    G2D_KIND_BLEND_INVERSE = 45,
    G2D_KIND_WAVE_ALPHA = 46,
    G2D_KIND_ROTATE_ALPHA = 47,
    G2D_KIND_STRETCH_ALPHA = 48,
    G2D_KIND_INTERLACE = 49,
    G2D_KIND_SCALE_BILINEAR = 50,
    G2D_KIND_SCALE_RADIAL = 51,
    G2D_KIND_SCALE_SINC_A = 52,
    G2D_KIND_SCALE_SINC_B = 53,
    G2D_KIND_TINT = 54,
    G2D_KIND_NONE = 55,
    G2D_KIND_BLEND_MULTIPLY = 56,
    G2D_KIND_BLEND_SCREEN = 57,
    G2D_KIND_COUNT = 58,
};
constexpr int32_t G2D_CLIP_FLAG = 0x20000000;
// P11 value meaning "not given".
constexpr int32_t G2D_P_NONE = -32000;

// Blend modes of the blend kinds (0 = no blending).
enum BLEND_KIND : int32_t {
    BLEND_NONE = 0,
    BLEND_NORMAL = 1,    // kind 40
    BLEND_ADD = 2,       // kind 41
    BLEND_SUBTRACT = 3,  // kind 42
    BLEND_MULTIPLY = 4,  // kind 56
    BLEND_SCREEN = 5,    // kind 57
};

struct CLIP_RECT {
    int32_t x, y, width, height;
};
static_assert(sizeof(CLIP_RECT) == 16);

// The block every operation receives.
struct G2D_DRAW_PARAM {
    int32_t dx, dy, sx, sy, w, h;
    int32_t kind;  // without the clip flag
    int32_t p7, p8, p9, p10, p11;
};
static_assert(sizeof(G2D_DRAW_PARAM) == 48);

// What the operations see of an image.
struct G2D_IMAGE_RECORD {
    void* raw;           // allocation
    uint32_t* pixels;    // first 32-byte-aligned address inside it
    int32_t id;
    int32_t width, height;
    int32_t byte_size;   // (width * height + 8) * 4
    int32_t aux_size;    // usable bytes + 32, 0 when none
    void* aux_raw;
    void* aux;           // 32-byte aligned, zero-filled on allocation
};

struct G2D_IMAGE {
    G2D_IMAGE* prev;
    G2D_IMAGE* next;
    int32_t id;
    G2D_IMAGE_RECORD rec;
    CIMAGE_INFO info;  // from the decoder; all zero for created images
};

struct CG2D;
using G2D_OP = void (*)(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM* p);

struct CG2D {
    int32_t screen_width = 0, screen_height = 0;
    int32_t bits_per_pixel = 32;
    int64_t memory = 0;  // bytes of every image and auxiliary buffer now held
    G2D_OP ops[G2D_KIND_COUNT] = {};
    CLIP_RECT clip = {};
    G2D_IMAGE* head = nullptr;
    G2D_IMAGE* tail = nullptr;
    int32_t mask_slot = 0, mask_x = 0, mask_y = 0;

    // Lazily built tables (Part of the colour operations).
    uint8_t gamma[201][256];
    uint8_t gamma_blend[1000][256];
    uint32_t grey_noise[256];
    uint8_t posterize[256];
    int32_t posterize_levels;
    uint8_t tone[3][256];  // R, G, B
    int32_t tone_params[4];

    // Worker jobs create and free images while the main thread draws: every list walk holds this lock.
    std::recursive_mutex lock;
};

// Shared constant tables.
// T[level][d + 255] = floor(d * level / 256) for level 0..256, d -255..255.
extern const int32_t (*const G2D_BLEND_TABLE)[511];
// CLAMP[i + 255] = i limited to 0..255, i -255..510.
extern const int32_t* const G2D_CLAMP_TABLE;
// SAT[i] = min(i, 255), i 0..767.
extern const uint8_t* const G2D_SATURATE_TABLE;

inline int32_t g2d_t(int32_t level, int32_t d) { return G2D_BLEND_TABLE[level][d + 255]; }
inline int32_t g2d_clamp(int32_t i) { return G2D_CLAMP_TABLE[i + 255]; }
inline int32_t g2d_sat(int32_t i) { return G2D_SATURATE_TABLE[i]; }

// Object and image table.
void g2d_init(CG2D* g, int32_t screen_width, int32_t screen_height, int32_t bits_per_pixel);
void g2d_free_all(CG2D* g);
int g2d_create_image(CG2D* g, int32_t id, int32_t width, int32_t height, int32_t clear);
void g2d_free_image(CG2D* g, int32_t id);
// Decodes a picture (a file from offset, or mem_size bytes of memory) into image id. img may lend an
// initialised CIMAGE that stays open afterwards; otherwise one is made with the describe flag. 1 when the
// data is not a readable picture: then no image is left under the id.
int g2d_load_image(CG2D* g, int32_t id, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size,
                   int32_t describe, CIMAGE* img);
// Writes image id (bits 24 or 32 when no parameter record is given); the written size goes back into param.
int g2d_save_image(CG2D* g, int32_t id, const char16_t* path, int32_t bits, CIMAGE_SAVE_PARAM* param);
void g2d_rename_image(CG2D* g, int32_t old_id, int32_t new_id);
int g2d_swap_images(CG2D* g, int32_t a, int32_t b);
G2D_IMAGE_RECORD* g2d_find_image(CG2D* g, int32_t id);
uint32_t* g2d_get_pixels(CG2D* g, int32_t id);
int g2d_get_image_size(CG2D* g, int32_t id, int32_t* width, int32_t* height);
int32_t g2d_get_image_bit_depth(CG2D* g, int32_t id);
void g2d_get_screen_size(CG2D* g, int32_t* width, int32_t* height);
CLIP_RECT* g2d_get_clip_rect(CG2D* g);
void g2d_fill(CG2D* g, int32_t id, int32_t r, int32_t gr, int32_t b, int32_t a);
void g2d_fill_rgb(CG2D* g, int32_t id, int32_t r, int32_t gr, int32_t b);
int g2d_alpha_test(CG2D* g, int32_t id, int32_t x, int32_t y, int32_t mode, int32_t value);
// The comparison of an alpha test: alpha <, ==, <=, >, !=, >= value for modes 0-5; other modes give 0.
int g2d_alpha_compare(int32_t alpha, int32_t mode, int32_t value);
void g2d_set_mask_offset(CG2D* g, int32_t slot, int32_t mask_x, int32_t mask_y);
int g2d_alloc_aux(CG2D* g, G2D_IMAGE_RECORD* rec, int32_t byte_count);
void g2d_free_aux(CG2D* g, G2D_IMAGE_RECORD* rec);

// Drawing.
void g2d_draw(CG2D* g, int32_t dst_id, int32_t src_id, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
              int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11);
void g2d_draw_raw(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, int32_t dx, int32_t dy, int32_t sx,
                  int32_t sy, int32_t w, int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10,
                  int32_t p11);
// Runs operation p->kind on two records (no lookup, no clipping); unknown and empty kinds do nothing.
void g2d_run_op(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM* p);

// An affine map from a source rectangle's own coordinates (u across 0..w, v down 0..h) to the target's
// pixel coordinates: origin + u x across + v x down.
struct G2D_MAP {
    float origin[2];
    float across[2];
    float down[2];
    int32_t filtered;  // sampled between neighbouring pixels, from the first pixel's centre to the last one's
    int32_t tint[3];   // R, G, B: each source colour times tint / 255 (255 leaves it)
};
// Kinds that draw each target pixel from the source pixel at the same place: a map can place those.
bool g2d_kind_pointwise(int32_t kind);
// Draws the rectangle (sx, sy, w, h) of src through the map onto dst: each target pixel whose centre the
// mapped rectangle covers takes the source sampled there, drawn by the kind's operation. It draws inside the
// target only, and inside the clip rectangle with the clip flag. 1 (nothing drawn) for a kind that is not
// pointwise and for a masked blend; else 0.
int g2d_draw_mapped(CG2D* g, int32_t dst_id, int32_t src_id, int32_t sx, int32_t sy, int32_t w, int32_t h,
                    int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11, const G2D_MAP* map);

// Rectangles.
void rect_clear(CLIP_RECT* r);
void rect_set(CLIP_RECT* r, int32_t x, int32_t y, int32_t width, int32_t height);
void rect_get(const CLIP_RECT* r, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
void rect_copy_to(const CLIP_RECT* r, void* block16);
void rect_copy_from(CLIP_RECT* r, const void* block16);
int rect_clip_blit(const CLIP_RECT* r, int32_t* dx, int32_t* dy, int32_t* sx, int32_t* sy, int32_t* w, int32_t* h);
