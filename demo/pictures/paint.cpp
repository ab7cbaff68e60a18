/*
 * Draws boxes, gradients, ellipses and labels into in-memory canvases, saves them as image files,
 * and runs the program that produces them. Translucent and soft-edged drawing ends in one
 * per-pixel blend, while plain fills overwrite. Labels go through cached font faces into a
 * temporary layer, whose alpha then drives the same blend. Picture sets register themselves before
 * main starts; main loads the translation tables first, because the sets look up their words while
 * drawing, then runs the sets in name order. Write failures and missing translations are
 * remembered rather than stopping the run, and they decide the exit code.
 */
#include "demo/pictures/paint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "engine/graphics/font_render.h"
#include "engine/graphics/image.h"
#include "platform/codepage.h"
#include "platform/fonts/ft_glyph_source.h"
#include "platform/fs.h"
#include "tools/datatool/translation.h"

namespace demo {

namespace {

uint32_t pack(Colour c) { return uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 | uint32_t(c.a) << 24; }

// Source-over blending of one pixel with coverage 0-255.
void blend_pixel(uint32_t& d, Colour c, int cover)
{
    // Coverage scales the colour's own alpha: alpha 228 at coverage 128 gives 228 * 128 / 255 =
    // 114.
    const int a = c.a * cover / 255;
    if (a <= 0) return;
    const int da = int(d >> 24), inv = 255 - a;
    const int out_a = a + da * inv / 255;
    if (out_a <= 0) return;
    // Stored colours are not premultiplied, so the weighted sum is divided by the resulting alpha.
    // Source 200 at alpha 128 over an opaque 100 gives (25600 + 12700) / 255 = 150. Over a
    // transparent pixel da is 0 and the source colour comes out unchanged.
    auto mix = [&](int src, int dst) { return (src * a + dst * da * inv / 255) / out_a; };
    const int r = mix(c.r, int(d >> 16 & 0xFF)), g = mix(c.g, int(d >> 8 & 0xFF)), b = mix(c.b, int(d & 0xFF));
    d = uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(out_a) << 24;
}

// Cuts the rectangle to the canvas in place and returns false when nothing is left. The negative
// offset must come off the size before the right and bottom limits are applied: x = -5, w = 20 on
// a canvas 10 wide becomes w = 15, x = 0, then w = 10.
bool clip(const Canvas& c, int& x, int& y, int& w, int& h)
{
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    w = std::min(w, c.w - x);
    h = std::min(h, c.h - y);
    return w > 0 && h > 0;
}

// The engine's text rasteriser over the proportional face the game's interface uses, one per size and weight.
struct Face {
    int size = 0;
    bool bold = false;
    std::unique_ptr<CGLYPH_SOURCE> dc;
    CFONT_RENDER render{};
    // The destructor body runs before the members are destroyed, so the glyph source still exists
    // while the renderer frees its fonts.
    ~Face() { font_free_all(&render); }
};

Face& face(int size, bool bold)
{
    // Faces stay cached until the program ends. Holding them by pointer keeps references handed
    // out earlier valid when the vector grows.
    static std::vector<std::unique_ptr<Face>> faces;
    for (auto& f : faces)
        if (f->size == size && f->bold == bold) return *f;
    auto f = std::make_unique<Face>();
    f->size = size;
    f->bold = bold;
    f->dc = platform::glyph_source_open("MS PGothic", -size, bold ? 700 : 400, 0);
    // A missing font ends the program, so callers get a usable face and need no check.
    if (!f->dc || font_init(&f->render, 512)) {
        std::fprintf(stderr, "demo pictures: no font for text of %d pixels\n", size);
        std::exit(1);
    }
    font_select_slot(&f->render, f->dc.get(), -1);
    faces.push_back(std::move(f));
    return *faces.back();
}

// Code page of a label: Shift-JIS, or the Western one for letters that Shift-JIS has not (the Spanish
// labels), which the face's glyphs are then looked up in while the label is drawn.
struct LabelCodePage {
    // Initialised before the constructor body runs, so it holds the code page from before any
    // switch.
    int saved = platform::acp_get();
    explicit LabelCodePage(const std::string& utf8)
    {
        // A label that does not survive the round trip through the current code page contains
        // letters that page lacks.
        if (platform::acp_to_utf8(platform::utf8_to_acp(utf8.c_str()).c_str()) != utf8) platform::acp_set(1252);
    }
    ~LabelCodePage() { platform::acp_set(saved); }
};

// Runs the rasteriser once to measure and, if there is a canvas, a second time to draw, because
// centred and right-aligned text needs its width before its left edge is known. A null canvas
// means measure only.
int draw_text(Canvas* c, int x, int y, const std::string& utf8, int size, Colour colour, Align align, bool bold)
{
    Face& f = face(size, bold);
    // Must come before the conversion below, which uses the active code page, and must live until
    // the function returns so that both passes look glyphs up in the same page.
    LabelCodePage code_page(utf8);
    const std::string acp = platform::utf8_to_acp(utf8.c_str());
    FONT_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.text_color = uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b;
    p.blend_mode = 0;  // coverage as alpha
    std::vector<uint32_t> scratch(1);
    // The cached face outlives the buffers used here, so a target is set before each pass.
    // Measuring gets by with a single pixel.
    font_set_target(&f.render, scratch.data(), 1, 1);
    p.measure_only = 1;
    int32_t w = 0, h = 0;
    font_draw_text(&f.render, 0, 0, reinterpret_cast<const uint8_t*>(acp.c_str()), &p, &w, &h);
    if (!c) return w;
    // With a width of 51 and x = 100, centred text starts at 75 and right-aligned text at 49.
    const int left = align == CENTRE ? x - w / 2 : align == RIGHT ? x - w : x;
    // The rasteriser writes the coverage as alpha into a transparent layer, which is then blended with the
    // label's own alpha.
    Canvas layer(c->w, c->h);
    font_set_target(&f.render, layer.px.data(), layer.w, layer.h);
    p.measure_only = 0;
    font_draw_text(&f.render, left, y, reinterpret_cast<const uint8_t*>(acp.c_str()), &p, &w, &h);
    // The layer has the canvas's dimensions, so one index serves both. The whole canvas is scanned
    // for each label, so the cost follows the canvas size and not the text length.
    for (size_t i = 0; i < layer.px.size(); ++i) {
        const int cover = int(layer.px[i] >> 24);
        if (cover) blend_pixel(c->px[i], colour, cover);
    }
    return w;
}

}  // namespace

void fill(Canvas& c, int x, int y, int w, int h, Colour colour)
{
    if (!clip(c, x, y, w, h)) return;
    for (int j = y; j < y + h; ++j) std::fill_n(&c.px[size_t(j) * c.w + x], w, pack(colour));
}

void blend(Canvas& c, int x, int y, int w, int h, Colour colour)
{
    if (!clip(c, x, y, w, h)) return;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) blend_pixel(c.px[size_t(j) * c.w + i], colour, 255);
}

