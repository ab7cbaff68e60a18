// Save backup: the image of the saves (header, entries by language and slot, what is left out), checks of
// damaged images, and the screen: the restore check on entry, both actions through their questions, busy
// boxes and failure dialogs, and the way back. The saves on disk stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/backup_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "engine/base/block.h"
#include "engine/base/mode_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/Classes/screen_driver.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Start time handed both to the game layer and to the screen driver, which have to agree on it.
constexpr uint32_t kStart = 500000;
constexpr int kHome = 20;  // a stand-in for the title screen
// The time the screens see. It is global so that the captureless clock function in SetUp can
// return it while the driver moves it on through its pointer.
uint32_t g_now = 0;

// File name suffix by language index; language 0 has none.
const char* kSuffix[3] = {"", "_en", "_es"};

struct BackupFixture : testing::Test {
    testsupport::TempDir dir;

    std::string save_dir() const { return dir.path() + "/save"; }
    // Path of a save as the game names it: language 1, number 3 gives /game_en_003.sav in the save
    // folder.
    std::string file(int language, int number) const
    {
        char name[40];
        std::snprintf(name, sizeof name, "/game%s_%03d.sav", kSuffix[language], number);
        return save_dir() + name;
    }

    void SetUp() override
    {
        fs::create_directories(save_dir());
        game_layer_configure(save_dir());
        SAVELOAD_CONFIG* c = cfg_get_saveload();
        c->slots_per_page = 4;
        // 4 slots on each of 2 pages make 8, which is why the tests size buffers for 8 and number
        // 9 counts as out of range.
        c->page_count = 2;  // pages: 8 slots
        syssave_reset();
        savegame_reset();
    }
    // A valid save of a language in slot number `number` (1-based) with a summary text.
    void write_save(int language, int number, const char* summary)
    {
        // The language in force at the time of writing picks the file, so it is switched for this
        // one write and then put back to 0. Slots count from 0 in savegame_write, hence number -
        // 1.
        syssave_set_language(language);
        std::strncpy(savegame_get_record()->summary[0], summary, 47);
        ASSERT_EQ(savegame_write(nullptr, 0, nullptr, number - 1, nullptr), 0);
        syssave_set_language(0);
    }
    // Every file of the save folder and its bytes.
    std::vector<std::pair<std::string, std::string>> snapshot() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : fs::directory_iterator(save_dir()))
            out.emplace_back(e.path().filename().string(), testsupport::read_file(e.path().string()));
        // A directory is listed in no particular order; without sorting, two equal snapshots could
        // compare as different.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Copies the header out of the byte buffer, so that it can be read without regard to the buffer's
// alignment. The buffer must hold at least a whole header.
BACKUP_IMAGE_HEADER header_of(const std::vector<uint8_t>& buf)
{
    BACKUP_IMAGE_HEADER h;
    std::memcpy(&h, buf.data(), sizeof h);
    return h;
}

// The summary of the game save packed at entry i.
std::string unpacked_summary(const std::vector<uint8_t>& buf, const BACKUP_IMAGE_HEADER& h, int i)
{
    // Unpacks the entry into a record of full size and validates it. Failures come back as marker
    // texts, so a comparison with the expected summary fails and shows which step went wrong.
    std::vector<uint8_t> record(sizeof(CSAVEDATA_GAME));
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    const int n = blk_inflate(&codec, record.data(), record.size(), buf.data() + h.offsets[i], size_t(h.sizes[i]));
    if (n != int(record.size())) return "<not unpacked>";
    if (savegame_validate_image(record.data(), record.size(), nullptr) != 0) return "<not valid>";
    return reinterpret_cast<const CSAVEDATA_GAME*>(record.data())->summary[0];
}

using BackupImage = BackupFixture;

