// Message window: engine ownership, segment textures, per-frame update and drawing, choices, modes,
// name plate and log-jump snapshots.
#include "Classes/script/message_window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/component/c_gx.h"
#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "Classes/component/game_sound.h"
#include "Classes/component/state_record.h"
#include "Classes/mode/options_settings.h"
#include "engine/base/block.h"
#include "engine/base/sound_manager.h"
#include "engine/script/script_vm.h"

namespace {

// Hooks set from outside through msgwin_links. The code here tests a hook for null before calling
// it and falls back to a default, so an unset hook is a valid state.
MSGWIN_LINKS g_links;
// Returns the defaults by value so that they can serve as the member initialiser of the state
// below; a freshly built state then starts with usable settings.
MSGWIN_CONFIG default_config()
{
    MSGWIN_CONFIG c;
    msgwin_config_defaults(&c);
    return c;
}

// The window's settings, its text engine, log-jump snapshots, icons, timeout, slot sizes and summary.
struct MSGWIN_STATE {
    MSGWIN_CONFIG cfg = default_config();
    CMESSAGE_TEXT engine;
    // Null while no engine is bound. Update, draw and the text functions return early then, so
    // clearing this pointer switches the window off without touching the storage in engine.
    CMESSAGE_TEXT* engine_ptr = nullptr;
    CSCRIPT_VM* vm = nullptr;
    BYTE_STORE snapshots;
    // True only between a successful bytestore_init and the shutdown; the snapshot functions test
    // it before they touch the store.
    bool snapshots_made = false;
    MSG_ICON_ANIM icon;
    MSG_ICON_ANIM_REC icon2;
    // The choice seen under the pointer by the last update. It is kept apart from
    // hover_sound_choice because the blink and the hover sound are driven by different calls.
    int prev_hover_choice = -1;
    // 0 means no timeout is running. The start time is a reading of now_ms, not of the system
    // clock.
    uint32_t timeout_ms = 0;
    double timeout_start = 0;
    double now_ms = 0;  // advanced by the update's delta (frame units at 60 per second)
    int text_w = 0, text_h = 0, ruby_w = 0, ruby_h = 0;
    MSG_RECT ruby[MSG_MAX_SEGMENTS];   // ruby boxes of the current message, relative to the window
    // A width of 0 means nothing was drawn yet, which lets the first draw skip the viewport reset.
    int drawn_w = 0, drawn_h = 0;      // window size at the last draw
    MSGWIN_SUMMARY summary;
    int hover_sound_choice = -1;
};
MSGWIN_STATE g;

// The window's persistent part lies inside the game save record, so it is saved and loaded with
// it. The pointer is fetched anew on each call and so follows whatever record savegame_get_record
// returns.
MSGWIN_RECORD* rec() { return reinterpret_cast<MSGWIN_RECORD*>(savegame_get_record()->message_window); }
MESSAGE_STATE* st() { return &rec()->state; }

// If either side from the hook is zero or negative, both are replaced: 1280 by 0 becomes the
// design size, or 640 by 480 where the design size is not set either.
void window_size(int* w, int* h)
{
    *w = *h = 0;
    if (g_links.window_size) g_links.window_size(w, h);
    if (*w <= 0 || *h <= 0) {
        const SYSTEM_CONFIG* s = cfg_get_system();
        *w = s->design_w > 0 ? s->design_w : 640;
        *h = s->design_h > 0 ? s->design_h : 480;
    }
}

// The thread whose message this is: the one that showed it while it is alive, else the focus thread.
int owner_thread()
{
    if (!g.vm) return -1;
    int t = rec()->owner_thread;
    // The number comes from the save record, so it is range-checked before it indexes the thread
    // table. A thread without a buffer counts as ended.
    if (t >= 0 && t < VM_THREAD_COUNT && g.vm->threads[t].buffer) return t;
    return vm_get_focus_thread(g.vm);
}

// Register 15 is how a choice reports back to the script: msgwin_choice_select puts the choice
// number there, and a timeout puts -1.
void set_r15(int value)
{
    int t = owner_thread();
    if (t >= 0) vm_set_register(g.vm, t, 15, value);
}

// The hotspot record of the same index gives a choice its state, picked sound and rectangle override.
struct CHOICE_RECORD {
    // State 0 can be picked, state 2 is drawn faded and cannot be picked, and other values hide
    // the choice's text.
    int32_t state;
    int16_t x, y, w, h;
    int16_t sound;
};
// An index outside 0-63 gives an all-zero record: state 0 and no rectangle override.
CHOICE_RECORD choice_record(int i)
{
    CHOICE_RECORD c{};
    if (i < 0 || i >= 64) return c;
    const uint8_t* p = savegame_get_record()->hotspots + i * 60;
    std::memcpy(&c.state, p, 4);
    // One copy of 8 bytes fills x, y, w and h together, so these four members must stay adjacent
    // and in this order.
    std::memcpy(&c.x, p + 4, 8);
    std::memcpy(&c.sound, p + 22, 2);
    return c;
}

// A set hook takes the place of the global hit list; the two are not both updated.
void enable_entry(int entry, int on)
{
    if (g_links.hit_enable) g_links.hit_enable(entry, on);
    else hit_set_enabled(hit_list_global(), entry, on);
}

// Hit entry numbers equal choice numbers, starting at 0. The cap of 64 is the number of hotspot
// records.
void disable_choice_entries()
{
    for (int i = 0; i < st()->choice_count && i < 64; ++i) enable_entry(i, 0);
}

// Draws one text into a slot with a style's font and the given colour entries.
struct RGB2 {
    int r, g, b, er, eg, eb;
};

// Draws into the texture slot along one of two paths. A style that is missing or has a negative
// face draws nothing and leaves the slot as it was.
void draw_styled_rgb(int style, int slot, const char* text, const RGB2& c)
{
    TEXT_STYLE* s = style_get(style);
    if (!s || s->face < 0) return;
    const int font_slot = style + 8;
    // Faces above 5 are drawn by font slot with no device context. The others need a GDI context,
    // which is acquired and released around the call with the same slot number, and pass -1 as the
    // font slot.
    if (s->face > 5) {
        gxfont_draw_text(0, slot, 0, 0, 0, nullptr, text, s->flags, c.r, c.g, c.b, c.er, c.eg, c.eb, font_slot,
                         s->spacing1, s->spacing2, 0, 0);
    } else {
        GDI_DC* dc = gxfont_dc_acquire(font_slot, 1);
        gxfont_draw_text(0, slot, 0, 0, 0, dc, text, s->flags, c.r, c.g, c.b, c.er, c.eg, c.eb, -1, s->spacing1,
                         s->spacing2, 0, 0);
        gxfont_dc_release(font_slot, 1);
    }
}

void draw_styled(int style, int slot, const char* text, int color_entry, int shadow_entry)
{
    // White with a black second colour is the starting point; style_get_color gets the chance to
    // replace both from the style's entries.
    RGB2 c{255, 255, 255, 0, 0, 0};
    style_get_color(style, color_entry, &c.r, &c.g, &c.b);
    style_get_color(style, shadow_entry, &c.er, &c.eg, &c.eb);
    draw_styled_rgb(style, slot, text, c);
}

// Colours of read text: the options' colour pair of the player's choice.
bool read_text_colours(RGB2* c)
{
    const int choice = options_get_font_colour_choice();
    if (choice < 0) return false;
    // The two colours start at bytes 0 and 4 of the entry; byte 3 between them is skipped.
    const uint8_t* p = cfg_get_options()->font_colours[choice];
    *c = RGB2{p[0], p[1], p[2], p[4], p[5], p[6]};
    return true;
}

// Sizes of zero or less are derived from the window. With a 1280 pixel wide window and nothing
// configured, text slots become 1280 by 64 and ruby slots 640 by 32. The results stay in g because
// drawing clips to them.
void create_slots()
{
    int ww, wh;
    window_size(&ww, &wh);
    g.text_w = g.cfg.text_w > 0 ? g.cfg.text_w : ww;
    g.text_h = g.cfg.text_h > 0 ? g.cfg.text_h : 64;
    g.ruby_w = g.cfg.ruby_w > 0 ? g.cfg.ruby_w : ww / 2;
    g.ruby_h = g.cfg.ruby_h > 0 ? g.cfg.ruby_h : 32;
    for (int i = 0; i < MSG_MAX_SEGMENTS; ++i) {
        gx_create_texture(MSGWIN_SLOT_TEXT + i, g.text_w, g.text_h, 0);
        // Without two-state choices the plain slots are freed, so textures made under another
        // setting do not linger.
        if (g.cfg.two_state_choices) gx_create_texture(MSGWIN_SLOT_CHOICE_PLAIN + i, g.text_w, g.text_h, 0);
        else gx_free_texture(MSGWIN_SLOT_CHOICE_PLAIN + i);
        gx_create_texture(MSGWIN_SLOT_RUBY + i, g.ruby_w, g.ruby_h, 0);
    }
}

void text_areas_reset()
{
    for (TEXT_AREA& a : rec()->areas) {
        std::memset(&a, 0, sizeof a);
        a.a = -1;
        a.c = -1;
    }
}

}  // namespace

