#pragma once
// Windows bitmaps (1, 4, 8, 16, 24, 32 bits; RLE4, RLE8, bit fields) and the first picture of icon and
// cursor files; writing in seven pixel formats.
#include "engine/graphics/image.h"

struct CIMAGE_BMP {
    uint8_t* file_buf;       // owned copy of the file's bytes, or null for the caller's memory
    const uint8_t* data;     // the bytes from the file's start
    size_t size;             // how many of them there are
    uint32_t pal_off;        // first palette entry
    uint32_t pal_count;      // palette entries present (at most 2^bits)
    uint32_t pix_off;        // first byte of pixel data
    uint32_t hdr_off;        // information header
    uint32_t hdr_size;
    uint32_t compression;    // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t stored_size;
    int32_t width;
    int32_t height;
    int32_t bits;
    int32_t top_down;
    int32_t kind;            // 0 BMP, 1 icon, 2 cursor
    int32_t layout16;        // 0 5:5:5, 1 5:6:5, 2 4:4:4
    int64_t stride;          // bytes per stored row
    CIMAGE_INFO* info;
    int32_t describe;
};

void bmp_init(CIMAGE_BMP* bmp, CIMAGE_INFO* info, int describe);
void bmp_free(CIMAGE_BMP* bmp);
// A file from offset, or a memory block of mem_size bytes. 0 when it is a readable bitmap, icon or cursor.
int bmp_open(CIMAGE_BMP* bmp, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size);
// Converts to B, G, R, A top-down (width x height pixels). With alpha_only and 32 bits, out receives one
// alpha byte per pixel instead. 1 when nothing is open.
int bmp_decode(CIMAGE_BMP* bmp, void* out, int alpha_only);
// 24 and 32 bits stored bottom-up only: 1 when it filled the buffer, 0 otherwise.
int bmp_decode_padded(CIMAGE_BMP* bmp, uint32_t* out, int pitch, int rows, int swap);
// Expands BI_RLE4 data of `size` bytes into stride-aligned rows (cleared first); answers stride x height.
int64_t bmp_expand_rle4(uint8_t* out, const uint8_t* rle, size_t size, int width, int height);
int64_t bmp_expand_rle8(uint8_t* out, const uint8_t* rle, size_t size, int width, int height);
int bmp_save(const uint32_t* pixels, int width, int height, CIMAGE_SAVE_PARAM* param);
