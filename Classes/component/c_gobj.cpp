// Graphic object records: set-up, clearing, copying, freeing, the per-frame update with the frame strips,
// the priority order and the message sync of strips.
#include "Classes/component/c_gobj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/component/game_input.h"
#include "engine/script/script_vm.h"
#include "platform/clock.h"

namespace {

// Callbacks filled in from outside through gobj_links(). They start out null, so gobj_update_all
// checks each one before calling it.
GOBJ_LINKS g_links{};
CSCRIPT_VM* g_vm = nullptr;

// Built anew from the current save record on each call. Its members point into that record, so
// writing through even a const GOBJ_STATE changes the record.
GOBJ_STATE st() { return gobj_state_of(savegame_get_record()); }

bool valid(int n, int bank) { return bank ? (n >= 0 && n < GOBJ_BANK_COUNT) : (n >= 0 && n < GOBJ_COUNT); }

int logical_w() { return cfg_get_system()->logical_w; }
int logical_h() { return cfg_get_system()->logical_h; }

// A tween from v to v with no duration is how a property holds a plain constant.
void set_prop(GRAPHIC_OBJECT* o, int p, int v) { tween_start(&o->props[p], v, v, 0, 0, 0); }

// Textures of an object record: 300 + n in the main table, 900 + n in the load bank.
int texture_of(int n, int bank) { return (bank ? GX_SLOT_LOAD_BANK_FIRST : GX_SLOT_OBJECT_FIRST) + n; }

// Zeroing a record wipes its tweens as well, so gobj_reset_object and gobj_reset_all call this
// again after their memset.
void bind_props(GRAPHIC_OBJECT* o)
{
    for (TWEEN& t : o->props) tween_set_clock(&t, TWEEN_CLOCK_FRAME);
}

// Frame strip of one object (main table).
void update_strip(const GOBJ_STATE& s, int n, uint32_t now)
{
    GRAPHIC_OBJECT* o = &s.objects[n];
    int count = o->frame_count;
    if (count <= 0) return;  // no strip: a count from a save or a script may be zero or negative
    int frame;
    // The frame comes from one of three places: register 0 of the driving script thread, a fixed 0
    // when there is no frame time, or the clock.
    if (o->driving_thread != -1) {
        int slot = g_vm ? vm_find_thread(g_vm, o->driving_thread) : -1;
        if (slot < 0) return;  // the driving thread is gone: the strip keeps its frame
        frame = vm_get_register(g_vm, slot, 0);
        // For a thread-driven strip this field is not a time: it becomes 0 when the frame changed
        // and 1 when it did not. The comparison has to come before anim_frame is overwritten.
        s.anim_reference[n] = frame != s.anim_frame[n] ? 0 : 1;
        s.anim_frame[n] = frame;
    } else if (s.anim_frame_time[n] == 0) {
        frame = 0;
    } else {
        uint32_t ft = uint32_t(s.anim_frame_time[n]);
        // Unsigned subtraction gives the right elapsed time even when the millisecond clock has
        // wrapped round.
        uint32_t since = now - uint32_t(s.anim_reference[n]);
        uint32_t k = since / ft;
        // Keeps the remainder so that slow updates do not lose time. With ft 100 and since 250, k
        // is 2 and the reference becomes now - 50, which leaves 50 ms counted towards the next
        // frame.
        if (k > 0) s.anim_reference[n] = int32_t(now - since % ft);
        int64_t f = int64_t(s.anim_frame[n]) + k;
        if (!s.loop[n]) {
            // A strip that does not loop stays on its last frame. State 2 is set when that frame's
            // time has run out, not on reaching it: with 4 frames, f = 3 is still state 1 and f =
            // 4 is cut back to 3.
            if (f > count - 1) {
                f = count - 1;
                o->anim_state = 2;
            }
        } else if (f >= count) {
            // Wraps past the end, so with 4 frames f = 5 shows frame 1. State 2 here only records
            // that the strip has wrapped; it goes on running.
            f %= count;
            o->anim_state = 2;
        }
        frame = int(f);
        s.anim_frame[n] = frame;
    }
    // A script register or a saved value can hold any number, so a frame outside the strip shows
    // frame 0. anim_frame keeps the raw value.
    if (frame < 0 || frame >= count) frame = 0;
    int32_t w = 0, h = 0;
    // Measured through source, so a view uses the texture of the object it shows.
    gx_texture_size(GX_SLOT_OBJECT_FIRST + o->source, &w, &h);
    if (s.horizontal[n]) {
        // Equal cells by integer division: 400 pixels and 4 frames put frame 2 at x 200 with width
        // 100. A remainder is left unused at the far edge.
        o->src_x = int16_t(frame * (w / count));
        o->src_y = 0;
        o->src_w = int16_t(w / count);
        o->src_h = int16_t(h);
    } else {
        o->src_x = 0;
        o->src_y = int16_t(frame * (h / count));
        o->src_w = int16_t(w);
        o->src_h = int16_t(h / count);
    }
}

void update_text_variable(const GOBJ_STATE& s, int n)
{
    GRAPHIC_OBJECT* o = &s.objects[n];
    if (o->type != GOBJ_TEXT || (o->text_source != 0 && o->text_source != 1) || o->text_variable == -1) return;
    int32_t v = savegame_var_get(o->text_variable);
    // Drawing the text again means a new texture, so it is done only when the variable differs
    // from the value last shown.
    if (v == o->shown_value) return;
    std::snprintf(s.texts[n], GOBJ_TEXT_BYTES, "%d", v);
    int32_t w = 0, h = 0;
    // Two passes: this call, with 0 as its texture, supplies the width and height; the texture is
    // then created at that size and the second call draws into it.
    style_draw_text(o->image, 0, s.texts[n], &w, &h, 0, 1);
    int tex = GX_SLOT_OBJECT_FIRST + n;
    gx_create_texture(tex, w, h, 0);
    style_draw_text(o->image, tex, s.texts[n], &w, &h, 0, 0);
    o->src_w = int16_t(w);
    o->shown_value = v;
}

}  // namespace

