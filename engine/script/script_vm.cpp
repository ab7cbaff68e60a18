// Script machine object, thread records, thread management and the saved machine state.
#include "engine/script/script_vm.h"

#include "engine/base/file.h"
#include "engine/base/str.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Manages the machine's thread slots: it loads, finds and kills script threads, gives handlers
// access to operands, stack and strings, and saves or restores the whole state as one block.
// Loading goes from vm_load_thread through vm_load_script_into to vm_load_image, and the name
// table entry written afterwards is what vm_restore_state later reloads the script from. A loaded
// thread owns its image buffer, which vm_unload_thread frees. vm_construct must come before the
// other calls, as it points block at the machine's own state.
void vm_thread_reset(CSCRIPT_VM*, SCRIPT_THREAD* t)
{
    t->buffer = nullptr;
    t->code = nullptr;
    std::memset(&t->st, 0, sizeof(t->st));
    t->st.id = -1;
    t->st.parent = -1;
    t->st.parent_id = -1;
    t->st.waiting_for = -1;
    t->st.priority = 2;
    t->body_size = 0;
    t->code_size = 0;
    t->string_table_pos = 0;
    t->string_count = 0;
    t->ran = 0;
}

// Frees the image but leaves the slot's name table entry in place; vm_kill_thread clears that as
// well.
void vm_unload_thread(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    std::free(t->buffer);
    vm_thread_reset(vm, t);
}

int vm_op_invalid(CSCRIPT_VM*, SCRIPT_THREAD*) { return VM_ERROR; }

void vm_construct(CSCRIPT_VM* vm, const char16_t* base_folder)
{
    std::memset(&vm->state, 0, sizeof(vm->state));
    for (SCRIPT_NAME_ENTRY& e : vm->state.names) e.index = -1;
    vm->block = &vm->state;
    vm->base_folder[0] = 0;
    if (base_folder) {
        int i = 0;
        for (; i < 259 && base_folder[i]; ++i) vm->base_folder[i] = base_folder[i];
        vm->base_folder[i] = 0;
    }
    vm->default_name[0] = 0;
    vm->archive = nullptr;
    // Order matters: the table is filled with the failing handler, the core handlers then replace
    // their own entries, and vm_refresh_direct at the end compares against the finished table.
    for (VM_HANDLER& h : vm->handlers) h = vm_op_invalid;
    vm_install_core_handlers(vm);
    for (int i = 0; i < VM_THREAD_COUNT; ++i) {
        vm_thread_reset(vm, &vm->threads[i]);
        vm->threads[i].index = i;
    }
    vm->running = 0;
    vm->next_request = -1;
    vm->skip = 0;
    vm->result_word = 0;
    vm->step_counter = 0;
    vm->trace[0] = 0;
    vm_refresh_direct(vm);
}

void vm_destruct(CSCRIPT_VM* vm)
{
    for (int i = 0; i < VM_THREAD_COUNT; ++i) vm_kill_thread(vm, i);
}

void vm_set_source(CSCRIPT_VM* vm, CARCHIVE* archive) { vm->archive = archive; }

void vm_set_default_script(CSCRIPT_VM* vm, const char* name)
{
    std::strncpy(vm->default_name, name ? name : "", sizeof(vm->default_name) - 1);
    vm->default_name[sizeof(vm->default_name) - 1] = 0;
}

// A null handler makes the opcode fail when it is run; it does not bring back the machine's own
// handler. Opcodes outside 0 to 255 are refused with 1.
int vm_register_opcode(CSCRIPT_VM* vm, int opcode, VM_HANDLER handler)
{
    if (opcode < 0 || opcode > 255) return 1;
    vm->handlers[opcode] = handler ? handler : vm_op_invalid;
    vm_refresh_direct(vm);
    return 0;
}

int vm_name_is_safe(const char* name) { return path_name_is_confined(name, 0, 0); }

// Returns the lowest empty slot, or -1. With need_ran_clear, a slot the step loop has already
// marked this frame is passed over, because a thread put there would not run before the next
// frame.
int vm_free_slot(CSCRIPT_VM* vm, int need_ran_clear)
{
    for (int i = 0; i < VM_THREAD_COUNT; ++i) {
        const SCRIPT_THREAD& t = vm->threads[i];
        if (!t.buffer && (!need_ran_clear || !t.ran)) return i;
    }
    return -1;
}

