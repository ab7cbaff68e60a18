// Hotspot, cursor and interface instructions and the game screen's hotspot operations.
#include "Classes/script/instruction_hotspot.h"

#include <cstring>

#include "Classes/component/application.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/state_record.h"
#include "Classes/script/instruction_sound.h"
#include "Classes/script/message_window.h"
#include "engine/base/hit_area.h"
#include "engine/base/str.h"
#include "engine/script/script_vm.h"

namespace {

// Drag slot of the hotspot scroll area; op_hot_scroll_area binds it and scroll_offsets reads it,
// so both must use the same number.
constexpr int kScrollSlot = 1;
// Bits of op_hot_define's flag word, paired by position with kOptionOf; the low byte of that word
// is the type. 0x40000001 has type 1 and bit 30, which gives a rectangle with HOT_CANCEL.
constexpr int kOptionBits[] = {28, 29, 30};
constexpr uint8_t kOptionOf[] = {HOT_DETACHED, HOT_ENTER_ONCE, HOT_CANCEL};

HOTSPOT_LINKS g_links;

// The hover the hotspots saw.
struct HOTSPOT_STATE {
    // Hotspot of the latest enter event, -1 after an activation or a leave; HOT_ENTER_ONCE
    // compares against it.
    int last_entered = -1;
    int seen_hover = -1;  // the hover of the previous update
};
HOTSPOT_STATE g;

CHIT_AREA_LIST* list() { return hit_list_global(); }

// Accepts null, so callers can pass hot_get's result directly. A type other than these two counts
// as an empty entry.
bool defined(const HOTSPOT* h) { return h && (h->type == HOT_TYPE_RECT || h->type == HOT_TYPE_OBJECT); }

int first_hotspot()
{
    // Clamped so that it can start a loop: with 3 choices the scan begins at hotspot 3, with 64 or
    // more it does not run at all, and a negative count gives 0.
    const int n = msgwin_choice_count();
    return n < 0 ? 0 : (n > HOTSPOT_COUNT ? HOTSPOT_COUNT : n);
}

void scroll_offsets(int* dx, int* dy) { drag_get_offsets(kScrollSlot, dx, dy, 0); }

// Saved offsets of the scroll area: two int16 in the area's spare word.
void saved_get(const DRAG_AREA* a, int16_t* x, int16_t* y)
{
    // x lies in the first two bytes of the spare word and y in the next two; saved_set must keep
    // the same layout.
    std::memcpy(x, reinterpret_cast<const uint8_t*>(&a->spare), 2);
    std::memcpy(y, reinterpret_cast<const uint8_t*>(&a->spare) + 2, 2);
}
void saved_set(DRAG_AREA* a, int16_t x, int16_t y)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&a->spare), &x, 2);
    std::memcpy(reinterpret_cast<uint8_t*>(&a->spare) + 2, &y, 2);
}

bool message_input_allowed()
{
    if (g_links.message_input_allowed) return g_links.message_input_allowed() != 0;
    // This g is the save record and hides the file's hover state of the same name.
    const CSAVEDATA_GAME* g = savegame_get_record();
    return g && g->window_state == 0;
}

// Clears action e of hotspot a and binds it to the running thread unless the hotspot is detached.
HOT_ACTION* new_action(HOTSPOT* h, int e, const SCRIPT_THREAD* thread)
{
    HOT_ACTION* act = &h->actions[e];
    std::memset(act, 0, sizeof *act);
    // Reads the options, so the hotspot has to be defined before its actions are set. Detached
    // hotspots keep bound at 0 and act on the focus thread.
    if (!(h->options & HOT_DETACHED)) {
        act->bound = 1;
        act->thread = uint8_t(thread->index);
    }
    return act;
}

void play_enter_sound()
{
    const int type = sound_ui_slot(1);
    if (type == 5) sysse_play4(-1);
    else sound_play_by_type(type, 6, nullptr);
}

}  // namespace

HOTSPOT_LINKS* hotspot_links() { return &g_links; }

