/*
 * Opens, decodes and saves pictures in three formats behind one interface, and delivers encoded
 * bytes to memory or to a file. Opening tries each codec in turn and records the one that accepted
 * the data; the decode calls then go by that format. An image record must be initialised before
 * its first open, since opening starts by closing whatever the record holds. Most calls return 0
 * for success and 1 for failure.
 */
#include "engine/graphics/image.h"

#include "engine/graphics/image_bmp.h"
#include "engine/graphics/image_jab.h"
#include "engine/graphics/image_jpeg.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Cuts the path to 259 characters plus the terminator; a null source gives an empty path.
void copy_path(char16_t* dst, const char16_t* src)
{
    size_t i = 0;
    if (src)
        for (; i + 1 < 260 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
}

// Each codec releases its own contents before its record is deleted, and the pointer is nulled so
// that a second call does nothing.
void free_codecs(CIMAGE* img)
{
    if (img->bmp) {
        bmp_free(img->bmp);
        delete img->bmp;
        img->bmp = nullptr;
    }
    if (img->jpeg) {
        jpeg_free(img->jpeg);
        delete img->jpeg;
        img->jpeg = nullptr;
    }
    if (img->jab) {
        jab_free(img->jab);
        delete img->jab;
        img->jab = nullptr;
    }
}

}  // namespace

void img_info_clear(CIMAGE_INFO* info)
{
    std::memset(info, 0, sizeof *info);
}

// Text that does not fit is cut: with cap 4, "abcd" becomes "abc". cap must be at least 1 to leave
// room for the terminator.
void img_set_text(char* dst, size_t cap, const char* text)
{
    size_t n = std::strlen(text);
    if (n >= cap) n = cap - 1;
    std::memcpy(dst, text, n);
    dst[n] = 0;
}

void img_swap_rb(uint32_t* px, size_t n)
{
    while (n > 0) {
        // The row copy takes an int count, so longer runs go in pieces: 0x50000000 pixels are done
        // as 0x40000000 and then 0x10000000.
        const int k = n > 0x40000000u ? 0x40000000 : int(n);
        img_row_copy32(px, reinterpret_cast<const uint8_t*>(px), k, 1);
        px += k;
        n -= size_t(k);
    }
}

// Pitch and rows are in pixels, not bytes. For a 3 x 2 picture in a 4 x 3 buffer, this zeroes
// pixels 3 and 7, then the whole last row, 8 to 11.
void img_clear_padding(uint32_t* out, int width, int height, int pitch, int rows)
{
    if (pitch > width)
        for (int y = 0; y < height; ++y) std::memset(out + int64_t(y) * pitch + width, 0, size_t(pitch - width) * 4);
    if (rows > height) std::memset(out + int64_t(height) * pitch, 0, size_t(rows - height) * pitch * 4);
}

int img_write_target(const uint8_t* data, size_t size, CIMAGE_SAVE_PARAM* param)
{
    if (param->mem_flag) {
        // The size is reported in a signed 32-bit field, hence the second limit; a refused write
        // leaves the target untouched.
        if (!param->mem_target || size > param->mem_capacity || size > 0x7FFFFFFF) return 1;
        if (size) std::memcpy(param->mem_target, data, size);
        param->written_size = int32_t(size);
        return 0;
    }
    if (!param->path[0]) return 1;
    return img_replace_file(param->path, data, size);
}

int img_sink_open(IMG_SINK* sink, CIMAGE_SAVE_PARAM* param, size_t total)
{
    // Failure is assumed until the target is ready, so writes after a refused open fail at once.
    sink->param = param, sink->total = total, sink->at = 0, sink->failed = 1;
    // This bound also lets a single write's size fit the 32-bit count passed to the file.
    if (total > 0xFFFFFFFFu) return 1;
    if (param->mem_flag) {
        if (!param->mem_target || total > param->mem_capacity || total > 0x7FFFFFFF) return 1;
    } else if (!param->path[0] || file_replace_open(&sink->file, param->path, 1)) {
        return 1;
    }
    sink->failed = 0;
    return 0;
}

