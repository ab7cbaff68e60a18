/*
 * Turns decoded or in-memory sounds into mixer buffers and plays them through numbered slots, each
 * holding either a static buffer with the whole sound or a stream. A stream is a ring of segments:
 * the mixer's notifications are counted in audio_notify, refill_thread takes them one by one, and
 * on_notification decides whether fill_segment may decode the next piece. Two mutexes divide the
 * work: wake_mu guards the notification count and flags, lock guards the ring and decoding state.
 * snd_device_construct and snd_device_init come before any load, a load before play, and
 * snd_device_shutdown last.
 */
#include "engine/base/sound_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

using namespace platform;

namespace {

AudioFormat to_audio(const WAVE_FORMAT& f)
{
    AudioFormat a;
    a.format_tag = f.format_tag;
    a.channels = f.channels;
    a.sample_rate = f.sample_rate;
    a.bytes_per_sec = f.bytes_per_sec;
    a.block_align = f.block_align;
    a.bits_per_sample = f.bits_per_sample;
    return a;
}

// 8-bit PCM is unsigned, so its rest level is the midpoint 128; the wider formats are taken as
// signed and rest at 0.
uint8_t silence_byte(const WAVE_FORMAT& f) { return f.bits_per_sample == 8 ? 128 : 0; }

}  // namespace

// Frees the samples but not the MEMORY_SOUND itself. The data must come from malloc, and clearing
// the pointer makes a second call harmless.
void snd_memory_sound_free(MEMORY_SOUND* mem)
{
    if (!mem) return;
    std::free(mem->data);
    mem->data = nullptr;
    mem->data_size = 0;
}

// Maps 0..100 to hundredths of a decibel so that each halving of the volume costs about 10 dB:
// 33.21928 is 10 / log10(2). Volume 10 gives log10(0.1) * 3321.928, cut toward zero to -3321. Zero
// and below have no usable logarithm and go straight to the minimum.
int32_t snd_volume_to_db(int volume)
{
    if (volume <= 0) return SOUND_VOLUME_MIN;
    if (volume >= 100) return 0;
    // Single precision on purpose: 50 must give exactly -1000.
    const float db = std::log10(float(volume) / 100.0f) * 33.21928f * 100.0f;
    // The floor keeps low volumes inside the range the mixer is given.
    return std::max<int32_t>(SOUND_VOLUME_MIN, int32_t(db));
}

// ---- static buffer ----

