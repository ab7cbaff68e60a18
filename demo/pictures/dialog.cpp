// The message dialog's pictures (ui.dat 24 and 25, the boot's texture slots 55 and 56): the window that
// every question, notice and busy box of the game is drawn on, and its buttons in each language (25 the
// Japanese ones, 760-762 those of every language, which the boot loads in place of 25).
#include "demo/pictures/menu.h"
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

using namespace demo;

DEMO_PICTURES(dialog)
{
    // The window, 520 x 240, centred on the screen: the text starts 30 pixels from its top, the buttons sit
    // 40 pixels below the screen's centre.
    Canvas window(520, 240);
    round_box(window, 0, 0, 520, 240, 16, {14, 18, 46, 240}, kBorder, 2);
    frame(window, 8, 8, 504, 224, 1, {150, 170, 230, 90});
    out.bmp("dialog_window.bmp", window);

    // Buttons 120 x 40: Yes, No, OK and Close side by side; rows normal, hovered and selected; one sheet per
    // language.
    const char* const labels[] = {"Yes", "No", "OK", "Close"};
    const ButtonLook looks[3] = {NORMAL, HOVER, ON};
    for (const Language& l : kLanguages) {
        Canvas buttons(480, 120);
        for (int i = 0; i < 4; ++i)
            for (int look = 0; look < 3; ++look)
                menu_button(buttons, i * 120, look * 40, 120, 40, say(l, labels[i]), looks[look]);
        out.bmp(std::string("dialog_buttons") + l.suffix + ".bmp", buttons);
    }
}
