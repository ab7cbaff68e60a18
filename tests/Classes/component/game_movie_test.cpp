// ThreadSanitizer: the movie decodes on a thread of its own.
#include "Classes/component/game_movie.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Classes/component/application.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "engine/base/display.h"
#include "engine/base/frame_timer.h"
#include "engine/base/movie_player.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/support/movie_fixture.h"
#include "tests/support/test_support.h"

namespace {

void set_options_movie_category(int32_t v) { cfg_get_options()->movie_row = v; }

// A data folder with a clip, a design area of 120x90 centred in a 160x90 screen shown at twice its size
// with a letterbox offset of (5, 3).
struct GameMovie : ::testing::Test {
    testsupport::TempDir dir;
    CDISPLAY saved_display;

    void SetUp() override
    {
        clock_fake_install(1000, 0);
        ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(dir.path() + "/").c_str()), 0);
        ASSERT_EQ(system(("mkdir -p '" + dir.path() + "/base'").c_str()), 0);
        testsupport::MovieFixture m;
        m.audio_rate = 0;
        ASSERT_TRUE(testsupport::write_movie_fixture(dir.path() + "/base/op.nut", m));
        layout_set_sizes(160, 90, 120, 90);
        saved_display = *display_global();
        CDISPLAY* d = display_global();
        d->window = nullptr;
        d->scale_x = d->scale_y = 2.0f;
        d->offset_x = 5;
        d->offset_y = 3;
        USER_SETTINGS* s = syssave_get_settings2();
        s->sound_switch[0] = 1;
        s->volume[0] = 80;
        s->sound_switch[3] = 0;
        s->volume[3] = 60;
        set_options_movie_category(0);
        game_movie_clear();
        game_movie_create();
    }
    void TearDown() override
    {
        game_movie_destroy();
        *display_global() = saved_display;
        set_options_movie_category(0);
        clock_fake_remove();
    }
};

}  // namespace

TEST_F(GameMovie, PlaysOverTheScaledDesignAreaWithTheMovieVolume)
{
    ASSERT_EQ(game_movie_play("op.nut", -1, -1, 0, 1), 0);
    EXPECT_EQ(game_movie_block_flag(), 1);
    EXPECT_EQ(game_movie_is_open(), 1);
    EXPECT_EQ(game_movie_is_playing(), 1);
    EXPECT_EQ(game_movie_player()->dshow->volume, movie_volume_db(80, 100));
    EXPECT_EQ(game_movie_state(), 1);
    MOVIE_FRAME f;
    ASSERT_EQ(movie_get_frame(game_movie_player(), &f), 0);
    EXPECT_EQ(f.x, 45);   // ceil(20 * 2) + 5
    EXPECT_EQ(f.y, 3);
    EXPECT_EQ(f.w, 240);
    EXPECT_EQ(f.h, 180);

    game_movie_pause();
    EXPECT_EQ(game_movie_player()->dshow->state, MOVIE_PAUSED);
    game_movie_resume();
    EXPECT_EQ(game_movie_player()->dshow->state, MOVIE_PLAYING);
    clock_fake_set(1000 + 600);
    EXPECT_EQ(game_movie_state(), 0);
    game_movie_stop();
    EXPECT_EQ(game_movie_is_open(), 0);
    EXPECT_EQ(game_movie_block_flag(), 0);  // the block ends with its movie
}

// Stopping a movie starts the frame timer's measurement afresh with a delta of 0 on either renderer, so
// that both go on from the movie frame for frame alike.
TEST_F(GameMovie, StopRestartsTheFrameTimerAlikeOnBothRenderers)
{
    CFRAME_TIMER ft;
    CFRAME_TIMER* const before = app_game_links()->frame_timer;
    app_game_links()->frame_timer = &ft;
    const int32_t kind = cfg_get_system()->renderer_kind;
    for (int32_t renderer : {0, 1}) {
        SCOPED_TRACE(renderer);
        cfg_get_system_rw()->renderer_kind = renderer;
        clock_fake_set(1000);
        frame_timer_init(&ft, 60.0f, 30.0f);
        ft.delta = 0.75f;
        ft.frames = 12;
        ASSERT_EQ(game_movie_play("op.nut", -1, -1, 0, 1), 0);
        clock_fake_set(1000 + 300);
        game_movie_stop();
        EXPECT_EQ(ft.delta, 0.0f);
        EXPECT_EQ(ft.frames, 0);
        EXPECT_EQ(ft.start, 1300u);
    }
    cfg_get_system_rw()->renderer_kind = kind;
    app_game_links()->frame_timer = before;
}

TEST_F(GameMovie, AMovieNoScreenWaitsForClosesAtItsEnd)
{
    ASSERT_EQ(game_movie_play("op.nut", -1, -1, 0, 1), 0);
    game_movie_stop_at_end();
    EXPECT_EQ(game_movie_state(), 1);
    EXPECT_EQ(game_movie_is_playing(), 1);
    clock_fake_set(1000 + 600);
    EXPECT_EQ(game_movie_state(), 0);
    EXPECT_EQ(game_movie_is_playing(), 0);  // the shell draws the game's frames again
    EXPECT_EQ(game_movie_block_flag(), 0);

    // The next movie waits for its screen again.
    ASSERT_EQ(game_movie_play("op.nut", -1, -1, 0, 0), 0);
    clock_fake_set(1000 + 1200);
    EXPECT_EQ(game_movie_state(), 0);
    EXPECT_EQ(game_movie_is_playing(), 1);
}

TEST_F(GameMovie, VolumeFollowsTheMovieCategoryWhenTheOptionsAskForIt)
{
    EXPECT_EQ(game_movie_apply_volume(), 80);
    set_options_movie_category(1);
    EXPECT_EQ(game_movie_apply_volume(), 0);  // category 3 switched off
    syssave_get_settings2()->sound_switch[3] = 1;
    EXPECT_EQ(game_movie_apply_volume(), 60);
}

TEST_F(GameMovie, FailuresShowTheirMessageAndReturnOne)
{
    ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/bad.nut", std::string(500, 'z')));
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {{"none.nut", "File does not exist"},
                 {"..\\base\\op.nut", "File does not exist"},  // names must stay inside the data folder
                 {"bad.nut", "CODEC"}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(game_movie_play(c.file, -1, -1, 0, 1), 1) << c.file;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.file << ": " << err;
        EXPECT_EQ(game_movie_is_open(), 0);
        EXPECT_EQ(game_movie_block_flag(), 0) << c.file;  // no movie, so no block on the player's input
    }
}
