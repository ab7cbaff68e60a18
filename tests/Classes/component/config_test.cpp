/*
 * Builds configuration archives in memory, writes them to a temporary base folder and loads them
 * with cfg_load, then reads the result back through the cfg_ accessors. good_config gives a valid
 * set of tables, a test changes the one field it is about, and make_archive turns the tables into
 * file bytes. The loaded tables, the exit text, the desktop hook and the environment variables
 * belong to the whole process, so the fixture resets most of them around each test and a test must
 * write its archive before it loads. The last test goes on from the loaded configuration to the
 * archive slots, because the title table decides whether an effect archive is required.
 */
#include "Classes/component/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "engine/base/archive.h"
#include "platform/desktop.h"
#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace {

// Overwrites four bytes in place and does not grow the vector, so at + 4 must already lie inside
// it. memcpy avoids any demand on the alignment of the offset.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); }

// A configuration archive of the given tables; `tweak` may change the entry sizes or the count.
std::vector<uint8_t> make_archive(const CONFIG_DATA& data, int entries = CFG_TABLE_COUNT, int grow_entry = -1)
{
    // The 32-byte header is reserved first, so entry offsets taken from out.size() count from the
    // start of the file. With no entries the result is this header alone, with an index offset of
    // 32 and a count of 0.
    std::vector<uint8_t> out(32, 0);
    std::vector<uint32_t> index;
    for (int t = 0; t < entries; ++t) {
        uint32_t size = cfg_table_size(t % CFG_TABLE_COUNT) + CFG_ENTRY_PREFIX + (t == grow_entry ? 1 : 0);
        // An index row is taken before the entry's bytes are appended, while out.size() is still
        // the entry's start. The size counts the zeroed prefix as well as the table.
        index.insert(index.end(), {(uint32_t)out.size(), size, 0xFFFFFFFFu, 0});
        out.resize(out.size() + CFG_ENTRY_PREFIX, 0);
        const uint8_t* rec = static_cast<const uint8_t*>(cfg_table_ptr(const_cast<CONFIG_DATA*>(&data), t));
        out.insert(out.end(), rec, rec + cfg_table_size(t));
        // The extra byte is really written, so the grown size agrees with the data and the offsets
        // after it stay right. The entry's length is then the only thing wrong with the archive.
        if (t == grow_entry) out.push_back(0);
    }
    // The index goes behind the last entry. Its position must be stored before the index is
    // appended, or the header would point past it.
    put32(out, 8, (uint32_t)out.size());
    put32(out, 12, (uint32_t)entries);
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(index.data());
    out.insert(out.end(), ip, ip + index.size() * 4);
    return out;
}

std::unique_ptr<CONFIG_DATA> good_config(int w = 640, int h = 480)
{
    // The parentheses value-initialise the tables, so what is not set below stays zero. Tests rely
    // on that, for example when they look for empty texts.
    std::unique_ptr<CONFIG_DATA> c(new CONFIG_DATA());
    SYSTEM_CONFIG& s = c->system;
    // The two bytes 82 A0 are one Shift-JIS character, which the load test expects as U+3042 in
    // the wide captions.
    std::strcpy(s.caption, "Demo \x82\xa0");
    std::strcpy(s.game_folder, "demo");
    s.design_w = s.logical_w = w;
    s.design_h = s.logical_h = h;
    s.workbuf_a_mb = 4;
    // The load test expects this -1 to come back as right-click mode 2.
    s.right_button_mode = -1;
    s.frame_wait_ms = 15;
    std::memset(c->text.text[663][1], 'x', CFG_TEXT_BYTES);  // no terminator in the data
    c->keyed.count = 2;
    // Both records have key 7 and both accept 10: the first matches 10 alone, the second 5 to 20.
    // A lookup of (7, 10) must give the first one's value 1, while (7, 11) falls through to the
    // second and gives 2.
    c->keyed.records[0] = {7, {}, 10, -1, {1}};
    c->keyed.records[1] = {7, {}, 5, 20, {2}};
    c->range_a.count = 100000;  // past the fixed array
    c->range_a.records[0] = {-5, 5, {}};
    return c;
}

