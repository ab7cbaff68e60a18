/*
 * Turns sound data inside a file into PCM, for Ogg Vorbis through vorbisfile and for RIFF WAVE by
 * walking its chunks directly. The Ogg path gives vorbisfile four callbacks over a FILE_WINDOW, so
 * a stream embedded in a larger file looks like a file of its own. The WAVE path finds its data
 * chunk once, at opening, and from then on tracks a file offset and the bytes left. A loader is
 * constructed, opened, read or seeked, then closed, and its destructor closes it too. Seek and
 * tell count sample frames, while read counts bytes.
 */
#include "engine/base/sound_loader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "engine/base/file.h"
#include "engine/base/str.h"

// ---- file window ----

int snd_window_open(FILE_WINDOW* w, const char16_t* path, int64_t offset, int64_t size)
{
    // Whatever the window held is released first, so a failed open leaves it closed and empty.
    snd_window_close(w);
    if (offset < 0 || size < 0) return 0;
    CFILE* f = new CFILE;
    file_construct(f, path, 1);
    if (file_open(f, GENERIC_READ) != 0) {
        delete f;
        return 0;
    }
    const int64_t fsize = file_size(f);
    if (offset == 0) {
        size = fsize;
    } else if (offset > fsize) {
        delete f;
        return 0;
    } else {
        // The window is cut to what the file holds: offset 900 and size 300 in a 1000-byte file
        // give 100 bytes. An offset equal to the file size gives an empty window that still opens.
        size = std::min(size, fsize - offset);
    }
    w->file = f;
    w->base = offset;
    w->size = size;
    w->pos = 0;
    return 1;
}

void snd_window_close(FILE_WINDOW* w)
{
    if (w->file) {
        file_close(w->file);
        delete w->file;
    }
    w->file = nullptr;
    w->base = w->size = w->pos = 0;
}

int snd_window_is_open(const FILE_WINDOW* w) { return w->file != nullptr; }

// Follows the fread contract vorbisfile expects: the result counts whole items, and 0 stands for
// the end as well as for a failed read. The position moves by the bytes really read.
size_t snd_window_read_cb(void* ptr, size_t size, size_t count, void* datasource)
{
    FILE_WINDOW* w = static_cast<FILE_WINDOW*>(datasource);
    if (!w || !w->file || size == 0) return 0;
    const int64_t left = std::max<int64_t>(0, w->size - w->pos);
    const uint64_t want = std::min<uint64_t>(uint64_t(size) * count, uint64_t(left));
    if (want == 0) return 0;
    uint32_t got = 0;
    if (file_read_at(w->file, ptr, uint32_t(w->base + w->pos), uint32_t(want), &got, 1) != 0) return 0;
    w->pos += got;
    return got / size;
}

int snd_window_seek_cb(void* datasource, int64_t offset, int whence)
{
    FILE_WINDOW* w = static_cast<FILE_WINDOW*>(datasource);
    if (!w || !w->file) return -1;
    int64_t to;
    switch (whence) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = w->pos + offset; break;
    case SEEK_END: to = w->size + offset; break;
    default: return -1;
    }
    // A position equal to the size is allowed, because vorbisfile seeks to the end and asks for
    // the position to learn the length. A refused seek leaves the position as it was.
    if (to < 0 || to > w->size) return -1;
    w->pos = to;
    return 0;
}

int snd_window_close_cb(void* datasource)
{
    // The decoder closes its window itself.
    return datasource != nullptr;
}

long snd_window_tell_cb(void* datasource)
{
    FILE_WINDOW* w = static_cast<FILE_WINDOW*>(datasource);
    return w && w->file ? long(w->pos) : -1;
}

// ---- Ogg Vorbis ----

CSOUND_LOADER_OGG::CSOUND_LOADER_OGG() { snd_ogg_construct(this); }
CSOUND_LOADER_OGG::~CSOUND_LOADER_OGG() { close(); }

// Sets the fields without releasing anything, so it must not run on an open loader: the vorbisfile
// state would be lost. The window has its own initializers and is left alone.
void snd_ogg_construct(CSOUND_LOADER_OGG* ogg)
{
    ogg->vf = nullptr;
    ogg->format = WAVE_FORMAT{};
    ogg->total = 0;
    ogg->loop_start = ogg->loop_end = -1;
    ogg->mute_start = ogg->mute_end = -1;
    ogg->end_flag = 0;
    ogg->open_ = 0;
}

// The vorbisfile state goes before the window, as it still refers to the window as its data
// source. A second call does nothing more. The format and the total keep their last values after
// closing.
void CSOUND_LOADER_OGG::close()
{
    if (vf) {
        ov_clear(vf);
        delete vf;
        vf = nullptr;
    }
    snd_window_close(&window);
    open_ = 0;
}

