// The screens that the demo's scenario calls, played through the shell on the demo data: the name entry
// takes a name that later text shows, the chapter select jumps the story, the text entry field keeps a
// typed wish (OK by the pad), the map's choice picks the branch by the pad and the arrow keys (and its
// menu's save comes back to the map), the status shows what happened; and from the extras menu the manual
// and the save backup with its failure dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/mode/backup_screen.h"
#include "Classes/mode/chapter_screen.h"
#include "Classes/mode/manual_screen.h"
#include "Classes/mode/map_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/name_entry_screen.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/status_screen.h"
#include "Classes/mode/text_field.h"
#include "Classes/script/message_window.h"
#include "engine/base/hit_area.h"
#include "engine/graphics/g2d.h"
#include "engine/script/message_text.h"
#include "tests/app/demo_shell_fixture.h"
#include "tests/support/demo_text.h"

namespace {

// Input phases of the screens, and where the demo's layouts put things (design = window size 960 x 540).
constexpr int kNameInput = 2, kChapterInput = 3, kMapInput = 2, kStatusInput = 2, kManualInput = 3, kBackupMenu = 2;
constexpr int kExtrasInput = 2;

// A text of the demo's sources in the language the demo starts in, and the start of a page as it shows it:
// up to its first markup past the player's name.
std::string tr(const char* english) { return testsupport::demo_text(testsupport::kDemoLanguage, english); }
std::string head(const char* english) { return testsupport::demo_head(testsupport::kDemoLanguage, english, std::string::npos); }

struct DemoStory : DemoShell {
    // The text of the page shown, its segments joined.
    static std::string page()
    {
        const MESSAGE_STATE& s = msgwin_record()->state;
        std::string text;
        for (int i = 0; i < s.segment_count && i < MSG_MAX_SEGMENTS; ++i) text += std::string(s.segments[i].text, strnlen(s.segments[i].text, MSG_SEGMENT_TEXT));
        return text;
    }
    // Every page shown since the last check, kept while the story is read.
    std::vector<std::string> seen;
    void note_page()
    {
        const std::string p = page();
        if (!p.empty() && (seen.empty() || seen.back() != p)) seen.push_back(p);
    }
    bool saw(const std::string& head) const
    {
        for (const std::string& p : seen)
            if (p.rfind(head, 0) == 0) return true;
        return false;
    }
    // Clicks on the message window (which no screen has an item under) until the condition holds; every
    // frame is looked at, so pages that end by themselves are seen too.
    template <class F>
    void read_until(F done, int clicks = 60)
    {
        for (int i = 0; i < clicks && !done() && app_state()->modes; ++i) {
            ASSERT_EQ(platform::input_script_set_text("50 move 480 450\n+50 button left down\n+50 button left up\n"), 0);
            for (int f = 0; f < 30 && !done(); ++f) {
                frame();
                note_page();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
        ASSERT_TRUE(done()) << "mode " << mode() << ", page \"" << page() << "\"";
    }
    // The dialog that is open and ready for input: its id and first line.
    void expect_dialog(int id, const std::string& first_line)
    {
        run_until([&] { return dlg_get_phase() == 1 && dlg_get_state() == 1 && dlg_get_id() == id; }, 300);
        ASSERT_EQ(dlg_get_phase(), 1);
        EXPECT_EQ(dlg_get_id(), id);
        ASSERT_GE(dlg_line_count(), 1);
        EXPECT_STREQ(dlg_line(0), first_line.c_str());
    }
    // The dialog's buttons: Yes (two-button form) and OK (the one button of a notice).
    void dialog_yes() { click_at(390, 330); }
    void dialog_ok() { click_at(480, 330); }
    static int var(int v) { return savegame_var_get(v); }
    void to_extras()
    {
        ASSERT_NO_FATAL_FAILURE(to_title());
        click_at(480, 492);
        ASSERT_NO_FATAL_FAILURE(wait_for(MODE_EXTRAS, kExtrasInput));
    }
};

// One play through the scenario's screens, by the mouse, the keys and the pad, with what each leaves for
// the story checked where the story uses it.
TEST_F(DemoStory, TheScenarioCallsItsScreensAndTheStoryUsesWhatThePlayerChose)
{
    ASSERT_NO_FATAL_FAILURE(start_from_title());

    // The name entry, in its character grid form; OK without a letter is refused with its notice.
    ASSERT_NO_FATAL_FAILURE(read_until([&] { return mode() == MODE_NAME_ENTRY; }));
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_NAME_ENTRY, kNameInput));
    EXPECT_EQ(name_entry_kind(), NAME_KIND_GRID);
    EXPECT_EQ(name_entry_max_count(), 8);
    click_at(840, 400);
    ASSERT_NO_FATAL_FAILURE(expect_dialog(0, tr("Please choose at least one letter.")));
    dialog_ok();
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_NAME_ENTRY, kNameInput, 200));
    // The first letter by the pad (its first direction selects the first cell, A), the others by the mouse,
    // and OK by the keys (Up from nothing selected wraps round to it).
    press({"pad 0 down", "pad 0 a"});
    click_at(603, 301);  // k (small letters, third row)
    click_at(511, 301);  // i
    char name[129];
    name_entry_text(name);
    EXPECT_STREQ(name, "Aki");
    press({"key UP", "key RETURN"});
    run_until([&] { return mode() == MODE_GAME; }, 200);
    EXPECT_STREQ(msgwin_vars()->strings[0], "Aki");
    ASSERT_NO_FATAL_FAILURE(read_until([&] { return saw(head("Nice to meet you")); }));

    // The chapter select: the first three chapters open, the later ones not yet reached; by the keys the
    // third is chosen (Down steps through the page button of part 2 and the chapters), then Yes.
    ASSERT_NO_FATAL_FAILURE(read_until([&] { return mode() == MODE_CHAPTER; }));
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_CHAPTER, kChapterInput));
    EXPECT_EQ(chapter_page_count(), 2);
    EXPECT_EQ(chapter_page_picture(0), 450);
    for (int f = 0; f < 5; ++f) EXPECT_EQ(savegame_flag_get(CHAPTER_FLAG_FIRST + f), f < 3 ? 1 : 0) << f;
    press({"key DOWN", "key DOWN", "key DOWN", "key DOWN", "key RETURN"});
    ASSERT_NO_FATAL_FAILURE(expect_dialog(0, tr("Jump to this chapter?")));
    dialog_yes();
    run_until([&] { return mode() == MODE_GAME; }, 200);
    EXPECT_EQ(var(21), 3);
    ASSERT_NO_FATAL_FAILURE(read_until([&] { return saw(head("Then let me tell you")); }));

    // The text entry field: the box holds our wish; erased and typed over, Enter ends the typing, OK by the
    // pad.
    ASSERT_NO_FATAL_FAILURE(read_until([&] { return mode() == MODE_NAME_ENTRY; }));
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_NAME_ENTRY, kNameInput));
    EXPECT_EQ(name_entry_kind(), NAME_KIND_ONE_BOX);
    EXPECT_STREQ(textfield_get(0)->edited, tr("A sunny day").c_str());
    click_at(400, 218);
    std::string typing = "0 move 400 218\n";
    for (int i = 0; i < 11; ++i) typing += "+100 key BACK down\n+50 key BACK up\n";
    play_input(typing + "+100 text Stars tonight\n+100 key RETURN down\n+50 key RETURN up\n");
    run_until([] { return false; }, 10);
    EXPECT_STREQ(textfield_get(0)->edited, "Stars tonight");
    press({"pad 0 down", "pad 0 a"});  // the pad's first direction selects OK
    run_until([&] { return mode() == MODE_GAME; }, 200);
    EXPECT_STREQ(msgwin_vars()->strings[1], "Stars tonight");
    EXPECT_EQ(var(2038), 1);  // the box's text was changed
    ASSERT_NO_FATAL_FAILURE(read_until([&] { return saw(head("(Your wish") + "Stars tonight"); }));

    // The map (after the movie, which a click ends): both places open; the menu's save leaves for the save
    // screen with -1 and the map opens again when the game is back; the station by the pad.
    ASSERT_NO_FATAL_FAILURE(read_until([&] { return mode() == MODE_MAP; }));
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_MAP, kMapInput));
    EXPECT_EQ(map_loaded_index(), 0);
    EXPECT_EQ(map_destination_shown(0), 1);
    EXPECT_EQ(map_destination_shown(1), 1);
    click_at(480, 6);  // the top edge opens the menu bar
    run_until([] { return false; }, 40);
    click_at(48, 32);  // Save
    run_until([&] { return mode() == MODE_SAVELOAD; });
    ASSERT_EQ(mode(), MODE_SAVELOAD);
    EXPECT_EQ(saveload_get_mode(), SAVELOAD_FORM_SAVE);
    EXPECT_EQ(var(2040), -1);
    run_until([&] { return phase() == 2; });
    press({"key ESCAPE"});
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_MAP, kMapInput));
    // The pad's first direction selects the park, the next one the station; the arrow keys step the same way.
    press({"key DOWN", "key DOWN"});
    const int by_keys = hit_get_current(hit_list_global());
    press({"pad 0 down", "pad 0 down"});
    EXPECT_GE(by_keys, 0);
    EXPECT_EQ(hit_get_current(hit_list_global()), by_keys);
    play_input("+150 pad 0 a down\n+50 pad 0 a up\n");
    run_until([&] { return mode() == MODE_GAME; });
    EXPECT_EQ(var(20), 1);
    ASSERT_NO_FATAL_FAILURE(read_until([&] { return saw(head("The last train of the day pulls")); }));

    // The status over the evening's scene: its lines as the story made them; the pad's B closes it.
    ASSERT_NO_FATAL_FAILURE(read_until([&] { return mode() == MODE_STATUS; }));
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_STATUS, kStatusInput));
    const std::string lines[4] = {"0", tr("An old story"), tr("The station"), "3"};  // chapters 1, 3 and 4 reached
    for (int k = 0; k < 4; ++k) {
        char text[128];
        EXPECT_STREQ(status_item_text(k, text, sizeof text), lines[k].c_str()) << k;
    }
    press({"pad 0 b"});
    run_until([&] { return mode() == MODE_GAME; });
    ASSERT_NO_FATAL_FAILURE(read_until([&] { return saw(head("Thanks for listening to our story,")); }));
}

