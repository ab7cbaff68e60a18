// Threads, children, events, the step loop and the saved state, on images loaded as loose files.
#include <cstring>

#include "platform/fs.h"
#include "tests/engine/script/vm_fixture.h"
#include "tests/support/test_support.h"

namespace {

std::u16string engine_folder(const std::string& native)
{
    std::u16string out;
    EXPECT_TRUE(fs_engine_path(native + "/", &out));
    return out;
}

struct FileVm : testsupport::TempDir, VmFixture {
    FileVm() : VmFixture(engine_folder(path())) {}
    void write(const std::string& name, const std::string& src)
    {
        std::vector<uint8_t> image = assemble(src);
        ASSERT_TRUE(testsupport::write_file(file(name), image.data(), image.size()));
    }
    int start(int slot, const std::string& name, const std::string& src, int priority = 2, int focus = 1)
    {
        write(name, src);
        return vm_load_thread(vm.get(), slot, name.c_str(), -1, priority, focus);
    }
    // Occupies slots first..last with threads that wait for ever.
    void fill(int first, int last)
    {
        for (int i = first; i <= last; ++i) load(i, "wait 100000\n");
    }
};

TEST(ScriptLoader, LoadsLooseImagesAndRefusesBadOnes)
{
    FileVm f;
    ASSERT_EQ(f.start(0, "main.scr", "trace \"a\"\n trace \"bc\"\n ret\n"), 0);
    EXPECT_EQ(f.t(0).code_size, 13);
    EXPECT_EQ(f.t(0).string_count, 2);
    EXPECT_STREQ(vm_script_string(f.vm.get(), &f.t(0), 1), "bc");
    EXPECT_EQ(vm_script_string(f.vm.get(), &f.t(0), 2), nullptr);
    EXPECT_EQ(vm_script_string(f.vm.get(), &f.t(0), -1), nullptr);
    char name[64];
    int index = 0;
    vm_thread_script(f.vm.get(), 0, name, &index);
    EXPECT_STREQ(name, "main.scr");
    EXPECT_EQ(index, -1);
    EXPECT_EQ(vm_get_focus_thread(f.vm.get()), 0);
    EXPECT_EQ(vm_load_thread(f.vm.get(), 0, "main.scr", -1, 2, 0), 1);  // occupied

    std::vector<uint8_t> good = assemble("trace \"a\"\n trace \"bc\"\n ret\n");
    auto patched = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 47)},
        {"code beyond the body", patched(8, 1000)},
        {"negative code size", patched(8, -1)},
        {"string data beyond the body", patched(12, 1000)},
        {"table beyond the body", patched(16, 12)},
        {"cut off", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    for (const Bad& b : bad) {
        ASSERT_TRUE(testsupport::write_file(f.file("bad.scr"), b.bytes.data(), b.bytes.size()));
        EXPECT_EQ(vm_load_thread(f.vm.get(), 3, "bad.scr", -1, 2, 0), 1) << b.what;
        EXPECT_EQ(f.t(3).buffer, nullptr) << b.what;
        EXPECT_EQ(f.vm->state.names[3].name[0], 0) << b.what;
    }
    // A string offset outside the string data gives no string; a table size of 10 holds two strings.
    std::vector<uint8_t> odd = patched(48 + 13 + 5 + 4, 99);
    int32_t ten = 10;
    std::memcpy(odd.data() + 16, &ten, 4);
    odd.insert(odd.end(), {0, 0});
    ASSERT_TRUE(testsupport::write_file(f.file("odd.scr"), odd.data(), odd.size()));
    ASSERT_EQ(vm_load_thread(f.vm.get(), 3, "odd.scr", -1, 2, 0), 0);
    EXPECT_EQ(f.t(3).string_count, 2);
    EXPECT_STREQ(vm_script_string(f.vm.get(), &f.t(3), 0), "a");
    EXPECT_EQ(vm_script_string(f.vm.get(), &f.t(3), 1), nullptr);

    for (const char* name : {"missing.scr", "..\\main.scr", "sub\\..\\..\\x", "\\etc\\passwd", "C:x.scr"})
        EXPECT_EQ(vm_load_thread(f.vm.get(), 4, name, -1, 2, 0), 1) << name;
}