// Holds a value within plus or minus 2^30, so 5000000000 becomes 1073741824. That leaves room to
// add an offset of up to 2^30 - 1 without overflowing a 32-bit int.
int gobj_far_held(int64_t v) { return int(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); }

GOBJ_LINKS* gobj_links() { return &g_links; }
// May be null. Thread-driven strips then keep their frame, and the sync functions change states
// without pausing or resuming a thread.
void gobj_attach_vm(CSCRIPT_VM* vm) { g_vm = vm; }

// Binds the tween clocks in both tables and does not itself reset any record; gobj_reset_all does
// that.
void gobj_init()
{
    GOBJ_STATE s = st();
    for (int n = 0; n < GOBJ_COUNT; ++n) bind_props(&s.objects[n]);
    for (int n = 0; n < GOBJ_BANK_COUNT; ++n) bind_props(&s.bank[n].object);
    gobj_load_clear_pending();
    gobj_planes_bind();
}

void gobj_release() {}

// The range check for most accessors here. An invalid number gives nullptr, which they turn into a
// neutral result such as flags 0 or priority -1. The pointer leads into the save record.
GRAPHIC_OBJECT* gobj_object(int n, int bank)
{
    if (!valid(n, bank)) return nullptr;
    GOBJ_STATE s = st();
    return bank ? &s.bank[n].object : &s.objects[n];
}

int32_t gobj_get_flags(int n, int bank)
{
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    return o ? o->flags : 0;
}

void gobj_set_flags(int n, int32_t flags, int bank)
{
    if (GRAPHIC_OBJECT* o = gobj_object(n, bank)) o->flags = flags;
}

int32_t gobj_show_word(int n, int bank)
{
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    return o ? o->show : 0;
}

void gobj_set_show(int n, int32_t show, int bank)
{
    if (GRAPHIC_OBJECT* o = gobj_object(n, bank)) o->show = show;
}

// Pausing holds back the property tweens in gobj_update_all; frame strips and text variables still
// update. The value is cut to 8 bits, so 256 would mean not paused.
void gobj_set_pause(int n, int pause, int bank)
{
    if (GRAPHIC_OBJECT* o = gobj_object(n, bank)) o->pause = uint8_t(pause);
}

int gobj_priority(int n, int bank)
{
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    return o ? o->priority : -1;
}

