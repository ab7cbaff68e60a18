#pragma once
// Structure-aware inputs for records that are checked as a whole before their fields are used (saves, the
// configuration archive): the input is not the record but a list of edits to a valid record. Each edit
// names a region (a field or block of the record), an offset inside it and a new value, so that every input
// is a record of the right size whose checksum the target recomputes; the mutations land on the fields.
//
// One edit is 10 bytes: region (1), offset (4, taken modulo the region's size), kind (1), value (4).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

struct Region {
    uint8_t* data;
    size_t size;
};

inline constexpr int32_t kInterestingInts[] = {0,        1,          -1,        2,       3,         4,
                                               7,        8,          15,        16,      31,        32,
                                               63,       64,         100,       127,     128,       255,
                                               256,      1000,       4095,      4096,    32767,     32768,
                                               65535,    65536,      -32768,    -32769,  0x7FFFFFFE, INT32_MAX,
                                               INT32_MIN, -2147483647, 1 << 24,  -100000, 2093752,   691252};

inline float interesting_float(uint32_t i)
{
    const float v[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 60.0f, 1e9f, -1e9f, 3.4e38f, -3.4e38f, 1e-40f,
                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
    return v[i % (sizeof v / sizeof v[0])];
}

template <typename T>
void put(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

template <typename T>
T get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline int64_t byte_total(const uint8_t* p, size_t n)
{
    int64_t t = 0;
    for (size_t i = 0; i < n; ++i) t += p[i];
    return t;
}

// Applies every edit the input holds (at most max_edits). With sum_change, adds to it how much the sum of
// all the bytes the edits wrote changed, so that a checksum can follow the edits without a new pass over
// the record.
inline void apply_edits(Reader& in, const Region* regions, size_t count, int max_edits = 64,
                        int64_t* sum_change = nullptr)
{
    for (int e = 0; e < max_edits && in.left() >= 6; ++e) {
        const Region& r = regions[in.u8() % count];
        const uint32_t at = in.u32();
        const uint8_t kind = in.u8();
        const uint32_t value = in.u32();
        if (r.size == 0) continue;
        size_t off = at % r.size;
        const size_t align = kind % 8 == 2 || kind % 8 == 6 ? 1 : (kind % 8 == 3 ? 2 : 4);
        off -= off % align;
        if (off + (kind % 8 == 6 ? 1 : align) > r.size) continue;
        uint8_t* p = r.data + off;
        const size_t written = kind % 8 == 6 ? std::min<size_t>(r.size - off, 1 + (value >> 8) % 64)
                                             : (kind % 8 == 2 ? 1 : kind % 8 == 3 ? 2 : 4);
        if (sum_change) *sum_change -= byte_total(p, written);
        switch (kind % 8) {
        case 0: put<uint32_t>(p, value); break;
        case 1: put<int32_t>(p, kInterestingInts[value % (sizeof kInterestingInts / sizeof kInterestingInts[0])]); break;
        case 2: *p = uint8_t(value); break;
        case 3: put<uint16_t>(p, uint16_t(value)); break;
        case 4: put<float>(p, interesting_float(value)); break;
        case 5: put<int32_t>(p, int32_t(uint32_t(get<int32_t>(p)) + uint32_t(int8_t(value)))); break;
        case 6: std::memset(p, int(value & 0xFF), written); break;
        default: put<int32_t>(p, int32_t(value % 64)); break;
        }
        if (sum_change) *sum_change += byte_total(p, written);
    }
}

}  // namespace fuzz
