#pragma once
// The boot screen (mode 0) and the game screen (mode 2).
#include <cstddef>
#include <cstdint>

struct CMODE_MANAGER;

// Services of the shell that the boot reaches; each entry is optional.
struct BOOT_LINKS {
    int (*apply_pending_window_mode)();  // 0 ok, -1 the player declined to continue windowed
    void (*set_caption)(const char* text);
    int (*load_resident_sounds)();       // 0 done, 1 failed
    // Borderless full screen: applies the display settings again when the window has moved off (0, 0).
    void (*refit_borderless)();
};
BOOT_LINKS* boot_links();

void Boot_Init();
void Boot_Main();
void Boot_Exit();
int boot_start(int first_boot);
int boot_load_system_save();
int boot_load_job(void* arg);
// The six resident system sounds, on the main thread after the load job. 0 done, 1 failed.
int boot_load_resident_sounds();
int boot_try_resume();
int boot_is_finished();
int boot_failed();

// The game screen's phases.
enum GAME_PHASE {
    GAME_PLAY = 0,            // the script runs with its window shown
    GAME_WINDOW_HIDDEN = 1,   // the script runs with its window hidden (window states 1-4)
    GAME_LABEL_CALL = 2,      // the script label of a jump runs, the scene it interrupted kept aside
    GAME_PLAYER_HIDDEN = 3,   // the player hid the window: the script and the scene stand still
    GAME_MOVIE = 4,           // a movie plays
    GAME_FADE_IN = 5,
    GAME_FADE_OUT = 6,        // at its end: the next mode, the label call or the re-initialisation
    GAME_DIALOG = 7,          // a dialog of the game or its script is open
};

void Game_Init();
void Game_Main();
void Game_Exit();
// The game screen's own state as a fresh program has it (no start kind, label, load or hidden window).
void game_screen_reset_state();
int game_get_start_kind();
void game_set_start_kind(int kind);
// The run was started from the extras menu: its end goes back there.
int game_is_play_from_extras();
void game_set_play_from_extras(int on);
// The scene (objects of the first plane, tint, fade) at x, y with the viewport on the window; for the
// screens that show the game underneath.
void game_draw_background(int x, int y);
// The game drawn under a screen pushed over it: as its fade-out shows it (window, floating handle and
// system menu, without the fade's black layer) ...
void game_draw_under_screen();
// ... or as the window hidden by the player shows it (the scene alone, or the player's picture).
void game_draw_with_window_hidden();
// The game screen's own frame of its current phase: capture when a screenshot waits, begin the frame, the
// scene with the window and what the phase shows over it (item: the hovered item, -1 none).
void game_draw_frame(float delta, int item);
// The scene with the message window into the capture slot 998, for a save thumbnail or a screenshot.
void game_render_capture();
// Until input reaches the game screen, pages advance in auto mode while this is on (default on).
void game_set_auto_advance(int on);
int game_on_script_end(int result);
void game_set_skip_fade(int on);
int game_get_next_mode();
// Fade players: 0 the screen fade (level 0 black .. 256 clear), 1 a player advanced with the layers, 2 the
// auto and skip indicators' blink. Kind 0 starts player 0 with preset 0 (fade in) or 1 (fade out).
int game_get_tween_value(int player);
void game_start_tween(int kind, int preset);
// Fades out; at its end the screen switches to the next mode, calls the pending label or re-initialises.
void game_fade_out_to_switch();
void game_fade_out_to(int mode);
// Calls a script label inside a fade out and in again; 1 started, 0 refused.
int game_jump_to_script_label(int label);
int game_get_label();
// Quick load and the jump back to a message log entry: a fade out, then the game is replaced by the quick
// save or the entry's snapshot. A save that cannot be used leaves the game as it was. 1 started, 0 refused.
int game_quick_load();
int game_log_jump(int entry);
int game_get_load_kind();
void game_set_window_state(int store_only, int state);
// The player hides the message window (phase 3); in picture form the game's sound pauses too.
void game_hide_window(int picture_form);
void game_begin_movie();
void game_end_movie();
// 1 while the game screen runs in a phase that takes message input and the game record allows it.
int game_is_message_input_allowed();
// The script is about to push a screen over the game (mode_call), and the way back from it.
void game_prepare_called_mode(int mode);
void mode_return_to_game(int mode);
// The script's mode-change instruction: 1 the title, 3 the save and load screen (argument 0 save, 1 load),
// 107 a label jump, any other registered screen called over the game with the argument for it to read.
// The instruction's result (2 yields the script while the screen runs).
int game_script_mode_change(int mode, int argument);
// The script's request for the save (form 0) or load (form 1) screen; 0 when there is none.
int game_open_save_load(int form);
// The value the next screen pushed by the script reads (the chapter screen's first page).
int game_get_call_argument();
void game_set_call_argument(int v);
// What the game screen gives the script and the game layer: the script's dialog (the dialog phase, the
// answer in the thread's register 15) and movie instructions, the notice that a save or screenshot failed, a
// dialog of the game, the frame capture into the thumbnail or a screenshot file, and the save's thumbnail.
struct CSCRIPT_VM;
struct SCRIPT_THREAD;
int game_script_dialog(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, int layout, const char* a, const char* b, const char* c);
int game_script_movie(CSCRIPT_VM* vm, const char* name, int scene, int continue_flag);
void game_save_failed();
void game_open_dialog(const char* t0, const char* t1, const char* t2, const char* t3, int type, int sound, int id,
                      int overlay);
