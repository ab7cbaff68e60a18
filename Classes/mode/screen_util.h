#pragma once
// Small helpers the menu screens share: installing a configuration table's items, drawing a text with a
// font of the system font table, the dimming layer, and bounded text copies.
#include <cstddef>
#include <cstdint>

#include "Classes/component/config_tables.h"

// Draws text into a texture slot at (x, y) with font index `font` of the system font table (0-2; a GDI font
// through the shared drawing context when that font has no bitmap entry). rgb and edge are 3 bytes each.
// `points` above 0 draws a GDI font at that size instead of its configured one; a bitmap font has one size.
void screen_draw_text(int slot, int x, int y, int font, const char* text, int flags, const uint8_t* rgb,
                      const uint8_t* edge, int points = 0);
// Width of a text in that font (at `points` as above).
int screen_measure_text(int font, const char* text, int points = 0);

// Darkens the whole screen: 256 leaves it as it is, 0 is black.
void screen_dim(int level);
// Draws a whole texture (or a part when w and h are given) when it exists; alpha -255..0.
void screen_draw_slot(int slot, int x, int y, int alpha);
void screen_draw_part(int slot, int x, int y, int sx, int sy, int w, int h, int alpha);

// Copies at most max_bytes of src (which need not be terminated) into dst of dst_size bytes, without
// splitting a double-byte character; dst is always terminated.
void screen_copy_text(char* dst, size_t dst_size, const char* src, size_t max_bytes);

// Loads an entry of an archive kind (archive_slots.h) into a texture slot. 0, or 1 when the archive, the
// entry or the picture is missing.
int screen_load_picture(int archive_kind, int slot, int entry);

// Installs a screen's items from its configuration table on the shared hit list and, the first time in a
// run, places them by their alignment codes (none: placed without one) and sets the items-placed word (none:
// the screen places them itself).
void screen_install_items(HIT_AREA* items, const ALIGN_CODE* align, int count, int32_t* placed);
// Starts a job on worker 0 (without a worker it runs here). 0 started (or done), else 1.
int screen_start_job(int (*job)(void*));
// Polls worker 0's job: 2 running, 1 failed, 0 done (also without a worker).
int screen_poll_job();
// One frame of hover and devices for a screen with its own phases; in phase `input_phase`, once the window
// has been active long enough, the help line and the input handler run. Returns the hovered item.
int screen_input_frame(int input_phase, void (*help)(int item), void (*input)(int item));
// Draws look 0-3 (the item's source rectangles) of a hit item at its first picture rectangle.
void screen_draw_item_look(int slot, int item, int look, int alpha);
// Opens entry `index` of the system configuration's link table with app_open_path (whose box tells when
// it cannot be opened); nothing for an index outside the table.
void screen_open_link(int index);
// Polls worker 0's job during a screen's loading phase: the wait indicator moves while it runs, and a failed
// job ends the program with quit code 1. Returns the poll result (0 done, 1 failed, 2 running).
int screen_job_step();
// The screens' fade layer (layer 4) takes the system configuration's colour.
void screen_fade_colour_from_config();
// Loads a bitmap font entry of the font archive of the current language into font slot `slot`.
// 0, or 1 when the archive or the font is missing or damaged.
int screen_load_bitmap_font(int slot, int entry);
