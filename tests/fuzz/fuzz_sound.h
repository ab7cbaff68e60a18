#pragma once
// A sound opened the ways the sound layer opens one (a loose file, or an archive entry at its offset and
// size): as WAVE PCM and as Ogg Vorbis, filled whole like a static buffer, played in segments between its
// loop marks like a streaming buffer, and decoded to memory like a sound loaded ahead.
#include <cstdint>
#include <vector>

#include "engine/base/sound_device.h"
#include "engine/base/sound_loader.h"
#include "engine/base/sound_manager.h"

namespace fuzz {

// Static buffers take the whole decoded length; a length no buffer can hold is refused, as there.
inline void fill_static(CSOUND_LOADER* d)
{
    WAVE_FORMAT f{};
    d->get_format(&f);
    const int64_t size = d->total_bytes();
    if (size <= 0 || size > (int64_t(64) << 20) || f.block_align == 0) return;
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    uint32_t got = 0;
    d->read(buf.data(), uint32_t(size), &got);
}

// Segments of a streaming buffer: the range [loop start, loop end) repeats.
inline void fill_stream(CSOUND_LOADER* d)
{
    WAVE_FORMAT f{};
    d->get_format(&f);
    const uint32_t align = f.block_align;
    if (align == 0) return;
    int32_t ls = -1, le = -1;
    d->get_loop_points(&ls, &le);
    const int64_t total = d->total_frames() * align;
    const int64_t loop_start = (ls == -1 ? d->default_loop_start() : int64_t(ls)) * align;
    const int64_t loop_end = (le == -1 ? d->default_loop_end() : int64_t(le)) * align;
    std::vector<uint8_t> seg(8192);
    int64_t pos = 0;
    d->seek(0);
    for (int s = 0; s < 8; ++s) {
        uint32_t off = 0;
        for (int tries = 0; off < seg.size() && tries < 4; ++tries) {
            if (pos >= loop_end || d->is_end()) {
                if (loop_start >= loop_end || !d->seek(loop_start / align)) break;
                pos = loop_start;
            }
            int64_t want = loop_end < total ? loop_end - pos : total - pos;
            if (want > int64_t(seg.size() - off)) want = int64_t(seg.size() - off);
            want -= want % align;
            if (want <= 0) break;
            uint32_t got = 0;
            d->read(seg.data() + off, uint32_t(want), &got);
            off += got;
            pos += got;
            if (got == 0) break;
        }
    }
    d->tell();
}

inline void play_sound(const char16_t* path, int64_t offset, int64_t size)
{
    if (offset <= int64_t(UINT32_MAX)) {
        CSOUND_LOADER_PCM pcm;
        snd_pcm_construct(&pcm);
        if (snd_pcm_open(&pcm, path, uint32_t(offset))) {
            fill_static(&pcm);
            fill_stream(&pcm);
        }
    }
    CSOUND_LOADER_OGG ogg;
    snd_ogg_construct(&ogg);
    if (snd_ogg_open(&ogg, path, offset, size)) {
        fill_static(&ogg);
        std::vector<uint8_t> buf(16384);
        int32_t ls = -1, le = -1;
        ogg.get_loop_points(&ls, &le);
        int more = 1;
        for (int i = 0; i < 4 && more; ++i) snd_ogg_decode_looping(&ogg, buf.data(), uint32_t(buf.size()), 1, ls, le, &more);
        fill_stream(&ogg);
    }
    MEMORY_SOUND mem;
    if (snd_decode_ogg_to_memory(path, offset, size, 2048000, &mem, 0) == 0) snd_memory_sound_free(&mem);
}

}  // namespace fuzz
