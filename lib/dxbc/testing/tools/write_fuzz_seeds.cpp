// Writes the fuzzers' seed containers into testdata/fuzz/<fuzzer>/ of the folder given:
//   dxbc_write_fuzz_seeds lib/dxbc
// The seeds are kept in the repository; this program remakes them when the assembler learns more.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "dxbc_testing/assembler.hpp"

namespace {

using namespace dxbc_testing;
using T = DxbcOperandType;

std::vector<uint8_t> with_code(const std::vector<uint32_t>& tokens) {
    return Container().chunk("SHEX", code_chunk(DxbcProgramType::ComputeShader, tokens)).build();
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (uint32_t seed = 0; seed < 4; ++seed) {
        out.emplace_back("compute_" + std::to_string(seed), compute_container(seed, 60 + 80 * seed));
    }
    std::vector<SignatureElement> elements = {{"SV_Position", 0, 1, 3, 0, 0xF, 0}, {"TEXCOORD", 1, 0, 2, 1, 0x3, 1}};
    Container signatures;
    for (const char* tag : {"ISGN", "OSGN", "PCSG", "OSG5", "ISG1", "OSG1", "PSG1"}) {
        signatures.chunk(tag, signature_chunk(tag, elements));
    }
    signatures.chunk("SHDR", code_chunk(DxbcProgramType::PixelShader, {0x0100003E}));
    out.emplace_back("signatures", signatures.build());

    Instruction sample;
    sample.op = DxbcOpcode::SampleL;
    sample.operands = {reg(T::Temp, {imm_index(0)}).mask(0xF), reg(T::Temp, {imm_index(1)}).swizzle(2, 2, 2, 3),
                       reg(T::Resource, {imm_index(0)}).swizzle(0, 1, 2, 3), reg(T::Sampler, {imm_index(0)}), imm32(0)};
    sample.extendedOpcodes = {sample_controls(-1, 2, 0)};
    Instruction mov;
    mov.op = DxbcOpcode::Mov;
    mov.operands = {reg(T::Temp, {imm_index(0)}).mask(0x3),
                    reg(T::ImmediateConstantBuffer, {imm_rel_index(5, reg(T::Temp, {imm_index(2)}).select(1))})
                        .swizzle(0, 1, 2, 3)
                        .modifier(3)};
    mov.padding = 2;
    Program tricky;
    tricky.raw(custom_data(DxbcCustomDataClass::ImmConstBuf, {1, 2, 3, 4})).add(sample).add(mov).raw({300u | 1u << 24});
    out.emplace_back("operands", with_code(tricky.tokens()));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: dxbc_write_fuzz_seeds <lib/dxbc folder>\n";
        return 2;
    }
    for (const char* fuzzer : {"dxbc_module_fuzz", "dxbc_decoder_fuzz"}) {
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / "testdata" / "fuzz" / fuzzer;
        std::filesystem::create_directories(dir);
        for (const auto& [name, bytes] : seeds()) {
            std::ofstream out(dir / (name + ".dxbc"), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    return 0;
}