TEST(ScriptThreads, ChildCallRunsAtOnceAndHandsArgumentsBack)
{
    FileVm f;
    f.write("child.scr", "mov r0, 9\n add ar0, 5\n ret\n");
    f.fill(1, 6);
    ASSERT_EQ(f.start(0, "main.scr", "mov ar0, 1\n mov r0, 3\n call_script \"child.scr\", -1\n mov r1, ar0\n wait 100\n"),
              0);
    EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.r(0, 1), 6);  // ar0 came back, the next instruction ran in the same step
    EXPECT_EQ(f.r(0, 0), 3);
    EXPECT_EQ(f.t(7).buffer, nullptr);
    EXPECT_EQ(f.t(0).st.flags & VM_FLAG_SUSPENDED, 0);
    EXPECT_EQ(vm_get_focus_thread(f.vm.get()), 0);

    // A child that cannot start leaves the caller running and the focus where it was.
    FileVm g;
    ASSERT_EQ(g.start(0, "main.scr", "call_script \"missing.scr\", -1\n"), 0);
    EXPECT_EQ(g.step(), 1);
    EXPECT_EQ(g.t(0).st.flags, 0);
    EXPECT_EQ(vm_get_focus_thread(g.vm.get()), 0);
}

TEST(ScriptThreads, StartForkAndKill)
{
    FileVm f;
    f.write("worker.scr", "add r1, 1\n wait 100\n");
    ASSERT_EQ(f.start(0, "main.scr",
                      "mov r1, 10\n start_script 5, \"worker.scr\", -1, 3\n fork 6, forked, -1\n wait -1\n"
                      " start_script 5, \"worker.scr\", -1, 3\n wait 100\n"
                      "forked: mov r2, 1\n wait 100\n"),
              0);
    EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.t(1).st.id, 5);
    EXPECT_EQ(f.t(1).st.parent, 0);
    EXPECT_EQ(f.r(1, 1), 11);  // registers copied, then ran in the priority-3 pass
    EXPECT_EQ(f.t(2).st.id, 6);
    EXPECT_EQ(f.t(2).st.parent, -1);
    EXPECT_EQ(f.t(2).st.priority, 2);
    EXPECT_EQ(f.r(2, 2), 1);
    char name[64];
    vm_thread_script(f.vm.get(), 2, name, nullptr);
    EXPECT_STREQ(name, "main.scr");
    // Starting id 5 again replaces the live one in its slot.
    f.t(1).st.regs[1] = 0;
    EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.t(1).st.id, 5);
    EXPECT_EQ(f.r(1, 1), 11);
    EXPECT_EQ(vm_find_thread(f.vm.get(), 6), 2);

    // Killing by id -1 reaches every thread without an id.
    f.t(1).st.parent_id = 3;
    vm_kill_by_id(f.vm.get(), -1);
    EXPECT_EQ(f.t(0).buffer, nullptr);
    EXPECT_EQ(f.t(2).buffer, nullptr);  // parent id -1
    EXPECT_NE(f.t(1).buffer, nullptr);  // id 5, parent id 3
}

