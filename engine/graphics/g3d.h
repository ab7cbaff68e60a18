#pragma once
// CG3D_IF: the drawing interface of the hardware renderer. Pictures live in texture slots numbered by int;
// each slot carries its own draw parameters (CG3D_SPRITE). Every draw call becomes a list of command nodes
// (CG3D_PRIMITIVE) that the implementation executes at once, node by node. The base class holds the slot
// map, the draw requests and effect builders, and the software fallback; an implementation supplies the
// device: textures, the node executors and present.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "engine/graphics/g2d.h"
#include "engine/graphics/g3d_texture.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/image.h"

// Reserved slot ids inside the interface.
constexpr int32_t G3D_SLOT_NOISE = -9;    // 256 x 256 grey noise texture
constexpr int32_t G3D_SLOT_SELF = -99;    // copy of the target when a picture is drawn onto itself
constexpr int32_t G3D_TARGET_SCREEN = -1;
constexpr int32_t G3D_TARGET_FREED = -999;  // the current target slot was freed

// Slot ids: callers' ids 0 and above and the two reserved ones; other negative targets mean the screen.
inline bool g3d_is_slot_id(int32_t id) { return id >= 0 || id == G3D_SLOT_NOISE || id == G3D_SLOT_SELF; }

// Technique ids of the built-in effects.
enum : int32_t {
    G3D_TECH_FIXED = -1,
    G3D_TECH_FILL = 1000,
    G3D_TECH_COPY = 1001,
    G3D_TECH_TEX_COL_ALPHA = 1002,
    G3D_TECH_MODULATE = 1003,
    G3D_TECH_ADD = 1004,
    G3D_TECH_SUB = 1012,
    G3D_TECH_MODULATE2X = 1020,
    G3D_TECH_ADD2 = 1021,
    G3D_TECH_GAMMA = 1022,
    G3D_TECH_GREY = 1023,
    G3D_TECH_MOSAIC = 1024,
    G3D_TECH_INVERT = 1025,
    G3D_TECH_NOISE = 1026,
    G3D_TECH_COLOURISE = 1027,
    G3D_TECH_COMPOSITE = 1028,
    // The device's own techniques, which draw what the compositor draws for its blend strengths and scalers.
    G3D_TECH_STRENGTH = 1029,         // add or subtract by per-channel strengths (1030 masked)
    G3D_TECH_STRETCH_NEAREST = 1031,  // the compositor's stepping of a nearest-pixel stretch
    G3D_TECH_STRETCH_BILINEAR = 1032, // its four-bit bilinear stretch with the edge rows and columns
    G3D_TECH_LEVEL = 1033,            // the per-channel level blend against the target's own pixels
    G3D_TECH_LEVEL_ALIGNED = 1034,    // the same for a quad laid on the target's pixels as they are
    G3D_TECH_FIRST = 1000,
    G3D_TECH_LAST = 1034,
};

// The blend node's value: a blend kind (0-5) in the low byte and what becomes of the target's alpha above it.
enum G3D_ALPHA_MODE : int32_t { G3D_ALPHA_BLENDED = 0, G3D_ALPHA_ZERO = 1, G3D_ALPHA_KEEP = 2, G3D_ALPHA_MAX = 3 };
inline int32_t g3d_blend_value(int32_t kind, int32_t alpha_mode) { return kind | alpha_mode << 8; }

// Per-slot draw parameters.
struct CG3D_SPRITE {
    int32_t id = -1;
    CG3D_TEXTURE* texture = nullptr;
    int32_t value = -1;
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float rotation[3] = {0, 0, 0};  // degrees
    int32_t tint[3] = {255, 255, 255};
    int32_t opacity = 255;
    float pivot[2] = {0, 0};
    float pair_a[2] = {0, 0};
    float mask_offset[2] = {0, 0};
    uint8_t rotation_used = 0, scale_used = 0, opacity_set = 0;
};

