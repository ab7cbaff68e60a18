/*
 * Finds which rectangle of a list the mouse is over, and runs sliders and the mouse cursor beside
 * it. hit_update_hover stores the window mouse position, maps it through one offset and scale
 * shared by all lists, and records the entry it hits; navigation goes the other way, picking an
 * entry and warping the pointer to it. A slider is two entry indices, track and knob, and follows
 * the mouse position its list last stored, so the hover update has to run before the drag update.
 * The cursor part owns one custom cursor, still or animated, which cursor_animate advances by the
 * clock.
 */
#include "engine/base/hit_area.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/input.h"

namespace {

// Window position = logical position × scale + offset. There is one such mapping for all lists, so
// changing it moves the hit areas of each of them.
struct TRANSFORM {
    int offset_x = 0, offset_y = 0;
    float scale_x = 1.0f, scale_y = 1.0f;
};
TRANSFORM g_transform;

// While this is null, cursor_load_file fails.
CURSOR_FILE_DECODER g_decoder = nullptr;

bool in_range(const CHIT_AREA_LIST* l, int i) { return l->entries && i >= 0 && i < l->count; }

// The list keeps the address of a cursor variable, not the cursor, so a cursor put there later is
// picked up. A null at either level leaves the current cursor alone.
void set_cursor(platform::CURSOR* const* c)
{
    if (c && *c) platform::cursor_set(*c);
}

// The filter for navigation and pairing. The mouse tests look at enabled alone, so an entry with
// skip set can still be hovered.
bool candidate(const CHIT_AREA_LIST* l, int i, int group)
{
    const HIT_AREA& e = l->entries[i];
    return e.enabled && !e.skip && e.group == group;
}

int to_logical(int w, int offset, float scale)
{
    // A scale of 0 is treated as 1 to avoid the division.
    if (scale == 0.0f) return w - offset;
    // With offset 100 and scale 2, window 301 gives 201 / 2 = 100.5, cut to 100.
    return (int)((float)(w - offset) / scale);
}

}  // namespace

CHIT_AREA_LIST* hit_list_global()
{
    static CHIT_AREA_LIST list{nullptr, 0, -1, -1, -1, 0, 0, nullptr, nullptr, nullptr, -1, 0};
    return &list;
}

// Sets cursors, window and selection but leaves entries and hover state alone; hit_set_entries
// handles those. It also resets the shared mapping, so an offset or scale must be set after this
// call.
void hit_init(CHIT_AREA_LIST* l, platform::WINDOW* window, platform::CURSOR* const* normal,
              platform::CURSOR* const* hover)
{
    l->window = window;
    l->normal_cursor = normal;
    l->hover_cursor = hover;
    l->mode_word = 0;
    l->selection = -1;
    g_transform = TRANSFORM{};
}

void hit_set_offset(int x, int y)
{
    g_transform.offset_x = x;
    g_transform.offset_y = y;
}

void hit_set_scale(float x, float y)
{
    g_transform.scale_x = x;
    g_transform.scale_y = y;
}

void hit_window_to_logical(int wx, int wy, int* lx, int* ly)
{
    *lx = to_logical(wx, g_transform.offset_x, g_transform.scale_x);
    *ly = to_logical(wy, g_transform.offset_y, g_transform.scale_y);
}

void hit_logical_to_window(int lx, int ly, int* wx, int* wy)
{
    *wx = (int)((float)lx * g_transform.scale_x) + g_transform.offset_x;
    *wy = (int)((float)ly * g_transform.scale_y) + g_transform.offset_y;
}

// The array is not copied: it stays the caller's and must outlive its use here. Hover indices go
// back to -1 because they would refer to the old array; the selection is kept.
void hit_set_entries(CHIT_AREA_LIST* l, HIT_AREA* entries, int count)
{
    l->entries = entries;
    l->count = entries ? std::max(count, 0) : 0;
    l->previous = l->last = l->current = -1;
    set_cursor(l->normal_cursor);
}

