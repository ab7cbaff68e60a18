#pragma once
// Pack archives made in memory for tests and fuzz targets.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// A pack archive of raw entries: 32-byte header, the entries back to back, then the table.
inline std::string raw_archive(const std::vector<std::string>& entries)
{
    std::string arc(32, '\0');
    std::string table;
    for (const std::string& e : entries) {
        const uint32_t rec[4] = {uint32_t(arc.size()), uint32_t(e.size()), uint32_t(-1), 0};
        table.append(reinterpret_cast<const char*>(rec), 16);
        arc += e;
    }
    const uint32_t index = uint32_t(arc.size()), count = uint32_t(entries.size());
    std::memcpy(&arc[8], &index, 4);
    std::memcpy(&arc[12], &count, 4);
    return arc + table;
}

}  // namespace testsupport
