// The draw call of the drawing interface: a draw request filled from the call, an effect builder chosen by
// the effect kind that appends command nodes, and the execution of the lists.
#include "engine/base/random.h"
#include "engine/graphics/g3d.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr size_t kNodeAlign = alignof(PRIMITIVE_NODE);

template <typename T>
T* alloc_node(CG3D_PRIMITIVE* p, uint8_t kind)
{
    static_assert(sizeof(T) <= 255);
    return static_cast<T*>(prim_alloc_node(p, kind, sizeof(T)));
}

size_t rounded(size_t n)
{
    return (n + kNodeAlign - 1) / kNodeAlign * kNodeAlign;
}

// The quad covers its destination rectangle pixel for pixel (not turned, scaled, flipped or shifted, no
// camera) and its second texture's rectangle is that same rectangle: at each pixel's centre the second
// coordinates point at the centre of the pixel at the same place in the second texture.
bool quad_on_target_pixels(const PRIM_SPRITE_NODE* n)
{
    for (int i = 0; i < 3; ++i)
        if (n->rotation[i] != 0 || n->scale[i] != 1) return false;
    return n->transform == 0 && n->flip > 2 && n->uv_shift[0] == 0 && n->uv_shift[1] == 0 &&
           n->dest_shift[0] == 0 && n->dest_shift[1] == 0 && n->tex2_x == n->dx && n->tex2_y == n->dy &&
           n->tex2_w == n->w && n->tex2_h == n->h;
}

}  // namespace

// ---- command list ----

CG3D_PRIMITIVE::~CG3D_PRIMITIVE()
{
    std::free(arena);
}

int prim_create_arena(CG3D_PRIMITIVE* p, size_t capacity)
{
    std::free(p->arena);
    p->arena = static_cast<uint8_t*>(std::malloc(capacity ? capacity : 1));
    p->capacity = p->arena ? capacity : 0;
    prim_rewind(p);
    return p->arena ? 0 : 1;
}

void prim_rewind(CG3D_PRIMITIVE* p)
{
    p->used = 0;
    p->head = p->tail = nullptr;
    p->overflowed = false;
}

PRIMITIVE_NODE* prim_alloc_node(CG3D_PRIMITIVE* p, uint8_t kind, size_t size)
{
    const size_t n = rounded(size);
    if (!p->arena || n > 255 || p->used + n > p->capacity) {
        p->overflowed = true;
        return nullptr;
    }
    auto* node = reinterpret_cast<PRIMITIVE_NODE*>(p->arena + p->used);
    std::memset(node, 0, n);
    node->kind = kind;
    node->size = uint8_t(n);
    p->used += n;
    if (p->tail) p->tail->next = node;
    else p->head = node;
    p->tail = node;
    return node;
}

void prim_append_target(CG3D_PRIMITIVE* p, int32_t target)
{
    if (auto* n = alloc_node<PRIM_TARGET_NODE>(p, PRIM_TARGET)) n->target = target;
}

void prim_append_scissor(CG3D_PRIMITIVE* p, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (auto* n = alloc_node<PRIM_SCISSOR_NODE>(p, PRIM_SCISSOR)) n->x = x, n->y = y, n->width = w, n->height = h;
}

void prim_append_blend(CG3D_PRIMITIVE* p, int32_t blend)
{
    if (auto* n = alloc_node<PRIM_BLEND_NODE>(p, PRIM_BLEND)) n->blend = blend;
}

void prim_append_colour_mask(CG3D_PRIMITIVE* p, int32_t mask)
{
    if (auto* n = alloc_node<PRIM_COLOUR_MASK_NODE>(p, PRIM_COLOUR_MASK)) n->mask = mask;
}

int CG3D_IF::execute_draw_list(CG3D_PRIMITIVE* list)
{
    CG3D_PRIMITIVE* l = list ? list : &list_;
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    for (PRIMITIVE_NODE* n = l->head; n; n = n->next) {
        switch (n->kind) {
        case PRIM_LINE: n = exec_line(n); break;
        case PRIM_FILL: n = exec_fill_rect(n); break;
        case PRIM_SPRITE: n = exec_sprites(n); break;
        case PRIM_TARGET: n = exec_set_target(n); break;
        case PRIM_CLEAR: n = exec_clear(n); break;
        case PRIM_SCISSOR: n = exec_scissor(n); break;
        case PRIM_COLOUR_MASK: n = exec_colour_mask(n); break;
        case PRIM_BLEND: n = exec_blend(n); break;
        default: break;
        }
    }
    prim_rewind(l);
    return 0;
}

// ---- requests to nodes ----

