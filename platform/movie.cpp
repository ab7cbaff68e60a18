// Movie decoding over libavformat/libavcodec, pictures converted with libswscale, sound with libswresample.
// The libraries are loaded at the first movie (with everything they bring along), not at start-up: a run
// that plays no movie never maps them. Their functions are reached through one table.
#include "platform/movie.h"

#include <dlfcn.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

#define FF_STR2(x) #x
#define FF_STR(x) FF_STR2(x)
// The libraries in load order (each after those it needs), by the major versions the headers are of.
enum FF_LIB { FF_UTIL, FF_RESAMPLE, FF_SCALE, FF_CODEC, FF_FORMAT, FF_LIB_COUNT };
const char* const kLibraries[FF_LIB_COUNT] = {
    "libavutil.so." FF_STR(LIBAVUTIL_VERSION_MAJOR), "libswresample.so." FF_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." FF_STR(LIBSWSCALE_VERSION_MAJOR), "libavcodec.so." FF_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." FF_STR(LIBAVFORMAT_VERSION_MAJOR)};

#define FF_FUNCTIONS(X) \
    X(FF_UTIL, av_log_set_level) \
    X(FF_UTIL, av_dict_set) \
    X(FF_UTIL, av_dict_free) \
    X(FF_FORMAT, avformat_open_input) \
    X(FF_FORMAT, avformat_find_stream_info) \
    X(FF_FORMAT, av_find_best_stream) \
    X(FF_CODEC, avcodec_find_decoder) \
    X(FF_CODEC, avcodec_alloc_context3) \
    X(FF_CODEC, avcodec_parameters_to_context) \
    X(FF_CODEC, avcodec_open2) \
    X(FF_CODEC, avcodec_free_context) \
    X(FF_RESAMPLE, swr_alloc_set_opts2) \
    X(FF_RESAMPLE, swr_init) \
    X(FF_RESAMPLE, swr_free) \
    X(FF_CODEC, av_packet_alloc) \
    X(FF_UTIL, av_frame_alloc) \
    X(FF_SCALE, sws_getCachedContext) \
    X(FF_SCALE, sws_scale) \
    X(FF_UTIL, av_rescale_q) \
    X(FF_UTIL, av_rescale) \
    X(FF_RESAMPLE, swr_get_out_samples) \
    X(FF_RESAMPLE, swr_convert) \
    X(FF_CODEC, avcodec_receive_frame) \
    X(FF_UTIL, av_frame_unref) \
    X(FF_FORMAT, av_read_frame) \
    X(FF_CODEC, avcodec_send_packet) \
    X(FF_CODEC, av_packet_unref) \
    X(FF_CODEC, av_packet_move_ref) \
    X(FF_FORMAT, av_seek_frame) \
    X(FF_FORMAT, avformat_seek_file) \
    X(FF_CODEC, avcodec_flush_buffers) \
    X(FF_RESAMPLE, swr_close) \
    X(FF_SCALE, sws_freeContext) \
    X(FF_CODEC, av_packet_free) \
    X(FF_UTIL, av_frame_free) \
    X(FF_UTIL, av_frame_clone) \
    X(FF_FORMAT, avformat_close_input)

struct FF_API {
#define FF_DECLARE(library, name) decltype(&::name) name = nullptr;
    FF_FUNCTIONS(FF_DECLARE)
#undef FF_DECLARE
};

// Set once the libraries are loaded; they stay loaded for the rest of the process.
const FF_API* ff = nullptr;

// Loads the libraries and their functions on the first call; false when any is missing.
bool ff_load()
{
    static FF_API api;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handles[FF_LIB_COUNT] = {};
        for (int i = 0; i < FF_LIB_COUNT; ++i)
            if (!(handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL))) return;
        bool all = true;
#define FF_LOAD(library, name) \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(handles[library], #name)); \
    all = all && api.name;
        FF_FUNCTIONS(FF_LOAD)
