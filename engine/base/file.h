#pragma once
// CFILE: the engine's only way to open a file. A path in ANSI or wide form and an open handle, with
// reads and writes at absolute offsets. Offsets and sizes are unsigned 32-bit: engine files stay below
// 4 GB. Beside it, the file-system helpers (folder trees, special folders, existence and time tests,
// creation, deletion and folder listings).
#include <cstdint>

#include "platform/clock.h"  // SYSTEMTIME

struct CKEY_LIST;

constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;
constexpr intptr_t FILE_HANDLE_CLOSED = -1;
constexpr int FILE_PATH_CHARS = 260;

// Result of dir_create_tree and file_create_empty when the folder or file was already there (not
// created now, nothing changed). Non-zero like a failure, but distinguishable from one.
constexpr int FILE_ALREADY_EXISTS = 3;

struct CFILE {
    int32_t wide = 1;                      // 1 wide, 0 ANSI
    char path[FILE_PATH_CHARS * 2] = {};   // 260 characters of the flag's form
    intptr_t handle = FILE_HANDLE_CLOSED;

    CFILE() = default;
    CFILE(const CFILE&) = delete;
    CFILE& operator=(const CFILE&) = delete;
    ~CFILE();
};

void file_construct(CFILE* f, const void* path, int wide);
int file_open(CFILE* f, uint32_t access);
int file_read_at(CFILE* f, void* buffer, uint32_t offset, uint32_t count, uint32_t* read, int seek);
int file_write_at(CFILE* f, const void* buffer, uint32_t offset, uint32_t count);
int file_seek(CFILE* f, uint32_t distance, uint32_t* position, uint32_t method);
uint32_t file_size(CFILE* f);
int file_get_time(CFILE* f, SYSTEMTIME* out);
int file_set_time(CFILE* f, const SYSTEMTIME* local);
void file_close(CFILE* f);
int file_close_checked(CFILE* f);

// Path of either form as wide text (at most 260 characters with the terminator). 0, 1 when it does
// not convert or does not fit.
int file_path_to_wide(const void* path, int wide, char16_t out[FILE_PATH_CHARS]);

// ---- file-system helpers (paths of the wide flag's form) ----

// 1 when a name that data gives (configuration, script, save) stays inside the folder it is joined to:
// not empty, relative, no drive or ":", no "." or ".." part, shorter than 260 characters; with plain set,
// no folder part either. ANSI names are read in the system code page, so the second byte of a double-byte
// character is never taken for a separator. Every name from data passes this before it is joined.
int path_name_is_confined(const void* name, int plain, int wide);

int dir_create_tree(const void* folder, int wide);
int path_module_dir(const char16_t* module, void* dest, int wide);
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
int path_special_folder(void* window, int csidl, void* dest, int wide);
int file_exists(const void* path, int wide);
int file_create_empty(const void* path, int wide);
int file_delete(const void* path, int folder, int wide);
int file_is_newer_than(const char16_t* path, SYSTEMTIME* out, const SYSTEMTIME* reference);

// Writes the whole file through a temporary file in the same folder that is synced and renamed over
// the old one, so an interrupted write never leaves a half-written file. Missing folders are created.
// 0, 1 on failure (the old file is then unchanged).
int file_write_replace(const void* path, int wide, const void* data, uint32_t size);

// The same written piece by piece: open, write any number of times, then commit (sync, rename over the
// old file) or abort (the temporary file is removed). A failed write fails the commit.
struct FILE_REPLACE {
    int fd = -1;
    int failed = 1;
    char16_t path[FILE_PATH_CHARS], tmp[FILE_PATH_CHARS], folder[FILE_PATH_CHARS];
};
int file_replace_open(FILE_REPLACE* r, const void* path, int wide);
int file_replace_write(FILE_REPLACE* r, const void* data, uint32_t size);
int file_replace_commit(FILE_REPLACE* r);
void file_replace_abort(FILE_REPLACE* r);

// Renames a file, replacing any file at the target. 0, 1 on failure.
int file_rename(const void* from, const void* to, int wide);

// Folder listing into a keyed list of DIR_ENTRY records.
struct DIR_ENTRY {
    char full_path[FILE_PATH_CHARS * 2];  // listed folder + found name, of the flag's form
    char stem[FILE_PATH_CHARS * 2];       // found name without its extension
    int32_t hash;                         // name hash of the full path
    int32_t is_folder;
};
constexpr int DIR_LIST_FOLDERS = 0x1;
constexpr int DIR_LIST_FILES = 0x2;
constexpr int DIR_LIST_RECURSE = 0x10;
constexpr int DIR_LIST_SORT_STEM = 0x100;
constexpr int DIR_LIST_SORT_PATH = 0x200;
// 0; 1 when the folder cannot be opened (nothing is listed then).
int dir_list(const void* folder, const void* ext, CKEY_LIST* filters, CKEY_LIST* out, int flags, int wide);
