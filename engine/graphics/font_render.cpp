// Text rasteriser: bitmap-font slots and glyph-source ("GDI") text into 32-bit pixels.
#include "engine/graphics/font_render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/archive.h"
#include "engine/base/block.h"
#include "engine/base/file.h"
#include "engine/base/str.h"

// Bit i of a font's range mask selects row i. Glyphs are numbered through the selected rows in
// this order, so changing a bound or the order would shift the glyph numbers of existing fonts.
// Double-byte rows count each code from first to last: 0x8140 to 0x84BE takes 895 numbers.
const FONT_CODE_RANGE FONT_CODE_RANGES[7] = {
    {1, 0x20, 0x7E},     {1, 0xA1, 0xDF},     {2, 0x8140, 0x84BE}, {2, 0x889F, 0x9872},
    {2, 0x989F, 0x9FFC}, {2, 0xE040, 0xEAA4}, {1, 0xA0, 0xFF},
};

namespace {

constexpr uint32_t MAX_FONT_FILE = 64u << 20;

// Leaves the slot in the empty state that slot_at recognises by its negative cell width. The
// pointers must be null or owned, so font_init has to come first.
void slot_clear(FONT_SLOT* s)
{
    std::free(s->glyph_data);
    std::free(s->offsets);
    std::free(s->metrics);
    std::memset(s, 0, sizeof *s);
    s->cell_w = s->cell_h = -1;
}

const FONT_SLOT* slot_at(const CFONT_RENDER* f, int slot)
{
    if (slot < 0 || slot >= FONT_SLOT_COUNT || f->slots[slot].cell_w <= 0) return nullptr;
    return &f->slots[slot];
}

// Reads little-endian bytes one by one, so a table may start at an unaligned address.
uint32_t rd32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
// The result is signed, as offsets may be negative: FE FF gives -2.
int16_t rd16(const uint8_t* p) { return (int16_t)(p[0] | p[1] << 8); }

// Index of the glyph of text inside the slot, -1 when the font has none.
int32_t slot_index(const FONT_SLOT* s, const uint8_t* text, int bytes)
{
    int32_t i = font_glyph_index(text, bytes, s->range_mask);
    // The range mask can cover more codes than the font has glyphs, so the number is checked
    // against the count too.
    return (i >= 0 && i < s->glyph_count) ? i : -1;
}

// A metrics record is four 16-bit fields, 8 bytes per glyph. Field 0 is the advance, 2 the x
// offset and 3 the y offset.
int16_t metric(const FONT_SLOT* s, int32_t index, int field) { return rd16(s->metrics + index * 8 + field * 2); }

// With rows at -1 the target is taken to be square.
int32_t rows_of(const CFONT_RENDER* f) { return f->rows == -1 ? f->pitch : f->rows; }

int char_bytes_in(int32_t codepage, const uint8_t* p)
{
    CCODE_PAGE cp{codepage};
    // A lead byte right before the terminator counts as one byte; taking two would carry the
    // caller past the end of the string.
    return (codepage_is_lead_byte(&cp, p[0]) && p[1] != 0) ? 2 : 1;
}

int char_bytes(const CFONT_RENDER* f, const uint8_t* p) { return char_bytes_in(f->codepage, p); }

// A bitmap font with a metrics table and the single-byte range 0xA0-0xFF reads every byte as one
// character; other fonts follow the rasteriser's own code-page switch.
int32_t codepage_for(const CFONT_RENDER* f, const FONT_SLOT* s)
{
    return s && s->metrics && (s->range_mask & (1 << 6)) ? 1 : f->codepage;
}

void fill_rect(CFONT_RENDER* f, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t pixel)
{
    const int32_t rows = rows_of(f);
    // Starting at 0 and stopping at the target's edge clips the rectangle on all four sides.
    for (int32_t r = y < 0 ? 0 : y; r < y + h && r < rows; ++r)
        for (int32_t c = x < 0 ? 0 : x; c < x + w && c < f->pitch; ++c) f->target[(size_t)r * f->pitch + c] = pixel;
}

// One glyph-source glyph; returns its advance, -1 when the source has no glyph.
int32_t draw_gdi_glyph(CFONT_RENDER* f, int32_t x, int32_t y, uint32_t code, const FONT_PARAM* p, uint32_t color,
                       const GLYPH_TEXT_METRICS& tm)
{
    GLYPH_METRICS gm{};
    // The first call passes no buffer and just asks for the metrics and the bytes needed; the
    // second, below, fetches the pixels.
    uint32_t size = f->dc->glyph_gray(code, &gm, nullptr, 0);
    if (size == GLYPH_ERROR) return -1;
    if (p->measure_only) return gm.cell_inc_x;
    // The background gets the text colour with alpha 0, over the whole cell plus the decoration
    // size. It has to be laid before the glyph is drawn on it.
    if (p->fill) fill_rect(f, x, y, gm.cell_inc_x + p->deco_w, tm.height + p->deco_h, color & 0xFFFFFF);
    // Glyphs larger than the work buffer are not drawn; they still advance.
    if (size == 0 || size > f->work_size) return gm.cell_inc_x;
    if (f->dc->glyph_gray(code, &gm, f->work, f->work_size) == GLYPH_ERROR) return gm.cell_inc_x;
    // Rows of the grey bitmap are padded to a multiple of 4 bytes: a glyph 13 pixels wide has a
    // stride of 16.
    const int32_t stride = (int32_t)((gm.black_box_x + 3) & ~3u);
    if ((uint64_t)stride * gm.black_box_y > size) return gm.cell_inc_x;
    const int32_t gx = x + p->x_offset + (gm.origin_x > 0 ? gm.origin_x : 0);
    // Places the box relative to the baseline at y + ascent. With an ascent of 20 and an origin 15
    // above the baseline, the first row lands 5 below y. Negative origins count as 0 in both
    // directions.
    const int32_t gy = y + p->y_offset + tm.ascent - (gm.origin_y > 0 ? gm.origin_y : 0);
    if (p->blend_mode == 1)
        font_blit_gray_blend(f->target, f->pitch, rows_of(f), gx, gy, f->work, stride, (int32_t)gm.black_box_x,
                             (int32_t)gm.black_box_y, color);
    else
        font_blit_gray_alpha(f->target, f->pitch, rows_of(f), gx, gy, f->work, stride, (int32_t)gm.black_box_x,
                             (int32_t)gm.black_box_y, color);
    return gm.cell_inc_x;
}

}  // namespace

