/*
 * Rewrites the recorded image size inside a JPEG's Exif data and can list the entries it meets.
 * The caller queues new values with exif_add_change and then calls exif_patch_sizes, which loads
 * the file and walks the first IFD and after it the Exif IFD. For each entry, exif_read_value
 * decodes the value into registers in CEXIF, which the entry handlers read next, so a value lasts
 * just until the following entry. Size changes gather in a Walk and reach the file after the walk
 * has succeeded.
 */
#include "engine/graphics/exif.h"

#include "engine/base/key_list.h"
#include "engine/graphics/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// English names 0..105, then the Japanese half (code page 932) at 106..211 for the rows the walker uses.
const char* const kEnglish[106] = {
    "Main Information",
    "Sub Information",
    "Thumbnail Information",
    "Interoperability IFD",
    "Unknown TAG",
    "Image Width",
    "Image Length",
    "Bits Per Sample",
    "Compression",
    "Photometric Interpretation",
    "Orientation",
    "Samples Per Pixel",
    "Planar Configuration",
    "Y:Cb:Cr Sub Sampling",
    "Y:Cb:Cr Positioning",
    "X Resolution",
    "Y Resolution",
    "Resolution Unit",
    "  [Under Development] Strip Offsets",
    "Rows Per Strip",
    "  [Under Development] Strip Byte Conunts",
    "JPEG Interchange Format",
    "JPEG Interchange Format Length",
    "  [Under Development] Transfer Function",
    "  [Under Development] White Point",
    "  [Under Development] Primary Chromaticities",
    "  [Under Development] Y:Cb:Cr Coefficients",
    "  [Under Development] Reference Black White",
    "Date Time",
    "Image Description",
    "Make",
    "Model",
    "Software",
    "Artist",
    "Copyright",
    "Offset to Exif IFD Pointer",
    "Offset to GPS Info",
    "Offset to PrintIM IFD",
    "Exif Version",
    "Flashpix Version",
    "Color Space",
    "Components Configuration",
    "Compressed Bits Per Pixel",
    "Pixel X Demension",
    "Pixel Y Demension",
    "  [Under Development] Maker Note",
    "  [Under Development] User Comment",
    "Related Sound File",
    "Date Time Original",
    "Date Time Digitized",
    "Subsec Time",
    "Subsec Time Original",
    "Subsec Time Digitized",
    "Exposure Time",
    "F Number",
    "Exposure Program",
    "Spectral Sensitivity",
    "ISO Speed Ratings",
    "  [Under Development] OECF",
    "Shutter Speed Value",
    "Aperture Value",
    "Brightness Value",
    "Exposure Bias Value",
    "Max Aperture Value",
    "Subject Distance",
    "Metering Mode",
    "Light Source",
    "Flash",
    "Focal Length",
    "  [Under Development] Subject Area",
    "Flash Energy",
    "  [Under Development] Spatial Frequency Response",
    "Focal Plane X Resolution",
    "Focal Plane Y Resolution",
    "Focal Plane Resolution Unit",
    "  [Under Development] Subject Location",
    "Exposure Index",
    "Sensing Method",
    "File Source",
    "Scene Type",
    "  [Under Development] CFA Pattern",
    "Custom Rendered",
    "Exposure Mode",
    "White Balance",
    "Digital Zoom Ratio",
    "Focal Length In 35mm Film",
    "Scene Capture Type",
    "Gain Control",
    "Contrast",
    "Saturation",
    "Sharpness",
    "  [Under Development] Device Setting Description",
    "Subject Distance Range",
    "Image Unique ID",
    "Interoperability IFD Pointer",
    "Interoperability Index",
    "Interoperability Version",
    "Related Image File Format",
    "Related Image Width",
    "Related Image Length",
    "  [Undefined]",
    "Unknown",
    "Pixel",
    "Byte",
    "Second",
    "",
};

