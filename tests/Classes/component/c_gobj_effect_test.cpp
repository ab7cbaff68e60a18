/*
 * Checks sprite-animation effects and particle presets by calling script instruction handlers and
 * loading functions directly, then reading back record fields, texture slots and screen pixels. A
 * load takes a set from effect.dat and its pictures from graphic.dat into textures from 400 up;
 * gobj_update_all moves the tracks on and gobj_draw_all paints them along with the objects. The
 * records sit in the save record but share one animation slot, so a later load replaces the
 * earlier set. Without a worker a load completes at once; with one attached, effect_poll_load has
 * to finish it.
 */
#include "Classes/game_layer.h"
#include "Classes/component/c_gobj_effect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_effect.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_handlers.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/sprite_anim_data.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::anim_key;
using testsupport::anim_set;
using testsupport::bmp32;

// RED_RGB is RED without its alpha byte, for comparison with screen(), which masks alpha away.
constexpr uint32_t RED = 0xFFFF0000u, BLUE = 0xFF0000FFu, RED_RGB = 0xFF0000u;

// "effect.dat": 0 a set of one red picture whose one track shows it at (20, 10) then (60, 10); 1 a set of
// two pictures and two tracks; 2 not a set. "graphic.dat": 0 blue 4 x 4, 1 red 8 x 8.
class GobjEffect : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    VmFixture m;

    void SetUp() override
    {
        ASSERT_TRUE(testsupport::gobj_world_start());
        std::u16string module;
        ASSERT_TRUE(fs_engine_path(dir.path() + "/", &module));
        app_clear_global_block();
        ASSERT_EQ(app_set_module_folder(module.c_str()), 0);
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        // The first list names graphic.dat entries, and a key's first number is an index into that
        // list, not an entry number. Here {1} picks the red picture and the keys call it 0.
        const std::string one = anim_set({1}, {{{anim_key(0, 20, 10, 255), anim_key(0, 60, 10, 255)}}});
        const std::string two = anim_set({0, 1}, {{{anim_key(0, 5, 5, 255)}}, {{anim_key(1, 30, 30, 255)}}});
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/effect.dat",
                                            testsupport::raw_archive({one, two, "ZEM"})));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/graphic.dat",
                                            testsupport::raw_archive({bmp32(4, 4, BLUE), bmp32(8, 8, RED)})));
        ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_EFFECT, 0), 0);
        // Effect sets hold only the numbers of their pictures, so the graphic archive has to be
        // open as well before a set can load.
        ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_GRAPHIC, 0), 0);
        *game_instruction_links() = GAME_INSTRUCTION_LINKS{};
        game_layer_wire(nullptr);
        effect_clear_records();
        gobj_attach_loader(nullptr, nullptr);
        m.load(0, "loop: wait 100000\njmp loop\n");
    }
    // Undoes SetUp from the top down: effects and loader go first, while the renderer and the
    // archives they use still exist, and the world stops last.
    void TearDown() override
    {
        gx_effect_clear();
        gobj_attach_loader(nullptr, nullptr);
        *game_instruction_links() = GAME_INSTRUCTION_LINKS{};
        archive_close_all();
        testsupport::gobj_world_stop();
    }
    int call(VM_HANDLER h, std::initializer_list<int32_t> args) { return m.call(h, args); }
    // Colour of a screen pixel (the blends keep the screen's own alpha).
    static uint32_t screen(int x, int y) { return g2d_get_pixels(gx_g2d(), 0)[size_t(y) * 160 + x] & 0xFFFFFFu; }
    // Blacks out the screen before drawing, so a lit pixel can only come from this draw and not
    // from an earlier one.
    static void draw()
    {
        gx_set_color(0, 0, 0, 0, 0);
        gobj_draw_all(GOBJ_LAYER1 | GOBJ_LAYER2, -1, 0, 0);
    }
    // Points into the live save record, so a test that writes through it changes what the effect
    // functions read next.
    static EFFECT_RECORD* records() { return gobj_state_of(savegame_get_record()).effects; }
};

