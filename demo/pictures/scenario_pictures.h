#pragma once
// The scenario's pictures, drawn by their own files (scenes.cpp, characters.cpp, effects.cpp), for the
// screens that show them again: gallery thumbnails and the animated entry's frames, scene list thumbnails.
#include "demo/pictures/paint.h"

namespace demo {

// graphic.dat 0-4: the morning sky, the room, the street, the park at night, the station.
Canvas background_picture(int entry);
// The standing pictures: 0 Aki, 1 Ren.
Canvas character_picture(int who);
// graphic.dat 100: the gallery picture of the evening.
Canvas evening_picture();

// The sparkle of the effect set and where the set draws it: key `key` (0-119, one a frame) of list
// `list` (0-7, one a sparkle) in design coordinates.
inline constexpr int kSparkleLists = 8, kSparkleKeys = 120;
struct SparkleKey {
    int x, y, alpha;  // alpha 0-255
    float scale, angle;
};
SparkleKey sparkle_key(int list, int key);
Canvas sparkle_picture();

}  // namespace demo
