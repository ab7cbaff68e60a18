#pragma once
// Script machine: 64 script threads running compiled script images, a 256-entry instruction handler
// table, the per-frame step loop with its event queues, and the saved machine state.
#include <cstddef>
#include <cstdint>

struct CARCHIVE;
struct CSCRIPT_VM;
struct SCRIPT_THREAD;

constexpr int VM_THREAD_COUNT = 64;
constexpr int VM_STACK_SIZE = 32;
constexpr int VM_REGISTER_COUNT = 32;  // 0-15 r0-r15, 16-31 ar0-ar15
constexpr int VM_AR_BASE = 16;
constexpr int VM_NAME_SIZE = 64;
constexpr int VM_IMAGE_HEADER_SIZE = 48;
constexpr int VM_TRACE_SIZE = 1024;

// Thread flags.
constexpr int16_t VM_FLAG_SUSPENDED = 2;
constexpr int16_t VM_FLAG_PAUSED = 4;

// Handler results.
constexpr int VM_CONTINUE = 0;
constexpr int VM_ERROR = 1;
constexpr int VM_YIELD = 2;
constexpr int VM_YIELD_END_STEP = 4;
constexpr int VM_END_STEP_IDLE = 16;

// Operand kind bytes.
constexpr uint8_t VM_KIND_INT = 1;
constexpr uint8_t VM_KIND_REGISTER = 2;
constexpr uint8_t VM_KIND_INT2 = 4;
constexpr uint8_t VM_KIND_ADDRESS = 16;

// Event kinds.
constexpr uint8_t VM_EVENT_JUMP = 1;
constexpr uint8_t VM_EVENT_CALL = 2;
constexpr uint8_t VM_EVENT_SPAWN = 3;

// A step runs at most this many instructions; a script that loops without yielding ends the step with an
// error instead of hanging the game.
constexpr uint32_t VM_STEP_INSTRUCTION_LIMIT = 1u << 24;

struct SCRIPT_EVENT {
    int16_t id;        // id of the thread to start (spawn)
    uint8_t kind;      // 1 jump, 2 call, 3 spawn
    uint8_t extra;     // extra byte of a spawn request; stored, not used
    int32_t address;   // code address (jump, call) or script index (spawn)
    uint8_t priority;  // priority of the thread to start (spawn)
    uint8_t targeted;  // 1: names its thread, 0: acts on the focus thread
    uint8_t thread;    // thread index when targeted
    uint8_t reserved;
};

struct SCRIPT_THREAD_STATE {
    int16_t flags;
    int16_t id;
    int16_t parent;
    int16_t parent_id;
    int32_t priority;
    int32_t waiting_for;
    int32_t no_copy_back;
    float wait;
    int32_t notify_on_return;
    int32_t event_count;
    SCRIPT_EVENT events[2];
    int32_t interrupt_address;
    int32_t instruction_start;
    int32_t pc;
    int32_t stack[VM_STACK_SIZE];
    int32_t depth;
    int32_t regs[VM_REGISTER_COUNT];
    int32_t reserved;
};

struct SCRIPT_NAME_ENTRY {
    char name[VM_NAME_SIZE];  // archive or loose file name, empty = slot free
    int16_t index;            // script index in that archive, -1 = loose file
};

struct SCRIPT_STATE {
    int32_t focus;
    SCRIPT_NAME_ENTRY names[VM_THREAD_COUNT];
    SCRIPT_THREAD_STATE threads[VM_THREAD_COUNT];
};

static_assert(sizeof(SCRIPT_EVENT) == 12);
static_assert(offsetof(SCRIPT_EVENT, address) == 4);
static_assert(offsetof(SCRIPT_EVENT, priority) == 8);
static_assert(offsetof(SCRIPT_EVENT, thread) == 10);
static_assert(sizeof(SCRIPT_THREAD_STATE) == 332);
static_assert(offsetof(SCRIPT_THREAD_STATE, priority) == 8);
static_assert(offsetof(SCRIPT_THREAD_STATE, wait) == 20);
static_assert(offsetof(SCRIPT_THREAD_STATE, event_count) == 28);
static_assert(offsetof(SCRIPT_THREAD_STATE, events) == 32);
static_assert(offsetof(SCRIPT_THREAD_STATE, interrupt_address) == 56);
static_assert(offsetof(SCRIPT_THREAD_STATE, pc) == 64);
static_assert(offsetof(SCRIPT_THREAD_STATE, stack) == 68);
static_assert(offsetof(SCRIPT_THREAD_STATE, depth) == 196);
static_assert(offsetof(SCRIPT_THREAD_STATE, regs) == 200);
static_assert(offsetof(SCRIPT_THREAD_STATE, reserved) == 328);
static_assert(sizeof(SCRIPT_NAME_ENTRY) == 66);
static_assert(offsetof(SCRIPT_STATE, names) == 4);
static_assert(offsetof(SCRIPT_STATE, threads) == 4228);
static_assert(sizeof(SCRIPT_STATE) == 25476);

using VM_HANDLER = int (*)(CSCRIPT_VM* vm, SCRIPT_THREAD* thread);

struct SCRIPT_THREAD {
    uint8_t* buffer;           // owned image block; null = slot free
    uint8_t* code;             // buffer rounded up to 64; code addresses are offsets from here
    SCRIPT_THREAD_STATE st;
    int32_t body_size;         // image length - 48
    int32_t code_size;         // the pc stays below it
    int32_t string_table_pos;  // code size + string data size
    int32_t string_count;
    int32_t ran;               // had its turn in the current step
    int32_t index;             // own slot, written before each instruction
};

