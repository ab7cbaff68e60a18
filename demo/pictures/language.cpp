// The title's language dialog: its window, headed in the three languages so that a player who cannot read
// the one shown finds their own, and the sheet of its buttons (each language in its own words; normal, hover
// and selected looks side by side) with the close button.
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

DEMO_PICTURES(language)
{
    using namespace demo;
    Canvas window(360, 300);
    round_box(window, 0, 0, 360, 300, 16, kPanel, kBorder, 2);
    // The heading is centred left of the close button, which sits in the top right corner.
    text_shadowed(window, 160, 22, "言語 / Language / Idioma", 22, kGold, CENTRE);
    fill(window, 30, 58, 300, 1, {150, 170, 230, 160});
    out.bmp("language_window.bmp", window);

    const char* names[] = {"日本語", "English", "Español"};
    Canvas sheet(600, 3 * 48 + 40);
    for (int i = 0; i < 3; ++i) {
        for (int look = 0; look < 3; ++look) {
            const Colour fill_colour = look == 1 ? kHover : look == 2 ? Colour{120, 96, 40, 240} : Colour{28, 36, 80, 230};
            const Colour border = look == 0 ? kBorder : kGold;
            round_box(sheet, look * 200, i * 48, 200, 48, 10, fill_colour, border, 2);
            text_shadowed(sheet, look * 200 + 100, i * 48 + 12, names[i], 24, kWhite, CENTRE);
        }
    }
    // The close button: a cross in a circle (normal, hover, selected).
    for (int look = 0; look < 3; ++look) {
        const int cx = look * 40 + 20, cy = 3 * 48 + 20;
        circle(sheet, cx, cy, 17, look == 1 ? kHover : Colour{28, 36, 80, 230});
        for (int d = -7; d <= 7; ++d) {
            fill(sheet, cx + d - 1, cy + d - 1, 3, 3, kWhite);
            fill(sheet, cx + d - 1, cy - d - 1, 3, 3, kWhite);
        }
    }
    out.bmp("language_buttons.bmp", sheet);
}
