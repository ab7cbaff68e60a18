// The game's screen effects and screen planes drawn through the facade by the software compositor and by
// the drawing device, frames compared. Skips the device side when no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Classes/component/c_fx.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "engine/base/tween.h"
#include "engine/graphics/g2d.h"
#include "platform/clock.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/support/frame_compare.h"

namespace {

constexpr int W = 160, H = 90;
constexpr int kPicture = GX_SLOT_SCREEN_OWN_FIRST;

// A smooth picture: the colours change by a few levels a pixel, so that filtering is not measured.
std::vector<uint32_t> smooth(int w, int h)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = 0xFF000000u | uint32_t(20 + x * 3 / 2) << 16 | uint32_t(20 + y * 5 / 2) << 8 | 90u;
    return px;
}

// Runs `scene` on a fresh world of the renderer kind and returns the frame (slot 0); empty when that
// renderer does not run here.
std::vector<uint32_t> run(int32_t kind, const std::function<void()>& scene)
{
    std::vector<uint32_t> out;
    if (!testsupport::gobj_world_start(kind)) return out;
    if (cfg_get_renderer_kind() == kind) {
        clock_fake_install(1000, 0);
        fx_filter_init();
        fx_fade_init();
        fx_tint_init();
        fx_fade_reset();
        fx_tint_reset();
        const std::string bmp = testsupport::bmp32_pixels(W, H, smooth(W, H));
        if (gx_load_image(kPicture, nullptr, bmp.data(), 0, uint32_t(bmp.size()), 0, 0) == 0) {
            gx_draw_sprite(GX_SLOT_SCREEN, kPicture, 0, 0, 0, 0, W, H, G2D_KIND_COPY, 0, 0, 0, 0, 0.0f, G2D_P_NONE);
            scene();
            int32_t w = 0, h = 0, pitch = 0;
            if (const uint32_t* px = gx_frame_lock(&w, &h, &pitch)) {
                for (int y = 0; y < h; ++y) out.insert(out.end(), px + size_t(y) * pitch, px + size_t(y) * pitch + w);
            }
            gx_frame_unlock();
        }
        clock_fake_remove();
    }
    testsupport::gobj_world_stop();
    return out;
}

void expect_close(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    const testsupport::FrameDiff d = testsupport::frame_diff(a.data(), b.data(), a.size());
    EXPECT_TRUE(testsupport::frame_close(d)) << what << ": " << testsupport::frame_diff_text(d);
}

void set_tint_kind(int32_t kind)
{
    std::memcpy(reinterpret_cast<uint8_t*>(savegame_get_record()) + FX_RECORD_TINT_KIND, &kind, 4);
}

// An object of the smooth picture's top-left 64 x 32, at (48, 29), on the current screen plane.
void plane_object(float zoom, float rotation)
{
    const std::string bmp = testsupport::bmp32_pixels(64, 32, smooth(64, 32));
    gx_load_image(GX_SLOT_OBJECT_FIRST + 1, nullptr, bmp.data(), 0, uint32_t(bmp.size()), 0, 0);
    gobj_set_object(0, 1, GOBJ_PICTURE, 0, "graphic.dat", 7, 0, 0, 0);
    GRAPHIC_OBJECT* o = gobj_object(1, 0);
    o->effect = GOBJ_EFFECT_CLIP;  // a plain copy
    o->show = 1;
    tween_start(&o->props[GOBJ_X], 48, 48, 0, 0, 0);
    tween_start(&o->props[GOBJ_Y], 29, 29, 0, 0, 0);
    GOBJ_STATE s = gobj_state_of(savegame_get_record());
    tween_start(&s.planes[0][0], zoom, zoom, 0, 0, 0);
    tween_start(&s.planes[0][1], zoom, zoom, 0, 0, 0);
    tween_start(&s.planes[0][2], rotation, rotation, 0, 0, 0);
    gx_set_color(GX_SLOT_SCREEN, 0, 0, 0, 255);
    gobj_draw_all(3, -1, 0, 0);
}

}  // namespace

