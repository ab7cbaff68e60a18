// The machine's own instructions, opcodes 1-62: stack, jumps, calls and returns, thread management, waits,
// register arithmetic and trace lines. Every operand read is bounded by the code size and every register
// number, stack access and divisor is checked; a bad one gives result 1.
#include "engine/script/script_vm.h"

#include "engine/base/random.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One 5-byte operand slot: kind byte and int32.
inline bool slot(SCRIPT_THREAD* t, uint8_t& kind, int32_t& v)
{
    // The unsigned copy turns a negative pc into a huge number, so one comparison rejects both
    // ends. Testing pc > size first keeps size - pc from wrapping. With a code size of 12, a slot
    // at 7 has exactly 5 bytes left and is read, while one at 8 has 4 and fails.
    uint32_t pc = uint32_t(t->st.pc);
    uint32_t size = uint32_t(t->code_size);
    if (pc > size || size - pc < 5) return false;
    const uint8_t* p = t->code + pc;
    kind = p[0];
    std::memcpy(&v, p + 1, 4);
    // The pc moves on only after a complete read, so successive calls walk the operands in order
    // and a failed read leaves it at the slot.
    t->st.pc = int32_t(pc + 5);
    return true;
}

// Raw slot: kind byte skipped, the int32 used directly (addresses, opcode numbers, string indices).
inline bool raw(SCRIPT_THREAD* t, int32_t& v)
{
    uint8_t kind;
    return slot(t, kind, v);
}

// Destination register slot: a raw register number 0-31.
inline bool reg(SCRIPT_THREAD* t, int32_t*& r)
{
    int32_t n;
    // The unsigned comparison also refuses negative numbers, so the pointer handed out lies inside
    // regs.
    if (!raw(t, n) || uint32_t(n) >= uint32_t(VM_REGISTER_COUNT)) return false;
    r = &t->st.regs[n];
    return true;
}

// Value slot: kind 2 reads the named register, any other kind is the int32 itself.
inline bool val(SCRIPT_THREAD* t, int32_t& v)
{
    uint8_t kind;
    if (!slot(t, kind, v)) return false;
    if (kind == VM_KIND_REGISTER) {
        // Here v is still a register number, and it has to be checked before the next line
        // replaces it with that register's contents.
        if (uint32_t(v) >= uint32_t(VM_REGISTER_COUNT)) return false;
        v = t->st.regs[v];
    }
    return true;
}

// The depth is both the number of stored values and the index of the next free cell. A full stack
// refuses the value and stays as it was.
inline bool push(SCRIPT_THREAD* t, int32_t v)
{
    if (t->st.depth < 0 || t->st.depth >= VM_STACK_SIZE) return false;
    t->st.stack[t->st.depth++] = v;
    return true;
}

// Signed overflow is undefined in C++, so these compute on unsigned values and convert back:
// 2147483647 + 1 gives -2147483648.
inline int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Truncating division with wrap-around (INT_MIN / -1 = INT_MIN); false for a zero divisor.
inline bool wrap_div(int32_t a, int32_t b, int32_t& out)
{
    if (b == 0) return false;
    // Dividing by -1 is done as a negation because INT_MIN / -1 overflows in the hardware division
    // as well as in the language.
    out = (b == -1) ? wrap_sub(0, a) : a / b;
    return true;
}

// The remainder takes the sign of the dividend, so -7 by 3 gives -1. A divisor of -1 is answered
// directly as 0, since INT_MIN % -1 has the same overflow as the division. A zero divisor leaves
// out untouched.
inline bool wrap_mod(int32_t a, int32_t b, int32_t& out)
{
    if (b == 0) return false;
    out = (b == -1) ? 0 : a % b;
    return true;
}

constexpr int E = VM_ERROR;

// Runs the instruction whose opcode stands in an operand slot. The pc is then just past that slot,
// so the chosen handler reads its own operands from there and its result is passed on unchanged.
int vm_op_exec(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t n;
    // A chain of exec 1 is followed here rather than by recursion.
    do {
        // Each turn uses up five bytes of code, so even a long chain of 1s ends, at the latest
        // when slot() meets the end of the code.
        if (!raw(t, n) || uint32_t(n) > 255u) return E;
    } while (n == 1);
    return vm->handlers[n](vm, t);
}

