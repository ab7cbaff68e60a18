#pragma once
// Movie decoding: opens a movie file, and hands out its video frames as BGRA pictures (rows top to bottom)
// and its sound as 44100 Hz 16-bit stereo samples, in file order, each with its time in milliseconds.
// Movie files come from outside: damaged data ends opening with a failure or ends decoding early, never
// more.
#include <cstdint>
#include <string>

namespace platform {

struct MovieDecoder;

enum MovieStep { MOVIE_STEP_VIDEO = 0, MOVIE_STEP_AUDIO = 1, MOVIE_STEP_END = 2 };

// What movie_decoder_step produced. The pointers stay valid until the next step, rewind or close.
struct MovieOutput {
    const uint32_t* pixels;   // video: width x height BGRA
    int width, height;
    const int16_t* samples;   // audio: interleaved stereo
    uint32_t frames;          // audio: sample frames
    int64_t time_ms;          // start time of the picture or sound
    int64_t duration_ms;      // how long the picture stays or the sound lasts
};

constexpr int kMovieMaxSide = 8192;

// nullptr when the file cannot be opened or holds no stream we can decode; *error (may be null) then says
// why. The path is a native (UTF-8) path.
MovieDecoder* movie_decoder_open(const char* path, std::string* error);
void movie_decoder_close(MovieDecoder* dec);

int movie_decoder_has_video(const MovieDecoder* dec);
int movie_decoder_has_audio(const MovieDecoder* dec);
// Native picture size (0 x 0 without video).
void movie_decoder_video_size(const MovieDecoder* dec, int* w, int* h);

// Decodes on to the next picture or piece of sound. MOVIE_STEP_END at the end of the file, and also where
// the data is damaged beyond use (what was decoded before stays valid).
int movie_decoder_step(MovieDecoder* dec, MovieOutput* out);
// Back to the start of the file: 0, 1 when the file cannot seek.
int movie_decoder_rewind(MovieDecoder* dec);

// A picture kept as the decoder made it (about 1.5 bytes a pixel for most movies rather than BGRA's 4)
// until it is due: a player that decodes ahead holds its queue this way.
struct MoviePicture;
// As movie_decoder_step, but a picture comes as *picture with out->pixels null; it stays valid after the
// step, a rewind and the close of its decoder, until movie_picture_free. With sound_first the step decodes
// on to the next piece of sound, keeping the picture data read on the way undecoded for later steps (a file
// may carry its sound well behind its pictures); past a bounded amount of it, pictures come again.
int movie_decoder_step_kept(MovieDecoder* dec, MovieOutput* out, MoviePicture** picture, bool sound_first = false);
// Converts a kept picture into width x height BGRA pixels, exactly as movie_decoder_step would have: 0, or
// 1 when it cannot. Calls for one decoder come from one thread at a time, which may be another than the
// one that steps it.
int movie_picture_convert(MovieDecoder* dec, const MoviePicture* picture, uint32_t* pixels);
void movie_picture_free(MoviePicture* picture);

}  // namespace platform
