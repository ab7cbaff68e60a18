#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/msglog_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/fs.h"
#include "Classes/component/c_gx.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/Classes/save_test_config.h"
#include "tests/Classes/screens_fixture.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/test_support.h"

namespace {

uint32_t g_now = 0;
const char* const kTwoPages = ".byte 63\n.slot \"Before.@I@P\"\n.byte 63\n.slot \"After.@I@P\"\nret\n";

// An archive with no entries.
void write_empty_archive(const std::string& path)
{
    std::vector<uint8_t> a(32, 0);
    testsupport::write_file(path, a.data(), a.size());
}

struct Screens : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;

    void SetUp() override
    {
        std::u16string folder;
        fs_engine_path(dir.path() + "/", &folder);
        ASSERT_EQ(app_set_module_folder(folder.c_str()), 0);
        std::filesystem::create_directories(dir.path() + "/base");
        std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
        for (int i = 0; i < 3; ++i) cfg_data()->system.font_entry[i] = -1;
        cfg_data()->system.splash_entry = -1;
        cfg_data()->system.wait_indicator[4] = -1;
        cfg_data()->system.message_dialog.button_picture = -1;
        cfg_data()->title.effect_set = -1;  // a title without an effect set needs no effect archive
        workbuf_alloc(workbuf_a(), 2048);
        syssave_reset();
        savegame_reset();
        archive_close_all();
        screens_test_start(&modes, &worker, [] { return g_now; });
        *boot_links() = BOOT_LINKS{};
        screens_test_register(modes);
    }
    void TearDown() override { screens_test_stop(modes, &worker); }
    // A new game on the game screen from a script archive of the given sources; pages wait for clicks.
    void start_game(const std::vector<std::string>& sources)
    {
        ASSERT_NO_FATAL_FAILURE(screens_test_load_scripts(dir.path() + "/base", sources));
        game_set_auto_advance(0);
        game_set_start_kind(0);
        mode_change_now(modes, MODE_GAME);
    }
    // Runs frames until the boot ends (quit or switch), at most n.
    void run(int n)
    {
        for (int i = 0; i < n && !mode_manager_quit_code(modes) && mode_manager_current(modes) == MODE_BOOT; ++i) {
            g_now += 16;
            mode_manager_run(modes);
            // The load job runs on its own thread: give it time.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

TEST_F(Screens, BootWithoutTheArchivesQuitsWithCodeOne)
{
    mode_change_now(modes, MODE_BOOT);
    EXPECT_EQ(boot_failed(), 1);
    mode_manager_run(modes);
    EXPECT_EQ(mode_manager_quit_code(modes), 1);
}

TEST_F(Screens, BootWithAnEmptyScriptArchiveQuitsWithCodeOne)
{
    for (const char* n : {"graphic.dat", "sound.dat", "ui.dat", "script.dat"})
        write_empty_archive(dir.path() + "/base/" + n);
    mode_change_now(modes, MODE_BOOT);
    ASSERT_EQ(boot_failed(), 0);
    run(2000);
    EXPECT_EQ(mode_manager_quit_code(modes), 1);
    EXPECT_EQ(boot_is_finished(), 0);
}

// A whole small data set: every interface picture the boot loads lands in its slot (entry e is a picture
// of e + 1 by 2 pixels), the help caption's background only because the caption is on, entry 4 never; the
// splash stays for more than 1000 ms after the load.
TEST_F(Screens, BootFillsTheInterfaceSlotsAndHoldsTheSplash)
{
    std::vector<std::string> ui;
    for (int e = 0; e < 30; ++e) ui.push_back(testsupport::bmp32(e + 1, 2, 0xff000000u | uint32_t(e)));
    const std::string base = dir.path() + "/base/";
    ASSERT_TRUE(testsupport::write_file(base + "ui.dat", testsupport::raw_archive(ui)));
    write_empty_archive(base + "graphic.dat");
    write_empty_archive(base + "sound.dat");
    const std::vector<uint8_t> script = assemble(kTwoPages);
    ASSERT_TRUE(testsupport::write_file(base + "script.dat", testsupport::raw_archive({std::string(script.begin(), script.end())})));
    SYSTEM_CONFIG* sys = cfg_get_system_rw();
    sys->music_loop_entry = sys->sound_loop_entry = -1;
    for (int32_t& e : sys->system_sounds) e = -1;
    sys->wait_indicator[4] = 26;
    sys->message_dialog.button_picture = 27;
    HELP_SETTINGS* help = &sys->help_caption;
    help->w = 100, help->h = 20, help->on = 1;
    cfg_get_game()->help_on = 1;  // the game screen's caption: the caption is allocated
    cfg_get_game()->menu_buttons_picture = 28;
    cfg_get_game()->mark_picture = -1;
    cfg_get_game()->auto_indicator_picture = 20;
    cfg_get_game()->skip_indicator_picture = 21;
    cfg_get_game()->continue_icon_picture = 22;
    cfg_get_options()->interface_pictures[0] = 23;
    cfg_get_game()->menu_style = 4;  // no bar menu
    gx_reset_pointers();
    ASSERT_EQ(gx_init(nullptr, 0, 640, 480, 32, 1.0f, 1.0f, nullptr, 4), 0);
    mode_change_now(modes, MODE_BOOT);
    ASSERT_EQ(boot_failed(), 0);
    uint32_t load_end = 0, switched = 0;
    for (int i = 0; i < 2000 && !switched && !mode_manager_quit_code(modes); ++i) {
        g_now += 16;
        mode_manager_run(modes);
        if (!load_end && mode_get_phase(modes) == 2 && mode_manager_current(modes) == MODE_BOOT) load_end = g_now;
        if (mode_manager_current(modes) == MODE_GAME) switched = g_now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(mode_manager_quit_code(modes), 0);
    ASSERT_NE(load_end, 0u);
    ASSERT_NE(switched, 0u);
    EXPECT_GT(switched - load_end, 1000u);
    EXPECT_LE(switched - load_end, 1000u + 16u);
    auto entry_in = [](int slot) {
        int32_t w = 0, h = 0;
        return gx_texture_size(slot, &w, &h) == 0 && h == 2 ? w - 1 : -1;
    };
    const std::vector<std::pair<int, int>> expected = {
        {31, 0}, {32, 1}, {34, 3}, {35, -1}, {36, 5}, {37, 28}, {38, 7}, {55, 24}, {56, 27},
        {6, 26}, {11, 23}, {28, 20}, {29, 21}, {30, 22}};
    for (const auto& [slot, entry] : expected) EXPECT_EQ(entry_in(slot), entry) << "slot " << slot;
    for (int slot = 38; slot <= 55; ++slot) EXPECT_EQ(entry_in(slot), slot - 31) << "slot " << slot;
    // A damaged system save's picture variant past the layout's two reads no other field as a picture.
    gx_free_texture(11);
    syssave_get_settings2()->options307[1] = 2;
    cfg_get_options()->confirm_widgets[0] = 25;  // the word after the two variants' entries
    EXPECT_EQ(boot_load_job(nullptr), 0);
    EXPECT_EQ(entry_in(11), -1);
    gx_shutdown();
}

TEST_F(Screens, GameScreenStepsTheScenarioPageByPage)
{
    app_game_init();
    savegame_reset();
    CSCRIPT_VM* vm = app_script_vm();
    ASSERT_NE(vm, nullptr);
    game_set_start_kind(0);
    mode_change_now(modes, MODE_GAME);
    auto image = assemble(
        "game 75, \"Mika\"\n"
        ".byte 63\n.slot \"One.@P\"\n"
        ".byte 63\n.slot \"Two.@P\"\n"
        "game 75, \"\"\n"
        ".byte 63\n.slot \"Three.@P\"\n"
        "ret\n");
    screens_test_run_scenario(vm, image);

    std::vector<std::string> pages;
    std::vector<int> names;
    int logged = 0;
    for (int i = 0; i < 2000 && mode_manager_current(modes) == MODE_GAME && mode_manager_requested(modes) < 0; ++i) {
        mode_manager_run(modes);
        if (backlog_entry_count(msgwin_backlog()) > logged) logged = backlog_entry_count(msgwin_backlog());
        const MESSAGE_STATE& s = msgwin_record()->state;
        if ((s.flags & MSGF_PAGE_SET) && s.segment_count > 0 &&
            (pages.empty() || pages.back() != s.segments[0].text)) {
            pages.push_back(s.segments[0].text);
            names.push_back(msgwin_record()->name.shown);
            // Each page is shown whole before the next one replaces it.
        }
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"One.", "Two.", "Three."}));
    // The plate goes with the message that ends without segments left.
    EXPECT_EQ(names, (std::vector<int>{1, 0, 0}));
    // Name and three texts were logged (the ended run's record is reset); every text is marked read.
    EXPECT_EQ(logged, 4);
    EXPECT_EQ(msgwin_read_table()->count, 3);
    // The first run's end restarts the screen with start kind 1; that run (no entry 1 here) ends at
    // once and hands over to the title with start kind 5.
    EXPECT_EQ(game_get_start_kind(), 5);
}

// The player's text speed (percent) reaches the message engine with a new game: frames from the page's
// first shown character until the page is whole at its stop mark.
TEST_F(Screens, PlayerTextSpeedTimesTheReveal)
{
    app_game_init();
    CSCRIPT_VM* vm = app_script_vm();
    ASSERT_NE(vm, nullptr);
    game_set_auto_advance(0);
    const struct {
        int32_t percent;
        int min_frames, max_frames;
    } cases[] = {{100, 0, 1}, {50, 7, 17}, {0, 42, 60}};
    for (const auto& c : cases) {
        syssave_get_settings1()->text_speed = c.percent;
        syssave_get_settings1()->text_setting2 = 1;
        app_new_game();
        EXPECT_EQ(msgwin_config()->skip_read_only, 1);
        game_set_start_kind(0);
        mode_change_now(modes, MODE_GAME);
        auto image = assemble(".byte 63\n.slot \"Abcdefgh@I@P\"\nret\n");
        vm_kill_all(vm);
        SCRIPT_THREAD* t = &vm->threads[0];
        vm_thread_reset(vm, t);
        ASSERT_EQ(vm_image_from_bytes(t, image.data(), image.size()), 0);
        vm_set_focus_thread(vm, 0);
        t->st.priority = 2;
        CMESSAGE_TEXT* m = msgwin_engine();
        int shown_at = -1, whole_at = -1;
        for (int f = 0; f < 200 && whole_at < 0; ++f) {
            mode_manager_run(modes);
            if (shown_at < 0 && msg_test_flags(m, MSGF_PAGE_SET)) shown_at = f;
            if (shown_at >= 0 && msg_revealed_chars(m, 0) == 8) whole_at = f;
        }
        ASSERT_GE(shown_at, 0) << c.percent;
        ASSERT_GE(whole_at, 0) << c.percent;
        EXPECT_GE(whole_at - shown_at, c.min_frames) << c.percent;
        EXPECT_LE(whole_at - shown_at, c.max_frames) << c.percent;
    }
    game_set_auto_advance(1);
}

// A label jump fades out, runs the label as a child of the focus thread with the window's log off, fades in
// and lets the game go on; a movie holds the script until it ends.
TEST_F(Screens, LabelJumpAndMovieHoldTheGameAndGoOn)
{
    ASSERT_NO_FATAL_FAILURE(start_game({kTwoPages, "ret\n", ".byte 63\n.slot \"Label.@I@P\"\nret\n"}));
    auto text = [] {
        const MESSAGE_STATE& s = msgwin_record()->state;
        return (s.flags & MSGF_PAGE_SET) && s.segment_count > 0 ? std::string(s.segments[0].text) : std::string();
    };
    // Frames until the page waits for its click, at most n.
    auto run_to = [&](const std::string& page, int n) {
        for (int i = 0; i < n; ++i) {
            if (text() == page && msg_is_waiting(msgwin_engine())) return true;
            mode_manager_run(modes);
        }
        return false;
    };
    ASSERT_TRUE(run_to("Before.", 300));
    const int logged = backlog_entry_count(msgwin_backlog());
    // A picture object of the scene: set aside while the label runs, back afterwards.
    ASSERT_EQ(gobj_set_object(0, 5, GOBJ_PICTURE, 0, "scene.bmp", 3, 0, 0, 1), 0);

    ASSERT_EQ(game_jump_to_script_label(2), 1);
    EXPECT_EQ(screen_mode_phase(), 6);
    ASSERT_TRUE(run_to("Label.", 300));
    EXPECT_EQ(screen_mode_phase(), 2);
    EXPECT_EQ(gobj_object(5, 0)->type, GOBJ_EMPTY);
    EXPECT_EQ(backlog_entry_count(msgwin_backlog()), logged);
    msg_on_click(msgwin_engine(), 0, 0);
    int faded_in = 0;
    for (int i = 0; i < 300 && screen_mode_phase() != 0; ++i) {
        mode_manager_run(modes);
        faded_in |= screen_mode_phase() == 5;
    }
    EXPECT_EQ(faded_in, 1);
    EXPECT_EQ(game_get_label(), -1);
    EXPECT_EQ(gobj_object(5, 0)->type, GOBJ_PICTURE);
    EXPECT_STREQ(gobj_object(5, 0)->file, "scene.bmp");
    EXPECT_EQ(gobj_object(5, 0)->image, 3);
    // The message the label interrupted is shown again, then the script goes on.
    ASSERT_TRUE(run_to("Before.", 300));
    msg_on_click(msgwin_engine(), 0, 0);
    ASSERT_TRUE(run_to("After.", 300));
    EXPECT_GT(backlog_entry_count(msgwin_backlog()), logged);

    // No movie plays here: the movie phase ends at its first frame and the page stays.
    game_begin_movie();
    EXPECT_EQ(screen_mode_phase(), 4);
    mode_manager_run(modes);
    EXPECT_EQ(screen_mode_phase(), 0);
    EXPECT_EQ(text(), "After.");
    game_set_auto_advance(1);
}

// A menu screen entered through the fade-out keeps the running game; coming back fades in where it was.
// The title does not: the game is reset on the way out.
TEST_F(Screens, MenuScreenKeepsTheGameAndTheTitleResetsIt)
{
    ASSERT_NO_FATAL_FAILURE(start_game({kTwoPages, "ret\n"}));
    auto waiting_on = [](const std::string& page) {
        const MESSAGE_STATE& s = msgwin_record()->state;
        return (s.flags & MSGF_PAGE_SET) && s.segment_count > 0 && page == s.segments[0].text &&
               msg_is_waiting(msgwin_engine());
    };
    auto run_until = [&](auto done, int n) {
        for (int i = 0; i < n && !done(); ++i) mode_manager_run(modes);
        return done();
    };
    ASSERT_TRUE(run_until([&] { return waiting_on("Before."); }, 300));
    savegame_flag_set(100, 1);

    constexpr int kOptions = 4;
    game_fade_out_to(kOptions);
    ASSERT_TRUE(run_until([&] { return mode_manager_current(modes) == kOptions; }, 300));
    EXPECT_EQ(savegame_flag_get(100), 1);
    mode_change_now(modes, MODE_GAME);
    EXPECT_EQ(screen_mode_phase(), 5);
    ASSERT_TRUE(run_until([] { return screen_mode_phase() == 0; }, 300));
    EXPECT_TRUE(waiting_on("Before."));
    EXPECT_EQ(savegame_flag_get(100), 1);
    msg_on_click(msgwin_engine(), 0, 0);
    ASSERT_TRUE(run_until([&] { return waiting_on("After."); }, 300));

    game_fade_out_to(MODE_TITLE);
    ASSERT_TRUE(run_until([&] { return mode_manager_current(modes) == MODE_TITLE; }, 300));
    EXPECT_EQ(savegame_flag_get(100), 0);
    game_set_auto_advance(1);
}

// Frames until the condition holds, at most n.
template <class F>
bool run_game_until(CMODE_MANAGER* modes, F done, int n = 300)
{
    for (int i = 0; i < n && !done() && mode_manager_running(modes); ++i) mode_manager_run(modes);
    return done();
}

std::string shown_page()
{
    const MESSAGE_STATE& s = msgwin_record()->state;
    return (s.flags & MSGF_PAGE_SET) && s.segment_count > 0 ? std::string(s.segments[0].text) : std::string();
}

// The script's dialog holds the script in the dialog phase; the answer arrives in the register the
// script tests, and the game goes on in the phase it had.
TEST_F(Screens, ScriptDialogAnswerReachesTheScript)
{
    ASSERT_NO_FATAL_FAILURE(start_game({"game 168, 0, \"Go on?\", \"\", \"\"\n"
                                        "jeq r15, 0, first\n"
                                        ".byte 63\n.slot \"Other.@I@P\"\nret\n"
                                        "first:\n.byte 63\n.slot \"First.@I@P\"\nret\n"}));
    ASSERT_TRUE(run_game_until(modes, [] { return dlg_get_phase() == 1; }));
    EXPECT_EQ(screen_mode_phase(), 7);
    for (int i = 0; i < 30; ++i) mode_manager_run(modes);
    EXPECT_EQ(shown_page(), "");  // the script waits for the answer
    dlg_close();                   // closing without a pick answers with the first button
    ASSERT_TRUE(run_game_until(modes, [] { return shown_page() == "First."; }));
    EXPECT_EQ(dlg_get_phase(), 0);
    EXPECT_EQ(screen_mode_phase(), 0);
    game_set_auto_advance(1);
}

// The game's own questions: the quit question ends the program with code 0 on its first answer; a
// notice changes nothing.
TEST_F(Screens, GameDialogAnswersCarryOutTheirAction)
{
    ASSERT_NO_FATAL_FAILURE(start_game({kTwoPages, "ret\n"}));
    ASSERT_TRUE(run_game_until(modes, [] { return shown_page() == "Before."; }));
    syssave_get_settings2()->confirm_bits = 1 << 7;
    ASSERT_EQ(game_confirm_quit(), 2);
    EXPECT_EQ(screen_mode_phase(), 7);
    EXPECT_EQ(dlg_get_id(), 5);
    dlg_close();
    ASSERT_TRUE(run_game_until(modes, [&] { return !mode_manager_running(modes); }));
    EXPECT_EQ(mode_manager_quit_code(modes), 0);
    game_set_auto_advance(1);
}

// Back from the message log, the game carries out the log's leave reason.
TEST_F(Screens, LogReturnCarriesOutTheLeaveReason)
{
    ASSERT_NO_FATAL_FAILURE(start_game({kTwoPages, "ret\n"}));
    ASSERT_TRUE(run_game_until(modes, [] { return shown_page() == "Before."; }));
    msglog_set_was_open(1);
    msglog_set_leave_reason(MSGLOG_CLOSE);
    mode_manager_run(modes);
    EXPECT_EQ(msglog_was_open(), 0);
    EXPECT_TRUE(mode_manager_running(modes));
    EXPECT_EQ(screen_mode_phase(), 0);
    msglog_set_was_open(1);
    msglog_set_leave_reason(MSGLOG_QUIT);
    mode_manager_run(modes);
    EXPECT_FALSE(mode_manager_running(modes));
    game_set_auto_advance(1);
}

// The script hides the window: a fixed hidden window has its covering item disabled, a clickable one
// enabled; showing it again brings the game's items back. The cancel action is stored beside the state.
TEST_F(Screens, WindowStateFromTheScript)
{
    ASSERT_NO_FATAL_FAILURE(start_game({kTwoPages, "ret\n"}));
    ASSERT_TRUE(run_game_until(modes, [] { return shown_page() == "Before."; }));
    CHIT_AREA_LIST* l = hit_list_global();
    EXPECT_EQ(hit_get_count(l), 65);
    struct Row {
        int state, phase, count, item0;
    };
    for (const Row& r : {Row{1, 1, 1, 0}, Row{2, 1, 1, 1}, Row{4, 1, 1, 1}, Row{0, 0, 65, -1}}) {
        SCOPED_TRACE(r.state);
        game_set_window_state(0, r.state);
        EXPECT_EQ(savegame_get_record()->window_state, r.state);
        EXPECT_EQ(screen_mode_phase(), r.phase);
        EXPECT_EQ(hit_get_count(l), r.count);
        if (r.item0 >= 0) {
            EXPECT_EQ(hit_is_enabled(l, 0), r.item0);
        }
    }
    EXPECT_EQ(hit_is_enabled(l, 64), 0);
    game_set_window_state(1, 2);
    int32_t action = 0;
    std::memcpy(&action, savegame_get_record()->zero8708, 4);
    EXPECT_EQ(action, 2);
    EXPECT_EQ(screen_mode_phase(), 0);
    game_set_auto_advance(1);
}

// The player hides the window over a finished page; it comes back with everything as it was.
TEST_F(Screens, PlayerHidesTheWindowAndBringsItBack)
{
    ASSERT_NO_FATAL_FAILURE(start_game({kTwoPages, "ret\n"}));
    ASSERT_TRUE(run_game_until(modes, [] { return shown_page() == "Before." && msg_is_waiting(msgwin_engine()); }));
    game_hide_window(0);
    EXPECT_EQ(screen_mode_phase(), 3);
    EXPECT_EQ(hit_get_count(hit_list_global()), 1);
    for (int i = 0; i < 10; ++i) mode_manager_run(modes);
    EXPECT_EQ(screen_mode_phase(), 3);
    EXPECT_EQ(shown_page(), "Before.");
    game_links()->fade_in_done();
    EXPECT_EQ(screen_mode_phase(), 0);
    EXPECT_EQ(hit_get_count(hit_list_global()), 65);
    msg_on_click(msgwin_engine(), 0, 0);
    EXPECT_TRUE(run_game_until(modes, [] { return shown_page() == "After."; }));
    game_set_auto_advance(1);
}

// The script's movie instruction marks the movie seen; a movie that cannot play lets a script that asked to
// continue go on.
TEST_F(Screens, MovieInstructionMarksTheMovieSeenAndGoesOnWithoutIt)
{
    cfg_get_game()->movie_flag_base = 100;
    ASSERT_NO_FATAL_FAILURE(start_game({"game 159, \"missing.mpg\", 3, 1\n.byte 63\n.slot \"After.@I@P\"\nret\n"}));
    ASSERT_TRUE(run_game_until(modes, [] { return shown_page() == "After."; }));
    EXPECT_EQ(syssave_flag_get(103), 1);
    EXPECT_EQ(syssave_flag_get(102), 0);
    EXPECT_EQ(screen_mode_phase(), 0);
    game_set_auto_advance(1);
}

// A suspend save (what save-and-quit writes) is resumed by the boot on its page: the text, the speaker's
// name and the script go on where the player left, and the suspend file is gone once it is loaded.
TEST_F(Screens, BootResumesTheSuspendSaveOnItsPage)
{
    const std::string saves = dir.path() + "/saves";
    std::filesystem::create_directories(saves);
    save_test_config(saves);
    for (int i = 0; i < 3; ++i) cfg_data()->system.font_entry[i] = -1;
    const char* const named = "game 75, \"Mika\"\n.byte 63\n.slot \"Before.@I@P\"\n"
                              "game 75, \"\"\n.byte 63\n.slot \"After.@I@P\"\nret\n";
    ASSERT_NO_FATAL_FAILURE(start_game({named, "ret\n"}));
    ASSERT_TRUE(run_game_until(modes, [] { return shown_page() == "Before." && msg_is_waiting(msgwin_engine()); }));
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, SAVEGAME_SLOT_SUSPEND, nullptr), 0);
    ASSERT_EQ(savegame_resume_valid(1), 1);

