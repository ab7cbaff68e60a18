// The save backup screen's pictures (ui.dat 122-126, fixed by the screen): its background is the title's
// (the three screens share it), then the two action buttons and the decorations (the panel, which says how
// to keep the saves) in each language (895-897, 898-900), and the back button (the save screen's).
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

        // The panel (600 x 300) with its heading and what the player does to keep the saves: the game keeps
        // no backup of its own.
        Canvas decor(600, 300);
        round_box(decor, 0, 0, 600, 300, 18, {16, 20, 48, 248}, kGold, 2);
        text_shadowed(decor, 300, 18, say(l, "Save backup"), 32, kGold, CENTRE, true);
        const char* const lines[] = {"This game keeps no backup of its own. To keep",
                                     "your saves, copy the folder My Games/ZEM ADV demo/",
                                     "savedata of your Documents folder somewhere safe."};
        for (int i = 0; i < 3; ++i) text_shadowed(decor, 40, 80 + 28 * i, say(l, lines[i]), 20, kWhite);
        out.bmp(std::string("backup_decor") + l.suffix + ".bmp", decor);
    }
}
