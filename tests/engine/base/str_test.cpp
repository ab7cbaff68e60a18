/*
 * Checks the string and path helpers by feeding them literals and comparing both the return value
 * and the buffer they fill. Many helpers take untyped text and a last argument that selects its
 * form, -1 for 16-bit units and 0 for bytes, so the same call is often made both ways. Byte text
 * is Shift-JIS, where a character can take two bytes; the pair 0x82 0xA0 stands for U+3042
 * throughout. Return values follow no single rule: some are lengths, some count the terminator,
 * and the path helpers mostly return 0 for success.
 */
#include "engine/base/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Str, WideFlagAndCodePageSwitch)
{
    // Only -1 is turned into 1; other values pass through unchanged.
    EXPECT_EQ(wide_flag(-1), 1);
    EXPECT_EQ(wide_flag(0), 0);
    EXPECT_EQ(wide_flag(5), 5);
    CCODE_PAGE cp;
    codepage_construct(&cp);
    EXPECT_EQ(cp.value, 0);
    EXPECT_EQ(codepage_is_lead_byte(&cp, 0x82), 1);
    EXPECT_EQ(codepage_is_lead_byte(&cp, 0x41), 0);
    codepage_set(&cp, 1);
    // With value 1 no byte is a lead byte, so text is taken one byte at a time.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(codepage_is_lead_byte(&cp, (uint8_t)b), 0);
    // The engine has a code page object of its own, which the change to the local one must not
    // touch.
    EXPECT_EQ(codepage_engine()->value, 0);
}

TEST(Str, Numbers)
{
    // A leading zero does not mean octal, so 012 is 12. Parsing stops at the first character that
    // doesn't fit. Numbers that are too large stick at the limit instead of wrapping: 0x123456789
    // becomes 0xFFFFFFFF, which is -1 as a signed value, and not 0x23456789.
    struct {
        const char* text;
        int32_t want;
    } cases[] = {{"0x1F", 31},  {"0X1f", 31},  {"0x", 0},           {"-12", -12},        {"012", 12},
                 {"  +7z", 7},  {"0xFFFFFFFF", -1}, {"0x123456789", -1}, {"99999999999", INT32_MAX},
                 {"-2147483648", INT32_MIN}, {"", 0}, {"abc", 0}, {"0x10", 16}};
    for (auto& c : cases) {
        EXPECT_EQ(str_to_int_a(c.text), c.want) << c.text;
        char16_t w[32];
        // The same text goes through the byte, the wide and the switched version, which have to
        // agree.
        str_ansi_to_wide(w, c.text);
        EXPECT_EQ(str_to_int_w(w), c.want) << c.text;
        EXPECT_EQ(str_to_int_aw(w, -1), c.want) << c.text;
    }
}

TEST(Str, Hash)
{
    // Bytes are hashed as signed values: 0xFF is -1, and the absolute value makes it 1. The wide
    // version has no sign, so the same code gives 255, and the two hashes agree only for ASCII.
    EXPECT_EQ(str_hash_a("\xFF", -1), 1);
    EXPECT_EQ(str_hash_w(u"\u00FF", -1), 255);
    // Each step multiplies by 37 and adds the next character: 97 * 37 + 98 = 3687. The second
    // argument is a length, with -1 for the whole string.
    EXPECT_EQ(str_hash_a("ab", -1), 97 * 37 + 98);
    EXPECT_EQ(str_hash_a("abc", 2), 97 * 37 + 98);
    EXPECT_EQ(str_hash_w(u"ab", -1), 97 * 37 + 98);
    // Wrap-around in 32 bits, then the absolute value.
    uint32_t h = 0;
    for (const char* p = "a long name that overflows"; *p; ++p) h = h * 37 + (uint8_t)*p;
    int32_t v = (int32_t)h;
    EXPECT_EQ(str_hash_a("a long name that overflows", -1), v < 0 ? -v : v);
}

