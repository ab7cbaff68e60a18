/*
 * Declares the functions that carry out script instructions, all with one signature, and the macro
 * that fetches their operands. A handler receives the machine and the running thread, normally
 * takes its int operands through POP, does its work and returns a status: 0 when done, 1 for an
 * error. Handlers that answer the script push the value with vm_push_results and return its
 * outcome. Operands must be taken before anything else, because a failed pop leaves the handler at
 * once and nothing may be half changed by then.
 */
#pragma once
// Handlers of the instruction frame's own families: variables, system requests, timers, configuration
// queries, effects and no-ops.
struct CSCRIPT_VM;
struct SCRIPT_THREAD;

// Heads both declarations and definitions, which keeps the signatures identical. The parameter
// names matter: POP expands to code that uses vm and thread and returns an int. POP is also two
// statements that declare an array named a, so it fits once in a scope, at the top of a body, and
// not as the lone statement of an if.
#define GAME_HANDLER(name) int name(CSCRIPT_VM* vm, SCRIPT_THREAD* thread)

// Pops the handler's n int operands into a[0..n-1] (first pushed first); a failed pop is an error.
#define POP(n)                                     \
    int32_t a[n];                                  \
    if (vm_pop_args(vm, thread, a, n) != 0) return 1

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

// Message instructions.
GAME_HANDLER(op_msg_show);
// The four style handlers take the style number first and refuse one outside 0 to TEXT_STYLES - 1.
GAME_HANDLER(op_msg_style_font);
GAME_HANDLER(op_msg_style_render);
GAME_HANDLER(op_msg_style_color);
GAME_HANDLER(op_msg_style_spacing);
GAME_HANDLER(op_msg_text_event);
GAME_HANDLER(op_msg_area_bind);
GAME_HANDLER(op_msg_area);
GAME_HANDLER(op_msg_auto_skip);
// Reads back what op_msg_area stored, one value per call.
GAME_HANDLER(op_msg_area_get);
GAME_HANDLER(op_msg_wait_icon);
GAME_HANDLER(op_msg_log_ctrl);
// Besides 0 and 1 this handler can return 2, handed on from vm_call_script when a layout script is
// run.
GAME_HANDLER(op_msg_name);
GAME_HANDLER(op_msg_name_layout);
GAME_HANDLER(op_msg_offset);
GAME_HANDLER(op_msg_click_area);
GAME_HANDLER(op_msg_ruby_text);
GAME_HANDLER(op_msg_ruby_shift);
// The operand counts sixtieths of a second.
GAME_HANDLER(op_msg_choice_timeout);
// Mode 4096 is a one-shot request for the next text and leaves the other settings alone.
GAME_HANDLER(op_msg_mode);
GAME_HANDLER(op_msg_param_slot);
GAME_HANDLER(op_msg_macro);
GAME_HANDLER(op_msg_option_bits);
GAME_HANDLER(op_msg_slow_char);
GAME_HANDLER(op_msg_alpha);
GAME_HANDLER(op_msg_callback);
GAME_HANDLER(op_msg_skip_lock);
GAME_HANDLER(op_msg_align);
GAME_HANDLER(op_msg_info);
GAME_HANDLER(op_msg_text_scale);
GAME_HANDLER(op_msg_name_width);
GAME_HANDLER(op_msg_wrap);

// Graphic object, plane and fill-colour instructions.
GAME_HANDLER(op_g2d_load);
GAME_HANDLER(op_g2d_free);
GAME_HANDLER(op_g2d_show);
GAME_HANDLER(op_g2d_flags);
GAME_HANDLER(op_g2d_clip);
GAME_HANDLER(op_g2d_move);
GAME_HANDLER(op_g2d_renumber);
GAME_HANDLER(op_g2d_zoom);
GAME_HANDLER(op_g2d_rotate);
GAME_HANDLER(op_g2d_alpha);
GAME_HANDLER(op_g2d_blend);
GAME_HANDLER(op_g2d_tone);
GAME_HANDLER(op_g2d_compose);
GAME_HANDLER(op_g2d_anim);
GAME_HANDLER(op_g2d_text);
GAME_HANDLER(op_g2d_anim_ctrl);
GAME_HANDLER(op_g2d_query);
GAME_HANDLER(op_g2d_get);
GAME_HANDLER(op_g2d_align);
GAME_HANDLER(op_g2d_fit);
GAME_HANDLER(op_g2d_copy_transform);
GAME_HANDLER(op_g2d_center);
GAME_HANDLER(op_g2d_pivot);
GAME_HANDLER(op_particle_start);
GAME_HANDLER(op_particle_param);
GAME_HANDLER(op_g2d_pause);
GAME_HANDLER(op_g2d_color_mod);
GAME_HANDLER(op_g2d_src_rect);
GAME_HANDLER(op_g2d_wait);
GAME_HANDLER(op_g2d_priority);
GAME_HANDLER(op_g2d_commit);
GAME_HANDLER(op_g2d_ref);
GAME_HANDLER(op_g2d_cancel);
GAME_HANDLER(op_scroll_select);
GAME_HANDLER(op_screen_fill_color);
GAME_HANDLER(op_plane_select);
GAME_HANDLER(op_plane_zoom);
GAME_HANDLER(op_plane_rotate);
GAME_HANDLER(op_plane_center);
GAME_HANDLER(op_plane_freeze);
GAME_HANDLER(op_plane_get);
GAME_HANDLER(op_screen_tone_kind);
GAME_HANDLER(op_screen_overlay);
GAME_HANDLER(op_screen_fade);
GAME_HANDLER(op_screen_fade_color);
GAME_HANDLER(op_screen_tone);
