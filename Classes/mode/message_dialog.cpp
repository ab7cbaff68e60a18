// The message dialog: up to 20 lines on a window picture and up to four buttons in one of seven layouts,
// with mouse, keyboard and pad input and a fade in and out.
#include "Classes/mode/message_dialog.h"

#include <cstring>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "engine/base/hit_area.h"
#include "engine/base/tween.h"

namespace {

// Width given to the line textures when the window picture's size cannot be read or is not
// positive.
constexpr int FALLBACK_WINDOW_W = 480;

// The one dialog's whole state. `phase` is what callers watch, while `state` steps through
// opening, input and closing inside phase 1. The record is reused, so dlg_prepare must reset
// whatever the last dialog left.
struct DLG_STATE {
    DLG_REQUEST req;
    const DIALOG_LAYOUT* layout;  // null: every field 0
    int line_count;
    char lines[DLG_TEXTS][DLG_LINE_BYTES + 1];
    // Per line: the centring offset from the text's left edge, and the step down to the next line.
    int32_t line_x[DLG_TEXTS], line_h[DLG_TEXTS];
    CHIT_AREA_LIST list;
    HIT_AREA buttons[4];
    // `fade` runs between 0 (gone) and 100 (shown). `hover` runs from -255 to 0 each time the
    // hovered button changes.
    TWEEN fade, hover;
    int state;
    int hovered;
    int phase;
    int answer;
    int script_thread;
    int language;  // -1: the saved language
};
// These three start at -1 because 0 is a real button index and a real language number.
DLG_STATE g_dlg = [] {
    DLG_STATE s{};
    s.hovered = -1;
    s.script_thread = -1;
    s.language = -1;
    return s;
}();

int language()
{
    return g_dlg.language >= 0 ? g_dlg.language : syssave_get_language();
}

// Lets the code read layout fields without a null check. The zero record has window_x and window_y
// 0, not -1, so a dialog without a layout is not centred.
const DIALOG_LAYOUT& layout()
{
    static const DIALOG_LAYOUT none{};
    return g_dlg.layout ? *g_dlg.layout : none;
}

HIT_SOURCE_RECT layout_rect(int button, int look) { return layout().button_looks[button][look]; }

// Bit b of a type's mask stands for button b: type 3 has 0x5 (binary 0101), so buttons 0 and 2 are
// drawn; type 4 has 0xB (1011), so 0, 1 and 3. Type 6 has no buttons. Keep the table in step with
// place_buttons and enable_buttons.
bool shown(int type, int b)
{
    static const uint8_t masks[7] = {0x3, 0x1, 0x7, 0x5, 0xB, 0xF, 0x0};
    return type >= 0 && type <= 6 && b >= 0 && b < 4 && (masks[type] >> b & 1);
}

// Fills record b, whose index is the answer, with the place and looks of the layout's button
// `from`. The two differ for the types with their own button art: type 1 shows layout button 2 but
// still answers 0.
void place_button(int b, int from)
{
    int dw, dh, cx, cy;
    layout_get_design_size(&dw, &dh);
    layout_get_centring_offset(&cx, &cy);
    const int wx = layout().window_x, wy = layout().window_y;
    HIT_AREA& e = g_dlg.buttons[b];
    e = HIT_AREA{};
    const HIT_SOURCE_RECT n = layout_rect(from, 0);
    // With -1 the button offset counts from the middle of the design area, otherwise from the
    // window's corner. A design width of 800 and button_x -100 give 300 before the centring
    // offset.
    e.x = (wx == -1 ? dw / 2 : wx) + layout().button_x[from] + cx;
    e.y = (wy == -1 ? dh / 2 : wy) + layout().button_y[from] + cy;
    e.w = n.w;
    e.h = n.h;
    e.rect_a = {e.x, e.y, e.w, e.h};
    e.rect_b = e.rect_a;
    for (int k = 0; k < 3; ++k) e.looks[k] = layout_rect(from, k);
    e.warp_mode = 2;
    e.visible = 1;
    e.group = 2;
    for (int k = 0; k < 4; ++k) e.neighbour[k] = -1;
}

// Reads the request's type and the layout, so dlg_prepare stores both before calling it.
void place_buttons()
{
    for (HIT_AREA& e : g_dlg.buttons) e = HIT_AREA{};
    switch (g_dlg.req.type) {
    case 0: place_button(0, 0), place_button(1, 1); break;
    // Record 1 is only a copy to fill the list of four; for this type it is neither drawn nor
    // enabled.
    case 1: place_button(0, 2), g_dlg.buttons[1] = g_dlg.buttons[0]; break;
    case 2: for (int b = 0; b < 3; ++b) place_button(b, b); break;
    case 3: place_button(0, 3), g_dlg.buttons[1] = g_dlg.buttons[0], place_button(2, 2); break;
    case 4:
    case 5: for (int b = 0; b < 4; ++b) place_button(b, b); break;
    default: break;
    }
    // The layout's neighbour tables (pad navigation other than previous/next) come from the record.
    if (g_dlg.layout && layout().neighbour_navigation != 0) {
        for (int b = 0; b < 4; ++b)
            std::memcpy(g_dlg.buttons[b].neighbour, layout().buttons[b].neighbour, sizeof g_dlg.buttons[b].neighbour);
    }
}

// Runs once, when the fade-in ends. It only switches buttons on, relying on dlg_prepare having
// disabled all four.
void enable_buttons()
{
    CHIT_AREA_LIST* l = &g_dlg.list;
    const int lang = language();
    switch (g_dlg.req.type) {
    case 0: hit_set_enabled(l, 0, 1), hit_set_enabled(l, 1, 1); break;
    case 1: hit_set_enabled(l, 0, 1); break;
    case 2: for (int b = 0; b < 3; ++b) hit_set_enabled(l, b, 1); break;
    case 3: hit_set_enabled(l, 0, 1), hit_set_enabled(l, 2, 1); break;
    case 4:
        // Two languages: the one that is not current. With a third language saved both can be chosen.
        hit_set_enabled(l, 0, lang != 0);
        hit_set_enabled(l, 1, lang != 1);
        hit_set_enabled(l, 3, 1);
        break;
    case 5:
        // With language 1 current, buttons 0 and 2 can be chosen, and button 3 closes the dialog
        // without a choice of language.
        for (int b = 0; b < 3; ++b) hit_set_enabled(l, b, lang != b);
        hit_set_enabled(l, 3, 1);
        break;
    default: break;
    }
}

// The button a pad lands on first. For types 0 and 2 it is button 1, the same answer that cancel
// gives; the language types take the lowest enabled button, so language 0 gives button 1.
int default_focus()
{
    switch (g_dlg.req.type) {
    case 0:
    case 2: return 1;
    case 1:
    case 3: return 0;
    case 4:
    case 5:
        for (int b = 0; b < 3; ++b)
            if (hit_is_enabled(&g_dlg.list, b)) return b;
        return 3;
    default: return -1;
    }
}

// Used for button 0 only; the other buttons have fixed sounds in input().
void play_answer_sound()
{
    const int s = g_dlg.req.sound;
    if (s == -2) return;
    if (s == -1) {
        if (g_dlg.req.type == 1 || g_dlg.req.type == 3) sysse_play2();
        else sysse_play1();
        return;
    }
    sysse_play4(s);
}

// The answer is stored at once, but the phase stays 1 until the closing fade ends, so callers must
// wait for phase 2.
void answer(int a)
{
    g_dlg.answer = a;
    dlg_close();
}

// Refuses disabled or out-of-range buttons. The current item set here is what dlg_update reads
// back as the hovered one.
void focus(int b)
{
    if (b < 0 || b > 3 || !hit_is_enabled(&g_dlg.list, b)) return;
    hit_warp_to_entry(&g_dlg.list, b);
    hit_set_current(&g_dlg.list, b);
}

// Moves the focus by a direction; the neighbour walk visits each button at most once.
void navigate(int item)
{
    CHIT_AREA_LIST* l = &g_dlg.list;
    if (layout().neighbour_navigation == 0) {
        const int d = game_input_direction(0);
        if (d == 0) return;
        // With nothing focused the walk starts at 2, so a step of +1 tries button 3 first and -1
        // tries button 1. Adding 4 keeps the remainder from going negative: from 0, a step of -1
        // gives 3.
        int at = item < 0 ? 2 : item;
        for (int step = 0; step < 4; ++step) {
            at = (at + d + 4) % 4;
            if (hit_is_enabled(l, at)) {
                focus(at);
                return;
            }
        }
        return;
    }
    const int d = game_input_direction(1);
    const int dir = d == 8 ? HIT_NEIGHBOUR_UP : d == 2 ? HIT_NEIGHBOUR_DOWN : d == 4 ? HIT_NEIGHBOUR_LEFT
                  : d == 6 ? HIT_NEIGHBOUR_RIGHT : -1;
    if (dir < 0 || item < 0 || item > 3) return;
    int at = item;
    for (int step = 0; step < 4; ++step) {
        // Follows the same direction through disabled buttons until an enabled one is found. The
        // limit of four steps ends the walk even if the table's links form a loop.
        at = g_dlg.buttons[at].neighbour[dir];
        if (at < 0 || at > 3) return;
        if (hit_is_enabled(l, at)) {
            focus(at);
            return;
        }
    }
}

void input(int item)
{
    // A pad with no focus first gets the default button and nothing else, so a decide press in
    // that same frame cannot answer.
    if (item < 0 && game_input_device_mode() == DEVICE_MODE_PAD) {
        const int b = default_focus();
        if (b >= 0 && hit_is_enabled(&g_dlg.list, b)) {
            focus(b);
            return;
        }
    }
    navigate(item);
    const int type = g_dlg.req.type;
    // Tests `item` as it was before navigate() moved the focus, so a direction and a decide in one
    // frame answer the button that was focused when the frame began.
    if (item >= 0 && item < 4 && game_input_decide_pressed(1) && hit_is_enabled(&g_dlg.list, item)) {
        switch (item) {
        case 0: play_answer_sound(); break;
        case 1: (type == 4 || type == 5) ? sysse_play1() : sysse_play2(); break;
        case 2: sysse_play1(); break;
        default: sysse_play2(); break;
        }
        answer(item);
        return;
    }
    // Cancel answers 1 for types 0 and 2, and 3 for the language types. The other types ignore it
    // and must be answered with a button or closed by the caller.
    if (game_input_cancel_pressed(1)) {
        if (type == 0 || type == 2) {
            sysse_play2();
            answer(1);
        } else if (type == 4 || type == 5) {
            sysse_play2();
            answer(3);
        }
        return;
    }
    // g_dlg.hovered still holds the last frame's button, as dlg_update refreshes it after this
    // call; the sound therefore plays once per change.
    if (item >= 0 && item != g_dlg.hovered) sysse_play4();
}

// Draws each line once into its own texture, which draw_body then reuses. The window picture
// should already be in its slot, since its width sets the texture width.
void render_lines()
{
    const int n = g_dlg.line_count;
    // The layout holds separate text settings for 1, 2, 3 and 4 or more lines: 2 lines use index
    // 1, 7 lines use index 3.
    const int i = (n < 4 ? n : 4) - 1;
    const int idx = i < 0 ? 0 : i;
    int32_t ww = 0, wh = 0;
    if (gx_texture_size(g_dlg.req.window_slot, &ww, &wh) != 0 || ww <= 0) ww = FALLBACK_WINDOW_W;
    const int scale = g_dlg.req.scale > 0 ? g_dlg.req.scale : 100;
    // draw_body scales the texture by 100 / scale, so the width is shrunk beforehand: at scale 50,
    // 480 becomes 240 and is drawn doubled to 480.
    if (scale != 100) ww = ww * scale / 100;
    int line_h = layout().line_height[idx];
    if (line_h <= 0) line_h = 24;
    const int font = layout().font;
    uint8_t rgb[3], edge[3];
    // Without a layout the zero record would give black text, so white text with a black edge is
    // used instead.
    std::memcpy(rgb, g_dlg.layout ? layout().text_rgb : (const uint8_t*)"\xff\xff\xff", 3);
    std::memcpy(edge, g_dlg.layout ? layout().edge_rgb : (const uint8_t*)"\0\0\0", 3);
    for (int k = 0; k < n; ++k) {
        const int slot = SLOT_DIALOG_FIRST + k;
        gx_create_texture(slot, ww, 2 * line_h, 0);
        gx_set_color(slot, rgb[0], rgb[1], rgb[2], 0);
        screen_draw_text(slot, 0, 0, font, g_dlg.lines[k], layout().text_flags, rgb, edge);
        // At scale 100, a 200 wide line in a 480 wide window starts at (480 - 200) / 2 = 140.
        g_dlg.line_x[k] = layout().centre_lines == 1 ? (ww - screen_measure_text(font, g_dlg.lines[k])) / 2 : 0;
        g_dlg.line_h[k] = scale != 100 ? line_h * 100 / scale : line_h;
    }
}

// A -1 in either coordinate centres the window on both axes.
void window_pos(int* x, int* y)
{
    int cx, cy, ww, wh;
    layout_get_centring_offset(&cx, &cy);
    screen_window_size(&ww, &wh);
    int32_t pw = 0, ph = 0;
    gx_texture_size(g_dlg.req.window_slot, &pw, &ph);
    const int lx = layout().window_x, ly = layout().window_y;
    if (lx == -1 || ly == -1) {
        *x = (ww - pw) / 2;
        *y = (wh - ph) / 2;
    } else {
        *x = lx + cx;
        *y = ly + cy;
    }
}

// Takes alpha from 0 to 255, but the draw calls want 0 for opaque and -255 for invisible, hence
// `alpha - 255` throughout.
void draw_body(int alpha, int hovered)
{
    int x, y;
    window_pos(&x, &y);
    screen_draw_slot(g_dlg.req.window_slot, x, y, alpha - 255);
    const int n = g_dlg.line_count;
    const int idx = (n < 4 ? n : 4) - 1 < 0 ? 0 : (n < 4 ? n : 4) - 1;
    int ly = y + layout().text_y[idx];
    const int lx = x + layout().text_x[idx];
    for (int k = 0; k < n; ++k) {
        int32_t tw = 0, th = 0;
        const int slot = SLOT_DIALOG_FIRST + k;
        if (gx_texture_size(slot, &tw, &th) == 0) {
            if (g_dlg.req.scale > 0 && g_dlg.req.scale != 100)
                gx_set_scale(slot, 100.0f / g_dlg.req.scale, 100.0f / g_dlg.req.scale, 1.0f);
            screen_draw_part(slot, lx + g_dlg.line_x[k] - 8, ly, 0, 0, tw, th, alpha - 255);
        }
        // Outside the size check, so a line whose texture is missing still keeps its space.
        ly += g_dlg.line_h[k];
    }
    const int type = g_dlg.req.type;
    const int lang = language();
    const int slot = g_dlg.req.button_slot;
    for (int b = 0; b < 4; ++b) {
        if (!shown(type, b)) continue;
        const HIT_AREA& e = g_dlg.buttons[b];
        auto look = [&](int k, int a) {
            const HIT_SOURCE_RECT& r = e.looks[k];
            screen_draw_part(slot, e.rect_a.x, e.rect_a.y, r.x, r.y, r.w, r.h, a);
        };
        int a = alpha - 255;
        // In the language types button 3 fades along with the pointer, and is not drawn at all
        // once fully faded.
        if ((type == 4 || type == 5) && b == 3) {
            a = pointer_fade_alpha(pointer_fade_global(), alpha - 255);
            if (a <= -255) continue;
        }
        // Tested before the hover, so the current language keeps its own look even under the
        // pointer.
        if ((type == 4 || type == 5) && b == lang) {
            look(2, a);
        } else if (b == hovered) {
            // The normal look fades out over the hover look.
            look(1, a);
            // The tween's -255 becomes 0 (opaque) and its 0 becomes -255 (invisible), so the
            // normal look vanishes as the tween runs.
            look(0, -tween_value_int(&g_dlg.hover) - 255);
        } else {
            look(0, a);
        }
    }
}

}  // namespace

