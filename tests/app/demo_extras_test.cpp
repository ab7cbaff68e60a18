// The demo's extras through the shell on the demo data: the title's Extras button opens the extras menu,
// whose entries reach their screens by the mouse, the keys and the pad; a new player finds every gallery
// entry, track and scene locked and drawn so; playing the evening from the menu opens what the scenario
// shows; the viewer animates the lights and plays the film; the music room plays a track by its name; a
// replayed scene comes back to the scene list, and the list back to the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/gallery.h"
#include "Classes/mode/music_room.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "engine/base/mode_manager.h"
#include "engine/base/sound_manager.h"
#include "engine/graphics/g2d.h"
#include "engine/script/message_text.h"
#include "platform/input.h"
#include "tests/app/demo_shell_fixture.h"
#include "tests/support/demo_text.h"

namespace {

// Where the demo's layouts put things (design = window size 960 x 540).
struct Point {
    int x, y;
};
constexpr Point kTitleExtras{480, 492}, kGallery{324, 288}, kMusicRoom{324, 342}, kSceneList{324, 396},
    kManual{636, 288}, kChapter{636, 342}, kBackup{636, 396}, kEvening{480, 450};
// Gallery thumbnails (240 x 135, three a row) and the music room's rows and play button.
Point thumb(int i) { return {90 + 270 * (i % 3) + 120, 100 + 170 * (i / 3) + 67}; }
constexpr Point kTrack3{270, 246}, kPlay{696, 310}, kScene0{210, 207};
// Picture numbers of the gallery's entries: 0 the places (0-4), then one each.
constexpr int kPark = 3, kEveningPicture = 5, kLights = 6, kFilm = 7, kAki = 8, kRen = 9;
constexpr int kTrackFlag = 1024, kSceneFlag = 1536;

struct DemoExtras : DemoShell {
    void input(const std::string& text) { play_input(text); }
    void click(Point p) { click_at(p.x, p.y); }
    void to_extras()
    {
        ASSERT_NO_FATAL_FAILURE(to_title());
        click(kTitleExtras);
        ASSERT_NO_FATAL_FAILURE(wait_for(MODE_EXTRAS, 2));
    }
    static uint32_t pixel(Point p) { return screen_pixel(p.x, p.y); }
    static bool near(uint32_t a, uint32_t b, int tolerance = 3) { return near_rgb(a, b, tolerance); }
    static std::string page()
    {
        const MESSAGE_STATE& s = msgwin_record()->state;
        return s.segment_count > 0 ? std::string(s.segments[0].text).substr(0, 12) : std::string();
    }
};

constexpr int kGalleryInput = CG_PHASE_INPUT, kMenuInput = 2, kSceneInput = SCENE_PHASE_INPUT;

// Each entry of the menu leads to its screen: the three extras screens by the mouse, the keys and the pad
// (and back to the menu by Escape or the pad's B), the manual, chapter select and backup by the mouse.
TEST_F(DemoExtras, EveryEntryReachesItsScreenByMouseKeysAndPad)
{
    // One run per device: each entry chosen, and back by cancel. The pointer is moved off every item
    // first, so the first key or pad press selects the first entry.
    struct Device {
        const char* how;
        std::function<void(int)> go;  // entry 0-2
        std::function<void()> back;
    };
    const Point at[3] = {kGallery, kMusicRoom, kSceneList};
    auto steps = [&](const char* down, int n, const char* decide) {
        std::vector<std::string> keys(size_t(n), down);
        keys.push_back(decide);
        press(keys);
    };
    const Device devices[] = {
        {"mouse", [&](int e) { click(at[e]); }, [&] { press({"key ESCAPE"}); }},
        {"keys", [&](int e) { steps("key DOWN", e + 1, "key RETURN"); }, [&] { press({"key ESCAPE"}); }},
        {"pad", [&](int e) { steps("pad 0 down", e + 1, "pad 0 a"); }, [&] { press({"pad 0 b"}); }},
    };
    const int modes[3] = {MODE_GALLERY, MODE_MUSIC, MODE_SCENE}, phases[3] = {kGalleryInput, kMenuInput, kSceneInput};
    for (const Device& d : devices) {
        SCOPED_TRACE(d.how);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(to_extras());
        for (int e = 0; e < 3; ++e) {
            SCOPED_TRACE(e);
            d.go(e);
            ASSERT_NO_FATAL_FAILURE(wait_for(modes[e], phases[e]));
            d.back();
            ASSERT_NO_FATAL_FAILURE(wait_for(MODE_EXTRAS, kMenuInput));
        }
    }
    // Cancel on the menu returns to the title.
    press({"key ESCAPE"});
    run_until([&] { return mode() == MODE_TITLE; });
    EXPECT_EQ(mode(), MODE_TITLE);

    // The other screens' entries lead to their modes (each screen then runs as its own layout says).
    const struct {
        Point at;
        int mode;
    } others[] = {{kManual, MODE_MANUAL}, {kChapter, MODE_CHAPTER}, {kBackup, MODE_BACKUP}};
    for (const auto& o : others) {
        SCOPED_TRACE(o.mode);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(to_extras());
        click(o.at);
        run_until([&] { return mode() != MODE_EXTRAS; });
        EXPECT_EQ(mode(), o.mode);
    }
}

// A new player: every gallery entry, track and scene is locked and drawn as locked; the same entries show
// their pictures once their flags are set.
TEST_F(DemoExtras, ANewPlayerFindsEverythingLockedAndDrawnSo)
{
    ASSERT_NO_FATAL_FAILURE(to_extras());
    constexpr uint32_t kLockedCard = 0x1e2030;  // the locked pictures' card colour
    const Point card_spot{20, 20};              // inside a locked card, clear of its padlock
    auto at = [](Point p, Point d) { return Point{p.x - 120 + d.x, p.y - 67 + d.y}; };

    click(kGallery);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_GALLERY, kGalleryInput));
    run_until([] { return false; }, 30);  // the thumbnails' fade-in
    ASSERT_EQ(cg_page_thumb_count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cg_thumb_opened(i), 0) << i;
        const uint32_t got = pixel(at(thumb(i), card_spot));
        EXPECT_TRUE(near(got, kLockedCard)) << i << ": " << std::hex << got;
    }
    press({"key ESCAPE"});
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_EXTRAS, kMenuInput));

    click(kMusicRoom);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_MUSIC, kMenuInput));
    for (int t = 0; t < 3; ++t) EXPECT_EQ(music_track_open(t), 0) << t;
    EXPECT_EQ(music_room_state()->current, -1);
    EXPECT_EQ(music_room_state()->transport_shown, 0);
    press({"key ESCAPE"});
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_EXTRAS, kMenuInput));

    click(kSceneList);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_SCENE, kSceneInput));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hit_is_enabled(hit_list_global(), SCENE_ITEM_THUMB + i), 0) << i;
        EXPECT_TRUE(near(pixel({90 + 270 * i + 20, 140 + 20}), kLockedCard)) << i;
    }
    press({"key ESCAPE"});
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_EXTRAS, kMenuInput));

    // Opened, the evening's thumbnail is its picture: the orange sky, not the card.
    syssave_flag_set(CG_FLAG_BASE + kEveningPicture, 1);
    click(kGallery);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_GALLERY, kGalleryInput));
    run_until([] { return false; }, 30);
    EXPECT_EQ(cg_thumb_opened(1), 1);
    const uint32_t sky = pixel(at(thumb(1), card_spot));
    EXPECT_GT(int(sky >> 16), 200) << std::hex << sky;
}

