#pragma once
// Input devices: the keyboard (keys numbered as the configuration's DirectInput key numbers), the mouse
// (relative motion, wheel and eight buttons), joysticks, up to four game pads, the pointer and the system
// cursor.
//
// Two sources feed the devices. The live source reads SDL: key, button, wheel and motion events are queued
// as they arrive and applied at input_update; joysticks and game controllers are read as states. The
// scripted source (input_script_load / input_script_set_text, or the file named by ZEM_INPUT_SCRIPT) plays a
// file of timed events instead, the same way, so that the game runs headless and tests drive it.
//
// At each input_update at most one change per key or button is applied: a press and its release that arrive
// within one frame are seen in two consecutive frames, so no press is lost.
//
// The pointer is virtual: a warp (pointer_set) moves it, real motion moves it back under the mouse.
// Main thread only.
#include <cstdint>

namespace platform {

struct WINDOW;
struct CURSOR;  // opaque system cursor

constexpr int INPUT_CLASS_KEYBOARD = 1;
constexpr int INPUT_CLASS_POINTER = 2;
constexpr int INPUT_CLASS_GAMECTRL = 3;
constexpr int INPUT_PADS = 4;

// Mouse read: motion since the last read in mouse units, wheel in 120ths of a notch (positive = away from
// the user), and buttons 0-7 (bit 7 set when down: left, right, middle, x1, x2).
struct MOUSE_READ {
    int32_t dx, dy, dz;
    uint8_t buttons[8];
};

// Joystick read: axes scaled to -1000..1000 (y negative = up), half of the range around the centre reads
// as 0; buttons 0-31 (bit 7 set when down).
struct JOYSTICK_READ {
    int32_t x, y;
    uint8_t buttons[32];
};

// Pad button bits (the pad layout the game's tables number).
constexpr uint16_t PAD_DPAD_UP = 0x0001, PAD_DPAD_DOWN = 0x0002, PAD_DPAD_LEFT = 0x0004,
                   PAD_DPAD_RIGHT = 0x0008, PAD_START = 0x0010, PAD_BACK = 0x0020, PAD_LEFT_THUMB = 0x0040,
                   PAD_RIGHT_THUMB = 0x0080, PAD_LEFT_SHOULDER = 0x0100, PAD_RIGHT_SHOULDER = 0x0200,
                   PAD_A = 0x1000, PAD_B = 0x2000, PAD_X = 0x4000, PAD_Y = 0x8000;

// Pad read: sticks -32768..32767 with y positive = up, triggers 0-255.
struct PAD_READ {
    uint32_t packet;
    uint16_t buttons;
    uint8_t left_trigger, right_trigger;
    int16_t lx, ly, rx, ry;
};

// Starts input for the window (the joystick and game-controller subsystems when a video driver runs).
// Starts the scripted source when ZEM_INPUT_SCRIPT names a file. 0 ok, 1 failed (a named script file that
// cannot be read or parsed).
int input_open(WINDOW* window);
void input_close();
int input_is_open();
// Applies the events due now (clock_ms) of the running source. Called once per frame before the reads.
void input_update();

// Number of attached devices of a class.
int input_device_count(int device_class);
// 0 and the 256 key bytes (bit 7 = down); 1 when the device cannot be read (the window lost the focus).
int input_keyboard_read(uint8_t keys[256]);
int input_mouse_read(MOUSE_READ* out);
int input_joystick_read(int index, JOYSTICK_READ* out);
// 0 and the state, or 1 when no pad is connected as that number.
int input_pad_read(int pad, PAD_READ* out);

// Pointer in client coordinates of the input window.
void pointer_get(int* x, int* y);
void pointer_set(int x, int y);
// 1 when the pointer lies on the window (its client rectangle, edges included).
int pointer_in_window();
// The input window's client size.
void input_window_size(int* w, int* h);

// System cursors.
CURSOR* cursor_system_arrow();
CURSOR* cursor_system_hand();
// A colour cursor from a BGRA picture with its hot spot; null on failure.
CURSOR* cursor_create(const uint32_t* bgra, int w, int h, int hot_x, int hot_y);
void cursor_destroy(CURSOR* c);
void cursor_set(CURSOR* c);
// Shows or hides the system cursor.
void cursor_visible(int show);

// Scripted source. Text format: see README.md ("Scripted input"). Times count from the load.
// 0, or the number of the first bad line (nothing is loaded then).
int input_script_set_text(const char* text);
// 0, -1 when the file cannot be read, or the number of the first bad line.
int input_script_load(const char* path);
// Stops the scripted source (the live devices come back).
void input_script_stop();
int input_script_active();
// 1 once every event of the script has been applied.
int input_script_done();

// DirectInput key number of an SDL scancode (0 = none), and back (0 = none).
int input_key_from_scancode(int scancode);
int input_scancode_from_key(int key);
// Key number of a name used by scripts ("RETURN", "SPACE", "A", "F2", ...; case-insensitive), -1 unknown.
int input_key_from_name(const char* name);

}  // namespace platform
