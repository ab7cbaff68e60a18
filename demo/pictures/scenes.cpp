// Backgrounds of the scenario (960 x 540), drawn as simple scenes of gradients and shapes.
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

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

}  // namespace

DEMO_PICTURES(scenes)
{
    out.bmp("bg_sky.bmp", sky(), false);
}
