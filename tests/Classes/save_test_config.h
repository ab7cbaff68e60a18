#pragma once
// Configuration for save tests: zeroed tables with saving on, and a save folder.
#include <cstring>
#include <string>

#include "Classes/component/application.h"
#include "Classes/component/config.h"
#include "platform/fs.h"

inline void cfg_put_int(void* table, size_t offset, int32_t v) { std::memcpy(static_cast<uint8_t*>(table) + offset, &v, 4); }

inline void cfg_put_text(int row, int column, const char* text)
{
    std::strncpy(cfg_data()->text.text[row][column], text, CFG_TEXT_BYTES - 1);
}

// Zeroes the tables, turns saving on and points the save folder at `folder` (a Linux path).
inline void save_test_config(const std::string& folder)
{
    std::memset(cfg_data(), 0, sizeof(CONFIG_DATA));
    cfg_put_int(cfg_get_saveload()->bytes, 0, 1);
    cfg_put_int(cfg_get_saveload()->bytes, 84, 1);
    std::u16string f;
    fs_engine_path(folder + "/", &f);
    str_copy_w(app_global()->save_folder, f.c_str());
}

inline void save_test_saving(int on) { cfg_put_int(cfg_get_saveload()->bytes, 84, on); }
inline void save_test_thumbnails(int on) { cfg_put_int(cfg_get_saveload()->bytes, 20, on); }
