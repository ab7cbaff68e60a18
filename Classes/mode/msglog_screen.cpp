// Message log screen: the backlog as rows of text, names and pictures in a window over the dimmed game,
// scrolled by keys, wheel, pad, the scroll bar and its buttons; rows replay their voices and jump back to
// their message when a snapshot of it exists.
#include "Classes/mode/msglog_screen.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "Classes/script/message_window.h"
#include "engine/base/hit_area.h"
#include "engine/base/mode_manager.h"
#include "engine/base/tween.h"
#include "engine/script/script_vm.h"

namespace {

// Gaps between the slot numbers hold further looks of the same picture. Up and down take three
// each: the base slot is the normal look, +1 hovered and +2 the look when no scrolling is possible
// that way. Knob and close take two, normal and hovered.
constexpr int SLOT_WINDOW = 40, SLOT_SEPARATOR = 41, SLOT_BAR = 42, SLOT_UP = 43, SLOT_DOWN = 46, SLOT_KNOB = 49,
              SLOT_ICONS = 51, SLOT_DECOR = 52, SLOT_CLOSE = 53;
// Each value matches a row of PHASES. PHASE_DIALOG is entered only from ask(), which remembers the
// phase to come back to.
constexpr int PHASE_OPEN = 0, PHASE_INPUT = 1, PHASE_CLOSE = 2, PHASE_DIALOG = 3;
// 549 - 500 + 1 = 50 textures, shared by text segments and pictures of one page.
constexpr int MAX_SEGMENTS = MSGLOG_SLOT_LAST - MSGLOG_SLOT_FIRST + 1;
constexpr int FALLBACK_ROW_HEIGHT = 24;

const MSGLOG_LAYOUT* layout() { return cfg_get_game_sub(); }

// One texture on the page: its slot, its position relative to the row's drawing origin, and the
// size to draw, which includes any padding added when the texture was made.
struct LOG_SEGMENT {
    int32_t slot, x, y, w, h;
};

// One laid-out row. top and height are pixels from the top of the list, so they hold whatever the
// window's slide. first_segment and segment_count name a run in LOG_STATE::segments, and
// picture_slot is -1 when there is no loaded picture.
struct LOG_ROW {
    int32_t entry;
    int32_t type;  // 0 text, 1 name, 2 picture
    int32_t kind;  // offsets: 0 text, 1 name, 2 name in brackets
    int32_t top, height;
    int32_t indent;
    int32_t first_segment, segment_count;
    int32_t picture_slot, picture_w, picture_h;
    MSG_KEY voices[3];
    int32_t has_voice;
};

// All state of the log. count, fit and more_pages are worked out on entering; rows and segments
// describe just the page that begins at top and are rebuilt whenever top changes.
struct LOG_STATE {
    SCREEN screen;  // its hovered: the item chosen last frame
    int32_t count;
    int32_t top;
    // Entries on the newest page. The largest allowed top is count - fit.
    int32_t fit;
    int32_t more_pages;
    LOG_ROW rows[MSGLOG_ROWS];
    int32_t row_count;
    LOG_SEGMENT segments[MAX_SEGMENTS];
    int32_t segment_count;
    int32_t leave_reason;
    // Backlog entry chosen by a jump button, set before any question is asked because the dialog's
    // answer carries only an id.
    int32_t jump_entry;
    int32_t was_open;
    int32_t window_w, window_h;
    TWEEN open;
    CSLIDER slider;
    int32_t dialog_return_phase;
    int32_t loaded_script;  // script held by the scratch record, -1 none
    SCRIPT_THREAD scratch;  // the script an entry's text is read from
    MESSAGE_STATE msg_state;
    CMESSAGE_TEXT msg;       // lays out a row's text
    MSGLOG_ENTRY_TEXT text;  // the entry being read (large: kept off the stack)
    int (*replay_running)();
};
// Outlives the screen itself: the leave reason and jump entry are read through getters after the
// log has closed.
LOG_STATE g;

CHIT_AREA_LIST* list() { return hit_list_global(); }
HIT_AREA* items() { return cfg_get_game()->log_items; }
BACKLOG_LOG* backlog() { return msgwin_backlog(); }
CMODE_MANAGER* modes() { return screen_links()->modes; }

int message_shown()
{
    const MSGWIN_RECORD* r = msgwin_record();
    return r && r->state.segment_count > 0;
}

// Gives -1 when there is no such entry, so callers can compare with a kind without testing for
// null first.
int entry_kind(int i)
{
    const BACKLOG_ENTRY* e = backlog() ? backlog_entry(backlog(), i) : nullptr;
    return e ? e->kind : -1;
}

// The list inside the window: x, y relative to the window's origin, and its size.
void list_rect(int* x, int* y, int* w, int* h, int with_bar)
{
    *x = layout()->margin_left;
    *y = layout()->margin_top;
    *w = g.window_w - layout()->margin_right - layout()->margin_left;
    *h = g.window_h - layout()->margin_bottom - layout()->margin_top;
    int32_t bw = 0, bh = 0;
    // The scroll bar narrows the list only when there is something to scroll, so more_pages must
    // be settled first. fit_count, which settles it, asks without the bar; that is enough, as the
    // bar affects width and not height.
    if (with_bar && g.more_pages && gx_texture_size(SLOT_BAR, &bw, &bh) == 0) *w -= bw;
    if (*w < 0) *w = 0;
    if (*h < 0) *h = 0;
}

// The window's origin on the screen (the open slide moves it down).
void window_origin(int* x, int* y, int slide)
{
    int cx, cy;
    layout_get_centring_offset(&cx, &cy);
    *x = cx + layout()->window_x;
    *y = cy + layout()->window_y;
    // At tween value 0 the window lies a full height below its place, at 100 it is in place. With
    // a height of 600 and a value of 25 the shift is 75 * 600 / 100 = 450 pixels.
    if (slide && !layout()->no_slide) *y += (100 - tween_value_int(&g.open)) * g.window_h / 100;
}

// ---- text of entries ----

int read_script_string(int script, int string, const char** out)
{
    *out = nullptr;
    CSCRIPT_VM* vm = app_script_vm();
    if (!vm || script < 0) return 1;
    // Neighbouring entries often share a script, so the scratch record is reloaded only when the
    // number differs. The number is cleared before loading, so a failed load is not taken for a
    // loaded script on the next call.
    if (g.loaded_script != script) {
        g.loaded_script = -1;
        if (vm_load_script_into(vm, &g.scratch, nullptr, script) != 0) return 1;
        g.loaded_script = script;
    }
    *out = vm_script_string(vm, &g.scratch, string);
    return *out ? 0 : 1;
}

// Lays the text out into g.msg_state, replacing the previous layout. Whoever needs the height or
// the segments must use them before the next call.
void set_row_text(const char* text, const MESSAGE_VARS* vars)
{
    msg_bind(&g.msg, codepage_engine(), &g.msg_state);
    msg_reset(&g.msg);
    const int font = layout()->font < 0 || layout()->font > 2 ? 0 : layout()->font;
    const SYSTEM_CONFIG* s = cfg_get_system();
    // A font entry other than -1 selects the cached font; otherwise glyphs come from a GDI device
    // context, held only while the text is being laid out.
    if (s && s->font_entry[font] != -1) {
        msg_set_text(&g.msg, text, vars, nullptr, gxfont_cache_get(0), font, 0, layout()->line_pitch);
    } else {
        GDI_DC* dc = gxfont_dc_acquire(font, 1);
        msg_set_text(&g.msg, text, vars, gxfont_glyphs(dc), nullptr, -1, 0, layout()->line_pitch);
        gxfont_dc_release(font, 1);
    }
}

// Takes the lowest edge of all segments rather than the last one's, since a later segment need not
// reach lowest. Returns 0 when nothing was laid out.
int text_bottom()
{
    int bottom = 0;
    for (int i = 0; i < g.msg_state.segment_count && i < MSG_MAX_SEGMENTS; ++i) {
        const MESSAGE_SEGMENT& s = g.msg_state.segments[i];
        bottom = std::max(bottom, s.box.y + s.box.h);
    }
    return bottom;
}

int row_kind(const MSGLOG_ENTRY_TEXT& t)
{
    // The result indexes row_x and row_y. Anything that is not a name is 0; pictures do not come
    // through here, and layout_page gives them offset kind 1 itself.
    if (t.type != 1) return 0;
    return std::strncmp(t.text, "\x81\x79", 2) == 0 ? 2 : 1;  // a name that begins with the opening bracket
}

// Height of a text row as laid out now in g.msg.
int text_row_height(const MSGLOG_ENTRY_TEXT& t)
{
    int h = text_bottom();
    if (h <= 0) h = FALLBACK_ROW_HEIGHT;
    // Name rows keep their bare text height. Only text rows get the offset, the extra space and
    // the minimum: a bottom of 40, an offset of 4 and an extra of 6 make 50, raised to 60 if that
    // is the minimum.
    if (t.type == 1) return h;
    h += layout()->row_y[row_kind(t)] + layout()->text_row_extra;
    return std::max(h, layout()->min_row_height);
}

// Height of an entry's row; -1 when its text cannot be read.
int measure_entry(int entry)
{
    // Reading and measuring reuse g.text and g.msg_state, so this must not be called between
    // laying out a row and rendering it.
    if (msglog_entry_text(entry, &g.text) != 0) return -1;
    if (g.text.type == 2) return std::max(g.text.picture_h + layout()->picture_gap, layout()->min_row_height);
    set_row_text(g.text.text, g.text.vars);
    return text_row_height(g.text);
}

// ---- page layout ----

void free_rows()
{
    // Frees the whole slot range, not just the counted segments, and then forgets the rows, whose
    // indices would otherwise point at freed textures.
    for (int s = MSGLOG_SLOT_FIRST; s <= MSGLOG_SLOT_LAST; ++s) gx_free_texture(s);
    g.row_count = 0;
    g.segment_count = 0;
}

// Does not count the slot as used: the caller must append a segment, or the next call hands out
// the same slot. Returns -1 once all 50 are taken. Sizes are raised to at least 1 so that an empty
// box still gets a texture.
int alloc_slot(int w, int h)
{
    if (g.segment_count >= MAX_SEGMENTS) return -1;
    const int slot = MSGLOG_SLOT_FIRST + g.segment_count;
    gx_create_texture(slot, w > 0 ? w : 1, h > 0 ? h : 1, 0);
    return slot;
}

// Draws the segments left by set_row_text into textures of their own. g.text must still hold the
// same entry, because its colours are taken from there.
void render_segments(LOG_ROW* row)
{
    const int font = layout()->font;
    uint8_t rgb[3], edge[3];
    if (layout()->own_colours == 0) {
        std::memcpy(rgb, layout()->text_rgb, 3);
        std::memcpy(edge, layout()->edge_rgb, 3);
    } else {
        // The entry's own colours: stored B, G, R.
        rgb[0] = g.text.colors[2], rgb[1] = g.text.colors[1], rgb[2] = g.text.colors[0];
        edge[0] = g.text.colors[6], edge[1] = g.text.colors[5], edge[2] = g.text.colors[4];
    }
    row->first_segment = g.segment_count;
    for (int i = 0; i < g.msg_state.segment_count && i < MSG_MAX_SEGMENTS; ++i) {
        const MESSAGE_SEGMENT& s = g.msg_state.segments[i];
        if (s.length <= 0) continue;
        const int h = s.box.h > 0 ? s.box.h : FALLBACK_ROW_HEIGHT;
        // The texture is 128 pixels wider than the measured box, and the stored segment carries
        // the same width, so draw_list copies the padding too.
        const int slot = alloc_slot(s.box.w + 128, h);
        // Out of slots: the row keeps the segments made so far and the rest of its text is not
        // shown.
        if (slot < 0) break;
        gx_set_color(slot, rgb[0], rgb[1], rgb[2], 0);
        screen_draw_text(slot, 0, 0, font, s.text, layout()->text_flags, rgb, edge);
        g.segments[g.segment_count++] = {slot, s.box.x, s.box.y, s.box.w + 128, h};
    }
    row->segment_count = g.segment_count - row->first_segment;
}

// Rebuilds the page from g.top downwards. Rows are added while they start inside the list, so the
// last one may run past the bottom; the viewport in draw_list cuts it off. Callers must run
// refresh_items afterwards, since the hit areas still describe the old rows.
void layout_page()
{
    free_rows();
    int lx, ly, lw, lh;
    list_rect(&lx, &ly, &lw, &lh, 1);
    int y = 0;
    int picture_bottom = -1;  // bottom of the last picture row
    for (int e = g.top; e < g.count && g.row_count < MSGLOG_ROWS && y < lh; ++e) {
        if (msglog_entry_text(e, &g.text) != 0) continue;  // an unreadable entry is left out
        LOG_ROW& r = g.rows[g.row_count];
        r = LOG_ROW{};
        r.entry = e;
        r.type = g.text.type;
        r.top = y;
        r.picture_slot = -1;
        std::memcpy(r.voices, g.text.voices, sizeof r.voices);
        if (r.type == 2) {
            r.kind = 1;
            r.picture_w = g.text.picture_w;
            r.picture_h = g.text.picture_h;
            const int slot = g.segment_count < MAX_SEGMENTS ? MSGLOG_SLOT_FIRST + g.segment_count : -1;
            // The slot is counted only when the picture loads. After a failure the next row uses
            // that slot, while this row still keeps the picture's height.
            if (slot >= 0 && screen_load_picture(ARCHIVE_KIND_GRAPHIC, slot, g.text.picture) == 0) {
                r.picture_slot = slot;
                g.segments[g.segment_count++] = {slot, 0, 0, g.text.picture_w, g.text.picture_h};
            }
            r.height = g.text.picture_h + layout()->picture_gap;
            picture_bottom = y + g.text.picture_h;
        } else {
            r.kind = row_kind(g.text);
            set_row_text(g.text.text, g.text.vars);
            render_segments(&r);
            r.height = text_row_height(g.text);
            // Only a negative picture gap lets a row start beside the picture. A 100 pixel picture
            // at 0 with a gap of -60 takes 40, so the next row starts at 40, is indented, and a
            // height of 30 is stretched to 60. The row after it then begins at 100, clear of the
            // picture.
            if (picture_bottom > y) {
                r.indent = layout()->after_picture_indent;
                if (y + r.height < picture_bottom) r.height = picture_bottom - y;
            }
            for (const MSG_KEY& k : r.voices)
                if (k.a == 7) r.has_voice = 1;
        }
        if (r.height <= 0) r.height = 1;
        y += r.height;
        ++g.row_count;
    }
}

// Places the voice and jump items of the laid-out rows and enables what can be used now.
void refresh_items()
{
    CHIT_AREA_LIST* l = list();
    // Everything goes off first, so items of rows that the new page no longer has cannot stay
    // clickable.
    hit_set_all_enabled(l, 0);
    hit_set_enabled(l, MSGLOG_ITEM_TITLE, layout()->title_button != 0);
    hit_set_enabled(l, MSGLOG_ITEM_QUIT, layout()->quit_button != 0);
    hit_set_enabled(l, MSGLOG_ITEM_CLOSE, 1);
    const int max = msglog_max_top();
    hit_set_enabled(l, MSGLOG_ITEM_UP, g.top > 0);
    hit_set_enabled(l, MSGLOG_ITEM_DOWN, g.top < max);
    hit_set_enabled(l, MSGLOG_ITEM_KNOB, g.more_pages);
    hit_set_enabled(l, MSGLOG_ITEM_TRACK, g.more_pages);
    int ox, oy, lx, ly, lw, lh;
    // Hit areas use the window's resting place, without the slide, which is why poll_open enables
    // them only when the slide has ended.
    window_origin(&ox, &oy, 0);
    list_rect(&lx, &ly, &lw, &lh, 1);
    const int list_bottom = oy + ly + lh;
    for (int i = 0; i < g.row_count; ++i) {
        LOG_ROW& r = g.rows[i];
        const int row_y = oy + ly + r.top;
        if (r.has_voice) {
            HIT_RECT rc;
            // Form 0 makes the whole row clickable, cut at the list's bottom: a row at 580 with
            // height 50 in a list ending at 600 gets 20. Other forms use an icon, which must fit
            // completely or the row loses its voice item.
            if (layout()->voice_form == 0) {
                rc = {ox + lx, row_y, lw, std::min(r.height, list_bottom - row_y)};
            } else {
                rc = {ox + lx + layout()->voice_icon_x, row_y + layout()->voice_icon_y, layout()->voice_icon_w,
                      layout()->voice_icon_h};
                if (rc.y + rc.h > list_bottom) r.has_voice = 0;
            }
            if (r.has_voice && rc.h > 0) {
                hit_set_rect(l, MSGLOG_ITEM_VOICE + i, &rc);
                hit_set_rect_a(l, MSGLOG_ITEM_VOICE + i, &rc);
                hit_set_enabled(l, MSGLOG_ITEM_VOICE + i, cfg_get_game()->voice_channel_base != -1);
            }
        }
        if (msglog_row_can_jump(i)) {
            HIT_RECT rc = {ox + lx + layout()->jump_icon_x, row_y + layout()->jump_icon_y, layout()->jump_icon_w,
                           layout()->jump_icon_h};
            // A jump icon that would cross the list's bottom is left out, and the row's voice item
            // goes with it, even if that was enabled just above. The flag stays cleared until the
            // page is laid out again.
            if (rc.y + rc.h > list_bottom) {
                r.has_voice = 0;
                hit_set_enabled(l, MSGLOG_ITEM_VOICE + i, 0);
                continue;
            }
            hit_set_rect(l, MSGLOG_ITEM_JUMP + i, &rc);
            hit_set_rect_a(l, MSGLOG_ITEM_JUMP + i, &rc);
            hit_set_enabled(l, MSGLOG_ITEM_JUMP + i, 1);
        }
    }
}

// The way to move the page from code. The order matters: the rows must exist before refresh_items
// places their items. The knob gets a percentage, so top 3 of 12 is 25; with nothing to scroll the
// division is skipped.
void set_top(int top)
{
    const int max = msglog_max_top();
    g.top = std::clamp(top, 0, max);
    layout_page();
    if (max > 0) slider_set_value_y(&g.slider, g.top * 100 / max);
    refresh_items();
}

// ---- actions ----

void leave(int reason)
{
    // Switches off all items at once, so nothing is clickable while the window slides out. The
    // tween runs back from 100 to 0 and poll_close ends the mode when it finishes.
    sysse_play2();
    hit_set_all_enabled(list(), 0);
    g.leave_reason = reason;
    tween_start(&g.open, 100, 0, 12, TWEEN_LINEAR, 0);
    screen_set_phase(PHASE_CLOSE);
}

void ask(int id, int row, int lines)
{
    const char* t[4] = {};
    // Four-line questions lie in the columns of one text row. The others take the first column of
    // three successive rows and leave the fourth line null.
    if (lines == 4) {
        for (int c = 0; c < 4; ++c) t[c] = cfg_text(row, c);
    } else {
        for (int c = 0; c < 3; ++c) t[c] = cfg_text(row + c, 0);
    }
    // Must be read before the phase changes, or the dialog would return to itself.
    g.dialog_return_phase = screen_mode_phase();
    dlg_open(t[0], t[1], t[2], t[3], 0, -2, id, 0);
    screen_set_phase(PHASE_DIALOG);
}

// Tests one bit of the settings: 6 for the title, 7 for quitting, 8 for a jump. Without settings
// the answer is 0 and the action goes ahead unasked.
int confirm(int bit)
{
    const USER_SETTINGS* u = syssave_get_settings2();
    return u && (u->confirm_bits >> bit & 1);
}

// Plays up to three voices of a row together. All are loaded first and started in a second loop,
// so that loading one does not delay it against the others. Each channel is stopped even when its
// key holds no voice, which silences the row played before.
void play_voice(int row)
{
    const int base = cfg_get_game()->voice_channel_base;
    if (base == -1 || row < 0 || row >= g.row_count) return;
    static const int channels[3] = {9, 8, 7};
    const USER_SETTINGS* u = syssave_get_settings2();
    int loaded[3] = {};
    for (int k = 0; k < 3; ++k) {
        sound_stop(channels[k]);
        const MSG_KEY& v = g.rows[row].voices[k];
        if (v.a != 7) continue;
        // Limits the volume index to 4 + 31 = 35, whatever byte the key holds.
        const int who = std::min<int>(v.c, 31);  // the character byte comes from the save
        const int volume = u ? u->volume[4 + who] : 100;
        loaded[k] = sound_play_entry(channels[k], "voice.dat", v.b, 0, volume, 4 + who, 0) == 0;
    }
    for (int k = 0; k < 3; ++k)
        if (loaded[k]) sound_start(channels[k], 0, -1, -1, SOUND_REASON_NONE);
}

// Tells whether paging down past the end may close the log. The pair of action codes looked at is
// 4 and 5 when the right click mode is 4, else 1 and 0; code 6 in either one allows it.
int page_key_closes()
{
    const USER_SETTINGS* u = syssave_get_settings2();
    if (!u) return 0;
    const int right4 = cfg_get_right_click_mode() == 4;
    const int down = u->action_codes[(right4 ? 320 : 317) - 316];
    const int up = u->action_codes[(right4 ? 321 : 316) - 316];
    return down == 6 || up == 6;
}

void handle_input(int item)
{
    CSLIDER* s = &g.slider;
    // A drag takes the whole frame: no other input is looked at until the button is released.
    if (s->dragging) {
        if (game_input_mouse_left_up()) {
            slider_set_drag(s, 0);
        } else {
            int pct = 0;
            slider_update_drag(s, &pct);
            const int max = msglog_max_top();
            // The knob's percentage becomes an entry index, rounded down: 55 percent of 40 gives
            // 22. The page is rebuilt only when that index changes.
            const int top = std::clamp(max * pct / 100, 0, max);
            if (top != g.top) {
                // Set directly instead of through set_top, which would write a rounded percentage
                // back to the slider under the pointer: at 56 percent of 10 the top is 5, and the
                // knob would jump to 50.
                g.top = top;
                layout_page();
                refresh_items();
                slider_set_drag(s, 1);
            }
        }
        return;
    }
    const int ud = game_input_pad_updown();
    if (ud == 0) msglog_scroll(-1);
    if (ud == 1) msglog_scroll(1);
    game_input_navigate(item);
    const int page = game_input_page_key(1);
    if (page < 0) {
        msglog_scroll(-1);
        return;
    }
    if (page > 0) {
        // msglog_scroll returns 1 only when the page was already the last, so the key press that
        // reaches the end does not close the log; the next one can.
        if (msglog_scroll(1) == 1 && page_key_closes()) leave(MSGLOG_CLOSE);
        return;
    }
    if (game_input_cancel_pressed(1)) {
        leave(MSGLOG_CLOSE);
        return;
    }
    const int decide = game_input_decide_pressed(1);
    if (item == MSGLOG_ITEM_KNOB && decide) {
        slider_set_drag(s, 1);
        return;
    }
    if (item == MSGLOG_ITEM_TRACK && decide) {
        msglog_scroll_to_percent(slider_mouse_percent(s));
        return;
    }
    // Holding the button counts as well as pressing it, so the arrows keep scrolling.
    if ((item == MSGLOG_ITEM_UP || item == MSGLOG_ITEM_DOWN) && (decide || game_input_decide_held())) {
        msglog_scroll(item == MSGLOG_ITEM_UP ? -1 : 1);
        return;
    }
    if (decide) {
        if (item == MSGLOG_ITEM_QUIT) {
            if (confirm(7)) ask(1, 5, 4);
            else leave(MSGLOG_QUIT);
            return;
        }
        if (item == MSGLOG_ITEM_TITLE) {
            if (confirm(6)) ask(0, 83, 3);
            else leave(MSGLOG_TITLE);
            return;
        }
        if (item >= MSGLOG_ITEM_JUMP && item < MSGLOG_ITEM_JUMP + MSGLOG_ROWS) {
            const int row = item - MSGLOG_ITEM_JUMP;
            if (row < g.row_count) {
                g.jump_entry = g.rows[row].entry;
                if (confirm(8)) ask(2, 101, 4);
                else leave(MSGLOG_JUMP);
            }
            return;
        }
        if (item == MSGLOG_ITEM_CLOSE) {
            leave(MSGLOG_CLOSE);
            return;
        }
        if (item >= MSGLOG_ITEM_VOICE && item < MSGLOG_ITEM_VOICE + MSGLOG_ROWS) {
            play_voice(item - MSGLOG_ITEM_VOICE);
            return;
        }
    }
    // The hover sound plays only when the pointer moves onto another item. Voice rows stay silent
    // when the whole row is the item, as moving over the list would sound at every row.
    if (item >= 0 && item != g.screen.hovered) {
        const bool voice = item >= MSGLOG_ITEM_VOICE && item < MSGLOG_ITEM_VOICE + MSGLOG_ROWS;
        if (!voice || layout()->voice_form == 1) sysse_play4();
    }
}

// ---- drawing ----

void draw_item_look(int slot, int item, int hover)
{
    const HIT_AREA* e = hit_entry(list(), item);
    if (!e) return;
    const HIT_SOURCE_RECT& r = e->looks[hover ? 1 : 0];
    screen_draw_part(slot, e->rect_a.x, e->rect_a.y, r.x, r.y, r.w, r.h, 0);
}

void draw_whole_item(int slot, int item)
{
    const HIT_AREA* e = hit_entry(list(), item);
    if (!e) return;
    screen_draw_slot(slot, e->rect_a.x, e->rect_a.y, 0);
}

// Draws the rows clipped to the list, then the icons at their own hit areas. The origin passed in
// includes the slide, so rows move with the window.
void draw_list(int ox, int oy)
{
    int lx, ly, lw, lh;
    list_rect(&lx, &ly, &lw, &lh, 1);
    gx_set_viewport(ox + lx, oy + ly, lw, lh);
    for (int i = 0; i < g.row_count; ++i) {
        const LOG_ROW& r = g.rows[i];
        const int x = ox + lx + layout()->row_x[r.kind] + r.indent;
        // Name rows sit at the row's top without the vertical offset, matching text_row_height,
        // which adds none for them.
        const int y = oy + ly + r.top + (r.type == 1 ? 0 : layout()->row_y[r.kind]);
        if (r.type == 2) {
            if (r.picture_slot >= 0)
                screen_draw_slot(r.picture_slot, ox + lx + layout()->row_x[1], oy + ly + r.top + layout()->row_y[1], 0);
            continue;
        }
        for (int k = 0; k < r.segment_count; ++k) {
            const LOG_SEGMENT& s = g.segments[r.first_segment + k];
            screen_draw_part(s.slot, x + s.x, y + s.y, 0, 0, s.w, s.h, 0);
        }
        // The separator is aligned to the row's bottom edge. It is left out above a picture, and
        // picture rows have skipped past this point already.
        if (layout()->separator && (i + 1 >= g.row_count || g.rows[i + 1].type != 2)) {
            int32_t sw = 0, sh = 0;
            if (gx_texture_size(SLOT_SEPARATOR, &sw, &sh) == 0)
                screen_draw_slot(SLOT_SEPARATOR, ox + lx, oy + ly + r.top + r.height - sh, 0);
        }
    }
    gx_reset_viewport();
    // Icons are drawn outside the list's clip.
    for (int i = 0; i < g.row_count; ++i) {
        const int hovered = g.screen.hovered;
        if (layout()->voice_form == 1 && hit_is_enabled(list(), MSGLOG_ITEM_VOICE + i)) {
            const HIT_AREA* e = hit_entry(list(), MSGLOG_ITEM_VOICE + i);
            const int h = hovered == MSGLOG_ITEM_VOICE + i;
            screen_draw_part(SLOT_ICONS, e->x, e->y, layout()->voice_icon_sx[h ? 1 : 0],
                             layout()->voice_icon_sy[h ? 1 : 0], e->w, e->h, 0);
        }
        // Being enabled is the only test needed here: refresh_items has checked that the row can
        // jump and the icon fits, and leave() disables all, so the icons vanish as closing starts.
        if (hit_is_enabled(list(), MSGLOG_ITEM_JUMP + i)) {
            const HIT_AREA* e = hit_entry(list(), MSGLOG_ITEM_JUMP + i);
            const int h = hovered == MSGLOG_ITEM_JUMP + i;
            screen_draw_part(SLOT_ICONS, e->x, e->y, layout()->jump_icon_sx[h ? 1 : 0],
                             layout()->jump_icon_sy[h ? 1 : 0], e->w, e->h, 0);
        }
    }
}

void draw(float delta)
{
    // Drawn from back to front: game, dimming, window, rows, buttons, scroll bar, and the dialog
    // last so that it covers the rest.
    game_draw_under_screen();
    const int c = tween_value_int(&g.open);
    // The value passed falls from 256 to 128 as the window opens; halfway, at 50, it is 192.
    // Closing runs the same way back.
    screen_dim(256 - c * 128 / 100);
    int ox, oy;
    window_origin(&ox, &oy, 1);
    screen_draw_slot(SLOT_WINDOW, ox, oy, 0);
    // Items 0 to 7, below the knob's number, are decoration and always use their normal look.
    for (int i = 0; i < 8; ++i) draw_item_look(SLOT_DECOR, i, 0);
    draw_list(ox, oy);
    CHIT_AREA_LIST* l = list();
    if (hit_is_enabled(l, MSGLOG_ITEM_TITLE)) draw_item_look(SLOT_ICONS, MSGLOG_ITEM_TITLE, g.screen.hovered == MSGLOG_ITEM_TITLE);
    if (hit_is_enabled(l, MSGLOG_ITEM_QUIT)) draw_item_look(SLOT_ICONS, MSGLOG_ITEM_QUIT, g.screen.hovered == MSGLOG_ITEM_QUIT);
    {
        const HIT_AREA* e = hit_entry(l, MSGLOG_ITEM_CLOSE);
        const int alpha = pointer_fade_alpha(pointer_fade_global(), 0);
        if (e && alpha > -255)
            screen_draw_slot(g.screen.hovered == MSGLOG_ITEM_CLOSE ? SLOT_CLOSE + 1 : SLOT_CLOSE, e->rect_a.x, e->rect_a.y, alpha);
    }
    if (g.more_pages) {
        draw_whole_item(SLOT_BAR, MSGLOG_ITEM_TRACK);
        const int max = msglog_max_top();
        draw_whole_item(g.top > 0 ? (g.screen.hovered == MSGLOG_ITEM_UP ? SLOT_UP + 1 : SLOT_UP) : SLOT_UP + 2, MSGLOG_ITEM_UP);
        draw_whole_item(g.top < max ? (g.screen.hovered == MSGLOG_ITEM_DOWN ? SLOT_DOWN + 1 : SLOT_DOWN) : SLOT_DOWN + 2,
                        MSGLOG_ITEM_DOWN);
        const HIT_AREA* k = hit_entry(l, MSGLOG_ITEM_KNOB);
        if (k)
            screen_draw_slot(g.screen.hovered == MSGLOG_ITEM_KNOB || g.slider.dragging ? SLOT_KNOB + 1 : SLOT_KNOB, k->x, k->y,
                             0);
    }
    if (screen_mode_phase() == PHASE_DIALOG) dlg_draw();
}

// Entries that fit on the newest page, counted from the newest backwards.
int fit_count()
{
    int lx, ly, lw, lh;
    // Cleared first because it is set again only when an entry does not fit.
    g.more_pages = 0;
    list_rect(&lx, &ly, &lw, &lh, 0);
    // Unreadable entries take no room but stay inside the page they lie in.
    int sum = 0, first = g.count;
    for (int e = g.count - 1; e >= 0; --e) {
        const int h = measure_entry(e);
        // With a list height of 300 and heights of 100, 150 and 200 from the newest back, the sum
        // reaches 250 and the third entry would make 450, so two fit and there are more pages. An
        // unreadable entry measures -1 and passes this test.
        if (h >= 0 && sum + h > lh) {
            g.more_pages = 1;
            break;
        }
        if (h > 0) sum += h;
        first = e;
    }
    // A newest entry taller than the list still counts as one, so that the last page is not empty
    // of entries.
    return std::max(g.count - first, g.count > 0 ? 1 : 0);
}

void window_size_from_picture()
{
    int32_t w = 0, h = 0;
    if (gx_texture_size(SLOT_WINDOW, &w, &h) == 0 && w > 0 && h > 0) {
        g.window_w = w, g.window_h = h;
        return;
    }
    // Without the window picture: the configured size, else the design area less a margin.
    int dw, dh;
    layout_get_design_size(&dw, &dh);
    g.window_w = layout()->window_w > 0 ? layout()->window_w : dw - 2 * layout()->window_x;
    g.window_h = layout()->window_h > 0 ? layout()->window_h : dh - 2 * layout()->window_y;
}

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    // Drops a script buffer left from an earlier visit, so the scratch record and loaded_script
    // start out agreeing.
    if (g.scratch.buffer) std::free(g.scratch.buffer);
    g.scratch = SCRIPT_THREAD{};
    g.loaded_script = -1;
    g.was_open = 1;
    g.leave_reason = MSGLOG_CLOSE;
    // The size is normally known from MsgLog_Open. It must be set before fit_count, which measures
    // against the list's height; top in turn needs both count and fit.
    if (g.window_w <= 0) window_size_from_picture();
    g.count = msglog_entry_count();
    g.fit = fit_count();
    game_input_repeat_fast();
    // Opens on the newest page: with 50 entries and 8 that fit, the top is 42.
    g.top = std::max(0, g.count - g.fit);
    layout_page();
    slider_init(&g.slider, list(), MSGLOG_ITEM_TRACK, MSGLOG_ITEM_KNOB, 1, 100);
    tween_start(&g.open, 0, 100, 12, layout()->no_slide ? TWEEN_LINEAR : TWEEN_SINE_OUT, 0);
}

