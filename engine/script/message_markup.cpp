// "@" markup: escapes, variable insertion, segments and the word-wrap helpers.
#include <cstdio>
#include <cstring>

#include "engine/script/message_text.h"

namespace {

bool is_lead(const CCODE_PAGE* codepage, uint8_t b)
{
    if (codepage) return codepage_is_lead_byte(codepage, b) != 0;
    return str_is_lead_byte(b) != 0;
}

// A lead byte at the end of the text, or one followed by a zero byte, counts as one byte, so a
// step never passes end. Stepping by character matters because in encodings such as Shift-JIS the
// second byte can be 0x40, the code of "@".
int char_len(const CCODE_PAGE* codepage, const char* p, const char* end)
{
    return (is_lead(codepage, (uint8_t)p[0]) && p + 1 < end && p[1] != 0) ? 2 : 1;
}

const CCODE_PAGE* cp_of(const CMESSAGE_TEXT* m) { return m->codepage; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Two decimal digits at p (p[0], p[1] inside the text); -1 when they are not digits.
int two_digits(const char* p, const char* end)
{
    if (p + 1 >= end || !is_digit(p[0]) || !is_digit(p[1])) return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// Grows both vectors by n, so lit[i] describes out[i]; msg_build_segments relies on this to tell
// live markup from plain text.
void put(std::vector<char>* out, std::vector<uint8_t>* lit, const char* s, size_t n, uint8_t literal)
{
    out->insert(out->end(), s, s + n);
    lit->insert(lit->end(), n, literal);
}

// Decimal text of v with a comma between groups of three digits.
int format_grouped(char* buf, int32_t v)
{
    char digits[16];
    // Widened before the negation, since -INT32_MIN does not fit in 32 bits.
    int n = std::snprintf(digits, sizeof digits, "%lld", (long long)(v < 0 ? -(int64_t)v : (int64_t)v));
    int o = 0;
    if (v < 0) buf[o++] = '-';
    for (int i = 0; i < n; ++i) {
        buf[o++] = digits[i];
        // For 1234567 six digits are left after the 1 and three after the 4, which gives
        // 1,234,567.
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) buf[o++] = ',';
    }
    buf[o] = 0;
    return o;
}

// Tags belong to one segment only, so this runs at the start and after each segment is stored.
// anchor and ruby use -1 for none because 0 is a valid entry.
void reset_tags(MESSAGE_SEGMENT* s)
{
    std::memset(s, 0, sizeof *s);
    s->speed_factor = -1;
    s->anchor = -1;
    s->text_color = 0;
    s->shadow_color = 1;
    s->ruby = -1;
}

}  // namespace

void msg_var_set_typed(MESSAGE_VARS* vars, int n, const char* text)
{
    if (!vars || n < 0 || n > 7) return;
    char* slot = vars->strings[n];
    std::memset(slot, 0, sizeof vars->strings[n]);
    int truncated = 0;
    str_copy_dbcs_safe(slot, text ? text : "", MSG_VAR_TYPED_MAX, &truncated);
    // The slot's last byte set to 1 marks the text as typed, so msg_expand_vars inserts it as
    // plain text and a typed "@P" does not end a page. It is written after the memset, which would
    // wipe it.
    slot[sizeof vars->strings[n] - 1] = 1;
}

int msg_var_is_typed(const MESSAGE_VARS* vars, int n)
{
    // The terminator must come before the marker, so a string that fills the whole slot and
    // happens to end in byte 1 does not count as typed.
    return vars && n >= 0 && n <= 7 && vars->strings[n][sizeof vars->strings[n] - 1] == 1 &&
                   strnlen(vars->strings[n], sizeof vars->strings[n]) < sizeof vars->strings[n] - 1
               ? 1
               : 0;
}

int msg_char_bytes(const CMESSAGE_TEXT* m, const char* p)
{
    return (is_lead(cp_of(m), (uint8_t)p[0]) && p[1] != 0) ? 2 : 1;
}

// Works in two passes: the first resolves escapes into a private copy, the second copies that to
// out and replaces variables. Inserted text goes straight to out and is not scanned again here, so
// a variable cannot insert another variable, though tags in script-set text still reach
// msg_build_segments as markup. "@@Vs01" becomes a literal "@" followed by "Vs01", not a variable.
int msg_expand_vars(const CMESSAGE_TEXT* m, const MESSAGE_VARS* vars, const char* text, std::vector<char>* out,
                    std::vector<uint8_t>* literal)
{
    const CCODE_PAGE* cp = cp_of(m);
    // Escape step into a private copy: "@@" -> "@", "@#" -> "#", both marked as text.
    std::vector<char> esc;
    std::vector<uint8_t> esc_lit;
    const size_t n = std::strlen(text);
    const char* end = text + n;
    for (const char* p = text; p < end;) {
        int cl = char_len(cp, p, end);
        if (cl == 1 && p[0] == '@' && p + 1 < end && (p[1] == '@' || p[1] == '#')) {
            put(&esc, &esc_lit, p + 1, 1, 1);
            p += 2;
        } else {
            put(&esc, &esc_lit, p, cl, 0);
            p += cl;
        }
    }
    out->clear();
    literal->clear();
    out->reserve(esc.size() + 128);
    literal->reserve(esc.size() + 128);
    const char* b = esc.data();
    const char* e = b + esc.size();
    for (const char* p = b; p < e;) {
        size_t i = (size_t)(p - b);
        int cl = char_len(cp, p, e);
        if (esc_lit[i] || cl != 1 || p[0] != '@') {
            put(out, literal, p, cl, esc_lit[i]);
            p += cl;
            continue;
        }
        // "@" [ "0" ] [ width 1-9 ] "V" kind nn
        const char* q = p + 1;
        bool zero = false;
        int width = 0;
        if (q < e && *q == '0' && q + 1 < e && q[1] >= '1' && q[1] <= '9') {
            zero = true;
            ++q;
        }
        if (q < e && *q >= '1' && *q <= '9') width = *q++ - '0';
        // A width is accepted for "i" alone; "@3Vs01" falls through and its "@" is copied
        // unmarked, like that of a tag.
        if (q + 1 < e && q[0] == 'V' && (q[1] == 's' || q[1] == 'i' || q[1] == 'c') && !esc_lit[(size_t)(q - b)] &&
            (width == 0 || q[1] == 'i')) {
            int nn = two_digits(q + 2, e);
            if (nn < 0) {
                put(out, literal, p, 1, 0);
                ++p;
                continue;
            }
            // A variable outside the block inserts nothing; the rest of the text is shown.
            char num[40];
            if (q[1] == 's') {
                if (nn <= 7 && vars) {
                    // Script-set text is markup; text the player typed stays plain.
                    put(out, literal, vars->strings[nn], strnlen(vars->strings[nn], sizeof vars->strings[nn]),
                        msg_var_is_typed(vars, nn) ? 1 : 0);
                }
            } else if (nn <= 15 && vars) {
                // With ints[5] = 7, "@03Vi05" gives "007", "@3Vi05" gives two spaces and the 7,
                // and "@Vi05" gives "7".
                int len = q[1] == 'c' ? format_grouped(num, vars->ints[nn])
                                      : std::snprintf(num, sizeof num, zero ? "%0*d" : "%*d", width, (int)vars->ints[nn]);
                put(out, literal, num, (size_t)len, 1);
            }
            p = q + 4;
            continue;
        }
        put(out, literal, p, 1, 0);
        ++p;
    }
    return 0;
}

int msg_build_segments(const CMESSAGE_TEXT* m, const char* text, const uint8_t* literal, int32_t length,
                       MESSAGE_SEGMENT* segs, int32_t capacity, int32_t* count)
{
    const CCODE_PAGE* cp = cp_of(m);
    const char* end = text + length;
    MESSAGE_SEGMENT cur;
    reset_tags(&cur);
    *count = 0;
    int32_t line = 0;
    const char* seg_start = text;
    const char* first_tag = nullptr;
    for (const char* p = text; p < end;) {
        int cl = char_len(cp, p, end);
        if (literal[p - text] || cl != 1 || *p != '@') {
            p += cl;
            continue;
        }
        const char c = p + 1 < end ? p[1] : 0;
        int nn = 0;
        int used = 2;
        switch (c) {
        case '-': cur.seg_flags |= 2; break;
        case 'A':
            if ((nn = two_digits(p + 2, end)) < 0) return 1;
            // Several "@A" tags add up in the mask; the & 31 keeps the shift within 32 bits, so 40
            // sets bit 8.
            cur.event_mask |= 1u << (nn & 31);
            used = 4;
            break;
        case 'B':
        case 'R':
            // The anchor and ruby tables have 16 entries: a number beyond them means none.
            if ((nn = two_digits(p + 2, end)) < 0) return 1;
            (c == 'B' ? cur.anchor : cur.ruby) = nn < MSG_ANCHORS ? nn : -1;
            used = 4;
            break;
        case 'C':
            if (p + 3 >= end || (p[2] != 't' && p[2] != 's') || !is_digit(p[3])) return 1;
            (p[2] == 't' ? cur.text_color : cur.shadow_color) = p[3] - '0';
            used = 4;
            break;
        case 'E':
            if (p + 2 >= end || p[2] != 'l') return 1;
            cur.erase_mark = 1;
            used = 3;
            break;
        case 'F': cur.hold_mark = 1; break;
        case 'I': cur.stop_mark = 1; break;
        case 'K': cur.click_wait = 1; break;
        case 'k': cur.click_wait = 2; break;
        case 'M': cur.seg_flags |= 1; break;
        case 'N': cur.no_wait = 1; break;
        case 'S': cur.display_mode = 1; break;
        case 'T': cur.display_mode = 2; break;
        case 's': cur.display_mode = 11; break;
        case 't': cur.display_mode = 12; break;
        case 'L':
        case 'W':
        case 'P': {
            const char* text_end = first_tag ? first_tag : p;
            int32_t len = (int32_t)(text_end - seg_start);
            // Refuses an empty segment, one without room for the terminator, and one beyond the
            // array. "Hi@L@L" therefore fails at its second tag.
            if (len <= 0 || len >= MSG_SEGMENT_TEXT || *count >= capacity) return 1;
            std::memcpy(cur.text, seg_start, (size_t)len);
            cur.text[len] = 0;
            cur.length = len;
            cur.line = line;
            cur.page_end = c == 'P';
            segs[(*count)++] = cur;
            if (c == 'L') ++line;
            reset_tags(&cur);
            p += 2;
            seg_start = p;
            first_tag = nullptr;
            continue;
        }
        default:
            // Not a tag: the "@" and the character after it are text.
            p += 1;
            if (p < end) p += char_len(cp, p, end);
            continue;
        }
        if (!first_tag) first_tag = p;
        p += used;
    }
    return 0;
}

// Starts a new message, or continues the old one when its last segment has click_wait set. The
// steps depend on each other: variables are expanded before tags are read, joined pieces are
// settled once the segments are built, and measuring comes before layout. When the markup is
// refused it returns 1 before measuring anything.
int msg_set_text(CMESSAGE_TEXT* m, const char* text, const MESSAGE_VARS* vars, CGLYPH_SOURCE* glyphs,
                 const CFONT_RENDER* font, int style_slot, int32_t char_spacing, int32_t line_spacing)
{
    MESSAGE_STATE* s = m->state;
    int32_t line_shift = 0;
    int32_t first_new = 0;
    if (s->segment_count > 0 && s->segment_count <= MSG_MAX_SEGMENTS &&
        s->segments[s->segment_count - 1].click_wait != 0) {
        MESSAGE_SEGMENT* last = &s->segments[s->segment_count - 1];
        s->current += 1;
        last->page_end = 0;
        line_shift = last->line + 1;
        first_new = s->segment_count;
    } else {
        s->segment_count = 0;
        s->choice_count = 0;
        s->current = 0;
        s->flags &= ~(MSGF_PAGE_SET | MSGF_ERASE);
    }
    s->flags &= ~(0x1u | 0x2 | 0x4 | 0x8 | 0x40 | 0x100 | 0x200 | 0x400 | 0x800 | 0x10000 | 0x20000 | 0x40000 |
                  0x100000 | 0x200000);

    std::vector<char> buf;
    std::vector<uint8_t> lit;
    if (msg_expand_vars(m, vars, text ? text : "", &buf, &lit)) return 1;
    int32_t built = 0;
    int r = msg_build_segments(m, buf.data(), lit.data(), (int32_t)buf.size(), &s->segments[first_new],
                               MSG_MAX_SEGMENTS - first_new, &built);
    // Updated before r is checked, so the count matches the segments stored even on failure.
    s->segment_count = first_new + built;
    for (int32_t i = first_new; i < s->segment_count; ++i) s->segments[i].line += line_shift;
    if (r) return 1;
    // When nothing was appended to three segments, current has moved from 2 to 3 and is brought
    // back to 2.
    if (s->current >= s->segment_count) s->current = s->segment_count > 0 ? s->segment_count - 1 : 0;

    // Message flags and the choice count, from every segment of the message.
    s->choice_count = 0;
    for (int32_t i = 0; i < s->segment_count; ++i) {
        MESSAGE_SEGMENT* g = &s->segments[i];
        if (g->erase_mark) s->flags |= MSGF_ERASE;
        if (g->hold_mark) s->flags |= MSGF_HOLD_MARK;
        if (g->seg_flags & 1) s->flags |= MSGF_NO_PICK_SOUND;
        if (g->stop_mark) s->flags |= MSGF_STOP_MARK;
        int dm = g->display_mode;
        if (dm == 1 || dm == 11) {
            s->flags |= MSGF_CHOICES;
            ++s->choice_count;
        } else if (dm == 2 || dm == 12) {
            s->flags |= MSGF_CHOICES | MSGF_MODE2_CHOICE;
            ++s->choice_count;
        }
        if (dm == 11 || dm == 12) s->flags |= MSGF_JOINED_CHOICE;
        if (g->anchor >= 0) {
            g->box.x = s->anchors[g->anchor].text_x;
            g->box.y = s->anchors[g->anchor].text_y;
        }
    }
    // Joined choice pieces take the colours and the choice kind of the piece that closes them.
    for (int32_t i = 0; i + 1 < s->segment_count; ++i) {
        MESSAGE_SEGMENT* g = &s->segments[i];
        if (!(g->seg_flags & 2)) continue;
        // Skips further joined pieces up to the one that closes the group; a group with no closing
        // piece stays as it is.
        int32_t j = i + 1;
        while (j < s->segment_count && (s->segments[j].seg_flags & 2)) ++j;
        if (j >= s->segment_count) continue;
        const MESSAGE_SEGMENT* f = &s->segments[j];
        g->text_color = f->text_color;
        g->shadow_color = f->shadow_color;
        // A piece "Yes@-@W" before "sir@S@L" gets mode 11 and raises choice_count from 1 to 2.
        // Pieces that already have a mode were counted in the loop above.
        if (g->display_mode == 0) {
            if (f->display_mode == 1 || f->display_mode == 11) g->display_mode = 11;
            else if (f->display_mode == 2 || f->display_mode == 12) g->display_mode = 12;
            if (g->display_mode) {
                s->flags |= MSGF_JOINED_CHOICE;
                ++s->choice_count;
            }
        }
    }
    s->current_char = 0;
    s->byte_pos = 0;
    s->interval = 0;
    msg_measure(m, glyphs, font, style_slot);
    msg_layout(m, char_spacing, line_spacing);
    s->flags |= MSGF_PAGE_SET;
    return 0;
}

// ---- word wrap ----

namespace {

// Length of the tag at p ("@" and its letter), or 0 for an "@" that only drops itself.
int wrap_tag_len(char c)
{
    // These lengths must agree with what msg_build_segments and msg_expand_vars consume, such as
    // five bytes for "@Vs01".
    switch (c) {
    case 'A': case 'B': case 'C': case 'R': return 4;
    case 'E': return 3;
    case 'V': return 5;
    case '-': case 'F': case 'I': case 'K': case 'k': case 'M': case 'N': case 'S': case 'T': case 's': case 't':
    case 'L': case 'W': case 'P': case '#':
        return 2;
    default: return 0;
    }
}

// Output of the wrap helpers: bytes past the buffer are counted but not written.
struct BoundedOut {
    char* buf;
    int32_t size;
    int32_t len = 0;
    void put(const char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i, ++len)
            if (len + 1 < size) buf[len] = p[i];
    }
    void finish()
    {
        // len stays the full length even when the output was cut: "hello" into 4 bytes stores
        // "hel" and a terminator but leaves len at 5.
        if (size > 0) buf[len < size ? len : size - 1] = 0;
    }
};

}  // namespace

