/*
 * Reads BMP pictures, and icon or cursor files that hold a BMP image, into 32-bit pixels, and
 * writes pixels back out as BMP. Opening runs the file header, the information header and then the
 * palette and mask checks in that order, each filling fields of the shared CIMAGE_BMP that the
 * next one needs, along with the caller's CIMAGE_INFO. The decoders work from those fields without
 * checking the layout again, so they depend on a successful open. A picture opened from a path
 * lives in a buffer owned by the object, while a memory block is only pointed at. Saving uses no
 * CIMAGE_BMP and streams header and rows through an IMG_SINK.
 */
#include "engine/graphics/image_bmp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes are combined one by one, so p needs no alignment and the host's byte order does not
// matter: bytes 36 00 read as 0x0036.
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void wr16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void wr32(uint8_t* p, uint32_t v) { wr16(p, v); wr16(p + 2, v >> 16); }

// Bit expansions: 4 bits x 17, 5 bits floor(x * 255 / 31), 6 bits floor(x * 255 / 63).
uint32_t e4(uint32_t x) { return x * 17; }
// Not the same as copying the high bits down: x = 16 gives 4080 / 31 = 131 here, where (x << 3) |
// (x >> 2) gives 132.
uint32_t e5(uint32_t x) { return x * 255 / 31; }
uint32_t e6(uint32_t x) { return x * 255 / 63; }

// Indexed by kind, which read_file_header limits to 0, 1 or 2; kExtensions uses the same order.
const char* const kFormatNames[3] = {"BMP", "Icon (BMP)", "Cursor (BMP)"};
const char* const kExtensions[3] = {"*.bmp", "*.ico", "*.cur"};

// Depth and compression must match as a pair; any other combination is read as plain rows of
// stride bytes.
bool is_rle(const CIMAGE_BMP* b)
{
    return (b->bits == 8 && b->compression == 1) || (b->bits == 4 && b->compression == 2);
}

// File header and directory: kind, pixel offset (BMP), header offset. Needs 22 bytes.
int read_file_header(CIMAGE_BMP* b)
{
    const uint8_t* d = b->data;
    if (b->size < 22) return 1;
    if (d[0] == 'B' && d[1] == 'M') {
        b->kind = 0;
        b->pix_off = rd32(d + 10);
        b->hdr_off = 14;
        return 0;
    }
    // Without the BM mark the data must open with a zero word, then type 1 (icon) or 2 (cursor)
    // and at least one directory entry.
    uint16_t type = rd16(d + 2), count = rd16(d + 4);
    if (rd16(d) != 0 || (type != 1 && type != 2) || count == 0) return 1;
    b->kind = type;
    b->info->icon_count = count;
    // Size of the first directory entry, one byte each, so it never exceeds 255 here.
    b->width = d[6];
    b->height = d[7];
    // The information header is looked for straight after the directory of 16-byte entries: offset
    // 22 with one image, 38 with two.
    b->hdr_off = 6 + 16 * uint32_t(count);
    return 0;
}

