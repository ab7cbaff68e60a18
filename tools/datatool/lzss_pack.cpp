/*
 * Packs bytes greedily into groups of one flag byte and up to eight items. At each position it
 * follows the chain of earlier positions with the same three-byte hash and takes the longest match
 * it finds, or writes a literal when none has three bytes. Positions passed, inside matches too,
 * are entered in head and prev, since later searches find only those.
 */
#include "tools/datatool/lzss_pack.h"

#include <algorithm>

namespace datatool {

namespace {

constexpr int kRing = 4096;
constexpr int kRingStart = kRing - 18;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 18;
constexpr int kHashSize = 1 << 14;
constexpr int kChainLimit = 256;

int hash3(const uint8_t* p) { return ((p[0] << 6) ^ (p[1] << 3) ^ p[2]) & (kHashSize - 1); }

}  // namespace

std::vector<uint8_t> lzss_pack(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size + size / 8 + 16);
    std::vector<int64_t> head(kHashSize, -1);
    std::vector<int64_t> prev(kRing, -1);  // previous position with the same hash, by position mod ring

    auto insert = [&](size_t pos) {
        // The last two positions have no three bytes to hash.
        if (pos + kMinMatch > size) return;
        int h = hash3(data + pos);
        prev[pos % kRing] = head[h];
        head[h] = int64_t(pos);
    };

    size_t pos = 0;
    while (pos < size) {
        // Kept as an index because out may move when it grows.
        size_t flag_at = out.size();
        out.push_back(0);
        for (int bit = 0; bit < 8 && pos < size; ++bit) {
            size_t best_len = 0, best_src = 0;
            if (pos + kMinMatch <= size) {
                const size_t limit = std::min<size_t>(kMaxMatch, size - pos);
                int64_t cand = head[hash3(data + pos)];
                // A source must still be in the ring while its bytes are copied: at most 4095 back.
                for (int chain = 0; cand >= 0 && chain < kChainLimit; ++chain) {
                    size_t src = size_t(cand);
                    if (pos - src >= size_t(kRing)) break;
                    // The match may run past pos into its own output: ten equal bytes become one
                    // literal and a nine-byte match from one byte back.
                    size_t len = 0;
                    while (len < limit && data[src + len] == data[pos + len]) ++len;
                    if (len > best_len) {
                        best_len = len;
                        best_src = src;
                        if (len == limit) break;
                    }
                    int64_t next = prev[src % kRing];
                    if (next >= cand) break;  // slot reused by a newer position
                    cand = next;
                }
            }
            if (best_len >= size_t(kMinMatch)) {
                // Source 0 with length 5 gives ring position 4078 (0xFEE): the bytes are 0xEE,
                // then 0xF2, the high four bits above length - 3.
                int ring_pos = int((kRingStart + best_src) % kRing);
                out.push_back(uint8_t(ring_pos & 0xFF));
                out.push_back(uint8_t(((ring_pos >> 4) & 0xF0) | int(best_len - kMinMatch)));
                for (size_t i = 0; i < best_len; ++i) insert(pos + i);
                pos += best_len;
            } else {
                out[flag_at] |= uint8_t(1u << bit);
                out.push_back(data[pos]);
                insert(pos);
                ++pos;
            }
        }
    }
    return out;
}

}  // namespace datatool
