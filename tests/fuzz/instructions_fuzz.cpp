// The game's own script instructions on a small game: the input is a script image, put into thread 0 the
// way the game loads an entry of its script archive (focus, priority 2), and run for a number of frames
// with the message window, objects, planes, effects and drawing in between, clicking waiting messages.
#include "engine/script/script_vm.h"
#include "tests/fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::world_start();
    fuzz::world_new_game();
    CSCRIPT_VM* vm = fuzz::world_vm();
    SCRIPT_THREAD* t = &vm->threads[0];
    vm_thread_reset(vm, t);
    if (vm_image_from_bytes(t, data, size) != 0) return 0;
    vm_set_thread_name(vm, 0, "script.dat", 0);
    vm_set_focus_thread(vm, 0);
    t->st.priority = 2;
    fuzz::world_budget(300000);
    fuzz::world_frames(60, 7);
    return 0;
}
