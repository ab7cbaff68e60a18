#pragma once
// The background that the title, the extras menu and the backup screen share (slot 600). When a switch
// between two of them has both sharing switches on, the screen being left keeps slot 600 loaded (the
// kept-background word, see menu_screen_exit) and the next screen shows it instead of loading its own.
#include <cstdint>

#include "engine/graphics/view_fit.h"

constexpr int SHARED_BACKGROUND_SLOT = 600;
constexpr int SHARED_BACKGROUND_VARIANTS = 8;

// 1 when the previous screen left slot 600 loaded for this one.
int shared_background_kept();
// The background entry of the interface archive for the current window size: one of the 8 `variants` of a
// configuration table for another window size, else `picture` (-1: `fallback`).
int shared_background_entry(const RES_ENTRY* variants, int32_t picture, int fallback);
// Loads that background into slot 600 unless it was kept. 0 loaded or kept, 1 the picture is missing.
// Safe on worker 0 (the picture load path takes the compositor's lock).
int shared_background_load(const RES_ENTRY* variants, int32_t picture, int fallback);
// Slot 600 stretched over the window (edge gaps hidden), opaque: a shared background stays while the
// screens on it fade. Nothing when it is not loaded.
void shared_background_draw();
