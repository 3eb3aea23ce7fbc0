// Writes the fuzzers' seed containers into testdata/fuzz/<fuzzer>/ of the folder given:
//   dxbc_write_fuzz_seeds lib/dxbc
// The seeds are kept in the repository; this program remakes them when the assembler learns more.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "dxbc/testing/assembler.hpp"

namespace {

using namespace dxbc_testing;
using T = DxbcOperandType;

// Wraps tokens as a compute shader in a container whose one chunk is the code, with no signatures.
std::vector<uint8_t> with_code(const std::vector<uint32_t>& tokens) {
    return Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, tokens)).build();
}

// Takes controls counted from bit 11 and shifts them into place, since Instruction::controls wants
// them already positioned. A value of 5 becomes 0x2800, and 1u << 7 lands on bit 18. Passing an
// already positioned value here would shift it twice.
Instruction ins(DxbcOpcode op, std::vector<Operand> operands = {}, std::vector<uint32_t> immediates = {},
                uint32_t controls = 0) {
    Instruction i;
    i.op = op;
    i.operands = std::move(operands);
    i.immediates = std::move(immediates);
    i.controls = controls << 11;
    return i;
}

Operand v(uint32_t n) { return reg(T::Input, {imm_index(n)}); }
// Two indices, outer one first. In the geometry shader's declarations the outer index is the
// number of vertices (3); in its instructions it picks one vertex (0 to 2).
Operand v2(uint32_t vertex, uint32_t n) { return reg(T::Input, {imm_index(vertex), imm_index(n)}); }
Operand o(uint32_t n) { return reg(T::Output, {imm_index(n)}); }

