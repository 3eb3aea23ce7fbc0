// The import of Lossless Scaling's frame-generation shaders: Lossless.dll is read as a plain file (never
// loaded), the DXBC compute shaders in its RT_RCDATA resources are translated to SPIR-V, and the set is
// kept in a cache file that is trusted only while the DLL's digest is unchanged.
//
// Both functions keep no state and take no lock; two imports share only the cache file, which is
// replaced whole (written to a temporary of its own and renamed), so concurrent imports never mix their
// bytes. On failure the caller's map is left as it was and the error text holds a sentence for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lsfg {

// Shader name to SPIR-V module bytes (the module's words, little-endian); a complete map holds 52 names.
using ShaderMap = std::map<std::string, std::vector<uint8_t>>;

// The 52 shader names and the resource ids they come from, in processing order.
struct ShaderTableRow {
    const char* name;
    uint32_t resourceId;
};
const std::vector<ShaderTableRow>& shader_table();

// FNV-1a, 64-bit, over every byte.
uint64_t fnv1a64(const uint8_t* data, size_t size);

// The cache reader: the set a cache file holds when it belongs to the DLL of `digest` and is whole (52
// distinct names, each a SPIR-V module of whole words); false leaves `out` untouched.
bool read_shader_cache(const std::vector<uint8_t>& file, uint64_t digest, ShaderMap& out);

}  // namespace lsfg

// Reads the DLL, then the cache when it matches the DLL, else translates and rewrites the cache. An empty
// cache path neither reads nor writes one.
bool load_lossless_shaders(const std::filesystem::path& dll, const std::filesystem::path& cache,
                           lsfg::ShaderMap& shaders, std::string& error);

// The same for a DLL already in memory; touches no file.
bool translate_lossless_shaders(const std::vector<uint8_t>& dll, lsfg::ShaderMap& shaders, std::string& error);
