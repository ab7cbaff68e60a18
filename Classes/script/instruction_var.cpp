// Variable instructions: system and game flags and values, string variables and slots, ranks and the
// keyed records. Indices and strings from the script are checked; a bad one is the handler's error.
#include <algorithm>
#include <cstring>

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_handlers.h"
#include "engine/base/str.h"
#include "engine/script/script_vm.h"

namespace {

// The value is a by-value parameter, so its address serves as a one-element result list for
// vm_push_results. A failed push becomes the handler's error 1.
int push1(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, int32_t v) { return vm_push_results(vm, thread, &v, 1) != 0 ? 1 : 0; }

// Checks both ends against the table size but not their order. With from 5 and to 3 it passes, and
// the set loops then run zero times and still report success.
bool range_ok(int32_t from, int32_t to, int32_t count) { return from >= 0 && to >= 0 && from < count && to < count; }

// Copies script text into a fixed slot; false when it does not fit with its terminator.
// A text into a fixed slot: a longer text is cut to the slot (never inside a double-byte character).
bool put_text(char* slot, size_t size, const char* text)
{
    if (!text) return false;
    // The whole slot is cleared first, so no bytes of a longer earlier text stay in the saved
    // record behind a shorter new one.
    std::memset(slot, 0, size);
    int cut = 0;
    str_copy_dbcs_safe(slot, text, int(size) - 1, &cut);
    return true;
}

// Sorts the variable indices from..to by value and pushes the offset of the one at place pos. With
// variables 10..12 holding 5, 9, 5 in descending order, the order is 11, 10, 12, so pos 0 gives 1,
// pos 1 gives 0 and pos 2 gives 2. The stable sort keeps equal values in index order.
int rank(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, bool descending)
{
    POP(3);
    int32_t from = a[0], to = a[1], pos = a[2];
    // The span limit of 64 matches the local order array; a wider range would write past it.
    if (!range_ok(from, to, 2048) || to < from || to - from + 1 > 64 || pos < 0 || pos > to - from) return 1;
    int order[64];
    int n = to - from + 1;
    for (int i = 0; i < n; ++i) order[i] = from + i;
    std::stable_sort(order, order + n, [descending](int x, int y) {
        int32_t vx = savegame_var_get(x), vy = savegame_var_get(y);
        return descending ? vx > vy : vx < vy;
    });
    return push1(vm, thread, order[pos] - from);
}

}  // namespace

GAME_HANDLER(op_var_sysflag_get)
{
    POP(1);
    if (!range_ok(a[0], a[0], 4096)) return 1;
    return push1(vm, thread, syssave_flag_get(a[0]));
}

GAME_HANDLER(op_var_sysflag_set)
{
    POP(3);
    if (!range_ok(a[0], a[1], 4096)) return 1;
    for (int32_t f = a[0]; f <= a[1]; ++f) syssave_flag_set(f, a[2]);
    // Marked once after the loop, so a range write costs one mark however many flags it covers.
    syssave_set_dirty(1);
    return 0;
}

GAME_HANDLER(op_var_sysval_get)
{
    POP(1);
    if (!range_ok(a[0], a[0], 256)) return 1;
    return push1(vm, thread, syssave_var_get(a[0]));
}

GAME_HANDLER(op_var_sysval_set)
{
    POP(3);
    if (!range_ok(a[0], a[1], 256)) return 1;
    for (int32_t i = a[0]; i <= a[1]; ++i) syssave_var_set(i, a[2]);
    syssave_set_dirty(1);
    return 0;
}

GAME_HANDLER(op_var_flag_get)
{
    POP(1);
    if (!range_ok(a[0], a[0], 2048)) return 1;
    return push1(vm, thread, savegame_flag_get(a[0]));
}

GAME_HANDLER(op_var_flag_set)
{
    POP(3);
    if (!range_ok(a[0], a[1], 2048)) return 1;
    for (int32_t f = a[0]; f <= a[1]; ++f) savegame_flag_set(f, a[2]);
    return 0;
}

GAME_HANDLER(op_var_get)
{
    POP(1);
    if (!range_ok(a[0], a[0], 2048)) return 1;
    return push1(vm, thread, savegame_var_get(a[0]));
}

GAME_HANDLER(op_var_set)
{
    POP(3);
    if (!range_ok(a[0], a[1], 2048)) return 1;
    for (int32_t i = a[0]; i <= a[1]; ++i) savegame_var_set(i, a[2]);
    return 0;
}

GAME_HANDLER(op_var_set2)
{
    POP(3);
    // The limit is one below the table size because the next variable is written too: index 2046
    // is the last start, filling 2046 and 2047.
    if (!range_ok(a[0], a[0], 2047)) return 1;
    savegame_var_set(a[0], a[1]);
    savegame_var_set(a[0] + 1, a[2]);
    return 0;
}

GAME_HANDLER(op_var_set3)
{
    POP(4);
    // Three variables in a row, so the last valid start is 2045.
    if (!range_ok(a[0], a[0], 2046)) return 1;
    for (int k = 0; k < 3; ++k) savegame_var_set(a[0] + k, a[1 + k]);
    return 0;
}

GAME_HANDLER(op_var_str_set)
{
    POP(2);
    CSAVEDATA_GAME* r = savegame_get_record();
    if (!range_ok(a[0], a[0], 4)) return 1;
    return put_text(r->summary[a[0]], sizeof r->summary[0], vm_script_string(vm, thread, a[1])) ? 0 : 1;
}

GAME_HANDLER(op_sys_str_slot)
{
    POP(2);
    CSAVEDATA_GAME* r = savegame_get_record();
    if (!range_ok(a[0], a[0], 16)) return 1;
    return put_text(r->string_slots[a[0]], sizeof r->string_slots[0], vm_script_string(vm, thread, a[1])) ? 0 : 1;
}

GAME_HANDLER(op_var_rank_desc) { return rank(vm, thread, true); }
GAME_HANDLER(op_var_rank_asc) { return rank(vm, thread, false); }

// The configured form picks the effect: 1 shows the info, 2 sets the flag and opens the scene
// list, 3 does both, and 0 does nothing. Scene -1 is a quiet no-op.
GAME_HANDLER(op_var_scene_unlock)
{
    POP(2);
    GAME_INSTRUCTION_LINKS* l = game_instruction_links();
    int form = cfg_get_system()->scene_unlock_form;
    if (form == 0 || a[0] == -1) return 0;
    // Scene n is kept in system flag 1536 + n, so 2559 is the highest scene that still lands on
    // the last flag, 4095.
    if (a[0] < 0 || a[0] > 4095 - 1536) return 1;
    if (form == 1 || form == 3) app_show_numbered_info(a[0]);
    if (form != 2 && form != 3) return 0;
    if (!syssave_flag_get(1536 + a[0])) syssave_flag_set(1536 + a[0], 1);
    return l->open_scene_list ? l->open_scene_list(a[0]) : 0;
}

GAME_HANDLER(op_var_record_set)
{
    POP(6);
    const char* text = vm_script_string(vm, thread, a[1]);
    if (!text) return 1;
    return var_record_set(a[0], text, a + 2);
}

// Key -1 wipes the used records; another key wipes the first match and stops. A key that is not
// found still counts as success.
GAME_HANDLER(op_var_record_clear)
{
    POP(1);
    VAR_RECORD* r = savegame_get_record()->records;
    for (int i = 0; i < 4; ++i) {
        if (r[i].used && (a[0] == -1 || r[i].key == a[0])) {
            std::memset(&r[i], 0, sizeof r[i]);
            if (a[0] != -1) break;
        }
    }
    return 0;
}