TEST(GxRenderers, TintAndFadeLookTheSame)
{
    const auto scene = [] {
        // A sepia tone over the frame (tinted grey, alpha kept), then a 40 % fade to blue.
        set_tint_kind(G2D_KIND_COLOURISE);
        fx_tint_start(0, 255, 255, 0, 0);
        fx_tint_start(1, 220, 220, 0, 0);
        fx_tint_start(2, 160, 160, 0, 0);
        fx_tint_start(3, 1, 1, 0, 0);
        fx_tint_draw(GX_SLOT_SCREEN);
        fx_fade_set_colour(0, 0, 255);
        fx_fade_start(40, 40, 0, 0);
        fx_fade_draw(GX_SLOT_SCREEN);
    };
    const auto soft = run(0, scene);
    ASSERT_FALSE(soft.empty());
    const auto device = run(1, scene);
    if (device.empty()) GTEST_SKIP() << "no OpenGL context";
    expect_close(device, soft, "tint and fade");
    // The tone reached the frame (a blank tint layer copied back would leave it black): sepia has more red
    // than blue before the fade adds its blue.
    const uint32_t mid = device[size_t(45) * W + 80];
    EXPECT_GT(mid >> 16 & 0xFF, 60u);
}

// The tint towards a colour (kind 54) works on its target alone: run by the screen tint it tints the frame,
// from unchanged at level 256 to the flat colour at 0, on both renderers.
TEST(GxRenderers, TintTowardsAColourTintsTheFrame)
{
    for (int32_t level : {256, 160, 0}) {
        SCOPED_TRACE(level);
        const auto scene = [level] {
            set_tint_kind(G2D_KIND_TINT);
            fx_tint_start(-2, 200, 200, 0, 0);
            fx_tint_start(1, 40, 40, 0, 0);
            fx_tint_start(3, level, level, 0, 0);
            fx_tint_draw(GX_SLOT_SCREEN);
            // The next frame draws the picture again: it is tinted once more, not what the layer kept.
            gx_draw_sprite(GX_SLOT_SCREEN, kPicture, 0, 0, 0, 0, W, H, G2D_KIND_COPY, 0, 0, 0, 0, 0.0f, G2D_P_NONE);
            fx_tint_draw(GX_SLOT_SCREEN);
        };
        CG2D ref;
        g2d_init(&ref, W, H, 32);
        g2d_create_image(&ref, 0, W, H, 1);
        const auto pic = smooth(W, H);
        std::memcpy(g2d_get_pixels(&ref, 0), pic.data(), pic.size() * 4);
        g2d_draw(&ref, 0, 0, 0, 0, 0, 0, W, H, G2D_KIND_TINT, 200, 40, 200, level, G2D_P_NONE);
        const std::vector<uint32_t> want(g2d_get_pixels(&ref, 0), g2d_get_pixels(&ref, 0) + W * H);
        g2d_free_all(&ref);

        const auto soft = run(0, scene);
        ASSERT_FALSE(soft.empty());
        expect_close(soft, want, "software");
        const auto device = run(1, scene);
        if (device.empty()) GTEST_SKIP() << "no OpenGL context";
        expect_close(device, want, "device");
    }
}

// Objects on the screen plane are drawn through the plane's camera on both renderers.
TEST(GxRenderers, PlaneZoomAndRotationLookTheSame)
{
    CG2D ref;
    g2d_init(&ref, W, H, 32);
    g2d_create_image(&ref, 0, W, H, 1);
    g2d_create_image(&ref, 1, 64, 32, 0);
    const auto pic = smooth(64, 32);
    std::memcpy(g2d_get_pixels(&ref, 1), pic.data(), pic.size() * 4);
    g2d_fill(&ref, 0, 0, 0, 0, 255);
    // (48, 29) is 32 and 16 from the middle (80, 45): doubled it starts 64 and 32 from it.
    g2d_draw(&ref, 0, 1, 16, 13, 0, 0, 64, 32, G2D_KIND_STRETCH, 128, 64, 0, 0, G2D_P_NONE);
    const std::vector<uint32_t> doubled(g2d_get_pixels(&ref, 0), g2d_get_pixels(&ref, 0) + W * H);
    g2d_free_all(&ref);
    // A quarter turn of the plane turns the object clockwise about the middle of the screen: the pixel whose
    // centre lies at (80, 45) + (dx, dy) shows the picture at (80, 45) + (dy, -dx).
    std::vector<uint32_t> turned(size_t(W) * H, 0xFF000000u);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float sx = 80 + (y + 0.5f - 45) - 48, sy = 45 - (x + 0.5f - 80) - 29;
            if (sx >= 0 && sx < 64 && sy >= 0 && sy < 32) turned[size_t(y) * W + x] = pic[size_t(sy) * 64 + size_t(sx)];
        }
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        const auto zoomed = run(kind, [] { plane_object(200, 0); });
        if (zoomed.empty()) continue;  // no OpenGL context for the device here
        expect_close(zoomed, doubled, "plane zoom 200 %");
        expect_close(run(kind, [] { plane_object(100, 90); }), turned, "plane rotation 90");
    }
}

