// Message instructions: the message itself, the name plate, text styles, the window's settings, the
// message log controls and the message variables. Indexes into the fixed tables are checked; a bad one
// is the handler's error.
#include <cstring>
#include <vector>

#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/script/instruction_handlers.h"
#include "Classes/script/message_window.h"
#include "engine/base/str.h"
#include "engine/base/work_buffer.h"
#include "engine/base/archive.h"
#include "engine/script/script_vm.h"

// Repeats the macro of instruction_handlers.h. The language allows this only while both
// definitions have the same tokens, so a change must be made in both places.
#define POP(n)                                            \
    int32_t a[n];                                         \
    if (vm_pop_args(vm, thread, a, n) != 0) return 1

namespace {

MSG_SHOW_HOOKS g_hooks;
int g_reveal_at_once = 0;  // opcode 83 with 4096: the next text appears at once, unlogged

int push1(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, int32_t v) { return vm_push_results(vm, thread, &v, 1) != 0 ? 1 : 0; }

// Both bounds are included; table checks therefore pass the size minus 1.
bool in(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The script index of the thread when it runs an entry of the script archive, else -1.
int archive_script_index(CSCRIPT_VM* vm, SCRIPT_THREAD* thread)
{
    char name[VM_NAME_SIZE] = {};
    int index = -1;
    if (vm_thread_script(vm, thread->index, name, &index) != 0) return -1;
    // Without a default archive name no script counts as an archive script, and callers then skip
    // the log and the read marks.
    if (index < 0 || !vm->default_name[0]) return -1;
    return str_equal(name, vm->default_name) ? index : -1;
}

bool is_continuation(const char* t)
{
    // The whole string must match one of these; \x81\x40 is the full-width space in Shift-JIS.
    // Such a text gets no log entry of its own.
    static const char* const k[] = {" @I@P", " @K@P", "\x81\x40@I@P", "\x81\x40@K@P"};
    for (const char* c : k)
        if (std::strcmp(t, c) == 0) return true;
    return false;
}

// Sets the text on the engine with text style 0's font and spacings.
int set_text(CMESSAGE_TEXT* m, const char* text)
{
    TEXT_STYLE* s = style_get(MSGWIN_STYLE_TEXT);
    const int32_t cs = s ? s->spacing1 : 0, ls = s ? s->spacing2 : 0;
    // Faces above 5 take their glyphs from the font cache; the others need a device context,
    // borrowed below for the time of the call.
    if (s && s->face > 5) return msg_set_text(m, text, msgwin_vars(), nullptr, gxfont_cache_get(0), 8, cs, ls);
    GDI_DC* dc = gxfont_dc_acquire(8, 1);
    const int r = msg_set_text(m, text, msgwin_vars(), gxfont_glyphs(dc), nullptr, -1, cs, ls);
    // Released with the same arguments as acquired, and before r is returned, so a failed
    // msg_set_text gives the context back too.
    gxfont_dc_release(8, 1);
    return r;
}

// The graphic objects' side, unless a test put its own in the hooks.
void object_size(int object, int32_t* w, int32_t* h)
{
    *w = *h = 0;
    if (g_hooks.object_size) g_hooks.object_size(object, w, h);
    else gobj_image_size(object, w, h, 0);
}

int object_picture(int object, int32_t* picture, int32_t* w, int32_t* h)
{
    if (g_hooks.object_picture) return g_hooks.object_picture(object, picture, w, h);
    *picture = gobj_image_of(object, 0);
    // A negative picture means the object has none; the 1 tells the caller to log nothing.
    if (*picture < 0) return 1;
    return gobj_image_size(object, w, h, 0);
}

void store_snapshot(CSCRIPT_VM* g_vm_of_thread, SCRIPT_THREAD* thread, int script, int32_t string)
{
    CWORK_BUFFER* buf = workbuf_a();
    if (!buf) return;
    // The work buffer is shared, so it stays locked from here until the snapshot has been handed
    // over.
    workbuf_lock(buf);
    // Kept because the live thread must go on after this instruction. Only the saved state may
    // point back to its start, or the running script would show the message again.
    const int32_t pc = thread->st.pc;
    // The snapshot resumes at this instruction.
    thread->st.pc = thread->st.instruction_start;
    // Must come before savegame_write, so that the script state is in the record when the save is
    // written.
    vm_save_state(g_vm_of_thread, savegame_get_record()->script_state);
    size_t size = 0;
    const int64_t cap = workbuf_size_bytes(buf);
    // A failed write stores no snapshot and is not reported; the program counter and the lock are
    // restored either way.
    if (cap > 0 && savegame_write(workbuf_data(buf), (size_t)cap, &size, SAVEGAME_SLOT_MEMORY, nullptr) == 0)
        msgwin_snapshot_store((int16_t)script, string, workbuf_data(buf), (int32_t)size);
    thread->st.pc = pc;
    workbuf_unlock(buf);
}

}  // namespace

MSG_SHOW_HOOKS* msg_show_hooks() { return &g_hooks; }
int msg_reveal_at_once_pending() { return g_reveal_at_once; }

// Shows one message: chooses the text, records it in the log and the read table, lays it out,
// draws it and pauses the thread until the reader goes on. The string index, not the text,
// identifies the message in the log and the read table. Logging and read marks come before
// set_text, because they decide whether the text may be skipped.
GAME_HANDLER(op_msg_show)
{
    uint8_t kind = 0;
    int32_t index = 0;
    if (vm_read_operand(vm, thread, &kind, &index) != 0) return 1;
    const char* text = vm_script_string(vm, thread, index);
    CMESSAGE_TEXT* m = msgwin_engine();
    if (!text || !m) return 1;
    MSGWIN_RECORD* r = msgwin_record();
    // A message of only "@P" shows nothing: it lets the thread run on and empties the window,
    // without touching the log or the read table.
    if (std::strcmp(text, "@P") == 0) {
        vm_thread_set_paused(thread, 0);
        msgwin_clear();
        msgwin_engine_reset();
        return 0;
    }
    // A pending jump entry means the text is shown again from the log. It counts as logged
    // already, and the existing entry is reused below.
    const bool jump_entry = g_hooks.log_jump_entry && g_hooks.log_jump_entry() != nullptr;
    const bool is_new = !is_continuation(text) && !jump_entry;
    // Automatic line breaking for text in an engine font.
    std::vector<char> wrapped;
    const TEXT_STYLE* ts = style_get(MSGWIN_STYLE_TEXT);
    bool was_wrapped = false;
    if (ts && ts->face > 5 && r->wrap_on) {
        // Leaves 128 bytes for inserted breaks plus the terminator: a text of 100 bytes gets 229.
        // The vector must outlive set_text, since text may point into it from here on.
        wrapped.resize(std::strlen(text) + 32 * 4 + 1);
        if (msgwin_prepare_ruby(text, wrapped.data(), (int32_t)wrapped.size())) {
            text = wrapped.data();
            was_wrapped = true;
        }
    }
    m->text_read = 0;
    r->state.logged = jump_entry ? 1 : 0;
    const USER_SETTINGS* us = syssave_get_settings2();
    const MSGWIN_CONFIG* cfg = msgwin_config();
    const int skip_read_only = cfg->skip_read_only;
    (void)us;
    // With skip_read_only set this starts at 0. An enabled log raises it to 1, then the read marks
    // decide: unread text puts it back to 0, read text makes it 1. Without read marks the log's 1
    // stands.
    int skip_permitted = !skip_read_only;
    BACKLOG_ENTRY* entry = jump_entry ? g_hooks.log_jump_entry() : nullptr;
    const int script = archive_script_index(vm, thread);
    // Only archive scripts have an index to record under. A text to be revealed at once stays out
    // of both the log and the read table.
    if (script >= 0 && !g_reveal_at_once && (cfg->log_enabled || cfg->read_marks)) {
        BACKLOG_LOG* log = msgwin_backlog();
        if (cfg->log_enabled && backlog_enabled(log)) {
            if (is_new) {
                const MSG_KEY* voice = msgwin_voice_of_text();
                entry = backlog_add_text(log, 0, (int16_t)script, index, reinterpret_cast<const uint8_t*>(voice),
                                         nullptr, msgwin_vars());
                r->state.logged = 1;
                // The log gets the string index and not the wrapped copy, so the flags note that
                // the text was broken automatically.
                if (entry && was_wrapped) entry->flags |= 6;
                // 1 takes a snapshot with each new logged text, 2 only while skipping is off. It
                // is taken before set_text changes the engine's text.
                const int snap = cfg->log_jump;
                if (snap == 1 || (snap == 2 && !msgwin_skip_on())) store_snapshot(vm, thread, script, index);
            }
            skip_permitted = 1;
        }
        if (cfg->read_marks) {
            int32_t found = 0;
            // A failed lookup is an error and is not treated as unread text.
            if (readtext_find(msgwin_read_table(), (int16_t)script, index, &found) != 0) return 1;
            if (found) {
                m->text_read = 1;
                skip_permitted = 1;  // read text may always be skipped
            } else {
                // Marked as read before it is drawn, so the next showing finds it. The dirty flag
                // is set because the system save has changed.
                readtext_add(msgwin_read_table(), (int16_t)script, index);
                syssave_set_dirty(1);
                if (skip_read_only) skip_permitted = 0;
            }
        }
    }
    m->skip_permitted = skip_permitted;
    if (set_text(m, text) != 0) return 1;
    const MESSAGE_STATE* s = &r->state;
    bool erase = false;
    bool no_wait = false;
    // First segment without a display mode; its colours stand for the whole text in the log.
    int32_t first_plain = -1;
    bool more = false;
    for (int i = 0; i < s->segment_count; ++i) {
        if (s->segments[i].erase_mark) erase = true;
        if (s->segments[i].no_wait) no_wait = true;
        if (first_plain < 0 && !s->segments[i].display_mode) first_plain = i;
        // A click wait in the first segment does not count, only one in a later segment.
        if (s->segments[i].click_wait == 1 && i > 0) more = true;
    }
    // An erase mark anywhere ends the instruction here: nothing is drawn, and the thread's owner
    // and pause state stay as they were.
    if (erase) {
        msg_clear(m);
        return 0;
    }
    msgwin_draw_text();
    if (entry && first_plain >= 0) {
        int cr, cg, cb, sr, sg, sb;
        const MESSAGE_SEGMENT& g = s->segments[first_plain];
        // A colour number outside 0 to 9 falls back to colour 0 for the text and, below, to colour
        // 1 for the shadow.
        style_get_color(MSGWIN_STYLE_TEXT, in(g.text_color, 0, 9) ? g.text_color : 0, &cr, &cg, &cb);
        style_get_color(MSGWIN_STYLE_TEXT, in(g.shadow_color, 0, 9) ? g.shadow_color : 1, &sr, &sg, &sb);
        // Stored as blue, green, red, 255, first for the text and then for the shadow. Pure red
        // text begins with 0, 0, 255, 255.
        const uint8_t colors[8] = {(uint8_t)cb, (uint8_t)cg, (uint8_t)cr, 255, (uint8_t)sb, (uint8_t)sg, (uint8_t)sr, 255};
        std::memcpy(entry->colors, colors, 8);
        if (more) entry->flags |= 0x10;
    }
    if (!g_hooks.accepts_input || g_hooks.accepts_input()) msgwin_choices_prepare();
    // Strips synced to the message (mouths) run while the text appears.
    gobj_sync_start();
    r->owner_thread = thread->index;
    // One no-wait segment is enough to let the script run on while the text is shown.
    vm_thread_set_paused(thread, no_wait ? 0 : 1);
    // The request is used up here, after the text is laid out and drawn, so it affects one text
    // only.
    if (g_reveal_at_once) {
        msg_reveal_page(m);
        g_reveal_at_once = 0;
    }
    // Goes to the focus thread, which need not be the thread that shows the message.
    vm_set_register(vm, vm_get_focus_thread(vm), 15, -1);
    // An id of 0 means no callback. It is posted last, when the window's record is already
    // complete.
    if (r->callback_id != 0) vm_post_spawn(vm, r->callback_id, 0, r->callback_script, 2, -1);
    if (g_hooks.text_shown) g_hooks.text_shown();
    return 0;
}

GAME_HANDLER(op_msg_style_font)
{
    POP(4);
    if (!in(a[0], 0, TEXT_STYLES - 1)) return 1;
    style_define(a[0], a[1], a[2], a[3]);
    return 0;
}

GAME_HANDLER(op_msg_style_render)
{
    POP(3);
    if (!in(a[0], 0, TEXT_STYLES - 1)) return 1;
    style_set_render(a[0], a[1], a[2]);
    return 0;
}

GAME_HANDLER(op_msg_style_color)
{
    POP(5);
    if (!in(a[0], 0, TEXT_STYLES - 1) || !in(a[1], 0, 9)) return 1;
    // Two forms share this instruction. (0, 4, 2, -1, -1) copies colour 2 of style 0 to colour 4;
    // (0, 4, 255, 0, 0) sets colour 4 to red.
    if (a[3] == -1 && a[4] == -1) {
        if (!in(a[2], 0, 9)) return 1;
        int r, g, b;
        style_get_color(a[0], a[2], &r, &g, &b);
        style_set_color(a[0], a[1], r, g, b);
    } else {
        style_set_color(a[0], a[1], a[2], a[3], a[4]);
    }
    return 0;
}

GAME_HANDLER(op_msg_style_spacing)
{
    POP(3);
    TEXT_STYLE* s = in(a[0], 0, TEXT_STYLES - 1) ? style_get(a[0]) : nullptr;
    if (!s) return 1;
    // Only stored: set_text passes both spacings on with the next message, and op_msg_offset uses
    // spacing2 when it lays out a page again.
    s->spacing1 = a[1];
    s->spacing2 = a[2];
    return 0;
}

GAME_HANDLER(op_msg_text_event)
{
    POP(5);
    if (!in(a[0], 0, 31)) return 1;
    MSG_TEXT_EVENT& e = msgwin_record()->state.events[a[0]];
    e.kind = a[1];
    e.address = a[2];
    e.a = a[3];
    e.b = a[4];
    return 0;
}

GAME_HANDLER(op_msg_area_bind)
{
    POP(7);
    if (!in(a[0], 0, MSG_ANCHORS - 1)) return 1;
    MSG_ANCHOR& an = msgwin_record()->state.anchors[a[0]];
    an.object = a[1];
    an.hover_object = a[2];
    // With a[3] = 100 and a[5] = 20 the text starts at 120 and the offset is kept as -20. With
    // a[5] = 32000 text_x stays 100, as the centred place is not known here.
    an.text_x = (int16_t)(a[5] < 32000 ? a[3] + a[5] : a[3]);
    an.text_y = (int16_t)(a[4] + a[6]);
    // An offset of 32000 or more centres the text on the picture; it is kept as -32000.
    an.neg_offset_x = (int16_t)(a[5] >= 32000 ? -32000 : -a[5]);
    an.neg_offset_y = (int16_t)-a[6];
    object_size(a[1], &an.pic_w, &an.pic_h);
    // The anchor's objects are drawn by the message window, not with the other objects.
    gobj_set_show(a[1], 0, 0);
    gobj_set_show(a[2], 0, 0);
    return 0;
}

GAME_HANDLER(op_msg_area)
{
    POP(8);
    if (!in(a[0], 0, 3)) return 1;
    TEXT_AREA& t = msgwin_record()->areas[a[0]];
    // Operands 1 to 7 are stored in the order op_msg_area_get reads them; position and size are
    // cut to 16 bits.
    t.a = a[1];
    t.x = (int16_t)a[2];
    t.y = (int16_t)a[3];
    t.w = (int16_t)a[4];
    t.h = (int16_t)a[5];
    t.b = a[6];
    t.c = a[7];
    return 0;
}

GAME_HANDLER(op_msg_auto_skip)
{
    POP(2);
    switch (a[0]) {
    // Turns both off together and accepts only 0 as its value. Selectors above 2 are ignored
    // without an error.
    case 0:
        if (a[1] != 0) return 1;
        msgwin_set_auto(0);
        msgwin_set_skip(0);
        break;
    case 1: msgwin_set_auto(a[1] != 0); break;
    case 2: msgwin_set_skip(a[1] != 0); break;
    default: break;
    }
    return 0;
}

GAME_HANDLER(op_msg_area_get)
{
    POP(2);
    if (!in(a[0], 0, 3)) return 1;
    const TEXT_AREA& t = msgwin_record()->areas[a[0]];
    int32_t v;
    // Selector k returns operand k + 1 of op_msg_area, so 3 gives the width passed as a[4].
    switch (a[1]) {
    case 0: v = t.a; break;
    case 1: v = t.x; break;
    case 2: v = t.y; break;
    case 3: v = t.w; break;
    case 4: v = t.h; break;
    case 5: v = t.b; break;
    case 6: v = t.c; break;
    default: return 1;
    }
    return push1(vm, thread, v);
}

GAME_HANDLER(op_msg_wait_icon)
{
    POP(4);
    if (!in(a[0], 0, 1)) return 1;
    msg_triple_push(msgwin_record()->state.icon.words, a[0], (int16_t)a[1], (int16_t)a[2], (int16_t)a[3]);
    return 0;
}

GAME_HANDLER(op_msg_log_ctrl)
{
    POP(3);
    BACKLOG_LOG* log = msgwin_backlog();
    switch (a[0]) {
    case 0: backlog_set_enabled(log, a[1]); break;
    case 1: backlog_clear(log); break;
    case 2:
        // A picture is logged only from an archive script and with the log enabled. An object
        // without a picture adds nothing, and the script goes on.
        if (a[1] == 2 && archive_script_index(vm, thread) >= 0 && backlog_enabled(log)) {
            int32_t pic = 0, w = 0, h = 0;
            if (object_picture(a[2], &pic, &w, &h) == 0)
                backlog_add_picture(log, pic, (int16_t)a[2], (int16_t)w, (int16_t)h);
        }
        break;
    default: break;
    }
    return 0;
}

GAME_HANDLER(op_msg_name)
{
    POP(1);
    const char* text = vm_script_string(vm, thread, a[0]);
    if (!text) return 1;
    MSGWIN_RECORD* r = msgwin_record();
    MSGWIN_NAME_PLATE& n = r->name;
    // An empty name hides the plate and then runs the hide script, if one is set. The call's 2 is
    // passed on to the machine; other results become 0.
    if (!text[0]) {
        msgwin_hide_name();
        if (n.hide_script >= 0) return vm_call_script(vm, vm->default_name, n.hide_script, 0) == 2 ? 2 : 0;
        return 0;
    }
    // Variables of the name, without escapes.
    const std::string expanded = msgwin_expand_vars(text);
    // name points into expanded, which must live until the copy is made. An empty expansion falls
    // back to the raw text.
    const char* name = expanded.empty() ? text : expanded.c_str();
    // Variable 2020 at -1 keeps the plate from being drawn, but the name is still logged and the
    // after script still runs.
    if (savegame_var_get(2020) != -1) {
        int truncated = 0;
        // Cuts a long name without splitting a double-byte character and leaves room for the
        // terminator.
        str_copy_dbcs_safe(n.name, name, (int)sizeof n.name - 1, &truncated);
        n.shown = 1;
        if (msgwin_draw_name() != 0) {
            // With no texture the size counts as 0. The scaling branch below then cannot be
            // reached, so it never divides by 0.
            n.tex_w = n.tex_h = 0;
        }
        // The name is centred on the plate's object; without one its own size is used.
        int32_t pw = n.tex_w, ph = n.tex_h;
        if (n.object >= 0) object_size(n.object, &pw, &ph);
        // Mode 3 shrinks a name that is too wide. A limit of 120 and a name of 160 give scale 75;
        // on a plate of 200 by 40 with x and y 0 it lands at (200 - 120) / 2 = 40 and (40 - 30) /
        // 2 = 5.
        if (n.mode == 3 && n.width_limit > 0 && n.width_limit < n.tex_w) {
            n.scale = n.width_limit * 100 / n.tex_w;
            n.plate_x = (pw - n.width_limit) / 2 + n.x;
            n.plate_y = (ph - ph * n.scale / 100) / 2 + n.y;
        } else if (n.mode == 3 || n.mode == 1) {
            n.scale = 100;
            n.plate_x = (pw - n.tex_w) / 2 + n.x;
            n.plate_y = n.y;
        } else {
            n.scale = 100;
            n.plate_x = n.x;
            n.plate_y = n.y;
        }
        if (n.object >= 0 && g_hooks.bind_name_plate) g_hooks.bind_name_plate(n.object);
        else if (n.object >= 0) msgwin_bind_name_plate();
    }
    const int script = archive_script_index(vm, thread);
    // A name is logged only while no page is set. The log gets the string index and the variables,
    // not the expanded name.
    if (!(r->state.flags & MSGF_PAGE_SET) && script >= 0 && backlog_enabled(msgwin_backlog()) &&
        msgwin_config()->log_enabled) {
        int cr, cg, cb, sr, sg, sb;
        style_get_color(MSGWIN_STYLE_NAME, 0, &cr, &cg, &cb);
        style_get_color(MSGWIN_STYLE_NAME, 1, &sr, &sg, &sb);
        const uint8_t colors[8] = {(uint8_t)cb, (uint8_t)cg, (uint8_t)cr, 255, (uint8_t)sb, (uint8_t)sg, (uint8_t)sr, 255};
        backlog_add_text(msgwin_backlog(), 1, (int16_t)script, a[0], nullptr, colors, msgwin_vars());
    }
    // A negative number means no script. It runs last, when the plate and the log are up to date.
    if (n.after_script >= 0) return vm_call_script(vm, vm->default_name, n.after_script, 0) == 2 ? 2 : 0;
    return 0;
}

GAME_HANDLER(op_msg_name_layout)
{
    POP(6);
    MSGWIN_NAME_PLATE& n = msgwin_record()->name;
    // Nothing is moved here; the layout takes effect with the next op_msg_name.
    n.object = a[0];
    n.x = a[1];
    n.y = a[2];
    n.mode = a[3];
    n.after_script = a[4];
    n.hide_script = a[5];
    return 0;
}

GAME_HANDLER(op_msg_offset)
{
    POP(2);
    MESSAGE_STATE& s = msgwin_record()->state;
    s.origin_x = a[0];
    s.origin_y = a[1];
    // A page already laid out has to be arranged again to follow the new origin; otherwise storing
    // it is enough.
    if ((s.flags & MSGF_PAGE_SET) && msgwin_engine()) {
        TEXT_STYLE* ts = style_get(MSGWIN_STYLE_TEXT);
        msg_relayout(msgwin_engine(), ts ? ts->spacing2 : 0);
    }
    return 0;
}

GAME_HANDLER(op_msg_click_area)
{
    POP(3);
    MSGWIN_RECORD* r = msgwin_record();
    r->click_area_on = a[0] == 1;
    r->click_area_object = a[1];
    return 0;
}

GAME_HANDLER(op_msg_ruby_text)
{
    POP(2);
    if (!in(a[0], 0, MSG_RUBY_TEXTS - 1)) return 1;
    const char* text = vm_script_string(vm, thread, a[1]);
    if (!text) return 1;
    char* slot = msgwin_record()->state.ruby[a[0]];
    int truncated = 0;
    // Clears the whole slot so that no bytes of a longer earlier text remain; the copy then takes
    // at most 31 bytes and splits no double-byte character.
    std::memset(slot, 0, 32);
    str_copy_dbcs_safe(slot, text, 31, &truncated);
    return 0;
}

GAME_HANDLER(op_msg_ruby_shift)
{
    POP(2);
    MESSAGE_STATE& s = msgwin_record()->state;
    s.ruby_offset_x = a[0];
    s.ruby_offset_y = a[1];
    return 0;
}

GAME_HANDLER(op_msg_choice_timeout)
{
    POP(1);
    // Converts sixtieths of a second to milliseconds: 90 becomes 1500. Zero or less passes 0.
    msg_choice_timeout_set(a[0] > 0 ? (uint32_t)a[0] * 1000u / 60u : 0);
    return 0;
}

GAME_HANDLER(op_msg_mode)
{
    POP(3);
    CMESSAGE_TEXT* m = msgwin_engine();
    if (!m) return 1;
    // Checked before the range test, which would refuse 4096. The other two operands are ignored.
    if (a[0] == 4096) {
        g_reveal_at_once = 1;
        return 0;
    }
    if (!in(a[0], 0, 5)) return 1;
    MESSAGE_STATE& s = msgwin_record()->state;
    s.speed_override = a[0];
    // -1 takes the engine's own automatic delay. Mode 0 leaves the stored wait time unchanged.
    if (a[0] != 0) s.page_wait_time = a[1] == -1 ? (float)m->auto_delay : (float)a[1];
    if (g_hooks.apply_speed) g_hooks.apply_speed();
    else msg_set_speed(m, 2, msgwin_config()->skip_read_only);
    // Clicks are blocked unless the third operand is exactly 1.
    msg_set_flags(m, MSGF_NO_CLICK, a[2] != 1);
    return 0;
}

GAME_HANDLER(op_msg_param_slot)
{
    POP(2);
    if (!in(a[0], 0, 15)) return 1;
    msgwin_vars()->ints[a[0]] = a[1];
    return 0;
}

GAME_HANDLER(op_msg_macro)
{
    POP(2);
    if (!in(a[0], 0, 7)) return 1;
    const char* text = vm_script_string(vm, thread, a[1]);
    if (!text) return 1;
    char* slot = msgwin_vars()->strings[a[0]];
    int truncated = 0;
    // Same scheme as the ruby texts, with 128 bytes per string: 127 for the text and one for the
    // terminator.
    std::memset(slot, 0, 128);
    str_copy_dbcs_safe(slot, text, 127, &truncated);
    return 0;
}

GAME_HANDLER(op_msg_option_bits)
{
    POP(3);
    if (!in(a[0], 0, 1)) return 1;
    msgwin_option_bits(a[0], a[1], a[2]);
    return 0;
}

GAME_HANDLER(op_msg_slow_char)
{
    POP(3);
    if (!in(a[0], 0, MSG_SLOW_CHARS - 1)) return 1;
    const char* text = vm_script_string(vm, thread, a[1]);
    if (!text) return 1;
    msgwin_slow_char_set(a[0], text, a[2]);
    return 0;
}

GAME_HANDLER(op_msg_alpha)
{
    POP(1);
    // Limits the value to a byte's range: -5 becomes 0, 300 becomes 255. The record keeps it even
    // when there is no engine yet.
    const int32_t v = a[0] < 0 ? 0 : a[0] > 255 ? 255 : a[0];
    msgwin_record()->alpha = v;
    if (msgwin_engine()) msg_set_alpha(msgwin_engine(), v);
    return 0;
}

GAME_HANDLER(op_msg_callback)
{
    POP(2);
    MSGWIN_RECORD* r = msgwin_record();
    // op_msg_show posts this script after each message it shows; an id of 0 turns it off.
    r->callback_id = a[0];
    r->callback_script = a[1];
    return 0;
}

GAME_HANDLER(op_msg_skip_lock)
{
    POP(1);
    msgwin_record()->skip_lock = a[0];
    return 0;
}

GAME_HANDLER(op_msg_align)
{
    POP(5);
    // The first operand is not used; the low bytes of the other four are stored in this order.
    const uint8_t code[4] = {(uint8_t)a[1], (uint8_t)a[2], (uint8_t)a[3], (uint8_t)a[4]};
    std::memcpy(&savegame_get_record()->message_align, code, 4);
    return 0;
}

GAME_HANDLER(op_msg_info)
{
    POP(2);
    CMESSAGE_TEXT* m = msgwin_engine();
    if (!m) return 1;
    const MESSAGE_STATE& s = msgwin_record()->state;
    int32_t v;
    switch (a[0]) {
    case 0: v = msg_max_segment_chars(m); break;
    case 1: v = msg_line_count(m, 1); break;
    case 2:
    case 3:
        // Only the two anchor queries use the second operand, so it is checked here and not for
        // the others.
        if (!in(a[1], 0, MSG_ANCHORS - 1)) return 1;
        v = a[0] == 2 ? s.anchors[a[1]].text_x : s.anchors[a[1]].text_y;
        break;
    case 4: v = msgwin_choice_count(); break;
    default: return 1;
    }
    return push1(vm, thread, v);
}

GAME_HANDLER(op_msg_text_scale)
{
    POP(3);
    // 100 percent is stored as 0, so both operands leave the same value in the record.
    msgwin_record()->text_scale = a[0] == 100 ? 0 : a[0];
    return 0;
}

GAME_HANDLER(op_msg_name_width)
{
    POP(4);
    // Used by op_msg_name in mode 3 only; 0 or less means no limit. The other three operands are
    // just removed from the stack.
    msgwin_record()->name.width_limit = a[0];
    return 0;
}

GAME_HANDLER(op_msg_wrap)
{
    POP(4);
    MSGWIN_RECORD* r = msgwin_record();
    // Read by op_msg_show when the next text arrives; the text on screen is not broken again.
    r->wrap_on = a[0] != 0;
    r->wrap_width = a[1];
    return 0;
}
