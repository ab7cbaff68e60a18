#pragma once
// The save backup screen (mode 17): back up or restore the player's save data, each behind a question and
// a busy box. The backup packs the system save and the game saves of all three languages into one image in
// memory; no place to keep an image exists, so both actions end in their failure notices and the saves on
// disk are never touched.
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

constexpr int BACKUP_LANGUAGES = 3;
constexpr int BACKUP_SLOTS_PER_LANGUAGE = 320;
constexpr int BACKUP_ENTRIES = BACKUP_LANGUAGES * BACKUP_SLOTS_PER_LANGUAGE;
constexpr int32_t BACKUP_KIND = 2;
constexpr int32_t BACKUP_VERSION = 100000;
constexpr size_t BACKUP_BYTES_PER_SLOT = 409600;
constexpr size_t BACKUP_BUFFER_LIMIT = 8372224;  // above this the buffer is 8 MiB
constexpr size_t BACKUP_BUFFER_MAX = 8388608;

// The image header (little-endian). Entry i = 320 × language + slot number − 1.
struct BACKUP_IMAGE_HEADER {
    char magic[4];  // "ZEM\0"
    int32_t kind;   // 2
    int32_t value150;
    int32_t version;
    SYSTEMTIME time;  // local time of the backup
    int32_t header_size;
    int32_t system_size;  // packed system save, right behind the header
    int32_t offsets[BACKUP_ENTRIES];  // from the image start, 0 when absent
    int32_t sizes[BACKUP_ENTRIES];
    SYSTEMTIME file_times[BACKUP_ENTRIES];
};
static_assert(sizeof(BACKUP_IMAGE_HEADER) == 23080);
static_assert(offsetof(BACKUP_IMAGE_HEADER, time) == 16 && offsetof(BACKUP_IMAGE_HEADER, header_size) == 32);
static_assert(offsetof(BACKUP_IMAGE_HEADER, offsets) == 40 && offsetof(BACKUP_IMAGE_HEADER, sizes) == 3880);
static_assert(offsetof(BACKUP_IMAGE_HEADER, file_times) == 7720);

void Backup_Init();
void Backup_Main();
void Backup_Exit();

// Work buffer size for a slot count.
size_t backup_buffer_size(int slot_count);
// Builds the image at the start of buf (capacity bytes). 0 with *image_size set; 1 when not even the header
// and the system save fit. Saves that do not fit any more are left out.
int backup_build_image(uint8_t* buf, size_t capacity, size_t* image_size);
// Checks an image of `size` bytes: header words, and every packed record inside the image. 0 usable.
int backup_check_image(const uint8_t* image, size_t size);

// What the screen holds (tests and the drawing).
int backup_check_on_entry();
int backup_result_row();
int backup_error_code();
size_t backup_image_size();
const uint8_t* backup_buffer();
