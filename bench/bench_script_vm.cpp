#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/script/script_asm.h"
#include "engine/script/script_vm.h"

// Instructions per second of the step loop on a tight arithmetic-and-jump loop: each step runs
// 3 x 100000 loop instructions plus 3 around them.
static void BM_script_tight_loop(benchmark::State& state)
{
    std::vector<uint8_t> image;
    std::string error;
    if (!script_assemble("start: mov r0, 0\n"
                         "loop:  add r0, 1\n"
                         "       xor r1, r0\n"
                         "       jlt r0, 100000, loop\n"
                         "       wait -1\n"
                         "       jmp start\n",
                         image, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::unique_ptr<CSCRIPT_VM> vm(new CSCRIPT_VM);
    vm_construct(vm.get(), u"");
    vm_image_from_bytes(&vm->threads[0], image.data(), image.size());
    vm_set_focus_thread(vm.get(), 0);
    for (auto _ : state) {
        int r = vm_run_frame(vm.get(), 1.0f, 0, 0, nullptr);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 300003);
    vm_destruct(vm.get());
}
BENCHMARK(BM_script_tight_loop)->Unit(benchmark::kMillisecond);
