#pragma once
// Handlers of the instruction frame's own families: variables, system requests, timers, configuration
// queries, effects and no-ops.
struct CSCRIPT_VM;
struct SCRIPT_THREAD;

#define GAME_HANDLER(name) int name(CSCRIPT_VM* vm, SCRIPT_THREAD* thread)

GAME_HANDLER(op_var_sysflag_get);
GAME_HANDLER(op_var_sysflag_set);
GAME_HANDLER(op_var_sysval_get);
GAME_HANDLER(op_var_sysval_set);
GAME_HANDLER(op_var_flag_get);
GAME_HANDLER(op_var_flag_set);
GAME_HANDLER(op_var_get);
GAME_HANDLER(op_var_set);
GAME_HANDLER(op_var_str_set);
GAME_HANDLER(op_var_rank_desc);
GAME_HANDLER(op_var_rank_asc);
GAME_HANDLER(op_var_scene_unlock);
GAME_HANDLER(op_var_set2);
GAME_HANDLER(op_var_set3);
GAME_HANDLER(op_var_record_set);
GAME_HANDLER(op_var_record_clear);
GAME_HANDLER(op_sys_save_request);
GAME_HANDLER(op_sys_movie);
GAME_HANDLER(op_sys_mode_change);
GAME_HANDLER(op_sys_time_scale);
GAME_HANDLER(op_sys_frame_timer);
GAME_HANDLER(op_sys_info);
GAME_HANDLER(op_sys_exec);
GAME_HANDLER(op_sys_shell_open);
GAME_HANDLER(op_sys_mem_pool);
GAME_HANDLER(op_sys_local_time);
GAME_HANDLER(op_sys_dialog);
GAME_HANDLER(op_sys_menu);
GAME_HANDLER(op_sys_menu_button);
GAME_HANDLER(op_sys_str_slot);
GAME_HANDLER(op_timer_set);
GAME_HANDLER(op_timer_wait);
GAME_HANDLER(op_timer_get);
GAME_HANDLER(op_cfg_range_info);
GAME_HANDLER(op_cfg_table_info);
GAME_HANDLER(op_effect_load);
GAME_HANDLER(op_effect_clear);
GAME_HANDLER(op_effect_pos);
GAME_HANDLER(op_nop_pop1);
GAME_HANDLER(op_nop_pop2);
GAME_HANDLER(op_nop_pop3);
GAME_HANDLER(op_nop_pop4);
GAME_HANDLER(op_nop_pop5);
GAME_HANDLER(op_nop_string);
GAME_HANDLER(op_nop_kind_check);
GAME_HANDLER(op_nop_range_check);
