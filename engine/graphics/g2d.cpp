// CG2D object, image table, rectangles and the draw call.
#include "engine/graphics/g2d.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/base/random.h"
#include "engine/graphics/g2d_ops.h"
#include "platform/clock.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Indexed by draw kind: g2d_init copies the table into g->ops and g2d_run_op calls through that
// copy. The position of an entry is its kind number, so an entry cannot be moved or removed
// without changing what existing kinds draw. A null entry makes its kind draw nothing.
const G2D_OP k_ops[G2D_KIND_COUNT] = {
    g2d_op_copy,             // 0
    g2d_op_blend_level,      // 1
    g2d_op_average,          // 2
    g2d_op_add_level,        // 3
    g2d_op_add,              // 4
    g2d_op_sub_level,        // 5
    g2d_op_sub,              // 6
    g2d_op_threshold,        // 7
    g2d_op_blur_rescale,     // 8
    g2d_op_fold,             // 9
    g2d_op_convert_depth,    // 10
    g2d_op_channel_copy,     // 11
    g2d_op_gamma,            // 12
    g2d_op_colour_key,       // 13
    g2d_op_contrast,         // 14
    g2d_op_displace,         // 15
    g2d_op_edge_detect,      // 16
    g2d_op_median_level,     // 17
    g2d_op_channel_offset,   // 18
    g2d_op_fill_rect,        // 19
    g2d_op_blur3x3,          // 20
    g2d_op_frame,            // 21
    g2d_op_gamma_blend,      // 22
    g2d_op_grayscale,        // 23
    g2d_op_hsl,              // 24
    g2d_op_lens,             // 25
    g2d_op_flip,             // 26
    g2d_op_mosaic,           // 27
    g2d_op_invert,           // 28
    g2d_op_noise,            // 29
    g2d_op_polar,            // 30
    g2d_op_posterize,        // 31
    g2d_op_wave,             // 32
    g2d_op_red_key,          // 33
    g2d_op_rotate,           // 34
    g2d_op_rotate90,         // 35
    g2d_op_stretch,          // 36
    g2d_op_colourise,        // 37
    g2d_op_smooth,           // 38
    g2d_op_tone_curve,       // 39
    g2d_op_blend,            // 40
    g2d_op_blend_add,        // 41
    g2d_op_blend_sub,        // 42
    g2d_op_alpha_level_copy, // 43
    g2d_op_composite,        // 44
    g2d_op_blend_inverse,    // 45
    g2d_op_wave_alpha,       // 46
    g2d_op_rotate_alpha,     // 47
    g2d_op_stretch_alpha,    // 48
    g2d_op_interlace,        // 49
    g2d_scale_bilinear,      // 50
    g2d_scale_radial,        // 51
    g2d_scale_sinc_a,        // 52
    g2d_scale_sinc_b,        // 53
    g2d_op_tint,             // 54
    nullptr,                 // 55
    g2d_op_blend_multiply,   // 56
    g2d_op_blend_screen,     // 57
};

// Walks the list from the head, so if two nodes hold the same id the one nearer the head is found.
// The caller holds the lock, as the list can change under another thread.
G2D_IMAGE* find_node(CG2D* g, int32_t id)
{
    for (G2D_IMAGE* n = g->head; n; n = n->next)
        if (n->id == id)
            return n;
    return nullptr;
}

void release_pixels(CG2D* g, G2D_IMAGE_RECORD* rec)
{
    // The block is freed through raw, because pixels is the aligned address inside it. A record
    // whose allocation failed has no raw and so takes nothing off the memory count.
    if (rec->raw) {
        g->memory -= rec->byte_size;
        std::free(rec->raw);
    }
    rec->raw = nullptr;
    rec->pixels = nullptr;
    rec->byte_size = 0;
}

// A node at either end has no neighbour on that side, so head or tail is moved instead. Both
// buffers must go before the node, since their sizes and raw pointers live in its record.
void unlink_and_free(CG2D* g, G2D_IMAGE* n)
{
    if (n->prev)
        n->prev->next = n->next;
    else
        g->head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        g->tail = n->prev;
    release_pixels(g, &n->rec);
    g2d_free_aux(g, &n->rec);
    delete n;
}

