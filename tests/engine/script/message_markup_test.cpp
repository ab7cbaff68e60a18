#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/script/message_test_support.h"

namespace {

struct SegCase {
    const char* text;
    int result;
    std::vector<std::string> segs;  // expected segment texts
    std::vector<int> lines;
};

TEST(MessageMarkup, SegmentsFromMarkup)
{
    const SegCase cases[] = {
        {"abcde@P", 0, {"abcde"}, {0}},
        {"ab@Lcd@Wef@P", 0, {"ab", "cd", "ef"}, {0, 1, 1}},
        {"a@@P", 0, {}, {}},                        // escaped: no terminator, no segment
        {"A@@PB@P", 0, {"A@PB"}, {0}},
        {"x@#y@P", 0, {"x#y"}, {0}},
        {"\x81\x40z@P", 0, {"\x81\x40z"}, {0}},     // a trail byte 0x40 is not an "@"
        {"@Qtext@P", 0, {"@Qtext"}, {0}},           // unknown tag letters are text
        {"ab@K@P", 0, {"ab"}, {0}},
        {"trailing@Pdropped", 0, {"trailing"}, {0}},
        {"@P", 1, {}, {}},
        {"a@P@P", 1, {"a"}, {0}},
        {"a@Cx1@P", 1, {}, {}},
        {"a@Ctx@P", 1, {}, {}},
        {"a@Ex@P", 1, {}, {}},
        {"a@B16@P", 0, {"a"}, {0}},                 // anchors and ruby texts are 16 entries: more is none
        {"a@R99@P", 0, {"a"}, {0}},
        {"a@Bxy@P", 1, {}, {}},                     // a number tag without its digits is malformed
        {"a@Axy@P", 1, {}, {}},
        {"a@A0", 1, {}, {}},                        // a tag cut off at the end of the text
    };
    for (const SegCase& c : cases) {
        MsgFixture f;
        EXPECT_EQ(f.set(c.text), c.result) << c.text;
        ASSERT_EQ(f.state->segment_count, (int)c.segs.size()) << c.text;
        for (size_t i = 0; i < c.segs.size(); ++i) {
            EXPECT_EQ(std::string(f.seg(i).text), c.segs[i]) << c.text;
            EXPECT_EQ(f.seg(i).length, (int)c.segs[i].size());
            EXPECT_EQ(f.seg(i).line, c.lines[i]) << c.text;
        }
    }
}

TEST(MessageMarkup, TagValuesAndFlags)
{
    MsgFixture f;
    ASSERT_EQ(f.set("a@A05@A33@Ct3@Cs4@B02@R07@I@F@N@M@P"), 0);
    const MESSAGE_SEGMENT& s = f.seg(0);
    EXPECT_EQ(s.event_mask, (1u << 5) | (1u << 1));  // 33 & 31 == 1
    EXPECT_EQ(s.text_color, 3);
    EXPECT_EQ(s.shadow_color, 4);
    EXPECT_EQ(s.anchor, 2);
    EXPECT_EQ(s.ruby, 7);
    EXPECT_EQ(s.stop_mark, 1);
    EXPECT_EQ(s.hold_mark, 1);
    EXPECT_EQ(s.no_wait, 1);
    EXPECT_EQ(s.speed_factor, -1);
    EXPECT_EQ(s.page_end, 1);
    const uint32_t want = MSGF_STOP_MARK | MSGF_HOLD_MARK | MSGF_NO_PICK_SOUND | MSGF_PAGE_SET;
    EXPECT_EQ(f.state->flags & want, want);

    MsgFixture e;
    ASSERT_EQ(e.set("x@El@P"), 0);
    EXPECT_TRUE(e.state->flags & MSGF_ERASE);
    // Tag values go back to their defaults for the next segment.
    MsgFixture d;
    ASSERT_EQ(d.set("a@Ct5@B01@Wb@P"), 0);
    EXPECT_EQ(d.seg(1).text_color, 0);
    EXPECT_EQ(d.seg(1).shadow_color, 1);
    EXPECT_EQ(d.seg(1).anchor, -1);
}

TEST(MessageMarkup, ChoicesAndJoinedPieces)
{
    MsgFixture f;
    ASSERT_EQ(f.set("yes@S@Wno@T@P"), 0);
    EXPECT_EQ(f.state->choice_count, 2);
    EXPECT_EQ(msg_mode_segment_index(&f.m, 0), 0);
    EXPECT_EQ(msg_mode_segment_index(&f.m, 1), 1);
    EXPECT_TRUE(f.state->flags & MSGF_CHOICES);
    EXPECT_TRUE(f.state->flags & MSGF_MODE2_CHOICE);

    MsgFixture j;
    ASSERT_EQ(j.set("go@-@Lnorth@S@Ct2@P"), 0);
    EXPECT_EQ(j.seg(0).display_mode, 11);
    EXPECT_EQ(j.seg(0).text_color, 2);
    EXPECT_EQ(j.seg(1).line, 1);
    EXPECT_EQ(msg_mode_segment_index(&j.m, 0), 0);
    EXPECT_EQ(msg_mode_segment_index(&j.m, 1), 0);
    EXPECT_EQ(msg_mode_segment_index(&j.m, 2), -1);
    EXPECT_TRUE(j.state->flags & MSGF_JOINED_CHOICE);
    int32_t choice = 0, joined = 0;
    EXPECT_EQ(msg_get_segment_mode(&j.m, 0, &choice, &joined), 11);
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(joined, 1);
}

TEST(MessageMarkup, ContinuationAppendsOnTheNextLine)
{
    MsgFixture f;
    ASSERT_EQ(f.set("first@K@P"), 0);
    f.state->current = 0;
    ASSERT_EQ(f.set("second@P"), 0);
    ASSERT_EQ(f.state->segment_count, 2);
    EXPECT_EQ(f.seg(0).page_end, 0);
    EXPECT_EQ(std::string(f.seg(1).text), "second");
    EXPECT_EQ(f.seg(1).line, 1);
    EXPECT_EQ(f.state->current, 1);

    // A message never grows past its 32 segments: the text that would overflow fails.
    MsgFixture g;
    std::string chain;
    for (int i = 0; i < 31; ++i) chain += "x@W";
    chain += "y@K@P";
    ASSERT_EQ(g.set(chain.c_str()), 0);
    EXPECT_EQ(g.set("z@P"), 1);
    EXPECT_EQ(g.state->segment_count, 32);
}

TEST(MessageMarkup, LimitsEndInTheErrorResult)
{
    MsgFixture f;
    EXPECT_EQ(f.set((std::string(127, 'x') + "@P").c_str()), 0);
    EXPECT_EQ(f.set((std::string(128, 'x') + "@P").c_str()), 1);
    std::string many;
    for (int i = 0; i < 33; ++i) many += "x@W";
    EXPECT_EQ(f.set(many.c_str()), 1);
    EXPECT_EQ(f.state->segment_count, 32);
}

TEST(MessageMarkup, TheScriptTextIsNotRewritten)
{
    MsgFixture f;
    const char source[] = "A@@PB@P";
    char text[sizeof source];
    std::memcpy(text, source, sizeof source);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(f.set(text), 0);
        ASSERT_EQ(f.state->segment_count, 1);
        EXPECT_STREQ(f.seg(0).text, "A@PB");
    }
    EXPECT_STREQ(text, source);
}

