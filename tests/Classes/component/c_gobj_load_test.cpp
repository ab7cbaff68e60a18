// ThreadSanitizer: pictures load on the loader thread.
#include "Classes/component/c_gobj_load.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/image.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::bmp32;


constexpr uint32_t RED = 0xFFFF0000u, BLUE = 0xFF0000FFu, GREEN = 0xFF00FF00u;

// "graphic.dat" in the data folder: 0 red 8 x 8, 1 a blue 20 x 10 base, 2 green 4 x 4 laid over the base.
class GobjLoadTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::gobj_world_start());
        RANGE_A_CONFIG& r = cfg_data()->range_a;
        r.count = 1;
        r.records[0].low = 2;
        r.records[0].high = 2;
        const int16_t base[3] = {1, 4, 2};
        std::memcpy(r.records[0].data, base, 6);

        std::u16string module;
        ASSERT_TRUE(fs_engine_path(dir.path() + "/", &module));
        app_clear_global_block();
        ASSERT_EQ(app_set_module_folder(module.c_str()), 0);
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/graphic.dat",
                                            testsupport::raw_archive({bmp32(8, 8, RED), bmp32(20, 10, BLUE), bmp32(4, 4, GREEN)})));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/pic.bmp", bmp32(3, 5, GREEN)));

        gobj_attach_loader(nullptr, nullptr);
    }
    void TearDown() override
    {
        gobj_attach_loader(nullptr, nullptr);
        testsupport::gobj_world_stop();
    }
    static uint32_t pixel(int slot, int x, int y)
    {
        int32_t w = 0, h = 0;
        if (gx_texture_size(slot, &w, &h) != 0 || x >= w || y >= h) return 0;
        return g2d_get_pixels(gx_g2d(), slot)[size_t(y) * w + x];
    }
};

TEST_F(GobjLoadTest, LoadsOnTheMainThread)
{
    EXPECT_EQ(gobj_load_picture(3, "", 0, 0, 0, 0), 0);  // empty name: graphic.dat
    GRAPHIC_OBJECT* o = gobj_object(3, 0);
    EXPECT_STREQ(o->file, "graphic.dat");
    EXPECT_EQ(o->image, 0);
    EXPECT_EQ(o->src_w, 8);
    EXPECT_EQ(pixel(303, 7, 7), RED);

    // A picture in a base range is laid over its base at the range's offset.
    EXPECT_EQ(gobj_load_picture(4, "graphic.dat", 2, 0, 0, 0), 0);
    EXPECT_EQ(gobj_object(4, 0)->src_w, 20);
    EXPECT_EQ(pixel(304, 0, 0), BLUE);
    EXPECT_EQ(pixel(304, 4, 2), GREEN);
    EXPECT_EQ(pixel(304, 8, 6), BLUE);

    // An offset that reaches past the base is clipped to it.
    const int16_t off[3] = {1, 18, -2};
    std::memcpy(cfg_data()->range_a.records[0].data, off, 6);
    EXPECT_EQ(gobj_load_picture(6, "graphic.dat", 2, 0, 0, 0), 0);
    EXPECT_EQ(pixel(306, 19, 1), GREEN);
    EXPECT_EQ(pixel(306, 17, 1), BLUE);
    EXPECT_EQ(pixel(306, 19, 2), BLUE);

    // Image -1 decodes the named file itself.
    EXPECT_EQ(gobj_load_picture(5, "pic.bmp", -1, 0, 0, 0), 0);
    EXPECT_EQ(gobj_object(5, 0)->src_h, 5);
}

TEST_F(GobjLoadTest, BadNamesAndMissingDataFailAndKeepTheObject)
{
    ASSERT_EQ(gobj_load_picture(3, "graphic.dat", 0, 0, 0, 0), 0);
    const char* bad[] = {"..\\secret.dat", "sub\\..\\..\\graphic.dat", "\\base\\graphic.dat", "/graphic.dat",
                         "c:graphic.dat", "..",
                         "a-name-that-is-far-too-long-for-the-object-record-field-of-64.dat", "missing.dat"};
    for (const char* name : bad) {
        EXPECT_EQ(gobj_load_picture(3, name, 1, 0, 0, 0), 1) << name;
        EXPECT_EQ(gobj_object(3, 0)->image, 0) << name;
        EXPECT_EQ(pixel(303, 0, 0), RED) << name;
    }
    EXPECT_EQ(gobj_load_picture(3, "graphic.dat", 99, 0, 0, 0), 1);  // no such entry
    EXPECT_EQ(gobj_load_picture(70, "graphic.dat", 0, 0, 0, 0), 1);
}

