#pragma once
// A script machine for tests, with images made by the assembler.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/script_asm.h"
#include "engine/script/script_vm.h"

inline std::vector<uint8_t> assemble(const std::string& src)
{
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(script_assemble(src, image, error)) << error << "\n" << src;
    return image;
}

struct VmFixture {
    std::unique_ptr<CSCRIPT_VM> vm{new CSCRIPT_VM};
    explicit VmFixture(const std::u16string& base = u"") { vm_construct(vm.get(), base.c_str()); }
    ~VmFixture() { vm_destruct(vm.get()); }

    // Puts an assembled image straight into a slot, as a loaded thread would be.
    void load(int slot, const std::string& src, int priority = 2, bool focus = false, const char* name = "mem.scr")
    {
        std::vector<uint8_t> image = assemble(src);
        SCRIPT_THREAD* t = &vm->threads[slot];
        ASSERT_EQ(t->buffer, nullptr);
        vm_thread_reset(vm.get(), t);
        ASSERT_EQ(vm_image_from_bytes(t, image.data(), image.size()), 0);
        vm_set_thread_name(vm.get(), slot, name, -1);
        t->st.priority = priority;
        if (focus) vm_set_focus_thread(vm.get(), slot);
    }
    int step(float delta = 1.0f, int skip = 0, int interrupt = 0, int* word = nullptr)
    {
        return vm_run_frame(vm.get(), delta, skip, interrupt, word);
    }
    SCRIPT_THREAD& t(int slot) { return vm->threads[slot]; }
    int32_t r(int slot, int n) { return vm->threads[slot].st.regs[n]; }
    // Runs a handler on thread 0 with the operands pushed in order; the stack after it goes to *out.
    int call(VM_HANDLER h, std::initializer_list<int32_t> args, std::vector<int32_t>* out = nullptr)
    {
        SCRIPT_THREAD& th = t(0);
        th.st.depth = 0;
        for (int32_t v : args) th.st.stack[th.st.depth++] = v;
        const int result = h(vm.get(), &th);
        if (out) out->assign(th.st.stack, th.st.stack + th.st.depth);
        return result;
    }
};
