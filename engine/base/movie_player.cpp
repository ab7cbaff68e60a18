// Movie player: a worker decodes ahead into a small queue of pictures and sound; the frame's update shows
// the due picture and feeds the sound into a looping mixer buffer a little ahead of its play cursor.
#include "engine/base/movie_player.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/movie.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {

constexpr uint32_t kFrameBytes = 4;                              // 16-bit stereo
constexpr uint32_t kRingBytes = platform::kAudioMixRate * kFrameBytes;  // one second
constexpr uint32_t kLeadBytes = platform::kAudioMixRate * kFrameBytes / 4;  // keep 250 ms queued
constexpr int64_t kAudioLeadMs = 250;     // the same lead in milliseconds
constexpr int64_t kAheadMs = 500;         // the worker decodes this far past the playback position
constexpr size_t kPictureQueue = 3;       // pictures decoded ahead
constexpr size_t kPictureQueueMax = 8;    // hard limit while sound still has to catch up
constexpr int kCatchUpWaitMs = 250;       // longest wait of an update for the due picture

}  // namespace

// A decoded picture waiting for its time, kept in the decoder's format: converted to BGRA only when shown.
struct MOVIE_PICTURE {
    int64_t time_ms;
    platform::MoviePicture* kept;
};

struct MOVIE_DECODE {
    platform::MovieDecoder* decoder = nullptr;
    PLAT_THREAD* thread = nullptr;
    std::mutex m;
    std::condition_variable cv;
    // Requests from the player.
    bool quit = false;
    bool rewind = false;
    int64_t play_ms = 0;       // the playback position the worker decodes ahead of
    // Results of the worker.
    bool rewind_failed = false;
    bool decoded_all = false;
    int64_t horizon_ms = 0;    // end of the last decoded picture or sound
    int64_t sound_horizon_ms = 0;  // end of the last decoded sound
    int64_t end_ms = 0;        // end of everything decoded so far
    bool has_video = false, want_audio = false;
    std::deque<MOVIE_PICTURE> pictures;
    std::vector<int16_t> audio;

    void drop_pictures()
    {
        for (MOVIE_PICTURE& p : pictures) platform::movie_picture_free(p.kept);
        pictures.clear();
    }

    bool needs_more() const
    {
        if (decoded_all) return false;
        if (has_video && pictures.size() < kPictureQueue) return true;
        if (pictures.size() >= kPictureQueueMax) return false;
        return (want_audio ? sound_horizon_ms : horizon_ms) < play_ms + kAheadMs;
    }
    // Pictures enough: the next step is for sound, which a file may carry well behind its pictures.
    bool sound_first() const { return want_audio && has_video && pictures.size() >= kPictureQueue; }
    // The picture due at the playback position and the sound for the lead after it have been decoded (or
    // cannot come).
    bool caught_up() const
    {
        if (decoded_all || pictures.size() >= kPictureQueueMax) return true;
        if (want_audio && sound_horizon_ms < play_ms + kAudioLeadMs) return false;
        if (has_video) return !pictures.empty() && pictures.back().time_ms > play_ms;
        return horizon_ms > play_ms;
    }
};

