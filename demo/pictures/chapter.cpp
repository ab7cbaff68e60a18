// The chapter select's pictures: in ui.dat the background, the page buttons and the chapter entries
// (112-114, fixed by the screen) and each page's two pictures (450-453): picture A, an illustration that
// slides in from the right, and picture B, the part's heading that slides in from the left. Both are
// window-sized and transparent around what they show, as the screen centres them. The entries (844-846) and
// the headings (847-852) exist once per language, and the page-button sheet holds every language's rows.
#include "demo/pictures/menu.h"
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

struct Chapter {
    const char* number;
    const char* title;
};
const Chapter kChapters[] = {{"Chapter 1", "Morning"},
                             {"Chapter 2", "A walk in town"},
                             {"Chapter 3", "An old story"},
                             {"Chapter 4", "The evening"},
                             {"Chapter 5", "Goodbye"}};

void entry(Canvas& c, int x, int y, const Language& l, const Chapter& ch, bool hover)
{
    round_box(c, x + 2, y + 2, 396, 60, 12, hover ? kHover : Colour{20, 26, 64, 230}, hover ? kGold : kBorder, 2);
    text(c, x + 20, y + 8, say(l, ch.number), 16, hover ? kGold : Colour{180, 190, 230});
    text_shadowed(c, x + 20, y + 28, say(l, ch.title), 26, kWhite, LEFT, true);
}

// Picture A: an illustration in a frame at the right of the window.
Canvas illustration(bool night)
{
    Canvas c(960, 540);
    const int x = 500, y = 110, w = 400, h = 290;
    round_box(c, x - 6, y - 6, w + 12, h + 12, 14, {16, 20, 48, 235}, kGold, 2);
    Canvas art(w, h);
    if (night) gradient(art, 0, 0, w, h, {16, 20, 60}, {60, 40, 90});
    else gradient(art, 0, 0, w, h, {120, 170, 230}, {250, 200, 150});
    if (night) {
        for (int i = 0; i < 30; ++i) circle(art, (i * 131) % w, (i * 71) % 150, 1, {255, 255, 220});
        circle(art, 300, 70, 30, {250, 240, 200});
    } else {
        circle(art, 90, 200, 50, {255, 230, 140});
    }
    for (int i = 0; i < 8; ++i) {
        const int bx = i * 52, bh = 60 + (i * 37) % 70;
        fill(art, bx, h - bh, 44, bh, night ? Colour{30, 24, 50} : Colour{90, 80, 110});
        for (int k = 0; k < 3; ++k)
            if ((i + k) % 2 || night) fill(art, bx + 10 + k * 10, h - bh + 14, 6, 8, night ? kGold : Colour{200, 220, 240});
    }
    paste(c, art, x, y);
    whiten_transparent(c);
    return c;
}

// Picture B: the part's heading at the top left.
Canvas heading(const std::string& line)
{
    Canvas c(960, 540);
    round_box(c, 30, 22, 460, 58, 14, kPanel, kGold, 2);
    text_fitted(c, 30, 22, 460, 58, line, 28, kGold, true);
    whiten_transparent(c);
    return c;
}

}  // namespace

DEMO_PICTURES(chapter)
{
    Canvas bg(960, 540);
    gradient(bg, 0, 0, 960, 540, {40, 50, 100}, {110, 70, 90});
    for (int i = 0; i < 12; ++i) blend(bg, 0, 100 + i * 36, 960, 1, {255, 255, 255, 18});
    out.jpeg("chapter_background.jpg", bg);

    // Page buttons 100 x 36, one row a page: normal, hovered and current side by side; two rows a language.
    Canvas pages(300, kLanguageCount * 72);
    for (const Language& l : kLanguages) {
        Canvas rows(300, 72);
        menu_button_row(rows, 0, 100, 36, say(l, "Part 1"), {NORMAL, HOVER, ON});
        menu_button_row(rows, 36, 100, 36, say(l, "Part 2"), {NORMAL, HOVER, ON});
        paste(pages, rows, 0, l.number * 72);

        // Entries 400 x 64, one row a chapter: normal and hovered side by side.
        Canvas entries(800, 5 * 64);
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 2; ++k) entry(entries, k * 400, i * 64, l, kChapters[i], k == 1);
        out.bmp(std::string("chapter_entries") + l.suffix + ".bmp", entries);
        out.bmp(std::string("chapter_b1") + l.suffix + ".bmp", heading(say(l, "Part One: A Day in Town")));
        out.bmp(std::string("chapter_b2") + l.suffix + ".bmp", heading(say(l, "Part Two: Night Falls")));
    }
    out.bmp("chapter_pages.bmp", pages);
    out.bmp("chapter_a1.bmp", illustration(false));
    out.bmp("chapter_a2.bmp", illustration(true));
}