// Uses the same index as kEnglish. An index without a case gives an empty string and does not fall
// back to the English name.
const char* japanese_name(int index)
{
    switch (index) {
    case 0: return "\x83\x81\x83\x43\x83\x93\x8F\xEE\x95\xF1";
    case 1: return "\x83\x54\x83\x75\x8F\xEE\x95\xF1";
    case 4: return "\x96\xA2\x92\x6D\x82\xCC\x83\x5E\x83\x4F";
    case 5: case 43: return "\x89\xE6\x91\x9C\x82\xCC\x95\x9D";
    case 6: case 44: return "\x89\xE6\x91\x9C\x82\xCC\x8D\x82\x82\xB3";
    case 35: return "Exif IFD \x82\xD6\x82\xCC\x83\x49\x83\x74\x83\x5A\x83\x62\x83\x67";
    case 102: return "\x83\x73\x83\x4E\x83\x5A\x83\x8B";
    case 103: return "\x83\x6F\x83\x43\x83\x67";
    default: return "";
    }
}

// Byte sizes of TIFF types 1..12.
const uint32_t kTypeSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Field type numbers of the TIFF format; the other types up to 12 are accepted but not decoded.
enum { TYPE_ASCII = 2, TYPE_SHORT = 3, TYPE_LONG = 4, TYPE_RATIONAL = 5, TYPE_SSHORT = 8, TYPE_SLONG = 9, TYPE_SRATIONAL = 10 };

// A value write found by the walk, applied only after the whole walk succeeded.
struct PendingWrite {
    // File offset of the value bytes, not of the entry that holds them.
    uint32_t position;
    // Already in the file's byte order; the first size bytes count.
    uint8_t bytes[4];
    uint32_t size;
};

// What the entry handlers share during one walk. rows may be null, which turns the listing off
// while the patching goes on.
struct Walk {
    CEXIF* ex;
    CKEY_LIST* rows;
    PendingWrite writes[EXIF_MAX_CHANGES];
    int write_count;
};

void add_row(Walk* w, uint16_t tag, const char* name, const char* value, uint32_t position, int heading)
{
    if (!w->rows) return;
    EXIF_ROW row;
    // Clears the unused tail of both strings and the reserved field, since the whole struct is
    // copied into the list.
    std::memset(&row, 0, sizeof row);
    row.tag = tag;
    // Text too long for the row is cut off, still terminated.
    std::snprintf(row.name, sizeof row.name, "%s", name);
    std::snprintf(row.value, sizeof row.value, "%s", value);
    row.position = int32_t(position);
    row.heading = heading;
    exif_add_row(w->rows, &row);
}

void put_value(const CEXIF* ex, uint8_t* dst, uint32_t value, uint32_t size)
{
    // Emits the low size bytes of value in the file's order: 640 (0x0280) with size 2 becomes 02
    // 80 in a big-endian file and 80 02 in a little-endian one.
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t shift = ex->big_endian ? 8 * (size - 1 - i) : 8 * i;
        dst[i] = uint8_t(value >> shift);
    }
}

// A size tag: with a pending change, the old value is listed and the new one queued for writing.
void size_tag(Walk* w, const EXIF_ENTRY* e, uint32_t position, int name_index, char* name, char* value)
{
    CEXIF* ex = w->ex;
    const EXIF_CHANGE* change = exif_find_change(ex, e->tag);
    // Without a change for this tag, name and value keep the caller's empty strings, so the row is
    // listed blank.
    if (!change) return;
    // The handler must have run exif_read_value for this entry before. A type that fills neither
    // register is listed as 0.
    uint32_t old = e->type == TYPE_SHORT || e->type == TYPE_SSHORT ? ex->short_value : ex->long_value;
    // 128 and 512 here and below are the sizes of the buffers the two handlers pass in; they have
    // to change together.
    std::snprintf(name, 128, "%s", exif_tag_name(ex, name_index));
    std::snprintf(value, 512, "%d %s", int(old), exif_tag_name(ex, 102));
    // Only SHORT and LONG values are replaced; another type keeps its bytes.
    if ((e->type != TYPE_SHORT && e->type != TYPE_LONG) || w->write_count >= EXIF_MAX_CHANGES) return;
    PendingWrite& pw = w->writes[w->write_count++];
    // The value field follows the tag (2 bytes), the type (2) and the count (4), hence 8 bytes
    // into the entry.
    pw.position = position + 8;
    pw.size = e->type == TYPE_SHORT ? 2 : 4;
    // A SHORT takes the low 16 bits, so a change to 70000 would be stored as 4464.
    put_value(ex, pw.bytes, uint32_t(change->value), pw.size);
}