// "Play the evening" starts the scenario at its evening; what the evening shows opens in the gallery, the
// music room and the scene list, and the game ends back in the extras menu.
TEST_F(DemoExtras, PlayingTheEveningOpensWhatItShows)
{
    ASSERT_NO_FATAL_FAILURE(to_extras());
    click(kEvening);
    run_until([&] { return mode() == MODE_GAME; });
    ASSERT_EQ(mode(), MODE_GAME);
    // Clicks on a spot where the menu has nothing, until the game has ended and the menu is back.
    std::string clicks = "0 move 480 150\n";
    for (int i = 0; i < 24; ++i) clicks += "+500 button left down\n+50 button left up\n";
    ASSERT_EQ(platform::input_script_set_text(clicks.c_str()), 0);
    run_until([&] { return platform::input_script_done() && mode() == MODE_EXTRAS && phase() == kMenuInput; }, 6000);
    ASSERT_EQ(mode(), MODE_EXTRAS);

    const struct {
        int flag, open;
    } flags[] = {
        {CG_FLAG_BASE + kPark, 1},  {CG_FLAG_BASE + kEveningPicture, 1}, {CG_FLAG_BASE + kLights, 1},
        {CG_FLAG_BASE + kAki, 1},   {CG_FLAG_BASE + kRen, 1},            {CG_FLAG_BASE + 0, 0},
        {CG_FLAG_BASE + kFilm, 0},  {kTrackFlag + 0, 1},                 {kTrackFlag + 1, 0},
        {kTrackFlag + 2, 1},        {kSceneFlag + 0, 1},                 {kSceneFlag + 1, 0},
        {kSceneFlag + 2, 0},
    };
    for (const auto& f : flags) EXPECT_EQ(syssave_flag_get(f.flag), f.open) << f.flag;

    click(kGallery);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_GALLERY, kGalleryInput));
    const int opened[6] = {1, 1, 1, 0, 1, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cg_thumb_opened(i), opened[i]) << i;
}

