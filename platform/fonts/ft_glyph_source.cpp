// FreeType glyph source: metrics, extents and 65-level grey glyphs of code-page characters.
#include "platform/fonts/ft_glyph_source.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <mutex>

#include "platform/codepage.h"

namespace platform {

namespace {

std::mutex g_fc_lock;  // fontconfig's configuration is shared by the process

// One face at one size. open must succeed before the other methods are used, as they read the face
// without checking it. If it fails halfway, the destructor releases what was already made.
class FtGlyphSource : public CGLYPH_SOURCE {
public:
    ~FtGlyphSource() override
    {
        // The face goes first, because closing the library also destroys the faces it still owns.
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }

    bool open(const char* path, int32_t index, int32_t height, int32_t weight, int32_t italic)
    {
        if (FT_Init_FreeType(&lib_)) return false;
        if (FT_New_Face(lib_, path, index, &face_)) return false;
        if (!FT_IS_SCALABLE(face_) && face_->num_fixed_sizes == 0) return false;
        // The sign only tells which height is meant; the size is its absolute value, 16 for zero
        // and at most 1024.
        int32_t px = height < 0 ? -height : height;
        if (px == 0) px = 16;
        if (px > 1024) px = 1024;
        if (FT_Set_Pixel_Sizes(face_, 0, (FT_UInt)px)) return false;
        if (height > 0 && FT_IS_SCALABLE(face_)) {
            // A positive height is the cell height: scale the em size so that ascent + descent fit it.
            int32_t cell = (int32_t)((face_->size->metrics.ascender - face_->size->metrics.descender + 63) >> 6);
            // The size set above serves to measure the cell. For height 20 and a measured cell of
            // 24, the em becomes 20 * 20 / 24 = 16.
            if (cell > 0 && cell != px) {
                int32_t em = (int32_t)((int64_t)px * px / cell);
                if (em > 0) FT_Set_Pixel_Sizes(face_, 0, (FT_UInt)em);
            }
        }
        // Bold and italic are imitated only when the face does not have the style itself, so it is
        // not applied twice.
        embolden_ = weight >= 600 && !(face_->style_flags & FT_STYLE_FLAG_BOLD);
        italic_ = italic && !(face_->style_flags & FT_STYLE_FLAG_ITALIC);
        const FT_Size_Metrics& m = face_->size->metrics;
        // FreeType gives 1/64 pixels; both values round up so no part of the cell is lost: 850
        // becomes 14. The descender is negative below the baseline, hence the sign change.
        ascent_ = (int32_t)((m.ascender + 63) >> 6);
        descent_ = (int32_t)((-m.descender + 63) >> 6);
        return true;
    }

    int text_metrics(GLYPH_TEXT_METRICS* out) override
    {
        out->height = ascent_ + descent_;
        out->ascent = ascent_;
        out->descent = descent_;
        // Half the em width, rounded up: 15 gives 8.
        out->ave_char_width = (int32_t)((face_->size->metrics.x_ppem + 1) / 2);
        return 0;
    }

    int text_extent(const uint8_t* text, int32_t bytes, int32_t* cx, int32_t* cy) override
    {
        int32_t w = 0;
        for (int32_t i = 0; i < bytes;) {
            // A lead byte takes the next byte with it, so 0x82 0xA0 is looked up as 0x82A0. At the
            // end of the text it counts as a single byte, which keeps the read within bounds.
            int n = (acp_is_lead_byte(text[i]) && i + 1 < bytes) ? 2 : 1;
            uint32_t code = n == 2 ? ((uint32_t)text[i] << 8 | text[i + 1]) : text[i];
            GLYPH_METRICS gm{};
            // Only the advance is needed, so nothing is rasterised. A character that fails to load
            // adds no width.
            if (load(code, &gm, false)) w += gm.cell_inc_x;
            i += n;
        }
        *cx = w;
        *cy = ascent_ + descent_;
        return 0;
    }

