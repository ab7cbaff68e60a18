#include <benchmark/benchmark.h>

#include <cstring>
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

// The same loop in Lua 5.4: an add and a compare-and-branch on locals, 50 million times, in Lua's fastest
// form of it (a repeat loop tests at the bottom, as the script's loop does; a while loop also jumps back).
void BM_lua_loop_50M(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const char* chunk = "local n = 50000000\n"
                        "local i = 0\n"
                        "repeat i = i + 1 until i >= n\n"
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

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/fs.h"

namespace {

// Resident memory figures of this process in bytes ("VmRSS", "VmHWM").
int64_t status_bytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(line.find(':') + 1)) * 1024;
    return -1;
}

// Memory a script image costs while it loads: the peak resident growth during vm_load_image of a 64 MB
// loose image, in image sizes (counter "copies"). The high-water mark is reset before each load.
void BM_script_image_load_64MB(benchmark::State& state)
{
    constexpr uint32_t kBody = 64u << 20;
    const std::string native = (std::filesystem::temp_directory_path() / "bench_script_64mb.scr").string();
    {
        std::vector<uint8_t> image(48 + size_t(kBody), 0);
        const int32_t sizes[3] = {int32_t(kBody), 0, 0};
        std::memcpy(image.data() + 8, sizes, sizeof sizes);
        std::ofstream(native, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    std::u16string path;
    if (!fs_engine_path(native, &path)) {
        state.SkipWithError("no path");
        return;
    }
    std::unique_ptr<CSCRIPT_VM> vm(new CSCRIPT_VM);
    vm_construct(vm.get(), u"");
    double copies = 0;
    for (auto _ : state) {
        SCRIPT_THREAD t;
        vm_thread_reset(vm.get(), &t);
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = status_bytes("VmRSS");
        if (vm_load_image(vm.get(), &t, path.c_str(), -1)) {
            state.SkipWithError("load failed");
            break;
        }
        copies = double(status_bytes("VmHWM") - before) / double(kBody);
        vm_unload_thread(vm.get(), &t);
    }
    state.counters["copies"] = copies;
    std::remove(native.c_str());
}
BENCHMARK(BM_script_image_load_64MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
