#pragma once
// GDI-style font objects: the font description that the text rasteriser turns into faces, and its
// selection into a drawing context.
#include <cstdint>

constexpr int GDI_FACE_CHARS = 32;
constexpr uint8_t SHIFTJIS_CHARSET = 128;

// Font description (logical font); fields not set by gdifont_create stay 0.
struct GDI_LOGFONT {
    int32_t height;  // negative: character height in pixels
    int32_t width;
    int32_t escapement;
    int32_t orientation;
    int32_t weight;
    uint8_t italic;
    uint8_t underline;
    uint8_t strike_out;
    uint8_t charset;
    uint8_t out_precision;
    uint8_t clip_precision;
    uint8_t quality;
    uint8_t pitch_and_family;
    char16_t face_name[GDI_FACE_CHARS];
};

// A drawing context as far as fonts are concerned: its vertical DPI and the selected object.
struct GDI_DC {
    int32_t logpixels_y = 96;
    const void* selected = nullptr;
};

struct CGDI_FONT {
    void* owner;
    const GDI_LOGFONT* font;  // null while no font exists; else the description below
    const void* previous;     // what the last selection replaced
    int32_t size;             // character height in pixels
    int32_t device_dpi;       // 1: points scale by the context's DPI, 0: by 96
    GDI_LOGFONT logfont;
};

void gdifont_construct(CGDI_FONT* f, void* owner, int device_dpi);
int gdifont_create(CGDI_FONT* f, GDI_DC* dc, const char16_t* face, int points, int weight, int italic,
                   int pitch_and_family, int escapement, int charset);
const void* gdifont_select(CGDI_FONT* f, GDI_DC* dc);
void gdifont_unselect(CGDI_FONT* f, GDI_DC* dc);
void gdifont_delete(CGDI_FONT* f);

// a × b / c rounded to the nearest integer (halves away from zero); -1 when c is 0.
int32_t mul_div(int32_t a, int32_t b, int32_t c);
