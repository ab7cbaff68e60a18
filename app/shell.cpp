#include "app/shell.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/game_sound.h"
#include "app/placeholder_mode.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "engine/base/display.h"
#include "engine/base/file.h"
#include "engine/base/frame_timer.h"
#include "engine/base/mode_manager.h"
#include "engine/base/platform_helpers.h"
#include "engine/base/random.h"
#include "engine/base/str.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/memory.h"
#include "platform/msgbox.h"

using namespace platform;

namespace {

APP_STATE g_state;
MUTEX_HOLDER g_instance;
constexpr int kWorkBufferBKb = 2046;
constexpr int kModeSlots = 32;

// Software presentation until the graphics facade exists: the screens draw into a frame of the logical
// size, which each frame is stretched into the GDI view and shown.
CGDI_VIEW g_view;
std::vector<uint32_t> g_frame;

void present_create()
{
    APP_STATE& s = g_state;
    g_frame.assign((size_t)s.logical_w * (size_t)s.logical_h, 0xFF000000u);
    gdiview_construct(&g_view, s.window);
    int cw = 0, ch = 0;
    window_get_client_size(s.window, &cw, &ch);
    if (cw <= 0 || ch <= 0) {
        cw = (int)(s.logical_w * s.scale_x);
        ch = (int)(s.logical_h * s.scale_y);
    }
    gdiview_create(&g_view, cw, ch, 32, 0, 0);
}

void present_frame()
{
    if (g_frame.empty()) return;
    gdiview_draw_dib(&g_view, g_frame.data(), g_state.logical_w, g_state.logical_h);
    gdiview_paint(&g_view);
}

// The window-sized back buffer is made again whenever the picture's size in the window changes.
void present_resize(int width, int height, int margin_x, int margin_y)
{
    if (!g_view.window) return;
    if (width == g_view.width - 2 * g_view.margin_x && height == g_view.height - 2 * g_view.margin_y &&
        margin_x == g_view.margin_x && margin_y == g_view.margin_y)
        return;
    gdiview_recreate(&g_view, 1, width + 2 * margin_x, height + 2 * margin_y, margin_x, margin_y);
}

void present_release()
{
    gdiview_release(&g_view);
    g_view.window = nullptr;
    g_frame.clear();
    g_frame.shrink_to_fit();
}

// The graphics facade draws the screens; each frame its screen picture becomes the presented frame.
bool g_gx_up = false;

void copy_gx_frame()
{
    CG2D* g = g_gx_up ? gx_g2d() : nullptr;
    if (!g || g_frame.empty()) return;
    int32_t w = 0, h = 0;
    if (g2d_get_image_size(g, GX_SLOT_SCREEN, &w, &h) || w != g_state.logical_w || h != g_state.logical_h) return;
    const uint32_t* px = g2d_get_pixels(g, GX_SLOT_SCREEN);
    if (!px) return;
    for (size_t i = 0; i < g_frame.size(); ++i) g_frame[i] = px[i] | 0xFF000000u;
}

// ZEM_FRAME_DUMP names a BMP file; the presented frame number ZEM_FRAME_DUMP_AT (default 1) is written
// there, so that a run without a display can be looked at.
void dump_frame(uint64_t frame)
{
    const char* path = std::getenv("ZEM_FRAME_DUMP");
    if (!path || !*path || g_frame.empty()) return;
    const char* at = std::getenv("ZEM_FRAME_DUMP_AT");
    const long long want = at && *at ? std::atoll(at) : 1;
    if ((long long)frame != want) return;
    const int w = g_state.logical_w, h = g_state.logical_h;
    const uint32_t row = (uint32_t)w * 3u + 3u & ~3u, size = 54u + row * (uint32_t)h;
    std::vector<uint8_t> bmp(size, 0);
    auto put32 = [&](size_t at_, uint32_t v) { for (int i = 0; i < 4; ++i) bmp[at_ + i] = (uint8_t)(v >> (8 * i)); };
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, (uint32_t)w);
    put32(22, (uint32_t)h);
    bmp[26] = 1, bmp[28] = 24;
    put32(34, row * (uint32_t)h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = &g_frame[(size_t)(h - 1 - y) * (size_t)w];
        uint8_t* dst = &bmp[54 + (size_t)y * row];
        for (int x = 0; x < w; ++x) {
            dst[x * 3] = (uint8_t)src[x], dst[x * 3 + 1] = (uint8_t)(src[x] >> 8), dst[x * 3 + 2] = (uint8_t)(src[x] >> 16);
        }
    }
    if (std::FILE* f = std::fopen(path, "wb")) {
        std::fwrite(bmp.data(), 1, bmp.size(), f);
        std::fclose(f);
    }
}

