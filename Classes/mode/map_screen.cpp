// The map screen: loading the chosen map, the zoom out of a destination and into the chosen one, the
// destinations with their markers and names, and the system menu's save, load and options buttons.
#include "Classes/mode/map_screen.h"

#include <cstring>
#include <iterator>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/saveload_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/sysmenu.h"
#include "engine/base/mode_manager.h"
#include "engine/base/sound_manager.h"
#include "engine/base/worker_thread.h"

namespace {

// Lets the player pick a destination on a map picture and hands the choice to the game through a
// game variable. A worker job loads the pictures, then after_load either fades the page in or
// zooms out of a captured copy of it, and start_input opens the destinations. From there
// read_input passes decisions to input, which ends in choose (zoom in) or leave_for (fade out
// towards a menu screen); both finish in return_to_game. The zooms and the save thumbnail do not
// draw the live page but a capture in slot 600, so capture_page has to run before them.
constexpr int MARKER_KINDS = 16, NAME_PLACEMENTS = 32;

// The numbers are not the running order: LOAD leads to FADE_IN or ZOOM_OUT, both lead to INPUT,
// and INPUT ends in ZOOM_IN or LEAVE.
enum : int { PHASE_LOAD = 0, PHASE_ZOOM_OUT = 1, PHASE_INPUT = 2, PHASE_ZOOM_IN = 3, PHASE_FADE_IN = 4, PHASE_LEAVE = 5 };

// Texture slots. The title picture has a slot of its own past the destinations' band (635-714), so that
// the eleventh destination's picture does not replace it.
enum : int {
    SLOT_PAGE = 600,
    SLOT_MAP = 601,
    SLOT_DATE = 602,
    SLOT_MARKER = 603,          // 603-618 by marker kind
    SLOT_MARKER_HOVER = 619,    // 619-634
    // Destination 10 uses 685-689, and the band up to 714 has room for 16 destinations.
    SLOT_DESTINATION = 635,     // 635 + 5j normal, 636 + 5j hovered, 637-639 + 5j names
    SLOT_TITLE = 715,
    // The upper end of the release loop in leave_screen; a slot added past it would not be freed.
    SLOT_LAST = 715,
};

constexpr int32_t kBlend = G2D_KIND_BLEND | G2D_CLIP_FLAG;

// Key tables: fade 0 black .. 256 shown; zoom in percent; levels -255 hidden .. 0 shown; hover zoom in
// percent of the picture; the flash only times the afterimage.
constexpr TWEEN_KEY FADE_IN[1] = {{0, 256, 30, 0}};
constexpr TWEEN_KEY FADE_OUT[1] = {{256, 0, 30, 0}};
constexpr TWEEN_KEY ZOOM_OUT[1] = {{400, 100, 60, 1}};
constexpr TWEEN_KEY ZOOM_IN[1] = {{100, 400, 60, 2}};
constexpr TWEEN_KEY TITLE_IN[1] = {{-255, 0, 30, 0}};
// Zero length and equal ends: the value simply rests at hidden until start_input starts the real
// key.
constexpr TWEEN_KEY HIDDEN[1] = {{-255, -255, 0, 0}};
constexpr TWEEN_KEY HOVER_ZOOM[1] = {{100, 110, 8, 1}};
constexpr TWEEN_KEY NAME_IN[1] = {{-255, 0, 15, 0}};
constexpr TWEEN_KEY FLASH[1] = {{0, 255, 20, 0}};

struct MAP_STATE {
    SCREEN screen;  // its hovered: the hovered item of this frame (menu items from 19)
    MAP_DEFINITION map;
    // Stays -1 until load_job has accepted the map number.
    int index;        // map definition, -1 none
    // Decides the opening: -1 fades the page in, any other value zooms out.
    int entry;        // game variable 2040 at entry
    int destination;  // chosen, -1 none
    // A copy of the destinations' flags, taken after loading and again when input starts.
    int shown[MAP_DESTINATIONS];
    // Stays -1 when a destination was chosen; return_to_game then opens nothing further.
    int target;       // screen opened after leaving through the menu
    // Set during the zoom in, once the flash has run out.
    int filter_on;
    TWEEN_SEQUENCE fade, zoom, title, hover_zoom, name_fade, flash;
};
MAP_STATE g;

MAP_CONFIG* table() { return cfg_get_map(); }
const ALIGN_CODE* align(int item) { return &table()->align[item]; }
CHIT_AREA_LIST* list() { return hit_list_global(); }
CMODE_MANAGER* modes() { return screen_links()->modes; }

// A number outside the table yields a kind without pictures or frames, which the loading, drawing
// and animation checks then skip.
MAP_MARKER_KIND marker_kind(int k)
{
    MAP_MARKER_KIND m{-1, -1, 0, 0};
    if (k >= 0 && k < MARKER_KINDS) m = table()->markers[k];
    return m;
}

// The name placement of a destination; null for a name style outside the table.
bool name_placement(int j, MAP_NAME_PLACEMENT* out)
{
    const int n = g.map.destinations[j].name_style;
    // On failure the output is left untouched, so callers clear it first and get zero offsets.
    if (n < 0 || n >= NAME_PLACEMENTS) return false;
    *out = table()->names[n];
    return true;
}

// The marker kind a destination shows now: its game variable, -1 (none) outside the kinds.
int marker_of(int j)
{
    // Read afresh at each call, so a changed variable shows at once. A value of 16 or more counts
    // as no marker.
    const int32_t k = savegame_var_get(table()->variable_base + j);
    return k >= 0 && k < MARKER_KINDS ? k : -1;
}

int tween_level(TWEEN_SEQUENCE* s) { return tween_holder_value(&s->holder); }

// Runs on the worker. It returns 1 before loading anything if the map number is bad; otherwise it
// works on a copy of the definition, so clamping and animation do not touch the layout table.
int load_job(void*)
{
    g.entry = savegame_var_get(MAP_VAR_DESTINATION);
    const int32_t index = savegame_var_get(MAP_VAR_MAP);
    // A map number outside the table is a broken script: loading fails.
    if (index < 0 || index >= MAP_COUNT) return 1;
    g.map = table()->maps[index];
    // The count is held to the array's size because the loops over destinations index with it
    // directly.
    if (g.map.count < 0) g.map.count = 0;
    if (g.map.count > MAP_DESTINATIONS) g.map.count = MAP_DESTINATIONS;
    for (MAP_DESTINATION& d : g.map.destinations) d.frame = d.timer = 0.0f;
    g.index = index;
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_TITLE, 117);
    screen_load_picture(ARCHIVE_KIND_GRAPHIC, SLOT_MAP, g.map.picture);
    for (int j = 0; j < g.map.count; ++j) {
        const MAP_DESTINATION& d = g.map.destinations[j];
        // Two picture slots and three name slots per destination. Style 3 takes the pictures at
        // offsets 6 and 7 from the first, and name style 3 takes offsets 9 to 11.
        const int slot = SLOT_DESTINATION + 5 * j;
        const int32_t pictures = table()->first_destination_picture, names = table()->first_name_picture;
        if (d.style >= 0 && pictures >= 0) {
            screen_load_picture(ARCHIVE_KIND_UI, slot, pictures + 2 * d.style);
            screen_load_picture(ARCHIVE_KIND_UI, slot + 1, pictures + 2 * d.style + 1);
        }
        if (d.name_style >= 0 && d.name_style < NAME_PLACEMENTS && names >= 0)
            for (int n = 0; n < 3; ++n)
                screen_load_picture(ARCHIVE_KIND_UI, slot + 2 + n, names + 3 * d.name_style + n);
    }
    if (table()->date_digits != -1) screen_load_picture(ARCHIVE_KIND_UI, SLOT_DATE, table()->date_digits);
    // All kinds are loaded, not just those showing now, because the kind is looked up from the
    // game variables while drawing.
    for (int k = 0; k < MARKER_KINDS; ++k) {
        const MAP_MARKER_KIND m = marker_kind(k);
        if (m.picture != -1) screen_load_picture(ARCHIVE_KIND_UI, SLOT_MARKER + k, m.picture);
        if (m.hovered != -1) screen_load_picture(ARCHIVE_KIND_UI, SLOT_MARKER_HOVER + k, m.hovered);
    }
    return 0;
}