// Opens a dialog, ending any earlier one first. dlg_end must come before the request is copied
// because it clears the id. The layout is kept by pointer and must outlive the dialog.
void dlg_prepare(const DLG_REQUEST* request, const DIALOG_LAYOUT* layout)
{
    dlg_end();
    g_dlg.req = *request;
    g_dlg.layout = layout;
    g_dlg.line_count = 0;
    g_dlg.answer = 0;
    g_dlg.hovered = -1;
    for (int i = 0; i < DLG_TEXTS; ++i) {
        const char* t = request->texts[i];
        g_dlg.req.texts[i] = nullptr;  // the texts are copied; the caller's buffers are not kept
        if (!t) continue;
        // Dropped texts leave no gap: "A", "", "B" gives two lines, or three with keep_empty.
        if (!t[0]) {
            if (!request->keep_empty) continue;
            t = " ";
        }
        screen_copy_text(g_dlg.lines[g_dlg.line_count], sizeof g_dlg.lines[0], t, DLG_LINE_BYTES);
        ++g_dlg.line_count;
    }
    place_buttons();
    if (!request->overlay && request->type != 6) {
        const SYSTEM_CONFIG* s = cfg_get_system();
        if (s && s->system_sounds[5] != -1) sysse_play4(s->system_sounds[5]);
    }
    CHIT_AREA_LIST* global = hit_list_global();
    hit_init(&g_dlg.list, global ? global->window : nullptr, nullptr, nullptr);
    hit_set_entries(&g_dlg.list, g_dlg.buttons, 4);
    // Nothing can be chosen until the fade-in has ended and enable_buttons runs.
    hit_set_all_enabled(&g_dlg.list, 0);
    game_input_frame_reset();
    pointer_fade_reset(pointer_fade_global());
    tween_start(&g_dlg.hover, 0, 0, 0, 0, 0);
    tween_start(&g_dlg.fade, 0, 100, 12, TWEEN_SINE_OUT, 0);
    render_lines();
    g_dlg.state = 0;
    g_dlg.phase = 1;
}

