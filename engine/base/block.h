#pragma once
// Compressed blocks: a 16-byte header followed by stored bytes, a zlib stream or an LZSS stream.
// Used by archive entries, save packages, image alpha planes and font glyph cells.
//
// Blocks come from outside data: every expander is given the block's stored size and the destination's
// capacity, and fails (-1) rather than read or write outside either, or report a short stream as whole.
#include <cstddef>
#include <cstdint>

struct BLOCK_HEADER {
    char magic[4];           // "ZEM\0"; written by the compressor, not tested by the readers
    int32_t kind;            // bit 1 (2) deflate, bit 0 (1) LZSS, 0 stored
    uint32_t expanded_size;  // bytes after expansion
    uint32_t reserved;       // 0
};
static_assert(sizeof(BLOCK_HEADER) == 16);
static_assert(offsetof(BLOCK_HEADER, kind) == 4);
static_assert(offsetof(BLOCK_HEADER, expanded_size) == 8);

constexpr int32_t BLOCK_KIND_STORED = 0;
constexpr int32_t BLOCK_KIND_LZSS = 1;
constexpr int32_t BLOCK_KIND_DEFLATE = 2;

// Step sizes the block functions feed zlib with. Each call keeps its own zlib stream, so one codec
// may be used from several threads.
struct BLOCK_CODEC {
    uint32_t in_step;
    uint32_t out_step;
};

void blk_stream_init(BLOCK_CODEC* codec);

// Destination size blk_compress needs for a source of `size` bytes (header + zlib's bound, and at
// least header + size for the stored fallback).
size_t blk_compress_bound(size_t size);

// Compresses `size` bytes into a block at `dest` (capacity `dest_capacity`, at least
// blk_compress_bound(size)). Level 9 or more is lowered to 8. Falls back to a stored block when deflate
// does not make it smaller. Result: header + data bytes, or -1 (zlib error, capacity too small).
int blk_compress(BLOCK_CODEC* codec, void* dest, size_t dest_capacity, const void* src, size_t size, int level);

// Expands a stored or deflate block of `stored_size` bytes (header included). Result: bytes written
// (the header's expanded size), or -1 when the block is short or corrupt or does not fit the destination.
int blk_inflate(BLOCK_CODEC* codec, void* dest, size_t dest_capacity, const void* block, size_t stored_size);

// Expands a stored or LZSS block. Result: the header's expanded size, or -1 when the stream ends
// before it or it does not fit the destination.
int blk_lzss_decode(void* dest, size_t dest_capacity, const void* block, size_t stored_size);

// The Adler-32 checksum of a zlib stream's data, continued from `adler` (1 to start).
uint32_t blk_adler32(uint32_t adler, const void* data, size_t len);

// Reads the header of a block; 1 when the block is shorter than a header.
int blk_read_header(const void* block, size_t stored_size, BLOCK_HEADER* out);

// The most bytes a block of stored_size bytes (header included) and the header's kind can expand to. A
// header that names more is damaged: no buffer of its size is worth reserving.
uint64_t blk_expansion_limit(const BLOCK_HEADER* h, size_t stored_size);

// XORs byte i with byte (i mod 4) of `value` in little-endian order; applying it twice restores the data.
void blk_xor_scramble(void* buffer, size_t length, uint32_t value);