int sprite_get_texture_size(const CG3D_SPRITE* s, int32_t* w, int32_t* h);
void sprite_set_opacity(CG3D_SPRITE* s, int32_t opacity);
void sprite_set_tint(CG3D_SPRITE* s, int32_t r, int32_t g, int32_t b);
void sprite_set_rotation(CG3D_SPRITE* s, float x, float y, float z);
void sprite_set_pair_a(CG3D_SPRITE* s, float a, float b);
void sprite_set_scale(CG3D_SPRITE* s, float x, float y, float z);
void sprite_set_pivot(CG3D_SPRITE* s, float x, float y);
void sprite_set_mask_offset(CG3D_SPRITE* s, float x, float y);
int sprite_set_texture(CG3D_SPRITE* s, CG3D_TEXTURE* t);
// What a slot's parameters make of a quad of w x h drawn from it: a turned slot turns the quad about its
// middle, a scaled one scales it about the slot's pivot (which then serves the turn too); either makes it a
// filtered quad. Values the slot does not set are left as the caller gave them (rotations in radians).
void sprite_shape_quad(const CG3D_SPRITE* s, int32_t w, int32_t h, float rotation[3], float scale[3],
                       float pivot[2], uint8_t* transform);
// The matrix that places a quad's corners (0..w, 0..h, row vectors): T(-pivot) S Rz Rx Ry T(pivot) T(x, y).
G3D_MATRIX g3d_quad_matrix(const float pivot[2], const float scale[3], const float rotation[3], float x, float y);

struct TEXTURE_SLOT {
    int32_t id = 0;
    CIMAGE_INFO info = {};
    CG3D_SPRITE sprite;
    CG3D_TEXTURE* texture = nullptr;  // owned
};

// ---- command list ----

enum PRIMITIVE_KIND : uint8_t {
    PRIM_LINE = 24,
    PRIM_FILL = 32,
    PRIM_SPRITE = 48,
    PRIM_KIND_51 = 51,
    PRIM_TARGET = 128,
    PRIM_CLEAR = 129,
    PRIM_SCISSOR = 130,
    PRIM_COLOUR_MASK = 131,
    PRIM_BLEND = 136,
    PRIM_KIND_137 = 137,
    PRIM_KIND_138 = 138,
};

struct PRIMITIVE_NODE {
    PRIMITIVE_NODE* next;
    uint8_t kind;
    uint8_t size;
};

struct PRIM_LINE_NODE : PRIMITIVE_NODE {
    int32_t target, x0, y0, x1, y1;
    uint32_t colour0, colour1;  // ARGB
};
struct PRIM_FILL_NODE : PRIMITIVE_NODE {
    int32_t target, x, y, width, height;
    uint32_t colour;  // ARGB
};
struct PRIM_SPRITE_NODE : PRIMITIVE_NODE {
    int32_t dx, dy;
    int32_t source, sx, sy, w, h;
    int32_t tex2, tex2_x, tex2_y, tex2_w, tex2_h;
    int32_t technique;
    uint8_t transform, flip;
    float params[4];
    float rotation[3];  // radians
    float scale[3];
    float pivot[2];
    float extra;
    float colour[4];  // R, G, B, A
    float params2[4];    // the device's second parameter vector ("fParam2")
    float uv_shift[2];   // added to the first texture's coordinates, in texels
    float dest_shift[2]; // added to the quad's position, in pixels
};
struct PRIM_TARGET_NODE : PRIMITIVE_NODE {
    int32_t target;
};
struct PRIM_CLEAR_NODE : PRIMITIVE_NODE {
    int32_t flags, r, g, b, a;
};
struct PRIM_SCISSOR_NODE : PRIMITIVE_NODE {
    int32_t x, y, width, height;
};
struct PRIM_COLOUR_MASK_NODE : PRIMITIVE_NODE {
    int32_t mask;  // bits 1 R, 2 G, 4 B, 8 A
};
struct PRIM_BLEND_NODE : PRIMITIVE_NODE {
    int32_t blend;
};

// A bump arena holding a singly linked node list.
struct CG3D_PRIMITIVE {
    uint8_t* arena = nullptr;
    size_t capacity = 0;
    size_t used = 0;
    PRIMITIVE_NODE* head = nullptr;
    PRIMITIVE_NODE* tail = nullptr;
    // Set when a node did not fit and was dropped.
    bool overflowed = false;