namespace {

void decode_loop(void* arg)
{
    MOVIE_DECODE* w = static_cast<MOVIE_DECODE*>(arg);
    std::unique_lock<std::mutex> lock(w->m);
    for (;;) {
        w->cv.wait(lock, [w] { return w->quit || w->rewind || w->needs_more(); });
        if (w->quit) return;
        if (w->rewind) {
            lock.unlock();
            const int r = platform::movie_decoder_rewind(w->decoder);
            lock.lock();
            w->drop_pictures();
            w->audio.clear();
            w->decoded_all = r != 0;
            w->rewind_failed = r != 0;
            w->horizon_ms = w->sound_horizon_ms = w->end_ms = 0;
            w->rewind = false;
            w->cv.notify_all();
            continue;
        }
        const bool sound_first = w->sound_first();
        lock.unlock();
        platform::MovieOutput out;
        platform::MoviePicture* kept = nullptr;
        const int r = platform::movie_decoder_step_kept(w->decoder, &out, &kept, sound_first);
        lock.lock();
        if (w->rewind || w->quit) {
            platform::movie_picture_free(kept);
            continue;  // the result belongs to the pass before the rewind
        }
        if (r == platform::MOVIE_STEP_END) {
            w->decoded_all = true;
        } else if (r == platform::MOVIE_STEP_VIDEO) {
            w->pictures.push_back({out.time_ms, kept});
        } else if (w->want_audio) {
            w->audio.insert(w->audio.end(), out.samples, out.samples + size_t(out.frames) * 2);
            w->sound_horizon_ms = std::max(w->sound_horizon_ms, out.time_ms + out.duration_ms);
        }
        if (r != platform::MOVIE_STEP_END) {
            w->horizon_ms = std::max(w->horizon_ms, out.time_ms + out.duration_ms);
            w->end_ms = std::max(w->end_ms, out.time_ms + out.duration_ms);
        }
        w->cv.notify_all();
    }
}

void decode_stop(CMOVIE_DSHOW* d)
{
    MOVIE_DECODE* w = d->decode;
    if (!w) return;
    if (w->thread) {
        {
            std::lock_guard<std::mutex> g(w->m);
            w->quit = true;
        }
        w->cv.notify_all();
        plat_thread_join(w->thread);
    }
    w->drop_pictures();
    platform::movie_decoder_close(w->decoder);
    delete w;
    d->decode = nullptr;
}

bool movie_mode_on(const CMOVIE_PLAYER* p) { return p && p->mode == 0 && p->dshow; }

// Writes `bytes` at the fill position: pending samples first, silence after them.
void audio_write_bytes(CMOVIE_DSHOW* d, uint32_t bytes)
{
    uint8_t* p1;
    uint8_t* p2;
    uint32_t n1, n2;
    if (bytes == 0 || platform::audio_buffer_lock(d->audio, d->audio_write, bytes, &p1, &n1, &p2, &n2) != 0) return;
    size_t avail = d->audio_pending.size() * sizeof(int16_t);
    size_t take = std::min<size_t>(avail, bytes);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(d->audio_pending.data());
    size_t first = std::min<size_t>(take, n1);
    if (first) std::memcpy(p1, src, first);
    std::memset(p1 + first, 0, n1 - first);
    size_t second = take - first;
    if (n2) {
        if (second) std::memcpy(p2, src + first, second);
        std::memset(p2 + second, 0, n2 - second);
    }
    d->audio_pending.erase(d->audio_pending.begin(), d->audio_pending.begin() + take / sizeof(int16_t));
    d->audio_write = (d->audio_write + bytes) % kRingBytes;
}

// Silence over the whole ring, fill position and cursor at the start.
void audio_reset(CMOVIE_DSHOW* d)
{
    d->audio_pending.clear();
    d->audio_late = 0;
    if (!d->audio) return;
    platform::audio_buffer_stop(d->audio);
    platform::audio_buffer_set_position(d->audio, 0);
    d->audio_write = 0;
    audio_write_bytes(d, kRingBytes - kFrameBytes);
    d->audio_write = 0;
}

// Silences the ring from the fill position round to the play cursor: sound already played. When the
// next update comes late, the mixer runs into this silence instead of repeating older sound.
void audio_silence_behind(CMOVIE_DSHOW* d, uint32_t play)
{
    const uint32_t stale = (play + kRingBytes - d->audio_write) % kRingBytes / kFrameBytes * kFrameBytes;
    uint8_t* p1;
    uint8_t* p2;
    uint32_t n1, n2;
    if (stale == 0 || platform::audio_buffer_lock(d->audio, d->audio_write, stale, &p1, &n1, &p2, &n2) != 0) return;
    std::memset(p1, 0, n1);
    if (n2) std::memset(p2, 0, n2);
}

// Tops the queued sound up to the lead ahead of the mixer's play cursor.
void audio_feed(CMOVIE_DSHOW* d, bool decoded_all)
{
    if (!d->audio) return;
    uint32_t play = 0, write = 0;
    platform::audio_buffer_get_position(d->audio, &play, &write);
    uint32_t ahead = (d->audio_write + kRingBytes - play) % kRingBytes;
    if (ahead > kLeadBytes) {
        // The mixer overtook the fill position (a late update): go on from just ahead of its cursor.
        if (ahead > kRingBytes - kLeadBytes) {
            d->audio_late += (write % kRingBytes + kRingBytes - d->audio_write) % kRingBytes;
            d->audio_write = write % kRingBytes;
            ahead = (d->audio_write + kRingBytes - play) % kRingBytes;
        }
        if (ahead > kLeadBytes) return;
    }
    // Sound due while the mixer played silence is dropped, so that what follows keeps to the pictures.
    const size_t drop = std::min<size_t>(d->audio_late / kFrameBytes, d->audio_pending.size() / 2);
    d->audio_pending.erase(d->audio_pending.begin(), d->audio_pending.begin() + drop * 2);
    d->audio_late -= uint32_t(drop) * kFrameBytes;
    uint32_t want = (kLeadBytes - ahead) / kFrameBytes * kFrameBytes;
    // Before the file has been decoded to its end, write only real sound (silence would delay it).
    if (!decoded_all) {
        uint32_t have = uint32_t(std::min<size_t>(d->audio_pending.size() * sizeof(int16_t), want));
        want = have / kFrameBytes * kFrameBytes;
    }
    audio_write_bytes(d, want);
    audio_silence_behind(d, play);
}

// Takes what the worker decoded up to the playback position: the due picture (waiting for the worker
// only until it is there) and the sound. Returns whether the worker has decoded the whole file. Of several
// due pictures only the last is converted, after the worker has been let go on.
bool take_decoded(CMOVIE_DSHOW* d)
{
    MOVIE_DECODE* w = d->decode;
    platform::MoviePicture* due = nullptr;
    std::unique_lock<std::mutex> lock(w->m);
    w->play_ms = d->play_ms;
    w->cv.notify_all();
    for (int round = 0; round < 64; ++round) {
        w->cv.wait_for(lock, std::chrono::milliseconds(kCatchUpWaitMs), [w] { return w->caught_up() || w->rewind_failed; });
        bool took = false;
        while (!w->pictures.empty() && w->pictures.front().time_ms <= d->play_ms) {
            platform::movie_picture_free(due);
            due = w->pictures.front().kept;
            w->pictures.pop_front();
            ++d->picture_serial;
            took = true;
        }
        if (took) w->cv.notify_all();
        // A full queue of due pictures (a long pause of updates): take the next batch as well.
        if (!took || w->caught_up()) break;
    }
    if (!w->audio.empty()) {
        d->audio_pending.insert(d->audio_pending.end(), w->audio.begin(), w->audio.end());
        w->audio.clear();
        w->cv.notify_all();
    }
    if (w->decoded_all && w->pictures.empty() && d->play_ms >= w->end_ms) d->complete = 1;
    const bool decoded_all = w->decoded_all;
    lock.unlock();
    if (due) {
        platform::movie_picture_convert(w->decoder, due, d->picture.data());
        platform::movie_picture_free(due);
    }
    return decoded_all;
}

void owner_show(CMOVIE_DSHOW* d)
{
    // There is no foreground or focus request to make here: the owner is the game window, which has the
    // input already; showing it is what matters.
    if (d->owner) platform::window_show(d->owner, 1);
}

void start_running(CMOVIE_DSHOW* d)
{
    owner_show(d);
    d->visible = 1;
    d->last_clock = clock_ms();
    if (d->audio) platform::audio_buffer_play(d->audio, true);
}

}  // namespace

