/*
 * Converts text between the ANSI code page, UTF-16 and UTF-8, and formats printf-style text in
 * 8-bit or wide form. ANSI conversions walk the text character by character, pass ASCII straight
 * through and hand the rest to iconv through a per-thread converter that follows the shared code
 * page g_acp. The walkers deliver units to a callback, so the same loops serve the buffer
 * functions, the string functions and the formatter. UTF-8 and UTF-16 are converted by hand
 * without iconv. The formatter is one template for both unit types, and its output goes through a
 * Sink that counts past the end of the buffer.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Read by every conversion. A thread's converter compares it with the page it has open, so a
// change takes effect at that thread's next conversion of a non-ASCII character.
std::atomic<int> g_acp{932};

// One converter pair per thread, reopened when the code page changes (iconv descriptors are not shared
// between threads).
struct Converters {
    // The page last asked for, not necessarily the one opened: after a fallback it still holds the
    // unknown number.
    int codepage = -1;
    iconv_t to_wide = (iconv_t)-1;
    iconv_t from_wide = (iconv_t)-1;
    ~Converters() { close(); }
    void close()
    {
        if (to_wide != (iconv_t)-1) iconv_close(to_wide);
        if (from_wide != (iconv_t)-1) iconv_close(from_wide);
        to_wide = from_wide = (iconv_t)-1;
    }
    bool open(int cp)
    {
        // Reopening is skipped while the page is unchanged. As the requested number is remembered
        // even after a fallback, an unknown page does not cost a failed iconv_open for every
        // character.
        if (cp == codepage && to_wide != (iconv_t)-1 && from_wide != (iconv_t)-1) return true;
        close();
        char name[32];
        if (cp == 65001)
            std::snprintf(name, sizeof name, "UTF-8");
        else
            std::snprintf(name, sizeof name, "CP%d", cp);
        // The LE form is named explicitly so that iconv neither writes nor expects a byte order
        // mark.
        to_wide = iconv_open("UTF-16LE", name);
        from_wide = iconv_open(name, "UTF-16LE");
        codepage = cp;
        if (to_wide == (iconv_t)-1 || from_wide == (iconv_t)-1) {
            // Unknown code page: fall back to Shift-JIS rather than failing every conversion.
            close();
            to_wide = iconv_open("UTF-16LE", "CP932");
            from_wide = iconv_open("CP932", "UTF-16LE");
        }
        return to_wide != (iconv_t)-1 && from_wide != (iconv_t)-1;
    }
};

thread_local Converters t_conv;

// Sink that counts units and stores while there is room (room for the terminator kept back).
template <typename Ch>
struct Sink {
    // May be null, in which case nothing is stored and the first unit already counts as overflow.
    Ch* dst;
    size_t cap;
    // Units produced so far, including those that were not stored, so it can exceed cap.
    size_t len = 0;
    bool overflow = false;
    void put(Ch c)
    {
        // With cap 4, units go to indices 0 to 2 and index 3 is left for the terminator. Writing
        // the test as len + 1 < cap also holds for cap 0, where cap - 1 would wrap.
        if (dst && len + 1 < cap)
            dst[len] = c;
        else
            overflow = true;
        ++len;
    }
    void finish()
    {
        if (!dst || cap == 0) return;
        // Cut output is terminated in the last slot, shorter output right after its last unit.
        dst[len < cap ? len : cap - 1] = 0;
    }
};

// Converts src (n units of From) to To, one character at a time, calling out(unit) for every unit produced.
// Lead bytes of the ANSI side stay paired; a character whose conversion fails gives '?'.
int convert_char_ansi_to_wide(const char* s, size_t n, char16_t* out)
{
    if (!t_conv.open(g_acp.load())) {
        // Without any converter ASCII still passes and everything else becomes '?'.
        out[0] = (uint8_t)s[0] < 0x80 ? (char16_t)(uint8_t)s[0] : u'?';
        return 1;
    }
    char* in = const_cast<char*>(s);
    size_t inleft = n;
    char buf[8];
    char* o = buf;
    size_t oleft = sizeof buf;
    // Puts the descriptor back into its initial state, so that a failed character before this one
    // cannot affect it.
    iconv(t_conv.to_wide, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(t_conv.to_wide, &in, &inleft, &o, &oleft);
    // Leftover input counts as failure too, so the caller can advance by the whole character
    // whatever happened.
    if (r == (size_t)-1 || inleft != 0) {
        out[0] = u'?';
        return 1;
    }
    int units = (int)((sizeof buf - oleft) / 2);
    // The units are put together from low and high byte, which gives the same result on a host of
    // either byte order.
    for (int i = 0; i < units; ++i) out[i] = (char16_t)((uint8_t)buf[2 * i] | ((uint8_t)buf[2 * i + 1] << 8));
    return units;
}

// The reverse for one character: n is 1, or 2 for a surrogate pair, since inbuf holds 4 bytes. out
// needs room for 8 bytes, and the result is the number of bytes written.
int convert_char_wide_to_ansi(const char16_t* s, size_t n, char* out)
{
    if (!t_conv.open(g_acp.load())) {
        out[0] = s[0] < 0x80 ? (char)s[0] : '?';
        return 1;
    }
    char inbuf[4];
    for (size_t i = 0; i < n; ++i) {
        // Low byte first, to match the UTF-16LE name the descriptor was opened with.
        inbuf[2 * i] = (char)(s[i] & 0xFF);
        inbuf[2 * i + 1] = (char)(s[i] >> 8);
    }
    char* in = inbuf;
    size_t inleft = n * 2;
    char buf[8];
    char* o = buf;
    size_t oleft = sizeof buf;
    iconv(t_conv.from_wide, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(t_conv.from_wide, &in, &inleft, &o, &oleft);
    if (r == (size_t)-1 || inleft != 0) {
        out[0] = '?';
        return 1;
    }
    int len = (int)(sizeof buf - oleft);
    std::memcpy(out, buf, len);
    return len;
}

// Calls emit(unit) for each UTF-16 unit of the ANSI text s[0..n).
template <typename F>
void each_wide_of_ansi(const char* s, size_t n, F&& emit)
{
    size_t i = 0;
    const int cp = g_acp.load();
    while (i < n) {
        uint8_t b = (uint8_t)s[i];
        if (b < 0x80) {  // every supported code page is ASCII below 0x80
            emit((char16_t)b);
            ++i;
            continue;
        }
        // The trail byte must be taken together with its lead byte because it can lie in the ASCII
        // range: in 932 the bytes 0x83 0x41 are one katakana character, and read singly the second
        // would come out as 'A'. A lead byte at the very end is converted alone.
        size_t clen = (codepage_is_lead(cp, b) && i + 1 < n) ? 2 : 1;
        char16_t out[4];
        int m = convert_char_ansi_to_wide(s + i, clen, out);
        for (int k = 0; k < m; ++k) emit(out[k]);
        i += clen;
    }
}

// Calls emit(bytes, count) for each ANSI character of the UTF-16 text s[0..n).
template <typename F>
void each_ansi_of_wide(const char16_t* s, size_t n, F&& emit)
{
    size_t i = 0;
    while (i < n) {
        char16_t c = s[i];
        if (c < 0x80) {
            char b = (char)c;
            emit(&b, 1);
            ++i;
            continue;
        }
        // A high surrogate is joined with the low one after it. A surrogate without its partner
        // goes to the converter alone.
        size_t clen = (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ? 2 : 1;
        char out[8];
        int m = convert_char_wide_to_ansi(s + i, clen, out);
        emit(out, (size_t)m);
        i += clen;
    }
}

template <typename Ch>
size_t unit_len(const Ch* s)
{
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

// Zero and negative values select 932.
void acp_set(int codepage) { g_acp.store(codepage > 0 ? codepage : 932); }
int acp_get() { return g_acp.load(); }

int codepage_is_lead(int codepage, uint8_t b)
{
    switch (codepage) {
    case 932:
        // The gap from 0xA0 to 0xDF is single-byte: it holds the half-width katakana.
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    default:
        return 0;
    }
}

int acp_is_lead_byte(uint8_t byte) { return codepage_is_lead(g_acp.load(), byte); }

namespace {

// Runs a converter (each_wide_of_ansi / each_ansi_of_wide) into a destination with the conventions of
// acp_to_wide / acp_from_wide: size query with no destination, all-or-nothing with an empty string.
template <typename Out, typename In, typename Each>
int convert_into(const In* src, size_t n, bool with_term, Out* dst, int dst_cap, Each each)
{
    size_t count = 0;
    bool fits = true;
    // Counting goes on after the buffer is full, which lets the same lambda serve the size query
    // and the real conversion.
    auto put = [&](Out u) {
        if (dst && count < (size_t)dst_cap)
            dst[count] = u;
        else if (dst)
            fits = false;
        ++count;
    };
    each(src, n, put);
    // The terminator counts like any other unit. For "AB" with src_len -1 the count is 3, so a
    // dst_cap of 2 fails; with an explicit length of 2 it fits and no terminator is written.
    if (with_term) put(0);
    // Only a null destination with capacity 0 is a size query; a null destination with any other
    // capacity gives 0.
    if (!dst) return dst_cap == 0 ? (int)count : 0;
    if (!fits) {
        if (dst_cap > 0) dst[0] = 0;
        return 0;
    }
    return (int)count;
}

}  // namespace

int acp_to_wide(const char* src, int src_len, char16_t* dst, int dst_cap)
{
    if (!src || dst_cap < 0) return 0;
    size_t n = src_len < 0 ? std::strlen(src) : (size_t)src_len;
    return convert_into(src, n, src_len < 0, dst, dst_cap, [](const char* s, size_t len, auto& put) {
        // The generic lambda lets convert_into pass its local put without a std::function.
        each_wide_of_ansi(s, len, [&](char16_t u) { put(u); });
    });
}

int acp_from_wide(const char16_t* src, int src_len, char* dst, int dst_cap)
{
    if (!src || dst_cap < 0) return 0;
    size_t n = src_len < 0 ? unit_len(src) : (size_t)src_len;
    return convert_into(src, n, src_len < 0, dst, dst_cap, [](const char16_t* s, size_t len, auto& put) {
        each_ansi_of_wide(s, len, [&](const char* b, size_t m) {
            // One wide character can give several bytes, and each is counted against dst_cap
            // separately.
            for (size_t k = 0; k < m; ++k) put(b[k]);
        });
    });
}

std::string utf16_to_utf8(const char16_t* text, size_t len)
{
    std::string out;
    if (!text) return out;
    // SIZE_MAX stands for a zero-terminated source; with an explicit length, zero units inside the
    // text are converted like others.
    if (len == SIZE_MAX) len = unit_len(text);
    for (size_t i = 0; i < len; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < len && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits above 0x10000. For D83D DE00 this is 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes one sequence at a time, checking its form before anything is written, so the output
// never holds a lone surrogate.
std::u16string utf8_to_utf16(const char* text, size_t len)
{
    std::u16string out;
    if (!text) return out;
    if (len == SIZE_MAX) len = std::strlen(text);
    const uint8_t* s = (const uint8_t*)text;
    size_t i = 0;
    while (i < len) {
        uint8_t b = s[i];
        uint32_t c;
        size_t need;
        uint32_t min;
        if (b < 0x80) {
            out += (char16_t)b;
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            // need is the number of continuation bytes and min the smallest value that really
            // requires this length.
            c = b & 0x1F, need = 1, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, need = 2, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, need = 3, min = 0x10000;
        } else {
            // A stray continuation byte or an impossible lead byte is replaced on its own, and
            // decoding resumes at the next byte.
            out += u'\xFFFD';
            ++i;
            continue;
        }
        size_t k = 1;
        // k stops at the first byte that does not continue the sequence, so k <= need afterwards
        // means it was cut short.
        for (; k <= need && i + k < len && (s[i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (s[i + k] & 0x3F);
        // The min test refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Encoded
        // surrogates and values above 0x10FFFF are refused as well.
        if (k <= need || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\xFFFD';
            // Only the bytes that belonged to the broken sequence are skipped. For E3 41 k is 1,
            // so one U+FFFD is written and 'A' is still read as itself.
            i += k;
            continue;
        }
        i += k;
        if (c >= 0x10000) {
            c -= 0x10000;
            // The reverse split: 0x1F600 less 0x10000 is 0xF600, giving D800 + 0x3D and DC00 +
            // 0x200.
            out += (char16_t)(0xD800 + (c >> 10));
            out += (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            out += (char16_t)c;
        }
    }
    return out;
}

std::string acp_to_utf8(const char* text)
{
    if (!text) return {};
    std::u16string w;
    each_wide_of_ansi(text, std::strlen(text), [&](char16_t u) { w += u; });
    return utf16_to_utf8(w.data(), w.size());
}

// Goes through UTF-16 in both directions, so broken UTF-8 first becomes U+FFFD and then whatever
// the code page makes of that. A null text gives an empty string.
std::string utf8_to_acp(const char* text)
{
    std::u16string w = utf8_to_utf16(text);
    std::string out;
    each_ansi_of_wide(w.data(), w.size(), [&](const char* b, size_t m) { out.append(b, m); });
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Formatter

namespace {

// One parsed conversion specification. The text width flags are kept apart from len because 'w'
// affects only strings and characters, not the size of an integer argument.
struct Conv {
    bool left = false, zero = false, plus = false, space = false, alt = false;
    int width = 0;
    // -1 means no precision was given, which differs from 0: a value of 0 with precision 0 prints
    // no digits.
    int prec = -1;
    enum Len { None, HH, H, L, LL, Z, J, T, LD } len = None;
    bool len_l = false;  // an 'l' or 'w' that selects wide text for s/c
    bool len_h = false;  // an 'h' that selects ANSI text for s/c
};

template <typename Ch>
void pad(Sink<Ch>& out, int n, Ch c)
{
    for (int i = 0; i < n; ++i) out.put(c);
}

// Writes a number given as ASCII digits with sign/prefix, precision and width applied.
template <typename Ch>
void emit_number(Sink<Ch>& out, const Conv& sp, const char* prefix, const char* digits, int ndig)
{
    // The prefix counts toward the width but not toward the precision. "%8.3d" with -42 has prefix
    // 1, zeros 1 and digits 2, so fill is 4 and the result is "    -042".
    int plen = (int)std::strlen(prefix);
    int zeros = sp.prec > ndig ? sp.prec - ndig : 0;
    int body = plen + zeros + ndig;
    int fill = sp.width > body ? sp.width - body : 0;
    // Zero filling gives way to '-' and to an explicit precision.
    bool zero_pad = sp.zero && !sp.left && sp.prec < 0;
    if (!sp.left && !zero_pad) pad(out, fill, (Ch)' ');
    for (int i = 0; i < plen; ++i) out.put((Ch)prefix[i]);
    // Zeros go between sign and digits, blanks before the sign: "%06d" with -42 gives "-00042".
    if (zero_pad) pad(out, fill, (Ch)'0');
    pad(out, zeros, (Ch)'0');
    for (int i = 0; i < ndig; ++i) out.put((Ch)digits[i]);
    if (sp.left) pad(out, fill, (Ch)' ');
}

// sign is whatever precedes the digits: a sign, a base prefix such as "0x", or nothing. v is the
// magnitude, so the caller has already removed a minus.
template <typename Ch>
void emit_unsigned(Sink<Ch>& out, const Conv& sp, uint64_t v, int base, bool upper, const char* sign)
{
    char digits[72];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[72];
    if (v == 0 && sp.prec == 0) {
        n = 0;
    } else {
        // The digits come out lowest first and are reversed below. The do loop makes a value of 0
        // yield one "0".
        do {
            tmp[n++] = set[v % base];
            v /= base;
        } while (v);
    }
    for (int i = 0; i < n; ++i) digits[i] = tmp[n - 1 - i];
    emit_number(out, sp, sign, digits, n);
}

// Text of the same unit type as the format.
template <typename Ch>
void emit_same(Sink<Ch>& out, const Conv& sp, const Ch* s)
{
    static const char null_text[] = "(null)";
    size_t n = 0;
    if (!s) {
        n = sizeof null_text - 1;
        // The precision cuts the replacement text as well: "%.3s" with a null pointer prints
        // "(nu".
        if (sp.prec >= 0 && (size_t)sp.prec < n) n = sp.prec;
    } else {
        while (s[n] && (sp.prec < 0 || n < (size_t)sp.prec)) ++n;
    }
    int fill = sp.width > (int)n ? sp.width - (int)n : 0;
    if (!sp.left) pad(out, fill, (Ch)' ');
    for (size_t i = 0; i < n; ++i) out.put(s ? s[i] : (Ch)null_text[i]);
    if (sp.left) pad(out, fill, (Ch)' ');
}

// ANSI text into a wide format.
void emit_other(Sink<char16_t>& out, const Conv& sp, const char* s)
{
    if (!s) return emit_same<char16_t>(out, sp, nullptr);
    size_t total = 0;
    // A first pass only counts, because right-aligned padding has to be written before the text.
    // Precision and width are in converted UTF-16 units, not source bytes.
    each_wide_of_ansi(s, std::strlen(s), [&](char16_t) { ++total; });
    if (sp.prec >= 0 && (size_t)sp.prec < total) total = sp.prec;
    int fill = sp.width > (int)total ? sp.width - (int)total : 0;
    if (!sp.left) pad(out, fill, u' ');
    size_t k = 0;
    // Runs the same walk again; units past the limit are produced but dropped.
    each_wide_of_ansi(s, std::strlen(s), [&](char16_t u) {
        if (k++ < total) out.put(u);
    });
    if (sp.left) pad(out, fill, u' ');
}

// Wide text into an ANSI format; a double-byte character is never cut by the precision.
void emit_other(Sink<char>& out, const Conv& sp, const char16_t* s)
{
    if (!s) return emit_same<char>(out, sp, nullptr);
    size_t n = unit_len(s);
    // Bytes shown: whole characters up to the precision.
    size_t shown = 0;
    // Once a character does not fit, nothing after it may be taken, or a later single-byte
    // character could slip into the gap.
    bool stopped = false;
    each_ansi_of_wide(s, n, [&](const char*, size_t m) {
        if (stopped) return;
        // With precision 3 and two double-byte characters the first brings shown to 2 and the
        // second would make 4, so 2 bytes are printed.
        if (sp.prec >= 0 && shown + m > (size_t)sp.prec) stopped = true;
        else shown += m;
    });
    int fill = sp.width > (int)shown ? sp.width - (int)shown : 0;
    if (!sp.left) pad(out, fill, ' ');
    size_t put = 0;
    stopped = false;
    each_ansi_of_wide(s, n, [&](const char* b, size_t m) {
        if (stopped) return;
        // Stops at the same character as the counting pass, so the bytes written match the padding
        // computed from shown.
        if (put + m > shown) {
            stopped = true;
            return;
        }
        for (size_t i = 0; i < m; ++i) out.put(b[i]);
        put += m;
    });
    if (sp.left) pad(out, fill, ' ');
}

template <typename Ch>
void emit_float(Sink<Ch>& out, const Conv& sp, char conv, double v)
{
    // The specification is rebuilt as a narrow format and left to snprintf, which then applies
    // sign, padding and rounding.
    char fmt[32];
    int k = 0;
    fmt[k++] = '%';
    if (sp.left) fmt[k++] = '-';
    if (sp.zero) fmt[k++] = '0';
    if (sp.plus) fmt[k++] = '+';
    if (sp.space) fmt[k++] = ' ';
    if (sp.alt) fmt[k++] = '#';
    fmt[k++] = '*';
    fmt[k++] = '.';
    fmt[k++] = '*';
    fmt[k++] = conv;
    fmt[k] = 0;
    char buf[512];
    // A precision of -1 passed through '*' counts as not given, so the usual default applies.
    int n = std::snprintf(buf, sizeof buf, fmt, sp.width, sp.prec, v);
    if (n < 0) return;
    // snprintf returns the full length even when it had to cut, and the copy below must stay
    // inside buf.
    if (n >= (int)sizeof buf) n = (int)sizeof buf - 1;
    for (int i = 0; i < n; ++i) out.put((Ch)buf[i]);
}

// Parses the format once from left to right and consumes the arguments in that order. Each
// specification is read as flags, width, precision, length and conversion letter, then handed to
// one of the emit functions.
template <typename Ch>
int format_impl(Ch* dst, size_t cap, const Ch* f, va_list ap)
{
    Sink<Ch> out{dst, cap};
    if (!f) {
        out.finish();
        return 0;
    }
    constexpr bool wide_fmt = sizeof(Ch) == 2;
    while (*f) {
        if (*f != '%') {
            out.put(*f++);
            continue;
        }
        ++f;
        if (*f == '%') {
            out.put((Ch)'%');
            ++f;
            continue;
        }
        Conv sp;
        for (;; ++f) {
            if (*f == '-') sp.left = true;
            else if (*f == '0') sp.zero = true;
            else if (*f == '+') sp.plus = true;
            else if (*f == ' ') sp.space = true;
            else if (*f == '#') sp.alt = true;
            else break;
        }
        if (*f == '*') {
            int w = va_arg(ap, int);
            if (w < 0) {
                sp.left = true;
                // INT32_MIN has no positive counterpart in an int, so it becomes width 0.
                w = w == INT32_MIN ? 0 : -w;
            }
            sp.width = w;
            ++f;
        } else {
            while (*f >= '0' && *f <= '9') {
                // Digits beyond the limit are skipped without being added, so a long run cannot
                // overflow: the largest value reached is 99999 * 10 + 9.
                if (sp.width < 100000) sp.width = sp.width * 10 + (*f - '0');
                ++f;
            }
        }
        if (*f == '.') {
            ++f;
            sp.prec = 0;
            if (*f == '*') {
                int p = va_arg(ap, int);
                // A negative precision argument means none was given.
                sp.prec = p < 0 ? -1 : p;
                ++f;
            } else {
                while (*f >= '0' && *f <= '9') {
                    if (sp.prec < 100000) sp.prec = sp.prec * 10 + (*f - '0');
                    ++f;
                }
            }
        }
        if (sp.width > 100000) sp.width = 100000;
        // Length modifiers.
        if (*f == 'h') {
            ++f;
            sp.len_h = true;
            sp.len = Conv::H;
            if (*f == 'h') {
                sp.len = Conv::HH;
                ++f;
            }
        } else if (*f == 'l') {
            ++f;
            sp.len_l = true;
            sp.len = Conv::L;
            if (*f == 'l') {
                sp.len = Conv::LL;
                ++f;
            }
        } else if (*f == 'w') {
            ++f;
            sp.len_l = true;
        } else if (*f == 'L') {
            ++f;
            sp.len = Conv::LD;
        } else if (*f == 'z') {
            ++f;
            sp.len = Conv::Z;
        } else if (*f == 'j') {
            ++f;
            sp.len = Conv::J;
        } else if (*f == 't') {
            ++f;
            sp.len = Conv::T;
        } else if (*f == 'I') {
            // The tests stop at the first mismatch, so a format that ends right after 'I' is not
            // read past its terminator.
            if (f[1] == '6' && f[2] == '4') {
                f += 3;
                sp.len = Conv::LL;
            } else if (f[1] == '3' && f[2] == '2') {
                f += 3;
                sp.len = Conv::None;
            } else {
                ++f;
                sp.len = Conv::Z;
            }
        }
        Ch c = *f;
        // The format ended inside a specification; nothing is printed for it and no value is
        // fetched.
        if (!c) break;
        ++f;
        switch (c) {
        case 'd':
        case 'i': {
            int64_t v;
            switch (sp.len) {
            case Conv::LL:
            case Conv::J: v = va_arg(ap, long long); break;
            case Conv::Z:
            case Conv::T: v = (int64_t)va_arg(ap, ptrdiff_t); break;
            // Small types arrive promoted to int, and the cast brings back their own range: 65535
            // with 'h' prints as -1.
            case Conv::H: v = (short)va_arg(ap, int); break;
            case Conv::HH: v = (signed char)va_arg(ap, int); break;
            // Conv::L lands here as well, because 'l' means 32 bits in these formats although long
            // may be wider on the host.
            default: v = va_arg(ap, int); break;
            }
            // Negating in unsigned arithmetic also gives the right magnitude for the lowest 64-bit
            // value, which has no positive int64_t.
            uint64_t mag = v < 0 ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
            const char* sign = v < 0 ? "-" : sp.plus ? "+" : sp.space ? " " : "";
            emit_unsigned(out, sp, mag, 10, false, sign);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uint64_t v;
            switch (sp.len) {
            case Conv::LL:
            case Conv::J: v = va_arg(ap, unsigned long long); break;
            case Conv::Z:
            case Conv::T: v = va_arg(ap, size_t); break;
            case Conv::H: v = (unsigned short)va_arg(ap, unsigned); break;
            case Conv::HH: v = (unsigned char)va_arg(ap, unsigned); break;
            default: v = va_arg(ap, unsigned); break;
            }
            int base = c == 'u' ? 10 : c == 'o' ? 8 : 16;
            const char* prefix = "";
            // Zero gets no prefix even with '#'.
            if (sp.alt && v != 0) prefix = c == 'x' ? "0x" : c == 'X' ? "0X" : c == 'o' ? "0" : "";
            emit_unsigned(out, sp, v, base, c == 'X', prefix);
            break;
        }
        case 'p': {
            void* p = va_arg(ap, void*);
            Conv ps = sp;
            // A precision of 16 pads the address with zeros to full 64-bit length; the digits are
            // upper case and carry no "0x".
            ps.prec = 16;
            ps.zero = false;
            emit_unsigned(out, ps, (uint64_t)(uintptr_t)p, 16, true, "");
            break;
        }
        case 'c':
        case 'C': {
            int v = va_arg(ap, int);
            // Which form the argument has: the format's own for 'c', the other for 'C'; h/l override.
            bool arg_wide = (c == 'c') == wide_fmt;
            if (sp.len_h) arg_wide = false;
            if (sp.len_l) arg_wide = true;
            Ch one[3] = {0, 0, 0};
            if (arg_wide == wide_fmt) {
                one[0] = (Ch)v;
                // emit_same measures text up to its terminator, so a zero character would have
                // length 0 and needs its own path.
                if (!one[0]) {
                    // a zero character is written as itself
                    int fill = sp.width > 1 ? sp.width - 1 : 0;
                    if (!sp.left) pad(out, fill, (Ch)' ');
                    out.put((Ch)0);
                    if (sp.left) pad(out, fill, (Ch)' ');
                    break;
                }
                Conv s2 = sp;
                // Precision is dropped for characters; otherwise "%.0c" would print nothing.
                s2.prec = -1;
                emit_same(out, s2, one);
            } else if constexpr (wide_fmt) {
                char a[2] = {(char)v, 0};
                Conv s2 = sp;
                s2.prec = -1;
                emit_other(out, s2, a);
            } else {
                char16_t w[2] = {(char16_t)v, 0};
                Conv s2 = sp;
                s2.prec = -1;
                emit_other(out, s2, w);
            }
            break;
        }
        case 's':
        case 'S': {
            // In a wide format 's' gives true == true, so wide, and 'S' gives ANSI. In an ANSI
            // format 's' gives true == false, so ANSI, and 'S' gives wide.
            bool arg_wide = (c == 's') == wide_fmt;
            if (sp.len_h) arg_wide = false;
            if (sp.len_l) arg_wide = true;
            if (arg_wide == wide_fmt) {
                emit_same(out, sp, va_arg(ap, const Ch*));
            } else if constexpr (wide_fmt) {
                emit_other(out, sp, va_arg(ap, const char*));
            } else {
                emit_other(out, sp, va_arg(ap, const char16_t*));
            }
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            double v = sp.len == Conv::LD ? (double)va_arg(ap, long double) : va_arg(ap, double);
            emit_float(out, sp, (char)c, v);
            break;
        }
        case 'n':
            (void)va_arg(ap, void*);  // never written through
            break;
        default:
            // Unknown conversion: the character itself, as the original run time prints it.
            out.put(c);
            break;
        }
    }
    out.finish();
    // The first unit that was not stored decides this. A text of 3 units needs cap 4, and a null
    // dst gives -1 for any non-empty output, so there is no size query here.
    if (out.overflow) return -1;
    return (int)out.len;
}

}  // namespace

int wfmt_v(char16_t* dst, size_t cap, const char16_t* fmt, va_list ap)
{
    va_list copy;
    // Working on a copy leaves the caller's ap where it was, so the same arguments can be
    // formatted again.
    va_copy(copy, ap);
    int r = format_impl<char16_t>(dst, cap, fmt, copy);
    va_end(copy);
    return r;
}

int afmt_v(char* dst, size_t cap, const char* fmt, va_list ap)
{
    va_list copy;
    va_copy(copy, ap);
    int r = format_impl<char>(dst, cap, fmt, copy);
    va_end(copy);
    return r;
}

int wfmt(char16_t* dst, size_t cap, const char16_t* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = wfmt_v(dst, cap, fmt, ap);
    va_end(ap);
    return r;
}

int afmt(char* dst, size_t cap, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = afmt_v(dst, cap, fmt, ap);
    va_end(ap);
    return r;
}

}  // namespace platform
