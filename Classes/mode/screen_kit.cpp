// Screen kit: mode services, wait indicator, pointer fade, help caption and the drawing helpers.
#include "Classes/mode/screen_kit.h"

#include <cstring>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"

namespace {

// Gives the menu screens one path to the mode manager, worker, clock and window, and keeps the
// state of three animated overlays: the wait indicator, the pointer fade and the help caption. The
// services come through a link table whose unset entries are replaced by fixed fallbacks. Each
// overlay works the same way: a start, show or retarget call sets up tweens, a per-frame update
// advances them by the frame delta, and drawing only reads their values. The caption needs
// help_init first, because that call decides whether its text texture exists. The helpers at the
// end take positions from the shared hit list.
SCREEN_LINKS g_links;
WAIT_ICON g_wait;
POINTER_FADE g_pointer_fade;
HELP_CAPTION g_help;

constexpr int32_t kBlend = G2D_KIND_BLEND | G2D_CLIP_FLAG;

// Alpha runs from 0 (full strength) down to -255 (invisible), and the tweens here use the same
// scale.
void draw(int target, int slot, int x, int y, int sx, int sy, int w, int h, int alpha, int kind = kBlend)
{
    gx_draw_sprite(target, slot, x, y, sx, sy, w, h, kind, alpha, 0, 0, 0, 0.0f, G2D_P_NONE);
}

// The item's first picture rectangle on the shared hit list; false when there is no such item.
bool item_rect(int item, HIT_RECT* r)
{
    // On false the rectangle is left unwritten, so callers must return before they read it.
    const CHIT_AREA_LIST* list = hit_list_global();
    if (!hit_entry(list, item)) return false;
    hit_get_rect_a(list, item, r);
    return true;
}

}  // namespace

SCREEN_LINKS* screen_links() { return &g_links; }

// Without a mode manager the phase is -1.
int screen_mode_phase() { return g_links.modes ? mode_get_phase(g_links.modes) : -1; }
void screen_set_phase(int phase)
{
    if (g_links.modes) mode_set_phase(g_links.modes, phase);
}
int screen_registered(int mode)
{
    // The range tests come before the table lookup, so a mode number beyond the manager's slots
    // gives 0 instead of reading past the array.
    CMODE_MANAGER* m = g_links.modes;
    return m && mode >= 0 && mode < m->slots && m->init[mode] != nullptr;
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
    // Both sides are replaced together when either is unusable. A link reporting 800 x 0 with a
    // configured 1280 x 720 gives 1280 x 720, not 800 x 720. The sizes are zeroed before the link
    // is called, so a missing link ends up here too.
    if (*w <= 0 || *h <= 0) {
        const SYSTEM_CONFIG* s = cfg_get_system();
        *w = s->logical_w > 0 ? s->logical_w : 640;
        *h = s->logical_h > 0 ? s->logical_h : 480;
    }
}
uint32_t screen_now_ms() { return g_links.now_ms ? g_links.now_ms() : 0; }
int screen_idle_after_resume() { return g_links.idle_after_resume ? g_links.idle_after_resume() : 1; }

int screen_poll_loader()
{
    // A missing worker counts as a finished job, which lets the screen go on to its next phase.
    const int r = g_links.worker0 ? thread_poll_job(g_links.worker0) : 0;
    if (r == 2) {
        wait_icon_update();
        return 2;
    }
    // Results other than 0 and 2 are folded into 1, so callers have three cases to handle.
    if (r != 0) {
        screen_quit(1);
        return 1;
    }
    return 0;
}

// ---- wait indicator ----

void wait_icon_init()
{
    // The zeroed delay already counts as passed, so it is wait_icon_start that makes the indicator
    // hold back.
    g_wait = WAIT_ICON{};
    tween_finish(&g_wait.picture);
    tween_finish(&g_wait.blink);
}