int32_t movie_volume_db(int volume, int master)
{
    int v = volume * master / 100;
    int32_t db = (v - 100) * 40;
    return db <= -4000 ? platform::kAudioVolumeMin : db;
}

void movie_dshow_construct(CMOVIE_DSHOW* d)
{
    d->decode = nullptr;
    d->state = MOVIE_STOPPED;
    d->owner = nullptr;
    d->opened = 0;
    d->win_x = d->win_y = d->win_w = d->win_h = 0;
    d->visible = 0;
    d->video_w = d->video_h = 0;
    std::vector<uint32_t>().swap(d->picture);  // a closed movie keeps no picture's memory
    d->picture_serial = 0;
    d->play_ms = 0;
    d->last_clock = 0;
    d->complete = 0;
    d->audio_device = nullptr;
    d->audio = nullptr;
    d->audio_write = 0;
    std::vector<int16_t>().swap(d->audio_pending);
    d->audio_late = 0;
    d->volume = platform::kAudioVolumeMax;
}

int movie_dshow_open(CMOVIE_DSHOW* d, platform::WINDOW* owner, const char16_t* path)
{
    movie_dshow_release(d);
    d->state = MOVIE_STOPPED;
    d->owner = owner;
    std::string native;
    if (!path || !fs_native_path(path, &native)) return 1;
    platform::MovieDecoder* decoder = platform::movie_decoder_open(native.c_str(), nullptr);
    if (!decoder) return 1;
    platform::movie_decoder_video_size(decoder, &d->video_w, &d->video_h);
    const size_t pixels = size_t(d->video_w) * size_t(d->video_h);
    d->picture.assign(pixels, 0xFF000000u);
    if (d->audio_device && platform::movie_decoder_has_audio(decoder)) {
        platform::AudioFormat fmt{1, 2, platform::kAudioMixRate, platform::kAudioMixRate * kFrameBytes,
                                  uint16_t(kFrameBytes), 16};
        d->audio = platform::audio_buffer_create(d->audio_device, fmt, kRingBytes);
        if (d->audio) {
            platform::audio_buffer_set_volume(d->audio, d->volume);
            audio_reset(d);
        }
    }
    MOVIE_DECODE* w = new MOVIE_DECODE;
    w->decoder = decoder;
    w->has_video = d->video_w > 0;
    w->want_audio = d->audio != nullptr;
    d->decode = w;
    if (plat_thread_start(&w->thread, decode_loop, w) != 0) {
        w->thread = nullptr;
        movie_dshow_release(d);
        return 1;
    }
    d->opened = 1;
    // The picture lies at the top left in its native size, hidden until playback starts.
    d->win_x = d->win_y = 0;
    d->win_w = d->video_w;
    d->win_h = d->video_h;
    d->visible = 0;
    // The first picture is there the moment playback starts.
    take_decoded(d);
    return 0;
}