// A picture's own turn, scale and tint (the effect layer's keys, an object's zoom) are drawn alike by both
// renderers: turned about its middle, scaled about its centre, its colours multiplied by the tint.
TEST(GxRenderers, TurnedScaledAndTintedPicturesLookTheSame)
{
    const auto scene = [] {
        const std::string bmp = testsupport::bmp32_pixels(40, 24, smooth(40, 24));
        gx_load_image(GX_SLOT_OBJECT_FIRST + 5, nullptr, bmp.data(), 0, uint32_t(bmp.size()), 0, 0);
        gx_set_color(GX_SLOT_SCREEN, 0, 0, 0, 255);
        gx_set_rotation(GX_SLOT_OBJECT_FIRST + 5, 0, 0, 30);
        gx_draw_sprite(GX_SLOT_SCREEN, GX_SLOT_OBJECT_FIRST + 5, 10, 10, 0, 0, 40, 24, G2D_KIND_BLEND, 0, 0, 0, 0,
                       0.0f, G2D_P_NONE);
        gx_set_rotation(GX_SLOT_OBJECT_FIRST + 5, 0, 0, 0);
        gx_set_center(GX_SLOT_OBJECT_FIRST + 5, 20, 12);
        gx_set_scale(GX_SLOT_OBJECT_FIRST + 5, 1.5f, 0.75f, 1.0f);
        gx_set_color_mod(GX_SLOT_OBJECT_FIRST + 5, 0, 255, 128, 64);
        gx_draw_sprite(GX_SLOT_SCREEN, GX_SLOT_OBJECT_FIRST + 5, 90, 40, 0, 0, 40, 24, G2D_KIND_BLEND, -60, 0, 0, 0,
                       0.0f, G2D_P_NONE);
    };
    const auto soft = run(0, scene);
    ASSERT_FALSE(soft.empty());
    // The turned picture reaches above its rectangle and leaves its bottom-left corner; the scaled one is
    // wider and lower than its rectangle (90, 40, 40 x 24) and tinted toward red, its blue (90) at a quarter.
    auto at = [&](int x, int y) { return soft[size_t(y) * W + size_t(x)] & 0xFFFFFF; };
    EXPECT_NE(at(19, 5), 0u);
    EXPECT_EQ(at(12, 32), 0u);
    EXPECT_NE(at(82, 50), 0u);
    EXPECT_EQ(at(110, 41), 0u);
    EXPECT_LT(at(120, 52) & 0xFF, 30u);
    EXPECT_GT(at(120, 52) >> 16, at(120, 52) & 0xFF);
    const auto device = run(1, scene);
    if (device.empty()) GTEST_SKIP() << "no OpenGL context";
    expect_close(device, soft, "turned, scaled and tinted");
}