int vm_load_script_into(CSCRIPT_VM* vm, SCRIPT_THREAD* t, const char* name, int script_index)
{
    if (t->buffer) vm_unload_thread(vm, t);
    const char* n = (name && name[0]) ? name : vm->default_name;
    // Names come from scripts and saves: they must fit the name table and stay under the base folder.
    if (!vm_name_is_safe(n) || std::strlen(n) >= VM_NAME_SIZE) return 1;
    char16_t path[STR_MAX_PATH];
    if (path_join_aw(path, vm->base_folder, n, 1)) return 1;
    return vm_load_image(vm, t, path, script_index);
}

// Fills an empty slot only; an occupied one gives 1, whereas vm_load_script_into would replace its
// script. On failure the slot is reset and its name entry stays unchanged. An empty name is
// resolved first, so the table records the default script's real name.
int vm_load_thread(CSCRIPT_VM* vm, int slot, const char* name, int script_index, int priority, int make_focus)
{
    if (slot < 0 || slot >= VM_THREAD_COUNT) return 1;
    SCRIPT_THREAD* t = &vm->threads[slot];
    // The name table keeps the index as int16; a larger one could not be saved and restored.
    if (t->buffer || script_index < -1 || script_index > INT16_MAX) return 1;
    vm_thread_reset(vm, t);
    const char* n = (name && name[0]) ? name : vm->default_name;
    if (vm_load_script_into(vm, t, n, script_index)) {
        vm_thread_reset(vm, t);
        return 1;
    }
    vm_set_thread_name(vm, slot, n, script_index);
    t->st.priority = priority;
    if (make_focus) vm->block->focus = slot;
    return 0;
}

// Clearing the name entry keeps a later restore from loading the script again. On an empty slot
// the call just clears ran, which lets vm_free_slot offer the slot again in the same frame.
void vm_kill_thread(CSCRIPT_VM* vm, int slot)
{
    if (slot < 0 || slot >= VM_THREAD_COUNT) return;
    SCRIPT_THREAD* t = &vm->threads[slot];
    if (t->buffer) {
        vm_unload_thread(vm, t);
        std::memset(vm->block->names[slot].name, 0, VM_NAME_SIZE);
        vm->block->names[slot].index = -1;
    } else {
        t->ran = 0;
    }
}

// Kills threads with this id and their direct children, but not the children's own children. An id
// of -1 matches threads whose id or parent id was never set.
void vm_kill_by_id(CSCRIPT_VM* vm, int id)
{
    for (int i = 0; i < VM_THREAD_COUNT; ++i) {
        const SCRIPT_THREAD& t = vm->threads[i];
        if (t.st.id == id || t.st.parent_id == id) vm_kill_thread(vm, i);
    }
}

void vm_kill_all(CSCRIPT_VM* vm)
{
    for (int i = 0; i < VM_THREAD_COUNT; ++i) vm_kill_thread(vm, i);
}

int vm_find_thread(CSCRIPT_VM* vm, int id)
{
    for (int i = 0; i < VM_THREAD_COUNT; ++i)
        if (vm->threads[i].buffer && vm->threads[i].st.id == id) return i;
    return -1;
}

int vm_get_focus_thread(CSCRIPT_VM* vm) { return vm->block->focus; }
void vm_set_focus_thread(CSCRIPT_VM* vm, int index) { vm->block->focus = index; }

int vm_thread_script(CSCRIPT_VM* vm, int slot, char* name_out, int* index_out)
{
    if (slot < 0 || slot >= VM_THREAD_COUNT) return 1;
    if (name_out) std::memcpy(name_out, vm->block->names[slot].name, VM_NAME_SIZE);
    if (index_out) *index_out = vm->block->names[slot].index;
    return 0;
}

