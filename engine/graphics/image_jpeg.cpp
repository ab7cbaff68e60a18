#include "engine/graphics/image_jpeg.h"

#include "engine/base/file.h"
#include "engine/graphics/exif.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

// Library errors leave through longjmp, so everything the coding steps own lives in plain heap records
// (no objects with destructors between setjmp and the library calls).

namespace {

struct JpegError {
    jpeg_error_mgr pub;
    void (*std_emit)(j_common_ptr, int);
    jmp_buf jump;
};

void error_exit(j_common_ptr c)
{
    (*c->err->output_message)(c);
    longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
}

// A premature end of data is only a warning to the library; a cut-off picture is a failed decode here.
void emit_message(j_common_ptr c, int level)
{
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) error_exit(c);
    reinterpret_cast<JpegError*>(c->err)->std_emit(c, level);
}

void install_error(JpegError* e)
{
    jpeg_std_error(&e->pub);
    e->pub.error_exit = error_exit;
    e->std_emit = e->pub.emit_message;
    e->pub.emit_message = emit_message;
}

// Reads a file from an offset in steps, so a picture inside a large pack file is read only as far as
// the library needs.
struct FileSource {
    jpeg_source_mgr pub;
    CFILE* file;
    uint32_t pos;
    uint32_t end;
    JOCTET buf[16384];
};

void src_init(j_decompress_ptr) {}
void src_term(j_decompress_ptr) {}

