// The background of the help line (ui.dat 3, a system picture): a translucent bar at the bottom left of
// the screens that explain the item under the pointer.
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

DEMO_PICTURES(help)
{
    using namespace demo;
    Canvas bar(700, 36);
    round_box(bar, 0, 0, 700, 36, 8, {10, 12, 30, 200}, {90, 100, 150, 200}, 1);
    out.bmp("help_caption.bmp", bar);
}
