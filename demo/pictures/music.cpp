// The music room's pictures (ui.dat 63-71: background, transport sheet, volume slider, digits, the row of
// a track not heard yet; the back button is the save screen's), the list rows of its three tracks
// (ui.dat 300-302) and the card of each track (ui.dat 310-312). The background, the rows and the cards exist
// once per language (808-810, 811-819, 820-828); the transport sheet holds every language's jump buttons.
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

// Two arrows going round: the repeat sign (with a "1" inside, repeating one track).
void repeat_sign(Canvas& c, int cx, int cy, Colour ink, bool one)
{
    frame(c, cx - 13, cy - 8, 26, 16, 3, ink);
    fill(c, cx + 2, cy - 8, 6, 3, {0, 0, 0, 0});
    fill(c, cx - 8, cy + 5, 6, 3, {0, 0, 0, 0});
    for (int i = 0; i < 5; ++i) {
        blend(c, cx + 2 - i, cy - 11 + i, 1, 9 - 2 * i, ink);  // head of the top arrow, pointing right
        blend(c, cx - 3 + i, cy + 2 + i, 1, 9 - 2 * i, ink);   // head of the bottom arrow, pointing left
    }
    if (one) text(c, cx, cy - 7, "1", 14, ink, CENTRE, true);
}

// Two crossing arrows: the sign of playing the tracks in a random order.
void random_sign(Canvas& c, int cx, int cy, Colour ink)
{
    for (int i = -12; i <= 8; ++i) {
        blend(c, cx + i, cy + i * 8 / 12 - 1, 2, 3, ink);
        blend(c, cx + i, cy - i * 8 / 12 - 1, 2, 3, ink);
    }
    for (int i = 0; i < 5; ++i) {
        blend(c, cx + 8 + i, cy - 10 + i, 1, 9 - 2 * i, ink);
        blend(c, cx + 8 + i, cy + 2 + i, 1, 9 - 2 * i, ink);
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
    case RANDOM: random_sign(c, cx, cy, ink); break;
    case REPEAT: repeat_sign(c, cx, cy, ink, false); break;
    case REPEAT_ONE: repeat_sign(c, cx, cy, ink, true); break;
    }
}

}  // namespace

DEMO_PICTURES(music)
{
    for (const Language& l : kLanguages) {
        Canvas background = menu_background(say(l, "Music room"), {20, 40, 70}, {40, 70, 90});
        text_shadowed(background, 540, 348, say(l, "Volume"), 20, kWhite);
        out.jpeg(std::string("music_background") + l.suffix + ".jpg", background);
    }

    // Transport sheet: a row of four looks per button, then the jump buttons (180 x 40, normal and hovered),
    // two rows a language.
    Canvas transport(360, 336 + kLanguageCount * 80);
    for (int icon = PREVIOUS; icon <= REPEAT_ONE; ++icon)
        for (int look = 0; look < 4; ++look) transport_button(transport, look * 56, icon * 48, Icon(icon), look);
    for (const Language& l : kLanguages) {
        Canvas jumps(360, 80);
        menu_button_row(jumps, 0, 180, 40, say(l, "Gallery"), {NORMAL, HOVER});
        menu_button_row(jumps, 40, 180, 40, say(l, "Scene list"), {NORMAL, HOVER});
        paste(transport, jumps, 0, 336 + l.number * 80);
    }
    out.bmp("music_transport.bmp", transport);

    // Volume slider: the track (300 x 24), then the knob (20 x 32) normal and hovered.
    Canvas slider(300, 56);
    round_box(slider, 0, 6, 300, 12, 6, {20, 24, 50, 230}, kBorder, 2);
    round_box(slider, 0, 24, 20, 32, 6, {200, 200, 220}, kBorder, 2);
    round_box(slider, 20, 24, 20, 32, 6, kGold, kWhite, 2);
    out.bmp("music_slider.bmp", slider);
    out.bmp("music_digits.bmp", digit_strip(14, 24, 20, kWhite));

    // The row of a track not heard yet (the same in every language; the help line says how it opens): a
    // padlock where the name would be.
    Canvas locked(420, 48);
    round_box(locked, 0, 2, 420, 44, 8, {30, 32, 48, 220}, {80, 86, 110}, 1);
    paste(locked, locked_card(40, 40), 190, 4);
    out.bmp("music_locked_row.bmp", locked);

    for (const Language& l : kLanguages)
        for (int t = 0; t < 3; ++t) {
            const std::string title = say(l, kTracks[t].title), number = std::to_string(t + 1);
            const std::string label = number + "  " + title;
            // List row, 420 x 48, its looks stacked: normal, current (playing), hovered, hovered current.
            Canvas row(420, 4 * 48);
            for (int look = 0; look < 4; ++look) {
                const bool current = look % 2 == 1, hover = look >= 2;
                round_box(row, 0, look * 48 + 2, 420, 44, 8, hover ? kHover : Colour{28, 36, 80, 235},
                          current ? kGold : kBorder, current ? 3 : 1);
                text_shadowed(row, 20, look * 48 + 12, label, 20, current ? kGold : kWhite);
            }
            out.bmp("track_" + number + l.suffix + ".bmp", row);
            // The card of the current track, 360 x 160.
            Canvas card(360, 160);
            round_box(card, 0, 0, 360, 160, 14, kPanel, kGold, 2);
            text(card, 20, 16, say(l, "Track") + " " + number, 18, {190, 200, 230});
            text_fitted(card, 12, 44, 336, 52, title, 32, kGold, true);
            text_fitted(card, 12, 100, 336, 48, say(l, kTracks[t].where), 18, kWhite, false, false);
            out.bmp("track_card_" + number + l.suffix + ".bmp", card);
        }
}