// The main table keeps fit data in an array beside the objects, while a bank record carries its
// own.
GOBJ_FIT* gobj_fit_data(int n, int bank)
{
    if (!valid(n, bank)) return nullptr;
    GOBJ_STATE s = st();
    return bank ? &s.bank[n].fit : &s.fits[n];
}

TWEEN* gobj_animator(int n, int property, int bank)
{
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    if (!o || property < 0 || property >= GOBJ_PROPS) return nullptr;
    return &o->props[property];
}

char* gobj_text(int n, int bank)
{
    if (!valid(n, bank)) return nullptr;
    GOBJ_STATE s = st();
    return bank ? s.bank[n].text : s.texts[n];
}

// A picture counts only once it has a file name; text and view objects count by type alone.
int gobj_in_use(int n)
{
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    if (!o) return 0;
    return (o->type == GOBJ_PICTURE && o->file[0]) || o->type == GOBJ_TEXT || o->type == GOBJ_VIEW;
}

// Looks at the main record's type but at the bank slot's texture. The limit on n matters because
// gobj_object checks it only against the main table.
int gobj_in_load_bank(int n)
{
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    return o && n < GOBJ_BANK_COUNT && o->type != GOBJ_VIEW && gx_texture_exists(GX_SLOT_LOAD_BANK_FIRST + n);
}

// The image number is reported only for an object in use; otherwise the result is -1, whatever the
// field holds.
int gobj_image_of(int n, int bank)
{
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    if (!o) return -1;
    bool used = (o->type == GOBJ_PICTURE && o->file[0]) || o->type == GOBJ_TEXT || o->type == GOBJ_VIEW;
    return used ? o->image : -1;
}

int gobj_image_size(int n, int32_t* w, int32_t* h, int bank)
{
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    *w = *h = 0;
    if (!o) return 1;
    // A view has no texture of its own, so the object it shows is measured, in the same table.
    int src = o->type == GOBJ_VIEW ? o->source : n;
    if (src < 0) return 1;
    return gx_texture_size(texture_of(src, bank), w, h);
}

int gobj_texture_bit_depth(int n) { return gx_texture_bit_depth(GX_SLOT_OBJECT_FIRST + n); }

int gobj_position(int n, int* x, int* y, int bank)
{
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    *x = *y = 0;
    // source -1 marks an empty record. The outputs are already zeroed, so the caller gets 0, 0
    // together with the error result 1.
    if (!o || o->source == -1) return 1;
    *x = tween_value_int(&o->props[GOBJ_X]);
    *y = tween_value_int(&o->props[GOBJ_Y]);
    return 0;
}

// Returns 1 on success and 0 on failure, the reverse of gobj_position, and leaves rect untouched
// on failure. The rectangle is x, y, width, height; its size is that of the source area, with no
// zoom applied.
int gobj_rect(int n, int32_t rect[4])
{
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    if (!o || o->source == -1) return 0;
    int x = gobj_far_held(tween_value_int(&o->props[GOBJ_X])), y = gobj_far_held(tween_value_int(&o->props[GOBJ_Y]));
    layout_apply_alignment(&x, &y, reinterpret_cast<const ALIGN_CODE*>(o->align));
    rect[0] = x;
    rect[1] = y;
    rect[2] = o->src_w;
    rect[3] = o->src_h;
    return 1;
}

// Counts the unbroken run of parts from the start: self values 1, 1, 0, 1 give 2. The limit keeps
// the scan inside the array even if the stored count is too large, and a negative count gives 0.
int gobj_part_count(int n)
{
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    if (!o) return 0;
    int limit = o->part_count < GOBJ_PARTS ? o->part_count : GOBJ_PARTS;
    int k = 0;
    while (k < limit && o->parts[k].self) ++k;
    return k;
}

