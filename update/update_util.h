#pragma once
// The string, path, table, folder, disk and registry functions that only the updater has. Dispatching
// forms take the wide flag last (0 = ANSI, other values = wide); results are 0 success, 1 failure unless
// noted.
#include <cstdint>

#include "engine/base/text_table.h"

struct PLAT_DIALOG;

void str_clear_a(char* s);
void str_clear_w(char16_t* s);
void str_clear_aw(void* s, int wide);
// Appends ANSI text converted to wide (at most 259 characters of it) to a wide text of cap characters
// (terminator included); 1 and no change when the result would not fit or the text does not convert.
int str_append_ansi_as_wide(char16_t* dst, int cap, const char* src);
// Replaces the character at p when it equals the old one of the flag's form: 0, else 1 (no change).
int str_replace_char_at(void* p, char16_t new_w, char16_t old_w, char new_a, char old_a, int wide);
// Appends a backslash unless the last (single-byte) character is one: 0; 1 for an empty path. The path
// buffer holds STR_MAX_PATH bytes; 1 and no change when there is no room.
int path_add_backslash_a(char* path);
int path_add_backslash_aw(void* path, int wide);

// Cells in the row; 0 when the row is missing.
int table_field_count(const CTEXT_TABLE* table, int row);
// Reads and parses the file; a missing file leaves the table empty (result 1).
int table_load_file(CTEXT_TABLE* table, const char16_t* path, int flags, int flags2);

// Removes a folder; with contents set, everything inside it first (symbolic links are removed, never
// followed). 0 when the folder itself is gone, else 1.
int dir_remove_tree(const void* folder, int contents, int wide);
// Folder chooser: 2 when cancelled, else 0 with the folder and a trailing backslash in path (260 chars).
int dir_browse(PLAT_DIALOG* owner, const char16_t* title, char16_t* path, const char16_t* initial);
// Free space where the path lies: whole megabytes and the bytes below one megabyte. 1 (both 0) on failure.
int disk_free_space_mb(const void* path, int32_t* megabytes, int32_t* remainder, int wide);
// Copies source to target (replacing it); when that fails, creates the target's folder tree and tries
// once more.
int file_copy(const void* target, const void* source, int wide);
// Sets or clears read-only; 0 when it already was as asked.
int file_set_readonly(const void* path, int set, int wide);

// Registry (the key/value store of platform/registry.h).
using REG_ROOT = intptr_t;
constexpr REG_ROOT HKEY_LOCAL_MACHINE = 2;
constexpr uint32_t REG_SZ = 1;
constexpr int REG_VALUE_BYTES = 1024;
// Reads the value as wide text into a 1024-byte buffer, always terminated; a value that does not fit
// fails. type receives REG_SZ.
int reg_read_value(REG_ROOT root, const char16_t* subkey, const char16_t* name, void* buffer, uint32_t* type);
int reg_write_string(REG_ROOT root, const char16_t* subkey, const char16_t* name, const char16_t* text,
                     uint32_t type);
int uninstall_read_uninstall_string(const char16_t* product, char16_t* buffer);
// "SaveFolder" of the product's record: the name of the game's own folder under "My Games\", written by
// the game's installer. 0 and the name, else 1 with an empty buffer (1024 bytes).
int uninstall_read_save_folder(const char16_t* product, char16_t* buffer);
// 1 when the product's "DisplayName" can be read, else 0.
int uninstall_is_registered(const char16_t* product);
// 0 when "DisplayVersion" was written, else 1.
int uninstall_write_display_version(const char16_t* product, const char16_t* version);