int poll_dialog(SCREEN*, float delta)
{
    int id = 0, answer = 0;
    if (screen_dialog_answered(delta, g.dialog_return_phase, &id, &answer)) {
        // Restores the items for the case that the question was declined. Answer 0 confirms, and
        // leave() then disables them again; the ids 0, 1 and 2 are the ones handle_input passed to
        // ask().
        refresh_items();
        if (answer == 0) leave(id == 0 ? MSGLOG_TITLE : id == 1 ? MSGLOG_QUIT : MSGLOG_JUMP);
    }
    return SCREEN_FRAME_GO_ON;
}

int poll_open(SCREEN*, float delta)
{
    tween_advance(&g.open, delta, 0);
    if (g.open.flags & TWEEN_FINISHED) {
        refresh_items();
        screen_set_phase(PHASE_INPUT);
    }
    return SCREEN_FRAME_GO_ON;
}

// The log was pushed over the game: its end goes back there.
int poll_close(SCREEN*, float delta)
{
    tween_advance(&g.open, delta, 0);
    // The mode is returned from only after the slide out has ended, so its last frames are still
    // drawn over the game.
    if (!(g.open.flags & TWEEN_FINISHED)) return SCREEN_FRAME_GO_ON;
    if (modes()) mode_return(modes());
    return SCREEN_FRAME_DONE;
}

