// Game layer start-up, reset and services.
#include "Classes/component/c_app_game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Classes/component/application.h"
#include "Classes/component/archive_slots.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_game_speed.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gobj_effect.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_image_cache.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_movie.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/c_savedata_config.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/state_record.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/script_timer.h"
#include "engine/base/archive.h"
#include "engine/base/file.h"
#include "engine/base/frame_timer.h"
#include "engine/base/platform_helpers.h"
#include "engine/base/str.h"
#include "engine/script/script_vm.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/msgbox.h"

namespace {

// Starts with null entries, which is why each callback is tested before it is called.
APP_GAME_LINKS g_links;

// The game layer's script machine, the pending screenshot request, the screen word and the string buffer.
struct APP_GAME_STATE {
    CSCRIPT_VM* vm;
    int screenshot_kind;
    int screenshot_number;
    int32_t screen_word;
    char string_buffer[APP_STRING_BUFFER_BYTES];
};
APP_GAME_STATE g;

const char16_t* caption()
{
    const char16_t* c = app_box_caption();
    return c ? c : u"";
}

// The game table's screenshot prefix, when it is terminated inside the table.
const char* screenshot_prefix()
{
    // The search is bounded by the end of GAME_CONFIG, not by the field, so it never reads beyond
    // the table. Without a zero in that range the prefix counts as empty.
    const char* p = cfg_get_game()->screenshot_prefix;
    return std::memchr(p, 0, sizeof(GAME_CONFIG) - offsetof(GAME_CONFIG, screenshot_prefix)) ? p : "";
}

void show_box(const char16_t* text, uint32_t type) { msgbox_show(text, caption(), type); }

// ANSI text (system code page) to wide, cut to 260 characters.
void to_wide(const char* text, char16_t out[260])
{
    if (str_ansi_to_wide(out, text, 260) == 0) {
        // Too long: keep a double-byte-safe prefix that fits.
        char cut[260];
        int truncated = 0;
        str_copy_dbcs_safe(cut, text, 259, &truncated);
        str_ansi_to_wide(out, cut, 260);
    }
}

void save_script_state(uint8_t* state, size_t size)
{
    // On a size mismatch, or without a machine, the caller's buffer is left untouched.
    if (g.vm && size == sizeof(SCRIPT_STATE)) vm_save_state(g.vm, state);
}

// Runs before the record is replaced: the link is called first, then the script threads are
// killed, so none of them carries on with the old game's state.
void before_load()
{
    if (g_links.before_load) g_links.before_load();
    if (g.vm) vm_kill_all(g.vm);
}

// Expects the loaded data to be in the save record already and rebuilds the live state from it.
// The script machine is restored before the objects are reloaded, and the scene link runs after
// both the objects and the effect records are back.
void apply_loaded()
{
    if (g_links.loaded_text) g_links.loaded_text();
    if (g.vm) vm_restore_state(g.vm, savegame_get_record()->script_state);
    // The pictures of the objects and the effect set come back from the loaded records.
    gobj_reload_all();
    effect_reload_records();
    if (g_links.loaded_scene) g_links.loaded_scene();
    // The frame timer is not restored with the records, so the current speed is handed to it
    // again.
    if (g_links.frame_timer) frame_timer_set_speed(g_links.frame_timer, speed_current());
    if (g_links.apply_settings) g_links.apply_settings();
}

// The screen-effect state starts cleared; slot 998 captures whole frames; the effect layers that the
// configuration switches on are made now, the transition layers always.
void screen_effects_init()
{
    fx_filter_init();
    fx_fade_init();
    fx_tint_init();
    int w = 0, h = 0;
    layout_get_window_size(&w, &h);
    // This texture takes the window size from the layout, whereas screenshot files are captured at
    // the configuration's design size.
    gx_create_texture(GX_SLOT_RENDER_TARGET, w, h, 1);
    const SYSTEM_CONFIG* sys = cfg_get_system();
    if (sys && sys->effect_layer[0]) fx_filter_create();
    if (sys && sys->effect_layer[1]) fx_fade_create();
    if (sys && sys->effect_layer[2]) fx_tint_create();
    fx_layers_create();
}

}  // namespace

APP_GAME_LINKS* app_game_links() { return &g_links; }
CSCRIPT_VM* app_script_vm() { return g.vm; }