MSGWIN_LINKS* msgwin_links() { return &g_links; }
MSGWIN_CONFIG* msgwin_config() { return &g.cfg; }

// The -1 values mark settings left open: slot sizes are then taken from the window by
// create_slots, voice_base and duck_channels name no channel, and summary_bytes falls back to 48
// in msgwin_copy_text.
void msgwin_config_defaults(MSGWIN_CONFIG* c)
{
    std::memset(c, 0, sizeof *c);
    c->log_enabled = 1;
    c->read_marks = 1;
    c->log_jump = 1;
    c->voice_base = -1;
    c->text_w = c->text_h = c->ruby_w = c->ruby_h = -1;
    c->auto_base = 90;
    c->auto_percent = 50;
    c->icon_frames = c->icon2_frames = 1;
    c->icon_frame_time = c->icon2_frame_time = 4.0f;
    for (int32_t& d : c->duck_channels) d = -1;
    c->summary_bytes = -1;
}

void msgwin_config_load()
{
    MSGWIN_CONFIG* c = msgwin_config();
    // This local g hides the window state of the same name inside the function, so the state's
    // settings are reached through c here.
    const GAME_CONFIG* g = cfg_get_game();
    // Without a game configuration the defaults stay in force.
    if (!g) return;
    c->voice_base = g->voice_channel_base;
    for (int i = 0; i < 4; ++i) c->duck_channels[i] = g->duck_channels[i];
    // A strip of no frames is one picture; a frame time of 0 keeps the default pace.
    auto icon = [](const ICON_STRIP& s, int32_t* cw, int32_t* ch, int32_t* frames, float* frame_time) {
        *cw = s.cell_w;
        *ch = s.cell_h;
        *frames = s.frames > 0 ? s.frames : 1;
        *frame_time = s.frame_time > 0 ? float(s.frame_time) : 4.0f;
    };
    icon(g->page_icon, &c->icon_cell_w, &c->icon_cell_h, &c->icon_frames, &c->icon_frame_time);
    icon(g->continue_icon_strip, &c->icon2_cell_w, &c->icon2_cell_h, &c->icon2_frames, &c->icon2_frame_time);
    c->two_state_choices = g->two_state_choices != 0;
    c->continue_icon = g->continue_icon != 0;
    c->continue_icon_x = g->continue_icon_x;
    c->continue_icon_y = g->continue_icon_y;
    c->text_w = g->text_slot_w;
    c->text_h = g->text_slot_h;
    c->ruby_w = g->ruby_slot_w;
    c->ruby_h = g->ruby_slot_h;
    // A save and load screen that shows a message summary (its line width is not -1) has the game keep the
    // page's shown text for it in every save.
    const SAVELOAD_CONFIG* sl = cfg_get_saveload();
    // A missing save and load configuration counts as width -1, which turns both summary settings
    // off.
    const int32_t summary_width = sl ? sl->summary_bytes : -1;
    c->save_summary = c->summary_shown_text = summary_width != -1;
}

CMESSAGE_TEXT* msgwin_engine() { return g.engine_ptr; }
MSGWIN_RECORD* msgwin_record() { return rec(); }
BACKLOG_LOG* msgwin_backlog() { return &savegame_get_record()->message_log; }
READ_TEXT_TABLE* msgwin_read_table() { return &syssave_get_record()->read_text; }
MESSAGE_VARS* msgwin_vars() { return reinterpret_cast<MESSAGE_VARS*>(savegame_get_record()->message_vars); }
void msgwin_set_vm(CSCRIPT_VM* vm) { g.vm = vm; }

// Gives the text back unchanged when no engine is bound or the expansion fails. The text must not
// be null, since a string is built from it.
std::string msgwin_expand_vars(const char* text)
{
    std::vector<char> expanded;
    std::vector<uint8_t> literal;
    if (!g.engine_ptr || msg_expand_vars(g.engine_ptr, msgwin_vars(), text, &expanded, &literal) != 0) return text;
    return std::string(expanded.begin(), expanded.end());
}

int msgwin_startup(CSCRIPT_VM* vm)
{
    msgwin_config();
    g.vm = vm;
    // The engine is zeroed and bound to the code page and the saved state before engine_ptr is
    // set, because a non-null pointer tells the other functions that it can be used.
    std::memset(&g.engine, 0, sizeof g.engine);
    msg_bind(&g.engine, codepage_engine(), st());
    g.engine_ptr = &g.engine;
    msg_icon_bind(&g.icon, &st()->icon, &g.icon2);
    // The store is created once; a second startup without a shutdown keeps it and the snapshots in
    // it.
    if (g.cfg.log_jump && !g.snapshots_made) {
        if (bytestore_init(&g.snapshots, 1024) != 0) return 1;
        g.snapshots_made = true;
    }
    return 0;
}

// Lets go of the engine but keeps the snapshots and the VM, unlike msgwin_shutdown.
void msgwin_engine_clear() { g.engine_ptr = nullptr; }

// The flag guards the free, so a second call does nothing more than clear pointers that are
// already null.
void msgwin_shutdown()
{
    if (g.snapshots_made) bytestore_free(&g.snapshots);
    g.snapshots_made = false;
    g.engine_ptr = nullptr;
    g.vm = nullptr;
}

void msgwin_reset_window()
{
    // The shutdown has to come before the reset, while snapshots_made still tells whether there is
    // a store to free.
    msgwin_shutdown();
    state_record_reset(&g);
}

// Puts the saved record and the runtime state back to the start of a game. It needs a bound
// engine, so msgwin_startup comes first; without one it changes nothing.
void msgwin_reset_state()
{
    if (!g.engine_ptr) return;
    MSGWIN_RECORD* r = rec();
    std::memset(&r->state, 0, sizeof r->state);
    msg_reset(g.engine_ptr);
    msg_set_char_table(g.engine_ptr, r->indents, r->indent_count);
    // The icon state lies inside the block just zeroed, so the icon is bound and given its cell
    // settings again after the clearing.
    msg_icon_bind(&g.icon, &r->state.icon, &g.icon2);
    msg_icon_set(&g.icon, (int16_t)g.cfg.icon_cell_w, (int16_t)g.cfg.icon_cell_h, g.cfg.icon_frames,
                 g.cfg.icon_frame_time, (int16_t)g.cfg.icon2_cell_w, (int16_t)g.cfg.icon2_cell_h, g.cfg.icon2_frames,
                 g.cfg.icon2_frame_time);
    msg_triple_init(r->state.icon.words, 2);
    // Value 2 is bit 1 alone, the bit msgwin_draw tests before it lets a hovered choice blink.
    // Current and previous start equal, so an early restore in msgwin_option_bits changes nothing.
    r->state.option_text = r->state.prev_option_text = 2;
    r->state.option_choice = r->state.prev_option_choice = 2;
    r->state.origin_x = r->state.origin_y = 0;
    r->state.ruby_offset_x = r->state.ruby_offset_y = 0;
    r->state.speed_override = 0;
    for (MSG_KEY& k : r->voice_keys) msg_key_init(&k, 255, 0xFFFF, 255);
    // Every slot is emptied with factor -1 before the first four get their configured characters.
    for (int i = 0; i < MSG_SLOW_CHARS; ++i) msgwin_slow_char_set(i, nullptr, -1);
    // Slots 0-3 take configuration texts 0-3 with their factors, also when a text is empty (it matches no
    // character until the script sets one).
    for (int i = 0; i < 4; ++i) {
        const char* t = cfg_text(i, 0);
        msgwin_slow_char_set(i, t ? t : "", i == 0 ? 7 : 15);
    }
    msgwin_name_reset();
    text_areas_reset();
    for (int i = 0; i < 64; ++i) {
        // Offset 22 is the pick sound that choice_record reads. It must be -1 for silence, since 0
        // would name sound 0.
        const int16_t none = -1;
        std::memcpy(savegame_get_record()->hotspots + i * 60 + 22, &none, 2);
    }
    r->wrap_on = r->wrap_width = 0;
    r->text_scale = 0;
    r->skip_lock = 0;
    r->callback_id = r->callback_script = 0;
    r->click_area_on = 0;
    r->click_area_object = -1;
    r->alpha = 255;
    // With -1 here owner_thread falls back to the focus thread until a message names its owner.
    r->owner_thread = -1;
    backlog_set_enabled(msgwin_backlog(), 1);
    msgwin_snapshots_clear();
    g.timeout_ms = 0;
    g.prev_hover_choice = -1;
    msg_set_auto_delay(g.engine_ptr, g.cfg.auto_base, g.cfg.auto_percent);
    // Done at the end, with the sizes of the current configuration; it also recreates the
    // textures, so earlier text has to be drawn again.
    create_slots();
}

