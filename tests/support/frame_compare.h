#pragma once
// How close two pictures of the two renderers must be: per colour channel (blue, green, red) the mean
// absolute difference is at most 1 level, and at most 0.5 % of the pixels differ by more than 8 in any of
// them. Alpha is not compared: the window shows colours only.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace testsupport {

struct FrameDiff {
    double mean[3] = {0, 0, 0};  // blue, green, red
    double far_share = 0;        // share of pixels with a channel more than 8 apart
    int worst = 0;
    int64_t first_far = -1;      // index of the first such pixel
};

// a and b hold `count` pixels B, G, R, A (little-endian 0xAARRGGBB words).
inline FrameDiff frame_diff(const uint32_t* a, const uint32_t* b, size_t count)
{
    FrameDiff d;
    if (!count) return d;
    int64_t sum[3] = {0, 0, 0}, far = 0;
    for (size_t i = 0; i < count; ++i) {
        bool is_far = false;
        for (int c = 0; c < 3; ++c) {
            const int x = int((a[i] >> (8 * c)) & 0xFF), y = int((b[i] >> (8 * c)) & 0xFF);
            const int e = std::abs(x - y);
            sum[c] += e;
            if (e > d.worst) d.worst = e;
            is_far = is_far || e > 8;
        }
        if (is_far && d.first_far < 0) d.first_far = int64_t(i);
        far += is_far;
    }
    for (int c = 0; c < 3; ++c) d.mean[c] = double(sum[c]) / double(count);
    d.far_share = double(far) / double(count);
    return d;
}

inline bool frame_close(const FrameDiff& d)
{
    return d.mean[0] <= 1.0 && d.mean[1] <= 1.0 && d.mean[2] <= 1.0 && d.far_share <= 0.005;
}

inline std::string frame_diff_text(const FrameDiff& d)
{
    std::ostringstream s;
    s << "mean b/g/r " << d.mean[0] << "/" << d.mean[1] << "/" << d.mean[2] << ", far " << d.far_share * 100
      << " %, worst " << d.worst << ", first far pixel " << d.first_far;
    return s.str();
}

}  // namespace testsupport