void start_music()
{
    // A negative number means the map has no music of its own; channel 0 is then left as it is,
    // here, in fade_out_music and in leave_screen.
    if (g.map.music < 0) return;
    int32_t from = -1, to = -1;
    sound_music_loop_get(g.map.music, &from, &to);
    if (sound_play_entry(0, "music.dat", g.map.music, 1, 100, 0, 0) == 0) sound_start(0, 1, from, to, SOUND_REASON_NONE);
}

void fade_out_music()
{
    CSOUND_MANAGER* m = sound_get_manager();
    if (!m || g.map.music < 0) return;
    // The stop is requested before the fade from 100 to 0 begins, so the channel ends with it.
    snd_channel_set_stop_after_fade(m, 0, 1);
    snd_channel_start_fade(m, 0, 100, 0, 15);
}

// Gives -1 for the title, the date, menu items and no item at all, and also for destination items
// past this map's count.
int destination_of(int item)
{
    const int j = item - MAP_ITEM_DESTINATION;
    return j >= 0 && j < g.map.count ? j : -1;
}

int hovered_destination() { return destination_of(g.screen.hovered); }

// ---- drawing ----

void draw_picture(int target, int slot, int x, int y, int alpha)
{
    int32_t w = 0, h = 0;
    // A picture that was never loaded has no usable size and is skipped, so callers need not check
    // the slot.
    if (gx_texture_size(slot, &w, &h) != 0 || w <= 0 || h <= 0) return;
    gx_draw_sprite(target, slot, x, y, 0, 0, w, h, kBlend, alpha, 0, 0, 0, 0.0f, G2D_P_NONE);
}

