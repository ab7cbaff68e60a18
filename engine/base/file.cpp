/*
 * Opens, reads, writes and times files through the platform's fs layer, taking paths in ANSI or
 * wide form. file_construct stores a path, file_open converts it to wide text and stores the
 * handle, and the calls after that work on that handle. Both close whatever was open before, so
 * one CFILE can be used again for another file. Most calls give 0 for success and 1 for failure;
 * file_size gives the size itself, and 0 when there is none to read.
 */
#include "engine/base/file.h"

#include <cstring>

#include "engine/base/str.h"
#include "platform/fs.h"

int file_path_to_wide(const void* path, int wide, char16_t out[FILE_PATH_CHARS])
{
    out[0] = 0;
    if (!path) return 1;
    if (wide == 0) return str_ansi_to_wide(out, static_cast<const char*>(path), FILE_PATH_CHARS) > 0 ? 0 : 1;
    const char16_t* w = static_cast<const char16_t*>(path);
    size_t n = 0;
    while (w[n]) {
        // The terminator must fit too: 259 characters pass, a 260th makes n reach 260 and the path
        // is refused instead of cut.
        if (++n >= size_t(FILE_PATH_CHARS)) return 1;
    }
    std::memcpy(out, w, (n + 1) * sizeof(char16_t));
    return 0;
}

int path_name_is_confined(const void* name, int plain, int wide)
{
    char16_t w[FILE_PATH_CHARS];
    if (file_path_to_wide(name, wide, w) != 0 || !w[0] || !fs_name_is_contained(w)) return 0;
    for (const char16_t* c = w; *c; ++c) {
        // A colon is refused in both modes; with plain set, "a/b" fails here as well.
        if (*c == u':' || (plain && (*c == u'\\' || *c == u'/'))) return 0;
    }
    return 1;
}

CFILE::~CFILE() { file_close(this); }

void file_construct(CFILE* f, const void* path, int wide)
{
    file_close(f);
    f->wide = wide == 0 ? 0 : 1;
    // The copy loops stop after 259 characters and write no terminator, so it comes from this
    // clearing.
    std::memset(f->path, 0, sizeof f->path);
    if (!path) return;
    if (f->wide) {
        const char16_t* w = static_cast<const char16_t*>(path);
        char16_t* d = reinterpret_cast<char16_t*>(f->path);
        for (int i = 0; i < FILE_PATH_CHARS - 1 && w[i]; ++i) d[i] = w[i];
    } else {
        const char* a = static_cast<const char*>(path);
        for (int i = 0; i < FILE_PATH_CHARS - 1 && a[i]; ++i) f->path[i] = a[i];
    }
}

int file_open(CFILE* f, uint32_t access)
{
    file_close(f);
    char16_t wpath[FILE_PATH_CHARS];
    if (file_path_to_wide(f->path, f->wide, wpath) != 0) return 1;
    int flags;
    if (access == GENERIC_READ) {
        flags = FS_OPEN_READ;
    } else {
        // Anything but pure read access creates a missing file. The truncate flag is not passed,
        // so existing content is kept.
        flags = FS_OPEN_CREATE | FS_OPEN_WRITE;
        if (access & GENERIC_READ) flags |= FS_OPEN_READ;
    }
    int fd = fs_open(wpath, flags);
    if (fd < 0) return 1;
    f->handle = fd;
    return 0;
}

static int fd_of(const CFILE* f) { return f->handle == FILE_HANDLE_CLOSED ? -1 : int(f->handle); }

int file_read_at(CFILE* f, void* buffer, uint32_t offset, uint32_t count, uint32_t* read, int seek)
{
    if (read) *read = 0;
    int fd = fd_of(f);
    if (fd < 0) return 1;
    // With seek 0 the offset is ignored and the read goes on from the current position.
    if (seek && fs_seek(fd, offset, 0, nullptr) != 0) return 1;
    return fs_read(fd, buffer, count, read);
}

int file_write_at(CFILE* f, const void* buffer, uint32_t offset, uint32_t count)
{
    int fd = fd_of(f);
    if (fd < 0 || fs_seek(fd, offset, 0, nullptr) != 0) return 1;
    uint32_t done = 0;
    // A short write counts as a failure.
    return fs_write(fd, buffer, count, &done) != 0 || done != count ? 1 : 0;
}

int file_seek(CFILE* f, uint32_t distance, uint32_t* position, uint32_t method)
{
    if (position) *position = 0;
    uint64_t pos = 0;
    int fd = fd_of(f);
    if (fd < 0 || method > FILE_END || fs_seek(fd, int64_t(distance), int(method), &pos) != 0) return 1;
    if (position) *position = uint32_t(pos);
    return 0;
}

uint32_t file_size(CFILE* f)
{
    uint64_t size = 0;
    int fd = fd_of(f);
    if (fd < 0 || fs_size(fd, &size) != 0) return 0;
    return uint32_t(size);
}

int file_get_time(CFILE* f, SYSTEMTIME* out)
{
    *out = SYSTEMTIME{};
    int64_t seconds = 0;
    int fd = fd_of(f);
    if (fd < 0 || fs_get_mtime(fd, &seconds) != 0) return 1;
    clock_unix_to_local(seconds, out);
    return 0;
}

int file_set_time(CFILE* f, const SYSTEMTIME* local)
{
    int64_t seconds = 0;
    int fd = fd_of(f);
    if (fd < 0 || clock_local_to_unix(local, &seconds) != 0) return 1;
    return fs_set_mtime(fd, seconds);
}

// The descriptor is released even when close reports an error (it cannot be closed again safely).
void file_close(CFILE* f) { file_close_checked(f); }

int file_close_checked(CFILE* f)
{
    int fd = fd_of(f);
    if (fd < 0) return 0;
    // Marked closed before the close itself, so a later call, such as the destructor's, finds
    // nothing to do.
    f->handle = FILE_HANDLE_CLOSED;
    return fs_close(fd);
}
