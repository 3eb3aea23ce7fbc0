// Feeds arbitrary symbol files and binaries to the mod symbol reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "N64Kiln/symbol_context.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes give the binary's length; the binary follows the symbol file.
    size_t binary_size = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8);
    if (binary_size > size - 2) binary_size = size - 2;
    const size_t symbols_size = size - 2 - binary_size;
    std::span<const uint8_t> symbols(data + 2, symbols_size);
    std::span<const uint8_t> binary(data + 2 + symbols_size, binary_size);
    static const N64Kiln::OriginalSectionMap original_sections{{0x1000, 0}, {0x20000, 1}};
    N64Kiln::SymbolContext context;
    N64Kiln::read_mod_symbol_file(symbols, binary, original_sections, context);
    return 0;
}