void hit_reset_hover(CHIT_AREA_LIST* l)
{
    l->previous = l->last = l->current = -1;
    set_cursor(l->normal_cursor);
}

// last is the hover of the call before, while previous changes only when the hover does. Going
// over entry 2, then 5, then 5 again ends with last 5, previous 2 and current 5.
int hit_update_hover(CHIT_AREA_LIST* l, int mx, int my)
{
    l->mouse_x = mx;
    l->mouse_y = my;
    int lx, ly;
    hit_window_to_logical(mx, my, &lx, &ly);
    int hit = -1;
    for (int i = 0; i < l->count && l->entries; ++i) {
        const HIT_AREA& e = l->entries[i];
        // The right and bottom edges are outside: x 10 with w 5 covers 10 to 14. The first match
        // ends the search, so the lower index wins where entries overlap.
        if (e.enabled && e.x <= lx && lx < e.x + e.w && e.y <= ly && ly < e.y + e.h) {
            hit = i;
            break;
        }
    }
    l->last = l->current;
    if (hit >= 0) {
        if (hit == l->current) return hit;
        l->previous = l->current;
        l->current = hit;
        // An entry with cursor_flag set keeps the normal cursor. Without a normal cursor, hovering
        // changes nothing, since there would be none to go back to.
        if (l->normal_cursor) set_cursor(l->entries[hit].cursor_flag ? l->normal_cursor : l->hover_cursor);
        return hit;
    }
    // Nothing was hovered before either, so the cursor is not set again.
    if (l->current == -1) return -1;
    l->previous = l->current;
    l->current = -1;
    set_cursor(l->normal_cursor);
    return -1;
}

// Tests this entry alone, so it can give 1 where the hover search picks an overlapping entry with
// a lower index.
int hit_test_entry(const CHIT_AREA_LIST* l, int index, int wx, int wy)
{
    if (!in_range(l, index)) return 0;
    const HIT_AREA& e = l->entries[index];
    int lx, ly;
    hit_window_to_logical(wx, wy, &lx, &ly);
    return e.enabled && e.x <= lx && lx < e.x + e.w && e.y <= ly && ly < e.y + e.h ? 1 : 0;
}

int hit_is_new_in_range(const CHIT_AREA_LIST* l, int index, int low, int high)
{
    // An entry is new only if it was not the hover of the call before, so staying on it reports it
    // once. Both bounds are included.
    return index != l->last && low <= index && index <= high ? 1 : 0;
}

void hit_get_mouse_logical(const CHIT_AREA_LIST* l, int* x, int* y) { hit_window_to_logical(l->mouse_x, l->mouse_y, x, y); }

int hit_get_previous(const CHIT_AREA_LIST* l) { return l->previous; }
int hit_get_last(const CHIT_AREA_LIST* l) { return l->last; }
int hit_get_current(const CHIT_AREA_LIST* l) { return l->current; }
int hit_get_count(const CHIT_AREA_LIST* l) { return l->count; }
int hit_get_selection(const CHIT_AREA_LIST* l) { return l->selection; }
int hit_get_mode_word(const CHIT_AREA_LIST* l) { return l->mode_word; }
void hit_set_current(CHIT_AREA_LIST* l, int v) { l->current = v; }
void hit_set_selection(CHIT_AREA_LIST* l, int v) { l->selection = v; }
void hit_set_mode_word(CHIT_AREA_LIST* l, int v) { l->mode_word = v; }

// The single bounds check behind the accessors below: with a bad index, reads give zeros or null
// and writes do nothing. The pointer leads into the caller's array and is good only as long as
// that array.
HIT_AREA* hit_entry(const CHIT_AREA_LIST* l, int index) { return in_range(l, index) ? &l->entries[index] : nullptr; }

void hit_get_rect(const CHIT_AREA_LIST* l, int index, HIT_RECT* out)
{
    const HIT_AREA* e = hit_entry(l, index);
    *out = e ? HIT_RECT{e->x, e->y, e->w, e->h} : HIT_RECT{0, 0, 0, 0};
}

