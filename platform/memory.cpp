#include "platform/memory.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace platform {

int memory_available_mb()
{
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    long long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return (int)(kb >> 10);
}

// Blocks from 128 KB up (pictures, sound buffers, decoder frames) are mapped on their own and go back to
// the system when freed. Left alone, glibc raises this threshold to the size of each large block freed
// (up to 32 MB), so that later blocks of that size come from the heap or a thread's arena, whose freed
// pages stay resident: the process would keep the memory of every large block it ever freed.
// Fixing the threshold also fixes the heap's trim threshold at 128 KB, so that a frame's short-lived small
// blocks would give the heap's top back and take it again every frame (a system call and page faults each
// time); the heap keeps up to 4 MB free at its top instead.
void memory_setup_process()
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
}

}  // namespace platform
