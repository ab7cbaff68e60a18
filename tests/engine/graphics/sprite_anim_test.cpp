/*
 * Tests loading and playback of sprite animation sets that are built as byte strings in memory. A
 * set is loaded into a slot and holds image numbers and tracks; a track holds key lists that are
 * read at one shared play position. spriteanim_start sets a track going, spriteanim_update moves
 * it on, and spriteanim_get_key returns the current key of one list, or null when that list has
 * none there. Track state 1 means playing and 0 stopped.
 */
#include "engine/graphics/sprite_anim.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/sprite_anim_data.h"

namespace {

using testsupport::put32;
using testsupport::AnimTrack;

SPRITEANIM_KEY key(int image, int x, int alpha) { return testsupport::anim_key(image, x, 0, alpha); }

std::string make_set(const std::vector<int32_t>& images, const std::vector<AnimTrack>& tracks)
{
    return testsupport::anim_set(images, tracks);
}

// Every test starts with an initialised, empty set, and whatever it loaded is freed at the end,
// also after a failed assertion.
class SpriteAnim : public ::testing::Test {
protected:
    void SetUp() override { spriteanim_init(&set); }
    void TearDown() override { spriteanim_free_all(&set); }
    int load(const std::string& s, int slot = 0) { return spriteanim_load(&set, slot, s.data(), s.size()); }
    CSPRITE_ANIM set;
};

TEST_F(SpriteAnim, LoadsImagesTracksAndKeys)
{
    const std::string s = make_set({7, 9}, {{{key(0, 10, 255), key(1, 20, 128)}, {key(1, 5, 3)}}, {}});
    ASSERT_EQ(load(s, 2), 0);
    const SPRITEANIM_SLOT* slot = spriteanim_get(&set, 2);
    EXPECT_EQ(slot->image_count, 2);
    EXPECT_EQ(slot->images[1], 9);
    EXPECT_EQ(slot->track_count, 2);
    EXPECT_EQ(slot->tracks[0].list_count, 2);
    EXPECT_EQ(slot->tracks[0].lists[0].keys[1].x, 20);
    EXPECT_EQ(spriteanim_track_state(&set, 2, 1), 0);  // no key lists
    // Starting a track without key lists is allowed but leaves nothing to show.
    spriteanim_start(&set, 2, 1, 0);
    EXPECT_EQ(spriteanim_get_key(&set, 2, 1, 0), nullptr);
}

TEST_F(SpriteAnim, NonLoopingTrackShowsEveryKeyKeepsTheLastOnceAndStops)
{
    ASSERT_EQ(load(make_set({1}, {{{key(0, 0, 255), key(0, 1, 255), key(0, 2, 255)}}})), 0);
    spriteanim_start(&set, 0, 0, 0);
    std::vector<int> shown;
    // Six frames are more than the four expected, so a track that never stops ends in a failed
    // comparison and not in an endless loop.
    for (int frame = 0; frame < 6 && spriteanim_track_state(&set, 0, 0) == 1; ++frame) {
        shown.push_back(spriteanim_get_key(&set, 0, 0, 0)->x);
        spriteanim_update(&set, 1.0f);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 2}));
    EXPECT_EQ(spriteanim_track_state(&set, 0, 0), 0);
}

TEST_F(SpriteAnim, LoopingTrackStartsAgainAndStartDoesNotRestartAPlayingTrack)
{
    ASSERT_EQ(load(make_set({1}, {{{key(0, 0, 255), key(0, 1, 255)}}})), 0);
    spriteanim_start(&set, 0, 0, 1);
    spriteanim_update(&set, 1.0f);
    // A restart would put x back to 0 here, and a replaced loop flag would stop the track two
    // updates later, so the checks below catch both.
    spriteanim_start(&set, 0, 0, 0);  // playing: ignored, loop kept
    EXPECT_EQ(spriteanim_get_key(&set, 0, 0, 0)->x, 1);
    spriteanim_update(&set, 1.0f);  // last key kept
    spriteanim_update(&set, 1.0f);  // back to the first key
    EXPECT_EQ(spriteanim_get_key(&set, 0, 0, 0)->x, 0);
    EXPECT_EQ(spriteanim_track_state(&set, 0, 0), 1);
}

