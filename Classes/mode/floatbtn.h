#pragma once
// The floating handle over the game screen: dragged up it runs auto mode with a growing text speed and,
// further up, skip mode; dragged down or left past a threshold it runs the game action the player chose;
// a tap advances the text. It fades out after a time without input. In placement form (the options
// screen) a drag moves its stored position.

// Drag bits for the auto and skip rules.
constexpr int FLOATBTN_AUTO_START = 1, FLOATBTN_AUTO_HOLD = 2, FLOATBTN_AUTO_STOP = 4, FLOATBTN_SKIP_START = 16,
              FLOATBTN_SKIP_HOLD = 32, FLOATBTN_SKIP_STOP = 64;
constexpr int FLOATBTN_ITEM = 96;  // the handle's item id among the game screen's chosen items

int floatbtn_enabled();
void floatbtn_init(int form);
void floatbtn_enable(int on);
int floatbtn_update(int x, int y, float delta);
void floatbtn_draw();
int floatbtn_input(int item, int x, int y);
int floatbtn_drag_actions();
float floatbtn_speed_factor();
int floatbtn_is_dragging();
int floatbtn_hover();
int floatbtn_pointer_over();
void floatbtn_restart_hide_timer();
void floatbtn_drag_offset(int* x, int* y);
void floatbtn_place();
void floatbtn_reset_drag();
int floatbtn_hide_state();
int floatbtn_axis();
