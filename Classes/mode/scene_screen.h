#pragma once
// Scene list (mode 7): the unlocked scenes of the story as thumbnails in up to 16 categories split into
// pages, in two layout variants; picking a scene leaves a replay request that the game screen runs, and the
// end of the replay brings the list back. The request lives for the whole run.
#include <cstdint>

constexpr int SCENE_ITEMS = 72;
constexpr int SCENE_ITEM_PROGRESS = 0, SCENE_ITEM_COMPLETE = 1, SCENE_ITEM_TAB = 10, SCENE_ITEM_PAGE = 26,
              SCENE_ITEM_THUMB = 34, SCENE_ITEM_ACTION = 66, SCENE_ITEM_BACK = 71;
constexpr int SCENE_CATEGORIES = 16;
constexpr int SCENE_MAX_PER_PAGE = 32;
constexpr int SCENE_MAX_SCENES = 512;  // scene records the table has room for
// Phases of mode 7.
constexpr int SCENE_PHASE_LOAD = 0, SCENE_PHASE_PAGE = 1, SCENE_PHASE_FADE_IN = 2, SCENE_PHASE_INPUT = 3,
              SCENE_PHASE_LEAVE = 4;

struct SCENE_REPLAY_REQUEST {
    int32_t index;        // scene index in the whole list, -1 none
    int32_t entry;        // script entry of the replay
    int32_t return_mode;  // the mode the game screen goes to when the replay ends
};

void Scene_Init();
void Scene_Main();
void Scene_Exit();

// Variant (0 or 1) used the next time the list opens.
void scene_set_variant(int variant);
int scene_get_variant();
// Whether the list's music keeps playing across the switch: at_leave 1 towards the screen being entered,
// 0 from the screen the list was entered from.
int scene_keeps_bgm(int at_leave);

// Stores the request and mirrors the index in game variable 2039; index -1 clears it.
void scene_set_replay_request(int index, int entry, int return_mode);
void scene_get_replay_request(SCENE_REPLAY_REQUEST* out);
// A request is set and variant is -1 or the variant of the list that made it.
int scene_is_replay_running(int variant);
// The script unlocked scene `id`: the list opens on its category next time and frames that scene.
void scene_set_reopen_scene(int id);
// The running replay's title line (0 or 1) as the help line shows it; the message table's default text
// when no title range holds the scene.
const char* scene_replay_text(int line);
void scene_show_replay_text(int id, int line);

// State for tests and the screens around the list.
int scene_current_category();
int scene_current_page();
int scene_category_count();
int scene_page_count();
// Forgets what the list keeps between opens and the replay request (a new run).
void scene_reset();

// The script's unlock of a scene opens the list over the game at it: the instruction's result (2 the list
// runs, 0 the script goes on).
int scene_open_from_script(int id);
