// The gallery's pictures: its screen (ui.dat 52-62: background, locked thumbnail, completion digits and
// sign, the button sheet; the back button is the save screen's), the thumbnails of its six entries and
// their frames (ui.dat 200-208; the backgrounds 787-789 and the thumbnails 790-807 in each language), and the frames of the animated entry (graphic.dat 110-139): the effect
// set's sparkles circling the lamp of the park at night, 15 frames a second.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "demo/pictures/menu.h"
#include "demo/pictures/palette.h"
#include "demo/pictures/scenario_pictures.h"

namespace {

using namespace demo;

constexpr int kThumbW = 240, kThumbH = 135;
constexpr int kFrames = 30, kFrameW = 640, kFrameH = 360;

// A sparkle drawn as added light: each pixel under the turned and scaled picture gains its colour.
void add_sparkle(Canvas& c, const Canvas& star, float cx, float cy, float scale, float degrees, int alpha)
{
    const float r = float(star.w) * scale, a = degrees * 3.14159265f / 180, ca = std::cos(a), sa = std::sin(a);
    for (int y = int(cy - r); y <= int(cy + r); ++y)
        for (int x = int(cx - r); x <= int(cx + r); ++x) {
            if (x < 0 || y < 0 || x >= c.w || y >= c.h) continue;
            const float dx = (float(x) - cx) / scale, dy = (float(y) - cy) / scale;
            const int sx = int(dx * ca + dy * sa + float(star.w) / 2), sy = int(-dx * sa + dy * ca + float(star.h) / 2);
            if (sx < 0 || sy < 0 || sx >= star.w || sy >= star.h) continue;
            const uint32_t s = star.px[size_t(sy) * star.w + sx];
            const int k = int(s >> 24) * alpha / 255;
            uint32_t& d = c.px[size_t(y) * c.w + x];
            uint32_t out = d & 0xFF000000u;
            for (int ch = 0; ch < 24; ch += 8)
                out |= uint32_t(std::min(255, int(d >> ch & 0xFF) + int(s >> ch & 0xFF) * k / 255)) << ch;
            d = out;
        }
}

// Frame f of the animated entry: every fourth key of the effect set, at two thirds of the design size.
Canvas lights_frame(const Canvas& park, const Canvas& star, int f)
{
    Canvas c = park;
    for (int l = 0; l < kSparkleLists; ++l) {
        const SparkleKey k = sparkle_key(l, f * kSparkleKeys / kFrames);
        add_sparkle(c, star, float(k.x) * kFrameW / 960, float(k.y) * kFrameH / 540, k.scale, k.angle, k.alpha);
    }
    return c;
}

// A thumbnail: the picture made small, with its name on a plate at the bottom.
Canvas thumbnail(const Canvas& small, const std::string& name)
{
    Canvas t = small;
    blend(t, 0, kThumbH - 26, kThumbW, 26, {10, 12, 30, 190});
    text(t, 8, kThumbH - 22, name, 16, kWhite);
    return t;
}

// The standing picture of a character in front of a soft backdrop, for its thumbnail.
Canvas portrait(const Canvas& figure, Colour top, Colour bottom)
{
    Canvas c(960, 540);
    gradient(c, 0, 0, 960, 540, top, bottom);
    paste(c, figure, 330, 60);
    return c;
}

// The movie entry's thumbnail: a strip of film.
Canvas film()
{
    Canvas c(960, 540);
    fill(c, 0, 0, 960, 540, {24, 24, 30});
    for (int x = 20; x < 960; x += 80) {
        fill(c, x, 30, 40, 40, {220, 220, 210});
        fill(c, x, 470, 40, 40, {220, 220, 210});
    }
    gradient(c, 60, 110, 840, 320, {60, 90, 160}, {200, 120, 80});
    // A play sign in a circle.
    circle(c, 480, 270, 90, {0, 0, 0, 110});
    for (int i = 0; i < 100; ++i) blend(c, 445 + i, 270 - (100 - i) / 2, 1, 100 - i, kWhite);
    return c;
}

}  // namespace

