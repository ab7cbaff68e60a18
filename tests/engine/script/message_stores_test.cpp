/*
 * Exercises the log of shown messages, the table of texts already read, a bounded store of keyed
 * byte blocks and the comparison of script names. The stores are plain structs handled by free
 * functions, and the tests read and overwrite their fields directly, which lets them stage a full
 * table or a damaged count. When full, the log and the byte store drop their oldest entries to
 * admit a new one, while the read-text table keeps what it has and turns the new one away.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/script/message_stores.h"

namespace {

TEST(Backlog, KeepsTheNewest512)
{
    auto log = std::make_unique<BACKLOG_LOG>();
    std::memset(log.get(), 0, sizeof *log);
    // This has to follow the memset, which would clear the enabled flag again.
    backlog_set_enabled(log.get(), 1);
    const uint8_t colors[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    MESSAGE_VARS vars{};
    std::strcpy(vars.strings[0], "Rin");
    // One add more than the log holds: entry 0 is dropped, so index 0 gives string 1 and index 511
    // gives string 512. Only that dropped entry was given colours.
    for (int i = 0; i < 513; ++i) backlog_add_text(log.get(), 0, 2, i, nullptr, i == 0 ? colors : nullptr, &vars);
    EXPECT_EQ(backlog_entry_count(log.get()), 512);
    EXPECT_EQ(backlog_entry(log.get(), 0)->string, 1);
    EXPECT_EQ(backlog_entry(log.get(), 511)->string, 512);
    EXPECT_STREQ(backlog_entry(log.get(), 511)->vars.strings[0], "Rin");
    EXPECT_EQ(backlog_entry(log.get(), 511)->voice_keys[5], 0xFF);
    EXPECT_EQ(backlog_entry(log.get(), 512), nullptr);

    BACKLOG_ENTRY* pic = backlog_add_picture(log.get(), -1, 77, 320, 240);
    EXPECT_EQ(pic->kind, 2);
    EXPECT_EQ(pic->colors[0], 0);  // no stale colours from the dropped entry
    int32_t a;
    int16_t b, w, h;
    backlog_picture_fields(pic, &a, &b, &w, &h);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 77);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(pic)[21], 255);

    EXPECT_EQ(backlog_validate(log.get()), 0);
    // Adding to a log with this count must bring it back to 512, not to 601.
    log->count = 600;  // from a damaged save
    EXPECT_EQ(backlog_validate(log.get()), 1);
    backlog_add_text(log.get(), 1, 0, 0, nullptr, nullptr, nullptr);  // never writes past the array
    EXPECT_EQ(log->count, 512);
    // Clearing removes the entries but leaves recording switched on.
    backlog_clear(log.get());
    EXPECT_EQ(backlog_entry_count(log.get()), 0);
    EXPECT_EQ(backlog_enabled(log.get()), 1);
}

// The return value tells whether the table could be used; whether the text was found comes back
// separately in `found`, so a miss still returns 0.
TEST(ReadText, FullTableStopsMarkingButNeverFails)
{
    auto t = std::make_unique<READ_TEXT_TABLE>();
    t->count = 0;
    int32_t found = -1;
    ASSERT_EQ(readtext_find(t.get(), 3, 9, &found), 0);
    EXPECT_EQ(found, 0);
    ASSERT_EQ(readtext_add(t.get(), 3, 9), 0);
    ASSERT_EQ(readtext_find(t.get(), 3, 9, &found), 0);
    EXPECT_EQ(found, 1);
    // The comma runs the lookup first and then compares `found`; both keys must match, so 3/8
    // misses although 3/9 is stored.
    EXPECT_EQ((readtext_find(t.get(), 3, 8, &found), found), 0);

    // Setting the count directly leaves room for one entry without adding the others, so the next
    // add fills the table.
    t->count = READTEXT_MAX - 1;
    EXPECT_EQ(readtext_add(t.get(), 1, 1), 0);
    EXPECT_EQ(t->count, READTEXT_MAX);
    EXPECT_EQ(readtext_add(t.get(), 1, 2), 1);  // full: not stored
    EXPECT_EQ(t->count, READTEXT_MAX);
    EXPECT_EQ(readtext_find(t.get(), 1, 2, &found), 0);
    EXPECT_EQ(found, 0);

    // A count of READTEXT_MAX is still searched, but one above it or below zero makes both calls
    // return 1.
    for (int32_t bad : {READTEXT_MAX + 1, -1}) {
        t->count = bad;
        EXPECT_EQ(readtext_find(t.get(), 1, 1, &found), 1) << bad;
        EXPECT_EQ(readtext_add(t.get(), 1, 1), 1) << bad;
    }
}

TEST(ByteStore, RingOfBlocks)
{
    BYTE_STORE s;
    ASSERT_EQ(bytestore_init(&s, 1), 0);
    bytestore_clear(&s);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.data) % 32, 0u);
    std::vector<uint8_t> a(400, 'a'), b(400, 'b'), c(400, 'c');
    ASSERT_EQ(bytestore_add(&s, 1, 10, a.data(), 400), 0);
    ASSERT_EQ(bytestore_add(&s, 1, 11, b.data(), 400), 0);
    // Two blocks take 800 bytes and a third would need 1200, more than this store holds, so the
    // first block goes.
    ASSERT_EQ(bytestore_add(&s, 1, 10, c.data(), 400), 0);  // drops the oldest
    EXPECT_EQ(s.count, 2);
    // The surviving block has moved to the front: 'b' was added at offset 400 and now starts at 0.
    // Pointers into the data therefore don't survive an add that drops a block.
    EXPECT_EQ(s.entries[0].offset, 0);
    EXPECT_EQ(s.data[0], 'b');
    int32_t len = 0, idx = 0;
    const uint8_t* p = bytestore_find(&s, 1, 10, &len, &idx);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 'c');
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(len, 400);
    // A newer block of the same keys hides the older one.
    ASSERT_EQ(bytestore_add(&s, 1, 11, a.data(), 100), 0);
    EXPECT_EQ(bytestore_find(&s, 1, 11, &len, &idx)[0], 'a');
    EXPECT_EQ(bytestore_find(&s, 2, 11, &len, &idx), nullptr);
    EXPECT_EQ(idx, -1);

    // A block larger than the store is refused and every stored block stays.
    std::vector<uint8_t> big(1025, 'x');
    // The size is checked before room is made; otherwise the 900 bytes already stored would be
    // lost for a block that can't fit.
    EXPECT_EQ(bytestore_add(&s, 5, 5, big.data(), 1025), 1);
    EXPECT_EQ(s.count, 3);
    EXPECT_NE(bytestore_find(&s, 1, 10, &len, &idx), nullptr);
    bytestore_free(&s);
    EXPECT_EQ(bytestore_add(&s, 1, 1, a.data(), 1), 1);
}

TEST(ByteStore, EntryLimit)
{
    BYTE_STORE s;
    ASSERT_EQ(bytestore_init(&s, 4), 0);
    bytestore_clear(&s);
    // One-byte blocks reach the entry limit long before the byte limit. Of keys 0 to 599 the
    // newest 512 stay, so the oldest one left is 600 - 512 = 88, and its byte has moved to the
    // front as well.
    for (int i = 0; i < 600; ++i) {
        uint8_t v = (uint8_t)i;
        ASSERT_EQ(bytestore_add(&s, 0, i, &v, 1), 0);
    }
    EXPECT_EQ(s.count, BYTESTORE_MAX);
    EXPECT_EQ(s.entries[0].key2, 88);
    EXPECT_EQ(s.data[0], 88);
    bytestore_free(&s);
}

}  // namespace

// Folding has to step over double-byte characters: after the lead byte 0x83, the trail bytes 0x41
// and 0x61 are the codes of 'A' and 'a' but belong to two different characters. A null name
// doesn't match "a".
TEST(ScriptNames, MatchWithoutRegardToCase)
{
    struct Case {
        const char* a;
        const char* b;
        int equal;
    } cases[] = {
        {"scenario.dat", "scenario.dat", 1},
        {"Scenario.DAT", "scenario.dat", 1},  // names as a Windows-made archive writes them
        {"scenario.dat", "scenario.da", 0},
        {"\x83\x41.dat", "\x83\x61.dat", 0},  // trail bytes that look like letters are not folded
        {"\x83\x41.dat", "\x83\x41.DAT", 1},
        {"", "", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(str_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(str_equal(nullptr, "a"), 0);
}
