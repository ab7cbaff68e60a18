// The demo game played through the program's own start-up, frames and shut-down on a copy of the built data
// folder: boot, the opening, the title and its start button, the return to the title, failures of the boot,
// the quick load and the log jump.
// ThreadSanitizer: the boot job, the loaders and the sound streams run beside the frames.
#include "Classes/component/application.h"
#include "tests/demo/demo_boot_fixture.h"

namespace {

// The boot runs the opening, which unlocks the title's start, load, quit, options, extras and language buttons, and
// hands over to the title (Continue stays off without a suspend save); its start button begins the scenario
// with the game's background on screen.
TEST_F(DemoBoot, BootsThroughTheOpeningToTheTitleAndStartsTheGameFromIt)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    EXPECT_EQ(game_get_start_kind(), 5);
    for (int b = 0; b < TITLE_BUTTONS; ++b)
        EXPECT_EQ(hit_is_enabled(hit_list_global(), TITLE_BUTTON_FIRST + b), b < 5 || b == 6 ? 1 : 0) << "button " << b;
    EXPECT_TRUE(gx_texture_exists(600));  // the title's background and buttons from the interface archive
    EXPECT_TRUE(gx_texture_exists(605));
    ASSERT_TRUE(start_game());
    EXPECT_FALSE(gx_texture_exists(605));
    ASSERT_TRUE(run_to_page(scenario_pages().at(0).text, false));
    // The game's background: deep blue at the top, orange towards the horizon.
    int32_t w = 0, h = 0, pitch = 0;
    const uint32_t* px = gx_frame_lock(&w, &h, &pitch);
    ASSERT_NE(px, nullptr);
    auto channel = [&](int x, int y, int shift) { return int(px[size_t(y) * pitch + x] >> shift & 0xFF); };
    EXPECT_GT(channel(w / 2, 4, 0), channel(w / 2, 4, 16) + 40);
    EXPECT_GT(channel(4, 400, 16), channel(4, 400, 0) + 40);
    gx_frame_unlock();
    stop();
}

// Going back to the title from a running game fades out, resets the game (objects, script, message window,
// game record) and shows the title again; a new start begins the scenario from its first page.
TEST_F(DemoBoot, ReturnToTheTitleResetsTheGame)
{
    const std::vector<Page> pages = scenario_pages();
    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    ASSERT_TRUE(start_game());
    ASSERT_TRUE(run_to_page(pages.at(1).text, true));
    ASSERT_TRUE(gx_texture_exists(GX_SLOT_OBJECT_FIRST));
    savegame_var_set(100, 7);
    ASSERT_EQ(game_go_title(), 1);
    EXPECT_EQ(current(), MODE_GAME);  // fading out first
    EXPECT_EQ(screen_mode_phase(), 6);
    for (int i = 0; i < 400 && current() == MODE_GAME; ++i) frame();
    ASSERT_EQ(current(), MODE_TITLE);
    EXPECT_FALSE(gx_texture_exists(GX_SLOT_OBJECT_FIRST));
    EXPECT_EQ(savegame_var_get(100), 0);
    EXPECT_EQ(msgwin_record()->state.segment_count, 0);
    CSCRIPT_VM* vm = app_script_vm();
    for (int t = 0; t < VM_THREAD_COUNT; ++t) EXPECT_EQ(vm->threads[t].buffer, nullptr) << t;
    ASSERT_TRUE(boot());
    ASSERT_TRUE(start_game());
    EXPECT_TRUE(run_to_page(pages.at(0).text, false));
    stop();
}

