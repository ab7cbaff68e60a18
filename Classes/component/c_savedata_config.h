#pragma once
// Values of the configuration tables that the save records, the instruction frame and the game layer
// read, each through its table's accessor.
#include <cstddef>
#include <cstdint>

struct OPTIONS_CONFIG;

int savecfg_saving_on();       // the saving switch
int savecfg_thumbnails_on();   // the save and load table's thumbnail switch
int savecfg_quick_slot();      // the save and load table's reserved slot
int savecfg_region();          // the system table's region / default language
int savecfg_auto_save();       // the system table's automatic save switch
int savecfg_renderer_kind();
// The shared-background word of the title (mode 1), extras (9) and backup (17) tables, else 0.
int savecfg_screen_enabled(int mode);
const OPTIONS_CONFIG* savecfg_options();
// Text of the message-text table ("" when missing).
const char* savecfg_text(int row, int column);
// The save folder (wide, ending in a backslash; empty while there is none).
const char16_t* savecfg_save_folder();
// Archive and save-file suffix of the system save's language: "", "_en" or "_es".
const char* savecfg_language_suffix();
// The suffix of a given language (0, 1, 2; others as 0).
const char* savecfg_language_suffix_of(int language);
