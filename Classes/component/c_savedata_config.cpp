/*
 * Gives the save code single values out of the configuration tables, so that it need not know the
 * tables' layout. Nothing is stored here, so each call asks the accessors again. Missing texts and
 * a missing save folder come back as empty strings, which callers can use without a null test.
 */
#include "Classes/component/c_savedata_config.h"

#include "Classes/component/application.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"

int savecfg_saving_on() { return cfg_saveload_enabled() ? 1 : 0; }
int savecfg_thumbnails_on() { return cfg_get_saveload()->thumbnails != 0 ? 1 : 0; }
int savecfg_quick_slot() { return cfg_get_saveload()->reserved_slot; }
int savecfg_region() { return cfg_get_system()->region; }
// Passed on unreduced, because savegame_load treats the value 2 differently from the others.
int savecfg_auto_save() { return cfg_get_system()->auto_save; }
int savecfg_renderer_kind() { return cfg_get_renderer_kind(); }

int savecfg_screen_enabled(int mode)
{
    switch (mode) {
    case 1: return cfg_get_title()->shares_background;
    case 9: return cfg_get_extras()->shares_background;
    case 17: return cfg_get_backup()->shares_background;
    default: return 0;
    }
}

const OPTIONS_CONFIG* savecfg_options() { return cfg_get_options(); }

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