// A thread that forks or starts a script with its own id (or its parent's) is replaced: the new thread
// takes the freed slot and runs from the next step, and the step goes on with the other threads.
TEST(ScriptThreads, StartingWithTheOwnIdRestartsTheThread)
{
    {
        VmFixture f;
        f.load(0, "mov r3, 7\n fork 6, x, 2\n mov r4, 1\n wait 100\nx: mov r5, 9\n wait 100\n");
        f.t(0).st.id = 6;
        f.load(2, "mov r1, 1\n wait 100\n");
        EXPECT_EQ(f.step(), 2);
        EXPECT_EQ(f.r(2, 1), 1);  // the step went on
        ASSERT_NE(f.t(0).buffer, nullptr);
        EXPECT_EQ(f.t(0).st.id, 6);
        EXPECT_EQ(f.r(0, 3), 7);  // the copy's registers
        EXPECT_EQ(f.r(0, 4), 0);  // the old thread ended at the fork
        EXPECT_EQ(f.r(0, 5), 0);
        EXPECT_EQ(f.t(1).buffer, nullptr);
        EXPECT_EQ(f.step(), 2);
        EXPECT_EQ(f.r(0, 5), 9);
    }
    {
        // A child forking with its parent's id ends both; the new thread takes the parent's slot.
        VmFixture f;
        f.load(0, "wait 100\n");
        f.t(0).st.id = 5;
        f.load(1, "fork 5, x, 2\n mov r4, 1\n wait 100\nx: mov r5, 9\n wait 100\n");
        f.t(1).st.parent_id = 5;
        EXPECT_EQ(f.step(), 2);
        EXPECT_EQ(f.t(1).buffer, nullptr);
        EXPECT_EQ(f.t(0).st.id, 5);
        EXPECT_EQ(f.step(), 2);
        EXPECT_EQ(f.r(0, 5), 9);
        EXPECT_EQ(f.r(0, 4), 0);
    }
    {
        FileVm f;
        f.write("worker.scr", "add r1, 1\n wait 100\n");
        ASSERT_EQ(f.start(0, "main.scr", "mov r1, 10\n start_script 5, \"worker.scr\", -1, 2\n mov r2, 1\n wait 100\n"), 0);
        f.t(0).st.id = 5;
        EXPECT_EQ(f.step(), 2);
        char name[64];
        vm_thread_script(f.vm.get(), 0, name, nullptr);
        EXPECT_STREQ(name, "worker.scr");
        EXPECT_EQ(f.t(0).st.id, 5);
        EXPECT_EQ(f.t(0).st.parent, -1);
        EXPECT_EQ(f.r(0, 2), 0);
        EXPECT_EQ(f.step(), 2);
        EXPECT_EQ(f.r(0, 1), 11);  // registers carried over, then the new script ran
        // A script that cannot be loaded changes nothing: the thread goes on.
        ASSERT_EQ(vm_find_thread(f.vm.get(), 5), 0);
    }
    {
        FileVm f;
        ASSERT_EQ(f.start(0, "main.scr", "start_script 5, \"missing.scr\", -1, 2\n wait 100\n"), 0);
        f.t(0).st.id = 5;
        EXPECT_EQ(f.step(), 1);
        EXPECT_NE(f.t(0).buffer, nullptr);
        EXPECT_EQ(f.t(0).st.id, 5);
    }
}

TEST(ScriptThreads, KilledSlotIsReusedOnlyInTheNextStep)
{
    VmFixture f;
    f.load(1, "ret\n", 1);
    f.t(1).st.id = 5;  // a thread with an id ends itself
    f.load(0, "fork 6, x, 2\n wait -1\n fork 7, x, 2\n wait 100\nx: wait 100\n");
    EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.t(1).buffer, nullptr);
    EXPECT_EQ(f.t(2).st.id, 6);
    EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.t(1).st.id, 7);
}

TEST(ScriptThreads, ReturnToAStaleParentTouchesNobody)
{
    // The child's parent (id 3) was killed and another thread took its slot.
    VmFixture f;
    f.load(0, "wait 100\n");
    f.t(0).st.flags = VM_FLAG_SUSPENDED;
    f.load(1, "mov ar0, 9\n ret\n", 2, true);
    f.t(1).st.parent = 0;
    f.t(1).st.parent_id = 3;
    EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.t(1).buffer, nullptr);
    EXPECT_EQ(f.t(0).st.flags, VM_FLAG_SUSPENDED);
    EXPECT_EQ(f.r(0, 16), 0);
    EXPECT_EQ(vm_get_focus_thread(f.vm.get()), -1);
}

