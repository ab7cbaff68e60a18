// The game screen's pictures: the message window frame and name plate (graphic objects), the page wait
// icon, the system menu's bar and buttons, the auto and skip indicators, the floating handle, the loading
// strip and the music title banners.
#include <cmath>

#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

// System menu buttons in bar order; the sheet has one row per button and four looks side by side:
// normal, hover, on (auto or skip running), on and hovered.
const char* const kMenuButtons[] = {"Save", "Load", "Options", "Auto", "Skip", "Log",
                                    "Title", "Quick save", "Quick load", "Hide window", "Replay voice", "Quit"};
constexpr int kMenuW = 72, kMenuH = 48;

void menu_button(Canvas& c, int x, int y, int w, int h, const std::string& label, int look)
{
    const bool hover = look & 1, on = look & 2;
    const Colour fill_colour = on ? Colour{150, 110, 30, 235} : hover ? Colour{70, 110, 200, 235} : Colour{24, 30, 70, 220};
    round_box(c, x + 2, y + 2, w - 4, h - 4, 8, fill_colour, hover ? kGold : kBorder, 2);
    text_fitted(c, x + 2, y + 2, w - 4, h - 4, label, 16, kWhite);
}

}  // namespace

DEMO_PICTURES(game)
{
    // Message window frame (graphic.dat 40): a translucent panel with a double border, as tall as three lines
    // of text.
    Canvas window(920, 136);
    round_box(window, 0, 0, 920, 136, 14, kPanel, kBorder, 3);
    frame(window, 8, 8, 904, 120, 1, {150, 170, 230, 90});
    out.bmp("msg_window.bmp", window);

    // Name plate (graphic.dat 41): the speaker's name is drawn over it, centred.
    Canvas plate(200, 40);
    round_box(plate, 0, 0, 200, 40, 10, {60, 40, 110, 235}, kGold, 2);
    out.bmp("name_plate.bmp", plate);

    // Page wait icon (ui.dat 8): a small golden triangle pointing down.
    Canvas icon(20, 20);
    for (int y = 4; y < 16; ++y) {
        const int half = (16 - y) * 8 / 12;
        blend(icon, 10 - half, y, 2 * half + 1, 1, kGold);
    }
    out.bmp("wait_icon.bmp", icon);

    // System menu bar (ui.dat 192) and its buttons (ui.dat 6, and 763-765 in each language); the last row is
    // the "Menu" button that sits on the message window (80 x 28).
    Canvas bar(960, 64);
    gradient(bar, 0, 0, 960, 64, {30, 36, 90, 230}, {12, 16, 48, 230});
    fill(bar, 0, 62, 960, 2, kGold);
    out.bmp("menu_bar.bmp", bar);
    for (const Language& l : kLanguages) {
        Canvas sheet(4 * kMenuW, 12 * kMenuH + 28);
        for (int j = 0; j < 12; ++j)
            for (int look = 0; look < 4; ++look)
                menu_button(sheet, look * kMenuW, j * kMenuH, kMenuW, kMenuH, say(l, kMenuButtons[j]), look);
        for (int look = 0; look < 2; ++look) menu_button(sheet, look * 80, 12 * kMenuH, 80, 28, say(l, "Menu"), look);
        out.bmp(std::string("menu_buttons") + l.suffix + ".bmp", sheet);

        // Auto and skip indicators (ui.dat 766-768 and 769-771).
        for (int k = 0; k < 2; ++k) {
            Canvas ind(96, 28);
            round_box(ind, 0, 0, 96, 28, 12, k ? Colour{150, 40, 40, 220} : Colour{30, 110, 60, 220}, kWhite, 2);
            text_fitted(ind, 4, 1, 88, 26, say(l, k ? "SKIP" : "AUTO"), 16, kWhite, true);
            out.bmp(std::string(k ? "skip_indicator" : "auto_indicator") + l.suffix + ".bmp", ind);
        }
    }

    // Floating handle (ui.dat 5): a round knob with arrows up (auto, skip) and down (the chosen action).
    Canvas handle(56, 56);
    circle(handle, 28, 28, 26, {250, 220, 130, 230});
    circle(handle, 28, 28, 21, {40, 50, 110, 240});
    for (int d = 0; d < 8; ++d) {
        blend(handle, 28 - d, 10 + d, 2 * d + 1, 1, kWhite);
        blend(handle, 28 - d, 45 - d, 2 * d + 1, 1, kWhite);
    }
    out.bmp("handle.bmp", handle);

    // Loading strip (ui.dat 0): 8 frames of 32 x 32, a dot going round.
    Canvas strip(32, 8 * 32);
    for (int f = 0; f < 8; ++f) {
        for (int k = 0; k < 8; ++k) {
            const double a = k * 3.14159265 / 4;
            const uint8_t alpha = uint8_t(k == f ? 255 : 70);
            circle(strip, 16 + int(11 * std::cos(a)), f * 32 + 16 + int(11 * std::sin(a)), 3, {250, 250, 250, alpha});
        }
    }
    out.bmp("loading_strip.bmp", strip);

    // Music title banners (graphic.dat 42 and 43, and 44-46 and 47-49 in each language).
    const char* const titles[] = {"Morning Walk", "Quiet Night"};
    for (const Language& l : kLanguages)
        for (int k = 0; k < 2; ++k) {
            Canvas banner(300, 44);
            round_box(banner, 0, 0, 300, 44, 10, {16, 20, 48, 200}, kBorder, 2);
            circle(banner, 24, 26, 6, kGold);
            fill(banner, 28, 9, 2, 18, kGold);
            text_shadowed(banner, 44, 12, say(l, titles[k]), 20, kWhite);
            out.bmp(std::string(k ? "banner_night" : "banner_morning") + l.suffix + ".bmp", banner);
        }
}
