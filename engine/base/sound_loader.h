#pragma once
// Sound decoders: Ogg Vorbis (through vorbisfile) and RIFF WAVE PCM, both giving 16-bit (or the file's 8-bit)
// PCM for the sound buffers. A sound is read from a whole file or from a window of it (an archive entry).
#include <cstddef>
#include <cstdint>

struct CFILE;
struct OggVorbis_File;

// Wave format as stored in a WAVE file's "fmt " chunk (16 bytes).
struct WAVE_FORMAT {
    uint16_t format_tag;  // 1 = PCM
    uint16_t channels;
    uint32_t sample_rate;
    uint32_t bytes_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;
};
static_assert(sizeof(WAVE_FORMAT) == 16);
static_assert(offsetof(WAVE_FORMAT, sample_rate) == 4 && offsetof(WAVE_FORMAT, block_align) == 12);

constexpr int SOUND_FORMAT_PCM = 1;
constexpr int SOUND_FORMAT_OGG = 2;

class CSOUND_LOADER {
public:
    virtual ~CSOUND_LOADER() = default;
    virtual void close() = 0;
    virtual int is_open() = 0;
    // Decoded PCM; 0 when not open.
    virtual int read(void* buffer, uint32_t bytes, uint32_t* out_read) = 0;
    virtual int seek(int64_t frame) = 0;
    virtual int64_t tell() = 0;
    virtual int is_end() = 0;
    virtual void noop() {}
    virtual int format_kind() { return -1; }
    virtual int has_image() { return 0; }
    virtual void get_format(WAVE_FORMAT* out) = 0;
    virtual WAVE_FORMAT get_format_copy()
    {
        WAVE_FORMAT f;
        get_format(&f);
        return f;
    }
    virtual int64_t total_frames() = 0;
    virtual int64_t total_bytes() = 0;
    virtual int copy_image(void* dst, uint32_t bytes) { return 0; }
    virtual int64_t default_loop_start() { return 0; }
    virtual int64_t default_loop_end() { return total_frames(); }
    virtual void get_loop_points(int32_t* start, int32_t* end)
    {
        *start = -1;
        *end = -1;
    }
    virtual void get_mute_region(int32_t* start, int32_t* end)
    {
        *start = -1;
        *end = -1;
    }
};

// A window of a file: the bytes [base, base + size). Positions are 64-bit; the file itself is 32-bit.
struct FILE_WINDOW {
    CFILE* file = nullptr;
    int64_t base = 0;
    int64_t size = 0;
    int64_t pos = 0;  // read position relative to base
};

// Opens the file read-only. With offset 0 the window is the whole file (size ignored); otherwise it starts
// at offset and has the given size, cut at the end of the file. 1 when opened.
int snd_window_open(FILE_WINDOW* w, const char16_t* path, int64_t offset, int64_t size);
void snd_window_close(FILE_WINDOW* w);
int snd_window_is_open(const FILE_WINDOW* w);
size_t snd_window_read_cb(void* ptr, size_t size, size_t count, void* datasource);
int snd_window_seek_cb(void* datasource, int64_t offset, int whence);
int snd_window_close_cb(void* datasource);
long snd_window_tell_cb(void* datasource);

class CSOUND_LOADER_OGG : public CSOUND_LOADER {
public:
    CSOUND_LOADER_OGG();
    ~CSOUND_LOADER_OGG() override;
    void close() override;
    int is_open() override { return open_; }
    int read(void* buffer, uint32_t bytes, uint32_t* out_read) override;
    int seek(int64_t frame) override;
    int64_t tell() override;
    int is_end() override { return end_flag; }
    int format_kind() override { return SOUND_FORMAT_OGG; }
    void get_format(WAVE_FORMAT* out) override { *out = format; }
    int64_t total_frames() override { return total; }
    int64_t total_bytes() override { return total * format.block_align; }
    void get_loop_points(int32_t* start, int32_t* end) override
    {
        *start = loop_start;
        *end = loop_end;
    }
    void get_mute_region(int32_t* start, int32_t* end) override
    {
        *start = mute_start;
        *end = mute_end;
    }

    FILE_WINDOW window;
    OggVorbis_File* vf = nullptr;  // vorbisfile state while open
    WAVE_FORMAT format{};
    int64_t total = 0;
    int32_t loop_start = -1, loop_end = -1;
    int32_t mute_start = -1, mute_end = -1;
    int end_flag = 0;
    int open_ = 0;
};

void snd_ogg_construct(CSOUND_LOADER_OGG* ogg);
// 1 when opened; 0 when already open, when the file or the stream cannot be opened or is not seekable.
int snd_ogg_open(CSOUND_LOADER_OGG* ogg, const char16_t* path, int64_t offset, int64_t size);
void snd_ogg_read_loop_marks(CSOUND_LOADER_OGG* ogg);
// Fills the buffer from the decoding position; with the loop flag the range [loop start, loop end) repeats
// until the buffer is full. *more becomes 0 when the stream has ended. Returns the bytes produced.
uint32_t snd_ogg_decode_looping(CSOUND_LOADER_OGG* ogg, void* buffer, uint32_t bytes, int loop, int32_t loop_start,
                                int32_t loop_end, int* more);

class CSOUND_LOADER_PCM : public CSOUND_LOADER {
public:
    CSOUND_LOADER_PCM();
    ~CSOUND_LOADER_PCM() override;
    void close() override;
    int is_open() override { return open_; }
    int read(void* buffer, uint32_t bytes, uint32_t* out_read) override;
    int seek(int64_t frame) override;
    int64_t tell() override;
    int is_end() override { return open_ && remaining == 0; }
    int format_kind() override { return SOUND_FORMAT_PCM; }
    void get_format(WAVE_FORMAT* out) override { *out = format; }
    int64_t total_frames() override { return open_ ? data_size / format.block_align : 0; }
    int64_t total_bytes() override { return total_frames() * format.block_align; }

    CFILE* file = nullptr;
    WAVE_FORMAT format{};
    uint8_t open_ = 0;
    uint32_t data_start = 0;
    uint32_t read_pos = 0;
    uint32_t data_size = 0;
    uint32_t remaining = 0;
};

void snd_pcm_construct(CSOUND_LOADER_PCM* pcm);
// Opens the RIFF WAVE that starts `offset` bytes into the file. 1 when opened.
int snd_pcm_open(CSOUND_LOADER_PCM* pcm, const char16_t* path, uint32_t offset);
