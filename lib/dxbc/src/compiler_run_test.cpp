// Translated compute shaders run on the Vulkan 1.3 device (lavapipe) and their results compared with a
// C++ reference. Each program reads its inputs from raw UAV u0 and writes its results to raw UAV u1.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxbc/module.hpp"
#include "dxbc/testing/assembler.hpp"
#include "dxbc/testing/compute_runner.hpp"
#include "dxbc/testing/spirv_tools.hpp"

namespace {

using namespace dxbc_testing;
using T = DxbcOperandType;
using O = DxbcOpcode;

// Checks translated shaders by running them: a test assembles a DXBC program, compile wraps it in
// a container and translates it to SPIR-V, the module is validated, and run_compute executes it
// and hands back the buffers and images. Expected values are then computed in C++ for the same
// inputs. Simple cases go through run, which supplies the surrounding program and gives each
// thread its own input row and output word; the others build their programs by hand. Buffers are
// passed in a fixed order that must agree with the resources the program declares, and results are
// read back by that position.
constexpr uint32_t kThreads = 64;

// These helpers build operands without a mask or swizzle; the caller adds mask for a destination
// and select or swizzle for a source.
Operand temp(uint32_t index) { return reg(T::Temp, {imm_index(index)}); }
Operand uav(uint32_t n) { return reg(T::UnorderedAccessView, {imm_index(n)}); }
Operand thread() { return reg(T::InputThreadId).select(0); }

// Declarations, r0.x = thread, r1 = u0 words [4 * thread, 4 * thread + 3], then `body`, then u1 word
// [thread] = r2.x.
std::vector<uint32_t> program(const std::vector<Instruction>& body, const std::vector<Instruction>& extraDecls = {}) {
    // Fixed frame around a test body. The body finds its inputs in r1 and must leave its result in
    // r2.x. It may overwrite r3, because the output address is computed again afterwards.
    Program p;
    p.add(op(O::DclUavRaw, {uav(0)}));
    p.add(op(O::DclUavRaw, {uav(1)}));
    p.add(op(O::DclInput, {reg(T::InputThreadId).mask(0x1)}));
    for (const Instruction& i : extraDecls) p.add(i);
    p.add(op(O::DclThreadGroup, {}, {kThreads, 1, 1}));
    p.add(op(O::Mov, {temp(0).mask(0x1), thread()}));
    // A row is four words, or 16 bytes, so the shift is by 4: thread 5 reads from byte 80, which
    // is word 20.
    p.add(op(O::IShl, {temp(3).mask(0x1), thread(), imm32(4)}));
    p.add(op(O::LdRaw, {temp(1).mask(0xF), temp(3).select(0), uav(0).swizzle(0, 1, 2, 3)}));
    for (const Instruction& i : body) p.add(i);
    // Each thread owns one output word, so the shift is by 2: thread 5 writes byte 20.
    p.add(op(O::IShl, {temp(3).mask(0x1), thread(), imm32(2)}));
    p.add(op(O::StoreRaw, {uav(1).mask(0x1), temp(3).select(0), temp(2).select(0)}));
    p.add(op(O::Ret));
    return p.tokens();
}

std::vector<uint32_t> compile(const std::vector<uint32_t>& tokens, const DxbcCompileInput& input = {}) {
    // The container bytes are kept in a named local because the reader is given only a pointer and
    // a size, and the storage must last until compile has finished.
    const std::vector<uint8_t> bytes =
        Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, tokens)).build();
    DxbcReader reader(bytes.data(), bytes.size());
    DxbcModule module(reader);
    return module.compile(input, "CS").words();
}

// The buffers hold plain 32-bit words, so float inputs and expected results are passed as their
// bit patterns.
uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

// Runs `body` over rows of four input words; returns u1.
std::vector<uint32_t> run(const std::vector<Instruction>& body, std::vector<std::array<uint32_t, 4>> rows,
                          const DxbcCompileInput& input = {}, const std::vector<Instruction>& extraDecls = {}) {
    // The whole group of 64 threads runs however few rows a case has. Padding with zero rows gives
    // the spare threads defined input to load; callers compare only the rows they supplied.
    rows.resize(kThreads);
    std::vector<uint32_t> in;
    for (const auto& r : rows) in.insert(in.end(), r.begin(), r.end());
    const std::vector<uint32_t> spirv = compile(program(body, extraDecls), input);
    EXPECT_EQ(validate_spirv(spirv), "");
    // The output starts as 0xDEADBEEF, so a store that never happened shows up as that word and
    // not as a plausible zero.
    const ComputeRun result = run_compute(spirv, {in, std::vector<uint32_t>(kThreads, 0xDEADBEEF)}, 1);
    // front() is evaluated only when the check fails, and then the list has an element.
    EXPECT_TRUE(result.validationMessages.empty()) << result.validationMessages.front();
    return result.buffers[1];
}

class ComputeRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so machines without a suitable device
        // report a skip and not a failure.
        if (auto why = compute_unavailable()) GTEST_SKIP() << "no Vulkan 1.3 device: " << *why;
    }
};

