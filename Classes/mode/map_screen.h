#pragma once
// The map (mode 14): the script pushes it over the game screen to let the player pick one of up to 16
// destinations of one of 64 configured maps. Destinations show while their game flag is set and carry an
// animated marker of the kind their game variable names. Picking one zooms into it and hands its number
// (0-based) to the script in game variable 2040; leaving through the system menu's save, load or options
// button hands over -1 and opens that screen from the game screen.
#include <cstdint>

constexpr int MAP_ITEMS = 19;
constexpr int MAP_ITEM_TITLE = 0, MAP_ITEM_DATE = 1, MAP_ITEM_DESTINATION = 3;
constexpr int MAP_DESTINATIONS = 16;
constexpr int MAP_COUNT = 64;
constexpr int MAP_MENU_BASE = 19;  // system-menu item i is map item 19 + i
constexpr int MAP_VAR_DESTINATION = 2040, MAP_VAR_MAP = 2041, MAP_VAR_DATE = 2042;

void Map_Init();
void Map_Main();
void Map_Exit();

// What the screen holds (tests and the drawing).
int map_loaded_index();           // map definition in use, -1 none
int map_destination_shown(int j);
int map_chosen_destination();     // -1 none yet, or left through the menu
float map_marker_frame(int j);
