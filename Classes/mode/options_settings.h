#pragma once
// The player's settings handed to the running game: text speed, the skip-read-only choice and the auto
// speed to the message engine, and the sound volumes; the defaults of both settings blocks, the font colour
// choice and the level that the display page adds to the frame time.

// Applies the settings of the system save to the message engine and the sound.
void options_apply_settings();
// The pad's cancel and decide buttons of the player's settings from the options table.
void options_copy_default_bytes();
// Both settings blocks from the defaults of the options table (version 6).
void options_load_default_settings();
// The font colour the player chose: 0-27 with the colour choice, 0 or -1 with the toggle, -1 without.
int options_get_font_colour_choice();
// The display page's level (0-100) as 0-7 frame units added to the frame time, while the table offers it
// and the game switches it on; else 0.
float options_get_scaled_level();