TEST_F(ComputeRunTest, IntegerEdgeCasesMatchTheReference) {
    // One instruction with its input rows and a C++ function giving the expected word. Words left
    // out of a row are zero, so single-operand cases can list just a.
    struct Case {
        const char* name;
        Instruction instruction;  // reads r1.x (a) and r1.y (b), writes r2.x
        std::vector<std::array<uint32_t, 4>> rows;
        std::function<uint32_t(uint32_t, uint32_t)> reference;
    };
    const Operand a = temp(1).select(0);
    const Operand b = temp(1).select(1);
    const Operand r = temp(2).mask(0x1);
    // UDiv and SinCos have two destinations; a null operand discards one, so the quotient and the
    // remainder can be tested apart.
    const Operand null = reg(T::Null);
    // The references guard what C++ leaves undefined but D3D defines. Division by zero gives all
    // ones for quotient and remainder alike. Shift counts use their low five bits: 1 << 33 becomes
    // 1 << 1 = 2, and 0x40 >> 35 becomes 0x40 >> 3 = 8. Comparisons return all ones or zero, and
    // with a NaN operand Ne is true and Lt is false.
    const std::vector<Case> cases = {
        {"udiv quotient",
         op(O::UDiv, {r, null, a, b}),
         {{7, 2}, {7, 0}, {0xFFFFFFFF, 3}, {5, 7}},
         [](uint32_t x, uint32_t y) { return y == 0 ? 0xFFFFFFFFu : x / y; }},
        {"udiv remainder",
         op(O::UDiv, {null, r, a, b}),
         {{7, 2}, {7, 0}, {0xFFFFFFFF, 3}},
         [](uint32_t x, uint32_t y) { return y == 0 ? 0xFFFFFFFFu : x % y; }},
        {"ishl by register",
         op(O::IShl, {r, a, b}),
         {{1, 33}, {3, 31}, {5, 0}},
         [](uint32_t x, uint32_t y) { return x << (y & 31); }},
        {"ishr",
         op(O::IShr, {r, a, b}),
         {{0x80000000u, 4}, {0x40, 35}},
         [](uint32_t x, uint32_t y) { return static_cast<uint32_t>(static_cast<int32_t>(x) >> (y & 31)); }},
        {"ubfe register width 32",
         op(O::UBfe, {r, b, imm32(4), a}),
         {{0xABCD1234, 32}, {0xABCD1234, 8}},
         [](uint32_t x, uint32_t w) {
             // The width also uses its low five bits, so 32 becomes 0 and the result is 0. Width 8
             // at offset 4 of 0xABCD1234 gives 0x23.
             w &= 31;
             return w == 0 ? 0u : (x >> 4) & ((1u << w) - 1);
         }},
        {"firstbit_hi",
         op(O::FirstBitHi, {r, a}),
         {{1}, {0x80000000u}, {0}, {0x00F00000}},
         [](uint32_t x, uint32_t) { return x == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::countl_zero(x)); }},
        {"firstbit_shi",
         op(O::FirstBitShi, {r, a}),
         {{0xFFFFFFFFu}, {1}, {0xFFFF0000u}},
         [](uint32_t x, uint32_t) {
             // The signed search looks for the first bit that differs from the sign, so negative
             // inputs are inverted first. 0xFFFF0000 becomes 0x0000FFFF with 16 leading zeros, and
             // all ones becomes 0, which has no such bit and returns all ones.
             const uint32_t v = static_cast<int32_t>(x) < 0 ? ~x : x;
             return v == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::countl_zero(v));
         }},
        {"firstbit_lo",
         op(O::FirstBitLo, {r, a}),
         {{8}, {0}},
         [](uint32_t x, uint32_t) { return x == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::countr_zero(x)); }},
        {"ne with NaN",
         op(O::Ne, {r, a, b}),
         {{f(NAN), f(1)}, {f(1), f(1)}, {f(2), f(1)}},
         [](uint32_t x, uint32_t y) { return std::bit_cast<float>(x) != std::bit_cast<float>(y) ? 0xFFFFFFFFu : 0u; }},
        {"lt with NaN",
         op(O::Lt, {r, a, b}),
         {{f(NAN), f(1)}, {f(0), f(1)}},
         [](uint32_t x, uint32_t y) { return std::bit_cast<float>(x) < std::bit_cast<float>(y) ? 0xFFFFFFFFu : 0u; }},
        {"f32tof16 overflow",
         op(O::F32toF16, {r, a}),
         {{f(70000.0f)}, {f(-70000.0f)}, {f(INFINITY)}, {f(1.0f)}},
         [](uint32_t x, uint32_t) -> uint32_t {
             const float v = std::bit_cast<float>(x);
             // A true infinity stays an infinity, so it must be told apart before the range tests
             // below, which it would also pass.
             if (std::isinf(v)) return v > 0 ? 0x7C00 : 0xFC00;
             // A finite value too large for a half float becomes the largest finite half, 0x7BFF
             // or 65504, and not infinity. 65520 is the midpoint between 65504 and 65536, so
             // smaller values would still round to 65504.
             if (v >= 65520.0f) return 0x7BFF;
             if (v <= -65520.0f) return 0xFBFF;
             // Handles just the value 1.0 from the rows above; a new row with another ordinary
             // value needs a real conversion here.
             return v == 1.0f ? 0x3C00 : 0;
         }},
        {"movc",
         op(O::Movc, {r, a, imm32(11), imm32(22)}),
         {{0}, {1}, {0x80000000u}},
         [](uint32_t x, uint32_t) { return x != 0 ? 11u : 22u; }},
        {"imax",
         op(O::IMax, {r, a, b}),
         {{0xFFFFFFFFu, 1}, {5, 3}},
         [](uint32_t x, uint32_t y) { return static_cast<uint32_t>(std::max<int32_t>(x, y)); }},
        {"ftou",
         op(O::FtoU, {r, a}),
         {{f(3.7f)}, {f(0.0f)}},
         [](uint32_t x, uint32_t) { return static_cast<uint32_t>(std::bit_cast<float>(x)); }},
    };
    for (const Case& c : cases) {
        // Each case is its own compile and run, with row i handled by thread i, so the row number
        // in a failure message is also the thread.
        const std::vector<uint32_t> out = run({c.instruction}, c.rows);
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(out[i], c.reference(c.rows[i][0], c.rows[i][1])) << c.name << " row " << i;
    }
}