// Information header and the checks on it; fills the info. Needs the header's 40 bytes.
int read_info_header(CIMAGE_BMP* b)
{
    // The sum is made in 64 bits so that it cannot wrap before the comparison.
    if (uint64_t(b->hdr_off) + 40 > b->size) return 1;
    const uint8_t* h = b->data + b->hdr_off;
    b->hdr_size = rd32(h);
    // The upper limit also keeps pal_off, the sum of header offset and header size, within 32 bits
    // even for a directory of 65535 entries.
    if (b->hdr_size < 40 || b->hdr_size > 0x10000) return 1;
    // Icons and cursors keep the directory's size, because their information header counts the
    // rows of the transparency mask in its height too.
    if (b->kind == 0) {
        b->width = int32_t(rd32(h + 4));
        b->height = int32_t(rd32(h + 8));
    }
    b->bits = rd16(h + 14);
    b->compression = rd32(h + 16);
    b->stored_size = rd32(h + 20);
    b->pal_off = b->hdr_off + b->hdr_size;
    // The directory's own data offset is not used: pixels are taken to follow a full palette of
    // 2^bits entries. One 8-bit icon gives 22 + 40 + 1024 = 1086.
    if (b->kind != 0) {
        uint64_t pix = uint64_t(b->pal_off) + (b->bits <= 8 ? 4ull << b->bits : 0);
        if (pix > 0xFFFFFFFFu) return 1;
        b->pix_off = uint32_t(pix);
    }

    CIMAGE_INFO* info = b->info;
    if (b->height < 0) {
        // INT32_MIN has no positive counterpart, so negating it would overflow.
        if (b->height == INT32_MIN) return 1;
        b->height = -b->height;
        b->top_down = 1;
        if (b->describe) img_set_text(info->orientation, sizeof info->orientation, "V-Flip");
    }
    // Checked after the sign is removed and before the stride is computed; set_bitfields and the
    // decoders multiply these values without testing them again.
    if (b->width < 1 || b->width > IMG_MAX_SIDE || b->height < 1 || b->height > IMG_MAX_SIDE) return 1;
    if (int64_t(b->width) * b->height > IMG_MAX_PIXELS) return 1;

    const char* desc = nullptr;
    const char* coding = nullptr;
    switch (b->bits) {
    case 1:
        info->color_model = IMG_MODEL_PALETTE, info->channels = 1, info->has_alpha = 0, info->pixel_format = -1;
        desc = "Palette RGB (2 colors)";
        break;
    case 4:
        info->color_model = IMG_MODEL_PALETTE, info->channels = 1, info->has_alpha = 0, info->pixel_format = -1;
        desc = "Palette RGB (16 colors)";
        if (b->compression == 2) coding = "Run-Length Encoded";
        break;
    case 8:
        info->color_model = IMG_MODEL_PALETTE, info->channels = 1, info->has_alpha = 0, info->pixel_format = -1;
        desc = "Palette RGB (256 colors)";
        if (b->compression == 1) coding = "Run-Length Encoded";
        break;
    case 16:
        info->color_model = IMG_MODEL_RGB, info->channels = 3, info->has_alpha = 0;
        // With compression 3 the format depends on masks that may lie beyond the 40 bytes checked
        // here, so set_bitfields fills it in later.
        if (b->compression != 3) {
            info->pixel_format = 0;
            desc = "5:5:5 RGB (16 bit)";
        }
        break;
    case 24:
        info->color_model = IMG_MODEL_RGB, info->channels = 3, info->has_alpha = 0, info->pixel_format = 5;
        desc = "8:8:8 RGB (24 bit)";
        break;
    case 32:
        info->color_model = IMG_MODEL_RGB, info->channels = 4, info->has_alpha = 1, info->pixel_format = 6;
        desc = "8:8:8:8 ARGB (32 bit)";
        break;
    default:
        return 1;
    }
    info->width = b->width;
    info->height = b->height;
    info->bits = b->bits;
    if (b->describe) {
        if (desc) img_set_text(info->color_desc, sizeof info->color_desc, desc);
        if (coding) img_set_text(info->coding, sizeof info->coding, coding);
    }
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    b->stride = ((int64_t(b->bits) * b->width + 31) / 32) * 4;
    return 0;
}

// Bytes of pixel data the picture needs (RLE: what the header says, at most what is there).
uint64_t pixel_bytes_needed(const CIMAGE_BMP* b)
{
    if (!is_rle(b)) return uint64_t(b->stride) * uint64_t(b->height);
    // An RLE stream never needs more than about twice the expanded rows.
    uint64_t bound = uint64_t(b->stride) * 2 * uint64_t(b->height) + 4 * uint64_t(b->height) + 2;
    // A stored size of 0 means unknown and yields the bound. An 8-bit picture of 100 x 10 is
    // bounded by 2000 + 40 + 2 = 2042 bytes, which also limits what open_file allocates for an
    // absurd stored size.
    return b->stored_size ? (b->stored_size < bound ? b->stored_size : bound) : bound;
}

