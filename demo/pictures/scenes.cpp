// Backgrounds of the scenario (960 x 540), drawn as simple scenes of gradients and shapes.
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"
#include "demo/pictures/scenario_pictures.h"

namespace {

using namespace demo;

// A morning sky: deep blue at the top, orange at the horizon, a sun and a town's roofs.
Canvas sky()
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 540, {20, 40, 140}, {250, 150, 60});
    circle(c, 700, 380, 60, {255, 230, 150});
    for (int i = 0; i < 12; ++i) {
        const int x = i * 84, h = 60 + (i * 37) % 70;
        fill(c, x, 540 - h, 76, h, {60, 40, 50});
        blend(c, x + 20, 540 - h + 20, 12, 12, {255, 220, 120, 200});
    }
    return c;
}

// A room: wall, floor, a window with the sky, a shelf.
Canvas room()
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 380, {230, 210, 180}, {200, 180, 150});
    gradient(c, 0, 380, 960, 160, {150, 100, 70}, {110, 70, 50});
    round_box(c, 560, 60, 300, 220, 6, {130, 180, 240}, {250, 250, 250}, 10);
    fill(c, 705, 60, 10, 220, {250, 250, 250});
    fill(c, 80, 200, 260, 12, {120, 80, 50});
    for (int i = 0; i < 7; ++i)
        fill(c, 92 + i * 34, 130 + (i % 3) * 8, 26, 70 - (i % 3) * 8,
             {uint8_t(60 + i * 25), 90, uint8_t(160 - i * 12)});
    return c;
}

// A street by day: houses, a road and lamps.
Canvas street()
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 300, {120, 180, 240}, {200, 230, 250});
    for (int i = 0; i < 5; ++i) {
        const int x = i * 200 - 20, h = 160 + (i % 2) * 50;
        fill(c, x, 340 - h, 180, h, {uint8_t(200 - i * 20), 160, uint8_t(140 + i * 15)});
        for (int w = 0; w < 3; ++w) fill(c, x + 20 + w * 55, 340 - h + 30, 34, 40, {250, 240, 200});
    }
    gradient(c, 0, 340, 960, 200, {110, 110, 120}, {70, 70, 80});
    for (int x = 0; x < 960; x += 120) fill(c, x + 20, 440, 60, 8, {240, 240, 240});
    return c;
}

// A park at night: dark trees, a lamp and a bench under stars.
Canvas park()
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 540, {8, 10, 40}, {30, 40, 70});
    for (int i = 0; i < 60; ++i) circle(c, (i * 613) % 960, (i * 149) % 260, 1, {255, 255, 255, uint8_t(100 + i % 150)});
    fill(c, 0, 420, 960, 120, {20, 50, 30});
    for (int i = 0; i < 6; ++i) {
        fill(c, 60 + i * 170, 300, 16, 130, {40, 30, 20});
        circle(c, 68 + i * 170, 280, 60, {20, 60, 35});
    }
    fill(c, 470, 240, 8, 190, {60, 60, 70});
    circle(c, 474, 236, 16, {255, 240, 170});
    ellipse(c, 474, 430, 140, 20, {255, 240, 170, 50});
    fill(c, 560, 400, 160, 10, {120, 80, 50});
    return c;
}

// A station platform at dusk.
Canvas station()
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 320, {250, 160, 90}, {120, 80, 140});
    fill(c, 0, 320, 960, 220, {90, 90, 100});
    fill(c, 0, 320, 960, 10, {240, 210, 60});
    for (int x = 40; x < 960; x += 240) {
        fill(c, x, 120, 14, 200, {60, 60, 70});
        fill(c, x - 40, 110, 94, 14, {60, 60, 70});
    }
    // The station's sign hangs high between the roof's posts, above where the characters' heads are: a
    // train drawn on it, which reads the same in every language.
    fill(c, 656, 18, 4, 26, {60, 60, 70});
    fill(c, 780, 18, 4, 26, {60, 60, 70});
    round_box(c, 620, 40, 200, 56, 8, {30, 40, 80}, {200, 200, 220}, 3);
    round_box(c, 690, 50, 60, 32, 8, kWhite, {0, 0, 0, 0}, 0);
    fill(c, 698, 56, 18, 10, {30, 40, 80});
    fill(c, 724, 56, 18, 10, {30, 40, 80});
    circle(c, 702, 84, 5, kWhite);
    circle(c, 738, 84, 5, kWhite);
    fill(c, 676, 90, 88, 3, kWhite);
    return c;
}

}  // namespace

DEMO_PICTURES(scenes)
{
    out.bmp("bg_sky.bmp", sky(), false);
    out.jpeg("bg_room.jpg", room());
    out.jpeg("bg_street.jpg", street());
    out.jpeg("bg_park.jpg", park());
    out.jpeg("bg_station.jpg", station());
}

demo::Canvas demo::background_picture(int entry)
{
    switch (entry) {
    case 0: return sky();
    case 1: return room();
    case 2: return street();
    case 3: return park();
    default: return station();
    }
}