TEST_F(ComputeRunTest, LoopsSwitchesAndSubroutinesMatchTheReference) {
    // r2.x = sum over k < a of (k switch: 0 -> 1, 1 or 2 -> 10, default -> 100), stopping at b.
    const Operand k = temp(4).select(0);
    // Both exits are tested at the top of the loop, before the switch, so k equal to a or b adds
    // nothing. A Break inside the switch leaves the switch alone, and the increment after
    // EndSwitch still runs. Cases 1 and 2 share one body, which calls label 7. Thread 5 has a = 5
    // and b = 7, so it adds 1 + 10 + 10 + 100 + 100 = 221.
    const std::vector<Instruction> body = {
        op(O::Mov, {temp(2).mask(0x1), imm32(0)}),
        op(O::Mov, {temp(4).mask(0x1), imm32(0)}),
        op(O::Loop),
        op(O::UGe, {temp(5).mask(0x1), k, temp(1).select(0)}),
        op(O::Breakc, {temp(5).select(0)}, {}, 1u << 18),
        op(O::IEq, {temp(5).mask(0x1), k, temp(1).select(1)}),
        op(O::Breakc, {temp(5).select(0)}, {}, 1u << 18),
        op(O::Switch, {k}),
        op(O::Case, {imm32(0)}),
        op(O::IAdd, {temp(2).mask(0x1), temp(2).select(0), imm32(1)}),
        op(O::Break),
        op(O::Case, {imm32(1)}),
        op(O::Case, {imm32(2)}),
        op(O::Call, {reg(T::Label, {imm_index(7)})}),
        op(O::Break),
        op(O::Default),
        op(O::IAdd, {temp(2).mask(0x1), temp(2).select(0), imm32(100)}),
        op(O::Break),
        op(O::EndSwitch),
        op(O::IAdd, {temp(4).mask(0x1), k, imm32(1)}),
        op(O::EndLoop),
    };
    std::vector<uint32_t> tokens = program(body);
    // The subroutine after the program's return: r2.x += 10.
    Program sub;
    // The label number must match the one in the Call above. The subroutine takes no arguments: it
    // works on the caller's r2.
    sub.add(op(O::Label, {reg(T::Label, {imm_index(7)})}));
    sub.add(op(O::IAdd, {temp(2).mask(0x1), temp(2).select(0), imm32(10)}));
    sub.add(op(O::Ret));
    tokens.insert(tokens.end(), sub.tokens().begin(), sub.tokens().end());
    std::vector<std::array<uint32_t, 4>> rows;
    // The pairs cover both ways out. Thread 4 gets a = 4 and b = 2 and stops at b with 1 + 10 =
    // 11; thread 5 has b beyond a and stops at a. Thread 0 has a = 0 and never enters the switch.
    for (uint32_t i = 0; i < kThreads; ++i) rows.push_back({i % 7, (i * 5) % 9, 0, 0});
    std::vector<uint32_t> in;
    for (const auto& r : rows) in.insert(in.end(), r.begin(), r.end());
    const std::vector<uint32_t> spirv = compile(tokens);
    ASSERT_EQ(validate_spirv(spirv), "");
    const ComputeRun result = run_compute(spirv, {in, std::vector<uint32_t>(kThreads)}, 1);
    EXPECT_TRUE(result.validationMessages.empty());
    for (uint32_t i = 0; i < kThreads; ++i) {
        uint32_t sum = 0;
        // The two loop conditions mirror the two Breakc instructions, and the nested choice
        // mirrors the switch.
        for (uint32_t j = 0; j < rows[i][0] && j != rows[i][1]; ++j) sum += j == 0 ? 1 : j <= 2 ? 10 : 100;
        EXPECT_EQ(result.buffers[1][i], sum) << "thread " << i;
    }
}