namespace {
int wait_frames()
{
    // Never below 1, because the result is used as a divisor and a modulus.
    const int32_t n = cfg_get_system()->wait_indicator[0];
    return n < 1 ? 1 : n;
}
// The unsigned subtraction stays right when the 32-bit millisecond clock wraps: start 0xFFFFFF00
// and now 0x00000100 give 512. The result is widened before it meets the signed delay, so a
// negative delay passes at once.
bool wait_delay_passed() { return (int64_t)(g_wait.now - g_wait.start) >= g_wait.delay_ms; }
}  // namespace

void wait_icon_start(int delay_ms)
{
    // The configured words are used as frame count, frame interval, x, y and picture; -1 in the
    // last means no wait picture.
    const int32_t* wi = cfg_get_system()->wait_indicator;
    const uint32_t now = screen_now_ms();
    if (wi[4] != -1) tween_start(&g_wait.picture, -255, 0, 15, TWEEN_LINEAR, now);
    // A strip with a single frame has nothing to cycle through, so it blinks by alpha instead,
    // starting at full strength and fading out.
    if (wait_frames() < 2) {
        tween_start(&g_wait.blink, 0, -255, 60, TWEEN_LINEAR, now);
        g_wait.blink_state = 0;
    } else {
        g_wait.frame = 0;
        g_wait.accumulator = 0;
    }
    g_wait.delay_ms = delay_ms;
    // Equal times restart the delay from this moment. Drawing compares these stored times and does
    // not read the clock, so a positive delay needs a later wait_icon_update before anything
    // appears.
    g_wait.start = g_wait.now = now;
}

void wait_icon_update()
{
    g_wait.now = screen_now_ms();
    // The tweens and the frame counter stand still during the delay, so a short wait shows
    // nothing.
    if (!wait_delay_passed()) return;
    const float delta = screen_delta();
    tween_advance(&g_wait.picture, delta, g_wait.now);
    const int frames = wait_frames();
    if (frames < 2) {
        tween_advance(&g_wait.blink, delta, g_wait.now);
        if (g_wait.blink.flags & TWEEN_FINISHED) {
            // State 0 is the fade out and state 1 the fade in. When the fade out ends, the state
            // becomes 1 and the tween runs from -255 back to 0; when that ends, the state returns
            // to 0 and the strip fades out again.
            const int was = g_wait.blink_state;
            g_wait.blink_state ^= 1;
            if (was == 0) tween_start(&g_wait.blink, -255, 0, 60, TWEEN_LINEAR, g_wait.now);
            else tween_start(&g_wait.blink, 0, -255, 60, TWEEN_LINEAR, g_wait.now);
        }
        return;
    }
    const int32_t interval = cfg_get_system()->wait_indicator[1];
    g_wait.accumulator += delta;
    // With interval 6 and delta 1 the frame changes on every sixth update. With delta 2.5 the sum
    // goes 2.5, 5, 7.5, and the change comes on the third update, with the surplus dropped. An
    // interval of 0 changes the frame on every update.
    if ((int32_t)g_wait.accumulator >= interval) {
        g_wait.accumulator = 0;
        g_wait.frame = (g_wait.frame + 1) % frames;
    }
}