boolean src_fill(j_decompress_ptr cinfo)
{
    FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
    uint32_t want = src->end - src->pos < sizeof src->buf ? src->end - src->pos : uint32_t(sizeof src->buf);
    uint32_t got = 0;
    if (want == 0 || file_read_at(src->file, src->buf, src->pos, want, &got, 1) || got == 0)
        WARNMS(cinfo, JWRN_JPEG_EOF);  // leaves through the error exit
    src->pos += got;
    src->pub.next_input_byte = src->buf;
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

void src_skip(j_decompress_ptr cinfo, long count)
{
    FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0) return;
    if (size_t(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    uint64_t skip = uint64_t(count) - src->pub.bytes_in_buffer;
    src->pos = skip >= src->end - src->pos ? src->end : src->pos + uint32_t(skip);
    src->pub.bytes_in_buffer = 0;
}

struct DecodeJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    JSAMPROW* rows;
    CFILE* file;
    FileSource* source;
    int created;
};

void cleanup(DecodeJob* job)
{
    if (job->created) jpeg_destroy_decompress(&job->cinfo);
    std::free(job->rows);
    if (job->file) {
        file_close(job->file);
        delete job->file;
    }
    std::free(job->source);
    std::free(job);
}

// Colour space -> pixel-format code, colour model, channels, description.
int describe_space(J_COLOR_SPACE space, CIMAGE_INFO* info, const char** desc)
{
    switch (space) {
    case JCS_GRAYSCALE: info->pixel_format = 0, info->color_model = IMG_MODEL_GREY, info->channels = 1, *desc = "Gray (256 colors)"; return 0;
    case JCS_RGB: info->pixel_format = 1, info->color_model = IMG_MODEL_RGB, info->channels = 3, *desc = "8:8:8 RGB (24 bit)"; return 0;
    case JCS_YCbCr: info->pixel_format = -1, info->color_model = IMG_MODEL_RGB, info->channels = 3, *desc = "8:8:8 YCbCr (24 bit)"; return 0;
    case JCS_CMYK: info->pixel_format = 2, info->color_model = IMG_MODEL_CMYK, info->channels = 4, *desc = "8:8:8:8 CMYK (32 bit)"; return 0;
    case JCS_YCCK: info->pixel_format = -1, info->color_model = IMG_MODEL_RGB, info->channels = 4, *desc = "8:8:8:8 YCbCrK (32 bit)"; return 0;
    default: return 1;
    }
}

uint32_t cmyk_pixel(const uint8_t* s)
{
    uint32_t c = s[0], m = s[1], y = s[2], k = s[3];
    uint32_t r = k - (255 - c) * k / 255, g = k - (255 - m) * k / 255, b = k - (255 - y) * k / 255;
    return b | (g << 8) | (r << 16) | 0xFF000000u;
}

// C, M, Y, K samples of a row, in place, to pixels (R and B exchanged with swap).
void cmyk_row(uint32_t* row, int n, int swap)
{
    for (int x = 0; x < n; ++x) {
        uint8_t s[4];
        std::memcpy(s, row + x, 4);
        uint32_t v = cmyk_pixel(s);
        row[x] = swap ? (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16) : v;
    }
}

struct Target {
    uint32_t* out;  // null: read the headers only
    int pitch;
    int swap;
    JPEG_ROW_HOOK hook;
    void* ctx;
};

// Reads the stream of an open (or opening) codec: the headers, and with a target every row, written
// straight into the target's rows by the library (grey, RGB and YCbCr as four-byte pixels with A = 255;
// CMYK and YCbCrK as samples converted in place). 0 on success; the job is freed either way.
int run(CIMAGE_JPEG* jpg, DecodeJob* job, const Target& target)
{
    jpeg_decompress_struct* cinfo = &job->cinfo;
    cinfo->err = &job->err.pub;
    install_error(&job->err);
    if (setjmp(job->err.jump)) {
        cleanup(job);
        return 1;
    }
    jpeg_create_decompress(cinfo);
    job->created = 1;
    if (job->source) {
        FileSource* src = job->source;
        src->pub.init_source = src_init;
        src->pub.fill_input_buffer = src_fill;
        src->pub.skip_input_data = src_skip;
        src->pub.resync_to_restart = jpeg_resync_to_restart;
        src->pub.term_source = src_term;
        cinfo->src = &src->pub;
    } else {
        jpeg_mem_src(cinfo, jpg->mem, static_cast<unsigned long>(jpg->mem_size));
    }
    jpeg_read_header(cinfo, TRUE);

    CIMAGE_INFO* info = jpg->info;
    const char* desc = nullptr;
    CIMAGE_INFO scratch;
    if (describe_space(cinfo->jpeg_color_space, target.out ? &scratch : info, &desc)) {
        cleanup(job);
        return 1;
    }
    // Refuse huge pictures before the library allocates for them.
    if (cinfo->image_width < 1 || cinfo->image_width > unsigned(IMG_MAX_SIDE) || cinfo->image_height < 1 ||
        cinfo->image_height > unsigned(IMG_MAX_SIDE) ||
        int64_t(cinfo->image_width) * cinfo->image_height > IMG_MAX_PIXELS) {
        cleanup(job);
        return 1;
    }
    jpeg_calc_output_dimensions(cinfo);
    const int w = int(cinfo->output_width), h = int(cinfo->output_height), comp = cinfo->output_components;
    if (w < 1 || w > IMG_MAX_SIDE || h < 1 || h > IMG_MAX_SIDE || int64_t(w) * h > IMG_MAX_PIXELS ||
        (comp != 1 && comp != 3 && comp != 4)) {
        cleanup(job);
        return 1;
    }
    if (!target.out) {
        info->has_alpha = 0;
        if (jpg->describe) {
            img_set_text(info->color_desc, sizeof info->color_desc, desc);
            img_set_text(info->coding, sizeof info->coding, jpeg_has_multiple_scans(cinfo) ? "Progressive JPEG" : "JPEG");
        }
        jpg->width = w;
        jpg->height = h;
        jpg->components = comp;
        info->width = w;
        info->height = h;
        info->bits = comp * 8;
        cleanup(job);
        return 0;
    }
    // The stream must still be the one that opened.
    if (w != jpg->width || h != jpg->height || comp != jpg->components) {
        cleanup(job);
        return 1;
    }
    if (comp != 4) cinfo->out_color_space = target.swap ? JCS_EXT_RGBA : JCS_EXT_BGRA;
    job->rows = static_cast<JSAMPROW*>(std::malloc(sizeof(JSAMPROW) * size_t(h)));
    if (!job->rows) {
        cleanup(job);
        return 1;
    }
    for (int y = 0; y < h; ++y) job->rows[y] = reinterpret_cast<JSAMPROW>(target.out + int64_t(y) * target.pitch);
    jpeg_start_decompress(cinfo);
    if (int(cinfo->output_width) != w || int(cinfo->output_height) != h || cinfo->output_components != 4) {
        cleanup(job);
        return 1;
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = int(cinfo->output_scanline);
        const int n = int(jpeg_read_scanlines(cinfo, job->rows + y, JDIMENSION(h - y)));
        if (n <= 0) {
            cleanup(job);
            return 1;
        }
        if (comp == 4)
            for (int k = 0; k < n; ++k) cmyk_row(target.out + int64_t(y + k) * target.pitch, w, target.swap);
        if (target.hook) target.hook(target.ctx, target.out + int64_t(y) * target.pitch, target.pitch, y, n);
    }
    jpeg_finish_decompress(cinfo);
    cleanup(job);
    return 0;
}

// A job reading the codec's stream: the file from its offset, or the memory block. Null on failure.
DecodeJob* start_job(const CIMAGE_JPEG* jpg)
{
    DecodeJob* job = static_cast<DecodeJob*>(std::calloc(1, sizeof(DecodeJob)));
    if (!job) return nullptr;
    if (jpg->path[0]) {
        job->file = new (std::nothrow) CFILE;
        job->source = static_cast<FileSource*>(std::calloc(1, sizeof(FileSource)));
        if (!job->file || !job->source) return cleanup(job), nullptr;
        file_construct(job->file, jpg->path, 1);
        if (file_open(job->file, GENERIC_READ)) return cleanup(job), nullptr;
        uint32_t fsize = file_size(job->file);
        if (jpg->offset >= fsize) return cleanup(job), nullptr;
        job->source->file = job->file;
        job->source->pos = jpg->offset;
        job->source->end = fsize;
    } else if (!jpg->mem || jpg->mem_size == 0) {
        return cleanup(job), nullptr;
    }
    return job;
}

// Inverse of cmyk_pixel: K is the brightest channel, C, M, Y scale it down to R, G, B.
void rgb_to_cmyk(uint32_t v, uint8_t* s)
{
    uint32_t b = v & 0xFF, g = (v >> 8) & 0xFF, r = (v >> 16) & 0xFF;
    uint32_t k = r > g ? (r > b ? r : b) : (g > b ? g : b);
    if (k == 0) {
        s[0] = s[1] = s[2] = 255, s[3] = 0;
        return;
    }
    s[0] = uint8_t((r * 255 + k / 2) / k);
    s[1] = uint8_t((g * 255 + k / 2) / k);
    s[2] = uint8_t((b * 255 + k / 2) / k);
    s[3] = uint8_t(k);
}

// A growing memory destination whose buffer the job owns at every moment, so an error exit frees exactly
// what was allocated.
struct MemDest {
    jpeg_destination_mgr pub;
    unsigned char* buf;
    size_t cap;
};

struct EncodeJob {
    jpeg_compress_struct cinfo;
    JpegError err;
    MemDest dest;
    uint8_t* samples;
    unsigned char* out;  // the finished stream (dest.buf)
    size_t out_size;
    int created;
};

void dest_init(j_compress_ptr cinfo)
{
    MemDest* d = reinterpret_cast<MemDest*>(cinfo->dest);
    d->cap = 65536;
    d->buf = static_cast<unsigned char*>(std::malloc(d->cap));
    if (!d->buf) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->pub.next_output_byte = d->buf;
    d->pub.free_in_buffer = d->cap;
}

boolean dest_empty(j_compress_ptr cinfo)
{
    MemDest* d = reinterpret_cast<MemDest*>(cinfo->dest);
    unsigned char* bigger = static_cast<unsigned char*>(std::realloc(d->buf, d->cap * 2));
    if (!bigger) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    d->buf = bigger;
    d->pub.next_output_byte = d->buf + d->cap;
    d->pub.free_in_buffer = d->cap;
    d->cap *= 2;
    return TRUE;
}

void dest_term(j_compress_ptr) {}

void cleanup(EncodeJob* job)
{
    if (job->created) jpeg_destroy_compress(&job->cinfo);
    std::free(job->samples);
    std::free(job->dest.buf);
    std::free(job);
}

// Encodes into memory (job->out, job->out_size). 0 on success; the job stays.
int encode(EncodeJob* job, const uint32_t* pixels, int width, int height, int mode, int quality, int jfif)
{
    jpeg_compress_struct* cinfo = &job->cinfo;
    cinfo->err = &job->err.pub;
    install_error(&job->err);
    if (setjmp(job->err.jump)) return 1;
    jpeg_create_compress(cinfo);
    job->created = 1;
    job->dest.pub.init_destination = dest_init;
    job->dest.pub.empty_output_buffer = dest_empty;
    job->dest.pub.term_destination = dest_term;
    cinfo->dest = &job->dest.pub;
    const int comp = mode == 0 ? 1 : mode == 1 ? 3 : 4;
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = comp;
    cinfo->in_color_space = mode == 0 ? JCS_GRAYSCALE : mode == 1 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->write_JFIF_header = jfif ? TRUE : FALSE;
    jpeg_start_compress(cinfo, TRUE);

    const size_t row_bytes = size_t(width) * comp;
    job->samples = static_cast<uint8_t*>(std::malloc(row_bytes * height));
    if (!job->samples) return 1;
    for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i) {
        uint32_t v = pixels[i];
        uint32_t b = v & 0xFF, g = (v >> 8) & 0xFF, r = (v >> 16) & 0xFF;
        uint8_t* s = job->samples + i * comp;
        if (comp == 1) s[0] = uint8_t((77 * r + 151 * g + 28 * b) >> 8);
        else if (comp == 3) s[0] = uint8_t(r), s[1] = uint8_t(g), s[2] = uint8_t(b);
        else rgb_to_cmyk(v, s);
    }
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = job->samples + size_t(cinfo->next_scanline) * row_bytes;
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    job->out = job->dest.buf;
    job->out_size = job->dest.cap - job->dest.pub.free_in_buffer;
    return 0;
}