HOTSPOT* hot_get(int i)
{
    CSAVEDATA_GAME* g = savegame_get_record();
    if (!g || i < 0 || i >= HOTSPOT_COUNT) return nullptr;
    return reinterpret_cast<HOTSPOT*>(g->hotspots) + i;
}

DRAG_AREA* hot_scroll_area()
{
    CSAVEDATA_GAME* g = savegame_get_record();
    return g ? reinterpret_cast<DRAG_AREA*>(g->hotspot_scroll) : nullptr;
}

void hot_fire(int i, int event)
{
    HOTSPOT* h = hot_get(i);
    if (!h || event < 0 || event > 2) return;
    if (event == HOT_EVENT_ENTER) {
        // Drops a repeated enter while i is still the last entered hotspot, before the sound and
        // the action.
        if ((h->options & HOT_ENTER_ONCE) && i == g.last_entered) return;
        g.last_entered = i;
        play_enter_sound();
    } else {
        g.last_entered = -1;
    }
    CSCRIPT_VM* vm = g_links.machine ? g_links.machine() : app_script_vm();
    const HOT_ACTION& a = h->actions[event];
    // The hover record and the enter sound are already done here; without a machine only the
    // posting is left out.
    if (!vm) return;
    const int thread = a.bound ? a.thread : -1;
    switch (a.kind) {
    case 1: vm_post_jump(vm, a.value, thread); break;
    case 2: vm_post_call(vm, a.value, thread); break;
    case 3: vm_post_spawn(vm, a.entry, a.thread_id, a.value, a.priority, thread); break;
    default: break;
    }
}

// Refines the hover found from rectangles by testing the pixels of object hotspots. A result of 1
// is taken as a miss and withdraws the hover if it was on that hotspot; 0 is a hit, and the lowest
// such index wins. With hover 5, a miss on 5 gives -1, and a later hit on 9 makes it 9. The hit
// list's current entry is changed along with the return value so that the two agree.
int hot_hit_test(int x, int y, int hover)
{
    if (!message_input_allowed()) return hover;
    for (int i = first_hotspot(); i < HOTSPOT_COUNT; ++i) {
        const HOTSPOT* h = hot_get(i);
        if (!h || h->type != HOT_TYPE_OBJECT || !h->pixel_test || !hit_is_enabled(list(), i)) continue;
        const int r = gobj_pixel_hit(h->object, x, y, 0);
        if (r == 1 && i == hover) {
            hover = -1;
            hit_set_current(list(), -1);
        } else if (r == 0) {
            hover = i;
            hit_set_current(list(), i);
            break;
        }
    }
    return hover;
}

void hot_register_rect(int i, int dx, int dy)
{
    const HOTSPOT* h = hot_get(i);
    if (!h) return;
    HIT_RECT r{};
    if (h->type == HOT_TYPE_RECT) {
        r = HIT_RECT{h->x + dx, h->y + dy, h->width, h->height};
    } else if (h->type == HOT_TYPE_OBJECT) {
        int32_t o[4];
        // An object without a rectangle leaves the hit list entry as it was.
        if (!gobj_rect(h->object, o)) return;
        r = HIT_RECT{o[0] + dx, o[1] + dy, o[2], o[3]};
    } else {
        return;
    }
    hit_set_rect(list(), i, &r);
    layout_place_item(i, nullptr);
}

void hot_register_all(int dx, int dy)
{
    for (int i = 0; i < HOTSPOT_COUNT; ++i) hot_register_rect(i, dx, dy);
}

// Objects can move between updates, so their rectangles are fetched again. Rectangle hotspots keep
// the place of their last registration.
void hot_update_rects()
{
    int dx, dy;
    scroll_offsets(&dx, &dy);
    for (int i = 0; i < HOTSPOT_COUNT; ++i)
        if (const HOTSPOT* h = hot_get(i); h && h->type == HOT_TYPE_OBJECT) hot_register_rect(i, dx, dy);
}

