// Manual screen: page pictures for the window size, page buttons, decorations and the close button.
#include "Classes/mode/manual_screen.h"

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
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/shared_background.h"
#include "engine/base/mode_manager.h"
#include "engine/base/tween.h"

namespace {

// Shows picture pages one at a time, using two texture slots so that the old page stays on screen
// while the next one loads. The shared pictures load first; then start_page_load runs a worker job
// for the page, and page_loaded swaps the slots and starts a fade. After that handle_input takes
// over, until a page turn starts the load again or closing starts the fade-out. The steps share
// the record g, in which the page number changes before its picture has arrived.
constexpr int STYLE_BUTTONS = 1, STYLE_KEYS = 2, STYLE_PREV_NEXT = 5;
// Slots 601 and 602 are the page pair, used in turn through g.slot. The four from 603 on must stay
// consecutive, because manual_screen_job fills them in a loop.
constexpr int SLOT_TITLE_BACKGROUND = 600, SLOT_PAGE = 601, SLOT_PAGE_BUTTONS = 603, SLOT_DECORATIONS = 604,
              SLOT_CLOSE = 605, SLOT_CLOSE_HOVER = 606;
constexpr int PHASE_LOAD = 0, PHASE_PAGE = 1, PHASE_FADE_IN = 2, PHASE_INPUT = 3, PHASE_FADE_OUT = 4;
constexpr int UNDERLAY_NONE = 0, UNDERLAY_GAME = 1, UNDERLAY_TITLE = 2;

constexpr TWEEN_KEY FIRST_FADE_IN[] = {{0, 256, 20, 0}};
constexpr TWEEN_KEY PAGE_FADE_IN[] = {{0, 256, 12, 0}};
constexpr TWEEN_KEY FADE_OUT[] = {{256, 0, 20, 0}};
// The alpha of a hovered button swings from 0 to -96 and back, and advance_fade_in starts it as a
// loop.
constexpr TWEEN_KEY HOVER[] = {{0, -96, 30, TWEEN_SMOOTH}, {-96, 0, 30, TWEEN_SMOOTH}};

struct MANUAL_STATE {
    SCREEN screen;
    int32_t page;
    int32_t shown;       // a page picture is shown
    int32_t slot;        // which of the two page slots holds it
    int32_t load_page;   // the page the page job loads (read by the worker)
    int32_t underlay;
    // 1 until the first fade-in has ended. It selects the longer fade and puts the fade layer over
    // the whole screen instead of under the buttons.
    int32_t first_fade;
    TWEEN_SEQUENCE fade, hover;
};
MANUAL_STATE g;

MANUAL_CONFIG* table() { return cfg_get_manual(); }
CHIT_AREA_LIST* list() { return hit_list_global(); }
CMODE_MANAGER* modes() { return screen_links()->modes; }
int style() { return table()->page_style; }
// The layout's page count is held to 1-8: 0 gives 1 and 12 gives 8. This keeps page numbers inside
// the page tables and page items below the decorations, which start at item 8.
int pages()
{
    const int n = table()->page_count;
    return n < 1 ? 1 : n > MANUAL_PAGES ? MANUAL_PAGES : n;
}

void start_page_load()
{
    // Nothing can be hit until page_loaded calls enable_items again.
    hit_set_all_enabled(list(), 0);
    // The worker reads this copy, so it has to be set before the job starts.
    g.load_page = g.page;
    screen_set_phase(PHASE_PAGE);
    wait_icon_start(1000);
    if (screen_start_job(manual_load_job) != 0) screen_quit(1);
}

// Starts from everything disabled and enables what the page style allows for g.page, so it has to
// run again after each page change.
void enable_items()
{
    CHIT_AREA_LIST* l = list();
    hit_set_all_enabled(l, 0);
    if (style() == STYLE_BUTTONS) {
        // The current page's own button stays off: with 4 pages and page 2 showing, items 0, 1 and
        // 3 can be hit.
        for (int j = 0; j < pages(); ++j) hit_set_enabled(l, j, j != g.page);
    } else if (style() == STYLE_PREV_NEXT) {
        // In this style item 0 goes back and item 1 goes forward, and each is off at its end of
        // the manual.
        hit_set_enabled(l, 0, g.page > 0);
        hit_set_enabled(l, 1, g.page < pages() - 1);
    }
    hit_set_enabled(l, MANUAL_ITEM_CLOSE, manual_close_allowed());
}

// Callers may pass the current page plus or minus 1 unchecked: a page out of range, or the one
// already shown, is dropped here without a sound.
void turn_to(int page)
{
    if (page < 0 || page >= pages() || page == g.page) return;
    sysse_play3();
    g.page = page;
    start_page_load();
}

void close_manual()
{
    sysse_play2();
    hit_set_all_enabled(list(), 0);
    tween_seq_start(&g.fade, FADE_OUT, 1, TWEEN_SEQ_STOP);
    screen_set_phase(PHASE_FADE_OUT);
}

void handle_input(int item)
{
    const int s = style();
    // Any other style value leaves the manual without page turning.
    const bool pages_by_keys = s == STYLE_BUTTONS || s == STYLE_KEYS || s == STYLE_PREV_NEXT;
    game_input_navigate(item);
    const int action = game_input_menu_action();
    if (pages_by_keys && (action == 10 || action == 11)) {
        turn_to(g.page + (action == 10 ? -1 : 1));
        return;
    }
    if (pages_by_keys) {
        if (const int dir = game_input_page_key(1)) {
            turn_to(g.page + dir);
            return;
        }
    }
    const int decide = game_input_decide_pressed(1) && item >= 0 && hit_is_enabled(list(), item);
    // A decision on a page item ends the input here even in the key style, where such an item
    // turns nothing.
    if (decide && item < MANUAL_PAGES) {
        if (s == STYLE_BUTTONS) turn_to(item);
        else if (s == STYLE_PREV_NEXT && item <= 1) turn_to(g.page + (item == 0 ? -1 : 1));
        return;
    }
    // Cancel closes the manual even while the close button is held back.
    if ((decide && item == MANUAL_ITEM_CLOSE) || game_input_cancel_pressed(1) || game_input_idle_state() == 2) {
        close_manual();
        return;
    }
    // Compared with the hovered item kept in the screen record, so that resting on an item does
    // not repeat the sound.
    if (item >= 0 && item != g.screen.hovered) sysse_play4();
}

// Away from items 0, 1 and the close button the text belongs to the page: page 3 shows row 597.
// The eight page rows end at 601, just before the two rows of the close button.
void help(int item)
{
    if (table()->help_on != 1) return;
    if (item == 0) help_show_lines(item, 604, 0);
    else if (item == 1) help_show_lines(item, 605, 0);
    else if (item == MANUAL_ITEM_CLOSE)
        help_show_lines(item, savegame_var_get(MANUAL_VAR_FROM) == MANUAL_FROM_TITLE ? 602 : 603, 0);
    else help_show_lines(-2, 594 + g.page, g.page);
    gx_reset_viewport();
}

// Called twice per frame: layer 0 lies under the page buttons and layer 1 over them. A
// decoration's first user word names its page, with -1 for all pages; the second names its layer.
void draw_decorations(int layer)
{
    for (int i = MANUAL_ITEM_DECORATION; i < MANUAL_ITEM_CLOSE; ++i) {
        const HIT_AREA* e = hit_entry(list(), i);
        if (!e || e->user_word[1] != layer || (e->user_word[0] != -1 && e->user_word[0] != g.page)) continue;
        screen_draw_item_look(SLOT_DECORATIONS, i, 0, 0);
    }
}

void draw_page_buttons(int hovered)
{
    const int hover_alpha = tween_value_int(&g.hover.tween);
    // Looks are 0 normal, 1 hovered, 2 the current page and 3 disabled. The pulsing alpha applies
    // to look 1, and there only to buttons the layout marks as fading.
    auto button = [&](int j, int look) {
        const int fades = j < MANUAL_PAGES && table()->button_fades[j] != 0;
        screen_draw_item_look(SLOT_PAGE_BUTTONS, j, look, look == 1 && fades ? hover_alpha : 0);
    };
    if (style() == STYLE_BUTTONS) {
        for (int j = 0; j < pages(); ++j) button(j, j == g.page ? 2 : hovered == j ? 1 : 0);
    } else if (style() == STYLE_PREV_NEXT) {
        for (int j = 0; j < 2; ++j) button(j, !hit_is_enabled(list(), j) ? 3 : hovered == j ? 1 : 0);
    }
}

void draw_manual(float delta, int hovered)
{
    const int phase = screen_mode_phase();
    int ww, wh;
    screen_window_size(&ww, &wh);
    if (g.underlay == UNDERLAY_GAME) game_draw_under_screen();
    else if (g.underlay == UNDERLAY_TITLE) shared_background_draw();
    const int page_slot = SLOT_PAGE + g.slot;
    // With a screen underneath, the page is blended over it; without one it is drawn without the
    // blend flag.
    if (g.shown && gx_texture_exists(page_slot))
        gx_draw_fullscreen(0, page_slot, (g.underlay ? G2D_KIND_BLEND : 0) | G2D_CLIP_FLAG, ww, wh);
    draw_decorations(0);
    const bool fading = phase == PHASE_LOAD || phase == PHASE_PAGE || phase == PHASE_FADE_IN;
    // On a page turn the fade lies over the page and the lower decorations but under the buttons,
    // which stay visible. The value 256 leaves the old page in view until the new one has loaded.
    if (!g.first_fade && fading) fx_layer4_draw(0, phase == PHASE_FADE_IN ? tween_value_int(&g.fade.tween) : 256);
    draw_page_buttons(hovered);
    draw_decorations(1);
    if (manual_close_allowed()) {
        if (const HIT_AREA* e = hit_entry(list(), MANUAL_ITEM_CLOSE)) {
            const int alpha = pointer_fade_alpha(pointer_fade_global(), 0);
            screen_draw_slot(hovered == MANUAL_ITEM_CLOSE ? SLOT_CLOSE_HOVER : SLOT_CLOSE, e->rect_a.x, e->rect_a.y, alpha);
        }
    }
    // On entry the fade covers the buttons as well, and the value 0 keeps everything hidden while
    // the first page loads.
    if (g.first_fade && fading) fx_layer4_draw(0, phase == PHASE_FADE_IN ? tween_value_int(&g.fade.tween) : 0);
    if (phase == PHASE_FADE_OUT) fx_layer4_draw(0, tween_value_int(&g.fade.tween));
}

}  // namespace

