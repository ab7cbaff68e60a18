/*
 * Drives the application's services from outside and checks what they leave behind: captures,
 * opened addresses, system and game saves, the script machine. The fixture gives each test a new
 * game layer over a temporary folder, a faked clock and a hook in place of process starts, so
 * results are read from two global lists, from files and from the records. Screenshots, and saves
 * that want a picture, work in two steps, so the tests make a request, run screenshot_process and
 * only then look. Tests that call app_game_init end with app_game_term, because the script machine
 * lives between the two.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/game_layer.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_game_speed.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/mode/screens.h"
#include "Classes/script/instruction_frame.h"
#include "engine/graphics/g2d.h"
#include "engine/script/script_vm.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> g_opened;
// Takes the place of a real process start: keeps the last argument, where the address to open is
// expected, and reports a process that started and is still running.
int record_spawn(const std::vector<std::string>& argv, const std::string&, int, int* code)
{
    g_opened.push_back(argv.back());
    *code = PROCESS_STILL_ACTIVE;
    return 0;
}

std::vector<std::string> g_captures;
// Notes a capture as "WxH path" and writes a tiny file at that path, so the picture exists on disk
// for later checks. A null file is noted with an empty path and writes nothing.
int capture(int w, int h, const char16_t* file)
{
    std::string native;
    if (file) fs_native_path(file, &native);
    g_captures.push_back(std::to_string(w) + "x" + std::to_string(h) + " " + native);
    if (file) testsupport::write_file(native, "jpg");
    return 0;
}

struct GameLayer : testing::Test {
    testsupport::TempDir dir;
    void SetUp() override
    {
        game_layer_fresh(dir.path() + "/save");
        syssave_reset();
        savegame_reset();
        g_opened.clear();
        g_captures.clear();
        process_set_spawn_hook(record_spawn);
        // A controlled time matters for the dated names: with a running clock the second could
        // change between the test's own reading and the building of the name.
        clock_fake_install(0, 1712131507);
    }
    // The hook and the fake clock are process-wide; left in place they would reach whatever test
    // runs next in this program.
    void TearDown() override
    {
        process_set_spawn_hook(nullptr);
        clock_fake_remove();
    }
};

}  // namespace

TEST_F(GameLayer, NumberedScreenshotsContinueAfterEarlierOnesAndStayInTheirFolder)
{
    app_game_links()->capture_screen = capture;
    std::strcpy(cfg_get_game()->screenshot_prefix, "shot");
    cfg_get_system_rw()->design_w = 1280;
    cfg_get_system_rw()->design_h = 720;
    // The request by itself takes no picture; screenshot_process makes the capture, so two
    // pictures need two full rounds.
    screenshot_request(3);
    screenshot_process();
    screenshot_request(3);
    screenshot_process();
    ASSERT_EQ(g_captures.size(), 2u);
    // The running number lasts for the whole run (0 in a fresh program; earlier tests of this process may
    // have taken some): consecutive shots take consecutive numbers.
    auto shot = [this](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "shot_%06d.jpg", n);
        return dir.path() + "/save/screenshot/" + name;
    };
    const std::string prefix = "1280x720 " + dir.path() + "/save/screenshot/shot_";
    ASSERT_EQ(g_captures[0].compare(0, prefix.size(), prefix), 0);
    // atoi stops at the dot: "000007.jpg" reads as 7.
    const int first = std::atoi(g_captures[0].c_str() + prefix.size());
    EXPECT_EQ(g_captures[1], "1280x720 " + shot(first + 1));
    // Pictures of earlier runs: the number goes on after the highest one there, whatever the gaps.
    testsupport::write_file(shot(first + 41), "old");
    // Neither file may count towards the highest number. If one did, the next picture would be
    // 900901 or 900501 instead of first + 42.
    testsupport::write_file(dir.path() + "/save/screenshot/other_900900.jpg", "other prefix");
    testsupport::write_file(dir.path() + "/save/screenshot/shot_900500.png", "not a picture of ours");
    screenshot_request(3);
    screenshot_process();
    EXPECT_EQ(g_captures[2], "1280x720 " + shot(first + 42));
    EXPECT_EQ(testsupport::read_file(shot(first + 41)), "old");
    // A prefix that would leave the folder takes no picture.
    for (const char* bad : {"..\\..\\evil", "../evil", "sub\\shot", "C:evil"}) {
        std::strcpy(cfg_get_game()->screenshot_prefix, bad);
        screenshot_request(3);
        screenshot_process();
        // The count stays at the three good pictures, and the request is cleared as well, so a
        // refused prefix is not tried again on the next call.
        EXPECT_EQ(g_captures.size(), 3u) << bad;
        EXPECT_EQ(screenshot_get_request(), 0) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/evil_000000.jpg"));
    // An unknown kind and a thumbnail without the thumbnail switch are ignored.
    screenshot_request(7);
    screenshot_request(1);
    EXPECT_EQ(screenshot_get_request(), 0);
}

TEST_F(GameLayer, DatedScreenshotNames)
{
    char name[260];
    SYSTEMTIME t;
    clock_local_time(&t);
    char expect[64];
    // Region 1 puts the month first, region 0 the year. For 5 March 2024, 14:07:09, that is
    // _03052024-140709 against _20240305-140709.
    cfg_get_system_rw()->region = 1;
    ASSERT_EQ(screenshot_file_name(2, name), 0);
    std::snprintf(expect, sizeof expect, "screenshot\\_%02d%02d%04d-%02d%02d%02d.jpg", t.wMonth, t.wDay, t.wYear, t.wHour,
                  t.wMinute, t.wSecond);
    EXPECT_STREQ(name, expect);
    cfg_get_system_rw()->region = 0;
    ASSERT_EQ(screenshot_file_name(2, name), 0);
    std::snprintf(expect, sizeof expect, "screenshot\\_%04d%02d%02d-%02d%02d%02d.jpg", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    EXPECT_STREQ(name, expect);
}

TEST_F(GameLayer, SupportMailAndShellOpen)
{
    // Row 14 feeds the mail body and row 6 the subject. In the expected body "Body" ends with a
    // line break (%0D%0A), "N/A" leaves just a line break, and "x" does not appear.
    cfg_put_text(14, 0, "Body");
    cfg_put_text(14, 1, "N/A");
    cfg_put_text(14, 2, "x");
    cfg_put_text(6, 0, "Help");
    std::strcpy(cfg_get_system_rw()->mail_address, "support@example.org");
    ASSERT_EQ(app_open_support_mail(), 0);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], "mailto:support@example.org?subject=Help&body=Body%0D%0A%0D%0A");

    EXPECT_EQ(app_open_path("https://example.org/"), 0);
    testing::internal::CaptureStderr();
    // A plain local path is refused before any process start: the result is 1, a message goes to
    // stderr, and the list of opened addresses still holds the mail and the web address.
    EXPECT_EQ(app_open_path("/etc/passwd"), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[/etc/passwd] \xE3\x81\x8C\xE9\x96\x8B"), std::string::npos) << err;  // "[%s] が開..."
    EXPECT_EQ(g_opened.size(), 2u);
}

TEST_F(GameLayer, FlagNoticesAndSystemDirtyWord)
{
    int opened = 0;
    // The lambda captures nothing, so it reaches the local count through a static pointer.
    static int* counter = &opened;
    app_game_links()->open_dialog = [](const char*, const char*, const char*, const char*, int, int, int, int) { ++*counter; };
    EXPECT_EQ(app_show_flag_notice(100, 3, 1), 0);  // flag clear: nothing, no write
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save/system.sav"));
    syssave_flag_set(100, 1);
    syssave_var_set(254, 1);
    EXPECT_EQ(app_show_flag_notice(100, 3, 1), 0);  // notices turned off
    // Value 2 lets the notice through. Showing it opens one dialog, clears the flag so that it is
    // not shown again, and writes the system save.
    syssave_var_set(254, 2);
    EXPECT_EQ(app_show_flag_notice(100, 3, 1), 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(syssave_flag_get(100), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/system.sav"));
    EXPECT_EQ(app_set_notice_state(0), 0);
    EXPECT_EQ(syssave_var_get(254), 1);

    // The notice above has written this file. With it gone, its presence afterwards tells whether
    // app_save_system_if_dirty wrote: not while the dirty word is clear, and once it is set, with
    // the word cleared after the write.
    std::filesystem::remove(dir.path() + "/save/system.sav");
    app_save_system_if_dirty();
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save/system.sav"));
    syssave_set_dirty(1);
    app_save_system_if_dirty();
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/system.sav"));
    EXPECT_EQ(syssave_is_dirty(), 0);
}

TEST_F(GameLayer, InitResetAndInputPermission)
{
    app_game_init();
    CSCRIPT_VM* vm = app_script_vm();
    ASSERT_NE(vm, nullptr);
    EXPECT_NE(vm->handlers[96], vm->handlers[104]);  // game handler registered; 104 keeps the error handler
    app_game_init();
    EXPECT_EQ(app_script_vm(), vm);  // created once
    // Speed 2.0 and variable 3 are set so that the reset has something to undo. The first call
    // must leave the variable alone; the second, with the main loop marked as running, brings back
    // 0 and 1.0.
    speed_start(100, 200, 0, 0);
    EXPECT_FLOAT_EQ(speed_current(), 2.0f);
    savegame_var_set(3, 3);
    app_reset_to_title();  // before the main loop: nothing
    EXPECT_EQ(savegame_var_get(3), 3);
    app_game_links()->main_loop_running = 1;
    app_reset_to_title();
    EXPECT_EQ(savegame_var_get(3), 0);
    EXPECT_FLOAT_EQ(speed_current(), 1.0f);
    EXPECT_EQ(script_load_all(), 1);  // no script archive

    savegame_get_record()->window_state = 1;
    // With window state 1 the movie flag base decides here: -1 blocks input, 100 allows it.
    cfg_get_game()->movie_flag_base = -1;
    EXPECT_EQ(app_input_allowed(), 0);
    cfg_get_game()->movie_flag_base = 100;
    EXPECT_EQ(app_input_allowed(), 1);
    app_game_term();
    EXPECT_EQ(app_script_vm(), nullptr);
}

TEST_F(GameLayer, SavesCarryTheScriptMachineState)
{
    game_layer_wire(nullptr);  // the machine's state into the save record and back
    app_game_init();
    CSCRIPT_VM* vm = app_script_vm();
    ASSERT_NE(vm, nullptr);
    // The register is kept in two places, the machine's block and the running thread; both get the
    // value before the save.
    vm->block->threads[5].regs[3] = 1234;  // state the machine keeps between steps
    vm->threads[5].st.regs[3] = 1234;
    int32_t entry = 0;
    std::memcpy(&entry, savegame_get_record()->effect_records + 96, 4);
    EXPECT_EQ(entry, -1);  // a new game names no effect set
    const int32_t effect_entry = 5;  // an effect set that cannot come back: no effect archive is open
    std::memcpy(savegame_get_record()->effect_records, &effect_entry, 4);
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 0, nullptr), 0);
    SCRIPT_STATE saved;
    std::memcpy(&saved, savegame_get_record()->script_state, sizeof saved);
    EXPECT_EQ(saved.threads[5].regs[3], 1234);
    // Clearing the live register proves the restore: 1234 can then come back only from the save.
    // Loading and applying are separate steps, and the check follows the second.
    vm->threads[5].st.regs[3] = 0;
    ASSERT_EQ(savegame_load(0, nullptr, 0), 0);
    savegame_apply_loaded();
    EXPECT_EQ(vm->threads[5].st.regs[3], 1234);
    std::memcpy(&entry, savegame_get_record()->effect_records, 4);
    EXPECT_EQ(entry, -1);
    app_game_term();
}

// The thumbnail slot is black and opaque from start-up. A save whose thumbnail capture fails is still made,
// without a picture rather than with the picture an earlier capture left in the slot.
TEST_F(GameLayer, ThumbnailSlotFromStartUpAndASaveWhoseCaptureFailsHasNoPicture)
{
    layout_set_sizes(640, 480, 640, 480);
    gx_reset_pointers();
    ASSERT_EQ(gx_init(nullptr, 0, 640, 480, 32, 1.0f, 1.0f, nullptr, 4), 0);
    save_test_thumbnails(1);
    game_layer_wire(nullptr);  // the frame capture into the slot and the save's picture from it
    static int size[2];
    app_game_links()->thumbnail_size = [](int* w, int* h) { *w = size[0], *h = size[1]; };
    app_game_init();
    const G2D_IMAGE_RECORD* slot = g2d_find_image(gx_g2d(), GX_SLOT_THUMBNAIL);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->width, 640);
    EXPECT_EQ(slot->height, 360);
    // Opaque black, checked at both ends of the picture; the last pixel of 640 x 360 has index
    // 230399.
    EXPECT_EQ(slot->pixels[0], 0xFF000000u);
    EXPECT_EQ(slot->pixels[640 * 360 - 1], 0xFF000000u);

    struct Row {
        int slot;
        // The second row is the critical one: the slot still holds the 64 x 32 picture of the
        // first when its capture fails. The third shows that a later capture works again.
        int size;       // capture width (height = width / 2); 0 makes the capture fail
        bool picture;
    } rows[] = {{1, 64, true}, {2, 0, false}, {3, 32, true}};
    auto record = std::make_unique<CSAVEDATA_GAME>();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        size[0] = r.size;
        size[1] = r.size / 2;
        save_request(r.slot, 0, 0);
        EXPECT_EQ(save_request_pending(), 1);  // waits for the picture
        screenshot_process();
        EXPECT_EQ(save_request_pending(), 0);
        // Requests count slots from 1 and the reader from 0, so slot 1 is read as 0. The separate
        // record shows what the file holds, not the live state.
        ASSERT_EQ(savegame_read_validate(r.slot - 1, record.get(), 0, nullptr), 0);
        EXPECT_EQ(record->thumbnail_size > 0, r.picture);
    }
    app_game_term();
    gx_shutdown();
}
