#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "platform/clock.h"
#include "tests/Classes/component/gobj_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

namespace {

// Objects over a software renderer of 160 x 90 and a fresh game record, with a fake clock.
class GobjTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::gobj_world_start());
        clock_fake_install(1000, 0);
        s = gobj_state_of(savegame_get_record());
        gobj_reset_all();
        for (auto& e : std::span(s.effects, 4)) e.entry = -1;
        s.text_areas[0] = s.text_areas[5] = s.text_areas[10] = s.text_areas[15] = -1;
        *s.scroll_selection = -1;
    }
    void TearDown() override
    {
        clock_fake_remove();
        testsupport::gobj_world_stop();
    }
    // A picture object n of w x h filled with one colour.
    void picture(int n, int w, int h, uint32_t colour)
    {
        ASSERT_EQ(gx_create_texture(GX_SLOT_OBJECT_FIRST + n, w, h, 1), 0);
        gx_set_color(GX_SLOT_OBJECT_FIRST + n, (colour >> 16) & 255, (colour >> 8) & 255, colour & 255, 255);
        ASSERT_EQ(gobj_set_object(0, n, GOBJ_PICTURE, 0, "graphic.dat", 7, 0, 0, 0), 0);
        gobj_object(n, 0)->effect = GOBJ_EFFECT_CLIP;  // plain copy
    }
    static uint32_t screen(int x, int y) { return g2d_get_pixels(gx_g2d(), GX_SLOT_SCREEN)[size_t(y) * 160 + x]; }
    GOBJ_STATE s{};
};

TEST_F(GobjTest, SetUpFillsTheRecordFromTheTexture)
{
    picture(3, 40, 20, 0xff0000);
    GRAPHIC_OBJECT* o = gobj_object(3, 0);
    EXPECT_EQ(o->image, 7);
    EXPECT_EQ(o->flags, 0x11);
    EXPECT_EQ(o->priority, 3);
    EXPECT_EQ(o->src_w, 40);
    EXPECT_EQ(o->src_h, 20);
    EXPECT_EQ(o->centre_x, 20);
    EXPECT_EQ(tween_value_int(&o->props[GOBJ_CLIP_W]), 160);
    EXPECT_EQ(tween_value_int(&o->props[GOBJ_ZOOM_X]), 100);
    EXPECT_EQ(tween_value_int(&o->props[GOBJ_P11]), 255);
    EXPECT_TRUE(gobj_in_use(3));
    EXPECT_EQ(gobj_image_of(3, 0), 7);

    // A view takes the viewed object's name, image and size; an unknown type fails and leaves it cleared.
    ASSERT_EQ(gobj_set_object(0, 4, GOBJ_VIEW, 0, nullptr, 3, 0, 0, 0), 0);
    EXPECT_EQ(gobj_object(4, 0)->source, 3);
    EXPECT_STREQ(gobj_object(4, 0)->file, "graphic.dat");
    EXPECT_NE(gobj_set_object(0, 5, 9, 0, "x", 0, 0, 0, 0), 0);
    EXPECT_EQ(gobj_object(5, 0)->source, -1);
    EXPECT_NE(gobj_set_object(0, 66, GOBJ_PICTURE, 0, "x", 0, 0, 0, 0), 0);
    EXPECT_EQ(gobj_object(64, 1), nullptr);
}

TEST_F(GobjTest, KeepInTheBankTakesOverTheMainObjectsLook)
{
    picture(2, 10, 10, 0xff);
    tween_start(gobj_animator(2, GOBJ_X, 0), 33, 33, 0, 0, 0);
    tween_start(gobj_animator(2, GOBJ_ZOOM_X, 0), 50, 50, 0, 0, 0);
    ASSERT_EQ(gx_create_texture(GX_SLOT_LOAD_BANK_FIRST + 2, 8, 8, 1), 0);
    ASSERT_EQ(gobj_set_object(1, 2, GOBJ_PICTURE, 0, "graphic.dat", 8, 0, 1, 0), 0);
    EXPECT_EQ(tween_value_int(gobj_animator(2, GOBJ_X, 1)), 33);
    EXPECT_EQ(tween_value_int(gobj_animator(2, GOBJ_ZOOM_X, 1)), 50);
    EXPECT_EQ(gobj_object(2, 1)->src_w, 8);
    EXPECT_TRUE(gobj_in_load_bank(2));
}

