#pragma once
// Configuration for save and screen tests: zeroed tables with saving on, a save folder, and the screens'
// common settings.
#include <cstring>
#include <string>

#include "Classes/component/application.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "platform/fs.h"

inline void cfg_put_text(int row, int column, const char* text)
{
    std::strncpy(cfg_data()->text.text[row][column], text, CFG_TEXT_BYTES - 1);
}

// Zeroes the tables, turns saving on and points the save folder at `folder` (a Linux path).
inline void save_test_config(const std::string& folder)
{
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    cfg_get_saveload()->present = 1;
    cfg_get_saveload()->saving_allowed = 1;
    std::u16string f;
    fs_engine_path(folder + "/", &f);
    str_copy_w(app_global()->save_folder, f.c_str());
}

inline void save_test_saving(int on) { cfg_get_saveload()->saving_allowed = on; }
inline void save_test_thumbnails(int on) { cfg_get_saveload()->thumbnails = on; }

// Zeroed tables as save_test_config leaves them, with no fonts or system sounds, the right button as cancel
// and a 640 x 480 screen.
inline void screens_test_config(const std::string& folder)
{
    save_test_config(folder);
    for (int i = 0; i < 3; ++i) cfg_data()->system.font_entry[i] = -1;
    for (int& s : cfg_data()->system.system_sounds) s = -1;
    cfg_data()->system.right_button_mode = 2;
    layout_set_sizes(640, 480, 640, 480);
}

