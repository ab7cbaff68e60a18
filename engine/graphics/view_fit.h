#pragma once
// Two layout helpers: the view fit (how a picture of one size is shown inside an area of another size with
// its aspect ratio kept) and the picture-variant list (which of up to eight pictures made for different
// screen sizes suits the current window size).
#include <cstdint>

struct VIEW_FIT {
    float scale;             // area size / picture size along the fitted axis
    int32_t virtual_w;       // picture-sized area with the target's aspect ratio
    int32_t virtual_h;
    int32_t margin_x;        // (virtual width - picture width) / 2
    int32_t margin_y;        // (virtual height - picture height) / 2
    int32_t scaled_w;        // size of the virtual area on the target
    int32_t scaled_h;
    int32_t offset_x;        // (target width - scaled width) / 2
    int32_t offset_y;        // (target height - scaled height) / 2
    int32_t rounding_extra;  // 0 or 1: the odd pixel of the vertical margin
};

// The program's one fit of the design size into the logical screen (filled by the layout set-up).
extern VIEW_FIT g_view_fit;

void view_fit_init(VIEW_FIT* fit);
// Fits a picture of w x h into a target of W x H. A zero or negative size leaves the fit as view_fit_init
// makes it and returns 1; otherwise 0.
int fit_aspect(VIEW_FIT* fit, int32_t W, int32_t H, int32_t w, int32_t h);

// One picture variant: its size and its value (a picture number, -1 unused).
struct RES_ENTRY {
    int32_t width;
    int32_t height;
    int32_t value;
};
static_assert(sizeof(RES_ENTRY) == 12);

struct CRES_LIST {
    const RES_ENTRY* entries;
    int32_t count;
    int32_t wanted_w;
    int32_t wanted_h;
};

void reslist_init(CRES_LIST* list, const RES_ENTRY* entries, int32_t count, int32_t wanted_w, int32_t wanted_h);
// Index of the first usable entry whose size equals the wanted size or divides it evenly on both axes; -1 none.
int reslist_exact(const CRES_LIST* list);
// Index of the entry nearest in aspect ratio that is neither larger nor smaller than the wanted size on both
// axes, preferring one that covers the wanted size within `tolerance` pixels; -1 none.
int reslist_nearest(const CRES_LIST* list, int32_t tolerance);

// The picture a screen shows for a window of window_w x window_h: `default_value` when the window has the
// size the screen was laid out for (default_w x default_h), else the variant chosen from `entries` (exact,
// then nearest within 4 pixels), else `default_value`. `entries` may be read from a configuration table as
// `count` int32 triples.
int32_t reslist_choose(const RES_ENTRY* entries, int32_t count, int32_t window_w, int32_t window_h,
                       int32_t default_w, int32_t default_h, int32_t default_value);
