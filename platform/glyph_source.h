#pragma once
// Glyph source: the text services the engine asks of a "device context with a font selected".
// Measuring (message layout) and drawing (the text rasteriser) take this interface, so tests can use a
// fixed-metrics fake and the game uses the FreeType source of platform/fonts.
// Text is given as code-page bytes (a character is 1 or 2 bytes of the system ANSI code page).
#include <cstdint>

struct GLYPH_TEXT_METRICS {
    int32_t height;   // ascent + descent, the line height of the font
    int32_t ascent;
    int32_t descent;
    int32_t ave_char_width;
};

struct GLYPH_METRICS {
    uint32_t black_box_x;  // bitmap width in pixels (rows are padded to 4 bytes)
    uint32_t black_box_y;  // bitmap height in rows
    int32_t origin_x;      // left bearing: glyph column relative to the pen
    int32_t origin_y;      // rows above the baseline
    int16_t cell_inc_x;    // horizontal advance
    int16_t cell_inc_y;
};

// Result of glyph_gray when the font cannot give the glyph.
constexpr uint32_t GLYPH_ERROR = 0xFFFFFFFFu;

class CGLYPH_SOURCE {
public:
    virtual ~CGLYPH_SOURCE() = default;
    // Metrics of the selected font; 0 on success, 1 on failure.
    virtual int text_metrics(GLYPH_TEXT_METRICS* out) = 0;
    // Width and height of a run of code-page text; 0 on success, 1 on failure.
    virtual int text_extent(const uint8_t* text, int32_t bytes, int32_t* cx, int32_t* cy) = 0;
    // Grey glyph of one character code (1 byte, or (lead << 8) | trail), 65 levels 0..64, rows top to
    // bottom, each row black_box_x bytes padded to a multiple of 4. With buffer null (or size too small)
    // only the metrics are filled. Returns the bitmap byte size (0 for an empty glyph), GLYPH_ERROR when
    // the font has no such glyph.
    virtual uint32_t glyph_gray(uint32_t code, GLYPH_METRICS* gm, uint8_t* buffer, uint32_t buffer_size) = 0;
};