// Adds a zeroed node at the tail without looking for the id; callers free any image under that id
// first to keep ids unique.
G2D_IMAGE* append_node(CG2D* g, int32_t id)
{
    G2D_IMAGE* n = new G2D_IMAGE{};
    n->id = id;
    n->rec.id = id;
    n->prev = g->tail;
    if (g->tail)
        g->tail->next = n;
    else
        g->head = n;
    g->tail = n;
    return n;
}

// Allocates (width * height + 8) pixels with a 32-byte-aligned pixel pointer into a record that is not
// yet counted. Sizes whose byte count does not fit an int32 are refused.
bool alloc_block(G2D_IMAGE_RECORD* rec, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return false;
    // The 8 extra pixels are 32 bytes of slack, enough for the 31 bytes that alignment can skip. A
    // 640 x 480 image takes (307200 + 8) * 4 = 1228832 bytes; a zero-sized one still gets a
    // 32-byte block.
    int64_t bytes = ((int64_t)width * height + 8) * 4;
    if (bytes > INT32_MAX)
        return false;
    void* raw = std::malloc((size_t)bytes);
    if (!raw)
        return false;
    // Rounds up to a multiple of 32: an address ending in 0x10 moves on to 0x20, leaving 16 of the
    // 32 slack bytes behind the pixels.
    uintptr_t aligned = ((uintptr_t)raw + 31) & ~(uintptr_t)31;
    rec->raw = raw;
    rec->pixels = (uint32_t*)aligned;
    rec->width = width;
    rec->height = height;
    rec->byte_size = (int32_t)bytes;
    return true;
}

// Allocates and counts in one step, so it needs the lock. g2d_load_image uses alloc_block directly
// because it allocates before taking the lock.
bool alloc_pixels(CG2D* g, G2D_IMAGE_RECORD* rec, int32_t width, int32_t height)
{
    if (!alloc_block(rec, width, height))
        return false;
    g->memory += rec->byte_size;
    return true;
}

// The fit steps of the scaling kinds (36, 48) under the clip flag. Returns false when nothing is drawn.
bool fit_scaled(CG2D* g, G2D_DRAW_PARAM* p)
{
    // Bit 1 limits the drawn width p7 to the scale of the height, in 1/4096 steps. A 100 x 100
    // source drawn at 300 x 200 gives hs = 8192 and ws = 12288, so p7 becomes 8192 * 100 / 4096 =
    // 200. The height is not reduced in the opposite case. The divisions rely on g2d_draw having
    // refused w and h below 1.
    if (p->p10 & 2) {
        int64_t hs = (int64_t)p->p8 * 4096 / p->h;
        int64_t ws = (int64_t)p->p7 * 4096 / p->w;
        // The product of a scale and a width can exceed 64 bits, hence the 128-bit step.
        if (ws > hs)
            p->p7 = g2d_sat32((int64_t)((__int128)hs * p->w / 4096));
    }
    // Bit 0 keeps the scaled picture centred on the unscaled w x h rectangle at (dx, dy) and makes
    // its size even. With w = 100 and p7 = 201, w2 is 200 and dx moves left by 50.
    if (p->p10 & 1) {
        int64_t w2 = 2 * (int64_t)((float(p->p7) + 0.5f) * 0.5f);
        p->dx = g2d_sat32(p->dx - ((w2 - p->w) >> 1));
        p->p7 = g2d_sat32(w2);
        int64_t h2 = 2 * (int64_t)((float(p->p8) + 0.5f) * 0.5f);
        p->dy = g2d_sat32(p->dy - ((h2 - p->h) >> 1));
        p->p8 = g2d_sat32(h2);
    }
    // Clipping works in destination pixels and overwrites these values, so the originals are kept
    // to convert the cut back into source pixels. The zero test also protects the divisions by w0
    // and h0 below.
    int32_t dx0 = p->dx, dy0 = p->dy, sx0 = p->sx, sy0 = p->sy, w0 = p->p7, h0 = p->p8;
    if (w0 == 0 || h0 == 0)
        return false;
    if (rect_clip_blit(&g->clip, &p->dx, &p->dy, &p->sx, &p->sy, &p->p7, &p->p8))
        return false;
    // Replaces the source shift made by the clip with one divided by the scale. A 100-wide source
    // drawn 200 wide at dx = -20 against a clip edge at 0 leaves dx = 0 and p7 = 180; sx advances
    // by 20 * 100 / 200 = 10 and w becomes 100 * 180 / 200 = 90.
    p->sx = (int32_t)(sx0 + (int64_t)(p->dx - dx0) * p->w / w0);
    p->sy = (int32_t)(sy0 + (int64_t)(p->dy - dy0) * p->h / h0);
    p->w = (int32_t)((int64_t)p->w * p->p7 / w0);
    p->h = (int32_t)((int64_t)p->h * p->p8 / h0);
    return true;
}

}  // namespace

