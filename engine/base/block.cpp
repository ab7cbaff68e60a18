#include "engine/base/block.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include <immintrin.h>

static_assert(std::endian::native == std::endian::little, "block headers are read in host order");

namespace {

constexpr size_t kHeaderSize = sizeof(BLOCK_HEADER);
constexpr uint32_t kStep = 0x8000;
constexpr int kRingSize = 4096;
constexpr int kRingMask = kRingSize - 1;
constexpr int kRingStart = kRingSize - 18;

uint32_t step_or_default(uint32_t step) { return step ? step : kStep; }

// Hands zlib the next chunk of at most `step` bytes of in[pos, end) once it has used up the last one.
void feed_input(z_stream& zs, const Bytef* in, size_t& pos, size_t end, uint32_t step)
{
    if (zs.avail_in != 0 || pos >= end) return;
    const size_t chunk = std::min<size_t>(step, end - pos);
    zs.next_in = const_cast<Bytef*>(in + pos);
    zs.avail_in = static_cast<uInt>(chunk);
    pos += chunk;
}

}  // namespace

void blk_stream_init(BLOCK_CODEC* codec)
{
    codec->in_step = kStep;
    codec->out_step = kStep;
}

size_t blk_compress_bound(size_t size)
{
    size_t bound = compressBound(static_cast<uLong>(size));
    return kHeaderSize + std::max(bound, size);
}

int blk_read_header(const void* block, size_t stored_size, BLOCK_HEADER* out)
{
    if (!block || stored_size < kHeaderSize) return 1;
    std::memcpy(out, block, kHeaderSize);
    return 0;
}

uint64_t blk_expansion_limit(const BLOCK_HEADER* h, size_t stored_size)
{
    const uint64_t data = stored_size > kHeaderSize ? stored_size - kHeaderSize : 0;
    uint64_t limit = data;  // stored bytes expand to themselves
    // A deflate stream expands at most 1032 to 1; an LZSS group of 17 bytes (a flag byte and 8 two-byte
    // references of 18 bytes each) to 144, less than 9 to 1.
    if (h->kind & BLOCK_KIND_DEFLATE) limit = std::max(limit, data * 1032);
    if (h->kind & BLOCK_KIND_LZSS) limit = std::max(limit, data * 9);
    return limit;
}

int blk_compress(BLOCK_CODEC* codec, void* dest, size_t dest_capacity, const void* src, size_t size, int level)
{
    if (!dest || (!src && size) || size > static_cast<size_t>(INT_MAX) - kHeaderSize) return -1;
    if (dest_capacity < blk_compress_bound(size)) return -1;
    if (level >= 9) level = 8;

    z_stream zs{};
    if (deflateInit(&zs, level) != Z_OK) return -1;

    const uint32_t in_step = step_or_default(codec->in_step);
    const uint32_t out_step = step_or_default(codec->out_step);
    const auto* in = static_cast<const Bytef*>(src);
    auto* out = static_cast<Bytef*>(dest) + kHeaderSize;
    const size_t out_cap = dest_capacity - kHeaderSize;
    size_t in_pos = 0;
    size_t out_pos = 0;
    bool failed = false;
    for (;;) {
        feed_input(zs, in, in_pos, size, in_step);
        int flush = in_pos >= size ? Z_FINISH : Z_NO_FLUSH;
        if (zs.avail_out == 0) {
            if (out_pos >= out_cap) { failed = true; break; }
            size_t step = std::min<size_t>(out_step, out_cap - out_pos);
            zs.next_out = out + out_pos;
            zs.avail_out = static_cast<uInt>(step);
            out_pos += step;
        }
        int r = deflate(&zs, flush);
        if (r == Z_STREAM_END) break;
        if (r != Z_OK) { failed = true; break; }
    }
    size_t packed = zs.total_out;
    if (deflateEnd(&zs) != Z_OK || failed) return -1;

    BLOCK_HEADER h{};
    std::memcpy(h.magic, "ZEM", 4);
    h.expanded_size = static_cast<uint32_t>(size);
    if (kHeaderSize + packed < size) {
        h.kind = BLOCK_KIND_DEFLATE;
        std::memcpy(dest, &h, kHeaderSize);
        return static_cast<int>(kHeaderSize + packed);
    }
    h.kind = BLOCK_KIND_STORED;
    std::memcpy(dest, &h, kHeaderSize);
    if (size) std::memcpy(out, src, size);
    return static_cast<int>(kHeaderSize + size);
}