// Handles an entry of the Exif IFD, and those of the first IFD that have no case of their own.
// 40962 and 40963 are the pixel width and height; another tag is listed by its number with an
// empty value. A nonzero return stops the whole walk, so no change is written.
int patch_exif_entry(Walk* w, const EXIF_ENTRY* e, uint32_t position)
{
    CEXIF* ex = w->ex;
    if (exif_read_value(ex, e)) return 1;
    char name[128] = "", value[512] = "";
    if (e->tag == 40962 || e->tag == 40963) {
        size_tag(w, e, position, e->tag == 40962 ? 43 : 44, name, value);
    } else {
        std::snprintf(name, sizeof name, "  [%s] 0x%04X", exif_tag_name(ex, 4), unsigned(e->tag));
    }
    add_row(w, e->tag, name, value, position, 0);
    return 0;
}

int patch_ifd0_entry(Walk* w, const EXIF_ENTRY* e, uint32_t position)
{
    CEXIF* ex = w->ex;
    // 256 and 257 are the image width and height and 34665 points to the Exif IFD; the rest share
    // the other handler.
    if (e->tag != 256 && e->tag != 257 && e->tag != 34665) return patch_exif_entry(w, e, position);
    if (exif_read_value(ex, e)) return 1;
    char name[128] = "", value[512] = "";
    if (e->tag == 34665) {
        std::snprintf(name, sizeof name, "%s", exif_tag_name(ex, 35));
        std::snprintf(value, sizeof value, "%d %s (0x%08X)", int(ex->long_value), exif_tag_name(ex, 103), ex->long_value);
        // Only remembered here. walk follows it once the first IFD is finished, so the rows of the
        // two IFDs do not mix.
        ex->exif_ifd = ex->long_value;
    } else {
        size_tag(w, e, position, e->tag == 256 ? 5 : 6, name, value);
    }
    add_row(w, e->tag, name, value, position, 0);
    return 0;
}

// Walks one IFD at TIFF offset `ifd`; the count and every entry must lie inside the segment.
int walk_ifd(Walk* w, uint32_t ifd, int (*entry_fn)(Walk*, const EXIF_ENTRY*, uint32_t))
{
    CEXIF* ex = w->ex;
    // The sum is made in 64 bits because ifd comes from the file: an offset such as 0xFFFFFFF0
    // would wrap in 32 bits and pass the check below.
    uint64_t at = uint64_t(ex->tiff_base) + ifd;
    if (at + 2 > ex->tiff_end) return 1;
    uint32_t count = exif_read_u16(ex, ex->bytes + at);
    // A directory is a 2-byte count followed by 12-byte entries, so 3 entries need 38 bytes. The
    // link to a further IFD behind them is not followed.
    if (at + 2 + uint64_t(count) * 12 > ex->tiff_end) return 1;
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t position = uint32_t(at + 2 + 12 * n);
        EXIF_ENTRY e = exif_read_entry(ex, ex->bytes + position);
        if (entry_fn(w, &e, position)) return 1;
    }
    return 0;
}