// Empties the record but leaves the tweens, text, priority and colour values in place.
// gobj_set_object depends on this: with keep set, a main-table object retains its position and
// moves. gobj_reset_object is the complete reset.
void gobj_clear_record(int n, int bank)
{
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    if (!o) return;
    std::memset(o->file, 0, sizeof o->file);
    o->image = -1;
    o->type = GOBJ_EMPTY;
    o->option = 0;
    std::memset(o->align, 0, sizeof o->align);
    o->attached = -1;
    o->show = 0;
    o->flags = 0;
    o->tie = -1;
    o->pause = 0;
    o->source = -1;
    o->source_animating = 0;
    o->fit_x = o->fit_y = o->fit_scale = 0;
    o->fit_active = o->fit_centring = 0;
    o->fit_extra = 0;
    // The pointer cannot be null here, because gobj_object has already passed the same range
    // check.
    std::memset(gobj_fit_data(n, bank), 0, sizeof(GOBJ_FIT));
    o->part_count = 0;
    o->has_parts = o->is_part = 0;
    o->draw_target = 0;
    o->frame_count = 0;
    o->driving_thread = -1;
    o->anim_state = 0;
    if (bank)
        st().bank[n].anim_frame_time = 0;
    else
        st().anim_frame_time[n] = 0;
}

void gobj_reset_object(int n)
{
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    if (!o) return;
    GOBJ_STATE s = st();
    // Zero is a valid object number, so the link fields have to be set to -1 again after this, and
    // the tween clocks bound again.
    std::memset(o, 0, sizeof *o);
    std::memset(s.texts[n], 0, GOBJ_TEXT_BYTES);
    bind_props(o);
    o->image = -1;
    o->attached = -1;
    o->tie = -1;
    o->priority = -1;
    o->draw_into = -1;
    o->source = -1;
    for (int p = 0; p <= GOBJ_CLIP_H; ++p) set_prop(o, p, 0);
    // Zoom is in percent, so its neutral value is 100, where most other properties start at 0.
    set_prop(o, GOBJ_ZOOM_X, 100);
    set_prop(o, GOBJ_ZOOM_Y, 100);
    set_prop(o, GOBJ_ROTATION, 0);
    set_prop(o, GOBJ_P11, 255);
    o->color_mod1 = o->color_mod2 = o->color_mod3 = 255;
    o->driving_thread = -1;
    o->text_variable = -1;
    o->anim_state = 0;
    s.anim_frame_time[n] = 0;
}

void gobj_reset_all()
{
    GOBJ_STATE s = st();
    for (int n = 0; n < GOBJ_COUNT; ++n) gobj_reset_object(n);
    std::memset(s.fits, 0, GOBJ_COUNT * sizeof(GOBJ_FIT));
    for (int n = 0; n < GOBJ_BANK_COUNT; ++n) {
        std::memset(&s.bank[n], 0, sizeof(GRAPHIC_OBJECT_BANK));
        bind_props(&s.bank[n].object);
        // Has to follow the memset, which leaves links such as source and tie at 0, the number of
        // a real object; this puts them back to -1.
        gobj_clear_record(n, 1);
    }
}

