#pragma once
// Text entry fields: the on-screen form of the text input component. A field keeps its font, three texts
// (current, committed, edited) and two texture slots (the rendered text and the caret); the component
// drives the current field and has it redrawn after every accepted key.
#include <cstdint>

constexpr int TEXTFIELD_COUNT = 2;
constexpr int TEXTFIELD_TEXT_BYTES = 128;

struct TEXT_FIELD {
    int32_t font;   // text font index: 0-2 the configuration's fonts, 3 and up a bitmap font slot
    int32_t flags;  // drawing flags of the text
    int32_t drawn;  // the text texture holds the current text
    int32_t width;  // pixel width of the last rendered text
    char current[TEXTFIELD_TEXT_BYTES];    // the confirmed text
    char committed[TEXTFIELD_TEXT_BYTES];  // taken over from the component when the field is focused
    char edited[TEXTFIELD_TEXT_BYTES];     // the text being typed
};

// Texture slots of field i.
inline int textfield_text_slot(int i) { return 14 + 2 * i; }
inline int textfield_caret_slot(int i) { return 15 + 2 * i; }

// Creates the caret texture ("_" in white), clears the record and stores the font and flags; also hands
// the field hooks to the text input component. 0, or 1 for a field outside 0-1 or a failed texture.
int textfield_create(int i, int font, int flags);
void textfield_free(int i);
// Both fields empty and field 0 current, as a fresh program has them (their textures are the renderer's).
void textfield_reset_state();
// Field i, or the current field for -1; null outside.
TEXT_FIELD* textfield_get(int i);
int textfield_current_index();
void textfield_set_current(int i);
// The font id of the current field (-1 a GDI font).
int textfield_current_font();

void textfield_commit(int i);   // current := edited
void textfield_revert(int i);   // edited := current
int textfield_changed(int i);   // 1 when edited and current differ
void textfield_take_committed();  // the current field's edited := committed
// Switches the component on or off keeping its text (redrawn when it became active); then the current
// field's committed := edited.
void textfield_commit_ime();
// While the component is active: the up and down keys recall history lines; 1 (the keys belong to the
// field), else 0.
int textfield_keys();
// Redraws the current field from the component's text.
void textfield_render();
// Draws field i at (x, y) with an alpha level (-255..0), and its caret when it is the current field.
void textfield_draw(int i, int layer, int x, int y, int alpha);
// The text the field shows for a typed text: a text longer than `style` bytes (when style differs from the
// maximum) becomes "..." and its last whole characters within `style` bytes. out holds 128 bytes.
void textfield_display_text(const char* text, int style, int maximum, char* out);
