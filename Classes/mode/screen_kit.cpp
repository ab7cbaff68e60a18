// Screen kit: mode services, wait indicator, pointer fade and number drawing.
#include "Classes/mode/screen_kit.h"

#include "Classes/component/c_gx.h"
#include "Classes/component/config.h"
#include "engine/base/mode_manager.h"

namespace {

SCREEN_LINKS g_links;
WAIT_ICON g_wait;

constexpr int SLOT_WAIT_PICTURE = 6;
constexpr int SLOT_WAIT_STRIP = 31;

}  // namespace

SCREEN_LINKS* screen_links() { return &g_links; }

int screen_mode_phase() { return g_links.modes ? mode_get_phase(g_links.modes) : -1; }
void screen_set_phase(int phase)
{
    if (g_links.modes) mode_set_phase(g_links.modes, phase);
}
void screen_quit(int code)
{
    if (g_links.modes) mode_manager_quit(g_links.modes, code);
}
float screen_delta() { return g_links.frame_delta ? g_links.frame_delta() : 1.0f; }
void screen_window_size(int* w, int* h)
{
    *w = *h = 0;
    if (g_links.window_size) g_links.window_size(w, h);
    if (*w <= 0 || *h <= 0) {
        const SYSTEM_CONFIG* s = cfg_get_system();
        *w = s->logical_w > 0 ? s->logical_w : 640;
        *h = s->logical_h > 0 ? s->logical_h : 480;
    }
}
uint32_t screen_now_ms() { return g_links.now_ms ? g_links.now_ms() : 0; }

void wait_icon_init() { g_wait = WAIT_ICON{}; }

void wait_icon_start(int delay_ms)
{
    g_wait = WAIT_ICON{};
    g_wait.delay_ms = delay_ms;
    g_wait.start = g_wait.now = screen_now_ms();
    g_wait.blink = 0;
}

void wait_icon_update()
{
    g_wait.now = screen_now_ms();
    if ((int64_t)(g_wait.now - g_wait.start) < g_wait.delay_ms) return;
    const float delta = screen_delta();
    const int32_t* wi = cfg_get_system()->wait_indicator;
    const int frames = wi[0] < 1 ? 1 : wi[0];
    if (frames < 2) {
        // Blink: 0 -> -255 over 60 units, then back.
        const float step = 255.0f / 60.0f * delta;
        g_wait.blink += g_wait.blink_state ? step : -step;
        if (g_wait.blink <= -255.0f) {
            g_wait.blink = -255.0f;
            g_wait.blink_state = 1;
        } else if (g_wait.blink >= 0.0f) {
            g_wait.blink = 0.0f;
            g_wait.blink_state = 0;
        }
        return;
    }
    g_wait.accumulator += delta;
    if ((int32_t)g_wait.accumulator >= (wi[1] > 0 ? wi[1] : 1)) {
        g_wait.accumulator = 0;
        g_wait.frame = (g_wait.frame + 1) % frames;
    }
}

void wait_icon_draw()
{
    if ((int64_t)(g_wait.now - g_wait.start) < g_wait.delay_ms) return;
    int ww, wh;
    screen_window_size(&ww, &wh);
    const int32_t* wi = cfg_get_system()->wait_indicator;
    if (wi[4] != -1 && gx_texture_exists(SLOT_WAIT_PICTURE)) {
        int32_t w = 0, h = 0;
        gx_texture_size(SLOT_WAIT_PICTURE, &w, &h);
        gx_draw_sprite(0, SLOT_WAIT_PICTURE, (ww - w) / 2, (wh - h) / 2, 0, 0, w, h, G2D_KIND_BLEND | G2D_CLIP_FLAG, 0,
                       0, 0, 0, 0.0f, G2D_P_NONE);
    }
    if (!gx_texture_exists(SLOT_WAIT_STRIP)) return;
    int32_t tw = 0, th = 0;
    gx_texture_size(SLOT_WAIT_STRIP, &tw, &th);
    const int frames = wi[0] < 1 ? 1 : wi[0];
    int32_t fh = th / frames;
    if (fh <= 0) fh = th;
    const int32_t x = wi[2] == -1 ? ww - tw - 16 : wi[2];
    const int32_t y = wi[3] == -1 ? wh - fh - 24 : wi[3];
    if (frames < 2) {
        gx_draw_sprite(0, SLOT_WAIT_STRIP, x, y, 0, 0, tw, th, G2D_KIND_BLEND | G2D_CLIP_FLAG, (int32_t)g_wait.blink, 0,
                       0, 0, 0.0f, G2D_P_NONE);
    } else {
        gx_draw_sprite(0, SLOT_WAIT_STRIP, x, y, 0, g_wait.frame * fh, tw, fh, G2D_KIND_BLEND | G2D_CLIP_FLAG, 0, 0, 0,
                       0, 0.0f, G2D_P_NONE);
    }
}

const WAIT_ICON* wait_icon_state() { return &g_wait; }

int pointer_fade_alpha(int value, int alpha) { return value * (alpha + 255) / 100 - 255; }

int ui_draw_number_at(int target, int digit_slot, int sign_slot, int x, int y, int placement, int value)
{
    int32_t sw = 0, sh = 0;
    gx_texture_size(digit_slot, &sw, &sh);
    const int w = sw / 10;
    int digits[3], pos[3], n = 0, cells = 0;
    if (value == 100) {
        digits[0] = 1, digits[1] = 0, digits[2] = 0;
        pos[0] = 0, pos[1] = 1, pos[2] = 2;
        n = 3;
        cells = 3;
    } else if (value >= 0 && value < 100 && (placement == 0 || placement == 2)) {
        const int base = placement == 2 ? 1 : 0;
        if (value >= 10) {
            digits[n] = value / 10;
            pos[n++] = base;
        }
        digits[n] = value % 10;
        pos[n++] = value >= 10 || placement == 2 ? base + 1 : 0;
        cells = placement == 2 ? 3 : n;
    } else {
        return 0;
    }
    for (int i = 0; i < n; ++i)
        gx_draw_sprite(target, digit_slot, x + pos[i] * w, y, digits[i] * w, 0, w, sh, G2D_KIND_BLEND | G2D_CLIP_FLAG,
                       0, 0, 0, 0, 0.0f, G2D_P_NONE);
    if (sign_slot != -1) {
        int32_t gw = 0, gh = 0;
        gx_texture_size(sign_slot, &gw, &gh);
        gx_draw_sprite(target, sign_slot, x + cells * w, y + (sh - gh) / 2, 0, 0, gw, gh,
                       G2D_KIND_BLEND | G2D_CLIP_FLAG, 0, 0, 0, 0, 0.0f, G2D_P_NONE);
    }
    return n;
}
