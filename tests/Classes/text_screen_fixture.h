#pragma once
// Set-up of screens that draw text with a bitmap font, for tests: a data folder with "font.dat", zeroed
// configuration with GDI fonts and no system sounds, the software renderer at the design size and the font
// cache drawing into its textures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "engine/base/mode_manager.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "tests/Classes/screens_fixture.h"
#include "tests/Classes/save_test_config.h"
#include "tests/support/test_support.h"

// Writes the font archive of the data folder below `root` from font files.
inline void text_screen_write_fonts(const std::string& root, const std::vector<std::vector<uint8_t>>& fonts)
{
    std::vector<std::string> entries;
    for (const auto& f : fonts) entries.emplace_back(f.begin(), f.end());
    ASSERT_TRUE(testsupport::write_file(root + "/base/font.dat", testsupport::raw_archive(entries)));
}

inline void text_screen_test_start(const std::string& root, int w, int h, const std::vector<std::vector<uint8_t>>& fonts)
{
    ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(root + "/").c_str()), 0);
    std::filesystem::create_directories(root + "/base");
    save_test_config(root + "/save");
    for (int i = 0; i < 3; ++i) cfg_data()->system.font_entry[i] = -1;
    for (int& s : cfg_data()->system.system_sounds) s = -1;
    cfg_data()->system.right_button_mode = 2;
    layout_set_sizes(w, h, w, h);
    gx_reset_pointers();
    ASSERT_EQ(gx_init(nullptr, 0, w, h, 32, 1.0f, 1.0f, nullptr, 4), 0);
    gx_use_for_text();
    gxfont_clear();
    ASSERT_EQ(gxfont_cache_create(), 0);
    text_screen_write_fonts(root, fonts);
}

inline void text_screen_test_stop(CMODE_MANAGER* modes, CWORKER_THREAD* worker)
{
    game_input_term();
    platform::input_script_stop();
    clock_fake_remove();
    screens_test_stop(modes, worker);
    gxfont_cache_destroy();
    gx_shutdown();
}

// One frame of 16 ms on the fake clock (which started at clock_start); a loading screen's job gets time.
inline void text_screen_test_frame(CMODE_MANAGER* modes, uint32_t* t, uint32_t* now, uint32_t clock_start)
{
    *t += 16;
    *now = *t;
    clock_fake_set(clock_start + *t);
    mode_manager_run(modes);
    if (mode_get_phase(modes) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