TEST(Str, CopyNStopsAtTheSourceAndTerminates)
{
    char a[8];
    // Filled with x so that a missing terminator would show.
    std::memset(a, 'x', sizeof a);
    EXPECT_EQ(str_copy_n_a(a, "ab", 5), 2);
    EXPECT_STREQ(a, "ab");
    // The count leaves out the terminator: 3 characters take 4 places, so the buffer needs one
    // more than the count.
    EXPECT_EQ(str_copy_n_a(a, "abcdefgh", 3), 3);
    EXPECT_STREQ(a, "abc");
    char16_t w[8];
    EXPECT_EQ(str_copy_n_aw(w, u"abcdef", 4, -1), 4);
    EXPECT_EQ(std::u16string(w), u"abcd");
    EXPECT_EQ(str_copy_n_aw(a, "xyz", 7, 0), 3);
    EXPECT_STREQ(a, "xyz");
}

TEST(Str, CopyAppendCompareLength)
{
    char16_t w[64] = u"";
    str_copy_aw(w, u"dir\\", -1);
    str_cat_aw(w, u"a", -1);
    // The appended text is bytes whatever the destination is. The two bytes become one unit here,
    // which is why the length below is 8: 4 + 1 + 1 + 2.
    str_cat_convert(w, "\x82\xa0", -1);
    // Both forms are passed and the flag picks one. The different letters show which was taken.
    str_cat_aw2(w, u".w", ".a", -1);
    EXPECT_EQ(std::u16string(w), u"dir\\a\u3042.w");
    EXPECT_EQ(str_len_aw(w, -1), 8);
    char a[64] = "";
    str_copy_aw2(a, u"w", "a", 0);
    str_cat_convert(a, "b", 0);
    EXPECT_STREQ(a, "ab");
    EXPECT_EQ(str_len_aw(a, 0), 2);

    EXPECT_EQ(str_cmp_w(u"B", u"a"), -1);  // units compared as numbers: upper case first
    EXPECT_EQ(str_cmp_w(u"\uFFFF", u"a"), 1);
    EXPECT_EQ(str_cmp_aw(u"ab", u"ab", -1), 0);
    EXPECT_EQ(str_cmp_a("a", "ab"), -1);
    // Bytes are compared without sign, so 0x82 sorts after the letters.
    EXPECT_EQ(str_cmp_a("\x82", "a"), 1);
    EXPECT_EQ(str_ncmp_aw(u"abX", u"abY", 2, -1), 0);
    EXPECT_LT(str_ncmp_a("abX", "abY", 3), 0);
    EXPECT_EQ(str_not_empty_aw(u"", -1), 0);
    EXPECT_EQ(str_not_empty_aw("x", 0), 1);
    EXPECT_EQ(str_not_empty_a(nullptr), 0);
}

TEST(Str, Conversions260)
{
    std::string longa(259, 'a');
    char16_t w[STR_MAX_PATH];
    // The result counts the terminator, so 259 characters give 260, the most that fits.
    EXPECT_EQ(str_ansi_to_wide(w, longa.c_str()), 260);
    EXPECT_EQ(str_len_w(w), 259);
    std::string toolong(260, 'a');
    // Set to a character first, so that the check below proves the buffer was emptied. Text that
    // is too long gives 0 and an empty string, never a cut one.
    w[0] = u'x';
    EXPECT_EQ(str_ansi_to_wide(w, toolong.c_str()), 0);
    EXPECT_EQ(w[0], 0);
    char a[STR_MAX_PATH];
    std::u16string longw(300, u'b');
    a[0] = 'x';
    EXPECT_EQ(str_wide_to_ansi(a, longw.c_str()), 0);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(str_wide_to_ansi(a, u"\u3042"), 3);
    EXPECT_STREQ(a, "\x82\xa0");
}

