// The demo's tours (demo/tour/*.txt, one scripted input file per screen) played by the built game program
// headless on the fixed frame clock, once on each renderer: each ends on its screen, its last frame shows
// that screen's pictures and texts, and the drawing device shows what the software renderer shows along the
// whole tour. Each tour's last frame differs from every other tour's, and a second play gives the same frames.
// ThreadSanitizer: the program's loader threads, sound streams, movie decoder and drawing device in play
// (only the tours marked so in their files are played in that build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/archive.h"
#include "engine/graphics/font_render.h"
#include "tests/support/demo_text.h"
#include "tests/demo/game_run.h"
#include "tests/support/frame_compare.h"
#include "tests/support/test_support.h"

namespace {

// Known pixels of a tour's last frame: where its screen's pictures put a colour (0xRRGGBB, each channel
// within kTolerance). One or more rows per tour; a tour without rows is checked by the other tests only.
struct PixelCheck {
    const char* tour;
    const char* what;
    int x, y;
    uint32_t rgb;
};
constexpr int kTolerance = 8;
const PixelCheck kPixels[] = {
    {"title", "sky", 200, 60, 0x17153a},
    {"title", "hills", 480, 520, 0x181028},
    {"title", "start button", 400, 310, 0x202450},
    {"title", "load button", 400, 385, 0x212551},
    {"title", "quit button", 880, 508, 0x1b224c},
    {"game_page", "background, top", 480, 4, 0x15288c},
    {"game_page", "message window frame", 80, 470, 0x4e3737},
    {"game_page", "name plate", 48, 392, 0x452e6b},
    {"game_page", "Aki's face", 310, 200, 0xfadec8},
    {"system_menu", "save button", 24, 46, 0x171c44},
    {"system_menu", "menu bar's gold edge", 480, 62, 0xfadc82},
    {"message_log", "log window", 70, 50, 0x0c1029},
    {"message_log", "close button's cross", 900, 50, 0xfafafa},
    {"message_log", "voice replay icon", 802, 130, 0xfafafa},
    {"message_log", "jump back icon", 831, 130, 0xfadc82},
    {"save", "save form background", 60, 45, 0x1c2c4e},
    {"save", "empty slot picture", 100, 150, 0x252a45},
    {"save", "page 2 tab", 440, 62, 0x1b2450},
    {"save", "back button", 840, 510, 0x1e2350},
    {"load", "load form background", 60, 45, 0x174336},
    {"load", "thumbnail of the save", 140, 150, 0x916461},
    {"load", "back button", 840, 510, 0x1c2450},
    {"language", "dialog window", 310, 250, 0x0f122c},
    {"language", "Japanese button, selected", 390, 205, 0x715b28},
    {"language", "English button under the pointer", 390, 275, 0x466ec8},
    {"language", "Spanish button", 390, 340, 0x1a224c},
    {"language", "title dimmed behind it", 200, 60, 0x05050e},
    {"title_en", "sky", 200, 60, 0x17153a},
    {"title_en", "start button", 400, 310, 0x202450},
    {"title_en", "language button", 30, 498, 0x1b224c},
    {"title_es", "sky", 200, 60, 0x17153a},
    {"title_es", "start button", 400, 310, 0x202450},
    {"title_es", "language button", 30, 498, 0x1b224c},
    {"movie", "movie, top", 100, 100, 0x6e5552},
    {"movie", "movie, bottom", 480, 450, 0x21285f},
    {"name_entry", "gold border of the box under the name", 345, 120, 0xfadc82},
    {"name_entry", "the current page's tab, dimmed", 780, 200, 0x111739},
    {"name_entry", "erase button", 780, 246, 0x1a224c},
    {"chapter_select", "chapter 1's card", 240, 140, 0x171c42},
    {"chapter_select", "current part's button", 708, 52, 0x8f6a2b},
    {"chapter_select", "sky of part 1's picture", 600, 150, 0x88adda},
    {"text_field", "text box border", 400, 191, 0x96aae6},
    {"text_field", "inside the text box", 640, 218, 0x060a1f},
    {"text_field", "reset button", 800, 350, 0x1a224c},
    {"map", "tree on the park's badge", 220, 270, 0x50aa5a},
    {"map", "the park's name plate's border", 220, 347, 0xfadc82},
    {"map", "the station's badge", 760, 240, 0xd2c8dc},
    {"map", "calendar page's head", 870, 45, 0xe6786e},
    {"status", "hovered button that goes on", 612, 440, 0x466ec8},
    {"status", "opaque panel over the evening", 250, 120, 0x101430},
    {"status", "the station's platform beside it", 100, 420, 0x595963},
    {"manual", "hovered next button", 880, 40, 0x466ec8},
    {"manual", "previous button", 750, 40, 0x1b244f},
    {"manual", "page panel", 500, 450, 0x0c102d},
    {"backup", "hovered OK of the failure notice", 430, 330, 0x466ec8},
    {"backup", "the notice's window", 300, 170, 0x0d112c},
    {"backup", "right edge of the help line's bar, slid in whole under the notice", 719, 512, 0x11131e},
    {"extras", "heading plate", 360, 210, 0x281e46},
    {"extras", "scene list entry under the pointer", 200, 384, 0x466ec8},
    {"extras", "gallery entry", 200, 276, 0x1b224d},
    {"gallery", "locked thumbnail", 110, 120, 0x1f2031},
    {"gallery", "selected jump button", 110, 450, 0x466ec8},
    {"viewer", "fill round the picture", 50, 300, 0x080a18},
    {"viewer", "grass of the park", 300, 430, 0x15321e},
    {"viewer", "control panel's previous button", 320, 30, 0x2a2c3b},
    {"music_room", "play button while playing", 680, 320, 0x8f6b2a},
    {"music_room", "track card", 565, 155, 0x101632},
    {"music_room", "row of a track not heard", 100, 190, 0x1d2233},
    {"scene_list", "evening thumbnail", 200, 150, 0xed8e5b},
    {"scene_list", "locked thumbnail", 380, 160, 0x1f2031},
    {"scene_list", "caption of the selected scene", 600, 300, 0x161732},
    {"scene_list", "category tab", 60, 92, 0x906929},
    {"replay", "evening picture, sky", 480, 20, 0xf4935c},
    {"replay", "evening picture, sun", 480, 300, 0xe3b176},
    {"options_text", "Text tab, current", 330, 36, 0x8e6920},
    {"options_text", "text speed knob moved to 80", 612, 112, 0xfafafa},
    {"options_text", "skip: Read only chosen", 520, 200, 0x8d681e},
    {"options_text", "preview text, white in the first text font", 102, 380, 0xffffff},
    {"options_sound", "Sound tab, current", 455, 36, 0x8e6920},
    {"options_sound", "music test playing (Stop)", 780, 156, 0x8d681e},
    {"options_sound", "music knob at 80", 617, 158, 0xfafafa},
    {"options_display", "Display tab, current", 579, 36, 0x8e6920},
    {"options_display", "Full screen chosen, holding the pad's focus", 520, 110, 0xc99831},
    {"options_display", "Window not chosen", 320, 110, 0x1a224d},
    {"options_system", "System tab, current", 703, 36, 0x8e6920},
    {"options_system", "window opacity knob moved to 50", 500, 112, 0xfafafa},
    {"options_system", "window sample's edge at half opacity", 301, 320, 0x837657},
    {"options_system", "handle sample where the handle sits", 908, 254, 0xbca572},
    {"options_system", "handle hides after 15 s", 600, 212, 0x8d681e},
    {"options_confirm", "Confirm tab, current", 830, 36, 0x8e6920},
    {"options_confirm", "empty-slot switch turned on, holding the keys' focus", 470, 110, 0xc99831},
    {"options_confirm", "load switch off", 470, 204, 0x1a224d},
};

// Text that a tour's last frame shows, in its language, checked against the glyphs of that language's bitmap
// font: where the font inks a pixel of the text the frame is white, and the empty pixels around the glyphs
// are not.
struct TextCheck {
    const char* tour;
    const char* what;
    int language;      // 0 Japanese, 1 English, 2 Spanish: font.dat, font_en.dat, font_es.dat
    int entry;         // bitmap font of that archive: 0 the text, 1 the name plate, 2 the ruby
    const char* utf8;  // the text (stored in the language's code page)
    int x, y;          // top left corner of its first glyph cell in the frame
};
const TextCheck kTexts[] = {
    {"game_page", "first page in Japanese", 0, 0, "おはよう！　わたしたちのエンジンのデモへようこそ。", 76, 428},
    {"game_page", "speaker's name in katakana", 0, 1, "アキ", 116, 381},
    {"page_ja", "Japanese page with a kanji under ruby", 0, 0, "やわらかな風が、花弁を空へ運んでいく。", 76, 428},
    {"page_ja", "ruby over 花弁", 0, 2, "はなびら", 262, 410},

    {"page_en", "English page", 1, 0, "Good morning! Welcome to the demo of our engine.", 76, 428},
    {"page_es", "Spanish page with its accents and ¡", 2, 0, "¡Buenos días! Bienvenido a la demo de nuestro motor.", 76, 428},
};

// Coverage of a text drawn with a bitmap font of a built font archive, one byte a pixel, and where each
// character's cell ends.
struct Glyphs {
    int w = 0, h = 0;
    std::vector<uint8_t> cover;
    std::vector<int> cell_ends;
    uint8_t at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : cover[size_t(y) * size_t(w) + size_t(x)]; }
};

