// Name entry screen: a grid of characters, a digit pad or keyboard text boxes.
#include "Classes/mode/name_entry_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "Classes/component/archive_slots.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/text_input.h"
#include "Classes/mode/menu_screen.h"
#include "Classes/mode/message_dialog.h"
#include "Classes/mode/screen_kit.h"
#include "Classes/mode/screen_util.h"
#include "Classes/mode/screens.h"
#include "Classes/mode/text_field.h"
#include "Classes/script/message_window.h"
#include "engine/base/sound_manager.h"
#include "engine/base/worker_thread.h"
#include "engine/graphics/font_render.h"
#include "engine/graphics/g2d.h"
#include "engine/graphics/view_fit.h"
#include "engine/script/script_vm.h"

namespace {

// Runs a name or number entry screen as a chain of phases: load, fade in, input, fade out, with a
// dialog phase that returns to input. In the grid and number kinds the entry is a row of (cell,
// page) pairs. Every non-empty cell is rendered once into its own texture, and both the grid and
// the name line draw from those textures. In the box kinds the text field and text input
// components hold the text, and this code moves focus and limits between them. The shared state is
// g, reset on entry, filled by the load job, edited by the input handlers and read out by the
// commit.
constexpr int VAR_CHANGED = 2038, VAR_STRING = 2040, VAR_MAX = 2041, VAR_KIND = 2042, VAR_STRING2 = 2043,
              VAR_MAX2 = 2044, VAR_FONT = 2045;
// The cells take 90 slots for each of three pages, 600 to 869, so they end right below the
// background at 870. Slots 871 to 875 are filled in this order by the load job with pictures 107
// to 111, so the order of these constants matters.
constexpr int SLOT_CELL = 600, SLOT_BACKGROUND = 870, SLOT_BUTTONS = 871, SLOT_PAD = 872, SLOT_BOX_FRAME = 873,
              SLOT_DECORATION = 874, SLOT_CURSOR = 875;
constexpr int SCREEN_FONT_SLOT = 3;
// A game value must name a string from 0 to 7; replacement_string and store_string both check this
// before they touch the array.
constexpr int STRING_COUNT = 8, STRING_BYTES = 128;
// A name of this many characters, two bytes each, still fits a replacement string with its end mark.
constexpr int MAX_COUNT_LIMIT = (STRING_BYTES - 1) / 2;
// PHASES at the end ties these numbers to their handlers. The dialog phase is entered only through
// open_dialog, which also records where to go back to.
constexpr int PHASE_LOAD = 0, PHASE_FADE_IN = 1, PHASE_INPUT = 2, PHASE_FADE_OUT = 3, PHASE_DIALOG = 4;
// Passed to the dialog and handed back with the answer, so poll_dialog can tell a plain notice,
// whose answer has no effect, from the reset question.
constexpr int DIALOG_NOTICE = 0, DIALOG_RESET = 1;

// The first key opens the screen, the second closes it. The load phase draws the cover layer at 0,
// the value the first key starts from, so the change of phase makes no jump.
constexpr TWEEN_KEY FADE_KEYS[2] = {{0, 256, 15, 0}, {256, 0, 15, 0}};
// An alpha offset for the cells: -255 is invisible, 0 is the texture as it is.
constexpr TWEEN_KEY PAGE_KEY = {-255, 0, 15, 0};
// One turn of the looping cursor: dim to half, come back, then rest at full strength for as long
// as either change took.
constexpr TWEEN_KEY BLINK_KEYS[3] = {{0, -128, 15, 0}, {-128, 0, 15, 0}, {0, 0, 15, 0}};

struct NAME_ENTRY_STATE {
    SCREEN screen;  // its hovered: the item chosen last frame (the pointer's or the pad's)
    // Always one of the four NAME_KIND values: enter_screen turns a game value outside 0 to 3 into
    // the grid kind.
    int32_t kind;
    // Recorded with each typed cell, as a cell number alone does not identify a character. Number
    // entry stays on page 2.
    int32_t page;
    // Empty positions may lie between filled ones. The drawing skips such a hole, while
    // name_entry_text and pairs_number stop at the first one.
    int16_t pairs[NAME_ENTRY_MAX_CHARS][2];  // cell, page; -1 empty
    // The position the next character goes to, from 0 to max_count - 1. It rests on the last
    // position once the name is full.
    int32_t insert;
    // Between 1 and 63, so it always stays inside the 64 pairs.
    int32_t max_count;
    int32_t string_index;  // replacement string of the (first) name, -1 none
    // Read by poll_dialog when the dialog is answered; open_dialog sets it to the input phase.
    int32_t dialog_return_phase;
    // The first drives the cover layer, the second the alpha of the cells, the third the cursor.
    // All three are constructed on entry, before anything starts or reads them.
    TWEEN_SEQUENCE fade, page_anim, blink;
};
// The load job may run on a worker and writes max_count, pairs and insert here. Until the load
// phase ends, the drawing shows just the cover layer and the wait icon and reads none of these.
NAME_ENTRY_STATE g;

NAMEENTRY_CONFIG* table() { return cfg_get_nameentry(); }
CHIT_AREA_LIST* list() { return hit_list_global(); }
bool box_kind() { return g.kind == NAME_KIND_ONE_BOX || g.kind == NAME_KIND_TWO_BOXES; }
int box_count() { return g.kind == NAME_KIND_TWO_BOXES ? 2 : 1; }
// Negative means the screen has no music of its own; starting, fading and stopping channel 0 are
// then all left out.
int music() { return table()->music; }

// The bytes are read as unsigned because lead bytes such as 0x82 would be negative in a signed
// char and fail the comparisons. A one-byte character has 0 as its second byte, an empty cell 0 as
// its first.
const uint8_t* cell_bytes(int page, int cell)
{
    return reinterpret_cast<const uint8_t*>(table()->grid[page][cell]);
}
bool cell_empty(int page, int cell) { return cell_bytes(page, cell)[0] == 0; }
// Example: page 2, cell 89 gives 600 + 180 + 89 = 869, the last slot before the background.
int cell_slot(int page, int cell) { return SLOT_CELL + NAME_ENTRY_CELLS * page + cell; }

// The lower bound keeps max_count - 1 a valid position, the upper one keeps the name within a
// replacement string. A value of 0 becomes 1, and 100 becomes 63.
int clamp_count(int32_t v) { return std::clamp<int32_t>(v, 1, MAX_COUNT_LIMIT); }

// The replacement string a game value names; null outside the eight strings.
char* replacement_string(int var)
{
    // The game value holds the number of the string, not the text itself.
    const int32_t n = savegame_var_get(var);
    return n >= 0 && n < STRING_COUNT ? msgwin_vars()->strings[n] : nullptr;
}

// The name is stored as typed text: an "@" in it is shown, never read as markup.
void store_string(int var, const char* text)
{
    // With a number outside the eight strings nothing is stored, yet the commit goes on and closes
    // the screen.
    const int32_t n = savegame_var_get(var);
    if (n >= 0 && n < STRING_COUNT) msg_var_set_typed(msgwin_vars(), n, text);
}

// An item the layout does not have gives an all-zero rectangle, so callers can use the result
// without a check of their own.
void item_rect(int item, HIT_RECT* r)
{
    *r = HIT_RECT{};
    if (hit_entry(list(), item)) hit_get_rect_a(list(), item, r);
}

// The place on screen comes from the item's rectangle, the picture part from the chosen look: 0 at
// rest, 1 hovered.
void draw_look(int slot, int item, int look, int alpha)
{
    const HIT_AREA* e = hit_entry(list(), item);
    if (!e) return;
    const HIT_SOURCE_RECT& r = e->looks[look];
    screen_draw_part(slot, e->rect_a.x, e->rect_a.y, r.x, r.y, r.w, r.h, alpha);
}

// Starting over after each edit puts the cursor back at full strength, so it can be seen at its
// new place at once.
void restart_blink() { tween_seq_start(&g.blink, BLINK_KEYS, 3, TWEEN_SEQ_LOOP); }

// The four texts are the columns of one configuration row. Notices pass type 1 and the reset
// question type 0; the id comes back with the answer in poll_dialog.
void open_dialog(int row, int type, int id)
{
    g.dialog_return_phase = PHASE_INPUT;
    dlg_open(cfg_text(row, 0), cfg_text(row, 1), cfg_text(row, 2), cfg_text(row, 3), type, -1, id, 0);
    screen_set_phase(PHASE_DIALOG);
}

void confirm_sound() { sound_play_by_type(table()->confirm_sound, 6, nullptr); }

// Last step of a successful commit. The music fades over the same length as the picture, and
// channel 0 is told to stop itself when its fade ends.
void fade_out()
{
    if (music() >= 0) {
        if (CSOUND_MANAGER* m = sound_get_manager()) {
            snd_channel_set_stop_after_fade(m, 0, 1);
            snd_channel_start_fade(m, 0, 100, 0, 15);
        }
    }
    tween_seq_start(&g.fade, &FADE_KEYS[1], 1, TWEEN_SEQ_STOP);
    screen_set_phase(PHASE_FADE_OUT);
}

// ---- text boxes ----

int box_max_bytes(int box) { return 2 * clamp_count(savegame_var_get(box == 0 ? VAR_MAX : VAR_MAX2)); }

// The box becomes the component's field with its edited text, and is drawn.
void focus_box(int box)
{
    CTEXT_INPUT* in = textinput_global();
    TEXT_FIELD* f = textfield_get(box);
    // Without the input component or the box nothing changes, and the focus stays where it was.
    if (!in || !f) return;
    // The component counts boxes from 1, the text fields from 0.
    textinput_set_mode(box + 1);
    textfield_set_current(box);
    // The game value counts characters, the component bytes. A value of 10 allows 20 bytes, and 0
    // is raised to one character, so 2 bytes.
    const int maximum = box_max_bytes(box);
    // Both boxes share one input component, so the limits of the box taking the focus have to be
    // set again each time.
    textinput_configure(in, TEXTINPUT_TYPE_BYTES, maximum, maximum);
    textinput_set_text(in, f->edited);
    textfield_render();
}

// All boxes are made before the first one takes the focus. The second loop runs downwards so that
// box 0 is focused last and is the one the player starts in.
void create_boxes()
{
    for (int box = 0; box < box_count(); ++box) textfield_create(box, SCREEN_FONT_SLOT, table()->box_flags);
    for (int box = box_count() - 1; box >= 0; --box) {
        TEXT_FIELD* f = textfield_get(box);
        const char* name = replacement_string(box == 0 ? VAR_STRING : VAR_STRING2);
        screen_copy_text(f->edited, sizeof f->edited, name, STRING_BYTES);
        // Both copies start out equal; from here on `edited` is the one the input component is
        // given and the commit stores.
        std::memcpy(f->current, f->edited, sizeof f->current);
        focus_box(box);
    }
}

// Runs when the reset question is answered with 0. The box is made current, reverted, and then
// focused, which passes the reverted text on to the input component; going downwards leaves box 0
// focused.
void reset_boxes()
{
    for (int box = box_count() - 1; box >= 0; --box) {
        textfield_set_current(box);
        textfield_revert(box);
        focus_box(box);
    }
}

// Tells whether the loaded font can show the edited text. A missing box or font cache counts as
// no. The box kinds keep the font loaded until leave, which this check depends on.
bool box_drawable(int box)
{
    const TEXT_FIELD* f = textfield_get(box);
    CFONT_RENDER* cache = gxfont_cache_get(0);
    return f && cache && font_can_draw(cache, SCREEN_FONT_SLOT, reinterpret_cast<const uint8_t*>(f->edited)) == 1;
}

// ---- commit ----

bool has_characters() { return g.insert > 0 || g.pairs[0][0] >= 0; }

// Full-width digits "０" to "９" as a number; any other character ends it. Saturates at the int range.
int32_t pairs_number()
{
    // Held in 64 bits so that the step times ten plus a digit cannot overflow before it is cut to
    // the limit. The pairs 82 50 and 82 51 give 1, then 1 * 10 + 2 = 12. With no digit at the
    // front the result is 0.
    int64_t v = 0;
    for (int j = 0; j < g.max_count && g.pairs[j][0] >= 0; ++j) {
        const uint8_t* c = cell_bytes(g.pairs[j][1], g.pairs[j][0]);
        if (c[0] != 0x82 || c[1] < 0x4F || c[1] > 0x58) break;
        v = std::min<int64_t>(v * 10 + (c[1] - 0x4F), INT32_MAX);
    }
    return (int32_t)v;
}

// Hands the number to the script through register 15 of the thread in focus. Without a script
// machine or a valid focus thread, nothing is written.
void store_number(int32_t v)
{
    CSCRIPT_VM* vm = app_script_vm();
    if (!vm) return;
    const int focus = vm_get_focus_thread(vm);
    if (focus >= 0 && focus < VM_THREAD_COUNT) vm->threads[focus].st.regs[15] = v;
}

// Picks a text row by item and kind. Tab item 92 gives 510 + 1 = 511, and OK in the one-box kind
// gives 503 + 2 = 505. Items without a text of their own, and no item at all, show the general row
// 499 + kind. Only a reset item in a kind without boxes hides the help.
void help_for(int item)
{
    if (!table()->help_on) return;
    int row = -1;
    if (item >= NAME_ITEM_TAB && item < NAME_ITEM_TAB + 3) row = 510 + item - NAME_ITEM_TAB;
    else if (item == NAME_ITEM_BACKSPACE || item == NAME_ITEM_NUMBER_BACKSPACE)
        row = g.kind == NAME_KIND_NUMBER ? 513 : 509;
    else if (item == NAME_ITEM_OK || item == NAME_ITEM_NUMBER_OK) row = 503 + g.kind;
    else if (item == NAME_ITEM_RESET)
        row = g.kind == NAME_KIND_ONE_BOX ? 507 : g.kind == NAME_KIND_TWO_BOXES ? 508 : -1;
    else row = 499 + g.kind;
    if (row < 0) help_hide();
    else help_show(row, cfg_text(row, 0), 0);
}

// ---- drawing ----

void draw_cells(int hover)
{
    HIT_RECT r;
    // While no page animation plays the cells are invisible; name_entry_select_page starts one and
    // lets it hold its end value.
    const int alpha = tween_seq_playing(&g.page_anim) ? tween_holder_value(&g.page_anim.holder) : -255;
    const uint8_t* cell_rgb = table()->cell_rgb;
    const uint8_t* hover_rgb = table()->hover_rgb;
    for (int cell = 0; cell < NAME_ENTRY_CELLS; ++cell) {
        const int item = NAME_ITEM_CELL + cell;
        // Empty cells are disabled and have no texture, so they are passed over here. In number
        // entry all cells are disabled and the pad pictures stand in for them.
        if (!hit_is_enabled(list(), item)) continue;
        const int slot = cell_slot(g.page, cell);
        item_rect(item, &r);
        // The hover colour is put into the cell's own texture and taken out again right after
        // drawing. Without the second fill the same character in the name line, drawn from this
        // texture, would keep the hover colour.
        if (item == hover) gx_fill_rgb(slot, hover_rgb[0], hover_rgb[1], hover_rgb[2]);
        screen_draw_slot(slot, r.x, r.y, alpha);
        if (item == hover) gx_fill_rgb(slot, cell_rgb[0], cell_rgb[1], cell_rgb[2]);
    }
}

// The line item gives the place and size of one character, and position j lies j widths to the
// right. With x 100 and width 30 the third character is drawn at 160.
void draw_name()
{
    HIT_RECT line;
    item_rect(NAME_ITEM_LINE, &line);
    for (int j = 0; j < g.max_count; ++j) {
        if (g.pairs[j][0] < 0) continue;
        screen_draw_part(cell_slot(g.pairs[j][1], g.pairs[j][0]), line.x + j * line.w, line.y, 0, 0, line.w, line.h, 0);
    }
    // The cursor is started at the end of the fade in, so it is not drawn before input opens.
    if (!tween_seq_playing(&g.blink)) return;
    const int number = g.kind == NAME_KIND_NUMBER ? 1 : 0;
    const int x = line.x + table()->cursor_x[number] + g.insert * line.w;
    const int y = line.y + table()->cursor_y[number];
    screen_draw_slot(SLOT_CURSOR, x, y, tween_holder_value(&g.blink.holder));
}

// Draws from back to front: background, decorations, then the controls of the current kind. A
// hover of -1 draws everything at rest.
void draw_screen(int hover)
{
    int ww, wh;
    screen_window_size(&ww, &wh);
    if (gx_texture_exists(SLOT_BACKGROUND))
        gx_draw_fullscreen(0, SLOT_BACKGROUND, G2D_KIND_BLEND | G2D_CLIP_FLAG, ww, wh);
    for (int i = 0; i < 8; ++i) {
        // Each decoration belongs to one entry kind; 99 shows it in all of them.
        const int kind = table()->decoration_kind[i];
        if (kind == g.kind || kind == 99) draw_look(SLOT_DECORATION, NAME_ITEM_DECORATION + i, 0, 0);
    }
    // The box kinds have no cells, tabs or name line, so the drawing ends inside this branch.
    if (box_kind()) {
        for (int box = 0; box < box_count(); ++box) {
            const int item = NAME_ITEM_BOX + box;
            draw_look(SLOT_BOX_FRAME, item, hover == item ? 1 : 0, 0);
            HIT_RECT r;
            item_rect(item, &r);
            textfield_draw(box, 0, r.x + table()->box_x[box], r.y + table()->box_y[box], 0);
        }
        if (table()->reset_button) draw_look(SLOT_BUTTONS, NAME_ITEM_RESET, hover == NAME_ITEM_RESET ? 1 : 0, 0);
        draw_look(SLOT_BUTTONS, NAME_ITEM_OK, hover == NAME_ITEM_OK ? 1 : 0, 0);
        return;
    }
    // Number entry has its own backspace and OK items, cut from the pad sheet instead of the
    // button sheet.
    int back = NAME_ITEM_BACKSPACE, ok = NAME_ITEM_OK, slot = SLOT_BUTTONS;
    if (g.kind == NAME_KIND_NUMBER) {
        for (int item = NAME_ITEM_DIGIT; item <= NAME_ITEM_NUMBER_OK; ++item)
            draw_look(SLOT_PAD, item, hover == item ? 1 : 0, 0);
        back = NAME_ITEM_NUMBER_BACKSPACE, ok = NAME_ITEM_NUMBER_OK, slot = SLOT_PAD;
    } else {
        for (int p = 0; p < NAME_ENTRY_PAGES; ++p) {
            const int item = NAME_ITEM_TAB + p;
            // The tab of the page on show is drawn half transparent; name_entry_select_page has
            // also disabled it.
            draw_look(SLOT_BUTTONS, item, hover == item ? 1 : 0, p == g.page ? -128 : 0);
        }
    }
    draw_look(slot, back, hover == back ? 1 : 0, 0);
    draw_look(slot, ok, hover == ok ? 1 : 0, 0);
    draw_cells(hover);
    draw_name();
}

void start_screen()
{
    // The digit pad types cells of page 2, and name_entry_add_char records the current page, so
    // the page must be set before any input.
    g.page = g.kind == NAME_KIND_NUMBER ? 2 : 0;
    name_entry_update_buttons();
    if (music() >= 0) {
        // The loop points stay -1 when the lookup fills in none. Channel 0 is started only if the
        // track could be opened; otherwise the screen goes on in silence.
        int32_t from = -1, to = -1;
        sound_music_loop_get(music(), &from, &to);
        if (sound_play_entry(0, "music.dat", music(), 1, 100, 0, 0) == 0) sound_start(0, 1, from, to, SOUND_REASON_NONE);
    }
    tween_seq_start(&g.fade, &FADE_KEYS[0], 1, TWEEN_SEQ_STOP);
    screen_set_phase(PHASE_FADE_IN);
}

// The animations move on only during input, so cursor and cells stand still while a dialog is
// open.
void input_phase(float delta)
{
    tween_seq_advance(&g.page_anim, delta);
    tween_seq_advance(&g.blink, delta);
    if (!box_kind()) return;
    CTEXT_INPUT* in = textinput_global();
    if (!in) return;
    const int state = textinput_animate(in, delta);
    // Finished and cancelled editing are treated alike. The state is set back to typing so that
    // the same end is not handled again next frame, and the buttons that
    // name_entry_select_text_box switched off come back.
    if (state != TEXTINPUT_DONE && state != TEXTINPUT_CANCELLED) return;
    textinput_set_state(in, TEXTINPUT_TYPING);
    name_entry_update_buttons();
    // The text stays in the box; the notice merely tells the player that the font lacks a
    // character.
    if (!box_drawable(textfield_current_index())) open_dialog(520, 1, DIALOG_NOTICE);
}

}  // namespace

