// Extras menu, chapter select and manual: entries that unlock, where each choice leads, paging, leaving,
// and damaged tables that must not take the screens down.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/mode/chapter_screen.h"
#include "Classes/mode/extras_screen.h"
#include "Classes/mode/manual_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/music_room.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/title_screen.h"
#include "engine/base/mode_manager.h"
#include "engine/base/worker_thread.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/Classes/game_layer_fixture.h"

namespace {

// The fake clock runs from this value, while the time given to the mode manager counts from 0. In
// frame() the clock is therefore kStart + t and g_now is t.
constexpr uint32_t kStart = 500000;
// Global because the time callback handed to the game layer is a lambda without captures and can
// read nothing of the fixture.
uint32_t g_now = 0;
int g_entered[32];

// Stand-ins for the screens the menus lead to: each counts its inits.
template <int M>
void stand_in_init() { ++g_entered[M]; }
void nothing() {}

// Writes just the rectangle and leaves the other fields of the area as they were configured.
void put_item(HIT_AREA* items, int item, int x, int y, int w, int h)
{
    HIT_AREA& e = items[item];
    e.x = x, e.y = y, e.w = w, e.h = h;
}

// A time with "+" counts from the line before: the pointer moves at 100 ms, the button goes down
// at 140 and up at 180. The pointer is in place before the press.
std::string click_at(int x, int y)
{
    return "100 move " + std::to_string(x) + " " + std::to_string(y) + "\n+40 button left down\n+40 button left up\n";
}

struct MenuScreens : testing::Test {
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    // Milliseconds of frames so far. SetUp does not reset it, so it keeps growing in tests that
    // repeat the set-up, and limits are given as t plus a span.
    uint32_t t = 0;

