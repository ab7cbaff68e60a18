#pragma once
// The message log (mode 10): pushed over the game screen, shows the backlog as a scrollable list of text,
// name and picture rows, replays a row's voices and offers the jump back to a message. The game screen
// acts on its leave reason after the log has returned.
#include <cstdint>

#include "engine/script/message_stores.h"

constexpr int MSGLOG_ROWS = 32;
constexpr int MSGLOG_TEXT_BYTES = 4096;
// Row textures: one per laid-out text segment or picture, kept below the dialog's line slots.
constexpr int MSGLOG_SLOT_FIRST = 500;
constexpr int MSGLOG_SLOT_LAST = 549;

enum MSGLOG_LEAVE : int { MSGLOG_CLOSE = 0, MSGLOG_QUIT = 1, MSGLOG_TITLE = 2, MSGLOG_JUMP = 3 };

// Items of the log (game configuration).
enum : int {
    MSGLOG_ITEM_KNOB = 8,
    MSGLOG_ITEM_TRACK = 9,
    MSGLOG_ITEM_UP = 10,
    MSGLOG_ITEM_VOICE = 11,  // 11-42
    MSGLOG_ITEM_JUMP = 43,   // 43-74
    MSGLOG_ITEM_DOWN = 75,
    MSGLOG_ITEM_TITLE = 76,
    MSGLOG_ITEM_QUIT = 77,
    MSGLOG_ITEM_CLOSE = 78,
    MSGLOG_ITEMS = 79,
};

struct MSGLOG_ENTRY_TEXT {
    int32_t type;  // 0 text, 1 name, 2 picture
    char text[MSGLOG_TEXT_BYTES];
    MSG_KEY voices[3];  // character, kind (7 = voice), entry of "voice.dat"
    int32_t picture;    // picture rows: graphic archive entry
    int16_t picture_w, picture_h;
    uint8_t colors[8];
    const MESSAGE_VARS* vars;
    int32_t continuation;
    int32_t mark;  // 0-2
};

void MsgLog_Open();
void MsgLog_Init();
void MsgLog_Main();
void MsgLog_Exit();

int msglog_entry_count();
// 0, or 1 when the entry's text cannot be read.
int msglog_entry_text(int entry, MSGLOG_ENTRY_TEXT* out);
int msglog_get_leave_reason();
void msglog_set_leave_reason(int reason);
int msglog_get_jump_entry();
int msglog_was_open();
void msglog_set_was_open(int v);
void msglog_mark_voice(uint8_t* flags);
void msglog_clear_pages();
void msglog_free_pages();

// Scrolling and the laid-out page (also for tests).
int msglog_top();
int msglog_max_top();
int msglog_more_pages();
// dir -1 up, +1 down; 1 when scrolling down was already at the end.
int msglog_scroll(int dir);
void msglog_scroll_to_percent(int percent);
int msglog_row_count();
int msglog_row_entry(int row);
int msglog_row_has_voice(int row);
int msglog_row_can_jump(int row);
// 1 when a replay of a scene is running (the log then offers no jumps); bound by the scene list.
void msglog_set_replay_test(int (*replay_running)());
