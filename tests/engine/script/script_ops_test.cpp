// Core instructions: results of arithmetic, jumps and stack operations, and the error path for bad input.
#include <climits>

#include "tests/engine/script/vm_fixture.h"

namespace {

// One row of the instruction table. `reg` indexes the thread's whole register array, where r0 to
// r15 come first and ar0 starts at 16, so 17 reads ar1.
struct OpCase {
    const char* src;  // runs, then "wait 1" ends the turn
    int reg;
    int32_t expect;
};

TEST(ScriptOps, ResultsMatchTheInstructionTable)
{
    // Many rows pin an edge of 32-bit arithmetic. 0x7FFFFFFF + 1 wraps to INT_MIN, -7 / 2
    // truncates toward zero to -3 and leaves remainder -1, and a shift by 33 acts as a shift by 1.
    // With crossed bounds the clamp's last operand wins, so both 3 and 99 become 5 under "10, 5".
    // Sine and cosine are scaled so that 1.0 is 4096.
    const OpCase cases[] = {
        {"mov r0, 7\n add r0, -10", 0, -3},
        {"mov r0, 0x7FFFFFFF\n add r0, 1", 0, INT_MIN},
        {"mov r0, 0x10000\n mul r0, 0x10000", 0, 0},
        {"mov r0, -7\n div r0, 2", 0, -3},
        {"mov r0, -7\n mod r0, 2", 0, -1},
        {"mov r0, 0x80000000\n div r0, -1", 0, INT_MIN},
        {"mov r0, 0x80000000\n mod r0, -1", 0, 0},
        {"mov r1, 99\n add3 r1, 5, r1", 1, 10},
        {"mov r0, 8\n add_max r0, 5, 10", 0, 10},
        {"mov r0, 3\n sub_min r0, 5, -1", 0, -1},
        {"mov r0, 8\n add_mod r0, 5, 6", 0, 1},
        {"mov r0, 3\n clamp r0, 10, 5", 0, 5},
        {"mov r0, 99\n clamp r0, 10, 5", 0, 5},
        {"abs r0, 0x80000000", 0, INT_MIN},
        {"abs r0, -5", 0, 5},
        {"mov r0, 6\n or r0, 9", 0, 15},
        {"mov r0, 6\n and r0, 3", 0, 2},
        {"mov r0, 6\n xor r0, 3", 0, 5},
        {"not r0, 0", 0, -1},
        {"mov r0, 1\n shl r0, 33", 0, 2},
        {"mov r0, -16\n shr r0, 2", 0, -4},
        {"sin 90, r0", 0, 4096},
        {"cos 90, r0", 0, 0},
        {"sin -30, r0", 0, -2048},
        {"mov r0, 7\n permille 0, 500, r0", 0, 3},
        {"mov r0, 7\n permille 1, 500, r0", 0, 14},
        {"mov r0, 7\n permille 2, 0, r0", 0, 7},
        // Register 17 is ar1 everywhere.
        {"mov ar1, 4\n add 2#17, 1", 17, 5},
        {"ar 1, 3, 42\n ar 0, 3, r2", 2, 42},
        {"push2 5, 6\n pop r0\n pop r1\n sub r1, r0", 17 - 16, -1},
        {"mov r3, 9\n push1 r3\n pop ar0", 16, 9},
        // Jumps: r0 = 1 when taken.
        {"mov r1, 1\n jin 1, r1, 1, t\n jmp e\nt: mov r0, 1\ne:", 0, 1},
        {"mov r1, 2\n jin 1, r1, 1, t\n jmp e\nt: mov r0, 1\ne:", 0, 0},
        {"mov r1, 5\n jout 9, r1, 1, t\n jmp e\nt: mov r0, 1\ne:", 0, 1},
        {"mov r1, 3\n jbit r1, 2, 1, t\n jmp e\nt: mov r0, 1\ne:", 0, 1},
        {"mov r1, 1\n jbit r1, 2, 0, t\n jmp e\nt: mov r0, 1\ne:", 0, 1},
        {"mov r1, 4\n jbit r1, 2, 1, t\n jmp e\nt: mov r0, 1\ne:", 0, 0},
        {"mov r1, 1\n mov r2, 2\n jeq2 r1, 1, r2, 2, t\n jmp e\nt: mov r0, 1\ne:", 0, 1},
        {"mov r1, 1\n mov r2, 2\n jne2 r1, 1, r2, 3, t\n jmp e\nt: mov r0, 1\ne:", 0, 0},
        {"mov r1, -1\n jlt r1, 0, t\n jmp e\nt: mov r0, 1\ne:", 0, 1},
        {"mov r1, 0\n jge r1, 0, t\n jmp e\nt: mov r0, 1\ne:", 0, 1},
        {"mov r1, 0\n jgt r1, 0, t\n jmp e\nt: mov r0, 1\ne:", 0, 0},
        // Switch: -1 is above 3 as unsigned and falls through.
        {"mov r1, -1\n switch r1, a, b, c, d\n mov r0, 9\n jmp e\na: mov r0, 10\n jmp e\nb:\nc:\nd: mov r0, 13\ne:", 0,
         9},
        {"mov r1, 0\n switch r1, a, b, b, b\n mov r0, 9\n jmp e\na: mov r0, 10\n jmp e\nb: mov r0, 13\ne:", 0, 10},
        // Subroutines share the stack with pushed values.
        {"call s\n add r0, 100\n jmp e\ns: mov r0, 1\n ret\ne:", 0, 101},
        {"mov r1, 2\n switch_call r1, a, a, s, a\n add r0, 100\n jmp e\na: jmp e\ns: mov r0, 1\n ret\ne:", 0, 101},
        {"nop1 2#99\n nop2 7#1, 7#2\n mov r0, 3", 0, 3},
        {"exec 40\n .slot 2#0\n .slot 77", 0, 77},
        {"exec 1\n .slot 40\n .slot 2#0\n .slot 78", 0, 78},
        {"thread_exists 5, r0", 0, 0},
        {"thread_exists -1, r0", 0, 1},  // the thread itself has no id
    };
    for (const OpCase& c : cases) {
        // A new machine for each row starts with zeroed registers and an empty stack. Rows whose
        // jump is not taken depend on this, because they expect r0 to be still 0.
        VmFixture f;
        // The wait goes on its own line because many sources end in the label "e:", which then
        // marks the wait and gives the jump a valid target.
        f.load(0, std::string(c.src) + "\n wait 1\n", 2, true);
        // A result of 2 means the step finished normally. Checking it first separates a failed
        // instruction from a wrong value in the register.
        EXPECT_EQ(f.step(), 2) << c.src;
        EXPECT_EQ(f.r(0, c.reg), c.expect) << c.src;
    }
}

TEST(ScriptOps, BadInputEndsTheStepWithAnError)
{
    // Setup instructions in a row are valid, so the error belongs to the instruction under test.
    // The stack row pushes eight groups of four to fill all 32 places, and the single push after
    // them is the one that overflows.
    const char* cases[] = {
        "mov r0, 1\n div r0, 0",
        "mov r0, 1\n mod r0, 0",
        "add_mod r0, 1, 0",
        "permille 1, 0, r0",
        "mov 2#32, 1",
        "mov 2#-1, 1",
        "mov r0, 2#40",
        "push1 2#32",
        "push1 7#5",
        "push_addr 1#5",
        "pop r0",
        "push4 1,2,3,4\n push4 1,2,3,4\n push4 1,2,3,4\n push4 1,2,3,4\n"
        " push4 1,2,3,4\n push4 1,2,3,4\n push4 1,2,3,4\n push4 1,2,3,4\n push1 9",
        "exec 256",
        "exec -1",
        "exec 0",
        "exec 63",
        "exec 230",
        ".byte 8",
        ".byte 61",
        ".byte 200",
        "set_interrupt 0",
        "tracereg 11",
        "dlgreg 0",
        "ar 1, 16, 0",
        "ar 0, -1, r0",
        "jmp 100000",
        "jmp -5",
        ".byte 40, 2, 0",  // operand cut off by the end of the code
        "exec 40\n .byte 2",
        "start_script 5, 1#9, 0, 2",
        "call_script 1#9, 0",
        "trace 1#0\n .byte 14, 1",
    };
    for (const char* src : cases) {
        VmFixture f;
        // Nothing is appended here, unlike in the results test, because the rows with a truncated
        // operand need the code to end right after the given bytes.
        f.load(0, src, 2, true);
        EXPECT_EQ(f.step(), 1) << src;
    }
}

TEST(ScriptOps, TraceLinesAreFormattedIntoTheBuffer)
{
    VmFixture f;
    // Each message is followed by a wait of -1, which ends the turn, so one step produces one
    // message and the buffer can be checked before the next overwrites it. The thread sits in slot
    // 3, which is the "03" in the lines, and the leading hex number goes up by one per step.
    f.load(3, "trace \"hello\"\n wait -1\n trace 1#7\n wait -1\n mov r1, -2\n mov r15, 255\n tracereg 10\n wait -1\n"
              " tracereg 160\n wait -1\n dlgreg 100\n wait -1\n");
    f.step();
    EXPECT_STREQ(f.vm->trace, "0x00000001: trace:    03: [hello].\n");
    f.step();
    // The image holds one string, so index 7 names none and is printed as (null) instead of ending
    // the step with an error.
    EXPECT_STREQ(f.vm->trace, "0x00000002: trace:    03: [(null)].\n");
    f.step();
    EXPECT_STREQ(f.vm->trace,
                 "0x00000003: tracereg: 03: [r0=0, r1=-2, r2=0, r3=0, r4=0, r5=0, r6=0, r7=0, r8=0, r9=0, r10=0, "
                 "r11=0, r12=0, r13=0, r14=0, r15=255].\n");
    // The register is set from outside between two steps, just before the dump of the ar registers
    // runs. The value -1 shows the two formats apart: tracereg 160 prints it as 0xFFFFFFFF, dlgreg
    // as -1.
    f.t(3).st.regs[16] = -1;
    f.step();
    EXPECT_EQ(std::string(f.vm->trace).substr(0, 50), "0x00000004: tracereg: 03: [ar0=0xFFFFFFFF, ar1=0x0");
    f.step();
    EXPECT_EQ(std::string(f.vm->trace).substr(0, 36), "0x00000005: dlgreg: 03: [ar0=-1, ar1");
}

TEST(ScriptOps, WaitsCountFrameDeltas)
{
    // Wait 3 set in step 1 lets the thread run again in step 5.
    VmFixture f;
    // Each step passes a delta of 1.0, so steps 2, 3 and 4 use up the wait of 3 and the add runs
    // in step 5.
    f.load(0, "wait 3\n add r0, 1\n wait 1000\n");
    f.step();
    for (int i = 2; i <= 4; ++i) {
        f.step();
        EXPECT_EQ(f.r(0, 0), 0) << i;
    }
    f.step();
    EXPECT_EQ(f.r(0, 0), 1);

    // Wait 0 goes on in the same turn; a negative wait ends the turn once.
    VmFixture g;
    // The size of a negative wait does not matter: -4 gives up the rest of this turn, not four
    // frames, so r0 is 2 after the very next step.
    g.load(0, "wait 0\n mov r0, 1\n wait -4\n mov r0, 2\n wait 1000\n");
    g.step();
    EXPECT_EQ(g.r(0, 0), 1);
    g.step();
    EXPECT_EQ(g.r(0, 0), 2);

    // With the skip flag the skippable wait gives up one turn only.
    VmFixture h;
    h.load(0, "wait_skippable 500\n mov r0, 1\n wait 1000\n");
    // The skip flag is set only in the step that executes the wait. The next step runs without it
    // and still goes on, long before 500 frames have passed.
    h.step(1.0f, 1);
    EXPECT_EQ(h.r(0, 0), 0);
    h.step(1.0f, 0);
    EXPECT_EQ(h.r(0, 0), 1);
}

TEST(ScriptOps, ReturnOfTheMainThreadEndsTheStep)
{
    VmFixture f;
    // This thread has the focus, no parent and no id, so its return ends the whole step with
    // result 0 and leaves no thread in focus.
    f.load(0, "ret\n", 2, true);
    f.load(1, "mov r0, 1\n wait 100\n", 3);
    EXPECT_EQ(f.step(), 0);
    EXPECT_EQ(f.t(0).buffer, nullptr);
    EXPECT_EQ(vm_get_focus_thread(f.vm.get()), -1);
    EXPECT_EQ(f.r(1, 0), 0);  // the step ended before priority 3
    // With the focus gone, the machine still runs the remaining thread and reports a normal step.
    EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.r(1, 0), 1);
}

