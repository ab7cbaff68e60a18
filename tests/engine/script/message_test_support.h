/*
 * Supplies message tests with a glyph source of fixed widths and a fixture that binds a message
 * engine to a zeroed state. Tests adjust speed, flags or code page on the fixture first, then call
 * `set` to lay out a text, and read the results from `state`.
 */
#pragma once
// A fixed-metrics glyph source and a message engine bound to a fresh state.
#include <cstring>
#include <memory>

#include "engine/script/message_text.h"

// 'a' 10 px, 'b' 12 px, other single bytes 8 px, double-byte characters 16 px; all 16 px high.
class FakeGlyphs : public CGLYPH_SOURCE {
public:
    int text_metrics(GLYPH_TEXT_METRICS* out) override
    {
        *out = GLYPH_TEXT_METRICS{16, 13, 3, 8};
        return 0;
    }
    int text_extent(const uint8_t* text, int32_t bytes, int32_t* cx, int32_t* cy) override
    {
        int32_t w = 0;
        for (int32_t i = 0; i < bytes;) {
            // The code page is not consulted: a byte from 0x81 up takes the next one with it, and
            // counts as 8 px only when it comes last. "ab" measures 10 + 12 = 22.
            if (text[i] >= 0x81 && i + 1 < bytes) {
                w += 16;
                i += 2;
                continue;
            }
            w += text[i] == 'a' ? 10 : text[i] == 'b' ? 12 : 8;
            ++i;
        }
        *cx = w;
        *cy = 16;
        return 0;
    }
    uint32_t glyph_gray(uint32_t, GLYPH_METRICS* gm, uint8_t*, uint32_t) override
    {
        *gm = GLYPH_METRICS{0, 0, 0, 0, 8, 0};
        return 0;
    }
};

// The engine is given the addresses of `cp` and the state, so a fixture should stay where it was
// built.
struct MsgFixture {
    std::unique_ptr<MESSAGE_STATE> state = std::make_unique<MESSAGE_STATE>();
    CMESSAGE_TEXT m{};
    CCODE_PAGE cp{0};
    FakeGlyphs glyphs;
    MESSAGE_VARS vars{};

    MsgFixture()
    {
        std::memset(state.get(), 0, sizeof *state);
        msg_bind(&m, &cp, state.get());
        msg_reset(&m);
        // Done last so that neither the memset nor the reset overwrites it; a test that wants slow
        // characters fills in a slot itself.
        for (int32_t& f : state->slow_factors) f = -1;
    }
    int set(const char* text, int32_t char_spacing = 0, int32_t line_spacing = 0)
    {
        return msg_set_text(&m, text, &vars, &glyphs, nullptr, -1, char_spacing, line_spacing);
    }
    const MESSAGE_SEGMENT& seg(int i) const { return state->segments[i]; }
};