int end_step_handler(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    t->st.regs[0]++;
    return VM_YIELD_END_STEP;
}

std::vector<int> g_order;

int record_handler(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    g_order.push_back(t->index);
    return 0;
}

int sum_handler(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t a[3];
    if (vm_pop_args(vm, t, a, 3)) return VM_ERROR;
    t->st.regs[0] = a[0] * 100 + a[1] * 10 + a[2];
    int32_t out[2] = {7, 8};
    return vm_push_results(vm, t, out, 2);
}

// Waits until r5 reaches 3, as the game's waiting instructions do: back over its own push and exec.
int wait_handler(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t v;
    if (vm_pop_args(vm, t, &v, 1)) return VM_ERROR;
    if (++t->st.regs[5] < v) {
        vm_move_pc(vm, t, -12);
        return VM_YIELD;
    }
    return 0;
}

TEST(ScriptSteps, GameHandlersRegisterAndFollowTheConvention)
{
    VmFixture f;
    f.load(0, "game 100, 1, 2, r1\n pop r2\n pop r3\n game 101, 3\n mov r6, 1\n wait 100\n");
    f.t(0).st.regs[1] = 3;
    EXPECT_EQ(f.step(), 1);  // 100 is not registered yet
    ASSERT_EQ(vm_register_opcode(f.vm.get(), 100, sum_handler), 0);
    ASSERT_EQ(vm_register_opcode(f.vm.get(), 101, wait_handler), 0);
    EXPECT_EQ(vm_register_opcode(f.vm.get(), 256, sum_handler), 1);
    f.t(0).st.pc = 0;
    f.t(0).st.depth = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.r(0, 0), 123);
    EXPECT_EQ(f.r(0, 2), 8);
    EXPECT_EQ(f.r(0, 3), 7);
    EXPECT_EQ(f.r(0, 5), 3);
    EXPECT_EQ(f.r(0, 6), 1);
    EXPECT_EQ(f.t(0).st.depth, 0);
}

TEST(ScriptSteps, PassesPrioritiesAndStepEnds)
{
    VmFixture f;
    f.load(0, "wait 100\n", 5);
    EXPECT_EQ(f.step(), 0);  // priority 5 never runs

    // Passes run priority 0 first, slots in order within a pass.
    VmFixture g;
    vm_register_opcode(g.vm.get(), 150, record_handler);
    const int priorities[] = {4, 0, 2, 0, 3};
    for (int i = 0; i < 5; ++i) g.load(i, "exec 150\n wait 100\n", priorities[i]);
    g_order.clear();
    EXPECT_EQ(g.step(), 2);
    EXPECT_EQ(g_order, (std::vector<int>{1, 3, 2, 4, 0}));

    // Result 4 ends the step at once; later threads wait for the next step.
    VmFixture h;
    vm_register_opcode(h.vm.get(), 150, end_step_handler);
    h.load(0, "exec 150\n wait 100\n");
    h.load(1, "mov r0, 1\n wait 100\n");
    int word = -1;
    EXPECT_EQ(h.step(1.0f, 0, 0, &word), 2);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(h.r(0, 0), 1);
    EXPECT_EQ(h.r(1, 0), 0);
    EXPECT_EQ(h.step(), 2);
    EXPECT_EQ(h.r(1, 0), 1);
}

TEST(ScriptSteps, InterruptsServeOnceAndWaitsStillHold)
{
    VmFixture f;
    f.load(0, "set_interrupt handler\n wait 3\n mov r1, 1\n wait 100\nhandler: add r0, 1\n wait 100\n");
    f.step();
    f.step(1.0f, 0, 1);  // pc moved, but the wait still holds
    EXPECT_EQ(f.r(0, 0), 0);
    EXPECT_EQ(f.t(0).st.interrupt_address, 0);
    f.step();
    f.step();
    EXPECT_EQ(f.r(0, 0), 0);
    f.step();
    EXPECT_EQ(f.r(0, 0), 1);
    EXPECT_EQ(f.r(0, 1), 0);
}

