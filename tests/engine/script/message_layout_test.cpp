#include <gtest/gtest.h>

#include "engine/graphics/font_render.h"
#include "tests/engine/script/message_test_support.h"
#include "tests/support/bitmap_font_fixture.h"

namespace {

TEST(MessageLayout, EdgesAndBoxes)
{
    MsgFixture f;
    f.state->origin_x = 100;
    f.state->origin_y = 50;
    ASSERT_EQ(f.set("ab@P", 2, 6), 0);
    const MESSAGE_SEGMENT& s = f.seg(0);
    EXPECT_EQ(s.char_count, 2);
    EXPECT_EQ(s.xpos[0], 12);
    EXPECT_EQ(s.xpos[1], 30);  // 26 + 4 at the end of a line
    EXPECT_EQ(s.box.x, 100);
    EXPECT_EQ(s.box.y, 50);
    EXPECT_EQ(s.box.w, 30);
    EXPECT_EQ(s.box.h, 20);  // tallest 16 + 4
    int32_t b2[4];
    msg_get_segment_box2(&f.m, 0, b2);
    EXPECT_EQ(b2[2], 34);
    EXPECT_EQ(b2[3], 24);

    MSG_RECT r;
    int32_t alpha;
    msg_get_char_rect(&f.m, 0, 1, &r, &alpha, 0);
    EXPECT_EQ(r.x, 112);
    EXPECT_EQ(r.w, 18);
    EXPECT_EQ(r.h, 20);
    EXPECT_EQ(alpha, 0);  // fade option off: shown at once
}

TEST(MessageLayout, SegmentsFlowAlongLinesAndDown)
{
    MsgFixture f;
    ASSERT_EQ(f.set("aa@Wbb@Lcc@P", 0, 6), 0);
    EXPECT_EQ(f.seg(0).box.x, 0);
    EXPECT_EQ(f.seg(0).box.w, 20);  // same line continues: no end padding
    EXPECT_EQ(f.seg(1).box.x, 20);
    EXPECT_EQ(f.seg(1).box.w, 28);
    EXPECT_EQ(f.seg(2).box.x, 0);
    EXPECT_EQ(f.seg(2).box.y, 26);  // line spacing 6 + 16 + 4
}

TEST(MessageLayout, HangingIndentAndAnchors)
{
    MsgFixture f;
    MESSAGE_INDENT_CHAR table[2] = {{{0x81, 0x75, 0, 0}, 2, 20}, {{'(', 0, 0, 0}, 1, 8}};
    msg_set_char_table(&f.m, table, 2);
    f.state->origin_x = 10;
    ASSERT_EQ(f.set("\x81\x75x@Ly@Lz@P"), 0);
    EXPECT_EQ(f.seg(0).box.x, 10);
    EXPECT_EQ(f.seg(1).box.x, 30);
    EXPECT_EQ(f.seg(2).box.x, 30);
    int32_t v = 0;
    EXPECT_EQ(msg_char_table_lookup(&f.m, "(", &v), 1);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(msg_char_table_lookup(&f.m, "x", &v), 0);

    MsgFixture a;
    a.state->anchors[3].text_x = 300;
    a.state->anchors[3].text_y = 200;
    ASSERT_EQ(a.set("one@Ltwo@B03@Lthree@P"), 0);
    EXPECT_EQ(a.seg(1).box.x, 300);
    EXPECT_EQ(a.seg(1).box.y, 200);
    EXPECT_EQ(a.seg(2).box.x, 0);
    EXPECT_EQ(a.seg(2).box.y, 20);  // the anchored line does not move the ordinary cursor
    a.state->origin_x = 5;
    msg_relayout(&a.m, 0);
    EXPECT_EQ(a.seg(0).box.x, 5);
    EXPECT_EQ(a.seg(1).box.x, 300);
}

TEST(MessageLayout, FadeOptionHidesNewSegments)
{
    MsgFixture f;
    f.state->option_text = 1;
    ASSERT_EQ(f.set("ab@Wcd@S@P"), 0);
    EXPECT_EQ(f.seg(0).fade[0], MSG_FADE_HIDDEN);
    EXPECT_EQ(f.seg(1).fade[0], 0);  // choices use their own option word
    int32_t alpha;
    msg_get_char_rect(&f.m, 0, 0, nullptr, &alpha, 0);
    EXPECT_EQ(alpha, -255);
}

TEST(MessageLayout, BitmaplessMeasuringFallsBackToZero)
{
    MsgFixture f;
    // A style slot without a font renderer measures nothing rather than failing.
    ASSERT_EQ(msg_set_text(&f.m, "ab@P", &f.vars, nullptr, nullptr, 3, 0, 0), 0);
    EXPECT_EQ(f.seg(0).box.w, 4);
}

}  // namespace

namespace {

TEST(MessageLayout, MeasuresWithABitmapFont)
{
    // Range 0 and the symbol/kana range; advances 6 for single bytes, 11 for double bytes; cells 11 x 13.
    auto bytes = testsupport::stored_bitmap_font(
        11, 13, 0x1 | 0x4, 95 + 895, [](int, int, int) { return 0; }, [](int g) { return g < 95 ? 6 : 11; });
    CFONT_RENDER font;
    ASSERT_EQ(font_init(&font, 32), 0);
    ASSERT_EQ(font_load_memory(&font, 9, bytes.data(), (uint32_t)bytes.size()), 0);
    MsgFixture f;
    ASSERT_EQ(msg_set_text(&f.m, "ab\x82\xA0@Lc\xB1@P", &f.vars, nullptr, &font, 9, 1, 2), 0);
    const MESSAGE_SEGMENT& s = f.seg(0);
    ASSERT_EQ(s.char_count, 3);
    EXPECT_EQ(s.widths[1], 6);
    EXPECT_EQ(s.widths[2], 11);
    EXPECT_EQ(s.heights[2], 13);
    EXPECT_EQ(s.xpos[2], 7 + 7 + 12 + 4);
    EXPECT_EQ(s.box.h, 17);
    EXPECT_EQ(f.seg(1).box.y, 17 + 2);
    EXPECT_EQ(f.seg(1).widths[1], 0);  // no glyph for a half-width kana: measured as nothing
    font_free_all(&font);
}

}  // namespace
