/*
 * Lists real temporary folders into a key list and checks which entries appear, in what order, and
 * what each one carries. The tests create files, call dir_list with a folder, an extension filter
 * or filter list, and option bits, then walk the nodes from the head. The list has to be
 * constructed before the call and cleared after the entries have been read. Wide and ANSI listings
 * fill the same entry type, so the reader must know which kind was asked for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/file.h"
#include "engine/base/key_list.h"
#include "engine/base/str.h"
#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace {

std::u16string wide(const std::string& s)
{
    std::u16string out;
    fs_engine_path(s, &out);
    return out;
}

struct Listed {
    int key;
    std::u16string full, stem;
    int32_t hash;
    int is_folder;
};

// Copies the strings out in list order, so the result stays valid after list_clear. The casts to
// char16_t suit wide listings; an ANSI one holds plain chars in the same fields.
std::vector<Listed> entries(const CKEY_LIST& list)
{
    std::vector<Listed> v;
    for (CKEY_NODE* n = list.head; n; n = n->next) {
        auto* e = static_cast<DIR_ENTRY*>(n->data);
        v.push_back({n->key, reinterpret_cast<const char16_t*>(e->full_path), reinterpret_cast<const char16_t*>(e->stem),
                     e->hash, e->is_folder});
    }
    return v;
}

}  // namespace

TEST(DirList, SaveFolderFilteredAndSortedByPath)
{
    testsupport::TempDir dir;
    for (const char* n : {"a.sav", "B.sav", "x.txt", "C.SAV", "noext"}) testsupport::write_file(dir.file(n), "x");
    std::filesystem::create_directories(dir.path() + "/d.sav");
    std::u16string folder = wide(dir.path() + "/");
    CKEY_LIST out;
    list_construct(&out);
    ASSERT_EQ(dir_list(folder.c_str(), u".sav", nullptr, &out, 0x202, -1), 0);
    auto v = entries(out);
    ASSERT_EQ(v.size(), 3u);  // the folder d.sav is no file; C.SAV matches after lower-casing
    // Upper case sorts before lower case (16-bit unit order).
    EXPECT_EQ(v[0].full, folder + u"B.sav");
    EXPECT_EQ(v[1].full, folder + u"C.SAV");
    EXPECT_EQ(v[2].full, folder + u"a.sav");
    EXPECT_EQ(v[2].stem, u"a");
    EXPECT_EQ(v[2].hash, str_hash_w(v[2].full.c_str(), -1));
    // Keys follow the sorted order and not the order of creation: a.sav was written first but
    // comes third, so its key is 2.
    EXPECT_EQ(v[2].key, 2);
    list_clear(&out);
}

TEST(DirList, RecursiveDepthFirstAndExtendsExistingListing)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/sub/deeper");
    testsupport::write_file(dir.file("top.txt"), "x");
    testsupport::write_file(dir.file("sub/in.txt"), "x");
    testsupport::write_file(dir.file("sub/deeper/z"), "x");
    std::u16string folder = wide(dir.path() + "/");
    CKEY_LIST out;
    list_construct(&out);
    list_append(&out, list_data_new<DIR_ENTRY>());  // an earlier listing keeps key 0
    ASSERT_EQ(dir_list(folder.c_str(), nullptr, nullptr, &out, 0x13, 1), 0);
    auto v = entries(out);
    ASSERT_EQ(v.size(), 6u);
    std::vector<std::u16string> names;
    // Skips the earlier entry at index 0 and cuts off the common folder, leaving paths that do not
    // depend on the temporary folder's name.
    for (size_t i = 1; i < v.size(); ++i) names.push_back(v[i].full.substr(folder.size()));
    // A folder comes directly before its contents, so everything under sub\deeper is listed before
    // sub\in.txt.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"sub", u"sub\\deeper", u"sub\\deeper\\z", u"sub\\in.txt", u"top.txt"}));
    EXPECT_EQ(v[1].key, 1);
    EXPECT_EQ(v[1].is_folder, 1);
    EXPECT_EQ(v[3].stem, u"");  // a name without a dot has an empty stem
    list_clear(&out);
}

TEST(DirList, StemSortFilterListAnsiAndMissingFolder)
{
    testsupport::TempDir dir;
    for (const char* n : {"b.ogg", "a.wav", "c.txt", "a.ogg"}) testsupport::write_file(dir.file(n), "x");
    std::string folder = dir.path() + "/";
    // This path goes in as ANSI without passing through wide(), so the separators are changed to
    // the engine's backslash here.
    for (auto& c : folder) {
        if (c == '/') c = '\\';
    }
    CKEY_LIST filters, out;
    list_construct(&filters);
    list_construct(&out);
    list_append(&filters, list_data_dup_a(".ogg", 4));
    list_append(&filters, list_data_dup_a(".wav", 4));
    ASSERT_EQ(dir_list(folder.c_str(), ".txt", &filters, &out, 0x102, 0), 0);  // the list wins over the single filter
    std::vector<std::string> stems;
    for (CKEY_NODE* n = out.head; n; n = n->next) stems.push_back(static_cast<DIR_ENTRY*>(n->data)->stem);
    // Equal stems keep their listing order.
    EXPECT_EQ(stems, (std::vector<std::string>{"a", "a", "b"}));
    // Both a.ogg and a.wav have the stem "a". The one listed first, a.ogg, keeps its lead and so
    // gets key 0.
    auto* first = static_cast<DIR_ENTRY*>(list_find(&out, 0));
    EXPECT_EQ(std::string(first->full_path), folder + "a.ogg");
    EXPECT_EQ(first->hash, str_hash_a(first->full_path, -1));
    list_clear(&out);
    // The list was cleared just before, so a count of 0 shows that the failed call added nothing.
    EXPECT_EQ(dir_list((folder + "missing\\").c_str(), nullptr, nullptr, &out, 0x3, 0), 1);
    EXPECT_EQ(list_count(&out), 0);
    list_clear(&filters);
}
