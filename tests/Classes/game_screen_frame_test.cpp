// The game screen's frame: what moves in which phase (the script, the layers, the game speed), what holds the
// script, and what the scene is drawn on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_game_speed.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "Classes/script/message_window.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/base/tween.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/support/test_support.h"

namespace {

uint32_t g_now = 0;
const char* const kIdle = "end: wait 100000\njmp end\n";

struct GameFrame : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;

    void SetUp() override
    {
        std::u16string folder;
        fs_engine_path(dir.path() + "/", &folder);
        ASSERT_EQ(app_set_module_folder(folder.c_str()), 0);
        std::filesystem::create_directories(dir.path() + "/base");
        game_layer_configure(dir.path() + "/save");
        workbuf_alloc(workbuf_a(), 2048);
        archive_close_all();
        game_layer_start(&modes, &worker, [] { return g_now; }, 1000);
    }
    void TearDown() override { game_layer_stop(modes, &worker); }
    void start(const std::string& script)
    {
        ASSERT_NO_FATAL_FAILURE(screens_test_load_scripts(dir.path() + "/base", {script}));
        game_set_auto_advance(0);
        game_set_start_kind(0);
        mode_change_now(modes, MODE_GAME);
    }
    void run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            g_now += 16;
            clock_fake_set(1000 + g_now);
            mode_manager_run(modes);
        }
    }
    int32_t r(int n) { return app_script_vm()->threads[0].st.regs[n]; }
};

// Opcode 161 eases the game speed in both directions; the frame timer sees the same value.
TEST_F(GameFrame, ScriptEasesTheGameSpeedBothWays)
{
    for (int to : {50, 100}) {
        SCOPED_TRACE(to);
        TearDown();
        SetUp();
        const int from = to == 50 ? 100 : 50;
        start("game 161, " + std::to_string(from) + ", " + std::to_string(to) + ", 60, 0\n" + kIdle);
        run(200);
        EXPECT_FLOAT_EQ(speed_current(), to / 100.0f);
    }
}

// While the bar menu is open the script waits (unless the layout lets it run on); the frames are counted.
TEST_F(GameFrame, OpenBarMenuHoldsTheScriptUnlessTheLayoutLetsItRun)
{
    for (int runs_on : {0, 1}) {
        SCOPED_TRACE(runs_on);
        TearDown();
        SetUp();
        cfg_get_game()->menu_style = 0;  // a bar from the top
        cfg_get_game()->script_runs_in_menu = runs_on;
        start(std::string("l: add r1, 1\nwait 1\njmp l\n"));
        run(2);
        sysmenu_set_enabled(1);
        sysmenu_set_button_state(0, 1, 1);
        SysMenu_Open(0);
        const int32_t before = r(1);
        const int32_t counted = app_script_vm()->step_counter;
        run(10);
        EXPECT_EQ(r(1) > before, runs_on == 1);
        EXPECT_EQ(app_script_vm()->step_counter, counted + 10);
    }
}

// The scene's objects move in the play phases, also while the script is held, and stand still while the
// player hides the window and under a dialog.
TEST_F(GameFrame, ObjectsMoveInThePlayPhasesOnly)
{
    cfg_get_game()->menu_style = 0;
    start(kIdle);
    run(1);
    ASSERT_EQ(gobj_set_object(0, 0, 1, 0, "graphic.dat", 0, 0, 0, 1), 0);
    TWEEN* x = gobj_animator(0, 0, 0);
    struct Row {
        int phase;
        bool bar_open;
        bool moves;
    } rows[] = {{0, false, true}, {0, true, true}, {3, false, false}, {7, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phase);
        tween_start(x, 0, 1000, 100, 0, clock_ms());
        sysmenu_set_enabled(1);
        if (row.bar_open) {
            sysmenu_set_button_state(0, 1, 1);
            SysMenu_Open(0);
        } else {
            sysmenu_close();
        }
        if (row.phase == 7) dlg_open("Really?", "", "", nullptr, 0, -1, 6, 0);
        screen_set_phase(row.phase);
        run(5);
        EXPECT_EQ(tween_value(x) > 0, row.moves);
        dlg_end();
        screen_set_phase(0);
    }
}

