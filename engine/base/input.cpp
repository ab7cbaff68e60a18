/*
 * Turns raw keyboard, mouse, joystick and pad readings into per-device button records that the
 * game queries by slot or pad. Each poll builds a mask of buttons that are down and hands it to
 * button_state_apply, which compares it with the previous held mask to derive presses, releases
 * and repeat pulses. Queries only read those masks, so they describe the latest poll until the
 * next one. For CINPUT the order is construct, init, create devices, then map buttons and set
 * repeats; per frame it is poll, query clicks, then latch, because latching a release erases what
 * the click test needs.
 */
#include "engine/base/input.h"

#include <cstring>

#include "platform/clock.h"

namespace {

// An out-of-range button gives an empty mask, so queries built on it answer 0 and a bad mapping
// adds no button.
uint64_t bit_of(int b) { return (b >= 0 && b < INPUT_MAX_BUTTONS) ? (uint64_t(1) << b) : 0; }

// The bounds come first because shifting a 64-bit value by 64 is undefined. For n = 14 the result
// is 0x3FFF, bits 0 to 13.
uint64_t count_mask(int n)
{
    if (n <= 0) return 0;
    if (n >= INPUT_MAX_BUTTONS) return ~uint64_t(0);
    return (uint64_t(1) << n) - 1;
}

bool valid_button(int b) { return b >= 0 && b < INPUT_MAX_BUTTONS; }

// Gate for the slot queries and setters: null for another mode, before input_init, for a slot out
// of range or for an empty slot, so callers need only one test.
const INPUT_BUTTON_STATE* used_record(const CINPUT* in, int slot)
{
    if (!in || in->mode != 0 || !in->dinput || slot < 0 || slot >= INPUT_SLOTS) return nullptr;
    const INPUT_BUTTON_STATE* r = &in->dinput->records[slot];
    return r->index < 0 ? nullptr : r;
}

INPUT_BUTTON_STATE* used_record(CINPUT* in, int slot)
{
    return const_cast<INPUT_BUTTON_STATE*>(used_record(static_cast<const CINPUT*>(in), slot));
}

// Both indices become -1 because input_poll checks the slot and the record, while used_record
// checks only the record. Mappings, codes and repeat times are wiped too.
void release_slot(CINPUT_DINPUT* d, int slot)
{
    d->slots[slot] = INPUT_DEVICE_SLOT{-1, 0, 0, -1};
    button_state_clear(&d->records[slot], -1);
}

// Keyboard: virtual button b is down when the key byte at its source code has bit 7.
uint64_t keyboard_down(const INPUT_BUTTON_STATE* r, const uint8_t keys[256])
{
    uint64_t down = 0;
    for (int b = 0; b < r->count && b < INPUT_MAX_BUTTONS; ++b) {
        int k = r->source[b];
        if (k >= 0 && k < 256 && (keys[k] & 0x80)) down |= bit_of(b);
    }
    return down;
}

// Bits 0 to 3 are up, down, left, right, with negative y as up. For x = -3, y = 5 the mask is bit
// 2 plus bit 1, 0x6; a zero axis sets nothing.
uint64_t axis_down(int32_t x, int32_t y)
{
    uint64_t down = 0;
    if (y < 0) down |= bit_of(0);
    if (y > 0) down |= bit_of(1);
    if (x < 0) down |= bit_of(2);
    if (x > 0) down |= bit_of(3);
    return down;
}

constexpr uint64_t kAxisButtons = 0x3F;  // motion and wheel directions: press time only
constexpr uint64_t kWheelButtons = 0x30;

// Virtual layout: 0 to 3 motion, 4 and 5 wheel, 6 to 13 the eight mouse buttons. Motion counts as
// a held direction only while successive reads report movement.
void poll_mouse(CINPUT_DINPUT* d, INPUT_BUTTON_STATE* r, uint32_t now)
{
    platform::MOUSE_READ m;
    if (platform::input_mouse_read(&m) != 0) {
        button_state_lost(r);
        return;
    }
    d->last_wheel = m.dz;
    // Taken before button_state_apply replaces held, since the wheel bits may have to be carried
    // over.
    uint64_t prev = r->held;
    uint64_t down = axis_down(m.dx, m.dy);
    bool inside = platform::pointer_in_window() != 0;
    if (inside) {
        if (m.dz >= 1) down |= bit_of(4);
        if (m.dz < 0) down |= bit_of(5);
    } else {
        down |= prev & kWheelButtons;  // outside the window the wheel buttons are neither set nor released
    }
    for (int k = 0; k < 8; ++k)
        if (m.buttons[k] & 0x80) down |= bit_of(6 + k);
    button_state_apply(r, down & count_mask(r->count), kAxisButtons, 0, now);
    // A carried wheel bit still counts as held, so its repeat timer could fire; the pulse is
    // removed while the pointer is outside.
    if (!inside) r->repeat &= ~kWheelButtons;
    // A new press of button 6 records where and when it began; input_get_mouse_pos kind 2 measures
    // from this point.
    if (r->pressed & bit_of(6)) {
        platform::pointer_get(&d->mouse_x, &d->mouse_y);
        d->mouse_time = now;
    }
}

void poll_joystick(CINPUT_DINPUT* d, int slot, INPUT_BUTTON_STATE* r, uint32_t now)
{
    platform::JOYSTICK_READ j;
    if (platform::input_joystick_read(d->slots[slot].device, &j) != 0) {
        button_state_lost(r);
        return;
    }
    uint64_t down = axis_down(j.x, j.y);
    // Hardware button k goes to the virtual button named by the source code of virtual button 4 + k.
    for (int k = 0; k < 10; ++k)
        if (j.buttons[k] & 0x80) down |= bit_of(r->source[4 + k]);
    // Only the four directions are axis buttons here, and a repeat may fire when the interval has
    // passed exactly, unlike keyboard and mouse.
    button_state_apply(r, down & count_mask(r->count), 0xF, 1, now);
}

}  // namespace