void draw_frame(SCREEN*, float delta, int) { draw(delta); }

void leave_screen(SCREEN*)
{
    // Undoes the faster key repeat that enter_screen switched on.
    game_input_bind_defaults();
    if (cfg_get_game()->voice_channel_base != -1)
        for (int ch : {9, 8, 7}) sound_stop(ch);
    free_rows();
    CSCRIPT_VM* vm = app_script_vm();
    if (g.scratch.buffer && vm) vm_unload_thread(vm, &g.scratch);
    g.loaded_script = -1;
}

// Each phase runs its step before the devices are read; only the input phase reads them.
constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_OPEN, poll_open, nullptr, 1},
    {PHASE_INPUT, nullptr, nullptr, 0},
    {PHASE_CLOSE, poll_close, nullptr, 1},
    {PHASE_DIALOG, poll_dialog, nullptr, 1},
};

}  // namespace

// Number of backlog entries the log may show, counted from the oldest; setting 0 shows none, 1
// leaves out the message now on screen, others keep it. With 10 entries and setting 1, the shown
// message brings it to 9, a flagged text entry 8 to 8, and a name in entry 7 to 7.
int msglog_entry_count()
{
    BACKLOG_LOG* log = backlog();
    if (!log) return 0;
    int n = backlog_entry_count(log);
    const int setting = layout()->entries_shown;
    if (setting == 0) return 0;
    if (setting == 1) {
        if (message_shown() && n > 0) --n;
        while (n > 0) {
            const BACKLOG_ENTRY* e = backlog_entry(log, n - 1);
            // Flag 0x10 means that the next entry continues this text, so these entries are
            // earlier parts of the message left out above.
            if (!e || e->kind != 0 || !(e->flags & 0x10)) break;
            --n;
        }
    }
    // A name at the very end has no text below it in the list, so it is dropped.
    if (n > 0 && entry_kind(n - 1) == 1) n = n < 2 ? 0 : n - 1;
    return n;
}