// The lights animate at 15 frames a second and loop; the film plays the scenario's movie and comes back to
// the thumbnails.
TEST_F(DemoExtras, ViewerAnimatesTheLightsAndPlaysTheFilm)
{
    syssave_flag_set(CG_FLAG_BASE + kLights, 1);
    cg_unlock_by_name("movie\\demo.mpg");  // what the scenario's movie instruction passes
    EXPECT_EQ(syssave_flag_get(CG_FLAG_BASE + kFilm), 1);
    ASSERT_NO_FATAL_FAILURE(to_extras());
    click(kGallery);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_GALLERY, kGalleryInput));

    click(thumb(2));
    run_until([&] { return phase() == CG_PHASE_VIEW; }, 300);
    ASSERT_EQ(phase(), CG_PHASE_VIEW);
    EXPECT_EQ(cg_viewer_entry(), 2);
    ASSERT_EQ(cg_animation_record(), 0);
    // It steps through its 30 frames to the last and starts over (each frame loads on the worker in real
    // time, so the frame clock alone does not say which frame shows when).
    int highest = 0;
    bool looped = false;
    for (int i = 0; i < 2000 && !looped; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (cg_animation_frame() < highest) looped = true;
        highest = std::max(highest, cg_animation_frame());
    }
    EXPECT_EQ(highest, 29);
    EXPECT_TRUE(looped);
    press({"key ESCAPE"});
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_GALLERY, kGalleryInput));

    click(thumb(3));
    run_until([&] { return phase() == CG_PHASE_MOVIE; }, 300);
    ASSERT_EQ(phase(), CG_PHASE_MOVIE);
    EXPECT_TRUE(game_movie_is_open());
    click({480, 270});  // a click ends it early
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_GALLERY, kGalleryInput));
    EXPECT_FALSE(game_movie_is_open());
}

// A track plays by its row, pauses and resumes by the play button; the help line names it with its length.
TEST_F(DemoExtras, MusicRoomPlaysATrackByItsName)
{
    syssave_flag_set(kTrackFlag + 2, 1);
    ASSERT_NO_FATAL_FAILURE(to_extras());
    click(kMusicRoom);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_MUSIC, kMenuInput));
    EXPECT_EQ(music_room_state()->current, 2);  // the only open track is made current, not started
    EXPECT_FALSE(sound_is_playing_entry(0, 2));
    // A click on the current track's row starts it; the play button then pauses and resumes it.
    click(kTrack3);
    EXPECT_TRUE(sound_is_playing_entry(0, 2));
    click(kPlay);
    EXPECT_EQ(sound_get_state(0), SOUND_STATE_PAUSED);
    click(kPlay);
    input("50 move 480 420\n");
    run_until([] { return false; }, 30);
    EXPECT_TRUE(sound_is_playing_entry(0, 2));
    char text[256];
    music_track_help_text(2, music_room_state()->length_ms, text, sizeof text);
    const std::string name = testsupport::demo_text(testsupport::kDemoLanguage, "Quiet Night") + " (00:";
    EXPECT_EQ(std::string(text).rfind(name, 0), 0u) << text;
    EXPECT_GT(music_room_state()->length_ms, 1000);
    EXPECT_EQ(help_state()->id, 425);  // the playing track's name row, its column as the sub-id
    EXPECT_EQ(help_state()->sub_id, 2);
}

// A replay runs the scene's script in the game screen and ends back in the scene list, whose back button
// then returns to the extras menu that opened it.
TEST_F(DemoExtras, AReplayPlaysItsSceneAndComesBackToTheList)
{
    syssave_flag_set(kSceneFlag + 0, 1);
    ASSERT_NO_FATAL_FAILURE(to_extras());
    click(kSceneList);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_SCENE, kSceneInput));
    click(kScene0);
    const std::string last = testsupport::demo_head(testsupport::kDemoLanguage, "Thanks for listening to our story.", 12);
    run_until([&] { return mode() == MODE_GAME && page() == last; });
    ASSERT_EQ(mode(), MODE_GAME);
    EXPECT_EQ(page(), last);
    EXPECT_EQ(scene_is_replay_running(-1), 1);

    // The player clicks through the scene's last pages, each once it waits for the click: the loads between
    // them run in real time here, so clicks on a fixed schedule could land while nothing takes them.
    for (int i = 0; i < 8 && mode() == MODE_GAME; ++i) {
        run_until([&] { return mode() != MODE_GAME || msg_is_waiting(msgwin_engine()); });
        if (mode() == MODE_GAME) click({480, 150});
    }
    run_until([&] { return mode() == MODE_SCENE && phase() == kSceneInput; }, 3000);
    ASSERT_EQ(mode(), MODE_SCENE);
    EXPECT_EQ(scene_is_replay_running(-1), 0);
    press({"key ESCAPE"});
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_EXTRAS, kMenuInput));
}

}  // namespace
