// Cursor files for the custom cursor: .cur pictures through the BMP codec (transparency from the cursor's
// AND mask, the hot spot from its directory entry) and animated .ani files, whose frames are such pictures.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Classes/component/game_input.h"
#include "engine/graphics/image.h"
#include "engine/graphics/image_bmp.h"

namespace {

constexpr uint32_t kMaxCursorFile = 1u << 20;
constexpr uint32_t kMaxFrames = 256;
constexpr uint32_t kMaxSteps = 1024;

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Alpha from the AND mask (1 = transparent) that follows the colour rows; 32-bit pictures that carry
// their own alpha keep it.
void apply_and_mask(const CIMAGE_BMP& b, uint32_t* px, int w, int h)
{
    bool has_alpha = false;
    if (b.bits == 32)
        for (int i = 0; i < w * h && !has_alpha; ++i) has_alpha = (px[i] >> 24) != 0;
    if (has_alpha) return;
    uint64_t mask_off = uint64_t(b.pix_off) + uint64_t(b.stride) * uint64_t(h);
    uint64_t mask_stride = (uint64_t(w) + 31) / 32 * 4;
    bool mask_there = mask_off + mask_stride * uint64_t(h) <= b.size;
    for (int y = 0; y < h; ++y) {
        int row = b.top_down ? y : h - 1 - y;  // mask rows are stored like the colour rows
        const uint8_t* m = mask_there ? b.data + mask_off + mask_stride * uint64_t(row) : nullptr;
        for (int x = 0; x < w; ++x) {
            bool clear = m && (m[x >> 3] & (0x80 >> (x & 7)));
            uint32_t& p = px[size_t(y) * size_t(w) + size_t(x)];
            p = (p & 0x00FFFFFFu) | (clear ? 0u : 0xFF000000u);
        }
    }
}

// One cursor picture (a .cur file, or an icon or cursor frame of an .ani file).
int read_picture(const uint8_t* file, size_t size, bool icon_too, CURSOR_PICTURE* out)
{
    if (size < 22 || size > kMaxCursorFile) return 1;
    CIMAGE_INFO info{};
    CIMAGE_BMP b;
    bmp_init(&b, &info, 0);
    if (bmp_open(&b, nullptr, file, 0, size) != 0 || !(b.kind == 2 || (icon_too && b.kind == 1))) {
        bmp_free(&b);
        return 1;
    }
    out->w = b.width;
    out->h = b.height;
    out->pixels.assign(size_t(b.width) * size_t(b.height), 0);
    if (bmp_decode(&b, out->pixels.data(), 0) != 0) {
        bmp_free(&b);
        return 1;
    }
    apply_and_mask(b, out->pixels.data(), out->w, out->h);
    // Cursors keep their hot spot in the directory entry; icons have none (the top left).
    out->hot_x = b.kind == 2 ? rd16(file + 10) : 0;
    out->hot_y = b.kind == 2 ? rd16(file + 12) : 0;
    bmp_free(&b);
    return 0;
}

struct Chunk {
    const uint8_t* id;
    const uint8_t* body;
    uint32_t size;
};

// The chunks between begin and end (each padded to an even size); false when one runs past the end.
bool walk_chunks(const uint8_t* begin, const uint8_t* end, std::vector<Chunk>* out)
{
    for (const uint8_t* p = begin; p < end;) {
        if (end - p < 8) return false;
        const uint32_t size = rd32(p + 4);
        if (size > uint64_t(end - p) - 8) return false;
        out->push_back({p, p + 8, size});
        p += 8 + size + (size & 1);
    }
    return true;
}

int read_animated(const uint8_t* file, size_t size, CURSOR_FILE* out)
{
    const uint8_t* end = file + std::min<uint64_t>(size, uint64_t(rd32(file + 4)) + 8);
    std::vector<Chunk> chunks;
    if (!walk_chunks(file + 12, end, &chunks)) return 1;
    const Chunk* header = nullptr;
    const Chunk* rate = nullptr;
    const Chunk* seq = nullptr;
    std::vector<Chunk> icons;
    for (const Chunk& c : chunks) {
        if (std::memcmp(c.id, "anih", 4) == 0) header = &c;
        if (std::memcmp(c.id, "rate", 4) == 0) rate = &c;
        if (std::memcmp(c.id, "seq ", 4) == 0) seq = &c;
        if (std::memcmp(c.id, "LIST", 4) == 0 && c.size >= 4 && std::memcmp(c.body, "fram", 4) == 0) {
            std::vector<Chunk> inner;
            if (!walk_chunks(c.body + 4, c.body + c.size, &inner)) return 1;
            for (const Chunk& i : inner)
                if (std::memcmp(i.id, "icon", 4) == 0) icons.push_back(i);
        }
    }
    if (!header || header->size < 36) return 1;
    const uint32_t frames = rd32(header->body + 4), steps_given = rd32(header->body + 8);
    const uint32_t default_rate = rd32(header->body + 28), flags = rd32(header->body + 32);
    // Frames must be icon or cursor pictures (flag 1); raw bitmap frames are not supported.
    if (!(flags & 1) || frames < 1 || frames > kMaxFrames || icons.size() < frames) return 1;
    const bool sequenced = (flags & 2) != 0;
    const uint32_t steps = sequenced ? steps_given : frames;
    if (steps < 1 || steps > kMaxSteps) return 1;
    if (sequenced && (!seq || seq->size < 4 * steps)) return 1;
    if (rate && rate->size < 4 * steps) return 1;
    for (uint32_t i = 0; i < frames; ++i) {
        CURSOR_PICTURE pic;
        if (read_picture(icons[i].body, icons[i].size, true, &pic) != 0) return 1;
        out->frames.push_back(std::move(pic));
    }
    for (uint32_t s = 0; s < steps; ++s) {
        const uint32_t frame = sequenced ? rd32(seq->body + 4 * s) : s;
        if (frame >= frames) return 1;
        // Durations count 1/60 s; a zero counts as one.
        const uint32_t jiffies = std::max<uint32_t>(1, std::min<uint32_t>(rate ? rd32(rate->body + 4 * s) : default_rate, 3600));
        out->sequence.push_back(int32_t(frame));
        out->step_ms.push_back(jiffies * 1000 / 60);
    }
    return 0;
}

}  // namespace

