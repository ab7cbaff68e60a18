#include "app/shell.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/game_layer.h"
#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/text_input.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_sound.h"
#include "Classes/script/script_timer.h"
#include "Classes/mode/options_settings.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/title_screen.h"
#include "engine/base/display.h"
#include "engine/base/file.h"
#include "engine/base/frame_timer.h"
#include "engine/base/hit_area.h"
#include "engine/base/movie_player.h"
#include "engine/base/sound_device.h"
#include "engine/base/sound_manager.h"
#include "engine/base/mode_manager.h"
#include "engine/base/platform_helpers.h"
#include "engine/base/random.h"
#include "engine/base/str.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/window_icon.h"
#include "platform/fs.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/audio.h"
#include "platform/memory.h"
#include "platform/msgbox.h"

using namespace platform;

namespace {

APP_STATE g_state;
MUTEX_HOLDER g_instance;
constexpr int kWorkBufferBKb = 2046;
constexpr int kModeSlots = 32;

WINDOW_ICON g_icon;
bool g_gx_up = false;
int g_quit_code = 0;  // the mode manager's quit code, kept when the shut-down deletes the manager

// ZEM_FRAME_DUMP names a BMP file; the presented frame number ZEM_FRAME_DUMP_AT (default 1) is written
// there, so that a run without a display can be looked at. ZEM_FRAME_DUMP_AT=last writes the last frame
// shown when the window closes (a movie's picture when one is playing). ZEM_FRAME_DUMP_EVERY=N also writes
// every Nth presented frame beside it, its number in six digits before the extension ("f.bmp" gives
// "f-000060.bmp"), so that a run can be followed along its way.
const char* frame_dump_path()
{
    const char* path = std::getenv("ZEM_FRAME_DUMP");
    return path && *path ? path : nullptr;
}

bool frame_dump_last()
{
    const char* at = std::getenv("ZEM_FRAME_DUMP_AT");
    return at && !std::strcmp(at, "last");
}

void write_bmp(const char* path, const uint32_t* px, int32_t w, int32_t h, int32_t pitch)
{
    const uint32_t row = ((uint32_t)w * 3u + 3u) & ~3u, size = 54u + row * (uint32_t)h;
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
        const uint32_t* src = &px[(size_t)(h - 1 - y) * (size_t)pitch];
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

void write_frame(const char* path)
{
    if (game_movie_is_playing()) {
        // The movie's picture on black, as the window shows it; black alone before its first picture.
        const int32_t w = g_state.logical_w, h = g_state.logical_h;
        if (w <= 0 || h <= 0) return;
        std::vector<uint32_t> canvas((size_t)w * (size_t)h, 0xFF000000u);
        movie_draw(game_movie_player(), canvas.data(), w, h, w);
        write_bmp(path, canvas.data(), w, h, w);
        return;
    }
    int32_t w = 0, h = 0, pitch = 0;
    const uint32_t* frame_px = g_gx_up ? gx_frame_lock(&w, &h, &pitch) : nullptr;
    if (!frame_px) return;
    if (w > 0 && h > 0) write_bmp(path, frame_px, w, h, pitch);
    gx_frame_unlock();
}

// The period of ZEM_FRAME_DUMP_EVERY, 0 when it is not set; another value than a positive number is refused
// with a message at the first frame.
uint64_t frame_dump_every(uint64_t frame)
{
    const char* v = std::getenv("ZEM_FRAME_DUMP_EVERY");
    if (!v || !*v) return 0;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    if (*end || n < 1) {
        if (frame == 1) std::fprintf(stderr, "ZEM_FRAME_DUMP_EVERY: %s: not a number of frames; ignored\n", v);
        return 0;
    }
    return (uint64_t)n;
}

void dump_frame(uint64_t frame)
{
    const char* path = frame_dump_path();
    if (!path) return;
    const uint64_t every = frame_dump_every(frame);
    if (every && frame % every == 0) {
        std::string numbered = path;
        const size_t slash = numbered.rfind('/'), dot = numbered.rfind('.');
        const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : numbered.size();
        char number[32];
        std::snprintf(number, sizeof number, "-%06llu", (unsigned long long)frame);
        numbered.insert(at, number);
        write_frame(numbered.c_str());
    }
    if (frame_dump_last()) return;
    const char* at = std::getenv("ZEM_FRAME_DUMP_AT");
    const long long want = at && *at ? std::atoll(at) : 1;
    if ((long long)frame == want) write_frame(path);
}

void dump_last_frame()
{
    const char* path = frame_dump_path();
    if (path && frame_dump_last() && g_state.frame_count > 0) write_frame(path);
}

// ZEM_FIXED_FRAME_MS=N (1-1000): every frame moves the game's clock on by exactly N ms, the loop does not
// sleep and the mixer mixes exactly the frame's share of sound on the main thread, so that a run with the
// same data and input gives the same frames and the same sound whatever the machine's load.
uint32_t fixed_frame_ms_from_env()
{
    const char* v = std::getenv("ZEM_FIXED_FRAME_MS");
    if (!v || !*v) return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end || n < 1 || n > 1000) {
        std::fprintf(stderr, "ZEM_FIXED_FRAME_MS: %s: not a number of milliseconds from 1 to 1000; ignored\n", v);
        return 0;
    }
    return (uint32_t)n;
}

float screen_frame_delta() { return g_state.frame_timer ? frame_timer_delta(g_state.frame_timer) : 1.0f; }

void screen_window_size_of_shell(int* w, int* h)
{
    *w = g_state.logical_w;
    *h = g_state.logical_h;
}

// The boot renames the window after a language change (caption text of the system code page).
void boot_set_caption(const char* text)
{
    char16_t wide[256];
    str_ansi_to_wide(wide, text ? text : "", 256);
    app_set_caption(wide);
}

// A borderless full-screen window that was moved off the screen's corner is fitted again.
void boot_refit_borderless()
{
    if (!g_state.window || syssave_get_settings1()->screen_mode != 2) return;
    RECT r;
    window_get_rect(g_state.window, &r);
    if (r.left != 0 || r.top != 0) app_apply_display();
}

// The main window hides while a program the script runs has the screen, and is drawn again after it.
void show_main_window(int show)
{
    if (g_state.window) window_show(g_state.window, show);
}
void refresh_main_window()
{
    if (g_state.window) window_invalidate(g_state.window);
}

void show_box(const char16_t* text, const char16_t* caption, uint32_t type) { msgbox_show(text, caption, type); }

int run_program(int argc, const char16_t* const* args, int show);

void print_frame_stats(uint64_t frames, uint32_t start_ms)
{
    if (!std::getenv("ZEM_FRAME_STATS")) return;
    uint32_t ms = clock_ms() - start_ms;
    // A renderer that could not start has fallen back to the software one by now.
    const char* renderer = cfg_get_renderer_kind() == GX_RENDERER_DIRECT3D ? "device" : "software";
    std::fprintf(stderr, "frames: %llu in %u ms (%.1f per second), renderer: %s\n", (unsigned long long)frames, ms,
                 ms ? frames * 1000.0 / ms : 0.0, renderer);
}

}  // namespace