// The slot must be marked as an address. Once on the stack it is a plain number, which vm_op_ret
// can take as a return address.
int vm_op_push_addr(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    uint8_t kind;
    int32_t v;
    if (!slot(t, kind, v) || kind != VM_KIND_ADDRESS || !push(t, v)) return E;
    return 0;
}

// Pushes n operands in source order, so the last one ends on top. Unlike val(), which takes an
// unknown kind as a plain number, this fails on one. Values pushed before a failing slot stay on
// the stack.
int push_slots(SCRIPT_THREAD* t, int n)
{
    for (int i = 0; i < n; ++i) {
        uint8_t kind;
        int32_t v;
        if (!slot(t, kind, v)) return E;
        if (kind == VM_KIND_REGISTER) {
            if (uint32_t(v) >= uint32_t(VM_REGISTER_COUNT)) return E;
            v = t->st.regs[v];
        } else if (kind != VM_KIND_INT && kind != VM_KIND_INT2) {
            return E;
        }
        if (!push(t, v)) return E;
    }
    return 0;
}

int vm_op_push1(CSCRIPT_VM*, SCRIPT_THREAD* t) { return push_slots(t, 1); }
int vm_op_push2(CSCRIPT_VM*, SCRIPT_THREAD* t) { return push_slots(t, 2); }
int vm_op_push3(CSCRIPT_VM*, SCRIPT_THREAD* t) { return push_slots(t, 3); }
int vm_op_push4(CSCRIPT_VM*, SCRIPT_THREAD* t) { return push_slots(t, 4); }

int vm_op_pop(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t* r;
    // The depth is tested against both ends because the pop below uses it as an index after
    // lowering it by one.
    if (!reg(t, r) || t->st.depth <= 0 || t->st.depth > VM_STACK_SIZE) return E;
    *r = t->st.stack[--t->st.depth];
    return 0;
}

int vm_op_trace(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t n;
    if (!raw(t, n)) return E;
    const char* s = vm_script_string(vm, t, n);
    // The line replaces whatever vm->trace held, and snprintf cuts a long string to the buffer. A
    // missing string is printed as "(null)" because passing a null pointer to %s is undefined.
    std::snprintf(vm->trace, sizeof(vm->trace), "0x%08X: trace:    %02d: [%s].\n", vm->step_counter, vm->running,
                  s ? s : "(null)");
    return 0;
}

int vm_op_tracereg(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    // The operand is not a register number: it selects the register bank and number base in
    // vm_format_registers, which fails for values it does not know.
    int32_t kind;
    if (!raw(t, kind)) return E;
    return vm_format_registers(vm, t, "tracereg", kind);
}

int vm_op_dlgreg(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t kind;
    if (!raw(t, kind)) return E;
    return vm_format_registers(vm, t, "dlgreg", kind);
}

int vm_op_nop1(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t v;
    // The slot is skipped, but it still has to lie inside the code.
    return raw(t, v) ? 0 : E;
}

int vm_op_nop2(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t v;
    return raw(t, v) && raw(t, v) ? 0 : E;
}

