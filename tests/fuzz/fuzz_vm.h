#pragma once
// Script machines for the fuzz targets. A step may run millions of instructions before the machine's own
// limit ends it; a fuzz input must finish in milliseconds, so every handler of the table is wrapped to
// count instructions and end the step with an error once a run's budget is spent.
#include <cstdint>
#include <utility>

#include "engine/script/script_vm.h"

namespace fuzz {

inline VM_HANDLER g_wrapped[256];
inline uint32_t g_budget;

template <int Op>
int counted(CSCRIPT_VM* vm, SCRIPT_THREAD* thread)
{
    if (g_budget == 0) return VM_ERROR;
    --g_budget;
    return g_wrapped[Op](vm, thread);
}

template <size_t... Op>
void wrap_all(CSCRIPT_VM* vm, std::index_sequence<Op...>)
{
    ((g_wrapped[Op] = vm->handlers[Op], vm->handlers[Op] = counted<int(Op)>), ...);
}

// Wraps the machine's current handler table (call after every handler is registered).
inline void count_instructions(CSCRIPT_VM* vm) { wrap_all(vm, std::make_index_sequence<256>{}); }
// The number of instructions the next steps may run together.
inline void set_instruction_budget(uint32_t n) { g_budget = n; }

}  // namespace fuzz
