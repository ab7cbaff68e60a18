// The extras menu's pictures (ui.dat 102-103; the background is the title's, which the menu shares): the
// sheet of entry buttons in each language (102 the Japanese one, 841-843 every language's) and the sheet of
// decorations (the panel, and the heading plate of each language one below the other).
#include "demo/pictures/menu.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

// In entry order (items 8-14): the screens and the point of the story that the entries lead to.
const char* const kEntries[] = {"Gallery", "Music room", "Scene list", "Manual", "Chapter select", "Backup",
                                "Play the evening"};

}  // namespace

DEMO_PICTURES(extras)
{
    // The panel behind the entries (640 x 236), then the heading plates (280 x 48), one a language.
    Canvas decor(640, 236 + kLanguageCount * 48);
    round_box(decor, 0, 0, 640, 236, 14, kPanel, kBorder, 2);
    for (const Language& l : kLanguages) {
        // One row per entry, 280 x 44: normal and hovered side by side.
        Canvas buttons(560, 44 * 7);
        for (int i = 0; i < 7; ++i) menu_button_row(buttons, 44 * i, 280, 44, say(l, kEntries[i]), {NORMAL, HOVER});
        out.bmp(std::string("extras_buttons") + l.suffix + ".bmp", buttons);

        const int y = 236 + l.number * 48;
        round_box(decor, 0, y, 280, 48, 12, {40, 30, 70, 240}, kGold, 2);
        text_fitted(decor, 0, y, 280, 48, say(l, "Extras"), 30, kGold, true);
    }
    out.bmp("extras_decor.bmp", decor);
}
