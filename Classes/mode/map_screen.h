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

// One destination of a map definition (the last two fields are run-time values of the loaded copy).
struct MAP_DESTINATION {
    int16_t style;  // picture style: two pictures (normal, hovered) per style
    int16_t x, y, w, h;
    int16_t name_style;  // three name pictures per style; also the name placement
    uint8_t unused[4];
    float frame;  // current marker frame
    float timer;  // marker frame timer
};
static_assert(sizeof(MAP_DESTINATION) == 24);

struct MAP_DEFINITION {
    int32_t picture;  // graphic archive entry
    int32_t music;    // "music.dat" entry, -1 none
    int32_t count;    // destinations, 0-16
    MAP_DESTINATION destinations[MAP_DESTINATIONS];
};
static_assert(sizeof(MAP_DEFINITION) == 396);

struct MAP_MARKER_KIND {
    int32_t picture;  // -1 none
    int32_t hovered;  // -1: the same picture
    int32_t frames;   // rows of the picture
    int32_t frame_time;
};
static_assert(sizeof(MAP_MARKER_KIND) == 16);

struct MAP_NAME_PLACEMENT {
    int16_t marker_x, name_a_x, name_b_x;
    int16_t marker_y, name_a_y, name_b_y;
    int16_t names_shown;
    int16_t unused;
};
static_assert(sizeof(MAP_NAME_PLACEMENT) == 16);

void Map_Init();
void Map_Main();
void Map_Exit();
// Binds the system menu's test for the map.
void map_bind();

// What the screen holds (tests and the drawing).
int map_loaded_index();           // map definition in use, -1 none
int map_destination_shown(int j);
int map_chosen_destination();     // -1 none yet, or left through the menu
float map_marker_frame(int j);