// ---- state for tests ----

int name_entry_kind() { return g.kind; }
int name_entry_page() { return g.page; }
int name_entry_insert_position() { return g.insert; }
int name_entry_max_count() { return g.max_count; }

// Either pointer may be null. A position outside the 64 pairs reads as empty.
void name_entry_pair(int j, int* cell, int* page)
{
    const bool in = j >= 0 && j < NAME_ENTRY_MAX_CHARS;
    if (cell) *cell = in ? g.pairs[j][0] : -1;
    if (page) *page = in ? g.pairs[j][1] : -1;
}

// A one-byte character adds one byte, any other two. At most 63 positions are read, so 126 bytes
// and the end mark are written at most.
void name_entry_text(char* out)
{
    int n = 0;
    for (int j = 0; j < g.max_count && g.pairs[j][0] >= 0; ++j) {
        const uint8_t* c = cell_bytes(g.pairs[j][1], g.pairs[j][0]);
        out[n++] = (char)c[0];
        if (c[1]) out[n++] = (char)c[1];
    }
    out[n] = 0;
}

// ---- load ----

int name_entry_load_thread(void*)
{
    // Comes first, as the search for the stored name and the start of the cursor both depend on
    // it.
    g.max_count = clamp_count(savegame_var_get(VAR_MAX));
    int ww, wh, dw, dh;
    screen_window_size(&ww, &wh);
    layout_get_design_size(&dw, &dh);
    // Picture 106 is used at the design size; for another window size one of up to eight variants
    // may take its place.
    int background = 106;
    if (ww != dw || wh != dh) {
        background = reslist_choose(table()->background_variants, 8, ww, wh, dw, dh, 106);
    }
    screen_load_picture(ARCHIVE_KIND_UI, SLOT_BACKGROUND, background);
    for (int i = 0; i < 5; ++i) screen_load_picture(ARCHIVE_KIND_UI, SLOT_BUTTONS + i, 107 + i);
    // The search below goes on for a position only while its cell is negative, so each has to
    // start out empty.
    for (auto& p : g.pairs) p[0] = p[1] = -1;
    // The name, two bytes at a time: a character that is on no page leaves its position empty.
    const char* name = replacement_string(VAR_STRING);
    // The length is bounded because a string may fill its whole buffer without an end mark. An
    // index that names no string gives an empty name.
    const int len = name ? (int)strnlen(name, STRING_BYTES) : 0;
    // Rounded up, so a lone last byte still counts: 5 bytes make 3 characters, the third with 0 as
    // its second byte.
    const int chars = (len + 1) / 2;
    for (int j = 0; j < chars && j < g.max_count; ++j) {
        const uint8_t b0 = (uint8_t)name[2 * j], b1 = 2 * j + 1 < len ? (uint8_t)name[2 * j + 1] : 0;
        // Ends at the first page that has the character, so a character found on several pages is
        // tied to the lowest.
        for (int p = 0; p < NAME_ENTRY_PAGES && g.pairs[j][0] < 0; ++p) {
            for (int c = 0; c < NAME_ENTRY_CELLS; ++c) {
                const uint8_t* cell = cell_bytes(p, c);
                if (cell[0] != 0 && cell[0] == b0 && cell[1] == b1) {
                    g.pairs[j][0] = (int16_t)c, g.pairs[j][1] = (int16_t)p;
                    break;
                }
            }
        }
    }
    // Places the cursor behind the name, or on its last position when the name is full. With a
    // maximum of 8, three characters give 3 and eight give 7.
    g.insert = std::min(chars, g.max_count - 1);
    const uint8_t* c = cfg_get_system()->fade_rgba;
    fx_layer4_set_colour(c[0], c[1], c[2], c[3]);
    return 0;
}