// The end of a frame under the fixed clock: the clock moves on and the mixer catches up with it.
void app_fixed_frame_end()
{
    const uint64_t before = clock_fixed_elapsed_ms();
    clock_fixed_step();
    const uint64_t after = clock_fixed_elapsed_ms();
    CSOUND_MANAGER* m = sound_get_manager();
    if (!m || !m->device || !m->device->audio) return;
    const uint64_t frames = after * kAudioMixRate / 1000 - before * kAudioMixRate / 1000;
    audio_pump(m->device->audio, (uint32_t)frames);
}

APP_STATE* app_state() { return &g_state; }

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
    g_quit_code = 0;
    const uint32_t fixed_ms = fixed_frame_ms_from_env();
    const AudioDriver audio_driver = audio_get_driver();
    if (fixed_ms) {
        clock_fixed_install(fixed_ms);
        audio_set_driver(AUDIO_DRIVER_PUMP);
    }
    const int r = run_program(argc, args, show);
    if (fixed_ms) {
        clock_fake_remove();
        audio_set_driver(audio_driver);
    }
    return r;
}

namespace {

int run_program(int argc, const char16_t* const* args, int show)
{
    if (!mutex_acquire_single(&g_instance, APP_TITLE_TEXT)) {
        show_box(app_message_text(0), APP_TITLE_TEXT, MB_OK | MB_ICONWARNING);
        mutex_close(&g_instance);
        return 1;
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

    // The exit code says whether the program failed: 1 for a failed start-up or a screen that ended the
    // program with a failure code, 0 for a normal end.
    int exit_code = 1;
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
                if (clock_fixed_frame_ms())
                    app_fixed_frame_end();
                else
                    clock_sleep_ms((uint32_t)std::max(0, cfg_get_system()->frame_wait_ms));
            } else {
                msg_wait();
            }
        }
        print_frame_stats(g_state.frame_count, start);
        exit_code = g_quit_code != 0 ? 1 : 0;
        // A failure that wrote its reason (a missing or damaged data file) says it once the window is gone.
        if (exit_code && app_exit_text()[0]) show_box(app_exit_text(), app_box_caption(), MB_OK | MB_ICONWARNING);
    }
    mutex_close(&g_instance);
    return exit_code;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Start-up

