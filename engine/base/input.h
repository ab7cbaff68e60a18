#pragma once
// CINPUT: the keyboard, mouse and joystick front (four device slots), and CINPUT_XINPUT: up to four game
// pads. Every device becomes up to 64 virtual buttons with four masks per poll: held, pressed this poll,
// released this poll, and a repeat pulse (the press, then one pulse per interval after a delay while held).
// Logical codes let the game ask "was decide pressed on any device".
#include <cstdint>

#include "platform/input.h"

constexpr int INPUT_MAX_BUTTONS = 64;
constexpr int INPUT_SLOTS = 4;

constexpr int INPUT_KEYBOARD = 1;
constexpr int INPUT_MOUSE = 2;
constexpr int INPUT_JOYSTICK = 3;

struct INPUT_BUTTON_STATE {
    int32_t index;  // -1 empty
    int32_t count;  // 0-64
    int32_t code[INPUT_MAX_BUTTONS];
    int32_t source[INPUT_MAX_BUTTONS];
    uint32_t delay[INPUT_MAX_BUTTONS];
    uint32_t press_time[INPUT_MAX_BUTTONS];
    uint32_t interval[INPUT_MAX_BUTTONS];
    uint32_t last_repeat[INPUT_MAX_BUTTONS];
    int32_t latch[INPUT_MAX_BUTTONS];
    uint64_t held, pressed, released, repeat;
};

struct BUTTON_STATE_SET {
    INPUT_BUTTON_STATE* records;
    int32_t poll_value;
};

struct INPUT_DEVICE_SLOT {
    int32_t index;  // -1 empty
    int32_t type;
    int32_t parameter;
    int32_t device;  // platform device number of its class, -1 none
};

struct CINPUT_DINPUT {
    INPUT_DEVICE_SLOT slots[INPUT_SLOTS];
    INPUT_BUTTON_STATE records[INPUT_SLOTS];
    BUTTON_STATE_SET set;
    platform::WINDOW* window;
    int32_t enum_counter;
    int32_t pass_over;
    int32_t mouse_x, mouse_y;  // stored point, client coordinates
    uint32_t mouse_time;
    int32_t last_wheel;        // the mouse's last wheel reading
};

struct CINPUT {
    int32_t mode;  // 0 devices; any other value: no devices, every query 0
    char16_t name[32];
    CINPUT_DINPUT* dinput;
};

void input_construct(CINPUT* in, int mode);
// 0, or 1 in other modes or when the devices cannot be started.
int input_init(CINPUT* in, platform::WINDOW* window);
void input_destruct(CINPUT* in);
// Slot 0-3; type keyboard, mouse or joystick; parameter = matching devices passed over. 0, or 1.
int input_create_device(CINPUT* in, int slot, int type, int parameter);
// 1 when the slot holds a device.
int input_device_present(const CINPUT* in, int slot);
void input_poll(CINPUT* in, int value);
void input_latch_all(CINPUT* in, int value);
void input_reset(CINPUT* in);
int input_is_pressed(const CINPUT* in, int slot, int button);
int input_is_held(const CINPUT* in, int slot, int button);
int input_is_released(const CINPUT* in, int slot, int button);
int input_is_repeat(const CINPUT* in, int slot, int button);
int input_is_clicked(const CINPUT* in, int slot, int button);
int input_any_activity(const CINPUT* in, int slot);
int input_any_pressed(const CINPUT* in, int code);
int input_any_repeat(const CINPUT* in, int code);
// 1 when a button with that logical code is held on any device.
int input_any_held(const CINPUT* in, int code);
void input_set_button_count(CINPUT* in, int slot, int n);
void input_map_button(CINPUT* in, int slot, int button, int source);
void input_set_button_code(CINPUT* in, int slot, int button, int code);
void input_set_repeat(CINPUT* in, int slot, int button, uint32_t delay_ms, uint32_t interval_ms);
// kind 0 the stored point, 1 the pointer, 2 the pointer minus the stored point.
void input_get_mouse_pos(const CINPUT* in, int* x, int* y, int kind);
// kind 0 stores the point, 1 moves the pointer.
void input_set_mouse_pos(CINPUT* in, int x, int y, int kind);
// The mouse's last wheel reading (0 without a mouse).
int input_mouse_wheel(const CINPUT* in);

// Record helpers shared by both fronts.
void button_state_clear(INPUT_BUTTON_STATE* r, int index);
// Applies one poll's down mask. axis_mask: buttons that are axis directions (press time only); ge_interval:
// repeat when the interval has passed exactly (else only after it).
void button_state_apply(INPUT_BUTTON_STATE* r, uint64_t down, uint64_t axis_mask, int ge_interval, uint32_t now);
// A device that cannot be read (focus lost, pad pulled): it reports nothing this frame, without releases,
// and its latches are cleared.
void button_state_lost(INPUT_BUTTON_STATE* r);
void button_state_latch(INPUT_BUTTON_STATE* r, int value);
void button_state_reset_latches(INPUT_BUTTON_STATE* r);
void button_state_set_repeat(INPUT_BUTTON_STATE* r, int button, uint32_t delay_ms, uint32_t interval_ms);

// ---- pads ----

constexpr int XINPUT_PADS = 4;
constexpr int XINPUT_BUTTONS = 18;

struct CINPUT_XINPUT {
    INPUT_BUTTON_STATE records[XINPUT_PADS];
    BUTTON_STATE_SET set;
    platform::PAD_READ state[XINPUT_PADS];
    int32_t stick_buttons;
};

void xinput_construct(CINPUT_XINPUT* x);
int xinput_init(CINPUT_XINPUT* x);
void xinput_set_stick_buttons(CINPUT_XINPUT* x, int flag);
void xinput_poll_pad(CINPUT_XINPUT* x, int pad, int value);
void xinput_read_pad(CINPUT_XINPUT* x, int pad);
int xinput_is_pressed(const CINPUT_XINPUT* x, int pad, int button);
int xinput_is_repeat(const CINPUT_XINPUT* x, int pad, int button);
int xinput_is_held(const CINPUT_XINPUT* x, int pad, int button);
int xinput_any_activity(const CINPUT_XINPUT* x, int pad);
void xinput_set_repeat(CINPUT_XINPUT* x, int pad, int button, uint32_t delay_ms, uint32_t interval_ms);
void xinput_latch(CINPUT_XINPUT* x, int value);
void xinput_reset(CINPUT_XINPUT* x);
void xinput_destruct(CINPUT_XINPUT* x);
