#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace platform {

struct WINDOW {
    SDL_Window* sdl = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool surface = false;  // presents into the window's own surface (headless), without a renderer
    int tex_w = 0, tex_h = 0;
    WNDPROC proc = nullptr;
    uint64_t presents = 0;
    bool paint_queued = false;
};

namespace {

int g_video_state = -1;  // -1 not tried, 0 running, 1 failed
std::deque<MSG> g_queue;
std::vector<WINDOW*> g_windows;
WINDOW* g_main = nullptr;
bool g_quit_pending = false;
int g_quit_code = 0;

bool alive(WINDOW* w) { return w && std::find(g_windows.begin(), g_windows.end(), w) != g_windows.end(); }

WINDOW* from_id(uint32_t id)
{
    SDL_Window* s = SDL_GetWindowFromID(id);
    if (!s) return nullptr;
    for (WINDOW* w : g_windows)
        if (w->sdl == s) return w;
    return nullptr;
}

intptr_t pack_xy(int x, int y) { return (intptr_t)(uint32_t)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x); }

void post_text(WINDOW* w, const char* utf8)
{
    std::u16string units = utf8_to_utf16(utf8);
    for (char16_t u : units) msg_post(w, WM_CHAR, u, 1);
}

// Translates the platform's pending events into queued messages.
void pump()
{
    if (g_video_state != 0) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            // The close box of the last window, or SIGINT/SIGTERM: a close request to the main window.
            if (alive(g_main)) msg_post(g_main, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT: {
            WINDOW* w = from_id(e.window.windowID);
            if (!w) break;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: msg_post(w, WM_CLOSE, 0, 0); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: msg_post(w, WM_ACTIVATE, WA_ACTIVE, 0); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: msg_post(w, WM_ACTIVATE, WA_INACTIVE, 0); break;
            case SDL_WINDOWEVENT_EXPOSED: window_invalidate(w); break;
            case SDL_WINDOWEVENT_ENTER: msg_post(w, WM_SETCURSOR, 0, 0); break;  // the pointer came in
            case SDL_WINDOWEVENT_MOVED: msg_post(w, WM_MOVE, 0, pack_xy(e.window.data1, e.window.data2)); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                msg_post(w, WM_SIZE, 0, pack_xy(e.window.data1, e.window.data2));
                break;
            default: break;
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            WINDOW* w = from_id(e.key.windowID);
            if (!w) w = g_main;
            if (!alive(w)) break;
            bool down = e.type == SDL_KEYDOWN;
            msg_post(w, down ? WM_KEYDOWN : WM_KEYUP, (uintptr_t)e.key.keysym.scancode, e.key.repeat ? 1 : 0);
            if (down) {
                // Control characters that a key press also types.
                switch (e.key.keysym.sym) {
                case SDLK_BACKSPACE: msg_post(w, WM_CHAR, 8, 1); break;
                case SDLK_TAB: msg_post(w, WM_CHAR, 9, 1); break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER: msg_post(w, WM_CHAR, 13, 1); break;
                case SDLK_ESCAPE: msg_post(w, WM_CHAR, 27, 1); break;
                default: break;
                }
            }
            break;
        }
        case SDL_TEXTINPUT: {
            WINDOW* w = from_id(e.text.windowID);
            if (!w) w = g_main;
            if (alive(w)) post_text(w, e.text.text);
            break;
        }
        case SDL_MOUSEMOTION: {
            WINDOW* w = from_id(e.motion.windowID);
            if (w) msg_post(w, WM_MOUSEMOVE, 0, pack_xy(e.motion.x, e.motion.y));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            WINDOW* w = from_id(e.button.windowID);
            if (!w) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            uint32_t m = 0;
            if (e.button.button == SDL_BUTTON_LEFT) m = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            else if (e.button.button == SDL_BUTTON_RIGHT) m = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            else if (e.button.button == SDL_BUTTON_MIDDLE) m = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            if (m) msg_post(w, m, 0, pack_xy(e.button.x, e.button.y));
            break;
        }
        case SDL_MOUSEWHEEL: {
            WINDOW* w = from_id(e.wheel.windowID);
            if (!w) break;
            int delta = e.wheel.y * 120;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
            msg_post(w, WM_MOUSEWHEEL, (uintptr_t)(uint32_t)((uint32_t)(uint16_t)(int16_t)delta << 16), 0);
            break;
        }
        default: break;
        }
    }
}

