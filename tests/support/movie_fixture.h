/*
 * Muxes a short synthetic clip whose content follows from the frame number, so a test can work out
 * what a decoder should return. One loop makes a picture and its share of sound per frame period.
 * Raw pictures and PCM go to the muxer directly, while MPEG-4 pictures pass through an encoder
 * that may hold them back and is drained after each frame and once more at the end. A single
 * success flag runs through all steps: after a failure nothing more is written, but the cleanup
 * still runs.
 */
#pragma once
// Writes tiny movie files for tests: solid-colour pictures (frame i has colour movie_fixture_color(i)) and
// an optional tone, muxed as raw video and PCM sound into a NUT file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace testsupport {

struct MovieFixture {
    int width = 8, height = 6;
    int frames = 5;
    int fps = 10;
    int audio_rate = 22050;  // 0: no sound
    int audio_channels = 1;
    bool video = true;
    bool mpeg4 = false;  // pictures coded as MPEG-4 (a moving gradient) instead of raw solid colours
    int first_frame = 0;  // frame periods before the first raw picture (its time), as a stream that starts late
    bool sound_after_pictures = false;  // raw pictures only: all sound written after the last picture
};

// 0x00RRGGBB of frame i: clearly different neighbouring frames.
inline uint32_t movie_fixture_color(int i)
{
    static const uint32_t colors[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF, 0x808080};
    // The colours repeat after eight frames, so frame 8 is red again like frame 0. The index must
    // not be negative.
    return colors[i % 8];
}