// Copies the data of a stored block after checking that the block holds all of it.
static int copy_stored(void* dest, const void* block, size_t stored_size, uint32_t n)
{
    if (stored_size - kHeaderSize < n) return -1;
    if (n) std::memcpy(dest, static_cast<const uint8_t*>(block) + kHeaderSize, n);
    return static_cast<int>(n);
}

namespace {

// Adler-32 by 32-byte vectors. Per run of at most kNmax bytes (the most whose sums cannot overflow 32 bits):
// s1 gains the sum of the bytes; s2 gains s1 times the run length plus each byte weighted by its distance
// from the run's end (32..1 inside a vector, plus 32 for every later vector, counted through `prefix`).
constexpr uint32_t kAdlerBase = 65521;
constexpr size_t kNmax = 5536;  // a multiple of 32 not above zlib's 5552

// The sum of the eight 32-bit lanes, modulo 2^32.
__attribute__((target("avx2"))) uint32_t sum8(__m256i v)
{
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(x));
}

__attribute__((target("avx2"))) uint32_t adler32_avx2(uint32_t adler, const uint8_t* p, size_t len)
{
    uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
    while (len >= 32) {
        const size_t n = std::min(len, kNmax) & ~size_t(31);
        __m256i v1 = zero, v2 = zero, prefix = zero;
        s2 += s1 * uint32_t(n);
        for (size_t i = 0; i < n; i += 32) {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            prefix = _mm256_add_epi32(prefix, v1);
            v1 = _mm256_add_epi32(v1, _mm256_sad_epu8(b, zero));
            v2 = _mm256_add_epi32(v2, _mm256_madd_epi16(_mm256_maddubs_epi16(b, weights), ones));
        }
        s1 += sum8(v1);
        s2 += sum8(_mm256_add_epi32(v2, _mm256_slli_epi32(prefix, 5)));
        s1 %= kAdlerBase;
        s2 %= kAdlerBase;
        p += n;
        len -= n;
    }
    for (size_t i = 0; i < len; ++i) {
        s1 += p[i];
        s2 += s1;
    }
    return ((s2 % kAdlerBase) << 16) | (s1 % kAdlerBase);
}

// A zlib stream's two-byte header that zlib's own reader takes without a preset dictionary: method 8, a
// window of at most 32 KB, the check bits right.
bool plain_zlib_header(const uint8_t* h)
{
    return (h[0] & 0x0F) == 8 && (h[0] >> 4) <= 7 && !(h[1] & 0x20) && ((h[0] << 8) | h[1]) % 31 == 0;
}

// Expands a whole stream in one call, all its input and the whole destination at once: zlib then keeps no
// copy of its window. The deflate data is read raw and its Adler-32 trailer checked here, by vectors.
// True when the stream ended having made exactly n bytes and its header and trailer are sound; any other
// stream is left to the stepped walk, which decides as zlib's own checks do.
bool inflate_at_once(void* dest, uint32_t n, const void* block, size_t stored_size)
{
    const size_t len = stored_size - kHeaderSize;
    const auto* in = static_cast<const uint8_t*>(block) + kHeaderSize;
    if (len > UINT32_MAX || len < 2 + 4 || !plain_zlib_header(in)) return false;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in + 2);
    zs.avail_in = static_cast<uInt>(len - 2);
    zs.next_out = static_cast<Bytef*>(dest);
    zs.avail_out = n;
    bool ok = inflate(&zs, Z_FINISH) == Z_STREAM_END && zs.total_out == n && zs.avail_in >= 4;
    if (ok) {
        const uint8_t* t = zs.next_in;
        const uint32_t want = (uint32_t(t[0]) << 24) | (uint32_t(t[1]) << 16) | (uint32_t(t[2]) << 8) | t[3];
        ok = blk_adler32(1, dest, n) == want;
    }
    return inflateEnd(&zs) == Z_OK && ok;
}

}  // namespace

uint32_t blk_adler32(uint32_t adler, const void* data, size_t len)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return adler32_avx2(adler, static_cast<const uint8_t*>(data), len);
    return static_cast<uint32_t>(adler32_z(adler, static_cast<const Bytef*>(data), len));
}

