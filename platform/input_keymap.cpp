// SDL scancodes and script key names to the DirectInput key numbers that the configuration binds.
#include <SDL.h>

#include <cstring>
#include <strings.h>

#include "platform/input.h"

namespace platform {

namespace {

// One row ties an SDL scancode, a key number and a script name together. The three lookups below
// scan the rows from the top and stop at the first match, so row order matters wherever a value
// occurs twice: 0x2B stands in both the BACKSLASH and the NONUSHASH row.
struct KEY_MAP {
    SDL_Scancode scancode;
    // No row uses 0, which leaves 0 free to mean "no key" in the scancode lookup. One byte also
    // keeps every number inside the 256 key bytes of input_keyboard_read.
    uint8_t key;
    // Null for a row that scripts cannot name, as with NONUSHASH; its key is still reached through
    // the BACKSLASH row.
    const char* name;
};

// Key numbers of the standard 101/106-key layout (set-1 scan codes, 0x80 added for the extended keys).
constexpr KEY_MAP kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, "ESCAPE"},
    {SDL_SCANCODE_1, 0x02, "1"},
    {SDL_SCANCODE_2, 0x03, "2"},
    {SDL_SCANCODE_3, 0x04, "3"},
    {SDL_SCANCODE_4, 0x05, "4"},
    {SDL_SCANCODE_5, 0x06, "5"},
    {SDL_SCANCODE_6, 0x07, "6"},
    {SDL_SCANCODE_7, 0x08, "7"},
    {SDL_SCANCODE_8, 0x09, "8"},
    {SDL_SCANCODE_9, 0x0A, "9"},
    {SDL_SCANCODE_0, 0x0B, "0"},
    {SDL_SCANCODE_MINUS, 0x0C, "MINUS"},
    {SDL_SCANCODE_EQUALS, 0x0D, "EQUALS"},
    {SDL_SCANCODE_BACKSPACE, 0x0E, "BACK"},
    {SDL_SCANCODE_TAB, 0x0F, "TAB"},
    {SDL_SCANCODE_Q, 0x10, "Q"},
    {SDL_SCANCODE_W, 0x11, "W"},
    {SDL_SCANCODE_E, 0x12, "E"},
    {SDL_SCANCODE_R, 0x13, "R"},
    {SDL_SCANCODE_T, 0x14, "T"},
    {SDL_SCANCODE_Y, 0x15, "Y"},
    {SDL_SCANCODE_U, 0x16, "U"},
    {SDL_SCANCODE_I, 0x17, "I"},
    {SDL_SCANCODE_O, 0x18, "O"},
    {SDL_SCANCODE_P, 0x19, "P"},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, "LBRACKET"},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, "RBRACKET"},
    {SDL_SCANCODE_RETURN, 0x1C, "RETURN"},
    {SDL_SCANCODE_LCTRL, 0x1D, "LCONTROL"},
    {SDL_SCANCODE_A, 0x1E, "A"},
    {SDL_SCANCODE_S, 0x1F, "S"},
    {SDL_SCANCODE_D, 0x20, "D"},
    {SDL_SCANCODE_F, 0x21, "F"},
    {SDL_SCANCODE_G, 0x22, "G"},
    {SDL_SCANCODE_H, 0x23, "H"},
    {SDL_SCANCODE_J, 0x24, "J"},
    {SDL_SCANCODE_K, 0x25, "K"},
    {SDL_SCANCODE_L, 0x26, "L"},
    {SDL_SCANCODE_SEMICOLON, 0x27, "SEMICOLON"},
    {SDL_SCANCODE_APOSTROPHE, 0x28, "APOSTROPHE"},
    {SDL_SCANCODE_GRAVE, 0x29, "GRAVE"},
    {SDL_SCANCODE_LSHIFT, 0x2A, "LSHIFT"},
    {SDL_SCANCODE_BACKSLASH, 0x2B, "BACKSLASH"},
    {SDL_SCANCODE_NONUSHASH, 0x2B, nullptr},
    {SDL_SCANCODE_Z, 0x2C, "Z"},
    {SDL_SCANCODE_X, 0x2D, "X"},
    {SDL_SCANCODE_C, 0x2E, "C"},
    {SDL_SCANCODE_V, 0x2F, "V"},
    {SDL_SCANCODE_B, 0x30, "B"},
    {SDL_SCANCODE_N, 0x31, "N"},
    {SDL_SCANCODE_M, 0x32, "M"},
    {SDL_SCANCODE_COMMA, 0x33, "COMMA"},
    {SDL_SCANCODE_PERIOD, 0x34, "PERIOD"},
    {SDL_SCANCODE_SLASH, 0x35, "SLASH"},
    {SDL_SCANCODE_RSHIFT, 0x36, "RSHIFT"},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, "MULTIPLY"},
    {SDL_SCANCODE_LALT, 0x38, "LMENU"},
    {SDL_SCANCODE_SPACE, 0x39, "SPACE"},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, "CAPITAL"},
    {SDL_SCANCODE_F1, 0x3B, "F1"},
    {SDL_SCANCODE_F2, 0x3C, "F2"},
    {SDL_SCANCODE_F3, 0x3D, "F3"},
    {SDL_SCANCODE_F4, 0x3E, "F4"},
    {SDL_SCANCODE_F5, 0x3F, "F5"},
    {SDL_SCANCODE_F6, 0x40, "F6"},
    {SDL_SCANCODE_F7, 0x41, "F7"},
    {SDL_SCANCODE_F8, 0x42, "F8"},
    {SDL_SCANCODE_F9, 0x43, "F9"},
    {SDL_SCANCODE_F10, 0x44, "F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, "NUMLOCK"},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, "SCROLL"},
    {SDL_SCANCODE_KP_7, 0x47, "NUMPAD7"},
    {SDL_SCANCODE_KP_8, 0x48, "NUMPAD8"},
    {SDL_SCANCODE_KP_9, 0x49, "NUMPAD9"},
    {SDL_SCANCODE_KP_MINUS, 0x4A, "SUBTRACT"},
    {SDL_SCANCODE_KP_4, 0x4B, "NUMPAD4"},
    {SDL_SCANCODE_KP_5, 0x4C, "NUMPAD5"},
    {SDL_SCANCODE_KP_6, 0x4D, "NUMPAD6"},
    {SDL_SCANCODE_KP_PLUS, 0x4E, "ADD"},
    {SDL_SCANCODE_KP_1, 0x4F, "NUMPAD1"},
    {SDL_SCANCODE_KP_2, 0x50, "NUMPAD2"},
    {SDL_SCANCODE_KP_3, 0x51, "NUMPAD3"},
    {SDL_SCANCODE_KP_0, 0x52, "NUMPAD0"},
    {SDL_SCANCODE_KP_PERIOD, 0x53, "DECIMAL"},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, "OEM_102"},
    {SDL_SCANCODE_F11, 0x57, "F11"},
    {SDL_SCANCODE_F12, 0x58, "F12"},
    {SDL_SCANCODE_F13, 0x64, "F13"},
    {SDL_SCANCODE_F14, 0x65, "F14"},
    {SDL_SCANCODE_F15, 0x66, "F15"},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, "KANA"},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, "ABNT_C1"},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, "CONVERT"},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, "NOCONVERT"},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, "YEN"},
    {SDL_SCANCODE_KP_EQUALS, 0x8D, "NUMPADEQUALS"},
    {SDL_SCANCODE_KP_ENTER, 0x9C, "NUMPADENTER"},
    {SDL_SCANCODE_RCTRL, 0x9D, "RCONTROL"},
    {SDL_SCANCODE_MUTE, 0xA0, "MUTE"},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, "VOLUMEDOWN"},
    {SDL_SCANCODE_VOLUMEUP, 0xB0, "VOLUMEUP"},
    {SDL_SCANCODE_KP_COMMA, 0xB3, "NUMPADCOMMA"},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, "DIVIDE"},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, "SYSRQ"},
    {SDL_SCANCODE_RALT, 0xB8, "RMENU"},
    {SDL_SCANCODE_PAUSE, 0xC5, "PAUSE"},
    {SDL_SCANCODE_HOME, 0xC7, "HOME"},
    {SDL_SCANCODE_UP, 0xC8, "UP"},
    {SDL_SCANCODE_PAGEUP, 0xC9, "PRIOR"},
    {SDL_SCANCODE_LEFT, 0xCB, "LEFT"},
    {SDL_SCANCODE_RIGHT, 0xCD, "RIGHT"},
    {SDL_SCANCODE_END, 0xCF, "END"},
    {SDL_SCANCODE_DOWN, 0xD0, "DOWN"},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, "NEXT"},
    {SDL_SCANCODE_INSERT, 0xD2, "INSERT"},
    {SDL_SCANCODE_DELETE, 0xD3, "DELETE"},
    {SDL_SCANCODE_LGUI, 0xDB, "LWIN"},
    {SDL_SCANCODE_RGUI, 0xDC, "RWIN"},
    {SDL_SCANCODE_APPLICATION, 0xDD, "APPS"},
    {SDL_SCANCODE_POWER, 0xDE, "POWER"},
    {SDL_SCANCODE_SLEEP, 0xDF, "SLEEP"},
};