bool take_quit(MSG* out)
{
    if (!g_quit_pending || !g_queue.empty()) return false;
    out->window = nullptr;
    out->message = WM_QUIT;
    out->wparam = (uintptr_t)g_quit_code;
    out->lparam = 0;
    return true;
}

}  // namespace

namespace {

// The off-screen and dummy drivers: nothing is shown.
bool headless_driver()
{
    const char* d = SDL_GetCurrentVideoDriver();
    return d && (!std::strcmp(d, "offscreen") || !std::strcmp(d, "dummy"));
}

}  // namespace

int video_init()
{
    if (g_video_state >= 0) return g_video_state;
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    int r = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (r != 0 && !std::getenv("SDL_VIDEODRIVER")) {
        // No display: run on the off-screen driver so the program still works headless.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        r = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    g_video_state = r == 0 ? 0 : 1;
    if (g_video_state == 0) {
        // Keep the GL driver loaded for the whole run: unloading it with the last window leaves the
        // driver's allocations without a module to name them by. Headless runs present without OpenGL,
        // and loading the driver alone costs tens of megabytes; the drawing device loads it when used.
        if (!headless_driver()) SDL_GL_LoadLibrary(nullptr);
        SDL_StartTextInput();
    }
    return g_video_state;
}

const char* video_driver()
{
    const char* d = g_video_state == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    return d ? d : "";
}

WINDOW* window_create(const char16_t* caption, int x, int y, int client_w, int client_h, WNDPROC proc)
{
    if (video_init() != 0) return nullptr;
    std::string title = utf16_to_utf8(caption ? caption : u"");
    int px = x == INT32_MIN ? SDL_WINDOWPOS_UNDEFINED : x;
    int py = y == INT32_MIN ? SDL_WINDOWPOS_UNDEFINED : y;
    SDL_Window* s = SDL_CreateWindow(title.c_str(), px, py, std::max(client_w, 1), std::max(client_h, 1),
                                     SDL_WINDOW_HIDDEN);
    if (!s) return nullptr;
    WINDOW* w = new WINDOW;
    w->sdl = s;
    w->proc = proc;
    // Without a display the picture goes nowhere: it is written straight into the window's surface, with
    // no renderer and no texture between (each would hold another copy of the frame). SDL would otherwise
    // back a software window's surface with an OpenGL texture of its own. A desktop run takes the
    // accelerated renderer; SDL's software renderer is the fallback of both.
    const bool headless = headless_driver();
    if (headless) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    w->surface = headless && SDL_GetWindowSurface(s) != nullptr;
    w->renderer = headless ? nullptr : SDL_CreateRenderer(s, -1, 0);
    if (!w->renderer && !w->surface) w->renderer = SDL_CreateRenderer(s, -1, SDL_RENDERER_SOFTWARE);
    g_windows.push_back(w);
    return w;
}

void window_destroy(WINDOW* w)
{
    if (!alive(w)) return;
    if (w->proc) w->proc(w, WM_DESTROY, 0, 0);
    g_windows.erase(std::find(g_windows.begin(), g_windows.end(), w));
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), [w](const MSG& m) { return m.window == w; }),
                  g_queue.end());
    if (g_main == w) g_main = nullptr;
    if (w->texture) SDL_DestroyTexture(w->texture);
    if (w->renderer) SDL_DestroyRenderer(w->renderer);
    SDL_DestroyWindow(w->sdl);
    delete w;
}

void window_show(WINDOW* w, int show)
{
    if (!alive(w)) return;
    if (show)
        SDL_ShowWindow(w->sdl);
    else
        SDL_HideWindow(w->sdl);
}

int window_set_caption(WINDOW* w, const char16_t* caption)
{
    if (!alive(w)) return 1;
    SDL_SetWindowTitle(w->sdl, utf16_to_utf8(caption ? caption : u"").c_str());
    return 0;
}

void window_get_caption(WINDOW* w, char16_t* out, int cap)
{
    if (cap <= 0) return;
    out[0] = 0;
    if (!alive(w)) return;
    std::u16string t = utf8_to_utf16(SDL_GetWindowTitle(w->sdl));
    int n = std::min<int>((int)t.size(), cap - 1);
    std::memcpy(out, t.data(), n * sizeof(char16_t));
    out[n] = 0;
}