// Returns false if the encoder is missing or if opening, encoding or writing fails. A failure
// after the file was opened can leave a partial file at the path.
inline bool write_movie_fixture(const std::string& path, const MovieFixture& m)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "nut", path.c_str()) < 0) return false;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    AVCodecContext* enc = nullptr;
    if (m.video && m.mpeg4) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        enc = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!enc) {
            avformat_free_context(fmt);
            return false;
        }
        enc->width = m.width;
        enc->height = m.height;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->time_base = AVRational{1, m.fps};
        enc->framerate = AVRational{m.fps, 1};
        enc->bit_rate = 8000000;
        enc->gop_size = 12;
        // This flag has to be set before the encoder opens. The stream parameters are copied after
        // that, because opening is what produces the codec's header data.
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        vs = avformat_new_stream(fmt, nullptr);
        if (avcodec_open2(enc, codec, nullptr) < 0 || avcodec_parameters_from_context(vs->codecpar, enc) < 0) {
            avcodec_free_context(&enc);
            avformat_free_context(fmt);
            return false;
        }
        vs->time_base = enc->time_base;
        vs->avg_frame_rate = AVRational{m.fps, 1};
    } else if (m.video) {
        vs = avformat_new_stream(fmt, nullptr);
        // Raw pictures need no encoder, so the stream is described by hand.
        vs->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        vs->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
        vs->codecpar->format = AV_PIX_FMT_BGRA;
        vs->codecpar->codec_tag = avcodec_pix_fmt_to_codec_tag(AV_PIX_FMT_BGRA);
        vs->codecpar->width = m.width;
        vs->codecpar->height = m.height;
        vs->time_base = AVRational{1, m.fps};
        vs->avg_frame_rate = AVRational{m.fps, 1};
    }
    if (m.audio_rate > 0) {
        as = avformat_new_stream(fmt, nullptr);
        as->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        as->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        as->codecpar->sample_rate = m.audio_rate;
        av_channel_layout_default(&as->codecpar->ch_layout, m.audio_channels);
        as->codecpar->bits_per_coded_sample = 16;
        as->codecpar->block_align = 2 * m.audio_channels;
        as->time_base = AVRational{1, m.audio_rate};
    }
    bool ok = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
    // Whole samples only: 22050 / 10 gives 2205, but at 12 frames per second 1837.5 becomes 1837
    // and the sound ends slightly before the pictures.
    int samples_per_frame = m.audio_rate > 0 ? m.audio_rate / m.fps : 0;
    std::vector<AVPacket*> late;  // sound packets held for the end
    // Coded pictures go out as the encoder hands them over.
    auto drain = [&](bool flush) {
        // A null frame tells the encoder that no more input follows, which makes it release the
        // pictures it still holds. It accepts no frames afterwards.
        if (flush) avcodec_send_frame(enc, nullptr);
        AVPacket* pkt = av_packet_alloc();
        while (ok && avcodec_receive_packet(enc, pkt) == 0) {
            // Writing the header may have changed the stream's time base, so the encoder's
            // frame-based times are converted to the one now in force.
            av_packet_rescale_ts(pkt, enc->time_base, vs->time_base);
            pkt->stream_index = vs->index;
            ok = av_interleaved_write_frame(fmt, pkt) >= 0;
        }
        av_packet_free(&pkt);
    };
    for (int i = 0; ok && i < m.frames; ++i) {
        if (enc) {
            AVFrame* f = av_frame_alloc();
            f->format = enc->pix_fmt;
            f->width = m.width;
            f->height = m.height;
            ok = av_frame_get_buffer(f, 0) >= 0;
            // Rows are addressed through linesize, since the frame buffer may pad them beyond the
            // width. The brightness pattern shifts by 8 per frame and wraps at 256.
            for (int y = 0; ok && y < m.height; ++y)
                for (int x = 0; x < m.width; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t(x + y + 8 * i);
            // The two colour planes of YUV420P have half the width and half the height.
            for (int y = 0; ok && y < m.height / 2; ++y)
                for (int x = 0; x < m.width / 2; ++x) {
                    f->data[1][y * f->linesize[1] + x] = uint8_t(128 + ((x + 4 * i) & 63));
                    f->data[2][y * f->linesize[2] + x] = uint8_t(128 - ((y + 2 * i) & 63));
                }
            f->pts = i;
            if (ok) ok = avcodec_send_frame(enc, f) >= 0;
            av_frame_free(&f);
            drain(false);
        } else if (vs) {
            std::vector<uint8_t> pic(size_t(m.width) * m.height * 4);
            uint32_t c = movie_fixture_color(i);
            for (size_t p = 0; p < pic.size(); p += 4) {
                pic[p] = uint8_t(c);
                pic[p + 1] = uint8_t(c >> 8);
                pic[p + 2] = uint8_t(c >> 16);
                pic[p + 3] = 0xFF;
            }
            AVPacket* pkt = av_packet_alloc();
            av_new_packet(pkt, int(pic.size()));
            std::memcpy(pkt->data, pic.data(), pic.size());
            pkt->stream_index = vs->index;
            // With first_frame 3 at 10 frames per second, picture 0 is stamped 0.3 s. The sound is
            // not shifted and still starts at 0.
            pkt->pts = pkt->dts = av_rescale_q(i + m.first_frame, AVRational{1, m.fps}, vs->time_base);
            pkt->duration = av_rescale_q(1, AVRational{1, m.fps}, vs->time_base);
            pkt->flags |= AV_PKT_FLAG_KEY;
            // The interleaving call may queue and reorder packets by time. The plain one writes in
            // call order, which keeps the pictures ahead of the held sound.
            ok = (m.sound_after_pictures ? av_write_frame(fmt, pkt) : av_interleaved_write_frame(fmt, pkt)) >= 0;
            av_packet_free(&pkt);
        }
        if (as && ok) {
            std::vector<int16_t> pcm(size_t(samples_per_frame) * m.audio_channels);
            // A square wave that changes sign every 10 samples, about 1100 Hz at 22050. It
            // restarts at -8000 with each frame.
            for (int s = 0; s < samples_per_frame; ++s)
                for (int ch = 0; ch < m.audio_channels; ++ch)
                    pcm[size_t(s) * m.audio_channels + ch] = ((s / 10) % 2) ? 8000 : -8000;
            AVPacket* pkt = av_packet_alloc();
            av_new_packet(pkt, int(pcm.size() * 2));
            std::memcpy(pkt->data, pcm.data(), pcm.size() * 2);
            pkt->stream_index = as->index;
            pkt->pts = pkt->dts = av_rescale_q(int64_t(i) * samples_per_frame, AVRational{1, m.audio_rate}, as->time_base);
            pkt->duration = samples_per_frame;
            pkt->flags |= AV_PKT_FLAG_KEY;
            if (m.sound_after_pictures)
                late.push_back(pkt);
            else
                ok = av_interleaved_write_frame(fmt, pkt) >= 0, av_packet_free(&pkt);
        }
    }
    // The plain write leaves the packet with the caller, so each one is freed here, even once an
    // earlier failure has stopped the writing.
    for (AVPacket* pkt : late) {
        ok = ok && av_write_frame(fmt, pkt) >= 0;
        av_packet_free(&pkt);
    }
    if (enc) {
        drain(true);
        avcodec_free_context(&enc);
    }
    // The trailer also flushes packets still queued for interleaving, so it must come after the
    // last drain and before the file is closed.
    if (ok) ok = av_write_trailer(fmt) >= 0;
    if (fmt->pb) avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}

}  // namespace testsupport
