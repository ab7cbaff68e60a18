// The per-frame step loop, the thread event queues and the game-side calls into the machine.
#include "engine/script/script_vm.h"

#include <cstring>

// Runs the loaded script threads once per frame and lets the game push work into them.
// vm_run_frame visits the slots in priority passes, drains a thread's event queue, then alternates
// between run_direct, which executes simple opcodes in place, and the handler table, until the
// thread yields, waits or is suspended. The vm_post functions only queue events for the loop to
// process on a later visit, while vm_call_script loads a child at once and uses next_request to
// send the loop to it. These paths share the thread slots, the focus index and the ran flags.
static bool is_live(CSCRIPT_VM* vm, int i)
{
    return i >= 0 && i < VM_THREAD_COUNT && vm->threads[i].buffer != nullptr;
}

// The 16 registers from VM_AR_BASE are copied in either case, the first 16 only on request:
// children made from events get both blocks, those of vm_call_script just the second.
static void copy_registers(SCRIPT_THREAD* dst, const SCRIPT_THREAD* src, bool with_working)
{
    if (with_working) std::memcpy(dst->st.regs, src->st.regs, sizeof(int32_t) * 16);
    std::memcpy(dst->st.regs + VM_AR_BASE, src->st.regs + VM_AR_BASE, sizeof(int32_t) * 16);
}

// A thread that is already suspended keeps its old waiting_for, so a later vm_release_waiters for
// this index leaves threads that were stopped for another index alone.
void vm_suspend_all_for(CSCRIPT_VM* vm, int index)
{
    for (SCRIPT_THREAD& t : vm->threads) {
        if (t.buffer && !(t.st.flags & VM_FLAG_SUSPENDED)) {
            t.st.flags = int16_t(t.st.flags | VM_FLAG_SUSPENDED);
            t.st.waiting_for = index;
        }
    }
}

void vm_release_waiters(CSCRIPT_VM* vm, int index)
{
    for (SCRIPT_THREAD& t : vm->threads) {
        if (t.buffer && (t.st.flags & VM_FLAG_SUSPENDED) && t.st.waiting_for == index) {
            t.st.flags = int16_t(t.st.flags & ~VM_FLAG_SUSPENDED);
            t.st.waiting_for = -1;
        }
    }
}

// Appends an event; a full queue or a missing focus thread drops it (-1).
static int post_event(CSCRIPT_VM* vm, int thread, SCRIPT_EVENT ev)
{
    // The focus picks the queue now, but an untargeted jump or call looks the focus up again when
    // it is processed, so a focus change in between can redirect it.
    int target = thread == -1 ? vm->block->focus : thread;
    if (target < 0 || target >= VM_THREAD_COUNT) return -1;
    SCRIPT_THREAD_STATE& st = vm->threads[target].st;
    if (st.event_count < 0 || st.event_count >= 2) return -1;
    ev.targeted = thread == -1 ? 0 : 1;
    ev.thread = uint8_t(thread == -1 ? 0 : thread);
    st.events[st.event_count++] = ev;
    return ev.targeted;
}

int vm_post_jump(CSCRIPT_VM* vm, int address, int thread)
{
    SCRIPT_EVENT ev{};
    ev.kind = VM_EVENT_JUMP;
    ev.address = address;
    return post_event(vm, thread, ev);
}

int vm_post_call(CSCRIPT_VM* vm, int address, int thread)
{
    SCRIPT_EVENT ev{};
    ev.kind = VM_EVENT_CALL;
    ev.address = address;
    return post_event(vm, thread, ev);
}

int vm_post_spawn(CSCRIPT_VM* vm, int id, int extra, int script_index, int priority, int thread)
{
    SCRIPT_EVENT ev{};
    ev.kind = VM_EVENT_SPAWN;
    ev.id = int16_t(id);
    ev.extra = uint8_t(extra);
    ev.address = script_index;
    ev.priority = uint8_t(priority);
    return post_event(vm, thread, ev);
}

