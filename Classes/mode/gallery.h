#pragma once
// The picture gallery (mode 5): pictures the story has shown, opened by system flags 2048 + picture
// number, as pages of thumbnails in up to 16 groups; a full-screen viewer with the opened variations of an
// entry, composed and animated pictures, movie entries, the completion and jump buttons to other screens.
// Laid out by configuration table 9 (CG_CONFIG).
#include <cstdint>

constexpr int CG_ITEMS = 75;
constexpr int CG_MAX_ENTRIES = 512;     // what the table's per-entry arrays hold
constexpr int CG_MAX_VARIATIONS = 64;
constexpr int CG_MAX_GROUPS = 16;
constexpr int CG_MAX_PER_PAGE = 20;
constexpr int CG_FLAG_BASE = 2048;      // picture n is open when system flag 2048 + n is set
constexpr int CG_MAX_PICTURES = 2048;   // the system flags end at 4095

// Hit items.
enum : int {
    CG_ITEM_TAB = 1,         // 1-16 group tabs
    CG_ITEM_PAGE = 17,       // 17-24 page controls
    CG_ITEM_THUMB = 25,      // 25-44 thumbnails of the page
    CG_ITEM_PANEL = 45,
    CG_ITEM_PREV = 46,
    CG_ITEM_NEXT = 47,
    CG_ITEM_HIDE = 48,
    CG_ITEM_CLOSE = 49,
    CG_ITEM_JUMP = 50,       // 50-54
    CG_ITEM_DECORATION = 55, // 55-70
    CG_ITEM_PAGE_NUMBER = 71,
    CG_ITEM_PAGE_COUNT = 72,
    CG_ITEM_BACK = 73,
    CG_ITEM_PICTURE = 74,
};

// Phases.
enum : int {
    CG_PHASE_LOAD = 0,
    CG_PHASE_THUMBS = 4,
    CG_PHASE_PICTURE = 5,
    CG_PHASE_FADE_IN = 6,
    CG_PHASE_INPUT = 7,
    CG_PHASE_VIEW_OPEN = 8,
    CG_PHASE_VIEW = 9,
    CG_PHASE_VIEW_CLOSE = 10,
    CG_PHASE_MOVIE = 11,
    CG_PHASE_LEAVE = 12,
};

void CG_Init();
void CG_Main();
void CG_Exit();

// Unlocks. With the gallery present (table offset 0), the first variation in entry order that shows the
// picture number gets its flag; by name, the first picture of the first movie entry of that name.
void cg_unlock_by_picture(int16_t picture);
void cg_unlock_by_name(const char* name);
// Pictures open when the script shows them, except while game flag 2005 is set.
int cg_auto_unlock_enabled();
// The picture instruction's hook: opens the gallery picture of a shown image when automatic opening is on.
void cg_picture_shown(int image);
// Type 1 over all pictures, type 2 over the current group's.
void cg_count_unlocked(int type, int* total, int* opened);
// The gallery's music entry (-1 none), chosen once per run from its list.
int cg_music_entry();

// Services of other screens that the gallery reaches when it leaves; unbound entries do nothing.
struct CG_LINKS {
    void (*music_set_variant)(int variant);  // the music room's layout variant for its next open
};
CG_LINKS* cg_links();

// The data as the screen reads it: counts and indices out of range read as empty.
int cg_entry_count();
int cg_group_count();
int cg_group_size(int group);
int cg_group_start(int group);
int cg_variation_count(int entry);
int cg_picture_number(int entry, int variation);  // -1 none
int cg_picture_flag(int entry, int variation);    // system flag number, -1 none
int cg_picture_open(int entry, int variation);
int cg_entry_open(int entry);                     // any variation open
int cg_is_movie(int entry);

// Screen state (tests and drawing).
int cg_current_group();
int cg_current_page();
int cg_page_count();
int cg_scroll_row();
int cg_page_first_entry();     // entry of thumbnail 0
int cg_page_thumb_count();     // thumbnails on the page
int cg_thumb_opened(int i);
int cg_viewer_entry();         // entry shown by the viewer (-1 none)
int cg_viewer_variation();
int cg_viewer_slot();          // the shown back buffer (600 or 601)
int cg_controls_shown();
int cg_animation_record();     // -1 none
int cg_animation_frame();      // index of the frame shown
int cg_movie_pending();
// Forgets the remembered caller and the current group (a new run).
void cg_reset_run();