Glyphs draw_glyphs(const std::string& archive_path, int entry, const std::string& text)
{
    Glyphs g;
    const std::string bytes = testsupport::read_file(archive_path);
    CARCHIVE arc;
    arc_construct(&arc);
    CFONT_RENDER f;
    if (arc_open_memory(&arc, bytes.data(), uint32_t(bytes.size())) == 0 && arc_load_range(&arc, entry, entry + 1, 0) == 0 &&
        font_init(&f, 64) == 0) {
        if (font_load_memory(&f, 0, arc_entry_data(&arc, entry), arc_entry_size(&arc, entry)) == 0) {
            g.w = 1024;
            g.h = 64;
            std::vector<uint32_t> px(size_t(g.w) * size_t(g.h), 0);
            font_set_target(&f, px.data(), g.w, g.h);
            font_select_slot(&f, nullptr, 0);
            FONT_PARAM p{};
            p.text_color = 0xFFFFFF;
            int32_t tw = 0, th = 0;
            font_draw_text(&f, 0, 0, reinterpret_cast<const uint8_t*>(text.c_str()), &p, &tw, &th);
            for (int i = 0, x = 0; i < p.char_count && i < FONT_MAX_CHARS; ++i) g.cell_ends.push_back(x += p.advances[i]);
            g.cover.resize(px.size());
            for (size_t i = 0; i < px.size(); ++i) g.cover[i] = uint8_t(px[i] >> 24);
        }
        font_free_all(&f);
    }
    arc_free_range(&arc);
    arc_destruct(&arc);
    return g;
}