void draw_marker(int target, int j, bool hovered)
{
    const int k = marker_of(j);
    if (k < 0) return;
    const MAP_MARKER_KIND m = marker_kind(k);
    if (m.picture == -1 || m.frames <= 0) return;
    // A kind without a hovered picture keeps its normal one under the pointer.
    const int slot = hovered && m.hovered != -1 ? SLOT_MARKER_HOVER + k : SLOT_MARKER + k;
    int32_t w = 0, h = 0;
    // A picture with fewer rows of pixels than frames is rejected, so the row height below is at
    // least 1.
    if (gx_texture_size(slot, &w, &h) != 0 || w <= 0 || h < m.frames) return;
    // Frames are stacked from top to bottom: a height of 120 with 4 frames gives rows of 30, and
    // frame 2 is read from y = 60.
    const int row_h = h / m.frames;
    int frame = int(g.map.destinations[j].frame);
    if (frame < 0 || frame >= m.frames) frame = 0;
    MAP_NAME_PLACEMENT p{};
    name_placement(j, &p);
    // Not tested for null, because draw_destination has already found this same entry; a new
    // caller would have to check it first.
    const HIT_AREA* e = hit_entry(list(), MAP_ITEM_DESTINATION + j);
    gx_draw_sprite(target, slot, e->rect_a.x + p.marker_x, e->rect_a.y + p.marker_y, 0, row_h * frame, w, row_h, kBlend, 0,
                   0, 0, 0, 0.0f, G2D_P_NONE);
}