// One small program of each graphics stage, with signatures, system values, clip distances, the hull
// shader's phases and the geometry shader's emits, for the compile fuzzer to start from.
std::vector<std::pair<std::string, std::vector<uint8_t>>> stage_seeds() {
    using O = DxbcOpcode;
    // Fields follow SignatureElement: name, semantic index, system value, component type,
    // register, masks, stream. Every stage gets this list as both input and output signature, so
    // the registers and masks declared in the programs below have to agree with it: position in 0,
    // texture coordinates in 1.xy, clip distance in 2.x.
    const std::vector<SignatureElement> position = {
        {"SV_Position", 0, 1, 3, 0, 0xF, 0}, {"TEXCOORD", 0, 0, 3, 1, 0x3, 0}, {"SV_ClipDistance", 0, 2, 3, 2, 0x1, 0}};
    // The patch constants occupy registers 0 to 3 with system values 17 to 20, the same pairs that
    // the hull shader's fork and join phases declare with DclOutputSiv.
    const std::vector<SignatureElement> factors = {{"SV_TessFactor", 0, 17, 3, 0, 0x1, 0},
                                                   {"SV_TessFactor", 1, 18, 3, 1, 0x1, 0},
                                                   {"SV_TessFactor", 2, 19, 3, 2, 0x1, 0},
                                                   {"SV_InsideTessFactor", 0, 20, 3, 3, 0x1, 0}};
    // Assembles one stage: both signatures, then the patch-constant signature if `patch` is set,
    // then the code. The hull and domain shaders set it, as one writes the patch constants and the
    // other receives them.
    const auto build = [&](DxbcProgramType type, const std::vector<Instruction>& code, bool patch) {
        Program p;
        for (const Instruction& i : code) p.add(i);
        Container c;
        c.chunk("ISGN", signature_chunk("ISGN", position)).chunk("OSGN", signature_chunk("OSGN", position));
        if (patch) c.chunk("PCSG", signature_chunk("PCSG", factors));
        return c.chunk("SHEX", code_chunk(type, p.tokens())).build();
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    // v0 is a system value declared on x alone, so its swizzle repeats x, and UtoF turns the
    // integer into the float position. The clip distance in o2.x is a copy of v1.x.
    out.emplace_back("vertex", build(DxbcProgramType::VertexShader,
                                     {ins(O::DclInputSgv, {v(0).mask(0x1)}, {6}), ins(O::DclInput, {v(1).mask(0x3)}),
                                      ins(O::DclOutputSiv, {o(0).mask(0xF)}, {1}), ins(O::DclOutput, {o(1).mask(0x3)}),
                                      ins(O::DclOutputSiv, {o(2).mask(0x1)}, {2}),
                                      ins(O::UtoF, {o(0).mask(0xF), v(0).swizzle(0, 0, 0, 0)}),
                                      ins(O::Mov, {o(1).mask(0x3), v(1).swizzle(0, 1, 0, 0)}),
                                      ins(O::Mov, {o(2).mask(0x1), v(1).select(0)}), ins(O::Ret)},
                                     false));
    // The 1u << 7 on Discard is the same nonzero test that crafted_seeds names kNonZero, so a
    // pixel is dropped when its clip distance input v2.x has any bit set. Depth has no register
    // index and is written as a scalar, from the z of the position.
    out.emplace_back(
        "pixel",
        build(DxbcProgramType::PixelShader,
              {ins(O::DclInputPsSiv, {v(0).mask(0xF)}, {1}, 4), ins(O::DclInputPs, {v(1).mask(0x3)}, {}, 2),
               ins(O::DclInputPsSiv, {v(2).mask(0x1)}, {2}, 2), ins(O::DclOutput, {o(0).mask(0xF)}),
               ins(O::DclOutput, {reg(T::OutputDepth).scalar()}), ins(O::Discard, {v(2).select(0)}, {}, 1u << 7),
               ins(O::EvalCentroid, {o(0).mask(0x3), v(1).swizzle(0, 1, 0, 0)}),
               ins(O::Mov, {reg(T::OutputDepth).scalar(), v(0).select(2)}), ins(O::Ret)},
              false));
    // Declarations come first and the loop appends the body. The maximum of 3 output vertices
    // matches the three emits below; changing the loop count means changing it and the outer index
    // 3 of the inputs too.
    std::vector<Instruction> gs = {
        ins(O::DclGsInputPrimitive, {}, {}, 3),   ins(O::DclGsOutputPrimitiveTopology, {}, {}, 5),
        ins(O::DclMaxOutputVertexCount, {}, {3}), ins(O::DclInputSiv, {v2(3, 0).mask(0xF)}, {1}),
        ins(O::DclInput, {v2(3, 1).mask(0x3)}),   ins(O::DclOutputSiv, {o(0).mask(0xF)}, {1}),
        ins(O::DclOutput, {o(1).mask(0x3)}),      ins(O::DclOutputSiv, {o(2).mask(0x1)}, {2})};
    // Copies position and texture coordinates of one input vertex, then emits to stream 0. The
    // outputs are written again before each emit, since Direct3D leaves them undefined after one.
    for (uint32_t i = 0; i < 3; ++i) {
        gs.push_back(ins(O::Mov, {o(0).mask(0xF), v2(i, 0).swizzle(0, 1, 2, 3)}));
        gs.push_back(ins(O::Mov, {o(1).mask(0x3), v2(i, 1).swizzle(0, 1, 0, 0)}));
        gs.push_back(ins(O::EmitStream, {reg(T::Stream, {imm_index(0)})}));
    }
    gs.push_back(ins(O::Cut));
    gs.push_back(ins(O::Ret));
    out.emplace_back("geometry", build(DxbcProgramType::GeometryShader, gs, false));
    // HsDecls opens the shared declarations, and each phase marker after it starts a phase with
    // its own declarations and its own Ret. The fork phase runs as 3 instances, the join phase
    // once. Float constants are given as raw bits: 0x42800000 is 64.0 and 0x41000000 is 8.0.
    out.emplace_back(
        "hull",
        build(DxbcProgramType::HullShader,
              {ins(O::HsDecls), ins(O::DclInputControlPointCount, {}, {}, 3),
               ins(O::DclOutputControlPointCount, {}, {}, 3), ins(O::DclTessDomain, {}, {}, 2),
               ins(O::DclTessPartitioning, {}, {}, 3), ins(O::DclTessOutputPrimitive, {}, {}, 4),
               ins(O::DclHsMaxTessFactor, {}, {0x42800000}), ins(O::HsForkPhase),
               ins(O::DclHsForkPhaseInstanceCount, {}, {3}), ins(O::DclInput, {reg(T::InputForkInstanceId).scalar()}),
               ins(O::DclOutputSiv, {o(0).mask(0x1)}, {17}), ins(O::DclOutputSiv, {o(1).mask(0x1)}, {18}),
               ins(O::DclOutputSiv, {o(2).mask(0x1)}, {19}),
               ins(O::UtoF, {o(0).mask(0x1), reg(T::InputForkInstanceId).scalar()}), ins(O::Ret), ins(O::HsJoinPhase),
               ins(O::DclOutputSiv, {o(3).mask(0x1)}, {20}), ins(O::Mov, {o(3).mask(0x1), imm32(0x41000000)}),
               ins(O::Ret)},
              true));
    const auto cp = [](uint32_t i) {
        return reg(T::InputControlPoint, {imm_index(i), imm_index(0)}).swizzle(0, 1, 2, 3);
    };
    // Builds the position in two steps: o0 = x * cp(0), then o0 = y * cp(1) + o0, where x and y
    // come from the domain point. The Mad reads back the output register the Mul has just written,
    // so their order matters.
    out.emplace_back(
        "domain",
        build(DxbcProgramType::DomainShader,
              {ins(O::DclTessDomain, {}, {}, 2), ins(O::DclInputControlPointCount, {}, {}, 3),
               ins(O::DclInput, {reg(T::InputDomainPoint).mask(0x7)}), ins(O::DclOutputSiv, {o(0).mask(0xF)}, {1}),
               ins(O::Mul, {o(0).mask(0xF), reg(T::InputDomainPoint).swizzle(0, 0, 0, 0), cp(0)}),
               ins(O::Mad,
                   {o(0).mask(0xF), reg(T::InputDomainPoint).swizzle(1, 1, 1, 1), cp(1), o(0).swizzle(0, 1, 2, 3)}),
               ins(O::Ret)},
              true));
    return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    // Sizes grow with the seed: 60, 140, 220 and 300 instructions. The seed fixes the program, so
    // a rerun gives the same files while the generator is unchanged.
    for (uint32_t seed = 0; seed < 4; ++seed) {
        out.emplace_back("compute_" + std::to_string(seed), compute_container(seed, 60 + 80 * seed));
    }
    // The second element differs from the defaults in semantic index, component type, mask and
    // stream, so layouts that store a stream have a nonzero one to carry.
    std::vector<SignatureElement> elements = {{"SV_Position", 0, 1, 3, 0, 0xF, 0}, {"TEXCOORD", 1, 0, 2, 1, 0x3, 1}};
    Container signatures;
    for (const char* tag : {"ISGN", "OSGN", "PCSG", "OSG5", "ISG1", "OSG1", "PSG1"}) {
        signatures.chunk(tag, signature_chunk(tag, elements));
    }
    // The smallest code chunk: a single Ret token, its length of 1 in the top byte. It uses the
    // SHDR tag, where the other seeds use SHEX.
    signatures.chunk("SHDR", code_chunk(DxbcProgramType::PixelShader, {0x0100003E}));
    out.emplace_back("signatures", signatures.build());

    // Carries an extended opcode token with negative and positive texel offsets. The operands must
    // stay in layout order: destination, coordinates, resource, sampler, level.
    Instruction sample;
    sample.op = DxbcOpcode::SampleL;
    sample.operands = {reg(T::Temp, {imm_index(0)}).mask(0xF), reg(T::Temp, {imm_index(1)}).swizzle(2, 2, 2, 3),
                       reg(T::Resource, {imm_index(0)}).swizzle(0, 1, 2, 3), reg(T::Sampler, {imm_index(0)}), imm32(0)};
    sample.extendedOpcodes = {sample_controls(-1, 2, 0)};
    // Packs the awkward operand forms into one source: an index of 5 plus the register r2.y, and
    // an extended operand token for both negate and absolute.
    Instruction mov;
    mov.op = DxbcOpcode::Mov;
    mov.operands = {reg(T::Temp, {imm_index(0)}).mask(0x3),
                    reg(T::ImmediateConstantBuffer, {imm_rel_index(5, reg(T::Temp, {imm_index(2)}).select(1))})
                        .swizzle(0, 1, 2, 3)
                        .modifier(3)};
    // The two padding tokens count towards the instruction's length, so a reader has to advance by
    // that length and not by the operands it consumed.
    mov.padding = 2;
    Program tricky;
    // The custom-data block has four payload tokens and therefore length 6. The last token is
    // written raw, with 300 in the opcode bits and a length of 1, so it bypasses the instruction
    // encoder.
    tricky.raw(custom_data(DxbcCustomDataClass::ImmConstBuf, {1, 2, 3, 4})).add(sample).add(mov).raw({300u | 1u << 24});
    out.emplace_back("operands", with_code(tricky.tokens()));
    return out;
}

}  // namespace