// Overwrites the whole struct without releasing anything, so a renderer already in use must go
// through font_free_all first. work_dim squared is the largest glyph, in pixels, that can be drawn
// or loaded.
int font_init(CFONT_RENDER* f, int32_t work_dim)
{
    std::memset(f, 0, sizeof *f);
    for (FONT_SLOT& s : f->slots) s.cell_w = s.cell_h = -1;
    f->current_slot = -1;
    f->rows = -1;
    if (work_dim <= 0 || work_dim > 4096) return 1;
    f->work_dim = work_dim;
    f->work_size = (uint32_t)work_dim * (uint32_t)work_dim;
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 x 100 = 10000 bytes
    // are rounded up to 10016. work_size keeps the unrounded value.
    f->work = (uint8_t*)std::aligned_alloc(32, (f->work_size + 31) & ~31u);
    if (!f->work) return 1;
    std::memset(f->work, 0, f->work_size);
    return 0;
}

void font_free_all(CFONT_RENDER* f)
{
    std::free(f->work);
    f->work = nullptr;
    // With size 0, later font loads are refused and glyph-source glyphs advance without being
    // drawn, so the missing buffer is not touched.
    f->work_size = 0;
    for (int i = 0; i < FONT_SLOT_COUNT; ++i) slot_clear(&f->slots[i]);
}

void font_free(CFONT_RENDER* f, int slot)
{
    if (slot >= 0 && slot < FONT_SLOT_COUNT) slot_clear(&f->slots[slot]);
}