#undef FF_LOAD
        if (all) ff = &api, loaded = true;
    });
    return loaded;
}

}  // namespace

namespace {
constexpr int kOutRate = 44100;
// A damaged file can make the decoder refuse packet after packet; give up after this many in a row.
constexpr int kMaxBadPackets = 64;
}  // namespace

struct MovieDecoder {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* vctx = nullptr;
    AVCodecContext* actx = nullptr;
    int vstream = -1, astream = -1;
    int width = 0, height = 0;
    SwsContext* sws = nullptr;
    SwsContext* kept_sws = nullptr;  // the converter of kept pictures, used by the thread that shows them
    SwrContext* swr = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint32_t> pixels;  // the BGRA picture of movie_decoder_step, made at its first picture
    std::vector<int16_t> samples;
    // The time stamp the movie starts at (the earliest of its streams'): times are given from there, so
    // that a file whose stamps begin late (as MPEG program streams' do) shows its first picture at once.
    int64_t start_ms = 0;
    int64_t video_next_ms = 0;  // time of a picture without a time stamp
    int64_t audio_next_ms = 0;
    // Picture packets read while sound was asked for first, in file order, not yet decoded.
    std::deque<AVPacket*> held;
    bool read_ended = false;                     // the file has been read to its end
    bool video_flushed = false, audio_flushed = false;  // told the file ended: they give what they hold
    bool video_drained = false, audio_drained = false;
    bool ended = false;
};

static void drop_held(MovieDecoder* d)
{
    for (AVPacket* p : d->held) ff->av_packet_free(&p);
    d->held.clear();
}

static void close_codecs(MovieDecoder* d)
{
    ff->avcodec_free_context(&d->vctx);
    ff->avcodec_free_context(&d->actx);
}

void movie_decoder_close(MovieDecoder* d)
{
    if (!d) return;
    close_codecs(d);
    drop_held(d);
    ff->sws_freeContext(d->sws);
    ff->sws_freeContext(d->kept_sws);
    ff->swr_free(&d->swr);
    ff->av_packet_free(&d->pkt);
    ff->av_frame_free(&d->frame);
    ff->avformat_close_input(&d->fmt);
    delete d;
}

static AVCodecContext* open_codec(AVStream* st)
{
    const AVCodec* codec = ff->avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = ff->avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    if (ff->avcodec_parameters_to_context(ctx, st->codecpar) < 0 || ff->avcodec_open2(ctx, codec, nullptr) < 0) {
        ff->avcodec_free_context(&ctx);
        return nullptr;
    }
    return ctx;
}

static MovieDecoder* fail(MovieDecoder* d, std::string* error, const char* why)
{
    if (error) *error = why;
    movie_decoder_close(d);
    return nullptr;
}

static int64_t start_of(const MovieDecoder* d);

