#pragma once
// The game layer between the shell and the screens: creates and releases the game-side objects,
// resets the game, loads scripts, takes screenshots and offers the mail, shell, notice and information
// services.
#include <cstddef>
#include <cstdint>

struct CARCHIVE;
struct CSCRIPT_VM;
struct CFRAME_TIMER;

void app_game_init();
void app_game_term();
CSCRIPT_VM* app_script_vm();  // null outside init..term

void app_new_game();
void app_reset_to_title();

int script_load_all();
int script_load_file(int slot, int entry);

// Screenshot requests: 1 thumbnail for a save, 2 dated file, 3 numbered file.
void screenshot_request(int kind);
int screenshot_get_request();
void screenshot_process();
// Name of a screenshot file under the save folder: "screenshot\<prefix>_<part>.jpg" (ANSI).
int screenshot_file_name(int kind, char out[260]);

int app_open_mailto(const char* address, const char* subject, const char* body);
int app_open_support_mail();
int app_open_path(const char* path);

int app_show_flag_notice(int flag, int phase, int dialog_id);
int app_set_notice_state(int never_again);
void app_save_system_if_dirty();
void app_clear_system_dirty();
void app_show_sign_in_warning();
void app_show_numbered_info(int number);
int app_input_allowed();

// The screen-state word (cleared at start-up) and the default string buffer that the keyed-record
// operation reads when the game layer calls it without a script thread.
void app_clear_screen_word();
// The screenshot request, screen word and string buffer as a fresh program has them; the script machine stays
// (app_game_term releases it).
void app_game_reset_state();
int32_t* app_screen_word();
char* app_get_string_buffer();
constexpr int APP_STRING_BUFFER_BYTES = 1024;

// Services of the shell, the screens and the components that the game layer reaches; bound by their
// owners at start-up. Unbound entries do nothing.
struct APP_GAME_LINKS {
    CFRAME_TIMER* frame_timer;
    int main_loop_running;                         // app_reset_to_title does nothing before
    void (*init_components)();                     // objects, message window, screen effects, planes
    void (*term_components)();                     // message log pages, message window, objects
    void (*reset_components_for_title)();          // objects, viewport, planes, fades, cache, fonts, sound
    void (*apply_settings)();                      // text speed and volumes from the settings
    void (*before_load)();                         // stop music and sound group 2 before a load
    void (*loaded_text)();                         // fonts, message window and snapshots after a load
    void (*loaded_scene)();                        // objects, effects and sound after a load
    void (*message_engine_reset)();
    // Capture: thumbnail into slot 5 or a JPEG file (engine path, null for none); 0 on success.
    int (*capture_screen)(int width, int height, const char16_t* file);
    void (*screenshot_failed)();                   // a screenshot file could not be written
    void (*thumbnail_size)(int* width, int* height);
    void (*set_phase)(int phase);                  // phase of the current mode
    void (*open_dialog)(const char* t0, const char* t1, const char* t2, const char* t3, int type, int sound, int id, int overlay);
};
APP_GAME_LINKS* app_game_links();

// What the game layer gives the save records: the machine's state into the record, the machine stopped
// before a load, and every component rebuilt from the loaded record.
struct APP_GAME_GIVES {
    void (*save_script_state)(uint8_t* state, size_t size);
    void (*before_load)();
    void (*apply_loaded)();
};
const APP_GAME_GIVES* app_game_gives();
