#include "engine/graphics/g3d_frame_log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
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

namespace {

// Makes one command on the device.
void make(const uint32_t* w, platform::GL_DEVICE* d)
{
    const uint32_t* a = w + 1;
    auto i = [a](int k) { return int32_t(a[k]); };
    switch (w[0] & 0xFF) {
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
}

}  // namespace

void frame_log_replay(G3D_FRAME_LOG* log, platform::GL_DEVICE* d)
{
    const std::vector<uint32_t>& words = log->words;
    for (size_t at = log->done; at < words.size(); at += std::max<size_t>(words[at] >> 8, 1)) make(&words[at], d);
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

// ---- damage ----

namespace {

struct Cmd {
    size_t at, len;
};

std::vector<Cmd> commands(const std::vector<uint32_t>& words)
{
    std::vector<Cmd> out;
    for (size_t at = 0; at < words.size();) {
        const size_t len = std::max<size_t>(words[at] >> 8, 1);
        out.push_back({at, len});
        at += len;
    }
    return out;
}

bool same(const std::vector<uint32_t>& a, Cmd ca, const std::vector<uint32_t>& b, Cmd cb)
{
    return ca.len == cb.len && std::memcmp(&a[ca.at], &b[cb.at], ca.len * 4) == 0;
}

struct State {
    uint32_t target = 0;
    int32_t tw = 0, th = 0;
    int32_t scissor[4] = {0, 0, 0, 0};
    int32_t blend = 0, alpha = 0, mask = 15;
    bool operator==(const State& o) const
    {
        return target == o.target && tw == o.tw && th == o.th && std::equal(scissor, scissor + 4, o.scissor) &&
               blend == o.blend && alpha == o.alpha && mask == o.mask;
    }
};

void step(State* st, const uint32_t* w)
{
    const uint32_t* a = w + 1;
    switch (w[0] & 0xFF) {
    case G3D_LOG_TARGET:
        st->target = a[0], st->tw = int32_t(a[1]), st->th = int32_t(a[2]);
        st->scissor[0] = st->scissor[1] = 0, st->scissor[2] = st->tw, st->scissor[3] = st->th;
        break;
    case G3D_LOG_SCISSOR:
        for (int k = 0; k < 4; ++k) st->scissor[k] = int32_t(a[k]);
        break;
    case G3D_LOG_BLEND: st->blend = int32_t(a[0]), st->alpha = int32_t(a[1]); break;
    case G3D_LOG_MASK: st->mask = int32_t(a[0]); break;
    default: break;
    }
}

bool empty(const Rect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

Rect meet(const Rect& a, const Rect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// What the state lets a command write: the scissor rectangle inside the target.
Rect writable(const State& st)
{
    const Rect s = {st.scissor[0], st.scissor[1], int64_t(st.scissor[0]) + std::max(st.scissor[2], 0),
                    int64_t(st.scissor[1]) + std::max(st.scissor[3], 0)};
    return meet(s, {0, 0, st.tw, st.th});
}

// The pixels a clear, copy or draw can write, a pixel's margin around a draw's corners included; a draw
// with a corner behind the camera may write anywhere.
Rect dest_of(const uint32_t* w, const State& st)
{
    const uint32_t* a = w + 1;
    const Rect all = writable(st);
    switch (w[0] & 0xFF) {
    case G3D_LOG_CLEAR: return all;
    case G3D_LOG_COPY: {
        const int64_t dx = int32_t(a[5]), dy = int32_t(a[6]);
        return meet(all, {dx, dy, dx + int32_t(a[3]), dy + int32_t(a[4])});
    }
    case G3D_LOG_DRAW: {
        float m[16];
        for (int k = 0; k < 16; ++k) m[k] = real(a[7 + k]);
        const auto* v = reinterpret_cast<const platform::GL_VERTEX*>(a + kDrawHead);
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (int32_t i = 0; i < int32_t(a[5]); ++i) {
            const double in[4] = {v[i].x, v[i].y, v[i].z, 1.0};
            double r[4];
            for (int j = 0; j < 4; ++j) r[j] = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + in[3] * m[12 + j];
            if (!(r[3] > 0) || !std::isfinite(r[0]) || !std::isfinite(r[1])) return all;
            const double px = (r[0] / r[3] + 1.0) * 0.5 * st.tw, py = (1.0 - r[1] / r[3]) * 0.5 * st.th;
            x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
        if (!(x1 - x0 < 1e9 && y1 - y0 < 1e9)) return all;
        return meet(all, {int64_t(std::floor(x0)) - 1, int64_t(std::floor(y0)) - 1, int64_t(std::ceil(x1)) + 1,
                          int64_t(std::ceil(y1)) + 1});
    }
    default: return {0, 0, 0, 0};
    }
}

bool writes(uint32_t w0)
{
    const uint32_t op = w0 & 0xFF;
    return op == G3D_LOG_CLEAR || op == G3D_LOG_COPY || op == G3D_LOG_DRAW;
}

int64_t area(const Rect& r) { return empty(r) ? 0 : (r.x1 - r.x0) * (r.y1 - r.y0); }

Rect bound(const Rect& a, const Rect& b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// A picture's damage is a few rectangles that do not overlap, so that a replay cut to each of them draws
// every pixel once. When the damage is complete, two are joined when their bounding box wastes few pixels
// (each rectangle costs a replay of the draws over it), and the closest are joined while there are too
// many. Joining only adds pixels that are redrawn as they were.
constexpr size_t kMaxRects = 16;
constexpr int64_t kJoinWaste = 2048;
// Rectangles a picture's damage holds at most while it grows (joined down to kMaxRects beyond).
constexpr size_t kGrowingRects = 32;

using Rects = std::vector<Rect>;
using DamageMap = std::map<uint32_t, Rects>;

// Joins rectangles i and j into their bounding box, and with it every rectangle the box meets, until
// none does.
void join(Rects* rs, size_t i, size_t j)
{
    const size_t n = rs->size();
    thread_local std::vector<char> in;
    in.assign(n, 0);
    in[i] = in[j] = 1;
    Rect box = bound((*rs)[i], (*rs)[j]);
    for (bool more = true; more;) {
        more = false;
        for (size_t k = 0; k < n; ++k)
            if (!in[k] && !empty(meet(box, (*rs)[k]))) in[k] = 1, box = bound(box, (*rs)[k]), more = true;
    }
    size_t out = 0;
    for (size_t k = 0; k < n; ++k)
        if (!in[k]) (*rs)[out++] = (*rs)[k];
    rs->resize(out);
    rs->push_back(box);
}

// Joins the pair whose bounding box wastes least while that waste is at most `waste` or there are more than
// `most`. The pair is chosen by its own box (the rectangles do not overlap, so the waste is the box less the
// two); the join then takes in whatever else the box meets. Choosing by the box alone keeps this quadratic a
// step: every frame of a busy screen tidies several lists of up to 32.
void tidy(Rects* rs, int64_t waste, size_t most)
{
    while (rs->size() > 1) {
        size_t bi = 0, bj = 1;
        int64_t best = -1;
        const size_t n = rs->size();
        for (size_t i = 0; i < n; ++i) {
            const Rect& a = (*rs)[i];
            const int64_t aa = area(a);
            for (size_t j = i + 1; j < n; ++j) {
                const Rect& b = (*rs)[j];
                const int64_t w = area(bound(a, b)) - aa - area(b);
                if (best < 0 || w < best) best = w, bi = i, bj = j;
            }
        }
        if (best > waste && rs->size() <= most) return;
        join(rs, bi, bj);
    }
}

// Adds the pixels of r to tex's damage; true when that covers pixels it did not. A part that overlaps a
// rectangle already there is joined with it when that wastes few pixels, else cut around it.
bool add(DamageMap* dm, uint32_t tex, const Rect& r)
{
    if (!tex || empty(r)) return false;
    Rects& rs = (*dm)[tex];
    auto inside = [](const Rect& p, const Rect& e) { return e.x0 <= p.x0 && e.y0 <= p.y0 && p.x1 <= e.x1 && p.y1 <= e.y1; };
    for (const Rect& e : rs)
        if (inside(r, e)) return false;
    thread_local Rects todo;
    todo.assign(1, r);
    bool grew = false;
    while (!todo.empty()) {
        const Rect p = todo.back();
        todo.pop_back();
        size_t k = 0;
        while (k < rs.size() && empty(meet(p, rs[k]))) ++k;
        if (k == rs.size()) {
            rs.push_back(p);
            grew = true;
            continue;
        }
        const Rect e = rs[k], m = meet(p, e);
        if (inside(p, e)) continue;
        const int64_t waste = area(bound(p, e)) - (area(p) + area(e) - area(m));
        if (waste <= kJoinWaste || rs.size() >= kGrowingRects) {
            rs[k] = rs.back();
            rs.pop_back();
            todo.push_back(bound(p, e));
            grew = true;
            continue;
        }
        if (p.y0 < m.y0) todo.push_back({p.x0, p.y0, p.x1, m.y0});
        if (m.y1 < p.y1) todo.push_back({p.x0, m.y1, p.x1, p.y1});
        if (p.x0 < m.x0) todo.push_back({p.x0, m.y0, m.x0, m.y1});
        if (m.x1 < p.x1) todo.push_back({m.x1, m.y0, p.x1, m.y1});
    }
    if (rs.size() > kGrowingRects) tidy(&rs, -1, kMaxRects);
    return grew;
}

const Rects& damage_of(const DamageMap& dm, uint32_t tex)
{
    static const Rects none;
    auto it = dm.find(tex);
    return it == dm.end() ? none : it->second;
}

// A write command with the state it is made in: two that are equal write the same pixels from the same
// pictures underneath and read.
struct Write {
    State st;
    const uint32_t* w;
    size_t len;
    uint64_t hash;
};

bool same_write(const Write& a, const Write& b)
{
    return a.hash == b.hash && a.len == b.len && a.st == b.st && std::memcmp(a.w, b.w, a.len * 4) == 0;
}

// The write commands of words' commands [from, to), started in state st.
std::vector<Write> writes_of(const std::vector<uint32_t>& words, const std::vector<Cmd>& cmds, size_t from,
                             size_t to, State st, std::vector<size_t>* index)
{
    std::vector<Write> out;
    for (size_t i = from; i < to; ++i) {
        const uint32_t* w = &words[cmds[i].at];
        if (writes(w[0])) {
            uint64_t h = 1469598103934665603ull ^ st.target;
            for (size_t k = 0; k < cmds[i].len; ++k) h = (h ^ w[k]) * 1099511628211ull;
            out.push_back({st, w, cmds[i].len, h});
            index->push_back(i);
        }
        step(&st, w);
    }
    return out;
}

// Marks the writes of a and b that a longest common run (in order, not necessarily adjacent) pairs up.
// Beyond a size the table would cost more than it saves: nothing is paired then.
void pair_writes(const std::vector<Write>& a, const std::vector<Write>& b, std::vector<bool>* in_a,
                 std::vector<bool>* in_b)
{
    in_a->assign(a.size(), false), in_b->assign(b.size(), false);
    const size_t n = a.size(), m = b.size();
    if (n == 0 || m == 0 || n * m > (size_t(1) << 18)) return;
    std::vector<uint16_t> len((n + 1) * (m + 1), 0);  // len[i][j]: pairs among a[i..] and b[j..]
    auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            len[at(i, j)] = same_write(a[i], b[j]) ? uint16_t(len[at(i + 1, j + 1)] + 1)
                                                   : std::max(len[at(i + 1, j)], len[at(i, j + 1)]);
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (same_write(a[i], b[j])) (*in_a)[i++] = true, (*in_b)[j++] = true;
        else if (len[at(i + 1, j)] >= len[at(i, j + 1)]) ++i;
        else ++j;
    }
}

}  // namespace

void frame_damage_of(const std::vector<G3D_DAMAGE>& damage, uint32_t tex, std::vector<G3D_DAMAGE>* out)
{
    out->clear();
    for (const G3D_DAMAGE& d : damage)
        if (d.tex == tex) out->push_back(d);
}

bool frame_log_uses(const G3D_FRAME_LOG* log, uint32_t tex)
{
    const std::vector<uint32_t>& words = log->words;
    for (size_t at = log->done; at < words.size(); at += std::max<size_t>(words[at] >> 8, 1)) {
        const uint32_t op = words[at] & 0xFF;
        const uint32_t* a = words.data() + at + 1;
        if ((op == G3D_LOG_TARGET || op == G3D_LOG_COPY) && a[0] == tex) return true;
        if (op == G3D_LOG_DRAW && (a[1] == tex || a[2] == tex)) return true;
    }
    return false;
}

bool frame_log_damage(const G3D_FRAME_LOG* log, const std::vector<uint32_t>& changed, std::vector<G3D_DAMAGE>* out)
{
    out->clear();
    if (log->overflowed || log->last_overflowed || log->done != 0 || log->words.empty() || log->last.empty())
        return false;
    const std::vector<uint32_t>& now = log->words;
    const std::vector<uint32_t>& old = log->last;
    if (!frame_log_redraws_whole(now) || !frame_log_redraws_whole(old)) return false;
    const std::vector<Cmd> cn = commands(now), co = commands(old);
    // The commands both frames begin and end with.
    size_t prefix = 0;
    while (prefix < cn.size() && prefix < co.size() && same(now, cn[prefix], old, co[prefix])) ++prefix;
    size_t suffix = 0;
    while (suffix < cn.size() - prefix && suffix < co.size() - prefix &&
           same(now, cn[cn.size() - 1 - suffix], old, co[co.size() - 1 - suffix]))
        ++suffix;
    const size_t mid_now = cn.size() - suffix, mid_old = co.size() - suffix;

    // The state both middles start and end in (the end must be made alike).
    State so, sn;
    for (size_t i = 0; i < prefix; ++i) step(&so, &old[co[i].at]);
    sn = so;
    const State start = so;
    for (size_t i = prefix; i < mid_old; ++i) step(&so, &old[co[i].at]);
    for (size_t i = prefix; i < mid_now; ++i) step(&sn, &now[cn[i].at]);
    if (!(so == sn)) return false;

    // The middles' writes that both make alike, in the same order, write the same pixels in both frames
    // where what lies under them and what they read is unchanged: only the others change pixels themselves.
    std::vector<size_t> index_old, index_now;
    const std::vector<Write> wo = writes_of(old, co, prefix, mid_old, start, &index_old);
    const std::vector<Write> wn = writes_of(now, cn, prefix, mid_now, start, &index_now);
    std::vector<bool> kept_old, kept_now;
    pair_writes(wo, wn, &kept_old, &kept_now);
    std::vector<bool> unpaired(cn.size(), false);
    for (size_t k = 0; k < wn.size(); ++k) unpaired[index_now[k]] = !kept_now[k];

    DamageMap dm;
    // Pictures changed outside the commands, whole (every rectangle a picture can have lies inside).
    constexpr int64_t kWhole = int64_t(1) << 24;
    for (uint32_t tex : changed) add(&dm, tex, {0, 0, kWhole, kWhole});
    // What the last frame's changed writes drew.
    for (size_t k = 0; k < wo.size(); ++k)
        if (!kept_old[k]) add(&dm, wo[k].st.target, dest_of(wo[k].w, wo[k].st));

    // Where each picture is first read in this frame.
    std::map<uint32_t, size_t> first_read;
    for (size_t i = 0; i < cn.size(); ++i) {
        const uint32_t* w = &now[cn[i].at];
        const uint32_t op = w[0] & 0xFF;
        if (op == G3D_LOG_COPY) first_read.emplace(w[1], i);
        if (op == G3D_LOG_DRAW) {
            if (w[2]) first_read.emplace(w[2], i);
            if (w[3]) first_read.emplace(w[3], i);
        }
    }
    // Until nothing grows: the changed writes, draws that read a damaged picture, and draws into a picture
    // after it was first read (a read elsewhere sees what the last frame left, which must be its final
    // content there).
    for (int round = 0;; ++round) {
        if (round == 16) return false;
        bool grew = false;
        State st;
        for (size_t i = 0; i < cn.size(); ++i) {
            const uint32_t* w = &now[cn[i].at];
            if (!writes(w[0])) {
                step(&st, w);
                continue;
            }
            const Rect dest = dest_of(w, st);
            const uint32_t op = w[0] & 0xFF;
            bool all = unpaired[i];
            auto fr = first_read.find(st.target);
            all = all || (fr != first_read.end() && fr->second < i);
            if (op == G3D_LOG_DRAW) all = all || !damage_of(dm, w[2]).empty() || !damage_of(dm, w[3]).empty();
            if (all) {
                grew = add(&dm, st.target, dest) || grew;
            } else if (op == G3D_LOG_COPY) {
                // A copy moves the source's damage with its pixels.
                const int64_t sx = int32_t(w[2]), sy = int32_t(w[3]), cw = int32_t(w[4]), ch = int32_t(w[5]);
                const int64_t ox = int64_t(int32_t(w[6])) - sx, oy = int64_t(int32_t(w[7])) - sy;
                const Rects moved = damage_of(dm, w[1]);  // a copy: adding may change the source's list
                for (const Rect& r : moved) {
                    const Rect d = meet(r, {sx, sy, sx + cw, sy + ch});
                    if (!empty(d))
                        grew = add(&dm, st.target, meet(dest, {d.x0 + ox, d.y0 + oy, d.x1 + ox, d.y1 + oy})) || grew;
                }
            }
        }
        if (!grew) break;
    }
    for (auto& [tex, rs] : dm) {
        tidy(&rs, kJoinWaste, kMaxRects);
        for (const Rect& r : rs) out->push_back({tex, int32_t(r.x0), int32_t(r.y0), int32_t(r.x1), int32_t(r.y1)});
    }
    return true;
}

void frame_log_replay_within(G3D_FRAME_LOG* log, platform::GL_DEVICE* d, const std::vector<G3D_DAMAGE>& damage)
{
    DamageMap dm;
    for (const G3D_DAMAGE& g : damage) dm[g.tex].push_back({g.x0, g.y0, g.x1, g.y1});
    const std::vector<uint32_t>& words = log->words;
    State st;
    // Each write is made once in every damaged rectangle of its target it meets, cut to it: the rectangles
    // do not overlap, so each pixel sees the frame's writes once and in order.
    Rect cut = {0, 0, 0, 0};
    bool cut_set = false;
    auto scissor = [&](const Rect& r) {
        if (cut_set && r.x0 == cut.x0 && r.y0 == cut.y0 && r.x1 == cut.x1 && r.y1 == cut.y1) return;
        platform::gl_set_scissor(d, int32_t(r.x0), int32_t(r.y0), empty(r) ? 0 : int32_t(r.x1 - r.x0),
                                 empty(r) ? 0 : int32_t(r.y1 - r.y0));
        cut = r, cut_set = true;
    };
    for (const Cmd& c : commands(words)) {
        const uint32_t* w = &words[c.at];
        const uint32_t op = w[0] & 0xFF;
        step(&st, w);
        if (op == G3D_LOG_TARGET) {
            platform::gl_set_target(d, w[1], int32_t(w[2]), int32_t(w[3]));
            cut_set = false;  // the target's whole rectangle now
        } else if (op == G3D_LOG_SCISSOR) {
            continue;
        } else if (!writes(w[0])) {
            make(w, d);
        } else {
            const Rect dest = dest_of(w, st);
            const Rect open = writable(st);
            for (const Rect& r : damage_of(dm, st.target)) {
                if (empty(meet(dest, r))) continue;
                scissor(meet(open, r));
                make(w, d);
            }
        }
    }
    // Back to the scissor the commands left.
    platform::gl_set_scissor(d, st.scissor[0], st.scissor[1], st.scissor[2], st.scissor[3]);
    log->done = words.size();
}