// Draws the picture, then the marker over it, then the names, which appear only for a hovered
// destination on the live page.
void draw_destination(int target, int j, bool hovered, bool capture)
{
    const HIT_AREA* e = hit_entry(list(), MAP_ITEM_DESTINATION + j);
    if (!e) return;
    const int slot = SLOT_DESTINATION + 5 * j;
    if (!hovered) {
        draw_picture(target, slot, e->rect_a.x, e->rect_a.y, 0);
    } else if (table()->hover_zoom == 1) {
        // The hovered picture grows about its centre by the hover zoom, keeping its aspect.
        int32_t w = 0, h = 0;
        if (gx_texture_size(slot + 1, &w, &h) == 0 && w > 0 && h > 0) {
            // A tween value of 0 or less falls back to 100, so the picture is never stretched to
            // nothing.
            const int zoom = tween_level(&g.hover_zoom) > 0 ? tween_level(&g.hover_zoom) : 100;
            // At 110 percent a width of 200 becomes 220, and the x position moves by (200 - 220) /
            // 2 = -10, so the picture grows evenly to both sides.
            const int zw = w * zoom / 100, zh = h * zoom / 100;
            gx_draw_sprite(target, slot + 1, e->rect_a.x + (w - zw) / 2, e->rect_a.y + (h - zh) / 2, 0, 0, w, h,
                           G2D_KIND_STRETCH_ALPHA | G2D_CLIP_FLAG, zw, zh, 0, 17, 0.0f, G2D_P_NONE);
        }
    } else {
        draw_picture(target, slot + 1, e->rect_a.x, e->rect_a.y, 0);
    }
    draw_marker(target, j, hovered);
    MAP_NAME_PLACEMENT p{};
    if (!hovered || capture || !name_placement(j, &p) || !p.names_shown) return;
    const int level = tween_level(&g.name_fade);
    draw_picture(target, slot + 3, e->rect_a.x + p.name_a_x, e->rect_a.y + p.name_a_y, level);
    draw_picture(target, slot + 4, e->rect_a.x + p.name_b_x, e->rect_a.y + p.name_b_y, level);
}

// The map page; captures leave out the names of the hovered destination.
void draw_page(int target, int hovered, bool capture)
{
    int ww, wh;
    screen_window_size(&ww, &wh);
    if (gx_texture_exists(SLOT_MAP)) gx_draw_fullscreen(target, SLOT_MAP, kBlend, ww, wh);
    const HIT_AREA* title = hit_entry(list(), MAP_ITEM_TITLE);
    // The title follows its own tween and is still hidden in the capture made for the opening
    // zoom.
    if (title && title->w > 0 && title->h > 0) draw_picture(target, SLOT_TITLE, title->rect_a.x, title->rect_a.y, tween_level(&g.title));
    if (table()->date_digits != -1 && gx_texture_exists(SLOT_DATE)) {
        for (int i = 0; i < 2; ++i) {
            const int32_t v = savegame_var_get(MAP_VAR_DATE + i);
            // Values outside 0-99 are left out, so a script can hide either number.
            if (v >= 0 && v <= 99) ui_draw_number(target, SLOT_DATE, -1, MAP_ITEM_DATE + i, 0, v, 0, 0);
        }
    }
    for (int j = 0; j < g.map.count; ++j)
        if (g.shown[j]) draw_destination(target, j, j == hovered, capture);
}

// The page into slot 600 (window size), with one destination shown hovered or none.
void capture_page(int hovered)
{
    int ww, wh;
    screen_window_size(&ww, &wh);
    // The texture is kept between captures and only filled anew.
    if (!gx_texture_exists(SLOT_PAGE)) gx_create_texture(SLOT_PAGE, ww, wh, 0);
    // Cleared first because the page is drawn with blending, and an earlier capture would
    // otherwise show through.
    gx_fill_rgb(SLOT_PAGE, 0, 0, 0);
    draw_page(SLOT_PAGE, hovered, true);
}

void draw_zoom()
{
    int32_t w = 0, h = 0;
    if (gx_texture_size(SLOT_PAGE, &w, &h) != 0 || w <= 0 || h <= 0) return;
    // One percentage sizes both sides, so the capture keeps its proportions.
    const int zoom = tween_level(&g.zoom);
    const int zw = w * zoom / 100, zh = h * zoom / 100;
    int ox = 0, oy = 0;
    if (screen_mode_phase() == PHASE_ZOOM_IN && g.destination >= 0) {
        // The chosen destination moves towards the centre as the zoom goes on.
        const HIT_AREA* e = hit_entry(list(), MAP_ITEM_DESTINATION + g.destination);
        const int p = int(tween_holder_progress(&g.zoom.holder) * 100.0f);
        int ww, wh;
        screen_window_size(&ww, &wh);
        // The shift grows to three times the distance from the destination's centre to the
        // window's centre. With a 1280 window and an entry at x = 400, 80 wide, the distance is
        // 200, so the shift is 300 halfway and 600 at the end. Multiplying before dividing keeps
        // small steps from rounding to 0.
        ox = (ww / 2 - e->w / 2 - e->rect_a.x) * p * 3 / 100;
        oy = (wh / 2 - e->h / 2 - e->rect_a.y) * p * 3 / 100;
    }
    gx_draw_sprite(0, SLOT_PAGE, ox, oy, 0, 0, w, h, G2D_KIND_STRETCH | G2D_CLIP_FLAG, zw, zh, 0, 17, 0.0f, G2D_P_NONE);
    if (screen_mode_phase() == PHASE_ZOOM_IN && g.filter_on) fx_filter_draw(0, 1);
    fx_fade_draw(0);
}