// ---- per frame ----

void msgwin_update(int hovered, float delta)
{
    CMESSAGE_TEXT* m = g.engine_ptr;
    if (!m) return;
    MESSAGE_STATE* s = st();
    // Delta counts sixtieths of a second, so a delta of 3 adds 50 ms. The clock also runs while no
    // page is set, ahead of the return below.
    g.now_ms += delta * 1000.0 / 60.0;
    if (!(s->flags & MSGF_PAGE_SET)) return;
    const int hc = msgwin_choice_entry_number(hovered);
    // Entering another choice restarts the blink, so its highlight begins at the start of the
    // cycle. Leaving the choices is just remembered.
    if (hc != g.prev_hover_choice) {
        if (hc >= 0 && g_links.blink_restart) g_links.blink_restart();
        g.prev_hover_choice = hc;
    }
    // The small tolerance absorbs rounding in the summed frame times: sixty steps of 16.67 ms may
    // add up to a hair under 1000 and should still end a timeout of 1000 on that frame.
    if (g.timeout_ms && g.now_ms - g.timeout_start >= g.timeout_ms - 1e-6) {
        // Cleared before the click is simulated, so one timeout fires once. The script gets -1 and
        // the entries close only if the engine answers 1.
        g.timeout_ms = 0;
        if (msg_on_click(m, 0, 1) == 1) {
            set_r15(-1);
            disable_choice_entries();
        }
    }
    // Choices open for input once the page waits. This runs on each such frame, so a choice whose
    // state returns to 0 while the page waits becomes selectable, until the closed flag is set.
    if ((s->flags & MSGF_CHOICES) && (s->flags & MSGF_WAITING)) {
        s->flags |= MSGF_CHOICES_OFFERED;
        if (!(s->flags & MSGF_CHOICES_CLOSED)) {
            for (int i = 0; i < s->choice_count && i < 64; ++i)
                if (choice_record(i).state == 0) enable_entry(i, 1);
        }
    }
    // Pending voices start before the playing test below, so a voice started in this frame can
    // already hold the page in this same frame.
    if (s->flags & MSGF_VOICE_PENDING) {
        msgwin_voice_start();
        s->flags &= ~MSGF_VOICE_PENDING;
    }
    int hold = msgwin_voice_playing(-1);
    // In auto mode the configuration may let the page move on although a voice still speaks.
    if (hold && msgwin_auto_on() && g.cfg.auto_ignores_voice) hold = 0;
    uint32_t events[2] = {0, 0};
    int32_t advanced = 0;
    // Dragging the floating handle upwards speeds the reveal.
    const float factor = g_links.reveal_factor ? g_links.reveal_factor() : 1.0f;
    // The factor scales the reveal only. The timeout clock and the icon use the plain delta, so a
    // faster reveal does not shorten them.
    const int result = msg_update(m, delta * factor, hold, events, &advanced);
    if (advanced) msg_icon_rewind(&g.icon);
    // Bit e of the first word marks text event e as due. Kind 1 posts a script call for the owner
    // thread, kind 2 plays a sound and kind 3 a voice.
    for (int e = 0; e < 32; ++e) {
        if (!(events[0] & (1u << e))) continue;
        const MSG_TEXT_EVENT& ev = s->events[e];
        if (ev.kind == 1 && g.vm) vm_post_call(g.vm, ev.address, owner_thread());
        // Sounds of text events play on the script's channels 0-15 only, never on the system channels.
        else if (ev.kind == 2 && ev.a >= 0 && ev.a < 16) sound_play_se(ev.a, ev.b);
        else if (ev.kind == 3 && ev.a >= 0 && ev.a < 16) sound_play_voice(ev.a, ev.b);
    }
    if (result == 0 || result == 2) {
        // The owner is read before it is dropped below; otherwise the wrong thread could be
        // released from its pause. Results 0 and 2 both release it and clear the message, but 0
        // alone forgets the owner.
        const int t = owner_thread();
        if (t >= 0) vm_set_paused(g.vm, t, 0);
        msgwin_clear();
        if (result == 0) rec()->owner_thread = -1;
    }
    if (msg_is_waiting(m)) {
        const int kind = msg_icon_get(&g.icon, (s->flags & MSGF_CHOICES) ? 1 : 0);
        if (kind != 0) msg_icon_update(&g.icon, delta);
        // A waiting page stops the strips synced to it on their first frame, unless a voice still speaks.
        if (!msgwin_voice_playing(-1)) gobj_sync_stop();
        // Channels paused for a voice get their turn here as well, because a voice may end while
        // the page is waiting and no clear follows yet.
        msgwin_duck_release();
    }
}

namespace {

// The message window's offset: its alignment code applied to the configured origin.
void window_offset(int* x, int* y)
{
    *x = g.cfg.window_x;
    *y = g.cfg.window_y;
    ALIGN_CODE code;
    // Copied bytewise, so the code does not depend on how the save record declares or aligns this
    // field.
    std::memcpy(&code, &savegame_get_record()->message_align, sizeof code);
    layout_apply_alignment(x, y, &code);
}

// Where an anchor's picture goes: the anchor position given to opcode 69.
void anchor_position(const MSG_ANCHOR& a, int* x, int* y)
{
    *x = a.neg_offset_x > -32000 ? a.text_x + a.neg_offset_x : a.text_x;  // centring anchors keep x
    *y = a.text_y + a.neg_offset_y;
}

// Offsets down to -31999 move the picture, while -32000 and below ask for centred text. With
// text_x 100, an offset of -20 puts the picture at 80, and -32000 leaves it at 100. The limit must
// match the one in anchor_position.
bool anchor_centres(const MSG_ANCHOR& a) { return a.neg_offset_x <= -32000; }

// The choice number hovered, including every piece of a hovered joined choice.
bool choice_hovered(int no, int hovered_no)
{
    if (hovered_no < 0 || no < 0) return false;
    if (no == hovered_no) return true;
    if (!(st()->flags & MSGF_JOINED_CHOICE)) return false;
    // Pieces of one joined choice share a choice number, so hovering one piece lights up the
    // others too.
    return msgwin_choice_number(no) == msgwin_choice_number(hovered_no);
}

}  // namespace

