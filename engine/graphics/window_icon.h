#pragma once
// The small window icon, loaded from an icon file (the first picture of an ICO file).
#include <cstdint>

namespace platform {
struct WINDOW;
}

struct WINDOW_ICON {
    uint32_t* pixels = nullptr;         // the icon, B, G, R, A; null when none is set
    int32_t width = 0;
    int32_t height = 0;
    platform::WINDOW* window = nullptr;  // the window it was set on
};

// Loads the icon file (a path of the wide flag's form) and sets it as the window's small icon; an icon
// set before by this record is released first. 0, or 1 when the file cannot be read as an icon.
int window_icon_load(WINDOW_ICON* icon, void* instance, platform::WINDOW* window, const void* path, int wide);
// Takes the icon off the stored window and frees it; both fields become null.
void window_icon_release(WINDOW_ICON* icon);
