// System instructions: save request, movie, mode change, time scale, frame timer, information, program
// start and shell open, work memory, local time, dialog, system menu, configuration queries.
#include <cstring>

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_game_speed.h"
#include "Classes/component/c_savedata_config.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_handlers.h"
#include "engine/base/frame_timer.h"
#include "engine/base/platform_helpers.h"
#include "engine/base/str.h"
#include "engine/base/work_buffer.h"
#include "engine/script/script_vm.h"
#include "platform/clock.h"
#include "platform/fs.h"

// Handlers here give scripts access to system services: each pops what it needs, calls a component
// or a function bound in the shared link table, and returns a status. Links may be unbound, so
// they are tested before use, and a handler then falls back to a fixed result. Queries push a
// fixed number of values even when nothing was found, so the script's stack stays balanced.
static GAME_INSTRUCTION_LINKS* links() { return game_instruction_links(); }

GAME_HANDLER(op_sys_save_request)
{
    POP(2);
    // Slot -1 stands for the current quick save slot.
    int slot = a[0] == -1 ? savecfg_quick_slot() : a[0];
    save_request(slot, a[1], 0);
    return 2;
}

GAME_HANDLER(op_sys_movie)
{
    POP(3);
    const char* name = vm_script_string(vm, thread, a[0]);
    if (!name) return 1;
    return links()->movie ? links()->movie(vm, name, a[1], a[2]) : 0;
}

GAME_HANDLER(op_sys_mode_change)
{
    POP(2);
    // Mode 105 is answered before the link and never reaches it. For the others a bound link
    // decides the result; unbound, 107 gives 0 and the rest give 2.
    if (a[0] == 105) return 2;
    if (links()->mode_change) return links()->mode_change(a[0], a[1]);
    return a[0] == 107 ? 0 : 2;
}

GAME_HANDLER(op_sys_time_scale)
{
    POP(4);
    if (a[3] < 0 || a[3] > 5) return 1;
    // In skip mode the third argument is passed as 0. The range check on the fourth comes first,
    // so a bad value fails whether skipping or not.
    int skip = links()->skip_mode_on && links()->skip_mode_on();
    speed_start(a[0], a[1], skip ? 0 : a[2], a[3]);
    return 0;
}

GAME_HANDLER(op_sys_frame_timer)
{
    POP(1);
    CFRAME_TIMER* ft = links()->frame_timer;
    if (!ft) return 0;
    // The value 2 is a reset command; other values go to the no-skip setting.
    if (a[0] == 2) {
        frame_timer_reset(ft, 0);
    } else {
        frame_timer_set_no_skip(ft, a[0]);
    }
    return 0;
}

GAME_HANDLER(op_sys_info)
{
    POP(1);
    int32_t v = 0;
    switch (a[0]) {
    case 0: v = syssave_get_settings1()->screen_mode; break;
    case 1: v = syssave_created_now(); break;
    case 2: v = savecfg_renderer_kind(); break;
    // The stored option is inverted: 0 is reported as 1, and anything else as 0.
    case 4: v = syssave_get_settings2()->options307[3] == 0 ? 1 : 0; break;
    case 100: v = links()->sysmenu_is_enabled ? links()->sysmenu_is_enabled() : 0; break;
    case 101: v = links()->scene_replay_running ? links()->scene_replay_running(0) : 0; break;
    case 102: v = links()->scene_replay_running ? links()->scene_replay_running(1) : 0; break;
    // An unknown selector such as 3 still pushes its initial 0, so the script can pop one value in
    // every case.
    default: break;
    }
    return vm_push_results(vm, thread, &v, 1) != 0 ? 1 : 0;
}

