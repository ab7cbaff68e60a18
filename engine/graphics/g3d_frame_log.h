#pragma once
// The drawing device's commands of one frame, held back until the frame is shown or something needs the
// device's pictures. A frame whose commands repeat the last frame's word for word, with nothing uploaded or
// made in between, and that reads only pictures it redraws whole first or does not draw at all, would give
// the pictures the last frame left: it is not drawn again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gl/gl_device.h"

enum G3D_LOG_OP : uint32_t {
    G3D_LOG_TARGET = 1,  // tex, w, h
    G3D_LOG_SCISSOR,     // x, y, w, h
    G3D_LOG_COPY,        // src, sx, sy, w, h, dx, dy
    G3D_LOG_BLEND,       // kind, alpha mode
    G3D_LOG_MASK,        // colour mask
    G3D_LOG_CLEAR,       // argb
    G3D_LOG_DRAW,        // GL_DRAW and its vertices
};

struct G3D_FRAME_LOG {
    // The frame's commands as 32-bit words: the first word of each is its op and, above bit 8, its length
    // in words. The first `done` words are made on the device already.
    std::vector<uint32_t> words;
    size_t done = 0;
    // The last frame's commands. A frame too long to hold is made as it goes and compares with nothing.
    std::vector<uint32_t> last;
    bool overflowed = false, last_overflowed = true;
    // The state the next command starts from (the device's, with every logged command made).
    uint32_t target = 0;
    int32_t target_w = 0, target_h = 0;
    int32_t scissor[4] = {0, 0, 0, 0};
    int32_t blend = 0, alpha_mode = 0, mask = 15;
};

// Appending commands. The first command of an empty log writes the state it starts from ahead of it.
void frame_log_target(G3D_FRAME_LOG* log, uint32_t tex, int32_t w, int32_t h);
void frame_log_scissor(G3D_FRAME_LOG* log, int32_t x, int32_t y, int32_t w, int32_t h);
void frame_log_copy(G3D_FRAME_LOG* log, uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                    int32_t dy);
void frame_log_blend(G3D_FRAME_LOG* log, int32_t kind, int32_t alpha_mode);
void frame_log_mask(G3D_FRAME_LOG* log, int32_t mask);
void frame_log_clear(G3D_FRAME_LOG* log, uint32_t argb);
void frame_log_draw(G3D_FRAME_LOG* log, const platform::GL_DRAW* draw);

// Commands held beyond which the log is made as it goes (about 16 MB).
constexpr size_t G3D_LOG_MAX_WORDS = size_t(4) << 20;

// Makes the commands not made yet on the device, in order.
void frame_log_replay(G3D_FRAME_LOG* log, platform::GL_DEVICE* d);
// The frame's commands repeat the last frame's, none is made yet, and they redraw whole what they draw:
// with nothing uploaded or made on the device since the last frame began, they would change nothing.
bool frame_log_repeats_last(const G3D_FRAME_LOG* log);
// Where the frame's pictures can differ from what the last frame's commands left in them, when the two
// frames differ only in a run of commands in their middles: per picture drawn into, rectangles in pixels
// that do not overlap (none: unchanged). False when the frames cannot be compared so (the whole frame is
// made then). Both frames must redraw whole what they draw.
struct G3D_DAMAGE {
    uint32_t tex;
    int32_t x0, y0, x1, y1;
};
// `changed` lists pictures whose pixels changed since the last frame began other than by the commands:
// they count as damaged whole.
bool frame_log_damage(const G3D_FRAME_LOG* log, const std::vector<uint32_t>& changed, std::vector<G3D_DAMAGE>* out);
// A command not made yet draws into tex or reads it.
bool frame_log_uses(const G3D_FRAME_LOG* log, uint32_t tex);
// Makes the frame's commands (none made yet) only inside the damaged rectangles: every write is made once
// per rectangle of its target it meets, cut to it, and writes on targets without one are left out. The
// pixels outside are what the last frame left, which is what the whole frame would draw there.
void frame_log_replay_within(G3D_FRAME_LOG* log, platform::GL_DEVICE* d, const std::vector<G3D_DAMAGE>& damage);
// The damaged rectangles of tex.
void frame_damage_of(const std::vector<G3D_DAMAGE>& damage, uint32_t tex, std::vector<G3D_DAMAGE>* out);

// The frame ends: its commands become the last frame's (the caller has made or dropped them).
void frame_log_end_frame(G3D_FRAME_LOG* log);
// True when the commands give the same pictures whatever the pictures they draw into held before: each
// picture they draw into is first covered whole (a clear or a copy of every pixel and channel), and none is
// read or partly drawn before that.
bool frame_log_redraws_whole(const std::vector<uint32_t>& words);
