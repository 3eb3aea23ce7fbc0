// A build step of the stored raster modules: each must be accepted by the specialiser's analysis,
// so that a source change that brings in an unsupported instruction fails the build instead of
// leaving its descriptions on the ubershader at run time.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "lumo/shaders/spirv_specializer.hpp"

int main(int argc, char** argv) {
    int failures = 0;
    for (int i = 1; i < argc; i++) {
        std::ifstream file(argv[i], std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> words((bytes.size() + 3) / 4);
        if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(words.data()));
        Lumo::SpirvSpecializer module;
        if (!file || bytes.empty() || !module.parse(words.data(), bytes.size())) {
            std::fprintf(stderr, "%s: not accepted by the SPIR-V specialiser\n", argv[i]);
            failures++;
        }
    }
    return failures == 0 ? 0 : 1;
}