TEST_F(SpriteAnim, ShortListsAndEmptyFirstListsShowNothingPastTheirEnd)
{
    ASSERT_EQ(load(make_set({1}, {{{key(0, 0, 1), key(0, 1, 1)}, {key(0, 9, 1)}}, {{}, {key(0, 3, 1)}}})), 0);
    spriteanim_start(&set, 0, 0, 0);
    // The position is now 1: list 0 has a second key there, list 1 ended after its only key.
    spriteanim_update(&set, 1.0f);
    EXPECT_NE(spriteanim_get_key(&set, 0, 0, 0), nullptr);
    EXPECT_EQ(spriteanim_get_key(&set, 0, 0, 1), nullptr);
    spriteanim_start(&set, 0, 1, 0);
    spriteanim_update(&set, 1.0f);
    // The first list sets the length of the track. It is empty, so one update ends the track
    // although the second list still holds a key.
    EXPECT_EQ(spriteanim_track_state(&set, 0, 1), 0);
    EXPECT_EQ(spriteanim_get_key(&set, 0, 1, 0), nullptr);
}

TEST_F(SpriteAnim, RefusesBadOrTruncatedDataAndLeavesTheSlotCleared)
{
    const std::string good = make_set({1, 2}, {{{key(0, 0, 1), key(1, 1, 1)}}});
    ASSERT_EQ(load(good), 0);
    struct Case {
        const char* what;
        std::string data;
    };
    std::vector<Case> cases;
    // Each case damages a fresh copy of the good set in one field, so no other error can be the
    // cause of the refusal.
    auto with = [&](const char* what, size_t at, int32_t v) {
        std::string s = good;
        put32(s, at, v);
        cases.push_back({what, s});
    };
    with("magic", 0, 0x4D455B);
    with("header size", 4, 60);
    with("total size", 8, int32_t(good.size()) + 1);
    with("image count", 48, 68);
    with("negative image count", 48, -1);
    with("track count", 320, 65);
    // The data holds a single track, so a count of 2 has to be refused for want of bytes; likewise
    // the key count of 3 below, where the list has two keys.
    with("more tracks than bytes", 320, 2);
    with("list count", 384, 513);
    with("negative key count", 388, -1);
    with("key count past the end", 388, 3);
    std::string cut = good.substr(0, good.size() - 1);
    // The stored total is corrected to the shorter length. Otherwise the size check would refuse
    // the data and the cut key would never be reached.
    put32(cut, 8, int32_t(cut.size()));
    cases.push_back({"truncated key", cut});
    cases.push_back({"short header", good.substr(0, 100)});
    for (const Case& c : cases) {
        // Loading the good set first gives the slot contents, so the zero counts below prove that
        // a refused load clears it.
        ASSERT_EQ(load(good), 0);
        EXPECT_EQ(load(c.data), 1) << c.what;
        EXPECT_EQ(spriteanim_get(&set, 0)->track_count, 0) << c.what;
        EXPECT_EQ(spriteanim_get(&set, 0)->image_count, 0) << c.what;
    }
    // A set without tracks loads and has nothing to draw.
    std::string none = make_set({1}, {});
    // A negative track count is taken as no tracks, unlike a negative image count, which is
    // refused above.
    put32(none, 320, -3);
    EXPECT_EQ(load(none), 0);
    EXPECT_EQ(spriteanim_get(&set, 0)->track_count, 0);
    // The data is good, so the refusal is for slot number 8.
    EXPECT_EQ(spriteanim_load(&set, 8, good.data(), good.size()), 1);
}

}  // namespace
