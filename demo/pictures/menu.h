#pragma once
// Pieces that the menu screens' pictures share (save and load, extras menu, gallery, music room, scene
// list): a background with the screen's name, buttons in their looks, digits, small copies of bigger
// pictures and the card of a locked picture.
#include <initializer_list>

#include "demo/pictures/paint.h"

namespace demo {

// A 960 x 540 background: a gradient with faint lines and the screen's name at the top left.
Canvas menu_background(const std::string& title, Colour top, Colour bottom);

// Looks of a button: the normal one, under the pointer, and switched on (or not available).
enum ButtonLook { NORMAL, HOVER, ON, OFF };
// A rounded button with a centred label of `size` pixels.
void menu_button(Canvas& c, int x, int y, int w, int h, const std::string& label, ButtonLook look, int size = 20);
// A sheet row of a button's looks side by side: each look w x h from x = 0, in the order given.
void menu_button_row(Canvas& c, int y, int w, int h, const std::string& label, std::initializer_list<ButtonLook> looks);

// The back button that every screen shares (160 x 40, normal or under the pointer): an arrow pointing back,
// the same in every language (the screens draw the whole picture, one entry for all languages); the help line
// says where it leads. With `forward` the arrow points on (the status screen's button that goes on).
Canvas back_button(bool hover, bool forward = false);

// Digits 0-9 side by side, each w x h, drawn at `size` pixels with a shadow.
Canvas digit_strip(int w, int h, int size, Colour colour);

// A w x h copy of a picture, each pixel the average of the pixels it covers.
Canvas shrink(const Canvas& src, int w, int h);

// A locked picture of w x h: a dark card with a padlock (the same in every language: the screens' help line
// says what opens it).
Canvas locked_card(int w, int h);

}  // namespace demo
