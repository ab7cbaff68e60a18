/*
 * Loads an icon file into pixels owned by a WINDOW_ICON and sets them on a window. Loading begins
 * with a release, so a failed load leaves the record empty.
 */
#include "engine/graphics/window_icon.h"

#include <cstdlib>

#include "engine/base/file.h"
#include "engine/graphics/image_bmp.h"
#include "platform/window.h"

int window_icon_load(WINDOW_ICON* icon, void*, platform::WINDOW* window, const void* path, int wide)
{
    window_icon_release(icon);
    char16_t wpath[FILE_PATH_CHARS];
    if (!window || !path || file_path_to_wide(path, wide, wpath) != 0) return 1;
    CIMAGE_INFO info;
    img_info_clear(&info);
    CIMAGE_BMP bmp;
    bmp_init(&bmp, &info, 0);
    int r = 1;
    // Only icon files are taken, as the system's icon loader does; bitmaps and cursors are refused.
    if (bmp_open(&bmp, wpath, nullptr, 0, 0) == 0 && bmp.kind == 1 && info.width > 0 && info.height > 0) {
        auto* px = static_cast<uint32_t*>(std::malloc(size_t(info.width) * size_t(info.height) * 4));
        if (px && bmp_decode(&bmp, px, 0) == 0) {
            // From here the record owns px, and window_icon_release frees it.
            icon->pixels = px;
            icon->width = info.width;
            icon->height = info.height;
            icon->window = window;
            platform::window_set_icon(window, px, info.width, info.height);
            r = 0;
        } else {
            std::free(px);
        }
    }
    // Runs after a failed open as well as after success.
    bmp_free(&bmp);
    return r;
}

void window_icon_release(WINDOW_ICON* icon)
{
    // The icon is taken off the window before its pixels are freed; the cleared fields let a
    // second call do nothing.
    if (icon->window && icon->pixels) platform::window_set_icon(icon->window, nullptr, 0, 0);
    std::free(icon->pixels);
    icon->pixels = nullptr;
    icon->width = icon->height = 0;
    icon->window = nullptr;
}
