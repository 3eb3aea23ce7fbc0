// Developer tool: translates one DXBC container into a SPIR-V module with the default options, as the
// frame-generation import does (before it renumbers the bindings).
//   dxbc-translate IN.dxbc OUT.spv
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "dxbc/dxtr_error.hpp"
#include "dxbc/module.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dxbc-translate IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "dxbc-translate: %s couldn't be opened\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    try {
        DxbcReader reader(bytes.data(), bytes.size());
        DxbcModule module(reader);
        const SpirvWordBuffer words = module.compile({}, "CS");
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(words.words().data()), static_cast<std::streamsize>(words.size() * 4));
        if (!out) {
            std::fprintf(stderr, "dxbc-translate: %s couldn't be written\n", argv[2]);
            return 1;
        }
    } catch (const dxtr::DxtrError& e) {
        std::fprintf(stderr, "dxbc-translate: %s\n", e.message().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dxbc-translate: %s\n", e.what());
        return 1;
    }
    return 0;
}