void hot_update_hover(int hover)
{
    const int previous = g.seen_hover;
    // Stored before the events fire, so each change is reported once. A hotspot that becomes
    // usable while the hover rests on it gets no late enter.
    g.seen_hover = hover;
    if (previous == hover) return;
    const int first = first_hotspot();
    auto usable = [&](int i) {
        const HOTSPOT* h = hot_get(i);
        return i >= first && defined(h) && h->state == 0;
    };
    // Leave must come before enter: leave sets last_entered to -1 and enter then sets the new
    // index. Moving from 3 to 7 fires leave on 3, then enter on 7; -1 fails the usable test, since
    // first is at least 0.
    if (usable(previous)) hot_fire(previous, HOT_EVENT_LEAVE);
    if (usable(hover)) hot_fire(hover, HOT_EVENT_ENTER);
}

void hot_activate(int i) { hot_fire(i, HOT_EVENT_ACTIVATE); }

// Activates the lowest defined hotspot marked HOT_CANCEL and tries no others. The 1 says that one
// was found, even if its action is of kind 0.
int hot_activate_cancel()
{
    for (int i = first_hotspot(); i < HOTSPOT_COUNT; ++i) {
        const HOTSPOT* h = hot_get(i);
        if (defined(h) && (h->options & HOT_CANCEL)) {
            hot_fire(i, HOT_EVENT_ACTIVATE);
            return 1;
        }
    }
    return 0;
}

// Counts a hotspot only if it is defined, in state 0, not detached and enabled in the hit list as
// well.
int hot_any_enabled()
{
    for (int i = first_hotspot(); i < HOTSPOT_COUNT; ++i) {
        const HOTSPOT* h = hot_get(i);
        if (defined(h) && h->state == 0 && !(h->options & HOT_DETACHED) && hit_is_enabled(list(), i)) return 1;
    }
    return 0;
}

int hot_bound_to(int object)
{
    // Starts at 0 and not at first_hotspot, so entries that belong to choices are found too.
    for (int i = 0; i < HOTSPOT_COUNT; ++i) {
        const HOTSPOT* h = hot_get(i);
        if (h && h->type == HOT_TYPE_OBJECT && h->object == object) return i;
    }
    return -1;
}

void hot_reset_hover() { state_record_reset(&g); }

GAME_HANDLER(op_hot_state)
{
    POP(2);
    int32_t state;
    // The script's on/off value is the reverse of the stored state: 1 becomes 0 (usable) and 0
    // becomes 1 (disabled), while 2 stays 2.
    switch (a[1]) {
    case 1: state = 0; break;
    case 0: state = 1; break;
    case 2: state = 2; break;
    default: return 1;
    }
    if (a[0] == -1) {
        for (int i = 0; i < HOTSPOT_COUNT; ++i) hot_get(i)->state = state;
        return 0;
    }
    HOTSPOT* h = hot_get(a[0]);
    if (!h) return 1;
    h->state = state;
    return 0;
}

GAME_HANDLER(op_hot_define)
{
    POP(6);
    HOTSPOT* h = hot_get(a[0]);
    if (!h) return 1;
    // While the window state is not 0 the definition is skipped without an error, and the old
    // hotspot stays.
    if (savegame_get_record()->window_state != 0) return 0;
    const uint32_t flags = uint32_t(a[1]);
    // Clears the actions, the sound and the state too, so a script must set actions after
    // defining, and a new hotspot starts usable.
    std::memset(h, 0, sizeof *h);
    h->type = uint8_t(flags & 0xFF);
    for (int b = 0; b < 3; ++b)
        if (flags & (1u << kOptionBits[b])) h->options |= kOptionOf[b];
    if (h->type == HOT_TYPE_RECT) {
        h->x = int16_t(a[2]);
        h->y = int16_t(a[3]);
        h->width = int16_t(a[4]);
        h->height = int16_t(a[5]);
        int dx, dy;
        scroll_offsets(&dx, &dy);
        hot_register_rect(a[0], dx, dy);
    } else if (h->type == HOT_TYPE_OBJECT) {
        // No rectangle is registered here; hot_update_rects supplies it from the object.
        h->object = a[2];
        h->pixel_test = a[3];
    }
    // Any other type, such as 0, removes the hotspot: the entry stays cleared and is disabled in
    // the hit list.
    hit_set_enabled(list(), a[0], defined(h) ? 1 : 0);
    return 0;
}

