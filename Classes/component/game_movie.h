#pragma once
// The game's movies: one movie player for the whole run, full-window movies placed over the design area,
// played with the game's movie volume, and the message boxes for a movie that cannot be played.
struct CMOVIE_PLAYER;

void game_movie_clear();
void game_movie_create();
void game_movie_destroy();
// Plays a movie file of the data folder (ANSI name). 0 playing, 1 failure (a message box was shown).
// A non-zero block keeps the player's input from the game while this movie plays (game_movie_block_flag).
int game_movie_play(const char* file, int unused1, int unused2, int unused3, int block);
void game_movie_stop();
void game_movie_pause();
void game_movie_resume();
int game_movie_is_playing();
int game_movie_is_open();
// Once per frame while a movie plays: 1 while it goes on, 0 when it has finished. A finished movie stays
// open for the screen that started it to stop, unless game_movie_stop_at_end was called for it.
int game_movie_state();
// The movie that plays now closes itself when it finishes (one started where no screen waits for its end).
void game_movie_stop_at_end();
// The movie volume from the settings (0-100; 0 when its switch is off).
int game_movie_apply_volume();
// The block flag of the movie that plays: set by game_movie_play when the movie starts, cleared when it
// stops (game_movie_stop) or could not start.
int game_movie_block_flag();
// Shows the current picture in the game window (black around it). 0, 1 when there is nothing to show.
int game_movie_present();
CMOVIE_PLAYER* game_movie_player();
