#pragma once
// The status screen (mode 18): up to 64 lines of story state that the script keeps in game variables,
// each rendered with the screen's bitmap font at its configured place, over the screen's own background
// or over the game screen. It always goes back to the game screen.
#include <cstdint>

constexpr int STATUS_ITEMS = 97;
constexpr int STATUS_ITEM_CLOSE = 32;
constexpr int STATUS_ITEM_TEXT = 33;  // 33-96: the text items
constexpr int STATUS_TEXTS = 64;

void Status_Init();
void Status_Main();
void Status_Exit();

int status_load_thread(void* arg);
// Renders the used text records into their textures (main thread). 0, or 1 when the font is missing.
int status_render_items();
void status_handle_input(int item);
void status_leave();

// The text that record k shows now ("" when it shows nothing); for tests and the drawing.
const char* status_item_text(int k, char* buffer, int size);
