// Character-by-character reveal, waits, clicks, auto mode and the read-only queries of a message.
#include <cstring>

#include "engine/script/message_text.h"

namespace {

// Drives a message held in a caller-owned MESSAGE_STATE: text appears character by character,
// stops at marks, waits for time, auto mode, skip or a click, then moves to the next segment or
// ends the page. msg_update runs the sequence, while clicks and flag setters steer it by changing
// bits in state->flags. A click that uncovers text parks its event bits in pending_events, which
// the next update hands out. msg_bind has to come first, since the other msg_ functions on a
// CMESSAGE_TEXT go straight through its state pointer. The rest reads the state, validates it, or
// handles icon animation and small records.
const int32_t SPEED_FRAMES[5] = {-1, 0, 2, 4, 8};
const int32_t SPEED_CHARS[5] = {1, 1, 1, 1, 1};

// Flags dropped in one go when msg_update leaves a stop, before the next segment starts or the
// page ends.
constexpr uint32_t ADVANCE_CLEARS = 0x1u | 0x2 | 0x4 | 0x8 | 0x40 | 0x100 | 0x200 | 0x400 | 0x800 | 0x10000 |
                                    0x20000 | 0x40000 | 0x100000;

// Modes 1 and 11 count as the same kind here; while MSGF_CHOICES is set, one such segment keeps
// auto, skip and clicks beside the choices from advancing.
bool is_mode1(int32_t dm) { return dm == 1 || dm == 11; }

bool has_mode1_segment(const MESSAGE_STATE* s)
{
    for (int32_t i = 0; i < s->segment_count; ++i)
        if (is_mode1(s->segments[i].display_mode)) return true;
    return false;
}

// Gives 0 for an empty segment as well, so current_char stays a valid index; such a segment
// completes on its first reveal step.
int32_t last_char(const MESSAGE_SEGMENT* g) { return g->char_count > 0 ? g->char_count - 1 : 0; }

void clear_fades(MESSAGE_SEGMENT* g)
{
    for (int16_t& f : g->fade) f = 0;
}

// Shows segments from the current one up to the first stop mark; without one, up to the last segment.
// Returns the event bits of the segments it completes (they fire once).
uint32_t show_to_stop(MESSAGE_STATE* s, bool* found)
{
    uint32_t ev = 0;
    // Segments already passed may still be fading, so they are brought to full visibility too.
    for (int32_t i = 0; i < s->current && i < s->segment_count; ++i) clear_fades(&s->segments[i]);
    *found = false;
    for (int32_t i = s->current; i < s->segment_count; ++i) {
        MESSAGE_SEGMENT* g = &s->segments[i];
        clear_fades(g);
        ev |= g->event_mask;
        g->event_mask = 0;
        if (g->stop_mark) {
            s->current = i;
            s->current_char = last_char(g);
            *found = true;
            return ev;
        }
    }
    // No stop mark was found: the position rests on the last character of the page, and the caller
    // decides from found how to go on.
    if (s->segment_count > 0) {
        s->current = s->segment_count - 1;
        s->current_char = last_char(&s->segments[s->current]);
    }
    return ev;
}

// The scan includes the current segment, as does stop_ahead.
bool continuation_ahead(const MESSAGE_STATE* s)
{
    for (int32_t i = s->current; i < s->segment_count; ++i)
        if (s->segments[i].click_wait) return true;
    return false;
}

bool stop_ahead(const MESSAGE_STATE* s)
{
    for (int32_t i = s->current; i < s->segment_count; ++i)
        if (s->segments[i].stop_mark) return true;
    return false;
}

int char_bytes(const CMESSAGE_TEXT* m, const char* p) { return msg_char_bytes(m, p); }

}  // namespace

void msg_bind(CMESSAGE_TEXT* m, const CCODE_PAGE* codepage, MESSAGE_STATE* state)
{
    m->codepage = codepage;
    m->state = state;
}

// Restores timing and display defaults without touching the segments or the read mark; msg_clear
// empties the page. The delay of 5 is also the lower limit kept by msg_set_auto_delay.
void msg_reset(CMESSAGE_TEXT* m)
{
    MESSAGE_STATE* s = m->state;
    m->indent_table = nullptr;
    m->indent_count = 0;
    m->auto_timer = 0;
    m->auto_delay = 5;
    m->pending_events = 0;
    s->flags |= MSGF_INSTANT;
    s->base_interval = 0;
    s->step_timer = 0;
    s->chars_per_step = 1;
    s->page_wait_timer = 0;
    s->page_wait_time = 0;
    s->opacity = 255;
}