// How a frame agrees with glyphs placed at (x, y), character by character: of each character's inked pixels
// (coverage 224 or more) the share that is white, of its empty ones (no coverage) the share that is not. The
// frame draws the same glyphs, so at the right place both are whole; the text agrees when every character
// does, so one wrong letter, accent or dot shows.
struct Agreement {
    int ink = 0, empty = 0;
    double ink_white = 1, empty_dark = 1;  // the worst character's shares
    int worst = -1;                        // that character
    bool good() const { return ink >= 20 && ink_white >= 0.98 && empty_dark >= 0.98; }
};

template <typename FrameT>
Agreement agreement(const FrameT& f, const Glyphs& g, int x0, int y0)
{
    int bottom = 0;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (g.at(x, y)) bottom = std::max(bottom, y + 1);
    auto white = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= f.w || y >= f.h) return false;
        const uint32_t c = f.at(x, y);
        return (c >> 16 & 0xFF) >= 200 && (c >> 8 & 0xFF) >= 200 && (c & 0xFF) >= 200;
    };
    Agreement a;
    for (size_t k = 0, left = 0; k < g.cell_ends.size(); left = size_t(g.cell_ends[k++])) {
        int ink = 0, ink_white = 0, empty = 0, empty_dark = 0;
        for (int y = 0; y < bottom; ++y) {
            for (int x = int(left); x < g.cell_ends[k]; ++x) {
                if (g.at(x, y) >= 224) {
                    ++ink;
                    ink_white += white(x0 + x, y0 + y);
                    continue;
                }
                if (g.at(x, y)) continue;
                ++empty;
                empty_dark += !white(x0 + x, y0 + y);
            }
        }
        a.ink += ink;
        a.empty += empty;
        const double iw = ink ? double(ink_white) / ink : 1, ed = empty ? double(empty_dark) / empty : 1;
        if (std::min(iw, ed) < std::min(a.ink_white, a.empty_dark))
            a.ink_white = iw, a.empty_dark = ed, a.worst = int(k);
    }
    return a;
}