    void SetUp() override
    {
        game_layer_configure("/tmp", {.right_button_cancel = false, .renderer = true});
        cfg_data()->system.wait_indicator[4] = -1;
        // A repeated SetUp also starts the counts again, so expected counts hold for one case and
        // not for the whole test.
        std::memset(g_entered, 0, sizeof g_entered);
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart);
        // Registered after the layer has started, so that these take the place of the handlers for
        // those modes.
        mode_register(modes, MODE_TITLE, stand_in_init<MODE_TITLE>, nothing, nothing);
        mode_register(modes, MODE_GAME, stand_in_init<MODE_GAME>, nothing, nothing);
        mode_register(modes, MODE_SCENE, stand_in_init<MODE_SCENE>, nothing, nothing);
        mode_register(modes, MODE_MUSIC, stand_in_init<MODE_MUSIC>, nothing, nothing);
        mode_register(modes, 20, stand_in_init<20>, nothing, nothing);
    }
    void TearDown() override
    {
        game_layer_stop(modes, &worker);
        // This word belongs to the system save and outlives the game layer, so a kept background
        // must not be reported to the next test.
        syssave_runtime_word_set(0);
    }
    int current() { return mode_manager_current(modes); }
    int phase() { return mode_get_phase(modes); }
    void frame()
    {
        // One frame is 16 ms. Both times are moved before the manager runs, so the screen and the
        // clock agree within the frame.
        t += 16;
        g_now = t;
        clock_fake_set(kStart + t);
        mode_manager_run(modes);
        // Loads run on the worker thread: give it time in the loading phases.
        if (phase() <= 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Frames while `mode` is shown, until `until` ms.
    void run_to(int mode, uint32_t until)
    {
        while (t < until && current() == mode && !modes->quit_flag) frame();
    }
    // Frames until the screen is in phase `wanted` (the loads run on the worker thread).
    bool settle(int mode, int wanted)
    {
        // The limit turns a load that never ends into a failed check instead of a hang. A change
        // of mode or a quit also ends the wait.
        for (int i = 0; i < 3000 && phase() != wanted && current() == mode && !modes->quit_flag; ++i) frame();
        // The loop can stop for several reasons, so mode and phase are both tested again.
        return current() == mode && phase() == wanted;
    }
    void enter(int mode)
    {
        // Input is restarted with an empty script, so keys or a held button from the screen before
        // cannot reach the new one.
        game_input_term();
        // An ASSERT that fails in a helper leaves the helper only; the test itself goes on to its
        // next check.
        ASSERT_EQ(platform::input_script_set_text(""), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        mode_change_now(modes, mode);
        ASSERT_EQ(current(), mode);
    }
    // The script calls `mode` over the game screen.
    void call_from_game(int mode)
    {
        game_input_term();
        ASSERT_EQ(platform::input_script_set_text(""), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        mode_change_now(modes, MODE_GAME);
        // A call keeps the game screen waiting underneath. Closing the called screen returns there
        // without a second init, which is why tests expect g_entered[MODE_GAME] to stay 1.
        ASSERT_EQ(mode_call(modes, mode), 0);
        ASSERT_EQ(current(), mode);
    }
    // Plays the input (times from now) and runs `ms` of frames.
    void play(int mode, const std::string& input, uint32_t ms = 1000)
    {
        // Replaces the script, so a test must let the earlier input finish first. The frames end
        // early once the screen is left, or the input could act on the next one.
        ASSERT_EQ(platform::input_script_set_text(input.c_str()), 0);
        run_to(mode, t + ms);
    }
};

// ---- extras menu ----

EXTRAS_CONFIG* extras() { return cfg_get_extras(); }
// Entry i has its action here, its click area at 8 + i and its unlock flag at 832 + i. A test sets
// the flag itself.
void extras_entry(int i, int code, int argument)
{
    extras()->action[i] = code;
    extras()->argument[i] = argument;
}

struct ExtrasMenu : MenuScreens {
    void SetUp() override
    {
        MenuScreens::SetUp();
        // -1 means none, so the menu opens without a picture or music to be found.
        extras()->background = -1;
        extras()->button_picture = -1;
        extras()->music = -1;
        // Areas 8 to 23 are the sixteen entries in one row and 24 is the back button, whose centre
        // is (615, 455).
        for (int i = 0; i < 16; ++i) put_item(extras()->items, 8 + i, 20 + 40 * i, 100, 30, 30);
        put_item(extras()->items, 24, 600, 440, 30, 30);
        // Makes the title the screen that the menu was opened from. It also counts as the first
        // init of the title.
        mode_change_now(modes, MODE_TITLE);
        game_set_play_from_extras(0);
    }
    void open()
    {
        enter(MODE_EXTRAS);
        // Phase 2 is where this menu takes input; clicks before it would fall into loading or
        // fading.
        ASSERT_TRUE(settle(MODE_EXTRAS, 2));
    }
    // The centre of an area: it starts at 20 + 40 i and is 30 wide, so entry 2 is clicked at x =
    // 115.
    static int entry_x(int i) { return 35 + 40 * i; }
};

TEST_F(ExtrasMenu, LockedEntriesAreNotSelectable)
{
    // Entries 0 and 2 are unlocked and entry 1 is not, though all three have an action. What
    // differs below is therefore the flag alone.
    syssave_flag_set(832 + 0, 1);
    syssave_flag_set(832 + 2, 1);
    for (int i = 0; i < 3; ++i) extras_entry(i, 20, 0);
    open();
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 8), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 9), 0);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 10), 1);
    // The back button needs no flag.
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 24), 1);
    play(MODE_EXTRAS, click_at(entry_x(1), 110));
    EXPECT_EQ(current(), MODE_EXTRAS);
    // The count proves that the locked entry did not start screen 20 at all, not merely that the
    // menu is shown now.
    EXPECT_EQ(g_entered[20], 0);
    play(MODE_EXTRAS, click_at(entry_x(2), 110));
    EXPECT_EQ(current(), 20);
    EXPECT_EQ(g_entered[20], 1);
}