// ---- records ----

void button_state_clear(INPUT_BUTTON_STATE* r, int index)
{
    // Zeroing also clears count, so a cleared record reports no mapped buttons until a count is
    // set. A latch of -1 means no press is waiting, so callers should latch and poll with other
    // values.
    std::memset(r, 0, sizeof *r);
    r->index = index;
    for (int b = 0; b < INPUT_MAX_BUTTONS; ++b) r->latch[b] = -1;
}

// With delay 300 and interval 100, a press at 1000 pulses at once, then at 1301 at the earliest,
// because the delay must be exceeded. If that pulse comes at 1301, the next can come at 1401 with
// ge_interval, otherwise at 1402.
void button_state_apply(INPUT_BUTTON_STATE* r, uint64_t down, uint64_t axis_mask, int ge_interval, uint32_t now)
{
    uint64_t prev = r->held;
    r->held = r->pressed = r->released = r->repeat = 0;
    for (int b = 0; b < INPUT_MAX_BUTTONS; ++b) {
        uint64_t m = uint64_t(1) << b;
        if (down & m) {
            r->held |= m;
            if (!(prev & m)) {
                r->pressed |= m;
                r->repeat |= m;
                r->press_time[b] = now;
                // An axis direction keeps its older last_repeat, so the interval does not restart
                // at the press. With delay 100, interval 500, last_repeat 2000 and a press at
                // 10000, it can pulse at 10101; another button waits until after 10500.
                if (!(axis_mask & m)) r->last_repeat[b] = now;
            } else {
                // Unsigned subtraction stays right when the millisecond clock wraps: a press at
                // 0xFFFFFFF0 seen at 0x10 is 32 ms old.
                uint32_t since_press = now - r->press_time[b], since_repeat = now - r->last_repeat[b];
                bool interval_ok = ge_interval ? since_repeat >= r->interval[b] : since_repeat > r->interval[b];
                if (since_press > r->delay[b] && interval_ok) {
                    r->repeat |= m;
                    r->last_repeat[b] = now;
                }
            }
        } else if (prev & m) {
            r->released |= m;
        }
    }
}

// Since held is cleared, a button still down at the next successful read counts as a new press.
void button_state_lost(INPUT_BUTTON_STATE* r)
{
    // Nothing is released: a button held when the focus went (or the pad was pulled) must not make a
    // click. Its latches go too, so a press that began before cannot complete one later.
    r->held = r->pressed = r->released = r->repeat = 0;
    button_state_reset_latches(r);
}