// Called again until it returns 0. The glyph textures are made here rather than in the load job,
// as they need the font.
int name_entry_check_loaded()
{
    if (screen_load_bitmap_font(SCREEN_FONT_SLOT, savegame_var_get(VAR_FONT)) != 0) return 1;
    // The text boxes draw with the font itself, so they need no cell textures and must not reach
    // the unload below.
    if (box_kind()) return 0;
    HIT_RECT line;
    item_rect(NAME_ITEM_LINE, &line);
    const uint8_t* rgb = table()->cell_rgb;
    for (int p = 0; p < NAME_ENTRY_PAGES; ++p) {
        for (int c = 0; c < NAME_ENTRY_CELLS; ++c) {
            if (cell_empty(p, c)) continue;
            const int slot = cell_slot(p, c);
            // A line item without a size still gives a texture of one by one. A cell whose texture
            // cannot be made is left out.
            if (gx_create_texture(slot, std::max(line.w, 1), std::max(line.h, 1), 0) != 0) continue;
            const uint8_t* b = cell_bytes(p, c);
            const char text[3] = {(char)b[0], (char)b[1], 0};
            gxfont_draw_text(0, slot, 0, 0, 0, nullptr, text, 0, rgb[0], rgb[1], rgb[2], 0, 0, 0, SCREEN_FONT_SLOT, 0, 0, 0, 0);
        }
    }
    // The glyphs now live in the cell textures, so the font is no longer needed.
    gxfont_unload(0, SCREEN_FONT_SLOT);
    return 0;
}

