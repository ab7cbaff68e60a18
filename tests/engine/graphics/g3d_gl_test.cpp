// The drawing device over OpenGL, headless: draws a few requests into render targets and the screen,
// reads the pixels back and compares them with the software compositor. Skips when no OpenGL 3.3 core
// context can be made on the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/g3d.h"
#include "engine/graphics/g3d_device.h"
#include "engine/graphics/g3d_shader.h"
#include "engine/graphics/particle.h"
#include "engine/base/random.h"
#include "platform/window.h"
#include "tests/engine/graphics/g3d_fixture.h"
#include "tests/support/frame_compare.h"

// LeakSanitizer's thread walk at exit can fault in a process that ran only these tests (one test per process,
// as CTest runs them) once the GL driver has run its shaders on a picture drawn onto itself. Such a process
// skips the exit check; the run of the whole program in one process checks these tests for leaks.
static bool g_only_device_tests = false;
extern "C" int __lsan_is_turned_off() { return g_only_device_tests ? 1 : 0; }

namespace {

constexpr int32_t W = 64, H = 32;

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// The same draw on the device and on the compositor's reference.
void draw_both(CG3D_IF* d, CG2D* ref, int32_t target, int32_t source, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
               int32_t w, int32_t h, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10)
{
    d->draw_image(target, source, dx, dy, sx, sy, w, h, kind, p7, p8, p9, p10, G2D_P_NONE);
    g2d_draw(ref, target, source, dx, dy, sx, sy, w, h, kind, p7, p8, p9, p10, G2D_P_NONE);
}

struct G3dGl : ::testing::Test {
    std::unique_ptr<CG3D_IF> d;
    CG2D ref;

    void SetUp() override
    {
        d.reset(g3d_create(1, nullptr));
        ASSERT_TRUE(d);
        char16_t detail[1024] = {};
        const int r = d->init_device(0, W, H, 1, 0, 0, 0, detail, 1024);
        if (r != 0 && !d->has_device()) {
            std::string text;
            for (const char16_t* p = detail; *p; ++p) text += char(*p < 128 ? *p : '?');
            GTEST_SKIP() << "no OpenGL context: " << text;
        }
        ASSERT_EQ(r, 0);
        g2d_init(&ref, W, H, 32);
    }
    void TearDown() override
    {
        if (d && d->has_device()) g2d_free_all(&ref);
        d.reset();
    }
    static void TearDownTestSuite()
    {
        const ::testing::UnitTest* u = ::testing::UnitTest::GetInstance();
        const ::testing::TestSuite* suite = u->current_test_suite();
        g_only_device_tests = suite && suite->test_to_run_count() == u->test_to_run_count();
    }

