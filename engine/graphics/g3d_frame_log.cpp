#include "engine/graphics/g3d_frame_log.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

uint32_t bits(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

float real(uint32_t u)
{
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// Fixed part of a draw: program, two textures, filter, repeat, count, mode, the matrix and both parameter
// vectors (a missing second vector is logged as zeros, as the device draws it).
constexpr size_t kDrawHead = 7 + 16 + 4 + 4;
constexpr size_t kVertexWords = sizeof(platform::GL_VERTEX) / 4;

void put_state(G3D_FRAME_LOG* log);

// Appends op with n words of arguments; returns where the arguments go.
uint32_t* append(G3D_FRAME_LOG* log, G3D_LOG_OP op, size_t n)
{
    if (log->words.empty()) put_state(log);
    const size_t at = log->words.size();
    log->words.resize(at + 1 + n);
    log->words[at] = uint32_t(op) | uint32_t(1 + n) << 8;
    return log->words.data() + at + 1;
}

void put(G3D_FRAME_LOG* log, G3D_LOG_OP op, std::initializer_list<uint32_t> args)
{
    uint32_t* w = append(log, op, args.size());
    for (uint32_t a : args) *w++ = a;
}

// The state the log starts from, so that the commands mean the same whenever they are made.
void put_state(G3D_FRAME_LOG* log)
{
    auto head = [log](G3D_LOG_OP op, std::initializer_list<uint32_t> args) {
        log->words.push_back(uint32_t(op) | uint32_t(1 + args.size()) << 8);
        log->words.insert(log->words.end(), args);
    };
    if (log->target)
        head(G3D_LOG_TARGET, {log->target, uint32_t(log->target_w), uint32_t(log->target_h)});
    head(G3D_LOG_SCISSOR, {uint32_t(log->scissor[0]), uint32_t(log->scissor[1]), uint32_t(log->scissor[2]),
                           uint32_t(log->scissor[3])});
    head(G3D_LOG_BLEND, {uint32_t(log->blend), uint32_t(log->alpha_mode)});
    head(G3D_LOG_MASK, {uint32_t(log->mask)});
}

struct Rect {
    int64_t x0, y0, x1, y1;
};

// The rectangle cut to the target and to the scissor rectangle covers the whole target.
bool covers_target(Rect r, const int32_t scissor[4], int32_t tw, int32_t th)
{
    const int64_t sx1 = int64_t(scissor[0]) + std::max(scissor[2], 0);
    const int64_t sy1 = int64_t(scissor[1]) + std::max(scissor[3], 0);
    r.x0 = std::max({r.x0, int64_t(scissor[0]), int64_t(0)});
    r.y0 = std::max({r.y0, int64_t(scissor[1]), int64_t(0)});
    r.x1 = std::min({r.x1, sx1, int64_t(tw)});
    r.y1 = std::min({r.y1, sy1, int64_t(th)});
    return tw > 0 && th > 0 && r.x0 == 0 && r.y0 == 0 && r.x1 == tw && r.y1 == th;
}

}  // namespace

void frame_log_target(G3D_FRAME_LOG* log, uint32_t tex, int32_t w, int32_t h)
{
    put(log, G3D_LOG_TARGET, {tex, uint32_t(w), uint32_t(h)});
    log->target = tex, log->target_w = w, log->target_h = h;
    log->scissor[0] = 0, log->scissor[1] = 0, log->scissor[2] = w, log->scissor[3] = h;
}

void frame_log_scissor(G3D_FRAME_LOG* log, int32_t x, int32_t y, int32_t w, int32_t h)
{
    w = w < 0 ? 0 : w, h = h < 0 ? 0 : h;
    put(log, G3D_LOG_SCISSOR, {uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h)});
    log->scissor[0] = x, log->scissor[1] = y, log->scissor[2] = w, log->scissor[3] = h;
}

void frame_log_copy(G3D_FRAME_LOG* log, uint32_t src, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                    int32_t dy)
{
    put(log, G3D_LOG_COPY, {src, uint32_t(sx), uint32_t(sy), uint32_t(w), uint32_t(h), uint32_t(dx), uint32_t(dy)});
}

void frame_log_blend(G3D_FRAME_LOG* log, int32_t kind, int32_t alpha_mode)
{
    put(log, G3D_LOG_BLEND, {uint32_t(kind), uint32_t(alpha_mode)});
    log->blend = kind, log->alpha_mode = alpha_mode;
}

void frame_log_mask(G3D_FRAME_LOG* log, int32_t mask)
{
    put(log, G3D_LOG_MASK, {uint32_t(mask)});
    log->mask = mask;
}

void frame_log_clear(G3D_FRAME_LOG* log, uint32_t argb)
{
    put(log, G3D_LOG_CLEAR, {argb});
}

void frame_log_draw(G3D_FRAME_LOG* log, const platform::GL_DRAW* draw)
{
    if (!draw || !draw->vertices || draw->count <= 0) return;
    uint32_t* w = append(log, G3D_LOG_DRAW, kDrawHead + size_t(draw->count) * kVertexWords);
    *w++ = uint32_t(draw->program), *w++ = draw->tex0, *w++ = draw->tex1, *w++ = uint32_t(draw->linear0);
    *w++ = uint32_t(draw->repeat1), *w++ = uint32_t(draw->count), *w++ = uint32_t(draw->mode);
    for (int i = 0; i < 16; ++i) *w++ = draw->mvp ? bits(draw->mvp[i]) : 0;
    for (int i = 0; i < 4; ++i) *w++ = draw->params ? bits(draw->params[i]) : 0;
    for (int i = 0; i < 4; ++i) *w++ = draw->params2 ? bits(draw->params2[i]) : 0;
    std::memcpy(w, draw->vertices, size_t(draw->count) * sizeof(platform::GL_VERTEX));
}

