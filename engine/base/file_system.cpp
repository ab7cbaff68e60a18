// File-system helpers: folder trees, program and special folders, existence and time tests, creation,
// deletion and whole-file replacement.
#include <cstring>
#include <string>

#include "engine/base/file.h"
#include "engine/base/str.h"
#include "platform/fs.h"

static size_t wlen(const char16_t* s)
{
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Writes a wide folder path into a destination of the flag's form.
static int put_path(const std::u16string& path, void* dest, int wide)
{
    // size() leaves out the terminator, so 259 characters is the longest path that fits.
    if (path.size() >= size_t(FILE_PATH_CHARS)) return 1;
    if (wide) {
        std::memcpy(dest, path.c_str(), (path.size() + 1) * sizeof(char16_t));
        return 0;
    }
    return str_wide_to_ansi(static_cast<char*>(dest), path.c_str(), FILE_PATH_CHARS) > 0 ? 0 : 1;
}

// Creates each missing ancestor in turn, then the folder itself, and only that last step decides
// the result. For "C:\a\b\" it makes "C:\a" and then "C:\a\b".
int dir_create_tree(const void* folder, int wide)
{
    char16_t p[FILE_PATH_CHARS];
    if (file_path_to_wide(folder, wide, p) != 0 || !p[0]) return 1;
    size_t n = wlen(p);
    // A single separator, the root, becomes empty here and is refused below.
    if (p[n - 1] == u'\\' || p[n - 1] == u'/') p[--n] = 0;
    if (n == 0) return 1;
    // Ancestors from the root down; their results do not matter.
    for (size_t i = 1; i < n; ++i) {
        if (p[i] != u'\\' && p[i] != u'/') continue;
        // A separator after a drive colon or after another separator ends no new folder name. The
        // loop starts at 1, so a leading separator is passed over too.
        if (p[i - 1] == u':' || p[i - 1] == u'\\' || p[i - 1] == u'/') continue;
        // The path is cut in place, which makes p the ancestor for one call; the separator must be
        // put back before the scan goes on.
        char16_t saved = p[i];
        p[i] = 0;
        fs_mkdir(p);
        p[i] = saved;
    }
    if (fs_mkdir(p) == 0) return 0;
    int is_folder = 0;
    // A failed creation is fine if a folder is already there. A plain file of that name still
    // gives 1.
    if (fs_stat(p, &is_folder) == 0 && is_folder) return FILE_ALREADY_EXISTS;
    return 1;
}

int path_module_dir(const char16_t* module, void* dest, int wide)
{
    std::u16string dir;
    if (fs_module_dir(&dir) != 0) return 1;
    return put_path(dir, dest, wide);
}

int path_special_folder(void* window, int csidl, void* dest, int wide)
{
    std::u16string dir;
    int r = 1;
    switch (csidl) {
    case CSIDL_PERSONAL: r = fs_documents_dir(&dir); break;
    // These three ids share one folder, the platform's user data folder.
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_PROGRAM_FILES: r = fs_user_data_dir(&dir); break;
    default: break;
    }
    // An id not listed above leaves r at 1, so the call fails and dest is not written.
    if (r != 0) return 1;
    return put_path(dir, dest, wide);
}

int file_exists(const void* path, int wide)
{
    char16_t p[FILE_PATH_CHARS];
    int is_folder = 0;
    // 0 means the file is there, so the result must not be read as a truth value. A folder of that
    // name and a path that does not convert both give 1.
    if (file_path_to_wide(path, wide, p) != 0 || fs_stat(p, &is_folder) != 0 || is_folder) return 1;
    return 0;
}

static int create_new(const char16_t* p)
{
    // Exclusive creation fails on an existing file, so its content cannot be touched.
    int fd = fs_open(p, FS_OPEN_READ | FS_OPEN_WRITE | FS_OPEN_CREATE | FS_OPEN_EXCLUSIVE);
    if (fd < 0) return 1;
    fs_close(fd);
    return 0;
}

int file_create_empty(const void* path, int wide)
{
    char16_t p[FILE_PATH_CHARS];
    if (file_path_to_wide(path, wide, p) != 0 || !p[0]) return 1;
    if (create_new(p) == 0) return 0;
    // The kind is not asked for, so a folder with this name also counts as already there.
    if (fs_stat(p, nullptr) == 0) return FILE_ALREADY_EXISTS;
    // Create the folder tree of the path's folder and try once more.
    char16_t dir[FILE_PATH_CHARS];
    std::memcpy(dir, p, sizeof dir);
    size_t cut = 0;
    for (size_t i = 0; dir[i]; ++i) {
        // cut ends up just past the last separator: "save/a/x.dat" gives 7 and the folder
        // "save/a/". It stays 0 for a bare name, which has no folder to create.
        if (dir[i] == u'\\' || dir[i] == u'/') cut = i + 1;
    }
    if (cut > 0) {
        dir[cut] = 0;
        dir_create_tree(dir, 1);
    }
    return create_new(p);
}

// A folder deletion must name a folder below the top level: not empty, not the root or a folder right
// under it, and with no "." or ".." part.
static int folder_path_is_deletable(const char16_t* p)
{
    size_t n = wlen(p);
    if (n == 0) return 0;
    size_t i = 0, parts = 0;
    // The drive prefix is skipped so that it does not count as a part.
    if (n >= 2 && p[1] == u':') i = 2;
    bool absolute = i < n && (p[i] == u'\\' || p[i] == u'/');
    while (i < n) {
        while (i < n && (p[i] == u'\\' || p[i] == u'/')) ++i;
        size_t j = i;
        while (j < n && p[j] != u'\\' && p[j] != u'/') ++j;
        if (j > i) {
            size_t len = j - i;
            if ((len == 1 && p[i] == u'.') || (len == 2 && p[i] == u'.' && p[i + 1] == u'.')) return 0;
            ++parts;
        }
        i = j;
    }
    // Absolute and drive paths need two parts, relative ones need one. "C:\game" has one part and
    // is refused, "C:\game\save" has two and passes, and so does "save".
    return parts >= (absolute || (n >= 2 && p[1] == u':') ? 2u : 1u) ? 1 : 0;
}

int file_delete(const void* path, int folder, int wide)
{
    char16_t p[FILE_PATH_CHARS];
    if (file_path_to_wide(path, wide, p) != 0 || !p[0]) return 1;
    if (!folder) {
        int is_folder = 0;
        // A folder is deleted only when the caller asks for one with the folder flag.
        if (fs_stat(p, &is_folder) == 0 && is_folder) return 1;
        // The read-only mark is lifted first so that it does not stop the unlink.
        if (fs_is_read_only(p)) fs_make_writable(p);
        return fs_unlink(p);
    }
    if (!folder_path_is_deletable(p)) return 1;
    // Folders go to the platform's trash, while single files are unlinked directly.
    return fs_trash(p);
}

static int compare_time(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    const uint16_t x[6] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond};
    const uint16_t y[6] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond};
    // The fields run from year to second, so the first difference decides: a later year wins
    // whatever the month.
    for (int i = 0; i < 6; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

int file_is_newer_than(const char16_t* path, SYSTEMTIME* out, const SYSTEMTIME* reference)
{
    *out = SYSTEMTIME{};
    CFILE f;
    file_construct(&f, path, 1);
    // A file that cannot be opened or timed counts as not newer, and out stays zeroed.
    if (file_open(&f, GENERIC_READ) != 0) return 0;
    int r = file_get_time(&f, out);
    file_close(&f);
    if (r != 0) return 0;
    // Equal times give 0; the file must be later by at least a second.
    return compare_time(*out, *reference) > 0 ? 1 : 0;
}

int file_replace_open(FILE_REPLACE* r, const void* path, int wide)
{
    r->fd = -1;
    // Stays 1 until the temporary file is open, so writes after a failed open are refused.
    r->failed = 1;
    if (file_path_to_wide(path, wide, r->path) != 0 || !r->path[0]) return 1;
    size_t n = 0, cut = 0;
    for (; r->path[n]; ++n) {
        if (r->path[n] == u'\\' || r->path[n] == u'/') cut = n + 1;
    }
    // Leaves room for ".tmp" and the terminator: 255 characters become 259 and fit, 256 are
    // refused.
    if (n + 4 >= size_t(FILE_PATH_CHARS)) return 1;
    std::memcpy(r->tmp, r->path, n * sizeof(char16_t));
    std::memcpy(r->tmp + n, u".tmp", 5 * sizeof(char16_t));
    if (cut > 0) {
        std::memcpy(r->folder, r->path, cut * sizeof(char16_t));
        r->folder[cut] = 0;
        dir_create_tree(r->folder, 1);
    } else {
        // A bare name lies in the current folder, and the commit needs a folder name to sync.
        r->folder[0] = u'.', r->folder[1] = 0;
    }
    // Truncation discards what an interrupted earlier write may have left in the temporary file.
    r->fd = fs_open(r->tmp, FS_OPEN_WRITE | FS_OPEN_CREATE | FS_OPEN_TRUNCATE);
    if (r->fd < 0) return 1;
    r->failed = 0;
    return 0;
}

int file_replace_write(FILE_REPLACE* r, const void* data, uint32_t size)
{
    if (r->failed || r->fd < 0) return 1;
    uint32_t done = 0;
    // The failure sticks: later writes are refused and the commit removes the temporary file.
    if (fs_write(r->fd, data, size, &done) != 0 || done != size) r->failed = 1;
    return r->failed;
}

int file_replace_commit(FILE_REPLACE* r)
{
    if (r->fd < 0) return 1;
    // The order matters: data is synced and the file closed before the rename, so the old file is
    // replaced only by a complete one.
    int failed = r->failed || fs_sync(r->fd) != 0;
    if (fs_close(r->fd) != 0) failed = 1;
    r->fd = -1;
    if (!failed) failed = fs_rename(r->tmp, r->path) != 0;
    if (failed) {
        fs_unlink(r->tmp);
        return 1;
    }
    // The rename itself reaches the disk before the write counts as done.
    fs_sync_folder(r->folder);
    return 0;
}

void file_replace_abort(FILE_REPLACE* r)
{
    // After a commit or a failed open fd is -1, so an abort then does nothing.
    if (r->fd < 0) return;
    fs_close(r->fd);
    r->fd = -1;
    fs_unlink(r->tmp);
}

int file_write_replace(const void* path, int wide, const void* data, uint32_t size)
{
    FILE_REPLACE r;
    if (file_replace_open(&r, path, wide)) return 1;
    // The result can be ignored because the commit checks the failed flag.
    file_replace_write(&r, data, size);
    return file_replace_commit(&r);
}

int file_rename(const void* from, const void* to, int wide)
{
    char16_t a[FILE_PATH_CHARS], b[FILE_PATH_CHARS];
    if (file_path_to_wide(from, wide, a) != 0 || file_path_to_wide(to, wide, b) != 0 || !a[0] || !b[0]) return 1;
    return fs_rename(a, b);
}