// Compute shaders that once translated into modules Vulkan rejects: a dot product after a return (its
// NoContraction decoration outlived it) and ifs nested past SPIR-V's limit (each endif moved the code behind
// its header).
std::vector<std::pair<std::string, std::vector<uint8_t>>> crafted_seeds() {
    using O = DxbcOpcode;
    // mask, select and swizzle change the operand they are called on, so these stay const and each
    // use below works on a copy.
    const Operand threadId = reg(T::InputThreadId);
    const Operand r0 = reg(T::Temp, {imm_index(0)});
    const Operand r1 = reg(T::Temp, {imm_index(1)});
    constexpr uint32_t kNonZero = 1u << 7;  // bit 18 of the token, as `ins` shifts by 11
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    Program dot;
    // The Ret inside the if leaves the Dp2 unreachable, yet still ahead of the EndIf. The two
    // swizzles make it r1.x = r0.x * r0.y + r0.y * r0.x.
    dot.add(ins(O::DclGlobalFlags, {}, {}, 1))  // refactoringAllowed
        .add(ins(O::DclInput, {Operand(threadId).mask(0x7)}))
        .add(ins(O::DclThreadGroup, {}, {8, 8, 1}))
        .add(ins(O::If, {Operand(threadId).select(0)}, {}, kNonZero))
        .add(ins(O::Ret))
        .add(ins(O::Dp2, {Operand(r1).mask(0x1), Operand(r0).swizzle(0, 1, 1, 1), Operand(r0).swizzle(1, 0, 0, 0)}))
        .add(ins(O::EndIf))
        .add(ins(O::Ret));
    out.emplace_back("unreachable_dot_product", with_code(dot.tokens()));
    Program nested;
    nested.add(ins(O::DclThreadGroup, {}, {8, 8, 1}));
    // All 1100 ifs open before the first one closes, so the depth reaches 1100, above the 1023
    // that validate_spirv allows by default. A loop that opened and closed each in turn would
    // reach only 1.
    for (int i = 0; i < 1100; ++i) nested.add(ins(O::If, {Operand(r0).select(0)}, {}, kNonZero));
    for (int i = 0; i < 1100; ++i) nested.add(ins(O::EndIf));
    nested.add(ins(O::Ret));
    out.emplace_back("nested_ifs", with_code(nested.tokens()));
    return out;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: dxbc_write_fuzz_seeds <lib/dxbc folder>\n";
        return 2;
    }
    // Both fuzzers get the same bare containers, with no option bytes in front. Existing files of
    // the same name are overwritten, but a seed that has been renamed or dropped leaves its old
    // file behind.
    for (const char* fuzzer : {"dxbc_module_fuzz", "dxbc_decoder_fuzz"}) {
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / "testdata" / "fuzz" / fuzzer;
        std::filesystem::create_directories(dir);
        for (const auto& [name, bytes] : seeds()) {
            std::ofstream out(dir / (name + ".dxbc"), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    // The compile fuzzer's inputs start with two option bytes; the stage seeds take the defaults and,
    // for the geometry and hull shaders, the stream-output layout and tessellation limits.
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "testdata" / "fuzz" / "dxbc_compiler_fuzz";
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : stage_seeds()) {
        // Every stage is written with both option values, giving ten files. The value is also the
        // end of the file name, as in hull.dxbc_e000.
        for (const uint16_t options : {uint16_t{0}, uint16_t{0xE000}}) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "_%04x", options);
            std::ofstream out(dir / (name + ".dxbc" + suffix), std::ios::binary | std::ios::trunc);
            // Low byte first: 0xE000 is written as 00 E0, and the container begins at byte 2.
            const char head[2] = {static_cast<char>(options & 0xFF), static_cast<char>(options >> 8)};
            out.write(head, 2);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    for (const auto& [name, bytes] : crafted_seeds()) {
        std::ofstream out(dir / (name + ".dxbc_0000"), std::ios::binary | std::ios::trunc);
        // The explicit length is needed because the bytes are zeros, which would end a C string at
        // once. They are the default options, matching the _0000 in the name.
        out.write("\0\0", 2);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