// Turns a speed index of 0 to 4 into reveal timing. It reads text_read for the skip permission, so
// the read mark has to be set before this call.
void msg_set_speed(CMESSAGE_TEXT* m, int speed_index, int32_t skip_read_only)
{
    MESSAGE_STATE* s = m->state;
    // An override of 0 means none; 1 to 5 stand for index 0 to 4. Override 3 gives index 2, which
    // is 2 frames per character.
    int32_t k = s->speed_override;
    bool over = k != 0;
    int idx = over ? k - 1 : speed_index;
    if (idx < 0) idx = 0;
    if (idx > 4) idx = 4;
    // A negative entry selects instant display; 0 still reveals step by step, one step on each
    // update.
    int32_t frames = SPEED_FRAMES[idx];
    if (frames < 0) s->flags |= MSGF_INSTANT;
    else s->flags &= ~MSGF_INSTANT;
    s->base_interval = frames > 0 ? frames : 0;
    s->step_timer = 0;
    s->chars_per_step = SPEED_CHARS[idx];
    // With an override in force, a page wait already set is kept.
    if (!over) {
        s->page_wait_timer = 0;
        s->page_wait_time = 0;
    }
    // Skipping is allowed for unread text too when skip_read_only is 0.
    m->skip_permitted = (skip_read_only == 0 || m->text_read) ? 1 : 0;
}

void msg_set_auto_delay(CMESSAGE_TEXT* m, int32_t base_frames, int32_t percent)
{
    m->auto_timer = 0;
    // Multiplying before dividing keeps the precision of the integer percentage: 60 frames at 25
    // percent give 75 * 60 / 100 = 45. At 100 percent the result is 0 and the minimum of 5
    // applies.
    int32_t d = (100 - percent) * base_frames / 100;
    m->auto_delay = d > 5 ? d : 5;
}

void msg_set_auto_wait(CMESSAGE_TEXT* m, int32_t frames)
{
    m->state->page_wait_timer = 0;
    // The value -1 copies the present auto delay, so msg_set_auto_delay has to run first; a later
    // change of the delay does not reach this wait.
    m->state->page_wait_time = (float)(frames == -1 ? m->auto_delay : frames);
}

int msg_speed_index(int32_t percent)
{
    if (percent >= 100) percent = 99;
    if (percent < 0) percent = 0;
    // Higher percentages give lower, faster indexes in steps of 20: 0 gives 4, 50 gives 2, and
    // 100, lowered to 99, gives 0, the instant entry.
    return 4 - percent / 20;
}

int32_t msg_speed_percent(int cls)
{
    static const int32_t table[4] = {100, 70, 50, 30};
    return cls >= 0 && cls < 4 ? table[cls] : 0;
}

// The low eight bits are kept, so callers pass 0 to 255; 256 would turn into 0.
void msg_set_alpha(CMESSAGE_TEXT* m, int32_t opacity) { m->state->opacity = (uint8_t)opacity; }

uint32_t msg_set_flags(CMESSAGE_TEXT* m, uint32_t bits, int on)
{
    if (on) m->state->flags |= bits;
    else m->state->flags &= ~bits;
    return m->state->flags;
}

// One matching bit is enough for a result of 1, even when several are asked for.
int msg_test_flags(const CMESSAGE_TEXT* m, uint32_t bits) { return (m->state->flags & bits) ? 1 : 0; }
// The option is the read mark that msg_set_speed consults for skipping.
void msg_set_option(CMESSAGE_TEXT* m, int32_t read) { m->text_read = read; }
int32_t msg_get_option(const CMESSAGE_TEXT* m) { return m->text_read; }
void msg_set_state_word(CMESSAGE_TEXT* m, int32_t v) { m->state->logged = v; }
int32_t msg_get_state_word(const CMESSAGE_TEXT* m) { return m->state->logged; }

// Leaves current where it was; msg_validate_state accepts that for an empty page.
void msg_clear(CMESSAGE_TEXT* m)
{
    m->state->segment_count = 0;
    m->state->choice_count = 0;
    m->state->flags &= ~(MSGF_PAGE_SET | MSGF_ERASE);
}

