// The message log's pictures (ui.dat 9-23, texture slots 40-54): the window, the separator, the scroll bar
// and its buttons and knob, the icon sheet (voice replay, jump back), the heading and the close button.
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

Canvas arrow_button(bool down, int look)
{
    Canvas c(24, 24);
    const Colour fill_colour = look == 1 ? kHover : look == 2 ? Colour{50, 50, 60, 200} : Colour{28, 36, 80, 235};
    round_box(c, 0, 0, 24, 24, 5, fill_colour, kBorder, 1);
    for (int d = 0; d < 6; ++d) blend(c, 12 - d, down ? 15 - d : 9 + d, 2 * d + 1, 1, look == 2 ? Colour{120, 120, 120} : kWhite);
    return c;
}

}  // namespace

DEMO_PICTURES(msglog)
{
    Canvas window(840, 460);
    round_box(window, 0, 0, 840, 460, 16, {12, 16, 40, 235}, kBorder, 3);
    out.bmp("log_window.bmp", window);
    // Decorations (ui.dat 21): the window's heading in each language, one row of 300 x 28 each, which the
    // configuration picks by the game's language.
    Canvas heading(300, kLanguageCount * 28);
    for (const Language& l : kLanguages)
        text_shadowed(heading, 0, l.number * 28 + 4, say(l, "Message log"), 20, kGold, LEFT, true);
    out.bmp("log_heading.bmp", heading);
    Canvas separator(760, 2);
    fill(separator, 0, 0, 760, 2, {150, 170, 230, 110});
    out.bmp("log_separator.bmp", separator);
    Canvas track(24, 320);
    round_box(track, 4, 0, 16, 320, 8, {30, 36, 70, 220}, {90, 100, 150}, 1);
    out.bmp("log_scrollbar.bmp", track);
    const char* const arrows[] = {"log_up.bmp", "log_up_hover.bmp", "log_up_off.bmp",
                                  "log_down.bmp", "log_down_hover.bmp", "log_down_off.bmp"};
    for (int k = 0; k < 6; ++k) out.bmp(arrows[k], arrow_button(k >= 3, k % 3));
    for (int k = 0; k < 2; ++k) {
        Canvas knob(24, 40);
        round_box(knob, 2, 0, 20, 40, 8, k ? kGold : kBorder, kWhite, 1);
        out.bmp(k ? "log_knob_hover.bmp" : "log_knob.bmp", knob);
    }
    // Icons, 24 x 24: voice replay (normal, hover), jump back (normal, hover).
    Canvas icons(96, 24);
    for (int k = 0; k < 4; ++k) {
        round_box(icons, k * 24, 0, 24, 24, 6, k % 2 ? kHover : Colour{28, 36, 80, 235}, kBorder, 1);
        if (k < 2) {
            fill(icons, k * 24 + 6, 9, 4, 6, kWhite);
            for (int d = 0; d < 5; ++d) fill(icons, k * 24 + 10 + d, 9 - d, 1, 6 + 2 * d, kWhite);
        } else {
            for (int d = 0; d < 6; ++d) fill(icons, k * 24 + 12 - d, 6 + d, 2 * d + 1, 1, kGold);
            fill(icons, k * 24 + 10, 12, 4, 6, kGold);
        }
    }
    out.bmp("log_icons.bmp", icons);
    for (int k = 0; k < 2; ++k) {
        Canvas close(40, 40);
        circle(close, 20, 20, 18, k ? Colour{200, 70, 80} : Colour{120, 40, 50});
        for (int d = -8; d <= 8; ++d) {
            blend(close, 20 + d, 20 + d, 2, 2, kWhite);
            blend(close, 20 + d, 20 - d, 2, 2, kWhite);
        }
        out.bmp(k ? "log_close_hover.bmp" : "log_close.bmp", close);
    }
}
