// Script images from archive entries: raw, stored and deflated blocks, preset archive and archive file.
#include <cstring>

#include "engine/base/archive.h"
#include "engine/base/block.h"
#include "platform/fs.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/test_support.h"

namespace {

struct Entry {
    std::vector<uint8_t> bytes;
    int32_t method;
};

// Layout: a 32-byte header with the table's offset at byte 8 and the entry count at byte 12, then
// the entries' bytes, then 16 bytes per entry for offset, size, method and a zero. The first entry
// therefore starts at offset 32.
std::vector<uint8_t> make_archive(const std::vector<Entry>& entries)
{
    std::vector<uint8_t> out(32, 0);
    std::vector<uint32_t> table;
    for (const Entry& e : entries) {
        table.push_back(uint32_t(out.size()));
        table.push_back(uint32_t(e.bytes.size()));
        table.push_back(uint32_t(e.method));
        table.push_back(0);
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    uint32_t index = uint32_t(out.size());
    int32_t count = int32_t(entries.size());
    std::memcpy(out.data() + 8, &index, 4);
    std::memcpy(out.data() + 12, &count, 4);
    for (uint32_t v : table)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

std::vector<uint8_t> deflated(const std::vector<uint8_t>& src)
{
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    std::vector<uint8_t> out(src.size() * 2 + 256);
    int n = blk_compress(&codec, out.data(), out.size(), src.data(), src.size(), 6);
    // The block starts with a 16-byte header, so a result of 16 or less would carry no data.
    EXPECT_GT(n, 16);
    out.resize(size_t(n));
    return out;
}

// TempDir comes first among the bases because its path must exist when VmFixture is constructed
// from it.
struct ArchiveVm : testsupport::TempDir, VmFixture {
    std::vector<uint8_t> archive;
    ArchiveVm() : VmFixture(folder(path()))
    {
        std::vector<uint8_t> a = assemble("mov r0, 1\n wait 100\n");
        std::vector<uint8_t> b = assemble(std::string(200, '\n') + "mov r0, 2\n mov r1, 2\n mov r2, 2\n wait 100\n");
        std::vector<uint8_t> wrong = deflated(b);
        uint32_t bigger = uint32_t(b.size() + 1);
        std::memcpy(wrong.data() + 8, &bigger, 4);  // header claims one byte more than the stream gives
        // A block whose header is zero except for the size at byte 8 carries its data
        // uncompressed.
        std::vector<uint8_t> stored(16, 0);
        uint32_t size = uint32_t(a.size());
        std::memcpy(stored.data() + 8, &size, 4);
        stored.insert(stored.end(), a.begin(), a.end());
        // Method -1 marks raw bytes and 0 a block with a header. The last entry, three bytes long,
        // is too short to be a script image.
        archive = make_archive({{a, -1}, {deflated(b), 0}, {wrong, 0}, {stored, 0}, {{1, 2, 3}, -1}});
        EXPECT_TRUE(testsupport::write_file(file("script.dat"), archive.data(), archive.size()));
    }
    // Static because it runs while the base classes are still being constructed.
    static std::u16string folder(const std::string& native)
    {
        std::u16string out;
        EXPECT_TRUE(fs_engine_path(native + "/", &out));
        return out;
    }
};

TEST(ScriptArchive, EntriesLoadFromTheArchiveFileOrThePresetArchive)
{
    // Entries 0 and 3 hold the same script, so both give 1 in r0. Index 2 fails on its wrong size,
    // 4 on its length, and 5 and -2 lie outside the archive.
    struct Case {
        int index;
        int result;
        int32_t r0;
    } cases[] = {{0, 0, 1}, {1, 0, 2}, {2, 1, 0}, {3, 0, 1}, {4, 1, 0}, {5, 1, 0}, {-2, 1, 0}};
    for (int preset = 0; preset < 2; ++preset) {
        ArchiveVm f;
        CARCHIVE a;
        arc_construct(&a);
        if (preset) {
            ASSERT_EQ(arc_open_memory(&a, f.archive.data(), uint32_t(f.archive.size())), 0);
            ASSERT_EQ(arc_load_range(&a, 0, 5, 0), 0);
            vm_set_source(f.vm.get(), &a);
        }
        for (const Case& c : cases) {
            // With a preset archive the name is not used to find the file.
            const char* name = preset ? "other.dat" : "script.dat";
            EXPECT_EQ(vm_load_thread(f.vm.get(), 0, name, c.index, 2, 1), c.result) << c.index << " " << preset;
            if (c.result == 0) {
                EXPECT_EQ(f.step(), 2);
                EXPECT_EQ(f.r(0, 0), c.r0) << c.index;
            }
            // A failed load must leave the thread without a buffer, and killing the thread frees
            // slot 0 for the next case.
            EXPECT_EQ(f.t(0).buffer == nullptr, c.result != 0);
            vm_kill_thread(f.vm.get(), 0);
        }
        // The machine was handed a pointer to `a`, so it is taken down before the archive is
        // closed.
        vm_destruct(f.vm.get());
        arc_close(&a);
    }
    // No archive file at all.
    ArchiveVm g;
    EXPECT_EQ(vm_load_thread(g.vm.get(), 0, "none.dat", 0, 2, 1), 1);
}

}  // namespace
