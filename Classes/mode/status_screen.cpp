// Status screen: text lines from game variables over an own background or over the game screen.
#include "Classes/mode/status_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "engine/base/sound_manager.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/g2d.h"
#include "engine/graphics/view_fit.h"

namespace {

// The 64 text textures take slots 601 to 664 and end just below the decoration at 665.
// leave_screen frees by these ranges, so a larger STATUS_TEXTS would run into the decoration
// slots.
constexpr int SLOT_BACKGROUND = 600, SLOT_TEXT = 601, SLOT_DECORATION = 665, SLOT_CLOSE = 666,
              SLOT_CLOSE_HOVER = 667;
constexpr int SCREEN_FONT_SLOT = 3;
constexpr int MUSIC_NONE = -1, MUSIC_KEEP = -2;
constexpr int PHASE_LOAD = 0, PHASE_FADE_IN = 1, PHASE_INPUT = 2, PHASE_FADE_OUT = 3;
// The first key fades in from 0 to 256, the second fades out again. 0 is fully covered and 256
// fully clear.
constexpr TWEEN_KEY FADE_KEYS[2] = {{0, 256, 15, 0}, {256, 0, 15, 0}};

struct STATUS_STATE {
    SCREEN screen;
    // Copied from the layout once on entry, so that the load job and the drawing agree for the
    // whole visit.
    int32_t over_game;
    int32_t music;  // the entry playing for the screen, or none / keep
    // A slot is drawn only when its flag is set; the flag stays 0 for empty, disabled or failed
    // lines.
    int32_t used[STATUS_TEXTS];  // texture 601 + k holds record k's text
    TWEEN_SEQUENCE fade;
};
STATUS_STATE g;

STATUS_CONFIG* table() { return cfg_get_status(); }
const STATUS_TEXT& record(int k) { return table()->texts[k]; }
CHIT_AREA_LIST* list() { return hit_list_global(); }

// The music list holds a count and up to four entries; a damaged count reads no further than that.
int pick_music() { return cfg_pick_list(&table()->music, 4); }

// Tells whether channel 0 plays something this screen started. Only then may leaving fade or stop
// it; with none or keep, the music that was already playing is left alone.
bool music_owned() { return g.music != MUSIC_NONE && g.music != MUSIC_KEEP; }

void start_music()
{
    g.music = table()->music.values[0] == MUSIC_KEEP ? MUSIC_KEEP : pick_music();
    if (!music_owned()) return;
    // music_owned takes any value but -1 and -2 as an entry. Another negative number is turned
    // into MUSIC_NONE here, so that it neither reaches the archive nor makes the exit stop channel
    // 0.
    if (g.music < 0) {
        g.music = MUSIC_NONE;
        return;
    }
    int32_t from = -1, to = -1;
    sound_music_loop_get(g.music, &from, &to);
    // The loop points are applied only when the entry was loaded into channel 0; a failure leaves
    // the screen silent but working.
    if (sound_play_entry(0, "music.dat", g.music, 1, 100, 0, 0) == 0) sound_start(0, 1, from, to, SOUND_REASON_NONE);
}

void draw_look(int slot, int item, int look, int alpha)
{
    // The place on screen comes from the item's placed rectangle, the picture part from the chosen
    // look. An item the list does not have is skipped.
    const HIT_AREA* e = hit_entry(list(), item);
    if (!e) return;
    const HIT_SOURCE_RECT& r = e->looks[look];
    screen_draw_part(slot, e->rect_a.x, e->rect_a.y, r.x, r.y, r.w, r.h, alpha);
}

// The game's scene under the screen: objects of the first plane, tint and fade.
void draw_game_background()
{
    gx_clear_screen();
    int x = 0, y = 0;
    layout_get_centring_offset(&x, &y);
    gobj_draw_all(GOBJ_LAYER1, -1, x, y);
    gx_reset_viewport();
    fx_tint_draw(GX_SLOT_SCREEN);
    fx_fade_draw(GX_SLOT_SCREEN);
    gx_reset_viewport();
}

void draw_items(int hovered, int alpha)
{
    // Items 0 to 31 are decorations cut from one picture, 32 is the close button and the text
    // items follow from 33.
    for (int i = 0; i < STATUS_ITEM_CLOSE; ++i) draw_look(SLOT_DECORATION, i, 0, alpha);
    for (int k = 0; k < STATUS_TEXTS; ++k) {
        const HIT_AREA* e = hit_entry(list(), STATUS_ITEM_TEXT + k);
        if (g.used[k] && e) screen_draw_slot(SLOT_TEXT + k, e->rect_a.x, e->rect_a.y, alpha);
    }
    pointer_fade_draw_item(pointer_fade_global(), 0, hovered == STATUS_ITEM_CLOSE ? SLOT_CLOSE_HOVER : SLOT_CLOSE,
                           STATUS_ITEM_CLOSE, alpha);
}

void show_help(int item)
{
    if (table()->help_on != 1) return;
    // Every item other than the close button, no item included, gets the general row 661.
    const int row = item == STATUS_ITEM_CLOSE ? 662 : 661;
    help_show(row, cfg_text(row, 0), 0);
}

}  // namespace