int msglog_entry_text(int entry, MSGLOG_ENTRY_TEXT* out)
{
    BACKLOG_LOG* log = backlog();
    const BACKLOG_ENTRY* e = log ? backlog_entry(log, entry) : nullptr;
    if (!e || !out) return 1;
    out->type = e->kind;
    out->text[0] = 0;
    std::memcpy(out->voices, e->voice_keys, sizeof out->voices);
    std::memcpy(out->colors, e->colors, sizeof out->colors);
    // Points into the backlog entry instead of copying, so it may be used only as long as that
    // entry stays in place.
    out->vars = &e->vars;
    const BACKLOG_ENTRY* prev = entry > 0 ? backlog_entry(log, entry - 1) : nullptr;
    out->continuation = prev && (prev->flags & 0x10) ? 1 : 0;
    out->mark = (e->flags & 1) ? 1 : (e->flags & 2) ? 2 : 0;
    out->picture = -1;
    out->picture_w = out->picture_h = 0;
    if (e->kind == 2) {
        int32_t a = 0;
        int16_t b = 0;
        backlog_picture_fields(e, &a, &b, &out->picture_w, &out->picture_h);
        out->picture = a;
        // Negative sizes become 0, which keeps the row heights computed from them from shrinking.
        if (out->picture_w < 0) out->picture_w = 0;
        if (out->picture_h < 0) out->picture_h = 0;
        return 0;
    }
    if (e->kind != 0 && e->kind != 1) return 1;
    const char* s = nullptr;
    if (read_script_string(e->script, e->string, &s) != 0) return 1;
    // Room for the page mark of name rows.
    screen_copy_text(out->text, sizeof out->text - 2, s, sizeof out->text - 3);
    if (e->kind == 1) std::strcat(out->text, "@P");
    return 0;
}

