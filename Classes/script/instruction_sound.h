#pragma once
// Sound instructions (opcodes 144-153) on the script's channels 10-25, the interface sound slots and the
// background sound request that opens and decodes a sound on a worker so the frame does not stall.
#include <cstdint>

#include "Classes/script/instruction_handlers.h"

struct CWORKER_THREAD;

GAME_HANDLER(op_snd_stop);
GAME_HANDLER(op_snd_play);
GAME_HANDLER(op_snd_play_async);
GAME_HANDLER(op_snd_voice_play);
GAME_HANDLER(op_snd_volume);
GAME_HANDLER(op_snd_fade);
GAME_HANDLER(op_snd_reload_loop);
GAME_HANDLER(op_snd_pause);
GAME_HANDLER(op_snd_ui_sound);
GAME_HANDLER(op_snd_wait);

constexpr int SOUND_UI_SLOTS = 16;

// Slots 0 and 1 (choice hover, hotspot enter) := 5, slots 2-15 := -1.
void sound_ui_slots_reset();
// A slot's sound type (sound_play_by_type), -1 for a slot outside 0-15.
int sound_ui_slot(int slot);

// Services of screens that the sound instructions reach; unbound entries do nothing.
struct SOUND_INSTRUCTION_LINKS {
    void (*banner_request)(int entry);           // music title banner for a music entry
    void (*banner_hide)();                       // music title banner fades out
    void (*music_unlock_by_key)(int variant, int key);  // music room: mark a track heard
};
SOUND_INSTRUCTION_LINKS* sound_instruction_links();

// The worker that background sound loads run on (worker 0; null: they run at once on the main thread).
void sound_async_attach(CWORKER_THREAD* worker);
// Worker job: opens the archive and decodes the requested entry into memory. 0; 1 failure.
int sound_async_job();
// 0 done or idle, 1 still running. A finished request is played; a failed one plays nothing.
int sound_async_poll();
void sound_async_finish();
int sound_async_busy();
