#pragma once
// Drawing helpers of the demo's picture generator: a canvas of B, G, R, A pixels (the engine's own pixel
// order), boxes, gradients, frames, circles and text labels drawn with the engine's text rasteriser, and
// writers that save through the engine's own codecs. Each screen's pictures live in their own source file
// and register themselves with DEMO_PICTURES, so a new screen adds a file and edits nothing else.
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct Colour {
    uint8_t r, g, b, a = 255;
};

// A w x h picture, rows top to bottom; new canvases are transparent black.
struct Canvas {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), 0) {}
};

// Every pixel of the rectangle becomes the colour (no blending).
void fill(Canvas& c, int x, int y, int w, int h, Colour colour);
// The colour blended over the rectangle by its alpha.
void blend(Canvas& c, int x, int y, int w, int h, Colour colour);
// A vertical gradient from top to bottom, written (no blending).
void gradient(Canvas& c, int x, int y, int w, int h, Colour top, Colour bottom);
// A border of the given thickness inside the rectangle, blended.
void frame(Canvas& c, int x, int y, int w, int h, int thickness, Colour colour);
// A box with rounded corners: the fill written, then a border of the given thickness blended over it.
void round_box(Canvas& c, int x, int y, int w, int h, int radius, Colour fill_colour, Colour border, int thickness);
// A filled circle (or ellipse with rx, ry), blended, with a soft edge.
void circle(Canvas& c, int cx, int cy, int r, Colour colour);
void ellipse(Canvas& c, int cx, int cy, int rx, int ry, Colour colour);
// Gives every fully transparent pixel the colour white. The software renderer moves what it draws on
// toward a transparent pixel's colour by a rounding step unless that colour is white, so window-sized
// pictures that are mostly transparent keep what is under them exactly.
void whiten_transparent(Canvas& c);
// Copies a picture into another at (x, y), blending by the source's alpha.
void paste(Canvas& dst, const Canvas& src, int x, int y);

enum Align { LEFT, CENTRE, RIGHT };
// A line of text (UTF-8) in the demo's face at `size` pixels, blended over the canvas. The x is the left
// edge, the centre or the right edge of the text by `align`; y is the top of the line. Returns its width.
int text(Canvas& c, int x, int y, const std::string& utf8, int size, Colour colour, Align align = LEFT,
         bool bold = false);
// The same with a dark shadow one pixel down and right (two for larger text).
int text_shadowed(Canvas& c, int x, int y, const std::string& utf8, int size, Colour colour, Align align = LEFT,
                  bool bold = false);
// A label centred in the box (x, y, w, h): one line when it fits, else broken at the space nearest its middle
// into two, and made smaller until it fits. Returns the size it was drawn at.
int text_fitted(Canvas& c, int x, int y, int w, int h, const std::string& utf8, int size, Colour colour,
                bool bold = false, bool shadowed = true);
// Width of a line of text without drawing it.
int text_width(const std::string& utf8, int size, bool bold = false);

// The demo's languages by number (0 Japanese, the one a new player starts in, 1 English, 2 Spanish). A
// picture with words is drawn once per language, its file name ending in the language's suffix, or holds
// every language's words side by side where the screen picks its part of the picture.
struct Language {
    int number;
    const char* suffix;  // "_ja", "_en", "_es"
};
inline constexpr Language kLanguages[] = {{0, "_ja"}, {1, "_en"}, {2, "_es"}};
inline constexpr int kLanguageCount = 3;
// What a language says for an English text of the pictures, from its demo/lang/LANG/texts.txt (English is the
// text itself). A text that a table does not give is reported and fails the generator once every picture is
// drawn, so that one build names every missing text.
std::string say(const Language& language, const std::string& english);

// A numbered set of pictures: the generator writes every registered set into its output folder.
class Out {
public:
    explicit Out(std::string folder) : folder_(std::move(folder)) {}
    // 24-bit BMP (opaque) or 32-bit BMP (with alpha).
    void bmp(const std::string& name, const Canvas& c, bool alpha = true);
    void jpeg(const std::string& name, const Canvas& c, int quality = 90);
    // Any other data file (the effect sets' key data).
    void data(const std::string& name, const std::vector<uint8_t>& bytes);
    bool ok() const { return ok_; }

private:
    std::string folder_;
    bool ok_ = true;
};

using PictureSet = void (*)(Out&);
bool register_pictures(const char* name, PictureSet make);

}  // namespace demo

#define DEMO_PICTURES(NAME)                                                               \
    static void demo_pictures_##NAME(demo::Out& out);                                     \
    static const bool demo_pictures_registered_##NAME =                                   \
        demo::register_pictures(#NAME, demo_pictures_##NAME);                             \
    static void demo_pictures_##NAME(demo::Out& out)
