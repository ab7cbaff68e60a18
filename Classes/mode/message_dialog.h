#pragma once
// The message dialog: one modal question, notice or busy box over any screen. A screen opens it, calls
// dlg_update and dlg_draw every frame while dlg_get_phase is 1, and when it turns 2 reads the id and the
// answer and calls dlg_end.
#include <cstdint>

struct DIALOG_LAYOUT;

constexpr int DLG_TEXTS = 20;
constexpr int DLG_LINE_BYTES = 64;
constexpr int DLG_SLOT_WINDOW = 55;
constexpr int DLG_SLOT_BUTTONS = 56;

struct DLG_REQUEST {
    const char* texts[DLG_TEXTS];  // Shift-JIS, null = no line
    int32_t type;                  // 0-6
    int32_t sound;                 // -2 none, -1 by type, else a sound entry played on channel 6
    int32_t id;
    int32_t overlay;               // no dimming, no opening sound, input only over a button
    int32_t window_slot;
    int32_t keep_empty;            // an empty text becomes the line " "
    int32_t scale;                 // text scale in percent
    int32_t button_slot;
};

int dlg_open(const char* t0, const char* t1, const char* t2, const char* t3, int type, int sound, int id,
             int overlay);
// The title's language choice (layout of the title configuration).
int dlg_open_alt(int sound, int id, int window_slot, int button_slot);
// The layout is the system configuration's message_dialog or the title's language_dialog.
void dlg_prepare(const DLG_REQUEST* request, const DIALOG_LAYOUT* layout);
// 1 when the dialog took the input this frame.
int dlg_update(float delta);
void dlg_draw();
int dlg_get_phase();   // 0 none, 1 open, 2 answered
int dlg_get_id();
int dlg_get_answer();  // 0-3
int dlg_get_state();   // 0 opening, 1 input, 2 closing
void dlg_close();
void dlg_end();
void dlg_set_script_thread(int thread);
int dlg_get_script_thread();

// What the dialog shows (tests and the drawing): lines and the buttons' records.
int dlg_line_count();
const char* dlg_line(int i);
int dlg_button_enabled(int b);
int dlg_hovered();
// The language the language dialog treats as current (default: the saved language).
void dlg_set_language(int language);
