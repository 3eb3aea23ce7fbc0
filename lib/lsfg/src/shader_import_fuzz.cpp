// Feeds arbitrary bytes to the shader import: as a DLL to translate_lossless_shaders, or (first byte odd)
// as a cache file to the cache reader, checked against the digest the file itself names so that the
// reader gets past its first test.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lsfg/shader_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    lsfg::ShaderMap shaders;
    std::string error;
    if (data[0] & 1) {
        uint64_t digest = 0;
        if (bytes.size() >= 16) std::memcpy(&digest, bytes.data() + 8, 8);
        lsfg::read_shader_cache(bytes, digest, shaders);
    } else {
        translate_lossless_shaders(bytes, shaders, error);
    }
    volatile size_t sink = shaders.size() + error.size();
    (void)sink;
    return 0;
}