// Checks the whole font before copying it into the slot, so drawing can use the tables without
// further bounds checks. The slot is emptied first: a failed load leaves no font, not the previous
// one. data is copied and may be released afterwards.
int font_load_memory(CFONT_RENDER* f, int slot, const uint8_t* data, uint32_t size)
{
    if (slot < 0 || slot >= FONT_SLOT_COUNT) return 1;
    slot_clear(&f->slots[slot]);
    if (!data || size < sizeof(FONT_FILE_HEADER)) return 1;
    FONT_FILE_HEADER h;
    // Copied out because data need not be aligned for the struct.
    std::memcpy(&h, data, sizeof h);
    if (std::memcmp(h.magic, "ZEM\0", 4) != 0 || h.version != FONT_FILE_VERSION || h.cell_w == 0 || h.cell_h == 0)
        return 1;
    // Every glyph cell must fit the work buffer it is expanded into.
    if ((uint64_t)h.cell_w * h.cell_h > f->work_size) return 1;
    const uint64_t count = h.glyph_count;
    // The glyph data follows the 32 header bytes. These sums are made in 64 bits, so large values
    // in the header cannot wrap round the size checks.
    if (32ull + h.data_length > size) return 1;
    if ((uint64_t)h.offsets_at + count * 8 > size) return 1;
    if (h.metrics_at && (uint64_t)h.metrics_at + count * 8 > size) return 1;
    const uint8_t* offs = data + h.offsets_at;
    // Each record is an offset and a length within the glyph data. font_draw_bitmap_glyph relies
    // on this check when it hands a block to the decoder.
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t o = rd32(offs + i * 8), n = rd32(offs + i * 8 + 4);
        if (o + n > h.data_length) return 1;
    }
    FONT_SLOT* s = &f->slots[slot];
    // At least one byte is requested, so that a null pointer here means a failed allocation and
    // not an empty font.
    s->glyph_data = (uint8_t*)std::malloc(h.data_length ? h.data_length : 1);
    s->offsets = (uint8_t*)std::malloc(count ? count * 8 : 1);
    s->metrics = h.metrics_at ? (uint8_t*)std::malloc(count ? count * 8 : 1) : nullptr;
    if (!s->glyph_data || !s->offsets || (h.metrics_at && !s->metrics)) {
        slot_clear(s);
        return 1;
    }
    std::memcpy(s->glyph_data, data + 32, h.data_length);
    std::memcpy(s->offsets, offs, count * 8);
    if (s->metrics) std::memcpy(s->metrics, data + h.metrics_at, count * 8);
    s->data_length = h.data_length;
    s->glyph_count = (int32_t)count;
    s->range_mask = h.range_mask;
    // The cell size comes last: a positive cell_w is what marks the slot as loaded for slot_at.
    s->cell_w = h.cell_w;
    s->cell_h = h.cell_h;
    return 0;
}

// Loads from one of two places: entry -1 reads path as a plain font file, another value picks that
// entry of an archive. A given archive is used as it is and path is ignored; without one, the
// archive at path is opened for this call alone. As with font_load_memory, the slot is empty after
// a failure.
int font_load(CFONT_RENDER* f, int slot, const char16_t* path, int32_t entry, CARCHIVE* archive, uint8_t* work,
              uint32_t work_size)
{
    if (slot < 0 || slot >= FONT_SLOT_COUNT) return 1;
    slot_clear(&f->slots[slot]);
    if (entry != -1) {
        CARCHIVE local;
        CARCHIVE* a = archive;
        if (!a) {
            if (!path) return 1;
            arc_construct(&local);
            if (arc_open(&local, path)) return 1;
            a = &local;
        }
        int r = 1;
        // Loads just the one entry, as a half-open range.
        if (entry >= 0 && entry < arc_entry_count(a) && arc_load_range(a, entry, entry + 1, 0) == 0) {
            const uint8_t* data = arc_entry_data(a, entry);
            const uint32_t size = arc_entry_size(a, entry);
            if (data && !work) {
                r = font_load_memory(f, slot, data, size);
            } else if (data && size <= work_size) {
                // The entry's stored bytes go through the caller's work memory, which must hold them.
                std::memcpy(work, data, size);
                r = font_load_memory(f, slot, work, size);
            }
            // The slot already holds its own copies, so the entry can be released whatever the
            // outcome.
            arc_free_range(a);
        }
        if (a == &local) arc_destruct(&local);
        return r;
    }
    if (!path) return 1;
    CFILE file;
    file_construct(&file, path, 1);
    if (file_open(&file, GENERIC_READ)) return 1;
    uint32_t size = file_size(&file);
    // The size is bounded before the buffer is allocated.
    if (size < sizeof(FONT_FILE_HEADER) || size > MAX_FONT_FILE) return 1;
    std::vector<uint8_t> bytes(size);
    uint32_t got = 0;
    // A short read counts as a failure, since the rest of the buffer would be zeros rather than
    // font data.
    if (file_read_at(&file, bytes.data(), 0, size, &got, 1) || got != size) return 1;
    file_close(&file);
    return font_load_memory(f, slot, bytes.data(), size);
}

