#pragma once
// The software renderer's per-slot draw parameters (turn, scale, pivot, tint) and its camera of the screen
// planes, kept as the drawing device keeps its own, so that both renderers draw turned, scaled, tinted and
// plane-placed pictures alike. The facade (c_gx) calls these on the software renderer only.
#include <cstdint>
#include <functional>

struct CG2D;
struct CG3D_SPRITE;

// Start-up and shut-down: no slot has parameters, the camera is the plain one of a target of w x h.
void gxsoft_reset(int32_t w, int32_t h);
// A slot made, loaded or freed starts without parameters; a renamed slot takes its parameters along;
// swapped slots exchange them.
void gxsoft_forget(int32_t slot);
void gxsoft_rename(int32_t from, int32_t to);
void gxsoft_swap(int32_t a, int32_t b);
// Changes the parameters of a slot that exists (plain ones when it has none yet); a missing slot keeps none.
void gxsoft_edit(CG2D* g, int32_t slot, const std::function<void(CG3D_SPRITE*)>& edit);
// The camera of a screen plane (zoom x and y in percent, rotation in degrees, centre x and y) for the
// draws that follow.
void gxsoft_camera(const float record[5]);
// Draws as g2d_draw does, with the source slot's parameters and the camera applied as the device applies
// them; 1 when they change nothing of this draw (or the kind is one the compositor cannot place), and the
// caller draws it plainly.
int gxsoft_draw(CG2D* g, int32_t target, int32_t source, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                int32_t h, int32_t kind_flags, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11);
