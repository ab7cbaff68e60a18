#pragma once
// JAB: a picture with alpha made of a 64-byte header, a complete JPEG file for the colour and a compressed
// block holding width x height alpha bytes.
#include "engine/graphics/image.h"

struct CIMAGE_JPEG;

constexpr uint32_t JAB_HEADER_SIZE = 64;
constexpr uint32_t JAB_VERSION = 0x00010000;

struct CIMAGE_JAB {
    uint8_t* file_buf;       // owned bytes read from a file, or null for the caller's memory
    const uint8_t* header;   // the 64-byte header
    const uint8_t* jpeg;     // header + 64
    uint32_t jpeg_len;
    const uint8_t* alpha;    // the alpha block
    uint32_t alpha_len;
    CIMAGE_JPEG* color;      // the colour stream, opened on its headers when the picture opened
    CIMAGE_INFO color_info;
    CIMAGE_INFO* info;
    int32_t describe;
};

void jab_init(CIMAGE_JAB* jab, CIMAGE_INFO* info, int describe);
void jab_free(CIMAGE_JAB* jab);
// 0 when the 64 bytes are a JAB header; fills the info.
int jab_check_header(CIMAGE_JAB* jab, const uint8_t* header);
// A file from offset or a memory block of mem_size bytes. 0 when the header is valid, both lengths lie
// inside the data and the colour stream's headers give the header's size.
int jab_open(CIMAGE_JAB* jab, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size);
// Colour from the JPEG stream, then the alpha plane (opaque when it does not expand to width x height).
int jab_decode(CIMAGE_JAB* jab, uint32_t* out);
// 1 when the alpha plane was applied, else 0 (the front end then falls back).
int jab_decode_padded(CIMAGE_JAB* jab, uint32_t* out, int pitch, int rows, int swap);
// Builds a JAB from the parameters' JPEG colour source and BMP alpha source; pixels are not read.
int jab_save(const uint32_t* pixels, int width, int height, CIMAGE_SAVE_PARAM* param);
