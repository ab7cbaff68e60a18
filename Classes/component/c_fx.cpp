/*
 * Keeps the settings of the whole-screen effects and draws them by combining a helper texture with
 * the frame. Filter and tint settings, tint tweens included, live in the game record; the fade
 * tween, the remembered colours and the created flags live in g_fx. Setters store values, the
 * advance functions move the fade and tint tweens, and the draw functions turn the current values
 * into effect parameters. Helper textures are made when first needed, so the init functions only
 * have to clear a flag.
 */
#include "Classes/component/c_fx.h"

#include <cstring>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/game_input.h"
#include "engine/base/tween.h"
#include "engine/graphics/g2d.h"
#include "platform/clock.h"

namespace {

constexpr int32_t TINT_FLAG_MASK = ~0x20000000;  // the clip flag does not switch the tint on
constexpr int32_t P_NONE = -32000;

// State held outside the game record. A created flag holds the result of the last create call and
// is checked together with gx_texture_exists. The saved filter pair is one level deep: a second
// save overwrites the first.
struct FX_STATE {
    int32_t filter_saved_kind, filter_saved_strength;
    bool filter_created;
    TWEEN fade;
    bool fade_created;
    uint8_t fade_rgba[4];
    uint8_t layer4_rgba[4];
    bool tint_created;
};
FX_STATE g_fx = {0, 0, false, {}, false, {0, 0, 0, 255}, {0, 0, 0, 0}, false};

uint8_t* record() { return reinterpret_cast<uint8_t*>(savegame_get_record()); }

// The offset counts bytes, and offset + 4 must stay inside the record. memcpy reads the value
// without asking for alignment at that offset.
int32_t record_int(int offset)
{
    int32_t v;
    std::memcpy(&v, record() + offset, 4);
    return v;
}

void set_record_int(int offset, int32_t v) { std::memcpy(record() + offset, &v, 4); }

// The cast comes before the addition, so i steps over whole TWEEN records, not bytes. There is no
// range check here; callers keep i within 0 to 3.
TWEEN* tint_tween(int i) { return reinterpret_cast<TWEEN*>(record() + FX_RECORD_TINT_TWEENS) + i; }

int32_t tint_kind() { return record_int(FX_RECORD_TINT_KIND); }

void window_size(int32_t* w, int32_t* h)
{
    int ww = 0, wh = 0;
    layout_get_window_size(&ww, &wh);
    *w = ww, *h = wh;
}

// Keeps the low 8 bits, so values wrap instead of clamping: 256 becomes 0 and -1 becomes 255.
uint8_t byte(int32_t v) { return uint8_t(v & 0xff); }

// The slot exists, made by `create` when it was missing. false: nothing can be drawn with it.
bool ensure(bool* created, int32_t slot, void (*create)())
{
    // The create function sets the flag itself, so the value returned below tells whether a fresh
    // attempt worked. A cleared flag forces a new attempt even if the slot still holds a texture.
    if (!*created || !gx_texture_exists(slot)) create();
    return *created;
}

// Draws the whole of `source` onto `target` at (0, 0), kept inside both pictures.
void draw_over(int32_t target, int32_t source, int32_t kind, int32_t p7, int32_t p8, int32_t p9, int32_t p10)
{
    int32_t tw = 0, th = 0, sw = 0, sh = 0;
    // A nonzero result means the size could not be read, and then nothing is drawn.
    if (gx_texture_size(target, &tw, &th) || gx_texture_size(source, &sw, &sh)) return;
    // The smaller extent wins on each axis: a 1280x720 target and an 800x900 source give 800x720.
    const int32_t w = tw < sw ? tw : sw, h = th < sh ? th : sh;
    gx_draw_sprite(target, source, 0, 0, 0, 0, w, h, kind, p7, p8, p9, p10, 0.0f, P_NONE);
}

void fill_fade_slot()
{
    gx_set_color(GX_SLOT_FADE, g_fx.fade_rgba[0], g_fx.fade_rgba[1], g_fx.fade_rgba[2], g_fx.fade_rgba[3]);
}

}  // namespace

// ---- filter ----

void fx_filter_init() { g_fx.filter_created = false; }

int32_t fx_filter_kind() { return record_int(FX_RECORD_FILTER_KIND); }
int32_t fx_filter_strength() { return record_int(FX_RECORD_FILTER_STRENGTH); }

void fx_filter_create()
{
    int32_t w, h;
    window_size(&w, &h);
    g_fx.filter_created = gx_create_texture(GX_SLOT_FILTER, w, h, 1) == 0;
}

