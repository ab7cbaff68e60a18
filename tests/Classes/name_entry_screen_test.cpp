// Name entry screen: the character grid (limits, backspace, pages, the starting name), the number pad into
// r15, keyboard text boxes with double-byte text, the refusals, the reset, a missing font, and the script
// calling the screen over the game and reading what was entered.
#include "Classes/mode/name_entry_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/text_input.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/text_field.h"
#include "Classes/script/message_window.h"
#include "engine/base/mode_manager.h"
#include "engine/base/work_buffer.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/g2d.h"
#include "engine/script/script_vm.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "tests/Classes/save_test_config.h"
#include "tests/Classes/screens_fixture.h"
#include "tests/Classes/text_screen_fixture.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/bitmap_font_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kStart = 500000;
constexpr int kHome = 20;  // a stand-in for the game screen under the name entry
constexpr int kString = 1;  // the replacement string the name goes to
uint32_t g_now = 0;

// Full-width letters A-E on page 0, katakana "a" on page 1, full-width digits on page 2.
const char* const kLetters[5] = {"\x82\x60", "\x82\x61", "\x82\x62", "\x82\x63", "\x82\x64"};
const char* const kKatakanaA = "\x83\x41";

NAMEENTRY_CONFIG* ne() { return cfg_get_nameentry(); }

void put_item(int item, int x, int y, int w, int h)
{
    HIT_AREA* e = &ne()->items[item];
    e->x = e->rect_a.x = x;
    e->y = e->rect_a.y = y;
    e->w = e->rect_a.w = w;
    e->h = e->rect_a.h = h;
}

void put_cell(int page, int cell, const char* c) { std::memcpy(ne()->grid[page][cell], c, 2); }

// Centre of an item in window pixels (the window is the design size).
std::string click(int item, int after_ms = 100)
{
    const HIT_AREA* e = &ne()->items[item];
    return "+" + std::to_string(after_ms) + " move " + std::to_string(e->x + e->w / 2) + " " +
           std::to_string(e->y + e->h / 2) + "\n+50 button left down\n+50 button left up\n";
}

std::string name() { return msgwin_vars()->strings[kString]; }

struct NameEntry : testing::Test {
    testsupport::TempDir dir;
    CMODE_MANAGER* modes = nullptr;
    CWORKER_THREAD worker;
    uint32_t t = 0;

