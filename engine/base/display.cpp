/*
 * Switches a window between windowed, exclusive and borderless display, tracks where the logical
 * screen lies in its client area, and keeps a software back buffer for drawing. disp_set_mode
 * changes the window first and then derives offset and scale; disp_on_resize derives them again
 * when the client area changes. Both rely on disp_fit_rect for the geometry. The back buffer is
 * separate state: gdiview_create provides it, gdiview_draw_dib stretches a picture into it and
 * gdiview_paint shows it. Each object must go through its construct function first, since later
 * calls read the cleared fields.
 */
#include "engine/base/display.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/key_list.h"

using platform::DISPLAY_MODE;
using platform::RECT;
using platform::WINDOW;

CDISPLAY* display_global()
{
    static CDISPLAY d = [] {
        CDISPLAY x;
        disp_construct(&x);
        return x;
    }();
    return &d;
}

// The logical size starts at 1 x 1 rather than 0 because update_letterbox divides by it. Clearing
// the rest also selects windowed mode and leaves the saved position at 0, 0.
void disp_construct(CDISPLAY* d)
{
    std::memset(d, 0, sizeof *d);
    d->logical_w = 1;
    d->logical_h = 1;
    d->scale_x = 1.0f;
    d->scale_y = 1.0f;
    d->style[DISPLAY_WINDOWED] = platform::WINDOW_STYLE_WINDOWED;
    d->style[DISPLAY_EXCLUSIVE] = platform::WINDOW_STYLE_EXCLUSIVE;
    d->style[DISPLAY_BORDERLESS] = platform::WINDOW_STYLE_BORDERLESS;
    d->dpi_x = 1.0f;
    d->dpi_y = 1.0f;
}

// Only records the values: the window is not touched, and offset and scale stay as they were. As
// disp_set_mode returns at once for the mode given here, disp_on_resize is the call that works out
// the placement for it.
int disp_init(CDISPLAY* d, WINDOW* window, int logical_w, int logical_h, int mode)
{
    d->window = window;
    d->logical_w = logical_w;
    d->logical_h = logical_h;
    d->mode = mode;
    return 0;
}

// The factors reach the windowed scale at the next switch to windowed mode or the next
// disp_on_resize.
void disp_set_dpi(CDISPLAY* d, float dpi_x, float dpi_y)
{
    d->dpi_x = dpi_x;
    d->dpi_y = dpi_y;
}

int disp_fit_rect(int cw, int ch, int w, int h, int fit, RECT* out)
{
    if (cw <= 0 || ch <= 0 || w <= 0 || h <= 0) return 1;
    if (fit == 1) {
        // left and top go negative when the picture is larger than the client area: 1280 in 1024
        // gives left = -128, which crops both sides equally.
        int left = (cw - w) / 2, top = (ch - h) / 2;
        *out = {left, top, left + w, top + h};
        return 0;
    }
    // Single precision throughout: the sizes the game expects (1080 for 1280 x 720 in 1920 wide) depend on it.
    float a = (float)w / (float)h;
    float client = (float)cw / (float)ch;
    // Equal ratios divide to the same float, so 1280 x 720 in 1920 x 1080 fills the area here
    // without any truncation.
    if (a == client) {
        *out = {0, 0, cw, ch};
    } else if (a > client) {
        // The picture is relatively wider, so it takes the full width, with bars above and below:
        // 1280 x 720 in 1024 x 768 gives hh = 576 and top = 96.
        int hh = (int)((float)cw / a);
        int top = (ch - hh) / 2;
        *out = {0, top, cw, top + hh};
    } else {
        // The picture is relatively narrower, so it takes the full height, with bars at the sides:
        // 640 x 480 in 1920 x 1080 gives ww = 1440 and left = 240.
        int ww = (int)((float)ch * a);
        int left = (cw - ww) / 2;
        *out = {left, 0, left + ww, ch};
    }
    return 0;
}

void disp_letterbox_rect(WINDOW* window, RECT* rect, int fit)
{
    int cw = 0, ch = 0;
    platform::window_get_client_size(window, &cw, &ch);
    RECT r;
    if (disp_fit_rect(cw, ch, rect->right, rect->bottom, fit, &r) == 0) *rect = r;
}

