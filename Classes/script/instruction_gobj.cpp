// Graphic object, scroll-plane, screen-plane and fill-colour instructions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Classes/component/c_gobj.h"
#include "Classes/component/c_gobj_load.h"
#include "Classes/component/c_gx.h"
#include "Classes/component/c_gx_effect.h"
#include "Classes/component/c_gx_font.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/config.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_handlers.h"
#include "Classes/script/message_window.h"
#include "engine/script/script_vm.h"
#include "platform/clock.h"

namespace {

// Coordinate operand that leaves an axis alone. It is 32768, one above the largest signed 16-bit
// value, so it cannot be mistaken for a 16-bit position.
constexpr int32_t NO_MOVE = 0x8000;

// Gives access to the graphics state inside the current game record, so what the handlers write
// through it becomes part of the save. It is fetched anew on each use instead of being kept.
GOBJ_STATE st() { return gobj_state_of(savegame_get_record()); }

// An unbound link counts as not skipping. Handlers use this to turn a duration into 0, so that the
// change is made without a transition.
bool skipping()
{
    GAME_INSTRUCTION_LINKS* l = game_instruction_links();
    return l->skip_mode_on && l->skip_mode_on();
}

// The record an instruction changes: the bank record while a picture waits there, else the main record
// when it shows something; null: the instruction does nothing.
GRAPHIC_OBJECT* target(int n, int* bank)
{
    if (n < 0 || n >= GOBJ_COUNT) return nullptr;
    // The waiting picture comes first: settings made between its load and its commit belong to the
    // new picture, not to the one still shown.
    if (n < GOBJ_BANK_COUNT && gobj_in_load_bank(n)) {
        *bank = 1;
        return gobj_object(n, 1);
    }
    // An image of -1 marks an empty main record. The bank flag is written only when a record is
    // returned, so callers must not rely on it after null.
    if (gobj_image_of(n, 0) == -1) return nullptr;
    *bank = 0;
    return gobj_object(n, 0);
}

// The bank flag must be the one target() gave for the same object, so that the record and the
// texture changed belong together.
int texture_of(int n, int bank) { return (bank ? GX_SLOT_LOAD_BANK_FIRST : GX_SLOT_OBJECT_FIRST) + n; }

// start names the value to begin from, while retarget gives only the new end and goes on from the
// tween's present state. Both are stamped with the current clock.
void start(TWEEN* t, int from, int to, int duration, int curve) { tween_start(t, from, to, duration, curve, clock_ms()); }
void retarget(TWEEN* t, int to, int duration, int curve) { tween_retarget(t, to, duration, curve, clock_ms()); }

// Size of one frame while the object has a strip, else its source size.
void frame_size(const GRAPHIC_OBJECT* o, int n, int bank, int* w, int* h)
{
    *w = o->src_w;
    *h = o->src_h;
    // A picture in the load bank is measured by its source size even if a frame count is set.
    if (o->frame_count <= 0 || bank) return;
    int32_t tw = 0, th = 0;
    gx_texture_size(GX_SLOT_OBJECT_FIRST + o->source, &tw, &th);
    // A strip is divided along its direction only: a 400 x 100 texture of 4 frames gives 100 x 100
    // when horizontal and 400 x 25 when vertical.
    if (st().horizontal[n])
        *w = tw / o->frame_count, *h = th;
    else
        *w = tw, *h = th / o->frame_count;
}

// Moves the program counter back and returns 2, so that the instruction runs again later. POP has
// already taken the operands, so the distance must reach back over them too; callers pass 12 bytes
// for one operand and 27 for four.
int wait_again(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, int bytes)
{
    vm_move_pc(vm, thread, -bytes);
    return 2;
}

}  // namespace

GAME_HANDLER(op_g2d_load)
{
    POP(7);
    const char* file = vm_script_string(vm, thread, a[1]);
    int r = gobj_load_picture(a[0], file ? file : "", a[2], a[4], a[5], a[6]);
    // Result 3 means that the load cannot be taken yet, so the script repeats the instruction.
    // Other results go to the machine unchanged.
    if (r == 3) return wait_again(vm, thread, 43);
    return r;
}

// Has three forms: a[0] of -1 frees all objects, a[1] of -1 frees one now, and another a[1] frees
// nothing here but is stored as the object's tie.
GAME_HANDLER(op_g2d_free)
{
    POP(2);
    if (a[0] == -1) {
        gobj_free_all();
    } else if (a[1] == -1) {
        gobj_free(a[0]);
    } else if (GRAPHIC_OBJECT* o = gobj_object(a[0], 0)) {
        o->tie = int16_t(a[1]);
    }
    return 0;
}