void font_select_slot(CFONT_RENDER* f, CGLYPH_SOURCE* dc, int slot)
{
    f->dc = dc;
    // -1 selects text from the glyph source dc, and a slot number out of range ends up there too.
    f->current_slot = (slot >= 0 && slot < FONT_SLOT_COUNT) ? slot : -1;
}

// pitch is counted in pixels, not bytes. The pixels stay the caller's and must outlive the
// drawing.
void font_set_target(CFONT_RENDER* f, uint32_t* pixels, int32_t pitch, int32_t rows)
{
    f->target = pixels;
    f->pitch = pitch;
    f->rows = rows;
}

// An empty slot and a number out of range both give -1.
int32_t font_slot_cell_width(const CFONT_RENDER* f, int slot)
{
    return (slot >= 0 && slot < FONT_SLOT_COUNT) ? f->slots[slot].cell_w : -1;
}

// The limit is compared with the pen's x position in the target, not with the length of the line;
// 0 turns wrapping off. font_draw_string does not clear the result, so call this before each
// string whose result matters.
void font_set_wrap(CFONT_RENDER* f, int32_t word_wrap, int32_t width)
{
    f->word_wrap = word_wrap;
    f->wrap_width = width;
    f->wrap_result = 0;
}

int32_t font_get_wrap_result(const CFONT_RENDER* f) { return f->wrap_result; }

// Turns a character into its glyph number by adding up the sizes of the selected ranges before its
// own. With mask 0x41 (ranges 0 and 6), 0xA5 passes the 95 codes of range 0 and is 5 into range 6,
// giving 100. A character in no selected range gives -1.
int32_t font_glyph_index(const uint8_t* text, int bytes, int32_t mask)
{
    if (!text || (bytes != 1 && bytes != 2)) return -1;
    const uint32_t code = bytes == 2 ? ((uint32_t)text[0] << 8 | text[1]) : text[0];
    int32_t base = 0;
    for (int i = 0; i < 7; ++i) {
        if (!(mask & (1 << i))) continue;
        const FONT_CODE_RANGE& r = FONT_CODE_RANGES[i];
        if (r.bytes == bytes && code >= r.first && code <= r.last) return base + (int32_t)(code - r.first);
        // A selected range that does not match still takes up its numbers, whatever its byte
        // width.
        base += (int32_t)(r.last - r.first + 1);
    }
    return -1;
}

int font_get_glyph_metrics(const CFONT_RENDER* f, int slot, const uint8_t* text, int bytes, int32_t* advance,
                           int32_t* height, int32_t* x_offset, int32_t* y_offset)
{
    const FONT_SLOT* s = slot_at(f, slot);
    if (!s) return 1;
    int32_t idx = slot_index(s, text, bytes);
    if (idx < 0) return 1;
    int32_t adv, xo = 0, yo = 0;
    if (!s->metrics) {
        // Without a metrics table, double-byte characters take a full cell and single-byte ones
        // half of it, rounded up: a cell of 25 gives 13.
        adv = bytes == 2 ? s->cell_w : (s->cell_w + 1) / 2;
    } else if (idx == 0 || idx == 95) {
        // The spaces of ranges 0 and 6 advance like the character after them.
        int32_t other = idx + 1 < s->glyph_count ? idx + 1 : idx;
        // Range 0 has 95 codes, so 95 is the number of 0xA0 when the mask holds just ranges 0 and
        // 6. A space that is the font's last glyph uses its own advance. The offsets stay 0.
        adv = metric(s, other, 0);
    } else {
        adv = metric(s, idx, 0);
        xo = metric(s, idx, 2);
        yo = metric(s, idx, 3);
    }
    if (advance) *advance = adv;
    if (height) *height = s->cell_h;
    if (x_offset) *x_offset = xo;
    if (y_offset) *y_offset = yo;
    return 0;
}

