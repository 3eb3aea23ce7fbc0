// Feeds arbitrary bytes to the in-memory zip form of a mod and reads its usual files.
#include <cstddef>
#include <cstdint>
#include <span>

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
    return 0;
}
