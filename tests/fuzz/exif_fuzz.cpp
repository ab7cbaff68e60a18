// Exif size correction: a JPEG saved with the input as its Exif source carries the input's APP1 segment
// and has its size tags patched in the written file; the same walk then lists the input's own entries.
#include <vector>

#include "engine/base/key_list.h"
#include "engine/graphics/exif.h"
#include "engine/graphics/image.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string source = fuzz::engine_path(fuzz::write_temp("source.jpg", data, size));
    const std::u16string target = fuzz::engine_path(fuzz::temp_dir() + "/saved.jpg");
    std::vector<uint32_t> px(5 * 3, 0xFF336699u);
    CIMAGE_SAVE_PARAM p;
    img_save_param_init(&p, target.c_str(), 32, nullptr);
    p.save_format = IMG_FORMAT_JPEG;
    p.pixel_format = 1;
    p.quality = 50;
    for (size_t i = 0; i < source.size() && i < 259; ++i) p.exif_src[i] = source[i];
    img_save(px.data(), 5, 3, &p);

    CEXIF ex;
    exif_init(&ex, size & 1);
    exif_add_change(&ex, 256, 640);
    exif_add_change(&ex, 257, 480);
    exif_add_change(&ex, 40962, 640);
    exif_add_change(&ex, 40963, 480);
    CKEY_LIST* rows = nullptr;
    list_new(&rows);
    exif_patch_sizes(&ex, source.c_str(), rows);
    list_delete(&rows);
    exif_free(&ex);
    return 0;
}
