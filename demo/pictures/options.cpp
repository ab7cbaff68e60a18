// The options screen's pictures: the background (ui.dat 131) and the sheets the screen loads from its fixed
// entries 41-51 (the widget and parts sheets from 132 and 133 instead): the test button in its four looks,
// the digits, the widget sheet (choices and switches), the page tabs, the sliders, the parts sheet (labels,
// the preview panel, the samples of the window and the floating handle) and the back button.
// config/08-options.cfg places every item on these sheets: the row and column numbers below are the ones
// it uses. The background and the widget and parts sheets exist once per language (778-780, 781-783 and
// 784-786); the tab sheet holds every language's tabs, one block of rows below the other; the test and back
// buttons, shared by all languages, carry symbols.
#include "demo/pictures/menu.h"
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

const Colour kButton{28, 36, 80, 235};
const Colour kChosen{150, 110, 30, 240};

// A button look: 0 normal, 1 hovered, 2 chosen (or on), 3 chosen and hovered (or holding the keyboard and
// pad focus): brighter, with a white rim, so that the focus shows on a chosen button too.
void button(Canvas& c, int x, int y, int w, int h, const std::string& label, int look)
{
    const bool hover = look == 1 || look == 3, chosen = look >= 2;
    const Colour fill_colour = look == 3 ? Colour{205, 155, 50, 250} : chosen ? kChosen : hover ? kHover : kButton;
    const Colour rim = look == 3 ? kWhite : hover || chosen ? kGold : kBorder;
    round_box(c, x + 1, y + 1, w - 2, h - 2, 8, fill_colour, rim, look == 3 ? 3 : 2);
    if (!label.empty()) text_fitted(c, x, y, w, h, label, 18, kWhite);
}

// The test button's symbols: a triangle that plays, a square that stops.
void test_button(Canvas& c, bool playing, int look)
{
    button(c, 0, 0, 72, 32, "", look);
    const Colour ink = kWhite;
    if (playing) {
        fill(c, 29, 9, 14, 14, ink);
    } else {
        for (int i = 0; i < 14; ++i) blend(c, 30 + i, 9 + i / 2, 1, 14 - (i / 2) * 2, ink);
    }
}

// Widget sheet rows (32 high): the label and the width of each look; four looks side by side.
struct Row {
    const char* label;
    int w;
};
const Row kWidgetRows[] = {
    {"All text", 140},  {"Read only", 140}, {"Stop", 140},   {"Play on", 140},      {"Stops auto", 140},
    {"Keeps on", 140},  {"", 72},           {"Off", 104},    {"3 s", 104},          {"15 s", 104},
    {"30 s", 104},      {"Always", 104},    {"Window", 140}, {"Full screen", 140},  {"Pause", 140},
    {"Keep running", 140}, {"At once", 104}, {"5 s", 104},   {"15 s", 104},         {"30 s", 104},
    {"Never", 104},     {"Return", 140},    {"Stay", 140},   {"Defaults", 120},     {"Title", 120},
    {"Quit", 120},
};
constexpr int kSwitchRow = 6;  // "Off" in looks 0 and 1, "On" in looks 2 and 3

// Parts sheet: labels in rows of 340 x 32, then the preview panel and the two samples.
const char* const kLabels[] = {
    "Text speed",     "Auto speed",        "Skip",           "Click in auto",     "Voice at page turn",
    "All sound",      "Music",             "Effects",        "Voices",            "Music titles",
    "Screen",         "When in background", "Window opacity", "Handle opacity",   "Hide the handle",
    "After saving",   "Save to an empty slot", "Save over a game", "Load a game", "Return to the title",
    "Quit the game",  "Jump back from the log",
};

}  // namespace

