/*
 * Checks that image sizes inside a JPEG's Exif data are rewritten in place, and that saving a JPEG
 * can carry over the Exif segment of another file. Small Exif files are built in memory in either
 * byte order, written to a temporary folder, patched, and read back with a separate little TIFF
 * reader, so the patcher is not judged by its own parsing. Malformed files must come back
 * unchanged. The later tests save a small image with camera files as the Exif source and compare
 * the segments byte by byte.
 */
#include "engine/base/key_list.h"
#include "engine/graphics/exif.h"
#include "engine/graphics/image.h"
#include "tests/engine/graphics/image_test_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>

using namespace imgtest;

namespace {

// Offsets in a TIFF block count from its header, so base holds the header's position in the file
// and ifd() adds it. Reads go through at(), which throws on a position past the end.
struct Tiff {
    std::string bytes;
    bool big = false;
    uint32_t base = 0;

    uint32_t u16(size_t at) const
    {
        auto b = [&](size_t i) { return uint32_t(uint8_t(bytes.at(at + i))); };
        return big ? (b(0) << 8) | b(1) : b(0) | (b(1) << 8);
    }
    uint32_t u32(size_t at) const { return big ? (u16(at) << 16) | u16(at + 2) : u16(at) | (u16(at + 2) << 16); }

    // tag -> (type, file position of the value field)
    std::map<uint32_t, std::pair<uint32_t, size_t>> ifd(uint32_t offset) const
    {
        std::map<uint32_t, std::pair<uint32_t, size_t>> out;
        size_t at = base + offset;
        uint32_t n = u16(at);
        for (uint32_t i = 0; i < n; ++i) {
            // A directory is a 2-byte count followed by 12-byte entries: tag 2, type 2, count 4,
            // value 4. The value field therefore sits 8 bytes into the entry.
            size_t e = at + 2 + 12 * i;
            out[u16(e)] = {u16(e + 2), e + 8};
        }
        return out;
    }
    uint32_t value(const std::pair<uint32_t, size_t>& entry) const
    {
        // A SHORT fills only the first two bytes of its field. Read as 4 bytes in big-endian
        // order, 20 would come out as 20 * 65536.
        return entry.first == 3 ? u16(entry.second) : u32(entry.second);
    }
};

Tiff tiff_of(const std::string& file)
{
    Tiff t;
    t.bytes = file;
    size_t p = 2;
    // An APP0 segment may come before the Exif one and is stepped over. Its length counts itself
    // but not the marker, so 16 gives 16 + 4 = 20 as the position of the next marker.
    if (uint8_t(file[2]) == 0xFF && uint8_t(file[3]) == 0xE0) p = ((uint8_t(file[4]) << 8) | uint8_t(file[5])) + 4;
    // Ten bytes lie between the APP1 marker's position and the TIFF header: marker 2, length 2 and
    // the six of "Exif" with its two zeros. Without an APP0 the base is 12.
    t.base = uint32_t(p + 10);
    t.big = file[t.base] == 'M';
    return t;
}

// A small Exif JPEG: IFD0 with width, length (of the given types) and optionally the Exif IFD pointer;
// the Exif IFD with its pixel sizes and a date.
std::string make_exif(bool big, uint32_t width_type, bool with_exif_ifd, int app0s = 0, uint16_t odd_type = 0)
{
    auto w16 = [&](std::string& s, uint32_t v) {
        if (big) s += char(v >> 8), s += char(v);
        else s += char(v), s += char(v >> 8);
    };
    auto w32 = [&](std::string& s, uint32_t v) {
        if (big) w16(s, v >> 16), w16(s, v);
        else w16(s, v), w16(s, v >> 16);
    };
    auto entry = [&](std::string& s, uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        w16(s, tag), w16(s, type), w32(s, count);
        // A SHORT goes at the front of the field and is padded behind it, in both byte orders.
        if (type == 3) w16(s, value), w16(s, 0);
        else w32(s, value);
    };
    std::string t = big ? "MM" : "II";
    // The 8 is the offset of IFD0, directly after the 8-byte header.
    w16(t, 42), w32(t, 8);
    uint32_t n0 = with_exif_ifd ? 3 : 2;
    if (odd_type) ++n0;
    w16(t, n0);
    entry(t, 256, width_type, 1, 640);
    entry(t, 257, 3, 1, 480);
    if (odd_type) entry(t, 0x1234, odd_type, 1, 0);
    // The Exif IFD follows the pointer entry, still to be written, and the 4-byte link to the next
    // IFD. With two entries so far that is 34 + 12 + 4 = 50.
    uint32_t exif_at = uint32_t(t.size()) + (with_exif_ifd ? 12 : 0) + 4;
    if (with_exif_ifd) entry(t, 34665, 4, 1, exif_at);
    w32(t, 0);
    if (with_exif_ifd) {
        w16(t, 3);
        entry(t, 40962, 3, 1, 640);
        entry(t, 40963, 4, 1, 480);
        // The date does not fit in 4 bytes, so the field holds its offset, just past this IFD:
        // count 2, three entries 36, link 4. The 20 bytes include the closing zero.
        entry(t, 36867, 2, 20, exif_at + 2 + 36 + 4);
        w32(t, 0);
        t += "2001:02:03 04:05:06";
        t += '\0';
    }
    // The explicit length keeps the two zeros, at which a plain literal would end.
    std::string app1 = std::string("Exif\0\0", 6) + t;
    std::string f = "\xFF\xD8";
    for (int i = 0; i < app0s; ++i) f += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    f += "\xFF\xE1";
    // The segment length includes its own two bytes and is high byte first whatever the TIFF byte
    // order, as JPEG requires.
    f += char((app1.size() + 2) >> 8), f += char(app1.size() + 2);
    return f + app1 + "\xFF\xD9";
}

int patch(const std::string& path, CKEY_LIST* rows = nullptr)
{
    CEXIF ex;
    exif_init(&ex, 0);
    // 100000 is chosen because it does not fit in 16 bits, so SHORT and LONG fields end up with
    // different values: a SHORT keeps 34464.
    exif_add_change(&ex, 256, 100000);
    exif_add_change(&ex, 257, 20);
    exif_add_change(&ex, 40962, 100000);
    exif_add_change(&ex, 40963, 20);
    std::u16string p = u16(path);
    int r = exif_patch_sizes(&ex, p.c_str(), rows);
    exif_free(&ex);
    return r;
}

}  // namespace

