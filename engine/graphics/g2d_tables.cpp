// The compositor's constant blend, clamp and saturate tables, built at compile time.
#include "engine/graphics/g2d.h"

namespace {

struct Tables {
    int32_t blend[257][511];
    int32_t clamp[766];
    uint8_t sat[768];

    constexpr Tables() : blend(), clamp(), sat()
    {
        for (int level = 0; level <= 256; ++level)
            for (int d = -255; d <= 255; ++d)
                blend[level][d + 255] = (d * level) >> 8;  // arithmetic shift: floor(d * level / 256)
        for (int i = -255; i <= 510; ++i)
            clamp[i + 255] = i < 0 ? 0 : (i > 255 ? 255 : i);
        for (int i = 0; i < 768; ++i)
            sat[i] = uint8_t(i > 255 ? 255 : i);
    }
};

constexpr Tables k_tables;

}  // namespace

const int32_t (*const G2D_BLEND_TABLE)[511] = k_tables.blend;
const int32_t* const G2D_CLAMP_TABLE = k_tables.clamp;
const uint8_t* const G2D_SATURATE_TABLE = k_tables.sat;