void window_get_client_size(WINDOW* w, int* cw, int* ch)
{
    int a = 0, b = 0;
    if (alive(w)) {
        if (w->renderer && SDL_GetRendererOutputSize(w->renderer, &a, &b) == 0 && a > 0 && b > 0) {
        } else {
            SDL_GetWindowSize(w->sdl, &a, &b);
        }
    }
    if (cw) *cw = a;
    if (ch) *ch = b;
}

void window_get_rect(WINDOW* w, RECT* out)
{
    // Client position and size: the position that window_create and window_set_pos take back.
    *out = {0, 0, 0, 0};
    if (!alive(w)) return;
    int x = 0, y = 0, cw = 0, ch = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    *out = {x, y, x + cw, y + ch};
}

void window_set_style(WINDOW* w, int style)
{
    if (!alive(w)) return;
    switch (style) {
    case WINDOW_STYLE_WINDOWED:
        SDL_SetWindowFullscreen(w->sdl, 0);
        SDL_SetWindowBordered(w->sdl, SDL_TRUE);
        break;
    case WINDOW_STYLE_BORDERLESS:
        SDL_SetWindowBordered(w->sdl, SDL_FALSE);
        SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        break;
    default:
        SDL_SetWindowBordered(w->sdl, SDL_FALSE);
        break;
    }
}

void window_set_pos(WINDOW* w, int x, int y, int cw, int ch, int topmost)
{
    if (!alive(w)) return;
    if (!(SDL_GetWindowFlags(w->sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP))) {
        if (cw > 0 && ch > 0) SDL_SetWindowSize(w->sdl, cw, ch);
        SDL_SetWindowPosition(w->sdl, x, y);
    }
    SDL_SetWindowAlwaysOnTop(w->sdl, topmost ? SDL_TRUE : SDL_FALSE);
    SDL_ShowWindow(w->sdl);
}

int window_set_exclusive(WINDOW* w, int enter, int width, int height, int rate)
{
    if (!alive(w)) return 1;
    if (!enter) return SDL_SetWindowFullscreen(w->sdl, 0) == 0 ? 0 : 1;
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    want.refresh_rate = rate;
    SDL_DisplayMode got{};
    if (!SDL_GetClosestDisplayMode(0, &want, &got)) return 1;
    if (SDL_SetWindowDisplayMode(w->sdl, &got) != 0) return 1;
    if (SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) != 0) return 1;
    // A driver without a screen (offscreen) leaves the window at its old size: it gets the mode's size, as
    // a screen would give it.
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    if (got.w > 0 && got.h > 0 && (cw != got.w || ch != got.h)) SDL_SetWindowSize(w->sdl, got.w, got.h);
    return 0;
}

void window_invalidate(WINDOW* w)
{
    if (!alive(w) || w->paint_queued) return;
    w->paint_queued = true;
    msg_post(w, WM_PAINT, 0, 0);
}

void window_set_main(WINDOW* w) { g_main = w; }

void window_set_icon(WINDOW* w, const uint32_t* bgra, int iw, int ih)
{
    if (!alive(w) || !bgra || iw <= 0 || ih <= 0) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(bgra), iw, ih, 32, iw * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_SetWindowIcon(w->sdl, s);
    SDL_FreeSurface(s);
}

// ---------------------------------------------------------------------------------------------------------
// Messages

int msg_peek(MSG* out)
{
    pump();
    if (!g_queue.empty()) {
        *out = g_queue.front();
        return 1;
    }
    return take_quit(out) ? 1 : 0;
}

int msg_get(MSG* out)
{
    for (;;) {
        pump();
        if (!g_queue.empty()) {
            *out = g_queue.front();
            g_queue.pop_front();
            if (out->message == WM_PAINT && alive(out->window)) out->window->paint_queued = false;
            return 1;
        }
        if (take_quit(out)) {
            g_quit_pending = false;
            return 0;
        }
        msg_wait();
    }
}

intptr_t msg_dispatch(const MSG* m)
{
    if (!alive(m->window) || !m->window->proc) return 0;
    return m->window->proc(m->window, m->message, m->wparam, m->lparam);
}

intptr_t msg_send(WINDOW* w, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (!alive(w) || !w->proc) return 0;
    return w->proc(w, message, wparam, lparam);
}

void msg_post(WINDOW* w, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (!alive(w)) return;
    g_queue.push_back({w, message, wparam, lparam});
}

