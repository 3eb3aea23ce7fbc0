// Feeds arbitrary "mod.json" bytes to the manifest reader, with and without a config; both readings
// must give the same answer, since the installer's check without a config stands for the opening.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kiln/mods/mod_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<char> bytes(data, data + size);
    kiln::mods::ModOpenError results[2];
    std::string error_params[2];
    for (int with_config : {0, 1}) {
        kiln::mods::ModManifest manifest;
        kiln::config::Config config;
        results[with_config] =
            kiln::mods::parse_mod_manifest(manifest, bytes, error_params[with_config], with_config ? &config : nullptr);
    }
    if (results[0] != results[1]) std::abort();
    if (results[0] != kiln::mods::ModOpenError::Good && error_params[0] != error_params[1]) std::abort();
    return 0;
}
