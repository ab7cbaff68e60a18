// Picture gallery: the table reader and unlocks (with damaged counts), locked and open thumbnails, pages
// and groups, the viewer stepping over closed variations, composed, wide and animated pictures, movie
// entries, leaving with the keep flag, and a damaged table driven through the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/extras_screen.h"
#include "Classes/mode/gallery.h"
#include "Classes/mode/gallery_internal.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "engine/base/display.h"
#include "engine/base/mode_manager.h"
#include "engine/base/sound_manager.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/g2d.h"
#include "engine/graphics/image.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/engine/base/sound_fixtures.h"
#include "tests/support/movie_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kStart = 500000;
constexpr int kHome = 20;  // a stand-in for the screen that opens the gallery
constexpr int W = 160, H = 90;
uint32_t g_now = 0;
int g_music_variant = -1;

CG_CONFIG* cg() { return cfg_get_cg(); }
void put_item(int item, int x, int y, int w, int h)
{
    HIT_AREA* e = &cg()->items[item];
    e->x = e->rect_a.x = x;
    e->y = e->rect_a.y = y;
    e->w = e->rect_a.w = w;
    e->h = e->rect_a.h = h;
}

// A 32-bit BMP whose left half is `left` and right half `right`.
std::string bmp_halves(int w, int h, uint32_t left, uint32_t right)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = x < w / 2 ? left : right;
    return testsupport::bmp32_pixels(w, h, px);
}

constexpr uint32_t RED = 0xffff0000, GREEN = 0xff00ff00, BLUE = 0xff0000ff, YELLOW = 0xffffff00,
                   WHITE = 0xffffffff, BLACK = 0xff000000, CYAN = 0xff00ffff, MAGENTA = 0xffff00ff;

// Six entries in two groups (5 + 1), four thumbnails a page, previous/next page buttons and tabs:
//   e0 pictures 0-3 (overlay picture 10), e1 picture 4 (320 wide), e2 picture 5 composed onto 6 at (130, 80),
//   e3 picture 7 animated over 7-9 at 24 frames a second, e4 a movie, e5 picture 0 again.
// Pictures are numbered e0: 0-3, e1: 4, e2: 5, e3: 6, e4: 7, e5: 8 (system flag 2048 + n).
void gallery_table()
{
    cg()->present = 1;
    cg()->group_style = 1;      // tabs
    cg()->page_style = 5;      // previous / next
    cg()->viewer_controls = 1;
    cg()->auto_unlock = 1;
    cg()->background = -1;
    cg()->frame_picture = cg()->hover_frame_picture = cg()->page_digits = cg()->variation_digits = -1;
    cg()->step_fade = 6;
    cg()->first_thumbnail = 63;
    cg()->per_page = 4;
    cg()->group_size[0] = 5;
    cg()->group_size[1] = 1;
    cg()->music.values[0] = -1;  // no music
    cg()->entry_count = 6;
    const std::vector<std::vector<int16_t>> pictures = {{0, 1, 2, 3}, {4}, {5}, {7}, {11}, {0}};
    for (int e = 0; e < 6; ++e) {
        for (int v = 0; v < 64; ++v) cg()->pictures[e][v] = v < int(pictures[e].size()) ? pictures[e][v] : -1;
        cg()->variation_count[e] = uint8_t(pictures[e].size());
        cg()->overlay[e] = e == 0 ? 10 : -1;
    }
    std::strcpy(cg()->movies[4], "clip.nut");
    cg()->animation_count = 1;
    cg()->animations[0] = CG_ANIMATION{7, 9, 0, 24};
    RANGE_A_CONFIG& r = cfg_data()->range_a;
    r.count = 1;
    r.records[0].low = r.records[0].high = 5;
    const int16_t base[3] = {6, 130, 80};
    std::memcpy(r.records[0].data, base, sizeof base);
    put_item(1, 0, 0, 20, 10);
    put_item(2, 20, 0, 20, 10);
    put_item(17, 100, 0, 20, 10);
    put_item(18, 120, 0, 20, 10);
    for (int i = 0; i < 4; ++i) put_item(25 + i, 5 + 38 * i, 30, 30, 20);
    put_item(45, 0, 70, 160, 20);
    for (int i = 0; i < 4; ++i) put_item(46 + i, 20 * i, 75, 20, 10);
    put_item(50, 60, 0, 20, 10);
    put_item(73, 140, 0, 20, 10);
    put_item(74, 0, 0, W, H);
}