// Finds the Exif segment, checks the TIFF header and then walks the directories. It sets
// tiff_base, tiff_end and big_endian, on which the read functions depend, before the first entry
// is read.
int walk(Walk* w)
{
    CEXIF* ex = w->ex;
    const uint8_t* b = ex->bytes;
    const size_t size = ex->size;
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8) return 1;
    uint64_t p = 2;
    if (b[2] == 0xFF && b[3] == 0xE0) {
        if (size < 6) return 1;
        // The segment length counts its own two bytes but not the marker, so the next segment
        // starts at 2 + 2 + length: a length of 16 leads to offset 20.
        p = ((uint32_t(b[4]) << 8) | b[5]) + 4;
    }
    // Ten bytes are needed: the marker, the length and the six-byte Exif identifier, of which the
    // four letters are compared. The TIFF header follows directly.
    if (p + 10 > size || b[p] != 0xFF || b[p + 1] != 0xE1 || std::memcmp(b + p + 4, "Exif", 4) != 0) return 1;
    uint64_t end = p + 2 + ((uint32_t(b[p + 2]) << 8) | b[p + 3]);
    if (end > size) return 1;
    ex->tiff_base = uint32_t(p + 10);
    ex->tiff_end = uint32_t(end);
    if (uint64_t(ex->tiff_base) + 8 > end) return 1;
    const uint8_t* t = b + ex->tiff_base;
    if ((t[0] != 'I' && t[0] != 'M') || t[1] != t[0]) return 1;
    // Must be set before the header check below, whose reads already go through the byte order.
    ex->big_endian = t[0] == 'M';
    // The first IFD is walked at offset 8; a header that puts it elsewhere is not patched.
    if (exif_read_u16(ex, t + 2) != 42 || exif_read_u32(ex, t + 4) != 8) return 1;

    add_row(w, 0, exif_tag_name(ex, 0), "", 0, 1);
    if (walk_ifd(w, 8, patch_ifd0_entry)) return 1;
    add_row(w, 0, "", "", 0, 0);
    add_row(w, 0, exif_tag_name(ex, 1), "", 0, 1);
    // A file without an Exif pointer still succeeds with the changes of the first IFD.
    if (ex->exif_ifd && walk_ifd(w, ex->exif_ifd, patch_exif_entry)) return 1;
    return 0;
}

}  // namespace

void exif_init(CEXIF* ex, int language)
{
    (void)language;
    // exif_patch_sizes frees ex->bytes before loading, so a CEXIF has to pass through here before
    // its first use.
    std::memset(ex, 0, sizeof *ex);
}

void exif_free(CEXIF* ex)
{
    // ex->text may point into this buffer and must not be used afterwards. The queued changes go
    // as well.
    std::free(ex->bytes);
    ex->bytes = nullptr;
    ex->size = 0;
    ex->change_count = 0;
}

// Does not look for duplicates. exif_find_change returns the first match, so for a tag added twice
// the earlier value wins.
int exif_add_change(CEXIF* ex, int tag, int value)
{
    if (ex->change_count >= EXIF_MAX_CHANGES) return 1;
    ex->changes[ex->change_count++] = EXIF_CHANGE{tag, value};
    return 0;
}

const EXIF_CHANGE* exif_find_change(const CEXIF* ex, int tag)
{
    for (int i = 0; i < ex->change_count; ++i)
        if (ex->changes[i].tag == tag) return &ex->changes[i];
    return nullptr;
}

uint16_t exif_read_u16(const CEXIF* ex, const uint8_t* p)
{
    return ex->big_endian ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
}

