#pragma once
// CDISPLAY: the game window's display mode (0 windowed, 1 exclusive full screen, 2 borderless full screen)
// and where the logical screen lies inside the window (letterbox offset and scale). CGDI_VIEW: the software
// renderer's back buffer, into which each frame is stretched and from which a paint copies to the window.
#include <cstdint>

#include "platform/window.h"

struct CKEY_LIST;

constexpr int DISPLAY_WINDOWED = 0;
constexpr int DISPLAY_EXCLUSIVE = 1;
constexpr int DISPLAY_BORDERLESS = 2;

// The placements of other programs' windows are not recorded on this platform: the list stays empty.
struct DISPLAY_ENUM_STATE {
    platform::WINDOW* own;
    CKEY_LIST* places;
    int restore;
};

struct CDISPLAY {
    platform::WINDOW* window;
    int mode;
    int logical_w, logical_h;
    int offset_x, offset_y;
    float scale_x, scale_y;
    int style[3];
    platform::RECT saved_rect;
    DISPLAY_ENUM_STATE enum_state;
    int fullscreen_w, fullscreen_h;
    float dpi_x, dpi_y;  // the DPI factors the windowed client area is scaled by (1.0 until set)
};

// The program's one display object.
CDISPLAY* display_global();

void disp_construct(CDISPLAY* d);
int disp_init(CDISPLAY* d, platform::WINDOW* window, int logical_w, int logical_h, int mode);
// The DPI factors used in windowed mode.
void disp_set_dpi(CDISPLAY* d, float dpi_x, float dpi_y);
// Mode change: width/height 0 = the logical size, bits 0 = 32. 0, 1 on failure (mode unchanged).
int disp_set_mode(CDISPLAY* d, int mode, int width, int height, int bits, int ime_off, int topmost);
// Enters (enter 1) or leaves exclusive full screen. out_w/out_h (may be null) receive a chosen size that
// differs from the wanted one.
int disp_exclusive_fullscreen(CDISPLAY* d, platform::RECT* save_rect, int enter, platform::WINDOW* window,
                              int style, int width, int height, int bits, DISPLAY_ENUM_STATE* state, int ime,
                              int topmost, int* out_w, int* out_h);
// Picks the display mode for the wanted size and bits: 0 with width, height and rate, 1 when none qualifies.
int disp_choose_mode(int* width, int* height, int bits, int* rate);
// The same choice over a given mode list and desktop size.
int disp_choose_from(const platform::DISPLAY_MODE* modes, int count, int desktop_w, int desktop_h, int* width,
                     int* height, int bits, int* rate);
// The window's client area changed size (also by the window manager): offset and scale follow it. 0, or 1
// for a window without a client area (minimised), which keeps the last values.
int disp_on_resize(CDISPLAY* d);
void disp_refit_borderless(CDISPLAY* d);
// in: right/bottom hold the logical size; out: the rectangle of the logical screen in the window's client
// area. fit 1 = centred 1:1, else fitted keeping the aspect. An empty client area leaves the input as it is.
void disp_letterbox_rect(platform::WINDOW* window, platform::RECT* rect, int fit);
// The rectangle computation for a client area of cw x ch: 0, or 1 (and nothing written) when either area
// is empty.
int disp_fit_rect(int client_w, int client_h, int logical_w, int logical_h, int fit, platform::RECT* out);
void disp_get_logical_size(const CDISPLAY* d, int* w, int* h);
void disp_get_offset(const CDISPLAY* d, int* x, int* y);
void disp_get_scale(const CDISPLAY* d, float* x, float* y);
void disp_get_resolution(const CDISPLAY* d, int* w, int* h);

struct CGDI_VIEW {
    platform::WINDOW* window;
    uint32_t* pixels;  // width x height BGRA, rows top to bottom; null while the view is in the window
    bool in_window;    // the back buffer is the window's own surface (headless runs): no copy of its own
    int width, height;
    int bits;
    int margin_x, margin_y;
};

void gdiview_construct(CGDI_VIEW* v, platform::WINDOW* window);
// 0, 1 when the back buffer cannot be had.
int gdiview_create(CGDI_VIEW* v, int width, int height, int bits, int margin_x, int margin_y);
// Releases and creates again, with the new size and margins when new_size is set, else the old ones.
int gdiview_recreate(CGDI_VIEW* v, int new_size, int width, int height, int margin_x, int margin_y);
// Stretches a top-down BGRA picture into the back buffer inside the margins: the number of lines drawn.
int gdiview_draw_dib(CGDI_VIEW* v, const uint32_t* pixels, int src_w, int src_h);
// Shows the back buffer in the window.
void gdiview_paint(CGDI_VIEW* v);
void gdiview_size(const CGDI_VIEW* v, int* w, int* h);
void gdiview_release(CGDI_VIEW* v);