// Gives each test its own module folder with a base folder inside, and a pretended desktop of 1920
// x 1080, large enough for the 640 x 480 of good_config that no question about the size comes up.
struct ConfigFixture : ::testing::Test {
    testsupport::TempDir dir;
    void SetUp() override
    {
        std::u16string module;
        ASSERT_TRUE(fs_engine_path(dir.path() + "/", &module));
        app_clear_global_block();
        ASSERT_EQ(app_set_module_folder(module.c_str()), 0);
        std::string base = dir.path() + "/base";
        ASSERT_EQ(system(("mkdir -p '" + base + "'").c_str()), 0);
        app_clear_exit_text();
        cfg_reset_random();
        desktop_set_query_hook([](DESKTOP_INFO* d) {
            *d = {96, 96, 1920, 1080};
            return 0;
        });
    }
    void TearDown() override
    {
        desktop_set_query_hook(nullptr);
        archive_close_all();
        unsetenv("ZEM_MSGBOX");
    }
    // A failed ASSERT in a helper returns from the helper only. The test itself runs on and would
    // then fail at its load.
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/" + name, bytes.data(), bytes.size()));
    }
    std::u16string exit_text() { return app_exit_text(); }
};

}  // namespace

TEST_F(ConfigFixture, LoadsAndPostProcessesTheTables)
{
    write("config.dat", make_archive(*good_config()));
    ASSERT_EQ(cfg_load(0, 0), 0);
    const SYSTEM_CONFIG* s = cfg_get_system();
    EXPECT_STREQ(s->caption_copy, "Demo \x82\xa0");
    EXPECT_EQ(std::u16string(s->caption_wide2), u"Demo \u3042");
    EXPECT_EQ(std::u16string(s->caption_wide), u"Demo \u3042");
    EXPECT_EQ(cfg_get_right_click_mode(), 2);
    int w, h;
    cfg_logical_size(&w, &h);
    EXPECT_EQ(w, 640);
    // The items that cover the screen take the logical size.
    EXPECT_EQ(cfg_get_game()->items[64].h, 480);
    EXPECT_EQ(cfg_get_music(1)->items[71].w, 640);
    // Texts are terminated at load; accessors outside the table give "".
    EXPECT_EQ(std::strlen(cfg_text_flat(1)), (size_t)CFG_TEXT_BYTES - 1);
    // CFG_TEXT_ROWS is one past the last row, the nearest index that must be refused. The flat
    // numbering starts at row 663: flat index 1 above found the text stored at [663][1].
    EXPECT_STREQ(cfg_text(CFG_TEXT_ROWS, 0), "");
    EXPECT_STREQ(cfg_text_flat(4 * 600), "");
    EXPECT_EQ(cfg_text_exists(663, 1), 1);
    EXPECT_EQ(cfg_text_exists(663, 0), 0);
    // Counts are kept inside the fixed arrays.
    EXPECT_EQ(cfg_data()->range_a.count, 256);
    EXPECT_NE(cfg_find_range_a(-5), nullptr);
    EXPECT_EQ(cfg_find_range_a(6), nullptr);
    // A keyed record with high -1 matches its low value alone.
    ASSERT_NE(cfg_find_keyed(7, 10), nullptr);
    EXPECT_EQ(cfg_find_keyed(7, 10)->values[0], 1);
    EXPECT_EQ(cfg_find_keyed(7, 11)->values[0], 2);
    EXPECT_EQ(cfg_find_keyed(7, 4), nullptr);
    EXPECT_EQ(cfg_find_keyed(8, 10), nullptr);
}

