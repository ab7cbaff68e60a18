#include "Classes/component/c_savedata_config.h"

#include <cstring>

#include "Classes/component/application.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"

static int32_t int_at(const uint8_t* bytes, size_t offset)
{
    int32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

int32_t savecfg_saveload_int(size_t offset) { return int_at(cfg_get_saveload()->bytes, offset); }
int savecfg_saving_on() { return cfg_saveload_enabled() ? 1 : 0; }
int savecfg_thumbnails_on() { return savecfg_saveload_int(20) != 0 ? 1 : 0; }
int savecfg_quick_slot() { return savecfg_saveload_int(13524); }
int savecfg_region() { return cfg_get_system()->region; }
int savecfg_auto_save() { return cfg_get_system()->auto_save; }
int savecfg_renderer_kind() { return cfg_get_renderer_kind(); }

int savecfg_screen_enabled(int mode)
{
    switch (mode) {
    case 1: return int_at(cfg_get_title()->bytes, 4);
    case 9: return int_at(cfg_get_extras()->bytes, 4);
    case 17: return int_at(cfg_get_backup()->bytes, 4);
    default: return 0;
    }
}

const uint8_t* savecfg_options() { return cfg_get_options()->bytes; }

const char* savecfg_text(int row, int column)
{
    const char* t = cfg_text(row, column);
    return t ? t : "";
}

const char16_t* savecfg_save_folder()
{
    const char16_t* f = app_save_folder();
    return f ? f : u"";
}

const char* savecfg_language_suffix() { return savecfg_language_suffix_of(syssave_get_language()); }

const char* savecfg_language_suffix_of(int language)
{
    switch (language) {
    case 1: return "_en";
    case 2: return "_es";
    default: return "";
    }
}