// Expects an object that holds no images: the list is reset without freeing nodes. The clip starts
// as the whole screen.
void g2d_init(CG2D* g, int32_t screen_width, int32_t screen_height, int32_t bits_per_pixel)
{
    Guard lock(g->lock);
    g->screen_width = screen_width;
    g->screen_height = screen_height;
    g->bits_per_pixel = bits_per_pixel;
    g->memory = 0;
    std::memcpy(g->ops, k_ops, sizeof g->ops);
    rect_set(&g->clip, 0, 0, screen_width, screen_height);
    g->head = g->tail = nullptr;
    g->mask_slot = g->mask_x = g->mask_y = 0;
    g->gamma[0][0] = 255;
    g->gamma_blend[0][0] = 255;
    g->grey_noise[0] = 0xFFFFFFFFu;
    g->posterize_levels = -1;
    // Identity curve: each channel value maps to itself until a tone is set.
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            g->tone[c][v] = (uint8_t)v;
    for (int32_t& t : g->tone_params)
        t = -1;
    rnd_seed(clock_ms());
}

void g2d_free_all(CG2D* g)
{
    Guard lock(g->lock);
    // Each pass unlinks the head, which moves g->head on to the next node and ends the loop at
    // null.
    while (g->head)
        unlink_and_free(g, g->head);
}

// Replaces any image under the id. The old one goes first, so a failed allocation returns 1 and
// leaves the id without an image. With clear at 0 the pixels hold whatever malloc returned and
// must be written before they are read.
int g2d_create_image(CG2D* g, int32_t id, int32_t width, int32_t height, int32_t clear)
{
    Guard lock(g->lock);
    g2d_free_image(g, id);
    G2D_IMAGE* n = append_node(g, id);
    if (!alloc_pixels(g, &n->rec, width, height)) {
        unlink_and_free(g, n);
        return 1;
    }
    if (clear)
        std::memset(n->rec.pixels, 0, (size_t)width * height * 4);
    return 0;
}

void g2d_free_image(CG2D* g, int32_t id)
{
    // The mutex is recursive, which lets g2d_create_image and g2d_load_image call this while
    // already holding it.
    Guard lock(g->lock);
    if (G2D_IMAGE* n = find_node(g, id))
        unlink_and_free(g, n);
}