struct Gallery : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    uint32_t t = 0;
    bool freeze_while_busy = false;  // screen time stands still while a job runs

    void SetUp() override
    {
        fs::create_directories(dir.path() + "/save");
        fs::create_directories(dir.path() + "/base");
        game_layer_configure(dir.path() + "/save", {.w = W, .h = H, .renderer = true});
        SYSTEM_CONFIG& s = cfg_data()->system;
        s.logical_w = s.design_w = W;
        s.logical_h = s.design_h = H;
        ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(dir.path() + "/").c_str()), 0);
        std::vector<std::string> ui(63, testsupport::bmp32(8, 8, 0xff808080));
        ui[52] = testsupport::bmp32(W, H, 0xff202020);
        for (int e = 0; e < 6; ++e) ui.push_back(testsupport::bmp32(30, 20, 0xff000000 | uint32_t(40 * e)));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/ui.dat", testsupport::raw_archive(ui)));
        const std::vector<std::string> graphic = {
            testsupport::bmp32(W, H, RED),   testsupport::bmp32(W, H, GREEN), testsupport::bmp32(W, H, BLUE),
            testsupport::bmp32(W, H, YELLOW), bmp_halves(320, H, CYAN, MAGENTA), testsupport::bmp32(40, 20, WHITE),
            testsupport::bmp32(W, H, BLACK), testsupport::bmp32(W, H, RED),   testsupport::bmp32(W, H, GREEN),
            testsupport::bmp32(W, H, BLUE),  testsupport::bmp32(20, 20, MAGENTA)};
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/graphic.dat", testsupport::raw_archive(graphic)));
        ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_UI, 0), 0);
        ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_GRAPHIC, 0), 0);
        cg_reset_run();
        gallery_table();
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart, true);
        for (int m : {kHome, int(MODE_TITLE), int(MODE_MUSIC), int(MODE_EXTRAS)})
            mode_register(modes, m, [] {}, [] {}, [] {});
        g_music_variant = -1;
        cg_links()->music_set_variant = [](int v) { g_music_variant = v; };
    }
    void TearDown() override
    {
        game_layer_stop(modes, &worker);
        *cg_links() = CG_LINKS{};
        archive_close_all();
    }

    static bool busy() { return cg_state().job_running || cg_state().job_result_pending; }
    int phase() const { return mode_get_phase(modes); }

    void open_from(int caller)
    {
        ASSERT_EQ(platform::input_script_set_text(""), 0);
        mode_change_now(modes, caller);
        mode_change_now(modes, MODE_GALLERY);
        ASSERT_EQ(mode_manager_current(modes), MODE_GALLERY);
    }
    void frame(uint32_t dt = 16)
    {
        if (!(freeze_while_busy && busy())) t += dt;
        g_now = t;
        clock_fake_set(kStart + t);
        mode_manager_run(modes);
        if (busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Frames until the gallery reaches the phase (or leaves, or quits).
    void settle(int want)
    {
        for (int i = 0; i < 5000 && mode_manager_current(modes) == MODE_GALLERY && !mode_manager_quit_code(modes);
             ++i) {
            if (phase() == want && !busy()) return;
            frame();
        }
    }
    void open_and_settle(int caller = kHome)
    {
        open_from(caller);
        settle(CG_PHASE_INPUT);
        ASSERT_EQ(phase(), CG_PHASE_INPUT);
    }
    // A click at (x, y), then frames until the screen rests in `want`.
    void click(int x, int y, int want)
    {
        const std::string s = "0 move " + std::to_string(x) + " " + std::to_string(y) +
                              "\n+40 button left down\n+40 button left up\n";
        ASSERT_EQ(platform::input_script_set_text(s.c_str()), 0);
        for (int i = 0; i < 12; ++i) frame();
        settle(want);
    }
    void click_item(int item, int want)
    {
        const HIT_AREA* e = &cg()->items[item];
        click(e->x + e->w / 2, e->y + e->h / 2, want);
    }
    void move(int x, int y)
    {
        const std::string s = "0 move " + std::to_string(x) + " " + std::to_string(y) + "\n";
        ASSERT_EQ(platform::input_script_set_text(s.c_str()), 0);
        for (int i = 0; i < 3; ++i) frame();
    }
    static uint32_t pixel(int slot, int x, int y)
    {
        int32_t w = 0, h = 0;
        g2d_get_image_size(gx_g2d(), slot, &w, &h);
        const uint32_t* p = g2d_get_pixels(gx_g2d(), slot);
        return p && x < w && y < h ? p[size_t(y) * w + x] & 0xffffff : 0xdeadbeef;
    }
    static void open_pictures(std::initializer_list<int> numbers)
    {
        for (int n : numbers) syssave_flag_set(CG_FLAG_BASE + n, 1);
    }
};

TEST(GalleryData, UnlocksFollowEntryOrderAndTheSwitches)
{
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    syssave_reset();
    savegame_reset();
    gallery_table();

    cg_unlock_by_picture(0);  // e0 and e5 both show picture 0: only e0's flag opens
    EXPECT_EQ(syssave_flag_get(CG_FLAG_BASE + 0), 1);
    EXPECT_EQ(syssave_flag_get(CG_FLAG_BASE + 8), 0);
    EXPECT_EQ(cg_entry_open(0), 1);
    EXPECT_EQ(cg_entry_open(5), 0);
    cg_unlock_by_picture(3);
    EXPECT_EQ(cg_picture_open(0, 3), 1);
    EXPECT_EQ(cg_picture_open(0, 1), 0);
    cg_unlock_by_name("clip.nut");
    EXPECT_EQ(cg_picture_open(4, 0), 1);
    cg_unlock_by_name("clip.nu");
    cg_unlock_by_picture(-1);

    int total = 0, opened = 0;
    cg_count_unlocked(1, &total, &opened);
    EXPECT_EQ(total, 9);
    EXPECT_EQ(opened, 3);

    // Automatic opening: the table switch, and game flag 2005 holds it back.
    cg_picture_shown(4);
    EXPECT_EQ(cg_picture_open(1, 0), 1);
    savegame_flag_set(2005, 1);
    EXPECT_EQ(cg_auto_unlock_enabled(), 0);
    cg_picture_shown(5);
    EXPECT_EQ(cg_picture_open(2, 0), 0);
    savegame_flag_set(2005, 0);
    cg()->auto_unlock = 0;
    cg_picture_shown(5);
    EXPECT_EQ(cg_picture_open(2, 0), 0);
    // Without the gallery nothing opens at all.
    cg()->present = 0;
    cg_unlock_by_picture(5);
    cg_unlock_by_name("clip.nut");
    EXPECT_EQ(cg_picture_open(2, 0), 0);
}

TEST(GalleryData, DamagedCountsReadAsEmptyOrClamped)
{
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    syssave_reset();
    struct Case {
        int32_t entries;
        std::vector<int32_t> groups;
        int want_entries, want_groups;
        std::vector<int> want_sizes;
    };
    const Case cases[] = {
        {-5, {3, 2}, 0, 0, {0, 0}},
        {100000, {600, 1}, CG_MAX_ENTRIES, 1, {512, 0}},  // the groups cannot hold more than the entries
        {12, {10, 10, 4}, 12, 2, {10, 2, 0}},
        {12, {3, -1, 5}, 12, 1, {3, 0, 5}},                 // the group count stops at the first empty group
        {12, {0, 4}, 12, 0, {0, 4}},
    };
    for (const Case& c : cases) {
        std::memset(cg(), 0, sizeof(CG_CONFIG));
        cg()->entry_count = c.entries;
        for (size_t i = 0; i < c.groups.size(); ++i) cg()->group_size[int(i)] = c.groups[i];
        EXPECT_EQ(cg_entry_count(), c.want_entries) << c.entries;
        EXPECT_EQ(cg_group_count(), c.want_groups) << c.entries;
        for (size_t i = 0; i < c.want_sizes.size(); ++i) EXPECT_EQ(cg_group_size(int(i)), c.want_sizes[i]) << i;
    }

    // 512 entries of 64 variations number 32768 pictures; only the first 2048 have flags.
    std::memset(cg(), 0, sizeof(CG_CONFIG));
    cg()->present = 1;
    cg()->entry_count = 512;
    for (int e = 0; e < 512; ++e) {
        cg()->variation_count[e] = 200;  // read as 64
        for (int v = 0; v < 64; ++v) cg()->pictures[e][v] = int16_t(1000 + e);
    }
    EXPECT_EQ(cg_variation_count(0), 64);
    EXPECT_EQ(cg_picture_flag(31, 63), CG_FLAG_BASE + 2047);
    EXPECT_EQ(cg_picture_flag(32, 0), -1);
    cg_unlock_by_picture(1040);  // entry 40: beyond the flags, nothing opens and nothing else changes
    EXPECT_EQ(cg_picture_open(40, 0), 0);
    for (int f = CG_FLAG_BASE; f < 4096; ++f) ASSERT_EQ(syssave_flag_get(f), 0) << f;
    cg_unlock_by_picture(1031);
    EXPECT_EQ(syssave_flag_get(CG_FLAG_BASE + 31 * 64), 1);
    int total = 0, opened = 0;
    cg_count_unlocked(1, &total, &opened);
    EXPECT_EQ(total, 512 * 64);
    EXPECT_EQ(opened, 1);
    cg()->group_pictures[0] = 0;  // a group without pictures
    cg_count_unlocked(2, &total, &opened);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(opened, 0);
}

TEST_F(Gallery, PictureInstructionOpensTheGalleryPicture)
{
    std::memset(savegame_get_record(), 0, sizeof(CSAVEDATA_GAME));
    gobj_reset_all();
    gobj_init();
    ASSERT_EQ(gobj_links()->picture_shown, cg_picture_shown);  // bound with the screen's registration
    EXPECT_EQ(gobj_load_picture(0, "graphic.dat", 4, 0, 0, 0), 0);
    EXPECT_EQ(cg_picture_open(1, 0), 1);
    savegame_flag_set(2005, 1);
    EXPECT_EQ(gobj_load_picture(1, "graphic.dat", 5, 0, 0, 0), 0);
    EXPECT_EQ(cg_picture_open(2, 0), 0);
    gobj_release();
}

TEST_F(Gallery, LockedAndOpenThumbnailsPagesAndGroups)
{
    open_pictures({0, 3, 4, 6, 7});  // e2 and e5 stay closed
    open_and_settle();
    EXPECT_EQ(cg_current_group(), 0);
    EXPECT_EQ(cg_page_count(), 2);
    EXPECT_EQ(cg_page_thumb_count(), 4);
    CHIT_AREA_LIST* l = hit_list_global();
    const int want_open[4] = {1, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cg_thumb_opened(i), want_open[i]) << i;
        EXPECT_EQ(hit_is_enabled(l, CG_ITEM_THUMB + i), want_open[i]) << i;
    }
    EXPECT_EQ(hit_is_enabled(l, 17), 0);  // first page: no previous
    EXPECT_EQ(hit_is_enabled(l, 18), 1);
    EXPECT_EQ(hit_is_enabled(l, 1), 0);  // the current group's tab
    EXPECT_EQ(hit_is_enabled(l, 2), 1);
    EXPECT_TRUE(gx_texture_exists(CG_SLOT_THUMB + 3));
    // Once faded in, an open entry shows its thumbnail and a closed one the locked picture.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(pixel(GX_SLOT_SCREEN, 5 + 38 * 3 + 2, 32), 0x000078u);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN, 5 + 38 * 2 + 2, 32), 0x808080u);

    click_item(CG_ITEM_THUMB + 2, CG_PHASE_INPUT);  // a closed entry cannot be opened
    EXPECT_EQ(cg_viewer_entry(), -1);

    click_item(18, CG_PHASE_INPUT);
    EXPECT_EQ(cg_current_page(), 1);
    EXPECT_EQ(cg_page_first_entry(), 4);
    EXPECT_EQ(cg_page_thumb_count(), 1);  // 5 entries, 4 a page: the last page shows one
    EXPECT_EQ(hit_is_enabled(l, 17), 1);
    EXPECT_EQ(hit_is_enabled(l, 18), 0);

    click_item(2, CG_PHASE_INPUT);
    EXPECT_EQ(cg_current_group(), 1);
    EXPECT_EQ(cg_current_page(), 0);
    EXPECT_EQ(cg_page_first_entry(), 5);
    EXPECT_EQ(cg_thumb_opened(0), 0);  // picture 0 is open for e0, not for e5
}

