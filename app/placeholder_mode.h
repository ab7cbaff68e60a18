#pragma once
// Mode 0 until the boot screen exists: draws a plain frame (a dark background with a bar that moves one
// step per frame, so a running program can be told from a stopped one).
struct CMODE_MANAGER;

void placeholder_register_modes(CMODE_MANAGER* modes);
