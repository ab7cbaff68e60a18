// Title screen on fixtures: which buttons can be chosen, the fade-out into the chosen screen, the unattended
// run after the idle time, a continue file that cannot be read, the quit confirmation, the background
// alternatives and a failing effect set.
// ThreadSanitizer: the title's pictures and effect set load on the worker.
#include "Classes/mode/title_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_gx_effect.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/process.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/support/sprite_anim_data.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kStart = 700000;
uint32_t g_now = 0;
int g_game_inits = 0;

TITLE_CONFIG* title() { return cfg_get_title(); }

// Button b (item 8 + b) at (100, 60 + 50 b), 200 x 40, with an action kind.
void put_button(int b, int kind, int parameter = 0)
{
    HIT_AREA& e = title()->items[0][TITLE_BUTTON_FIRST + b];
    e.x = e.rect_a.x = 100;
    e.y = e.rect_a.y = 60 + 50 * b;
    e.w = e.rect_a.w = 200;
    e.h = e.rect_a.h = 40;
    title()->button_kind[b] = kind;
    title()->button_parameter[b] = parameter;
}

struct TitleScreen : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    uint32_t t = 0;

    void SetUp() override
    {
        fs::create_directories(dir.path() + "/save");
        game_layer_configure(dir.path() + "/save", {.right_button_cancel = false});
        title()->effect_set = -1;  // no effect set
        title()->background = -1;
        title()->button_picture = -1;
        title()->decoration_picture = -1;
        title()->variant_flag = -1;
        for (int k = 0; k < 8; ++k) title()->alternative_flag[k] = title()->alternative_picture[k] = -1;
        title()->music.values[0] = -1;
        title()->hover_sound = -1;
        title()->language_dialog.window_picture = -1;
        title()->language_dialog.button_picture = -1;
        title()->opt_in_flag = -1;
        put_button(0, TITLE_KIND_NEW_GAME);
        put_button(1, TITLE_KIND_LOAD);
        put_button(2, TITLE_KIND_QUIT);
        put_button(3, TITLE_KIND_CONTINUE);
        title_reset_memory();
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart, true);
        for (int b = 0; b < 3; ++b) syssave_flag_set(880 + b, 1);
        mode_register(modes, MODE_GAME, [] { ++g_game_inits; }, [] {}, [] {});
        g_game_inits = 0;
    }
    void TearDown() override { game_layer_stop(modes, &worker); }
    int mode() const { return mode_manager_current(modes); }
    int phase() const { return mode_get_phase(modes); }
    void frame()
    {
        t += 16;
        g_now = t;
        clock_fake_set(kStart + t);
        mode_manager_run(modes);
        if (phase() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Opens the title from the game and runs it to its input phase.
    void open()
    {
        mode_change_now(modes, MODE_GAME);
        mode_change_now(modes, MODE_TITLE);
        for (int i = 0; i < 3000 && mode() == MODE_TITLE && phase() != 4; ++i) frame();
        ASSERT_EQ(phase(), 4);
    }
    void frames(int n)
    {
        for (int i = 0; i < n && !mode_manager_quit_code(modes) && mode_manager_running(modes); ++i) frame();
    }
    void input(const std::string& text) { ASSERT_EQ(platform::input_script_set_text(text.c_str()), 0); }
    // A click on button b.
    std::string click(int b) const
    {
        return "50 move 150 " + std::to_string(80 + 50 * b) + "\n+100 button left down\n+40 button left up\n";
    }
    int enabled(int b) const { return hit_is_enabled(hit_list_global(), TITLE_BUTTON_FIRST + b); }
};

TEST_F(TitleScreen, ButtonsAreEnabledByTheirFlagsTheContinueFileAndTheScreensThatExist)
{
    mode_register(modes, MODE_GALLERY, nullptr, nullptr, nullptr);  // no gallery screen until registered below
    put_button(4, TITLE_KIND_GALLERY);
    put_button(5, 11);                  // a mode id without a screen
    syssave_flag_set(884, 1);
    syssave_flag_set(885, 1);
    open();
    struct Row {
        const char* what;
        int flag_880;         // new game's flag
        const char* cont;     // continue file: null none, "good", or damaged bytes
        bool lock;            // a button of kind -2 somewhere
        int want[6];
    } rows[] = {
        {"flags only", 1, nullptr, false, {1, 1, 1, 0, 0, 0}},
        {"flag cleared", 0, nullptr, false, {0, 1, 1, 0, 0, 0}},
        {"valid continue", 1, "good", false, {1, 1, 1, 1, 0, 0}},
        {"damaged continue", 1, "damaged", false, {1, 1, 1, 0, 0, 0}},
        {"locked extras", 1, nullptr, true, {1, 1, 1, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        syssave_flag_set(880, r.flag_880);
        fs::remove(dir.path() + "/save/continue.sav");
        if (r.cont && std::string(r.cont) == "good") {
            ASSERT_EQ(savegame_write(nullptr, 0, nullptr, SAVEGAME_SLOT_CONTINUE, nullptr), 0);
        } else if (r.cont) {
            testsupport::write_file(dir.path() + "/save/continue.sav", std::string(5000, 'x'));
        }
        title()->button_kind[6] = r.lock ? TITLE_KIND_LOCK_EXTRAS : 0;
        title_enable_buttons();
        for (int b = 0; b < 6; ++b) EXPECT_EQ(enabled(b), r.want[b]) << "button " << b;
    }
    // With a gallery screen registered the gallery button follows its flag, unless locked.
    mode_register(modes, MODE_GALLERY, [] {}, [] {}, [] {});
    title()->button_kind[6] = 0;
    title_enable_buttons();
    EXPECT_EQ(enabled(4), 1);
    title()->button_kind[6] = TITLE_KIND_LOCK_EXTRAS;
    title_enable_buttons();
    EXPECT_EQ(enabled(4), 0);
}

TEST_F(TitleScreen, NewGameFadesOutThenStartsTheGameWithItsParameter)
{
    title()->new_game_fade_out = 20;  // fade-out of a new game
    put_button(0, TITLE_KIND_NEW_GAME, 7);
    open();
    input(click(0));
    for (int i = 0; i < 20 && phase() == 4; ++i) frame();
    ASSERT_EQ(phase(), 5);
    EXPECT_EQ(title_get_chosen(), TITLE_BUTTON_FIRST);
    frames(10);
    EXPECT_EQ(mode(), MODE_TITLE);  // still fading
    frames(30);
    EXPECT_EQ(mode(), MODE_GAME);
    EXPECT_EQ(g_game_inits, 2);  // the first was the game the title was opened from
    EXPECT_EQ(savegame_var_get(2038), 7);
}

TEST_F(TitleScreen, LoadOpensTheSaveScreenInItsLoadForm)
{
    open();
    input(click(1));
    frames(60);
    EXPECT_EQ(mode(), MODE_SAVELOAD);
    EXPECT_EQ(mode_manager_previous(modes), MODE_TITLE);
}

TEST_F(TitleScreen, QuitAsksWhenTheSettingSaysSoElseEndsWithCodeZero)
{
    cfg_put_text(5, 0, "Quit?");
    syssave_get_settings2()->confirm_bits = 1 << 7;
    open();
    input(click(2));
    frames(10);
    EXPECT_EQ(phase(), 6);
    EXPECT_EQ(dlg_get_phase(), 1);
    EXPECT_EQ(dlg_get_id(), 5);
    EXPECT_EQ(mode_manager_running(modes), 1);
    TearDown();
    SetUp();
    open();
    input(click(2));
    frames(60);
    EXPECT_EQ(mode_manager_quit_code(modes), 0);
    EXPECT_EQ(mode_manager_running(modes), 0);
}

TEST_F(TitleScreen, IdleTimeStartsTheUnattendedRun)
{
    cfg_data()->system.unattended_run = 1;
    cfg_data()->system.title_idle_seconds = 1;
    open();
    game_set_start_kind(5);
    // Moving the pointer keeps the title.
    std::string moves;
    for (int i = 0; i < 10; ++i) moves += "+" + std::to_string(i ? 16 * 8 : 0) + " move " + std::to_string(400 + i) + " 400\n";
    input(moves);
    frames(80);
    EXPECT_EQ(mode(), MODE_TITLE);
    EXPECT_EQ(phase(), 4);
    // Sixty still frames later the title fades out into the unattended run.
    frames(60 + 20);
    EXPECT_EQ(mode(), MODE_GAME);
    EXPECT_EQ(game_get_start_kind(), 3);
}

// The notice of a new version shows once: the version it showed is kept in the system save, and only a
// higher version shows it again.
TEST_F(TitleScreen, OneTimeNoticeShowsOncePerNewVersion)
{
    title()->notice_on = 1;
    const auto visit = [&](int version) {
        title()->notice_version = version;
        title_reset_memory();
        open();
        frames(5);
    };
    std::snprintf(title()->notice_lines[0], sizeof title()->notice_lines[0], "What is new");
    visit(2);
    ASSERT_EQ(dlg_get_phase(), 1);
    EXPECT_STREQ(dlg_line(0), "What is new");
    // The version shown is kept at byte 72 of the system record (byte 8 of its reserved block from 64).
    int32_t shown = 0;
    std::memcpy(&shown, syssave_get_record()->reserved64 + 8, 4);
    EXPECT_EQ(shown, 2);
    dlg_close();
    for (int i = 0; i < 200 && phase() != 4; ++i) frame();
    ASSERT_EQ(phase(), 4);

    visit(2);
    EXPECT_EQ(dlg_get_phase(), 0);
    visit(3);
    EXPECT_EQ(dlg_get_phase(), 1);
}

TEST_F(TitleScreen, ContinueFileThatCannotBeReadStaysOnTheTitle)
{
    cfg_put_text(48, 0, "Cannot continue");
    syssave_flag_set(883, 1);
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, SAVEGAME_SLOT_CONTINUE, nullptr), 0);
    open();
    ASSERT_EQ(enabled(3), 1);
    savegame_var_set(100, 42);
    // The file is damaged after the title checked it.
    testsupport::write_file(dir.path() + "/save/continue.sav", std::string(3000, 'z'));
    input(click(3));
    frames(60);
    EXPECT_EQ(mode(), MODE_TITLE);
    ASSERT_EQ(phase(), 6);
    EXPECT_EQ(dlg_get_id(), 0);
    EXPECT_STREQ(dlg_line(0), "Cannot continue");
    EXPECT_EQ(savegame_var_get(100), 0);  // the game data were reset
    EXPECT_EQ(g_game_inits, 1);
    // Answered, the title comes back with the continue button off.
    dlg_close();
    for (int i = 0; i < 200 && phase() != 4; ++i) frame();
    EXPECT_EQ(phase(), 4);
    EXPECT_EQ(enabled(3), 0);
}

TEST_F(TitleScreen, ContinueLoadsTheFileAndResumesTheGame)
{
    syssave_flag_set(883, 1);
    savegame_var_set(100, 42);
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, SAVEGAME_SLOT_CONTINUE, nullptr), 0);
    savegame_var_set(100, 0);
    open();
    input(click(3));
    frames(60);
    EXPECT_EQ(mode(), MODE_GAME);
    EXPECT_EQ(game_get_start_kind(), 5);
    EXPECT_EQ(saveload_get_loaded_flag(), 1);
    EXPECT_EQ(savegame_var_get(100), 42);
    saveload_set_loaded_flag(0);
}