// An empty string is drawable in a loaded slot. An empty slot gives 0, and so does -1, as the
// glyph source is not asked. Line-break markup gets no special treatment: its characters are
// looked up like others.
int font_can_draw(const CFONT_RENDER* f, int slot, const uint8_t* text)
{
    const FONT_SLOT* s = slot_at(f, slot);
    if (!s || !text) return 0;
    // Characters are split as drawing splits them, so that what can be drawn is reported as drawable.
    const int32_t codepage = codepage_for(f, s);
    for (const uint8_t* p = text; *p;) {
        int n = char_bytes_in(codepage, p);
        if (slot_index(s, p, n) < 0) return 0;
        p += n;
    }
    return 1;
}

// Draws one character of the current slot and reports its advance and height, which stay 0 when
// there is no font or glyph. The glyph is expanded into f->work, overwriting what was there.
// p->char_count must be the index of this character, as it picks the colour.
void font_draw_bitmap_glyph(CFONT_RENDER* f, uint32_t* target, int32_t pitch, int32_t x, int32_t y,
                            const uint8_t* text, int bytes, FONT_PARAM* p, int32_t* advance, int32_t* height)
{
    const FONT_SLOT* s = slot_at(f, f->current_slot);
    int32_t adv = 0, h = 0, xo = 0, yo = 0;
    if (advance) *advance = 0;
    if (height) *height = 0;
    if (!s || font_get_glyph_metrics(f, f->current_slot, text, bytes, &adv, &h, &xo, &yo)) return;
    if (advance) *advance = adv;
    if (height) *height = h;
    if (p->measure_only || !target) return;
    const int32_t idx = slot_index(s, text, bytes);
    const uint32_t off = rd32(s->offsets + idx * 8), len = rd32(s->offsets + idx * 8 + 4);
    const int32_t cells = s->cell_w * s->cell_h;
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    // A block that does not expand to exactly one cell is not drawn.
    if (blk_inflate(&codec, f->work, f->work_size, s->glyph_data + off, len) != cells) return;
    // The decoration colour comes first, then the character's own colour when flag 16 is set and
    // the index is within the table, and the text colour otherwise.
    const uint32_t color = p->deco_color_flag & 1 ? p->deco_color
                           : (p->flags & 16) && p->char_count < FONT_MAX_CHARS ? p->char_colors[p->char_count]
                                                                                : p->text_color;
    int32_t gx = x + p->x_offset, gy = y + p->y_offset;
    if (s->metrics) {
        // Just negative offsets move the glyph; positive ones have no effect on its place.
        if (xo < 0) gx += xo;
        if (yo < 0) gy += yo;
    }
    // The row count is known for the renderer's own target; another one is taken to be square.
    const int32_t rows = f->target == target ? rows_of(f) : pitch;
    if (p->blend_mode == 1) {
        font_blit_gradient(target, pitch, rows, gx, gy, f->work, s->cell_w, s->cell_w, s->cell_h, color, p->fill,
                           p->gradient);
        return;
    }
    const uint32_t rgb = color & 0xFFFFFF;
    for (int32_t r = 0; r < s->cell_h; ++r) {
        const int32_t ty = gy + r;
        if (ty < 0 || ty >= rows) continue;
        for (int32_t c = 0; c < s->cell_w; ++c) {
            const int32_t tx = gx + c;
            if (tx < 0 || tx >= pitch) continue;
            const uint8_t v = f->work[r * s->cell_w + c];
            uint32_t* d = &target[(size_t)ty * pitch + tx];
            // This mode replaces pixels instead of mixing them: coverage becomes the alpha. Where
            // there is none, the pixel stays as it is, or with fill gets the colour at alpha 0.
            if (v) *d = rgb | (uint32_t)v << 24;
            else if (p->fill) *d = rgb;
        }
    }
}

// The pen moves by sums of glyph sizes and spacings that a script may set to anything; beyond 2^30 either
// way it is far off any picture and held there.
static int32_t pen_add(int32_t a, int64_t b)
{
    // The sum is made in 64 bits and then clamped, so it cannot overflow: 2^30 + 100 gives 2^30.
    return int32_t(std::clamp<int64_t>(int64_t(a) + b, -(int64_t(1) << 30), int64_t(1) << 30));
}

