#pragma once
// Music title banner: when a music track starts, its title picture slides and fades in from the left,
// stays for the player's display time and slides out again. Drawn by the game screen above the scene.
#include <cstdint>

#include "engine/base/tween.h"

constexpr int BANNER_IDLE = 0;
constexpr int BANNER_SHOWING = 1;
constexpr int BANNER_SHOWN = 2;
constexpr int BANNER_HIDING = 3;

struct BANNER_STATE {
    int32_t state;
    int32_t request;    // music id waiting to be shown, -1 none
    uint32_t shown_at;  // ms when the banner became fully shown
    int32_t width;      // of the picture in slot 12
    TWEEN slide;
    TWEEN fade;
};

void banner_init();
// The banner of this music id shows on the next update.
void banner_request(int music_id);
void banner_update(float delta);
void banner_show(int music_id);
void banner_hide();
void banner_clear();
void banner_draw(int target);
const BANNER_STATE* banner_state();
