// Registration of the game instructions, the save request and the keyed records.
#include "Classes/script/instruction_frame.h"

#include <cstring>

#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_config.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/script/instruction_handlers.h"
#include "Classes/script/instruction_hotspot.h"
#include "Classes/script/instruction_sound.h"
#include "engine/base/str.h"
#include "engine/script/script_vm.h"

namespace {

// Static storage starts zeroed, so each link is null until its owner binds it; callers test a link
// before using it.
GAME_INSTRUCTION_LINKS g_links;

// Holds a single request: save_request fills it and save_request_run consumes it. A second request
// made before the first has run overwrites it.
struct SaveRequest {
    int pending;
    int target;
    int with_system;
    int automatic;
} g_save;

// One row of the registration table; the rows need no order, since each carries its own opcode.
struct Entry {
    int opcode;
    VM_HANDLER handler;
};

// Handlers of this frame; the other instruction families add theirs to this table.
const Entry k_handlers[] = {
    {96, op_var_sysflag_get},   {97, op_var_sysflag_set}, {98, op_var_sysval_get},   {99, op_var_sysval_set},
    {100, op_var_flag_get},     {101, op_var_flag_set},   {102, op_var_get},         {103, op_var_set},
    {105, op_sys_save_request}, {106, op_var_str_set},    {107, op_var_rank_desc},   {108, op_var_rank_asc},
    {109, op_var_scene_unlock}, {110, op_var_set2},       {111, op_var_set3},        {157, op_var_record_set},
    {158, op_var_record_clear}, {159, op_sys_movie},      {160, op_sys_mode_change}, {161, op_sys_time_scale},
    {162, op_sys_frame_timer},  {163, op_sys_info},       {164, op_sys_exec},        {165, op_sys_shell_open},
    {166, op_sys_mem_pool},     {167, op_sys_local_time}, {168, op_sys_dialog},      {169, op_sys_menu},
    {170, op_sys_menu_button},  {171, op_sys_str_slot},   {172, op_nop_pop2},        {173, op_timer_set},
    {174, op_timer_wait},       {175, op_timer_get},      {176, op_nop_kind_check},  {177, op_nop_pop1},
    {178, op_nop_pop3},         {179, op_nop_pop1},       {180, op_nop_pop3},        {181, op_nop_string},
    {182, op_nop_range_check},  {183, op_nop_range_check}, {184, op_nop_range_check}, {185, op_nop_pop5},
    {208, op_cfg_range_info},   {215, op_nop_pop2},       {221, op_nop_pop4},        {224, op_cfg_table_info},
    {228, op_effect_load},      {229, op_effect_clear},   {230, op_effect_pos},
    // graphic object instructions
    {112, op_g2d_load},
    {113, op_g2d_free},
    {114, op_g2d_show},
    {115, op_g2d_flags},
    {116, op_g2d_clip},
    {117, op_g2d_move},
    {118, op_g2d_renumber},
    {119, op_g2d_zoom},
    {120, op_g2d_rotate},
    {121, op_g2d_alpha},
    {122, op_g2d_blend},
    {123, op_g2d_tone},
    {124, op_g2d_compose},
    {125, op_g2d_anim},
    {126, op_g2d_text},
    {127, op_g2d_anim_ctrl},
    {128, op_g2d_query},
    {129, op_g2d_get},
    {130, op_g2d_align},
    {131, op_g2d_fit},
    {132, op_g2d_copy_transform},
    {133, op_g2d_center},
    {134, op_g2d_pivot},
    {140, op_particle_start},
    {141, op_particle_param},
    {209, op_g2d_pause},
    {210, op_g2d_color_mod},
    {211, op_g2d_src_rect},
    {212, op_g2d_wait},
    {213, op_g2d_priority},
    {214, op_g2d_commit},
    {216, op_g2d_ref},
    {217, op_g2d_cancel},
    {135, op_scroll_select},
    {136, op_screen_fill_color},
    {192, op_plane_select},
    {193, op_plane_zoom},
    {194, op_plane_rotate},
    {195, op_plane_center},
    {196, op_plane_freeze},
    {200, op_plane_get},
    {142, op_screen_tone_kind},
    {137, op_screen_overlay},
    {138, op_screen_fade},
    {139, op_screen_fade_color},
    {143, op_screen_tone},
    // message instructions
    {63, op_msg_show},
    {64, op_msg_style_font},
    {65, op_msg_style_render},
    {66, op_msg_style_color},
    {67, op_msg_style_spacing},
    {68, op_msg_text_event},
    {69, op_msg_area_bind},
    {70, op_msg_area},
    {71, op_msg_auto_skip},
    {72, op_msg_area_get},
    {73, op_msg_wait_icon},
    {74, op_msg_log_ctrl},
    {75, op_msg_name},
    {76, op_msg_name_layout},
    {77, op_msg_offset},
    {78, op_msg_click_area},
    {79, op_msg_ruby_text},
    {80, op_msg_ruby_shift},
    {82, op_msg_choice_timeout},
    {83, op_msg_mode},
    {84, op_msg_param_slot},
    {85, op_msg_macro},
    {86, op_msg_option_bits},
    {87, op_msg_slow_char},
    {88, op_msg_alpha},
    {205, op_msg_callback},
    {206, op_msg_skip_lock},
    {207, op_msg_align},
    {218, op_msg_info},
    {220, op_msg_text_scale},
    {222, op_msg_name_width},
    {223, op_msg_wrap},
    // sound instructions
    {144, op_snd_stop},
    {145, op_snd_play},
    {146, op_snd_play_async},
    {147, op_snd_voice_play},
    {148, op_snd_volume},
    {149, op_snd_fade},
    {150, op_snd_reload_loop},
    {151, op_snd_pause},
    {152, op_snd_ui_sound},
    {153, op_snd_wait},
    // hotspot, cursor and interface instructions
    {81, op_hot_state},
    {92, op_hot_define},
    {93, op_hot_on},
    {94, op_hot_on_event},
    {95, op_hot_current},
    {219, op_hot_sound},
    {89, op_cursor_load},
    {90, op_cursor_reset},
    {203, op_hot_scroll_area},
    {91, op_ui_state},
    {202, op_sys_frame_flag},
};

}  // namespace