TEST_F(ConfigFixture, DamagedArchivesFailWithMessage14)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto bad_renderer = good_config();
    bad_renderer->system.renderer_kind = 2;
    auto zero_size = good_config(0, 480);
    std::vector<Case> cases = {
        {"entry one byte longer", make_archive(*good_config(), CFG_TABLE_COUNT, 3)},
        {"fewer than 22 entries", make_archive(*good_config(), 21)},
        {"renderer kind without renderer", make_archive(*bad_renderer)},
        {"zero logical size", make_archive(*zero_size)},
        {"empty file", {}},
    };
    // The index sits at the end of the file, so cutting the file in half removes it while the
    // header still gives its old position.
    auto truncated = make_archive(*good_config());
    truncated.resize(truncated.size() / 2);
    cases.push_back({"truncated", truncated});
    for (auto& c : cases) {
        write("config.dat", c.bytes);
        // The exit text is cleared before each load, so message 14 must come from this case and
        // cannot be left over from the one before.
        app_clear_exit_text();
        EXPECT_EQ(cfg_load(0, 0), 1) << c.what;
        EXPECT_EQ(exit_text(), std::u16string(app_message_text(14))) << c.what;
    }
    // No archive at all.
    app_clear_exit_text();
    // Language 1 reads config_en.dat, which this test never wrote, so the damaged config.dat plays
    // no part here.
    EXPECT_EQ(cfg_load(1, 0), 1);
    EXPECT_EQ(exit_text(), std::u16string(app_message_text(14)));
}

TEST_F(ConfigFixture, RendererKindAndItsOverrideForTheRun)
{
    auto c = good_config();
    c->system.renderer_kind = 1;
    write("config.dat", make_archive(*c));
    ASSERT_EQ(cfg_load(0, 0), 0);
    EXPECT_EQ(cfg_get_renderer_kind(), 1);
    // The override is read again at each load, so changing the variable has no effect on the
    // tables until cfg_load runs.
    setenv("ZEM_RENDERER", "0", 1);
    ASSERT_EQ(cfg_load(0, 0), 0);
    EXPECT_EQ(cfg_get_renderer_kind(), 0);
    // An unknown value leaves the configuration's kind.
    setenv("ZEM_RENDERER", "2", 1);
    ASSERT_EQ(cfg_load(0, 0), 0);
    EXPECT_EQ(cfg_get_renderer_kind(), 1);
    c->system.renderer_kind = 0;
    write("config.dat", make_archive(*c));
    setenv("ZEM_RENDERER", "1", 1);
    ASSERT_EQ(cfg_load(0, 0), 0);
    EXPECT_EQ(cfg_get_renderer_kind(), 1);
    // A language reload keeps the renderer that runs (here one the start-up fell back from).
    cfg_data()->system.renderer_kind = 0;
    write("config_en.dat", make_archive(*c));
    // ZEM_RENDERER is still 1 here. The result of 0 shows that a reload, with 1 as its second
    // argument, puts the running kind above the variable too.
    ASSERT_EQ(cfg_load(1, 1), 0);
    EXPECT_EQ(cfg_get_renderer_kind(), 0);
    // TearDown does not remove this variable, so the test has to, or later tests in the same
    // process would load with the override.
    unsetenv("ZEM_RENDERER");
}

TEST_F(ConfigFixture, WorkBufferSizeIsClampedToWhatASaveNeeds)
{
    auto c = good_config();
    // The accepted range runs from 2 to 1024: 0 is raised to 2 and 100000 is lowered to 1024.
    c->system.workbuf_a_mb = 0;
    write("config.dat", make_archive(*c));
    ASSERT_EQ(cfg_load(0, 0), 0);
    EXPECT_EQ(cfg_get_system()->workbuf_a_mb, 2);
    c->system.workbuf_a_mb = 100000;
    write("config.dat", make_archive(*c));
    ASSERT_EQ(cfg_load(0, 0), 0);
    EXPECT_EQ(cfg_get_system()->workbuf_a_mb, 1024);
}