TEST(Path, FolderStemExtension)
{
    char16_t w[STR_MAX_PATH];
    // The stem ends at the last dot, so b.c.d gives b.c. A name without a dot returns 1 and leaves
    // the output empty instead of copying the name.
    EXPECT_EQ(path_stem_w(w, u"a\\b.c.d", 1), 0);
    EXPECT_EQ(std::u16string(w), u"b.c");
    EXPECT_EQ(path_stem_w(w, u"a\\b", 1), 1);
    EXPECT_EQ(std::u16string(w), u"");
    EXPECT_EQ(path_stem_w(w, u"x.y\\b", 0), 0);  // without stripping the folder's dot counts
    EXPECT_EQ(std::u16string(w), u"x");

    // The return value is the length of the whole input, not of the extension, and 0 when there is
    // no dot. A dot in the folder counts, so the result can hold a backslash.
    EXPECT_EQ(path_ext_w(w, u"dir.x\\file", 0), 10);
    EXPECT_EQ(std::u16string(w), u".x\\file");
    // The last argument set to 1 turns the extension into lower case.
    EXPECT_EQ(path_ext_w(w, u"A.SaV", 1), 5);
    EXPECT_EQ(std::u16string(w), u".sav");
    EXPECT_EQ(path_ext_w(w, u"noext", 1), 0);
    EXPECT_EQ(std::u16string(w), u"");
    char a[STR_MAX_PATH];
    EXPECT_EQ(path_ext_w_to_a(a, u"x.DAT", 1), 5);
    EXPECT_STREQ(a, ".dat");

    // The folder keeps its backslash, so a file name can be appended directly. Without a folder
    // the result is empty and the return value 1.
    EXPECT_EQ(path_dir_w(w, u"a\\b\\c.txt"), 0);
    EXPECT_EQ(std::u16string(w), u"a\\b\\");
    EXPECT_EQ(path_dir_aw(w, u"c.txt", -1), 1);
    EXPECT_EQ(std::u16string(w), u"");
    EXPECT_EQ(path_dir_a(a, ""), 1);

    char16_t p[8] = u"";
    // An empty path stays empty, since a lone backslash would mean the root folder.
    EXPECT_EQ(path_add_backslash_w(p), 1);
    EXPECT_EQ(std::u16string(p), u"");
    str_copy_w(p, u"a");
    EXPECT_EQ(path_add_backslash_w(p), 0);
    // A second call adds nothing, so the path does not end in two backslashes.
    EXPECT_EQ(path_add_backslash_w(p), 0);
    EXPECT_EQ(std::u16string(p), u"a\\");
}

TEST(Path, DoubleByteNamesKeepTrailBytesThatLookLikeBackslashOrDot)
{
    // "表" is 0x95 0x5C: its trail byte is a backslash code; "・" (0x81 0x45) has none, 0x81 0x2E none either
    // but a pair with trail 0x2E would look like a dot.
    const char path[] = "dir\\\x95\x5c.txt";
    // A search that goes by single bytes would take the 0x5C at index 5 for the last separator and
    // put both bytes of the name into the folder. The helpers have to step over whole pairs from
    // the start.
    char a[STR_MAX_PATH];
    EXPECT_EQ(path_dir_a(a, path), 0);
    EXPECT_STREQ(a, "dir\\");
    EXPECT_EQ(path_dir_a(a, "\x95\x5c"), 1);
    EXPECT_EQ(path_stem_a(a, path, 1), 0);
    EXPECT_STREQ(a, "\x95\x5c");
    EXPECT_EQ(path_stem_a(a, "\x95\x5c\x81\x2e", 1), 1);  // no real dot
    EXPECT_EQ(path_stem_a(a, "a.b.c", 1), 0);
    EXPECT_STREQ(a, "a.b");
}

TEST(Path, Join)
{
    char16_t w[STR_MAX_PATH];
    EXPECT_EQ(path_join_aw(w, u"C:\\base\\", "\x82\xa0.dat", -1), 0);
    EXPECT_EQ(std::u16string(w), u"C:\\base\\\u3042.dat");
    // A null base counts as no folder, and the name is copied alone.
    EXPECT_EQ(path_join_aw(w, nullptr, "x", -1), 0);
    EXPECT_EQ(std::u16string(w), u"x");
    char a[STR_MAX_PATH];
    EXPECT_EQ(path_join_aw(a, "base\\", "x", 0), 0);
    EXPECT_STREQ(a, "base\\x");
    std::string longname(200, 'n');
    std::u16string base(100, u'b');
    // 100 + 200 characters don't fit into the path buffer. The join returns 1 and empties the
    // output, so a cut path is never used.
    EXPECT_EQ(path_join_aw(w, base.c_str(), longname.c_str(), -1), 1);
    EXPECT_EQ(w[0], 0);
}