// Step 6 of a mode change: offset and scale from the client area (kept when the area is empty).
static void update_letterbox(CDISPLAY* d, int w, int h)
{
    int cw = 0, ch = 0;
    platform::window_get_client_size(d->window, &cw, &ch);
    RECT r;
    if (disp_fit_rect(cw, ch, w, h, d->mode == DISPLAY_EXCLUSIVE ? 1 : 0, &r) != 0) return;
    d->offset_x = r.left;
    d->offset_y = r.top;
    // The scale relates to the logical size, not to w and h, which may be a requested full-screen
    // size. Logical 1280 x 720 in a 1920 x 1200 client gives offset 0, 60 and scale 1.5 both ways.
    d->scale_x = (float)(r.right - r.left) / (float)d->logical_w;
    d->scale_y = (float)(r.bottom - r.top) / (float)d->logical_h;
}

static void free_places(DISPLAY_ENUM_STATE* s)
{
    list_delete(&s->places);
    s->restore = 0;
    s->own = nullptr;
}

// Only the position comes from saved_rect. The size is worked out anew from the logical size and
// the DPI factors, so a size the window had been given otherwise is not brought back.
static void restore_windowed(CDISPLAY* d, int style)
{
    platform::window_set_style(d->window, style);
    RECT& r = d->saved_rect;
    platform::window_set_pos(d->window, r.left, r.top, d->logical_w > 0 ? (int)(d->logical_w * d->dpi_x) : 0,
                             d->logical_h > 0 ? (int)(d->logical_h * d->dpi_y) : 0, 0);
}

static void save_window_rect(CDISPLAY* d, RECT* out)
{
    // The client position is what window_set_pos takes back.
    RECT r;
    platform::window_get_rect(d->window, &r);
    *out = r;
}

int disp_choose_from(const DISPLAY_MODE* modes, int count, int desk_w, int desk_h, int* width, int* height,
                     int bits, int* rate)
{
    // The wanted size is also the minimum: smaller modes are passed over.
    const int w = *width, h = *height;
    const float wanted = (float)w / (float)(h > 0 ? h : 1);
    const float desk = (float)desk_w / (float)(desk_h > 0 ? desk_h : 1);
    int best = -1;
    for (int i = 0; i < count; ++i) {
        const DISPLAY_MODE& m = modes[i];
        if (m.width < w || m.height < h || m.bits != bits || m.height <= 0) continue;
        float ma = (float)m.width / (float)m.height;
        // 1.34 lies just above 4:3 (1.333). A wider request takes only modes on the desktop's side
        // of that limit: for 1280 x 720 on a 1920 x 1080 desktop, 1280 x 1024 (1.25) is skipped
        // and 1280 x 800 (1.6) qualifies. A request of 4:3 or narrower has no ratio test.
        if (wanted >= 1.34f) {
            if (desk < 1.34f && !(ma < 1.34f)) continue;
            if (desk >= 1.34f && !(ma >= 1.34f)) continue;
        }
        if (best < 0) {
            best = i;
            continue;
        }
        const DISPLAY_MODE& b = modes[best];
        // Smallest width, then smallest height, then highest rate.
        if (m.width < b.width || (m.width == b.width && (m.height < b.height ||
                                                         (m.height == b.height && m.rate > b.rate))))
            best = i;
    }
    // Width, height and rate are written only after a match, so a failed search leaves the
    // caller's values alone.
    if (best < 0) return 1;
    *width = modes[best].width;
    *height = modes[best].height;
    if (rate) *rate = modes[best].rate;
    return 0;
}

int disp_choose_mode(int* width, int* height, int bits, int* rate)
{
    DISPLAY_MODE modes[256];
    int n = platform::display_modes(modes, 256);
    int dw, dh;
    platform::display_desktop_size(&dw, &dh);
    return disp_choose_from(modes, n, dw, dh, width, height, bits, rate);
}