TEST(MessageMarkup, VariableExpansion)
{
    struct Case {
        const char* text;
        int32_t value;
        const char* want;
    } cases[] = {
        {"@Vc03", 1234567, "1,234,567"}, {"@Vc03", -123, "-123"},   {"@Vc03", -1234, "-1,234"},
        {"@05Vi03", 42, "00042"},        {"@5Vi03", 42, "   42"},    {"@Vi03", -7, "-7"},
        {"@@Vi03", 1, "@Vi03"},          {"@Vx03", 1, "@Vx03"},
    };
    for (const Case& c : cases) {
        MsgFixture f;
        f.vars.ints[3] = c.value;
        std::vector<char> out;
        std::vector<uint8_t> lit;
        ASSERT_EQ(msg_expand_vars(&f.m, &f.vars, c.text, &out, &lit), 0) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.want) << c.text;
    }
    // Variables outside the block insert nothing and the rest of the text is shown.
    MsgFixture f;
    ASSERT_EQ(f.set("a@Vs08b@Vi16c@Vc99d@P"), 0);
    ASSERT_EQ(f.state->segment_count, 1);
    EXPECT_STREQ(f.seg(0).text, "abcd");
}

TEST(MessageMarkup, OutOfRangeAnchorAndRubyAreNone)
{
    MsgFixture f;
    ASSERT_EQ(f.set("a@B20@R16@Lb@B03@R15@P"), 0);
    ASSERT_EQ(f.state->segment_count, 2);
    EXPECT_EQ(f.seg(0).anchor, -1);
    EXPECT_EQ(f.seg(0).ruby, -1);
    EXPECT_EQ(f.seg(1).anchor, 3);
    EXPECT_EQ(f.seg(1).ruby, 15);
}