int g2d_load_image(CG2D* g, int32_t id, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size,
                   int32_t describe, CIMAGE* img)
{
    // Decoding runs outside the lock (worker jobs load while the main thread draws); the finished pixels
    // then replace the image under the id.
    CIMAGE own;
    CIMAGE* im = img;
    // A caller's own decoder is used as it stands, so describe matters only for the local one. The
    // caller's decoder is also left open at the end, while the local one is closed here.
    if (!im) {
        img_init(&own, describe);
        im = &own;
    }
    G2D_IMAGE_RECORD rec = {};
    bool ok = img_open(im, path, mem, offset, mem_size) == 0;
    const CIMAGE_INFO* info = ok ? img_get_info(im) : nullptr;
    // The size must be known before decoding, as img_decode writes straight into the block
    // allocated here.
    ok = info && alloc_block(&rec, info->width, info->height);
    if (ok && img_decode(im, rec.pixels) != 0) {
        // The block is not yet in g->memory, so it is freed directly and not through
        // release_pixels.
        std::free(rec.raw);
        ok = false;
    }
    // The image info is copied out before the decoder is closed, because info points at data
    // obtained from it.
    CIMAGE_INFO copy = {};
    if (ok)
        copy = *info;
    if (im == &own)
        img_close(&own);
    Guard lock(g->lock);
    // The old image is dropped even when loading failed, so after a return of 1 the id names no
    // image.
    g2d_free_image(g, id);
    if (!ok)
        return 1;
    G2D_IMAGE* n = append_node(g, id);
    rec.id = id;
    // The node takes over the pixel block with this copy; the local record must not free it
    // afterwards. The count that alloc_block left out follows below.
    n->rec = rec;
    n->info = copy;
    g->memory += rec.byte_size;
    return 0;
}

int g2d_save_image(CG2D* g, int32_t id, const char16_t* path, int32_t bits, CIMAGE_SAVE_PARAM* param)
{
    // Held through the whole encode, so no other thread can free or replace the pixels while they
    // are read.
    Guard lock(g->lock);
    G2D_IMAGE* n = find_node(g, id);
    if (!n || !n->rec.pixels)
        return 1;
    CIMAGE_SAVE_PARAM save;
    if (img_save_param_init(&save, path, bits, param))
        return 1;
    int result = img_save(n->rec.pixels, n->rec.width, n->rec.height, &save);
    // The size is handed back whatever img_save returned, so the caller has to check the result
    // first.
    if (param)
        param->written_size = save.written_size;
    return result;
}

void g2d_rename_image(CG2D* g, int32_t old_id, int32_t new_id)
{
    Guard lock(g->lock);
    if (G2D_IMAGE* n = find_node(g, old_id)) {
        n->id = new_id;
        n->rec.id = new_id;
    }
}

// Exchanges the pixel blocks and their sizes, while ids, list positions and info stay with their
// nodes. The byte size travels with its block, so later releases subtract the right amount.
// Auxiliary buffers are freed on both sides, not swapped. Returns 1 and changes nothing if either
// image is missing.
int g2d_swap_images(CG2D* g, int32_t a, int32_t b)
{
    Guard lock(g->lock);
    G2D_IMAGE* na = find_node(g, a);
    G2D_IMAGE* nb = find_node(g, b);
    if (!na || !nb)
        return 1;
    G2D_IMAGE_RECORD& ra = na->rec;
    G2D_IMAGE_RECORD& rb = nb->rec;
    g2d_free_aux(g, &ra);
    g2d_free_aux(g, &rb);
    std::swap(ra.raw, rb.raw);
    std::swap(ra.pixels, rb.pixels);
    std::swap(ra.width, rb.width);
    std::swap(ra.height, rb.height);
    std::swap(ra.byte_size, rb.byte_size);
    return 0;
}

// The lock ends with the return, so the record is only usable until the image is freed or replaced
// under its id. Renaming or swapping leaves the record itself in place.
G2D_IMAGE_RECORD* g2d_find_image(CG2D* g, int32_t id)
{
    Guard lock(g->lock);
    G2D_IMAGE* n = find_node(g, id);
    return n ? &n->rec : nullptr;
}

// The pointer goes stale when the image is freed or loaded again, and after g2d_swap_images it
// belongs to the other id.
uint32_t* g2d_get_pixels(CG2D* g, int32_t id)
{
    Guard lock(g->lock);
    G2D_IMAGE* n = find_node(g, id);
    return n ? n->rec.pixels : nullptr;
}

int g2d_get_image_size(CG2D* g, int32_t id, int32_t* width, int32_t* height)
{
    Guard lock(g->lock);
    G2D_IMAGE* n = find_node(g, id);
    *width = n ? n->rec.width : 0;
    *height = n ? n->rec.height : 0;
    return n ? 0 : 1;
}