DEMO_PICTURES(gallery)
{
    for (const Language& l : kLanguages) {
        Canvas background = menu_background(say(l, "Gallery"), {30, 24, 70}, {70, 40, 80});
        text_shadowed(background, 838, 34, say(l, "Completion"), 20, kWhite, RIGHT);
        out.jpeg(std::string("gallery_background") + l.suffix + ".jpg", background);
    }
    out.bmp("gallery_locked.bmp", locked_card(kThumbW, kThumbH));
    out.bmp("gallery_digits.bmp", digit_strip(18, 28, 26, kGold));
    Canvas percent(18, 28);
    text_shadowed(percent, 9, 1, "%", 26, kGold, CENTRE);
    out.bmp("gallery_percent.bmp", percent);

    // The button sheet: the jump buttons (200 x 40; normal, hovered, not available) of each language, two rows
    // a language from y = 0; the viewer's panel (360 x 56) at y = 240 and its buttons in the same three looks:
    // previous and next (48 x 40, arrows) at y = 296, then hide and close (88 x 40) with each language's
    // words, a row a language from y = 336.
    Canvas sheet(600, 336 + kLanguageCount * 40);
    for (const Language& l : kLanguages) {
        Canvas row(600, 80);
        menu_button_row(row, 0, 200, 40, say(l, "Music room"), {NORMAL, HOVER, OFF});
        menu_button_row(row, 40, 200, 40, say(l, "Scene list"), {NORMAL, HOVER, OFF});
        paste(sheet, row, 0, l.number * 80);
        const char* const words[] = {"Hide", "Close"};
        for (int b = 0; b < 2; ++b)
            for (int look = 0; look < 3; ++look)
                menu_button(sheet, (3 * b + look) * 88, 336 + l.number * 40, 88, 40, say(l, words[b]),
                            ButtonLook(look == 2 ? OFF : look), 18);
    }
    round_box(sheet, 0, 240, 360, 56, 12, kPanel, kBorder, 2);
    for (int b = 0; b < 2; ++b)
        for (int look = 0; look < 3; ++look) {
            const int x = (3 * b + look) * 48, y = 296;
            menu_button(sheet, x, y, 48, 40, "", ButtonLook(look == 2 ? OFF : look));
            const Colour ink = look == 2 ? Colour{140, 140, 150} : kWhite;
            for (int i = 0; i < 9; ++i) blend(sheet, b ? x + 19 + i : x + 28 - i, y + 11 + i, 1, 18 - 2 * i, ink);
        }
    out.bmp("gallery_buttons.bmp", sheet);

    // Thumbnails in entry order: the places (the morning sky stands for all five), the evening, the lights
    // in the park, the film, Aki and Ren; the frame of every thumbnail and the one of the hovered one.
    const Canvas star = sparkle_picture();
    const Canvas park = shrink(background_picture(3), kFrameW, kFrameH);
    const Canvas small[] = {
        shrink(background_picture(0), kThumbW, kThumbH),
        shrink(evening_picture(), kThumbW, kThumbH),
        shrink(lights_frame(park, star, 0), kThumbW, kThumbH),
        shrink(film(), kThumbW, kThumbH),
        shrink(portrait(character_picture(0), {250, 200, 170}, {200, 120, 110}), kThumbW, kThumbH),
        shrink(portrait(character_picture(1), {170, 210, 190}, {90, 130, 150}), kThumbW, kThumbH),
    };
    const char* const names[] = {"Places", "An evening together", "Lights in the park", "The film", "Aki", "Ren"};
    const char* const files[] = {"places", "evening", "lights", "film", "aki", "ren"};
    for (const Language& l : kLanguages)
        for (int e = 0; e < 6; ++e)
            out.bmp(std::string("thumb_") + files[e] + l.suffix + ".bmp", thumbnail(small[e], say(l, names[e])), false);
    Canvas thumb_frame(kThumbW + 8, kThumbH + 8), hover_frame(kThumbW + 8, kThumbH + 8);
    frame(thumb_frame, 0, 0, kThumbW + 8, kThumbH + 8, 3, kBorder);
    frame(hover_frame, 0, 0, kThumbW + 8, kThumbH + 8, 4, kGold);
    out.bmp("thumb_frame.bmp", thumb_frame);
    out.bmp("thumb_hover.bmp", hover_frame);
    out.bmp("gallery_small_digits.bmp", digit_strip(14, 24, 20, kWhite));

    for (int f = 0; f < kFrames; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "lights_%02d.jpg", f);
        out.jpeg(name, lights_frame(park, star, f));
    }
}