// Writes the text without its tags and records each "@L" as a byte offset in that plain text.
// "ab@Lcd@L" gives "abcd" with positions 2 and 4 and returns 4. Offsets follow the full length
// even where plain was too small.
int32_t msg_find_breaks(const CCODE_PAGE* codepage, char* plain, int32_t plain_size, const char* text, int32_t* positions,
                        int32_t* count, int32_t capacity)
{
    const char* end = text + std::strlen(text);
    BoundedOut o{plain, plain_size};
    int32_t n = 0;
    for (const char* p = text; p < end;) {
        int cl = char_len(codepage, p, end);
        if (cl == 1 && *p == '@' && p + 1 < end) {
            int tl = wrap_tag_len(p[1]);
            if (p[1] == 'L' && n < capacity) positions[n++] = o.len;
            if (tl) {
                p += tl < end - p ? tl : end - p;
            } else {
                // The "@" is dropped and the character after it kept as text ("@@" is an "@"), as
                // msg_copy_tags counts it.
                const int kept = char_len(codepage, p + 1, end);
                o.put(p + 1, (size_t)kept);
                p += 1 + kept;
            }
            continue;
        }
        o.put(p, (size_t)cl);
        p += cl;
    }
    // The end of the text counts as a break unless an "@L" already stands there, so with room in
    // the array an empty text gives one position, 0.
    if (n < capacity && (n == 0 || positions[n - 1] != o.len)) positions[n++] = o.len;
    o.finish();
    *count = n;
    return o.len;
}