// Event times of a tour file (ms from its start) with each line's event word.
std::vector<std::pair<long, std::string>> tour_events(const std::string& tour)
{
    std::ifstream in(tour_dir() + "/" + tour + ".txt");
    std::vector<std::pair<long, std::string>> events;
    std::string line;
    long clock = 0;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string time, event;
        if (!(words >> time >> event)) continue;
        clock = time[0] == '+' ? clock + std::atol(time.c_str() + 1) : std::atol(time.c_str());
        events.emplace_back(clock, event);
    }
    return events;
}

// Frames along a tour are compared about once a second of game time.
constexpr int kEvery = 60;

// A tour whose file has the line "# restart" is played as two runs of the program on one documents folder
// (the saves of the first are there for the second): the lines before it, then the lines after it, whose
// frames are the tour's. Any other tour is one run.
GameRun play(const std::string& tour, const std::string& env, int every)
{
    std::ifstream in(tour_dir() + "/" + tour + ".txt");
    std::string line, first, second;
    bool restart = false;
    while (std::getline(in, line)) {
        if (line == "# restart") {
            restart = true;
            continue;
        }
        (restart ? second : first) += line + "\n";
    }
    if (!restart) return play_tour(tour, env, every);
    testsupport::TempDir docs, inputs;
    testsupport::write_file(inputs.file("first.txt"), first);
    testsupport::write_file(inputs.file("second.txt"), second);
    const GameRun before = run_game(inputs.file("first.txt"), docs.path(), env);
    if (before.status != 0) return before;
    return run_game(inputs.file("second.txt"), docs.path(), env, every);
}

// What a tour's test keeps for the tests that run after it in the same CTest run (the build folder's
// tests/tour-frames/): the last frame of the software renderer's play (TOUR.bmp) and a checksum of each of
// its frames along the way (TOUR.txt: frame number and checksum a line).
std::string kept_dir() { return testsupport::binary_dir() + "/tests/tour-frames"; }

uint64_t checksum(const Frame& f)
{
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the pixels
    for (uint32_t p : f.px)
        for (int s = 0; s < 32; s += 8) h = (h ^ (p >> s & 0xFF)) * 1099511628211ull;
    return h ^ uint64_t(f.w) << 32 ^ uint64_t(f.h);
}

std::string checksums(const GameRun& r)
{
    std::ostringstream out;
    for (size_t i = 0; i < r.frames.size(); ++i) out << r.numbers[i] << " " << checksum(r.frames[i]) << "\n";
    out << "last " << checksum(r.frame) << "\n";
    return out.str();
}

// Kept results are used only when they are newer than the game program and its data.
bool kept_is_fresh(const std::string& path)
{
    std::error_code ec;
    const auto kept = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    for (const char* built : {"/game", "/base/script.dat", "/base/config.dat", "/base/ui.dat", "/base/graphic.dat"}) {
        const auto t = std::filesystem::last_write_time(program_dir() + built, ec);
        if (ec || t > kept) return false;
    }
    return true;
}

