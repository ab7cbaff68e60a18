// Save and load screen: the folder scan, damaged slots, saving into a slot and loading it back, a failed
// write, which slots can be clicked, the page from the system save, and the small formatting rules.
// ThreadSanitizer: saves are written and read on the worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "engine/base/mode_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kStart = 400000;
constexpr int kHome = 20;  // a stand-in for the screen that opened the save screen
uint32_t g_now = 0;
int g_game_inits = 0;

void put_item(int item, int x, int y, int w, int h)
{
    HIT_AREA& e = cfg_get_saveload()->items[item];
    e.x = x, e.y = y, e.w = w, e.h = h;
}

// Slot position p on the page is at (50 + 120 p, 100), 100 x 80.
int slot_x(int p) { return 60 + 120 * p; }

struct SaveLoadScreen : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    uint32_t t = 0;

    std::string save_dir() const { return dir.path() + "/save"; }
    std::string file(int number) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "/game_%03d.sav", number);
        return save_dir() + name;
    }

    void SetUp() override
    {
        fs::create_directories(save_dir());
        game_layer_configure(save_dir());
        SAVELOAD_CONFIG* c = cfg_get_saveload();
        c->slots_per_page = 4;
        c->page_count = 2;   // pages
        c->page_style = 1;   // page tabs
        c->line_display[0] = 1;   // summary line 0 in the slot
        c->summary_bytes = -1;
        c->load_sound = -1;
        c->fixed_picture = -1;
        c->background[0] = -1;
        c->background[1] = -1;
        for (int p = 0; p < 4; ++p) put_item(56 + p, 50 + 120 * p, 100, 100, 80);
        put_item(80, 10, 10, 20, 20);
        cfg_put_text(135, 0, "Empty");
        cfg_put_text(136, 0, "No data");
        cfg_put_text(137, 0, "-");
        workbuf_alloc(workbuf_a(), 4096);
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart);
        mode_register(modes, kHome, [] {}, [] {}, [] {});
        mode_register(modes, MODE_GAME, [] { ++g_game_inits; }, [] {}, [] {});
        g_game_inits = 0;
    }
    void TearDown() override { game_layer_stop(modes, &worker); }
    // A valid save in slot number `number` (1-based) with a summary text.
    void write_save(int number, const char* summary)
    {
        std::strncpy(savegame_get_record()->summary[0], summary, 47);
        ASSERT_EQ(savegame_write(nullptr, 0, nullptr, number - 1, nullptr), 0);
    }
    void open(int form, const char* input)
    {
        ASSERT_EQ(platform::input_script_set_text(input), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        saveload_set_mode(form);
        mode_change_now(modes, kHome);
        mode_change_now(modes, MODE_SAVELOAD);
        ASSERT_EQ(mode_manager_current(modes), MODE_SAVELOAD);
    }
    // Frames of 16 ms while the screen is shown, until `until`. While the load, page, save or delete job
    // runs on the worker thread, frames go on in real time and the screen's clock stands, however slow the
    // machine. False when a job did not end within 20 s.
    bool run_to(uint32_t until)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (t < until && mode_manager_current(modes) == MODE_SAVELOAD && !mode_manager_quit_code(modes)) {
            const int phase = mode_get_phase(modes);
            if (phase == 0 || phase == 3 || phase == 5 || phase == 6) {
                if (std::chrono::steady_clock::now() > limit) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            } else {
                t += 16;
                g_now = t;
                clock_fake_set(kStart + t);
            }
            mode_manager_run(modes);
        }
        return true;
    }
    // Runs until the screen takes input (the load job runs on the worker thread).
    void settle()
    {
        for (int i = 0; i < 5000 && mode_get_phase(modes) != 2 && mode_manager_current(modes) == MODE_SAVELOAD; ++i)
            if (!run_to(t + 16)) return;
    }
    // Opens the screen, waits for its input phase, then plays the input (times from now).
    void open_and_play(int form, const std::string& input)
    {
        open(form, "");
        settle();
        ASSERT_EQ(mode_get_phase(modes), 2);
        ASSERT_EQ(platform::input_script_set_text(input.c_str()), 0);
    }
};