    void SetUp() override
    {
        // Font entry 0: ASCII and the symbol and kana rows (so no kanji), 8 x 8 cells.
        text_screen_test_start(dir.path(), 640, 480,
                               {testsupport::stored_bitmap_font(8, 8, 0x1 | 0x4, 95 + 894,
                                                                [](int, int x, int) { return x < 6 ? 255 : 0; })});
        put_item(0, 100, 40, 20, 20);
        for (int c = 0; c < 90; ++c) put_item(1 + c, 20 + (c % 15) * 40, 100 + (c / 15) * 40, 30, 30);
        for (int p = 0; p < 3; ++p) put_item(91 + p, 20 + 60 * p, 360, 50, 30);
        put_item(94, 300, 360, 50, 30);
        put_item(95, 400, 360, 50, 30);
        put_item(96, 500, 360, 50, 30);
        for (int d = 0; d < 10; ++d) put_item(97 + d, 20 + 50 * d, 420, 40, 30);
        put_item(107, 540, 420, 40, 30);
        put_item(108, 590, 420, 40, 30);
        put_item(109, 100, 200, 200, 30);
        put_item(110, 100, 250, 200, 30);
        for (int i = 0; i < 5; ++i) put_cell(0, i, kLetters[i]);
        put_cell(1, 0, kKatakanaA);
        for (int d = 0; d < 5; ++d) {
            const char lo[2] = {'\x82', (char)(0x4F + d)}, hi[2] = {'\x82', (char)(0x54 + d)};
            put_cell(2, 30 + d, lo);
            put_cell(2, 75 + d, hi);
        }
        ne()->reset_button = 1;        // reset button on
        ne()->music = -1;   // no music
        ne()->confirm_sound = -1;   // no confirmation sound
        for (int i = 0; i < 8; ++i) ne()->background_variants[i].value = -1;
        for (int row = 514; row <= 521; ++row) cfg_put_text(row, 0, ("Row " + std::to_string(row)).c_str());
        screens_test_dialog_buttons();
        workbuf_alloc(workbuf_a(), 2048);
        game_layer_start(&modes, &worker, [] { return g_now; }, kStart);
        savegame_var_set(2040, kString);
        savegame_var_set(2041, 4);
        savegame_var_set(2045, 0);
        mode_register(modes, kHome, [] {}, [] {}, [] {});
        app_game_init();
        ASSERT_EQ(textinput_create(), 0);
    }
    void TearDown() override
    {
        textinput_destroy();
        game_layer_stop(modes, &worker);
    }
    void frame() { text_screen_test_frame(modes, &t, &g_now, kStart); }
    void run_for(uint32_t ms)
    {
        const uint32_t until = t + ms;
        while (t < until && mode_manager_current(modes) == MODE_NAME_ENTRY && !mode_manager_quit_code(modes)) frame();
    }
    // The script calls the screen over the home mode; runs until it takes input.
    void open(int kind, const char* start_name = "")
    {
        savegame_var_set(2042, kind);
        std::strcpy(msgwin_vars()->strings[kString], start_name);
        game_input_term();
        ASSERT_EQ(platform::input_script_set_text(""), 0);
        ASSERT_EQ(game_input_init(nullptr), 0);
        mode_change_now(modes, kHome);
        ASSERT_EQ(game_script_mode_change(MODE_NAME_ENTRY, 0), 2);
        ASSERT_EQ(mode_manager_current(modes), MODE_NAME_ENTRY);
        for (int i = 0; i < 5000 && mode_get_phase(modes) != 2 && mode_manager_current(modes) == MODE_NAME_ENTRY &&
                        !mode_manager_quit_code(modes);
             ++i)
            frame();
    }
    void play(const std::string& input) { ASSERT_EQ(platform::input_script_set_text(input.c_str()), 0); }
    // Runs until the screen has returned to the home mode.
    void finish()
    {
        run_for(2000);
        EXPECT_EQ(mode_manager_current(modes), kHome);
    }
};

TEST_F(NameEntry, GridClicksEnterANameThatOkWrites)
{
    open(NAME_KIND_GRID, "");
    ASSERT_EQ(mode_get_phase(modes), 2);
    // B and C on page 0, katakana "a" on page 1; the first backspace moves back onto it, the second removes
    // it; OK.
    play(click(2) + click(3) + click(92) + click(1) + click(94) + click(94) + click(95));
    run_for(3000);
    EXPECT_EQ(mode_manager_current(modes), kHome);
    EXPECT_EQ(name(), std::string(kLetters[1]) + kLetters[2]);
}

TEST_F(NameEntry, GridAndNameAreDrawnAndTheHoveredCellIsRecolouredWhileDrawn)
{
    const uint8_t red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
    std::memcpy(ne()->cell_rgb, red, 3);
    std::memcpy(ne()->hover_rgb, green, 3);
    open(NAME_KIND_GRID, (std::string(kLetters[0]) + kLetters[1]).c_str());
    ASSERT_EQ(mode_get_phase(modes), 2);
    play("+20 move 65 105\n");  // over cell 1
    run_for(400);
    const uint32_t* screen = g2d_get_pixels(gx_g2d(), GX_SLOT_SCREEN);
    auto pixel = [&](int x, int y) { return screen[size_t(y) * 640 + x] & 0xffffff; };
    EXPECT_EQ(pixel(101, 41), 0xff0000u);  // the name: A at item 0, B one cell width to the right
    EXPECT_EQ(pixel(121, 41), 0xff0000u);
    EXPECT_EQ(pixel(141, 41), 0u);
    EXPECT_EQ(pixel(21, 101), 0xff0000u);  // cell 0
    EXPECT_EQ(pixel(61, 101), 0x00ff00u);  // cell 1, hovered
    EXPECT_EQ(g2d_get_pixels(gx_g2d(), 601)[0] & 0xffffff, 0xff0000u);  // and back in the cell colour after
}