TEST_F(Gallery, ViewerStepsOverClosedVariationsAndCloses)
{
    open_pictures({0, 3});
    cg()->viewer_controls = 0;  // no controls: a click on the picture steps on
    open_and_settle();
    click_item(CG_ITEM_THUMB, CG_PHASE_VIEW);
    EXPECT_EQ(cg_viewer_entry(), 0);
    EXPECT_EQ(cg_viewer_variation(), 0);
    EXPECT_EQ(pixel(cg_viewer_slot(), 10, 10), RED & 0xffffff);
    EXPECT_TRUE(gx_texture_exists(CG_SLOT_OVERLAY));  // variation 0 opened from the page has its overlay

    click(80, 45, CG_PHASE_VIEW);
    EXPECT_EQ(cg_viewer_variation(), 3);  // 1 and 2 are closed
    EXPECT_EQ(pixel(cg_viewer_slot(), 10, 10), YELLOW & 0xffffff);
    EXPECT_FALSE(gx_texture_exists(CG_SLOT_OVERLAY));  // the overlay belongs to variation 0 only

    click(80, 45, CG_PHASE_INPUT);  // nothing opened after 3: the viewer closes
    EXPECT_EQ(cg_viewer_variation(), 0);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), CG_ITEM_PICTURE), 0);
}