// Names with subfolders under the data folder load, as archives and as loose pictures.
TEST_F(GobjLoadTest, NamesWithSubfoldersLoad)
{
    ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base/chara/faces'").c_str()), 0);
    ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/chara/faces/smile.bmp", bmp32(6, 7, BLUE)));
    ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/chara/more.dat", testsupport::raw_archive({bmp32(2, 9, RED)})));
    EXPECT_EQ(gobj_load_picture(4, "chara\\faces\\smile.bmp", -1, 0, 0, 0), 0);
    EXPECT_EQ(gobj_object(4, 0)->src_h, 7);
    EXPECT_EQ(gobj_load_picture(5, "chara/more.dat", 0, 0, 0, 0), 0);
    EXPECT_EQ(gobj_object(5, 0)->src_h, 9);
}

TEST_F(GobjLoadTest, ReloadRebuildsTexturesAndKeepsTheRecord)
{
    ASSERT_EQ(gobj_load_picture(3, "graphic.dat", 2, 0, 0, 0), 0);
    tween_start(gobj_animator(3, GOBJ_X, 0), 40, 40, 0, 0, 0);
    gobj_object(3, 0)->priority = 9;
    // A saved game brings records whose textures do not exist yet, one with a name from a crafted save.
    gx_free_texture(303);
    ASSERT_EQ(gobj_set_object(0, 6, GOBJ_PICTURE, 0, "..\\x.dat", 0, 0, 0, 1), 0);
    gobj_reload_all();
    ASSERT_TRUE(gx_texture_exists(303));
    EXPECT_EQ(pixel(303, 4, 2), GREEN);
    EXPECT_EQ(tween_value_int(gobj_animator(3, GOBJ_X, 0)), 40);
    EXPECT_EQ(gobj_object(3, 0)->priority, 9);
    EXPECT_FALSE(gx_texture_exists(306));
}

TEST_F(GobjLoadTest, ReloadBakesPartsAgain)
{
    // Object 1 (blue base) has object 2 (red) baked in at (2, 2); object 2 is gone when the save loads,
    // so the part comes from scratch object 64, which is freed again.
    ASSERT_EQ(gobj_load_picture(1, "graphic.dat", 1, 0, 0, 0), 0);
    GRAPHIC_OBJECT* o = gobj_object(1, 0);
    o->parts[0] = GOBJ_PART{0, 0, 0, 0, 2, 2, GOBJ_EFFECT_CLIP, 0, 0, 0, 0};
    o->part_count = 1;
    o->has_parts = 1;
    gx_free_texture(301);
    gobj_reload_all();
    EXPECT_EQ(pixel(301, 0, 0), BLUE);
    EXPECT_EQ(pixel(301, 3, 3), RED);
    EXPECT_EQ(pixel(301, 10, 3), BLUE);
    EXPECT_FALSE(gx_texture_exists(364));

    // A part list count beyond the table from a crafted save is bounded.
    o->part_count = 500;
    gx_free_texture(301);
    gobj_reload_all();
    EXPECT_TRUE(gx_texture_exists(301));
}

TEST_F(GobjLoadTest, BackgroundLoadWaitsInTheBankUntilCommitted)
{
    CWORKER_THREAD worker;
    thread_construct(&worker);
    ASSERT_EQ(thread_create(&worker, THREAD_PRIORITY_NORMAL), 0);
    cfg_get_system_rw()->loader_thread = 1;
    gobj_attach_loader(&worker, nullptr);

    EXPECT_EQ(gobj_load_picture(2, "graphic.dat", 0, 0, 0, 0x40000000), 2);  // the script runs on
    EXPECT_EQ(gobj_load_picture(3, "graphic.dat", 1, 0, 0, 0), 3);           // one load at a time
    while (gobj_poll_load() != 0) clock_sleep_ms(1);
    EXPECT_TRUE(gobj_in_load_bank(2));
    EXPECT_EQ(gobj_object(2, 1)->type, GOBJ_PICTURE);
    EXPECT_EQ(gobj_object(2, 0)->type, GOBJ_EMPTY);

    // A second load into the same object commits the waiting picture first.
    EXPECT_EQ(gobj_load_picture(2, "graphic.dat", 1, 0, 0, 0), 4);
    EXPECT_FALSE(gx_texture_exists(302));  // committed, then freed before the new load
    while (gobj_poll_load() != 0) clock_sleep_ms(1);
    gobj_commit(2);
    EXPECT_FALSE(gx_texture_exists(902));
    EXPECT_EQ(gobj_object(2, 0)->image, 1);
    EXPECT_EQ(gobj_object(2, 1)->type, GOBJ_EMPTY);
    EXPECT_EQ(pixel(302, 0, 0), BLUE);

    // Cancelled while pending: the picture is dropped.
    EXPECT_EQ(gobj_load_picture(5, "graphic.dat", 0, 0, 0, 0), 4);
    gobj_cancel(5);
    while (gobj_poll_load() != 0) clock_sleep_ms(1);
    EXPECT_FALSE(gx_texture_exists(905));
    EXPECT_EQ(gobj_object(5, 1)->type, GOBJ_EMPTY);
    thread_destruct(&worker);
}

}  // namespace
