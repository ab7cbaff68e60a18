/*
 * Builds a font description and tracks its selection into a drawing context. font points into the
 * same object, so a CGDI_FONT must stay in place while it is selected. There is one slot for the
 * previous object, so selections of the same font do not nest.
 */
#include "engine/base/gdi_font.h"

#include <cstdint>
#include <cstring>

int32_t mul_div(int32_t a, int32_t b, int32_t c)
{
    if (c == 0) return -1;
    int64_t p = int64_t(a) * b;
    bool negative = (p < 0) != (c < 0);
    uint64_t ap = uint64_t(p < 0 ? -p : p), ac = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
    // Rounds on magnitudes and puts the sign back afterwards: -7 × 1 / 2 gives (7 + 1) / 2 = 4,
    // then -4.
    uint64_t q = (ap + ac / 2) / ac;
    if (q > uint64_t(INT32_MAX)) return -1;
    return negative ? -int32_t(q) : int32_t(q);
}

void gdifont_construct(CGDI_FONT* f, void* owner, int device_dpi)
{
    std::memset(f, 0, sizeof *f);
    f->owner = owner;
    f->device_dpi = device_dpi;
}

int gdifont_create(CGDI_FONT* f, GDI_DC* dc, const char16_t* face, int points, int weight, int italic,
                   int pitch_and_family, int escapement, int charset)
{
    int d = (f->device_dpi && dc) ? dc->logpixels_y : 96;
    GDI_LOGFONT lf;
    std::memset(&lf, 0, sizeof lf);
    // 12 points at 96 DPI give 12 × 96 / 72 = 16, stored as -16.
    lf.height = -mul_div(points, d, 72);
    lf.escapement = escapement;
    lf.orientation = escapement;
    lf.weight = weight;
    lf.italic = uint8_t(italic);
    lf.charset = uint8_t(charset);
    lf.pitch_and_family = uint8_t(pitch_and_family);
    // The last character stays 0 from the clearing and ends a cut name.
    for (int i = 0; face && i < GDI_FACE_CHARS - 1 && face[i]; ++i) lf.face_name[i] = face[i];
    f->logfont = lf;
    f->font = &f->logfont;
    f->size = lf.height < 0 ? -lf.height : lf.height;
    if (dc) {
        f->previous = gdifont_select(f, dc);
        gdifont_unselect(f, dc);
    }
    return 0;
}

const void* gdifont_select(CGDI_FONT* f, GDI_DC* dc)
{
    f->previous = dc->selected;
    dc->selected = f->font;
    return f->previous;
}

void gdifont_unselect(CGDI_FONT* f, GDI_DC* dc) { dc->selected = f->previous; }

void gdifont_delete(CGDI_FONT* f)
{
    f->font = nullptr;
}