// An entry whose first variation is still closed opens on its first opened one.
TEST_F(Gallery, ViewerOpensOnTheFirstOpenedVariation)
{
    open_pictures({2, 3});
    open_and_settle();
    click_item(CG_ITEM_THUMB, CG_PHASE_VIEW);
    EXPECT_EQ(cg_viewer_variation(), 2);
    EXPECT_EQ(pixel(cg_viewer_slot(), 10, 10), BLUE & 0xffffff);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), CG_ITEM_PREV), 0);  // nothing opened before it
    click_item(CG_ITEM_NEXT, CG_PHASE_VIEW);
    EXPECT_EQ(cg_viewer_variation(), 3);
}

TEST_F(Gallery, ViewerControlsStepBackHideAndClose)
{
    open_pictures({0, 2, 3});
    open_and_settle();
    click_item(CG_ITEM_THUMB, CG_PHASE_VIEW);
    CHIT_AREA_LIST* l = hit_list_global();
    EXPECT_EQ(cg_controls_shown(), 1);
    EXPECT_EQ(hit_is_enabled(l, CG_ITEM_PREV), 0);
    EXPECT_EQ(hit_is_enabled(l, CG_ITEM_NEXT), 1);
    click_item(CG_ITEM_NEXT, CG_PHASE_VIEW);
    EXPECT_EQ(cg_viewer_variation(), 2);
    click_item(CG_ITEM_NEXT, CG_PHASE_VIEW);
    EXPECT_EQ(cg_viewer_variation(), 3);
    EXPECT_EQ(hit_is_enabled(l, CG_ITEM_NEXT), 0);
    click_item(CG_ITEM_PREV, CG_PHASE_VIEW);
    click_item(CG_ITEM_PREV, CG_PHASE_VIEW);
    EXPECT_EQ(cg_viewer_variation(), 0);
    EXPECT_EQ(pixel(cg_viewer_slot(), 10, 10), RED & 0xffffff);
    EXPECT_FALSE(gx_texture_exists(CG_SLOT_OVERLAY));  // stepping back to 0 shows no overlay

    click_item(CG_ITEM_HIDE, CG_PHASE_VIEW);
    EXPECT_EQ(cg_controls_shown(), 0);
    EXPECT_EQ(hit_is_enabled(l, CG_ITEM_PICTURE), 1);
    click(80, 45, CG_PHASE_VIEW);  // the picture brings the controls back
    EXPECT_EQ(cg_controls_shown(), 1);
    click_item(CG_ITEM_CLOSE, CG_PHASE_INPUT);
    EXPECT_EQ(hit_is_enabled(l, CG_ITEM_THUMB), 1);
}

