#pragma once
// Shared set-up of the graphic-object tests: a renderer of 160 x 90 (the software one unless asked) with a
// matching layout, a zeroed configuration and a fresh game record with reset objects and planes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "engine/graphics/image.h"

namespace testsupport {

inline bool gobj_world_start(int32_t renderer_kind = 0)
{
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    cfg_get_system_rw()->renderer_kind = renderer_kind;
    cfg_get_game()->mark_picture = -1;
    cfg_get_system_rw()->logical_w = 160;
    cfg_get_system_rw()->logical_h = 90;
    layout_set_sizes(160, 90, 160, 90);
    gx_reset_pointers();
    if (gx_init(nullptr, 0, 160, 90, 32, 1.0f, 1.0f, savegame_get_record()->particle_states, 4) != 0) return false;
    std::memset(savegame_get_record(), 0, sizeof(CSAVEDATA_GAME));
    gobj_reset_all();
    gobj_init();
    gobj_planes_reset();
    return true;
}

inline void gobj_world_stop()
{
    gx_shutdown();
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
}

// A 32-bit BMP of the given pixels (w x h, rows top to bottom).
inline std::string bmp32_pixels(int w, int h, const std::vector<uint32_t>& px)
{
    std::vector<uint8_t> buf(54 + px.size() * 4);
    CIMAGE_SAVE_PARAM p;
    img_save_param_init(&p, nullptr, 32, nullptr);
    p.mem_flag = 1;
    p.mem_target = buf.data();
    p.mem_capacity = uint32_t(buf.size());
    img_save(px.data(), w, h, &p);
    return std::string(reinterpret_cast<char*>(buf.data()), size_t(p.written_size));
}

// A 32-bit BMP file of one colour.
inline std::string bmp32(int w, int h, uint32_t colour)
{
    return bmp32_pixels(w, h, std::vector<uint32_t>(size_t(w) * h, colour));
}

}  // namespace testsupport