float screen_frame_delta() { return g_state.frame_timer ? frame_timer_delta(g_state.frame_timer) : 1.0f; }

void screen_window_size_of_shell(int* w, int* h)
{
    *w = g_state.logical_w;
    *h = g_state.logical_h;
}

void show_box(const char16_t* text, const char16_t* caption, uint32_t type) { msgbox_show(text, caption, type); }

void print_frame_stats(uint64_t frames, uint32_t start_ms)
{
    if (!std::getenv("ZEM_FRAME_STATS")) return;
    uint32_t ms = clock_ms() - start_ms;
    std::fprintf(stderr, "frames: %llu in %u ms (%.1f per second)\n", (unsigned long long)frames, ms,
                 ms ? frames * 1000.0 / ms : 0.0);
}

}  // namespace

APP_STATE* app_state() { return &g_state; }
uint32_t* app_frame_pixels() { return g_frame.empty() ? nullptr : g_frame.data(); }

// ---------------------------------------------------------------------------------------------------------
// Life of the program

int app_winmain(int argc, char** argv, int show)
{
    std::vector<std::u16string> words;
    for (int i = 0; i < argc; ++i) words.push_back(utf8_to_utf16(argv[i]));
    std::vector<const char16_t*> args;
    for (const std::u16string& w : words) args.push_back(w.c_str());
    args.push_back(nullptr);
    return app_main(argc, args.data(), show);
}