    // Makes slot id (and the reference image id) of w x h with the given pixels.
    void make(int32_t id, int32_t w, int32_t h, int32_t rt, const std::vector<uint32_t>& px)
    {
        ASSERT_EQ(d->create_texture(id, w, h, rt), 0);
        ASSERT_EQ(g3d_write_slot(d.get(), id, px), 0);
        g2d_create_image(&ref, id, w, h, 0);
        std::memcpy(g2d_get_pixels(&ref, id), px.data(), px.size() * 4);
    }
    std::vector<uint32_t> pattern(int32_t w, int32_t h, uint32_t seed, bool opaque)
    {
        return g3d_pattern(w, h, seed, opaque);
    }
    std::vector<uint32_t> read(int32_t id) { return g3d_read_slot(d.get(), id); }
    // Largest difference of one channel between the device's slot and the reference image.
    int max_diff(int32_t id, uint32_t channel_mask = 0xFFFFFFFFu)
    {
        auto got = read(id);
        const uint32_t* want = g2d_get_pixels(&ref, id);
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            for (int c = 0; c < 4; ++c) {
                if (!((channel_mask >> (8 * c)) & 0xFF)) continue;
                const int a = int((got[i] >> (8 * c)) & 0xFF), b = int((want[i] >> (8 * c)) & 0xFF);
                worst = std::max(worst, std::abs(a - b));
            }
        return worst;
    }
};

TEST_F(G3dGl, DrawsLikeTheCompositor)
{
    make(0, W, H, 1, std::vector<uint32_t>(size_t(W) * H, argb(255, 10, 20, 30)));
    make(10, 16, 8, 0, pattern(16, 8, 7, false));
    make(11, 16, 8, 0, pattern(16, 8, 9, true));
    constexpr uint32_t kRgb = 0x00FFFFFFu;
    struct Case {
        const char* name;
        int32_t source, dx, dy, w, h, kind, p7, p8, p9, p10;
        uint32_t mask;
        int tolerance;
    } cases[] = {
        {"copy", 11, 3, 4, 16, 8, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
        {"fill", 10, 20, 2, 9, 5, 19, 255, 0, 0, 255, 0xFFFFFFFFu, 0},
        {"flip", 11, 30, 10, 16, 8, 26, 2, 0, 0, 0, 0xFFFFFFFFu, 0},
        {"blend", 10, 40, 20, 16, 8, 40, 0, 0, 0, 0, kRgb, 3},
        {"blend half", 10, 5, 20, 16, 8, 40, -128, 0, 0, 0, kRgb, 4},
        {"grey", 11, 44, 0, 16, 8, 23, 0, 0, 0, 0, kRgb, 2},
        {"invert", 11, 0, 12, 16, 8, 28, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
        {"stretch", 11, 20, 12, 16, 8, 36, 32, 16, 0, 0, 0xFFFFFFFFu, 0},
        {"wave still", 11, 48, 24, 16, 8, 32, 0, 0, 0, 0, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        d->draw_image(0, c.source, c.dx, c.dy, 0, 0, c.w, c.h, c.kind, c.p7, c.p8, c.p9, c.p10, G2D_P_NONE);
        g2d_draw(&ref, 0, c.source, c.dx, c.dy, 0, 0, c.w, c.h, c.kind, c.p7, c.p8, c.p9, c.p10, G2D_P_NONE);
        EXPECT_LE(max_diff(0, c.mask), c.tolerance) << c.name;
        // Later cases start from the device's picture, so a mismatch is reported once.
        auto now = read(0);
        std::memcpy(g2d_get_pixels(&ref, 0), now.data(), now.size() * 4);
    }
}

TEST_F(G3dGl, ClipFlagAndSelfDraw)
{
    make(0, W, H, 1, pattern(W, H, 3, true));
    make(11, 16, 8, 0, pattern(16, 8, 9, true));
    // Drawing a picture onto itself with a copy leaves it unchanged.
    const auto before = read(0);
    d->draw_image(0, 0, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0, G2D_P_NONE);
    EXPECT_EQ(read(0), before);

    // Mosaic of itself: every 4 x 4 block takes one colour of its own block.
    d->draw_image(0, 0, 0, 0, 0, 0, W, H, 27, 4, 0, 0, 0, G2D_P_NONE);
    auto m = read(0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) ASSERT_EQ(m[size_t(y) * W + x], m[size_t(y / 4 * 4) * W + x / 4 * 4]) << x << "," << y;

    // Clipped: only the clip rectangle changes, and the next draw is not clipped.
    rect_set(d->get_clip_rect(), 4, 2, 6, 3);
    const auto base = read(0);
    d->draw_image(0, 11, 0, 0, 0, 0, 16, 8, G2D_CLIP_FLAG | 19, 0, 255, 0, 255, G2D_P_NONE);
    auto c = read(0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const bool inside = x >= 4 && x < 10 && y >= 2 && y < 5;
            EXPECT_EQ(c[size_t(y) * W + x], inside ? 0xFF00FF00u : base[size_t(y) * W + x]) << x << "," << y;
        }
    d->draw_image(0, 11, 0, 0, 0, 0, 16, 8, 19, 0, 0, 255, 255, G2D_P_NONE);
    EXPECT_EQ(read(0)[size_t(7) * W + 15], 0xFF0000FFu);
}

TEST_F(G3dGl, CpuWritesReachTheNextDrawAndTheScreen)
{
    make(0, W, H, 1, std::vector<uint32_t>(size_t(W) * H, 0));
    make(5, 8, 8, 1, std::vector<uint32_t>(64, argb(255, 1, 2, 3)));
    // Draw the render target once so that its device copy exists, then write it through a lock.
    d->draw_image(0, 5, 0, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    int32_t pitch = 0;
    uint8_t* bits = nullptr;
    ASSERT_EQ(d->lock_texture(5, &pitch, &bits, nullptr, 1), 0);
    reinterpret_cast<uint32_t*>(bits + 3 * pitch)[2] = argb(255, 200, 100, 50);
    d->unlock_texture(5);
    d->draw_image(0, 5, 10, 10, 0, 0, 8, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    auto px = read(0);
    EXPECT_EQ(px[size_t(13) * W + 12], argb(255, 200, 100, 50));
    EXPECT_EQ(px[size_t(10) * W + 10], argb(255, 1, 2, 3));

    // The screen: a copy of slot 0 read back from the back buffer.
    d->fill_texture(0, 9, 8, 7, 255);
    d->draw_image(0, 5, 1, 1, 0, 0, 8, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    d->draw_image(-1, 0, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0, G2D_P_NONE);
    std::vector<uint32_t> screen;
    int32_t sw = 0, sh = 0;
    ASSERT_EQ(static_cast<CG3D_IF_GL*>(d.get())->read_screen(&screen, &sw, &sh), 0);
    ASSERT_EQ(sw, W);
    ASSERT_EQ(sh, H);
    EXPECT_EQ(screen, read(0));
    EXPECT_EQ(screen[0], argb(255, 9, 8, 7));
    EXPECT_EQ(screen[size_t(4) * W + 3], argb(255, 200, 100, 50));
}

// A texture's CPU copy lasts only until the device has its picture; the first read of the pixels brings them
// back and the copy stays from then on, for that texture alone.
TEST_F(G3dGl, TexturesKeepNoCpuCopyUntilRead)
{
    auto cpu_copy = [&](int32_t id) { return d->find_slot(id)->texture->pixels() != nullptr; };
    const auto pic = pattern(8, 8, 3, true);
    make(0, W, H, 1, std::vector<uint32_t>(size_t(W) * H, argb(255, 0, 0, 0)));
    make(5, 8, 8, 1, pic);
    make(6, 8, 8, 1, pic);
    EXPECT_TRUE(cpu_copy(5)) << "written pixels wait on the CPU for the device";
    d->draw_image(0, 5, 0, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    d->draw_image(0, 6, 8, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    EXPECT_FALSE(cpu_copy(5));
    EXPECT_FALSE(cpu_copy(0)) << "a target drawn into keeps no copy that nothing reads";

    EXPECT_EQ(read(5), pic);
    EXPECT_TRUE(cpu_copy(5));
    d->draw_image(0, 5, 16, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    EXPECT_TRUE(cpu_copy(5)) << "a texture read once keeps its copy";
    EXPECT_FALSE(cpu_copy(6));

    const auto px = read(0);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            ASSERT_EQ(px[size_t(y) * W + 8 + x], pic[size_t(y) * 8 + x]) << x << "," << y;
            ASSERT_EQ(px[size_t(y) * W + 16 + x], pic[size_t(y) * 8 + x]) << x << "," << y;
        }
    // A new render target is transparent black without a copy anywhere until it is used.
    ASSERT_EQ(d->create_texture(7, 4, 4, 1), 0);
    EXPECT_FALSE(cpu_copy(7));
    EXPECT_EQ(read(7), std::vector<uint32_t>(16, 0));
}

// Copies from render targets are made without shading; wherever they land and however they are cut they
// give the pixels the shaded copy of a plain texture gives, alpha and all.
TEST_F(G3dGl, CopiesFromRenderTargetsArePixelExact)
{
    const auto picture = pattern(16, 8, 9, false);
    struct Case {
        const char* name;
        int32_t dx, dy, sx, sy, w, h;
        bool clip;
    } cases[] = {
        {"inside", 3, 4, 0, 0, 16, 8, false},
        {"part of the source", 20, 2, 3, 1, 10, 5, false},
        {"over the right and bottom edges", 56, 28, 0, 0, 16, 8, false},
        {"over the left and top edges", -5, -3, 0, 0, 16, 8, false},
        {"clipped", 0, 0, 0, 0, 16, 8, true},
        {"source rectangle leaving the picture", 30, 10, 10, 4, 16, 8, false},
    };
    rect_set(d->get_clip_rect(), 4, 2, 6, 3);
    for (const Case& c : cases) {
        std::vector<uint32_t> results[2];
        for (int32_t rt = 0; rt < 2; ++rt) {
            g2d_free_all(&ref);
            make(0, W, H, 1, pattern(W, H, 3, true));
            make(11, 16, 8, rt, picture);
            *g2d_get_clip_rect(&ref) = *d->get_clip_rect();
            const int32_t kind = c.clip ? G2D_CLIP_FLAG : 0;
            d->draw_image(0, 11, c.dx, c.dy, c.sx, c.sy, c.w, c.h, kind, 0, 0, 0, 0, G2D_P_NONE);
            g2d_draw(&ref, 0, 11, c.dx, c.dy, c.sx, c.sy, c.w, c.h, kind, 0, 0, 0, 0, G2D_P_NONE);
            results[rt] = read(0);
            if (c.sx + c.w <= 16 && c.sy + c.h <= 8) {
                EXPECT_EQ(max_diff(0), 0) << c.name << (rt ? " (render target)" : "");
            }
        }
        EXPECT_EQ(results[1], results[0]) << c.name;
    }
}

// A fill of a render target is made when something needs it; a copy over all of the target makes it
// needless. Whatever comes next sees the fill where it was not covered.
TEST_F(G3dGl, FillIsThereForWhateverComesNext)
{
    constexpr uint32_t kFill = 0xC0405060u;
    const auto under = pattern(W, H, 3, true), whole = pattern(W, H, 5, false);
    struct Case {
        const char* name;
        void (*next)(CG3D_IF* d, CG2D* ref);
    } cases[] = {
        {"nothing", [](CG3D_IF*, CG2D*) {}},
        {"a copy over all of it", [](CG3D_IF* d, CG2D* ref) {
             draw_both(d, ref, 0, 13, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0);
         }},
        {"a copy over part of it", [](CG3D_IF* d, CG2D* ref) {
             draw_both(d, ref, 0, 13, 8, 4, 0, 0, 20, 10, 0, 0, 0, 0, 0);
         }},
        {"a clipped copy over all of it", [](CG3D_IF* d, CG2D* ref) {
             rect_set(d->get_clip_rect(), 4, 2, 6, 3);
             *g2d_get_clip_rect(ref) = *d->get_clip_rect();
             draw_both(d, ref, 0, 13, 0, 0, 0, 0, W, H, G2D_CLIP_FLAG, 0, 0, 0, 0);
             rect_set(d->get_clip_rect(), 0, 0, W, H);
         }},
        {"a fill of part of it", [](CG3D_IF* d, CG2D* ref) {
             draw_both(d, ref, 0, 13, 8, 4, 0, 0, 20, 10, 19, 255, 0, 0, 255);
         }},
        {"a draw into another picture", [](CG3D_IF* d, CG2D* ref) {
             draw_both(d, ref, 14, 13, 0, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0);
         }},
        {"numbers exchanged, then a copy over the other", [](CG3D_IF* d, CG2D* ref) {
             d->swap_slots(0, 14);
             g2d_swap_images(ref, 0, 14);
             draw_both(d, ref, 0, 13, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0);
             d->swap_slots(0, 14);
             g2d_swap_images(ref, 0, 14);
         }},
    };
    for (const Case& c : cases) {
        g2d_free_all(&ref);
        make(0, W, H, 1, under);
        make(13, W, H, 1, whole);
        make(14, W, H, 1, std::vector<uint32_t>(size_t(W) * H, 0xFF000000u));
        d->draw_image(0, 14, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, G2D_P_NONE);  // slot 0 is the bound target
        d->fill_texture(0, 0x40, 0x50, 0x60, 0xC0);
        g2d_fill(&ref, 0, 0x40, 0x50, 0x60, 0xC0);
        c.next(d.get(), &ref);
        EXPECT_EQ(max_diff(0), 0) << c.name;
        EXPECT_EQ(max_diff(14), 0) << c.name;
    }
    EXPECT_EQ(read(0)[0], kFill);
}

// A render target that has no picture yet starts transparent black, or in the colour of a fill made before
// its first use; whatever uses it first sees that colour wherever nothing else was drawn.
TEST_F(G3dGl, NewTargetStartsInItsColourWhateverUsesItFirst)
{
    const auto under = pattern(W, H, 3, true), whole = pattern(W, H, 5, false);
    struct Case {
        const char* name;
        void (*first)(CG3D_IF* d, CG2D* ref);
    } cases[] = {
        {"a read", [](CG3D_IF*, CG2D*) {}},
        {"a draw from it", [](CG3D_IF* d, CG2D* ref) {
             draw_both(d, ref, 0, 20, 3, 2, 0, 0, 16, 8, 28, 0, 0, 0, 0);
         }},
        {"a copy over all of it", [](CG3D_IF* d, CG2D* ref) {
             draw_both(d, ref, 20, 13, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0);
         }},
        {"a copy over part of it", [](CG3D_IF* d, CG2D* ref) {
             draw_both(d, ref, 20, 13, 8, 4, 0, 0, 20, 10, 0, 0, 0, 0, 0);
         }},
        {"pixels written into part of it, then a draw from it", [](CG3D_IF* d, CG2D* ref) {
             const G3D_RECT r = {4, 2, 12, 6};
             int32_t pitch = 0;
             uint8_t* bits = nullptr;
             ASSERT_EQ(d->lock_texture(20, &pitch, &bits, &r, 1), 0);
             for (int32_t y = 0; y < 4; ++y)
                 for (int32_t x = 0; x < 8; ++x) {
                     reinterpret_cast<uint32_t*>(bits + size_t(y) * pitch)[x] = 0xFF102030u + uint32_t(x + y);
                     g2d_get_pixels(ref, 20)[size_t(r.top + y) * W + r.left + x] = 0xFF102030u + uint32_t(x + y);
                 }
             d->unlock_texture(20);
             draw_both(d, ref, 0, 20, 0, 0, 0, 0, W, H, 28, 0, 0, 0, 0);
         }},
        {"bound under a colour mask of red alone", [](CG3D_IF* d, CG2D*) {
             CG3D_PRIMITIVE list;
             ASSERT_EQ(prim_create_arena(&list, 256), 0);
             prim_append_colour_mask(&list, 1);
             prim_append_target(&list, 20);
             prim_append_colour_mask(&list, 15);
             d->execute_draw_list(&list);
         }},
    };
    for (const bool filled : {false, true}) {
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (filled ? " (filled)" : "");
            g2d_free_all(&ref);
            make(0, W, H, 1, under);
            make(13, W, H, 1, whole);
            d->draw_image(0, 13, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, G2D_P_NONE);  // slot 0 is the bound target
            g2d_draw(&ref, 0, 13, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, G2D_P_NONE);
            ASSERT_EQ(d->create_texture(20, W, H, 1), 0);
            g2d_create_image(&ref, 20, W, H, 1);
            if (filled) {
                d->fill_texture(20, 0x40, 0x50, 0x60, 0xC0);
                g2d_fill(&ref, 20, 0x40, 0x50, 0x60, 0xC0);
                d->fill_texture(20, 0x70, 0x80, 0x90, 0xA0);  // the last fill before the first use counts
                g2d_fill(&ref, 20, 0x70, 0x80, 0x90, 0xA0);
                EXPECT_EQ(d->find_slot(20)->texture->pixels(), nullptr) << name << ": no copy made for a fill";
            }
            c.first(d.get(), &ref);
            EXPECT_EQ(max_diff(20), 0) << name;
            EXPECT_EQ(max_diff(0), 0) << name;
        }
    }
}

// A texture made soon after one of its size was given up may take that one's storage: it still starts as a
// new texture does, and the picture given up shows nowhere.
TEST_F(G3dGl, TextureMadeAfterOneOfItsSizeStartsNew)
{
    constexpr int32_t S = 256;  // large enough to be kept when given up
    const auto old_picture = pattern(S, S, 7, false), new_picture = pattern(S, S, 8, true);
    struct Case {
        const char* name;
        int32_t rt;
        bool fill, write, draw_into;
    } cases[] = {
        {"a render target", 1, false, false, false},
        {"a filled render target", 1, true, false, false},
        {"a render target given pixels", 1, false, true, false},
        {"a render target drawn into", 1, false, false, true},
        {"a plain texture given pixels", 0, false, true, false},
    };
    for (const Case& c : cases) {
        g2d_free_all(&ref);
        make(0, W, H, 1, pattern(W, H, 3, true));
        make(13, W, H, 1, pattern(W, H, 5, false));
        // The old picture is drawn from and drawn into (so that it is the bound target), then given up.
        make(30, S, S, c.rt, old_picture);
        d->draw_image(0, 30, 0, 0, 0, 0, W, H, 28, 0, 0, 0, 0, G2D_P_NONE);
        g2d_draw(&ref, 0, 30, 0, 0, 0, 0, W, H, 28, 0, 0, 0, 0, G2D_P_NONE);
        if (c.rt) d->draw_image(30, 13, 0, 0, 0, 0, 8, 8, 19, 255, 0, 0, 255, G2D_P_NONE);
        d->free_texture(30);
        g2d_free_image(&ref, 30);

        ASSERT_EQ(d->create_texture(31, S, S, c.rt), 0) << c.name;
        g2d_create_image(&ref, 31, S, S, 1);
        if (c.fill) {
            d->fill_texture(31, 0x10, 0x20, 0x30, 0x80);
            g2d_fill(&ref, 31, 0x10, 0x20, 0x30, 0x80);
        }
        if (c.write) {
            ASSERT_EQ(g3d_write_slot(d.get(), 31, new_picture), 0);
            std::memcpy(g2d_get_pixels(&ref, 31), new_picture.data(), new_picture.size() * 4);
        }
        if (c.draw_into) {
            d->draw_image(31, 13, 4, 4, 0, 0, 20, 10, 0, 0, 0, 0, 0, G2D_P_NONE);
            g2d_draw(&ref, 31, 13, 4, 4, 0, 0, 20, 10, 0, 0, 0, 0, 0, G2D_P_NONE);
        }
        d->draw_image(0, 31, 0, 0, 0, 0, W, H, 28, 0, 0, 0, 0, G2D_P_NONE);
        g2d_draw(&ref, 0, 31, 0, 0, 0, 0, W, H, 28, 0, 0, 0, 0, G2D_P_NONE);
        EXPECT_EQ(max_diff(0), 0) << c.name;
        if (c.rt) EXPECT_EQ(max_diff(31), 0) << c.name;
        d->free_texture(31);
    }
}

// The screen keeps the frame last drawn onto it, whatever then becomes of the picture it was copied from.
TEST_F(G3dGl, ScreenKeepsTheFrameCopiedOntoIt)
{
    auto* gl = static_cast<CG3D_IF_GL*>(d.get());
    auto screen = [&] {
        std::vector<uint32_t> px;
        int32_t sw = 0, sh = 0;
        EXPECT_EQ(gl->read_screen(&px, &sw, &sh), 0);
        return px;
    };
    const auto frame = pattern(W, H, 3, true);
    make(0, W, H, 1, frame);
    make(11, 16, 8, 1, pattern(16, 8, 9, true));
    d->draw_image(-1, 0, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0, G2D_P_NONE);
    ASSERT_EQ(d->present(), 0);
    d->fill_texture(0, 255, 0, 0, 255);
    d->draw_image(0, 11, 0, 0, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    EXPECT_EQ(screen(), frame);

    // A draw onto the screen goes over that frame.
    d->draw_image(-1, 11, 2, 2, 0, 0, 4, 4, 0, 0, 0, 0, 0, G2D_P_NONE);
    auto want = frame;
    const auto patch = read(11);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) want[size_t(y + 2) * W + size_t(x + 2)] = patch[size_t(y) * 16 + size_t(x)];
    EXPECT_EQ(screen(), want);

    // Copied onto the screen, then freed before the frame is presented.
    d->draw_image(-1, 0, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0, G2D_P_NONE);
    const auto copied = read(0);
    d->free_texture(0);
    ASSERT_EQ(d->present(), 0);
    EXPECT_EQ(screen(), copied);
}

// A picture drawn by the compositor into the bound target stays when the device draws into it next.
TEST_F(G3dGl, FallbackDrawIntoTheBoundTargetStays)
{
    make(0, W, H, 1, pattern(W, H, 3, true));
    make(11, 16, 8, 1, pattern(16, 8, 9, true));
    d->draw_image(0, 11, 0, 0, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    g2d_draw(&ref, 0, 11, 0, 0, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    for (int32_t step = 0; step < 2; ++step) {
        d->draw_image(0, 11, 0, 0, 0, 0, W, H, G2D_KIND_TINT, 200, 100, 50, 96, G2D_P_NONE);  // on the compositor
        g2d_draw(&ref, 0, 11, 0, 0, 0, 0, W, H, G2D_KIND_TINT, 200, 100, 50, 96, G2D_P_NONE);
        d->draw_image(0, 11, 40, 20, 0, 0, 16, 8, 28, 0, 0, 0, 0, G2D_P_NONE);  // shaded
        g2d_draw(&ref, 0, 11, 40, 20, 0, 0, 16, 8, 28, 0, 0, 0, 0, G2D_P_NONE);
        EXPECT_EQ(max_diff(0), 0) << step;
    }
}

TEST_F(G3dGl, EffectFormulas)
{
    // Pure red and green through the grey technique take the compositor's weights.
    std::vector<uint32_t> px(16, argb(255, 255, 0, 0));
    for (int i = 8; i < 16; ++i) px[i] = argb(255, 0, 255, 0);
    make(20, 8, 2, 0, px);
    make(21, 8, 2, 1, std::vector<uint32_t>(16, 0));
    d->draw_image(21, 20, 0, 0, 0, 0, 8, 2, 23, 0, 0, 0, 0, G2D_P_NONE);
    auto g = read(21);
    EXPECT_NEAR(int(g[0] & 0xFF), 77, 1);
    EXPECT_NEAR(int(g[8] & 0xFF), 150, 1);

    // The composite with weight 0 shows the first picture, and clears the alpha as the compositor does.
    make(30, 8, 2, 0, pattern(8, 2, 5, true));
    make(31, 8, 2, 0, pattern(8, 2, 6, true));
    make(32, 8, 2, 0, pattern(8, 2, 7, true));
    d->draw_image(21, 30, 0, 0, 0, 0, 8, 2, 44, 0, 0, 0, 0, G2D_P_NONE);
    auto mixed = read(21), first = read(31);
    for (size_t i = 0; i < mixed.size(); ++i) EXPECT_EQ(mixed[i], first[i] & 0x00FFFFFFu) << i;
}

// What becomes of the target's alpha follows the compositor's rule of each kind.
TEST_F(G3dGl, TargetAlphaFollowsTheCompositor)
{
    make(31, 8, 2, 0, std::vector<uint32_t>(16, argb(96, 10, 20, 30)));
    make(21, 8, 2, 1, std::vector<uint32_t>(16, 0));
    struct Case {
        const char* name;
        int32_t kind, p7, p8;
        uint32_t alpha;  // of the target, which starts at 200
    } cases[] = {
        {"blend, alpha cleared", 40, -255, 0, 0},
        {"blend, alpha kept", 40, 0, 1, 200},
        {"blend, alpha joined", 40, 0, 2, 200},
        {"add keeps it", 41, 0, 0, 200},
        {"subtract clears it", 42, 0, 0, 0},
        {"multiply keeps it", 56, 0, 0, 200},
        {"screen keeps it", 57, 0, 0, 200},
        {"grey, mode 0", 23, 0, 0, 0},
        {"grey, mode 1", 23, 1, 0, 200},
        {"grey, mode 3 draws nothing", 23, 3, 0, 200},
        {"channel fade clears it", 1, 10, 10, 0},
        {"half clears it", 2, 0, 0, 0},
        {"packed add fills it", 4, 0, 0, 255},
        {"packed subtract empties it", 6, 0, 0, 0},
    };
    for (const Case& c : cases) {
        d->fill_texture(21, 100, 100, 100, 200);
        d->draw_image(21, 31, 0, 0, 0, 0, 8, 2, c.kind, c.p7, c.p8, 0, 0, G2D_P_NONE);
        const uint32_t px = read(21)[3];
        EXPECT_EQ(px >> 24, c.alpha) << c.name;
        if (c.kind == 40 && c.p7 == -255) {
            EXPECT_EQ(px & 0xFFFFFFu, 0x646464u) << c.name;
        }
    }
    // The grey with mode 3 left the colours too.
    d->fill_texture(21, 100, 100, 100, 200);
    d->draw_image(21, 31, 0, 0, 0, 0, 8, 2, 23, 3, 0, 0, 0, G2D_P_NONE);
    EXPECT_EQ(read(21)[3], argb(200, 100, 100, 100));
}

}  // namespace

namespace {

// A picture of flat 4 x 4 blocks over a gradient, so that a sampling slip shows at the block edges.
std::vector<uint32_t> blocks(int32_t w, int32_t h, uint32_t seed, bool opaque)
{
    std::vector<uint32_t> noise = g3d_pattern((w + 3) / 4, (h + 3) / 4, seed, opaque);
    std::vector<uint32_t> px(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t n = noise[size_t(y / 4) * ((w + 3) / 4) + x / 4];
            const uint32_t g = uint32_t((x * 255) / (w > 1 ? w - 1 : 1));
            px[size_t(y) * w + x] = (n & 0xFFFF00FFu) | ((((n >> 8) & 0xFF) + g) / 2) << 8;
        }
    return px;
}

// One effect kind drawn by both renderers onto the same picture.
TEST_F(G3dGl, EffectKindsLookTheSameOnBothRenderers)
{
    constexpr int32_t TW = 256, TH = 128;
    struct Case {
        const char* name;
        int32_t source, dx, dy, sx, sy, w, h, kind, p7, p8, p9, p10, p11;
    } cases[] = {
        {"copy", 11, 5, 3, 2, 1, 40, 20, 0, 0, 0, 0, 0, G2D_P_NONE},
        {"channel fade", 11, 5, 3, 0, 0, 48, 24, 1, 100, 150, 200, 0, G2D_P_NONE},
        {"half", 11, 5, 3, 0, 0, 48, 24, 2, 0, 0, 0, 0, G2D_P_NONE},
        {"quarter", 11, 5, 3, 0, 0, 48, 24, 2, 1, 0, 0, 0, G2D_P_NONE},
        {"add level", 11, 5, 3, 0, 0, 48, 24, 3, 50, -30, 100, 0, G2D_P_NONE},
        {"add", 11, 5, 3, 0, 0, 48, 24, 4, 0, 0, 0, 0, G2D_P_NONE},
        {"sub level", 11, 5, 3, 0, 0, 48, 24, 5, 50, -30, 100, 0, G2D_P_NONE},
        {"sub", 11, 5, 3, 0, 0, 48, 24, 6, 0, 0, 0, 0, G2D_P_NONE},
        {"offset up", 11, 5, 3, 0, 0, 48, 24, 18, 20, 30, 40, 0, G2D_P_NONE},
        {"offset down", 11, 5, 3, 0, 0, 48, 24, 18, -20, -30, -40, 0, G2D_P_NONE},
        {"fill", 11, 7, 5, 1, 2, 20, 10, 19, 10, 200, 30, 255, G2D_P_NONE},
        {"gamma", 11, 5, 3, 0, 0, 48, 24, 22, 50, 100, 200, 0, G2D_P_NONE},
        {"grey", 10, 5, 3, 0, 0, 48, 24, 23, 0, 0, 0, 0, G2D_P_NONE},
        {"grey faded", 10, 5, 3, 0, 0, 48, 24, 23, 0, 0, 0, 0, 128},
        {"flip lr", 11, 5, 3, 0, 0, 48, 24, 26, 0, 0, 0, 0, G2D_P_NONE},
        {"flip ud", 11, 5, 3, 0, 0, 48, 24, 26, 1, 0, 0, 0, G2D_P_NONE},
        {"flip both", 11, 5, 3, 0, 0, 48, 24, 26, 2, 0, 0, 0, G2D_P_NONE},
        {"mosaic", 11, 5, 3, 0, 0, 46, 22, 27, 4, 0, 0, 0, G2D_P_NONE},
        {"invert", 11, 5, 3, 0, 0, 48, 24, 28, 0, 0, 0, 0, G2D_P_NONE},
        {"wave rows", 11, 5, 3, 0, 0, 48, 24, 32, 0, 5, 30, 0, G2D_P_NONE},
        {"wave columns", 11, 5, 3, 0, 0, 48, 24, 32, 1, 4, 10, 0, G2D_P_NONE},
        {"rotate", 11, 8, 4, 0, 0, 48, 24, 34, 3000, 30, 14, 0, G2D_P_NONE},
        {"quarter turn left", 11, 0, 0, 4, 0, 24, 16, 35, 90, 0, 0, 0, G2D_P_NONE},
        {"quarter turn right", 11, 0, 0, 4, 0, 24, 16, 35, 270, 0, 0, 0, G2D_P_NONE},
        {"stretch double", 11, 5, 3, 0, 0, 20, 10, 36, 40, 20, 0, 0, G2D_P_NONE},
        {"stretch half", 11, 5, 3, 0, 0, 48, 24, 36, 24, 12, 0, 0, G2D_P_NONE},
        {"stretch odd", 11, 5, 3, 0, 0, 30, 14, 36, 47, 25, 0, 0, G2D_P_NONE},
        {"stretch filtered", 11, 5, 3, 0, 0, 32, 16, 36, 48, 24, 0, 16, G2D_P_NONE},
        {"colourise", 10, 5, 3, 0, 0, 48, 24, 37, 255, 128, 0, 0, G2D_P_NONE},
        {"blend", 10, 5, 3, 0, 0, 48, 24, 40, 0, 0, 0, 0, G2D_P_NONE},
        {"blend faded", 10, 5, 3, 0, 0, 48, 24, 40, -100, 0, 0, 0, G2D_P_NONE},
        {"blend raised", 10, 5, 3, 0, 0, 48, 24, 40, 100, 0, 0, 0, G2D_P_NONE},
        {"blend add", 10, 5, 3, 0, 0, 48, 24, 41, 0, 0, 0, 0, G2D_P_NONE},
        {"blend sub", 10, 5, 3, 0, 0, 48, 24, 42, 0, 0, 0, 0, G2D_P_NONE},
        {"blend masked", 10, 5, 3, 0, 0, 48, 24, 40, 0, 0, 0, 2, G2D_P_NONE},
        {"composite", 10, 5, 3, 0, 0, 48, 24, 44, 100, 0, 0, 0, G2D_P_NONE},
        {"wave alpha", 10, 5, 3, 0, 0, 48, 24, 46, 0, 5, 30, -50, G2D_P_NONE},
        {"rotate alpha", 10, 8, 4, 0, 0, 48, 24, 47, 3000, 30, 14, -50, G2D_P_NONE},
        {"stretch alpha", 10, 5, 3, 0, 0, 24, 12, 48, 48, 24, -50, 0, G2D_P_NONE},
        {"multiply", 10, 5, 3, 0, 0, 48, 24, 56, 0, 0, 0, 0, G2D_P_NONE},
        {"multiply faded", 10, 5, 3, 0, 0, 48, 24, 56, -100, 0, 0, 0, G2D_P_NONE},
        {"screen", 10, 5, 3, 0, 0, 48, 24, 57, 0, 0, 0, 0, G2D_P_NONE},
        {"screen faded", 10, 5, 3, 0, 0, 48, 24, 57, -100, 0, 0, 0, G2D_P_NONE},
        {"tint", 11, 5, 3, 0, 0, 48, 24, 54, 200, 100, 50, 96, G2D_P_NONE},
        {"fold", 11, 0, 0, 0, 0, 48, 24, 9, 30, 0, 0, 0, G2D_P_NONE},
        {"bilinear", 11, 5, 3, 0, 0, 20, 10, 50, 40, 20, 0, 0, G2D_P_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g2d_free_all(&ref);
        make(0, TW, TH, 1, blocks(TW, TH, 1, true));
        make(10, 48, 24, 0, blocks(48, 24, 2, false));
        make(11, 48, 24, 0, blocks(48, 24, 3, true));
        make(12, 48, 24, 0, blocks(48, 24, 4, true));
        // The mask of slot 10 with P10 2: its blue byte halves the picture.
        std::vector<uint32_t> mask(48 * 24, 0);
        for (int32_t i = 0; i < 48 * 24; ++i) mask[size_t(i)] = (i % 48) < 24 ? 0xFF0000FFu : 0xFFFFFF00u;
        make(12, 48, 24, 0, mask);
        d->draw_image(0, c.source, c.dx, c.dy, c.sx, c.sy, c.w, c.h, c.kind, c.p7, c.p8, c.p9, c.p10, c.p11);
        g2d_draw(&ref, 0, c.source, c.dx, c.dy, c.sx, c.sy, c.w, c.h, c.kind, c.p7, c.p8, c.p9, c.p10, c.p11);
        const auto got = read(0);
        const testsupport::FrameDiff diff = testsupport::frame_diff(got.data(), g2d_get_pixels(&ref, 0), got.size());
        EXPECT_TRUE(testsupport::frame_close(diff)) << c.name << ": " << testsupport::frame_diff_text(diff);
    }
}

// The level blend (the screen's fades and transition layers) gives the compositor's pixels exactly, each
// channel rounded down as the compositor rounds it, the alpha moved by P7 or cleared.
TEST_F(G3dGl, LevelBlendGivesTheCompositorsPixels)
{
    struct Case {
        const char* name;
        int32_t kind_flags, p7, p8, p9, p10;
    } cases[] = {
        {"most of the target", 1, 213, 213, 213, 0},
        {"nearly all of it", 1, 250, 250, 250, 0},
        {"a level a channel, alpha moved", 1, 100, 150, 200, 1},
        {"colours kept, alpha moved", 1, 256, 256, 256, 1},
        {"colours kept, alpha cleared", 1, 256, 256, 256, 0},
        {"the source", 1, 0, 0, 0, 1},
        {"levels beyond their ends", 1, -40, 300, 128, 0},
        {"clipped", 1 | G2D_CLIP_FLAG, 40, 90, 160, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g2d_free_all(&ref);
        make(0, W, H, 1, blocks(W, H, 1, false));
        make(11, 48, 24, 0, blocks(48, 24, 3, false));
        rect_set(d->get_clip_rect(), 10, 6, 30, 12);
        rect_set(g2d_get_clip_rect(&ref), 10, 6, 30, 12);
        d->draw_image(0, 11, 5, 3, 0, 0, 48, 24, c.kind_flags, c.p7, c.p8, c.p9, c.p10, G2D_P_NONE);
        g2d_draw(&ref, 0, 11, 5, 3, 0, 0, 48, 24, c.kind_flags, c.p7, c.p8, c.p9, c.p10, G2D_P_NONE);
        EXPECT_EQ(max_diff(0), 0);
    }
}

TEST_F(G3dGl, FailedTargetSwitchDrawsNothing)
{
    make(0, W, H, 1, pattern(W, H, 3, true));
    make(5, 16, 8, 0, pattern(16, 8, 4, true));
    make(11, 16, 8, 0, std::vector<uint32_t>(16 * 8, argb(255, 255, 0, 0)));
    // Slot 0 becomes the bound target; slot 5 is a plain texture the device cannot draw into.
    d->draw_image(0, 11, 40, 20, 0, 0, 4, 4, 0, 0, 0, 0, 0, G2D_P_NONE);
    const auto screen = read(0), plain = read(5);
    for (int32_t kind : {0, 40, 19, 27}) {
        d->draw_image(5, 11, 0, 0, 0, 0, 16, 8, kind, 4, 0, 0, 255, G2D_P_NONE);
        EXPECT_EQ(read(0), screen) << kind;
        EXPECT_EQ(read(5), plain) << kind;
    }
    // The next draw into slot 0 works again.
    d->draw_image(0, 11, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, G2D_P_NONE);
    EXPECT_EQ(read(0)[0], argb(255, 255, 0, 0));
}

// Work that needs the render thread is refused off it, never answered with old pixels; uploads wait for it.
TEST_F(G3dGl, OtherThreadsGetNoStalePixels)
{
    make(0, W, H, 1, std::vector<uint32_t>(size_t(W) * H, argb(255, 0, 0, 0)));
    make(5, 8, 8, 0, std::vector<uint32_t>(64, argb(255, 1, 2, 3)));
    d->draw_image(0, 5, 0, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, G2D_P_NONE);  // slot 0 now newer on the device
    int lock_result = -1, present_result = -1;
    std::thread worker([&] {
        int32_t pitch = 0;
        uint8_t* bits = nullptr;
        lock_result = d->lock_texture(0, &pitch, &bits, nullptr, 0);
        d->draw_image(0, 5, 20, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
        present_result = d->present();
        d->fill_texture(5, 7, 8, 9, 255);
    });
    worker.join();
    EXPECT_EQ(lock_result, 1);
    EXPECT_EQ(present_result, 1);
    auto px = read(0);
    EXPECT_EQ(px[0], argb(255, 1, 2, 3));
    EXPECT_EQ(px[20], argb(255, 0, 0, 0)) << "a draw from another thread is not made";
    // The worker's fill reaches the next draw on the render thread.
    d->draw_image(0, 5, 30, 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    EXPECT_EQ(read(0)[30], argb(255, 7, 8, 9));
}

// A falling emitter of a two-row sheet, fading and swaying, drawn by both renderers; then through a mask.
TEST_F(G3dGl, ParticlesAndAMaskedEmitterLookTheSame)
{
    rnd_seed(11);
    auto state = std::make_unique<PARTICLE_STATE>();
    CPARTICLE* e = nullptr;
    ASSERT_EQ(particle_create(&e, state.get()), 0);
    // cell 6 x 4, 2 columns, 2 rows; spawn over the width at the top, fall to the bottom; linear fade.
    const int32_t params[PARTICLE_PARAMS] = {6, 4, 2, 2, 3, 0, 0, 0, W, 1, 0, H, W, 0, 1};
    const int32_t ends[PARTICLE_TWEENS] = {60, 2, 40, 0, 3};
    particle_set(e, 0, 42, G2D_KIND_BLEND, params, ends);
    for (int i = 0; i < 30; ++i) particle_update(e, 1.0f);
    make(42, 12, 8, 0, blocks(12, 8, 5, false));
    std::vector<uint32_t> mask(size_t(W) * H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) mask[size_t(y) * W + x] = ((x / 8 + y / 8) & 1) ? 0xFF0000FFu : 0xFF00FF00u;
    make(44, W, H, 0, mask);  // mask distance 2 from the sheet
    std::vector<uint32_t> unmasked;
    for (int32_t m : {0, 2}) {
        make(0, W, H, 1, blocks(W, H, 1, true));
        particle_draw_g3d(e, -1, 0, 0, 200, m, d.get());
        particle_draw_g2d(e, -1, 0, 0, 200, m, &ref);
        const auto got = read(0);
        const testsupport::FrameDiff diff = testsupport::frame_diff(got.data(), g2d_get_pixels(&ref, 0), got.size());
        EXPECT_TRUE(testsupport::frame_close(diff)) << "mask " << m << ": " << testsupport::frame_diff_text(diff);
        // Something was drawn, and the mask took some of it away.
        EXPECT_NE(got, blocks(W, H, 1, true)) << m;
        if (m) {
            EXPECT_NE(got, unmasked);
        }
        unmasked = got;
    }
    particle_free(&e);
}

TEST_F(G3dGl, RotationTurnsLikeTheCompositor)
{
    // A red texel 3 pixels below the pivot goes 3 pixels to its right at a quarter turn, as on the compositor.
    make(0, W, H, 1, std::vector<uint32_t>(size_t(W) * H, argb(255, 0, 0, 0)));
    std::vector<uint32_t> px(16 * 8, argb(255, 255, 255, 255));
    px[7 * 16 + 8] = argb(255, 255, 0, 0);
    make(11, 16, 8, 0, px);
    d->draw_image(0, 11, 20, 10, 0, 0, 16, 8, 34, 9000, 28, 14, 0, G2D_P_NONE);
    auto got = read(0);
    int best = -1, best_green = 256;
    for (int i = 0; i < W * H; ++i) {
        const int r = int((got[i] >> 16) & 0xFF), g = int((got[i] >> 8) & 0xFF);
        if (r > 128 && g < best_green) best = i, best_green = g;
    }
    ASSERT_GE(best, 0);
    EXPECT_NEAR(best % W, 31, 1);
    EXPECT_NEAR(best / W, 14, 1);
}

// A frame that repeats the last one is not drawn again, and the screen, a capture and a read of its picture
// are still that frame; a frame that differs in one draw's place or in one picture's pixels is drawn.
TEST_F(G3dGl, RepeatedFramesAreNotDrawnAgain)
{
    auto* gl = static_cast<CG3D_IF_GL*>(d.get());
    make(0, W, H, 1, pattern(W, H, 3, true));
    make(10, 16, 8, 0, pattern(16, 8, 7, true));
    make(11, 16, 8, 1, pattern(16, 8, 9, true));
    // The frame: slot 0 filled, 10 copied to (dx, 4), 11 to (30, 10), slot 0 onto the screen.
    auto frame = [&](int32_t dx) {
        d->fill_texture(0, 0x20, 0x30, 0x40, 255);
        d->draw_image(0, 10, dx, 4, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
        d->draw_image(0, 11, 30, 10, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
        d->draw_image(-1, 0, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0, G2D_P_NONE);
        EXPECT_EQ(d->present(), 0);
        g2d_fill(&ref, 0, 0x20, 0x30, 0x40, 255);
        g2d_draw(&ref, 0, 10, dx, 4, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
        g2d_draw(&ref, 0, 11, 30, 10, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    };
    auto shown = [&] {
        std::vector<uint32_t> px;
        int32_t sw = 0, sh = 0;
        EXPECT_EQ(gl->read_screen(&px, &sw, &sh), 0);
        return px;
    };
    auto want = [&] {
        const uint32_t* p = g2d_get_pixels(&ref, 0);
        return std::vector<uint32_t>(p, p + size_t(W) * H);
    };
    struct Step {
        const char* name;
        int32_t dx;
        bool write_10;  // new pixels written into slot 10 before the frame
        bool skipped;
    } steps[] = {
        {"first", 3, false, false},   {"textures made just before", 3, false, false},
        {"repeat", 3, false, true},   {"repeat again", 3, false, true},
        {"one draw moved", 4, false, false}, {"repeat of the moved", 4, false, true},
        {"pixels written", 4, true, false},  {"frame after the write", 4, false, false},
        {"repeat after the write", 4, false, true},
    };
    uint32_t seed = 20;
    for (const Step& s : steps) {
        if (s.write_10) {
            const auto px = pattern(16, 8, ++seed, true);
            ASSERT_EQ(g3d_write_slot(d.get(), 10, px), 0);
            std::memcpy(g2d_get_pixels(&ref, 10), px.data(), px.size() * 4);
        }
        const int64_t before = gl->frames_skipped();
        frame(s.dx);
        EXPECT_EQ(gl->frames_skipped() - before, s.skipped ? 1 : 0) << s.name;
        EXPECT_EQ(shown(), want()) << s.name;
        g2d_create_image(&ref, 30, W, H, 0);
        EXPECT_EQ(d->capture_to_g2d(&ref, 30), 0);
        EXPECT_EQ(std::memcmp(g2d_get_pixels(&ref, 30), want().data(), want().size() * 4), 0) << s.name;
        EXPECT_EQ(max_diff(0), 0) << s.name;
    }
}

// A frame that differs from the last in a few draws is made only where its pictures can change, and every
// picture still ends as the whole frame draws it: a moved draw carried by a copy into another picture, a
// picture drawn into another and then drawn over (the first draw must see it as it was), and a draw that
// reads a changed picture.
TEST_F(G3dGl, FramesRedrawnOnlyWhereTheyDiffer)
{
    auto* gl = static_cast<CG3D_IF_GL*>(d.get());
    make(0, W, H, 1, pattern(W, H, 3, true));
    make(12, W, H, 1, pattern(W, H, 4, true));
    make(13, W, H, 1, pattern(W, H, 5, true));
    make(10, 16, 8, 0, pattern(16, 8, 7, true));
    make(11, 8, 8, 0, std::vector<uint32_t>(64, argb(255, 16, 8, 4)));
    auto both = [&](int32_t target, int32_t source, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                    int32_t h, int32_t kind, int32_t p7) {
        d->draw_image(target, source, dx, dy, sx, sy, w, h, kind, p7, 0, 0, 0, G2D_P_NONE);
        g2d_draw(&ref, target, source, dx, dy, sx, sy, w, h, kind, p7, 0, 0, 0, G2D_P_NONE);
    };
    auto frame = [&](int32_t moved, int32_t over) {
        d->fill_texture(12, 0, 0, 0x80, 255), g2d_fill(&ref, 12, 0, 0, 0x80, 255);
        both(12, 10, moved, 2, 0, 0, 16, 8, 0, 0);       // the draw that moves
        d->fill_texture(0, 0x20, 0, 0, 255), g2d_fill(&ref, 0, 0x20, 0, 0, 255);
        both(0, 12, 0, 0, 0, 0, W, H, 0, 0);             // 12 copied whole onto 0
        both(0, 11, 40, 10, 0, 0, 8, 8, 0, 0);           // drawn over it
        d->fill_texture(13, 0, 0x40, 0, 255), g2d_fill(&ref, 13, 0, 0x40, 0, 255);
        both(13, 0, 0, 0, 0, 0, W, H, 26, 2);            // 0 drawn turned over into 13 ...
        both(0, 11, over, 20, 0, 0, 8, 8, 0, 0);         // ... then drawn over
        both(0, 13, 50, 2, 44, 22, 8, 8, 26, 2);         // a part of 13 drawn back, turned over
        d->draw_image(-1, 0, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0, G2D_P_NONE);
        ASSERT_EQ(d->present(), 0);
    };
    const struct {
        int32_t moved, over;
        bool partial;
    } frames[] = {{3, 2, false}, {3, 2, false}, {3, 2, false}, {6, 2, true}, {6, 2, false},
                  {6, 30, true}, {20, 9, true},  {20, 9, false}, {0, 9, true}};
    for (const auto& f : frames) {
        const int64_t before = gl->frames_partial();
        frame(f.moved, f.over);
        const std::string at = std::to_string(f.moved) + "," + std::to_string(f.over);
        EXPECT_EQ(gl->frames_partial() - before, f.partial ? 1 : 0) << at;
        for (int32_t id : {0, 12, 13}) EXPECT_EQ(max_diff(id), 0) << at << " slot " << id;
        std::vector<uint32_t> px;
        int32_t sw = 0, sh = 0;
        ASSERT_EQ(gl->read_screen(&px, &sw, &sh), 0);
        EXPECT_EQ(px, read(0)) << at;
    }
}

// Changes far apart are redrawn each in a rectangle of its own, a draw the two frames make alike between them
// is redrawn only where something under it changed, and a picture given new pixels is redrawn where it is
// drawn; the pictures end as the whole frame draws them. A headless window's surface, which takes only the
// redrawn parts while nothing else presents, shows every frame whole.
TEST_F(G3dGl, ChangesFarApartAreRedrawnApart)
{
    // A screen large enough that joining the corners' rectangles would cost more than redrawing them apart.
    constexpr int32_t SW = 256, SH = 128;
    ASSERT_EQ(platform::video_init(), 0);
    platform::WINDOW* win = platform::window_create(u"device test", 0, 0, SW, SH, platform::def_window_proc);
    ASSERT_NE(win, nullptr);
    d.reset(g3d_create(1, win));
    ASSERT_EQ(d->init_device(0, SW, SH, 1, 0, 0, 0, nullptr, 0), 0);
    g2d_free_all(&ref);
    g2d_init(&ref, SW, SH, 32);
    auto* gl = static_cast<CG3D_IF_GL*>(d.get());
    make(0, SW, SH, 1, pattern(SW, SH, 3, true));
    make(10, 8, 8, 0, pattern(8, 8, 7, true));
    make(11, 24, 10, 0, pattern(24, 10, 8, true));
    make(12, 8, 8, 0, pattern(8, 8, 9, true));
    auto both = [&](int32_t source, int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t kind, int32_t p7) {
        d->draw_image(0, source, dx, dy, 0, 0, w, h, kind, p7, 255, 0, 255, G2D_P_NONE);
        g2d_draw(&ref, 0, source, dx, dy, 0, 0, w, h, kind, p7, 255, 0, 255, G2D_P_NONE);
    };
    // One picture moves near the top-left corner, another near the bottom-right; the one drawn between
    // them stays, over where the first one passes.
    auto frame = [&](int32_t left, int32_t right) {
        d->fill_texture(0, 0x10, 0x20, 0x30, 255), g2d_fill(&ref, 0, 0x10, 0x20, 0x30, 255);
        both(10, left, 4, 8, 8, 0, 0);
        both(11, 6, 8, 24, 10, 19, 255);  // a fill in one colour
        both(12, right, 110, 8, 8, 28, 0);  // inverted
        d->draw_image(-1, 0, 0, 0, 0, 0, SW, SH, 0, 0, 0, 0, 0, G2D_P_NONE);
        ASSERT_EQ(d->present(), 0);
    };
    // New pixels for a picture that is only read change the frame where it is drawn, in the frame of the
    // write and in the next (which began before the write's frame ended); the one after repeats.
    const struct {
        int32_t left, right;
        bool write_12, partial, skipped, black_before;  // black_before: something else presents first
    } frames[] = {{2, 240, false, false, false, false}, {2, 240, false, false, false, false},
                  {2, 240, false, false, true, false},  {4, 240, false, true, false, false},
                  {4, 242, false, true, false, false},  {9, 237, false, true, false, false},
                  {9, 237, false, false, true, false},  {9, 237, false, false, true, true},
                  {0, 248, false, true, false, false},  {3, 244, false, true, false, true},
                  {3, 244, true, true, false, false},   {3, 244, false, true, false, false},
                  {3, 244, false, false, true, false}};
    uint32_t seed = 30;
    for (const auto& f : frames) {
        if (f.write_12) {
            const auto px = pattern(8, 8, ++seed, true);
            ASSERT_EQ(g3d_write_slot(d.get(), 12, px), 0);
            std::memcpy(g2d_get_pixels(&ref, 12), px.data(), px.size() * 4);
        }
        if (f.black_before) platform::present_black(win);
        const int64_t before = gl->frames_partial(), skipped = gl->frames_skipped();
        frame(f.left, f.right);
        const std::string at = std::to_string(f.left) + "," + std::to_string(f.right) + (f.write_12 ? " written" : "");
        EXPECT_EQ(gl->frames_partial() - before, f.partial ? 1 : 0) << at;
        EXPECT_EQ(gl->frames_skipped() - skipped, f.skipped ? 1 : 0) << at;
        EXPECT_EQ(max_diff(0), 0) << at;
        std::vector<uint32_t> px;
        int32_t sw = 0, sh = 0;
        ASSERT_EQ(gl->read_screen(&px, &sw, &sh), 0);
        EXPECT_EQ(px, read(0)) << at;
        int ww = 0, wh = 0, pitch = 0;
        const uint32_t* shown = platform::present_pixels(win, &ww, &wh, &pitch);
        ASSERT_TRUE(shown && ww == SW && wh == SH) << at;
        int wrong = 0;
        for (int32_t y = 0; y < SH; ++y)
            wrong += std::memcmp(shown + size_t(y) * size_t(pitch), px.data() + size_t(y) * SW, SW * 4) != 0;
        EXPECT_EQ(wrong, 0) << at << ": rows of the window unlike the frame";
    }
    g2d_free_all(&ref);
    d.reset();
    platform::window_destroy(win);
}

// Frames that end without being shown (a movie's picture shown in their place) are compared like shown
// ones; an end with nothing drawn since the last is no frame.
TEST_F(G3dGl, FramesEndedUnshownAreComparedToo)
{
    auto* gl = static_cast<CG3D_IF_GL*>(d.get());
    make(0, W, H, 1, pattern(W, H, 3, true));
    make(10, 16, 8, 0, pattern(16, 8, 7, true));
    auto frame = [&](int32_t dx) {
        d->fill_texture(0, 0x20, 0x30, 0x40, 255);
        d->draw_image(0, 10, dx, 4, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
        g2d_fill(&ref, 0, 0x20, 0x30, 0x40, 255);
        g2d_draw(&ref, 0, 10, dx, 4, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
        d->end_frame_unshown();
        d->end_frame_unshown();
    };
    for (int i = 0; i < 3; ++i) frame(5);
    EXPECT_EQ(gl->frames_skipped(), 1);
    EXPECT_EQ(max_diff(0), 0);
    frame(9);
    EXPECT_EQ(gl->frames_skipped(), 1);
    EXPECT_EQ(max_diff(0), 0);
    // Shown again: the screen is the picture as drawn last.
    d->draw_image(-1, 0, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0, G2D_P_NONE);
    ASSERT_EQ(d->present(), 0);
    std::vector<uint32_t> px;
    int32_t sw = 0, sh = 0;
    ASSERT_EQ(gl->read_screen(&px, &sw, &sh), 0);
    EXPECT_EQ(px, read(0));
}

// A frame that draws over what the last frame left (here adding onto its picture) is drawn every time,
// however often it repeats.
TEST_F(G3dGl, FramesBuildingOnTheLastAreDrawn)
{
    auto* gl = static_cast<CG3D_IF_GL*>(d.get());
    make(0, W, H, 1, std::vector<uint32_t>(size_t(W) * H, argb(255, 0, 0, 0)));
    make(10, 16, 8, 0, std::vector<uint32_t>(16 * 8, argb(255, 16, 8, 4)));
    for (int step = 1; step <= 5; ++step) {
        d->draw_image(0, 10, 8, 8, 0, 0, 16, 8, 4, 0, 0, 0, 0, G2D_P_NONE);
        d->draw_image(-1, 0, 0, 0, 0, 0, W, H, 0, 0, 0, 0, 0, G2D_P_NONE);
        ASSERT_EQ(d->present(), 0);
        EXPECT_EQ(read(0)[size_t(10) * W + 10], argb(255, 16 * step, 8 * step, 4 * step)) << step;
    }
    EXPECT_EQ(gl->frames_skipped(), 0);
}

// Techniques the builders put in place of others draw the same bytes on the driver: over a source and a
// target copy that hold every pair of bytes in each channel, each pair of techniques is made in the same
// state and the two pictures compared.
TEST_F(G3dGl, TechniquesPutInPlaceDrawTheSameBytes)
{
    constexpr int32_t S = 256;
    char detail[256];
    platform::GL_DEVICE* gl = platform::gl_device_create(detail, sizeof detail);
    ASSERT_TRUE(gl) << detail;
    for (const G3D_TECHNIQUE& t : G3D_TECHNIQUES)
        ASSERT_EQ(platform::gl_program_create(gl, t.id, t.body, t.masked, nullptr, 0), 0) << t.id;
    // Red and alpha take every pair (source x, target y), green and blue the same pairs the other way round.
    std::vector<uint32_t> src(size_t(S) * S), dst(src.size());
    for (uint32_t y = 0; y < S; ++y)
        for (uint32_t x = 0; x < S; ++x) {
            src[y * S + x] = x << 24 | x << 16 | y << 8 | y;
            dst[y * S + x] = y << 24 | y << 16 | x << 8 | x;
        }
    const uint32_t tex_src = platform::gl_texture_create(gl, S, S, 0, nullptr);
    const uint32_t tex_dst = platform::gl_texture_create(gl, S, S, 0, nullptr);
    // The targets are given pixels before every draw.
    const uint32_t out[2] = {platform::gl_texture_create(gl, S, S, 1, nullptr),
                             platform::gl_texture_create(gl, S, S, 1, nullptr)};
    ASSERT_EQ(platform::gl_texture_upload(gl, tex_src, S, S, src.data(), S), 0);
    ASSERT_EQ(platform::gl_texture_upload(gl, tex_dst, S, S, dst.data(), S), 0);
    // Pixel (x, y) at texel (x, y) of both textures.
    const float mvp[16] = {2.0f / S, 0, 0, 0, 0, -2.0f / S, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    auto quad = [](uint32_t colour, platform::GL_VERTEX* v) {
        const float e = float(S);
        const platform::GL_VERTEX c[4] = {{0, 0, 0, colour, 0, 0, 0, 0}, {e, 0, 0, colour, 1, 0, 1, 0},
                                          {0, e, 0, colour, 0, 1, 0, 1}, {e, e, 0, colour, 1, 1, 1, 1}};
        const int order[6] = {2, 0, 3, 3, 0, 1};
        for (int i = 0; i < 6; ++i) v[i] = c[order[i]];
    };
    struct Case {
        const char* name;
        int32_t program, replacement, blend, alpha_mode;
        float level, alpha_flag;
    } cases[] = {
        {"add nothing", G3D_TECH_ADD, G3D_TECH_COPY, platform::GL_BLEND_NORMAL, platform::GL_ALPHA_ZERO, 0, 0},
        {"take away nothing", G3D_TECH_SUB, G3D_TECH_COPY, platform::GL_BLEND_OFF, platform::GL_ALPHA_BLENDED, 0, 0},
        {"level 0", G3D_TECH_LEVEL, G3D_TECH_LEVEL_ALIGNED, 0, 0, 0, 1},
        {"level 1", G3D_TECH_LEVEL, G3D_TECH_LEVEL_ALIGNED, 0, 0, 1, 1},
        {"level 97", G3D_TECH_LEVEL, G3D_TECH_LEVEL_ALIGNED, 0, 0, 97, 1},
        {"level 128", G3D_TECH_LEVEL, G3D_TECH_LEVEL_ALIGNED, 0, 0, 128, 1},
        {"level 129, alpha cleared", G3D_TECH_LEVEL, G3D_TECH_LEVEL_ALIGNED, 0, 0, 129, 0},
        {"level 255", G3D_TECH_LEVEL, G3D_TECH_LEVEL_ALIGNED, 0, 0, 255, 1},
        {"level 256", G3D_TECH_LEVEL, G3D_TECH_LEVEL_ALIGNED, 0, 0, 256, 1},
    };
    std::vector<uint32_t> got[2] = {std::vector<uint32_t>(src.size()), std::vector<uint32_t>(src.size())};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::GL_VERTEX v[6];
        quad(0, v);
        const float params[4] = {c.level, c.level, c.level, c.level}, params2[4] = {c.alpha_flag, 0, 0, 0};
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(platform::gl_texture_upload(gl, out[k], S, S, dst.data(), S), 0);
            ASSERT_EQ(platform::gl_set_target(gl, out[k], S, S), 0);
            platform::gl_set_blend(gl, c.blend, c.alpha_mode);
            platform::GL_DRAW draw = {};
            draw.program = k == 0 ? c.program : c.replacement;
            draw.mvp = mvp, draw.tex0 = tex_src, draw.tex1 = tex_dst, draw.params = params, draw.params2 = params2;
            draw.vertices = v, draw.count = 6;
            platform::gl_draw(gl, &draw);
            ASSERT_EQ(platform::gl_texture_download(gl, out[k], S, S, got[k].data(), S), 0);
        }
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < src.size(); ++i)
            if (got[0][i] != got[1][i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first at (" << first % S << ", " << first / S << "): " << std::hex << got[0][first]
                              << " against " << got[1][first];
    }
    platform::gl_device_destroy(gl);
}

}  // namespace

// What a frame's log must do for its pictures not to depend on what they held before.
TEST(G3dFrameLog, RedrawsWhole)
{
    constexpr uint32_t A = 5, B = 6, X = 9;  // two targets of 8 x 8 and a picture only read
    platform::GL_VERTEX quad[6] = {};
    auto draw = [&](G3D_FRAME_LOG* log, uint32_t tex) {
        platform::GL_DRAW d = {};
        d.program = G3D_TECH_COPY, d.tex0 = tex, d.vertices = quad, d.count = 6;
        frame_log_draw(log, &d);
    };
    struct Case {
        const char* name;
        bool whole;
        void (*build)(G3D_FRAME_LOG*, decltype(draw)&);
    } cases[] = {
        {"cleared, then drawn", true, [](G3D_FRAME_LOG* l, decltype(draw)& dr) {
             frame_log_target(l, A, 8, 8), frame_log_clear(l, 0), dr(l, X);
         }},
        {"drawn onto what was there", false, [](G3D_FRAME_LOG* l, decltype(draw)& dr) {
             frame_log_target(l, A, 8, 8), dr(l, X);
         }},
        {"cleared inside a scissor", false, [](G3D_FRAME_LOG* l, decltype(draw)&) {
             frame_log_target(l, A, 8, 8), frame_log_scissor(l, 0, 0, 8, 7), frame_log_clear(l, 0);
         }},
        {"cleared with a channel masked", false, [](G3D_FRAME_LOG* l, decltype(draw)&) {
             frame_log_target(l, A, 8, 8), frame_log_mask(l, 7), frame_log_clear(l, 0);
         }},
        {"copied whole from a picture redrawn first", true, [](G3D_FRAME_LOG* l, decltype(draw)& dr) {
             frame_log_target(l, A, 8, 8), frame_log_clear(l, 0), dr(l, X);
             frame_log_target(l, B, 8, 8), frame_log_copy(l, A, 0, 0, 8, 8, 0, 0);
         }},
        {"a copy that leaves a row", false, [](G3D_FRAME_LOG* l, decltype(draw)&) {
             frame_log_target(l, B, 8, 8), frame_log_copy(l, X, 0, 0, 8, 7, 0, 0);
         }},
        {"read before it is redrawn", false, [](G3D_FRAME_LOG* l, decltype(draw)& dr) {
             frame_log_target(l, B, 8, 8), frame_log_clear(l, 0), dr(l, A);
             frame_log_target(l, A, 8, 8), frame_log_clear(l, 0);
         }},
    };
    for (Case& c : cases) {
        G3D_FRAME_LOG log;
        c.build(&log, draw);
        EXPECT_EQ(frame_log_redraws_whole(log.words), c.whole) << c.name;
    }
}

// Where two frames' pictures can differ: the rectangles cover every pixel a changed write draws in either
// frame, do not overlap, and leave out what only writes both frames make alike cover.
TEST(G3dFrameLog, DamageKeepsChangesApart)
{
    constexpr uint32_t A = 5, X = 9;  // a target of 256 x 128 and a picture only read
    constexpr int32_t TW = 256, TH = 128;
    // Pixels to the target's clip space, as row vectors.
    float mvp[16] = {2.0f / TW, 0, 0, 0, 0, -2.0f / TH, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    struct Quad {
        int32_t x, y, w, h;
    };
    auto frame = [&](G3D_FRAME_LOG* log, const std::vector<Quad>& quads) {
        frame_log_target(log, A, TW, TH);
        frame_log_clear(log, 0xFF000000u);
        for (const Quad& q : quads) {
            const float x0 = float(q.x), y0 = float(q.y), x1 = float(q.x + q.w), y1 = float(q.y + q.h);
            platform::GL_VERTEX v[6] = {{x0, y1, 0, 0, 0, 1, 0, 0}, {x0, y0, 0, 0, 0, 0, 0, 0},
                                        {x1, y1, 0, 0, 1, 1, 0, 0}, {x1, y1, 0, 0, 1, 1, 0, 0},
                                        {x0, y0, 0, 0, 0, 0, 0, 0}, {x1, y0, 0, 0, 1, 0, 0, 0}};
            platform::GL_DRAW d = {};
            d.program = G3D_TECH_COPY, d.mvp = mvp, d.tex0 = X, d.vertices = v, d.count = 6;
            frame_log_draw(log, &d);
        }
    };
    const Quad still = {24, 10, 12, 8};
    struct Case {
        const char* name;
        std::vector<Quad> before, after;
        std::vector<Quad> changed;  // must be inside the damage
        int64_t most;               // damaged pixels at most
    } cases[] = {
        {"two corners", {{0, 0, 6, 6}, still, {248, 120, 6, 6}}, {{1, 0, 6, 6}, still, {249, 121, 6, 6}},
         {{0, 0, 7, 6}, {248, 120, 7, 7}}, 2 * 10 * 10},
        {"one overlapping the still one", {{20, 8, 8, 8}, still, {56, 24, 6, 6}}, {{22, 8, 8, 8}, still, {56, 24, 6, 6}},
         {{20, 8, 10, 8}}, 12 * 10},
        {"overlapping each other", {{10, 10, 10, 10}, still, {14, 14, 10, 10}}, {{12, 12, 10, 10}, still, {16, 16, 10, 10}},
         {{10, 10, 12, 12}, {14, 14, 12, 12}}, 18 * 18},
        {"one added", {still}, {still, {40, 2, 4, 4}}, {{40, 2, 4, 4}}, 6 * 6},
    };
    for (const Case& c : cases) {
        G3D_FRAME_LOG log;
        frame(&log, c.before);
        frame_log_end_frame(&log);
        frame(&log, c.after);
        std::vector<G3D_DAMAGE> damage;
        ASSERT_TRUE(frame_log_damage(&log, {}, &damage)) << c.name;
        int64_t total = 0;
        for (size_t i = 0; i < damage.size(); ++i) {
            const G3D_DAMAGE& a = damage[i];
            EXPECT_EQ(a.tex, A) << c.name;
            total += int64_t(a.x1 - a.x0) * (a.y1 - a.y0);
            for (size_t j = i + 1; j < damage.size(); ++j) {
                const G3D_DAMAGE& b = damage[j];
                EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << c.name << " overlap";
            }
        }
        EXPECT_LE(total, c.most) << c.name;
        for (const Quad& q : c.changed)
            for (int32_t y = q.y; y < q.y + q.h; ++y)
                for (int32_t x = q.x; x < q.x + q.w; ++x) {
                    bool in = false;
                    for (const G3D_DAMAGE& g : damage) in = in || (x >= g.x0 && x < g.x1 && y >= g.y0 && y < g.y1);
                    ASSERT_TRUE(in) << c.name << " misses " << x << "," << y;
                }
    }
}

TEST(G3dGlStart, TooSmallTextureLimitIsReported)
{
    std::unique_ptr<CG3D_IF> d(g3d_create(1, nullptr));
    ASSERT_TRUE(d);
    char16_t detail[1024] = {};
    const int r = d->init_device(0, 64, 32, 1, 1 << 20, 1, 0, detail, 1024);
    if (!d->has_device()) GTEST_SKIP() << "no OpenGL context";
    EXPECT_EQ(r, 2);
    std::string text;
    for (const char16_t* p = detail; *p; ++p) text += char(*p < 128 ? *p : '?');
    EXPECT_NE(text.find("Max texture size: 1048576x1048576 or higher"), std::string::npos) << text;
    EXPECT_NE(text.find("(Current: version 3.0)"), std::string::npos) << text;
    EXPECT_EQ(g3d_create(2, nullptr), nullptr);
}