int img_sink_write(IMG_SINK* sink, const void* data, size_t size)
{
    // The position never passes the total, so the subtraction cannot wrap: with 90 of 100 bytes
    // written, 11 more are refused. Once set, the failure stays for all later writes.
    if (sink->failed || size > sink->total - sink->at) return sink->failed = 1;
    if (sink->param->mem_flag) {
        if (size) std::memcpy(sink->param->mem_target + sink->at, data, size);
    } else if (file_replace_write(&sink->file, data, uint32_t(size))) {
        sink->failed = 1;
    }
    sink->at += size;
    return sink->failed;
}

int img_sink_close(IMG_SINK* sink)
{
    // Fewer bytes than announced count as a failure too, so a short file is dropped rather than
    // committed.
    const int failed = sink->failed || sink->at != sink->total;
    if (sink->param->mem_flag) {
        // The size is reported only on success; after a failure the memory target may hold part of
        // the data.
        if (!failed) sink->param->written_size = int32_t(sink->total);
        return failed;
    }
    if (failed) {
        file_replace_abort(&sink->file);
        return 1;
    }
    return file_replace_commit(&sink->file);
}

void img_init(CIMAGE* img, int describe)
{
    // Zeroing makes the codec pointers null, which the close at the start of every open relies on.
    std::memset(img, 0, sizeof *img);
    img->format = IMG_FORMAT_NONE;
    img->describe = describe;
}

// The info fields keep their old values, but img_get_info returns null from here on.
void img_close(CIMAGE* img)
{
    free_codecs(img);
    img->format = IMG_FORMAT_NONE;
}

// The order is BMP, JAB, JPEG, and the first to accept wins. The codecs share one info record, so
// it is cleared after each refusal to keep a failed attempt's values out of the next. A failed
// allocation ends the search without trying the remaining formats.
int img_open(CIMAGE* img, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size)
{
    img_close(img);
    img_info_clear(&img->info);

    img->bmp = new (std::nothrow) CIMAGE_BMP;
    if (!img->bmp) return 1;
    bmp_init(img->bmp, &img->info, img->describe);
    if (bmp_open(img->bmp, path, mem, offset, mem_size) == 0) {
        img->format = IMG_FORMAT_BMP;
        return 0;
    }
    free_codecs(img);
    img_info_clear(&img->info);

    img->jab = new (std::nothrow) CIMAGE_JAB;
    if (!img->jab) return 1;
    jab_init(img->jab, &img->info, img->describe);
    if (jab_open(img->jab, path, mem, offset, mem_size) == 0) {
        img->format = IMG_FORMAT_JAB;
        return 0;
    }
    free_codecs(img);
    img_info_clear(&img->info);

    img->jpeg = new (std::nothrow) CIMAGE_JPEG;
    if (!img->jpeg) return 1;
    jpeg_init(img->jpeg, &img->info, img->describe);
    if (jpeg_open(img->jpeg, path, mem, offset, mem_size) == 0) {
        img->format = IMG_FORMAT_JPEG;
        return 0;
    }
    free_codecs(img);
    img_info_clear(&img->info);
    img->info.format = IMG_FORMAT_NONE;
    return 1;
}

// The pointer leads into the image record itself, so the next open overwrites what it shows; copy
// the info to keep it.
const CIMAGE_INFO* img_get_info(const CIMAGE* img)
{
    return img->format == IMG_FORMAT_NONE ? nullptr : &img->info;
}

int64_t img_pixel_count(const CIMAGE* img)
{
    return img->format == IMG_FORMAT_NONE ? 0 : int64_t(img->info.width) * img->info.height;
}