GAME_HANDLER(op_hot_on)
{
    POP(4);
    HOTSPOT* h = hot_get(a[0]);
    // Only jump (1) and call (2) fit this instruction's single value; a spawn needs the extra
    // operands of op_hot_on_event.
    if (!h || a[1] < 0 || a[1] > 2 || (a[2] != 1 && a[2] != 2)) return 1;
    HOT_ACTION* act = new_action(h, a[1], thread);
    act->kind = uint8_t(a[2]);
    act->value = a[3];
    return 0;
}

GAME_HANDLER(op_hot_on_event)
{
    POP(6);
    HOTSPOT* h = hot_get(a[0]);
    if (!h || a[1] < 0 || a[1] > 2) return 1;
    HOT_ACTION* act = new_action(h, a[1], thread);
    act->kind = 3;
    act->entry = int16_t(a[2]);
    act->thread_id = uint8_t(a[3]);
    act->value = a[4];
    act->priority = uint8_t(a[5]);
    return 0;
}

GAME_HANDLER(op_hot_current)
{
    const int hover = hit_get_current(list());
    // Hit list entries past the hotspots are reported as -1, like no hover.
    const int32_t v = hover >= 0 && hover < HOTSPOT_COUNT ? hover : -1;
    return vm_push_results(vm, thread, &v, 1);
}

GAME_HANDLER(op_hot_sound)
{
    POP(2);
    if (a[0] == -1) {
        for (int i = 0; i < HOTSPOT_COUNT; ++i) hot_get(i)->sound = int16_t(a[1]);
        return 0;
    }
    HOTSPOT* h = hot_get(a[0]);
    if (!h) return 1;
    h->sound = int16_t(a[1]);
    return 0;
}

GAME_HANDLER(op_cursor_load)
{
    POP(1);
    const char* s = vm_script_string(vm, thread, a[0]);
    if (!s) return 1;
    // An empty name loads the cursor from the resource "107" and needs no path.
    if (!s[0]) return cursor_load_resource(cursor_global(), nullptr, u"107") == 0 ? 0 : 1;
    // The name comes from the script: only files inside the data folder.
    if (!vm_name_is_safe(s)) return 1;
    char16_t path[STR_MAX_PATH];
    if (path_join_aw(path, app_data_folder(), s, 1) != 0) return 1;
    return cursor_load_file(cursor_global(), nullptr, path) == 0 ? 0 : 1;
}

GAME_HANDLER(op_cursor_reset)
{
    // The operand is not used but must still leave the stack.
    POP(1);
    cursor_drop_custom(cursor_global());
    return 0;
}

GAME_HANDLER(op_hot_scroll_area)
{
    POP(4);
    DRAG_AREA* area = hot_scroll_area();
    if (!area) return 1;
    const int mode = a[1];
    // Mode -1 wipes the area with its parked offsets. Switching off at offset (120, -40) parks
    // that pair in the spare word and zeroes the live offset; switching on brings it back and
    // clears the spare word. Repeating the present mode keeps the offsets, so nothing is parked
    // twice.
    if (mode == -1) {
        std::memset(area, 0, sizeof *area);
    } else if (mode == 1 && !area->enabled) {
        int16_t sx, sy;
        saved_get(area, &sx, &sy);
        area->enabled = 1;
        area->offset_x = sx;
        area->offset_y = sy;
        saved_set(area, 0, 0);
    } else if (mode == 0 && area->enabled) {
        saved_set(area, int16_t(area->offset_x), int16_t(area->offset_y));
        area->enabled = 0;
        area->offset_x = area->offset_y = 0;
    }
    // The size is taken and the slot bound again in every mode, including -1 and 0.
    area->width = int16_t(a[2]);
    area->height = int16_t(a[3]);
    drag_slot_bind(kScrollSlot, area, 1);
    return 0;
}

GAME_HANDLER(op_ui_state)
{
    POP(2);
    if (g_links.set_window_state) g_links.set_window_state(a[0], a[1]);
    return 0;
}

GAME_HANDLER(op_sys_frame_flag)
{
    // Only takes the two operands off, which keeps the stack balanced for the next instruction.
    POP(2);
    return 0;
}
