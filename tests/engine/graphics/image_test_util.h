/*
 * Makes BMP and JPEG bytes in memory and decodes them with the engine's img_ functions. A test
 * hands bytes from make_bmp, raw_jpeg or save_jpeg_mem to decode_mem, or a path to decode_file,
 * and checks the Decoded it gets back. raw_jpeg encodes with the JPEG library alone and
 * save_jpeg_mem with the engine's writer, so decoding can be tested apart from saving.
 */
#pragma once
// Fixtures shared by the image codec tests.
#include "engine/graphics/image.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace imgtest {

// Each byte becomes one UTF-16 unit without any decoding, so paths must be plain ASCII.
inline std::u16string u16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Little-endian, into bytes that must already exist because indexing does not grow the string:
// 0x1234 is stored as 34 12.
inline void put16(std::string& s, size_t at, uint32_t v)
{
    s[at] = char(v), s[at + 1] = char(v >> 8);
}

inline void put32(std::string& s, size_t at, uint32_t v)
{
    put16(s, at, v), put16(s, at + 2, v >> 16);
}

// A bitmap file: 40-byte header, optional palette or masks (`extra`), then `rows` as stored.
inline std::string make_bmp(int width, int height, int bits, uint32_t compression, const std::string& extra,
                            const std::string& rows)
{
    // 54 is the 14-byte file header plus the 40-byte info header. With a 1024-byte palette in
    // `extra` the pixel offset becomes 1078.
    std::string f(54, '\0');
    f[0] = 'B', f[1] = 'M';
    put32(f, 2, uint32_t(54 + extra.size() + rows.size()));
    put32(f, 10, uint32_t(54 + extra.size()));
    put32(f, 14, 40);
    put32(f, 18, uint32_t(width));
    put32(f, 22, uint32_t(height));
    put16(f, 26, 1);
    put16(f, 28, uint32_t(bits));
    put32(f, 30, compression);
    put32(f, 34, uint32_t(rows.size()));
    return f + extra + rows;
}

// When opening fails, info and px keep their empty defaults; when only decoding fails, px still
// has its full size.
struct Decoded {
    int result = 1;
    CIMAGE_INFO info{};
    std::vector<uint32_t> px;
};

// Opens a memory block with the front end and decodes it packed.
inline Decoded decode_mem(const std::string& bytes, int describe = 1)
{
    Decoded d;
    CIMAGE img;
    img_init(&img, describe);
    d.result = img_open(&img, nullptr, bytes.data(), 0, bytes.size());
    if (d.result == 0) {
        d.info = img.info;
        // The fill value shows up in comparisons wherever the decoder leaves a pixel unwritten.
        d.px.assign(size_t(img_pixel_count(&img)), 0xDEADBEEFu);
        d.result = img_decode(&img, d.px.data());
    }
    img_close(&img);
    return d;
}

inline Decoded decode_file(const std::string& path, uint32_t offset = 0)
{
    Decoded d;
    CIMAGE img;
    img_init(&img, 1);
    std::u16string p = u16(path);
    d.result = img_open(&img, p.c_str(), nullptr, offset, 0);
    if (d.result == 0) {
        d.info = img.info;
        d.px.assign(size_t(img_pixel_count(&img)), 0xDEADBEEFu);
        d.result = img_decode(&img, d.px.data());
    }
    img_close(&img);
    return d;
}

}  // namespace imgtest

#include <jpeglib.h>

namespace imgtest {

// A JPEG made straight with the library: samples of `comp` components in `space`.
inline std::string raw_jpeg(int w, int h, int comp, J_COLOR_SPACE space, const std::vector<uint8_t>& samples,
                            bool progressive = false, int quality = 100)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Given a null buffer and size 0, the library allocates the output itself, so it is freed here
    // once copied.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = comp;
    c.in_color_space = space;
    // The defaults depend on in_color_space and reset the quality, so the colour space is set
    // before this call and the quality and progression after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + size_t(y) * w * comp;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), size);
    free(out);
    return bytes;
}

// Saves pixels as JPEG into memory with the engine's writer; empty on failure.
inline std::string save_jpeg_mem(const std::vector<uint32_t>& px, int w, int h, int mode, int quality = 95)
{
    std::vector<uint8_t> buf(size_t(w) * h * 8 + 4096);
    CIMAGE_SAVE_PARAM p;
    img_save_param_init(&p, nullptr, 32, nullptr);
    p.save_format = IMG_FORMAT_JPEG;
    p.pixel_format = mode;
    p.quality = quality;
    p.mem_flag = 1;
    p.mem_target = buf.data();
    p.mem_capacity = uint32_t(buf.size());
    if (img_save(px.data(), w, h, &p)) return {};
    return std::string(reinterpret_cast<char*>(buf.data()), size_t(p.written_size));
}

// Channel 0 is the lowest byte: for 0xFF000003 channel 0 is 3 and channel 3 is 255.
inline int channel(uint32_t px, int ch)
{
    return int((px >> (8 * ch)) & 0xFF);
}

}  // namespace imgtest
