// The town at night (graphic.dat 5), twice the screen's width: the picture that "Look around the town" (the
// extras menu) scrolls with a drag. Its spots: a tower with lit windows (x 260-380), a bench under a lamp
// (930-1110), the clock tower (1440-1580) and the signpost home (1780-1900); scenario.zs places the hotspots.
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

Canvas town()
{
    Canvas c(1920, 540);
    gradient(c, 0, 0, 1920, 540, {8, 12, 44}, {44, 36, 80});
    uint32_t seed = 777;
    auto next = [&seed](uint32_t n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    for (int i = 0; i < 140; ++i) circle(c, int(next(1920)), int(next(300)), 1, {255, 255, 230, uint8_t(90 + next(160))});
    // Houses along the street, a few windows lit.
    for (int i = 0; i < 16; ++i) {
        const int x = i * 120, h = 120 + int(next(90));
        fill(c, x + 4, 440 - h, 112, h, {uint8_t(34 + i % 3 * 8), 30, 52});
        for (int w = 0; w < 3; ++w)
            if (next(3) == 0) fill(c, x + 16 + w * 32, 440 - h + 24, 20, 24, {250, 220, 130});
    }
    // The tower: seven lit windows to count.
    fill(c, 260, 120, 120, 320, {60, 52, 84});
    fill(c, 252, 108, 136, 16, {80, 70, 110});
    const int lit[][2] = {{280, 150}, {340, 150}, {280, 210}, {310, 270}, {340, 270}, {280, 330}, {340, 390}};
    for (const auto& w : lit) fill(c, w[0], w[1], 22, 30, {250, 220, 130});
    // The bench under its lamp.
    fill(c, 1016, 250, 8, 190, {70, 70, 80});
    circle(c, 1020, 246, 14, {255, 240, 170});
    ellipse(c, 1020, 440, 120, 18, {255, 240, 170, 60});
    fill(c, 940, 400, 160, 10, {130, 90, 60});
    fill(c, 950, 410, 10, 28, {90, 60, 40});
    fill(c, 1080, 410, 10, 28, {90, 60, 40});
    // The clock tower with its face.
    fill(c, 1460, 140, 100, 300, {70, 60, 90});
    circle(c, 1510, 190, 34, {240, 230, 200});
    fill(c, 1508, 166, 4, 26, {30, 30, 40});
    fill(c, 1508, 188, 20, 4, {30, 30, 40});
    // The street, and the signpost home at the far right.
    gradient(c, 0, 440, 1920, 100, {40, 40, 56}, {24, 24, 36});
    fill(c, 1836, 380, 8, 120, {120, 90, 60});
    round_box(c, 1784, 384, 112, 36, 6, {150, 110, 70}, kGold, 2);
    for (int d = 0; d < 10; ++d) fill(c, 1872 + d, 392 + d, 2, 20 - 2 * d, kGold);
    return c;
}

}  // namespace

DEMO_PICTURES(town) { out.jpeg("bg_town.jpg", town()); }