int snd_static_create(CDSOUND_BUFFER_STATIC* sb, CDSOUND_DEVICE* dev, CSOUND_LOADER* decoder, MEMORY_SOUND* mem,
                      int duplicate_count, int mute)
{
    // The samples come from mem when it is given, otherwise from the decoder. The data of mem is
    // used up on success and on failure alike, so the caller must not read it afterwards.
    WAVE_FORMAT fmt{};
    int64_t size;
    int32_t mute_start = -1, mute_end = -1;
    if (mem) {
        fmt = mem->format;
        size = mem->data ? mem->data_size : 0;
        mute_start = mem->mute_start;
        mute_end = mem->mute_end;
    } else if (decoder) {
        decoder->get_format(&fmt);
        size = decoder->total_bytes();
        decoder->get_mute_region(&mute_start, &mute_end);
    } else {
        return 1;
    }
    // The length comes from the file: refuse what no buffer can hold.
    if (size <= 0 || size > INT32_MAX || fmt.block_align == 0) {
        snd_memory_sound_free(mem);
        return 1;
    }
    AudioBuffer* buf = audio_buffer_create(dev->audio, to_audio(fmt), uint32_t(size));
    if (!buf) {
        snd_memory_sound_free(mem);
        return 1;
    }
    // From here on sb owns the buffer, so the later failure returns release nothing themselves:
    // deleting sb does it, along with the copies made so far.
    sb->buffers[0] = buf;
    sb->size = audio_buffer_size(buf);
    sb->bytes_per_sec = fmt.bytes_per_sec;
    sb->block_align = fmt.block_align;
    uint8_t* p;
    uint32_t n;
    audio_buffer_lock(buf, 0, sb->size, &p, &n, nullptr, nullptr);
    int ok = 1;
    if (mem) {
        // Bounded by both sizes, since the length of the locked range comes from the mixer and not
        // from mem.
        std::memcpy(p, mem->data, std::min<uint32_t>(n, mem->data_size));
    } else {
        // What a short stream leaves unwritten stays silent.
        uint32_t got = 0;
        ok = decoder->read(p, n, &got);
    }
    // Both ends of the mute region count frames and the end is included; a negative start means
    // there is no region. With 4-byte frames, start 10 and end 19 clear 40 bytes from byte 40; if
    // the sound has only 15 frames, the end becomes 14 and 20 bytes are cleared.
    if (ok && mute && mute_start >= 0 && mute_end >= mute_start) {
        // The region is cut at the end of the sound.
        const uint64_t frames = sb->size / fmt.block_align;
        if (uint64_t(mute_start) < frames) {
            const uint64_t last = std::min<uint64_t>(uint64_t(mute_end), frames - 1);
            std::memset(p + uint64_t(mute_start) * fmt.block_align, silence_byte(fmt),
                        size_t((last - mute_start + 1) * fmt.block_align));
        }
    }
    snd_memory_sound_free(mem);
    if (!ok) return 1;
    if (duplicate_count < 0 || duplicate_count > SOUND_MAX_DUPLICATES) return 1;
    // The copies are made after the samples are written and muted; each one can then play at its
    // own position, which lets the sound overlap itself.
    for (int i = 1; i <= duplicate_count; ++i) {
        sb->buffers[i] = audio_buffer_duplicate(buf);
        if (!sb->buffers[i]) return 1;
    }
    sb->duplicate_count = duplicate_count;
    // The first play takes copy 0.
    sb->current = duplicate_count;
    return 0;
}

CDSOUND_BUFFER_STATIC::~CDSOUND_BUFFER_STATIC()
{
    for (AudioBuffer*& b : buffers) {
        audio_buffer_release(b);
        b = nullptr;
    }
}

// With duplicates, one-shot copies are left running, so is_playing can still return 1 right after
// this call.
void CDSOUND_BUFFER_STATIC::stop()
{
    if (duplicate_count == 0) {
        if (buffers[0]) audio_buffer_stop(buffers[0]);
        return;
    }
    // Overlapping copies: one-shot copies ring out to their end; looping ones stop, since nothing else
    // would ever end them.
    for (AudioBuffer* b : buffers) {
        if (b && (audio_buffer_status(b) & kAudioStatusLooping)) audio_buffer_stop(b);
    }
}

void CDSOUND_BUFFER_STATIC::play(int loop, int start_paused)
{
    if (!buffers[0]) return;
    // Copies are taken in turn: with two duplicates the plays use 0, 1, 2, 0 and so on. If the
    // copy whose turn it is still sounds, it is cut off and restarted, so at most duplicate_count
    // + 1 plays overlap.
    if (duplicate_count > 0) current = (current + 1) % (duplicate_count + 1);
    AudioBuffer* b = buffers[current];
    audio_buffer_stop(b);
    audio_buffer_set_position(b, 0);
    if (!start_paused) audio_buffer_play(b, loop != 0);
}

// Acts only on the copy started last; earlier copies that still sound go on. resume addresses the
// same copy as long as no play comes between.
void CDSOUND_BUFFER_STATIC::pause()
{
    if (buffers[current]) audio_buffer_stop(buffers[current]);
}

void CDSOUND_BUFFER_STATIC::resume(int loop)
{
    if (buffers[current]) audio_buffer_play(buffers[current], loop != 0);
}

int CDSOUND_BUFFER_STATIC::is_playing()
{
    return buffers[current] && (audio_buffer_status(buffers[current]) & kAudioStatusPlaying) ? 1 : 0;
}

