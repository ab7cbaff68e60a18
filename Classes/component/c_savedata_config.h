#pragma once
// The configuration values that the save records read, bound by the game's start-up once the
// configuration tables are loaded (defaults: saving on, no thumbnails, zero tables).
#include <cstdint>

struct SAVEDATA_CONFIG {
    int32_t saving_enabled;      // the save-and-load table's saving switch
    int32_t thumbnail_enabled;   // the save-and-load table's thumbnail switch
    int32_t quick_slot;          // the save-and-load table's quick slot (opcode 105 with slot -1)
    int32_t region;              // date order: 0 year first, else month first
    int32_t auto_save_switch;    // 2 keeps a loaded continue file
    int32_t renderer_kind;       // 0 software, 1 hardware
    int32_t screen_enabled[3];   // enabled words of the title, extras and backup tables
    const uint8_t* options;      // the options table (defaults of the settings blocks), or null
    // Text of the message-text table, or null; returns "" for missing texts.
    const char* (*text)(int row, int column);
    char16_t save_folder[260];   // ends with a backslash
};

SAVEDATA_CONFIG* savedata_config();
// A text of the bound table ("" when none is bound).
const char* savedata_text(int row, int column);