// Has two meanings. With something on the stack it returns from a call, taking the top value as
// the new pc, so a routine must pop what it pushed before returning. With an empty stack it ends
// the thread, and a thread without an id may then hand control back to its parent.
int vm_op_ret(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    SCRIPT_THREAD_STATE& st = t->st;
    if (st.depth > 0) {
        if (st.depth > VM_STACK_SIZE) return E;
        // The popped value is not checked here; slot() tests the pc when the next operand is read.
        st.pc = st.stack[--st.depth];
        return 0;
    }
    int self = t->index;
    // A thread with an id simply ends. Copying registers back and waking the parent are for
    // threads whose id is -1.
    if (st.id != -1) {
        vm_kill_thread(vm, self);
        return VM_YIELD;
    }
    // The parent link and everything else needed from this state are read before vm_kill_thread
    // ends the record.
    int parent = st.parent;
    // The parent must still be the thread that started this one; a stale index reaches nobody.
    bool parent_ok = parent >= 0 && parent < VM_THREAD_COUNT && parent != self && vm->threads[parent].buffer &&
                     vm->threads[parent].st.id == st.parent_id;
    // Focus held by the ending thread goes to a valid parent, else to nobody (-1), so it does not
    // stay on a slot about to be freed.
    if (vm->block->focus == self) vm->block->focus = parent_ok ? parent : -1;
    if (parent == -1) {
        vm_kill_thread(vm, self);
        return VM_END_STEP_IDLE;
    }
    // The recorded parent has gone or its slot holds another thread, so this one ends without
    // waking anything or copying registers.
    if (!parent_ok) {
        vm_kill_thread(vm, self);
        return VM_YIELD;
    }
    SCRIPT_THREAD* p = &vm->threads[parent];
    // The mirror of vm_op_call_script: the 16 registers from VM_AR_BASE carry arguments down and
    // results back. This must come before the kill, as st belongs to the ending thread.
    if (!st.no_copy_back)
        std::memcpy(p->st.regs + VM_AR_BASE, st.regs + VM_AR_BASE, sizeof(int32_t) * 16);
    bool notify = st.notify_on_return != 0;
    vm_kill_thread(vm, self);
    // Clears the suspension that vm_op_call_script set; the parent's pc already stands after its
    // call instruction.
    p->st.flags = int16_t(p->st.flags & ~VM_FLAG_SUSPENDED);
    vm_release_waiters(vm, parent);
    // Names the parent as the next thread requested to run, as vm_op_call_script did for the
    // child.
    vm->next_request = parent;
    if (notify) vm->result_word = 1;
    return VM_YIELD;
}

int vm_op_wait(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t v;
    if (!val(t, v)) return E;
    t->st.wait = float(v);
    // A wait of 0 goes straight on in the same turn. Any other value, negative ones included, ends
    // the turn.
    return v != 0 ? VM_YIELD : 0;
}

int vm_op_wait_skippable(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t v;
    if (!val(t, v)) return E;
    // While skipping, the thread still yields, even for an operand of 0, so a loop built around
    // this instruction keeps giving the other threads their turn.
    if (vm->skip) {
        t->st.wait = 0.0f;
        return VM_YIELD;
    }
    t->st.wait = float(v);
    return v != 0 ? VM_YIELD : 0;
}

int vm_op_set_interrupt(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t a;
    // Address 0 is refused, so this instruction can set or replace the interrupt address but not
    // clear it.
    if (!raw(t, a) || a == 0) return E;
    t->st.interrupt_address = a;
    return 0;
}

int vm_op_jmp(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t a;
    if (!raw(t, a)) return E;
    // Targets are absolute offsets from the code base, not distances from this instruction. The
    // range is not tested here but by slot() at the next operand read.
    t->st.pc = a;
    return 0;
}

// Shared body of the conditional jumps: register, value, target. All three slots are read before
// the test, so when it fails the pc already stands at the next instruction. The comparison is
// signed.
template <typename Cmp>
int jump_if(SCRIPT_THREAD* t, Cmp cmp)
{
    int32_t *r, v, a;
    if (!reg(t, r) || !val(t, v) || !raw(t, a)) return E;
    if (cmp(*r, v)) t->st.pc = a;
    return 0;
}

int vm_op_jeq(CSCRIPT_VM*, SCRIPT_THREAD* t) { return jump_if(t, [](int32_t a, int32_t b) { return a == b; }); }
int vm_op_jne(CSCRIPT_VM*, SCRIPT_THREAD* t) { return jump_if(t, [](int32_t a, int32_t b) { return a != b; }); }
int vm_op_jlt(CSCRIPT_VM*, SCRIPT_THREAD* t) { return jump_if(t, [](int32_t a, int32_t b) { return a < b; }); }
int vm_op_jle(CSCRIPT_VM*, SCRIPT_THREAD* t) { return jump_if(t, [](int32_t a, int32_t b) { return a <= b; }); }
int vm_op_jgt(CSCRIPT_VM*, SCRIPT_THREAD* t) { return jump_if(t, [](int32_t a, int32_t b) { return a > b; }); }
int vm_op_jge(CSCRIPT_VM*, SCRIPT_THREAD* t) { return jump_if(t, [](int32_t a, int32_t b) { return a >= b; }); }