TEST_F(SaveLoadScreen, ScanListsNumberedSlotsAndMarksTheNewest)
{
    cfg_get_saveload()->newest_mark = 1;
    for (int n : {1, 3, 9}) write_save(n, "x");
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, SAVEGAME_SLOT_QUICK, nullptr), 0);  // game_000.sav
    testsupport::write_file(save_dir() + "/game_01.sav", "short");
    testsupport::write_file(save_dir() + "/gamex_002.sav", "other");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(file(1), now - std::chrono::hours(2));
    fs::last_write_time(file(3), now - std::chrono::hours(1));
    ASSERT_EQ(syssave_write(), 0);  // system.sav is the newest file but no slot
    open(SAVELOAD_FORM_LOAD, "");
    settle();
    for (int s = 0; s < 8; ++s) EXPECT_EQ(saveload_slot_used(s), s == 0 || s == 2 ? 1 : 0) << "slot " << s;
    EXPECT_EQ(saveload_newest_slot(), 2);
}

TEST_F(SaveLoadScreen, DamagedSlotsShowAsEmpty)
{
    write_save(1, "Good");
    write_save(2, "Cut");
    write_save(3, "Flipped");
    fs::resize_file(file(2), 1000);
    std::string bytes = testsupport::read_file(file(3));
    bytes[5000] ^= 0x55;
    testsupport::write_file(file(3), bytes);
    open(SAVELOAD_FORM_LOAD, "");
    settle();
    ASSERT_EQ(mode_get_phase(modes), 2);
    EXPECT_EQ(saveload_position_has_data(0), 1);
    EXPECT_STREQ(saveload_line(0, 0), "Good");
    for (int p : {1, 2}) {
        EXPECT_EQ(saveload_position_has_data(p), 0);
        EXPECT_EQ(saveload_slot_used(p), 0);
        EXPECT_STREQ(saveload_line(p, 0), "No data");
        EXPECT_EQ(hit_is_enabled(hit_list_global(), 56 + p), 0);  // empty slots cannot be loaded
    }
}

// A save whose checksum is right but whose message state names a current segment far before the segment
// array (an empty page) is refused: a load from the list shows the load-failure notice and the game stays.
TEST_F(SaveLoadScreen, ACraftedSaveIsRefusedWithTheLoadFailureNotice)
{
    write_save(2, "Listed");
    cfg_put_text(122, 0, "The game could not be loaded.");
    std::strcpy(savegame_get_record()->summary[0], "Playing");
    open_and_play(SAVELOAD_FORM_LOAD, "");
    ASSERT_EQ(saveload_position_has_data(1), 1);
    // The file changes after it was listed, as a shared save copied in would.
    const std::string bytes = testsupport::read_file(file(2));
    ASSERT_EQ(bytes.size(), size_t(SAVEGAME_FILE_SIZE));
    auto crafted = std::make_unique<CSAVEDATA_GAME>();
    std::memcpy(crafted.get(), bytes.data(), sizeof *crafted);
    MESSAGE_STATE& m = reinterpret_cast<MSGWIN_RECORD*>(crafted->message_window)->state;
    m.segment_count = 0;
    m.current = -262144;
    crafted->checksum = save_checksum(reinterpret_cast<const uint8_t*>(crafted.get()), 0, sizeof *crafted,
                                      offsetof(CSAVEDATA_GAME, checksum));
    std::string out(bytes);
    std::memcpy(out.data(), crafted.get(), sizeof *crafted);
    ASSERT_TRUE(testsupport::write_file(file(2), out));
    const std::string click = "100 move " + std::to_string(slot_x(1)) + " 120\n+40 button left down\n+40 button left up\n";
    ASSERT_EQ(platform::input_script_set_text(click.c_str()), 0);
    run_to(t + 1000);
    ASSERT_EQ(mode_manager_current(modes), MODE_SAVELOAD);
    ASSERT_EQ(dlg_get_phase(), 1);
    EXPECT_EQ(dlg_get_id(), 4);
    EXPECT_STREQ(dlg_line(0), "The game could not be loaded.");
    EXPECT_STREQ(savegame_get_record()->summary[0], "Playing");
}