int game_cursor_read(const uint8_t* file, size_t size, CURSOR_FILE* out)
{
    *out = CURSOR_FILE{};
    if (!file || size < 12 || size > kMaxCursorFile) return 1;
    int r;
    if (std::memcmp(file, "RIFF", 4) == 0 && std::memcmp(file + 8, "ACON", 4) == 0) {
        r = read_animated(file, size, out);
    } else {
        CURSOR_PICTURE pic;
        r = read_picture(file, size, false, &pic);
        if (r == 0) out->frames.push_back(std::move(pic));
    }
    if (r != 0) *out = CURSOR_FILE{};
    return r;
}

namespace {

// The whole file in memory (the mask lies after the pixels the codec reads); empty when unreadable.
std::vector<uint8_t> read_whole(const char16_t* path)
{
    const uint32_t size = img_file_size(path);
    if (size < 12 || size > kMaxCursorFile) return {};
    std::vector<uint8_t> file(size);
    if (img_read_file_at(path, 0, file.data(), size) != 0) return {};
    return file;
}

}  // namespace

int game_cursor_decode(const char16_t* path, uint32_t** pixels, int* w, int* h, int* hot_x, int* hot_y)
{
    *pixels = nullptr;
    const std::vector<uint8_t> file = read_whole(path);
    CURSOR_PICTURE pic;
    if (file.empty() || read_picture(file.data(), file.size(), false, &pic) != 0) return 1;
    uint32_t* px = static_cast<uint32_t*>(std::malloc(pic.pixels.size() * 4));
    if (!px) return 1;
    std::memcpy(px, pic.pixels.data(), pic.pixels.size() * 4);
    *pixels = px;
    *w = pic.w;
    *h = pic.h;
    *hot_x = pic.hot_x;
    *hot_y = pic.hot_y;
    return 0;
}

int game_cursor_from_file(const char16_t* path, CURSOR_FRAMES* out)
{
    const std::vector<uint8_t> file = read_whole(path);
    CURSOR_FILE decoded;
    if (file.empty() || game_cursor_read(file.data(), file.size(), &decoded) != 0) return 1;
    for (const CURSOR_PICTURE& p : decoded.frames) {
        platform::CURSOR* c = platform::cursor_create(p.pixels.data(), p.w, p.h, p.hot_x, p.hot_y);
        if (!c) return 1;  // the caller frees what was made
        out->frames.push_back(c);
    }
    out->sequence = decoded.sequence;
    out->step_ms = decoded.step_ms;
    return 0;
}