uint32_t exif_read_u32(const CEXIF* ex, const uint8_t* p)
{
    // The bytes are widened before the shift, as a top byte of 0x80 or more would not fit a signed
    // int.
    return ex->big_endian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                          : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

EXIF_ENTRY exif_read_entry(const CEXIF* ex, const uint8_t* raw)
{
    EXIF_ENTRY e;
    e.tag = exif_read_u16(ex, raw);
    e.type = exif_read_u16(ex, raw + 2);
    e.count = exif_read_u32(ex, raw + 4);
    // Kept raw because the type decides whether these bytes are the value itself or an offset to
    // it.
    std::memcpy(e.value, raw + 8, 4);
    return e;
}

// Decodes one entry into the registers. All of them are cleared first, so nothing of the previous
// entry shows through when this one fills none. An unreadable value is not an error: it leaves its
// registers at 0, and just an invalid type returns 1.
int exif_read_value(CEXIF* ex, const EXIF_ENTRY* e)
{
    if (e->type == 0 || e->type > 12) return 1;
    ex->text = nullptr, ex->text_len = 0;
    ex->short_value = ex->long_value = ex->numerator = ex->denominator = 0;
    // count comes from the file; in 64 bits the product with at most 8 cannot overflow.
    const uint64_t size = uint64_t(e->count) * kTypeSize[e->type];
    const uint32_t offset = exif_read_u32(ex, e->value);
    // Values stored behind the entry are read only when they lie inside the segment.
    auto outside = [&](uint64_t n) { return uint64_t(ex->tiff_base) + offset + n > ex->tiff_end; };
    switch (e->type) {
    case TYPE_ASCII:
        if (size <= 4) {
            // Up to four characters sit in the entry itself, so text then points into *e and is
            // valid no longer than the entry. Use text_len, as a terminator is not ensured.
            ex->text = reinterpret_cast<const char*>(e->value);
            ex->text_len = uint32_t(size);
        } else if (!outside(size)) {
            ex->text = reinterpret_cast<const char*>(ex->bytes + ex->tiff_base + offset);
            ex->text_len = uint32_t(size);
        }
        break;
    case TYPE_SHORT:
    case TYPE_SSHORT:
        // More than two values do not fit the entry; its bytes are then an offset, and the
        // register stays 0.
        if (size <= 4) ex->short_value = exif_read_u16(ex, e->value);
        break;
    case TYPE_LONG:
    case TYPE_SLONG:
        ex->long_value = offset;
        break;
    case TYPE_RATIONAL:
    case TYPE_SRATIONAL:
        if (!outside(8)) {
            // A rational is two 32-bit numbers, too long for the entry, so the field holds their
            // offset from the TIFF base.
            ex->numerator = exif_read_u32(ex, ex->bytes + ex->tiff_base + offset);
            ex->denominator = exif_read_u32(ex, ex->bytes + ex->tiff_base + offset + 4);
        }
        break;
    default:
        break;
    }
    return 0;
}

const char* exif_tag_name(const CEXIF* ex, int index)
{
    if (index < 0 || index > 105) return "";
    if (ex->language == 0) return kEnglish[index];
    if (ex->language == 1) return japanese_name(index);
    return "";
}

int exif_patch_sizes(CEXIF* ex, const char16_t* path, CKEY_LIST* rows)
{
    std::free(ex->bytes);
    ex->bytes = nullptr;
    // Otherwise an Exif IFD offset found in an earlier file would be followed in this one.
    ex->exif_ifd = 0;
    uint32_t size = img_file_size(path);
    if (size == 0) return 1;
    // The four extra zero bytes lie behind the file's content and are not counted in ex->size.
    ex->bytes = static_cast<uint8_t*>(std::calloc(size_t(size) + 4, 1));
    if (!ex->bytes) return 1;
    ex->size = size;
    if (img_read_file_at(path, 0, ex->bytes, size)) return 1;

    Walk w;
    std::memset(&w, 0, sizeof w);
    w.ex = ex;
    w.rows = rows;
    if (walk(&w)) return 1;
    // Reached after a complete walk. Each write is repeated in memory so that ex->bytes keeps
    // matching the file. If a later write fails, the earlier ones are already in the file.
    for (int i = 0; i < w.write_count; ++i) {
        if (img_write_file_at(path, w.writes[i].position, w.writes[i].bytes, w.writes[i].size)) return 1;
        std::memcpy(ex->bytes + w.writes[i].position, w.writes[i].bytes, w.writes[i].size);
    }
    return 0;
}

// The list takes the copy over when the append succeeds; after a failed append it is still owned
// here and is freed.
int exif_add_row(CKEY_LIST* rows, const EXIF_ROW* row)
{
    EXIF_ROW* copy = list_data_new<EXIF_ROW>();
    if (!copy) return 1;
    *copy = *row;
    if (list_append(rows, copy)) {
        list_data_free(copy);
        return 1;
    }
    return 0;
}
