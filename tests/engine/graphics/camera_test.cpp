/*
 * Checks a camera by sending points through its combined view and projection matrix and comparing
 * the pixels they land on. With default settings, logical coordinates equal viewport pixels; scale
 * and rotation act about the viewport centre. Position and its tween are read back through the
 * getters, apart from the matrices.
 */
#include "engine/graphics/camera.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Viewport pixel of a point through the camera's view x projection.
void to_pixel(const CG3D_CAMERA& cam, float x, float y, float* px, float* py)
{
    // Normalised coordinates run from -1 to 1 with y pointing up, while pixels count down from the
    // top, hence the flipped y. The origin lands on 640, 360 in a 1280 x 720 viewport.
    const G3D_VECTOR3 ndc = g3d_transform_point(cam.get_view_projection(), {x, y, 0.0f});
    *px = (ndc.x + 1.0f) * 0.5f * float(cam.viewport_w);
    *py = (1.0f - ndc.y) * 0.5f * float(cam.viewport_h);
}

TEST(Camera, DefaultMapsLogicalPixelsOntoTheViewport)
{
    CG3D_CAMERA cam;
    cam.init(1280, 720);
    cam.set_viewport_reset(1280, 720);
    const float points[][2] = {{0, 0}, {1280, 720}, {640, 360}, {100, 700}, {1279, 1}};
    for (const auto& p : points) {
        float x, y;
        to_pixel(cam, p[0], p[1], &x, &y);
        EXPECT_NEAR(x, p[0], 0.05f);
        EXPECT_NEAR(y, p[1], 0.05f);
    }
}

TEST(Camera, ScaleAndRotationZoomAndTurnAboutTheCentre)
{
    CG3D_CAMERA cam;
    cam.init(1280, 720);
    cam.set_viewport_reset(1280, 720);
    cam.set_scale(2, 2, 1);
    float x, y;
    to_pixel(cam, 740, 410, &x, &y);  // 100, 50 from the centre -> 200, 100
    EXPECT_NEAR(x, 840, 0.1f);
    EXPECT_NEAR(y, 460, 0.1f);

    cam.set_scale(1, 1, 1);
    cam.set_rotation(0, 0, float(M_PI / 2));
    to_pixel(cam, 740, 360, &x, &y);  // a quarter turn moves a point right of the centre onto the vertical axis
    EXPECT_NEAR(x, 640, 0.1f);
    // The absolute value accepts a turn in either direction.
    EXPECT_NEAR(std::fabs(y - 360), 100, 0.1f);
    // Setting the viewport keeps the rotation; resetting it removes it.
    cam.set_viewport(1280, 720);
    to_pixel(cam, 740, 360, &x, &y);
    EXPECT_NEAR(x, 640, 0.1f);
    cam.set_viewport_reset(1280, 720);
    to_pixel(cam, 740, 360, &x, &y);
    EXPECT_NEAR(x, 740, 0.1f);
}

TEST(Camera, SameViewportAndTweenUpdatesLeaveTheMatricesAlone)
{
    CG3D_CAMERA cam;
    cam.init(640, 480);
    cam.set_viewport_reset(640, 480);
    // This has to be a copy, because the getter returns a pointer and later calls could change the
    // matrix behind it.
    const G3D_MATRIX before = *cam.get_view_projection();
    cam.set_viewport(640, 480);
    EXPECT_EQ(std::memcmp(&before, cam.get_view_projection(), sizeof before), 0);
    cam.set_position_now(5, 6, 7);
    // Position changes and the update leave the matrices bit for bit the same, although
    // get_position already reports the new place.
    EXPECT_EQ(cam.update(1.0f), 0);
    EXPECT_EQ(std::memcmp(&before, cam.get_view_projection(), sizeof before), 0);
    float x, y, z;
    cam.get_position(&x, &y, &z);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(z, 7);
    // A position tween moves over its duration.
    cam.tween_position(15, 6, 7, 10, 0);
    // Half of the 10 frame duration moves x halfway from 5 to 15.
    cam.update(5.0f);
    cam.get_position(&x, &y, &z);
    EXPECT_NEAR(x, 10, 0.01f);
}

TEST(Camera, ZeroHeightDoesNotDivideByZero)
{
    CG3D_CAMERA cam;
    cam.init(100, 0);
    cam.set_viewport_reset(100, 0);
    // isfinite rejects both infinity and NaN, the two results a division by a zero height could
    // leave in this row.
    for (float v : cam.get_view_projection()->m[0]) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