int app_startup_pre_window()
{
    APP_STATE& s = g_state;
    s.frame_timer = nullptr;
    s.worker[0] = s.worker[1] = nullptr;
    s.modes = nullptr;
    archive_table_clear();
    game_input_clear();
    gx_reset_pointers();
    game_movie_clear();
    textinput_clear();
    app_clear_screen_word();

    app_clear_global_block();
    char16_t module[STR_MAX_PATH];
    if (path_module_dir(nullptr, module, 1) || app_set_module_folder(module)) return 1;
    // Without the data folder nothing can load: say so rather than that the configuration failed.
    int is_folder = 0;
    if (fs_stat(app_data_folder(), &is_folder) != 0 || !is_folder) {
        std::string native;
        fs_native_path(app_data_folder(), &native);
        app_set_exit_extra(APP_MSG_DATA_FOLDER, fs_utf8_to_utf16(native).c_str());
        return 1;
    }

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
    // The window never comes out larger than the desktop: the scale steps down until it fits.
    int desk_w = 0, desk_h = 0;
    desktop_size(&desk_w, &desk_h);
    s.scale_x = dpi_fit_desktop(s.scale_x, s.logical_w, s.logical_h, desk_w, desk_h);
    s.scale_y = dpi_fit_desktop(s.scale_y, s.logical_w, s.logical_h, desk_w, desk_h);

    char16_t documents[STR_MAX_PATH];
    if (path_special_folder(nullptr, CSIDL_PERSONAL, documents, 1)) {
        app_set_exit_extra(APP_MSG_NO_DOCUMENTS);
        return 1;
    }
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
    // No file, or a file without a position: the platform chooses (the stored "none" is INT32_MIN too).
    int32_t x = SYSSAVE_NO_POSITION, y = SYSSAVE_NO_POSITION;
    syssave_read_window_pos(&x, &y);
    g_state.saved_x = x;
    g_state.saved_y = y;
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

int app_load_window_icon()
{
    const SYSTEM_CONFIG* sc = cfg_get_system();
    if (!sc->icon_switch) return 0;
    // The name comes from the configuration: only a file inside the data folder is taken.
    char16_t name[STR_MAX_PATH], path[STR_MAX_PATH * 2];
    char file[sizeof sc->icon_file + 1];
    std::memcpy(file, sc->icon_file, sizeof sc->icon_file);
    file[sizeof sc->icon_file] = 0;
    str_ansi_to_wide(name, file, STR_MAX_PATH);
    if (!path_name_is_confined(name, 0, 1)) return 1;
    str_format_w(path, STR_MAX_PATH * 2, u"%s%s", app_data_folder(), name);
    return window_icon_load(&g_icon, nullptr, g_state.window, path, 1);
}

int app_startup_post_window()
{
    APP_STATE& s = g_state;
    const SYSTEM_CONFIG* sc = cfg_get_system();

    app_load_window_icon();  // a missing icon is no reason to stop

    if (!workbuf_alloc(workbuf_a(), sc->workbuf_a_mb * 1024) || !workbuf_alloc(workbuf_b(), kWorkBufferBKb)) {
        app_set_exit_message(14);
        return 1;
    }

    if (game_input_init(s.window)) return 1;
    app_update_cursor_scale();

    gxfont_dc_init();
    gxfont_cache_create();
    if (gx_init(s.window, 0x00CA0000u, s.logical_w, s.logical_h, 32, s.scale_x, s.scale_y,
                savegame_get_record()->particle_states, 4))
        return 1;
    g_gx_up = true;
    gx_use_for_text();

    // The movie player exists before the sound layer starts so that the sound layer can hand it the device.
    game_movie_create();
    if (sound_init() == 1) return 1;
    sound_apply_volumes();

    s.frame_timer = new CFRAME_TIMER;
    frame_timer_init(s.frame_timer, 60.0f, 30.0f);

    for (int i = 0; i < 2; ++i) {
        if (i == 1 && !sc->loader_thread) break;
        s.worker[i] = new CWORKER_THREAD;
        thread_construct(s.worker[i]);
        thread_create(s.worker[i], THREAD_PRIORITY_NORMAL);
    }

    s.modes = mode_manager_init(kModeSlots);
    gx_attach_mode_manager(s.modes);
    gobj_attach_loader(s.worker[1], s.modes);  // without worker 1 pictures load on the main thread
    sound_attach_mode_manager(s.modes);
    sound_async_attach(s.worker[0]);  // background sound loads
    screens_register(s.modes);
    // What the shell gives the game layer; the window key of the game input switches display modes through it.
    const GAME_LAYER_SHELL shell = {.modes = s.modes,
                                    .worker0 = s.worker[0],
                                    .frame_timer = s.frame_timer,
                                    .frame_delta = screen_frame_delta,
                                    .window_size = screen_window_size_of_shell,
                                    .now_ms = clock_ms,
                                    .idle_after_resume = app_is_idle_after_resume,
                                    .apply_pending_window_mode = app_apply_pending_window_mode,
                                    .set_caption = boot_set_caption,
                                    .refit_borderless = boot_refit_borderless,
                                    .switch_window_mode = app_switch_window_mode,
                                    .show_window = show_main_window,
                                    .refresh_display = refresh_main_window};
    game_layer_wire(&shell);

    rnd_seed(clock_ms());
    wait_icon_init();
    textinput_create();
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
    const int quit = mode_manager_quit_code(s.modes) != 0 || !mode_manager_running(s.modes);
    // While a movie plays it keeps going and the window shows its pictures; nothing else of the frame
    // happens. Its end stays reported until the screen that started it stops it. A frame of the movie is a
    // frame shown like any other: counted, and dumped as the movie's picture.
    if (game_movie_is_playing()) {
        game_movie_state();
        game_movie_present();
        dump_frame(std::atomic_ref<uint64_t>(s.frame_count).fetch_add(1, std::memory_order_relaxed) + 1);
        return 0;
    }
    gx_present(s.window, s.logical_w, s.logical_h);
    dump_frame(std::atomic_ref<uint64_t>(s.frame_count).fetch_add(1, std::memory_order_relaxed) + 1);
    screenshot_process();
    sound_update_all(screen_frame_delta() + options_get_scaled_level());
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
        const APP_SETTINGS* settings = syssave_get_settings1();
        if (settings && settings->run_in_background) {  // the game goes on behind other windows
            if (active) app_on_activate_title();
            return 0;
        }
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
        // Posted by the software renderer's present: the frame drawn on the previous loop turn goes out here.
        if (game_movie_is_playing())
            game_movie_present();
        else
            gx_paint();
        return 0;
    case WM_CLOSE:
        dump_last_frame();
        if (s.main_loop_running) {
            app_on_close_request();
            app_on_deactivate();
        }
        app_shutdown();
        s.main_loop_running = 0;
        return def_window_proc(window, message, wparam, lparam);
    case WM_ERASEBKGND:
        return 0;
    case WM_SETCURSOR:
        if (cursor_on_setcursor(cursor_global())) return 1;
        return def_window_proc(window, message, wparam, lparam);
    case WM_CHAR:
        app_on_char((uint32_t)wparam);
        return 0;
    case WM_MOVE:
        app_apply_display();
        return 0;
    case WM_SIZE:
        app_on_resize();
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
    if (game_input_devices()) {
        hit_reset_hover(hit_list_global());
        game_input_frame_reset();
    }
    if (CSOUND_MANAGER* m = sound_get_manager()) snd_resume_all(m);
    game_movie_resume();
    script_timer_pause(1);
    if (s.frame_timer) frame_timer_reset(s.frame_timer, 0.0f);
    app_on_activate_title();
}

void app_on_activate_title()
{
    if (g_state.modes && mode_manager_current(g_state.modes) == MODE_TITLE) title_on_activate();
}

void app_on_deactivate()
{
    if (g_state.mode_switching) return;
    app_suspend_save_check();
    script_timer_pause(0);
    game_movie_pause();
    if (CSOUND_MANAGER* m = sound_get_manager()) snd_pause_all(m);
}

int app_on_close_request() { return 1; }

void app_on_char(uint32_t ch) { textinput_on_char(ch); }

int app_suspend_save_check()
{
    const SYSTEM_CONFIG* sc = cfg_get_system();
    if (!sc || !sc->auto_save || !g_state.modes) return 0;
    const GAME_INSTRUCTION_LINKS* links = game_instruction_links();
    if (links->scene_replay_running && links->scene_replay_running(-1)) return 0;
    const int current = mode_manager_current(g_state.modes), previous = mode_manager_previous(g_state.modes);
    const bool in_game = current == MODE_GAME || current == 10 || (current != MODE_TITLE && previous == MODE_GAME);
    if (!in_game) return 0;
    // Without a system menu to ask, the game is not in a state the player could save from.
    if (game_get_start_kind() != 5 || !links->sysmenu_is_enabled || !links->sysmenu_is_enabled()) return 0;
    save_request(1, 1, 1);
    return 1;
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
    CDISPLAY* d = display_global();
    if (mode < 0 || mode > 2 || !d->window || disp_set_mode(d, mode, 0, 0, 0, 1, 1)) {
        s.mode_switching = 0;
        return 1;
    }
    disp_get_offset(d, &s.offset_x, &s.offset_y);
    disp_get_scale(d, &s.scale_x, &s.scale_y);
    int rw, rh;
    disp_get_resolution(d, &rw, &rh);
    // The back buffer covers the client area: the picture with the letterbox margins around it.
    gx_resize_display(1, (int)(rw * s.scale_x) + 2 * s.offset_x, (int)(rh * s.scale_y) + 2 * s.offset_y, s.offset_x,
                      s.offset_y);
    s.mode_switching = 0;
    return 0;
}

int app_switch_window_mode(int mode)
{
    int r = app_set_screen_mode(mode);
    app_update_cursor_scale();
    return r;
}

void app_update_cursor_scale() { game_input_update_transform(); }

void app_on_resize()
{
    APP_STATE& s = g_state;
    CDISPLAY* d = display_global();
    if (s.mode_switching || !d->window || disp_on_resize(d) != 0) return;
    disp_get_offset(d, &s.offset_x, &s.offset_y);
    disp_get_scale(d, &s.scale_x, &s.scale_y);
    int cw = 0, ch = 0;
    window_get_client_size(d->window, &cw, &ch);
    // The back buffer covers the client area; the picture lies inside the letterbox margins.
    gx_resize_display(1, cw, ch, s.offset_x, s.offset_y);
    app_update_cursor_scale();
}

int app_apply_pending_window_mode()
{
    APP_SETTINGS* a = syssave_get_settings1();
    const int mode = a->screen_mode;
    if (mode == 0) return 0;
    a->screen_mode = 0;
    if (app_switch_window_mode(mode) == 0) {
        a->screen_mode = (uint8_t)mode;
        return 0;
    }
    const int answer = msgbox_show(app_message_text(8), app_box_caption(), MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING);
    return answer == IDYES ? 0 : -1;
}

void app_apply_display()
{
    disp_refit_borderless(display_global());
    game_input_update_transform();
}

int app_window_pos_storable(const RECT& w, const RECT& v)
{
    // In 64 bits: a damaged system save can hold any position.
    const int64_t l = w.left, r = w.right, t = w.top, b = w.bottom;
    return l + r >= 2 * int64_t(v.left) && l < v.right && t + b >= 2 * int64_t(v.top) && t < v.bottom;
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
    syssave_write_window_pos(r.left, r.top);
}

void app_save_window_pos()
{
    APP_SETTINGS* a = syssave_get_settings1();
    if (a->screen_mode != 0 || display_global()->mode != DISPLAY_WINDOWED) {
        if (g_state.window) app_switch_window_mode(DISPLAY_WINDOWED);
        a->screen_mode = 0;
    } else if (g_state.main_loop_running) {
        app_store_window_pos();
    }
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
    // The jobs that screens started end before any screen's exit frees what they write.
    for (CWORKER_THREAD* w : s.worker) {
        if (w) thread_wait_job(w);
    }
    if (s.modes) {
        g_quit_code = mode_manager_quit_code(s.modes);
        mode_manager_term(s.modes);
        mode_manager_delete(s.modes);
        s.modes = nullptr;
    }
    gobj_attach_loader(nullptr, nullptr);
    sound_async_attach(nullptr);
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
        app_game_links()->frame_timer = nullptr;
    }
    textinput_destroy();
    if (g_gx_up) app_game_term();
    // The sound layer takes its device back from the movie player, so it goes first.
    sound_term();
    game_movie_destroy();
    gxfont_use_g2d(nullptr);
    gxfont_gdi_destroy_all();
    gxfont_cache_destroy();
    app_save_window_pos();
    gx_shutdown();
    g_gx_up = false;
    game_input_term();
    archive_close_all();
    workbuf_free(workbuf_b());
    workbuf_free(workbuf_a());
    cursor_drop_custom(cursor_global());
    window_icon_release(&g_icon);
    // A "system.sav" made by this start is not kept when the boot never handed over to the game.
    if (syssave_created_now() && !boot_is_finished()) syssave_delete();
}