void app_game_init()
{
    if (g.vm) return;  // runs once; a second boot pass keeps the machine it has
    std::u16string data;
    fs_data_dir(&data);
    // A failed allocation gives null instead of an exception. Start-up then goes on without
    // scripts, which is why later functions test g.vm.
    g.vm = new (std::nothrow) CSCRIPT_VM;
    if (g.vm) {
        vm_construct(g.vm, data.c_str());
        register_game_instructions(g.vm);
    }
    gobj_attach_vm(g.vm);
    gobj_init();
    if (g_links.init_components) g_links.init_components();
    screen_effects_init();
    // The save thumbnail starts black and opaque.
    if (savecfg_thumbnails_on() && gx_create_texture(GX_SLOT_THUMBNAIL, 640, 360, 1) == 0)
        gx_set_color(GX_SLOT_THUMBNAIL, 0, 0, 0, 255);
    script_timer_startup(savegame_get_record()->timers, 16);
    // The speed code receives the timer pointer here, so the frame timer must be bound in the
    // links before app_game_init runs.
    speed_init(g_links.frame_timer);
    fx_fade_reset();
    fx_tint_reset();
    speed_reset();
}

// Releases in an order that keeps the machine alive while the components, timers and objects shut
// down. The object layer is detached before the machine is deleted, so it holds no pointer to
// freed memory.
void app_game_term()
{
    if (g_links.term_components) g_links.term_components();
    script_timer_shutdown();
    gobj_release();
    gobj_attach_vm(nullptr);
    if (g.vm) {
        vm_destruct(g.vm);
        delete g.vm;
        // The null lets a later app_game_init build a new machine, since that function returns
        // early while one exists.
        g.vm = nullptr;
    }
}

void app_new_game()
{
    savegame_reset();
    if (g_links.apply_settings) g_links.apply_settings();
}

void app_reset_to_title()
{
    if (!g_links.main_loop_running) return;
    speed_reset();
    fx_fade_reset();
    fx_tint_reset();
    imgcache_flush_if_enabled();
    if (g_links.reset_components_for_title) g_links.reset_components_for_title();
    // The threads are stopped before app_new_game resets the save record, so no script acts on a
    // half-reset game.
    if (g.vm) vm_kill_all(g.vm);
    app_new_game();
}

int script_load_all()
{
    CARCHIVE* a = archive_get(ARCHIVE_KIND_SCRIPT);
    if (!a || !g.vm) return 1;
    // Loads the whole range of entries before the machine gets the archive as its source; on
    // failure the machine keeps its former source.
    if (arc_load_range(a, 0, arc_entry_count(a), 0) != 0) {
        char16_t path[STR_MAX_PATH];
        // The path is rebuilt only to name the file in the exit text. If that fails too, the text
        // stays as it was.
        if (archive_make_path(ARCHIVE_KIND_SCRIPT, archive_language_suffix(syssave_get_language()), path) == 0)
            app_set_exit_data_file(path);
        return 1;
    }
    // The slot table still owns the archive; the machine is only handed the pointer.
    vm_set_source(g.vm, a);
    char name[64];
    std::snprintf(name, sizeof name, "script%s.dat", savecfg_language_suffix());
    vm_set_default_script(g.vm, name);
    return 0;
}

// Returns 1 without a machine, otherwise the result of vm_load_thread. The slot gets the focus
// before its script is loaded.
int script_load_file(int slot, int entry)
{
    if (!g.vm) return 1;
    if (g_links.message_engine_reset) g_links.message_engine_reset();
    vm_set_focus_thread(g.vm, slot);
    char name[64];
    std::snprintf(name, sizeof name, "script%s.dat", savecfg_language_suffix());
    return vm_load_thread(g.vm, slot, name, entry, 2, 1);
}

// ---- screenshots ----

void screenshot_request(int kind)
{
    // With thumbnails off a kind 1 request is dropped, so screenshot_process will not run the
    // pending save on its behalf.
    if (kind == 1 && !savecfg_thumbnails_on()) return;
    if (kind < 1 || kind > 3) return;
    // Only one request is held: a second one before screenshot_process runs replaces the first.
    g.screenshot_kind = kind;
}

int screenshot_get_request() { return g.screenshot_kind; }