// Selects one of four targets by a register holding 0 to 3. All five slots are read first, so any
// other value falls through to the next instruction: 2 goes to a[2], while 4 or -1 continues.
int switch_common(SCRIPT_THREAD* t, bool call)
{
    int32_t *r, a[4];
    if (!reg(t, r)) return E;
    for (int32_t& x : a)
        if (!raw(t, x)) return E;
    // As an unsigned number a negative selector is above 3, so one test covers both sides.
    uint32_t sel = uint32_t(*r);
    if (sel > 3) return 0;
    // By now the pc is past the last target, which makes it the right return address. Nothing is
    // pushed when no target is selected.
    if (call && !push(t, t->st.pc)) return E;
    t->st.pc = a[sel];
    return 0;
}

int vm_op_switch(CSCRIPT_VM*, SCRIPT_THREAD* t) { return switch_common(t, false); }
int vm_op_switch_call(CSCRIPT_VM*, SCRIPT_THREAD* t) { return switch_common(t, true); }

int vm_op_call(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t a;
    // The order matters: reading the target moves the pc past the operand, and that pc is what
    // vm_op_ret must come back to.
    if (!raw(t, a) || !push(t, t->st.pc)) return E;
    t->st.pc = a;
    return 0;
}

int vm_op_jeq2(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t *r1, v1, *r2, v2, a;
    if (!reg(t, r1) || !val(t, v1) || !reg(t, r2) || !val(t, v2) || !raw(t, a)) return E;
    if (*r1 == v1 && *r2 == v2) t->st.pc = a;
    return 0;
}

int vm_op_jne2(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t *r1, v1, *r2, v2, a;
    if (!reg(t, r1) || !val(t, v1) || !reg(t, r2) || !val(t, v2) || !raw(t, a)) return E;
    // Both registers must differ from their values, so this is not the opposite of vm_op_jeq2.
    // With one pair equal and the other different, neither instruction jumps.
    if (*r1 != v1 && *r2 != v2) t->st.pc = a;
    return 0;
}

int vm_op_jin(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t lo, *r, hi, a;
    if (!val(t, lo) || !reg(t, r) || !val(t, hi) || !raw(t, a)) return E;
    // Both bounds belong to the range: with 3 and 7, the values 3 and 7 jump too. The lower bound
    // comes before the register in the code.
    if (lo <= *r && *r <= hi) t->st.pc = a;
    return 0;
}

int vm_op_jout(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t lo, *r, hi, a;
    if (!val(t, lo) || !reg(t, r) || !val(t, hi) || !raw(t, a)) return E;
    // The exact opposite of vm_op_jin. If the lower bound is above the upper one, every value
    // counts as outside.
    if (*r < lo || *r > hi) t->st.pc = a;
    return 0;
}

int vm_op_jbit(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t *r, mask, expect, a;
    if (!reg(t, r) || !val(t, mask) || !val(t, expect) || !raw(t, a)) return E;
    // One common bit is enough: register 4 with mask 6 counts as set. The expected value is read
    // as zero or non-zero, so 1 and 2 mean the same.
    bool set = (*r & mask) != 0;
    if (set == (expect != 0)) t->st.pc = a;
    return 0;
}

int vm_op_thread_exists(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t id, *r;
    if (!val(t, id) || !reg(t, r)) return E;
    *r = vm_find_thread(vm, id) >= 0 ? 1 : 0;
    return 0;
}

// Slot for a thread started with an id: the slot of a live thread with that id (killed first, with its
// children), else the first free slot; -1 when there is none.
int slot_for_id(CSCRIPT_VM* vm, int32_t id)
{
    int slot = vm_find_thread(vm, id);
    if (slot >= 0) {
        // The slot number was looked up before this call, because afterwards the id no longer
        // leads to it.
        vm_kill_by_id(vm, id);
        return slot;
    }
    return vm_free_slot(vm, 1);
}

