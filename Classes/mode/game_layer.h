#pragma once
// The whole game layer's state in one call: every component's state record and every service link record
// back as a fresh program has them. Components that hold a live resource (the script machine, the renderer,
// a movie, worker threads, open archives) keep it: their own term calls release it.

void game_layer_reset_state();