void keep(const std::string& tour, const GameRun& soft)
{
    std::filesystem::create_directories(kept_dir());
    // The last frame as a 24-bit BMP, the form the program dumps.
    const int w = soft.frame.w, h = soft.frame.h;
    const uint32_t row = (uint32_t(w) * 3u + 3u) & ~3u, size = 54u + row * uint32_t(h);
    std::string out(size, '\0');
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = char(v >> (8 * i)); };
    out[0] = 'B', out[1] = 'M';
    put32(2, size), put32(10, 54), put32(14, 40), put32(18, uint32_t(w)), put32(22, uint32_t(h));
    out[26] = 1, out[28] = 24;
    put32(34, row * uint32_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = soft.frame.at(x, h - 1 - y);
            char* d = &out[54 + size_t(y) * row + size_t(x) * 3];
            d[0] = char(p), d[1] = char(p >> 8), d[2] = char(p >> 16);
        }
    testsupport::write_file(kept_dir() + "/" + tour + ".bmp", out);
    testsupport::write_file(kept_dir() + "/" + tour + ".txt", checksums(soft));
}

// Where a tour's last frame does not show its screen: its known pixels and texts (the tables above).
void check_screen(const std::string& tour, const Frame& f)
{
    EXPECT_NE(std::count(f.px.begin(), f.px.end(), f.px[0]), (std::ptrdiff_t)f.px.size()) << "a uniform picture";
    for (const PixelCheck& c : kPixels) {
        if (tour != c.tour) continue;
        ASSERT_TRUE(c.x < f.w && c.y < f.h) << c.what;
        const uint32_t got = f.at(c.x, c.y);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_LE(std::abs(int(got >> shift & 0xFF) - int(c.rgb >> shift & 0xFF)), kTolerance)
                << c.what << " at " << c.x << "," << c.y << ": " << std::hex << got << " not " << c.rgb;
    }
    static const char* const kFontArchives[] = {"font.dat", "font_en.dat", "font_es.dat"};
    for (const TextCheck& c : kTexts) {
        if (tour != c.tour) continue;
        const Glyphs g = draw_glyphs(program_dir() + "/base/" + kFontArchives[c.language], c.entry,
                                     testsupport::demo_bytes(c.language, c.utf8));
        ASSERT_GT(g.w, 0) << c.what;
        const Agreement a = agreement(f, g, c.x, c.y);
        // Where the text is when it is not at its place, to say how far off it is.
        int bx = c.x, by = c.y;
        double best = -1;
        if (!a.good())
            for (int dy = -12; dy <= 12; ++dy)
                for (int dx = -12; dx <= 12; ++dx) {
                    const Agreement o = agreement(f, g, c.x + dx, c.y + dy);
                    if (o.ink_white + o.empty_dark > best) best = o.ink_white + o.empty_dark, bx = c.x + dx, by = c.y + dy;
                }
        EXPECT_TRUE(a.good()) << c.what << ": " << a.ink << " inked pixels, " << a.empty << " empty; character "
                              << a.worst << " has " << a.ink_white * 100 << " % of its ink white and "
                              << a.empty_dark * 100 << " % of its empty pixels not; best agreement at " << bx << ","
                              << by;
    }
}

// The frames of the drawing device against the software renderer's, within the tolerance of the two renderers
// (frame_compare.h): the frames along the way, frame by frame, and the last. A failure names the first frame
// that differs.
void compare_renderers(const GameRun& soft, const GameRun& device)
{
    auto differs = [](const Frame& a, const Frame& b) -> std::string {
        if (a.w != b.w || a.h != b.h || a.w == 0)
            return "sizes " + std::to_string(a.w) + "x" + std::to_string(a.h) + " and " + std::to_string(b.w) + "x" +
                   std::to_string(b.h);
        const testsupport::FrameDiff d = testsupport::frame_diff(a.px.data(), b.px.data(), a.px.size());
        return testsupport::frame_close(d) ? std::string() : testsupport::frame_diff_text(d);
    };
    ASSERT_FALSE(soft.numbers.empty()) << "no frames dumped along the tour";
    // Frames of the same number first, so that a tour that runs longer on one renderer still names the first
    // frame where the two part.
    for (size_t i = 0; i < soft.frames.size() && i < device.frames.size(); ++i) {
        ASSERT_EQ(device.numbers[i], soft.numbers[i]) << "the renderers dumped different frames along the tour";
        const std::string d = differs(device.frames[i], soft.frames[i]);
        ASSERT_TRUE(d.empty()) << "frame " << soft.numbers[i] << " differs first: " << d;
    }
    ASSERT_EQ(device.numbers, soft.numbers) << "the renderers presented a different number of frames";
    // Both ran the same frames in the same game time (the stats line: "frames: N in T ms ...").
    auto stats = [](const std::string& err) {
        const size_t at = err.find("frames: ");
        return at == std::string::npos ? std::string() : err.substr(at, err.find(" per second", at) - at);
    };
    EXPECT_EQ(stats(device.err), stats(soft.err));
    const std::string last = differs(device.frame, soft.frame);
    EXPECT_TRUE(last.empty()) << "the last frame differs: " << last;
}

