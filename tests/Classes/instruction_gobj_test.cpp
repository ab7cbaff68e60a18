/*
 * Calls the object, plane and screen instruction handlers with operands and checks both the return
 * code and the state left behind. That state lives in process-wide places (the game record, the
 * object table, the fade and tint values), so the fixture builds a fresh world for each test and
 * takes it down afterwards. Timed changes are driven by hand: a handler starts a transition, then
 * an update call or a step of the fake clock moves it on. The last test adds message variables, a
 * bitmap font and a script string to check text objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Classes/component/c_fx.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/script/instruction_handlers.h"
#include "Classes/script/message_window.h"
#include "platform/clock.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/bitmap_font_fixture.h"

namespace {

// Answer of the skip_mode_on hook. It sits at file level because the hook's lambda captures
// nothing; SetUp sets it back to 0, so a test may leave it at 1.
int g_skip = 0;

// Object instructions on a fresh game record over a software renderer of 160 x 90; object 1 is a
// 40 x 20 picture.
struct GobjOps : testing::Test {
    VmFixture m;

    void SetUp() override
    {
        ASSERT_TRUE(testsupport::gobj_world_start());
        // Time stands at 5000 until a test moves it, so strip frames depend on the clock values
        // set here and not on how fast the test runs.
        clock_fake_install(5000, 0);
        g_skip = 0;
        *game_instruction_links() = GAME_INSTRUCTION_LINKS{};
        game_instruction_links()->skip_mode_on = [] { return g_skip; };
        m.load(0, "loop: wait 100000\njmp loop\n");
        // Object n draws from texture 300 + n: 301 belongs to object 1, and 302 to object 2 in the
        // later tests. The anchor and strip sums rest on this 40 x 20 size.
        ASSERT_EQ(gx_create_texture(301, 40, 20, 1), 0);
        ASSERT_EQ(gobj_set_object(0, 1, GOBJ_PICTURE, 0, "graphic.dat", 5, 0, 0, 0), 0);
    }
    void TearDown() override
    {
        // The clock and the instruction links are global, so whatever SetUp installed has to be
        // undone before another fixture runs.
        clock_fake_remove();
        *game_instruction_links() = GAME_INSTRUCTION_LINKS{};
        testsupport::gobj_world_stop();
    }
    // Return codes seen in these tests: 0 is done, 1 is a refused operand, 2 means wait and run
    // the instruction again. Values the handler leaves as results go to out.
    int call(VM_HANDLER h, std::initializer_list<int32_t> args, std::vector<int32_t>* out = nullptr)
    {
        return m.call(h, args, out);
    }
    static int prop(int n, int p) { return tween_value_int(gobj_animator(n, p, 0)); }
};

}  // namespace

TEST_F(GobjOps, MoveWithAnchorsSkipAndScrollPlanes)
{
    // 0x8000 means "leave this axis alone"; taken as a coordinate it would put x at 32768 instead
    // of 0.
    EXPECT_EQ(call(op_g2d_move, {1, 0x8000, 0x8000, 0, 0, 0}), 0);
    EXPECT_EQ(prop(1, GOBJ_X), 0);
    // The last operand picks the anchor. With 4 the picture's centre goes to the point: x = 100 -
    // 40 / 2 = 80, y = 50 - 20 / 2 = 40.
    EXPECT_EQ(call(op_g2d_move, {1, 100, 50, 0, 0, 4}), 0);  // centred on (100, 50)
    EXPECT_EQ(prop(1, GOBJ_X), 80);
    EXPECT_EQ(prop(1, GOBJ_Y), 40);
    EXPECT_EQ(call(op_g2d_move, {1, 5, 0x8000, 0, 0, 1}), 0);  // relative, y untouched
    EXPECT_EQ(prop(1, GOBJ_X), 85);
    EXPECT_EQ(prop(1, GOBJ_Y), 40);

    // While skipping a timed move lands at once; the clip still animates.
    g_skip = 1;
    EXPECT_EQ(call(op_g2d_move, {1, 0, 0, 30, 0, 0}), 0);
    EXPECT_EQ(prop(1, GOBJ_X), 0);
    EXPECT_EQ(call(op_g2d_clip, {1, 0, 0, 20, 20, 30, 0}), 0);
    // No update has run since the call, so the timed clip still has its starting width, the full
    // 160 of the screen, and not the target 20.
    EXPECT_EQ(prop(1, GOBJ_CLIP_W), 160);

    // Negative object numbers address scroll planes; -101 reaches scroll[1].
    EXPECT_EQ(call(op_g2d_move, {-101, 7, 9, 0, 0, 0}), 0);
    GOBJ_STATE s = gobj_state_of(savegame_get_record());
    EXPECT_EQ(tween_value_int(&s.scroll[1][0]), 7);
    EXPECT_EQ(tween_value_int(&s.scroll[1][1]), 9);

    // An object that shows nothing is left alone.
    EXPECT_EQ(call(op_g2d_move, {9, 7, 9, 0, 0, 0}), 0);
    EXPECT_EQ(prop(9, GOBJ_X), 0);
}

TEST_F(GobjOps, AlphaSwitchesToBlendAndFadesFromTheCurrentValue)
{
    gobj_object(1, 0)->effect = 19;
    EXPECT_EQ(call(op_g2d_alpha, {1, 255, 128, 0, 0}), 0);
    EXPECT_EQ(gobj_object(1, 0)->effect, 0x20000028);
    // P7 holds the alpha minus 255, so 128 is stored as 128 - 255 = -127 and 0 as -255.
    EXPECT_EQ(prop(1, GOBJ_P7), -127);
    // A start value of -1 means "from where it is now": P7 stays at -127 until the update below
    // covers all 10 units of the fade.
    EXPECT_EQ(call(op_g2d_alpha, {1, -1, 0, 10, 0}), 0);
    EXPECT_EQ(prop(1, GOBJ_P7), -127);
    gobj_update_all(10.0f, 3);
    EXPECT_EQ(prop(1, GOBJ_P7), -255);

    // Kind 23 keeps its kind and drives P11 with the values as given.
    gobj_object(1, 0)->effect = 23;
    EXPECT_EQ(call(op_g2d_alpha, {1, 100, 100, 0, 0}), 0);
    EXPECT_EQ(gobj_object(1, 0)->effect, 23 | GOBJ_EFFECT_CLIP);
    EXPECT_EQ(prop(1, GOBJ_P11), 100);
}

TEST_F(GobjOps, InvalidSelectorsAreErrors)
{
    EXPECT_EQ(call(op_g2d_zoom, {1, 2, 0, 50, 0, 0}), 1);
    EXPECT_EQ(call(op_g2d_rotate, {1, 1, 0, 90, 0, 0}), 1);
    EXPECT_EQ(call(op_g2d_tone, {1, 4, 0, 90, 0, 0}), 1);
    EXPECT_EQ(call(op_g2d_anim_ctrl, {1, 0, 3}), 1);
    EXPECT_EQ(call(op_g2d_anim_ctrl, {1, 18, 0}), 1);
    // Selector -1 is valid, unlike 2 above, and sets both zoom axes.
    EXPECT_EQ(call(op_g2d_zoom, {1, -1, -1, 50, 0, 0}), 0);
    EXPECT_EQ(prop(1, GOBJ_ZOOM_X), 50);
    EXPECT_EQ(prop(1, GOBJ_ZOOM_Y), 50);
    std::vector<int32_t> out;
    EXPECT_EQ(call(op_g2d_get, {1, 4, 40}, &out), 0);  // property index beyond the table: 0
    EXPECT_EQ(out, std::vector<int32_t>{0});
    EXPECT_EQ(call(op_g2d_get, {1, 0, 0}, &out), 0);
    EXPECT_EQ(out, (std::vector<int32_t>{40, 20}));
}

TEST_F(GobjOps, StripsAndWaiting)
{
    EXPECT_EQ(call(op_g2d_wait, {1}), 2);  // idle strip: waits
    EXPECT_EQ(call(op_g2d_anim, {1, -1, 0, -1, 0, 100, 0}), 0);  // no frames: no strip
    EXPECT_EQ(gobj_object(1, 0)->anim_state, 0);
    // A negative count cuts the picture into that many columns, so each frame is 40 / 4 = 10 wide.
    EXPECT_EQ(call(op_g2d_anim, {1, -1, -4, -1, 0, 100, 0}), 0);  // 4 frames side by side
    gobj_update_all(1.0f, 3);
    EXPECT_EQ(gobj_object(1, 0)->src_w, 10);
    EXPECT_EQ(call(op_g2d_wait, {1}), 2);
    // Four frames of 100 ms end at 5400. At 5450 the strip rests on its last frame, src_x = 3 * 10
    // = 30, and the wait lets the script go on.
    clock_fake_set(5000 + 450);
    gobj_update_all(1.0f, 3);
    EXPECT_EQ(gobj_object(1, 0)->src_x, 30);
    EXPECT_EQ(call(op_g2d_wait, {1}), 0);
}

TEST_F(GobjOps, ComposeStopsAtTheLastPartEntry)
{
    ASSERT_EQ(gx_create_texture(302, 4, 4, 1), 0);
    ASSERT_EQ(gobj_set_object(0, 2, GOBJ_PICTURE, 0, "graphic.dat", 6, 0, 0, 0), 0);
    // Entries past the end of the part table are ignored without an error: all 20 calls return 0
    // while part_count stops at GOBJ_PARTS.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(call(op_g2d_compose, {2, 1, i, 0, 0, 0, 0, 0, 0}), 0);
    GRAPHIC_OBJECT* o = gobj_object(1, 0);
    EXPECT_EQ(o->part_count, GOBJ_PARTS);
    EXPECT_EQ(o->draw_target, 0);
    EXPECT_EQ(o->frame_count, 0);
    EXPECT_EQ(o->has_parts, 1);
    EXPECT_EQ(gobj_object(2, 0)->is_part, 1);
    EXPECT_EQ(o->option, 1);
}

TEST_F(GobjOps, FillColourAndPlanes)
{
    // The view refers to the record itself, so values written by later calls show up in s without
    // fetching it again.
    GOBJ_STATE s = gobj_state_of(savegame_get_record());
    s.fill[0] = -1;
    EXPECT_EQ(call(op_screen_fill_color, {1, 2, 3, 4}), 0);
    EXPECT_EQ(s.fill[2], 3);
    EXPECT_EQ(s.fill_previous[0], -1);
    // A first component of -2 brings back the previous colour, here the -1 saved when the call
    // above replaced it.
    EXPECT_EQ(call(op_screen_fill_color, {-2, 0, 0, 0}), 0);
    EXPECT_EQ(s.fill[0], -1);

    EXPECT_EQ(call(op_plane_center, {2, 10, 20, 4, 0, 0}), 0);
    // Frozen planes do not use up their time. The first update leaves plane 2 at the screen centre
    // (80, 45); after the release the same 4 units carry it to (10, 20).
    EXPECT_EQ(call(op_plane_freeze, {1}), 0);
    gobj_planes_update(4.0f);
    std::vector<int32_t> out;
    EXPECT_EQ(call(op_plane_get, {2}, &out), 0);
    EXPECT_EQ(out, (std::vector<int32_t>{80, 45}));
    EXPECT_EQ(call(op_plane_freeze, {0}), 0);
    gobj_planes_update(4.0f);
    EXPECT_EQ(call(op_plane_get, {2}, &out), 0);
    EXPECT_EQ(out, (std::vector<int32_t>{10, 20}));
}

TEST_F(GobjOps, ScreenFilterFadeAndToneInstructions)
{
    // Fade and tint values are global and outlive a test, so they are reset before anything is
    // read.
    fx_fade_init();
    fx_fade_reset();
    fx_tint_reset();
    EXPECT_EQ(call(op_screen_overlay, {1, 96}), 0);
    EXPECT_EQ(fx_filter_kind(), 1);
    EXPECT_EQ(fx_filter_strength(), 96);

    EXPECT_EQ(call(op_screen_fade_color, {0x1FF, 128, 0}), 0);  // components cut to bytes
    // 0x1FF is cut to 0xFF and 128 is 0x80, which with a full top byte gives 0xFFFF8000.
    EXPECT_EQ(fx_fade_colour(), 0xFFFF8000u);
    EXPECT_EQ(call(op_screen_fade, {0, 100, 20, 0}), 0);
    EXPECT_EQ(fx_fade_value(), 0);
    g_skip = 1;  // skipping finishes transitions at once
    EXPECT_EQ(call(op_screen_fade, {0, 100, 20, 0}), 0);
    EXPECT_EQ(fx_fade_value(), 100);

    // Channel -1 sets every tone channel; 3 and 0 are both read back. The refused call for channel
    // 4 must leave channel 0 at 30.
    EXPECT_EQ(call(op_screen_tone, {-1, 30, 30, 20, 0}), 0);
    EXPECT_EQ(fx_tint_value(3), 30);
    EXPECT_EQ(call(op_screen_tone, {4, 30, 60, 0, 0}), 1);  // no such channel: an error
    EXPECT_EQ(fx_tint_value(0), 30);
    EXPECT_EQ(call(op_screen_tone, {1}), 1);  // missing operands

    // The table sends the opcodes to these handlers.
    register_game_instructions(m.vm.get());
    // The calls above name the handler functions directly, so the opcode numbers need this
    // separate check.
    EXPECT_EQ(m.vm->handlers[137], op_screen_overlay);
    EXPECT_EQ(m.vm->handlers[138], op_screen_fade);
    EXPECT_EQ(m.vm->handlers[139], op_screen_fade_color);
    EXPECT_EQ(m.vm->handlers[143], op_screen_tone);
}

// Text objects show their message variables: the script's string and a configuration text alike; a
// variable's number stays a number.
TEST_F(GobjOps, TextObjectsExpandMessageVariables)
{
    ASSERT_EQ(msgwin_startup(m.vm.get()), 0);
    ASSERT_EQ(gxfont_cache_create(), 0);
    gx_use_for_text();
    // ASCII bitmap font of 6 x 6 cells, advance 5, in the text style 3 uses.
    const std::vector<uint8_t> font = testsupport::stored_bitmap_font(
        6, 6, 1, 95, [](int, int x, int y) { return uint8_t(x < 4 && y < 4 ? 255 : 0); }, [](int) { return 5; });
    ASSERT_EQ(font_load_memory(gxfont_cache_get(0), 11, font.data(), uint32_t(font.size())), 0);
    TEXT_STYLE* s = style_get(3);
    s->face = 6;
    s->size = 5;
    std::memset(s->colors[0], 0xFF, 4);
    std::strcpy(msgwin_vars()->strings[0], "Mika");
    std::strcpy(cfg_data()->text.text[664][3], "Hi @Vs00@@");  // configuration text 7
    // Thread 0 already holds the script from SetUp, which has no strings, and is unloaded before
    // the new one takes its slot.
    vm_unload_thread(m.vm.get(), &m.vm->threads[0]);  // the fixture's thread, replaced by one with a string
    m.load(0, ".string \"@Vs00!\"\nloop: wait 100000\njmp loop\n");
    struct Row {
        int source, variable;
        const char* text;
    };
    // Source 0 reads the script string, 2 a configuration text and 1 a game variable. In the
    // second row @Vs00 becomes "Mika" and the doubled @@ becomes one @.
    const Row rows[] = {{0, -1, "Mika!"}, {2, 7, "Hi Mika@"}, {1, 3, "12"}};
    savegame_var_set(3, 12);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_EQ(call(op_g2d_text, {2, 0, 3, r.source, r.variable}), 0);
        EXPECT_STREQ(gobj_text(2, 0), r.text);
        int32_t w = 0, h = 0;
        ASSERT_EQ(gx_texture_size(302, &w, &h), 0);
        // The texture is made to fit the text at 5 pixels per character: "Mika!" gives 25, "Hi
        // Mika@" 40 and "12" 10.
        EXPECT_EQ(w, 5 * int32_t(std::strlen(r.text)));
    }
    gxfont_cache_destroy();
    msgwin_shutdown();
}