int32_t CDSOUND_BUFFER_STATIC::get_volume() { return buffers[current] ? audio_buffer_get_volume(buffers[current]) : 0; }

// Every copy gets the volume, including those not playing, so the next play in the rotation does
// not start at an old level.
void CDSOUND_BUFFER_STATIC::set_volume(int32_t v)
{
    for (AudioBuffer* b : buffers) {
        if (b) audio_buffer_set_volume(b, v);
    }
}

float CDSOUND_BUFFER_STATIC::length_ms()
{
    // 88200 bytes at 176400 bytes a second give 500 ms; a rate of zero gives 0 instead of a
    // division by zero.
    return bytes_per_sec ? float(size) / float(bytes_per_sec) * 1000.0f : 0.0f;
}

float CDSOUND_BUFFER_STATIC::played_ms()
{
    uint32_t play = 0;
    if (!bytes_per_sec || !buffers[current]) return 0.0f;
    audio_buffer_get_position(buffers[current], &play, nullptr);
    return float(play) / float(bytes_per_sec) * 1000.0f;
}

// ---- stream buffer ----

int snd_stream_create(CDSOUND_BUFFER_STREAM* st, CDSOUND_DEVICE* dev, CSOUND_LOADER* decoder)
{
    // The stream borrows the decoder and never deletes it. On success the caller must keep it
    // alive until the stream is destroyed, because the refill thread reads from it.
    if (!decoder) return 1;
    WAVE_FORMAT fmt;
    decoder->get_format(&fmt);
    if (fmt.block_align == 0) return 1;
    // 5/16 s of sound per segment, whole frames.
    uint64_t seg = uint64_t(fmt.sample_rate) * fmt.block_align * 5 / 16;
    // Rounds up to a whole frame: 44100 Hz with 4-byte frames gives 55125 bytes, which becomes
    // 55128. A segment that split a frame would shift the channels in all that follows.
    seg = (seg + fmt.block_align - 1) / fmt.block_align * fmt.block_align;
    if (seg == 0 || seg * SOUND_STREAM_SEGMENTS > INT32_MAX) return 1;
    AudioBuffer* buf = audio_buffer_create(dev->audio, to_audio(fmt), uint32_t(seg * SOUND_STREAM_SEGMENTS));
    if (!buf) return 1;
    st->decoder = decoder;
    st->format = fmt;
    st->segment_size = uint32_t(seg);
    st->ring_size = uint32_t(seg * SOUND_STREAM_SEGMENTS);
    uint32_t offsets[SOUND_STREAM_SEGMENTS];
    for (int i = 0; i < SOUND_STREAM_SEGMENTS; ++i) offsets[i] = uint32_t((i + 1) * seg);
    // The last boundary would equal ring_size, one past the final byte, so it is moved onto the
    // last byte inside the ring.
    offsets[SOUND_STREAM_SEGMENTS - 1] = st->ring_size - 1;
    if (audio_buffer_set_notify(buf, offsets, SOUND_STREAM_SEGMENTS, st) != 0) {
        audio_buffer_release(buf);
        return 1;
    }
    st->buffer = buf;
    // Started last, when the buffer, decoder and sizes are in place, since the thread uses them
    // without further setup.
    st->thread = std::thread([st] { st->refill_thread(); });
    return 0;
}

CDSOUND_BUFFER_STREAM::~CDSOUND_BUFFER_STREAM()
{
    // Teardown order matters: stop the buffer, raise quit, wake both the refill thread and anyone
    // in audio_wait_handled, join, and only then take lock. Joining while holding lock would
    // deadlock with a refill that is waiting for it.
    if (buffer) audio_buffer_stop(buffer);
    {
        // quit changes under wake_mu so that the thread cannot test the condition, miss the change
        // and then sleep through the wake-up.
        std::lock_guard<std::mutex> w(wake_mu);
        quit = true;
    }
    wake_cv.notify_all();
    idle_cv.notify_all();
    // The thread only waits for short locks, so it always sees the request: join, never kill.
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> g(lock);
    audio_buffer_release(buffer);
    buffer = nullptr;
}