TEST(Str, FormatTerminatesAndRespectsTheSize)
{
    char a[16];
    std::memset(a, 'x', sizeof a);
    // The size includes the terminator: of the 9 characters in abcdef-12 seven fit, and the return
    // value is the number stored.
    EXPECT_EQ(str_format_a(a, 8, "%s-%d", "abcdef", 12), 7);
    EXPECT_STREQ(a, "abcdef-");
    EXPECT_EQ(a[8], 'x');
    char big[2000];
    std::string s(1500, 's');
    // The buffer has room for all 1500 characters, but the byte version stops at 1023 whatever
    // size is passed.
    EXPECT_EQ(str_format_a(big, sizeof big, "%s", s.c_str()), 1023);
    EXPECT_EQ(std::strlen(big), 1023u);
    // %S takes text of the other width, wide here and bytes in the wide version below. The result
    // counts bytes: 2 for the converted character and 2 for the rest.
    EXPECT_EQ(str_format_a(a, 16, "%S|%s", u"\u3042", "b"), 4);
    EXPECT_STREQ(a, "\x82\xa0|b");

    char16_t w[8];
    EXPECT_EQ(str_format_w(w, 8, u"%s%d", u"ab", 5), 3);
    EXPECT_EQ(std::u16string(w), u"ab5");
    // The wide version reports cut output with -1, unlike the byte version, but still stores 7
    // units and a terminator.
    EXPECT_EQ(str_format_w(w, 8, u"%s", u"0123456789"), -1);
    EXPECT_EQ(std::u16string(w), u"0123456");
    EXPECT_EQ(str_format_n_w(w, 4, u"%d", 12345), -1);
    EXPECT_EQ(std::u16string(w), u"123");
    EXPECT_EQ(str_format_n_w(w, 8, u"%S", "\x82\xa0"), 1);
    EXPECT_EQ(w[0], 0x3042);
}

TEST(Str, DoubleByteHelpers)
{
    EXPECT_EQ(str_is_lead_byte(0x82), 1);
    EXPECT_EQ(str_is_lead_byte(0xA0), 0);
    EXPECT_EQ(str_ends_in_lead_byte(""), -1);
    EXPECT_EQ(str_ends_in_lead_byte("ab"), 0);
    // The result is 1 for a complete pair at the end as well as for a lone lead byte, so 1 alone
    // does not mean that the text is cut.
    EXPECT_EQ(str_ends_in_lead_byte("a\x82\xa0"), 1);
    EXPECT_EQ(str_ends_in_lead_byte("a\x82"), 1);  // cut-off lead byte
    EXPECT_EQ(str_ends_in_lead_byte("\x82\xa0z"), 0);

    // The copy never splits a pair: with room for 2 bytes, the a is kept and the pair that would
    // need bytes 2 and 3 is left out whole.
    struct {
        const char* src;
        int n;
        const char* want;
        int truncated;
    } cases[] = {
        {"a\x82\xa0", 2, "a", 1},       // limit in the middle of a double-byte character
        {"a\x82\xa0", 3, "a\x82\xa0", 1},  // exactly n bytes counts as truncated
        {"a\x82\xa0", 5, "a\x82\xa0", 0},
        {"abcdef", 4, "abcd", 1},
        {"", 4, "", 0},
    };
    for (auto& c : cases) {
        char dst[16];
        std::memset(dst, 'x', sizeof dst);
        // Starts at -1, which is no valid answer, so the check also proves that the flag is
        // written when nothing was cut.
        int t = -1;
        int r = str_copy_dbcs_safe(dst, c.src, c.n, &t);
        EXPECT_STREQ(dst, c.want) << c.src << " " << c.n;
        EXPECT_EQ(r, (int)std::strlen(c.want));
        EXPECT_EQ(t, c.truncated) << c.src << " " << c.n;
    }
}