TEST_F(BackupImage, PacksTheValidSavesOfEveryLanguageByLanguageAndSlot)
{
    write_save(0, 1, "first");
    write_save(0, 8, "last slot");
    write_save(1, 2, "english");
    write_save(2, 3, "spanish");
    write_save(0, 4, "cut");
    // Cut to 5000 bytes, the save no longer validates, so slot 4 has to be missing from the image.
    fs::resize_file(file(0, 4), 5000);
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, SAVEGAME_SLOT_QUICK, nullptr), 0);  // 000: never a slot
    fs::copy_file(file(0, 1), file(0, 9));  // beyond the slot count
    // Two digits instead of three: not the name of a slot, so it must not be packed.
    fs::copy_file(file(0, 1), save_dir() + "/game_01.sav");
    ASSERT_EQ(syssave_write(), 0);
    // The fields run year, month, day of week, day, hour, minute, second, millisecond: 6 May 2030,
    // 07:08:09. The header has to carry this time for entry 6.
    const SYSTEMTIME stamp{2030, 5, 0, 6, 7, 8, 9, 0};
    std::strcpy(savegame_get_record()->summary[0], "stamped");
    ASSERT_EQ(savegame_write(nullptr, 0, nullptr, 6, &stamp), 0);  // slot 7, with a known file time
    // Changed in memory only, after the last write. Packing reads saves from disk, and the last
    // check makes sure it did not load one over the live record.
    std::strcpy(savegame_get_record()->summary[0], "live record");
    const auto before = snapshot();

    std::vector<uint8_t> buf(backup_buffer_size(8));
    size_t size = 0;
    ASSERT_EQ(backup_build_image(buf.data(), buf.size(), &size), 0);
    EXPECT_EQ(backup_check_image(buf.data(), size), 0);
    const BACKUP_IMAGE_HEADER h = header_of(buf);
    EXPECT_EQ(std::memcmp(h.magic, "ZEM\0", 4), 0);
    EXPECT_EQ(h.kind, 2);
    EXPECT_EQ(h.value150, 150);
    EXPECT_EQ(h.version, 100000);
    // The sum of the parts: 40 bytes of fixed fields, 960 offsets and 960 sizes of 4 bytes each,
    // and 960 file times of 16 bytes: 40 + 3840 + 3840 + 15360 = 23080.
    EXPECT_EQ(h.header_size, 23080);
    EXPECT_GT(h.system_size, 0);

    // The system save unpacks behind the header.
    std::vector<uint8_t> system(sizeof(CSAVEDATA_SYSTEM));
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    EXPECT_EQ(blk_inflate(&codec, system.data(), system.size(), buf.data() + 23080, size_t(h.system_size)),
              int(system.size()));

    // An entry's index is language * 320 + slot, counted from 0: English number 2 sits at 321,
    // Spanish number 3 at 642.
    const std::vector<std::pair<int, std::string>> packed = {
        {0, "first"}, {7, "last slot"}, {6, "stamped"}, {320 + 1, "english"}, {640 + 2, "spanish"}};
    // Follows the furthest byte in use, beginning behind the system save. The reported size must
    // equal it, so the image has no unused tail.
    size_t end = 23080 + size_t(h.system_size);
    for (int i = 0; i < BACKUP_ENTRIES; ++i) {
        const auto it = std::find_if(packed.begin(), packed.end(), [&](const auto& p) { return p.first == i; });
        if (it == packed.end()) {
            // An entry without a save has offset and size 0; this covers the cut, the out-of-range
            // and the misnamed files.
            EXPECT_EQ(h.offsets[i], 0) << "entry " << i;
            EXPECT_EQ(h.sizes[i], 0) << "entry " << i;
            continue;
        }
        EXPECT_GE(size_t(h.offsets[i]), 23080 + size_t(h.system_size));
        EXPECT_EQ(unpacked_summary(buf, h, i), it->second) << "entry " << i;
        end = std::max(end, size_t(h.offsets[i] + h.sizes[i]));
    }
    EXPECT_EQ(size, end);
    EXPECT_EQ(h.file_times[6].wYear, 2030);
    EXPECT_EQ(h.file_times[6].wMinute, 8);
    EXPECT_EQ(snapshot(), before);
    EXPECT_STREQ(savegame_get_record()->summary[0], "live record");
}