// Counts instead of setting a flag, so two boundaries passed before the thread wakes still lead to
// two refill attempts. It takes only wake_mu, because lock is held for as long as a refill
// decodes.
void CDSOUND_BUFFER_STREAM::audio_notify()
{
    {
        std::lock_guard<std::mutex> w(wake_mu);
        ++pending;
    }
    wake_cv.notify_one();
}

void CDSOUND_BUFFER_STREAM::audio_wait_handled()
{
    std::unique_lock<std::mutex> w(wake_mu);
    // pending alone is not enough: the thread lowers it before it starts the refill, and busy
    // covers the time until that refill is done.
    const auto handled = [this] { return quit || (pending == 0 && !busy); };
    // Under the fixed frame clock every refill lands before the mixer goes on, however long it takes.
    if (clock_fixed_frame_ms())
        idle_cv.wait(w, handled);
    else
        idle_cv.wait_for(w, std::chrono::seconds(5), handled);
}

void CDSOUND_BUFFER_STREAM::refill_thread()
{
    std::unique_lock<std::mutex> w(wake_mu);
    for (;;) {
        wake_cv.wait(w, [this] { return quit || pending > 0; });
        if (quit) break;
        --pending;
        busy = true;
        // The mutex is released during the refill so that audio_notify can go on counting. busy
        // was set before, so a waiter never sees the gap as idle.
        w.unlock();
        on_notification();
        w.lock();
        busy = false;
        if (pending == 0) idle_cv.notify_all();
    }
    busy = false;
    idle_cv.notify_all();
}

void CDSOUND_BUFFER_STREAM::on_notification()
{
    std::lock_guard<std::mutex> g(lock);
    if (!buffer) return;
    uint32_t p = 0, wc = 0;
    audio_buffer_get_position(buffer, &p, &wc);
    uint64_t w = wc;
    // Unwraps the write cursor so that the mixer's part of the ring is one range from p to w. In a
    // ring of 400 with p 390 and w 10, w becomes 410; left at 10, a segment at 300 would look free
    // while it is being read.
    if (p > w) w += ring_size;
    // The next segment may be written when it lies outside the part of the ring the mixer is reading.
    const bool past_play = uint64_t(write_offset) + segment_size < p;
    const bool before_write = w < write_offset;
    // After the unwrapping both tests cannot hold together, so equality means that neither does
    // and the segment overlaps the range in use. With segments of 100 and write_offset 0, p 90
    // skips the refill and p 110 allows it.
    if (past_play == before_write) return;
    // One filled segment counts as played. The position is the play cursor plus the whole turns of
    // the ring so far; it moves only at these notifications and keeps growing across loops, since
    // it follows the ring and not the decoder.
    if (filled >= 1) {
        ++played_segments;
        --filled;
        played_bytes = int64_t(p) + (played_segments / SOUND_STREAM_SEGMENTS) * int64_t(ring_size);
    }
    if (filled == 0 && !loop_flag && decode_pos >= total) {
        // The whole sound has played.
        audio_buffer_stop(buffer);
        played_segments = 0;
        played_bytes = 0;
        return;
    }
    // At most one segment is written per notification, and no more than SOUND_STREAM_AHEAD wait at
    // a time.
    if (filled < SOUND_STREAM_AHEAD) fill_segment();
}