void gradient(Canvas& c, int x, int y, int w, int h, Colour top, Colour bottom)
{
    for (int j = 0; j < h; ++j) {
        // Dividing by h - 1 makes the last row exactly the bottom colour: from 20 to 60 over 5
        // rows, row 2 is 20 + 40 * 2 / 4 = 40. A single row gets the top colour. Rows are counted
        // before clipping, so a gradient partly off the canvas keeps its shades.
        auto mix = [&](uint8_t a, uint8_t b) { return uint8_t(a + (int(b) - int(a)) * j / std::max(1, h - 1)); };
        fill(c, x, y + j, w, 1, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), mix(top.a, bottom.a)});
    }
}

void frame(Canvas& c, int x, int y, int w, int h, int t, Colour colour)
{
    blend(c, x, y, w, t, colour);
    blend(c, x, y + h - t, w, t, colour);
    // The sides leave out the rows already covered by the top and bottom bars, so a translucent
    // border is not blended twice in the corners. For h = 143 and t = 3 they are 137 rows tall.
    blend(c, x, y + t, t, h - 2 * t, colour);
    blend(c, x + w - t, y + t, t, h - 2 * t, colour);
}

void round_box(Canvas& c, int x, int y, int w, int h, int r, Colour fill_colour, Colour border, int t)
{
    // Distance of a pixel centre outside the rounded rectangle (negative inside).
    auto outside = [&](int i, int j) {
        const float px = i + 0.5f, py = j + 0.5f;
        // Finds the nearest point of the rectangle shrunk by r on each side; the distance to it
        // minus r follows the rounded outline. The clamp needs w and h to be at least 2 * r.
        // Inside the shrunk rectangle the result is -r however deep the pixel lies, so a border
        // thicker than r would cover the whole middle.
        const float cx = std::clamp(px, float(x + r), float(x + w - r)), cy = std::clamp(py, float(y + r), float(y + h - r));
        return std::hypot(px - cx, py - cy) - float(r);
    };
    for (int j = std::max(0, y); j < std::min(c.h, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(c.w, x + w); ++i) {
            const float d = outside(i, j);
            if (d > 0.5f) continue;
            uint32_t& p = c.px[size_t(j) * c.w + i];
            // Coverage falls from 255 at half a pixel inside the outline to 127 on it and 0 at
            // half a pixel outside.
            const int edge = int(255 * std::clamp(0.5f - d, 0.0f, 1.0f));
            Colour f = fill_colour;
            f.a = uint8_t(f.a * edge / 255);
            // Fully covered pixels are overwritten, so a translucent fill keeps its own alpha
            // instead of adding to what was there. Only the partly covered rim is blended.
            if (edge == 255) p = pack(fill_colour);
            else blend_pixel(p, f, 255);
            // On a straight side pixel centres lie at -0.5, -1.5, -2.5 and so on, so a thickness
            // of 2 takes exactly the first two.
            if (t > 0 && d > -float(t)) blend_pixel(p, border, edge);
        }
}

void ellipse(Canvas& c, int cx, int cy, int rx, int ry, Colour colour)
{
    for (int j = std::max(0, cy - ry - 1); j <= std::min(c.h - 1, cy + ry + 1); ++j)
        for (int i = std::max(0, cx - rx - 1); i <= std::min(c.w - 1, cx + rx + 1); ++i) {
            const float dx = (i + 0.5f - cx) / float(rx), dy = (j + 0.5f - cy) / float(ry);
            // Turns the relative distance back into pixels, exactly for a circle. For an ellipse
            // it uses the smaller radius: with rx = 100 and ry = 50, a point one pixel beyond the
            // long end counts as 0.5, so the soft edge is wider there.
            const float d = (std::sqrt(dx * dx + dy * dy) - 1.0f) * float(std::min(rx, ry));
            if (d < 0.5f) blend_pixel(c.px[size_t(j) * c.w + i], colour, int(255 * std::clamp(0.5f - d, 0.0f, 1.0f)));
        }
}

void circle(Canvas& c, int cx, int cy, int r, Colour colour) { ellipse(c, cx, cy, r, r, colour); }

void whiten_transparent(Canvas& c)
{
    // Alpha stays 0, so later blending over such a pixel still ignores its white.
    for (uint32_t& p : c.px)
        if (p >> 24 == 0) p = 0x00FFFFFFu;
}

void paste(Canvas& dst, const Canvas& src, int x, int y)
{
    for (int j = 0; j < src.h; ++j)
        for (int i = 0; i < src.w; ++i) {
            const int dx = x + i, dy = y + j;
            if (dx < 0 || dy < 0 || dx >= dst.w || dy >= dst.h) continue;
            const uint32_t s = src.px[size_t(j) * src.w + i];
            // The source alpha goes in as coverage of an opaque colour, which leaves it unchanged:
            // 255 * alpha / 255.
            blend_pixel(dst.px[size_t(dy) * dst.w + dx], {uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s), 255}, int(s >> 24));
        }
}