void hit_set_rect(CHIT_AREA_LIST* l, int index, const HIT_RECT* r)
{
    if (HIT_AREA* e = hit_entry(l, index)) {
        e->x = r->x;
        e->y = r->y;
        e->w = r->w;
        e->h = r->h;
    }
}

void hit_get_rect_a(const CHIT_AREA_LIST* l, int index, HIT_RECT* out)
{
    const HIT_AREA* e = hit_entry(l, index);
    *out = e ? e->rect_a : HIT_RECT{0, 0, 0, 0};
}

void hit_set_rect_a(CHIT_AREA_LIST* l, int index, const HIT_RECT* r)
{
    if (HIT_AREA* e = hit_entry(l, index)) e->rect_a = *r;
}

void hit_get_rect_b(const CHIT_AREA_LIST* l, int index, HIT_RECT* out)
{
    const HIT_AREA* e = hit_entry(l, index);
    *out = e ? e->rect_b : HIT_RECT{0, 0, 0, 0};
}

void hit_set_rect_b(CHIT_AREA_LIST* l, int index, const HIT_RECT* r)
{
    if (HIT_AREA* e = hit_entry(l, index)) e->rect_b = *r;
}

int hit_is_enabled(const CHIT_AREA_LIST* l, int index)
{
    const HIT_AREA* e = hit_entry(l, index);
    return e ? e->enabled : 0;
}

void hit_set_enabled(CHIT_AREA_LIST* l, int index, int v)
{
    if (HIT_AREA* e = hit_entry(l, index)) e->enabled = v;
}

void hit_set_all_enabled(CHIT_AREA_LIST* l, int v)
{
    for (int i = 0; i < l->count && l->entries; ++i) l->entries[i].enabled = v;
}

int hit_get_entry_state(const CHIT_AREA_LIST* l, int index)
{
    const HIT_AREA* e = hit_entry(l, index);
    return e ? e->state : 0;
}

void hit_set_entry_state(CHIT_AREA_LIST* l, int index, int v)
{
    if (HIT_AREA* e = hit_entry(l, index)) e->state = v;
}

void hit_set_all_entry_state(CHIT_AREA_LIST* l, int v)
{
    for (int i = 0; i < l->count && l->entries; ++i) l->entries[i].state = v;
}

void hit_set_entry_enabled_state(CHIT_AREA_LIST* l, int index, int v)
{
    if (HIT_AREA* e = hit_entry(l, index)) e->enabled = e->state = v;
}

int hit_get_group_key(const CHIT_AREA_LIST* l, int index)
{
    const HIT_AREA* e = hit_entry(l, index);
    return e ? e->group : 0;
}

void* hit_get_user_data(const CHIT_AREA_LIST* l, int index)
{
    const HIT_AREA* e = hit_entry(l, index);
    void* p = nullptr;
    // The pointer is kept as raw bytes in the entry, which is why the setter checks at compile
    // time that the sizes match.
    if (e) std::memcpy(&p, e->user_data, sizeof p);
    return p;
}

void hit_set_user_data(CHIT_AREA_LIST* l, int index, void* data)
{
    static_assert(sizeof(void*) == sizeof(HIT_AREA::user_data));
    if (HIT_AREA* e = hit_entry(l, index)) std::memcpy(e->user_data, &data, sizeof data);
}

void hit_warp_to_point(const CHIT_AREA_LIST*, int lx, int ly)
{
    int wx, wy;
    hit_logical_to_window(lx, ly, &wx, &wy);
    platform::pointer_set(wx, wy);
}