// Uncovers text at once up to the next stop and enters the waiting state. While already waiting it
// returns 0 and changes nothing, so a repeated call cannot run past the stop.
uint32_t msg_reveal_page(CMESSAGE_TEXT* m)
{
    MESSAGE_STATE* s = m->state;
    if (s->flags & MSGF_WAITING) return 0;
    bool found = false;
    uint32_t ev = show_to_stop(s, &found);
    // Without a stop mark there is nothing to wait for, so the advance is requested here and the
    // next pass through the waiting step ends the page.
    if (!found) s->flags |= MSGF_ADVANCE;
    s->byte_pos = 0;
    s->flags |= MSGF_WAITING | MSGF_WAIT_BEGUN;
    // Otherwise the last character would stay held back in the fade step.
    s->flags &= ~MSGF_SLOW_CHAR;
    return ev;
}

// Runs one frame in a fixed order: skip or instant reveal, fading, page wait, waiting, then a
// reveal step. Returns 0 when the page has ended and was emptied, 2 when its last segment has
// click_wait and the message goes on, and 1 otherwise. events[0] gets the event bits, events[1]
// tells whether a character step was made inside a segment.
int msg_update(CMESSAGE_TEXT* m, float delta, int hold, uint32_t events[2], int32_t* page_advanced)
{
    MESSAGE_STATE* s = m->state;
    // Bits left by a click are taken over and cleared at once, so they are reported one time.
    uint32_t ev = m->pending_events;
    uint32_t revealed = 0;
    m->pending_events = 0;
    if (page_advanced) *page_advanced = 0;
    s->flags |= MSGF_UPDATED;
    // Every return goes through here, so event bits gathered before an early exit still reach the
    // caller.
    auto finish = [&](int r) {
        if (events) {
            events[0] = ev;
            events[1] = revealed;
        }
        return r;
    };
    if (s->segment_count <= 0 || s->segment_count > MSG_MAX_SEGMENTS) return finish(1);
    // A position outside the page is moved to the last segment before it is used as an index.
    if (s->current < 0 || s->current >= s->segment_count) s->current = s->segment_count - 1;

    const bool choices_block = (s->flags & MSGF_CHOICES) && has_mode1_segment(s);
    // 2. skip mode and instant reveal
    if (!(s->flags & MSGF_NO_CLICK)) {
        if (s->flags & MSGF_SKIP) {
            if (m->skip_permitted) {
                // Skipping takes the reveal first. If it stopped at a mark, a later update finds
                // the waiting flag and requests the advance, unless a hold mark or open choices
                // block it.
                if (!(s->flags & MSGF_WAITING)) ev |= msg_reveal_page(m);
                else if (!(s->flags & MSGF_HOLD_MARK) && !choices_block) s->flags |= MSGF_ADVANCE;
            }
        } else if ((s->flags & MSGF_INSTANT) && !(s->flags & MSGF_PAGE_WAIT) && !(s->flags & MSGF_WAITING)) {
            // Plain auto mode goes to the branch below, which enters a timed page wait instead of
            // waiting directly, and holds the text back while hold is set.
            if (!(s->flags & MSGF_AUTO) || (s->flags & MSGF_CHOICES) || (s->flags & MSGF_HOLD_MARK)) {
                ev |= msg_reveal_page(m);
            } else if (!hold) {
                bool found;
                ev |= show_to_stop(s, &found);
                s->byte_pos = 0;
                s->flags |= MSGF_PAGE_WAIT;
            }
        }
    }
    // 3. fade in the shown characters
    const int32_t step = (int32_t)(delta * 8 * 100 < 25500 ? delta * 8 * 100 : 25500);
    for (int32_t i = 0; i <= s->current; ++i) {
        MESSAGE_SEGMENT* g = &s->segments[i];
        int32_t opt = g->display_mode ? s->option_choice : s->option_text;
        // Fading is switched by bit 0 of the option, chosen separately for segments with and
        // without a display mode.
        if (!(opt & 1)) continue;
        int32_t upto = i < s->current ? g->char_count - 1 : s->current_char;
        // After a slow character, the one following it is held back until the longer interval has
        // passed.
        if (i == s->current && (s->flags & MSGF_SLOW_CHAR)) upto = s->current_char - 1;
        if (upto >= MSG_MAX_CHARS) upto = MSG_MAX_CHARS - 1;
        for (int32_t k = 0; k <= upto; ++k) {
            int32_t v = g->fade[k] + step;
            // The sum is formed in 32 bits and capped at 0, so it cannot wrap in the 16-bit field.
            g->fade[k] = (int16_t)(v > 0 ? 0 : v);
        }
    }
    // 4. page wait
    if (s->flags & MSGF_PAGE_WAIT) {
        // With instant display and a click_wait segment still ahead, the page wait is cut short.
        bool cont = (s->flags & MSGF_INSTANT) && continuation_ahead(s);
        s->page_wait_timer += delta;
        // A wait time of 0 passes on the first update.
        if (s->page_wait_timer < s->page_wait_time && !cont) return finish(1);
        s->page_wait_timer = 0;
        s->flags &= ~MSGF_PAGE_WAIT;
        s->flags |= MSGF_WAITING | MSGF_WAIT_BEGUN;
        // Outside auto mode the elapsed page wait is itself the reason to go on, and the block
        // below advances in this same update. In auto mode the auto delay follows first.
        if (!(s->flags & MSGF_AUTO)) s->flags |= MSGF_ADVANCE;
    }
    if (s->flags & MSGF_WAITING) {
        // 5. waiting
        if ((s->flags & MSGF_AUTO) && !(s->flags & MSGF_HOLD_MARK) && !choices_block) {
            // When a click_wait segment lies ahead with no stop mark, the message continues
            // without the auto delay.
            bool skip_delay = continuation_ahead(s) && !stop_ahead(s);
            if (!skip_delay) {
                m->auto_timer += delta;
                if ((int32_t)m->auto_timer < m->auto_delay) return finish(1);
                // While hold is set the timer is parked at the delay, so the first update after
                // its release advances without a new wait.
                m->auto_timer = (float)m->auto_delay;
            }
            if (!hold) {
                m->auto_timer = 0;
                s->flags |= MSGF_ADVANCE;
            }
        }
        if (s->flags & MSGF_ADVANCE) {
            s->flags &= ~ADVANCE_CLEARS;
            if (page_advanced) *page_advanced = 1;
            // Past the last segment the index is put back on it, so current remains usable
            // whichever way the page ends.
            s->current += 1;
            if (s->current >= s->segment_count) {
                s->current = s->segment_count - 1;
                // The segments stay in place with result 2, as opposed to the emptied page with
                // result 0.
                if (s->segments[s->current].click_wait) {
                    s->flags |= MSGF_CONTINUES;
                    return finish(2);
                }
                s->segment_count = 0;
                s->choice_count = 0;
                s->flags &= ~(MSGF_PAGE_SET | MSGF_ERASE | MSGF_UPDATED);
                return finish(0);
            }
            s->current_char = 0;
            s->byte_pos = 0;
            // An interval of 0 makes the first reveal step of the new segment due on the next
            // update.
            s->interval = 0;
            s->step_timer = 0;
        }
        return finish(1);
    }
    // 6. revealing
    s->step_timer += delta;
    // Time beyond the interval is dropped when the timer restarts, so one update makes at most one
    // step.
    if (s->step_timer >= s->interval) {
        MESSAGE_SEGMENT* g = &s->segments[s->current];
        s->step_timer = 0;
        s->flags &= ~MSGF_SLOW_CHAR;
        s->interval = (float)s->base_interval;
        // A factor set on the segment takes precedence and the slow character list is not
        // consulted.
        if (g->speed_factor != -1) {
            s->interval *= (float)g->speed_factor;
        } else if (s->byte_pos >= 0 && s->byte_pos < g->length) {
            // byte_pos is the character being passed in this step, so the interval computed from
            // it delays the step after it. With a base of 2 and a factor of 3, the next step comes
            // after 6 frames; a base of 0 stays 0 whatever the factor.
            const char* ch = g->text + s->byte_pos;
            int n = char_bytes(m, ch);
            for (int32_t e = 0; e < MSG_SLOW_CHARS; ++e) {
                if (s->slow_factors[e] == -1) continue;
                const char* sc = s->slow_chars[e];
                // Lengths are compared first, so a single-byte entry cannot match the lead byte of
                // a double-byte character.
                if ((int)strnlen(sc, 4) == n && std::memcmp(sc, ch, (size_t)n) == 0) {
                    s->interval *= (float)s->slow_factors[e];
                    s->flags |= MSGF_SLOW_CHAR;
                    break;
                }
            }
        }
        s->current_char += s->chars_per_step;
        if (s->current_char > last_char(g)) {
            s->current_char = last_char(g);
            // Segment complete: its events fire now, and the mask is emptied so a later reveal
            // does not repeat them.
            ev |= g->event_mask;
            g->event_mask = 0;
            if (g->stop_mark) {
                s->flags |= MSGF_WAITING | MSGF_WAIT_BEGUN;
                // With clicks disabled nobody can release the stop, so a page wait is added and
                // time releases it.
                if (s->flags & MSGF_NO_CLICK) s->flags |= MSGF_PAGE_WAIT;
            } else if (g->page_end) {
                s->flags |= MSGF_PAGE_WAIT;
            } else if (s->current + 1 < s->segment_count) {
                // Without a mark of its own the segment runs straight into the next one, with no
                // waiting state between them.
                s->current += 1;
                s->current_char = 0;
                s->byte_pos = 0;
            } else {
                // The last segment without a terminator of its own: wait like a page end.
                s->flags |= MSGF_PAGE_WAIT;
            }
        } else {
            // current_char counts characters and byte_pos bytes, so both must move by the same
            // number of characters.
            for (int32_t c = 0; c < s->chars_per_step && s->byte_pos < g->length; ++c)
                s->byte_pos += char_bytes(m, g->text + s->byte_pos);
            revealed = 1;
        }
    }
    return finish(1);
}