// The SOI and the whole APP1 segment of an Exif source that begins FF D8 FF E1; null when there is none.
uint8_t* read_exif_prefix(const char16_t* path, uint32_t* len)
{
    if (!path || !path[0]) return nullptr;
    uint8_t head[6];
    uint32_t fsize = img_file_size(path);
    if (fsize < 6 || img_read_file_at(path, 0, head, 6)) return nullptr;
    if (head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF || head[3] != 0xE1) return nullptr;
    uint32_t seg = (uint32_t(head[4]) << 8) | head[5];
    if (seg < 2 || seg + 4 > fsize) return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(seg + 4));
    if (!bytes) return nullptr;
    if (img_read_file_at(path, 0, bytes, seg + 4)) {
        std::free(bytes);
        return nullptr;
    }
    *len = seg + 4;
    return bytes;
}

}  // namespace

void jpeg_init(CIMAGE_JPEG* jpg, CIMAGE_INFO* info, int describe)
{
    std::memset(jpg, 0, sizeof *jpg);
    jpg->info = info;
    jpg->describe = describe;
}

void jpeg_free(CIMAGE_JPEG* jpg)
{
    jpg->mem = nullptr;
    jpg->mem_size = 0;
    jpg->path[0] = 0;
    jpg->offset = 0;
    jpg->width = jpg->height = jpg->components = 0;
}