void movie_dshow_play_pause(CMOVIE_DSHOW* d, int loop)
{
    if (!d->opened) return;
    int looping = d->state & MOVIE_LOOPING;
    if (d->state & MOVIE_PLAYING) {
        if (d->audio) platform::audio_buffer_stop(d->audio);
        d->state = MOVIE_PAUSED | looping;
    } else if (d->state & MOVIE_PAUSED) {
        start_running(d);
        d->state = MOVIE_PLAYING | looping;
    } else {
        start_running(d);
        d->state = MOVIE_PLAYING | (loop ? MOVIE_LOOPING : 0);
    }
}

int movie_poll(CMOVIE_DSHOW* d)
{
    if (!d->complete) return 1;
    if (!(d->state & MOVIE_LOOPING)) return 0;
    // Back to the first picture, then on as from stopped, still looping.
    MOVIE_DECODE* w = d->decode;
    {
        std::unique_lock<std::mutex> lock(w->m);
        w->rewind = true;
        w->cv.notify_all();
        w->cv.wait(lock, [w] { return !w->rewind; });
        if (w->rewind_failed) return 0;
    }
    audio_reset(d);
    d->play_ms = 0;
    d->complete = 0;
    d->state = MOVIE_STOPPED;
    take_decoded(d);
    start_running(d);
    d->state = MOVIE_PLAYING | MOVIE_LOOPING;
    return 1;
}

void movie_dshow_release(CMOVIE_DSHOW* d)
{
    if (d->audio) platform::audio_buffer_release(d->audio);
    d->audio = nullptr;
    decode_stop(d);
    platform::AudioDevice* dev = d->audio_device;
    int32_t volume = d->volume;
    movie_dshow_construct(d);
    d->audio_device = dev;
    d->volume = volume;
}

void movie_construct(CMOVIE_PLAYER* p, int mode)
{
    p->mode = mode;
    p->dshow = new CMOVIE_DSHOW;
    movie_dshow_construct(p->dshow);
}

void movie_destruct(CMOVIE_PLAYER* p)
{
    if (!p->dshow) return;
    movie_dshow_release(p->dshow);
    delete p->dshow;
    p->dshow = nullptr;
}