// Works on the masks of the latest poll: a press stores the value, a release forgets it, and a
// button merely held keeps what it had.
void button_state_latch(INPUT_BUTTON_STATE* r, int value)
{
    for (int b = 0; b < INPUT_MAX_BUTTONS; ++b) {
        uint64_t m = uint64_t(1) << b;
        if (r->pressed & m) r->latch[b] = value;
        if (r->released & m) r->latch[b] = -1;
    }
}

// Cancels waiting clicks without touching the masks: a button now held still reports its release
// later, but not a click.
void button_state_reset_latches(INPUT_BUTTON_STATE* r)
{
    for (int b = 0; b < INPUT_MAX_BUTTONS; ++b) r->latch[b] = -1;
}

// Both times restart at zero, so this belongs before the button is used; for a button already
// held, the elapsed times are then counted from clock zero.
void button_state_set_repeat(INPUT_BUTTON_STATE* r, int button, uint32_t delay_ms, uint32_t interval_ms)
{
    if (!valid_button(button)) return;
    r->delay[button] = delay_ms;
    r->interval[button] = interval_ms;
    r->press_time[button] = 0;
    r->last_repeat[button] = 0;
}

// ---- CINPUT ----

void input_construct(CINPUT* in, int mode)
{
    std::memset(in, 0, sizeof *in);
    in->mode = mode;
}

int input_init(CINPUT* in, platform::WINDOW* window)
{
    if (in->mode != 0) return 1;
    static const char16_t kName[] = u"DirectInput";
    std::memcpy(in->name, kName, sizeof kName);
    // A repeated init reuses the block but wipes it, so the devices must be created and mapped
    // again.
    if (!in->dinput) in->dinput = new CINPUT_DINPUT;
    CINPUT_DINPUT* d = in->dinput;
    std::memset(d, 0, sizeof *d);
    for (int s = 0; s < INPUT_SLOTS; ++s) release_slot(d, s);
    // The set points into the same block, so a CINPUT_DINPUT must not be copied or moved as plain
    // bytes.
    d->set.records = d->records;
    d->set.poll_value = 0;
    d->window = window;
    // On failure the block stays allocated and owned by the CINPUT until input_destruct.
    if (platform::input_open(window) != 0) return 1;
    return 0;
}

// Clearing dinput makes a second call return at once, and later queries find no device.
void input_destruct(CINPUT* in)
{
    if (!in->dinput) return;
    for (int s = 0; s < INPUT_SLOTS; ++s) release_slot(in->dinput, s);
    delete in->dinput;
    in->dinput = nullptr;
    platform::input_close();
}

// Fills the slot only if the platform has a device with that number in its class: with two
// joysticks, parameter 1 works and 2 empties the slot and returns 1. An unknown type has no
// devices and fails as well. The old record is wiped first, so mappings, codes and repeats have to
// be set after this call.
int input_create_device(CINPUT* in, int slot, int type, int parameter)
{
    if (in->mode != 0 || !in->dinput || slot < 0 || slot >= INPUT_SLOTS) return 1;
    CINPUT_DINPUT* d = in->dinput;
    release_slot(d, slot);
    d->slots[slot] = INPUT_DEVICE_SLOT{slot, type, parameter, -1};
    d->records[slot].index = slot;
    d->enum_counter = 0;
    d->pass_over = parameter;
    int cls = type == INPUT_KEYBOARD   ? platform::INPUT_CLASS_KEYBOARD
              : type == INPUT_MOUSE    ? platform::INPUT_CLASS_POINTER
              : type == INPUT_JOYSTICK ? platform::INPUT_CLASS_GAMECTRL
                                       : 0;
    int available = cls ? platform::input_device_count(cls) : 0;
    if (parameter < 0 || parameter >= available) {
        release_slot(d, slot);
        return 1;
    }
    d->slots[slot].device = parameter;
    // Mouse: 4 directions, 2 wheel, 8 buttons; joystick: 4 directions, 10 buttons. A keyboard
    // stays at 0 and reports nothing until input_set_button_count.
    if (type == INPUT_MOUSE || type == INPUT_JOYSTICK) d->records[slot].count = 14;
    return 0;
}

int input_device_present(const CINPUT* in, int slot) { return used_record(in, slot) ? 1 : 0; }