TEST_F(Gallery, ComposedAndWidePictures)
{
    open_pictures({4, 5});
    cg()->viewer_controls = 0;
    open_and_settle();
    // Picture 5 (40 x 20 white) on base 6 (black) at (130, 80): the part beyond the base is cut off.
    click_item(CG_ITEM_THUMB + 2, CG_PHASE_VIEW);
    int32_t w = 0, h = 0;
    ASSERT_EQ(gx_texture_size(cg_viewer_slot(), &w, &h), 0);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_EQ(pixel(cg_viewer_slot(), 135, 85), WHITE & 0xffffff);
    EXPECT_EQ(pixel(cg_viewer_slot(), 129, 85), BLACK & 0xffffff);
    EXPECT_EQ(pixel(cg_viewer_slot(), 10, 10), BLACK & 0xffffff);
    // The picture keeps its own alpha on the base, as the same record composes it for a graphic object: an
    // opaque picture stays opaque rather than leaving a see-through patch.
    const uint32_t* composed = g2d_get_pixels(gx_g2d(), cg_viewer_slot());
    ASSERT_NE(composed, nullptr);
    EXPECT_EQ(composed[size_t(85) * W + 135] >> 24, 0xffu);
    EXPECT_FALSE(g2d_find_image(gx_g2d(), 698));
    EXPECT_FALSE(g2d_find_image(gx_g2d(), 699));
    click(80, 45, CG_PHASE_INPUT);

    // Picture 4 is 320 wide: the pointer's x chooses the part shown.
    click_item(CG_ITEM_THUMB + 1, CG_PHASE_VIEW);
    move(W - 1, 45);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN, 100, 45), MAGENTA & 0xffffff);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN, 0, 45), MAGENTA & 0xffffff);  // the right end, to its last column
    move(0, 45);
    EXPECT_EQ(pixel(GX_SLOT_SCREEN, 100, 45), CYAN & 0xffffff);
}