void wait_icon_draw()
{
    if (!wait_delay_passed()) return;
    int ww, wh;
    screen_window_size(&ww, &wh);
    const int32_t* wi = cfg_get_system()->wait_indicator;
    // Without a manager the mode is -1, which differs from MODE_BOOT, so the picture may still be
    // drawn. In boot mode only the strip is.
    const int mode = g_links.modes ? mode_manager_current(g_links.modes) : -1;
    if (mode != MODE_BOOT && wi[4] != -1 && gx_texture_exists(SLOT_WAIT_PICTURE)) {
        int32_t w = 0, h = 0;
        gx_texture_size(SLOT_WAIT_PICTURE, &w, &h);
        draw(0, SLOT_WAIT_PICTURE, (ww - w) / 2, (wh - h) / 2, 0, 0, w, h, tween_value_int(&g_wait.picture));
    }
    if (!gx_texture_exists(SLOT_WAIT_STRIP)) return;
    int32_t tw = 0, th = 0;
    gx_texture_size(SLOT_WAIT_STRIP, &tw, &th);
    const int frames = wait_frames();
    // A frame count beyond the picture's height leaves frames of at least one row.
    int32_t fh = th / frames;
    if (fh <= 0) fh = th < 1 ? 0 : 1;
    int cx = 0, cy = 0;
    layout_get_centring_offset(&cx, &cy);
    // A coordinate of -1 ties the strip to the window's right or bottom edge: a window 1280 wide
    // and a strip 64 wide give x = 1200. Such a position is measured from the real window, so the
    // centring offset is added only to configured coordinates.
    const int32_t x = wi[2] == -1 ? ww - tw - 16 : wi[2] + cx;
    const int32_t y = wi[3] == -1 ? wh - fh - 24 : wi[3] + cy;
    // Frames are stacked from top to bottom: frame 3 of height 48 is read from row 144. Cycled
    // frames are drawn at full strength, since only the single-frame strip uses the blink tween.
    if (frames < 2) draw(0, SLOT_WAIT_STRIP, x, y, 0, 0, tw, th, tween_value_int(&g_wait.blink));
    else draw(0, SLOT_WAIT_STRIP, x, y, 0, g_wait.frame * fh, tw, fh, 0);
}

const WAIT_ICON* wait_icon_state() { return &g_wait; }

// ---- pointer fade ----

POINTER_FADE* pointer_fade_global() { return &g_pointer_fade; }

namespace {
// The pad shows what the mouse and keyboard show: the controls drawn with the pointer fade (back and close
// buttons, the options' defaults) are controls the pad reaches too, so they stay at full strength for every
// device.
int pointer_target() { return 100; }
}  // namespace

void pointer_fade_reset(POINTER_FADE* h)
{
    const int v = pointer_target();
    // Equal ends and zero length put the value on its target without a transition.
    tween_start(&h->value, v, v, 0, TWEEN_LINEAR, screen_now_ms());
}

void pointer_fade_update(POINTER_FADE* h, float delta) { tween_advance(&h->value, delta, screen_now_ms()); }

void pointer_fade_retarget(POINTER_FADE* h)
{
    const int to = pointer_target();
    // Starting from the present value avoids a jump when a retarget arrives in the middle of a
    // fade.
    tween_start(&h->value, tween_value_int(&h->value), to, 15, to == 100 ? TWEEN_SINE_IN : TWEEN_SINE_OUT,
                screen_now_ms());
}

// Adding 255 turns the alpha level into an opacity of 0 to 255, which can be scaled by percent
// before it is shifted back. Value 50 with alpha 0 gives 50 * 255 / 100 = 127, then -128. Value 0
// gives -255 whatever the alpha.
int pointer_fade_alpha(POINTER_FADE* h, int alpha) { return tween_value_int(&h->value) * (alpha + 255) / 100 - 255; }

void pointer_fade_draw_item(POINTER_FADE* h, int target, int slot, int item, int alpha)
{
    pointer_fade_draw_item_part(h, target, slot, item, alpha, 0, 0);
}

void pointer_fade_draw_item_part(POINTER_FADE* h, int target, int slot, int item, int alpha, int dy, int flags)
{
    const int a = pointer_fade_alpha(h, alpha);
    HIT_RECT r;
    if (a == -255 || !item_rect(item, &r)) return;
    // Unlike the default kind of draw, this one carries G2D_CLIP_FLAG only when the caller passes
    // it in flags.
    draw(target, slot, r.x, r.y + dy, 0, 0, r.w, r.h, a, G2D_KIND_BLEND | flags);
}

// ---- help caption ----

const HELP_SETTINGS* help_settings() { return &cfg_get_system()->help_caption; }
const HELP_CAPTION* help_state() { return &g_help; }

