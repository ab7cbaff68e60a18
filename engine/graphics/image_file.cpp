// File access of the codecs. Stand-in over stdio until the engine's file layer is available.
#include "engine/graphics/image.h"

#include <cstdio>
#include <string>

namespace {

std::string to_native(const char16_t* path)
{
    std::string out;
    for (; path && *path; ++path) {
        char32_t c = *path;
        if (c >= 0xD800 && c < 0xDC00 && path[1] >= 0xDC00 && path[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (path[1] - 0xDC00);
            ++path;
        }
        if (c == u'\\') c = u'/';
        if (c < 0x80) out += char(c);
        else if (c < 0x800) out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
        else if (c < 0x10000) out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        else out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

int img_read_file_at(const char16_t* path, uint32_t offset, void* dst, uint32_t size)
{
    FILE* f = std::fopen(to_native(path).c_str(), "rb");
    if (!f) return 1;
    bool ok = std::fseek(f, long(offset), SEEK_SET) == 0 && std::fread(dst, 1, size, f) == size;
    std::fclose(f);
    return ok ? 0 : 1;
}

int img_write_file_at(const char16_t* path, uint32_t offset, const void* src, uint32_t size)
{
    FILE* f = std::fopen(to_native(path).c_str(), "r+b");
    if (!f) return 1;
    bool ok = std::fseek(f, long(offset), SEEK_SET) == 0 && std::fwrite(src, 1, size, f) == size;
    ok = (std::fclose(f) == 0) && ok;
    return ok ? 0 : 1;
}

uint32_t img_file_size(const char16_t* path)
{
    FILE* f = std::fopen(to_native(path).c_str(), "rb");
    if (!f) return 0;
    long n = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : 0;
    std::fclose(f);
    return n > 0 && n <= 0xFFFFFFFFL ? uint32_t(n) : 0;
}

int img_replace_file(const char16_t* path, const void* data, size_t size)
{
    FILE* f = std::fopen(to_native(path).c_str(), "wb");
    if (!f) return 1;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = (std::fclose(f) == 0) && ok;
    return ok ? 0 : 1;
}