void MsgLog_Open()
{
    // Done before the mode is called, so enter_screen finds a size. With nothing to show the
    // function returns without a sound or a mode change.
    window_size_from_picture();
    tween_start(&g.open, 0, 0, 0, 0, 0);
    g.count = msglog_entry_count();
    if (g.count <= 0) return;
    sysse_play3();
    if (modes()) mode_call(modes(), MODE_MSGLOG);
}

void MsgLog_Init()
{
    // Items without alignment codes, placed once per run.
    g.screen = SCREEN{.mode = MODE_MSGLOG,
                      .items = items(),
                      .item_count = MSGLOG_ITEMS,
                      .placed = &cfg_get_game()->log_placed,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = PHASE_OPEN,
                      .input_phase = PHASE_INPUT,
                      .enter = enter_screen,
                      .input = handle_input,
                      .draw = draw_frame,
                      .leave = leave_screen};
    screen_enter_over_game(&g.screen);
}

void MsgLog_Main() { screen_frame(&g.screen); }
void MsgLog_Exit() { screen_leave(&g.screen); }

int msglog_get_leave_reason() { return g.leave_reason; }
void msglog_set_leave_reason(int reason) { g.leave_reason = reason; }
int msglog_get_jump_entry() { return g.jump_entry; }
int msglog_was_open() { return g.was_open; }
void msglog_set_was_open(int v) { g.was_open = v; }