int manual_screen_job(void*)
{
    for (int i = 0; i < 4; ++i) screen_load_picture(ARCHIVE_KIND_UI, SLOT_PAGE_BUTTONS + i, 118 + i);
    return 0;
}

// Loads into the page slot that is not on display: 602 while g.slot is 0, 601 while it is 1. The
// picture being drawn is left alone, and page_loaded makes the new one current.
int manual_load_job(void*)
{
    const int page = g.load_page;
    const int logical = table()->pages[page];
    const int entry = shared_background_entry(table()->page_variants[page], logical, logical);
    const int slot = SLOT_PAGE + 1 - g.slot;
    gx_free_texture(slot);
    screen_load_picture(ARCHIVE_KIND_UI, slot, entry);
    return 0;
}

// The button is held back only if the layout asks for it, the manual came from neither the title
// nor the extras menu, and the last page is not showing. With 4 pages that means pages 0 to 2.
int manual_close_allowed()
{
    const int from = savegame_var_get(MANUAL_VAR_FROM);
    return table()->close_on_last_page == 0 || from == MANUAL_FROM_TITLE || from == MANUAL_FROM_EXTRAS ||
                   g.page == pages() - 1
               ? 1
               : 0;
}

int manual_keeps_title_screen()
{
    CMODE_MANAGER* m = modes();
    return m && mode_manager_requested(m) == MODE_MANUAL && table()->over_opener != 0 ? 1 : 0;
}