const char* status_item_text(int k, char* buffer, int size)
{
    if (!buffer || size <= 0) return "";
    buffer[0] = 0;
    if (k < 0 || k >= STATUS_TEXTS || record(k).disabled == 0xFF) return buffer;
    // Record k reads variable base + k: with base 100, record 5 reads variable 105. Numbers
    // outside 0 to 2047 give an empty text.
    const int variable = table()->variable_base + k;
    if (variable < 0 || variable >= 2048) return buffer;
    const int32_t value = savegame_var_get(variable);
    // If the variable holds 7, kind 0 shows configuration text 7, and kind 1 shows the value of
    // variable 7 as a decimal number. Other kinds show nothing.
    switch (record(k).kind) {
    case 0:
        // A configuration text number; a text that does not exist shows nothing.
        if (value >= 0) screen_copy_text(buffer, (size_t)size, cfg_text_flat(value), CFG_TEXT_BYTES);
        break;
    case 1:
        // The number of another game variable, whose value is shown.
        if (value >= 0 && value < 2048) std::snprintf(buffer, (size_t)size, "%d", savegame_var_get(value));
        break;
    default: break;
    }
    return buffer;
}

// Runs on worker 0, or directly in enter_screen when the worker cannot take it. It reads
// over_game, which must therefore be set before the job starts. Picture results are ignored, so a
// missing picture does not stop the screen.
int status_load_thread(void*)
{
    if (!g.over_game) {
        int ww, wh, dw, dh;
        screen_window_size(&ww, &wh);
        layout_get_design_size(&dw, &dh);
        screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACKGROUND,
                            reslist_choose(table()->background_variants, 8, ww, wh, dw, dh, 127));
    }
    // Entries 128, 129 and 130 go to slots 665, 666 and 667: decoration, close button and its
    // hovered look.
    for (int i = 0; i < 3; ++i) screen_load_picture(ARCHIVE_KIND_UI, SLOT_DECORATION + i, 128 + i);
    const uint8_t* c = cfg_get_system()->fade_rgba;
    fx_layer4_set_colour(c[0], c[1], c[2], c[3]);
    return 0;
}

int status_render_items()
{
    // Cleared before the font is loaded, so a missing font leaves no line marked as drawable.
    std::fill(std::begin(g.used), std::end(g.used), 0);
    if (screen_load_bitmap_font(SCREEN_FONT_SLOT, table()->font) != 0) return 1;
    for (int k = 0; k < STATUS_TEXTS; ++k) {
        char text[CFG_TEXT_BYTES];
        if (!status_item_text(k, text, sizeof text)[0]) continue;
        const STATUS_TEXT& r = record(k);
        // The text is laid out twice. This pass only measures: the pen position after it gives the
        // size of the texture that the second pass draws into.
        gxfont_draw_text(0, 0, 0, 0, 1, nullptr, text, r.flags, r.text_rgb[0], r.text_rgb[1], r.text_rgb[2],
                         r.edge_rgb[0], r.edge_rgb[1], r.edge_rgb[2], SCREEN_FONT_SLOT, 0, 0, 0, 1);
        int32_t w = 0, h = 0;
        gxfont_pen_position(&w, &h);
        const int slot = SLOT_TEXT + k;
        // A line without extent or without a texture is skipped and its flag stays 0; the other
        // lines are still rendered.
        if (w <= 0 || h <= 0 || gx_create_texture(slot, w, h, 0) != 0) continue;
        gxfont_draw_text(0, slot, 0, 0, 0, nullptr, text, r.flags, r.text_rgb[0], r.text_rgb[1], r.text_rgb[2],
                         r.edge_rgb[0], r.edge_rgb[1], r.edge_rgb[2], SCREEN_FONT_SLOT, 0, 0, 0, 0);
        g.used[k] = 1;
    }
    // The lines are now finished textures, so the font is not needed while the screen is shown.
    gxfont_unload(0, SCREEN_FONT_SLOT);
    return 0;
}

void status_leave()
{
    sysse_play2();
    if (music_owned()) {
        if (CSOUND_MANAGER* m = sound_get_manager()) {
            // The channel is told to stop after its fade before the fade begins. The volume goes
            // from 100 to 0 over 15, the same length as the picture's fade-out.
            snd_channel_set_stop_after_fade(m, 0, 1);
            snd_channel_start_fade(m, 0, 100, 0, 15);
        }
    }
    tween_seq_start(&g.fade, &FADE_KEYS[1], 1, TWEEN_SEQ_STOP);
    screen_set_phase(PHASE_FADE_OUT);
}