// Draws the revealed part of the page, then the wait icon, then the name plate. It leaves the
// message state unchanged; reveal and fades are advanced by msgwin_update.
void msgwin_draw(int target, int ox, int oy, int hovered, int)
{
    CMESSAGE_TEXT* m = g.engine_ptr;
    if (!m) return;
    const MESSAGE_STATE* s = st();
    int ww, wh;
    window_size(&ww, &wh);
    if (ww != g.drawn_w || wh != g.drawn_h) {
        // The viewport is reset when the window size differs from the last draw, but not on the
        // first one.
        if (g.drawn_w) gx_reset_viewport();
        g.drawn_w = ww;
        g.drawn_h = wh;
    }
    if (!(s->flags & MSGF_PAGE_SET) || !(s->flags & MSGF_UPDATED)) return;
    // While game variable 2021 is not zero, a continuing message is left out completely; the
    // return also skips the icon and the name plate.
    if ((s->flags & MSGF_CONTINUES) && savegame_var_get(2021) != 0) return;
    int ax, ay;
    window_offset(&ax, &ay);
    const int wx = ox + ax, wy = oy + ay;
    const int hc = msgwin_choice_entry_number(hovered);
    // Counts choice segments in the same order as msgwin_choices_prepare numbers its hit entries.
    // It goes up for hidden choices too, otherwise the later ones would take the state of the
    // wrong record.
    int choice_no = 0;
    // Without a drawn character the wait icon starts from the window's origin.
    int last_x = wx, last_y = wy;
    for (int i = 0; i <= s->current && i < s->segment_count; ++i) {
        const MESSAGE_SEGMENT* seg = &s->segments[i];
        int slot = MSGWIN_SLOT_TEXT + i;
        int fixed_alpha = 1;  // 1: characters' own fade
        bool hidden = false;
        bool hovered_choice = false;
        if (seg->display_mode) {
            const int no = choice_no++;
            const int state = choice_record(no).state;
            hovered_choice = state == 0 && choice_hovered(no, hc);
            // Alpha here is 0 for full strength down to -255 for invisible, so state 2 is shown at
            // about half strength.
            if (state != 0 && state != 2) hidden = true;
            else if (state == 2) fixed_alpha = -128;
            else if (hovered_choice) {
                // Display modes 1 and 11 follow the choice option word, the others the text option
                // word. Without its bit 1 or without the hook, the hovered choice is drawn steady
                // at full strength.
                const int word =
                    (seg->display_mode == 1 || seg->display_mode == 11) ? s->option_choice : s->option_text;
                fixed_alpha = (word & 2) && g_links.blink_value ? g_links.blink_value() : 0;
            } else if (g.cfg.two_state_choices) {
                // The normal text slot holds the highlighted colours, so a selectable choice that
                // is not hovered switches to the plain one.
                slot = MSGWIN_SLOT_CHOICE_PLAIN + i;
            }
        }
        // Anchored segments sit on their object's picture; with a large offset the text is centred on it.
        int tx = 0;
        if (seg->anchor >= 0 && seg->anchor < MSG_ANCHORS) {
            const MSG_ANCHOR& a = s->anchors[seg->anchor];
            const int object = hovered_choice && a.hover_object >= 0 ? a.hover_object : a.object;
            MSG_RECT r0;
            int32_t alpha0 = 0;
            // The fade of the first character also drives the picture, so picture and text appear
            // together; at -255 the picture is not drawn yet.
            msg_get_char_rect(m, i, 0, &r0, &alpha0, 0);
            int px, py;
            anchor_position(a, &px, &py);
            const int pic = 300 + object;
            if (object >= 0 && object < 64 && gx_texture_exists(pic) && alpha0 > -255) {
                int32_t tw = 0, th = 0;
                gx_texture_size(pic, &tw, &th);
                // The configured picture size crops the texture; zero or a size beyond the texture
                // takes the whole side.
                const int32_t w = a.pic_w > 0 && a.pic_w < tw ? a.pic_w : tw;
                const int32_t h = a.pic_h > 0 && a.pic_h < th ? a.pic_h : th;
                gx_draw_sprite(target, pic, wx + px, wy + py, 0, 0, w, h, G2D_KIND_BLEND | G2D_CLIP_FLAG, alpha0, 0,
                               0, 0, 0.0f, G2D_P_NONE);
            }
            // A picture 200 wide with text 120 wide shifts the text by 40.
            if (anchor_centres(a)) tx = (a.pic_w - seg->box.w) / 2;
        }
        // Reached after the anchor's picture was drawn, so a hidden choice loses its text and ruby
        // but keeps its picture.
        if (hidden) continue;
        const int32_t text_scale = gx_g3d() && rec()->text_scale > 0 && rec()->text_scale != 100 ? rec()->text_scale : 0;
        // Earlier segments are shown in full; the current one up to and including the character
        // being revealed.
        const int32_t upto = i < s->current ? seg->char_count - 1 : s->current_char;
        for (int32_t k = 0; k <= upto && k < seg->char_count && k < MSG_MAX_CHARS; ++k) {
            MSG_RECT r;
            int32_t alpha = 0;
            msg_get_char_rect(m, i, k, &r, &alpha, 0);
            if (fixed_alpha != 1) alpha = fixed_alpha;
            if (alpha <= -255 || r.w <= 0 || r.h <= 0) continue;
            // The slot's texture holds the segment from its own left edge, so the box position is
            // subtracted for the source but kept for the target.
            int32_t sx = r.x - seg->box.x, dx = r.x + tx, w = r.w;
            if (k == 0) {
                // The first character takes 8 pixels more on its left, as far as the texture reaches.
                const int32_t extra = sx >= 8 ? 8 : sx;
                // Source and target move left by the same amount and the width grows by it, so the
                // glyph itself stays in place. A source x of 12 becomes 4 with 8 more width, and
                // one of 5 becomes 0 with 5 more.
                sx -= extra;
                dx -= extra;
                w += extra;
            }
            int32_t h = r.h;
            // Text running past the slot is cut at its edge, so the source rectangle stays inside
            // the texture.
            if (sx + w > g.text_w) w = g.text_w - sx;
            if (h > g.text_h) h = g.text_h;
            if (w <= 0 || h <= 0 || sx < 0) continue;
            // The drawing device scales each character about its own centre by the script's text scale.
            if (text_scale > 0) {
                gx_set_center(slot, w / 2, h / 2);
                gx_set_scale(slot, float(text_scale) / 100.0f, float(text_scale) / 100.0f, 1.0f);
            }
            gx_draw_sprite(target, slot, wx + dx, wy + r.y, sx, 0, w, h, G2D_KIND_BLEND | G2D_CLIP_FLAG, alpha, 0, 0,
                           0, 0.0f, G2D_P_NONE);
            // The right edge and top of the last character drawn; the wait icon is placed from
            // this point.
            last_x = wx + dx + w;
            last_y = wy + r.y;
        }
        // The scale stays with the slot, so it is set back to 1 for later draws from the same
        // texture.
        if (text_scale > 0) gx_set_scale(slot, 1.0f, 1.0f, 1.0f);
        const MSG_RECT& rb = g.ruby[i];
        // Ruby has no reveal of its own: it appears at full strength as soon as its segment is
        // reached. It takes the same centring shift as the text.
        if (seg->ruby >= 0 && seg->ruby < MSG_RUBY_TEXTS && rb.w > 0 && gx_texture_exists(MSGWIN_SLOT_RUBY + i)) {
            const int32_t w = rb.w < g.ruby_w ? rb.w : g.ruby_w, h = rb.h < g.ruby_h ? rb.h : g.ruby_h;
            gx_draw_sprite(target, MSGWIN_SLOT_RUBY + i, wx + rb.x + tx, wy + rb.y, 0, 0, w, h,
                           G2D_KIND_BLEND | G2D_CLIP_FLAG, 0, 0, 0, 0, 0.0f, G2D_P_NONE);
        }
    }
    // Wait icon (not in skip mode): the continue icon while more segments follow, else the page icon.
    const int wait_kind = (s->flags & MSGF_CHOICES) ? 1 : 0;
    if (!msgwin_skip_on() && msg_is_waiting(m) && msg_icon_get(&g.icon, wait_kind) != 0) {
        const bool more = g.cfg.continue_icon && msg_has_more_segments(m);
        const int slot = more ? MSGWIN_SLOT_CONTINUE_ICON : MSGWIN_SLOT_PAGE_ICON;
        if (gx_texture_exists(slot)) {
            int32_t tw = 0, th = 0;
            gx_texture_size(slot, &tw, &th);
            int32_t cx = 0, cy = 0, cw = 0, ch = 0;
            msg_icon_cell(&g.icon, more ? 1 : 0, th, &cx, &cy, &cw, &ch);
            // With no usable cell from the icon, the whole texture is shown as a single picture.
            if (cw <= 0 || ch <= 0) {
                cx = cy = 0;
                cw = tw;
                ch = th;
            }
            int32_t x = last_x, y = last_y;
            msg_table_position(s->icon.words, wait_kind, last_x, last_y, &x, &y);
            // The configured offset belongs to the continue icon and does not move the page icon.
            if (more) {
                x += g.cfg.continue_icon_x;
                y += g.cfg.continue_icon_y;
            }
            gx_draw_sprite(target, slot, x, y, cx, cy, cw, ch, G2D_KIND_BLEND | G2D_CLIP_FLAG, 0, 0, 0, 0, 0.0f,
                           G2D_P_NONE);
        }
    }
    // Name plate: drawn at its placement when it is not bound to a graphic object.
    const MSGWIN_NAME_PLATE& n = rec()->name;
    // The plate uses the caller's origin without the message alignment, so moving the text leaves
    // it in place. A plate bound to an object is attached by msgwin_bind_name_plate instead.
    if (n.shown && n.object < 0 && gx_texture_exists(MSGWIN_SLOT_NAME)) {
        gx_draw_sprite(target, MSGWIN_SLOT_NAME, ox + n.plate_x, oy + n.plate_y, 0, 0, n.tex_w, n.tex_h,
                       G2D_KIND_BLEND | G2D_CLIP_FLAG, 0, 0, 0, 0, 0.0f, G2D_P_NONE);
    }
}