int snd_ogg_open(CSOUND_LOADER_OGG* ogg, const char16_t* path, int64_t offset, int64_t size)
{
    if (ogg->open_) return 0;
    if (!snd_window_open(&ogg->window, path, offset, size)) return 0;
    ov_callbacks cb;
    cb.read_func = snd_window_read_cb;
    cb.seek_func = snd_window_seek_cb;
    cb.close_func = snd_window_close_cb;
    cb.tell_func = snd_window_tell_cb;
    ogg->vf = new OggVorbis_File;
    if (ov_open_callbacks(&ogg->window, ogg->vf, nullptr, 0, cb) < 0) {
        // A failed open has already released the stream state.
        delete ogg->vf;
        ogg->vf = nullptr;
        snd_window_close(&ogg->window);
        return 0;
    }
    const vorbis_info* info = ov_info(ogg->vf, -1);
    const ogg_int64_t total = ov_pcm_total(ogg->vf, -1);
    // ov_pcm_total gives a negative value when the length is unknown, which is refused here. At
    // most 255 channels keeps the block alignment at 510 or less, well inside 16 bits.
    if (!ov_seekable(ogg->vf) || !info || info->channels < 1 || info->channels > 255 || info->rate <= 0 ||
        total < 0) {
        // open_ is still 0 here, but close() goes by vf and the window, so both are released.
        ogg->close();
        return 0;
    }
    WAVE_FORMAT& f = ogg->format;
    f.format_tag = 1;
    f.channels = uint16_t(info->channels);
    f.sample_rate = uint32_t(info->rate);
    f.bits_per_sample = 16;
    // Samples are always decoded to 16 bits, two bytes per channel: stereo at 44100 Hz gives an
    // alignment of 4 and 176400 bytes per second.
    f.block_align = uint16_t(info->channels * 2);
    f.bytes_per_sec = f.sample_rate * f.block_align;
    ogg->total = total;
    ogg->open_ = 1;
    // The total must be set before this call, because the marks are cut against it.
    snd_ogg_read_loop_marks(ogg);
    ogg->end_flag = 0;
    return 1;
}

namespace {

// Value of a "NAME=value" comment when it starts with the prefix; -1 otherwise.
bool comment_value(const char* text, int len, const char* prefix, int32_t* out)
{
    const int n = int(std::strlen(prefix));
    // Without the prefix *out is left untouched, so a mark that no comment names keeps the -1 set
    // by the caller.
    if (len < n || std::strncmp(text, prefix, size_t(n)) != 0) return false;
    // The value is copied by its length and terminated here, cut at 31 characters. For
    // "SUSTAIN_START=1000" the prefix takes 14 of the 18 characters and "1000" is converted.
    char digits[32];
    const int m = std::min(len - n, int(sizeof digits) - 1);
    std::memcpy(digits, text + n, size_t(m));
    digits[m] = 0;
    *out = str_to_int_a(digits);
    return true;
}

// Marks outside the stream are cut to it; a pair that is not complete and ordered becomes -1, -1.
// `last` is the largest value the end mark may take.
void validate_pair(int32_t* start, int32_t* end, int64_t last)
{
    // With a last value of 48000, the pair 500, 90000 becomes 500, 48000. The pair 50000, 90000 is
    // dropped, since its start lies past the cut end, and so is 100, 100.
    if (*start < -1) *start = -1;
    if (*end < -1) *end = -1;
    if (*end > last) *end = int32_t(std::min<int64_t>(last, INT32_MAX));
    if (*start == -1 || *end == -1 || *start >= *end) *start = *end = -1;
}

}  // namespace

void snd_ogg_read_loop_marks(CSOUND_LOADER_OGG* ogg)
{
    ogg->loop_start = ogg->loop_end = ogg->mute_start = ogg->mute_end = -1;
    if (!ogg->vf) return;
    const vorbis_comment* vc = ov_comment(ogg->vf, -1);
    if (!vc) return;
    for (int i = 0; i < vc->comments; ++i) {
        const char* c = vc->user_comments[i];
        const int len = vc->comment_lengths ? vc->comment_lengths[i] : 0;
        if (!c || len <= 0) continue;
        // The chain stops at the first prefix that matches, so one comment sets one mark. When a
        // name is repeated, the later comment wins.
        comment_value(c, len, "SUSTAIN_START=", &ogg->loop_start) ||
            comment_value(c, len, "SUSTAIN_END=", &ogg->loop_end) ||
            comment_value(c, len, "REGION_MUTE_START=", &ogg->mute_start) ||
            comment_value(c, len, "REGION_MUTE_END=", &ogg->mute_end);
    }
    // The loop end is exclusive (it may equal the length); the mute end is the last muted frame.
    validate_pair(&ogg->loop_start, &ogg->loop_end, ogg->total);
    validate_pair(&ogg->mute_start, &ogg->mute_end, ogg->total - 1);
}