// Fills a record for a picture, a text or a view of another object. The texture should already be
// loaded, since size, centre and effect are derived from it. Returns 1 for an invalid number, an
// unknown type or a view of an invalid object; in the last two cases the record has already been
// cleared.
int gobj_set_object(int bank, int n, int type, int option, const char* text_or_name, int style_image_or_viewed,
                    int scroll_selection, int keep, int no_size)
{
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    if (!o) return 1;
    GOBJ_STATE s = st();
    gobj_clear_record(n, bank);
    int tex = texture_of(n, bank);
    int32_t w = 0, h = 0, bits = 32;
    int source = n;
    if (type == GOBJ_PICTURE) {
        std::snprintf(o->file, sizeof o->file, "%s", text_or_name ? text_or_name : "");
        o->image = int16_t(style_image_or_viewed);
        // With no_size set, width, height and centre stay 0 and the depth stays at its starting
        // 32.
        if (!no_size) {
            gx_texture_size(tex, &w, &h);
            bits = gx_texture_bit_depth(tex);
        }
    } else if (type == GOBJ_TEXT) {
        std::snprintf(gobj_text(n, bank), GOBJ_TEXT_BYTES, "%s", text_or_name ? text_or_name : "");
        o->image = int16_t(style_image_or_viewed);
        gx_texture_size(tex, &w, &h);
    } else if (type == GOBJ_VIEW) {
        GRAPHIC_OBJECT* v = gobj_object(style_image_or_viewed, bank);
        if (!v) return 1;
        // A view copies the file name and image number of the object it shows, and its source
        // points at that object instead of at itself.
        std::memcpy(o->file, v->file, sizeof o->file);
        o->image = v->image;
        int vt = texture_of(style_image_or_viewed, bank);
        gx_texture_size(vt, &w, &h);
        bits = gx_texture_bit_depth(vt);
        source = style_image_or_viewed;
    } else {
        return 1;
    }
    // gobj_update_all compares its mask with these bits, so they decide which update calls reach
    // the object.
    o->flags = type == GOBJ_TEXT ? 0x02 : 0x11;
    o->source = int16_t(source);
    o->type = int16_t(type);
    o->option = int16_t(option);
    o->show = 1;
    o->scroll_at_load = int16_t(scroll_selection);
    o->priority = int16_t(n);
    o->draw_into = -1;
    o->src_x = o->src_y = 0;
    o->src_w = int16_t(w);
    o->src_h = int16_t(h);
    o->effect = bits == 32 ? 0x20000028 : 0x20000000;
    // The clip area is reset to the full logical screen even when keep is set.
    set_prop(o, GOBJ_CLIP_X, 0);
    set_prop(o, GOBJ_CLIP_Y, 0);
    set_prop(o, GOBJ_CLIP_W, logical_w());
    set_prop(o, GOBJ_CLIP_H, logical_h());
    if (!keep) {
        for (int p = GOBJ_P7; p <= GOBJ_P10; ++p) set_prop(o, p, 0);
        set_prop(o, GOBJ_ZOOM_X, 100);
        set_prop(o, GOBJ_ZOOM_Y, 100);
        set_prop(o, GOBJ_ROTATION, 0);
        set_prop(o, GOBJ_P11, 255);
        set_prop(o, GOBJ_X, 0);
        set_prop(o, GOBJ_Y, 0);
    } else if (bank) {
        // A bank record has no earlier motion worth keeping, so it takes the main object's tweens,
        // including moves still in progress.
        const GRAPHIC_OBJECT* m = &s.objects[n];
        for (int p = 0; p <= GOBJ_P10; ++p) o->props[p] = m->props[p];
        for (int p = GOBJ_ZOOM_X; p <= GOBJ_P11; ++p) o->props[p] = m->props[p];
    }
    o->color_mod1 = o->color_mod2 = o->color_mod3 = 255;
    o->centre_x = int16_t(w / 2);
    o->centre_y = int16_t(h / 2);
    if (bank)
        s.bank[n].anim_frame_time = 0;
    else
        s.anim_frame_time[n] = 0;
    return 0;
}

// Frees the texture and clears the record. A view owns no texture, so only its record is cleared.
// Returns 1 for an invalid number or when a non-view object has no texture.
int gobj_free(int n)
{
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    if (!o) return 1;
    if (o->type != GOBJ_VIEW) {
        GOBJ_STATE s = st();
        // Views of this object go first, since they draw from the texture about to be freed. The
        // recursion is one level deep because a view skips this block.
        for (int v = 0; v < GOBJ_DRAWN; ++v) {
            if (v != n && s.objects[v].type == GOBJ_VIEW && s.objects[v].source == n) gobj_free(v);
        }
        int tex = GX_SLOT_OBJECT_FIRST + n;
        if (!gx_texture_exists(tex)) return 1;
        gx_free_texture(tex);
    }
    gobj_clear_record(n, 0);
    if (n < GOBJ_BANK_COUNT) gobj_clear_record(n, 1);
    return 0;
}

void gobj_free_all()
{
    for (int n = 0; n < GOBJ_DRAWN; ++n) gobj_free(n);
}

void gobj_free_tied(int n)
{
    GOBJ_STATE s = st();
    for (int k = 0; k < GOBJ_COUNT; ++k) {
        // -1 means not tied, so without the check on n a call with -1 would free all untied
        // objects.
        if (s.objects[k].tie == n && n != -1) {
            // Cut before freeing, because gobj_free returns early, with the record uncleared, when
            // there is no texture.
            s.objects[k].tie = -1;
            gobj_free(k);
        }
    }
}

