#include "platform/desktop.h"

#include <SDL.h>

#include <atomic>

static std::atomic<DesktopQueryHook> g_hook{nullptr};

void desktop_set_query_hook(DesktopQueryHook hook) { g_hook.store(hook); }

int desktop_query(DESKTOP_INFO* out)
{
    *out = DESKTOP_INFO{96, 96, 0, 0};
    if (DesktopQueryHook hook = g_hook.load()) return hook(out);
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
    out->width = mode.w;
    out->height = mode.h;
    float h = 0, v = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &h, &v) == 0 && h > 0 && v > 0) {
        out->dpi_x = int(h + 0.5f);
        out->dpi_y = int(v + 0.5f);
    }
    return 0;
}
