// The step loop runs register, jump, call and stack instructions itself; a machine whose table holds
// wrappers around the same handlers goes through the handler path for every instruction. Both must end
// every step with the same result and the same thread state.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/engine/script/vm_fixture.h"

namespace {

// Opcodes the step loop may run itself, with their operand letters (R register, V value, A address,
// P pushed value, X any slot).
struct OpShape {
    uint8_t op;
    const char* slots;
};
const OpShape kShapes[] = {
    {3, "P"},      {4, "PP"},     {5, "PPP"},   {6, "PPPP"},  {7, "R"},     {11, "X"},    {13, ""},
    {17, "A"},     {18, "RVA"},   {19, "RVA"},  {20, "RVA"},  {21, "RVA"},  {22, "RVA"},  {23, "RVA"},
    {24, "RAAAA"}, {25, "A"},     {26, "RVRVA"}, {27, "VRVA"}, {28, "VRVA"}, {29, "RVRVA"}, {30, "RVVA"},
    {31, "XX"},    {32, "RAAAA"}, {40, "RV"},   {41, "RV"},   {42, "RV"},   {43, "RV"},   {44, "RV"},
    {45, "RV"},    {46, "RVV"},   {47, "RVV"},  {48, "RVV"},  {49, "RVV"},  {50, "RVV"},  {51, "RV"},
    {52, "RV"},    {53, "RV"},    {54, "RV"},   {55, "RV"},   {56, "RV"},   {57, "RV"},   {14, "V"},
};

int wrapped(CSCRIPT_VM* vm, SCRIPT_THREAD* t)
{
    return vm_core_handler(t->code[t->st.instruction_start])(vm, t);
}

void put_slot(std::vector<uint8_t>& code, uint8_t kind, int32_t v)
{
    code.push_back(kind);
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    code.insert(code.end(), b, b + 4);
}

// A random program: mostly sound operands, with bad register numbers, bad push kinds, zero divisors,
// addresses outside the code and a cut-off last instruction now and then. Jumps mostly go forward.
std::vector<uint8_t> random_image(std::mt19937& rng, int count)
{
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    std::vector<uint8_t> code;
    std::vector<size_t> starts;
    std::vector<size_t> address_at;  // operand offsets to point at a later instruction
    for (int i = 0; i < count; ++i) {
        const OpShape& s = kShapes[pick(int(sizeof kShapes / sizeof kShapes[0]))];
        starts.push_back(code.size());
        code.push_back(s.op);
        for (const char* c = s.slots; *c; ++c) {
            switch (*c) {
            case 'R': put_slot(code, uint8_t(pick(3)), pick(40) == 0 ? 32 + pick(4) : pick(32)); break;
            case 'V':
            case 'P':
                if (pick(2)) put_slot(code, 2, pick(40) == 0 ? -1 : pick(32));
                else put_slot(code, pick(30) == 0 ? uint8_t(7) : uint8_t(pick(2) ? 1 : 4), pick(7) - 3 + (pick(4) == 0 ? 1000 : 0));
                break;
            case 'A':
                address_at.push_back(code.size());
                put_slot(code, 16, 0);
                break;
            default: put_slot(code, uint8_t(pick(256)), int32_t(rng())); break;
            }
        }
    }
    for (size_t at : address_at) {
        int32_t target;
        if (pick(12) == 0) target = int32_t(code.size()) + pick(3);  // past the end
        else {
            // A later instruction start, so that a program ends (loops are the budget test's).
            size_t k = 0;
            while (k < starts.size() && starts[k] <= at) ++k;
            target = k < starts.size() ? int32_t(starts[k + size_t(pick(int(starts.size() - k)))]) : int32_t(code.size());
        }
        std::memcpy(&code[at + 1], &target, 4);
    }
    if (pick(4) == 0) code.resize(code.size() - size_t(1 + pick(4)));
    std::vector<uint8_t> image(48, 0);
    int32_t sizes[3] = {int32_t(code.size()), 0, 0};
    std::memcpy(&image[8], sizes, sizeof sizes);
    image.insert(image.end(), code.begin(), code.end());
    return image;
}

TEST(ScriptDirect, DirectRunsMatchTheHandlerPath)
{
    std::mt19937 rng(20240611);
    for (int program = 0; program < 400; ++program) {
        std::vector<uint8_t> image = random_image(rng, 6 + int(rng() % 30));
        SCRIPT_THREAD_STATE start;
        std::memset(&start, 0, sizeof start);
        start.id = start.parent = start.parent_id = -1;
        start.waiting_for = -1;
        start.priority = 2;
        for (int32_t& r : start.regs) r = int32_t(rng() % 9) - 4;
        start.depth = int32_t(rng() % 34);
        for (int32_t& s : start.stack) s = int32_t(image.size() - 48 - rng() % 40);

        VmFixture direct, handlers;
        for (const OpShape& s : kShapes) vm_register_opcode(handlers.vm.get(), s.op, wrapped);
        for (VmFixture* f : {&direct, &handlers}) {
            SCRIPT_THREAD* t = &f->t(0);
            ASSERT_EQ(vm_image_from_bytes(t, image.data(), image.size()), 0);
            t->st = start;
            vm_set_focus_thread(f->vm.get(), 0);
        }
        for (int step = 0; step < 3; ++step) {
            int word_a = -7, word_b = -7;
            const int a = direct.step(1.0f, 0, 0, &word_a), b = handlers.step(1.0f, 0, 0, &word_b);
            ASSERT_EQ(a, b) << "program " << program << " step " << step;
            ASSERT_EQ(word_a, word_b);
            ASSERT_EQ(direct.t(0).buffer != nullptr, handlers.t(0).buffer != nullptr);
            ASSERT_EQ(std::memcmp(&direct.t(0).st, &handlers.t(0).st, sizeof(SCRIPT_THREAD_STATE)), 0)
                << "program " << program << " step " << step << " pc " << direct.t(0).st.pc << " vs "
                << handlers.t(0).st.pc;
        }
    }
}

// A thread that loops without yielding ends the step with an error after the same number of instructions
// on both paths, and a replaced core handler is honoured by the step loop.
TEST(ScriptDirect, BudgetAndReplacedHandlers)
{
    const char* src = "loop: add r0, 1\n"
                      "      jmp loop\n";
    VmFixture direct, handlers;
    vm_register_opcode(handlers.vm.get(), 41, wrapped);
    vm_register_opcode(handlers.vm.get(), 17, wrapped);
    for (VmFixture* f : {&direct, &handlers}) {
        f->load(0, src, 2, true);
        EXPECT_EQ(f->step(), 1);
    }
    EXPECT_EQ(direct.r(0, 0), int32_t(VM_STEP_INSTRUCTION_LIMIT / 2));
    EXPECT_EQ(std::memcmp(&direct.t(0).st, &handlers.t(0).st, sizeof(SCRIPT_THREAD_STATE)), 0);

    VmFixture replaced;
    vm_register_opcode(replaced.vm.get(), 41, [](CSCRIPT_VM*, SCRIPT_THREAD* t) {
        t->st.regs[5] = 99;
        return VM_YIELD;
    });
    replaced.load(0, "add r0, 1\nwait 1\n", 2, true);
    EXPECT_EQ(replaced.step(), 2);
    EXPECT_EQ(replaced.r(0, 5), 99);
    EXPECT_EQ(replaced.r(0, 0), 0);
}

}  // namespace