// Returns whether the loader is open, not whether the buffer was filled: a short count in
// *out_read together with end_flag tells the caller that the data ran out.
int CSOUND_LOADER_OGG::read(void* buffer, uint32_t bytes, uint32_t* out_read)
{
    uint32_t got = 0;
    if (open_) {
        char* p = static_cast<char*>(buffer);
        int section = 0;
        // ov_read may return far less than was asked for, so it is called until the buffer is
        // full. The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. An error ends
        // the loop just like the end of the stream.
        while (got < bytes) {
            const long r = ov_read(vf, p + got, int(std::min<uint32_t>(bytes - got, INT_MAX)), 0, 2, 1, &section);
            if (r <= 0) {
                end_flag = 1;
                break;
            }
            got += uint32_t(r);
        }
    }
    if (out_read) *out_read = got;
    return open_;
}

int CSOUND_LOADER_OGG::seek(int64_t frame)
{
    if (!open_ || ov_pcm_seek(vf, frame) != 0) return 0;
    // A successful seek makes the stream readable again, so the end mark from an earlier read is
    // dropped.
    end_flag = 0;
    return 1;
}

int64_t CSOUND_LOADER_OGG::tell() { return open_ ? ov_pcm_tell(vf) : 0; }

uint32_t snd_ogg_decode_looping(CSOUND_LOADER_OGG* ogg, void* buffer, uint32_t bytes, int loop, int32_t loop_start,
                                int32_t loop_end, int* more)
{
    if (more) *more = 1;
    if (!ogg->open_) {
        if (more) *more = 0;
        return 0;
    }
    const uint32_t align = ogg->format.block_align;
    // An unusable range, such as the -1, -1 of a sound without marks, turns looping off, and the
    // sound then runs to its end once.
    if (loop && (loop_start < 0 || loop_end <= loop_start)) loop = 0;
    char* p = static_cast<char*>(buffer);
    uint32_t produced = 0;
    // Bytes kept since the last jump back to the loop start (1 before the first jump): a pass over the
    // range that keeps nothing ends the fill instead of spinning.
    uint32_t since_seek = 1;
    int section = 0;
    while (produced < bytes) {
        const long r =
            ov_read(ogg->vf, p + produced, int(std::min<uint32_t>(bytes - produced, INT_MAX)), 0, 2, 1, &section);
        // A decoding error ends this fill early but leaves *more at 1, which keeps it apart from
        // the end of the stream.
        if (r < 0) break;
        if (r == 0) {
            if (!loop) {
                if (more) *more = 0;
                break;
            }
            // The stream can end before the loop end is reached; it then jumps back as if the end
            // had been there.
            if (since_seek == 0 || ov_pcm_seek(ogg->vf, loop_start) != 0) break;
            since_seek = 0;
            continue;
        }
        produced += uint32_t(r);
        since_seek += uint32_t(r);
        if (loop) {
            const int64_t pos = ov_pcm_tell(ogg->vf);
            if (pos >= loop_end) {
                // Take back what was decoded beyond the loop end.
                const uint32_t back = uint32_t(std::min<uint64_t>(uint64_t(pos - loop_end) * align, uint32_t(r)));
                produced -= back;
                since_seek -= back;
                if (since_seek == 0 || ov_pcm_seek(ogg->vf, loop_start) != 0) break;
                since_seek = 0;
            }
        }
    }
    return produced;
}

// ---- RIFF WAVE PCM ----

CSOUND_LOADER_PCM::CSOUND_LOADER_PCM() { snd_pcm_construct(this); }
CSOUND_LOADER_PCM::~CSOUND_LOADER_PCM() { close(); }

void snd_pcm_construct(CSOUND_LOADER_PCM* pcm)
{
    pcm->file = nullptr;
    pcm->format = WAVE_FORMAT{};
    pcm->open_ = 0;
    pcm->data_start = pcm->read_pos = pcm->data_size = pcm->remaining = 0;
}

void CSOUND_LOADER_PCM::close()
{
    if (file) {
        file_close(file);
        delete file;
    }
    file = nullptr;
    open_ = 0;
    data_start = read_pos = data_size = remaining = 0;
}

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads take a 32-bit offset, so a range beyond that is refused before the cast could wrap it. A
// short read counts as a failure.
bool read_exact(CFILE* f, void* dst, uint64_t offset, uint32_t n)
{
    if (offset + n > UINT32_MAX) return false;
    uint32_t got = 0;
    return file_read_at(f, dst, uint32_t(offset), n, &got, 1) == 0 && got == n;
}

}  // namespace