// With thumbnails on, a save made without a picture (its capture failed) is listed and can be loaded; a save
// whose picture is damaged shows as empty.
TEST_F(SaveLoadScreen, SaveWithoutAPictureIsListedADamagedPictureIsNot)
{
    save_test_thumbnails(1);
    cfg_get_saveload()->thumb_w = 64;
    cfg_get_saveload()->thumb_h = 36;
    SAVEGAME_LINKS* links = savegame_links();
    const SAVEGAME_LINKS kept = *links;
    links->capture_thumbnail = [](uint8_t*, size_t, int32_t*) { return 1; };  // no picture to take
    write_save(1, "Bare");
    links->capture_thumbnail = [](uint8_t* area, size_t, int32_t* used) {
        std::memcpy(area, "BM", 2);  // a header and nothing more
        *used = 54;
        return 0;
    };
    write_save(2, "Broken");
    *links = kept;
    open(SAVELOAD_FORM_LOAD, "");
    settle();
    ASSERT_EQ(mode_get_phase(modes), 2);
    EXPECT_EQ(saveload_position_has_data(0), 1);
    EXPECT_STREQ(saveload_line(0, 0), "Bare");
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 56), 1);
    EXPECT_EQ(saveload_position_has_data(1), 0);
    EXPECT_STREQ(saveload_line(1, 0), "No data");
}

// A slot's picture is shown at the display size: the fixed picture of another size is scaled to it like a
// thumbnail of another capture size (the drawing device scales pictures; the compositor draws them whole).
TEST_F(SaveLoadScreen, FixedPictureIsScaledToTheDisplaySize)
{
    cfg_get_system_rw()->renderer_kind = 1;
    gx_reset_pointers();
    ASSERT_EQ(gx_init(nullptr, 0, 640, 480, 32, 1.0f, 1.0f, nullptr, 4), 0);
    if (cfg_get_renderer_kind() != 1) {
        gx_shutdown();
        GTEST_SKIP() << "no OpenGL context";
    }
    gx_attach_mode_manager(modes);
    fs::create_directories(dir.path() + "/base");
    ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(dir.path() + "/").c_str()), 0);
    std::vector<std::string> ui(41, testsupport::bmp32(4, 4, 0x00000000u));
    ui[40] = testsupport::bmp32(40, 20, 0xFFFF0000u);  // the fixed picture, half the display size
    ASSERT_TRUE(testsupport::write_file(dir.path() + "/base/ui.dat", testsupport::raw_archive(ui)));
    ASSERT_EQ(archive_open_kind(ARCHIVE_KIND_UI, 0), 0);
    SAVELOAD_CONFIG* c = cfg_get_saveload();
    c->thumbnails = 1;
    c->fixed_picture = 40;
    c->thumb_w = 80;
    c->thumb_h = 40;
    c->thumb_x = c->thumb_y = 0;
    savegame_get_record()->picture_flag = 1;
    write_save(1, "Fixed");
    open(SAVELOAD_FORM_LOAD, "");
    settle();
    run_to(t + 600);  // the page has slid in
    ASSERT_EQ(mode_get_phase(modes), 2);
    int32_t w = 0, h = 0, pitch = 0;
    const uint32_t* px = gx_frame_lock(&w, &h, &pitch);
    ASSERT_NE(px, nullptr);
    // Slot 0 lies at (50, 100): its picture covers 80 x 40 from there.
    const uint32_t inside = px[size_t(100 + 10) * pitch + 50 + 10], scaled = px[size_t(100 + 30) * pitch + 50 + 70];
    gx_frame_unlock();
    gx_attach_mode_manager(nullptr);
    TearDown();
    gx_shutdown();
    SetUp();
    EXPECT_EQ(inside & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(scaled & 0xFFFFFF, 0xFF0000u);
}

TEST_F(SaveLoadScreen, SaveIntoASlotThenLoadItBack)
{
    syssave_get_settings2()->options307[2] = 1;  // stay after saving
    std::strcpy(savegame_get_record()->summary[0], "Saved game");
    const std::string click = "100 move " + std::to_string(slot_x(1)) + " 120\n+40 button left down\n+40 button left up\n";
    open_and_play(SAVELOAD_FORM_SAVE, click);
    while (t < 1000 && mode_get_phase(modes) != 5) run_to(t + 16);
    // The job writes the copy made when the save started: the record may change meanwhile.
    ASSERT_EQ(mode_get_phase(modes), 5);
    std::strcpy(savegame_get_record()->summary[0], "Changed while saving");
    run_to(t + 1000);
    ASSERT_EQ(mode_manager_current(modes), MODE_SAVELOAD);
    EXPECT_EQ(mode_get_phase(modes), 2);
    ASSERT_TRUE(fs::exists(file(2)));
    EXPECT_EQ(saveload_slot_used(1), 1);
    EXPECT_EQ(saveload_newest_slot(), 1);
    EXPECT_STREQ(saveload_line(1, 0), "Saved game");
    CSAVEDATA_GAME* check = new CSAVEDATA_GAME;
    EXPECT_EQ(savegame_read_validate(1, check, 0, nullptr), 0);
    delete check;
    TearDown();

    // A fresh run: the live record differs until the slot is loaded.
    SetUp();
    t = 0;
    std::strcpy(savegame_get_record()->summary[0], "Other");
    open_and_play(SAVELOAD_FORM_LOAD, click);
    run_to(t + 1000);
    EXPECT_EQ(mode_manager_current(modes), MODE_GAME);
    EXPECT_EQ(g_game_inits, 1);
    EXPECT_EQ(saveload_get_loaded_flag(), 1);
    EXPECT_STREQ(savegame_get_record()->summary[0], "Saved game");
}