// ---- text ----

void msgwin_measure_ruby()
{
    const MESSAGE_STATE* s = st();
    for (int i = 0; i < MSG_MAX_SEGMENTS; ++i) {
        // Every box is cleared first, also those past the last segment, so ruby of an earlier
        // message cannot reappear. A failed measurement leaves the box empty, which the drawing
        // skips.
        g.ruby[i] = MSG_RECT{};
        if (i >= s->segment_count) continue;
        const MESSAGE_SEGMENT* seg = &s->segments[i];
        if (seg->ruby < 0 || seg->ruby >= MSG_RUBY_TEXTS) continue;
        const char* text = msgwin_ruby_text(i);
        if (!text || !text[0]) continue;
        int32_t w = 0, h = 0;
        if (style_draw_text(MSGWIN_STYLE_RUBY, MSGWIN_SLOT_RUBY + i, text, &w, &h, 0, 1) != 0) continue;
        MSG_RECT& r = g.ruby[i];
        r.w = w + 4;
        r.h = h + 4;
        // Centred over its segment and resting on its top edge. For a segment at x 100 and 80
        // wide, ruby measuring 36 gets a box of 40 at x 120, before the script's offset.
        r.x = seg->box.x + (seg->box.w - r.w) / 2 + s->ruby_offset_x;
        r.y = seg->box.y - r.h + s->ruby_offset_y;
    }
}

int msgwin_ruby_box(int i, int32_t* x, int32_t* y, int32_t* w, int32_t* h)
{
    // Returns 1 and leaves the outputs untouched when the segment has no ruby box.
    if (i < 0 || i >= MSG_MAX_SEGMENTS || g.ruby[i].w <= 0) return 1;
    *x = g.ruby[i].x;
    *y = g.ruby[i].y;
    *w = g.ruby[i].w;
    *h = g.ruby[i].h;
    return 0;
}

const char* msgwin_ruby_text(int i)
{
    const MESSAGE_STATE* s = st();
    if (i < 0 || i >= s->segment_count || i >= MSG_MAX_SEGMENTS) return nullptr;
    const int r = s->segments[i].ruby;
    if (r < 0 || r >= MSG_RUBY_TEXTS) return nullptr;
    // One shared buffer: the next call overwrites the text, so a caller that needs it longer must
    // copy it.
    static char text[32];
    std::memcpy(text, s->ruby[r], 31);
    text[31] = 0;
    return text;
}

void msgwin_draw_text()
{
    CMESSAGE_TEXT* m = g.engine_ptr;
    if (!m) return;
    const MESSAGE_STATE* s = st();
    // Boxes are measured first because the loop below draws ruby only where its box has a width.
    msgwin_measure_ruby();
    for (int i = 0; i < s->segment_count && i < MSG_MAX_SEGMENTS; ++i) {
        const MESSAGE_SEGMENT* seg = &s->segments[i];
        if (seg->length <= 0) continue;
        if (seg->display_mode) {
            // A choice is drawn with colour entries 2 and 3, the highlighted look. With two-state
            // choices a second copy with entries 0 and 1 goes to the plain slot, and msgwin_draw
            // picks one by hover.
            draw_styled(MSGWIN_STYLE_CHOICE, MSGWIN_SLOT_TEXT + i, seg->text, 2, 3);
            if (g.cfg.two_state_choices)
                draw_styled(MSGWIN_STYLE_CHOICE, MSGWIN_SLOT_CHOICE_PLAIN + i, seg->text, 0, 1);
        } else {
            int tc = seg->text_color, sc = seg->shadow_color;
            // Colour entries outside 0-9 fall back to the default pair, 0 for text and 1 for
            // shadow.
            if (tc < 0 || tc > 9) tc = 0;
            if (sc < 0 || sc > 9) sc = 1;
            RGB2 read{};
            // The player's colour for read text replaces the default pair alone; a segment with
            // colours of its own keeps them.
            if (m->text_read && tc == 0 && sc == 1 && read_text_colours(&read))
                draw_styled_rgb(MSGWIN_STYLE_TEXT, MSGWIN_SLOT_TEXT + i, seg->text, read);
            else
                draw_styled(MSGWIN_STYLE_TEXT, MSGWIN_SLOT_TEXT + i, seg->text, tc, sc);
        }
        if (g.ruby[i].w > 0) {
            char ruby[32];
            // Copied out of the shared buffer of msgwin_ruby_text. A box with a width implies that
            // the call returns a text, since the measuring went through the same function.
            std::memcpy(ruby, msgwin_ruby_text(i), 32);
            draw_styled(MSGWIN_STYLE_RUBY, MSGWIN_SLOT_RUBY + i, ruby, 0, 1);
        }
    }
}

void msgwin_clear()
{
    MSGWIN_RECORD* r = rec();
    // A message that continues keeps its voices sounding and the other channels paused; the stored
    // voice keys are emptied either way.
    const bool continues = (r->state.flags & MSGF_CONTINUES) != 0;
    for (MSG_KEY& k : r->voice_keys) msg_key_init(&k, 255, 0xFFFF, 255);
    if (!continues) {
        msgwin_voice_stop_all();
        msgwin_duck_release();
    }
    g.timeout_ms = 0;
    // The name plate outlives an ordinary clear. It goes when the hold mark is set or when the
    // message had no segments.
    if ((r->state.flags & MSGF_HOLD_MARK) || r->state.segment_count == 0) {
        if (r->name.shown) msgwin_hide_name();
    }
}

void msgwin_engine_reset()
{
    if (g.engine_ptr) msg_clear(g.engine_ptr);
}