void input_poll(CINPUT* in, int value)
{
    // The platform update runs in every mode, even when no device slots exist.
    if (platform::input_is_open()) platform::input_update();
    if (in->mode != 0 || !in->dinput) return;
    CINPUT_DINPUT* d = in->dinput;
    // One time for all slots, so presses found in the same poll carry the same stamp.
    uint32_t now = clock_ms();
    for (int s = 0; s < INPUT_SLOTS; ++s) {
        INPUT_BUTTON_STATE* r = &d->records[s];
        if (d->slots[s].index < 0 || r->index < 0) continue;
        switch (d->slots[s].type) {
        case INPUT_KEYBOARD: {
            uint8_t keys[256];
            if (platform::input_keyboard_read(keys) != 0) {
                button_state_lost(r);
                // Leaves the switch only; the remaining slots are still polled.
                break;
            }
            button_state_apply(r, keyboard_down(r, keys), 0, 0, now);
            break;
        }
        case INPUT_MOUSE: poll_mouse(d, r, now); break;
        case INPUT_JOYSTICK: poll_joystick(d, s, r, now); break;
        default: break;
        }
    }
    d->set.poll_value = value;
}

void input_latch_all(CINPUT* in, int value)
{
    if (in->mode != 0 || !in->dinput) return;
    for (auto& r : in->dinput->records)
        if (r.index >= 0) button_state_latch(&r, value);
}

// Drops waiting clicks and the stored press point. Until button 6 is pressed again or a point is
// set, kind 2 measures from -32000: a pointer at 100 gives 32100.
void input_reset(CINPUT* in)
{
    if (in->mode != 0 || !in->dinput) return;
    CINPUT_DINPUT* d = in->dinput;
    for (int s = 0; s < INPUT_SLOTS; ++s) {
        button_state_reset_latches(&d->records[s]);
        if (d->slots[s].index >= 0 && d->slots[s].type == INPUT_MOUSE) {
            d->mouse_x = d->mouse_y = -32000;
            d->mouse_time = 0;
        }
    }
}

int input_is_pressed(const CINPUT* in, int slot, int button)
{
    const INPUT_BUTTON_STATE* r = used_record(in, slot);
    return r && (r->pressed & bit_of(button)) ? 1 : 0;
}

int input_is_held(const CINPUT* in, int slot, int button)
{
    const INPUT_BUTTON_STATE* r = used_record(in, slot);
    return r && (r->held & bit_of(button)) ? 1 : 0;
}

int input_is_released(const CINPUT* in, int slot, int button)
{
    const INPUT_BUTTON_STATE* r = used_record(in, slot);
    return r && (r->released & bit_of(button)) ? 1 : 0;
}

int input_is_repeat(const CINPUT* in, int slot, int button)
{
    const INPUT_BUTTON_STATE* r = used_record(in, slot);
    return r && (r->repeat & bit_of(button)) ? 1 : 0;
}

// A click is a release whose press was latched with the value passed to the current poll. Pressed
// and latched with 7, then released in a poll with 7, it counts; released in a poll with 8, it
// does not.
int input_is_clicked(const CINPUT* in, int slot, int button)
{
    const INPUT_BUTTON_STATE* r = used_record(in, slot);
    if (!r || !(r->released & bit_of(button))) return 0;
    // The index is in range here, because bit_of gives 0 for a bad button and the release test has
    // then already failed.
    return r->latch[button] == in->dinput->set.poll_value ? 1 : 0;
}

int input_any_activity(const CINPUT* in, int slot)
{
    const INPUT_BUTTON_STATE* r = used_record(in, slot);
    // The repeat mask is not needed, as a repeating button is also held.
    return r && (r->held | r->pressed | r->released) ? 1 : 0;
}

// Searches the used slots for a button below its count that carries the code; which picks the
// mask: 0 pressed, 1 repeat, 2 held. Codes start at 0, so asking for code 0 also matches buttons
// that were never given one.
static int any_with_code(const CINPUT* in, int code, int which)
{
    for (int s = 0; s < INPUT_SLOTS; ++s) {
        const INPUT_BUTTON_STATE* r = used_record(in, s);
        if (!r) continue;
        uint64_t mask = which == 1 ? r->repeat : which == 2 ? r->held : r->pressed;
        for (int b = 0; b < r->count && b < INPUT_MAX_BUTTONS; ++b)
            if (r->code[b] == code && (mask & bit_of(b))) return 1;
    }
    return 0;
}