// Decodes one segment at write_offset, jumping back to the loop start as often as needed, and pads
// the rest with silence. The caller holds lock. Segments start at multiples of segment_size and
// the ring is a whole number of them, so the locked range never wraps and no second part is asked
// for.
void CDSOUND_BUFFER_STREAM::fill_segment()
{
    uint8_t* p;
    uint32_t n;
    if (audio_buffer_lock(buffer, write_offset, segment_size, &p, &n, nullptr, nullptr) != 0) return;
    const uint32_t align = format.block_align;
    uint32_t off = 0;
    bool jumped = false;  // jumped back to the loop start and got nothing since: the range is empty
    bool at_end = false;  // the decoder gave nothing
    while (off < n) {
        // A loop shorter than the segment repeats inside it. With the loop at bytes 400 to 1000,
        // decode_pos 900 and 1000 bytes to fill, the reads are 100, then 600 after a jump, then
        // 300 after another, leaving decode_pos at 700.
        if (loop_flag && (decode_pos >= loop_end || decoder->is_end() || at_end)) {
            // An empty loop range switches looping off; the rest of this segment is silence and
            // later fills read straight on to the end.
            if (loop_start >= loop_end) {
                loop_flag = 0;
                break;
            }
            // Positions here are bytes, but the decoder seeks in frames. A second jump with no
            // data in between ends the fill, since it would otherwise spin forever while holding
            // lock.
            if (jumped || !decoder->seek(loop_start / align)) break;
            decode_pos = loop_start;
            jumped = true;
            at_end = false;
        }
        const int64_t limit = loop_flag ? loop_end : total;
        int64_t want = std::min<int64_t>(limit - decode_pos, n - off);
        want -= want % align;
        // Nothing is left before the limit, or less than one frame. Without a loop this is the end
        // of the sound; with one, at_end forces the jump on the next pass.
        if (want <= 0) {
            if (!loop_flag) {
                decode_pos = total;
                break;
            }
            at_end = true;
            continue;
        }
        uint32_t got = 0;
        decoder->read(p + off, uint32_t(want), &got);
        off += got;
        decode_pos += got;
        if (got > 0) jumped = false;
        if (got == 0) at_end = true;
        // Setting decode_pos to total even when the decoder ends early is what lets
        // on_notification recognise the end; a header that promises too many frames would
        // otherwise keep the stream running.
        if (!loop_flag && (decoder->is_end() || got == 0)) {
            decode_pos = total;
            break;
        }
    }
    // A segment without any sound is not counted, so filled falls to 0 once the last real one has
    // played. It is still overwritten with silence and passed over, because the ring would
    // otherwise repeat what it held a turn ago.
    if (off > 0) ++filled;
    std::memset(p + off, silence_byte(format), n - off);
    write_offset = (write_offset + segment_size) % ring_size;
}

// Restarts from the beginning, not from the loop start, so an introduction before the loop is
// heard once. ls and le are in frames, and -1 takes the decoder's own point. lock is held
// throughout, so a late notification cannot refill a half-reset ring.
void CDSOUND_BUFFER_STREAM::play(int loop, int32_t ls, int32_t le, int start_paused)
{
    std::lock_guard<std::mutex> g(lock);
    if (!buffer) return;
    const uint32_t align = format.block_align;
    audio_buffer_stop(buffer);
    audio_buffer_set_position(buffer, 0);
    decoder->seek(0);
    write_offset = 0;
    decode_pos = 0;
    total = decoder->total_frames() * align;
    loop_start = (ls == -1 ? decoder->default_loop_start() : int64_t(ls)) * align;
    loop_end = (le == -1 ? decoder->default_loop_end() : int64_t(le)) * align;
    // Points beyond the sound are pulled to its end; a range that becomes empty this way ends
    // looping in fill_segment.
    loop_start = std::clamp<int64_t>(loop_start, 0, total);
    loop_end = std::clamp<int64_t>(loop_end, 0, total);
    loop_flag = loop;
    filled = 0;
    // Filled before playback starts, so the mixer has sound from the first byte; write_offset,
    // decode_pos and the loop fields must already be set.
    for (int i = 0; i < SOUND_STREAM_AHEAD; ++i) fill_segment();
    played_segments = 0;
    played_bytes = 0;
    // The ring itself always loops, whatever loop says; the end of a one-shot sound is found in
    // on_notification.
    if (!start_paused) audio_buffer_play(buffer, true);
}

void CDSOUND_BUFFER_STREAM::pause()
{
    std::lock_guard<std::mutex> g(lock);
    if (buffer) audio_buffer_stop(buffer);
}