GAME_HANDLER(op_g2d_show)
{
    POP(2);
    int bank = 0;
    if (GRAPHIC_OBJECT* o = target(a[0], &bank)) o->show = a[1];
    return 0;
}

GAME_HANDLER(op_g2d_flags)
{
    POP(2);
    int bank = 0;
    if (GRAPHIC_OBJECT* o = target(a[0], &bank)) o->flags = a[1];
    return 0;
}

GAME_HANDLER(op_g2d_clip)
{
    POP(7);
    int bank = 0;
    GRAPHIC_OBJECT* o = target(a[0], &bank);
    if (!o) return 0;
    if (a[5] != 0) {
        // With a duration, the four clip values glide to the operands as given; the special case
        // for negative sizes below applies only to an immediate change.
        for (int i = 0; i < 4; ++i) retarget(&o->props[GOBJ_CLIP_X + i], a[1 + i], a[5], a[6]);
        return 0;
    }
    int v[4] = {a[1], a[2], a[3], a[4]};
    // A negative width or height, even just one of them, is stored in one fixed form: 0, 0, -1,
    // -1.
    if (a[3] < 0 || a[4] < 0) v[0] = 0, v[1] = 0, v[2] = -1, v[3] = -1;
    // Equal ends and a duration of 0 pin a tween to a value at once and replace a motion still
    // running; other handlers here do the same.
    for (int i = 0; i < 4; ++i) start(&o->props[GOBJ_CLIP_X + i], v[i], v[i], 0, 0);
    return 0;
}

// Moves an object or one of the two scroll planes. The operands are first turned into a top-left
// target according to a[5], then each axis is retargeted by itself.
GAME_HANDLER(op_g2d_move)
{
    POP(6);
    const int duration = skipping() ? 0 : a[3];
    int x = a[1], y = a[2];
    TWEEN* tx = nullptr;
    TWEEN* ty = nullptr;
    if (a[0] == -100 || a[0] == -101) {
        // -100 selects scroll plane 0 and -101 plane 1; the placement modes in a[5] are not
        // applied to them.
        TWEEN* plane = st().scroll[-100 - a[0]];
        tx = &plane[0];
        ty = &plane[1];
    } else {
        int bank = 0;
        GRAPHIC_OBJECT* o = target(a[0], &bank);
        if (!o) return 0;
        int w = 0, h = 0;
        frame_size(o, a[0], bank, &w, &h);
        tx = &o->props[GOBJ_X];
        ty = &o->props[GOBJ_Y];
        // Mode 1 is relative to where the object is now, even in the middle of a motion, not to
        // where that motion would end.
        if (a[5] == 1) {
            x += tween_value_int(tx);
            y += tween_value_int(ty);
        }
        // Modes 2 and 3 centre on x or y, mode 4 on both: x 640 with a frame 200 wide gives 540.
        if (a[5] == 2 || a[5] == 4) x -= w / 2;
        if (a[5] == 3 || a[5] == 4) y -= h / 2;
    }
    // The raw operand is tested, not x, because the modes above may already have shifted x away
    // from the marker value.
    if (a[1] != NO_MOVE) retarget(tx, x, duration, a[4]);
    if (a[2] != NO_MOVE) retarget(ty, y, duration, a[4]);
    return 0;
}

GAME_HANDLER(op_g2d_renumber)
{
    POP(2);
    const int src = a[0], dst = a[1];
    // Equal numbers must leave here, since the free below would otherwise destroy the object that
    // is to be moved.
    if (src == dst || src < 0 || src >= GOBJ_COUNT || dst < 0 || dst >= GOBJ_COUNT) return 0;
    if (gobj_image_of(src, 0) == -1) return 0;
    // The order matters: the target is emptied, the record is copied, and only then is the source
    // cleared. The texture is renamed rather than copied, so the source number keeps none.
    gobj_free(dst);
    gobj_copy_object(dst, src);
    gobj_clear_record(src, 0);
    gx_rename_texture(GX_SLOT_OBJECT_FIRST + src, GX_SLOT_OBJECT_FIRST + dst);
    return 0;
}

// Axis 0 is x, 1 is y and -1 both; other values fail. A start value of -1 continues from the
// present zoom, so -1 cannot be used as a real start.
GAME_HANDLER(op_g2d_zoom)
{
    POP(6);
    if (a[1] < -1 || a[1] > 1) return 1;
    int bank = 0;
    GRAPHIC_OBJECT* o = target(a[0], &bank);
    if (!o) return 0;
    const int duration = skipping() ? 0 : a[4];
    for (int axis = 0; axis < 2; ++axis) {
        if (a[1] != -1 && a[1] != axis) continue;
        TWEEN* t = &o->props[GOBJ_ZOOM_X + axis];
        if (a[2] == -1)
            retarget(t, a[3], duration, a[5]);
        else
            start(t, a[2], a[3], duration, a[5]);
    }
    return 0;
}