int blk_inflate(BLOCK_CODEC* codec, void* dest, size_t dest_capacity, const void* block, size_t stored_size)
{
    BLOCK_HEADER h;
    if (blk_read_header(block, stored_size, &h)) return -1;
    const uint32_t n = h.expanded_size;
    if (n > dest_capacity || n > static_cast<uint32_t>(INT_MAX) || (n && !dest)) return -1;
    if (!(h.kind & BLOCK_KIND_DEFLATE)) return copy_stored(dest, block, stored_size, n);
    // A sound stream expands in one go; a damaged one takes the stepped walk below, which decides.
    if (n && inflate_at_once(dest, n, block, stored_size)) return static_cast<int>(n);

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return -1;
    const uint32_t in_step = step_or_default(codec->in_step);
    const uint32_t out_step = step_or_default(codec->out_step);
    const auto* in = static_cast<const Bytef*>(block);
    auto* out = static_cast<Bytef*>(dest);
    Bytef spare = 0;  // a valid output pointer once the destination is full
    size_t in_pos = kHeaderSize;
    size_t out_pos = 0;
    bool ok = false;
    for (;;) {
        feed_input(zs, in, in_pos, stored_size, in_step);
        if (zs.avail_out == 0) {
            if (out_pos < n) {
                size_t step = std::min<size_t>(out_step, n - out_pos);
                zs.next_out = out + out_pos;
                zs.avail_out = static_cast<uInt>(step);
                out_pos += step;
            } else {
                zs.next_out = &spare;  // avail_out stays 0: only the stream's end may follow
            }
        }
        int r = inflate(&zs, Z_NO_FLUSH);
        if (r == Z_STREAM_END) { ok = true; break; }
        if (r == Z_OK) continue;
        if (r == Z_DATA_ERROR) {
            feed_input(zs, in, in_pos, stored_size, in_step);  // the search needs input to look at
            if (inflateSync(&zs) == Z_OK) continue;
        }
        break;  // Z_BUF_ERROR: input ended or output full without the stream's end; other errors
    }
    size_t produced = zs.total_out;
    if (inflateEnd(&zs) != Z_OK || !ok || produced != n) return -1;
    return static_cast<int>(n);
}

int blk_lzss_decode(void* dest, size_t dest_capacity, const void* block, size_t stored_size)
{
    BLOCK_HEADER h;
    if (blk_read_header(block, stored_size, &h)) return -1;
    const uint32_t n = h.expanded_size;
    if (n > dest_capacity || n > static_cast<uint32_t>(INT_MAX) || (n && !dest)) return -1;
    if (!(h.kind & BLOCK_KIND_LZSS)) return copy_stored(dest, block, stored_size, n);

    uint8_t ring[kRingSize] = {};
    int r = kRingStart;
    const auto* in = static_cast<const uint8_t*>(block) + kHeaderSize;
    const auto* end = static_cast<const uint8_t*>(block) + stored_size;
    auto* out = static_cast<uint8_t*>(dest);
    uint32_t o = 0;
    while (o < n && in < end) {
        unsigned flags = *in++;
        for (int bit = 0; bit < 8 && o < n; ++bit, flags >>= 1) {
            if (flags & 1) {
                if (in >= end) break;
                uint8_t c = *in++;
                out[o++] = c;
                ring[r] = c;
                r = (r + 1) & kRingMask;
            } else {
                if (end - in < 2) { in = end; break; }
                int b1 = in[0], b2 = in[1];
                in += 2;
                int pos = b1 | ((b2 & 0xF0) << 4);
                int len = (b2 & 0x0F) + 3;
                for (int i = 0; i < len && o < n; ++i) {
                    uint8_t c = ring[(pos + i) & kRingMask];
                    out[o++] = c;
                    ring[r] = c;
                    r = (r + 1) & kRingMask;
                }
            }
        }
    }
    return o == n ? static_cast<int>(n) : -1;
}

void blk_xor_scramble(void* buffer, size_t length, uint32_t value)
{
    auto* p = static_cast<uint8_t*>(buffer);
    const uint8_t key[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    for (size_t i = 0; i < length; ++i) p[i] ^= key[i & 3];
}