// Walks the string once, drawing and moving the pen, or just moving it when measuring. It records
// the advance and height of each character in p and reports positions in the target, not sizes:
// two characters with advance 12 and spacing 1, started at x = 10, give out_1 = 36.
void font_draw_string(CFONT_RENDER* f, int32_t x, int32_t y, const uint8_t* text, FONT_PARAM* p, int32_t* out_1,
                      int32_t* out_2)
{
    if (out_1) *out_1 = 0;
    if (out_2) *out_2 = 0;
    // Measuring needs no target; drawing does.
    if ((!f->target && !p->measure_only) || !text) return;
    p->char_count = 0;
    const FONT_SLOT* s = slot_at(f, f->current_slot);
    const bool gdi = f->current_slot == -1;
    if (!gdi && !s) return;
    if (gdi && !f->dc) return;
    GLYPH_TEXT_METRICS tm{};
    int32_t line_h;
    if (gdi) {
        if (f->dc->text_metrics(&tm)) return;
        line_h = tm.height;
    } else {
        line_h = s->cell_w;
    }
    const int32_t saved_cp = f->codepage;
    // char_bytes reads the code page from f, so it is switched for this string and restored after
    // the loop. The loop must therefore end by break; a return inside it would leave the wrong
    // code page set.
    if (!gdi) f->codepage = codepage_for(f, s);

    const int32_t sx = x, sy = y;
    int32_t widest = x, lowest = y, tallest = 0;
    int32_t after_space = 0;
    for (int32_t i = 0; text[i];) {
        const uint8_t* ch = text + i;
        const int n = char_bytes(f, ch);
        // The markup @L starts a new line, or a new column in vertical text. It is neither drawn
        // nor recorded, so it uses up no entry of char_colors.
        if (p->line_break_markup && n == 1 && ch[0] == '@' && ch[1] == 'L') {
            if (!p->vertical) {
                if (x > widest) widest = x;
                x = sx;
                y = pen_add(y, int64_t(line_h) + p->line_spacing);
            } else {
                // In vertical text the next column lies to the right, and the lowest y reached is
                // kept for the final extent.
                if (y > lowest) lowest = y;
                y = sy;
                x = pen_add(x, int64_t(line_h) + p->char_spacing);
            }
            i += 2;
            continue;
        }
        const uint32_t color = p->deco_color_flag & 1 ? p->deco_color
                               : (p->flags & 16) && p->char_count < FONT_MAX_CHARS ? p->char_colors[p->char_count]
                                                                                    : p->text_color;
        int32_t adv = 0, gh = 0;
        if (gdi) {
            const uint32_t code = n == 2 ? ((uint32_t)ch[0] << 8 | ch[1]) : ch[0];
            adv = draw_gdi_glyph(f, x, y, code, p, color, tm);
            // A character the glyph source lacks takes no width but is still recorded. A bitmap
            // font, below, skips it without a record.
            if (adv < 0) adv = 0;
            gh = tm.height;
        } else {
            int32_t xo, yo;
            if (font_get_glyph_metrics(f, f->current_slot, ch, n, &adv, &gh, &xo, &yo)) {
                i += n;  // no glyph: skipped without advancing
                continue;
            }
            font_draw_bitmap_glyph(f, f->target, f->pitch, x, y, ch, n, p, &adv, &gh);
        }
        if (gh > tallest) tallest = gh;
        int32_t rec_adv, rec_h;
        if (!p->vertical) {
            const int32_t nx = pen_add(x, int64_t(adv) + p->char_spacing);
            if (f->wrap_width && nx > f->wrap_width) {
                // The result is a byte index into text. If the d of "ab cd" does not fit, it is 4,
                // or 3 with word_wrap, the byte after the last space. Without an earlier space
                // word_wrap gives 0.
                f->wrap_result = f->word_wrap ? after_space : i;
                break;
            }
            x = nx;
            rec_adv = pen_add(adv, p->char_spacing);
            rec_h = line_h;
        } else {
            y = pen_add(y, int64_t(gh) + p->line_spacing);
            rec_adv = line_h;
            rec_h = pen_add(gh, p->line_spacing);
        }
        // Comes after the wrap check, so a space that does not fit itself is not taken as a break
        // point.
        if (n == 1 && ch[0] == ' ') after_space = i + 1;
        // Characters beyond the table are still drawn, but without a record, and from there on
        // they use the text colour instead of their own.
        if (p->char_count < FONT_MAX_CHARS) {
            p->advances[p->char_count] = (int16_t)rec_adv;
            p->heights[p->char_count] = (int16_t)rec_h;
            p->char_count += 1;
        }
        i += n;
    }
    f->codepage = saved_cp;
    if (!p->vertical) {
        if (out_1) *out_1 = x > widest ? x : widest;
        if (out_2) *out_2 = pen_add(y, int64_t(p->line_spacing) + tallest);
    } else {
        // In vertical text out_1 is derived from y and out_2 from x, the other way round from
        // horizontal text.
        if (out_1) *out_1 = pen_add(y > lowest ? y : lowest, int64_t(p->char_spacing) + line_h);
        if (out_2) *out_2 = x;
    }
}

