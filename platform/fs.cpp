/*
 * Turns engine paths into Linux paths and runs POSIX calls on the result. The path functions start
 * with fs_native_path, which corrects the case of names against the disk, so even a simple path
 * call may read folders first. Handles are plain file descriptors, owned by the caller until
 * fs_close. The folder getters go the other way: they build a Linux path and give it to
 * folder_result, which returns it in engine form. The state shared by the whole process is the
 * program folder override, under a mutex, and the observer, in an atomic.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

// ---- text ----------------------------------------------------------------------------------------

static void put_utf8(std::string& out, uint32_t c)
{
    // The value picks the length: one byte below 0x80, two below 0x800, three below 0x10000, else
    // four. U+20AC takes the third case and gives E2 82 AC. The caller replaces lone surrogates
    // first, so none is encoded here.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Stops after length units or at a zero unit, whichever comes first. The default length therefore
// suits a terminated string, while fs_native_path can pass one part out of the middle of a path.
// Null gives an empty string.
std::string fs_utf16_to_utf8(const char16_t* text, size_t length)
{
    std::string out;
    if (!text) return out;
    for (size_t i = 0; i < length && text[i]; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00) {
            // A high surrogate in the last place gets 0 here, which fails the range test below,
            // instead of a read past length.
            char16_t low = (i + 1 < length) ? text[i + 1] : 0;
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xDC00 && c < 0xE000) {
            c = 0xFFFD;
        }
        put_utf8(out, c);
    }
    return out;
}

// After a bad sequence the scan moves on by one byte, so the bytes behind it are tried again as
// the start of a character. The overlong pair C0 AF thus comes out as two U+FFFD.
std::u16string fs_utf8_to_utf16(const std::string& text)
{
    std::u16string out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uint32_t c = s[i];
        // The top bits of the first byte tell how many bytes follow: 110 means one, 1110 two,
        // 11110 three. -1 marks a byte that cannot start a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The smallest value that needs this many bytes; anything below it is an overlong form and
        // is refused further down. The value is not used when extra is 0.
        uint32_t min = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        // A sequence cut off by the end of the text is refused here, before the loop below could
        // read past it.
        if (extra < 0 || i + size_t(extra) >= n) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        if (extra > 0) {
            // Removes the length marker from the first byte: the mask is 0x1F, 0x0F or 0x07 for
            // one, two or three following bytes.
            c &= (0x3F >> extra);
            bool ok = true;
            for (int k = 1; k <= extra; ++k) {
                if ((s[i + size_t(k)] & 0xC0) != 0x80) { ok = false; break; }
                c = (c << 6) | (s[i + size_t(k)] & 0x3F);
            }
            if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
                out += char16_t(0xFFFD);
                ++i;
                continue;
            }
        }
        i += size_t(extra) + 1;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// ---- path translation ------------------------------------------------------------------------------

static bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }

// Folds ASCII letters alone and compares other bytes exactly, so accented letters that differ in
// case do not match. The result does not depend on the locale.
static bool same_name_nocase(const std::string& a, const char* b)
{
    size_t n = a.size();
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Finds the existing spelling of `name` inside `folder` when the exact one does not exist. The first
// match in byte order wins so that the choice is stable.
static bool resolve_name(const std::string& folder, std::string& name)
{
    std::string full = (folder.empty() ? std::string(".") : folder);
    std::string probe = folder + name;
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as an existing
    // name.
    if (lstat(probe.c_str(), &st) == 0) return true;
    DIR* d = opendir(full.c_str());
    if (!d) return false;
    std::string best;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (same_name_nocase(name, e->d_name) && (!found || std::strcmp(e->d_name, best.c_str()) < 0)) {
            best = e->d_name;
            found = true;
        }
    }
    closedir(d);
    // Without a match the name keeps the spelling it was given.
    if (found) name = best;
    return found;
}

// Walks the path part by part and appends each to the result, which then serves as the folder in
// which the next part is looked up. The output is empty on failure. Success does not mean that the
// file exists.
bool fs_native_path(const char16_t* path, std::string* out)
{
    out->clear();
    if (!path || !path[0]) return false;
    size_t len = 0;
    while (path[len]) {
        // The limit includes the terminator: 259 characters pass, 260 fail.
        if (++len >= size_t(FS_MAX_PATH)) return false;
    }
    size_t i = 0;
    std::string result;
    // "C:\" style drives name the root.
    if (len >= 2 && path[1] == u':' && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
        i = 2;
        result = "/";
        while (i < len && is_sep(path[i])) ++i;
    } else if (is_sep(path[0])) {
        result = "/";
        while (i < len && is_sep(path[i])) ++i;
    }
    bool resolving = true;
    while (i < len) {
        size_t j = i;
        while (j < len && !is_sep(path[j])) ++j;
        std::string name = fs_utf16_to_utf8(path + i, j - i);
        // The first name that is not found ends the lookup, since nothing below it can exist;
        // later parts are appended as given. This is how the path of a file still to be made gets
        // through. "." and ".." are passed on unresolved.
        if (resolving && name != "." && name != "..") resolving = resolve_name(result, name);
        result += name;
        // A run of separators becomes one "/", and one at the end is kept.
        if (j < len) result += '/';
        i = j;
        while (i < len && is_sep(path[i])) ++i;
    }
    *out = result;
    return true;
}

bool fs_engine_path(const std::string& native, std::u16string* out)
{
    std::u16string w = fs_utf8_to_utf16(native);
    for (auto& c : w) {
        if (c == u'/') c = u'\\';
    }
    if (w.size() >= size_t(FS_MAX_PATH)) {
        out->clear();
        return false;
    }
    *out = w;
    return true;
}

// Works on the text alone and does not touch the disk. A part is refused when it is exactly "." or
// "..", so "a..b" passes while "a\..\b" does not.
int fs_name_is_contained(const char16_t* name)
{
    if (!name || !name[0] || is_sep(name[0])) return 0;
    if (name[1] == u':') return 0;
    size_t i = 0;
    while (name[i]) {
        size_t j = i;
        while (name[j] && !is_sep(name[j])) ++j;
        size_t n = j - i;
        if ((n == 1 && name[i] == u'.') || (n == 2 && name[i] == u'.' && name[i + 1] == u'.')) return 0;
        i = j;
        while (name[i] && is_sep(name[i])) ++i;
    }
    return 1;
}

// realpath fails when a part of the path is missing, and this then returns false with the output
// untouched. Given a null buffer it allocates the result, which has to be freed here.
bool fs_resolved_path(const char16_t* path, std::string* out)
{
    std::string native;
    if (!fs_native_path(path, &native)) return false;
    char* r = realpath(native.c_str(), nullptr);
    if (!r) return false;
    *out = r;
    free(r);
    return true;
}

int fs_path_is_under(const char16_t* path, const char16_t* folder)
{
    std::string p, f;
    if (!fs_resolved_path(path, &p) || !fs_resolved_path(folder, &f)) return 0;
    // The separator at the end keeps a sibling with the same beginning out: "/a/bc" does not start
    // with "/a/b/". The folder itself is not under itself either.
    if (f.empty() || f.back() != '/') f += '/';
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 ? 1 : 0;
}

// ---- well-known folders ----------------------------------------------------------------------------

static std::mutex g_module_lock;
// Empty means that there is no override.
static std::string g_module_override;

void fs_set_module_dir(const char* native_folder)
{
    std::lock_guard<std::mutex> hold(g_module_lock);
    g_module_override = native_folder ? native_folder : "";
}

// Puts the closing separator on before the conversion, so that it counts towards the length limit.
// An empty path is a failure.
static int folder_result(std::string native, std::u16string* out)
{
    if (native.empty()) return 1;
    if (native.back() != '/') native += '/';
    return fs_engine_path(native, out) ? 0 : 1;
}

int fs_module_dir(std::u16string* out)
{
    out->clear();
    std::string dir;
    {
        // The lock is held just for the copy; the rest works on the local string.
        std::lock_guard<std::mutex> hold(g_module_lock);
        dir = g_module_override;
    }
    if (dir.empty()) {
        char buf[PATH_MAX];
        // readlink writes no terminator, so one byte of the buffer is held back for it.
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return 1;
        buf[n] = 0;
        dir = buf;
        size_t slash = dir.rfind('/');
        if (slash == std::string::npos) return 1;
        dir.resize(slash + 1);
    }
    return folder_result(dir, out);
}

int fs_data_dir(std::u16string* out)
{
    if (fs_module_dir(out) != 0) return 1;
    *out += u"base\\";
    // The folder may have fitted before "base\" was added and not after, so the length is tested
    // again.
    if (out->size() >= size_t(FS_MAX_PATH)) {
        out->clear();
        return 1;
    }
    return 0;
}

static std::string home_dir()
{
    const char* h = std::getenv("HOME");
    return h && *h ? std::string(h) : std::string();
}

// Reads XDG_DOCUMENTS_DIR from the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs).
static std::string documents_from_user_dirs(const std::string& home)
{
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    std::string file = (cfg && *cfg) ? std::string(cfg) : home + "/.config";
    file += "/user-dirs.dirs";
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return {};
    std::string result;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        const char key[] = "XDG_DOCUMENTS_DIR=\"";
        // The key has to stand at the very start of the line, so a commented-out entry is passed
        // over.
        if (std::strncmp(line, key, sizeof key - 1) != 0) continue;
        std::string v = line + sizeof key - 1;
        size_t q = v.find('"');
        if (q == std::string::npos) break;
        v.resize(q);
        // With a home of "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
        if (v.compare(0, 5, "$HOME") == 0) v = home + v.substr(5);
        if (!v.empty() && v[0] == '/') result = v;
        // The first entry with this key decides. If its value is not absolute the result stays
        // empty and the caller falls back to ~/Documents.
        break;
    }
    std::fclose(f);
    return result;
}

// A relative path in the variable is ignored, as if it were not set.
int fs_documents_dir(std::u16string* out)
{
    out->clear();
    const char* env = std::getenv("XDG_DOCUMENTS_DIR");
    if (env && env[0] == '/') return folder_result(env, out);
    std::string home = home_dir();
    if (home.empty()) return 1;
    std::string dir = documents_from_user_dirs(home);
    if (dir.empty()) dir = home + "/Documents";
    return folder_result(dir, out);
}

int fs_user_data_dir(std::u16string* out)
{
    out->clear();
    const char* env = std::getenv("XDG_DATA_HOME");
    if (env && env[0] == '/') return folder_result(env, out);
    std::string home = home_dir();
    if (home.empty()) return 1;
    return folder_result(home + "/.local/share", out);
}

// ---- handles ---------------------------------------------------------------------------------------

int fs_open(const char16_t* path, int flags)
{
    std::string native;
    if (!fs_native_path(path, &native)) return -1;
    // Without FS_OPEN_WRITE the file is opened for reading, even when FS_OPEN_READ is missing too.
    int mode = (flags & FS_OPEN_WRITE) ? ((flags & FS_OPEN_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (flags & FS_OPEN_CREATE) mode |= O_CREAT;
    if (flags & FS_OPEN_EXCLUSIVE) mode |= O_EXCL;
    if (flags & FS_OPEN_TRUNCATE) mode |= O_TRUNC;
    int fd = open(native.c_str(), mode | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat st;
    // Linux lets a folder be opened for reading, so folders have to be turned away here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int fs_close(int fd) { return fd >= 0 && close(fd) == 0 ? 0 : 1; }

// One read may return less than asked for, so it is repeated until count bytes or the end of the
// file. Reaching the end is a success with done below count; on failure done holds what had
// arrived.
int fs_read(int fd, void* buffer, uint32_t count, uint32_t* done)
{
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = read(fd, static_cast<char*>(buffer) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (done) *done = total;
            return 1;
        }
        if (n == 0) break;
        total += uint32_t(n);
    }
    if (done) *done = total;
    return 0;
}

int fs_write(int fd, const void* buffer, uint32_t count, uint32_t* done)
{
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = write(fd, static_cast<const char*>(buffer) + total, count - total);
        // A signal interrupted the call before anything was written, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (done) *done = total;
            return 1;
        }
        total += uint32_t(n);
    }
    if (done) *done = total;
    return 0;
}

int fs_seek(int fd, int64_t distance, int whence, uint64_t* position)
{
    int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
    if (w < 0) return 1;
    off_t r = lseek(fd, off_t(distance), w);
    if (r < 0) return 1;
    if (position) *position = uint64_t(r);
    return 0;
}

// Pipes and devices have no meaningful size, so anything but a regular file fails.
int fs_size(int fd, uint64_t* size)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    *size = uint64_t(st.st_size);
    return 0;
}

int fs_get_mtime(int fd, int64_t* seconds)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return 1;
    *seconds = int64_t(st.st_mtim.tv_sec);
    return 0;
}

int fs_set_mtime(int fd, int64_t seconds)
{
    struct timespec t[2];
    t[0].tv_sec = 0;
    // Leaves the access time as it is; just the second entry, the write time, is set.
    t[0].tv_nsec = UTIME_OMIT;
    t[1].tv_sec = time_t(seconds);
    t[1].tv_nsec = 0;
    return futimens(fd, t) == 0 ? 0 : 1;
}

int fs_sync(int fd) { return fsync(fd) == 0 ? 0 : 1; }

static std::atomic<FS_OBSERVER> g_observer{nullptr};

void fs_set_observer(FS_OBSERVER observer) { g_observer = observer; }

void fs_observe(const char* op, const std::string& native_path)
{
    // Loaded once into a local, so that another thread clearing the observer cannot make it null
    // between the test and the call.
    if (FS_OBSERVER o = g_observer.load()) o(op, native_path);
}

// Linux flushes a folder through a descriptor opened on it. The observer hears of it after the
// flush has succeeded.
int fs_sync_folder(const char16_t* folder)
{
    std::string native;
    if (!fs_native_path(folder, &native)) return 1;
    int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;
    int r = fsync(fd) == 0 ? 0 : 1;
    close(fd);
    if (r == 0) fs_observe("sync-folder", native);
    return r;
}

// ---- path operations -------------------------------------------------------------------------------

int fs_stat(const char16_t* path, int* is_folder)
{
    std::string native;
    struct stat st;
    if (!fs_native_path(path, &native) || stat(native.c_str(), &st) != 0) return 1;
    if (is_folder) *is_folder = S_ISDIR(st.st_mode) ? 1 : 0;
    return 0;
}

int fs_mkdir(const char16_t* path)
{
    std::string native;
    if (!fs_native_path(path, &native) || mkdir(native.c_str(), 0755) != 0) return 1;
    fs_observe("mkdir", native);
    return 0;
}

int fs_rmdir(const char16_t* path)
{
    std::string native;
    if (!fs_native_path(path, &native)) return 1;
    return rmdir(native.c_str()) == 0 ? 0 : 1;
}

int fs_unlink(const char16_t* path)
{
    std::string native;
    if (!fs_native_path(path, &native)) return 1;
    return unlink(native.c_str()) == 0 ? 0 : 1;
}

// A path that cannot be examined gives 0, so 0 does not prove that the file exists.
int fs_is_read_only(const char16_t* path)
{
    std::string native;
    struct stat st;
    if (!fs_native_path(path, &native) || stat(native.c_str(), &st) != 0) return 0;
    return (st.st_mode & S_IWUSR) ? 0 : 1;
}

int fs_make_writable(const char16_t* path)
{
    std::string native;
    struct stat st;
    if (!fs_native_path(path, &native) || stat(native.c_str(), &st) != 0) return 1;
    if (st.st_mode & S_IWUSR) return 0;
    // Keeps the other permission bits and adds the owner's write bit: 0444 becomes 0644.
    return chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0 ? 0 : 1;
}

int fs_rename(const char16_t* from, const char16_t* to)
{
    std::string a, b;
    if (!fs_native_path(from, &a) || !fs_native_path(to, &b) || rename(a.c_str(), b.c_str()) != 0) return 1;
    fs_observe("rename", b);
    return 0;
}

// Empties a folder depth first, since rmdir needs it empty. lstat makes a link to a folder count
// as a link, so the link goes and its target stays. One failure does not stop the rest, but the
// result is then 1.
static int remove_tree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return 1;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? 0 : 1;
    DIR* d = opendir(path.c_str());
    if (!d) return 1;
    int failed = 0;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        failed |= remove_tree(path + "/" + e->d_name);
    }
    closedir(d);
    if (rmdir(path.c_str()) != 0) failed = 1;
    return failed;
}

int fs_trash(const char16_t* path)
{
    std::string native;
    if (!fs_native_path(path, &native)) return 1;
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat st;
    if (lstat(native.c_str(), &st) != 0) return 1;
    std::u16string data;
    std::string trash;
    if (fs_user_data_dir(&data) == 0 && fs_native_path(data.c_str(), &trash)) {
        trash += "Trash";
        // Makes the missing parent folders one by one. The results are ignored because the folders
        // usually exist; a real failure shows when the info file is opened.
        for (size_t i = 1; i < trash.size(); ++i) {
            if (trash[i] == '/') mkdir(trash.substr(0, i).c_str(), 0700);
        }
        mkdir(trash.c_str(), 0700);
        std::string files = trash + "/files", info = trash + "/info";
        mkdir(files.c_str(), 0700);
        mkdir(info.c_str(), 0700);
        size_t slash = native.rfind('/');
        std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
        char* abs = realpath(native.c_str(), nullptr);
        std::string original = abs ? abs : native;
        free(abs);
        for (int n = 0; n < 1000; ++n) {
            std::string name = n ? base + "." + std::to_string(n) : base;
            std::string info_path = info + "/" + name + ".trashinfo";
            // O_EXCL claims the name in one step, so two processes cannot take the same one. If
            // "a.txt" is taken, "a.txt.1" is tried next.
            int fd = open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) continue;
            char when[32];
            time_t now = time(nullptr);
            struct tm tmv;
            localtime_r(&now, &tmv);
            strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tmv);
            std::string text = "[Trash Info]\nPath=" + original + "\nDeletionDate=" + when + "\n";
            bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
            close(fd);
            if (ok && rename(native.c_str(), (files + "/" + name).c_str()) == 0) return 0;
            // The item did not reach the trash, so its info file must not stay behind.
            unlink(info_path.c_str());
            break;
        }
    }
    return remove_tree(native);
}

// Names are sorted by their UTF-8 bytes before conversion, so upper case ASCII comes before lower
// case, whatever order the disk gives.
int fs_list_dir(const char16_t* folder, std::vector<FS_DIR_ITEM>* out)
{
    out->clear();
    std::string native;
    if (!fs_native_path(folder, &native)) return 1;
    DIR* d = opendir(native.c_str());
    if (!d) return 1;
    if (!native.empty() && native.back() != '/') native += '/';
    std::vector<std::pair<std::string, int>> names;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        struct stat st;
        int is_folder = 0;
        // stat follows links, so a link to a folder is listed as a folder. An entry that cannot be
        // examined is listed as a file.
        if (stat((native + e->d_name).c_str(), &st) == 0) is_folder = S_ISDIR(st.st_mode) ? 1 : 0;
        names.emplace_back(e->d_name, is_folder);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (auto& n : names) out->push_back({fs_utf8_to_utf16(n.first), n.second});
    return 0;
}