TEST(ExifPatcher, PatchesSizeTagsInBothByteOrders)
{
    testsupport::TempDir dir;
    struct Case {
        bool big;
        uint32_t width_type;
        int app0s;
    } cases[] = {{false, 3, 0}, {true, 3, 1}, {false, 4, 1}, {true, 4, 0}};
    for (const Case& c : cases) {
        std::string before = make_exif(c.big, c.width_type, true, c.app0s);
        std::string path = dir.file("a.jpg");
        ASSERT_TRUE(testsupport::write_file(path, before));
        ASSERT_EQ(patch(path), 0) << c.big << c.width_type;
        std::string after = testsupport::read_file(path);
        ASSERT_EQ(after.size(), before.size());
        Tiff t = tiff_of(after);
        auto ifd0 = t.ifd(8);
        // SHORT keeps the low 16 bits of 100000; LONG takes all 4 bytes.
        EXPECT_EQ(t.value(ifd0[256]), c.width_type == 3 ? 100000u & 0xFFFF : 100000u);
        EXPECT_EQ(t.value(ifd0[257]), 20u);
        auto sub = t.ifd(t.value(ifd0[34665]));
        EXPECT_EQ(t.value(sub[40962]), 100000u & 0xFFFF);
        EXPECT_EQ(t.value(sub[40963]), 20u);
        // Nothing else moved.
        size_t diff = 0;
        for (size_t i = 0; i < after.size(); ++i) diff += after[i] != before[i];
        // Four value fields of 4 bytes each are the most that may differ.
        EXPECT_LE(diff, 16u);
        // In big-endian order the 20 must be in the second byte of the field. A little-endian
        // write would put it in the first.
        if (c.big) {
            EXPECT_EQ(uint8_t(after[ifd0[257].second]), 0);
            EXPECT_EQ(uint8_t(after[ifd0[257].second + 1]), 20);
        }
    }
}