// Reads the info stored by g2d_load_image, which g2d_create_image does not fill in. A missing
// image gives -1.
int32_t g2d_get_image_bit_depth(CG2D* g, int32_t id)
{
    Guard lock(g->lock);
    G2D_IMAGE* n = find_node(g, id);
    return n ? n->info.bits : -1;
}

void g2d_get_screen_size(CG2D* g, int32_t* width, int32_t* height)
{
    *width = g->screen_width;
    *height = g->screen_height;
}

// Hands out the live rectangle, so changes through it affect the next draw that has the clip flag.
CLIP_RECT* g2d_get_clip_rect(CG2D* g) { return &g->clip; }

void g2d_fill(CG2D* g, int32_t id, int32_t r, int32_t gr, int32_t b, int32_t a)
{
    Guard lock(g->lock);
    G2D_IMAGE* n = find_node(g, id);
    if (!n || !n->rec.pixels)
        return;
    // Only the low 8 bits of each component count: 256 becomes 0 and -1 becomes 255.
    uint32_t v = px_make(uint32_t(b) & 255, uint32_t(gr) & 255, uint32_t(r) & 255, uint32_t(a) & 255);
    size_t count = (size_t)n->rec.width * n->rec.height;
    // memset repeats a single byte, so this shortcut fits only colours whose four bytes are all 0
    // or all 255.
    if (v == 0 || v == 0xFFFFFFFFu) {
        std::memset(n->rec.pixels, v ? 0xFF : 0, count * 4);
        return;
    }
    uint32_t* px = n->rec.pixels;
    for (size_t i = 0; i < count; ++i)
        px[i] = v;
}

void g2d_fill_rgb(CG2D* g, int32_t id, int32_t r, int32_t gr, int32_t b)
{
    Guard lock(g->lock);
    G2D_IMAGE* n = find_node(g, id);
    if (!n || !n->rec.pixels)
        return;
    uint32_t v = px_make(uint32_t(b) & 255, uint32_t(gr) & 255, uint32_t(r) & 255, 0);
    size_t count = (size_t)n->rec.width * n->rec.height;
    uint32_t* px = n->rec.pixels;
    for (size_t i = 0; i < count; ++i)
        px[i] = (px[i] & 0xFF000000u) | v;
}

int g2d_alpha_test(CG2D* g, int32_t id, int32_t x, int32_t y, int32_t mode, int32_t value)
{
    Guard lock(g->lock);
    G2D_IMAGE* n = find_node(g, id);
    // A missing image or a point outside it gives 0 in every mode, including "not equal".
    if (!n || !n->rec.pixels || x < 0 || y < 0 || x >= n->rec.width || y >= n->rec.height)
        return 0;
    return g2d_alpha_compare((int32_t)px_a(*g2d_px(&n->rec, x, y)), mode, value);
}

int g2d_alpha_compare(int32_t a, int32_t mode, int32_t value)
{
    switch (mode) {
    case 0: return a < value;
    case 1: return a == value;
    case 2: return a <= value;
    case 3: return a > value;
    case 4: return a != value;
    case 5: return a >= value;
    default: return 0;
    }
}

void g2d_set_mask_offset(CG2D* g, int32_t slot, int32_t mask_x, int32_t mask_y)
{
    g->mask_slot = slot;
    g->mask_x = mask_x;
    g->mask_y = mask_y;
}

// Gives the record a zeroed, 32-byte-aligned side buffer of byte_count bytes. Bad arguments leave
// an existing buffer alone, but once they pass, the old buffer is freed before the new one is
// requested, so a failed allocation leaves none.
int g2d_alloc_aux(CG2D* g, G2D_IMAGE_RECORD* rec, int32_t byte_count)
{
    if (!rec || byte_count < 0 || byte_count > INT32_MAX - 32)
        return 1;
    g2d_free_aux(g, rec);
    void* raw = std::calloc(1, (size_t)byte_count + 32);
    if (!raw)
        return 1;
    rec->aux_raw = raw;
    rec->aux = (void*)(((uintptr_t)raw + 31) & ~(uintptr_t)31);
    // The size includes the 32 bytes of alignment slack, so that g2d_free_aux subtracts exactly
    // what was added.
    rec->aux_size = byte_count + 32;
    g->memory += rec->aux_size;
    return 0;
}