// The scene is drawn on the script's fill colour; nothing clears it to black.
TEST_F(GameFrame, FillColourShowsUnderTheScene)
{
    gx_reset_pointers();
    ASSERT_EQ(gx_init(nullptr, 0, 640, 480, 32, 1.0f, 1.0f, nullptr, 4), 0);
    gx_attach_mode_manager(modes);
    start(std::string("game 136, 20, 40, 60, 255\n") + kIdle);
    run(3);
    int32_t w = 0, h = 0, pitch = 0;
    const uint32_t* px = gx_frame_lock(&w, &h, &pitch);
    ASSERT_NE(px, nullptr);
    const uint32_t centre = px[(h / 2) * pitch + w / 2];
    gx_frame_unlock();
    gx_attach_mode_manager(nullptr);
    gx_shutdown();
    EXPECT_EQ(centre & 0xFFFFFF, 0x14283Cu);  // B 60, G 40, R 20
}

// The window hidden in picture form shows the picture of slot 11 centred at its own size on both renderers:
// a picture a few pixels smaller than the window leaves the fill colour at the edges.
TEST_F(GameFrame, PictureFormShowsItsPictureCentredAtItsSize)
{
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        TearDown();
        SetUp();
        cfg_get_system_rw()->renderer_kind = kind;
        gx_reset_pointers();
        ASSERT_EQ(gx_init(nullptr, 0, 640, 480, 32, 1.0f, 1.0f, nullptr, 4), 0);
        if (cfg_get_renderer_kind() != kind) {
            gx_shutdown();
            GTEST_SKIP() << "no OpenGL context";
        }
        gx_attach_mode_manager(modes);
        const std::string red = testsupport::bmp32(636, 476, 0xFFFF0000u);
        ASSERT_EQ(gx_load_image(11, nullptr, red.data(), 0, uint32_t(red.size()), 0, 0), 0);
        start(std::string("game 136, 0, 0, 0, 255\n") + kIdle);
        run(2);
        game_hide_window(1);
        run(2);
        int32_t w = 0, h = 0, pitch = 0;
        const uint32_t* px = gx_frame_lock(&w, &h, &pitch);
        ASSERT_NE(px, nullptr);
        const uint32_t centre = px[(h / 2) * pitch + w / 2], edge = px[(h / 2) * pitch + w - 2];
        gx_frame_unlock();
        gx_attach_mode_manager(nullptr);
        gx_shutdown();
        EXPECT_EQ(centre & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(edge & 0xFFFFFF, 0u);
    }
}

// With the layout's switch the bar menu darkens the scene through black layer 4: to half while open, by the
// slide's progress while it opens (eased) and closes (linear).
TEST_F(GameFrame, BarMenuDarkensTheSceneWhileItSlides)
{
    gx_reset_pointers();
    ASSERT_EQ(gx_init(nullptr, 0, 640, 480, 32, 1.0f, 1.0f, nullptr, 4), 0);
    cfg_get_game()->menu_style = 0;  // a bar from the top
    start(kIdle);
    run(1);
    auto red_after_draw = [] {
        gx_fill_rgb(GX_SLOT_SCREEN, 255, 255, 255);
        sysmenu_draw(GX_SLOT_SCREEN, -1);
        int32_t w = 0, h = 0, pitch = 0;
        const uint32_t* px = gx_frame_lock(&w, &h, &pitch);
        const int red = px ? int((px[(h / 2) * pitch + w / 2] >> 16) & 0xFF) : -1;
        gx_frame_unlock();
        return red;
    };
    for (int darkens : {0, 1}) {
        SCOPED_TRACE(darkens);
        cfg_get_game()->menu_darkens = darkens;
        sysmenu_set_enabled(1);
        sysmenu_set_button_state(0, 1, 1);
        SysMenu_Open(0);
        int opened = 0;
        sysmenu_update(0, 0, 6.0f, &opened);  // half the opening's time: eased to 0.71 of the way
        EXPECT_NEAR(red_after_draw(), darkens ? 165 : 255, 3);
        sysmenu_update(0, 0, 6.0f, &opened);
        ASSERT_EQ(sysmenu_get_state(), SYSMENU_OPEN);
        EXPECT_NEAR(red_after_draw(), darkens ? 127 : 255, 3);
        sysmenu_begin_close(-1);
        sysmenu_update(0, 0, 6.0f, &opened);  // half closed
        EXPECT_NEAR(red_after_draw(), darkens ? 191 : 255, 3);
        sysmenu_close();
    }
    gx_shutdown();
}