namespace {

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    tween_seq_construct(&g.fade);
    tween_seq_construct(&g.hover);
    g.shown = 0;
    g.slot = 0;
    g.page = 0;
    g.first_fade = 1;
    // A call from the script leaves the game screen as the caller; a switch leaves it as the previous mode.
    CMODE_MANAGER* m = modes();
    const int caller = m ? mode_manager_caller(m) : -1;
    const int previous = m ? mode_manager_previous(m) : -1;
    int from = caller != -1 ? caller : previous;
    // The title's menu switches here without marking the variable; the manual marks it itself.
    if (caller == -1 && previous == MODE_TITLE) savegame_var_set(MANUAL_VAR_FROM, MANUAL_FROM_TITLE);
    // Settled from the real opener, before an unregistered one is replaced by the title as the
    // return target.
    g.underlay = UNDERLAY_NONE;
    if (table()->over_opener != 0)
        g.underlay = from == MODE_TITLE ? UNDERLAY_TITLE : from == MODE_GAME ? UNDERLAY_GAME : UNDERLAY_NONE;
    // The screen the manual returns to when the script did not call it.
    if (!screen_registered(from) || from == MODE_MANUAL) from = MODE_TITLE;
    g.screen.target = from;
}

// Runs when the shared pictures are in and moves straight on to the first page's load.
int loader_done()
{
    screen_fade_colour_from_config();
    start_page_load();
    return 0;
}