// The first click completes the text, a later one advances. Returns 1 solely when the click closes
// the choices.
int msg_on_click(CMESSAGE_TEXT* m, int restricted, int on_choice)
{
    MESSAGE_STATE* s = m->state;
    if (s->flags & MSGF_NO_CLICK) return 0;
    if (!(s->flags & MSGF_WAITING)) {
        // Shows the page up to the next stop mark; a later click advances.
        s->flags &= ~(MSGF_ADVANCE | MSGF_AUTO);
        // A click has no way to report events itself, so they wait for the next msg_update.
        m->pending_events |= msg_reveal_page(m);
        return 0;
    }
    if (s->flags & MSGF_CHOICES) {
        // A click on a choice counts unless restricted is set; a click elsewhere counts when the
        // page has no mode 1 or 11 segment.
        if ((!restricted || !on_choice) && (on_choice || !has_mode1_segment(s))) {
            s->flags |= MSGF_ADVANCE | MSGF_CHOICES_CLOSED;
            return 1;
        }
        return 0;
    }
    s->flags &= ~MSGF_AUTO;
    // At a hold mark the click still ends auto mode but does not advance.
    if (!(s->flags & MSGF_HOLD_MARK)) s->flags |= MSGF_ADVANCE;
    return 0;
}

// ---- queries ----