int disp_exclusive_fullscreen(CDISPLAY* d, RECT* save_rect, int enter, WINDOW* window, int style, int width,
                              int height, int bits, DISPLAY_ENUM_STATE* state, int ime, int topmost, int* out_w,
                              int* out_h)
{
    if (!enter) {
        // Exclusive mode is given up first; if that fails, style, position and state stay as they
        // are.
        if (platform::window_set_exclusive(window, 0, 0, 0, 0)) return 1;
        platform::window_set_style(window, style);
        platform::window_set_pos(window, save_rect->left, save_rect->top, 0, 0, 0);
        free_places(state);
        platform::window_invalidate(window);
        return 0;
    }
    free_places(state);
    state->own = window;
    list_new(&state->places);  // other programs' windows are left alone here
    state->restore = 1;
    // Taken before the window changes, and written even if a later step fails, so a caller that
    // must keep its old rectangle passes a copy.
    if (save_rect) platform::window_get_rect(window, save_rect);

    platform::DISPLAY_MODE cur;
    platform::display_current_mode(&cur);
    int w = width, h = height, rate = cur.rate;
    // When the desktop already runs in the wanted mode, the search is skipped and its current rate
    // is kept.
    if (!(cur.width == width && cur.height == height && cur.bits == bits)) {
        int cw = width, ch = height, cb = bits;
        int r = disp_choose_mode(&cw, &ch, cb, &rate);
        // A 32-bit request that finds no mode is tried once more at 24 bits; other depths fail
        // straight away.
        if (r != 0 && bits == 32) {
            cw = width, ch = height, cb = 24;
            r = disp_choose_mode(&cw, &ch, cb, &rate);
        }
        if (r != 0) {
            free_places(state);
            return 1;
        }
        if (platform::window_set_exclusive(window, 1, cw, ch, rate)) {
            free_places(state);
            return 1;
        }
        if ((cw != width || ch != height) && out_w && out_h) {
            *out_w = cw;
            *out_h = ch;
        }
        w = cw;
        h = ch;
    } else if (platform::window_set_exclusive(window, 1, w, h, rate)) {
        free_places(state);
        return 1;
    }
    // w and h are the size actually set, so the window covers the chosen mode even where it is
    // larger than the request.
    platform::window_set_style(window, style);
    platform::window_set_pos(window, 0, 0, w, h, topmost);
    platform::window_invalidate(window);
    return 0;
}

// Back to the desktop resolution; on failure the full-screen size asked for before is put back: 1.
static int leave_exclusive(CDISPLAY* d, int old_w, int old_h)
{
    // disp_set_mode has already stored the new size when it calls this, hence the way back on
    // failure.
    if (platform::window_set_exclusive(d->window, 0, 0, 0, 0)) {
        d->fullscreen_w = old_w;
        d->fullscreen_h = old_h;
        return 1;
    }
    free_places(&d->enum_state);
    return 0;
}

int disp_set_mode(CDISPLAY* d, int mode, int width, int height, int bits, int ime_off, int topmost)
{
    // Returns before the size is looked at: a new width or height has no effect while the mode
    // stays the same.
    if (mode == d->mode) return 0;
    if (mode < 0 || mode > 2) return 1;
    if (width == 0) width = d->logical_w;
    if (height == 0) height = d->logical_h;
    if (bits == 0) bits = 32;
    const int old_w = d->fullscreen_w, old_h = d->fullscreen_h;
    d->fullscreen_w = width;
    d->fullscreen_h = height;

    if (mode == DISPLAY_WINDOWED) {
        if (d->mode == DISPLAY_EXCLUSIVE && leave_exclusive(d, old_w, old_h)) return 1;
        restore_windowed(d, d->style[DISPLAY_WINDOWED]);
        platform::window_invalidate(d->window);
    } else if (mode == DISPLAY_EXCLUSIVE) {
        // A copy, because the call overwrites it with the window's present rectangle even when it
        // fails afterwards.
        RECT keep = d->saved_rect;
        int ow = width, oh = height;
        if (disp_exclusive_fullscreen(d, &keep, 1, d->window, d->style[DISPLAY_EXCLUSIVE], width, height, bits,
                                      &d->enum_state, ime_off, topmost, &ow, &oh)) {
            d->fullscreen_w = old_w;
            d->fullscreen_h = old_h;
            return 1;
        }
        // Coming from borderless, keep holds the full-screen rectangle; storing it would lose the
        // position to return to in windowed mode.
        if (d->mode == DISPLAY_WINDOWED) d->saved_rect = keep;
    } else {
        // From exclusive mode saved_rect already holds the windowed position. In the else branch
        // the window can only be windowed, so its rectangle is the one to save.
        if (d->mode == DISPLAY_EXCLUSIVE) {
            if (leave_exclusive(d, old_w, old_h)) return 1;
        } else {
            save_window_rect(d, &d->saved_rect);
        }
        platform::window_set_style(d->window, d->style[DISPLAY_BORDERLESS]);
        int dw, dh;
        platform::display_desktop_size(&dw, &dh);
        platform::window_set_pos(d->window, 0, 0, dw, dh, 0);
        platform::window_invalidate(d->window);
    }

    // Must come before update_letterbox, which reads d->mode to choose between 1:1 and fitted.
    d->mode = mode;
    update_letterbox(d, width, height);
    // Windowed mode replaces the fitted result by the exact DPI factors, as the client area was
    // sized from them.
    if (mode == DISPLAY_WINDOWED) {
        d->offset_x = 0;
        d->offset_y = 0;
        d->scale_x = d->dpi_x;
        d->scale_y = d->dpi_y;
    }
    return 0;
}