// Draws the decoration as shifted copies of the string and then the text over them. Flag 4 goes
// before 2, and 2 before 1. Each copy is a full font_draw_string call, so the records in p and the
// returned extents are those of the last one, the text itself.
void font_draw_text(CFONT_RENDER* f, int32_t x, int32_t y, const uint8_t* text, FONT_PARAM* p, int32_t* out_w,
                    int32_t* out_h)
{
    const int32_t blend = p->blend_mode, gradient = p->gradient;
    struct Pass {
        int32_t x, y;
    };
    // Flag 4 fills this exactly: one pass plus five for each of three steps is 16. Another pass
    // needs a larger array.
    Pass passes[16];
    int count = 0;
    int32_t tx = x, ty = y;
    int text_blend = 1;
    if (p->flags & 4) {
        // Replaces the caller's decoration size, and the new size stays in p after the call.
        p->deco_w = p->deco_h = 4;
        passes[count++] = {x, y};
        for (int k = 2; k <= 4; ++k) {
            passes[count++] = {x + k, y};
            passes[count++] = {x, y + k};
            passes[count++] = {x + k, y + 2};
            passes[count++] = {x + k, y + 3};
            passes[count++] = {x + k, y + 4};
        }
        tx = x + 1;
        ty = y + 1;
    } else if (p->flags & 2) {
        const int32_t ew = p->deco_w, eh = p->deco_h;
        passes[count++] = {x, y};
        passes[count++] = {x + ew, y};
        passes[count++] = {x, y + eh};
        passes[count++] = {x + ew, y + eh};
        // Centres the text among its four corner copies: a decoration size of 2 x 2 puts it 1
        // right and 1 down.
        tx = x + (ew >> 1);
        ty = y + (eh >> 1);
    } else if (p->flags & 1) {
        passes[count++] = {x + p->deco_w, y + p->deco_h};
    } else {
        text_blend = blend;
    }
    int32_t w = 0, h = 0;
    if (count) {
        p->deco_color_flag |= 1;
        p->gradient = 0;
        for (int i = 0; i < count; ++i) {
            // The first pass writes its pixels outright and the later ones blend. If they replaced
            // pixels too, the soft edge of one copy would wipe out the solid inside of another.
            p->blend_mode = i == 0 ? 0 : 1;
            font_draw_string(f, passes[i].x, passes[i].y, text, p, &w, &h);
        }
        // After decoration passes the bit is clear even if the caller had set it, so that the text
        // below is drawn in its own colours.
        p->deco_color_flag &= ~1;
        p->gradient = gradient;
    }
    // Over a decoration the text has to blend, whatever mode the caller chose; without one the
    // caller's mode applies. It is put back afterwards.
    p->blend_mode = text_blend;
    font_draw_string(f, tx, ty, text, p, &w, &h);
    p->blend_mode = blend;
    if (out_w) *out_w = w;
    if (out_h) *out_h = h;
}

// ---- blitters ----

namespace {

// Calls fn for each glyph pixel that falls inside the target, with the pixel, its coverage and the
// glyph row. The row counts from the top of the glyph even when its upper part is clipped, so a
// gradient keeps its place. A null target draws nothing.
template <class Fn>
void for_each_cover(uint32_t* dst, int32_t pitch, int32_t rows, int32_t x, int32_t y, const uint8_t* cover,
                    int32_t stride, int32_t w, int32_t h, Fn fn)
{
    if (!dst) return;
    for (int32_t r = 0; r < h; ++r) {
        const int32_t ty = y + r;
        if (ty < 0 || ty >= rows) continue;
        for (int32_t c = 0; c < w; ++c) {
            const int32_t tx = x + c;
            if (tx < 0 || tx >= pitch) continue;
            fn(&dst[(size_t)ty * pitch + tx], cover[(size_t)r * stride + c], r);
        }
    }
}

uint32_t chan(uint32_t px, int shift) { return (px >> shift) & 0xFF; }

}  // namespace