// ---- actions ----

void name_entry_add_char(int cell)
{
    sysse_play3();
    // The sound has played by now, even if the position does not allow a character.
    if (g.insert < 0 || g.insert >= g.max_count) return;
    g.pairs[g.insert][0] = (int16_t)cell;
    g.pairs[g.insert][1] = (int16_t)g.page;
    // The cursor stops at the last position, so typing on replaces the last character. With a
    // maximum of 3, four characters move it 1, 2, 2, 2.
    g.insert = std::min(g.insert + 1, g.max_count - 1);
    restart_blink();
}

void name_entry_backspace()
{
    sysse_play2();
    if (g.insert < 0 || g.insert >= g.max_count) return;
    // The position at the cursor is cleared first, then the cursor moves left, stopping at 0.
    g.pairs[g.insert][0] = g.pairs[g.insert][1] = -1;
    g.insert = std::max(g.insert - 1, 0);
    restart_blink();
}

void name_entry_select_page(int page)
{
    if (page < 0 || page >= NAME_ENTRY_PAGES) return;
    g.page = page;
    CHIT_AREA_LIST* l = list();
    if (g.kind == NAME_KIND_NUMBER) {
        // These ten cells are the ones the digit items type: 30 to 34 and 75 to 79.
        for (int c : {30, 31, 32, 33, 34, 75, 76, 77, 78, 79}) hit_set_enabled(l, NAME_ITEM_CELL + c, !cell_empty(page, c));
    } else {
        // The tab of the chosen page is switched off so that it cannot be picked again.
        for (int p = 0; p < NAME_ENTRY_PAGES; ++p) hit_set_enabled(l, NAME_ITEM_TAB + p, p != page);
        // Decides the drawing as well, as draw_cells shows just the enabled cells.
        for (int c = 0; c < NAME_ENTRY_CELLS; ++c) hit_set_enabled(l, NAME_ITEM_CELL + c, !cell_empty(page, c));
    }
    // The new page fades in from invisible, also when the same page is selected again.
    tween_seq_start(&g.page_anim, &PAGE_KEY, 1, TWEEN_SEQ_HOLD);
}