TEST_F(GobjEffect, LoadStartDrawAndClearThroughTheInstructions)
{
    EXPECT_EQ(call(op_effect_load, {2, 0, 0, 0, 0}), 4);  // no loader worker: loaded at once
    EXPECT_EQ(records()[2].entry, 0);
    EXPECT_TRUE(gx_texture_exists(400));
    EXPECT_EQ(call(op_effect_pos, {2, -1, 0, -5, 0, 0}), 0);
    EXPECT_EQ(records()[2].priority, -5);

    draw();
    // The 8 x 8 picture centred on (20, 10) covers x 16 to 23 and y 6 to 13, so (17, 7) is inside
    // it. The second key's centre at x 60 covers 56 to 63, which is why (57, 7) is still black.
    EXPECT_EQ(screen(17, 7), RED_RGB);  // the key's picture centred on (20, 10)
    EXPECT_EQ(screen(57, 7), 0u);
    // One step of 1.0 takes the track from its first key to its second, so the picture jumps from
    // x 20 to x 60.
    gobj_update_all(1.0f, GOBJ_LAYER1 | GOBJ_LAYER2);
    draw();
    EXPECT_EQ(screen(17, 7), 0u);
    EXPECT_EQ(screen(57, 7), RED_RGB);

    EXPECT_EQ(call(op_effect_clear, {0, 0}), 0);
    EXPECT_EQ(records()[2].entry, -1);
    EXPECT_FALSE(gx_texture_exists(400));
    draw();
    EXPECT_EQ(screen(57, 7), 0u);
}