TEST(ExifPatcher, ListsTheEntriesItPassed)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::write_file(dir.file("a.jpg"), make_exif(false, 3, true)));
    CKEY_LIST rows;
    list_construct(&rows);
    ASSERT_EQ(patch(dir.file("a.jpg"), &rows), 0);
    std::vector<EXIF_ROW> got;
    for (CKEY_NODE* n = rows.head; n; n = n->next) got.push_back(*static_cast<EXIF_ROW*>(n->data));
    // Headings are rows too, so the second directory's heading is at index 5 and its three entries
    // follow.
    ASSERT_EQ(got.size(), 9u);
    EXPECT_STREQ(got[0].name, "Main Information");
    EXPECT_EQ(got[0].heading, 1);
    EXPECT_STREQ(got[1].name, "Image Width");
    EXPECT_STREQ(got[1].value, "640 Pixel");
    // SOI 2, marker 2, length 2 and the Exif name 6 lead to the TIFF header at 12; its 8 bytes and
    // the entry count 2 put the first entry at 22.
    EXPECT_EQ(got[1].position, 2 + 2 + 2 + 6 + 10);
    EXPECT_STREQ(got[3].name, "Offset to Exif IFD Pointer");
    EXPECT_STREQ(got[3].value, "50 Byte (0x00000032)");
    EXPECT_STREQ(got[5].name, "Sub Information");
    EXPECT_STREQ(got[6].name, "Pixel X Demension");
    // 0x9003 is the date tag 36867, which the patcher lists as unknown.
    EXPECT_STREQ(got[8].name, "  [Unknown TAG] 0x9003");
    list_clear(&rows);
}

TEST(ExifPatcher, MalformedDataLeavesTheFileUntouched)
{
    testsupport::TempDir dir;
    std::string good = make_exif(false, 3, true);
    std::string wrong_order = good;
    // Byte 12 is the start of the TIFF header in this file, so 14 is the low byte of the number 42
    // and 16 the low byte of the IFD0 offset.
    wrong_order[12] = 'M';  // "MI"
    std::string bad_magic = good;
    bad_magic[14] = 43;
    std::string count_past_end = good;
    // Offset 8 after the header at 12. The count becomes 255, whose entries would need 3060 bytes,
    // far more than the file has.
    count_past_end[20] = char(0xFF);  // IFD0 entry count
    std::string exif_ifd_outside = good;
    {
        Tiff t = tiff_of(good);
        size_t at = t.ifd(8)[34665].second;
        // The third byte of a little-endian offset adds 0x7F0000, which points well outside the
        // file.
        exif_ifd_outside[at + 2] = char(0x7F);
    }
    std::string ifd0_elsewhere = good;
    ifd0_elsewhere[16] = 9;
    std::string cases[] = {
        make_exif(false, 3, true, 2),            // two APP0 segments before the APP1
        make_exif(false, 3, true, 0, 13),        // an entry of type 13
        make_exif(true, 3, true, 0, 0),          // (control: patched)
        std::string("\xFF\xD8\xFF\xDB\x00\x04\x00\x00", 8),
        wrong_order,
        bad_magic,
        count_past_end,
        exif_ifd_outside,
        ifd0_elsewhere,
        good.substr(0, 30),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(testsupport::write_file(dir.file("x.jpg"), cases[i]));
        int r = patch(dir.file("x.jpg"));
        // Case 2 is well formed and must be patched, which shows that the others fail for their
        // defects and not because of the builder.
        if (i == 2) {
            EXPECT_EQ(r, 0);
            continue;
        }
        EXPECT_EQ(r, 1) << "case " << i;
        // Several cases hold valid size entries ahead of the defect, so this also fails if a size
        // is written before the rest has been checked.
        EXPECT_EQ(testsupport::read_file(dir.file("x.jpg")), cases[i]) << "case " << i;
    }
    EXPECT_EQ(patch(dir.file("missing.jpg")), 1);
}

TEST(ExifPatcher, WithoutExifPointerOnlyTheFirstIfdChanges)
{
    testsupport::TempDir dir;
    std::string before = make_exif(true, 4, false);
    ASSERT_TRUE(testsupport::write_file(dir.file("a.jpg"), before));
    // The changes for 40962 and 40963 find no entry here, and that is not an error.
    ASSERT_EQ(patch(dir.file("a.jpg")), 0);
    Tiff t = tiff_of(testsupport::read_file(dir.file("a.jpg")));
    EXPECT_EQ(t.value(t.ifd(8)[256]), 100000u);
}

namespace {

std::string save_with_exif(const std::string& target, const std::string& exif_src, int w, int h, int* result)
{
    std::vector<uint32_t> px(size_t(w) * h, 0xFF336699u);
    CIMAGE_SAVE_PARAM p;
    std::u16string t = u16(target), s = u16(exif_src);
    img_save_param_init(&p, t.c_str(), 32, nullptr);
    p.save_format = IMG_FORMAT_JPEG;
    p.pixel_format = 1;
    p.quality = 90;
    // The copy stops after 259 units and writes no terminator of its own, so it relies on
    // img_save_param_init having run first.
    for (size_t i = 0; i < s.size() && i < 259; ++i) p.exif_src[i] = s[i];
    *result = img_save(px.data(), w, h, &p);
    return testsupport::read_file(target);
}

}  // namespace

