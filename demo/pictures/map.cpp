// The map screen's pictures: the town map itself (graphic.dat 200, a picture of the script's graphic
// archive) and, in ui.dat, the title picture (117, fixed by the screen and so the same in every language: a
// calendar page that the game writes the date's month and day on), the date digits, the two destinations'
// badges with their names in each language (853-864, 865-882), and the animated markers (500-549).
// config/17-map.cfg places them; the park is destination 0, the station destination 1.
#include <string>

#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

constexpr Colour kGrass{96, 150, 88}, kRiver{70, 120, 190}, kRoad{214, 204, 176}, kRoof{170, 80, 70};

Canvas town_map()
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 540, {120, 170, 100}, {90, 140, 90});
    // A river across the town, from the top right down to the bottom left.
    for (int y = 0; y < 540; ++y) {
        const int x = 620 - y * 7 / 10 + (y % 90 < 45 ? y % 45 : 45 - y % 45) / 3;
        fill(c, x, y, 46, 1, kRiver);
        blend(c, x + 4, y, 8, 1, {255, 255, 255, 40});
    }
    // Roads: a main street, a cross street and the bridge over the river.
    fill(c, 0, 300, 960, 26, kRoad);
    fill(c, 470, 0, 22, 540, kRoad);
    fill(c, 360, 296, 160, 34, {150, 120, 90});
    // Houses along the streets.
    for (int i = 0; i < 16; ++i) {
        const int x = 40 + (i * 131) % 880, y = i % 2 ? 350 + (i * 37) % 120 : 140 + (i * 53) % 120;
        if ((x > 120 && x < 320 && y > 200) || (x > 660 && x < 860)) continue;
        fill(c, x, y + 10, 34, 24, {236, 226, 206});
        fill(c, x - 2, y, 38, 12, kRoof);
    }
    // The park: a lawn with trees and a lamp path.
    round_box(c, 110, 200, 220, 180, 40, kGrass, {60, 110, 60}, 3);
    for (int i = 0; i < 9; ++i) circle(c, 140 + (i * 71) % 170, 220 + (i * 47) % 140, 14, {50, 110, 60});
    // The station: a long building beside the rails.
    fill(c, 640, 150, 320, 10, {90, 80, 80});
    fill(c, 640, 172, 320, 10, {90, 80, 80});
    for (int x = 640; x < 960; x += 16) fill(c, x, 146, 4, 40, {120, 100, 80});
    fill(c, 680, 190, 220, 70, {200, 190, 210});
    fill(c, 676, 182, 228, 12, {110, 90, 130});
    // A compass in the corner.
    circle(c, 880, 470, 34, {250, 245, 230, 220});
    text(c, 880, 440, "N", 20, kInk, CENTRE, true);
    fill(c, 878, 462, 4, 30, kInk);
    return c;
}

// A destination's badge, 140 x 110: a round sign with a symbol and its label.
Canvas badge(const std::string& label, bool park, bool hover)
{
    Canvas c(140, 110);
    circle(c, 70, 44, 42, hover ? kGold : kBorder);
    circle(c, 70, 44, 37, hover ? Colour{60, 90, 170} : Colour{28, 36, 80});
    if (park) {
        circle(c, 70, 34, 16, {80, 170, 90});
        fill(c, 67, 46, 6, 16, {120, 80, 50});
    } else {
        fill(c, 50, 30, 40, 24, {210, 200, 220});
        fill(c, 46, 24, 48, 8, {150, 110, 170});
        fill(c, 44, 58, 52, 4, kWhite);
    }
    round_box(c, 20, 84, 100, 24, 8, {16, 20, 48, 220}, hover ? kGold : kBorder, 1);
    text_fitted(c, 20, 84, 100, 24, label, 18, kWhite, true, false);
    return c;
}

// A marker strip of four frames, 40 x 40 each, one below the other.
Canvas arrow_strip()
{
    Canvas c(40, 160);
    for (int f = 0; f < 4; ++f) {
        const int dy = f * 40 + (f == 1 || f == 2 ? 8 : 2);
        for (int i = 0; i < 18; ++i) fill(c, 20 - (18 - i), dy + i, 2 * (18 - i), 1, kGold);
        fill(c, 14, dy - 2, 12, 6, kGold);
    }
    return c;
}

Canvas star_strip()
{
    Canvas c(40, 160);
    for (int f = 0; f < 4; ++f) {
        const int r = 6 + (f == 2 ? 8 : f * 3);
        circle(c, 20, f * 40 + 20, r, {255, 250, 200, 200});
        fill(c, 19, f * 40 + 20 - r - 4, 2, 2 * r + 8, kWhite);
        fill(c, 20 - r - 4, f * 40 + 19, 2 * r + 8, 2, kWhite);
    }
    return c;
}

Canvas name_plate(const std::string& name)
{
    Canvas c(220, 36);
    round_box(c, 0, 0, 220, 36, 10, kPanel, kGold, 2);
    text_fitted(c, 0, 0, 220, 36, name, 22, kGold, true);
    return c;
}

Canvas caption(const std::string& line)
{
    Canvas c(260, 28);
    round_box(c, 0, 0, 260, 28, 8, {16, 20, 48, 200}, {0, 0, 0, 0}, 0);
    text_fitted(c, 0, 0, 260, 28, line, 16, kWhite, false, false);
    return c;
}

}  // namespace

DEMO_PICTURES(map)
{
    out.jpeg("map_town.jpg", town_map());
    // The calendar page, 72 x 80: the month goes on its red head, the day below it.
    Canvas calendar(72, 80);
    round_box(calendar, 0, 4, 72, 76, 8, {250, 248, 240}, kInk, 2);
    round_box(calendar, 0, 4, 72, 26, 8, {230, 120, 110}, kInk, 2);
    for (int x : {20, 52}) round_box(calendar, x - 3, 0, 6, 12, 3, {90, 90, 100}, kInk, 1);
    out.bmp("map_title.bmp", calendar);
    Canvas digits(160, 24);
    for (int d = 0; d < 10; ++d) text(digits, d * 16 + 8, 0, std::to_string(d), 22, kInk, CENTRE, true);
    out.bmp("map_digits.bmp", digits);
    // Each language's destination badges (normal and hovered by style) and their names and captions.
    for (const Language& l : kLanguages) {
        const std::string suffix = std::string(l.suffix) + ".bmp";
        out.bmp("map_park" + suffix, badge(say(l, "Park"), true, false));
        out.bmp("map_park_hover" + suffix, badge(say(l, "Park"), true, true));
        out.bmp("map_station" + suffix, badge(say(l, "Station"), false, false));
        out.bmp("map_station_hover" + suffix, badge(say(l, "Station"), false, true));
        out.bmp("map_park_name" + suffix, name_plate(say(l, "Night Park")));
        out.bmp("map_park_caption" + suffix, caption(say(l, "Lights among the trees")));
        out.bmp("map_station_name" + suffix, name_plate(say(l, "Old Station")));
        out.bmp("map_station_caption" + suffix, caption(say(l, "The last train of the day")));
    }
    out.bmp("map_arrow.bmp", arrow_strip());
    out.bmp("map_star.bmp", star_strip());
}