int dlg_open(const char* t0, const char* t1, const char* t2, const char* t3, int type, int sound, int id,
             int overlay)
{
    DLG_REQUEST r{};
    r.texts[0] = t0, r.texts[1] = t1, r.texts[2] = t2, r.texts[3] = t3;
    // An unknown type falls back to the single-button notice, which can still be answered.
    r.type = type < 0 || type > 6 ? 1 : type;
    r.sound = sound;
    r.id = id;
    r.overlay = overlay;
    r.window_slot = DLG_SLOT_WINDOW;
    r.scale = 100;
    r.button_slot = DLG_SLOT_BUTTONS;
    const SYSTEM_CONFIG* s = cfg_get_system();
    dlg_prepare(&r, s ? &s->message_dialog : nullptr);
    return 0;
}

int dlg_open_alt(int sound, int id, int window_slot, int button_slot)
{
    DLG_REQUEST r{};
    const TITLE_CONFIG* t = cfg_get_title();
    // The third language's button has a size: it exists.
    const HIT_SOURCE_RECT* third = t ? &t->language_dialog.button_looks[2][0] : nullptr;
    r.type = third && third->w != 0 && third->h != 0 ? 5 : 4;
    r.sound = sound;
    r.id = id;
    r.window_slot = window_slot;
    r.scale = 100;
    r.button_slot = button_slot;
    dlg_prepare(&r, t ? &t->language_dialog : nullptr);
    return 0;
}