int jpeg_open(CIMAGE_JPEG* jpg, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size)
{
    jpeg_free(jpg);
    CIMAGE_INFO* info = jpg->info;
    img_info_clear(info);
    info->format = IMG_FORMAT_NONE;
    info->pixel_format = -1;
    bool ok = true;
    if (path) {
        // The stream is read again at each decode, so the codec keeps the path.
        size_t i = 0;
        const size_t cap = sizeof jpg->path / sizeof jpg->path[0];
        for (; i + 1 < cap && path[i]; ++i) jpg->path[i] = path[i];
        jpg->path[i] = 0;
        ok = i > 0 && !path[i];
        jpg->offset = offset;
    } else {
        jpg->mem = static_cast<const uint8_t*>(mem);
        jpg->mem_size = mem_size;
    }
    DecodeJob* job = ok ? start_job(jpg) : nullptr;
    if (!job || run(jpg, job, Target{})) {
        jpeg_free(jpg);
        img_info_clear(info);
        info->format = IMG_FORMAT_NONE;
        info->pixel_format = -1;
        return 1;
    }
    info->format = IMG_FORMAT_JPEG;
    if (jpg->describe) {
        img_set_text(info->format_name, sizeof info->format_name, "JPEG");
        img_set_text(info->ext_filter, sizeof info->ext_filter, "*.jpg");
    }
    return 0;
}

