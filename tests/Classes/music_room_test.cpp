// Music room: which tracks are listed and open, the transport and the play modes over a real music
// channel (pump audio driver), the end of a track, the help text, leaving and the settings it restores,
// the unlock by music entry, and layouts with values out of range.
#include "Classes/mode/music_room.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "engine/base/mode_manager.h"
#include "engine/base/sound_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/engine/base/sound_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// The fake clock reads kStart plus the milliseconds a test has run; g_now holds the run time
// alone.
constexpr uint32_t kStart = 500000;
constexpr int kHome = 20;  // the screen that opens the music room
// Track t is open when system save flag 100 + t is set, so track 3 belongs to flag 103.
constexpr int kFlagBase = 100;
// Global because the time callback given to screens_test_start is a lambda without captures.
uint32_t g_now = 0;

MUSIC_CONFIG* music_table(int variant = 0) { return cfg_get_music(variant); }

// Gives an item its hit area and an equal drawing rectangle, and sets every look to a source of
// the same size at 0, 0. Callers pass sizes that fit in int16_t.
void put_item(int item, int x, int y, int w, int h, int variant = 0)
{
    HIT_AREA* e = &music_table(variant)->items[item];
    e->x = e->rect_a.x = x;
    e->y = e->rect_a.y = y;
    e->w = e->rect_a.w = w;
    e->h = e->rect_a.h = h;
    for (HIT_SOURCE_RECT& r : e->looks) r = {0, 0, int16_t(w), int16_t(h)};
}

// Six tracks on "music.dat" entries 0, 1, (hidden), 2, 3, 4; four rows per page, two pages with tabs.
void music_layout(int variant)
{
    MUSIC_CONFIG* m = music_table(variant);
    m->present = 1;
    m->page_style = 1;   // page tabs
    m->volume = 2;   // slider and number
    m->random_button = 1;
    m->repeat_button = 1;  // repeat cycles off, all, one
    m->mute_button = 1;
    m->now_playing_view = 0;
    m->track_flag_base = kFlagBase;
    m->background = 0;  // background: ui entry 0
    m->first_list_picture = 1;  // list pictures from ui entry 1
    m->rows_per_page = 4;
    m->track_count = 6;
    // The index is the track and the value its archive entry. After the hidden track 2 the two
    // differ by one: track 3 plays entry 2 and track 5 plays entry 4. With four rows per page,
    // tracks 0-3 are on page 0 and tracks 4-5 on page 1.
    const int entries[6] = {0, 1, MUSIC_HIDDEN, 2, 3, 4};
    for (int t = 0; t < 6; ++t) m->tracks[t] = entries[t];
    m->row_mark_picture = m->highlight_picture = m->first_track_picture = m->second_picture_base = -1;
    m->help_on = 1;  // help line
    m->page_count = 2;
    for (int r = 0; r < 4; ++r) put_item(MUSIC_ITEM_ROW + r, 20, 20 + 12 * r, 80, 10, variant);
    // Item numbers of the control buttons, with 43 left out. They stand 20 apart and are 16 wide,
    // so item 40 starts at x 10 and item 49 at x 170.
    const int transport[] = {40, 41, 42, 44, 45, 46, 47, 48, 49};
    for (int k = 0; k < 9; ++k) put_item(transport[k], 10 + 20 * k, 100, 16, 16, variant);
    for (int i = 0; i < 2; ++i) put_item(MUSIC_ITEM_TAB + i, 200, 10 + 20 * i, 30, 15, variant);
    put_item(MUSIC_ITEM_JUMP, 250, 130, 20, 20, variant);
    put_item(MUSIC_ITEM_BACK, 280, 200, 30, 20, variant);
    // The knob is 10 wide on a track of 100, which leaves 90 pixels of travel for 0 to 100 %.
    put_item(MUSIC_ITEM_VOLUME_TRACK, 100, 160, 100, 10, variant);
    put_item(MUSIC_ITEM_VOLUME_KNOB, 100, 160, 10, 10, variant);
}

