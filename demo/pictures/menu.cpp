/*
 * Builds the shared menu pieces as pixel drawings that depend only on their arguments: most return
 * a new canvas, while the two button functions draw into the caller's. Rows go through
 * menu_button, so single buttons and sheet cells look alike.
 */
#include "demo/pictures/menu.h"

#include <algorithm>

#include "demo/pictures/palette.h"

namespace demo {

Canvas menu_background(const std::string& title, Colour top, Colour bottom)
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 540, top, bottom);
    for (int i = 0; i < 24; ++i) blend(c, 0, 80 + i * 20, 960, 1, {255, 255, 255, 12});
    text_shadowed(c, 40, 24, title, 40, kGold, LEFT, true);
    return c;
}

void menu_button(Canvas& c, int x, int y, int w, int h, const std::string& label, ButtonLook look, int size)
{
    // Both tables are indexed by the look, so their order must follow ButtonLook: NORMAL, HOVER,
    // ON, OFF.
    const Colour fills[] = {{28, 36, 80, 235}, kHover, {150, 110, 40, 240}, {50, 52, 64, 200}};
    const Colour borders[] = {kBorder, kGold, kGold, {100, 100, 110}};
    // The box is inset by one pixel, which leaves a two-pixel gap between neighbours in a sheet
    // row.
    round_box(c, x + 1, y + 1, w - 2, h - 2, 8, fills[look], borders[look], 2);
    text_fitted(c, x, y, w, h, label, size, look == OFF ? Colour{140, 140, 150} : kWhite);
}

// The canvas needs w pixels for each look: four looks of 120 fill 480.
void menu_button_row(Canvas& c, int y, int w, int h, const std::string& label, std::initializer_list<ButtonLook> looks)
{
    int x = 0;
    for (ButtonLook look : looks) {
        menu_button(c, x, y, w, h, label, look);
        x += w;
    }
}

Canvas back_button(bool hover, bool forward)
{
    Canvas c(160, 40);
    round_box(c, 1, 1, 158, 38, 8, hover ? kHover : Colour{28, 36, 80, 235}, hover ? kGold : kBorder, 2);
    // An arrow pointing left (or right): its head and its shaft, with a shadow.
    for (int pass = 0; pass < 2; ++pass) {
        // The shadow goes first, one pixel down and right, so that the white arrow covers it.
        const int d = pass == 0 ? 1 : 0;
        const Colour ink = pass == 0 ? Colour{0, 0, 0, 150} : kWhite;
        // The head grows from 1 pixel high at its tip to 21; both directions span x 58 to 101.
        for (int i = 0; i < 11; ++i) blend(c, (forward ? 99 - i : 58 + i) + d, 20 - i + d, 3, 2 * i + 1, ink);
        blend(c, (forward ? 58 : 66) + d, 17 + d, 36, 7, ink);
    }
    return c;
}

Canvas digit_strip(int w, int h, int size, Colour colour)
{
    Canvas c(10 * w, h);
    for (int d = 0; d < 10; ++d)
        text_shadowed(c, d * w + w / 2, (h - size) / 2, std::string(1, char('0' + d)), size, colour, CENTRE);
    return c;
}

Canvas shrink(const Canvas& src, int w, int h)
{
    Canvas out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbouring blocks meet without gaps: 5 pixels into 2 gives 0-1 and 2-4. The max
            // keeps at least one source pixel when enlarging, so n is never zero.
            const int x0 = x * src.w / w, x1 = std::max(x0 + 1, (x + 1) * src.w / w);
            const int y0 = y * src.h / h, y1 = std::max(y0 + 1, (y + 1) * src.h / h);
            uint64_t sum[4] = {};
            for (int j = y0; j < y1; ++j)
                for (int i = x0; i < x1; ++i) {
                    const uint32_t p = src.px[size_t(j) * src.w + i];
                    // The four bytes are summed apart so that none carries into the next.
                    for (int k = 0; k < 4; ++k) sum[k] += p >> (8 * k) & 0xFF;
                }
            const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            uint32_t p = 0;
            for (int k = 0; k < 4; ++k) p |= uint32_t(sum[k] / n) << (8 * k);
            out.px[size_t(y) * w + x] = p;
        }
    return out;
}

Canvas locked_card(int w, int h)
{
    Canvas c(w, h);
    round_box(c, 0, 0, w, h, 8, {30, 32, 48, 240}, {80, 86, 110}, 2);
    const int cx = w / 2, cy = h / 2 - 2;
    // The padlock: a shackle over a body.
    ellipse(c, cx, cy - 10, 14, 16, {150, 150, 170});
    // Painting in the card's colour hollows out the shackle, so this must follow the grey ellipse
    // and precede the body.
    ellipse(c, cx, cy - 10, 8, 10, {30, 32, 48});
    fill(c, cx - 14, cy - 10, 28, 12, {30, 32, 48});
    round_box(c, cx - 20, cy - 4, 40, 30, 5, {150, 150, 170}, {0, 0, 0, 0}, 0);
    circle(c, cx, cy + 10, 4, {30, 32, 48});
    return c;
}

}  // namespace demo
