// The drawing interface without a device: slots, draw parameters, the effect builders' command lists, the
// self-draw copy and the software fallback, seen through a device that records the nodes it executes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/graphics/g3d.h"
#include "tests/engine/graphics/g3d_fixture.h"

namespace {

// Stands in for a graphics device: each exec_ override copies the node it is handed into a vector
// and returns that same node. The copies are by value, so a test can still read them once the
// command list's storage is used again.
class RecordingDevice : public CG3D_IF {
public:
    std::vector<PRIM_SPRITE_NODE> sprites;
    std::vector<PRIM_FILL_NODE> fills;
    std::vector<int32_t> targets, blends, masks;
    std::vector<PRIM_SCISSOR_NODE> scissors;

    RecordingDevice()
    {
        // The software compositor gets the same 64 x 32 size that init() then receives, so draws
        // that fall back to it work at the scale the recorded draws use.
        fallback_ = new CG2D;
        g2d_init(fallback_, 64, 32, 32);
        init(0, 64, 32, 1);
    }
    // Empties the six records only. Slots, sprite parameters, camera and clip rectangle keep their
    // values, so a test that draws again after a clear still draws with whatever it set before.
    void clear()
    {
        sprites.clear(), fills.clear(), targets.clear(), blends.clear(), masks.clear(), scissors.clear();
    }

protected:
    CG3D_TEXTURE* new_texture() override { return new CG3D_TEXTURE; }
    PRIMITIVE_NODE* exec_sprites(PRIMITIVE_NODE* n) override
    {
        sprites.push_back(*static_cast<PRIM_SPRITE_NODE*>(n));
        return n;
    }
    PRIMITIVE_NODE* exec_fill_rect(PRIMITIVE_NODE* n) override
    {
        fills.push_back(*static_cast<PRIM_FILL_NODE*>(n));
        return n;
    }
    // Besides recording, it has to report the switch through set_current_target(), because
    // current_target() is compared after a draw or a target change and nothing else in this class
    // updates it.
    PRIMITIVE_NODE* exec_set_target(PRIMITIVE_NODE* n) override
    {
        const int32_t t = static_cast<PRIM_TARGET_NODE*>(n)->target;
        targets.push_back(t);
        set_current_target(t);
        return n;
    }
    PRIMITIVE_NODE* exec_blend(PRIMITIVE_NODE* n) override
    {
        blends.push_back(static_cast<PRIM_BLEND_NODE*>(n)->blend);
        return n;
    }
    PRIMITIVE_NODE* exec_colour_mask(PRIMITIVE_NODE* n) override
    {
        masks.push_back(static_cast<PRIM_COLOUR_MASK_NODE*>(n)->mask);
        return n;
    }
    PRIMITIVE_NODE* exec_scissor(PRIMITIVE_NODE* n) override
    {
        scissors.push_back(*static_cast<PRIM_SCISSOR_NODE*>(n));
        return n;
    }
};

struct G3dTest : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so slots and parameters changed in one test
    // do not reach the next.
    std::unique_ptr<RecordingDevice> d = std::make_unique<RecordingDevice>();

    void SetUp() override
    {
        // Slot 0 is the 64 x 32 target of the draws. Slots 10 to 12 have to be consecutive and of
        // one size, because some kinds read the slots that follow the source.
        ASSERT_EQ(d->create_texture(0, 64, 32, 1), 0);
        ASSERT_EQ(d->create_texture(10, 16, 8, 0), 0);
        ASSERT_EQ(d->create_texture(11, 16, 8, 0), 0);
        ASSERT_EQ(d->create_texture(12, 16, 8, 0), 0);
    }
    // Fills a slot of any size with generated pixels; different seeds give the slots different
    // pictures, so reading the wrong one shows up. A failed ASSERT here leaves only this helper,
    // not the calling test.
    void pattern(int32_t id, uint32_t seed)
    {
        int32_t w = 0, h = 0;
        d->get_image_size(id, &w, &h);
        ASSERT_EQ(g3d_write_slot(d.get(), id, g3d_pattern(w, h, seed, false)), 0);
    }
    std::vector<uint32_t> pixels(int32_t id) { return g3d_read_slot(d.get(), id); }
};