// Palette, pixel data and bit fields against the bytes present.
int set_bitfields(CIMAGE_BMP* b)
{
    CIMAGE_INFO* info = b->info;
    // Must come first, or the subtraction below would wrap to a huge count.
    if (b->pix_off > b->size) return 1;
    uint64_t have = b->size - b->pix_off;
    // One byte is enough for RLE, since the expander stops at the end of its input and leaves the
    // other pixels 0; plain rows must all be present.
    if (is_rle(b)) {
        if (have == 0) return 1;
    } else if (uint64_t(b->stride) * uint64_t(b->height) > have) {
        return 1;
    }
    if (b->bits <= 8) {
        // Entries between the header and the pixel data (or the end), at most 2^bits.
        uint64_t end = b->pix_off > b->pal_off ? b->pix_off : b->size;
        uint64_t n = end > b->pal_off ? (end - b->pal_off) / 4 : 0;
        uint64_t max = 1ull << b->bits;
        if (uint64_t(b->pal_off) + n * 4 > b->size) n = b->pal_off < b->size ? (b->size - b->pal_off) / 4 : 0;
        // A 4-bit BMP with its palette at 54 and pixels at 70 gets (70 - 54) / 4 = 4 entries, and
        // palette_entry answers for indices 4 to 15.
        b->pal_count = uint32_t(n < max ? n : max);
    }
    if (b->bits == 16 && b->compression == 3) {
        // The masks follow a 40-byte header (three, or four when the pixel data leaves room for the alpha
        // mask) or lie inside a larger header.
        uint64_t masks = uint64_t(b->hdr_off) + 40;
        if (masks + 4 > b->size) return 1;
        // The red mask alone selects the layout; green and blue are not looked at, and any red
        // mask other than the two tested counts as 4:4:4.
        uint32_t red = rd32(b->data + masks);
        uint32_t alpha = 0;
        // For a BMP with a 40-byte header the masks start at 54, so pixel data at 70 or later
        // leaves room for a fourth, as in the files bmp_save writes; pixel data at 66 means only
        // three.
        bool alpha_there = b->hdr_size >= 56 || (b->pix_off >= masks + 16);
        if (alpha_there && masks + 16 <= b->size) alpha = rd32(b->data + masks + 12);
        const char* desc;
        if (red == 0x7C00) {
            b->layout16 = 0;
            if (alpha) info->pixel_format = 1, info->channels = 4, info->has_alpha = 1, desc = "1:5:5:5 ARGB (16 bit)";
            else info->pixel_format = 0, desc = "5:5:5 RGB (16 bit)";
        } else if (red == 0xF800) {
            b->layout16 = 1;
            info->pixel_format = 2, desc = "5:6:5 RGB (16 bit)";
        } else {
            b->layout16 = 2;
            if (alpha) info->pixel_format = 4, info->channels = 4, info->has_alpha = 1, desc = "4:4:4:4 ARGB (16 bit)";
            else info->pixel_format = 3, desc = "4:4:4 RGB (16 bit)";
        }
        if (b->describe) img_set_text(info->color_desc, sizeof info->color_desc, desc);
    }
    return 0;
}

// The order matters: the information header is found through hdr_off, and set_bitfields needs the
// stride, depth and pixel offset set before it.
int parse(CIMAGE_BMP* b)
{
    if (b->size < 48) return 1;
    if (read_file_header(b) || read_info_header(b)) return 1;
    return set_bitfields(b);
}

// Drops the open picture but keeps the info pointer and the describe flag, which bmp_init's memset
// would otherwise lose. The buffer is freed first for the same reason. The object must have been
// through bmp_init once, or file_buf would be garbage.
void reset(CIMAGE_BMP* b)
{
    CIMAGE_INFO* info = b->info;
    int describe = b->describe;
    bmp_free(b);
    bmp_init(b, info, describe);
    img_info_clear(info);
    info->format = IMG_FORMAT_NONE;
    info->pixel_format = -1;
}

