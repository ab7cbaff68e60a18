#pragma once
// One message through the message text engine the way the message window drives it: variables from the
// input, the text set (markup, measuring and layout) with a glyph source or a bitmap font, then revealed
// frame by frame with clicks, while the window's queries read the segments. The state left behind is the
// one a save carries, so it must pass the load's check.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/message_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

// Returns the message text.
inline std::string run_message(Reader& in, CGLYPH_SOURCE* glyphs, const CFONT_RENDER* font, int style_slot)
{
    const int32_t char_spacing = int8_t(in.u8()), line_spacing = int8_t(in.u8());
    const uint8_t speed = in.u8(), clicks = in.u8();
    auto vars = std::make_unique<MESSAGE_VARS>();
    std::memset(vars.get(), 0, sizeof *vars);
    for (int32_t& v : vars->ints) v = int32_t(int8_t(in.u8())) * 1000;
    for (int i = 0; i < 2; ++i) {
        const std::string s = in.bytes(in.u8() % 24);
        std::memcpy(vars->strings[i], s.data(), s.size());
    }
    const std::string text = in.rest();  // a copy that ends in a NUL

    auto state = std::make_unique<MESSAGE_STATE>();
    std::memset(state.get(), 0, sizeof *state);
    for (int32_t& f : state->slow_factors) f = -1;
    CMESSAGE_TEXT m{};
    msg_bind(&m, nullptr, state.get());
    msg_reset(&m);
    static const MESSAGE_INDENT_CHAR indents[] = {{{0x81, 0x75}, 2, 24}, {{'('}, 1, 12}};
    msg_set_char_table(&m, indents, 2);
    msg_set_speed(&m, speed % 6, speed & 0x40);
    msg_set_auto_delay(&m, 30, 100);

    if (msg_set_text(&m, text.c_str(), vars.get(), glyphs, font, style_slot, char_spacing, line_spacing) == 0) {
        volatile uint32_t sink = 0;
        for (int frame = 0; frame < 240; ++frame) {
            uint32_t events[2] = {0, 0};
            int32_t advanced = 0;
            const int r = msg_update(&m, frame % 5 == 4 ? 3.0f : 1.0f, 0, events, &advanced);
            if (clicks && frame % (clicks % 16 + 1) == 0) msg_on_click(&m, clicks & 0x20, clicks & 0x40);
            if (frame == 100) msg_reveal_page(&m);
            const int32_t n = msg_segment_count(&m);
            for (int s = 0; s < n; ++s) {
                int32_t box[4];
                msg_get_segment_box2(&m, s, box);
                const int32_t chars = msg_revealed_chars(&m, s);
                for (int k = 0; k < chars && k < MSG_MAX_CHARS; ++k) {
                    MSG_RECT rect;
                    int32_t alpha = 0;
                    msg_get_char_rect(&m, s, k, &rect, &alpha, k & 1);
                    sink = sink + rect.x + alpha;
                }
                char prefix[MSG_SEGMENT_TEXT];
                int32_t bytes = 0;
                msg_get_shown_prefix(&m, s, prefix, sizeof prefix, &bytes);
                sink = sink + msg_get_segment_color(&m, s, 0) + bytes;
            }
            sink = sink + msg_line_count(&m, 1) + msg_max_segment_chars(&m) + msg_first_plain_segment(&m);
            if (r == 0) break;
        }
        if (msg_validate_state(state.get()) != 0) __builtin_trap();
    }

    // The word wrap helpers of the window's ruby and wrap preparation.
    std::vector<char> plain(text.size() + 1), joined(text.size() + 32 * 4 + 1);
    int32_t positions[32];
    int32_t count = 0;
    msg_split_lines(plain.data(), int32_t(plain.size()), text.c_str(), positions, &count, 32);
    const int32_t plain_len = int32_t(std::strlen(plain.data()));
    int32_t breaks[32];
    int32_t nb = 0;
    for (int32_t pos = 7; pos < plain_len && nb < 32; pos += 7) breaks[nb++] = pos;
    if (nb) msg_join_lines(joined.data(), int32_t(joined.size()), text.c_str(), breaks, nb, "@-@L");
    return text;
}

}  // namespace fuzz