TEST_F(GobjTest, PriorityOrderKeepsNumbersAndPutsMinusOneAt64)
{
    for (int n = 0; n < GOBJ_DRAWN; ++n) gobj_object(n, 0)->priority = int16_t(n);
    gobj_object(10, 0)->priority = 65;
    gobj_object(11, 0)->priority = -1;
    gobj_object(12, 0)->priority = 63;
    gobj_object(40, 0)->priority = 5;  // equal to object 5: 5 first
    int order[GOBJ_DRAWN];
    gobj_sort_by_priority(order);
    EXPECT_EQ(order[5], 5);
    EXPECT_EQ(order[6], 40);
    const int tail[4] = {12, 63, 11, 10};  // 63, 63, -1 (as 64), 65
    for (int i = 0; i < 4; ++i) EXPECT_EQ(order[60 + i], tail[i]) << i;
}

TEST_F(GobjTest, FreeingAPictureFreesItsViewsAndAMissingTextureFails)
{
    picture(1, 4, 4, 0xff);
    ASSERT_EQ(gobj_set_object(0, 2, GOBJ_VIEW, 0, nullptr, 1, 0, 0, 0), 0);
    ASSERT_EQ(gobj_set_object(0, 3, GOBJ_VIEW, 0, nullptr, 1, 0, 0, 0), 0);
    EXPECT_EQ(gobj_free(1), 0);
    EXPECT_FALSE(gx_texture_exists(GX_SLOT_OBJECT_FIRST + 1));
    for (int n : {1, 2, 3}) EXPECT_EQ(gobj_object(n, 0)->source, -1) << n;

    ASSERT_EQ(gobj_set_object(0, 5, GOBJ_PICTURE, 0, "graphic.dat", 1, 0, 0, 1), 0);
    EXPECT_EQ(gobj_free(5), 1);
    EXPECT_EQ(gobj_object(5, 0)->source, 5);  // not cleared
}

TEST_F(GobjTest, FinishedAlphaTweenFreesOrHides)
{
    picture(1, 4, 4, 0xff);
    picture(2, 4, 4, 0xff);
    // Already finished before the flag was set: gone at the next update.
    tween_start(gobj_animator(1, GOBJ_P7, 0), 0, -255, 0, 0, 0);
    gobj_object(1, 0)->flags |= GOBJ_FREE_AT_END;
    tween_start(gobj_animator(2, GOBJ_P7, 0), 0, -255, 2, 0, 0);
    gobj_object(2, 0)->flags |= GOBJ_HIDE_AT_END;
    gobj_update_all(1.0f, 3);
    EXPECT_EQ(gobj_object(1, 0)->source, -1);
    EXPECT_FALSE(gx_texture_exists(GX_SLOT_OBJECT_FIRST + 1));
    gobj_update_all(1.0f, 3);  // ends in this call
    EXPECT_EQ(gobj_object(2, 0)->show, 1);
    gobj_update_all(1.0f, 3);
    EXPECT_EQ(gobj_object(2, 0)->show, 0);
    EXPECT_EQ(gobj_object(2, 0)->flags & GOBJ_HIDE_AT_END, 0);

    // Paused or outside the mask: not advanced.
    picture(3, 4, 4, 0xff);
    tween_start(gobj_animator(3, GOBJ_X, 0), 0, 100, 10, 0, 0);
    gobj_set_pause(3, 1, 0);
    gobj_update_all(5.0f, 3);
    EXPECT_EQ(tween_value_int(gobj_animator(3, GOBJ_X, 0)), 0);
    gobj_set_pause(3, 0, 0);
    gobj_update_all(5.0f, 2);
    EXPECT_EQ(tween_value_int(gobj_animator(3, GOBJ_X, 0)), 0);
    gobj_update_all(5.0f, 1);
    EXPECT_EQ(tween_value_int(gobj_animator(3, GOBJ_X, 0)), 50);
}