void hit_warp_to_entry(const CHIT_AREA_LIST* l, int index)
{
    const HIT_AREA* e = hit_entry(l, index);
    if (!e) return;
    // Mode 0 aims at the centre plus the warp offset: x 100, w 41 and warp_x 5 give 100 + 20 + 5 =
    // 125. Mode 1 starts from the top left corner, and other modes leave the pointer where it is.
    if (e->warp_mode == 0)
        hit_warp_to_point(l, e->x + (e->w >> 1) + e->warp_x, e->y + (e->h >> 1) + e->warp_y);
    else if (e->warp_mode == 1)
        hit_warp_to_point(l, e->x + e->warp_x, e->y + e->warp_y);
}

// Does not step from current; it takes the first candidate in list order. With visibility set,
// visible candidates are tried first and the second loop falls back to the rest.
int hit_navigate_next(const CHIT_AREA_LIST* l, int group, int current, int visibility)
{
    int found = -1;
    if (visibility)
        for (int i = 0; i < l->count && l->entries && found < 0; ++i)
            if (candidate(l, i, group) && l->entries[i].visible) found = i;
    for (int i = 0; i < l->count && l->entries && found < 0; ++i)
        if (candidate(l, i, group)) found = i;
    // If the pick is already the current one, the pointer is not warped.
    if (found < 0 || found == current) return -1;
    hit_warp_to_entry(l, found);
    return found;
}

// Steps from start (dir +1 or -1, wrapping) over at most count entries to the first candidate; the start
// itself gives -1.
static int step_to_candidate(const CHIT_AREA_LIST* l, int group, int start, int warp, int dir)
{
    if (!l->entries || l->count <= 0) return -1;
    // With no start, begin at the far end so that the first step wraps onto entry 0 going forward,
    // or onto the last entry going back.
    int i = start == -1 ? (dir > 0 ? l->count - 1 : 0) : start;
    for (int step = 0; step < l->count; ++step) {
        i += dir;
        if (i < 0 || i >= l->count) i = dir > 0 ? 0 : l->count - 1;
        if (!candidate(l, i, group)) continue;
        // The start is reached last, after a full round, so arriving here means no other candidate
        // exists.
        if (i == start) return -1;
        if (warp) hit_warp_to_entry(l, i);
        return i;
    }
    return -1;
}

int hit_navigate_next_from(const CHIT_AREA_LIST* l, int group, int start, int warp)
{
    return step_to_candidate(l, group, start, warp, 1);
}

int hit_navigate_prev(const CHIT_AREA_LIST* l, int group, int start, int warp)
{
    return step_to_candidate(l, group, start, warp, -1);
}

// Finds the partner of an entry: same group, same non-zero link_id, enabled and not skipped. With
// more than one partner the lowest index is returned.
int hit_find_paired(const CHIT_AREA_LIST* l, int index)
{
    const HIT_AREA* e = hit_entry(l, index);
    if (!e || e->link_id == 0) return -1;
    for (int i = 0; i < l->count; ++i)
        if (i != index && candidate(l, i, e->group) && l->entries[i].link_id == e->link_id) return i;
    return -1;
}

// ---- slider ----

namespace {

// Looked up again on each use, because the slider stores indices and the list may have been given
// another array since.
HIT_AREA* track_of(const CSLIDER* s) { return s->list ? hit_entry(s->list, s->track) : nullptr; }
HIT_AREA* knob_of(const CSLIDER* s) { return s->list ? hit_entry(s->list, s->knob) : nullptr; }

// A knob as large as its track (or larger) leaves no travel: the value reads 0.
int percent_of(int pos, int start, int travel) { return travel > 0 ? (pos - start) * 100 / travel : 0; }

}  // namespace

void slider_construct(CSLIDER* s) { *s = CSLIDER{nullptr, -1, -1, 0, 0, 0, 0}; }

