#include "Classes/component/c_savedata_header.h"

#include <algorithm>
#include <cstring>

void save_header_set(SAVE_HEADER* h, int32_t kind, int32_t version)
{
    std::memcpy(h->magic, "ZEM", 4);
    h->kind = kind;
    h->constant150 = 150;
    h->version = version;
}

int save_header_matches(const SAVE_HEADER* h, int32_t kind, int32_t version)
{
    return std::memcmp(h->magic, "ZEM", 4) == 0 && h->kind == kind && h->constant150 == 150 && h->version == version
               ? 1
               : 0;
}

namespace {

// Unsigned sum of bytes [from, to), eight at a time: each word's bytes are added pairwise into four 16-bit
// lanes, which are folded into the sum before they can overflow (64 words of at most 510 a lane). Its loops
// decide nothing about the data, so a fuzzing build leaves them without coverage callbacks, which would
// otherwise take most of the time of every input.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
uint32_t byte_sum(const uint8_t* p, size_t from, size_t to)
{
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
    uint32_t sum = 0;
    size_t i = from;
    while (to - i >= 8) {
        uint64_t lanes = 0;
        for (int k = 0; k < 64 && to - i >= 8; ++k, i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            lanes += (w & kLow) + ((w >> 8) & kLow);
        }
        sum += uint32_t(lanes & 0xFFFF) + uint32_t((lanes >> 16) & 0xFFFF) + uint32_t((lanes >> 32) & 0xFFFF) +
               uint32_t(lanes >> 48);
    }
    for (; i < to; ++i) sum += p[i];
    return sum;
}

}  // namespace

uint32_t save_checksum(const uint8_t* record, size_t from, size_t to, size_t field)
{
    if (to <= from) return ~0u;
    // The bytes before the checksum field and those after it.
    const size_t gap_start = std::clamp(field, from, to), gap_end = std::clamp(field + 4, gap_start, to);
    return ~(byte_sum(record, from, gap_start) + byte_sum(record, gap_end, to));
}

#include <mutex>
#include <new>

#include <string>
#include <vector>

#include "engine/base/file.h"
#include "engine/base/str.h"
#include "engine/base/work_buffer.h"
#include "platform/clock.h"
#include "platform/fs.h"

static std::mutex g_write_lock;

int save_file_write(const char16_t* path, const void* record, size_t record_size, size_t total_size,
                    const SYSTEMTIME* time)
{
    if (!path || record_size > total_size || total_size > 0x7FFFFFFF) return 1;
    std::lock_guard<std::mutex> serial(g_write_lock);
    CWORK_BUFFER* a = workbuf_a();
    bool borrowed = workbuf_size_bytes(a) >= int64_t(total_size);
    uint8_t* image = nullptr;
    if (borrowed) {
        workbuf_lock(a);
        image = workbuf_data(a);
        if (!image || workbuf_size_bytes(a) < int64_t(total_size)) {
            workbuf_unlock(a);
            borrowed = false;
        }
    }
    if (!borrowed) {
        image = new (std::nothrow) uint8_t[total_size];
        if (!image) return 1;
    }
    std::memcpy(image, record, record_size);
    std::memset(image + record_size, 0, total_size - record_size);
    int r = file_write_replace(path, 1, image, uint32_t(total_size));
    if (borrowed) {
        workbuf_unlock(a);
    } else {
        delete[] image;
    }
    // On the fixed frame clock a file without a given time takes the game's calendar, not the machine's:
    // which save is the newest then follows the frames, however fast or slow they ran.
    SYSTEMTIME game_time{};
    if (!time && clock_fixed_frame_ms()) {
        clock_local_time(&game_time);
        time = &game_time;
    }
    if (r == 0 && time) {
        CFILE f;
        file_construct(&f, path, 1);
        if (file_open(&f, GENERIC_WRITE) == 0) {
            file_set_time(&f, time);
            file_close(&f);
        }
    }
    return r;
}

int save_file_read(const char16_t* path, void* dest, size_t record_size, size_t total_size, SYSTEMTIME* time_out)
{
    if (time_out) *time_out = SYSTEMTIME{};
    CFILE f;
    file_construct(&f, path, 1);
    if (!path || file_open(&f, GENERIC_READ) != 0) return 1;
    uint32_t got = 0;
    int r = 1;
    if (file_size(&f) == total_size && file_read_at(&f, dest, 0, uint32_t(record_size), &got, 1) == 0 &&
        got == record_size)
        r = 0;
    if (r == 0 && time_out) file_get_time(&f, time_out);
    file_close(&f);
    return r;
}

int save_file_delete(const char16_t* path)
{
    if (!path || !path[0]) return 1;
    file_delete(path, 0, 1);
    if (file_exists(path, 1) == 0) return 1;
    char16_t folder[260];
    if (path_dir_w(folder, path) == 0 && folder[0]) fs_sync_folder(folder);
    return 0;
}

int save_folder_remove_stale(const char16_t* folder)
{
    std::vector<FS_DIR_ITEM> items;
    if (!folder || !folder[0] || fs_list_dir(folder, &items) != 0) return 0;
    static const std::u16string k_tail = u".sav.tmp";
    int removed = 0;
    for (const FS_DIR_ITEM& item : items) {
        const std::u16string& n = item.name;
        if (item.is_folder || n.size() <= k_tail.size()) continue;
        bool match = true;
        for (size_t i = 0; i < k_tail.size() && match; ++i) {
            char16_t c = n[n.size() - k_tail.size() + i];
            if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
            match = c == k_tail[i];
        }
        if (match && fs_unlink((std::u16string(folder) + n).c_str()) == 0) ++removed;
    }
    if (removed) fs_sync_folder(folder);
    return removed;
}