void CDSOUND_BUFFER_STREAM::resume()
{
    std::lock_guard<std::mutex> g(lock);
    if (buffer) audio_buffer_play(buffer, true);
}

// Leaves the ring and decoder state as they are; play sets them afresh, while the position reads 0
// from now on.
void CDSOUND_BUFFER_STREAM::stop()
{
    std::lock_guard<std::mutex> g(lock);
    if (buffer) audio_buffer_stop(buffer);
    played_segments = 0;
    played_bytes = 0;
}

int CDSOUND_BUFFER_STREAM::is_playing()
{
    std::lock_guard<std::mutex> g(lock);
    return buffer && (audio_buffer_status(buffer) & kAudioStatusPlaying) ? 1 : 0;
}

float CDSOUND_BUFFER_STREAM::length_ms()
{
    std::lock_guard<std::mutex> g(lock);
    if (!format.bytes_per_sec) return 0.0f;
    return float(decoder->total_frames() * format.block_align) / float(format.bytes_per_sec) * 1000.0f;
}

int64_t CDSOUND_BUFFER_STREAM::played_frames()
{
    std::lock_guard<std::mutex> g(lock);
    return format.block_align ? played_bytes / format.block_align : 0;
}

float CDSOUND_BUFFER_STREAM::played_ms()
{
    std::lock_guard<std::mutex> g(lock);
    return format.bytes_per_sec ? float(played_bytes) / float(format.bytes_per_sec) * 1000.0f : 0.0f;
}

void CDSOUND_BUFFER_STREAM::set_position_ms(float ms)
{
    std::lock_guard<std::mutex> g(lock);
    if (ms < 0 || !format.block_align) return;
    // 64-bit and whole frames, so later reads stay frame-aligned.
    const int64_t pos = int64_t(double(format.bytes_per_sec) * ms / 1000.0);
    // At 176400 bytes a second with 4-byte frames, 10.01 ms gives 1765 bytes, cut to 1764.
    decode_pos = pos - pos % format.block_align;
}

int32_t CDSOUND_BUFFER_STREAM::get_volume()
{
    std::lock_guard<std::mutex> g(lock);
    return buffer ? audio_buffer_get_volume(buffer) : 0;
}

void CDSOUND_BUFFER_STREAM::set_volume(int32_t v)
{
    std::lock_guard<std::mutex> g(lock);
    if (buffer) audio_buffer_set_volume(buffer, v);
}

// Takes effect at the next fill; segments already in the ring still play with the old points.
void CDSOUND_BUFFER_STREAM::reload_loop_points()
{
    std::lock_guard<std::mutex> g(lock);
    loop_start = decoder->default_loop_start() * format.block_align;
    loop_end = decoder->default_loop_end() * format.block_align;
}

// ---- device ----

void snd_device_construct(CDSOUND_DEVICE* dev)
{
    dev->audio = nullptr;
    dev->channel_count = 0;
    dev->slots = nullptr;
}

namespace {

// Overwrites the pointers without deleting anything, so the buffers and decoders must be gone
// first.
void slot_clear(DSOUND_CHANNEL_SLOT* s)
{
    *s = DSOUND_CHANNEL_SLOT{};
}

// The one range check for slot numbers; the slot functions treat null as nothing to do or as a
// failed load.
DSOUND_CHANNEL_SLOT* slot_at(CDSOUND_DEVICE* dev, int slot)
{
    if (!dev || !dev->slots || slot < 0 || slot >= dev->channel_count) return nullptr;
    return &dev->slots[slot];
}

// Called as the last step of a load, so a slot whose load failed keeps its cleared description.
void slot_record(DSOUND_CHANNEL_SLOT* s, int kind, const char* name, const WAVE_FORMAT& f, int stream)
{
    s->kind = kind;
    s->format_kind = kind;
    s->format_name = name;
    s->channels = f.channels;
    s->bits = f.bits_per_sample;
    s->rate = int(f.sample_rate);
    s->stream = stream;
}

}  // namespace