TEST_F(TitleScreen, BackgroundAlternativesAreCountedSeenAndCycled)
{
    title()->alternatives_used = 1;
    title()->alternative_flag[0] = 2000;  // alternative 0: flag 2000, entry 50
    title()->alternative_picture[0] = 50;
    title()->alternative_flag[1] = 2001;  // alternative 1: flag 2001, entry 51
    title()->alternative_picture[1] = 51;
    // Nothing unlocked: the default alone, no switch.
    EXPECT_EQ(title_pick_background(10, -1), 10);
    EXPECT_EQ(title_background_count(), 0);
    title_reset_memory();
    syssave_flag_set(2000, 1);
    // First pick: every available alternative counts as seen; the choice is remembered.
    const int first = title_pick_background(10, -1);
    EXPECT_TRUE(first == 10 || first == 50);
    EXPECT_EQ(title_background_count(), 2);
    EXPECT_EQ(title_pick_background(10, -1), first);
    // Asked past the last candidate: the default.
    EXPECT_EQ(title_pick_background(10, 5), 10);
    EXPECT_EQ(title_pick_background(10, 1), 50);
    // A newly unlocked alternative is shown at the next pick, once.
    syssave_flag_set(2001, 1);
    EXPECT_EQ(title_pick_background(10, -1), 51);
    EXPECT_EQ(title_background_index(), 2);
    EXPECT_EQ(title_background_count(), 3);
    EXPECT_EQ(title_pick_background(10, 0), 10);
    // The switch item is offered once two backgrounds are available.
    open();
    EXPECT_EQ(hit_is_enabled(hit_list_global(), TITLE_ITEM_BACKGROUND), 1);
}

