// The save backup screen's pictures (ui.dat 122-126, fixed by the screen): its background is the title's
// (the three screens share it), then the two action buttons and the decorations (the panel and the label of
// the information line) in each language (895-897, 898-900), and the back button (the save screen's).
#include "demo/pictures/menu.h"
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

using namespace demo;

DEMO_PICTURES(backup)
{
    for (const Language& l : kLanguages) {
        // Back up and restore, 260 x 56: one row each, normal, hovered and not available side by side.
        Canvas buttons(780, 112);
        for (int look = 0; look < 3; ++look) {
            const ButtonLook looks[3] = {NORMAL, HOVER, OFF};
            menu_button(buttons, look * 260, 0, 260, 56, say(l, "Back up"), looks[look], 24);
            menu_button(buttons, look * 260, 56, 260, 56, say(l, "Restore"), looks[look], 24);
        }
        out.bmp(std::string("backup_buttons") + l.suffix + ".bmp", buttons);

        // The panel (600 x 300) with its heading and what the screen does, and the label of the line that
        // says which backup there is (200 x 30).
        Canvas decor(600, 340);
        round_box(decor, 0, 0, 600, 300, 18, {16, 20, 48, 248}, kGold, 2);
        text_shadowed(decor, 300, 18, say(l, "Save backup"), 32, kGold, CENTRE, true);
        const char* const lines[] = {"Back up copies the system save and every", "saved game into one backup; Restore brings",
                                     "a backup back in place of the saves."};
        for (int i = 0; i < 3; ++i) text_shadowed(decor, 40, 80 + 26 * i, say(l, lines[i]), 20, kWhite);
        text_shadowed(decor, 0, 304, say(l, "Last backup:"), 22, kGold, LEFT, true);
        out.bmp(std::string("backup_decor") + l.suffix + ".bmp", decor);
    }
}
