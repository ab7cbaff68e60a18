// The extras menu's pictures (ui.dat 102-103; 101 is the title's background, which the menu shares):
// the sheet of entry buttons and the sheet of decorations (a panel and the heading).
#include "demo/pictures/menu.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

// In entry order (items 8-14): the screens and the point of the story that the entries lead to.
const char* const kEntries[] = {"Gallery", "Music room", "Scene list", "Manual", "Chapter select", "Backup",
                                "Play the evening"};
// Item 15, beside "Play the evening": "Look around the town", a short entry.
const char* const kTown = "Town";

}  // namespace

DEMO_PICTURES(extras)
{
    // One row per entry, 280 x 44: normal and hovered side by side.
    Canvas buttons(560, 44 * 8);
    for (int i = 0; i < 7; ++i) menu_button_row(buttons, 44 * i, 280, 44, kEntries[i], {NORMAL, HOVER});
    menu_button_row(buttons, 44 * 7, 140, 44, kTown, {NORMAL, HOVER});
    out.bmp("extras_buttons.bmp", buttons);

    // The panel behind the entries (640 x 236) and the heading plate (280 x 48) below it.
    Canvas decor(640, 284);
    round_box(decor, 0, 0, 640, 236, 14, kPanel, kBorder, 2);
    round_box(decor, 0, 236, 280, 48, 12, {40, 30, 70, 240}, kGold, 2);
    text_shadowed(decor, 140, 236 + 9, "Extras", 30, kGold, CENTRE, true);
    out.bmp("extras_decor.bmp", decor);
}