int disp_on_resize(CDISPLAY* d)
{
    if (!d->window) return 1;
    int cw = 0, ch = 0;
    platform::window_get_client_size(d->window, &cw, &ch);
    if (cw <= 0 || ch <= 0) return 1;  // minimised: the last letterbox stays
    // The products are truncated as in restore_windowed, so its own size is recognised: 1366 at
    // 1.25 is 1707 in both. The scale then stays 1.25 instead of 1707 / 1366, about 1.2496.
    if (d->mode == DISPLAY_WINDOWED && cw == (int)(d->logical_w * d->dpi_x) && ch == (int)(d->logical_h * d->dpi_y)) {
        // The window at its own size: the picture fills it at the DPI factors, as after a mode change.
        d->offset_x = d->offset_y = 0;
        d->scale_x = d->dpi_x;
        d->scale_y = d->dpi_y;
        return 0;
    }
    // Any other size (a window manager that tiles or resizes the window): fitted keeping the aspect, or
    // centred at 1:1 in exclusive mode.
    update_letterbox(d, d->logical_w, d->logical_h);
    return 0;
}

// Puts a borderless window that has moved back over the desktop. Only the corner is tested, so a
// window at 0, 0 is left alone whatever its size.
void disp_refit_borderless(CDISPLAY* d)
{
    if (d->mode != DISPLAY_BORDERLESS) return;
    RECT r;
    platform::window_get_rect(d->window, &r);
    if (r.left == 0 && r.top == 0) return;
    int dw, dh;
    platform::display_desktop_size(&dw, &dh);
    platform::window_set_pos(d->window, 0, 0, dw, dh, 0);
}

void disp_get_logical_size(const CDISPLAY* d, int* w, int* h)
{
    if (w) *w = d->logical_w;
    if (h) *h = d->logical_h;
}

void disp_get_offset(const CDISPLAY* d, int* x, int* y)
{
    if (x) *x = d->offset_x;
    if (y) *y = d->offset_y;
}

void disp_get_scale(const CDISPLAY* d, float* x, float* y)
{
    if (x) *x = d->scale_x;
    if (y) *y = d->scale_y;
}

// Gives the size from the last successful mode change, windowed ones included; it is 0 x 0 before
// the first.
void disp_get_resolution(const CDISPLAY* d, int* w, int* h)
{
    if (w) *w = d->fullscreen_w;
    if (h) *h = d->fullscreen_h;
}

// ---------------------------------------------------------------------------------------------------------
// GDI view

void gdiview_construct(CGDI_VIEW* v, WINDOW* window)
{
    // pixels has to be null before gdiview_create, which starts by freeing it.
    std::memset(v, 0, sizeof *v);
    v->window = window;
}

int gdiview_create(CGDI_VIEW* v, int width, int height, int bits, int margin_x, int margin_y)
{
    // The old buffer goes before anything is checked, so after a failure there is none:
    // gdiview_draw_dib then returns 0 and gdiview_paint shows black.
    gdiview_release(v);
    if (width <= 0 || height <= 0) return 1;
    // A window that presents through its own surface of the view's size holds the back buffer itself,
    // cleared as a new buffer is.
    int sw = 0, sh = 0, pitch = 0;
    uint32_t* surface = v->window ? platform::present_pixels(v->window, &sw, &sh, &pitch) : nullptr;
    if (surface && sw == width && sh == height) {
        // pitch counts pixels, not bytes, and may exceed width; each row is cleared on its own,
        // without touching what lies beyond it.
        for (int y = 0; y < height; ++y) std::memset(surface + (size_t)y * (size_t)pitch, 0, (size_t)width * 4);
        v->in_window = true;
    } else {
        v->pixels = static_cast<uint32_t*>(std::calloc((size_t)width * (size_t)height, sizeof(uint32_t)));
        if (!v->pixels) return 1;
    }
    v->width = width;
    v->height = height;
    v->bits = bits;
    v->margin_x = margin_x;
    v->margin_y = margin_y;
    return 0;
}

