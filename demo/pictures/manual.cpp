// The manual's pictures: the four pages of "How to play" (ui.dat 550-553 in Japanese, 883-894 in each
// language), the previous and next buttons (118, every language's rows) and the close button (120, 121: the
// shared back button); 118-121 are fixed by the screen, 119 (decorations) is not used.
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

Canvas page(const Language& l, int n)
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 540, {24, 36, 70}, {60, 40, 80});
    round_box(c, 30, 80, 900, 390, 18, {12, 16, 44, 235}, kBorder, 2);
    const int heading = text_shadowed(c, 40, 22, say(l, "How to play"), 34, kGold, LEFT, true);
    text_shadowed(c, 40 + heading + 24, 30, std::to_string(n + 1) + " / 4  " + say(l, kPages[n].title), 26, kWhite);
    int y = 112;
    for (const char* line : kPages[n].lines) {
        if (line[0] != ' ') circle(c, 76, y + 13, 5, kGold);
        text_shadowed(c, line[0] == ' ' ? 110 : 96, y, say(l, line[0] == ' ' ? line + 1 : line), 26, kWhite);
        y += 56;
    }
    return c;
}

}  // namespace

DEMO_PICTURES(manual)
{
    // Previous and next, 120 x 40: one row each, the four looks side by side; two rows a language.
    Canvas turns(480, kLanguageCount * 80);
    for (const Language& l : kLanguages) {
        for (int n = 0; n < 4; ++n) out.jpeg("manual_page" + std::to_string(n + 1) + l.suffix + ".jpg", page(l, n));
        Canvas rows(480, 80);
        menu_button_row(rows, 0, 120, 40, say(l, "Previous"), {NORMAL, HOVER, ON, OFF});
        menu_button_row(rows, 40, 120, 40, say(l, "Next"), {NORMAL, HOVER, ON, OFF});
        paste(turns, rows, 0, l.number * 80);
    }
    out.bmp("manual_turns.bmp", turns);
    out.bmp("manual_close.bmp", back_button(false));
    out.bmp("manual_close_hover.bmp", back_button(true));
}