void name_entry_select_text_box(int box)
{
    if (box < 0 || box >= box_count()) return;
    // Nothing else can be chosen while the box is being edited; input_phase enables the buttons
    // again when the editing ends.
    hit_set_all_enabled(list(), 0);
    textinput_set_mode(box + 1);
    textfield_set_current(box);
    if (CTEXT_INPUT* in = textinput_global()) {
        const int maximum = box_max_bytes(box);
        textinput_configure(in, TEXTINPUT_TYPE_BYTES, maximum, maximum);
        textinput_set_text(in, textfield_get(box)->edited);
    }
    textfield_commit_ime();
}

void name_entry_update_buttons()
{
    CHIT_AREA_LIST* l = list();
    // Starts from nothing enabled, so no item of another kind or page can remain active.
    hit_set_all_enabled(l, 0);
    switch (g.kind) {
    case NAME_KIND_ONE_BOX:
    case NAME_KIND_TWO_BOXES:
        hit_set_enabled(l, NAME_ITEM_OK, 1);
        if (table()->reset_button) hit_set_enabled(l, NAME_ITEM_RESET, 1);
        hit_set_enabled(l, NAME_ITEM_BOX, 1);
        if (g.kind == NAME_KIND_TWO_BOXES) hit_set_enabled(l, NAME_ITEM_BOX + 1, 1);
        break;
    case NAME_KIND_GRID:
        // Also restarts the fade of the cells, as every call that selects a page does.
        name_entry_select_page(g.page);
        hit_set_enabled(l, NAME_ITEM_BACKSPACE, 1);
        hit_set_enabled(l, NAME_ITEM_OK, 1);
        break;
    default:
        for (int item = NAME_ITEM_DIGIT; item <= NAME_ITEM_NUMBER_OK; ++item) hit_set_enabled(l, item, 1);
        break;
    }
}

