/*
 * Drives the system save and the game save through real files: a test changes the live record in
 * memory, writes it, damages or inspects the stored bytes, then reads them back and compares. The
 * live records, the configuration tables and the clock are shared by the whole process, so tests
 * that use a record first bring it to a known state with a reset or a boot load. Values are
 * changed again between a write and a read, so that a match can only come from the file. Damage is
 * made in two ways: raw byte flips that the checksum must catch, and spoiled fields with a fresh
 * checksum that only the field checks can catch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Classes/component/c_game_speed.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_header.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/script/message_window.h"
#include "Classes/script/script_timer.h"
#include "engine/base/block.h"
#include "engine/graphics/particle.h"
#include "engine/script/script_vm.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Points the save records at a fresh save folder with known defaults.
struct SaveFixture : testing::Test {
    testsupport::TempDir dir;

    void SetUp() override
    {
        game_layer_fresh(dir.path() + "/save");
        cfg_put_text(139, 0, "Time ");
        cfg_put_text(67, 0, "slot zero");
        // Defaults: text speed 3 in the first settings block, volume 77 for category 0 in the second.
        OPTIONS_CONFIG* options = cfg_get_options();
        // The three defaults differ from each other and from zero, so a test can tell a field that
        // received its default from one that was merely zeroed or was filled from the wrong block.
        options->default_app.text_speed = 3;
        options->default_app.master_volume = 55;
        options->default_user.volume[0] = 77;
    }
    std::string file(const std::string& name) const { return dir.path() + "/save/" + name; }
};

std::string slurp(const std::string& path) { return testsupport::read_file(path); }

// The offset must lie inside the string, since operator[] does not check it. Cases that only
// shorten the file carry npos as their offset, and their loops skip this call.
void put(std::string& bytes, size_t offset, uint8_t value) { bytes[offset] = char(value); }

}  // namespace

// The checksum is the NOT of the unsigned byte sum of [from, to) without the four bytes of the field, whatever
// the alignment of the range and the field, over bytes of every value.
TEST(SaveChecksum, IsTheByteSumWithoutTheField)
{
    std::vector<uint8_t> bytes(5000);
    // The shifted term changes the pattern every 128 bytes; without it the bytes would repeat
    // every 256, and a sum over the wrong 256-byte block could still come out right.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + (i >> 7));
    // A run of 2100 bytes of 255 adds up to 535500, so a sum that gathers in 16 bits without being
    // emptied in time overflows here.
    std::fill(bytes.begin() + 1000, bytes.begin() + 3100, 0xFF);
    // The cases place the field at the end, at the start, inside, before and beyond the range.
    // {10, 20, 8} overlaps by two bytes only: the field covers 8 to 11, so 10 and 11 are left out.
    // In {5, 6, 3} the field swallows the single byte, and {0, 0, 0} is empty; both sum to 0 and
    // give 0xFFFFFFFF. In {0, 4000, 4000} the field starts right at the end, so nothing is left
    // out.
    const struct {
        size_t from, to, field;
    } cases[] = {{0, 5000, 4996}, {0, 5000, 0}, {3, 4999, 2001}, {7, 600, 1}, {5, 6, 3}, {0, 4000, 4000},
                 {10, 20, 8}, {0, 0, 0}, {13, 4107, 5000}, {1, 4001, 513}};
    for (const auto& c : cases) {
        uint32_t sum = 0;
        for (size_t i = c.from; i < c.to; ++i)
            if (i < c.field || i >= c.field + 4) sum += bytes[i];
        EXPECT_EQ(save_checksum(bytes.data(), c.from, c.to, c.field), ~sum) << c.from << " " << c.to << " " << c.field;
    }
}

using SystemSave = SaveFixture;
using GameSave = SaveFixture;

TEST_F(SystemSave, FirstBootCreatesFileWithDefaults)
{
    // With no file on disk the boot load still returns 0: it builds the defaults, writes them out
    // and raises the created flag that the next line reads.
    ASSERT_EQ(syssave_boot_load(), 0);
    EXPECT_EQ(syssave_created_now(), 1);
    std::string bytes = slurp(file("system.sav"));
    ASSERT_EQ(bytes.size(), 1048576u);
    EXPECT_EQ(std::memcmp(bytes.data(), "ZEM\0", 4), 0);
    EXPECT_EQ(syssave_get_settings1()->text_speed, 3);
    EXPECT_EQ(syssave_get_settings2()->version, 6);
    EXPECT_EQ(syssave_get_settings2()->volume[0], 77);
    EXPECT_EQ(syssave_get_record()->window_x, SYSSAVE_NO_POSITION);
    // The text fields are scrambled zeros, so they are not zero.
    EXPECT_NE(syssave_get_record()->text1[0] | syssave_get_record()->text1[1], 0);
    // Starts as a non-null text so that the check below proves a successful validation clears the
    // reason instead of leaving it untouched.
    const char* why = "x";
    EXPECT_EQ(syssave_validate_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &why), 0);
    EXPECT_EQ(why, nullptr);

    // Second boot reads it back.
    syssave_flag_set(2048, 1);
    syssave_var_set(255, -9);
    ASSERT_EQ(syssave_write(), 0);
    // Clears the live record between write and boot; otherwise the flag and variable would still
    // be in memory and the second boot would prove nothing.
    syssave_reset();
    EXPECT_EQ(syssave_flag_get(2048), 0);
    ASSERT_EQ(syssave_boot_load(), 0);
    EXPECT_EQ(syssave_created_now(), 0);
    EXPECT_EQ(syssave_flag_get(2048), 1);
    EXPECT_EQ(syssave_var_get(255), -9);
    bytes = slurp(file("system.sav"));
    EXPECT_EQ(uint8_t(bytes[789408]), 1);  // flag 2048 is bit 0 of the int at 789,408
}

TEST_F(SystemSave, DamagedFilesAreKeptAsideAndReplaced)
{
    ASSERT_EQ(syssave_boot_load(), 0);
    syssave_flag_set(7, 1);
    ASSERT_EQ(syssave_write(), 0);
    const std::string good = slurp(file("system.sav"));
    // Each case XORs one byte of a good file or cuts its end. With 32 flags to an int, flag 2048
    // sits in int 64, so the flags start at 789408 - 256 = 789152; flag 4095 is then the top bit
    // of byte 789152 + 127 * 4 + 3 = 789663, the one the "last flags" case flips. The window
    // position is the one accepted change, because the checksum does not cover it.
    struct Case {
        const char* what;
        size_t size;       // resulting file size
        size_t offset;     // byte changed (npos: none)
        uint8_t value;
        bool accepted;
    } cases[] = {
        {"one byte short", 1048575, std::string::npos, 0, false},
        {"checksummed byte", 1048576, 64, 0xAA, false},
        {"read-text table", 1048576, 400000, 0x01, false},
        {"last flags", 1048576, 789663, 0x80, false},
        {"window position", 1048576, 33, 0x12, true},
        {"kind", 1048576, 4, 1, false},
        {"version 99999", 1048576, 12, 0x9F, false},
        {"version 100001", 1048576, 12, 0xA1, false},
        {"language", 1048576, 40, 3, false},
        {"read-text count", 1048576, 1744 + 3, 0x80, false},
    };
    for (const auto& c : cases) {
        std::string bytes = good.substr(0, c.size);
        if (c.offset != std::string::npos) put(bytes, c.offset, uint8_t(bytes[c.offset] ^ c.value));
        testsupport::write_file(file("system.sav"), bytes);
        // Removes the copy kept by the previous case, so that the comparison with the damaged
        // bytes below cannot pass on an old file.
        std::filesystem::remove(file("system.sav.broken"));
        // The good file holds flag 7 as 1 while memory now holds 0, so the flag tells afterwards
        // whether the file was taken.
        syssave_flag_set(7, 0);
        const char* why = nullptr;
        EXPECT_EQ(syssave_validate_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &why) == 0,
                  c.accepted)
            << c.what;
        if (c.accepted) {
            EXPECT_EQ(syssave_boot_load(), 0) << c.what;
            EXPECT_EQ(syssave_flag_get(7), 1) << c.what;
            continue;
        }
        EXPECT_NE(why, nullptr) << c.what;
        EXPECT_EQ(syssave_boot_load(), 1) << c.what;  // refused: kept aside, defaults in memory
        EXPECT_EQ(syssave_flag_get(7), 0) << c.what;
        // The kept copy must be the damaged file byte for byte, not a repaired or shortened one.
        EXPECT_EQ(slurp(file("system.sav.broken")), bytes) << c.what;
        EXPECT_EQ(syssave_boot_load(), 0) << c.what;  // the second call writes a fresh file
        EXPECT_EQ(syssave_created_now(), 1);
        EXPECT_EQ(slurp(file("system.sav")).size(), 1048576u);
        syssave_flag_set(7, 1);
        ASSERT_EQ(syssave_write(), 0);
    }
}

// A settings rewrite patches only the two settings blocks into the stored file, so flags and
// window position come from disk and not from memory. When the stored file does not verify there
// is nothing to patch, and the whole live record is written. The window position has no such
// fallback: its write is refused with 1 and creates nothing.
TEST_F(SystemSave, SettingsRewriteKeepsStoredFlagsAndWindowPosition)
{
    ASSERT_EQ(syssave_boot_load(), 0);
    syssave_flag_set(1, 1);
    ASSERT_EQ(syssave_write(), 0);
    // Goes straight into the stored file. The negative coordinate checks that the sign survives,
    // as a window may lie partly above the screen.
    ASSERT_EQ(syssave_write_window_pos(120, -40), 0);
    syssave_flag_set(1, 0);                    // not written by the settings rewrite
    syssave_get_settings1()->text_speed = 9;
    syssave_get_settings2()->level = 42;
    ASSERT_EQ(syssave_write_settings(), 0);
    int32_t x = 0, y = 0;
    ASSERT_EQ(syssave_read_window_pos(&x, &y), 0);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, -40);
    // The reload shows the mixture: flag 1 is 1 from the earlier full write although memory held
    // 0, while both settings have their new values.
    ASSERT_EQ(syssave_boot_load(), 0);
    EXPECT_EQ(syssave_flag_get(1), 1);
    EXPECT_EQ(syssave_get_settings1()->text_speed, 9);
    EXPECT_EQ(syssave_get_settings2()->level, 42);

    // A damaged stored file is not patched: the whole live record is written instead.
    std::string bytes = slurp(file("system.sav"));
    bytes.resize(1000);
    testsupport::write_file(file("system.sav"), bytes);
    syssave_get_settings1()->text_speed = 5;
    ASSERT_EQ(syssave_write_settings(), 0);
    ASSERT_EQ(syssave_read_validate(), 0);
    EXPECT_EQ(syssave_get_settings1()->text_speed, 5);
    // The position is never written into a file that is not a whole save.
    testsupport::write_file(file("system.sav"), std::string(64, '\0'));
    EXPECT_EQ(syssave_write_window_pos(1, 2), 1);
    EXPECT_EQ(slurp(file("system.sav")).size(), 64u);
    std::filesystem::remove(file("system.sav"));
    // A failed read sets the outputs to the no-position value; x would otherwise still be 120 from
    // the successful read above.
    EXPECT_EQ(syssave_read_window_pos(&x, &y), 1);
    EXPECT_EQ(x, SYSSAVE_NO_POSITION);
    // Nor is an empty one made where there is none.
    EXPECT_EQ(syssave_write_window_pos(1, 2), 1);
    EXPECT_FALSE(std::filesystem::exists(file("system.sav")));
    // Settings are written anew where the file is missing: the whole live record, so they are kept.
    syssave_get_settings1()->text_speed = 7;
    ASSERT_EQ(syssave_write_settings(), 0);
    // Changed after the write, so that the 7 expected below has to come from the new file.
    syssave_get_settings1()->text_speed = 1;
    ASSERT_EQ(syssave_read_validate(), 0);
    EXPECT_EQ(syssave_get_settings1()->text_speed, 7);
}

TEST_F(SystemSave, BootRemovesTemporaryFilesOfCutWrites)
{
    // A folder whose name matches the pattern, to show that only files are removed. Creating it
    // also makes the save folder, which the files below need.
    std::filesystem::create_directories(file("kept.sav.tmp"));
    // The rule covers names ending in .sav.tmp in either letter case. A .tmp file without .sav
    // before it and a finished save are left alone, whatever they contain.
    for (const char* name : {"system.sav.tmp", "game_001.sav.tmp", "SUSPEND.SAV.TMP", "notes.tmp", "game_002.sav"})
        testsupport::write_file(file(name), "x");
    ASSERT_EQ(syssave_boot_load(), 0);
    for (const char* gone : {"system.sav.tmp", "game_001.sav.tmp", "SUSPEND.SAV.TMP"})
        EXPECT_FALSE(std::filesystem::exists(file(gone))) << gone;
    for (const char* kept : {"kept.sav.tmp", "notes.tmp", "game_002.sav", "system.sav"})
        EXPECT_TRUE(std::filesystem::exists(file(kept))) << kept;
}

TEST_F(SystemSave, DamagedReadTextTableWithAGoodChecksumIsRefused)
{
    ASSERT_EQ(syssave_boot_load(), 0);
    // The write does not check the table and computes a checksum that matches the bad count, so
    // only the range check can refuse this file.
    syssave_get_record()->read_text.count = READTEXT_MAX + 1;
    ASSERT_EQ(syssave_write(), 0);
    const char* why = nullptr;
    std::string bytes = slurp(file("system.sav"));
    EXPECT_EQ(syssave_validate_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &why), 1);
    EXPECT_STREQ(why, "read-text table count out of range");
    EXPECT_EQ(syssave_read_validate(), 1);
}

// With saving off each of these calls reports success, so callers need no special case. The boot
// load still puts the defaults in memory, replacing the 99, and not even the folder is created.
TEST_F(SystemSave, SavingOffWritesNothing)
{
    save_test_saving(0);
    syssave_get_settings1()->text_speed = 99;
    EXPECT_EQ(syssave_boot_load(), 0);
    EXPECT_EQ(syssave_get_settings1()->text_speed, 3);  // defaults
    EXPECT_EQ(syssave_write(), 0);
    EXPECT_EQ(syssave_write_settings(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save"));
}

// The write stores the old version and the cleared mark as they are; the upgrade happens on
// reading. A second block of version 5 gets its defaults again (volume 12 becomes 77), and a first
// block whose defaults were never applied gets its own (master volume 1 becomes 55) and is then
// marked.
TEST_F(SystemSave, OldSettingsVersionAndUnappliedDefaultsAreUpgraded)
{
    ASSERT_EQ(syssave_boot_load(), 0);
    syssave_get_settings2()->version = 5;
    syssave_get_settings2()->volume[0] = 12;
    syssave_get_settings1()->defaults_applied = 0;
    syssave_get_settings1()->master_volume = 1;
    ASSERT_EQ(syssave_write(), 0);
    ASSERT_EQ(syssave_read_validate(), 0);
    EXPECT_EQ(syssave_get_settings2()->version, 6);
    EXPECT_EQ(syssave_get_settings2()->volume[0], 77);
    EXPECT_EQ(syssave_get_settings1()->master_volume, 55);
    EXPECT_EQ(syssave_get_settings1()->defaults_applied, 1);
}

TEST_F(SystemSave, SettingsComparisonIgnoresUncomparedFields)
{
    syssave_reset();
    APP_SETTINGS a = *syssave_get_settings1();
    USER_SETTINGS u = *syssave_get_settings2();
    EXPECT_EQ(syssave_settings1_changed(&a), 0);
    EXPECT_EQ(syssave_settings2_changed(&u), 0);
    // The edits pile up in one copy. The first three lie in fields the comparison skips, so the
    // result stays 0; the action codes are one byte each, and the one at byte 320 is compared, so
    // it alone turns the result to 1.
    u.voice_bytes[3] = 9;
    u.action_codes[2] = 1;  // byte 318
    u.version = 99;
    EXPECT_EQ(syssave_settings2_changed(&u), 0);
    u.action_codes[4] = 1;  // byte 320
    EXPECT_EQ(syssave_settings2_changed(&u), 1);
    a.screen_mode = 2;
    EXPECT_EQ(syssave_settings1_changed(&a), 1);
}

TEST_F(SystemSave, PackRoundTrips)
{
    syssave_reset();
    syssave_flag_set(4095, 1);
    // The bound is the worst case for data that does not compress, so packing cannot run out of
    // room; n then receives the length really used, and only that many bytes are given to the
    // inflater.
    std::vector<uint8_t> block(blk_compress_bound(sizeof(CSAVEDATA_SYSTEM)));
    size_t n = 0;
    ASSERT_EQ(syssave_pack(block.data(), block.size(), &n), 0);
    auto back = std::make_unique<CSAVEDATA_SYSTEM>();
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    ASSERT_EQ(blk_inflate(&codec, back.get(), sizeof *back, block.data(), n), int(sizeof *back));
    EXPECT_EQ(std::memcmp(back.get(), syssave_get_record(), sizeof *back), 0);
}

TEST_F(GameSave, FileNamesAndSlotNames)
{
    syssave_reset();
    char16_t w[260];
    // A slot's file number is one higher than the slot: slot 0 is game_001 and slot -1, the quick
    // save, is game_000. The last argument selects wide characters and must match the type of the
    // buffer.
    ASSERT_EQ(savegame_path_slot(0, w, 1), 0);
    std::string native;
    fs_native_path(w, &native);
    EXPECT_EQ(native, file("game_001.sav"));
    ASSERT_EQ(savegame_path_slot(-1, w, 1), 0);
    fs_native_path(w, &native);
    EXPECT_EQ(native, file("game_000.sav"));
    syssave_set_language(1);
    ASSERT_EQ(savegame_path_resume(w, 1, 1), 0);
    fs_native_path(w, &native);
    EXPECT_EQ(native, file("suspend_en.sav"));
    char a[260];
    ASSERT_EQ(savegame_path_resume(a, 0, 0), 0);
    // The raw path keeps the engine's backslashes; fs_native_path is what turns it into a path
    // that can be compared with the Linux one above.
    EXPECT_NE(std::string(a).find("\\continue_en.sav"), std::string::npos);
    EXPECT_EQ(savegame_path_slot(-4, w, 1), 1);

    // Parsing returns the number in the name, not the slot index, so game_en_001 gives 1. The name
    // must carry the current language's prefix and exactly three digits. The forms with a blank or
    // an x are there because a lenient number parser may skip or stop at such characters instead
    // of refusing.
    struct Case {
        const char16_t* name;
        int slot;
    } cases[] = {{u"game_en_001", 1}, {u"game_en_000", 0}, {u"game_en_320", 320}, {u"game_001", -1},
                 {u"game_en_01", -1}, {u"game_en_0012", -1}, {u"game_en_0x1", -1}, {u"game_en_ 12", -1}};
    for (const auto& c : cases) EXPECT_EQ(savegame_parse_slot_name(c.name), c.slot);
    syssave_set_language(0);
    EXPECT_EQ(savegame_parse_slot_name(u"game_042"), 42);
}

TEST_F(GameSave, WriteValidateLoadRoundTripsEveryRegion)
{
    syssave_reset();
    savegame_reset();
    CSAVEDATA_GAME* rec = savegame_get_record();
    EXPECT_EQ(rec->map_word, -1);
    EXPECT_STREQ(rec->string_slots[0], "slot zero");
    EXPECT_EQ(rec->fill_color[3], -1);
    EXPECT_EQ(rec->sound_channels[124 * 15 + 72], 2);
    EXPECT_EQ(rec->values[2035], -1);
    EXPECT_FLOAT_EQ(speed_current(), 1.0f);
    // Fill every byte of the regions other components own with a pattern.
    auto* bytes = reinterpret_cast<uint8_t*>(rec);
    // The pattern makes each region's bytes depend on their offset, so a region that is skipped,
    // shifted or cleared on the way shows up in the whole-record comparison at the end.
    for (size_t i = offsetof(CSAVEDATA_GAME, script_state); i < offsetof(CSAVEDATA_GAME, thumbnail); ++i)
        bytes[i] = uint8_t(i * 7);
    for (size_t i = offsetof(CSAVEDATA_GAME, hotspot_scroll); i < offsetof(CSAVEDATA_GAME, records); ++i)
        bytes[i] = uint8_t(i * 3);
    // From here on the parts of the pattern that loading checks or interprets are put back to
    // valid values. Left in, they would make the load refuse the image or change the record, and
    // the comparison would fail. A new field with a check of its own needs a line here too.
    rec->speed = TWEEN{};
    speed_reset();
    rec->message_log.count = 0;  // entries past the count are carried as they are
    // The message window's block must pass its own check; a zero state is a window with no message.
    auto* window = reinterpret_cast<MSGWIN_RECORD*>(rec->message_window);
    std::memset(&window->state, 0, sizeof(MESSAGE_STATE));
    window->owner_thread = -1;
    window->indent_count = 0;
    window->name.name[0] = 0;
    // So must the objects' part counts.
    GOBJ_STATE objects = gobj_state_of(rec);
    for (int n = 0; n < GOBJ_COUNT; ++n) objects.objects[n].part_count = 0;
    for (int n = 0; n < GOBJ_BANK_COUNT; ++n) objects.bank[n].object.part_count = 0;
    std::memset(rec->chapter_text, 0, sizeof rec->chapter_text);
    // So must the emitter states (else they load empty); a zero state is an emitter with nothing to show.
    std::memset(rec->particle_states, 0, sizeof rec->particle_states);
    savegame_flag_set(2047, 1);
    savegame_var_set(5, 1234);
    auto machine = std::make_unique<SCRIPT_STATE>();
    std::memset(machine.get(), 0, sizeof *machine);
    machine->focus = 3;
    std::strcpy(machine->names[3].name, "script.dat");
    machine->threads[3].pc = 1234;
    std::vector<uint8_t> script(SCRIPT_STATE_BYTES);
    std::memcpy(script.data(), machine.get(), script.size());
    static std::vector<uint8_t>* state = &script;
    // The script state is fetched through this hook during the write, replacing the pattern in the
    // record. The lambda captures nothing and reaches the buffer through the static pointer.
    savegame_links()->save_script_state = [](uint8_t* s, size_t n) { std::memcpy(s, state->data(), n); };
    auto expected = std::make_unique<CSAVEDATA_GAME>();

    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 0, nullptr), 0);
    // Copied after the write, not before, because the write itself fills in parts of the live
    // record such as the script state and the summary texts.
    std::memcpy(expected.get(), rec, sizeof *expected);
    std::string stored = slurp(file("game_001.sav"));
    ASSERT_EQ(stored.size(), 2097152u);
    EXPECT_EQ(std::memcmp(stored.data(), expected.get(), sizeof *expected), 0);
    // The file is the record followed by zeros up to its fixed size of 2097152 bytes; nothing else
    // may stand in the padding.
    EXPECT_EQ(stored.find_first_not_of('\0', sizeof *expected), std::string::npos);
    EXPECT_EQ(std::string(rec->summary[2]), "Time 0:00");

    int before_load = 0;
    static int* counter = &before_load;
    savegame_links()->before_load = [] { ++*counter; };
    // Wipes the live record so that the equality below is the work of the load alone. The hook
    // must have run exactly once by then.
    savegame_reset();
    EXPECT_EQ(savegame_var_get(5), 0);
    ASSERT_EQ(savegame_load(0, nullptr, 0), 0);
    EXPECT_EQ(before_load, 1);
    EXPECT_EQ(std::memcmp(rec, expected.get(), sizeof *expected), 0);
    EXPECT_EQ(savegame_flag_get(2047), 1);
}

// A new game has no fill colour on either renderer, so both draw the scene over the previous frame.
TEST_F(GameSave, NewGameHasNoFillColourOnEitherRenderer)
{
    // The configuration is shared, so the renderer kind is remembered here and put back after both
    // have been tried.
    const int32_t kind = cfg_get_system()->renderer_kind;
    for (int32_t renderer : {0, 1}) {
        cfg_get_system_rw()->renderer_kind = renderer;
        savegame_reset();
        const CSAVEDATA_GAME* rec = savegame_get_record();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rec->fill_color[i], -1) << renderer;
            EXPECT_EQ(rec->fill_color_previous[i], -1) << renderer;
        }
    }
    cfg_get_system_rw()->renderer_kind = kind;
}

TEST_F(GameSave, RefusedSavesChangeNothing)
{
    syssave_reset();
    savegame_reset();
    savegame_var_set(1, 11);
    // Slot 2 is stored as game_003.sav, the file that the cases below overwrite.
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 2, nullptr), 0);
    const std::string good = slurp(file("game_003.sav"));
    struct Case {
        const char* what;
        size_t size;
        size_t offset;
        uint8_t flip;
    } cases[] = {
        {"truncated", 2097151, std::string::npos, 0},
        {"header only", 16, std::string::npos, 0},
        {"flipped value", 2097152, 484, 0x01},
        {"flipped log", 2097152, 2000000, 0x40},
        {"kind", 2097152, 4, 0x01},
        {"version 100000", 2097152, 12, 0x01},
        {"magic", 2097152, 0, 0x20},
    };
    // Memory now holds 22 and the file 11, so a load that copied anything before refusing would
    // differ from the snapshot taken next.
    savegame_var_set(1, 22);
    auto before = std::make_unique<CSAVEDATA_GAME>();
    std::memcpy(before.get(), savegame_get_record(), sizeof *before);
    for (const auto& c : cases) {
        std::string bytes = good.substr(0, c.size);
        if (c.offset != std::string::npos) put(bytes, c.offset, uint8_t(bytes[c.offset] ^ c.flip));
        testsupport::write_file(file("game_003.sav"), bytes);
        EXPECT_EQ(savegame_load(2, nullptr, 0), 1) << c.what;
        EXPECT_EQ(std::memcmp(savegame_get_record(), before.get(), sizeof *before), 0) << c.what;
    }
    // Fields the game indexes with are checked after the checksum.
    auto image = std::make_unique<CSAVEDATA_GAME>();
    std::memcpy(image.get(), good.data(), sizeof *image);
    struct Bad {
        const char* what;
        void (*spoil)(CSAVEDATA_GAME*);
    } bad[] = {
        {"thumbnail size", [](CSAVEDATA_GAME* r) { r->thumbnail_size = 691253; }},
        {"summary", [](CSAVEDATA_GAME* r) { std::memset(r->summary[1], 'x', 48); }},
        {"string slot", [](CSAVEDATA_GAME* r) { std::memset(r->string_slots[15], 'x', 64); }},
        {"record", [](CSAVEDATA_GAME* r) { r->records[2].used = 7; }},
        {"play time", [](CSAVEDATA_GAME* r) { r->play_time = -1; }},
        {"message log count", [](CSAVEDATA_GAME* r) { r->message_log.count = BACKLOG_MAX + 1; }},
        {"script focus", [](CSAVEDATA_GAME* r) { reinterpret_cast<SCRIPT_STATE*>(r->script_state)->focus = 99; }},
        {"message segments",
         [](CSAVEDATA_GAME* r) { reinterpret_cast<MSGWIN_RECORD*>(r->message_window)->state.segment_count = -1; }},
        {"current segment of an empty page",
         [](CSAVEDATA_GAME* r) {
             // The current index must be checked even when the page has no segments; a check made
             // only for filled pages would let this large negative index through.
             MESSAGE_STATE& m = reinterpret_cast<MSGWIN_RECORD*>(r->message_window)->state;
             m.segment_count = 0;
             m.current = -262144;
         }},
        {"message thread", [](CSAVEDATA_GAME* r) { reinterpret_cast<MSGWIN_RECORD*>(r->message_window)->owner_thread = 64; }},
        {"indent count", [](CSAVEDATA_GAME* r) { reinterpret_cast<MSGWIN_RECORD*>(r->message_window)->indent_count = 3; }},
        {"name plate text",
         [](CSAVEDATA_GAME* r) {
             // The reference keeps the array type, so sizeof covers the whole field. Filling all
             // of it leaves no terminating zero, which is what must be refused.
             auto& name = reinterpret_cast<MSGWIN_RECORD*>(r->message_window)->name.name;
             std::memset(name, 'x', sizeof name);
         }},
        {"object parts", [](CSAVEDATA_GAME* r) { gobj_state_of(r).objects[65].part_count = 17; }},
        {"load bank parts", [](CSAVEDATA_GAME* r) { gobj_state_of(r).bank[0].object.part_count = -1; }},
    };
    for (const auto& b : bad) {
        auto copy = std::make_unique<CSAVEDATA_GAME>();
        std::memcpy(copy.get(), image.get(), sizeof *copy);
        b.spoil(copy.get());
        // The checksum leaves its own field out, so the old value in the copy does no harm. With
        // it renewed, the refusal can only come from the spoiled field.
        copy->checksum = save_checksum(reinterpret_cast<uint8_t*>(copy.get()), 0, sizeof *copy, offsetof(CSAVEDATA_GAME, checksum));
        const char* why = nullptr;
        EXPECT_EQ(savegame_validate_image(reinterpret_cast<uint8_t*>(copy.get()), sizeof *copy, &why), 1) << b.what;
        EXPECT_NE(why, nullptr);
        EXPECT_EQ(savegame_load(2, copy.get(), 0), 1) << b.what;
        EXPECT_EQ(std::memcmp(savegame_get_record(), before.get(), sizeof *before), 0) << b.what;
    }
    // The unspoiled image loads, so each refusal above was due to its one change. The file on disk
    // still holds the last damaged case, which shows that an image passed in is used instead of
    // the file.
    EXPECT_EQ(savegame_load(2, image.get(), 0), 0);
    EXPECT_EQ(savegame_var_get(1), 11);
}

TEST_F(GameSave, EmitterStatesRunSafelyOrStartEmptyAfterLoading)
{
    syssave_reset();
    savegame_reset();
    auto* live = reinterpret_cast<PARTICLE_STATE*>(savegame_get_record()->particle_states);
    CPARTICLE* e = nullptr;
    // The emitter works directly on the state inside the live record, so loading a save changes
    // what it runs without creating it again.
    ASSERT_EQ(particle_create(&e, &live[0]), 0);  // bound to the record like the facade's first slot
    auto image = std::make_unique<CSAVEDATA_GAME>();
    std::memcpy(image.get(), savegame_get_record(), sizeof *image);
    auto* saved = reinterpret_cast<PARTICLE_STATE*>(image->particle_states);
    // Emitter 0: every spawn sum leaves int32. The emitter can run it, so it stays.
    PARTICLE_STATE& far = saved[0];
    far.cell_h = INT32_MIN;
    far.columns = far.rows = 1;
    far.spawn_x = far.target_x = far.target_y = INT32_MAX;
    far.spawn_y = INT32_MIN;
    far.spawn_spread_x = far.spawn_spread_y = far.target_spread_x = far.target_spread_y = INT32_MAX;
    const int ends[PARTICLE_TWEENS] = {256, 1, 10, 0, 0};
    for (int i = 0; i < PARTICLE_TWEENS; ++i) tween_start(&far.tweens[i], ends[i], ends[i], 0, 0, 0);
    // Emitter 1: a particle on a row its sheet does not have.
    saved[1].rows = 2;
    // With two rows only rows 0 and 1 exist, so a living particle on row 7 would be drawn from
    // outside the sheet.
    saved[1].particles[0].state = PARTICLE_ALIVE;
    saved[1].particles[0].row = 7;
    image->checksum = save_checksum(reinterpret_cast<uint8_t*>(image.get()), 0, sizeof *image,
                                    offsetof(CSAVEDATA_GAME, checksum));
    // A bad emitter state does not make the save invalid: the image passes, and the load then
    // empties that one state while keeping the others.
    ASSERT_EQ(savegame_validate_image(reinterpret_cast<uint8_t*>(image.get()), sizeof *image, nullptr), 0);

    ASSERT_EQ(savegame_load(SAVEGAME_SLOT_MEMORY, image.get(), 0), 0);
    EXPECT_EQ(live[0].spawn_x, INT32_MAX);
    const PARTICLE_STATE empty{};
    EXPECT_EQ(std::memcmp(&live[1], &empty, sizeof empty), 0);
    // Thirty updates give the emitter time to spawn. Positions are held to the 16-bit range, so
    // the huge sums end at its limits: x at 32767 and y at -32768.
    for (int i = 0; i < 30; ++i) particle_update(e, 1.0f);
    EXPECT_EQ(live[0].particles[0].x, INT16_MAX);
    EXPECT_EQ(live[0].particles[0].y, INT16_MIN);
    particle_free(&e);
}

TEST_F(GameSave, FailedWriteKeepsThePreviousSave)
{
    syssave_reset();
    savegame_reset();
    savegame_var_set(9, 1);
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, -1, nullptr), 0);
    const std::string first = slurp(file("game_000.sav"));
    // A folder where the temporary file would go makes the write fail.
    std::filesystem::create_directories(file("game_000.sav.tmp"));
    // The new value stays in the live record through the failed write and the read into the
    // separate buffer, and is what the later successful write stores.
    savegame_var_set(9, 2);
    EXPECT_EQ(savegame_write(nullptr, 0, nullptr, -1, nullptr), 1);
    EXPECT_EQ(slurp(file("game_000.sav")), first);
    std::filesystem::remove(file("game_000.sav.tmp"));
    // A half-written temporary file left by a crash does not disturb the save or the next write.
    testsupport::write_file(file("game_000.sav.tmp"), std::string(1000, 'x'));
    EXPECT_EQ(savegame_quick_exists(), 1);
    auto buffer = std::make_unique<CSAVEDATA_GAME>();
    EXPECT_EQ(savegame_read_validate(-1, buffer.get(), 0, nullptr), 0);
    EXPECT_EQ(buffer->values[9], 1);
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, -1, nullptr), 0);
    EXPECT_EQ(savegame_read_validate(-1, buffer.get(), 0, nullptr), 0);
    EXPECT_EQ(buffer->values[9], 2);
    // A successful write replaces the leftover temporary file and leaves none behind.
    EXPECT_FALSE(std::filesystem::exists(file("game_000.sav.tmp")));
}

TEST_F(GameSave, ResumeFilesAreDeletedAfterLoading)
{
    syssave_reset();
    savegame_reset();
    // The setting decides only about the continue file: with 0 it is deleted once loaded, with 2
    // it stays. The suspend file is deleted in both rounds, so it can be resumed once.
    for (int keep_switch : {0, 2}) {
        cfg_get_system_rw()->auto_save = keep_switch;
        ASSERT_EQ(savegame_write(nullptr, 0, nullptr, SAVEGAME_SLOT_CONTINUE, nullptr), 0);
        ASSERT_EQ(savegame_write(nullptr, 0, nullptr, SAVEGAME_SLOT_SUSPEND, nullptr), 0);
        EXPECT_EQ(savegame_resume_valid(0), 1);
        EXPECT_EQ(savegame_resume_valid(1), 1);
        ASSERT_EQ(savegame_load(SAVEGAME_SLOT_CONTINUE, nullptr, 0), 0);
        ASSERT_EQ(savegame_load(SAVEGAME_SLOT_SUSPEND, nullptr, 0), 0);
        EXPECT_EQ(std::filesystem::exists(file("continue.sav")), keep_switch == 2);
        EXPECT_FALSE(std::filesystem::exists(file("suspend.sav")));
        EXPECT_EQ(savegame_resume_valid(1), 0);
    }
    EXPECT_EQ(savegame_delete_slot(SAVEGAME_SLOT_CONTINUE), 0);
    // Slot 5 was not written in this test, so deleting a save that does not exist counts as
    // success.
    EXPECT_EQ(savegame_delete_slot(5), 0);
}

TEST_F(GameSave, StampCapsPlayTimeAndFormatsDates)
{
    syssave_reset();
    savegame_reset();
    clock_fake_install(1000, 1712131507);
    script_timer_startup(savegame_get_record()->timers, 16);
    script_timer_sys_start();
    // Play time is in seconds and capped at 9999 hours, 9999 * 3600 = 35996400. It starts 10 below
    // the cap and the fake clock adds 60, so an uncapped sum would be 35996450.
    savegame_get_record()->play_time = 35996400 - 10;
    clock_sleep_ms(60000);
    savegame_stamp();
    EXPECT_EQ(savegame_get_record()->play_time, 35996400);
    EXPECT_STREQ(savegame_get_record()->summary[2], "Time 9999:00");
    EXPECT_EQ(script_timer_sys_value(), 0);  // the play clock restarts
    script_timer_shutdown();
    clock_fake_remove();

    // SYSTEMTIME has the weekday between month and day: the first 3 is Wednesday and the second is
    // the day of the month.
    SYSTEMTIME t{2024, 4, 3, 3, 9, 5, 7, 0};
    char out[32];
    cfg_get_system_rw()->region = 0;
    savegame_date_text(out, &t);
    EXPECT_STREQ(out, "2024/04/03 09:05");
    cfg_get_system_rw()->region = 1;
    savegame_date_text(out, &t);
    EXPECT_STREQ(out, "04/03/2024 09:05");
    cfg_put_text(140, 0, "A very long date prefix:");
    savegame_date_text(out, &t);
    // The prefix has 24 characters and the date 16, 40 together. The 32-byte buffer takes 31 and
    // the terminating zero, so the text ends after seven characters of the date, "04/03/2".
    EXPECT_EQ(std::strlen(out), 31u);
    EXPECT_EQ(std::string(out).rfind("A very long date prefix:04/03", 0), 0u);
}

namespace {
size_t g_capture_bytes = 0;

// Leaves a pattern where the next calls' locals will be, as an earlier deeper call would.
__attribute__((noinline)) void dirty_stack()
{
    // Volatile keeps the compiler from dropping writes to an array that is never read; together
    // with noinline this really fills the stack below the caller.
    volatile char junk[8192];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = char(0xA5);
}
}  // namespace

TEST_F(GameSave, SavesOfOneStateAtOneSecondAreByteIdenticalWithZeroedGaps)
{
    syssave_reset();
    savegame_reset();
    // The date goes into the summary, so the clock is frozen to give all the saves the same
    // second.
    clock_fake_install(1000, 1712131507);
    save_test_thumbnails(1);
    savegame_links()->capture_thumbnail = [](uint8_t* area, size_t, int32_t* used) {
        std::memset(area, 'B', g_capture_bytes);
        *used = int32_t(g_capture_bytes);
        return 0;
    };
    // The first save leaves 5000 picture bytes in the record. The next picture has only 66, so
    // bytes 66 to 4999 must be cleared or the old picture would end up in the file.
    g_capture_bytes = 5000;  // an earlier, larger picture
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 0, nullptr), 0);
    g_capture_bytes = 66;
    dirty_stack();
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 1, nullptr), 0);
    dirty_stack();
    // The split path runs in three steps: prepare takes the state, the write needs only what was
    // prepared, and the free comes last.
    SAVEGAME_PREPARED prepared;  // the worker's way gives the same file
    ASSERT_EQ(savegame_prepare(2, &prepared), 0);
    ASSERT_EQ(savegame_write_prepared(&prepared, nullptr), 0);
    savegame_prepared_free(&prepared);
    clock_fake_remove();

    const std::string a = slurp(file("game_002.sav")), b = slurp(file("game_003.sav"));
    ASSERT_EQ(a.size(), 2097152u);
    // Compared as a plain condition, so that a failure does not print two files of 2 MiB.
    EXPECT_TRUE(a == b);
    const auto* rec = reinterpret_cast<const CSAVEDATA_GAME*>(a.data());
    for (int line : {2, 3}) {
        const size_t end = std::strlen(rec->summary[line]);
        ASSERT_GT(end, 0u);
        for (size_t i = end; i < sizeof rec->summary[line]; ++i)
            ASSERT_EQ(rec->summary[line][i], 0) << "summary " << line << " byte " << i;
    }
    EXPECT_EQ(rec->thumbnail_size, 66);
    for (size_t i = 66; i < sizeof rec->thumbnail; ++i) ASSERT_EQ(rec->thumbnail[i], 0) << "thumbnail byte " << i;
}

TEST_F(GameSave, MemorySlotPacksAndThumbnailIsBounded)
{
    syssave_reset();
    savegame_reset();
    save_test_thumbnails(1);
    savegame_links()->capture_thumbnail = [](uint8_t* area, size_t size, int32_t* used) {
        *used = int32_t(size) + 1;  // larger than the area: refused, the save goes on
        return 0;
    };
    // A hook that claims more bytes than the area holds costs only the picture: its size is
    // recorded as 0 and the save still succeeds.
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 4, nullptr), 0);
    EXPECT_EQ(savegame_get_record()->thumbnail_size, 0);
    savegame_links()->capture_thumbnail = [](uint8_t* area, size_t, int32_t* used) {
        std::memcpy(area, "BM", 2);
        *used = 54 + 12;
        return 0;
    };
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 4, nullptr), 0);
    EXPECT_EQ(savegame_get_record()->thumbnail_size, 66);

    std::vector<uint8_t> block(blk_compress_bound(sizeof(CSAVEDATA_GAME)));
    size_t n = 0;
    ASSERT_EQ(savegame_write(block.data(), block.size(), &n, SAVEGAME_SLOT_MEMORY, nullptr), 0);
    ASSERT_GT(n, 0u);
    auto back = std::make_unique<CSAVEDATA_GAME>();
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    ASSERT_EQ(blk_inflate(&codec, back.get(), sizeof *back, block.data(), n), int(sizeof *back));
    // The unpacked image passes the same validation as a file, so it was complete with its
    // checksum before it was packed.
    EXPECT_EQ(savegame_validate_image(reinterpret_cast<uint8_t*>(back.get()), sizeof *back, nullptr), 0);
    savegame_var_set(3, 3);
    ASSERT_EQ(savegame_load(SAVEGAME_SLOT_MEMORY, back.get(), 0), 0);
    EXPECT_EQ(savegame_var_get(3), 0);
    // The memory slot has no file to fall back on, so a missing buffer is an error.
    EXPECT_EQ(savegame_write(nullptr, 0, &n, SAVEGAME_SLOT_MEMORY, nullptr), 1);
}

// On the fixed frame clock a save file's time is the game's calendar, so which save is the newest follows
// the frames and not how fast the machine ran them; a given time still wins.
TEST_F(GameSave, FilesWrittenOnTheFixedClockCarryTheGameTime)
{
    clock_fixed_install(16);
    const std::u16string first = fs_utf8_to_utf16(dir.path() + "/first.sav"),
                         second = fs_utf8_to_utf16(dir.path() + "/second.sav"),
                         given = fs_utf8_to_utf16(dir.path() + "/given.sav");
    const char record[8] = "record";
    ASSERT_EQ(save_file_write(first.c_str(), record, sizeof record, 64, nullptr), 0);
    // At 16 ms a step, 62 steps make 992 ms and would stay within the same second; the 63rd
    // crosses it, so the second file's time reads one second later.
    for (int i = 0; i < 63; ++i) clock_fixed_step();  // 1008 ms
    ASSERT_EQ(save_file_write(second.c_str(), record, sizeof record, 64, nullptr), 0);
    const SYSTEMTIME earlier{2023, 12, 0, 31, 23, 59, 58, 0};
    ASSERT_EQ(save_file_write(given.c_str(), record, sizeof record, 64, &earlier), 0);
    char back[8];
    SYSTEMTIME t{};
    ASSERT_EQ(save_file_read(first.c_str(), back, sizeof back, 64, &t), 0);
    EXPECT_EQ(std::vector<int>({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}),
              std::vector<int>({2024, 1, 1, 10, 0, 0}));
    ASSERT_EQ(save_file_read(second.c_str(), back, sizeof back, 64, &t), 0);
    EXPECT_EQ(t.wSecond, 1);
    ASSERT_EQ(save_file_read(given.c_str(), back, sizeof back, 64, &t), 0);
    EXPECT_EQ(std::vector<int>({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}),
              std::vector<int>({2023, 12, 31, 23, 59, 58}));
    // Ends the fixed clock as well; it is global and would otherwise carry over into the tests
    // that follow.
    clock_fake_remove();
}