// Runs the real room against two clocks that a test moves by hand: frames() advances the fake time
// and the mode manager, play_out() advances the audio. Neither moves the other, so a short track
// stays playing through any number of clicks until play_out() is called. The usual order in a test
// is to change the layout, open tracks, call open(), then click and check.
struct MusicRoom : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    uint32_t t = 0;

    // The order matters: the module folder is set and both .dat files are written before the
    // archives are opened from them, and the mode manager exists before the sound code is attached
    // to it and kHome is registered with it.
    void SetUp() override
    {
        clock_fake_install(kStart, 0);
        platform::audio_set_driver(platform::AUDIO_DRIVER_PUMP);
        game_layer_configure(dir.path(), {.w = 320, .h = 240, .renderer = true});
        SYSTEM_CONFIG* c = cfg_get_system_rw();
        c->sound_mode = SOUND_MODE_DSOUND;
        c->music_loop_entry = -1;
        c->sound_loop_entry = -1;
        c->logical_w = 320;
        c->logical_h = 240;
        c->wait_indicator[4] = -1;
        workbuf_alloc(workbuf_a(), 4096);

        ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(dir.path() + "/").c_str()), 0);
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        // Tracks of 0.1 s each, a track with a different length last.
        const std::string blip = soundfix::wave(1, 44100, std::vector<int16_t>(4410, 2000));
        // 88200 + 22050 = 110250 samples at 44100 per second make 2.5 s. This is entry 4, played
        // by track 5, and the help text test checks its length.
        const std::string longer = soundfix::wave(1, 44100, std::vector<int16_t>(44100 * 2 + 22050, 2000));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/music.dat",
                                            testsupport::raw_archive({blip, blip, blip, blip, longer})));
        std::vector<std::string> ui;
        // Entries 0 to 79, each with its own colour value. A picture number of 80 or more is
        // therefore missing from the archive.
        for (int i = 0; i < 80; ++i) ui.push_back(testsupport::bmp32(8, 8, 0xff000000u | uint32_t(i)));
        ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/ui.dat", testsupport::raw_archive(ui)));
        ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_MUSIC, 0), 0);
        ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_UI, 0), 0);

        savegame_reset();
        reset_settings();
        ASSERT_EQ(sound_init(), 0);

        // Both variants get the same layout, so a test changes only the fields in which it needs
        // them to differ.
        music_layout(0);
        music_layout(1);
        for (int t = 0; t < 6; ++t) {
            char name[16];
            std::snprintf(name, sizeof name, "Track %d", t);
            // Track names lie four to a text row from row 425 on: track 5 goes to row 426, column
            // 1.
            cfg_put_text(425 + t / 4, t % 4, name);
        }
        cfg_put_text(457, 0, "playing");
        cfg_get_system_rw()->help_caption.w = 200;  // help caption of 200 x 20
        cfg_get_system_rw()->help_caption.h = 20;
        help_init();
        // The help rows end at 424, just before the first row of track names.
        for (int row = 416; row <= 424; ++row) cfg_put_text(row, 0, ("help " + std::to_string(row)).c_str());

        screens_test_start(&modes, &worker, [] { return g_now; });
        screens_test_register(modes);
        sound_attach_mode_manager(modes);
        // Empty callbacks: kHome only has to be a mode that the room can be entered from and
        // return to.
        mode_register(modes, kHome, [] {}, [] {}, [] {});
        // The chosen variant outlives a test, and the jump test ends in variant 1, so it is set
        // back here.
        music_set_variant(0);
    }
    // Input and screens stop first, while sound and archives still exist. The sound code is
    // detached from the mode manager before it is shut down, and the fake clock goes last.
    void TearDown() override
    {
        game_input_set_hooks(nullptr);
        game_input_term();
        platform::input_script_stop();
        screens_test_stop(modes, &worker);
        sound_attach_mode_manager(nullptr);
        sound_term();
        archive_close_all();
        gx_shutdown();
        platform::audio_set_driver(platform::AUDIO_DRIVER_SDL);
        clock_fake_remove();
    }

    // A fresh system save with all sound on at full volume.
    static void reset_settings()
    {
        syssave_reset();
        APP_SETTINGS* app = syssave_get_settings1();
        app->all_sound = 1;
        app->master_volume = 100;
        USER_SETTINGS* u = syssave_get_settings2();
        // Index 0 is the music channel's switch and volume, the pair that the leaving test
        // changes.
        for (int k = 0; k < 36; ++k) u->sound_switch[k] = 1, u->volume[k] = 100;
    }
    // Sets the flags directly, without music_unlock_by_key(). Call it after reset_settings(),
    // since the flags are kept in the same system save.
    static void open_tracks(std::initializer_list<int> tracks)
    {
        for (int tr : tracks) syssave_flag_set(kFlagBase + tr, 1);
    }
    const MUSIC_ROOM_STATE& room() const { return *music_room_state(); }
    int current_mode() const { return mode_manager_current(modes); }

    // Runs whole steps of 16 ms until at least ms have passed: frames(50) makes 4 steps, or 64 ms.
    // It stops early once the mode manager has a quit code.
    void frames(uint32_t ms)
    {
        const uint32_t until = t + ms;
        while (t < until && !mode_manager_quit_code(modes)) {
            t += 16;
            g_now = t;
            clock_fake_set(kStart + t);
            mode_manager_run(modes);
            // The worker thread needs real time, which the fake clock does not give it. Without
            // this sleep the loop could use up its frames before the thread has finished.
            if (mode_get_phase(modes) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Can be called more than once in a test: input is shut down before it is started again with
    // an empty script.
    void open()
    {
        game_input_term();
        ASSERT_EQ(platform::input_script_set_text(""), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        // kHome is entered first so that the room finds it as its caller and returns there on
        // leaving.
        mode_change_now(modes, kHome);
        mode_change_now(modes, MODE_MUSIC);
        ASSERT_EQ(current_mode(), MODE_MUSIC);
        // Waits for phase 2, in which the tests click and check items. The limit of 3000 frames
        // turns a room that never gets there into a failure and not a hang.
        for (int i = 0; i < 3000 && mode_get_phase(modes) != 2 && !mode_manager_quit_code(modes); ++i) frames(16);
        ASSERT_EQ(mode_get_phase(modes), 2);
    }
    // Clicks the middle of the item's present rectangle. The script moves at 20 ms, presses at 60,
    // releases at 100 and moves away at 140, all inside the 200 ms that are run. The last move
    // goes to a corner without items, so the pointer does not stay on the one just clicked.
    void click(int item)
    {
        HIT_RECT r;
        hit_get_rect(hit_list_global(), item, &r);
        const std::string s = "20 move " + std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2) +
                              "\n+40 button left down\n+40 button left up\n+40 move 319 1\n";
        ASSERT_EQ(platform::input_script_set_text(s.c_str()), 0);
        frames(200);
    }
    static int enabled(int item) { return hit_is_enabled(hit_list_global(), item); }
    static int state() { return sound_get_state(0); }
    // Mixes audio until the music channel's sound has run out (the room notices it in its next frame).
    static void play_out()
    {
        // 40 x 4410 = 176400 frames are mixed, more than the 110250 of the longest track, so one
        // call is enough for each of them.
        platform::AudioDevice* dev = sound_get_manager()->device->audio;
        for (int i = 0; i < 40; ++i) platform::audio_pump(dev, 4410);
    }
};

}  // namespace

TEST_F(MusicRoom, ListsOpenTracksAndSkipsHiddenOnes)
{
    open_tracks({1, 2, 3});  // 2 is hidden: its flag does not open it
    open();
    EXPECT_EQ(room().current, 1);  // the first open track is current, not started
    EXPECT_EQ(state(), SOUND_STATE_LOADED);
    EXPECT_EQ(sound_get_entry(0), 1);
    // Row 0 is closed and row 2 hidden. Both keep their place in the list, so track 3 stays on row
    // 3.
    const int want[4] = {0, 1, 0, 1};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(enabled(MUSIC_ITEM_ROW + r), want[r]) << "row " << r;
    for (int item : {40, 41, 42, 44, 45, 46, 48, 64, 67}) EXPECT_EQ(enabled(item), 1) << item;
    // Items 46 and 47 take turns as the repeat button: 46 switches from off to all and from all to
    // one, and 47, enabled only in repeat one, switches back to off.
    EXPECT_EQ(enabled(47), 0);
    EXPECT_EQ(enabled(MUSIC_ITEM_TAB + 0), 0);  // the current page
    EXPECT_EQ(enabled(MUSIC_ITEM_TAB + 1), 1);
    EXPECT_EQ(music_track_open(2), 0);
    // On page 0 the row and track numbers agree: texture 612 belongs to the open track 1, and 613
    // would belong to the hidden track 2.
    EXPECT_TRUE(gx_texture_exists(611 + 1));
    EXPECT_FALSE(gx_texture_exists(611 + 2));
}

TEST_F(MusicRoom, NothingOpenLeavesOnlyBackAndTheSlider)
{
    open();
    EXPECT_EQ(room().current, -1);
    EXPECT_EQ(room().transport_shown, 0);
    // Goes through all item numbers, so a button wrongly left enabled is caught too.
    for (int item = 0; item < MUSIC_ITEMS; ++item)
        EXPECT_EQ(enabled(item), item == 1 || item == 64 || item == 67 ? 1 : 0) << item;
    click(MUSIC_ITEM_PLAY);  // disabled: nothing plays
    // Free and not loaded: without a current track the room puts nothing on the channel.
    EXPECT_EQ(state(), SOUND_STATE_FREE);
}

TEST_F(MusicRoom, RowsAndTransportFollowTheChannel)
{
    open_tracks({0, 1, 3, 4, 5});
    open();
    click(MUSIC_ITEM_ROW + 1);  // stopped, another track: current only
    EXPECT_EQ(room().current, 1);
    // A new current track is loaded at once but waits for a second click or the play button.
    EXPECT_EQ(state(), SOUND_STATE_LOADED);
    click(MUSIC_ITEM_ROW + 1);  // the stopped current track starts
    EXPECT_EQ(state(), SOUND_STATE_PLAYING);
    // While a track plays, the play button pauses it; the next click on it resumes.
    click(MUSIC_ITEM_PLAY);
    EXPECT_EQ(state(), SOUND_STATE_PAUSED);
    click(MUSIC_ITEM_ROW + 3);  // paused: the new track is current and paused at its start
    EXPECT_EQ(room().current, 3);
    EXPECT_EQ(sound_get_entry(0), 2);
    EXPECT_EQ(state(), SOUND_STATE_PAUSED);
    click(MUSIC_ITEM_PLAY);
    EXPECT_EQ(state(), SOUND_STATE_PLAYING);
    click(MUSIC_ITEM_ROW + 0);  // playing: the clicked track plays at once
    EXPECT_EQ(room().current, 0);
    EXPECT_EQ(state(), SOUND_STATE_PLAYING);
    click(MUSIC_ITEM_STOP);
    // Stop leaves the track loaded and current, so it can be started again without being chosen
    // anew.
    EXPECT_EQ(state(), SOUND_STATE_LOADED);
    EXPECT_EQ(room().current, 0);
}

TEST_F(MusicRoom, SimpleModeTogglesALoopingTrack)
{
    music_table(0)->simple_mode = 1;
    open_tracks({0, 1});
    open();
    for (int item : {40, 41, 42, 44, 45, 48}) EXPECT_EQ(enabled(item), 0) << item;
    click(MUSIC_ITEM_ROW + 1);
    EXPECT_EQ(room().current, 1);
    EXPECT_EQ(state(), SOUND_STATE_PLAYING);
    EXPECT_EQ(sound_get_manager()->channels[0]->loop_flag, 1);
    // Mixes well past the end of the 0.1 s track. As the channel loops, the sound does not run out
    // and the room has no end to react to.
    play_out();
    frames(50);
    EXPECT_EQ(room().current, 1);  // no end-of-track handling
    // In this mode a click on the playing row stops it; there is no stop button to do so.
    click(MUSIC_ITEM_ROW + 1);
    EXPECT_EQ(state(), SOUND_STATE_LOADED);
}

TEST_F(MusicRoom, PreviousAndNextByPlayMode)
{
    open_tracks({0, 1, 3, 5});  // 2 hidden, 4 closed
    open();
    // Track 0 is already current and stopped, so the first click starts it and the second plays it
    // again. Two clicks on a row leave its track playing whether or not it was current before.
    click(MUSIC_ITEM_ROW + 0);
    click(MUSIC_ITEM_ROW + 0);
    ASSERT_EQ(state(), SOUND_STATE_PLAYING);
    struct Case {
        int item;
        int want;
        int page;
    } off[] = {{44, 1, 0}, {44, 3, 0}, {44, 5, 1}, {44, 5, 1}, {40, 3, 0}, {40, 1, 0}, {40, 0, 0}, {40, 0, 0}};
    // Next goes 0, 1, 3, 5, passing over hidden track 2 and closed track 4, and stays on 5 at the
    // end; previous goes back the same way and stays on 0. The page is track / 4, so only track 5
    // turns to page 1.
    for (const Case& c : off) {
        click(c.item);
        EXPECT_EQ(room().current, c.want) << c.item;
        EXPECT_EQ(room().page, c.page) << c.item;  // the list follows the track
    }
    EXPECT_EQ(state(), SOUND_STATE_PLAYING);
    click(46);  // repeat all
    ASSERT_EQ(room().repeat, MUSIC_REPEAT_ALL);
    click(40);
    EXPECT_EQ(room().current, 5);  // wraps
    click(44);
    EXPECT_EQ(room().current, 0);
    click(46);  // repeat one: previous and next restart the track
    ASSERT_EQ(room().repeat, MUSIC_REPEAT_ONE);
    EXPECT_EQ(enabled(47), 1);
    click(47);
    ASSERT_EQ(room().repeat, MUSIC_REPEAT_OFF);
    click(MUSIC_ITEM_RANDOM);
    // The choice is random, so several draws are checked against the rule and not against a fixed
    // track: each must be open and differ from the one before.
    for (int i = 0; i < 6; ++i) {
        const int before = room().current;
        click(44);
        EXPECT_NE(room().current, before);
        EXPECT_TRUE(music_track_open(room().current));
    }
}

TEST_F(MusicRoom, ScrolledListBringsTheCurrentTrackIntoView)
{
    music_table(0)->page_style = 3;  // scrolling by rows
    music_table(0)->rows_per_page = 2;
    // music_layout() places only the first two tab items; scrolling uses four.
    for (int i = 2; i < 4; ++i) put_item(MUSIC_ITEM_TAB + i, 200, 10 + 20 * i, 30, 15);
    open_tracks({0, 1, 3, 4, 5});
    open();
    for (int item : {0, 1, 2, 3}) EXPECT_EQ(enabled(MUSIC_ITEM_TAB + item), 1) << item;
    click(MUSIC_ITEM_ROW);
    click(MUSIC_ITEM_ROW);
    ASSERT_EQ(state(), SOUND_STATE_PLAYING);
    struct Case {
        int item, track, row;
    } cases[] = {{44, 1, 0}, {44, 3, 2}, {44, 4, 3}, {44, 5, 4}, {40, 4, 4}, {40, 3, 3}, {40, 1, 1}, {40, 0, 0}};
    // Rows scroll_row and scroll_row + 1 are in view, and the list moves just far enough to show
    // the track. Going down, track 3 needs row 2 (2 and 3 in view). Going up from row 4, track 4
    // is still in view, so the row stays 4, and track 3 then moves it to 3.
    for (const Case& c : cases) {
        click(c.item);
        EXPECT_EQ(room().current, c.track) << c.item << " " << c.track;
        EXPECT_EQ(room().scroll_row, c.row) << c.item << " " << c.track;
    }
    click(MUSIC_ITEM_TAB + 3);  // a screen down, kept inside the list
    EXPECT_EQ(room().scroll_row, 2);
    click(MUSIC_ITEM_TAB + 3);
    // Six tracks less two rows in view make 4 the last position.
    EXPECT_EQ(room().scroll_row, 4);
    // One row up, where the item used before moves by a whole screen.
    click(MUSIC_ITEM_TAB + 1);
    EXPECT_EQ(room().scroll_row, 3);
}

TEST_F(MusicRoom, DragPagingTurnsPagesByKeys)
{
    music_table(0)->page_style = 2;
    open_tracks({0, 5});
    open();
    ASSERT_EQ(platform::input_script_set_text("20 key NEXT down\n+40 key NEXT up\n"), 0);
    frames(150);
    EXPECT_EQ(room().page, 1);
    // Row 1 of page 1 is track 4 + 1 = 5.
    EXPECT_EQ(enabled(MUSIC_ITEM_ROW + 1), 1);  // track 5
    ASSERT_EQ(platform::input_script_set_text("20 key NEXT down\n+40 key NEXT up\n"), 0);
    frames(150);
    EXPECT_EQ(room().page, 1);  // the last page
}

TEST_F(MusicRoom, EndOfTrackByRepeatMode)
{
    struct Case {
        int repeat_clicks;
        int start;
        int want;
        int want_state;
    } cases[] = {
        {0, 3, 0, SOUND_STATE_LOADED},   // after the last open track: the first, stopped
        {0, 0, 3, SOUND_STATE_PLAYING},  // the next open track plays
        {1, 3, 0, SOUND_STATE_PLAYING},  // repeat all: the first plays
        {2, 0, 0, SOUND_STATE_PLAYING},  // repeat one: the same again
    };
    // Only tracks 0 and 3 are open, so track 3 is the last one and track 0 follows it when the
    // list wraps. Both are on page 0, where the start track is also the row to click.
    for (const Case& c : cases) {
        reset_settings();
        open_tracks({0, 3});
        open();
        // Counts from repeat off: one click gives repeat all, two give repeat one. Item 47 takes
        // the place of 46 once repeat one is reached.
        for (int i = 0; i < c.repeat_clicks; ++i) click(46 + (room().repeat == MUSIC_REPEAT_ONE));
        click(MUSIC_ITEM_ROW + c.start);
        click(MUSIC_ITEM_ROW + c.start);
        ASSERT_EQ(state(), SOUND_STATE_PLAYING) << c.repeat_clicks << " " << c.start;
        play_out();
        // Lets the room see the end and choose what follows. No more audio is mixed, so a track
        // started here cannot end before the checks.
        frames(50);
        EXPECT_EQ(room().current, c.want) << c.repeat_clicks << " " << c.start;
        EXPECT_EQ(state(), c.want_state) << c.repeat_clicks << " " << c.start;
        // Leaves the room so that the next case opens it afresh.
        mode_change_now(modes, kHome);
    }
}

TEST_F(MusicRoom, HelpTextNamesThePlayingTrack)
{
    char text[300];
    // 154000 ms are 154 s, or 2 x 60 + 34, hence 02:34. The last word is text 457.
    music_track_help_text(5, 154000, text, sizeof text);
    EXPECT_STREQ(text, "Track 5 (02:34) playing");
    EXPECT_STREQ(cfg_text(426, 1), "Track 5");
    open_tracks({5});
    open();
    ASSERT_EQ(room().current, 5);
    EXPECT_EQ(room().page, 0);  // made current at the start: the list stays on the first page
    // Track 5 has no row on the page shown, so the play button starts it.
    click(MUSIC_ITEM_PLAY);
    ASSERT_EQ(state(), SOUND_STATE_PLAYING);
    // Compares tenths of a second, which leaves room for rounding in the milliseconds.
    EXPECT_EQ(room().length_ms / 100, 25);  // 2.5 s
    const std::string s = "0 move 150 220\n";  // over no item
    ASSERT_EQ(platform::input_script_set_text(s.c_str()), 0);
    frames(100);
    // With the pointer on no item, the help line shows the playing track's name: text row 426,
    // column 1.
    EXPECT_EQ(help_state()->id, 425 + 5 / 4);
    EXPECT_EQ(help_state()->sub_id, 5 % 4);
}

TEST_F(MusicRoom, LeavingRestoresTheMusicSettingsAndReturnsToTheCaller)
{
    USER_SETTINGS* u = syssave_get_settings2();
    // Music off at 40 % before the room opens: values that differ from what the room sets, so a
    // missing restore would show at the end.
    u->sound_switch[0] = 0;
    u->volume[0] = 40;
    open_tracks({0});
    open();
    EXPECT_EQ(u->sound_switch[0], 1);  // music on inside the room
    click(MUSIC_ITEM_ROW);
    click(MUSIC_ITEM_ROW);
    EXPECT_EQ(state(), SOUND_STATE_PLAYING);
    // Drag the knob (at 40 %) to the far end.
    HIT_RECT knob;
    hit_get_rect(hit_list_global(), MUSIC_ITEM_VOLUME_KNOB, &knob);
    // 40 % of the 90 pixels of travel is 36, so the knob stands at x 136.
    EXPECT_EQ(knob.x, 100 + 40 * 90 / 100);
    // Takes the knob inside its left edge and pulls it to x 250 and 260, past the track's end at
    // 200; the volume must stop at 100.
    const std::string drag = "20 move " + std::to_string(knob.x + 2) + " 165\n+40 button left down\n+40 move 250 165\n" +
                             "+40 move 260 165\n+40 button left up\n";
    ASSERT_EQ(platform::input_script_set_text(drag.c_str()), 0);
    frames(300);
    EXPECT_EQ(u->volume[0], 100);
    click(MUSIC_ITEM_MUTE);
    EXPECT_EQ(room().mute, 1);
    EXPECT_EQ(sound_get_manager()->channels[0]->muted, 1);
    click(MUSIC_ITEM_BACK);
    frames(500);
    EXPECT_EQ(current_mode(), kHome);
    // The room had switched this on and the drag had set the volume to 100; both go back to the
    // values from before open().
    EXPECT_EQ(u->sound_switch[0], 0);
    EXPECT_EQ(u->volume[0], 40);
    EXPECT_EQ(state(), SOUND_STATE_FREE);
    EXPECT_EQ(room().caller, kHome);
}

TEST_F(MusicRoom, JumpToTheOtherVariantKeepsTheFirstCaller)
{
    MUSIC_CONFIG* m = music_table(0);
    // Set before open(), with variant 0 pointing at the same mode but at variant 1.
    m->jump_present[0] = 1;
    m->jump_target[0] = MODE_MUSIC;
    m->jump_parameter[0] = 1;
    music_table(1)->jump_present[0] = 1;
    music_table(1)->jump_target[0] = MODE_MUSIC;
    music_table(1)->jump_parameter[0] = 1;  // a jump to the variant already shown is not offered
    music_table(1)->nav_neighbours = 1;  // pad navigation in variant 1 only
    screens_test_wire(modes);
    open();
    EXPECT_EQ(game_input_nav_enabled(), 0);
    ASSERT_EQ(enabled(MUSIC_ITEM_JUMP), 1);
    click(MUSIC_ITEM_JUMP);
    frames(500);
    // The mode number is the same before and after the jump, so the variant is what proves that it
    // took place.
    EXPECT_EQ(current_mode(), MODE_MUSIC);
    EXPECT_EQ(music_get_variant(), 1);
    EXPECT_EQ(game_input_nav_enabled(), 1);
    // The second room has to get ready as well; its items are checked only after that.
    for (int i = 0; i < 3000 && mode_get_phase(modes) != 2; ++i) frames(16);
    EXPECT_EQ(enabled(MUSIC_ITEM_JUMP), 0);
    click(MUSIC_ITEM_BACK);
    frames(500);
    // Back leads to kHome and not to the first room, though the second was entered from there.
    EXPECT_EQ(current_mode(), kHome);
}

TEST_F(MusicRoom, UnlockMarksTheFirstTrackOfTheEntry)
{
    MUSIC_CONFIG* m = music_table(0);
    m->tracks[4] = 2;  // track 4 plays entry 2 like track 3
    // The second argument is a music entry, not a track number: entry 2 is first found at track 3,
    // which sets flag 103.
    music_unlock_by_key(0, 2);
    EXPECT_EQ(syssave_flag_get(kFlagBase + 3), 1);
    EXPECT_EQ(syssave_flag_get(kFlagBase + 4), 0);
    music_unlock_by_key(0, MUSIC_HIDDEN);  // a hidden track is never opened
    EXPECT_EQ(syssave_flag_get(kFlagBase + 2), 0);
    music_table(1)->present = 0;  // no music room in variant 1
    // Entry 0 is track 0 in variant 1 as well, and both variants share the flag base, so flag 100
    // would be set if the missing room were not passed over.
    music_unlock_by_key(1, 0);
    EXPECT_EQ(syssave_flag_get(kFlagBase + 0), 0);
    m->track_flag_base = 0x7fffffff;  // a flag number beyond the flags
    // Entry 1 is track 1, whose flag number would lie past the largest int. The call only has to
    // return.
    music_unlock_by_key(0, 1);
}

TEST_F(MusicRoom, DamagedLayoutStillRuns)
{
    struct Field {
        int32_t MUSIC_CONFIG::*field;
        int32_t value;
    } fields[] = {{&MUSIC_CONFIG::track_count, 100000},        {&MUSIC_CONFIG::rows_per_page, -5},
                  {&MUSIC_CONFIG::page_count, 0x7fffffff},     {&MUSIC_CONFIG::pictures_per_track, 50},
                  {&MUSIC_CONFIG::first_track_picture, 0},     {&MUSIC_CONFIG::voice_count, 99},
                  {&MUSIC_CONFIG::track_flag_base, -200},      {&MUSIC_CONFIG::page_style, 3},
                  {&MUSIC_CONFIG::first_list_picture, -9},     {&MUSIC_CONFIG::second_picture_base, 0x7fffffff}};
    open_tracks({0, 1});
    // All fields are damaged together, so the room meets the bad values in combination.
    for (const Field& f : fields) music_table(0)->*f.field = f.value;
    // With the track count far too high, the room may look at the remaining table places too;
    // these hold entry numbers that music.dat does not have.
    for (int t = 6; t < MUSIC_MAX_TRACKS; ++t) music_table(0)->tracks[t] = 0x40000000;
    open();
    click(MUSIC_ITEM_TAB + 2);  // scroll down a row
    click(MUSIC_ITEM_NEXT);
    click(MUSIC_ITEM_BACK);
    frames(500);
    // What the clicks did is left open; the room has only to survive them and still return to its
    // caller.
    EXPECT_EQ(current_mode(), kHome);
}

TEST_F(MusicRoom, MissingBackgroundEndsTheProgram)
{
    // ui.dat ends at entry 79, so this picture cannot be loaded.
    music_table(0)->background = 500;
    // The steps of open() without its wait, because this room must not be expected to reach phase
    // 2.
    ASSERT_EQ(platform::input_script_set_text(""), 0);
    ASSERT_EQ(game_input_init(nullptr), 0);
    mode_change_now(modes, kHome);
    mode_change_now(modes, MODE_MUSIC);
    for (int i = 0; i < 300 && !mode_manager_quit_code(modes); ++i) frames(16);
    EXPECT_EQ(mode_manager_quit_code(modes), 1);
}
