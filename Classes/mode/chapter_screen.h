#pragma once
// The chapter select (mode 13): a paged menu of up to 32 entries that the script calls over the game.
// A chapter entry can be chosen once the story opened it (game flags 2006-2037); the choice goes to the
// script in game variable 2040 (chapter number, 0 when the player backs out). Link entries open a path
// or address of the system configuration. Each page has its own two sliding pictures and its own music.

constexpr int CHAPTER_ITEMS = 49;
constexpr int CHAPTER_ITEM_ENTRY = 16;  // entries 16-47
constexpr int CHAPTER_ENTRIES = 32;
constexpr int CHAPTER_ITEM_BACK = 48;
constexpr int CHAPTER_PAGES = 16;
constexpr int CHAPTER_FLAG_FIRST = 2006;
constexpr int CHAPTER_VAR_RESULT = 2040;

void Chapter_Init();
void Chapter_Main();
void Chapter_Exit();
int chapter_load_job(void* arg);
int chapter_load_page_job(void* arg);
// Chooses chapter entry i: game variable 2040 := i + 1 and the screen leaves.
void chapter_start(int i);
void chapter_update_buttons();
void chapter_handle_input(int item);
void chapter_draw(int hovered);

// The screen's state as a fresh program has it (the next opening shows the first page).
void chapter_reset_state();
int chapter_page();
int chapter_page_count();
// The picture numbers shown as page pictures A (0) and B (1), -1 none, and the slot showing each.
int chapter_page_picture(int which);
int chapter_page_picture_slot(int which);
