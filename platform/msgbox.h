#pragma once
// Message boxes. Shown through SDL; when no display is available, or when the environment variable
// ZEM_MSGBOX asks for it, the caption and text go to standard error and the answer comes from the
// variable: "stderr" answers with the box's default button, "stderr:yes", "stderr:no", "stderr:ok" and
// "stderr:cancel" with that button (the default button when the box has no such button).
#include <cstdint>

// Box types and flags (the engine's values).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows the box and returns the answer. Text and caption are wide text (null allowed).
int msgbox_show(const char16_t* text, const char16_t* caption, uint32_t type);
