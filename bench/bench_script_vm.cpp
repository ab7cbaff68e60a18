#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/script/script_asm.h"
#include "engine/script/script_vm.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// A machine with one thread running the assembled source from pc 0; null when it does not assemble.
std::unique_ptr<CSCRIPT_VM> machine(benchmark::State& state, const char* source)
{
    std::vector<uint8_t> image;
    std::string error;
    if (!script_assemble(source, image, error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    std::unique_ptr<CSCRIPT_VM> vm(new CSCRIPT_VM);
    vm_construct(vm.get(), u"");
    vm_image_from_bytes(&vm->threads[0], image.data(), image.size());
    vm_set_focus_thread(vm.get(), 0);
    return vm;
}

// Instructions per second of the step loop on a tight arithmetic-and-jump loop: each step runs
// 3 x 100000 loop instructions plus 3 around them.
void BM_script_tight_loop(benchmark::State& state)
{
    std::unique_ptr<CSCRIPT_VM> vm = machine(state, "start: mov r0, 0\n"
                                                    "loop:  add r0, 1\n"
                                                    "       xor r1, r0\n"
                                                    "       jlt r0, 100000, loop\n"
                                                    "       wait -1\n"
                                                    "       jmp start\n");
    if (!vm) return;
    for (auto _ : state) {
        int r = vm_run_frame(vm.get(), 1.0f, 0, 0, nullptr);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 300003);
    vm_destruct(vm.get());
}
BENCHMARK(BM_script_tight_loop)->Unit(benchmark::kMillisecond);

// 50 million iterations of an add and a compare-and-branch, in 50 steps of a million (a step stops a
// script after 2^24 instructions).
constexpr int kLoopSteps = 50;
constexpr int kLoopPerStep = 1000000;

void BM_script_loop_50M(benchmark::State& state)
{
    std::unique_ptr<CSCRIPT_VM> vm = machine(state, "outer: mov r0, 0\n"
                                                    "loop:  add r0, 1\n"
                                                    "       jlt r0, 1000000, loop\n"
                                                    "       wait -1\n"
                                                    "       jmp outer\n");
    if (!vm) return;
    for (auto _ : state) {
        for (int i = 0; i < kLoopSteps; ++i) {
            int r = vm_run_frame(vm.get(), 1.0f, 0, 0, nullptr);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoopSteps * kLoopPerStep);
    vm_destruct(vm.get());
}
BENCHMARK(BM_script_loop_50M)->Unit(benchmark::kMillisecond);

// The same loop in Lua 5.4: an add and a compare-and-branch on locals, 50 million times.
void BM_lua_loop_50M(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const char* chunk = "local n = 50000000\n"
                        "local i = 0\n"
                        "while i < n do i = i + 1 end\n"
                        "return i\n";
    if (luaL_loadstring(L, chunk) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoopSteps * kLoopPerStep);
    lua_close(L);
}
BENCHMARK(BM_lua_loop_50M)->Unit(benchmark::kMillisecond);

}  // namespace
