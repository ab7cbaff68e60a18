// The title screen's pictures: the background (a JPEG) and the sheet of menu buttons, once per language (the
// title, the extras menu and the backup screen show the background of the game's language).
#include <algorithm>

#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

// Button sheet: one row per button, the looks side by side (normal, hover, disabled).
struct Button {
    int w, h;
    const char* label;
};
const Button kButtons[] = {{240, 48, "Start"},   {240, 48, "Load"},     {140, 40, "Quit"},    {240, 48, "Options"},
                           {240, 48, "Extras"},  {240, 48, "Continue"}, {140, 40, "Language"}};
constexpr int kButtonCount = int(sizeof kButtons / sizeof kButtons[0]);

void button(Canvas& c, int x, int y, const Button& b, const std::string& label, int look)
{
    const Colour fill_colour = look == 1 ? Colour{70, 110, 200} : look == 2 ? Colour{60, 60, 70, 200} : Colour{28, 36, 80, 230};
    const Colour border = look == 1 ? kGold : look == 2 ? Colour{110, 110, 120} : Colour{150, 170, 230};
    round_box(c, x, y, b.w, b.h, 10, fill_colour, border, 2);
    text_shadowed(c, x + b.w / 2, y + (b.h - 24) / 2, label, 24, look == 2 ? Colour{140, 140, 140} : kWhite, CENTRE);
}

}  // namespace

DEMO_PICTURES(title)
{
    // The game's name, left of the moon.
    const std::string name = "ZEM ADV demo";
    const int name_size = 64, name_w = text_width(name, name_size, true);
    for (const Language& l : kLanguages) {
        const std::string subtitle = say(l, "a short visual novel made by its own tools");
        const int subtitle_w = text_width(subtitle, 22);
        Canvas bg(960, 540);
        gradient(bg, 0, 0, 960, 540, {12, 16, 52}, {120, 60, 110});
        // Stars, a moon and two rows of hills; no star behind the name or the line under it.
        for (int i = 0; i < 90; ++i) {
            const int x = (i * 397) % 960, y = (i * 211) % 300;
            const bool behind_name = y >= 66 && y <= 146 && std::abs(x - 440) <= name_w / 2 + 10;
            const bool behind_subtitle = y >= 152 && y <= 192 && std::abs(x - 480) <= subtitle_w / 2 + 10;
            if (!behind_name && !behind_subtitle) circle(bg, x, y, 1 + i % 2, {255, 255, 230, uint8_t(120 + i % 120)});
        }
        circle(bg, 790, 110, 46, {250, 240, 200});
        circle(bg, 772, 98, 44, {30, 30, 80, 200});
        for (int x = 0; x < 960; ++x) {
            const int far_top = 400 + int(30 * ((x % 320) < 160 ? (x % 160) : 160 - (x % 160)) / 160);
            fill(bg, x, far_top, 1, 540 - far_top, {50, 30, 80});
            const int near_top = 460 + (x * 7 % 40 < 20 ? x * 7 % 20 : 20 - x * 7 % 20);
            fill(bg, x, near_top, 1, 540 - near_top, {24, 16, 40});
        }
        text_shadowed(bg, 440, 74, name, name_size, kGold, CENTRE, true);
        text_shadowed(bg, 480, 160, subtitle, 22, kWhite, CENTRE);
        out.jpeg(std::string("title_background") + l.suffix + ".jpg", bg);

        Canvas sheet(720, kButtonCount * 48);
        for (int i = 0; i < kButtonCount; ++i)
            for (int look = 0; look < 3; ++look) button(sheet, look * 240, i * 48, kButtons[i], say(l, kButtons[i].label), look);
        out.bmp(std::string("title_buttons") + l.suffix + ".bmp", sheet);
    }
}