// Call event: runs a subroutine of the target's script in a child copy. The slot is found and the script
// loaded before the target is suspended, so a failed start leaves the target running.
static int event_call(CSCRIPT_VM* vm, const SCRIPT_EVENT& ev)
{
    int target = ev.targeted ? ev.thread : vm->block->focus;
    if (!is_live(vm, target)) return 1;
    // The loop skips a slot whose ran flag is set until the next frame, so only a slot with a
    // clear flag is taken.
    int slot = vm_free_slot(vm, 1);
    if (slot < 0) return 1;
    SCRIPT_THREAD* tt = &vm->threads[target];
    char name[VM_NAME_SIZE];
    std::memcpy(name, vm->block->names[target].name, VM_NAME_SIZE);
    if (vm_load_thread(vm, slot, name, vm->block->names[target].index, tt->st.priority, 0)) return 1;
    tt->st.flags = int16_t(tt->st.flags | VM_FLAG_SUSPENDED);
    if (!ev.targeted) vm->block->focus = slot;
    SCRIPT_THREAD* c = &vm->threads[slot];
    // Loading has reset the child's state, so registers, parent link and pc must be set after it.
    // The pc set last makes the child begin at the subroutine.
    copy_registers(c, tt, true);
    c->st.parent = int16_t(target);
    c->st.parent_id = tt->st.id;
    c->st.no_copy_back = 1;
    c->st.pc = ev.address;
    return 0;
}

// Starts a child of the default script beside its parent. Unlike event_call it suspends nobody and
// leaves the focus alone. The parent is the targeted thread or, for an untargeted event, the
// thread whose queue held it.
int vm_spawn_from_event(CSCRIPT_VM* vm, SCRIPT_THREAD* t, const SCRIPT_EVENT* ev)
{
    int parent = ev->targeted ? ev->thread : t->index;
    if (parent < 0 || parent >= VM_THREAD_COUNT) return 1;
    int slot = vm_free_slot(vm, 1);
    if (slot < 0) return 1;
    if (vm_load_thread(vm, slot, vm->default_name, ev->address, 2, 0)) return 1;
    SCRIPT_THREAD* p = &vm->threads[parent];
    SCRIPT_THREAD* c = &vm->threads[slot];
    copy_registers(c, p, true);
    c->st.id = ev->id;
    c->st.parent = int16_t(parent);
    c->st.parent_id = p->st.id;
    c->st.priority = ev->priority;
    return 0;
}

// Takes events from the front of the queue. Jumps are applied one after another in the same call,
// but a call or spawn ends it, so an event queued behind one stays until the loop processes this
// thread again.
int vm_process_events(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    for (;;) {
        SCRIPT_THREAD_STATE& st = t->st;
        if (st.event_count <= 0) return 0;
        SCRIPT_EVENT ev = st.events[0];
        st.events[0] = st.events[1];
        std::memset(&st.events[1], 0, sizeof(SCRIPT_EVENT));
        st.event_count = st.event_count > 2 ? 1 : st.event_count - 1;
        switch (ev.kind) {
        case VM_EVENT_JUMP: {
            int target = ev.targeted ? ev.thread : vm->block->focus;
            if (target >= 0 && target < VM_THREAD_COUNT) {
                SCRIPT_THREAD_STATE& ts = vm->threads[target].st;
                ts.pc = ev.address;
                ts.flags = int16_t(ts.flags & ~VM_FLAG_PAUSED);
                ts.wait = 0.0f;
            }
            continue;
        }
        case VM_EVENT_CALL:
            return event_call(vm, ev);
        case VM_EVENT_SPAWN:
            return vm_spawn_from_event(vm, t, &ev);
        default:
            return 0;
        }
    }
}

