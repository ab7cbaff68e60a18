/*
 * Lets a program find out whether it is the first running under a given name. Opening picks a
 * folder, turns the name into a file name there and tries to lock that file; the open descriptor
 * is the handle and carries the lock, so the owner must keep it until it closes it.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/fs.h"

// The runtime folder: XDG_RUNTIME_DIR, else /tmp/zem-<uid>, which must be ours and private.
static std::string runtime_dir()
{
    const char* env = std::getenv("XDG_RUNTIME_DIR");
    if (env && env[0] == '/') return env;
    std::string dir = "/tmp/zem-" + std::to_string(getuid());
    // The result is ignored because the folder usually exists already; the checks below decide
    // whether it can be used.
    mkdir(dir.c_str(), 0700);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
    if ((st.st_mode & 077) != 0) return {};
    return dir;
}

// A file name from the instance name: letters, digits and non-ASCII text kept, everything else "_".
static std::string lock_file_name(const char16_t* name)
{
    std::string text = fs_utf16_to_utf8(name);
    std::string out = "zem-";
    for (unsigned char c : text) {
        bool keep = c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '_';
        out += keep ? char(c) : '_';
    }
    // With ".lock" added the name has at most 205 bytes, within the usual limit of 255.
    if (out.size() > 200) out.resize(200);
    return out + ".lock";
}

int instance_lock_open(const char16_t* name, int* owner)
{
    *owner = 0;
    if (!name) return -1;
    std::string dir = runtime_dir();
    if (dir.empty()) return -1;
    std::string path = dir + "/" + lock_file_name(name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) *owner = 1;
    return fd;
}

void instance_lock_close(int handle)
{
    if (handle >= 0) close(handle);
}