    CG3D_PRIMITIVE() = default;
    CG3D_PRIMITIVE(const CG3D_PRIMITIVE&) = delete;
    CG3D_PRIMITIVE& operator=(const CG3D_PRIMITIVE&) = delete;
    ~CG3D_PRIMITIVE();
};

int prim_create_arena(CG3D_PRIMITIVE* p, size_t capacity);
void prim_rewind(CG3D_PRIMITIVE* p);
// A zeroed node of `size` bytes (rounded up to 4) appended to the list, or null when the arena is full.
PRIMITIVE_NODE* prim_alloc_node(CG3D_PRIMITIVE* p, uint8_t kind, size_t size);
void prim_append_target(CG3D_PRIMITIVE* p, int32_t target);
void prim_append_scissor(CG3D_PRIMITIVE* p, int32_t x, int32_t y, int32_t w, int32_t h);
void prim_append_blend(CG3D_PRIMITIVE* p, int32_t blend);
void prim_append_colour_mask(CG3D_PRIMITIVE* p, int32_t mask);

// ---- draw request ----

struct DRAW_REQUEST {
    CG3D_PRIMITIVE* body;
    int32_t kind;  // with flags
    int32_t target, dx, dy, target_w, target_h;
    int32_t source, sx, sy, w, h;
    int32_t tex2, tex2_x, tex2_y, tex2_w, tex2_h;
    int32_t p7, p8, p9, p10;
    float params[4];
    int32_t p11;
    int32_t technique;
    uint8_t blend, transform, flip;
    float rotation[3], scale[3], pivot[2], extra;
    float colour[4];
    // The slot the caller named as source; differs from `source` on a self-draw (-99).
    int32_t source_slot;
    uint8_t alpha_mode;  // G3D_ALPHA_MODE
    float params2[4];
    float uv_shift[2], dest_shift[2];
};

// ---- the interface ----

class CG3D_IF {
public:
    CG3D_IF();
    virtual ~CG3D_IF();
    CG3D_IF(const CG3D_IF&) = delete;
    CG3D_IF& operator=(const CG3D_IF&) = delete;

    // Device life.
    virtual int init(uint32_t window_style, int32_t width, int32_t height, int32_t windowed);
    // Start-up of a device: 0, 1 when it cannot start, 2 when it lacks a required capability; the
    // reason goes into `detail`. The base has no device and only initialises itself.
    virtual int init_device(uint32_t window_style, int32_t width, int32_t height, int32_t windowed,
                            int32_t min_texture, int32_t shader_requirement, int32_t japanese, char16_t* detail,
                            size_t detail_cap);
    // False when no device context exists (start-up could not make one).
    virtual bool has_device() const { return false; }
    virtual void change_display_mode(int32_t width, int32_t height, int32_t windowed);
    virtual int reset_device() { return 0; }
    virtual int present() { return 0; }
    // The frame drawn since the last one ends without being shown (something else is shown in its place).
    virtual void end_frame_unshown() {}
    void get_screen_size(int32_t* w, int32_t* h) const;

