/*
 * Checks the script instructions that work on saved variables, strings, records, timers, save
 * requests, system queries and external programs. Most tests call a handler directly with operands
 * on the stack of thread 0, then inspect the pushed results and the global save records; others
 * assemble a script and step the VM. A handler result of 1 marks an error, while 0 and 2 both
 * occur on accepted calls. The save records, clock and timers are shared global state, so the
 * fixture rebuilds them around each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "Classes/game_layer.h"
#include "Classes/component/c_app_game.h"
#include "Classes/component/c_savedata_game.h"
#include "Classes/component/c_savedata_system.h"
#include "Classes/script/instruction_frame.h"
#include "Classes/script/instruction_handlers.h"
#include "Classes/script/script_timer.h"
#include "engine/base/frame_timer.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/Classes/game_layer_fixture.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Gives each test its own temporary directory, with the save files under its save folder, so files
// seen by one test cannot come from another.
struct Frame : testing::Test {
    VmFixture m;
    testsupport::TempDir dir;

    void SetUp() override
    {
        game_layer_fresh(dir.path() + "/save");
        syssave_reset();
        savegame_reset();
        clock_fake_install(5000, 1700000000);
        // The timers work on the array inside the save record, hence the record is reset first.
        // The count of 16 is the limit that the bad-operand case for timer 16 runs into.
        script_timer_startup(savegame_get_record()->timers, 16);
        register_game_instructions(m.vm.get());
        // A thread whose string table the handlers read: 0 "short", 1 a 47-byte text, 2 a 48-byte text, 3 a
        // 70-byte text with a double-byte character at bytes 46-47.
        m.load(0, ".string \"short\"\n.string \"" + std::string(47, 'x') + "\"\n.string \"" + std::string(48, 'y') +
                      "\"\n.string \"" + std::string(46, 'z') + "\x82\xa0" + std::string(22, 'w') +
                      "\"\nloop: wait 100000\njmp loop\n");
    }
    void TearDown() override
    {
        script_timer_shutdown();
        clock_fake_remove();
    }

    // Pushes the operands, runs the handler and returns its result; pushed results land in `out`.
    int call(VM_HANDLER h, std::initializer_list<int32_t> args, std::vector<int32_t>* out = nullptr)
    {
        SCRIPT_THREAD& t = m.t(0);
        // Emptying the stack first means that what is copied to the output afterwards comes from
        // this call alone, not from an earlier one.
        t.st.depth = 0;
        for (int32_t v : args) t.st.stack[t.st.depth++] = v;
        int r = h(m.vm.get(), &t);
        if (out) out->assign(t.st.stack, t.st.stack + t.st.depth);
        return r;
    }
};

}  // namespace

TEST_F(Frame, VariablesFromAnAssembledScript)
{
    // The order matters: instruction 103 fills values 10 to 13 with 9, 110 then replaces just 10
    // and 11, and 111 overwrites 12 to 14 last. Results pushed by 100 and 107 are popped into
    // registers so that the test can read them after the step.
    m.load(1,
           "game 97, 4094, 4095, 1\n"
           "game 101, 3, 5, 1\n"
           "game 103, 10, 13, 9\n"
           "game 110, 10, 5, 9\n"   // values 10..13 = 5, 9, 9, 9
           "game 111, 12, 1, 2, 3\n"  // values 12..14 = 1, 2, 3
           "game 100, 4\n"
           "pop r0\n"
           "game 107, 10, 13, 0\n"  // descending rank position 0
           "pop r1\n"
           "game 106, 1, \"Chapter 2\"\n"
           "game 171, 15, \"slot text\"\n"
           "end: wait 100000\n"
           "jmp end\n");
    m.step();
    EXPECT_EQ(syssave_flag_get(4095), 1);
    // Writing a system flag also marks the system save as needing to be written.
    EXPECT_EQ(syssave_is_dirty(), 1);
    EXPECT_EQ(savegame_flag_get(5), 1);
    // The range 3 to 5 includes both ends, so flag 5 is set and its neighbour 6 stays clear.
    EXPECT_EQ(savegame_flag_get(6), 0);
    EXPECT_EQ(m.r(1, 0), 1);
    std::vector<int32_t> values;
    for (int i = 10; i <= 14; ++i) values.push_back(savegame_var_get(i));
    EXPECT_EQ(values, (std::vector<int32_t>{5, 9, 1, 2, 3}));
    // The rank result is an offset from the start of the range, not a variable index: the range
    // starts at 10, so index 11 is reported as 1.
    EXPECT_EQ(m.r(1, 1), 1);  // value 9 at index 11 is the largest
    EXPECT_STREQ(savegame_get_record()->summary[1], "Chapter 2");
    EXPECT_STREQ(savegame_get_record()->string_slots[15], "slot text");
}

TEST_F(Frame, RankKeepsTiesInIndexOrder)
{
    // Values 10 to 13 become 5, 9, 9, 1. Descending order gives offsets 1, 2, 0, 3 and ascending
    // gives 3, 0, 1, 2. The two nines keep offset 1 before 2 in both directions, so one order is
    // not simply the reverse of the other.
    for (int i = 0; i < 4; ++i) savegame_var_set(10 + i, std::vector<int>{5, 9, 9, 1}[i]);
    std::vector<int32_t> out;
    struct Case {
        VM_HANDLER op;
        int pos, expect;
    } cases[] = {{op_var_rank_desc, 0, 1}, {op_var_rank_desc, 1, 2}, {op_var_rank_desc, 3, 3},
                 {op_var_rank_asc, 0, 3},  {op_var_rank_asc, 2, 1},  {op_var_rank_asc, 3, 2}};
    for (const auto& c : cases) {
        ASSERT_EQ(call(c.op, {10, 13, c.pos}, &out), 0);
        EXPECT_EQ(out, std::vector<int32_t>{c.expect});
    }
}

TEST_F(Frame, BadOperandsAreErrorsAndChangeNothing)
{
    // Most cases sit one step past a limit. For example, a three-value write at 2046 would touch
    // 2048, one past the last value, and ranking 0 to 64 covers 65 values. The rate overflow case
    // asks for 2147483647 frames at one per second, which in milliseconds no longer fits 32 bits.
    struct Case {
        const char* what;
        VM_HANDLER op;
        std::initializer_list<int32_t> args;
    } cases[] = {
        {"sysflag past 4095", op_var_sysflag_set, {4000, 4096, 1}},
        {"negative sysflag", op_var_sysflag_get, {-1}},
        {"sysval 256", op_var_sysval_get, {256}},
        {"flag 2048", op_var_flag_get, {2048}},
        {"values past the end", op_var_set, {2040, 2048, 1}},
        {"set2 at the last value", op_var_set2, {2047, 1, 2}},
        {"set3 near the end", op_var_set3, {2046, 1, 2, 3}},
        {"rank over 65 values", op_var_rank_desc, {0, 64, 0}},
        {"rank position past the range", op_var_rank_asc, {10, 13, 4}},
        {"rank reversed", op_var_rank_asc, {13, 10, 0}},
        {"string variable 4", op_var_str_set, {4, 0}},
        {"missing string", op_var_str_set, {0, 99}},
        {"string slot 16", op_sys_str_slot, {16, 0}},
        {"timer 16", op_timer_set, {16, 0, 1, 60}},
        {"rate 0", op_timer_set, {0, 60, 0, 0}},
        {"rate overflow", op_timer_set, {0, 2147483647, 0, 1}},
        {"timer get -1", op_timer_get, {-1, 1, 60}},
        {"work memory 0 MB", op_sys_mem_pool, {0}},
        {"work memory 4096 MB", op_sys_mem_pool, {4096}},
        {"effect record 4", op_effect_pos, {4, 0, 0, 0, 0, 0}},
        {"effect load without worker", op_effect_load, {0, 0, 3, 0, 0}},
        {"curve 6", op_sys_time_scale, {100, 200, 10, 6}},
        {"missing operands", op_var_set, {1, 2}},
        {"kind check 4", op_nop_kind_check, {0, 0, 0, 4}},
        {"range check 3", op_nop_range_check, {0, 3, 0, 0, 0, 0}},
    };
    auto before = std::make_unique<CSAVEDATA_GAME>();
    // The whole record is compared byte by byte after each case, so a handler that wrote part of a
    // range before noticing the bad end would be caught.
    std::memcpy(before.get(), savegame_get_record(), sizeof *before);
    // System flags are kept in a different record from the one compared byte by byte, so one word
    // of them is checked separately.
    int32_t sys_before = syssave_get_record()->flags_high[63];
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.op, c.args), 1) << c.what;
        EXPECT_EQ(std::memcmp(before.get(), savegame_get_record(), sizeof *before), 0) << c.what;
    }
    EXPECT_EQ(syssave_get_record()->flags_high[63], uint32_t(sys_before));
    // The 47-byte text fits a 48-byte slot.
    EXPECT_EQ(call(op_var_str_set, {0, 1}), 0);
    EXPECT_EQ(std::strlen(savegame_get_record()->summary[0]), 47u);
}

// Texts longer than their slot are cut, never inside a double-byte character, and the script goes on.
TEST_F(Frame, LongStringsAreCutToTheirSlots)
{
    // A slot needs one byte for its terminator. Text 2 has 48 bytes and keeps 47. Text 3 has a
    // double-byte character at bytes 46 and 47, so a cut at 47 would split it and 46 remain. In
    // the longer string slot that character fits and 63 bytes are kept.
    struct Case {
        VM_HANDLER op;
        int32_t string;
        size_t length;
    } cases[] = {{op_var_str_set, 2, 47}, {op_var_str_set, 3, 46}, {op_sys_str_slot, 3, 63}};
    for (const Case& c : cases) {
        ASSERT_EQ(call(c.op, {1, c.string}), 0);
        const char* slot = c.op == op_sys_str_slot ? savegame_get_record()->string_slots[1] : savegame_get_record()->summary[1];
        EXPECT_EQ(std::strlen(slot), c.length);
        EXPECT_EQ(slot[0], c.string == 2 ? 'y' : 'z');
    }
    EXPECT_EQ(savegame_get_record()->summary[2][0], 0);  // nothing ran over into the next text
}

TEST_F(Frame, KeyedRecords)
{
    std::vector<int32_t> out;
    // Keys 0 to 3 take the free records in order, so key and record index agree from here on; the
    // later checks by index depend on that.
    for (int key = 0; key < 4; ++key) ASSERT_EQ(call(op_var_record_set, {key, 0, 1, 2, 3, 4}), 0);
    // A result of -1 means that no record is free.
    EXPECT_EQ(var_record_find_free(), -1);
    EXPECT_EQ(call(op_var_record_set, {9, 0, 0, 0, 0, 0}), 1);  // all four in use
    ASSERT_EQ(call(op_var_record_set, {2, 1, 7, 7, 7, 7}), 0);  // same key reuses its record
    const VAR_RECORD& r2 = savegame_get_record()->records[2];
    EXPECT_EQ(r2.key, 2);
    EXPECT_EQ(std::strlen(r2.text), 47u);
    EXPECT_EQ(r2.values[3], 7);
    ASSERT_EQ(call(op_var_record_set, {3, 2, 0, 0, 0, 0}), 0);   // 48 bytes fit in 63
    // Clearing goes by key and frees the record for reuse, so the search for a free one now finds
    // index 1.
    EXPECT_EQ(call(op_var_record_clear, {1}), 0);
    EXPECT_EQ(var_record_find_free(), 1);
    EXPECT_EQ(savegame_get_record()->records[1].used, 0);
    // Key -1 clears all the records, after which the search starts again at index 0.
    EXPECT_EQ(call(op_var_record_clear, {-1}), 0);
    EXPECT_EQ(var_record_find_free(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(savegame_get_record()->records[i].used, 0);
}

TEST_F(Frame, TimersAndTheirWaits)
{
    std::vector<int32_t> out;
    // Unit 0, value 60 frames at 60 per second: the timer starts at 1,000 ms.
    ASSERT_EQ(call(op_timer_set, {3, 60, 0, 60}), 0);
    // The second operand picks the unit of the answer: 1 reads milliseconds and 0 reads frames at
    // the given rate.
    ASSERT_EQ(call(op_timer_get, {3, 1, 60}, &out), 0);
    EXPECT_EQ(out, std::vector<int32_t>{1000});
    // This advances the fake clock, which the timer counts by: 1,000 ms becomes 1,500 ms.
    clock_sleep_ms(500);
    ASSERT_EQ(call(op_timer_get, {3, 0, 60}, &out), 0);
    EXPECT_EQ(out, std::vector<int32_t>{90});  // 1,500 ms in frames

    // A script waiting with target -1 loops until the timer is expired, counting in ms (slot 2, timer 4)
    // or in frames (slot 3, timer 6).
    for (int slot : {2, 3}) {
        const int timer = slot == 2 ? 4 : 6;
        const std::string src = "game 173, " + std::to_string(timer) + ", 0, 1, 60\ngame 174, " +
                                std::to_string(timer) + ", -1, " + (slot == 2 ? "1" : "0") +
                                ", 60\nmov r0, 7\nend: wait 100000\njmp end\n";
        m.load(slot, src.c_str(), 2);
        // Far more time passes than an ordinary wait would need, yet the register must stay 0:
        // with target -1, elapsed time alone does not end the wait.
        for (int i = 0; i < 3; ++i) {
            m.step();
            clock_sleep_ms(100000);
        }
        EXPECT_EQ(m.r(slot, 0), 0) << slot;
        // Expiring the timer explicitly is what releases the script and lets it reach the move
        // into r0.
        script_timer_expire(timer);
        m.step();
        m.step();
        EXPECT_EQ(m.r(slot, 0), 7) << slot;
    }
    // Stopping with -1; a long session does not overflow the frame conversion.
    EXPECT_EQ(call(op_timer_set, {4, -1, 1, 60}), 0);
    ASSERT_EQ(call(op_timer_set, {5, 2000000000, 1, 60}), 0);
    // At 1000 frames per second the count equals the milliseconds, but multiplying 2,000,000,000
    // by 1000 on the way needs more than 32 bits.
    ASSERT_EQ(call(op_timer_get, {5, 0, 1000}, &out), 0);
    EXPECT_EQ(out, std::vector<int32_t>{2000000000});
}

TEST_F(Frame, SaveRequestWaitsForTheThumbnail)
{
    // With thumbnails on, the request is only recorded and a screenshot is asked for; the file is
    // written when the screenshot is processed.
    save_test_thumbnails(1);
    savegame_var_set(1, 42);
    EXPECT_EQ(call(op_sys_save_request, {3, 1}), 2);
    EXPECT_EQ(save_request_pending(), 1);
    EXPECT_EQ(screenshot_get_request(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save/game_003.sav"));
    screenshot_process();  // no capture service: the save still goes ahead
    EXPECT_EQ(save_request_pending(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/game_003.sav"));
    // The save also writes the system file, not just the numbered slot.
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/system.sav"));

    save_test_thumbnails(0);
    // Slot -1 stands for the configured reserved slot, so setting that to 0 makes the request land
    // in game_000.sav.
    cfg_get_saveload()->reserved_slot = 0;
    EXPECT_EQ(call(op_sys_save_request, {-1, 0}), 2);  // the quick slot, written at once
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/game_000.sav"));
    // The last argument selects the continue file, so the slot number 7 does not appear in the
    // file name.
    save_request(7, 0, 1);  // automatic: the continue file
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/continue.sav"));
}

TEST_F(Frame, SystemRequestsAndQueries)
{
    std::vector<int32_t> out;
    EXPECT_EQ(call(op_sys_mode_change, {105, 0}), 2);
    syssave_get_settings1()->screen_mode = 2;
    ASSERT_EQ(call(op_sys_info, {0}, &out), 0);
    EXPECT_EQ(out, std::vector<int32_t>{2});
    ASSERT_EQ(call(op_sys_info, {4}, &out), 0);
    EXPECT_EQ(out, std::vector<int32_t>{1});
    // An unknown query number is not an error; it pushes 0, so the script still finds one result
    // on the stack.
    ASSERT_EQ(call(op_sys_info, {77}, &out), 0);
    EXPECT_EQ(out, std::vector<int32_t>{0});
    ASSERT_EQ(call(op_sys_local_time, {}, &out), 0);
    ASSERT_EQ(out.size(), 6u);
    // The fake wall clock was set to 1700000000 seconds, which falls in November 2023, so the year
    // holds in any time zone.
    EXPECT_GE(out[0], 2023);
    ASSERT_EQ(call(op_cfg_range_info, {5}, &out), 0);
    EXPECT_EQ(out, (std::vector<int32_t>{-1, 0, 0, -1, 0}));
    KEYED_CONFIG& keyed = cfg_data()->keyed;
    keyed.count = 1;
    // The lookup needs both numbers to match, here 2 and 9, and pushes the eight values in their
    // stored order, negative ones included.
    keyed.records[0] = KEYED_RECORD{2, {}, 9, -1, {1, 2, 3, 4, 5, 6, 7, -8}};
    ASSERT_EQ(call(op_cfg_table_info, {2, 9}, &out), 0);
    EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, -8}));
    // Kind 3 is the last accepted value, next to the rejected 4 in the bad-operand cases.
    EXPECT_EQ(call(op_nop_kind_check, {0, 0, 0, 3}), 2);
    EXPECT_EQ(call(op_nop_range_check, {0, -2, 0, 0, 0, 0}), 0);
    EXPECT_EQ(call(op_nop_pop5, {1, 2, 3, 4, 5}, &out), 0);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(call(op_effect_pos, {1, 3, 4, 5, 0, 0}), 0);
    int32_t track = 0;
    // The effect records are read as raw bytes, so memcpy avoids alignment trouble. Each takes 32
    // bytes, which puts the second word of record 1 at offset 36.
    std::memcpy(&track, savegame_get_record()->effect_records + 32 + 4, 4);
    EXPECT_EQ(track, 3);
    // Operands 0, 0 reach record 1 as well; a cleared record has -1 in its first word.
    ASSERT_EQ(call(op_effect_clear, {0, 0}), 0);
    int32_t entry = 0;
    std::memcpy(&entry, savegame_get_record()->effect_records + 32, 4);
    EXPECT_EQ(entry, -1);
}

TEST_F(Frame, ProgramsRunOnlyFromTheDataFolder)
{
    std::filesystem::create_directories(dir.path() + "/base/tools");
    std::string prog = dir.path() + "/base/tools/run.sh";
    // The unusual exit status 5 lets the test tell a real program result from a default 0.
    testsupport::write_file(prog, "#!/bin/sh\nexit 5\n");
    chmod(prog.c_str(), 0755);
    // This program exists and is executable, so its refusal below comes from where it lies and not
    // from a failed start.
    testsupport::write_file(dir.path() + "/outside.sh", "#!/bin/sh\nexit 0\n");
    chmod((dir.path() + "/outside.sh").c_str(), 0755);
    fs_set_module_dir(dir.path().c_str());
    // The first path uses a backslash and must still find tools/run.sh under the base folder. The
    // last two try to leave that folder, by a parent step and by an absolute path.
    m.load(3, ".string \"tools\\\\run.sh\"\n.string \"a b\"\n.string \"..\\\\outside.sh\"\n.string \"/bin/sh\"\nret\n");
    // The call helper uses thread 0 with its own string table; these string indexes belong to
    // thread 3, so the operands are pushed there.
    auto run = [&](int path_index, std::vector<int32_t>* out) {
        SCRIPT_THREAD& t = m.t(3);
        t.st.depth = 0;
        t.st.stack[t.st.depth++] = path_index;
        t.st.stack[t.st.depth++] = 1;
        int r = op_sys_exec(m.vm.get(), &t);
        out->assign(t.st.stack, t.st.stack + t.st.depth);
        return r;
    };
    std::vector<int32_t> out;
    ASSERT_EQ(run(0, &out), 0);
    EXPECT_EQ(out, std::vector<int32_t>{5});
    EXPECT_EQ(run(2, &out), 1);
    EXPECT_EQ(run(3, &out), 1);
    // The module directory is global, so it is put back before the next test.
    fs_set_module_dir(nullptr);
}

// The wiring hands the instructions the shell's frame timer and main window: the frame-timer instruction
// switches the timer's no-skip mode and resets it, and a program the script runs hides the window while it
// runs and draws it again after.
TEST_F(Frame, TheShellsTimerAndWindowReachTheInstructions)
{
    // The callbacks capture nothing, so the list they append to must be static. It outlives the
    // test body and is cleared first in case the test is repeated.
    static std::vector<int> calls;  // 0/1 the window hidden/shown, 2 drawn again
    calls.clear();
    CFRAME_TIMER timer{};
    frame_timer_init(&timer, 60.0f, 30.0f);
    GAME_LAYER_SHELL shell{};
    shell.frame_timer = &timer;
    shell.show_window = [](int show) { calls.push_back(show); };
    shell.refresh_display = [] { calls.push_back(2); };
    game_layer_wire(&shell);

    ASSERT_EQ(call(op_sys_frame_timer, {1}), 0);
    EXPECT_EQ(timer.no_skip, 1);
    // A nonzero delta is planted so that the reset by operand 2 is visible.
    timer.delta = 3.0f;
    ASSERT_EQ(call(op_sys_frame_timer, {2}), 0);
    EXPECT_EQ(timer.delta, 0.0f);
    ASSERT_EQ(call(op_sys_frame_timer, {0}), 0);
    EXPECT_EQ(timer.no_skip, 0);

    std::filesystem::create_directories(dir.path() + "/base");
    const std::string prog = dir.path() + "/base/run.sh";
    testsupport::write_file(prog, "#!/bin/sh\nexit 0\n");
    chmod(prog.c_str(), 0755);
    fs_set_module_dir(dir.path().c_str());
    m.load(3, ".string \"run.sh\"\n.string \"\"\nret\n");
    SCRIPT_THREAD& t = m.t(3);
    t.st.depth = 0;
    t.st.stack[t.st.depth++] = 0;
    t.st.stack[t.st.depth++] = 1;
    EXPECT_EQ(op_sys_exec(m.vm.get(), &t), 0);
    // The order is the point: hide before the program, show after it, and draw only once the
    // window is back.
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
    fs_set_module_dir(nullptr);
    frame_timer_term(&timer);
}