TEST_F(G3dTest, SlotMapKeepsIdsAndTargetsConsistent)
{
    // Freeing the current target forces the next switch to rebind.
    d->set_target_texture(0);
    EXPECT_EQ(d->current_target(), 0);
    d->free_texture(0);
    EXPECT_EQ(d->current_target(), G3D_TARGET_FREED);

    // A swap with a missing id changes nothing.
    EXPECT_EQ(d->swap_slots(10, 99), 1);
    int32_t w = 0, h = 0;
    EXPECT_EQ(d->get_image_size(10, &w, &h), 0);
    EXPECT_EQ(w, 16);

    // Renaming onto itself keeps the slot; renaming over another slot replaces it.
    d->set_sprite_value(10, 5);
    d->rename_slot(10, 10);
    ASSERT_NE(d->find_slot(10), nullptr);
    // The slot to be replaced is 4 x 4, so a width of 16 under id 20 afterwards proves that the
    // picture moved along with the id and the sprite value.
    d->create_texture(20, 4, 4, 0);
    d->rename_slot(10, 20);
    EXPECT_EQ(d->find_slot(10), nullptr);
    ASSERT_NE(d->find_slot(20), nullptr);
    EXPECT_EQ(d->find_slot(20)->id, 20);
    EXPECT_EQ(d->find_slot(20)->sprite.value, 5);
    d->get_image_size(20, &w, &h);
    EXPECT_EQ(w, 16);

    // Missing slots report their failure values.
    EXPECT_EQ(d->get_image_size(77, &w, &h), 1);
    // The width was 16 before this call, so 0 shows that a failed query overwrites its outputs
    // instead of leaving the old numbers in them.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(d->get_image_bit_depth(77), -1);
    EXPECT_EQ(d->set_sprite_scale(77, 2, 2, 1), 1);
    // What is left is slot 20 (formerly 10), 11 and 12: three pictures of 16 x 8 at 4 bytes a
    // pixel, 1536 bytes. The freed target and the replaced 4 x 4 slot must no longer count.
    EXPECT_EQ(d->get_texture_memory(), int64_t(16 * 8 * 3) * 4);
}

TEST_F(G3dTest, PixelAlphaTestOperatorsAndBounds)
{
    int32_t pitch = 0;
    uint8_t* bits = nullptr;
    ASSERT_EQ(d->lock_texture(10, &pitch, &bits, nullptr, 1), 0);
    // The pitch is in bytes, so the row offset is added before the cast and the column index after
    // it. This puts alpha 0x80, 128, at x 3, y 2.
    reinterpret_cast<uint32_t*>(bits + 2 * pitch)[3] = 0x80FFFFFFu;
    d->unlock_texture(10);
    struct Case {
        int32_t op, value, want;
    } cases[] = {{0, 129, 1}, {0, 128, 0}, {1, 128, 1}, {2, 128, 1}, {3, 127, 1}, {4, 128, 0}, {5, 128, 1}, {6, 0, 0}};
    // The values lie around the stored 128: operator 0 holds for 129 but not for 128, so it is a
    // strict "less than", while operator 1 also holds when both are equal. Operator 6 gives 0.
    for (const Case& c : cases) EXPECT_EQ(d->test_pixel_alpha(10, 3, 2, c.op, c.value), c.want) << c.op;
    // Column 16 is one past the last, -1 is one before the first, and slot 99 does not exist: all
    // three answer 0 instead of reading memory.
    EXPECT_EQ(d->test_pixel_alpha(10, 16, 0, 4, 0), 0);
    EXPECT_EQ(d->test_pixel_alpha(10, -1, 0, 4, 0), 0);
    EXPECT_EQ(d->test_pixel_alpha(99, 0, 0, 4, 0), 0);
}