// Order matters: input sees the last frame's state and hover, then the state moves on. A button
// enabled in this frame can thus be chosen in the next one at the earliest.
int dlg_update(float delta)
{
    if (g_dlg.phase != 1) return 0;
    int mx = 0, my = 0;
    pointer_get_pos(&mx, &my, 1);
    // The pad moves the focus without the pointer (the buttons do not warp it).
    const int hovered = game_input_device_mode() == DEVICE_MODE_PAD ? hit_get_current(&g_dlg.list)
                                                                     : hit_update_hover(&g_dlg.list, mx, my);
    int took = 0;
    // An overlay with no button hovered leaves the devices alone and returns 0, so the screen
    // below can use them.
    if (!(g_dlg.req.overlay && hovered < 0)) {
        const int item = game_input_frame_update(hovered);
        if (screen_idle_after_resume()) {
            game_input_fullscreen_toggle();
            if (g_dlg.state == 1) input(item);
        }
        game_input_pad_update(item);
        took = 1;
    }
    // Read again because input() may have moved the focus.
    const int now_hovered = hit_get_current(&g_dlg.list);
    if (g_dlg.state == 0) {
        tween_advance(&g_dlg.fade, delta, 0);
        if (g_dlg.fade.flags & TWEEN_FINISHED) {
            enable_buttons();
            g_dlg.state = 1;
        }
    } else if (g_dlg.state == 1) {
        if (now_hovered != g_dlg.hovered) {
            g_dlg.hovered = now_hovered;
            tween_start(&g_dlg.hover, -255, 0, 15, TWEEN_SINE_OUT, 0);
        }
    } else if (g_dlg.state == 2) {
        tween_advance(&g_dlg.fade, delta, 0);
        // Only now does the caller see the dialog as answered.
        if (g_dlg.fade.flags & TWEEN_FINISHED) g_dlg.phase = 2;
    }
    tween_advance(&g_dlg.hover, delta, 0);
    return took;
}