// Other names scripts may use for the same keys.
struct KEY_ALIAS {
    // Must not be null: the alias loop compares it without a test, unlike the names in kKeys.
    const char* name;
    // Repeats the number of the matching row in kKeys, so a number changed there has to be changed
    // here as well.
    uint8_t key;
};
// Searched only after kKeys has no match, so an alias spelled like a name in that table would
// never be reached. Several aliases may share a key: PGUP and PAGEUP both give 0xC9.
constexpr KEY_ALIAS kAliases[] = {
    {"ESC", 0x01},    {"ENTER", 0x1C},    {"BACKSPACE", 0x0E}, {"LCTRL", 0x1D},   {"RCTRL", 0x9D},
    {"LALT", 0x38},   {"RALT", 0xB8},     {"PGUP", 0xC9},      {"PAGEUP", 0xC9},  {"PGDN", 0xD1},
    {"PAGEDOWN", 0xD1}, {"KPENTER", 0x9C}, {"KP8", 0x48},      {"KP2", 0x50},     {"KP4", 0x4B},
    {"KP6", 0x4D},
};

}  // namespace

// Several scancodes may give one key number: SDL_SCANCODE_BACKSLASH and SDL_SCANCODE_NONUSHASH
// both return 0x2B.
int input_key_from_scancode(int scancode)
{
    for (const KEY_MAP& k : kKeys)
        if ((int)k.scancode == scancode) return k.key;
    // SDL_SCANCODE_UNKNOWN, itself 0, has no row and ends up here too, like any key the table
    // leaves out.
    return 0;
}