TEST_F(ExtrasMenu, EachActionLeadsWhereItSays)
{
    struct Case {
        int code, argument;
        int mode;  // where the menu ends up
        int var, value;  // a game variable the action sets (-1 none)
    } cases[] = {
        {2, 7, MODE_GAME, 2038, 7},     // play from a point of the story
        {7, 1, MODE_SCENE, -1, 0},      // the scene list
        {6, 1, MODE_MUSIC, -1, 0},      // the music room in its second layout
        {20, 0, 20, -1, 0},             // any other screen by its number
        {31, 1, MODE_EXTRAS, -1, 0},    // the notice only for argument 0
        {11, 0, MODE_EXTRAS, -1, 0},    // a screen that is not there
        {9, 0, MODE_EXTRAS, -1, 0},     // itself
        {-3, 0, MODE_EXTRAS, -1, 0},
        {104, 500, MODE_EXTRAS, -1, 0},  // a link past the link table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A case may have left the menu, so the next one gets a new layer and fresh tables. The
        // test framework runs the first SetUp and the last TearDown itself.
        TearDown();
        SetUp();
        // Set after SetUp and before the menu opens, which is when the entry is made selectable.
        syssave_flag_set(832 + 3, 1);
        extras_entry(3, c.code, c.argument);
        open();
        play(MODE_EXTRAS, click_at(entry_x(3), 110));
        EXPECT_EQ(current(), c.mode);
        if (c.mode == MODE_EXTRAS) {
            // A refused action must bring the menu back to taking input, not leave it stuck in a
            // fade.
            EXPECT_EQ(phase(), 2);
        }
        if (c.var >= 0) {
            EXPECT_EQ(savegame_var_get(c.var), c.value);
        }
        // Code 2 alone marks the game as started from the extras. The others must leave the mark
        // at 0.
        EXPECT_EQ(game_is_play_from_extras(), c.code == 2 ? 1 : 0);
        if (c.code == 6) {
            EXPECT_EQ(music_get_variant(), 1);
        }
    }
}

TEST_F(ExtrasMenu, ManualIsOpenedAsFromTheExtras)
{
    syssave_flag_set(832, 1);
    extras_entry(0, 15, 0);
    mode_register(modes, MODE_MANUAL, stand_in_init<MODE_MANUAL>, nothing, nothing);
    open();
    play(MODE_EXTRAS, click_at(entry_x(0), 110), 600);
    EXPECT_EQ(current(), MODE_MANUAL);
    // 998 is the value by which the manual knows that it must go back to the extras.
    EXPECT_EQ(savegame_var_get(2040), 998);
}

TEST_F(ExtrasMenu, CancelAndBackReturnToTheTitle)
{
    for (const std::string& input : {std::string("100 key ESCAPE down\n+40 key ESCAPE up\n"), click_at(615, 455)}) {
        TearDown();
        SetUp();
        open();
        play(MODE_EXTRAS, input);
        EXPECT_EQ(current(), MODE_TITLE);
        EXPECT_EQ(g_entered[MODE_TITLE], 2);  // the set-up's title and the return
    }
}

TEST_F(ExtrasMenu, SharedBackgroundStaysFromTheTitleAndBack)
{
    cfg_data()->title.shares_background = 1;
    extras()->shares_background = 1;
    ASSERT_EQ(gx_create_texture(600, 8, 8, 0), 0);  // the title's background, left loaded for the next screen
    // The word is 1 while the background is handed from one screen to the next. It has to be set
    // before the menu opens.
    syssave_runtime_word_set(1);
    open();
    EXPECT_EQ(syssave_pair_flag_get(), 1);  // the fades change only the buttons
    EXPECT_TRUE(gx_texture_exists(600));
    play(MODE_EXTRAS, "100 key ESCAPE down\n+40 key ESCAPE up\n");
    EXPECT_EQ(current(), MODE_TITLE);
    // Texture and word have to survive together: the title relies on the word to find the
    // background still loaded.
    EXPECT_TRUE(gx_texture_exists(600));
    EXPECT_EQ(syssave_runtime_word_get(), 1);

    // Without the title's switch the background goes with the menu.
    cfg_data()->title.shares_background = 0;
    // Texture and word are still there from the first half, so this opening starts with a kept
    // background and must let go of it when it closes.
    open();
    play(MODE_EXTRAS, "100 key ESCAPE down\n+40 key ESCAPE up\n");
    EXPECT_FALSE(gx_texture_exists(600));
    EXPECT_EQ(syssave_runtime_word_get(), 0);
}

