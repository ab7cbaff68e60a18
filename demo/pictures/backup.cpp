// The save backup screen's pictures (ui.dat 122-126, fixed by the screen): its background is the title's
// (the three screens share it), then the two action buttons, the decorations (the panel and the label of
// the information line) and the back button (the save screen's).
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

void button(Canvas& c, int x, int y, const char* label, int look)
{
    // Looks: normal, hovered, not available.
    const Colour f = look == 1 ? kHover : look == 2 ? Colour{40, 40, 50, 200} : Colour{28, 36, 80, 235};
    const Colour border = look == 1 ? kGold : look == 2 ? Colour{90, 90, 100} : kBorder;
    round_box(c, x + 1, y + 1, 258, 54, 10, f, border, 2);
    text_shadowed(c, x + 130, y + 14, label, 24, look == 2 ? Colour{120, 120, 130} : kWhite, CENTRE, true);
}

}  // namespace

DEMO_PICTURES(backup)
{
    // Back up and restore, 260 x 56: one row each, normal, hovered and not available side by side.
    Canvas buttons(780, 112);
    for (int look = 0; look < 3; ++look) {
        button(buttons, look * 260, 0, "Back up", look);
        button(buttons, look * 260, 56, "Restore", look);
    }
    out.bmp("backup_buttons.bmp", buttons);

    // The panel (600 x 300) with its heading and what the screen does, and the label of the line that
    // says which backup there is (200 x 30).
    Canvas decor(600, 340);
    round_box(decor, 0, 0, 600, 300, 18, {16, 20, 48, 248}, kGold, 2);
    text_shadowed(decor, 300, 18, "Save backup", 32, kGold, CENTRE, true);
    text_shadowed(decor, 40, 80, "Back up copies the system save and every", 20, kWhite);
    text_shadowed(decor, 40, 106, "saved game into one backup; Restore brings", 20, kWhite);
    text_shadowed(decor, 40, 132, "a backup back in place of the saves.", 20, kWhite);
    text_shadowed(decor, 0, 304, "Last backup:", 22, kGold, LEFT, true);
    out.bmp("backup_decor.bmp", decor);
}