TEST(ScriptEvents, JumpCallAndSpawn)
{
    FileVm f;
    f.vm->default_name[0] = 0;
    vm_set_default_script(f.vm.get(), "main.scr");
    ASSERT_EQ(f.start(0, "main.scr",
                      "mov r1, 4\n wait 100000\n"
                      "jumped: mov r2, 1\n wait 100000\n"
                      "sub: mov r3, 1\n mov ar3, 1\n ret\n"),
              0);
    f.step();
    // A jump event resumes a paused, waiting thread at the address in its next turn.
    vm_set_paused(f.vm.get(), 0, 1);
    EXPECT_EQ(vm_post_jump(f.vm.get(), 17, -1), 0);
    f.step();
    EXPECT_EQ(f.r(0, 2), 1);
    EXPECT_EQ(f.t(0).st.flags, 0);

    // A call event runs the subroutine in a child copy with the registers, and hands nothing back.
    EXPECT_EQ(vm_post_call(f.vm.get(), 34, 0), 1);
    int word = -1;
    EXPECT_EQ(f.step(1.0f, 0, 0, &word), 2);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(f.r(0, 3), 0);
    EXPECT_EQ(f.r(0, 19), 0);
    EXPECT_EQ(f.t(0).st.flags, 0);
    EXPECT_EQ(vm_get_focus_thread(f.vm.get()), 0);

    // A spawn starts the default script's entry as a new thread with an id (loose file: index -1).
    EXPECT_EQ(vm_post_spawn(f.vm.get(), 997, 0, -1, 3, -1), 0);
    f.step();
    int s = vm_find_thread(f.vm.get(), 997);
    ASSERT_GT(s, 0);
    EXPECT_EQ(f.t(s).st.parent, 0);
    EXPECT_EQ(f.t(s).st.priority, 3);
    EXPECT_EQ(f.r(s, 1), 4);

    // The queue holds two events; a third is dropped, and so is an untargeted post without a focus.
    EXPECT_EQ(vm_post_jump(f.vm.get(), 0, 0), 1);
    EXPECT_EQ(vm_post_jump(f.vm.get(), 0, 0), 1);
    EXPECT_EQ(vm_post_jump(f.vm.get(), 0, 0), -1);
    vm_set_focus_thread(f.vm.get(), -1);
    EXPECT_EQ(vm_post_call(f.vm.get(), 0, -1), -1);
    EXPECT_EQ(vm_call_script(f.vm.get(), "main.scr", -1, 1), 1);
}

// The child copy of a call event knows its parent by slot and by id, as a child started by opcode 38 does.
TEST(ScriptEvents, CallEventChildCarriesItsParentsId)
{
    FileVm f;
    ASSERT_EQ(f.start(0, "main.scr", "wait 100000\n"), 0);
    f.t(0).st.id = 42;
    f.step();
    EXPECT_EQ(vm_post_call(f.vm.get(), 0, 0), 1);  // the child waits at address 0 too
    f.step();
    ASSERT_NE(f.t(1).buffer, nullptr);
    EXPECT_EQ(f.t(1).st.parent, 0);
    EXPECT_EQ(f.t(1).st.parent_id, 42);
}

