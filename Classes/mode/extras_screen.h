#pragma once
// The extras menu (mode 9): up to 16 buttons that unlock during play (system flags 832-847) and lead to
// other screens (play from a point of the story, music room, scene list, manual, any other mode) or
// actions (support mail, a link or a file, the sign-in notice). Entered from the title and returns to it.

constexpr int EXTRAS_ITEMS = 25;
constexpr int EXTRAS_ITEM_ENTRY = 8;  // entries 8-23
constexpr int EXTRAS_ENTRIES = 16;
constexpr int EXTRAS_ITEM_BACK = 24;
constexpr int EXTRAS_FLAG_FIRST = 832;  // entry 8 + i is enabled while system flag 832 + i is set

void Extras_Init();
void Extras_Main();
void Extras_Exit();
int extras_load_job(void* arg);
// Runs entry 8 + i's action as a decide on it would (after the checks of the input).
void extras_activate(int entry);