TEST_F(ExtrasMenu, DamagedTableDoesNotTakeTheMenuDown)
{
    // Each entry is unlocked, so that the clicks get as far as the damaged action codes and are
    // not stopped by a lock.
    for (int i = 0; i < 16; ++i) {
        syssave_flag_set(832 + i, 1);
        extras_entry(i, 0x7fffffff - i, -0x7fffffff);
    }
    extras()->background = 0x40000000;  // no such pictures
    extras()->button_picture = -77;
    extras()->help_on = 1;
    for (int v = 0; v < 8; ++v) {
        // A width of 0 and a negative height would do harm if the menu divided by them or used
        // them as sizes unchecked.
        extras()->background_variants[v].width = 0;
        extras()->background_variants[v].height = -1;
        extras()->background_variants[v].value = 99999;
    }
    // Sets every byte of the alignment table to 0xff, far from any ordinary setting.
    std::memset(extras()->align, 0xff, sizeof extras()->align);
    open();
    std::string input;
    for (int i = 0; i < 16; ++i) input += click_at(entry_x(i), 110);
    play(MODE_EXTRAS, input, 6000);
    // No damaged action may lead away from the menu.
    EXPECT_EQ(current(), MODE_EXTRAS);
    EXPECT_FALSE(modes->quit_flag);
}

// ---- chapter select ----

CHAPTER_CONFIG* chapter() { return cfg_get_chapter(); }
// The values are given by position, so they depend on the order of the fields in CHAPTER_ENTRY. By
// default a chapter has no confirmation (-1).
void chapter_entry(int i, int kind, int page, int locked_style = 0, int confirmation = -1)
{
    chapter()->entries[i] = CHAPTER_ENTRY{kind, locked_style, 0, page, 0, 0, confirmation};
}
// Eight chapters stand in a row. Chapter 9 is in column 1 of row 1, so its centre is (75, 155).
int entry_x(int i) { return 35 + 40 * (i % 8); }
int entry_y(int i) { return 115 + 40 * (i / 8); }

struct ChapterSelect : MenuScreens {
    void SetUp() override
    {
        MenuScreens::SetUp();
        chapter()->page_style = 1;  // page buttons
        chapter()->back_button = 1;
        chapter()->entry_picture = -1;
        chapter()->choice_sound = -1;
        for (int p = 0; p < 16; ++p) {
            chapter()->page_picture_a[p] = -1;
            chapter()->page_picture_b[p] = -1;
            chapter()->page_music[p] = -1;
        }
        // Areas 0 to 15 are the page buttons. Button 1 has its centre at (75, 35).
        for (int i = 0; i < 16; ++i) put_item(chapter()->items, i, 20 + 40 * i, 20, 30, 30);
        // Chapter i has area 16 + i, so chapter 1 is area 17. The positions must match entry_x and
        // entry_y.
        for (int i = 0; i < 32; ++i) put_item(chapter()->items, 16 + i, 20 + 40 * (i % 8), 100 + 40 * (i / 8), 30, 30);
        put_item(chapter()->items, 48, 600, 440, 30, 30);
        // The message dialog's buttons at (120 + 110 c, 290): yes at (150, 300), a notice's button at (370, 300).
        screens_test_dialog_buttons();
        // Backing out writes 0 and a choice writes the chapter's number plus one. -5 is neither,
        // so it shows that the screen wrote nothing.
        savegame_var_set(2040, -5);
        // -1 stands for no argument; a value from an earlier test would pick the first page.
        game_set_call_argument(-1);
    }
    void open()
    {
        call_from_game(MODE_CHAPTER);
        // Input is taken in phase 3 here, unlike in the extras menu, where it is phase 2.
        ASSERT_TRUE(settle(MODE_CHAPTER, 3));
    }
};

