#pragma once
// The game's sound: one sound manager with 26 channels. Channel 0 is the music, 1-6 the resident system
// sounds (6 also plays one-shot interface sounds), 7-9 further channels of the screens (group 1); channels
// 10-25 are the script's channels (group 2), whose records live in the game save. Loop tables of the music
// and sound archives are read at boot.
#include <cstdint>

struct CSOUND_MANAGER;
struct CMODE_MANAGER;

constexpr int SOUND_CHANNELS = 26;
constexpr int SOUND_GAME_FIRST = 10;
constexpr int SOUND_LOOP_PLACES = 128;
constexpr int SOUND_REASON_NONE = 255;

// 0; 1 when there is no sound device and the player chose to end (the exit text is set).
int sound_init();
void sound_term();
// Shuts sound down and puts its state back as a fresh program has it (no manager, no loop points).
void sound_reset_state();
CSOUND_MANAGER* sound_get_manager();
// The mode manager whose current mode decides what sound_resume_for_mode resumes (null: none).
void sound_attach_mode_manager(const CMODE_MANAGER* modes);
void sound_update_all(float delta);

// name: ANSI archive name in the data folder (null or empty: "sound.dat"). 0 loaded, 1 failure.
int sound_play_entry(int channel, const char* name, int entry, int stream, int volume, int category, int duplicates);
// The data-folder path (260 characters) of archive `name` and the byte range of its entry, from the open
// archive slot or from the file opened for this. 0; 1 when the archive or the entry is missing.
int sound_archive_entry(const char* name, int entry, char16_t* path, int64_t* offset, int64_t* size);
void sound_start(int channel, int loop, int32_t loop_start, int32_t loop_end, int reason);
int sound_play_se(int n, int entry);
int sound_play_voice(int n, int entry);

int sysse_play1();
int sysse_play2();
int sysse_play3();
int sysse_play4(int entry = -1);
int sysse_play5();
int sysse_play_saveload();
int sound_play_by_type(int type, int channel, int* out_kind);
void sound_stop_channel6();
void sysse_preload();

int sound_music_loop_load();
int sound_se_loop_load();
int sound_music_loop_get(int track, int32_t* start, int32_t* end);
int sound_se_loop_get(int record, int32_t* start, int32_t* end);
// The name of a sound loop record ("" when none), null for a number outside the table.
const char* sound_se_loop_name(int record);

int sound_get_entry(int channel);
int sound_get_state(int channel);
int sound_get_volume(int channel);
float sound_get_position_ms(int channel);
float sound_get_length_ms(int channel);
int sound_is_playing_entry(int channel, int entry);
int sound_is_listed_track(int n);

void sound_set_volume(int channel, int volume);
void sound_stop(int channel);
void sound_stop_channel(int channel);
void sound_stop_group(int mask);
void sound_pause_playing(int channel, int reason);
void sound_pause_game_channels(int reason);
void sound_resume_for_mode(int channel, int reason);
void sound_resume_game_channels(int reason);
void sound_reload_loop_points(int channel);
void sound_mute_by_group(int kind, int on);
void sound_set_master_mute(int v);
void sound_apply_volumes();
// Restarts the game channels stored in the game save record (after a load). Result: the entry of the
// last restored active music channel (category 0), or -1; the caller hands it to the music title banner.
int sound_restore_after_load();
