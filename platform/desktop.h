#pragma once
// Desktop facts: screen DPI and the desktop size of the first display (SDL). Tests replace the source.

struct DESKTOP_INFO {
    int dpi_x, dpi_y;          // dots per inch, 96 when unknown
    int width, height;         // desktop size in pixels, 0 when unknown
};

// Fills the record; 0 when a display answered, 1 when not (then 96 DPI and size 0).
int desktop_query(DESKTOP_INFO* out);

// Test double: while set, desktop_query returns the hook's answer.
using DesktopQueryHook = int (*)(DESKTOP_INFO* out);
void desktop_set_query_hook(DesktopQueryHook hook);