void fx_filter_set(int32_t kind, int32_t strength)
{
    set_record_int(FX_RECORD_FILTER_KIND, kind);
    set_record_int(FX_RECORD_FILTER_STRENGTH, strength);
    // Kind 0 switches the filter off. Both values are already stored and the texture stays as it
    // is.
    if (kind == 0) return;
    // The afterimage starts from the frame now shown.
    if (ensure(&g_fx.filter_created, GX_SLOT_FILTER, fx_filter_create))
        draw_over(GX_SLOT_FILTER, GX_SLOT_SCREEN, 0, 0, 0, 0, 0);
}

void fx_filter_draw(int32_t target, int keep)
{
    if (fx_filter_kind() == 0) return;
    if (!g_fx.filter_created || !gx_texture_exists(GX_SLOT_FILTER)) {
        // Made here (after a load, for one): it starts from the target so the first frame does not blend
        // against an empty picture.
        fx_filter_create();
        if (!g_fx.filter_created) return;
        draw_over(GX_SLOT_FILTER, target, 0, 0, 0, 0, 0);
    }
    int32_t w, h;
    window_size(&w, &h);
    gx_set_viewport(0, 0, w, h);
    const int32_t s = fx_filter_strength();
    // Blend first, then copy back: the kept picture then contains the older frames too, which is
    // what makes a trail. With keep at 0 the slot is unchanged and the next draw blends against
    // the same picture.
    draw_over(target, GX_SLOT_FILTER, 1, s, s, s, 0);
    if (keep) draw_over(GX_SLOT_FILTER, target, 0, 0, 0, 0, 0);
}

// The current values must be read before the filter is switched off. Calling this twice without a
// restore would save the off state, 0 and -1.
void fx_filter_save()
{
    g_fx.filter_saved_kind = fx_filter_kind();
    g_fx.filter_saved_strength = fx_filter_strength();
    fx_filter_set(0, -1);
}

// Goes through fx_filter_set, so a nonzero kind also copies the screen into the slot again and the
// trail restarts from there.
void fx_filter_restore() { fx_filter_set(g_fx.filter_saved_kind, g_fx.filter_saved_strength); }

// ---- fade ----

void fx_fade_init()
{
    g_fx.fade_created = false;
    tween_start(&g_fx.fade, 0, 0, 0, 0, clock_ms());
}

void fx_fade_start(int32_t from, int32_t to, int32_t duration, int32_t curve)
{
    tween_start(&g_fx.fade, from, to, duration, curve, clock_ms());
}

void fx_fade_reset()
{
    tween_start(&g_fx.fade, 0, 0, 0, 0, clock_ms());
    g_fx.fade_rgba[0] = g_fx.fade_rgba[1] = g_fx.fade_rgba[2] = 0;
    g_fx.fade_rgba[3] = 255;
}

void fx_fade_advance(float elapsed) { tween_advance(&g_fx.fade, elapsed, clock_ms()); }

int fx_fade_value() { return tween_value_int(&g_fx.fade); }

