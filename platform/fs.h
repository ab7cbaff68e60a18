#pragma once
// File system service: the one place where engine paths become Linux paths.
//
// Engine paths keep the Windows form: UTF-16, backslashes, at most 260 characters with the terminator,
// folders ending in "\". Here "\" (and "/") become "/", each name is matched case-insensitively against
// the names that exist (data made on Windows says "Graphic.dat" where the file is "graphic.dat"), and the
// text becomes UTF-8. An engine path that begins with "\" (or a drive such as "C:\") is absolute; others
// are relative to the current folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int FS_MAX_PATH = 260;

// UTF-16 <-> UTF-8 (unpaired surrogates and bad UTF-8 become U+FFFD).
std::string fs_utf16_to_utf8(const char16_t* text, size_t length = size_t(-1));
std::u16string fs_utf8_to_utf16(const std::string& text);

// Engine path -> Linux path. False for a null or empty path or one of 260 characters or more.
bool fs_native_path(const char16_t* path, std::string* out);
// Linux path -> engine form ("/" becomes "\"); false when the result would not fit in 260 characters.
bool fs_engine_path(const std::string& native, std::u16string* out);

// 1 when the name is safe to join under a folder: not empty, not absolute (no leading separator, no
// drive), and no "." or ".." part. Names that data supplies pass this before they are joined.
int fs_name_is_contained(const char16_t* name);
// The Linux path of an existing file or folder with every symbolic link and "." or ".." resolved.
bool fs_resolved_path(const char16_t* path, std::string* out);
// 1 when the path names something inside the folder (both resolved through symbolic links; the path
// must exist).
int fs_path_is_under(const char16_t* path, const char16_t* folder);

// Program folder (folder of /proc/self/exe), data folder (program folder + "base\") and the user's
// Documents folder (XDG_DOCUMENTS_DIR, the user-dirs file, else ~/Documents), in engine form with a
// trailing "\". 0 on success, 1 on failure.
int fs_module_dir(std::u16string* out);
int fs_data_dir(std::u16string* out);
int fs_documents_dir(std::u16string* out);
// Per-user data folder (XDG_DATA_HOME, else ~/.local/share), engine form with a trailing "\".
int fs_user_data_dir(std::u16string* out);
// Tests and tools: use this Linux folder as the program folder (null restores /proc/self/exe).
void fs_set_module_dir(const char* native_folder);

// Open file handles (-1 = none).
enum {
    FS_OPEN_READ = 1,
    FS_OPEN_WRITE = 2,
    FS_OPEN_CREATE = 4,     // create when missing
    FS_OPEN_EXCLUSIVE = 8,  // with FS_OPEN_CREATE: fail when the file exists
    FS_OPEN_TRUNCATE = 16,
};
int fs_open(const char16_t* path, int flags);
int fs_close(int fd);                                              // 0, 1 on failure
int fs_read(int fd, void* buffer, uint32_t count, uint32_t* done);  // 0, 1 on failure
int fs_write(int fd, const void* buffer, uint32_t count, uint32_t* done);
// whence 0 start, 1 current, 2 end. 0 and the new position, 1 on failure.
int fs_seek(int fd, int64_t distance, int whence, uint64_t* position);
// 0 with the size when the handle is a regular file, else 1.
int fs_size(int fd, uint64_t* size);
// Last-write time in seconds since 1970 (UTC). 0, 1 on failure.
int fs_get_mtime(int fd, int64_t* seconds);
int fs_set_mtime(int fd, int64_t seconds);
int fs_sync(int fd);
// Flushes a folder's entries (a rename or deletion in it) to the disk. 0, 1 on failure.
int fs_sync_folder(const char16_t* folder);
// Tests: every rename ("rename", the new name), folder made ("mkdir") and folder synced ("sync-folder") is
// told to the observer with its Linux path, so that a test can work out what a power cut would keep. Null
// stops the reports. fs_observe reports one (also for the platform's other services).
using FS_OBSERVER = void (*)(const char* op, const std::string& native_path);
void fs_set_observer(FS_OBSERVER observer);
void fs_observe(const char* op, const std::string& native_path);

// Path operations: 0 success, 1 failure.
int fs_stat(const char16_t* path, int* is_folder);  // 0 when the path exists
int fs_mkdir(const char16_t* path);                 // 1 also when it exists
int fs_rmdir(const char16_t* path);                 // empty folders only
int fs_unlink(const char16_t* path);
int fs_make_writable(const char16_t* path);         // adds the owner's write permission when missing
int fs_is_read_only(const char16_t* path);          // 1 when the owner may not write
int fs_rename(const char16_t* from, const char16_t* to);  // replaces the target atomically
// Moves a file or folder to the user's trash (freedesktop layout); when the trash is on another file
// system the tree is deleted instead.
int fs_trash(const char16_t* path);

struct FS_DIR_ITEM {
    std::u16string name;
    int is_folder;
};
// The names in a folder except "." and "..", sorted by name. 1 when the folder cannot be opened.
int fs_list_dir(const char16_t* folder, std::vector<FS_DIR_ITEM>* out);