void draw()
{
    const int phase = screen_mode_phase();
    if (phase == PHASE_LOAD) {
        fx_layer4_draw(0, 0);
        wait_icon_draw();
        return;
    }
    if (phase == PHASE_ZOOM_OUT || phase == PHASE_ZOOM_IN) {
        // The zoom phases show just the capture, without the menu or the live page.
        draw_zoom();
        return;
    }
    draw_page(0, hovered_destination(), false);
    const int menu = g.screen.hovered >= MAP_MENU_BASE ? g.screen.hovered - MAP_MENU_BASE : -1;
    sysmenu_draw(0, menu);
    // Drawn after the menu, so that the menu fades together with the page.
    if (phase == PHASE_FADE_IN || phase == PHASE_LEAVE) fx_layer4_draw(0, tween_level(&g.fade));
    if (phase == PHASE_INPUT) help_draw();
}

// ---- phases ----

void start_input()
{
    for (int j = 0; j < g.map.count; ++j) {
        g.shown[j] = savegame_flag_get(table()->flag_base + j);
        // A destination whose flag is off cannot be hit.
        hit_set_enabled(list(), MAP_ITEM_DESTINATION + j, g.shown[j]);
    }
    sysmenu_close();
    // Replaces the hidden key set on entry, so the title comes in once the opening effect is over.
    tween_seq_start(&g.title, TITLE_IN, 1, TWEEN_SEQ_HOLD);
    tween_seq_start(&g.hover_zoom, HOVER_ZOOM, 1, TWEEN_SEQ_HOLD);
    tween_seq_start(&g.name_fade, NAME_IN, 1, TWEEN_SEQ_HOLD);
    screen_set_phase(PHASE_INPUT);
}

void after_load()
{
    // Covers the whole array, not just this map's count: items past the count get an empty
    // rectangle instead of keeping one from the layout.
    for (int j = 0; j < MAP_DESTINATIONS; ++j) {
        const int item = MAP_ITEM_DESTINATION + j;
        const MAP_DESTINATION& d = g.map.destinations[j];
        HIT_RECT r = j < g.map.count ? HIT_RECT{d.x, d.y, d.w, d.h} : HIT_RECT{0, 0, 0, 0};
        // The rectangle has to be set before the item is placed, since the placement works on that
        // item.
        hit_set_rect(list(), item, &r);
        layout_place_item(item, align(item));
        g.shown[j] = j < g.map.count && savegame_flag_get(table()->flag_base + j);
    }
    int ww, wh;
    screen_window_size(&ww, &wh);
    gx_create_texture(SLOT_PAGE, ww, wh, 0);
    fx_fade_reset();
    fx_fade_set_colour(255, 255, 255);
    if (g.entry == -1) {
        start_music();
        tween_seq_start(&g.fade, FADE_IN, 1, TWEEN_SEQ_STOP);
        screen_set_phase(PHASE_FADE_IN);
        return;
    }
    // Taken before the phase changes, because draw_zoom has nothing but this picture to show.
    capture_page(-1);
    start_music();
    tween_seq_start(&g.zoom, ZOOM_OUT, 1, TWEEN_SEQ_STOP);
    // The white fades from 100 to 0 in 30, half the length of the zoom, so the second half of the
    // zoom is clear.
    fx_fade_start(100, 0, 30, 1);
    screen_set_phase(PHASE_ZOOM_OUT);
}