// A boot step that fails ends the program through quit code 1; the shut-down then finds nothing running and
// removes the system save that this start created.
TEST_F(DemoBoot, BootFailuresQuitWithCodeOneAndLeaveNothingRunning)
{
    // The demo's title shows an effect set, so its effect archive is as much needed as the scripts.
    const struct {
        const char* what;
        const char* file;
        std::string bytes;  // empty: the file is missing
    } cases[] = {{"missing script archive", "script.dat", ""},
                 {"script archive without scripts", "script.dat", testsupport::raw_archive({})},
                 {"missing effect archive", "effect.dat", ""},
                 {"damaged effect archive", "effect.dat", "not an archive"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::string path = dir.path() + "/base/" + c.file;
        std::remove(path.c_str());
        if (!c.bytes.empty()) {
            ASSERT_TRUE(testsupport::write_file(path, c.bytes));
        }
        ASSERT_TRUE(start());
        int code = 0;
        for (int i = 0; i < 200000 && !code && current() == MODE_BOOT; ++i) {
            g_now += 16;
            mode_manager_run(app_state()->modes);
            code = mode_manager_quit_code(app_state()->modes);
            std::this_thread::yield();
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(boot_is_finished(), 0);
        EXPECT_NE(fs_utf16_to_utf8(app_exit_text()).find(c.file), std::string::npos) << fs_utf16_to_utf8(app_exit_text());
        stop();
        EXPECT_EQ(app_state()->modes, nullptr);
        EXPECT_EQ(app_state()->worker[0], nullptr);
        EXPECT_EQ(app_script_vm(), nullptr);
        for (int kind = 0; kind < ARCHIVE_SLOTS; ++kind) EXPECT_EQ(archive_get(kind), nullptr) << kind;
        EXPECT_TRUE(testsupport::read_file(save_dir() + "system.sav").empty());
    }
}

// A damaged system save is kept aside and replaced by a new one; the game then starts.
TEST_F(DemoBoot, DamagedSystemSaveIsKeptAsideAndTheGameStarts)
{
    ASSERT_EQ(std::system(("mkdir -p '" + save_dir() + "'").c_str()), 0);
    // A cut-off file (the stored window position it starts with stays 0, 0).
    const std::string damaged(1000, '\0');
    ASSERT_TRUE(testsupport::write_file(save_dir() + "system.sav", damaged));
    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    EXPECT_EQ(testsupport::read_file(save_dir() + "system.sav.broken"), damaged);
    ASSERT_TRUE(start_game());
    EXPECT_EQ(syssave_read_validate(), 0);
    EXPECT_TRUE(run_to_page(scenario_pages().at(0).text, false));
    stop();
}

// The boot puts the interface archive's first pictures into their slots, entry 1 as well as entry 0.
TEST_F(DemoBoot, InterfacePicturesLoadIntoTheirSlots)
{
    // 2 x 2, 24 bits, rows padded to 8 bytes.
    const std::string picture = imgtest::make_bmp(2, 2, 24, 0, "", std::string(16, '\x40'));
    ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/ui.dat", testsupport::raw_archive({picture, picture})));
    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    EXPECT_EQ(gx_texture_exists(31), 1);
    EXPECT_EQ(gx_texture_exists(32), 1);
    stop();
}

// Quick load and the jump back to a log entry replace the running game only with a state that can be used;
// a damaged quick save or an entry without a snapshot leaves the game where it was, once.
TEST_F(DemoBoot, QuickLoadAndLogJumpKeepTheGameWhenTheyFail)
{
    // The first pages, each waiting for a click.
    std::vector<std::string> sp;
    for (const Page& p : scenario_pages())
        if (p.stop && sp.size() < 3) sp.push_back(p.text);
    ASSERT_GE(sp.size(), 3u);
    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    ASSERT_TRUE(start_game());
    ASSERT_TRUE(run_to_page(sp[1], true));
    CSCRIPT_VM* vm = app_script_vm();
    const int logged = backlog_entry_count(msgwin_backlog());
    auto owner_paused = [&] {
        const int t = msgwin_record()->owner_thread;
        return t >= 0 && (vm->threads[t].st.flags & VM_FLAG_PAUSED) != 0;
    };

    // No quick save: refused at once.
    EXPECT_EQ(game_quick_load(), 0);
    EXPECT_EQ(screen_mode_phase(), 0);

    // A damaged quick save: the fade runs, the load fails, the game fades back in and goes on.
    ASSERT_TRUE(testsupport::write_file(save_dir() + "game_000.sav", std::string(4096, 'q')));
    ASSERT_EQ(game_quick_load(), 1);
    EXPECT_EQ(screen_mode_phase(), 6);
    run_fades();
    EXPECT_EQ(screen_mode_phase(), 0);
    EXPECT_EQ(game_get_load_kind(), 0);
    EXPECT_EQ(shown(), sp[1]);
    EXPECT_EQ(backlog_entry_count(msgwin_backlog()), logged);
    EXPECT_TRUE(owner_paused());

    // A log entry without a snapshot (the speaker's name): the same.
    int name_entry = -1;
    for (int i = 0; i < logged; ++i)
        if (backlog_entry(msgwin_backlog(), i)->kind == 1) name_entry = i;
    ASSERT_GE(name_entry, 0);
    ASSERT_EQ(game_log_jump(name_entry), 1);
    run_fades();
    EXPECT_EQ(screen_mode_phase(), 0);
    EXPECT_EQ(game_get_load_kind(), 0);
    EXPECT_EQ(shown(), sp[1]);
    EXPECT_TRUE(owner_paused());
    EXPECT_EQ(game_log_jump(logged), 0);  // no such entry

    // The jump back to the first text entry shows the first page again, and the game goes on from there.
    int first_text = -1;
    for (int i = 0; i < logged && first_text < 0; ++i)
        if (backlog_entry(msgwin_backlog(), i)->kind == 0) first_text = i;
    ASSERT_GE(first_text, 0);
    ASSERT_EQ(game_log_jump(first_text), 1);
    run_fades();
    EXPECT_EQ(game_get_start_kind(), 5);
    EXPECT_TRUE(run_to_page(sp[0], false, 4000)) << shown();
    EXPECT_TRUE(run_to_page(sp[1], true));

    // A good quick save made here, loaded from a later page, brings this page back.
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, SAVEGAME_SLOT_QUICK, nullptr), 0);
    // Its date text ends in zero bytes, never in what the stack held.
    const std::string quick = testsupport::read_file(save_dir() + "game_000.sav");
    ASSERT_EQ(quick.size(), 2097152u);
    const char* date = reinterpret_cast<const CSAVEDATA_GAME*>(quick.data())->summary[3];
    ASSERT_GT(std::strlen(date), 0u);
    for (size_t i = std::strlen(date); i < 48; ++i) EXPECT_EQ(date[i], 0) << "date byte " << i;
    ASSERT_TRUE(run_to_page(sp[2], true));
    ASSERT_EQ(game_quick_load(), 1);
    run_fades();
    EXPECT_TRUE(run_to_page(sp[1], false, 4000)) << shown();
    EXPECT_TRUE(run_to_page(sp[2], true));
    stop();
}

}  // namespace

// A game saved in language 2 boots with one byte per character: accented Spanish letters (0xE1, 0xF1) are
// characters of their own, not the lead bytes of double-byte characters.
TEST_F(DemoBoot, LanguageTwoReadsEveryByteAsOneCharacter)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    EXPECT_EQ(codepage_engine()->value, 0);
    syssave_set_language(2);
    ASSERT_EQ(syssave_write(), 0);
    stop();

    ASSERT_TRUE(start());
    ASSERT_TRUE(boot());
    EXPECT_EQ(syssave_get_language(), 2);
    EXPECT_EQ(codepage_engine()->value, 1);
    CMESSAGE_TEXT* m = msgwin_engine();
    ASSERT_NE(m, nullptr);
    FakeGlyphs glyphs;
    ASSERT_EQ(msg_set_text(m, "a\xE1\xF1" "b@P", msgwin_vars(), &glyphs, nullptr, -1, 0, 0), 0);
    const MESSAGE_STATE& s = msgwin_record()->state;
    ASSERT_EQ(s.segment_count, 1);
    EXPECT_EQ(s.segments[0].char_count, 4);
    stop();
    codepage_set(codepage_engine(), 0);
}