int app_main(int argc, const char16_t* const* args, int show)
{
    std::memset(&g_state, 0, sizeof g_state);
    if (!mutex_acquire_single(&g_instance, APP_TITLE_TEXT)) {
        show_box(app_message_text(0), APP_TITLE_TEXT, MB_OK | MB_ICONWARNING);
        mutex_close(&g_instance);
        return 0;
    }
    app_clear_exit_text();

    for (int i = 1; i < argc; ++i) {
        if (args[i] && !str_cmp_w(args[i], u"/i")) {
            char16_t text[APP_EXIT_TEXT_CHARS];
            str_format_n_w(text, APP_EXIT_TEXT_CHARS, app_message_text(1), u"ZEM_ADV_KRV", u"V3.6.1.1", u"",
                           u"professional");
            show_box(text, u"program information", MB_OK | MB_ICONINFORMATION);
        }
    }

    if (app_startup_pre_window()) {
        if (app_exit_text()[0]) show_box(app_exit_text(), APP_TITLE_TEXT, MB_OK | MB_ICONWARNING);
        app_shutdown();
    } else if (app_create_window(show)) {
        app_shutdown();
    } else if (app_startup_post_window()) {
        show_box(app_exit_text(), app_box_caption(), MB_OK | MB_ICONWARNING);
        app_shutdown();
        if (g_state.window) window_destroy(g_state.window);
    } else {
        mode_change_now(g_state.modes, 0);
        g_state.main_loop_running = 1;
        const uint32_t start = clock_ms();
        for (;;) {
            MSG m;
            if (msg_peek(&m)) {
                if (!msg_get(&m)) break;  // WM_QUIT, posted with 0 by the window's destruction
                msg_dispatch(&m);
            } else if (g_state.frames_running == 1) {
                app_frame();
                clock_sleep_ms((uint32_t)std::max(0, cfg_get_system()->frame_wait_ms));
            } else {
                msg_wait();
            }
        }
        print_frame_stats(g_state.frame_count, start);
    }
    mutex_close(&g_instance);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Start-up

int app_startup_pre_window()
{
    APP_STATE& s = g_state;
    s.frame_timer = nullptr;
    s.worker[0] = s.worker[1] = nullptr;
    s.modes = nullptr;
    archive_table_clear();

    app_clear_global_block();
    char16_t module[STR_MAX_PATH];
    if (path_module_dir(nullptr, module, 1) || app_set_module_folder(module)) return 1;

    s.main_loop_running = 0;
    s.window_active = 1;
    s.frames_running = 1;
    s.offset_x = s.offset_y = 0;

    video_init();  // the desktop and DPI questions below go to the same video driver as the window
    CDPI_SCALE dpi;
    s.scale_x = dpi_scale_x(&dpi);
    s.scale_y = dpi_scale_y(&dpi);

    if (cfg_load(0, 0)) return 1;
    cfg_logical_size(&s.logical_w, &s.logical_h);

    if (app_make_save_folder(cfg_get_system()->game_folder)) {
        app_set_exit_message(14);
        return 1;
    }
    if (app_check_dx_runtime()) return 1;
    app_load_window_pos();
    return 0;
}

int app_check_dx_runtime()
{
    // The graphics runtime is part of the platform here; the check always finds it.
    if (!(cfg_get_system()->flags & 0x01000000)) return 0;
    return d3dx9_present() == 0 ? 0 : 1;
}

void app_load_window_pos()
{
    // The system save keeps the last position; until it is read, the platform chooses.
    g_state.saved_x = INT32_MIN;
    g_state.saved_y = INT32_MIN;
}

int app_create_window(int show)
{
    APP_STATE& s = g_state;
    int cw = (int)((float)s.logical_w * s.scale_x);
    int ch = (int)((float)s.logical_h * s.scale_y);
    s.window = window_create(cfg_get_system()->caption_wide2, s.saved_x, s.saved_y, cw, ch, app_wnd_proc);
    if (!s.window) return 1;
    window_set_main(s.window);
    CDISPLAY* d = display_global();
    disp_construct(d);
    disp_init(d, s.window, s.logical_w, s.logical_h, DISPLAY_WINDOWED);
    disp_set_dpi(d, s.scale_x, s.scale_y);
    window_show(s.window, show);
    return 0;
}

int app_startup_post_window()
{
    APP_STATE& s = g_state;
    const SYSTEM_CONFIG* sc = cfg_get_system();

    if (!workbuf_alloc(workbuf_a(), sc->workbuf_a_mb * 1024) || !workbuf_alloc(workbuf_b(), kWorkBufferBKb)) {
        app_set_exit_message(14);
        return 1;
    }

    present_create();
    if (game_input_init(s.window)) return 1;
    game_input_update_transform();

    s.frame_timer = new CFRAME_TIMER;
    frame_timer_init(s.frame_timer, 60.0f, 30.0f);

    for (int i = 0; i < 2; ++i) {
        if (i == 1 && !sc->loader_thread) break;
        s.worker[i] = new CWORKER_THREAD;
        thread_construct(s.worker[i]);
        thread_create(s.worker[i], THREAD_PRIORITY_NORMAL);
    }

    s.modes = mode_manager_init(kModeSlots);
    placeholder_register_modes(s.modes);

    // The screens: graphics facade, fonts, and the boot (mode 0) and game (mode 2) screens.
    if (gx_init(s.window, 0, s.logical_w, s.logical_h, 32, 1.0f, 1.0f, nullptr, 0) == 0) {
        g_gx_up = true;
        gx_attach_mode_manager(s.modes);
        gxfont_cache_create();
        gxfont_use_g2d(gx_g2d());
        gxfont_dc_init();
        SCREEN_LINKS* sl = screen_links();
        sl->modes = s.modes;
        sl->worker0 = s.worker[0];
        sl->frame_delta = screen_frame_delta;
        sl->window_size = screen_window_size_of_shell;
        sl->now_ms = clock_ms;
        APP_GAME_LINKS* gl = app_game_links();
        gl->frame_timer = s.frame_timer;
        gl->main_loop_running = 1;
        screens_register(s.modes);
        GAME_INPUT_HOOKS hooks{};
        hooks.modes = s.modes;
        hooks.switch_window_mode = app_switch_window_mode;
        game_input_bind(&hooks);
        game_input_set_hooks(&hooks);
    }

    // Sound after the screens; the movie player exists first so the sound layer can hand it the device.
    game_movie_create();
    if (sound_init() == 1) return 1;
    sound_apply_volumes();
    sound_attach_mode_manager(s.modes);

    rnd_seed(clock_ms());
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Frame and window procedure

int app_frame()
{
    APP_STATE& s = g_state;
    if (app_check_device_lost()) return 1;
    frame_timer_tick(s.frame_timer);
    mode_manager_run(s.modes);
    sound_update_all(screen_frame_delta());
    int quit = mode_manager_quit_code(s.modes) != 0 || !mode_manager_running(s.modes);
    copy_gx_frame();
    present_frame();
    const uint64_t presented = std::atomic_ref<uint64_t>(s.frame_count).fetch_add(1, std::memory_order_relaxed) + 1;
    dump_frame(presented);
    if (quit) msg_send(s.window, WM_CLOSE, 0, 0);
    return 0;
}

int app_check_device_lost()
{
    // The software renderer has no device to lose.
    return 0;
}

intptr_t app_wnd_proc(WINDOW* window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    APP_STATE& s = g_state;
    switch (message) {
    case WM_DESTROY:
        msg_post_quit(0);
        if (window == s.window) s.window = nullptr;
        return 0;
    case WM_ACTIVATE: {
        int active = wparam == WA_ACTIVE || wparam == WA_CLICKACTIVE;
        s.window_active = active;
        if (!s.main_loop_running) return 0;
        if (active && s.frames_running != 1) {
            app_on_activate();
            s.frames_running = 1;
        } else if (!active && s.frames_running != 0) {
            app_on_deactivate();
            s.frames_running = 0;
        }
        return 0;
    }
    case WM_PAINT:
        if (g_view.pixels) gdiview_paint(&g_view);
        return 0;
    case WM_CLOSE:
        if (s.main_loop_running) {
            app_on_close_request();
            app_on_deactivate();
        }
        app_shutdown();
        s.main_loop_running = 0;
        return def_window_proc(window, message, wparam, lparam);
    case WM_ERASEBKGND:
        return 0;
    case WM_CHAR:
        app_on_char((uint32_t)wparam);
        return 0;
    case WM_MOVE:
        app_apply_display();
        return 0;
    default:
        return def_window_proc(window, message, wparam, lparam);
    }
}

void app_on_activate()
{
    APP_STATE& s = g_state;
    if (s.mode_switching) return;
    s.activation_time = clock_ms();
    if (s.frame_timer) frame_timer_reset(s.frame_timer, 0.0f);
}

void app_on_deactivate()
{
    if (g_state.mode_switching) return;
    app_suspend_save_check();
}

int app_on_close_request() { return 1; }

void app_on_char(uint32_t) {}

int app_suspend_save_check()
{
    if (!cfg_get_system()->auto_save) return 0;
    // The automatic save needs the game screen and its save job; nothing to save before they exist.
    return 0;
}

int app_is_idle_after_resume()
{
    return g_state.window_active && (uint32_t)(clock_ms() - g_state.activation_time) >= 500u;
}

int app_free_memory_mb() { return memory_available_mb(); }

// ---------------------------------------------------------------------------------------------------------
// Display modes and window state

int app_set_screen_mode(int mode)
{
    APP_STATE& s = g_state;
    s.mode_switching = 1;
    if (mode < 0 || mode > 2 || disp_set_mode(display_global(), mode, 0, 0, 0, 1, 1)) {
        s.mode_switching = 0;
        return 1;
    }
    CDISPLAY* d = display_global();
    disp_get_offset(d, &s.offset_x, &s.offset_y);
    disp_get_scale(d, &s.scale_x, &s.scale_y);
    int rw, rh;
    disp_get_resolution(d, &rw, &rh);
    present_resize((int)(rw * s.scale_x), (int)(rh * s.scale_y), s.offset_x, s.offset_y);
    game_input_update_transform();
    s.mode_switching = 0;
    return 0;
}

int app_switch_window_mode(int mode)
{
    int r = app_set_screen_mode(mode);
    app_update_cursor_scale();
    return r;
}

void app_update_cursor_scale()
{
    // The hit-area list takes the offset and scale from the shell state when it exists.
}

void app_apply_display()
{
    disp_refit_borderless(display_global());
    game_input_update_transform();
}

int app_window_pos_storable(const RECT& w, const RECT& v)
{
    return w.left + w.right >= 2 * v.left && w.left < v.right && w.top + w.bottom >= 2 * v.top && w.top < v.bottom;
}

void app_store_window_pos()
{
    if (!g_state.window) return;
    RECT r, v;
    window_get_rect(g_state.window, &r);
    display_virtual_rect(&v);
    if (!app_window_pos_storable(r, v)) return;
    g_state.saved_x = r.left;
    g_state.saved_y = r.top;
}

int app_set_caption(const char16_t* caption)
{
    if (!g_state.window || !caption) return 1;
    char16_t cur[256];
    window_get_caption(g_state.window, cur, 256);
    if (!str_ncmp_w(cur, caption, 256)) return 0;
    return window_set_caption(g_state.window, caption);
}

// ---------------------------------------------------------------------------------------------------------
// Shut-down

void app_shutdown()
{
    APP_STATE& s = g_state;
    if (s.modes) {
        mode_manager_term(s.modes);
        mode_manager_delete(s.modes);
        s.modes = nullptr;
    }
    for (CWORKER_THREAD*& w : s.worker) {
        if (!w) continue;
        thread_destruct(w);
        delete w;
        w = nullptr;
    }
    if (s.frame_timer) {
        frame_timer_term(s.frame_timer);
        delete s.frame_timer;
        s.frame_timer = nullptr;
    }
    if (g_gx_up) app_game_term();
    // The sound layer takes its device back from the movie player, so it goes first.
    sound_term();
    game_movie_destroy();
    if (display_global()->mode != DISPLAY_WINDOWED && s.window) {
        app_switch_window_mode(DISPLAY_WINDOWED);
    } else if (s.main_loop_running) {
        app_store_window_pos();
    }
    game_input_term();
    present_release();
    if (g_gx_up) {
        gxfont_use_g2d(nullptr);
        gxfont_gdi_destroy_all();
        gxfont_cache_destroy();
        gx_shutdown();
        g_gx_up = false;
    }
    archive_close_all();
    workbuf_free(workbuf_b());
    workbuf_free(workbuf_a());
}