// Prepares the switch but does not make it: the target is kept until poll_leave sees the fade end.
// Clearing the destination variable makes a later entry with that value fade in instead of zooming
// out.
void leave_for(int target)
{
    g.target = target;
    g.destination = -1;
    savegame_var_set(MAP_VAR_DESTINATION, -1);
    hit_set_all_enabled(list(), 0);
    fade_out_music();
    tween_seq_start(&g.fade, FADE_OUT, 1, TWEEN_SEQ_STOP);
    screen_set_phase(PHASE_LEAVE);
}

// The save's thumbnail is the map page, scaled to the save list's thumbnail size into the thumbnail slot.
void capture_thumbnail()
{
    int tw = 0, th = 0, ww = 0, wh = 0;
    saveload_get_thumbnail_size(&tw, &th);
    screen_window_size(&ww, &wh);
    // Captured with nothing hovered, so the thumbnail shows no highlighted destination.
    capture_page(-1);
    if (tw > 0 && th > 0) gx_capture_screen(GX_SLOT_THUMBNAIL, SLOT_PAGE, tw, th, ww, wh, nullptr);
}

// Stores the choice at once, but the game goes on only after poll_zoom_in has finished.
void choose(int j)
{
    if (table()->choice_sound != -1) sysse_play4(table()->choice_sound);
    g.destination = j;
    savegame_var_set(MAP_VAR_DESTINATION, j);
    // The destination is captured in its hovered look, and that is the picture the zoom enlarges.
    capture_page(j);
    hit_set_all_enabled(list(), 0);
    fade_out_music();
    tween_seq_start(&g.zoom, ZOOM_IN, 1, TWEEN_SEQ_STOP);
    // The flash lasts 20 of the zoom's 60, so the filter covers the last 40.
    tween_seq_start(&g.flash, FLASH, 1, TWEEN_SEQ_STOP);
    // The same length as the zoom, so the white is complete just as the zoom ends.
    fx_fade_start(0, 100, 60, 2);
    g.filter_on = 0;
    screen_set_phase(PHASE_ZOOM_IN);
}

void help(int item)
{
    if (table()->help_on != 1) return;
    const int row = destination_of(item) >= 0 ? 592 : 593;
    help_show_lines(row, row, 0);
}

// The order decides what a press means: a menu button first, then the item that opens the menu,
// then a destination, and last a press elsewhere, which closes an open menu bar.
void input(int item, int by_key)
{
    const int decide = game_input_decide_pressed(1) || by_key;
    const int menu = item >= MAP_MENU_BASE ? item - MAP_MENU_BASE : -1;
    if (sysmenu_is_button_item(menu) && decide) {
        const SYSMENU_BUTTON* b = sysmenu_button(menu - SYSMENU_FIRST_BUTTON);
        // A missing button counts as code 0, which does nothing; the press is still used up.
        const int code = b ? b->code : 0;
        if (code == 1) {
            sysse_play1();
            // Has to come before leave_for, while the page can still be captured for the save.
            capture_thumbnail();
            saveload_set_mode(SAVELOAD_FORM_SAVE);
            leave_for(MODE_SAVELOAD);
        } else if (code == 2) {
            saveload_set_mode(SAVELOAD_FORM_LOAD);
            leave_for(MODE_SAVELOAD);
        } else if (code == 3) {
            leave_for(MODE_OPTIONS);
        }
        return;
    }
    if (menu == 2 && decide) {
        if (sysmenu_get_state() == SYSMENU_CLOSED) SysMenu_Open(0);
        return;
    }
    // The arrow keys and the pad's directions step through the shown destinations, so that a player without
    // a mouse can choose one too.
    if (menu < 0 && !sysmenu_bar_open()) game_input_navigate(item);
    const int j = destination_of(item);
    if (j >= 0 && decide) {
        choose(j);
        return;
    }
    // Reached only if no destination took the press.
    if (decide && sysmenu_bar_open() && menu < 0) sysmenu_begin_close(cfg_get_game()->menu_close_sound);
}

