#include "Classes/component/c_savedata_config.h"

static SAVEDATA_CONFIG g_config = {1, 0, 0, 0, 0, 0, {0, 0, 0}, nullptr, nullptr, {}};

SAVEDATA_CONFIG* savedata_config() { return &g_config; }

const char* savedata_text(int row, int column)
{
    const char* t = g_config.text ? g_config.text(row, column) : nullptr;
    return t ? t : "";
}