const MESSAGE_SEGMENT* msg_get_segment(const CMESSAGE_TEXT* m, int i)
{
    if (i < 0 || i >= m->state->segment_count || i >= MSG_MAX_SEGMENTS) return nullptr;
    return &m->state->segments[i];
}

int32_t msg_segment_count(const CMESSAGE_TEXT* m) { return m->state->segment_count; }
int32_t msg_current_segment_count(const CMESSAGE_TEXT* m) { return m->state->current + 1; }

// n counts from 0 over segments with a nonzero display mode, so it is not a segment index.
const MESSAGE_SEGMENT* msg_find_mode_segment(const CMESSAGE_TEXT* m, int n)
{
    const MESSAGE_STATE* s = m->state;
    for (int32_t i = 0; i < s->segment_count; ++i) {
        if (!s->segments[i].display_mode) continue;
        if (n-- == 0) return &s->segments[i];
    }
    return nullptr;
}

int32_t msg_get_segment_color(const CMESSAGE_TEXT* m, int i, int which)
{
    const MESSAGE_SEGMENT* g = msg_get_segment(m, i);
    if (!g) return 0;
    return which ? g->shadow_color : g->text_color;
}

// Returns 1 and leaves the outputs untouched for a bad index. The text pointer leads into the
// state itself and is not a copy.
int msg_get_segment_text(const CMESSAGE_TEXT* m, int i, const char** text, int32_t* length, int32_t* line)
{
    const MESSAGE_SEGMENT* g = msg_get_segment(m, i);
    if (!g) return 1;
    if (text) *text = g->text;
    if (length) *length = g->length;
    if (line) *line = g->line;
    return 0;
}

int32_t msg_get_segment_length(const CMESSAGE_TEXT* m, int i)
{
    const MESSAGE_SEGMENT* g = msg_get_segment(m, i);
    return g ? g->length : 0;
}