int page_loaded()
{
    // The old page is freed only now, after its replacement has arrived; g.slot must still name
    // the old slot here.
    gx_free_texture(SLOT_PAGE + g.slot);
    g.slot = 1 - g.slot;
    g.shown = 1;
    enable_items();
    tween_seq_start(&g.fade, g.first_fade ? FIRST_FADE_IN : PAGE_FADE_IN, 1, TWEEN_SEQ_STOP);
    screen_set_phase(PHASE_FADE_IN);
    return 0;
}

int poll_load(SCREEN*, float) { return screen_poll_load(loader_done); }
int poll_page(SCREEN*, float) { return screen_poll_load(page_loaded); }

void update_tweens(SCREEN*, float delta) { tween_seq_advance(&g.hover, delta); }

int advance_fade_in(SCREEN*, float delta)
{
    // The flag is cleared only after the fade has ended, because draw_manual reads it throughout
    // the fade to place the layer.
    if (screen_fade_ended(&g.fade, delta)) {
        g.first_fade = 0;
        tween_seq_start(&g.hover, HOVER, 2, TWEEN_SEQ_LOOP);
        screen_set_phase(PHASE_INPUT);
    }
    return SCREEN_FRAME_GO_ON;
}

void draw_frame(SCREEN* s, float delta, int phase)
{
    // Outside the input phase no item is passed as hovered, so no button lights up during a load
    // or a fade.
    draw_manual(delta, phase == PHASE_INPUT ? s->hovered : -1);
    if (phase == PHASE_INPUT) help_draw();
    if (phase == PHASE_LOAD || phase == PHASE_PAGE) wait_icon_draw();
}

void leave_screen(SCREEN*)
{
    for (int slot = SLOT_PAGE_BUTTONS; slot <= SLOT_CLOSE_HOVER; ++slot) gx_free_texture(slot);
    // Slot 600 is released here too, although nothing in this screen fills it: the title leaves
    // its background there when the manual is drawn over it.
    for (int slot = SLOT_TITLE_BACKGROUND; slot <= SLOT_PAGE + 1; ++slot) gx_free_texture(slot);
}

constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_LOAD, poll_load, nullptr, 0},
    {PHASE_PAGE, poll_page, nullptr, 0},
    {PHASE_FADE_IN, nullptr, advance_fade_in, 0},
    {PHASE_INPUT, nullptr, screen_advance_help, 0},
    {PHASE_FADE_OUT, nullptr, screen_advance_fade_out, 0},
};

}  // namespace

void Manual_Init()
{
    // Only the screen record is replaced here; the remaining state is reset by enter_screen, and
    // the page to load is set when its job starts.
    g.screen = SCREEN{.mode = MODE_MANUAL,
                      .item_count = MANUAL_ITEMS,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = PHASE_LOAD,
                      .input_phase = PHASE_INPUT,
                      .load = manual_screen_job,
                      .enter = enter_screen,
                      .help = help,
                      .input = handle_input,
                      .update = update_tweens,
                      .draw = draw_frame,
                      .leave = leave_screen,
                      .fade = &g.fade};
    screen_take_layout(&g.screen, table());
    screen_enter(&g.screen);
}

void Manual_Main() { screen_frame(&g.screen); }
void Manual_Exit() { screen_leave(&g.screen); }

int manual_page() { return g.page; }
int manual_page_count() { return pages(); }
int manual_underlay() { return g.underlay; }