// Whether a start with this id ends the running thread: it has the id, or it is a direct child of the live
// thread that has it.
bool start_ends_running(CSCRIPT_VM* vm, const SCRIPT_THREAD* t, int32_t id)
{
    return vm_find_thread(vm, id) >= 0 && (t->st.id == id || t->st.parent_id == id);
}

// Moves a prepared record (image, state) into a slot that has just been freed.
void install_thread(CSCRIPT_VM* vm, int slot, SCRIPT_THREAD* ready)
{
    // The record is copied whole, including the image pointers, so for a moment two records name
    // the same block. The reset at the end leaves the slot as its one owner.
    SCRIPT_THREAD* dst = &vm->threads[slot];
    *dst = *ready;
    dst->ran = 0;
    dst->index = slot;
    vm_thread_reset(vm, ready);  // the image now belongs to the slot
}

// A new thread is prepared completely (its image copied or loaded) before any thread ends, because a start
// with the running thread's own id, or its parent's, ends the running thread and reuses a freed slot. The
// running thread then gives up the rest of its turn; the step goes on with the others.
int vm_op_fork(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t id, a, prio;
    if (!val(t, id) || !raw(t, a) || !val(t, prio)) return E;
    SCRIPT_THREAD copy;
    // The local record starts uninitialised, and vm_image_copy fills in just the image fields, so
    // it is reset first.
    vm_thread_reset(vm, &copy);
    if (vm_image_copy(&copy, t)) return E;
    // The new thread inherits the registers, flags and other state, then starts at its own address
    // with an empty stack. Its first unmatched return therefore ends it rather than going back
    // into the caller's routines.
    copy.st = t->st;
    copy.st.pc = a;
    std::memset(copy.st.stack, 0, sizeof(copy.st.stack));
    copy.st.depth = 0;
    copy.st.id = int16_t(id);
    // A fork has no parent, so its end hands nothing back to the thread that made it.
    copy.st.parent = -1;
    copy.st.parent_id = -1;
    copy.st.priority = prio == -1 ? 2 : prio;
    // The name is taken by value, and the question below asked, before slot_for_id can end the
    // running thread.
    const SCRIPT_NAME_ENTRY name = vm->block->names[t->index];
    const bool ends_running = start_ends_running(vm, t, id);
    const int s = slot_for_id(vm, id);
    if (s < 0) {
        // The prepared image has not been moved into a slot, so it must be released here.
        vm_unload_thread(vm, &copy);
        return E;
    }
    install_thread(vm, s, &copy);
    vm->block->names[s] = name;
    return ends_running ? VM_YIELD : 0;
}

int vm_op_start_script(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t id, n, index, prio;
    if (!val(t, id) || !raw(t, n) || !val(t, index) || !val(t, prio)) return E;
    const char* given = vm_script_string(vm, t, n);
    // An index of -1 is allowed; vm_load_image takes it to mean a loose file rather than an
    // archive entry.
    if (!given || index < -1 || index > INT16_MAX) return E;
    // The name lives in the running thread's image, which may end below.
    char name[VM_NAME_SIZE] = {};
    // An empty name in the script selects the machine's default name.
    const char* from = given[0] ? given : vm->default_name;
    // The length must stay below the buffer size so that one zero from the initialisation remains
    // as the terminator.
    if (std::strlen(from) >= VM_NAME_SIZE) return E;
    std::memcpy(name, from, std::strlen(from));
    SCRIPT_THREAD fresh;
    vm_thread_reset(vm, &fresh);
    if (vm_load_script_into(vm, &fresh, name, index)) return E;
    const bool ends_running = start_ends_running(vm, t, id);
    // All registers are passed on, but unlike a fork the rest of the state comes from the reset
    // and load, not from the running thread.
    std::memcpy(fresh.st.regs, t->st.regs, sizeof(fresh.st.regs));
    fresh.st.id = int16_t(id);
    // A parent that ends with this start is no parent.
    fresh.st.parent = ends_running ? -1 : int16_t(t->index);
    // The parent's id is kept with its slot index so that vm_op_ret can tell whether the slot
    // still holds the same thread.
    fresh.st.parent_id = ends_running ? -1 : t->st.id;
    fresh.st.priority = prio == -1 ? 2 : prio;
    const int s = slot_for_id(vm, id);
    if (s < 0) {
        vm_unload_thread(vm, &fresh);
        return E;
    }
    install_thread(vm, s, &fresh);
    vm_set_thread_name(vm, s, name, index);
    return ends_running ? VM_YIELD : 0;
}