TEST_F(ChapterSelect, OnlyOpenedChaptersCanBeChosen)
{
    chapter_entry(0, 1, 0);
    chapter_entry(1, 1, 0, 1);  // locked, drawn dimmed
    chapter_entry(2, 1, -1);    // on every page
    // Flag 2006 + i opens chapter i. Chapter 1 gets no flag below.
    savegame_flag_set(2006 + 0, 1);
    savegame_flag_set(2006 + 2, 1);
    open();
    // The chapter on every page adds no page of its own.
    EXPECT_EQ(chapter_page_count(), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 16), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 17), 0);
    play(MODE_CHAPTER, click_at(entry_x(1), entry_y(1)));
    EXPECT_EQ(current(), MODE_CHAPTER);
    EXPECT_EQ(savegame_var_get(2040), -5);
    play(MODE_CHAPTER, click_at(entry_x(2), entry_y(2)));
    // Back in the game screen without its init running again.
    EXPECT_EQ(current(), MODE_GAME);
    EXPECT_EQ(g_entered[MODE_GAME], 1);
    // The script gets the index plus one, since 0 already means that nothing was chosen: chapter 2
    // gives 3.
    EXPECT_EQ(savegame_var_get(2040), 3);
}

TEST_F(ChapterSelect, BackingOutSetsZeroOnlyWithABackButton)
{
    chapter_entry(0, 1, 0);
    struct Case {
        int back;
        std::string input;
        int mode, value;
    } cases[] = {
        {1, "100 key ESCAPE down\n+40 key ESCAPE up\n", MODE_GAME, 0},
        {1, click_at(615, 455), MODE_GAME, 0},
        {0, "100 key ESCAPE down\n+40 key ESCAPE up\n", MODE_CHAPTER, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TearDown();
        SetUp();
        chapter_entry(0, 1, 0);
        // Without the button there is no way back by Escape either: the third case stays in the
        // screen and the variable keeps its -5.
        chapter()->back_button = c.back;
        open();
        play(MODE_CHAPTER, c.input);
        EXPECT_EQ(current(), c.mode);
        EXPECT_EQ(savegame_var_get(2040), c.value);
    }
}

TEST_F(ChapterSelect, PagesTurnKeepAnUnchangedPictureAndAreRemembered)
{
    chapter_entry(0, 1, 0);
    chapter_entry(1, 1, 1);
    chapter_entry(2, 1, 2);
    for (int i = 0; i < 3; ++i) savegame_flag_set(2006 + i, 1);
    chapter()->page_picture_a[0] = 5;  // picture A: the same on pages 0 and 1
    chapter()->page_picture_a[1] = 5;
    chapter()->page_picture_b[0] = 6;  // picture B: another one on page 1
    chapter()->page_picture_b[1] = 7;
    open();
    EXPECT_EQ(chapter_page(), 0);
    EXPECT_EQ(chapter_page_count(), 3);
    // The slots before the turn. The same slot afterwards means the picture was kept, and another
    // slot means a new one was loaded.
    const int slot_a = chapter_page_picture_slot(0), slot_b = chapter_page_picture_slot(1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 0), 0);  // the current page's button
    play(MODE_CHAPTER, click_at(75, 35));                 // page button 1
    // A turn passes through other phases while it loads, and input or checks in between would be
    // too early.
    ASSERT_TRUE(settle(MODE_CHAPTER, 3));
    EXPECT_EQ(chapter_page(), 1);
    EXPECT_EQ(chapter_page_picture(0), 5);
    EXPECT_EQ(chapter_page_picture_slot(0), slot_a);
    EXPECT_EQ(chapter_page_picture(1), 7);
    // The new picture gets a slot of its own rather than the one that held the old picture.
    EXPECT_NE(chapter_page_picture_slot(1), slot_b);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 16), 0);  // page 0's entry
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 17), 1);
    // Page keys stop at the last page.
    play(MODE_CHAPTER, "100 key NEXT down\n+40 key NEXT up\n+200 key NEXT down\n+40 key NEXT up\n");
    ASSERT_TRUE(settle(MODE_CHAPTER, 3));
    EXPECT_EQ(chapter_page(), 2);
    // Page 2 names no picture, so the one shared by pages 0 and 1 must be gone.
    EXPECT_EQ(chapter_page_picture(0), -1);
    play(MODE_CHAPTER, "100 key ESCAPE down\n+40 key ESCAPE up\n");
    ASSERT_EQ(current(), MODE_GAME);
    // The next opening shows the page shown last.
    open();
    EXPECT_EQ(chapter_page(), 2);
}

