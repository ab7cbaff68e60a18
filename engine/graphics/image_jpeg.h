#pragma once
// JPEG pictures through the libjpeg API: decoding (baseline or progressive; grey, RGB, YCbCr, CMYK,
// YCbCrK) from a file or memory, encoding from 32-bit pixels to a file or memory with an optional Exif
// carry-over from another JPEG file.
#include "engine/graphics/image.h"

// An open picture keeps where its stream lies; each decode reads the stream again and writes the pixels
// straight into the caller's rows.
struct CIMAGE_JPEG {
    const uint8_t* mem;  // the stream in the caller's memory, or null when it lies in a file
    size_t mem_size;
    char16_t path[260];  // the file holding the stream from offset (empty for memory)
    uint32_t offset;
    int32_t width;       // size and sample components of the decoded picture; 0 until a stream opened
    int32_t height;
    int32_t components;
    CIMAGE_INFO* info;
    int32_t describe;
};

// Called after rows first_row .. first_row + count - 1 of a decode were written (pitch in pixels).
using JPEG_ROW_HOOK = void (*)(void* ctx, uint32_t* rows, int pitch, int first_row, int count);

void jpeg_init(CIMAGE_JPEG* jpg, CIMAGE_INFO* info, int describe);
void jpeg_free(CIMAGE_JPEG* jpg);
// A file from offset, or a memory block of mem_size bytes that must stay valid until the last decode.
// Reads the headers: 0 when the picture has a supported colour space and size.
int jpeg_open(CIMAGE_JPEG* jpg, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size);
// Decodes into B, G, R, A (width x height). 1 when nothing is open or the stream is bad (rows written
// before the fault stay written).
int jpeg_decode(CIMAGE_JPEG* jpg, uint32_t* out);
// Decodes into rows pitch pixels apart (R, G, B, A with swap) and zeroes the padding; 1 when it filled the
// buffer, 0 when it failed.
int jpeg_decode_padded(CIMAGE_JPEG* jpg, uint32_t* out, int pitch, int rows, int swap);
// Decodes into rows pitch pixels apart (R, G, B, A with swap), calling hook (when given) as rows are done.
// 0 on success.
int jpeg_decode_rows(CIMAGE_JPEG* jpg, uint32_t* out, int pitch, int swap, JPEG_ROW_HOOK hook, void* ctx);
int jpeg_save(const uint32_t* pixels, int width, int height, CIMAGE_SAVE_PARAM* param);
