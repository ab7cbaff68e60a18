#pragma once
// Set-up of screens that draw text with a bitmap font, for tests: a fresh game layer with the software
// renderer at the design size, a data folder with "font.dat" and the font cache drawing into its textures.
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
#include "tests/Classes/game_layer_fixture.h"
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
    game_layer_configure(root + "/save", {.w = w, .h = h, .renderer = true});
    ASSERT_EQ(app_set_module_folder(fs_utf8_to_utf16(root + "/").c_str()), 0);
    std::filesystem::create_directories(root + "/base");
    gx_use_for_text();
    gxfont_clear();
    ASSERT_EQ(gxfont_cache_create(), 0);
    text_screen_write_fonts(root, fonts);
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