int game_capture_screen(int width, int height, const char16_t* file);
int game_thumbnail_image(uint8_t* area, size_t size, int32_t* used);
// The window the player or a hotspot hid shows again (or a label's fade-in has ended).
void game_fade_in_done();

// Game screen input. Item is the chosen hit item of the frame (-1 none, 0-63 the game's items, 65-95
// system-menu items, 96 the floating handle); load state 1 while an instruction's picture, sound or effect
// load runs.
// One frame of input: hover (handle, menu, game items), the devices, the deferred action or
// game_handle_input, and the latches. Returns the chosen item.
int game_input_step(int load_state);
int game_handle_input(int item, int load_state);
// Phase 3: the player's hidden window comes back on its keys; 1 when it did.
int game_unhide_check();
// Re-registers the hotspots with the offsets of the scroll area after a drag.
void game_drag_hotspots();
// The hovered menu button's hint in the help caption (the bar's own text, or nothing).
void game_show_button_hint(int item);
void game_handle_text_click(int item);
// Runs an action code (0 only for 21, the text advance, which falls through to the text click). Actions
// that switch screens, asked while loading (loading 1, or -1: this frame's load state), are kept and
// handed out by game_take_deferred_action.
int game_do_action(int code, int consume, int* handled, int loading = -1);
int game_take_deferred_action();
int game_toggle_auto();
int game_toggle_skip();
int game_click_consumed();
int game_swipe_happened();
void game_input_state_reset();

// Action bodies: each returns 1 when it acted.
int game_open_save();
int game_open_load();
int game_open_options(int from_menu, int page);
int game_open_log();
int game_go_title();
int game_hide_window_request(int picture_form);
int game_open_status();
int game_open_scene_list();
int game_open_manual();
int game_screenshot();
int game_replay_voice();
int game_quick_save(int kind);
int game_quit();
// Confirmations: 1 go on now, 2 a dialog was opened (phase 7), 0 not possible.
int game_confirm_title();
int game_confirm_quick_save(int kind);
int game_confirm_quick_load();
int game_confirm_quit();

// Services of other game-screen parts that the input reaches; unbound entries do nothing.
struct GAME_SCREEN_LINKS {
    void (*end_movie)();
    void (*fade_in_done)();            // the hidden window shows again
    int (*activate_cancel_hotspot)();  // 1 when a cancel hotspot took the press
};
GAME_SCREEN_LINKS* game_links();

// The phase the game screen goes back to when its dialog has been answered.
int game_dialog_return_phase();

// Registers modes 0 and 2 with their callbacks.
void screens_register(CMODE_MANAGER* modes);
// Registers the menu screens: save and load, the message log, and every screen the title or the game opens.
void screens_register_menus(CMODE_MANAGER* modes);
