// Feeds arbitrary "mod.json" bytes to the manifest reader, with and without a config.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kiln/mods/mod_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<char> bytes(data, data + size);
    for (bool with_config : {true, false}) {
        kiln::mods::ModManifest manifest;
        kiln::config::Config config;
        std::string error_param;
        kiln::mods::parse_mod_manifest(manifest, bytes, error_param, with_config ? &config : nullptr);
    }
    return 0;
}