int snd_pcm_open(CSOUND_LOADER_PCM* pcm, const char16_t* path, uint32_t offset)
{
    if (pcm->open_) return 0;
    pcm->close();
    CFILE* f = new CFILE;
    pcm->file = f;
    file_construct(f, path, 1);
    // The file object is already stored in the loader, so leaving through close() frees it on each
    // failing path and the loader can be opened again.
    auto fail = [&] {
        pcm->close();
        return 0;
    };
    if (file_open(f, GENERIC_READ) != 0) return fail();
    const uint64_t o = offset;
    const uint64_t fsize = file_size(f);
    // 36 bytes cover the RIFF header (12), a chunk header (8) and a 16-byte format body, enough
    // for the plain layout in one read.
    uint8_t h[36];
    if (!read_exact(f, h, o, sizeof h)) return fail();
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return fail();
    // The walk never leaves the RIFF chunk nor the file.
    const uint64_t riff_end = std::min<uint64_t>(o + 8 + le32(h + 4), fsize);
    uint64_t walk;
    if (std::memcmp(h + 12, "fmt ", 4) == 0) {
        if (le32(h + 16) != 16) return fail();
        std::memcpy(&pcm->format, h + 20, 16);
        walk = o + 36;
    } else if (std::memcmp(h + 12, "bext", 4) == 0) {
        // A leading "bext" chunk is skipped by its size and the format chunk must follow directly:
        // at offset 0 with a size of 602, it is expected at 12 + 8 + 602 = 622.
        const uint64_t fmt_at = o + 12 + 8 + le32(h + 16);
        uint8_t fh[24];
        if (fmt_at + 24 > riff_end || !read_exact(f, fh, fmt_at, 24)) return fail();
        if (std::memcmp(fh, "fmt ", 4) != 0 || le32(fh + 4) != 16) return fail();
        std::memcpy(&pcm->format, fh + 8, 16);
        walk = fmt_at + 24;
    } else {
        return fail();
    }
    const WAVE_FORMAT& fm = pcm->format;
    // A zero block alignment must be refused, as tell() and total_frames() divide by it.
    if (fm.format_tag != 1 || fm.channels == 0 || fm.block_align == 0) return fail();
    // The chunks are walked as they are laid out (an odd size taken as it stands); when that finds no data
    // chunk, they are walked again padded to even sizes, as RIFF writers that pad them lay them out.
    for (int padded = 0; padded < 2; ++padded) {
        for (uint64_t at = walk; at + 8 <= riff_end;) {
            uint8_t ch[8];
            if (!read_exact(f, ch, at, 8)) break;
            const uint64_t size = le32(ch + 4);
            if (std::memcmp(ch, "data", 4) == 0) {
                pcm->data_start = pcm->read_pos = uint32_t(at + 8);
                // The claimed size is cut at the RIFF end: samples starting at 44 with an end at
                // 1000 give at most 956 bytes, whatever the header says.
                pcm->data_size = pcm->remaining = uint32_t(std::min<uint64_t>(size, riff_end - (at + 8)));
                pcm->open_ = 1;
                return 1;
            }
            // Each step moves at least 8 bytes, and the sum is 64-bit, so even a huge chunk size
            // ends the walk instead of wrapping.
            at += 8 + size + (padded ? (size & 1) : 0);
        }
    }
    return fail();
}

// Reaching the end is not a failure: it returns 1 with a count of 0. A closed loader or a failed
// read returns 0 and leaves the position unchanged.
int CSOUND_LOADER_PCM::read(void* buffer, uint32_t bytes, uint32_t* out_read)
{
    if (out_read) *out_read = 0;
    if (!open_) return 0;
    const uint32_t n = std::min(bytes, remaining);
    uint32_t got = 0;
    if (n > 0 && file_read_at(file, buffer, read_pos, n, &got, 1) != 0) return 0;
    read_pos += got;
    remaining -= got;
    if (out_read) *out_read = got;
    return 1;
}

int CSOUND_LOADER_PCM::seek(int64_t frame)
{
    if (!open_ || frame < 0) return 0;
    const uint64_t d = uint64_t(frame) * format.block_align;
    // Seeking exactly to the end is allowed and leaves nothing remaining. With an alignment of 4,
    // frame 100 lies 400 bytes into the data.
    if (d > data_size) return 0;
    read_pos = data_start + uint32_t(d);
    remaining = data_size - uint32_t(d);
    return 1;
}

int64_t CSOUND_LOADER_PCM::tell() { return open_ ? (data_size - remaining) / format.block_align : 0; }
