// The name entry screen's pictures (ui.dat 106-111): the background, the sheet of tabs and buttons, the
// text box frame, the decorations of both forms the demo uses (the character grid for the player's name,
// one keyboard text box for the wish) and the cursor. The characters of the grid are drawn by the game
// with the bitmap font; config/15-nameentry.cfg places everything. The button sheet holds every language's
// buttons one block below the other, and the decorations every language's headings and hint.
#include "demo/pictures/menu.h"
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

using namespace demo;

DEMO_PICTURES(nameentry)
{
    Canvas bg(960, 540);
    gradient(bg, 0, 0, 960, 540, {18, 40, 70}, {70, 40, 100});
    for (int i = 0; i < 70; ++i) circle(bg, (i * 409) % 960, (i * 173) % 540, 1 + i % 2, {255, 255, 230, uint8_t(60 + i % 90)});
    round_box(bg, 40, 16, 880, 470, 24, {10, 14, 40, 150}, {150, 170, 230, 120}, 2);
    out.jpeg("ne_background.jpg", bg);

    // Tabs and buttons, 160 x 40, normal and hovered side by side: the three pages of the grid, erase,
    // OK and (for the text box) reset; six rows a language.
    const char* const labels[] = {"ABC", "123", "Kana", "Erase", "OK", "Reset"};
    Canvas sheet(320, kLanguageCount * 240);
    for (const Language& l : kLanguages) {
        Canvas buttons(320, 240);
        for (int i = 0; i < 6; ++i) menu_button_row(buttons, i * 40, 160, 40, i < 2 ? labels[i] : say(l, labels[i]), {NORMAL, HOVER});
        paste(sheet, buttons, 0, l.number * 240);
    }
    out.bmp("ne_buttons.bmp", sheet);

    // The text box's frame, 600 x 56: normal, then hovered below it.
    Canvas box(600, 112);
    for (int k = 0; k < 2; ++k)
        round_box(box, 0, k * 56, 600, 56, 10, {6, 10, 30, 230}, k ? kGold : kBorder, 2);
    out.bmp("ne_box.bmp", box);

    // Decorations: the box under the name and the grid's panel; then, 118 pixels a language from y = 378, the
    // grid's heading (520 x 44), the text box's heading (520 x 44) and its hint (600 x 30).
    Canvas decor(620, 378 + kLanguageCount * 118);
    round_box(decor, 0, 44, 272, 56, 10, {6, 10, 30, 230}, kGold, 2);
    round_box(decor, 0, 100, 620, 204, 14, {20, 26, 60, 200}, kBorder, 1);
    for (const Language& l : kLanguages) {
        const int y = 378 + l.number * 118;
        text_fitted(decor, 0, y, 520, 44, say(l, "What is your name?"), 34, kGold, true);
        text_fitted(decor, 0, y + 44, 520, 44, say(l, "Write a wish to carry along"), 34, kGold, true);
        text_shadowed(decor, 0, y + 92, say(l, "Click the box, type, press Enter, then OK."), 20, kWhite);
    }
    out.bmp("ne_decor.bmp", decor);

    // The cursor under the next character of the name.
    Canvas cursor(28, 4);
    fill(cursor, 0, 0, 28, 4, kGold);
    out.bmp("ne_cursor.bmp", cursor);
}