void movie_set_audio_device(CMOVIE_PLAYER* p, platform::AudioDevice* dev)
{
    CMOVIE_DSHOW* d = p->dshow;
    if (!d) return;
    // An open movie's sound lives on the device it was opened with: when that device is taken away (to be
    // closed) the movie goes on without sound.
    if (d->audio && dev != d->audio_device) {
        platform::audio_buffer_release(d->audio);
        d->audio = nullptr;
        if (d->decode) {
            std::lock_guard<std::mutex> lock(d->decode->m);
            d->decode->want_audio = false;
            d->decode->audio.clear();
        }
        d->audio_pending.clear();
    }
    d->audio_device = dev;
}

int movie_open(CMOVIE_PLAYER* p, platform::WINDOW* owner, const char16_t* path)
{
    if (p->mode == 1) return 0;
    if (!movie_mode_on(p)) return 1;
    return movie_dshow_open(p->dshow, owner, path);
}

void movie_play_pause(CMOVIE_PLAYER* p, int loop)
{
    if (movie_mode_on(p)) movie_dshow_play_pause(p->dshow, loop);
}

int movie_update(CMOVIE_PLAYER* p)
{
    if (!movie_mode_on(p) || !p->dshow->opened) return 0;
    CMOVIE_DSHOW* d = p->dshow;
    if (d->state & MOVIE_PLAYING) {
        uint32_t now = clock_ms();
        d->play_ms += uint32_t(now - d->last_clock);
        d->last_clock = now;
        audio_feed(d, take_decoded(d));
    }
    return movie_poll(d);
}

int movie_is_active(const CMOVIE_PLAYER* p)
{
    if (!movie_mode_on(p)) return 0;
    const CMOVIE_DSHOW* d = p->dshow;
    return d->opened && d->video_w > 0 && (d->state & (MOVIE_PLAYING | MOVIE_PAUSED)) ? 1 : 0;
}

int movie_is_opened(const CMOVIE_PLAYER* p) { return movie_mode_on(p) ? p->dshow->opened : 0; }

void movie_set_volume(CMOVIE_PLAYER* p, int volume, int master)
{
    if (!movie_mode_on(p)) return;
    CMOVIE_DSHOW* d = p->dshow;
    d->volume = movie_volume_db(volume, master);
    if (d->audio) platform::audio_buffer_set_volume(d->audio, d->volume);
}

void movie_set_window_pos(CMOVIE_PLAYER* p, int left, int top, int width, int height)
{
    if (!movie_mode_on(p) || !p->dshow->opened) return;
    CMOVIE_DSHOW* d = p->dshow;
    d->win_x = left;
    d->win_y = top;
    d->win_w = width;
    d->win_h = height;
}

void movie_close(CMOVIE_PLAYER* p)
{
    if (movie_mode_on(p)) movie_dshow_release(p->dshow);
}

int movie_get_frame(const CMOVIE_PLAYER* p, MOVIE_FRAME* out)
{
    if (!movie_mode_on(p)) return 1;
    const CMOVIE_DSHOW* d = p->dshow;
    if (!d->opened || !d->visible || d->video_w <= 0 || d->picture_serial == 0) return 1;
    out->pixels = d->picture.data();
    out->width = d->video_w;
    out->height = d->video_h;
    out->x = d->win_x;
    out->y = d->win_y;
    out->w = d->win_w;
    out->h = d->win_h;
    out->serial = d->picture_serial;
    return 0;
}

int movie_draw(const CMOVIE_PLAYER* p, uint32_t* canvas, int width, int height, int pitch)
{
    MOVIE_FRAME f;
    if (!canvas || width <= 0 || height <= 0 || pitch < width || movie_get_frame(p, &f) != 0) return 1;
    if (f.w <= 0 || f.h <= 0) return 1;
    int x0 = std::max(f.x, 0), x1 = int(std::min<int64_t>(int64_t(f.x) + f.w, width));
    int y0 = std::max(f.y, 0), y1 = int(std::min<int64_t>(int64_t(f.y) + f.h, height));
    for (int y = y0; y < y1; ++y) {
        int sy = int(int64_t(y - f.y) * f.height / f.h);
        const uint32_t* src = f.pixels + size_t(sy) * size_t(f.width);
        uint32_t* dst = canvas + size_t(y) * size_t(pitch);
        for (int x = x0; x < x1; ++x) dst[x] = src[int64_t(x - f.x) * f.width / f.w];
    }
    return 0;
}
