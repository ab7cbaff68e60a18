#pragma once
// The view of the drawing interface's main camera: a perspective whose default settings put a point
// (x, y, 0) in pixels of the current target exactly on that pixel of the viewport; position, rotation and
// scale pan, turn and zoom the picture. Matrices are 4 x 4 floats, row-major, row vectors (p x M).
#include <cstdint>

struct G3D_VIEW {
    float view[16];
    float projection[16];
    float view_projection[16];
    int32_t width = 0, height = 0;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};  // radians
    float scale[3] = {1, 1, 1};
};

// Viewport of w x h with position, rotation and scale reset.
void g3d_view_reset(G3D_VIEW* v, int32_t w, int32_t h);
// New viewport size, keeping position, rotation and scale.
void g3d_view_resize(G3D_VIEW* v, int32_t w, int32_t h);
void g3d_view_rebuild(G3D_VIEW* v);
// out = a x b.
void g3d_matrix_multiply(const float* a, float* out, const float* b);
void g3d_matrix_identity(float* m);
// Transforms (x, y, z, 1) by m and divides by w.
void g3d_transform_coord(const float* m, float x, float y, float z, float out[3]);