TEST_F(NameEntry, CharacterLimitAndBackspace)
{
    open(NAME_KIND_GRID, "");
    ASSERT_EQ(name_entry_max_count(), 4);
    char text[129];
    // A backspace right after a character moves back onto it; a second one removes it.
    name_entry_add_char(0);
    name_entry_backspace();
    name_entry_text(text);
    EXPECT_EQ(std::string(text), kLetters[0]);
    EXPECT_EQ(name_entry_insert_position(), 0);
    name_entry_backspace();
    name_entry_text(text);
    EXPECT_STREQ(text, "");
    // With four places a fifth character replaces the fourth.
    for (int i = 0; i < 5; ++i) name_entry_add_char(i);
    name_entry_text(text);
    EXPECT_EQ(std::string(text), std::string(kLetters[0]) + kLetters[1] + kLetters[2] + kLetters[4]);
    EXPECT_EQ(name_entry_insert_position(), 3);
    // On the last place the character under the cursor goes at once.
    name_entry_backspace();
    name_entry_text(text);
    EXPECT_EQ(std::string(text), std::string(kLetters[0]) + kLetters[1] + kLetters[2]);
    EXPECT_EQ(name_entry_insert_position(), 2);
    for (int i = 0; i < 6; ++i) name_entry_backspace();
    EXPECT_EQ(name_entry_insert_position(), 0);
    name_entry_text(text);
    EXPECT_STREQ(text, "");
}

TEST_F(NameEntry, StartingNameMapsToCellsAndUnknownCharactersStayEmpty)
{
    struct Case {
        const char* start;
        int32_t max;
        int cells[4];  // -1 empty
        int pages[4];
        int insert;
    };
    const std::string kanji_between = std::string(kLetters[3]) + "\x88\x9F" + kKatakanaA;
    const Case cases[] = {
        {"", 4, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 0},
        {kanji_between.c_str(), 4, {3, -1, 0, -1}, {0, -1, 1, -1}, 3},
        // Longer than the maximum: only the first characters are read, the cursor is on the last place.
        {"\x82\x60\x82\x61\x82\x62\x82\x63\x82\x64", 3, {0, 1, 2, -1}, {0, 0, 0, -1}, 2},
    };
    for (const Case& c : cases) {
        savegame_var_set(2041, c.max);
        open(NAME_KIND_GRID, c.start);
        for (int j = 0; j < 4; ++j) {
            int cell = 0, page = 0;
            name_entry_pair(j, &cell, &page);
            EXPECT_EQ(cell, c.cells[j]) << c.start << " position " << j;
            EXPECT_EQ(page, c.pages[j]) << c.start << " position " << j;
        }
        EXPECT_EQ(name_entry_insert_position(), c.insert) << c.start;
        mode_return(modes);
    }
}

TEST_F(NameEntry, NumberPadStoresTheNumberInR15)
{
    CSCRIPT_VM* vm = app_script_vm();
    ASSERT_NE(vm, nullptr);
    vm_set_focus_thread(vm, 0);
    open(NAME_KIND_NUMBER, "");
    EXPECT_EQ(name_entry_page(), 2);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 97), 1);
    EXPECT_EQ(hit_is_enabled(hit_list_global(), 1), 0);
    // Digit keys "1" and "2", then OK.
    play(click(98) + click(99) + click(108));
    finish();
    EXPECT_EQ(vm->threads[0].st.regs[15], 12);
}

TEST_F(NameEntry, OkWithoutCharactersShowsTheNoticeAndStays)
{
    struct Case {
        int kind;
        const char* row;
    };
    for (const Case c : {Case{NAME_KIND_GRID, "Row 514"}, Case{NAME_KIND_NUMBER, "Row 515"}}) {
        open(c.kind, "");
        name_entry_commit();
        EXPECT_EQ(mode_get_phase(modes), 4);
        ASSERT_EQ(dlg_get_phase(), 1);
        EXPECT_STREQ(dlg_line(0), c.row);
        run_for(500);
        EXPECT_EQ(mode_manager_current(modes), MODE_NAME_ENTRY);
        dlg_end();
        mode_return(modes);
    }
}

