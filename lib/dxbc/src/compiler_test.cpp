#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxbc/dxtr_error.hpp"
#include "dxbc/module.hpp"
#include "dxbc_testing/assembler.hpp"
#include "dxbc_testing/spirv_tools.hpp"

namespace {

using namespace dxbc_testing;
using T = DxbcOperandType;
using O = DxbcOpcode;

Operand temp(uint32_t index) { return reg(T::Temp, {imm_index(index)}); }

Instruction op(O opcode, std::vector<Operand> operands = {}, std::vector<uint32_t> immediates = {},
               uint32_t controls = 0) {
    Instruction i;
    i.op = opcode;
    i.operands = std::move(operands);
    i.immediates = std::move(immediates);
    i.controls = controls;
    return i;
}

std::vector<uint8_t> container(const Program& p, DxbcProgramType type = DxbcProgramType::ComputeShader) {
    return Container().chunk("SHEX", code_chunk(type, p.tokens())).build();
}

std::vector<uint32_t> compile(const std::vector<uint8_t>& bytes, const DxbcCompileInput& input = {}) {
    DxbcReader reader(bytes.data(), bytes.size());
    DxbcModule module(reader);
    return module.compile(input, "CS").words();
}

// The message the compile throws; "" when it compiles.
std::string compile_error(const std::vector<uint8_t>& bytes, const DxbcCompileInput& input = {}) {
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
    Program p;
    p.add(op(O::DclThreadGroup, {}, {x, y, z}));
    for (const Instruction& i : body) p.add(i);
    p.add(op(O::Ret));
    return p;
}

TEST(DxbcCompiler, GeneratedComputeProgramsValidate) {
    DxbcCompileInput zeroFill;
    zeroFill.options.zeroSharedMemory = true;
    zeroFill.options.polynomialSineCosine = true;
    zeroFill.options.automaticUavBarriers = true;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const std::vector<uint8_t> bytes = compute_container(seed, 150 + seed * 100);
        for (const DxbcCompileInput& input : {DxbcCompileInput{}, zeroFill}) {
            ASSERT_EQ(compile_error(bytes, input), "") << "seed " << seed;
            const std::vector<uint32_t> words = compile(bytes, input);
            EXPECT_EQ(validate_spirv(words), "") << "seed " << seed;
        }
    }
}


TEST(DxbcCompiler, DebugDump) {
    Program p = compute({op(O::DclThreadGroupSharedMemoryRaw, {reg(T::ThreadGroupSharedMemory, {imm_index(0)})}, {1000}),
                         op(O::DclConstantBuffer, {reg(T::ConstantBuffer, {imm_index(0), imm_index(4)})}),
                         op(O::DclSampler, {reg(T::Sampler, {imm_index(0)})}),
                         op(O::DclResource, {reg(T::Resource, {imm_index(0)})}, {0x5555}, 3u << 11),
                         op(O::DclResource, {reg(T::Resource, {imm_index(1)})}, {0x5555}, 3u << 11),
                         op(O::DclUavTyped, {reg(T::UnorderedAccessView, {imm_index(0)})}, {0x5555}, 3u << 11)},
                        64, 1, 1);
    DxbcCompileInput input;
    input.options.zeroSharedMemory = true;
    const auto words = compile(container(p), input);
    std::cout << disassemble_spirv(words) << validate_spirv(words);
    (void)temp(0);
    (void)compile_error({});
}

}  // namespace
