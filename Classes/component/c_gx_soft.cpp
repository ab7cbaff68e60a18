/*
 * Keeps a set of drawing parameters per picture slot and one screen-plane camera, and turns them
 * into an affine map for the software compositor. Slot calls keep the table in step as pictures
 * are made, moved or edited. A camera call sets the view for later draws, and a draw combines
 * both. A draw that neither affects is handed back to the caller. The lock covers the parameter
 * table only; camera state belongs to the drawing thread.
 */
#include "Classes/component/c_gx_soft.h"

#include <mutex>
#include <unordered_map>

#include "engine/graphics/camera.h"
#include "engine/graphics/g2d.h"
#include "engine/graphics/g3d.h"

namespace {

// Worker jobs load pictures (which forgets their parameters) while the main thread draws.
std::mutex g_lock;
// A slot missing here draws with a default CG3D_SPRITE, so forgetting a slot is just an erase.
std::unordered_map<int32_t, CG3D_SPRITE> g_params;

// The camera of the screen planes, as the device's main camera: moved when it is not the plain one, and
// turning or zooming (which the device draws filtered) when transformed.
CG3D_CAMERA g_camera;
// Moved sends corners through the camera; transformed also asks for filtering. Transformed implies
// moved, but a pure shift such as {100, 100, 0, 50, 0} sets only moved.
bool g_camera_moved = false, g_camera_transformed = false;

bool plain(const float v[], int n, float value)
{
    for (int i = 0; i < n; ++i)
        if (v[i] != value) return false;
    return true;
}

}  // namespace

void gxsoft_reset(int32_t w, int32_t h)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_params.clear();
    }
    g_camera.set_viewport_reset(w, h);
    g_camera_moved = g_camera_transformed = false;
}

void gxsoft_forget(int32_t slot)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_params.erase(slot);
}

void gxsoft_rename(int32_t from, int32_t to)
{
    // Without this return, the erase of the target below would invalidate the iterator just found.
    if (from == to) return;  // renamed onto itself, the slot keeps its parameters
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_params.find(from);
    g_params.erase(to);
    if (it == g_params.end()) return;
    // Copied out first, because inserting the target may rehash the table. If the source had no
    // parameters, the target ends with none too.
    const CG3D_SPRITE moved = it->second;
    g_params.erase(it);
    g_params[to] = moved;
}

void gxsoft_swap(int32_t a, int32_t b)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto ia = g_params.find(a), ib = g_params.find(b);
    const bool has_a = ia != g_params.end(), has_b = ib != g_params.end();
    // Both values are copied before the erases, so a side without parameters leaves the other side
    // without any.
    const CG3D_SPRITE pa = has_a ? ia->second : CG3D_SPRITE{}, pb = has_b ? ib->second : CG3D_SPRITE{};
    g_params.erase(a);
    g_params.erase(b);
    if (has_b) g_params[a] = pb;
    if (has_a) g_params[b] = pa;
}

void gxsoft_edit(CG2D* g, int32_t slot, const std::function<void(CG3D_SPRITE*)>& edit)
{
    if (!g || !g2d_find_image(g, slot)) return;
    std::lock_guard<std::mutex> lock(g_lock);
    // The callback runs with the non-recursive lock held, so it must not call back into functions
    // here that take it.
    edit(&g_params[slot]);
}

void gxsoft_camera(const float record[5])
{
    int32_t w = g_camera.viewport_w, h = g_camera.viewport_h;
    g_camera.set_viewport_reset(w, h);
    g_camera.set_position(record[3], record[4], 0);
    // Degrees become radians; zoom 100 percent becomes scale 1.
    g_camera.set_rotation(0, 0, record[2] * 0.017453292f);
    g_camera.set_scale(record[0] / 100.0f, record[1] / 100.0f, 1.0f);
    g_camera_transformed = record[2] != 0 || record[0] != 100 || record[1] != 100;
    g_camera_moved = g_camera_transformed || record[3] != 0 || record[4] != 0;
}

int gxsoft_draw(CG2D* g, int32_t target, int32_t source, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                int32_t h, int32_t kind_flags, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11)
{
    if (!g2d_kind_pointwise(kind_flags) || w <= 0 || h <= 0) return 1;
    CG3D_SPRITE sp;
    {
        // The parameters are copied so that the lock is not held while drawing.
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_params.find(source);
        if (it != g_params.end()) sp = it->second;
    }
    float rotation[3] = {0, 0, 0}, scale[3] = {1, 1, 1}, pivot[2] = {0, 0};
    uint8_t transform = 0;
    sprite_shape_quad(&sp, w, h, rotation, scale, pivot, &transform);
    // The device tints the blends (normal, add, subtract) by the slot's colour.
    const int32_t k = kind_flags & ~G2D_CLIP_FLAG;
    const bool tinted = (k == G2D_KIND_BLEND || k == G2D_KIND_BLEND_ADD || k == G2D_KIND_BLEND_SUB) &&
                        (sp.tint[0] != 255 || sp.tint[1] != 255 || sp.tint[2] != 255);
    const bool shaped = !plain(rotation, 3, 0) || !plain(scale, 3, 1);
    if (!shaped && !g_camera_moved && !tinted) return 1;

    // Where the rectangle's corners land on the target, as the device places its quad.
    const G3D_MATRIX m = g3d_quad_matrix(pivot, scale, rotation, float(dx), float(dy));
    int32_t tw = 0, th = 0;
    // Returns 0, not 1, so the caller does not try a plain draw on a target without a size.
    if (g2d_get_image_size(g, target, &tw, &th)) return 0;
    if (g_camera_moved) g_camera.set_viewport(tw, th);
    auto place = [&](float x, float y) {
        G3D_VECTOR3 p = g3d_transform_point(&m, {x, y, 0});
        if (!g_camera_moved) return p;
        p = g3d_transform_point(g_camera.get_view_projection(), p);
        // Clip space runs from -1 to 1 with y upwards: x 0 on a target 800 wide lands at 400, and
        // y is flipped.
        return G3D_VECTOR3{(p.x + 1.0f) * 0.5f * float(tw), (1.0f - p.y) * 0.5f * float(th), 0};
    };
    // Three corners fix an affine map. With w 100, o.x 10 and a.x 210, across[0] is 2 target
    // pixels per source pixel.
    const G3D_VECTOR3 o = place(0, 0), a = place(float(w), 0), b = place(0, float(h));
    G2D_MAP map = {};
    map.origin[0] = o.x, map.origin[1] = o.y;
    map.across[0] = (a.x - o.x) / float(w), map.across[1] = (a.y - o.y) / float(w);
    map.down[0] = (b.x - o.x) / float(h), map.down[1] = (b.y - o.y) / float(h);
    map.filtered = transform || g_camera_transformed;
    for (int i = 0; i < 3; ++i) map.tint[i] = tinted ? sp.tint[i] : 255;
    return g2d_draw_mapped(g, target, source, sx, sy, w, h, kind_flags, p7, p8, p9, p10, p11, &map);
}
