/*
 * Holds textures in numbered slots, each with its picture info and sprite parameters, and turns
 * target switches and lines into draw-list nodes that are executed as soon as they are queued. The
 * slot map owns its textures; slot_lock_ guards the map, while draw_lock_ covers queueing and
 * executing. init has to run before any drawing, since it creates the list's arena. When the
 * current target's slot is freed, renamed or swapped, current_target_ becomes G3D_TARGET_FREED, so
 * that a later switch binds the texture again.
 */
#include "engine/graphics/g3d.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// ---- per-slot draw parameters ----

int sprite_get_texture_size(const CG3D_SPRITE* s, int32_t* w, int32_t* h)
{
    // A sprite without a texture reports failure and a zero size, so the outputs are defined even
    // if the caller ignores the result.
    if (!s->texture) {
        *w = *h = 0;
        return 1;
    }
    s->texture->get_image_size(w, h);
    return 0;
}

void sprite_set_opacity(CG3D_SPRITE* s, int32_t opacity)
{
    s->opacity = opacity;
    s->opacity_set = 1;
}

void sprite_set_tint(CG3D_SPRITE* s, int32_t r, int32_t g, int32_t b)
{
    s->tint[0] = r, s->tint[1] = g, s->tint[2] = b;
}

void sprite_set_rotation(CG3D_SPRITE* s, float x, float y, float z)
{
    s->rotation[0] = x, s->rotation[1] = y, s->rotation[2] = z;
    // Set even for zero angles, unlike scale_used: a rotation of 0 still makes sprite_shape_quad
    // choose the picture centre as pivot.
    s->rotation_used = 1;
}

void sprite_set_pair_a(CG3D_SPRITE* s, float a, float b)
{
    s->pair_a[0] = a, s->pair_a[1] = b;
}

void sprite_set_scale(CG3D_SPRITE* s, float x, float y, float z)
{
    s->scale[0] = x, s->scale[1] = y, s->scale[2] = z;
    // Setting the scale back to 1, 1, 1 clears the flag, and sprite_shape_quad then leaves scale
    // and pivot alone.
    s->scale_used = (x != 1.0f || y != 1.0f || z != 1.0f) ? 1 : 0;
}

void sprite_set_pivot(CG3D_SPRITE* s, float x, float y)
{
    // sprite_shape_quad reads this pivot only while scale_used is set; rotation by itself turns
    // about the picture centre.
    s->pivot[0] = x, s->pivot[1] = y;
}

void sprite_set_mask_offset(CG3D_SPRITE* s, float x, float y)
{
    s->mask_offset[0] = x, s->mask_offset[1] = y;
}

int sprite_set_texture(CG3D_SPRITE* s, CG3D_TEXTURE* t)
{
    // The sprite borrows the pointer and does not free it. Null is stored too, and reported as 1.
    s->texture = t;
    return t ? 0 : 1;
}

// Writes only the outputs whose flag is set, so the caller must fill rotation, scale, pivot and
// transform with defaults first.
void sprite_shape_quad(const CG3D_SPRITE* s, int32_t w, int32_t h, float rotation[3], float scale[3],
                       float pivot[2], uint8_t* transform)
{
    if (s->rotation_used) {
        // Degrees become radians here (90 gives about 1.5708), as g3d_quad_matrix passes the
        // angles straight to sin and cos.
        for (int i = 0; i < 3; ++i) rotation[i] = s->rotation[i] * 0.017453292f;
        pivot[0] = float(w) * 0.5f, pivot[1] = float(h) * 0.5f;
        *transform = (s->rotation[0] != 0 || s->rotation[1] != 0 || s->rotation[2] != 0) ? 1 : 0;
    }
    // Runs after the rotation step on purpose of order: with both flags set, the sprite's own
    // pivot replaces the centre, and transform follows the scale.
    if (s->scale_used) {
        for (int i = 0; i < 3; ++i) scale[i] = s->scale[i];
        pivot[0] = s->pivot[0], pivot[1] = s->pivot[1];
        *transform = (s->scale[0] != 1 || s->scale[1] != 1 || s->scale[2] != 1) ? 1 : 0;
    }
}