// Works in two passes: the headers are read and parsed to learn where the pixel data ends, then
// everything from offset up to that end is read into one buffer and parsed again. Bytes behind the
// picture are never loaded.
int open_file(CIMAGE_BMP* b, const char16_t* path, uint32_t offset)
{
    uint32_t fsize = img_file_size(path);
    // The first test also covers a file that cannot be opened (size 0) and keeps fsize - 48 from
    // wrapping.
    if (fsize < 48 || offset > fsize - 48) return 1;
    uint32_t avail = fsize - offset;
    // The headers first: enough for a directory of any size and the information header with its masks.
    uint8_t head[48];
    if (img_read_file_at(path, offset, head, 48)) return 1;
    // Points at a local array; when a later step fails, the reset in bmp_open clears the pointer
    // before anyone can use it.
    b->data = head;
    b->size = 48;
    if (read_file_header(b)) return 1;
    // 56 is the 40-byte header plus four masks of 4 bytes.
    uint64_t head_len = uint64_t(b->hdr_off) + 56;
    if (head_len > avail) head_len = avail;
    uint8_t* hbuf = static_cast<uint8_t*>(std::malloc(size_t(head_len)));
    if (!hbuf) return 1;
    int bad = img_read_file_at(path, offset, hbuf, uint32_t(head_len));
    b->data = hbuf;
    b->size = size_t(head_len);
    bad = bad || read_file_header(b) || read_info_header(b);
    std::free(hbuf);
    // The header buffer is gone, so the pointer must not outlive it.
    b->data = nullptr;
    b->size = 0;
    if (bad) return 1;

    uint64_t end = uint64_t(b->pix_off) + pixel_bytes_needed(b);
    if (end < 48) return 1;
    // A truncated RLE stream is still accepted and decoded as far as it goes.
    if (end > avail) {
        if (!is_rle(b)) return 1;  // a file cut short
        end = avail;
    }
    // Owned by the object from here on, so the error returns below need no free: reset releases it
    // through bmp_free.
    b->file_buf = static_cast<uint8_t*>(std::malloc(size_t(end)));
    if (!b->file_buf) return 1;
    if (img_read_file_at(path, offset, b->file_buf, uint32_t(end))) return 1;
    b->data = b->file_buf;
    b->size = size_t(end);
    // Clears what the header pass left behind, as parse sets these two only for an icon or a
    // negative height.
    b->info->icon_count = 0;
    b->top_down = 0;
    return parse(b);
}

// An index beyond the stored entries becomes opaque black instead of a read past the palette. The
// fourth byte of an entry is replaced by 255, so palette pictures are always opaque.
uint32_t palette_entry(const CIMAGE_BMP* b, uint32_t index)
{
    if (index >= b->pal_count) return 0xFF000000u;
    return rd32(b->data + b->pal_off + 4 * index) | 0xFF000000u;
}

// Even x is the high half of the byte, odd x the low half; the other half is kept.
void set_nibble(uint8_t* row, int x, uint8_t v)
{
    uint8_t& byte = row[x >> 1];
    byte = (x & 1) ? uint8_t((byte & 0xF0) | (v & 0x0F)) : uint8_t((byte & 0x0F) | (v << 4));
}

// One RLE expander for both depths: runs and literals of pixels, end of line, end of picture, delta.
// Writes stay inside the row; input stays inside the stream.
int64_t expand_rle(uint8_t* out, const uint8_t* rle, size_t size, int width, int height, int bits)
{
    int64_t stride = ((int64_t(bits) * width + 31) / 32) * 4;
    // Pixels the stream skips by a delta, an early line end or a cut keep index 0.
    std::memset(out, 0, size_t(stride * height));
    // Drops pixels outside the picture, so the loops below may run past a row's end without checks
    // of their own.
    auto put = [&](int64_t x, int64_t y, uint8_t v) {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        uint8_t* row = out + y * stride;
        if (bits == 8) row[x] = v;
        else set_nibble(row, int(x), v);
    };
    int64_t x = 0, y = 0;
    size_t i = 0;
    while (i + 1 < size && y < height) {
        uint32_t n = rle[i], v = rle[i + 1];
        i += 2;
        if (n > 0) {
            // In 4-bit data the two halves of the value alternate, high first: the pair 05 A3
            // gives A, 3, A, 3, A.
            for (uint32_t k = 0; k < n; ++k) {
                uint8_t px = bits == 8 ? uint8_t(v) : uint8_t((k & 1) ? (v & 0x0F) : (v >> 4));
                put(x + k, y, px);
            }
            x += n;
        } else if (v == 0) {
            x = 0, ++y;
            continue;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            // The delta's two bytes are unsigned, so the position only moves right and onward to
            // later rows, never back.
            if (i + 1 >= size) break;
            x += rle[i];
            y += rle[i + 1];
            i += 2;
            continue;
        } else {
            // Literals are padded to an even byte count: 5 pixels of 4 bits take 3 bytes and i
            // advances by 4. That may carry i past the end, which the loop condition then catches.
            size_t bytes = bits == 8 ? v : (v + 1) / 2;
            for (uint32_t k = 0; k < v; ++k) {
                size_t at = i + (bits == 8 ? k : k / 2);
                if (at >= size) break;
                uint8_t px = bits == 8 ? rle[at] : uint8_t((k & 1) ? (rle[at] & 0x0F) : (rle[at] >> 4));
                put(x + k, y, px);
            }
            i += bytes + (bytes & 1);
            x += v;
        }
        // Reaching exactly width does not wrap, because the end-of-line code that normally follows
        // would then skip a row.
        if (x > width) x = 0, ++y;
    }
    return stride * height;
}

}  // namespace

