// Full-window movies of the game over the movie player.
#include "Classes/component/game_movie.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "engine/base/file.h"
#include "engine/base/display.h"
#include "engine/base/frame_timer.h"
#include "engine/base/movie_player.h"
#include "engine/base/str.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/window.h"

namespace {

// The movie player and what the movie shows through.
struct MOVIE_STATE {
    CMOVIE_PLAYER player;
    bool created = false;
    int block = 0;
    bool stop_at_end = false;
    // One canvas for the whole movie: cleared to black only when the window's size or the picture's place
    // changes, since every frame draws over the same rectangle.
    std::vector<uint32_t> canvas;
    int canvas_w = 0, canvas_h = 0;
    MOVIE_FRAME placed{};
};
MOVIE_STATE g;

constexpr int kMsgMovieMissing = 12;
constexpr int kMsgMovieCodec = 13;

platform::WINDOW* game_window() { return display_global()->window; }

int32_t options_movie_category()
{
    const OPTIONS_CONFIG* o = cfg_get_options();
    return o ? o->movie_row : 0;
}

void movie_message(int message, const char16_t* path)
{
    char16_t text[2048];
    str_format_w(text, 2048, app_message_text(message), path);
    msgbox_show(text, app_box_caption(), MB_OK | MB_ICONWARNING);
}

}  // namespace

void game_movie_clear()
{
    g.player.mode = 0;
    g.player.dshow = nullptr;
    g.created = false;
    g.block = 0;
}

void game_movie_create()
{
    if (g.created) return;
    movie_construct(&g.player, 0);
    g.created = true;
    g.block = 0;
}

void game_movie_destroy()
{
    if (!g.created) return;
    movie_destruct(&g.player);
    g.created = false;
}

CMOVIE_PLAYER* game_movie_player() { return g.created ? &g.player : nullptr; }

int game_movie_block_flag() { return g.block; }

int game_movie_apply_volume()
{
    const USER_SETTINGS* s = syssave_get_settings2();
    int category = options_movie_category() != 0 ? 3 : 0;
    if (!s || s->sound_switch[category] == 0) return 0;
    return s->volume[category];
}

int game_movie_play(const char* file, int, int, int, int block)
{
    g.block = 0;
    g.stop_at_end = false;
    if (!g.created) return 1;
    char16_t name[STR_MAX_PATH];
    name[0] = 0;
    if (file) str_ansi_to_wide(name, file, STR_MAX_PATH);
    char16_t path[STR_MAX_PATH * 2];
    str_format_w(path, STR_MAX_PATH * 2, u"%s%s", app_data_folder(), name);
    // The name comes from the script: it must stay inside the data folder.
    int is_folder = 0;
    if (!path_name_is_confined(name, 0, 1) || fs_stat(path, &is_folder) != 0 || is_folder) {
        movie_message(kMsgMovieMissing, path);
        return 1;
    }
    if (movie_open(&g.player, game_window(), path) != 0) {
        movie_message(kMsgMovieCodec, path);
        return 1;
    }
    g.block = block;
    // The design area, scaled to the window.
    const CDISPLAY* d = display_global();
    int cx = 0, cy = 0, dw = 0, dh = 0;
    layout_get_centring_offset(&cx, &cy);
    layout_get_design_size(&dw, &dh);
    int x = int(std::ceil(cx * d->scale_x)) + d->offset_x;
    int y = int(std::ceil(cy * d->scale_y)) + d->offset_y;
    int w = int(std::ceil(dw * d->scale_x));
    int h = int(std::ceil(dh * d->scale_y));
    movie_set_window_pos(&g.player, x, y, w, h);
    movie_set_volume(&g.player, game_movie_apply_volume(), 100);
    movie_play_pause(&g.player, 0);
    game_movie_present();
    return 0;
}

void game_movie_stop()
{
    g.block = 0;  // the block belongs to the movie that stops here
    g.stop_at_end = false;
    if (!g.created || !movie_is_active(&g.player)) return;
    movie_close(&g.player);
    gx_resize_display(0, 0, 0, 0, 0);
    // The frame delta starts afresh from 0 on either renderer, so that both go on from the movie alike.
    if (CFRAME_TIMER* ft = app_game_links()->frame_timer) frame_timer_reset(ft, 0.0f);
}

void game_movie_pause()
{
    if (g.created && movie_is_active(&g.player)) movie_play_pause(&g.player, 0);
}

void game_movie_resume()
{
    if (!g.created || !movie_is_active(&g.player)) return;
    movie_play_pause(&g.player, 0);
    game_movie_present();
}

int game_movie_is_playing() { return g.created ? movie_is_active(&g.player) : 0; }
int game_movie_is_open() { return g.created ? movie_is_opened(&g.player) : 0; }
void game_movie_stop_at_end() { g.stop_at_end = g.created && movie_is_active(&g.player); }

int game_movie_state()
{
    if (!g.created) return 0;
    const int going = movie_update(&g.player);
    if (!going && g.stop_at_end) game_movie_stop();
    return going;
}

int game_movie_present()
{
    gx_frame_unshown();  // the game's frame is drawn but the movie's picture is shown
    platform::WINDOW* window = game_window();
    if (!g.created || !window) return 1;
    int w = 0, h = 0;
    platform::window_get_client_size(window, &w, &h);
    if (w <= 0 || h <= 0) return 1;
    // A movie that has no picture yet shows black, as its video window does until the first one.
    MOVIE_FRAME f{};
    const bool picture = movie_get_frame(&g.player, &f) == 0;
    if (!picture && !movie_is_active(&g.player)) return 1;
    int sw = 0, sh = 0, pitch = 0;
    if (uint32_t* px = platform::present_pixels(window, &sw, &sh, &pitch); px && sw == w && sh == h) {
        // The window's own pixels take the picture on black: no canvas of the window's size beside them.
        if (picture && (f.w <= 0 || f.h <= 0)) return 1;
        for (int y = 0; y < h; ++y) std::fill_n(px + size_t(y) * size_t(pitch), w, 0xFF000000u);
        if (picture) movie_draw(&g.player, px, w, h, pitch);
        platform::present_pixels_show(window);
        return 0;
    }
    if (w != g.canvas_w || h != g.canvas_h || f.x != g.placed.x || f.y != g.placed.y || f.w != g.placed.w ||
        f.h != g.placed.h) {
        g.canvas.assign(size_t(w) * size_t(h), 0xFF000000u);
        g.canvas_w = w;
        g.canvas_h = h;
        g.placed = f;
    }
    if (picture && movie_draw(&g.player, g.canvas.data(), w, h, w) != 0) return 1;
    platform::present_bgra(window, g.canvas.data(), w, h, w);
    return 0;
}
