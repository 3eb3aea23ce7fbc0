// Feeds arbitrary symbol files and binaries to the mod symbol reader. A file that reads as Ok is read
// again here, record by record, and every import and callback must name the dependency and the event
// its own record names: the tables number their records by file position, while the reader keeps one
// entry per name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "N64Kiln/symbol_context.hpp"

namespace {

uint32_t u32_at(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Only called for files the reader accepted, so every table and name lies inside the file.
void check_bindings(std::span<const uint8_t> file, const N64Kiln::SymbolContext& context) {
    const uint32_t num_sections = u32_at(file, 12);
    const uint32_t num_dependencies = u32_at(file, 16);
    const uint32_t num_imports = u32_at(file, 20);
    const uint32_t num_dependency_events = u32_at(file, 24);
    const uint32_t num_replacements = u32_at(file, 28);
    const uint32_t num_exports = u32_at(file, 32);
    const uint32_t num_callbacks = u32_at(file, 36);
    const size_t strings = 52;
    size_t at = strings + u32_at(file, 48);
    const auto name = [&](size_t record, size_t offset) {
        return std::string(reinterpret_cast<const char*>(file.data()) + strings + u32_at(file, record + offset),
                           u32_at(file, record + offset + 4));
    };
    for (uint32_t i = 0; i < num_sections; ++i) {
        at += 28 + size_t{u32_at(file, at + 20)} * 8 + size_t{u32_at(file, at + 24)} * 16;
    }
    std::vector<std::string> dependencies;
    for (uint32_t n = 0; n < num_dependencies; ++n, at += 12) dependencies.push_back(name(at, 4));
    for (uint32_t n = 0; n < num_imports; ++n, at += 12) {
        const N64Kiln::ImportSymbol& import = context.imports.at(n);
        if (context.dependencies.at(import.dependency_index) != dependencies.at(u32_at(file, at + 8))) std::abort();
    }
    std::vector<std::string> events;  // "dependency/name"
    for (uint32_t n = 0; n < num_dependency_events; ++n, at += 12) {
        const uint32_t dependency = u32_at(file, at + 8);
        events.push_back(dependency < dependencies.size() ? dependencies[dependency] + "/" + name(at, 0) : "");
    }
    at += size_t{num_replacements} * 16 + size_t{num_exports} * 12;
    for (uint32_t n = 0; n < num_callbacks; ++n, at += 8) {
        const N64Kiln::DependencyEvent& event =
            context.dependency_events.at(context.callbacks.at(n).dependency_event_index);
        const std::string bound = context.dependencies.at(event.dependency_index) + "/" + event.event_name;
        if (bound != events.at(u32_at(file, at))) std::abort();
    }
}

}  // namespace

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
    if (N64Kiln::read_mod_symbol_file(symbols, binary, original_sections, context) == N64Kiln::ModSymbolsResult::Ok) {
        check_bindings(symbols, context);
    }
    return 0;
}
