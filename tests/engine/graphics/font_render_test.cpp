/*
 * Checks the text renderer by drawing into plain pixel arrays and comparing single pixels,
 * advances and counts. Most tests build a small font file in memory, load it into a numbered slot,
 * select that slot, set a canvas as target and then draw; results come back through the canvas,
 * the width and height outputs and the FONT_PARAM. Other tests select slot -1 and hand over a
 * glyph source, either a fixed stub or a real system font. Slot choice, target and parameters
 * persist between draws, so a test that draws twice changes only what differs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/archive.h"
#include "engine/base/block.h"
#include "engine/graphics/font_render.h"
#include "platform/codepage.h"
#include "platform/fonts/ft_glyph_source.h"
#include "tests/support/test_support.h"

namespace {

// Copies the bytes in host order and at any alignment. The vector must already hold the bytes at
// that position, since nothing here grows it.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); }
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) { std::memcpy(&v[at], &x, 2); }

// A bitmap font file: each glyph g gets the cell cover(g, x, y); advances (when given) from adv(g).
std::vector<uint8_t> make_font(int w, int h, int32_t mask, int count, const std::function<uint8_t(int, int, int)>& cover,
                               const std::function<int(int)>& adv = nullptr)
{
    // The file is a 32-byte header, the compressed glyph blocks, one 8-byte offset and length pair
    // per glyph, then optionally 8 metrics bytes per glyph. The tables are sized up front because
    // put32 and put16 need existing bytes; metrics bytes that are never written stay zero.
    std::vector<uint8_t> data, offs(count * 8), metrics(count * 8);
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    std::vector<uint8_t> cell(w * h), block(blk_compress_bound(cell.size()));
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> made;  // identical cells share one compression
    for (int g = 0; g < count; ++g) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) cell[y * w + x] = cover(g, x, y);
        auto it = made.find(cell);
        if (it == made.end()) {
            int len = blk_compress(&codec, block.data(), block.size(), cell.data(), cell.size(), 6);
            it = made.emplace(cell, std::vector<uint8_t>(block.begin(), block.begin() + len)).first;
        }
        // Shrinking the block to the cached result and growing it back to the bound gives the next
        // blk_compress its full output capacity. Sharing saves compression time only: each glyph
        // still gets its own copy of the bytes in the file.
        block.assign(it->second.begin(), it->second.end());
        block.resize(blk_compress_bound(cell.size()));
        int n = (int)it->second.size();
        // Offsets count from the start of the glyph data, not of the file, so a reader adds the 32
        // header bytes.
        put32(offs, g * 8, (uint32_t)data.size());
        put32(offs, g * 8 + 4, (uint32_t)n);
        data.insert(data.end(), block.begin(), block.begin() + n);
        if (adv) put16(metrics, g * 8, (uint16_t)adv(g));
    }
    std::vector<uint8_t> f(32);
    std::memcpy(f.data(), "ZEM\0", 4);
    put32(f, 4, FONT_FILE_VERSION);
    put32(f, 8, (uint32_t)mask);
    put32(f, 12, (uint32_t)data.size());
    put32(f, 16, 32 + (uint32_t)data.size());
    put16(f, 20, (uint16_t)w);
    put16(f, 22, (uint16_t)h);
    put16(f, 24, (uint16_t)count);
    // Zero says that there is no metrics table. Otherwise it follows the offset table: with 95
    // glyphs it starts 32 + 760 bytes after the length of the glyph data.
    put32(f, 28, adv ? 32 + (uint32_t)data.size() + count * 8 : 0);
    f.insert(f.end(), data.begin(), data.end());
    f.insert(f.end(), offs.begin(), offs.end());
    if (adv) f.insert(f.end(), metrics.begin(), metrics.end());
    return f;
}

// 4x4 cells of ASCII; every glyph fully covered except a clear right column.
std::vector<uint8_t> ascii_font(bool with_metrics = false)
{
    // Mask 1 selects the 95 codes from 0x20 on, so glyph 0 is the space and stays blank. With
    // metrics, even indexes advance by 3 and odd ones by 4, which lets a test tell neighbouring
    // entries apart.
    return make_font(
        4, 4, 1, 95, [](int g, int x, int) { return (uint8_t)(g == 0 || x == 3 ? 0 : 255); },
        with_metrics ? std::function<int(int)>([](int g) { return 3 + (g % 2); }) : nullptr);
}

// Rows are stored top down without padding. The default fill of 0 makes an untouched pixel
// distinct from drawn text, which has a non-zero alpha. There is no range check in at().
struct Canvas {
    int w, h;
    std::vector<uint32_t> px;
    Canvas(int w_, int h_, uint32_t fill = 0) : w(w_), h(h_), px((size_t)w_ * h_, fill) {}
    uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
};

// Ties font_init to font_free_all, so slots are released even when an ASSERT leaves the test
// early. The parameters start zeroed and keep their values from one draw to the next.
struct Font {
    CFONT_RENDER f;
    FONT_PARAM p{};
    Font() { font_init(&f, 64); }
    ~Font() { font_free_all(&f); }
    // Loads a font into slot 0, selects it and draws into the canvas.
    bool use(const std::vector<uint8_t>& font, Canvas& c)
    {
        // Selection and target are set even if the load then fails. The renderer draws through the
        // canvas's raw pixel pointer, so the canvas must stay alive until the last draw.
        font_select_slot(&f, nullptr, 0);
        font_set_target(&f, c.px.data(), c.w, c.h);
        return font_load_memory(&f, 0, font.data(), (uint32_t)font.size()) == 0;
    }
};

// An index is the position within the matching range plus the sizes of the selected ranges before
// it. With 0x1 | 0x4 the code 0x8140 comes right after the 95 ASCII glyphs; with 0x1 | 0x40 the
// byte 0xB1 gives 95 + 17 = 112. A code outside the selected ranges gives -1.
TEST(FontRender, GlyphIndexAcrossRanges)
{
    const uint8_t space[] = {0x81, 0x40}, a[] = {'A'}, kana[] = {0xB1}, hi[] = {0xA0}, bad[] = {0x85, 0x40};
    EXPECT_EQ(font_glyph_index(space, 2, 0x1 | 0x4), 95);
    EXPECT_EQ(font_glyph_index(a, 1, 0x1 | 0x4), 'A' - 0x20);
    EXPECT_EQ(font_glyph_index(kana, 1, 0x2 | 0x40), 0xB1 - 0xA1);  // range 1 before range 6
    EXPECT_EQ(font_glyph_index(kana, 1, 0x1 | 0x40), 95 + 0xB1 - 0xA0);
    EXPECT_EQ(font_glyph_index(hi, 1, 0x2), -1);
    EXPECT_EQ(font_glyph_index(bad, 2, 0x7F), -1);
}

TEST(FontRender, MetricsWithAndWithoutTable)
{
    Font t;
    auto plain = make_font(5, 7, 0x1 | 0x4, 95 + 895, [](int, int, int) { return 0; });
    ASSERT_EQ(font_load_memory(&t.f, 2, plain.data(), (uint32_t)plain.size()), 0);
    int32_t adv, h, xo, yo;
    const uint8_t k[] = {0x82, 0xA0};
    // Without a metrics table a single-byte character advances half a cell, rounded up: 3 for a
    // width of 5. A double-byte character advances the whole 5.
    ASSERT_EQ(font_get_glyph_metrics(&t.f, 2, (const uint8_t*)"A", 1, &adv, &h, &xo, &yo), 0);
    EXPECT_EQ(adv, 3);
    EXPECT_EQ(h, 7);
    ASSERT_EQ(font_get_glyph_metrics(&t.f, 2, k, 2, &adv, &h, &xo, &yo), 0);
    EXPECT_EQ(adv, 5);
    EXPECT_EQ(font_slot_cell_width(&t.f, 2), 5);
    EXPECT_EQ(font_can_draw(&t.f, 2, (const uint8_t*)"AZ\x82\xA0"), 1);
    // One character without a glyph makes the whole string undrawable: 0xB1 is in neither of the
    // two ranges this font selects.
    EXPECT_EQ(font_can_draw(&t.f, 2, (const uint8_t*)"A\xB1"), 0);
    EXPECT_EQ(font_can_draw(&t.f, -1, (const uint8_t*)"A"), 0);

    auto m = ascii_font(true);
    ASSERT_EQ(font_load_memory(&t.f, 3, m.data(), (uint32_t)m.size()), 0);
    // Index 0 has the entry 3 + 0 = 3, so the 4 shows that the space does not use its own entry.
    ASSERT_EQ(font_get_glyph_metrics(&t.f, 3, (const uint8_t*)" ", 1, &adv, &h, &xo, &yo), 0);
    EXPECT_EQ(adv, 4);  // the space advances like index 1
    ASSERT_EQ(font_get_glyph_metrics(&t.f, 3, (const uint8_t*)"\"", 1, &adv, &h, &xo, &yo), 0);
    EXPECT_EQ(adv, 3);
}

TEST(FontRender, HighByteFontTakesEveryByteAsACharacterWhenCheckingAndDrawing)
{
    // ASCII and 0xA0-0xFF with a metrics table: 0xE0 and 0xE9 are lead bytes of the system code page,
    // but this font draws them as two characters, so it must also report them as drawable.
    auto latin = make_font(
        4, 4, 0x1 | 0x40, 95 + 96, [](int, int, int) { return (uint8_t)255; }, [](int) { return 4; });
    Canvas c(16, 4);
    Font t;
    ASSERT_TRUE(t.use(latin, c));
    const uint8_t text[] = {0xE0, 0xE9, 0};
    EXPECT_EQ(font_can_draw(&t.f, 0, text), 1);
    int32_t w = 0, h = 0;
    font_draw_string(&t.f, 0, 0, text, &t.p, &w, &h);
    // Reading the two bytes as one pair would count a single character; two advances of 4 give the
    // width 8.
    EXPECT_EQ(t.p.char_count, 2);
    EXPECT_EQ(w, 8);
    // A font without that range keeps the double-byte reading.
    auto ascii = ascii_font(true);
    ASSERT_EQ(font_load_memory(&t.f, 1, ascii.data(), (uint32_t)ascii.size()), 0);
    EXPECT_EQ(font_can_draw(&t.f, 1, text), 0);
}

TEST(FontRender, MalformedFontFilesFailCleanly)
{
    const auto good = ascii_font(true);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"truncated header", [](auto& v) { v.resize(20); }},
        {"magic", [](auto& v) { v[0] = 'X'; }},
        {"version", [](auto& v) { v[4] = 2; }},
        {"zero cell", [](auto& v) { put16(v, 20, 0); }},
        {"cell beyond the work buffer", [](auto& v) { put16(v, 20, 200); put16(v, 22, 200); }},
        {"glyph count beyond the tables", [](auto& v) { put16(v, 24, 5000); }},
        {"data length beyond the file", [](auto& v) { put32(v, 12, 0x7FFFFFF0); }},
        {"glyph block outside the data", [](auto& v) {
             // Header bytes 16 to 19 hold the start of the offset table, and glyph 7 has its pair
             // 56 bytes further on. Only that one glyph is damaged, so the loader must check the
             // entries one by one to refuse the file.
             uint32_t at; std::memcpy(&at, &v[16], 4); put32(v, at + 8 * 7, 0xFFFFFF00); }},
        {"metrics past the end", [](auto& v) { put32(v, 28, (uint32_t)v.size() - 8); }},
        {"truncated tables", [](auto& v) { v.resize(v.size() - 1); }},
    };
    // Each case damages a fresh copy and loads it into a new renderer, so the cell width of -1
    // means that the failed load left nothing in the slot.
    for (const Case& c : cases) {
        std::vector<uint8_t> v = good;
        c.damage(v);
        Font t;
        EXPECT_EQ(font_load_memory(&t.f, 0, v.data(), (uint32_t)v.size()), 1) << c.name;
        EXPECT_EQ(font_slot_cell_width(&t.f, 0), -1) << c.name;
    }

    // A mask that selects more glyphs than the file holds: codes past the count have no glyph.
    auto few = make_font(4, 4, 0x1 | 0x4, 95, [](int, int, int) { return 255; });
    Font t;
    ASSERT_EQ(font_load_memory(&t.f, 0, few.data(), (uint32_t)few.size()), 0);
    int32_t adv;
    // The mask maps 0x8140 to index 95, one past the last of the 95 glyphs. Outputs the caller
    // doesn't want may be null.
    EXPECT_EQ(font_get_glyph_metrics(&t.f, 0, (const uint8_t*)"\x81\x40", 2, &adv, nullptr, nullptr, nullptr), 1);

    // A damaged glyph block is skipped when drawing.
    auto broken = ascii_font();
    uint32_t at;
    std::memcpy(&at, &broken[16], 4);
    uint32_t off;
    // 'A' is glyph 33, so its pair lies 264 bytes into the table. The field changed below is
    // inside the block, where a 4x4 cell expands to 16 bytes. The load still succeeds; drawing
    // leaves the pixels alone but advances by half a cell, 2.
    std::memcpy(&off, &broken[at + 8 * ('A' - 0x20)], 4);
    put32(broken, 32 + off + 8, 0x10000);  // expanded size no longer one cell
    ASSERT_EQ(font_load_memory(&t.f, 1, broken.data(), (uint32_t)broken.size()), 0);
    Canvas c(8, 8);
    font_set_target(&t.f, c.px.data(), 8, 8);
    font_select_slot(&t.f, nullptr, 1);
    int32_t w, h;
    font_draw_text(&t.f, 0, 0, (const uint8_t*)"A", &t.p, &w, &h);
    EXPECT_EQ(c.at(0, 0), 0u);
    EXPECT_EQ(w, 2);
}

TEST(FontRender, LoadsLooseFilesAndArchiveEntries)
{
    testsupport::TempDir dir;
    const auto font = ascii_font();
    ASSERT_TRUE(testsupport::write_file(dir.file("f.fnt"), font.data(), font.size()));
    // An archive with one raw entry holding the font.
    std::vector<uint8_t> arc(32);
    arc.insert(arc.end(), font.begin(), font.end());
    // The entry table follows the font bytes, so its offset is taken before the 16 bytes of the
    // single entry are added.
    const uint32_t table = (uint32_t)arc.size();
    arc.resize(arc.size() + 16);
    put32(arc, 8, table);
    put32(arc, 12, 1);
    put32(arc, table, 32);
    put32(arc, table + 4, (uint32_t)font.size());
    put32(arc, table + 8, 0xFFFFFFFF);
    ASSERT_TRUE(testsupport::write_file(dir.file("font.dat"), arc.data(), arc.size()));

    Font t;
    std::u16string loose = platform::utf8_to_utf16(dir.file("f.fnt").c_str());
    std::u16string pack = platform::utf8_to_utf16(dir.file("font.dat").c_str());
    // Index -1 reads the path as a loose font file and needs no work memory. An index from 0 up
    // picks an archive entry, which has to fit the work memory passed in.
    EXPECT_EQ(font_load(&t.f, 0, loose.c_str(), -1, nullptr, nullptr, 0), 0);
    std::vector<uint8_t> work(font.size());
    EXPECT_EQ(font_load(&t.f, 1, pack.c_str(), 0, nullptr, work.data(), (uint32_t)work.size()), 0);
    EXPECT_EQ(font_slot_cell_width(&t.f, 1), 4);
    EXPECT_EQ(font_load(&t.f, 1, pack.c_str(), 0, nullptr, work.data(), 100), 1);  // work memory too small
    EXPECT_EQ(font_load(&t.f, 1, pack.c_str(), 1, nullptr, work.data(), (uint32_t)work.size()), 1);
    CARCHIVE a;
    arc_construct(&a);
    ASSERT_EQ(arc_open(&a, pack.c_str()), 0);
    // With an archive that is already open, the path may be null.
    EXPECT_EQ(font_load(&t.f, 2, nullptr, 0, &a, work.data(), (uint32_t)work.size()), 0);
    arc_destruct(&a);
    std::u16string missing = platform::utf8_to_utf16(dir.file("none.fnt").c_str());
    EXPECT_EQ(font_load(&t.f, 3, missing.c_str(), -1, nullptr, nullptr, 0), 1);
}

TEST(FontRender, DrawsGlyphPixelsWithLineBreaksAndWrap)
{
    Font t;
    Canvas c(16, 16);
    ASSERT_TRUE(t.use(ascii_font(), c));
    t.p.text_color = 0x123456;
    t.p.line_break_markup = 1;
    int32_t w, h;
    // With markup on, "@L" breaks the line and isn't counted as characters. B starts at the left
    // edge again, at y = 1 + 4 = 5.
    font_draw_text(&t.f, 1, 1, (const uint8_t*)"A@LB", &t.p, &w, &h);
    EXPECT_EQ(c.at(1, 1), 0xFF123456u);
    EXPECT_EQ(c.at(3, 1), 0xFF123456u);
    EXPECT_EQ(c.at(4, 1), 0u);   // clear column
    EXPECT_EQ(c.at(1, 5), 0xFF123456u);  // B on the next line (line height = cell width)
    EXPECT_EQ(c.at(4, 5), 0u);
    EXPECT_EQ(t.p.char_count, 2);

    Canvas d(16, 16);
    font_set_target(&t.f, d.px.data(), 16, 16);
    t.p.line_break_markup = 0;
    // The same bytes are now four ordinary characters with an advance of 2 each, hence the width
    // 8.
    font_draw_text(&t.f, 0, 0, (const uint8_t*)"A@LB", &t.p, &w, &h);
    EXPECT_EQ(t.p.char_count, 4);
    EXPECT_EQ(w, 8);

    // Wrap at 13 pixels with advances of 2: "abc defg" passes at its "f".
    font_set_wrap(&t.f, 1, 13);
    t.p.measure_only = 1;
    // The widths run 2, 4, 6, 8, 10, 12 and then 14 at the "f", past 13, so six characters are
    // counted. The first argument of font_set_wrap decides whether the break goes back to the last
    // space or stays at that character.
    font_draw_string(&t.f, 0, 0, (const uint8_t*)"abc defg", &t.p, &w, &h);
    EXPECT_EQ(font_get_wrap_result(&t.f), 4);  // the bytes up to and including the space
    EXPECT_EQ(t.p.char_count, 6);
    font_set_wrap(&t.f, 0, 13);
    font_draw_string(&t.f, 0, 0, (const uint8_t*)"abc defg", &t.p, &w, &h);
    EXPECT_EQ(font_get_wrap_result(&t.f), 6);  // the bytes before the character that passed
    font_set_wrap(&t.f, 0, 0);
}

TEST(FontRender, DecorationsKeepTheGlyphVisible)
{
    for (int flag : {1, 2, 4}) {
        Font t;
        Canvas c(24, 24);
        ASSERT_TRUE(t.use(ascii_font(), c));
        t.p.text_color = 0xFFFFFF;
        t.p.deco_color = 0x000080;
        t.p.flags = flag;
        t.p.deco_w = t.p.deco_h = 2;
        int32_t w, h;
        font_draw_text(&t.f, 4, 4, (const uint8_t*)"A", &t.p, &w, &h);
        const int tx = flag == 4 ? 5 : flag == 2 ? 5 : 4;
        EXPECT_EQ(c.at(tx, tx), 0xFFFFFFFFu) << flag;  // the text pass: opaque text colour
        EXPECT_EQ(t.p.deco_color_flag & 1, 0);

        // A draw with zeroed parameters onto a second canvas gives the undecorated size to compare
        // with.
        Canvas plain(24, 24);
        FONT_PARAM q{};
        font_set_target(&t.f, plain.px.data(), 24, 24);
        int32_t pw, ph;
        font_draw_text(&t.f, 4, 4, (const uint8_t*)"A", &q, &pw, &ph);
        if (flag == 4) {
            EXPECT_EQ(w, pw + 1);  // heavy shadow: the text pass is one pixel further right and down
            EXPECT_EQ(h, ph + 1);
        }
    }
}

TEST(FontRender, DrawingStaysInsideTheTarget)
{
    Font t;
    Canvas c(10, 6);
    // The 8x8 cells are larger than the target is high, and the starts below put them across all
    // four edges: x = -3 covers -3 to 4, y = 3 covers 3 to 10. The 130 characters also pass the
    // limit on characters per draw.
    ASSERT_TRUE(t.use(make_font(8, 8, 1, 95, [](int, int, int) { return 200; }, [](int) { return 8; }), c));
    t.p.fill = 1;
    t.p.flags = 4;
    const std::string long_text(130, 'W');
    int32_t w, h;
    for (int x : {-3, 5})
        for (int y : {-2, 3}) font_draw_text(&t.f, x, y, (const uint8_t*)long_text.c_str(), &t.p, &w, &h);
    EXPECT_EQ(t.p.char_count, FONT_MAX_CHARS);
}

class FullGlyph : public CGLYPH_SOURCE {
public:
    int text_metrics(GLYPH_TEXT_METRICS* out) override
    {
        *out = GLYPH_TEXT_METRICS{8, 6, 2, 4};
        return 0;
    }
    int text_extent(const uint8_t*, int32_t bytes, int32_t* cx, int32_t* cy) override
    {
        *cx = bytes * 4;
        *cy = 8;
        return 0;
    }
    // Without a large enough buffer the call fills in the metrics and returns the 8 bytes needed,
    // so a caller can ask for the size first.
    uint32_t glyph_gray(uint32_t code, GLYPH_METRICS* gm, uint8_t* buf, uint32_t size) override
    {
        if (code == 'x') return GLYPH_ERROR;
        *gm = GLYPH_METRICS{2, 2, 1, 6, 4, 0};
        if (buf && size >= 8) {
            // Coverage runs from 0 to 64, and each row of two pixels is padded to four bytes: 64
            // and 32 above, 0 and 1 below.
            const uint8_t rows[8] = {64, 32, 0, 0, 0, 1, 0, 0};
            std::memcpy(buf, rows, 8);
        }
        return 8;
    }
};

TEST(FontRender, GreyGlyphBlendAndAlpha)
{
    Font t;
    FullGlyph g;
    font_select_slot(&t.f, &g, -1);
    Canvas c(8, 8, 0x40112233);
    font_set_target(&t.f, c.px.data(), 8, 8);
    t.p.text_color = 0xA0B0C0;
    t.p.blend_mode = 1;
    int32_t w, h;
    font_draw_string(&t.f, 0, 0, (const uint8_t*)"a", &t.p, &w, &h);
    EXPECT_EQ(c.at(1, 0), 0xFFA0B0C0u);  // full coverage: colour and alpha 255 over any pixel
    EXPECT_EQ(c.at(0, 0), 0x40112233u);
    // Half coverage over alpha 0x40 must land strictly between the old alpha and full.
    const uint32_t half = c.at(2, 0);
    EXPECT_GT(half >> 24, 0x40u);
    EXPECT_LT(half >> 24, 0xFFu);
    EXPECT_EQ(w, 4);

    t.p.blend_mode = 0;
    // In this mode the pixel is replaced, not mixed: it takes the pure text colour, and coverage
    // sets only the alpha. Level 32 gives 32 * 255 / 64 = 127, rounded down.
    font_draw_string(&t.f, 4, 0, (const uint8_t*)"a", &t.p, &w, &h);
    EXPECT_EQ(c.at(5, 0), 0xFFA0B0C0u);
    EXPECT_EQ(c.at(6, 0), 0x7FA0B0C0u);  // level 32: alpha 127
    EXPECT_EQ(c.at(6, 1), 0x03A0B0C0u);  // level 1: alpha 3
    // A character the source has no glyph for draws nothing.
    font_draw_string(&t.f, 0, 4, (const uint8_t*)"x", &t.p, &w, &h);
    EXPECT_EQ(w, 0);
}

TEST(FontRender, SystemFontTextThroughFreeType)
{
    // The source takes its face name in the system code page, as the drawing calls take their
    // text, so both are converted from UTF-8.
    const std::string face = platform::utf8_to_acp("ＭＳ ゴシック");
    auto src = platform::glyph_source_open(face.c_str(), -20, 400, 0);
    ASSERT_NE(src, nullptr);
    Font t;
    font_select_slot(&t.f, src.get(), -1);
    Canvas c(64, 32);
    font_set_target(&t.f, c.px.data(), 64, 32);
    t.p.text_color = 0xFFFFFF;
    const std::string text = platform::utf8_to_acp("あA");
    int32_t w, h;
    font_draw_text(&t.f, 0, 0, (const uint8_t*)text.c_str(), &t.p, &w, &h);
    // At size 20 the double-byte character advances 20 and the single-byte one 10.
    EXPECT_EQ(w, 30);
    // Exact shapes depend on the font and rasterizer, so the test only asks for more than ten
    // fully opaque pixels.
    int opaque = 0;
    for (uint32_t px : c.px) opaque += (px >> 24) == 0xFF;
    EXPECT_GT(opaque, 10);
}

}  // namespace
