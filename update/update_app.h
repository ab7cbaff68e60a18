#pragma once
// The updater program: asks, finds the installed game, lets the user confirm the destination, copies the
// files of the package under "Program\" beside the program on a worker thread under a progress dialog,
// and records the new version.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/base/str.h"
#include "engine/base/text_table.h"

struct PLAT_DIALOG;
struct CWORKER_THREAD;

extern char16_t g_exe_folder[STR_MAX_PATH];
extern CTEXT_TABLE g_update_table;
extern std::u16string g_caption;
extern char16_t g_dest_folder[STR_MAX_PATH];
extern PLAT_DIALOG* g_progress_dialog;
extern std::atomic<int> g_cancel_requested;
extern CWORKER_THREAD* g_copy_thread;

// Dialog and control ids.
enum : int {
    UPD_DLG_FOLDER = 106,
    UPD_DLG_PROGRESS = 107,
    UPD_ID_CANCEL = 2,
    UPD_ID_EDIT = 1002,
    UPD_ID_BROWSE = 1003,
    UPD_ID_PROGRESS_BAR = 1009,
    UPD_ID_STATE = 1010,  // folder dialog: installed-state line; progress dialog: destination
    UPD_ID_1011 = 1011,   // folder dialog: required GB; progress dialog: activity text
    UPD_ID_1012 = 1012,   // folder dialog: free GB; progress dialog: progress count
    UPD_ID_REQUIRED_MB = 1013,
    UPD_ID_FREE_MB = 1014,
    UPD_ID_START = 1015,
};

// The program: argv as given to main (UTF-8). Exit code: 1 when another instance runs, else 0.
int upd_app_main(int argc, char** argv);
void upd_run_update();
void upd_folder_dialog_proc(PLAT_DIALOG* dlg, int msg, int id, void* user);
void upd_progress_dialog_proc(PLAT_DIALOG* dlg, int msg, int id, void* user);
// The copy job (worker thread): 0 completed, 1 cancelled or failed.
int upd_copy_worker(void* arg);
// Free megabytes where the destination lies (0 when unknown).
int32_t upd_query_free_space();
void upd_show_free_space(PLAT_DIALOG* dlg);
const char16_t* upd_message_by_language(int message);
// The program folder into g_exe_folder: 0, 1 on failure.
int upd_exe_folder();
// Why a description or a destination cannot be used.
enum UpdRefusal : int {
    UPD_REFUSE_NONE = 0,
    UPD_REFUSE_COUNT,         // a count is negative or larger than the rows that follow
    UPD_REFUSE_PATH,          // a listed path is empty, absolute, too long or leaves its folder
    UPD_REFUSE_DELETE,        // the folder to delete is not the game's own folder
    UPD_REFUSE_MISSING,       // a listed file is not in the package
    UPD_REFUSE_NOT_WRITABLE,  // the destination cannot take the folder or file
    UPD_REFUSE_LINK,          // the way to the target passes a symbolic link
    UPD_REFUSE_SPACE,         // less free space at the destination than the description asks for
    UPD_REFUSE_COUNT_OF
};
struct UPD_CHECK {
    int row = -1;  // row of the description (as numbered there: empty and comment lines not counted)
    int reason = UPD_REFUSE_NONE;
};
// Checks the description and the package beside it: counts within the rows present, every listed path
// relative and free of "." and ".." parts, the folder to delete the one the game line names (row 1 cell
// 1), every listed file present under "Program\" of exe_folder. 0 when usable, else 1 and the first
// refusing row with its reason.
int upd_check_description(const CTEXT_TABLE* table, const char16_t* exe_folder, UPD_CHECK* check);
// Checks a destination folder (engine form, trailing backslash) for a usable description: every folder
// and target can be written without passing a symbolic link, and the free space is at least the
// required megabytes of row 3 when that is above 0. 0, else 1 and the refusing row and reason.
int upd_check_destination(const CTEXT_TABLE* table, const char16_t* dest, UPD_CHECK* check);
// The text that tells the user which row was refused and why (in the user-interface language).
std::u16string upd_refusal_text(const CTEXT_TABLE* table, const UPD_CHECK& check);
// A path as it is shown to the user: "\" becomes "/".
std::u16string upd_display_path(const std::u16string& path);
