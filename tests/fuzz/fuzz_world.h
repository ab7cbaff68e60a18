#pragma once
// A small game for the targets that need one, built once per process: the demo's English configuration,
// scripts and fonts with every picture replaced by a small one, its archives read from memory, the software
// renderer at 160 x 90, the game layer with its script machine and every game instruction, the message
// window and the text styles, a save folder of this process and a fixed clock. The frames run what the game
// screen runs while a script plays: message window, hotspots, script step, planes, objects, screen effects,
// drawing.
#include <cstdint>

struct CSCRIPT_VM;

namespace fuzz {

// Starts the game once per process (later calls do nothing).
void world_start();
// A new game: the record reset, every object, plane, effect and message state cleared, no script threads.
void world_new_game();
// Runs up to n frames; stops early when the script machine ends or fails. Clicks the message window every
// click_every frames (0 never). Returns the frames run.
int world_frames(int n, int click_every);
CSCRIPT_VM* world_vm();
// Instructions the next frames may run together.
void world_budget(uint32_t instructions);

}  // namespace fuzz