void dlg_draw()
{
    if (g_dlg.phase == 0) return;
    if (g_dlg.state == 1) {
        if (!g_dlg.req.overlay) screen_dim(64);
        draw_body(255, g_dlg.hovered);
        return;
    }
    const int e = tween_value_int(&g_dlg.fade);
    // At full fade this gives 256 - 192 = 64, the fixed dimming of the input state, so there is no
    // jump between them; at 50 it gives 160.
    if (!g_dlg.req.overlay) screen_dim(256 - e * 192 / 100);
    draw_body(e * 255 / 100, -1);
}

int dlg_get_phase() { return g_dlg.phase; }
int dlg_get_id() { return g_dlg.req.id; }
int dlg_get_answer() { return g_dlg.answer; }
int dlg_get_state() { return g_dlg.state; }

// Also the way to end a dialog without a button, in which case the answer stays 0 from
// dlg_prepare.
void dlg_close()
{
    if (g_dlg.phase != 1) return;
    hit_set_all_enabled(&g_dlg.list, 0);
    tween_start(&g_dlg.fade, 100, 0, 12, TWEEN_LINEAR, 0);
    g_dlg.state = 2;
}

// Clears the id but not the answer, so read the id first. The script thread and the language
// setting also survive.
void dlg_end()
{
    for (int i = 0; i < DLG_TEXTS; ++i) gx_free_texture(SLOT_DIALOG_FIRST + i);
    g_dlg.phase = 0;
    g_dlg.req.id = 0;
    g_dlg.line_count = 0;
}

void dlg_set_script_thread(int thread) { g_dlg.script_thread = thread; }
int dlg_get_script_thread() { return g_dlg.script_thread; }
int dlg_line_count() { return g_dlg.line_count; }
// The pointer is into the dialog's own buffer, which the next dlg_prepare overwrites.
const char* dlg_line(int i) { return i >= 0 && i < g_dlg.line_count ? g_dlg.lines[i] : nullptr; }
int dlg_button_enabled(int b) { return hit_is_enabled(&g_dlg.list, b); }
int dlg_hovered() { return g_dlg.hovered; }
// A negative value returns to the saved language. Set it before the fade-in ends: the drawing
// follows a later change, but the enabled buttons do not.
void dlg_set_language(int language) { g_dlg.language = language; }
