#pragma once
// The manual (mode 15): up to 8 pages of instructions, one picture each, with page buttons and a close
// button; opened from the title, the extras menu or by the script, optionally drawn over the screen it was
// opened from. The layout can hold the close button back until the player reached the last page.

constexpr int MANUAL_ITEMS = 25;
constexpr int MANUAL_ITEM_DECORATION = 8;  // decorations 8-23
constexpr int MANUAL_ITEM_CLOSE = 24;
constexpr int MANUAL_PAGES = 8;
constexpr int MANUAL_VAR_FROM = 2040;  // 999 opened from the title, 998 from the extras menu
constexpr int MANUAL_FROM_TITLE = 999;
constexpr int MANUAL_FROM_EXTRAS = 998;

void Manual_Init();
void Manual_Main();
void Manual_Exit();
int manual_load_job(void* arg);
int manual_screen_job(void* arg);
int manual_close_allowed();
// 1 while the manual is the screen being entered and draws over the title, which then keeps slot 600.
int manual_keeps_title_screen();

int manual_page();
int manual_page_count();
int manual_underlay();  // 0 none, 1 the game screen, 2 the title's background