TEST_F(SaveLoadScreen, SavingLeavesUnlessAskedToStay)
{
    const std::string click = "100 move " + std::to_string(slot_x(0)) + " 120\n+40 button left down\n+40 button left up\n";
    open_and_play(SAVELOAD_FORM_SAVE, click);
    run_to(t + 1000);
    EXPECT_EQ(mode_manager_current(modes), kHome);
    EXPECT_TRUE(fs::exists(file(1)));
}

TEST_F(SaveLoadScreen, FailedWriteIsReportedAndKeepsTheOldSave)
{
    write_save(1, "Old");
    const std::string before = testsupport::read_file(file(1));
    fs::create_directories(file(1) + ".tmp");  // the writer's temporary file cannot be made
    std::strcpy(savegame_get_record()->summary[0], "New");
    const std::string click = "100 move " + std::to_string(slot_x(0)) + " 120\n+40 button left down\n+40 button left up\n";
    open_and_play(SAVELOAD_FORM_SAVE, click);
    run_to(t + 1000);
    ASSERT_EQ(mode_manager_current(modes), MODE_SAVELOAD);
    EXPECT_EQ(dlg_get_phase(), 1);
    EXPECT_EQ(dlg_get_id(), 2);
    EXPECT_EQ(testsupport::read_file(file(1)), before);
    EXPECT_STREQ(saveload_line(0, 0), "Old");
}

TEST_F(SaveLoadScreen, DeleteRemovesTheSelectedSlotsFile)
{
    SAVELOAD_CONFIG* c = cfg_get_saveload();
    c->slot_dragging = 1;  // the delete button is offered
    c->detail_area = 2;  // hovering a slot selects it
    put_item(76, 500, 400, 100, 60);
    screens_test_dialog_buttons();
    write_save(1, "Doomed");
    write_save(2, "Kept");
    // Hover slot 0, click the delete button, then answer the question with its first button.
    open_and_play(SAVELOAD_FORM_LOAD, "100 move 60 120\n+100 move 530 420\n+40 button left down\n+40 button left up\n"
                                      "+400 move 170 310\n+40 button left down\n+40 button left up\n");
    run_to(t + 2000);
    ASSERT_EQ(mode_manager_current(modes), MODE_SAVELOAD);
    EXPECT_EQ(mode_get_phase(modes), 2);
    EXPECT_FALSE(fs::exists(file(1)));
    EXPECT_TRUE(fs::exists(file(2)));
    EXPECT_EQ(saveload_slot_used(0), 0);
    EXPECT_EQ(saveload_slot_used(1), 1);
    EXPECT_STREQ(saveload_line(0, 0), "No data");
}