void msg_post_quit(int code)
{
    g_quit_pending = true;
    g_quit_code = code;
}

void msg_wait()
{
    if (!g_queue.empty() || g_quit_pending) return;
    if (g_video_state == 0)
        SDL_WaitEventTimeout(nullptr, 50);
    else
        SDL_Delay(10);
    pump();
}

intptr_t def_window_proc(WINDOW* w, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WM_CLOSE) window_destroy(w);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Presenter

namespace {

// Where a picture of pw x ph goes in an output of ow x oh: all of it when the sizes match, else scaled to
// fit keeping its aspect, centred between black borders.
SDL_Rect letterbox(int pw, int ph, int ow, int oh)
{
    SDL_Rect dst{0, 0, pw, ph};
    if (ow > 0 && oh > 0 && (ow != pw || oh != ph)) {
        float a = (float)pw / (float)ph;
        if (a > (float)ow / (float)oh) {
            int h = (int)((float)ow / a);
            dst = {0, (oh - h) / 2, ow, h};
        } else {
            int wv = (int)((float)oh * a);
            dst = {(ow - wv) / 2, 0, wv, oh};
        }
    }
    return dst;
}

// The window's surface when the window presents through it and the surface holds 32-bit pixels laid out
// as the frames are (blue in the low byte; the top byte is not shown).
SDL_Surface* bgra_surface(WINDOW* w)
{
    SDL_Surface* s = w->surface ? SDL_GetWindowSurface(w->sdl) : nullptr;
    if (!s || s->w <= 0 || s->h <= 0) return nullptr;
    const uint32_t f = s->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888 ? s : nullptr;
}

// Presents into the window's surface, as SDL's software renderer would: black, then the picture copied
// 1:1 or scaled with nearest sampling. False when the surface cannot take it.
bool present_surface(WINDOW* w, const uint32_t* pixels, int pw, int ph, int pitch)
{
    SDL_Surface* s = SDL_GetWindowSurface(w->sdl);
    if (!s || s->w <= 0 || s->h <= 0) return false;
    const SDL_Rect dst = letterbox(pw, ph, s->w, s->h);
    if (bgra_surface(w) && dst.x == 0 && dst.y == 0 && dst.w == s->w && dst.h == s->h && dst.w == pw && dst.h == ph) {
        // The common case: a frame of the window's size, row by row.
        for (int y = 0; y < ph; ++y)
            std::memcpy(static_cast<uint8_t*>(s->pixels) + (size_t)y * (size_t)s->pitch,
                        pixels + (size_t)y * (size_t)pitch, (size_t)pw * 4);
    } else {
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), pw, ph, 32, pitch * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
        if (!src) return false;
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);  // the frame's alpha is not shown
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
        SDL_Rect at = dst;
        const int r = dst.w == pw && dst.h == ph ? SDL_BlitSurface(src, nullptr, s, &at)
                                                 : SDL_BlitScaled(src, nullptr, s, &at);
        SDL_FreeSurface(src);
        if (r != 0) return false;
    }
    SDL_UpdateWindowSurface(w->sdl);
    return true;
}

// A window whose surface failed presents through SDL's software renderer from then on.
bool fall_back_to_renderer(WINDOW* w)
{
    w->surface = false;
    if (!w->renderer) w->renderer = SDL_CreateRenderer(w->sdl, -1, SDL_RENDERER_SOFTWARE);
    return w->renderer != nullptr;
}

}  // namespace

void present_bgra(WINDOW* w, const uint32_t* pixels, int pw, int ph, int pitch)
{
    if (!alive(w) || !pixels || pw <= 0 || ph <= 0) return;
    if (w->surface) {
        if (present_surface(w, pixels, pw, ph, pitch)) {
            ++w->presents;
            return;
        }
        if (!fall_back_to_renderer(w)) return;
    }
    if (!w->renderer) return;
    if (!w->texture || w->tex_w != pw || w->tex_h != ph) {
        if (w->texture) SDL_DestroyTexture(w->texture);
        w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pw, ph);
        w->tex_w = w->texture ? pw : 0;
        w->tex_h = w->texture ? ph : 0;
        if (!w->texture) return;
        SDL_SetTextureBlendMode(w->texture, SDL_BLENDMODE_NONE);  // the frame's alpha is not shown
    }
    SDL_UpdateTexture(w->texture, nullptr, pixels, pitch * 4);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(w->renderer, &ow, &oh);
    const SDL_Rect dst = letterbox(pw, ph, ow, oh);
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer);
    SDL_RenderCopy(w->renderer, w->texture, nullptr, &dst);
    SDL_RenderPresent(w->renderer);
    ++w->presents;
}

