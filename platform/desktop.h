#pragma once
// Desktop facts: the user's display scale as a DPI value and the desktop size of the first display (SDL).
// Tests replace the source.

struct DESKTOP_INFO {
    int dpi_x, dpi_y;          // dots per inch from the user's scaling setting, 96 when none
    int width, height;         // desktop size in pixels, 0 when unknown
};

// Fills the record; 0 when a display answered, 1 when not (then 96 DPI and size 0).
int desktop_query(DESKTOP_INFO* out);

// The DPI of the user's scaling setting: the X resource Xft.dpi, else GDK_SCALE (a whole factor), else
// ZEM_DPI (a DPI value), else 96; never the monitor's physical size. The value is stepped down to 96, 120,
// 144 or 192. The arguments are the three settings' texts (null when unset).
int desktop_dpi_from_settings(const char* xresources, const char* gdk_scale, const char* zem_dpi);

// Test double: while set, desktop_query returns the hook's answer.
using DesktopQueryHook = int (*)(DESKTOP_INFO* out);
void desktop_set_query_hook(DesktopQueryHook hook);