int vm_op_kill(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t id;
    if (!val(t, id)) return E;
    vm_kill_by_id(vm, id);
    return 0;
}

int vm_op_thread_flags(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t mask, on;
    if (!val(t, mask) || !val(t, on)) return E;
    // Changes just the bits in the mask, and just in the running thread. Flags 5 with mask 4
    // become 1 when switched off and 5 again when switched on.
    if (on)
        t->st.flags = int16_t(t->st.flags | int16_t(mask));
    else
        t->st.flags = int16_t(t->st.flags & ~int16_t(mask));
    return 0;
}

// Runs another script as a subroutine: the child gets a slot, the caller is suspended, and
// vm_op_ret in the child wakes it. Both operands are read before suspension, so the caller resumes
// after this instruction.
int vm_op_call_script(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    int32_t n, index;
    if (!raw(t, n) || !val(t, index)) return E;
    const char* name = vm_script_string(vm, t, n);
    if (!name) return E;
    int s = vm_free_slot(vm, 1);
    // Load first: a child that cannot start leaves the caller running (and the step reports the error).
    if (s < 0 || vm_load_thread(vm, s, name, index, 2, 0)) return E;
    t->st.flags = int16_t(t->st.flags | VM_FLAG_SUSPENDED);
    // Focus follows the call into the child; vm_op_ret gives it back.
    if (vm->block->focus == t->index) vm->block->focus = s;
    SCRIPT_THREAD* c = &vm->threads[s];
    // Just this bank of 16 registers is passed to the child, as its arguments.
    std::memcpy(c->st.regs + VM_AR_BASE, t->st.regs + VM_AR_BASE, sizeof(int32_t) * 16);
    c->st.parent = int16_t(t->index);
    c->st.parent_id = t->st.id;
    c->st.priority = t->st.priority;
    c->st.notify_on_return = 0;
    vm->next_request = s;
    return VM_YIELD;
}

int vm_op_ar(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t dir, index;
    // The index may come from a register, which lets scripts address the bank by a computed
    // number. The limit of 15 keeps the access inside its 16 registers.
    if (!val(t, dir) || !val(t, index) || uint32_t(index) > 15u) return E;
    // The direction decides how the third slot is read: as a value to store when non-zero, as a
    // destination register when zero. Both forms have the same length.
    if (dir != 0) {
        int32_t v;
        if (!val(t, v)) return E;
        t->st.regs[VM_AR_BASE + index] = v;
    } else {
        int32_t* r;
        if (!reg(t, r)) return E;
        *r = t->st.regs[VM_AR_BASE + index];
    }
    return 0;
}

// Two-operand register arithmetic: R = f(R, V); f returns false for a bad operand (zero divisor).
template <typename F>
int arith(SCRIPT_THREAD* t, F f)
{
    // The value is a copy made before f changes the register, so naming the same register twice
    // works: subtracting r3 from r3 gives 0.
    int32_t *r, v;
    if (!reg(t, r) || !val(t, v)) return E;
    return f(*r, v) ? 0 : E;
}

