// Bitmap fonts as the font layer loads them, from an entry of the font archive through the caller's work
// memory, then measured and drawn with single-byte, half-width and double-byte characters.
#include <string>
#include <vector>

#include "engine/base/archive.h"
#include "tests/fuzz/fuzz_font.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFONT_RENDER font = [] {
        CFONT_RENDER f{};
        font_init(&f, 512);
        return f;
    }();
    static std::vector<uint8_t> work(4u << 20);
    const std::string archive = fuzz::raw_archive({std::string(reinterpret_cast<const char*>(data), size)});
    CARCHIVE arc;
    arc_construct(&arc);
    if (arc_open_memory(&arc, archive.data(), uint32_t(archive.size())) == 0 &&
        font_load(&font, 3, nullptr, 0, &arc, work.data(), uint32_t(work.size())) == 0) {
        static const char* const texts[] = {
            "Ab 09!~", "\x82\xa0\x82\xa2\x88\x9f\x81\x40\xb1\xdf", "long line that wraps@Lnext \x83\x41\x83\x43z",
            "\x81", "\xfc\xfc\xef\x40\x80\xa0\xe0\x40\xff"};
        const int32_t wrap = size ? int32_t(data[size - 1] % 128) : 0;
        for (const char* t : texts) fuzz::draw_text(&font, 3, t, wrap, int32_t(size % 5) - 2);
        int32_t advance = 0, height = 0, ox = 0, oy = 0;
        font_get_glyph_metrics(&font, 3, reinterpret_cast<const uint8_t*>("\x82\xa0"), 2, &advance, &height, &ox, &oy);
        font_can_draw(&font, 3, reinterpret_cast<const uint8_t*>("A"));
        font_free(&font, 3);
    }
    arc_close(&arc);
    return 0;
}
