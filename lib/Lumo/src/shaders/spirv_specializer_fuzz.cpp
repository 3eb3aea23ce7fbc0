// Stored shader modules are trusted, but the specialiser must still never read past a module or loop
// on one, whatever its words: analyse arbitrary word streams, specialise what is accepted (patching
// every declared constant so that the folding runs), and analyse the result again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumo/shaders/spirv_specializer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The specialiser reads whole words, so it gets an aligned copy of exactly the input's bytes.
    std::vector<uint32_t> words((size + 3) / 4);
    if (size > 0) std::memcpy(words.data(), data, size);
    Lumo::SpirvSpecializer module;
    if (!module.parse(words.data(), size)) return 0;

    std::vector<Lumo::SpecConstant> constants;
    for (uint32_t id = 0; id < module.specIds.size() && constants.size() < 16; ++id) {
        const uint32_t i = module.specIds[id].constantInstruction;
        if (i == Lumo::SpirvSpecializer::None) continue;
        const uint32_t count = words[module.instructions[i].wordIndex] >> 16;
        Lumo::SpecConstant constant{id, {}};
        // Values taken from the input itself, as many as the constant has (or a wrong count for a short one).
        for (uint32_t k = 0; k + 3 < count || k == 0; ++k) {
            constant.values.push_back(words[(id * 7 + k) % words.size()]);
        }
        constants.push_back(constant);
    }
    std::vector<uint8_t> output;
    module.specialize(constants.data(), static_cast<uint32_t>(constants.size()), output, false);
    if (module.specialize(constants.data(), static_cast<uint32_t>(constants.size()), output, true)) {
        std::vector<uint32_t> again(output.size() / 4);
        if (!again.empty()) std::memcpy(again.data(), output.data(), again.size() * 4);
        Lumo::SpirvSpecializer reparsed;
        reparsed.parse(again.data(), again.size() * 4);
    }
    return 0;
}