MovieDecoder* movie_decoder_open(const char* path, std::string* error)
{
    if (!ff_load()) {
        if (error) *error = "the movie libraries cannot be loaded";
        return nullptr;
    }
    ff->av_log_set_level(AV_LOG_QUIET);
    MovieDecoder* d = new MovieDecoder;
    // The name is always a local file: "file:" keeps a name with a colon from selecting another protocol,
    // and the white list keeps a playlist inside the file from reaching out to the network.
    std::string url = std::string("file:") + path;
    AVDictionary* opts = nullptr;
    ff->av_dict_set(&opts, "protocol_whitelist", "file", 0);
    int opened = ff->avformat_open_input(&d->fmt, url.c_str(), nullptr, &opts);
    ff->av_dict_free(&opts);
    if (opened < 0) return fail(d, error, "cannot open the file");
    if (ff->avformat_find_stream_info(d->fmt, nullptr) < 0) return fail(d, error, "unknown file format");
    int v = ff->av_find_best_stream(d->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int a = ff->av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (v >= 0) {
        AVCodecParameters* par = d->fmt->streams[v]->codecpar;
        if (par->width > 0 && par->height > 0 && par->width <= kMovieMaxSide && par->height <= kMovieMaxSide &&
            par->format >= 0) {
            d->vctx = open_codec(d->fmt->streams[v]);
            if (d->vctx) {
                d->vstream = v;
                d->width = par->width;
                d->height = par->height;
            }
        }
    }
    if (a >= 0) {
        d->actx = open_codec(d->fmt->streams[a]);
        if (d->actx && d->actx->sample_rate > 0 && d->actx->ch_layout.nb_channels > 0) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (ff->swr_alloc_set_opts2(&d->swr, &stereo, AV_SAMPLE_FMT_S16, kOutRate, &d->actx->ch_layout,
                                    d->actx->sample_fmt, d->actx->sample_rate, 0, nullptr) == 0 &&
                ff->swr_init(d->swr) == 0) {
                d->astream = a;
            }
        }
        if (d->astream < 0) {
            ff->swr_free(&d->swr);
            ff->avcodec_free_context(&d->actx);
        }
    }
    if (d->vstream < 0 && d->astream < 0) return fail(d, error, "no stream that can be decoded");
    d->start_ms = start_of(d);
    d->pkt = ff->av_packet_alloc();
    d->frame = ff->av_frame_alloc();
    if (!d->pkt || !d->frame) return fail(d, error, "out of memory");
    return d;
}

int movie_decoder_has_video(const MovieDecoder* d) { return d && d->vstream >= 0 ? 1 : 0; }
int movie_decoder_has_audio(const MovieDecoder* d) { return d && d->astream >= 0 ? 1 : 0; }

void movie_decoder_video_size(const MovieDecoder* d, int* w, int* h)
{
    *w = d ? d->width : 0;
    *h = d ? d->height : 0;
}

static int64_t to_ms(int64_t ts, AVRational tb)
{
    if (ts == AV_NOPTS_VALUE) return -1;
    return ff->av_rescale_q(ts, tb, AVRational{1, 1000});
}

struct MoviePicture {
    AVFrame* frame;
};

// The earliest start of the streams decoded, in ms; 0 when none has one.
static int64_t start_of(const MovieDecoder* d)
{
    int64_t start = -1;
    for (int i : {d->vstream, d->astream}) {
        if (i < 0) continue;
        const AVStream* st = d->fmt->streams[i];
        const int64_t t = to_ms(st->start_time, st->time_base);
        if (t >= 0 && (start < 0 || t < start)) start = t;
    }
    return std::max<int64_t>(start, 0);
}

// A frame's time from the movie's start, or -1 when it has no time stamp.
static int64_t frame_ms(const MovieDecoder* d, const AVFrame* f, int stream)
{
    const int64_t t = to_ms(f->best_effort_timestamp, d->fmt->streams[stream]->time_base);
    return t < 0 ? -1 : std::max<int64_t>(t - d->start_ms, 0);
}

// Converts a decoded frame of the movie's size into BGRA through *sws; false when it cannot be converted
// (odd format).
static bool convert(MovieDecoder* d, SwsContext** sws, const AVFrame* f, uint32_t* pixels)
{
    *sws = ff->sws_getCachedContext(*sws, f->width, f->height, AVPixelFormat(f->format), d->width, d->height,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!*sws) return false;
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
    int dst_stride[4] = {d->width * 4, 0, 0, 0};
    return ff->sws_scale(*sws, f->data, f->linesize, 0, f->height, dst, dst_stride) == d->height;
}