int snd_device_init(CDSOUND_DEVICE* dev, void* window, int channel_count)
{
    if (channel_count <= 0) return 1;
    dev->audio = audio_device_open();
    if (!dev->audio) return 1;
    dev->channel_count = channel_count;
    dev->slots = new DSOUND_CHANNEL_SLOT[size_t(channel_count)];
    return 0;
}

void snd_device_release_channel(CDSOUND_DEVICE* dev, int slot)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) return;
    // The stream goes first: its refill thread reads the decoder.
    delete s->stream_buffer;
    delete s->static_buffer;
    delete s->pcm;
    delete s->ogg;
    slot_clear(s);
    // Marks the slot as empty, apart from 0 for a static sound and 1 for a stream.
    s->stream = -1;
}

// Loads from mem when it is given, otherwise from the file. The old sound is released first, so a
// failed load leaves the slot empty, not with its former sound. The data of mem is freed on every
// path, by this function or by snd_static_create.
int snd_device_load_ogg(CDSOUND_DEVICE* dev, int slot, const char16_t* path, int64_t offset, int64_t size,
                        int stream, MEMORY_SOUND* mem, int duplicate_count, int mute)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) {
        snd_memory_sound_free(mem);
        return -1;
    }
    snd_device_release_channel(dev, slot);
    WAVE_FORMAT fmt{};
    CSOUND_LOADER_OGG* ogg = nullptr;
    if (mem) {
        s->loop_start = mem->loop_start;
        s->loop_end = mem->loop_end;
        s->mute_start = mem->mute_start;
        s->mute_end = mem->mute_end;
        fmt = mem->format;
    } else {
        ogg = new CSOUND_LOADER_OGG;
        if (!snd_ogg_open(ogg, path, offset, size)) {
            delete ogg;
            return -1;
        }
        ogg->get_loop_points(&s->loop_start, &s->loop_end);
        ogg->get_mute_region(&s->mute_start, &s->mute_end);
        fmt = ogg->format;
    }
    if (stream) {
        auto* st = new CDSOUND_BUFFER_STREAM;
        // Memory sounds cannot be streamed, since there is no decoder to read from. The stream is
        // deleted before the decoder it may refer to, and the slot receives both only on success,
        // so the release below does not delete them twice.
        if (!ogg || snd_stream_create(st, dev, ogg) != 0) {
            delete st;
            delete ogg;
            snd_memory_sound_free(mem);
            snd_device_release_channel(dev, slot);
            return -1;
        }
        s->stream_buffer = st;
        s->ogg = ogg;
    } else {
        auto* sb = new CDSOUND_BUFFER_STATIC;
        const int r = snd_static_create(sb, dev, mem ? nullptr : ogg, mem, duplicate_count, mute);
        delete ogg;  // the buffer holds the samples
        if (r != 0) {
            delete sb;
            snd_device_release_channel(dev, slot);
            return -1;
        }
        s->static_buffer = sb;
    }
    slot_record(s, SOUND_FORMAT_OGG, "OggVorbis", fmt, stream ? 1 : 0);
    return 0;
}

// Like the Ogg load, but from a file only: the slot's loop and mute fields stay at their cleared
// values and no mute region is applied.
int snd_device_load_pcm(CDSOUND_DEVICE* dev, int slot, const char16_t* path, uint32_t offset, int stream,
                        int duplicate_count)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) return -1;
    snd_device_release_channel(dev, slot);
    auto* pcm = new CSOUND_LOADER_PCM;
    if (!snd_pcm_open(pcm, path, offset)) {
        delete pcm;
        return -1;
    }
    WAVE_FORMAT fmt = pcm->format;
    if (stream) {
        auto* st = new CDSOUND_BUFFER_STREAM;
        if (snd_stream_create(st, dev, pcm) != 0) {
            delete st;
            delete pcm;
            snd_device_release_channel(dev, slot);
            return -1;
        }
        s->stream_buffer = st;
        s->pcm = pcm;
    } else {
        auto* sb = new CDSOUND_BUFFER_STATIC;
        const int r = snd_static_create(sb, dev, pcm, nullptr, duplicate_count, 0);
        // A static buffer has taken all its samples by now, whereas the streaming branch hands the
        // decoder to the slot.
        delete pcm;
        if (r != 0) {
            delete sb;
            snd_device_release_channel(dev, slot);
            return -1;
        }
        s->static_buffer = sb;
    }
    slot_record(s, SOUND_FORMAT_PCM, "PCM / WAVE", fmt, stream ? 1 : 0);
    return 0;
}

