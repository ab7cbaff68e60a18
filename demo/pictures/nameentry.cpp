// The name entry screen's pictures (ui.dat 106-111): the background, the sheet of tabs and buttons, the
// number pad, the text box frame, the decorations of the forms the demo uses (the character grid for the
// player's name, one keyboard text box for the wish, the number pad and two text boxes in "Look around the
// town") and the cursor. The characters of the grid are drawn by the game
// with the bitmap font; config/15-nameentry.cfg places everything.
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
    // OK and (for the text box) reset.
    const char* const labels[] = {"ABC", "123", "かな", "Erase", "OK", "Reset"};
    Canvas sheet(320, 240);
    for (int i = 0; i < 6; ++i)
        menu_button_row(sheet, i * 40, 160, 40, labels[i], {NORMAL, HOVER});
    out.bmp("ne_buttons.bmp", sheet);

    // The text box's frame, 600 x 56: normal, then hovered below it.
    Canvas box(600, 112);
    for (int k = 0; k < 2; ++k)
        round_box(box, 0, k * 56, 600, 56, 10, {6, 10, 30, 230}, k ? kGold : kBorder, 2);
    out.bmp("ne_box.bmp", box);

    // The number pad (ui.dat 108): twelve keys of 80 x 60, normal and hovered side by side, one row each:
    // the digits 0-9, erase and OK.
    const char* const keys[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Erase", "OK"};
    Canvas pad(160, 12 * 60);
    for (int i = 0; i < 12; ++i) menu_button_row(pad, i * 60, 80, 60, keys[i], {NORMAL, HOVER});
    out.bmp("ne_pad.bmp", pad);

    // Decorations: the grid's heading, the box under the name, the grid's panel, the text box's heading and
    // its hint, the number pad's heading and the two boxes' heading.
    Canvas decor(620, 466);
    text_shadowed(decor, 260, 2, "What is your name?", 34, kGold, CENTRE, true);
    round_box(decor, 0, 44, 272, 56, 10, {6, 10, 30, 230}, kGold, 2);
    round_box(decor, 0, 100, 620, 204, 14, {20, 26, 60, 200}, kBorder, 1);
    text_shadowed(decor, 260, 306, "Write a wish to carry along", 34, kGold, CENTRE, true);
    text_shadowed(decor, 0, 352, "Click the box, type, press Enter, then OK.", 20, kWhite);
    text_shadowed(decor, 260, 378, "How many?", 34, kGold, CENTRE, true);
    text_shadowed(decor, 260, 422, "Two names on a bench", 34, kGold, CENTRE, true);
    out.bmp("ne_decor.bmp", decor);

    // The cursor under the next character of the name.
    Canvas cursor(28, 4);
    fill(cursor, 0, 0, 28, 4, kGold);
    out.bmp("ne_cursor.bmp", cursor);
}