// Not a full inverse of input_key_from_scancode: 0x2B gives SDL_SCANCODE_BACKSLASH, whose row
// comes first, so a NONUSHASH scancode sent there and back returns as BACKSLASH.
int input_scancode_from_key(int key)
{
    // The row's byte is widened to int for the comparison, so a number beyond a byte matches
    // nothing: 0x12B is not cut down to 0x2B.
    for (const KEY_MAP& k : kKeys)
        if (k.key == key) return (int)k.scancode;
    // 0 equals SDL_SCANCODE_UNKNOWN, so the result is still a valid scancode value.
    return 0;
}

// Tries the main names, then the aliases. "enter" matches no row of kKeys, where that key is
// called RETURN, and then gets 0x1C from the alias table; "Return" gets the same number in the
// first loop.
int input_key_from_name(const char* name)
{
    // strcasecmp needs a real string, so null has to be turned away before the loops.
    if (!name || !*name) return -1;
    // The null test must stay ahead of strcasecmp because of the row without a name.
    for (const KEY_MAP& k : kKeys)
        if (k.name && strcasecmp(k.name, name) == 0) return k.key;
    for (const KEY_ALIAS& a : kAliases)
        if (strcasecmp(a.name, name) == 0) return a.key;
    // Unlike the two lookups above, failure is -1 here, so callers must test for a negative result
    // and not for 0.
    return -1;
}

}  // namespace platform
