#pragma once
// The 16-byte header that both save records begin with, and the save checksum.
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "save records are stored little-endian");

struct SAVE_HEADER {
    char magic[4];        // "ZEM" + NUL
    int32_t kind;         // 0 system save, 1 game save
    int32_t constant150;  // 150
    int32_t version;      // 100000 system save, 100001 game save
};
static_assert(sizeof(SAVE_HEADER) == 16);
static_assert(offsetof(SAVE_HEADER, kind) == 4 && offsetof(SAVE_HEADER, constant150) == 8 &&
              offsetof(SAVE_HEADER, version) == 12);

constexpr int32_t SAVE_KIND_SYSTEM = 0;
constexpr int32_t SAVE_KIND_GAME = 1;
constexpr int32_t SAVE_VERSION_SYSTEM = 100000;
constexpr int32_t SAVE_VERSION_GAME = 100001;

void save_header_set(SAVE_HEADER* h, int32_t kind, int32_t version);
// 1 when magic, kind, 150 and version all match exactly.
int save_header_matches(const SAVE_HEADER* h, int32_t kind, int32_t version);

// Bitwise NOT of the unsigned byte sum of bytes [from, to) of the record, taken with the 4-byte checksum
// field at `field` counted as zero.
uint32_t save_checksum(const uint8_t* record, size_t from, size_t to, size_t field);

struct SYSTEMTIME;

// Writes a save file: the record followed by zeros up to file_size, through a temporary file that
// replaces the old one, so a failed write keeps the previous save. The image is built in work buffer A
// when it is large enough, else in memory of its own; writers are serialised. With a time, the file's
// last-write time is set to it (local time); without one on the fixed frame clock, to the game's calendar.
// 0, 1 on failure.
int save_file_write(const char16_t* path, const void* record, size_t record_size, size_t total_size,
                    const SYSTEMTIME* time);
// Deletes a save file and flushes the folder's entry. 0 when no file is there any more, else 1.
int save_file_delete(const char16_t* path);
// Removes the temporary files ("*.sav.tmp") that writes cut short by a crash left in the save folder
// (engine form, trailing backslash). The number removed.
int save_folder_remove_stale(const char16_t* folder);
// Reads the record of a save file that is exactly file_size bytes long into dest; with time_out, the
// file's last-write time (local). 0, 1 when missing, of another size or unreadable.
int save_file_read(const char16_t* path, void* dest, size_t record_size, size_t total_size, SYSTEMTIME* time_out);