TEST_F(ComputeRunTest, SharedMemoryAtomicsAndImmediateConstants) {
    // Each thread stores its id to g0[thread], syncs, reads g0[63 - thread], adds icb[thread % 4].x and
    // counts itself into u1's word 64 (past the per-thread results) with an atomic.
    std::vector<uint32_t> icb;
    // One row of four words per entry; x holds 1000, 2000, 3000 or 4000, so the row that was read
    // shows in the thousands of the result.
    for (uint32_t r = 0; r < 4; ++r) icb.insert(icb.end(), {1000 * (r + 1), 0, 0, 0});
    const std::vector<Instruction> decls = {
        op(O::DclThreadGroupSharedMemoryRaw, {reg(T::ThreadGroupSharedMemory, {imm_index(0)})}, {kThreads * 4}),
    };
    Program p;
    p.add(op(O::DclUavRaw, {uav(0)}));
    p.add(op(O::DclUavRaw, {uav(1)}));
    p.add(op(O::DclInput, {reg(T::InputThreadId).mask(0x1)}));
    for (const Instruction& i : decls) p.add(i);
    p.raw(custom_data(DxbcCustomDataClass::ImmConstBuf, icb));
    p.add(op(O::DclThreadGroup, {}, {kThreads, 1, 1}));
    const Operand g0 = reg(T::ThreadGroupSharedMemory, {imm_index(0)});
    p.add(op(O::IShl, {temp(3).mask(0x1), thread(), imm32(2)}));
    p.add(op(O::StoreRaw, {Operand(g0).mask(0x1), temp(3).select(0), thread()}));
    // The sync must stand between the store and the load, because the word a thread reads was
    // written by another thread. Without it the load could see memory before that store.
    p.add(op(O::Sync, {}, {}, 0x800 | 0x1000));
    // The modifier on the thread id negates it, so the sum is 63 - thread. Thread 5 reads word 58,
    // at byte 232 after the shift.
    p.add(op(O::IAdd, {temp(4).mask(0x1), imm32(63), reg(T::InputThreadId).select(0).modifier(1)}));
    p.add(op(O::IShl, {temp(4).mask(0x1), temp(4).select(0), imm32(2)}));
    p.add(op(O::LdRaw, {temp(2).mask(0x1), temp(4).select(0), Operand(g0).swizzle(0, 0, 0, 0)}));
    // The row number is known only at run time, so this goes through relative indexing of the
    // constant table. Thread 5 picks row 1 and ends with 58 + 2000 = 2058.
    p.add(op(O::And, {temp(5).mask(0x1), thread(), imm32(3)}));
    p.add(op(O::IAdd, {temp(2).mask(0x1), temp(2).select(0),
                       reg(T::ImmediateConstantBuffer, {rel_index(temp(5).select(0))}).select(0)}));
    p.add(op(O::StoreRaw, {uav(1).mask(0x1), temp(3).select(0), temp(2).select(0)}));
    // Byte 256 is word 64, the first one past the 64 results. The addition is atomic because all
    // threads hit the same word; plain load and store could lose counts.
    p.add(op(O::AtomicIAdd, {uav(1).mask(0x1), imm32(kThreads * 4), imm32(1)}));
    p.add(op(O::Ret));
    DxbcCompileInput input;
    // The expected values do not rest on cleared memory, since every g0 word that is read was
    // stored before the sync.
    input.options.zeroSharedMemory = true;
    const std::vector<uint32_t> spirv = compile(p.tokens(), input);
    ASSERT_EQ(validate_spirv(spirv), "");
    // u0 is declared but not read, so four zero words are enough for it. u1 has one extra word for
    // the counter, which must start at 0 for the final count to hold.
    const ComputeRun result = run_compute(spirv, {std::vector<uint32_t>(4), std::vector<uint32_t>(kThreads + 1, 0)}, 1);
    EXPECT_TRUE(result.validationMessages.empty());
    for (uint32_t i = 0; i < kThreads; ++i)
        EXPECT_EQ(result.buffers[1][i], (63 - i) + 1000 * (i % 4 + 1)) << "thread " << i;
    EXPECT_EQ(result.buffers[1][kThreads], kThreads);
}