TEST_F(NameEntry, DamagedValuesAreClampedAndAStringOutsideTheEightIsNotWritten)
{
    // A maximum of 0 or 1000 and a string number past the eight: the screen still works, writes nothing.
    for (int32_t max : {0, 1000}) {
        savegame_var_set(2041, max);
        savegame_var_set(2040, 9);
        open(NAME_KIND_GRID, "");
        ASSERT_EQ(mode_get_phase(modes), 2);
        EXPECT_EQ(name_entry_max_count(), max <= 0 ? 1 : 63);
        for (int i = 0; i < 70; ++i) name_entry_add_char(i % 5);
        EXPECT_LE(name_entry_insert_position(), 62);
        name_entry_commit();
        finish();
        for (const auto& s : msgwin_vars()->strings) EXPECT_STREQ(s, "");
    }
}

TEST_F(NameEntry, MissingFontQuitsWithCodeOne)
{
    savegame_var_set(2045, 5);
    open(NAME_KIND_GRID, "");
    EXPECT_EQ(mode_manager_quit_code(modes), 1);
}

// ---- text boxes ----

struct NameEntryBoxes : NameEntry {
    void type(const std::u16string& text)
    {
        for (char16_t c : text) textinput_on_char(c);
    }
    void focus(int box)
    {
        name_entry_select_text_box(box);
        ASSERT_EQ(textinput_is_active(textinput_global()), 1);
    }
    void enter()
    {
        textinput_on_char(13);
        run_for(50);
    }
};

TEST_F(NameEntryBoxes, TypedDoubleByteTextFitsTheLimitWithoutSplittingAndOkWritesIt)
{
    savegame_var_set(2041, 2);  // two characters: four bytes
    open(NAME_KIND_ONE_BOX, "Old");
    ASSERT_EQ(mode_get_phase(modes), 2);
    EXPECT_STREQ(textfield_get(0)->edited, "Old");
    focus(0);
    type(u"\b\b\b");
    type(u"A\u3042\u3044");  // "A", hiragana a, hiragana i: the second one would be split, so it is dropped
    EXPECT_STREQ(textfield_get(0)->edited, "A\x82\xA0");
    type(u"\b");
    EXPECT_STREQ(textfield_get(0)->edited, "A");  // backspace takes the whole character
    type(u"\u3044");
    enter();
    EXPECT_EQ(textinput_is_active(textinput_global()), 0);
    EXPECT_EQ(mode_get_phase(modes), 2);
    name_entry_commit();
    finish();
    EXPECT_EQ(name(), "A\x82\xA2");
    EXPECT_EQ(savegame_var_get(2038), 1);
}

TEST_F(NameEntryBoxes, ResetKeepsTheOldNameAndAnUnchangedNameIsReportedUnchanged)
{
    open(NAME_KIND_ONE_BOX, "Old");
    focus(0);
    type(u"er");
    enter();
    EXPECT_STREQ(textfield_get(0)->edited, "Older");
    EXPECT_EQ(name(), "Old");  // nothing is written before OK
    // The reset question, answered with its first button.
    play(click(96) + "+600 move 150 300\n+50 button left down\n+50 button left up\n");
    run_for(1500);
    ASSERT_EQ(dlg_get_phase(), 0);
    EXPECT_EQ(mode_get_phase(modes), 2);
    EXPECT_STREQ(textfield_get(0)->edited, "Old");
    name_entry_commit();
    finish();
    EXPECT_EQ(name(), "Old");
    EXPECT_EQ(savegame_var_get(2038), 0);
}

TEST_F(NameEntryBoxes, TwoBoxesNeedBothNames)
{
    savegame_var_set(2043, 2);
    savegame_var_set(2044, 4);
    struct Case {
        const char* first;
        const char* second;
        const char* row;  // null: accepted
    };
    const Case cases[] = {
        {"", "", "Row 517"},
        {"", "Two", "Row 518"},
        {"One", "", "Row 519"},
        {"One", "Two", nullptr},
    };
    for (const Case& c : cases) {
        std::strcpy(msgwin_vars()->strings[2], c.second);
        open(NAME_KIND_TWO_BOXES, c.first);
        ASSERT_EQ(mode_get_phase(modes), 2);
        EXPECT_STREQ(textfield_get(1)->edited, c.second);
        name_entry_commit();
        if (c.row) {
            ASSERT_EQ(dlg_get_phase(), 1) << c.row;
            EXPECT_STREQ(dlg_line(0), c.row);
            dlg_end();
            mode_return(modes);
        } else {
            finish();
            EXPECT_EQ(name(), c.first);
            EXPECT_STREQ(msgwin_vars()->strings[2], c.second);
        }
    }
}