TEST_F(ConfigFixture, ReloadKeepsTheOldTablesOnFailureAndTheFirstSizes)
{
    write("config.dat", make_archive(*good_config()));
    ASSERT_EQ(cfg_load(0, 0), 0);
    // A language whose archive is damaged: the tables in force stay.
    write("config_en.dat", make_archive(*good_config(), 5));
    EXPECT_EQ(cfg_load(1, 1), 1);
    EXPECT_STREQ(cfg_get_system()->caption, "Demo \x82\xa0");
    // A language with other sizes: its tables load, the sizes in force stay.
    auto en = good_config(800, 600);
    std::strcpy(en->system.caption, "English");
    write("config_en.dat", make_archive(*en));
    ASSERT_EQ(cfg_load(1, 1), 0);
    EXPECT_STREQ(cfg_get_system()->caption, "English");
    int w, h;
    cfg_logical_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The items that cover the screen are filled from the size in force, 640, and not from the 800
    // in the new archive.
    EXPECT_EQ(cfg_get_game()->items[64].w, 640);
}

TEST_F(ConfigFixture, SmallDesktopAsksAndNoEndsWithMessage16)
{
    desktop_set_query_hook([](DESKTOP_INFO* d) {
        *d = {96, 96, 320, 240};
        return 0;
    });
    write("config.dat", make_archive(*good_config()));
    setenv("ZEM_MSGBOX", "stderr", 1);  // default button: No
    // cfg_load_archive tells a refused question (2) apart from other results, while cfg_load
    // reports 1 for it as for a damaged archive. Only the message, 16 instead of 14, shows the
    // difference there.
    EXPECT_EQ(cfg_load_archive(0), 2);
    EXPECT_EQ(cfg_load(0, 0), 1);
    EXPECT_EQ(exit_text(), std::u16string(app_message_text(16)));
    setenv("ZEM_MSGBOX", "stderr:yes", 1);
    EXPECT_EQ(cfg_load(0, 0), 0);
    // An unknown desktop size asks nothing.
    desktop_set_query_hook([](DESKTOP_INFO* d) {
        *d = {96, 96, 0, 0};
        return 1;
    });
    // The answer goes back to No, so a question asked by mistake would make this load fail.
    setenv("ZEM_MSGBOX", "stderr", 1);
    EXPECT_EQ(cfg_load(0, 0), 0);
}

TEST_F(ConfigFixture, DemoSourceBuiltByTheDataToolLoads)
{
    std::string tool = testsupport::binary_dir() + "/tools/datatool";
    std::string out = dir.path() + "/base/config.dat";
    std::string cmd = "'" + tool + "' config '" + out + "' '" + testsupport::source_dir() + "/demo/config' --let LANGUAGE=0";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_EQ(cfg_load(0, 0), 0);
    EXPECT_EQ(cfg_get_system()->system_sounds[5], 5);
    EXPECT_EQ(cfg_get_system()->renderer_kind, 0);
    EXPECT_GE(cfg_get_system()->workbuf_a_mb, 2);
    EXPECT_EQ(cfg_saveload_enabled(), 1);
    // A source line the tool cannot place fails the build of the archive.
    testsupport::write_file(dir.file("bad.txt"), std::string("set 6 28700 i32 = 1 2 3\n"));
    EXPECT_NE(system(("'" + tool + "' config '" + out + "' '" + dir.file("bad.txt") + "' 2>/dev/null").c_str()), 0);
}