TEST_F(BackupImage, BufferSizeAndASmallBufferLeavesSavesOutWithoutOverrunning)
{
    // 409600 bytes for each slot up to a ceiling of 8388608: 20 slots need 8192000, while 21 would
    // need 8601600 and get the ceiling.
    EXPECT_EQ(backup_buffer_size(0), 0u);
    EXPECT_EQ(backup_buffer_size(1), 409600u);
    EXPECT_EQ(backup_buffer_size(20), 8192000u);
    EXPECT_EQ(backup_buffer_size(21), 8388608u);
    EXPECT_EQ(backup_buffer_size(320), 8388608u);

    write_save(0, 1, "one");
    write_save(0, 2, "two");
    std::vector<uint8_t> buf(backup_buffer_size(8));
    size_t size = 0;
    ASSERT_EQ(backup_build_image(buf.data(), buf.size(), &size), 0);
    // End of the header and the packed system save. The small buffers below are measured from
    // here, so that what is added is room for game saves alone.
    const size_t system_end = 23080 + size_t(header_of(buf).system_size);
    // Each save needs room for an incompressible record: with room for one, the second is left out.
    const size_t room = blk_compress_bound(sizeof(CSAVEDATA_GAME));
    // One byte short of the room, even the first save stays out. With 100 bytes to spare the first
    // goes in, and what it leaves is too little for the second.
    for (size_t extra : {room - 1, room + 100}) {
        SCOPED_TRACE(extra);
        std::vector<uint8_t> part(system_end + extra);
        ASSERT_EQ(backup_build_image(part.data(), part.size(), &size), 0);
        const BACKUP_IMAGE_HEADER h = header_of(part);
        EXPECT_EQ(h.sizes[0] != 0, extra >= room);
        EXPECT_EQ(h.sizes[1], 0);
        // Leaving saves out is not an error: the image is still well formed and still passes the
        // check.
        EXPECT_EQ(backup_check_image(part.data(), size), 0);
        EXPECT_LE(size, part.size());
    }
    // The system save needs room for its incompressible record too: one slot's buffer fails as a whole.
    std::vector<uint8_t> small(backup_buffer_size(1));
    EXPECT_EQ(backup_build_image(small.data(), small.size(), &size), 1);
    // Not even the header fits.
    std::vector<uint8_t> tiny(1000);
    EXPECT_EQ(backup_build_image(tiny.data(), tiny.size(), &size), 1);
    EXPECT_EQ(size, 0u);
}

