// The status screen's pictures (ui.dat 127-130, fixed by the screen): a background for a window of its own
// (the demo draws the status over the game, so it is only a fallback), the decorations (a panel with the
// labels of the four lines, one panel a language below the other) and the close button (an arrow that goes
// on, the same in every language). The values beside the labels are drawn by the game with
// the bitmap font from game variables (config/21-status.cfg, status.zs).
#include "demo/pictures/menu.h"
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

const char* const kLabels[] = {"Walks taken", "Today", "Evening at", "Chapters reached"};

}  // namespace

DEMO_PICTURES(status)
{
    Canvas bg(960, 540);
    gradient(bg, 0, 0, 960, 540, {30, 40, 80}, {20, 20, 40});
    out.jpeg("status_background.jpg", bg);

    // The panel, 560 x 330, with its heading and the labels at 56-pixel steps; opaque, so that the scene's
    // faces behind it do not show through its words.
    Canvas panel(560, kLanguageCount * 330);
    for (const Language& l : kLanguages) {
        const int y = l.number * 330;
        round_box(panel, 0, y, 560, 330, 18, {16, 20, 48, 255}, kGold, 2);
        text_shadowed(panel, 280, y + 18, say(l, "How we are doing"), 32, kGold, CENTRE, true);
        blend(panel, 40, y + 66, 480, 2, {250, 220, 130, 160});
        for (int i = 0; i < 4; ++i) {
            text_shadowed(panel, 40, y + 90 + i * 56, say(l, kLabels[i]), 24, kWhite);
            blend(panel, 40, y + 124 + i * 56, 480, 1, {150, 170, 230, 90});
        }
    }
    out.bmp("status_panel.bmp", panel);
    out.bmp("status_close.bmp", back_button(false, true));
    out.bmp("status_close_hover.bmp", back_button(true, true));
}
