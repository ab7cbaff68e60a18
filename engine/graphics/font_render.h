#pragma once
// CFONT_RENDER: draws code-page text into 32-bit B, G, R, A pixels with the engine's bitmap fonts
// (16 slots) or with a glyph source (the "GDI" mode), and measures it.
#include <cstddef>
#include <cstdint>

#include "platform/glyph_source.h"

struct CARCHIVE;

constexpr int FONT_SLOT_COUNT = 16;
constexpr int FONT_MAX_CHARS = 128;

// Bitmap font file header (32 bytes, little-endian).
struct FONT_FILE_HEADER {
    uint8_t magic[4];      // "ZEM" 0
    uint32_t version;      // 0x01000000
    int32_t range_mask;    // code ranges held, bit i = range i
    uint32_t data_length;  // glyph data bytes from offset 32
    uint32_t offsets_at;   // offset of the glyph offset table (count x 8 bytes)
    uint16_t cell_w;
    uint16_t cell_h;
    uint16_t glyph_count;
    uint16_t unused;
    uint32_t metrics_at;   // offset of the metrics table (count x 8 bytes), 0 = none
};
static_assert(sizeof(FONT_FILE_HEADER) == 32);
static_assert(offsetof(FONT_FILE_HEADER, cell_w) == 20 && offsetof(FONT_FILE_HEADER, metrics_at) == 28);

constexpr uint32_t FONT_FILE_VERSION = 0x01000000u;

// The seven code ranges of a bitmap font.
struct FONT_CODE_RANGE {
    int bytes;
    uint32_t first;
    uint32_t last;
};
extern const FONT_CODE_RANGE FONT_CODE_RANGES[7];

struct FONT_SLOT {
    uint8_t* glyph_data;    // data_length bytes of compressed glyph blocks
    uint32_t data_length;
    uint8_t* offsets;       // glyph_count x {u32 offset, u32 length}
    uint8_t* metrics;       // glyph_count x {i16 advance, unused, x offset, y offset}, or null
    int32_t glyph_count;
    int32_t range_mask;
    int32_t cell_w;         // -1 when empty
    int32_t cell_h;
};

// Parameter record of a drawing call (filled by the font layer).
struct FONT_PARAM {
    int32_t deco_color_flag;   // bit 0: glyphs take the decoration colour
    int32_t flags;             // bit 0 offset copy, bit 1 four-corner border, bit 2 heavy shadow, bit 4 per-char colours
    int32_t blend_mode;        // 0 coverage as alpha, 1 blend over the pixels
    int32_t fill;              // paint each character cell before its glyph
    int32_t vertical;
    int32_t line_break_markup; // "@L" breaks the line
    int32_t x_offset, y_offset;
    int32_t char_spacing, line_spacing;
    int32_t deco_w, deco_h;
    uint32_t text_color, deco_color;  // 0x00RRGGBB
    uint32_t char_colors[FONT_MAX_CHARS];
    int32_t gradient;
    int32_t measure_only;
    int32_t char_count;
    int16_t advances[FONT_MAX_CHARS];
    int16_t heights[FONT_MAX_CHARS];
};

struct CFONT_RENDER {
    FONT_SLOT slots[FONT_SLOT_COUNT];
    uint8_t* work;            // glyph work buffer, work_dim x work_dim bytes
    uint32_t work_size;
    int32_t work_dim;
    uint32_t* target;         // B, G, R, A pixels
    int32_t pitch;            // pixels per row
    int32_t rows;             // -1 = the pitch
    CGLYPH_SOURCE* dc;        // the glyph source of GDI mode
    int32_t current_slot;     // -1 = GDI mode
    int32_t word_wrap;
    int32_t wrap_width;       // 0 = none
    int32_t wrap_result;
    int32_t codepage;         // own code-page switch: 0 lead bytes recognised, 1 every byte one character
};

int font_init(CFONT_RENDER* f, int32_t work_dim);
void font_free_all(CFONT_RENDER* f);
// Loads a bitmap font into a slot from a loose file (entry -1) or an archive entry. work/work_size is
// the caller's memory for an archive entry's bytes. 0, or 1 on any failure (the slot is then empty).
int font_load(CFONT_RENDER* f, int slot, const char16_t* path, int32_t entry, CARCHIVE* archive,
              uint8_t* work, uint32_t work_size);
// Loads a bitmap font from bytes in memory (the checks of font_load).
int font_load_memory(CFONT_RENDER* f, int slot, const uint8_t* data, uint32_t size);
void font_free(CFONT_RENDER* f, int slot);
void font_select_slot(CFONT_RENDER* f, CGLYPH_SOURCE* dc, int slot);
void font_set_target(CFONT_RENDER* f, uint32_t* pixels, int32_t pitch, int32_t rows);
int32_t font_slot_cell_width(const CFONT_RENDER* f, int slot);
void font_set_wrap(CFONT_RENDER* f, int32_t word_wrap, int32_t width);
int32_t font_get_wrap_result(const CFONT_RENDER* f);
int32_t font_glyph_index(const uint8_t* text, int bytes, int32_t mask);
int font_get_glyph_metrics(const CFONT_RENDER* f, int slot, const uint8_t* text, int bytes, int32_t* advance,
                           int32_t* height, int32_t* x_offset, int32_t* y_offset);
int font_can_draw(const CFONT_RENDER* f, int slot, const uint8_t* text);
void font_draw_text(CFONT_RENDER* f, int32_t x, int32_t y, const uint8_t* text, FONT_PARAM* p, int32_t* out_w,
                    int32_t* out_h);
void font_draw_string(CFONT_RENDER* f, int32_t x, int32_t y, const uint8_t* text, FONT_PARAM* p, int32_t* out_1,
                      int32_t* out_2);
void font_draw_bitmap_glyph(CFONT_RENDER* f, uint32_t* target, int32_t pitch, int32_t x, int32_t y,
                            const uint8_t* text, int bytes, FONT_PARAM* p, int32_t* advance, int32_t* height);

// Glyph blitters: a w x h coverage image (rows `stride` bytes apart) placed with its top-left corner at
// (x, y) of a target of pitch x rows pixels; pixels outside the target are skipped.
void font_blit_gradient(uint32_t* dst, int32_t pitch, int32_t rows, int32_t x, int32_t y, const uint8_t* cover,
                        int32_t stride, int32_t w, int32_t h, uint32_t color, int fill, int gradient);
void font_blit_gray_blend(uint32_t* dst, int32_t pitch, int32_t rows, int32_t x, int32_t y, const uint8_t* cover,
                          int32_t stride, int32_t w, int32_t h, uint32_t color);
void font_blit_gray_alpha(uint32_t* dst, int32_t pitch, int32_t rows, int32_t x, int32_t y, const uint8_t* cover,
                          int32_t stride, int32_t w, int32_t h, uint32_t color);
