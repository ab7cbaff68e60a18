/*
 * Converts, copies, compares, parses, hashes and formats text held as ANSI bytes or UTF-16 units,
 * and cuts paths into folder, stem and extension. The dispatching forms test the wide flag and
 * cast their void pointers for one of two typed versions, so a flag that doesn't match the buffer
 * misreads it. ANSI path scans step over whole double-byte characters, asking the platform
 * directly and not the CCODE_PAGE switch. Nothing is allocated: results go to caller buffers,
 * through fixed stack work areas where needed, and copies without a count or cap rely on the
 * caller for room.
 */
#include "engine/base/str.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"

int wide_flag(int wide) { return wide == -1 ? 1 : wide; }

// ---------------------------------------------------------------------------------------------------------
// Code page switch

void codepage_construct(CCODE_PAGE* cp) { cp->value = 0; }
void codepage_set(CCODE_PAGE* cp, int value) { cp->value = value; }

int codepage_is_lead_byte(const CCODE_PAGE* cp, uint8_t byte)
{
    // A null cp falls through to the system code page, the same as value 0.
    if (cp && cp->value == 1) return 0;
    return platform::acp_is_lead_byte(byte);
}

CCODE_PAGE* codepage_engine()
{
    // One instance lives for the whole run, so a codepage_set through the returned pointer is seen
    // by all callers.
    static CCODE_PAGE cp{0};
    return &cp;
}

// ---------------------------------------------------------------------------------------------------------
// Conversion

int str_wide_to_ansi(char* dst, const char16_t* src, int cap)
{
    if (!dst || cap <= 0) return 0;
    // A null source gives the same result as text that doesn't fit: empty destination and 0. An
    // empty source gives 1, because the terminator is counted.
    if (!src) {
        dst[0] = 0;
        return 0;
    }
    return platform::acp_from_wide(src, -1, dst, cap);
}

int str_ansi_to_wide(char16_t* dst, const char* src, int cap)
{
    if (!dst || cap <= 0) return 0;
    if (!src) {
        dst[0] = 0;
        return 0;
    }
    return platform::acp_to_wide(src, -1, dst, cap);
}

// ---------------------------------------------------------------------------------------------------------
// Append and copy

char* str_cat_a(char* dst, const char* src)
{
    std::strcat(dst, src);
    return dst;
}

int str_cat_w(char16_t* dst, const char16_t* src)
{
    // dst must already be terminated; the copy starts on its old terminator.
    str_copy_w(dst + str_len_w(dst), src);
    return 0;
}

int str_cat_aw(void* dst, const void* src, int wide)
{
    if (wide) return str_cat_w((char16_t*)dst, (const char16_t*)src);
    str_cat_a((char*)dst, (const char*)src);
    return 0;
}

int str_cat_aw2(void* dst, const char16_t* wide_text, const char* ansi_text, int wide)
{
    // Only the text chosen by the flag is read, so the other pointer may be null.
    return wide ? str_cat_aw(dst, wide_text, wide) : str_cat_aw(dst, ansi_text, 0);
}

int str_cat_convert(void* dst, const char* ansi_text, int wide)
{
    if (!wide) return str_cat_aw(dst, ansi_text, 0);
    char16_t tmp[STR_MAX_PATH];
    // Text that doesn't fit tmp leaves it empty, so nothing is appended and the result is still 0.
    str_ansi_to_wide(tmp, ansi_text);
    return str_cat_w((char16_t*)dst, tmp);
}

char* str_copy_a(char* dst, const char* src)
{
    std::strcpy(dst, src);
    return dst;
}

int str_copy_w(char16_t* dst, const char16_t* src)
{
    // Copies forward and ends after the terminator is written. dst must not start inside the
    // source text, or the terminator would be overwritten before it is read.
    while ((*dst++ = *src++) != 0) {
    }
    return 0;
}

int str_copy_aw(void* dst, const void* src, int wide)
{
    if (wide) return str_copy_w((char16_t*)dst, (const char16_t*)src);
    str_copy_a((char*)dst, (const char*)src);
    return 0;
}

int str_copy_aw2(void* dst, const char16_t* wide_text, const char* ansi_text, int wide)
{
    return wide ? str_copy_aw(dst, wide_text, wide) : str_copy_aw(dst, ansi_text, 0);
}