TEST_F(TitleScreen, EffectSetThatCannotLoadEndsTheProgramWithCodeOne)
{
    title()->effect_set = 3;  // no effect archive
    mode_change_now(modes, MODE_TITLE);
    for (int i = 0; i < 3000 && !mode_manager_quit_code(modes); ++i) frame();
    EXPECT_EQ(mode_manager_quit_code(modes), 1);
}

// The title's effect set is centred on its pictures and placed where the title table says.
TEST_F(TitleScreen, EffectSetIsPlacedWhereTheTableSays)
{
    fs::create_directories(dir.path() + "/base");
    std::u16string module;
    ASSERT_TRUE(fs_engine_path(dir.path() + "/", &module));
    ASSERT_EQ(app_set_module_folder(module.c_str()), 0);
    ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/effect.dat",
                                        testsupport::raw_archive({testsupport::anim_set({0}, {{{testsupport::anim_key(0, 20, 10, 255)}}})})));
    ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/graphic.dat", testsupport::raw_archive({testsupport::bmp32(4, 4, 0xFFFF0000u)})));
    ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_EFFECT, 0), 0);
    ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_GRAPHIC, 0), 0);
    title()->effect_set = 0;
    title()->effect_x = 30;
    title()->effect_y = -12;
    open();
    int32_t x = 0, y = 0;
    gx_effect_placement(&x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, -12);
    Title_Exit();  // the title's exit clears its set
    gx_effect_placement(&x, &y);
    EXPECT_EQ(x, 0);
}