TEST_F(G3dTest, SpriteAndCameraFlags)
{
    d->set_sprite_scale(10, 2, 1, 1);
    EXPECT_EQ(d->find_slot(10)->sprite.scale_used, 1);
    // The flag follows the factors, so going back to 1, 1, 1 clears it; it does not merely
    // remember that a scale was once set.
    d->set_sprite_scale(10, 1, 1, 1);
    EXPECT_EQ(d->find_slot(10)->sprite.scale_used, 0);

    d->set_camera_rotation(0, 0, 0);
    EXPECT_EQ(d->camera_transformed(), 0);
    d->set_camera_scale(2, 2, 1);
    EXPECT_EQ(d->camera_transformed(), 1);
    // A neutral rotation does not lower the flag while the scale of 2 is still in force;
    // update_camera_viewport() is what brings the camera back to its defaults.
    d->set_camera_rotation(0, 0, 0);
    EXPECT_EQ(d->camera_transformed(), 1);
    d->update_camera_viewport();
    EXPECT_EQ(d->camera_transformed(), 0);

    // With default settings the main camera maps the target's corners onto the viewport's corners.
    G3D_VECTOR3 p = g3d_transform_point(d->get_view_projection(), {0, 0, 0});
    // Picture rows count downwards and view space counts upwards, so y 0 has to land on +1 and y
    // 32 on -1.
    EXPECT_NEAR(p.x, -1, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    p = g3d_transform_point(d->get_view_projection(), {64, 32, 0});
    EXPECT_NEAR(p.x, 1, 1e-5);
    EXPECT_NEAR(p.y, -1, 1e-5);
}

TEST_F(G3dTest, BuildersChooseTechniqueColourAndBlend)
{
    d->set_sprite_tint(11, 255, 128, 0);
    struct Case {
        int32_t source, kind, p7, p8, p9, p10;
        int32_t technique, blend;
        // The scaling depends on the kind. Kind 18 divides by 255 (51 gives 0.2) and shows a
        // negative amount by another technique with a positive colour. Kind 3 maps -256, 0 and 256
        // to 0, 0.5 and 1. Kind 29 gives 1 - 64 / 256 = 0.75.
        float colour[4];
        int32_t tex2;
    } cases[] = {
        {10, 0, 0, 0, 0, 0, 1001, 0, {1, 1, 1, 1}, 0},
        {10, 2, 1, 0, 0, 0, 1002, 1, {1, 1, 1, 0.25f}, 0},
        {10, 3, 256, 0, -256, 0, 1020, 2, {1, 0.5f, 0, 0.5f}, 0},
        {10, 6, 0, 0, 0, 0, 1002, 3, {1, 1, 1, 1}, 0},
        {10, 18, 51, 0, 255, 0, 1004, 0, {0.2f, 0, 1, 0}, 0},
        {10, 18, -51, 0, 0, 0, 1012, 0, {0.2f, 0, 0, 0}, 0},
        // Adding or taking away nothing is the plain texture.
        {10, 18, 0, 0, 0, 0, 1001, 0, {0, 0, 0, 0}, 0},
        {10, 40, 0, 0, 0, 0, 1001, 1, {0, 0, 0, 0}, 0},
        {10, 40, 1, 0, 0, 0, 1004, 1, {0, 0, 0, 1 / 255.0f}, 0},
        {10, 40, -255, 0, 0, 0, 1012, 1, {0, 0, 0, 1}, 0},
        {11, 41, 51, 0, 0, 0, G3D_TECH_STRENGTH, 2, {1, 128 / 255.0f, 0, 1}, 0},
        {10, 56, 0, 0, 0, 1, 1009, 4, {0, 0, 0, 0}, 11},
        {10, 57, -255, 0, 0, 0, 1018, 5, {0, 0, 0, 1}, 0},
        {10, 28, 0, 0, 0, 0, 1025, 0, {1, 1, 1, 1}, 0},
        {10, 29, 64, 0, 0, 0, 1026, 0, {0.75f, 1, 1, 1}, G3D_SLOT_NOISE},
        {10, 44, 255, 0, 0, 0, 1028, 1, {1, 1, 1, 1}, 12},
    };
    for (const Case& c : cases) {
        d->clear();
        d->draw_image(0, c.source, 1, 2, 0, 0, 16, 8, c.kind, c.p7, c.p8, c.p9, c.p10, G2D_P_NONE);
        ASSERT_EQ(d->sprites.size(), 1u) << c.kind;
        const PRIM_SPRITE_NODE& n = d->sprites[0];
        EXPECT_EQ(n.technique, c.technique) << c.kind;
        // Just the low byte of the last recorded blend is compared; anything the node carries in
        // its higher bits is left out of the check.
        EXPECT_EQ(d->blends.back() & 0xFF, c.blend) << c.kind;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(n.colour[i], c.colour[i], 1e-4) << c.kind << " " << i;
        EXPECT_EQ(n.tex2, c.tex2) << c.kind;
        EXPECT_EQ(n.dx, 1);
        EXPECT_EQ(n.dy, 2);
    }
    // The composite draws the slot after the source.
    d->clear();
    d->draw_image(0, 10, 0, 0, 0, 0, 16, 8, 44, 0, 0, 0, 0, G2D_P_NONE);
    // With source 10, kind 44 takes slot 11 as its picture and, as the table's last row shows,
    // slot 12 as its second texture.
    EXPECT_EQ(d->sprites[0].source, 11);
}

TEST_F(G3dTest, KindsWithoutDrawingAndMissingSlots)
{
    for (int32_t kind : {58, 1000, -1}) {
        d->clear();
        d->draw_image(0, 10, 0, 0, 0, 0, 16, 8, kind, 0, 0, 0, 0, G2D_P_NONE);
        // Having no target switch either shows that an unhandled kind is dropped before any
        // command is written, not just left without a quad.
        EXPECT_TRUE(d->sprites.empty() && d->targets.empty()) << kind;
    }
    d->clear();
    // First the target is missing, then the source; either one alone is enough to drop the draw.
    d->draw_image(77, 10, 0, 0, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    d->draw_image(0, 77, 0, 0, 0, 0, 16, 8, 40, 0, 0, 0, 0, G2D_P_NONE);
    EXPECT_TRUE(d->sprites.empty());
}

TEST_F(G3dTest, FillClipAndChannelFadePasses)
{
    // The fill lands at the destination, in the caller's colour, ignoring the source picture.
    d->draw_image(0, 10, 5, 6, 1, 2, 7, 3, 19, 255, 0, 0, 255, G2D_P_NONE);
    ASSERT_EQ(d->fills.size(), 1u);
    EXPECT_EQ(d->fills[0].x, 5);
    EXPECT_EQ(d->fills[0].y, 6);
    // P7 to P10 arrive as red, green, blue and alpha and are packed with alpha in the top byte:
    // 255, 0, 0, 255 becomes 0xFFFF0000.
    EXPECT_EQ(d->fills[0].colour, 0xFFFF0000u);
    EXPECT_TRUE(d->sprites.empty());

    // With the clip flag the clip rectangle applies, and the full target is restored afterwards.
    d->clear();
    rect_set(d->get_clip_rect(), 4, 4, 10, 10);
    d->draw_image(0, 10, 0, 0, 0, 0, 16, 8, G2D_CLIP_FLAG | 0, 0, 0, 0, 0, G2D_P_NONE);
    ASSERT_EQ(d->scissors.size(), 2u);
    EXPECT_EQ(d->scissors[0].x, 4);
    // The second scissor has to cover the whole 64 x 32 target, or later draws without the clip
    // flag would stay cut to the rectangle.
    EXPECT_EQ(d->scissors[1].width, 64);
    EXPECT_EQ(d->scissors[1].height, 32);

    // The level blend reads the target's own pixels from its copy, the levels a channel; a blend that leaves
    // the colours only clears the alpha.
    d->clear();
    d->draw_image(0, 10, 0, 0, 0, 0, 16, 8, 1, 128, 64, 0, 1, G2D_P_NONE);
    ASSERT_EQ(d->sprites.size(), 2u);  // the copy of the target, then the blend
    EXPECT_EQ(d->sprites[0].source, 0);
    const PRIM_SPRITE_NODE& s = d->sprites[1];
    EXPECT_EQ(s.technique, G3D_TECH_LEVEL_ALIGNED);
    EXPECT_EQ(s.tex2, G3D_SLOT_SELF);
    // The levels reach the node undivided, 128 as 128, unlike the colours of the other kinds,
    // which are scaled to 0..1.
    EXPECT_EQ(s.params[0], 128);
    EXPECT_EQ(s.params[1], 64);
    EXPECT_EQ(s.params[3], 128);
    EXPECT_EQ(s.params2[0], 1);
    // A quad that is turned, scaled or under a turned camera reads the target's pixel where it is drawn.
    for (int turned = 0; turned < 3; ++turned) {
        d->clear();
        if (turned == 0) d->set_sprite_rotation(10, 0, 0, 30);
        if (turned == 1) d->set_sprite_scale(10, 2, 1, 1);
        if (turned == 2) d->set_camera_rotation(0, 0, 10);
        d->draw_image(0, 10, 0, 0, 0, 0, 16, 8, 1, 128, 64, 0, 1, G2D_P_NONE);
        ASSERT_EQ(d->sprites.size(), 2u) << turned;
        EXPECT_EQ(d->sprites[1].technique, G3D_TECH_LEVEL) << turned;
        // Each pass must undo its own change before the next one starts. If the 30 degree rotation
        // stayed, the passes for scale and camera would succeed without testing anything.
        d->set_sprite_rotation(10, 0, 0, 0);
        d->set_sprite_scale(10, 1, 1, 1);
        d->update_camera_viewport();
    }
    d->clear();
    d->draw_image(0, 10, 0, 0, 0, 0, 16, 8, 1, 256, 256, 256, 0, G2D_P_NONE);
    ASSERT_EQ(d->sprites.size(), 1u);
    EXPECT_EQ(d->sprites[0].technique, G3D_TECH_FILL);
    // Mask 8 lets only the alpha through and 15 opens all four channels again; without the second
    // mask, later draws would lose their colours. The single sprite also shows that no copy of the
    // target is made here.
    EXPECT_EQ(d->masks, (std::vector<int32_t>{8, 15}));
}

TEST_F(G3dTest, SlotParametersShapeTheQuad)
{
    d->set_sprite_opacity(10, 102);
    // The opacity makes the colour of a blend at level 0: its technique adds it.
    d->draw_image(0, 10, 0, 0, 0, 0, 16, 8, 40, 0, 0, 0, 0, G2D_P_NONE);
    ASSERT_EQ(d->sprites.size(), 1u);
    EXPECT_EQ(d->sprites[0].technique, 1004);
    d->clear();
    d->set_sprite_rotation(10, 0, 0, 90);
    d->draw_image(0, 10, 0, 0, 0, 0, 16, 8, 0, 0, 0, 0, 0, G2D_P_NONE);
    ASSERT_EQ(d->sprites.size(), 1u);
    // 102 / 255 is 0.4. The opacity was set before clear() and is still in force, which also turns
    // the blend of kind 0 from 0 into 1.
    EXPECT_NEAR(d->sprites[0].colour[3], 0.4f, 1e-6);
    EXPECT_EQ(d->blends.back(), 1);
    // Degrees become radians on the way into the node, and the pivot is the middle of the quad: 8
    // for a width of 16.
    EXPECT_NEAR(d->sprites[0].rotation[2], 1.5707963f, 1e-5);
    EXPECT_EQ(d->sprites[0].pivot[0], 8);
    EXPECT_EQ(d->sprites[0].transform, 1);
}

TEST_F(G3dTest, WaveKeepsEveryRow)
{
    // Kind 46 makes one sprite per row, so a tall picture needs 3000 nodes in a single draw, and
    // losing even one of them changes the count.
    ASSERT_EQ(d->create_texture(30, 4, 3000, 0), 0);
    d->draw_image(0, 30, 0, 0, 0, 0, 4, 3000, 46, 0, 0, 0, 0, G2D_P_NONE);
    ASSERT_EQ(d->sprites.size(), 3000u);
    EXPECT_EQ(d->sprites[2999].sy, 2999);
    EXPECT_EQ(d->sprites[2999].h, 1);

    // Rows outside the picture are not drawn, however many the caller asks for.
    d->clear();
    d->draw_image(0, 30, 0, 0, 0, -5, 4, 1000000000, 46, 0, 0, 0, 0, G2D_P_NONE);
    // Rows -5 to -1 and those from 3000 on are cut away, so the huge height costs no more nodes
    // than the picture has rows.
    ASSERT_EQ(d->sprites.size(), 3000u);
    EXPECT_EQ(d->sprites[0].sy, 0);
}

TEST_F(G3dTest, SelfDrawReadsACopyOfTheTarget)
{
    d->draw_image(0, 0, 0, 0, 0, 0, 64, 32, 27, 4, 0, 0, 0, G2D_P_NONE);
    int32_t w = 0, h = 0;
    // SetUp creates no such slot: the draw itself makes it, in the size of the target.
    ASSERT_EQ(d->get_image_size(G3D_SLOT_SELF, &w, &h), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    // The copy into -99 first, then the effect from -99 into the target.
    ASSERT_EQ(d->sprites.size(), 2u);
    EXPECT_EQ(d->sprites[0].source, 0);
    EXPECT_EQ(d->sprites[0].technique, 1001);
    EXPECT_EQ(d->sprites[1].source, G3D_SLOT_SELF);
    EXPECT_EQ(d->sprites[1].technique, 1024);
    // The copy needs the scratch slot as its target, so the real target has to be bound again
    // before the effect is drawn.
    EXPECT_EQ(d->targets, (std::vector<int32_t>{G3D_SLOT_SELF, 0}));
}

TEST_F(G3dTest, FallbackKindsMatchTheCompositor)
{
    pattern(0, 1);
    pattern(10, 2);
    // The same draws on a plain compositor give the reference.
    CG2D ref;
    g2d_init(&ref, 64, 32, 32);
    // Pictures 11 and 40-41 are the second pages of a fold (source + 1) and of an interlace (P7).
    ASSERT_EQ(d->create_texture(40, 64, 32, 0), 0);
    ASSERT_EQ(d->create_texture(41, 64, 32, 0), 0);
    pattern(11, 3);
    pattern(40, 4);
    pattern(41, 5);
    for (int32_t id : {0, 10, 11, 40, 41}) {
        int32_t w = 0, h = 0;
        d->get_image_size(id, &w, &h);
        g2d_create_image(&ref, id, w, h, 0);
        auto px = pixels(id);
        // Both sides must start from identical pixels. Each picture is copied as one block of
        // width x height 32-bit values, with no gaps between rows.
        std::memcpy(g2d_get_pixels(&ref, id), px.data(), px.size() * 4);
    }
    // Slot 0 as source draws the target onto itself, 3 columns to the right. Kind 18 appears with
    // one positive and one negative amount, a mix the single-sprite cases of the builder test do
    // not contain.
    struct Case {
        int32_t source, dx, w, h, kind, p7, p8, p9, p10;
    } cases[] = {
        {10, 3, 16, 8, 31, 4, 0, 0, 0},   {0, 3, 16, 8, 20, 0, 0, 0, 0},    {10, 3, 16, 8, 18, 10, -20, 0, 0},
        {10, 3, 16, 8, 14, 200, 0, 0, 0}, {10, 3, 16, 8, 54, 255, 0, 0, 64}, {10, 3, 16, 8, 9, 30, 0, 0, 0},
        {10, 3, 16, 8, 51, 24, 12, 0, 0}, {40, 0, 64, 32, 49, 41, 0, 3, 0},
    };
    // The target is not reset between cases, so each one draws over the result of the one before,
    // on both sides. After a mismatch, later cases may fail as well; the first kind reported is
    // the one to look at.
    for (const Case& c : cases) {
        d->draw_image(0, c.source, c.dx, 4, 0, 0, c.w, c.h, c.kind, c.p7, c.p8, c.p9, c.p10, G2D_P_NONE);
        g2d_draw(&ref, 0, c.source, c.dx, 4, 0, 0, c.w, c.h, c.kind, c.p7, c.p8, c.p9, c.p10, G2D_P_NONE);
        auto got = pixels(0);
        EXPECT_EQ(std::memcmp(got.data(), g2d_get_pixels(&ref, 0), got.size() * 4), 0) << c.kind;
    }
    // Matching pixels alone would not show which path ran; the empty record shows that no sprite
    // node was executed.
    EXPECT_TRUE(d->sprites.empty());
    g2d_free_all(&ref);
}

// Ten nodes cannot fit 64 bytes, but how many do depends on the node's size, so the test asks for
// some and not all. A refused allocation returns null and must stay out of the list.
TEST(G3dPrimitive, FullArenaDropsNodes)
{
    CG3D_PRIMITIVE p;
    ASSERT_EQ(prim_create_arena(&p, 64), 0);
    int appended = 0;
    for (int i = 0; i < 10; ++i)
        if (prim_alloc_node(&p, PRIM_TARGET, sizeof(PRIM_TARGET_NODE))) ++appended;
    EXPECT_GT(appended, 0);
    EXPECT_LT(appended, 10);
    EXPECT_TRUE(p.overflowed);
    int walked = 0;
    for (PRIMITIVE_NODE* n = p.head; n; n = n->next) ++walked;
    EXPECT_EQ(walked, appended);
    // Rewinding empties the list and gives the space back, so an allocation works again in the
    // arena that was just full.
    prim_rewind(&p);
    EXPECT_EQ(p.head, nullptr);
    EXPECT_NE(prim_alloc_node(&p, PRIM_TARGET, sizeof(PRIM_TARGET_NODE)), nullptr);
}

}  // namespace
