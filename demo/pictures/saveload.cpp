// The save and load screen's pictures (ui.dat 28-39): the two backgrounds, the slot frames, the empty-slot
// pictures, the button, mark and page-tab sheets and the back button. The backgrounds exist once per
// language (772-774 and 775-777); the sheets hold every language's words, and the configuration picks its
// part by the game's language.
#include "demo/pictures/menu.h"
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

void button(Canvas& c, int x, int y, int w, int h, const std::string& label, bool hover)
{
    round_box(c, x + 1, y + 1, w - 2, h - 2, 8, hover ? kHover : Colour{28, 36, 80, 235}, hover ? kGold : kBorder, 2);
    text_fitted(c, x, y, w, h, label, 20, kWhite);
}

// The thumbnail's place in a slot without a save: an empty frame (the slot's first line says why).
Canvas empty_slot()
{
    Canvas c(160, 90);
    round_box(c, 0, 0, 160, 90, 6, {40, 44, 70, 220}, {90, 100, 140}, 1);
    return c;
}

}  // namespace

DEMO_PICTURES(saveload)
{
    for (const Language& l : kLanguages) {
        out.jpeg(std::string("save_background") + l.suffix + ".jpg", menu_background(say(l, "Save"), {20, 50, 90}, {60, 30, 80}));
        out.jpeg(std::string("load_background") + l.suffix + ".jpg", menu_background(say(l, "Load"), {20, 70, 60}, {30, 40, 90}));
    }
    // Slot frames, 420 x 124: normal and highlighted.
    for (int k = 0; k < 2; ++k) {
        Canvas f(420, 124);
        round_box(f, 0, 0, 420, 124, 12, k ? Colour{50, 70, 140, 200} : Colour{20, 26, 60, 190}, k ? kGold : kBorder, 2);
        out.bmp(k ? "slot_frame_hover.bmp" : "slot_frame.bmp", f);
    }
    out.bmp("slot_empty_save.bmp", empty_slot());
    out.bmp("slot_empty_load.bmp", empty_slot());
    // Digits 0-9 in a strip (slot numbers), 12 x 20 each.
    Canvas digits(120, 20);
    for (int d = 0; d < 10; ++d) text(digits, d * 12 + 6, 0, std::string(1, char('0' + d)), 18, kWhite, CENTRE);
    out.bmp("slot_digits.bmp", digits);
    // Buttons (160 x 40, normal and highlighted side by side): to load, to save, delete, quit, title; each
    // language's pair of columns beside the one before (320 pixels apart).
    const char* const labels[] = {"To Load", "To Save", "Delete", "Quit", "Title"};
    Canvas sheet(kLanguageCount * 320, 200);
    for (const Language& l : kLanguages)
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 2; ++k) button(sheet, l.number * 320 + k * 160, i * 40, 160, 40, say(l, labels[i]), k == 1);
    out.bmp("saveload_buttons.bmp", sheet);
    // Marks: the newest save's "NEW" (56 x 20), one below the other by language.
    Canvas marks(56, kLanguageCount * 20);
    for (const Language& l : kLanguages) {
        round_box(marks, 0, l.number * 20, 56, 20, 6, {200, 60, 60}, kWhite, 1);
        text_fitted(marks, 0, l.number * 20, 56, 20, say(l, "NEW"), 14, kWhite, true, false);
    }
    out.bmp("saveload_marks.bmp", marks);
    // Page tabs 90 x 40 for pages 1-3, looks normal, hovered, current in rows; each language's three rows below
    // the one before (120 pixels apart).
    Canvas tabs(270, kLanguageCount * 120);
    for (const Language& l : kLanguages)
        for (int p = 0; p < 3; ++p)
            for (int look = 0; look < 3; ++look) {
                const int y = l.number * 120 + look * 40;
                const Colour fill_colour = look == 2 ? Colour{150, 110, 30, 240} : look == 1 ? kHover : Colour{28, 36, 80, 235};
                round_box(tabs, p * 90 + 2, y + 2, 86, 36, 8, fill_colour, look ? kGold : kBorder, 2);
                text_fitted(tabs, p * 90, y, 90, 40, say(l, "Page") + " " + std::to_string(p + 1), 18, kWhite);
            }
    out.bmp("saveload_tabs.bmp", tabs);
    out.bmp("back.bmp", back_button(false));
    out.bmp("back_hover.bmp", back_button(true));
}