int text(Canvas& c, int x, int y, const std::string& utf8, int size, Colour colour, Align align, bool bold)
{
    return draw_text(&c, x, y, utf8, size, colour, align, bold);
}

int text_shadowed(Canvas& c, int x, int y, const std::string& utf8, int size, Colour colour, Align align, bool bold)
{
    const int d = size >= 32 ? 2 : 1;
    // The shadow goes first so that the text covers it. Its alpha is three quarters of the text's,
    // 191 for an opaque colour.
    draw_text(&c, x + d, y + d, utf8, size, {0, 0, 0, uint8_t(colour.a * 3 / 4)}, align, bold);
    return draw_text(&c, x, y, utf8, size, colour, align, bold);
}

int text_width(const std::string& utf8, int size, bool bold)
{
    return draw_text(nullptr, 0, 0, utf8, size, {}, LEFT, bold);
}

int text_fitted(Canvas& c, int x, int y, int w, int h, const std::string& utf8, int size, Colour colour, bool bold,
                bool shadowed)
{
    const int room = w - 8;
    // The two lines of a break at the space nearest the middle (none: one line).
    std::string first = utf8, second;
    if (text_width(utf8, size, bold) > room) {
        // Distances are counted in bytes of UTF-8, and a tie keeps the earlier space: "Load the
        // game" has 13 bytes, its middle is 6, and spaces 4 and 8 are equally near, so it breaks
        // after "Load".
        size_t best = std::string::npos;
        for (size_t i = utf8.find(' '); i != std::string::npos; i = utf8.find(' ', i + 1))
            if (best == std::string::npos || std::abs(int(i) - int(utf8.size() / 2)) < std::abs(int(best) - int(utf8.size() / 2)))
                best = i;
        if (best != std::string::npos) {
            first = utf8.substr(0, best);
            second = utf8.substr(best + 1);
        }
    }
    const int lines = second.empty() ? 1 : 2;
    // The break chosen at the starting size is kept while the text shrinks. Two lines of size 20
    // in a box 40 high need 44 against 38 available, so the size drops to 17, where 2 * 19 = 38
    // fits. At 8 the loop stops, even if the text is still too large.
    while (size > 8 && (std::max(text_width(first, size, bold), text_width(second, size, bold)) > room ||
                        lines * (size + 2) > h - 2))
        --size;
    // The gap of 2 after the last line is not part of the block: in that box, size 17 starts at
    // (40 - 38 + 2) / 2 = 2 and leaves 2 below.
    const int top = y + (h - lines * (size + 2) + 2) / 2;
    // Default arguments do not apply through a function pointer, so the calls below pass every
    // argument.
    auto draw = shadowed ? text_shadowed : text;
    draw(c, x + w / 2, top, first, size, colour, CENTRE, bold);
    if (lines == 2) draw(c, x + w / 2, top + size + 2, second, size, colour, CENTRE, bold);
    return size;
}

