#include "engine/graphics/image_jab.h"

#include "engine/base/block.h"
#include "engine/graphics/image_bmp.h"
#include "engine/graphics/image_jpeg.h"
#include "platform/thread.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void wr32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24); }

// Expands the alpha block into at most cap bytes; the byte count, or -1.
int64_t inflate_alpha(const uint8_t* block, uint32_t len, uint8_t* dst, uint32_t cap)
{
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    return blk_inflate(&codec, dst, cap, block, len);
}

// Compresses the alpha plane into a block of at most cap bytes; its size, or -1.
int64_t compress_alpha(uint8_t* dst, size_t cap, const uint8_t* plane, uint32_t size)
{
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    return blk_compress(&codec, dst, cap, plane, size, 9);
}

// The alpha plane of the open picture, or null when it does not expand to exactly width x height bytes.
uint8_t* expand_alpha(const CIMAGE_JAB* jab)
{
    const uint32_t n = uint32_t(int64_t(jab->info->width) * jab->info->height);
    uint8_t* plane = static_cast<uint8_t*>(std::malloc(n));
    if (!plane) return nullptr;
    if (inflate_alpha(jab->alpha, jab->alpha_len, plane, n) != int64_t(n)) {
        std::free(plane);
        return nullptr;
    }
    return plane;
}

void fail_open(CIMAGE_JAB* jab)
{
    jab_free(jab);
    img_info_clear(jab->info);
    jab->info->format = IMG_FORMAT_NONE;
    jab->info->pixel_format = -1;
}

}  // namespace

void jab_init(CIMAGE_JAB* jab, CIMAGE_INFO* info, int describe)
{
    std::memset(jab, 0, sizeof *jab);
    jab->info = info;
    jab->describe = describe;
}

void jab_free(CIMAGE_JAB* jab)
{
    if (jab->color) {
        jpeg_free(jab->color);
        delete jab->color;
    }
    std::free(jab->file_buf);
    CIMAGE_INFO* info = jab->info;
    int describe = jab->describe;
    jab_init(jab, info, describe);
}

int jab_check_header(CIMAGE_JAB* jab, const uint8_t* h)
{
    if (std::memcmp(h, "JAB", 4) != 0 || rd32(h + 4) != JAB_VERSION || rd32(h + 16) != 0) return 1;
    const int32_t w = int32_t(rd32(h + 8)), ht = int32_t(rd32(h + 12));
    if (w < 1 || w > IMG_MAX_SIDE || ht < 1 || ht > IMG_MAX_SIDE || int64_t(w) * ht > IMG_MAX_PIXELS) return 1;
    CIMAGE_INFO* info = jab->info;
    info->pixel_format = 0;
    info->color_model = IMG_MODEL_RGB;
    info->width = w;
    info->height = ht;
    info->bits = 32;
    info->channels = 4;
    info->has_alpha = 1;
    return 0;
}

int jab_open(CIMAGE_JAB* jab, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size)
{
    jab_free(jab);
    jab->info->format = IMG_FORMAT_NONE;
    jab->info->pixel_format = -1;

    const uint8_t* data;
    uint64_t total;
    if (path) {
        uint8_t head[JAB_HEADER_SIZE];
        uint32_t fsize = img_file_size(path);
        if (fsize < JAB_HEADER_SIZE + 1 || offset > fsize - (JAB_HEADER_SIZE + 1)) return 1;
        if (img_read_file_at(path, offset, head, JAB_HEADER_SIZE) || jab_check_header(jab, head)) return fail_open(jab), 1;
        total = uint64_t(JAB_HEADER_SIZE) + rd32(head + 32) + rd32(head + 36);
        if (total > fsize - offset) return fail_open(jab), 1;
        jab->file_buf = static_cast<uint8_t*>(std::malloc(size_t(total)));
        if (!jab->file_buf || img_read_file_at(path, offset, jab->file_buf, uint32_t(total))) return fail_open(jab), 1;
        data = jab->file_buf;
    } else {
        data = static_cast<const uint8_t*>(mem);
        if (!data || mem_size < JAB_HEADER_SIZE || jab_check_header(jab, data)) return fail_open(jab), 1;
        total = uint64_t(JAB_HEADER_SIZE) + rd32(data + 32) + rd32(data + 36);
        if (total > mem_size) return fail_open(jab), 1;
    }
    jab->header = data;
    jab->jpeg = data + JAB_HEADER_SIZE;
    jab->jpeg_len = rd32(data + 32);
    jab->alpha = jab->jpeg + jab->jpeg_len;
    jab->alpha_len = rd32(data + 36);

    // The colour stream must be a picture of the header's size, so a decode covers every pixel.
    jab->color = new (std::nothrow) CIMAGE_JPEG;
    if (!jab->color) return fail_open(jab), 1;
    jpeg_init(jab->color, &jab->color_info, 0);
    if (jpeg_open(jab->color, nullptr, jab->jpeg, 0, jab->jpeg_len) || jab->color->width != jab->info->width ||
        jab->color->height != jab->info->height)
        return fail_open(jab), 1;

    CIMAGE_INFO* info = jab->info;
    info->format = IMG_FORMAT_JAB;
    if (jab->describe) {
        img_set_text(info->color_desc, sizeof info->color_desc, "8:8:8:8 RGB (32 bit)");
        img_set_text(info->format_name, sizeof info->format_name, "JPEG and BMP");
        img_set_text(info->ext_filter, sizeof info->ext_filter, "*.jab");
    }
    return 0;
}

