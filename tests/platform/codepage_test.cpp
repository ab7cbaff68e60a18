/*
 * Checks the conversions between the ANSI code page, UTF-16 and UTF-8, and the printf-like
 * formatters for wide and ANSI text. The code page is state shared by the whole process, and the
 * tests after the first count on it being 932. With a source length of -1 the conversions include
 * the terminator in their result, and they return 0 when the output does not fit. The formatters
 * leave the terminator out of their count and return -1 on overflow.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace platform;

namespace {

// Restores the default code page after a test that changes it.
struct AcpGuard {
    ~AcpGuard() { acp_set(932); }
};

}  // namespace

// The bytes sit on both sides of each range's ends: 0x81 to 0x9F and 0xE0 to 0xFC lead in 932,
// 0x81 to 0xFE in 936. Page 1252 has single bytes only, so nothing leads there.
TEST(Codepage, LeadBytesFollowTheCodePageTable)
{
    AcpGuard g;
    EXPECT_EQ(acp_get(), 932);
    struct {
        uint8_t b;
        int lead932;
        int lead936;
    } cases[] = {{0x41, 0, 0}, {0x80, 0, 0}, {0x81, 1, 1}, {0x9F, 1, 1}, {0xA0, 0, 1}, {0xDF, 0, 1},
                 {0xE0, 1, 1}, {0xFC, 1, 1}, {0xFD, 0, 1}, {0xFE, 0, 1}, {0xFF, 0, 0}};
    for (auto& c : cases) {
        acp_set(932);
        EXPECT_EQ(acp_is_lead_byte(c.b), c.lead932) << std::hex << (int)c.b;
        acp_set(936);
        EXPECT_EQ(acp_is_lead_byte(c.b), c.lead936) << std::hex << (int)c.b;
        acp_set(1252);
        EXPECT_EQ(acp_is_lead_byte(c.b), 0);
    }
}

TEST(Codepage, ShiftJisRoundTripsThroughUtf16)
{
    // "あ表" (the second with trail byte 0x5C) and a vendor extension character (circled 1).
    const char sjis[] = "\x82\xa0\x95\x5c\x87\x40";
    char16_t w[8];
    // Three characters and the terminator make 4; on the way back, six bytes and the terminator
    // make 7. The trail byte 0x5C is also the ASCII backslash, so it must be consumed with its
    // lead byte.
    ASSERT_EQ(acp_to_wide(sjis, -1, w, 8), 4);
    EXPECT_EQ(w[0], 0x3042);
    EXPECT_EQ(w[1], 0x8868);
    EXPECT_EQ(w[2], 0x2460);
    EXPECT_EQ(w[3], 0);
    char back[8];
    ASSERT_EQ(acp_from_wide(w, -1, back, 8), 7);
    EXPECT_STREQ(back, sjis);
    // Size query and an exact-length conversion without terminator.
    EXPECT_EQ(acp_to_wide(sjis, -1, nullptr, 0), 4);
    EXPECT_EQ(acp_to_wide(sjis, 2, w, 1), 1);
}

// Both outputs are too small by the terminator or more: "abcd" needs 5 units of 4, and the two
// kana need 5 bytes of 3. The filling of x shows that the first element really is overwritten.
TEST(Codepage, ConversionsThatDoNotFitLeaveAnEmptyTerminatedString)
{
    char16_t w[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(acp_to_wide("abcd", -1, w, 4), 0);
    EXPECT_EQ(w[0], 0);
    char a[3] = {'x', 'x', 'x'};
    EXPECT_EQ(acp_from_wide(u"\u3042\u3042", -1, a, 3), 0);
    EXPECT_EQ(a[0], 0);
}

TEST(Codepage, BrokenInputBecomesPlaceholders)
{
    char16_t w[8];
    // A lead byte cut off by the terminator, and a byte that is no character in 932.
    ASSERT_EQ(acp_to_wide("a\x82", -1, w, 8), 3);
    EXPECT_EQ(w[0], u'a');
    EXPECT_EQ(w[1], u'?');
    // The literal is split because b is a hex digit and would otherwise join the escape. The bad
    // byte yields one unit, so b keeps its place.
    ASSERT_EQ(acp_to_wide("\xFD" "b", -1, w, 8), 3);
    EXPECT_EQ(w[1], u'b');
    char a[8];
    // A character outside 932 and a lone surrogate.
    ASSERT_EQ(acp_from_wide(u"\u00e9\xD800z", -1, a, 8), 4);
    EXPECT_STREQ(a, "??z");
}

TEST(Codepage, Utf8BoundaryHelpers)
{
    // The last character takes a surrogate pair in UTF-16 and four bytes in UTF-8, so both helpers
    // have to treat the pair as one character.
    std::u16string w = u"a\u3042\U0001F600";
    std::string u8 = utf16_to_utf8(w.c_str());
    EXPECT_EQ(u8, "a\xE3\x81\x82\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8_to_utf16(u8.c_str()), w);
    EXPECT_EQ(utf8_to_utf16("\xC3"), u"\uFFFD");  // cut sequence
    EXPECT_EQ(utf8_to_utf16("\xC0\x80"), u"\uFFFD");  // overlong
    const char16_t lone[] = {0xDC00, 0};
    EXPECT_EQ(utf16_to_utf8(lone), "\xEF\xBF\xBD");
    EXPECT_EQ(acp_to_utf8("\x82\xa0"), "\xE3\x81\x82");
    EXPECT_EQ(utf8_to_acp("\xE3\x81\x82"), "\x82\xa0");
}

TEST(Formatter, WideFormatTakesWideForPercentSAndAnsiForCapitalS)
{
    char16_t out[64];
    // In a wide format %s takes wide text and %S ANSI text, while h and l fix the kind. In afmt
    // below, %s and %S change places.
    EXPECT_EQ(wfmt(out, 64, u"[%s|%S|%hs|%ls]", u"w", "\x82\xa0", "h", u"l"), 9);
    EXPECT_EQ(std::u16string(out), u"[w|\u3042|h|l]");
    wfmt(out, 64, u"%c%C%%", u'\u3042', 'A');
    EXPECT_EQ(std::u16string(out), u"\u3042A%");
    char a[64];
    afmt(a, 64, "%s-%S", "x", u"\u3042");
    EXPECT_STREQ(a, "x-\x82\xa0");
}

TEST(Formatter, NumbersWidthsAndPrecision)
{
    struct {
        const char16_t* fmt;
        long long v;
        const char16_t* want;
    } cases[] = {
        {u"%d", -42, u"-42"},        {u"%5d", 42, u"   42"},     {u"%-5d|", 42, u"42   |"},
        {u"%05d", -42, u"-0042"},    {u"%.3d", 7, u"007"},       {u"%x", 255, u"ff"},
        {u"%X", 255, u"FF"},         {u"%08X", 0xBEEF, u"0000BEEF"}, {u"%u", 4294967295LL, u"4294967295"},
        {u"%+d", 5, u"+5"},          {u"%#x", 16, u"0x10"},      {u"%.0d", 0, u""},
    };
    char16_t out[64];
    for (auto& c : cases) {
        // The cast turns 4294967295 into -1, which %u prints as 4294967295 again.
        wfmt(out, 64, c.fmt, (int)c.v);
        EXPECT_EQ(std::u16string(out), std::u16string(c.want)) << platform::utf16_to_utf8(c.fmt);
    }
    // %ld reads a 32-bit value, hence the int32_t; 64-bit values need %lld or %I64d.
    wfmt(out, 64, u"%lld|%I64d|%ld", -9000000000LL, 9000000000LL, (int32_t)-7);
    EXPECT_EQ(std::u16string(out), u"-9000000000|9000000000|-7");
    wfmt(out, 64, u"%-4s|%4s|%.2s", u"ab", u"ab", u"abcdef");
    EXPECT_EQ(std::u16string(out), u"ab  |  ab|ab");
    wfmt(out, 64, u"%*d|%.2f", 4, 1, 3.14159);
    EXPECT_EQ(std::u16string(out), u"   1|3.14");
    wfmt(out, 64, u"%p", (void*)0x1234);
    EXPECT_EQ(std::u16string(out), u"0000000000001234");
    wfmt(out, 64, u"%s", (const char16_t*)nullptr);
    EXPECT_EQ(std::u16string(out), u"(null)");
}

// Six units hold five characters and the terminator, so 12345 just fits and returns 5. With 123456
// the result is -1, and the first five digits stay in the buffer.
TEST(Formatter, AlwaysTerminatesAndReportsOverflow)
{
    char16_t out[6];
    for (auto& c : out) c = u'#';
    EXPECT_EQ(wfmt(out, 6, u"%s", u"0123456789"), -1);
    EXPECT_EQ(std::u16string(out), u"01234");
    EXPECT_EQ(wfmt(out, 6, u"%d", 12345), 5);
    EXPECT_EQ(wfmt(out, 6, u"%d", 123456), -1);
    EXPECT_EQ(std::u16string(out), u"12345");
    char a[4];
    EXPECT_EQ(afmt(a, 4, "%S", u"\u3042\u3042"), -1);
    EXPECT_EQ(std::strlen(a), 3u);
    // A double-byte character is never cut by a precision.
    afmt(a, 4, "%.3S", u"\u3042\u3042");
    EXPECT_STREQ(a, "\x82\xa0");
}
