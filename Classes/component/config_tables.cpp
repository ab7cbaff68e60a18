// Sizes and places of the configuration tables in the configuration record, the layout the game loads and
// the data tool writes.
#include <cstdint>

#include "Classes/component/config.h"

uint32_t cfg_table_size(int table)
{
    static const uint32_t sizes[CFG_TABLE_COUNT] = {
        sizeof(SYSTEM_CONFIG),   sizeof(TEXT_CONFIG),    sizeof(RANGE_A_CONFIG),  sizeof(RANGE_B_CONFIG),
        sizeof(KEYED_CONFIG),    sizeof(TITLE_CONFIG),   sizeof(GAME_CONFIG),     sizeof(SAVELOAD_CONFIG),
        sizeof(OPTIONS_CONFIG),  sizeof(CG_CONFIG),      sizeof(MUSIC_CONFIG),    sizeof(MUSIC_CONFIG),
        sizeof(SCENE_CONFIG),    sizeof(SCENE_CONFIG),   sizeof(EXTRAS_CONFIG),   sizeof(NAMEENTRY_CONFIG),
        sizeof(CHAPTER_CONFIG),  sizeof(MAP_CONFIG),     sizeof(MANUAL_CONFIG),   sizeof(MODE16_CONFIG),
        sizeof(BACKUP_CONFIG),   sizeof(STATUS_CONFIG),
    };
    return table >= 0 && table < CFG_TABLE_COUNT ? sizes[table] : 0;
}

void* cfg_table_ptr(CONFIG_DATA* c, int table)
{
    uint8_t* p = reinterpret_cast<uint8_t*>(c);
    if (table < 0 || table >= CFG_TABLE_COUNT) return nullptr;
    for (int i = 0; i < table; ++i) p += cfg_table_size(i);
    return p;
}