void CG3D_IF::set_draw_colour(DRAW_REQUEST* r, float cr, float cg, float cb, float ca)
{
    r->colour[0] = cr, r->colour[1] = cg, r->colour[2] = cb, r->colour[3] = ca;
}

void CG3D_IF::append_colour_mask(DRAW_REQUEST* r, int32_t mask)
{
    prim_append_colour_mask(r->body, mask);
}

void CG3D_IF::append_sprite_draw(DRAW_REQUEST* r, int keep)
{
    TEXTURE_SLOT* slot = find_slot(r->source);
    if (!slot) return;
    const CG3D_SPRITE sp = slot->sprite;
    if (!keep && sp.opacity_set && sp.opacity != 255) {
        set_draw_colour(r, 1, 1, 1, float(sp.opacity) / 255.0f);
        r->blend = BLEND_NORMAL;
    }
    sprite_shape_quad(&sp, r->w, r->h, r->rotation, r->scale, r->pivot, &r->transform);
    prim_append_blend(r->body, g3d_blend_value(r->blend, r->alpha_mode));
    auto* n = alloc_node<PRIM_SPRITE_NODE>(r->body, PRIM_SPRITE);
    if (!n) return;
    n->dx = r->dx, n->dy = r->dy;
    n->source = r->source, n->sx = r->sx, n->sy = r->sy, n->w = r->w, n->h = r->h;
    n->tex2 = r->tex2, n->tex2_x = r->tex2_x, n->tex2_y = r->tex2_y, n->tex2_w = r->tex2_w, n->tex2_h = r->tex2_h;
    n->technique = r->technique;
    n->transform = camera_transformed_ ? 1 : r->transform;
    n->flip = r->flip;
    std::memcpy(n->params, r->params, sizeof n->params);
    std::memcpy(n->rotation, r->rotation, sizeof n->rotation);
    std::memcpy(n->scale, r->scale, sizeof n->scale);
    std::memcpy(n->pivot, r->pivot, sizeof n->pivot);
    n->extra = r->extra;
    std::memcpy(n->colour, r->colour, sizeof n->colour);
    std::memcpy(n->params2, r->params2, sizeof n->params2);
    std::memcpy(n->uv_shift, r->uv_shift, sizeof n->uv_shift);
    std::memcpy(n->dest_shift, r->dest_shift, sizeof n->dest_shift);
    // Adding or taking away a colour of zeros leaves the texel as it is: the plain texture technique draws
    // the same pixels with less work in the driver.
    const bool no_colour = n->colour[0] == 0 && n->colour[1] == 0 && n->colour[2] == 0 && n->colour[3] == 0;
    if ((n->technique == G3D_TECH_ADD || n->technique == G3D_TECH_SUB) && no_colour) n->technique = G3D_TECH_COPY;
    // The level blend of a quad laid on the target's pixels as they are reads the target's copy through its
    // second coordinates, which then point at the pixel being drawn.
    if (n->technique == G3D_TECH_LEVEL && quad_on_target_pixels(n)) n->technique = G3D_TECH_LEVEL_ALIGNED;
}

// ---- effect builders ----
//
// Each builder draws what the compositor's operation of the same kind draws, including what becomes of the
// target's alpha, so that a game looks the same on both renderers.

namespace {

// The alpha byte rule of kinds 23 and 37 (0 cleared, 1 kept, 2 joined with the source's); -1 for values
// with which the compositor draws nothing.
int32_t alpha_mode_of(int32_t mode)
{
    return mode == 0 ? G3D_ALPHA_ZERO : mode == 1 ? G3D_ALPHA_KEEP : mode == 2 ? G3D_ALPHA_MAX : -1;
}

// sin of a whole number of degrees, as the compositor's waves take it.
int32_t wave_shift(int32_t degrees, int32_t amplitude)
{
    return int32_t(std::sin(float(degrees) * kDegToRad) * float(amplitude));
}

}  // namespace