template <typename Ch>
static int copy_n(Ch* dst, const Ch* src, int n)
{
    // A null source or n <= 0 leaves i at 0 and gives an empty string. With n = 3, "abcdef"
    // becomes "abc" and the terminator lands in dst[3], hence the n + 1 characters needed.
    int i = 0;
    if (src)
        for (; i < n && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return i;
}

int str_copy_n_a(char* dst, const char* src, int n) { return copy_n(dst, src, n); }
int str_copy_n_w(char16_t* dst, const char16_t* src, int n) { return copy_n(dst, src, n); }
int str_copy_n_aw(void* dst, const void* src, int n, int wide)
{
    return wide ? copy_n((char16_t*)dst, (const char16_t*)src, n) : copy_n((char*)dst, (const char*)src, n);
}

// ---------------------------------------------------------------------------------------------------------
// Compare, length

template <typename U, typename Ch>
static int cmp_n(const Ch* a, const Ch* b, long n)
{
    // A negative n means no limit; the loop then ends at a difference or at a shared terminator.
    for (long i = 0; n < 0 || i < n; ++i) {
        // The cast makes bytes from 0x80 up sort after ASCII even where char is signed. A shorter
        // text sorts first: "ab" against "abc" compares 0 with 'c' and gives -1.
        U x = (U)a[i], y = (U)b[i];
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

int str_cmp_a(const char* a, const char* b) { return cmp_n<uint8_t>(a, b, -1); }
int str_cmp_w(const char16_t* a, const char16_t* b) { return cmp_n<char16_t>(a, b, -1); }
int str_cmp_aw(const void* a, const void* b, int wide)
{
    return wide ? str_cmp_w((const char16_t*)a, (const char16_t*)b) : str_cmp_a((const char*)a, (const char*)b);
}

// Zero and negative counts must be caught here, since cmp_n would take a negative one as
// unlimited.
int str_ncmp_a(const char* a, const char* b, int n) { return n <= 0 ? 0 : cmp_n<uint8_t>(a, b, n); }
int str_ncmp_w(const char16_t* a, const char16_t* b, int n) { return n <= 0 ? 0 : cmp_n<char16_t>(a, b, n); }
int str_ncmp_aw(const void* a, const void* b, int n, int wide)
{
    return wide ? str_ncmp_w((const char16_t*)a, (const char16_t*)b, n)
                : str_ncmp_a((const char*)a, (const char*)b, n);
}

int str_len_a(const char* s) { return s ? (int)std::strlen(s) : 0; }
int str_len_w(const char16_t* s)
{
    int n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}
int str_len_aw(const void* s, int wide) { return wide ? str_len_w((const char16_t*)s) : str_len_a((const char*)s); }

int str_not_empty_a(const char* s) { return s && s[0] ? 1 : 0; }
int str_not_empty_w(const char16_t* s) { return s && s[0] ? 1 : 0; }
int str_not_empty_aw(const void* s, int wide)
{
    return wide ? str_not_empty_w((const char16_t*)s) : str_not_empty_a((const char*)s);
}

// ---------------------------------------------------------------------------------------------------------
// Numbers and hash

// strtoul / strtol over units of either form, result cut to 32 bits as the original run time does.
template <typename Ch>
static int32_t to_int(const Ch* s)
{
    if (!s) return 0;
    int len = 0;
    while (s[len] && len < 3) ++len;
    // The prefix must be the very first characters. "0x" alone has length 2 and is read as
    // decimal, giving 0; " 0x10" also gives 0, because the decimal reader stops at the x.
    if (len >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // strtoul: hex digits after the prefix; values past 32 bits saturate at 0xFFFFFFFF.
        uint64_t v = 0;
        for (const Ch* p = s + 2;; ++p) {
            int d;
            if (*p >= '0' && *p <= '9') d = *p - '0';
            else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
            else break;
            v = v * 16 + d;
            // Holding v one above the 32-bit range remembers the overflow and keeps v * 16 from
            // overflowing 64 bits, however many digits follow. "0x1FFFFFFFF" ends as 0xFFFFFFFF,
            // returned as -1.
            if (v > 0xFFFFFFFFull) v = 0x100000000ull;
        }
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
        return (int32_t)(uint32_t)v;
    }
    const Ch* p = s;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') {
        neg = *p == '-';
        ++p;
    }
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // The cap is 2147483648, one more than INT32_MAX, so that "-2147483648" survives the
        // negation exactly. Without a minus sign the same digits are cut to 2147483647 below.
        if (v > 0x80000000ll) v = 0x80000000ll;  // strtol saturates
        ++p;
    }
    if (neg) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return (int32_t)v;
}

int32_t str_to_int_a(const char* s) { return to_int(s); }
int32_t str_to_int_w(const char16_t* s) { return to_int(s); }
int32_t str_to_int_aw(const void* s, int wide)
{
    return wide ? str_to_int_w((const char16_t*)s) : str_to_int_a((const char*)s);
}

static int32_t finish_hash(uint32_t h)
{
    int32_t v = (int32_t)h;
    // INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow. It is the
    // one negative result a caller can get.
    if (v == INT32_MIN) return v;
    return v < 0 ? -v : v;
}

int32_t str_hash_a(const char* s, int len)
{
    uint32_t h = 0;
    if (!s) return 0;
    // A len of 0 or more hashes exactly that many bytes, even past a zero byte. "ab" gives 97 * 37
    // + 98 = 3687. Bytes from 0x80 up are sign-extended, so they add a different value than the
    // wide form adds for a unit with the same number.
    for (int i = 0; len < 0 ? s[i] != 0 : i < len; ++i) h = h * 37u + (uint32_t)(int32_t)(signed char)s[i];
    return finish_hash(h);
}

int32_t str_hash_w(const char16_t* s, int len)
{
    uint32_t h = 0;
    if (!s) return 0;
    for (int i = 0; len < 0 ? s[i] != 0 : i < len; ++i) h = h * 37u + (uint32_t)s[i];
    return finish_hash(h);
}

// ---------------------------------------------------------------------------------------------------------
// Paths

// Byte offset of the last backslash of an ANSI path, walking whole characters; -1 when there is none.
static int last_backslash_a(const char* path)
{
    int last = -1;
    for (int i = 0; path[i];) {
        // A trail byte can have the value of a backslash, so the pair is skipped together. A lead
        // byte right before the terminator advances by one only, which keeps the scan from
        // stepping past the end.
        if (platform::acp_is_lead_byte((uint8_t)path[i]) && path[i + 1]) {
            i += 2;
            continue;
        }
        if (path[i] == '\\') last = i;
        ++i;
    }
    return last;
}

// Byte offset of the last dot of an ANSI text, walking whole characters; -1 when there is none.
static int last_dot_a(const char* text)
{
    int last = -1;
    for (int i = 0; text[i];) {
        // Trail bytes are skipped here too, so the offset returned is that of a real single-byte
        // dot.
        if (platform::acp_is_lead_byte((uint8_t)text[i]) && text[i + 1]) {
            i += 2;
            continue;
        }
        if (text[i] == '.') last = i;
        ++i;
    }
    return last;
}

// No pair handling is needed: surrogate halves never have the value of a backslash or a dot.
static int last_of_w(const char16_t* s, char16_t c)
{
    int last = -1;
    for (int i = 0; s[i]; ++i)
        if (s[i] == c) last = i;
    return last;
}

int path_dir_a(char* dst, const char* path)
{
    int k = path ? last_backslash_a(path) : -1;
    if (k < 0) {
        dst[0] = 0;
        return 1;
    }
    // memmove lets dst and path be the same buffer. For "a\b.txt" k is 1, so two bytes are kept
    // and the result is "a\".
    std::memmove(dst, path, k + 1);
    dst[k + 1] = 0;
    return 0;
}

int path_dir_w(char16_t* dst, const char16_t* path)
{
    int k = path ? last_of_w(path, u'\\') : -1;
    if (k < 0) {
        dst[0] = 0;
        return 1;
    }
    std::memmove(dst, path, (k + 1) * sizeof(char16_t));
    dst[k + 1] = 0;
    return 0;
}

int path_dir_aw(void* dst, const void* path, int wide)
{
    return wide ? path_dir_w((char16_t*)dst, (const char16_t*)path) : path_dir_a((char*)dst, (const char*)path);
}

int path_ext_w(char16_t* dst, const char16_t* path, int lower)
{
    int k = path ? last_of_w(path, u'.') : -1;
    if (k < 0) {
        dst[0] = 0;
        return 0;
    }
    // The length is taken before anything is written, because dst may be path itself; j never
    // passes i, so each unit is read before it is overwritten. path_ext_w_to_a depends on this.
    // For "Sub\A.TXT" with lower set, dst gets ".txt" and the result is 9. A dot in a folder name
    // counts as well: "a.b\c" gives ".b\c".
    int n = str_len_w(path);
    int j = 0;
    for (int i = k; i < n; ++i, ++j) {
        char16_t c = path[i];
        // Only ASCII letters are lowered.
        if (lower && c >= u'A' && c <= u'Z') c = (char16_t)(c - u'A' + u'a');
        dst[j] = c;
    }
    dst[j] = 0;
    return n;
}

int path_ext_w_to_a(char* dst, const char16_t* path, int lower)
{
    char16_t tmp[STR_MAX_PATH];
    tmp[0] = 0;
    if (path && str_len_w(path) >= STR_MAX_PATH) {
        // Take the extension from a bounded copy of the tail.
        int n = str_len_w(path);
        // The last 259 units plus the terminator fill tmp exactly. A last dot further back than
        // that isn't found, and the result is then 0.
        str_copy_n_w(tmp, path + n - (STR_MAX_PATH - 1), STR_MAX_PATH - 1);
        int r = path_ext_w(tmp, tmp, lower);
        str_wide_to_ansi(dst, tmp);
        return r ? n : 0;
    }
    int r = path_ext_w(tmp, path, lower);
    // The conversion uses its default cap, so dst must have room for STR_MAX_PATH bytes.
    str_wide_to_ansi(dst, tmp);
    return r;
}

int path_stem_a(char* dst, const char* path, int strip_folder)
{
    if (!path) {
        dst[0] = 0;
        return 1;
    }
    const char* part = path;
    if (strip_folder) {
        int k = last_backslash_a(path);
        if (k >= 0) part = path + k + 1;
    }
    // The dot is searched after the folder is dropped. "a.b\c" with strip_folder has no dot left
    // and gives 1; without it the stem is "a". "bgm\song.ogg" with strip_folder gives "song".
    int d = last_dot_a(part);
    if (d < 0) {
        dst[0] = 0;
        return 1;
    }
    std::memmove(dst, part, d);
    dst[d] = 0;
    return 0;
}

int path_stem_w(char16_t* dst, const char16_t* path, int strip_folder)
{
    if (!path) {
        dst[0] = 0;
        return 1;
    }
    const char16_t* part = path;
    if (strip_folder) {
        int k = last_of_w(path, u'\\');
        if (k >= 0) part = path + k + 1;
    }
    int d = last_of_w(part, u'.');
    if (d < 0) {
        dst[0] = 0;
        return 1;
    }
    std::memmove(dst, part, d * sizeof(char16_t));
    dst[d] = 0;
    return 0;
}

int path_add_backslash_w(char16_t* path)
{
    // A null path has length 0 and takes the same exit as an empty one. Otherwise the buffer needs
    // room for one more unit.
    int n = str_len_w(path);
    if (n == 0) return 1;
    if (path[n - 1] != u'\\') {
        path[n] = u'\\';
        path[n + 1] = 0;
    }
    return 0;
}

int path_join_aw(void* dst, const void* base, const char* name, int wide)
{
    if (!name) name = "";
    if (wide) {
        char16_t* out = (char16_t*)dst;
        char16_t conv[STR_MAX_PATH];
        // An empty name still converts to one character, the terminator, so 0 here means the
        // conversion failed. A null or empty name thus yields the base alone.
        if (!str_ansi_to_wide(conv, name)) {
            out[0] = 0;
            return 1;
        }
        const char16_t* b = base ? (const char16_t*)base : u"";
        int bl = str_len_w(b), nl = str_len_w(conv);
        // The terminator needs the last place: 200 + 59 characters pass, 200 + 60 are refused. No
        // separator is added between the two parts.
        if (bl + nl >= STR_MAX_PATH) {
            out[0] = 0;
            return 1;
        }
        // base may be dst itself, for which memmove is needed. The name was converted into conv
        // first, so moving the base can't disturb it.
        std::memmove(out, b, bl * sizeof(char16_t));
        std::memcpy(out + bl, conv, (nl + 1) * sizeof(char16_t));
        return 0;
    }
    char* out = (char*)dst;
    const char* b = base ? (const char*)base : "";
    int bl = str_len_a(b), nl = str_len_a(name);
    if (bl + nl >= STR_MAX_PATH) {
        out[0] = 0;
        return 1;
    }
    // Here the name is read after the base has been written, so unlike the base it must not lie in
    // dst.
    std::memmove(out, b, bl);
    std::memcpy(out + bl, name, nl + 1);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Formatting

int str_format_a(char* dst, int size, const char* fmt, ...)
{
    char work[STR_FORMAT_WORK];
    va_list ap;
    va_start(ap, fmt);
    platform::afmt_v(work, sizeof work, fmt, ap);
    va_end(ap);
    // The copy adds its terminator after the counted characters, hence cap - 1: a size of 16 gives
    // at most 15 characters. dst is written only after formatting ends, so an argument may point
    // into it.
    int cap = (size <= 0 || size > STR_FORMAT_A_MAX) ? STR_FORMAT_A_MAX : size;
    return str_copy_n_a(dst, work, cap - 1);
}

int str_format_w(char16_t* dst, int size, const char16_t* fmt, ...)
{
    char16_t work[STR_FORMAT_WORK];
    va_list ap;
    va_start(ap, fmt);
    platform::wfmt_v(work, STR_FORMAT_WORK, fmt, ap);
    va_end(ap);
    // The finished text is passed as an argument, not as the format, so percent signs in it aren't
    // interpreted again. A null dst or a size of 0 or less gives -1, unlike the ANSI form, where
    // such a size selects the maximum.
    return str_format_n_w(dst, size, u"%s", work);
}

int str_format_n_w(char16_t* dst, int size, const char16_t* fmt, ...)
{
    if (!dst || size <= 0) return -1;
    va_list ap;
    va_start(ap, fmt);
    int r = platform::wfmt_v(dst, (size_t)size, fmt, ap);
    va_end(ap);
    return r;
}

// ---------------------------------------------------------------------------------------------------------
// Double-byte helpers

int str_is_lead_byte(uint8_t byte) { return platform::acp_is_lead_byte(byte); }

int str_ends_in_lead_byte(const char* s)
{
    if (!s || !s[0]) return -1;
    int last = 0;
    // Whether a byte is a lead or a trail byte depends on those before it, so the walk must begin
    // at the start of the text.
    for (int i = 0; s[i];) {
        if (platform::acp_is_lead_byte((uint8_t)s[i])) {
            last = 1;
            i += s[i + 1] ? 2 : 1;
        } else {
            last = 0;
            ++i;
        }
    }
    return last;
}

int str_copy_dbcs_safe(char* dst, const char* src, int n, int* truncated)
{
    int dummy;
    if (!truncated) truncated = &dummy;
    *truncated = 0;
    if (n < 0) n = 0;
    int len = src ? str_len_a(src) : 0;
    int m = len < n ? len : n;
    int i = 0;
    while (i < m) {
        // The test looks at the full length, not at the limit m, so a pair that straddles the
        // limit is still seen as a pair. With n = 3 and two single bytes followed by a pair, i is
        // 2 and 2 + 2 > 3, so two bytes are copied and truncated is 1.
        int clen = (platform::acp_is_lead_byte((uint8_t)src[i]) && i + 1 < len) ? 2 : 1;
        if (i + clen > m) {
            *truncated = 1;
            dst[i] = 0;
            return i;
        }
        dst[i] = src[i];
        if (clen == 2) dst[i + 1] = src[i + 1];
        i += clen;
    }
    dst[i] = 0;
    // A source of exactly n bytes is copied whole and still reports 1, as "abc" does with n = 3.
    // An n of 0 or less also reports 1.
    if (m == n) *truncated = 1;
    return i;
}