// Starts a child script and suspends its parent: the focus thread for a modal call, otherwise the
// thread now running. Returns 1 if nothing was started and 2 once the child is in place, with
// next_request set so that the step loop goes straight to it.
int vm_call_script(CSCRIPT_VM* vm, const char* name, int script_index, int modal)
{
    int parent = modal ? vm->block->focus : vm->running;
    if (!is_live(vm, parent)) return 1;
    int slot = vm_free_slot(vm, modal ? 0 : 1);
    if (slot < 0) return 1;
    // Load first: a child that cannot start leaves the parent (and every other thread) running.
    if (vm_load_thread(vm, slot, name, script_index, 2, 0)) return 1;
    SCRIPT_THREAD* p = &vm->threads[parent];
    SCRIPT_THREAD* c = &vm->threads[slot];
    // The parent is flagged first so that vm_suspend_all_for skips it and does not make it wait
    // for itself.
    p->st.flags = int16_t(p->st.flags | VM_FLAG_SUSPENDED);
    if (modal) {
        vm_suspend_all_for(vm, parent);
        // The new child already has a buffer and was caught by the sweep above, so its suspension
        // is undone here.
        c->st.flags = int16_t(c->st.flags & ~VM_FLAG_SUSPENDED);
        c->st.waiting_for = -1;
        // Moves the parent back to the start of its current instruction, so that it runs again
        // when the parent resumes.
        p->st.pc = p->st.instruction_start;
    }
    if (vm->block->focus == parent) vm->block->focus = slot;
    copy_registers(c, p, false);
    c->st.parent = int16_t(parent);
    c->st.parent_id = p->st.id;
    c->st.priority = p->st.priority;
    c->st.notify_on_return = modal ? 1 : 0;
    vm->next_request = slot;
    return 2;
}

void vm_count_frame(CSCRIPT_VM* vm) { vm->step_counter++; }

