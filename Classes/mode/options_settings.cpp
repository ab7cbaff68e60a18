// The player's settings applied to the message engine and the sound.
#include "Classes/mode/options_settings.h"

#include <cstring>

#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_sound.h"
#include "Classes/script/message_window.h"
#include "engine/script/message_text.h"

namespace {

// Carries the player's stored choices from the two settings blocks of the system save into the
// message window, the message engine and the sound, and refills those blocks from the options
// table. Percentages are clamped as they are read, so a damaged save still yields 0 to 100.
// Loading defaults changes the blocks alone; the engine follows at the next
// options_apply_settings.
constexpr int GAME_FLAG_LEVEL = 2039;

int clamp_percent(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

}  // namespace

void options_apply_settings()
{
    const APP_SETTINGS* app = syssave_get_settings1();
    const USER_SETTINGS* user = syssave_get_settings2();
    MSGWIN_CONFIG* c = msgwin_config();
    c->skip_read_only = app->text_setting2 != 0;
    c->auto_percent = clamp_percent(user->options4[0]);
    // A table without an auto base (the parameter handed with the player's auto speed) keeps the window's own.
    const int32_t base = cfg_get_options()->auto_parameter;
    if (base > 0) c->auto_base = base;
    // The window's config above is filled even when there is no engine yet; speed and delay need a
    // live one.
    if (CMESSAGE_TEXT* m = msgwin_engine()) {
        msg_set_speed(m, msg_speed_index(clamp_percent(app->text_speed)), c->skip_read_only);
        msg_set_auto_delay(m, c->auto_base, c->auto_percent);
    }
    sound_apply_volumes();
}

void options_copy_default_bytes()
{
    const OPTIONS_CONFIG* o = cfg_get_options();
    if (o) std::memcpy(syssave_get_settings2()->pad_buttons, o->default_user.pad_buttons, 4);
}

void options_load_default_settings()
{
    const OPTIONS_CONFIG* o = cfg_get_options();
    APP_SETTINGS* app = syssave_get_settings1();
    USER_SETTINGS* user = syssave_get_settings2();
    *app = o->default_app;
    *user = o->default_user;
    // Set after the copy, which overwrites the whole block including its version.
    user->version = 6;
}

int options_get_font_colour_choice()
{
    const USER_SETTINGS* u = syssave_get_settings2();
    const int v = u->options4[2];
    switch (cfg_get_options()->font_colour_widget) {
    case 2: return v < 28 ? v : -1;  // a damaged save names no colour of the table
    case 1: return v == 0 ? 0 : -1;
    default: return -1;
    }
}

float options_get_scaled_level()
{
    if (!cfg_get_options()->display_slider || !savegame_flag_get(GAME_FLAG_LEVEL)) return 0.0f;
    // A level of 50 gives 0.5 * 7 = 3.5 units.
    return float(clamp_percent(syssave_get_settings2()->level)) / 100.0f * 7.0f;
}