TEST_F(ComputeRunTest, ConstantBuffersStructuredBuffersCountersAndBufferBackedConstants) {
    // Per thread: (a, b) = u0[thread]; i = a & 3; u1[thread] = (cb0[i].y, b + icb[i + 1].z, counter, size).
    std::vector<uint32_t> icb;
    // Rows differ only in z, which is the component the program reads. Row r holds 1000 * r there,
    // so a wrong row gives a wrong thousand and a wrong component gives a small number.
    for (uint32_t r = 0; r < 17; ++r) icb.insert(icb.end(), {1, 2, 1000 * r, 4});
    Program p;
    p.add(op(O::DclConstantBuffer, {reg(T::ConstantBuffer, {imm_index(0), imm_index(4)})}));
    // Strides are in bytes: 8 for the two input words a and b, 16 for the four output words.
    p.add(op(O::DclUavStructured, {uav(0)}, {8}));
    p.add(op(O::DclUavStructured, {uav(1)}, {16}));
    p.raw(custom_data(DxbcCustomDataClass::ImmConstBuf, icb));
    p.add(op(O::DclInput, {reg(T::InputThreadId).mask(0x1)}));
    p.add(op(O::DclThreadGroup, {}, {kThreads, 1, 1}));
    p.add(op(O::LdStructured, {temp(1).mask(0x3), thread(), imm32(0), uav(0).swizzle(0, 1, 0, 0)}));
    p.add(op(O::And, {temp(3).mask(0x1), temp(1).select(0), imm32(3)}));
    // The row index comes from the input data, and masking it with 3 keeps it inside the four
    // declared rows.
    p.add(op(O::Mov,
             {temp(2).mask(0x1), reg(T::ConstantBuffer, {imm_index(0), rel_index(temp(3).select(0))}).select(1)}));
    // This index has a fixed part of 1 plus a register, so rows 1 to 4 are read and row 0 is not.
    p.add(op(O::IAdd, {temp(2).mask(0x2), temp(1).select(1),
                       reg(T::ImmediateConstantBuffer, {imm_rel_index(1, temp(3).select(0))}).select(2)}));
    // Takes a value from the counter attached to u1 and advances it by one; the value before the
    // increment lands in r2.z.
    p.add(op(O::ImmAtomicAlloc, {temp(2).mask(0x4), uav(1)}));
    p.add(op(O::BufInfo, {temp(2).mask(0x8), uav(1).select(0)}));
    p.add(op(O::StoreStructured, {uav(1).mask(0xF), thread(), imm32(0), temp(2).swizzle(0, 1, 2, 3)}));
    p.add(op(O::Ret));
    // Built here and not through compile() because the module is still needed after translation,
    // to ask it for the constant table.
    const std::vector<uint8_t> bytes =
        Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, p.tokens())).build();
    DxbcReader reader(bytes.data(), bytes.size());
    DxbcModule module(reader);
    const std::vector<uint32_t> spirv = module.compile({}, "CS").words();
    ASSERT_EQ(validate_spirv(spirv), "");
    // The 17 rows of 4 words come back as data for the host to bind, 68 words in all. The four-row
    // table of the shared memory test runs without such a buffer.
    ASSERT_EQ(module.immediateConstantData().size(), 68u);

    std::vector<uint32_t> cb(16, 0);
    // Index 4 * i + 1 is the y component of row i, the one the program selects; the others stay 0.
    for (uint32_t i = 0; i < 4; ++i) cb[4 * i + 1] = 100 + i;
    std::vector<uint32_t> in;
    // a = 7t makes i = 7t & 3 vary between neighbouring threads. Thread 5 has a = 35, so i = 3 and
    // its output starts with 103 and 5 + 4000 = 4005.
    for (uint32_t t = 0; t < kThreads; ++t) in.insert(in.end(), {t * 7, t});
    std::vector<uint32_t> constants(4096 * 4, 0);
    std::copy(module.immediateConstantData().begin(), module.immediateConstantData().end(), constants.begin());
    // The order is constant buffer, u0, u1, the constant table and u1's counter, which is why the
    // results are read from buffers[2] and buffers[4].
    const ComputeRun result = run_compute(spirv, {cb, in, std::vector<uint32_t>(kThreads * 4, 0), constants, {0}}, 1);
    EXPECT_TRUE(result.validationMessages.empty()) << result.validationMessages.front();
    std::vector<bool> seen(kThreads, false);
    for (uint32_t t = 0; t < kThreads; ++t) {
        const uint32_t i = (t * 7) & 3;
        const uint32_t* out = &result.buffers[2][4 * t];
        EXPECT_EQ(out[0], 100 + i) << t;
        EXPECT_EQ(out[1], t + 1000 * (i + 1)) << t;
        // This has to be an assertion, since the value is used as an index into seen on the next
        // line.
        ASSERT_LT(out[2], kThreads);
        seen[out[2]] = true;
        EXPECT_EQ(out[3], kThreads) << t;  // 64 structures of 16 bytes
    }
    // Which thread gets which counter value is not fixed, so they are checked as a set: 64 threads
    // covering all 64 values means that none was handed out twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(kThreads));
    EXPECT_EQ(result.buffers[4][0], kThreads);  // the counter after every thread took one
}

