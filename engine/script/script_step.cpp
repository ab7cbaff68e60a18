// The per-frame step loop, the thread event queues and the game-side calls into the machine.
#include "engine/script/script_vm.h"

#include <cstring>

static bool is_live(CSCRIPT_VM* vm, int i)
{
    return i >= 0 && i < VM_THREAD_COUNT && vm->threads[i].buffer != nullptr;
}

static void copy_registers(SCRIPT_THREAD* dst, const SCRIPT_THREAD* src, bool with_working)
{
    if (with_working) std::memcpy(dst->st.regs, src->st.regs, sizeof(int32_t) * 16);
    std::memcpy(dst->st.regs + VM_AR_BASE, src->st.regs + VM_AR_BASE, sizeof(int32_t) * 16);
}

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
    int slot = vm_free_slot(vm, 1);
    if (slot < 0) return 1;
    SCRIPT_THREAD* tt = &vm->threads[target];
    char name[VM_NAME_SIZE];
    std::memcpy(name, vm->block->names[target].name, VM_NAME_SIZE);
    if (vm_load_thread(vm, slot, name, vm->block->names[target].index, tt->st.priority, 0)) return 1;
    tt->st.flags = int16_t(tt->st.flags | VM_FLAG_SUSPENDED);
    if (!ev.targeted) vm->block->focus = slot;
    SCRIPT_THREAD* c = &vm->threads[slot];
    copy_registers(c, tt, true);
    c->st.parent = int16_t(target);
    c->st.parent_id = tt->st.id;
    c->st.no_copy_back = 1;
    c->st.pc = ev.address;
    return 0;
}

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
    p->st.flags = int16_t(p->st.flags | VM_FLAG_SUSPENDED);
    if (modal) {
        vm_suspend_all_for(vm, parent);
        c->st.flags = int16_t(c->st.flags & ~VM_FLAG_SUSPENDED);
        c->st.waiting_for = -1;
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

int vm_run_frame(CSCRIPT_VM* vm, float delta, int skip, int interrupt, int* result_out)
{
    vm->step_counter++;
    vm->skip = skip;
    vm->result_word = 0;
    if (result_out) *result_out = 0;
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
                    if (t->st.flags & VM_FLAG_SUSPENDED) break;
                    if (t->st.event_count != 0) vm_process_events(vm, t);
                    if (t->st.flags & VM_FLAG_PAUSED) break;
                    if (t->st.wait > 0.0f) {
                        t->st.wait -= delta;
                        break;
                    }
                    uint32_t pc = uint32_t(t->st.pc);
                    if (pc >= uint32_t(t->code_size)) return 1;
                    if (--budget == 0) return 1;
                    t->st.instruction_start = int32_t(pc);
                    uint8_t op = t->code[pc];
                    t->st.pc = int32_t(pc + 1);
                    t->index = j;
                    last = vm->handlers[op](vm, t);
                    if (last == VM_ERROR) return 1;
                    if (last == VM_END_STEP_IDLE) return 0;
                    if (last == VM_YIELD || last == VM_YIELD_END_STEP) break;
                    if (!t->buffer) break;
                }
            }
            t->ran = 1;
            if (last == VM_YIELD_END_STEP) {
                if (result_out) *result_out = vm->result_word;
                return 2;
            }
            int req = vm->next_request;
            if (req >= 0 && req < VM_THREAD_COUNT) {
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
