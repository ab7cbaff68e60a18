#include "platform/memory.h"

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

}  // namespace platform