TEST_F(ComputeRunTest, PolynomialSineAndCosineAreCloseToTheLibrary) {
    DxbcCompileInput input;
    input.options.polynomialSineCosine = true;
    std::vector<std::array<uint32_t, 4>> rows;
    for (uint32_t i = 0; i < kThreads; ++i) {
        // Spreads the inputs evenly from -2 pi to 2 pi, both ends included: thread 0 gets the
        // first and thread 63 the second, about 0.2 apart. Dividing by kThreads - 1 is what makes
        // the last thread reach the end.
        const float x = -6.2831853f + 12.5663706f * static_cast<float>(i) / (kThreads - 1);
        rows.push_back({f(x)});
    }
    for (const bool sine : {true, false}) {
        const Operand out = temp(2).mask(0x1);
        // The first destination receives the sine and the second the cosine; null takes the place
        // of the one not under test.
        const Instruction sc = sine ? op(O::SinCos, {out, reg(T::Null), temp(1).swizzle(0, 0, 0, 0)})
                                    : op(O::SinCos, {reg(T::Null), out, temp(1).swizzle(0, 0, 0, 0)});
        const std::vector<uint32_t> result = run({sc}, rows, input);
        for (uint32_t i = 0; i < kThreads; ++i) {
            // The reference starts from the stored float, widened to double, so both sides see
            // exactly the same input and rounding of x does not count as error.
            const double x = std::bit_cast<float>(rows[i][0]);
            const double expected = sine ? std::sin(x) : std::cos(x);
            // The tolerance is absolute, because near the zeros of sine and cosine a relative one
            // would demand far more than an approximation gives.
            EXPECT_NEAR(std::bit_cast<float>(result[i]), expected, 4e-6) << (sine ? "sin " : "cos ") << x;
        }
    }
}

