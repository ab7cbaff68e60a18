/*
 * Drives the music banner through its states by hand: a request is only stored, the next
 * banner_update acts on it, and further updates carry it from showing to shown to hiding and back
 * to idle. Two kinds of time are at work: the slides advance by the amount passed to
 * banner_update, while the stay on screen is measured against g_now, which the fixture plugs in as
 * the millisecond clock. Config, renderer, screen links and archives are process-wide, so each
 * test sets them up afresh and TearDown puts them back.
 */
#include "Classes/mode/banner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/screen_kit.h"
#include "engine/graphics/g2d.h"
#include "platform/fs.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/Classes/save_test_config.h"
#include "tests/support/test_support.h"

namespace {

// Lives at namespace scope so that the captureless lambda given to now_ms can read it; tests move
// time by adding to it.
uint32_t g_now = 0;

// A software renderer over 160 x 90, a graphic archive whose entry 0 is a 40 x 10 green picture, and a
// game table with two banners: music 5 without a picture, music 7 with entry 0, placed at (10, 20).
struct Banner : ::testing::Test {
    testsupport::TempDir dir;

    void SetUp() override
    {
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
        gx_reset_pointers();
        ASSERT_EQ(gx_init(nullptr, 0, 160, 90, 32, 1.0f, 1.0f, nullptr, 4), 0);
        layout_set_sizes(160, 90, 160, 90);
        *screen_links() = SCREEN_LINKS{};
        screen_links()->now_ms = [] { return g_now; };
        g_now = 1000;
        // archive_open_kind below is given no path, so the module folder and base/graphic.dat must
        // both be in place before it runs.
        ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(dir.path() + "/").c_str()), 0);
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/graphic.dat",
                                            testsupport::raw_archive({testsupport::bmp32(40, 10, 0xff00ff00)})));
        ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_GRAPHIC, 0), 0);
        ASSERT_NE(archive_get(ARCHIVE_KIND_GRAPHIC), nullptr);
        cfg_get_options()->banner_choice = 1;
        GAME_CONFIG* g = cfg_get_game();
        g->banner_count = 2;
        g->banner_music[0] = 5, g->banner_music[1] = 7;
        g->banner_picture[0] = -1, g->banner_picture[1] = 0;
        g->banner_x = 10;
        g->banner_y = 20;
        syssave_reset();
        syssave_get_settings2()->banner_time = 1;
        banner_init();
    }
    void TearDown() override
    {
        banner_init();
        archive_close_all();
        *screen_links() = SCREEN_LINKS{};
        gx_shutdown();
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    }

    // Rows are 160 pixels wide, so (10, 20) is element 20 * 160 + 10 = 3210. The mask drops alpha,
    // and nothing checks the range: x must stay below 160 and y below 90.
    static uint32_t pixel(int x, int y)
    {
        return g2d_get_pixels(gx_g2d(), GX_SLOT_SCREEN)[size_t(y) * 160 + x] & 0xffffff;
    }
};

}  // namespace

TEST_F(Banner, SlidesInStaysForTheDisplayTimeAndSlidesOut)
{
    banner_request(7);
    EXPECT_EQ(banner_state()->state, BANNER_IDLE);  // shown by the next update
    banner_update(1.0f);
    EXPECT_EQ(banner_state()->state, BANNER_SHOWING);
    EXPECT_EQ(banner_state()->request, -1);
    EXPECT_TRUE(gx_texture_exists(SLOT_MUSIC_BANNER));

    // A step of 30 is long enough to finish the slide in one update; g_now has not moved, so the
    // stay starts at 1000.
    banner_update(30.0f);
    ASSERT_EQ(banner_state()->state, BANNER_SHOWN);
    gx_fill_rgb(GX_SLOT_SCREEN, 0, 0, 0);
    banner_draw(GX_SLOT_SCREEN);
    // The 40 x 10 picture at (10, 20) covers x 10 to 49 and y 20 to 29, so these are its first and
    // last pixels, and the next two checks lie just outside its left and right edges.
    EXPECT_EQ(pixel(10, 20), 0x00ff00u);  // fully in, at the configured place
    EXPECT_EQ(pixel(49, 29), 0x00ff00u);
    EXPECT_EQ(pixel(9, 20), 0u);
    EXPECT_EQ(pixel(50, 20), 0u);

    // Display time 1 means 3000 ms here: at 3999 the banner has stayed 2999 ms and remains, and
    // one millisecond more starts the slide out.
    g_now += 2999;
    banner_update(1.0f);
    EXPECT_EQ(banner_state()->state, BANNER_SHOWN);
    g_now += 1;
    banner_update(1.0f);
    EXPECT_EQ(banner_state()->state, BANNER_HIDING);
    banner_update(30.0f);
    EXPECT_EQ(banner_state()->state, BANNER_IDLE);
    EXPECT_FALSE(gx_texture_exists(SLOT_MUSIC_BANNER));
}

TEST_F(Banner, UntilTheMusicStopsItStaysUntilHidden)
{
    syssave_get_settings2()->banner_time = 4;
    banner_request(7);
    banner_update(1.0f);
    banner_update(30.0f);
    // Ten minutes, far beyond the 3000 ms of setting 1, to show that setting 4 has no time limit.
    g_now += 600000;
    banner_update(1.0f);
    EXPECT_EQ(banner_state()->state, BANNER_SHOWN);
    // Hiding only starts the slide out; the banner is not idle until an update has finished it.
    banner_hide();
    EXPECT_EQ(banner_state()->state, BANNER_HIDING);
    banner_update(30.0f);
    EXPECT_EQ(banner_state()->state, BANNER_IDLE);
}

TEST_F(Banner, NothingShowsWithoutABannerOrWhenTurnedOff)
{
    struct Case { const char* what; int setting; int used; int count; int id; };
    // Each row spoils one condition. The last pairs a huge entry count with music 8, which is not
    // in the table, so no match ends the search early and it has to stop at the table's own size.
    const Case cases[] = {
        {"display time 0", 0, 1, 2, 7},
        {"banners not used", 1, 0, 2, 7},
        {"music without an entry", 1, 1, 2, 8},
        {"entry count past the table", 1, 1, 1 << 30, 8},
    };
    for (const Case& c : cases) {
        banner_init();
        syssave_get_settings2()->banner_time = uint8_t(c.setting);
        cfg_get_options()->banner_choice = c.used;
        cfg_get_game()->banner_count = c.count;
        banner_request(c.id);
        banner_update(1.0f);
        EXPECT_EQ(banner_state()->state, BANNER_IDLE) << c.what;
        EXPECT_FALSE(gx_texture_exists(SLOT_MUSIC_BANNER)) << c.what;
        banner_hide();  // idle: nothing to hide
        EXPECT_EQ(banner_state()->state, BANNER_IDLE) << c.what;
    }
}
