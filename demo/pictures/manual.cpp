// The manual's pictures: the four pages of "How to play" (ui.dat 550-553), the previous and next buttons
// (118) and the close button (120, 121); 118-121 are fixed by the screen, 119 (decorations) is not used.
#include <string>
#include <vector>

#include "demo/pictures/menu.h"
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

struct Page {
    const char* title;
    std::vector<const char*> lines;
};

// Each line that begins with a space goes on from the line before it (no bullet of its own).
const Page kPages[] = {
    {"Reading the story",
     {"Click, press Enter or the pad's A button to go on.", "Hold Space for auto mode: the pages turn by themselves.",
      "Hold Ctrl to skip through the pages.", "Page Up or the wheel opens the message log,",
      " where each spoken line can be heard again.", "At a choice, click the line you want."}},
    {"The system menu",
     {"The Menu button on the message window, or the pointer on", " the top edge of the screen, opens the menu bar:",
      " save, load, auto, skip, log, title, quick save and load,", " hide the window, replay the voice and quit.",
      "Keys: F3 save, F4 load, F5 options,", " F7 quick save, F8 quick load, F9 hides the window."}},
    {"Saving and loading",
     {"The save screen has three pages of six slots.", "Each save keeps a picture of the scene,",
      " the text on the page, the play time and the date.", "Quick save keeps one game aside;",
      " quick load brings it back at once.", "The title's Load button opens the saves too."}},
    {"The extras",
     {"The gallery keeps the pictures you have seen,", " the music room the music you have heard,",
      " and the scene list the scenes you can play again.", "The chapter select lets the story go on",
      " from a chapter you have reached.", "The backup screen asks to copy or restore your saves."}},
};

Canvas page(int n)
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 540, {24, 36, 70}, {60, 40, 80});
    round_box(c, 30, 80, 900, 390, 18, {12, 16, 44, 235}, kBorder, 2);
    text_shadowed(c, 40, 22, "How to play", 34, kGold, LEFT, true);
    text_shadowed(c, 300, 30, std::to_string(n + 1) + " / 4  " + kPages[n].title, 26, kWhite);
    int y = 112;
    for (const char* line : kPages[n].lines) {
        if (line[0] != ' ') circle(c, 76, y + 13, 5, kGold);
        text_shadowed(c, line[0] == ' ' ? 110 : 96, y, line[0] == ' ' ? line + 1 : line, 26, kWhite);
        y += 56;
    }
    return c;
}

}  // namespace

DEMO_PICTURES(manual)
{
    for (int n = 0; n < 4; ++n) out.jpeg("manual_page" + std::to_string(n + 1) + ".jpg", page(n));
    // Previous and next, 120 x 40: one row each, the four looks side by side.
    Canvas turns(480, 80);
    menu_button_row(turns, 0, 120, 40, "< Prev", {NORMAL, HOVER, ON, OFF});
    menu_button_row(turns, 40, 120, 40, "Next >", {NORMAL, HOVER, ON, OFF});
    out.bmp("manual_turns.bmp", turns);
    for (int k = 0; k < 2; ++k) {
        Canvas close(140, 40);
        menu_button(close, 0, 0, 140, 40, "Close", k ? HOVER : NORMAL);
        out.bmp(k ? "manual_close_hover.bmp" : "manual_close.bmp", close);
    }
}