struct CSCRIPT_VM {
    SCRIPT_STATE state;   // focus, name table, staging images for save and restore
    SCRIPT_STATE* block;  // points at state
    char16_t base_folder[260];
    char default_name[260];
    CARCHIVE* archive;  // preset script archive, not owned
    VM_HANDLER handlers[256];
    SCRIPT_THREAD threads[VM_THREAD_COUNT];
    int32_t running;
    int32_t next_request;
    int32_t skip;
    int32_t result_word;
    uint32_t step_counter;
    char trace[VM_TRACE_SIZE];  // the last trace line; written nowhere else
    // Non-zero where the step loop runs the opcode itself: its handler is still the machine's own and it
    // touches nothing but the thread's pc, registers and stack. Kept by vm_register_opcode and each step.
    uint8_t direct[256];
};

// Machine and threads.
void vm_construct(CSCRIPT_VM* vm, const char16_t* base_folder);
void vm_destruct(CSCRIPT_VM* vm);
void vm_set_source(CSCRIPT_VM* vm, CARCHIVE* archive);
void vm_set_default_script(CSCRIPT_VM* vm, const char* name);
int vm_register_opcode(CSCRIPT_VM* vm, int opcode, VM_HANDLER handler);
int vm_op_invalid(CSCRIPT_VM* vm, SCRIPT_THREAD* thread);
int vm_load_thread(CSCRIPT_VM* vm, int slot, const char* name, int script_index, int priority, int make_focus);
int vm_load_script_into(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, const char* name, int script_index);
void vm_thread_reset(CSCRIPT_VM* vm, SCRIPT_THREAD* thread);
void vm_unload_thread(CSCRIPT_VM* vm, SCRIPT_THREAD* thread);
void vm_kill_thread(CSCRIPT_VM* vm, int slot);
void vm_kill_by_id(CSCRIPT_VM* vm, int id);
void vm_kill_all(CSCRIPT_VM* vm);
int vm_find_thread(CSCRIPT_VM* vm, int id);
int vm_get_focus_thread(CSCRIPT_VM* vm);
void vm_set_focus_thread(CSCRIPT_VM* vm, int index);
int vm_thread_script(CSCRIPT_VM* vm, int slot, char* name_out, int* index_out);
void vm_set_thread_name(CSCRIPT_VM* vm, int slot, const char* name, int script_index);
int vm_get_register(CSCRIPT_VM* vm, int slot, int n);
void vm_set_register(CSCRIPT_VM* vm, int slot, int n, int value);
void vm_set_paused(CSCRIPT_VM* vm, int slot, int on);
void vm_thread_set_paused(SCRIPT_THREAD* thread, int on);
void vm_move_pc(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, int delta);
void vm_save_state(CSCRIPT_VM* vm, void* out);
int vm_restore_state(CSCRIPT_VM* vm, const void* in);
// 0 when a saved state (sizeof(SCRIPT_STATE) bytes) passes the checks vm_restore_state makes before
// it loads any script; 1 otherwise. Changes nothing.
int vm_validate_state(const void* in);
// 1 when a script name read from data may be joined under the base folder (no absolute path, no "..").
int vm_name_is_safe(const char* name);
// First slot without a buffer; with need_ran_clear also with its ran flag clear; -1 when none.
int vm_free_slot(CSCRIPT_VM* vm, int need_ran_clear);

// Handler helpers for every instruction handler of the system.
int vm_read_operand(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, uint8_t* kind_out, int32_t* value_out);
int vm_pop_args(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, int32_t* out, int n);
int vm_push_results(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, const int32_t* values, int n);
const char* vm_script_string(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, int n);

// Script image loader.
int vm_load_image(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, const char16_t* path, int script_index);
// Copies a whole image (header included) into the record after checking its sizes; 1 when malformed.
int vm_image_from_bytes(SCRIPT_THREAD* thread, const uint8_t* data, size_t length);
// Gives the record a private copy of another record's image body and sizes (fork).
int vm_image_copy(SCRIPT_THREAD* dst, const SCRIPT_THREAD* src);

// Step loop, events and game-side calls.
int vm_run_frame(CSCRIPT_VM* vm, float delta, int skip, int interrupt, int* result_out);
void vm_count_frame(CSCRIPT_VM* vm);
int vm_post_jump(CSCRIPT_VM* vm, int address, int thread);
int vm_post_call(CSCRIPT_VM* vm, int address, int thread);
int vm_post_spawn(CSCRIPT_VM* vm, int id, int extra, int script_index, int priority, int thread);
int vm_process_events(CSCRIPT_VM* vm, SCRIPT_THREAD* thread);
int vm_spawn_from_event(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, const SCRIPT_EVENT* ev);
int vm_call_script(CSCRIPT_VM* vm, const char* name, int script_index, int modal);
void vm_suspend_all_for(CSCRIPT_VM* vm, int index);
void vm_release_waiters(CSCRIPT_VM* vm, int index);

// Core instruction set (opcodes 1-62).
void vm_install_core_handlers(CSCRIPT_VM* vm);
// The machine's own handler of an opcode (0-62), or null.
VM_HANDLER vm_core_handler(int opcode);
// Marks in vm->direct the opcodes whose handler is the machine's own register, stack or jump instruction.
void vm_refresh_direct(CSCRIPT_VM* vm);
int vm_format_registers(CSCRIPT_VM* vm, SCRIPT_THREAD* thread, const char* name, int kind);
