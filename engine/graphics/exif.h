#pragma once
// Corrects the picture size recorded in the Exif segment of a JPEG file: walks the TIFF data of the APP1
// "Exif" segment, overwrites the image-size tags in place and lists the entries it passed.
#include <cstddef>
#include <cstdint>

struct CKEY_LIST;

// One row of the listing (appended as a copy to the caller's list).
struct EXIF_ROW {
    uint16_t tag;
    char name[128];
    char value[512];
    int32_t position;  // file offset of the entry
    int32_t heading;   // 1 for a heading row
    int32_t reserved;
};

struct EXIF_CHANGE {
    int32_t tag;
    int32_t value;
};

constexpr int EXIF_MAX_CHANGES = 16;

struct CEXIF {
    uint8_t* bytes;        // the whole file
    size_t size;
    int32_t language;      // 0 English, 1 Japanese names
    int32_t big_endian;
    uint32_t tiff_base;    // file offset of the TIFF header
    uint32_t tiff_end;     // end of the APP1 segment: nothing of the TIFF data lies behind it
    uint32_t exif_ifd;     // Exif IFD offset from the TIFF base, 0 when absent
    // Value registers of the entry being read.
    const char* text;
    uint32_t text_len;
    uint32_t short_value;
    uint32_t long_value;
    uint32_t numerator;
    uint32_t denominator;
    EXIF_CHANGE changes[EXIF_MAX_CHANGES];
    int32_t change_count;
};

struct EXIF_ENTRY {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint8_t value[4];  // raw, in the file's byte order
};

void exif_init(CEXIF* ex, int language);
void exif_free(CEXIF* ex);
// 0, or 1 when the change table is full.
int exif_add_change(CEXIF* ex, int tag, int value);
const EXIF_CHANGE* exif_find_change(const CEXIF* ex, int tag);
// Walks the file's Exif data and writes the pending size changes. Nothing is written unless the whole walk
// succeeds: 1 (file untouched) for an unreadable file, no APP1 "Exif" segment (after at most one APP0),
// a bad byte order or TIFF header, an IFD outside the segment, or an entry type 0 or above 12.
// rows may be null.
int exif_patch_sizes(CEXIF* ex, const char16_t* path, CKEY_LIST* rows);
EXIF_ENTRY exif_read_entry(const CEXIF* ex, const uint8_t* raw);
int exif_read_value(CEXIF* ex, const EXIF_ENTRY* entry);
uint32_t exif_read_u32(const CEXIF* ex, const uint8_t* p);
uint16_t exif_read_u16(const CEXIF* ex, const uint8_t* p);
const char* exif_tag_name(const CEXIF* ex, int index);
int exif_add_row(CKEY_LIST* rows, const EXIF_ROW* row);