TEST_F(Gallery, AnimationAdvancesAtItsRateAndHoldsOnTheLastFrame)
{
    open_pictures({6});
    cg()->viewer_controls = 0;
    open_and_settle();
    freeze_while_busy = true;
    click_item(CG_ITEM_THUMB + 3, CG_PHASE_VIEW);
    ASSERT_EQ(cg_animation_record(), 0);
    EXPECT_EQ(cg_animation_frame(), 0);
    // Frames of 1 ms: 24 frames a second is a frame every 42 ms.
    const uint32_t start = cg_state().anim_time;
    std::vector<uint32_t> changes;
    int last = 0;
    while (t < start + 300) {
        frame(1);
        if (cg_animation_frame() != last) {
            last = cg_animation_frame();
            changes.push_back(t - start);
        }
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], 42u);
    EXPECT_EQ(changes[1], 84u);
    EXPECT_EQ(cg_animation_frame(), 2);  // no loop: it stays on the last frame
    EXPECT_EQ(pixel(GX_SLOT_SCREEN, 10, 10), BLUE & 0xffffff);
    click(80, 45, CG_PHASE_INPUT);
    EXPECT_EQ(cg_animation_record(), -1);
    EXPECT_FALSE(gx_texture_exists(CG_SLOT_FRAME));
}

TEST_F(Gallery, MovieEntryPlaysAndComesBackToThePage)
{
    testsupport::MovieFixture m;
    m.audio_rate = 0;
    m.frames = 50;
    ASSERT_TRUE(testsupport::write_movie_fixture(dir.path() + "/base/clip.nut", m));
    CDISPLAY saved = *display_global();
    display_global()->window = nullptr;
    game_movie_clear();
    game_movie_create();
    open_pictures({7});
    open_and_settle();
    click_item(18, CG_PHASE_INPUT);
    ASSERT_EQ(cg_page_first_entry(), 4);
    click_item(CG_ITEM_THUMB, CG_PHASE_MOVIE);
    ASSERT_EQ(phase(), CG_PHASE_MOVIE);
    EXPECT_EQ(game_movie_is_playing(), 1);
    EXPECT_EQ(mode_manager_current(modes), MODE_GALLERY);
    click(80, 45, CG_PHASE_INPUT);  // a click stops it
    EXPECT_EQ(game_movie_is_playing(), 0);
    EXPECT_EQ(cg_movie_pending(), 0);
    EXPECT_TRUE(gx_texture_exists(CG_SLOT_THUMB));  // the page comes back without reloading

    // A movie that cannot be played returns to the page.
    fs::remove(dir.path() + "/base/clip.nut");
    click_item(CG_ITEM_THUMB, CG_PHASE_INPUT);
    EXPECT_EQ(game_movie_is_playing(), 0);
    EXPECT_EQ(mode_manager_current(modes), MODE_GALLERY);
    game_movie_destroy();
    *display_global() = saved;
}

