/*
 * Computes how a picture is scaled and centred in a target of another shape, and picks the picture
 * variant that suits a window size. fit_aspect compares the scales of the two axes, uses the
 * smaller one and fills the VIEW_FIT only once its sizes are known to fit in 32 bits.
 * reslist_choose does not depend on the fit: it returns the default for the default size, then
 * tries an exact match, then the nearest shape.
 */
#include "engine/graphics/view_fit.h"

#include <cmath>
#include <cstdlib>

VIEW_FIT g_view_fit = {1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void view_fit_init(VIEW_FIT* fit)
{
    *fit = VIEW_FIT{1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

namespace {

bool fits_int(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// ceil(a x b) in single precision: the sizes must match what the renderers compute with float scales.
int64_t ceil_mul(int64_t a, float b) { return int64_t(std::ceil(float(a) * b)); }

}  // namespace

int fit_aspect(VIEW_FIT* fit, int32_t W, int32_t H, int32_t w, int32_t h)
{
    // Reset first, with the results gathered in a local copy, so each early return leaves the
    // neutral fit of scale 1.
    view_fit_init(fit);
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return 1;
    const float sx = float(W) / float(w);
    const float sy = float(H) / float(h);
    VIEW_FIT f{};
    if (sy > sx) {
        // The target is relatively taller: full width, margins above and below.
        const int64_t v = int64_t(H) * w / W;
        // A 640x360 picture in 800x600 has scales 1.25 and 1.67, so v is 600 * 640 / 800 = 480,
        // scaled_h is 600 and margin_y is 60.
        const int64_t scaled_h = ceil_mul(v, sx);
        if (!fits_int(v) || !fits_int(scaled_h)) return 1;
        f.scale = sx;
        f.virtual_w = w;
        f.virtual_h = int32_t(v);
        f.margin_y = int32_t((v - h) / 2);
        f.scaled_w = W;
        f.scaled_h = int32_t(scaled_h);
        f.offset_y = int32_t((H - scaled_h) / 2);
        f.rounding_extra = int32_t(int64_t(std::ceil(double(v - h) * 0.5)) - (v - h) / 2);
    } else {
        // 640x480 in 1920x1080 gives u = 853, scaled_w = ceil(1919.25) = 1920 and margin_x = 106.
        const int64_t u = int64_t(W) * h / H;
        const int64_t scaled_w = ceil_mul(u, sy);
        if (!fits_int(u) || !fits_int(scaled_w)) return 1;
        f.scale = sy;
        f.virtual_w = int32_t(u);
        f.virtual_h = h;
        f.margin_x = int32_t((u - w) / 2);
        f.scaled_w = int32_t(scaled_w);
        f.scaled_h = H;
        f.offset_x = int32_t((W - scaled_w) / 2);
    }
    *fit = f;
    return 0;
}

void reslist_init(CRES_LIST* list, const RES_ENTRY* entries, int32_t count, int32_t wanted_w, int32_t wanted_h)
{
    list->entries = entries;
    list->count = entries && count > 0 ? count : 0;
    list->wanted_w = wanted_w;
    list->wanted_h = wanted_h;
}

namespace {

// Positive sizes also keep the remainders and ratios below from dividing by zero.
bool usable(const RES_ENTRY& e) { return e.value != -1 && e.width > 0 && e.height > 0; }

}  // namespace

int reslist_exact(const CRES_LIST* list)
{
    if (list->wanted_w <= 0 || list->wanted_h <= 0) return -1;
    for (int32_t i = 0; i < list->count; ++i) {
        const RES_ENTRY& e = list->entries[i];
        // The first match wins, so a 640x480 entry ahead of a 1280x960 one is taken for a 1280x960
        // window.
        if (usable(e) && list->wanted_w % e.width == 0 && list->wanted_h % e.height == 0) return i;
    }
    return -1;
}

int reslist_nearest(const CRES_LIST* list, int32_t tolerance)
{
    const int64_t ww = list->wanted_w, wh = list->wanted_h;
    if (ww <= 0 || wh <= 0) return -1;
    // Ratios are whole hundredths: 1280x720 gives 177.
    const int64_t r = ww * 100 / wh;
    int64_t best_cover_d = 9999, best_d = 9999;
    int best_cover = -1, best = -1;
    for (int32_t i = 0; i < list->count; ++i) {
        const RES_ENTRY& e = list->entries[i];
        if (!usable(e)) continue;
        if ((e.width > ww && e.height > wh) || (e.width < ww && e.height < wh)) continue;
        const int64_t d = std::llabs(r - int64_t(e.width) * 100 / e.height);
        if (e.width >= ww - tolerance && e.height >= wh - tolerance && d < best_cover_d) {
            best_cover_d = d;
            best_cover = i;
        }
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    // A covering entry wins even if another has a closer ratio; ties go to the earlier entry.
    return best_cover != -1 ? best_cover : best;
}

int32_t reslist_choose(const RES_ENTRY* entries, int32_t count, int32_t window_w, int32_t window_h,
                       int32_t default_w, int32_t default_h, int32_t default_value)
{
    if (window_w == default_w && window_h == default_h) return default_value;
    CRES_LIST list;
    reslist_init(&list, entries, count, window_w, window_h);
    int i = reslist_exact(&list);
    if (i < 0) i = reslist_nearest(&list, 4);
    return i < 0 ? default_value : entries[i].value;
}