// From the extras menu the manual, the chapter select and the backup are reached by the keys and the pad;
// the manual turns its pages by the mouse, the page keys and the pad and closes back to the menu.
TEST_F(DemoStory, ManualChapterSelectAndBackupFromTheExtrasByKeysAndPad)
{
    struct Row {
        const char* name;
        std::vector<std::string> keys;
        int mode, input_phase;
    };
    // The menu's entries by their neighbours: Down selects the first (the gallery), Right the manual beside
    // it, Down the chapter select and the backup below.
    const Row rows[] = {
        {"manual by keys", {"key DOWN", "key RIGHT", "key RETURN"}, MODE_MANUAL, kManualInput},
        {"chapter by pad", {"pad 0 down", "pad 0 right", "pad 0 down", "pad 0 a"}, MODE_CHAPTER, kChapterInput},
        {"backup by pad", {"pad 0 down", "pad 0 right", "pad 0 down", "pad 0 down", "pad 0 a"}, MODE_BACKUP, kBackupMenu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(to_extras());
        press(r.keys);
        ASSERT_NO_FATAL_FAILURE(wait_for(r.mode, r.input_phase));
        // Without a running story no chapter is open: the list shows them locked and only back leads away.
        if (r.mode == MODE_CHAPTER) {
            EXPECT_EQ(savegame_flag_get(CHAPTER_FLAG_FIRST), 0);
        }
        press({r.name[0] == 'm' ? "key ESCAPE" : "pad 0 b"});
        ASSERT_NO_FATAL_FAILURE(wait_for(MODE_EXTRAS, kExtrasInput));
    }

    // The manual's pages: Next by the mouse, Page Down, and the pad's A on the button it selects.
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(to_extras());
    click_at(636, 288);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_MANUAL, kManualInput));
    EXPECT_EQ(manual_page_count(), 4);
    EXPECT_EQ(manual_close_allowed(), 1);
    click_at(880, 40);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_MANUAL, kManualInput));
    EXPECT_EQ(manual_page(), 1);
    press({"key NEXT"});
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_MANUAL, kManualInput));
    EXPECT_EQ(manual_page(), 2);
    press({"pad 0 down", "pad 0 down", "pad 0 a"});  // previous is the first button, then next
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_MANUAL, kManualInput));
    EXPECT_EQ(manual_page(), 3);
    // The last page: next is off, and a page key further does nothing.
    press({"key NEXT"});
    run_until([] { return false; }, 30);
    EXPECT_EQ(manual_page(), 3);
    click_at(870, 504);  // close
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_EXTRAS, kExtrasInput));
}