int vm_op_mov(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { r = v; return true; }); }
int vm_op_add(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { r = wrap_add(r, v); return true; }); }
int vm_op_sub(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { r = wrap_sub(r, v); return true; }); }
int vm_op_mul(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { r = wrap_mul(r, v); return true; }); }
// The register is both dividend and result, which works because wrap_div takes its inputs by
// value. With a zero divisor the register keeps its old contents.
int vm_op_div(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { return wrap_div(r, v, r); }); }
int vm_op_mod(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { return wrap_mod(r, v, r); }); }
int vm_op_or(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { r |= v; return true; }); }
int vm_op_and(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { r &= v; return true; }); }
int vm_op_xor(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { r ^= v; return true; }); }
// Inverts the value operand, not the register's old contents, which are overwritten.
int vm_op_not(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { r = ~v; return true; }); }
int vm_op_abs(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    // The result comes from the value operand. INT_MIN has no positive counterpart and stays
    // INT_MIN.
    return arith(t, [](int32_t& r, int32_t v) { r = v < 0 ? wrap_sub(0, v) : v; return true; });
}
int vm_op_shl(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    // Masking keeps the shift within 0 to 31, since larger or negative counts are undefined in
    // C++: a count of 33 shifts by 1.
    return arith(t, [](int32_t& r, int32_t v) { r = int32_t(uint32_t(r) << (v & 31)); return true; });
}
// The shift works on the signed value and keeps its sign, so -8 shifted by 1 gives -4.
int vm_op_shr(CSCRIPT_VM*, SCRIPT_THREAD* t) { return arith(t, [](int32_t& r, int32_t v) { r >>= (v & 31); return true; }); }

// Three-operand forms write the destination in steps; each later operand is read after the earlier write.
int vm_op_add3(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t *r, v;
    if (!reg(t, r) || !val(t, v)) return E;
    *r = v;
    // If this operand names the destination, it reads the value just stored: r1 = 5 + r1 gives 10
    // whatever r1 held before. If the read fails, the first value stays in the register.
    if (!val(t, v)) return E;
    *r = wrap_add(*r, v);
    return 0;
}

int vm_op_add_max(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t *r, v;
    if (!reg(t, r) || !val(t, v)) return E;
    *r = wrap_add(*r, v);
    if (!val(t, v)) return E;
    // The limit applies to the finished sum: 90 + 20 with a limit of 100 gives 100.
    if (*r > v) *r = v;
    return 0;
}

int vm_op_sub_min(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t *r, v;
    if (!reg(t, r) || !val(t, v)) return E;
    *r = wrap_sub(*r, v);
    if (!val(t, v)) return E;
    // The floor applies after the subtraction: 10 - 15 with a floor of 0 gives 0.
    if (*r < v) *r = v;
    return 0;
}

int vm_op_add_mod(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t *r, v;
    if (!reg(t, r) || !val(t, v)) return E;
    *r = wrap_add(*r, v);
    // 7 + 5 with modulus 10 gives 2, but a negative sum stays negative: 1 - 3 gives -2. With a
    // zero modulus the instruction fails after the sum has been stored.
    if (!val(t, v) || !wrap_mod(*r, v, *r)) return E;
    return 0;
}

int vm_op_clamp(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t *r, v;
    if (!reg(t, r) || !val(t, v)) return E;
    // The lower bound is applied first, so the upper one wins when they cross: 7 with bounds 10
    // and 5 becomes 10, then 5.
    if (*r < v) *r = v;
    if (!val(t, v)) return E;
    if (*r > v) *r = v;
    return 0;
}

int vm_op_rand(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t* r;
    if (!reg(t, r)) return E;
    *r = rnd_next();
    return 0;
}

int vm_op_sin(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    // The angle is in degrees and the result is scaled by 4096, so 90 gives 4096. Fractions are
    // cut towards zero. The source comes before the destination here, the reverse of the
    // arithmetic instructions.
    int32_t v, *r;
    if (!val(t, v) || !reg(t, r)) return E;
    *r = int32_t(std::sin(float(v) * 0.017453292f) * 4096.0f);
    return 0;
}

int vm_op_cos(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t v, *r;
    if (!val(t, v) || !reg(t, r)) return E;
    *r = int32_t(std::cos(float(v) * 0.017453292f) * 4096.0f);
    return 0;
}

int vm_op_permille(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    int32_t mode, b, *r;
    if (!val(t, mode) || !val(t, b) || !reg(t, r)) return E;
    // Mode 0 takes b thousandths of the register: 200 with 250 gives 50. Mode 1 is the reverse,
    // the register as thousandths of b: 50 of 200 gives 250. The product is formed first, to keep
    // precision, and wraps at 32 bits.
    if (mode == 0) return wrap_div(wrap_mul(*r, b), 1000, *r) ? 0 : E;
    if (mode == 1) return wrap_div(wrap_mul(*r, 1000), b, *r) ? 0 : E;
    // Any other mode leaves the register alone and still succeeds.
    return 0;
}

}  // namespace

