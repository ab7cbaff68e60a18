#pragma once
// LZSS packer for the engine's LZSS blocks: a ring of 4096 bytes starting at 4078, flag bytes read
// least significant bit first (1 = literal), references of two bytes (12-bit ring position, 4-bit
// length - 3), matches of 3 to 18 bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datatool {

// The LZSS stream for `data` (without a block header).
std::vector<uint8_t> lzss_pack(const uint8_t* data, size_t size);

}  // namespace datatool
