#pragma once
// The name entry (mode 12): called by the script over the game screen, it lets the player enter a name on
// a grid of characters (three pages), a number on a digit pad, or one or two names in keyboard text boxes.
// The name goes into the message engine's replacement strings, a number into r15 of the focus thread.
#include <cstdint>

constexpr int NAME_ENTRY_ITEMS = 119;
constexpr int NAME_ENTRY_MAX_CHARS = 64;
constexpr int NAME_ENTRY_CELLS = 90;
constexpr int NAME_ENTRY_PAGES = 3;

// Entry kinds (game value 2042).
constexpr int NAME_KIND_GRID = 0, NAME_KIND_NUMBER = 1, NAME_KIND_ONE_BOX = 2, NAME_KIND_TWO_BOXES = 3;

// Items of the layout.
enum : int {
    NAME_ITEM_LINE = 0,
    NAME_ITEM_CELL = 1,  // 1-90 the cells of the current page
    NAME_ITEM_TAB = 91,  // 91-93
    NAME_ITEM_BACKSPACE = 94,
    NAME_ITEM_OK = 95,
    NAME_ITEM_RESET = 96,
    NAME_ITEM_DIGIT = 97,  // 97-106
    NAME_ITEM_NUMBER_BACKSPACE = 107,
    NAME_ITEM_NUMBER_OK = 108,
    NAME_ITEM_BOX = 109,  // 109, 110
    NAME_ITEM_DECORATION = 111,  // 111-118
};

void NameEntry_Init();
void NameEntry_Main();
void NameEntry_Exit();

int name_entry_load_thread(void* arg);
int name_entry_check_loaded();
void name_entry_handle_input(int hover);
void name_entry_add_char(int cell);
void name_entry_backspace();
void name_entry_commit();
void name_entry_select_page(int page);
void name_entry_select_text_box(int box);
void name_entry_update_buttons();
void name_entry_draw(int layer, int hover);

// State seen by tests and the drawing.
int name_entry_kind();
int name_entry_page();
int name_entry_insert_position();
int name_entry_max_count();
// Pair j of the entered name: cell and page, -1 both when empty.
void name_entry_pair(int j, int* cell, int* page);
// The text of the entered pairs up to the first empty one (code-page bytes); out holds 129 bytes.
void name_entry_text(char* out);