void font_blit_gradient(uint32_t* dst, int32_t pitch, int32_t rows, int32_t x, int32_t y, const uint8_t* cover,
                        int32_t stride, int32_t w, int32_t h, uint32_t color, int fill, int gradient)
{
    for_each_cover(dst, pitch, rows, x, y, cover, stride, w, h, [&](uint32_t* d, uint8_t v, int32_t r) {
        // With fill, each pixel of the cell is overwritten and its coverage stored as alpha; the
        // gradient is not applied.
        if (fill) {
            *d = (color & 0xFFFFFF) | (uint32_t)v << 24;
            return;
        }
        if (!v) return;
        uint32_t c = color;
        if (gradient && h > 0) {
            // The top row has the pure colour and lower rows move towards white. With h = 4 the
            // last row has k = 0.25, so a channel of 0 becomes 191.
            const double k = (double)(h - r) / h;
            c = 0;
            for (int sh = 0; sh < 24; sh += 8) c |= (uint32_t)(k * chan(color, sh) + (1 - k) * 255) << sh;
        }
        uint32_t out = 0;
        for (int sh = 0; sh < 24; sh += 8) {
            const int32_t cc = (int32_t)chan(c, sh), dc = (int32_t)chan(*d, sh);
            // Mixes by coverage. A colour of 200 over 100 at coverage 128 gives 200 + (-100 * 127
            // >> 8) = 150, and coverage 255 gives the colour exactly.
            out |= (uint32_t)((cc + ((dc - cc) * (255 - v) >> 8)) & 0xFF) << sh;
        }
        // Coverage raises the alpha toward opaque, as the grey blend does, so that text blended over a
        // decoration pass stays visible.
        const int32_t a = (int32_t)chan(*d, 24);
        // At coverage 128 an empty pixel gets alpha 129, while an opaque one stays at 255.
        out |= (uint32_t)(255 - ((255 - a) * (255 - v) >> 8)) << 24;
        *d = out;
    });
}

void font_blit_gray_blend(uint32_t* dst, int32_t pitch, int32_t rows, int32_t x, int32_t y, const uint8_t* cover,
                          int32_t stride, int32_t w, int32_t h, uint32_t color)
{
    for_each_cover(dst, pitch, rows, x, y, cover, stride, w, h, [&](uint32_t* d, uint8_t v, int32_t) {
        if (!v) return;
        // Glyph-source coverage runs from 0 to 64 instead of 255. The cap keeps the weight below
        // from turning negative.
        if (v > 64) v = 64;
        // The weight of the old pixel: 256 at no coverage, 192 at 16, and 0 at 64, where the
        // colour replaces it.
        const int32_t wt = 256 - 4 * v;
        uint32_t out = 0;
        for (int sh = 0; sh < 24; sh += 8) {
            const int32_t cc = (int32_t)chan(color, sh), dc = (int32_t)chan(*d, sh);
            out |= (uint32_t)((cc + ((dc - cc) * wt >> 8)) & 0xFF) << sh;
        }
        const int32_t a = (int32_t)chan(*d, 24);
        // Raises alpha towards 255. For an empty pixel and coverage 16, (192 * -255 >> 8) - 1 is
        // -193, whose low byte is 63, the same alpha font_blit_gray_alpha gives. Full coverage or
        // an opaque pixel gives -1, which is 255.
        out |= (uint32_t)((((wt * (a - 255)) >> 8) - 1) & 0xFF) << 24;
        *d = out;
    });
}

void font_blit_gray_alpha(uint32_t* dst, int32_t pitch, int32_t rows, int32_t x, int32_t y, const uint8_t* cover,
                          int32_t stride, int32_t w, int32_t h, uint32_t color)
{
    for_each_cover(dst, pitch, rows, x, y, cover, stride, w, h, [&](uint32_t* d, uint8_t v, int32_t) {
        // Zero has to be left out before the formula below, where 4 * 0 - 1 would come out as
        // opaque.
        if (!v) return;
        // Coverage 1 to 64 becomes alpha 3 to 255. Without the cap, 65 would give 259, which no
        // longer fits the 8 alpha bits and would come out nearly transparent.
        if (v > 64) v = 64;
        *d = (color & 0xFFFFFF) | (uint32_t)(4 * v - 1) << 24;
    });
}