TEST(ScriptEvents, FailedCallsLeaveNoThreadSuspended)
{
    FileVm f;
    ASSERT_EQ(f.start(0, "main.scr", "wait 1\n mov r0, 1\n wait 100\n"), 0);
    vm_set_default_script(f.vm.get(), "gone.scr");
    f.vm->state.names[0].name[0] = 'x';  // the thread's own script can no longer be loaded
    EXPECT_EQ(vm_post_call(f.vm.get(), 0, -1), 0);
    EXPECT_EQ(vm_post_spawn(f.vm.get(), 5, 0, 3, 2, -1), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.r(0, 0), 1);
    EXPECT_EQ(f.t(0).st.flags, 0);
    EXPECT_EQ(vm_get_focus_thread(f.vm.get()), 0);
    EXPECT_EQ(f.t(1).buffer, nullptr);
    EXPECT_EQ(vm_call_script(f.vm.get(), "", -1, 1), 1);
    EXPECT_EQ(f.t(0).st.flags, 0);
}

TEST(ScriptEvents, ModalCallSuspendsEveryoneAndNotifies)
{
    FileVm f;
    f.write("label.scr", "wait -1\n mov ar2, 7\n ret\n");
    ASSERT_EQ(f.start(0, "main.scr", "wait 2\n add r0, 1\n wait 100\n"), 0);
    f.load(1, "add r0, 1\n wait -1\n jmp 0\n", 2);
    f.step();
    EXPECT_EQ(vm_call_script(f.vm.get(), "label.scr", -1, 1), 2);
    EXPECT_EQ(vm_get_focus_thread(f.vm.get()), 2);
    EXPECT_EQ(f.t(1).st.waiting_for, 0);
    EXPECT_EQ(f.t(0).st.pc, 0);  // the interrupted instruction runs again
    int word = 0;
    EXPECT_EQ(f.step(1.0f, 0, 0, &word), 2);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(f.r(1, 0), 1);  // held
    EXPECT_EQ(f.step(1.0f, 0, 0, &word), 2);
    EXPECT_EQ(word, 1);
    EXPECT_EQ(f.r(0, 18), 7);
    EXPECT_EQ(vm_get_focus_thread(f.vm.get()), 0);
    EXPECT_EQ(f.t(1).st.flags, 0);
    EXPECT_EQ(f.step(), 2);
    EXPECT_EQ(f.r(1, 0), 2);
}

TEST(ScriptState, SaveAndRestoreRoundTrip)
{
    FileVm f;
    f.write("child.scr", "wait 5\n add ar0, 1\n ret\n");
    f.fill(0, 4);
    f.fill(6, 8);
    ASSERT_EQ(f.start(5, "main.scr", "mov r4, 44\n push1 77\n call_script \"child.scr\", -1\n wait 100\n"), 0);
    f.step();
    ASSERT_EQ(f.t(9).st.parent, 5);
    std::vector<uint8_t> saved(sizeof(SCRIPT_STATE));
    vm_save_state(f.vm.get(), saved.data());
    int32_t focus;
    std::memcpy(&focus, saved.data(), 4);
    EXPECT_EQ(focus, 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data()) + 4 + 9 * 66), "child.scr");

    FileVm g;
    g.write("main.scr", "mov r4, 44\n push1 77\n call_script \"child.scr\", -1\n wait 100\n");
    g.write("child.scr", "wait 5\n add ar0, 1\n ret\n");
    g.write("mem.scr", "wait 100000\n");
    ASSERT_EQ(vm_restore_state(g.vm.get(), saved.data()), 0);
    EXPECT_EQ(g.t(9).st.parent, 5);
    EXPECT_NE(g.t(5).st.flags & VM_FLAG_SUSPENDED, 0);
    EXPECT_EQ(g.r(5, 4), 44);
    EXPECT_EQ(g.t(5).st.depth, 1);
    EXPECT_EQ(vm_get_focus_thread(g.vm.get()), 9);
    for (int i = 0; i < 6; ++i) g.step();
    EXPECT_EQ(g.r(5, 16), 1);
    EXPECT_EQ(g.t(9).buffer, nullptr);
    EXPECT_EQ(vm_get_focus_thread(g.vm.get()), 5);
}