void msglog_mark_voice(uint8_t* flags)
{
    if (!flags) return;
    *flags &= ~3;
    // The two low bits are cleared in any case and set again only when the layout has a ruby
    // width; at most one of them ends up set.
    if (layout()->ruby_width > 0) {
        int32_t w = 0;
        std::memcpy(&w, reinterpret_cast<const uint8_t*>(savegame_get_record()) + 743468, sizeof w);
        if (w == 1) *flags |= 1;
        if (w == 2) *flags |= 2;
    }
}

void msglog_clear_pages() { free_rows(); }

// Goes further than msglog_clear_pages: it also gives up the loaded script, so the next text read
// has to load it anew.
void msglog_free_pages()
{
    free_rows();
    if (g.scratch.buffer) std::free(g.scratch.buffer);
    g.scratch = SCRIPT_THREAD{};
    g.loaded_script = -1;
}

int msglog_top() { return g.top; }
int msglog_max_top() { return std::max(0, g.count - g.fit); }
int msglog_more_pages() { return g.more_pages; }

// Unless names scroll on their own, a step never parts a name from its text: with a name in entry
// 4, scrolling down from 4 skips 5 and lands on 6, and scrolling up from 6 goes back to 4.
// Scrolling down stops at the last top even if that begins below a name.
int msglog_scroll(int dir)
{
    const int max = msglog_max_top();
    const int keep_names = layout()->names_scroll == 0;
    if (dir > 0) {
        if (g.top >= max) return 1;
        int top = g.top + 1;
        if (keep_names && top < max && entry_kind(top - 1) == 1) ++top;
        set_top(top);
    } else if (dir < 0) {
        if (g.top <= 0) return 0;
        int top = g.top - 1;
        if (keep_names && top > 0 && entry_kind(top - 1) == 1) --top;
        set_top(top);
    }
    return 0;
}