// With slot dragging a saved slot follows a press: let go with its centre on the Delete button, it is offered
// for deletion; a press let go where it began is the slot's click (here a load); a drag let go elsewhere
// chooses nothing.
TEST_F(SaveLoadScreen, SlotDraggedOntoDeleteIsOfferedForDeletionAndAReleaseOnItsSlotChoosesIt)
{
    SAVELOAD_CONFIG* c = cfg_get_saveload();
    c->slot_dragging = 1;
    put_item(76, 500, 400, 100, 60);
    screens_test_dialog_buttons();
    write_save(1, "Doomed");
    write_save(2, "Kept");
    // Slot 0 (centre 100, 140) dragged by (450, 290): its centre on Delete; Yes deletes it. Slot 1 dragged
    // to empty space is not loaded.
    open_and_play(SAVELOAD_FORM_LOAD, "100 move 100 120\n+40 button left down\n+40 move 300 250\n+40 move 550 410\n"
                                      "+40 button left up\n+400 move 170 310\n+40 button left down\n+40 button left up\n"
                                      "+600 move 220 120\n+40 button left down\n+40 move 400 300\n+40 button left up\n");
    run_to(t + 2000);
    ASSERT_EQ(mode_manager_current(modes), MODE_SAVELOAD);
    EXPECT_FALSE(fs::exists(file(1)));
    EXPECT_TRUE(fs::exists(file(2)));
    EXPECT_EQ(saveload_slot_used(0), 0);
    EXPECT_EQ(g_game_inits, 0);
    // A press and its release on slot 1 load it.
    ASSERT_EQ(platform::input_script_set_text("100 move 220 120\n+40 button left down\n+40 button left up\n"), 0);
    run_to(t + 2000);
    EXPECT_EQ(mode_manager_current(modes), MODE_GAME);
    EXPECT_EQ(g_game_inits, 1);
}

TEST_F(SaveLoadScreen, ReservedSlotCannotBeSavedIntoAndThePageIsClamped)
{
    cfg_get_saveload()->reserved_slot = 6;  // slot number 6: page 1, position 1
    syssave_get_record()->saveload_word1 = 57;
    open(SAVELOAD_FORM_SAVE, "");
    settle();
    EXPECT_EQ(saveload_current_page(), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 56), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 57), 0);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), SAVELOAD_ITEM_TAB + 0), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), SAVELOAD_ITEM_TAB + 1), 0);  // the current page
}

TEST(SaveLoadFormat, SlotNumbersSummaryLinesAndThumbnails)
{
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    SAVELOAD_CONFIG* c = cfg_get_saveload();
    struct NumberRow {
        int per_page, pages, slot;
        const char* text;
    };
    for (const NumberRow& r : {NumberRow{10, 10, 0, "  1"}, NumberRow{10, 10, 99, "100"}, NumberRow{5, 2, 9, "10"},
                               NumberRow{4, 2, 3, "4"}}) {
        c->slots_per_page = r.per_page;
        c->page_count = r.pages;
        char out[8];
        saveload_number_text(r.slot, out);
        EXPECT_STREQ(out, r.text);
    }

    char l0[96], l1[96];
    saveload_split_summary("abcdef", 6, l0, l1);  // exactly the width: line 1 stays empty
    EXPECT_STREQ(l0, "abcdef");
    EXPECT_STREQ(l1, "");
    saveload_split_summary("ab\x82\xa0" "cd", 3, l0, l1);  // a double-byte character is never split
    EXPECT_STREQ(l0, "ab\x82\xa0");
    EXPECT_STREQ(l1, "cd");
    const std::string longer(300, 'x');
    saveload_split_summary(longer.c_str(), 500, l0, l1);  // a width beyond the line buffer
    EXPECT_EQ(std::strlen(l0), 95u);
    EXPECT_EQ(std::strlen(l1), 95u);

    // A 24-bit BMP of 5 x 2: rows padded to 16 bytes.
    std::vector<uint8_t> bmp(54 + 16 * 2, 0);
    auto put32 = [&](int o, uint32_t v) { std::memcpy(bmp.data() + o, &v, 4); };
    bmp[0] = 'B', bmp[1] = 'M';
    put32(10, 54), put32(14, 40), put32(18, 5), put32(22, 2);
    bmp[28] = 24;
    EXPECT_EQ(saveload_check_thumbnail(bmp.data(), (uint32_t)bmp.size(), 5, 2), 0);
    EXPECT_EQ(saveload_check_thumbnail(bmp.data(), (uint32_t)bmp.size() - 1, 5, 2), 1);
    EXPECT_EQ(saveload_check_thumbnail(bmp.data(), (uint32_t)bmp.size(), 6, 2), 1);
    put32(22, 30000);
    EXPECT_EQ(saveload_check_thumbnail(bmp.data(), (uint32_t)bmp.size(), 5, 30000), 1);
    put32(22, 2);
    bmp[28] = 32;
    EXPECT_EQ(saveload_check_thumbnail(bmp.data(), (uint32_t)bmp.size(), 5, 2), 1);
}

}  // namespace
