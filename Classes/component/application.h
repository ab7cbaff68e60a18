#pragma once
// The application object (program, data and save folders), the start-up exit text and the built-in
// message table of start-up and device messages in English and Japanese.
#include <cstdint>

#include "engine/base/str.h"

struct CAPPLICATION {
    char16_t module_folder[STR_MAX_PATH];  // folder of the program file, ending in a backslash
    char16_t data_folder[STR_MAX_PATH];    // module folder + "base\"
    char16_t save_folder[STR_MAX_PATH];    // Documents + "My Games\" + game folder + "\savedata\"
};

CAPPLICATION* app_global();
// Zero-fills the application object.
void app_clear_global_block();
const char16_t* app_data_folder();
const char16_t* app_save_folder();
// Sets the module folder and data folder (module + "base\"). 0, 1 when the result does not fit.
int app_set_module_folder(const char16_t* module_folder);
// Builds the save folder from the Documents folder and the game's folder name (ANSI, system code page).
// A folder name that is empty or that would leave "My Games\" (separators, "." or "..") is refused: 1.
int app_make_save_folder(const char* game_folder_name);

// The game title text: the single-instance name and the caption of boxes before the window exists.
extern const char16_t APP_TITLE_TEXT[];
constexpr int APP_MESSAGE_COUNT = 20;
constexpr int APP_EXIT_TEXT_CHARS = 1024;

// Entry i (0-19) of the built-in table in the user-interface language (Japanese for a "ja" locale).
const char16_t* app_message_text(int i);
// Entry i of one language half (0 English, 1 Japanese).
const char16_t* app_message_text_lang(int i, int japanese);

// The exit text that a failing start-up step leaves for the shell to show.
void app_clear_exit_text();
const char16_t* app_exit_text();
// Formats message i with the arguments (a wide format: %s wide text, %d numbers) into the exit text.
void app_set_exit_message(int i, ...);
// Start-up failures that the built-in table has no text for, in the same two languages: a data file that
// is missing or damaged (%s: its path), the data folder missing (%s: its path), no Documents folder for
// the save folder (HOME and XDG_DOCUMENTS_DIR both unset).
enum AppExtraMessage : int { APP_MSG_DATA_FILE, APP_MSG_DATA_FOLDER, APP_MSG_NO_DOCUMENTS, APP_EXTRA_MESSAGE_COUNT };
const char16_t* app_extra_message_text_lang(int i, int japanese);
// Formats extra message i into the exit text.
void app_set_exit_extra(int i, ...);
// The exit text for a data file that cannot be used, naming it as the system shows paths.
void app_set_exit_data_file(const char16_t* path);

// Caption for message boxes after the configuration is loaded: the window caption of the configuration,
// or the title text while there is none.
const char16_t* app_box_caption();
