// Script images as the game runs them: entries of the script archive loaded into thread 0 by name and
// index, stepped frame by frame with the core instructions (also skipping and with the interrupt), and
// the machine state saved, checked and restored as a game save carries it.
#include <memory>
#include <string>

#include "engine/base/archive.h"
#include "engine/script/script_vm.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_vm.h"

namespace {

constexpr int kFrames = 64;
constexpr uint32_t kInstructions = 200000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The image is entry 0 and 1 of the archive, so that loads of other entries find a script too.
    const std::string image(reinterpret_cast<const char*>(data), size);
    const std::string archive = fuzz::raw_archive({image, image});
    CARCHIVE arc;
    arc_construct(&arc);
    if (arc_open_memory(&arc, archive.data(), uint32_t(archive.size())) != 0 ||
        arc_load_range(&arc, 0, arc_entry_count(&arc), 0) != 0)
        return 0;
    const std::u16string base = fuzz::engine_path(fuzz::temp_dir() + "/");
    auto vm = std::make_unique<CSCRIPT_VM>();
    vm_construct(vm.get(), base.c_str());
    fuzz::count_instructions(vm.get());
    fuzz::set_instruction_budget(kInstructions);
    vm_set_source(vm.get(), &arc);
    vm_set_default_script(vm.get(), "script.dat");
    if (vm_load_thread(vm.get(), 0, "script.dat", 0, 2, 1) == 0) {
        for (int frame = 0; frame < kFrames; ++frame) {
            const int r = vm_run_frame(vm.get(), frame % 7 == 3 ? 2.5f : 1.0f, frame >= kFrames / 2, frame == 5,
                                       nullptr);
            if (r == 0 || r == 1) break;
        }
        // The state a save carries must pass the load's own check and restore.
        auto state = std::make_unique<SCRIPT_STATE>();
        vm_save_state(vm.get(), state.get());
        if (vm_validate_state(state.get()) != 0) __builtin_trap();
        auto again = std::make_unique<CSCRIPT_VM>();
        vm_construct(again.get(), base.c_str());
        vm_set_source(again.get(), &arc);
        vm_restore_state(again.get(), state.get());
        vm_destruct(again.get());
    }
    vm_destruct(vm.get());
    arc_free_range(&arc);
    arc_close(&arc);
    return 0;
}