int vm_format_registers(CSCRIPT_VM* vm, SCRIPT_THREAD* t, const char* name, int kind)
{
    const int32_t* r;
    bool hex;
    // 10 and 16 list the first 16 registers in decimal or hexadecimal; 100 and 160 do the same for
    // the bank at VM_AR_BASE.
    switch (kind) {
    case 10: r = t->st.regs; hex = false; break;
    case 16: r = t->st.regs; hex = true; break;
    case 100: r = t->st.regs + VM_AR_BASE; hex = false; break;
    case 160: r = t->st.regs + VM_AR_BASE; hex = true; break;
    default: return VM_ERROR;
    }
    const char* prefix = (kind == 100 || kind == 160) ? "ar" : "r";
    int len = std::snprintf(vm->trace, sizeof(vm->trace), "0x%08X: %s: %02d: [", vm->step_counter, name, vm->running);
    // snprintf returns the length it wanted, not what fitted, so len can pass the buffer size once
    // text is cut. Testing it before each write keeps the remaining size from wrapping below zero.
    for (int i = 0; i < 16 && len > 0 && len < VM_TRACE_SIZE; ++i) {
        len += std::snprintf(vm->trace + len, sizeof(vm->trace) - size_t(len), hex ? "%s%s%d=0x%08X" : "%s%s%d=%d",
                             i ? ", " : "", prefix, i, r[i]);
    }
    if (len > 0 && len < VM_TRACE_SIZE) std::snprintf(vm->trace + len, sizeof(vm->trace) - size_t(len), "].\n");
    return 0;
}

namespace {

// The position in this table is the opcode, so entries must not be moved. Opcodes 0, 8 and 61 have
// no handler.
const VM_HANDLER k_core[63] = {
    nullptr,          vm_op_exec,          vm_op_push_addr,  vm_op_push1,       vm_op_push2,       vm_op_push3,
    vm_op_push4,         vm_op_pop,           nullptr,       vm_op_trace,       vm_op_tracereg,    vm_op_nop1,
    vm_op_dlgreg,        vm_op_ret,           vm_op_wait,       vm_op_wait_skippable, vm_op_set_interrupt, vm_op_jmp,
    vm_op_jeq,           vm_op_jne,           vm_op_jlt,        vm_op_jle,         vm_op_jgt,         vm_op_jge,
    vm_op_switch,        vm_op_call,          vm_op_jeq2,       vm_op_jin,         vm_op_jout,        vm_op_jne2,
    vm_op_jbit,          vm_op_nop2,          vm_op_switch_call, vm_op_thread_exists, vm_op_fork,     vm_op_start_script,
    vm_op_kill,          vm_op_thread_flags,  vm_op_call_script, vm_op_ar,         vm_op_mov,         vm_op_add,
    vm_op_sub,           vm_op_mul,           vm_op_div,        vm_op_mod,         vm_op_add3,        vm_op_add_max,
    vm_op_sub_min,       vm_op_add_mod,       vm_op_clamp,      vm_op_abs,         vm_op_or,          vm_op_and,
    vm_op_xor,           vm_op_not,           vm_op_shl,        vm_op_shr,         vm_op_rand,        vm_op_sin,
    vm_op_cos,           nullptr,          vm_op_permille,
};

}  // namespace

void vm_install_core_handlers(CSCRIPT_VM* vm)
{
    // Gaps get vm_op_invalid, so vm_op_exec can call these entries without a null test. Entries
    // from 63 up are left as they are.
    for (int i = 0; i < 63; ++i) vm->handlers[i] = k_core[i] ? k_core[i] : vm_op_invalid;
}

VM_HANDLER vm_core_handler(int opcode)
{
    // Unlike the installed table, this returns null for a gap, as it does for a number outside the
    // core range.
    return opcode >= 0 && opcode < 63 ? k_core[opcode] : nullptr;
}