    // Texture slots. create_texture and load_texture free an existing slot of the id first.
    virtual int create_texture(int32_t id, int32_t w, int32_t h, int32_t render_target);
    virtual int load_texture(int32_t id, const char16_t* path, const void* memory, uint32_t a, uint32_t size,
                             int32_t b, int32_t render_target);
    int save_texture_image(int32_t id, const char16_t* path, int32_t bits, CIMAGE_SAVE_PARAM* param);
    void free_texture(int32_t id);
    void free_all_textures();
    int test_pixel_alpha(int32_t id, int32_t x, int32_t y, int32_t op, int32_t value);
    TEXTURE_SLOT* find_slot(int32_t id);
    int get_texture_alloc_size(int32_t id, int32_t* w, int32_t* h);
    int get_image_size(int32_t id, int32_t* w, int32_t* h);
    int32_t get_image_bit_depth(int32_t id);
    CIMAGE_INFO get_image_info(int32_t id);
    void rename_slot(int32_t from, int32_t to);
    int swap_slots(int32_t a, int32_t b);
    void set_target_screen();
    int set_target_texture(int32_t id);
    virtual void fill_texture(int32_t id, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void set_texture_rgb(int32_t id, uint8_t r, uint8_t g, uint8_t b);
    void set_texture_alpha(int32_t id, uint8_t a);
    CLIP_RECT* get_clip_rect() { return &clip_; }
    int64_t get_texture_memory();

    // Lines.
    void draw_line(int32_t target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
    void draw_line_colours(int32_t target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c0,
                           uint32_t c1);
    void draw_grid(int32_t target, int32_t x, int32_t y, int32_t width, int32_t height, int32_t scale_x,
                   int32_t scale_y, int32_t cell, int32_t subdivisions, int32_t reveal);

    // Per-slot draw parameters; 1 when the slot is missing.
    int set_sprite_rotation(int32_t id, float x, float y, float z);
    int set_sprite_scale(int32_t id, float x, float y, float z);
    int set_sprite_tint(int32_t id, int32_t r, int32_t g, int32_t b);
    int set_sprite_opacity(int32_t id, int32_t opacity);
    int set_sprite_value(int32_t id, int32_t value);
    int set_sprite_pivot(int32_t id, float x, float y);
    int set_sprite_pair_a(int32_t id, float a, float b);
    int set_sprite_mask_offset(int32_t id, float x, float y);

    // The draw call (effect kinds of the compositor, flag G2D_CLIP_FLAG clips to the clip rectangle).
    void draw_image(int32_t target, int32_t source, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                    int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11);
    // draw_image for a picture whose pixels are read next: a lock reads the drawn content back by itself,
    // so nothing more is done here.
    void draw_image_keep(int32_t target, int32_t source, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                         int32_t w, int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10,
                         int32_t p11);
    int lock_texture(int32_t id, int32_t* pitch, uint8_t** bits, const G3D_RECT* rect, int32_t write);
    int unlock_texture(int32_t id);

    // Extra camera n (0-3), null for other numbers.
    CG3D_CAMERA* get_camera(int32_t n) { return n >= 0 && n < 4 ? &extra_cameras_[n] : nullptr; }
    int upload_from_g2d(int32_t id, CG2D* g);
    int download_to_g2d(int32_t id, CG2D* g);
    virtual int capture_to_g2d(CG2D* g, int32_t id) { (void)g, (void)id; return 1; }
    virtual int capture_to_texture(int32_t id) { (void)id; return 1; }

    // Main camera.
    void update_camera_viewport();
    void update_camera_size();
    void set_camera_position(float x, float y, float z);
    void set_camera_rotation(float x, float y, float z);
    void set_camera_scale(float x, float y, float z);
    const G3D_MATRIX* get_view_projection() const { return camera_.get_view_projection(); }
    int camera_transformed() const { return camera_transformed_; }

    // Executes a list node by node and rewinds it; null means the interface's own list.
    int execute_draw_list(CG3D_PRIMITIVE* list);

    int32_t current_target() const { return current_target_; }
    int32_t current_blend() const { return current_blend_; }

protected:
    // Node executors: each returns the last node it consumed. The base does nothing.
    virtual PRIMITIVE_NODE* exec_line(PRIMITIVE_NODE* n) { return n; }
    virtual PRIMITIVE_NODE* exec_sprites(PRIMITIVE_NODE* n) { return n; }
    virtual PRIMITIVE_NODE* exec_fill_rect(PRIMITIVE_NODE* n) { return n; }
    virtual PRIMITIVE_NODE* exec_set_target(PRIMITIVE_NODE* n) { return n; }
    virtual PRIMITIVE_NODE* exec_clear(PRIMITIVE_NODE* n) { return n; }
    virtual PRIMITIVE_NODE* exec_scissor(PRIMITIVE_NODE* n) { return n; }
    virtual PRIMITIVE_NODE* exec_colour_mask(PRIMITIVE_NODE* n) { return n; }
    virtual PRIMITIVE_NODE* exec_blend(PRIMITIVE_NODE* n) { return n; }

    // A new, empty texture object of this device.
    virtual CG3D_TEXTURE* new_texture() = 0;

    // Inserts a built texture under id (freeing the old one); the texture is deleted on failure.
    int insert_slot(int32_t id, CG3D_TEXTURE* t, const CIMAGE_INFO* info);
    // Target size: the logical size for -1, the picture size of a slot; 1 when the slot is missing.
    int target_size(int32_t target, int32_t* w, int32_t* h);
    // The executors' record of the bound target and blend kind.
    void set_current_target(int32_t id) { current_target_ = id; }
    void set_current_blend(int32_t kind) { current_blend_ = kind; }

    // Draw requests and effect builders.
    void append_sprite_draw(DRAW_REQUEST* r, int keep);
    void append_colour_mask(DRAW_REQUEST* r, int32_t mask);
    void set_draw_colour(DRAW_REQUEST* r, float cr, float cg, float cb, float ca);
    void draw_effect_software(DRAW_REQUEST* r);
    void fx_copy(DRAW_REQUEST* r);
    void fx_channel_fade(DRAW_REQUEST* r);
    void fx_half(DRAW_REQUEST* r);
    void fx_add_level(DRAW_REQUEST* r, int32_t blend);
    void fx_add(DRAW_REQUEST* r, int32_t blend);
    void fx_channel_offset(DRAW_REQUEST* r);
    void fx_fill_rect(DRAW_REQUEST* r);
    void fx_gamma_blend(DRAW_REQUEST* r);
    void fx_grey_family(DRAW_REQUEST* r, int32_t technique, int32_t alpha_rule);
    void fx_grayscale(DRAW_REQUEST* r);
    void fx_rotate(DRAW_REQUEST* r);
    void fx_rotate_degrees(DRAW_REQUEST* r);
    int fx_scale(DRAW_REQUEST* r, int32_t dest_w, int32_t dest_h, int32_t flags, int32_t level, bool any_filter);
    void fx_flip(DRAW_REQUEST* r);
    void fx_mosaic(DRAW_REQUEST* r);
    void fx_invert(DRAW_REQUEST* r);
    void fx_noise(DRAW_REQUEST* r);
    void fx_colourise(DRAW_REQUEST* r);
    void fx_blend(DRAW_REQUEST* r, const int32_t tint[3], const float mask_offset[2], int32_t blend);
    void fx_composite(DRAW_REQUEST* r);
    void fx_rotate_alpha(DRAW_REQUEST* r);
    void fx_wave(DRAW_REQUEST* r);
    void fx_wave_alpha(DRAW_REQUEST* r);
    void wave_rows(DRAW_REQUEST* r);

    // Every pixel of the picture becomes (pixel & keep) | set.
    void rewrite_pixels(int32_t id, uint32_t keep, uint32_t set);
    // Copies the target into slot -99 so that a self-draw reads an unchanged picture; 1 on failure.
    int prepare_self_copy(int32_t target, int32_t w, int32_t h);

    void* window_ = nullptr;
    uint32_t window_style_ = 0;
    std::recursive_mutex draw_lock_;
    int32_t width_ = 0, height_ = 0, windowed_ = 1, full_w_ = 0, full_h_ = 0;
    // Written by the drawing thread; a loader thread that frees the current target marks it freed.
    std::atomic<int32_t> current_target_{-1};
    int32_t current_blend_ = -1;
    CLIP_RECT clip_ = {};
    CG3D_CAMERA camera_;
    CG3D_CAMERA extra_cameras_[4];
    int camera_transformed_ = 0;
    CG3D_PRIMITIVE list_;
    std::map<int32_t, TEXTURE_SLOT> slots_;
    std::recursive_mutex slot_lock_;
    CG2D* fallback_ = nullptr;  // the compositor of the software fallback (made by the implementation)
};

// Renderer kind 1 builds the device over the window; other kinds give null. The caller then calls init.
CG3D_IF* g3d_create(int32_t kind, void* window);
void g3d_destroy(CG3D_IF* g);