// Texture operations on a 4 x 4 RGBA32F texture of three levels and a 4 x 4 R32F storage image, one
// thread per texel (x, y). Texel (x, y) of level 0 is (x, y, 10x + y, 100), of level 1 (50 + x, 60 + y, 0, 0),
// level 2 is (77, 0, 0, 0); the storage image holds 7x + y. Each thread writes 20 words to raw UAV u1.
TEST_F(ComputeRunTest, TextureFetchesSamplesGathersSizesAndTypedImagesMatchTheReference) {
    constexpr uint32_t kTexture2D = 3u << 11;
    // A thread's words are: 0 to 3 Ld at level 0, 4 to 7 Ld at level 1, 8 and 9 SampleL, 10 to 13
    // Gather4, 14 to 17 ResInfo at level 10, 18 and 19 ResInfo at level 1. The byte offsets added
    // to r9.x below are these positions times 4, so a change here must reach the offsets and the
    // expected list.
    constexpr uint32_t kWords = 20;
    const Operand t0 = reg(T::Resource, {imm_index(0)});
    const Operand s0 = reg(T::Sampler, {imm_index(0)});
    const Operand u2 = uav(2);
    const Operand id = reg(T::InputThreadId);
    Program p;
    p.add(op(O::DclUavRaw, {uav(1)}));
    p.add(op(O::DclSampler, {s0}));
    p.add(op(O::DclResource, {t0}, {0x5555}, kTexture2D));
    p.add(op(O::DclUavTyped, {u2}, {0x5555}, kTexture2D));
    p.add(op(O::DclInput, {Operand(id).mask(0x3)}));
    p.add(op(O::DclThreadGroup, {}, {4, 4, 1}));
    // r9.x = the thread's first byte in u1: (4y + x) x 20 x 4.
    p.add(op(O::IMad, {temp(9).mask(0x1), Operand(id).select(1), imm32(4), Operand(id).select(0)}));
    // Scales the texel number to bytes: thread (2, 1) is number 6 and starts at byte 480.
    p.add(op(O::IMad, {temp(9).mask(0x1), temp(9).select(0), imm32(kWords * 4), imm32(0)}));
    // Ld at level 0, and at level 1 of (x / 2, y / 2).
    p.add(op(O::Mov, {temp(0).mask(0xF), imm32x4(0, 0, 0, 0)}));
    // Ld takes the level from the address's fourth component. The zero move before this leaves w
    // at 0, and only x and y are replaced here.
    p.add(op(O::Mov, {temp(0).mask(0x3), Operand(id).swizzle(0, 1, 1, 1)}));
    p.add(op(O::Ld, {temp(1).mask(0xF), temp(0).swizzle(0, 1, 2, 3), Operand(t0).swizzle(0, 1, 2, 3)}));
    p.add(op(O::StoreRaw, {uav(1).mask(0xF), temp(9).select(0), temp(1).swizzle(0, 1, 2, 3)}));
    // Level 1 is 2 x 2, so the coordinates are halved to stay inside it: thread (3, 2) reads texel
    // (1, 1) and gets (51, 61, 0, 0).
    p.add(op(O::UShr, {temp(0).mask(0x3), Operand(id).swizzle(0, 1, 1, 1), imm32(1)}));
    // Mask 0x8 writes w alone, which switches the next Ld to level 1 and leaves the halved
    // coordinates in place.
    p.add(op(O::Mov, {temp(0).mask(0x8), imm32(1)}));
    p.add(op(O::Ld, {temp(1).mask(0xF), temp(0).swizzle(0, 1, 2, 3), Operand(t0).swizzle(0, 1, 2, 3)}));
    p.add(op(O::IAdd, {temp(8).mask(0x1), temp(9).select(0), imm32(16)}));
    p.add(op(O::StoreRaw, {uav(1).mask(0xF), temp(8).select(0), temp(1).swizzle(0, 1, 2, 3)}));
    // SampleL at the texel's centre ((x + 0.5) / 4, (y + 0.5) / 4): .z at level 0, .x at level 1.
    p.add(op(O::UtoF, {temp(2).mask(0x3), Operand(id).swizzle(0, 1, 1, 1)}));
    p.add(op(O::Add, {temp(3).mask(0x3), temp(2).swizzle(0, 1, 1, 1), imm32x4(f(0.5f), f(0.5f), 0, 0)}));
    p.add(op(O::Mul, {temp(3).mask(0x3), temp(3).swizzle(0, 1, 1, 1), imm32x4(f(0.25f), f(0.25f), 0, 0)}));
    p.add(op(O::SampleL,
             {temp(4).mask(0x4), temp(3).swizzle(0, 1, 1, 1), Operand(t0).swizzle(0, 1, 2, 3), s0, imm32(f(0.0f))}));
    // The mask writes x only, so z from the level 0 sample survives. At level 1 the coordinate is
    // not a texel centre: x = 1 gives 0.375 * 2 = 0.75, so the exact 50 expected below relies on
    // nearest filtering.
    p.add(op(O::SampleL,
             {temp(4).mask(0x1), temp(3).swizzle(0, 1, 1, 1), Operand(t0).swizzle(0, 1, 2, 3), s0, imm32(f(1.0f))}));
    // Moves the level 0 result from z to y so that one two-word store covers both samples.
    p.add(op(O::Mov, {temp(4).mask(0x2), temp(4).select(2)}));
    p.add(op(O::IAdd, {temp(8).mask(0x1), temp(9).select(0), imm32(32)}));
    p.add(op(O::StoreRaw, {uav(1).mask(0x3), temp(8).select(0), temp(4).swizzle(0, 1, 1, 1)}));
    // Gather4 of green at the corner between texels (x, y) and (x + 1, y + 1): ((x + 1) / 4, (y + 1) / 4).
    p.add(op(O::Add, {temp(3).mask(0x3), temp(2).swizzle(0, 1, 1, 1), imm32x4(f(1.0f), f(1.0f), 0, 0)}));
    p.add(op(O::Mul, {temp(3).mask(0x3), temp(3).swizzle(0, 1, 1, 1), imm32x4(f(0.25f), f(0.25f), 0, 0)}));
    // The component gathered is chosen by the sampler operand's select: 1 is green, which holds
    // the texel's y at level 0.
    p.add(op(O::Gather4,
             {temp(5).mask(0xF), temp(3).swizzle(0, 1, 1, 1), Operand(t0).swizzle(0, 1, 2, 3), Operand(s0).select(1)}));
    p.add(op(O::IAdd, {temp(8).mask(0x1), temp(9).select(0), imm32(40)}));
    p.add(op(O::StoreRaw, {uav(1).mask(0xF), temp(8).select(0), temp(5).swizzle(0, 1, 2, 3)}));
    // ResInfo past the last level (unsigned) and at level 1 (reciprocal float).
    p.add(op(O::ResInfo, {temp(6).mask(0xF), imm32(10), Operand(t0).swizzle(0, 1, 2, 3)}, {}, 2u << 11));
    p.add(op(O::IAdd, {temp(8).mask(0x1), temp(9).select(0), imm32(56)}));
    p.add(op(O::StoreRaw, {uav(1).mask(0xF), temp(8).select(0), temp(6).swizzle(0, 1, 2, 3)}));
    // The reciprocal form applies to the sizes but not to the level count: level 1 is 2 wide and
    // gives 0.5, while w stays 3.0.
    p.add(op(O::ResInfo, {temp(6).mask(0xF), imm32(1), Operand(t0).swizzle(0, 1, 2, 3)}, {}, 1u << 11));
    p.add(op(O::IAdd, {temp(8).mask(0x1), temp(9).select(0), imm32(72)}));
    // Swizzle (0, 3, 3, 3) with a two-component mask stores x and w, the width and the level
    // count, side by side.
    p.add(op(O::StoreRaw, {uav(1).mask(0x3), temp(8).select(0), temp(6).swizzle(0, 3, 3, 3)}));
    // The typed image: load, add 1000, store back.
    p.add(op(O::LdUavTyped, {temp(7).mask(0xF), Operand(id).swizzle(0, 1, 1, 1), Operand(u2).swizzle(0, 1, 2, 3)}));
    p.add(op(O::Add, {temp(7).mask(0x1), temp(7).select(0), imm32(f(1000.0f))}));
    // Repeats r7.x in all four components; the image has a single channel, so only the first is
    // kept.
    p.add(op(O::StoreUavTyped, {Operand(u2).mask(0xF), Operand(id).swizzle(0, 1, 1, 1), temp(7).swizzle(0, 0, 0, 0)}));
    p.add(op(O::Ret));
    const std::vector<uint32_t> spirv = compile(p.tokens());
    ASSERT_EQ(validate_spirv(spirv), "");

    ComputeImage texture;
    texture.width = texture.height = 4;
    texture.levels.resize(3);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            texture.levels[0].insert(texture.levels[0].end(), {float(x), float(y), float(10 * x + y), 100.0f});
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            texture.levels[1].insert(texture.levels[1].end(), {50.0f + x, 60.0f + y, 0.0f, 0.0f});
    // No instruction reads this level; its presence is what makes ResInfo report three levels.
    texture.levels[2] = {77.0f, 0.0f, 0.0f, 0.0f};
    ComputeImage typed;
    typed.width = typed.height = 4;
    typed.storage = true;
    typed.levels.resize(1);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) typed.levels[0].push_back(float(7 * x + y));
    // u0 is not declared here, so u1 is the only buffer and comes back as buffers[0]. The images
    // follow in the order texture, then storage image.
    const ComputeRun result = run_compute(spirv, {std::vector<uint32_t>(16 * kWords, 0xDEADBEEF)}, 1, {texture, typed});
    EXPECT_TRUE(result.validationMessages.empty()) << result.validationMessages.front();
    ASSERT_EQ(result.buffers.size(), 1u);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t* w = result.buffers[0].data() + (4 * y + x) * kWords;
            // Gathering at the last row or column reaches past the edge, and clamping repeats the
            // edge texel: for y = 3 both rows read 3.
            const uint32_t i1 = std::min(x + 1, 3u), j1 = std::min(y + 1, 3u);
            // x / 2 and y / 2 are integer divisions carried out before the float addition,
            // matching the shift in the program, so x = 3 gives 51. The gather order is lower
            // left, lower right, upper right, upper left, hence the larger y twice and then y
            // twice.
            const std::vector<uint32_t> expected = {
                f(float(x)),
                f(float(y)),
                f(float(10 * x + y)),
                f(100.0f),  // Ld level 0
                f(50.0f + x / 2),
                f(60.0f + y / 2),
                f(0.0f),
                f(0.0f),  // Ld level 1
                f(50.0f + x / 2),
                f(float(10 * x + y)),  // SampleL .x at 1, .z at 0
                f(float(j1)),
                f(float(j1)),
                f(float(y)),
                f(float(y)),  // Gather4 of green
                0,
                0,
                0,
                3,  // ResInfo at level 10
                f(0.5f),
                f(3.0f),  // ResInfo rcp at level 1
            };
            // Floats are compared as bits, which works because every expected value is a small
            // whole number or 0.5 and has an exact representation.
            EXPECT_EQ(std::vector<uint32_t>(w, w + kWords), expected)
                << "texel " << x << ", " << y << " gather i1 " << i1;
            // Texel (3, 2) starts as 7 * 3 + 2 = 23 and must end as 1023, which covers the load
            // and the store together.
            EXPECT_EQ(result.images[1][0][4 * y + x], float(7 * x + y) + 1000.0f) << x << ", " << y;
        }
    }
}