// Clearing aux_raw makes a second call do nothing. It takes no lock itself although it changes
// g->memory; its callers here already hold it.
void g2d_free_aux(CG2D* g, G2D_IMAGE_RECORD* rec)
{
    if (!rec || !rec->aux_raw)
        return;
    g->memory -= rec->aux_size;
    std::free(rec->aux_raw);
    rec->aux_raw = nullptr;
    rec->aux = nullptr;
    rec->aux_size = 0;
}

// Common gate of the three draw functions: an op runs only with a known kind, a destination with
// pixels and, where needed, a source with pixels. Coordinates are not checked here.
void g2d_run_op(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, const G2D_DRAW_PARAM* p)
{
    int32_t k = p->kind;
    if (k < 0 || k >= G2D_KIND_COUNT || !g->ops[k])
        return;
    // Missing images draw nothing; the fills and the tint never read their source.
    if (!dst || !dst->pixels)
        return;
    // Ops of these three kinds can be called with a null source.
    bool needs_src = k != G2D_KIND_FILL_RECT && k != G2D_KIND_TINT && k != G2D_KIND_FRAME;
    if (needs_src && (!src || !src->pixels))
        return;
    g->ops[k](g, dst, src, p);
}

// Clips if asked, resolves the ids and dispatches, all under one lock so the images cannot vanish
// during the op. Without the clip flag the coordinates reach the op unchanged, and the p10 fit
// bits of the stretch kinds are not applied here.
void g2d_draw(CG2D* g, int32_t dst_id, int32_t src_id, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
              int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11)
{
    if (w <= 0 || h <= 0)
        return;
    // The flag is stripped because the remaining kind is used as a table index.
    G2D_DRAW_PARAM p = {dx, dy, sx, sy, w, h, kind & ~G2D_CLIP_FLAG, p7, p8, p9, p10, p11};
    Guard lock(g->lock);
    if (kind & G2D_CLIP_FLAG) {
        if (p.kind == G2D_KIND_ROTATE || p.kind == G2D_KIND_COMPOSITE) {
            // These cover the whole destination themselves.
        } else if (p.kind == G2D_KIND_STRETCH || p.kind == G2D_KIND_STRETCH_ALPHA) {
            // For stretches the destination size is p7 x p8 and w x h is the source size, so the
            // plain clip below would cut the wrong rectangle.
            if (!fit_scaled(g, &p))
                return;
        } else if (rect_clip_blit(&g->clip, &p.dx, &p.dy, &p.sx, &p.sy, &p.w, &p.h)) {
            return;
        }
    }
    G2D_IMAGE* d = find_node(g, dst_id);
    G2D_IMAGE* s = find_node(g, src_id);
    g2d_run_op(g, d ? &d->rec : nullptr, s ? &s->rec : nullptr, &p);
}

// Takes records instead of ids, which also allows images outside the list. The clip flag is
// removed and has no effect.
void g2d_draw_raw(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, int32_t dx, int32_t dy, int32_t sx,
                  int32_t sy, int32_t w, int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10,
                  int32_t p11)
{
    if (w < 1 || h < 1)
        return;
    G2D_DRAW_PARAM p = {dx, dy, sx, sy, w, h, kind & ~G2D_CLIP_FLAG, p7, p8, p9, p10, p11};
    Guard lock(g->lock);
    g2d_run_op(g, dst, src, &p);
}

// Takes no lock, so the caller must already hold it, as an op running under g2d_draw does. The
// kind is passed on unmasked and must be a plain table index.
void g2d_sub_draw(CG2D* g, G2D_IMAGE_RECORD* dst, G2D_IMAGE_RECORD* src, int32_t dx, int32_t dy, int32_t sx,
                  int32_t sy, int32_t w, int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10,
                  int32_t p11)
{
    if (w < 1 || h < 1)
        return;
    G2D_DRAW_PARAM p = {dx, dy, sx, sy, w, h, kind, p7, p8, p9, p10, p11};
    g2d_run_op(g, dst, src, &p);
}