int slider_init(CSLIDER* s, CHIT_AREA_LIST* list, int track, int knob, int orientation, int value)
{
    s->list = list;
    s->track = track;
    s->knob = knob;
    s->orientation = orientation;
    s->grab_x = s->grab_y = 0;
    s->dragging = 0;
    HIT_AREA* t = track_of(s);
    HIT_AREA* k = knob_of(s);
    if (t && k) {
        if (orientation == 0) {
            k->x = t->x;
            // The value is a percentage of the travel, which is track minus knob. A track at 50 of
            // width 200 with a knob of 20 has a travel of 180, so value 25 puts the knob at 45 +
            // 50 = 95.
            k->x = (t->w - k->w) * value / 100 + t->x;
        } else {
            k->y = t->y;
            k->y = (t->h - k->h) * value / 100 + t->y;
        }
    }
    return 0;
}

void slider_set_drag(CSLIDER* s, int flag)
{
    // Flags other than 0 and 1 are ignored, and a drag cannot start without a knob entry.
    HIT_AREA* k = knob_of(s);
    if (flag == 1 && k && s->list) {
        int mx, my;
        hit_get_mouse_logical(s->list, &mx, &my);
        // Remembers where inside the knob it was grabbed, so the knob does not jump to the pointer
        // when the drag begins.
        s->grab_x = mx - k->x;
        s->grab_y = my - k->y;
        s->dragging = 1;
    } else if (flag == 0) {
        s->dragging = 0;
    }
}

int slider_knob_x(const CSLIDER* s)
{
    HIT_AREA* t = track_of(s);
    HIT_AREA* k = knob_of(s);
    if (!t || !k) return 0;
    // Outside a drag the stored position is the answer and the mouse has no influence.
    if (!s->dragging) return k->x;
    int mx, my;
    hit_get_mouse_logical(s->list, &mx, &my);
    int hi = t->x + t->w - k->w;
    // Keeps the knob on its track: with track 50 to 250 and knob width 20, hi is 230, so a mouse
    // at 260 grabbed at 8 gives 252, cut to 230. The inner max covers a knob wider than its track,
    // which stays at the track's start.
    return std::max(t->x, std::min(mx - s->grab_x, std::max(hi, t->x)));
}

int slider_knob_y(const CSLIDER* s)
{
    HIT_AREA* t = track_of(s);
    HIT_AREA* k = knob_of(s);
    if (!t || !k) return 0;
    if (!s->dragging) return k->y;
    int mx, my;
    hit_get_mouse_logical(s->list, &mx, &my);
    int hi = t->y + t->h - k->h;
    return std::max(t->y, std::min(my - s->grab_y, std::max(hi, t->y)));
}

void slider_update_drag(CSLIDER* s, int* percent)
{
    HIT_AREA* t = track_of(s);
    HIT_AREA* k = knob_of(s);
    // Without a drag, percent keeps the caller's value, so it must be set beforehand.
    if (!s->dragging || !t || !k) return;
    int p;
    if (s->orientation == 0) {
        // Writes the position back into the knob's entry, so its hit area moves with it and the
        // place is kept when the drag ends.
        k->x = slider_knob_x(s);
        p = percent_of(k->x, t->x, t->w - k->w);
    } else {
        k->y = slider_knob_y(s);
        p = percent_of(k->y, t->y, t->h - k->h);
    }
    if (percent) *percent = p;
}

int slider_get_value(const CSLIDER* s)
{
    HIT_AREA* t = track_of(s);
    HIT_AREA* k = knob_of(s);
    if (!t || !k) return 0;
    return percent_of(slider_knob_x(s), t->x, t->w - k->w);
}

float slider_get_value_f(const CSLIDER* s)
{
    HIT_AREA* t = track_of(s);
    HIT_AREA* k = knob_of(s);
    if (!t || !k || t->w - k->w <= 0) return 0.0f;
    // Keeps the fraction that slider_get_value cuts off: 46 of 180 gives 25.56 here and 25 there.
    return (float)(slider_knob_x(s) - t->x) * 100.0f / (float)(t->w - k->w);
}

