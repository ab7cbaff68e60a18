/*
 * Answers questions about a path's disk space, permissions and link status, and replaces files by
 * writing a temporary copy and renaming it. Each function first converts the engine path with
 * fs_native_path and gives its failure or "no" answer when that does not work. The free-space and
 * can-hold checks accept paths that do not exist yet: they climb with step_up until a system call
 * succeeds.
 */
#include "platform/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "platform/fs.h"

// One folder up, trailing separators dropped first; false when there is nothing above.
static bool step_up(std::string* native)
{
    while (native->size() > 1 && native->back() == '/') native->pop_back();
    // "a/b" becomes "a", then ".", where the climb ends. For "/a" the slash itself is kept, giving
    // "/" and not an empty path.
    size_t slash = native->rfind('/');
    if (slash == std::string::npos) {
        if (*native == ".") return false;
        *native = ".";
    } else {
        native->resize(slash == 0 ? 1 : slash);
    }
    return true;
}

int fs_free_bytes(const char16_t* path, uint64_t* bytes)
{
    *bytes = 0;
    std::string native;
    if (!fs_native_path(path, &native)) return 1;
    // Walk up to the nearest folder that exists.
    for (;;) {
        struct statvfs sv;
        if (statvfs(native.c_str(), &sv) == 0) {
            *bytes = uint64_t(sv.f_bavail) * uint64_t(sv.f_frsize);
            return 0;
        }
        if (!step_up(&native)) return 1;
    }
}

int fs_folder_can_hold(const char16_t* folder)
{
    std::string native;
    if (!fs_native_path(folder, &native)) return 0;
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    for (;;) {
        struct stat st;
        // The first ancestor that answers decides, so a file in that place gives 0 without
        // climbing further. Making entries in a folder needs both write and search permission.
        if (stat(native.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) && access(native.c_str(), W_OK | X_OK) == 0 ? 1 : 0;
        if (!step_up(&native)) return 0;
    }
}

int fs_is_link(const char16_t* path)
{
    std::string native;
    if (!fs_native_path(path, &native)) return 0;
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat st;
    // The trailing separators had to go first: with one, lstat would follow the link and describe
    // its target.
    return lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? 1 : 0;
}

int fs_make_read_only(const char16_t* path)
{
    std::string native;
    struct stat st;
    if (!fs_native_path(path, &native) || stat(native.c_str(), &st) != 0) return 1;
    // Masking with 07777 drops the file type bits and keeps the special ones; 0644 becomes 0444.
    return chmod(native.c_str(), st.st_mode & 07777 & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? 0 : 1;
}

int fs_copy_file(const char16_t* from, const char16_t* to)
{
    std::string src, dst;
    if (!fs_native_path(from, &src) || !fs_native_path(to, &dst)) return 1;
    // O_NOFOLLOW makes the open fail when the source is a link. The type is then checked on the
    // open descriptor, so it is that of the very file being read.
    int in = open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return 1;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return 1;
    }
    std::string tmp = dst + ".zemcopy";
    // Clears what an interrupted copy left behind, because O_EXCL refuses an existing name.
    unlink(tmp.c_str());
    int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return 1;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the rest is offered again.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf + done, size_t(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    close(in);
    // The data must be on disk before the rename, or a power cut could leave the target's name on
    // incomplete content. The mode is set here because the file was created as 0600.
    if (ok) ok = fchmod(out, st.st_mode & 0777) == 0 && fsync(out) == 0;
    // Closing can still report a write error, so it counts before the rename.
    if (close(out) != 0) ok = false;
    if (ok) ok = rename(tmp.c_str(), dst.c_str()) == 0;
    if (!ok) {
        unlink(tmp.c_str());
        return 1;
    }
    fs_observe("rename", dst);
    // The rename reaches the disk before the copy counts as done.
    const size_t slash = dst.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : dst.substr(0, slash == 0 ? 1 : slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;
    const bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced) return 1;
    fs_observe("sync-folder", folder);
    return 0;
}