TEST_F(ChapterSelect, CallArgumentPicksTheFirstPage)
{
    // No chapter is opened by a flag here, yet page 2 can be reached: locked chapters count
    // towards the pages too.
    for (int i = 0; i < 3; ++i) chapter_entry(i, 1, i);
    // Past the last page (or none given) the page shown last time comes back.
    struct Case {
        int argument, page;
    } cases[] = {{2, 2}, {9, 2}, {-1, 2}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Set before opening, because the first page is picked while the screen starts.
        game_set_call_argument(c.argument);
        open();
        EXPECT_EQ(chapter_page(), c.page);
        play(MODE_CHAPTER, "100 key ESCAPE down\n+40 key ESCAPE up\n");
        ASSERT_EQ(current(), MODE_GAME);
    }
}

TEST_F(ChapterSelect, ConfirmationAsksFirst)
{
    // The last argument is the confirmation, and the dialog reports it as its id: 0 asks a
    // question, 2 is a notice.
    chapter_entry(0, 1, 0, 0, 0);
    chapter_entry(1, 1, 0, 0, 2);  // a notice: nothing starts
    savegame_flag_set(2006, 1);
    savegame_flag_set(2007, 1);
    cfg_put_text(589, 0, "Start here?");
    open();
    // 500 ms is enough for the dialog to open. The chapter screen stays the current mode beneath
    // it, so play() does not stop early.
    play(MODE_CHAPTER, click_at(entry_x(0), entry_y(0)), 500);
    EXPECT_EQ(dlg_get_phase(), 1);
    EXPECT_EQ(dlg_get_id(), 0);
    // Escape answers the dialog and not the screen under it. Otherwise the screen would close and
    // the variable would become 0.
    play(MODE_CHAPTER, "100 key ESCAPE down\n+40 key ESCAPE up\n");
    EXPECT_EQ(current(), MODE_CHAPTER);
    EXPECT_EQ(mode_get_phase(modes), 3);
    EXPECT_EQ(savegame_var_get(2040), -5);
    play(MODE_CHAPTER, click_at(entry_x(1), entry_y(1)), 500);
    EXPECT_EQ(dlg_get_id(), 2);
    // A notice has one button. Pressing it closes the dialog and starts nothing, although the
    // chapter is open.
    play(MODE_CHAPTER, "100 move 370 300\n+40 button left down\n+40 button left up\n");
    EXPECT_EQ(current(), MODE_CHAPTER);
    EXPECT_EQ(dlg_get_phase(), 0);
    EXPECT_EQ(savegame_var_get(2040), -5);
    // The same chapter can be asked about again after it was refused, and "yes" then gives chapter
    // 0 its value 1.
    play(MODE_CHAPTER, click_at(entry_x(0), entry_y(0)), 500);
    play(MODE_CHAPTER, "100 move 150 300\n+40 button left down\n+40 button left up\n");
    EXPECT_EQ(current(), MODE_GAME);
    EXPECT_EQ(savegame_var_get(2040), 1);
}

TEST_F(ChapterSelect, DamagedTableDoesNotTakeTheScreenDown)
{
    for (int i = 0; i < 32; ++i) {
        // The page is i * 1000 - 7, so chapter 0 is on page -7 and chapter 1 on page 993. Both lie
        // outside the sixteen pages.
        chapter()->entries[i] = CHAPTER_ENTRY{i % 2 ? 6 : 1, 2, 1, i * 1000 - 7, -0x7fffffff, 0, 0x7ffffff0};
        savegame_flag_set(2006 + i, 1);
    }
    // Replaces one damaged row with an otherwise good chapter on page 0, so that a click can
    // really get to the bad confirmation.
    chapter_entry(3, 1, 0, 0, 0x7ffffff0);  // a confirmation row past the text table
    for (int p = 0; p < 16; ++p) chapter()->page_picture_a[p] = 0x7fffffff - p;
    chapter()->page_style = 5;
    chapter()->help_on = 1;
    std::memset(chapter()->align, 0xff, sizeof chapter()->align);
    open();
    // However wild the page numbers are, the count must stay within the page table.
    EXPECT_GE(chapter_page_count(), 1);
    EXPECT_LE(chapter_page_count(), 16);
    std::string input;
    for (int i = 0; i < 8; ++i) input += click_at(entry_x(i), entry_y(i));
    // Page buttons and a page key follow the chapters, so turning runs over the damaged pictures
    // as well.
    input += click_at(35, 35) + click_at(75, 35) + "100 key NEXT down\n+40 key NEXT up\n";
    play(MODE_CHAPTER, input, 5000);
    EXPECT_FALSE(modes->quit_flag);
}