namespace {

// Opcodes that the step loop runs itself when their handler is still the machine's own: register
// arithmetic, jumps, subroutine calls and returns, pushes and pops. None of them can change a thread's
// flags, events, wait counter or image, so the checks made before an instruction hold for a whole run of
// them.
constexpr uint8_t k_direct_ops[] = {3,  4,  5,  6,  7,  11, 13, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                    29, 30, 31, 32, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54,
                                    55, 56, 57};

inline int32_t rd32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Signed overflow is undefined in C++, so the sum is formed unsigned and wraps: 2147483647 + 1
// gives -2147483648.
inline int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

enum { RUN_HANDLER = 0, RUN_ERROR = 1 };

// Runs the thread's instructions for as long as they are ones the loop does itself, each with the pc
// bound and the step budget checked as the handler path checks them. Returns RUN_HANDLER with the pc on
// the next instruction (one that needs its handler, or a pc the caller must refuse), or RUN_ERROR. An
// operand the quick form does not take as it is (code too short, a register number out of range, a full or
// empty stack, a zero divisor) makes the machine's own handler run that instruction, so every result and
// every error is the handler's.
int run_direct(CSCRIPT_VM* vm, SCRIPT_THREAD* t, uint32_t* budget)
{
    const uint8_t* const code = t->code;
    const uint32_t size = uint32_t(t->code_size);
    const uint8_t* const direct = vm->direct;
    SCRIPT_THREAD_STATE& st = t->st;
    int32_t* const regs = st.regs;
    uint32_t pc = uint32_t(st.pc);
    uint32_t start = uint32_t(st.instruction_start);
    uint32_t left = *budget;
    int result = RUN_HANDLER;
    for (;;) {
        if (pc >= size) break;
        const uint8_t op = code[pc];
        if (!direct[op]) break;
        // Charged before execution, so the instruction that brings the count to 0 is not run: a
        // budget of 3 allows two.
        if (--left == 0) {
            result = RUN_ERROR;
            break;
        }
        start = pc;
        const uint8_t* const o = code + pc + 1;
        const uint32_t avail = size - pc - 1;
        // Each operand takes 5 bytes, a kind byte and then a 4-byte value, so operand 2 has its
        // kind at o + 10 and its value at o + 11. need must pass before the other helpers are
        // used, and ok_reg or ok_val before reg or val.
        auto raw = [o](int i) { return rd32(o + 5 * i + 1); };
        auto ok_reg = [&](int i) { return uint32_t(raw(i)) < uint32_t(VM_REGISTER_COUNT); };
        auto ok_val = [&](int i) { return o[5 * i] != VM_KIND_REGISTER || ok_reg(i); };
        auto reg = [&](int i) { return regs + raw(i); };
        auto val = [&](int i) { return o[5 * i] == VM_KIND_REGISTER ? regs[raw(i)] : raw(i); };
        auto need = [avail](uint32_t slots) { return avail >= 5u * slots; };
// Steps over 16 bytes if it does not jump: the opcode and 3 operands of 5 bytes. The jump target
// is not checked here, since the test at the top of the loop stops on a pc outside the code.
#define VM_JUMP_IF(cond)                                                                                         \
    {                                                                                                            \
        if (!need(3) || !ok_reg(0) || !ok_val(1)) goto handler;                                                  \
        const int32_t a = *reg(0), b = val(1);                                                                   \
        pc = (cond) ? uint32_t(raw(2)) : pc + 16;                                                                \
        continue;                                                                                                \
    }
#define VM_ARITH(expr)                                                                                           \
    {                                                                                                            \
        if (!need(2) || !ok_reg(0) || !ok_val(1)) goto handler;                                                  \
        int32_t* const r = reg(0);                                                                               \
        const int32_t v = val(1);                                                                                \
        *r = (expr);                                                                                             \
        pc += 11;                                                                                                \
        continue;                                                                                                \
    }
        switch (op) {
        case 3: case 4: case 5: case 6: {
            // Opcodes 3 to 6 push one to four values. All operands are checked before the first
            // push, so a handler that takes over finds the stack untouched.
            const int n = op - 2;
            if (!need(uint32_t(n)) || st.depth < 0 || st.depth > VM_STACK_SIZE - n) goto handler;
            for (int i = 0; i < n; ++i) {
                const uint8_t kind = o[5 * i];
                if (kind == VM_KIND_REGISTER ? !ok_reg(i) : (kind != VM_KIND_INT && kind != VM_KIND_INT2)) goto handler;
            }
            for (int i = 0; i < n; ++i) st.stack[st.depth++] = val(i);
            pc += 1 + 5 * uint32_t(n);
            continue;
        }
        case 7: {
            if (!need(1) || !ok_reg(0) || st.depth <= 0 || st.depth > VM_STACK_SIZE) goto handler;
            *reg(0) = st.stack[--st.depth];
            pc += 6;
            continue;
        }
        case 11:
            if (!need(1)) goto handler;
            pc += 6;
            continue;
        case 31:
            if (!need(2)) goto handler;
            pc += 11;
            continue;
        case 13:
            // A return at depth 0 ends the thread: the handler path does that.
            if (st.depth <= 0 || st.depth > VM_STACK_SIZE) {
                // The caller charges this instruction again when it runs the handler, so the unit
                // taken above is given back. This break leaves only the switch; the one below the
                // switch leaves the loop.
                ++left;
                break;
            }
            pc = uint32_t(st.stack[--st.depth]);
            continue;
        case 17:
            if (!need(1)) goto handler;
            pc = uint32_t(raw(0));
            continue;
        case 18: VM_JUMP_IF(a == b)
        case 19: VM_JUMP_IF(a != b)
        case 20: VM_JUMP_IF(a < b)
        case 21: VM_JUMP_IF(a <= b)
        case 22: VM_JUMP_IF(a > b)
        case 23: VM_JUMP_IF(a >= b)
        case 24: case 32: {
            if (!need(5) || !ok_reg(0)) goto handler;
            // Picks one of four addresses by register value: 2 selects operand 3. The value is
            // unsigned, so a negative one also counts as above 3 and execution goes on at pc + 26.
            const uint32_t sel = uint32_t(*reg(0));
            const uint32_t next = pc + 26;
            if (sel > 3) {
                pc = next;
                continue;
            }
            if (op == 32) {
                if (st.depth < 0 || st.depth >= VM_STACK_SIZE) goto handler;
                st.stack[st.depth++] = int32_t(next);
            }
            pc = uint32_t(raw(1 + int(sel)));
            continue;
        }
        case 25: {
            if (!need(1) || st.depth < 0 || st.depth >= VM_STACK_SIZE) goto handler;
            st.stack[st.depth++] = int32_t(pc + 6);
            pc = uint32_t(raw(0));
            continue;
        }
        case 26: case 29: {
            if (!need(5) || !ok_reg(0) || !ok_val(1) || !ok_reg(2) || !ok_val(3)) goto handler;
            const bool first = *reg(0) == val(1), second = *reg(2) == val(3);
            const bool jump = op == 26 ? first && second : !first && !second;
            pc = jump ? uint32_t(raw(4)) : pc + 26;
            continue;
        }
        case 27: case 28: {
            if (!need(4) || !ok_val(0) || !ok_reg(1) || !ok_val(2)) goto handler;
            const int32_t lo = val(0), r = *reg(1), hi = val(2);
            const bool inside = lo <= r && r <= hi;
            pc = (op == 27 ? inside : (r < lo || r > hi)) ? uint32_t(raw(3)) : pc + 21;
            continue;
        }
        case 30: {
            if (!need(4) || !ok_reg(0) || !ok_val(1) || !ok_val(2)) goto handler;
            // The third operand says which outcome jumps: register 6 with mask 4 jumps if that
            // operand is nonzero, and with mask 1 jumps if it is 0.
            const bool set = (*reg(0) & val(1)) != 0;
            pc = set == (val(2) != 0) ? uint32_t(raw(3)) : pc + 21;
            continue;
        }
        case 40: VM_ARITH(v)
        case 41: VM_ARITH(wrap_add(*r, v))
        case 42: VM_ARITH(wrap_sub(*r, v))
        case 43: VM_ARITH(int32_t(uint32_t(*r) * uint32_t(v)))
        case 44:
            if (need(2) && ok_val(1) && val(1) == 0) goto handler;
            // The lowest integer divided by -1 does not fit in 32 bits and can trap, so this case
            // is a wrapping negation.
            VM_ARITH(v == -1 ? wrap_sub(0, *r) : *r / v)
        case 45:
            if (need(2) && ok_val(1) && val(1) == 0) goto handler;
            VM_ARITH(v == -1 ? 0 : *r % v)
        case 51: VM_ARITH(v < 0 ? wrap_sub(0, v) : v)
        case 52: VM_ARITH(*r | v)
        case 53: VM_ARITH(*r & v)
        case 54: VM_ARITH(*r ^ v)
        case 55: VM_ARITH(~v)
        case 56: VM_ARITH(int32_t(uint32_t(*r) << (v & 31)))
        case 57: VM_ARITH(*r >> (v & 31))
        case 46: case 47: case 48: case 49: case 50: {
            // Three-operand forms write the destination in steps and read the last operand after it.
            if (!need(3) || !ok_reg(0) || !ok_val(1) || !ok_val(2)) goto handler;
            int32_t* const r = reg(0);
            const int32_t v = val(1);
            switch (op) {
            case 46: *r = v; break;
            case 47: case 49: *r = wrap_add(*r, v); break;
            case 48: *r = wrap_sub(*r, v); break;
            default: if (*r < v) *r = v; break;
            }
            // Read only now, so an operand that names the destination sees the new value: opcode
            // 47 on a register holding 5, with v = 3 and itself as the limit, gives 8, where an
            // earlier read would give 5.
            const int32_t w = val(2);
            // The second step adds, clamps or takes a remainder. With opcode 47, 8 + 5 and a limit
            // of 10 give 10; with 49, 7 + 1 modulo 8 gives 0.
            switch (op) {
            case 46: *r = wrap_add(*r, w); break;
            case 47: if (*r > w) *r = w; break;
            case 48: if (*r < w) *r = w; break;
            case 49:
                if (w == 0) {
                    // The handler's error: the destination already written, every operand read.
                    st.pc = int32_t(pc + 16);
                    st.instruction_start = int32_t(start);
                    *budget = left;
                    return RUN_ERROR;
                }
                *r = w == -1 ? 0 : *r % w;
                break;
            default: if (*r > w) *r = w; break;
            }
            pc += 16;
            continue;
        }
        default:
            goto handler;
        }
#undef VM_JUMP_IF
#undef VM_ARITH
        break;  // a return that needs its handler
    handler:
        // Handlers need the pc just past the opcode and instruction_start on it, as vm_run_frame
        // sets them. The budget was already charged above.
        st.pc = int32_t(pc + 1);
        st.instruction_start = int32_t(start);
        if (vm_core_handler(op)(vm, t) != VM_CONTINUE) {
            *budget = left;
            return RUN_ERROR;
        }
        pc = uint32_t(st.pc);
    }
    st.pc = int32_t(pc);
    st.instruction_start = int32_t(start);
    *budget = left;
    return result;
}

}  // namespace

