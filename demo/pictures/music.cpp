// The music room's pictures (ui.dat 63-71: background, transport sheet, volume slider, digits, the row of
// a track not heard yet; the back button is the save screen's), the list rows of its three tracks
// (ui.dat 300-302) and the card of each track (ui.dat 310-312).
#include <string>

#include "demo/pictures/menu.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

struct Track {
    const char* title;
    const char* where;
};
// music.dat 0-2: the title's theme and the scenario's two tracks, by the names their files carry.
const Track kTracks[] = {{"Evening Lights", "The title, and the end of the story"},
                         {"Morning Walk", "The morning in Aki's town"},
                         {"Quiet Night", "The park and the station at night"}};

// A triangle pointing right (dir 1) or left (dir -1) inside the box.
void triangle(Canvas& c, int x, int y, int w, int h, int dir, Colour colour)
{
    for (int i = 0; i < w; ++i) {
        const int col = dir > 0 ? i : w - 1 - i;
        const int half = (h / 2) * (w - i) / w;
        blend(c, x + col, y + h / 2 - half, 1, 2 * half + 1, colour);
    }
}

// A transport button of 56 x 48 in one of its four looks: normal, hovered, on, on and hovered.
enum Icon { PREVIOUS, STOP, PLAY, NEXT, RANDOM, REPEAT, REPEAT_ONE };
void transport_button(Canvas& c, int x, int y, Icon icon, int look)
{
    const bool on = look >= 2, hover = look % 2 == 1;
    round_box(c, x + 1, y + 1, 54, 46, 8, hover ? kHover : on ? Colour{150, 110, 40, 240} : Colour{28, 36, 80, 235},
              hover || on ? kGold : kBorder, 2);
    const Colour ink = kWhite;
    const int cx = x + 28, cy = y + 24;
    switch (icon) {
    case PREVIOUS:
        fill(c, cx - 12, cy - 10, 4, 20, ink);
        triangle(c, cx - 8, cy - 10, 18, 20, -1, ink);
        break;
    case STOP: fill(c, cx - 9, cy - 9, 18, 18, ink); break;
    case PLAY:
        // Switched on (playing) it shows the pause look.
        if (on) {
            fill(c, cx - 9, cy - 10, 6, 20, ink);
            fill(c, cx + 3, cy - 10, 6, 20, ink);
        } else {
            triangle(c, cx - 8, cy - 11, 18, 22, 1, ink);
        }
        break;
    case NEXT:
        triangle(c, cx - 10, cy - 10, 18, 20, 1, ink);
        fill(c, cx + 8, cy - 10, 4, 20, ink);
        break;
    case RANDOM: text(c, cx, cy - 8, "Mix", 16, ink, CENTRE); break;
    case REPEAT: text(c, cx, cy - 8, on ? "All" : "Rep", 16, ink, CENTRE); break;
    case REPEAT_ONE: text(c, cx, cy - 8, "One", 16, ink, CENTRE); break;
    }
}

}  // namespace

DEMO_PICTURES(music)
{
    Canvas background = menu_background("Music room", {20, 40, 70}, {40, 70, 90});
    text_shadowed(background, 540, 348, "Volume", 20, kWhite);
    out.jpeg("music_background.jpg", background);

    // Transport sheet: a row of four looks per button, then the jump buttons (180 x 40, normal and hovered).
    Canvas transport(360, 416);
    for (int icon = PREVIOUS; icon <= REPEAT_ONE; ++icon)
        for (int look = 0; look < 4; ++look) transport_button(transport, look * 56, icon * 48, Icon(icon), look);
    menu_button_row(transport, 336, 180, 40, "Gallery", {NORMAL, HOVER});
    menu_button_row(transport, 376, 180, 40, "Scene list", {NORMAL, HOVER});
    out.bmp("music_transport.bmp", transport);

    // Volume slider: the track (300 x 24), then the knob (20 x 32) normal and hovered.
    Canvas slider(300, 56);
    round_box(slider, 0, 6, 300, 12, 6, {20, 24, 50, 230}, kBorder, 2);
    round_box(slider, 0, 24, 20, 32, 6, {200, 200, 220}, kBorder, 2);
    round_box(slider, 20, 24, 20, 32, 6, kGold, kWhite, 2);
    out.bmp("music_slider.bmp", slider);
    out.bmp("music_digits.bmp", digit_strip(14, 24, 20, kWhite));

    Canvas locked(420, 48);
    round_box(locked, 0, 2, 420, 44, 8, {30, 32, 48, 220}, {80, 86, 110}, 1);
    text(locked, 210, 14, "- not heard yet -", 20, {150, 150, 170}, CENTRE);
    out.bmp("music_locked_row.bmp", locked);

    for (int t = 0; t < 3; ++t) {
        const std::string label = std::to_string(t + 1) + "  " + kTracks[t].title;
        // List row, 420 x 48, its looks stacked: normal, current (playing), hovered, hovered current.
        Canvas row(420, 4 * 48);
        for (int look = 0; look < 4; ++look) {
            const bool current = look % 2 == 1, hover = look >= 2;
            round_box(row, 0, look * 48 + 2, 420, 44, 8, hover ? kHover : Colour{28, 36, 80, 235},
                      current ? kGold : kBorder, current ? 3 : 1);
            text_shadowed(row, 20, look * 48 + 12, label, 20, current ? kGold : kWhite);
        }
        out.bmp("track_" + std::to_string(t) + ".bmp", row);
        // The card of the current track, 360 x 160.
        Canvas card(360, 160);
        round_box(card, 0, 0, 360, 160, 14, kPanel, kGold, 2);
        text(card, 20, 16, "Track " + std::to_string(t + 1), 18, {190, 200, 230});
        text_shadowed(card, 20, 52, kTracks[t].title, 32, kGold, LEFT, true);
        text(card, 20, 110, kTracks[t].where, 18, kWhite);
        out.bmp("track_card_" + std::to_string(t) + ".bmp", card);
    }
}