void frame_log_replay(G3D_FRAME_LOG* log, platform::GL_DEVICE* d)
{
    const std::vector<uint32_t>& words = log->words;
    for (size_t at = log->done; at < words.size();) {
        const uint32_t op = words[at] & 0xFF;
        const size_t len = words[at] >> 8;
        const uint32_t* a = words.data() + at + 1;
        auto i = [a](int k) { return int32_t(a[k]); };
        switch (op) {
        case G3D_LOG_TARGET: platform::gl_set_target(d, a[0], i(1), i(2)); break;
        case G3D_LOG_SCISSOR: platform::gl_set_scissor(d, i(0), i(1), i(2), i(3)); break;
        case G3D_LOG_COPY: platform::gl_copy_pixels(d, a[0], i(1), i(2), i(3), i(4), i(5), i(6)); break;
        case G3D_LOG_BLEND: platform::gl_set_blend(d, i(0), i(1)); break;
        case G3D_LOG_MASK: platform::gl_set_colour_mask(d, i(0)); break;
        case G3D_LOG_CLEAR: platform::gl_clear(d, a[0]); break;
        case G3D_LOG_DRAW: {
            float mvp[16], params[4], params2[4];
            for (int k = 0; k < 16; ++k) mvp[k] = real(a[7 + k]);
            for (int k = 0; k < 4; ++k) params[k] = real(a[23 + k]), params2[k] = real(a[27 + k]);
            platform::GL_DRAW draw = {};
            draw.program = i(0), draw.tex0 = a[1], draw.tex1 = a[2], draw.linear0 = i(3), draw.repeat1 = i(4);
            draw.count = i(5), draw.mode = i(6);
            draw.mvp = mvp, draw.params = params, draw.params2 = params2;
            draw.vertices = reinterpret_cast<const platform::GL_VERTEX*>(a + kDrawHead);
            platform::gl_draw(d, &draw);
            break;
        }
        default: break;
        }
        at += len ? len : 1;
    }
    log->done = words.size();
    if (log->done > G3D_LOG_MAX_WORDS) {
        log->words.clear();
        log->done = 0;
        log->overflowed = true;
    }
}

bool frame_log_repeats_last(const G3D_FRAME_LOG* log)
{
    return !log->overflowed && !log->last_overflowed && log->done == 0 && log->words == log->last &&
           frame_log_redraws_whole(log->words);
}

void frame_log_end_frame(G3D_FRAME_LOG* log)
{
    log->last.swap(log->words);
    log->words.clear();
    log->done = 0;
    log->last_overflowed = log->overflowed;
    log->overflowed = false;
}

bool frame_log_redraws_whole(const std::vector<uint32_t>& words)
{
    // The pictures drawn into anywhere in the log.
    std::set<uint32_t> drawn;
    uint32_t target = 0;
    for (size_t at = 0; at < words.size(); at += std::max<size_t>(words[at] >> 8, 1)) {
        const uint32_t op = words[at] & 0xFF;
        if (op == G3D_LOG_TARGET) target = words[at + 1];
        if ((op == G3D_LOG_COPY || op == G3D_LOG_CLEAR || op == G3D_LOG_DRAW) && target) drawn.insert(target);
    }
    std::set<uint32_t> whole;  // drawn pictures covered whole so far
    auto readable = [&](uint32_t tex) { return !tex || !drawn.count(tex) || whole.count(tex); };
    int32_t tw = 0, th = 0, scissor[4] = {0, 0, 0, 0}, mask = 15;
    target = 0;
    for (size_t at = 0; at < words.size(); at += std::max<size_t>(words[at] >> 8, 1)) {
        const uint32_t op = words[at] & 0xFF;
        const uint32_t* a = words.data() + at + 1;
        switch (op) {
        case G3D_LOG_TARGET:
            target = a[0], tw = int32_t(a[1]), th = int32_t(a[2]);
            scissor[0] = scissor[1] = 0, scissor[2] = tw, scissor[3] = th;
            break;
        case G3D_LOG_SCISSOR:
            for (int k = 0; k < 4; ++k) scissor[k] = int32_t(a[k]);
            break;
        case G3D_LOG_MASK: mask = int32_t(a[0]); break;
        case G3D_LOG_CLEAR:
            if (mask == 15 && covers_target({0, 0, tw, th}, scissor, tw, th)) whole.insert(target);
            else if (!whole.count(target)) return false;
            break;
        case G3D_LOG_COPY: {
            if (!readable(a[0])) return false;
            const Rect r = {int32_t(a[5]), int32_t(a[6]), int64_t(int32_t(a[5])) + int32_t(a[3]),
                            int64_t(int32_t(a[6])) + int32_t(a[4])};
            if (mask == 15 && covers_target(r, scissor, tw, th)) whole.insert(target);
            else if (!whole.count(target)) return false;
            break;
        }
        case G3D_LOG_DRAW:
            if (!readable(a[1]) || !readable(a[2]) || !whole.count(target)) return false;
            break;
        default: break;
        }
    }
    return true;
}