namespace {

bool save(const Canvas& c, const std::string& path, int format, int bits, int quality)
{
    std::u16string engine_path;
    CIMAGE_SAVE_PARAM p;
    // Fills the parameter block, so the format fields have to be set after it.
    if (!fs_engine_path(path, &engine_path) || img_save_param_init(&p, engine_path.c_str(), bits, nullptr)) return false;
    p.save_format = format;
    if (format == IMG_FORMAT_JPEG) {
        p.pixel_format = 1;
        p.quality = quality;
    }
    return img_save(c.px.data(), c.w, c.h, &p) == 0;
}

}  // namespace

void Out::bmp(const std::string& name, const Canvas& c, bool alpha)
{
    if (!save(c, folder_ + "/" + name, IMG_FORMAT_BMP, alpha ? 32 : 24, 0)) {
        std::fprintf(stderr, "demo pictures: cannot write %s/%s\n", folder_.c_str(), name.c_str());
        ok_ = false;
    }
}

void Out::jpeg(const std::string& name, const Canvas& c, int quality)
{
    if (!save(c, folder_ + "/" + name, IMG_FORMAT_JPEG, 24, quality)) {
        std::fprintf(stderr, "demo pictures: cannot write %s/%s\n", folder_.c_str(), name.c_str());
        ok_ = false;
    }
}

void Out::data(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so its result counts as well.
    if (f && std::fclose(f) != 0) ok_ = false;
    if (!written) {
        std::fprintf(stderr, "demo pictures: cannot write %s\n", path.c_str());
        ok_ = false;
    }
}

namespace {

struct Registered {
    const char* name;
    PictureSet make;
};

// Registrations run during static initialisation, whose order across source files is not fixed. A
// static inside the function exists from the first call on, whichever file comes first.
std::vector<Registered>& sets()
{
    static std::vector<Registered> list;
    return list;
}

}  // namespace

namespace {

// The translation tables of the languages other than English (null: none loaded), and whether a label was
// missing from one.
const datatool::Translation* g_tables[kLanguageCount] = {};
bool g_missing = false;

}  // namespace

std::string say(const Language& language, const std::string& english)
{
    const datatool::Translation* table = g_tables[language.number];
    if (!table) return english;
    std::string text = english;
    static std::set<std::string> reported;
    // The set lasts across calls, so a text missing from a table is reported once even if many
    // pictures use it.
    if (!datatool::translation_apply(*table, true, text) && reported.insert(table->path + english).second) {
        std::fprintf(stderr, "demo pictures: %s\n", datatool::translation_missing(*table, english).c_str());
        g_missing = true;
    }
    return text;
}

// The return value lets DEMO_PICTURES call this as the initialiser of a static constant. Only the
// name pointer is stored, which suits the macro's string literal.
bool register_pictures(const char* name, PictureSet make)
{
    sets().push_back({name, make});
    return true;
}

}  // namespace demo

// demo_pictures OUT_FOLDER [ja=TEXTS] [es=TEXTS]: writes every registered picture set into the folder, the
// words of each language from its translation table.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: demo_pictures OUT_FOLDER [ja=TEXTS] [es=TEXTS]\n");
        return 1;
    }
    static datatool::Translation tables[demo::kLanguageCount];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        int language = -1;
        // Skipping the suffix's underscore turns "_ja" into the prefix "ja=". The substr(3) below
        // relies on two-letter language codes.
        for (const demo::Language& l : demo::kLanguages)
            if (arg.rfind(std::string(l.suffix + 1) + "=", 0) == 0) language = l.number;
        std::string error;
        if (language < 0 || !datatool::translation_load(arg.substr(3), tables[language], error)) {
            std::fprintf(stderr, "demo_pictures: %s\n", language < 0 ? ("unknown argument " + arg).c_str() : error.c_str());
            return 1;
        }
        demo::g_tables[language] = &tables[language];
    }
    // Registration order can differ between builds, so sorting by name keeps the run order steady.
    std::sort(demo::sets().begin(), demo::sets().end(),
              [](const demo::Registered& a, const demo::Registered& b) { return std::strcmp(a.name, b.name) < 0; });
    demo::Out out(argv[1]);
    for (const demo::Registered& s : demo::sets()) s.make(out);
    return out.ok() && !demo::g_missing ? 0 : 1;
}
