#pragma once
// The system menu of the game screen: its own hit list of 31 items (the menu and options buttons on the
// message window, the opener, sixteen configurable buttons with action codes set by the script, the bar),
// the bar's open and close slide, the enabled flag, the button states and their refreshes, and the
// shortcut mapping from keys and pad actions to buttons.
#include <cstdint>

struct CARCHIVE;
struct CHIT_AREA_LIST;

constexpr int SYSMENU_ITEMS = 31;
constexpr int SYSMENU_BUTTONS = 16;
constexpr int SYSMENU_FIRST_BUTTON = 11;  // item of button 0
constexpr int SYSMENU_ITEM_BAR = 27;
constexpr int SYSMENU_ITEM_OPTIONS2 = 28;
constexpr int SYSMENU_CLOSED = 0, SYSMENU_OPENING = 1, SYSMENU_OPEN = 2, SYSMENU_CLOSING = 3;
constexpr float SYSMENU_SLIDE_UNITS = 12.0f;

// One configurable button. state: 0 hidden, 1 shown and enabled, 2 shown and disabled, 3 hidden and left
// alone by the refreshes.
struct SYSMENU_BUTTON {
    int32_t code;
    int32_t index;  // the button's own number, -1 never drawn
    int32_t param[2];
    int32_t state;
    int32_t override_mark;  // 1 while a refresh has disabled it
};
// The enabled flag and the buttons live in the game record, so that saves carry them.
struct SYSMENU_SAVED {
    int32_t enabled;
    SYSMENU_BUTTON buttons[SYSMENU_BUTTONS];
};
static_assert(sizeof(SYSMENU_SAVED) == 388);

// What the menu reaches outside itself; unbound entries count as "no" / do nothing.
struct SYSMENU_LINKS {
    int (*is_map)();               // the current screen is the map
    int (*replay_running)();
    int (*log_entries)();          // entries in the message log
    int (*hotspot_enabled)();      // any of the game's hotspots is enabled
    int (*handle_object_shown)();  // the options layout's graphic object that carries items 0 and 1
};
SYSMENU_LINKS* sysmenu_links();

void sysmenu_reset_buttons();
void sysmenu_init();
void SysMenu_Open(int by_key);
int sysmenu_click(int item, CHIT_AREA_LIST* list, int pad);
void sysmenu_begin_close(int sound);
void sysmenu_close();
int sysmenu_update(int x, int y, float delta, int* opened);
// Items 0 and 1, then the bar, its decorations and the buttons; hovered is a menu item or -1.
void sysmenu_draw(int target, int hovered);
int sysmenu_input(int base, int item, int* by_key);
int sysmenu_navigate(int item, CHIT_AREA_LIST* list);
int sysmenu_toggle();
void sysmenu_cancel_close();
int sysmenu_right_open();

int sysmenu_get_state();
int sysmenu_is_enabled();
void sysmenu_set_enabled(int on);
int sysmenu_style();
int sysmenu_uses_bar();
int sysmenu_blocks_input();
int sysmenu_bar_active(int step_test);
int sysmenu_bar_open();
int sysmenu_saving_possible();
int sysmenu_opened_by_key();
float sysmenu_slide_progress();  // 0 closed .. 1 open
CHIT_AREA_LIST* sysmenu_list();

void sysmenu_set_button(int j, int code, int param0, int param1);
void sysmenu_set_button_state(int j, int state, int remember);
int sysmenu_find_button(int code);
int sysmenu_is_button_item(int item);
const SYSMENU_BUTTON* sysmenu_button(int j);
void sysmenu_set_hint(int j, const char* text);
const char* sysmenu_hint(int j);
void sysmenu_refresh_buttons();
void sysmenu_refresh_log();
void sysmenu_refresh_save();
void sysmenu_refresh_voice();
// After each shown text: the log and voice buttons follow it unless the menu is a bar.
void sysmenu_text_shown();
void sysmenu_backup_states();
void sysmenu_restore_states();

// The bar picture: its interface entry for the window size (-1 none), loaded into slot 33 in bar styles.
int sysmenu_bar_entry(int list);
int sysmenu_load_skin(CARCHIVE* archive, int entry);
void sysmenu_free_bar();

// The script's menu instructions: 169 (open, or enable / disable and close) and 170 (a button).
void sysmenu_op_menu(int a);
void sysmenu_op_button(int j, int code, int p, int q, int state);