// Checks the entry, stores it and starts the fade out. An empty entry opens a notice instead and
// leaves the stored values alone.
void name_entry_commit()
{
    if (g.kind == NAME_KIND_GRID || g.kind == NAME_KIND_NUMBER) {
        if (!has_characters()) {
            open_dialog(g.kind == NAME_KIND_GRID ? 514 : 515, 1, DIALOG_NOTICE);
            return;
        }
        confirm_sound();
        if (g.kind == NAME_KIND_NUMBER) {
            store_number(pairs_number());
        } else {
            // Two bytes for each of the 64 pairs and the end mark, the size name_entry_text asks
            // for.
            char text[2 * NAME_ENTRY_MAX_CHARS + 1];
            name_entry_text(text);
            store_string(VAR_STRING, text);
        }
        fade_out();
        return;
    }
    const TEXT_FIELD* first = textfield_get(0);
    // Read only in the two-box kind; with one box create_boxes makes no second field.
    const TEXT_FIELD* second = textfield_get(1);
    if (g.kind == NAME_KIND_ONE_BOX) {
        if (!first->edited[0]) {
            open_dialog(516, 1, DIALOG_NOTICE);
            return;
        }
        confirm_sound();
        savegame_var_set(VAR_CHANGED, textfield_changed(0));
        store_string(VAR_STRING, first->edited);
        fade_out();
        return;
    }
    if (!first->edited[0]) {
        // Three notices tell the cases apart: 517 both boxes empty, 518 just the first, 519 just
        // the second.
        open_dialog(second->edited[0] ? 518 : 517, 1, DIALOG_NOTICE);
        return;
    }
    if (!second->edited[0]) {
        open_dialog(519, 1, DIALOG_NOTICE);
        return;
    }
    confirm_sound();
    // A single flag covers both boxes, so the script learns that something changed but not which
    // name.
    savegame_var_set(VAR_CHANGED, textfield_changed(0) || textfield_changed(1) ? 1 : 0);
    store_string(VAR_STRING, first->edited);
    store_string(VAR_STRING2, second->edited);
    fade_out();
}