// Cuts the rectangle to the bounds of the destination and, if given, the source. On false, p must
// not be used: the x axis may already be changed when the y axis turns out empty.
bool g2d_fit(const G2D_IMAGE_RECORD* dst, const G2D_IMAGE_RECORD* src, G2D_DRAW_PARAM* p)
{
    if (p->w <= 0 || p->h <= 0)
        return false;
    // One axis: a = destination start, b = source start, len, limits of both images.
    auto axis = [](int32_t& a, int32_t& b, int32_t& len, int32_t alim, const int32_t* blim) {
        // Both starts move by the larger shortfall to stay aligned, then the length loses the
        // larger overrun. With a = -10, b = -4, len = 50 and limits 30 and 32, the shift is 10,
        // giving 0, 6 and 40; the overruns are 10 and 14, so len ends as 26.
        int64_t shift = 0;
        if (a < 0)
            shift = -(int64_t)a;
        if (blim && b < 0 && -(int64_t)b > shift)
            shift = -(int64_t)b;
        int64_t na = a + shift, nb = b + shift, nl = len - shift;
        int64_t over = na + nl - alim;
        if (blim && nb + nl - *blim > over)
            over = nb + nl - *blim;
        if (over > 0)
            nl -= over;
        if (nl <= 0)
            return false;
        a = (int32_t)na;
        b = (int32_t)nb;
        len = (int32_t)nl;
        return true;
    };
    return axis(p->dx, p->sx, p->w, dst->width, src ? &src->width : nullptr) &&
           axis(p->dy, p->sy, p->h, dst->height, src ? &src->height : nullptr);
}

void rect_clear(CLIP_RECT* r) { *r = CLIP_RECT{}; }

void rect_set(CLIP_RECT* r, int32_t x, int32_t y, int32_t width, int32_t height) { *r = {x, y, width, height}; }

void rect_get(const CLIP_RECT* r, int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    *x = r->x;
    *y = r->y;
    *width = r->width;
    *height = r->height;
}

// Pairs with rect_copy_from to save and restore a rectangle; the block must hold 16 bytes.
void rect_copy_to(const CLIP_RECT* r, void* block16) { std::memcpy(block16, r, 16); }

void rect_copy_from(CLIP_RECT* r, const void* block16) { std::memcpy(r, block16, 16); }

// Cuts a blit to the rectangle and moves the source start along with the destination. Returns 1,
// with all values untouched, when nothing is inside; the right and bottom edges are exclusive, so
// merely touching counts as outside. Source bounds are not considered.
int rect_clip_blit(const CLIP_RECT* r, int32_t* dx, int32_t* dy, int32_t* sx, int32_t* sy, int32_t* w, int32_t* h)
{
    int64_t left = r->x, right = (int64_t)r->x + r->width, top = r->y, bottom = (int64_t)r->y + r->height;
    // Taken before the left and top cuts, which keep the far edges in place. For a clip of 0 to
    // 100 with dx = -10, sx = 5 and w = 200, re is 190; the left cut gives dx = 0, sx = 15 and w =
    // 190, and the right cut takes 90 more, leaving 100.
    int64_t re = (int64_t)*dx + *w, be = (int64_t)*dy + *h;
    if (re <= left || right <= *dx || be <= top || bottom <= *dy)
        return 1;
    // Sums are formed in 64 bits and stored back modulo 2^32, so no value can overflow.
    if (*dx < left) {
        *sx = (int32_t)(*sx + (left - *dx));
        *w = (int32_t)(*w - (left - *dx));
        *dx = (int32_t)left;
    }
    if (re > right)
        *w = (int32_t)(*w - (re - right));
    if (*dy < top) {
        *sy = (int32_t)(*sy + (top - *dy));
        *h = (int32_t)(*h - (top - *dy));
        *dy = (int32_t)top;
    }
    if (be > bottom)
        *h = (int32_t)(*h - (be - bottom));
    return 0;
}