int slider_mouse_percent(const CSLIDER* s)
{
    HIT_AREA* t = track_of(s);
    if (!t || t->h <= 0) return 0;
    int mx, my;
    hit_get_mouse_logical(s->list, &mx, &my);
    // Clamped to the last row inside the track, so the result stays below 100: at height 200 the
    // most is 199 × 100 / 200 = 99. The knob plays no part.
    my = std::max(t->y, std::min(my, t->y + t->h - 1));
    return (my - t->y) * 100 / t->h;
}

void slider_set_value_x(CSLIDER* s, int value)
{
    HIT_AREA* t = track_of(s);
    HIT_AREA* k = knob_of(s);
    // The value is not clamped here, so it has to be 0 to 100 for the knob to stay on its track.
    if (t && k) k->x = value * (t->w - k->w) / 100 + t->x;
}

void slider_set_value_y(CSLIDER* s, int value)
{
    HIT_AREA* t = track_of(s);
    HIT_AREA* k = knob_of(s);
    if (t && k) k->y = value * (t->h - k->h) / 100 + t->y;
}

// ---- cursor ----

CMOUSE_CURSOR* cursor_global()
{
    static CMOUSE_CURSOR c{1, nullptr, nullptr, 0, 0};
    return &c;
}

void cursor_set_file_decoder(CURSOR_FILE_DECODER decoder) { g_decoder = decoder; }

void cursor_construct(CMOUSE_CURSOR* c)
{
    c->shown = 1;
    c->custom = nullptr;
    c->animation = nullptr;
    c->animation_start = 0;
    c->step = 0;
}

namespace {

void free_frames(CURSOR_FRAMES* f)
{
    // The frames are plain pointers, so clearing the vector alone would not release the cursors.
    for (platform::CURSOR* p : f->frames) platform::cursor_destroy(p);
    f->frames.clear();
}

// Replaces the custom cursor with the loaded frames (a still cursor has one frame and at most one step).
int take_frames(CMOUSE_CURSOR* c, CURSOR_FRAMES* loaded)
{
    // The old cursor is released before the new one is taken over. From here on c owns the loaded
    // cursors, and cursor_drop_custom releases them.
    cursor_drop_custom(c);
    // One frame with several steps still counts as an animation.
    if (loaded->frames.size() > 1 || loaded->sequence.size() > 1) {
        c->animation = new CURSOR_FRAMES(std::move(*loaded));
        c->animation_start = clock_ms();
        c->step = 0;
        // custom only borrows a frame that belongs to the animation.
        c->custom = c->animation->frames[size_t(c->animation->sequence[0])];
    } else {
        c->custom = loaded->frames[0];
    }
    platform::cursor_set(c->custom);
    return 0;
}

// The built-in cursor 107: a white arrow with a black edge (hot spot at its tip).
constexpr int kBuiltinW = 12, kBuiltinH = 19;
// Each row has to be kBuiltinW characters long, because the drawing loop reads that many.
const char* const kBuiltinArrow[kBuiltinH] = {
    "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ", "X....X      ",
    "X.....X     ", "X......X    ", "X.......X   ", "X........X  ", "X.........X ", "X......XXXXX",
    "X...X..X    ", "X..XX..X    ", "X.X  X..X   ", "XX   X..X   ", "X     X..X  ", "      X..X  ",
    "       XX   ",
};

}  // namespace

int cursor_load_file(CMOUSE_CURSOR* c, void*, const char16_t* path)
{
    CURSOR_FRAMES loaded;
    if (!g_decoder || !path || g_decoder(path, &loaded) != 0) {
        // A decoder that fails part way may already have made some frames, so they are released.
        // The cursor in use stays as it was on any failure here.
        free_frames(&loaded);
        return 1;
    }
    const size_t n = loaded.frames.size();
    // cursor_animate finds a step in step_ms, uses it to index sequence, and uses that value to
    // index frames, all without checks. So equal lengths, frame numbers in range and non-null
    // frames are made sure of here.
    bool ok = n > 0 && loaded.sequence.size() == loaded.step_ms.size();
    for (size_t i = 0; ok && i < n; ++i) ok = loaded.frames[i] != nullptr;
    for (int32_t f : loaded.sequence) ok = ok && f >= 0 && size_t(f) < n;
    if (!ok) {
        free_frames(&loaded);
        return 1;
    }
    return take_frames(c, &loaded);
}

