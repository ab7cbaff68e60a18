#pragma once
// The effect set that the script loads, starts and clears (one sprite animation set in set slot 0), named by
// the four effect records of the game save, and the links that tie the objects' drawing to the emitters
// and the effect layer.

// Starts loading effect set `entry` for effect record `record`: on the loader worker when it is free (the
// poll finishes it), otherwise at once on this thread. 0 started or done; 1 failed.
int effect_request_load(int record, int entry);
int effect_load_job(void* arg);
// Each frame of the screens that run the script: finishes a background effect load. 0 nothing pending,
// 2 still running; a failed load asks the mode manager to quit with code 1.
int effect_poll_load();
int effect_load_pending();
// Every record names no set.
void effect_clear_records();
// After a saved game was loaded: loads the set of each record in use into set slot 0 and starts its track.
// 0; 1 when a set cannot be loaded.
int effect_reload_records();
// What the effect set gives the objects' drawing (its emitters and effect layer) and the effect
// instructions (the start of a track).
struct GOBJ_EFFECT_GIVES {
    void (*effect_update)(float delta);
    void (*effect_draw)(int target, int set, int track);
    void (*particle_update)(int slot, float delta);
    void (*particle_draw)(int slot, int target, int level, int fifth);
    void (*effect_start)(int track, int value);
};
const GOBJ_EFFECT_GIVES* gobj_effect_gives();