void snd_device_play(CDSOUND_DEVICE* dev, int slot, int loop, int32_t loop_start, int32_t loop_end, int start_paused)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) return;
    if (s->static_buffer) {
        s->static_buffer->play(loop, start_paused);
    } else if (s->stream_buffer) {
        // The sound's own loop points replace the caller's only when looping and when both are
        // known; a single -1 leaves both arguments in force. Static sounds ignore loop points and
        // repeat as a whole.
        if (loop && s->loop_start != -1 && s->loop_end != -1) {
            loop_start = s->loop_start;
            loop_end = s->loop_end;
        }
        s->stream_buffer->play(loop, loop_start, loop_end, start_paused);
    }
}

void snd_device_pause(CDSOUND_DEVICE* dev, int slot)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) return;
    if (s->static_buffer) s->static_buffer->pause();
    if (s->stream_buffer) s->stream_buffer->pause();
}

// loop matters only for static sounds; a stream keeps the loop setting of its last play.
void snd_device_resume(CDSOUND_DEVICE* dev, int slot, int loop)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) return;
    if (s->static_buffer) s->static_buffer->resume(loop);
    if (s->stream_buffer) s->stream_buffer->resume();
}

void snd_device_stop(CDSOUND_DEVICE* dev, int slot)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) return;
    if (s->static_buffer) s->static_buffer->stop();
    if (s->stream_buffer) s->stream_buffer->stop();
}

int snd_device_is_playing(CDSOUND_DEVICE* dev, int slot)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) return 0;
    if (s->static_buffer) return s->static_buffer->is_playing();
    if (s->stream_buffer) return s->stream_buffer->is_playing();
    return 0;
}

// A released slot gives -1, which also counts as true in a plain test; a slot number out of range
// gives 0.
int snd_device_is_stream(CDSOUND_DEVICE* dev, int slot)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    return s ? s->stream : 0;
}

// The volume goes to the loaded buffer and is not stored in the slot, so it has to be set again
// after another load.
void snd_device_set_volume(CDSOUND_DEVICE* dev, int slot, int volume)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) return;
    const int32_t db = snd_volume_to_db(volume);
    if (s->static_buffer) s->static_buffer->set_volume(db);
    if (s->stream_buffer) s->stream_buffer->set_volume(db);
}

float snd_device_length_ms(CDSOUND_DEVICE* dev, int slot)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) return 0.0f;
    if (s->static_buffer) return s->static_buffer->length_ms();
    if (s->stream_buffer) return s->stream_buffer->length_ms();
    return 0.0f;
}

float snd_device_played_ms(CDSOUND_DEVICE* dev, int slot)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (!s) return 0.0f;
    if (s->static_buffer) return s->static_buffer->played_ms();
    if (s->stream_buffer) return s->stream_buffer->played_ms();
    return 0.0f;
}

void snd_device_reload_loop_points(CDSOUND_DEVICE* dev, int slot)
{
    DSOUND_CHANNEL_SLOT* s = slot_at(dev, slot);
    if (s && s->stream_buffer) s->stream_buffer->reload_loop_points();
}

void snd_device_shutdown(CDSOUND_DEVICE* dev)
{
    // The channels go before the device: their buffers were created on it, and the refill threads
    // must have ended before it closes.
    for (int i = 0; i < dev->channel_count; ++i) snd_device_release_channel(dev, i);
    delete[] dev->slots;
    dev->slots = nullptr;
    dev->channel_count = 0;
    audio_device_close(dev->audio);
    dev->audio = nullptr;
}