// ---- manual ----

MANUAL_CONFIG* manual() { return cfg_get_manual(); }

struct ManualScreen : MenuScreens {
    void SetUp() override
    {
        MenuScreens::SetUp();
        manual()->page_style = 5;     // previous and next buttons
        manual()->page_count = 3;  // pages
        // -1 gives the pages no picture; the tests look at page numbers and buttons only.
        for (int p = 0; p < 8; ++p) manual()->pages[p] = -1;
        // Area 0 is previous, clicked at (35, 35), and area 1 is next, at (75, 35). Area 24 is
        // close, at (615, 455).
        put_item(manual()->items, 0, 20, 20, 30, 30);
        put_item(manual()->items, 1, 60, 20, 30, 30);
        put_item(manual()->items, 24, 600, 440, 30, 30);
        // 0 is how the variable stands when neither the extras nor an earlier manual has written
        // to it.
        savegame_var_set(2040, 0);
        // Needed as a place to return to; the real extras menu would load its own tables.
        mode_register(modes, MODE_EXTRAS, stand_in_init<MODE_EXTRAS>, nothing, nothing);
    }
    bool input_phase() { return settle(MODE_MANUAL, 3); }
    bool close_enabled() { return hit_is_enabled(hit_list_global(), 24) != 0; }
};

TEST_F(ManualScreen, ScriptCallHoldsCloseUntilTheLastPageButCancelCloses)
{
    manual()->close_on_last_page = 1;
    manual()->over_opener = 1;  // drawn over the game
    // The manual is called over the game, so closing has to return there and the close button can
    // be held back.
    call_from_game(MODE_MANUAL);
    ASSERT_TRUE(input_phase());
    // 1 says that the game screen is what shows beneath the pages.
    EXPECT_EQ(manual_underlay(), 1);
    // Page 0 of three: the button waits for page 2.
    EXPECT_FALSE(close_enabled());
    play(MODE_MANUAL, click_at(75, 35));
    ASSERT_TRUE(input_phase());
    EXPECT_EQ(manual_page(), 1);
    play(MODE_MANUAL, click_at(75, 35));
    ASSERT_TRUE(input_phase());
    EXPECT_EQ(manual_page(), 2);
    EXPECT_TRUE(close_enabled());
    play(MODE_MANUAL, click_at(35, 35));
    ASSERT_TRUE(input_phase());
    // Back on page 1 the button is disabled again, so it follows the page shown and not whether
    // the last page was ever seen.
    EXPECT_FALSE(close_enabled());
    // Tried on a page where the button is disabled, which shows that Escape is not bound by the
    // same rule.
    play(MODE_MANUAL, "100 key ESCAPE down\n+40 key ESCAPE up\n");
    EXPECT_EQ(current(), MODE_GAME);
    EXPECT_EQ(g_entered[MODE_GAME], 1);  // returned to, not entered again
}

