#pragma once
// The music room (mode 6): the tracks the story has played, listed by pages or by scrolled rows, played on
// the music channel with previous, stop, play/pause and next, random and repeat modes, a mute button, a
// volume slider and a now-playing view; jump buttons lead to the other extras screens. Two layouts exist
// (variants 0 and 1 of the music table); the variant chosen last is used by the next visit.
#include <cstdint>

constexpr int MUSIC_ITEMS = 72;
constexpr int MUSIC_MAX_TRACKS = 128;
constexpr int MUSIC_MAX_ROWS = 32;
constexpr int MUSIC_HIDDEN = -2;  // a track entry that is never listed, played or counted

// Hit items.
enum : int {
    MUSIC_ITEM_TAB = 0,  // 0-7 page tabs, or the scroll controls 0-3
    MUSIC_ITEM_ROW = 8,  // 8-39 the rows of the page
    MUSIC_ITEM_PREV = 40,
    MUSIC_ITEM_STOP = 41,
    MUSIC_ITEM_PLAY = 42,
    MUSIC_ITEM_NEXT = 44,
    MUSIC_ITEM_RANDOM = 45,
    MUSIC_ITEM_REPEAT = 46,  // 47 in repeat one
    MUSIC_ITEM_MUTE = 48,
    MUSIC_ITEM_VIEW_ON = 49,
    MUSIC_ITEM_JUMP = 50,  // 50-54
    MUSIC_ITEM_BACK = 64,
    MUSIC_ITEM_VOLUME_TRACK = 66,
    MUSIC_ITEM_VOLUME_KNOB = 67,
    MUSIC_ITEM_VIEW_OFF = 71,
};

constexpr int MUSIC_REPEAT_OFF = 0, MUSIC_REPEAT_ALL = 1, MUSIC_REPEAT_ONE = 2;

// What the screen holds (drawing and tests).
struct MUSIC_ROOM_STATE {
    int32_t variant;
    int32_t page;
    int32_t scroll_row;
    int32_t current;    // track, -1 none
    int32_t length_ms;  // of the current track
    int32_t frame;      // picture of the current track shown
    int32_t random;
    int32_t repeat;     // MUSIC_REPEAT_*
    int32_t mute;
    int32_t view;       // now-playing view on
    int32_t transport_shown;
    int32_t caller;     // the screen that opened the room first in this run, -1 before
    int32_t target, parameter, keep;
};

void Music_Init();
void Music_Main();
void Music_Exit();

void music_set_variant(int variant);
int music_get_variant();
// Marks the first track of the variant's list that plays music entry `key` as heard (when the variant's
// music room exists).
void music_unlock_by_key(int variant, int key);

const MUSIC_ROOM_STATE* music_room_state();
// The room's state as a fresh program has it (variant 0, nothing playing).
void music_room_reset_state();
// Track t of the current variant: 1 when it is listed and its flag is set.
int music_track_open(int t);
// The help text of a playing track: its name, its length and the suffix text.
void music_track_help_text(int t, int length_ms, char* out, int size);
