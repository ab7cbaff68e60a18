// datatool font build TTF PIXELS OUT [--chars FILE] [--codepage N] [--latin TTF]
// Renders a TrueType font into a bitmap font file: cells of PIXELS x PIXELS coverage bytes, one compressed
// block per glyph, with a metrics table of the font's advances. With --latin the single-byte letters (ASCII
// and, in the Western code page, 0xA0-0xFF) come from the second font, e.g. a proportional face whose
// advances the metrics table then carries, while the double-byte characters keep the first font's. Without --chars the font holds ASCII,
// half-width katakana, the symbol and kana rows and the first kanji level; with it, the code ranges that
// the file's characters (UTF-8 text) need, every code of those ranges rendered. The codes are those of the
// code page (932 Shift-JIS by default; with 1252 the letters from 0xA0 up take the single-byte range 0xA0-0xFF,
// which the rasteriser reads one byte per character).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/block.h"
#include "engine/graphics/font_render.h"
#include "platform/codepage.h"
#include "platform/fonts/ft_glyph_source.h"
#include "tools/datatool/datatool.h"

namespace {

void put16(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = (uint8_t)x;
    v[at + 1] = (uint8_t)(x >> 8);
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
}

// Range mask that covers the characters of a code-page text (range 0 always); characters of no range are
// left out. A single-byte code page takes range 6 for its upper half, never the half-width katakana of 1.
int32_t mask_for_text(const std::string& acp)
{
    const bool single_byte = !platform::acp_is_lead_byte(0x81) && !platform::acp_is_lead_byte(0xE0);
    int32_t mask = 1;
    for (size_t i = 0; i < acp.size();) {
        const uint8_t* p = (const uint8_t*)acp.data() + i;
        int n = (platform::acp_is_lead_byte(p[0]) && i + 1 < acp.size()) ? 2 : 1;
        i += n;
        if (n == 1 && p[0] < 0x20) continue;  // line ends and tabs of the source
        int found = -1;
        if (single_byte) {
            found = p[0] < 0x80 ? 0 : p[0] >= 0xA0 ? 6 : -1;
        } else {
            for (int r = 0; r < 6 && found < 0; ++r)
                if (font_glyph_index(p, n, 1 << r) >= 0) found = r;
        }
        if (found >= 0 && font_glyph_index(p, n, 1 << found) >= 0) mask |= 1 << found;
    }
    return mask;
}

int run(int argc, char** argv)
{
    if (!datatool::take_codepage_option(argc, argv)) return 1;
    if (argc < 5 || std::strcmp(argv[1], "build") != 0) {
        std::fprintf(stderr, "usage: datatool font build TTF PIXELS OUT [--chars FILE] [--codepage N] [--latin TTF]\n");
        return 1;
    }
    const char* ttf = argv[2];
    const int pixels = std::atoi(argv[3]);
    const char* out_path = argv[4];
    int32_t mask = 0x0F;  // ranges 0-3
    const char* latin_ttf = nullptr;
    for (int i = 5; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--latin") && i + 1 < argc) {
            latin_ttf = argv[++i];
            continue;
        }
        if (!std::strcmp(argv[i], "--chars") && i + 1 < argc) {
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "datatool font: cannot read %s\n", argv[i]);
                return 1;
            }
            std::stringstream ss;
            ss << in.rdbuf();
            mask = mask_for_text(platform::utf8_to_acp(ss.str().c_str()));
        } else {
            std::fprintf(stderr, "datatool font: unknown option %s\n", argv[i]);
            return 1;
        }
    }
    if (pixels < 4 || pixels > 256) {
        std::fprintf(stderr, "datatool font: PIXELS must be 4-256\n");
        return 1;
    }
    auto src = platform::glyph_source_open_file(ttf, 0, -pixels, 400, 0);
    if (!src) {
        std::fprintf(stderr, "datatool font: cannot open %s\n", ttf);
        return 1;
    }
    std::unique_ptr<CGLYPH_SOURCE> latin;
    if (latin_ttf && !(latin = platform::glyph_source_open_file(latin_ttf, 0, -pixels, 400, 0))) {
        std::fprintf(stderr, "datatool font: cannot open %s\n", latin_ttf);
        return 1;
    }
    GLYPH_TEXT_METRICS tm{};
    src->text_metrics(&tm);
    // Baseline inside the cell: the font's ascent, raised when the descent would not fit. Both faces share it.
    const int32_t baseline = tm.ascent + tm.descent > pixels ? pixels - tm.descent : tm.ascent;

    std::vector<uint32_t> codes;
    for (int r = 0; r < 7; ++r) {
        if (!(mask & (1 << r))) continue;
        for (uint32_t c = FONT_CODE_RANGES[r].first; c <= FONT_CODE_RANGES[r].last; ++c) codes.push_back(c);
    }
    if (codes.size() > 0xFFFF) {
        std::fprintf(stderr, "datatool font: too many glyphs\n");
        return 1;
    }
    const size_t cells = (size_t)pixels * pixels;
    // In a single-byte code page the upper half holds letters too; in Shift-JIS it is half-width katakana.
    const bool western = !platform::acp_is_lead_byte(0x81) && !platform::acp_is_lead_byte(0xE0);
    std::vector<uint8_t> data, offsets(codes.size() * 8), metrics(codes.size() * 8);
    std::vector<uint8_t> cell(cells), grey, block(blk_compress_bound(cells));
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    for (size_t g = 0; g < codes.size(); ++g) {
        std::fill(cell.begin(), cell.end(), 0);
        GLYPH_METRICS gm{};
        const bool letter = codes[g] < 0x80 || (codes[g] <= 0xFF && western);
        CGLYPH_SOURCE* face = latin && letter ? latin.get() : src.get();
        uint32_t size = face->glyph_gray(codes[g], &gm, nullptr, 0);
        int32_t advance = 0;
        if (size != GLYPH_ERROR) {
            advance = gm.cell_inc_x;
            grey.assign(size ? size : 1, 0);
            if (size && face->glyph_gray(codes[g], &gm, grey.data(), size) == size) {
                const uint32_t stride = (gm.black_box_x + 3) & ~3u;
                const int32_t ox = gm.origin_x > 0 ? gm.origin_x : 0;
                const int32_t oy = baseline - gm.origin_y;
                for (uint32_t r = 0; r < gm.black_box_y; ++r) {
                    const int32_t y = oy + (int32_t)r;
                    if (y < 0 || y >= pixels) continue;
                    for (uint32_t c = 0; c < gm.black_box_x; ++c) {
                        const int32_t x = ox + (int32_t)c;
                        if (x < 0 || x >= pixels) continue;
                        uint32_t v = grey[r * stride + c];
                        cell[(size_t)y * pixels + x] = (uint8_t)(v >= 64 ? 255 : v * 4);
                    }
                }
            }
        }
        int n = blk_compress(&codec, block.data(), block.size(), cell.data(), cells, 9);
        if (n < 0) {
            std::fprintf(stderr, "datatool font: compression failed\n");
            return 1;
        }
        put32(offsets, g * 8, (uint32_t)data.size());
        put32(offsets, g * 8 + 4, (uint32_t)n);
        data.insert(data.end(), block.begin(), block.begin() + n);
        put16(metrics, g * 8, (uint32_t)(advance > 0 ? advance : 0));
    }
    std::vector<uint8_t> file(32);
    std::memcpy(file.data(), "ZEM\0", 4);
    put32(file, 4, FONT_FILE_VERSION);
    put32(file, 8, (uint32_t)mask);
    put32(file, 12, (uint32_t)data.size());
    const uint32_t offsets_at = 32 + (uint32_t)data.size();
    put32(file, 16, offsets_at);
    put16(file, 20, (uint32_t)pixels);
    put16(file, 22, (uint32_t)pixels);
    put16(file, 24, (uint32_t)codes.size());
    put32(file, 28, offsets_at + (uint32_t)offsets.size());
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), offsets.begin(), offsets.end());
    file.insert(file.end(), metrics.begin(), metrics.end());
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out.write((const char*)file.data(), (std::streamsize)file.size());
    if (!out.good()) {
        std::fprintf(stderr, "datatool font: cannot write %s\n", out_path);
        return 1;
    }
    std::printf("%s: %zu glyphs, %dx%d cells, %zu bytes\n", out_path, codes.size(), pixels, pixels, file.size());
    return 0;
}

}  // namespace

DATATOOL_COMMAND("font", "  font build TTF PIXELS OUT [--chars FILE] [--codepage N] [--latin TTF]\n"
                         "                               render a TrueType font into a bitmap font of code page N's codes\n"
                         "                               (the single-byte letters from the --latin font)", run);
