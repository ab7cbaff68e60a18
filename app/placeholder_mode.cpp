/*
 * Registers mode 0, which paints a blue gradient with a light bar sliding along near the bottom.
 * Init rewinds the step counter, and each main call that gets a pixel buffer draws one frame and
 * advances it.
 */
#include "app/placeholder_mode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/shell.h"
#include "engine/base/mode_manager.h"

namespace {

int g_step = 0;

void placeholder_init() { g_step = 0; }

void placeholder_main()
{
    const APP_STATE* s = app_state();
    uint32_t* px = app_frame_pixels();
    if (!px) return;
    const int w = s->logical_w, h = s->logical_h;
    const int bar_w = w / 8 > 0 ? w / 8 : 1;
    // Wraps from the right edge to just off the left: at w 640, bar_w is 80 and x runs from -80 to
    // 636.
    const int bar_x = (g_step * 4) % (w + bar_w) - bar_w;
    const int bar_top = h - h / 12, bar_bottom = h - h / 24;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = px + (std::size_t)y * w;
        std::fill_n(row, w, 0xFF000000u | (uint32_t)(0x10 + y * 0x30 / (h > 0 ? h : 1)));  // dark blue gradient
        if (y < bar_top || y >= bar_bottom) continue;
        const int x0 = std::max(bar_x, 0), x1 = std::min(bar_x + bar_w, w);
        if (x1 > x0) std::fill_n(row + x0, x1 - x0, 0xFFC0C8D8u);
    }
    ++g_step;
}

void placeholder_exit() {}

}  // namespace

void placeholder_register_modes(CMODE_MANAGER* modes)
{
    mode_register(modes, 0, placeholder_init, placeholder_main, placeholder_exit);
}
