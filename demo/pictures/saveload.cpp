// The save and load screen's pictures (ui.dat 28-39): the two backgrounds, the slot frames, the empty-slot
// pictures, the button, mark and page-tab sheets and the back button.
#include "demo/pictures/menu.h"
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

void button(Canvas& c, int x, int y, int w, int h, const char* label, bool hover)
{
    round_box(c, x + 1, y + 1, w - 2, h - 2, 8, hover ? kHover : Colour{28, 36, 80, 235}, hover ? kGold : kBorder, 2);
    text_shadowed(c, x + w / 2, y + (h - 20) / 2, label, 20, kWhite, CENTRE);
}

Canvas empty_slot(const char* label)
{
    Canvas c(160, 90);
    round_box(c, 0, 0, 160, 90, 6, {40, 44, 70, 220}, {90, 100, 140}, 1);
    text(c, 80, 34, label, 18, {170, 175, 200}, CENTRE);
    return c;
}

}  // namespace

DEMO_PICTURES(saveload)
{
    out.jpeg("save_background.jpg", menu_background("Save", {20, 50, 90}, {60, 30, 80}));
    out.jpeg("load_background.jpg", menu_background("Load", {20, 70, 60}, {30, 40, 90}));
    // Slot frames, 420 x 130: normal and highlighted.
    for (int k = 0; k < 2; ++k) {
        Canvas f(420, 130);
        round_box(f, 0, 0, 420, 130, 12, k ? Colour{50, 70, 140, 200} : Colour{20, 26, 60, 190}, k ? kGold : kBorder, 2);
        out.bmp(k ? "slot_frame_hover.bmp" : "slot_frame.bmp", f);
    }
    out.bmp("slot_empty_save.bmp", empty_slot("Empty"));
    out.bmp("slot_empty_load.bmp", empty_slot("No data"));
    // Digits 0-9 in a strip (slot numbers), 12 x 20 each.
    Canvas digits(120, 20);
    for (int d = 0; d < 10; ++d) text(digits, d * 12 + 6, 0, std::string(1, char('0' + d)), 18, kWhite, CENTRE);
    out.bmp("slot_digits.bmp", digits);
    // Buttons (160 x 40, normal and highlighted side by side): to load, to save, delete, quit, title.
    const char* const labels[] = {"To Load", "To Save", "Delete", "Quit", "Title"};
    Canvas sheet(320, 200);
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 2; ++k) button(sheet, k * 160, i * 40, 160, 40, labels[i], k == 1);
    out.bmp("saveload_buttons.bmp", sheet);
    // Marks: the newest save's "NEW" (48 x 20).
    Canvas marks(48, 20);
    round_box(marks, 0, 0, 48, 20, 6, {200, 60, 60}, kWhite, 1);
    text(marks, 24, 2, "NEW", 14, kWhite, CENTRE, true);
    out.bmp("saveload_marks.bmp", marks);
    // Page tabs 90 x 40 for pages 1-3, looks normal, hovered, current in rows.
    Canvas tabs(270, 120);
    for (int p = 0; p < 3; ++p)
        for (int look = 0; look < 3; ++look) {
            const Colour fill_colour = look == 2 ? Colour{150, 110, 30, 240} : look == 1 ? kHover : Colour{28, 36, 80, 235};
            round_box(tabs, p * 90 + 2, look * 40 + 2, 86, 36, 8, fill_colour, look ? kGold : kBorder, 2);
            text_shadowed(tabs, p * 90 + 45, look * 40 + 9, "Page " + std::to_string(p + 1), 18, kWhite, CENTRE);
        }
    out.bmp("saveload_tabs.bmp", tabs);
    for (int k = 0; k < 2; ++k) {
        Canvas back(160, 40);
        button(back, 0, 0, 160, 40, "Back", k == 1);
        out.bmp(k ? "back_hover.bmp" : "back.bmp", back);
    }
}