int gdiview_recreate(CGDI_VIEW* v, int new_size, int width, int height, int margin_x, int margin_y)
{
    if (!new_size) {
        width = v->width;
        height = v->height;
        margin_x = v->margin_x;
        margin_y = v->margin_y;
    }
    // The depth carries over in either case. Reading the old fields works because gdiview_release
    // leaves size, margins and bits in place.
    int bits = v->bits;
    return gdiview_create(v, width, height, bits, margin_x, margin_y);
}

namespace {

// The back buffer's pixels and their pitch: the window's surface for a view in the window, else the
// view's own. A surface that no longer has the view's size (the window was resized before the view) gives
// way to a black buffer of the view's own.
uint32_t* back_buffer(CGDI_VIEW* v, int* pitch)
{
    *pitch = v->width;
    if (!v->in_window) return v->pixels;
    int sw = 0, sh = 0, sp = 0;
    // The surface is asked for at each use, since its address, size or pitch may have changed
    // after a resize.
    if (uint32_t* px = platform::present_pixels(v->window, &sw, &sh, &sp); px && sw == v->width && sh == v->height) {
        *pitch = sp;
        return px;
    }
    // The view stays on its own buffer from here until gdiview_create runs again. If the
    // allocation fails, the result is null, which both callers test.
    v->in_window = false;
    v->pixels = static_cast<uint32_t*>(std::calloc((size_t)v->width * (size_t)v->height, sizeof(uint32_t)));
    return v->pixels;
}

}  // namespace

int gdiview_draw_dib(CGDI_VIEW* v, const uint32_t* src, int sw, int sh)
{
    int pitch = 0;
    uint32_t* pixels = back_buffer(v, &pitch);
    if (!pixels || !src || sw <= 0 || sh <= 0) return 0;
    // Destination inside the margins, clipped to the back buffer.
    int dx0 = v->margin_x, dy0 = v->margin_y;
    // Negative margins make the target larger than the buffer, which is why rows and pixels are
    // clipped below.
    int dw = v->width - 2 * v->margin_x, dh = v->height - 2 * v->margin_y;
    if (dw <= 0 || dh <= 0) return 0;
    int lines = 0;
    for (int y = 0; y < dh; ++y) {
        int ty = dy0 + y;
        if (ty < 0 || ty >= v->height) continue;
        // Nearest-row sampling, rounded down: 720 rows onto 1080 map y = 0, 1, 2, 3 to 0, 0, 1, 2,
        // and y = 1079 to 719, so sy stays below sh. The 64-bit product cannot overflow.
        int sy = (int)((int64_t)y * sh / dh);
        const uint32_t* srow = src + (size_t)sy * sw;
        uint32_t* drow = pixels + (size_t)ty * (size_t)pitch;
        // A row of equal width that lies wholly inside the buffer is copied in one go; otherwise
        // each pixel is sampled and clipped.
        if (dw == sw && dx0 >= 0 && dx0 + dw <= v->width) {
            std::memcpy(drow + dx0, srow, (size_t)dw * 4);
        } else {
            for (int x = 0; x < dw; ++x) {
                int tx = dx0 + x;
                if (tx < 0 || tx >= v->width) continue;
                drow[tx] = srow[(int64_t)x * sw / dw];
            }
        }
        ++lines;
    }
    return lines;
}

void gdiview_paint(CGDI_VIEW* v)
{
    int pitch = 0;
    uint32_t* pixels = back_buffer(v, &pitch);
    // Tested after back_buffer, which may just have moved the view out of the window.
    if (v->in_window) {
        platform::present_pixels_show(v->window);
        return;
    }
    if (!pixels) {
        platform::present_black(v->window);
        return;
    }
    platform::present_bgra(v->window, pixels, v->width, v->height, v->width);
}

void gdiview_size(const CGDI_VIEW* v, int* w, int* h)
{
    if (w) *w = v->width;
    if (h) *h = v->height;
}

void gdiview_release(CGDI_VIEW* v)
{
    // For a view in the window pixels is null and free does nothing; the window's surface is not
    // the view's to free. Repeated calls are harmless for the same reason.
    std::free(v->pixels);
    v->pixels = nullptr;
    v->in_window = false;
}