GAME_HANDLER(op_g2d_rotate)
{
    POP(6);
    // Only axis 2 is accepted; another one fails even when the object is empty.
    if (a[1] != 2) return 1;
    int bank = 0;
    if (GRAPHIC_OBJECT* o = target(a[0], &bank))
        start(&o->props[GOBJ_ROTATION], a[2], a[3], skipping() ? 0 : a[4], a[5]);
    return 0;
}

// Fades an object. The property that carries the alpha depends on the effect kind, and an effect
// outside the list below is replaced so that the fade can work on it.
GAME_HANDLER(op_g2d_alpha)
{
    POP(5);
    int bank = 0;
    GRAPHIC_OBJECT* o = target(a[0], &bank);
    if (!o) return 0;
    const int kind = o->effect & ~GOBJ_EFFECT_CLIP;
    // Kinds 23 and 37 keep their alpha in another property, which takes the operands unshifted.
    const int prop = (kind == 23 || kind == 37) ? GOBJ_P11 : GOBJ_P7;
    TWEEN* t = &o->props[prop];
    const int now = tween_value_int(t);
    int from = a[1], to = a[2];
    // This property holds alpha as an offset from 255: operand 255 is stored as 0, 128 as -127 and
    // 0 as -255.
    if (prop == GOBJ_P7) {
        if (from != -1) from -= 255;
        if (to != -1) to -= 255;
    }
    // -1 means the present value, which is already in stored form and needs no shift. The operand
    // is tested instead of the local, because a shifted 254 is also -1.
    if (a[1] == -1) from = now;
    if (a[2] == -1) to = now;
    const bool keep = kind == 23 || kind == 37 || kind == 40 || kind == 41 || kind == 42 || kind == 56 || kind == 57;
    // The replacement has 0x28 in its low byte, which is 40, one of the kinds kept above.
    o->effect = keep ? (o->effect | GOBJ_EFFECT_CLIP) : 0x20000028;
    start(t, from, to, skipping() ? 0 : a[3], a[4]);
    return 0;
}

GAME_HANDLER(op_g2d_blend)
{
    POP(2);
    int bank = 0;
    if (GRAPHIC_OBJECT* o = target(a[0], &bank)) o->effect = a[1] | GOBJ_EFFECT_CLIP;
    return 0;
}

GAME_HANDLER(op_g2d_tone)
{
    POP(6);
    int first, last;
    // -2 covers properties 2 to 4 and -1 covers 2 to 5, while 0 to 3 pick a single one: 3 gives
    // property 5. The selector is checked before the object, so a bad one fails even on an empty
    // number.
    if (a[1] == -2)
        first = 2, last = 4;
    else if (a[1] == -1)
        first = 2, last = 5;
    else if (a[1] >= 0 && a[1] <= 3)
        first = last = 2 + a[1];
    else
        return 1;
    int bank = 0;
    GRAPHIC_OBJECT* o = target(a[0], &bank);
    if (!o) return 0;
    const int duration = skipping() ? 0 : a[4];
    for (int p = first; p <= last; ++p) start(&o->props[p], a[2], a[3], duration, a[5]);
    return 0;
}

