// Full-window movies of the game over the movie player.
#include "Classes/component/game_movie.h"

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

CMOVIE_PLAYER g_player;
bool g_created = false;
int g_block = 0;
bool g_stop_at_end = false;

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
    g_player.mode = 0;
    g_player.dshow = nullptr;
    g_created = false;
    g_block = 0;
}

void game_movie_create()
{
    if (g_created) return;
    movie_construct(&g_player, 0);
    g_created = true;
    g_block = 0;
}

void game_movie_destroy()
{
    if (!g_created) return;
    movie_destruct(&g_player);
    g_created = false;
}

CMOVIE_PLAYER* game_movie_player() { return g_created ? &g_player : nullptr; }

int game_movie_block_flag() { return g_block; }

int game_movie_apply_volume()
{
    const USER_SETTINGS* s = syssave_get_settings2();
    int category = options_movie_category() != 0 ? 3 : 0;
    if (!s || s->sound_switch[category] == 0) return 0;
    return s->volume[category];
}

int game_movie_play(const char* file, int, int, int, int block)
{
    g_block = 0;
    g_stop_at_end = false;
    if (!g_created) return 1;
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
    if (movie_open(&g_player, game_window(), path) != 0) {
        movie_message(kMsgMovieCodec, path);
        return 1;
    }
    g_block = block;
    // The design area, scaled to the window.
    const CDISPLAY* d = display_global();
    int cx = 0, cy = 0, dw = 0, dh = 0;
    layout_get_centring_offset(&cx, &cy);
    layout_get_design_size(&dw, &dh);
    int x = int(std::ceil(cx * d->scale_x)) + d->offset_x;
    int y = int(std::ceil(cy * d->scale_y)) + d->offset_y;
    int w = int(std::ceil(dw * d->scale_x));
    int h = int(std::ceil(dh * d->scale_y));
    movie_set_window_pos(&g_player, x, y, w, h);
    movie_set_volume(&g_player, game_movie_apply_volume(), 100);
    movie_play_pause(&g_player, 0);
    game_movie_present();
    return 0;
}

void game_movie_stop()
{
    g_block = 0;  // the block belongs to the movie that stops here
    g_stop_at_end = false;
    if (!g_created || !movie_is_active(&g_player)) return;
    movie_close(&g_player);
    gx_resize_display(0, 0, 0, 0, 0);
    // The frame delta starts afresh from 0 on either renderer, so that both go on from the movie alike.
    if (CFRAME_TIMER* ft = app_game_links()->frame_timer) frame_timer_reset(ft, 0.0f);
}

void game_movie_pause()
{
    if (g_created && movie_is_active(&g_player)) movie_play_pause(&g_player, 0);
}

void game_movie_resume()
{
    if (!g_created || !movie_is_active(&g_player)) return;
    movie_play_pause(&g_player, 0);
    game_movie_present();
}

int game_movie_is_playing() { return g_created ? movie_is_active(&g_player) : 0; }
int game_movie_is_open() { return g_created ? movie_is_opened(&g_player) : 0; }
void game_movie_stop_at_end() { g_stop_at_end = g_created && movie_is_active(&g_player); }

int game_movie_state()
{
    if (!g_created) return 0;
    const int going = movie_update(&g_player);
    if (!going && g_stop_at_end) game_movie_stop();
    return going;
}

int game_movie_present()
{
    gx_frame_unshown();  // the game's frame is drawn but the movie's picture is shown
    platform::WINDOW* window = game_window();
    if (!g_created || !window) return 1;
    int w = 0, h = 0;
    platform::window_get_client_size(window, &w, &h);
    if (w <= 0 || h <= 0) return 1;
    // One canvas for the whole movie: cleared to black only when the window's size or the picture's place
    // changes, since every frame draws over the same rectangle.
    static std::vector<uint32_t> canvas;
    static int canvas_w = 0, canvas_h = 0;
    static MOVIE_FRAME placed{};
    // A movie that has no picture yet shows black, as its video window does until the first one.
    MOVIE_FRAME f{};
    const bool picture = movie_get_frame(&g_player, &f) == 0;
    if (!picture && !movie_is_active(&g_player)) return 1;
    if (w != canvas_w || h != canvas_h || f.x != placed.x || f.y != placed.y || f.w != placed.w || f.h != placed.h) {
        canvas.assign(size_t(w) * size_t(h), 0xFF000000u);
        canvas_w = w;
        canvas_h = h;
        placed = f;
    }
    if (picture && movie_draw(&g_player, canvas.data(), w, h, w) != 0) return 1;
    platform::present_bgra(window, canvas.data(), w, h, w);
    return 0;
}