int input_any_pressed(const CINPUT* in, int code) { return any_with_code(in, code, 0); }
int input_any_repeat(const CINPUT* in, int code) { return any_with_code(in, code, 1); }
int input_any_held(const CINPUT* in, int code) { return any_with_code(in, code, 2); }

// Lowering the count while a dropped button is held makes the next successful poll report it as
// released.
void input_set_button_count(CINPUT* in, int slot, int n)
{
    INPUT_BUTTON_STATE* r = used_record(in, slot);
    if (!r) return;
    r->count = n < 0 ? 0 : n > INPUT_MAX_BUTTONS ? INPUT_MAX_BUTTONS : n;
}

// The meaning of source depends on the device. On a keyboard, button 5 with source 200 is driven
// by key byte 200. On a joystick, entry 5 belongs to hardware button 1 (4 + 1), and source 9 sends
// it to virtual button 9. The mouse ignores it.
void input_map_button(CINPUT* in, int slot, int button, int source)
{
    INPUT_BUTTON_STATE* r = used_record(in, slot);
    if (r && valid_button(button)) r->source[button] = source;
}

void input_set_button_code(CINPUT* in, int slot, int button, int code)
{
    INPUT_BUTTON_STATE* r = used_record(in, slot);
    if (r && valid_button(button)) r->code[button] = code;
}

void input_set_repeat(CINPUT* in, int slot, int button, uint32_t delay_ms, uint32_t interval_ms)
{
    INPUT_BUTTON_STATE* r = used_record(in, slot);
    if (r) button_state_set_repeat(r, button, delay_ms, interval_ms);
}

void input_get_mouse_pos(const CINPUT* in, int* x, int* y, int kind)
{
    *x = *y = 0;
    if (in->mode != 0 || !in->dinput) return;
    const CINPUT_DINPUT* d = in->dinput;
    int px, py;
    switch (kind) {
    case 0:
        *x = d->mouse_x;
        *y = d->mouse_y;
        break;
    case 1: platform::pointer_get(x, y); break;
    case 2:
        // With the press stored at (100, 50) and the pointer at (130, 40), the result is (30,
        // -10).
        platform::pointer_get(&px, &py);
        *x = px - d->mouse_x;
        *y = py - d->mouse_y;
        break;
    default: break;
    }
}

void input_set_mouse_pos(CINPUT* in, int x, int y, int kind)
{
    if (in->mode != 0 || !in->dinput) return;
    if (kind == 0) {
        in->dinput->mouse_x = x;
        in->dinput->mouse_y = y;
    } else if (kind == 1) {
        platform::pointer_set(x, y);
    }
}

int input_mouse_wheel(const CINPUT* in)
{
    if (in->mode != 0 || !in->dinput) return 0;
    for (int s = 0; s < INPUT_SLOTS; ++s)
        if (in->dinput->slots[s].index >= 0 && in->dinput->slots[s].type == INPUT_MOUSE) return in->dinput->last_wheel;
    return 0;
}

// ---- pads ----

namespace {

// The position is the virtual button number, so PAD_A is button 10. The first four follow the same
// up, down, left, right order as axis_down.
constexpr uint16_t kPadMasks[14] = {platform::PAD_DPAD_UP,       platform::PAD_DPAD_DOWN,
                                    platform::PAD_DPAD_LEFT,     platform::PAD_DPAD_RIGHT,
                                    platform::PAD_START,         platform::PAD_BACK,
                                    platform::PAD_LEFT_THUMB,    platform::PAD_RIGHT_THUMB,
                                    platform::PAD_LEFT_SHOULDER, platform::PAD_RIGHT_SHOULDER,
                                    platform::PAD_A,             platform::PAD_B,
                                    platform::PAD_X,             platform::PAD_Y};

constexpr float kStickPress = 0.76f * 32767.0f;  // 24902.92
constexpr float kDeadZone = 0.24f * 32767.0f;    // 7864.08

bool pad_ok(int pad) { return pad >= 0 && pad < XINPUT_PADS; }

// Zeroes the stick only when both axes are inside, so a small x survives while y is pushed: (5000,
// 3000) becomes (0, 0), but (5000, 20000) stays.
void dead_zone(int16_t* x, int16_t* y)
{
    if ((float)*x > -kDeadZone && (float)*x < kDeadZone && (float)*y > -kDeadZone && (float)*y < kDeadZone) *x = *y = 0;
}

}  // namespace

