// Feeds arbitrary bytes to the in-memory zip form of a mod: reads its usual files, then finds, reads
// and extracts every stored entry by its own raw name, which must always be found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "kiln/mods/mod_files.hpp"
#include "platform/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
        return true;
    }();
    (void)quiet;
    kiln::mods::ModOpenError error = kiln::mods::ModOpenError::Good;
    kiln::mods::ZipModFileHandle handle(std::span<const char>(reinterpret_cast<const char*>(data), size), error);
    if (error != kiln::mods::ModOpenError::Good) return 0;
    for (const char* name : {"mod.json", "mod_syms.bin", "mod_binary.bin", "patch.bps", "thumb.png", "a", "a/"}) {
        bool exists = false;
        handle.read_file(name, exists);
        handle.file_exists(name);
    }
    // Enough entries to meet every odd name; an archive claims many more for nothing.
    const size_t count = std::min<size_t>(handle.entry_count(), 64);
    for (size_t index = 0; index < count; ++index) {
        std::string name;
        if (!handle.entry_name(index, name)) continue;
        if (!handle.file_exists(name)) __builtin_trap();
        const int64_t ignoring_case = handle.find_entry_ignoring_case(name);
        if (ignoring_case < 0 || static_cast<size_t>(ignoring_case) > index) __builtin_trap();
        bool exists = false;
        handle.read_file(name, exists);
        uint64_t expected_offset = 0;
        handle.extract_entry(index, [&](uint64_t offset, const void*, size_t chunk) {
            if (offset != expected_offset) __builtin_trap();
            expected_offset += chunk;
            return chunk;
        });
    }
    return 0;
}