void present_black(WINDOW* w)
{
    if (!alive(w)) return;
    if (w->surface) {
        SDL_Surface* s = SDL_GetWindowSurface(w->sdl);
        if (s && SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0)) == 0) {
            SDL_UpdateWindowSurface(w->sdl);
            ++w->presents;
            return;
        }
        if (!fall_back_to_renderer(w)) return;
    }
    if (!w->renderer) return;
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer);
    SDL_RenderPresent(w->renderer);
    ++w->presents;
}

uint32_t* present_pixels(WINDOW* w, int* pw, int* ph, int* pitch)
{
    *pw = *ph = *pitch = 0;
    SDL_Surface* s = alive(w) ? bgra_surface(w) : nullptr;
    if (!s || s->pitch % 4) return nullptr;
    *pw = s->w;
    *ph = s->h;
    *pitch = s->pitch / 4;
    return static_cast<uint32_t*>(s->pixels);
}

void present_pixels_show(WINDOW* w)
{
    if (!alive(w) || !w->surface) return;
    SDL_UpdateWindowSurface(w->sdl);
    ++w->presents;
}

void* window_gl_surface(WINDOW* w)
{
    if (!alive(w) || headless_driver()) return nullptr;
    return w->sdl;
}

void window_count_present(WINDOW* w)
{
    if (alive(w)) ++w->presents;
}

uint64_t present_count(WINDOW* w) { return alive(w) ? w->presents : 0; }

const char* present_renderer(WINDOW* w)
{
    if (alive(w) && w->surface) return "surface";
    SDL_RendererInfo info;
    if (!alive(w) || !w->renderer || SDL_GetRendererInfo(w->renderer, &info) != 0 || !info.name) return "";
    return info.name;
}

// ---------------------------------------------------------------------------------------------------------
// Displays

void display_desktop_size(int* w, int* h)
{
    SDL_DisplayMode m{};
    if (video_init() == 0 && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
        *w = m.w;
        *h = m.h;
        return;
    }
    *w = 1024;
    *h = 768;
}

void display_virtual_rect(RECT* out)
{
    int dw, dh;
    display_desktop_size(&dw, &dh);
    *out = {0, 0, dw, dh};
    if (video_init() != 0) return;
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        if (i == 0) *out = {r.x, r.y, r.x + r.w, r.y + r.h};
        out->left = std::min(out->left, r.x);
        out->top = std::min(out->top, r.y);
        out->right = std::max(out->right, r.x + r.w);
        out->bottom = std::max(out->bottom, r.y + r.h);
    }
}

static int bits_of(uint32_t format)
{
    int b = SDL_BITSPERPIXEL(format);
    return b == 24 && SDL_BYTESPERPIXEL(format) == 4 ? 32 : b;
}

// A driver without a real screen (offscreen, dummy) lists one mode of 0 x 0 pixels in no format: such a
// display offers its desktop size in 32 bits, so that full screen can be entered there as on a desktop.
static DISPLAY_MODE desktop_mode()
{
    int w, h;
    display_desktop_size(&w, &h);
    return {w, h, 32, 60};
}

int display_modes(DISPLAY_MODE* out, int cap)
{
    if (video_init() != 0) return 0;
    int n = SDL_GetNumDisplayModes(0);
    int k = 0;
    for (int i = 0; i < n && k < cap; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0 || bits_of(m.format) <= 0) continue;
        out[k++] = {m.w, m.h, bits_of(m.format), m.refresh_rate};
    }
    if (k == 0 && cap > 0) out[k++] = desktop_mode();
    return k;
}

int display_current_mode(DISPLAY_MODE* out)
{
    SDL_DisplayMode m{};
    if (video_init() != 0 || SDL_GetCurrentDisplayMode(0, &m) != 0) {
        *out = desktop_mode();
        return 1;
    }
    *out = m.w > 0 && m.h > 0 && bits_of(m.format) > 0 ? DISPLAY_MODE{m.w, m.h, bits_of(m.format), m.refresh_rate}
                                                       : desktop_mode();
    return 0;
}

}  // namespace platform
