#pragma once
// The game half of the script machine's handler table (opcodes 63-230), the save request and the keyed
// records of the game save.
#include <cstdint>

struct CSCRIPT_VM;
struct SCRIPT_THREAD;
struct CFRAME_TIMER;

// Registers every game instruction handler in the machine.
void register_game_instructions(CSCRIPT_VM* vm);

// Starts a game save: automatic saves go to the continue file at once; others ask for a thumbnail
// first and run from the screenshot step when thumbnails are on.
void save_request(int slot, int with_system, int automatic);
void save_request_run();
int save_request_pending();

// Keyed records (4 × 96 bytes in the game save).
int var_record_find_free();
// Stores (key, text, four values) in the record with that key or the first free one; 1 when all four
// records are used by other keys.
int var_record_set(int32_t key, const char* text, const int32_t values[4]);

// Services of screens and components that the instructions reach. Each is bound by its owner at
// start-up; an unbound service makes its instruction do nothing (or fail, where it must start
// something).
struct GAME_INSTRUCTION_LINKS {
    CFRAME_TIMER* frame_timer;
    int (*skip_mode_on)();                                   // message window skip mode
    int (*sysmenu_is_enabled)();
    int (*scene_replay_running)(int which);                  // 0 / 1
    int (*open_scene_list)(int scene);                       // scene unlock forms 2, 3: handler result
    int (*movie)(CSCRIPT_VM* vm, const char* name, int scene_index, int continue_flag);  // opcode 159
    int (*mode_change)(int mode, int argument);              // opcode 160 except 105: handler result
    void (*window_show)(int show);                           // hide and show the main window
    void (*refresh_display)();
    int (*dialog)(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, int layout, const char* a, const char* b, const char* c);
    void (*system_menu)(int a);                              // opcode 169
    void (*system_menu_button)(int button, int action, int p, int q, int state);  // opcode 170
    int (*effect_load)(int record, int entry);               // start the effect-set load job; 0 started
    void (*effect_clear)();
    void (*effect_start)(int track, int value);
    void (*save_failed)();                                   // a save the script asked for could not be written
};
GAME_INSTRUCTION_LINKS* game_instruction_links();
