#pragma once
// Picture reading and writing: one front end over the BMP (also ICO and CUR), JPEG and JAB codecs.
// Decoded pictures are 32-bit pixels, bytes B, G, R, A, rows top to bottom.
#include <cstddef>
#include <cstdint>

#include "engine/base/file.h"

// Picture formats (CIMAGE::format, CIMAGE_INFO::format, CIMAGE_SAVE_PARAM::save_format).
enum {
    IMG_FORMAT_NONE = -1,
    IMG_FORMAT_BMP = 1,
    IMG_FORMAT_JPEG = 4,
    IMG_FORMAT_JAB = 18,
};

// Colour models of CIMAGE_INFO::color_model.
enum {
    IMG_MODEL_GREY = 1,
    IMG_MODEL_PALETTE = 2,
    IMG_MODEL_RGB = 3,
    IMG_MODEL_CMYK = 4,
};

// Every codec accepts widths and heights in 1..IMG_MAX_SIDE and at most IMG_MAX_PIXELS pixels (16384 x
// 16384, far beyond any game picture), so that width x height x 4 stays below 2^31 bytes.
constexpr int32_t IMG_MAX_SIDE = 32767;
constexpr int64_t IMG_MAX_PIXELS = int64_t(1) << 28;

struct CIMAGE_INFO {
    int32_t format;        // IMG_FORMAT_*
    int32_t pixel_format;  // BMP 0..6 (-1 palette), JPEG 0 grey 1 RGB 2 CMYK (-1 YCbCr/YCbCrK), JAB 0
    int32_t color_model;   // IMG_MODEL_*
    int32_t width;
    int32_t height;
    int32_t bits;          // the stored depth
    int32_t channels;
    int32_t has_alpha;
    char format_name[48];  // texts only with the describe flag
    char ext_filter[32];
    char color_desc[48];
    char coding[48];
    char orientation[52];
    int32_t icon_count;
};

struct CIMAGE_SAVE_PARAM {
    char16_t path[260];          // target file (Windows form)
    uint8_t* mem_target;         // used when mem_flag is set
    uint32_t mem_capacity;       // bytes available at mem_target; a larger file fails
    int32_t save_format;         // IMG_FORMAT_BMP, IMG_FORMAT_JPEG or IMG_FORMAT_JAB
    int32_t pixel_format;        // BMP 0..6; JPEG colour mode 0 grey, 1 RGB, 2 CMYK
    int32_t mem_flag;            // non-zero: write to mem_target
    int32_t quality;             // JPEG 0..100
    char16_t exif_src[260];      // JPEG: file whose Exif segment is carried over
    char16_t jab_color_src[260]; // JAB: an existing JPEG file
    char16_t jab_alpha_src[260]; // JAB: an existing 24- or 32-bit BMP file
    int32_t written_size;        // bytes written to a memory target
};

struct CIMAGE_BMP;
struct CIMAGE_JPEG;
struct CIMAGE_JAB;

struct CIMAGE {
    int32_t format;
    CIMAGE_BMP* bmp;
    CIMAGE_JPEG* jpeg;
    CIMAGE_JAB* jab;
    CIMAGE_INFO info;
    int32_t describe;
};

void img_init(CIMAGE* img, int describe);
void img_close(CIMAGE* img);
// Opens a file (path, reading from offset) or a memory block of mem_size bytes. 0 when a codec accepts it.
// Every codec checks the data against mem_size: a memory block must come with its size (0 is refused).
int img_open(CIMAGE* img, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size);
const CIMAGE_INFO* img_get_info(const CIMAGE* img);
int64_t img_pixel_count(const CIMAGE* img);
// Fills width x height pixels. 1 (and the buffer zeroed) when nothing is open or decoding fails.
int img_decode(CIMAGE* img, uint32_t* out);
// Fills `rows` rows of `pitch` pixels: the picture, then zeros; swap exchanges bytes 0 and 2 (R, G, B, A).
// 1 when nothing is open or pitch < width or rows < height.
int img_decode_padded(CIMAGE* img, uint32_t* out, int pitch, int rows, int swap);
int img_save(const uint32_t* pixels, int width, int height, CIMAGE_SAVE_PARAM* param);
int img_save_param_init(CIMAGE_SAVE_PARAM* param, const char16_t* path, int bits, const CIMAGE_SAVE_PARAM* from);

// Helpers shared by the codecs.
void img_info_clear(CIMAGE_INFO* info);
void img_set_text(char* dst, size_t cap, const char* text);
// Exchanges bytes 0 and 2 of n pixels.
void img_swap_rb(uint32_t* px, size_t n);
// Row conversions of the codecs (vector forms where the processor has them; the same pixels either way).
// n three-byte B, G, R pixels to B, G, R, 255 (R, G, B, 255 with swap).
void img_row_bgr_to_bgra(uint32_t* out, const uint8_t* bgr, int n, int swap);
// n four-byte pixels copied (bytes 0 and 2 exchanged with swap); out is the source row or apart from it.
void img_row_copy32(uint32_t* out, const uint8_t* bgra, int n, int swap);
// Byte 3 of n pixels from n alpha bytes.
void img_row_set_alpha(uint32_t* px, const uint8_t* alpha, int n);
// Zeroes the padding of a packed-into-pitch picture: pixels width..pitch of each of the first `height`
// rows, then rows height..rows.
void img_clear_padding(uint32_t* out, int width, int height, int pitch, int rows);
// Writes a finished file image to the parameters' memory target (checking its capacity) or to the target
// path (written beside it and renamed over it when whole, folders created; a failed write leaves the old
// file or none). 0 on success.
int img_write_target(const uint8_t* data, size_t size, CIMAGE_SAVE_PARAM* param);
// The same written in pieces: a file of `total` bytes made piece by piece into the memory target (whose
// capacity is checked first) or a temporary file that replaces the target path at the end. Every piece
// after a failure is dropped and img_sink_close reports it; 0 on success.
struct IMG_SINK {
    CIMAGE_SAVE_PARAM* param;
    FILE_REPLACE file;
    size_t total, at;
    int failed;
};
int img_sink_open(IMG_SINK* sink, CIMAGE_SAVE_PARAM* param, size_t total);
int img_sink_write(IMG_SINK* sink, const void* data, size_t size);
int img_sink_close(IMG_SINK* sink);
// Reads size bytes at offset of a file; 0 when all were read.
int img_read_file_at(const char16_t* path, uint32_t offset, void* dst, uint32_t size);
// Writes size bytes at offset of an existing file, keeping the rest; 0 on success.
int img_write_file_at(const char16_t* path, uint32_t offset, const void* src, uint32_t size);
// Replaces a file with the given bytes (written beside it and renamed over it, missing folders created); 0
// on success, else 1 with the old file as it was.
int img_replace_file(const char16_t* path, const void* data, size_t size);
// 1 when both paths name the same existing file (also through links), else 0.
int img_same_file(const char16_t* a, const char16_t* b);
// Size of a file (0 when it cannot be opened).
uint32_t img_file_size(const char16_t* path);
