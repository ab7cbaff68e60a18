#pragma once
// Disk and file helpers of the updater: free space, symbolic-link test, read-only switch and a file
// copy that replaces its target in one step. Paths are engine paths (see platform/fs.h).
#include <cstdint>

// Bytes the user may still write on the file system that holds the path (or, when the path does not
// exist yet, its nearest existing folder). 0, 1 on failure.
int fs_free_bytes(const char16_t* path, uint64_t* bytes);
// 1 when files can be made in the folder: it exists and may be written, or it does not exist yet and its
// nearest existing ancestor is a folder that may be written. 0 otherwise (also when that ancestor is a file).
int fs_folder_can_hold(const char16_t* folder);
// 1 when the path itself is a symbolic link (not followed), else 0.
int fs_is_link(const char16_t* path);
// Removes every write permission (0), 1 on failure.
int fs_make_read_only(const char16_t* path);
// Copies a regular file: the bytes go to a temporary file beside the target, which is synced and then
// renamed over the target, and the target's folder is synced, so a failed copy leaves any old target as it
// was and a finished one survives a power cut; a link at the target is replaced, never followed, and a
// source that is a link is refused. The copy gets the source's permission bits. 0, 1 on failure.
int fs_copy_file(const char16_t* from, const char16_t* to);