int jpeg_decode_rows(CIMAGE_JPEG* jpg, uint32_t* out, int pitch, int swap, JPEG_ROW_HOOK hook, void* ctx)
{
    if (!jpg->width || !out || pitch < jpg->width) return 1;
    DecodeJob* job = start_job(jpg);
    return job ? run(jpg, job, Target{out, pitch, swap, hook, ctx}) : 1;
}

int jpeg_decode(CIMAGE_JPEG* jpg, uint32_t* out)
{
    return jpeg_decode_rows(jpg, out, jpg->width, 0, nullptr, nullptr);
}

int jpeg_decode_padded(CIMAGE_JPEG* jpg, uint32_t* out, int pitch, int rows, int swap)
{
    if (jpeg_decode_rows(jpg, out, pitch, swap, nullptr, nullptr)) return 0;
    img_clear_padding(out, jpg->width, jpg->height, pitch, rows);
    return 1;
}

int jpeg_save(const uint32_t* pixels, int width, int height, CIMAGE_SAVE_PARAM* param)
{
    const int mode = param->pixel_format;
    if (mode < 0 || mode > 2 || !pixels || width < 1 || height < 1 || width > IMG_MAX_SIDE ||
        height > IMG_MAX_SIDE || int64_t(width) * height > IMG_MAX_PIXELS)
        return 1;
    const bool to_file = !param->mem_flag;
    // The target keeps its old bytes until the new file is whole; a source that is the target itself
    // carries nothing, as if the target had been emptied first.
    uint32_t exif_len = 0;
    uint8_t* exif = to_file && !img_same_file(param->exif_src, param->path) ? read_exif_prefix(param->exif_src, &exif_len)
                                                                             : nullptr;

    EncodeJob* job = static_cast<EncodeJob*>(std::calloc(1, sizeof(EncodeJob)));
    if (!job) {
        std::free(exif);
        return 1;
    }
    if (encode(job, pixels, width, height, mode, param->quality, exif == nullptr) || job->out_size < 2) {
        cleanup(job);
        std::free(exif);
        return 1;
    }
    int result;
    if (!to_file) {
        result = img_write_target(job->out, job->out_size, param);
    } else if (!exif) {
        result = img_write_target(job->out, job->out_size, param);
    } else {
        // The whole carried segment, then the new stream after its own start-of-image marker.
        size_t total = exif_len + job->out_size - 2;
        uint8_t* file = static_cast<uint8_t*>(std::malloc(total));
        result = 1;
        if (file) {
            std::memcpy(file, exif, exif_len);
            std::memcpy(file + exif_len, job->out + 2, job->out_size - 2);
            result = img_write_target(file, total, param);
            std::free(file);
        }
        if (result == 0) {
            // The size tags are corrected when the Exif data is sound; otherwise the segment stays as it was.
            CEXIF ex;
            exif_init(&ex, 0);
            exif_add_change(&ex, 256, width);
            exif_add_change(&ex, 257, height);
            exif_add_change(&ex, 40962, width);
            exif_add_change(&ex, 40963, height);
            exif_patch_sizes(&ex, param->path, nullptr);
            exif_free(&ex);
        }
    }
    cleanup(job);
    std::free(exif);
    return result;
}