// Must run after a change to the handler table. An opcode keeps its quick form only while its
// handler is the machine's own, so one replaced through vm_register_opcode goes through the table
// from then on.
void vm_refresh_direct(CSCRIPT_VM* vm)
{
    std::memset(vm->direct, 0, sizeof(vm->direct));
    for (uint8_t op : k_direct_ops) vm->direct[op] = vm->handlers[op] == vm_core_handler(op) ? 1 : 0;
}

// Steps the machine once. Returns 1 on an error, 0 if no thread was loaded or a handler ended the
// step as idle, and 2 otherwise, with the result word in result_out. After an error the remaining
// threads are not run.
int vm_run_frame(CSCRIPT_VM* vm, float delta, int skip, int interrupt, int* result_out)
{
    vm->step_counter++;
    vm->skip = skip;
    vm->result_word = 0;
    if (result_out) *result_out = 0;
    vm_refresh_direct(vm);
    for (SCRIPT_THREAD& t : vm->threads) t.ran = 0;
    if (interrupt) {
        for (SCRIPT_THREAD& t : vm->threads) {
            if (t.st.interrupt_address != 0) {
                t.st.pc = t.st.interrupt_address;
                t.st.interrupt_address = 0;
            }
        }
    }
    bool any_ran = false;
    // One budget serves the whole frame, across threads and both execution paths, so a script that
    // loops without yielding ends in an error rather than a hang.
    uint32_t budget = VM_STEP_INSTRUCTION_LIMIT;
    for (int pass = 0; pass < 5; ++pass) {
        int j = 0;
        while (j < VM_THREAD_COUNT) {
            vm->running = j;
            vm->next_request = -1;
            SCRIPT_THREAD* t = &vm->threads[j];
            if (t->ran || t->st.priority != pass) {
                ++j;
                continue;
            }
            int last = 0;
            if (t->buffer) {
                any_ran = true;
                for (;;) {
                    // Checked before the events, so a suspended thread keeps its queue. Pause and
                    // wait are checked after them, so a jump event can clear both and the thread
                    // runs in the same visit.
                    if (t->st.flags & VM_FLAG_SUSPENDED) break;
                    if (t->st.event_count != 0) vm_process_events(vm, t);
                    if (t->st.flags & VM_FLAG_PAUSED) break;
                    if (t->st.wait > 0.0f) {
                        // The visit that brings the wait to 0 still runs nothing: 0.5 with a delta
                        // of 0.25 takes two visits, and instructions run on the third.
                        t->st.wait -= delta;
                        break;
                    }
                    t->index = j;
                    if (run_direct(vm, t, &budget) != RUN_HANDLER) return 1;
                    uint32_t pc = uint32_t(t->st.pc);
                    if (pc >= uint32_t(t->code_size)) return 1;
                    if (--budget == 0) return 1;
                    // Must be set before the handler runs, since vm_call_script rewinds a modal
                    // parent to it.
                    t->st.instruction_start = int32_t(pc);
                    uint8_t op = t->code[pc];
                    t->st.pc = int32_t(pc + 1);
                    last = vm->handlers[op](vm, t);
                    if (last == VM_ERROR) return 1;
                    if (last == VM_END_STEP_IDLE) return 0;
                    if (last == VM_YIELD || last == VM_YIELD_END_STEP) break;
                    // The handler may have unloaded its own thread, whose code pointer is then
                    // null.
                    if (!t->buffer) break;
                }
            }
            // Empty slots are marked too, so vm_free_slot with need_ran_clear passes over those
            // the loop has already visited.
            t->ran = 1;
            if (last == VM_YIELD_END_STEP) {
                if (result_out) *result_out = vm->result_word;
                return 2;
            }
            int req = vm->next_request;
            if (req >= 0 && req < VM_THREAD_COUNT) {
                // Goes to the requested slot, even backwards. If thread 5 asks for slot 2 of the
                // same priority, slot 2 runs, slots already marked are skipped, and 5 is visited
                // again because its flag was cleared too.
                vm->threads[j].ran = 0;
                vm->threads[req].ran = 0;
                vm->next_request = -1;
                j = req;
            } else {
                ++j;
            }
        }
    }
    if (any_ran) {
        if (result_out) *result_out = vm->result_word;
        return 2;
    }
    return 0;
}