void animate_markers(float delta)
{
    for (int j = 0; j < g.map.count; ++j) {
        const int k = marker_of(j);
        // A hidden destination's marker stands still and goes on from the same frame when it is
        // shown.
        if (!g.shown[j] || k < 0) continue;
        const MAP_MARKER_KIND m = marker_kind(k);
        if (m.picture == -1 || m.frames <= 0) continue;
        MAP_DESTINATION& d = g.map.destinations[j];
        d.timer += delta;
        // With a frame time of 6, a timer of 5.9 truncates to 5 and waits, while 6.0 moves on. The
        // timer restarts from 0 and drops the remainder, so a long delta advances one frame at
        // most.
        if (int(d.timer) > m.frame_time - 1) {
            d.timer = 0.0f;
            d.frame += 1.0f;
            if (int(d.frame) >= m.frames) d.frame = 0.0f;
        }
    }
}

// The input phase reads the devices with the system menu; the screen's tweens move while it stays there.
int read_input(SCREEN*)
{
    const float delta = screen_delta();
    int x = 0, y = 0;
    pointer_get_pos(&x, &y, 1);
    int opened = 0;
    const int menu = sysmenu_update(x, y, delta, &opened);
    // The system menu comes first: the destinations are tested only when the pointer is on none of
    // its items. Menu items are shifted by the base so both fit one number range.
    const int hovered = menu >= 0 ? MAP_MENU_BASE + menu : hit_update_hover(list(), x, y);
    int item = game_input_frame_update(hovered);
    int by_key = 0;
    if (screen_idle_after_resume()) {
        game_input_fullscreen_toggle();
        const int mapped = sysmenu_input(MAP_MENU_BASE, item, &by_key);
        // The comparison has to come before the new item is stored below; a change restarts the
        // hover zoom and the names from their beginning.
        if (hovered != g.screen.hovered) {
            tween_seq_start(&g.hover_zoom, HOVER_ZOOM, 1, TWEEN_SEQ_HOLD);
            tween_seq_start(&g.name_fade, NAME_IN, 1, TWEEN_SEQ_HOLD);
            if (destination_of(hovered) >= 0 && table()->hover_sound != -1) sysse_play4(table()->hover_sound);
        }
        g.screen.hovered = hovered;
        help(hovered);
        input(mapped, by_key);
        item = mapped;
    }
    game_input_pad_update(item);
    // The input may just have started a leave or a zoom; the page's tweens and markers then stay
    // as they are.
    if (screen_mode_phase() != PHASE_INPUT) return g.screen.hovered;
    tween_seq_advance(&g.title, delta);
    tween_seq_advance(&g.hover_zoom, delta);
    tween_seq_advance(&g.name_fade, delta);
    animate_markers(delta);
    help_update(delta);
    return g.screen.hovered;
}

// Back on the game screen, whose step goes on in the same frame; after the menu leave the chosen screen
// opens over it at once.
void return_to_game()
{
    CMODE_MANAGER* m = modes();
    // The game screen must be current again before the menu's target is opened over it.
    mode_return_to_game(MODE_MAP);
    if (g.target >= 0 && m) mode_change_now(m, g.target);
}

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    // Map_Init has zeroed the record, but 0 is a valid map, destination and mode target here, so
    // none has to be set as -1.
    g.index = -1;
    g.entry = -1;
    g.destination = -1;
    g.target = -1;
    for (TWEEN_SEQUENCE* s : {&g.fade, &g.zoom, &g.title, &g.hover_zoom, &g.name_fade, &g.flash}) tween_seq_construct(s);
    // The title and the names stay hidden until the map takes input.
    tween_seq_start(&g.title, HIDDEN, 1, TWEEN_SEQ_STOP);
    tween_seq_start(&g.name_fade, HIDDEN, 1, TWEEN_SEQ_STOP);
    sysmenu_init();
    // Marks the game's record as being on the map; poll_zoom_in clears it after a choice, while
    // leaving through the menu keeps it.
    savegame_get_record()->map_word = MODE_MAP;
}

// A result of 0 means the job has finished and the page can be built; 1 ends the frame here, and
// other results keep waiting.
int poll_load(SCREEN*, float)
{
    const int r = screen_poll_loader();
    if (r == 1) return SCREEN_FRAME_DONE;
    if (r == 0) after_load();
    return SCREEN_FRAME_GO_ON;
}

