#pragma once
// Single-instance lock: an exclusive lock (flock) on a lock file named from the instance name, kept in
// the user's runtime folder (XDG_RUNTIME_DIR, else a private folder under /tmp). The lock ends with the
// process, so a crashed instance never blocks the next start.

// Opens the lock file for the name and tries the lock without waiting. Returns the lock file handle
// (>= 0, also when another instance holds the lock) or -1 when the file cannot be opened; *owner is
// 1 when this handle holds the lock.
int instance_lock_open(const char16_t* name, int* owner);
void instance_lock_close(int handle);