TEST_F(BackupImage, DamagedImagesAreRejected)
{
    write_save(0, 1, "one");
    std::vector<uint8_t> buf(backup_buffer_size(8));
    size_t size = 0;
    ASSERT_EQ(backup_build_image(buf.data(), buf.size(), &size), 0);
    // The untouched image passes, so each rejection below comes from the damage done to it.
    ASSERT_EQ(backup_check_image(buf.data(), size), 0);
    // Overwrites a 32-bit field at a byte offset. The cases use 4 for the kind, 12 for the
    // version, 32 for the header size, 36 for the system size, 40 for the first entry offset and
    // 3880 for the first entry size; entry 5 therefore lies at 60 and 3900.
    auto put = [](std::vector<uint8_t>& b, size_t offset, int32_t v) { std::memcpy(b.data() + offset, &v, 4); };
    const int32_t entry_offset = header_of(buf).offsets[0];
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, size_t&)> damage;
    };
    const Case cases[] = {
        {"shorter than the header", [](std::vector<uint8_t>&, size_t& n) { n = 23079; }},
        {"cut inside the last save", [](std::vector<uint8_t>&, size_t& n) { n -= 1; }},
        {"magic", [](std::vector<uint8_t>& b, size_t&) { b[1] = 'X'; }},
        {"kind", [&](std::vector<uint8_t>& b, size_t&) { put(b, 4, 1); }},
        {"version", [&](std::vector<uint8_t>& b, size_t&) { put(b, 12, 99999); }},
        {"header size", [&](std::vector<uint8_t>& b, size_t&) { put(b, 32, 40); }},
        {"system size past the end", [&](std::vector<uint8_t>& b, size_t&) { put(b, 36, 0x7fffffff); }},
        {"entry inside the header", [&](std::vector<uint8_t>& b, size_t&) { put(b, 40, 100); }},
        {"negative entry size", [&](std::vector<uint8_t>& b, size_t&) { put(b, 3880, -5); }},
        {"entry size overflowing", [&](std::vector<uint8_t>& b, size_t&) { put(b, 3880, 0x7fffffff); }},
        {"entry with a size but no offset", [&](std::vector<uint8_t>& b, size_t&) { put(b, 40 + 4 * 5, 0), put(b, 3880 + 4 * 5, 10); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a clean copy. The length is passed on its own, so a case can
        // shorten the image just by stating a smaller size.
        std::vector<uint8_t> copy(buf.begin(), buf.begin() + size);
        size_t n = size;
        c.damage(copy, n);
        EXPECT_EQ(backup_check_image(copy.data(), n), 1) << c.what;
    }
    EXPECT_GT(entry_offset, 23080);
    EXPECT_EQ(backup_check_image(nullptr, size), 1);
}

// ---- the screen ----

void put_item(int item, int x, int y, int w, int h)
{
    HIT_AREA& e = cfg_get_backup()->items[item];
    e.x = x, e.y = y, e.w = w, e.h = h;
}

// Fills the four columns of a text row with texts that name their origin, such as "r640-3", so a
// dialog line shows which row and column it was taken from.
void put_row(int row, const char* prefix)
{
    for (int col = 0; col < 4; ++col) cfg_put_text(row, col, (std::string(prefix) + std::to_string(col)).c_str());
}

// Adds the running screen to the save folder: a mode manager with a home mode to return to, a
// worker thread for the jobs and a driver that plays clicks and keys frame by frame.
struct BackupScreen : BackupFixture, SCREEN_DRIVER {
    CWORKER_THREAD worker;

    void SetUp() override
    {
        BackupFixture::SetUp();
        screens_test_dialog_buttons();
        BACKUP_CONFIG* b = cfg_get_backup();
        b->background = -1;
        b->decoration_picture = -1;
        b->button_picture = -1;
        b->info_font = -1;
        b->music = -1;
        // Three buttons below each other: back up, restore and back. The clicks at (460, 60),
        // (460, 110) and (460, 160) land inside them in that order.
        put_item(8, 450, 50, 100, 40);
        put_item(9, 450, 100, 100, 40);
        put_item(10, 450, 150, 100, 40);
        for (int row : {632, 640, 648, 649, 650, 658, 659}) put_row(row, ("r" + std::to_string(row) + "-").c_str());
        workbuf_alloc(workbuf_a(), 4096);
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart, true);
        mode_register(modes, kHome, [] {}, [] {}, [] {});
        clock_start = kStart;
        now = &g_now;
        // Game time is moved by the driver and costs no real time, while a job on the worker does.
        // Outside the menu phase (2) each frame therefore sleeps a millisecond; otherwise
        // run_until could use up its frames before the job is done.
        after_frame = [this] {
            // The jobs run on the worker thread.
            if (mode_manager_current(modes) == MODE_BACKUP && mode_get_phase(modes) != 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    void TearDown() override { game_layer_stop(modes, &worker); }
    // Goes through the home mode first, so that the screen has a caller to go back to.
    void open()
    {
        mode_change_now(modes, kHome);
        mode_change_now(modes, MODE_BACKUP);
        ASSERT_EQ(mode_manager_current(modes), MODE_BACKUP);
    }
    // True once the given dialog is up and in state 1, which the tests wait for before they click.
    // The busy boxes are recognised by phase and id alone.
    bool dialog(int id) { return dlg_get_phase() == 1 && dlg_get_id() == id && dlg_get_state() == 1; }
    bool in_menu() { return mode_get_phase(modes) == 2 && dlg_get_phase() == 0; }
    // Opens the screen and lets the restore check on entry run.
    void open_to_menu()
    {
        open();
        ASSERT_TRUE(run_until([&] { return in_menu(); }));
    }
};

TEST_F(BackupScreen, EntryRunsTheRestoreCheckThenTheMenu)
{
    // Marks the running game, so that the 0 at the end shows that the check on entry has reset it.
    savegame_var_set(5, 77);
    open();
    EXPECT_EQ(backup_check_on_entry(), 1);
    ASSERT_TRUE(run_until([&] { return dlg_get_phase() == 1; }));
    // Phase 4 with dialog 4 is the busy box of the restore job. On entry its text comes from row
    // 632, after a restore chosen in the menu from row 658. The buttons stay disabled until the
    // menu is reached.
    EXPECT_EQ(mode_get_phase(modes), 4);
    EXPECT_EQ(dlg_get_id(), 4);
    EXPECT_STREQ(dlg_line(0), "r632-0");
    for (int item : {8, 9, 10}) EXPECT_EQ(hit_is_enabled(hit_list_global(), item), 0);
    ASSERT_TRUE(run_until([&] { return in_menu(); }));
    EXPECT_EQ(backup_check_on_entry(), 0);
    EXPECT_EQ(backup_result_row(), 659);
    for (int item : {8, 9, 10}) EXPECT_EQ(hit_is_enabled(hit_list_global(), item), 1);
    EXPECT_EQ(savegame_var_get(5), 0);  // the game is back in its title state
}

TEST_F(BackupScreen, BackUpAsksThenBuildsTheImageAndReportsTheFailure)
{
    write_save(0, 1, "one");
    write_save(1, 3, "three");
    ASSERT_EQ(syssave_write(), 0);
    const auto before = snapshot();
    open_to_menu();
    click(460, 60);
    ASSERT_TRUE(run_until([&] { return dialog(0); }));
    EXPECT_STREQ(dlg_line(0), "r640-0");
    EXPECT_STREQ(dlg_line(3), "r640-3");
    click(150, 300);  // yes
    // "Yes" leads to the busy box (1, row 648) while the job runs and then to the failure notice
    // (2, row 649).
    ASSERT_TRUE(run_until([&] { return dlg_get_phase() == 1 && dlg_get_id() == 1; }));
    EXPECT_STREQ(dlg_line(0), "r648-0");
    ASSERT_TRUE(run_until([&] { return dialog(2); }));
    EXPECT_STREQ(dlg_line(0), "r649-0");
    EXPECT_EQ(mode_get_phase(modes), 6);
    ASSERT_NE(backup_buffer(), nullptr);
    // The buffer is still held while the notice is up, so the image can be examined: it is
    // complete and contains both saves, although the screen reports a failure.
    EXPECT_EQ(backup_check_image(backup_buffer(), backup_image_size()), 0);
    BACKUP_IMAGE_HEADER h;
    std::memcpy(&h, backup_buffer(), sizeof h);
    EXPECT_NE(h.sizes[0], 0);
    EXPECT_NE(h.sizes[320 + 2], 0);
    click(370, 300);  // the notice's one button
    ASSERT_TRUE(run_until([&] { return in_menu(); }));
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 8), 1);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BackupScreen, ClosingTheProgramDuringABackupWaitsForTheJob)
{
    // n % 3 spreads the eight saves over the three languages: 3 and 6 go to language 0, 1, 4 and 7
    // to language 1, the others to language 2.
    for (int n = 1; n <= 8; ++n) write_save(n % 3, n, "save");
    open_to_menu();
    click(460, 60);
    ASSERT_TRUE(run_until([&] { return dialog(0); }));
    click(150, 300);
    // Phase 3 is the running backup job; the close comes as soon as it is seen. Nothing is
    // asserted afterwards: the test holds when closing and the teardown that follows both finish.
    ASSERT_TRUE(run_until([&] { return mode_get_phase(modes) == 3; }));
    // The program closes the screens while the worker still packs into the buffer, then the worker.
    mode_manager_term(modes);
}

TEST_F(BackupScreen, RestoreAsksThenShowsTheResultAndDeclinedQuestionsChangeNothing)
{
    write_save(0, 2, "two");
    const auto before = snapshot();
    open_to_menu();
    // "No" to the backup question leaves the menu as it was.
    click(460, 60);
    ASSERT_TRUE(run_until([&] { return dialog(0); }));
    click(260, 300);
    ASSERT_TRUE(run_until([&] { return in_menu(); }));
    // Declining must not start the job, so there is no image.
    EXPECT_EQ(backup_image_size(), 0u);

    // Set after the check on entry, which would have cleared it. The 0 further down therefore
    // comes from the restore started here.
    savegame_var_set(5, 77);
    click(460, 110);
    ASSERT_TRUE(run_until([&] { return dialog(3); }));
    EXPECT_STREQ(dlg_line(0), "r650-0");
    click(150, 300);
    ASSERT_TRUE(run_until([&] { return dlg_get_phase() == 1 && dlg_get_id() == 4; }));
    EXPECT_STREQ(dlg_line(0), "r658-0");
    ASSERT_TRUE(run_until([&] { return dialog(5); }));
    EXPECT_STREQ(dlg_line(0), "r659-0");
    EXPECT_STREQ(dlg_line(3), "r659-3");  // no error code: the row's own last line
    EXPECT_EQ(backup_error_code(), 0);
    EXPECT_EQ(savegame_var_get(5), 0);
    click(370, 300);
    ASSERT_TRUE(run_until([&] { return in_menu(); }));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BackupScreen, BackOrCancelReturnsToTheCaller)
{
    // Both ways out run in one test, so the second round also shows that the screen can be opened
    // again after it was left.
    for (const char* how : {"click", "cancel"}) {
        SCOPED_TRACE(how);
        open_to_menu();
        if (std::string(how) == "click") click(460, 160);
        else play("20 key ESCAPE down\n+40 key ESCAPE up\n");
        ASSERT_TRUE(run_until([&] { return mode_manager_current(modes) != MODE_BACKUP; }));
        EXPECT_EQ(mode_manager_current(modes), kHome);
        // The buffer belongs to the open screen and is given up on leaving.
        EXPECT_EQ(backup_buffer(), nullptr);
    }
}

}  // namespace
