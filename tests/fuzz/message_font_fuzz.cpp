// Message layout with a real bitmap font: the demo's text font (entry 0 of its font archive, rendered
// from a TrueType face) measures the message as text style 0 does, and the text is drawn with it.
#include <cstdio>
#include <cstdlib>

#include "engine/base/archive.h"
#include "tests/fuzz/fuzz_font.h"
#include "tests/fuzz/fuzz_message.h"

namespace {

constexpr int kTextSlot = 8;

CFONT_RENDER* demo_font()
{
    static CFONT_RENDER font{};
    static bool loaded = [] {
        font_init(&font, 512);
        const std::string path = fuzz::demo_base() + "/font.dat";
        CARCHIVE arc;
        arc_construct(&arc);
        const bool ok = arc_open(&arc, fuzz::engine_path(path).c_str()) == 0 &&
                        font_load(&font, kTextSlot, nullptr, 0, &arc, nullptr, 0) == 0;
        arc_close(&arc);
        return ok;
    }();
    if (!loaded) {
        std::fprintf(stderr, "cannot load the demo font from %s/font.dat (build the demo data first)\n",
                     fuzz::demo_base().c_str());
        std::abort();
    }
    return &font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFONT_RENDER* font = demo_font();
    fuzz::Reader in(data, size);
    const std::string text = fuzz::run_message(in, nullptr, font, kTextSlot);
    fuzz::draw_text(font, kTextSlot, text.c_str(), 120, 1);
    return 0;
}