// current_char is an index, hence the + 1, less one while the character after a slow one is held
// back. Any segment other than the current one reports its full count, so callers keep i below
// msg_current_segment_count.
int32_t msg_revealed_chars(const CMESSAGE_TEXT* m, int i)
{
    const MESSAGE_STATE* s = m->state;
    const MESSAGE_SEGMENT* g = msg_get_segment(m, i);
    if (!g) return 0;
    if (i != s->current) return g->char_count;
    int32_t n = s->current_char + 1;
    if ((s->flags & MSGF_SLOW_CHAR) && !(s->flags & MSGF_WAITING)) n -= 1;
    return n;
}

int32_t msg_get_shown_prefix(const CMESSAGE_TEXT* m, int i, char* out, int32_t out_size, int32_t* bytes)
{
    const MESSAGE_SEGMENT* g = msg_get_segment(m, i);
    int32_t b = 0, k = 0;
    if (g) {
        // Stops at the first character still fading, so this can lag behind msg_revealed_chars.
        while (k < g->char_count && b < g->length && g->fade[k] == 0) {
            b += msg_char_bytes(m, g->text + b);
            ++k;
        }
        if (b > g->length) b = g->length;
    }
    if (out && out_size > 0) {
        // The copy is cut to leave room for the terminator, while bytes reports the uncut length;
        // comparing the two reveals a cut.
        int32_t n = b < out_size - 1 ? b : out_size - 1;
        if (g) std::memcpy(out, g->text, (size_t)n);
        out[n] = 0;
    }
    if (bytes) *bytes = b;
    return k;
}

int32_t msg_max_segment_chars(const CMESSAGE_TEXT* m)
{
    int32_t best = 0;
    for (int32_t i = 0; i < m->state->segment_count; ++i)
        if (m->state->segments[i].char_count > best) best = m->state->segments[i].char_count;
    return best;
}

int32_t msg_line_count(const CMESSAGE_TEXT* m, int all)
{
    const MESSAGE_STATE* s = m->state;
    int32_t top = -1;
    for (int32_t i = 0; i < s->segment_count; ++i) {
        if (s->segments[i].line > top) top = s->segments[i].line;
        // The break comes after the maximum is taken, so the click_wait segment's own line is
        // included.
        if (!all && s->segments[i].click_wait) break;
    }
    return top + 1;
}

// A result of 0 may mean either the first segment or that none was found.
int32_t msg_first_plain_segment(const CMESSAGE_TEXT* m)
{
    for (int32_t i = 0; i < m->state->segment_count; ++i)
        if (!m->state->segments[i].display_mode) return i;
    return 0;
}

int32_t msg_count_mode1_segments(const CMESSAGE_TEXT* m)
{
    int32_t n = 0;
    for (int32_t i = 0; i < m->state->segment_count; ++i) n += is_mode1(m->state->segments[i].display_mode);
    return n;
}

int msg_has_mode1_pending(const CMESSAGE_TEXT* m)
{
    const MESSAGE_STATE* s = m->state;
    return (s->flags & MSGF_PAGE_SET) && (s->flags & MSGF_CHOICES) && has_mode1_segment(s) ? 1 : 0;
}

int32_t msg_get_page_value(const CMESSAGE_TEXT* m)
{
    return (m->state->flags & MSGF_PAGE_SET) ? m->state->choice_count : 0;
}

int msg_is_paged(const CMESSAGE_TEXT* m) { return (m->state->flags & MSGF_PAGE_SET) ? 1 : 0; }

// True while a click is what the message needs; auto mode and a hold mark both rule that out.
int msg_is_waiting(const CMESSAGE_TEXT* m)
{
    uint32_t f = m->state->flags;
    return (f & (MSGF_WAITING | MSGF_WAIT_BEGUN)) && !(f & (MSGF_HOLD_MARK | MSGF_AUTO)) ? 1 : 0;
}

int msg_has_more_segments(const CMESSAGE_TEXT* m)
{
    const MESSAGE_STATE* s = m->state;
    if (s->current + 1 < s->segment_count) return 1;
    // On the last segment, click_wait means that the message continues beyond this page.
    return s->segment_count > 0 && s->segments[s->segment_count - 1].click_wait ? 1 : 0;
}

int msg_has_waits_ahead(const CMESSAGE_TEXT* m, int with_kind1)
{
    const MESSAGE_STATE* s = m->state;
    for (int32_t i = s->current < 0 ? 0 : s->current; i < s->segment_count; ++i) {
        int32_t k = s->segments[i].click_wait;
        // Kind 2 counts in any case, kind 1 when the caller asks for it.
        if (k == 2 || (k == 1 && with_kind1)) return 1;
    }
    return 0;
}