TEST_F(ManualScreen, PageTurnsStopAtTheEnds)
{
    struct Case {
        // Brings the manual to the page where the input is tried. With 2 clicks it is on the last
        // of the three pages.
        int clicks_next;  // clicks on "next" before the test input
        std::string input;
        int page;
    } cases[] = {
        {0, click_at(35, 35), 0},                              // previous on the first page
        {0, "100 key PRIOR down\n+40 key PRIOR up\n", 0},
        {2, click_at(75, 35), 2},                              // next on the last page
        {2, "100 key NEXT down\n+40 key NEXT up\n", 2},
        {1, "100 key NEXT down\n+40 key NEXT up\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TearDown();
        SetUp();
        call_from_game(MODE_MANUAL);
        ASSERT_TRUE(input_phase());
        for (int i = 0; i < c.clicks_next; ++i) {
            play(MODE_MANUAL, click_at(75, 35));
            // The next click would be lost if it came while the page is still turning.
            ASSERT_TRUE(input_phase());
        }
        play(MODE_MANUAL, c.input);
        ASSERT_TRUE(input_phase());
        EXPECT_EQ(manual_page(), c.page);
    }
}

TEST_F(ManualScreen, OpenedFromTheTitleOrTheExtrasClosesAnyTimeAndGoesBack)
{
    // The value is what the opener leaves in variable 2040. The underlay is 2 over the title and 0
    // over the extras, although over_opener is on for both.
    struct Case {
        int from, value, underlay;
    } cases[] = {{MODE_TITLE, 0, 2}, {MODE_EXTRAS, 998, 0}};  // the title leaves the variable to the manual
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        TearDown();
        SetUp();
        // The same setting that holds the button back in a script call; here it must have no
        // effect.
        manual()->close_on_last_page = 1;
        manual()->over_opener = 1;
        savegame_var_set(2040, c.value);
        mode_change_now(modes, c.from);
        // Only requested, so the opener is still current. That is the moment when its exit has to
        // know whether the background should stay.
        mode_request(modes, MODE_MANUAL, 0);
        EXPECT_EQ(manual_keeps_title_screen(), 1);
        if (c.from == MODE_TITLE) {
            // The title keeps its background for the manual to draw over.
            ASSERT_EQ(gx_create_texture(600, 8, 8, 0), 0);
            Title_Exit();
            EXPECT_TRUE(gx_texture_exists(600));
        }
        enter(MODE_MANUAL);
        ASSERT_TRUE(input_phase());
        EXPECT_EQ(manual_underlay(), c.underlay);
        // From the title the manual finds 0 and writes 999 itself; from the extras it keeps the
        // 998 it was given.
        EXPECT_EQ(savegame_var_get(2040), c.from == MODE_TITLE ? 999 : 998);
        if (c.from == MODE_TITLE) {
            EXPECT_TRUE(gx_texture_exists(600));
        }
        // The manual is on page 0 of three, so the last page is not waited for.
        EXPECT_TRUE(close_enabled());
        play(MODE_MANUAL, click_at(615, 455));
        EXPECT_EQ(current(), c.from);
        // One init from the change at the start of the case and one from the return.
        EXPECT_EQ(g_entered[c.from], 2);
        // Once the manual closes, the background that the title left for it must be freed.
        EXPECT_FALSE(gx_texture_exists(600));
    }
}

TEST_F(ManualScreen, DamagedTableDoesNotTakeTheScreenDown)
{
    manual()->page_style = 1;
    // The count is cut to the eight pages that the table holds.
    manual()->page_count = 1000;
    manual()->help_on = 1;
    for (int p = 0; p < 8; ++p) manual()->pages[p] = 0x7fffffff;
    // Each 32-bit value becomes 0x7f7f7f7f, a huge positive number.
    std::memset(manual()->page_variants, 0x7f, sizeof manual()->page_variants);
    for (int i = 8; i < 24; ++i) {
        // The product leaves the 16-bit range from i = 11 on: 33000 is stored as -32536. The areas
        // thus get both large and negative words.
        manual()->items[i].user_word[0] = int16_t(i * 3000);
        manual()->items[i].user_word[1] = int16_t(-i);
    }
    call_from_game(MODE_MANUAL);
    ASSERT_TRUE(input_phase());
    EXPECT_EQ(manual_page_count(), 8);
    std::string input;
    // The first clicks fall on the placed buttons and can turn pages, so pictures that do not
    // exist are asked for more than once.
    for (int i = 0; i < 8; ++i) input += click_at(35 + 40 * i, 35);
    play(MODE_MANUAL, input, 4000);
    EXPECT_FALSE(modes->quit_flag);
}

}  // namespace