    uint32_t glyph_gray(uint32_t code, GLYPH_METRICS* gm, uint8_t* buffer, uint32_t buffer_size) override
    {
        if (!load(code, gm, true)) return GLYPH_ERROR;
        const FT_Bitmap& bm = face_->glyph->bitmap;
        // Rows are padded to a multiple of four bytes: a width of 5 takes 8.
        const uint32_t stride = (bm.width + 3) & ~3u;
        const uint32_t size = stride * bm.rows;
        // Asking with a null buffer gives the size needed, with the metrics already filled in. A
        // buffer that is too small gets the same answer and is not written to. A blank glyph has
        // size 0.
        if (!buffer || buffer_size < size) return size;
        std::memset(buffer, 0, size);
        for (uint32_t r = 0; r < bm.rows; ++r) {
            const uint8_t* src = bm.buffer + (ptrdiff_t)r * bm.pitch;
            for (uint32_t c = 0; c < bm.width; ++c) {
                // Levels run from 0 to 64, not to 255: a grey value of 255 becomes 64 and 128
                // becomes 32. One-bit bitmaps, highest bit leftmost, give just 0 or 64.
                uint32_t v;
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO) v = (src[c >> 3] >> (7 - (c & 7))) & 1 ? 64 : 0;
                else v = (src[c] * 64u + 127u) / 255u;
                buffer[r * stride + c] = (uint8_t)v;
            }
        }
        return size;
    }

private:
    // Loads (and with render, rasterises) the glyph of a code-page character.
    bool load(uint32_t code, GLYPH_METRICS* gm, bool render)
    {
        // Rebuilds the character's bytes from the code, high byte first: 0x82A0 gives two bytes,
        // 0x41 one.
        char bytes[3] = {0, 0, 0};
        int n = 0;
        if (code > 0xFF) bytes[n++] = (char)(code >> 8);
        bytes[n++] = (char)(code & 0xFF);
        char16_t wide[4] = {};
        if (acp_to_wide(bytes, n, wide, 4) < 1) return false;
        // A character the font does not have gives index 0, so the font's placeholder glyph is
        // loaded and the call does not fail.
        FT_UInt index = FT_Get_Char_Index(face_, wide[0]);
        // Embedded bitmaps are passed over, so scalable fonts deliver an outline that can be
        // emboldened and slanted. Both must happen before rendering.
        if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP)) return false;
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // The strength is 1/24 of the em in 1/64 pixels: at 24 pixels per em it is 64, one
            // pixel.
            if (embolden_) FT_Outline_Embolden(&slot->outline, face_->size->metrics.x_ppem * 64 / 24);
            if (italic_) {
                // Factors in 16.16 fixed point: x moves by about 0.21 of the height above the
                // baseline, a slant of roughly 12 degrees.
                FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
                FT_Outline_Transform(&slot->outline, &shear);
            }
        }
        int32_t adv = (int32_t)((slot->advance.x + 32) >> 6);
        // Emboldening the outline leaves the advance alone, so the same 1/24 em is added here.
        if (embolden_) adv += (int32_t)(face_->size->metrics.x_ppem / 24);
        if (render && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return false;
        // Without rendering there is no bitmap to measure, and only the advance is meaningful to
        // the caller.
        gm->black_box_x = render ? slot->bitmap.width : 0;
        gm->black_box_y = render ? slot->bitmap.rows : 0;
        gm->origin_x = slot->bitmap_left;
        gm->origin_y = slot->bitmap_top;
        gm->cell_inc_x = (int16_t)adv;
        gm->cell_inc_y = 0;
        return true;
    }

    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    bool embolden_ = false;
    bool italic_ = false;
    int32_t ascent_ = 0;
    int32_t descent_ = 0;
};

}  // namespace

std::string font_family_for_face(const std::string& face)
{
    static const struct {
        const char* face;
        const char* family;
    } map[] = {
        {"ＭＳ ゴシック", "IPAGothic"},   {"MS Gothic", "IPAGothic"},   {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"MS PGothic", "IPAPGothic"},     {"ＭＳ 明朝", "IPAMincho"},   {"MS Mincho", "IPAMincho"},
        {"ＭＳ Ｐ明朝", "IPAPMincho"},    {"MS PMincho", "IPAPMincho"}, {"メイリオ", "IPAPGothic"},
        {"Meiryo", "IPAPGothic"},
    };
    // Names must match exactly, including case and full-width letters; the rest pass through
    // unchanged.
    for (const auto& e : map)
        if (face == e.face) return e.family;
    return face;
}

std::string font_find_file(const std::string& family, int32_t weight, int32_t italic, int32_t* face_index)
{
    // Held to the end, because the null configuration used below is the one shared by the process.
    std::lock_guard<std::mutex> lock(g_fc_lock);
    if (face_index) *face_index = 0;
    if (!FcInit()) return {};
    FcPattern* pat = FcPatternCreate();
    if (!pat) return {};
    // With no family, language and style alone steer the match.
    if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)family.c_str());
    FcPatternAddString(pat, FC_LANG, (const FcChar8*)"ja");
    FcPatternAddInteger(pat, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The configuration's rules and then the defaults must complete the pattern before
    // FcFontMatch. The match is the nearest font, so an unknown family usually still yields a
    // file.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        // The string belongs to the match, so it is copied before the pattern is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = (const char*)file;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch && face_index) *face_index = index;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}

std::unique_ptr<CGLYPH_SOURCE> glyph_source_open_file(const char* path, int32_t face_index, int32_t height,
                                                      int32_t weight, int32_t italic)
{
    auto src = std::make_unique<FtGlyphSource>();
    if (!path || !src->open(path, face_index, height, weight, italic)) return nullptr;
    return src;
}

std::unique_ptr<CGLYPH_SOURCE> glyph_source_open(const char* face_acp, int32_t height, int32_t weight,
                                                 int32_t italic)
{
    std::string family = font_family_for_face(acp_to_utf8(face_acp ? face_acp : ""));
    int32_t index = 0;
    // Weight and italic are used twice: here to prefer a file with that style, and on opening to
    // imitate it if the file found lacks it.
    std::string path = font_find_file(family, weight, italic, &index);
    if (path.empty()) return nullptr;
    return glyph_source_open_file(path.c_str(), index, height, weight, italic);
}

}  // namespace platform
