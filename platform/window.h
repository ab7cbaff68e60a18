#pragma once
// The game window over SDL2: one top-level window, its events translated into the small message vocabulary
// that the shell's window procedure handles, a message queue with peek/get/dispatch, the presenter that shows
// a BGRA picture in the window, display modes and full screen.
//
// Everything here runs on the main thread. Without a display (SDL_VIDEODRIVER=offscreen or dummy) windows
// still exist, with nothing shown; SIGINT and SIGTERM arrive as a close request to the main window.
#include <cstdint>

namespace platform {

struct WINDOW;  // opaque

// Messages (values as the original platform numbers them).
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;

struct MSG {
    WINDOW* window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

using WNDPROC = intptr_t (*)(WINDOW* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

struct RECT {
    int32_t left, top, right, bottom;
};

// Window styles by display mode.
constexpr int WINDOW_STYLE_WINDOWED = 0;   // caption, system menu, minimise box
constexpr int WINDOW_STYLE_EXCLUSIVE = 1;  // full screen at a chosen resolution
constexpr int WINDOW_STYLE_BORDERLESS = 2; // full screen at the desktop resolution

// Starts the video subsystem (once; later calls only return the first result). 0 ok, 1 failed.
int video_init();
// Name of the running video driver ("x11", "wayland", "offscreen", ...), or "" before video_init.
const char* video_driver();

// Creates the window with the given client size at (x, y) (CW_USEDEFAULT-like when x or y is INT32_MIN),
// hidden until window_show. Null on failure.
WINDOW* window_create(const char16_t* caption, int x, int y, int client_w, int client_h, WNDPROC proc);
// Sends WM_DESTROY to the window procedure, then destroys the window. Messages for it are dropped.
void window_destroy(WINDOW* window);
void window_show(WINDOW* window, int show);
int window_set_caption(WINDOW* window, const char16_t* caption);
// Current caption (at most cap units with the terminator).
void window_get_caption(WINDOW* window, char16_t* out, int cap);
void window_get_client_size(WINDOW* window, int* w, int* h);
// Window rectangle in screen coordinates: the client area's position and size.
void window_get_rect(WINDOW* window, RECT* out);
void window_set_style(WINDOW* window, int style);
// Moves and sizes the window (client size); topmost keeps it above others where supported.
void window_set_pos(WINDOW* window, int x, int y, int client_w, int client_h, int topmost);
// Exclusive full screen at w x h (bits and rate as chosen) or leaves it. 0 ok, 1 failed.
int window_set_exclusive(WINDOW* window, int enter, int w, int h, int rate);
// Queues a WM_PAINT.
void window_invalidate(WINDOW* window);
// The main window: the one that receives the close request of SIGINT/SIGTERM.
void window_set_main(WINDOW* window);
// Small window icon from a BGRA picture (w x h), or none with null pixels.
void window_set_icon(WINDOW* window, const uint32_t* bgra, int w, int h);

// Message queue.
// 1 when a message waits (it stays queued); pumps the platform's events first.
int msg_peek(MSG* out);
// Removes the next message, waiting for one; 0 when it is WM_QUIT, else 1.
int msg_get(MSG* out);
// Calls the window procedure of the message's window (nothing for a destroyed window).
intptr_t msg_dispatch(const MSG* msg);
// Calls the window procedure at once.
intptr_t msg_send(WINDOW* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void msg_post(WINDOW* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void msg_post_quit(int code);
// Waits until a message arrives (or a short while has passed).
void msg_wait();
// Default handling: WM_CLOSE destroys the window; everything else gives 0.
intptr_t def_window_proc(WINDOW* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Presenter: shows a BGRA picture (rows top to bottom, pitch in pixels) in the window's client area.
// A picture of the client size is shown 1:1; another size is scaled into it keeping its aspect, with black
// borders.
void present_bgra(WINDOW* window, const uint32_t* pixels, int w, int h, int pitch);
// Fills the client area with black and shows it.
void present_black(WINDOW* window);
// The window's own pixels of its client area (BGRA, rows top to bottom, pitch in pixels) for drawing a
// picture in place of handing one to present_bgra: only when the window presents through its surface
// (headless runs), null otherwise. present_pixels_show shows what was drawn and counts it as presented.
uint32_t* present_pixels(WINDOW* window, int* w, int* h, int* pitch);
void present_pixels_show(WINDOW* window);
// The window's own surface for a drawing device that shows its frame itself (the SDL window of a desktop
// run), or null when there is none (headless runs, which present through present_bgra).
void* window_gl_surface(WINDOW* window);
// Counts a picture that a drawing device showed on the window's surface itself.
void window_count_present(WINDOW* window);
// Number of pictures presented so far (for tests and frame-rate checks).
uint64_t present_count(WINDOW* window);
// Name of the SDL renderer that presents, "surface" for a window that presents through its own surface
// (headless runs), or "" when there is none.
const char* present_renderer(WINDOW* window);

// Displays.
struct DISPLAY_MODE {
    int width, height, bits, rate;
};
// Size of the desktop of the first display (1024 x 768 when no display can be asked).
void display_desktop_size(int* w, int* h);
// Union of all displays (the virtual screen).
void display_virtual_rect(RECT* out);
// The modes of the first display; returns the number written (at most cap).
int display_modes(DISPLAY_MODE* out, int cap);
// The current mode of the first display.
int display_current_mode(DISPLAY_MODE* out);

}  // namespace platform