// Draws one object, or with a source of -1 the visible ones, into the target and lists each as a
// part. A single source takes its position and effect from the operands, the collective form from
// the objects themselves.
GAME_HANDLER(op_g2d_compose)
{
    POP(9);
    const int src = a[0], dst = a[1];
    GRAPHIC_OBJECT* b = gobj_object(dst, 0);
    // The upper limit also protects the order array and the part loop below, which cover only the
    // drawn objects.
    if (!b || dst >= GOBJ_DRAWN || (src != -1 && (src < 0 || src >= GOBJ_DRAWN))) return 0;
    auto append = [&](int e, int self, int x, int y, int effect, int p7, int p8, int p9, int p10) {
        // The part list holds 16 entries; further parts are not baked.
        if (b->part_count < 0 || b->part_count >= GOBJ_PARTS) return;
        const GRAPHIC_OBJECT* eo = gobj_object(e, 0);
        GOBJ_PART& p = b->parts[b->part_count];
        p = GOBJ_PART{eo->image, 0, eo->option, int16_t(self), int16_t(x), int16_t(y), effect, p7, p8, p9, p10};
        // An object composed onto itself is still listed, but marks neither a parent nor a part.
        if (!self) {
            b->has_parts = 1;
            gobj_object(e, 0)->is_part = 1;
        }
        b->part_count++;
        b->option = 1;
        // The count has already grown, so the new entry's index is one less.
        gobj_draw_part(dst, GX_SLOT_OBJECT_FIRST + e, b->part_count - 1, self);
    };
    if (src != -1) {
        append(src, src == dst, a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        return 0;
    }
    int order[GOBJ_DRAWN];
    gobj_sort_by_priority(order);
    for (int e : order) {
        GRAPHIC_OBJECT* eo = gobj_object(e, 0);
        // The target must not be drawn into itself here; hidden objects and those of the second
        // layer are left out.
        if (e == dst || (eo->flags & GOBJ_LAYER2) || eo->show == 0) continue;
        // The present tween values are stored as plain numbers, so later motion of the source does
        // not change this entry.
        append(e, 0, tween_value_int(&eo->props[GOBJ_X]), tween_value_int(&eo->props[GOBJ_Y]), eo->effect,
               tween_value_int(&eo->props[2]), tween_value_int(&eo->props[3]), tween_value_int(&eo->props[4]),
               tween_value_int(&eo->props[5]));
    }
    return 0;
}

// Sets up a strip animation that is advanced either by the clock or by a script thread, and that
// can draw into another object. It starts in state 1, which op_g2d_wait waits on.
GAME_HANDLER(op_g2d_anim)
{
    POP(7);
    const int n = a[0], d = a[1];
    if (n < 0 || n >= GOBJ_DRAWN || a[2] == 0) return 0;  // a strip needs frames
    GOBJ_STATE s = st();
    GRAPHIC_OBJECT* o = &s.objects[n];
    if (d != -1) {
        GRAPHIC_OBJECT* into = gobj_object(d, 0);
        if (!into) return 0;
        // Only an unset mark is raised to 1; another value stays.
        if (into->draw_target == 0) into->draw_target = 1;
    }
    o->draw_into = int16_t(d);
    if (d != -1) {
        // An object drawn into another gives up its plane binding, its effect and its four effect
        // values.
        o->flags &= ~GOBJ_PLANE_BOUND;
        o->effect = 0;
        for (int p = GOBJ_P7; p <= GOBJ_P10; ++p) start(&o->props[p], 0, 0, 0, 0);
    }
    // The sign gives the direction: -8 is a horizontal strip of 8 frames, 8 a vertical one.
    o->frame_count = int16_t(a[2] < 0 ? -a[2] : a[2]);
    s.horizontal[n] = a[2] < 0 ? 1 : 0;
    s.loop[n] = uint8_t(a[6] & 0xff);
    o->driving_thread = int16_t(a[3]);
    o->message_sync = int16_t(a[4]);
    // Without a thread the clock drives the strip from frame 0, with a[5] as the frame time. With
    // a thread a[5] is ignored, and -1 marks that no frame is chosen yet.
    if (a[3] == -1) {
        s.anim_reference[n] = int32_t(clock_ms());
        s.anim_frame_time[n] = a[5];
        s.anim_frame[n] = 0;
    } else {
        s.anim_reference[n] = 0;
        s.anim_frame_time[n] = 0;
        s.anim_frame[n] = -1;
    }
    o->anim_state = 1;
    return 0;
}

// Turns text into an object's picture. Source 1 prints a game variable, 2 takes a configuration
// text and others the script's string; the text is cut to the record's buffer.
GAME_HANDLER(op_g2d_text)
{
    POP(5);
    const int n = a[0], style = a[2], source = a[3], var = a[4];
    if (n < 0 || n >= GOBJ_COUNT) return 0;
    char text[GOBJ_TEXT_BYTES] = {};
    if (source == 1) {
        std::snprintf(text, sizeof text, "%d", savegame_var_get(var));
    } else {
        // The script's string and the configuration's text show their message variables expanded.
        const char* t = source == 2 ? cfg_text_flat(var) : vm_script_string(vm, thread, a[1]);
        std::snprintf(text, sizeof text, "%s", msgwin_expand_vars(t ? t : "").c_str());
    }
    int32_t w = 0, h = 0;
    // The first pass only measures, so the texture can be created at the right size before the
    // second pass draws into it.
    if (style_draw_text(style, 0, text, &w, &h, 0, 1) != 0) return 1;
    const int tex = GX_SLOT_OBJECT_FIRST + n;
    gx_create_texture(tex, w, h, 0);
    style_draw_text(style, tex, text, &w, &h, 0, 0);
    if (gobj_set_object(0, n, GOBJ_TEXT, 0, text, style, *st().scroll_selection, 0, 0) != 0) return 1;
    // The text fields are filled in after gobj_set_object has set up the record, and the centre
    // passed to the texture is read from that record.
    GRAPHIC_OBJECT* o = gobj_object(n, 0);
    o->text_source = source;
    o->text_variable = var;
    // Keeps the variable's value at the time of drawing; -1 stands for no variable.
    o->shown_value = var == -1 ? 0 : savegame_var_get(var);
    gx_set_center(tex, o->centre_x, o->centre_y);
    return 0;
}

GAME_HANDLER(op_g2d_anim_ctrl)
{
    POP(3);
    if (a[2] < 0 || a[2] > 2) return 1;
    if (a[1] < 0 || a[1] >= GOBJ_PROPS) return 1;
    int bank = 0;
    GRAPHIC_OBJECT* o = target(a[0], &bank);
    if (!o) return 0;
    TWEEN* t = &o->props[a[1]];
    // Action 0 jumps to the end of the motion, 1 pauses it and 2 lets it run on.
    if (a[2] == 0)
        tween_finish(t);
    else
        tween_pause(t, a[2] == 1);
    return 0;
}

GAME_HANDLER(op_g2d_query)
{
    POP(2);
    const int n = a[0];
    int32_t v = 0;
    // The range is tested first, so the bank is asked only about numbers it can hold.
    const bool waiting = n >= 0 && n < GOBJ_BANK_COUNT && gobj_in_load_bank(n);
    int bank = waiting ? 1 : 0;
    GRAPHIC_OBJECT* o = gobj_object(n, bank);
    switch (a[1]) {
    case 0:
        // Stays -1 while the main record is empty, even if a picture is already waiting; selector
        // 4 reports the waiting picture in that case.
        v = gobj_image_of(n, 0) == -1 ? -1 : (o ? o->image : -1);
        break;
    case 1:
        v = o ? o->show : 0;
        break;
    case 2:
        v = o ? o->flags : 0;
        break;
    case 3:
        v = waiting ? 1 : 0;
        break;
    case 4:
        v = waiting ? gobj_object(n, 1)->image : gobj_image_of(n, 0);
        break;
    default:
        v = 0;
        break;
    }
    // One value is pushed for an unknown selector too, so the script's stack stays balanced.
    return vm_push_results(vm, thread, &v, 1);
}

// Pushes two values for each selector except 4, which pushes one; a script must take off the
// matching number.
GAME_HANDLER(op_g2d_get)
{
    POP(3);
    const int n = a[0];
    int32_t out[2] = {0, 0};
    int bank = 0;
    GRAPHIC_OBJECT* o = target(n, &bank);
    switch (a[1]) {
    case 0:
        if (o) out[0] = o->src_w, out[1] = o->src_h;
        break;
    case 1:
    case 2: {
        int x = 0, y = 0;
        GRAPHIC_OBJECT* m = gobj_object(n, 0);
        // A non-zero a[2] asks where the motion will end instead of where the object is now.
        if (m && a[2] != 0) {
            x = tween_end_value(&m->props[GOBJ_X]);
            y = tween_end_value(&m->props[GOBJ_Y]);
        } else {
            gobj_position(n, &x, &y, 0);
        }
        // Selector 2 moves the point from the corner to the middle, using half the source size.
        if (a[1] == 2 && m) {
            if (m->src_w > 0) x += m->src_w / 2;
            if (m->src_h > 0) y += m->src_h / 2;
        }
        out[0] = x, out[1] = y;
        break;
    }
    // Distance between the middles of objects n and a[2]: 30 apart in x and 40 in y gives 50, with
    // the fraction dropped. If either has no position, the result is 0 and the second value 1.
    case 3: {
        double c[2][2];
        bool empty = false;
        for (int k = 0; k < 2; ++k) {
            int id = k ? a[2] : n, x = 0, y = 0;
            int32_t w = 0, h = 0;
            if (gobj_position(id, &x, &y, 0) != 0) empty = true;
            gobj_image_size(id, &w, &h, 0);
            c[k][0] = x + w / 2;
            c[k][1] = y + h / 2;
        }
        if (empty) {
            out[0] = 0, out[1] = 1;
        } else {
            double dx = c[0][0] - c[1][0], dy = c[0][1] - c[1][1];
            out[0] = int32_t(std::sqrt(dx * dx + dy * dy));
        }
        break;
    }
    case 4: {
        int32_t v = 0;
        // a[2] counts from the first effect value, and an index past the last property gives 0.
        if (o && a[2] >= 0 && GOBJ_P7 + a[2] < GOBJ_PROPS) v = tween_value_int(&o->props[GOBJ_P7 + a[2]]);
        return vm_push_results(vm, thread, &v, 1);
    }
    default:
        break;
    }
    return vm_push_results(vm, thread, out, 2);
}

GAME_HANDLER(op_g2d_align)
{
    POP(5);
    int bank = 0;
    if (GRAPHIC_OBJECT* o = target(a[0], &bank))
        for (int i = 0; i < 4; ++i) o->align[i] = uint8_t(a[1 + i]);
    return 0;
}

GAME_HANDLER(op_g2d_fit)
{
    POP(3);
    // The fit applies to the drawing device only; the compositor draws at the design size.
    if (cfg_get_system()->renderer_kind != GX_RENDERER_DIRECT3D) return 0;
    int bank = 0;
    GRAPHIC_OBJECT* o = target(a[0], &bank);
    if (!o) return 0;
    // The request is kept in the fit data of the same bank as the record, and then applied.
    GOBJ_FIT* f = gobj_fit_data(a[0], bank);
    *f = GOBJ_FIT{1, a[1], a[2], 0};
    return gobj_fit(a[0], bank ? GX_SLOT_LOAD_BANK_FIRST : GX_SLOT_OBJECT_FIRST, bank, f, a[1], a[2]);
}

GAME_HANDLER(op_g2d_copy_transform)
{
    POP(2);
    int bank = 0;
    GRAPHIC_OBJECT* o = target(a[0], &bank);
    // The source is read from its main record, even when the target is a picture still waiting in
    // the bank.
    GRAPHIC_OBJECT* from = gobj_object(a[1], 0);
    if (!o || !from) return 0;
    const int tex = texture_of(a[0], bank);
    for (int p : {GOBJ_ZOOM_X, GOBJ_ZOOM_Y, GOBJ_ROTATION, GOBJ_X, GOBJ_Y, GOBJ_P11}) {
        // Copies where the source stands at this moment, not its motion, and stops the target's
        // own tweens at those values.
        int v = tween_value_int(&from->props[p]);
        start(&o->props[p], v, v, 0, 0);
    }
    o->centre_x = from->centre_x;
    o->centre_y = from->centre_y;
    // Centre and pivot exist both in the record and on the texture, so both must be set or they
    // would disagree.
    gx_set_center(tex, o->centre_x, o->centre_y);
    o->pivot_x = from->pivot_x;
    o->pivot_y = from->pivot_y;
    gx_set_pivot(tex, o->pivot_x, o->pivot_y);
    return 0;
}

GAME_HANDLER(op_g2d_center)
{
    POP(3);
    int bank = 0;
    if (GRAPHIC_OBJECT* o = target(a[0], &bank)) {
        o->centre_x = int16_t(a[1]);
        o->centre_y = int16_t(a[2]);
        gx_set_center(texture_of(a[0], bank), a[1], a[2]);
    }
    return 0;
}

GAME_HANDLER(op_g2d_pivot)
{
    POP(3);
    int bank = 0;
    if (GRAPHIC_OBJECT* o = target(a[0], &bank)) {
        o->pivot_x = int16_t(a[1]);
        o->pivot_y = int16_t(a[2]);
        gx_set_pivot(texture_of(a[0], bank), a[1], a[2]);
    }
    return 0;
}

// The selection is passed on when op_g2d_text or op_g2d_ref later sets up an object.
GAME_HANDLER(op_scroll_select)
{
    POP(1);
    *st().scroll_selection = a[0];
    return 0;
}

GAME_HANDLER(op_screen_fill_color)
{
    POP(4);
    GOBJ_STATE s = st();
    // A first operand of -2 restores the former colour. It is not a swap: the stored one remains,
    // so repeating it changes nothing more.
    if (a[0] == -2) {
        std::memcpy(s.fill, s.fill_previous, 16);
    } else {
        // The current colour must be saved before the operands overwrite it.
        std::memcpy(s.fill_previous, s.fill, 16);
        std::memcpy(s.fill, a, 16);
    }
    return 0;
}

// Writes the whole word, including the top bit that op_plane_freeze uses, so selecting a
// non-negative value also ends a freeze.
GAME_HANDLER(op_plane_select)
{
    POP(1);
    *st().plane_word = a[0];
    return 0;
}

namespace {

// Retargets values [first, first + count) of a plane with the given clock.
int plane_retarget(int plane, int first, const int32_t* to, int count, int duration, int curve, int clock)
{
    // A plane number out of range is ignored and does not count as a failure.
    if (plane < 0 || plane >= GOBJ_PLANES) return 0;
    if (skipping()) duration = 0;
    for (int i = 0; i < count; ++i) {
        TWEEN* t = &st().planes[plane][first + i];
        tween_set_clock(t, clock ? TWEEN_CLOCK_WALL : TWEEN_CLOCK_FRAME);
        retarget(t, to[i], duration, curve);
    }
    return 0;
}

}  // namespace

// In a plane's values 0 and 1 are the zoom, 2 is the rotation, and 3 and 4 are the centre.
GAME_HANDLER(op_plane_zoom)
{
    POP(6);
    return plane_retarget(a[0], 0, a + 1, 2, a[3], a[4], a[5]);
}

GAME_HANDLER(op_plane_rotate)
{
    POP(5);
    return plane_retarget(a[0], 2, a + 1, 1, a[2], a[3], a[4]);
}

GAME_HANDLER(op_plane_center)
{
    POP(6);
    return plane_retarget(a[0], 3, a + 1, 2, a[3], a[4], a[5]);
}

// Only the top bit changes: 3 becomes 0x80000003 and returns to 3, so the selection survives a
// freeze.
GAME_HANDLER(op_plane_freeze)
{
    POP(1);
    int32_t* w = st().plane_word;
    *w = a[0] ? int32_t(uint32_t(*w) | 0x80000000u) : int32_t(uint32_t(*w) & 0x7fffffffu);
    return 0;
}

GAME_HANDLER(op_plane_get)
{
    POP(1);
    int32_t out[2] = {0, 0};
    // A bad plane number leaves 0, 0 in place, and two values are pushed either way.
    if (a[0] >= 0 && a[0] < GOBJ_PLANES) {
        out[0] = tween_value_int(&st().planes[a[0]][3]);
        out[1] = tween_value_int(&st().planes[a[0]][4]);
    }
    return vm_push_results(vm, thread, out, 2);
}

GAME_HANDLER(op_g2d_pause)
{
    POP(2);
    int bank = 0;
    if (GRAPHIC_OBJECT* o = target(a[0], &bank)) o->pause = uint8_t(a[1] != 0);
    return 0;
}

GAME_HANDLER(op_g2d_color_mod)
{
    POP(5);
    int bank = 0;
    if (GRAPHIC_OBJECT* o = target(a[0], &bank)) {
        o->color_mod1 = uint8_t(a[2]);
        o->color_mod2 = uint8_t(a[3]);
        o->color_mod3 = uint8_t(a[4]);
        gx_set_color_mod(texture_of(a[0], bank), a[1], a[2], a[3], a[4]);
    }
    return 0;
}

GAME_HANDLER(op_g2d_src_rect)
{
    POP(7);
    int bank = 0;
    GRAPHIC_OBJECT* o = target(a[0], &bank);
    if (!o) return 0;
    // The order must match the source-rectangle properties, because the loops below use one index
    // for both.
    int16_t* cur[4] = {&o->src_x, &o->src_y, &o->src_w, &o->src_h};
    if (a[5] != 0) {
        // -1 keeps a side: its tween then runs from the present value to the same value.
        for (int i = 0; i < 4; ++i)
            start(&o->props[GOBJ_SRC_X + i], *cur[i], a[1 + i] == -1 ? *cur[i] : a[1 + i], a[5], a[6]);
        o->source_animating = 1;
        return 0;
    }
    for (int i = 0; i < 4; ++i)
        if (a[1 + i] != -1) *cur[i] = int16_t(a[1 + i]);
    // A new width or height moves the centre to its middle, so 300 gives 150; a side left at -1
    // keeps its centre.
    if (a[3] != -1) o->centre_x = int16_t(o->src_w / 2);
    if (a[4] != -1) o->centre_y = int16_t(o->src_h / 2);
    o->source_animating = 0;
    gx_set_center(texture_of(a[0], bank), o->centre_x, o->centre_y);
    return 0;
}

// Holds the script until the strip reaches state 2 or 3. An unused object does not hold it, but
// one in another state does for as long as it stays there.
GAME_HANDLER(op_g2d_wait)
{
    POP(1);
    GRAPHIC_OBJECT* o = gobj_object(a[0], 0);
    if (!o || !gobj_in_use(a[0])) return 0;
    if (o->anim_state == 2 || o->anim_state == 3) return 0;
    return wait_again(vm, thread, 12);
}

GAME_HANDLER(op_g2d_priority)
{
    POP(2);
    int bank = 0;
    if (GRAPHIC_OBJECT* o = target(a[0], &bank)) o->priority = int16_t(a[1]);
    return 0;
}

// Puts a picture from the load bank in place of the shown one. Without the loader thread there is
// nothing to do.
GAME_HANDLER(op_g2d_commit)
{
    POP(4);
    const int n = a[0];
    if (!gobj_loader_thread_on() || n < 0 || n >= GOBJ_BANK_COUNT) return 0;
    if (gobj_object(n, 0)->type == GOBJ_VIEW) return 0;
    // Waits while a load is running or still queued, so the texture test below sees the finished
    // result.
    if (gobj_load_busy() || gobj_load_pending()) return wait_again(vm, thread, 27);
    // If no texture arrived in the bank, the shown object stays as it is.
    if (gx_texture_exists(GX_SLOT_LOAD_BANK_FIRST + n)) gobj_commit(n);
    return 0;
}

GAME_HANDLER(op_g2d_ref)
{
    POP(4);
    // An object must not become a view of itself.
    if (a[0] < 0 || a[0] >= GOBJ_COUNT || a[1] < 0 || a[1] >= GOBJ_COUNT || a[0] == a[1]) return 0;
    gobj_set_object(0, a[0], GOBJ_VIEW, 0, nullptr, a[1], *st().scroll_selection, 0, 0);
    return 0;
}

GAME_HANDLER(op_g2d_cancel)
{
    POP(4);
    gobj_cancel(a[0]);
    return 0;
}

// The target is a fixed byte offset, so fields added before it in the record would make this write
// hit something else.
GAME_HANDLER(op_screen_tone_kind)
{
    POP(1);
    // Effect word of the screen tone layer, kept in the game record.
    std::memcpy(reinterpret_cast<uint8_t*>(savegame_get_record()) + 203604, &a[0], 4);
    return 0;
}

// Particle emitter presets: the object lends its picture (a vertical strip of `frames` rows) and is hidden.
GAME_HANDLER(op_particle_start)
{
    POP(7);
    const int slot = a[0], type = a[1], priority = a[2], n = a[3], frame_time = a[6];
    // Particle positions are 16-bit: a margin beyond that range is taken at its end.
    const int margin = std::clamp(a[4], int32_t(INT16_MIN), int32_t(INT16_MAX));
    if (slot < 0 || slot >= GX_EMITTERS) return 1;
    GOBJ_STATE s = st();
    // Type 100 changes only the priority, and only of an emitter that is in use.
    if (type == 100) {
        if (s.emitter_type[slot] != 0) s.emitter_priority[slot] = priority;
        return 0;
    }
    if (type < 0 || type > 4) return 1;
    // Type 0 stops the emitter; it is handled before the object number is checked, so that operand
    // does not matter here.
    if (type == 0) {
        s.emitter_type[slot] = 0;
        s.emitter_priority[slot] = priority;
        gx_particle_clear(slot);
        return 0;
    }
    if (n < 0 || n >= GOBJ_COUNT) return 1;
    // A strip needs at least one row.
    const int frames = a[5] > 0 ? a[5] : 1;
    s.emitter_type[slot] = type;
    s.emitter_priority[slot] = priority;
    int32_t w = 0, h = 0;
    // The size is that of the whole strip; the height is divided by the row count below.
    gx_texture_size(GX_SLOT_OBJECT_FIRST + n, &w, &h);
    gobj_set_show(n, 0, 0);
    const int32_t lw = cfg_get_system()->logical_w, lh = cfg_get_system()->logical_h;
    // Type 4 runs upwards: with a height of 720 and a margin of 20 it spawns at 700 and heads for
    // 0, while the other types go from 0 to 700.
    const bool rising = type == 4;
    const int32_t params[PARTICLE_PARAMS] = {
        w, h / frames, 1, frames, frame_time,
        0,                              // target x from the target spread, not from the spread tween
        0, rising ? lh - margin : 0,    // spawn
        lw, 1,                          // spawn spread
        0, rising ? 0 : lh - margin,    // target
        type == 1 ? 0 : lw, margin,     // target spread
        type == 1 ? 2 : 1,              // fade over the last 20 % or the whole life
    };
    // One row for each type from 1 to 4, hence the index type - 1; types 3 and 4 share the same
    // values.
    static const int32_t ends[4][PARTICLE_TWEENS] = {
        {256, 3, 60, 64, 0}, {256, 6, 600, 96, 64}, {256, 4, 400, 320, 64}, {256, 4, 400, 320, 64}};
    gx_particle_start(slot, GX_SLOT_SCREEN, GX_SLOT_OBJECT_FIRST + n, gobj_object(n, 0)->effect, params,
                      ends[type - 1]);
    return 0;
}

GAME_HANDLER(op_particle_param)
{
    POP(6);
    const int slot = a[0];
    if (slot < 0 || slot >= GX_EMITTERS || a[1] < 0 || a[1] >= PARTICLE_TWEENS) return 1;
    const int type = st().emitter_type[slot];
    // Changing a stopped emitter is accepted but has no effect; only a bad slot or tween number
    // fails.
    if (type >= 1 && type <= 4) gx_particle_tween(slot, a[1], a[2], a[3], a[4], a[5]);
    return 0;
}