// Wraps text at the script's width by inserting break marks. Returns 1 when out holds the wrapped
// text, and 0 when the caller should go on with the original: wrapping off, buffer too small, or
// no break needed.
int msgwin_prepare_ruby(const char* text, char* out, int32_t out_size)
{
    MSGWIN_RECORD* r = rec();
    if (!r->wrap_on || r->wrap_width <= 0 || !text || !out) return 0;
    const int32_t len = (int32_t)std::strlen(text);
    // Room for 32 inserted "@-@L" and the terminator.
    if (out_size < len + 32 * 4 + 1) return 0;
    std::vector<char> plain((size_t)len + 1);
    int32_t positions[33];  // the marks, and the end after a full list
    int32_t count = 0;
    msg_split_lines(plain.data(), len + 1, text, positions, &count, 32);
    // Break each plain line (the text between its "@L" marks) where the pen passes the width.
    int32_t breaks[32];
    int32_t nb = 0;
    const int32_t plain_len = (int32_t)std::strlen(plain.data());
    // A full list of marks leaves the text after the last one as one more line.
    if (count == 0 || positions[count - 1] < plain_len) positions[count++] = plain_len;
    for (int32_t k = 0, start = 0; k < count && nb < 32; start = positions[k++]) {
        const int32_t end = std::min(positions[k], plain_len);
        for (int32_t pos = start, line_start = start; pos < end && nb < 32;) {
            // A double-byte character is taken as one step, so a break cannot fall between its two
            // bytes.
            const int n = codepage_is_lead_byte(codepage_engine(), (uint8_t)plain[(size_t)pos]) && pos + 1 < end ? 2 : 1;
            std::string line(plain.data() + line_start, (size_t)(pos + n - line_start));
            int32_t w = 0, h = 0;
            style_draw_text(MSGWIN_STYLE_TEXT, MSGWIN_SLOT_TEXT, line.c_str(), &w, &h, 0, 1);
            // The line is measured with the next character included and broken before it when too
            // wide. At width 100 with 24 pixel characters, four reach 96 and the fifth would reach
            // 120, so it starts the next line. A single character wider than the limit stays alone
            // on its line, which keeps the loop moving.
            if (w > r->wrap_width && pos > line_start) {
                breaks[nb++] = pos;
                line_start = pos;
            }
            pos += n;
        }
    }
    if (nb == 0) return 0;
    return msg_join_lines(out, out_size, text, breaks, nb, "@-@L") > 0 ? 1 : 0;
}

namespace {

// Appends text to a line of at most limit bytes, whole characters only; false once the line is full.
bool append_chars(const CMESSAGE_TEXT* m, char* line, int32_t* used, int32_t limit, const char* text, int32_t length)
{
    for (int32_t p = 0; p < length && text[p];) {
        const int n = msg_char_bytes(m, text + p);
        // With a limit of 5, two double-byte characters use 4 bytes and a third is refused, as it
        // would reach 6. The line needs one byte beyond the limit for the terminator.
        if (*used + n > limit || p + n > length) return false;
        std::memcpy(line + *used, text + p, (size_t)n);
        *used += n;
        line[*used] = 0;
        p += n;
    }
    return true;
}
}  // namespace

MSGWIN_SUMMARY* msgwin_summary() { return &g.summary; }

// Fills a summary from one of three sources: a given text goes to the first line, the shown-text
// setting writes the game record instead and leaves out blank, and otherwise the first two text
// lines of the message are collected.
void msgwin_copy_text(MSGWIN_SUMMARY* out, const char* text)
{
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    constexpr int32_t kLineMax = (int32_t)sizeof out->lines[0] - 1;
    const CMESSAGE_TEXT* m = g.engine_ptr;
    if (text) {
        int truncated = 0;
        str_copy_dbcs_safe(out->lines[0], text, kLineMax, &truncated);
        return;
    }
    if (!m) return;
    const MESSAGE_STATE* s = st();
    if (g.cfg.summary_shown_text) {
        // The shown characters of every segment, one after the other, into the game record.
        char* dst = reinterpret_cast<char*>(savegame_get_record()->chapter_text);
        constexpr int32_t kShownMax = (int32_t)sizeof savegame_get_record()->chapter_text - 1;
        std::memset(dst, 0, kShownMax + 1);
        int32_t used = 0;
        for (int i = 0; i < s->segment_count && i < MSG_MAX_SEGMENTS; ++i) {
            char part[MSG_SEGMENT_TEXT] = {};
            int32_t bytes = 0;
            msg_get_shown_prefix(m, i, part, (int32_t)sizeof part, &bytes);
            if (!append_chars(m, dst, &used, kShownMax, part, bytes)) break;
        }
        return;
    }
    // Lines are capped at the record's 79 bytes whatever the configuration asks for.
    int32_t limit = g.cfg.summary_bytes > 0 ? g.cfg.summary_bytes : 48;
    if (limit > kLineMax) limit = kLineMax;
    int line = 0, used = 0;
    int32_t text_line = -1;
    bool full = false;
    for (int i = 0; i < s->segment_count && i < MSG_MAX_SEGMENTS && line < 2; ++i) {
        const MESSAGE_SEGMENT* seg = &s->segments[i];
        if (seg->length <= 0) continue;
        if (text_line != -1 && seg->line != text_line) {
            if (++line >= 2) break;
            used = 0;
            full = false;
        }
        text_line = seg->line;
        // Once a line is full, the rest of its segments are passed over; a short later piece would
        // otherwise be joined on after a gap.
        if (full) continue;
        if (!append_chars(m, out->lines[line], &used, limit, seg->text, seg->length)) full = true;
    }
}

void msgwin_save_summary()
{
    if (!g.cfg.save_summary || !g.engine_ptr) return;
    // A page with mode 1 segments does not replace the summary, so the one from the previous page
    // stays.
    if (msg_count_mode1_segments(g.engine_ptr) > 0) return;
    msgwin_copy_text(&g.summary, nullptr);
}

void msgwin_layout_reset(MESSAGE_STATE* s)
{
    s->option_text = s->option_choice = s->prev_option_text = s->prev_option_choice = 0;
    s->origin_x = s->origin_y = 0;
    s->speed_override = 0;
    // A factor of -1 marks a slow character slot as unused, the same mark msgwin_slow_char_set
    // takes.
    for (int32_t& f : s->slow_factors) f = -1;
}

// ---- choices ----

void msg_choice_timeout_set(uint32_t ms)
{
    // 0 ends a running timeout. The time counts from the last update, since now_ms advances only
    // there, and msgwin_clear cancels it.
    g.timeout_ms = ms;
    g.timeout_start = g.now_ms;
}

// Gives each choice segment its hit entry and returns whether there were any. The rectangle comes
// from the hotspot record if it has a width, else from the anchor's picture, else from the text
// box.
int msgwin_choices_prepare()
{
    CMESSAGE_TEXT* m = g.engine_ptr;
    if (!m) return 0;
    const MESSAGE_STATE* s = st();
    int ax, ay;
    window_offset(&ax, &ay);
    CHIT_AREA_LIST* list = hit_list_global();
    int n = 0;
    for (int i = 0; i < s->segment_count && n < 64; ++i) {
        const MESSAGE_SEGMENT* seg = &s->segments[i];
        if (!seg->display_mode) continue;
        int32_t x = seg->box.x, y = seg->box.y, w = seg->box.w, h = seg->box.h;
        // A piece joined to the next segment reaches down to that segment's top, leaving no dead
        // strip between them: y 100 with the next at 140 gives a height of 40.
        if ((seg->seg_flags & 2) && i + 1 < s->segment_count) h = s->segments[i + 1].box.y - y;
        if (seg->anchor >= 0 && seg->anchor < MSG_ANCHORS) {
            const MSG_ANCHOR& a = s->anchors[seg->anchor];
            int px, py;
            anchor_position(a, &px, &py);
            x = px;
            y = py;
            w = a.pic_w;
            h = a.pic_h;
        }
        const CHOICE_RECORD c = choice_record(n);
        if (c.w > 0) {
            x = c.x;
            y = c.y;
            w = c.w;
            h = c.h;
        }
        // The window offset is added after the rectangle is chosen, so overrides from the hotspot
        // record are relative to the window too.
        x += ax;
        y += ay;
        if (g_links.hit_set_rect) {
            g_links.hit_set_rect(n, x, y, w, h);
        } else if (hit_entry(list, n)) {
            const HIT_RECT r{x, y, w, h};
            hit_set_rect(list, n, &r);
            layout_place_item(n, nullptr);
        }
        // Entries start disabled; msgwin_update opens them when the page waits, so a click during
        // the reveal cannot pick a choice.
        enable_entry(n, 0);
        ++n;
    }
    return n > 0;
}

namespace {

// The n-th choice segment, null when there is none.
const MESSAGE_SEGMENT* choice_segment(int n) { return g.engine_ptr ? msg_find_mode_segment(g.engine_ptr, n) : nullptr; }
}  // namespace

