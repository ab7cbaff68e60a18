// The title's language dialog through the shell: a change of language restarts the game in the new language,
// and the saves stay with the language they were made in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Classes/component/application.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "app/shell.h"
#include "engine/base/mode_manager.h"
#include "engine/script/message_text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tests/app/demo_shell_fixture.h"
#include "tests/support/demo_text.h"

using namespace platform;

namespace {

using DemoLanguage = DemoShell;

TEST_F(DemoLanguage, LanguageChangeRestartsInTheNewLanguageAndSavesStayWithTheirLanguage)
{
    ASSERT_NO_FATAL_FAILURE(to_title());
    ASSERT_EQ(syssave_get_language(), 0);
    // The save goes into slot 0 while the language is still 0, before the loop makes its first
    // change.
    SAVEGAME_PREPARED prepared{};
    ASSERT_EQ(savegame_prepare(0, &prepared), 0);
    ASSERT_EQ(savegame_write_prepared(&prepared, nullptr), 0);
    savegame_prepared_free(&prepared);
    auto buffer = std::make_unique<CSAVEDATA_GAME>();
    // Shows that the save passes validation in its own language, so a failure inside the loop
    // comes from the language change.
    ASSERT_EQ(savegame_read_validate(0, buffer.get(), 0, nullptr), 0);

    // The dialog's buttons, one under the other: Japanese, English, Spanish.
    const struct {
        int language, y;
        const char* notice;
    } rows[] = {{1, 290, "The language is now English."}, {2, 356, "The language is now Spanish."},
                {0, 224, "The language is now Japanese."}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.notice);
        click_at(90, 508);
        run_until([] { return dlg_get_phase() == 1 && dlg_get_state() == 1; }, 300);
        ASSERT_EQ(dlg_get_phase(), 1);
        click_at(480, r.y);
        // Wait for the boot screen first: the title with an open dialog is also the state before
        // the restart, so the next wait could end too early without this one.
        run_until([&] { return mode() == MODE_BOOT; }, 600);
        ASSERT_EQ(mode(), MODE_BOOT);
        run_until([&] { return mode() == MODE_TITLE && phase() == 4 && dlg_get_phase() == 1 && dlg_get_state() == 1; });
        ASSERT_EQ(mode(), MODE_TITLE);
        EXPECT_EQ(syssave_get_language(), r.language);
        ASSERT_GT(dlg_line_count(), 0);
        EXPECT_EQ(std::string(dlg_line(0)), testsupport::demo_text(r.language, r.notice));
        // Closes the notice. Left open, it would satisfy the next pass's wait for the language
        // dialog.
        click_at(480, 330);
        run_until([] { return dlg_get_phase() == 0; }, 300);
        ASSERT_EQ(dlg_get_phase(), 0);

        // Both sides are booleans: validation must fail for languages 1 and 2 and succeed again
        // for 0, with the same slot untouched throughout.
        EXPECT_EQ(savegame_read_validate(0, buffer.get(), 0, nullptr) == 0, r.language == 0);
    }
}

}  // namespace
