/*
 * Lays out the header and the tracks in one byte string, with every list preceded by its count.
 * Keys are appended as raw structs, so the bytes match the SPRITEANIM_KEY layout of the build.
 */
#pragma once
// Builds sprite animation data for tests: a header naming the pictures, then the tracks given as lists of
// key lists.
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/sprite_anim.h"

namespace testsupport {

inline void put32(std::string& s, size_t at, int32_t v) { std::memcpy(&s[at], &v, 4); }

inline SPRITEANIM_KEY anim_key(int image, int x, int y, int alpha, int blend = 0)
{
    SPRITEANIM_KEY k{};
    k.image = image;
    k.scale_x = k.scale_y = 1.0f;
    k.x = x;
    k.y = y;
    k.alpha = alpha;
    k.blend = blend;
    return k;
}

using AnimTrack = std::vector<std::vector<SPRITEANIM_KEY>>;

inline std::string anim_set(const std::vector<int32_t>& images, const std::vector<AnimTrack>& tracks)
{
    std::string s(SPRITEANIM_TRACKS_OFFSET, '\0');
    std::memcpy(&s[0], "ZEM\0", 4);
    put32(s, 4, SPRITEANIM_HEADER_SIZE);
    put32(s, 48, int32_t(images.size()));
    // Picture numbers start at byte 52 and the track count sits at 320, which leaves room for 67
    // pictures.
    for (size_t i = 0; i < images.size(); ++i) put32(s, 52 + 4 * i, images[i]);
    put32(s, 320, int32_t(tracks.size()));
    auto add = [&s](int32_t v) {
        s.resize(s.size() + 4);
        put32(s, s.size() - 4, v);
    };
    for (const AnimTrack& t : tracks) {
        add(int32_t(t.size()));
        for (const auto& list : t) {
            add(int32_t(list.size()));
            for (const SPRITEANIM_KEY& k : list) s.append(reinterpret_cast<const char*>(&k), sizeof k);
        }
    }
    // The total size is known only after the last key has been appended.
    put32(s, 8, int32_t(s.size()));
    return s;
}

}  // namespace testsupport