// Takes the decoded picture in d->frame: converted into d->pixels, or kept as it is in *kept when kept is
// given. False when it cannot be shown (odd size or format).
static bool take_video(MovieDecoder* d, MovieOutput* out, MoviePicture** kept)
{
    AVFrame* f = d->frame;
    if (f->width != d->width || f->height != d->height || f->format < 0) return false;
    if (kept) {
        // A picture of a format that cannot be converted is skipped here, as the converting step skips it.
        d->sws = ff->sws_getCachedContext(d->sws, f->width, f->height, AVPixelFormat(f->format), d->width,
                                          d->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!d->sws) return false;
        AVFrame* copy = ff->av_frame_clone(f);
        if (!copy) return false;
        *kept = new MoviePicture{copy};
    } else {
        if (d->pixels.empty()) d->pixels.assign(size_t(d->width) * size_t(d->height), 0xFF000000u);
        if (!convert(d, &d->sws, f, d->pixels.data())) return false;
    }
    AVStream* st = d->fmt->streams[d->vstream];
    int64_t t = frame_ms(d, f, d->vstream);
    int64_t dur = to_ms(f->pkt_duration, st->time_base);
    if (dur <= 0) {
        AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        dur = rate.num > 0 && rate.den > 0 ? ff->av_rescale(1000, rate.den, rate.num) : 40;
        if (dur <= 0) dur = 1;
    }
    if (t < 0) t = d->video_next_ms;
    d->video_next_ms = t + dur;
    out->pixels = kept ? nullptr : d->pixels.data();
    out->width = d->width;
    out->height = d->height;
    out->time_ms = t;
    out->duration_ms = dur;
    return true;
}

static bool take_audio(MovieDecoder* d, MovieOutput* out)
{
    AVFrame* f = d->frame;
    if (f->nb_samples <= 0) return false;
    int cap = ff->swr_get_out_samples(d->swr, f->nb_samples);
    if (cap <= 0) return false;
    d->samples.resize(size_t(cap) * 2);
    uint8_t* dst = reinterpret_cast<uint8_t*>(d->samples.data());
    int got = ff->swr_convert(d->swr, &dst, cap, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got <= 0) return false;
    int64_t t = frame_ms(d, f, d->astream);
    if (t < 0) t = d->audio_next_ms;
    int64_t dur = int64_t(got) * 1000 / kOutRate;
    d->audio_next_ms = t + dur;
    out->samples = d->samples.data();
    out->frames = uint32_t(got);
    out->time_ms = t;
    out->duration_ms = dur;
    return true;
}

// Takes one decoded frame: a picture (unless only sound is asked for), else sound; -1 when none is ready.
static int receive(MovieDecoder* d, MovieOutput* out, MoviePicture** kept, bool pictures)
{
    if (pictures && d->vctx && !d->video_drained) {
        for (;;) {
            int r = ff->avcodec_receive_frame(d->vctx, d->frame);
            if (r == AVERROR_EOF) d->video_drained = true;
            if (r < 0) break;
            bool ok = take_video(d, out, kept);
            ff->av_frame_unref(d->frame);
            if (ok) return MOVIE_STEP_VIDEO;
        }
    }
    if (d->actx && !d->audio_drained) {
        for (;;) {
            int r = ff->avcodec_receive_frame(d->actx, d->frame);
            if (r == AVERROR_EOF) d->audio_drained = true;
            if (r < 0) break;
            bool ok = take_audio(d, out);
            ff->av_frame_unref(d->frame);
            if (ok) return MOVIE_STEP_AUDIO;
        }
    }
    return -1;
}

// Hands a packet (null: the end of the file) to a decoder; false once the data is damaged beyond use
// (the decoders refused kMaxBadPackets in a row).
static bool send(AVCodecContext* ctx, const AVPacket* pkt, int* bad)
{
    const int s = ff->avcodec_send_packet(ctx, pkt);
    if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_EOF) return ++*bad <= kMaxBadPackets;
    *bad = 0;
    return true;
}

// Picture packets held while sound comes first, at most: a file that carries its sound this far behind
// its pictures has its pictures decoded on the way again.
constexpr size_t kMaxHeldPackets = 256;