TEST(ConfigHelpers, PickRandomKeepsOnePositionForTheRun)
{
    cfg_reset_random();
    // A list starts with its count, and the values follow. With a count of 0 the pick still
    // returns the element behind the count, here 7.
    const int32_t one[] = {1, 42};
    const int32_t none[] = {0, 7};
    EXPECT_EQ(cfg_pick_random(one), 42);
    EXPECT_EQ(cfg_pick_random(none), 7);
    const int32_t three[] = {3, 10, 11, 12};
    const int32_t six[] = {6, 20, 21, 22, 23, 24, 25};
    int32_t a = cfg_pick_random(three), b = cfg_pick_random(six);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cfg_pick_random(three), a);
        EXPECT_EQ(cfg_pick_random(six), b);
    }
    // The same kept number: its position mod 3 and mod 6 agree.
    EXPECT_EQ((a - 10) % 3, (b - 20) % 3);
    // A table's list reads no further than its four values, whatever its count says; a room of one takes the
    // first value.
    const CFG_PICK_LIST damaged{9, {30, 31, 32, 33}};
    const int32_t picked = cfg_pick_list(&damaged, 4);
    EXPECT_TRUE(picked >= 30 && picked <= 33) << picked;
    EXPECT_EQ(cfg_pick_list(&damaged, 1), 30);
    EXPECT_EQ(cfg_bit_mask(0), 1);
    EXPECT_EQ(cfg_bit_mask(8), 256);
    // Bits 0 to 8 have a mask. From the first index past them the answer is 0, so a test against
    // it matches nothing.
    EXPECT_EQ(cfg_bit_mask(9), 0);
}

TEST_F(ConfigFixture, ArchiveSlotsByKindAndLanguage)
{
    char16_t name[64];
    struct {
        int kind, language;
        const char16_t* want;
    } names[] = {{1, 2, u"font_es.dat"}, {4, 1, u"script_en.dat"}, {12, 2, u"config_es.dat"},
                 {2, 2, u"graphic.dat"}, {7, 1, u"voice.dat"},     {0, 9, u"effect.dat"}};
    // Font, script and config names take a language suffix, while graphic, voice and effect keep
    // one name, even for a language number such as 9. Kind 9 has no name and returns 0.
    for (auto& n : names) {
        EXPECT_EQ(archive_make_name(n.kind, n.language, name), 1);
        EXPECT_EQ(std::u16string(name), n.want);
    }
    EXPECT_EQ(archive_make_name(9, 0, name), 0);
    EXPECT_EQ(archive_language_flag(2), 1);
    EXPECT_EQ(archive_language_flag(1), 0);

    // An empty archive per required kind (font only with its flag): music, effect and voice are optional,
    // the effect archive only while the title shows no effect set.
    CONFIG_DATA empty{};
    std::vector<uint8_t> arc = make_archive(empty, 0);
    auto with_effect = good_config();
    with_effect->title.effect_set = 0;
    write("config.dat", make_archive(*with_effect));
    ASSERT_EQ(cfg_load(0, 0), 0);
    for (const char* f : {"graphic.dat", "script.dat", "sound.dat", "ui.dat"}) write(f, arc);
    archive_table_clear();
    EXPECT_EQ(archive_open_all(0), 1);  // the title's effect set has no archive
    auto without_effect = good_config();
    without_effect->title.effect_set = -1;
    write("config.dat", make_archive(*without_effect));
    ASSERT_EQ(cfg_load(0, 0), 0);
    // The file from the first round has to go. With the effect archive no longer required, the
    // missing ui archive is then the one reason for the failure.
    std::remove((dir.path() + "/base/ui.dat").c_str());
    EXPECT_EQ(archive_open_all(0), 1);  // no ui archive
    write("ui.dat", arc);
    EXPECT_EQ(archive_open_all(0), 0);
    EXPECT_EQ(archive_get(ARCHIVE_KIND_MUSIC), nullptr);
    EXPECT_EQ(archive_get(ARCHIVE_KIND_FONT), nullptr);
    ASSERT_NE(archive_get(ARCHIVE_KIND_UI), nullptr);
    char16_t path[260];
    // The path made for a kind must lead back to the same slot, so making and finding paths have
    // to agree on their form.
    ASSERT_EQ(archive_make_path(ARCHIVE_KIND_UI, u"", path), 0);
    EXPECT_EQ(archive_find_by_path(path), archive_get(ARCHIVE_KIND_UI));
    // Language 2 needs its own script archive.
    EXPECT_EQ(archive_open_all(2), 1);
    write("script_es.dat", arc);
    EXPECT_EQ(archive_open_all(2), 0);
    archive_close_all();
    EXPECT_EQ(archive_get(ARCHIVE_KIND_UI), nullptr);
}
