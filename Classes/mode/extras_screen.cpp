// The extras menu over the common menu screen.
#include "Classes/mode/extras_screen.h"

#include <cstring>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/music_room.h"
#include "Classes/mode/scene_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/shared_background.h"
#include "engine/base/mode_manager.h"

namespace {

// Supplies the extras menu's parts to the common menu screen, which calls them back for loading,
// input, help and drawing. Extras_Init() fills the callback table from the configuration. Flags of
// the system save decide which entries are enabled. A chosen entry goes through extras_activate(),
// which either leaves for another screen or acts and stays on the page.
constexpr int SLOT_BUTTONS = 601, SLOT_DECORATIONS = 602, SLOT_BACK = 603, SLOT_BACK_HOVER = 604;
// Variable 2040 also carries the chapter select's result, so its meaning depends on which screen
// wrote it last.
constexpr int VAR_PLAY_FROM = 2038, VAR_MANUAL_FROM = 2040, MANUAL_FROM_EXTRAS = 998;

constexpr TWEEN_KEY FADE_IN[] = {{0, 256, 20, 0}};
constexpr TWEEN_KEY FADE_OUT[] = {{256, 0, 20, 0}};

struct EXTRAS_STATE {
    MENU_SCREEN screen;
    int activated;        // the entry whose action ran without leaving, -1 none
    int after_activation;
};
EXTRAS_STATE g;

EXTRAS_CONFIG* table() { return cfg_get_extras(); }
CHIT_AREA_LIST* list() { return hit_list_global(); }

// Read from the system save, not from the game's own flags as in the chapter select.
int entry_unlocked(int i) { return syssave_flag_get(EXTRAS_FLAG_FIRST + i) ? 1 : 0; }

void draw_black(int strength) { fx_layer4_draw(0, strength); }

int after_load()
{
    screen_fade_colour_from_config();
    return 0;
}

void enable_items()
{
    // Disabling does two jobs: a locked entry can't be chosen, and draw() leaves it out.
    for (int i = 0; i < EXTRAS_ENTRIES; ++i) hit_set_enabled(list(), EXTRAS_ITEM_ENTRY + i, entry_unlocked(i));
    hit_set_enabled(list(), EXTRAS_ITEM_BACK, 1);
}

// The title keeps the extras menu's music running when the first entry of its music list is the same one.
int keeps_music(int other_mode)
{
    const int music = table()->music;
    // The -1 test is needed because a title without music could hold -1 as well, and two missing
    // tracks would count as the same one.
    return other_mode == MODE_TITLE && music != -1 && cfg_get_title()->music.values[0] == music;
}

void leave(int target, int sound) { menu_screen_leave(&g.screen, target, sound); }

// A switch to another screen; nothing when that screen is not there.
void leave_to(int mode)
{
    // Without the target screen the menu stays as it is, with no leave sound.
    if (screen_registered(mode)) leave(mode, 1);
}

void input(int item)
{
    const int pad = game_input_device_mode() == DEVICE_MODE_PAD;
    if (g.after_activation) {
        // The frame after an action that stayed on the page takes no input; the pad selection goes back to
        // the activated entry when the pointer left it.
        g.after_activation = 0;
        if (pad && item != g.activated && g.activated >= 0) game_input_select_item(list(), g.activated);
        return;
    }
    if (item < 0 && pad) game_input_select_first(list());
    game_input_navigate(item);
    // Back and cancel are tested before the entries, and both lead to the title.
    const int decide = game_input_decide_pressed(1);
    if ((decide && item == EXTRAS_ITEM_BACK) || game_input_cancel_pressed(1)) {
        leave(MODE_TITLE, 2);
        return;
    }
    if (decide && item >= EXTRAS_ITEM_ENTRY && item < EXTRAS_ITEM_ENTRY + EXTRAS_ENTRIES &&
        hit_is_enabled(list(), item)) {
        // Set before the action runs, so the next frame knows which entry to give the pad
        // selection back to.
        g.activated = item;
        extras_activate(item - EXTRAS_ITEM_ENTRY);
        // If the phase is still 2, the action didn't leave the page, and the next frame skips its
        // input.
        if (screen_mode_phase() == 2) g.after_activation = 1;
        return;
    }
    // Sounds when the pointer reaches another item, not on each frame it rests there.
    if (item >= 0 && item != g.screen.hovered) sysse_play4();
}

void help(int item)
{
    if (table()->help_on != 1) return;
    // Each entry has its own text row, from 483 for the first; back uses 482 and no item 481.
    if (item >= EXTRAS_ITEM_ENTRY && item < EXTRAS_ITEM_ENTRY + EXTRAS_ENTRIES)
        help_show_lines(item, 483 + item - EXTRAS_ITEM_ENTRY, 0);
    else if (item == EXTRAS_ITEM_BACK)
        help_show_lines(item, 482, 0);
    else
        help_show_lines(-2, 481, 0);
    gx_reset_viewport();
}

void draw(int hovered, int alpha)
{
    shared_background_draw();
    for (int i = 0; i < EXTRAS_ITEM_ENTRY; ++i) screen_draw_item_look(SLOT_DECORATIONS, i, 0, alpha);
    for (int i = EXTRAS_ITEM_ENTRY; i < EXTRAS_ITEM_ENTRY + EXTRAS_ENTRIES; ++i)
        if (hit_is_enabled(list(), i)) screen_draw_item_look(SLOT_BUTTONS, i, hovered == i ? 1 : 0, alpha);
    if (const HIT_AREA* e = hit_entry(list(), EXTRAS_ITEM_BACK)) {
        const int a = pointer_fade_alpha(pointer_fade_global(), alpha);
        screen_draw_slot(hovered == EXTRAS_ITEM_BACK ? SLOT_BACK_HOVER : SLOT_BACK, e->rect_a.x, e->rect_a.y, a);
    }
}

}  // namespace