TEST_F(Gallery, LeavingKeepsTheFirstCallerUnlessEnteredFromTheExtras)
{
    struct Case {
        int caller;
        int item;
        int want_mode, want_previous;
    };
    const Case cases[] = {
        {MODE_EXTRAS, 50, MODE_MUSIC, MODE_GALLERY},  // keep-previous 0: the music room's caller is the gallery
        {MODE_TITLE, 50, MODE_MUSIC, MODE_TITLE},     // keep-previous 1: the first caller stays
        {kHome, CG_ITEM_BACK, kHome, MODE_GALLERY},
    };
    for (const Case& c : cases) {
        cg_reset_run();
        cg()->jump_present[0] = 1;
        cg()->jump_target[0] = MODE_MUSIC;
        cg()->jump_parameter[0] = 1;
        open_and_settle(c.caller);
        EXPECT_EQ(hit_is_enabled(hit_list_global(), 50), 1);
        click_item(c.item, CG_PHASE_INPUT);
        EXPECT_EQ(mode_manager_current(modes), c.want_mode) << c.caller;
        EXPECT_EQ(mode_manager_previous(modes), c.want_previous) << c.caller;
        if (c.item == 50) {
            EXPECT_EQ(g_music_variant, 1);
        }
    }
    // The caller is remembered for the run: opened again from elsewhere, back still goes to it.
    cg_reset_run();
    open_and_settle(kHome);
    mode_change_now(modes, MODE_TITLE);
    open_and_settle(MODE_MUSIC);
    click_item(CG_ITEM_BACK, CG_PHASE_INPUT);
    EXPECT_EQ(mode_manager_current(modes), kHome);
    // A jump to a screen the program does not have is not offered.
    cg_reset_run();
    cg()->jump_target[0] = 31;
    open_and_settle();
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 50), 0);
}

TEST_F(Gallery, ExtrasMenuOpensTheGalleryAndBackReturnsThere)
{
    mode_register(modes, MODE_EXTRAS, Extras_Init, Extras_Main, Extras_Exit);
    EXTRAS_CONFIG* x = &cfg_data()->extras;
    HIT_AREA* entry = &x->items[EXTRAS_ITEM_ENTRY];
    entry->x = entry->rect_a.x = 20;
    entry->y = entry->rect_a.y = 40;
    entry->w = entry->rect_a.w = entry->h = entry->rect_a.h = 30;
    x->music = -1;
    x->action[0] = MODE_GALLERY;  // entry 0 opens the gallery
    syssave_flag_set(EXTRAS_FLAG_FIRST, 1);
    mode_change_now(modes, kHome);
    mode_change_now(modes, MODE_EXTRAS);
    for (int i = 0; i < 2000 && mode_get_phase(modes) != 2; ++i) frame();
    ASSERT_EQ(mode_get_phase(modes), 2);
    const std::string s = "0 move 35 55\n+40 button left down\n+40 button left up\n";
    ASSERT_EQ(platform::input_script_set_text(s.c_str()), 0);
    for (int i = 0; i < 200 && mode_manager_current(modes) != MODE_GALLERY; ++i) frame();
    ASSERT_EQ(mode_manager_current(modes), MODE_GALLERY);
    settle(CG_PHASE_INPUT);
    click_item(CG_ITEM_BACK, CG_PHASE_INPUT);
    EXPECT_EQ(mode_manager_current(modes), MODE_EXTRAS);
}

