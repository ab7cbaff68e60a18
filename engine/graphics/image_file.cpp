// File access of the codecs, over CFILE.
#include "engine/base/file.h"
#include "engine/graphics/image.h"

#include <string>

#include "platform/fs.h"

// Gives the codecs file access by path: no handle outlives a call, and a null or empty path is
// turned away before the file system is asked.
int img_read_file_at(const char16_t* path, uint32_t offset, void* dst, uint32_t size)
{
    if (!path || !path[0]) return 1;
    CFILE f;
    file_construct(&f, path, 1);
    if (file_open(&f, GENERIC_READ)) return 1;
    uint32_t got = 0;
    // A short read is a failure too, so 0 means dst is full.
    int bad = file_read_at(&f, dst, offset, size, &got, 1) || got != size;
    file_close(&f);
    return bad;
}

int img_write_file_at(const char16_t* path, uint32_t offset, const void* src, uint32_t size)
{
    if (!path || !path[0] || file_exists(path, 1) != 0) return 1;
    CFILE f;
    file_construct(&f, path, 1);
    if (file_open(&f, GENERIC_WRITE)) return 1;
    int bad = file_write_at(&f, src, offset, size);
    // The close stands first so a failed write cannot skip it.
    return file_close_checked(&f) || bad;
}

// 0 means empty or unopenable alike.
uint32_t img_file_size(const char16_t* path)
{
    if (!path || !path[0]) return 0;
    CFILE f;
    file_construct(&f, path, 1);
    if (file_open(&f, GENERIC_READ)) return 0;
    uint32_t size = file_size(&f);
    file_close(&f);
    return size;
}

int img_replace_file(const char16_t* path, const void* data, size_t size)
{
    // Past this limit the cast would wrap: 0x100000001 would become 1 byte.
    if (!path || !path[0] || size > 0xFFFFFFFFu) return 1;
    return file_write_replace(path, 1, data, uint32_t(size));
}

int img_same_file(const char16_t* a, const char16_t* b)
{
    std::string x, y;
    // Unresolvable paths count as different.
    if (!a || !b || !a[0] || !b[0] || !fs_resolved_path(a, &x) || !fs_resolved_path(b, &y)) return 0;
    return x == y ? 1 : 0;
}
