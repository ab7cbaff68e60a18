// The scene list's pictures (ui.dat 81-90: background, locked thumbnail, progress digits and separator,
// the category tab, the sheet of action buttons; the back button is the save screen's), and its three
// scenes' thumbnails, frames and captions (ui.dat 360-364, 370-372). The background and the captions exist
// once per language (829-831, 832-840); the tab and action sheets hold every language's words.
#include <string>

#include "demo/pictures/menu.h"
#include "demo/pictures/palette.h"
#include "demo/pictures/scenario_pictures.h"

namespace {

using namespace demo;

struct Scene {
    const char* name;
    const char* line;
};
const Scene kScenes[] = {{"An evening together", "The day ends; Aki and Ren say goodbye."},
                         {"Night in the park", "Snow and little lights around the lamp."},
                         {"The last train", "The station bell at dusk."}};

Canvas scene_thumbnail(int s)
{
    Canvas picture = s == 0 ? evening_picture() : background_picture(s == 1 ? 3 : 4);
    Canvas t = shrink(picture, 240, 135);
    blend(t, 0, 0, 36, 28, {10, 12, 30, 190});
    text(t, 18, 5, std::to_string(s + 1), 18, kGold, CENTRE);
    return t;
}

}  // namespace

DEMO_PICTURES(scene_list)
{
    for (const Language& l : kLanguages) {
        Canvas background = menu_background(say(l, "Scene list"), {40, 30, 60}, {90, 50, 70});
        text_shadowed(background, 790, 34, say(l, "Seen"), 20, kWhite, RIGHT);
        out.jpeg(std::string("scene_background") + l.suffix + ".jpg", background);
    }
    out.bmp("scene_locked.bmp", locked_card(240, 135));
    out.bmp("scene_digits.bmp", digit_strip(18, 28, 26, kGold));
    Canvas slash(18, 28);
    text_shadowed(slash, 9, 1, "/", 26, kGold, CENTRE);
    out.bmp("scene_separator.bmp", slash);

    // The category tab, 160 x 36: normal, hovered, current, locked; a row a language. Action buttons, 200 x 40,
    // normal and hovered: to the gallery, to the music room; two rows a language.
    Canvas tabs(640, kLanguageCount * 36), parts(400, kLanguageCount * 80);
    for (const Language& l : kLanguages) {
        Canvas tab(640, 36), actions(400, 80);
        menu_button_row(tab, 0, 160, 36, say(l, "Story"), {NORMAL, HOVER, ON, OFF});
        menu_button_row(actions, 0, 200, 40, say(l, "Gallery"), {NORMAL, HOVER});
        menu_button_row(actions, 40, 200, 40, say(l, "Music room"), {NORMAL, HOVER});
        paste(tabs, tab, 0, l.number * 36);
        paste(parts, actions, 0, l.number * 80);
    }
    out.bmp("scene_tabs.bmp", tabs);
    out.bmp("scene_parts.bmp", parts);

    for (int s = 0; s < 3; ++s) out.bmp("scene_thumb_" + std::to_string(s) + ".bmp", scene_thumbnail(s), false);
    for (const Language& l : kLanguages)
        for (int s = 0; s < 3; ++s) {
            // The caption of the hovered scene, 600 x 48.
            Canvas caption(600, 48);
            round_box(caption, 0, 0, 600, 48, 10, kPanel, kBorder, 1);
            text_shadowed(caption, 16, 4, say(l, kScenes[s].name), 20, kGold, LEFT, true);
            text(caption, 16, 27, say(l, kScenes[s].line), 16, kWhite);
            out.bmp("scene_caption_" + std::to_string(s) + l.suffix + ".bmp", caption);
        }
    Canvas frame_all(248, 143), selection(240, 135);
    frame(frame_all, 0, 0, 248, 143, 3, kBorder);
    frame(selection, 0, 0, 240, 135, 4, kGold);
    out.bmp("scene_frame.bmp", frame_all);
    out.bmp("scene_selection.bmp", selection);
}