namespace {

// A screen's caption switch counts only when its table is present (its first word is set).
template <typename TABLE>
bool switch_of(const TABLE& table)
{
    return table.present != 0 && table.help_on != 0;
}

// Draws the caption text into slot 21 with the caption's font, edge style and colours.
void help_draw_line(const char* text, int32_t y, int keep)
{
    const HELP_SETTINGS* c = help_settings();
    GDI_DC* dc = nullptr;
    int32_t id = -1;
    style_font_handle(c->font, &dc, &id);
    // Text starts at column 8 of the texture, and help_draw moves the sprite 8 to the left to make
    // up for it. The two numbers must change together.
    gxfont_draw_text(0, SLOT_HELP_TEXT, 8, y, keep, dc, text, c->flags, c->text_rgb[0], c->text_rgb[1],
                     c->text_rgb[2], c->edge_rgb[0], c->edge_rgb[1], c->edge_rgb[2], id, 0, 0, 0, 0);
    // The font lookup may leave the context null, and then there is nothing to release.
    if (dc) gxfont_dc_release(c->font, 0);
}

}  // namespace

int help_any_enabled()
{
    const CONFIG_DATA* d = cfg_data();
    // The title and game tables are tested by their switch alone, without the present word that
    // switch_of asks of the others.
    if (d->title.help_on || d->game.help_on) return 1;
    const bool any = switch_of(d->saveload) || switch_of(d->options) || switch_of(d->cg) || switch_of(d->music[0]) ||
                     switch_of(d->music[1]) || switch_of(d->scene[0]) || switch_of(d->scene[1]) ||
                     switch_of(d->extras) || switch_of(d->nameentry) || switch_of(d->chapter) ||
                     switch_of(d->map) || switch_of(d->manual) || switch_of(d->backup) || switch_of(d->status);
    return any ? 1 : 0;
}

void help_init()
{
    g_help = HELP_CAPTION{};
    g_help.id = g_help.sub_id = -1;
    g_help.allocated = help_any_enabled();
    if (!g_help.allocated) return;
    const HELP_SETTINGS* c = help_settings();
    // The texture covers the panel from the text origin to its right and bottom edges: width 600
    // with text_x 20 needs 580.
    const int32_t w = c->w - c->text_x, h = c->h - c->text_y;
    // An empty area or a failed creation clears the flag, and the show and draw calls then do
    // nothing.
    if (w <= 0 || h <= 0 || gx_create_texture(SLOT_HELP_TEXT, w, h, 0) != 0) g_help.allocated = 0;
}

int help_active() { return g_help.allocated && help_settings()->on ? 1 : 0; }

void help_reset(int x, int y)
{
    // Drops a caption at once, without the hiding motion.
    g_help.shown = 0;
    g_help.id = g_help.sub_id = -1;
    g_help.motion = 0;
    // The alignment rewrites x and y in place, so it must come before they are stored.
    layout_apply_alignment(&x, &y, &help_settings()->align);
    g_help.x = x;
    g_help.y = y;
}

void help_start_show(int id, int sub_id)
{
    const HELP_SETTINGS* c = help_settings();
    const uint32_t now = screen_now_ms();
    g_help.id = id;
    g_help.sub_id = sub_id;
    g_help.shown = 1;
    g_help.motion = 1;
    // Without the slide a zero-length tween holds the offset at 0, so drawing can add it in either
    // case. The fade below is handled in the same way.
    if (c->slide) tween_start(&g_help.slide, -c->w, 0, 12, TWEEN_SINE_OUT, now);
    else tween_start(&g_help.slide, 0, 0, 0, TWEEN_LINEAR, now);
    if (c->fade) tween_start(&g_help.fade, -255, 0, 8, TWEEN_LINEAR, now);
    else tween_start(&g_help.fade, 0, 0, 0, TWEEN_LINEAR, now);
    // The slide has length 12 and the fade 8. When both run, the slide must decide the end, or the
    // motion would stop with the caption short of its place.
    g_help.watched = c->slide ? 0 : 1;
}

