// Compressed blocks as archives, save packages, alpha planes and glyph cells expand them: into a buffer of
// the size the header names and into one a byte short. A deflate block that zlib's own reader expands in one
// call must expand to the same bytes, and the Adler-32 sum must be zlib's. Then the input's bytes are packed
// into a block and must expand back unchanged.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "engine/base/block.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint32_t kMaxExpanded = 64u << 20;

void expand(const uint8_t* data, size_t size, size_t capacity)
{
    std::vector<uint8_t> out(capacity ? capacity : 1);
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    const int a = blk_inflate(&codec, out.data(), capacity, data, size);
    const int b = blk_lzss_decode(out.data(), capacity, data, size);
    if (a > int64_t(capacity) || b > int64_t(capacity)) __builtin_trap();
}

// zlib's own reader over the whole stream at once: true when it ends having made exactly n bytes.
bool zlib_expands(const uint8_t* data, size_t size, std::vector<uint8_t>& out, uint32_t n)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    out.assign(n ? n : 1, 0);
    zs.next_in = const_cast<Bytef*>(data + sizeof(BLOCK_HEADER));
    zs.avail_in = uInt(size - sizeof(BLOCK_HEADER));
    zs.next_out = out.data();
    zs.avail_out = n;
    const bool ok = inflate(&zs, Z_FINISH) == Z_STREAM_END && zs.total_out == n;
    inflateEnd(&zs);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BLOCK_HEADER h;
    if (blk_read_header(data, size, &h) == 0 && h.expanded_size <= kMaxExpanded) {
        expand(data, size, h.expanded_size);
        if (h.expanded_size > 0) expand(data, size, h.expanded_size - 1);
        std::vector<uint8_t> want;
        if ((h.kind & BLOCK_KIND_DEFLATE) && zlib_expands(data, size, want, h.expanded_size)) {
            std::vector<uint8_t> got(want.size());
            BLOCK_CODEC codec;
            blk_stream_init(&codec);
            if (blk_inflate(&codec, got.data(), h.expanded_size, data, size) != int(h.expanded_size) || got != want)
                __builtin_trap();
        }
    }
    if (blk_adler32(1, data, size) != uint32_t(adler32_z(1, data, size))) __builtin_trap();

    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    const int level = size ? data[0] % 10 : 6;
    std::vector<uint8_t> packed(blk_compress_bound(size));
    const int n = blk_compress(&codec, packed.data(), packed.size(), data, size, level);
    if (n < 0) __builtin_trap();
    std::vector<uint8_t> back(size + 1);
    if (blk_inflate(&codec, back.data(), size, packed.data(), size_t(n)) != int(size)) __builtin_trap();
    if (size && std::memcmp(back.data(), data, size) != 0) __builtin_trap();

    std::vector<uint8_t> twice(data, data + size);
    blk_xor_scramble(twice.data(), twice.size(), 0xA5C3E1F7u);
    blk_xor_scramble(twice.data(), twice.size(), 0xA5C3E1F7u);
    if (size && std::memcmp(twice.data(), data, size) != 0) __builtin_trap();
    return 0;
}
