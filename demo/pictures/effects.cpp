// Pictures of the particles and the effect set, and the effect set's key data: eight sparkles that circle
// a point, pulse and glow (added light), looping.
#include <cmath>
#include <cstring>

#include "demo/pictures/paint.h"
#include "demo/pictures/palette.h"
#include "demo/pictures/scenario_pictures.h"

namespace {

using namespace demo;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void putf(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }

// Sprite animation data: a 384-byte header, then the tracks (one here) of key lists of 56-byte keys.
std::vector<uint8_t> sparkle_set(int graphic_entry)
{
    constexpr int kLists = kSparkleLists, kKeys = kSparkleKeys;
    std::vector<uint8_t> b(384, 0);
    std::memcpy(b.data(), "ZEM", 4);
    put32(b, 4, 64);
    put32(b, 48, 1);             // one image
    put32(b, 52, uint32_t(graphic_entry));
    put32(b, 320, 1);            // one track
    std::vector<uint8_t> track(4, 0);
    put32(track, 0, kLists);
    for (int l = 0; l < kLists; ++l) {
        std::vector<uint8_t> list(4 + 56 * kKeys, 0);
        put32(list, 0, kKeys);
        for (int k = 0; k < kKeys; ++k) {
            const size_t at = 4 + 56 * size_t(k);
            const SparkleKey key = sparkle_key(l, k);
            put32(list, at + 8, 0);
            putf(list, at + 12, key.scale);
            putf(list, at + 16, key.scale);
            putf(list, at + 32, key.angle);
            put32(list, at + 36, uint32_t(key.x));
            put32(list, at + 40, uint32_t(key.y));
            put32(list, at + 48, uint32_t(key.alpha));
            put32(list, at + 52, 1);  // added light
        }
        track.insert(track.end(), list.begin(), list.end());
    }
    b.insert(b.end(), track.begin(), track.end());
    put32(b, 8, uint32_t(b.size()));
    return b;
}

}  // namespace

DEMO_PICTURES(effects)
{
    // Petals (graphic.dat 60): two frames stacked, for the particle emitter.
    Canvas petal(16, 32);
    ellipse(petal, 8, 8, 6, 4, {255, 180, 200});
    ellipse(petal, 8, 24, 4, 6, {255, 200, 215});
    out.bmp("petal.bmp", petal);
    // Snow (graphic.dat 61).
    Canvas snow(12, 12);
    circle(snow, 6, 6, 5, {255, 255, 255, 230});
    out.bmp("snow.bmp", snow);
    // Sparkle (graphic.dat 62) and the effect set that draws it (effect.dat 0).
    out.bmp("sparkle.bmp", demo::sparkle_picture());
    out.data("sparkle.eff", sparkle_set(62));
}

// Eight sparkles circle the lamp of the park, each a list of 120 keys (one a frame): they pulse in size
// and brightness and turn.
demo::SparkleKey demo::sparkle_key(int l, int k)
{
    const double a = 2 * 3.14159265 * (double(k) / kSparkleKeys + double(l) / kSparkleLists);
    const float scale = float(0.6 + 0.4 * std::sin(a * 3));
    return {480 + int(180 * std::cos(a)), 200 + int(70 * std::sin(a)), 150 + int(105 * std::sin(a * 2 + l)), scale,
            float(k * 6 % 360)};
}

demo::Canvas demo::sparkle_picture()
{
    Canvas star(32, 32);
    for (int i = 0; i < 32; ++i) {
        const uint8_t a = uint8_t(255 - std::abs(16 - i) * 15);
        blend(star, i, 15, 1, 2, {255, 240, 180, a});
        blend(star, 15, i, 2, 1, {255, 240, 180, a});
    }
    circle(star, 16, 16, 5, {255, 255, 230});
    return star;
}
