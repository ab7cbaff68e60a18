#pragma once
// Colours shared by the demo's pictures, so that every screen looks like one game.
#include "demo/pictures/paint.h"

namespace demo {

inline constexpr Colour kWhite{250, 250, 250};
inline constexpr Colour kGold{250, 220, 130};
inline constexpr Colour kInk{20, 24, 48};
inline constexpr Colour kPanel{16, 20, 48, 228};    // translucent panels: windows and plates
inline constexpr Colour kBorder{150, 170, 230};
inline constexpr Colour kHover{70, 110, 200};

}  // namespace demo
