/*
 * Runs four screen effect instructions through the VM's handler table and reads the outcome back
 * from the effect state. SetUp builds the object world, a fake clock and reset fade and tint state
 * before registering the handlers. The call helper then puts operands on the stack of script
 * thread 0 and invokes a handler by opcode, so no script has to be stepped.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "Classes/component/c_fx.h"
#include "Classes/component/c_gx.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_handlers.h"
#include "platform/clock.h"
#include "tests/Classes/component/gobj_fixture.h"
#include "tests/engine/script/vm_fixture.h"

namespace {

int g_skip = 0;

// The screen filter, fade and tone instructions over a software renderer of 160 x 90.
struct ScreenEffectOps : testing::Test {
    VmFixture m;

    void SetUp() override
    {
        ASSERT_TRUE(testsupport::gobj_world_start());
        clock_fake_install(5000, 0);
        g_skip = 0;
        *game_instruction_links() = GAME_INSTRUCTION_LINKS{};
        // A lambda without captures cannot reach a fixture member, so the flag it returns lives at
        // namespace scope and SetUp clears it for the next test.
        game_instruction_links()->skip_mode_on = [] { return g_skip; };
        register_game_instructions(m.vm.get());
        m.load(0, "loop: wait 100000\njmp loop\n");
        fx_fade_init();
        fx_fade_reset();
        fx_tint_reset();
    }
    void TearDown() override
    {
        clock_fake_remove();
        *game_instruction_links() = GAME_INSTRUCTION_LINKS{};
        testsupport::gobj_world_stop();
    }
    int call(int opcode, std::initializer_list<int32_t> args)
    {
        SCRIPT_THREAD& t = m.t(0);
        // Dropping leftovers makes the operand count exact, which the missing-operand case relies
        // on.
        t.st.depth = 0;
        for (int32_t v : args) t.st.stack[t.st.depth++] = v;
        return m.vm->handlers[opcode](m.vm.get(), &t);
    }
};

}  // namespace

TEST_F(ScreenEffectOps, FilterFadeAndToneInstructions)
{
    EXPECT_EQ(call(137, {1, 96}), 0);
    EXPECT_EQ(fx_filter_kind(), 1);
    EXPECT_EQ(fx_filter_strength(), 96);

    EXPECT_EQ(call(139, {0x1FF, 128, 0}), 0);  // components cut to bytes
    // 0x1FF is cut to 0xFF and 128 is 0x80, giving FF, 80, 00 under an opaque alpha byte.
    EXPECT_EQ(fx_fade_colour(), 0xFFFF8000u);
    EXPECT_EQ(call(138, {0, 100, 20, 0}), 0);
    // The fake clock has not moved since the call, so the fade still shows its start value.
    EXPECT_EQ(fx_fade_value(), 0);
    g_skip = 1;  // skipping finishes transitions at once
    EXPECT_EQ(call(138, {0, 100, 20, 0}), 0);
    EXPECT_EQ(fx_fade_value(), 100);

    EXPECT_EQ(call(143, {-1, 30, 30, 20, 0}), 0);
    // Channel -1 addresses several channels at once: 3 is read here and 0 after the rejected call.
    EXPECT_EQ(fx_tint_value(3), 30);
    EXPECT_EQ(call(143, {4, 30, 60, 0, 0}), 1);  // no such channel: an error
    EXPECT_EQ(fx_tint_value(0), 30);
    EXPECT_EQ(call(143, {1}), 1);  // missing operands
}
