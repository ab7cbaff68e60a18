// The title screen's pictures: the background (a JPEG) and the sheet of menu buttons, in each of the demo's
// languages (Japanese without a suffix, then "_en" and "_es").
#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"

namespace {

using namespace demo;

// Button sheet: one row per button, the looks side by side (normal, hover, disabled).
struct Button {
    int w, h;
};
const Button kButtons[] = {{240, 48}, {240, 48}, {140, 40}, {240, 48}, {240, 48}, {240, 48}, {140, 40}};
constexpr int kButtonCount = int(sizeof kButtons / sizeof kButtons[0]);

// What a language calls the buttons (Start, Load, Quit, Options, Extras, Continue, Language) and says
// under the title.
struct Language {
    const char* suffix;
    const char* labels[kButtonCount];
    const char* subtitle;
};
const Language kLanguages[] = {
    {"", {"はじめから", "ロード", "終了", "オプション", "おまけ", "つづきから", "言語"},
     "自分のツールで作った、短いビジュアルノベル"},
    {"_en", {"Start", "Load", "Quit", "Options", "Extras", "Continue", "Language"},
     "a short visual novel made by its own tools"},
    {"_es", {"Empezar", "Cargar", "Salir", "Opciones", "Extras", "Continuar", "Idioma"},
     "una breve novela visual hecha con sus propias herramientas"},
};

void button(Canvas& c, int x, int y, const Button& b, const char* label, int look)
{
    const Colour fill_colour = look == 1 ? Colour{70, 110, 200} : look == 2 ? Colour{60, 60, 70, 200} : Colour{28, 36, 80, 230};
    const Colour border = look == 1 ? kGold : look == 2 ? Colour{110, 110, 120} : Colour{150, 170, 230};
    round_box(c, x, y, b.w, b.h, 10, fill_colour, border, 2);
    text_shadowed(c, x + b.w / 2, y + (b.h - 24) / 2, label, 24, look == 2 ? Colour{140, 140, 140} : kWhite, CENTRE);
}

}  // namespace

DEMO_PICTURES(title)
{
    Canvas bg(960, 540);
    gradient(bg, 0, 0, 960, 540, {12, 16, 52}, {120, 60, 110});
    // Stars, a moon and two rows of hills.
    for (int i = 0; i < 90; ++i) circle(bg, (i * 397) % 960, (i * 211) % 300, 1 + i % 2, {255, 255, 230, uint8_t(120 + i % 120)});
    circle(bg, 790, 110, 46, {250, 240, 200});
    circle(bg, 772, 98, 44, {30, 30, 80, 200});
    for (int x = 0; x < 960; ++x) {
        const int far_top = 400 + int(30 * ((x % 320) < 160 ? (x % 160) : 160 - (x % 160)) / 160);
        fill(bg, x, far_top, 1, 540 - far_top, {50, 30, 80});
        const int near_top = 460 + (x * 7 % 40 < 20 ? x * 7 % 20 : 20 - x * 7 % 20);
        fill(bg, x, near_top, 1, 540 - near_top, {24, 16, 40});
    }
    text_shadowed(bg, 480, 70, "ZEM ADV demo", 72, kGold, CENTRE, true);
    for (const Language& l : kLanguages) {
        Canvas titled = bg;
        text_shadowed(titled, 480, 160, l.subtitle, 22, kWhite, CENTRE);
        out.jpeg(std::string("title_background") + l.suffix + ".jpg", titled);

        Canvas sheet(720, kButtonCount * 48);
        for (int i = 0; i < kButtonCount; ++i)
            for (int look = 0; look < 3; ++look) button(sheet, look * 240, i * 48, kButtons[i], l.labels[i], look);
        out.bmp(std::string("title_buttons") + l.suffix + ".bmp", sheet);
    }
}