// The backup screen: the restore check on entry shows its busy box and ends in the menu; backing up asks,
// shows its busy box and then the notice that the game cannot keep a backup, with what the player does
// instead; restoring asks, shows its busy box and the result that the game cannot read one, with how to
// bring a copy back. The saves on disk stay as they were.
TEST_F(DemoStory, BackupShowsItsFailureDialogsAsDesigned)
{
    ASSERT_NO_FATAL_FAILURE(to_extras());
    click_at(636, 396);
    run_until([&] { return mode() == MODE_BACKUP && dlg_get_phase() == 1; });
    EXPECT_EQ(dlg_get_id(), 4);  // the check's busy box
    EXPECT_STREQ(dlg_line(0), tr("Looking for a backup...").c_str());
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_BACKUP, kBackupMenu));
    EXPECT_EQ(backup_check_on_entry(), 0);
    EXPECT_EQ(dlg_get_phase(), 0);  // the check ends in the menu, without a result dialog
    // The information line is drawn on a transparent texture: nothing but its text shows.
    int32_t w = 0, h = 0;
    ASSERT_EQ(gx_texture_size(601, &w, &h), 0);
    const uint32_t* info = g2d_get_pixels(gx_g2d(), 601);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info[size_t(h - 1) * size_t(w) + size_t(w - 1)] >> 24, 0u);

    struct Action {
        const char* name;
        int x;
        std::string question;
        int busy_id;
        std::string busy;
        int result_id;
        std::string result;
    } actions[] = {
        {"back up", 340, tr("Back up every save now?"), 1, tr("Making the backup..."), 2, tr("This game cannot keep a backup itself.")},
        {"restore", 620, tr("Restore the saves from a backup?"), 4, tr("Restoring the saves..."), 5, tr("This game cannot read a backup itself.")},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        click_at(a.x, 348);
        ASSERT_NO_FATAL_FAILURE(expect_dialog(a.name[0] == 'b' ? 0 : 3, a.question));
        dialog_yes();
        run_until([&] { return dlg_get_phase() == 1 && dlg_get_id() == a.busy_id; }, 200);
        EXPECT_EQ(dlg_get_id(), a.busy_id);
        EXPECT_STREQ(dlg_line(0), a.busy.c_str());
        ASSERT_NO_FATAL_FAILURE(expect_dialog(a.result_id, a.result));
        dialog_ok();
        ASSERT_NO_FATAL_FAILURE(wait_for(MODE_BACKUP, kBackupMenu, 200));
    }
    // Back to the extras by the back button.
    click_at(860, 504);
    ASSERT_NO_FATAL_FAILURE(wait_for(MODE_EXTRAS, kExtrasInput));
}

}  // namespace