// Copies the record, fit data, text and strip state, but not the texture. Priority and source are
// then set to the new number, so the copy refers to its own slot.
void gobj_copy_object(int dst, int src)
{
    if (!valid(dst, 0) || !valid(src, 0) || dst == src) return;
    GOBJ_STATE s = st();
    s.objects[dst] = s.objects[src];
    s.fits[dst] = s.fits[src];
    std::memcpy(s.texts[dst], s.texts[src], GOBJ_TEXT_BYTES);
    s.anim_reference[dst] = s.anim_reference[src];
    s.anim_frame_time[dst] = s.anim_frame_time[src];
    s.anim_frame[dst] = s.anim_frame[src];
    s.horizontal[dst] = s.horizontal[src];
    s.loop[dst] = s.loop[src];
    s.objects[dst].priority = int16_t(dst);
    s.objects[dst].source = int16_t(dst);
}

// A bank entry is one structure and is copied whole; for the main table the same fields are spread
// over parallel arrays. gobj_record_load is the mirror image, so a new strip field has to be added
// to both.
void gobj_record_store(int n, const GRAPHIC_OBJECT_BANK* record, int bank)
{
    if (!valid(n, bank)) return;
    GOBJ_STATE s = st();
    if (bank) {
        s.bank[n] = *record;
        return;
    }
    s.objects[n] = record->object;
    s.fits[n] = record->fit;
    std::memcpy(s.texts[n], record->text, GOBJ_TEXT_BYTES);
    s.anim_reference[n] = record->anim_reference;
    s.anim_frame_time[n] = record->anim_frame_time;
    s.anim_frame[n] = record->anim_frame;
    s.horizontal[n] = record->horizontal;
    s.loop[n] = record->loop;
}

void gobj_record_load(GRAPHIC_OBJECT_BANK* record, int n, int bank)
{
    if (!valid(n, bank)) return;
    GOBJ_STATE s = st();
    if (bank) {
        *record = s.bank[n];
        return;
    }
    // Cleared first so that anything not assigned below is zero. With an invalid number the
    // caller's record is left as it was.
    std::memset(record, 0, sizeof *record);
    record->object = s.objects[n];
    record->fit = s.fits[n];
    std::memcpy(record->text, s.texts[n], GOBJ_TEXT_BYTES);
    record->anim_reference = s.anim_reference[n];
    record->anim_frame_time = s.anim_frame_time[n];
    record->anim_frame = s.anim_frame[n];
    record->horizontal = s.horizontal[n];
    record->loop = s.loop[n];
}

// Moves everything on by one step: effects, emitters, plane scrolling, then strips, then property
// tweens. Strips come before tweens, so for an object with source_animating set the tweened source
// rectangle replaces the one from the strip.
void gobj_update_all(float delta, int mask)
{
    GOBJ_STATE s = st();
    uint32_t now = clock_ms();
    for (int e = 0; e < 4; ++e) {
        if (s.effects[e].entry != -1) {
            if (g_links.effect_update) g_links.effect_update(delta);
            // The callback takes no index and is called once for all entries, so the first active
            // one is enough.
            break;
        }
    }
    for (int e = 0; e < 4; ++e) {
        if (s.emitter_type[e] >= 1 && s.emitter_type[e] <= 4 && g_links.particle_update)
            g_links.particle_update(e, delta);
    }
    for (int p = 0; p < 2; ++p)
        for (int v = 0; v < 2; ++v) tween_advance(&s.scroll[p][v], delta, now);
    for (int n = 0; n < GOBJ_DRAWN; ++n) {
        GRAPHIC_OBJECT* o = &s.objects[n];
        // State 2 is included because a looping strip that has wrapped is still running.
        if (o->source != -1 && (mask & o->flags) && (o->anim_state == 1 || o->anim_state == 2))
            update_strip(s, n, now);
    }
    for (int n = 0; n < GOBJ_DRAWN; ++n) {
        GRAPHIC_OBJECT* o = &s.objects[n];
        if (o->source == -1 || !(mask & o->flags)) continue;
        if (!o->pause) {
            bool freed = false;
            for (int p = 0; p < GOBJ_PROPS; ++p) {
                int running = tween_advance(&o->props[p], delta, now);
                // The end-of-animation flags are tied to the GOBJ_P7 tween alone and act once it
                // is no longer running. If both flags are set, freeing wins.
                if (p != GOBJ_P7 || running) continue;
                if (o->flags & GOBJ_FREE_AT_END) {
                    gobj_free(n);
                    // break leaves only the property loop, so the flag is needed to skip the rest
                    // of the update for a freed object. Its views were cleared too, and those with
                    // higher numbers are skipped by the source test.
                    freed = true;
                    break;
                }
                if (o->flags & GOBJ_HIDE_AT_END) {
                    o->show = 0;
                    // Makes the hiding happen once. If the flag stayed, the idle tween would hide
                    // the object again on the next update after a script had shown it.
                    o->flags &= ~GOBJ_HIDE_AT_END;
                }
            }
            if (freed) continue;
        }
        if (o->source_animating) {
            o->src_x = int16_t(tween_value_int(&o->props[GOBJ_SRC_X]));
            o->src_y = int16_t(tween_value_int(&o->props[GOBJ_SRC_Y]));
            o->src_w = int16_t(tween_value_int(&o->props[GOBJ_SRC_W]));
            o->src_h = int16_t(tween_value_int(&o->props[GOBJ_SRC_H]));
            // The centre follows the animated size, and the texture has to be told as well.
            o->centre_x = int16_t(o->src_w / 2);
            o->centre_y = int16_t(o->src_h / 2);
            gx_set_center(GX_SLOT_OBJECT_FIRST + n, o->centre_x, o->centre_y);
        }
        update_text_variable(s, n);
    }
}

