#pragma once
// The save and load screen (mode 3): pages of numbered slots; the save form writes the running game into
// a slot, the load form resumes one; slots can be deleted. Slot n is the file "game" + suffix + "_%03d.sav"
// numbered n + 1; the quick save (000) is never listed.
#include <cstdint>

struct CKEY_LIST;

constexpr int SAVELOAD_MAX_SLOTS = 320;
constexpr int SAVELOAD_MAX_PER_PAGE = 16;
constexpr int SAVELOAD_ITEMS = 81;
constexpr int SAVELOAD_FORM_SAVE = 0, SAVELOAD_FORM_LOAD = 1;

// Hit items.
enum : int {
    SAVELOAD_ITEM_TAB = 16,   // 16-35 page tabs
    SAVELOAD_ITEM_SLOT = 56,  // 56-71 slot positions
    SAVELOAD_ITEM_TO_LOAD = 72,
    SAVELOAD_ITEM_TO_SAVE = 73,
    SAVELOAD_ITEM_DELETE = 76,
    SAVELOAD_ITEM_QUIT = 78,
    SAVELOAD_ITEM_TITLE = 79,
    SAVELOAD_ITEM_BACK = 80,
};

void SaveLoad_Init();
void SaveLoad_Main();
void SaveLoad_Exit();

void saveload_set_mode(int form);
int saveload_get_mode();
void saveload_set_save_kind(int kind);
int saveload_get_loaded_flag();
void saveload_set_loaded_flag(int v);
int saveload_uses_title_background();
int saveload_list_save_files(CKEY_LIST* out);
int saveload_get_slot_count();
int saveload_get_slots_per_page();
int saveload_get_page_count();
void saveload_get_thumbnail_size(int* w, int* h);

// What the screen holds (tests and the drawing).
int saveload_current_page();
int saveload_slot_used(int slot);
int saveload_newest_slot();
const char* saveload_line(int position, int line);
int saveload_position_has_data(int position);
// Slot-number text of display 1: digits right-aligned in the field ("%3d", "%2d" or "%d" by the slot count).
void saveload_number_text(int slot, char out[8]);
// Splits a message summary into lines 0 and 1 of at most width bytes (and the line buffer), whole characters.
void saveload_split_summary(const char* text, int width, char line0[96], char line1[96]);
// Checks a thumbnail (a 24-bit BMP of w x h) inside a save record's area of `size` bytes. 0 usable, 1 not.
int saveload_check_thumbnail(const uint8_t* bmp, uint32_t size, int w, int h);