int msg_has_nowait_mark(const CMESSAGE_TEXT* m)
{
    for (int32_t i = 0; i < m->state->segment_count; ++i)
        if (m->state->segments[i].no_wait) return 1;
    return 0;
}

// n counts all segments with a display mode, but the result counts the modes 1 and 2 passed before
// it. For modes 11, 1, 2 the results for n = 0, 1, 2 are 0, 0, 1; a missing segment gives -1.
int32_t msg_mode_segment_index(const CMESSAGE_TEXT* m, int n)
{
    const MESSAGE_STATE* s = m->state;
    int32_t number = 0;
    for (int32_t i = 0; i < s->segment_count; ++i) {
        int32_t dm = s->segments[i].display_mode;
        if (!dm) continue;
        if (n-- == 0) return number;
        if (dm == 1 || dm == 2) ++number;
    }
    return -1;
}

int32_t msg_get_segment_mode(const CMESSAGE_TEXT* m, int i, int32_t* is_choice, int32_t* is_joined)
{
    const MESSAGE_SEGMENT* g = msg_get_segment(m, i);
    int32_t dm = g ? g->display_mode : 0;
    if (is_choice) *is_choice = (dm == 1 || dm == 2 || dm == 11 || dm == 12);
    if (is_joined) *is_joined = (dm == 11 || dm == 12);
    return dm;
}

// Returns 1 as soon as a value would lead an index or a string scan outside its array, and 0 when
// the checks pass.
int msg_validate_state(const MESSAGE_STATE* s)
{
    if (s->segment_count < 0 || s->segment_count > MSG_MAX_SEGMENTS) return 1;
    if (s->choice_count < 0 || s->choice_count > MSG_MAX_SEGMENTS) return 1;
    // The current segment lies inside the page; an empty page (reset, or a page that has ended) leaves it
    // at 0 or where the last page ended, inside the segment array. The reveal walks from it.
    if (s->current < 0 || s->current >= (s->segment_count > 0 ? s->segment_count : MSG_MAX_SEGMENTS)) return 1;
    if (s->current_char < 0 || s->current_char >= MSG_MAX_CHARS) return 1;
    if (s->byte_pos < 0 || s->byte_pos >= MSG_SEGMENT_TEXT) return 1;
    if (s->chars_per_step < 0 || s->chars_per_step > MSG_MAX_CHARS) return 1;
    if (s->speed_override < 0 || s->speed_override > 5) return 1;
    for (int32_t i = 0; i < s->segment_count; ++i) {
        const MESSAGE_SEGMENT* g = &s->segments[i];
        // The stored length must equal the real one, which also proves that the terminator lies
        // inside the buffer.
        if (g->length < 0 || g->length >= MSG_SEGMENT_TEXT || strnlen(g->text, MSG_SEGMENT_TEXT) != (size_t)g->length)
            return 1;
        if (g->char_count < 0 || g->char_count > MSG_MAX_CHARS) return 1;
        if (g->anchor < -1 || g->anchor >= MSG_ANCHORS || g->ruby < -1 || g->ruby >= MSG_RUBY_TEXTS) return 1;
        if (g->text_color < 0 || g->text_color > 9 || g->shadow_color < 0 || g->shadow_color > 9) return 1;
        if (g->click_wait < 0 || g->click_wait > 2) return 1;
    }
    // A scan that reaches the full size found no terminator.
    for (const auto& r : s->ruby)
        if (strnlen(r, sizeof r) == sizeof r) return 1;
    for (const auto& c : s->slow_chars)
        if (strnlen(c, sizeof c) == sizeof c) return 1;
    return 0;
}

// ---- wait icon and small records ----

void msg_icon_bind(MSG_ICON_ANIM* a, MSG_WAIT_ICON* icon, MSG_ICON_ANIM_REC* second)
{
    a->icon = icon;
    a->second = second;
}

void msg_icon_init(MSG_ICON_ANIM* a)
{
    a->icon = nullptr;
    a->second = nullptr;
}

void msg_icon_rewind(MSG_ICON_ANIM* a)
{
    if (a->icon) {
        a->icon->anim.frame = 0;
        a->icon->anim.timer = 0;
    }
    if (a->second) {
        a->second->frame = 0;
        a->second->timer = 0;
    }
}