// The highest running number among the numbered screenshots ("<prefix>_NNNNNN.jpg") in the folder, -1
// when there is none.
static int highest_screenshot_number(const char16_t* folder, const char* prefix)
{
    std::vector<FS_DIR_ITEM> items;
    char16_t wprefix[260];
    if (fs_list_dir(folder, &items) != 0 || !str_ansi_to_wide(wprefix, prefix, 260)) return -1;
    const std::u16string head = std::u16string(wprefix) + u"_";
    int highest = -1;
    for (const FS_DIR_ITEM& item : items) {
        const std::u16string& n = item.name;
        // The shortest match is the prefix, "_", six digits and the four characters of ".jpg".
        // With the prefix "cap", "cap_000041.jpg" has 14 characters, which leaves 14 - 4 - 4 = 6
        // digits and the value 41.
        if (item.is_folder || n.size() < head.size() + 6 + 4 || n.compare(0, head.size(), head) != 0) continue;
        const size_t digits = n.size() - head.size() - 4;
        // Nine digits give at most 999999999, which still fits an int; a longer number would
        // overflow the sum below.
        if (digits > 9) continue;
        std::u16string ext = n.substr(n.size() - 4);
        // Folds ASCII capitals so that a file ending in ".JPG" is counted as well.
        for (char16_t& c : ext) c = (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
        if (ext != u".jpg") continue;
        int value = 0;
        bool ok = true;
        for (size_t i = 0; i < digits && ok; ++i) {
            const char16_t c = n[head.size() + i];
            ok = c >= u'0' && c <= u'9';
            value = value * 10 + (c - u'0');
        }
        if (ok && value > highest) highest = value;
    }
    return highest;
}

// Kind 3 uses the running number and other kinds the local time, year first for region 0 and month
// first otherwise. The number is only read here; screenshot_process advances it.
int screenshot_file_name(int kind, char out[260])
{
    char part[33];
    if (kind == 3) {
        std::snprintf(part, sizeof part, "%06d", g.screenshot_number);
    } else {
        SYSTEMTIME t;
        clock_local_time(&t);
        if (savecfg_region() == 0) {
            std::snprintf(part, sizeof part, "%04d%02d%02d-%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                          t.wSecond);
        } else {
            std::snprintf(part, sizeof part, "%02d%02d%04d-%02d%02d%02d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute,
                          t.wSecond);
        }
    }
    int n = std::snprintf(out, 260, "screenshot\\%s_%s.jpg", screenshot_prefix(), part);
    // snprintf returns the length it needed, so 260 or more means the name was cut and must not be
    // used.
    return n > 0 && n < 260 ? 0 : 1;
}

void screenshot_process()
{
    int kind = g.screenshot_kind;
    if (!kind) return;
    // Cleared before the work starts, so a request made by a callback below stays for the next
    // call.
    g.screenshot_kind = 0;
    if (kind == 1) {
        int w = 0, h = 0;
        if (g_links.thumbnail_size) g_links.thumbnail_size(&w, &h);
        // Without a new picture the pending save is still made, without a thumbnail: the picture left in
        // the slot shows another moment of the game.
        if (!g_links.capture_screen || g_links.capture_screen(w, h, nullptr) != 0) gx_free_texture(GX_SLOT_THUMBNAIL);
        // The save comes after the capture, so that the thumbnail slot is already filled or freed
        // when the save is made.
        save_request_run();
        return;
    }
    // The prefix comes from the configuration: a plain name, so the pictures stay in their folder.
    const char* prefix = screenshot_prefix();
    if (prefix[0] && !path_name_is_confined(prefix, 1, 0)) return;
    // A picture that cannot be written is told, as a save that cannot be.
    auto failed = [] {
        if (g_links.screenshot_failed) g_links.screenshot_failed();
    };
    const char16_t* folder = savecfg_save_folder();
    char16_t dir[260];
    if (!folder[0] || str_format_n_w(dir, 260, u"%sscreenshot\\", folder) < 0) return failed();
    // Numbered pictures of earlier runs are never overwritten: the number goes on after the highest there.
    if (kind == 3) g.screenshot_number = std::max(g.screenshot_number, highest_screenshot_number(dir, prefix) + 1);
    char name[260];
    char16_t wname[260], path[260];
    if (screenshot_file_name(kind, name) != 0) return failed();
    // Advanced before the capture, so a number is used up even if writing the picture fails.
    if (kind == 3) ++g.screenshot_number;
    to_wide(name, wname);
    // Both lengths leave out the terminator, so a sum of 259 is the longest that fits path.
    if (str_len_w(folder) + str_len_w(wname) >= 260) return failed();
    str_copy_w(path, folder);
    str_cat_w(path, wname);
    dir_create_tree(dir, 1);
    if (!g_links.capture_screen ||
        g_links.capture_screen(cfg_get_system()->design_w, cfg_get_system()->design_h, path) != 0)
        failed();
}

// ---- mail and shell ----

int app_open_mailto(const char* address, const char* subject, const char* body)
{
    char text[1024];
    // Nothing is escaped here, so subject and body must arrive percent-encoded. The link is cut at
    // 1023 bytes, and to_wide then shortens it to what fits 260 wide characters.
    std::snprintf(text, sizeof text, "mailto:%s?subject=%s&body=%s", address ? address : "", subject ? subject : "",
                  body ? body : "");
    char16_t wide[260];
    to_wide(text, wide);
    if (shell_open(nullptr, wide) != 0) {
        show_box(app_message_text(19), MB_ICONWARNING);
        return 1;
    }
    clock_sleep_ms(1);
    return 0;
}

int app_open_support_mail()
{
    char body[512];
    body[0] = 0;
    auto add = [&](const char* t) {
        size_t n = std::strlen(body);
        // The remaining size counts the terminator, so an overlong body is cut at 511 bytes rather
        // than written past its end.
        std::snprintf(body + n, sizeof body - n, "%s", t);
    };
    add(savecfg_text(14, 0));
    // An encoded line break for the mail link. It passes through "%s" as an argument, so its
    // percent signs are not read as conversions.
    add("%0D%0A");
    for (int c = 1; c <= 3; ++c) {
        const char* t = savecfg_text(14, c);
        // The first "N/A" ends the list, so lines after it are not added even if they hold text.
        if (std::strcmp(t, "N/A") == 0) break;
        add(t);
        add("%0D%0A");
    }
    add("%0D%0A");
    const SYSTEM_CONFIG* sys = cfg_get_system();
    // One byte longer than the field and zero-filled, so an address that fills the field
    // completely still ends in a zero.
    char address[sizeof sys->mail_address + 1] = {};
    std::memcpy(address, sys->mail_address, sizeof sys->mail_address);
    return app_open_mailto(address, savecfg_text(6, 0), body);
}

int app_open_path(const char* path)
{
    char16_t wide[260];
    to_wide(path ? path : "", wide);
    if (shell_open(nullptr, wide) != 0) {
        char16_t text[300];
        // At most 259 characters of path and 13 of fixed text make 272, which fits the 300.
        str_format_n_w(text, 300, u"[%s] が開けませんでした。", wide);
        show_box(text, MB_ICONWARNING);
        return 1;
    }
    clock_sleep_ms(1);
    return 0;
}

// ---- notices and boxes ----

int app_show_flag_notice(int flag, int phase, int dialog_id)
{
    int v = syssave_var_get(254);
    if (flag == -1 || (v != 0 && v != 2) || !syssave_flag_get(flag)) return 0;
    // Cleared and written before the dialog opens, so the same flag does not raise the notice
    // again.
    syssave_flag_set(flag, 0);
    syssave_write();
    if (g_links.set_phase) g_links.set_phase(phase);
    if (g_links.open_dialog)
        g_links.open_dialog(savecfg_text(22, 0), savecfg_text(22, 1), savecfg_text(22, 2), savecfg_text(22, 3), 0, -2,
                            dialog_id, 0);
    return 1;
}

int app_set_notice_state(int never_again)
{
    syssave_var_set(254, never_again ? 2 : 1);
    return syssave_write();
}

void app_save_system_if_dirty()
{
    if (!syssave_is_dirty()) return;
    syssave_write();
    syssave_set_dirty(0);
}

void app_clear_system_dirty() { syssave_set_dirty(0); }

void app_show_sign_in_warning()
{
    sysse_play1();
    show_box(syssave_get_language() == 0 ? u"プレイヤーがサインインしていません。" : u"Player does not sign in.", MB_ICONWARNING);
}

void app_show_numbered_info(int number)
{
    char text[1024];
    std::snprintf(text, sizeof text, "%s\nNo. %d", savecfg_text(4, 0), number);
    char16_t wide[1024];
    // Text that cannot be converted gives an empty box instead of showing an unset buffer.
    if (str_ansi_to_wide(wide, text, 1024) == 0) wide[0] = 0;
    show_box(wide, MB_ICONINFORMATION);
}

int app_input_allowed()
{
    // Window state 1 blocks input only while the configuration has no movie flag base, marked by
    // -1; the movie block applies in either case.
    if (savegame_get_record()->window_state == 1 && cfg_get_game()->movie_flag_base == -1) return 0;
    if (game_movie_block_flag()) return 0;  // a movie seen for the first time plays to its end
    return 1;
}

void app_clear_screen_word() { g.screen_word = 0; }

void app_game_reset_state()
{
    // The reset covers the whole record, this pointer included. Without the copy the machine would
    // be lost undeleted, and app_game_init would build a second one.
    CSCRIPT_VM* vm = g.vm;  // the machine is released by app_game_term only
    state_record_reset(&g);
    g.vm = vm;
}

int32_t* app_screen_word() { return &g.screen_word; }
char* app_get_string_buffer() { return g.string_buffer; }

const APP_GAME_GIVES* app_game_gives()
{
    // These functions are private to this file, so outside code reaches them through this table,
    // which lasts as long as the program.
    static const APP_GAME_GIVES gives = {save_script_state, before_load, apply_loaded};
    return &gives;
}