void msgwin_choice_hover(int entry)
{
    const int no = msgwin_choice_entry_number(entry);
    // Repeated calls over the same choice stay silent. Leaving the choices stores -1, so coming
    // back plays the sound again.
    if (no == g.hover_sound_choice) return;
    g.hover_sound_choice = no;
    if (no < 0) return;
    int32_t slot0 = -1;
    std::memcpy(&slot0, savegame_get_record()->ui_sound_slots, 4);
    sound_play_by_type(slot0, 6, nullptr);
}

void msgwin_choice_select(int entry)
{
    const int no = msgwin_choice_entry_number(entry);
    if (no < 0) return;
    const MESSAGE_SEGMENT* seg = choice_segment(no);
    const CHOICE_RECORD c = choice_record(no);
    // A stored sound of -1 reads as 0xFFFF and means silence. Otherwise modes 1 and 11 play the
    // record's own sound, while other modes play the system sound.
    if (seg && !(st()->flags & MSGF_NO_PICK_SOUND) && (uint16_t)c.sound != 0xFFFF) {
        if (seg->display_mode == 1 || seg->display_mode == 11) {
            if (c.sound >= 0) sound_play_by_type(c.sound, 6, nullptr);
        } else {
            sysse_play1();
        }
    }
    // The script receives the joined choice's number rather than the piece that was clicked. The
    // entries are closed right after, so a second click cannot replace the answer.
    set_r15(msgwin_choice_number(no));
    disable_choice_entries();
    if (g.cfg.choice_stops_auto) {
        msgwin_set_auto(0);
        msgwin_set_skip(0);
    }
}

int msgwin_choice_number(int n)
{
    if (!(st()->flags & MSGF_JOINED_CHOICE) || !g.engine_ptr) return n;
    return msg_mode_segment_index(g.engine_ptr, n);
}

int msgwin_choice_is_joined(int n)
{
    const MESSAGE_SEGMENT* seg = choice_segment(n);
    return seg && (seg->seg_flags & 2) ? 1 : 0;
}

// Turns a hit entry into a choice number, or -1 for entries that belong to something else or lie
// past the current message's choices.
int msgwin_choice_entry_number(int entry)
{
    if (entry < 0 || entry >= 64) return -1;
    const MESSAGE_STATE* s = st();
    return entry < s->choice_count ? entry : -1;
}

int msgwin_choice_count() { return (st()->flags & MSGF_PAGE_SET) ? st()->choice_count : 0; }

// ---- modes ----

int msgwin_auto_on() { return (st()->flags & MSGF_AUTO) ? 1 : 0; }
// The lock suppresses skipping without clearing the flag, so skip mode comes back by itself once
// the lock is lifted.
int msgwin_skip_on() { return !rec()->skip_lock && (st()->flags & MSGF_SKIP) ? 1 : 0; }

// Auto and skip exclude each other, so switching one on drops the other. Switching auto on also
// hands the configured delay to the engine again.
void msgwin_set_auto(int on)
{
    if (on) {
        st()->flags |= MSGF_AUTO;
        st()->flags &= ~MSGF_SKIP;
        if (g.engine_ptr) msg_set_auto_delay(g.engine_ptr, g.cfg.auto_base, g.cfg.auto_percent);
    } else {
        st()->flags &= ~MSGF_AUTO;
    }
}

void msgwin_set_skip(int on)
{
    if (on) {
        st()->flags |= MSGF_SKIP;
        st()->flags &= ~MSGF_AUTO;
    } else {
        st()->flags &= ~MSGF_SKIP;
    }
}

void msgwin_toggle_auto() { msgwin_set_auto(!(st()->flags & MSGF_AUTO)); }
void msgwin_toggle_skip() { msgwin_set_skip(!(st()->flags & MSGF_SKIP)); }

// Sets the low two bits of an option word and remembers the old word for one step of undo. From 2,
// bits 1 and 0 give 1 with 2 remembered, and a later call with -1 and -1 restores 2. A single -1
// counts as a set bit.
void msgwin_option_bits(int word, int bit0, int bit1)
{
    MESSAGE_STATE* s = st();
    int32_t* cur = word == 0 ? &s->option_text : &s->option_choice;
    int32_t* prev = word == 0 ? &s->prev_option_text : &s->prev_option_choice;
    if (bit0 == -1 && bit1 == -1) {
        *cur = *prev;
        return;
    }
    *prev = *cur;
    *cur = (*cur & ~3) | (bit0 ? 1 : 0) | (bit1 ? 2 : 0);
}

void msgwin_slow_char_set(int slot, const char* text, int32_t factor)
{
    if (slot < 0 || slot >= MSG_SLOW_CHARS) return;
    MESSAGE_STATE* s = st();
    std::memset(s->slow_chars[slot], 0, 4);
    if (factor != -1 && text) {
        // Stores one character: two bytes for a double-byte one, one for a plain one and none for
        // an empty text. The slot was zeroed above, so the unused bytes are 0.
        int n = codepage_is_lead_byte(codepage_engine(), (uint8_t)text[0]) && text[1] ? 2 : (text[0] ? 1 : 0);
        std::memcpy(s->slow_chars[slot], text, (size_t)n);
    }
    s->slow_factors[slot] = factor;
}

// ---- voices ----

// The three voice channels follow the configured base; a base that would reach past the last channel
// means the game has none.
int msgwin_voice_channel(int i)
{
    const int base = g.cfg.voice_base;
    // The last of the three channels is tested whichever one is asked for, so a base gives either
    // all three or none. Callers can therefore test channel 0 for the whole set.
    if (i < 0 || i > 2 || base < 0 || base + 2 + SOUND_GAME_FIRST >= SOUND_CHANNELS) return -1;
    return base + i + SOUND_GAME_FIRST;
}