TEST(ScriptState, BadStatesChangeNothing)
{
    FileVm f;
    f.write("main.scr", "wait 100\n");
    ASSERT_EQ(vm_load_thread(f.vm.get(), 0, "main.scr", -1, 2, 1), 0);
    std::vector<uint8_t> good(sizeof(SCRIPT_STATE));
    vm_save_state(f.vm.get(), good.data());
    vm_kill_all(f.vm.get());

    auto with = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(*reinterpret_cast<SCRIPT_STATE*>(b.data()));
        return b;
    };
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"focus 64", with([](SCRIPT_STATE& s) { s.focus = 64; })},
        {"unterminated name", with([](SCRIPT_STATE& s) { std::memset(s.names[3].name, 'a', 64); })},
        {"name outside the base", with([](SCRIPT_STATE& s) { std::strcpy(s.names[3].name, "..\\main.scr"); })},
        {"absolute name", with([](SCRIPT_STATE& s) { std::strcpy(s.names[3].name, "\\main.scr"); })},
        {"missing script", with([](SCRIPT_STATE& s) { std::strcpy(s.names[3].name, "gone.scr"); })},
        {"stack depth", with([](SCRIPT_STATE& s) { s.threads[0].depth = 33; })},
        {"event count", with([](SCRIPT_STATE& s) { s.threads[0].event_count = 3; })},
        {"event thread", with([](SCRIPT_STATE& s) {
             s.threads[0].event_count = 1;
             s.threads[0].events[0].targeted = 1;
             s.threads[0].events[0].thread = 64;
         })},
        {"parent", with([](SCRIPT_STATE& s) { s.threads[0].parent = 64; })},
        {"waiting for", with([](SCRIPT_STATE& s) { s.threads[0].waiting_for = -2; })},
    };
    // An occupied slot also fails the restore and leaves that thread as it was.
    ASSERT_EQ(vm_load_thread(f.vm.get(), 0, "main.scr", -1, 2, 1), 0);
    f.t(0).st.regs[1] = 5;
    std::vector<uint8_t> before(sizeof(SCRIPT_STATE));
    vm_save_state(f.vm.get(), before.data());
    EXPECT_EQ(vm_restore_state(f.vm.get(), good.data()), 1);
    for (const Bad& b : bad) {
        EXPECT_EQ(vm_restore_state(f.vm.get(), b.bytes.data()), 1) << b.what;
        std::vector<uint8_t> after(sizeof(SCRIPT_STATE));
        vm_save_state(f.vm.get(), after.data());
        EXPECT_EQ(after, before) << b.what;
    }
    vm_kill_all(f.vm.get());
    EXPECT_EQ(vm_restore_state(f.vm.get(), good.data()), 0);
    EXPECT_NE(f.t(0).buffer, nullptr);
}

TEST(ScriptState, ThreadsAtAddressesOutsideTheirCodeAreSavedAndLoadedAsTheyAre)
{
    // A fork to an address before the code, at a priority whose pass never comes, and an interrupt address
    // before the code: the machine holds them until the thread runs, so a save must carry them.
    FileVm f;
    ASSERT_EQ(f.start(0, "main.scr", "fork 7, -5, 9\n set_interrupt -3\n wait 100\n"), 0);
    EXPECT_EQ(f.step(), 2);
    std::vector<uint8_t> saved(sizeof(SCRIPT_STATE));
    vm_save_state(f.vm.get(), saved.data());
    EXPECT_EQ(vm_validate_state(saved.data()), 0);

    FileVm g;
    g.write("main.scr", "fork 7, -5, 9\n set_interrupt -3\n wait 100\n");
    ASSERT_EQ(vm_restore_state(g.vm.get(), saved.data()), 0);
    const int forked = vm_find_thread(g.vm.get(), 7);
    ASSERT_GE(forked, 0);
    EXPECT_EQ(g.t(forked).st.pc, -5);
    // Once it runs, its step ends with an error, as it would have in the saved machine.
    g.t(forked).st.priority = 2;
    EXPECT_EQ(g.step(), 1);
}

}  // namespace
