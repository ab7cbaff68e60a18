// Effect-set and screen-effect instructions, and the no-op instructions that only consume their operands.
#include <cstring>

#include "Classes/component/c_fx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_handlers.h"
#include "engine/script/script_vm.h"

// Drops the current effect set through the link, then asks the loader to start entry a[2] for
// record a[0]; 4 reports a started load, 1 a refusal.
GAME_HANDLER(op_effect_load)
{
    POP(5);
    GAME_INSTRUCTION_LINKS* l = game_instruction_links();
    if (a[0] < 0 || a[0] > 3) return 1;
    (void)vm_script_string(vm, thread, a[1]);  // named by the script, not used
    // The old set goes before the load is tried, so a load that fails to start does not bring it
    // back.
    if (l->effect_clear) l->effect_clear();
    // Without a loader (no worker 1) the load cannot start: fail cleanly.
    if (!l->effect_load || l->effect_load(a[0], a[2]) != 0) return 1;
    return 4;
}

GAME_HANDLER(op_effect_clear)
{
    POP(2);
    GAME_INSTRUCTION_LINKS* l = game_instruction_links();
    if (l->effect_clear) l->effect_clear();
    // No effect set named in any record.
    uint8_t* records = savegame_get_record()->effect_records;
    // The fill has to come first: the loop then puts -1 over the first word of each record.
    std::memset(records, 0, 4 * 32);
    const int32_t none = -1;
    for (int i = 0; i < 4; ++i) std::memcpy(records + 32 * i, &none, 4);
    return 0;
}

// Starts the track through the link and notes the operands in the save; for record 2 they land at
// bytes 68, 72 and 76, and the record's first word stays as it was.
GAME_HANDLER(op_effect_pos)
{
    POP(6);
    if (a[0] < 0 || a[0] > 3) return 1;
    GAME_INSTRUCTION_LINKS* l = game_instruction_links();
    if (l->effect_start) l->effect_start(a[1], a[2]);
    uint8_t* rec = savegame_get_record()->effect_records + 32 * a[0];
    std::memcpy(rec + 4, &a[1], 4);
    std::memcpy(rec + 8, &a[2], 4);
    std::memcpy(rec + 12, &a[3], 4);
    return 0;
}

namespace {

// Transitions finish at once while skip mode runs.
int32_t skippable(int32_t duration)
{
    GAME_INSTRUCTION_LINKS* l = game_instruction_links();
    return l->skip_mode_on && l->skip_mode_on() ? 0 : duration;
}

}  // namespace

GAME_HANDLER(op_screen_overlay)
{
    POP(2);
    fx_filter_set(a[0], a[1]);
    return 0;
}

GAME_HANDLER(op_screen_fade)
{
    POP(4);
    fx_fade_start(a[0], a[1], skippable(a[2]), a[3]);
    return 0;
}

GAME_HANDLER(op_screen_fade_color)
{
    POP(3);
    fx_fade_set_colour(a[0], a[1], a[2]);
    return 0;
}

GAME_HANDLER(op_screen_tone)
{
    POP(5);
    // Any non-zero status becomes 1, so it cannot pass for another handler result such as 2.
    return fx_tint_start(a[0], a[1], a[2], skippable(a[3]), a[4]) == 0 ? 0 : 1;
}

// The operands must still be popped, or the next instruction would find them on the stack.
GAME_HANDLER(op_nop_pop1) { POP(1); return 0; }
GAME_HANDLER(op_nop_pop2) { POP(2); return 0; }
GAME_HANDLER(op_nop_pop3) { POP(3); return 0; }
GAME_HANDLER(op_nop_pop4) { POP(4); return 0; }
GAME_HANDLER(op_nop_pop5) { POP(5); return 0; }

GAME_HANDLER(op_nop_string)
{
    POP(3);
    (void)vm_script_string(vm, thread, a[1]);
    return 0;
}

GAME_HANDLER(op_nop_kind_check)
{
    POP(4);
    (void)vm_script_string(vm, thread, a[1]);
    return a[3] >= 0 && a[3] <= 3 ? 2 : 1;
}

GAME_HANDLER(op_nop_range_check)
{
    POP(6);
    // -2 and 0 to 2 pass; -1 and 3 fail.
    return a[1] == -2 || (a[1] >= 0 && a[1] <= 2) ? 0 : 1;
}