static int step(MovieDecoder* d, MovieOutput* out, MoviePicture** kept, bool sound_first)
{
    *out = MovieOutput{};
    if (!d || d->ended) return MOVIE_STEP_END;
    int bad = 0;
    for (;;) {
        const bool hold = sound_first && d->actx && !d->audio_drained && d->held.size() < kMaxHeldPackets;
        int got = receive(d, out, kept, !hold);
        if (got >= 0) return got;
        bool ok = true;
        if (!hold && !d->held.empty()) {
            AVPacket* p = d->held.front();
            d->held.pop_front();
            ok = send(d->vctx, p, &bad);
            ff->av_packet_free(&p);
        } else if (d->read_ended) {
            // Everything is read: the decoders give what they still hold, then the movie ends.
            if (d->actx && !d->audio_flushed) {
                d->audio_flushed = true;
                ok = send(d->actx, nullptr, &bad);
            } else if (d->vctx && !hold && !d->video_flushed) {
                d->video_flushed = true;
                ok = send(d->vctx, nullptr, &bad);
            } else if (!hold || d->audio_drained) {
                d->ended = true;
                return MOVIE_STEP_END;
            } else {
                // Sound asked for after the audio decoder said all it had: nothing more can come.
                d->audio_drained = true;
            }
        } else if (ff->av_read_frame(d->fmt, d->pkt) < 0) {
            d->read_ended = true;  // the end of the file, or data that cannot be read
        } else if (d->pkt->stream_index == d->vstream && hold) {
            AVPacket* p = ff->av_packet_alloc();
            if (p) {
                ff->av_packet_move_ref(p, d->pkt);
                d->held.push_back(p);
            }
            ff->av_packet_unref(d->pkt);
        } else {
            AVCodecContext* ctx = d->pkt->stream_index == d->vstream   ? d->vctx
                                  : d->pkt->stream_index == d->astream ? d->actx
                                                                       : nullptr;
            if (ctx) ok = send(ctx, d->pkt, &bad);
            ff->av_packet_unref(d->pkt);
        }
        if (!ok) {
            d->ended = true;
            return MOVIE_STEP_END;
        }
    }
}

int movie_decoder_step(MovieDecoder* d, MovieOutput* out) { return step(d, out, nullptr, false); }

int movie_decoder_step_kept(MovieDecoder* d, MovieOutput* out, MoviePicture** picture, bool sound_first)
{
    *picture = nullptr;
    return step(d, out, picture, sound_first);
}

int movie_picture_convert(MovieDecoder* d, const MoviePicture* picture, uint32_t* pixels)
{
    if (!d || !picture || !pixels) return 1;
    return convert(d, &d->kept_sws, picture->frame, pixels) ? 0 : 1;
}

void movie_picture_free(MoviePicture* picture)
{
    if (!picture) return;
    ff->av_frame_free(&picture->frame);
    delete picture;
}

int movie_decoder_rewind(MovieDecoder* d)
{
    if (!d) return 1;
    // Back to the container's first stamp (AV_TIME_BASE units), where its pictures begin.
    const int64_t first = d->fmt->start_time != AV_NOPTS_VALUE ? d->fmt->start_time : 0;
    if (ff->av_seek_frame(d->fmt, -1, first, AVSEEK_FLAG_BACKWARD) < 0 &&
        ff->avformat_seek_file(d->fmt, -1, INT64_MIN, first, first, 0) < 0)
        return 1;
    if (d->vctx) ff->avcodec_flush_buffers(d->vctx);
    if (d->actx) ff->avcodec_flush_buffers(d->actx);
    if (d->swr) {
        ff->swr_close(d->swr);
        ff->swr_init(d->swr);
    }
    d->video_next_ms = d->audio_next_ms = 0;
    drop_held(d);
    d->read_ended = d->video_flushed = d->audio_flushed = false;
    d->video_drained = d->audio_drained = d->ended = false;
    return 0;
}

}  // namespace platform