void help_show(int id, const char* text, int sub_id)
{
    if (!g_help.allocated || !text) return;
    // Screens can call this on every frame: the same ids neither restart the motion nor redraw the
    // text.
    if (g_help.shown && g_help.id == id && g_help.sub_id == sub_id) return;
    help_start_show(id, sub_id);
    help_draw_line(text, 0, 0);
}

void help_show_lines(int id, int row, int sub_id)
{
    if (!g_help.allocated) return;
    if (g_help.shown && g_help.id == id && g_help.sub_id == sub_id) return;
    help_start_show(id, sub_id);
    const HELP_SETTINGS* c = help_settings();
    int32_t y = 0;
    int keep = 0;
    for (int col = 0; col < CFG_TEXT_COLUMNS; ++col) {
        const char* line = cfg_text(row, col);
        // Empty columns are skipped without leaving a gap. With spacing 24 and text only in
        // columns 0 and 2, the lines land at y 0 and 24.
        if (!line || !line[0]) continue;
        help_draw_line(line, y, keep);
        keep = 1;
        y += c->line_spacing;
    }
    // A row without text still draws an empty line with keep 0, as the first line of a caption
    // does, so the previous caption's text does not stay.
    if (!keep) help_draw_line("", 0, 0);
}

void help_hide()
{
    if (!g_help.shown || g_help.id == -1) return;
    const HELP_SETTINGS* c = help_settings();
    const uint32_t now = screen_now_ms();
    // The ids are cleared when hiding begins, not when it ends. A second help_hide then returns
    // early, while help_show with the same id starts the caption again.
    g_help.id = g_help.sub_id = -1;
    if (c->slide) tween_start(&g_help.slide, 0, -c->w, 12, TWEEN_LINEAR, now);
    else tween_start(&g_help.slide, -c->w, -c->w, 0, TWEEN_LINEAR, now);
    if (c->fade) tween_start(&g_help.fade, 0, -255, 8, TWEEN_LINEAR, now);
    else tween_start(&g_help.fade, -255, -255, 0, TWEEN_LINEAR, now);
    g_help.motion = 2;
}

void help_hide_now()
{
    const HELP_SETTINGS* c = help_settings();
    const uint32_t now = screen_now_ms();
    tween_start(&g_help.slide, -c->w, -c->w, 0, TWEEN_LINEAR, now);
    tween_start(&g_help.fade, -255, -255, 0, TWEEN_LINEAR, now);
}

void help_update(float delta)
{
    if (!g_help.shown || g_help.motion == 0) return;
    const uint32_t now = screen_now_ms();
    tween_advance(&g_help.slide, delta, now);
    tween_advance(&g_help.fade, delta, now);
    const TWEEN& watched = g_help.watched == 0 ? g_help.slide : g_help.fade;
    // A tween of zero length counts as ended even without its finished flag, so captions without
    // effects settle on their first update.
    if (!(watched.flags & TWEEN_FINISHED) && watched.duration > 0) return;
    // Only a finished hiding motion takes the caption off the screen; a finished showing motion
    // leaves it standing.
    if (g_help.motion == 2) {
        g_help.id = g_help.sub_id = -1;
        g_help.shown = 0;
    }
    g_help.motion = 0;
}

void help_draw()
{
    if (!g_help.shown || !g_help.allocated) return;
    const HELP_SETTINGS* c = help_settings();
    int cx = 0, cy = 0;
    layout_get_centring_offset(&cx, &cy);
    const int x = c->x + g_help.x + tween_value_int(&g_help.slide) + cx;
    const int y = g_help.y + c->y + cy;
    // The switch governs only the backing picture here; the text below is drawn without it.
    if (c->on) draw(0, SLOT_CAPTION_BACK, x, y, 0, 0, c->w, c->h, 0);
    draw(0, SLOT_HELP_TEXT, x + c->text_x - 8, y + c->text_y, 0, 0, c->w - c->text_x, c->h - c->text_y,
         tween_value_int(&g_help.fade));
}