int extras_load_job(void*)
{
    const EXTRAS_CONFIG* c = table();
    shared_background_load(c->background_variants, c->background, 101);
    const int buttons = c->button_picture;
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_BUTTONS, buttons == -1 ? 102 : buttons);
    // Pictures 103, 104 and 105 fill slots 602 to 604: the decorations, then the back button and
    // its hovered form. The slot constants must stay consecutive.
    for (int i = 0; i < 3; ++i) screen_load_picture(ARCHIVE_KIND_UI, SLOT_DECORATIONS + i, 103 + i);
    return 0;
}

// The configured code selects the action. Codes without a case of their own are taken as mode
// numbers, so an entry can open another registered screen. An entry number outside the table does
// nothing.
void extras_activate(int entry)
{
    if (entry < 0 || entry >= EXTRAS_ENTRIES) return;
    const int code = table()->action[entry], argument = table()->argument[entry];
    switch (code) {
    case 2:
        // The variable and the mark are set before the switch, so the game screen finds them when
        // it starts.
        savegame_var_set(VAR_PLAY_FROM, argument);
        game_set_play_from_extras(1);
        leave_to(MODE_GAME);
        break;
    case 6:
        // Tested before the variant is set, so nothing is changed when the screen isn't there. The
        // scene and manual cases do the same.
        if (!screen_registered(MODE_MUSIC)) break;
        music_set_variant(argument);
        leave_to(MODE_MUSIC);
        break;
    case 7:
        if (!screen_registered(MODE_SCENE)) break;
        scene_set_variant(argument);
        leave_to(MODE_SCENE);
        break;
    case 15:
        if (!screen_registered(MODE_MANUAL)) break;
        savegame_var_set(VAR_MANUAL_FROM, MANUAL_FROM_EXTRAS);
        leave_to(MODE_MANUAL);
        break;
    case 31:
        // Another argument makes the entry do nothing.
        if (argument == 0) app_show_sign_in_warning();
        break;
    case 100: app_open_support_mail(); break;
    // Paths and addresses by number; the link table holds code-page text, which the opener widens for
    // either form.
    case 101:
    case 104: screen_open_link(argument); break;
    default:
        // Only screens: the boot and the extras menu itself are no destinations.
        if (code != MODE_BOOT && code != MODE_EXTRAS) leave_to(code);
        break;
    }
}

void Extras_Init()
{
    EXTRAS_CONFIG* c = table();
    MENU_SCREEN& s = g.screen;
    // Clears what the last opening left, so it must come before the fields are filled.
    s = MENU_SCREEN{};
    s.mode = MODE_EXTRAS;
    s.items = c->items;
    s.item_count = EXTRAS_ITEMS;
    s.align = c->align;
    // Points to the flag in the configuration table, which the reset above doesn't touch, so it
    // outlasts a single opening.
    s.placed = &c->items_placed;
    s.help_x = c->help_x;
    s.help_y = c->help_y;
    s.music = c->music;
    // Index 0 is the fade-in and index 1 the fade-out.
    s.fade_keys[0] = FADE_IN;
    s.fade_key_count[0] = 1;
    s.fade_keys[1] = FADE_OUT;
    s.fade_key_count[1] = 1;
    s.load = extras_load_job;
    s.after_load = after_load;
    s.start = enable_items;
    s.input = input;
    s.help = help;
    s.draw = draw;
    s.keeps_music = keeps_music;
    g.activated = -1;
    g.after_activation = 0;
    // These two hooks don't belong to one MENU_SCREEN, so they are set at each opening, before the
    // menu starts.
    menu_screen_set_black_layer(draw_black);
    menu_screen_set_input_ready(screen_idle_after_resume);
    menu_screen_init(&s);
}

void Extras_Main() { menu_screen_main(&g.screen); }
void Extras_Exit() { menu_screen_exit(&g.screen); }