    // The next start: the game data as the boot leaves them (the boot's own loading needs data this test
    // has not got, so an empty screen stands in for it), then the boot's resume.
    static int resumed = -1;
    resumed = -1;
    mode_register(modes, MODE_BOOT, [] {}, [] { resumed = boot_try_resume(); }, [] {});
    mode_change_now(modes, MODE_BOOT);
    app_reset_to_title();
    ASSERT_EQ(shown_page(), "");
    mode_manager_run(modes);
    ASSERT_EQ(resumed, 1);
    EXPECT_EQ(game_get_start_kind(), 5);
    EXPECT_EQ(savegame_resume_valid(1), 0);
    ASSERT_TRUE(run_game_until(modes, [&] { return mode_manager_current(modes) == MODE_GAME && shown_page() != ""; }));
    EXPECT_EQ(shown_page(), "Before.");
    EXPECT_EQ(msgwin_record()->name.shown, 1);
    ASSERT_TRUE(run_game_until(modes, [] { return msg_is_waiting(msgwin_engine()); }));
    msg_on_click(msgwin_engine(), 0, 0);
    EXPECT_TRUE(run_game_until(modes, [] { return shown_page() == "After."; }));
    game_set_auto_advance(1);
}

// Where the game goes when its script ends, by start kind: the first run goes on to the run after the
// opening, a resumed run that ends without an error restarts the game screen, and an unknown start kind ends
// like a resumed run that failed (the title) rather than leaving a screen that nothing moves on.
TEST_F(Screens, ScriptEndGoesOnByTheStartKind)
{
    struct Row {
        int kind, result, mode, next_kind;
    };
    const Row rows[] = {{0, 0, MODE_GAME, 1}, {5, 0, MODE_GAME, 6}, {5, 1, MODE_TITLE, 5}, {3, 0, MODE_TITLE, 5},
                        {2, 0, MODE_TITLE, 5}, {9, 0, MODE_TITLE, 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        static int next = -1;
        next = -1;
        game_set_start_kind(r.kind);
        static int result = 0;
        result = r.result;
        // The end is met in the running frame, where the screen's request counts; the request is read and
        // then replaced by a stay on the stand-in screen.
        mode_register(modes, 21, [] {}, [] {
            CMODE_MANAGER* m = screen_links()->modes;
            if (next != -1) return;
            game_on_script_end(result);
            next = mode_manager_requested(m);
            mode_request(m, 21, 0);
        }, [] {});
        mode_change_now(modes, 21);
        mode_manager_run(modes);
        EXPECT_EQ(next, r.mode);
        EXPECT_EQ(game_get_start_kind(), r.next_kind);
    }
}

}  // namespace
