#include "Classes/component/text_input.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextInput : ::testing::Test {
    CTEXT_INPUT f;
    void SetUp() override
    {
        textinput_construct(&f);
        ASSERT_EQ(textinput_init(&f, ',', 16, nullptr), 0);
    }
    void TearDown() override { textinput_release(&f); }
    void open(int type, int maximum = 16)
    {
        textinput_configure(&f, type, maximum, 0);
        if (!f.active) textinput_toggle(&f, 0);
    }
    std::string text() const { return std::string(f.text, (size_t)f.length); }
    void type(const std::string& s)
    {
        for (unsigned char c : s) textinput_key(&f, c);
    }
};

}  // namespace

TEST_F(TextInput, FiltersCharactersByFieldType)
{
    struct {
        int type;
        const char* typed;
        const char* kept;
    } cases[] = {
        {TEXTINPUT_TYPE_FREE, "a Z9*+,-/_.@!", "a Z9*+,-/_"},
        {TEXTINPUT_TYPE_ADDRESS, "a.b@c.", "a.b@c."},
        {TEXTINPUT_TYPE_ADDRESS, "a..@b", "a.b"},  // neither "." nor "@" directly after a "."
        {TEXTINPUT_TYPE_ADDRESS, ".@x_-", ".x_-"},
        {TEXTINPUT_TYPE_UPPER, "aB3-", "AB3"},
        {TEXTINPUT_TYPE_LOWER, "aB3-", "ab3"},
        {TEXTINPUT_TYPE_DIGITS, "1a2 3", "123"},
        {9, "abc1", ""},
    };
    for (auto& c : cases) {
        textinput_set_text(&f, "");
        open(c.type);
        type(c.typed);
        EXPECT_EQ(text(), c.kept) << "type " << c.type << " typed " << c.typed;
    }
}

TEST_F(TextInput, KeysOnlyReachAnActiveFieldAndStopAtTheMaximum)
{
    textinput_configure(&f, TEXTINPUT_TYPE_FREE, 3, 0);
    EXPECT_EQ(textinput_key(&f, 'a'), 0);
    EXPECT_EQ(text(), "");
    textinput_toggle(&f, 0);
    EXPECT_EQ(textinput_key(&f, 'a'), 1);
    type("bcd");
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(textinput_key(&f, 'e'), 0);
    // A maximum beyond the capacity is not taken.
    textinput_configure(&f, TEXTINPUT_TYPE_FREE, 100, 0);
    int t, m, s;
    textinput_get_type_info(&f, &t, &m, &s);
    EXPECT_EQ(m, 3);
}

TEST_F(TextInput, DoubleByteTextKeepsWholeCharacters)
{
    // 0x88 0x9F is one character whose trail byte is also a lead-byte value.
    open(TEXTINPUT_TYPE_BYTES, 4);
    EXPECT_EQ(textinput_key(&f, 0x88), 0);  // lead byte: its trail follows
    EXPECT_EQ(textinput_key(&f, 0x9F), 1);  // the trail completes it, not a new lead
    EXPECT_EQ(textinput_key(&f, 'A'), 1);
    EXPECT_EQ(text(), "\x88\x9F" "A");
    // One byte below the maximum: the lead byte is taken, then dropped again with its trail.
    EXPECT_EQ(textinput_key(&f, 0x88), 0);
    EXPECT_EQ(textinput_key(&f, 0x9F), 1);
    EXPECT_EQ(text(), "\x88\x9F" "A");
    // Backspace removes whole characters and nothing on an empty text.
    textinput_key(&f, 8);
    EXPECT_EQ(text(), "\x88\x9F");
    textinput_key(&f, 8);
    EXPECT_EQ(text(), "");
    textinput_key(&f, 8);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(f.text[0], 0);
}

TEST_F(TextInput, EnterAndEscapeByType)
{
    // Type 0: Enter commits the line into cells and the history; Escape does nothing.
    open(TEXTINPUT_TYPE_FREE);
    type("a, b");
    EXPECT_EQ(textinput_key(&f, 27), 0);
    EXPECT_EQ(text(), "a, b");
    EXPECT_EQ(textinput_key(&f, 13), 1);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(f.committed, 1);
    EXPECT_EQ(f.active, 1);
    EXPECT_STREQ(table_get_text(&f.parser, 0, 1, TABLE_SKIP_SPACES), "b");
    EXPECT_EQ(list_count(&f.history), 1);

    // Types 1-5: Enter finishes with state 1, Escape with state 2; the text stays.
    for (int key : {13, 27}) {
        textinput_set_text(&f, "");
        textinput_set_state(&f, TEXTINPUT_TYPING);
        open(TEXTINPUT_TYPE_DIGITS);
        type("12");
        EXPECT_EQ(textinput_key(&f, key), 0);
        EXPECT_EQ(f.state, key == 13 ? TEXTINPUT_DONE : TEXTINPUT_CANCELLED);
        EXPECT_EQ(f.active, 0);
        EXPECT_EQ(text(), "12");
        int v = 7;
        EXPECT_EQ(textinput_anim0_value(&f, &v), 1);  // animations back to idle
    }
}