// A placed set draws each key moved by the placement; clearing the set places it back at the origin.
TEST_F(GobjEffect, PlacedSetDrawsItsKeysMoved)
{
    ASSERT_EQ(gx_effect_load(0, 0), 0);
    gx_effect_start(0, -1, 0);
    gx_effect_place(100, 20);
    gx_set_color(0, 0, 0, 0, 0);
    gx_effect_draw(0, 0, -1);
    EXPECT_EQ(screen(17, 7), 0u);
    // The moved centre is (120, 30), so the picture covers x 116 to 123 and y 26 to 33.
    EXPECT_EQ(screen(117, 27), RED_RGB);  // the key's picture centred on (20, 10) + (100, 20)
    gx_effect_clear();
    // Both start at -1 so that the zeros below must have been written by the call.
    int32_t x = -1, y = -1;
    gx_effect_placement(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(GobjEffect, BadSetsFailAndKeepTheRecords)
{
    // Gives the record a known entry first, so that a failed load that overwrote it would be
    // noticed.
    records()[1].entry = 0;
    EXPECT_EQ(effect_request_load(1, 2), 1);  // not a set
    EXPECT_EQ(effect_request_load(1, 9), 1);  // no such entry
    EXPECT_EQ(effect_request_load(4, 0), 1);  // no such record
    EXPECT_EQ(records()[1].entry, 0);
    EXPECT_EQ(spriteanim_get(gx_effect_engine(), 0)->track_count, 0);
}

TEST_F(GobjEffect, BackgroundLoadIsFinishedByThePollAndAFailedOneQuits)
{
    CWORKER_THREAD worker;
    thread_construct(&worker);
    ASSERT_EQ(thread_create(&worker, THREAD_PRIORITY_NORMAL), 0);
    CMODE_MANAGER* modes = mode_manager_init(4);
    // The background path is taken with this setting on and a worker attached; the request then
    // returns 0 as soon as it is queued, before the set has been read.
    cfg_get_system_rw()->loader_thread = 1;
    gobj_attach_loader(&worker, modes);

    ASSERT_EQ(effect_request_load(0, 1), 0);
    EXPECT_EQ(effect_load_pending(), 1);
    // Refused even though it names another record, because the pending load has not been collected
    // by the poll yet.
    EXPECT_EQ(effect_request_load(1, 0), 1);  // one load at a time
    while (effect_poll_load() == 2) clock_sleep_ms(1);
    EXPECT_EQ(effect_load_pending(), 0);
    EXPECT_EQ(records()[0].entry, 1);
    // Entry 1 has two pictures, which take textures 400 and 401.
    EXPECT_TRUE(gx_texture_exists(401));
    EXPECT_EQ(mode_manager_quit_code(modes), 0);

    // The same bad entry fails straight away when loaded without a worker. Here the request is
    // accepted, and the failure shows only at the poll, as quit code 1, with the record keeping
    // its earlier entry.
    ASSERT_EQ(effect_request_load(0, 2), 0);
    while (effect_poll_load() == 2) clock_sleep_ms(1);
    EXPECT_EQ(mode_manager_quit_code(modes), 1);
    EXPECT_EQ(records()[0].entry, 1);

    // Detach before destroying: the loader was handed pointers to the worker and the mode manager,
    // and they must not outlive either.
    gobj_attach_loader(nullptr, nullptr);
    thread_destruct(&worker);
    mode_manager_delete(modes);
}

TEST_F(GobjEffect, ReloadLoadsEveryRecordIntoTheOneSlotAndStartsItsTrack)
{
    records()[0] = EFFECT_RECORD{1, 1, 0, 10, {}};
    records()[3] = EFFECT_RECORD{0, -1, 1, 10, {}};
    EXPECT_EQ(effect_reload_records(), 0);
    const SPRITEANIM_SLOT* s = spriteanim_get(gx_effect_engine(), 0);
    // Entry 1 has two pictures and entry 0 has one, so a count of 1 shows that record 3, reloaded
    // after record 0, holds the slot.
    EXPECT_EQ(s->image_count, 1);  // the later record's set stays loaded
    EXPECT_EQ(spriteanim_track_state(gx_effect_engine(), 0, 0), 1);

    records()[1] = EFFECT_RECORD{2, 0, 0, 0, {}};
    EXPECT_EQ(effect_reload_records(), 1);

    // With no effect archive open the reload does not fail; it empties the four records instead.
    archive_close(ARCHIVE_KIND_EFFECT);
    EXPECT_EQ(effect_reload_records(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(records()[i].entry, -1);
}

TEST_F(GobjEffect, ParticlePresetsBorrowTheObjectPictureAndDrawBetweenObjects)
{
    // Texture 301 is where object 1 keeps its picture. It is filled by hand as a strip of two 4 x
    // 4 cells, one above the other.
    ASSERT_EQ(gx_create_texture(301, 4, 8, 1), 0);
    gx_set_color(301, 255, 0, 0, 255);
    ASSERT_EQ(gobj_set_object(0, 1, GOBJ_PICTURE, 0, "graphic.dat", 5, 0, 0, 0), 0);
    gobj_set_show(1, 1, 0);
    // The struct is a copy, but its arrays belong to the save record, so s shows what later calls
    // store.
    GOBJ_STATE s = gobj_state_of(savegame_get_record());

    EXPECT_EQ(call(op_particle_start, {0, 100, 7, 1, 10, 2, 1}), 0);  // empty slot: nothing
    EXPECT_EQ(s.emitter_type[0], 0);
    EXPECT_EQ(s.emitter_priority[0], 0);
    EXPECT_EQ(call(op_particle_start, {0, 5, 7, 1, 10, 2, 1}), 1);  // unknown type: nothing stored
    EXPECT_EQ(s.emitter_type[0], 0);
    EXPECT_EQ(call(op_particle_start, {4, 1, 7, 1, 10, 2, 1}), 1);

    // The numbers are slot, type, priority, object, margin and frame count, then a last flag.
    // Object 1 lends its picture to the emitter and is hidden itself, so its show word drops to 0.
    EXPECT_EQ(call(op_particle_start, {0, 2, -3, 1, 10, 2, 1}), 0);
    EXPECT_EQ(s.emitter_type[0], 2);
    EXPECT_EQ(gobj_show_word(1, 0), 0);
    EXPECT_EQ(gx_particle_image(0), 301);
    const PARTICLE_STATE* ps = gx_particle_emitter(0)->state;
    EXPECT_EQ(ps->cell_w, 4);
    // Two frames in a strip 8 high give cells of 8 / 2 = 4.
    EXPECT_EQ(ps->cell_h, 4);
    EXPECT_EQ(ps->rows, 2);
    // The target lies the margin above the bottom edge: 90 - 10 = 80.
    EXPECT_EQ(ps->target_y, 80);
    EXPECT_EQ(ps->fade_mode, 1);
    // Type 100 changes only the priority of a slot already in use; the picture and preset stay.
    EXPECT_EQ(call(op_particle_start, {0, 100, 9, 0, 0, 0, 0}), 0);
    EXPECT_EQ(s.emitter_priority[0], 9);

    EXPECT_EQ(call(op_particle_param, {0, 1, 20, 20, 0, 0}), 0);
    EXPECT_EQ(call(op_particle_param, {0, 5, 20, 20, 0, 0}), 1);
    for (int i = 0; i < 60; ++i) gobj_update_all(5.0f, GOBJ_LAYER1 | GOBJ_LAYER2);
    draw();
    // Counts lit pixels anywhere instead of testing one spot, so the check does not depend on
    // where the particles happen to be.
    int lit = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x) lit += screen(x, y) != 0;
    EXPECT_GT(lit, 0);

    // Type 0 empties the slot; a strip of no frames and no margin neither divides by zero nor draws outside.
    EXPECT_EQ(call(op_particle_start, {0, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(gx_particle_image(0), 0);
    EXPECT_EQ(call(op_particle_start, {1, 4, 0, 1, 0, 0, 0}), 0);
    for (int i = 0; i < 10; ++i) gobj_update_all(5.0f, GOBJ_LAYER1 | GOBJ_LAYER2);
    draw();
}

TEST_F(GobjEffect, ParticlePresetMarginsBeyondSixteenBitsAreTakenAtTheirEnds)
{
    ASSERT_EQ(gx_create_texture(301, 4, 8, 1), 0);
    ASSERT_EQ(gobj_set_object(0, 1, GOBJ_PICTURE, 0, "graphic.dat", 5, 0, 0, 0), 0);
    const struct {
        int type;
        int32_t margin, bounded;
    } cases[] = {{1, INT32_MAX, 32767}, {1, INT32_MIN, -32768}, {4, INT32_MAX, 32767}, {4, INT32_MIN, -32768}};
    // The margin has to be bounded before it is subtracted from the height, since 90 - INT32_MIN
    // does not fit in 32 bits. Bounded, the results are 90 - 32767 = -32677 and 90 + 32768 =
    // 32858. Type 1 puts the result in the target, type 4 in the spawn point.
    for (const auto& c : cases) {
        EXPECT_EQ(call(op_particle_start, {0, c.type, 0, 1, c.margin, 2, 1}), 0);
        const PARTICLE_STATE* ps = gx_particle_emitter(0)->state;
        EXPECT_EQ(ps->target_spread_y, c.bounded) << c.type << " " << c.margin;
        EXPECT_EQ(c.type == 4 ? ps->spawn_y : ps->target_y, 90 - c.bounded) << c.type << " " << c.margin;
        // Runs and draws the emitter at these far-off positions too, since the stored numbers
        // alone would not show trouble in the movement or the drawing.
        for (int i = 0; i < 20; ++i) gobj_update_all(5.0f, GOBJ_LAYER1 | GOBJ_LAYER2);
        draw();
    }
}

}  // namespace