void vm_set_thread_name(CSCRIPT_VM* vm, int slot, const char* name, int script_index)
{
    if (slot < 0 || slot >= VM_THREAD_COUNT) return;
    SCRIPT_NAME_ENTRY& e = vm->block->names[slot];
    // Zeroing the entry and copying one byte less than its size keeps the terminator that
    // state_is_valid demands of a saved name.
    std::memset(e.name, 0, VM_NAME_SIZE);
    if (name) std::strncpy(e.name, name, VM_NAME_SIZE - 1);
    e.index = int16_t(script_index);
}

int vm_get_register(CSCRIPT_VM* vm, int slot, int n)
{
    if (slot < 0 || slot >= VM_THREAD_COUNT || n < 0 || n >= VM_REGISTER_COUNT) return 0;
    return vm->threads[slot].st.regs[n];
}

void vm_set_register(CSCRIPT_VM* vm, int slot, int n, int value)
{
    if (slot < 0 || slot >= VM_THREAD_COUNT || n < 0 || n >= VM_REGISTER_COUNT) return;
    vm->threads[slot].st.regs[n] = value;
}

void vm_thread_set_paused(SCRIPT_THREAD* t, int on)
{
    if (on)
        t->st.flags = int16_t(t->st.flags | VM_FLAG_PAUSED);
    else
        t->st.flags = int16_t(t->st.flags & ~VM_FLAG_PAUSED);
}

void vm_set_paused(CSCRIPT_VM* vm, int slot, int on)
{
    if (slot < 0 || slot >= VM_THREAD_COUNT) return;
    vm_thread_set_paused(&vm->threads[slot], on);
}

void vm_move_pc(CSCRIPT_VM*, SCRIPT_THREAD* t, int delta)
{
    t->st.pc = int32_t(uint32_t(t->st.pc) + uint32_t(delta));
}

int vm_read_operand(CSCRIPT_VM*, SCRIPT_THREAD* t, uint8_t* kind_out, int32_t* value_out)
{
    uint32_t pc = uint32_t(t->st.pc);
    uint32_t size = uint32_t(t->code_size);
    uint32_t need = kind_out ? 5u : 4u;
    // The first test keeps size - pc from wrapping below 0. With size 10 and pc 6, 4 bytes are
    // left, so a 5-byte read fails and the pc stays put.
    if (pc > size || size - pc < need) return 1;
    const uint8_t* p = t->code + pc;
    if (kind_out) *kind_out = *p++;
    std::memcpy(value_out, p, 4);
    t->st.pc = int32_t(pc + need);
    return 0;
}

// Gives the arguments in the order they were pushed. With depth 5 and n = 3, entries 2, 3 and 4
// are copied and the depth becomes 2. Too few entries give 1 and change nothing.
int vm_pop_args(CSCRIPT_VM*, SCRIPT_THREAD* t, int32_t* out, int n)
{
    if (n < 0 || n > t->st.depth) return 1;
    int base = t->st.depth - n;
    for (int i = 0; i < n; ++i) out[i] = t->st.stack[base + i];
    t->st.depth = base;
    return 0;
}

int vm_push_results(CSCRIPT_VM*, SCRIPT_THREAD* t, const int32_t* values, int n)
{
    if (n < 0 || n > VM_STACK_SIZE - t->st.depth) return 1;
    for (int i = 0; i < n; ++i) t->st.stack[t->st.depth++] = values[i];
    return 0;
}

const char* vm_script_string(CSCRIPT_VM*, SCRIPT_THREAD* t, int n)
{
    if (!t->buffer || n < 0 || n >= t->string_count) return nullptr;
    int32_t off;
    std::memcpy(&off, t->code + t->string_table_pos + size_t(n) * 4, 4);
    // String data lies between the end of the code and the offset table, and offsets count from
    // the end of the code. The returned pointer is valid only until the thread is unloaded.
    int32_t data_size = t->string_table_pos - t->code_size;
    if (off < 0 || off >= data_size) return nullptr;
    // The body ends in zero guard bytes, so every string is terminated inside the buffer.
    return reinterpret_cast<const char*>(t->code + t->code_size + off);
}

void vm_save_state(CSCRIPT_VM* vm, void* out)
{
    // While running, the machine changes the states in its thread records, so the block's copies
    // are out of date until refreshed here.
    for (int i = 0; i < VM_THREAD_COUNT; ++i) vm->block->threads[i] = vm->threads[i].st;
    std::memcpy(out, vm->block, sizeof(SCRIPT_STATE));
}