// Hands out the table itself, not a copy, so a service bound later is seen by the next instruction
// that asks.
GAME_INSTRUCTION_LINKS* game_instruction_links() { return &g_links; }

void register_game_instructions(CSCRIPT_VM* vm)
{
    for (const Entry& e : k_handlers) vm_register_opcode(vm, e.opcode, e.handler);
}

// Records what to save, then either writes it before returning or leaves it pending for
// save_request_run.
void save_request(int slot, int with_system, int automatic)
{
    if (automatic) {
        g_save.target = SAVEGAME_SLOT_CONTINUE;
    } else {
        // Only a manual save asks for a screenshot; the automatic one is written below without
        // waiting for a picture.
        screenshot_request(1);
        // Slots count from 1 in the request and from 0 in the save: slot 1 becomes target 0.
        g_save.target = slot - 1;
    }
    g_save.with_system = with_system;
    g_save.automatic = automatic;
    // Must be set before the call below, because save_request_run returns at once when nothing is
    // pending.
    g_save.pending = 1;
    if (!savecfg_thumbnails_on() || automatic) save_request_run();
}

// May be called when no save was asked for; it then does nothing. The game save is written first,
// then the system save if the request wanted it.
void save_request_run()
{
    if (!g_save.pending) return;
    int failed = savegame_write(nullptr, 0, nullptr, g_save.target, nullptr) != 0;
    // The system save is tried even after the game save failed, and a failure of either one
    // counts.
    if (g_save.with_system && syssave_write() != 0) failed = 1;
    // Cleared after a failure too, so a save that could not be written is not tried again on the
    // next call.
    g_save.pending = 0;
    g_save.with_system = 0;
    // The player is told when a save the script asked for was not written (the automatic one runs unseen).
    if (failed && !g_save.automatic && g_links.save_failed) g_links.save_failed();
}

// Once save_request has returned, 1 means that a manual save still waits for its thumbnail.
int save_request_pending() { return g_save.pending; }

// Gives the lowest unused index from 0 to 3, or -1 when the four records are taken.
int var_record_find_free()
{
    VAR_RECORD* r = savegame_get_record()->records;
    for (int i = 0; i < 4; ++i) {
        if (!r[i].used) return i;
    }
    return -1;
}

// Replaces a record as a whole: nothing of the former text or values survives under the same key.
// When no record is available, it returns 1 and changes nothing.
int var_record_set(int32_t key, const char* text, const int32_t values[4])
{
    VAR_RECORD* r = savegame_get_record()->records;
    int slot = -1;
    for (int i = 0; i < 4 && slot < 0; ++i) {
        // The used flag is tested along with the key, since a zeroed record would otherwise match
        // key 0.
        if (r[i].used && r[i].key == key) slot = i;
    }
    // A free record is taken only after the search by key has failed; the other order could store
    // one key twice.
    if (slot < 0) slot = var_record_find_free();
    if (slot < 0) return 1;
    VAR_RECORD& rec = r[slot];
    // Wipes the remains of a longer former text before the shorter one is copied in.
    std::memset(&rec, 0, sizeof rec);
    rec.used = 1;
    rec.key = key;
    int cut = 0;
    // A null text is stored as an empty one. A text that had to be cut still returns 0, as the cut
    // flag is not passed on.
    str_copy_dbcs_safe(rec.text, text ? text : "", 63, &cut);
    // Copies four values, so the caller must supply a full array and not null.
    std::memcpy(rec.values, values, sizeof rec.values);
    return 0;
}