TEST(JpegExifCarryOver, CameraSegmentsAreKeptWholeWithNewSizes)
{
    REQUIRE_TESTDATA("exif");
    testsupport::TempDir dir;
    for (const char* name : {"DSCN0010.jpg", "canon-ixus.jpg", "fujifilm-finepix40i.jpg", "kodak-dc210.jpg",
                             "kodak-dc240.jpg", "olympus-c960.jpg", "ricoh-rdc5300.jpg", "sanyo-vpcg250.jpg",
                             "sony-cybershot.jpg", "sony-d700.jpg", "odd_type_error.jpg"}) {
        std::string src_path = testsupport::testdata_dir() + "/exif/" + name;
        std::string src = testsupport::read_file(src_path);
        // The end of the first segment: SOI 2, marker 2 and the length, which counts its own two
        // bytes.
        size_t seg = 4 + ((uint8_t(src[4]) << 8) | uint8_t(src[5]));
        int result = 1;
        std::string out = save_with_exif(dir.file("out.jpg"), src_path, 37, 21, &result);
        ASSERT_EQ(result, 0) << name;
        ASSERT_GT(out.size(), seg) << name;

        // Every byte of the segment is there; only the size values may differ.
        Tiff before = tiff_of(src), after = tiff_of(out);
        std::vector<size_t> allowed;
        auto check = [&](uint32_t ifd_offset, uint32_t wtag, uint32_t htag) {
            auto ifd = after.ifd(ifd_offset);
            for (uint32_t tag : {wtag, htag}) {
                // Sizes stored as anything but SHORT or LONG are not patched, so their bytes are
                // not added to the places that may change.
                if (!ifd.count(tag) || (ifd[tag].first != 3 && ifd[tag].first != 4)) continue;
                allowed.push_back(ifd[tag].second);
                if (std::string(name) != "odd_type_error.jpg") {
                    EXPECT_EQ(after.value(ifd[tag]), tag == wtag ? 37u : 21u) << name << " tag " << tag;
                }
            }
        };
        // Real files need not place IFD0 at offset 8, so its offset is read from the header.
        uint32_t ifd0 = after.u32(after.base + 4);
        check(ifd0, 256, 257);
        auto first = after.ifd(ifd0);
        if (first.count(34665)) check(after.value(first[34665]), 40962, 40963);
        for (size_t i = 0; i < seg; ++i) {
            if (out[i] == src[i]) continue;
            bool ok = false;
            // The whole 4-byte field may differ, even where a SHORT uses only two of its bytes.
            for (size_t a : allowed) ok = ok || (i >= a && i < a + 4);
            ASSERT_TRUE(ok) << name << " byte " << i << " changed";
        }
        if (std::string(name) == "odd_type_error.jpg") {
            // For this file even the size fields must stay as they were: the segment is carried
            // over but not patched.
            EXPECT_EQ(out.substr(0, seg), src.substr(0, seg));
        }

        // Decoding shows that the image data after the inserted segment is still readable and has
        // the new size.
        Decoded d = decode_file(dir.file("out.jpg"));
        ASSERT_EQ(d.result, 0) << name;
        EXPECT_EQ(d.info.width, 37);
        EXPECT_EQ(d.info.height, 21);
    }
}

TEST(JpegExifCarryOver, SourcesWithoutExifOrEqualToTheTargetCarryNothing)
{
    REQUIRE_TESTDATA("exif");
    testsupport::TempDir dir;
    std::string plain = save_jpeg_mem(std::vector<uint32_t>(4, 0xFF000000u), 2, 2, 1);
    ASSERT_TRUE(testsupport::write_file(dir.file("plain.jpg"), plain));
    int result = 1;
    std::string out = save_with_exif(dir.file("out.jpg"), dir.file("plain.jpg"), 3, 3, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out.substr(0, 4), "\xFF\xD8\xFF\xE0");
    // The name follows SOI, marker and length, 2 bytes each. An APP0 in first place means that no
    // Exif segment was put in front.
    EXPECT_EQ(out.substr(6, 4), "JFIF");

    std::string camera = testsupport::read_file(testsupport::testdata_dir() + "/exif/canon-ixus.jpg");
    ASSERT_TRUE(testsupport::write_file(dir.file("same.jpg"), camera));
    // Source and target are the same path here. The save succeeds, but the old Exif segment is not
    // at the front of the new file.
    out = save_with_exif(dir.file("same.jpg"), dir.file("same.jpg"), 3, 3, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out.substr(0, 4), "\xFF\xD8\xFF\xE0");
}
