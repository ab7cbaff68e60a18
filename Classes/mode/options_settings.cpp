// The player's settings applied to the message engine and the sound.
#include "Classes/mode/options_settings.h"

#include <cstring>

#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_sound.h"
#include "Classes/script/message_window.h"
#include "engine/script/message_text.h"

namespace {

// Options table: the auto-delay base handed with the player's auto speed.
constexpr size_t OPTIONS_AUTO_BASE = 92120;

int32_t options_int(size_t offset)
{
    const OPTIONS_CONFIG* o = cfg_get_options();
    if (!o) return 0;
    int32_t v;
    std::memcpy(&v, o->bytes + offset, 4);
    return v;
}

int clamp_percent(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

}  // namespace

void options_apply_settings()
{
    const APP_SETTINGS* app = syssave_get_settings1();
    const USER_SETTINGS* user = syssave_get_settings2();
    MSGWIN_CONFIG* c = msgwin_config();
    c->skip_read_only = app->text_setting2 != 0;
    c->auto_percent = clamp_percent(user->options4[0]);
    // A table without an auto base keeps the window's own.
    const int32_t base = options_int(OPTIONS_AUTO_BASE);
    if (base > 0) c->auto_base = base;
    if (CMESSAGE_TEXT* m = msgwin_engine()) {
        msg_set_speed(m, msg_speed_index(clamp_percent(app->text_speed)), c->skip_read_only);
        msg_set_auto_delay(m, c->auto_base, c->auto_percent);
    }
    sound_apply_volumes();
}

void options_copy_default_bytes()
{
    const OPTIONS_CONFIG* o = cfg_get_options();
    if (o) std::memcpy(syssave_get_settings2()->pad_buttons, o->bytes + 724, 4);
}