// All four records are in use from the start; a missing pad shows up as a failed read, not as an
// empty record.
void xinput_construct(CINPUT_XINPUT* x)
{
    std::memset(x, 0, sizeof *x);
    for (int p = 0; p < XINPUT_PADS; ++p) {
        button_state_clear(&x->records[p], p);
        x->records[p].count = XINPUT_BUTTONS;
    }
    x->stick_buttons = 0;
}

int xinput_init(CINPUT_XINPUT* x)
{
    // Points into the object itself, so run this again if the object is moved.
    x->set.records = x->records;
    x->set.poll_value = 0;
    return 0;
}

void xinput_set_stick_buttons(CINPUT_XINPUT* x, int flag) { x->stick_buttons = flag; }

void xinput_read_pad(CINPUT_XINPUT* x, int pad)
{
    if (!pad_ok(pad)) return;
    INPUT_BUTTON_STATE* r = &x->records[pad];
    platform::PAD_READ s;
    // Zeroed before the read, so a failed read leaves a neutral state rather than the last stick
    // position.
    x->state[pad] = platform::PAD_READ{};
    if (platform::input_pad_read(pad, &s) != 0) {
        button_state_lost(r);  // a pad that goes away reports nothing, without releases
        return;
    }
    dead_zone(&s.lx, &s.ly);
    dead_zone(&s.rx, &s.ry);
    x->state[pad] = s;
    uint64_t down = 0;
    for (int b = 0; b < 14; ++b)
        if (s.buttons & kPadMasks[b]) down |= uint64_t(1) << b;
    // The left stick shares bits 0 to 3 with the D-pad, so changing from one to the other without
    // a gap makes no second press; the right stick has 14 to 17. Positive y is up here, the
    // reverse of axis_down. A reading of 24903 presses, 24902 does not.
    if (x->stick_buttons) {
        if ((float)s.ly > kStickPress) down |= 1u << 0;
        if ((float)s.ly < -kStickPress) down |= 1u << 1;
        if ((float)s.lx < -kStickPress) down |= 1u << 2;
        if ((float)s.lx > kStickPress) down |= 1u << 3;
        if ((float)s.ry > kStickPress) down |= 1u << 14;
        if ((float)s.ry < -kStickPress) down |= 1u << 15;
        if ((float)s.rx < -kStickPress) down |= 1u << 16;
        if ((float)s.rx > kStickPress) down |= 1u << 17;
    }
    button_state_apply(r, down, 0, 1, clock_ms());
}

// The poll value is shared by the four pads, so the last pad polled decides it.
void xinput_poll_pad(CINPUT_XINPUT* x, int pad, int value)
{
    xinput_read_pad(x, pad);
    x->set.poll_value = value;
}

int xinput_is_pressed(const CINPUT_XINPUT* x, int pad, int button)
{
    return pad_ok(pad) && (x->records[pad].pressed & bit_of(button)) ? 1 : 0;
}

int xinput_is_repeat(const CINPUT_XINPUT* x, int pad, int button)
{
    return pad_ok(pad) && (x->records[pad].repeat & bit_of(button)) ? 1 : 0;
}

int xinput_is_held(const CINPUT_XINPUT* x, int pad, int button)
{
    return pad_ok(pad) && (x->records[pad].held & bit_of(button)) ? 1 : 0;
}

int xinput_any_activity(const CINPUT_XINPUT* x, int pad)
{
    if (!pad_ok(pad)) return 0;
    const INPUT_BUTTON_STATE& r = x->records[pad];
    return (r.held | r.pressed | r.released) ? 1 : 0;
}

void xinput_set_repeat(CINPUT_XINPUT* x, int pad, int button, uint32_t delay_ms, uint32_t interval_ms)
{
    if (pad_ok(pad)) button_state_set_repeat(&x->records[pad], button, delay_ms, interval_ms);
}

// Covers the four pads, including any not read this frame; such a pad still shows its older
// pressed mask and is latched again with the new value.
void xinput_latch(CINPUT_XINPUT* x, int value)
{
    for (auto& r : x->records) button_state_latch(&r, value);
}

void xinput_reset(CINPUT_XINPUT* x)
{
    for (auto& r : x->records) button_state_reset_latches(&r);
}

// Nothing to free: the records and states lie inside the object.
void xinput_destruct(CINPUT_XINPUT*) {}