// Each side is written if bound, and both restart so that no old frame number exceeds a new frame
// count.
void msg_icon_set(MSG_ICON_ANIM* a, int16_t cw, int16_t ch, int32_t frames, float frame_time, int16_t cw2,
                  int16_t ch2, int32_t frames2, float frame_time2)
{
    if (a->icon) {
        a->icon->anim.cell_w = cw;
        a->icon->anim.cell_h = ch;
        a->icon->anim.frames = frames;
        a->icon->anim.frame_time = frame_time;
    }
    if (a->second) {
        a->second->cell_w = cw2;
        a->second->cell_h = ch2;
        a->second->frames = frames2;
        a->second->frame_time = frame_time2;
    }
    msg_icon_rewind(a);
}

static void anim_step(MSG_ICON_ANIM_REC* r, float delta)
{
    if (!r) return;
    r->timer += delta;
    if (r->frame_time > 0 && r->timer >= r->frame_time) {
        float t = r->timer - r->frame_time;
        // The surplus is kept but limited to one frame time. With a frame time of 4, a timer of 23
        // steps once and keeps 4, so a long pause is caught up by one frame per update.
        r->timer = t < r->frame_time ? t : r->frame_time;
        r->frame += 1;
        // A frame count of 0 or less holds the animation on frame 0.
        if (r->frames <= 0 || r->frame >= r->frames) r->frame = 0;
    }
}

void msg_icon_update(MSG_ICON_ANIM* a, float delta)
{
    anim_step(a->icon ? &a->icon->anim : nullptr, delta);
    anim_step(a->second, delta);
}

int16_t msg_icon_get(const MSG_ICON_ANIM* a, int word)
{
    return (a->icon && word >= 0 && word < 12) ? a->icon->words[word] : 0;
}

void msg_icon_cell(const MSG_ICON_ANIM* a, int second, int32_t sheet_h, int32_t* x, int32_t* y, int32_t* w,
                   int32_t* h)
{
    const MSG_ICON_ANIM_REC* r = second ? a->second : (a->icon ? &a->icon->anim : nullptr);
    *x = *y = *w = *h = 0;
    if (!r) return;
    *w = r->cell_w;
    *h = r->cell_h;
    // Cells run down a column before moving right: a sheet 96 high with cells 32 high has 3 per
    // column, so frame 4 is column 1, row 1.
    int32_t per_col = r->cell_h > 0 ? sheet_h / r->cell_h : 0;
    if (per_col <= 0) return;
    *x = (r->frame / per_col) * r->cell_w;
    *y = (r->frame % per_col) * r->cell_h;
}

// The record interleaves two entries: index 0 uses words 0, 2 and 4, index 1 uses 1, 3 and 5. Kind
// 1 is absolute, kind 2 is relative to the base, and others give 0, 0.
void msg_table_position(const int16_t* record, int index, int32_t base_x, int32_t base_y, int32_t* x, int32_t* y)
{
    int16_t kind = record[index], px = record[index + 2], py = record[index + 4];
    if (kind == 1) {
        *x = px;
        *y = py;
    } else if (kind == 2) {
        *x = base_x + px;
        *y = base_y + py;
    } else {
        *x = *y = 0;
    }
}

void msg_triple_init(int16_t* record, int16_t value)
{
    for (int i : {2, 3, 4, 5, 8, 9}) record[i] = 0;
    record[0] = record[1] = record[6] = record[7] = value;
}

// Words 6 to 11 hold one saved triple per index. A push saves the current triple over the older
// one, so there is a single level of undo; three times -1 brings it back and leaves the saved copy
// in place.
void msg_triple_push(int16_t* record, int index, int16_t a, int16_t b, int16_t c)
{
    if (index < 0 || index > 1) return;
    if (a == -1 && b == -1 && c == -1) {
        record[index] = record[index + 6];
        record[index + 2] = record[index + 8];
        record[index + 4] = record[index + 10];
        return;
    }
    record[index + 6] = record[index];
    record[index + 8] = record[index + 2];
    record[index + 10] = record[index + 4];
    record[index] = a;
    record[index + 2] = b;
    record[index + 4] = c;
}

void msg_key_init(MSG_KEY* key, uint8_t a, uint16_t b, uint8_t c)
{
    key->a = a;
    key->b = b;
    key->c = c;
}

// 255 in a and 0xFFFF in b each mark a key that matches nothing; c plays no part.
int msg_key_matches(const MSG_KEY* key, int32_t value)
{
    return key->a != 255 && key->a == value && key->b != 0xFFFF ? 1 : 0;
}