void name_entry_handle_input(int hover)
{
    // A key the text field has taken must not also move the focus or press a button.
    if (textfield_keys()) return;
    game_input_navigate(hover);
    if (game_input_decide_pressed(1)) {
        if (hover >= NAME_ITEM_CELL && hover < NAME_ITEM_CELL + NAME_ENTRY_CELLS) {
            name_entry_add_char(hover - NAME_ITEM_CELL);
        } else if (hover >= NAME_ITEM_TAB && hover < NAME_ITEM_TAB + NAME_ENTRY_PAGES) {
            sysse_play3();
            name_entry_select_page(hover - NAME_ITEM_TAB);
        } else if (hover == NAME_ITEM_BACKSPACE || hover == NAME_ITEM_NUMBER_BACKSPACE) {
            name_entry_backspace();
        } else if (hover == NAME_ITEM_OK || hover == NAME_ITEM_NUMBER_OK) {
            name_entry_commit();
        } else if (hover == NAME_ITEM_RESET) {
            open_dialog(521, 0, DIALOG_RESET);
        } else if (hover >= NAME_ITEM_DIGIT && hover < NAME_ITEM_DIGIT + 5) {
            // The ten digit items map to two runs of five cells: 97 to 101 give cells 30 to 34,
            // 102 to 106 give 75 to 79. Item 104 gives 75 + 104 - 97 - 5 = 77.
            name_entry_add_char(30 + hover - NAME_ITEM_DIGIT);
        } else if (hover >= NAME_ITEM_DIGIT + 5 && hover < NAME_ITEM_NUMBER_BACKSPACE) {
            name_entry_add_char(75 + hover - NAME_ITEM_DIGIT - 5);
        } else if (hover == NAME_ITEM_BOX || hover == NAME_ITEM_BOX + 1) {
            name_entry_select_text_box(hover - NAME_ITEM_BOX);
        }
    }
    // Cancel does nothing: the screen is left only through OK.
    if (hover >= 0 && hover != g.screen.hovered) sysse_play4();
}

void name_entry_draw(int layer, int hover)
{
    (void)layer;
    const int phase = screen_mode_phase();
    // The screen's textures may not exist yet, so the cover layer and the wait icon are all there
    // is to draw.
    if (phase == PHASE_LOAD) {
        fx_layer4_draw(GX_SLOT_SCREEN, 0);
        wait_icon_draw();
        return;
    }
    if (phase == PHASE_FADE_IN || phase == PHASE_FADE_OUT) {
        // No item is highlighted during the fades, when none can be chosen.
        draw_screen(-1);
        fx_layer4_draw(GX_SLOT_SCREEN, tween_holder_value(&g.fade.holder));
        return;
    }
    draw_screen(hover);
    help_draw();
    // Drawn last so that the dialog lies over the screen and its help line.
    if (phase == PHASE_DIALOG) dlg_draw();
}