int img_decode(CIMAGE* img, uint32_t* out)
{
    int bad = 1;
    switch (img->format) {
    case IMG_FORMAT_BMP: bad = bmp_decode(img->bmp, out, 0); break;
    case IMG_FORMAT_JPEG: bad = jpeg_decode(img->jpeg, out); break;
    case IMG_FORMAT_JAB: bad = jab_decode(img->jab, out); break;
    default: return 1;
    }
    // A failed decode leaves a fully zeroed picture, not a partial one; out must hold width x
    // height pixels.
    if (bad) std::memset(out, 0, size_t(img_pixel_count(img)) * 4);
    return bad;
}

int img_decode_padded(CIMAGE* img, uint32_t* out, int pitch, int rows, int swap)
{
    const int w = img->info.width, h = img->info.height;
    if (img->format == IMG_FORMAT_NONE || pitch < w || rows < h) return 1;
    // Without padding columns the rows lie back to back, so the picture decodes in place and only
    // the extra rows need clearing.
    if (pitch == w) {
        int bad = img_decode(img, out);
        if (swap) img_swap_rb(out, size_t(int64_t(w) * h));
        img_clear_padding(out, w, h, pitch, rows);
        return bad;
    }
    // These calls answer the other way round from the rest: nonzero means the picture is done, 0
    // sends it through the general path below.
    int done = 0;
    switch (img->format) {
    case IMG_FORMAT_BMP: done = bmp_decode_padded(img->bmp, out, pitch, rows, swap); break;
    case IMG_FORMAT_JPEG: done = jpeg_decode_padded(img->jpeg, out, pitch, rows, swap); break;
    case IMG_FORMAT_JAB: done = jab_decode_padded(img->jab, out, pitch, rows, swap); break;
    }
    if (done) return 0;
    // Decoded tightly packed, then spread out row by row: a 100 x 50 picture for a pitch of 128
    // needs 5000 pixels here, and row 1 moves from pixel 100 to pixel 128.
    uint32_t* tmp = static_cast<uint32_t*>(std::malloc(size_t(int64_t(w) * h) * 4));
    if (!tmp) return 1;
    int bad = img_decode(img, tmp);
    if (swap) img_swap_rb(tmp, size_t(int64_t(w) * h));
    for (int y = 0; y < h; ++y) std::memcpy(out + int64_t(y) * pitch, tmp + int64_t(y) * w, size_t(w) * 4);
    img_clear_padding(out, w, h, pitch, rows);
    std::free(tmp);
    return bad;
}

int img_save(const uint32_t* pixels, int width, int height, CIMAGE_SAVE_PARAM* param)
{
    if (!param->mem_flag && !param->path[0]) return 1;
    switch (param->save_format) {
    case IMG_FORMAT_BMP: return bmp_save(pixels, width, height, param);
    case IMG_FORMAT_JPEG: return jpeg_save(pixels, width, height, param);
    case IMG_FORMAT_JAB: return jab_save(pixels, width, height, param);
    default: return 1;
    }
}

int img_save_param_init(CIMAGE_SAVE_PARAM* param, const char16_t* path, int bits, const CIMAGE_SAVE_PARAM* from)
{
    // The record is wiped first, so neither path nor from may point into it.
    std::memset(param, 0, sizeof *param);
    if (path) copy_path(param->path, path);
    // With a template, bits is ignored, and the template's own path and written size are not taken
    // over.
    if (from) {
        param->mem_target = from->mem_target;
        param->mem_capacity = from->mem_capacity;
        param->save_format = from->save_format;
        param->pixel_format = from->pixel_format;
        param->mem_flag = from->mem_flag;
        param->quality = from->quality;
        if (from->exif_src[0]) copy_path(param->exif_src, from->exif_src);
        // The JAB sources travel too, so a JAB can be written through any caller that passes a record.
        copy_path(param->jab_color_src, from->jab_color_src);
        copy_path(param->jab_alpha_src, from->jab_alpha_src);
        return 0;
    }
    param->save_format = IMG_FORMAT_BMP;
    // Without a template only 24 and 32 bits are accepted; other depths return 1.
    if (bits == 24) param->pixel_format = 5;
    else if (bits == 32) param->pixel_format = 6;
    else return 1;
    return 0;
}