int poll_zoom_out(SCREEN*, float delta)
{
    tween_seq_advance(&g.zoom, delta);
    fx_fade_advance(delta);
    // Input starts when the zoom ends; the shorter white fade is over by then.
    if (!tween_seq_playing(&g.zoom)) start_input();
    return SCREEN_FRAME_GO_ON;
}

int poll_fade_in(SCREEN*, float delta)
{
    if (screen_fade_ended(&g.fade, delta)) start_input();
    return SCREEN_FRAME_GO_ON;
}

int poll_zoom_in(SCREEN*, float delta)
{
    fx_fade_advance(delta);
    tween_seq_advance(&g.zoom, delta);
    if (tween_seq_playing(&g.flash)) {
        tween_seq_advance(&g.flash, delta);
        // Tested right after the advance, so the filter is switched on once, in the frame in which
        // the flash ends.
        if (!tween_seq_playing(&g.flash) && !g.filter_on) {
            g.filter_on = 1;
            fx_filter_set(1, 32);
        }
    }
    if (tween_seq_playing(&g.zoom)) return SCREEN_FRAME_GO_ON;
    // Cleared before going back, so the game's record no longer names the map when its screen
    // resumes.
    savegame_get_record()->map_word = -1;
    return_to_game();
    return SCREEN_FRAME_DONE;
}

int poll_leave(SCREEN*, float delta)
{
    if (!screen_fade_ended(&g.fade, delta)) return SCREEN_FRAME_GO_ON;
    return_to_game();
    return SCREEN_FRAME_DONE;
}

void draw_frame(SCREEN*, float, int) { draw(); }

void leave_screen(SCREEN*)
{
    // Runs over the whole range from 600 to 715, whichever slots this map used.
    for (int slot = SLOT_PAGE; slot <= SLOT_LAST; ++slot) gx_free_texture(slot);
    fx_filter_set(0, 0);
    fx_fade_reset();
    fx_tint_reset();
    // Channel 0 is stopped only if the map had its own music; otherwise the game's music plays on.
    if (g.map.music >= 0) sound_stop_channel(0);
    sound_stop_channel(6);
    sysmenu_close();
}

// Each phase runs its step before the devices are read; only the input phase reads them (read_input).
constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_LOAD, poll_load, nullptr, 1},
    {PHASE_ZOOM_OUT, poll_zoom_out, nullptr, 1},
    {PHASE_INPUT, nullptr, nullptr, 0},
    {PHASE_ZOOM_IN, poll_zoom_in, nullptr, 1},
    {PHASE_FADE_IN, poll_fade_in, nullptr, 1},
    {PHASE_LEAVE, poll_leave, nullptr, 1},
};

}  // namespace

int map_loaded_index() { return g.index; }
int map_destination_shown(int j) { return j >= 0 && j < MAP_DESTINATIONS ? g.shown[j] : 0; }
int map_chosen_destination() { return g.destination; }
float map_marker_frame(int j) { return j >= 0 && j < MAP_DESTINATIONS ? g.map.destinations[j].frame : 0.0f; }

void Map_Init()
{
    // A full reset, so no destination, timer or filter state carries over from an earlier visit.
    g = MAP_STATE{};
    g.screen = SCREEN{.mode = MODE_MAP,
                      .item_count = MAP_ITEMS,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = PHASE_LOAD,
                      .input_phase = PHASE_INPUT,
                      .enter = enter_screen,
                      .read_input = read_input,
                      .draw = draw_frame,
                      .leave = leave_screen};
    screen_take_layout(&g.screen, table());
    screen_enter(&g.screen);
    // Loading needs the worker: without one the map cannot load and the program ends.
    CWORKER_THREAD* w = screen_links()->worker0;
    // Started last, because the worker writes into the record that is cleared at the top.
    if (!w || thread_start_job(w, load_job, nullptr) != 0) screen_quit(1);
}

void Map_Main() { screen_frame(&g.screen); }
void Map_Exit() { screen_leave(&g.screen); }
