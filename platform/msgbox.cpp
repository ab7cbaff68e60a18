/*
 * Builds a small table of buttons from the box type, which both ways of answering share: a
 * scripted answer printed to standard error, or a box shown by SDL. The environment is read on
 * each call. When SDL cannot show the box, control falls back to the printed way, which then picks
 * the default button.
 */
#include "platform/msgbox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs.h"

namespace {

// Only the first count entries are real buttons; a one-button box repeats OK in the second slot as
// filler.
struct Buttons {
    int ids[2];
    const char* names[2];
    int count;
};

Buttons buttons_of(uint32_t type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL}, {"OK", "Cancel"}, 2};
    case MB_YESNO: return {{IDYES, IDNO}, {"Yes", "No"}, 2};
    default: return {{IDOK, IDOK}, {"OK", "OK"}, 1};
    }
}

int default_answer(const Buttons& b, uint32_t type)
{
    return (type & MB_DEFBUTTON2) && b.count > 1 ? b.ids[1] : b.ids[0];
}

int scripted_answer(const char* mode, const Buttons& b, uint32_t type)
{
    // No button has the id 0, so a missing or unknown word after the colon matches nothing below
    // and gives the default answer.
    int wanted = 0;
    const char* colon = std::strchr(mode, ':');
    if (colon) {
        const char* v = colon + 1;
        wanted = !std::strcmp(v, "yes") ? IDYES : !std::strcmp(v, "no") ? IDNO
               : !std::strcmp(v, "ok") ? IDOK : !std::strcmp(v, "cancel") ? IDCANCEL : 0;
    }
    for (int i = 0; i < b.count; ++i) {
        if (b.ids[i] == wanted) return wanted;
    }
    return default_answer(b, type);
}

int print_box(const std::string& caption, const std::string& text, const char* mode, const Buttons& b,
              uint32_t type)
{
    int answer = scripted_answer(mode, b, type);
    const char* name = "OK";
    for (int i = 0; i < b.count; ++i) {
        if (b.ids[i] == answer) name = b.names[i];
    }
    std::fprintf(stderr, "[message box] %s\n%s\n[answer] %s\n", caption.c_str(), text.c_str(), name);
    std::fflush(stderr);
    return answer;
}

}  // namespace

int msgbox_show(const char16_t* text, const char16_t* caption, uint32_t type)
{
    std::string t = fs_utf16_to_utf8(text), c = fs_utf16_to_utf8(caption);
    Buttons b = buttons_of(type);
    const char* mode = std::getenv("ZEM_MSGBOX");
    if (mode && std::strncmp(mode, "stderr", 6) == 0) return print_box(c, t, mode, b, type);

    SDL_MessageBoxButtonData data[2];
    int def = default_answer(b, type);
    for (int i = 0; i < b.count; ++i) {
        data[i].flags = b.ids[i] == def ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        // With MB_DEFBUTTON2 the Cancel or No button is also the default, so the escape flag is
        // added to the return flag.
        if (b.ids[i] == IDCANCEL || b.ids[i] == IDNO) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data[i].buttonid = b.ids[i];
        data[i].text = b.names[i];
    }
    // The icon is one value, not separate flags: MB_ICONWARNING (0x30) includes the bit of
    // MB_ICONERROR (0x10), so it must be compared whole.
    uint32_t icon = type & 0xF0;
    SDL_MessageBoxData box = {};
    box.flags = icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
              : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    box.title = c.c_str();
    box.message = t.c_str();
    box.numbuttons = b.count;
    box.buttons = data;
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return print_box(c, t, "stderr", b, type);
    // Closing the box without a button counts as its escape answer.
    if (pressed < 0) return b.count > 1 ? b.ids[1] : b.ids[0];
    return pressed;
}
