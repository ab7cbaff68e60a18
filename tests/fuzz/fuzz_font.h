#pragma once
// Text drawn the way the font layer draws it: one slot selected, measured first, then drawn into a small
// picture in the plain, offset, bordered and heavy-shadow styles, with and without word wrap.
#include <cstring>
#include <vector>

#include "engine/graphics/font_render.h"

namespace fuzz {

inline void draw_text(CFONT_RENDER* f, int slot, const char* text, int32_t wrap, int32_t spacing)
{
    std::vector<uint32_t> pixels(160 * 90, 0xFF000000u);
    font_select_slot(f, nullptr, slot);
    for (int style = 0; style < 4; ++style) {
        FONT_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.text_color = 0xFFFFFF;
        p.deco_color = 0x000040;
        p.flags = style == 0 ? 0 : 1 << (style - 1);
        p.deco_w = p.deco_h = p.flags;
        p.char_spacing = spacing;
        p.line_spacing = spacing;
        font_set_wrap(f, style & 1, wrap);
        int32_t w = 0, h = 0;
        p.measure_only = 1;
        font_draw_text(f, 0, 0, reinterpret_cast<const uint8_t*>(text), &p, &w, &h);
        p.measure_only = 0;
        font_set_target(f, pixels.data(), 160, 90);
        font_draw_text(f, style * 7 - 5, style * 9 - 4, reinterpret_cast<const uint8_t*>(text), &p, &w, &h);
        font_set_target(f, nullptr, 0, -1);
    }
    font_select_slot(f, nullptr, -1);
}

}  // namespace fuzz
