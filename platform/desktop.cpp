/*
 * Finds the scaling and size of the desktop. A query first offers itself to an installed hook,
 * which replaces everything else. Otherwise the DPI comes from the X resource text or two
 * environment variables and is rounded down to a supported step, and SDL supplies the size of
 * display 0.
 */
#include "platform/desktop.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

static std::atomic<DesktopQueryHook> g_hook{nullptr};

void desktop_set_query_hook(DesktopQueryHook hook) { g_hook.store(hook); }

namespace {

// A positive number at the start of the text (leading blanks allowed), 0 when there is none.
double leading_number(const char* s)
{
    if (!s) return 0.0;
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // The upper bound also turns away infinity, and NaN fails the comparisons. Text after the
    // number is ignored.
    return end != s && v > 0.0 && v < 100000.0 ? v : 0.0;
}

// "Xft.dpi:" in the resource text, one resource a line.
double xft_dpi(const char* resources)
{
    if (!resources) return 0.0;
    for (const char* line = resources; *line;) {
        const char* next = std::strchr(line, '\n');
        // The first matching line decides, even when its value is no usable number and the result
        // is 0.
        if (std::strncmp(line, "Xft.dpi:", 8) == 0) return leading_number(line + 8);
        if (!next) break;
        line = next + 1;
    }
    return 0.0;
}

// The resource text of the X display (the desktop's settings), read through the X library when it is
// there; empty without an X display.
std::string x_resources()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return {};
    // Loaded at run time, so the program also starts on a system without the X library.
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return {};
    using OpenFn = void* (*)(const char*);
    using ResFn = char* (*)(void*);
    using CloseFn = int (*)(void*);
    auto open = reinterpret_cast<OpenFn>(dlsym(lib, "XOpenDisplay"));
    auto res = reinterpret_cast<ResFn>(dlsym(lib, "XResourceManagerString"));
    auto close = reinterpret_cast<CloseFn>(dlsym(lib, "XCloseDisplay"));
    std::string out;
    if (open && res && close) {
        if (void* dpy = open(nullptr)) {
            // The text belongs to the display connection, so it is copied before that is closed.
            if (const char* text = res(dpy)) out = text;
            close(dpy);
        }
    }
    dlclose(lib);
    return out;
}

}  // namespace

int desktop_dpi_from_settings(const char* xresources, const char* gdk_scale, const char* zem_dpi)
{
    double dpi = xft_dpi(xresources);
    if (dpi <= 0.0) {
        const double factor = leading_number(gdk_scale);
        // Only the whole part counts: "2" gives 192 and "1.5" gives 96. Either result keeps
        // zem_dpi from being consulted.
        if (factor >= 1.0) dpi = 96.0 * (int)factor;
    }
    if (dpi <= 0.0) dpi = leading_number(zem_dpi);
    // Checked from the largest down, so the value is rounded down: 168 gives 144, 110 gives 96 and
    // 300 gives 192.
    static const int steps[] = {192, 144, 120};
    for (int step : steps)
        if (dpi >= step) return step;
    return 96;
}

int desktop_query(DESKTOP_INFO* out)
{
    *out = DESKTOP_INFO{96, 96, 0, 0};
    if (DesktopQueryHook hook = g_hook.load()) return hook(out);
    const std::string resources = x_resources();
    out->dpi_x = out->dpi_y =
        desktop_dpi_from_settings(resources.c_str(), std::getenv("GDK_SCALE"), std::getenv("ZEM_DPI"));
    // Video is started only if it is not running yet, and it stays running afterwards. On failure
    // the DPI found above is kept and the size stays 0.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
    out->width = mode.w;
    out->height = mode.h;
    return 0;
}
