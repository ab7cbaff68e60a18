// Message markup, measuring, layout and reveal with a glyph source of fixed metrics.
#include "tests/fuzz/fuzz_message.h"

namespace {

// Single bytes 8 to 15 pixels wide by their value, double-byte characters 16; all 16 high.
class Glyphs : public CGLYPH_SOURCE {
public:
    int text_metrics(GLYPH_TEXT_METRICS* out) override
    {
        *out = GLYPH_TEXT_METRICS{16, 13, 3, 8};
        return 0;
    }
    int text_extent(const uint8_t* text, int32_t bytes, int32_t* cx, int32_t* cy) override
    {
        int32_t w = 0;
        for (int32_t i = 0; i < bytes; ++i) {
            if (text[i] >= 0x81 && i + 1 < bytes) {
                w += 16;
                ++i;
            } else {
                w += 8 + (text[i] & 7);
            }
        }
        *cx = w;
        *cy = 16;
        return 0;
    }
    uint32_t glyph_gray(uint32_t, GLYPH_METRICS* gm, uint8_t*, uint32_t) override
    {
        *gm = GLYPH_METRICS{0, 0, 0, 0, 8, 0};
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Glyphs glyphs;
    fuzz::Reader in(data, size);
    fuzz::run_message(in, &glyphs, nullptr, -1);
    return 0;
}