TEST_F(GobjTest, TimedFrameStrips)
{
    picture(1, 40, 10, 0xff);  // 4 frames side by side
    GRAPHIC_OBJECT* o = gobj_object(1, 0);
    o->frame_count = 4;
    o->anim_state = 1;
    s.horizontal[1] = 1;
    s.anim_frame_time[1] = 100;
    s.anim_reference[1] = 1000;
    s.anim_frame[1] = 0;
    clock_fake_set(1250);
    gobj_update_all(1.0f, 3);
    EXPECT_EQ(o->src_x, 20);
    EXPECT_EQ(o->src_w, 10);
    EXPECT_EQ(o->anim_state, 1);
    clock_fake_set(1900);  // past the end, not looping: stays on the last frame
    gobj_update_all(1.0f, 3);
    EXPECT_EQ(s.anim_frame[1], 3);
    EXPECT_EQ(o->anim_state, 2);

    // Looping wraps.
    s.loop[1] = 1;
    s.anim_frame[1] = 0;
    s.anim_reference[1] = 1900;
    clock_fake_set(2400);
    gobj_update_all(1.0f, 3);
    EXPECT_EQ(s.anim_frame[1], 1);

    // Frame time 0 always shows frame 0; a count of 0 or below is no strip at all.
    s.anim_frame_time[1] = 0;
    gobj_update_all(1.0f, 3);
    EXPECT_EQ(o->src_x, 0);
    for (int16_t bad : {int16_t(0), int16_t(-3)}) {
        o->frame_count = bad;
        s.anim_frame_time[1] = 100;
        gobj_update_all(1.0f, 3);
    }
}

TEST_F(GobjTest, DrawsInPriorityOrderWithScrollAndLayers)
{
    picture(1, 20, 20, 0xff0000);
    picture(2, 20, 20, 0x00ff00);
    tween_start(gobj_animator(2, GOBJ_X, 0), 10, 10, 0, 0, 0);
    gobj_object(1, 0)->priority = 5;  // drawn after 2
    gobj_draw_all(3, -1, 0, 0);
    EXPECT_EQ(screen(15, 5) & 0xffffff, 0xff0000u);
    EXPECT_EQ(screen(25, 5) & 0xffffff, 0x00ff00u);

    // Scroll plane 0 moves layer-1 objects; a layer-2 object ignores it even when drawn with mask 2 only.
    gx_set_color(GX_SLOT_SCREEN, 0, 0, 0, 255);
    *s.scroll_selection = 0;
    tween_start(&s.scroll[0][0], 50, 50, 0, 0, 0);
    gobj_object(1, 0)->flags = GOBJ_LAYER2;
    gobj_draw_all(2, -1, 0, 0);
    EXPECT_EQ(screen(5, 5) & 0xffffff, 0xff0000u);
    EXPECT_EQ(screen(65, 5) & 0xffffff, 0u);  // object 2 is not in layer 2
    gobj_draw_all(1, -1, 0, 0);
    EXPECT_EQ(screen(65, 5) & 0xffffff, 0x00ff00u);

    // A hidden object is not drawn.
    gx_set_color(GX_SLOT_SCREEN, 0, 0, 0, 255);
    gobj_set_show(2, 0, 0);
    gobj_draw_all(3, -1, 0, 0);
    EXPECT_EQ(screen(65, 5) & 0xffffff, 0u);
}

TEST_F(GobjTest, EmittersAndEffectsComeAfterTheFirstObjectBelowTheNextPriority)
{
    static int calls[8];
    static int n_calls;
    n_calls = 0;
    gobj_links()->particle_draw = [](int slot, int, int, int) { calls[n_calls++] = 100 + slot; };
    gobj_links()->effect_draw = [](int target, int, int) { calls[n_calls++] = 200 + target; };
    picture(1, 4, 4, 0xff);
    gobj_object(1, 0)->priority = 10;
    for (int n = 0; n < GOBJ_DRAWN; ++n)
        if (n != 1) gobj_object(n, 0)->priority = 20;
    s.emitter_type[0] = 1;
    s.emitter_priority[0] = 0;  // below every object: still after the first
    s.effects[2].entry = 5;
    s.effects[2].priority = 15;
    gobj_draw_all(3, -1, 0, 0);
    ASSERT_EQ(n_calls, 2);
    EXPECT_EQ(calls[0], 100);
    EXPECT_EQ(calls[1], 200);
    *gobj_links() = GOBJ_LINKS{};
}