static bool valid_thread_index(int v, bool allow_none)
{
    return (allow_none && v == -1) || (v >= 0 && v < VM_THREAD_COUNT);
}

// Checks everything in a saved state that the machine later uses as an index, a count or a file name.
static bool state_is_valid(const SCRIPT_STATE& s)
{
    if (!valid_thread_index(s.focus, true)) return false;
    for (int i = 0; i < VM_THREAD_COUNT; ++i) {
        const SCRIPT_NAME_ENTRY& e = s.names[i];
        if (!std::memchr(e.name, 0, VM_NAME_SIZE)) return false;
        if (e.name[0] && (!vm_name_is_safe(e.name) || e.index < -1)) return false;
        const SCRIPT_THREAD_STATE& t = s.threads[i];
        if (t.event_count < 0 || t.event_count > 2) return false;
        for (int k = 0; k < t.event_count; ++k)
            if (t.events[k].targeted && t.events[k].thread >= VM_THREAD_COUNT) return false;
        if (t.depth < 0 || t.depth > VM_STACK_SIZE) return false;
        if (!valid_thread_index(t.parent, true) || !valid_thread_index(t.waiting_for, true)) return false;
        // Only negative addresses are refused here; the upper bound depends on the loaded code and
        // is tested before each instruction is fetched.
        if (t.pc < 0 || t.instruction_start < 0 || t.interrupt_address < 0) return false;
    }
    return true;
}

int vm_validate_state(const void* in)
{
    if (!in) return 1;
    SCRIPT_STATE* s = static_cast<SCRIPT_STATE*>(std::malloc(sizeof(SCRIPT_STATE)));
    if (!s) return 1;
    std::memcpy(s, in, sizeof(SCRIPT_STATE));  // the image may sit at any address
    bool ok = state_is_valid(*s);
    std::free(s);
    return ok ? 0 : 1;
}

int vm_restore_state(CSCRIPT_VM* vm, const void* in)
{
    if (!in) return 1;
    SCRIPT_STATE* s = static_cast<SCRIPT_STATE*>(std::malloc(sizeof(SCRIPT_STATE)));
    SCRIPT_THREAD* loaded = static_cast<SCRIPT_THREAD*>(std::malloc(sizeof(SCRIPT_THREAD) * VM_THREAD_COUNT));
    if (!s || !loaded) {
        std::free(s);
        std::free(loaded);
        return 1;
    }
    std::memcpy(s, in, sizeof(SCRIPT_STATE));
    bool ok = state_is_valid(*s);
    // Done even if the state was refused, since the cleanup at the end frees each buffer and needs
    // null in the unused ones.
    for (int i = 0; i < VM_THREAD_COUNT; ++i) vm_thread_reset(vm, &loaded[i]);
    // Load every named script before anything of the machine changes.
    for (int i = 0; ok && i < VM_THREAD_COUNT; ++i) {
        const SCRIPT_NAME_ENTRY& e = s->names[i];
        if (!e.name[0]) continue;
        // A slot named in the save must be empty in the machine, so running threads have to be
        // killed before a restore.
        if (vm->threads[i].buffer || vm_load_script_into(vm, &loaded[i], e.name, e.index)) ok = false;
    }
    if (ok) {
        std::memcpy(vm->block, s, sizeof(SCRIPT_STATE));
        for (int i = 0; i < VM_THREAD_COUNT; ++i) {
            SCRIPT_THREAD* t = &vm->threads[i];
            if (loaded[i].buffer) {
                // vm_thread_reset does not set index, so the temporary record has no usable one
                // and the slot's own is kept.
                int32_t index = t->index;
                *t = loaded[i];
                t->index = index;
                // The buffer now belongs to the machine; null keeps the cleanup below from freeing
                // it.
                loaded[i].buffer = nullptr;
            }
            t->st = s->threads[i];
            t->ran = 0;
        }
    }
    for (int i = 0; i < VM_THREAD_COUNT; ++i) std::free(loaded[i].buffer);
    std::free(loaded);
    std::free(s);
    return ok ? 0 : 1;
}