int cursor_load_resource(CMOUSE_CURSOR* c, void*, const char16_t* name)
{
    // The program carries one cursor of its own, number 107.
    if (!name || std::u16string_view(name) != u"107") return 1;
    std::vector<uint32_t> px(size_t(kBuiltinW) * kBuiltinH, 0);
    for (int y = 0; y < kBuiltinH; ++y)
        for (int x = 0; x < kBuiltinW; ++x) {
            const char k = kBuiltinArrow[y][x];
            // X becomes opaque black and a dot opaque white; blanks keep the 0 they were filled
            // with, which is fully transparent.
            if (k != ' ') px[size_t(y) * kBuiltinW + size_t(x)] = k == 'X' ? 0xFF000000u : 0xFFFFFFFFu;
        }
    CURSOR_FRAMES loaded;
    platform::CURSOR* arrow = platform::cursor_create(px.data(), kBuiltinW, kBuiltinH, 0, 0);
    // Leaves before take_frames, so the cursor in use survives a failure.
    if (!arrow) return 1;
    loaded.frames.push_back(arrow);
    return take_frames(c, &loaded);
}

// Works out the step from the time since the start, not from the call count, so uneven calls do
// not make it drift. With steps of 100, 50 and 200 ms, 470 ms elapsed leaves 120 of the 350 ms
// round, which is 20 ms into step 1.
void cursor_animate(CMOUSE_CURSOR* c, uint32_t now_ms)
{
    CURSOR_FRAMES* a = c->animation;
    if (!a || a->step_ms.empty()) return;
    uint64_t total = 0;
    for (uint32_t ms : a->step_ms) total += ms;
    // The difference is taken in 32 bits so that a wrap of the clock does no harm, and a total of
    // 0 must not reach the modulo.
    uint64_t t = total ? uint64_t(uint32_t(now_ms - c->animation_start)) % total : 0;
    int32_t step = 0;
    while (size_t(step) + 1 < a->step_ms.size() && t >= a->step_ms[size_t(step)]) t -= a->step_ms[size_t(step++)];
    // The platform cursor is set only when the step changes.
    if (step == c->step) return;
    c->step = step;
    c->custom = a->frames[size_t(a->sequence[size_t(step)])];
    platform::cursor_set(c->custom);
}

int cursor_on_setcursor(CMOUSE_CURSOR* c)
{
    // 0 tells the caller that no cursor was set.
    if (!c->custom) return 0;
    platform::cursor_set(c->custom);
    return 1;
}

int cursor_show(CMOUSE_CURSOR* c, int flag)
{
    int want = flag ? 1 : 0;
    // An unchanged state returns the state itself, 1 or 0. A real change returns 0 when showing
    // and -1 when hiding, so the result is not simply the new state.
    if (c->shown == want) return c->shown;
    c->shown = want;
    platform::cursor_visible(want);
    return want ? 0 : -1;
}

void cursor_drop_custom(CMOUSE_CURSOR* c)
{
    // The system arrow goes in first, so that the cursor about to be destroyed is no longer the
    // one set.
    platform::cursor_set(platform::cursor_system_arrow());
    // With an animation, custom is one of its frames and goes with them; destroying it separately
    // would release it twice.
    if (c->animation) {
        free_frames(c->animation);
        delete c->animation;
        c->animation = nullptr;
    } else if (c->custom) {
        platform::cursor_destroy(c->custom);
    }
    c->custom = nullptr;
    c->step = 0;
}

void cursor_shutdown(CMOUSE_CURSOR* c)
{
    cursor_drop_custom(c);
    // A hidden pointer is made visible again before the program lets go of it.
    if (!c->shown) cursor_show(c, 1);
}
