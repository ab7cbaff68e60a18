#pragma once
// CMOVIE_PLAYER: plays one movie file over the game window. The front holds a mode (0 play movies, 1 movies
// off: opening succeeds and nothing plays, other values: opening fails); the playback itself is done by its
// CMOVIE_DSHOW state: a worker thread decodes the file into a small queue of pictures and sound, and the
// frame's update shows the picture that is due and streams the sound into the mixer. Playback time follows
// the clock service (clock_ms), so a fake clock steps it; an update waits for the worker only until the
// picture that is due has been decoded, so the shown pictures depend on the clock alone.
#include <cstdint>
#include <vector>

namespace platform {
struct AudioBuffer;
struct AudioDevice;
struct MovieDecoder;
struct WINDOW;
}  // namespace platform

constexpr int MOVIE_STOPPED = 1;
constexpr int MOVIE_PLAYING = 2;
constexpr int MOVIE_PAUSED = 4;
constexpr int MOVIE_LOOPING = 0x100;

struct MOVIE_DECODE;  // the decoding worker and its queues (movie_player.cpp)

struct CMOVIE_DSHOW {
    MOVIE_DECODE* decode;      // null when closed
    int state;                 // MOVIE_STOPPED / MOVIE_PLAYING / MOVIE_PAUSED, with MOVIE_LOOPING
    platform::WINDOW* owner;
    int opened;
    // Video "window": where the picture lies in the owner's client area, and whether it is shown.
    int win_x, win_y, win_w, win_h;
    int visible;
    int video_w, video_h;      // native picture size (0 x 0 for a sound-only file)
    std::vector<uint32_t> picture;   // the picture shown now, video_w x video_h BGRA
    uint32_t picture_serial;         // counts picture changes (0: none yet)
    int64_t play_ms;           // playback position
    uint32_t last_clock;       // clock_ms at the last update while playing
    int complete;              // the end was reached and not yet reported
    // Sound: a looping mixer buffer filled ahead of its play cursor; what lies behind the cursor is
    // silenced, so a late update plays silence rather than sound from a second before.
    platform::AudioDevice* audio_device;
    platform::AudioBuffer* audio;
    uint32_t audio_write;      // next byte to fill
    std::vector<int16_t> audio_pending;  // decoded samples not yet in the buffer
    uint32_t audio_late;       // bytes of sound whose time the mixer passed in silence: dropped when decoded
    int32_t volume;            // hundredths of a decibel
};

struct CMOVIE_PLAYER {
    int mode;
    CMOVIE_DSHOW* dshow;
};

// The current picture for the presenter.
struct MOVIE_FRAME {
    const uint32_t* pixels;    // width x height BGRA, rows top to bottom
    int width, height;
    int x, y, w, h;            // where it goes in the owner's client area
    uint32_t serial;
};

void movie_construct(CMOVIE_PLAYER* p, int mode);
void movie_destruct(CMOVIE_PLAYER* p);
// The mixer the sound goes to (none: movies play silent). Takes effect at the next open.
void movie_set_audio_device(CMOVIE_PLAYER* p, platform::AudioDevice* dev);
// 0 opened, 1 failure (missing file, nothing decodable, or a mode other than 0 and 1).
int movie_open(CMOVIE_PLAYER* p, platform::WINDOW* owner, const char16_t* path);
void movie_play_pause(CMOVIE_PLAYER* p, int loop);
// Once per frame: advances playback; 1 while the movie goes on, 0 when it has finished.
int movie_update(CMOVIE_PLAYER* p);
int movie_is_active(const CMOVIE_PLAYER* p);
int movie_is_opened(const CMOVIE_PLAYER* p);
void movie_set_volume(CMOVIE_PLAYER* p, int volume, int master);
void movie_set_window_pos(CMOVIE_PLAYER* p, int left, int top, int width, int height);
void movie_close(CMOVIE_PLAYER* p);
// 0 with the picture to show now, 1 when there is none (closed, stopped, hidden or no video).
int movie_get_frame(const CMOVIE_PLAYER* p, MOVIE_FRAME* out);
// Draws the current picture, scaled to its place, into a width x height BGRA canvas (pitch in pixels) that
// stands for the owner's client area; the parts outside the picture are left as they are. 0, or 1 when
// there is nothing to draw.
int movie_draw(const CMOVIE_PLAYER* p, uint32_t* canvas, int width, int height, int pitch);

// The mixer volume for a movie volume and master volume (0-100 each), in hundredths of a decibel.
int32_t movie_volume_db(int volume, int master);

// The state's own operations.
void movie_dshow_construct(CMOVIE_DSHOW* d);
int movie_dshow_open(CMOVIE_DSHOW* d, platform::WINDOW* owner, const char16_t* path);
void movie_dshow_play_pause(CMOVIE_DSHOW* d, int loop);
int movie_poll(CMOVIE_DSHOW* d);
void movie_dshow_release(CMOVIE_DSHOW* d);