// A slot's parameters belong to its picture: a renamed picture takes its turn along and a swapped one
// exchanges it, while a picture loaded anew into a slot starts plain.
TEST(GxRenderers, SlotParametersFollowTheirPicture)
{
    constexpr int A = GX_SLOT_OBJECT_FIRST + 5, B = GX_SLOT_OBJECT_FIRST + 6;
    const auto load = [](int slot) {
        const std::string bmp = testsupport::bmp32_pixels(40, 24, smooth(40, 24));
        gx_load_image(slot, nullptr, bmp.data(), 0, uint32_t(bmp.size()), 0, 0);
    };
    const auto draw = [](int slot) {
        gx_set_color(GX_SLOT_SCREEN, 0, 0, 0, 255);
        gx_draw_sprite(GX_SLOT_SCREEN, slot, 60, 30, 0, 0, 40, 24, G2D_KIND_BLEND, 0, 0, 0, 0, 0.0f, G2D_P_NONE);
    };
    struct Case {
        const char* what;
        bool turned;
        std::function<void()> scene;
    };
    const Case cases[] = {
        {"renamed", true, [&] { load(A), gx_set_rotation(A, 0, 0, 30), gx_rename_texture(A, B), draw(B); }},
        {"renamed onto itself", true, [&] { load(A), gx_set_rotation(A, 0, 0, 30), gx_rename_texture(A, A), draw(A); }},
        {"loaded anew", false, [&] { load(A), gx_set_rotation(A, 0, 0, 30), load(A), draw(A); }},
        {"swapped, turned one", true, [&] { load(A), load(B), gx_set_rotation(A, 0, 0, 30), gx_swap_textures(A, B), draw(B); }},
        {"swapped, plain one", false, [&] { load(A), load(B), gx_set_rotation(A, 0, 0, 30), gx_swap_textures(A, B), draw(A); }},
    };
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        const auto plain = run(kind, [&] { load(A), draw(A); });
        if (plain.empty()) continue;  // no OpenGL context for the device here
        const auto turned = run(kind, [&] { load(A), gx_set_rotation(A, 0, 0, 30), draw(A); });
        ASSERT_FALSE(plain == turned);
        for (const Case& c : cases) EXPECT_TRUE(run(kind, c.scene) == (c.turned ? turned : plain)) << c.what;
    }
}

// An object whose source rectangle starts inside its picture reads its mask where it lies on the screen, on
// both renderers: the mask (blue left of x = 56) cuts the object drawn at x = 40 after 16 columns.
TEST(GxRenderers, MaskedObjectReadsTheMaskWhereItLies)
{
    const auto scene = [] {
        const std::string bmp = testsupport::bmp32_pixels(64, 32, smooth(64, 32));
        gx_load_image(GX_SLOT_OBJECT_FIRST + 1, nullptr, bmp.data(), 0, uint32_t(bmp.size()), 0, 0);
        std::vector<uint32_t> mask(size_t(W) * H, 0xFF00FF00u);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < 56; ++x) mask[size_t(y) * W + x] = 0xFF0000FFu;
        const std::string mbmp = testsupport::bmp32_pixels(W, H, mask);
        gx_load_image(GX_SLOT_OBJECT_FIRST + 3, nullptr, mbmp.data(), 0, uint32_t(mbmp.size()), 0, 0);
        gobj_set_object(0, 1, GOBJ_PICTURE, 0, "graphic.dat", 7, 0, 0, 0);
        GRAPHIC_OBJECT* o = gobj_object(1, 0);
        o->effect = GOBJ_EFFECT_CLIP | G2D_KIND_BLEND;
        o->flags = 0x01;  // not on the plane
        o->show = 1;
        o->src_x = 16;
        o->src_w = 32;
        tween_start(&o->props[GOBJ_X], 40, 40, 0, 0, 0);
        tween_start(&o->props[GOBJ_Y], 20, 20, 0, 0, 0);
        tween_start(&o->props[GOBJ_P10], 2, 2, 0, 0, 0);
        gx_set_color(GX_SLOT_SCREEN, 0, 0, 0, 255);
        gobj_draw_all(3, -1, 0, 0);
    };
    const auto soft = run(0, scene);
    ASSERT_FALSE(soft.empty());
    EXPECT_NE(soft[size_t(30) * W + 50] & 0xFFFFFF, 0u);
    EXPECT_EQ(soft[size_t(30) * W + 60] & 0xFFFFFF, 0u);
    const auto device = run(1, scene);
    if (device.empty()) GTEST_SKIP() << "no OpenGL context";
    expect_close(device, soft, "masked object");
}
