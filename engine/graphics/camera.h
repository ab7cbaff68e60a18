#pragma once
// Camera of the drawing device: turns the game's 2D logical coordinates into the 3D pipeline. With the
// default settings a point (x, y, 0) in pixels of the current target lands on pixel (x, y) of the viewport;
// position, rotation and scale then pan, turn and zoom the whole picture. Matrices are 4 x 4 floats,
// row-major, row-vector convention (a point p becomes p x M).
#include <cstdint>

#include "engine/base/tween.h"

struct G3D_MATRIX {
    float m[4][4];
};

struct G3D_VECTOR3 {
    float x, y, z;
};

// out = a x b. out may alias a or b.
void g3d_matrix_multiply(const G3D_MATRIX* a, G3D_MATRIX* out, const G3D_MATRIX* b);
// Right-handed look-at matrix.
void g3d_look_at(G3D_MATRIX* out, const G3D_VECTOR3* eye, const G3D_VECTOR3* target, const G3D_VECTOR3* up);
// Rotation about x, y and z (radians), through the quaternion of the z, y and x rotations in that order.
void g3d_rotation_from_angles(G3D_MATRIX* out, float ax, float ay, float az);
// p x M with the perspective divide; w of the result is returned through *w when given.
G3D_VECTOR3 g3d_transform_point(const G3D_MATRIX* m, G3D_VECTOR3 p, float* w = nullptr);

class CG3D_CAMERA {
public:
    CG3D_CAMERA();
    virtual ~CG3D_CAMERA();
    CG3D_CAMERA(const CG3D_CAMERA&) = delete;
    CG3D_CAMERA& operator=(const CG3D_CAMERA&) = delete;

    // Binds the six tweens and starts them at 0; the aspect is width / height.
    virtual void init(int32_t width, int32_t height);
    virtual void free_tweens();
    virtual const G3D_MATRIX* get_view() const;
    // Reads the tweens' current values; changes nothing.
    virtual void refresh();
    virtual const G3D_MATRIX* get_projection() const;
    virtual const G3D_MATRIX* get_view_projection() const;
    virtual void get_position(float* x, float* y, float* z);
    virtual void set_position_now(float x, float y, float z);
    virtual void get_rotation(float* x, float* y, float* z);
    virtual void set_rotation_now(float x, float y, float z);
    // Position and rotation 0, scale 1, the new viewport, then rebuild.
    virtual void set_viewport_reset(int32_t width, int32_t height);
    // The new viewport, keeping position, rotation and scale.
    virtual void set_viewport(int32_t width, int32_t height);
    virtual void set_position(float x, float y, float z);
    virtual void set_rotation(float x, float y, float z);
    virtual void set_scale(float x, float y, float z);
    virtual void rebuild();
    // Advances the six tweens; 0.
    virtual int update(float elapsed);
    virtual void tween_position(float x, float y, float z, int duration, int curve);
    virtual void tween_rotation(float x, float y, float z, int duration, int curve);

    G3D_MATRIX view{}, projection{}, view_projection{};
    float aspect = 0.0f;
    TWEEN tweens[6]{};                 // position x, y, z, rotation x, y, z
    TWEEN* holders[6]{};               // null until init
    int32_t viewport_w = 0, viewport_h = 0;
    float pos_x = 0, pos_y = 0, pos_z = 0;
    float rot_x = 0, rot_y = 0, rot_z = 0;
    float scale_x = 0, scale_y = 0, scale_z = 0;
};