DEMO_PICTURES(options)
{
    for (const Language& l : kLanguages) {
        // Background: a dusk gradient, the title, the panel behind the page and a line for the bottom buttons.
        Canvas bg(960, 540);
        gradient(bg, 0, 0, 960, 540, {18, 30, 70}, {70, 40, 90});
        for (int i = 0; i < 20; ++i) blend(bg, 0, 90 + i * 20, 960, 1, {255, 255, 255, 10});
        text_shadowed(bg, 40, 24, say(l, "Options"), 40, kGold, LEFT, true);
        // The panel ends left of where the floating handle sits (x 880 by default), so that the system page's
        // sample of the handle, drawn at the handle's own place, stays clear of the panel's border.
        round_box(bg, 40, 88, 824, 384, 14, {12, 16, 44, 200}, kBorder, 2);
        text(bg, 480, 518, say(l, "Page Up / Page Down or the shoulder buttons change the page"), 14, {170, 180, 210},
             CENTRE);
        out.jpeg(std::string("options_background") + l.suffix + ".jpg", bg);

        // Widget sheet (ui.dat 781-783, in place of 46).
        const int rows = int(sizeof kWidgetRows / sizeof kWidgetRows[0]);
        Canvas widgets(560, rows * 32);
        for (int r = 0; r < rows; ++r)
            for (int look = 0; look < 4; ++look) {
                const Row& row = kWidgetRows[r];
                const std::string label = r == kSwitchRow ? (look < 2 ? "Off" : "On") : row.label;
                button(widgets, look * row.w, r * 32, row.w, 32, say(l, label), look);
            }
        out.bmp(std::string("options_widgets") + l.suffix + ".bmp", widgets);
    }

    // Test buttons (ui.dat 41-44): play and hovered, stop (playing) and hovered.
    for (int k = 0; k < 4; ++k) {
        Canvas t(72, 32);
        test_button(t, k >= 2, k % 2 ? (k < 2 ? 1 : 3) : (k < 2 ? 0 : 2));
        out.bmp("options_test" + std::to_string(k) + ".bmp", t);
    }

    // Digits 0-9 (ui.dat 45), 12 x 24 each: a number's digits stand as close as a word's letters.
    Canvas digits(120, 24);
    for (int d = 0; d < 10; ++d) text(digits, d * 12 + 6, 2, std::string(1, char('0' + d)), 20, kWhite, CENTRE);
    out.bmp("options_digits.bmp", digits);

    // Page tabs (ui.dat 47): 120 x 40, one column per page, rows normal, hovered, current; each language's three
    // rows below the one before (120 pixels apart).
    const char* const tabs[] = {"Text", "Sound", "Display", "System", "Confirm"};
    Canvas tab_sheet(600, kLanguageCount * 120);
    for (const Language& l : kLanguages)
        for (int p = 0; p < 5; ++p)
            for (int look = 0; look < 3; ++look) {
                const int y = l.number * 120 + look * 40;
                const Colour fill_colour = look == 2 ? kChosen : look == 1 ? kHover : kButton;
                round_box(tab_sheet, p * 120 + 2, y + 2, 116, 36, 8, fill_colour, look ? kGold : kBorder, 2);
                text_fitted(tab_sheet, p * 120, y, 120, 40, say(l, tabs[p]), 18, kWhite);
            }
    out.bmp("options_tabs.bmp", tab_sheet);

    // Sliders (ui.dat 48): tracks of 400 and 300 x 32, the knob 24 x 32 normal and hovered.
    Canvas sliders(400, 96);
    for (int k = 0; k < 2; ++k) {
        const int w = k ? 300 : 400;
        round_box(sliders, 0, k * 32 + 12, w, 8, 4, {40, 50, 100}, kBorder, 1);
    }
    for (int k = 0; k < 2; ++k) round_box(sliders, k * 24 + 2, 64, 20, 32, 6, k ? kGold : kWhite, kInk, 2);
    out.bmp("options_sliders.bmp", sliders);

    // Parts sheet (ui.dat 784-786, in place of 49).
    const int labels = int(sizeof kLabels / sizeof kLabels[0]);
    for (const Language& l : kLanguages) {
        Canvas parts(820, labels * 32 + 160);
        for (int i = 0; i < labels; ++i) text_shadowed(parts, 4, i * 32 + 6, say(l, kLabels[i]), 20, kWhite);
        const int below = labels * 32;
        // The preview panel (780 x 100), and a sample of the message window (160 x 48) drawn at its opacity.
        round_box(parts, 0, below, 780, 100, 10, {8, 10, 30, 230}, kBorder, 1);
        text(parts, 12, below + 6, say(l, "Preview"), 14, {170, 180, 210});
        round_box(parts, 0, below + 104, 160, 48, 8, {16, 20, 48, 255}, kGold, 2);
        text_fitted(parts, 0, below + 104, 160, 48, say(l, "Message"), 18, kWhite, false, false);
        // The floating handle's sample (56 x 56), drawn where the handle sits, at its opacity.
        circle(parts, 188, below + 132, 26, {250, 220, 130, 230});
        circle(parts, 188, below + 132, 21, {40, 50, 110, 240});
        out.bmp(std::string("options_parts") + l.suffix + ".bmp", parts);
    }

    // Back button (ui.dat 50, 51): the one every screen shares.
    out.bmp("options_back.bmp", back_button(false));
    out.bmp("options_back_hover.bmp", back_button(true));
}