// Overwrites every field without freeing, so use it on a fresh object or after bmp_free. The info
// stays the caller's and must outlive the object.
void bmp_init(CIMAGE_BMP* bmp, CIMAGE_INFO* info, int describe)
{
    std::memset(bmp, 0, sizeof *bmp);
    bmp->info = info;
    bmp->describe = describe;
}

// Frees only the buffer read from a file; a caller's memory block is merely forgotten. Calling it
// twice does no harm, since file_buf is null after the first call.
void bmp_free(CIMAGE_BMP* bmp)
{
    std::free(bmp->file_buf);
    bmp->file_buf = nullptr;
    bmp->data = nullptr;
    bmp->size = 0;
}

// A path wins over a memory block, and offset applies to the path only. The block is not copied,
// so it must stay valid and unchanged until the last decode. A failed open leaves the object empty
// and the info cleared, with format IMG_FORMAT_NONE.
int bmp_open(CIMAGE_BMP* bmp, const char16_t* path, const void* mem, uint32_t offset, size_t mem_size)
{
    reset(bmp);
    int bad;
    if (path) {
        bad = open_file(bmp, path, offset);
    } else if (mem) {
        bmp->data = static_cast<const uint8_t*>(mem);
        bmp->size = mem_size;
        bad = parse(bmp);
    } else {
        bad = 1;
    }
    if (bad) {
        reset(bmp);
        return 1;
    }
    CIMAGE_INFO* info = bmp->info;
    info->format = IMG_FORMAT_BMP;
    if (bmp->describe) {
        img_set_text(info->format_name, sizeof info->format_name, kFormatNames[bmp->kind]);
        img_set_text(info->ext_filter, sizeof info->ext_filter, kExtensions[bmp->kind]);
    }
    return 0;
}

int64_t bmp_expand_rle4(uint8_t* out, const uint8_t* rle, size_t size, int width, int height)
{
    return expand_rle(out, rle, size, width, height, 4);
}

int64_t bmp_expand_rle8(uint8_t* out, const uint8_t* rle, size_t size, int width, int height)
{
    return expand_rle(out, rle, size, width, height, 8);
}