class Tour : public ::testing::TestWithParam<std::string> {};

// The tour is played once on each renderer, side by side.
TEST_P(Tour, EndsOnItsScreenAndLooksTheSameOnBothRenderers)
{
    const std::string tour = GetParam();
    // The screen shows for at least 3 s after the last event before the window is closed.
    const auto events = tour_events(tour);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back().second, "quit");
    EXPECT_GE(events.back().first - events[events.size() - 2].first, 3000);

    GameRun soft, device;
    std::thread other([&] { soft = play(tour, "ZEM_RENDERER=0 ZEM_FRAME_STATS=1", kEvery); });
    device = play(tour, "ZEM_RENDERER=1 ZEM_FRAME_STATS=1", kEvery);
    other.join();
    ASSERT_EQ(soft.status, 0) << soft.err;
    ASSERT_GT(soft.frame.w, 0) << "no last frame dumped\n" << soft.err;
    EXPECT_NE(soft.err.find("renderer: software"), std::string::npos) << soft.err;
    keep(tour, soft);
    check_screen(tour, soft.frame);

    ASSERT_EQ(device.status, 0) << device.err;
    if (device.err.find("drawing device unavailable") != std::string::npos) GTEST_SKIP() << "no OpenGL here";
    EXPECT_NE(device.err.find("renderer: device"), std::string::npos) << device.err;
    compare_renderers(soft, device);
}

INSTANTIATE_TEST_SUITE_P(Demo, Tour, ::testing::ValuesIn(tour_names()), [](const auto& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum((unsigned char)c)) c = '_';
    return n;
});

// A tour's kept results: the software renderer's last frame and the checksums of its frames. They come from
// its test in the same run, or from a play of the tour here when they are missing or older than the program
// (this test run on its own).
struct Kept {
    Frame last;
    std::string checksums;
};

Kept kept_or_played(const std::string& tour)
{
    const std::string bmp = kept_dir() + "/" + tour + ".bmp", sums = kept_dir() + "/" + tour + ".txt";
    if (kept_is_fresh(bmp) && kept_is_fresh(sums)) return {read_frame(bmp), testsupport::read_file(sums)};
    const GameRun r = play(tour, "ZEM_RENDERER=0", kEvery);
    EXPECT_EQ(r.status, 0) << tour << "\n" << r.err;
    return {r.frame, checksums(r)};
}

// Each tour ends on a screen of its own: no two last frames are the same.
TEST(Tours, LastFramesDifferFromEachOther)
{
    const std::vector<std::string> names = tour_names();
    ASSERT_TRUE(std::find(names.begin(), names.end(), "title") != names.end());
    std::vector<Frame> last;
    for (const std::string& n : names) last.push_back(kept_or_played(n).last);
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_GT(last[i].w, 0) << names[i];
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(last[i] == last[j]) << names[i] << " ends like " << names[j];
    }
}

// The fixed clock makes a run reproducible: the same input gives the same frames, every one along the way
// and the last. Played again: the tours whose pictures hang on the clock and on the random numbers (the
// title's random call and effect, the movie's time, the replay's particles, the music room's playing time).
TEST(Tours, SecondPlayGivesTheSameFrames)
{
    for (const char* tour : {"title", "movie", "replay", "music_room"}) {
        const Kept first = kept_or_played(tour);
        const GameRun again = play(tour, "ZEM_RENDERER=0", kEvery);
        ASSERT_EQ(again.status, 0) << tour << "\n" << again.err;
        EXPECT_EQ(checksums(again), first.checksums) << tour;
    }
}

}  // namespace