namespace {

// The alpha plane expands on a second thread while the colour decodes when the picture is at least this
// large; a smaller one is not worth a thread's start.
constexpr int64_t kAlphaThreadPixels = 256 * 1024;

// Puts the alpha plane's rows into the colour rows as the JPEG decode finishes them. Rows finished before
// the plane is ready get their alpha at a later batch of rows or at the end; the pixels are the same.
struct AlphaRows {
    const CIMAGE_JAB* jab;
    uint32_t* out;
    int pitch;
    uint8_t* plane = nullptr;
    std::atomic<bool> ready{false};
    int done = 0;  // rows that have their alpha
};

void expand_alpha_job(void* ctx)
{
    AlphaRows* a = static_cast<AlphaRows*>(ctx);
    a->plane = expand_alpha(a->jab);
    a->ready.store(true, std::memory_order_release);
}

void alpha_up_to(AlphaRows* a, int rows)
{
    const int w = a->jab->info->width;
    for (; a->done < rows; ++a->done)
        img_row_set_alpha(a->out + int64_t(a->done) * a->pitch, a->plane + int64_t(a->done) * w, w);
}

void put_alpha(void* ctx, uint32_t*, int, int first, int count)
{
    AlphaRows* a = static_cast<AlphaRows*>(ctx);
    if (a->ready.load(std::memory_order_acquire) && a->plane) alpha_up_to(a, first + count);
}

// Colour into rows pitch apart, with the alpha plane when it expands to width x height bytes (else the
// picture stays opaque). *with_alpha tells which. 0 on success.
int decode_into(CIMAGE_JAB* jab, uint32_t* out, int pitch, int swap, int* with_alpha)
{
    *with_alpha = 0;
    if (!jab->color) return 1;
    AlphaRows rows{jab, out, pitch};
    PLAT_THREAD* worker = nullptr;
    if (int64_t(jab->info->width) * jab->info->height < kAlphaThreadPixels ||
        plat_thread_start(&worker, expand_alpha_job, &rows) != 0)
        expand_alpha_job(&rows);
    int bad = jpeg_decode_rows(jab->color, out, pitch, swap, put_alpha, &rows);
    if (worker) plat_thread_join(worker);
    if (!bad && rows.plane) alpha_up_to(&rows, jab->info->height);
    *with_alpha = rows.plane != nullptr;
    std::free(rows.plane);
    return bad;
}

}  // namespace

int jab_decode(CIMAGE_JAB* jab, uint32_t* out)
{
    int with_alpha;
    return decode_into(jab, out, jab->info->width, 0, &with_alpha);
}

int jab_decode_padded(CIMAGE_JAB* jab, uint32_t* out, int pitch, int rows, int swap)
{
    // Without a sound alpha plane the front end decodes packed and copies (an opaque picture).
    int with_alpha;
    if (decode_into(jab, out, pitch, swap, &with_alpha) || !with_alpha) return 0;
    img_clear_padding(out, jab->info->width, jab->info->height, pitch, rows);
    return 1;
}

int jab_save(const uint32_t* pixels, int width, int height, CIMAGE_SAVE_PARAM* param)
{
    (void)pixels, (void)width, (void)height;
    const uint32_t a = img_file_size(param->jab_color_src);
    const uint32_t b = img_file_size(param->jab_alpha_src);
    if (a == 0 || b == 0) return 1;

    int result = 1;
    uint8_t* color = static_cast<uint8_t*>(std::malloc(a));
    uint8_t* plane = nullptr;
    uint8_t* file = nullptr;
    CIMAGE_JPEG* jpg = new (std::nothrow) CIMAGE_JPEG;
    CIMAGE_BMP* bmp = new (std::nothrow) CIMAGE_BMP;
    CIMAGE_INFO color_info, alpha_info;
    if (jpg) jpeg_init(jpg, &color_info, 0);
    if (bmp) bmp_init(bmp, &alpha_info, 0);
    do {
        if (!color || !jpg || !bmp || img_read_file_at(param->jab_color_src, 0, color, a)) break;
        if (bmp_open(bmp, param->jab_alpha_src, nullptr, 0, 0) || (alpha_info.bits != 24 && alpha_info.bits != 32)) break;
        // A JAB whose colour stream has another size than its alpha plane could not be read back.
        if (jpeg_open(jpg, nullptr, color, 0, a) || jpg->width != alpha_info.width || jpg->height != alpha_info.height) break;
        const uint32_t n = uint32_t(int64_t(alpha_info.width) * alpha_info.height);
        plane = static_cast<uint8_t*>(std::malloc(n));
        if (!plane) break;
        if (alpha_info.bits == 32) {
            if (bmp_decode(bmp, plane, 1)) break;
        } else {
            std::memset(plane, 255, n);
        }
        const size_t bound = blk_compress_bound(n);
        const size_t cap = JAB_HEADER_SIZE + size_t(a) + bound;
        file = static_cast<uint8_t*>(std::calloc(cap, 1));
        if (!file) break;
        std::memcpy(file, "JAB", 4);
        wr32(file + 4, JAB_VERSION);
        std::memcpy(file + JAB_HEADER_SIZE, color, a);
        wr32(file + 32, a);
        int64_t block = compress_alpha(file + JAB_HEADER_SIZE + a, bound, plane, n);
        if (block < 0) break;
        wr32(file + 8, uint32_t(alpha_info.width));
        wr32(file + 12, uint32_t(alpha_info.height));
        wr32(file + 36, uint32_t(block));
        result = img_write_target(file, JAB_HEADER_SIZE + a + size_t(block), param);
    } while (false);
    if (jpg) jpeg_free(jpg);
    if (bmp) bmp_free(bmp);
    delete jpg;
    delete bmp;
    std::free(color);
    std::free(plane);
    std::free(file);
    return result;
}