namespace {

// ---- the screen's steps ----

void enter_screen(SCREEN*)
{
    tween_seq_construct(&g.fade);
    tween_seq_construct(&g.page_anim);
    tween_seq_construct(&g.blink);
    const int32_t kind = savegame_var_get(VAR_KIND);
    g.kind = kind >= NAME_KIND_GRID && kind <= NAME_KIND_TWO_BOXES ? kind : NAME_KIND_GRID;
    g.page = 0;
    // Placeholder values until the load job has read the real maximum and name.
    g.max_count = 1;
    g.insert = 0;
    for (auto& p : g.pairs) p[0] = p[1] = -1;
}

int loaded()
{
    if (name_entry_check_loaded() != 0) return 1;
    start_screen();
    return 0;
}

int poll_load(SCREEN*, float) { return screen_poll_load(loaded); }

int poll_dialog(SCREEN*, float delta)
{
    int id = 0, answer = 0;
    if (screen_dialog_answered(delta, g.dialog_return_phase, &id, &answer)) {
        // Answer 0 confirms the reset; any other answer leaves the boxes as they are.
        if (id == DIALOG_RESET && answer == 0) reset_boxes();
    }
    return SCREEN_FRAME_GO_ON;
}

// Input before help; the item chosen (the pointer's or the pad's) is the one drawn hovered.
int read_input(SCREEN*)
{
    int x = 0, y = 0;
    pointer_get_pos(&x, &y, 1);
    const int hover = hit_update_hover(list(), x, y);
    // Merges the pointer's item with the one the pad has focused.
    const int item = game_input_frame_update(hover);
    if (screen_idle_after_resume()) {
        game_input_fullscreen_toggle();
        // During fades and dialogs the item is still tracked, but it triggers nothing here.
        if (screen_mode_phase() == PHASE_INPUT) {
            name_entry_handle_input(item);
            help_for(item);
        }
    }
    game_input_pad_update(item);
    return item;
}

int advance_fade_in(SCREEN*, float delta)
{
    if (screen_fade_ended(&g.fade, delta)) {
        // The boxes take the focus as they are made, so this waits until the fade is over and
        // input opens.
        if (box_kind()) create_boxes();
        restart_blink();
        screen_set_phase(PHASE_INPUT);
    }
    return SCREEN_FRAME_GO_ON;
}

int advance_input(SCREEN*, float delta)
{
    help_update(delta);
    input_phase(delta);
    return SCREEN_FRAME_GO_ON;
}

void draw_frame(SCREEN* s, float, int) { name_entry_draw(0, s->hovered); }

void leave(SCREEN*)
{
    if (box_kind()) {
        // Frees all fields, not just those in use, so it does not depend on the entry kind's box
        // count.
        for (int box = 0; box < TEXTFIELD_COUNT; ++box) textfield_free(box);
        textinput_reset();
        if (CTEXT_INPUT* in = textinput_global()) {
            // The input component is shared, so it is switched off and put back to typing before
            // another screen uses it.
            if (textinput_is_active(in)) textinput_toggle(in, 0);
            textinput_set_state(in, TEXTINPUT_TYPING);
        }
        // For the other kinds name_entry_check_loaded has already unloaded the font.
        gxfont_unload(0, SCREEN_FONT_SLOT);
    }
    for (int s = SLOT_BACKGROUND; s <= SLOT_CURSOR; ++s) gx_free_texture(s);
    // Relies on the cell slots ending right below the background slot.
    for (int s = SLOT_CELL; s < SLOT_BACKGROUND; ++s) gx_free_texture(s);
    if (music() >= 0) sound_stop_channel(0);
}

constexpr SCREEN_PHASE PHASES[] = {
    {PHASE_LOAD, poll_load, nullptr, 0},
    {PHASE_FADE_IN, nullptr, advance_fade_in, 0},
    {PHASE_INPUT, nullptr, advance_input, 0},
    {PHASE_FADE_OUT, nullptr, screen_advance_fade_out, 0},
    // The dialog reads the devices itself; the help caption drawn under it goes on moving.
    {PHASE_DIALOG, poll_dialog, screen_advance_help, 1},
};

}  // namespace

void NameEntry_Init()
{
    g.screen = SCREEN{.mode = MODE_NAME_ENTRY,
                      .item_count = NAME_ENTRY_ITEMS,
                      .phases = PHASES,
                      .phase_count = int(std::size(PHASES)),
                      .load_phase = PHASE_LOAD,
                      .input_phase = PHASE_INPUT,
                      .enter = enter_screen,
                      .read_input = read_input,
                      .draw = draw_frame,
                      .leave = leave,
                      .fade = &g.fade,
                      // Called by the script it goes back where the game stopped; reached any other way it
                      // asks for the game.
                      .target = MODE_GAME};
    // The layout fills the screen's record, so it follows the assignment above, which would wipe
    // it.
    screen_take_layout(&g.screen, table());
    // Comes before the load job: enter_screen resets the very fields the job fills in.
    screen_enter(&g.screen);
    // A worker that cannot take the job leaves it to this thread.
    CWORKER_THREAD* w = screen_links()->worker0;
    if (!w || thread_start_job(w, name_entry_load_thread, nullptr) != 0) name_entry_load_thread(nullptr);
}

void NameEntry_Main() { screen_frame(&g.screen); }
void NameEntry_Exit() { screen_leave(&g.screen); }
