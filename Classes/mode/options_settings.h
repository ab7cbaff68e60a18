#pragma once
// The player's settings handed to the running game: text speed, the skip-read-only choice and the auto
// speed to the message engine, and the sound volumes.

// Applies the settings of the system save to the message engine and the sound.
void options_apply_settings();
// The pad's cancel and decide buttons of the player's settings from the options table.
void options_copy_default_bytes();