// The output must hold width x height pixels. Only 32-bit pictures honour alpha_only, writing one
// byte per pixel; the other depths write four bytes per pixel regardless, so the buffer must be
// sized for that.
int bmp_decode(CIMAGE_BMP* bmp, void* out, int alpha_only)
{
    if (!bmp->data || bmp->width <= 0) return 1;
    const int w = bmp->width, h = bmp->height;
    const uint8_t* pixels = bmp->data + bmp->pix_off;
    uint8_t* expanded = nullptr;
    if (is_rle(bmp)) {
        expanded = static_cast<uint8_t*>(std::malloc(size_t(bmp->stride * h)));
        if (!expanded) return 1;
        // The subtraction cannot wrap because parse refused a pixel offset beyond the data.
        size_t len = bmp->size - bmp->pix_off;
        if (bmp->stored_size && bmp->stored_size < len) len = bmp->stored_size;
        expand_rle(expanded, pixels, len, w, h, bmp->bits);
        pixels = expanded;
    }
    uint32_t* dst = static_cast<uint32_t*>(out);
    uint8_t* dst8 = static_cast<uint8_t*>(out);
    for (int y = 0; y < h; ++y) {
        // Rows are normally stored bottom-up, so output row 0 is stored row h - 1. Expanded RLE
        // rows keep the stored order and go through the same flip.
        const uint8_t* row = pixels + (bmp->top_down ? y : h - 1 - y) * bmp->stride;
        uint32_t* o = dst + int64_t(y) * w;
        switch (bmp->bits) {
        case 1:
            // The leftmost pixel is the top bit: x = 0 shifts by 7, x = 7 by 0.
            for (int x = 0; x < w; ++x) o[x] = palette_entry(bmp, (row[x >> 3] >> (7 - (x & 7))) & 1);
            break;
        case 4:
            for (int x = 0; x < w; ++x) o[x] = palette_entry(bmp, (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
            break;
        case 8:
            for (int x = 0; x < w; ++x) o[x] = palette_entry(bmp, row[x]);
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                uint32_t v = rd16(row + 2 * x), r, g, b, a;
                if (bmp->layout16 == 0) {
                    b = e5(v & 31), g = e5((v >> 5) & 31), r = e5((v >> 10) & 31), a = (v & 0x8000) ? 255 : 0;
                } else if (bmp->layout16 == 1) {
                    b = e5(v & 31), g = e6((v >> 5) & 63), r = e5(v >> 11), a = 255;
                } else {
                    b = e4(v & 15), g = e4((v >> 4) & 15), r = e4((v >> 8) & 15), a = e4(v >> 12);
                }
                o[x] = b | (g << 8) | (r << 16) | (a << 24);
            }
            break;
        case 24:
            img_row_bgr_to_bgra(o, row, w, 0);
            break;
        case 32:
            if (alpha_only) {
                for (int x = 0; x < w; ++x) dst8[int64_t(y) * w + x] = row[4 * x + 3];
            } else {
                img_row_copy32(o, row, w, 0);
            }
            break;
        }
    }
    std::free(expanded);
    return 0;
}

// The result is reversed from the other functions: 1 means the picture was written, 0 that this
// direct route does not apply and out is untouched. It handles bottom-up 24- and 32-bit pictures.
// The caller must ensure pitch >= width and rows >= height, which is not checked here.
int bmp_decode_padded(CIMAGE_BMP* bmp, uint32_t* out, int pitch, int rows, int swap)
{
    if (!bmp->data || bmp->top_down || (bmp->bits != 24 && bmp->bits != 32)) return 0;
    const int w = bmp->width, h = bmp->height;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bmp->data + bmp->pix_off + (h - 1 - y) * bmp->stride;
        uint32_t* o = out + int64_t(y) * pitch;
        if (bmp->bits == 24) img_row_bgr_to_bgra(o, row, w, swap);
        else img_row_copy32(o, row, w, swap);
    }
    img_clear_padding(out, w, h, pitch, rows);
    return 1;
}

namespace {

// One BMP row from `width` pixels (B, G, R, A) in pixel format p.
void bmp_pack_row(uint8_t* row, const uint32_t* src, int width, int p)
{
    switch (p) {
    case 5: {
        // Four pixels become three words; the rest one by one.
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            const uint32_t a = src[x], b = src[x + 1], c = src[x + 2], d = src[x + 3];
            // Each word takes the next four bytes of B, G, R: the first holds pixel a and the blue
            // of b, the second the green and red of b and the blue and green of c. Copying them
            // out this way relies on a little-endian processor.
            const uint32_t w[3] = {(a & 0xFFFFFF) | b << 24, (b >> 8 & 0xFFFF) | c << 16, (c >> 16 & 0xFF) | d << 8};
            std::memcpy(row + 3 * x, w, 12);
        }
        // The last width % 4 pixels are written by bytes, as a 12-byte step would run past the
        // row.
        for (; x < width; ++x) row[3 * x] = uint8_t(src[x]), row[3 * x + 1] = uint8_t(src[x] >> 8), row[3 * x + 2] = uint8_t(src[x] >> 16);
        break;
    }
    case 6: std::memcpy(row, src, size_t(width) * 4); break;
    default:
        for (int x = 0; x < width; ++x) {
            const uint32_t v = src[x], b = v & 0xFF, g = (v >> 8) & 0xFF, r = (v >> 16) & 0xFF, a = v >> 24;
            uint32_t o;
            switch (p) {
            case 0: o = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
            // One bit of alpha: any non-zero value sets it and reads back as 255.
            case 1: o = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3) | (a ? 0x8000 : 0); break;
            // Low bits are cut off, not rounded: R 200, G 100, B 50 become 25, 25 and 6, packed as
            // 0xCB26.
            case 2: o = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); break;
            case 3: o = ((r >> 4) << 8) | (g & 0xF0) | (b >> 4); break;
            default: o = ((r >> 4) << 8) | (g & 0xF0) | (b >> 4) | ((a >> 4) << 12); break;
            }
            wr16(row + 2 * x, o);
        }
        break;
    }
}

}  // namespace