// Copies the text with its tags and inserts separator where the count of plain bytes reaches a
// position, so positions must rise. "ab cd ef" with positions 2 and 4 and the separator "@L" gives
// "ab@Lcd@Lef".
int32_t msg_copy_tags(const CCODE_PAGE* codepage, char* out, int32_t out_size, const char* text, const int32_t* positions,
                      int32_t count, const char* separator)
{
    const char* end = text + std::strlen(text);
    BoundedOut o{out, out_size};
    int32_t plain = 0;
    int32_t next = 0;
    for (const char* p = text; p < end;) {
        int cl = char_len(codepage, p, end);
        int plain_bytes = cl;
        int copy = cl;
        if (cl == 1 && *p == '@' && p + 1 < end) {
            int tl = wrap_tag_len(p[1]);
            if (tl) {
                copy = tl < end - p ? tl : (int)(end - p);
                plain_bytes = 0;
            } else {
                copy = 1 + char_len(codepage, p + 1, end);
                plain_bytes = copy - 1;
            }
        }
        o.put(p, (size_t)copy);
        p += copy;
        if (plain_bytes == 0) continue;
        // Positions already passed, such as one inside a two-byte character, are skipped without a
        // separator.
        plain += plain_bytes;
        while (next < count && positions[next] < plain) ++next;
        if (next < count && positions[next] == plain) {
            o.put(separator, std::strlen(separator));
            ++next;
            // The dropped space is not added to plain, so later positions must leave it out too.
            if (p < end && *p == ' ') ++p;
        }
    }
    o.finish();
    return o.len;
}

int32_t msg_split_lines(char* plain, int32_t plain_size, const char* text, int32_t* positions, int32_t* count,
                        int32_t capacity)
{
    // msg_join_lines uses the same code page, so both count bytes alike.
    return msg_find_breaks(codepage_engine(), plain, plain_size, text, positions, count, capacity);
}

int32_t msg_join_lines(char* out, int32_t out_size, const char* text, const int32_t* positions, int32_t count,
                       const char* separator)
{
    return msg_copy_tags(codepage_engine(), out, out_size, text, positions, count, separator);
}