// Link buttons open their text by the one rule for paths: a web address in any letter case and the manual
// beside the program open; anything else shows the box that names it and opens nothing.
TEST_F(TitleScreen, LinkButtonsOpenAddressesAndTheManualAndNameWhatCannotOpen)
{
    fs::create_directories(dir.path() + "/manual");
    testsupport::write_file(dir.path() + "/manual/index.html", "x");
    testsupport::write_file(dir.path() + "/outside.txt", "x");
    fs_set_module_dir(dir.path().c_str());
    static std::vector<std::string> opened;
    opened.clear();
    process_set_spawn_hook([](const std::vector<std::string>& argv, const std::string&, int, int* code) {
        opened.push_back(argv.back());
        *code = PROCESS_STILL_ACTIVE;
        return 0;
    });
    struct Row {
        int kind;
        const char* link;
        const char* opens;  // null: refused
    } rows[] = {
        {TITLE_KIND_LINK, "HTTP://Example.org/", "http://Example.org/"},
        {TITLE_KIND_LINK2, "manual\\index.html", "/manual/index.html"},
        {TITLE_KIND_LINK, "outside.txt", nullptr},
    };
    for (int b = 0; b < 3; ++b) {
        std::strcpy(cfg_data()->system.link_text[b], rows[b].link);
        put_button(4 + b, rows[b].kind, b);
        syssave_flag_set(884 + b, 1);
    }
    open();
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(rows[b].link);
        opened.clear();
        input(click(4 + b));
        testing::internal::CaptureStderr();
        frames(15);
        const std::string box = testing::internal::GetCapturedStderr();
        EXPECT_EQ(phase(), 4);
        if (rows[b].opens) {
            ASSERT_EQ(opened.size(), 1u);
            const std::string want = rows[b].opens[0] == '/' ? dir.path() + rows[b].opens : rows[b].opens;
            EXPECT_EQ(opened[0], want);
            EXPECT_EQ(box.find("\xE9\x96\x8B"), std::string::npos) << box;
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_NE(box.find(std::string("[") + rows[b].link + "] \xE3\x81\x8C\xE9\x96\x8B"), std::string::npos)
                << box;  // "[%s] が開けませんでした。"
        }
    }
    process_set_spawn_hook(nullptr);
    fs_set_module_dir(nullptr);
}

}  // namespace