TEST_F(NameEntryBoxes, CharacterTheFontCannotDrawIsRefusedAfterEnter)
{
    open(NAME_KIND_ONE_BOX, "");
    focus(0);
    type(u"\u4e9c");  // a kanji the font has no glyph for
    enter();
    EXPECT_EQ(mode_get_phase(modes), 4);
    ASSERT_EQ(dlg_get_phase(), 1);
    EXPECT_STREQ(dlg_line(0), "Row 520");
}

TEST_F(NameEntryBoxes, FieldTextureGrowsForWideTextAndTheCaretFollowsTheText)
{
    // Font entry 1: ASCII whose glyphs advance 20 pixels, so 64 letters are 1,280 pixels wide.
    const auto square = [](int, int, int) { return 255; };
    text_screen_write_fonts(dir.path(), {testsupport::stored_bitmap_font(8, 8, 0x1, 95, square),
                                         testsupport::stored_bitmap_font(8, 8, 0x1, 95, square, [](int) { return 20; })});
    savegame_var_set(2045, 1);
    savegame_var_set(2041, 32);
    open(NAME_KIND_ONE_BOX, "");
    ASSERT_EQ(mode_get_phase(modes), 2);
    int32_t w = 0, h = 0;
    int x = -1, y = -1;
    // An empty field: the texture exists and the caret stands at the start.
    ASSERT_EQ(gx_texture_size(textfield_text_slot(0), &w, &h), 0);
    EXPECT_EQ(w, 1024);
    textinput_get_position(textinput_global(), &x, &y);
    EXPECT_EQ(x, 0);
    focus(0);
    type(std::u16string(64, u'a'));
    ASSERT_EQ(gx_texture_size(textfield_text_slot(0), &w, &h), 0);
    EXPECT_EQ(textfield_get(0)->width, 64 * 20);
    EXPECT_GE(w, 64 * 20);
    textinput_get_position(textinput_global(), &x, &y);
    EXPECT_EQ(x, 64 * 20);
}

TEST_F(NameEntryBoxes, LongTextShowsItsTailFromACharacterBoundary)
{
    char out[TEXTFIELD_TEXT_BYTES];
    struct Case {
        const char* text;
        int style, maximum;
        const char* shown;
    };
    const Case cases[] = {
        {"abcdef", 8, 8, "abcdef"},
        {"abcdef", 4, 8, "...cdef"},
        {"a\x82\xA0\x82\xA2", 3, 8, "...\x82\xA2"},  // the tail would start in the middle of a character
        {"ab\x82\xA0\x82\xA2", 4, 8, "...\x82\xA0\x82\xA2"},
    };
    for (const Case& c : cases) {
        textfield_display_text(c.text, c.style, c.maximum, out);
        EXPECT_STREQ(out, c.shown) << c.text << " " << c.style;
    }
}

// ---- called by the script over the game ----

TEST_F(NameEntry, ScriptCallsTheScreenOverTheGameAndReadsTheNumber)
{
    mode_change_now(modes, kHome);
    CSCRIPT_VM* vm = app_script_vm();
    screens_test_run_scenario(vm, assemble("game 160, 12, 0\nmov r1, r15\nloop: wait 1\njmp loop\n"));
    savegame_var_set(2042, NAME_KIND_NUMBER);
    ASSERT_EQ(platform::input_script_set_text(""), 0);
    ASSERT_EQ(game_input_init(nullptr), 0);
    mode_change_now(modes, MODE_GAME);
    for (int i = 0; i < 200 && mode_manager_current(modes) != MODE_NAME_ENTRY; ++i) frame();
    ASSERT_EQ(mode_manager_current(modes), MODE_NAME_ENTRY);
    for (int i = 0; i < 5000 && mode_get_phase(modes) != 2; ++i) frame();
    play(click(104) + click(108));  // digit "7", OK
    for (int i = 0; i < 300 && mode_manager_current(modes) == MODE_NAME_ENTRY; ++i) frame();
    ASSERT_EQ(mode_manager_current(modes), MODE_GAME);
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(vm->threads[0].st.regs[1], 7);
}

}  // namespace