TEST_F(Gallery, MusicPlaysOnOnlyIntoAScreenThatSharesIt)
{
    platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
    const std::string blip = soundfix::wave(1, 44100, std::vector<int16_t>(4410, 3000));
    ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/music.dat",
                                        testsupport::raw_archive({blip, blip, blip, "1\t2\n3\t4\n5\t6\n"})));
    SYSTEM_CONFIG& sys = cfg_data()->system;
    sys.sound_mode = SOUND_MODE_DSOUND;
    sys.music_loop_entry = 3;
    sys.sound_loop_entry = -1;
    syssave_get_settings1()->all_sound = 1;
    syssave_get_settings1()->master_volume = 100;
    for (int k = 0; k < 36; ++k) syssave_get_settings2()->sound_switch[k] = 1, syssave_get_settings2()->volume[k] = 100;
    ASSERT_EQ(sound_init(), 0);
    ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_MUSIC, 0), 0);
    ASSERT_EQ(sound_music_loop_load(), 0);
    mode_register(modes, MODE_OPTIONS, [] {}, [] {}, [] {});
    cg()->music.count = 1;
    cg()->music.values[0] = 2;  // the gallery plays entry 2
    cfg_data()->title.music.values[0] = 2;
    cfg_data()->extras.music = 1;
    cg()->jump_present[0] = 1;
    struct Case {
        int back_to_title;
        int jump_target;
        int item;
        bool playing_after;
    };
    const Case cases[] = {
        {1, MODE_EXTRAS, CG_ITEM_BACK, true},     // the title plays the same entry
        {0, MODE_EXTRAS, CG_ITEM_JUMP, false},    // the extras menu plays another one
        {0, MODE_OPTIONS, CG_ITEM_JUMP, true},    // the options screen keeps any music
        {0, MODE_EXTRAS, CG_ITEM_BACK, false},    // the caller plays none
    };
    for (const Case& c : cases) {
        cg_reset_run();
        cg()->back_to_title = c.back_to_title;
        cg()->jump_target[0] = c.jump_target;
        open_and_settle(kHome);
        EXPECT_EQ(sound_is_playing_entry(0, 2), 1);
        click_item(c.item, CG_PHASE_INPUT);
        ASSERT_NE(mode_manager_current(modes), MODE_GALLERY);
        EXPECT_EQ(sound_is_playing_entry(0, 2), c.playing_after ? 1 : 0) << c.jump_target << " " << c.item;
    }
    sound_term();
    platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
}

TEST_F(Gallery, DamagedTableRunsWithoutCrashing)
{
    cg()->entry_count = 100000;
    cg()->group_size[0] = 40000;
    cg()->group_size[1] = -3;
    cg()->per_page = 0;
    cg()->per_row = -4;
    cg()->page_style = 3;  // scrolling rows
    cg()->group_style = 2;  // group drag
    cg()->voice_count = 99;
    cg()->music.count = 99;
    cg()->music.values[0] = 5000;
    cg()->animation_count = 1 << 30;
    cg()->background_mode = 2;
    cg()->first_background = 1 << 30;
    cg()->completion = 2;
    cg()->thumb_numbers = 1;
    cg()->page_digits = 3;
    for (int i = 0; i < 5; ++i) cg()->jump_present[i] = 1, cg()->jump_target[i] = i == 0 ? -7 : 99;
    for (int e = 0; e < CG_MAX_ENTRIES; ++e) {
        cg()->variation_count[e] = 255;
        cg()->pictures[e][0] = 500;  // not in the archive
    }
    for (int n = 0; n < CG_MAX_PICTURES; ++n) syssave_flag_set(CG_FLAG_BASE + n, 1);
    open_and_settle();
    EXPECT_EQ(cg_group_count(), 1);
    EXPECT_EQ(cg_page_thumb_count(), 1);  // one thumbnail a page
    for (int i = 50; i <= 54; ++i) EXPECT_EQ(hit_is_enabled(hit_list_global(), i), 0);
    // Scrolling by keys stays inside the rows.
    ASSERT_EQ(platform::input_script_set_text("0 wheel -1\n+60 wheel 1\n+60 wheel 1\n+60 wheel -1\n"), 0);
    for (int i = 0; i < 40; ++i) frame();
    settle(CG_PHASE_INPUT);
    // An opened entry whose picture is not in the archive ends the program through its quit code.
    EXPECT_GE(cg_scroll_row(), 0);
    EXPECT_LE(cg_scroll_row(), 2);
    ASSERT_EQ(cg_thumb_opened(0), 1);
    click_item(CG_ITEM_THUMB, CG_PHASE_VIEW);
    EXPECT_EQ(mode_manager_quit_code(modes), 1);
}

}  // namespace
