// Music title banner.
#include "Classes/mode/banner.h"

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gobj_effect.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"

namespace {

// Slides a music title picture in from the left, holds it for the time the player set and slides
// it out again. banner_request leaves a music id, and banner_update picks it up when no banner is
// up, then steps g_banner through showing, shown and hiding back to idle. Two tweens give
// banner_draw the horizontal shift and the fade. banner_init sets the starting state, and
// banner_update has to be called each frame for anything to move.
BANNER_STATE g_banner = {BANNER_IDLE, -1, 0, 0, {}, {}};

constexpr int kEntries = 128;
constexpr int kUnits = 30;

// Display time by the player's setting: 0 none, -1 until the music stops.
int display_ms()
{
    const USER_SETTINGS* s = syssave_get_settings2();
    // Without settings the choice counts as 0, so no banner is shown.
    switch (s ? s->banner_time : 0) {
    case 1: return 3000;
    case 2: return 15000;
    case 3: return 30000;
    case 4: return -1;
    default: return 0;
    }
}

bool banners_used()
{
    const OPTIONS_CONFIG* o = cfg_get_options();
    return o && o->banner_choice != 0 && display_ms() != 0;
}

// The game table's entry of a music id: its picture entry, or -2 when the id has none.
int picture_of(int music_id)
{
    const GAME_CONFIG* g = cfg_get_game();
    if (!g) return -2;
    int count = g->banner_count;
    if (count > kEntries) count = kEntries;  // the id and picture tables hold 128 entries
    for (int i = 0; i < count; ++i)
        if (g->banner_music[i] == music_id) return g->banner_picture[i];
    return -2;
}

// Both tweens get the same length and the same start time, so they end together. That is why
// slide_ended looks at the slide alone.
void start(int from, int to, int fade_from, int fade_to)
{
    const uint32_t now = screen_now_ms();
    tween_start(&g_banner.slide, from, to, kUnits, TWEEN_SINE_OUT, now);
    tween_start(&g_banner.fade, fade_from, fade_to, kUnits, TWEEN_LINEAR, now);
}

void advance(float delta)
{
    const uint32_t now = screen_now_ms();
    tween_advance(&g_banner.slide, delta, now);
    tween_advance(&g_banner.fade, delta, now);
}

bool slide_ended() { return (g_banner.slide.flags & TWEEN_FINISHED) != 0; }

}  // namespace

const BANNER_STATE* banner_state() { return &g_banner; }

void banner_init()
{
    g_banner.state = BANNER_IDLE;
    g_banner.request = -1;
    g_banner.shown_at = 0;
    g_banner.width = 0;
    g_banner.slide = TWEEN{};
    g_banner.fade = TWEEN{};
}

// Holds a single request: a newer id replaces one still waiting, and -1 withdraws it. An id that
// arrives while a banner is up waits until that one is gone.
void banner_request(int music_id) { g_banner.request = music_id; }

void banner_show(int music_id)
{
    if (!banners_used()) return;
    const int picture = picture_of(music_id);
    // An id outside the table returns before anything is touched.
    if (picture == -2) return;
    g_banner.width = 0;
    if (picture != -1) {
        gx_free_texture(SLOT_MUSIC_BANNER);
        int32_t w = 0, h = 0;
        if (screen_load_picture(ARCHIVE_KIND_GRAPHIC, SLOT_MUSIC_BANNER, picture) == 0 &&
            gx_texture_size(SLOT_MUSIC_BANNER, &w, &h) == 0)
            g_banner.width = w;
    }
    // A picture 400 wide starts at shift -400 and ends at 0, while the fade value runs from -255
    // to 0. banner_hide runs the same ranges backwards.
    start(-g_banner.width, 0, -255, 0);
    g_banner.state = BANNER_SHOWING;
}

void banner_hide()
{
    if (g_banner.state == BANNER_IDLE) return;
    // The texture stays loaded, because it is still drawn on the way out. banner_clear frees it
    // once the slide has ended.
    start(0, -g_banner.width, 0, -255);
    g_banner.state = BANNER_HIDING;
}

void banner_clear()
{
    gx_free_texture(SLOT_MUSIC_BANNER);
    g_banner.state = BANNER_IDLE;
}

void banner_update(float delta)
{
    switch (g_banner.state) {
    case BANNER_IDLE:
        // A request waits while an instruction's picture or effect set is still loading.
        if (gobj_load_busy() == 1 || effect_load_pending()) return;
        if (g_banner.request != -1) {
            const int id = g_banner.request;
            // Cleared before the call, so an id that banner_show turns down is not tried again
            // every frame.
            g_banner.request = -1;
            banner_show(id);
        }
        return;
    case BANNER_SHOWING:
        advance(delta);
        if (slide_ended()) {
            g_banner.shown_at = screen_now_ms();
            g_banner.state = BANNER_SHOWN;
        }
        return;
    case BANNER_SHOWN: {
        const int ms = display_ms();
        // The unsigned difference stays right when the millisecond counter wraps: from 4294967000
        // to 704 it gives 1000. A setting of -1 does not end here, so the banner stays until
        // banner_hide is called.
        if (ms > 0 && screen_now_ms() - g_banner.shown_at >= uint32_t(ms)) banner_hide();
        return;
    }
    case BANNER_HIDING:
        advance(delta);
        if (slide_ended()) banner_clear();
        return;
    default:
        return;
    }
}

void banner_draw(int target)
{
    if (g_banner.state == BANNER_IDLE || !gx_texture_exists(SLOT_MUSIC_BANNER)) return;
    int32_t w = 0, h = 0;
    if (gx_texture_size(SLOT_MUSIC_BANNER, &w, &h) != 0) return;
    const GAME_CONFIG* g = cfg_get_game();
    int cx = 0, cy = 0;
    layout_get_centring_offset(&cx, &cy);
    // Only x carries the slide; y stays fixed. Without a game table the position is the centring
    // offset alone, plus the slide.
    const int x = tween_value_int(&g_banner.slide) + (g ? g->banner_x : 0) + cx;
    const int y = (g ? g->banner_y : 0) + cy;
    gx_draw_sprite(target, SLOT_MUSIC_BANNER, x, y, 0, 0, w, h, 40, tween_value_int(&g_banner.fade), 0, 0, 0, 0.0f,
                   -32000);
}