TEST(ScriptAsm, ListingsAssembleToTheSameImage)
{
    // Duplicate table entries, a game instruction, raw bytes and explicit slots survive a round trip.
    std::vector<uint8_t> image = assemble(".string \"a\"\n .string \"a\"\n"
                                          "top: trace \"a\"\n trace 1#1\n game 150, r1, 2, top, 4, 5\n"
                                          " jeq 2#40, 7#3, top\n switch r0, top, 1, top, 3\n .byte 0, 200\n ret\n");
    std::string listing, error;
    ASSERT_TRUE(script_disassemble(image.data(), image.size(), listing, error)) << error;
    // The five operands of the game instruction become one push of four, one push of one and an
    // exec. The label "top" is the start of the code, so it appears as the plain number 0.
    EXPECT_NE(listing.find("push4 r1, 2, 0, 4\n    push1 5\n    exec 150\n"), std::string::npos) << listing;
    // The comparison is between images, not texts: the listing may spell an instruction
    // differently from the source, but it must assemble to the same bytes, including the second,
    // equal string and the index that refers to it.
    EXPECT_EQ(assemble(listing), image) << listing;

    std::vector<uint8_t> out;
    // Each source breaks one rule of the syntax, such as a constant as destination, a label that
    // is unknown or defined twice, or a missing comma. The name r16 is refused although register
    // 16 exists, since that one is written ar0.
    for (const char* bad : {"mov 5, r0", "jmp nowhere", "x:\nx:", "push1 \"unterminated", ".byte 256", "ret 1",
                            "mov r0, 1 2", "mov r16, 1"}) {
        EXPECT_FALSE(script_assemble(bad, out, error)) << bad;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with "line ".
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
}

}  // namespace
