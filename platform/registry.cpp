/*
 * Keeps each key as a small text file that is read whole on every call; nothing is cached except
 * the root override, which a lock guards. Reading and writing both turn the key into a file path
 * with key_file and split the file with read_lines. A write rebuilds the full text in memory, puts
 * it into a temporary file beside the key file and renames that over the old one, so a reader
 * finds either the old or the new content.
 */
#include "platform/registry.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/fs.h"

namespace {

std::mutex g_root_lock;
std::string g_root_override;

constexpr uint32_t MAX_KEY_FILE = 1 << 20;

bool key_file(const char16_t* key, std::u16string* out)
{
    // This check must come before the key is joined to the root, as it keeps the path inside the
    // root folder.
    if (!fs_name_is_contained(key)) return false;
    std::u16string root;
    if (regstore_root(&root) != 0) return false;
    *out = root + key;
    while (!out->empty() && (out->back() == u'\\' || out->back() == u'/')) out->pop_back();
    *out += u".reg";
    return out->size() < size_t(FS_MAX_PATH);
}

bool read_lines(const std::u16string& file, std::vector<std::string>* lines)
{
    lines->clear();
    int fd = fs_open(file.c_str(), FS_OPEN_READ);
    if (fd < 0) return false;
    uint64_t size = 0;
    std::string text;
    // A file over 1 MiB (1 << 20 bytes) counts as unreadable, which also bounds the allocation
    // below.
    bool ok = fs_size(fd, &size) == 0 && size <= MAX_KEY_FILE;
    if (ok) {
        text.resize(size_t(size));
        uint32_t got = 0;
        ok = size == 0 || (fs_read(fd, text.data(), uint32_t(size), &got) == 0 && got == size);
    }
    fs_close(fd);
    if (!ok) return false;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        // The last line may lack its line break; it then runs to the end of the text.
        if (j == std::string::npos) j = text.size();
        std::string line = text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
        i = j + 1;
    }
    return true;
}

// Folds only A to Z; the bytes of other UTF-8 characters must match exactly.
bool same_name(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool has_break(const std::string& s) { return s.find('\n') != std::string::npos || s.find('\r') != std::string::npos; }

}  // namespace

int regstore_root(std::u16string* out)
{
    out->clear();
    std::string native;
    {
        std::lock_guard<std::mutex> hold(g_root_lock);
        native = g_root_override;
    }
    if (native.empty()) {
        const char* env = std::getenv("ZEM_REGISTRY");
        // A relative path in the variable is ignored, and the default folder is used.
        if (env && env[0] == '/') native = env;
    }
    if (native.empty()) {
        std::u16string data;
        if (fs_user_data_dir(&data) != 0) return 1;
        *out = data + u"zemadv\\registry\\";
        return out->size() < size_t(FS_MAX_PATH) ? 0 : 1;
    }
    if (native.back() != '/') native += '/';
    return fs_engine_path(native, out) ? 0 : 1;
}

void regstore_set_root(const char* native_folder)
{
    std::lock_guard<std::mutex> hold(g_root_lock);
    g_root_override = native_folder ? native_folder : "";
}

int regstore_read(const char16_t* key, const char16_t* name, std::u16string* value)
{
    value->clear();
    std::u16string file;
    std::vector<std::string> lines;
    if (!name || !key_file(key, &file) || !read_lines(file, &lines)) return 1;
    std::string wanted = fs_utf16_to_utf8(name);
    // The first matching line wins. For the name "a", the line "a=b=c" gives "b=c", since only the
    // first "=" separates.
    for (const std::string& line : lines) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || !same_name(line.substr(0, eq), wanted)) continue;
        *value = fs_utf8_to_utf16(line.substr(eq + 1));
        return 0;
    }
    return 1;
}

int regstore_write(const char16_t* key, const char16_t* name, const char16_t* value)
{
    std::u16string file;
    if (!name || !name[0] || !value || !key_file(key, &file)) return 1;
    std::string n = fs_utf16_to_utf8(name), v = fs_utf16_to_utf8(value);
    if (n.find('=') != std::string::npos || has_break(n) || has_break(v)) return 1;
    std::vector<std::string> lines;
    int is_folder = 0;
    // A missing file just starts with no lines. An existing one that cannot be read must stop the
    // write, or its other values would be replaced by this single one.
    if (!read_lines(file, &lines) && fs_stat(file.c_str(), &is_folder) == 0) return 1;  // there but unreadable
    bool replaced = false;
    std::string text;
    for (const std::string& line : lines) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && same_name(line.substr(0, eq), n)) {
            // The first match keeps its place with the new value; later duplicates are dropped.
            if (replaced) continue;
            text += n + "=" + v + "\n";
            replaced = true;
        } else if (!line.empty()) {
            text += line + "\n";
        }
    }
    if (!replaced) text += n + "=" + v + "\n";
    // Folders of the key.
    for (size_t i = 1; i < file.size(); ++i) {
        // Creates the folders from the outside in: for "a\b\c.reg" first "a", then "a\b". Results
        // are not checked, because a folder may already exist; if one is still missing, opening
        // the temporary file fails.
        if (file[i] == u'\\' && file[i - 1] != u'\\') fs_mkdir(file.substr(0, i).c_str());
    }
    std::u16string tmp = file + u".tmp";
    int fd = fs_open(tmp.c_str(), FS_OPEN_WRITE | FS_OPEN_CREATE | FS_OPEN_TRUNCATE);
    if (fd < 0) return 1;
    uint32_t done = 0;
    // The data is synced before the rename, so that the final name does not come to stand for
    // content that has not reached the disk.
    bool ok = fs_write(fd, text.data(), uint32_t(text.size()), &done) == 0 && done == text.size() && fs_sync(fd) == 0;
    if (fs_close(fd) != 0) ok = false;
    if (ok) ok = fs_rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) {
        fs_unlink(tmp.c_str());
        return 1;
    }
    // The new value counts as written once the rename has reached the disk.
    const size_t cut = file.find_last_of(u'\\');
    return cut == std::u16string::npos || fs_sync_folder(file.substr(0, cut + 1).c_str()) == 0 ? 0 : 1;
}