// SamplePos on a four-sample texture reads the standard table: index 2 is (-0.375, 0.125), an index at or past
// the count gives (0, 0); SampleInfo with unsigned return gives 4.
TEST_F(ComputeRunTest, SamplePositionsOfAFourSampleTexture) {
    const Operand t0 = reg(T::Resource, {imm_index(0)});
    Program p;
    p.add(op(O::DclUavRaw, {uav(1)}));
    p.add(op(O::DclResource, {t0}, {0x5555}, 4u << 11 | 4u << 16));
    p.add(op(O::DclThreadGroup, {}, {1, 1, 1}));
    p.add(op(O::SamplePos, {temp(0).mask(0x3), Operand(t0).swizzle(0, 1, 2, 3), imm32(2)}));
    // Mask 0xC puts this lookup in z and w beside the first one, so a single four-word store
    // writes both.
    p.add(op(O::SamplePos, {temp(0).mask(0xC), Operand(t0).swizzle(0, 1, 2, 3), imm32(4)}));
    p.add(op(O::SampleInfo, {temp(1).mask(0x1), Operand(t0).select(0)}, {}, 1u << 11));  // unsigned
    p.add(op(O::StoreRaw, {uav(1).mask(0xF), imm32(0), temp(0).swizzle(0, 1, 2, 3)}));
    // Byte 16 is word 4, directly after the two positions.
    p.add(op(O::StoreRaw, {uav(1).mask(0x1), imm32(16), temp(1).select(0)}));
    p.add(op(O::Ret));
    const std::vector<uint32_t> spirv = compile(p.tokens());
    ASSERT_EQ(validate_spirv(spirv), "");
    ComputeImage multisampled;
    // No texel data is supplied, since the program asks for positions and the sample count and
    // reads no texel.
    multisampled.width = multisampled.height = 4;
    multisampled.samples = 4;
    const ComputeRun result = run_compute(spirv, {std::vector<uint32_t>(5, 0xDEADBEEF)}, 1, {multisampled});
    EXPECT_TRUE(result.validationMessages.empty()) << result.validationMessages.front();
    // Four words are float bit patterns, while the last is the plain integer 4 from the unsigned
    // return form.
    EXPECT_EQ(result.buffers[0], (std::vector<uint32_t>{f(-0.375f), f(0.125f), f(0.0f), f(0.0f), 4}));
}

}  // namespace