GAME_HANDLER(op_sys_exec)
{
    POP(2);
    const char* path = vm_script_string(vm, thread, a[0]);
    const char* args = vm_script_string(vm, thread, a[1]);
    if (!path || !args) return 1;
    // The program is named relative to the data folder and must stay inside it.
    char16_t name[260], wargs[260], full[260];
    std::u16string data;
    if (str_ansi_to_wide(name, path, 260) == 0 || str_ansi_to_wide(wargs, args, 260) == 0) return 1;
    if (!fs_name_is_contained(name) || fs_data_dir(&data) != 0) return 1;
    // Keeps room for the terminator: a 200-character folder with a 59-character name fills 259 of
    // 260 places, while a 60-character name is refused.
    if (data.size() + size_t(str_len_w(name)) >= 260) return 1;
    str_copy_w(full, data.c_str());
    // No separator is added here; the two parts are joined exactly as they are.
    str_cat_w(full, name);
    if (links()->window_show) links()->window_show(0);
    uint32_t code = 0;
    int r = proc_run(full, wargs[0] ? wargs : nullptr, 1, &code);
    // The window is shown again before the result is tested, so a program that failed to start
    // does not leave it hidden.
    if (links()->window_show) links()->window_show(1);
    if (r != 0) return 1;
    if (links()->refresh_display) links()->refresh_display();
    // The exit code is reinterpreted as signed, so 0xFFFFFFFF reaches the script as -1.
    int32_t v = int32_t(code);
    return vm_push_results(vm, thread, &v, 1) != 0 ? 1 : 0;
}

GAME_HANDLER(op_sys_shell_open)
{
    POP(1);
    const char* text = vm_script_string(vm, thread, a[0]);
    if (!text) return 1;
    return app_open_path(text) != 0 ? 1 : 0;
}

GAME_HANDLER(op_sys_mem_pool)
{
    POP(1);
    // Whole megabytes that keep the size in KB within an int.
    if (a[0] < 1 || a[0] > 1023) return 1;
    CWORK_BUFFER* buf = workbuf_a();
    workbuf_lock(buf);
    // The size is given in KB: 2 megabytes become 2048. The lock covers the allocation, and the
    // pointer is used only to tell success from failure.
    uint8_t* p = workbuf_alloc(buf, a[0] * 1024);
    workbuf_unlock(buf);
    return p ? 0 : 1;
}

GAME_HANDLER(op_sys_local_time)
{
    SYSTEMTIME t;
    clock_local_time(&t);
    // Pushed as a group from year to second; the script must take all six.
    int32_t v[6] = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
    return vm_push_results(vm, thread, v, 6) != 0 ? 1 : 0;
}

GAME_HANDLER(op_sys_dialog)
{
    POP(4);
    const char* b = vm_script_string(vm, thread, a[1]);
    const char* c = vm_script_string(vm, thread, a[2]);
    const char* d = vm_script_string(vm, thread, a[3]);
    // The strings are checked before the link, so a bad string fails even where no dialog is
    // bound.
    if (!b || !c || !d) return 1;
    return links()->dialog ? links()->dialog(vm, thread, a[0], b, c, d) : 0;
}

GAME_HANDLER(op_sys_menu)
{
    POP(1);
    if (links()->system_menu) links()->system_menu(a[0]);
    return 0;
}

GAME_HANDLER(op_sys_menu_button)
{
    POP(5);
    if (links()->system_menu_button) links()->system_menu_button(a[0], a[1], a[2], a[3], a[4]);
    return 0;
}

GAME_HANDLER(op_cfg_range_info)
{
    POP(1);
    const RANGE_B_RECORD* r = cfg_find_range_b(a[0]);
    // Pushed as they stand when no record matches, so a script can recognise the -1 in the first
    // and fourth places.
    int32_t v[5] = {-1, 0, 0, -1, 0};
    if (r) {
        for (int i = 0; i < 5; ++i) v[i] = r->values[i];
    }
    return vm_push_results(vm, thread, v, 5) != 0 ? 1 : 0;
}

GAME_HANDLER(op_cfg_table_info)
{
    POP(2);
    const KEYED_RECORD* r = cfg_find_keyed(a[0], a[1]);
    // Unlike the range query, a missing record gives eight zeros, which look the same as a record
    // holding only zeros.
    int32_t v[8] = {};
    if (r) {
        for (int i = 0; i < 8; ++i) v[i] = r->values[i];
    }
    return vm_push_results(vm, thread, v, 8) != 0 ? 1 : 0;
}