TEST_F(GobjTest, FitAndPlanes)
{
    picture(1, 80, 45, 0xff);
    EXPECT_EQ(gobj_fit(1, GX_SLOT_OBJECT_FIRST, 0, nullptr, 2, 0), 0);
    EXPECT_EQ(gobj_object(1, 0)->fit_scale, 200);
    EXPECT_EQ(gobj_object(1, 0)->fit_x, 0);  // plane-bound: no offsets
    gobj_set_flags(1, GOBJ_LAYER1, 0);
    EXPECT_EQ(gobj_fit(1, GX_SLOT_OBJECT_FIRST, 0, nullptr, 2, 0), 0);
    EXPECT_EQ(gobj_object(1, 0)->fit_x, 40);
    EXPECT_EQ(gobj_object(1, 0)->fit_y, 22);
    EXPECT_EQ(gobj_fit(1, GX_SLOT_OBJECT_FIRST, 0, nullptr, 7, 0), 1);
    // A vanished texture has no size: no fit scale and no crash.
    gx_free_texture(GX_SLOT_OBJECT_FIRST + 1);
    EXPECT_EQ(gobj_fit(1, GX_SLOT_OBJECT_FIRST, 0, nullptr, 2, 0), 0);
    EXPECT_EQ(gobj_object(1, 0)->fit_scale, 0);

    float v[5];
    gobj_plane_values(v);
    EXPECT_EQ(v[0], 100.0f);
    EXPECT_EQ(v[3], 80.0f);
    tween_start(&s.planes[0][0], 100, 200, 10, 0, 0);
    *s.plane_word = int32_t(0x80000000u);
    gobj_planes_update(5.0f);
    gobj_plane_values(v);
    EXPECT_EQ(v[0], 100.0f);
    *s.plane_word = 0;
    gobj_planes_update(5.0f);
    gobj_plane_values(v);
    EXPECT_EQ(v[0], 150.0f);
}

}  // namespace

namespace {

// A new game empties the objects and puts the screen planes at rest, so objects bound to a plane show at
// their own size whatever the game before left behind.
TEST_F(GobjTest, NewGameEmptiesObjectsAndRestsThePlanes)
{
    picture(3, 20, 10, 0xff);
    for (int p = 0; p < 4; ++p) tween_start(&s.planes[p][0], 0, 0, 0, 0, 0);
    tween_start(&s.planes[0][2], 30, 30, 0, 0, 0);
    savegame_reset();
    s = gobj_state_of(savegame_get_record());
    float v[5];
    gobj_plane_values(v);
    EXPECT_EQ(v[0], 100.0f);
    EXPECT_EQ(v[1], 100.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 80.0f);
    EXPECT_EQ(v[4], 45.0f);
    EXPECT_EQ(gobj_image_of(3, 0), -1);
    EXPECT_EQ(gobj_priority(3, 0), -1);
}

TEST_F(GobjTest, HiddenTextAreaPictureStillLetsTheLastLayersDraw)
{
    static int n_calls;
    n_calls = 0;
    gobj_links()->particle_draw = [](int, int, int, int) { ++n_calls; };
    picture(1, 4, 4, 0xff0000);
    for (int n = 0; n < GOBJ_DRAWN; ++n) gobj_object(n, 0)->priority = int16_t(n == 1 ? 70 : 10);
    s.text_areas[5] = 1;                  // object 1 is the picture of text area 1 and drawn last
    syssave_get_settings2()->options307[0] = 0;
    s.emitter_type[0] = 2;
    s.emitter_priority[0] = 50;           // belongs after the last position
    gobj_draw_all(3, -1, 0, 0);
    EXPECT_EQ(screen(1, 1) & 0xffffff, 0u);
    EXPECT_EQ(n_calls, 1);

    syssave_get_settings2()->options307[0] = 1;
    gobj_draw_all(3, -1, 0, 0);
    EXPECT_EQ(screen(1, 1) & 0xffffff, 0xff0000u);
    *gobj_links() = GOBJ_LINKS{};
}

}  // namespace