TEST(MessageMarkup, ScriptVariablesAreMarkupTypedOnesAreText)
{
    // Set by the script: its tags count (a colour and a line break).
    MsgFixture f;
    std::strcpy(f.vars.strings[0], "Al@Ct3@Lice");
    ASSERT_EQ(f.set("Hi @Vs00!@P"), 0);
    ASSERT_EQ(f.state->segment_count, 2);
    EXPECT_STREQ(f.seg(0).text, "Hi Al");
    EXPECT_EQ(f.seg(0).text_color, 3);
    EXPECT_STREQ(f.seg(1).text, "ice!");
    EXPECT_EQ(f.seg(1).line, 1);

    // Typed by the player: the same characters are shown as they are.
    MsgFixture t;
    msg_var_set_typed(&t.vars, 0, "Al@Ct3@Lice");
    EXPECT_EQ(msg_var_is_typed(&t.vars, 0), 1);
    EXPECT_EQ(msg_var_is_typed(&t.vars, 1), 0);
    ASSERT_EQ(t.set("Hi @Vs00!@P"), 0);
    ASSERT_EQ(t.state->segment_count, 1);
    EXPECT_STREQ(t.seg(0).text, "Hi Al@Ct3@Lice!");

    // Typed text is cut to 126 bytes without splitting a double-byte character; the mark survives.
    std::string name(125, 'n');
    name += "\x82\xa0";
    msg_var_set_typed(&t.vars, 1, name.c_str());
    EXPECT_EQ(std::strlen(t.vars.strings[1]), 125u);
    EXPECT_EQ(msg_var_is_typed(&t.vars, 1), 1);
}

TEST(MessageMarkup, VariablesNeverOverflow)
{
    MsgFixture f;
    // Two full 127-byte names: the expansion holds them, the segment is too long and fails cleanly.
    std::memset(f.vars.strings[1], 'n', 127);
    f.vars.strings[1][127] = 0;
    std::vector<char> out;
    std::vector<uint8_t> lit;
    ASSERT_EQ(msg_expand_vars(&f.m, &f.vars, "@Vs01@Vs01", &out, &lit), 0);
    EXPECT_EQ(out.size(), 254u);
    EXPECT_EQ(f.set("@Vs01@Vs01@P"), 1);
    // A name with no terminator inside its 128 bytes is cut at 128 (and is not taken for typed text).
    std::memset(f.vars.strings[2], 'q', 127);
    f.vars.strings[2][127] = 1;
    EXPECT_EQ(msg_var_is_typed(&f.vars, 2), 0);
    ASSERT_EQ(msg_expand_vars(&f.m, &f.vars, "@Vs02", &out, &lit), 0);
    EXPECT_EQ(out.size(), 128u);
}

TEST(MessageMarkup, WordWrapHelpers)
{
    CCODE_PAGE cp{0};
    char plain[64];
    int32_t pos[4];
    int32_t n = 0;
    int32_t len = msg_find_breaks(&cp, plain, sizeof plain, "ab@Ct1cd@Lef@Vs00g@#@P", pos, &n, 4);
    EXPECT_STREQ(plain, "abcdefg");
    EXPECT_EQ(len, 7);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(pos[0], 4);
    EXPECT_EQ(pos[1], 7);
    // Capacity 1: the "@L" fills it and the end is not appended.
    EXPECT_EQ((msg_find_breaks(&cp, plain, sizeof plain, "ab@Lcd", pos, &n, 1), n), 1);
    // An escaped "@" is text, so the letter after it starts no tag: one line, counted as copy_tags counts it.
    EXPECT_EQ(msg_find_breaks(&cp, plain, sizeof plain, "ab@@Lcd", pos, &n, 4), 6);
    EXPECT_STREQ(plain, "ab@Lcd");
    ASSERT_EQ(n, 1);
    EXPECT_EQ(pos[0], 6);

    char out[64];
    const int32_t breaks[] = {3};
    msg_copy_tags(&cp, out, sizeof out, "abc def@P", breaks, 1, "@-@L");
    EXPECT_STREQ(out, "abc@-@Ldef@P");
    msg_copy_tags(&cp, out, sizeof out, "a@Ct1bc def", breaks, 1, "|");
    EXPECT_STREQ(out, "a@Ct1bc|def");
    const int32_t after_escape[] = {4};
    msg_copy_tags(&cp, out, sizeof out, "ab@@Lcd", after_escape, 1, "|");
    EXPECT_STREQ(out, "ab@@L|cd");
}

}  // namespace