uint32_t fx_fade_colour()
{
    const uint8_t* c = g_fx.fade_rgba;
    // The casts keep the shifts unsigned, since 255 << 24 does not fit a signed int. Red 0x12,
    // green 0x34 and blue 0x56 with alpha 255 give 0xFF123456.
    return uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

void fx_fade_create()
{
    int32_t w, h;
    window_size(&w, &h);
    // A plain texture has no defined content: it starts in the remembered colour.
    g_fx.fade_created = gx_create_texture(GX_SLOT_FADE, w, h, 0) == 0;
    if (g_fx.fade_created) fill_fade_slot();
}

void fx_fade_set_colour(int32_t r, int32_t g, int32_t b)
{
    g_fx.fade_rgba[0] = byte(r);
    g_fx.fade_rgba[1] = byte(g);
    g_fx.fade_rgba[2] = byte(b);
    g_fx.fade_rgba[3] = 255;
    // The bytes are stored first, so a slot created here is already filled with the new colour;
    // the fill is for a slot that existed before.
    if (ensure(&g_fx.fade_created, GX_SLOT_FADE, fx_fade_create)) fill_fade_slot();
}

void fx_fade_draw(int32_t target)
{
    const int64_t v = fx_fade_value();
    // Zero percent would give level 256, which leaves the target unchanged, so the draw is skipped
    // and no texture is created for it.
    if (v == 0) return;
    if (!ensure(&g_fx.fade_created, GX_SLOT_FADE, fx_fade_create)) return;
    int32_t w, h;
    window_size(&w, &h);
    gx_set_viewport(0, 0, w, h);
    // Percent becomes a level that falls as the fade grows: 0 gives 256, 30 gives 256 - 76 = 180,
    // 100 gives 0. The 64-bit type keeps v * 256 from overflowing, and the clamp below acts only
    // on values outside -100 to 200.
    const int64_t b = 256 - v * 256 / 100;
    const int32_t level = b < -256 ? -256 : b > 512 ? 512 : int32_t(b);
    draw_over(target, GX_SLOT_FADE, 1, level, level, level, 0);
}

// ---- screen-transition colour ----

void fx_layers_create()
{
    int32_t w, h;
    window_size(&w, &h);
    if (gx_create_texture(GX_SLOT_TRANSITION, w, h, 0) == 0) {
        const uint8_t* c = g_fx.layer4_rgba;
        gx_set_color(GX_SLOT_TRANSITION, c[0], c[1], c[2], c[3]);
    }
    if (gx_create_texture(GX_SLOT_BLACK, w, h, 0) == 0) gx_set_color(GX_SLOT_BLACK, 0, 0, 0, 255);
}

void fx_layer4_set_colour(int32_t r, int32_t g, int32_t b, int32_t a)
{
    uint8_t* c = g_fx.layer4_rgba;
    c[0] = byte(r), c[1] = byte(g), c[2] = byte(b), c[3] = byte(a);
    if (!gx_texture_exists(GX_SLOT_TRANSITION)) fx_layers_create();
    gx_set_color(GX_SLOT_TRANSITION, c[0], c[1], c[2], c[3]);
}

void fx_layer4_draw(int32_t target, int32_t level)
{
    if (!gx_texture_exists(GX_SLOT_TRANSITION)) fx_layers_create();
    draw_over(target, GX_SLOT_TRANSITION, 1, level, level, level, 0);
}

// ---- tint ----

void fx_tint_init() { g_fx.tint_created = false; }

int fx_tint_start(int32_t which, int32_t from, int32_t to, int32_t duration, int32_t curve)
{
    int first, last;
    if (which == -2) {
        first = 0, last = 2;
    } else if (which == -1) {
        first = 0, last = 3;
    } else if (which >= 0 && which <= 3) {
        first = last = which;
    } else {
        return 1;
    }
    // One clock reading for all the tweens chosen, so they start together and run in step.
    const uint32_t now = clock_ms();
    for (int i = first; i <= last; ++i) tween_start(tint_tween(i), from, to, duration, curve, now);
    return 0;
}

// Kind 0 also stops fx_tint_advance and fx_tint_draw, which both return early on it.
void fx_tint_reset()
{
    set_record_int(FX_RECORD_TINT_KIND, 0);
    const uint32_t now = clock_ms();
    for (int i = 0; i < 4; ++i) tween_start(tint_tween(i), 0, 0, 0, 0, now);
}

void fx_tint_advance(float elapsed)
{
    // A kind of 0x20000000 alone masks to 0 and counts as no tint, so the tweens are not advanced
    // then.
    if ((tint_kind() & TINT_FLAG_MASK) == 0) return;
    const uint32_t now = clock_ms();
    for (int i = 0; i < 4; ++i) tween_advance(tint_tween(i), elapsed, now);
}

int fx_tint_value(int32_t i)
{
    if (i < 0 || i > 3) return 0;
    return tween_value_int(tint_tween(i));
}

// Sized by gx_screen_size, where the other effect slots use the window size; fx_tint_draw trims
// the area to the smaller of slot and target.
void fx_tint_create()
{
    int32_t w = 0, h = 0;
    gx_screen_size(&w, &h);
    g_fx.tint_created = gx_create_texture(GX_SLOT_TINT, w, h, 0) == 0;
}

void fx_tint_draw(int32_t target)
{
    const int32_t kind = tint_kind();
    if ((kind & TINT_FLAG_MASK) == 0) return;
    if (!ensure(&g_fx.tint_created, GX_SLOT_TINT, fx_tint_create)) return;
    int32_t w = 0, h = 0, tw = 0, th = 0;
    gx_texture_size(GX_SLOT_TINT, &w, &h);
    if (gx_texture_size(target, &tw, &th)) return;
    if (tw < w) w = tw;
    if (th < h) h = th;
    // The effect draws the frame into slot 1 (with every flag bit of the kind) and the result is copied
    // back. The tint towards a colour reads only its target, so for it slot 1 first becomes the frame:
    // otherwise it would tint whatever slot 1 held (nothing, or the last frame) and blank the screen.
    if ((kind & TINT_FLAG_MASK) == G2D_KIND_TINT)
        gx_draw_sprite(GX_SLOT_TINT, target, 0, 0, 0, 0, w, h, 0, 0, 0, 0, 0, 0.0f, P_NONE);
    // The kind goes in unmasked, and the four tween values become its parameters in order.
    gx_draw_sprite(GX_SLOT_TINT, target, 0, 0, 0, 0, w, h, kind, fx_tint_value(0), fx_tint_value(1),
                   fx_tint_value(2), fx_tint_value(3), 0.0f, P_NONE);
    gx_draw_sprite(target, GX_SLOT_TINT, 0, 0, 0, 0, w, h, 0, 0, 0, 0, 0, 0.0f, P_NONE);
}
