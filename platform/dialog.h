#pragma once
// Modal dialogs built from a template of controls, driven by a dialog procedure that receives an init
// message and a command message per button click or edit change. Any thread may call the control
// functions (text, enable, progress, end, message box); they act on the UI thread and return when done.
//
// Backends: the GTK one (platform/gtk/, installed by the program that links it) and the scripted double,
// which is used when ZEM_DIALOG is set or no other backend is installed. The double runs without a display
// and takes its steps from ZEM_DIALOG (or dlg_script_set), separated by ";":
//   set:ID:TEXT   put TEXT into control ID and send its command (an edit change)
//   click:ID      click button ID (ignored while it is disabled)
//   browse:PATH   the next folder browser answers PATH (browse: with nothing cancels it)
//   wait:ID:TEXT  wait until control ID shows TEXT; the following steps then run in the thread that set it
//   answer:WORD   the next message box answers yes, no, ok or cancel
// A dialog takes steps until it has ended; with none left it clicks the focused button, or, with no
// focus set, waits for its job to end it. Message boxes without an answer step follow ZEM_MSGBOX.
#include <cstdint>
#include <string>
#include <vector>

struct PLAT_DIALOG;

enum DlgKind : int { DLG_TEXT, DLG_GROUP, DLG_EDIT, DLG_BUTTON, DLG_DEFBUTTON, DLG_PROGRESS };
enum DlgAlign : int { DLG_LEFT, DLG_RIGHT, DLG_CENTER };

// Position and size in dialog units (a quarter of the average character width, an eighth of its height).
struct DLG_ITEM {
    int id;  // 0 for static controls
    int kind;
    int x, y, w, h;
    const char16_t* text;
    int align;
};
struct DLG_TEMPLATE {
    const char16_t* caption;
    int w, h;
    const DLG_ITEM* items;
    int count;
};

constexpr int DLG_MSG_INIT = 1;
constexpr int DLG_MSG_COMMAND = 2;
using DialogProc = void (*)(PLAT_DIALOG* dlg, int msg, int id, void* user);

// Runs the dialog until dlg_end; the result is the value given there.
int dlg_run_modal(const DLG_TEMPLATE* t, DialogProc proc, void* user);
void dlg_end(PLAT_DIALOG* d, int result);
void dlg_set_caption(PLAT_DIALOG* d, const char16_t* text);
void dlg_set_text(PLAT_DIALOG* d, int id, const char16_t* text);
// The control's text, at most cap characters with the terminator.
void dlg_get_text(PLAT_DIALOG* d, int id, char16_t* out, int cap);
void dlg_enable(PLAT_DIALOG* d, int id, int enabled);
int dlg_is_enabled(PLAT_DIALOG* d, int id);
void dlg_focus(PLAT_DIALOG* d, int id);
void dlg_progress_range(PLAT_DIALOG* d, int id, int high);
void dlg_progress_pos(PLAT_DIALOG* d, int id, int pos);
// Message box (types and answers of platform/msgbox.h), owned by the dialog or by none (null).
int dlg_message_box(PLAT_DIALOG* owner, const char16_t* text, const char16_t* caption, uint32_t type);
// Folder chooser starting at initial (or null): 0 and the chosen folder in out (cap characters), or 2
// when cancelled.
int dlg_browse_folder(PLAT_DIALOG* owner, const char16_t* title, const char16_t* initial, char16_t* out, int cap);

// A backend: every operation of the service.
struct DLG_BACKEND {
    int (*run_modal)(const DLG_TEMPLATE* t, DialogProc proc, void* user);
    void (*end)(PLAT_DIALOG* d, int result);
    void (*set_caption)(PLAT_DIALOG* d, const char16_t* text);
    void (*set_text)(PLAT_DIALOG* d, int id, const char16_t* text);
    void (*get_text)(PLAT_DIALOG* d, int id, char16_t* out, int cap);
    void (*enable)(PLAT_DIALOG* d, int id, int enabled);
    int (*is_enabled)(PLAT_DIALOG* d, int id);
    void (*focus)(PLAT_DIALOG* d, int id);
    void (*progress_range)(PLAT_DIALOG* d, int id, int high);
    void (*progress_pos)(PLAT_DIALOG* d, int id, int pos);
    int (*message_box)(PLAT_DIALOG* owner, const char16_t* text, const char16_t* caption, uint32_t type);
    int (*browse_folder)(PLAT_DIALOG* owner, const char16_t* title, const char16_t* initial, char16_t* out, int cap);
};
// Installs a backend (null: the scripted double). Call before the first dialog.
void dlg_use_backend(const DLG_BACKEND* backend);
// 1 when ZEM_DIALOG asks for the scripted double.
int dlg_script_requested();

// Scripted double, for tests: replaces the steps (ZEM_DIALOG otherwise) and clears the record.
void dlg_script_set(const char* steps);
// What the double showed, in order, UTF-8: "ID=text" for text changes (caption as "caption=text"),
// "box=text" for message boxes, "end=N" when a dialog ended, "progress=N" for bar positions when
// recording them was asked for with dlg_script_record_progress.
std::vector<std::string> dlg_script_record();
void dlg_script_record_progress(int on);