// The file is written as it is made: the header, then the rows bottom-up through a buffer of whole rows.
int bmp_save(const uint32_t* pixels, int width, int height, CIMAGE_SAVE_PARAM* param)
{
    const int p = param->pixel_format;
    if (p < 0 || p > 6 || width < 1 || height < 1 || width > IMG_MAX_SIDE || height > IMG_MAX_SIDE) return 1;
    if (int64_t(width) * height > IMG_MAX_PIXELS) return 1;
    // Indexed by pixel format, in the order red, green, blue, alpha. Format 0 needs no masks,
    // 5:5:5 being the default for 16 bits.
    static const uint32_t kMasks[5][4] = {
        {0, 0, 0, 0},
        {0x7C00, 0x03E0, 0x001F, 0x8000},
        {0xF800, 0x07E0, 0x001F, 0},
        {0x0F00, 0x00F0, 0x000F, 0},
        {0x0F00, 0x00F0, 0x000F, 0xF000},
    };
    const int bits = p <= 4 ? 16 : p == 5 ? 24 : 32;
    const uint32_t compression = (p >= 1 && p <= 4) ? 3 : 0;
    // The 54 header bytes, plus 16 for four masks. All four are written even when alpha is 0, and
    // set_bitfields reads that zero as no alpha.
    const uint32_t offset = compression == 3 ? 70 : 54;
    const size_t stride = (size_t(width) * size_t(bits / 8) + 3) & ~size_t(3);
    // The pixel limit keeps this near 2^30 at most, so it fits the 32-bit size field.
    const size_t total = offset + stride * size_t(height);
    uint8_t header[70] = {};
    header[0] = 'B', header[1] = 'M';
    wr32(header + 2, uint32_t(total));
    wr32(header + 10, offset);
    wr32(header + 14, 40);
    wr32(header + 18, uint32_t(width));
    // A positive height marks the rows as bottom-up, which the loop below must match.
    wr32(header + 22, uint32_t(height));
    wr16(header + 26, 1);
    wr16(header + 28, uint32_t(bits));
    wr32(header + 30, compression);
    if (compression == 3) {
        wr32(header + 34, uint32_t(stride * size_t(height)));
        for (int k = 0; k < 4; ++k) wr32(header + 54 + 4 * k, kMasks[p][k]);
    }
    IMG_SINK sink;
    if (img_sink_open(&sink, param, total)) return 1;
    // The result can be ignored here and below: a failure stays in the sink and img_sink_close
    // returns it.
    img_sink_write(&sink, header, offset);
    // About 256 KB of rows at a time, at least one.
    const size_t rows_per_chunk = stride >= (256u << 10) ? 1 : (256u << 10) / stride;
    uint8_t* chunk = static_cast<uint8_t*>(std::malloc(stride * rows_per_chunk));
    // Marking the sink as failed skips the loop and still goes through img_sink_close, which then
    // reports the error.
    if (!chunk) sink.failed = 1;
    for (int y = 0; y < height && !sink.failed;) {
        const int n = int(std::min<size_t>(rows_per_chunk, size_t(height - y)));
        for (int k = 0; k < n; ++k) {
            uint8_t* row = chunk + size_t(k) * stride;
            const size_t used = size_t(width) * size_t(bits / 8);
            // y + k counts rows in file order, so file row 0 is the last row of the picture.
            bmp_pack_row(row, pixels + int64_t(height - 1 - (y + k)) * width, width, p);
            // The chunk comes from malloc, so without this the padding would carry stray memory
            // contents into the file.
            std::memset(row + used, 0, stride - used);
        }
        img_sink_write(&sink, chunk, stride * size_t(n));
        y += n;
    }
    std::free(chunk);
    return img_sink_close(&sink);
}
