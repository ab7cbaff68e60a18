#include "engine/base/text_table.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include <string>

namespace {

// Rows as "cell|cell" lines; an empty-line row shows as "<empty>".
std::string dump(const CTEXT_TABLE& t)
{
    std::string out;
    for (int r = 0; r < table_row_count(&t); ++r) {
        const TEXT_ROW* row = table_get_row(&t, r);
        EXPECT_NE(row, nullptr) << "row keys are 0..n-1";
        if (!row) break;
        if (row->empty_line) {
            EXPECT_EQ(row->cells.count, 0);
            out += "<empty>\n";
            continue;
        }
        for (int c = 0; c < row->cells.count; ++c) out += (c ? "|" : "") + std::string(table_get_text(&t, r, c, 0));
        out += "\n";
    }
    return out;
}

struct Table {
    CTEXT_TABLE t;
    CCODE_PAGE cp;
    Table(char s1 = '\t', char s2 = 0)
    {
        codepage_construct(&cp);
        table_construct(&t, &cp, s1, s2);
    }
    ~Table() { table_destruct(&t); }
    std::string parse(const std::string& text, int flags = 0, int flags2 = 0)
    {
        EXPECT_EQ(table_parse(&t, text.data(), (uint32_t)text.size(), flags, flags2), 0);
        return dump(t);
    }
};

}  // namespace

TEST(TextTable, LinesRowsAndFlags)
{
    struct {
        std::string text;
        int flags, flags2;
        std::string want;
    } cases[] = {
        {"a\tb\r\n\r\nc", 0, 0, "a|b\n<empty>\nc\n"},
        {"a\tb\r\n\r\nc", 1, 0, "a|b\nc\n"},
        {"a\tb\r\n\r\nc\r\n", 0, 0, "a|b\n<empty>\nc\n<empty>\n"},  // a final break leaves an empty line
        {"//x\n y \n", 3, 0x10, "y\n"},
        {"//x\n y \n", 3, 0, " y \n"},
        {" //x", 2, 0, " //x\n"},                   // the comment test looks at the raw line
        {"   \n", 1, 0x10, "\n"},                   // spaces only: a row of one empty cell
        {"a\rb\n", 0, 0, "a\rb\n<empty>\n"},        // a lone CR belongs to the line
        {"a\t\tb\t", 0, 0, "a||b|\n"},              // empty cells between and after separators
        {" \ta b \t", 0, 0x10, "|a b |\n"},        // trimming takes spaces only, inner blanks stay
        {"", 0, 0, "<empty>\n"},
        {"", 1, 0, ""},
        {std::string("a\0b\tc", 5), 0, 0, "a\n"},  // a zero byte inside a line ends its cells
        {std::string("x\n\0\ny", 5), 1, 0, "x\n\ny\n"},
    };
    for (auto& c : cases) {
        Table t;
        EXPECT_EQ(t.parse(c.text, c.flags, c.flags2), c.want) << c.text;
    }
}

TEST(TextTable, TwoSeparatorsAndLongLines)
{
    Table t(',', ';');
    EXPECT_EQ(t.parse("a,b;c"), "a|b|c\n");
    std::string long_line(3000, 'x');
    EXPECT_EQ(t.parse(long_line + ",y"), long_line + "|y\n");
}

TEST(TextTable, DoubleByteCellsFollowTheCodePageSwitch)
{
    // "表" ends in 0x5C; with '\\' as separator it must not split while lead bytes are recognised.
    Table t('\\');
    const std::string text = "\x95\x5c" "a\\b";
    EXPECT_EQ(t.parse(text), "\x95\x5c" "a|b\n");
    codepage_set(&t.cp, 1);
    EXPECT_EQ(t.parse(text), "\x95|a|b\n");
    codepage_set(&t.cp, 0);
    EXPECT_EQ(t.parse("a\\\x95"), "a|\x95\n");  // a lead byte before the end stays in the cell
}

TEST(TextTable, ReadingCells)
{
    Table t;
    t.parse("0x10\t  7\t\t \tz\n\x82\xa0");
    EXPECT_EQ(table_get_int(&t.t, 0, 0, 0), 16);
    EXPECT_EQ(table_get_int(&t.t, 0, 1, 0), 7);
    EXPECT_EQ(table_get_int(&t.t, 0, 9, 0), 0);
    EXPECT_EQ(table_get_int(&t.t, 5, 0, 0), 0);
    EXPECT_EQ(table_get_text(&t.t, 5, 0, 0), nullptr);
    EXPECT_EQ(table_get_text(&t.t, 0, 5, 0), nullptr);
    EXPECT_STREQ(table_get_text(&t.t, 0, 1, 0x1000), "7");
    EXPECT_STREQ(table_get_text(&t.t, 1, 0, 0x3000), "\x82\xa0");

    Table sp(',');
    sp.parse(" \t x, \t\x82\xa0");
    EXPECT_STREQ(table_get_text(&sp.t, 0, 0, 0x1000), "\t x");
    EXPECT_STREQ(table_get_text(&sp.t, 0, 0, 0x2000), " \t x");
    EXPECT_STREQ(table_get_text(&sp.t, 0, 0, 0x3000), "x");
    EXPECT_STREQ(table_get_text(&sp.t, 0, 1, 0x3000), "\x82\xa0");
}

TEST(TextTable, ReparseAndClear)
{
    Table t;
    t.parse("a\nb\nc");
    EXPECT_EQ(table_row_count(&t.t), 3);
    t.parse("x");
    EXPECT_EQ(table_row_count(&t.t), 1);
    table_clear(&t.t);
    EXPECT_EQ(t.t.rows, nullptr);
    EXPECT_EQ(table_row_count(&t.t), 0);
    EXPECT_EQ(table_get_text(&t.t, 0, 0, 0), nullptr);
}

TEST(TextTable, LoadsAFileAndKeepsTheTableWhenItCannot)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("loop.txt"), std::string("// loops\r\n1\t0x20\r\n\r\n 2\t3 \r\n"));
    std::u16string path = u"";
    for (char c : dir.file("loop.txt")) path += (char16_t)(c == '/' ? '\\' : c);
    Table t;
    ASSERT_EQ(table_load(&t.t, path.c_str(), 3, 0x10), 0);
    EXPECT_EQ(dump(t.t), "1|0x20\n2|3\n");
    EXPECT_EQ(table_load(&t.t, (path + u"-missing").c_str(), 3, 0x10), 1);
    EXPECT_EQ(table_row_count(&t.t), 2);  // unchanged
    EXPECT_EQ(table_load(&t.t, u"", 3, 0x10), 1);
    testsupport::write_file(dir.file("empty.txt"), std::string());
    path.replace(path.size() - 8, 8, u"empty.txt");
    ASSERT_EQ(table_load(&t.t, path.c_str(), 0, 0), 0);
    EXPECT_EQ(dump(t.t), "<empty>\n");
}