// ---- drawing helpers ----

int ui_draw_number(int target, int digit_slot, int sign_slot, int item, int placement, int value, int dx, int dy)
{
    HIT_RECT r;
    if (!item_rect(item, &r)) return 0;
    return ui_draw_number_at(target, digit_slot, sign_slot, r.x + dx, r.y + dy, placement, value);
}

// The result is 0, with nothing drawn, for values outside 0 to 100, and for values below 100 with
// a placement other than 0 or 2.
int ui_draw_number_at(int target, int digit_slot, int sign_slot, int x, int y, int placement, int value)
{
    int32_t sw = 0, sh = 0;
    gx_texture_size(digit_slot, &sw, &sh);
    const int w = sw / 10;
    int digits[3], pos[3], n = 0, cells = 0;
    // A value of 100 fills all three cells, so placement makes no difference to it.
    if (value == 100) {
        digits[0] = 1, digits[1] = 0, digits[2] = 0;
        pos[0] = 0, pos[1] = 1, pos[2] = 2;
        n = 3;
        cells = 3;
    } else if (value >= 0 && value < 100 && (placement == 0 || placement == 2)) {
        // Placement 2 aligns to the right in three cells: 42 takes cells 1 and 2, and 7 takes cell
        // 2. Placement 0 starts at the left: 42 takes cells 0 and 1, and 7 takes cell 0.
        const int base = placement == 2 ? 1 : 0;
        if (value >= 10) {
            digits[n] = value / 10;
            pos[n++] = base;
        }
        digits[n] = value % 10;
        pos[n++] = value >= 10 || placement == 2 ? base + 1 : 0;
        // This is the cell where the sign goes. With placement 2 it stays in the fourth cell, so
        // it does not move as the value changes; with placement 0 it follows the last digit.
        cells = placement == 2 ? 3 : n;
    } else {
        return 0;
    }
    for (int i = 0; i < n; ++i) draw(target, digit_slot, x + pos[i] * w, y, digits[i] * w, 0, w, sh, 0);
    if (sign_slot != -1) {
        int32_t gw = 0, gh = 0;
        gx_texture_size(sign_slot, &gw, &gh);
        draw(target, sign_slot, x + cells * w, y + (sh - gh) / 2, 0, 0, gw, gh, 0);
    }
    return n;
}

void ui_draw_part(int target, int slot, int item, int16_t sx, int16_t sy, int16_t w, int16_t h, int alpha)
{
    HIT_RECT r;
    if (w == 0 || h == 0 || !item_rect(item, &r)) return;
    draw(target, slot, r.x, r.y, sx, sy, w, h, alpha);
}

void ui_draw_button(int target, int slot, const UI_ITEM_PICTURE* pictures, int hovered, const CSLIDER* slider,
                    int track, int knob, int alpha)
{
    if (!pictures) return;
    // The track and knob numbers serve both as indexes into the pictures and as items on the hit
    // list, so both tables must share one order.
    const HIT_SOURCE_RECT& t = pictures[track].normal;
    ui_draw_part(target, slot, track, t.x, t.y, t.w, t.h, alpha);
    const bool dragging = slider && slider->dragging;
    // A dragged knob keeps its hover look even when the pointer has moved off it.
    const HIT_SOURCE_RECT& k = hovered == knob || dragging ? pictures[knob].hover : pictures[knob].normal;
    HIT_RECT r;
    if (k.w == 0 || k.h == 0 || !item_rect(knob, &r)) return;
    // During a drag the slider supplies x, while y still comes from the item, so the knob moves
    // only along the track.
    const int x = dragging ? slider_knob_x(slider) : r.x;
    draw(target, slot, x, r.y, k.x, k.y, k.w, k.h, alpha);
}