// Scales and turns a quad about its pivot, then moves it to x, y. With pivot (50, 30), scale 2, no
// rotation and position (10, 20), the corner (0, 0) goes to (-50, -30), (-100, -60), (-50, -30)
// and ends at (-40, -10).
G3D_MATRIX g3d_quad_matrix(const float pivot[2], const float scale[3], const float rotation[3], float x, float y)
{
    auto translation = [](float tx, float ty) {
        return G3D_MATRIX{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {tx, ty, 0, 1}}};
    };
    // Rotations for row vectors (p x M).
    const float cz = std::cos(rotation[2]), sz = std::sin(rotation[2]);
    const float cx = std::cos(rotation[0]), sx = std::sin(rotation[0]);
    const float cy = std::cos(rotation[1]), sy = std::sin(rotation[1]);
    // Array order is application order: scale, then the turns about z, x and y, then the pivot
    // restored, then the position. Rotations do not commute, so swapping entries changes the
    // picture.
    const G3D_MATRIX steps[] = {
        G3D_MATRIX{{{scale[0], 0, 0, 0}, {0, scale[1], 0, 0}, {0, 0, scale[2], 0}, {0, 0, 0, 1}}},
        G3D_MATRIX{{{cz, sz, 0, 0}, {-sz, cz, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        G3D_MATRIX{{{1, 0, 0, 0}, {0, cx, sx, 0}, {0, -sx, cx, 0}, {0, 0, 0, 1}}},
        G3D_MATRIX{{{cy, 0, -sy, 0}, {0, 1, 0, 0}, {sy, 0, cy, 0}, {0, 0, 0, 1}}},
        translation(pivot[0], pivot[1]),
        translation(x, y),
    };
    G3D_MATRIX m = translation(-pivot[0], -pivot[1]);
    // The result is written over the first operand, so g3d_matrix_multiply must accept the same
    // matrix as input and output.
    for (const G3D_MATRIX& step : steps) g3d_matrix_multiply(&m, &m, &step);
    return m;
}

// ---- the interface ----

CG3D_IF::CG3D_IF() = default;

CG3D_IF::~CG3D_IF()
{
    free_all_textures();
    if (fallback_) {
        // The fallback's contents are released while the object still exists; delete comes after.
        g2d_free_all(fallback_);
        delete fallback_;
    }
}

int CG3D_IF::init(uint32_t window_style, int32_t width, int32_t height, int32_t windowed)
{
    window_style_ = window_style;
    width_ = full_w_ = width;
    height_ = full_h_ = height;
    windowed_ = windowed;
    rect_set(&clip_, 0, 0, width, height);
    // Without the arena no node can be queued, so failure ends init before the cameras get their
    // size.
    if (prim_create_arena(&list_, 32 * 1024)) return 1;
    camera_.set_viewport_reset(width, height);
    for (CG3D_CAMERA& cam : extra_cameras_) cam.init(width, height);
    return 0;
}

int CG3D_IF::init_device(uint32_t window_style, int32_t width, int32_t height, int32_t windowed, int32_t min_texture,
                         int32_t shader_requirement, int32_t japanese, char16_t* detail, size_t detail_cap)
{
    (void)min_texture, (void)shader_requirement, (void)japanese;
    // The detail text starts out empty, so the caller can read it whatever the result. A capacity
    // of 0 leaves no room even for the terminator.
    if (detail && detail_cap) detail[0] = 0;
    return init(window_style, width, height, windowed);
}

void CG3D_IF::change_display_mode(int32_t width, int32_t height, int32_t windowed)
{
    // The new mode is stored before reset_device so that the reset can work from it. width_ and
    // height_, which get_screen_size reports, are not changed here.
    full_w_ = width, full_h_ = height, windowed_ = windowed;
    reset_device();
}

void CG3D_IF::get_screen_size(int32_t* w, int32_t* h) const
{
    *w = width_, *h = height_;
}

// Takes ownership of t. The slot is prepared before the lock is taken, which keeps the locked part
// short.
int CG3D_IF::insert_slot(int32_t id, CG3D_TEXTURE* t, const CIMAGE_INFO* info)
{
    TEXTURE_SLOT local;
    local.id = id;
    local.info = *info;
    local.texture = t;
    sprite_set_texture(&local.sprite, t);
    std::lock_guard<std::recursive_mutex> lock(slot_lock_);
    auto it = slots_.find(id);
    // The comparison with t keeps a texture that is already in the slot from being deleted just
    // before it is stored again.
    if (it != slots_.end() && it->second.texture && it->second.texture != t) {
        // A worker may have filled the id again meanwhile: the newer picture wins, the older is freed.
        it->second.texture->release();
        delete it->second.texture;
    }
    slots_[id] = local;
    return 0;
}

int CG3D_IF::create_texture(int32_t id, int32_t w, int32_t h, int32_t render_target)
{
    // The old picture goes first, so a failed creation leaves the id empty rather than showing the
    // previous texture.
    free_texture(id);
    CG3D_TEXTURE* t = new_texture();
    if (!t) return 1;
    if (t->create(w, h, render_target)) {
        delete t;
        return 1;
    }
    // Only the size is known for a blank texture; the other fields, bits among them, keep the
    // values of an empty CIMAGE_INFO.
    CIMAGE_INFO info = {};
    info.width = w, info.height = h;
    return insert_slot(id, t, &info);
}

int CG3D_IF::load_texture(int32_t id, const char16_t* path, const void* memory, uint32_t a, uint32_t size,
                          int32_t b, int32_t render_target)
{
    (void)b;
    free_texture(id);
    CG3D_TEXTURE* t = new_texture();
    if (!t) return 1;
    // Loading happens outside slot_lock_, so other threads can use the slots meanwhile. A texture
    // that fails here was never in a slot and is deleted directly.
    if (t->load_image(path, memory, a, size, render_target)) {
        delete t;
        return 1;
    }
    const CIMAGE_INFO info = t->get_image_info();
    return insert_slot(id, t, &info);
}

void CG3D_IF::free_texture(int32_t id)
{
    {
        std::lock_guard<std::recursive_mutex> lock(slot_lock_);
        auto it = slots_.find(id);
        if (it == slots_.end()) return;
        if (it->second.texture) {
            it->second.texture->release();
            delete it->second.texture;
        }
        slots_.erase(it);
    }
    // The exchange marks the target as freed only if it is still this id, so a switch made
    // meanwhile is kept. It needs a local copy because a failed exchange overwrites its expected
    // value.
    int32_t was = id;
    current_target_.compare_exchange_strong(was, G3D_TARGET_FREED);
}

void CG3D_IF::free_all_textures()
{
    std::lock_guard<std::recursive_mutex> lock(slot_lock_);
    for (auto& [id, slot] : slots_) {
        if (slot.texture) {
            slot.texture->release();
            delete slot.texture;
        }
    }
    slots_.clear();
    // A screen target does not depend on any slot and stays as it is.
    if (g3d_is_slot_id(current_target_)) current_target_ = G3D_TARGET_FREED;
}

// The lock ends on return, so the pointer holds only while the id is not freed, renamed or
// replaced; callers should use it briefly and not store it.
TEXTURE_SLOT* CG3D_IF::find_slot(int32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(slot_lock_);
    auto it = slots_.find(id);
    return it == slots_.end() ? nullptr : &it->second;
}

int CG3D_IF::get_texture_alloc_size(int32_t id, int32_t* w, int32_t* h)
{
    TEXTURE_SLOT* s = find_slot(id);
    // On failure w and h are left untouched, whereas get_image_size sets them to zero.
    if (!s || !s->texture) return 1;
    s->texture->get_alloc_size(w, h);
    return 0;
}

int CG3D_IF::get_image_size(int32_t id, int32_t* w, int32_t* h)
{
    TEXTURE_SLOT* s = find_slot(id);
    if (!s) {
        *w = *h = 0;
        return 1;
    }
    return sprite_get_texture_size(&s->sprite, w, h);
}

int32_t CG3D_IF::get_image_bit_depth(int32_t id)
{
    TEXTURE_SLOT* s = find_slot(id);
    // A missing id gives -1, which keeps it apart from a slot whose info holds a depth of 0.
    return s ? s->info.bits : -1;
}

CIMAGE_INFO CG3D_IF::get_image_info(int32_t id)
{
    TEXTURE_SLOT* s = find_slot(id);
    CIMAGE_INFO info = {};
    if (s) info = s->info;
    return info;
}

void CG3D_IF::rename_slot(int32_t from, int32_t to)
{
    // Renaming onto itself keeps the slot; a replaced slot of `to` gives up its texture.
    if (from == to) return;
    {
        std::lock_guard<std::recursive_mutex> lock(slot_lock_);
        auto it = slots_.find(from);
        // A missing source returns before `to` is looked at, so the picture there survives.
        if (it == slots_.end()) return;
        // Copied before the erase, which invalidates the iterator. Info and sprite parameters
        // travel with the texture.
        TEXTURE_SLOT moved = it->second;
        moved.id = to;
        slots_.erase(it);
        auto old = slots_.find(to);
        if (old != slots_.end() && old->second.texture) {
            old->second.texture->release();
            delete old->second.texture;
        }
        slots_[to] = moved;
    }
    // The device texture moved: a switch to either id must bind it afresh.
    if (current_target_ == from || current_target_ == to) current_target_ = G3D_TARGET_FREED;
}

int CG3D_IF::swap_slots(int32_t a, int32_t b)
{
    {
        std::lock_guard<std::recursive_mutex> lock(slot_lock_);
        auto ia = slots_.find(a), ib = slots_.find(b);
        if (ia == slots_.end() || ib == slots_.end()) return 1;
        // The swap exchanges the id fields along with everything else, so they are set again to
        // match their keys.
        std::swap(ia->second, ib->second);
        ia->second.id = a, ib->second.id = b;
    }
    if (current_target_ == a || current_target_ == b) current_target_ = G3D_TARGET_FREED;
    return 0;
}

int CG3D_IF::test_pixel_alpha(int32_t id, int32_t x, int32_t y, int32_t op, int32_t value)
{
    TEXTURE_SLOT* s = find_slot(id);
    if (!s || !s->texture) return 0;
    int32_t w = 0, h = 0;
    s->texture->get_image_size(&w, &h);
    // Points outside the picture count as no match, the same result as a missing texture or a
    // failed lock.
    if (x < 0 || x >= w || y < 0 || y >= h) return 0;
    int32_t pitch = 0;
    uint8_t* bits = nullptr;
    if (s->texture->lock(&pitch, &bits, nullptr, 0)) return 0;
    // Pitch counts bytes, a pixel takes four and alpha is the last: x = 5, y = 2 with a pitch of
    // 1024 reads byte 2048 + 20 + 3 = 2071.
    const int32_t a = bits[size_t(y) * pitch + size_t(x) * 4 + 3];
    s->texture->unlock();
    return g2d_alpha_compare(a, op, value);
}

int CG3D_IF::save_texture_image(int32_t id, const char16_t* path, int32_t bits, CIMAGE_SAVE_PARAM* param)
{
    CIMAGE_SAVE_PARAM local;
    // The caller's settings are merged into a local copy, and a refused combination ends the call
    // before any texture is touched.
    if (img_save_param_init(&local, path, bits, param)) return 1;
    TEXTURE_SLOT* s = find_slot(id);
    if (!s || !s->texture) return 1;
    int32_t w = 0, h = 0;
    s->texture->get_image_size(&w, &h);
    if (w < 1 || h < 1) return 1;
    // The cast makes the product size_t wide, so large pictures do not overflow 32-bit arithmetic.
    uint32_t* copy = static_cast<uint32_t*>(std::malloc(size_t(w) * h * 4));
    if (!copy) return 1;
    int32_t pitch = 0;
    uint8_t* src = nullptr;
    if (s->texture->lock(&pitch, &src, nullptr, 0)) {
        std::free(copy);
        return 1;
    }
    // img_save gets no pitch, so the rows are packed tightly, dropping any padding the texture has
    // at the end of a row.
    for (int32_t y = 0; y < h; ++y) std::memcpy(copy + size_t(y) * w, src + size_t(y) * pitch, size_t(w) * 4);
    // Unlocked before saving, so the texture is not held during encoding and file work.
    s->texture->unlock();
    const int result = img_save(copy, w, h, &local);
    // Only the written size goes back to the caller, and also when saving failed; param may be
    // null.
    if (param) param->written_size = local.written_size;
    std::free(copy);
    return result;
}

void CG3D_IF::set_target_screen()
{
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    // Queueing and executing share one hold of draw_lock_, so no other thread can slip a node in
    // between.
    prim_append_target(&list_, G3D_TARGET_SCREEN);
    execute_draw_list(nullptr);
}

int CG3D_IF::set_target_texture(int32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    prim_append_target(&list_, id);
    execute_draw_list(nullptr);
    return 0;
}

void CG3D_IF::fill_texture(int32_t id, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    TEXTURE_SLOT* s = find_slot(id);
    // Packs as 0xAARRGGBB: r = 0x12, g = 0x34, b = 0x56, a = 0xFF gives 0xFF123456.
    if (s && s->texture) s->texture->fill(uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
}

// Bits in keep survive and set is merged in, so set should hold just bits outside keep. Setting
// alpha 0x40 turns 0x80112233 into 0x40112233.
void CG3D_IF::rewrite_pixels(int32_t id, uint32_t keep, uint32_t set)
{
    TEXTURE_SLOT* s = find_slot(id);
    if (!s || !s->texture) return;
    int32_t pitch = 0, w = 0, h = 0;
    uint8_t* bits = nullptr;
    s->texture->get_image_size(&w, &h);
    if (s->texture->lock(&pitch, &bits, nullptr, 1)) return;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * pitch);
        for (int32_t x = 0; x < w; ++x) row[x] = (row[x] & keep) | set;
    }
    s->texture->unlock();
}

void CG3D_IF::set_texture_rgb(int32_t id, uint8_t r, uint8_t g, uint8_t b)
{
    rewrite_pixels(id, 0xFF000000u, uint32_t(r) << 16 | uint32_t(g) << 8 | b);
}

void CG3D_IF::set_texture_alpha(int32_t id, uint8_t a)
{
    rewrite_pixels(id, 0x00FFFFFFu, uint32_t(a) << 24);
}

int64_t CG3D_IF::get_texture_memory()
{
    std::lock_guard<std::recursive_mutex> lock(slot_lock_);
    int64_t sum = 0;
    for (auto& [id, slot] : slots_) {
        if (!slot.texture) continue;
        int32_t w = 0, h = 0;
        slot.texture->get_alloc_size(&w, &h);
        // Counts four bytes per allocated pixel in 64 bits: 4096 x 4096 adds 67108864.
        sum += int64_t(w) * h * 4;
    }
    return sum;
}

// ---- lines ----

void CG3D_IF::draw_line(int32_t target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    draw_line_colours(target, x0, y0, x1, y1, colour, colour);
}

void CG3D_IF::draw_line_colours(int32_t target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c0,
                                uint32_t c1)
{
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    auto* n = static_cast<PRIM_LINE_NODE*>(prim_alloc_node(&list_, PRIM_LINE, sizeof(PRIM_LINE_NODE)));
    // If the arena gives no node, this line is dropped, but the list is still executed.
    if (n) {
        n->target = target, n->x0 = x0, n->y0 = y0, n->x1 = x1, n->y1 = y1, n->colour0 = c0, n->colour1 = c1;
    }
    execute_draw_list(nullptr);
}

void CG3D_IF::draw_grid(int32_t target, int32_t x, int32_t y, int32_t width, int32_t height, int32_t scale_x,
                        int32_t scale_y, int32_t cell, int32_t subdivisions, int32_t reveal)
{
    if (cell <= 0 || width <= 0 || height <= 0) return;
    if (reveal < 0) reveal = 0;
    if (reveal > 100) reveal = 100;
    // A scale of 25600 means one pixel per unit; 12800 with a cell of 32 gives 16 pixels. The
    // 64-bit product cannot overflow.
    const int64_t cw = int64_t(scale_x) * cell / 25600, ch = int64_t(scale_y) * cell / 25600;
    const int64_t area_w = int64_t(width) * scale_x / 25600, area_h = int64_t(height) * scale_y / 25600;
    // A cell that shrinks below one pixel would put all its lines on the same spot, so nothing is
    // drawn.
    if (cw <= 0 || ch <= 0 || area_w <= 0 || area_h <= 0) return;
    // With subdivisions a partly filled last cell counts too: width 100 and cell 32 give 4 columns
    // instead of 3. Lines past the area are dropped by hline and vline.
    const int64_t cols = width / cell + (subdivisions >= 2 ? 1 : 0);
    const int64_t rows = height / cell + (subdivisions >= 2 ? 1 : 0);
    // A guide grid of more lines than any screen has pixels is refused.
    constexpr int64_t kMaxLines = 8192;
    if (cols > kMaxLines || rows > kMaxLines || (subdivisions >= 2 && int64_t(subdivisions) * (cols + rows) > kMaxLines))
        return;
    // Line lengths by reveal: horizontal lines grow first, vertical lines after the half.
    const int64_t h_len = reveal <= 50 ? area_w * reveal / 50 : area_w;
    // At reveal 75 and a scaled height of 200 the vertical lines are 200 * 25 / 50 = 100 pixels
    // long, and the horizontal ones are complete.
    const int64_t v_len = reveal <= 50 ? 0 : area_h * (reveal - 50) / 50;
    constexpr uint32_t kMinor = 0xFF808080u, kMajor = 0xFF4AFF84u;
    // The limit is inclusive, so a line exactly on the far edge is drawn.
    auto hline = [&](int64_t py, uint32_t c) {
        if (py <= area_h && h_len > 0) draw_line(target, x, int32_t(y + py), int32_t(x + h_len), int32_t(y + py), c);
    };
    auto vline = [&](int64_t px, uint32_t c) {
        if (px <= area_w && v_len > 0) draw_line(target, int32_t(x + px), y, int32_t(x + px), int32_t(y + v_len), c);
    };
    // Subdivisions must stay below the cell's pixel size, which keeps minor lines at least a pixel
    // apart and both steps above zero.
    if (subdivisions >= 2 && subdivisions < cw && subdivisions < ch) {
        // Minor positions in 1/4096 units.
        const int64_t step_x = cw * 4096 / subdivisions, step_y = ch * 4096 / subdivisions;
        // Positions on a major line are skipped: a 32-pixel cell in 4 parts steps by 32768, giving
        // 8, 16 and 24, while 32 is left to the major pass.
        for (int64_t p = step_y; p < area_h * 4096; p += step_y)
            if ((p / 4096) % ch) hline(p / 4096, kMinor);
        for (int64_t p = step_x; p < area_w * 4096; p += step_x)
            if ((p / 4096) % cw) vline(p / 4096, kMinor);
    }
    // Drawn after the minor lines so that major ones end up on top. Counting from 1 leaves out the
    // top and left edges.
    for (int64_t i = 1; i <= rows; ++i) hline(i * ch, kMajor);
    for (int64_t i = 1; i <= cols; ++i) vline(i * cw, kMajor);
}

// ---- per-slot draw parameters ----

#define G3D_SPRITE_SETTER(call)            \
    TEXTURE_SLOT* s = find_slot(id);       \
    if (!s) return 1;                      \
    call;                                  \
    return 0

// The macro is the whole body, returns included: 1 for an unknown id with nothing changed, else 0.
// These setters store values for later draws and queue nothing.
int CG3D_IF::set_sprite_rotation(int32_t id, float x, float y, float z)
{
    G3D_SPRITE_SETTER(sprite_set_rotation(&s->sprite, x, y, z));
}
int CG3D_IF::set_sprite_scale(int32_t id, float x, float y, float z)
{
    G3D_SPRITE_SETTER(sprite_set_scale(&s->sprite, x, y, z));
}
int CG3D_IF::set_sprite_tint(int32_t id, int32_t r, int32_t g, int32_t b)
{
    G3D_SPRITE_SETTER(sprite_set_tint(&s->sprite, r, g, b));
}
int CG3D_IF::set_sprite_opacity(int32_t id, int32_t opacity)
{
    G3D_SPRITE_SETTER(sprite_set_opacity(&s->sprite, opacity));
}
int CG3D_IF::set_sprite_value(int32_t id, int32_t value)
{
    G3D_SPRITE_SETTER(s->sprite.value = value);
}
int CG3D_IF::set_sprite_pivot(int32_t id, float x, float y)
{
    G3D_SPRITE_SETTER(sprite_set_pivot(&s->sprite, x, y));
}
int CG3D_IF::set_sprite_pair_a(int32_t id, float a, float b)
{
    G3D_SPRITE_SETTER(sprite_set_pair_a(&s->sprite, a, b));
}
int CG3D_IF::set_sprite_mask_offset(int32_t id, float x, float y)
{
    G3D_SPRITE_SETTER(sprite_set_mask_offset(&s->sprite, x, y));
}
#undef G3D_SPRITE_SETTER

// ---- pixel access ----

int CG3D_IF::lock_texture(int32_t id, int32_t* pitch, uint8_t** bits, const G3D_RECT* rect, int32_t write)
{
    // After a success the caller must call unlock_texture with the same id. That call looks the
    // slot up again, so the id must not be renamed or swapped in between.
    TEXTURE_SLOT* s = find_slot(id);
    if (!s || !s->texture) return 1;
    return s->texture->lock(pitch, bits, rect, write);
}

int CG3D_IF::unlock_texture(int32_t id)
{
    TEXTURE_SLOT* s = find_slot(id);
    if (!s || !s->texture) return 1;
    return s->texture->unlock();
}

int CG3D_IF::upload_from_g2d(int32_t id, CG2D* g)
{
    TEXTURE_SLOT* s = find_slot(id);
    // The same id names both the slot and the CG2D image; a null g is treated as a missing image.
    G2D_IMAGE_RECORD* img = g ? g2d_find_image(g, id) : nullptr;
    if (!s || !s->texture || !img) return 1;
    // write_pixels copies no more than the texture's picture holds.
    return s->texture->write_pixels(img->pixels, img->width, img->height);
}

int CG3D_IF::download_to_g2d(int32_t id, CG2D* g)
{
    TEXTURE_SLOT* s = find_slot(id);
    G2D_IMAGE_RECORD* img = g ? g2d_find_image(g, id) : nullptr;
    if (!s || !s->texture || !img) return 1;
    int32_t pitch = 0, tw = 0, th = 0;
    uint8_t* bits = nullptr;
    s->texture->get_image_size(&tw, &th);
    if (s->texture->lock(&pitch, &bits, nullptr, 0)) return 1;
    // The common area is copied: a 100 x 50 image and a 64 x 64 texture share 64 x 50, and the
    // rest of the image keeps its pixels.
    const int32_t w = img->width < tw ? img->width : tw, h = img->height < th ? img->height : th;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(img->pixels + size_t(y) * img->width, bits + size_t(y) * pitch, size_t(w) * 4);
    s->texture->unlock();
    return 0;
}

// ---- main camera ----

int CG3D_IF::target_size(int32_t target, int32_t* w, int32_t* h)
{
    // Anything that is not a slot id is measured as the screen, and that cannot fail.
    if (!g3d_is_slot_id(target)) {
        *w = width_, *h = height_;
        return 0;
    }
    return get_image_size(target, w, h);
}

void CG3D_IF::update_camera_viewport()
{
    int32_t w = width_, h = height_;
    // A failed lookup has already set w and h to zero, so the screen size is put back before the
    // camera sees it.
    if (g3d_is_slot_id(current_target_) && target_size(current_target_, &w, &h)) w = width_, h = height_;
    camera_.set_viewport_reset(w, h);
    camera_transformed_ = 0;
}

void CG3D_IF::update_camera_size()
{
    int32_t w = width_, h = height_;
    if (g3d_is_slot_id(current_target_) && target_size(current_target_, &w, &h)) w = width_, h = height_;
    // Unlike update_camera_viewport, this leaves camera_transformed_ as it was.
    camera_.set_viewport(w, h);
}

void CG3D_IF::set_camera_position(float x, float y, float z)
{
    camera_.set_position(x, y, z);
}

void CG3D_IF::set_camera_rotation(float x, float y, float z)
{
    camera_.set_rotation(x, y, z);
    // The flag is only raised here: going back to zero angles does not lower it,
    // update_camera_viewport does.
    if (x != 0 || y != 0 || z != 0) camera_transformed_ = 1;
}

void CG3D_IF::set_camera_scale(float x, float y, float z)
{
    camera_.set_scale(x, y, z);
    if (x != 1 || y != 1 || z != 1) camera_transformed_ = 1;
}

// ---- factory ----

CG3D_IF* g3d_create_device(void* window);

CG3D_IF* g3d_create(int32_t kind, void* window)
{
    // Kinds other than 1 give null, so the caller must check the result before init.
    return kind == 1 ? g3d_create_device(window) : nullptr;
}

void g3d_destroy(CG3D_IF* g)
{
    // Null is accepted, as delete ignores it.
    delete g;
}
