/*
 * Feeds small hand-assembled and generated DXBC programs to the compiler and checks what comes
 * back: SPIR-V words, disassembled text, log messages or the error. As a rule a test lists
 * instructions, compute() frames them with a thread group and a final return, container() wraps
 * the tokens in a chunk, and compile() or compile_error() runs the path from reader through module
 * to words. Nothing here executes a shader, so a program needs to be translatable, not useful:
 * registers may be read before they are written and loops may never end. Tests that ask the module
 * for something after compiling build the reader and the module themselves.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxbc/dxtr_error.hpp"
#include "dxbc/module.hpp"
#include "dxbc/testing/assembler.hpp"
#include "dxbc/testing/spirv_tools.hpp"
#include "platform/testing/log_capture.hpp"

namespace {

using namespace dxbc_testing;
using T = DxbcOperandType;
using O = DxbcOpcode;

// Gives the bare register; the caller adds mask() where it is written and select() or swizzle()
// where it is read, because DXBC keeps the component choice in the operand itself.
Operand temp(uint32_t index) { return reg(T::Temp, {imm_index(index)}); }

// One SHEX chunk is enough for a compute program, which has no input or output signature to match.
// The program type is written with the chunk and is independent of the instructions, so a test can
// pair a valid body with a type that names no stage.
std::vector<uint8_t> container(const Program& p, DxbcProgramType type = DxbcProgramType::ComputeShader) {
    return Container().chunk("SHEX", code_chunk(type, p.tokens())).build();
}

// Lets whatever the reader, the module or the translation throws reach the test, which then fails;
// a program meant to be refused goes through compile_error() instead. The fixed name "CS" ends up
// in the module as an OpString, which the minimal-shader test looks for.
std::vector<uint32_t> compile(const std::vector<uint8_t>& bytes, const DxbcCompileInput& input = {}) {
    DxbcReader reader(bytes.data(), bytes.size());
    DxbcModule module(reader);
    return module.compile(input, "CS").words();
}

// The message the compile throws; "" when it compiles.
std::string compile_error(const std::vector<uint8_t>& bytes, const DxbcCompileInput& input = {}) {
    // Two exception types count as a refusal. A register past the end of its table arrives as
    // std::out_of_range rather than DxtrError, and gets a prefix so that an expected text also
    // says which of the two was thrown. Anything else passes through and fails the test.
    try {
        compile(bytes, input);
    } catch (const dxtr::DxtrError& e) {
        return e.message();
    } catch (const std::out_of_range& e) {
        return std::string("out_of_range: ") + e.what();
    }
    return "";
}

// A compute program of a thread group, `body`, and a return.
Program compute(const std::vector<Instruction>& body, uint32_t x = 8, uint32_t y = 8, uint32_t z = 1) {
    // The thread group comes first and one Ret comes last, whatever the body holds. A body that
    // declares a group therefore makes a second one, and a body that contains its own Ret has the
    // added one close whatever follows: for Ret, Label 3, Call 3 it ends the function of label 3.
    Program p;
    p.add(op(O::DclThreadGroup, {}, {x, y, z}));
    for (const Instruction& i : body) p.add(i);
    p.add(op(O::Ret));
    return p;
}

// Each of the 12 seeds is compiled with and without shared memory under two option sets, so 48
// modules go to the validator. The size argument grows with the seed, from 250 for seed 1 to 1350
// for seed 12.
TEST(DxbcCompiler, GeneratedComputeProgramsValidate) {
    // Turns on three options that each add code of their own, and does so together, so that the
    // validator also sees them combined. The plain input beside it in the loop keeps the default
    // translation covered.
    DxbcCompileInput zeroFill;
    zeroFill.options.zeroSharedMemory = true;
    zeroFill.options.polynomialSineCosine = true;
    zeroFill.options.automaticUavBarriers = true;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const std::vector<uint8_t> bytes = compute_container(seed, 150 + seed * 100);
        for (const DxbcCompileInput& input : {DxbcCompileInput{}, zeroFill}) {
            // Asks for the message first: a refused program then stops the test with its text and
            // seed, where compile() alone would only let an exception escape.
            ASSERT_EQ(compile_error(bytes, input), "") << "seed " << seed;
            const std::vector<uint32_t> words = compile(bytes, input);
            EXPECT_EQ(validate_spirv(words), "") << "seed " << seed;
            // Same seed and size as above, with the generator told to use thread-group shared
            // memory. This is the variant on which zeroSharedMemory has something to fill.
            const std::vector<uint32_t> shared =
                compile(compute_container(seed, 150 + seed * 100, SharedMemory::Used), input);
            EXPECT_EQ(validate_spirv(shared), "") << "seed " << seed << " with shared memory";
        }
    }
}

// These four name a register by its number alone, like temp() above. A number past the table is
// accepted here, which the refusal tests rely on: uav(64) and tgsm(4096) can be assembled and only
// the compiler objects.
Operand uav(uint32_t n) { return reg(T::UnorderedAccessView, {imm_index(n)}); }
Operand resource(uint32_t n) { return reg(T::Resource, {imm_index(n)}); }
Operand tgsm(uint32_t n) { return reg(T::ThreadGroupSharedMemory, {imm_index(n)}); }
Operand label(uint32_t n) { return reg(T::Label, {imm_index(n)}); }
// The resource dimension sits in the opcode token from bit 11 up. The tests below put other codes
// there directly: 1 for a buffer, 4 for a multisampled texture, 6 for a cube and 10 for a cube
// array. Those bits belong to the opcode they are on; ResInfo and DclGlobalFlags use them for
// something else.
constexpr uint32_t kTexture2D = 3u << 11;
// Makes a conditional instruction act when its operand is not zero. Without the bit it acts on
// zero, so the Callc in the subroutine test calls when r0.y is 0. Structural error cases may leave
// it out, since the sense of the test does not matter to them.
constexpr uint32_t kNonZero = 1u << 18;

// The literals of every Binding decoration, in module order.
std::vector<uint32_t> bindings(const std::vector<uint32_t>& words) {
    // OpDecorate has the target id, the decoration and then its literals as operands. Requiring
    // exactly three skips decorations without a literal, and the order of the module is kept, so a
    // caller can compare order as well as values.
    std::vector<uint32_t> out;
    for (const SpirvInstruction& i : split_spirv(words))
        if (i.op == spv::OpDecorate && i.operands.size() == 3 && i.operands[1] == spv::DecorationBinding)
            out.push_back(i.operands[2]);
    return out;
}

// Counts instructions in the decoded words rather than matches in disassembled text, so an opcode
// whose name begins with another's, or a debug name, cannot be counted by mistake.
size_t count_ops(const std::vector<uint32_t>& words, spv::Op op) {
    size_t n = 0;
    for (const SpirvInstruction& i : split_spirv(words)) n += i.op == op;
    return n;
}

// An empty body leaves only what each compute module carries: capabilities, memory model, entry
// point, size and source name. The 8 8 1 in the expected LocalSize is compute()'s default group.
TEST(DxbcCompiler, MinimalComputeShaderHasItsEntryPointAndLocalSize) {
    const std::vector<uint32_t> words = compile(container(compute({})));
    EXPECT_EQ(validate_spirv(words), "");
    const std::string text = disassemble_spirv(words);
    for (const char* line : {"OpCapability VulkanMemoryModel", "OpCapability Shader", "OpCapability ImageQuery",
                             "OpMemoryModel Logical Vulkan", "OpEntryPoint GLCompute %main \"main\"",
                             "OpExecutionMode %main LocalSize 8 8 1", "OpSource Unknown 0", "OpString \"CS\""})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The stage's own code lives in cs_main, and main, the entry point, is written after it. The
    // leading percent sign keeps the second search from matching inside "%cs_main". A missing
    // cs_main fails too, because find() then gives npos, the largest value there is.
    EXPECT_LT(text.find("%cs_main = OpFunction"), text.find("%main = OpFunction"));
}

// The UAVs are u0 and u3, with a gap, so that binding by register number can be told from
// numbering by order: u3 must land three past u0, not one.
TEST(DxbcCompiler, ResourcesAreBoundByRegisterInDeclarationOrder) {
    const Program p = compute({
        op(O::DclConstantBuffer, {reg(T::ConstantBuffer, {imm_index(0), imm_index(4)})}),
        op(O::DclSampler, {reg(T::Sampler, {imm_index(0)})}),
        op(O::DclResource, {resource(0)}, {0x5555}, kTexture2D),
        op(O::DclResource, {resource(1)}, {0x5555}, kTexture2D),
        op(O::DclUavTyped, {uav(0)}, {0x5555}, kTexture2D),
        op(O::DclUavRaw, {uav(3)}),
        op(O::ImmAtomicAlloc, {temp(0).mask(1), uav(3)}),
    });
    const std::vector<uint32_t> words = compile(container(p));
    EXPECT_EQ(validate_spirv(words), "");
    // Each register class has its own range, as wide as its table: constant buffers from 800,
    // samplers from 816 (16 slots later), resources from 832, UAVs from 1088. So t1 is 832 + 1 =
    // 833 and u3 is 1088 + 3 = 1091. The counters follow the 64 UAV slots, which puts the one of
    // u3 at 1088 + 64 + 3 = 1155. Changing a base moves these numbers for whoever binds the
    // resources.
    EXPECT_EQ(bindings(words), (std::vector<uint32_t>{800, 816, 832, 833, 1088, 1091, 1155}));
}

TEST(DxbcCompiler, SharedMemoryIsZeroedByEveryThreadOfTheGroup) {
    DxbcCompileInput input;
    input.options.zeroSharedMemory = true;
    // 1000 bytes are 250 words, a number that 64 does not divide, so both the full rounds and the
    // remainder are exercised. The program does nothing else with the memory, which means that
    // each store found below comes from the zeroing.
    const Instruction shared = op(O::DclThreadGroupSharedMemoryRaw, {tgsm(0)}, {1000});
    // 250 words over 64 threads: three full rounds and 58 words under a guard, then one barrier.
    const std::vector<uint32_t> words = compile(container(compute({shared}, 64, 1, 1)), input);
    EXPECT_EQ(validate_spirv(words), "");
    const std::string text = disassemble_spirv(words);
    // A thread writes one word per round, 64 words apart: its index, then index + 64, + 128 and +
    // 192. The first three rounds cover 3 * 64 = 192 words. The fourth has 250 - 192 = 58 left, so
    // only threads with an index below 58 may store; without the comparison the others would write
    // past the end.
    EXPECT_EQ(count_ops(words, spv::OpStore), 4u);
    for (const char* part : {"%uint_64", "%uint_128", "%uint_192", "OpULessThan %bool %", "%uint_58",
                             "OpControlBarrier %uint_2 %uint_2 %uint_24840"})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    // Without shared memory the entry only calls the stage function.
    const std::vector<uint32_t> plain = compile(container(compute({})), input);
    // The option is still on here, so it is the absence of shared memory that removes the barrier
    // and the thread-index input, not the option's default.
    EXPECT_EQ(count_ops(plain, spv::OpControlBarrier), 0u);
    EXPECT_EQ(disassemble_spirv(plain).find("vThreadIndexInGroup"), std::string::npos);

    // No thread group: Vulkan has no compute entry point without a size, so nothing is zeroed because
    // nothing is translated (and nothing divides by zero).
    Program noGroup;
    // Built without compute(), which would add the thread group this case must lack.
    noGroup.add(shared).add(op(O::Ret));
    EXPECT_EQ(compile_error(container(noGroup), input), "DxbcCompiler: Compute shader without a thread group");

    // A group of 65536 x 65536 threads is 2^32, not 0: all 250 words fall under the guard.
    const std::vector<uint32_t> huge = compile(container(compute({shared}, 65536, 65536, 1)), input);
    // 250 words over 2^32 threads make 0 full rounds and a remainder of 250, hence a single
    // guarded store. A 32-bit product of the group size would wrap to 0 and the division into
    // rounds would have no divisor.
    EXPECT_EQ(count_ops(huge, spv::OpStore), 1u);
    EXPECT_NE(disassemble_spirv(huge).find("%uint_250"), std::string::npos);
}

// Cases 1 and 2 stand directly after one another, so they must reach the same block, while the
// default has code of its own behind the first break.
TEST(DxbcCompiler, SwitchListsItsCasesInOrderOfAppearance) {
    const Program p = compute({
        op(O::Switch, {temp(0).select(0)}),
        op(O::Case, {imm32(1)}),
        op(O::Case, {imm32(2)}),
        op(O::Mov, {temp(1).mask(1), imm32(7)}),
        op(O::Break),
        op(O::Default),
        op(O::Mov, {temp(1).mask(1), imm32(9)}),
        op(O::Break),
        op(O::EndSwitch),
    });
    const std::vector<uint32_t> words = compile(container(p));
    EXPECT_EQ(validate_spirv(words), "");
    for (const SpirvInstruction& i : split_spirv(words)) {
        if (i.op != spv::OpSwitch) continue;
        // OpSwitch holds the selector, the default label and then pairs of literal and label. Two
        // cases make 2 + 2 * 2 = 6 operands, with the literals at 2 and 4 and their labels at 3
        // and 5. The literals are checked in the order in which the program lists them.
        ASSERT_EQ(i.operands.size(), 6u);
        EXPECT_EQ(i.operands[2], 1u);
        EXPECT_EQ(i.operands[4], 2u);
        EXPECT_EQ(i.operands[3], i.operands[5]);  // both cases share one label
        EXPECT_NE(i.operands[1], i.operands[3]);  // the default is the block after the first break
    }
}

TEST(DxbcCompiler, MemoryAtomicsAndBarriersValidate) {
    // Raw buffers are addressed by a byte offset, structured ones by an element and a byte offset
    // within it. The IMax on u1 takes both from one operand: element 1 and offset 4 at stride 20
    // is byte 24, the seventh word. The structured store into u1 puts four words at offset 4,
    // bytes 4 to 19, which fills its 20-byte element exactly to the end.
    const Program p = compute({
        op(O::DclInput, {reg(T::InputThreadId).mask(0x7)}),
        op(O::DclInput, {reg(T::InputThreadIndexInGroup).mask(0x1)}),
        op(O::DclResourceRaw, {resource(0)}),
        op(O::DclResourceStructured, {resource(1)}, {16}),
        op(O::DclUavRaw, {uav(0)}),
        op(O::DclUavStructured, {uav(1)}, {20}),
        op(O::DclThreadGroupSharedMemoryRaw, {tgsm(0)}, {256}),
        op(O::DclThreadGroupSharedMemoryStructured, {tgsm(1)}, {12, 16}),
        op(O::LdRaw, {temp(0).mask(0x3), imm32(12), resource(0).swizzle(2, 1, 0, 3)}),
        op(O::LdStructured, {temp(1).mask(0xF), imm32(3), imm32(8), resource(1).swizzle(0, 1, 2, 3)}),
        op(O::StoreRaw, {uav(0).mask(0x5), reg(T::InputThreadIndexInGroup).select(0), temp(0).swizzle(0, 1, 2, 3)}),
        op(O::StoreStructured, {uav(1).mask(0xF), imm32(2), imm32(4), temp(1).swizzle(0, 1, 2, 3)}),
        op(O::StoreRaw, {tgsm(0).mask(0xF), imm32(16), temp(1).swizzle(0, 1, 2, 3)}),
        op(O::Sync, {}, {}, 0x800 | 0x1000),
        op(O::LdStructured, {temp(2).mask(0x3), imm32(1), imm32(4), tgsm(1).swizzle(0, 1, 2, 3)}),
        op(O::AtomicIAdd, {uav(0).mask(1), imm32(0), imm32(1)}),
        op(O::ImmAtomicCmpExch, {temp(3).mask(1), tgsm(0).mask(1), imm32(4), imm32(0), imm32(5)}),
        op(O::ImmAtomicIMax, {temp(3).mask(2), uav(1).mask(1), imm32x4(1, 4, 0, 0), imm32(3)}),
        op(O::ImmAtomicAlloc, {temp(4).mask(1), uav(1)}),
        op(O::ImmAtomicConsume, {temp(4).mask(2), uav(1)}),
        op(O::BufInfo, {temp(5).mask(1), uav(1).select(0)}),
        op(O::BufInfo, {temp(5).mask(2), resource(0).select(0)}),
        op(O::Sync, {}, {}, 0x4000),
        op(O::Sync, {}, {}, 0),
    });
    // One program goes through both ways of forming buffer pointers, so the pair differs in the
    // rawAccessChains option alone. Shared memory is volatile in both runs.
    for (const bool rawChains : {false, true}) {
        DxbcCompileInput input;
        input.options.volatileSharedMemory = true;
        input.options.rawAccessChains = rawChains;
        const std::vector<uint32_t> words = compile(container(p), input);
        // The validator does not know the NV raw access chains; that form is checked by disassembly.
        if (!rawChains) {
            EXPECT_EQ(validate_spirv(words), "");
            // Three Sync instructions yield two barriers. The one with no flags yields none; the
            // test of ignored instructions expects a log message for it instead.
            EXPECT_EQ(count_ops(words, spv::OpControlBarrier), 1u);
            EXPECT_EQ(count_ops(words, spv::OpMemoryBarrier), 1u);
        } else {
            // The count stands in for validation here, so it is exact. A change in how loads and
            // stores are split over chains shows up in it even if the new split is also correct,
            // and then the number has to be worked out again.
            EXPECT_EQ(count_ops(words, static_cast<spv::Op>(5398)), 5u);
        }
    }
}

// Covers the image paths a compute shader may take: sampling at an explicit level, gathering,
// fetching, the size and sample queries, and typed UAV reads and writes. Sampling with an implicit
// level is refused in this stage and is tested among the bad programs.
TEST(DxbcCompiler, TextureOperationsValidate) {
    Instruction offsetSample =
        op(O::SampleL, {temp(1).mask(0xF), temp(0).swizzle(0, 1, 0, 0), resource(0).swizzle(0, 1, 2, 3),
                        reg(T::Sampler, {imm_index(0)}), imm32(0)});
    // The texel offset travels in an extended opcode token and not in an operand, so it is
    // attached after the instruction is built. The offsets are 1 and -2; the negative one needs
    // its sign kept when the token is decoded.
    offsetSample.extendedOpcodes = {sample_controls(1, -2, 0)};
    const Program p = compute({
        op(O::DclInput, {reg(T::InputThreadId).mask(0x7)}),
        op(O::DclSampler, {reg(T::Sampler, {imm_index(0)})}),
        op(O::DclResource, {resource(0)}, {0x5555}, kTexture2D),
        op(O::DclResource, {resource(1)}, {0x4444}, 8u << 11),
        op(O::DclUavTyped, {uav(0)}, {0x5555}, kTexture2D),
        op(O::DclUavTyped, {uav(1)}, {0x4444}, 1u << 11),
        op(O::Mov, {temp(0).mask(0xF), reg(T::InputThreadId).swizzle(0, 1, 2, 2)}),
        op(O::Ld, {temp(1).mask(0xF), temp(0).swizzle(0, 1, 2, 2), resource(0).swizzle(0, 1, 2, 3)}),
        offsetSample,
        op(O::Gather4, {temp(2).mask(0xF), temp(1).swizzle(0, 1, 0, 0), resource(0).swizzle(0, 1, 2, 3),
                        reg(T::Sampler, {imm_index(0)}).select(1)}),
        op(O::ResInfo, {temp(3).mask(0xF), imm32(10), resource(1).swizzle(0, 1, 2, 3)}, {}, 2u << 11),
        op(O::ResInfo, {temp(3).mask(0xF), imm32(0), resource(1).swizzle(0, 1, 2, 3)}, {}, 1u << 11),
        op(O::SamplePos, {temp(4).mask(0x3), resource(0).swizzle(0, 1, 2, 3), imm32(2)}),
        op(O::SampleInfo, {temp(4).mask(0x4), resource(0).select(0)}),
        op(O::LdUavTyped, {temp(5).mask(0xF), reg(T::InputThreadId).swizzle(0, 1, 1, 1), uav(0).swizzle(0, 1, 2, 3)}),
        op(O::StoreUavTyped,
           {uav(0).mask(0xF), reg(T::InputThreadId).swizzle(0, 1, 1, 1), temp(5).swizzle(0, 1, 2, 3)}),
        op(O::StoreUavTyped, {uav(1).mask(0x1), reg(T::InputThreadId).select(0), temp(3).swizzle(0, 1, 2, 3)}),
    });
    const std::vector<uint32_t> words = compile(container(p));
    EXPECT_EQ(validate_spirv(words), "");
    const std::string text = disassemble_spirv(words);
    // Only the SampleL above carries an offset, and the offset is known at compile time, so it
    // must come out as the constant form of the image operand.
    EXPECT_NE(text.find("ConstOffset"), std::string::npos);
    EXPECT_NE(text.find("OpImageGather %v4float %"), std::string::npos);
    EXPECT_NE(text.find("%int_1"), std::string::npos);  // gather of component y
    // u1 is stored to and never loaded, which is what allows the decoration. u0 is both loaded and
    // stored in the same program, so it is the one that needs a format for its read.
    EXPECT_NE(text.find("OpDecorate %u1 NonReadable"), std::string::npos);
    EXPECT_NE(text.find("R32f"), std::string::npos);  // read by a typed load: a declared format
}

TEST(DxbcCompiler, ArithmeticAndSubroutinesValidate) {
    // Mixes translated forms with ones that are skipped. The first UDiv has equal masks for
    // quotient and remainder and is translated; the second has 0x3 and 0x1 and is ignored, as is
    // the UAddc. The IShl count of 33 is past 31, the last one SPIR-V defines for a 32-bit shift.
    // For the calls, label 2 is used by the loop and by label 1 before it is defined, and its
    // closing Ret is the one compute() adds.
    const Program p = compute({
        op(O::DclInput, {reg(T::InputThreadId).mask(0x7)}),
        op(O::DclIndexableTemp, {}, {0, 8, 4}),
        op(O::Mov, {temp(0).mask(0xF), reg(T::InputThreadId).swizzle(0, 1, 2, 2)}),
        op(O::UDiv, {temp(1).mask(0x3), temp(2).mask(0x3), temp(0).swizzle(0, 1, 0, 0), imm32(3)}),
        op(O::UDiv, {temp(1).mask(0x3), temp(2).mask(0x1), temp(0).swizzle(0, 1, 0, 0), imm32(3)}),
        op(O::IMul, {reg(T::Null), temp(1).mask(0x4), temp(0).select(0), imm32(5)}),
        op(O::IShl, {temp(3).mask(0x3), temp(0).swizzle(0, 1, 0, 0), imm32(33)}),
        op(O::UBfe, {temp(3).mask(0x3), imm32(4), temp(0).swizzle(1, 1, 1, 1), temp(0).swizzle(0, 1, 0, 0)}),
        op(O::Bfi, {temp(3).mask(0x1), imm32(4), imm32(2), temp(0).select(0), temp(0).select(1)}),
        op(O::FirstBitHi, {temp(4).mask(0x3), temp(0).swizzle(0, 1, 0, 0)}),
        op(O::FirstBitShi, {temp(4).mask(0x4), temp(0).select(2)}),
        op(O::F32toF16, {temp(4).mask(0x3), temp(1).swizzle(0, 1, 0, 0)}),
        op(O::F16toF32, {temp(4).mask(0xC), temp(4).swizzle(0, 0, 0, 1)}),
        op(O::SinCos, {temp(5).mask(0x3), temp(6).mask(0x1), temp(1).swizzle(0, 1, 2, 3)}),
        op(O::Dp3, {temp(5).mask(0xF), temp(1).swizzle(0, 1, 2, 3), temp(2).swizzle(0, 1, 2, 3)}),
        op(O::Movc, {temp(7).mask(0xF), temp(0).swizzle(0, 1, 2, 3), temp(1).swizzle(0, 1, 2, 3), imm32(0)}),
        // A select that writes no component reads nothing either (no constant of no components).
        op(O::Movc, {temp(7).mask(0), imm32x4(1, 2, 3, 4), imm32x4(5, 6, 7, 8), imm32x4(0, 1, 0, 1)}),
        op(O::Swapc, {temp(7).mask(0x3), temp(8).mask(0x3), temp(0).swizzle(0, 1, 2, 3), temp(1).swizzle(0, 1, 2, 3),
                      temp(2).swizzle(0, 1, 2, 3)}),
        op(O::Ne, {temp(8).mask(0xC), temp(1).swizzle(0, 1, 2, 3), temp(2).swizzle(0, 1, 2, 3)}),
        op(O::Mov, {reg(T::IndexableTemp, {imm_index(0), imm_rel_index(1, temp(0).select(0))}).mask(0xF),
                    temp(1).swizzle(0, 1, 2, 3)}),
        op(O::Mov, {temp(9).mask(0xF),
                    reg(T::IndexableTemp, {imm_index(0), rel_index(temp(0).select(1))}).swizzle(0, 1, 2, 3)}),
        op(O::Call, {label(1)}),
        op(O::Loop),
        op(O::Breakc, {temp(0).select(0)}, {}, kNonZero),
        op(O::Callc, {temp(0).select(1), label(2)}),
        op(O::EndLoop),
        op(O::UAddc, {temp(9).mask(1), temp(9).mask(2), temp(0).select(0), temp(0).select(1)}),
        op(O::Ret),
        op(O::Label, {label(1)}),
        op(O::Call, {label(2)}),
        op(O::Ret),
        op(O::Label, {label(2)}),
        op(O::Mov, {temp(0).mask(1), imm32(0)}),
    });
    const std::vector<uint32_t> words = compile(container(p));
    EXPECT_EQ(validate_spirv(words), "");
    const std::string text = disassemble_spirv(words);
    // Each label becomes a function of its own, named by its number. Label 2 has two callers and
    // still has to be one function.
    EXPECT_NE(text.find("%label1 = OpFunction"), std::string::npos);
    EXPECT_NE(text.find("%label2 = OpFunction"), std::string::npos);
}

TEST(DxbcCompiler, BadProgramsFailWithTheirMessage) {
    // The UAV table holds 64 entries, u0 to u63, so 64 is the first number beyond it.
    const Instruction dclUav = op(O::DclUavRaw, {uav(64)});
    struct Case {
        const char* name;
        // Holds only what is particular to the case: the thread group and the last return come
        // from compute(). That is why the "second thread group" row declares just one.
        std::vector<Instruction> body;
        // Compared with the whole message, so rewording an error in the compiler means changing
        // the row that expects it.
        std::string error;
    };
    // Where a case concerns a limit, it uses the first value beyond it: temporaries, indexable
    // temporaries and shared-memory registers at 4096, and 32772 bytes of shared memory, one word
    // above 32768. Where it concerns a resource kind, the resource is declared correctly first, so
    // that the refusal comes from the access and not from a missing declaration. Return types take
    // four bits per component, so 0x5555 is float in all four and 0x9999 is a type no resource may
    // have.
    const std::vector<Case> cases = {
        {"else alone", {op(O::Else)}, "DxbcCompiler: 'Else' without 'If' found"},
        {"second else",
         {op(O::If, {temp(0).select(0)}), op(O::Else), op(O::Else), op(O::EndIf)},
         "DxbcCompiler: 'Else' without 'If' found"},
        {"endif alone", {op(O::EndIf)}, "DxbcCompiler: 'EndIf' without 'If' found"},
        {"endloop in if",
         {op(O::If, {temp(0).select(0)}), op(O::EndLoop)},
         "DxbcCompiler: 'EndLoop' without 'Loop' found"},
        {"case alone", {op(O::Case, {imm32(1)})}, "DxbcCompiler: 'Case' without 'Switch' found"},
        {"case register",
         {op(O::Switch, {temp(0).select(0)}), op(O::Case, {temp(1).select(0)})},
         "DxbcCompiler: Invalid operand type for 'Case'"},
        {"default alone", {op(O::Default)}, "DxbcCompiler: 'Default' without 'Switch' found"},
        {"endswitch alone", {op(O::EndSwitch)}, "DxbcCompiler: 'EndSwitch' without 'Switch' found"},
        {"break alone", {op(O::Break)}, "DxbcCompiler: 'Break' or 'Continue' outside 'Loop' or 'Switch' found"},
        {"continue in switch",
         {op(O::Switch, {temp(0).select(0)}), op(O::Continue)},
         "DxbcCompiler: 'Break' or 'Continue' outside 'Loop' or 'Switch' found"},
        {"breakc alone",
         {op(O::Breakc, {temp(0).select(0)})},
         "DxbcCompiler: 'Breakc' or 'Continuec' outside 'Loop' or 'Switch' found"},
        {"unclosed if", {op(O::If, {temp(0).select(0)})}, "DxbcCompiler: Unclosed control-flow block"},
        {"unclosed loop", {op(O::Loop)}, "DxbcCompiler: Unclosed control-flow block"},
        {"recursion",
         {op(O::Call, {label(1)}), op(O::Ret), op(O::Label, {label(1)}), op(O::Call, {label(2)}), op(O::Ret),
          op(O::Label, {label(2)}), op(O::Call, {label(1)})},
         "DxbcCompiler: Recursive call"},
        {"self call", {op(O::Ret), op(O::Label, {label(3)}), op(O::Call, {label(3)})}, "DxbcCompiler: Recursive call"},
        {"temp 4096", {op(O::Mov, {temp(4096).mask(1), imm32(0)})}, "out_of_range: invalid array<T, N> subscript"},
        {"uav 64", {dclUav}, "out_of_range: invalid array<T, N> subscript"},
        {"x 4096", {op(O::DclIndexableTemp, {}, {4096, 4, 4})}, "out_of_range: invalid array<T, N> subscript"},
        {"g 4096",
         {op(O::DclThreadGroupSharedMemoryRaw, {tgsm(4096)}, {16})},
         "out_of_range: invalid array<T, N> subscript"},
        {"shared memory above 32 KiB",
         {op(O::DclThreadGroupSharedMemoryRaw, {tgsm(0)}, {32772})},
         "DxbcCompiler: Thread-group shared memory above 32 KiB"},
        {"bad return type",
         {op(O::DclResource, {resource(0)}, {0x9999}, kTexture2D)},
         "DxbcCompiler: Invalid sampled type: DxbcResourceReturnType::Unused"},
        {"call to a label never defined", {op(O::Call, {label(9)})}, "DxbcCompiler: Call to undefined label 9"},
        {"label inside an if",
         {op(O::If, {temp(0).select(0)}), op(O::Label, {label(1)})},
         "DxbcCompiler: Unclosed control-flow block"},
        {"label defined twice",
         {op(O::Ret), op(O::Label, {label(1)}), op(O::Ret), op(O::Label, {label(1)})},
         "DxbcCompiler: Label defined twice: 1"},
        {"code after the last return",
         {op(O::Ret), op(O::Mov, {temp(0).mask(1), imm32(0)})},
         "DxbcCompiler: Instruction outside a function"},
        {"undeclared constant buffer",
         {op(O::Mov, {temp(0).mask(1), reg(T::ConstantBuffer, {imm_index(0), imm_index(0)}).select(0)})},
         "DxbcCompiler: Constant buffer not declared: cb0"},
        {"undeclared UAV",
         {op(O::StoreRaw, {uav(2).mask(1), imm32(0), imm32(0)})},
         "DxbcCompiler: UAV not declared: u2"},
        {"discard in a compute shader",
         {op(O::Discard, {temp(0).select(0)}, {}, kNonZero)},
         "DxbcCompiler: Instruction not in this shader stage: DxbcOpcode::Discard"},
        {"derivative in a compute shader",
         {op(O::DerivRtx, {temp(0).mask(1), temp(1).select(0)})},
         "DxbcCompiler: Instruction not in this shader stage: DxbcOpcode::DerivRtx"},
        {"emit in a compute shader",
         {op(O::Emit)},
         "DxbcCompiler: Instruction not in this shader stage: DxbcOpcode::Emit"},
        {"structured shared memory of no elements",
         {op(O::DclThreadGroupSharedMemoryStructured, {tgsm(0)}, {16, 0})},
         "DxbcCompiler: Thread-group shared memory of no words"},
        {"structured shared memory of stride 0",
         {op(O::DclThreadGroupSharedMemoryStructured, {tgsm(0)}, {0, 8})},
         "DxbcCompiler: Thread-group shared memory of no words"},
        {"raw shared memory of no bytes",
         {op(O::DclThreadGroupSharedMemoryRaw, {tgsm(0)}, {0})},
         "DxbcCompiler: Thread-group shared memory of no words"},
        // What spirv-tools rejects for Vulkan is refused rather than handed to a driver.
        {"raw store into a 2D UAV",
         {op(O::DclUavTyped, {uav(0)}, {0x4444}, kTexture2D), op(O::StoreRaw, {uav(0).mask(1), imm32(0), imm32(0)})},
         "DxbcCompiler: Raw or structured access to a resource that is not a buffer"},
        {"raw store into a typed buffer UAV",
         {op(O::DclUavTyped, {uav(0)}, {0x5555}, 1u << 11), op(O::StoreRaw, {uav(0).mask(1), imm32(0), imm32(0)})},
         "DxbcCompiler: Raw or structured access to a typed resource"},
        {"structured load from a typed buffer",
         {op(O::DclResource, {resource(0)}, {0x3333}, 1u << 11),
          op(O::LdStructured, {temp(0).mask(1), imm32(0), imm32(0), resource(0).select(0)})},
         "DxbcCompiler: Raw or structured access to a typed resource"},
        {"typed store into a raw UAV",
         {op(O::DclUavRaw, {uav(0)}),
          op(O::StoreUavTyped, {uav(0).mask(0xF), imm32x4(0, 0, 0, 0), imm32x4(0, 0, 0, 0)})},
         "DxbcCompiler: Typed access to a raw or structured resource"},
        {"store into the thread id",
         {op(O::DclInput, {reg(T::InputThreadId).mask(0x7)}), op(O::Mov, {reg(T::InputThreadId).mask(1), imm32(0)})},
         "DxbcCompiler: Invalid destination operand type: DxbcOperandType::InputThreadId"},
        {"second thread group", {op(O::DclThreadGroup, {}, {4, 4, 1})}, "DxbcCompiler: Thread group declared twice"},
        {"hull phase in a compute shader",
         {op(O::HsControlPointPhase)},
         "DxbcCompiler: Instruction not in this shader stage: DxbcOpcode::HsControlPointPhase"},
        {"constant buffer of no registers",
         {op(O::DclConstantBuffer, {reg(T::ConstantBuffer, {imm_index(0), imm_index(0)})})},
         "DxbcCompiler: Constant buffer of 0 registers"},
        {"geometry declaration in a compute shader",
         {op(O::DclMaxOutputVertexCount, {}, {4})},
         "DxbcCompiler: Instruction not in this shader stage: DxbcOpcode::DclMaxOutputVertexCount"},
        {"sample with an implicit level of detail",
         {op(O::DclResource, {resource(0)}, {0x5555}, kTexture2D), op(O::DclSampler, {reg(T::Sampler, {imm_index(0)})}),
          op(O::Sample, {temp(0).mask(0xF), temp(1).swizzle(0, 1, 0, 0), resource(0).swizzle(0, 1, 2, 3),
                         reg(T::Sampler, {imm_index(0)})})},
         "DxbcCompiler: Instruction not in this shader stage: DxbcOpcode::Sample"},
        {"sample of a multisampled texture",
         {op(O::DclResource, {resource(0)}, {0x5555}, 4u << 11), op(O::DclSampler, {reg(T::Sampler, {imm_index(0)})}),
          op(O::SampleL, {temp(0).mask(0xF), temp(1).swizzle(0, 1, 0, 0), resource(0).swizzle(0, 1, 2, 3),
                          reg(T::Sampler, {imm_index(0)}), imm32(0)})},
         "DxbcCompiler: Sampling a multisampled resource"},
        {"typed store into a shader resource",
         {op(O::DclResource, {resource(0)}, {0x5555}, kTexture2D),
          op(O::StoreUavTyped, {resource(0).mask(0xF), imm32x4(0, 0, 0, 0), imm32x4(0, 0, 0, 0)})},
         "DxbcCompiler: Invalid operand type for typed store: DxbcOperandType::Resource"},
        {"typed UAV load from a shader resource",
         {op(O::DclUavTyped, {uav(0)}, {0x5555}, kTexture2D), op(O::DclResource, {resource(0)}, {0x5555}, kTexture2D),
          op(O::LdUavTyped, {temp(0).mask(0xF), imm32x4(0, 0, 0, 0), resource(0).swizzle(0, 1, 2, 3)})},
         "DxbcCompiler: Invalid operand type for typed UAV load: DxbcOperandType::Resource"},
        {"sample of a buffer",
         {op(O::DclResource, {resource(0)}, {0x5555}, 1u << 11), op(O::DclSampler, {reg(T::Sampler, {imm_index(0)})}),
          op(O::SampleL, {temp(0).mask(0xF), temp(1).swizzle(0, 0, 0, 0), resource(0).swizzle(0, 1, 2, 3),
                          reg(T::Sampler, {imm_index(0)}), imm32(0)})},
         "DxbcCompiler: Sampling a buffer resource"},
        {"fetch from a cube texture",
         {op(O::DclResource, {resource(0)}, {0x5555}, 6u << 11),
          op(O::Ld, {temp(0).mask(0xF), imm32x4(0, 0, 0, 0), resource(0).swizzle(0, 1, 2, 3)})},
         "DxbcCompiler: Fetching from a cube resource"},
        {"fetch from a cube texture array",
         {op(O::DclResource, {resource(0)}, {0x5555}, 10u << 11),
          op(O::Ld, {temp(0).mask(0xF), imm32x4(0, 0, 0, 0), resource(0).swizzle(0, 1, 2, 3)})},
         "DxbcCompiler: Fetching from a cube resource"},
        {"gather of a buffer",
         {op(O::DclResource, {resource(0)}, {0x5555}, 1u << 11), op(O::DclSampler, {reg(T::Sampler, {imm_index(0)})}),
          op(O::Gather4, {temp(0).mask(0xF), temp(1).swizzle(0, 0, 0, 0), resource(0).swizzle(0, 1, 2, 3),
                          reg(T::Sampler, {imm_index(0)}).select(0)})},
         "DxbcCompiler: Sampling a buffer resource"},
        {"atomic on a typed shader resource",
         {op(O::DclResource, {resource(0)}, {0x4444}, kTexture2D),
          op(O::AtomicIAdd, {resource(0).mask(1), imm32x4(0, 0, 0, 0), imm32(1)})},
         "DxbcCompiler: Invalid operand type for atomic: DxbcOperandType::Resource"},
        {"atomic with its old value on a raw shader resource",
         {op(O::DclResourceRaw, {resource(0)}),
          op(O::ImmAtomicIAdd, {temp(0).mask(1), resource(0).mask(1), imm32(0), imm32(1)})},
         "DxbcCompiler: Invalid operand type for atomic: DxbcOperandType::Resource"},
        {"atomic on a float UAV",
         {op(O::DclUavTyped, {uav(0)}, {0x5555}, kTexture2D),
          op(O::AtomicIAdd, {uav(0).mask(1), imm32x4(0, 0, 0, 0), imm32(1)})},
         "DxbcCompiler: Atomic on a resource that does not hold integers"},
        {"cube UAV",
         {op(O::DclUavTyped, {uav(0)}, {0x5555}, 6u << 11)},
         "DxbcCompiler: Unsupported UAV type: DxbcResourceDim::TextureCube"},
        {"coverage in a compute shader",
         {op(O::DclInput, {reg(T::InputCoverageMask).scalar()})},
         "DxbcCompiler: Register not in this shader stage: DxbcOperandType::InputCoverageMask"},
        // Doubles take their 32-bit halves in pairs: a mask of three components holds no whole number of them.
        {"double move through three components",
         {op(O::DMov, {temp(0).mask(0xB), temp(1).swizzle(0, 1, 2, 3)})},
         "DxbcCompiler: Invalid component count for a 64-bit value"},
        {"double reciprocal of three constant-buffer components",
         {op(O::DclConstantBuffer, {reg(T::ConstantBuffer, {imm_index(0), imm_index(4)})}),
          op(static_cast<O>(212),
             {temp(0).mask(0xB), reg(T::ConstantBuffer, {imm_index(0), imm_index(2)}).swizzle(0, 1, 2, 3)})},
         "DxbcCompiler: Invalid component count for a 64-bit value"},
        {"double add of immediates through three components",
         {op(O::DAdd, {temp(0).mask(0x7), imm32x4(0, 0, 0, 0), imm32x4(0, 0, 0, 0)})},
         "DxbcCompiler: Invalid component count for a 64-bit value"},
        {"double select through three components",
         {op(O::DMovc, {temp(0).mask(0xE), temp(1).swizzle(0, 1, 2, 3), temp(2).swizzle(0, 1, 2, 3),
                        temp(3).swizzle(0, 1, 2, 3)})},
         "DxbcCompiler: Invalid component count for a 64-bit value"},
    };
    for (const Case& c : cases) {
        if (c.error.empty()) continue;
        // Every row gets a new container and module, so one refused program cannot affect the
        // next, and EXPECT lets the remaining rows run after a mismatch.
        EXPECT_EQ(compile_error(container(compute(c.body))), c.error) << c.name;
    }
    // Immediate constants: six words, and a second block.
    Program icb;
    // This program has no thread group either, yet the message is about the block: its size is
    // checked when the block is reached, before the check for a missing group. Six words are one
    // row of four and half of another.
    icb.raw(custom_data(DxbcCustomDataClass::ImmConstBuf, {1, 2, 3, 4, 5, 6})).add(op(O::Ret));
    EXPECT_EQ(compile_error(container(icb)),
              "DxbcCompiler: Immediate constant buffer size not a multiple of four DWORDs");
    Program twice;
    // Both blocks have a valid size of one row, which leaves the repetition as the only thing to
    // object to.
    twice.raw(custom_data(DxbcCustomDataClass::ImmConstBuf, {1, 2, 3, 4}))
        .raw(custom_data(DxbcCustomDataClass::ImmConstBuf, {1, 2, 3, 4}))
        .add(op(O::Ret));
    EXPECT_EQ(compile_error(container(twice)), "DxbcCompiler: Immediate constant buffer already declared");
    // A thread group of no threads, and a compute shader with none.
    Program empty;
    // One zero dimension is enough: 8 * 0 * 1 is no threads. The declaration is added by hand,
    // because compute() would put its own group first and the message would then be about a second
    // one.
    empty.add(op(O::DclThreadGroup, {}, {8, 0, 1})).add(op(O::Ret));
    EXPECT_EQ(compile_error(container(empty)), "DxbcCompiler: Thread group of no threads");
    Program noGroup;
    noGroup.add(op(O::Ret));
    EXPECT_EQ(compile_error(container(noGroup)), "DxbcCompiler: Compute shader without a thread group");
    // A program type past the six stages, and a container without code.
    EXPECT_EQ(compile_error(container(compute({}), static_cast<DxbcProgramType>(6))), "Invalid shader stage");
    // A container that holds a signature but no program. The message carries the name of the
    // compile step, so the chunk's absence is reported there and not when the container is read.
    EXPECT_EQ(compile_error(Container().chunk("ISGN", signature_chunk("ISGN", {})).build()),
              "DxbcModule::compile: No SHDR/SHEX chunk");
}

// The two sizes lie on either side of the limit: 16 rows of four words stay inside the shader, 17
// rows go to a buffer that the caller has to fill.
TEST(DxbcCompiler, ImmediateConstantsArePrivateWhenSmallAndBufferBackedWhenLarge) {
    std::vector<uint32_t> small;
    for (uint32_t r = 0; r < 16; ++r) small.insert(small.end(), {r + 1, r, 0, 0});
    std::vector<uint32_t> large;
    for (uint32_t r = 0; r < 17; ++r) large.insert(large.end(), {1, 2, 3, 4});
    // The second value of each pair is the number of words the module must hand back. It is 0 for
    // the small block, which needs nothing from outside, and 17 * 4 = 68 for the large one.
    for (const auto& [data, words] : {std::pair{small, 0u}, std::pair{large, 68u}}) {
        Program p;
        p.add(op(O::DclThreadGroup, {}, {1, 1, 1}));
        p.raw(custom_data(DxbcCustomDataClass::ImmConstBuf, data));
        // The row comes from a register, so the compiler cannot know which one is read, and the
        // block must exist in an indexable form instead of being folded into constants.
        p.add(op(O::IAdd,
                 {temp(0).mask(0xF),
                  reg(T::ImmediateConstantBuffer, {rel_index(temp(1).select(0))}).swizzle(0, 1, 2, 3), imm32(1)}));
        p.add(op(O::Ret));
        const std::vector<uint8_t> bytes = container(p);
        // Done by hand because the module is needed after compiling: compile() above gives back
        // only the words, and the constants are asked of the module.
        DxbcReader reader(bytes.data(), bytes.size());
        DxbcModule module(reader);
        const std::vector<uint32_t> spirv = module.compile({}, "CS").words();
        EXPECT_EQ(validate_spirv(spirv), "");
        EXPECT_EQ(module.immediateConstantData().size(), words);
        // Compares two truths, so the binding must be there for the large block and must not be
        // there for the small one. 814 is slot 14 of the constant-buffer range that starts at 800,
        // below the samplers at 816.
        EXPECT_EQ(disassemble_spirv(spirv).find("Binding 814") != std::string::npos, words != 0);
    }
}

TEST(DxbcCompiler, IgnoredInstructionsLeaveTheirDestinationsAndGoToTheTranslatorLog) {
    // Has to exist before the compile, since it can only hold what is logged while it is alive.
    platform::testing::LogCapture log;
    const Program p = compute({
        op(O::Mov, {temp(0).mask(0x3), imm32(5)}),
        op(O::UAddc, {temp(0).mask(1), temp(0).mask(2), imm32(1), imm32(2)}),
        op(O::UDiv, {temp(0).mask(0x3), temp(1).mask(0x1), imm32(7), imm32(2)}),
        op(O::IMul, {temp(0).mask(1), temp(1).mask(1), imm32(7), imm32(2)}),
        op(O::Sync, {}, {}, 0),
    });
    const std::vector<uint32_t> words = compile(container(p));
    // Skipping an instruction must still leave a module that is well formed, so the result is
    // validated before its contents are counted.
    EXPECT_EQ(validate_spirv(words), "");
    // Only the Mov writes r0: one store, no division and no multiplication.
    EXPECT_EQ(count_ops(words, spv::OpStore), 1u);
    // The UDiv and the IMul have usable sources, but one has unequal destination masks and the
    // other asks for both halves of the product. Each is dropped whole: no partial result may
    // reach r0 or r1.
    EXPECT_EQ(count_ops(words, spv::OpUDiv), 0u);
    EXPECT_EQ(count_ops(words, spv::OpIMul), 0u);
    EXPECT_EQ(count_ops(words, spv::OpMemoryBarrier) + count_ops(words, spv::OpControlBarrier), 0u);
    // The lists are compared entire and in order, so an extra message fails as much as a missing
    // one. The order is that of the instructions, one message for each of the four that are
    // skipped.
    EXPECT_EQ(log.messages(platform::log::Channel::Translator),
              (std::vector<std::string>{"DxbcCompiler: Unhandled opcode class: DxbcOpcode::UAddc",
                                        "DxbcCompiler: Idiv with different destination masks not supported",
                                        "DxbcCompiler: Extended Imul not yet supported",
                                        "DxbcCompiler: sync instruction has no effect"}));
}

// The decorations of code that no path reaches go with the code: spirv-val rejects a module that decorates
// ids it never defines.
TEST(DxbcCompiler, CodeAfterReturnsLeavesNoDecorationOfItsIds) {
    constexpr uint32_t kRefactoringAllowed = 1u << 11;
    // Placed where no path leads, in the first two cases. It writes r1, which nothing reads, so
    // the module stays complete when the instruction and its ids are gone.
    const Instruction dot = op(O::Dp2, {temp(1).mask(1), temp(0).swizzle(0, 1, 1, 1), temp(0).swizzle(1, 0, 0, 0)});
    const Instruction dclThreadId = op(O::DclInput, {reg(T::InputThreadId).mask(0x7)});
    // The condition depends on the thread, so the branch cannot be settled at compile time and
    // both sides of the if remain in the module.
    const Instruction ifThreadX = op(O::If, {reg(T::InputThreadId).select(0)}, {}, kNonZero);
    struct Case {
        const char* name;
        std::vector<Instruction> body;
    };
    // Three ways for code to become unreachable: after a return within one block, after an if
    // whose two sides both return, and after a return that leaves a loop. In the second the return
    // is not in the same block as the dead code; the compiler has to carry that knowledge past
    // EndIf.
    const std::vector<Case> cases = {
        {"dot product after a return inside an if", {ifThreadX, op(O::Ret), dot, op(O::EndIf)}},
        {"dot product after an if and an else that both return",
         {ifThreadX, op(O::Ret), op(O::Else), op(O::Ret), op(O::EndIf), dot}},
        {"sine after a return in a loop",
         {op(O::Loop), op(O::Ret), op(O::SinCos, {temp(2).mask(1), reg(T::Null), temp(0).select(0)}), op(O::EndLoop)}},
    };
    for (const Case& c : cases) {
        // The declarations go before the body of the case, since an input register has to be
        // declared before the if reads it.
        std::vector<Instruction> body = {op(O::DclGlobalFlags, {}, {}, kRefactoringAllowed), dclThreadId};
        body.insert(body.end(), c.body.begin(), c.body.end());
        // Sine has two translations, and each creates ids of its own that must vanish with the
        // dead code, so every body is compiled with both.
        for (const bool polynomial : {false, true}) {
            DxbcCompileInput input;
            input.options.polynomialSineCosine = polynomial;
            const std::vector<uint32_t> words = compile(container(compute(body)), input);
            EXPECT_EQ(validate_spirv(words), "") << c.name << (polynomial ? ", polynomial sine" : "");
        }
    }
}

// The translator counts nesting as SPIR-V does: ifs, switches, loops and the conditional break, return
// and call inside the innermost one. A module nested N deep passes a validator whose limit is N and fails
// one whose limit is N - 1; past the real limit of 1,023 the translator refuses the shader rather than give
// a driver a module it may not take.
TEST(DxbcCompiler, ControlFlowNestsAsSpirvCountsItUpToItsLimit) {
    enum Construct { kIf, kSwitch, kLoop };
    // Opens the constructs from the outside in, places the innermost instruction, and closes them
    // from the inside out by walking the closing list backwards. For an if around a loop that list
    // is EndIf, EndLoop, Break, which is emitted as Break, EndLoop, EndIf.
    const auto nested = [](const std::vector<Construct>& constructs, const Instruction& innermost) {
        std::vector<Instruction> open;
        std::vector<Instruction> close;
        for (const Construct c : constructs) {
            switch (c) {
                case kIf:
                    open.push_back(op(O::If, {temp(0).select(0)}, {}, kNonZero));
                    close.push_back(op(O::EndIf));
                    break;
                case kSwitch:
                    open.push_back(op(O::Switch, {temp(0).select(1)}));
                    open.push_back(op(O::Case, {imm32(3)}));
                    // Pushed end first because the list is read in reverse: the Break has to come
                    // out before the EndSwitch. The loop below does the same, and its Break also
                    // gives the loop an exit, so the code behind it can be reached.
                    close.push_back(op(O::EndSwitch));
                    close.push_back(op(O::Break));
                    break;
                case kLoop:
                    open.push_back(op(O::Loop));
                    close.push_back(op(O::EndLoop));
                    close.push_back(op(O::Break));
                    break;
            }
        }
        std::vector<Instruction> body = open;
        body.push_back(innermost);
        body.insert(body.end(), close.rbegin(), close.rend());
        return container(compute(body));
    };
    const Instruction mov = op(O::Mov, {temp(1).mask(1), imm32(5)});
    // A conditional break or return is itself a branch around a jump, and so adds one level that a
    // plain Mov does not.
    const Instruction breakc = op(O::Breakc, {temp(0).select(2)}, {}, kNonZero);
    const Instruction retc = op(O::Retc, {temp(0).select(2)}, {}, kNonZero);
    struct Case {
        const char* name;
        std::vector<Construct> constructs;
        Instruction innermost;
        // The number of constructs, plus one when the innermost instruction is conditional: an if,
        // a loop and a Breakc make 3, and so do two ifs and a Retc.
        uint32_t depth;
    };
    const std::vector<Case> cases = {
        {"ifs", {kIf, kIf, kIf, kIf}, mov, 4},         {"loops", {kLoop, kLoop, kLoop}, mov, 3},
        {"switches", {kSwitch, kSwitch}, mov, 2},      {"mixed", {kIf, kSwitch, kLoop, kIf, kLoop}, mov, 5},
        {"breakc in a loop", {kIf, kLoop}, breakc, 3}, {"retc in an if", {kIf, kIf}, retc, 3},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> words = compile(nested(c.constructs, c.innermost));
        // The second argument is the validator's nesting limit. Passing at N and failing at N - 1
        // together fix the depth at exactly N; either check alone would accept a module that is
        // shallower or deeper than the row says.
        EXPECT_EQ(validate_spirv(words, c.depth), "") << c.name;
        EXPECT_NE(validate_spirv(words, c.depth - 1), "") << c.name;
    }
    const std::string tooDeep = "DxbcCompiler: Control flow nested deeper than 1023 levels";
    // The limit is tested from both sides: 1023 ifs pass and 1024 do not. 1023 loops fail as well
    // when a Breakc sits in the innermost, which brings the count to 1024. The 20000 switches show
    // that far greater depths end in the same message. These programs are only translated, not
    // validated.
    EXPECT_EQ(compile_error(nested(std::vector<Construct>(1023, kIf), mov)), "");
    EXPECT_EQ(compile_error(nested(std::vector<Construct>(1024, kIf), mov)), tooDeep);
    EXPECT_EQ(compile_error(nested(std::vector<Construct>(1022, kLoop), mov)), "");
    EXPECT_EQ(compile_error(nested(std::vector<Construct>(1023, kLoop), breakc)), tooDeep);
    EXPECT_EQ(compile_error(nested(std::vector<Construct>(20000, kSwitch), mov)), tooDeep);
}

// The compiler's fuzzer hands spirv-tools only modules nested as shallow as real shaders nest; the
// validator's structural checks spent a minute on an if nested 976 deep, which the translator is right
// to give. The count is SPIR-V's own: it agrees with the validator's limit on the shallow rows.
TEST(DxbcCompiler, FuzzerValidatesModulesNestedAsDeepAsRealShaders) {
    // Unlike the helper in the previous test, this one repeats a single kind of construct and
    // gives back the compiled words. All constructs being alike, the closing part needs no
    // reversing; a loop just gets its Break before its EndLoop.
    const auto nested = [](size_t depth, bool loops, const Instruction& innermost) {
        std::vector<Instruction> body;
        for (size_t i = 0; i < depth; ++i)
            body.push_back(loops ? op(O::Loop) : op(O::If, {temp(0).select(0)}, {}, kNonZero));
        body.push_back(innermost);
        for (size_t i = 0; i < depth; ++i) {
            if (loops) body.push_back(op(O::Break));
            body.push_back(loops ? op(O::EndLoop) : op(O::EndIf));
        }
        return compile(container(compute(body)));
    };
    const Instruction mov = op(O::Mov, {temp(1).mask(1), imm32(5)});
    const Instruction breakc = op(O::Breakc, {temp(0).select(2)}, {}, kNonZero);
    struct Case {
        const char* name;
        size_t constructs;
        bool loops;
        Instruction innermost;
        // What spirv_nesting_depth() must count in the finished module: 64 loops and a Breakc are
        // 65.
        size_t depth;
        // Whether the depth is within kQuickValidationNesting. The rows at 128 and 129 fix that
        // bound from both sides, so changing the constant means changing them too.
        bool validated;
    };
    const std::vector<Case> cases = {
        {"four ifs", 4, false, mov, 4, true},
        {"64 loops and a breakc", 64, true, breakc, 65, true},
        {"ifs at the bound", 128, false, mov, 128, true},
        {"ifs one past it", 129, false, mov, 129, false},
        {"the fuzzer's ifs", 976, false, mov, 976, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> words = nested(c.constructs, c.loops, c.innermost);
        EXPECT_EQ(spirv_nesting_depth(words), c.depth) << c.name;
        EXPECT_EQ(spirv_nesting_depth(words) <= kQuickValidationNesting, c.validated) << c.name;
        // Only the row of four ifs goes on to the validator, whose structural checks become very
        // slow on deep nesting. The other rows rest on the depth count, which this row ties to the
        // validator's own.
        if (c.depth > 8) continue;
        EXPECT_EQ(validate_spirv(words, static_cast<uint32_t>(c.depth)), "") << c.name;
        EXPECT_NE(validate_spirv(words, static_cast<uint32_t>(c.depth - 1)), "") << c.name;
    }
}

// A double conversion gives two floats; written through a mask of four, it fills the first two.
TEST(DxbcCompiler, DoubleConversionIntoFourComponentsWritesTheTwoItHas) {
    // The source swizzle names four 32-bit halves, which are two doubles, while the mask asks for
    // four results. Storing the two floats as if they were four would give a store whose types
    // disagree, and the validator rejects that.
    const std::vector<uint32_t> words =
        compile(container(compute({op(O::DtoF, {temp(0).mask(0xF), temp(1).swizzle(0, 1, 2, 3)})})));
    EXPECT_EQ(validate_spirv(words), "");
}

TEST(DxbcCompiler, CompilingTwiceGivesTheSameWords) {
    const std::vector<uint8_t> bytes = compute_container(3, 400);
    DxbcReader reader(bytes.data(), bytes.size());
    DxbcModule module(reader);
    // Both compiles use one module, so the first must leave nothing behind that changes the
    // second. Comparing all words also requires ids, types and decorations to come out in a fixed
    // order, which would break if the output followed the iteration order of an unordered
    // container with varying contents.
    EXPECT_EQ(module.compile({}, "CS").words(), module.compile({}, "CS").words());
    // ASSERT rather than EXPECT, because the next line goes through the pointer. The declared
    // registers are asked for after compiling and must show u0, which this generated program
    // declares.
    ASSERT_NE(module.declaredRegisters(), nullptr);
    EXPECT_TRUE(module.declaredRegisters()->uavs.test(0));
}

}  // namespace