void CG3D_IF::fx_copy(DRAW_REQUEST* r)
{
    r->technique = 1001, r->blend = BLEND_NONE;
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_channel_fade(DRAW_REQUEST* r)
{
    // Levels beyond 0..256 are taken at their ends, as the compositor takes them.
    auto level = [](int32_t v) { return v < 0 ? 0 : v > 256 ? 256 : v; };
    const int32_t lr = level(r->p7), lg = level(r->p8), lb = level(r->p9);
    if (lr == 256 && lg == 256 && lb == 256 && r->p10 == 0) {
        // The colours stay: only the alpha is cleared (a screen's transition layer while it is not fading).
        append_colour_mask(r, 8);
        set_draw_colour(r, 0, 0, 0, 0);
        r->technique = G3D_TECH_FILL, r->blend = BLEND_NONE;
        append_sprite_draw(r, 1);
        append_colour_mask(r, 15);
        return;
    }
    if (!g3d_is_slot_id(r->target)) {
        // The screen has no copy to read its own pixels from: blended, the result may round the other way.
        r->technique = 1002, r->blend = BLEND_NORMAL;
        const int32_t levels[3] = {lr, lg, lb};
        for (int i = 0; i < 3; ++i) {
            append_colour_mask(r, 1 << i);
            set_draw_colour(r, 1, 1, 1, 1.0f - float(levels[i]) / 256.0f);
            append_sprite_draw(r, 1);
        }
        append_colour_mask(r, 15);
        return;
    }
    // Each channel computed as the compositor computes it, from the target's own pixels (the draw reads them
    // from a copy of the target): a blend of the device would round where the compositor rounds down.
    r->technique = G3D_TECH_LEVEL, r->blend = BLEND_NONE;
    r->tex2 = G3D_SLOT_SELF;
    r->tex2_x = r->dx, r->tex2_y = r->dy, r->tex2_w = r->w, r->tex2_h = r->h;
    r->params[0] = float(lr), r->params[1] = float(lg), r->params[2] = float(lb), r->params[3] = float(lr);
    r->params2[0] = r->p10 != 0 ? 1.0f : 0.0f;
    append_sprite_draw(r, 1);
}

void CG3D_IF::fx_half(DRAW_REQUEST* r)
{
    r->technique = 1002, r->blend = BLEND_NORMAL, r->alpha_mode = G3D_ALPHA_ZERO;
    set_draw_colour(r, 1, 1, 1, r->p7 == 0 ? 0.5f : r->p7 == 1 ? 0.25f : 0.0f);
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_add_level(DRAW_REQUEST* r, int32_t blend)
{
    r->technique = 1020;
    set_draw_colour(r, (float(r->p7) / 256.0f + 1) / 2, (float(r->p8) / 256.0f + 1) / 2,
                    (float(r->p9) / 256.0f + 1) / 2, 0.5f);
    r->blend = uint8_t(blend);
    r->alpha_mode = blend == BLEND_ADD ? G3D_ALPHA_KEEP : G3D_ALPHA_ZERO;
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_add(DRAW_REQUEST* r, int32_t blend)
{
    r->technique = 1002, r->blend = uint8_t(blend);
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_channel_offset(DRAW_REQUEST* r)
{
    if (r->p7 > 0) {
        r->technique = 1004;
        set_draw_colour(r, float(r->p7) / 255, float(r->p8) / 255, float(r->p9) / 255, float(r->p10) / 255);
    } else {
        r->technique = 1012;
        set_draw_colour(r, float(-r->p7) / 255, float(-r->p8) / 255, float(-r->p9) / 255, float(-r->p10) / 255);
    }
    r->blend = BLEND_NONE;
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_fill_rect(DRAW_REQUEST* r)
{
    prim_append_blend(r->body, BLEND_NONE);
    auto* n = alloc_node<PRIM_FILL_NODE>(r->body, PRIM_FILL);
    r->source = r->target;
    if (!n) return;
    // Placed at the destination, where the compositor fills too.
    n->target = r->target, n->x = r->dx, n->y = r->dy, n->width = r->w, n->height = r->h;
    n->colour = uint32_t(r->p10 & 255) << 24 | uint32_t(r->p7 & 255) << 16 | uint32_t(r->p8 & 255) << 8 |
                uint32_t(r->p9 & 255);
}

void CG3D_IF::fx_gamma_blend(DRAW_REQUEST* r)
{
    r->technique = 1022;
    r->params[0] = float(r->p7) / 100, r->params[1] = float(r->p8) / 100, r->params[2] = float(r->p9) / 100;
    r->params[3] = 1.0f;
    r->blend = BLEND_NORMAL, r->alpha_mode = G3D_ALPHA_KEEP;
    append_sprite_draw(r, 0);
}

// Grey (23) and tinted grey (37): written as they are without P11, blended by the source alpha moved by
// P11 - 255 with it; the alpha byte follows the kind's alpha rule.
void CG3D_IF::fx_grey_family(DRAW_REQUEST* r, int32_t technique, int32_t alpha_rule)
{
    const int32_t mode = alpha_mode_of(alpha_rule);
    if (mode < 0) return;
    r->technique = technique;
    const bool blended = r->p11 != G2D_P_NONE;
    set_draw_colour(r, 1, 1, 1, blended ? float(r->p11) / 255 : 1.0f);
    r->blend = blended ? BLEND_NORMAL : BLEND_NONE;
    r->alpha_mode = uint8_t(mode);
    append_sprite_draw(r, 1);
}

void CG3D_IF::fx_grayscale(DRAW_REQUEST* r)
{
    fx_grey_family(r, 1023, r->p7);
}

void CG3D_IF::fx_colourise(DRAW_REQUEST* r)
{
    r->params[0] = float(r->p7), r->params[1] = float(r->p8), r->params[2] = float(r->p9), r->params[3] = 0;
    fx_grey_family(r, 1027, r->p10);
}

void CG3D_IF::fx_rotate(DRAW_REQUEST* r)
{
    // The whole source picture placed at (dx, dy), turned counter-clockwise on the screen by P7 hundredths of
    // a degree about the target's point (P8, P9), each pixel taking the nearest source pixel.
    int32_t pw = 0, ph = 0;
    if (get_image_size(r->source, &pw, &ph)) return;
    r->sx = 0, r->sy = 0, r->w = pw, r->h = ph;
    const float a = float(r->p7) * 0.01f * kDegToRad;
    r->rotation[2] = -a;
    r->pivot[0] = float(r->p8 - r->dx), r->pivot[1] = float(r->p9 - r->dy);
    // The compositor maps the destination pixel's corner, the device its centre: the quad moves by half a
    // pixel so that both cover and read the same pixels, and the texture coordinates on by a little so that
    // a corner on a pixel's edge reads the pixel it starts.
    r->dest_shift[0] = r->dest_shift[1] = 0.5f;
    r->uv_shift[0] = r->uv_shift[1] = 1.0f / 512;
    r->transform = 0;
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_rotate_degrees(DRAW_REQUEST* r)
{
    // A quarter turn into a corner of the target: 90 counter-clockwise into the bottom-left corner, 270
    // clockwise into the top-right one; other angles draw nothing.
    if (r->p7 != 90 && r->p7 != 270) return;
    r->pivot[0] = r->pivot[1] = 0;
    r->transform = 0;
    if (r->p7 == 90) {
        r->rotation[2] = -90.0f * kDegToRad;
        r->dx = 0, r->dy = r->target_h;
    } else {
        r->rotation[2] = 90.0f * kDegToRad;
        r->dx = r->target_w, r->dy = 0;
    }
    append_sprite_draw(r, 0);
}

// Kinds 36 and 48: the rectangle scaled to P7 x P8 at (dx, dy), sampled as the compositor steps through it;
// `level` is the alpha level of kind 48 (0 for 36). With the clip flag the compositor's fit and clip steps
// come first. 1 when the compositor would use a filter the device has no technique for.
int CG3D_IF::fx_scale(DRAW_REQUEST* r, int32_t dest_w, int32_t dest_h, int32_t flags, int32_t level, bool any_filter)
{
    int64_t dx = r->dx, dy = r->dy, sx = r->sx, sy = r->sy, w = r->w, h = r->h, pw = dest_w, ph = dest_h;
    if (r->kind & G2D_CLIP_FLAG) {
        if (flags & 2) {
            const int64_t hs = h ? ph * 4096 / h : 0, ws = w ? pw * 4096 / w : 0;
            if (ws > hs) pw = hs * w / 4096;
        }
        if (flags & 1) {
            pw = 2 * int64_t((float(pw) + 0.5f) * 0.5f);
            dx -= (pw - w) >> 1;
            ph = 2 * int64_t((float(ph) + 0.5f) * 0.5f);
            dy -= (ph - h) >> 1;
        }
        const int64_t dx0 = dx, dy0 = dy, sx0 = sx, sy0 = sy, w0 = pw, h0 = ph;
        if (w0 == 0 || h0 == 0) return 0;
        // The destination rectangle clipped, then mapped back onto the source.
        const int64_t left = clip_.x, top = clip_.y, right = left + clip_.width, bottom = top + clip_.height;
        const int64_t re = dx + pw, be = dy + ph;
        if (re <= left || right <= dx || be <= top || bottom <= dy) return 0;
        if (dx < left) pw -= left - dx, dx = left;
        if (re > right) pw -= re - right;
        if (dy < top) ph -= top - dy, dy = top;
        if (be > bottom) ph -= be - bottom;
        sx = sx0 + (dx - dx0) * w / w0;
        sy = sy0 + (dy - dy0) * h / h0;
        w = w * pw / w0;
        h = h * ph / h0;
    }
    if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0) return 0;
    if (!(flags & 0x10) && any_filter && (flags & 0xE0)) return 1;
    int32_t tw = 0, th = 0;
    if (get_image_size(r->source, &tw, &th)) return 0;
    // Source steps in 1/4096 pixels, as the compositor takes them.
    r->params[0] = float(uint32_t(w * 4096) / uint32_t(pw)), r->params[1] = float(uint32_t(h * 4096) / uint32_t(ph));
    r->params[2] = float(sx), r->params[3] = float(sy);
    const float big = 1e9f;
    r->params2[0] = sx + w >= tw ? float(pw - int64_t(float(pw) / float(w))) : big;
    r->params2[1] = sy + h >= th ? float(ph - int64_t(float(ph) / float(h))) : big;
    r->params2[2] = float(level) / 255;
    r->technique = (flags & 0x10) ? G3D_TECH_STRETCH_BILINEAR : G3D_TECH_STRETCH_NEAREST;
    // The quad is the destination rectangle itself; the technique finds the source pixels.
    r->dx = int32_t(dx), r->dy = int32_t(dy), r->sx = int32_t(sx), r->sy = int32_t(sy);
    r->w = int32_t(pw), r->h = int32_t(ph);
    append_sprite_draw(r, 0);
    return 0;
}

void CG3D_IF::fx_flip(DRAW_REQUEST* r)
{
    if (r->p7 < 0 || r->p7 > 2) return;
    r->flip = uint8_t(r->p7);
    r->technique = 1001, r->blend = BLEND_NONE;
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_mosaic(DRAW_REQUEST* r)
{
    // Blocks of P7 x P7 from the rectangle's top-left corner: a full block takes the pixel at its middle,
    // the partial blocks at the right and bottom edges their own top-left pixel.
    if (r->p7 < 1) return;
    r->technique = r->p7 > 1 ? 1024 : 1001;
    r->params[0] = float(r->p7), r->params[1] = float(r->w), r->params[2] = float(r->h), r->params[3] = 0;
    r->params2[0] = float(r->sx), r->params2[1] = float(r->sy);
    r->blend = BLEND_NONE;
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_invert(DRAW_REQUEST* r)
{
    r->technique = 1025, r->blend = BLEND_NONE;
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_noise(DRAW_REQUEST* r)
{
    set_draw_colour(r, 1 - float(r->p7) / 256, 1 - float(r->p8) / 256, 1 - float(r->p9) / 256, 1);
    r->technique = 1026;
    r->tex2 = G3D_SLOT_NOISE;
    r->params[0] = float(r->w), r->params[1] = float(r->h), r->params[2] = float(rnd_next() & 0xFF), r->params[3] = 0;
    r->blend = BLEND_NONE;
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_blend(DRAW_REQUEST* r, const int32_t tint[3], const float mask_offset[2], int32_t blend)
{
    const bool white = tint[0] == 255 && tint[1] == 255 && tint[2] == 255;
    const bool masked = r->p10 != 0;
    if (masked) {
        // The compositor draws nothing without the mask picture.
        r->tex2 = r->source + r->p10;
        if (!find_slot(r->tex2)) return;
        r->tex2_x = r->sx, r->tex2_y = r->sy, r->tex2_w = r->w, r->tex2_h = r->h;
        r->params[0] = mask_offset[0], r->params[1] = mask_offset[1];
    }
    r->blend = uint8_t(blend);
    if (blend == BLEND_ADD || blend == BLEND_SUBTRACT) {
        // P7, P8 and P9 are the strengths of red, green and blue: each adds or takes away the source colour
        // times its alpha times (strength + 256) / 256.
        r->technique = G3D_TECH_STRENGTH + (masked ? 1 : 0);
        r->params2[0] = float(r->p7 + 256) / 256, r->params2[1] = float(r->p8 + 256) / 256;
        r->params2[2] = float(r->p9 + 256) / 256;
        if (white) set_draw_colour(r, 1, 1, 1, 1);
        else set_draw_colour(r, float(tint[0]) / 255, float(tint[1]) / 255, float(tint[2]) / 255, 1);
        r->alpha_mode = blend == BLEND_ADD || masked ? G3D_ALPHA_KEEP : G3D_ALPHA_ZERO;
        append_sprite_draw(r, 0);
        return;
    }
    // Normal, multiply and screen: P7 is a level added to the source alpha.
    const int32_t level = r->p7;
    const int32_t base = level >= 0 ? 1004 : 1012;
    const float alpha = float(std::abs(level)) / 255;
    int32_t tech = base;
    if (blend == BLEND_MULTIPLY) {
        tech = base + 4;
        set_draw_colour(r, 0, 0, 0, alpha);
    } else if (blend == BLEND_SCREEN) {
        tech = base + 6;
        set_draw_colour(r, 0, 0, 0, alpha);
    } else if (white) {
        set_draw_colour(r, 0, 0, 0, alpha);
    } else {
        tech = base + 2;
        set_draw_colour(r, float(tint[0]) / 255, float(tint[1]) / 255, float(tint[2]) / 255, alpha);
    }
    r->technique = tech + (masked ? 1 : 0);
    if (blend == BLEND_NORMAL && !masked)
        r->alpha_mode = r->p8 == 0 ? G3D_ALPHA_ZERO : r->p8 == 1 ? G3D_ALPHA_KEEP : G3D_ALPHA_MAX;
    else
        r->alpha_mode = G3D_ALPHA_KEEP;
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_composite(DRAW_REQUEST* r)
{
    // Pictures source + 1 and source + 2 from their top-left corners, mixed, then blended by the mix's alpha;
    // the target's alpha is cleared.
    const int32_t base = r->source;
    r->source = base + 1;
    r->sx = r->sy = 0;
    r->tex2 = base + 2;
    r->tex2_x = 0, r->tex2_y = 0, r->tex2_w = r->w, r->tex2_h = r->h;
    r->technique = 1028;
    r->params[0] = float(r->p7) / 255;
    r->blend = BLEND_NORMAL, r->alpha_mode = G3D_ALPHA_ZERO;
    append_sprite_draw(r, 0);
}

void CG3D_IF::fx_rotate_alpha(DRAW_REQUEST* r)
{
    r->technique = r->p10 >= 0 ? 1004 : 1012;
    set_draw_colour(r, 0, 0, 0, float(std::abs(r->p10)) / 255);
    r->blend = BLEND_NORMAL, r->alpha_mode = G3D_ALPHA_KEEP;
    fx_rotate(r);
}

void CG3D_IF::fx_wave(DRAW_REQUEST* r)
{
    r->technique = 1001, r->blend = BLEND_NONE;
    wave_rows(r);
}

void CG3D_IF::fx_wave_alpha(DRAW_REQUEST* r)
{
    r->technique = r->p10 >= 0 ? 1004 : 1012;
    set_draw_colour(r, 0, 0, 0, float(std::abs(r->p10)) / 255);
    r->blend = BLEND_NORMAL, r->alpha_mode = G3D_ALPHA_ZERO;
    wave_rows(r);
}

void CG3D_IF::wave_rows(DRAW_REQUEST* r)
{
    // Rows (P7 0) shift sideways by sin(row + 1 + P9 degrees) x P8, columns (P7 1) down by sin(column + P9
    // degrees) x P8; what moves past the rectangle's edge is cut off there.
    const int32_t dx = r->dx, dy = r->dy, sx = r->sx, sy = r->sy, w = r->w, h = r->h;
    // Only rows and columns that lie in the source picture are drawn.
    int32_t pw = 0, ph = 0;
    if (get_image_size(r->source, &pw, &ph)) return;
    if (r->p7 == 0) {
        for (int32_t i = std::max(0, -sy); i < h && int64_t(sy) + i < ph; ++i) {
            const int32_t s = wave_shift(i + 1 + r->p9, r->p8);
            const int64_t n = int64_t(w) - std::abs(int64_t(s));
            if (n <= 0) continue;
            r->sy = sy + i, r->h = 1, r->w = int32_t(n);
            r->sx = s >= 0 ? sx : sx - s;
            r->dx = s >= 0 ? dx + s : dx;
            r->dy = dy + i;
            append_sprite_draw(r, 0);
        }
    } else if (r->p7 == 1) {
        for (int32_t i = std::max(0, -sx); i < w && int64_t(sx) + i < pw; ++i) {
            const int32_t s = wave_shift(i + r->p9, r->p8);
            const int64_t n = int64_t(h) - std::abs(int64_t(s));
            if (n <= 0) continue;
            r->sx = sx + i, r->w = 1, r->h = int32_t(n);
            r->sy = s >= 0 ? sy : sy - s;
            r->dx = dx + i;
            r->dy = s >= 0 ? dy + s : dy;
            append_sprite_draw(r, 0);
        }
    }
}

// ---- software fallback ----

namespace {

// A picture of the device copied into the fallback compositor under the same id; 0 or 1.
int bring_to_g2d(CG3D_IF* d, CG2D* g, int32_t id)
{
    if (g2d_find_image(g, id)) return 0;
    int32_t w = 0, h = 0;
    if (d->get_image_size(id, &w, &h) || g2d_create_image(g, id, w, h, 0)) return 1;
    if (d->download_to_g2d(id, g) == 0) return 0;
    g2d_free_image(g, id);
    return 1;
}

}  // namespace

void CG3D_IF::draw_effect_software(DRAW_REQUEST* r)
{
    if (!fallback_) return;
    const int32_t source = r->source == G3D_SLOT_SELF ? r->target : r->source;
    if (!find_slot(source) || !g3d_is_slot_id(r->target) || !find_slot(r->target)) return;
    // The pictures the effect reads besides its source: the second page of a fold and the second picture of
    // an interlace. A picture the device cannot hand over leaves the effect undrawn.
    const int32_t kind = r->kind & ~G2D_CLIP_FLAG;
    int32_t ids[3] = {r->target, source, G3D_TARGET_SCREEN};
    if (kind == G2D_KIND_FOLD) ids[2] = source + 1;
    if (kind == G2D_KIND_INTERLACE) ids[2] = r->p7;
    bool ok = true;
    for (int32_t id : ids)
        if (ok && g3d_is_slot_id(id) && find_slot(id)) ok = bring_to_g2d(this, fallback_, id) == 0;
    if (ok) {
        *g2d_get_clip_rect(fallback_) = clip_;
        g2d_draw(fallback_, r->target, source, r->dx, r->dy, r->sx, r->sy, r->w, r->h, r->kind, r->p7, r->p8,
                 r->p9, r->p10, G2D_P_NONE);
        upload_from_g2d(r->target, fallback_);
    }
    for (int32_t id : ids)
        if (g3d_is_slot_id(id)) g2d_free_image(fallback_, id);
}

// ---- the draw call ----

int CG3D_IF::prepare_self_copy(int32_t target, int32_t w, int32_t h)
{
    int32_t cw = 0, ch = 0;
    TEXTURE_SLOT* s = find_slot(G3D_SLOT_SELF);
    if (!s || !s->texture || !s->texture->is_render_target() || get_image_size(G3D_SLOT_SELF, &cw, &ch) ||
        cw != w || ch != h) {
        if (create_texture(G3D_SLOT_SELF, w, h, 1)) return 1;
    }
    CG3D_PRIMITIVE copy;
    if (prim_create_arena(&copy, 512)) return 1;
    prim_append_target(&copy, G3D_SLOT_SELF);
    prim_append_scissor(&copy, 0, 0, w, h);
    prim_append_blend(&copy, BLEND_NONE);
    auto* n = alloc_node<PRIM_SPRITE_NODE>(&copy, PRIM_SPRITE);
    if (!n) return 1;
    n->source = target, n->w = w, n->h = h, n->technique = 1001, n->flip = 0xFF;
    n->scale[0] = n->scale[1] = n->scale[2] = 1.0f;
    for (float& c : n->colour) c = 1.0f;
    execute_draw_list(&copy);
    return 0;
}

void CG3D_IF::draw_image(int32_t target, int32_t source, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                         int32_t h, int32_t kind_flags, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11)
{
    const int32_t kind = kind_flags & ~G2D_CLIP_FLAG;
    if (kind < 0 || kind >= G2D_KIND_COUNT) return;
    int32_t tw = 0, th = 0;
    if (target_size(target, &tw, &th)) return;

    // A wave appends one quad per row or column: its list is sized to hold them all.
    size_t body_cap = 1024;
    if (kind == G2D_KIND_WAVE || kind == G2D_KIND_WAVE_ALPHA) {
        // One quad per row or column of the source picture at most.
        int32_t pw = 0, ph = 0;
        get_image_size(source, &pw, &ph);
        const int64_t count = std::max<int64_t>(0, std::min<int64_t>(std::max(w, h), std::max(pw, ph)));
        body_cap += size_t(count) * (rounded(sizeof(PRIM_BLEND_NODE)) + rounded(sizeof(PRIM_SPRITE_NODE)));
    }
    CG3D_PRIMITIVE prologue, body;
    if (prim_create_arena(&prologue, 512) || prim_create_arena(&body, body_cap)) return;

    DRAW_REQUEST r = {};
    r.body = &body;
    r.kind = kind_flags;
    r.target = target, r.dx = dx, r.dy = dy, r.target_w = tw, r.target_h = th;
    r.source = source, r.sx = sx, r.sy = sy, r.w = w, r.h = h;
    r.p7 = p7, r.p8 = p8, r.p9 = p9, r.p10 = p10, r.p11 = p11;
    r.technique = 1001;
    r.flip = 0xFF;
    r.scale[0] = r.scale[1] = r.scale[2] = 1.0f;
    for (float& c : r.colour) c = 1.0f;
    r.source_slot = source;

    switch (kind) {
    case 0: fx_copy(&r); break;
    case 1: fx_channel_fade(&r); break;
    case 2: fx_half(&r); break;
    case 3: fx_add_level(&r, BLEND_ADD); break;
    case 4: fx_add(&r, BLEND_ADD); break;
    case 5: fx_add_level(&r, BLEND_SUBTRACT); break;
    case 6: fx_add(&r, BLEND_SUBTRACT); break;
    case 18:
        // One technique adds or subtracts all four channels: offsets of mixed signs go to the compositor.
        if ((p7 >= 0 && p8 >= 0 && p9 >= 0 && p10 >= 0 && p7 > 0) || (p7 <= 0 && p8 <= 0 && p9 <= 0 && p10 <= 0))
            fx_channel_offset(&r);
        else {
            r.source = source == target ? G3D_SLOT_SELF : source;
            draw_effect_software(&r);
            return;
        }
        break;
    case 19: fx_fill_rect(&r); break;
    case 22: fx_gamma_blend(&r); break;
    case 23: fx_grayscale(&r); break;
    case 26: fx_flip(&r); break;
    case 27: fx_mosaic(&r); break;
    case 28: fx_invert(&r); break;
    case 29: fx_noise(&r); break;
    case 32: fx_wave(&r); break;
    case 34: fx_rotate(&r); break;
    case 35: fx_rotate_degrees(&r); break;
    case 36:
        r.blend = BLEND_NONE;
        if (fx_scale(&r, p7, p8, p10, 0, true)) {
            // Radial and sinc filters: the compositor's own scaler.
            r.source = source == target ? G3D_SLOT_SELF : source;
            draw_effect_software(&r);
            return;
        }
        break;
    case 37: fx_colourise(&r); break;
    case 40: case 41: case 42: case 56: case 57: {
        TEXTURE_SLOT* s = find_slot(source);
        if (!s) return;
        const int32_t blend = kind == 40 ? 1 : kind == 41 ? 2 : kind == 42 ? 3 : kind == 56 ? 4 : 5;
        const CG3D_SPRITE sp = s->sprite;
        fx_blend(&r, sp.tint, sp.mask_offset, blend);
        // As on the compositor, a mask origin serves one masked draw.
        if (p10 != 0) set_sprite_mask_offset(source, 0, 0);
        break;
    }
    case 44: fx_composite(&r); break;
    case 46: fx_wave_alpha(&r); break;
    case 47: fx_rotate_alpha(&r); break;
    case 48:
        r.blend = BLEND_NORMAL, r.alpha_mode = G3D_ALPHA_ZERO;
        fx_scale(&r, p7, p8, p10, p9, false);
        break;
    default:
        r.source = source == target ? G3D_SLOT_SELF : source;
        draw_effect_software(&r);
        return;
    }

    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    // Drawing onto itself: quads that read the target (or ask for its copy) read an unchanged copy of it.
    bool self = false;
    for (PRIMITIVE_NODE* n = body.head; n; n = n->next) {
        if (n->kind != PRIM_SPRITE) continue;
        auto* s = static_cast<PRIM_SPRITE_NODE*>(n);
        self = self || s->source == target || (s->tex2 != 0 && s->tex2 == target) || s->tex2 == G3D_SLOT_SELF;
    }
    if (self && g3d_is_slot_id(target)) {
        if (prepare_self_copy(target, tw, th)) return;
        for (PRIMITIVE_NODE* n = body.head; n; n = n->next) {
            if (n->kind != PRIM_SPRITE) continue;
            auto* s = static_cast<PRIM_SPRITE_NODE*>(n);
            if (s->source == target) s->source = G3D_SLOT_SELF;
            if (s->tex2 != 0 && s->tex2 == target) s->tex2 = G3D_SLOT_SELF;
        }
    }
    prim_append_target(&prologue, target);
    // The compositor clips a rotation never and a composite always.
    const bool clip = kind == G2D_KIND_COMPOSITE || ((kind_flags & G2D_CLIP_FLAG) && kind != G2D_KIND_ROTATE);
    if (clip) {
        prim_append_scissor(&prologue, clip_.x, clip_.y, clip_.width, clip_.height);
        prim_append_scissor(&body, 0, 0, tw, th);
    }
    execute_draw_list(&prologue);
    execute_draw_list(&body);
}

void CG3D_IF::draw_image_keep(int32_t target, int32_t source, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                              int32_t w, int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10,
                              int32_t p11)
{
    draw_image(target, source, dx, dy, sx, sy, w, h, kind, p7, p8, p9, p10, p11);
}
