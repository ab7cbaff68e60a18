/*
 * Builds the matrices that carry pixel coordinates through the 3D pipeline, and keeps a second,
 * separate set of tweened position and rotation values. The viewport, position, rotation and scale
 * setters store plain fields and then call rebuild, so the three matrices match the fields as soon
 * as a setter returns. The tweened values do not reach rebuild: init binds them, update advances
 * them, and the getters read them for the caller. Before init, or after free_tweens, the tween
 * methods skip the unbound holders and read 0.
 */
#include "engine/graphics/camera.h"

#include <cmath>

namespace {

constexpr double kHalfFov = 0.39269909;  // 22.5 degrees: a 45 degree vertical field of view

void identity(G3D_MATRIX* m)
{
    *m = G3D_MATRIX{};
    for (int i = 0; i < 4; ++i) m->m[i][i] = 1.0f;
}

G3D_VECTOR3 sub(G3D_VECTOR3 a, G3D_VECTOR3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
G3D_VECTOR3 cross(G3D_VECTOR3 a, G3D_VECTOR3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(G3D_VECTOR3 a, G3D_VECTOR3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero-length vector stays as it is.
G3D_VECTOR3 normalize(G3D_VECTOR3 v)
{
    // An exact comparison with zero is enough here, as it only has to keep the division below from
    // producing NaN.
    const float len = std::sqrt(dot(v, v));
    if (len == 0.0f) return v;
    return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

void g3d_matrix_multiply(const G3D_MATRIX* a, G3D_MATRIX* out, const G3D_MATRIX* b)
{
    // The product is gathered in a local because out may be the same matrix as a or b; writing
    // straight into it would change factors still to be read.
    G3D_MATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a->m[i][k] * b->m[k][j];
            r.m[i][j] = s;
        }
    *out = r;
}

// Builds an orthonormal basis with z pointing from the target back to the eye. eye and target must
// differ, and up must not be parallel to the line between them; otherwise z or x stays a zero
// vector and the matrix flattens space.
void g3d_look_at(G3D_MATRIX* out, const G3D_VECTOR3* eye, const G3D_VECTOR3* target, const G3D_VECTOR3* up)
{
    const G3D_VECTOR3 z = normalize(sub(*eye, *target));
    const G3D_VECTOR3 x = normalize(cross(*up, z));
    // Needs no normalize: z and x are already unit vectors at right angles.
    const G3D_VECTOR3 y = cross(z, x);
    *out = G3D_MATRIX{{{x.x, y.x, z.x, 0.0f},
                       {x.y, y.y, z.y, 0.0f},
                       {x.z, y.z, z.z, 0.0f},
                       {-dot(x, *eye), -dot(y, *eye), -dot(z, *eye), 1.0f}}};
}

// Composes a quaternion from half angles and expands it into a matrix. For az = 90 degrees alone,
// z and w are both 0.7071, so the first row becomes (0, 1, 0) and the point (1, 0, 0) turns into
// (0, 1, 0).
void g3d_rotation_from_angles(G3D_MATRIX* out, float ax, float ay, float az)
{
    const float sa = std::sin(ax / 2), ca = std::cos(ax / 2);
    const float sb = std::sin(ay / 2), cb = std::cos(ay / 2);
    const float sc = std::sin(az / 2), cc = std::cos(az / 2);
    const float x = sa * cb * cc - ca * sb * sc;
    const float y = sa * cb * sc + ca * sb * cc;
    const float z = ca * cb * sc - sa * sb * cc;
    const float w = ca * cb * cc + sa * sb * sc;
    const float n = x * x + y * y + z * z + w * w;
    // Dividing by the squared length n takes out the rounding error of the products, so the matrix
    // stays a pure rotation without normalizing the quaternion.
    const float k = 2.0f / n;
    *out = G3D_MATRIX{{{1 - k * (y * y + z * z), k * (x * y + z * w), k * (x * z - y * w), 0.0f},
                       {k * (x * y - z * w), 1 - k * (x * x + z * z), k * (y * z + x * w), 0.0f},
                       {k * (x * z + y * w), k * (y * z - x * w), 1 - k * (x * x + y * y), 0.0f},
                       {0.0f, 0.0f, 0.0f, 1.0f}}};
}

G3D_VECTOR3 g3d_transform_point(const G3D_MATRIX* m, G3D_VECTOR3 p, float* w_out)
{
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    float r[4];
    for (int j = 0; j < 4; ++j) {
        r[j] = 0.0f;
        for (int k = 0; k < 4; ++k) r[j] += in[k] * m->m[k][j];
    }
    if (w_out) *w_out = r[3];
    // With w = 0 there is no finite point; the undivided coordinates are returned, and a caller
    // that must tell the cases apart checks w_out.
    if (r[3] == 0.0f) return {r[0], r[1], r[2]};
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

CG3D_CAMERA::CG3D_CAMERA() = default;

CG3D_CAMERA::~CG3D_CAMERA() { free_tweens(); }

void CG3D_CAMERA::init(int32_t width, int32_t height)
{
    // A zero height would divide by zero; such a camera keeps aspect 1.
    aspect = height != 0 ? float(width) / float(height) : 1.0f;
    // Binding has to come before the two calls below, because the tween starters skip a null
    // holder. The matrices are not built here; that takes a viewport.
    for (int i = 0; i < 6; ++i) tween_bind(&holders[i], &tweens[i]);
    set_position_now(0, 0, 0);
    set_rotation_now(0, 0, 0);
}

void CG3D_CAMERA::free_tweens()
{
    // The tweens are members of the camera, so dropping the pointers is all there is to release,
    // and a second call does no harm.
    for (TWEEN*& h : holders) h = nullptr;
}

const G3D_MATRIX* CG3D_CAMERA::get_view() const { return &view; }
const G3D_MATRIX* CG3D_CAMERA::get_projection() const { return &projection; }
const G3D_MATRIX* CG3D_CAMERA::get_view_projection() const { return &view_projection; }

void CG3D_CAMERA::refresh()
{
    for (TWEEN* h : holders)
        if (h) (void)tween_value(h);
}

void CG3D_CAMERA::get_position(float* x, float* y, float* z)
{
    *x = holders[0] ? tween_value(holders[0]) : 0.0f;
    *y = holders[1] ? tween_value(holders[1]) : 0.0f;
    *z = holders[2] ? tween_value(holders[2]) : 0.0f;
}

void CG3D_CAMERA::set_position_now(float x, float y, float z)
{
    // Duration 0 makes the start value equal the target, so the tween holds the new position at
    // once. pos_x, pos_y and pos_z are left alone.
    tween_position(x, y, z, 0, 0);
}

void CG3D_CAMERA::get_rotation(float* x, float* y, float* z)
{
    *x = holders[3] ? tween_value(holders[3]) : 0.0f;
    *y = holders[4] ? tween_value(holders[4]) : 0.0f;
    *z = holders[5] ? tween_value(holders[5]) : 0.0f;
}

void CG3D_CAMERA::set_rotation_now(float x, float y, float z)
{
    tween_rotation(x, y, z, 0, 0);
}

void CG3D_CAMERA::tween_position(float x, float y, float z, int duration, int curve)
{
    const float to[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        if (!holders[i]) continue;
        // A timed move starts from the current value, so a call made in mid-flight continues
        // without a jump: a tween now at 40 and sent to 10 runs from 40 to 10.
        const float from = duration == 0 ? to[i] : tween_value(holders[i]);
        tween_start_f(holders[i], from, to[i], duration, curve, 0);
    }
}

void CG3D_CAMERA::tween_rotation(float x, float y, float z, int duration, int curve)
{
    const float to[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        if (!holders[3 + i]) continue;
        const float from = duration == 0 ? to[i] : tween_value(holders[3 + i]);
        tween_start_f(holders[3 + i], from, to[i], duration, curve, 0);
    }
}

int CG3D_CAMERA::update(float elapsed)
{
    for (TWEEN* h : holders)
        if (h) tween_advance(h, elapsed, 0);
    return 0;
}

void CG3D_CAMERA::set_viewport_reset(int32_t width, int32_t height)
{
    // The fields are set directly so that the matrices are rebuilt just once, by set_viewport.
    // Scale starts at 0 in a new camera, so this method or set_scale must run before the matrices
    // show a picture.
    pos_x = pos_y = pos_z = 0.0f;
    rot_x = rot_y = rot_z = 0.0f;
    scale_x = scale_y = scale_z = 1.0f;
    set_viewport(width, height);
}

void CG3D_CAMERA::set_viewport(int32_t width, int32_t height)
{
    viewport_w = width;
    viewport_h = height;
    rebuild();
}

void CG3D_CAMERA::set_position(float x, float y, float z)
{
    pos_x = x, pos_y = y, pos_z = z;
    rebuild();
}

void CG3D_CAMERA::set_rotation(float x, float y, float z)
{
    rot_x = x, rot_y = y, rot_z = z;
    rebuild();
}

void CG3D_CAMERA::set_scale(float x, float y, float z)
{
    scale_x = x, scale_y = y, scale_z = z;
    rebuild();
}

void CG3D_CAMERA::rebuild()
{
    const float w = float(viewport_w), h = float(viewport_h);
    // The eye stands at the distance where the field of view spans exactly the viewport height at
    // z = 0. For 640 x 480 that is 240 / 0.41421 = 579.4, which makes one unit at z = 0 one pixel.
    const G3D_VECTOR3 eye{w * 0.5f, h * 0.5f, float((h * 0.5) / std::tan(kHalfFov))};
    const G3D_VECTOR3 target{w * 0.5f, h * 0.5f, 0.0f};
    // Up points to negative y because pixel rows grow downwards. This also turns the view's x axis
    // round, which the negative first term of the projection undoes.
    const G3D_VECTOR3 up{0.0f, -1.0f, 0.0f};
    G3D_MATRIX look, t, r, s, tr, trs;
    g3d_look_at(&look, &eye, &target, &up);
    identity(&t);
    t.m[3][0] = pos_x, t.m[3][1] = pos_y, t.m[3][2] = pos_z;
    g3d_rotation_from_angles(&r, rot_x, -rot_y, rot_z);
    identity(&s);
    s.m[0][0] = scale_x, s.m[1][1] = scale_y, s.m[2][2] = scale_z;
    g3d_matrix_multiply(&t, &tr, &r);
    g3d_matrix_multiply(&tr, &trs, &s);
    // Points meet the look-at matrix first, so position, rotation and scale act in eye space. A
    // position of (10, 0, 0) shifts the picture 10 pixels left, and a scale of (2, 2, 1) doubles
    // it about the viewport centre.
    g3d_matrix_multiply(&look, &view, &trs);

    // Right-handed perspective, near 0.1, far about 5000, mirrored in x. A zero height keeps aspect 1.
    const float c = 1.0f / std::tan(float(kHalfFov));
    const float a = h != 0.0f ? w / h : 1.0f;
    // The -1 in the third row copies the distance in front of the eye into w for the perspective
    // divide. Depth runs from 0 at the near plane to 1 at the far one.
    projection = G3D_MATRIX{{{-c / a, 0.0f, 0.0f, 0.0f},
                             {0.0f, c, 0.0f, 0.0f},
                             {0.0f, 0.0f, -1.0000200271606445f, -1.0f},
                             {0.0f, 0.0f, -0.10000200569629669f, 0.0f}}};
    g3d_matrix_multiply(&view, &view_projection, &projection);
}