void status_handle_input(int item)
{
    // The close button needs the pointer on it, while cancel leaves from anywhere. Returning here
    // also keeps the hover sound from playing over the leaving sound.
    if ((item == STATUS_ITEM_CLOSE && game_input_decide_pressed(1)) || game_input_cancel_pressed(1)) {
        status_leave();
        return;
    }
    // The sound plays only on the move onto another item; resting on one or moving off to nothing
    // is silent.
    if (item != g.screen.hovered && item >= 0) sysse_play4();
}

namespace {

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    tween_seq_construct(&g.fade);
    g.over_game = table()->over_game == 1;
    // The word is set on entry from over_game and cleared again in leave_screen.
    syssave_set_word(g.over_game);
    g.music = MUSIC_NONE;
    std::fill(std::begin(g.used), std::end(g.used), 0);
    // A worker that cannot take the job leaves it to this thread.
    CWORKER_THREAD* w = screen_links()->worker0;
    if (!w || thread_start_job(w, status_load_thread, nullptr) != 0) status_load_thread(nullptr);
}

// Runs once the load job is done, since the text textures must be made on the main thread. A
// missing font returns 1 before input, music or fade are started.
int loaded()
{
    if (status_render_items() != 0) return 1;
    hit_set_enabled(list(), STATUS_ITEM_CLOSE, 1);
    start_music();
    tween_seq_start(&g.fade, &FADE_KEYS[0], 1, TWEEN_SEQ_STOP);
    screen_set_phase(PHASE_FADE_IN);
    return 0;
}

int poll_load(SCREEN*, float) { return screen_poll_load(loaded); }

int advance_fade_in(SCREEN*, float delta)
{
    if (screen_fade_ended(&g.fade, delta)) screen_set_phase(PHASE_INPUT);
    return SCREEN_FRAME_GO_ON;
}

void draw_frame(SCREEN* s, float, int phase)
{
    const int fade = tween_holder_value(&g.fade.holder);
    if (phase == PHASE_LOAD) {
        if (g.over_game) draw_game_background();
        else fx_layer4_draw(GX_SLOT_SCREEN, 0);
        wait_icon_draw();
    } else if (g.over_game) {
        // Over the game the scene stays; only the status lines fade.
        draw_game_background();
        // Over the game there is no covering layer, so the fade value is turned into an alpha for
        // the items themselves. The input phase uses plain alpha 0.
        draw_items(s->hovered, phase == PHASE_INPUT ? 0 : gx_alpha_clamp(fade));
    } else {
        int ww, wh;
        screen_window_size(&ww, &wh);
        if (gx_texture_exists(SLOT_BACKGROUND))
            gx_draw_fullscreen(0, SLOT_BACKGROUND, G2D_KIND_BLEND | G2D_CLIP_FLAG, ww, wh);
        draw_items(s->hovered, 0);
        // Drawn after the background and items, so that the colour layer covers both while the
        // screen fades.
        if (phase != PHASE_INPUT) fx_layer4_draw(GX_SLOT_SCREEN, fade);
    }
    if (phase == PHASE_INPUT) help_draw();
}

void leave_screen(SCREEN*)
{
    // The two loops together free slots 600 to 667, whether or not each was filled during this
    // visit.
    for (int s = SLOT_DECORATION; s <= SLOT_CLOSE_HOVER; ++s) gx_free_texture(s);
    for (int s = SLOT_BACKGROUND; s < SLOT_DECORATION; ++s) gx_free_texture(s);
    // Ends the music even if its fade has not run out yet. Kept music plays on.
    if (music_owned()) sound_stop_channel(0);
    // The shared-background flag was the screen's own; the next screen sets its own.
    syssave_set_word(0);
}

constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_LOAD, poll_load, nullptr, 0},
    {PHASE_FADE_IN, nullptr, advance_fade_in, 0},
    {PHASE_INPUT, nullptr, screen_advance_help, 0},
    {PHASE_FADE_OUT, nullptr, screen_advance_fade_out, 0},
};

}  // namespace

void Status_Init()
{
    // The whole record is rebuilt on every entry, so the phase and the hovered item of an earlier
    // visit do not carry over.
    g.screen = SCREEN{.mode = MODE_STATUS,
                      .item_count = STATUS_ITEMS,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = PHASE_LOAD,
                      .input_phase = PHASE_INPUT,
                      .enter = enter_screen,
                      .help = show_help,
                      .input = status_handle_input,
                      .read_input = screen_read_input_pointer,
                      .draw = draw_frame,
                      .leave = leave_screen,
                      .fade = &g.fade,
                      // Called by the script it goes back where the game stopped; switched to from the game's
                      // menu it asks for the game screen again, which resumes the running game.
                      .target = MODE_GAME};
    screen_take_layout(&g.screen, table());
    screen_enter(&g.screen);
}

void Status_Main() { screen_frame(&g.screen); }
void Status_Exit() { screen_leave(&g.screen); }
