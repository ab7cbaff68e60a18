#pragma once
// What the player has read: the message log (in the game save), the read-text table (in the system save)
// and the byte store that keeps the log-jump snapshots in memory.
#include <cstddef>
#include <cstdint>

#include "engine/script/message_text.h"

constexpr int BACKLOG_MAX = 512;

struct BACKLOG_ENTRY {
    uint8_t kind;        // 0 text, 1 speaker name, 2 picture
    uint8_t flags;       // voice bits 1 and 2, 0x10 more text of the same message follows
    int16_t script;      // -1 for pictures
    int32_t string;      // -1 for pictures
    uint8_t voice_keys[12];
    uint8_t colors[8];   // text B, G, R, 255, shadow B, G, R, 255 (picture entries: a, b, width, height)
    MESSAGE_VARS vars;
};
static_assert(sizeof(BACKLOG_ENTRY) == 1116);
static_assert(offsetof(BACKLOG_ENTRY, voice_keys) == 8 && offsetof(BACKLOG_ENTRY, vars) == 28);

struct BACKLOG_LOG {
    int32_t enabled;
    int32_t count;
    BACKLOG_ENTRY entries[BACKLOG_MAX];
};
static_assert(sizeof(BACKLOG_LOG) == 571400);

constexpr int32_t READTEXT_MAX = 131072;

struct READ_TEXT_TABLE {
    int32_t count;
    int16_t scripts[READTEXT_MAX];
    int32_t strings[READTEXT_MAX];
};
static_assert(sizeof(READ_TEXT_TABLE) == 786436);
static_assert(offsetof(READ_TEXT_TABLE, strings) == 4 + 2 * READTEXT_MAX);

constexpr int BYTESTORE_MAX = 512;

struct BYTE_STORE_ENTRY {
    int16_t key;
    int32_t key2;
    int32_t offset;
    int32_t length;
};

struct BYTE_STORE {
    uint8_t* raw;
    uint8_t* data;  // raw rounded up to 32
    int32_t used;
    int32_t capacity;
    int32_t count;
    BYTE_STORE_ENTRY entries[BYTESTORE_MAX];
};

// Message log.
void backlog_set_enabled(BACKLOG_LOG* log, int32_t word);
int32_t backlog_enabled(const BACKLOG_LOG* log);
int32_t backlog_entry_count(const BACKLOG_LOG* log);
BACKLOG_ENTRY* backlog_entry(BACKLOG_LOG* log, int32_t i);
void backlog_clear(BACKLOG_LOG* log);
BACKLOG_ENTRY* backlog_add_text(BACKLOG_LOG* log, int kind, int16_t script, int32_t string, const uint8_t* voice_keys,
                                const uint8_t* colors, const MESSAGE_VARS* vars);
BACKLOG_ENTRY* backlog_add_picture(BACKLOG_LOG* log, int32_t a, int16_t b, int16_t width, int16_t height);
void backlog_make_room(BACKLOG_LOG* log);
// Fields of a picture entry.
void backlog_picture_fields(const BACKLOG_ENTRY* e, int32_t* a, int16_t* b, int16_t* width, int16_t* height);
// A log restored from a save: 0 when its count and entries are usable, 1 when not.
int backlog_validate(const BACKLOG_LOG* log);
// 1 when two script names are equal, ASCII letters compared without regard to case as file names are
// matched everywhere (a double-byte character is compared whole).
int str_equal(const char* a, const char* b);

// Read-text table.
// 0 with found set; 1 when the table is damaged (a count outside 0..131,072).
int readtext_find(const READ_TEXT_TABLE* t, int16_t script, int32_t string, int32_t* found);
// 0 when stored; 1 when the table is full (the text then stays unmarked) or damaged.
int readtext_add(READ_TEXT_TABLE* t, int16_t script, int32_t string);

// Byte store.
int bytestore_init(BYTE_STORE* b, int32_t kilobytes);
void bytestore_clear(BYTE_STORE* b);
void bytestore_free(BYTE_STORE* b);
int bytestore_add(BYTE_STORE* b, int16_t key, int32_t key2, const void* data, int32_t length);
int bytestore_drop_oldest(BYTE_STORE* b);
const uint8_t* bytestore_find(const BYTE_STORE* b, int16_t key, int32_t key2, int32_t* length, int32_t* index);