// With an always-open menu the log button (set up by opcode 170 before anything was logged) comes on with the
// first logged text.
TEST_F(GameFrame, AlwaysOpenMenuEnablesTheLogButtonAfterTheFirstText)
{
    cfg_get_game()->menu_style = 3;
    start(std::string("game 169, 1\ngame 170, 5, 6, 0, 0, 1\n.byte 63\n.slot \"Hello.@P\"\n") + kIdle);
    run(1);
    const int log_item = SYSMENU_FIRST_BUTTON + 5;
    ASSERT_EQ(sysmenu_button(5)->code, 6);
    run(3);
    ASSERT_GT(backlog_entry_count(msgwin_backlog()), 0);
    EXPECT_TRUE(hit_is_enabled(sysmenu_list(), log_item));
}

// Opcode 170 shows save, load and the quick buttons disabled while a scene replay is asked for, unless the
// save and load layout lets a replay save.
TEST_F(GameFrame, MenuButtonsOfSavingAreDisabledDuringAReplay)
{
    struct Row {
        int code, replay, replay_saves;
        bool enabled;
    } rows[] = {{1, 0, 0, true}, {1, 1, 0, false}, {11, 1, 0, false}, {2, 1, 1, true}, {4, 1, 0, true}};
    cfg_get_game()->menu_style = 3;
    start(kIdle);
    run(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        scene_set_replay_request(row.replay ? 0 : -1, 0, MODE_TITLE);
        cfg_get_saveload()->replay_saving = row.replay_saves;
        sysmenu_op_button(7, row.code, 0, 0, 1);
        EXPECT_EQ(sysmenu_button(7)->state == 1, row.enabled);
    }
    scene_set_replay_request(-1, 0, 0);
}

// A save that the script asks for and that cannot be written is reported with the save screen's notice.
TEST_F(GameFrame, FailedScriptSaveIsReported)
{
    for (int writable : {1, 0}) {
        SCOPED_TRACE(writable);
        TearDown();
        SetUp();
        // A save folder below a plain file cannot be made: every save write fails.
        if (!writable) {
            ASSERT_TRUE(testsupport::write_file(dir.path() + "/blocker", std::string("not a folder")));
            std::u16string f;
            fs_engine_path(dir.path() + "/blocker/save/", &f);
            str_copy_w(app_global()->save_folder, f.c_str());
        }
        cfg_put_text(116, 0, "The game could not be saved.");
        start(std::string("game 105, 1, 0\n") + kIdle);
        run(2);
        EXPECT_EQ(dlg_get_phase() == 1, writable == 0);
        EXPECT_EQ(screen_mode_phase() == 7, writable == 0);
        if (!writable) {
            EXPECT_EQ(dlg_get_id(), 6);
            EXPECT_STREQ(dlg_line(0), "The game could not be saved.");
        }
        dlg_end();
    }
}

// A screenshot that cannot be written is reported with the same notice; one that can be is not.
TEST_F(GameFrame, FailedScreenshotIsReported)
{
    for (int writable : {1, 0}) {
        SCOPED_TRACE(writable);
        TearDown();
        SetUp();
        gx_reset_pointers();
        ASSERT_EQ(gx_init(nullptr, 0, 640, 480, 32, 1.0f, 1.0f, nullptr, 4), 0);
        std::string folder = dir.path() + "/save";
        if (!writable) {
            ASSERT_TRUE(testsupport::write_file(dir.path() + "/blocker", std::string("not a folder")));
            folder = dir.path() + "/blocker/save";
        }
        std::u16string f;
        fs_engine_path(folder + "/", &f);
        str_copy_w(app_global()->save_folder, f.c_str());
        cfg_put_text(116, 0, "The game could not be saved.");
        cfg_get_system_rw()->design_w = 64;  // the picture's size
        cfg_get_system_rw()->design_h = 48;
        start(kIdle);
        run(2);
        screenshot_request(3);
        screenshot_process();
        int pictures = 0;  // numbered on from earlier pictures of the run
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder + "/screenshot", ec))
            pictures += e.path().extension() == ".jpg" && std::filesystem::file_size(e.path()) > 0;
        EXPECT_EQ(pictures, writable);
        EXPECT_EQ(dlg_get_phase() == 1, writable == 0);
        if (!writable) {
            EXPECT_EQ(dlg_get_id(), 6);
            EXPECT_STREQ(dlg_line(0), "The game could not be saved.");
        }
        dlg_end();
        gx_shutdown();
    }
}

}  // namespace
