#pragma once
// JPEG pictures through the libjpeg API: decoding (baseline or progressive; grey, RGB, YCbCr, CMYK,
// YCbCrK) from a file or memory, encoding from 32-bit pixels to a file or memory with an optional Exif
// carry-over from another JPEG file.
#include "engine/graphics/image.h"

struct CIMAGE_JPEG {
    uint8_t* samples;    // height x width x components, rows top to bottom
    int32_t width;
    int32_t height;
    int32_t components;
    CIMAGE_INFO* info;
    int32_t describe;
};

void jpeg_init(CIMAGE_JPEG* jpg, CIMAGE_INFO* info, int describe);
void jpeg_free(CIMAGE_JPEG* jpg);
// A file from offset, or a memory block of mem_size bytes; decodes it whole. 0 on success.
int jpeg_open(CIMAGE_JPEG* jpg, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size);
// Converts the samples to B, G, R, A (width x height). 1 when nothing is decoded.
int jpeg_decode(CIMAGE_JPEG* jpg, uint32_t* out);
// 3-component pictures only: 1 when it filled the buffer, 0 otherwise.
int jpeg_decode_padded(CIMAGE_JPEG* jpg, uint32_t* out, int pitch, int rows, int swap);
int jpeg_save(const uint32_t* pixels, int width, int height, CIMAGE_SAVE_PARAM* param);