// Counts only strips driven by a script thread. A strip running on the clock does not make this
// return 1.
int gobj_any_animating()
{
    GOBJ_STATE s = st();
    for (int n = 0; n < GOBJ_DRAWN; ++n) {
        const GRAPHIC_OBJECT* o = &s.objects[n];
        if (o->source != -1 && (o->anim_state == 1 || o->anim_state == 2) && o->driving_thread != -1) return 1;
    }
    return 0;
}

void gobj_sort_by_priority(int order[GOBJ_DRAWN])
{
    // By priority, -1 last; objects of equal priority keep their numbers' order.
    GOBJ_STATE s = st();
    int key[GOBJ_DRAWN];
    for (int i = 0; i < GOBJ_DRAWN; ++i) {
        order[i] = i;
        // 64 puts -1 behind all priorities below 64. Among objects 0 to 3 with priorities 3, -1,
        // 1, 3 the order is 2, 0, 3, 1.
        key[i] = s.objects[i].priority == -1 ? 64 : s.objects[i].priority;
    }
    std::stable_sort(order, order + GOBJ_DRAWN, [&](int a, int b) { return key[a] < key[b]; });
}

// Sets the strips marked with message_sync 1 running. A thread-driven strip also has its thread
// resumed; a clock-driven one needs a nonzero frame time, since without it there is nothing to
// run.
void gobj_sync_start()
{
    GOBJ_STATE s = st();
    for (int n = 0; n < GOBJ_DRAWN; ++n) {
        GRAPHIC_OBJECT* o = &s.objects[n];
        if (o->message_sync != 1) continue;
        if (o->driving_thread != -1) {
            o->anim_state = 1;
            int slot = g_vm ? vm_find_thread(g_vm, o->driving_thread) : -1;
            if (slot >= 0) vm_set_paused(g_vm, slot, 0);
        } else if (s.anim_frame_time[n] != 0) {
            o->anim_state = 1;
        }
    }
}

void gobj_sync_stop()
{
    GOBJ_STATE s = st();
    for (int n = 0; n < GOBJ_DRAWN; ++n) {
        GRAPHIC_OBJECT* o = &s.objects[n];
        // Only on the first frame, so a stopped mouth is a closed one (for strips of either direction); a
        // looping strip that has wrapped (state 2) is still running and stops the same way.
        if (o->message_sync != 1 || (o->anim_state != 1 && o->anim_state != 2) || o->src_x != 0 || o->src_y != 0)
            continue;
        // State 0 takes the strip out of gobj_update_all. A strip found on another frame was
        // passed over above and keeps running, so a later call is needed to stop it.
        if (o->driving_thread != -1) {
            o->anim_state = 0;
            int slot = g_vm ? vm_find_thread(g_vm, o->driving_thread) : -1;
            if (slot >= 0) vm_set_paused(g_vm, slot, 1);
        } else if (s.anim_frame_time[n] != 0) {
            o->anim_state = 0;
        }
    }
}