namespace {

const SOUND_CHANNEL* channel_record(int ch)
{
    CSOUND_MANAGER* m = sound_get_manager();
    return m && ch >= 0 && ch < m->channel_count && m->channels ? m->channels[ch] : nullptr;
}

// Sounding now: started, not paused, and the device still plays it (a one-shot that ended stays "playing").
bool channel_sounds(int ch)
{
    CSOUND_MANAGER* m = sound_get_manager();
    return m && m->device && sound_get_state(ch) == SOUND_STATE_PLAYING && snd_device_is_playing(m->device, ch);
}

bool same_name(const char* a, const char* b)
{
    // Folds ASCII letters only, so the result does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

// The category of a voice channel that sounds now, -1 when it is silent.
int voice_category(int i)
{
    const int ch = msgwin_voice_channel(i);
    if (ch < 0 || !channel_sounds(ch)) return -1;
    return snd_channel_get_category(sound_get_manager(), ch);
}

// Engine channel of ducked channel i, -1 for none. The ducked channels are the others: a listed channel that
// is one of the three voice channels is never paused for a voice.
int duck_channel(int i)
{
    const int32_t c = g.cfg.duck_channels[i];
    if (c < 0 || c + SOUND_GAME_FIRST >= SOUND_CHANNELS) return -1;
    for (int v = 0; v < 3; ++v)
        if (msgwin_voice_channel(v) == c + SOUND_GAME_FIRST) return -1;
    return c + SOUND_GAME_FIRST;
}

// Gives 100 when there are no settings; a category outside 0-35 uses the volume of category 2.
int player_volume(int category)
{
    const USER_SETTINGS* u = syssave_get_settings2();
    if (!u) return 100;
    if (category < 0 || category >= 36) category = 2;
    return u->volume[category];
}

}  // namespace

// Any voice channel in use that plays from the voice archive is enough. The result points at the
// start of the key array, not at the key of the channel that matched.
const MSG_KEY* msgwin_voice_of_text()
{
    for (int i = 0; i < 3; ++i) {
        const int ch = msgwin_voice_channel(i);
        const SOUND_CHANNEL* c = channel_record(ch);
        if (c && c->state != SOUND_STATE_FREE && same_name(c->name, "voice.dat")) return rec()->voice_keys;
    }
    return nullptr;
}

int msgwin_voice_playing(int category)
{
    for (int i = 0; i < 3; ++i) {
        const int cat = voice_category(i);
        if (cat >= 0 && (category == -1 || cat == category)) return 1;
    }
    return 0;
}

void msgwin_voice_start()
{
    const MSG_KEY* keys = rec()->voice_keys;
    for (int i = 0; i < 3; ++i) {
        const int ch = msgwin_voice_channel(i);
        if (ch < 0 || keys[i].a != 7 || keys[i].b == 0xFFFF) continue;
        if (sound_get_state(ch) == SOUND_STATE_FREE) continue;  // nothing was loaded (missing or damaged file)
        // The volume is set before the start, so the voice is at the player's level from its first
        // moment.
        sound_set_volume(ch, player_volume(snd_channel_get_category(sound_get_manager(), ch)));
        sound_start(ch, 0, -1, -1, SOUND_REASON_NONE);
    }
}

void msgwin_voices_pause()
{
    for (int i = 0; i < 3; ++i) {
        const int ch = msgwin_voice_channel(i);
        if (ch >= 0) sound_pause_playing(ch, 0);
    }
}

void msgwin_voices_resume()
{
    for (int i = 0; i < 3; ++i) {
        const int ch = msgwin_voice_channel(i);
        const SOUND_CHANNEL* c = channel_record(ch);
        // Only channels paused with reason 0 are resumed, the reason msgwin_voices_pause gives;
        // pauses made for another reason stay.
        if (c && c->state == SOUND_STATE_PAUSED && c->pause_reason == 0) sound_resume_for_mode(ch, 0);
    }
}

void msgwin_voice_stop_all()
{
    for (int i = 0; i < 3; ++i) {
        const int ch = msgwin_voice_channel(i);
        if (ch >= 0) sound_stop_channel(ch);
    }
}

// Pauses the listed channels that share the voice's category. Reason 2 marks these pauses, and
// msgwin_duck_release looks for it.
void msgwin_duck_for_voice(int category)
{
    if (msgwin_voice_channel(0) < 0) return;
    for (int i = 0; i < 4; ++i) {
        const int ch = duck_channel(i);
        if (ch < 0 || sound_get_state(ch) != SOUND_STATE_PLAYING) continue;
        if (snd_channel_get_category(sound_get_manager(), ch) == category) sound_pause_playing(ch, 2);
    }
}

void msgwin_duck_all()
{
    for (int i = 0; i < 3; ++i) {
        const int cat = voice_category(i);
        if (cat >= 0) msgwin_duck_for_voice(cat);
    }
}

void msgwin_duck_release()
{
    CSOUND_MANAGER* m = sound_get_manager();
    if (!m || msgwin_voice_channel(0) < 0) return;
    for (int i = 0; i < 4; ++i) {
        const int ch = duck_channel(i);
        const SOUND_CHANNEL* c = channel_record(ch);
        if (!c || c->state != SOUND_STATE_PAUSED || c->pause_reason != 2) continue;
        // A channel stays paused while another voice of its category still sounds, so the end of
        // one of two voices does not release it early.
        if (msgwin_voice_playing(c->category)) continue;
        snd_channel_reapply_volume(m, ch);
        snd_channel_pause(m, ch, 2);
    }
}

// Only raises a flag; msgwin_update starts the voices on its next pass with a page set, so they
// begin together with the page.
void msgwin_voice_pending(int on)
{
    if (on) st()->flags |= MSGF_VOICE_PENDING;
    else st()->flags &= ~MSGF_VOICE_PENDING;
}

// ---- name plate ----

int msgwin_draw_name()
{
    MSGWIN_NAME_PLATE& n = rec()->name;
    if (!n.name[0]) return 1;
    int32_t w = 0, h = 0;
    // First pass for the size, then a texture of exactly that size, then the real drawing. An
    // empty name or a failed step returns 1, and the caller does not bind the plate.
    if (style_draw_text(MSGWIN_STYLE_NAME, MSGWIN_SLOT_NAME, n.name, &w, &h, 0, 1) != 0) return 1;
    if (w <= 0 || h <= 0) return 1;
    if (gx_create_texture(MSGWIN_SLOT_NAME, w, h, 0) != 0) return 1;
    style_draw_text(MSGWIN_STYLE_NAME, MSGWIN_SLOT_NAME, n.name, &w, &h, 0, 0);
    n.tex_w = w;
    n.tex_h = h;
    return 0;
}

void msgwin_hide_name()
{
    MSGWIN_NAME_PLATE& n = rec()->name;
    if (!n.shown) return;
    // The object is detached before the texture is freed, so it does not keep pointing at an empty
    // slot. An object that has since been given another attachment keeps it.
    if (GRAPHIC_OBJECT* o = gobj_object(n.object, 0))
        if (o->attached == MSGWIN_SLOT_NAME) o->attached = -1;
    n.shown = 0;
    n.name[0] = 0;
    gx_free_texture(MSGWIN_SLOT_NAME);
}

void msgwin_bind_name_plate()
{
    const MSGWIN_NAME_PLATE& n = rec()->name;
    GRAPHIC_OBJECT* o = gobj_object(n.object, 0);
    if (!o) return;
    o->attached = MSGWIN_SLOT_NAME;
    o->attached_x = (int16_t)n.plate_x;
    o->attached_y = (int16_t)n.plate_y;
    o->attached_scale = (int16_t)n.scale;
}

void msgwin_name_reset()
{
    MSGWIN_NAME_PLATE& n = rec()->name;
    std::memset(&n, 0, sizeof n);
    // Object 0 is a valid graphic object, so "not bound" has to be -1 rather than the zero left by
    // the clearing.
    n.object = -1;
    n.after_script = n.hide_script = -1;
    n.scale = 100;
}

// ---- after a load ----

void msgwin_after_load()
{
    // Fonts come first, because the text and the name plate are drawn with them further down.
    style_rebuild_fonts();
    MSGWIN_RECORD* r = rec();
    // A load checks the block first (msgwin_validate_record); a state the engine cannot use is still
    // dropped here, not drawn, whoever put it in the record.
    if (msg_validate_state(&r->state) != 0) {
        std::memset(&r->state, 0, sizeof r->state);
        if (g.engine_ptr) msg_reset(g.engine_ptr);
    }
    MSGWIN_NAME_PLATE& n = r->name;
    // The name comes from loaded data and may lack its terminator, and the numbers below index
    // tables, so they are brought into range before use.
    n.name[sizeof n.name - 1] = 0;
    if (n.object < -1 || n.object >= 64) n.object = -1;
    if (r->owner_thread < -1 || r->owner_thread >= VM_THREAD_COUNT) r->owner_thread = -1;
    // The save holds the message state but no textures, so the text and the name plate are drawn
    // again here.
    if (r->state.flags & MSGF_PAGE_SET) msgwin_draw_text();
    if (n.shown && n.name[0] && msgwin_draw_name() == 0) msgwin_bind_name_plate();
    // Snapshots belong to the play before the load and would lead the log back into it.
    msgwin_snapshots_clear();
}

// ---- message log and snapshots ----

void msgwin_log_option(int on) { backlog_set_enabled(msgwin_backlog(), on); }

void msgwin_snapshots_clear()
{
    if (g.snapshots_made) bytestore_clear(&g.snapshots);
}

// Files a snapshot under script and string number, the pair a log entry is later looked up by.
// Returns 1 when the log jump is off and no store was made.
int msgwin_snapshot_store(int16_t script, int32_t string, const void* data, int32_t length)
{
    if (!g.snapshots_made) return 1;
    return bytestore_add(&g.snapshots, script, string, data, length);
}

const uint8_t* msgwin_snapshot_find(const BACKLOG_ENTRY* entry, int32_t* length)
{
    if (!g.snapshots_made || !entry) return nullptr;
    int32_t index = 0;
    return bytestore_find(&g.snapshots, entry->script, entry->string, length, &index);
}

// Unpacks the snapshot straight into the record and returns 1 only if it fills the record exactly.
// After a 0 the record may already be partly overwritten, so the caller should pass one it can
// discard.
int msgwin_log_jump(const BACKLOG_ENTRY* entry, CSAVEDATA_GAME* record)
{
    int32_t length = 0;
    const uint8_t* block = msgwin_snapshot_find(entry, &length);
    if (!block || !record || length <= 0) return 0;
    BLOCK_CODEC codec;
    blk_stream_init(&codec);
    const int n = blk_inflate(&codec, record, sizeof *record, block, (size_t)length);
    return n == (int)sizeof *record ? 1 : 0;
}