TEST_F(TextInput, HistoryRecallSkipsBracketLinesAndStopsAtTheEnds)
{
    open(TEXTINPUT_TYPE_FREE);
    for (const char* line : {"one", "[note", "two"}) {
        textinput_set_text(&f, line);
        textinput_commit(&f);
    }
    textinput_toggle(&f, 0);
    textinput_toggle(&f, 0);  // reopened: the cursor is past the last line
    EXPECT_EQ(textinput_history_prev(&f), 1);
    EXPECT_EQ(text(), "two");
    EXPECT_EQ(textinput_history_prev(&f), 1);
    EXPECT_EQ(text(), "one");
    EXPECT_EQ(textinput_history_prev(&f), 0);
    EXPECT_EQ(text(), "one");
    EXPECT_EQ(textinput_history_next(&f), 1);
    EXPECT_EQ(text(), "two");
    EXPECT_EQ(textinput_history_next(&f), 0);
}

TEST_F(TextInput, SetTextIsCutToTheMaximumWithoutSplittingACharacter)
{
    textinput_configure(&f, TEXTINPUT_TYPE_BYTES, 4, 0);
    EXPECT_EQ(textinput_set_text(&f, "abc\x88\x9Fxyz"), 3);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(textinput_set_text(&f, std::string(300, 'x').c_str()), 4);
}

TEST_F(TextInput, ShowHideAndLoopingAnimations)
{
    int v = 0;
    EXPECT_EQ(textinput_anim0_value(&f, &v), 1);  // inactive and idle
    textinput_toggle(&f, 0);
    EXPECT_EQ(textinput_anim0_value(&f, &v), 0);
    EXPECT_EQ(v, -100);
    textinput_animate(&f, 15.0f);
    textinput_animate(&f, 1.0f);
    EXPECT_EQ(textinput_anim0_value(&f, &v), 0);
    EXPECT_EQ(v, 0);  // shown, idle and active
    EXPECT_EQ(textinput_anim2_value(&f), -255);  // the caret has faded out and comes back
    for (int i = 0; i < 10; ++i) textinput_animate(&f, 15.0f);
    EXPECT_NE(textinput_anim1_value(&f), 0);  // the bounce keeps looping
    textinput_toggle(&f, 1);
    textinput_animate(&f, 15.0f);
    textinput_animate(&f, 1.0f);
    EXPECT_EQ(textinput_anim0_value(&f, &v), 1);  // hidden
}

TEST(TextInputGlobal, CharactersReachTheGlobalFieldAndRedrawTheEntryField)
{
    static int renders;
    renders = 0;
    TEXTINPUT_FIELD_HOOKS hooks{nullptr, [] { ++renders; }};
    textinput_set_field_hooks(&hooks);
    textinput_clear();
    textinput_on_char('a');  // no field: nothing happens
    ASSERT_EQ(textinput_create(), 0);
    CTEXT_INPUT* f = textinput_global();
    ASSERT_NE(f, nullptr);
    textinput_toggle(f, 0);
    textinput_on_char('a');
    EXPECT_EQ(renders, 0);  // mode 0: no entry field to redraw
    textinput_set_mode(1);
    textinput_on_char('b');
    textinput_on_char('!');
    EXPECT_EQ(renders, 1);
    // A double-byte field gets the character's bytes in the system code page.
    textinput_configure(f, TEXTINPUT_TYPE_BYTES, 64, 0);
    textinput_on_char(0x4E9C);  // the character of 0x88 0x9F
    EXPECT_EQ(std::string(f->text, (size_t)f->length), "ab\x88\x9F");
    EXPECT_EQ(renders, 2);
    textinput_reset();
    EXPECT_EQ(textinput_get_mode(), 0);
    EXPECT_EQ(f->type, TEXTINPUT_TYPE_FREE);
    textinput_destroy();
    EXPECT_EQ(textinput_global(), nullptr);
    textinput_set_field_hooks(nullptr);
}
