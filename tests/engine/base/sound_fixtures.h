#pragma once
// Sound fixtures made on the fly: WAVE files built byte by byte and Ogg Vorbis files encoded with oggenc.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace soundfix {

inline void put16(std::string& s, uint16_t v) { s.append({char(v), char(v >> 8)}); }
inline void put32(std::string& s, uint32_t v) { s.append({char(v), char(v >> 8), char(v >> 16), char(v >> 24)}); }

inline std::string chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    put32(s, uint32_t(body.size()));
    s += body;
    if (body.size() & 1) s += '\0';
    return s;
}

inline std::string fmt_body(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1)
{
    std::string f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * bits / 8);
    put16(f, uint16_t(channels * bits / 8));
    put16(f, bits);
    return f;
}

inline std::string pcm_bytes(const std::vector<int16_t>& samples)
{
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

// RIFF WAVE of the given chunks (after "WAVE").
inline std::string riff(const std::string& chunks)
{
    std::string s = "RIFF";
    put32(s, uint32_t(4 + chunks.size()));
    return s + "WAVE" + chunks;
}

inline std::string wave(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples)
{
    return riff(chunk("fmt ", fmt_body(channels, rate, 16)) + chunk("data", pcm_bytes(samples)));
}

// Interleaved frames where frame i of channel c holds (i * 7 + c * 1000) % 30000.
inline std::vector<int16_t> counting(int frames, int channels)
{
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) v.push_back(int16_t((i * 7 + c * 1000) % 30000));
    return v;
}

// A sine of `period` frames, amplitude 8000, on every channel.
inline std::vector<int16_t> sine(int frames, int channels, int period)
{
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v.push_back(int16_t(std::lrint(8000.0 * std::sin(2.0 * M_PI * i / period))));
    return v;
}

// Encodes samples to Ogg Vorbis with the given comments ("NAME=value"); returns the path ("" on failure).
inline std::string ogg(const testsupport::TempDir& dir, const std::string& name, uint16_t channels, uint32_t rate,
                       const std::vector<int16_t>& samples, const std::vector<std::string>& comments = {})
{
    const std::string wav = dir.file(name + ".src.wav");
    const std::string out = dir.file(name);
    if (!testsupport::write_file(wav, wave(channels, rate, samples))) return "";
    std::string cmd = "oggenc -Q -q 6";
    for (const std::string& c : comments) cmd += " -c '" + c + "'";
    cmd += " -o '" + out + "' '" + wav + "'";
    return std::system(cmd.c_str()) == 0 ? out : "";
}

inline std::u16string wide(const std::string& native) { return fs_utf8_to_utf16(native); }

}  // namespace soundfix
