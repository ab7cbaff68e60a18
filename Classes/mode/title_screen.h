#pragma once
// The title screen (mode 1): sixteen data-driven menu buttons, a background by window size with unlockable
// alternatives, sliding decorations, an optional effect set and script, music and title calls, the
// language dialog, the one-time and opt-in notices, and the unattended run after an idle time.
// Phases: 0 loading, 3 fading in, 4 input, 5 fading out (then the switch), 6 a dialog.

// Layout of the title table (table 5).
constexpr int TITLE_ITEMS = 25;        // 0-7 decorations, 8-23 buttons, 24 background switch
constexpr int TITLE_BUTTON_FIRST = 8;
constexpr int TITLE_BUTTONS = 16;
constexpr int TITLE_ITEM_BACKGROUND = 24;

// Action kinds of the buttons (any other kind opens the screen of that mode id).
enum TITLE_KIND : int {
    TITLE_KIND_QUIT = -1,
    TITLE_KIND_LOCK_EXTRAS = -2,  // anywhere: the gallery, music room and scene list buttons stay disabled
    TITLE_KIND_NEW_GAME = 2,
    TITLE_KIND_LOAD = 3,
    TITLE_KIND_OPTIONS = 4,
    TITLE_KIND_GALLERY = 5,
    TITLE_KIND_MUSIC = 6,
    TITLE_KIND_SCENE = 7,
    TITLE_KIND_CONTINUE = 30,
    TITLE_KIND_SIGN_IN = 31,
    TITLE_KIND_MAIL = 100,
    TITLE_KIND_LINK = 101,
    TITLE_KIND_LANGUAGE = 103,
    TITLE_KIND_LINK2 = 104,
};

void Title_Init();
void Title_Main();
void Title_Exit();
// The window became active again.
void title_on_activate();
// Whether the music on channel 0 keeps playing across the switch: at the leave (1) into the chosen button's
// screen, on entering (0) from the previous mode.
int title_keeps_bgm(int at_leave);
void title_do_menu_action(int kind, int parameter);

// Internals, visible for the tests.
void title_enable_buttons();
// The background entry for the window size, variant list i.
int title_background_for_window_size(int i);
// Chooses among the default and the unlocked alternatives; request -1 keeps the remembered choice or
// draws one. Returns the entry.
int title_pick_background(int default_entry, int request);
void title_next_background();
void title_leave(int duration);

// State, for the tests.
int title_get_variant();
int title_get_chosen();
int title_background_page();        // 0 slot 600 is drawn, 1 slot 603
int title_background_count();       // available backgrounds (0 when fewer than two)
int title_background_index();       // remembered choice, -1 none
float title_idle_time();
int title_script_running();
int title_item_offset(int item, int* dx, int* dy);  // returns the alpha level of the item
// Forgets what the title remembers across visits (the background choice, the seen alternatives, the pad
// item and the one-time notice).
void title_reset_memory();