void msglog_scroll_to_percent(int percent)
{
    const int max = msglog_max_top();
    int top = std::clamp(max * percent / 100, 0, max);
    // Steps back to the name when the page would begin with its text: 55 percent of 40 is 22, and
    // a name in entry 21 makes it 21.
    if (layout()->names_scroll == 0 && top > 0 && entry_kind(top - 1) == 1) --top;
    set_top(top);
}

int msglog_row_count() { return g.row_count; }
int msglog_row_entry(int row) { return row >= 0 && row < g.row_count ? g.rows[row].entry : -1; }
int msglog_row_has_voice(int row) { return row >= 0 && row < g.row_count && g.rows[row].has_voice; }

// Only text rows that begin a message and have a stored snapshot qualify. An unset replay test
// counts as no replay running.
int msglog_row_can_jump(int row)
{
    if (row < 0 || row >= g.row_count) return 0;
    const LOG_ROW& r = g.rows[row];
    if ((g.replay_running && g.replay_running()) || !layout()->jump_buttons || r.type != 0) return 0;
    BACKLOG_LOG* log = backlog();
    const BACKLOG_ENTRY* e = log ? backlog_entry(log, r.entry) : nullptr;
    const BACKLOG_ENTRY* prev = log && r.entry > 0 ? backlog_entry(log, r.entry - 1) : nullptr;
    if (prev && (prev->flags & 0x10)) return 0;  // more text of the message above
    int32_t length = 0;
    if (!e || !msgwin_snapshot_find(e, &length)) return 0;
    // The message still on screen cannot be jumped to.
    if (layout()->entries_shown == 2 && message_shown() && r.entry == backlog_entry_count(log) - 1) return 0;
    return 1;
}

void msglog_set_replay_test(int (*replay_running)()) { g.replay_running = replay_running; }
