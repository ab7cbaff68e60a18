// The two characters, Aki and Ren: a standing picture each and a mouth strip of three frames (closed, half
// open, open) that the game animates while their line is shown.
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"
#include "demo/pictures/scenario_pictures.h"

namespace {

using namespace demo;

struct Look {
    Colour hair, clothes, eyes;
    bool long_hair;
};

// A simple figure of 300 x 460: the face centre is at (150, 120); the mouth strip goes at (130, 160).
Canvas figure(const Look& l)
{
    Canvas c(300, 460);
    // Body and arms.
    round_box(c, 70, 210, 160, 250, 40, l.clothes, {0, 0, 0, 120}, 2);
    ellipse(c, 150, 215, 70, 26, l.clothes);
    // Neck and head.
    fill(c, 136, 170, 28, 40, {245, 214, 190});
    if (l.long_hair) round_box(c, 78, 60, 144, 200, 60, l.hair, {0, 0, 0, 0}, 0);
    ellipse(c, 150, 120, 62, 70, {250, 222, 200});
    // Fringe.
    ellipse(c, 150, 72, 70, 36, l.hair);
    blend(c, 84, 70, 132, 24, l.hair);
    // Eyes and cheeks.
    for (int side = -1; side <= 1; side += 2) {
        ellipse(c, 150 + side * 26, 124, 9, 12, {255, 255, 255});
        ellipse(c, 150 + side * 26, 126, 6, 9, l.eyes);
        circle(c, 150 + side * 24, 122, 2, {255, 255, 255});
        ellipse(c, 150 + side * 40, 150, 10, 5, {250, 150, 150, 110});
    }
    return c;
}

// Mouth strip: 40 x 20 frames stacked vertically, the lips alone on a transparent ground. The figure has no
// mouth of its own, and the strip is a graphic object of its own that fades in and out with the figure: a
// ground of skin colour would be blended over the half-faded face a second time and show as a lighter
// rectangle on it.
Canvas mouths()
{
    Canvas c(40, 60);
    blend(c, 12, 10, 16, 2, {150, 60, 60});                 // closed
    ellipse(c, 20, 30, 7, 4, {150, 50, 60});                // half open
    ellipse(c, 20, 50, 8, 7, {130, 40, 50});                // open
    ellipse(c, 20, 53, 5, 3, {230, 120, 120});
    return c;
}

const Look kAki{{200, 70, 60}, {70, 100, 190}, {90, 50, 30}, true};
const Look kRen{{40, 40, 60}, {60, 130, 90}, {40, 80, 140}, false};

}  // namespace

// The gallery picture of the scenario's evening: both of them under a dusk sky, seen a little closer.
Canvas evening(const Canvas& aki, const Canvas& ren)
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 540, {250, 150, 90}, {90, 60, 130});
    circle(c, 480, 420, 150, {255, 210, 120, 180});
    fill(c, 0, 470, 960, 70, {50, 40, 70});
    paste(c, aki, 170, 90);
    paste(c, ren, 490, 90);
    return c;
}

DEMO_PICTURES(characters)
{
    out.jpeg("cg_evening.jpg", demo::evening_picture());
    out.bmp("aki.bmp", figure(kAki));
    out.bmp("aki_mouth.bmp", mouths());
    out.bmp("ren.bmp", figure(kRen));
    out.bmp("ren_mouth.bmp", mouths());
}

demo::Canvas demo::character_picture(int who) { return figure(who ? kRen : kAki); }
demo::Canvas demo::evening_picture() { return evening(figure(kAki), figure(kRen)); }
