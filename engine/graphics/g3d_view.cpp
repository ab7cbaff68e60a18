/*
 * Builds the matrices that carry target pixels to clip space, with the small vector and matrix
 * helpers this needs. Reset and resize store the settings and end in the rebuild, which derives
 * view, projection and their product; code that changes position, rotation or scale directly has
 * to call the rebuild itself. The three matrices have no initial values, so one of these calls
 * must come before they are read.
 */
#include "engine/graphics/g3d_view.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kHalfFov = 0.39269909;  // 22.5 degrees

void normalise(float v[3])
{
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of being divided by 0.
    if (n > 0) v[0] /= n, v[1] /= n, v[2] /= n;
}

void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Rotation about x, y and z (the product of the z, y and x rotations as a quaternion).
void rotation_from_angles(float a, float b, float c, float* m)
{
    const float sa = std::sin(a / 2), ca = std::cos(a / 2), sb = std::sin(b / 2), cb = std::cos(b / 2);
    const float sc = std::sin(c / 2), cc = std::cos(c / 2);
    const float x = sa * cb * cc - ca * sb * sc, y = sa * cb * sc + ca * sb * cc;
    const float z = ca * cb * sc - sa * sb * cc, w = ca * cb * cc + sa * sb * sc;
    // Dividing by the squared length keeps rounding in the quaternion from scaling the picture.
    const float k = 2.0f / (x * x + y * y + z * z + w * w);
    const float r[16] = {1 - k * (y * y + z * z), k * (x * y + z * w), k * (x * z - y * w), 0,
                         k * (x * y - z * w), 1 - k * (x * x + z * z), k * (y * z + x * w), 0,
                         k * (x * z + y * w), k * (y * z - x * w), 1 - k * (x * x + y * y), 0,
                         0, 0, 0, 1};
    std::memcpy(m, r, sizeof r);
}

}  // namespace

void g3d_matrix_identity(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void g3d_matrix_multiply(const float* a, float* out, const float* b)
{
    // The product is built aside, so out may be the same matrix as a or b.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    std::memcpy(out, r, sizeof r);
}

void g3d_transform_coord(const float* m, float x, float y, float z, float out[3])
{
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    // With w 0 the coordinates come back undivided.
    const float k = w != 0 ? 1.0f / w : 1.0f;
    out[0] = (x * m[0] + y * m[4] + z * m[8] + m[12]) * k;
    out[1] = (x * m[1] + y * m[5] + z * m[9] + m[13]) * k;
    out[2] = (x * m[2] + y * m[6] + z * m[10] + m[14]) * k;
}

void g3d_view_rebuild(G3D_VIEW* v)
{
    // A zero height would divide by zero: such a viewport is treated as one pixel high.
    const float W = float(v->width), H = float(v->height > 0 ? v->height : 1);
    // The eye stands where the opening spans exactly H pixels of the plane z = 0: for H = 600, 300
    // / 0.41421 = about 724.3 away.
    const float eye[3] = {W * 0.5f, H * 0.5f, float((H * 0.5) / std::tan(kHalfFov))};
    const float target[3] = {W * 0.5f, H * 0.5f, 0};
    // Up is -y because pixel rows count downward; the axes come out as x = (-1, 0, 0) and y = (0,
    // -1, 0).
    const float up[3] = {0, -1, 0};
    float z[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    normalise(z);
    float x[3];
    cross(up, z, x);
    normalise(x);
    float y[3];
    cross(z, x, y);
    const float look[16] = {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0,
                            -dot(x, eye), -dot(y, eye), -dot(z, eye), 1};
    float t[16];
    g3d_matrix_identity(t);
    t[12] = v->position[0], t[13] = v->position[1], t[14] = v->position[2];
    float r[16];
    rotation_from_angles(v->rotation[0], -v->rotation[1], v->rotation[2], r);
    float s[16];
    g3d_matrix_identity(s);
    s[0] = v->scale[0], s[5] = v->scale[1], s[10] = v->scale[2];
    float tr[16], trs[16];
    g3d_matrix_multiply(t, tr, r);
    g3d_matrix_multiply(tr, trs, s);
    // The settings apply after the camera transform, in the order move, turn, scale, so turning
    // and scaling are centred on the eye, not on the picture.
    g3d_matrix_multiply(look, v->view, trs);

    const float c = 1.0f / std::tan(float(kHalfFov));
    const float a = W / H;
    // The minus on c / a undoes the mirrored x axis: x = W reaches -W/2 in the view and +1 after
    // the divide by w.
    const float p[16] = {-c / a, 0, 0, 0, 0, c, 0, 0, 0, 0, -1.0000200271606445f, -1, 0, 0, -0.10000200569629669f, 0};
    std::memcpy(v->projection, p, sizeof p);
    g3d_matrix_multiply(v->view, v->view_projection, v->projection);
}

void g3d_view_reset(G3D_VIEW* v, int32_t w, int32_t h)
{
    for (int i = 0; i < 3; ++i) v->position[i] = 0, v->rotation[i] = 0, v->scale[i] = 1;
    g3d_view_resize(v, w, h);
}

void g3d_view_resize(G3D_VIEW* v, int32_t w, int32_t h)
{
    v->width = w, v->height = h;
    g3d_view_rebuild(v);
}
